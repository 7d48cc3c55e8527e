// Slope diode distortion: a pre gain, then a slope stage that differentiates
// the signal, bends its rising slopes by a diode curve, integrates it again
// with a slow leak and high-passes it, with feedback from the stage's output
// to its input; a post gain drives an asymmetric pair of diode clippers (one
// per half wave, scaled differently), a 2300 Hz low pass smooths the result
// and a dry/wet mix and the output level close the chain. The output level
// falls by half the sum of the two gains in dB.
#include <cmath>
#include <cstddef>
#include <span>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcDiffint.h"
#include "primitives/korModeling/korcDiode.h"
#include "primitives/korModeling/korcGenfilter.h"

struct korQmb04Record {
    float preGain;   // 0..10
    float postGain;  // 0..10
    float mixPercent;
    float levelDb;
    float feedback;  // -1..1
    uint8_t reserved[128];
};
static_assert(sizeof(korQmb04Record) == 148, "the ped_qmb04 record is 148 bytes");

namespace qmb04 {
constexpr int32_t kIdPreGain = 234, kIdPostGain = 235, kIdLevel = 236, kIdMix = 241, kIdFeedback = 233;
}

struct ped_qmb04_traits : korStompboxTraits {
    static constexpr const char* kName = "ped_qmb04";
    static constexpr const char* kPanel = "ped_qmb04_gui";
    using Record = korQmb04Record;
    static void writeDefaults(Record& r) {
        r.preGain = 3.0f;
        r.postGain = 3.0f;
        r.mixPercent = 100.0f;
        r.levelDb = 0.0f;
        r.feedback = -0.5f;
    }
};

template <typename T, int B>
class ped_qmb04 : public korModuleFrame<ped_qmb04<T, B>, ped_qmb04_traits, T, B> {
    using Frame = korModuleFrame<ped_qmb04, ped_qmb04_traits, T, B>;

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<ped_qmb04>> controlTable() {
        using namespace qmb04;
        using C = korFrame::Control<ped_qmb04>;
        using K = korControlKind;
        using R = korQmb04Record;
        static constexpr C k[] = {
            {.id = kIdPreGain, .kind = K::Float, .field = offsetof(R, preGain), .apply = &ped_qmb04::onGains},
            {.id = kIdPostGain, .kind = K::Float, .field = offsetof(R, postGain), .apply = &ped_qmb04::onGains},
            {.id = kIdLevel, .kind = K::Float, .field = offsetof(R, levelDb), .apply = &ped_qmb04::onLevel, .smooth = korSmooth::Decibel},
            {.id = kIdMix, .kind = K::Float, .field = offsetof(R, mixPercent), .apply = &ped_qmb04::onMix, .smooth = korSmooth::Linear},
            {.id = kIdFeedback, .kind = K::Float, .field = offsetof(R, feedback), .apply = &ped_qmb04::onFeedback},
        };
        return k;
    }

    void onPrepare() {
        using namespace qmb04;
        const T fs = static_cast<T>(this->getSampleRate());
        m_slope.setup(fs, T(420), T(16000));
        m_slope.leak = m_slope.fastLeak;  // 0.999 per sample at 44.1 kHz
        korcDiodeSettings d;
        korcDiodeSettings::setDefaults(9, &d);
        m_positiveClipper.setStruct(fs, d, true);
        m_negativeClipper.setStruct(fs, d, true);
        korcDiodeSettings::setDefaults(1, &d);
        m_slopeClipper.setStruct(fs, d, true);
        m_inputHighPass.setHighPass(fs, T(72), T(0.5));
        m_outputLowPass.setLowPass(fs, std::min(T(2300), T(0.49) * fs), T(0.5));
        m_feedbackState[0] = m_feedbackState[1] = T(0);
        this->replayControls({kIdPreGain, kIdPostGain, kIdLevel, kIdMix, kIdFeedback});
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        const T pre = T(200) * m_inputGain;
        const T post = T(0.25) * m_drive;
        const T dry = T(2) * m_dryGain;
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* s) {
            for (int32_t i = 0; i < frames; ++i) {
                const T x = s[i];
                const T w = m_inputHighPass.tickFirstOrder(pre * x, c) + m_feedbackState[c];
                T e = m_slope.differentiate(c, m_slope.lowPass.tickFirstOrder(w, c));
                if (e >= T(0)) e = m_slopeClipper.lookupSymmetric(e, c);  // rising slopes only
                const T z2 = m_slope.highPass.tickFirstOrder(m_slope.integrate(c, e), c);
                m_feedbackState[c] = m_feedbackGain * z2;
                T m = post * z2;
                if (m >= T(0)) m = m_positiveClipper.lookupSymmetric(m, c);
                T k = T(-0.25) * m;
                if (k >= T(0)) k = m_negativeClipper.lookupSymmetric(k, c);
                const T o = m_outputLowPass.tickFirstOrder(T(-2) * k, c);
                s[i] = (dry * x + m_wetGain * o) * m_outputGain;
            }
        });
    }

