// Valve compressor: each channel passes an input valve stage, the compressor
// gain, an output valve stage and an output transformer, then a make-up
// gain. The RMS detector listens to the input stage's output through a
// first-order high pass (the bass cut's corner) and is linked across the
// channels. Saturation scales each stage's input by (saturation + 0.1) and
// its output by the inverse.
#include <cmath>
#include <cstddef>
#include <span>

#include "modules/dynamics/korRmsCompressorControls.h"
#include "modules/frame/korGlide.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTube3.h"

struct korCompressorTubeRecord {
    korRmsDetectorFields detector;
    korcTubeSettings inputStage;
    korcTubeSettings outputStage;
    korcTransformerSettings transformer;
    float saturation;
    int32_t bassCut;
    float outputLevelDb;
    uint8_t reserved[128];
};
static_assert(sizeof(korCompressorTubeRecord) == 592, "the valve compressor record is 592 bytes");
static_assert(offsetof(korCompressorTubeRecord, inputStage) == 16);
static_assert(offsetof(korCompressorTubeRecord, outputStage) == 196);
static_assert(offsetof(korCompressorTubeRecord, transformer) == 376);
static_assert(offsetof(korCompressorTubeRecord, saturation) == 452);
static_assert(offsetof(korCompressorTubeRecord, bassCut) == 456);
static_assert(offsetof(korCompressorTubeRecord, outputLevelDb) == 460);

namespace {
constexpr int32_t kIdBassCut = 19;
constexpr int32_t kIdSaturation = 208;
// The make-up gain sits 12 dB above the output level.
constexpr float kMakeUpOffsetDb = 12.0f;
constexpr float kMaxSaturation = 100.0f;

// Both stages start from the 12AX7 defaults with a high supply, soft clip,
// small cathode capacitor and grid resistor; the output stage is bright, has
// no cathode capacitor and 16 dB less input headroom.
void writeStage(korcTubeSettings& s, bool output) {
    korcTubeSettings::setDefaults(1, &s);
    if (output) s.character = 2;
    s.vpp = 450.0f;
    s.clipSoftness = 1.0f;
    s.cathodeCapacitor = 0.01f;
    s.gridResistor = 1.0f;
    if (output) {
        s.unbypassedCathode = KOR_TRUE;
        s.extraHeadroom = -16.0f;
    }
}
}  // namespace

struct compressor_tube_traits : korTraitsDefaults {
    static constexpr const char* kName = "compressor_tube";
    static constexpr int32_t kCategory = KOR_CATEGORY_EFFECTS;
    static constexpr const char* kPanel = "compressor_tube_gui";
    using Record = korCompressorTubeRecord;
    // Bytes 24..75 of the transformer record and the reserved bytes keep
    // what they hold; both valve records are written whole.
    static void writeDefaults(Record& r) {
        r.detector = {10.0f, 100.0f, -24.0f, 4.0f};
        writeStage(r.inputStage, false);
        writeStage(r.outputStage, true);
        korcTransformerSettings::setDefaults(3, &r.transformer);
        r.saturation = 0.0f;
        r.bassCut = KOR_TRUE;
        r.outputLevelDb = 0.0f;
    }
};

