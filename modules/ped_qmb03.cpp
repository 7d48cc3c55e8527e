// Three-stage diode distortion with a sagging supply: an input high pass
// whose corner follows Gain, a mid peak whose depth follows Turbo, a gain
// pot network, three odd-symmetric diode stages each followed by a low pass
// and a DC block, a low shelf that also follows Gain, and a tone shelf. A
// modelled supply is loaded by the signal; its level and two smoothed copies
// of it scale the signal after each clipping stage, so a harder-driven pedal
// loses level and compresses. Sag sets how hard the supply is loaded.
#include <cmath>
#include <cstddef>
#include <span>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcDiode.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcPowerSupply.h"
#include "primitives/korModeling/korcSignalSplit.h"

// The control table reaches these fields by byte offset. The reserved bytes complete the size
// checked below: 6 * 4 + 128 = 152.
struct korQmb03Record {
    float gain;   // 0..10
    float turbo;  // 0..10
    float sag;    // 0..10
    float tone;   // 0..10
    float mixPercent;
    float levelDb;
    uint8_t reserved[128];
};
static_assert(sizeof(korQmb03Record) == 152, "the ped_qmb03 record is 152 bytes");

namespace qmb03 {
// The second id of a pair is the alias in the control table and the one the panel's rows use; Sag
// has the single id 154 for both.
constexpr int32_t kIdGain = 106, kIdGainPedal = 234;
constexpr int32_t kIdTurbo = 107, kIdTurboPedal = 235;
constexpr int32_t kIdSag = 154;
constexpr int32_t kIdTone = 3, kIdTonePedal = 240;
constexpr int32_t kIdMix = 141, kIdMixPedal = 241;
constexpr int32_t kIdLevel = 28, kIdLevelPedal = 236;
}  // namespace qmb03

struct ped_qmb03_traits : korStompboxTraits {
    static constexpr const char* kName = "ped_qmb03";
    static constexpr const char* kPanel = "ped_qmb03_gui";
    using Record = korQmb03Record;
    static void writeDefaults(Record& r) {
        r.gain = 3.0f;
        r.turbo = 0.0f;
        r.sag = 0.0f;
        r.tone = 5.0f;
        r.mixPercent = 100.0f;
        r.levelDb = 0.0f;
    }
};

// The private handlers turn stored control values into filter settings and plain gains; process()
// reads those and keeps its running state per channel.
template <typename T, int B>
class ped_qmb03 : public korModuleFrame<ped_qmb03<T, B>, ped_qmb03_traits, T, B> {
    using Frame = korModuleFrame<ped_qmb03, ped_qmb03_traits, T, B>;

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<ped_qmb03>> controlTable() {
        using namespace qmb03;
        using C = korFrame::Control<ped_qmb03>;
        using K = korControlKind;
        using R = korQmb03Record;
        // Static, because the returned span only points at the table. Mix and level, which scale
        // the output directly, are the two rows that ask for smoothing.
        static constexpr C k[] = {
            {.id = kIdGain, .kind = K::Float, .field = offsetof(R, gain), .apply = &ped_qmb03::onGain,
             .alias = kIdGainPedal},
            {.id = kIdTurbo, .kind = K::Float, .field = offsetof(R, turbo), .apply = &ped_qmb03::onTurbo,
             .alias = kIdTurboPedal},
            {.id = kIdSag, .kind = K::Float, .field = offsetof(R, sag), .apply = &ped_qmb03::onSag},
            {.id = kIdTone, .kind = K::Float, .field = offsetof(R, tone), .apply = &ped_qmb03::onTone,
             .alias = kIdTonePedal},
            {.id = kIdMix, .kind = K::Float, .field = offsetof(R, mixPercent), .apply = &ped_qmb03::onMix,
             .alias = kIdMixPedal, .smooth = korSmooth::Linear},
            {.id = kIdLevel, .kind = K::Float, .field = offsetof(R, levelDb), .apply = &ped_qmb03::onLevel,
             .alias = kIdLevelPedal, .smooth = korSmooth::Decibel},
        };
        return k;
    }

