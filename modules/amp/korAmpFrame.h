// The amplifier frame: every amplifier module (amp_m19, amp_m12, ...) is its
// traits on korAmp, itself on the module frame. What the amps share is data
// here, so a module's source holds its tables and its signal path:
//
//   korAmpCabinets      the default cabinet of every amp of the catalogue,
//                       one table; traits take theirs by name (korAmpCabinet)
//   korAmpTraits        filed under Amps, shown, mono by default
//   korAmpSection       fixed filter sections (member, design, frequency,
//                       gain, level), applied in the order given
//   korAmpCurve         a measured curve (pot position -> value) evaluated
//                       through interpolateTable
//   korAmpLoadedPot     a gain pot loaded by the next stage: divider ratio
//                       and corner of its coupling capacitor
//   korAmpOutputLevel   output level {offset, final factor}
//   korAmpTube35<T, B, Double>  a one-table valve stage computed in double
//                       inside the float instance where the member table
//                       says so
//   korAmpTweak         the tweak list as a script
//   setCommonAmpDefaults  the impulse record the reverb amps start from
//   korAmpSpringReverb  the built-in spring reverb (korAmpSpringReverb.h)
//
// The amp never loads a cabinet itself: it proposes its default cabinet, and
// the engine passes the proposal on only for a user's insert or replace
// while "auto select cabs" is on.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "modules/frame/korModuleFrame.h"
#include "modules/power/korPowerRecords.h"
#include "primitives/korConvolver/korcImpulseSettings.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcPowerSupply.h"
#include "primitives/korModeling/korcPowerSupply35.h"
#include "primitives/korModeling/korcTonestack.h"
#include "primitives/korModeling/korcTube35.h"

// ---- default cabinets ----
struct korAmpCabinetRow {
    const char* name;
    const char* cabinet;  // "" proposes nothing
};
inline constexpr const char* korCabinetHalden = "Ambrel Collection/Halden 4x12/ormel (off axis).ewav";
inline constexpr const char* korCabinetEmber = "Second Collection/Ember 1x12/Mic A 7in/Cone (a).ewav";
inline constexpr const char* korCabinetDefault = "Default 4x12.ewav";
// Each amp's own text: amp_m19 proposes the Halden cabinet (the Ember text
// serves amp_m22 and amp_06 only), amp_m15 and amp_m11 have a text each;
// amp_08 and amp_09, which name none of their own, propose the default one.
inline constexpr korAmpCabinetRow korAmpCabinets[] = {
    {"amp_m21", "Dunmor Collection/M24 4x12/Cardia 7in/Cone (d).ewav"},
    {"amp_m22", korCabinetEmber},
    {"amp_m16", "Dunmor Collection/M16 1x12 combo/Mic B 2ft/Cone (b).ewav"},
    {"amp_m15", "Dunmor Collection/M11 4x12/Dynel (a).ewav"},
    {"amp_m19", korCabinetHalden},
    {"amp_m20", korCabinetHalden},
    {"amp_m11", "Dunmor Collection/M11 4x12/Mic D (a).ewav"},
    {"amp_m12", "Dunmor Collection/M11 4x12/talby (b).ewav"},
    {"amp_m13", "Dunmor Collection/M13 2x12/Mic A.ewav"},
    {"amp_m14", "Dunmor Collection/M14 4x12/quenna (b).ewav"},
    {"amp_m17", "Dunmor Collection/M17 4x12/Dynel (a).ewav"},
    {"amp_m18", "Dunmor Collection/M18 4x12/Mic C (b).ewav"},
    {"amp_06", korCabinetEmber},
    {"amp_07", korCabinetDefault},
    {"amp_09", korCabinetDefault},
    {"amp_03", korCabinetDefault},
    {"amp_04", korCabinetDefault},
    {"amp_01", korCabinetDefault},
    {"amp_05", korCabinetDefault},
    {"amp_08", korCabinetDefault},
    {"amp_10", korCabinetHalden},
};
static_assert(std::size(korAmpCabinets) == 21, "one row per amp of the catalogue");