template <typename T, int B>
class compressor_tube
    : public korRmsCompressorModule<compressor_tube<T, B>, compressor_tube_traits, T, B, double, 1> {
    // Every per-sample state runs in double in both instances (the valve
    // stages only exist in double): the single-precision instance converts
    // once on the way in and once on the way out.
    using Base = korRmsCompressorModule<compressor_tube, compressor_tube_traits, T, B, double, 1>;

public:
    using Base::Base;
    static constexpr bool kHasValveStages = true;

    static std::span<const korFrame::Control<compressor_tube>> controlTable() {
        using C = korFrame::Control<compressor_tube>;
        using K = korControlKind;
        using R = korCompressorTubeRecord;
        static constexpr C k[] = {
            {.id = kIdBassCut, .kind = K::Switch, .field = offsetof(R, bassCut), .apply = &compressor_tube::onBassCut},
            Base::detectorRow(kIdRmsRatio),
            Base::detectorRow(kIdRmsThreshold),
            {.id = kIdRmsOutputLevel, .kind = K::Float, .field = offsetof(R, outputLevelDb),
             .apply = &compressor_tube::onLevel, .smooth = korSmooth::Decibel},
            Base::detectorRow(kIdRmsAttack),
            Base::detectorRow(kIdRmsRelease),
            // The drive moves on its logarithm: the stages' inputs and
            // outputs are scaled by it and its inverse, which glide every
            // sample between the steps (m_driveGlide). It takes 50 ms: a
            // driven stage rectifies, its bias and coupling settle over tens
            // of milliseconds once the drive comes down, and the inverse
            // lifts what they have not yet shed (over 16 ms a thump to 2.6
            // times the level either end plays).
            {.id = kIdSaturation, .kind = K::Float, .field = offsetof(R, saturation),
             .apply = &compressor_tube::onSaturation, .stepEvery = kDriveStepSamples, .along = &driveLog,
             .seconds = kDriveMoveSeconds},
            Base::detectorRow(kIdRmsGainReduction),
        };
        return k;
    }

    int32_t tweakStages(Ux_tweakModuleDialog& dialog) {
        dialog.addTube(&this->m_record.inputStage, "Input stage", static_cast<Ux_korcTube*>(&m_inputStage), 0, 0);
        ++dialog.iCurrentColumn;
        dialog.addTube(&this->m_record.outputStage, "Output stage", static_cast<Ux_korcTube*>(&m_outputStage), 0, 0);
        ++dialog.iCurrentColumn;
        dialog.addTransformer(&this->m_record.transformer);
        return 1;
    }

    void onPrepare() {
        const float rate = static_cast<float>(this->getSampleRate());
        this->seedStage(m_inputStage, 0);
        this->seedStage(m_outputStage, 1);
        m_inputSilent = setUpStage(m_inputStage, this->m_record.inputStage, rate);
        m_outputSilent = setUpStage(m_outputStage, this->m_record.outputStage, rate);
        m_transformer.prepare(static_cast<double>(rate), &this->m_record.transformer, false, 1.0f);
        m_sideChain.setHighPass(static_cast<double>(rate), 10.0, 0.5);
        this->replayControls({kIdBassCut, kIdSaturation});
        this->prepareDetector(static_cast<double>(rate));
        this->replayControls({kIdRmsOutputLevel});
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (!buffers || frames <= 0) return;
        const int32_t n = channels < 2 ? 1 : 2;
        T* x[2] = {buffers->buffers[0].template data<T>(), n > 1 ? buffers->buffers[1].template data<T>() : nullptr};
        for (int32_t c = 0; c < n; ++c)
            if (!x[c]) return;
        for (int32_t pos = 0; pos < frames; pos += kChunk) {
            const int32_t len = frames - pos < kChunk ? frames - pos : kChunk;
            if (!m_driveGlide.gliding(0)) {
                chunk<false>(x, pos, len, n);
                continue;
            }
            // While the drive glides: its value and inverse for each sample.
            for (int32_t i = 0; i < len; ++i) {
                m_driveAt[i] = m_driveGlide.next(0);
                m_inverseAt[i] = 1.0 / m_driveAt[i];
            }
            chunk<true>(x, pos, len, n);
        }
    }

private:
    // Samples at 48 kHz between two steps of the drive's moves.
    static constexpr int32_t kDriveStepSamples = 16;
    static constexpr float kDriveMoveSeconds = 0.05f;

    // A chunk of len samples from pos: first the input stages and the
    // detector for every sample, then the output stages and the
    // transformer, so that the two chains of recursive state do not wait on
    // each other. Gliding: the drive of each sample (m_driveAt, m_inverseAt),
    // else the drive at rest.
    template <bool Gliding>
    void chunk(T* const* x, int32_t pos, int32_t len, int32_t n) {
        const double driveNow = m_drive, inverseNow = m_driveInverse;
        const auto drive = [&](int32_t i) { return Gliding ? m_driveAt[i] : driveNow; };
        const auto inverse = [&](int32_t i) { return Gliding ? m_inverseAt[i] : inverseNow; };
        for (int32_t i = 0; i < len; ++i) {
            double power = 0.0;
            for (int32_t c = 0; c < n; ++c) {
                const double u = m_inputSilent
                                     ? 0.0
                                     : m_inputStage.tick(static_cast<double>(x[c][pos + i]) * drive(i), 1.0, c) *
                                           inverse(i);
                m_scratch[c][i] = u;
                const double h = m_sideChain.tickFirstOrder(u, c);
                power += h * h;
            }
            if (n == 1) power = power * 2.0;
            m_gain[i] = this->m_compressor.computeGain(power);
        }
        for (int32_t c = 0; c < n; ++c) {
            T* y = x[c] + pos;
            for (int32_t i = 0; i < len; ++i) {
                const double v = m_outputSilent
                                     ? 0.0
                                     : m_outputStage.tick(m_gain[i] * m_scratch[c][i] * drive(i), 1.0, c) * inverse(i);
                y[i] = static_cast<T>(m_transformer.tick(v, c, 1.0, nullptr) * m_outputGain);
            }
        }
    }

    // A stage whose attenuation is silence (mu 0 or less) is not run: its
    // output is 0, as the factor 0 asks (the stage itself would take such a
    // record for a broken one and pass its input instead).
    bool setUpStage(korcTube3<double, 1>& stage, const korcTubeSettings& stored, float rate) {
        korcTubeSettings work = stored;
        work.attenuation = korValveStageAttenuationDb(stored.mu);
        stage.setup(rate, &work);
        return work.attenuation == KOR_DB_SILENCE;
    }
    void onBassCut(int32_t) {
        const double f = this->m_record.bassCut == KOR_TRUE ? 200.0 : 10.0;
        m_sideChain.setFrequency(f);
    }
    // The saturation is used within 0..100 (the control spans 0..10): a
    // stored 1e30 would drive the stages with 1e29 and leave their filters
    // infinite, a value near -0.1 would divide by 0.
    static double drive(float saturation) { return korHeld(saturation, 0.0f, kMaxSaturation) + static_cast<double>(0.1f); }
    static double driveLog(float saturation) { return std::log(drive(saturation)); }
    // At rest the drive jumps; while it moves it glides to each step's value
    // over the samples to the next.
    void onSaturation(int32_t) {
        m_drive = drive(this->m_record.saturation);
        m_driveInverse = 1.0 / m_drive;
        m_driveGlide.set(m_drive, this->controlsMove(), this->controlStepSamples(kIdSaturation));
    }
    void onLevel(int32_t) {
        const float d = sanitizeSample(this->m_record.outputLevelDb) + kMakeUpOffsetDb;
        m_outputGain = korLevelToGain(static_cast<double>(d));
    }
    double m_outputGain = 4.0;
    korcTube3<double, 1> m_inputStage;
    korcTube3<double, 1> m_outputStage;
    korcTransformer<double, 1> m_transformer;
    korcGenfilter<double, 1> m_sideChain;
    static constexpr int32_t kChunk = 64;
    double m_scratch[2][kChunk] = {};
    double m_gain[kChunk] = {};
    korGlide<double> m_driveGlide;
    double m_driveAt[kChunk] = {};
    double m_inverseAt[kChunk] = {};
    bool m_inputSilent = false;
    bool m_outputSilent = false;
    double m_drive = static_cast<double>(0.1f);
    double m_driveInverse = 10.0;
};

KOR_MODULE_REGISTER(compressor_tube);
