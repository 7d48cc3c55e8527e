// amp_m20: the sister of amp_m19 on the same record and stages. A shared
// first triode (computed in double in both instances) feeds either the
// drive path (a second triode between measured filter curves) or the rhythm
// path (filter curves only); a further triode, a passive tone stack with the
// master and its voicing shelves, a long-tailed-pair phase inverter with
// fixed gains around its halves, a push-pull 6V6 output stage on a sagging
// sectioned supply (whose power-valve section also feeds the transformer),
// the output transformer and a negative-feedback loop follow.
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

// Drive curves over p = drive / 10 (F3 .. F7).
constexpr P kF3Hz[] = {{0.01f, 13300.9f}, {0.25f, 13644.5f}, {0.5f, 13132.3f}, {0.75f, 11412.8f}, {1, 9917.7f}};
constexpr P kF3Gain[] = {{0.01f, -9.68f}, {0.25f, -19.017f}, {0.5f, -23.186f}, {0.75f, -23.186f}, {1, -22.881f}};
constexpr P kF3Level[] = {{0.01f, -25.178f}, {0.25f, -19.424f}, {0.5f, -16.169f}, {0.75f, -14.136f}, {1, -12.407f}};
constexpr P kF4Hz[] = {{0.01f, 111.3f}, {0.25f, 111.3f}, {0.5f, 128.0f}, {0.75f, 119.4f}, {1, 134.7f}};
constexpr P kF4Gain[] = {{0.01f, -3.006f}, {0.25f, -3.051f}, {0.5f, -3.051f}, {0.75f, -3.254f}, {1, -3.559f}};
constexpr P kF5Hz[] = {{0.01f, 563.18f}, {0.25f, 563.18f}, {0.5f, 563.18f}, {0.75f, 578.83f}, {1, 578.83f}};
constexpr P kF5Gain[] = {{0.01f, -1.45f}, {0.25f, -2.26f}, {0.5f, -2.26f}, {0.75f, -1.75f}, {1, -2.19f}};
constexpr P kF5Level[] = {{0.01f, -48.55f}, {0.25f, -20.26f}, {0.5f, -14.24f}, {0.75f, -10.96f}, {1, -8.32f}};
constexpr P kF6Hz[] = {{0.01f, 7023.41f}, {0.25f, 4315.61f}, {0.5f, 2971.21f}, {0.75f, 3169.12f}, {1, 2447.64f}};
constexpr P kF6Gain[] = {{0.01f, -5.01f}, {0.25f, -4.49f}, {0.5f, -4.49f}, {0.75f, -5.6f}, {1, -4.27f}};
constexpr P kF7Gain[] = {{0.01f, -3.23f}, {0.25f, -4.34f}, {0.5f, -4.34f}, {0.75f, -4.34f}, {1, -4.34f}};

// Rhythm curves over p = rhythm / 10 (F8 .. F10), by the rhythm voicing switch.
constexpr P kF8LevelSet[] = {{0, -58.8f}, {0.01f, -38.71f}, {0.25f, -11.78f}, {0.5f, -6.5f}, {0.75f, -3.39f}, {1, -1.09f}};
constexpr P kF10Hz[] = {{0.01f, 5436.68f}, {0.25f, 4315.61f}, {0.5f, 4782.36f}, {0.75f, 8617.62f}, {1, 8617.62f}};
constexpr P kF10Gain[] = {{0.01f, 15.6f}, {0.25f, 8.03f}, {0.5f, 4.39f}, {0.75f, 1.81f}, {1, 0.0f}};
constexpr P kF8GainClear[] = {{0.01f, -0.71f}, {0.25f, -0.71f}, {0.5f, -0.71f}, {0.75f, -0.86f}, {1, -0.86f}};
constexpr P kF8LevelClear[] = {{0, -98.54f}, {0.01f, -38.54f}, {0.25f, -11.56f}, {0.5f, -6.28f}, {0.75f, -3.13f}, {1, -0.75f}};
constexpr P kF9GainClear[] = {{0.01f, -0.34f}, {0.25f, -0.34f}, {0.5f, -0.34f}, {0.75f, -0.26f}, {1, -0.26f}};

// The master over the tapered position x (dB).
constexpr P kMaster[] = {{0, -100.0f}, {0.01f, 18.0f}, {0.05f, 31.3f}, {0.1f, 36.0f},
                         {0.25f, 41.5f}, {0.5f, 45.2f}, {0.75f, 48.3f}, {1, 51.76f}};

