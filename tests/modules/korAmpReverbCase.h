// The fixture of the spring-reverb amps' reverb cases: the amp's fixture
// (korAmpCase) with the reverbs folder pointed at a fresh temporary folder
// (its "Amps" folder made), a unit-impulse file writer, a click through a
// freshly prepared amp at a reverb amount, the first sample where two
// outputs differ, the player's messages as texts, and the cases every
// reverb amp shares (the amp answers "reverbOn", "reverbImpulse",
// "reverbConvolverWet" and "reverbReads" through korAmpInfo::ampValue).
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kit/korTestKit.h"
#include "modules/amp/korAmpSpringReverb.h"
#include "modules/korAmpCase.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"

template <typename T>
class korAmpReverbCase : public korAmpCase<T> {
protected:
    // `impulse` is the record's default name, `nameAt` the offset of the
    // impulse record's name in the payload.
    korAmpReverbCase(const char* amp, const char* impulse, int32_t nameAt)
        : korAmpCase<T>(amp), impulseName(impulse), nameOffset(nameAt) {}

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

    double value(const char* what) { return korAmpInfoOf(*this->module).ampValue(what); }

    // A unit-impulse file under the default name: amount 100 adds the send
    // no earlier than one convolver block (256 samples) after a click, with
    // the wet gain 1; amounts that leave the reverb off are the dry chain bit
    // for bit. Returns the dry and the wet output from the click on.
    std::pair<std::vector<double>, std::vector<double>> checkUnitImpulse() {
        writeUnit(dir + impulseName);
        korMessageCapture boxes;
        std::vector<double> dry = play(0.0f, 4096);
        EXPECT_EQ(value("reverbImpulse"), 1.0);
        EXPECT_EQ(value("reverbOn"), 0.0);
        std::vector<double> wet = play(100.0f, 4096);
        EXPECT_EQ(value("reverbOn"), 1.0);
        EXPECT_NEAR(value("reverbConvolverWet"), 1.0, 1e-6);
        const int32_t at = firstDifference(dry, wet);
        std::printf("%s spring reverb: the send comes back %d samples after the click\n", this->name, at);
        EXPECT_GE(at, 256);
        EXPECT_LT(at, 4096);
        EXPECT_EQ(boxes.count(), 0);
        for (float amount : {0.2f, 0.1f, -5.0f}) {
            EXPECT_EQ(firstDifference(dry, play(amount, 4096)), -1) << amount;
            EXPECT_EQ(value("reverbOn"), 0.0) << amount;
        }
        return {dry, wet};
    }

    // No file: one message per prepare naming the full path, the reverb
    // silent at any amount, the rest of the amp playing.
    void checkMissingFile() {
        korMessageCapture boxes;
        auto& m = this->prepared();
        std::vector<std::string> t = texts(boxes);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0], "Could not load file " + dir + impulseName);
        m.unprepare();
        m.prepare();
        EXPECT_EQ(texts(boxes).size(), 2u);
        EXPECT_EQ(value("reverbReads"), 2.0);
        EXPECT_EQ(value("reverbImpulse"), 0.0);
        const std::vector<double> off = play(0.0f, 4096);
        const std::vector<double> on = play(100.0f, 4096);
        EXPECT_EQ(firstDifference(off, on), -1);
        EXPECT_GT(korRms(on), 1e-6);
    }

    // Names from programs open nothing outside the reverbs folder: one with
    // no terminating zero is read as its first 255 characters below the
    // folder, one that climbs out of it or a full path gives the default
    // impulse inside the folder; the stored name is kept as the program has
    // it.
    void checkProgramNames() {
        writeUnit(top + "/outside.ewav");
        for (int which = 0; which < 3; ++which) {
            SCOPED_TRACE(which);
            auto& m = this->prepared();
            std::vector<uint8_t> p = korPayloadOf(m);
            char* name = reinterpret_cast<char*>(p.data() + nameOffset);
            if (which == 0) std::memset(name, 'a', 256);
            if (which == 1) std::strcpy(name, "../outside.ewav");
            if (which == 2) std::strcpy(name, (top + "/outside.ewav").c_str());
            m.OnSetPreset(p.data(), static_cast<int32_t>(p.size()));
            korMessageCapture boxes;
            m.unprepare();
            m.prepare();
            const std::vector<std::string> t = texts(boxes);
            ASSERT_EQ(t.size(), 1u);
            const std::string prefix = "Could not load file " + dir;
            EXPECT_EQ(t[0], which == 0 ? prefix + std::string(255, 'a') : prefix + impulseName);
            EXPECT_EQ(value("reverbImpulse"), 0.0);
            EXPECT_EQ(std::memcmp(korPayloadOf(m).data() + nameOffset, name, 256), 0);
        }
    }

    std::string top, dir;
    std::string impulseName;
    int32_t nameOffset;
};
