// The convolver's spectral multiply-accumulate against the plain sum of one
// partition after another: the portable version gives the same values bit
// for bit, the processor-specific one the same within rounding, for any
// partition count and history head, in both precisions.
#include <gtest/gtest.h>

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

}  // namespace
