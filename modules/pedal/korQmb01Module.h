// The valve distortion pedal (registered by modules/ped_qmb01.cpp); the
// class is here so that tests can reach its stages.
//
// Valve distortion pedal: an input triode and two distortion triodes at a
// 50 V plate supply, framed by low passes that Gain retunes, a Cool voicing
// (a 550 Hz peak and two high shelves), an output transformer that Muffler
// drives harder or softer, a passive three-knob tone stack, a blend with the
// inverted dry signal and an output level with 20 dB as unity.
//
// The four filter records are stored and edited but act on no stage: the
// "Post filter" page edits record 4 and its live section, which is designed
// from that record at each prepare, so that the page shows what it holds.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcTonestack.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTubeSettings.h"

// The settings take 20 bytes (four floats and a 32-bit type), and the 16 reserved ones bring the
// block to the 36 that the assert below pins. A change of either part moves every member of the
// record that follows the first filter.
struct korQmb01Filter {
    korcFilterSettings filter;
    uint8_t reserved[16];
};
static_assert(sizeof(korQmb01Filter) == 36);

// The stored layout, kept by byte offset: each number on the right is the sum of the sizes before
// it, so the tone stack starts at 112 + 36 = 148 and the second valve at 460 + 180 = 640. The
// control table addresses fields by offsetof, and the reserved spans keep the later members in
// their places.
struct korQmb01Record {
    korQmb01Filter filter1;                  //    0
    float gain;                              //   36
    korQmb01Filter filter2;                  //   40
    korQmb01Filter filter3;                  //   76
    korQmb01Filter postFilter;               //  112, record 4
    korcTonestackSettings tonestack;         //  148
    float levelDb;                           //  296
    uint8_t reserved1[76];                   //  300
    uint8_t reserved2[76];                   //  376
    float muffler;                           //  452
    float cool;                              //  456
    korcTubeSettings valve[3];               //  460, 640, 820
    uint8_t reserved3[76];                   // 1000
    float mixPercent;                        // 1076
    uint8_t reserved[64];                    // 1080
};
static_assert(sizeof(korQmb01Record) == 1144, "the ped_qmb01 record is 1144 bytes");
// The total size alone would not notice two members of equal size changing places, so the offsets
// of the members that follow the larger blocks are pinned as well.
static_assert(offsetof(korQmb01Record, postFilter) == 112 && offsetof(korQmb01Record, tonestack) == 148 &&
              offsetof(korQmb01Record, levelDb) == 296 && offsetof(korQmb01Record, muffler) == 452 &&
              offsetof(korQmb01Record, valve) == 460 && offsetof(korQmb01Record, mixPercent) == 1076);

namespace qmb01 {
constexpr int32_t kIdGain = 234;
constexpr int32_t kIdLevel = 236;
constexpr int32_t kIdBass = 237;
constexpr int32_t kIdMid = 238;
constexpr int32_t kIdTreble = 239;
constexpr int32_t kIdMix = 241;
constexpr int32_t kIdMuffler = 153;
constexpr int32_t kIdCool = 154;

// The type of the argument decides how many bytes are written, so the callers spell out 1.5f or
// int32_t{2}: a plain 1.5 would be a double and run four bytes into the next value. The copy goes
// through memcpy because a byte array promises no alignment for a float.
template <typename V>
void put(uint8_t* block, size_t at, V v) {
    std::memcpy(block + at, &v, sizeof v);
}
}  // namespace qmb01

