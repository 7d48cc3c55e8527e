// Overdrive stomp box modelled on an operational-amplifier clipper: the input
// is amplified and high-passed, limited by a diode curve (germanium or
// silicon) and added back to the dry input; the sum runs through a clipping
// low pass, a tone shelf, a bass shelf and a mid peak, then a dry/wet blend
// and the output level. Four guard words around the members catch stray
// writes; the destructor checks them.
#include <cmath>
#include <cstddef>
#include <span>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcDiode.h"
#include "primitives/korModeling/korcGenfilter.h"

struct korOd1Record {
    float drive;         // 0..10
    float tone;          // 0..10
    float volumeDb;      // output volume
    int32_t germanium;   // KOR_TRUE: germanium diodes, else silicon
    float mixPercent;    // dry/wet
    float bassDb;        // bass shelf gain
    float midDb;         // mid peak gain
    uint8_t reserved[64];
};
static_assert(sizeof(korOd1Record) == 92, "the ped_od1 record is 92 bytes");
static_assert(offsetof(korOd1Record, bassDb) == 20 && offsetof(korOd1Record, reserved) == 28);

namespace od1 {
constexpr int32_t kIdDrive = 51, kIdDrivePedal = 234;
constexpr int32_t kIdTone = 52, kIdTonePedal = 240;
constexpr int32_t kIdVolume = 109, kIdVolumePedal = 236;
constexpr int32_t kIdMix = 141, kIdMixPedal = 241;
constexpr int32_t kIdBassDb = 12, kIdBassKnob = 237;
constexpr int32_t kIdMidDb = 16, kIdMidKnob = 238;
constexpr int32_t kIdGermanium = 60;

// Tone curve: shelf corner and gain against the tapered knob position.
constexpr float kTonePosition[11] = {1.0f, 0.95f, 0.9f, 0.8f, 0.65f, 0.5f, 0.35f, 0.2f, 0.1f, 0.05f, 0.0f};
constexpr float kToneHz[11] = {3200, 700, 387, 224, 80, 36, 80, 224, 387, 700, 3200};
constexpr float kToneDb[11] = {14.0f, 5.0f, 3.0f, 1.4f, 0.25f, 0.0f, -0.25f, -1.4f, -3.0f, -5.0f, -14.0f};

// Knob 0..10 to -8..+8 dB and back.
inline float knobToDb(float knob) { return knob * 1.6f - 8.0f; }
inline float dbToKnob(float db) { return (db + 8.0f) / 1.6f; }
}  // namespace od1

// Knob 0..10 to the tone position 0..1: steep near the centre.
inline double korOd1TonePosition(double tone) {
    const double u = 0.1 * tone - 0.5;
    const double s = u <= 0.0 ? -1.0 : 1.0;
    return 0.5 + 0.5 * s * std::log(1.0 + 1000.0 * 2.0 * std::fabs(u)) / std::log(1001.0);
}

struct ped_od1_traits : korStompboxTraits {
    static constexpr const char* kName = "ped_od1";
    static constexpr const char* kPanel = "ped_od1_gui";
    using Record = korOd1Record;
    static void writeDefaults(Record& r) {
        r.drive = 2.0f;
        r.tone = 5.0f;
        r.volumeDb = 0.0f;
        r.germanium = 0;
        r.mixPercent = 100.0f;
        r.bassDb = 0.0f;
        r.midDb = 0.0f;
    }
};

template <typename T, int B>
class ped_od1 : public korModuleFrame<ped_od1<T, B>, ped_od1_traits, T, B> {
    using Frame = korModuleFrame<ped_od1, ped_od1_traits, T, B>;

public:
    explicit ped_od1(Ux_miscNativeAccess* engine) : Frame(engine) {
        int32_t* words[4] = {&m_guard0, &m_guard1, &m_guard2, &m_guard3};
        for (int32_t* w : words) *w = KOR_GUARD_BYTES;
        this->pCheckGuardBytes00 = &m_guard0;
        this->pCheckGuardBytes01 = &m_guard1;
        this->pCheckGuardBytes02 = &m_guard2;
        this->pCheckGuardBytes03 = &m_guard3;
    }
    ~ped_od1() override { this->checkGuardBytes("ctor"); }

    static std::span<const korFrame::Control<ped_od1>> controlTable() {
        using namespace od1;
        using C = korFrame::Control<ped_od1>;
        using K = korControlKind;
        using R = korOd1Record;
        static constexpr C k[] = {
            {.id = kIdDrive, .kind = K::Float, .field = offsetof(R, drive), .apply = &ped_od1::onDrive,
             .alias = kIdDrivePedal},
            {.id = kIdTone, .kind = K::Float, .field = offsetof(R, tone), .apply = &ped_od1::onTone,
             .alias = kIdTonePedal},
            {.id = kIdVolume, .kind = K::Float, .field = offsetof(R, volumeDb), .apply = &ped_od1::onVolume,
             .alias = kIdVolumePedal, .smooth = korSmooth::Decibel},
            {.id = kIdMix, .kind = K::Float, .field = offsetof(R, mixPercent), .apply = &ped_od1::onMix,
             .alias = kIdMixPedal, .smooth = korSmooth::Linear},
            {.id = kIdBassDb, .kind = K::Float, .field = offsetof(R, bassDb), .apply = &ped_od1::onBass},
            {.id = kIdBassKnob, .kind = K::Float, .field = offsetof(R, bassDb), .apply = &ped_od1::onBass,
             .store = &knobToDb, .read = &dbToKnob},
            {.id = kIdMidDb, .kind = K::Float, .field = offsetof(R, midDb), .apply = &ped_od1::onMid},
            {.id = kIdMidKnob, .kind = K::Float, .field = offsetof(R, midDb), .apply = &ped_od1::onMid,
             .store = &knobToDb, .read = &dbToKnob},
            {.id = kIdGermanium, .kind = K::Switch, .field = offsetof(R, germanium),
             .apply = &ped_od1::onGermanium},
        };
        return k;
    }

