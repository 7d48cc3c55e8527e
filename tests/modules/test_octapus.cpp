// The octave module and its pitch tracker by measurement, in both
// precisions: the tracker's choice of fundamental (octave check included),
// the band pass it tunes, the octave-down output's spectrum, the level law of
// both paths, and the fall to silence once the note has ended.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "kit/korTestKit.h"
#include "modules/modulation/korOctapusModule.h"
#include "primitives/korConvolver/korcPitchTracker.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kBin = kRate / 8192.0;
constexpr double kPi = 3.14159265358979323846;

// Sum of sines {hz, amplitude}.
std::vector<double> tones(int32_t n, std::initializer_list<std::pair<double, double>> parts) {
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    for (auto [hz, a] : parts)
        for (int32_t i = 0; i < n; ++i) x[static_cast<size_t>(i)] += a * std::sin(2.0 * kPi * hz * i / kRate);
    return x;
}

// Hann-windowed amplitude of x[from .. from+count) at hz.
double amplitudeAt(const std::vector<double>& x, size_t from, size_t count, double hz) {
    double re = 0, im = 0, wsum = 0;
    for (size_t i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(count - 1));
        const double ph = 2.0 * kPi * hz * static_cast<double>(i) / kRate;
        re += w * x[from + i] * std::cos(ph);
        im += w * x[from + i] * std::sin(ph);
        wsum += w;
    }
    return 2.0 * std::hypot(re, im) / wsum;
}

template <typename T>
using Octapus = fx_octapus<T, std::is_same_v<T, double> ? 1 : 0>;

