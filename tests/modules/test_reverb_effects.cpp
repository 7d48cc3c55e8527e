// The tap-bank reverbs (fx_02, reverb_2), the ambience effect (fx_volume)
// and the phaser pedal (fx_03) by measurement, in both precisions: delays in
// samples from the first output an impulse gives (or the first sample where
// two settings part), the damping low pass from the ratio of two spectra,
// decay against length, stereo lag of the sweep, the settings that pass the
// input bit-exact, and the controls each module answers.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "kit/korGenfilterPageRecorder.h"
#include "kit/korTestKit.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korModeling/korcGenfilter.h"

namespace {

using Stereo = std::vector<std::vector<double>>;

template <typename T>
class ReverbEffects : public ::testing::Test {
protected:
    using M = korcModuleCore<T, std::is_same_v<T, double> ? 1 : 0>;

    // A module by name at a rate with its defaults, stereo, prepared after
    // `before` has set what a stored payload would hold.
    std::unique_ptr<M> make(const char* name, float rate, std::initializer_list<std::pair<int32_t, float>> before = {}) {
        engines.push_back(std::make_unique<korTestEngine>(rate));
        std::unique_ptr<M> m = korCreateRegisteredModule<T>(name, engines.back().get());
        EXPECT_NE(m, nullptr) << name;
        if (!m) return m;
        m->resetChannelMode();
        m->resetPreset();
        for (auto [id, v] : before) m->setParameterFloat(id, v);
        m->prepare();
        return m;
    }
    // Both channels (or channel 0 alone) through the module in blocks of 64.
    static Stereo run(M& m, const Stereo& in, int32_t channels = 2) {
        Stereo out(in.size(), std::vector<double>(in[0].size()));
        korTestBuffers<T> buf(64);
        for (size_t pos = 0; pos < in[0].size(); pos += 64) {
            const int32_t n = static_cast<int32_t>(std::min<size_t>(64, in[0].size() - pos));
            for (int32_t c = 0; c < channels; ++c)
                for (int32_t i = 0; i < n; ++i) buf.at(c, i) = static_cast<T>(in[c][pos + i]);
            m.process(buf.get(), n, channels);
            for (int32_t c = 0; c < channels; ++c)
                for (int32_t i = 0; i < n; ++i) out[c][pos + i] = static_cast<double>(buf.at(c, i));
        }
        return out;
    }
    static Stereo impulses(int32_t n) { return {korMakeImpulse(n), korMakeImpulse(n)}; }
    static int32_t firstNonZero(const std::vector<double>& y) {
        for (size_t i = 0; i < y.size(); ++i)
            if (y[i] != 0.0) return static_cast<int32_t>(i);
        return -1;
    }
    static int32_t firstDifference(const std::vector<double>& a, const std::vector<double>& b) {
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return static_cast<int32_t>(i);
        return -1;
    }
    static float get(M& m, int32_t id) {
        float f = -12345.0f;
        m.getParameterFloat(id, &f);
        return f;
    }
    static Stereo noise(int32_t n, uint32_t seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> d(-0.5, 0.5);
        Stereo s(2, std::vector<double>(static_cast<size_t>(n)));
        for (auto& ch : s)
            for (double& v : ch) v = static_cast<float>(d(rng));  // exact in both precisions
        return s;
    }

