// The module interface: the only way the engine, the module panels and the
// detail dialog reach a module. korcModuleCore implements it; every module
// derives from korcModuleCore of its precision.
//
// The order of the virtual operations is fixed: other code refers to them by
// their slot number, given beside each one (the destructor counts as one
// slot). New operations go at the end, never in between.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "primitives/korAudioPlugin/core/korAlignedBuffer.h"
#include "primitives/korAudioPlugin/core/korEditorServices.h"
#include "primitives/korAudioPlugin/core/korModuleDefs.h"

class Ux_miscCoreAccess {
public:
    // --- identity and state ---------------------------------------------
    /* 0 */ virtual const char* getName() = 0;          // registry name, e.g. "amp_09"
    /* 1 */ virtual int32_t getCategory() = 0;          // korModuleCategoryId
    /* 2 */ virtual int32_t getSplitterType() = 0;      // 0 ordinary, 1 splitter A, 2 splitter B, 3 merger
    /* 3 */ virtual bool isActive() = 0;                // prepared and enabled
    /* 4 */ virtual void setEnabled(bool on) = 0;       // the power switch: takes the engine lock, no skip
    /* 5 */ virtual int32_t reservedQuery(int32_t a, int32_t b, int32_t c) = 0;
    /* 6 */ virtual int32_t reservedEntry() = 0;        // keeps its place; answers 0

    // --- parameters by control id (take the engine lock) -----------------
    /* 7 */ virtual bool setParameterText(int32_t id, const std::string& text) = 0;
    /* 8 */ virtual bool setParameterBool(int32_t id, bool value) = 0;
    /* 9 */ virtual bool setParameterInt(int32_t id, int32_t value) = 0;
    /* 10 */ virtual bool setParameterFloat(int32_t id, float value) = 0;
    /* 11 */ virtual bool getParameterData(int32_t id, float* out, int32_t count) = 0;
    /* 12 */ virtual bool getParameterText(int32_t id, std::string& out) = 0;
    /* 13 */ virtual bool getParameterBool(int32_t id, bool* out) = 0;
    /* 14 */ virtual bool getParameterInt(int32_t id, int32_t* out) = 0;
    /* 15 */ virtual bool getParameterFloat(int32_t id, float* out) = 0;

    // --- preset blocks (callers hold the engine lock) ---------------------
    /* 16 */ virtual int32_t getPresetBlockSize(int32_t type) = 0;
    // A new block of getPresetBlockSize(type) bytes, or null for another type.
    /* 17 */ virtual std::unique_ptr<uint8_t[]> getPresetBlock(int32_t type) = 0;
    /* 18 */ virtual int32_t resetPreset() = 0;
    /* 19 */ virtual int32_t setPresetBlock(const uint8_t* block, int32_t size, int32_t type) = 0;

    // --- stream ---------------------------------------------------------
    /* 20 */ virtual void prepare() = 0;
    /* 21 */ virtual void unprepare() = 0;
    /* 22 */ virtual bool isPrepared() = 0;
    /* 23 */ virtual void forgetGUI() = 0;
    /* 24 */ virtual int32_t getChannelMode() = 0;
    /* 25 */ virtual void setChannelMode(int32_t mode) = 0;

    // --- detail dialog ----------------------------------------------------
    /* 26 */ virtual int32_t OnCreateTweakComponents(Ux_tweakModuleDialog* dialog) = 0;
    /* 27 */ virtual void OnTweakTonestack(Ux_korTweakPage* page, int32_t value) = 0;
    /* 28 */ virtual void OnTweakTube(Ux_korTweakPage* page, int32_t value) = 0;
    /* 29 */ virtual void OnTweakMiking(Ux_korTweakPage* page, int32_t value) = 0;
    /* 30 */ virtual void OnTweakSpeakers(Ux_korTweakPage* page, int32_t value) = 0;
    /* 31 */ virtual void OnTweakCabinetBox(Ux_korTweakPage* page, int32_t value) = 0;
    /* 32 */ virtual void OnTweakGenfilter(Ux_korTweakPage* page, int32_t index) = 0;
    // A value of the sample type (widened to double here).
    /* 33 */ virtual double getExtraValue() = 0;

