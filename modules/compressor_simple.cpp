// Stomp-box compressor: per channel a rectified, smoothed envelope reads a
// gain from a soft-knee logarithmic curve; a make-up gain brings a signal
// whose envelope stands at 0.125 out at the output level, whatever the
// threshold and compression are.
#include <span>

#include "modules/dynamics/korSimpleCompressorModule.h"

namespace {
constexpr int32_t kIdOutputLevel = 113;
}

struct compressor_simple_traits {
    static constexpr const char* kName = "compressor_simple";
    static constexpr int32_t kCategory = KOR_CATEGORY_STOMPBOXES;
    static constexpr bool kShown = true;
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_MONO;
    static constexpr const char* kPanel = "compressor_simple_gui";
    static constexpr const char* kDefaultCabinet = nullptr;
    using Record = korSimpleCompressorRecord;
    static void writeDefaults(Record& r) {
        r.settings.thresholdDb = -48.0f;
        r.settings.amount = 500.0f;
        r.settings.timeMs = 100.0f;
        r.outputLevelDb = 0.0f;
    }
};

template <typename T, int B>
class compressor_simple
    : public korSimpleCompressorModule<compressor_simple<T, B>, compressor_simple_traits, T, B> {
    using Base = korSimpleCompressorModule<compressor_simple, compressor_simple_traits, T, B>;

public:
    using Base::Base;

    static std::span<const korControl<compressor_simple>> controlTable() {
        using C = korControl<compressor_simple>;
        using K = korControlKind;
        using R = korSimpleCompressorRecord;
        static constexpr C k[] = {
            {.id = kIdCompression, .kind = K::Float, .field = offsetof(R, settings.amount),
             .apply = &compressor_simple::onCurve, .store = &korCompressionStore, .read = &korCompressionRead},
            {.id = kIdThreshold, .kind = K::Float, .field = offsetof(R, settings.thresholdDb),
             .apply = &compressor_simple::onCurve},
            {.id = kIdAttackMs, .kind = K::Float, .field = offsetof(R, settings.timeMs),
             .apply = &compressor_simple::onTime},
            {.id = kIdOutputLevel, .kind = K::Float, .field = offsetof(R, outputLevelDb),
             .apply = &compressor_simple::onLevel},
            {.id = kIdGainReduction, .kind = K::ReadFloat, .readout = &compressor_simple::gainReductionDb},
        };
        return k;
    }

    void onPrepare() {
        this->prepareCompressors(true);
        computeMakeUp();
    }

private:
    void onCurve(int32_t) {
        this->prepareCompressors(false);
        computeMakeUp();
    }
    void onTime(int32_t) { this->setTimes(); }
    void onLevel(int32_t) {
        if (this->m_compressor[0].ready) computeMakeUp();
    }
    // Output gain over the curve's gain at the envelope 0.125. A curve gain
    // that is not above 0 (a degenerate record) would make the make-up gain
    // infinite: the output gain is used alone then.
    void computeMakeUp() {
        const T g = this->outputGain();
        const T g0 = this->m_compressor[0].gainTable.lookup(T(0.125), 0);
        const T m = g0 > T(0) ? g / g0 : g;
        this->m_makeUp = std::isfinite(static_cast<double>(m)) ? m : g;
    }
};

KOR_MODULE_REGISTER(compressor_simple);
