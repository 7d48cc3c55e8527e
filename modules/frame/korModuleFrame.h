// The frame every module is built on: a class template over korcModuleCore
// fed by a traits record, so that a module's source holds its data (record
// layout, defaults, control table) and its DSP, and nothing else.
//
//   struct my_traits : korTraitsDefaults {   // shown, mono, no cabinet
//       static constexpr const char* kName = "compressor2";
//       static constexpr int32_t kCategory = KOR_CATEGORY_EFFECTS;
//       static constexpr const char* kPanel = "compressor2_gui";
//       // kShown, kChannelMode, kDefaultCabinet where they differ
//       using Record = my_record;            // the preset payload, a plain
//                                            // record with static_asserted
//                                            // size and offsets
//       static void writeDefaults(Record&);  // the fields the defaults name
//   };
//
//   template <typename T, int B>
//   class compressor2 : public korModuleFrame<compressor2<T, B>, my_traits, T, B> {
//       ...
//       static std::span<const korFrame::Control<compressor2>> controlTable();
//       void onPrepare();                    // OnPrepare's body (scope traced)
//       void process(korcChannelBuffers*, int32_t frames, int32_t channels) override;
//   };
//   KOR_MODULE_REGISTER(compressor2);        // compressor2_register + REGISTER_CORE
//
// The frame gives: the identity operations; the payload (zero-filled at
// construction, then writeDefaults; OnSetPreset copies at most the record,
// with no payload it runs writeDefaults again; OnGetPreset copies the
// record); createGUI through the panel registry; the default cabinet;
// OnSetParameter/OnGetParameter from the control table; OnPrepare's replay
// of stored controls; nothrow factories; the registration function.
//
// Control table: one row per control id.
//   kind Float  stores the value as given (or through `store`), then calls
//               `apply`; reads answer `read`(sanitised stored value).
//   kind Int    stores the int value as given; reads answer it.
//   kind Switch stores KOR_TRUE or 0 from the bool value; reads answer
//               stored == KOR_TRUE.
//   kind ReadFloat / ReadBool  read-outs: a set answers false; a get writes
//               `readout` and answers false (panels use the written value).
//   kind Command  `command` handles the set; `getter` (if any) the get.
// `field` is the byte offset of the stored value in the record; `locate`
// replaces it where the field follows the selected channel. `alias` is a
// second id for the same control. Ids not in the table answer false and
// leave every out value untouched.
//
// Smoothed controls: every Float control moves (`smooth` Linear by default,
// Decibel for levels in dB; None only for a row whose module moves what it
// applies itself): a change while the module runs in a chain is stored at
// once (reads, records and formats see the new value), and what the module
// applies moves there over korParamRampSeconds in steps every
// kSmoothStepSamples samples of the module's own clock (a row's `stepEvery`
// gives its own: that many samples at 48 kHz, the same time at every rate;
// fewer for a cheap hook whose steps are heard, more for a costly design;
// its `seconds` a time of its own for a stage that must follow the move),
// so the output is the same for every block size. Linear moves the stored
// value in a straight line, Decibel moves the gain the stored dB value
// gives. At each step the frame hands `apply` the value of the moment in the
// record field and puts the stored value back at once; the last step hands
// it the stored value itself, so a move ends in the state an instant change
// gives. A row with `along` (a monotonic function of the stored value: the
// level a pot on an audio taper or a volume on a curve gives, the logarithm
// of a drive) moves that quantity in a straight line instead: each step
// hands the hook the stored value where it stands at the moment, so that a
// curve steep at one end does not leap there (a row's `back`, the inverse
// of `along`, spares the search for that value). While a hook runs, every
// control of the module that is on its way stands at its moment in the
// record, so a design read from several controls reads them all at the same
// moment (a hook setting a moving control to its moment or its target only
// re-applies it). Controls moved together keep the module below the louder
// end: the gains lowered (levels, drives, masters, volumes: isGain; a row's
// `gain` names one more: a band's gain of a graphic equaliser, the wet
// share of a path that can ring far above the input) move first, then the
// other controls, then the gains raised. A hook can ask controlMoving(id)
// whether its control is still on the way, to run a cheaper form of its
// design until the move lands (what it reads of the record outside the hook
// is the stored value, not the moment's), and controlsMove() whether
// changes move at all. Until the first block through
// processBlock after a prepare (and in a module run through process alone)
// a change applies at once.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "modules/frame/korModuleMath.h"
#include "modules/frame/korModuleServices.h"
#include "primitives/korAudioPlugin/core/korParamRamp.h"
#include "primitives/korAudioPlugin/core/korEditorServices.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korModeling/korcTubeInterface.h"
#include "primitives/sessionlog/korLog.h"