struct ped_qmb01_traits : korStompboxTraits {
    static constexpr const char* kName = "ped_qmb01";
    static constexpr const char* kPanel = "ped_qmb01_gui";
    using Record = korQmb01Record;
    // Writes only the fields it names; whatever else the record held on entry, such as the rest of
    // the reserved spans, stays as it was.
    static void writeDefaults(Record& r) {
        r.filter1.filter = {723.0f, 0.0f, 0.5f, 0.0f, 5};
        r.filter2.filter = {2323.0f, 0.0f, 0.25f, 0.0f, 1};
        r.filter3.filter = {5.0f, 0.0f, 0.5f, 0.0f, 5};
        r.postFilter.filter = {2340.0f, 4.0f, 0.25f, 0.0f, 1};
        r.tonestack.bass = 5.0f;
        r.tonestack.mid = 5.0f;
        r.tonestack.treble = 5.0f;
        r.tonestack.circuitId = 3;
        r.gain = 3.0f;
        r.levelDb = 0.0f;
        qmb01::put(r.reserved1, 0, 1.5f);
        qmb01::put(r.reserved1, 4, 0.5f);
        qmb01::put(r.reserved1, 8, int32_t{2});
        qmb01::put(r.reserved2, 0, 4.5f);
        qmb01::put(r.reserved2, 4, 0.5f);
        qmb01::put(r.reserved3, 0, int32_t{0});
        qmb01::put(r.reserved3, 4, 0.5f);
        qmb01::put(r.reserved3, 8, int32_t{1});
        r.muffler = 2.0f;
        r.cool = 0.5f;
        r.mixPercent = 100.0f;
        // One row per valve in signal order: input stage, first distortion stage, second
        // distortion stage. onPrepare and tweakStages index the record's valves in the same order.
        const struct {
            int32_t type;
            float attenuationDb;
        } valves[3] = {{2, -6.0f}, {2, -3.0f}, {1, -7.0f}};
        for (int k = 0; k < 3; ++k) {
            // The defaults of the valve type have to come first, since they fill the whole block;
            // the three assignments after it then replace the supply, softness and attenuation for
            // this pedal.
            korcTubeSettings::setDefaults(valves[k].type, &r.valve[k]);
            r.valve[k].vpp = 50.0f;
            r.valve[k].clipSoftness = 1.0f;
            r.valve[k].attenuation = valves[k].attenuationDb;
        }
    }
};

// The control handlers turn record values into gains and filter settings held in the members, and
// process runs the samples through the stages with them. The frame takes this class as a template
// argument, so it can reach the control table, handlers and onPrepare without virtual calls.
template <typename T, int B>
class ped_qmb01 : public korModuleFrame<ped_qmb01<T, B>, ped_qmb01_traits, T, B> {
    using Frame = korModuleFrame<ped_qmb01, ped_qmb01_traits, T, B>;

public:
    // 44100 is only a starting rate: onPrepare gives each of these filters the real one.
    explicit ped_qmb01(Ux_miscNativeAccess* engine)
        : Frame(engine),
          m_postFilter(1, T(44100)),
          m_inputLowPass(1, T(44100)),
          m_stageLowPass(1, T(44100)),
          m_outputLowPass(1, T(44100)),
          m_coolPeak(1, T(44100)),
          m_coolShelfLow(1, T(44100)),
          m_coolShelfHigh(1, T(44100)) {}

    // Each row ties a control id to the byte offset of its record field and to the handler that
    // carries a change into the stages. The table is static, so the returned span stays valid
    // after the call.
    static std::span<const korFrame::Control<ped_qmb01>> controlTable() {
        using namespace qmb01;
        using C = korFrame::Control<ped_qmb01>;
        using K = korControlKind;
        using R = korQmb01Record;
        // The tone knobs lie inside a nested block, so their offsets are the start of that block
        // plus the offset within it.
        constexpr size_t tone = offsetof(R, tonestack);
        static constexpr C k[] = {
            {.id = kIdGain, .kind = K::Float, .field = offsetof(R, gain), .apply = &ped_qmb01::onGain},
            {.id = kIdLevel, .kind = K::Float, .field = offsetof(R, levelDb), .apply = &ped_qmb01::onLevel, .smooth = korSmooth::Decibel},
            {.id = kIdBass, .kind = K::Float, .field = tone + offsetof(korcTonestackSettings, bass),
             .apply = &ped_qmb01::onTone},
            {.id = kIdMid, .kind = K::Float, .field = tone + offsetof(korcTonestackSettings, mid),
             .apply = &ped_qmb01::onTone},
            {.id = kIdTreble, .kind = K::Float, .field = tone + offsetof(korcTonestackSettings, treble),
             .apply = &ped_qmb01::onTone},
            {.id = kIdMix, .kind = K::Float, .field = offsetof(R, mixPercent), .apply = &ped_qmb01::onMix, .smooth = korSmooth::Linear},
            // The muffler drives a stage and scales back by the inverse: its
            // moves take the drive's logarithm, a step every sample.
            {.id = kIdMuffler, .kind = K::Float, .field = offsetof(R, muffler), .apply = &ped_qmb01::onMuffler,
             .stepEvery = 1, .along = &mufflerLog},
            {.id = kIdCool, .kind = K::Float, .field = offsetof(R, cool), .apply = &ped_qmb01::onCool},
        };
        return k;
    }

