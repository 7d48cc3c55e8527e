#include "korProgramTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "primitives/korAudioPlugin/presets/korRSAKeyFile.h"
#include "primitives/sessionlog/korBytes.h"

template <typename T, int B>
korParamTestModule<T, B>::korParamTestModule(Ux_miscNativeAccess* engine, const char* name, int32_t payloadSize)
    : korcModuleCore<T, B>(engine),
      m_payload(static_cast<size_t>(payloadSize), 0),
      constructedOnThread(korCurrentThreadId()),
      m_name(name) {}

template <typename T, int B>
int32_t korParamTestModule<T, B>::OnSetPreset(const void* payload, int32_t size) {
    if (!payload) {
        ++resets;
        gain = 5.0f;
        on = false;
        selection = 0;
        std::fill(m_payload.begin(), m_payload.end(), 0);
        return 1;
    }
    const size_t n = std::min(m_payload.size(), static_cast<size_t>(size));
    std::memcpy(m_payload.data(), payload, n);
    if (n >= 12) {
        gain = korGetLE<float>(m_payload.data());
        on = korGetLE<int32_t>(m_payload.data() + 4) != 0;
        selection = korGetLE<int32_t>(m_payload.data() + 8);
    }
    return 1;
}

template <typename T, int B>
std::unique_ptr<uint8_t[]> korParamTestModule<T, B>::OnGetPreset() {
    std::unique_ptr<uint8_t[]> out(new uint8_t[m_payload.size()]());
    std::memcpy(out.get(), m_payload.data(), m_payload.size());
    if (m_payload.size() >= 12) {
        korPutLE<float>(out.get(), gain);
        korPutLE<int32_t>(out.get() + 4, on ? 1 : 0);
        korPutLE<int32_t>(out.get() + 8, selection);
    }
    return out;
}

template <typename T, int B>
bool korParamTestModule<T, B>::OnSetParameter(int32_t id, float f, int32_t i, bool b) {
    if (id == KOR_TEST_GAIN_ID) gain = f;
    else if (id == KOR_TEST_SWITCH_ID) on = b;
    else if (id == KOR_TEST_INT_ID) selection = i;
    else return false;
    return true;
}

template <typename T, int B>
bool korParamTestModule<T, B>::OnGetParameter(int32_t id, float* f, int32_t* i, bool* b) {
    if (id == KOR_TEST_GAIN_ID) *f = gain;
    else if (id == KOR_TEST_SWITCH_ID) *b = on;
    else if (id == KOR_TEST_INT_ID) *i = selection;
    else return false;
    return true;
}

template class korParamTestModule<float, 0>;
template class korParamTestModule<double, 1>;

namespace {

template <typename T, int B, const char* Name, int32_t Size>
korcModuleCore<T, B>* makeTestModule(Ux_miscNativeAccess* e) {
    return new korParamTestModule<T, B>(e, Name, Size);
}

}  // namespace

template <typename T, int B>
korProgramTestEngine<T, B>::korProgramTestEngine(korFormatWrapper* host, bool withKeys) {
    this->m_pHost = host;
    this->m_moduleCores.push_back({KOR_TEST_SMALL, KOR_CATEGORY_EFFECTS, &makeTestModule<float, 0, KOR_TEST_SMALL, 12>,
                                   &makeTestModule<double, 1, KOR_TEST_SMALL, 12>, true});
    this->m_moduleCores.push_back({KOR_TEST_LARGE, KOR_CATEGORY_EFFECTS,
                                   &makeTestModule<float, 0, KOR_TEST_LARGE, 300>,
                                   &makeTestModule<double, 1, KOR_TEST_LARGE, 300>, true});
    std::vector<korEnginePublicKey> pub;
    std::vector<korEnginePrivateKey> priv;
    if (withKeys) korLoadTestKeys(pub, priv, 1);
    this->setProgramKeys(pub, priv);
}

template <typename T, int B>
bool korProgramTestEngine<T, B>::isKnownPresetChunkId(const char* data) {
    return std::memcmp(data, "KS2a", 4) == 0 || std::memcmp(data, "KS3a", 4) == 0;
}

