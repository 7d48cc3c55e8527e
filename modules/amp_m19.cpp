// amp_m19: a two-channel valve amplifier. A shared first triode (computed in
// double in both instances) feeds either the drive path (a second triode
// between measured filter curves) or the rhythm path (filter curves only);
// a further triode, a passive tone stack with the master, voicing shelves,
// a long-tailed-pair phase inverter, a push-pull EL84 output stage on a
// sagging sectioned supply, the output transformer and a negative-feedback
// loop follow.
#include <cmath>
#include <cstddef>

#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korM19Record.h"
#include "primitives/korModeling/korcTube3.h"

namespace {
using P = korTablePair;
using S = korAmpSection;
using Dz = korAmpDesign;

constexpr int32_t kTube(int n) {
    return static_cast<int32_t>(offsetof(korM19Record, tube)) + n * static_cast<int32_t>(sizeof(korcTubeSettings));
}
constexpr int32_t kTone(int32_t field) { return static_cast<int32_t>(offsetof(korM19Record, tonestack)) + field; }

// Curves over the pot position, from x = 1 downwards.
constexpr P kDriveLowPass[] = {{1, 4970}, {0.75f, 4152.46f}, {0.5f, 4152.46f}, {0.25f, 4970}, {0.01f, 8084.18f}};
constexpr P kDriveLowPassLevel[] = {{1, -6.31f}, {0.75f, -8.1f}, {0.5f, -10.41f}, {0.25f, -13.81f}, {0.01f, -19.63f}};
constexpr P kDriveLowShelfGain[] = {{1, -5.97f}, {0.75f, -5.75f}, {0.5f, -5.75f}, {0.25f, -5.75f}, {0.01f, -5.75f}};
constexpr P kDriveHighPass[] = {{1, 31.99f}, {0.75f, 31.99f}, {0.5f, 31.84f}, {0.25f, 31.84f}, {0.01f, 31.86f}};
constexpr P kDriveHighShelf[] = {{1, 3513.14f},    {0.75f, 3513.14f}, {0.5f, 3513.14f}, {0.25f, 3513.14f},
                                 {0.05f, 5099.13f}, {0.01f, 5796.38f}, {0, 5796.38f}};
constexpr P kDriveHighShelfLevel[] = {{1, -3.78f},    {0.75f, -6.37f},  {0.5f, -9.8f}, {0.25f, -15.36f},
                                      {0.05f, -29.11f}, {0.01f, -43.33f}, {0, -63.68f}};
constexpr P kMaster[] = {{1, 70.57f},    {0.75f, 65.87f},  {0.5f, 62.2f},  {0.25f, 57.95f},
                         {0.1f, 52.54f}, {0.05f, 47.84f}, {0.01f, 35.19f}, {0, -100}};
constexpr P kRhythmALevel[] = {{1, -1.19f}, {0.75f, -3.39f}, {0.5f, -5.73f}, {0.25f, -10.15f}, {0.01f, -35.77f}, {0, -56.2f}};
constexpr P kRhythmALowShelfGain[] = {{1, -0.64f}, {0.75f, -0.75f}, {0.5f, -0.96f}, {0.25f, -1.07f}, {0.01f, -1.49f}, {0, -1.49f}};
constexpr P kRhythmAHighShelf[] = {{1, 3128.52f},    {0.75f, 3128.52f}, {0.5f, 2206.65f}, {0.25f, 1937.91f},
                                   {0.01f, 3169.12f}, {0.001f, 3169.12f}};
constexpr P kRhythmAHighShelfGain[] = {{1, 0}, {0.75f, 2.11f}, {0.5f, 4.23f}, {0.25f, 7.83f}, {0.01f, 18.7f}, {0.001f, 18.7f}};
constexpr P kRhythmBShelfGain[] = {{1, -1.67f},   {0.75f, -2.29f}, {0.5f, -1.84f}, {0.25f, -1.84f},
                                   {0.01f, -1.84f}, {0.001f, -1.84f}};
constexpr P kRhythmBLevel[] = {{1, -1.19f},    {0.75f, -3.34f}, {0.5f, -5.85f}, {0.25f, -10.27f},
                               {0.01f, -35.78f}, {0.001f, -55.68f}};
constexpr P kRhythmBLowShelfGain[] = {{1, -0.86f}, {0.75f, -0.75f}, {0.5f, -0.75f}, {0.25f, -1.07f}, {0.01f, -1.6f}};
constexpr P kRhythmBHighShelf[] = {{1, 6934.13f}, {0.75f, 6934.13f}, {0.5f, 6179.69f}, {0.25f, 5722.6f}, {0.01f, 9304.15f}};
constexpr P kRhythmBHighShelfGain[] = {{1, 0}, {0.75f, 2.61f}, {0.5f, 4.56f}, {0.25f, 8.03f}, {0.01f, 18.5f}};

// One rhythm voicing: shelf gain and level of F9, low-shelf corner and gain
// of F10, high shelf of F11 (and whether F11 gets a level of 0 dB).
struct RhythmVoicing {
    korAmpCurve shelfGain, level;
    float lowShelfHz;
    korAmpCurve lowShelfGain, highShelf, highShelfGain;
    bool highShelfLevel;
};
constexpr P kRhythmAShelfGain[] = {{1, -1.67f}, {0, -1.67f}};
const RhythmVoicing kRhythmA{{kRhythmAShelfGain}, {kRhythmALevel}, 189.61f, {kRhythmALowShelfGain},
                             {kRhythmAHighShelf}, {kRhythmAHighShelfGain}, false};
const RhythmVoicing kRhythmB{{kRhythmBShelfGain}, {kRhythmBLevel}, 148.93f, {kRhythmBLowShelfGain},
                             {kRhythmBHighShelf}, {kRhythmBHighShelfGain}, true};

// Sections OnPrepare designs, in order.
constexpr S kPrepareSections[] = {
    {14, Dz::HighShelf, 1746.2f, -5.581f, 0.452f},
    {20, Dz::HighShelf, 7780.0f, -2.644f, 4.161f},
    {21, Dz::LowShelf, 205.0f, -0.856f},
    {22, Dz::LowShelf, 76.3f, 5.631f, 2.118f},
};
// F17..F19 after the tone stack by the two switches (voicing, rhythm path).
constexpr S kVoicing[4][3] = {
    {{17, Dz::HighShelf, 3844.2f, 11.771f, -10.432f}, {18, Dz::LowShelf, 302.8f, 0.737f}, {19, Dz::LowShelf, 17.8f, -3.61f}},
    {{17, Dz::HighShelf, 1937.9f, 0.559f, -20.355f}, {18, Dz::LowShelf, 161.6f, 2.11f}, {19, Dz::Flat}},
    {{17, Dz::HighShelf, 4485.1f, 5.186f, -5.665f}, {18, Dz::HighShelf, 11559.4f, 1.898f}, {19, Dz::LowShelf, 32.8f, -6.047f}},
    {{17, Dz::HighShelf, 6673.0f, 14.886f, -16.962f}, {18, Dz::LowShelf, 192.6f, 1.581f}, {19, Dz::Flat}},
};

constexpr int32_t kIdBass = 1, kIdMid = 2, kIdTreble = 3, kIdVoicing = 19, kIdRhythmVoicing = 20, kIdPath = 21,
                  kIdMaster = 23, kIdOutput = 28, kIdDrive = 106, kIdRhythm = 107;

enum Stage : int32_t { kV1a, kV1b, kV2a, kLtpPositive, kLtpNegative, kOutput, kSupply, kSignal };
}  // namespace