    // Every filter is designed at the current sample rate before the replay at the end, because
    // the handlers only move the frequency or gain of an existing design.
    void onPrepare() {
        using namespace qmb03;
        const T fs = static_cast<T>(this->getSampleRate());
        const T wiper = T(0.1) * static_cast<T>(this->heldFloat(kIdGain, 0.0f, 10.0f));
        m_gainSplit1.setup(fs, T(1000000), static_cast<T>(1.2e-10), wiper, T(-1), true, 0);
        m_gainSplit2.setup(fs, T(1000000), static_cast<T>(1.2e-10), wiper, T(-1), true, 0);
        korcDiodeSettings d;
        korcDiodeSettings::setDefaults(9, &d);
        m_diode[0].setStruct(fs, d, true);
        m_diode[1].setStruct(fs, d, true);
        korcDiodeSettings::setDefaults(10, &d);
        m_diode[2].setStruct(fs, d, true);
        korcPowerSupplySettings supply;
        supply.supplyTemplate = 2;
        supply.drain = 0.01f;
        supply.chargeSpeed = 0.0002f;
        supply.tapCapacitance = 15.0f;
        supply.influenceSet = KOR_TRUE;
        supply.influence = 0.1f;
        m_supply.setStruct(fs, &supply);
        m_dcBlock[0].setHighPass(fs, T(20), T(0.5));
        m_dcBlock[1].setHighPass(fs, T(20), T(0.5));
        m_dcBlock[2].setHighPass(fs, T(60), T(0.5));
        // Only the first corner, 1500 Hz, lasts: onGain sets the other two from the Gain control.
        m_clipLowPass[0].setLowPass(fs, T(1500), T(0.5));
        m_clipLowPass[1].setLowPass(fs, T(1100), T(0.5));
        m_clipLowPass[2].setLowPass(fs, T(2650), T(0.5));
        m_inputHighPass.setHighPass(fs, T(720), T(0.5));
        m_lowShelf.setLowShelf(fs, T(100), T(6), T(0.5));
        m_turboGain = m_sagGain = m_sagDrive = T(1);
        m_toneShelf.setHighShelf(fs, T(1200), T(0), T(0.5));
        m_turboPeak.setPeaking(fs, T(1400), T(0), T(0.5));
        this->replayControls({kIdGain, kIdSag, kIdTurbo, kIdTone, kIdLevel, kIdMix});
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        const T wet = T(0.5) * m_wetGain;
        const T dry = T(10) * m_dryGain;
        // Drive into the last diode stage: with Gain up to 5 and Turbo at 0 it is 10 * 1 * 0.5 =
        // 5; with both at 10 it is 10 * 10 * 1 = 100.
        const T third = T(10) * m_turboGain * m_gainSplit2.mix;
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* s) {
            for (int32_t i = 0; i < frames; ++i) {
                const T x = s[i];
                // The supply is read before this sample loads it further down, so its levels
                // reflect the signal up to the previous sample. That delay lets the output act on
                // its own gain without a circular calculation.
                const T s1 = m_supply.getTapLevel(1, c);
                const T s2 = m_supply.getTapLevel(2, c);
                const T v = m_supply.levels[0][c];
                const T b = m_turboPeak.tickBiquad(m_inputHighPass.tickFirstOrder(x, c), c);
                const T e = m_diode[0].lookupSymmetric(m_gainSplit1.tickFirstOrderMix(T(7) * b, c), c);
                // The stages run around a bias of 5 that the DC blocks take
                // out again; it is left out here, so that a start from rest
                // does not thump while those blocks settle.
                const T g = m_dcBlock[0].tickFirstOrder(m_clipLowPass[0].tickFirstOrder(e, c), c);
                const T h = m_diode[1].lookupSymmetric(T(7) * g * s2, c);
                const T k = m_dcBlock[1].tickFirstOrder(m_clipLowPass[1].tickFirstOrder(h, c), c);
                const T q = m_diode[2].lookupSymmetric(third * k * s1, c);
                const T r1 = m_dcBlock[2].tickFirstOrder(m_clipLowPass[2].tickFirstOrder(q, c), c);
                const T r = m_lowShelf.tickFirstOrder(r1 * v, c);
                // The load is taken ahead of the tone shelf, the mix and the output gain, so Tone,
                // Mix and Level do not change how far the supply drops. At Sag 0 the drive is 0.
                m_supply.tick(korFlush(m_sagDrive * r), c);
                const T y = m_toneShelf.tickFirstOrder(r * m_sagGain, c);
                s[i] = (wet * y + dry * x) * m_outputGain;
            }
        });
    }

