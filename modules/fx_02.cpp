// Reverb with echo: per channel an echo loop (a line whose low-passed output
// is fed back) and a predelay line feed one reverb channel's ambience network
// (15 kHz low pass, four combs, two all-passes); three character sections
// colour the result and a wet/dry mix gives the output. The echo reaches the
// reverb only as the fed-back state, one sample after it was filtered.
#include <cstddef>
#include <span>

#include "modules/reverb/korReverbModules.h"

struct fx_02_record {
    float fLength;
    float fWetPercent;
    float fPredelayMs;
    korEqBandRecord character[3];
    float fEchoFeedback;
    float fEchoAmountDb;
    float fEchoMs;
    korEqBandRecord echoFilter;
    uint8_t reserved[32];
};
static_assert(sizeof(fx_02_record) == 200, "fx_02's payload is 200 bytes");
static_assert(offsetof(fx_02_record, character) == 12 && offsetof(fx_02_record, fEchoFeedback) == 120 &&
              offsetof(fx_02_record, echoFilter) == 132 && offsetof(fx_02_record, reserved) == 168);

namespace {
constexpr int32_t kIdLength = 24;
constexpr int32_t kIdWet = 162;
constexpr int32_t kIdPredelay = 140;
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
        r.fLength = 600.0f;
        r.fWetPercent = 5.0f;
        r.fPredelayMs = 25.0f;
        korReverbWriteSlot(r.character[0], 340.0f, 6.0f, 0.7f, 2);
        korReverbWriteSlot(r.character[1], 1300.0f, -6.0f, 0.5f, 1);
        korReverbWriteSlot(r.character[2], 3500.0f, 0.0f, 0.5f, 4);
        r.fEchoFeedback = 7.0f;
        r.fEchoAmountDb = -18.0f;
        r.fEchoMs = 370.0f;
        korReverbWriteSlot(r.echoFilter, 2100.0f, 0.0f, 0.7f, 4);
    }
};

template <typename T, int B>
class fx_02 : public korModuleFrame<fx_02<T, B>, fx_02_traits, T, B> {
    using Frame = korModuleFrame<fx_02, fx_02_traits, T, B>;

public:
    using Frame::Frame;

    static std::span<const korControl<fx_02>> controlTable() {
        using C = korControl<fx_02>;
        using K = korControlKind;
        using R = fx_02_record;
        static constexpr C k[] = {
            {.id = kIdLength, .kind = K::Float, .field = offsetof(R, fLength), .apply = &fx_02::onLength},
            {.id = kIdWet, .kind = K::Float, .field = offsetof(R, fWetPercent), .apply = &fx_02::onWet},
            {.id = kIdPredelay, .kind = K::Float, .field = offsetof(R, fPredelayMs), .apply = &fx_02::onLines},
            {.id = kIdEchoMs, .kind = K::Float, .field = offsetof(R, fEchoMs), .apply = &fx_02::onLines},
            {.id = kIdEchoFeedback, .kind = K::Float, .field = offsetof(R, fEchoFeedback), .apply = &fx_02::onEcho},
            {.id = kIdEchoAmount, .kind = K::Float, .field = offsetof(R, fEchoAmountDb), .apply = &fx_02::onEcho},
        };
        return k;
    }

    void onPrepare() {
        fx_02_record& r = this->record();
        const T rate = static_cast<T>(this->getSampleRate());
        onEcho(kIdEchoAmount);
        onEcho(kIdEchoFeedback);
        m_character.prepare(rate, r.character);
        korEqPrepareSection(m_echoFilter, rate, korHeldFilter(r.echoFilter.settings));
        m_bLines = true;
        for (int c = 0; c < 2; ++c) {
            m_channel[c].prepare(rate, static_cast<T>(korStored(r.fLength)) * static_cast<T>(0.001f), T(c));
            m_echoState[c] = T(0);
        }
        onLines(kIdEchoMs);
        onLines(kIdPredelay);
        onWet(kIdWet);
        this->setParameterFloat(kIdLength, korStored(r.fLength));
    }

    void OnUnprepare() override {
        m_bLines = false;
        for (int c = 0; c < 2; ++c) {
            m_echo[c].setLength(0);
            m_predelay[c].setLength(0);
        }
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* x) {
            korcDelayline<T, B>& echo = m_echo[c];
            korcDelayline<T, B>& predelay = m_predelay[c];
            korcReverbchannel<T, B>& channel = m_channel[c];
            T state = m_echoState[c];
            for (int32_t i = 0; i < frames; ++i) {
                const T in = x[i];
                const T s = state;
                const T e = echo.tick(in + s);
                state = m_echoFilter.tickBiquad(e, c) * m_feedbackGain;
                const T u = predelay.tick(in) + s * m_echoGain;
                const T q = m_character.tick(channel.tickAmbience(u), c);
                x[i] = in * m_dry + q * m_wet;
            }
            m_echoState[c] = state;
        });
    }

    int32_t tweakStages(Ux_tweakModuleDialog& d) { return m_character.tweakStages(d, this->record().character); }
    void OnTweakGenfilter(Ux_korTweakPage* page, int32_t index) override {
        m_character.tweakPage(page, index, this->record().character);
    }

private:
    void onLength(int32_t) { korReverbRetune(m_channel, korStored(this->record().fLength)); }
    void onWet(int32_t) { korReverbWetDry(this->record().fWetPercent, m_wet, m_dry); }
    void onEcho(int32_t id) {
        const fx_02_record& r = this->record();
        // A damaged feedback beyond the knob's 10 would run the loop away.
        if (id == kIdEchoFeedback) m_feedbackGain = static_cast<T>(korHeld(r.fEchoFeedback, -10.0f, 10.0f) * 0.1f);
        if (id == kIdEchoAmount) m_echoGain = korLevelToGain(static_cast<T>(korStored(r.fEchoAmountDb)));
    }
    // The lines exist from a prepare to the next unprepare; before, a time is
    // only stored.
    void onLines(int32_t id) {
        if (!m_bLines) return;
        const double rate = static_cast<double>(this->getSampleRate());
        const fx_02_record& r = this->record();
        for (int c = 0; c < 2; ++c) {
            if (id == kIdEchoMs) korReverbSizeLine(m_echo[c], rate, r.fEchoMs);
            else korReverbSizeLine(m_predelay[c], rate, r.fPredelayMs);
        }
    }

    korcDelayline<T, B> m_predelay[2];
    korcReverbchannel<T, B> m_channel[2];
    korReverbCharacter<T, B> m_character;
    T m_feedbackGain = T(0);
    T m_echoGain = T(0);
    T m_echoState[2] = {T(0), T(0)};
    korcGenfilter<T, B> m_echoFilter;
    korcDelayline<T, B> m_echo[2];
    T m_wet = T(0);
    T m_dry = T(1);
    bool m_bLines = false;
};

KOR_MODULE_REGISTER(fx_02);
