// The convolver's spectral multiply-accumulate against the plain sum of one
// partition after another: the portable version gives the same values bit
// for bit, the processor-specific one the same within rounding, for any
// partition count and history head, in both precisions; the direct
// convolver's dot product against the sum in long double, for every run
// length around the vector widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "primitives/korConvolver/korSpectralMac.h"

namespace {

// The packed product of one partition after another, as the convolver's
// block path defines it.
template <typename T>
void plainSum(T* A, const std::vector<std::vector<T>>& Q, const std::vector<std::vector<T>>& H, int32_t head,
              int32_t N) {
    const int32_t P = static_cast<int32_t>(Q.size()), half = N / 2;
    for (int32_t k = 0; k < P; ++k) {
        const T* q = Q[k].data();
        const T* h = H[(head + k) % P].data();
        A[0] += q[0] * h[0];
        A[half] += q[half] * h[half];
        for (int32_t m = 1; m < half; ++m) {
            A[m] += q[m] * h[m] - q[half + m] * h[half + m];
            A[half + m] += q[m] * h[half + m] + q[half + m] * h[m];
        }
    }
}

template <typename T>
class SpectralMac : public ::testing::Test {
protected:
    void TearDown() override { korSpectralMac<T>::allowVectorPaths(true); }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SpectralMac, Precisions);

TYPED_TEST(SpectralMac, MatchesThePlainSumOfPartitions) {
    using T = TypeParam;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int32_t N : {128, 1024}) {
        for (int32_t P : {1, 3, 4, 5, 8, 9, 33}) {
            std::vector<std::vector<T>> Q(static_cast<size_t>(P), std::vector<T>(static_cast<size_t>(N)));
            std::vector<std::vector<T>> H = Q;
            for (auto* set : {&Q, &H})
                for (auto& s : *set)
                    for (T& v : s) v = static_cast<T>(u(rng));
            std::vector<const T*> qp, hp;
            for (int32_t k = 0; k < P; ++k) {
                qp.push_back(Q[k].data());
                hp.push_back(H[k].data());
            }
            for (int32_t head : {0, P / 2, P - 1}) {
                std::vector<T> start(static_cast<size_t>(N));
                for (T& v : start) v = static_cast<T>(u(rng));
                std::vector<T> want = start, portable = start, fastest = start;
                plainSum(want.data(), Q, H, head, N);
                korSpectralMac<T>::allowVectorPaths(false);
                korSpectralMac<T>::run(portable.data(), qp.data(), hp.data(), P, head, N);
                korSpectralMac<T>::allowVectorPaths(true);
                korSpectralMac<T>::run(fastest.data(), qp.data(), hp.data(), P, head, N);
                ASSERT_EQ(portable, want) << "N " << N << " P " << P << " head " << head;
                // Fused products round once per step: a few units of the last
                // place of the sum's scale.
                const double tol = (sizeof(T) == 4 ? 2e-6 : 4e-15) * 2.0 * P;
                for (int32_t m = 0; m < N; ++m)
                    ASSERT_NEAR(fastest[m], want[m], tol) << "N " << N << " P " << P << " head " << head << " m " << m;
            }
        }
    }
}

// The products of a group of partitions cut into slices of bins, run slice
// by slice, give the bits of the whole group on both paths.
TYPED_TEST(SpectralMac, SlicesOfBinsGiveTheWholeSumsBits) {
    using T = TypeParam;
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int32_t N = 1024, P = 9;
    std::vector<std::vector<T>> Q(P, std::vector<T>(N)), H = Q;
    for (auto* set : {&Q, &H})
        for (auto& s : *set)
            for (T& v : s) v = static_cast<T>(u(rng));
    std::vector<const T*> qp, hp;
    for (int32_t k = 0; k < P; ++k) {
        qp.push_back(Q[k].data());
        hp.push_back(H[k].data());
    }
    std::vector<T> start(N);
    for (T& v : start) v = static_cast<T>(u(rng));
    for (bool vector : {false, true}) {
        korSpectralMac<T>::allowVectorPaths(vector);
        for (int32_t first : {0, 4, 8}) {
            const int32_t count = std::min(4, P - first);
            std::vector<T> want = start;
            korSpectralMac<T>::runPart(want.data(), qp.data(), hp.data(), P, 5, N, first, count);
            for (int32_t slices : {1, 2, 3, 7, N / 2 - 1, N / 2 + 3}) {
                std::vector<T> got = start;
                // Out of order: each bin belongs to one slice only.
                for (int32_t sl = slices - 1; sl >= 0; --sl)
                    korSpectralMac<T>::runSlice(got.data(), qp.data(), hp.data(), P, 5, N, first, count, sl, slices);
                ASSERT_EQ(got, want) << "vector " << vector << " first " << first << " slices " << slices;
            }
        }
    }
}

TYPED_TEST(SpectralMac, DotProductMatchesTheExactSumForEveryLength) {
    using T = TypeParam;
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<T> a(4200), b(4200);
    for (T& v : a) v = static_cast<T>(u(rng));
    for (T& v : b) v = static_cast<T>(u(rng));
    for (int32_t n : {0, 1, 7, 8, 31, 32, 33, 63, 64, 65, 100, 1023, 4096, 4199}) {
        long double exact = 0;
        for (int32_t i = 0; i < n; ++i) exact += static_cast<long double>(a[i]) * b[i];
        const double tol = (sizeof(T) == 4 ? 3e-7 : 6e-16) * (8.0 + n);
        for (bool vector : {false, true}) {
            korSpectralMac<T>::allowVectorPaths(vector);
            const T got = korDotProduct<T>::run(a.data(), b.data(), n);
            EXPECT_NEAR(static_cast<double>(got), static_cast<double>(exact), tol) << "n " << n << " vector " << vector;
        }
    }
}

}  // namespace