    void onPrepare() {
        using namespace od1;
        const T fs = static_cast<T>(this->getSampleRate());
        buildDiode();
        this->setParameterFloat(kIdDrive, this->usedFloat(kIdDrive));
        m_inputHighPass.setHighPass(fs, static_cast<T>(720.484f), T(0.5));
        m_clipLowPass.setLowPass(fs, static_cast<T>(723.431f), T(0.5));
        m_toneShelf.setSampleRate(fs);
        m_toneShelf.setType(3);
        m_bassShelf.setLowShelf(fs, T(190), T(0), T(0.5));
        m_midPeak.setPeaking(fs, T(450), T(0), T(0.5));
        this->setParameterFloat(kIdTone, this->usedFloat(kIdTone));
        this->setParameterFloat(kIdMix, this->usedFloat(kIdMix));
        this->setParameterFloat(kIdBassDb, this->usedFloat(kIdBassDb));
        this->setParameterFloat(kIdMidDb, this->usedFloat(kIdMidDb));
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        const T dry = m_dry * T(10);
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* s) {
            for (int32_t i = 0; i < frames; ++i) {
                const T x = s[i];
                const T v = m_inputHighPass.tickFirstOrder(x * m_inputGain, c);
                // The diode curve is odd: the table read at |v| with v's sign.
                const T y = x + m_diode.lookupSymmetric(v, c);
                T l = m_clipLowPass.tickFirstOrder(y, c);
                l = m_toneShelf.tickFirstOrder(l, c);
                l = m_bassShelf.tickFirstOrder(l, c);
                const T e = m_midPeak.tickBiquad(l, c);
                s[i] = (x * dry + e * m_wet) * m_outputLevel;
            }
        });
    }

private:
    void onDrive(int32_t) {
        m_inputGain = (static_cast<T>(korHeld(this->storedFloat(od1::kIdDrive), 0.0f, 20.0f)) + T(1)) * T(10);
        this->setParameterFloat(od1::kIdVolume, this->usedFloat(od1::kIdVolume));
    }
    void onVolume(int32_t) {
        const float db = korHeld(this->storedFloat(od1::kIdVolume), -3.4028235e38f, 60.0f) - 16.0f -
                         0.25f * korHeld(this->storedFloat(od1::kIdDrive), 0.0f, 20.0f);
        m_outputLevel = korLevelToGain(static_cast<T>(db));
    }
    void onMix(int32_t) {
        m_wet = static_cast<T>(korHeld(this->storedFloat(od1::kIdMix), 0.0f, 100.0f)) * T(0.01);
        m_dry = T(1) - m_wet;
    }
    // Stored values are held to what the knobs reach and a little more: a
    // damaged record or a runaway automation lane cannot make a design blow up.
    void onBass(int32_t) { m_bassShelf.setGain(static_cast<T>(korHeld(this->m_record.bassDb, -30.0f, 30.0f))); }
    void onMid(int32_t) { m_midPeak.setGain(static_cast<T>(korHeld(this->m_record.midDb, -30.0f, 30.0f))); }
    void onTone(int32_t) {
        const double p = korOd1TonePosition(static_cast<double>(korHeld(this->storedFloat(od1::kIdTone), 0.0f, 10.0f)));
        m_toneShelf.setFrequency(korFallingCurve(od1::kTonePosition, od1::kToneHz, 11, static_cast<T>(p)));
        m_toneShelf.setGain(korFallingCurve(od1::kTonePosition, od1::kToneDb, 11, static_cast<T>(p)));
    }
    void onGermanium(int32_t) { buildDiode(); }
    // Silicon (knee 0.48) or germanium (knee 0.07) curve, scale 25, smoothed.
    void buildDiode() {
        korcDiodeSettings s;
        korcDiodeSettings::setDefaults(this->m_record.germanium == KOR_TRUE ? 2 : 1, &s);
        m_diode.setStruct(static_cast<T>(this->getSampleRate()), s, true);
    }

    int32_t m_guard0 = 0;
    korcGenfilter<T, B> m_inputHighPass;
    korcGenfilter<T, B> m_clipLowPass;
    korcGenfilter<T, B> m_toneShelf;
    T m_inputGain = 30;
    T m_outputLevel = 0;
    int32_t m_guard1 = 0;
    int32_t m_guard2 = 0;
    korcDiode<T, B> m_diode;
    T m_wet = 1;
    T m_dry = 0;
    korcGenfilter<T, B> m_bassShelf;
    korcGenfilter<T, B> m_midPeak;
    int32_t m_guard3 = 0;
};

KOR_MODULE_REGISTER(ped_od1);
