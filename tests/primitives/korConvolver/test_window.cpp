// Analysis window values, reciprocals and gains.
#include <gtest/gtest.h>

#include <cmath>

#include "primitives/korConvolver/korcWindow.h"

TEST(korcWindow, HannOf8192) {
    korcWindow<double> w(8192, 1, 1.0f);
    EXPECT_EQ(w.length, 8192);
    EXPECT_EQ(w.kind, 1);
    EXPECT_NEAR(w.values()[0], 0.0, 1e-15);
    EXPECT_NEAR(w.values()[8191], 0.0, 1e-12);
    EXPECT_NEAR(w.values()[4095], 0.5 - 0.5 * std::cos(2 * M_PI * 4095 / 8191), 1e-15);
    EXPECT_EQ(w.reciprocals()[0], 1.0);
    double sum = 0;
    for (int i = 0; i < 8192; ++i) sum += w.values()[i];
    // The window is symmetric over 8191 steps, so the cosines of the first 8191 points cancel and
    // the last one adds 1: the sum is 8192 / 2 - 1 / 2 = 4095.5.
    EXPECT_NEAR(sum, 4095.5, 1e-9);
    EXPECT_NEAR(w.gain, 8192.0 / 4095.5, 1e-12);
}

TEST(korcWindow, SmallShapes) {
    struct Case {
        int kind;
        float amp;
        double v[4];
        double gain;
    };
    // The gain is the length over the sum at amplitude 1: kind 0 sums to 1.7 and gives 4 / 1.7,
    // while kind 5 keeps 1.0 with its values doubled. A gain of 0 marks a case whose gain is not
    // compared.
    const Case cases[] = {
        {0, 1.0f, {0.08, 0.77, 0.77, 0.08}, 4.0 / 1.7},
        {6, 1.0f, {0.0, 0.5, 1.0, 0.5}, 2.0},
        {5, 2.0f, {2, 2, 2, 2}, 1.0},
        {3, 1.0f, {1, 1, 1, 1}, 1.0},
        {4, 1.0f, {3.75 * std::pow(0.01, 9.0 / 16), 2.5 * std::pow(0.01, 0.25), 1.25 * std::pow(0.01, 1.0 / 16), 0.0}, 0},
    };
    for (const Case& c : cases) {
        korcWindow<float> w(4, c.kind, c.amp);
        EXPECT_EQ(w.kind, c.kind);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(w.values()[i], c.v[i], 1e-6) << "kind " << c.kind << " i " << i;
            // A zero value is expected to have the reciprocal 1.0, not an infinity.
            const double r = c.v[i] == 0 ? 1.0 : 1.0 / c.v[i];
            EXPECT_NEAR(w.reciprocals()[i], r, 1e-5 * r) << "kind " << c.kind << " i " << i;
        }
        if (c.gain > 0) {
            EXPECT_NEAR(w.gain, c.gain, 1e-6) << "kind " << c.kind;
        }
    }
}
