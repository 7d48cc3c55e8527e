// RMS compressor: a hard-knee feed-forward compressor that measures the RMS
// level of its input (both channels summed in power, so the gain is linked),
// smooths the excess over the threshold with attack and release times in the
// dB domain and applies the gain and a fixed output gain.
#include <cstddef>
#include <span>

#include "modules/dynamics/korRmsCompressorControls.h"

struct korCompressor2Record {
    float attackMs;
    float releaseMs;
    float thresholdDb;
    float ratio;
    float outputLevelDb;
    uint8_t reserved[32];
};
static_assert(sizeof(korCompressor2Record) == 52, "the RMS compressor record is 52 bytes");
static_assert(offsetof(korCompressor2Record, outputLevelDb) == 16);

struct compressor2_traits {
    static constexpr const char* kName = "compressor2";
    static constexpr int32_t kCategory = KOR_CATEGORY_EFFECTS;
    static constexpr bool kShown = true;
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_MONO;
    static constexpr const char* kPanel = "compressor2_gui";
    static constexpr const char* kDefaultCabinet = nullptr;
    using Record = korCompressor2Record;
    static void writeDefaults(Record& r) {
        r.attackMs = 10.0f;
        r.releaseMs = 100.0f;
        r.thresholdDb = -24.0f;
        r.ratio = 4.0f;
        r.outputLevelDb = 0.0f;
    }
};

template <typename T, int B>
class compressor2 : public korModuleFrame<compressor2<T, B>, compressor2_traits, T, B> {
    using Frame = korModuleFrame<compressor2, compressor2_traits, T, B>;
    using S = korRmsDetectorSettings<T, B>;

public:
    using Frame::Frame;

    static std::span<const korControl<compressor2>> controlTable() {
        using C = korControl<compressor2>;
        using K = korControlKind;
        using R = korCompressor2Record;
        static constexpr C k[] = {
            {.id = kIdRmsRatio, .kind = K::Float, .field = offsetof(R, ratio), .apply = &compressor2::onRatio},
            {.id = kIdRmsThreshold, .kind = K::Float, .field = offsetof(R, thresholdDb),
             .apply = &compressor2::onThreshold},
            {.id = kIdRmsOutputLevel, .kind = K::Float, .field = offsetof(R, outputLevelDb),
             .apply = &compressor2::onLevel},
            {.id = kIdRmsAttack, .kind = K::Float, .field = offsetof(R, attackMs), .apply = &compressor2::onAttack},
            {.id = kIdRmsRelease, .kind = K::Float, .field = offsetof(R, releaseMs),
             .apply = &compressor2::onRelease},
            {.id = kIdRmsGainReduction, .kind = K::ReadFloat, .readout = &compressor2::reduction},
        };
        return k;
    }

    void onPrepare() {
        m_compressor.setSampleRate(static_cast<T>(this->getSampleRate()));
        onAttack(kIdRmsAttack);
        onRelease(kIdRmsRelease);
        onRatio(kIdRmsRatio);
        onThreshold(kIdRmsThreshold);
        m_compressor.resetState();
        this->replayControls({kIdRmsOutputLevel});
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (!buffers || frames <= 0) return;
        const T out = m_outputGain;
        if (channels < 2) {
            T* x = buffers->buffers[0].template data<T>();
            if (!x) return;
            for (int32_t i = 0; i < frames; ++i) {
                const T g = m_compressor.computeGain(T(2) * x[i] * x[i]);
                x[i] = x[i] * g * out;
            }
            return;
        }
        T* l = buffers->buffers[0].template data<T>();
        T* r = buffers->buffers[1].template data<T>();
        if (!l || !r) return;
        for (int32_t i = 0; i < frames; ++i) {
            const T g = m_compressor.computeGain(l[i] * l[i] + r[i] * r[i]);
            l[i] = l[i] * g * out;
            r[i] = r[i] * g * out;
        }
    }

private:
    void onRatio(int32_t) { S::ratio(m_compressor, this->m_record.ratio); }
    void onThreshold(int32_t) { S::threshold(m_compressor, this->m_record.thresholdDb); }
    void onAttack(int32_t) { S::attack(m_compressor, this->m_record.attackMs); }
    void onRelease(int32_t) { S::release(m_compressor, this->m_record.releaseMs); }
    void onLevel(int32_t) {
        m_outputGain = korLevelToGain(static_cast<T>(sanitizeSample(this->m_record.outputLevelDb)));
    }
    float reduction(int32_t) { return S::reduction(m_compressor); }

    korCompressorRMS<T, B> m_compressor;
    T m_outputGain = T(1);
};

KOR_MODULE_REGISTER(compressor2);
