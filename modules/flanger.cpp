// Flanger pedal: two modulated delay stages in series (stage B with a
// negative feedback of its own, faster and shallower), each blended with its
// input through a tone stack in place of the chorus's colouring, then a
// 5500 Hz low pass and the output level (0 dB gives -3 dB).
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

#include "modules/frame/korModuleFrame.h"
#include "modules/modulation/korChorusBlock.h"
#include "primitives/korModeling/korcChorus.h"
#include "primitives/korModeling/korcTonestack.h"

struct korFlangerRecord {
    korChorusBlock stage[2];
    float outputLevelDb;
    uint8_t reserved[16];
};
static_assert(sizeof(korFlangerRecord) == 724, "the flanger record is 724 bytes");
static_assert(offsetof(korFlangerRecord, outputLevelDb) == 704);

namespace {
constexpr int32_t kIdLevel = 113;
constexpr int32_t kIdDelay = kIdChorusDelay;
constexpr int32_t kIdMix = kIdChorusMix;
constexpr int32_t kIdFeedback = kIdChorusFeedback;
constexpr int32_t kIdSpeed = kIdChorusSpeed;
constexpr int32_t kIdDepth = kIdChorusDepth;
constexpr int32_t kIdWidth = kIdChorusWidth;
constexpr int32_t kIdColour = kIdChorusColour;
constexpr int32_t kIdMixB = 203;
}  // namespace

struct flanger_traits : korStompboxTraits {
    static constexpr const char* kName = "flanger";
    static constexpr const char* kPanel = "flanger_gui";
    using Record = korFlangerRecord;
    static void writeDefaults(Record& r) {
        r.outputLevelDb = 0.0f;
        korChorusBlock& a = r.stage[0];
        a.speed = 0.1f;
        a.depth = 6.0f;
        a.feedback = 6.0f;
        a.delayMs = 5.0f;
        a.maxDelayMs = 200.0f;
        a.stereoWidth = 9.0f;
        a.mix = 100.0f;
        a.colour = 5.0f;
        a.colouring[0].filter = {278.0f, 0.0f, 0.5f, 0.0f, 2};
        a.colouring[1].filter = {1678.0f, 0.0f, 0.5f, 0.0f, 3};
        a.colouring[2].filter = {5678.0f, 0.0f, 0.7f, 0.0f, 3};
        a.bass = 7.0f;
        a.mid = 4.0f;
        a.treble = 8.0f;
        a.toneSpare = 5.0f;
        a.circuitId = 1;
        korChorusBlock& b = r.stage[1];
        b = a;
        b.speed = sanitizeSample(a.speed) * 2.71f;
        b.depth = sanitizeSample(a.depth) * 0.67f;
        b.feedback = sanitizeSample(a.feedback) * -0.85f;
        b.delayMs = sanitizeSample(a.delayMs) * 0.39f;
        b.mix = 45.0f;
        b.bass = 2.0f;
        b.mid = 10.0f;
        b.treble = 5.0f;
        b.circuitId = 0;
    }
};

template <typename T, int B>
class flanger : public korModuleFrame<flanger<T, B>, flanger_traits, T, B> {
    using Frame = korModuleFrame<flanger, flanger_traits, T, B>;

public:
    using Frame::Frame;

    // Each knob is stage A's field (feedback stored x 0.9, speed x 0.2, read
    // back as set); stage B follows it (delay x 0.39, feedback x -0.85, speed
    // x 2.71, depth x 0.67) in the hook, so that both move together.
    static std::span<const korFrame::Control<flanger>> controlTable() {
        using C = korFrame::Control<flanger>;
        using K = korControlKind;
        constexpr auto stage = &flanger::onStage;
        constexpr auto get = &flanger::onGet;
        constexpr auto a = [](size_t member) { return static_cast<int32_t>(offsetof(korFlangerRecord, stage) + member); };
        constexpr int32_t b = static_cast<int32_t>(offsetof(korFlangerRecord, stage) + sizeof(korChorusBlock));
        static constexpr C k[] = {
            {.id = kIdLevel, .kind = K::Float, .field = offsetof(korFlangerRecord, outputLevelDb),
             .apply = &flanger::onLevel, .getter = get, .smooth = korSmooth::Decibel},
            // The delay applies its target at once: the voices cross from the
            // delay they play to it in one fade (a ramp would cross through
            // the delays between, each a comb of its own, louder than either end).
            {.id = kIdDelay, .kind = K::Float, .field = a(offsetof(korChorusBlock, delayMs)), .apply = stage, .getter = get,
             .smooth = korSmooth::None},
            {.id = kIdMix, .kind = K::Float, .field = a(offsetof(korChorusBlock, mix)), .apply = stage, .getter = get},
            {.id = kIdFeedback, .kind = K::Float, .field = a(offsetof(korChorusBlock, feedback)), .apply = stage,
             .store = &nineTenths, .getter = get},
            {.id = kIdSpeed, .kind = K::Float, .field = a(offsetof(korChorusBlock, speed)), .apply = stage,
             .store = &fifth, .getter = get},
            // The depth applies its target at once: the voices cross from the
            // sweep at the old depth to the sweep at the new one (a slide would
            // pass the combs between, louder than either end).
            {.id = kIdDepth, .kind = K::Float, .field = a(offsetof(korChorusBlock, depth)), .apply = stage, .getter = get,
             .smooth = korSmooth::None},
            {.id = kIdWidth, .kind = K::Float, .field = a(offsetof(korChorusBlock, stereoWidth)), .apply = stage,
             .getter = get},
            {.id = kIdColour, .kind = K::Float, .field = a(offsetof(korChorusBlock, colour)), .apply = stage, .getter = get},
            {.id = kIdMixB, .kind = K::Float, .field = b + static_cast<int32_t>(offsetof(korChorusBlock, mix)), .apply = stage,
             .getter = get},
        };
        return k;
    }