struct amp_m19_traits : korAmpTraits {
    static constexpr const char* kName = "amp_m19";
    static constexpr const char* kPanel = "amp_m19_gui";
    static constexpr const char* kDefaultCabinet = korAmpCabinet("amp_m19");
    using Record = korM19Record;

    static void writeDefaults(Record& r) {
        r.rhythmPath = KOR_TRUE;
        r.gain1 = 7.0f;
        r.gain2 = 5.0f;
        r.powerAmpDrive = 4.0f;
        r.voicing = KOR_TRUE;
        r.rhythmVoicing = KOR_TRUE;
        struct Triode {
            float coupling, vpp, rk, ck, rp, rg;
            bool noCathodeCap;
        };
        constexpr float kKeep = -1.0f;  // the builder's value stays
        const Triode triodes[5] = {
            {1.0f, 320.0f, 4.7f, 0.68f, 220.0f, 10.0f, false},
            {46.0f, 320.0f, 1.5f, 0.68f, 220.0f, 10.0f, false},
            {kKeep, 320.0f, 0.82f, 0.68f, 100.0f, 333.0f, false},
            {155.0f, 400.0f, 0.94f, kKeep, 100.0f, 115.0f, true},
            {160.0f, 400.0f, 0.94f, kKeep, 82.0f, 2.5f, true},
        };
        for (int n = 0; n < 5; ++n) {
            korcTubeSettings& t = r.tube[n];
            const Triode& d = triodes[n];
            korcTubeSettings::setDefaults35(1, &t);
            if (d.coupling != kKeep) t.couplingFrequency = d.coupling;
            t.vpp = d.vpp;
            t.cathodeResistor = d.rk;
            if (d.ck != kKeep) t.cathodeCapacitor = d.ck;
            t.plateLoad = d.rp;
            t.gridResistor = d.rg;
            if (d.noCathodeCap) t.unbypassedCathode = KOR_TRUE;
        }
        korcTubeSettings& o = r.tube[5];
        korcTubeSettings::setDefaults(8, &o);
        o.character = 5;
        o.vpp = 450.0f;
        o.configuration = 2;
        o.cathodeResistor = 0.1f;
        o.cathodeCapacitor = 25.0f;
        o.gridResistor = 1.5f;
        r.outputLevelDb = 0.0f;
        korcPowerSupply35Settings::setDefaults(1, &r.supply, 4);
        r.transformer.matching = 3;
        r.transformer.primaryHighPass = 10.0f;
        r.transformer.secondaryLowPass = 12000.0f;
        r.transformer.directContribution = 0.05f;
        r.transformer.matchingCoefficient = -1.0f;
        r.transformer.fluxLeakage = 0.0003f;
        r.tonestack.bass = 5.0f;
        r.tonestack.mid = 5.0f;
        r.tonestack.treble = 5.0f;
        r.tonestack.spare1 = 10.0f;
        r.tonestack.circuitId = 28;
        std::memset(r.tonestack.reserved + 4, 0, 4);  // the int at record byte 32
        r.feedback = 1.0f;
        korWriteSignalDefaults(r.signal, 0.125f);
    }