private:
    void onGain(int32_t) {
        const T g = static_cast<T>(this->heldFloat(qmb03::kIdGain, 0.0f, 10.0f));
        // The two splits take turns: the first rises from 0.1 and stops at 0.5 from Gain 4 on, the
        // second holds 0.5 up to Gain 5 and then rises to 1.
        m_gainSplit1.setMix(std::min(T(0.1) * g + T(0.1), T(0.5)));
        m_gainSplit2.setMix(std::max(T(0.1) * g, T(0.5)));
        // More gain lets less bass into the first diode: the corner is 80 Hz at Gain 0, 290 Hz at
        // 3 and 780 Hz at 10. The shelf stays at 0.66 of it, 191.4 Hz at Gain 3, with a 4.8 dB
        // boost there.
        m_inputHighPass.setFrequency(T(80) + T(70) * g);
        m_lowShelf.setFrequency(T(0.66) * (T(80) + T(70) * g));
        m_lowShelf.setGain(T(6) - T(0.4) * g);
        m_clipLowPass[1].setFrequency(T(2000) - T(100) * g);
        m_clipLowPass[2].setFrequency(T(2000) - T(100) * g);
        // onLevel subtracts Gain from the output level, so the level is sent again; otherwise the
        // cut for the old Gain would stay in force.
        this->setParameterFloat(qmb03::kIdLevel, this->usedFloat(qmb03::kIdLevel));
    }
    void onTurbo(int32_t) {
        const T tb = static_cast<T>(this->heldFloat(qmb03::kIdTurbo, 0.0f, 10.0f));
        // The peak goes from an 8 dB boost at Turbo 0 to a 2 dB cut at 10, while the third stage's
        // drive rises 2 dB per step.
        m_turboPeak.setGain(T(8) - tb);
        m_turboGain = korLevelToGain(T(2) * tb);
        this->setParameterFloat(qmb03::kIdLevel, this->usedFloat(qmb03::kIdLevel));
    }
    void onSag(int32_t) {
        const T sg = static_cast<T>(this->heldFloat(qmb03::kIdSag, 0.0f, 10.0f));
        // Makeup grows with the load: at Sag 10 the supply drive is 25 and the makeup 6.7 dB, a
        // factor of about 2.16.
        m_sagDrive = T(2.5) * sg;
        m_sagGain = korLevelToGain(T(0.67) * sg);
    }
    void onTone(int32_t) {
        const T t = static_cast<T>(this->heldFloat(qmb03::kIdTone, 0.0f, 10.0f));
        // Tone 5 is flat, 0 gives -10 dB at 2000 Hz and 10 gives +10 dB at 1000 Hz, so the shelf
        // reaches lower as it is turned up.
        m_toneShelf.setGain((t - T(5)) * T(2));
        m_toneShelf.setFrequency(T(2000) - T(100) * t);
    }
    // Level less 8 dB, 1 dB per Gain step and 0.5 dB per Turbo step.
    void onLevel(int32_t) {
        using namespace qmb03;
        // With the defaults this is 0 - 8 - (3 + 0) = -11 dB, a factor of about 0.28. The lowest
        // float as lower bound leaves quiet levels unlimited; the top is held at 60 dB.
        const float d = this->heldFloat(kIdLevel, -3.4028235e38f, 60.0f) - 8.0f -
                        (this->heldFloat(kIdGain, 0.0f, 10.0f) + 0.5f * this->heldFloat(kIdTurbo, 0.0f, 10.0f));
        m_outputGain = korLevelToGain(static_cast<T>(d));
    }
    void onMix(int32_t) {
        const T m = static_cast<T>(this->heldFloat(qmb03::kIdMix, 0.0f, 100.0f));
        m_wetGain = T(0.01) * m;
        m_dryGain = T(1) - T(0.01) * m;
    }

    T m_outputGain = 0;
    korcDiode<T, B> m_diode[3];
    korcSignalSplit<T, B> m_gainSplit1;
    korcSignalSplit<T, B> m_gainSplit2;
    korcGenfilter<T, B> m_clipLowPass[3];
    korcGenfilter<T, B> m_dcBlock[3];
    korcGenfilter<T, B> m_inputHighPass;
    korcGenfilter<T, B> m_lowShelf;
    T m_turboGain = 1;
    korcPowerSupply<T, B> m_supply;
    T m_sagDrive = 1;
    T m_sagGain = 1;
    korcGenfilter<T, B> m_toneShelf;
    korcGenfilter<T, B> m_turboPeak;
    T m_wetGain = 1;
    T m_dryGain = 0;
};

KOR_MODULE_REGISTER(ped_qmb03);