    void onPrepare() {
        this->setParameterFloat(kIdLevel, korStored(this->m_record.outputLevelDb));
        const T fs = static_cast<T>(this->getSampleRate());
        for (int v = 0; v < 2; ++v)
            for (int s = 0; s < 2; ++s) {
                m_voice[s][v].prepare(fs, reinterpret_cast<const uint8_t*>(&this->m_record.stage[s]), v);
                // The voice's prepare holds a feedback to the chorus's 0..10:
                // stage B's is negative, as the control sets it.
                m_voice[s][v].setFeedback(korHeld(this->m_record.stage[s].feedback, -10.0f, 10.0f));
            }
        m_output.setLowPass(fs, std::min(T(5500), static_cast<T>(0.49f) * fs), static_cast<T>(0.5f));
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* x) {
            // The voices' moving steps only while a depth or delay moves.
            if (m_voice[0][c].moving() || m_voice[1][c].moving()) runMoving(x, frames, c);
            else run<false>(x, frames, c);
        });
    }

private:
    template <bool Moving>
    void run(T* x, int32_t frames, int32_t c) {
        for (int32_t i = 0; i < frames; ++i) {
            T u = x[i];
            for (korcChorus<T, B>* v : {&m_voice[0][c], &m_voice[1][c]}) {
                if (v->length <= 0) continue;
                const T delayed = Moving ? v->tickMoving(u) : v->tick(u);
                const T t = v->toneStack.tick(T(10) * delayed, 0);
                const T mix = static_cast<T>(v->mix);
                u = u * (T(1) - mix) + t * mix;
            }
            x[i] = m_output.tickBiquad(u, c) * m_outputGain;
        }
    }
    // Out of line and cold: the loop at rest stays as it was.
    [[gnu::cold, gnu::noinline]] void runMoving(T* x, int32_t frames, int32_t c) { run<true>(x, frames, c); }

    korChorusBlock& a() { return this->m_record.stage[0]; }
    korChorusBlock& b() { return this->m_record.stage[1]; }
    void onLevel(int32_t) {
        const float db = korStored(this->m_record.outputLevelDb) - 3.0f;
        m_outputGain = db == -3.4028235e38f ? T(0) : korLevelToGain(static_cast<T>(db));
    }
    static float nineTenths(float v) { return v * 0.9f; }
    static float fifth(float v) { return v * 0.2f; }
    // Stage B's share of a knob, then the voices of both stages.
    void onStage(int32_t id) {
        switch (id) {
            case kIdDelay: b().delayMs = a().delayMs * 0.39f; break;
            case kIdFeedback: b().feedback = a().feedback * -0.85f; break;
            case kIdSpeed: b().speed = a().speed * 2.71f; break;
            case kIdDepth: b().depth = a().depth * 0.67f; break;
            default: break;
        }
        const bool live = this->controlsMove();
        for (int s = 0; s < 2; ++s) {
            const korChorusBlock& k = this->m_record.stage[s];
            for (korcChorus<T, B>& v : m_voice[s]) {
                switch (id) {
                    case kIdDelay: v.setBaseDelayMs(korHeld(k.delayMs, -2000.0f, 2000.0f), live); break;
                    case kIdMix:
                        if (s == 0) v.setMix(korHeld(k.mix, 0.0f, 100.0f));
                        break;
                    case kIdMixB:
                        if (s == 1) v.setMix(korHeld(k.mix, 0.0f, 100.0f));
                        break;
                    case kIdFeedback: v.setFeedback(korHeld(k.feedback, -10.0f, 10.0f)); break;
                    case kIdSpeed: v.setSpeed(korHeld(k.speed, -1000.0f, 1000.0f)); break;
                    case kIdDepth:
                        if (live) v.crossDepth(korHeld(k.depth, 0.0f, 100.0f));
                        else v.setDepth(korHeld(k.depth, 0.0f, 100.0f));
                        break;
                    case kIdWidth:
                        if (s == 0) v.setStereoWidth(korHeld(k.stereoWidth, -10.0f, 10.0f));
                        break;
                    case kIdColour:
                        if (s == 0) v.setColour(korHeld(k.colour, 0.0f, 10.0f));
                        break;
                    default: break;
                }
            }
        }
    }
    bool onGet(int32_t id, float* f, int32_t*, bool*) {
        float v = 0.0f;
        switch (id) {
            case kIdLevel: v = this->m_record.outputLevelDb; break;
            case kIdDelay: v = a().delayMs; break;
            case kIdMix: v = a().mix; break;
            case kIdFeedback: v = a().feedback / 0.9f; break;
            case kIdSpeed: v = a().speed * 5.0f; break;
            case kIdDepth: v = a().depth; break;
            case kIdWidth: v = a().stereoWidth; break;
            case kIdColour: v = a().colour; break;
            case kIdMixB: v = b().mix; break;
            default: return false;
        }
        if (f) *f = korStored(v);
        return true;
    }

    korcChorus<T, B> m_voice[2][2];  // [stage][channel]
    korcGenfilter<T, B> m_output;
    T m_outputGain = T(1);
};

KOR_MODULE_REGISTER(flanger);