    static constexpr korAmpTweak kTweaks[] = {
        {korAmpTweakKind::Tube, kTube(0), kV1a, "V1a", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "Channel fork", "tweak_split_2.png", 1},
        {korAmpTweakKind::Tube, kTube(1), kV1b, "V1b", "", 0},
        {korAmpTweakKind::Picture, -1, -1, nullptr, "tweak_arrow_right.png", 1},
        {korAmpTweakKind::Picture, -1, -1, "Channel merge", "tweak_add_2.png", 1},
        {korAmpTweakKind::Tube, kTube(2), kV2a, "V2a", "", 1},
        {korAmpTweakKind::Tonestack, offsetof(korM19Record, tonestack), -1, "Tonestack", "", 1},
        {korAmpTweakKind::Picture, -1, -1, nullptr, "tweak_arrow_right.png", 1},
        {korAmpTweakKind::Tube, kTube(3), kLtpPositive, "LTP (Positive input)", "", 0},
        {korAmpTweakKind::Tube, kTube(4), kLtpNegative, "LTP (Negative input)", "", 1},
        {korAmpTweakKind::Picture, -1, -1, nullptr, "tweak_arrow_right.png", 1},
        {korAmpTweakKind::Tube, kTube(5), kOutput, "Output stage", "", 1},
        {korAmpTweakKind::PowerSupply35, offsetof(korM19Record, supply), kSupply, "", "", 0},
        {korAmpTweakKind::Transformer, offsetof(korM19Record, transformer), -1, "", "", 0},
        {korAmpTweakKind::Feedback, offsetof(korM19Record, feedback), -1, "", "", 0},
        {korAmpTweakKind::SignalIO, offsetof(korM19Record, signal), kSignal, "", "", 0},
    };
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 40.0, .finalFactor = 2.8};
};

