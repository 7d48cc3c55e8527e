// amp_m19: a two-channel valve amplifier. A shared first triode (computed in
// double in both instances) feeds either the drive path (a second triode
// between measured filter curves) or the rhythm path (filter curves only);
// a further triode, a passive tone stack with the master, voicing shelves,
// a long-tailed-pair phase inverter, a push-pull EL84 output stage on a
// sagging sectioned supply, the output transformer and a negative-feedback
// loop follow.
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "modules/amp/korAmpSeries.h"
#include "modules/amp/korM19Amp.h"

namespace {
using P = korTablePair;
using S = korAmpSection;
using Dz = korAmpDesign;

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
        constexpr float kKeep = korM19Keep;
        static constexpr korM19Triode kTriodes[5] = {
            {1.0f, 320.0f, 4.7f, 0.68f, 220.0f, 10.0f, false},
            {46.0f, 320.0f, 1.5f, 0.68f, 220.0f, 10.0f, false},
            {kKeep, 320.0f, 0.82f, 0.68f, 100.0f, 333.0f, false},
            {155.0f, 400.0f, 0.94f, kKeep, 100.0f, 115.0f, true},
            {160.0f, 400.0f, 0.94f, kKeep, 82.0f, 2.5f, true},
        };
        korM19WriteDefaults(r, kTriodes, {.type = 8, .character = 5, .vpp = 450.0f, .configuration = 2, .rk = 0.1f, .ck = 25.0f, .rg = 1.5f},
                            {.bass = 5.0f, .mid = 5.0f, .treble = 5.0f, .circuit = 28});
    }

    static constexpr std::span<const korAmpSection> kSections{kPrepareSections};
    static constexpr const auto& kTweaks = korM19Tweaks;
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 40.0, .finalFactor = 2.8};
    static constexpr double kFeedbackNumerator = 0.18;
    // The front: the input stage unflushed; the rhythm path's sections; the
    // drive path's around its triode.
    static constexpr bool kInputFlushed = false;
    using RhythmFront = std::integer_sequence<int, 9, 10, 11, 12>;
    using DriveBefore = std::integer_sequence<int, 3, 4, 5>;
    using DriveAfter = std::integer_sequence<int, 6>;
};

template <typename T, int B>
class amp_m19 : public korM19Amp<amp_m19<T, B>, amp_m19_traits, T, B, 24, 23> {
    using Base = korM19Amp<amp_m19<T, B>, amp_m19_traits, T, B, 24, 23>;

public:
    using Base::Base;
    using Base::filters, Base::rhythmPath, Base::tubeV1a, Base::tubeV1b, Base::tubeV2a, Base::ltpPositive,
        Base::ltpNegative, Base::output, Base::supply, Base::tonestack, Base::masterGain, Base::feedback,
        Base::transformer, Base::signalIO;

    // From the triode on the sagging supply to the transformer's feedback
    // tap, sample by sample in the supply's and the feedback's loops (it
    // returns what outputFrom takes for the sample's output, which the loop
    // takes a sample later: transformerToTap); the sections between the
    // triodes run in the carried form of korAmpSeries. The one-table stages
    // are stepped as `held` has them (HeldStages, or KnownStages with their
    // steps inline here: all of the sample's path in one body). `ahead`
    // runs the next sample's front in two parts, where the loop's chains
    // wait: its triode after the output pair's step, its sections after the
    // transformer's step (the whole front after the pair was slower, and so
    // were the triode before the pair, or the sections after the supply's
    // or the feedback's step).
    template <typename Held, typename Ahead>
    [[gnu::flatten]] inline T afterFront(T y, int c, Held& held, const Ahead& ahead) {
        const T s1 = supply.sectionFactor(1, c);
        const T s2 = supply.sectionFactor(2, c);
        y = korAmpSeries(held.v2a.tick(y, s2), c, filters[14]);
        y = held.tone.step(y, c) * held.master.next();
        y = korAmpSeries(y, c, filters[17], filters[18], filters[19], filters[20], filters[21]);
        y += feedback[c];
        const T p = held.ltpPositive.tick(y, s1);
        const T q = held.ltpNegative.tick(T(0.02629f) * filters[22].tickFirstOrder(p, c), s1);
        const T o = held.pair.tickPushPull(p, q, T(1), c);
        ahead(typename Base::AheadTriode{});
        supply.tick(o, c);
        const T w = this->transformerToTap(o, c, T(1));
        ahead(typename Base::AheadSections{});
        this->feedbackStep(c);
        return w;
    }

    double modelValue(std::string_view name) const {
        if (name == "hash:drive") return korAmpStateHash(filters[3], filters[4], filters[5], filters[6], tubeV1b);
        if (name == "hash:rhythm") return korAmpStateHash(filters[9], filters[10], filters[11], filters[12]);
        return Base::modelValue(name);
    }

    // ---- the model's curves ----
    static double masterAlong(float v) {
        return std::exp((static_cast<double>(korAmpCurve{kMaster}.at(0.1f * v)) - 70.57) / KOR_DB_DIVISOR);
    }
    static double rhythmAlong(float v) {
        return std::exp(static_cast<double>(korAmpCurve{kRhythmALevel}.at(0.1f * v)) / KOR_DB_DIVISOR);
    }
    static float rhythmBack(double level) {
        return 10.0f * korAmpCurve{kRhythmALevel}.positionOf(static_cast<float>(KOR_DB_DIVISOR * std::log(level)));
    }
    void onMaster(int32_t) {
        masterGain = static_cast<T>(
            std::exp((static_cast<double>(korAmpCurve{kMaster}.at(this->masterPosition())) - 70.57) / KOR_DB_DIVISOR));
    }
    void onVoicing(int32_t id) {
        const korM19Record& r = this->record();
        const T fs = this->rate();
        onMaster(id);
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
        // The fixed high pass after them needs no design at each step of a move.
        if (!this->controlMoving(kM19IdRhythm)) korAmpDesignSection(filters[12], fs, Dz::HighPass, 5.0f, 0.0f, korAmpKeepLevel);
    }
};

KOR_MODULE_REGISTER(amp_m19);