enum class korControlKind : uint8_t { Float, Int, Switch, ReadFloat, ReadBool, Command };
enum class korSmooth : uint8_t { None, Linear, Decibel };

// The rows live in korFrame so that a file can use them beside the GUI's
// korControl (the skinned control base).
namespace korFrame {
template <typename M>
struct Control {
    int32_t id = -1;
    korControlKind kind = korControlKind::Float;
    int32_t field = -1;                              // byte offset in the record; -1 none
    void (M::*apply)(int32_t id) = nullptr;          // after the value is stored
    float (*store)(float value) = nullptr;           // value as given -> stored value
    float (*read)(float stored) = nullptr;           // sanitised stored value -> answer
    int32_t alias = -1;                              // second id of the same control
    int32_t (M::*locate)(int32_t id) const = nullptr;  // field offset following a channel
    float (M::*readout)(int32_t id) = nullptr;       // read-outs
    bool (M::*command)(int32_t id, float f, int32_t i, bool b) = nullptr;
    bool (M::*getter)(int32_t id, float* f, int32_t* i, bool* b) = nullptr;
    korSmooth smooth = korSmooth::Linear;            // how a Float control's change moves
    int32_t stepEvery = 0;                           // samples at 48 kHz between steps; 0 the frame's
    double (*along)(float stored) = nullptr;         // what a move takes in a straight line (monotonic)
    float (*back)(double along) = nullptr;           // along's inverse, where there is one (else a search)
    float seconds = 0.0f;                            // the time a move takes; 0 the frame's
    bool gain = false;                               // moves as a gain (isGain), rising as its `read` value does
};
}  // namespace korFrame

// What the frame tells about a module beyond the module interface: its
// control ids (the conformance suite fuzzes them) and its record size.
class korModuleFrameInfo {
public:
    struct Control {
        int32_t id;
        korControlKind kind;
        int32_t alias = -1;  // second id of the same control, -1 none
        korSmooth smooth = korSmooth::None;
        bool applies = false;  // the module applies the value (an apply hook)
        float seconds = 0.0f;  // the time a move takes; 0 the frame's
    };
    virtual ~korModuleFrameInfo() = default;
    virtual int32_t frameControlCount() const = 0;
    virtual Control frameControl(int32_t index) const = 0;
    virtual int32_t frameRecordSize() const = 0;
    // The panel class its createGUI asks the panel registry for (null: none,
    // the editor's plain face).
    virtual const char* framePanelName() const = 0;
    // Valve-stage modules: the two precisions agree less closely.
    virtual bool frameHasValveStages() const = 0;
    // Stages that draw component values at random (valve stages) start from
    // this seed at each prepare, so two modules given the same seed sound the
    // same. Every module starts with the seed of its registry name: what it
    // sounds like is its stored block and the rate, never how many modules
    // were made or prepared before it.
    virtual void frameSetSeed(uint64_t seed) = 0;
};

// FNV-1a of a registry name: a module's default seed.
constexpr uint64_t korNameSeed(const char* name) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (; name && *name; ++name) h = (h ^ static_cast<uint8_t>(*name)) * 0x100000001b3ull;
    return h;
}

// Scope name "<name><float, 0>::OnPrepare" or "<name><double, 1>::OnPrepare".
std::string korFrameScopeName(const char* moduleName, int precisionFlag, const char* operation);

template <typename D, typename Traits, typename T, int B>
class korModuleFrame : public korcModuleCore<T, B>, public korModuleFrameInfo {
public:
    using Record = typename Traits::Record;
    using Control = korFrame::Control<D>;
    static constexpr int32_t kRecordSize = static_cast<int32_t>(sizeof(Record));
    static_assert(std::is_trivially_copyable_v<Record> && std::is_standard_layout_v<Record>,
                  "a preset record is plain bytes");

    explicit korModuleFrame(Ux_miscNativeAccess* engine) : korcModuleCore<T, B>(engine) {
        std::memset(static_cast<void*>(&m_record), 0, sizeof m_record);
        Traits::writeDefaults(m_record);
        this->resetChannelMode();
    }

    // ---- identity ----
    const char* getName() override { return Traits::kName; }
    int32_t getCategory() override { return Traits::kCategory; }
    int32_t getDefaultChannelMode() override { return Traits::kChannelMode; }
    std::string getDefaultCabinet() override {
        return Traits::kDefaultCabinet ? std::string(Traits::kDefaultCabinet) : std::string();
    }
    bool acceptsDefaultCabinet() override { return Traits::kDefaultCabinet != nullptr; }
    Ux_korModulePanel* createGUI(wxWindow* parent, const korPoint& position) override {
        return korCreateModulePanel(Traits::kPanel, parent, this, this->getEngine(), position);
    }