// Sections OnPrepare designs, in order (F19, the feedback loop, comes with
// the family's set-up; F16 .. F18 start flat).
constexpr S kPrepareSections[] = {
    {0, Dz::HighShelf, 15.0f, -1.1f},
    {1, Dz::HighShelf, 2178.2f, -3.006f, 1.475f},
    {2, Dz::LowShelf, 167.0f, -1.227f},
    {16, Dz::Flat},
    {17, Dz::Flat},
    {18, Dz::Flat},
    {16, Dz::HighShelf, 90.9f, 18.0f, 6.0f},
    {17, Dz::HighShelf, 3844.2f, -21.915f},
    {11, Dz::HighPass, 12.0f},
    {12, Dz::HighPass, 93.0f},
};
// F13 .. F15 after the tone stack by the two switches: rows (voicing,
// rhythm path) set/set, clear/set, clear/clear, set/clear. Each design
// replaces the section's previous one whole.
constexpr S kVoicing[4][3] = {
    {{13, Dz::HighShelf, 5099.1f, 9.458f, 0.651f}, {14, Dz::HighShelf, 235.2f, 1.369f}, {15, Dz::LowShelf, 20.2f, -5.379f}},
    {{13, Dz::HighShelf, 3995.4f, 18.0f, -4.367f}, {14, Dz::HighShelf, 132.4f, -0.559f}, {15, Dz::LowShelf, 20.2f, -0.782f}},
    {{13, Dz::LowShelf, 103.6f, 1.093f, -10.385f}, {14, Dz::LowShelf, 46.8f, 1.716f, -0.745f}, {15, Dz::HighShelf, 769.6f, 0.627f}},
    {{13, Dz::LowShelf, 103.6f, 1.093f, -10.385f}, {14, Dz::HighShelf, 4152.5f, -3.451f}, {15, Dz::LowShelf, 17.8f, 3.0f}},
};
}  // namespace

struct amp_m20_traits : korAmpTraits {
    static constexpr const char* kName = "amp_m20";
    static constexpr const char* kPanel = "amp_m20_gui";
    static constexpr const char* kDefaultCabinet = korAmpCabinet("amp_m20");
    using Record = korM19Record;

    static void writeDefaults(Record& r) {
        r.rhythmPath = KOR_TRUE;
        r.gain1 = 6.0f;
        r.gain2 = 2.0f;
        r.powerAmpDrive = 7.0f;
        r.voicing = KOR_TRUE;
        r.rhythmVoicing = 0;
        constexpr float kKeep = korM19Keep;
        static constexpr korM19Triode kTriodes[5] = {
            {1.0f, 390.0f, 2.7f, kKeep, 220.0f, 10.0f, true},
            {11.0f, 390.0f, 4.7f, 0.68f, 220.0f, 10.0f, false},
            {kKeep, 420.0f, 0.82f, 0.68f, 100.0f, 333.0f, false},
            {31.0f, 450.0f, 0.94f, kKeep, 100.0f, 115.0f, true},
            {27.0f, 450.0f, 0.94f, kKeep, 27.0f, 10.0f, true},
        };
        korM19WriteDefaults(r, kTriodes,
                            {.type = 14, .character = 5, .vpp = 490.0f, .configuration = 2, .rk = 0.5f, .ck = 100.0f, .rg = 1.5f},
                            {.bass = 5.0f, .mid = 4.0f, .treble = 6.0f, .circuit = 27});
    }

    static constexpr std::span<const korAmpSection> kSections{kPrepareSections};
    static constexpr const auto& kTweaks = korM19Tweaks;
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 40.0, .finalFactor = 5.65};
    static constexpr double kFeedbackNumerator = static_cast<double>(0.18f);
    // The front: the input stage flushed; the rhythm path's sections; the
    // drive path's around its triode.
    static constexpr bool kInputFlushed = true;
    using RhythmFront = std::integer_sequence<int, 11, 8, 9, 10>;
    using DriveBefore = std::integer_sequence<int, 12, 0, 3, 4>;
    using DriveAfter = std::integer_sequence<int, 5, 6, 7>;
};

template <typename T, int B>
class amp_m20 : public korM19Amp<amp_m20<T, B>, amp_m20_traits, T, B, 20, 19> {
    using Base = korM19Amp<amp_m20<T, B>, amp_m20_traits, T, B, 20, 19>;

public:
    using Base::Base;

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
    [[gnu::flatten]] inline T afterFront(T a, int c, Held& held, const Ahead& ahead) {
        auto& m = *this;
        auto& F = m.filters;
        const T p0 = m.supply.sectionFactor(0, c);
        const T p1 = m.supply.sectionFactor(1, c);
        const T p2 = m.supply.sectionFactor(2, c);
        a = korAmpSeries(held.v2a.tick(a, p2), c, F[1], F[2]);
        T t = held.tone.step(a, c) * held.master.next();
        t = korAmpSeries(t, c, F[13], F[14], F[15], F[16], F[17], F[18]);
        // The phase inverter's halves with their fixed gains (double constants;
        // the single-precision engine scales in its own precision, off the
        // double round trips between the halves).
        T u, v;
        if constexpr (std::is_same_v<T, float>) {
            u = held.ltpPositive.tick(t + m.feedback[c], p1) * 0.9012487f;
            v = held.ltpNegative.tick(u * static_cast<float>(1.0 / 23.0), p1) * 1.4983187f;
        } else {
            u = static_cast<T>(static_cast<double>(held.ltpPositive.tick(t + m.feedback[c], p1)) * 0.9012487);
            const T w = static_cast<T>(static_cast<double>(u) / 23.0);
            v = static_cast<T>(static_cast<double>(held.ltpNegative.tick(w, p1)) * 1.4983187097492716);
        }
        const T o = held.pair.tickPushPull(u, v, p0, c);
        ahead(typename Base::AheadTriode{});
        m.supply.tick(o, c);
        const T y = this->transformerToTap(o, c, p0);
        ahead(typename Base::AheadSections{});
        this->feedbackStep(c);
        return y;
    }

