// power_02: an EL34 power amplifier with a clean voicing. An input triode,
// the drive into a second triode, a per-channel level compressor, the
// "Clean" or the "Normal" voicing filter, a push-pull pair of EL34 pentodes
// on a stiff diode-rectifier supply, the output transformer and a final
// "Shape" filter. The clean switch (121) is the panel's own control.
#include <cstddef>
#include <cstdint>

#include "modules/power/korTriodePowerAmp.h"
#include "primitives/korModeling/korcSimpleCompressor.h"

struct korPower02Record {
    float drive;                           //   0 0..10
    float outputLevelDb;                   //   4
    korcTubeSettings input;                //   8 input triode
    korcTubeSettings triode;               // 188 second triode
    korcTubeSettings output;               // 368 push-pull output stage
    korcSimpleCompressorSettings compressor;  // 548
    uint8_t compressorRest[32];            // 560
    korcFilterSettings shape;              // 592
    uint8_t shapeRest[16];                 // 612
    korcFilterSettings clean;              // 628
    uint8_t cleanRest[16];                 // 648
    korcFilterSettings normal;             // 664
    uint8_t normalRest[16];                // 684
    int32_t cleanSwitch;                   // 700 switch
    korcTransformerSettings transformer;   // 704
    korcPowerSupplySettings supply;        // 780
    uint8_t reserved[128];                 // 860
};
static_assert(sizeof(korPower02Record) == 988, "the power_02 record is 988 bytes");
static_assert(offsetof(korPower02Record, input) == 8 && offsetof(korPower02Record, output) == 368);
static_assert(offsetof(korPower02Record, compressor) == 548 && offsetof(korPower02Record, shape) == 592);
static_assert(offsetof(korPower02Record, clean) == 628 && offsetof(korPower02Record, normal) == 664);
static_assert(offsetof(korPower02Record, cleanSwitch) == 700 && offsetof(korPower02Record, transformer) == 704);
static_assert(offsetof(korPower02Record, supply) == 780 && offsetof(korPower02Record, reserved) == 860);

inline constexpr int32_t korPower02IdClean = 121;

struct power_02_traits : korPowerAmpTraits {
    static constexpr const char* kName = "power_02";
    static constexpr const char* kPanel = "power_02_gui";
    using Record = korPower02Record;
    static void writeDefaults(Record& r) {
        r.drive = 2.0f;
        r.outputLevelDb = 0.0f;
        korcTubeSettings::setDefaults(1, &r.input);
        r.input.dynamicBiasAmount = 3.0f;
        r.input.clipLimit = 5.0f;
        r.input.attenuation = -6.0f;
        korcTubeSettings::setDefaults(2, &r.triode);
        r.triode.dynamicBiasAmount = 3.0f;
        r.triode.clipLimit = 4.5f;
        r.triode.attenuation = -3.0f;
        korcTubeSettings::setDefaults(15, &r.output);
        r.output.cathodeCapacitor = 0.01f;
        r.output.unbypassedCathode = KOR_TRUE;
        r.compressor = {15.0f, 20.0f, 250.0f};
        r.shape = {80.0f, 5.0f, 0.5f, 0.0f, 2};
        r.clean = {2350.0f, 0.0f, 0.4f, 0.0f, 1};
        r.normal = {375.0f, -6.0f, 0.7f, 16.0f, 2};
        r.cleanSwitch = KOR_TRUE;
        korcTransformerSettings::setDefaults(3, &r.transformer);
        korcPowerSupplySettings& s = r.supply;
        s.supplyTemplate = 4;
        s.reserved = 0;
        s.drain = 0.02f;
        s.chargeSpeed = 0.0008f;
        s.tapCapacitance = 15.0f;
        s.influenceSet = KOR_TRUE;
        s.influence = 0.1f;
    }

    static constexpr korPowerAmpLayout kLayout = korTriodeAmpLayout<Record>(34.0, 0.5);
    static constexpr korPowerSectionConfig kSection = korTriodeAmpSection(false);
    static constexpr int32_t kReplay[] = {korPowerIdDrive, korPowerIdOutputLevel, korPower02IdClean};
};

template <typename T, int B>
class power_02 : public korPowerAmp<power_02<T, B>, power_02_traits, T, B> {
    using Base = korPowerAmp<power_02, power_02_traits, T, B>;

public:
    using Base::Base;

