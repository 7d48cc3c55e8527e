// A tone knob turned while an amp plays moves the sound from the next block
// on: the same tone through two amps that played the same before, one with
// the knob turned, differs in level by at least 1 dB in the knob's band.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct korToneTurn {
    int32_t id;   // the knob
    float v;      // where it is turned to
    double hz;    // a tone in its band
};

// prepare() gives a freshly prepared module; play(frames, hz, amplitude)
// runs a tone through it and gives the output.
template <typename Prepare, typename Play>
void korExpectToneTurnsTakeEffect(std::initializer_list<korToneTurn> turns, Prepare prepare, Play play) {
    auto level = [](const std::vector<double>& y) {
        double e = 0.0;
        for (size_t i = y.size() / 2; i < y.size(); ++i) e += y[i] * y[i];
        return 10.0 * std::log10(e / static_cast<double>(y.size() / 2) + 1e-300);
    };
    for (const korToneTurn& t : turns) {
        SCOPED_TRACE(std::to_string(t.id) + " " + std::to_string(t.v));
        double db[2];
        for (int turned = 0; turned < 2; ++turned) {
            auto& m = prepare();
            play(4800, 220.0, 0.05);
            if (turned) ASSERT_TRUE(m.setParameterFloat(t.id, t.v));
            db[turned] = level(play(9600, t.hz, 0.05));
        }
        EXPECT_GT(std::fabs(db[1] - db[0]), 1.0) << db[0] << " " << db[1];
    }
}
