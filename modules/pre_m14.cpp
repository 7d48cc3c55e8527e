// pre_m14: three-channel valve head (Clean, Crunch, Ultra) with its power
// section, on the m14 family layer (modules/amp/korM14Family.h) that it
// shares with amp_m14. Six triodes, a fixed voicing per path, a diode gate
// in the crunch/ultra path, one tone stack per channel, then the power
// section's step: long-tailed pair, EL34 push-pull, sagging supply, output
// transformer and a feedback loop through the presence network and the
// resonance shelf. The preamp triodes read the supply's third tap, the pair
// the first, the output stage and the transformer the reservoir.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korM14Family.h"
#include "modules/power/korPowerSection.h"

namespace {
using Dz = korAmpDesign;

// Fixed voicing: sections 0..4 the Clean path (cleanShelf1..5), 5..19 the
// crunch/ultra path (driveShelf1..15), designed in this order.
enum : int32_t { kClean1 = 0, kDrive1 = 5 };
constexpr int32_t clean(int32_t n) { return kClean1 + n - 1; }
constexpr int32_t drive(int32_t n) { return kDrive1 + n - 1; }
constexpr korAmpSection kSections[] = {
    {clean(1), Dz::HighShelf, 580.0f, -4.4f, -1.3f},
    {clean(2), Dz::HighShelf, 18000.0f, -1.5f},
    {clean(4), Dz::HighShelf, 10000.0f, -0.3f},
    {clean(3), Dz::LowShelf, 50.0f, 1.0f},
    {drive(1), Dz::LowShelf, 30.0f, -1.8f},
    {drive(2), Dz::LowShelf, 450.0f, -0.4f, -1.8f},
    {drive(3), Dz::HighShelf, 70.0f, -1.2f, -1.6f},
    {drive(4), Dz::HighShelf, 550.0f, -2.5f},
    {drive(5), Dz::HighShelf, 2000.0f, -1.6f},
    {drive(9), Dz::HighShelf, 40.0f, -3.9f},
    {drive(14), Dz::HighShelf, 160.0f, 5.4f, -1.8f},
    {drive(15), Dz::HighShelf, 9700.0f, 2.7f},
    {drive(6), Dz::LowShelf, 13000.0f, -3.0f, -1.4f},
    {drive(7), Dz::LowShelf, 1200.0f, -2.2f},
    {drive(8), Dz::LowShelf, 270.0f, -2.0f},
    {drive(10), Dz::HighShelf, 200.0f, -7.4f},
    {drive(11), Dz::HighShelf, 4000.0f, -0.9f},
    {drive(12), Dz::HighShelf, 25.0f, -3.0f},
    {drive(13), Dz::LowShelf, 25.0f, 6.0f, -0.5f},
    {clean(5), Dz::HighShelf, 90.0f, -0.3f, -1.1f},
};

// The power section: pair on tap 1 with its 16 kHz partner, push-pull on
// the reservoir, feedback 0.9 x 1.5 / ((sA + sB) x sOut) through the
// presence network and the resonance shelf.
constexpr korPowerSectionConfig kSection{
    .front = korPowerFront::PhaseInverter,
    .frontTap = 1,
    .partnerHz = 16000.0,
    .outputScale = 1.0,
    .outputTap = 0,
    .feedback = korPowerFeedback::SplitNetwork,
    .feedbackNumerator = 0.9 * 1.5,
    .scaleProduct = korPowerScaleProduct::PairSumTimesOutput,
};
}  // namespace

struct pre_m14_traits : korAmpTraits {
    static constexpr const char* kName = "pre_m14";
    static constexpr int32_t kCategory = KOR_CATEGORY_PREAMPS;
    static constexpr const char* kPanel = "pre_m14_gui";
    using Record = korM14Record;
    static void writeDefaults(Record& r) { korM14WriteDefaults(r, korM14FirstStage::TwoTable); }
    static constexpr const auto& kTweaks = korM14Tweaks;
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 55.0, .finalFactor = 1.0};
};

template <typename T, int B>
class pre_m14 : public korM14Module<pre_m14<T, B>, pre_m14_traits, T, B> {
    using Base = korM14Module<pre_m14<T, B>, pre_m14_traits, T, B>;

public:
    using Base::Base;

    // The module answers the amp category, its catalogue record the preamps.
    int32_t getCategory() override { return KOR_CATEGORY_AMPS; }

