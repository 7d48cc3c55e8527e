// The fixture of the spring-reverb amps' reverb cases: the amp's fixture
// (korAmpCase) with the reverbs folder pointed at a fresh temporary folder
// (its "Amps" folder made), a unit-impulse file writer, a click through a
// freshly prepared amp at a reverb amount, the first sample where two
// outputs differ, and the player's messages as texts.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/korTestKit.h"
#include "modules/amp/korAmpSpringReverb.h"
#include "modules/korAmpCase.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"

template <typename T>
class korAmpReverbCase : public korAmpCase<T> {
protected:
    explicit korAmpReverbCase(const char* amp) : korAmpCase<T>(amp) {}

    void SetUp() override {
        std::string tmpl = std::string("/tmp/kor_") + this->name + "_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        top = tmpl;
        dir = top + "/reverbs/";
        std::filesystem::create_directories(dir + "Amps");
        korAmpReverbFolderOverride() = dir;
    }
    void TearDown() override {
        korAmpReverbFolderOverride().clear();
        std::filesystem::remove_all(top);
    }
    // A unit impulse (one channel, 48 kHz, 64 samples) at `path`.
    static void writeUnit(const std::string& path) {
        std::vector<float> s(64, 0.0f);
        s[0] = 1.0f;
        kormmFileHandling f(path, KORMM_KIND_RIFF, true);
        ASSERT_TRUE(f.writeFloatWave(s.data(), static_cast<int32_t>(s.size()), 1, 48000));
    }
    // A freshly prepared amp with the reverb amount set; silence past the
    // fade-in, then a 0.2 click at `click`; `frames` samples of output from
    // the click on.
    std::vector<double> play(float amount, int32_t frames, int32_t click = 4000) {
        auto& m = this->prepared();
        m.setParameterFloat(162, amount);
        korTestBuffers<T> buf(click + frames);
        buf.impulse(0, T(0.2), click);
        m.process(buf.get(), click + frames, 1);
        std::vector<double> out(static_cast<size_t>(frames));
        for (int32_t i = 0; i < frames; ++i) out[static_cast<size_t>(i)] = static_cast<double>(buf.at(0, click + i));
        return out;
    }
    // The first index where a and b differ; -1 when they are equal.
    static int32_t firstDifference(const std::vector<double>& a, const std::vector<double>& b) {
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return static_cast<int32_t>(i);
        return -1;
    }
    // The player's messages: posted boxes, answered by the headless GUI.
    static std::vector<std::string> texts(korMessageCapture& boxes) {
        std::vector<std::string> out;
        for (const auto& b : boxes.boxes()) out.push_back(b.text);
        return out;
    }

    std::string top, dir;
};
