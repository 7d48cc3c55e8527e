// Program chunks: building the current program as a chunk and applying one,
// with the block enciphering keys the engine holds; and the program change
// that the audio thread hands to the program-change thread.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "primitives/korAudioPlugin/engine/korOptionValues.h"
#include "primitives/korAudioPlugin/engine/korPresetChunk.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/korAudioPlugin/presets/korBankFile.h"
#include "primitives/korAudioPlugin/presets/korPresetManager.h"
#include "primitives/korAudioPlugin/presets/korRSAKeyFile.h"
#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korTextFile/korTextFile.h"
#include "primitives/korAudioPlugin/engine/korScopeName.h"
#include "primitives/sessionlog/korLog.h"

namespace {

// Option naming the address where users find updates.
constexpr const char* KOR_OPT_UPDATE_ADDRESS = "update address";
constexpr const char* KOR_UPDATE_ADDRESS_DEFAULT = "https://kestrune.org";

}  // namespace

// ------------------------------------------------------------------ keys

template <typename T, int B>
void korcGenericNative<T, B>::setProgramKeys(const std::vector<korEnginePublicKey>& publicKeys,
                                             const std::vector<korEnginePrivateKey>& privateKeys) {
    korCriticalSectionLocker lock(m_lock);
    m_publicKeys = publicKeys;
    m_privateKeys = privateKeys;
    m_bProgramKeysLoaded = true;
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::loadProgramKeys() {
    KOR_GN_SCOPE("loadProgramKeys");
    std::string folder;
    korTextFile* options = openOptions(false);
    getOption(&folder, options, KOR_KEY_FOLDER_OPTION, KOR_OPTION_MISSING);
    closeOptions(options);
    if (folder.empty() || folder == KOR_OPTION_MISSING) folder = korDefaultKeyFolder();

    korRsaKeyTable table;
    korLoadRsaKeyFolder(folder, table);
    std::vector<korEnginePublicKey> publicKeys;
    std::vector<korEnginePrivateKey> privateKeys;
    for (const auto& k : table.publicKeys) publicKeys.push_back({k.first, k.second});
    for (const auto& k : table.privateKeys) privateKeys.push_back({k.first, k.second});
    KOR_LOG(KOR_LOG_STATUS, "Program keys from %s: %d public, %d private", folder.c_str(),
            static_cast<int>(publicKeys.size()), static_cast<int>(privateKeys.size()));
    setProgramKeys(publicKeys, privateKeys);
    for (auto& k : privateKeys) k = korEnginePrivateKey{};
    return static_cast<int32_t>(m_publicKeys.size() + m_privateKeys.size());
}

// ------------------------------------------------------------ applying

template <typename T, int B>
bool korcGenericNative<T, B>::setPreset(const void* data, int32_t size, bool fromBank) {
    KOR_GN_SCOPE("setPreset");
    korChangeFade fade(*this);
    doSkipProcessing(true, false);
    const bool result = OnSetPreset(data, size, fromBank);
    if (result && !fromBank) takeChunkProgram(data, size);
    dontSkipProcessing();
    return result;
}

template <typename T, int B>
void korcGenericNative<T, B>::takeChunkProgram(const void* data, int32_t size) {
    // A chunk saved from a program of a bank this engine knows names that
    // program: a host's saved session comes back on the program it was
    // saved on, under its name. Any other chunk leaves no current program.
    const korChunkProgramTag tag =
        korReadChunkProgramTag(static_cast<const uint8_t*>(data), size > 0 ? static_cast<size_t>(size) : 0);
    korCriticalSectionLocker lock(m_lock);
    if (tag.program >= 0 && tag.program < KOR_BANK_MAX_RECORDS && m_pPresetManager &&
        m_pPresetManager->checkBankID(tag.bank)) {
        if (tag.bank != m_programBank.iCurrentBank) selectBank(tag.bank);
        m_programBank.iCurrentProgram = tag.program;
        // The bank's own name when the chunk holds it (cut to its field).
        const std::string stored = m_pPresetManager->getPresetName(tag.bank, tag.program);
        setProgramNameText(korChunkProgramName(stored) == tag.name ? stored : tag.name);
        KOR_LOG(KOR_LOG_STATUS, "The loaded program was saved as program %d of bank %d (%s)", tag.program, tag.bank,
                m_programBank.programName.c_str());
        return;
    }
    KOR_LOG(KOR_LOG_STATUS,
            "The loaded program did not originate from our internal bank. Resetting m_programBank.iCurrentProgram");
    m_programBank.iCurrentProgram = -1;
    setProgramNameText(std::string());
}

namespace {

// Stores one chain header level read from a chunk (or the default 0 dB)
// and asks the chain header panel to show it later.
template <typename E>
void applyChunkLevel(E& engine, int32_t controlId, float levelDb) {
    engine.setHeaderParameterFloat(controlId, korSanitizeStored(levelDb));
    engine.requestHeaderLevels();
}

}  // namespace

template <typename T, int B>
bool korcGenericNative<T, B>::OnSetPreset(const void* data, int32_t size, bool) {
    KOR_GN_SCOPE("OnSetPreset");
    // What the load has to say is said once per text (a missing file once,
    // however many modules and prepares meet it), after the load.
    auto gathered = std::make_unique<korMessageGathering>();
    if (!m_bProgramKeysLoaded && !onAudioThread()) loadProgramKeys();

    doSkipProcessing(true, false);
    // The new chain is made and prepared before the engine lock is taken:
    // its modules read their files (impulses, speaker models, rooms) while
    // the audio thread and the chunk calls go on, and only the swap of the
    // chains happens under the lock. (A caller that holds the lock already
    // keeps it throughout.)
    const uint64_t load = m_programLoadsBegun.fetch_add(1, std::memory_order_acq_rel) + 1;
    const StreamShape shape = streamShape();

    bool parsed = false;
    std::vector<Ux_miscCoreAccess*> fresh;
    bool moduleMissing = false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const size_t length = size > 0 ? static_cast<size_t>(size) : 0;
    korPresetChunkHeader header;
    korChunkHeaderResult read = korChunkHeaderResult::tooShort;

    if (!data) {
    } else if ((read = korReadPresetChunkHeader(bytes, length, header)) == korChunkHeaderResult::tooShort ||
               !isKnownPresetChunkId(header.id) ||
               (header.blockType != KOR_PRESET_BLOCK_SHORT && header.blockType != KOR_PRESET_BLOCK_LONG) ||
               read != korChunkHeaderResult::ok) {
        KOR_LOG(KOR_LOG_WARNING, "This is not a preset we can read! Is it a bank?");
        if (read == korChunkHeaderResult::badMapCount)
            KOR_LOG(KOR_LOG_WARNING, "Its MIDI map count does not fit its %d bytes", size);
    } else {
        korRSA rsa;
        bool haveKey = false;
        {
            korCriticalSectionLocker lock(m_lock);
            for (const auto& k : m_publicKeys)
                if (k.iKeyNumber == header.keyNumber) {
                    rsa.setPublicKey(&k.key);
                    haveKey = true;
                    break;
                }
        }
        if (!haveKey) {
            std::string address;
            korTextFile* options = openOptions(false);
            getOption(&address, options, KOR_OPT_UPDATE_ADDRESS, KOR_UPDATE_ADDRESS_DEFAULT);
            closeOptions(options);
            korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR,
                       "This program is outdated!\nTo load this preset you need to update the program.\nPlease go to "
                       "%s for updates.\n\nError message: Preset is using utility key %d.",
                       address.c_str(), header.keyNumber);
        } else {
            parsed = true;
            const int32_t type = header.blockType;
            const int32_t headerSize = korPresetHeaderSize(type);
            korChunkRecordReader records(bytes, length, header.recordsOffset);
            int32_t moduleNumber = 1;
            while (records.more()) {
                if (records.shortHead()) {
                    KOR_LOG(KOR_LOG_BUG, "Preset may be screwed.");
                    KOR_LOG(KOR_LOG_WARNING, "The bytes after the last module record are too few for a record");
                    break;
                }
                korChunkRecord record;
                records.next(record);
                module_type* module = createNewModule(record.name.c_str());
                if (!module) {
                    // Skipped unread; its block would only be discarded.
                    moduleMissing = true;
                    continue;
                }
                if (record.overruns || record.blockSize < headerSize) {
                    KOR_LOG(KOR_LOG_BUG, "Preset may be screwed.");
                    korMessage(KOR_MB_OK,
                               "Preset information may be corrupt.\nThe settings for module number %d\nhave been "
                               "reset to default values.",
                               moduleNumber);
                    module->resetPreset();
                } else if (module->acceptsPresetSize(record.blockSize - headerSize)) {
                    int32_t plainSize = 0;
                    uint8_t* plain = rsa.publicDecryptBlocks(record.stored, record.storedSize, &plainSize);
                    if (plain && plainSize == record.blockSize)
                        module->setPresetBlock(plain, plainSize, type);
                    else
                        module->resetPreset();
                    delete[] plain;
                } else {
                    KOR_LOG(KOR_LOG_BUG, "Preset may be newer than program. Module %d expected %d bytes. Got %d bytes",
                            moduleNumber, module->getPresetBlockSize(type), record.blockSize);
                    korMessage(KOR_MB_OK,
                               "Preset information may belong to a newer version of this program.\nThe settings for "
                               "module number %d have been reset to default values.",
                               moduleNumber);
                    module->resetPreset();
                }
                module->prepareOutsideChain();
                fresh.push_back(module);
                ++moduleNumber;
            }
        }
    }

    bool result = false;
    {
        korCriticalSectionLocker lock(m_lock);
        if (load < m_programLoadInstalled) {
            // A load that began later has swapped its chain in already.
            KOR_LOG(KOR_LOG_STATUS, "A newer program was loaded meanwhile; this one is dropped");
            korParamMap none;
            deleteCurrentModules(none, fresh);
        } else {
            m_programLoadInstalled = load;
            // The editor is frozen by the GUI thread (here when it loads).
            if (m_pGUI && korGuiIsGuiThread()) m_pGUI->freezeOnce();
            // The old chain's serials go with it; the new modules keep theirs.
            std::vector<ModuleSerial> kept;
            for (const ModuleSerial& entry : m_moduleSerials)
                if (std::find(fresh.begin(), fresh.end(), entry.module) != fresh.end()) kept.push_back(entry);
            // A chain still to be heard fading out is moved aside instead.
            retireChainIfHeard();
            deleteCurrentModules();
            m_moduleSerials.insert(m_moduleSerials.end(), kept.begin(), kept.end());
            bool rebuildAsked = false;
            if (!data) {
                applyChunkLevel(*this, KOR_CTRL_OUTPUT_LEVEL, 0.0f);
                applyChunkLevel(*this, KOR_CTRL_INPUT_LEVEL, 0.0f);
                prepareProcessing();
                result = true;
            } else if (parsed) {
                applyChunkLevel(*this, KOR_CTRL_INPUT_LEVEL, header.inputLevelDb);
                applyChunkLevel(*this, KOR_CTRL_OUTPUT_LEVEL, header.outputLevelDb);
                m_paramMap.clear();
                m_paramMap.insert(m_paramMap.end(), header.map.begin(), header.map.end());
                for (Ux_miscCoreAccess* module : fresh) {
                    prepareAgainIfChanged(module, shape);
                    m_Modules.push_back(module);
                }
                fresh.clear();
                result = true;
                requestEditorRebuild();
                rebuildAsked = true;
                if (moduleMissing) {
                    // The map's module indices no longer match the chain.
                    clearParamMap(-1);
                    for (int32_t k = 0; k < static_cast<int32_t>(m_Modules.size()); ++k)
                        for (int32_t p = 0; p < 300; ++p)
                            if (isParameterMappable(k, p)) makeParameterMappable(k, p, -1, -1);
                    verifyParamMap();
                }
            }
            if (!rebuildAsked) requestEditorRebuild();
            m_bRestartStream.store(true, std::memory_order_release);
        }
    }
    dontSkipProcessing();
    buryRetired();
    const std::vector<std::string> said = gathered->texts();
    gathered.reset();
    korMessagePassOn(said, KOR_MB_OK | KOR_MB_ICON_EXCLAMATION);
    return result;
}

