// The plug-in's effect object: one per instance the host creates. It is a
// VST 2.4 effect towards the host and a format wrapper towards the engine, so
// the engine and its editor reach the host the same way they reach the
// standalone host. Audio, parameters, programs, state and MIDI go to the one
// engine the effect creates; the effect adds only the host-side rules (chunk
// kind, program changes too close to a restored state, the host's 0..1
// parameter scale, MIDI unpacking, vendor requests).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/vst/korVstEffect.h"
#include "primitives/korAudioPlugin/engine/korFormatWrapper.h"

class wxVstEditor;

// Vendor code that marks our own vendor-specific requests.
constexpr int32_t KOR_VST_VENDOR_CODE = 0x19742009;
// The plug-in's identity towards hosts ("2147").
constexpr int32_t KOR_VST_UNIQUE_ID = 0x32313437;
constexpr int32_t KOR_VST_PROGRAMS = 128;

// Values of our vendor-specific requests.
enum : intptr_t {
    KOR_VENDOR_GUI_OFFSET_X = 0,
    KOR_VENDOR_GUI_OFFSET_Y = 1,
    KOR_VENDOR_LOG_TEXT = 3,
    KOR_VENDOR_GUI_OVERRIDES = 4,
    KOR_VENDOR_RTAS_WRAPPED = 5,
};

class korVSTWrapper : public AudioEffectX, public korFormatWrapper {
public:
    explicit korVSTWrapper(audioMasterCallback host);
    ~korVSTWrapper() override;

    // --- the VST face ---
    void open() override;
    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t size) override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    int32_t getProgram() override;
    void setProgram(int32_t program) override;
    void setProgramName(char* name) override;
    // Also the format wrapper's getProgramName: at most the interface's 24
    // characters and a terminator.
    void getProgramName(char* name) override;
    void getParameterName(int32_t index, char* text) override;
    int32_t getChunk(void** data, bool isPreset) override;
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    int32_t processEvents(VstEvents* events) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) override;
    int32_t canDo(char* text) override;

    // --- the format wrapper face ---
    void setProgramName(const char* name) override;
    void automateBool(int32_t index, bool value) override;
    void automateInt(int32_t index, int32_t value, int32_t minimum, int32_t maximum) override;
    void automateFloat(int32_t index, float value, float minimum, float maximum) override;
    std::string* getHostName(std::string* out) override;
    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;

    // Where the editor sits inside the host window (set by vendor requests,
    // read when the editor opens).
    int32_t getGuiOffsetX() const { return m_iGuiOffsetX.load(); }
    int32_t getGuiOffsetY() const { return m_iGuiOffsetY.load(); }
    wxVstEditor* getVstEditor() const { return m_pEditor; }

private:
    // Reports a value in 0..1 to the host (and back into the engine).
    void reportAutomated(int32_t index, float normalised);

    wxVstEditor* m_pEditor = nullptr;  // owned by the VST base class
    uint8_t* m_pChunk = nullptr;       // last block handed out by getChunk
    // The thread of the last process or event entry: the host's audio
    // thread, whose other entries (automation) are audio-thread entries too.
    std::atomic<uint32_t> m_audioThread{0};
    std::atomic<int32_t> m_iGuiOffsetX{0};
    std::atomic<int32_t> m_iGuiOffsetY{0};
};

// Keeps a normalised value inside 0..1 (NaN becomes 0).
float korVstClamp01(float value);
// The normalised value of an integer parameter: (value + 0.1 - min) / (max - min),
// kept in 0..1; an empty range gives 0.
float korVstNormaliseInt(int32_t value, int32_t minimum, int32_t maximum);
// The same for a float parameter: (value - min) / (max - min).
float korVstNormaliseFloat(float value, float minimum, float maximum);