template <typename T, int B>
class amp_m19 : public korAmp<amp_m19<T, B>, amp_m19_traits, T, B> {
    using Base = korAmp<amp_m19<T, B>, amp_m19_traits, T, B>;
    using C = korControl<amp_m19>;
    using K = korControlKind;

public:
    using Base::Base;

    static std::span<const C> controlTable() {
        static constexpr C k[] = {
            {.id = kIdBass, .kind = K::Float, .field = kTone(0), .apply = &amp_m19::onTone, .alias = 244},
            {.id = kIdMid, .kind = K::Float, .field = kTone(4), .apply = &amp_m19::onTone, .alias = 245},
            {.id = kIdTreble, .kind = K::Float, .field = kTone(8), .apply = &amp_m19::onTone, .alias = 246},
            {.id = kIdVoicing, .kind = K::Switch, .field = offsetof(korM19Record, voicing), .apply = &amp_m19::onVoicingSwitch},
            {.id = kIdRhythmVoicing, .kind = K::Switch, .field = offsetof(korM19Record, rhythmVoicing), .apply = &amp_m19::onRhythm},
            {.id = kIdPath, .kind = K::Switch, .field = offsetof(korM19Record, rhythmPath), .apply = &amp_m19::onPath},
            {.id = kIdMaster, .kind = K::Float, .field = offsetof(korM19Record, powerAmpDrive), .apply = &amp_m19::onVoicing},
            {.id = kIdOutput, .kind = K::Float, .field = offsetof(korM19Record, outputLevelDb), .apply = &amp_m19::onOutput, .alias = 248},
            {.id = kIdDrive, .kind = K::Float, .field = offsetof(korM19Record, gain1), .apply = &amp_m19::onDrive},
            {.id = kIdRhythm, .kind = K::Float, .field = offsetof(korM19Record, gain2), .apply = &amp_m19::onRhythm},
        };
        return k;
    }

    void onPrepare() {
        korM19Record& r = this->record();
        const T fs = this->rate();
        supply.setStruct(fs, &r.supply);
        signalIO.prepare(fs, &r.signal);
        this->seedStage(tubeV1a, 0);
        this->seedStage(tubeV1b, 1);
        this->seedStage(tubeV2a, 2);
        this->seedStage(ltpPositive, 3);
        this->seedStage(ltpNegative, 4);
        this->seedStage(output, 5);
        const float f = static_cast<float>(this->getSampleRate());
        tubeV1a.setup(f, &r.tube[0]);
        tubeV1b.setup(f, &r.tube[1]);
        tubeV2a.setup(f, &r.tube[2]);
        ltpPositive.setup(f, &r.tube[3]);
        ltpNegative.setup(f, &r.tube[4]);
        output.setup(f, &r.tube[5]);
        transformer.prepare(fs, &r.transformer, r.tube[5].configuration == 3, 0.1f);
        tonestack.setStruct(fs, &r.tonestack);

        feedback[0] = feedback[1] = T(0);
        double s = static_cast<double>(output.getOutputScale());
        if (s == 0.0 || !std::isfinite(s)) s = 1.0;
        const double amount = (-1.0 / s) * 0.18 / 10.0 * static_cast<double>(korStored(r.feedback));
        feedbackCoefficient = std::isfinite(amount) ? static_cast<T>(amount) : T(0);
        filters[23].setHighPass(fs, T(200), T(0.5));
        filters[23].setLevel(feedbackCoefficient);
        korAmpApplySections<T, B>(filters, fs, kPrepareSections);

        // Every stored control, the output level too: a stored level plays
        // from the first block on, not only once its knob moves.
        this->replayControls({kIdVoicing, kIdRhythmVoicing, kIdPath, kIdDrive, kIdRhythm, 244, 245, 246, kIdMaster,
                              248});
    }