// The default cabinet of an amp by registry name; "" when it names none (or
// the name is not an amp).
constexpr const char* korAmpCabinet(std::string_view name) {
    for (const korAmpCabinetRow& r : korAmpCabinets)
        if (name == r.name) return r.cabinet;
    return "";
}

// The identity every amp shares: filed under Amps, shown, mono by default.
struct korAmpTraits : korTraitsDefaults {
    static constexpr int32_t kCategory = KOR_CATEGORY_AMPS;
};

// ---- fixed sections ----
enum class korAmpDesign : uint8_t {
    Flat,          // setFlat(false): unity
    HighShelf,     // setHighShelfCentred
    LowShelf,      // setLowShelfCentred
    HighPass,      // setHighPass
    LowPass,       // setLowPass
    HighPassGain,  // setHighPassGain
    Peaking,         // setPeaking (slope holds the Q)
    LowShelfPlain,   // setLowShelf
    HighShelfPlain,  // setHighShelf
};
// Level cell of a section that keeps its level.
inline constexpr float korAmpKeepLevel = -1e30f;
struct korAmpSection {
    int32_t filter = 0;  // index into the module's filter array
    korAmpDesign design = korAmpDesign::Flat;
    float hz = 1000.0f;
    float gainDb = 0.0f;
    float levelDb = korAmpKeepLevel;  // setLevelDb after the design
    float slope = 0.5f;               // slope or Q
};

// One design of a filter section at `rate` (constants are single-precision
// values, widened in the double instance).
template <typename T, int B>
inline void korAmpDesignSection(korcGenfilter<T, B>& f, T rate, korAmpDesign d, float hz, float gainDb,
                                float levelDb, float slope = 0.5f) {
    switch (d) {
        case korAmpDesign::Flat: f.setFlat(false); break;
        case korAmpDesign::HighShelf: f.setHighShelfCentred(rate, T(hz), T(gainDb), T(slope)); break;
        case korAmpDesign::LowShelf: f.setLowShelfCentred(rate, T(hz), T(gainDb), T(slope)); break;
        case korAmpDesign::HighPass: f.setHighPass(rate, T(hz), T(slope)); break;
        case korAmpDesign::LowPass: f.setLowPass(rate, T(hz), T(slope)); break;
        case korAmpDesign::HighPassGain: f.setHighPassGain(rate, T(hz), T(gainDb), T(slope)); break;
        case korAmpDesign::Peaking: f.setPeaking(rate, T(hz), T(gainDb), T(slope)); break;
        case korAmpDesign::LowShelfPlain: f.setLowShelf(rate, T(hz), T(gainDb), T(slope)); break;
        case korAmpDesign::HighShelfPlain: f.setHighShelf(rate, T(hz), T(gainDb), T(slope)); break;
    }
    if (levelDb != korAmpKeepLevel) f.setLevelDb(T(levelDb));
}

// Applies a table of sections, in order, to the module's filters (rows whose
// index lies outside the array are skipped).
template <typename T, int B>
inline void korAmpApplySections(std::span<korcGenfilter<T, B>> filters, T rate, std::span<const korAmpSection> rows) {
    for (const korAmpSection& s : rows) {
        if (s.filter < 0 || static_cast<size_t>(s.filter) >= filters.size()) continue;
        korAmpDesignSection(filters[static_cast<size_t>(s.filter)], rate, s.design, s.hz, s.gainDb, s.levelDb,
                            s.slope);
    }
}

// A filter value by name for tests and meters: "F<k>.hz", "F<k>.gain" (dB),
// "F<k>.level" (linear) or "F<k>.levelDb"; NaN for other names.
template <typename T, int B>
inline double korAmpFilterValue(std::span<const korcGenfilter<T, B>> filters, std::string_view name) {
    if (name.size() < 4 || name[0] != 'F') return std::nan("");
    size_t i = 1;
    int32_t k = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') k = k * 10 + (name[i++] - '0');
    if (i == 1 || i >= name.size() || name[i] != '.' || static_cast<size_t>(k) >= filters.size()) return std::nan("");
    const korcGenfilter<T, B>& f = filters[static_cast<size_t>(k)];
    const std::string_view what = name.substr(i + 1);
    if (what == "hz") return static_cast<double>(f.frequency);
    if (what == "gain") return static_cast<double>(f.gain);
    if (what == "level") return static_cast<double>(f.level);
    if (what == "levelDb") return KOR_DB_DIVISOR * std::log(static_cast<double>(f.level));
    if (what == "kind") return static_cast<double>(f.kind);
    return std::nan("");
}

