// Vibrato pedal: the signal alone through one modulated voice block (a short
// ring whose read position a table LFO sweeps), in Tube mode with the shaped
// LFO, the motion fade and the valve stage, in Digital mode a plain sine.
// The Delay knob stops the sweep at every attack of the playing and lets it
// come back slowly. With two channels the LFOs run half a period apart.
#include <cstddef>
#include <cstring>
#include <span>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcVoice.h"

struct korVibratoRecord {
    float speedHz;    // 143; voice set-up record [0]
    float depth;      // 144; [1]
    float slowness;   // 189 ("Delay"); [2]
    int32_t tube;     // 185, KOR_TRUE = Tube mode; [3]
    float unused[4];  // [4..7], kept in the set-up record
    uint8_t reserved[32];
};
static_assert(sizeof(korVibratoRecord) == 64, "the vibrato record is 64 bytes");
static_assert(offsetof(korVibratoRecord, reserved) == 32, "its first 32 bytes are the voice's set-up record");

namespace {
constexpr int32_t kIdSpeed = 143;
constexpr int32_t kIdDepth = 144;
constexpr int32_t kIdDelay = 189;
constexpr int32_t kIdTube = 185;
}  // namespace

struct vibrato_traits : korStompboxTraits {
    static constexpr const char* kName = "vibrato";
    static constexpr const char* kPanel = "vibrato_gui";
    using Record = korVibratoRecord;
    static void writeDefaults(Record& r) {
        r.speedHz = 3.0f;
        r.depth = 3.0f;
        r.slowness = 0.0f;
        r.tube = KOR_TRUE;
    }
};

template <typename T, int B>
class vibrato : public korModuleFrame<vibrato<T, B>, vibrato_traits, T, B> {
    using Frame = korModuleFrame<vibrato, vibrato_traits, T, B>;

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<vibrato>> controlTable() {
        using C = korFrame::Control<vibrato>;
        using K = korControlKind;
        using R = korVibratoRecord;
        constexpr auto apply = &vibrato::onControl;
        // Speed and depth apply their targets at once: the voice glides to
        // them (the sweep's speed must change without a kink).
        static constexpr C k[] = {
            {.id = kIdSpeed, .kind = K::Float, .field = offsetof(R, speedHz), .apply = apply, .smooth = korSmooth::None},
            {.id = kIdDepth, .kind = K::Float, .field = offsetof(R, depth), .apply = apply, .smooth = korSmooth::None},
            {.id = kIdDelay, .kind = K::Float, .field = offsetof(R, slowness), .apply = apply},
            {.id = kIdTube, .kind = K::Switch, .field = offsetof(R, tube), .apply = apply},
        };
        return k;
    }

    static constexpr bool kHasValveStages = true;

    void onPrepare() {
        this->seedStage(m_voice.tube, 0);
        float setupRecord[8];
        std::memcpy(setupRecord, &this->m_record, sizeof setupRecord);
        m_voice.setup(static_cast<T>(this->getSampleRate()), setupRecord);
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (!buffers || frames <= 0) return;
        const int32_t n = channels < 2 ? 1 : 2;
        if (n != m_voice.channelCount) m_voice.resetChannels(n, T(1));
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* x) {
            for (int32_t i = 0; i < frames; ++i) x[i] = m_voice.tickWithRestart(x[i], c);
        });
    }

    const korcVoice<T, B>& voice() const { return m_voice; }

private:
    void onControl(int32_t id) {
        const T v = static_cast<T>(this->usedFloat(id));
        switch (id) {
            case kIdSpeed:
                if (this->controlsMove()) m_voice.moveRate(v);
                else m_voice.setRate(v);
                break;
            case kIdDepth:
                if (this->controlsMove()) m_voice.moveDepth(v);
                else m_voice.setDepth(v);
                break;
            case kIdDelay: m_voice.setSlowness(v); break;
            case kIdTube: m_voice.setCharacter(this->m_record.tube == KOR_TRUE); break;
            default: break;
        }
    }

    korcVoice<T, B> m_voice;  // its set-up rate is 44100 Hz until the first prepare
};

KOR_MODULE_REGISTER(vibrato);