    inline T tick(T in, int c) {
        T y = signalIO.tickInput(in, c);
        const T s1 = supply.sectionFactor(1, c);
        const T s2 = supply.sectionFactor(2, c);
        y = static_cast<T>(tubeV1a.tick(static_cast<double>(y), c));
        if (rhythmPath) {
            y = filters[12].tickFirstOrder(
                filters[11].tickFirstOrder(filters[10].tickFirstOrder(filters[9].tickFirstOrder(y, c), c), c), c);
        } else {
            y = filters[5].tickFirstOrder(filters[4].tickFirstOrder(filters[3].tickFirstOrder(y, c), c), c);
            y = filters[6].tickFirstOrder(tubeV1b.tick(y, T(1), c), c);
        }
        y = filters[14].tickFirstOrder(tubeV2a.tick(y, s2, c), c);
        y = tonestack.tick(y, c) * masterGain;
        for (int k = 17; k <= 21; ++k) y = filters[k].tickFirstOrder(y, c);
        y += feedback[c];
        const T p = ltpPositive.tick(y, s1, c);
        const T q = ltpNegative.tick(T(0.02629f) * filters[22].tickFirstOrder(p, c), s1, c);
        const T o = output.tickPushPull(p, q, T(1), c);
        supply.tick(o, c);
        T w = transformer.tick(o, c, T(1), &feedback[c]);
        // A loop value that is no longer finite (a damaged record) is dropped.
        const T fb = filters[23].tickFirstOrder(feedback[c], c);
        feedback[c] = std::fabs(fb) < T(1e30) ? fb : T(0);
        if (!(std::fabs(w) < T(1e30))) w = T(0);
        return signalIO.tickOutput(w, c);
    }

    int32_t tweakStages(Ux_tweakModuleDialog& d) {
        for (int n = 0; n < 5; ++n) this->record().tube[n].generation = 35;
        return Base::tweakStages(d);
    }
    void* tweakObject(int32_t i) {
        switch (i) {
            case kV1a: return &tubeV1a;
            case kV1b: return &tubeV1b;
            case kV2a: return &tubeV2a;
            case kLtpPositive: return &ltpPositive;
            case kLtpNegative: return &ltpNegative;
            case kOutput: return &output;
            case kSupply: return &supply;
            case kSignal: return &signalIO;
            default: return nullptr;
        }
    }

    // ---- korAmpInfo ----
    double ampFeedbackAmount() const override { return static_cast<double>(feedbackCoefficient); }
    double ampValue(std::string_view name) const override {
        if (name == "master") return static_cast<double>(masterGain);
        if (name == "rhythmPath") return rhythmPath ? 1.0 : 0.0;
        if (name == "hash:drive") return korAmpStateHash(filters[3], filters[4], filters[5], filters[6], tubeV1b);
        if (name == "hash:rhythm") return korAmpStateHash(filters[9], filters[10], filters[11], filters[12]);
        if (name == "feedback0") return static_cast<double>(feedback[0]);
        return korAmpFilterValue<T, B>(filters, name);
    }

