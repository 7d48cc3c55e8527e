// Phaser pedal: six first-order all-pass sections with a common coefficient
// swept by an oscillator between two corner frequencies, feedback around the
// chain with an optional delay inside the loop, a colouring section on the
// wet signal and a depth blend. The ramp shape runs two groups of three
// sections half a turn apart, each faded in and out by a half-sine window.
// The whole state is one phaser stage; its record is the payload's first
// 104 bytes.
#include <cstddef>
#include <cstring>
#include <span>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcPhaser.h"

struct fx_03_record {
    korcPhaserSettings stage;
    uint8_t reserved[16];
};
static_assert(sizeof(fx_03_record) == 120, "fx_03's payload is 120 bytes");
static_assert(offsetof(korcPhaserSettings, filter) == 36 && offsetof(korcPhaserSettings, sweepShape) == 28);

namespace {
constexpr int32_t kIdFrom = 29;
constexpr int32_t kIdTo = 30;
constexpr int32_t kIdRate = 31;
constexpr int32_t kIdFeedback = 142;
constexpr int32_t kIdDepth = 144;
constexpr int32_t kIdWidth = 145;
constexpr int32_t kIdFilterAmount = 163;
constexpr int32_t kIdSine = 185;
// The colour page: band and overall gain disabled, the band-gain label
// marked ("Filter amount" has its own knob).
constexpr int32_t kColourPageFlags = 0x2000a;
}  // namespace

struct fx_03_traits : korStompboxTraits {
    static constexpr const char* kName = "fx_03";
    static constexpr const char* kPanel = "fx_03_gui";
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_STEREO;
    using Record = fx_03_record;
    // The fourteen named values; the reserved words stay as they are.
    static void writeDefaults(Record& r) {
        korcPhaserSettings& s = r.stage;
        s.minFrequency = 150.0f;
        s.maxFrequency = 1500.0f;
        s.lfoRate = 1.0f;
        s.feedback = 5.0f;
        s.depth = 7.0f;
        s.stereoPhase = 5.0f;
        s.linearSweep = KOR_TRUE;
        s.sweepShape = 0;
        s.delayMs = 0.0f;
        s.filter = korcFilterSettings{500.0f, 0.0f, 0.35f, 0.0f, 3};
    }
};

template <typename T, int B>
class fx_03 : public korModuleFrame<fx_03<T, B>, fx_03_traits, T, B> {
    using Frame = korModuleFrame<fx_03, fx_03_traits, T, B>;
    static constexpr T kTurn = static_cast<T>(korcPhaser<T, B>::kTurn);

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<fx_03>> controlTable() {
        using C = korFrame::Control<fx_03>;
        using K = korControlKind;
        using S = korcPhaserSettings;
        static constexpr C k[] = {
            // While an end of the sweep moves, the sweep is read from the
            // sweep itself; its table is refilled when the move lands.
            {.id = kIdFrom, .kind = K::Float, .field = offsetof(S, minFrequency), .apply = &fx_03::onSweep},
            {.id = kIdTo, .kind = K::Float, .field = offsetof(S, maxFrequency), .apply = &fx_03::onSweep},
            {.id = kIdRate, .kind = K::Float, .field = offsetof(S, lfoRate), .apply = &fx_03::onLoop},
            // The feedback scales the loop on each sample: its moves step every sample.
            {.id = kIdFeedback, .kind = K::Float, .field = offsetof(S, feedback), .apply = &fx_03::onLoop, .stepEvery = 1},
            // The depth blends the wet path against the dry one; with the
            // feedback high the wet path rings far above the input, so a
            // step of the blend every few samples would be a staircase on
            // that difference: it steps every sample (the hook only sets
            // two factors).
            {.id = kIdDepth, .kind = K::Float, .field = offsetof(S, depth), .apply = &fx_03::onLoop, .smooth = korSmooth::Linear,
             .stepEvery = 1},
            {.id = kIdWidth, .kind = K::Float, .field = offsetof(S, stereoPhase), .apply = &fx_03::onLoop},
            {.id = kIdFilterAmount, .kind = K::Float, .field = offsetof(S, filter) + 4, .apply = &fx_03::onLoop},
            {.id = kIdSine, .kind = K::Command, .field = offsetof(S, sweepShape), .command = &fx_03::setSine,
             .getter = &fx_03::getSine},
        };
        return k;
    }

    void onPrepare() {
        m_bSweepMoving = false;
        m_phaser.prepare(static_cast<T>(this->getSampleRate()), this->record().stage);
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (channels != m_lastChannels) {
            m_phaser.setStereoPhase(static_cast<T>(korStored(this->record().stage.stereoPhase)));
            m_lastChannels = channels;
        }
        const int32_t shape = m_phaser.shape;
        if (shape != 0 && shape != 1) return;  // any other shape passes the signal
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* x) {
            if (m_bSweepMoving) {
                if (shape == 0) sine<true>(x, frames, c);
                else ramp<true>(x, frames, c);
            } else if (shape == 0) {
                sine<false>(x, frames, c);
            } else {
                ramp<false>(x, frames, c);
            }
        });
    }

    int32_t tweakStages(Ux_tweakModuleDialog& d) {
        d.addGenfilter(&this->record().stage.filter, &m_phaser.filter, 1, "Color", kColourPageFlags);
        return 1;
    }