private:
    // Stored values are used within bounds far outside the controls' ranges
    // (gains +-100, mix +-10000 %, feedback +-1), so that a damaged record or
    // an automation value of 1e30 cannot drive the chain or its feedback
    // loop to infinity.
    static constexpr float kMaxGain = 100.0f;
    void onGains(int32_t) {
        const T input = static_cast<T>(korHeld(this->m_record.preGain, -kMaxGain, kMaxGain) * 0.1f);
        // The slope stage's leaky integrator remembers its input for tens of
        // milliseconds: a pre gain taken down takes that memory down with
        // it, as if the stage had been fed at the new gain (what a render
        // held there plays), so that a level raised after it does not lift
        // the tail of the louder input out of a pedal whose input is shut.
        if (std::fabs(input) < std::fabs(m_inputGain) && input * m_inputGain >= T(0)) scaleSlopeState(input / m_inputGain);
        m_inputGain = input;
        m_drive = static_cast<T>(korHeld(this->m_record.postGain, -kMaxGain, kMaxGain) * 0.1f);
        this->setParameterFloat(qmb04::kIdLevel, this->usedFloat(qmb04::kIdLevel));
    }
    // The linear states ahead of the output clippers, by r (0..1).
    void scaleSlopeState(T r) {
        const auto scale = [r](korcGenfilter<T, B>& f) {
            for (int c = 0; c < 2; ++c) {
                f.x1[c] *= r;
                f.x2[c] *= r;
                f.y1[c] *= r;
                f.y2[c] *= r;
            }
        };
        scale(m_inputHighPass);
        scale(m_slope.lowPass);
        scale(m_slope.highPass);
        for (int c = 0; c < 2; ++c) {
            m_slope.prev[c] *= r;
            m_slope.acc[c] *= r;
            m_feedbackState[c] *= r;
        }
    }
    // Level + 4 dB less half the sum of the gains.
    void onLevel(int32_t) {
        using namespace qmb04;
        const float d = this->usedFloat(kIdLevel) + 4.0f -
                        (0.5f * this->usedFloat(kIdPostGain) + 0.5f * this->usedFloat(kIdPreGain));
        m_outputGain = korLevelToGain(static_cast<T>(d));
    }
    void onMix(int32_t) {
        m_wetGain = static_cast<T>(korHeld(this->m_record.mixPercent, -1.0e4f, 1.0e4f) * 0.01f);
        m_dryGain = T(1) - m_wetGain;
    }
    void onFeedback(int32_t) { m_feedbackGain = static_cast<T>(korHeld(this->m_record.feedback, -1.0f, 1.0f)); }

    T m_outputGain = 0;
    korcDiode<T, B> m_positiveClipper;
    korcDiode<T, B> m_negativeClipper;
    korcDiode<T, B> m_slopeClipper;
    korcDiffint<T, B> m_slope;
    T m_inputGain = 0;
    T m_drive = 0;
    T m_wetGain = 1;
    T m_dryGain = 0;
    korcGenfilter<T, B> m_inputHighPass;
    korcGenfilter<T, B> m_outputLowPass;
    T m_feedbackGain = 0;
    T m_feedbackState[2] = {0, 0};
};

KOR_MODULE_REGISTER(ped_qmb04);