    std::vector<std::unique_ptr<korTestEngine>> engines;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ReverbEffects, Precisions);

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// All wet, without echo (fx_02) or modulation (reverb_2): an impulse is
// first heard after the predelay and the shortest comb of each channel
// (channel 0 1116 samples at 44.1 kHz, 1214 at 48 kHz; channel 1 1136 and
// 1235). A predelay's sign does not count, 0 leaves the combs alone, one
// that is not a number acts as 0.5 ms and one of 1e9 ms holds to 2 s.
TYPED_TEST(ReverbEffects, PredelayAndCombs) {
    struct Case {
        const char* name;
        float rate, predelayMs;
        int32_t left, right;
    } const cases[] = {
        {"fx_02", 44100, 25, 1102 + 1116, 1102 + 1136},      {"fx_02", 48000, 25, 1200 + 1214, 1200 + 1235},
        {"fx_02", 44100, -25, 1102 + 1116, 1102 + 1136},     {"fx_02", 44100, 0, 1116, 1136},
        {"fx_02", 44100, kNaN, 22 + 1116, 22 + 1136},        {"fx_02", 44100, 1e9f, 88200 + 1116, 88200 + 1136},
        {"reverb_2", 44100, 70, 3087 + 1116, 3087 + 1136},  {"reverb_2", 48000, 70, 3360 + 1214, 3360 + 1235},
        {"reverb_2", 44100, -70, 3087 + 1116, 3087 + 1136}, {"reverb_2", 44100, 0, 1116, 1136},
        {"reverb_2", 44100, 1e9f, 88200 + 1116, 88200 + 1136},
    };
    for (const Case& c : cases) {
        auto m = this->make(c.name, c.rate, {{162, 100.0f}, {142, 0.0f}, {144, 0.0f}, {140, c.predelayMs}});
        const Stereo y = this->run(*m, this->impulses(c.left + 1000));
        EXPECT_EQ(this->firstNonZero(y[0]), c.left) << c.name << " " << c.rate << " Hz, predelay " << c.predelayMs;
        EXPECT_EQ(this->firstNonZero(y[1]), c.right) << c.name << " " << c.rate << " Hz, predelay " << c.predelayMs;
    }
}

// The echo enters the reverb one sample after it left the echo line (16317
// samples of 370 ms at 44.1 kHz, 17760 at 48 kHz): feedback 7 parts from
// feedback 0 at echo line + 1 + shortest comb. A time changed while running
// rebuilds the line; one of 1e9 ms holds to two seconds.
TYPED_TEST(ReverbEffects, Fx02EchoLine) {
    struct Case {
        float rate, echoMs;
        int32_t parts;
    } const cases[] = {
        {44100, 370, 16317 + 1 + 1116}, {48000, 370, 17760 + 1 + 1214}, {44100, 1e9f, 88200 + 1 + 1116},
    };
    for (const Case& c : cases) {
        auto off = this->make("fx_02", c.rate, {{162, 100.0f}, {142, 0.0f}, {140, 0.0f}, {72, 0.0f}});
        auto on = this->make("fx_02", c.rate, {{162, 100.0f}, {140, 0.0f}, {72, 0.0f}});
        off->setParameterFloat(70, c.echoMs);
        on->setParameterFloat(70, c.echoMs);
        const Stereo in = this->impulses(c.parts + 100);
        EXPECT_EQ(this->firstDifference(this->run(*off, in)[0], this->run(*on, in)[0]), c.parts)
            << c.rate << " Hz, echo " << c.echoMs << " ms";
    }
}

// Wet 0 (fx_02, reverb_2), mix 0 (fx_volume) and depth 0 (fx_03) give the
// input bit for bit while everything else keeps running; a fresh module
// gives exact zeros from silence.
TYPED_TEST(ReverbEffects, BitExactPassAndSilence) {
    struct Case {
        const char* name;
        int32_t id;
        float value;
    } const cases[] = {{"fx_02", 162, 0.0f}, {"reverb_2", 162, 0.0f}, {"fx_volume", 141, 0.0f}, {"fx_03", 144, 0.0f}};
    const Stereo in = this->noise(20000, 3);
    for (const Case& c : cases) {
        for (float rate : {44100.0f, 192000.0f}) {
            auto m = this->make(c.name, rate);
            const Stereo quiet = this->run(*m, Stereo(2, std::vector<double>(20000, 0.0)));
            EXPECT_EQ(this->firstNonZero(quiet[0]), -1) << c.name;
            EXPECT_EQ(this->firstNonZero(quiet[1]), -1) << c.name;
            m->setParameterFloat(c.id, c.value);
            const Stereo y = this->run(*m, in);
            EXPECT_EQ(this->firstDifference(y[0], in[0]), -1) << c.name << " at " << rate;
            EXPECT_EQ(this->firstDifference(y[1], in[1]), -1) << c.name << " at " << rate;
        }
    }
}

// Every module at 192 kHz with its taps, lines and stages at their longest:
// noise stays finite (and, under the sanitizers, inside every buffer).
TYPED_TEST(ReverbEffects, At192kHz) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<int32_t, float>> set;
    } const cases[] = {
        {"fx_02", {{24, 3000.0f}, {140, 100.0f}, {70, 2000.0f}, {162, 100.0f}}},
        {"reverb_2", {{24, 3000.0f}, {140, 100.0f}, {144, 10.0f}, {162, 100.0f}}},
        {"fx_volume", {{24, 3000.0f}, {128, 20.0f}, {162, 100.0f}, {144, 10.0f}}},
        {"fx_03", {{142, 10.0f}, {31, 10.0f}}},
    };
    for (const Case& c : cases) {
        auto m = this->make(c.name, 192000.0f, c.set);
        const Stereo y = this->run(*m, this->noise(96000, 5));
        for (const auto& ch : y)
            for (double v : ch) ASSERT_TRUE(std::isfinite(v)) << c.name;
    }
}

