// Real FFT against a direct DFT, round trip, tables; every length on the
// portable passes and on the processor-specific ones.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "primitives/korConvolver/FFTReal.h"
#include "primitives/korConvolver/korSpectralMac.h"
#include "primitives/korConvolver/korSplitFFT.h"

namespace {

// Direct DFT of bin k with the positive exponent, in long double.
void directBin(const std::vector<double>& x, int k, long double& re, long double& im) {
    // The phase k * m is reduced modulo L as an integer, which keeps the angle below one turn and
    // free of rounding from large products. With L = 16384, k = 8192 and m = 3, 24576 becomes
    // 8192, exactly half a turn.
    const size_t L = x.size();
    re = 0;
    im = 0;
    for (size_t m = 0; m < L; ++m) {
        const size_t ph = (static_cast<size_t>(k) * m) % L;
        const long double a = 2.0L * 3.14159265358979323846264338L * static_cast<long double>(ph) / static_cast<long double>(L);
        re += x[m] * std::cos(a);
        im += x[m] * std::sin(a);
    }
}

template <typename T>
void checkLength(int L, double tolRel) {
    // The seed depends on the length only, so a failure repeats with the same data, and the
    // portable and vector passes see the same input.
    std::mt19937 rng(1234u + static_cast<unsigned>(L));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> xd(L);
    std::vector<T> x(L), f(L), y(L);
    for (int i = 0; i < L; ++i) {
        x[i] = static_cast<T>(u(rng));
        // The reference gets the value after rounding to T. Were it given the unrounded double,
        // the rounding of the input would count as an error of the float transform.
        xd[i] = static_cast<double>(x[i]);
    }
    const std::vector<T> xCopy = x;
    FFTReal<T> fft(L);
    fft.forwardTransform(f.data(), x.data());
    EXPECT_EQ(x, xCopy) << "forward changed its input, L=" << L;

    // Bins to check: all for small lengths, a spread plus the edges otherwise.
    std::vector<int> bins;
    // A direct bin costs L sines and cosines, so checking all 8193 bins at L = 16384 would take
    // some 134 million of each. The spread there has 19 bins besides the eight at the edges.
    if (L <= 1024) {
        for (int k = 0; k <= L / 2; ++k) bins.push_back(k);
    } else {
        for (int k : {0, 1, 2, 3, L / 4 - 1, L / 4, L / 2 - 1, L / 2}) bins.push_back(k);
        for (int k = 5; k < L / 2; k += L / 37) bins.push_back(k);
    }
    double maxErr = 0;
    const double scale = std::sqrt(static_cast<double>(L));  // RMS of a bin of unit-ish noise
    for (int k : bins) {
        long double re, im;
        directBin(xd, k, re, im);
        maxErr = std::max(maxErr, std::fabs(static_cast<double>(f[k] - re)));
        // The spectrum is packed into L values: real parts of bins 0 to L/2 first, then imaginary
        // parts of bins 1 to L/2 - 1. For L = 8 these sit at 0..4 and 5..7. Bins 0 and L/2 have no
        // imaginary slot, since it is zero for real input.
        if (k > 0 && k < L / 2) maxErr = std::max(maxErr, std::fabs(static_cast<double>(f[L / 2 + k] - im)));
    }
    EXPECT_LT(maxErr / scale, tolRel) << "L=" << L;

    const std::vector<T> fCopy = f;
    fft.inverseTransform(y.data(), f.data());
    EXPECT_EQ(f, fCopy) << "inverse changed its input, L=" << L;
    double rt = 0;
    // The inverse does not normalise, so a round trip returns L times the input; the error is
    // divided by L again before it meets the tolerance.
    for (int i = 0; i < L; ++i) rt = std::max(rt, std::fabs(static_cast<double>(y[i]) - L * xd[i]));
    EXPECT_LT(rt / L, tolRel) << "round trip L=" << L;
}

}  // namespace

TEST(FFTReal, MatchesDirectDftEveryLengthDouble) {
    for (bool vector : {false, true}) {
        SCOPED_TRACE(vector ? "vector passes" : "portable passes");
        korSpectralMac<double>::allowVectorPaths(vector);
        for (int L = 1; L <= 16384; L *= 2) checkLength<double>(L, 1e-13);
    }
    // The switch is static and outlives the test, so the vector passes are turned back on for the
    // tests that follow.
    korSpectralMac<double>::allowVectorPaths(true);
}

TEST(FFTReal, MatchesDirectDftEveryLengthFloat) {
    for (bool vector : {false, true}) {
        SCOPED_TRACE(vector ? "vector passes" : "portable passes");
        korSpectralMac<float>::allowVectorPaths(vector);
        for (int L = 1; L <= 16384; L *= 2) checkLength<float>(L, 2e-5);
    }
    korSpectralMac<float>::allowVectorPaths(true);
}

TEST(FFTReal, ImpulsesAndSignConvention) {
    const int L = 64;
    FFTReal<double> fft(L);
    std::vector<double> x(L, 0.0), f(L);
    x[0] = 1;
    fft.forwardTransform(f.data(), x.data());
    for (int k = 0; k <= L / 2; ++k) EXPECT_DOUBLE_EQ(f[k], 1.0);
    for (int k = 1; k < L / 2; ++k) EXPECT_NEAR(f[L / 2 + k], 0.0, 1e-15);
    x[0] = 0;
    // A click at sample 1 turns bin k by k / L of a turn, which exposes the sign of the exponent:
    // bin 1 has the imaginary part +sin(2 pi / 64), about 0.098, and a negative exponent would
    // flip it.
    x[1] = 1;
    fft.forwardTransform(f.data(), x.data());
    for (int k = 0; k <= L / 2; ++k) EXPECT_NEAR(f[k], std::cos(2 * M_PI * k / L), 1e-14);
    for (int k = 1; k < L / 2; ++k) EXPECT_NEAR(f[L / 2 + k], std::sin(2 * M_PI * k / L), 1e-14);
    EXPECT_GT(f[L / 2 + 1], 0.0);
}

