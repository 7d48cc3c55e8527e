// The oversampled valve step against the plain step on a set-up triode stage
// in both precisions: the same small-signal response, less aliasing when the
// stage is driven hard.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "primitives/korModeling/korcTube3.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

template <typename Stage>
std::unique_ptr<Stage> stage() {
    auto st = std::make_unique<Stage>();
    st->seedRandom(11);
    korcTubeSettings s;
    korcTubeSettings::setDefaults(1, &s);
    st->setup(static_cast<float>(kRate), &s);
    return st;
}

// Output of a sine through the stage, plain or oversampled; `skip` settling
// samples are dropped.
template <typename Stage>
std::vector<double> drive(bool oversampled, double hz, double amplitude, int skip, int length) {
    using T = decltype(Stage::sampleRate);
    auto st = stage<Stage>();
    std::vector<double> out;
    out.reserve(length);
    for (int n = 0; n < skip + length; ++n) {
        const T x = static_cast<T>(amplitude * std::sin(2.0 * kPi * hz * n / kRate));
        const T y = oversampled ? st->tickOversampled(x, T(1), 0) : st->tick(x, T(1), 0);
        if (n >= skip) out.push_back(static_cast<double>(y));
    }
    return out;
}

// DFT coefficient at hz (Hann window), amplitude-scaled.
std::complex<double> bin(const std::vector<double>& v, double hz) {
    std::complex<double> acc = 0;
    const double n = static_cast<double>(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / n);
        acc += v[i] * w * std::polar(1.0, -2.0 * kPi * hz * static_cast<double>(i) / kRate);
    }
    return acc * (4.0 / n);
}

// Power of the folded harmonics (those above the Nyquist frequency, landing
// away from any true harmonic) relative to the fundamental, in dB.
double aliasLevelDb(const std::vector<double>& v, double f0) {
    const double nyquist = kRate / 2.0;
    const double fundamental = std::norm(bin(v, f0));
    double aliased = 0;
    for (int h = 2; h <= 40; ++h) {
        const double f = h * f0;
        if (f < nyquist) continue;
        double folded = std::fmod(f, kRate);
        if (folded > nyquist) folded = kRate - folded;
        const double nearest = std::round(folded / f0) * f0;
        if (std::fabs(folded - nearest) < 60.0 || folded < 60.0) continue;
        aliased += std::norm(bin(v, folded));
    }
    return 10.0 * std::log10(aliased / fundamental);
}

template <typename P>
class Tube3Oversampled : public ::testing::Test {};
using Precisions = ::testing::Types<korcTube3<double, 1>, korcTube3<float, 0>>;
TYPED_TEST_SUITE(Tube3Oversampled, Precisions);

}  // namespace

TYPED_TEST(Tube3Oversampled, SmallSignalMatchesPlainStep) {
    // Over the band of the guitar's fundamentals; towards the top of the band
    // the twice-rate sections' own roll-off shows (about -26 dB at 5 kHz).
    for (double hz : {100.0, 300.0, 1000.0}) {
        SCOPED_TRACE(hz);
        const auto plain = drive<TypeParam>(false, hz, 0.001, 22050, 8820);
        const auto over = drive<TypeParam>(true, hz, 0.001, 22050, 8820);
        const std::complex<double> a = bin(plain, hz);
        const std::complex<double> b = bin(over, hz);
        const double levelDifferenceDb = 20.0 * std::log10(std::fabs(std::abs(b) - std::abs(a)) / std::abs(a));
        EXPECT_LT(levelDifferenceDb, -40.0);
        // Same sign: the phases agree to within the twice-rate sections' delay.
        EXPECT_LT(std::fabs(std::arg(b / a)), 2.0 * kPi * hz * 2.0 / kRate);
    }
}

TYPED_TEST(Tube3Oversampled, LessAliasingWhenDrivenHard) {
    const double f0 = 4970.0;  // whole number of cycles over the window
    const auto plain = drive<TypeParam>(false, f0, 8.0, 4410, 8820);
    const auto over = drive<TypeParam>(true, f0, 8.0, 4410, 8820);
    const double plainDb = aliasLevelDb(plain, f0);
    const double overDb = aliasLevelDb(over, f0);
    this->RecordProperty("plain_alias_db", std::to_string(plainDb));
    this->RecordProperty("oversampled_alias_db", std::to_string(overDb));
    EXPECT_LT(overDb, plainDb - 6.0) << "plain " << plainDb << " dB, oversampled " << overDb << " dB";
    // Driven this hard the stage really distorts.
    EXPECT_GT(plainDb, -60.0);
}
