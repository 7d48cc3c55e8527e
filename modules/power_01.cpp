// power_01: a complete EL84 power amplifier without feedback. An input
// compressor and an input triode, the drive into a second triode, a push-pull
// pair of EL84 pentodes driven with the triode's output and its inverse on a
// sagging valve-rectifier supply, a low-shelf "Character" filter before and
// one after the output transformer.
#include <cstddef>
#include <cstdint>

#include "modules/power/korTriodePowerAmp.h"
#include "primitives/korModeling/korcSimpleCompressor.h"

// Holds the power_01 settings in a record of fixed byte layout and runs the amplifier's sample
// path from them. writeDefaults fills the record, and prepareParts carries the compressor and
// filter settings into the running parts, which has to happen before process. Each process call
// hands the section three steps: compression, the valve loop that loads the supply, then the
// filters around the transformer. The supply value w links the last two steps, and the section
// owns the valves, supply and transformer. tweakStages shows the same record beside the live
// parts.
struct korPower01Record {
    float drive;                           //   0 0..10
    float outputLevelDb;                   //   4
    int32_t spare0;                        //   8
    float spareLevel;                      //  12
    uint8_t spare[72];                     //  16
    korcTubeSettings input;                //  88 "Input stage"
    korcTubeSettings triode;               // 268 "Triode"
    korcTubeSettings output;               // 448 "Output stage"
    korcSimpleCompressorSettings compressor;  // 628
    uint8_t compressorRest[32];            // 640
    korcPowerSupplySettings supply;        // 672
    korcTransformerSettings transformer;   // 752
    korcFilterSettings postCharacter;      // 828 after the transformer
    uint8_t postRest[16];                  // 848
    korcFilterSettings preCharacter;       // 864 before the transformer
    uint8_t preRest[16];                   // 884
    uint8_t reserved[92];                  // 900
};
// The layout below addresses fields by byte offset, so a member added or resized must be balanced
// by the spare bytes. Each valve record takes 180 bytes: 88 + 180 = 268 for the triode, 268 + 180
// = 448 for the output stage.
static_assert(sizeof(korPower01Record) == 992, "the power_01 record is 992 bytes");
static_assert(offsetof(korPower01Record, input) == 88 && offsetof(korPower01Record, output) == 448);
static_assert(offsetof(korPower01Record, compressor) == 628 && offsetof(korPower01Record, supply) == 672);
static_assert(offsetof(korPower01Record, transformer) == 752 && offsetof(korPower01Record, postCharacter) == 828);
static_assert(offsetof(korPower01Record, preCharacter) == 864 && offsetof(korPower01Record, reserved) == 900);

struct power_01_traits : korPowerAmpTraits {
    static constexpr const char* kName = "power_01";
    static constexpr const char* kPanel = "power_01_gui";
    using Record = korPower01Record;
    // Each setDefaults call loads a numbered preset, so the single-field changes must follow it or
    // the preset would replace them. Both triodes start from preset 1 and differ only through
    // these changes.
    static void writeDefaults(Record& r) {
        r.drive = 3.0f;
        r.outputLevelDb = 0.0f;
        r.compressor = {-48.0f, 15.0f, 250.0f};
        r.spare0 = 0;
        r.spareLevel = 10.0f;
        std::memset(r.spare, 0, 4);
        r.postCharacter = {330.0f, 3.0f, 0.5f, 0.0f, 2};
        r.preCharacter = {180.0f, 3.0f, 0.5f, 0.0f, 2};
        korcTubeSettings::setDefaults(1, &r.input);
        r.input.attenuation = -15.0f;
        r.input.character = 5;
        r.input.gridResistor = 220.0f;
        r.input.dynamicBiasAmount = 3.0f;
        korcTubeSettings::setDefaults(1, &r.triode);
        r.triode.attenuation = -5.0f;
        r.triode.clipSoftness = 1.0f;
        r.triode.clipLimit = 3.5f;
        r.triode.character = 4;
        r.triode.dynamicBiasAmount = 3.0f;
        korcTubeSettings::setDefaults(8, &r.output);
        korcTransformerSettings::setDefaults(5, &r.transformer);
        korcPowerSupplySettings::setDefaults(1, &r.supply);
    }

    // At 1 dB per drive unit, the default drive of 3 lowers the output level by 3 dB and full
    // drive by 10 dB.
    static constexpr korPowerAmpLayout kLayout = korTriodeAmpLayout<Record>(32.0, 1.0);
    static constexpr korPowerSectionConfig kSection = korTriodeAmpSection(true);
    // The drive alone is enough here, because the layout makes a drive change re-apply the output
    // level too.
    static constexpr int32_t kReplay[] = {korPowerIdDrive};
};

template <typename T, int B>
class power_01 : public korPowerAmp<power_01<T, B>, power_01_traits, T, B> {
    using Base = korPowerAmp<power_01, power_01_traits, T, B>;

public:
    using Base::Base;

