// Wah pedal: two fixed input filters, then four sections whose corners,
// gains, levels and Q follow the tapered pedal position through breakpoint
// curves (a high shelf, the resonant peak and two low shelves), and a
// saturation stage that integrates the signal, bends it through an
// arctangent whose drive follows the Saturation control and the resonance
// frequency, and differentiates it again.
#include <cmath>
#include <cstddef>
#include <span>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcDiffint.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcTonestack.h"

struct korWah2Record {
    float saturation;   // 0..10
    float position;     // 0 heel .. 10 toe
    float taper;        // 0..10
    int32_t reserved[16];
};
static_assert(sizeof(korWah2Record) == 76, "the ped_wah2 record is 76 bytes");

namespace wah2 {
constexpr int32_t kIdSaturation = 208;
constexpr int32_t kIdPosition = 242;
constexpr int32_t kIdTaper = 179;

// Breakpoint curves over the tapered position 0, 0.25, 0.5, 0.75, 1.
struct Curve {
    korTablePair p[5];
    float at(float x) const { return interpolateTable(p, 5, x); }
};
constexpr Curve curve(float a, float b, float c, float d, float e) {
    return {{{0.0f, a}, {0.25f, b}, {0.5f, c}, {0.75f, d}, {1.0f, e}}};
}
constexpr Curve kHighShelfHz = curve(1573.03f, 1792.314f, 2122.41f, 2785.485f, 4485.106f);
constexpr Curve kHighShelfDb = curve(-30.362f, -27.009f, -24.252f, -19.854f, -2.828f);
constexpr Curve kHighShelfLevelDb = curve(-1.918f, -1.918f, -1.561f, -1.164f, -0.351f);
constexpr Curve kPeakHz = curve(457.655f, 511.428f, 603.071f, 801.268f, 2235.451f);
constexpr Curve kPeakDb = curve(24.174f, 22.777f, 21.509f, 19.944f, 17.312f);
constexpr Curve kPeakQ = curve(2.004f, 2.004f, 2.004f, 1.763f, 0.814f);
constexpr Curve kLowShelfHz = curve(198.713f, 198.713f, 198.713f, 311.716f, 700.286f);
constexpr Curve kLowShelfDb = curve(-3.759f, -3.721f, -3.721f, -3.349f, -3.423f);
constexpr Curve kBassShelfHz = curve(21.873f, 21.873f, 21.873f, 25.345f, 31.863f);
constexpr Curve kBassShelfDb = curve(-7.186f, -6.516f, -6.516f, -6.814f, -6.59f);
}  // namespace wah2

// The pedal travel 0..10 bent by the taper into an S curve: heel 0, middle
// 0.5, toe 1; held to 0..1, a NaN gives the toe.
inline float korWah2Taper(float position, float taper) {
    const float p = 0.1f * sanitizeSample(position);
    const float k = sanitizeSample(taper) + 0.1f;
    const float x = std::atan(2.0f * k * (p - 0.5f)) / (2.0f * std::atan(k)) + 0.5f;
    if (!(x <= 1.0f)) return 1.0f;
    return x < 0.0f ? 0.0f : x;
}

struct ped_wah2_traits : korStompboxTraits {
    static constexpr const char* kName = "ped_wah2";
    static constexpr const char* kPanel = "ped_wah2_gui";
    using Record = korWah2Record;
    static void writeDefaults(Record& r) {
        r.saturation = 0.0f;
        r.position = 0.0f;
        r.taper = 0.1f;
    }
};

template <typename T, int B>
class ped_wah2 : public korModuleFrame<ped_wah2<T, B>, ped_wah2_traits, T, B> {
    using Frame = korModuleFrame<ped_wah2, ped_wah2_traits, T, B>;

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<ped_wah2>> controlTable() {
        using namespace wah2;
        using C = korFrame::Control<ped_wah2>;
        using K = korControlKind;
        using R = korWah2Record;
        static constexpr C k[] = {
            {.id = kIdSaturation, .kind = K::Float, .field = offsetof(R, saturation), .apply = &ped_wah2::updatePedal},
            // The pedal designs its five filters at each step: every 8 samples
            // while it moves, as the wah's ends.
            {.id = kIdPosition, .kind = K::Float, .field = offsetof(R, position), .apply = &ped_wah2::updatePedal,
             .stepEvery = 8},
            {.id = kIdTaper, .kind = K::Float, .field = offsetof(R, taper), .apply = &ped_wah2::updatePedal},
        };
        return k;
    }