// ---- tone controls ----
// A tone knob by control id (1/244 bass, 2/245 mid, anything else treble),
// already sanitised.
template <typename T, int B>
inline void korAmpToneKnob(korcTonestack<T, B>& s, int32_t id, T value) {
    if (id == 1 || id == 244) s.setBass(value);
    else if (id == 2 || id == 245) s.setMid(value);
    else s.setTreble(value);
}
// The three knobs of a tone-stack record, sanitised, one after the other.
template <typename T, int B>
inline void korAmpToneKnobs(korcTonestack<T, B>& s, const korcTonestackSettings& k) {
    s.setBass(T(sanitizeSample(k.bass)));
    s.setMid(T(sanitizeSample(k.mid)));
    s.setTreble(T(sanitizeSample(k.treble)));
}

// ---- curves ----
// A measured curve: pot position x (0..1) -> value, linear between points,
// the end values beyond either end.
struct korAmpCurve {
    std::span<const korTablePair> points;
    float at(float x) const {
        if (points.empty()) return 0.0f;
        return interpolateTable(points.data(), static_cast<int>(points.size()), x);
    }
    // Where a curve monotonic in its values gives y: linear within the
    // segment whose values hold y (a flat one: its first point), the end
    // nearer y beyond both ends (a NaN: the first point).
    float positionOf(float y) const {
        if (points.empty()) return 0.0f;
        const korTablePair* t = points.data();
        const size_t n = points.size();
        for (size_t k = 1; k < n; ++k) {
            const float lo = std::min(t[k - 1].y, t[k].y), hi = std::max(t[k - 1].y, t[k].y);
            if (!(y >= lo && y <= hi)) continue;
            if (t[k].y == t[k - 1].y) return t[k - 1].x;
            return t[k - 1].x + (y - t[k - 1].y) / (t[k].y - t[k - 1].y) * (t[k].x - t[k - 1].x);
        }
        return std::fabs(y - t[n - 1].y) < std::fabs(y - t[0].y) ? t[n - 1].x : t[0].x;
    }
};

// ---- pots ----
// Pot curve m^(2 (1 - p)), p = knob / 10 held to 0..1 after the knob was
// sanitised (the value at mid position is m).
inline double korAmpTaper(float knob, double m) {
    double p = static_cast<double>(sanitizeSample(knob)) * 0.1;
    p = p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p);
    return std::exp(2.0 * std::log(m) * (1.0 - p));
}

// A gain pot whose upper leg (with the source resistance in series) and
// whole network are loaded by the following stage. `share` is the wiper's
// share of the pot from the bottom (0..1); the result is the divider ratio
// and the corner of the coupling capacitor seen by the network.
struct korAmpPotResult {
    double ratio = 0.0;
    double cornerHz = 0.0;
};
struct korAmpLoadedPot {
    double potOhms = 1000000.0;
    double upperLoadOhms = 1000000.0;  // load across the upper leg
    double totalLoadOhms = 1000000.0;  // load across the whole network
    double sourceOhms = 0.0;           // in series with the upper leg
    double farads = 470e-12;           // coupling capacitor

    korAmpPotResult at(double share) const {
        const double t = share < 0.0 ? 0.0 : (share > 1.0 ? 1.0 : share);
        const double r1 = (1.0 - t) * potOhms + sourceOhms;
        const double rp = r1 <= 0.0 ? 1.0 : 1.0 / (1.0 / r1 + 1.0 / upperLoadOhms);
        const double r2 = t * potOhms;
        const double s = rp + r2;
        double rt = 1.0 / (1.0 / s + 1.0 / totalLoadOhms);
        if (!(rt >= 1e-12)) rt = 1e-12;
        return {r2 / s, 1.0 / (rt * 2.0 * 3.14159265358979323846 * farads)};
    }
};