    static constexpr bool kHasValveStages = true;

    int32_t tweakStages(Ux_tweakModuleDialog& d) {
        auto& r = this->m_record;
        // Each item is followed by a step to the next column. Counted from the column on entry,
        // the input tube stands at 0, the distortion tubes at 4 and 5, the tone stack at 7 and the
        // post filter at 9.
        auto column = [&d] { ++d.iCurrentColumn; };
        d.addTube(&r.valve[0], "Input stage tube", static_cast<Ux_korcTube*>(&m_inputTube), 0, 0);
        column();
        d.addPicture("tweak_arrow_right.png", nullptr, -1, -1);
        column();
        d.addPicture("tweak_gain.png", nullptr, -1, -1);
        column();
        d.addPicture("tweak_arrow_right.png", nullptr, -1, -1);
        column();
        d.addTube(&r.valve[1], "Distortion stage tube", static_cast<Ux_korcTube*>(&m_distortionTube1), 0, 0);
        column();
        d.addTube(&r.valve[2], "Distortion stage tube", static_cast<Ux_korcTube*>(&m_distortionTube2), 0, 0);
        column();
        d.addPicture("tweak_arrow_right.png", nullptr, -1, -1);
        column();
        d.addTonestack(&r.tonestack, "Tonestack", 0, -1, -1);
        column();
        d.addPicture("tweak_arrow_right.png", nullptr, -1, -1);
        column();
        d.addGenfilter(&r.postFilter.filter, &m_postFilter, 1, "Post filter", 0);
        column();
        return 1;
    }