    double modelValue(std::string_view name) const {
        const auto& F = this->filters;
        if (name == "hash:drive") return korAmpStateHash(F[0], F[3], F[4], F[5], F[6], F[7], F[12], this->tubeV1b);
        if (name == "hash:rhythm") return korAmpStateHash(F[8], F[9], F[10], F[11]);
        return Base::modelValue(name);
    }

    // ---- the model's curves ----
    // Master and the shelves after the tone stack.
    static double masterAlong(float v) {
        const double x = logPotTaper(0.1f * v, 0.15f);
        return std::exp((static_cast<double>(korAmpCurve{kMaster}.at(static_cast<float>(x))) - 51.76 - 6.51) /
                        KOR_DB_DIVISOR);
    }
    static double rhythmAlong(float v) {
        return std::exp(static_cast<double>(korAmpCurve{kF8LevelSet}.at(0.1f * v)) / KOR_DB_DIVISOR);
    }
    static float rhythmBack(double level) {
        return 10.0f * korAmpCurve{kF8LevelSet}.positionOf(static_cast<float>(KOR_DB_DIVISOR * std::log(level)));
    }
    void onMaster(int32_t) {
        const double x = logPotTaper(this->masterPosition(), 0.15f);
        const double s = static_cast<double>(korAmpCurve{kMaster}.at(static_cast<float>(x)));
        this->masterGain = static_cast<T>(std::exp((s - 51.76 - 6.51) / KOR_DB_DIVISOR));
    }
    void onVoicing(int32_t id) {
        const korM19Record& r = this->record();
        onMaster(id);
        const bool voicing = r.voicing == KOR_TRUE, path = r.rhythmPath == KOR_TRUE;
        const int row = path ? (voicing ? 0 : 1) : (voicing ? 3 : 2);
        korAmpApplySections<T, B>(this->filters, this->rate(), kVoicing[row]);
    }
    void onDrive(int32_t) {
        const T fs = this->rate();
        const float p = 0.1f * korStored(this->record().gain1);
        const auto at = [p](const auto& curve) { return korAmpCurve{curve}.at(p); };
        korAmpDesignSection(this->filters[3], fs, Dz::HighShelf, at(kF3Hz), at(kF3Gain), at(kF3Level));
        korAmpDesignSection(this->filters[4], fs, Dz::LowShelf, at(kF4Hz), at(kF4Gain), korAmpKeepLevel);
        korAmpDesignSection(this->filters[5], fs, Dz::HighShelf, at(kF5Hz), at(kF5Gain), at(kF5Level));
        korAmpDesignSection(this->filters[6], fs, Dz::HighShelf, at(kF6Hz), at(kF6Gain), korAmpKeepLevel);
        korAmpDesignSection(this->filters[7], fs, Dz::LowShelf, 45.62f, at(kF7Gain), korAmpKeepLevel);
    }
    void onRhythm(int32_t) {
        const korM19Record& r = this->record();
        const T fs = this->rate();
        const float p = 0.1f * korStored(r.gain2);
        const auto at = [p](const auto& curve) { return korAmpCurve{curve}.at(p); };
        if (r.rhythmVoicing == KOR_TRUE) {
            korAmpDesignSection(this->filters[8], fs, Dz::HighShelf, 208.17f, -0.63f, at(kF8LevelSet));
            korAmpDesignSection(this->filters[9], fs, Dz::HighShelf, 2122.41f, -0.19f, korAmpKeepLevel);
            korAmpDesignSection(this->filters[10], fs, Dz::HighShelf, at(kF10Hz), at(kF10Gain), korAmpKeepLevel);
        } else {
            korAmpDesignSection(this->filters[8], fs, Dz::HighShelf, 130.21f, at(kF8GainClear), at(kF8LevelClear));
            korAmpDesignSection(this->filters[9], fs, Dz::HighShelf, 1473.41f, at(kF9GainClear), korAmpKeepLevel);
            korAmpDesignSection(this->filters[10], fs, Dz::Flat, 0.0f, 0.0f, korAmpKeepLevel);
        }
    }
};

KOR_MODULE_REGISTER(amp_m20);
