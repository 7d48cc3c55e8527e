// A small module for the module-base tests: a gain stage whose preset record
// is 32 bytes, with guard words it can arm and counters of the hook calls.
#pragma once
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/kit/korTestKit.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"

// Supplies a gain module whose hooks do little work but record how the module base called them.
// Parameter 1 and the preset payload both end in rec, and process reads its gain from there. The
// hooks also note the engine's lock and skip state at the time of the call, so tests can check the
// conditions the base sets up around them. The two aliases at the end run the same code with float
// and double samples.
struct korTestModuleRecord {
    float gain = 1.0f;
    int32_t mode = 0;
    float values[6] = {0, 0, 0, 0, 0, 0};
};
// 4 + 4 + 6 * 4 = 32 bytes without padding; the preset tests use 32 as a literal in their sizes
// and offsets.
static_assert(sizeof(korTestModuleRecord) == 32);

template <typename T, int B>
class mod_gain : public korcModuleCore<T, B> {
public:
    korTestModuleRecord rec;  // the preset payload
    // Intact from the start, but the base does not know these words until armGuards is called.
    int32_t guards[4] = {KOR_GUARD_BYTES, KOR_GUARD_BYTES, KOR_GUARD_BYTES, KOR_GUARD_BYTES};

    int32_t onPrepareCalls = 0;
    int32_t onUnprepareCalls = 0;
    int32_t createGUICalls = 0;
    bool lockHeldInPrepare = false;
    // -1 means OnPrepare has not run, which keeps it apart from a captured counter of 0.
    int32_t skipInPrepare = -1;
    std::vector<std::pair<bool, int32_t>> setPresetCalls;  // (payload given, size)
    // Held by value, so the pointer createGUI returns stays valid as long as the module, and the
    // panel's counters survive a second creation.
    korPanelStandIn panel;
    int32_t widenBy = 0;  // acceptsPresetSize accepts this many bytes more

    explicit mod_gain(korTestEngine* engine) : korcModuleCore<T, B>(engine), m_pTestEngine(engine) {}

    // Points the base's guard pointers at the guard words.
    void armGuards() {
        this->pCheckGuardBytes00 = &guards[0];
        this->pCheckGuardBytes01 = &guards[1];
        this->pCheckGuardBytes02 = &guards[2];
        this->pCheckGuardBytes03 = &guards[3];
    }

    const char* getName() override { return "mod_gain"; }
    int32_t getCategory() override { return KOR_CATEGORY_TOOLS; }
    int32_t getDefaultChannelMode() override { return KOR_CHANNEL_MODE_MONO; }
    Ux_korModulePanel* createGUI(wxWindow*, const korPoint&) override {
        ++createGUICalls;
        return &panel;
    }
    int32_t getPresetSize() override { return sizeof(korTestModuleRecord); }
    bool acceptsPresetSize(int32_t n) override { return n <= getPresetSize() + widenBy; }
    std::unique_ptr<uint8_t[]> OnGetPreset() override { return this->copyPresetRecord(&rec); }
    int32_t OnSetPreset(const void* payload, int32_t size) override {
        // Recorded before the branch, so a null call that only restores defaults is logged too, in
        // order with the payload calls.
        setPresetCalls.emplace_back(payload != nullptr, size);
        if (!payload) {
            rec = korTestModuleRecord{};
            return 1;
        }
        return this->applyPresetRecord(&rec, sizeof rec, payload, size);
    }
    void OnPrepare() override {
        ++onPrepareCalls;
        // Sampled inside the hook because the base has released the skip again by the time prepare
        // returns.
        lockHeldInPrepare = m_pTestEngine->isLockHeld();
        skipInPrepare = m_pTestEngine->skipCounter();
    }
    void OnUnprepare() override { ++onUnprepareCalls; }
    bool OnSetParameter(int32_t id, float f, int32_t, bool) override {
        if (id == 1) {
            rec.gain = f;
            return true;
        }
        return false;
    }
    bool OnGetParameter(int32_t id, float* f, int32_t*, bool*) override {
        if (id == 1) {
            *f = rec.gain;
            return true;
        }
        return false;
    }
    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channelMode) override {
        const T g = static_cast<T>(rec.gain);
        // Only mode 2 touches channel 1; other modes scale channel 0 alone.
        for (int32_t c = 0; c < (channelMode == 2 ? 2 : 1); ++c) {
            T* p = buffers->channel<T>(c);
            for (int32_t i = 0; i < frames; ++i) p[i] *= g;
        }
    }

private:
    korTestEngine* m_pTestEngine;
};

using korFloatModule = mod_gain<float, 0>;
using korDoubleModule = mod_gain<double, 1>;
