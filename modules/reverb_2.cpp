// Algorithmic room reverb: per channel a predelay line into one reverb
// channel (the modulated voice, six combs in parallel, three all-passes in
// series), then three character sections and a damping low pass, blended
// with the dry input. The channels differ by an alternating offset of their
// tap lengths.
#include <cstddef>
#include <span>

#include "modules/reverb/korReverbModules.h"

struct reverb_2_record {
    korReverbRecordHead head;
    float fModulation;
    float fDamping;
    uint8_t reserved[32];
};
static_assert(sizeof(reverb_2_record) == 160, "reverb_2's payload is 160 bytes");
static_assert(offsetof(reverb_2_record, fModulation) == 120 && offsetof(reverb_2_record, reserved) == 128);

namespace {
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
        r.head.fLength = 600.0f;
        r.head.fWetPercent = 5.0f;
        r.head.fPredelayMs = 70.0f;
        korReverbWriteSlot(r.head.character[0], 170.0f, 7.0f, 0.7f, 2);
        korReverbWriteSlot(r.head.character[1], 350.0f, 3.0f, 0.5f, 1);
        korReverbWriteSlot(r.head.character[2], 1500.0f, 6.0f, 0.5f, 1);
        r.fModulation = 2.0f;
        r.fDamping = 5.0f;
    }
};

template <typename T, int B>
class reverb_2 : public korTapReverbModule<reverb_2<T, B>, reverb_2_traits, T, B> {
    using Base = korTapReverbModule<reverb_2, reverb_2_traits, T, B>;
    friend Base;

public:
    using Base::Base;

    static std::span<const korFrame::Control<reverb_2>> controlTable() {
        using C = korFrame::Control<reverb_2>;
        using K = korControlKind;
        using R = reverb_2_record;
        static constexpr auto shared = Base::reverbRows();
        static constexpr C k[] = {
            shared[0], shared[1], shared[2],
            {.id = kIdModulation, .kind = K::Float, .field = offsetof(R, fModulation),
             .apply = &reverb_2::onModulation, .smooth = korSmooth::Linear},
            {.id = kIdDamping, .kind = K::Float, .field = offsetof(R, fDamping), .apply = &reverb_2::onDamping},
        };
        return k;
    }

    void onPrepare() {
        const T rate = static_cast<T>(this->getSampleRate());
        m_damping.setLowPass(rate, T(3000), static_cast<T>(0.5f));
        this->prepareReverb(rate);
        this->replayControls({Base::kIdLength, kIdModulation, kIdDamping});
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* x) {
            // At rest the predelay ticks as it is (or, at 0, is left out).
            korDelayFade<T, B>& fade = this->m_predelayFade[c];
            const bool idles = fade.idles();
            if (idles || fade.plain()) run<false>(x, frames, c, idles);
            else runMoving(x, frames, c);
        });
    }

private:
    template <bool Moving>
    void run(T* x, int32_t frames, int32_t c, bool idles) {
        korcDelayline<T, B>& predelay = this->m_predelay[c];
        korDelayFade<T, B>& fade = this->m_predelayFade[c];
        korcReverbchannel<T, B>& channel = this->m_channel[c];
        for (int32_t i = 0; i < frames; ++i) {
            const T in = x[i];
            const T p = Moving ? fade.tick(predelay, in) : (idles ? in : predelay.tick(in));
            const T y = this->m_character.tick(channel.tick(c, p), c);
            x[i] = this->m_dry * in + this->m_wet * m_damping.tickBiquad(y, c);
        }
    }
    // While the predelay moves; out of line and cold, so that the loop at
    // rest stays as it was.
    [[gnu::cold, gnu::noinline]] void runMoving(T* x, int32_t frames, int32_t c) { run<true>(x, frames, c, false); }

    // The voice of each channel is set up at the channel's rate (again after
    // a prepare at another rate, so its ring and oscillator follow the rate);
    // otherwise only its depth follows the control. Before the first prepare
    // the value is only stored.
    void onModulation(int32_t) {
        if (!this->m_bLines) return;
        const float v = korStored(this->record().fModulation);
        for (korcReverbchannel<T, B>& channel : this->m_channel) {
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
        // Held to the knob's 0..10 (10 kHz down to 500 Hz): a damaged value
        // cannot put the corner below 0 or past the rate.
        m_damping.setFrequency(T(10000) - T(950) * static_cast<T>(korHeld(this->record().fDamping, 0.0f, 10.0f)));
    }

    korcGenfilter<T, B> m_damping;
};

KOR_MODULE_REGISTER(reverb_2);