// Energy of the tail 0.25 .. 1 s after a noise burst: it grows with the
// length control in both reverbs and in the ambience effect.
TYPED_TEST(ReverbEffects, DecayGrowsWithLength) {
    for (const char* name : {"fx_02", "reverb_2", "fx_volume"}) {
        double last = -1.0;
        for (float length : {0.0f, 600.0f, 1500.0f, 3000.0f}) {
            auto m = this->make(name, 44100.0f, {{24, length}, {142, 0.0f}, {162, 100.0f}});
            Stereo in = this->noise(44100 + 2205, 9);
            for (auto& ch : in) std::fill(ch.begin() + 2205, ch.end(), 0.0);
            const Stereo y = this->run(*m, in);
            double e = 0;
            for (size_t i = 2205 + 11025; i < y[0].size(); ++i) e += y[0][i] * y[0][i];
            EXPECT_GT(e, last * 1.5) << name << " length " << length;
            last = e;
        }
    }
}

// Without modulation reverb_2 is linear and time-invariant, so the ratio of
// two settings' spectra is the ratio of their damping low passes: 10000 -
// 950 x damping Hz, Q 0.5 (0 gives 10000 Hz, 5 gives 5250, 10 gives 500).
TYPED_TEST(ReverbEffects, Reverb2DampingLowPass) {
    const float rate = 44100.0f;
    const int32_t n = 32768;
    auto response = [&](float damping) {
        auto m = this->make("reverb_2", rate, {{162, 100.0f}, {144, 0.0f}, {140, 0.0f}, {24, 0.0f}, {168, damping}});
        return this->run(*m, this->impulses(n), 1)[0];
    };
    auto at = [&](const std::vector<double>& h, double hz) {
        std::complex<double> acc = 0;
        for (int32_t i = 0; i < n; ++i) acc += h[static_cast<size_t>(i)] * std::polar(1.0, -2 * M_PI * hz * i / rate);
        return std::abs(acc);
    };
    auto design = [&](double hz, double f) {
        korcGenfilter<double, 1> lp;
        lp.setLowPass(rate, hz, static_cast<double>(0.5f));
        return lp.biquadMagnitude(f);
    };
    const std::vector<double> h0 = response(0.0f);
    for (float damping : {5.0f, 10.0f}) {
        const std::vector<double> h = response(damping);
        for (double f : {200.0, 1000.0, 4000.0, 9000.0}) {
            const double want = 20 * std::log10(design(10000 - 950 * damping, f) / design(10000, f));
            EXPECT_NEAR(20 * std::log10(at(h, f) / at(h0, f)), want, 0.05) << "damping " << damping << " at " << f;
        }
    }
}

// The voice follows the rate: a module prepared at 44.1 kHz and prepared
// again at 96 kHz sounds as one prepared at 96 kHz from the start.
TYPED_TEST(ReverbEffects, Reverb2VoiceFollowsTheRate) {
    auto fresh = this->make("reverb_2", 96000.0f, {{162, 100.0f}, {144, 10.0f}});
    auto moved = this->make("reverb_2", 44100.0f, {{162, 100.0f}, {144, 10.0f}});
    moved->unprepare();
    this->engines.back()->setExternalSampleRate(96000.0f);
    moved->prepare();
    const Stereo in = this->noise(30000, 11);
    const Stereo a = this->run(*fresh, in), b = this->run(*moved, in);
    EXPECT_EQ(this->firstDifference(a[0], b[0]), -1);
    EXPECT_EQ(this->firstDifference(a[1], b[1]), -1);
}