    // The frame's output level and drive, and the clean switch. The switch
    // is no stock parameter: only the panel sets it. The drive moves over
    // 100 ms: its compressor clamps down and its supply sags as the drive
    // comes up (over the frame's 16 ms a drive raised from 0 met a relaxed
    // compressor and a full supply, overshot to 3 times the level it
    // settles at and bounced for 100 ms).
    static std::span<const korFrame::Control<power_02>> controlTable() {
        using K = korControlKind;
        static constexpr korFrame::Control<power_02> k[] = {
            {.id = korPowerIdOutputLevel, .kind = K::Float, .field = offsetof(korPower02Record, outputLevelDb),
             .apply = &power_02::onOutputLevel, .alias = korPowerIdOutputLevelAlias, .smooth = korSmooth::Decibel},
            {.id = korPowerIdDrive, .kind = K::Float, .field = offsetof(korPower02Record, drive),
             .apply = &power_02::onDrive, .seconds = 0.1f},
            {.id = korPower02IdClean, .kind = K::Switch, .field = offsetof(korPower02Record, cleanSwitch),
             .apply = &power_02::onClean},
        };
        return k;
    }

    void prepareParts() {
        const T rate = static_cast<T>(this->getSampleRate());
        Record& r = this->record();
        cleanFilter.setSampleRate(rate);
        cleanFilter.setStruct(r.clean);
        normalFilter.setSampleRate(rate);
        normalFilter.setStruct(r.normal);
        for (korcSimpleCompressor<T, B>& c : compressors) c.prepare(rate, r.compressor, true);
        shapeFilter.setSampleRate(rate);
        shapeFilter.setStruct(r.shape);
    }

    // The Clean section at its 0 dB has an input weight n0 of exactly 1:
    // the supply loop then steps it through korcTubeCommon::biquadUnitInput
    // (Unit), one product less on the loop's chain, the same values.
    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (clean && cleanFilter.n0 == T(1)) processIn<true>(buffers, frames, channels);
        else processIn<false>(buffers, frames, channels);
        this->gateOutput(buffers, frames, channels);
    }

    int32_t tweakStages(Ux_tweakModuleDialog& d) {
        Record& r = this->record();
        d.addGenfilter(&r.clean, &cleanFilter, 1, "\"Clean\" filter", 0);
        d.addGenfilter(&r.normal, &normalFilter, 1, "\"Normal\" filter", 0);
        d.iCurrentColumn += 1;
        d.addTube(&r.input, "Input Triode", korTweakLive(this->section.stageA), 0, 0);
        for (const char* picture : {"tweak_arrow_right.png", "tweak_gain.png", "tweak_arrow_right.png"}) {
            d.iCurrentColumn += 1;
            d.addPicture(picture, "", -1, -1);
        }
        d.iCurrentColumn += 1;
        d.addTube(&r.triode, "Triode", korTweakLive(this->section.stageB), 0, 0);
        d.iCurrentColumn += 1;
        d.addTube(&r.output, "Push-Pull Pentodes", korTweakLive(this->section.output), 0, 0);
        d.iCurrentColumn += 1;
        d.addGenfilter(&r.shape, &shapeFilter, 1, "Shape", 0);
        d.iCurrentColumn += 1;
        d.addPowerSupply(&r.supply, &this->section.supply);
        d.addTransformer(&r.transformer);
        return 1;
    }

    bool clean = true;

private:
    using Record = korPower02Record;

    template <bool Unit>
    void processIn(korcChannelBuffers* buffers, int32_t frames, int32_t channels) {
        korPowerSection<T, B>& s = this->section;
        const T drive = s.frontGain;
        const bool isClean = clean;
        s.runHeld(buffers, frames, channels, [&](T x, int c, auto& pair, auto& stageA, auto& stageB) {
            const T level = s.supply.levels[0][c];
            const T w = level * level;
            const T a = stageA.tick(x, w, c) * drive;
            const T b = stageB.tick(a, w, c);
            constexpr bool kWide = korcInAvx2Steps<std::remove_cvref_t<decltype(pair)>>;
            const T v = b * compressors[c].template gain<kWide>(b);
            T o;
            if (Unit || isClean) {
                const T d = Unit ? korcTubeCommon::biquadUnitInput(cleanFilter, v, c) : cleanFilter.tickBiquad(v, c);
                o = pair.tickPushPull(T(0.125) * d, T(-0.125) * d, w, c) * T(8) * T(4);
            } else {
                const T d = normalFilter.tickBiquad(v, c);
                o = pair.tickPushPull(d, -d, w, c);
            }
            s.supply.tick(o, c);
            const T t = s.transformer.tick(o, c, w, nullptr);
            return korFlush(shapeFilter.tickBiquad(t, c) * s.outputGain);
        });
    }
    void onClean(int32_t) { clean = this->record().cleanSwitch == KOR_TRUE; }

    korcGenfilter<T, B> cleanFilter{1, T(44100)};
    korcGenfilter<T, B> normalFilter{1, T(44100)};
    korcGenfilter<T, B> shapeFilter{1, T(44100)};
    korcSimpleCompressor<T, B> compressors[2];
};

KOR_MODULE_REGISTER(power_02);