// ---- output level ----
// gain = exp((level - offset) / 8.656) (the lowest float gives 0), applied
// with `finalFactor` at the end of the path.
struct korAmpOutputLevel {
    double offsetDb = 0.0;
    double finalFactor = 1.0;
    template <typename T>
    T gain(float levelDb) const {
        return korLevelToGain<T>(T(sanitizeSample(levelDb)) - T(offsetDb));
    }
};

// ---- valve stages ----
// A one-table valve stage of the module's precision, or in double inside the
// float instance too (its input widened, its output rounded).
template <typename T, int B, bool Double>
using korAmpTube35 = std::conditional_t<Double, korcTube35<double, B>, korcTube35<T, B>>;

// ---- shared defaults ----
// A one-table triode record: the 12AX7 defaults of the one-table family with
// the circuit values of a row over them (coupling corner Hz, supply V, Rk
// kOhm, Ck uF, Rp kOhm, Rg kOhm, no cathode capacitor); a coupling or Ck of
// korAmpKeepValue keeps the default.
inline constexpr float korAmpKeepValue = -1.0f;
struct korAmpTriodeRow {
    float coupling, vpp, rk, ck, rp, rg;
    bool noCathodeCap;
};
inline void korAmpWriteTriodeValues(korcTubeSettings& t, const korAmpTriodeRow& d) {
    if (d.coupling != korAmpKeepValue) t.couplingFrequency = d.coupling;
    t.vpp = d.vpp;
    t.cathodeResistor = d.rk;
    if (d.ck != korAmpKeepValue) t.cathodeCapacitor = d.ck;
    t.plateLoad = d.rp;
    t.gridResistor = d.rg;
    if (d.noCathodeCap) t.unbypassedCathode = KOR_TRUE;
}
inline void korAmpWriteTriode(korcTubeSettings& t, const korAmpTriodeRow& d) {
    korcTubeSettings::setDefaults35(1, &t);
    korAmpWriteTriodeValues(t, d);
}
// The same row over the two-table family's 12AX7 defaults (korcTube3 stages).
inline void korAmpWriteTriode3(korcTubeSettings& t, const korAmpTriodeRow& d) {
    korcTubeSettings::setDefaults(1, &t);
    korAmpWriteTriodeValues(t, d);
}

// The impulse record the reverb amps start from: "Default.ewav" joined to
// its folder, half rate, dry, a flat equaliser at its default frequencies.
inline void setCommonAmpDefaults(korcImpulseSettings& i) { korWriteSpringImpulse(i, "Default.ewav"); }

// ---- tweak list ----
enum class korAmpTweakKind : uint8_t {
    Tube, Picture, Tonestack, PowerSupply, PowerSupply35, Transformer, Feedback, SignalIO,
    Genfilter,  // a filter record with its live section (tweakObject)
    Db,         // a level in dB with its live value (tweakObject) and an optional second one
    Float32,    // one float of the record on a single-value page (range and curve below)
};
struct korAmpTweak {
    korAmpTweakKind kind = korAmpTweakKind::Tube;
    int32_t field = -1;        // record offset of the edited record or field
    int32_t stage = -1;        // live object index (module's tweakObject)
    const char* label = "";    // null: no label (pictures)
    const char* image = "";    // Picture
    int32_t columnsAfter = 0;  // column counter raised after the row
    int32_t second = -1;       // Db: a second live value (tweakObject), -1 none
    int32_t flag = 0;          // Db, Genfilter: the page flag
    float rangeA = 0.0f, rangeB = 0.0f, curve = 0.0f;  // Float32: the page's numbers
};

// What an amp tells beyond the module interface (tests, meters).
class korAmpInfo {
public:
    virtual ~korAmpInfo() = default;
    virtual double ampOutputGain() const = 0;
    virtual double ampFeedbackAmount() const = 0;
    // A named internal value (filter corners, levels, gains) for tests;
    // NaN for names the amp does not know.
    virtual double ampValue(std::string_view name) const = 0;
    // One step of the first valve stage alone on channel c (tests compare
    // the two precisions' first stages); changes that stage's state.
    virtual double ampTickFirstStage(double x, int c) = 0;
};