// The controls each module answers: the value read back (sanitised where
// it is not finite), and ids outside the table.
TYPED_TEST(ReverbEffects, ControlsAnswered) {
    struct Case {
        const char* name;
        int32_t id;
        float set, read;
    } const cases[] = {
        {"fx_02", 24, kInf, 0.5f},      {"fx_02", 70, 250.0f, 250.0f},    {"fx_02", 72, -6.0f, -6.0f},
        {"reverb_2", 168, 7.0f, 7.0f},  {"reverb_2", 144, kInf, 0.5f},    {"fx_volume", 141, 30.0f, 30.0f},
        {"fx_volume", 163, -4.0f, -4.0f}, {"fx_volume", 128, 1e-40f, 0.0f}, {"fx_03", 142, 10.0f, 10.0f},
        {"fx_03", 29, 300.0f, 300.0f},  {"fx_03", 163, 12.0f, 12.0f},
    };
    for (const Case& c : cases) {
        auto m = this->make(c.name, 44100.0f);
        EXPECT_TRUE(m->setParameterFloat(c.id, c.set)) << c.name << " " << c.id;
        EXPECT_EQ(this->get(*m, c.id), c.read) << c.name << " " << c.id;
    }
    for (const char* name : {"fx_02", "reverb_2", "fx_volume", "fx_03"}) {
        auto m = this->make(name, 44100.0f);
        float f = 3.0f;
        EXPECT_FALSE(m->setParameterFloat(71, 1.0f)) << name;
        EXPECT_FALSE(m->getParameterFloat(71, &f)) << name;
        EXPECT_EQ(f, 3.0f);
    }
    // fx_volume stores 100 minus the mix.
    auto v = this->make("fx_volume", 44100.0f, {{141, 30.0f}});
    auto block = v->OnGetPreset();
    float stored = 0;
    std::memcpy(&stored, block.get() + 204, 4);
    EXPECT_EQ(stored, 70.0f);
    EXPECT_EQ(this->get(*v, 141), 30.0f);
}

// fx_volume's enhancer delays the band below its dividing frequency: two
// delays part at the shorter one (0 ms still delays by one sample, 3 ms is
// 132 samples at 44.1 kHz), and delays beyond the 100 ms of storage hold to
// it. Positioning a line before the first prepare is harmless.
TYPED_TEST(ReverbEffects, FxVolumeEnhancerDelay) {
    struct Case {
        float a, b;
        int32_t parts;
    } const cases[] = {{0.0f, 3.0f, 1}, {3.0f, 20.0f, 132}, {-5.0f, 2.0f, 1}, {100.0f, 200.0f, -1}, {50.0f, 200.0f, 2205}};
    for (const Case& c : cases) {
        auto a = this->make("fx_volume", 44100.0f, {{162, 0.0f}, {165, 0.0f}, {128, c.a}});
        auto b = this->make("fx_volume", 44100.0f, {{162, 0.0f}, {165, 0.0f}, {128, c.b}});
        const Stereo in = this->impulses(6000);
        EXPECT_EQ(this->firstDifference(this->run(*a, in)[0], this->run(*b, in)[0]), c.parts)
            << c.a << " ms against " << c.b << " ms";
    }
    korTestEngine engine(44100.0f);
    auto m = korCreateRegisteredModule<TypeParam>("fx_volume", &engine);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->setParameterFloat(128, 5.0f));
    EXPECT_TRUE(m->setParameterFloat(24, 900.0f));
}