private:
    // Into 0..2 pi by one turn either way.
    static inline T wrapOnce(T p) {
        if (p < T(0)) p += kTurn;
        else if (p >= kTurn) p -= kTurn;
        return p;
    }
    // The loop input: feedback from the chain's last output, then the loop
    // delay when there is one.
    inline T loopInput(T x, int32_t c) {
        T a = x - m_phaser.lastOutput[c] * m_phaser.feedbackGain;
        korcDelayline<T, B>* line = c == 0 ? m_phaser.delayA : m_phaser.delayB;
        if (line) a = line->tick(a);
        return a;
    }

    // The sweep's coefficient at a phase: from the table, or while an end
    // moves from the sweep itself.
    template <bool Moving>
    inline T sweep(T phase) const {
        if constexpr (Moving) return m_phaser.sweepAt(phase);
        else return m_phaser.sweepTable.lookup(phase, 0);
    }

    template <bool Moving>
    void sine(T* x, int32_t frames, int32_t c) {
        korcPhaser<T, B>& p = m_phaser;
        T phase = p.lfoPhase[c];
        for (int32_t i = 0; i < frames; ++i) {
            phase = wrapOnce(phase);
            const T g = sweep<Moving>(phase);
            phase += p.lfoIncrement;
            T v = loopInput(x[i], c);
            for (int k = 0; k < 6; ++k) {
                T& s = p.stageState[k][c];
                const T y = korFlushTiny(s - g * v);
                s = korFlushTiny(v + g * y);
                v = y;
            }
            p.lastOutput[c] = v;
            x[i] = x[i] * p.dryGain + p.filter.tickBiquad(v, c) * p.wetGain;
        }
        p.lfoPhase[c] = phase;
    }

    template <bool Moving>
    void ramp(T* x, int32_t frames, int32_t c) {
        korcPhaser<T, B>& p = m_phaser;
        T phase = p.lfoPhase[c];
        for (int32_t i = 0; i < frames; ++i) {
            const T a = loopInput(x[i], c);
            T out[2];
            for (int k = 0; k < 2; ++k) {
                const T phi = wrapOnce(phase - static_cast<T>(3.1415f) * T(k));
                const T g = sweep<Moving>(phi);
                const T w = p.auxTable.lookup(phi, 0);
                T u = a;
                for (int j = 3 * k; j < 3 * k + 3; ++j) {
                    T& s = p.stageState[j][c];
                    const T y = korFlushTiny(s - g * u);
                    s = korFlushTiny(u + g * y);
                    u = w * y + (T(1) - w) * u;
                }
                out[k] = u;
            }
            phase = wrapOnce(phase + p.lfoIncrement);
            p.lastOutput[c] = out[1];
            const T wetSignal = T(0.5) * out[0] + T(0.5) * out[1];
            x[i] = x[i] * p.dryGain + p.filter.tickBiquad(wetSignal, c) * p.wetGain;
        }
        p.lfoPhase[c] = phase;
    }

    void onSweep(int32_t id) {
        const korcPhaserSettings& s = this->record().stage;
        m_bSweepMoving = this->controlMoving(kIdFrom) || this->controlMoving(kIdTo);
        if (id == kIdFrom) m_phaser.setMinFrequency(static_cast<T>(korStored(s.minFrequency)), !m_bSweepMoving);
        else m_phaser.setMaxFrequency(static_cast<T>(korStored(s.maxFrequency)), !m_bSweepMoving);
    }
    void onLoop(int32_t id) {
        const korcPhaserSettings& s = this->record().stage;
        korcPhaser<T, B>& p = m_phaser;
        switch (id) {
            case kIdRate:
                p.lfoIncrement = p.heldIncrement(static_cast<T>(korStored(s.lfoRate)));
                break;
            case kIdFeedback:
                p.feedbackGain = p.heldFeedback(static_cast<T>(korStored(s.feedback)));
                break;
            case kIdDepth: {
                const float wet = korHeld(s.depth, -1000.0f, 1000.0f) * 0.1f;
                p.wetGain = static_cast<T>(wet);
                p.dryGain = static_cast<T>(1.0f - wet);
                break;
            }
            case kIdWidth:
                p.setStereoPhase(static_cast<T>(korStored(s.stereoPhase)));
                break;
            case kIdFilterAmount:
                p.setFilterGain(static_cast<T>(korStored(s.filter.gain)));
                break;
            default:
                break;
        }
    }
    // The sine button: on stores the sine shape (0), off the ramp (1); the
    // tables follow at once.
    bool setSine(int32_t, float, int32_t, bool on) {
        this->record().stage.sweepShape = on ? 0 : 1;
        m_phaser.shape = this->record().stage.sweepShape;
        m_phaser.rebuildTables();
        return true;
    }
    bool getSine(int32_t, float*, int32_t*, bool* on) {
        if (on) *on = this->record().stage.sweepShape == 0;
        return true;
    }

    korcPhaser<T, B> m_phaser;
    int32_t m_lastChannels = 0;
    bool m_bSweepMoving = false;  // the sweep read from the sweep itself
};

KOR_MODULE_REGISTER(fx_03);