    // Order matters here: the filters are first designed for the current rate, and the control
    // handlers are then replayed to retune them. Replaying first would let the fixed designs
    // overwrite what Gain and Cool had set.
    void onPrepare() {
        using namespace qmb01;
        auto& r = this->m_record;
        const T fs = rate();
        // The 1000 Hz of these two is a placeholder that the replay of Gain replaces, with 7750 Hz
        // at the default Gain of 3. The 5000 Hz of the stage low pass stays, as no control moves
        // it.
        m_inputLowPass.setLowPass(fs, T(1000), T(0.5));
        m_outputLowPass.setLowPass(fs, T(1000), T(0.5));
        m_stageLowPass.setLowPass(fs, T(5000), T(0.5));
        korcTube3<T, B>* valves[3] = {&m_inputTube, &m_distortionTube1, &m_distortionTube2};
        for (int k = 0; k < 3; ++k) {
            this->seedStage(*valves[k], static_cast<uint64_t>(k));
            // setup takes a pointer it may write through, so it is given a copy and the stored
            // record stays as it is.
            korcTubeSettings work = r.valve[k];
            valves[k]->setup(static_cast<float>(fs), &work);
        }
        // The peak and both shelves start with zero gain; the replay of Cool below sets their
        // amounts.
        m_coolPeak.setPeaking(fs, T(550), T(0), static_cast<T>(0.35f));
        m_coolShelfLow.setHighShelf(fs, T(850), T(0), T(0.5));
        m_coolShelfHigh.setHighShelf(fs, T(2500), T(0), T(0.5));
        // Bass, Mid and Treble are left out because setStruct on the next line hands the tone
        // stack its whole record block, those three included.
        this->replayControls({kIdGain, kIdLevel, kIdMuffler, kIdCool, kIdMix});
        m_tonestack.setStruct(fs, &r.tonestack);
        // The rate goes in before the settings, since setStruct is not given one.
        m_postFilter.setSampleRate(fs);
        m_postFilter.setStruct(r.postFilter.filter);
        // The transformer has no block in the record: its settings are the defaults of type 1,
        // made afresh at each prepare.
        korcTransformerSettings t;
        korcTransformerSettings::setDefaults(1, &t);
        m_transformer.prepare(fs, &t, false, 1.0f);
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        // The two paths are scaled very differently before they meet: Mix at 50 gives wet 0.5 *
        // 0.3 = 0.15 and dry 0.5 * 10 = 5.
        const T wet = m_wetGain * static_cast<T>(0.3f);
        const T dry = m_dryGain * T(10);
        // The default Gain of 3 gives 0.3 * 0.3 = 0.09. At Gain 0 the drive is 0, so the valves
        // after it get nothing of the input.
        const T drive = m_gainScale * static_cast<T>(0.3f);
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* s) {
            for (int32_t i = 0; i < frames; ++i) {
                // Kept to the end of the loop, because the blend needs the untouched input and the
                // result is written over the same sample.
                const T x = s[i];
                const T a = m_inputLowPass.tickBiquad(x, c);
                const T b = m_coolShelfLow.tickFirstOrder(a, c);
                const T cc = m_coolPeak.tickBiquad(b, c);
                const T d = m_inputTube.tick(cc, T(1), c);
                const T e = m_distortionTube1.tick(-(d * drive), T(1), c);
                const T f = m_stageLowPass.tickBiquad(e, c);
                const T g = m_distortionTube2.tick(f, T(1), c);
                const T h = m_outputLowPass.tickBiquad(g, c);
                // The inverse undoes the drive, so Muffler changes how hard the transformer is
                // worked rather than the plain level. At Muffler 2 the signal goes in at 0.3 and
                // comes out times 3.33.
                const T j = m_transformer.tick(h * m_mufflerDrive, c, T(1), nullptr) * m_mufflerInverse;
                const T k = m_tonestack.tick(j, c);
                const T l = m_coolShelfHigh.tickFirstOrder(k, c);
                // The dry signal is subtracted, and the output gain acts on both paths alike. With
                // Mix at 0 and Level at 0 dB the factor of 10 offsets the 20 dB that onLevel takes
                // off.
                s[i] = (wet * l - dry * x) * m_outputGain;
            }
        });
    }

    // ---- read-outs for tests ----
    T gainScale() const { return m_gainScale; }
    T outputGain() const { return m_outputGain; }
    T mufflerDrive() const { return m_mufflerDrive; }
    T mufflerInverse() const { return m_mufflerInverse; }
    const korcGenfilter<T, B>& inputLowPass() const { return m_inputLowPass; }
    const korcGenfilter<T, B>& outputLowPass() const { return m_outputLowPass; }
    const korcGenfilter<T, B>& coolPeak() const { return m_coolPeak; }
    const korcGenfilter<T, B>& coolShelfLow() const { return m_coolShelfLow; }
    const korcGenfilter<T, B>& coolShelfHigh() const { return m_coolShelfHigh; }
    const korcGenfilter<T, B>& postFilter() const { return m_postFilter; }
    const korcTonestack<T, B>& tonestack() const { return m_tonestack; }