    // ---- payload ----
    int32_t getPresetSize() override { return kRecordSize; }
    int32_t OnSetPreset(const void* payload, int32_t size) override {
        if (!payload) {
            m_iSmoothCount = 0;
            Traits::writeDefaults(m_record);
            return 1;
        }
        m_iSmoothCount = 0;  // the new record's values apply as they stand
        const int32_t n = size < kRecordSize ? (size > 0 ? size : 0) : kRecordSize;
        if (n > 0) std::memcpy(static_cast<void*>(&m_record), payload, static_cast<size_t>(n));
        return 1;
    }
    std::unique_ptr<uint8_t[]> OnGetPreset() override {
        std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[static_cast<size_t>(kRecordSize)]);
        if (out) std::memcpy(out.get(), static_cast<const void*>(&m_record), sizeof m_record);
        return out;
    }
    Record& record() { return m_record; }
    const Record& record() const { return m_record; }

    // ---- OnPrepare: the module's onPrepare inside the traced scope ----
    void OnPrepare() override {
        static const std::string scope = korFrameScopeName(Traits::kName, B, "OnPrepare");
        KOR_LOG_SCOPE(scope.c_str());
        m_bSmoothLive = false;
        m_iSmoothCount = 0;
        m_smoothClock = 0;
        self().onPrepare();
    }

    // ---- a block in the chain: cut where smoothed controls step ----
    void processBlock(korcChannelBuffers* buffers, int32_t frames, int32_t channelMode) override {
        m_bSmoothLive = true;
        if (m_iSmoothCount == 0 || !buffers || frames <= 0) {
            this->process(buffers, frames, channelMode);
            m_smoothClock += frames > 0 ? static_cast<uint32_t>(frames) : 0u;
            return;
        }
        int32_t done = 0;
        while (done < frames) {
            const int32_t n = m_iSmoothCount > 0 ? std::min(stepSmoothed(), frames - done) : frames - done;
            korcChannelBuffers part;
            for (int32_t c = 0; c < 2; ++c) {
                T* p = buffers->buffers[c].template data<T>();
                if (p) part.buffers[c].borrow(p + done, n);
            }
            this->process(&part, n, channelMode);
            done += n;
            m_smoothClock += static_cast<uint32_t>(n);
        }
    }
    void onPrepare() {}

    // ---- tweak stages: the module's tweakStages(dialog) ----
    int32_t OnCreateTweakComponents(Ux_tweakModuleDialog* dialog) override {
        if (!dialog) return 0;
        return self().tweakStages(*dialog);
    }
    int32_t tweakStages(Ux_tweakModuleDialog&) { return 0; }

    // ---- controls ----
    bool OnSetParameter(int32_t id, float f, int32_t i, bool b) override {
        const Control* c = findControl(id);
        if (!c) return false;
        D& m = self();
        switch (c->kind) {
            case korControlKind::Float: {
                const float value = c->store ? c->store(f) : f;
                if (c->smooth != korSmooth::None && m_bSmoothLive && startSmoothed(*c, id, value)) return true;
                putFloat(*c, id, value);
                break;
            }
            case korControlKind::Int:
                putInt(*c, id, i);
                break;
            case korControlKind::Switch:
                putInt(*c, id, b ? KOR_TRUE : 0);
                break;
            case korControlKind::ReadFloat:
            case korControlKind::ReadBool:
                return false;
            case korControlKind::Command:
                return c->command ? (m.*(c->command))(id, f, i, b) : true;
        }
        if (c->apply) (m.*(c->apply))(id);
        // A hook that read a moving control's stored value goes on from
        // where the move stands.
        if (m_iSmoothCount > 0 && c->apply) restageSmoothed();
        return true;
    }

    bool OnGetParameter(int32_t id, float* fOut, int32_t* iOut, bool* bOut) override {
        const Control* c = findControl(id);
        if (!c) return false;
        D& m = self();
        if (c->getter) return (m.*(c->getter))(id, fOut, iOut, bOut);
        switch (c->kind) {
            case korControlKind::Float: {
                const float v = sanitizeSample(getFloat(*c, id));
                if (fOut) *fOut = c->read ? c->read(v) : v;
                return true;
            }
            case korControlKind::Int:
                if (iOut) *iOut = getInt(*c, id);
                return true;
            case korControlKind::Switch:
                if (bOut) *bOut = getInt(*c, id) == KOR_TRUE;
                return true;
            case korControlKind::ReadFloat:
                if (fOut && c->readout) *fOut = (m.*(c->readout))(id);
                return false;
            case korControlKind::ReadBool:
                if (bOut && c->readout) *bOut = (m.*(c->readout))(id) != 0.0f;
                return false;
            case korControlKind::Command:
                return true;
        }
        return false;
    }

    // Re-applies stored controls through the module's own setters (under the
    // re-entrant engine lock), in the order given: a Float control gets its
    // sanitised stored value (read back through `read` where the table has
    // one), a Switch its stored flag, an Int its stored value.
    void replayControls(std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) {
            const Control* c = findControl(id);
            if (!c) continue;
            switch (c->kind) {
                case korControlKind::Float: {
                    const float v = sanitizeSample(getFloat(*c, id));
                    this->setParameterFloat(id, c->read ? c->read(v) : v);
                    break;
                }
                case korControlKind::Switch:
                    this->setParameterBool(id, getInt(*c, id) == KOR_TRUE);
                    break;
                case korControlKind::Int:
                    this->setParameterInt(id, getInt(*c, id));
                    break;
                default:
                    break;
            }
        }
    }

    // The stored float of a control (raw, as set).
    float storedFloat(int32_t id) {
        const Control* c = findControl(id);
        return c ? getFloat(*c, id) : 0.0f;
    }
    // True once the module runs in a chain (its first processBlock after a
    // prepare): from then on changes move instead of jumping.
    bool controlsMove() const { return m_bSmoothLive; }
    // True while a change of the control is on its way (the frame hands the
    // hook the values of the move); false at rest and at the move's last step.
    bool controlMoving(int32_t id) const {
        const Control* c = findControl(id);
        const int32_t at = c ? fieldOf(*c, id) : -1;
        for (int32_t k = 0; at >= 0 && k < m_iSmoothCount; ++k)
            if (m_smoothed[k].field == at) return onWay(m_smoothed[k]);
        return false;
    }
    // Samples of the module's clock between two steps of the control's moves.
    int32_t controlStepSamples(int32_t id) {
        const Control* c = findControl(id);
        return static_cast<int32_t>(c ? stepSamples(*c) : static_cast<uint32_t>(kSmoothStepSamples));
    }
    // The stored value as it is used: sanitised.
    float usedFloat(int32_t id) { return sanitizeSample(storedFloat(id)); }
    // Where a control stands: while it moves, the value its hook was last
    // handed; else its stored value (sanitised). The stored value of a
    // control moving beside the one whose hook runs is already its target:
    // a design from two controls that may move at once reads both here, so
    // that each step designs from the moment of both.
    float standingFloat(int32_t id) {
        const Control* c = findControl(id);
        const int32_t at = c ? fieldOf(*c, id) : -1;
        if (at < 0) return 0.0f;
        for (int32_t k = 0; k < m_iSmoothCount; ++k)
            if (m_smoothed[k].field == at && onWay(m_smoothed[k])) return sanitizeSample(m_smoothed[k].moment);
        return sanitizeSample(getFloat(*c, id));
    }
    // The stored value as a design takes it: sanitised and held to lo..hi,
    // so that a damaged record or a runaway automation value cannot reach it.
    float heldFloat(int32_t id, float lo, float hi) { return korHeld(storedFloat(id), lo, hi); }

    // ---- korModuleFrameInfo ----
    int32_t frameControlCount() const override { return static_cast<int32_t>(D::controlTable().size()); }
    korModuleFrameInfo::Control frameControl(int32_t index) const override {
        const auto t = D::controlTable();
        if (index < 0 || static_cast<size_t>(index) >= t.size()) return {-1, korControlKind::Float};
        const Control& c = t[static_cast<size_t>(index)];
        return {c.id, c.kind, c.alias, c.kind == korControlKind::Float ? c.smooth : korSmooth::None,
                c.apply != nullptr, c.kind == korControlKind::Float ? c.seconds : 0.0f};
    }
    int32_t frameRecordSize() const override { return kRecordSize; }
    const char* framePanelName() const override { return Traits::kPanel; }
    void frameSetSeed(uint64_t seed) override { m_seed = seed; }
    // In onPrepare, before a stage's set-up: seeds stage number `index`
    // (anything with seedRandom).
    template <typename Stage>
    void seedStage(Stage& stage, uint64_t index) {
        stage.seedRandom(m_seed * 1000003u + index);
    }
    bool frameHasValveStages() const override { return D::kHasValveStages; }
    static constexpr bool kHasValveStages = false;

    // Default: no controls.
    static std::span<const Control> controlTable() { return {}; }

