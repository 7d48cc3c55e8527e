// A typed test fixture for the amp-frame modules (amps and preamps): a
// module of the precision T made by its registered factory with a fixed
// seed, prepared (optionally over a payload), its read-outs through
// korAmpInfo, its payload as bytes or as its record, its controls read, and
// the output of a tone through it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/korGuiStandIns.h"
#include "kit/korTestKit.h"
#include "modules/amp/korAmpFrame.h"

template <typename T>
class korAmpModuleFixture : public ::testing::Test {
public:
    // A new module of `name`, defaults written, the payload (when given)
    // over them, prepared at `rate`.
    Ux_miscCoreAccess& make(const char* name, float rate = 48000.0f, const std::vector<uint8_t>* payload = nullptr) {
        module.reset();
        engine = std::make_unique<korTestEngine>(rate);
        module = korCreateRegisteredModule<T>(name, engine.get());
        dynamic_cast<korModuleFrameInfo*>(module.get())->frameSetSeed(7);
        module->resetChannelMode();
        module->resetPreset();
        if (payload) module->OnSetPreset(payload->data(), static_cast<int32_t>(payload->size()));
        module->prepare();
        return *module;
    }
    korAmpInfo& info() { return *dynamic_cast<korAmpInfo*>(module.get()); }
    double value(const char* name) { return info().ampValue(name); }
    double outputGain() { return info().ampOutputGain(); }
    std::vector<uint8_t> payload() {
        std::unique_ptr<uint8_t[]> p = module->OnGetPreset();
        return std::vector<uint8_t>(p.get(), p.get() + module->getPresetSize());
    }
    // The payload with one field replaced.
    template <typename V>
    std::vector<uint8_t> with(int32_t offset, V v) {
        std::vector<uint8_t> p = payload();
        std::memcpy(p.data() + offset, &v, sizeof v);
        return p;
    }
    template <typename R>
    R recordAs() {
        const std::vector<uint8_t> p = payload();
        R r;
        std::memcpy(static_cast<void*>(&r), p.data(), sizeof r < p.size() ? sizeof r : p.size());
        return r;
    }
    float getF(int32_t id) {
        float v = -12345.0f;
        module->getParameterFloat(id, &v);
        return v;
    }
    bool getB(int32_t id) {
        bool b = false;
        module->getParameterBool(id, &b);
        return b;
    }
    // A sine of `hz` at `level` through the module (mono); the output.
    std::vector<double> output(int32_t frames = 4800, double hz = 220.0, double level = 0.3) {
        korTestBuffers<T> buf(frames);
        buf.sine(0, hz, 48000.0, level);
        module->process(buf.get(), frames, 1);
        std::vector<double> y;
        for (int32_t i = 0; i < frames; ++i) y.push_back(static_cast<double>(buf.at(0, i)));
        return y;
    }
    void run(int32_t frames, double level = 0.3) { output(frames, 440.0, level); }
    // The module's tweak list as "kind:label@column" rows; every valve page
    // has a live stage and edits the payload's own record at the offset given
    // (in list order).
    std::vector<std::string> tweakRows(const std::vector<int32_t>& tubeRecords) {
        korTweakRecorder d;
        EXPECT_EQ(module->OnCreateTweakComponents(&d), 1);
        std::vector<std::string> rows;
        for (const auto& e : d.entries) rows.push_back(e.kind + ":" + e.label + "@" + std::to_string(e.column));
        const auto tubes = d.ofKind("tube");
        EXPECT_EQ(tubes.size(), tubeRecords.size());
        for (size_t i = 0; i < tubes.size() && i < tubeRecords.size(); ++i) {
            EXPECT_NE(tubes[i].pLive, nullptr) << i;
            auto* rec = static_cast<korcTubeSettings*>(tubes[i].pStruct);
            const float before = rec->vpp;
            rec->vpp = 123.0f;
            float stored = 0.0f;
            std::memcpy(&stored, payload().data() + tubeRecords[i] + 40, 4);
            EXPECT_EQ(stored, 123.0f) << i;
            rec->vpp = before;
        }
        return rows;
    }

    std::unique_ptr<korTestEngine> engine;
    std::unique_ptr<Ux_miscCoreAccess> module;
};
