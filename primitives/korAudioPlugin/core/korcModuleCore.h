// Base class of every DSP module, in two precisions:
//   korcModuleCore<float, 0>   32-bit samples
//   korcModuleCore<double, 1>  64-bit samples
//
// The base owns what is the same for all modules: the enable switch and the
// output adjust, the channel mode, the preset block around the module's own
// payload, prepare/unprepare, the start fades, the work buffers of the
// plain-array entry points, the guard-word check, locking through the owning
// engine and the module's panel pointer.
//
// A module supplies getName, getCategory, createGUI, OnSetPreset,
// getPresetSize and OnGetPreset, and overrides the hooks it needs (OnPrepare,
// process, OnSetParameter, OnGetParameter ...).
//
// Preset payloads: OnSetPreset is never handed more bytes than the module
// reads. A payload longer than getPresetSize reaches it with its true size
// only when the module's acceptsPresetSize accepts that size; otherwise it is
// cut to getPresetSize. copyPresetRecord / applyPresetRecord are the shared
// bodies for modules whose payload is one plain record.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korAudioPlugin/core/Ux_miscNativeAccess.h"
#include "primitives/korAudioPlugin/core/korAlignedBuffer.h"
#include "primitives/korAudioPlugin/core/korModuleDefs.h"
#include "primitives/korAudioPlugin/core/korParamRamp.h"
#include "primitives/korAudioPlugin/core/korPresetHeader.h"

template <typename T, int B>
class korcModuleCore : public Ux_miscCoreAccess {
public:
    using sample_type = T;
    static constexpr int precision_flag = B;

    explicit korcModuleCore(Ux_miscNativeAccess* engine);