protected:
    // Runs f(c, samples) on each channel of a block that process was given:
    // channel 0, and channel 1 when there are two or more (modules keep
    // state for two channels). Channels without samples are skipped.
    template <typename F>
    static void forEachChannel(korcChannelBuffers* buffers, int32_t frames, int32_t channels, F&& f) {
        if (!buffers || frames <= 0) return;
        const int32_t n = channels < 2 ? 1 : 2;
        for (int32_t c = 0; c < n; ++c)
            if (T* s = buffers->buffers[c].template data<T>()) f(c, s);
    }

    D& self() { return static_cast<D&>(*this); }
    const D& self() const { return static_cast<const D&>(*this); }

    uint8_t* recordBytes() { return reinterpret_cast<uint8_t*>(&m_record); }

    const Control* findControl(int32_t id) const {
        for (const Control& c : D::controlTable())
            if (c.id == id || (c.alias >= 0 && c.alias == id)) return &c;
        return nullptr;
    }
    int32_t fieldOf(const Control& c, int32_t id) const {
        const int32_t at = c.locate ? (self().*(c.locate))(id) : c.field;
        return (at >= 0 && at + 4 <= kRecordSize) ? at : -1;
    }
    float getFloat(const Control& c, int32_t id) const {
        const int32_t at = fieldOf(c, id);
        float v = 0.0f;
        if (at >= 0) std::memcpy(&v, reinterpret_cast<const uint8_t*>(&m_record) + at, 4);
        return v;
    }
    int32_t getInt(const Control& c, int32_t id) const {
        const int32_t at = fieldOf(c, id);
        int32_t v = 0;
        if (at >= 0) std::memcpy(&v, reinterpret_cast<const uint8_t*>(&m_record) + at, 4);
        return v;
    }
    void putFloat(const Control& c, int32_t id, float v) {
        const int32_t at = fieldOf(c, id);
        if (at >= 0) std::memcpy(recordBytes() + at, &v, 4);
    }
    void putInt(const Control& c, int32_t id, int32_t v) {
        const int32_t at = fieldOf(c, id);
        if (at >= 0) std::memcpy(recordBytes() + at, &v, 4);
    }

    Record m_record;
    uint64_t m_seed = korNameSeed(Traits::kName);

