// The graphic equaliser fx_gr8 by measurement, in both precisions: flat at
// 0 dB, sliders scaled by each band's boost and cut factors, read-only
// frequencies, out-of-range products, mono state, the filter page hand-over,
// stored scale rows.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "kit/korGenfilterPageRecorder.h"
#include "kit/korTestKit.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korModeling/korcGenfilter.h"

namespace {

template <typename T>
using Module = std::unique_ptr<korcModuleCore<T, std::is_same_v<T, double> ? 1 : 0>>;

template <typename T>
Module<T> makeGr8(korTestEngine& engine) {
    Module<T> m = korCreateRegisteredModule<T>("fx_gr8", &engine);
    EXPECT_NE(m, nullptr);
    if (!m) return m;
    m->resetChannelMode();
    m->resetPreset();
    m->setChannelMode(KOR_CHANNEL_MODE_STEREO);
    m->prepare();
    return m;
}

// Channel 0's impulse response magnitude in dB (20 log10) at hz.
template <typename T, typename M>
double magnitudeDb(M& m, double hz, double rate, int32_t channels = 1, size_t length = 1 << 16) {
    korTestBuffers<T> buf(256);
    std::complex<double> sum = 0.0;
    const double w = 2.0 * M_PI * hz / rate;
    for (size_t pos = 0; pos < length; pos += 256) {
        buf.zero();
        if (pos == 0) buf.at(0, 0) = T(1);
        m.process(buf.get(), 256, channels);
        for (int32_t i = 0; i < 256; ++i) sum += double(buf.at(0, i)) * std::polar(1.0, -w * double(pos + i));
    }
    return 20.0 * std::log10(std::abs(sum));
}

template <typename T>
class GraphicEq : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(GraphicEq, Precisions);

constexpr int32_t kGainId[8] = {12, 16, 65, 78, 84, 90, 96, 102};
constexpr int32_t kFreqId[8] = {11, 15, 64, 77, 83, 89, 95, 101};

TYPED_TEST(GraphicEq, FlatAtZeroDb) {
    using T = TypeParam;
    korTestEngine engine(48000.0f);
    auto m = makeGr8<T>(engine);
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> d(-0.5, 0.5);
    korTestBuffers<T> buf(4096);
    std::vector<double> in(4096);
    for (int32_t i = 0; i < 4096; ++i) buf.at(0, i) = static_cast<T>(in[i] = d(rng));
    m->process(buf.get(), 4096, 1);
    const double tol = std::is_same_v<T, float> ? 2e-6 : 1e-13;
    for (int32_t i = 0; i < 4096; ++i) ASSERT_NEAR(double(buf.at(0, i)), in[i], tol) << i;
}

// Slider value -> the section gain it sets, measured at the band's centre
// against the same section designed directly (the other bands flat).
TYPED_TEST(GraphicEq, SlidersScaledByBand) {
    using T = TypeParam;
    const double rate = 48000.0;
    struct Case {
        int band;  // 0-based
        float slider;
        double sectionDb;
    };
    const Case cases[] = {{4, 24.0f, 7.2}, {4, -24.0f, -24.0}, {5, -24.0f, -36.0}, {5, 24.0f, 7.2},
                          {1, 24.0f, 12.0}, {1, -24.0f, -12.0}, {0, -10.0f, -10.0}, {7, 6.0f, 6.0}};
    const double hz[8] = {115, 250, 500, 700, 1000, 1400, 2800, 6200};
    const double q[8] = {0.5f, 0.5f, 0.7f, 1.0f, 0.5f, 1.4f, 0.33f, 0.5f};
    const int kind[8] = {2, 1, 1, 1, 1, 1, 1, 3};
    for (const Case& c : cases) {
        korTestEngine engine(static_cast<float>(rate));
        auto m = makeGr8<T>(engine);
        m->setParameterFloat(kGainId[c.band], c.slider);
        korcGenfilter<double, 1> g(kind[c.band], rate);
        g.setFrequency(hz[c.band]);
        g.setQ(q[c.band]);
        g.setGain(c.sectionDb);
        g.setType(kind[c.band]);
        const double want = 20.0 * std::log10(g.biquadMagnitude(hz[c.band]));
        EXPECT_NEAR(magnitudeDb<T>(*m, hz[c.band], rate), want, 0.02) << "band " << c.band + 1 << " " << c.slider;
        if (c.band == 4 || c.band == 5)  // the peaks: the section gain shows at the centre
            EXPECT_NEAR(magnitudeDb<T>(*m, hz[c.band], rate), c.sectionDb, 0.1) << "band " << c.band + 1;
        float stored = 0;
        EXPECT_TRUE(m->getParameterFloat(kGainId[c.band], &stored));
        EXPECT_EQ(stored, c.slider);
    }
}

TYPED_TEST(GraphicEq, FrequenciesReadOnlyAndHugeProducts) {
    using T = TypeParam;
    korTestEngine engine(48000.0f);
    auto m = makeGr8<T>(engine);
    EXPECT_FALSE(m->OnSetParameter(83, 2000.0f, 0, false));
    float f = 0;
    EXPECT_TRUE(m->getParameterFloat(83, &f));
    EXPECT_EQ(f, 1000.0f);
    for (int b = 0; b < 8; ++b) EXPECT_TRUE(m->OnGetParameter(kFreqId[b], &f, nullptr, nullptr));
    // 4000 x 0.3 = 1200 dB: outside the design's range, the section is flat.
    EXPECT_TRUE(m->OnSetParameter(84, 4000.0f, 0, false));
    EXPECT_NEAR(magnitudeDb<T>(*m, 1000.0, 48000.0), 0.0, 1e-4);
    EXPECT_TRUE(m->getParameterFloat(84, &f));
    EXPECT_EQ(f, 4000.0f);
    for (int32_t id : {13, 14, 61, 73, 103, 105, 10}) EXPECT_FALSE(m->OnSetParameter(id, 1.0f, 1, true)) << id;
}

// Scale rows of 1.0 from a stored payload: every slider at its full value
// after the next prepare.
TYPED_TEST(GraphicEq, StoredScaleRows) {
    using T = TypeParam;
    korTestEngine engine(48000.0f);
    auto m = makeGr8<T>(engine);
    auto block = m->OnGetPreset();
    std::vector<uint8_t> bytes(block.get(), block.get() + 416);
    const float one = 1.0f, slider = 12.0f;
    for (int b = 0; b < 16; ++b) std::memcpy(bytes.data() + 288 + 4 * b, &one, 4);
    std::memcpy(bytes.data() + 36 * 4 + 4, &slider, 4);
    m->OnSetPreset(bytes.data(), 416);
    m->unprepare();
    m->prepare();
    korcGenfilter<double, 1> g(1, 48000.0);
    g.setFrequency(1000.0);
    g.setQ(0.5f);
    g.setGain(12.0);
    EXPECT_NEAR(magnitudeDb<T>(*m, 1000.0, 48000.0), 20.0 * std::log10(g.biquadMagnitude(1000.0)), 0.02);
    // The default rows: a stored slider of +24 on band 5 is applied scaled
    // (7.2 dB) from the prepare on, not as stored.
    m->OnSetPreset(nullptr, 0);
    auto fresh = m->OnGetPreset();
    std::vector<uint8_t> d(fresh.get(), fresh.get() + 416);
    const float full = 24.0f;
    std::memcpy(d.data() + 36 * 4 + 4, &full, 4);
    m->OnSetPreset(d.data(), 416);
    m->unprepare();
    m->prepare();
    EXPECT_NEAR(magnitudeDb<T>(*m, 1000.0, 48000.0), 7.2, 0.1);
}

// A mono block leaves channel 1's section state as it was.
TYPED_TEST(GraphicEq, MonoKeepsChannelOneState) {
    using T = TypeParam;
    korTestEngine engine(48000.0f);
    auto a = makeGr8<T>(engine);
    auto b = makeGr8<T>(engine);
    for (auto* m : {a.get(), b.get()}) m->setParameterFloat(12, 9.0f);
    korTestBuffers<T> buf(64);
    buf.sine(0, 100.0, 48000.0, 0.5);
    buf.sine(1, 100.0, 48000.0, 0.5);
    a->process(buf.get(), 64, 2);
    buf.sine(0, 100.0, 48000.0, 0.5);
    buf.sine(1, 100.0, 48000.0, 0.5);
    b->process(buf.get(), 64, 2);
    buf.sine(0, 300.0, 48000.0, 0.5);
    a->process(buf.get(), 64, 1);  // a only: mono
    korTestBuffers<T> x(64), y(64);
    x.sine(1, 200.0, 48000.0, 0.5);
    y.sine(1, 200.0, 48000.0, 0.5);
    a->process(x.get(), 64, 2);
    b->process(y.get(), 64, 2);
    for (int32_t i = 0; i < 64; ++i) ASSERT_EQ(x.at(1, i), y.at(1, i)) << i;
}

// The filter page gets band index+1's record, its live section, number 1
// and flags 0x20002; a plain page gets the record; other indices nothing.
TYPED_TEST(GraphicEq, FilterPage) {
    using T = TypeParam;
    korTestEngine engine(48000.0f);
    auto m = makeGr8<T>(engine);
    korGenfilterPageRecorder page;
    m->OnTweakGenfilter(&page, 2);
    m->OnTweakGenfilter(&page, 8);
    m->OnTweakGenfilter(&page, -1);
    ASSERT_EQ(page.records.size(), 1u);
    ASSERT_EQ(page.lives.size(), 1u);
    EXPECT_EQ(page.numbers[0], 1);
    EXPECT_EQ(page.flags[0], 0x20002);
    // The page edits the record in place: band 3 moved to 600 Hz.
    auto* rec = static_cast<korcFilterSettings*>(page.records[0]);
    EXPECT_EQ(rec->frequency, 500.0f);
    rec->frequency = 600.0f;
    static_cast<korcGenfilter<T, std::is_same_v<T, double> ? 1 : 0>*>(page.lives[0])->setFrequency(T(600));
    float f = 0;
    EXPECT_TRUE(m->getParameterFloat(64, &f));
    EXPECT_EQ(f, 600.0f);
    auto block = m->OnGetPreset();
    float stored = 0;
    std::memcpy(&stored, block.get() + 72, 4);
    EXPECT_EQ(stored, 600.0f);
    m->OnSetPreset(nullptr, 0);
    EXPECT_TRUE(m->getParameterFloat(64, &f));
    EXPECT_EQ(f, 500.0f);
    korTweakPageRecorder plain;
    m->OnTweakGenfilter(&plain, 7);
    ASSERT_EQ(plain.records.size(), 1u);
    EXPECT_EQ(static_cast<korcFilterSettings*>(plain.records[0])->frequency, 6200.0f);
}

TYPED_TEST(GraphicEq, At192k) {
    using T = TypeParam;
    korTestEngine engine(192000.0f);
    auto m = makeGr8<T>(engine);
    for (int b = 0; b < 8; ++b) m->setParameterFloat(kGainId[b], b % 2 ? 24.0f : -24.0f);
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> d(-0.5, 0.5);
    korTestBuffers<T> buf(512);
    for (int k = 0; k < 64; ++k) {
        for (int32_t i = 0; i < 512; ++i) buf.at(0, i) = buf.at(1, i) = static_cast<T>(d(rng));
        m->process(buf.get(), 512, 2);
        for (int32_t i = 0; i < 512; ++i) ASSERT_TRUE(std::isfinite(double(buf.at(0, i))));
    }
}

}  // namespace
