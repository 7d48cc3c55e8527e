// Modules and an engine for the processing and chain tests: small modules
// with a plain, known effect on the signal, splitter stand-ins, and an engine
// that opens its internals to the tests. Header only: a test file that wants
// the modules in the catalogue announces them itself with
// KOR_PROCESS_TEST_REGISTER, so the other tests of this folder keep their
// catalogue as it is.
#pragma once
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "korEngineTestSupport.h"

// Calls of the test modules' hooks.
struct korProcessTestCounters {
    std::atomic<int32_t> prepares{0};
    std::atomic<int32_t> unprepares{0};
    std::atomic<float> lastRate{0.0f};
    void reset() {
        prepares = 0;
        unprepares = 0;
        lastRate = 0.0f;
    }
};
inline korProcessTestCounters& korProcessStats() {
    static korProcessTestCounters c;
    return c;
}

enum class korTestEffect {
    Gain,     // y = k x on every channel of the mode
    OnePole,  // y += (1 - k)(x - y), per channel
    Offset,   // y = x + k on channel 0 only (marks which path a module ran on)
};

// A module of fixed name, channel mode and effect. Its parameter 141 (float)
// is mappable; so is 19 (switch) while `m_bSwitchMappable` is set.
template <typename T, int B>
class korTestModule : public korcModuleCore<T, B> {
public:
    korTestModule(Ux_miscNativeAccess* engine, const char* name, int32_t mode, korTestEffect effect, double k,
                  int32_t splitterType = 0)
        : korcModuleCore<T, B>(engine), m_name(name), iMode(mode), m_effect(effect), m_k(k), iSplitter(splitterType) {}
    const char* getName() override { return m_name; }
    int32_t getCategory() override { return KOR_CATEGORY_EFFECTS; }
    int32_t getSplitterType() override { return iSplitter; }
    int32_t getDefaultChannelMode() override { return iMode; }
    Ux_korModulePanel* createGUI(wxWindow*, const korPoint&) override { return nullptr; }
    int32_t OnSetPreset(const void*, int32_t) override { return 1; }
    int32_t getPresetSize() override { return 0; }
    std::unique_ptr<uint8_t[]> OnGetPreset() override { return std::make_unique<uint8_t[]>(1); }
    void OnPrepare() override {
        ++korProcessStats().prepares;
        korProcessStats().lastRate = this->getSampleRate();
        m_state[0] = m_state[1] = T(0);
    }
    void OnUnprepare() override { ++korProcessStats().unprepares; }
    bool OnGetParameter(int32_t id, float* f, int32_t*, bool* b) override {
        if (id == 141) {
            if (f) *f = 0.5f;
            return true;
        }
        if (id == 19 && m_bSwitchMappable) {
            if (b) *b = false;
            return true;
        }
        return false;
    }
    void process(korcChannelBuffers* buffers, int32_t frames, int32_t mode) override {
        const int32_t channels = mode >= 2 ? 2 : 1;
        const T k = static_cast<T>(m_k);
        for (int32_t c = 0; c < channels; ++c) {
            T* x = buffers->buffers[c].template data<T>();
            if (m_effect == korTestEffect::Offset && c > 0) break;
            for (int32_t i = 0; i < frames; ++i) {
                switch (m_effect) {
                    case korTestEffect::Gain: x[i] *= k; break;
                    case korTestEffect::OnePole: m_state[c] += (T(1) - k) * (x[i] - m_state[c]); x[i] = m_state[c]; break;
                    case korTestEffect::Offset: x[i] += k; break;
                }
            }
        }
    }
    // The merge stand-in: main = 0.25 A + 0.75 B on each channel.
    void mergeChains(korcChannelBuffers* a, korcChannelBuffers* b, korcChannelBuffers* out, int32_t frames,
                     int32_t channels) override {
        ++iMerges;
        iMergeChannels = channels;
        for (int32_t c = 0; c < channels && c < 2; ++c) {
            const T* x = a->buffers[c].template data<T>();
            const T* y = b->buffers[c].template data<T>();
            T* z = out->buffers[c].template data<T>();
            for (int32_t i = 0; i < frames; ++i) z[i] = T(0.25) * x[i] + T(0.75) * y[i];
        }
    }
    // A panel stand-in for the refresh tests (not owned; null takes it away).
    void setPanelForTest(Ux_korModulePanel* panel) { this->m_pPanel = panel; }
    bool m_bSwitchMappable = false;
    int32_t iMerges = 0;
    int32_t iMergeChannels = 0;

private:
    const char* m_name;
    int32_t iMode;
    korTestEffect m_effect;
    double m_k;
    int32_t iSplitter;
    T m_state[2] = {};
};