public:
    // Samples between two steps of a smoothed control (rows without a
    // `stepEvery` of their own), and how many controls of one module can
    // move at once: more than any module has (eq8 has 24), so a host that
    // moves them all moves every one (a further one would apply at once;
    // eq8's bands, 16 of them jumping beside 8 moving, ran up to 1e34).
    static constexpr int32_t kSmoothStepSamples = 4;
    static constexpr int32_t kMaxSmoothed = 32;

private:
    struct Smoothed {
        const Control* control = nullptr;
        int32_t id = -1;
        int32_t field = -1;
        uint32_t every = kSmoothStepSamples;  // samples between two steps
        float now = 0.0f, to = 0.0f;          // an `along` row's stored value in use and its target
        float moment = 0.0f;                  // the value its hook was last handed
        float stored = 0.0f;                  // the value as set (the record's bytes outside a hook)
        korParamRamp<double> ramp;
        bool gain = false;                    // a level, gain or drive (see isGain)
        bool waiting = false;                 // waits for the groups moved before its own: starts at startAt
        double waitTarget = 0.0;              // its ramp's target then
        uint32_t startedAt = 0, startAt = 0;  // on the module's clock
        uint32_t rampSamples = 0;             // the samples its move takes
    };
    static double smoothDomain(const Control& c, float stored) {
        const float v = sanitizeSample(stored);
        if (c.along) return c.along(v);
        return c.smooth == korSmooth::Decibel ? korLevelToGain<double>(static_cast<double>(v)) : static_cast<double>(v);
    }
    // The stored value of the moment: Linear and Decibel from the ramp's
    // value; an `along` row the value between the one in use and the target
    // where `along` is the ramp's value (halving the interval).
    static float smoothValue(Smoothed& s) {
        const Control& c = *s.control;
        const double x = s.ramp.value();
        if (!c.along) return c.smooth == korSmooth::Decibel ? static_cast<float>(korGainToDb(x)) : static_cast<float>(x);
        float a = s.now, b = s.to;
        const double la = c.along(a), lb = c.along(b);
        if (!(la != lb) || !std::isfinite(la) || !std::isfinite(lb)) return s.now = b;
        if (c.back) {
            // The inverse, held between the two (its rounding may step past one).
            const float lo = std::min(a, b), hi = std::max(a, b);
            float v = c.back(x);
            if (!(v >= lo)) v = lo;
            if (v > hi) v = hi;
            return s.now = v;
        }
        const bool rising = lb > la;
        for (int k = 0; k < 24; ++k) {
            const float m = a + 0.5f * (b - a);
            if ((c.along(m) < x) == rising) a = m;
            else b = m;
        }
        return s.now = a + 0.5f * (b - a);
    }
    // A row's samples between steps at the module's rate: its `stepEvery`
    // samples at 48 kHz scaled to the rate (at least 1), else the frame's.
    uint32_t stepSamples(const Control& c) {
        if (c.stepEvery <= 0) return kSmoothStepSamples;
        const double rate = static_cast<double>(this->getSampleRate());
        const double at = std::isfinite(rate) && rate > 0.0 ? static_cast<double>(c.stepEvery) * rate / 48000.0 : 1.0;
        return at < 1.5 ? 1u : static_cast<uint32_t>(std::lround(std::min(at, 1e6)));
    }
    // The steps of a row's move: the frame's time (or the row's own) at the
    // module's rate, one step every `every` samples.
    int32_t rampSteps(const Control& c, uint32_t every) {
        const double rate = static_cast<double>(this->getSampleRate());
        if (!(c.seconds > 0.0f)) return korParamRampSteps(rate, static_cast<int32_t>(every));
        return korParamRampSteps(rate * static_cast<double>(c.seconds) / korParamRampSeconds, static_cast<int32_t>(every));
    }
    // Stores `value` and starts (or redirects) the move of what is applied;
    // false when the control cannot move (no field, no hook, no free slot).
    bool startSmoothed(const Control& c, int32_t id, float value) {
        const int32_t at = fieldOf(c, id);
        if (at < 0 || !c.apply) return false;
        Smoothed* slot = nullptr;
        for (int32_t k = 0; k < m_iSmoothCount; ++k)
            if (m_smoothed[k].field == at) slot = &m_smoothed[k];
        // A hook that sets a moving control to where it stands or to where
        // it goes (re-applying it for a value of its own) re-applies it
        // there: the move goes on.
        if (slot && m_bStaging && onWay(*slot) && (value == slot->moment || value == slot->stored)) {
            (self().*(c.apply))(id);
            return true;
        }
        if (!slot) {
            if (m_iSmoothCount >= kMaxSmoothed) return false;
            slot = &m_smoothed[m_iSmoothCount++];
            *slot = Smoothed{};
            slot->every = stepSamples(c);
            const int32_t steps = rampSteps(c, slot->every);
            slot->ramp.setSteps(steps);
            slot->ramp.snap(smoothDomain(c, getFloat(c, id)));
            slot->now = slot->moment = sanitizeSample(getFloat(c, id));
            slot->gain = isGain(c);
            slot->rampSamples = slot->every * static_cast<uint32_t>(steps);
        } else if (slot->waiting) {
            slot->waiting = false;  // it has not moved yet: from where it stands
        }
        slot->control = &c;
        slot->id = id;
        slot->field = at;
        putFloat(c, id, value);
        slot->stored = value;
        slot->to = sanitizeSample(value);
        slot->ramp.setTarget(smoothDomain(c, value));
        slot->startedAt = m_smoothClock;
        if (slot->ramp.moving()) scheduleMoves();
        if (!onWay(*slot)) {
            // No move (a jump or the same value): apply now and free the
            // slot (inside a hook the step frees it, after its hooks).
            slot->moment = value;
            applyStaged(*slot);
            if (!m_bStaging) *slot = m_smoothed[--m_iSmoothCount];
        }
        return true;
    }
    // Runs the hook of a slot with every moving control of the module where
    // it stands in the record (a design read from several controls reads
    // each at the same moment, never one at its target and another on its
    // way), then puts the stored values back. A hook run inside another's
    // finds the moments in place.
    void applyStaged(Smoothed& s) {
        if (m_bStaging) {
            (self().*(s.control->apply))(s.id);
            return;
        }
        m_bStaging = true;
        for (int32_t k = 0; k < m_iSmoothCount; ++k)
            std::memcpy(recordBytes() + m_smoothed[k].field, &m_smoothed[k].moment, 4);
        (self().*(s.control->apply))(s.id);
        for (int32_t k = 0; k < m_iSmoothCount; ++k)
            std::memcpy(recordBytes() + m_smoothed[k].field, &m_smoothed[k].stored, 4);
        m_bStaging = false;
    }
    // Steps the slots due at this sample of the clock: first every due
    // ramp, then their hooks, each seeing all the moments of this sample;
    // the samples to the next step of any slot still moving.
    int32_t stepSmoothed() {
        const uint32_t clock = m_smoothClock;
        const int32_t count = m_iSmoothCount;
        bool due[kMaxSmoothed] = {};
        for (int32_t k = 0; k < count; ++k) {
            Smoothed& s = m_smoothed[k];
            if (s.waiting) {
                if (static_cast<int32_t>(clock - s.startAt) < 0) continue;
                s.waiting = false;
                s.startedAt = clock;
                s.ramp.setTarget(s.waitTarget);
            }
            if (clock % s.every != 0) continue;
            due[k] = true;
            s.ramp.next();
            s.moment = s.ramp.moving() ? smoothValue(s) : s.stored;
        }
        for (int32_t k = 0; k < count; ++k)
            if (due[k]) applyStaged(m_smoothed[k]);
        for (int32_t k = 0; k < m_iSmoothCount;) {
            if (!onWay(m_smoothed[k])) m_smoothed[k] = m_smoothed[--m_iSmoothCount];
            else ++k;
        }
        uint32_t next = 0xffffffffu;
        for (int32_t k = 0; k < m_iSmoothCount; ++k)
            next = std::min(next, m_smoothed[k].every - clock % m_smoothed[k].every);
        return static_cast<int32_t>(std::min<uint32_t>(next, 0x7fffffffu));
    }
    static bool onWay(const Smoothed& s) { return s.waiting || s.ramp.moving(); }
    // Levels, gains and drives: Decibel rows, rows marked `gain` (a band's
    // gain in dB moved in a straight line: an equaliser's bands moved
    // together, some cut and some lifted, pass no louder corner when the
    // cuts move first), and the rows of the stock controls that set a
    // module's gain (preamp gain, drive, the gain types, the pedals' gains,
    // the output levels), whose value raises the level.
    static bool isGain(const Control& c) {
        if (c.smooth == korSmooth::Decibel || c.gain) return true;
        switch (c.id) {
            case 0: case 23: case 28: case 106: case 107: case 108: case 113: case 234: case 235: case 236:
            case 248: case 249: case 250:
                return true;
            default:
                return false;
        }
    }
    // A row that names itself a gain and stores its value through `store`
    // (a wet share stored as the dry one) rises as its `read` value does.
    static bool rising(const Smoothed& s) {
        const Control& c = *s.control;
        if (c.gain && c.read) return c.read(s.to) > c.read(s.moment);
        return s.to > s.moment;
    }
    // The order of controls moved together: 0 gains lowered, 1 every other
    // control, 2 gains raised.
    static int phaseOf(const Smoothed& s) { return !s.gain ? 1 : rising(s) ? 2 : 0; }
    // Controls moved together pass no loud corner: the gains lowered move
    // first, then the other controls, then the gains raised, each group once
    // the groups before it have landed (a drive turned up while the output
    // level comes down, a master turned down while a volume goes up, a mix
    // turned to the dry path while the output level comes down), so that
    // the module's level goes from one end to the other without passing
    // above both. A control begun before the others goes on as it goes.
    void scheduleMoves() {
        const uint32_t clock = m_smoothClock;
        const auto later = [](uint32_t a, uint32_t b) { return static_cast<int32_t>(b - a) > 0 ? b : a; };
        for (int phase = 0; phase <= 2; ++phase) {
            for (int32_t k = 0; k < m_iSmoothCount; ++k) {
                Smoothed& s = m_smoothed[k];
                if (phaseOf(s) != phase || !(s.waiting || (s.ramp.moving() && s.startedAt == clock))) continue;
                uint32_t at = clock;
                for (int32_t j = 0; j < m_iSmoothCount; ++j) {
                    const Smoothed& o = m_smoothed[j];
                    if (phaseOf(o) < phase && onWay(o)) at = later(at, (o.waiting ? o.startAt : o.startedAt) + o.rampSamples);
                }
                if (at == clock) {
                    if (s.waiting) {
                        s.waiting = false;
                        s.startedAt = clock;
                        s.ramp.setTarget(s.waitTarget);
                    }
                    continue;
                }
                if (!s.waiting) {
                    s.waitTarget = s.ramp.target();
                    s.ramp.snap(s.ramp.value());
                    s.waiting = true;
                }
                s.startAt = at;
            }
        }
    }
    void restageSmoothed() {
        for (int32_t k = 0; k < m_iSmoothCount; ++k) applyStaged(m_smoothed[k]);
    }

    Smoothed m_smoothed[kMaxSmoothed];
    int32_t m_iSmoothCount = 0;
    uint32_t m_smoothClock = 0;
    bool m_bSmoothLive = false;
    bool m_bStaging = false;  // a hook runs with the moments in the record
};

