// Reverb with echo: per channel an echo loop (a line whose low-passed output
// is fed back) and a predelay line feed one reverb channel's ambience network
// (15 kHz low pass, four combs, two all-passes); three character sections
// colour the result and a wet/dry mix gives the output. The echo reaches the
// reverb only as the fed-back state, one sample after it was filtered.
#include <algorithm>
#include <cstddef>
#include <span>

#include "modules/reverb/korReverbModules.h"

struct fx_02_record {
    korReverbRecordHead head;
    float fEchoFeedback;
    float fEchoAmountDb;
    float fEchoMs;
    korEqBandRecord echoFilter;
    uint8_t reserved[32];
};
static_assert(sizeof(fx_02_record) == 200, "fx_02's payload is 200 bytes");
static_assert(offsetof(fx_02_record, fEchoFeedback) == 120 && offsetof(fx_02_record, echoFilter) == 132 &&
              offsetof(fx_02_record, reserved) == 168);

namespace {
constexpr int32_t kIdEchoMs = 70;
constexpr int32_t kIdEchoFeedback = 142;
constexpr int32_t kIdEchoAmount = 72;
}  // namespace

struct fx_02_traits : korTraitsDefaults {
    static constexpr const char* kName = "fx_02";
    static constexpr int32_t kCategory = KOR_CATEGORY_EFFECTS;
    static constexpr const char* kPanel = "fx_02_gui";
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_STEREO;
    using Record = fx_02_record;
    // The named fields; the reserved bytes and the slots' spare bytes stay.
    static void writeDefaults(Record& r) {
        r.head.fLength = 600.0f;
        r.head.fWetPercent = 5.0f;
        r.head.fPredelayMs = 25.0f;
        korReverbWriteSlot(r.head.character[0], 340.0f, 6.0f, 0.7f, 2);
        korReverbWriteSlot(r.head.character[1], 1300.0f, -6.0f, 0.5f, 1);
        korReverbWriteSlot(r.head.character[2], 3500.0f, 0.0f, 0.5f, 4);
        r.fEchoFeedback = 7.0f;
        r.fEchoAmountDb = -18.0f;
        r.fEchoMs = 370.0f;
        korReverbWriteSlot(r.echoFilter, 2100.0f, 0.0f, 0.7f, 4);
    }
};

template <typename T, int B>
class fx_02 : public korTapReverbModule<fx_02<T, B>, fx_02_traits, T, B> {
    using Base = korTapReverbModule<fx_02, fx_02_traits, T, B>;
    friend Base;

public:
    using Base::Base;

    static std::span<const korFrame::Control<fx_02>> controlTable() {
        using C = korFrame::Control<fx_02>;
        using K = korControlKind;
        using R = fx_02_record;
        static constexpr auto shared = Base::reverbRows();
        static constexpr C k[] = {
            shared[0], shared[1], shared[2],
            {.id = kIdEchoMs, .kind = K::Float, .field = offsetof(R, fEchoMs), .apply = &fx_02::onEchoLines},
            {.id = kIdEchoFeedback, .kind = K::Float, .field = offsetof(R, fEchoFeedback), .apply = &fx_02::onEcho},
            {.id = kIdEchoAmount, .kind = K::Float, .field = offsetof(R, fEchoAmountDb), .apply = &fx_02::onEcho},
        };
        return k;
    }

    void onPrepare() {
        const T rate = static_cast<T>(this->getSampleRate());
        onEcho(kIdEchoAmount);
        onEcho(kIdEchoFeedback);
        korEqPrepareSection(m_echoFilter, rate, korHeldFilter(this->record().echoFilter.settings));
        this->prepareReverb(rate);
        m_echoState[0] = m_echoState[1] = T(0);
        for (int c = 0; c < 2; ++c) korReverbOpenLine(m_echo[c], m_echoFade[c], static_cast<double>(rate));
        onEchoLines(kIdEchoMs);
        this->setParameterFloat(Base::kIdLength, korStored(this->head().fLength));
    }

    void OnUnprepare() override {
        Base::OnUnprepare();
        for (korcDelayline<T, B>& line : m_echo) line.setLength(0);
    }
    // The pre-delay, or the echo line when it is longer.
    int32_t getHeldSamples() override {
        int32_t n = Base::getHeldSamples();
        for (const korDelayFade<T, B>& fade : m_echoFade) n = std::max(n, fade.held());
        return n;
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* x) {
            // At rest both lines tick as they are (or, at 0, are left out).
            korDelayFade<T, B>& echoFade = m_echoFade[c];
            korDelayFade<T, B>& predelayFade = this->m_predelayFade[c];
            const bool echoIdles = echoFade.idles(), predelayIdles = predelayFade.idles();
            if ((echoIdles || echoFade.plain()) && (predelayIdles || predelayFade.plain()))
                run<false>(x, frames, c, echoIdles, predelayIdles);
            else
                runMoving(x, frames, c);
        });
    }

private:
    template <bool Moving>
    void run(T* x, int32_t frames, int32_t c, bool echoIdles, bool predelayIdles) {
        korcDelayline<T, B>& echo = m_echo[c];
        korDelayFade<T, B>& echoFade = m_echoFade[c];
        korcDelayline<T, B>& predelay = this->m_predelay[c];
        korDelayFade<T, B>& predelayFade = this->m_predelayFade[c];
        korcReverbchannel<T, B>& channel = this->m_channel[c];
        T state = m_echoState[c];
        for (int32_t i = 0; i < frames; ++i) {
            const T in = x[i];
            const T s = state;
            const T e = Moving ? echoFade.tick(echo, in + s) : (echoIdles ? in + s : echo.tick(in + s));
            state = m_echoFilter.tickBiquad(e, c) * m_feedbackGain;
            const T p = Moving ? predelayFade.tick(predelay, in) : (predelayIdles ? in : predelay.tick(in));
            const T u = p + s * m_echoGain;
            const T q = this->m_character.tick(channel.tickAmbience(u), c);
            x[i] = in * this->m_dry + q * this->m_wet;
        }
        m_echoState[c] = state;
    }
    // While a time moves; out of line and cold, so that the loop at rest
    // stays as it was.
    [[gnu::cold, gnu::noinline]] void runMoving(T* x, int32_t frames, int32_t c) { run<true>(x, frames, c, false, false); }

    void onEcho(int32_t id) {
        const fx_02_record& r = this->record();
        // A damaged feedback beyond the knob's 10 would run the loop away.
        if (id == kIdEchoFeedback) m_feedbackGain = static_cast<T>(korHeld(r.fEchoFeedback, -10.0f, 10.0f) * 0.1f);
        if (id == kIdEchoAmount) m_echoGain = korLevelToGain(static_cast<T>(korStored(r.fEchoAmountDb)));
    }
    // The frame moves the time; each line crosses to it.
    void onEchoLines(int32_t) {
        if (!this->m_bLines) return;
        for (int c = 0; c < 2; ++c)
            korReverbMoveLine(m_echo[c], m_echoFade[c], static_cast<double>(this->getSampleRate()),
                              this->record().fEchoMs, !this->controlsMove());
    }

    T m_feedbackGain = T(0);
    T m_echoGain = T(0);
    T m_echoState[2] = {T(0), T(0)};
    korcGenfilter<T, B> m_echoFilter;
    korcDelayline<T, B> m_echo[2];
    korDelayFade<T, B> m_echoFade[2];
};

KOR_MODULE_REGISTER(fx_02);
