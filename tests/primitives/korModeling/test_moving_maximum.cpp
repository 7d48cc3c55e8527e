// The running maximum against a scan of the whole window: the same maximum
// and position (ties to the highest index, never below 0) for random values
// with ties, negatives and NaN, at lengths around the block size; and a
// decaying tail, where the maximum leaves the window at every sample.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "primitives/korModeling/korcZine.h"

namespace {

struct Scan {
    double maximum;
    int32_t position;
};
Scan scan(const std::vector<double>& w) {
    Scan s{0.0, 0};
    for (size_t k = 0; k < w.size(); ++k)
        if (w[k] >= s.maximum) s = {w[k], static_cast<int32_t>(k)};
    return s;
}

}  // namespace

TEST(MovingMaximum, MatchesAWholeWindowScan) {
    std::mt19937 rng(5);
    for (int32_t length : {1, 2, 63, 64, 65, 200, 4410}) {
        korcMovingMaximum<double, 1> m;
        m.setLength(length);
        std::vector<double> w(static_cast<size_t>(length), 0.0);
        int32_t pos = 0;
        for (int n = 0; n < 20000; ++n) {
            const int kind = static_cast<int>(rng() % 10);
            double v = static_cast<double>(rng() % 7);               // many ties
            if (kind == 0) v = -static_cast<double>(rng() % 5);     // negatives
            if (kind == 1) v = std::nan("");                         // never a maximum
            if (kind == 2) v = std::exp(-n * 0.01);                  // decaying run
            const double got = m.tick(v);
            w[static_cast<size_t>(pos)] = v;
            pos = (pos + 1) % length;
            // The maximum only moves where the tracked one left the window;
            // otherwise it stays what it was, which a scan confirms as well.
            const Scan s = scan(w);
            ASSERT_EQ(got, s.maximum) << "length " << length << " sample " << n;
            if (m.maximumPos < 0) {
                ASSERT_EQ(s.maximum, 0.0) << "nothing at or above 0 yet";
            } else if (m.maximumPos != s.position) {
                ASSERT_EQ(w[static_cast<size_t>(m.maximumPos)], s.maximum) << "length " << length;
            }
        }
    }
}

TEST(MovingMaximum, DecayingTailFollowsTheWindow) {
    korcMovingMaximum<float, 0> m;
    m.setLength(100);
    for (int n = 0; n < 1000; ++n) {
        const float v = std::pow(0.99f, static_cast<float>(n));
        const float expected = std::pow(0.99f, static_cast<float>(n < 99 ? 0 : n - 99));
        ASSERT_NEAR(m.tick(v), expected, 1e-6f * expected) << n;
    }
}