// fx_volume's stereo stages read their sweep at a fixed point per channel:
// with one stage all wet and everything after it alike for both channels,
// the ratio of the channels' spectra is S(a0) / S(a1), S(a) = A^6 / (1 +
// 0.2 z^-1 A^6) with A = (z^-1 - a) / (1 - a z^-1): a = 0.885065 and
// 0.971194 for the first stage, 0.814227 and 0.929533 for the second.
TYPED_TEST(ReverbEffects, FxVolumeStageCoefficients) {
    struct Case {
        float depth, depth2;
        double a0, a1;
    } const cases[] = {{10.0f, 0.0f, 0.885065, 0.971194}, {0.0f, 10.0f, 0.814227, 0.929533}};
    const int32_t n = 16384;
    for (const Case& c : cases) {
        auto m = this->make("fx_volume", 44100.0f, {{144, c.depth}, {165, c.depth2}, {162, 0.0f}});
        const Stereo y = this->run(*m, this->impulses(n));
        for (double w : {0.05, 0.3, 1.0, 2.2}) {
            auto dft = [&](const std::vector<double>& h) {
                std::complex<double> acc = 0;
                for (int32_t i = 0; i < n; ++i) acc += h[static_cast<size_t>(i)] * std::polar(1.0, -w * i);
                return acc;
            };
            const std::complex<double> z1 = std::polar(1.0, -w);
            auto stage = [&](double a) {
                const std::complex<double> a6 = std::pow((z1 - a) / (1.0 - a * z1), 6);
                return a6 / (1.0 + 0.2 * z1 * a6);
            };
            const std::complex<double> got = dft(y[0]) / dft(y[1]), want = stage(c.a0) / stage(c.a1);
            EXPECT_NEAR(std::abs(got - want), 0.0, 2e-3 * std::abs(want)) << "depth " << c.depth << " w " << w;
        }
    }
}

// fx_03: feedback 10 acts as 9.5 and a stored pre-delay of 1500 ms as
// 1000 ms (bit-exact against the held values); the ramp shape sounds apart
// from the sine; the sine button reads back.
TYPED_TEST(ReverbEffects, Fx03HeldValuesAndShape) {
    const Stereo in = this->noise(60000, 13);
    struct Case {
        int32_t id;
        float value, heldAs;
    } const cases[] = {{142, 10.0f, 9.5f}, {142, 1e30f, 9.5f}};
    for (const Case& c : cases) {
        auto a = this->make("fx_03", 44100.0f, {{c.id, c.value}});
        auto b = this->make("fx_03", 44100.0f, {{c.id, c.heldAs}});
        EXPECT_EQ(this->firstDifference(this->run(*a, in)[0], this->run(*b, in)[0]), -1) << c.id << " " << c.value;
    }
    auto payloadWithPredelay = [&](float ms) {
        this->engines.push_back(std::make_unique<korTestEngine>(44100.0f));
        auto m = korCreateRegisteredModule<TypeParam>("fx_03", this->engines.back().get());
        m->resetChannelMode();
        m->resetPreset();
        auto block = m->OnGetPreset();
        std::memcpy(block.get() + 32, &ms, 4);
        m->OnSetPreset(block.get(), 120);
        m->prepare();
        return m;
    };
    auto held = payloadWithPredelay(1500.0f), second = payloadWithPredelay(1000.0f), none = payloadWithPredelay(0.0f);
    const std::vector<double> h = this->run(*held, in)[0];
    EXPECT_EQ(this->firstDifference(h, this->run(*second, in)[0]), -1);
    EXPECT_NE(this->firstDifference(h, this->run(*none, in)[0]), -1);

    auto sine = this->make("fx_03", 44100.0f);
    auto ramp = this->make("fx_03", 44100.0f);
    bool on = true;
    EXPECT_TRUE(ramp->setParameterBool(185, false));
    EXPECT_TRUE(ramp->getParameterBool(185, &on));
    EXPECT_FALSE(on);
    const std::vector<double> r = this->run(*ramp, in)[0];
    EXPECT_GT(this->firstDifference(this->run(*sine, in)[0], r), -1);
    for (double v : r) ASSERT_TRUE(std::isfinite(v));
}