    void onPrepare() {
        korM14Record& r = this->record();
        const T fs = this->rate();
        this->diodeGate.setStruct(static_cast<float>(fs), &r.gate);
        korPowerSectionRecords s;
        s.supply = &r.supply;
        s.signal = &r.signal;
        s.transformer = &r.transformer;
        s.stageA = &r.valves[korM14LtpPositive];
        s.stageB = &r.valves[korM14LtpNegative];
        s.output = &r.valves[korM14Output];
        for (int32_t n = 0; n < 6; ++n) s.shareOnly[n] = &r.valves[n];
        s.shareOnlyCount = 6;
        s.feedbackCoefficient = r.feedbackCoefficient;
        this->seedStage(section.stageA, 6);
        this->seedStage(section.stageB, 7);
        this->seedStage(section.output, 8);
        section.prepare(fs, s);

        korcTube3<T, B>* pre[6] = {&tubeV1a, &this->tubeV1b, &this->tubeV2a, &this->tubeV2b, &this->tubeV3a,
                                   &this->tubeV3b};
        const float f = static_cast<float>(fs);
        for (int32_t n = 0; n < 6; ++n) {
            this->seedStage(*pre[n], static_cast<uint64_t>(n));
            pre[n]->setup(f, &r.valves[n]);
        }
        this->channels.prepare(r, fs);
        korAmpApplySections<T, B>(shelves, fs, kSections);
        section.splitNetwork.setup(fs, T(39000), T(1.33e-7f), T(0.5), T(4700), false, 1);
        section.resonanceShelf.setLowShelf(fs, T(1000), T(0), T(0.5));
        section.resonanceShelfOn = true;
        this->replayM14Controls();
    }

    inline T tick(T in, int c) {
        korM14Channels<T, B>& ch = this->channels;
        T x = section.signalIO.tickInput(in, c);
        T q[4];
        section.readSupply(q, c);
        const T n3 = q[3];
        x = static_cast<T>(x * 0.95);
        if (ch.cleanActive) x *= T(1.9f);
        T y = tubeV1a.tick(x, n3, c);
        if (ch.cleanActive) {
            y = shelves[clean(1)].tickFirstOrder(y, c);
            y = shelves[clean(2)].tickBiquad(y, c);
            y = shelves[clean(3)].tickFirstOrder(y, c);
            y = shelves[clean(4)].tickFirstOrder(y, c);
            y = ch.tonestacks[korM14Clean].tick(y, c);
            y = ch.cleanGainNetwork.tickFirstOrderMix(T(0.8f) * y, c);
            y = this->tubeV1b.tick(y, n3, c);
            y = shelves[clean(5)].tickFirstOrder(y, c);
        } else {
            y = shelves[drive(1)].tickFirstOrder(y, c);
            y = shelves[drive(2)].tickFirstOrder(y, c);
            y = ch.couplingHighPass.tickFirstOrder(y, c);
            y = ch.gainNetwork.tickFirstOrder(y, c);
            for (int32_t n = 3; n <= 5; ++n) y = shelves[drive(n)].tickFirstOrder(y, c);
            y = this->tubeV1b.tick(y, n3, c);
            for (int32_t n = 6; n <= 8; ++n) y = shelves[drive(n)].tickFirstOrder(y, c);
            y = shelves[drive(9)].tickFirstOrder(this->tubeV2a.tick(y, n3, c), c);
            y = this->diodeGate.tick(y, y, c);
            y = this->tubeV2b.tick(y, n3, c);
            for (int32_t n = 10; n <= 13; ++n) y = shelves[drive(n)].tickFirstOrder(y, c);
            y = this->tubeV3a.tick(y * ch.driveVolume * T(0.08f), n3, c);
            y = ch.driveTonestack().tick(y, c) * T(0.31f);
            y = shelves[drive(15)].tickFirstOrder(shelves[drive(14)].tickFirstOrder(y, c), c);
        }
        y = this->tubeV3b.tick(y * T(0.0374f), n3, c);
        y = y * T(0.8f) * this->masterGain;
        return section.signalIO.tickOutput(section.tickWithSupply(y, q, c), c);
    }

    // ---- korAmpInfo ----
    double ampValue(std::string_view name) const override {
        const korM14Channels<T, B>& ch = this->channels;
        if (name == "master") return static_cast<double>(this->masterGain);
        if (name == "driveVolume") return static_cast<double>(ch.driveVolume);
        if (name == "coupling.hz") return static_cast<double>(ch.couplingHighPass.frequency);
        if (name == "gain.hz") return static_cast<double>(ch.gainNetwork.frequency);
        if (name == "gain.level") return static_cast<double>(ch.gainNetwork.level);
        if (name == "clean.mix") return static_cast<double>(ch.cleanGainNetwork.mix);
        if (name == "presence.mix") return static_cast<double>(this->presenceWiper);
        if (name == "resonance.hz") return static_cast<double>(section.resonanceShelf.frequency);
        if (name == "resonance.gain") return static_cast<double>(section.resonanceShelf.gain);
        if (name == "gate.control") return static_cast<double>(this->diodeGate.settings.control);
        if (name == "path") return ch.cleanActive ? 0.0 : (ch.ultraActive ? 2.0 : 1.0);
        if (name == "feedback0") return static_cast<double>(section.feedbackState[0]);
        if (name == "share") return const_cast<korcPowerSupply<T, B>&>(section.supply).getDirectShare();
        // The parts only the crunch/ultra path runs.
        if (name == "hash:drive")
            return korAmpStateHash(this->tubeV2a, this->tubeV2b, this->tubeV3a, this->diodeGate,
                                   ch.tonestacks[korM14Crunch], ch.tonestacks[korM14Ultra]);
        return korAmpFilterValue<T, B>(shelves, name);
    }

    // ---- members ----
    korcTube3<T, B> tubeV1a;
    korcGenfilter<T, B> shelves[20];
    korPowerSection<T, B> section{kSection};
};

KOR_MODULE_REGISTER(pre_m14);
