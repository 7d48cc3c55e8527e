// RMS compressor: a hard-knee feed-forward compressor that measures the RMS
// level of its input (both channels summed in power, so the gain is linked),
// smooths the excess over the threshold with attack and release times in the
// dB domain and applies the gain and a fixed output gain.
#include <cstddef>
#include <span>

#include "modules/dynamics/korRmsCompressorControls.h"

struct korCompressor2Record {
    korRmsDetectorFields detector;
    float outputLevelDb;
    uint8_t reserved[32];
};
// 16 bytes of detector fields, 4 of output level and 32 reserved make 52. A new field has to take
// its bytes from reserved, or the size changes.
static_assert(sizeof(korCompressor2Record) == 52, "the RMS compressor record is 52 bytes");
static_assert(offsetof(korCompressor2Record, outputLevelDb) == 16);

struct compressor2_traits : korTraitsDefaults {
    static constexpr const char* kName = "compressor2";
    static constexpr int32_t kCategory = KOR_CATEGORY_EFFECTS;
    static constexpr const char* kPanel = "compressor2_gui";
    using Record = korCompressor2Record;
    static void writeDefaults(Record& r) {
        // Filled by position, so reordering korRmsDetectorFields would change what these values
        // mean. The reserved bytes are not written.
        r.detector = {10.0f, 100.0f, -24.0f, 4.0f};
        r.outputLevelDb = 0.0f;
    }
};

// The second T, B pair runs the detector in the audio's own sample type; compressor_tube passes
// double, 1 there.
template <typename T, int B>
class compressor2 : public korRmsCompressorModule<compressor2<T, B>, compressor2_traits, T, B, T, B> {
    using Base = korRmsCompressorModule<compressor2, compressor2_traits, T, B, T, B>;

public:
    using Base::Base;

    static std::span<const korFrame::Control<compressor2>> controlTable() {
        using C = korFrame::Control<compressor2>;
        using K = korControlKind;
        using R = korCompressor2Record;
        static constexpr C k[] = {
            Base::detectorRow(kIdRmsRatio),
            Base::detectorRow(kIdRmsThreshold),
            {.id = kIdRmsOutputLevel, .kind = K::Float, .field = offsetof(R, outputLevelDb),
             .apply = &compressor2::onLevel, .smooth = korSmooth::Decibel},
            Base::detectorRow(kIdRmsAttack),
            Base::detectorRow(kIdRmsRelease),
            Base::detectorRow(kIdRmsGainReduction),
        };
        // k is static, so the span stays valid after the return.
        return k;
    }

    void onPrepare() {
        this->prepareDetector(static_cast<double>(this->getSampleRate()));
        // m_outputGain is derived from the record and not stored in it, so the level is replayed
        // on prepare.
        this->replayControls({kIdRmsOutputLevel});
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (!buffers || frames <= 0) return;
        // One output gain serves the whole block.
        const T out = m_outputGain;
        if (channels < 2) {
            T* x = buffers->buffers[0].template data<T>();
            if (!x) return;
            for (int32_t i = 0; i < frames; ++i) {
                // Doubling makes mono read like two equal channels: 0.5 gives 2 x 0.25 = 0.5, the
                // same as 0.25 + 0.25 below, so one threshold suits both.
                const T g = this->m_compressor.computeGain(T(2) * x[i] * x[i]);
                x[i] = x[i] * g * out;
            }
            return;
        }
        T* l = buffers->buffers[0].template data<T>();
        T* r = buffers->buffers[1].template data<T>();
        // If either channel is null, neither is touched. Channels beyond the second are left as
        // they are.
        if (!l || !r) return;
        for (int32_t i = 0; i < frames; ++i) {
            // Both channels get the gain of their summed power, which keeps the stereo balance:
            // 0.6 and 0.8 give 0.36 + 0.64 = 1.
            const T g = this->m_compressor.computeGain(l[i] * l[i] + r[i] * r[i]);
            l[i] = l[i] * g * out;
            r[i] = r[i] * g * out;
        }
    }

private:
    void onLevel(int32_t) {
        m_outputGain = korLevelToGain(static_cast<T>(sanitizeSample(this->m_record.outputLevelDb)));
    }
    // Unity until onLevel first runs.
    T m_outputGain = T(1);
};

KOR_MODULE_REGISTER(compressor2);
