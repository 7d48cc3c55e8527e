// The valve stage's block driver in both precisions: a block through a
// plate-follower stage is, sample for sample and bit for bit, what the plain
// step gives on a twin stage; a configuration without a model passes the
// block; the settle run designs the shared 30 Hz high pass, heard as a
// sine's level through it, and the single-ended stage's output carries no
// offset through it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "primitives/korModeling/korcTube3.h"

namespace {

template <typename Stage>
std::unique_ptr<Stage> stage(int32_t configuration, float rate = 44100.0f) {
    auto st = std::make_unique<Stage>();
    st->seedRandom(5);
    korcTubeSettings s;
    korcTubeSettings::setDefaults(1, &s);
    s.configuration = configuration;
    st->setup(rate, &s);
    return st;
}

template <typename T>
std::vector<T> randomBlock(int32_t n) {
    std::mt19937 gen(64);
    std::uniform_real_distribution<double> d(-2.0, 2.0);
    std::vector<T> v(static_cast<size_t>(n));
    for (T& x : v) x = static_cast<T>(d(gen));
    return v;
}

// The sine's output level over its input level (steady state), through the
// shared high pass as the driver designed it.
template <typename Stage>
double highPassGain(double hz, double rate) {
    using T = decltype(Stage::sampleRate);
    auto& hp = Stage::sharedHighPass();
    hp.clearState();
    const int32_t n = static_cast<int32_t>(rate * 4);
    double in = 0, out = 0;
    for (int32_t i = 0; i < n; ++i) {
        const T x = static_cast<T>(std::sin(2.0 * M_PI * hz * i / rate));
        const T y = hp.tickBiquad(x, 0);
        if (i >= n / 2) {
            in += double(x) * double(x);
            out += double(y) * double(y);
        }
    }
    return std::sqrt(out / in);
}

template <typename P>
class Tube3Driver : public ::testing::Test {};
using Precisions = ::testing::Types<korcTube3<double, 1>, korcTube3<float, 0>>;
TYPED_TEST_SUITE(Tube3Driver, Precisions);

}  // namespace

TYPED_TEST(Tube3Driver, BlockIsThePlainStepAndConfigurationOnePassesThrough) {
    using T = decltype(TypeParam::sampleRate);
    const std::vector<T> input = randomBlock<T>(1000);
    // Plate follower: the block driver against the plain step on a twin.
    auto driven = stage<TypeParam>(0), twin = stage<TypeParam>(0);
    std::vector<T> block = input;
    driven->processBuffer(block.data(), 1000);
    int32_t differing = 0;
    double peak = 0;
    for (int32_t i = 0; i < 1000; ++i) {
        const T y = twin->tick(input[i], T(1), 0);
        if (std::memcmp(&y, &block[i], sizeof y) != 0) ++differing;
        peak = std::max(peak, std::fabs(double(y)));
    }
    EXPECT_EQ(differing, 0) << "bit for bit";
    EXPECT_GT(peak, 0.01) << "the stage really answers";
    // Configuration 1 has no model: the block comes back as it went in.
    auto through = stage<TypeParam>(1);
    block = input;
    through->processBuffer(block.data(), 1000);
    EXPECT_EQ(block, input);
    through->processBuffer(nullptr, 100);
    block = input;
    through->processBuffer(block.data(), 0);
    EXPECT_EQ(block, input) << "a count of 0 touches nothing";
}

TYPED_TEST(Tube3Driver, SettleDesignsTheThirtyHertzHighPassAtTheStagesRate) {
    for (const float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto st = stage<TypeParam>(3, rate);
        st->processBuffer(nullptr, 0);  // designs, runs nothing
        EXPECT_NEAR(highPassGain<TypeParam>(1000.0, rate), 1.0, 0.002) << "passes the tone";
        EXPECT_NEAR(highPassGain<TypeParam>(30.0, rate), 0.5, 0.01) << "Q 0.5: -6 dB at its corner";
        EXPECT_LT(highPassGain<TypeParam>(3.0, rate), 0.011) << "two poles: 40 dB down a decade below";
    }
    // The single-ended stage through it: no offset is left after settling.
    using T = decltype(TypeParam::sampleRate);
    auto st = stage<TypeParam>(3);
    TypeParam::sharedHighPass().clearState();
    st->processBuffer(nullptr, 44100);
    std::vector<T> block(4410, T(0));
    st->processBuffer(block.data(), 4410);
    EXPECT_LT(std::fabs(double(block.back())), 1e-4);
}