    // ---- members ----
    korcSignalIO<T, B> signalIO;
    bool rhythmPath = true;
    korcGenfilter<T, B> filters[24];
    korAmpTube35<T, B, true> tubeV1a;  // computed in double in both instances
    korcTube35<T, B> tubeV1b, tubeV2a, ltpPositive, ltpNegative;
    korcTube3<T, B> output;
    korcPowerSupply35<T, B> supply;
    korcTonestack<T, B> tonestack;
    T outputGain = T(0);
    T feedback[2] = {T(0), T(0)};
    T feedbackCoefficient = T(0);
    T masterGain = T(0);
    korcTransformer<T, B> transformer;

private:
    float used(int32_t id) { return this->usedFloat(id); }

    void onTone(int32_t id) {
        const T v = T(used(id));
        if (id == kIdBass || id == 244) tonestack.setBass(v);
        else if (id == kIdMid || id == 245) tonestack.setMid(v);
        else tonestack.setTreble(v);
    }
    void onOutput(int32_t) { outputGain = amp_m19_traits::kOutputLevel.gain<T>(this->record().outputLevelDb); }
    void onPath(int32_t) {
        rhythmPath = this->record().rhythmPath == KOR_TRUE;
        onVoicing(kIdPath);
    }
    void onVoicingSwitch(int32_t) {
        tonestack.bSwitch = this->record().voicing == KOR_TRUE;
        tonestack.recompute();
        onVoicing(kIdVoicing);
    }
    void onVoicing(int32_t) {
        const korM19Record& r = this->record();
        const T fs = this->rate();
        const float d = 0.1f * korStored(r.powerAmpDrive);
        masterGain = static_cast<T>(std::exp((static_cast<double>(korAmpCurve{kMaster}.at(d)) - 70.57) / KOR_DB_DIVISOR));
        for (int k = 17; k <= 19; ++k) filters[k].setFlat(false);
        const int row = (r.voicing == KOR_TRUE ? 0 : 2) + (r.rhythmPath == KOR_TRUE ? 0 : 1);
        korAmpApplySections<T, B>(filters, fs, kVoicing[row]);
    }
    void onDrive(int32_t) {
        const T fs = this->rate();
        const float x = 0.1f * korStored(this->record().gain1);
        korAmpDesignSection(filters[3], fs, Dz::LowPass, korAmpCurve{kDriveLowPass}.at(x), 0.0f,
                            korAmpCurve{kDriveLowPassLevel}.at(x));
        korAmpDesignSection(filters[4], fs, Dz::LowShelf, 381.14f, korAmpCurve{kDriveLowShelfGain}.at(x),
                            korAmpKeepLevel);
        korAmpDesignSection(filters[5], fs, Dz::HighPass, korAmpCurve{kDriveHighPass}.at(x), 0.0f, korAmpKeepLevel);
        korAmpDesignSection(filters[6], fs, Dz::HighShelf, korAmpCurve{kDriveHighShelf}.at(x), -5.14f,
                            korAmpCurve{kDriveHighShelfLevel}.at(x));
    }
    void onRhythm(int32_t) {
        const korM19Record& r = this->record();
        const T fs = this->rate();
        const float x = 0.1f * korStored(r.gain2);
        const RhythmVoicing& v = r.rhythmVoicing == KOR_TRUE ? kRhythmA : kRhythmB;
        korAmpDesignSection(filters[9], fs, Dz::HighShelf, 3698.73f, v.shelfGain.at(x), v.level.at(x));
        korAmpDesignSection(filters[10], fs, Dz::LowShelf, v.lowShelfHz, v.lowShelfGain.at(x), korAmpKeepLevel);
        korAmpDesignSection(filters[11], fs, Dz::HighShelf, v.highShelf.at(x), v.highShelfGain.at(x),
                            v.highShelfLevel ? 0.0f : korAmpKeepLevel);
        korAmpDesignSection(filters[12], fs, Dz::HighPass, 5.0f, 0.0f, korAmpKeepLevel);
    }
};

KOR_MODULE_REGISTER(amp_m19);