// A hash of the bytes of some objects (state snapshots in tests: a path that
// does not run leaves its hash unchanged).
template <typename... O>
inline double korAmpStateHash(const O&... objects) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    (add(static_cast<const void*>(&objects), sizeof(O)), ...);
    return static_cast<double>(h >> 11);
}

// The longest piece of a block an amp's processPiece is given.
inline constexpr int32_t korAmpPiece = 64;

// A piece of n >= 1 samples in place, the path split in two: front(x), the
// stages before the first one on the supply, which nothing feeds back into,
// and rest(a), one long chain of waits through the supply's loop. The next
// sample's front is computed beside each sample of the loop, where the
// processor overlaps the two; each part keeps its own order.
template <typename T, typename Front, typename Rest>
inline void korFrontBesideEach(T* x, int32_t n, Front&& front, Rest&& rest) {
    T next = front(x[0]);
    for (int32_t i = 0; i < n; ++i) {
        const T a = next;
        if (i + 1 < n) next = front(x[i + 1]);
        x[i] = rest(a);
    }
}

// The same split where the next sample's front runs inside rest's sample,
// at the point rest picks: rest(a, i, ahead) calls ahead() once, where its
// chain waits (after the power pair's step, say), and ahead() steps the
// front on x[i + 1] (read before x[i + 1] is written) while there is one.
// n may be 0.
template <typename T, typename Front, typename Rest>
[[gnu::always_inline]] inline void korFrontInsideEach(T* x, int32_t n, Front&& front, Rest&& rest) {
    T in = n > 0 ? front(x[0]) : T(0);
    for (int32_t i = 0; i < n; ++i) {
        T next = T(0);
        const bool more = i + 1 < n;
        x[i] = rest(in, i, [&]() __attribute__((always_inline)) {
            if (more) next = front(x[i + 1]);
        });
        in = next;
    }
}
// A step with nothing to run beside it (rest's ahead where there is none).
struct korAmpNothing {
    void operator()() const {}
};

// One stage of a module's piece path: v[i] = f(v[i]) over the piece, in place.
// Stages that nothing feeds back into run so, one after another, and each
// sample then waits only for the stage's own recursion.
template <typename T, typename F>
[[gnu::always_inline]] inline void korAmpEach(T* v, int32_t n, F&& f) {
    for (int32_t i = 0; i < n; ++i) v[i] = f(v[i]);
}

template <typename D, typename Traits, typename T, int B>
class korAmp : public korModuleFrame<D, Traits, T, B>, public korAmpInfo {
    using Frame = korModuleFrame<D, Traits, T, B>;

public:
    static constexpr bool kHasValveStages = true;
    using Frame::Frame;

    // The amp proposes its cabinet; loading it is the editor's business.
    bool acceptsDefaultCabinet() override { return false; }