    // --- Ux_miscCoreAccess, in slot order ---
    const char* getName() override = 0;
    int32_t getCategory() override = 0;
    int32_t getSplitterType() override;
    bool isActive() override;
    void setEnabled(bool on) override;
    int32_t reservedQuery(int32_t a, int32_t b, int32_t c) override;
    int32_t reservedEntry() override;
    bool setParameterText(int32_t id, const std::string& text) override;
    bool setParameterBool(int32_t id, bool value) override;
    bool setParameterInt(int32_t id, int32_t value) override;
    bool setParameterFloat(int32_t id, float value) override;
    bool getParameterData(int32_t id, float* out, int32_t count) override;
    bool getParameterText(int32_t id, std::string& out) override;
    bool getParameterBool(int32_t id, bool* out) override;
    bool getParameterInt(int32_t id, int32_t* out) override;
    bool getParameterFloat(int32_t id, float* out) override;
    int32_t getPresetBlockSize(int32_t type) override;
    std::unique_ptr<uint8_t[]> getPresetBlock(int32_t type) override;
    int32_t resetPreset() override;
    int32_t setPresetBlock(const uint8_t* block, int32_t size, int32_t type) override;
    void prepare() override;
    // prepare for a module no block runs through yet (a program's new chain
    // before it is swapped in): the engine lock is not taken, so the files
    // the module reads (impulses, models, rooms) are read without it; the
    // module's loaders take it only for their brief swaps.
    void prepareOutsideChain();
    void unprepare() override;
    // unprepare for a module that has left the chain (a program change's
    // chain after its fade-out): no skip and no lock of the engine.
    void unprepareOutsideChain();
    bool isPrepared() override;
    void forgetGUI() override;
    int32_t getChannelMode() override;
    void setChannelMode(int32_t mode) override;
    int32_t OnCreateTweakComponents(Ux_tweakModuleDialog* dialog) override;
    void OnTweakTonestack(Ux_korTweakPage* page, int32_t value) override;
    void OnTweakTube(Ux_korTweakPage* page, int32_t value) override;
    void OnTweakMiking(Ux_korTweakPage* page, int32_t value) override;
    void OnTweakSpeakers(Ux_korTweakPage* page, int32_t value) override;
    void OnTweakCabinetBox(Ux_korTweakPage* page, int32_t value) override;
    void OnTweakGenfilter(Ux_korTweakPage* page, int32_t index) override;
    double getExtraValue() override;
    float getSampleRate() override;
    void doSkipProcessing() override;
    void dontSkipProcessing() override;
    void lockEngine() override;
    void unlockEngine() override;
    void processFloatBuffers(float** channels, int32_t frames, int32_t channelCount) override;
    void processDoubleBuffers(double** channels, int32_t frames, int32_t channelCount) override;
    std::string getDefaultCabinet() override;
    bool acceptsDefaultCabinet() override;
    void loadDefaultCabinet(const std::string& impulsePath) override;
    void reflectPresetOnGUI() override;
    void applyStartFade(korcChannelBuffers* buffers, int32_t frames, int32_t channelMode, bool inputSide) override;
    ~korcModuleCore() override;
    void resetChannelMode() override;
    void OnPrepare() override;
    void OnUnprepare() override;
    Ux_korModulePanel* createGUI(wxWindow* parent, const korPoint& position) override = 0;
    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channelMode) override;
    void mergeChains(korcChannelBuffers* chainA, korcChannelBuffers* chainB, korcChannelBuffers* output,
                     int32_t frames, int32_t channelMode) override;
    void OnMidiMessage(uint8_t status, uint8_t data1, uint8_t data2) override;
    int32_t OnSetPreset(const void* payload, int32_t size) override = 0;
    bool acceptsOlderPresets() override;
    int32_t getPresetSize() override = 0;
    bool acceptsPresetSize(int32_t payloadSize) override;
    std::unique_ptr<uint8_t[]> OnGetPreset() override = 0;
    bool OnSetParameterText(int32_t id, const std::string& text) override;
    bool OnSetParameter(int32_t id, float fValue, int32_t iValue, bool bValue) override;
    bool OnGetParameterData(int32_t id, float* out, int32_t count) override;
    bool OnGetParameterText(int32_t id, std::string& out) override;
    bool OnGetParameter(int32_t id, float* fOut, int32_t* iOut, bool* bOut) override;
    int32_t getDefaultChannelMode() override;
    bool* getDebugSwitch() override { return &bDebugSwitch; }
    float* getDebugAdjust() override { return &fDebugAdjust; }

    // Debug members the panel's debug controls bind to; DSP code may read
    // them while a developer tries something out.
    bool bDebugSwitch = false;
    float fDebugAdjust = 1.0f;

    // What the chain runner calls for a block: process here; the module
    // frame cuts the block where its smoothed controls take their steps.
    virtual void processBlock(korcChannelBuffers* buffers, int32_t frames, int32_t channelMode) {
        process(buffers, frames, channelMode);
    }

    // --- non-virtual operations ---
    // The module's panel, created on first use (under the engine lock).
    Ux_korModulePanel* getGUI(wxWindow* parent);
    // Destroys the panel if there is one, then checks the guard words.
    void destroyGUI();
    // Reports damaged guard words: one BUG log line per word, one message
    // box per check. `action` names what was being done, in lower case.
    void checkGuardBytes(const char* action);

    // For the chain runner: the output adjust as a gain.
    bool isOutputAdjustActive() const { return m_bOutputAdjustActive; }
    T getOutputGain() const { return m_outputGain; }
    T getOutputAdjustDb() const { return m_outputAdjustDb; }
    // Multiplies the first `frames` samples of channel 0 (and channel 1 in
    // stereo) by the output gain when the output adjust is active; a mode of
    // 0 multiplies nothing. The chain runner calls it after process. A change
    // of the adjust while prepared moves the gain there over the ramp time of
    // the smoothed controls, sample by sample.
    void applyOutputGain(korcChannelBuffers* buffers, int32_t frames, int32_t channelMode);
    bool isStartFadeRunning(bool inputSide) const { return inputSide ? m_bStartFadeInput : m_bStartFadeOutput; }

    // The power switch (control 114, setEnabled) of a prepared module moves
    // over kSwitchFadeSeconds, not at once: the chain runner plays the module
    // meanwhile (also while it is being switched off) and hands the switch
    // its output with the input it had. An ordinary module, and the merge,
    // crossfade the two (mixSwitchFade); a splitter, whose routing has no
    // in-between, dips the chain's output to silence, changes the routing
    // there and brings the output back (applySwitchDip). Every move goes
    // from where the last one stands at the full move's pace, so a second
    // press during a move (a double tap, automation toggling) turns it back
    // without a step, whatever the block size.
    static constexpr double kSwitchFadeSeconds = 0.005;
    bool isSwitchFading();
    // The routing a splitter gives now: the old one until the dip is down.
    bool routesNow();
    // out = dry + g (out - dry) over `channels` channels of `frames`
    // samples, g moving to the switch's side.
    void mixSwitchFade(T* const* out, const T* const* dry, int32_t channels, int32_t frames);
    // The module's input, with its own gain: switched on, it comes in with
    // the move (from quiet after a rest, see isDraining), so nothing it held
    // before splices into what it plays now; switched off, it stays where
    // it stands while the output moves out, then fades out unheard before
    // the module drains (fadeDrainInput), so what the module holds has no
    // step either when it is switched on again before it has drained. Ahead
    // of mixSwitchFade, which follows with the same frames.
    void rampSwitchInput(T* const* in, int32_t channels, int32_t frames);
    // Switched off, the module runs unheard: on its input fading out
    // (fadeDrainInput, while drainsInput), then on silence until it has been
    // quiet for longer than it holds a signal (getHeldSamples), 2 s at most,
    // then rests: switched on again, it starts from quiet.
    bool isDraining() const { return m_drainLeft > 0; }
    bool drainsInput() const { return m_switchInGain > T(0); }
    void fadeDrainInput(T* const* in, int32_t channels, int32_t frames);
    // A module whose state follows the level it is played at (the envelope
    // of a compressor or a gate) keeps it while switched off instead: on
    // again, it goes on from there (from quiet a compressor would come back
    // uncompressed for its attack).
    virtual bool keepsStateWhenOff() { return false; }
    // Samples its output runs behind its input (a swell's audio behind its
    // detector): switched on from silence, its output comes in that much
    // later, so that the input is not taken away before the module's own
    // output starts.
    virtual int32_t getOutputLag() { return 0; }
    // After a block of silence through it: `quiet` when its output stayed
    // below the idle threshold.
    void drained(int32_t frames, bool quiet);
    // Multiplies `channels` channels of `frames` samples by the dip's gain.
    void applySwitchDip(T* const* out, int32_t channels, int32_t frames);
    T getStartFadeGain(bool inputSide) const { return inputSide ? m_startFadeInputGain : m_startFadeOutputGain; }
    Ux_miscNativeAccess* getEngine() const { return m_pEngine; }
    Ux_korModulePanel* getPanel() const { return m_pPanel; }
    const korcChannelBuffers& getWorkBuffers() const { return m_workBuffers; }