private:
    T rate() { return static_cast<T>(this->getSampleRate()); }
    // A stored value as the stages take it: held to what its control reaches
    // (a level in dB, a mix in percent, a knob 0..10) and a little more, so
    // that a damaged record or a runaway automation lane cannot blow up a stage.
    T used(int32_t id) {
        // The lower bound is the lowest finite float, so in effect only the top is held: 60 dB
        // here is 40 dB after onLevel takes off its 20.
        if (id == qmb01::kIdLevel) return static_cast<T>(this->heldFloat(id, -3.4028235e38f, 60.0f));
        if (id == qmb01::kIdMix) return static_cast<T>(this->heldFloat(id, 0.0f, 100.0f));
        // Any id other than Level and Mix is taken as a 0 to 10 knob; a control with another range
        // needs its own line above.
        return static_cast<T>(this->heldFloat(id, 0.0f, 10.0f));
    }

    // Drive into the second valve, the corner of the low passes around the
    // valves; then the Muffler again.
    void onGain(int32_t) {
        const T v = used(qmb01::kIdGain);
        m_gainScale = static_cast<T>(0.1f) * v;
        // Over the knob's 0 to 10 the corner falls from 8500 to 6000 Hz, so more Gain also darkens
        // the sound. Both filters get the same corner.
        m_inputLowPass.setFrequency(T(8500) - T(250) * v);
        m_outputLowPass.setFrequency(T(8500) - T(250) * v);
        this->setParameterFloat(qmb01::kIdMuffler, this->usedFloat(qmb01::kIdMuffler));
    }
    void onLevel(int32_t) { m_outputGain = korLevelToGain(used(qmb01::kIdLevel) - T(20)); }
    // Any id that is neither Bass nor Mid sets Treble, so only the three tone controls may be
    // routed here.
    void onTone(int32_t id) {
        const T v = used(id);
        if (id == qmb01::kIdBass)
            m_tonestack.setBass(v);
        else if (id == qmb01::kIdMid)
            m_tonestack.setMid(v);
        else
            m_tonestack.setTreble(v);
    }
    // The two gains add up to 1: Mix at 25 gives wet 0.25 and dry 0.75.
    void onMix(int32_t) {
        const T v = used(qmb01::kIdMix);
        m_wetGain = static_cast<T>(0.01f) * v;
        m_dryGain = T(1) - static_cast<T>(0.01f) * v;
    }
    // Transformer drive 0.1 (Muffler + 1), undone after it. Muffler is held
    // at 0 or more: at -1 the drive would be 0 and its reciprocal infinite.
    static double mufflerLog(float v) { return std::log(0.1 * (std::max(static_cast<double>(v), 0.0) + 1.0)); }
    void onMuffler(int32_t) {
        const T v = std::max(used(qmb01::kIdMuffler), T(0));
        // Muffler from 0 to 10 gives a drive of 0.1 to 1.1 and an inverse of 10 down to about
        // 0.91. The two must change together, or the stage would shift the level.
        m_mufflerDrive = static_cast<T>(0.1f) * (v + T(1));
        m_mufflerInverse = T(1) / m_mufflerDrive;
    }
    // One knob moves three filters at once. At Cool 10 the peak gets a gain of 15 with its level
    // lowered by 10, the shelf ahead of the valves gets 5, and the shelf after the tone stack gets
    // -2.5, which takes back some of the top.
    void onCool(int32_t) {
        const T v = used(qmb01::kIdCool);
        m_coolPeak.setGain(static_cast<T>(1.5f) * v);
        m_coolPeak.setLevelDb(-v);
        m_coolShelfLow.setGain(T(0.5) * v);
        m_coolShelfHigh.setGain(static_cast<T>(-0.25f) * v);
    }

    T m_gainScale = 0;
    // Zero until onPrepare replays Level, so the output is silent before the first prepare.
    T m_outputGain = 0;
    korcTonestack<T, B> m_tonestack;
    korcGenfilter<T, B> m_postFilter;  // edited on the "Post filter" page; not in the signal path
    korcGenfilter<T, B> m_inputLowPass;
    korcGenfilter<T, B> m_stageLowPass;
    korcGenfilter<T, B> m_outputLowPass;
    korcTube3<T, B> m_inputTube;
    korcTube3<T, B> m_distortionTube1;
    korcTube3<T, B> m_distortionTube2;
    // These match a Mix of 100, the record's default.
    T m_wetGain = 1;
    T m_dryGain = 0;
    korcGenfilter<T, B> m_coolPeak;
    korcGenfilter<T, B> m_coolShelfLow;
    korcGenfilter<T, B> m_coolShelfHigh;
    korcTransformer<T, B> m_transformer;
    // These match the default Muffler of 2: 0.1 * (2 + 1) = 0.3.
    T m_mufflerDrive = T(0.3);
    T m_mufflerInverse = T(1) / T(0.3);
};