// A filter page that edits one filter section: beside the record it takes
// the live section, the band number and the page flags (which controls the
// page disables or marks). Modules hand a page of this kind all four; any
// other page gets the record alone.
class Ux_korGenfilterPage : public virtual Ux_korTweakPage {
public:
    virtual void setGenfilter(korcFilterSettings* record, korcGenfilter<float, 0>* live, int32_t number,
                              int32_t flags) = 0;
    virtual void setGenfilter(korcFilterSettings* record, korcGenfilter<double, 1>* live, int32_t number,
                              int32_t flags) = 0;
};
template <typename T, int B>
inline void korHandGenfilterPage(Ux_korTweakPage* page, korcFilterSettings* record, korcGenfilter<T, B>* live,
                                 int32_t number, int32_t flags) {
    if (!page) return;
    if (auto* full = dynamic_cast<Ux_korGenfilterPage*>(page))
        full->setGenfilter(record, live, number, flags);
    else
        page->setStruct(record);
}

// The valve page: beside the record it takes the module, the live stage
// that its "Apply" sets up, the number of stages and its flags (bit 0: the
// plate-to-grid feedback is offered). Any other page gets the record alone.
class Ux_korTubePage : public virtual Ux_korTweakPage {
public:
    virtual void setTube(korcTubeSettings* record, Ux_miscCoreAccess* module, Ux_korcTube* stage, int32_t count,
                         int32_t flags) = 0;
};
inline void korHandTubePage(Ux_korTweakPage* page, korcTubeSettings* record, Ux_miscCoreAccess* module,
                            Ux_korcTube* stage, int32_t count, int32_t flags) {
    if (!page) return;
    if (auto* full = dynamic_cast<Ux_korTubePage*>(page))
        full->setTube(record, module, stage, count, flags);
    else
        page->setStruct(record);
}

