// Cabinet impulse convolver: files through the audio-file reader, trimming,
// rate conversion and normalisation, the per-sample convolution measured
// against direct convolution, failures, allocation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "primitives/korConvolver/korcConvolver.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "tests/kit/korTestKit.h"

namespace fs = std::filesystem;

namespace {

// Writes small WAV files, loads each into a convolver and checks the taps it keeps, then the
// output those taps produce. Loading trims both ends against a threshold, converts to the playing
// rate and scales; the taps are stored last sample first, so the tests index from the end to get
// the impulse in time order. convolveSample then runs one channel at a time on that channel's own
// history and write position. Each test runs for float and double, and a load that fails must
// leave a tap count of 0.
template <typename T>
using Conv = korcConvolver<T, std::is_same_v<T, double> ? 1 : 0>;

// Uniform noise under an exponential decay of `rate` per sample.
std::vector<float> decayingNoise(size_t n, uint32_t seed, float rate) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> h(n);
    for (size_t i = 0; i < n; ++i) h[i] = u(rng) * std::exp(-rate * static_cast<float>(i));
    return h;
}

// The base class depends on the type parameter, so the typed tests must reach dir and wav()
// through this->.
template <typename T>
class CabinetConvolver : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kor_cabconv_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // The error_code overload reports a failed removal without throwing, so tear-down can't
        // end in an exception.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A 32-bit float WAV file of interleaved frames.
    std::string wav(const std::string& name, const std::vector<float>& samples, int channels, int rate) {
        const std::string path = (dir / name).string();
        kormmFileHandling f(path, KORMM_KIND_RIFF, true);
        EXPECT_TRUE(f.isOpen());
        // The length is passed in frames: eight interleaved samples in two channels are four
        // frames.
        EXPECT_TRUE(f.writeFloatWave(samples.data(), static_cast<int32_t>(samples.size() / channels), channels,
                                     rate));
        return path;
    }
    fs::path dir;
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CabinetConvolver, Precisions);

TYPED_TEST(CabinetConvolver, ThreeTapsAreStoredReversedAndSumToOne) {
    using T = TypeParam;
    korLogCapture log;
    const std::string path = this->wav("abc.wav", {1.0f, 0.6f, 0.4f}, 1, 44100);
    Conv<T> conv(path, 44100.0f, -32.0f);
    ASSERT_EQ(conv.m_iTapCount, 3);
    // The samples sum to 2, so they are scaled to 0.5, 0.3 and 0.2 and then stored back to front.
    const double want[3] = {0.2, 0.3, 0.5};
    // The mono file fills both channels with the same taps.
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(conv.m_pTaps[c][i], want[i], 1e-6) << c << " " << i;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(conv.m_pHistory[c][i], T(0));
        EXPECT_EQ(conv.m_iWritePos[c], 0);
    }
    EXPECT_EQ(log.count(KOR_LOG_VERBOSE, "Loading impulse file with 3 impulses."), 1);
    EXPECT_EQ(log.count(KOR_LOG_VERBOSE, "Triming impulse file to 3 samples"), 1);
    // A click gives the impulse, then silence.
    const double out[6] = {0.5, 0.3, 0.2, 0, 0, 0};
    // The input is 1 for the first sample and 0 afterwards. The first output is already the first
    // impulse sample, so the convolver adds no delay.
    for (int n = 0; n < 6; ++n) EXPECT_NEAR(conv.convolveSample(T(n == 0), 0), out[n], 1e-6) << n;
}

