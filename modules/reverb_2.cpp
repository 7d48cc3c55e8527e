// Algorithmic room reverb: per channel a predelay line into one reverb
// channel (the modulated voice, six combs in parallel, three all-passes in
// series), then three character sections and a damping low pass, blended
// with the dry input. The channels differ by an alternating offset of their
// tap lengths.
#include <cstddef>
#include <span>

#include "modules/reverb/korReverbModules.h"

struct reverb_2_record {
    float fLength;
    float fWetPercent;
    float fPredelayMs;
    korEqBandRecord character[3];
    float fModulation;
    float fDamping;
    uint8_t reserved[32];
};
static_assert(sizeof(reverb_2_record) == 160, "reverb_2's payload is 160 bytes");
static_assert(offsetof(reverb_2_record, character) == 12 && offsetof(reverb_2_record, fModulation) == 120 &&
              offsetof(reverb_2_record, reserved) == 128);

namespace {
constexpr int32_t kIdLength = 24;
constexpr int32_t kIdWet = 162;
constexpr int32_t kIdPredelay = 140;
constexpr int32_t kIdModulation = 144;
constexpr int32_t kIdDamping = 168;
}  // namespace

struct reverb_2_traits : korTraitsDefaults {
    static constexpr const char* kName = "reverb_2";
    static constexpr int32_t kCategory = KOR_CATEGORY_EFFECTS;
    static constexpr const char* kPanel = "reverb_2_gui";
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_STEREO;
    using Record = reverb_2_record;
    static void writeDefaults(Record& r) {
        r.fLength = 600.0f;
        r.fWetPercent = 5.0f;
        r.fPredelayMs = 70.0f;
        korReverbWriteSlot(r.character[0], 170.0f, 7.0f, 0.7f, 2);
        korReverbWriteSlot(r.character[1], 350.0f, 3.0f, 0.5f, 1);
        korReverbWriteSlot(r.character[2], 1500.0f, 6.0f, 0.5f, 1);
        r.fModulation = 2.0f;
        r.fDamping = 5.0f;
    }
};

template <typename T, int B>
class reverb_2 : public korModuleFrame<reverb_2<T, B>, reverb_2_traits, T, B> {
    using Frame = korModuleFrame<reverb_2, reverb_2_traits, T, B>;

public:
    using Frame::Frame;

    static std::span<const korControl<reverb_2>> controlTable() {
        using C = korControl<reverb_2>;
        using K = korControlKind;
        using R = reverb_2_record;
        static constexpr C k[] = {
            {.id = kIdLength, .kind = K::Float, .field = offsetof(R, fLength), .apply = &reverb_2::onLength},
            {.id = kIdWet, .kind = K::Float, .field = offsetof(R, fWetPercent), .apply = &reverb_2::onWet},
            {.id = kIdPredelay, .kind = K::Float, .field = offsetof(R, fPredelayMs), .apply = &reverb_2::onPredelay},
            {.id = kIdModulation, .kind = K::Float, .field = offsetof(R, fModulation),
             .apply = &reverb_2::onModulation},
            {.id = kIdDamping, .kind = K::Float, .field = offsetof(R, fDamping), .apply = &reverb_2::onDamping},
        };
        return k;
    }

    void onPrepare() {
        reverb_2_record& r = this->record();
        const T rate = static_cast<T>(this->getSampleRate());
        m_character.prepare(rate, r.character);
        m_damping.setLowPass(rate, T(3000), static_cast<T>(0.5f));
        for (int c = 0; c < 2; ++c)
            m_channel[c].prepare(rate, static_cast<T>(korStored(r.fLength)) * static_cast<T>(0.001f), T(c));
        m_bLines = true;
        onPredelay(kIdPredelay);
        onWet(kIdWet);
        this->replayControls({kIdLength, kIdModulation, kIdDamping});
    }

    void OnUnprepare() override {
        m_bLines = false;
        for (korcDelayline<T, B>& line : m_predelay) line.setLength(0);
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* x) {
            korcDelayline<T, B>& predelay = m_predelay[c];
            korcReverbchannel<T, B>& channel = m_channel[c];
            for (int32_t i = 0; i < frames; ++i) {
                const T in = x[i];
                const T y = m_damping.tickBiquad(m_character.tick(channel.tick(c, predelay.tick(in)), c), c);
                x[i] = m_dry * in + m_wet * y;
            }
        });
    }

    int32_t tweakStages(Ux_tweakModuleDialog& d) { return m_character.tweakStages(d, this->record().character); }
    void OnTweakGenfilter(Ux_korTweakPage* page, int32_t index) override {
        m_character.tweakPage(page, index, this->record().character);
    }

private:
    void onLength(int32_t) { korReverbRetune(m_channel, korStored(this->record().fLength)); }
    void onWet(int32_t) { korReverbWetDry(this->record().fWetPercent, m_wet, m_dry); }
    // The lines exist from a prepare to the next unprepare; before, a time is
    // only stored.
    void onPredelay(int32_t) {
        if (!m_bLines) return;
        for (korcDelayline<T, B>& line : m_predelay)
            korReverbSizeLine(line, static_cast<double>(this->getSampleRate()), this->record().fPredelayMs);
    }
    // The voice of each channel is set up at the channel's rate (again after
    // a prepare at another rate, so its ring and oscillator follow the rate);
    // otherwise only its depth follows the control. Before the first prepare
    // the value is only stored.
    void onModulation(int32_t) {
        if (!m_bLines) return;  // not prepared: only stored
        const float v = korStored(this->record().fModulation);
        for (korcReverbchannel<T, B>& channel : m_channel) {
            korcVoice<T, B>& voice = channel.voice;
            if (!voice.isSetUp || voice.sampleRate != channel.sampleRate) {
                const float setup[8] = {1.2f, v * 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
                voice.setup(channel.sampleRate, setup);
            } else {
                voice.setDepth(static_cast<T>(v * 0.5f));
            }
        }
    }
    void onDamping(int32_t) {
        m_damping.setFrequency(T(10000) - T(950) * static_cast<T>(korStored(this->record().fDamping)));
    }

    korcDelayline<T, B> m_predelay[2];
    korcReverbchannel<T, B> m_channel[2];
    korReverbCharacter<T, B> m_character;
    korcGenfilter<T, B> m_damping;
    T m_wet = T(0);
    T m_dry = T(1);
    bool m_bLines = false;
};

KOR_MODULE_REGISTER(reverb_2);
