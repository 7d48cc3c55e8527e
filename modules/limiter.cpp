// Limiting pedal: the stomp-box compressor's body with limiter defaults; the
// make-up gain is the output level alone (id 229), re-applied through the
// module's own setter whenever the curve is rebuilt.
#include <span>

#include "modules/dynamics/korSimpleCompressorModule.h"

namespace {
constexpr int32_t kIdOutputLevel2 = 229;
}

struct limiter_traits {
    static constexpr const char* kName = "limiter";
    static constexpr int32_t kCategory = KOR_CATEGORY_STOMPBOXES;
    static constexpr bool kShown = true;
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_MONO;
    static constexpr const char* kPanel = "limiter_gui";
    static constexpr const char* kDefaultCabinet = nullptr;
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

    static std::span<const korControl<limiter>> controlTable() {
        using C = korControl<limiter>;
        using K = korControlKind;
        using R = korSimpleCompressorRecord;
        static constexpr C k[] = {
            {.id = kIdCompression, .kind = K::Float, .field = offsetof(R, settings.amount),
             .apply = &limiter::onCurve, .store = &korCompressionStore, .read = &korCompressionRead},
            {.id = kIdThreshold, .kind = K::Float, .field = offsetof(R, settings.thresholdDb),
             .apply = &limiter::onCurve},
            {.id = kIdAttackMs, .kind = K::Float, .field = offsetof(R, settings.timeMs), .apply = &limiter::onTime},
            {.id = kIdOutputLevel2, .kind = K::Float, .field = offsetof(R, outputLevelDb),
             .apply = &limiter::onLevel},
            {.id = kIdGainReduction, .kind = K::ReadFloat, .readout = &limiter::gainReductionDb},
        };
        return k;
    }

    void onPrepare() {
        this->prepareCompressors(true);
        this->replayControls({kIdOutputLevel2});
    }

private:
    void onCurve(int32_t) {
        this->prepareCompressors(false);
        this->replayControls({kIdOutputLevel2});
    }
    void onTime(int32_t) { this->setTimes(); }
    void onLevel(int32_t) { this->m_makeUp = this->outputGain(); }
};

KOR_MODULE_REGISTER(limiter);