// Announces a test module type under a catalogue name.
#define KOR_PROCESS_TEST_REGISTER(NAME, MODE, EFFECT, K, SPLITTER)                                            \
    static korcModuleCore<float, 0>* NAME##_createF(Ux_miscNativeAccess* e) {                                 \
        return new korTestModule<float, 0>(e, #NAME, MODE, EFFECT, K, SPLITTER);                              \
    }                                                                                                         \
    static korcModuleCore<double, 1>* NAME##_createD(Ux_miscNativeAccess* e) {                                \
        return new korTestModule<double, 1>(e, #NAME, MODE, EFFECT, K, SPLITTER);                             \
    }                                                                                                         \
    void NAME##_register(std::vector<MODULE_CORE_INFO>& c) {                                                  \
        c.push_back({#NAME, KOR_CATEGORY_TOOLS, &NAME##_createF, &NAME##_createD, true});                     \
    }                                                                                                         \
    REGISTER_CORE(NAME)

// An editor whose chain header counts the refreshes posted to it.
class korCountingHeader : public Ux_korChainHeaderPanel, public Ux_korModulePanel {
public:
    std::atomic<int32_t> refreshes{0};
    void refreshProgramList() override {}
    void reflectPresetOnGUI(bool) override { ++refreshes; }
    void doEnableDisableAllControls() override {}
    void destroyPanel() override {}
    void writeModuleSkeleton(int32_t) override {}
    wxWindow* getWindow() override { return nullptr; }
};
class korCountingEditor : public korFakeEditor {
public:
    korCountingHeader header;
    Ux_korChainHeaderPanel* getChainHeaderPanel() override { return &header; }
};

// The test engine with its internals open.
template <typename T, int B>
class korProcessEngine : public korTestNative<T, B> {
public:
    using Base = korTestNative<T, B>;
    using Base::Base;
    korParamMap& map() { return this->m_paramMap; }
    void setOutputLevel(T v) { this->fOutputLevel.store(v); }
    T rawOutputLevel() const { return this->fOutputLevel.load(); }
    void setLimitLamp(T v) { this->fLimitLamp.store(v); }
    T rawLimitLamp() const { return this->fLimitLamp.load(); }
    T limiterGain() const { return this->fLimiterGain; }
    T limiterRelease() const { return this->fLimiterRelease; }
    int32_t workCapacity(int32_t c) const { return this->m_WorkBuffer[c].size(); }
    int32_t chainCapacity() const { return this->m_ChainA.iFrames; }
    // Replaces the editor (the engine owns and deletes it).
    void setEditor(Ux_korEditor* editor) {
        delete this->m_pGUI;
        this->m_pGUI = editor;
    }
    // Puts a module the test made at the end of the chain (the engine owns it).
    void adopt(Ux_miscCoreAccess* module) { this->m_Modules.push_back(module); }
    // Direct module construction for the chain.
    korTestModule<T, B>* add(const char* name, int32_t mode, korTestEffect effect, double k, int32_t splitter = 0) {
        auto* m = new korTestModule<T, B>(this, name, mode, effect, k, splitter);
        m->resetChannelMode();
        this->m_Modules.push_back(m);
        return m;
    }
};

// Host-side helper: runs a stereo (or mono) signal through processNonInterleaved
// in blocks of a given length and collects the output.
struct korHostSignal {
    std::vector<float> left, right;
    explicit korHostSignal(size_t n = 0) : left(n, 0.0f), right(n, 0.0f) {}
    size_t size() const { return left.size(); }
};

template <typename E>
korHostSignal korRunBlocks(E& engine, const korHostSignal& in, int32_t block, bool stereo = true) {
    korHostSignal out(in.size());
    std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
    for (size_t at = 0; at < in.size(); at += static_cast<size_t>(block)) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(block), in.size() - at));
        std::memcpy(l.data(), &in.left[at], sizeof(float) * static_cast<size_t>(n));
        std::memcpy(r.data(), &in.right[at], sizeof(float) * static_cast<size_t>(n));
        float* ins[2] = {l.data(), stereo ? r.data() : nullptr};
        float* outs[2] = {l.data(), r.data()};
        engine.processNonInterleaved(ins, outs, n);
        std::memcpy(&out.left[at], l.data(), sizeof(float) * static_cast<size_t>(n));
        std::memcpy(&out.right[at], r.data(), sizeof(float) * static_cast<size_t>(n));
    }
    return out;
}

// Samples the engine fades take before a steady signal comes through
// unchanged: the fade back in from -1, in host samples.
template <int B>
constexpr size_t kSettleFrames = B != 0 ? 5200 : 20200;