// fx_03's stereo width: with the same tone on both channels, channel 1's
// level follows channel 0's a quarter of the sweep later at width 10 (an
// eighth at the default 5). Levels in windows of 441 samples over 2 s of a
// 1 Hz sweep.
TYPED_TEST(ReverbEffects, Fx03StereoWidthLag) {
    for (auto [width, lag] : {std::pair{10.0f, 25}, std::pair{5.0f, 12}}) {
        auto m = this->make("fx_03", 44100.0f, {{145, width}, {142, 0.0f}, {144, 5.0f}});
        const std::vector<double> tone = korMakeSine(88200 + 44100, 700.0, 44100.0, 0.5);
        const Stereo y = this->run(*m, {tone, tone});
        auto level = [&](int c) {
            std::vector<double> e;
            for (size_t w = 44100; w + 441 <= y[c].size(); w += 441) {
                double s = 0;
                for (size_t i = w; i < w + 441; ++i) s += y[c][i] * y[c][i];
                e.push_back(s);
            }
            return e;
        };
        const std::vector<double> e0 = level(0), e1 = level(1);
        int best = -1;
        double bestScore = -1e300;
        for (int l = 0; l < 100; ++l) {
            double s = 0;
            for (size_t k = 0; k + l < e1.size(); ++k) s -= std::fabs(e0[k] - e1[k + l]);
            if (s / double(e1.size() - l) > bestScore) bestScore = s / double(e1.size() - l), best = l;
        }
        EXPECT_NEAR(best, lag, 1) << "width " << width;
    }
}

// The detail dialog's stage maps and the filter pages of the reverbs'
// character sections.
TYPED_TEST(ReverbEffects, TweakStagesAndPages) {
    struct Case {
        const char* name;
        std::vector<std::string> genfilters;
        std::vector<int32_t> options;
        int32_t pictures;
    } const cases[] = {
        {"fx_02", {"Character 1 control", "Character 2 control", "Character 3 control"}, {0, 0, 0}, 3},
        {"reverb_2", {"Character 1 control", "Character 2 control", "Character 3 control"}, {0, 0, 0}, 3},
        {"fx_volume",
         {"Stereo, Lows, coloring", "Stereo, Highs, coloring", "Ambience coloring A", "Ambience coloring B",
          "Ambience coloring C"},
         {0x2000a, 0x2000a, 0, 0, 0},
         1},
        {"fx_03", {"Color"}, {0x2000a}, 0},
    };
    for (const Case& c : cases) {
        auto m = this->make(c.name, 48000.0f);
        korTweakRecorder d;
        EXPECT_EQ(m->OnCreateTweakComponents(&d), 1) << c.name;
        const auto g = d.ofKind("genfilter");
        ASSERT_EQ(g.size(), c.genfilters.size()) << c.name;
        for (size_t i = 0; i < g.size(); ++i) {
            EXPECT_EQ(g[i].label, c.genfilters[i]) << c.name;
            EXPECT_EQ(g[i].option, c.options[i]) << c.name;
            EXPECT_NE(g[i].pLive, nullptr);
            EXPECT_EQ(g[i].bLiveIsDouble, (std::is_same_v<TypeParam, double>));
        }
        EXPECT_EQ(static_cast<int32_t>(d.ofKind("picture").size()), c.pictures) << c.name;
    }
    for (const char* name : {"fx_02", "reverb_2"}) {
        auto m = this->make(name, 48000.0f);
        korTweakRecorder d;
        m->OnCreateTweakComponents(&d);
        korGenfilterPageRecorder page;
        for (int32_t index : {-1, 0, 1, 2, 3}) m->OnTweakGenfilter(&page, index);
        ASSERT_EQ(page.records.size(), 3u) << name;
        const auto g = d.ofKind("genfilter");
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(page.records[i], g[i].pStruct) << name;
            EXPECT_EQ(page.lives[i], g[i].pLive) << name;
            EXPECT_EQ(page.numbers[i], 1);
            EXPECT_EQ(page.flags[i], 0);
        }
        // The page edits the record in place and the preset keeps it.
        static_cast<korcFilterSettings*>(page.records[1])->frequency = 777.0f;
        auto block = m->OnGetPreset();
        float stored = 0;
        std::memcpy(&stored, block.get() + 48, 4);
        EXPECT_EQ(stored, 777.0f) << name;
    }
}

}  // namespace
