// The fixture of the single-amp test files: one amp by name, seeded so that
// its valve stages are set up alike on every run, prepared with its
// defaults; payload edits with a fresh prepare; a tone through it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

#include "kit/korTestKit.h"
#include "modules/amp/korAmpFrame.h"
#include "primitives/korModeling/korcTube3Trio.h"

template <typename T>
std::unique_ptr<Ux_miscCoreAccess> korMakeSeededAmp(const char* name, Ux_miscNativeAccess* engine) {
    std::unique_ptr<Ux_miscCoreAccess> m = korCreateRegisteredModule<T>(name, engine);
    if (auto* frame = dynamic_cast<korModuleFrameInfo*>(m.get())) frame->frameSetSeed(7);
    return m;
}
// Expects render(blocks), a mono render cut into those blocks, to play as
// render({1}) plays (which must reach `audible`) in blocks of 64 and in the
// `odd` ones, in each form the single-precision engine's lanes take (the
// double lanes in one vector where the processor allows, else in two).
template <typename T, typename Render>
void korExpectAlikeAtEveryBlockSize(Render&& render, const std::vector<int32_t>& odd, double audible) {
    const bool oneVector = korcTube3Trio::oneVector;
    std::vector<bool> forms = {false};
    if (std::is_same_v<T, float> && oneVector) forms.push_back(true);
    const std::vector<double> single = render(std::vector<int32_t>{1});
    double peak = 0.0;
    for (double v : single) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, audible);
    for (bool form : forms) {
        SCOPED_TRACE(form ? "one vector" : "two vectors");
        korcTube3Trio::oneVector = form;
        EXPECT_EQ(render(std::vector<int32_t>{64}), single);
        EXPECT_EQ(render(odd), single);
    }
    korcTube3Trio::oneVector = oneVector;
}
inline korAmpInfo& korAmpInfoOf(Ux_miscCoreAccess& m) { return *dynamic_cast<korAmpInfo*>(&m); }
inline std::vector<uint8_t> korPayloadOf(Ux_miscCoreAccess& m) {
    std::unique_ptr<uint8_t[]> p = m.OnGetPreset();
    return std::vector<uint8_t>(p.get(), p.get() + m.getPresetSize());
}

template <typename T>
class korAmpCase : public ::testing::Test {
protected:
    explicit korAmpCase(const char* amp) : name(amp) {}

    Ux_miscCoreAccess& prepared(float rate = 48000.0f) {
        engine = std::make_unique<korTestEngine>(rate);
        module = korMakeSeededAmp<T>(name, engine.get());
        module->resetChannelMode();
        module->resetPreset();
        module->prepare();
        return *module;
    }
    // Loads a payload with the int or float v at `offset`; prepares again
    // unless told not to (the prepare's replay stores sanitised values).
    template <typename V>
    void reprepareWith(int32_t offset, V v, bool prepare = true) {
        std::vector<uint8_t> p = korPayloadOf(*module);
        std::memcpy(p.data() + offset, &v, 4);
        module->OnSetPreset(p.data(), static_cast<int32_t>(p.size()));
        if (!prepare) return;
        module->unprepare();
        module->prepare();
    }
    // A sine through the module, mono; its output.
    std::vector<double> run(int32_t frames, double hz = 440.0, double level = 0.1) {
        korTestBuffers<T> buf(frames);
        buf.sine(0, hz, 48000.0, level);
        module->process(buf.get(), frames, 1);
        std::vector<double> out(static_cast<size_t>(frames));
        for (int32_t i = 0; i < frames; ++i) out[static_cast<size_t>(i)] = static_cast<double>(buf.at(0, i));
        return out;
    }

    // The peak of each of `segments` blocks of `frames` samples of silence
    // through the module, mono, one after the other.
    std::vector<double> silencePeaks(int segments, int32_t frames = 24000) {
        std::vector<double> peaks;
        korTestBuffers<T> buf(frames);
        for (int s = 0; s < segments; ++s) {
            buf.zero();
            module->process(buf.get(), frames, 1);
            double peak = 0;
            for (int32_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(static_cast<double>(buf.at(0, i))));
            peaks.push_back(peak);
        }
        return peaks;
    }

    // Silence into the freshly prepared module for 8 s: what the first half
    // second holds is printed; every half second after it stays below
    // -100 dBFS and the last is below 1e-15.
    void expectStartDiesAway() {
        const std::vector<double> peaks = silencePeaks(16);
        std::printf("%s from prepare: first half second %.3g, then %.3g, after 7.5 s %.3g\n", name, peaks[0],
                    peaks[1], peaks[15]);
        for (int s = 1; s < 16; ++s) EXPECT_LT(peaks[static_cast<size_t>(s)], 1e-5) << s;
        EXPECT_LT(peaks[15], 1e-15);
    }

    // Ids the module does not have answer false both ways and write nothing.
    void expectUnknownIds(std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) {
            float f = 123.0f;
            EXPECT_FALSE(module->setParameterFloat(id, 3.0f)) << id;
            EXPECT_FALSE(module->getParameterFloat(id, &f)) << id;
            EXPECT_EQ(f, 123.0f) << id;
        }
    }
    // Float ids its panel sends are set and read back as sent.
    void expectPanelFloats(std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) {
            float f = -1.0f;
            EXPECT_TRUE(module->setParameterFloat(id, 3.25f)) << id;
            EXPECT_TRUE(module->getParameterFloat(id, &f)) << id;
            EXPECT_EQ(f, 3.25f) << id;
        }
    }

    const char* name;
    std::unique_ptr<korTestEngine> engine;
    std::unique_ptr<Ux_miscCoreAccess> module;
};