template <typename T>
class OctaveDown : public ::testing::Test {
protected:
    OctaveDown() : m(&engine) {
        m.resetChannelMode();
        m.resetPreset();
        m.setChannelMode(KOR_CHANNEL_MODE_MONO);
        m.prepare();
    }
    std::vector<double> run(const std::vector<double>& in) { return korRunMono<T>(m, in, 128); }
    korTestEngine engine{static_cast<float>(kRate)};
    Octapus<T> m;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(OctaveDown, Precisions);

// The tracker's frequency for a frame of tones: the fundamental, also when
// an overtone outweighs it, and the octave check's search below a peak
// whose half-frequency bin is strong.
TYPED_TEST(OctaveDown, TrackerFindsTheFundamental) {
    using T = TypeParam;
    korcPitchTracker<T> tracker;
    const struct {
        const char* name;
        std::vector<double> signal;
        double expected;
    } cases[] = {
        {"plain 220 Hz", tones(8192, {{220.0, 0.5}}), 220.0},
        {"82 Hz with a loud second harmonic", tones(8192, {{82.4, 0.2}, {164.8, 0.5}}), 82.4},
        {"200 Hz over a weak 100 Hz: searched again below", tones(8192, {{100.0, 0.06}, {200.0, 0.5}}), 100.0},
        {"330 Hz with its overtones", tones(8192, {{330.0, 0.4}, {660.0, 0.3}, {990.0, 0.2}}), 330.0},
    };
    for (const auto& c : cases) {
        tracker.reset(T(10));
        bool done = false;
        for (int32_t i = 0; i < 8192; ++i) done = tracker.push(1, static_cast<T>(c.signal[static_cast<size_t>(i)]), T(kRate));
        ASSERT_TRUE(done) << c.name;
        EXPECT_NEAR(static_cast<double>(tracker.frequency(1)), c.expected, kBin) << c.name;
        EXPECT_EQ(tracker.frequency(0), T(10)) << "channel 0 untouched";
    }
    // Silence finds nothing above the lowest bin (the module then leaves its
    // band pass where it was).
    tracker.reset(T(10));
    for (int32_t i = 0; i < 8192; ++i) tracker.push(0, T(0), T(kRate));
    EXPECT_LE(tracker.frequency(0), T(kBin) * T(1.001));
}

// A 220 Hz sine: after the first frame the band pass sits within one bin
// of 220 Hz, and the octave path alone peaks at 110 Hz, 20 dB or more over
// its neighbours.
TYPED_TEST(OctaveDown, SineGivesTheOctaveBelow) {
    auto& m = this->m;
    EXPECT_EQ(m.bandFrequency(0), 10) << "before the first frame";
    m.setParameterFloat(kOctapusIdDry, -std::numeric_limits<float>::max());
    m.setParameterFloat(kOctapusIdOctave, 0.0f);
    EXPECT_EQ(m.dryGain(), 0);
    EXPECT_EQ(m.octaveGain(), 1);
    const std::vector<double> y = this->run(tones(44100, {{220.0, 0.5}}));
    EXPECT_NEAR(static_cast<double>(m.bandFrequency(0)), 220.0, kBin);
    const size_t from = 16384, count = 16384;
    const double octave = amplitudeAt(y, from, count, 110.0);
    EXPECT_GT(octave, 1e-3);
    for (double hz : {55.0, 82.5, 137.5, 165.0, 220.0})
        EXPECT_GT(20.0 * std::log10(octave / amplitudeAt(y, from, count, hz)), 20.0) << hz << " Hz";
}

// The level law of both paths, the output low pass and the read-backs.
TYPED_TEST(OctaveDown, ControlLaws) {
    using T = TypeParam;
    auto& m = this->m;
    const struct {
        float db;
        double gain;
    } levels[] = {{0.0f, 1.0}, {-3.0f, std::exp(-3.0 / 8.656)}, {6.0f, std::exp(6.0 / 8.656)},
                  {-std::numeric_limits<float>::max(), 0.0}};
    for (const auto& c : levels) {
        m.setParameterFloat(kOctapusIdDry, c.db);
        m.setParameterFloat(kOctapusIdOctave, c.db);
        EXPECT_NEAR(static_cast<double>(m.dryGain()), c.gain, 1e-6 * (1 + c.gain)) << c.db;
        EXPECT_NEAR(static_cast<double>(m.octaveGain()), c.gain, 1e-6 * (1 + c.gain)) << c.db;
    }
    m.setParameterFloat(kOctapusIdFrequency, 300.0f);
    m.setParameterFloat(kOctapusIdQ, 0.01f);
    EXPECT_EQ(m.outputLowPass().frequency, T(300));
    EXPECT_NEAR(static_cast<double>(m.outputLowPass().Q), 0.05, 1e-7) << "Q held to 0.05";
    m.setParameterFloat(kOctapusIdFrequency, 40000.0f);
    EXPECT_NEAR(static_cast<double>(m.outputLowPass().frequency), 0.49 * kRate, 0.01);
    float f = 0;
    m.setParameterFloat(kOctapusIdQ, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(m.getParameterFloat(kOctapusIdQ, &f));
    EXPECT_EQ(f, 0.5f);
    m.setParameterFloat(kOctapusIdQ, std::numeric_limits<float>::denorm_min());
    EXPECT_TRUE(m.getParameterFloat(kOctapusIdQ, &f));
    EXPECT_EQ(f, 0.0f);
    f = 3.0f;
    EXPECT_FALSE(m.getParameterFloat(12, &f));
    EXPECT_EQ(f, 3.0f);
}

// Once the divider accepts no more cycles, its level falls to 0 one
// analysis frame after the last accepted one: after a note that ends in
// silence (its band pass rings down through accepted cycles of falling
// level) and after one that ends in a low hum below the divider's range,
// where the note's level would otherwise be held for ever.
TYPED_TEST(OctaveDown, OctavePathFallsSilentAfterTheNote) {
    auto& m = this->m;
    m.setParameterFloat(kOctapusIdDry, -std::numeric_limits<float>::max());
    const struct {
        const char* name;
        double humHz, humLevel;
    } cases[] = {{"silence", 0.0, 0.0}, {"hum at 25 Hz", 25.0, 0.05}};
    for (const auto& c : cases) {
        m.unprepare();
        m.prepare();
        this->run(tones(22050, {{220.0, 0.5}}));
        EXPECT_NE(m.dividerOutput(0), 0) << "the note drives the divider";
        const std::vector<double> y = this->run(tones(4 * 44100, {{c.humHz, c.humLevel}}));
        EXPECT_EQ(m.dividerOutput(0), 0) << c.name;
        EXPECT_LT(korPeak(y, y.size() - 22050, 22050), 1e-6) << c.name;
    }
}

// Stereo: each channel has a tracker, band pass and divider of its own.
TYPED_TEST(OctaveDown, ChannelsTrackApart) {
    using T = TypeParam;
    auto& m = this->m;
    m.setChannelMode(KOR_CHANNEL_MODE_STEREO);
    m.prepare();
    const std::vector<double> a = tones(16384, {{220.0, 0.5}}), b = tones(16384, {{147.0, 0.5}});
    korTestBuffers<T> buf(128);
    for (size_t at = 0; at < a.size(); at += 128) {
        for (int32_t i = 0; i < 128; ++i) {
            buf.at(0, i) = static_cast<T>(a[at + static_cast<size_t>(i)]);
            buf.at(1, i) = static_cast<T>(b[at + static_cast<size_t>(i)]);
        }
        m.process(buf.get(), 128, 2);
    }
    EXPECT_NEAR(static_cast<double>(m.bandFrequency(0)), 220.0, kBin);
    EXPECT_NEAR(static_cast<double>(m.bandFrequency(1)), 147.0, kBin);
}

}  // namespace