// The live object a module hands the detail dialog beside a record: a valve
// stage as its Ux_korcTube interface (what the valve page calls), any
// other object as itself.
template <typename S>
inline void* korTweakLive(S& object) {
    if constexpr (std::is_base_of_v<Ux_korcTube, S>)
        return static_cast<Ux_korcTube*>(&object);
    else
        return &object;
}

// What most modules' traits say alike: shown in the chooser, mono by
// default, no default cabinet. Traits derive from it and state the rest.
struct korTraitsDefaults {
    static constexpr bool kShown = true;
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_MONO;
    static constexpr const char* kDefaultCabinet = nullptr;
};

// Stomp boxes: category 5, otherwise the defaults.
struct korStompboxTraits : korTraitsDefaults {
    static constexpr int32_t kCategory = KOR_CATEGORY_STOMPBOXES;
};

// ---- factories and registration ----
template <template <typename, int> class M>
korcModuleCore<float, 0>* korFrameCreateFloat(Ux_miscNativeAccess* engine) {
    return new (std::nothrow) M<float, 0>(engine);
}
template <template <typename, int> class M>
korcModuleCore<double, 1>* korFrameCreateDouble(Ux_miscNativeAccess* engine) {
    return new (std::nothrow) M<double, 1>(engine);
}
template <template <typename, int> class M, typename Traits>
void korFrameRegister(std::vector<MODULE_CORE_INFO>& catalogue) {
    catalogue.push_back({Traits::kName, Traits::kCategory, &korFrameCreateFloat<M>, &korFrameCreateDouble<M>,
                         Traits::kShown});
}