    // --- engine access ----------------------------------------------------
    /* 34 */ virtual float getSampleRate() = 0;         // the engine's internal rate
    /* 35 */ virtual void doSkipProcessing() = 0;
    /* 36 */ virtual void dontSkipProcessing() = 0;
    /* 37 */ virtual void lockEngine() = 0;
    /* 38 */ virtual void unlockEngine() = 0;
    // Plain-array processing: no lock, no fades, no output gain; callers
    // bracket with doSkipProcessing + lockEngine ... dontSkipProcessing +
    // unlockEngine. channelCount is 1 or 2.
    /* 39 */ virtual void processFloatBuffers(float** channels, int32_t frames, int32_t channelCount) = 0;
    /* 40 */ virtual void processDoubleBuffers(double** channels, int32_t frames, int32_t channelCount) = 0;

    // --- cabinets and panel -------------------------------------------------
    /* 41 */ virtual std::string getDefaultCabinet() = 0;
    /* 42 */ virtual bool acceptsDefaultCabinet() = 0;
    /* 43 */ virtual void loadDefaultCabinet(const std::string& impulsePath) = 0;
    /* 44 */ virtual void reflectPresetOnGUI() = 0;

    // --- audio thread ---------------------------------------------------------
    /* 45 */ virtual void applyStartFade(korcChannelBuffers* buffers, int32_t frames, int32_t channelMode,
                                         bool inputSide) = 0;
    /* 46 */ virtual ~Ux_miscCoreAccess() = default;

    // --- hooks of the derived module ------------------------------------------
    /* 47 */ virtual void resetChannelMode() = 0;
    /* 48 */ virtual void OnPrepare() = 0;
    /* 49 */ virtual void OnUnprepare() = 0;
    /* 50 */ virtual Ux_korModulePanel* createGUI(wxWindow* parent, const korPoint& position) = 0;
    // In place on `frames` samples of channel 0, and of channel 1 when
    // channelMode is 2. The buffers hold samples of the module's type.
    /* 51 */ virtual void process(korcChannelBuffers* buffers, int32_t frames, int32_t channelMode) = 0;
    /* 52 */ virtual void mergeChains(korcChannelBuffers* chainA, korcChannelBuffers* chainB,
                                      korcChannelBuffers* output, int32_t frames, int32_t channelMode) = 0;
    /* 53 */ virtual void OnMidiMessage(uint8_t status, uint8_t data1, uint8_t data2) = 0;
    // Applies the module's own payload; (null, 0) applies its defaults.
    // Returns 1 when it applied what it was given.
    /* 54 */ virtual int32_t OnSetPreset(const void* payload, int32_t size) = 0;
    /* 55 */ virtual bool acceptsOlderPresets() = 0;
    /* 56 */ virtual int32_t getPresetSize() = 0;
    /* 57 */ virtual bool acceptsPresetSize(int32_t payloadSize) = 0;
    // A new buffer of at least getPresetSize() bytes holding the payload.
    /* 58 */ virtual std::unique_ptr<uint8_t[]> OnGetPreset() = 0;
    /* 59 */ virtual bool OnSetParameterText(int32_t id, const std::string& text) = 0;
    /* 60 */ virtual bool OnSetParameter(int32_t id, float fValue, int32_t iValue, bool bValue) = 0;
    /* 61 */ virtual bool OnGetParameterData(int32_t id, float* out, int32_t count) = 0;
    /* 62 */ virtual bool OnGetParameterText(int32_t id, std::string& out) = 0;
    /* 63 */ virtual bool OnGetParameter(int32_t id, float* fOut, int32_t* iOut, bool* bOut) = 0;
    /* 64 */ virtual int32_t getDefaultChannelMode() = 0;
    // The module's debug members that the panel's debug controls bind to
    // (null when it has none).
    /* 65 */ virtual bool* getDebugSwitch() { return nullptr; }
    /* 66 */ virtual float* getDebugAdjust() { return nullptr; }
    // How long, in samples of the engine's rate, a signal may stay inside the
    // module without reaching its output: its longest delay line or
    // pre-delay (the echo of a delay, a reverb's pre-delay). 0 for a module
    // whose output shows at once what it holds. Asked on the audio thread
    // under the engine lock: no allocation, no wait.
    /* 67 */ virtual int32_t getHeldSamples() { return 0; }
};