    void onPrepare() {
        const T fs = static_cast<T>(this->getSampleRate());
        m_inputLowPass.setLowPass(fs, T(3277), T(0.5));
        m_inputHighPass.setHighPass(fs, T(19), T(0.5));
        m_inputHighPass.setLevelDb(T(-6.25));
        m_saturator.setup(fs, T(20), T(15000));
        m_saturator.leak = m_saturator.fastLeak;  // 0.999 per sample at 44.1 kHz
        m_driveSmoother.setLowPass(static_cast<double>(fs), 10.0, 0.5);
        this->replayControls({wah2::kIdPosition, wah2::kIdTaper, wah2::kIdSaturation});
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* s) {
            for (int32_t i = 0; i < frames; ++i) {
                T y = m_inputLowPass.tickFirstOrder(s[i], c);
                y = m_inputHighPass.tickFirstOrder(y, c);
                y = m_pedalHighShelf.tickFirstOrder(y, c);
                y = m_pedalPeak.tickBiquad(y, c);
                y = m_pedalLowShelf.tickFirstOrder(y, c);
                y = m_pedalBassShelf.tickFirstOrder(y, c);
                const T h = m_saturator.highPass.tickFirstOrder(m_saturator.integrate(c, y), c);
                // The arctangent's makeup is the inverse of the drive of the
                // moment: two smoothers, one of the drive and one of its
                // inverse, multiplied to more than 1 while they glided (up
                // to 3.3 between the ends of the saturation's range).
                const double smoothed = m_driveSmoother.tickBiquad(m_drive, c);
                const T d = static_cast<T>(smoothed);
                const T e = d != T(0) ? static_cast<T>(1.0 / smoothed) : T(0);
                s[i] = m_saturator.differentiate(c, std::atan(h * d) * e);
            }
        });
    }

private:
    void updatePedal(int32_t) {
        using namespace wah2;
        const korWah2Record& r = this->m_record;
        const float x = korWah2Taper(r.position, r.taper);
        const T fs = static_cast<T>(this->getSampleRate());
        m_pedalHighShelf.setHighShelfCentred(fs, kHighShelfHz.at(x), kHighShelfDb.at(x), T(0.5));
        m_pedalHighShelf.setLevelDb(kHighShelfLevelDb.at(x));
        m_pedalPeak.setPeaking(fs, kPeakHz.at(x), kPeakDb.at(x), kPeakQ.at(x));
        m_pedalLowShelf.setLowShelfCentred(fs, kLowShelfHz.at(x), kLowShelfDb.at(x), T(0.5));
        m_pedalBassShelf.setLowShelfCentred(fs, kBassShelfHz.at(x), kBassShelfDb.at(x), T(0.5));
        m_pedalBassShelf.setLevelDb(T(0));
        const float ratio = kPeakHz.at(x) / kPeakHz.at(1.0f);
        float sat = 0.1f * sanitizeSample(r.saturation);
        if (!(sat <= 1.0f)) sat = 1.0f;
        if (sat < 0.0f) sat = 0.0f;
        m_drive = static_cast<double>(static_cast<T>(ratio) *
                                      static_cast<T>(std::exp(2.0 * std::log(static_cast<double>(0.3f)) *
                                                              (1.0 - static_cast<double>(sat)))));
    }

    korcGenfilter<T, B> m_inputLowPass;
    korcGenfilter<T, B> m_inputHighPass;
    korcGenfilter<T, B> m_pedalHighShelf;
    korcGenfilter<T, B> m_pedalPeak;
    korcGenfilter<T, B> m_pedalLowShelf;
    korcGenfilter<T, B> m_pedalBassShelf;
    double m_drive = 1;
    korcDiffint<T, B> m_saturator;
    // The 10 Hz smoother of the drive runs in double precision in both
    // instances: in single precision its pole rounds so far that the drive
    // and its inverse missed each other by several per cent, a level error
    // that changed with the pedal position.
    korcGenfilter<double, 1> m_driveSmoother;
};

KOR_MODULE_REGISTER(ped_wah2);
