// Limiting pedal: the stomp-box compressor's body with limiter defaults; the
// make-up gain is the output level alone (id 229), re-applied through the
// module's own setter whenever the curve is rebuilt.
#include <span>

#include "modules/dynamics/korSimpleCompressorModule.h"

namespace {
constexpr int32_t kIdOutputLevel2 = 229;
}

struct limiter_traits : korTraitsDefaults {
    static constexpr const char* kName = "limiter";
    static constexpr int32_t kCategory = KOR_CATEGORY_STOMPBOXES;
    static constexpr const char* kPanel = "limiter_gui";
    using Record = korSimpleCompressorRecord;
    static void writeDefaults(Record& r) {
        r.settings.thresholdDb = -16.0f;
        r.settings.amount = 5000.0f;
        r.settings.timeMs = 50.0f;
        r.outputLevelDb = 0.0f;
    }
};

template <typename T, int B>
class limiter : public korSimpleCompressorModule<limiter<T, B>, limiter_traits, T, B> {
    using Base = korSimpleCompressorModule<limiter, limiter_traits, T, B>;

public:
    using Base::Base;

    static constexpr int32_t kIdLevel = kIdOutputLevel2;

    // The level is re-applied through the module's own setter; at the steps
    // of a moving curve (every sample) the make-up gain is only brought up
    // to date, as the setter would (left to the level's own steps while the
    // level moves too).
    void afterCurve() {
        if (!this->m_bCurveMoving) {
            this->replayControls({kIdOutputLevel2});
            return;
        }
        if (!this->controlMoving(kIdOutputLevel2)) levelChanged();
    }
    // The make-up gain is the output level alone.
    void levelChanged() { this->m_makeUp = this->outputGain(); }
};

KOR_MODULE_REGISTER(limiter);