    // In place over at most two channels: the module's per-sample path
    // (D::tick; D::front and D::afterFront sample by sample, the next
    // sample's front beside each; or D::processPiece over pieces of at most
    // korAmpPiece frames where the module runs parts of its path over a piece
    // with the same values), then the output gain with the final factor.
    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (!buffers || frames < 1 || channels < 1) return;
        D& m = this->self();
        const int32_t n = channels < 2 ? channels : 2;
        blockChannels = n;
        const T g = m.outputGain * T(Traits::kOutputLevel.finalFactor);
        for (int32_t c = 0; c < n; ++c) {
            T* x = buffers->buffers[c].template data<T>();
            if (!x) continue;
            if constexpr (requires { m.afterFront(x[0], c); }) {
                // D::front and D::afterFront: the two parts of the path.
                korFrontBesideEach(
                    x, frames, [&](T v) { return m.front(v, c); }, [&](T a) { return m.afterFront(a, c) * g; });
            } else if constexpr (requires { m.processPiece(x, frames, c); }) {
                for (int32_t at = 0; at < frames; at += korAmpPiece)
                    m.processPiece(x + at, frames - at < korAmpPiece ? frames - at : korAmpPiece, c);
                for (int32_t i = 0; i < frames; ++i) x[i] = x[i] * g;
            } else {
                for (int32_t i = 0; i < frames; ++i) x[i] = m.tick(x[i], c) * g;
            }
        }
    }

    double ampOutputGain() const override { return static_cast<double>(this->self().outputGain); }
    // The first valve stage is the module's tubeV1a (a two-table stage runs
    // at full supply), or what its firstStage() names.
    double ampTickFirstStage(double x, int c) override {
        D& m = this->self();
        if constexpr (requires { m.tubeV1a; }) {
            auto& stage = m.tubeV1a;
            if constexpr (requires { stage.tick(x, c); })
                return static_cast<double>(stage.tick(static_cast<double>(static_cast<T>(x)), c));
            else
                return static_cast<double>(stage.tick(static_cast<T>(x), T(1), c));
        } else {
            return static_cast<double>(m.firstStage().tick(static_cast<double>(static_cast<T>(x)), c));
        }
    }

    // Runs the module's tweak script; stages come from D::tweakObject(index).
    int32_t tweakStages(Ux_tweakModuleDialog& d) {
        D& m = this->self();
        for (const korAmpTweak& t : Traits::kTweaks) {
            switch (t.kind) {
                case korAmpTweakKind::Tube:
                    if (auto* r = at<korcTubeSettings>(t.field)) d.addTube(r, t.label, m.tweakObject(t.stage), 0, 0);
                    break;
                case korAmpTweakKind::Picture: d.addPicture(t.image, t.label, -1, -1); break;
                case korAmpTweakKind::Tonestack:
                    if (auto* r = at<korcTonestackSettings>(t.field)) d.addTonestack(r, t.label, 0, -1, -1);
                    break;
                case korAmpTweakKind::PowerSupply:
                    if (auto* r = at<korcPowerSupplySettings>(t.field)) d.addPowerSupply(r, m.tweakObject(t.stage));
                    break;
                case korAmpTweakKind::PowerSupply35:
                    if (auto* r = at<korcPowerSupply35Settings>(t.field)) d.addPowerSupply35(r, m.tweakObject(t.stage));
                    break;
                case korAmpTweakKind::Transformer:
                    if (auto* r = at<korcTransformerSettings>(t.field)) d.addTransformer(r);
                    break;
                case korAmpTweakKind::Feedback:
                    if (auto* r = at<float>(t.field)) d.addNFB(r);
                    break;
                case korAmpTweakKind::SignalIO:
                    // The page reaches the stage through its interface.
                    if (auto* r = at<korcSignalIOSettings>(t.field))
                        d.addSignalIO(r, static_cast<Ux_korcSignalIO*>(
                                             static_cast<korcSignalIO<T, B>*>(m.tweakObject(t.stage))));
                    break;
                case korAmpTweakKind::Db:
                    if (auto* r = at<float>(t.field))
                        d.addDb(r, static_cast<T*>(m.tweakObject(t.stage)),
                                t.second >= 0 ? m.tweakObject(t.second) : nullptr, t.flag, t.label);
                    break;
                case korAmpTweakKind::Genfilter:
                    if (auto* r = at<korcFilterSettings>(t.field))
                        d.addGenfilter(r, static_cast<korcGenfilter<T, B>*>(m.tweakObject(t.stage)), t.flag, t.label, 0);
                    break;
                case korAmpTweakKind::Float32:
                    if (auto* r = at<float>(t.field))
                        d.addFloat32(r, m.tweakObject(t.stage), t.label, t.rangeA, t.rangeB, t.curve);
                    break;
            }
            d.iCurrentColumn += t.columnsAfter;
        }
        return 1;
    }
    void* tweakObject(int32_t) { return nullptr; }

    // The channel count of the block being processed (1 or 2), for the
    // stages that need it inside D::tick (the spring reverb).
    int32_t blockChannels = 1;

protected:
    template <typename R>
    R* at(int32_t offset) {
        if (offset < 0 || offset + static_cast<int32_t>(sizeof(R)) > Frame::kRecordSize) return nullptr;
        return reinterpret_cast<R*>(this->recordBytes() + offset);
    }
    T rate() { return static_cast<T>(this->getSampleRate()); }
};
