// Distortion stomp box: a first gain stage with rails, whose band is set by a
// pre-shape high pass, adds its input back; a second stage, band-limited by a
// high pass and a low pass that the gain knob retunes, drives rails and a
// diode clipper; a tone stack and a post filter shape the result before the
// dry/wet blend and the output level.
#include <cmath>
#include <cstddef>
#include <span>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/core/korEditorServices.h"
#include "primitives/korModeling/korcDiode.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcTonestack.h"

// A filter record followed by 16 bytes the module never reads.
struct korOd2FilterSlot {
    korcFilterSettings filter;
    uint8_t reserved[16];
};
static_assert(sizeof(korOd2FilterSlot) == 36);

struct korOd2Record {
    korOd2FilterSlot preShape;  // section 0
    float gain;                 // knob 0..10
    korOd2FilterSlot lowPass;   // section 1, retuned by the gain
    korOd2FilterSlot highPass;  // section 2, retuned by the gain
    korOd2FilterSlot post;      // section 3
    korOd2FilterSlot unused;    // stored, applied by no stage
    korcTonestackSettings toneStack;
    float volumeDb;
    float mixPercent;
    uint8_t reserved[64];
};
static_assert(sizeof(korOd2Record) == 404, "the ped_od2 record is 404 bytes");
static_assert(offsetof(korOd2Record, gain) == 36 && offsetof(korOd2Record, post) == 112 &&
              offsetof(korOd2Record, toneStack) == 184 && offsetof(korOd2Record, volumeDb) == 332 &&
              offsetof(korOd2Record, mixPercent) == 336);

namespace od2 {
constexpr int32_t kIdGain = 149, kIdGainPedal = 234;
constexpr int32_t kIdVolume = 28, kIdVolumePedal = 236;
constexpr int32_t kIdBass = 1, kIdBassPedal = 237;
constexpr int32_t kIdMid = 2, kIdMidPedal = 238;
constexpr int32_t kIdTreble = 3, kIdTreblePedal = 239;
constexpr int32_t kIdMix = 141, kIdMixPedal = 241;

// Gain knob to the corners of the second stage's low pass and high pass.
constexpr float kGainKnob[6] = {10, 9, 8, 7, 5, 0};
constexpr float kLowPassHz[6] = {3500, 3000, 2500, 1800, 1600, 1300};
constexpr float kHighPassHz[6] = {570, 500, 400, 280, 200, 150};

inline void setFilter(korOd2FilterSlot& s, float hz, float q, int32_t kind) {
    s.filter.frequency = hz;
    s.filter.gain = 0.0f;
    s.filter.Q = q;
    s.filter.levelDb = 0.0f;
    s.filter.kind = kind;
}
}  // namespace od2

struct ped_od2_traits : korStompboxTraits {
    static constexpr const char* kName = "ped_od2";
    static constexpr const char* kPanel = "ped_od2_gui";
    using Record = korOd2Record;
    static void writeDefaults(Record& r) {
        od2::setFilter(r.preShape, 723.0f, 0.5f, 5);
        od2::setFilter(r.lowPass, 1023.0f, 0.5f, 4);
        od2::setFilter(r.highPass, 100.0f, 0.5f, 5);
        od2::setFilter(r.post, 190.0f, 0.5f, 2);
        od2::setFilter(r.unused, 783.0f, 0.5f, 5);
        r.toneStack.bass = 5.0f;
        r.toneStack.mid = 5.0f;
        r.toneStack.treble = 5.0f;
        r.toneStack.circuitId = 2;
        r.gain = 3.0f;
        r.volumeDb = 0.0f;
        r.mixPercent = 100.0f;
    }
};

template <typename T, int B>
class ped_od2 : public korModuleFrame<ped_od2<T, B>, ped_od2_traits, T, B> {
    using Frame = korModuleFrame<ped_od2, ped_od2_traits, T, B>;

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<ped_od2>> controlTable() {
        using namespace od2;
        using C = korFrame::Control<ped_od2>;
        using K = korControlKind;
        using R = korOd2Record;
        static constexpr C k[] = {
            {.id = kIdGain, .kind = K::Float, .field = offsetof(R, gain), .apply = &ped_od2::onGain,
             .alias = kIdGainPedal},
            {.id = kIdVolume, .kind = K::Float, .field = offsetof(R, volumeDb), .apply = &ped_od2::onVolume,
             .alias = kIdVolumePedal, .smooth = korSmooth::Decibel},
            {.id = kIdBass, .kind = K::Float, .field = offsetof(R, toneStack.bass), .apply = &ped_od2::onToneStack,
             .alias = kIdBassPedal},
            {.id = kIdMid, .kind = K::Float, .field = offsetof(R, toneStack.mid), .apply = &ped_od2::onToneStack,
             .alias = kIdMidPedal},
            {.id = kIdTreble, .kind = K::Float, .field = offsetof(R, toneStack.treble),
             .apply = &ped_od2::onToneStack, .alias = kIdTreblePedal},
            {.id = kIdMix, .kind = K::Float, .field = offsetof(R, mixPercent), .apply = &ped_od2::onMix,
             .alias = kIdMixPedal, .smooth = korSmooth::Linear},
        };
        return k;
    }