template class korProgramTestEngine<float, 0>;
template class korProgramTestEngine<double, 1>;

bool korLoadTestKeys(std::vector<korEnginePublicKey>& publicKeys, std::vector<korEnginePrivateKey>& privateKeys,
                     int32_t asNumber) {
    const char* src = std::getenv("KESTRUNE_SOURCE_DIR");
    const std::string root =
        src ? src : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path().parent_path().string();
    korRsaKeyTable table;
    if (!korLoadRsaKeyFile(root + "/tests/primitives/korAudioPlugin/presets/data/test_key_7.key", table)) return false;
    if (table.privateKeys.empty() || table.publicKeys.empty()) return false;
    publicKeys.push_back({asNumber, table.publicKeys.front().second});
    privateKeys.push_back({asNumber, table.privateKeys.front().second});
    return true;
}

static std::string callText(const char* what, int32_t index, double a = 0, double b = 0, double c = 0) {
    char text[128];
    std::snprintf(text, sizeof text, "%s %d %g %g %g", what, index, a, b, c);
    return text;
}

void korRecordingHost::automateBool(int32_t index, bool value) { calls.push_back(callText("bool", index, value)); }
void korRecordingHost::automateInt(int32_t index, int32_t value, int32_t minimum, int32_t maximum) {
    calls.push_back(callText("int", index, value, minimum, maximum));
}
void korRecordingHost::automateFloat(int32_t index, float value, float minimum, float maximum) {
    calls.push_back(callText("float", index, value, minimum, maximum));
}
std::string* korRecordingHost::getHostName(std::string* out) {
    if (out) *out = "Test Host";
    return out;
}
void korRecordingHost::beginEdit(int32_t index) { calls.push_back(callText("begin", index)); }
void korRecordingHost::endEdit(int32_t index) { calls.push_back(callText("end", index)); }

korHandChunk::korHandChunk(const char* id, int32_t blockType, int32_t keyNumber, float inDb, float outDb,
                           const korParamMap& map) {
    korWritePresetChunkHeader(bytes, id, blockType, keyNumber, inDb, outDb, map);
}

void korHandChunk::addRecord(const char* name, const std::vector<uint8_t>& plainBlock, const R_RSA_PRIVATE_KEY& key) {
    korRSA rsa;
    rsa.setPrivateKey(&key);
    int32_t stored = 0;
    uint8_t* enc = rsa.privateEncryptBlocks(plainBlock.data(), static_cast<int32_t>(plainBlock.size()), &stored);
    korAppendChunkRecord(bytes, name, static_cast<int32_t>(plainBlock.size()), enc, stored);
    delete[] enc;
}

void korHandChunk::addRawRecord(const char* name, int32_t blockSize, int32_t storedSize,
                                const std::vector<uint8_t>& stored) {
    const size_t at = bytes.size();
    bytes.resize(at + KOR_CHUNK_RECORD_HEAD_SIZE, 0);
    std::strncpy(reinterpret_cast<char*>(bytes.data() + at), name, 32);
    korPutLE<int32_t>(bytes.data() + at + 32, blockSize);
    korPutLE<int32_t>(bytes.data() + at + 36, storedSize);
    bytes.insert(bytes.end(), stored.begin(), stored.end());
}

std::vector<uint8_t> korTestModuleBlock(int32_t type, float gain, bool on, int32_t selection, int32_t payloadSize,
                                        bool enabled, float outputAdjustDb) {
    const int32_t header = korPresetHeaderSize(type);
    std::vector<uint8_t> block(static_cast<size_t>(header + payloadSize), 0);
    MODULE_PRESET_HEADER h;
    h.enabledCode = enabled ? KOR_TRUE : KOR_FALSE;
    h.monoCode = KOR_FALSE;
    h.outputAdjustDb = outputAdjustDb;
    korWritePresetHeader(block.data(), type, h);
    if (payloadSize >= 12) {
        korPutLE<float>(block.data() + header, gain);
        korPutLE<int32_t>(block.data() + header + 4, on ? 1 : 0);
        korPutLE<int32_t>(block.data() + header + 8, selection);
    }
    return block;
}
