// Tremolo pedal: in tube mode a table LFO moves the bias of a two-stage
// valve circuit; in digital mode it multiplies the signal, its rising and
// falling halves at their own speeds. The signal work is the korcTremolo
// primitive's; the module turns the controls into its values. The depth
// scale is 0.075 per knob step at every preparation and knob change alike,
// so a stored depth sounds the same after a reload.
#include <cstddef>
#include <span>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcTremolo.h"

struct korTremoloRecord {
    korcTremoloSettings settings;  // speed, depth, up, down, reserved, tube flag, reserved
    uint8_t reserved[64];
};
static_assert(sizeof(korTremoloRecord) == 104, "the tremolo record is 104 bytes");
static_assert(offsetof(korTremoloRecord, settings.valveMode) == 20);

namespace {
constexpr int32_t kIdDepth = 166;
constexpr int32_t kIdSpeed = 167;
constexpr int32_t kIdTube = 185;
constexpr int32_t kIdUp = 187;
constexpr int32_t kIdDown = 188;
// Applied ranges: a damaged record or an automation value of 1e30 cannot
// turn the gain table into a gain of 1e29 or the valve bias into one.
constexpr float kMaxKnob = 10.0f;
}  // namespace

struct fx_tremolo_traits : korStompboxTraits {
    static constexpr const char* kName = "fx_tremolo";
    static constexpr const char* kPanel = "fx_tremolo_gui";
    using Record = korTremoloRecord;
    static void writeDefaults(Record& r) {
        r.settings.speedHz = 6.0f;
        r.settings.depth = 7.0f;
        r.settings.speedUp = 0.0f;
        r.settings.speedDown = 0.0f;
        r.settings.valveMode = KOR_TRUE;
    }
};

template <typename T, int B>
class fx_tremolo : public korModuleFrame<fx_tremolo<T, B>, fx_tremolo_traits, T, B> {
    using Frame = korModuleFrame<fx_tremolo, fx_tremolo_traits, T, B>;

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<fx_tremolo>> controlTable() {
        using C = korFrame::Control<fx_tremolo>;
        using K = korControlKind;
        using R = korTremoloRecord;
        static constexpr C k[] = {
            {.id = kIdSpeed, .kind = K::Float, .field = offsetof(R, settings.speedHz), .apply = &fx_tremolo::onSpeed},
            {.id = kIdDepth, .kind = K::Float, .field = offsetof(R, settings.depth), .apply = &fx_tremolo::onDepth, .smooth = korSmooth::Linear},
            {.id = kIdUp, .kind = K::Float, .field = offsetof(R, settings.speedUp), .apply = &fx_tremolo::onUpDown},
            {.id = kIdDown, .kind = K::Float, .field = offsetof(R, settings.speedDown), .apply = &fx_tremolo::onUpDown},
            {.id = kIdTube, .kind = K::Switch, .field = offsetof(R, settings.valveMode), .apply = &fx_tremolo::onTube},
        };
        return k;
    }

    static constexpr bool kHasValveStages = true;

    void onPrepare() {
        // Both halves of the valve circuit drawn alike: the bias pulse that
        // the second half carries alone cancels in the difference.
        const uint64_t seed = this->m_seed * 1000003u;
        m_tremolo.stage1.seedRandom(seed);
        m_tremolo.stage2.seedRandom(seed);
        m_tremolo.prepare(static_cast<T>(this->getSampleRate()), this->m_record.settings);
        onSpeed(kIdSpeed);
        onDepth(kIdDepth);
        onUpDown(kIdUp);
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (!buffers || frames <= 0) return;
        m_tremolo.syncChannels(channels < 2 ? 1 : 2);
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* x) {
            for (int32_t i = 0; i < frames; ++i) x[i] = m_tremolo.tick(x[i], c);
        });
    }

private:
    const korcTremoloSettings& settings() const { return this->m_record.settings; }
    void onSpeed(int32_t) { m_tremolo.setSpeed(static_cast<T>(korHeld(settings().speedHz, -1000.0f, 1000.0f))); }
    void onDepth(int32_t) { m_tremolo.setDepth(static_cast<T>(korHeld(settings().depth, 0.0f, kMaxKnob))); }
    void onUpDown(int32_t) {
        m_tremolo.setSpeedUp(static_cast<T>(korHeld(settings().speedUp, 0.0f, kMaxKnob)));
        m_tremolo.setSpeedDown(static_cast<T>(korHeld(settings().speedDown, 0.0f, kMaxKnob)));
    }
    void onTube(int32_t) { m_tremolo.setValveMode(settings().valveMode == KOR_TRUE); }

    korcTremolo<T, B> m_tremolo;
};

KOR_MODULE_REGISTER(fx_tremolo);