// ------------------------------------------------------------- building

template <typename T, int B>
bool korcGenericNative<T, B>::getPreset(void** data, int32_t* size) {
    KOR_GN_SCOPE("getPreset");
    // Reading the state never changes what is heard: no skip, on any thread.
    // On the thread that runs the process calls (a host asking between two
    // blocks) no block runs meanwhile; elsewhere the engine lock is held only
    // while the module blocks are copied out.
    const uint32_t thread = korCurrentThreadId();
    const bool critical = onAudioThread();
    KOR_LOG(KOR_LOG_VERBOSE, "getPreset on thread %d (critical thread %d)", static_cast<int>(thread),
            static_cast<int>(iCriticalThreadId));
    return OnGetPreset(data, size, critical);
}

template <typename T, int B>
bool korcGenericNative<T, B>::OnGetPreset(void** data, int32_t* size, bool onCriticalThread) {
    KOR_GN_SCOPE("OnGetPreset");
    if (data) *data = nullptr;
    if (size) *size = 0;
    if (!data || !size) return false;
    if (!m_bProgramKeysLoaded && !onCriticalThread) loadProgramKeys();

    korRSA rsa;
    {
        korCriticalSectionLocker lock(m_lock);
        const R_RSA_PRIVATE_KEY* key = nullptr;
        for (const auto& k : m_privateKeys)
            if (k.iKeyNumber == KOR_CHUNK_WRITE_KEY) {
                key = &k.key;
                break;
            }
        if (!key) {
            KOR_LOG(KOR_LOG_ERROR, "No private key numbered %d: no program can be written", KOR_CHUNK_WRITE_KEY);
            return false;
        }
        rsa.setPrivateKey(key);
    }

    struct Collected {
        std::string name;
        int32_t blockSize;
        std::unique_ptr<uint8_t[]> block;
    };
    std::vector<Collected> collected;
    std::vector<uint8_t> chunk;
    {
        korCriticalSectionLocker lock(m_lock);
        verifyParamMap();
        korWritePresetChunkHeader(chunk, getPresetChunkId(), KOR_PRESET_BLOCK_LONG, KOR_CHUNK_WRITE_KEY,
                                  static_cast<float>(fInputLevelDb), static_cast<float>(fOutputLevelDb), m_paramMap);
        korWriteChunkProgramTag(chunk.data(), chunk.size(),
                                {m_programBank.iCurrentBank, m_programBank.iCurrentProgram, m_programBank.programName});
        collected.reserve(m_Modules.size());
        for (Ux_miscCoreAccess* module : m_Modules) {
            if (!module) continue;
            const char* name = module->getName();
            collected.push_back({name ? name : "", module->getPresetBlockSize(KOR_PRESET_BLOCK_LONG),
                                 module->getPresetBlock(KOR_PRESET_BLOCK_LONG)});
        }
    }

    // Enciphering works on the copies, outside the lock.
    for (Collected& c : collected) {
        int32_t storedSize = 0;
        uint8_t* stored = c.block && c.blockSize > 0 ? rsa.privateEncryptBlocks(c.block.get(), c.blockSize, &storedSize)
                                                     : nullptr;
        if (!stored) {
            // The module is recorded with no block: it reads back with its defaults.
            KOR_LOG(KOR_LOG_ERROR, "The block of module %s (%d bytes) could not be enciphered", c.name.c_str(),
                    c.blockSize);
            storedSize = 0;
        }
        korAppendChunkRecord(chunk, c.name.c_str(), c.blockSize, stored, storedSize);
        delete[] stored;
        c.block.reset();
    }

    bool result = false;
    if (chunk.size() > static_cast<size_t>(INT32_MAX)) {
        KOR_LOG(KOR_LOG_ERROR, "The program is too large for a chunk");
    } else {
        auto* out = new uint8_t[chunk.size()];
        std::memcpy(out, chunk.data(), chunk.size());
        *data = out;
        *size = static_cast<int32_t>(chunk.size());
        KOR_LOG(KOR_LOG_VERBOSE, "Total preset size generated was %d bytes", *size);
        result = true;
    }
    return result;
}

// ---------------------------------------------- program change hand-over

template <typename T, int B>
void korcGenericNative<T, B>::runHandedOverProgramChange(int32_t program) {
    loadProgram(program);
}

template class korcGenericNative<float, 0>;
template class korcGenericNative<double, 1>;