TYPED_TEST(CabinetConvolver, TrimmedAndConvertedLengths) {
    using T = TypeParam;
    // 100 zeros, 1000 loud samples, 200 at 0.01 (between -48 and -32 dB).
    std::vector<float> padded(100, 0.0f);
    for (int i = 0; i < 1000; ++i) padded.push_back(0.3f + 0.2f * std::cos(0.01f * static_cast<float>(i)));
    // The loud part peaks at 0.5, which puts this tail 34 dB below the peak: a threshold of -32
    // cuts it off, -48 keeps it.
    padded.insert(padded.end(), 200, 0.01f);
    std::vector<float> loud(1000), odd(1001), two = {0.9f, 0.8f}, click(500, 0.0f);
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = 0.3f + 0.2f * std::sin(0.1f * static_cast<float>(i));
    for (size_t i = 0; i < odd.size(); ++i) odd[i] = 0.3f;
    // A single sample surrounded by zeros: trimming leaves too little to use, and the expected tap
    // count is 0.
    click[250] = 1.0f;
    std::vector<float> longFile(150000, 0.05f);

    struct Case {
        const char* name;
        const std::vector<float>* samples;
        int fileRate;
        float rate, threshold;
        int taps;
    };
    // Lengths scale with playing rate over file rate and round down: 1000 x 44100 / 48000 = 918.75
    // gives 918, 1001 / 2 gives 500, and 2 x 20000 / 44100 = 0.9 gives 0. The 100 leading zeros go
    // at each of the thresholds, even korSilentDb. The long file is cut to 100000 taps.
    const Case cases[] = {
        {"padded", &padded, 44100, 44100.0f, -32.0f, 1000},
        {"padded", &padded, 44100, 44100.0f, -48.0f, 1200},
        {"padded", &padded, 44100, 44100.0f, korSilentDb, 1200},
        {"loud", &loud, 44100, 44100.0f, -32.0f, 1000},
        {"loud", &loud, 44100, 88200.0f, -32.0f, 2000},
        {"loud", &loud, 44100, 22050.0f, -32.0f, 500},
        {"loud", &loud, 48000, 44100.0f, -32.0f, 918},
        {"odd", &odd, 44100, 22050.0f, -32.0f, 500},
        {"two", &two, 44100, 20000.0f, -32.0f, 0},
        {"click", &click, 44100, 44100.0f, -32.0f, 0},
        {"long", &longFile, 44100, 44100.0f, -32.0f, 100000},
    };
    for (const Case& c : cases) {
        const std::string path =
            this->wav(std::string(c.name) + std::to_string(c.fileRate) + ".wav", *c.samples, 1, c.fileRate);
        Conv<T> conv(path, c.rate, c.threshold);
        EXPECT_EQ(conv.m_iTapCount, c.taps) << c.name << " " << c.rate << " " << c.threshold;
        if (c.taps > 0) {
            // Normalised: a one-signed impulse sums to 1.
            double sum = 0.0;
            for (int i = 0; i < conv.m_iTapCount; ++i) sum += conv.m_pTaps[0][i];
            // Float taps are rounded up to 100000 times over in the sum, hence the wider
            // tolerance.
            const double tolerance = std::is_same_v<T, float> ? 1e-3 : 1e-9;
            EXPECT_NEAR(sum, 1.0, tolerance) << c.name;
        }
    }
}

// The trim is taken below the impulse's own peak: one impulse saved at
// 0, -24 and -36 dBFS gives the same taps (before, the quieter copies lost
// their tail or all of it); a silent file is refused with the reason.
TYPED_TEST(CabinetConvolver, TheSameImpulseSavedQuieterKeepsItsTail) {
    using T = TypeParam;
    std::vector<float> h = decayingNoise(4000, 3, 0.0025f);
    // Puts the peak on the very first sample, so nothing is trimmed from the front and the copies
    // stay aligned.
    h[0] = 1.0f;
    std::vector<std::vector<T>> taps;
    for (double db : {0.0, -24.0, -36.0}) {
        std::vector<float> quiet(h);
        // -24 dB is a factor of about 0.063, -36 dB about 0.016.
        for (float& v : quiet) v *= static_cast<float>(std::pow(10.0, db / 20.0));
        std::string failure;
        Conv<T> conv(this->wav("room" + std::to_string(static_cast<int>(db)) + ".wav", quiet, 1, 44100), 44100.0f,
                     -32.0f, &failure);
        EXPECT_EQ(failure, "") << db;
        // The decay reaches -32 dB below the peak near sample 1474. Measured against full scale
        // instead, the copy at -24 dB would end near sample 368.
        ASSERT_GT(conv.m_iTapCount, 1000) << db << " dBFS keeps its tail";
        // The taps are copied out because the convolver is destroyed at the end of this pass.
        taps.emplace_back(conv.m_pTaps[0], conv.m_pTaps[0] + conv.m_iTapCount);
    }
    for (size_t k = 1; k < taps.size(); ++k) {
        // Equal lengths must be certain before the loop below indexes both arrays together.
        ASSERT_EQ(taps[k].size(), taps[0].size());
        double worst = 0.0, peak = 0.0;
        for (size_t i = 0; i < taps[0].size(); ++i) {
            worst = std::max(worst, std::fabs(double(taps[k][i] - taps[0][i])));
            peak = std::max(peak, std::fabs(double(taps[0][i])));
        }
        EXPECT_LT(worst, 1e-5 * peak) << "copy " << k;
    }
    std::string failure;
    // There is no peak to measure a threshold from; the failure text must give the reason and no
    // taps may be left.
    Conv<T> silent(this->wav("silent.wav", std::vector<float>(2000, 0.0f), 1, 44100), 44100.0f, -32.0f, &failure);
    EXPECT_EQ(silent.m_iTapCount, 0);
    EXPECT_NE(failure.find("leaves no impulse to play"), std::string::npos) << failure;
}

