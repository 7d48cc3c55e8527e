// Stomp-box compressor: per channel a rectified, smoothed envelope reads a
// gain from a soft-knee logarithmic curve; a make-up gain brings a signal
// whose envelope stands at 0.125 out at the output level, whatever the
// threshold and compression are.
#include <span>

#include "modules/dynamics/korSimpleCompressorModule.h"

namespace {
constexpr int32_t kIdOutputLevel = 113;
}

struct compressor_simple_traits : korTraitsDefaults {
    static constexpr const char* kName = "compressor_simple";
    static constexpr int32_t kCategory = KOR_CATEGORY_STOMPBOXES;
    static constexpr const char* kPanel = "compressor_simple_gui";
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

    static constexpr int32_t kIdLevel = kIdOutputLevel;

    void afterCurve() { computeMakeUp(); }
    // Before the first prepare there is no table: the level is only stored.
    void levelChanged() {
        if (this->m_compressor[0].ready) computeMakeUp();
    }

private:
    // Output gain over the curve's gain at the envelope 0.125. A curve gain
    // that is not above 0 (a degenerate record) would make the make-up gain
    // infinite: the output gain is used alone then.
    void computeMakeUp() {
        const T g = this->outputGain();
        const T g0 = this->curveGainAt(T(0.125));
        const T m = g0 > T(0) ? g / g0 : g;
        this->m_makeUp = std::isfinite(static_cast<double>(m)) ? m : g;
    }
};

KOR_MODULE_REGISTER(compressor_simple);
