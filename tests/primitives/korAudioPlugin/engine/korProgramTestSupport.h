// Pieces of the program, MIDI and automation tests: a module with a small
// parameter record and a payload of chosen size, an engine that knows it and
// holds the tests' key pair as key number 1, and a recording host wrapper.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "korEngineTestSupport.h"
#include "primitives/korAudioPlugin/engine/korFormatWrapper.h"
#include "primitives/korAudioPlugin/engine/korPresetChunk.h"

// Control ids the test module answers: a continuous gain (0..10), a switch
// and an integer selection (0..10).
inline constexpr int32_t KOR_TEST_GAIN_ID = 0;
inline constexpr int32_t KOR_TEST_SWITCH_ID = 4;
inline constexpr int32_t KOR_TEST_INT_ID = 14;

// Registry names in the test engine's catalogue: "tst_small" has a 12-byte
// payload, "tst_large" one of 300 bytes (several cipher blocks).
inline constexpr char KOR_TEST_SMALL[] = "tst_small";
inline constexpr char KOR_TEST_LARGE[] = "tst_large";

template <typename T, int B>
class korParamTestModule : public korcModuleCore<T, B> {
public:
    korParamTestModule(Ux_miscNativeAccess* engine, const char* name, int32_t payloadSize);
    const char* getName() override { return m_name; }
    int32_t getCategory() override { return KOR_CATEGORY_EFFECTS; }
    Ux_korModulePanel* createGUI(wxWindow*, const korPoint&) override { return nullptr; }
    int32_t OnSetPreset(const void* payload, int32_t size) override;
    int32_t getPresetSize() override { return static_cast<int32_t>(m_payload.size()); }
    std::unique_ptr<uint8_t[]> OnGetPreset() override;
    bool OnSetParameter(int32_t id, float f, int32_t i, bool b) override;
    bool OnGetParameter(int32_t id, float* f, int32_t* i, bool* b) override;
    void OnMidiMessage(uint8_t status, uint8_t, uint8_t) override { midiSeen.push_back(status); }

    float gain = 5.0f;
    bool on = false;
    int32_t selection = 0;
    // The payload bytes after the three fields.
    std::vector<uint8_t> m_payload;
    std::vector<uint8_t> midiSeen;
    int32_t resets = 0;
    uint32_t constructedOnThread = 0;

private:
    const char* m_name;
};

template <typename T, int B>
class korProgramTestEngine : public korTestNative<T, B> {
public:
    using Base = korTestNative<T, B>;
    // With the tests' key as number 1 (public and private) unless told
    // otherwise.
    explicit korProgramTestEngine(korFormatWrapper* host = nullptr, bool withKeys = true);
    const char* getPresetChunkId() override { return "KS2a"; }
    bool isKnownPresetChunkId(const char* data) override;
    bool OnHasMidiMap() override { return true; }

    korParamTestModule<T, B>* module(size_t i) {
        return i < this->m_Modules.size() ? dynamic_cast<korParamTestModule<T, B>*>(this->m_Modules[i]) : nullptr;
    }
    korParamTestModule<T, B>* add(const char* name) {
        return dynamic_cast<korParamTestModule<T, B>*>(this->append(name));
    }
    korParamMap& map() { return this->m_paramMap; }
    void setCriticalThread(uint32_t id) { this->iCriticalThreadId = id; }
    void setHost(korFormatWrapper* host) { this->m_pHost = host; }
    void setAutomationEnabled(bool on) { this->m_bAutomationEnabled = on; }
    void setMidiMapDialog(Ux_korMidiMapDialog* d) { this->m_pMidiMapDialog = d; }
    STOCK_PARAMETER_INFO& descriptor(int32_t id) { return this->m_stockParameters[id]; }
    void useEditor() { this->OnCreateGUI(nullptr); }
};

// The tests' key pair (key file of the enciphering tests).
bool korLoadTestKeys(std::vector<korEnginePublicKey>& publicKeys, std::vector<korEnginePrivateKey>& privateKeys,
                     int32_t asNumber);

// A host wrapper that records the host callbacks in order.
class korRecordingHost : public korFormatWrapper {
public:
    std::vector<std::string> calls;
    void automateBool(int32_t index, bool value) override;
    void automateInt(int32_t index, int32_t value, int32_t minimum, int32_t maximum) override;
    void automateFloat(int32_t index, float value, float minimum, float maximum) override;
    std::string* getHostName(std::string* out) override;
    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;
};

// A chunk made by hand: header fields and records with blocks enciphered by
// the given key (or stored as given when raw).
struct korHandChunk {
    std::vector<uint8_t> bytes;
    korHandChunk(const char* id, int32_t blockType, int32_t keyNumber, float inDb, float outDb,
                 const korParamMap& map = {});
    void addRecord(const char* name, const std::vector<uint8_t>& plainBlock, const R_RSA_PRIVATE_KEY& key);
    void addRawRecord(const char* name, int32_t blockSize, int32_t storedSize, const std::vector<uint8_t>& stored);
};

// A plain module block of the given type for the test module's fields.
std::vector<uint8_t> korTestModuleBlock(int32_t type, float gain, bool on, int32_t selection, int32_t payloadSize,
                                        bool enabled = true, float outputAdjustDb = 0.0f);