// A 96 kHz impulse played at 48 kHz: what it holds above 24 kHz is filtered
// out before the rate is reduced, not folded into the band (a 30 kHz part
// would land at 18 kHz).
TYPED_TEST(CabinetConvolver, AReducedRateLeavesNoImagesInTheBand) {
    using T = TypeParam;
    const int n = 4096;
    std::vector<float> h(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // A Hann window: it fades both ends to zero, so the two tones stay narrow in frequency and
        // one doesn't leak into the measurement of the other.
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (n - 1));
        h[static_cast<size_t>(i)] = static_cast<float>(
            0.45 * w * (std::cos(2.0 * M_PI * 5000.0 * i / 96000.0) + std::cos(2.0 * M_PI * 30000.0 * i / 96000.0)));
    }
    // Halving the rate turns 4096 samples into about 2048. korSilentDb is used so that the faded
    // ends are not trimmed as they would be at -32.
    Conv<T> conv(this->wav("wide.wav", h, 1, 96000), 48000.0f, korSilentDb);
    ASSERT_GT(conv.m_iTapCount, 1000);
    // One term of a Fourier transform, taken at the playing rate of 48 kHz.
    auto magnitude = [&](double hz) {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < conv.m_iTapCount; ++i) {
            const double v = double(conv.m_pTaps[0][conv.m_iTapCount - 1 - i]);
            re += v * std::cos(2.0 * M_PI * hz * i / 48000.0);
            im -= v * std::sin(2.0 * M_PI * hz * i / 48000.0);
        }
        return std::hypot(re, im);
    };
    // A ratio within one impulse, so the scaling done on loading cancels out. The 30 kHz part
    // would fold to 48 - 30 = 18 kHz; -60 dB allows a thousandth of the 5 kHz level.
    const double image = 20.0 * std::log10(magnitude(18000.0) / magnitude(5000.0));
    EXPECT_LT(image, -60.0) << "the 30 kHz part folded to 18 kHz at " << image << " dB";
}

TYPED_TEST(CabinetConvolver, ChannelsAndSigns) {
    using T = TypeParam;
    // Stereo: each channel its own taps; alternating signs summing to 0 are
    // scaled by 2 / (sum of magnitudes).
    const std::string path = this->wav("stereo.wav", {0.5f, 0.3f, 0.25f, -0.3f, 0.25f, 0.3f, 0.5f, -0.3f}, 2, 44100);
    // Left sums to 1.5 and is divided by it. Right alternates 0.3 and -0.3, with magnitudes
    // summing to 1.2, so the factor is 2 / 1.2 and each tap becomes 0.5 in size.
    Conv<T> conv(path, 44100.0f, -32.0f);
    ASSERT_EQ(conv.m_iTapCount, 4);
    const double left[4] = {0.5, 0.25, 0.25, 0.5};  // reversed, sum 1.5 -> / 1.5
    const double right[4] = {-0.5, 0.5, -0.5, 0.5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(conv.m_pTaps[0][i], left[i] / 1.5, 1e-6) << i;
        EXPECT_NEAR(conv.m_pTaps[1][i], right[i], 1e-6) << i;
    }
}

TYPED_TEST(CabinetConvolver, ConvolutionEqualsDirectSumWithoutAllocation) {
    using T = TypeParam;
    std::vector<float> h = decayingNoise(300, 7, 0.01f);
    // Both ends are set well above the threshold, since a random end sample might fall under it
    // and be trimmed; the test counts on exactly 300 taps.
    h[0] = 0.9f;
    h[299] = 0.5f;
    Conv<T> conv(this->wav("noise.wav", h, 1, 44100), 44100.0f, -32.0f);
    ASSERT_EQ(conv.m_iTapCount, 300);
    std::vector<double> imp(300);
    // Undoes the reversed storage, so imp[0] is the first sample of the impulse.
    for (int i = 0; i < 300; ++i) imp[i] = static_cast<double>(conv.m_pTaps[1][299 - i]);

    std::mt19937 rng(8);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<double> x(1500);
    for (double& v : x) v = u(rng);
    std::vector<T> y(x.size());
    // y has its full size before this point, so an allocation counted here would come from the
    // convolver itself.
    KOR_EXPECT_NO_ALLOCATION(for (size_t n = 0; n < x.size(); ++n) {
        y[n] = conv.convolveSample(static_cast<T>(x[n]), 1);
    });
    double worst = 0.0;
    for (size_t n = 0; n < x.size(); ++n) {
        double ref = 0.0;
        // Input before the first sample counts as silence, hence m <= n. The input gets the same
        // cast to T as in the call above, so that rounding is not measured as an error.
        for (size_t m = 0; m < imp.size() && m <= n; ++m) ref += imp[m] * static_cast<double>(static_cast<T>(x[n - m]));
        worst = std::max(worst, std::fabs(ref - static_cast<double>(y[n])));
    }
    const double tolerance = std::is_same_v<T, float> ? 2e-5 : 1e-10;
    EXPECT_LT(worst, tolerance);
    // Channel 0 kept its own state.
    EXPECT_EQ(conv.m_iWritePos[0], 0);
    // 1500 samples are five full turns of a 300-tap history, so the position is back at 0.
    EXPECT_EQ(conv.m_iWritePos[1], static_cast<int32_t>(x.size() % 300));
}