TEST(FFTReal, TableSizes) {
    struct Row {
        int L, bits, cosEntries, oscillators;
    };
    // The bit count is log2 of L. From 128 up the cosine table has L/2 - 4 entries, for example
    // 256 - 4 = 252 at 512; oscillators appear only from 8192.
    const Row rows[] = {{1, 0, 0, 0},        {8, 3, 0, 0},          {128, 7, 60, 0},      {256, 8, 124, 0},
                        {512, 9, 252, 0},    {1024, 10, 508, 0},    {2048, 11, 1020, 0},  {4096, 12, 2044, 0},
                        {8192, 13, 4092, 1}, {16384, 14, 8188, 2}};
    for (const Row& r : rows) {
        FFTReal<float> fft(r.L);
        EXPECT_EQ(fft.getBitCount(), r.bits) << r.L;
        EXPECT_EQ(fft.getCosineTableSize(), r.cosEntries) << r.L;
        EXPECT_EQ(fft.getOscillatorCount(), r.oscillators) << r.L;
        // Rebuilds each reversed index bit by bit: with 3 bits, 6 (110) becomes 3 (011). For L = 1
        // there are no bits and the single entry is 0.
        for (int i = 0; i < (1 << r.bits); ++i) {
            int rev = 0;
            for (int b = 0; b < r.bits; ++b)
                if (i & (1 << b)) rev |= 1 << (r.bits - 1 - b);
            ASSERT_EQ(fft.getBitReversal()[i], rev) << r.L << " " << i;
        }
    }
}

namespace {

// Two transforms of one object run step by step at once, their steps
// interleaved, each on its own scratch, with each part whole or in pieces:
// the forward and the inverse give the whole transforms' bits.
template <typename T>
void checkSteps() {
    for (bool vector : {false, true}) {
        korSpectralMac<T>::allowVectorPaths(vector);
        for (int L = 16; L <= 16384; L *= 2) {
            SCOPED_TRACE(::testing::Message() << "L=" << L << (vector ? " vector" : " portable"));
            std::mt19937 rng(77u + static_cast<unsigned>(L));
            std::uniform_real_distribution<double> u(-1.0, 1.0);
            std::vector<T> a(L), b(L);
            for (T& v : a) v = static_cast<T>(u(rng));
            for (T& v : b) v = static_cast<T>(u(rng));
            // The whole transforms are done with the same pass setting, because the steps are
            // compared with them exactly, without a tolerance.
            FFTReal<T> whole(L);
            std::vector<T> fa(L), fb(L), ya(L), yb(L);
            whole.forwardTransform(fa.data(), a.data());
            whole.forwardTransform(fb.data(), b.data());
            whole.inverseTransform(ya.data(), fa.data());
            whole.inverseTransform(yb.data(), fb.data());

            FFTReal<T> fft(L);
            const korSplitFFT<T>* s = fft.split();
            ASSERT_NE(s, nullptr);
            // The lengths are powers of two, so three pieces cannot be equal and the uneven split
            // is covered too.
            for (int pieces : {1, 3, 4}) {
                SCOPED_TRACE(::testing::Message() << pieces << " pieces");
                const int n = s->steps(pieces);
                ASSERT_EQ(n, (s->passes() + 2) * pieces);
                // Scratch and outputs start with odd non-zero fillers, different for a and b in
                // the scratch, so a step that reads a value before it is written shows up in the
                // results.
                std::vector<T> scratchA(s->scratchSize(), T(7)), scratchB(s->scratchSize(), T(-3));
                std::vector<T> sa(L, T(9)), sb(L, T(9)), ta(L, T(9)), tb(L, T(9));
                // b starts one step later; its inverse overlaps a's forward.
                for (int i = 0; i <= n; ++i) {
                    // The loop makes n + 1 rounds: a has no step in the last one and b none in the
                    // first. The transform object is shared, so whatever one transform must
                    // remember between steps has to live in its own scratch and output.
                    if (i < n) s->forwardStep(i, pieces, sa.data(), a.data(), scratchA.data());
                    if (i > 0) s->forwardStep(i - 1, pieces, sb.data(), b.data(), scratchB.data());
                }
                for (int i = 0; i < n; ++i) {
                    // Both forwards are complete by now. The inverses go in lockstep and reuse the
                    // forwards' scratch without clearing it.
                    s->inverseStep(i, pieces, ta.data(), sa.data(), scratchA.data());
                    s->inverseStep(i, pieces, tb.data(), sb.data(), scratchB.data());
                }
                EXPECT_EQ(sa, fa);
                EXPECT_EQ(sb, fb);
                EXPECT_EQ(ta, ya);
                EXPECT_EQ(tb, yb);
            }
        }
    }
    korSpectralMac<T>::allowVectorPaths(true);
}

}  // namespace

TEST(FFTReal, TransformsInStepsGiveTheWholeTransformsBits) {
    checkSteps<float>();
    checkSteps<double>();
}