protected:
    // The end of both prepares, after OnPrepare: guard check, start fades.
    void finishPrepare();
    // Shared OnGetPreset body: a new buffer of getPresetSize bytes copied
    // from the module's preset record.
    std::unique_ptr<uint8_t[]> copyPresetRecord(const void* record);
    // Shared OnSetPreset body for a plain record of recordSize bytes: copies
    // at most recordSize bytes of the payload over the record (the rest of
    // the record keeps its values); returns 1. A null payload returns 0 and
    // copies nothing (the caller writes its defaults then).
    static int32_t applyPresetRecord(void* record, int32_t recordSize, const void* payload, int32_t size);

    // Sets the output adjust in dB and derives the gain and the active flag.
    void setOutputAdjust(double db);

    template <typename S>
    void processPlainArrays(S** channels, int32_t frames, int32_t channelCount);

    // Fields, in this order.
    int32_t* pCheckGuardBytes00 = nullptr;
    int32_t* pCheckGuardBytes01 = nullptr;
    int32_t* pCheckGuardBytes02 = nullptr;
    int32_t* pCheckGuardBytes03 = nullptr;
    // The prepared and power states and the channel mode are written under
    // the engine lock and read without it (the face draws them on the GUI
    // thread while a MIDI binding or a program change sets them elsewhere):
    // atomics of the plain fields' size.
    std::atomic<bool> m_bPrepared{false};
    Ux_korModulePanel* m_pPanel = nullptr;
    bool m_bStartFadeInput = true;
    bool m_bStartFadeOutput = true;
    T m_startFadeInputGain = 0;
    T m_startFadeOutputGain = 0;
    T m_outputAdjustDb = 0;
    T m_outputGain = 1;
    bool m_bOutputAdjustActive = false;
    korParamRamp<T> m_outputRamp;  // the output gain in use (1 while inactive)
    korcChannelBuffers m_workBuffers;
    Ux_miscNativeAccess* m_pEngine;
    std::atomic<bool> m_bEnabled{true};
    std::atomic<int32_t> m_iChannelMode{KOR_CHANNEL_MODE_STEREO};
    static_assert(sizeof(std::atomic<bool>) == sizeof(bool) && sizeof(std::atomic<int32_t>) == sizeof(int32_t));

    // The power switch's move (see isSwitchFading): the gain of the module's
    // own output (1 on, 0 off) or, for a splitter, of the chain's output; its
    // step and samples left; the gain of the module's input; the move's pace
    // (a full move's step per sample); and the routing a splitter gives.
    void switchTo(bool on);
    void settleSwitch();
    bool isSplitterSwitch();
    // The output is out: a module that keeps its state stops, any other
    // drains.
    void endSwitchOff();
    T m_switchGain = T(1);
    T m_switchStep = T(0);
    int32_t m_switchLeft = 0;
    int64_t m_drainLeft = 0;
    int64_t m_drainQuiet = 0;
    int64_t m_drainNeed = 0;
    T m_switchInGain = T(1);
    T m_switchRate = T(0);
    int32_t m_switchWait = 0;
    bool m_bRouting = true;
};

extern template class korcModuleCore<float, 0>;
extern template class korcModuleCore<double, 1>;