TYPED_TEST(CabinetConvolver, UnusableFilesLeaveItEmptyAndSayWhy) {
    using T = TypeParam;
    // 30 samples in three channels: ten good frames, refused for the channel count alone.
    const std::string three = this->wav("three.wav", std::vector<float>(30, 0.5f), 3, 44100);
    fs::create_directories(this->dir / "folder.wav");
    struct Case {
        std::string path;
        std::string box;
    };
    // Not a file to read: a FIFO with no writer (opening it must not wait
    // for one) and a device that never ends.
    const std::string fifo = (this->dir / "fifo.wav").string();
    // Opening a FIFO for reading normally blocks until a writer appears, so a loader that merely
    // opened the path would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Not a wave file, and one whose samples end early.
    const std::string noise = (this->dir / "noise.wav").string();
    {
        std::ofstream out(noise, std::ios::binary);
        out << std::string(4096, 'x');
    }
    std::string shortened = this->wav("short.wav", std::vector<float>(3000, 0.25f), 1, 44100);
    fs::resize_file(shortened, 46);  // the data chunk promises 12000 bytes: two arrive
    const Case cases[] = {
        {(this->dir / "missing.wav").string(), "does not seem to exist"},
        {(this->dir / "folder.wav").string(), "but it is really a directory."},
        {fifo, "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {three, "unsupported format"},
        {noise, "unsupported format"},
        {shortened, "truncated"},
    };
    for (const Case& c : cases) {
        korLogCapture log;
        // Both captures are made anew for each case, so messages from an earlier file can't
        // satisfy a later one.
        korMessageCapture boxes;
        Conv<T> conv(c.path, 44100.0f, -32.0f);
        EXPECT_EQ(conv.m_iTapCount, 0) << c.path;
        int exact = 0;
        // Compares the whole line, not a part of it: the general error must appear exactly once,
        // while the reason is looked for in the message box.
        for (const auto& line : log.lines(KOR_LOG_ERROR)) exact += line.text == "Could not open file";
        EXPECT_EQ(exact, 1) << c.path;
        // back() on an empty list is undefined, so a missing box has to end the test here.
        ASSERT_GE(boxes.count(), 1);
        EXPECT_NE(boxes.boxes().back().text.find(c.box), std::string::npos) << boxes.boxes().back().text;
    }
    // A rate that cannot be converted to leaves the object empty too.
    Conv<T> conv(this->wav("ok.wav", {0.5f, 0.5f}, 1, 44100), 0.0f, -32.0f);
    EXPECT_EQ(conv.m_iTapCount, 0);
    // Comparisons with NaN are false, so a plain test for rate <= 0 would let it through; it needs
    // a case of its own, as does the threshold below.
    Conv<T> nan(this->wav("ok2.wav", {0.5f, 0.5f}, 1, 44100), std::nanf(""), -32.0f);
    EXPECT_EQ(nan.m_iTapCount, 0);
    Conv<T> nanThreshold(this->wav("ok3.wav", {0.5f, 0.5f}, 1, 44100), 44100.0f, std::nanf(""));
    EXPECT_EQ(nanThreshold.m_iTapCount, 0);
}

TYPED_TEST(CabinetConvolver, ShippedCabinetLoads) {
    using T = TypeParam;
    const char* install = std::getenv("KESTRUNE_INSTALL_DIR");
    // The shipped file is found through the environment; without the variable the test is skipped,
    // not failed.
    if (!install) GTEST_SKIP() << "no installation folder";
    const std::string path = std::string(install) + "/impulses/Default 4x12.ewav";
    ASSERT_TRUE(fs::exists(path));
    korMessageCapture boxes;
    Conv<T> conv(path, 48000.0f, -32.0f);
    // Loading failures show a message box, so none may have appeared.
    EXPECT_EQ(boxes.count(), 0);
    ASSERT_GT(conv.m_iTapCount, 16);
    double peak = 0.0;
    // Four times the impulse length takes the history through several wraps, well past the end of
    // the click's response.
    for (int n = 0; n < 4 * conv.m_iTapCount; ++n) {
        const double y = static_cast<double>(conv.convolveSample(T(n == 0), 0));
        ASSERT_TRUE(std::isfinite(y));
        peak = std::max(peak, std::fabs(y));
    }
    EXPECT_GT(peak, 0.0);
}

}  // namespace