    // The rate goes in before the settings, so that the filters take them at the running rate and
    // not at the 44100 they are constructed with.
    void prepareParts() {
        const T rate = static_cast<T>(this->getSampleRate());
        for (korcSimpleCompressor<T, B>& c : compressors) c.prepare(rate, this->record().compressor, true);
        postCharacter.setSampleRate(rate);
        postCharacter.setStruct(this->record().postCharacter);
        preCharacter.setSampleRate(rate);
        preCharacter.setStruct(this->record().preCharacter);
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        korPowerSection<T, B>& s = this->section;
        // Copied once, so the drive stays constant for the whole call. A front gain of 3 gives a
        // factor of 0.99 between the triodes.
        const T drive = s.frontGain * T(0.33);
        s.runHeldPieces(
            buffers, frames, channels,
            [&](T* x, int32_t n, int c) {
                // The gain is computed from the uncompressed sample and then applied to it. The
                // compressor needs nothing from the supply, so it can run ahead of the valve loop.
                for (int32_t i = 0; i < n; ++i) x[i] = x[i] * compressors[c].gain(x[i]);
            },
            [&](T x1, T w, int c, auto& pair, auto& stageA, auto& stageB) {
                const T y1 = stageA.tick(x1, w, c);
                const T y2 = stageB.tick(y1 * drive, w, c);
                // The pair gets the triode output in opposite phase: 0.5 becomes 0.5 and -0.5.
                const T y3 = pair.tickPushPull(y2, -y2, w, c);
                // A quarter of the stage output loads the supply, so an output of 2 draws 0.5.
                // This sample's w is already fixed, so the load can only act on later samples.
                s.supply.tick(T(0.25) * y3, c);
                return y3;
            },
            [&](T* x, const T* w, int32_t n, int c) {
                using Transformer = typename korcTransformer<T, B>::Held;
                const T gain = s.outputGain;
                // Both branches compute the same chain of pre filter, transformer, post filter and
                // gain, so a change to one belongs in the other.
                if (Transformer::holds(s.transformer)) {
                    // The character sections and the transformer in locals
                    // over the piece: the same steps on copies.
                    korcTubeCommon::ChannelBiquad<T> pre(preCharacter, c), post(postCharacter, c);
                    Transformer t(s.transformer, c);
                    // w[i] is the supply value for this same sample, kept because the supply has
                    // moved on by the time this step runs.
                    for (int32_t i = 0; i < n; ++i)
                        x[i] = korFlush(post.tickBiquad(t.tick(pre.tickBiquad(x[i], c), w[i]), c) * gain);
                    // The copies carry the filter and transformer memory. Without writing it back,
                    // the next piece would start from stale state and the waveform would jump at
                    // the seam.
                    pre.storeTo(preCharacter, c);
                    post.storeTo(postCharacter, c);
                    t.store();
                    return;
                }
                for (int32_t i = 0; i < n; ++i) {
                    const T y4 = preCharacter.tickBiquad(x[i], c);
                    const T y5 = s.transformer.tick(y4, c, w[i], nullptr);
                    const T y6 = postCharacter.tickBiquad(y5, c);
                    x[i] = korFlush(y6 * gain);
                }
            });
        this->gateOutput(buffers, frames, channels);
    }

    // Supply and transformer share the last column, as the column does not advance between them.
    // Both filters are titled "Character"; the first is the one before the transformer.
    int32_t tweakStages(Ux_tweakModuleDialog& d) {
        Record& r = this->record();
        d.addTube(&r.input, "Input stage", korTweakLive(this->section.stageA), 0, 0);
        d.iCurrentColumn += 1;
        d.addPicture("tweak_gain.png", "", -1, -1);
        d.iCurrentColumn += 1;
        d.addTube(&r.triode, "Triode", korTweakLive(this->section.stageB), 0, 0);
        d.iCurrentColumn += 1;
        d.addTube(&r.output, "Output stage", korTweakLive(this->section.output), 0, 0);
        d.iCurrentColumn += 1;
        d.addGenfilter(&r.preCharacter, &preCharacter, 1, "Character", 0);
        d.iCurrentColumn += 1;
        d.addGenfilter(&r.postCharacter, &postCharacter, 1, "Character", 0);
        d.iCurrentColumn += 1;
        d.addPowerSupply(&r.supply, &this->section.supply);
        d.addTransformer(&r.transformer);
        return 1;
    }

private:
    using Record = korPower01Record;
    korcGenfilter<T, B> postCharacter{1, T(44100)};
    korcGenfilter<T, B> preCharacter{1, T(44100)};
    // One compressor per channel, indexed by the channel number, so that number must be 0 or 1.
    // The filters instead take the channel as an argument.
    korcSimpleCompressor<T, B> compressors[2];
};

KOR_MODULE_REGISTER(power_01);