// A module of the precision T made by its registered factory (exact,
// case-sensitive name), owned by the caller; null when the name has no
// single registration or the allocation fails.
template <typename T>
std::unique_ptr<korcModuleCore<T, std::is_same_v<T, double> ? 1 : 0>> korCreateRegisteredModule(
    const char* name, Ux_miscNativeAccess* engine) {
    using M = korcModuleCore<T, std::is_same_v<T, double> ? 1 : 0>;
    std::vector<MODULE_CORE_INFO> records;
    if (korModuleRegisterFn fn = korFindModuleRegistration(name)) fn(records);
    if (records.size() != 1) return nullptr;
    if constexpr (std::is_same_v<T, double>)
        return std::unique_ptr<M>(records[0].createDouble ? records[0].createDouble(engine) : nullptr);
    else
        return std::unique_ptr<M>(records[0].createFloat ? records[0].createFloat(engine) : nullptr);
}

// One line per module: defines `module_register` (which appends the module's
// catalogue record) and announces it. `module` is the class template; its
// traits are `module_traits`.
#define KOR_MODULE_REGISTER(module)                                              \
    REGISTER_CORE(module);                                                       \
    void module##_register(std::vector<MODULE_CORE_INFO>& catalogue) {           \
        korFrameRegister<module, module##_traits>(catalogue);                    \
    }                                                                            \
    template class module<float, 0>;                                             \
    template class module<double, 1>