    int32_t tweakStages(Ux_tweakModuleDialog& dialog) {
        korOd2Record& r = this->m_record;
        dialog.addGenfilter(&r.preShape.filter, &m_section[0], 1, "Stage 1 pre-shape filter", 0);
        ++dialog.iCurrentColumn;
        dialog.addPicture("tweak_arrow_right.png", nullptr, -1, -1);
        ++dialog.iCurrentColumn;
        dialog.addTonestack(&r.toneStack, "Tonestack", 0, -1, -1);
        ++dialog.iCurrentColumn;
        dialog.addPicture("tweak_arrow_right.png", nullptr, -1, -1);
        ++dialog.iCurrentColumn;
        dialog.addGenfilter(&r.post.filter, &m_section[3], 1, "Post filter", 0);
        ++dialog.iCurrentColumn;
        return 1;
    }

    void onPrepare() {
        using namespace od2;
        korOd2Record& r = this->m_record;
        const T fs = static_cast<T>(this->getSampleRate());
        m_toneStack.setStruct(fs, &r.toneStack);
        const korcFilterSettings* records[4] = {&r.preShape.filter, &r.lowPass.filter, &r.highPass.filter,
                                                &r.post.filter};
        for (int n = 0; n < 4; ++n) {
            m_section[n].setSampleRate(fs);
            m_section[n].setStruct(*records[n]);
        }
        m_section[4].setHighPass(fs, T(15), T(0.5));
        korcDiodeSettings d;
        korcDiodeSettings::setDefaults(8, &d);
        m_diode.setStruct(fs, d, true);
        for (int n = 5; n < 8; ++n) m_section[n].setRateLowPass(fs);
        this->setParameterFloat(kIdGain, this->usedFloat(kIdGain));
        this->setParameterFloat(kIdVolume, this->usedFloat(kIdVolume));
        this->setParameterFloat(kIdMix, this->usedFloat(kIdMix));
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        const T dry = m_dry * T(10);
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* s) {
            for (int32_t i = 0; i < frames; ++i) {
                const T x = s[i];
                const T o = m_section[0].processFirstOrder(m_drive * x, c);
                const T a = m_section[5].tickBiquad(rails(o), c);
                const T e = m_section[2].processFirstOrder(a + x, c);
                const T h = m_section[1].processFirstOrder(e, c);
                const T p = m_section[4].processFirstOrder(rails(T(68) * h), c);
                const T q = m_section[6].tickBiquad(p, c);
                const T d = m_diode.lookupSymmetric(-q, c);
                const T t = m_toneStack.tick(m_section[7].tickBiquad(d, c), c);
                const T u = m_section[3].tickBiquad(t, c);
                s[i] = (m_wet * u + dry * x) * m_outputGain;
            }
        });
    }

private:
    // The stages run between rails 0 and 9 around a 4.5 bias. The bias is
    // taken out here: it is a constant that the high passes behind both
    // stages remove, and carrying it would make every start from rest (and
    // silence) thump while those high passes settle.
    static T rails(T v) { return v < T(-4.5) ? T(-4.5) : (v > T(4.5) ? T(4.5) : v); }

    void onGain(int32_t) {
        using namespace od2;
        // Stored values held to what the knobs reach and a little more: a
        // damaged record or a runaway automation lane cannot blow up a stage.
        const T v = static_cast<T>(korHeld(this->storedFloat(kIdGain), -10.0f, 20.0f));
        m_drive = T(6.4) * v;
        m_section[2].setFrequency(korFallingCurve(kGainKnob, kHighPassHz, 6, v));
        m_section[1].setFrequency(korFallingCurve(kGainKnob, kLowPassHz, 6, v));
    }
    void onVolume(int32_t) {
        m_outputGain = korLevelToGain(static_cast<T>(korHeld(this->storedFloat(od2::kIdVolume), -3.4028235e38f, 60.0f) - 19.0f));
    }
    void onMix(int32_t) {
        m_wet = static_cast<T>(korHeld(this->storedFloat(od2::kIdMix), 0.0f, 100.0f)) * T(0.01);
        m_dry = T(1) - m_wet;
    }
    void onToneStack(int32_t id) {
        const T v = static_cast<T>(korHeld(this->storedFloat(id), 0.0f, 10.0f));
        if (id == od2::kIdBass || id == od2::kIdBassPedal) m_toneStack.setBass(v);
        else if (id == od2::kIdMid || id == od2::kIdMidPedal) m_toneStack.setMid(v);
        else m_toneStack.setTreble(v);
    }

    T m_drive = T(19.2);
    T m_outputGain = 0;
    korcTonestack<T, B> m_toneStack;
    korcGenfilter<T, B> m_section[8];
    korcDiode<T, B> m_diode;
    T m_wet = 1;
    T m_dry = 0;
};

KOR_MODULE_REGISTER(ped_od2);
