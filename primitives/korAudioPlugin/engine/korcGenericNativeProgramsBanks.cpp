// Programs and banks through the engine: the current bank and program, loading
// and saving programs, bank management, transfers through the file
// selector, the bank image for a plug-in host, program names and the preset
// timer.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include <unistd.h>
#include <filesystem>

#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/korAudioPlugin/presets/korBankFile.h"
#include "primitives/korAudioPlugin/engine/korPresetChunk.h"
#include "primitives/korAudioPlugin/presets/korPresetManager.h"
#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/sessionlog/korBytes.h"
#include "primitives/sessionlog/korFile.h"
#include "primitives/korAudioPlugin/engine/korScopeName.h"
#include "primitives/sessionlog/korLog.h"

namespace {

// What a plug-in host's program name buffer holds, terminator included.
constexpr int32_t KOR_HOST_PROGRAM_NAME_SIZE = 24;

// Copies text into dst of dstSize bytes, cut to fit with its terminator.
void copyCut(char* dst, int32_t dstSize, const std::string& text) {
    // A null dst or a size of zero or less leaves the buffer untouched. The cut counts bytes: with
    // dstSize 24, at most 23 are copied and the terminator follows them.
    if (!dst || dstSize <= 0) return;
    const size_t n = std::min(text.size(), static_cast<size_t>(dstSize - 1));
    std::memcpy(dst, text.data(), n);
    dst[n] = 0;
}

// Reads the steady clock, so a change of the system time does not disturb the preset timer. The
// value has no meaning as a date; it serves to be compared with another reading.
int64_t clockMilliseconds() {
    using namespace std::chrono;
    // Never 0, which stands for a timer that was never started.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

// Replaces whatever follows the last dot of the file name, or adds the extension when there is
// none: "set.old" with "bank" becomes "set.bank", and so does "set".
std::string withExtension(const std::string& path, const std::string& extension) {
    std::filesystem::path p(path);
    p.replace_extension(extension);
    return p.string();
}

std::string withoutExtension(const std::string& path) {
    std::filesystem::path p(path);
    p.replace_extension();
    return p.string();
}

// Runs the file selector; empty when cancelled or when there is no GUI.
std::string chooseFile(Ux_korEditor* editor, bool forSave, const std::string& wildcard, const std::string& title) {
    // Without editor services the result is the same empty string as a cancelled selection, so
    // callers need a single test for both.
    korEditorServices* services = korGetEditorServices();
    if (!services) return std::string();
    return services->selectFile(editor ? editor->getWindow() : nullptr, forSave, services->getHomeDir(),
                                std::string(), wildcard, title);
}

std::string titleWithId(const char* before, int32_t id) {
    return std::string(before) + std::to_string(id) + "...";
}

}  // namespace

// Joins the vendor and product texts with a space and cuts the result to 63 characters. A null out
// is handed straight back.
template <typename T, int B>
std::string* korcGenericNative<T, B>::getTitle(std::string* out) {
    if (!out) return out;
    std::string title = std::string(getVendorText()) + " " + getProductText();
    if (title.size() > 63) title.resize(63);
    *out = title;
    return out;
}

// Makes bankId the current bank without touching the playing chain. takeChunkProgram and newBank
// call this with m_lock already held, so the lock has to admit the same thread again.
template <typename T, int B>
bool korcGenericNative<T, B>::selectBank(int32_t bankId) {
    KOR_GN_SCOPE("selectBank");
    korCriticalSectionLocker lock(m_lock);
    // A refused id leaves both the current bank and the current program as they were.
    if (!m_pPresetManager || !m_pPresetManager->checkBankID(bankId)) {
        KOR_LOG(KOR_LOG_ERROR, "Bank %d does not exist", bankId);
        return false;
    }
    // A program number counts within its bank, so it loses its meaning when the bank changes;
    // selecting the same bank again keeps it. takeChunkProgram relies on this order: it selects
    // the bank first and sets the program number afterwards.
    if (bankId != m_programBank.iCurrentBank) m_programBank.iCurrentProgram = -1;
    m_programBank.iCurrentBank = bankId;
    // Runs under the engine lock, and also when the bank selected is the one already current.
    OnBankChanged();
    return true;
}

// Fetches the chunk of a position in the current bank, swaps it in through setPreset under a fade,
// then sets the name and logs a processor estimate. Every path returns true, so the result does
// not tell whether a program was loaded.
template <typename T, int B>
bool korcGenericNative<T, B>::loadProgram(int32_t programId) {
    KOR_GN_SCOPE("loadProgram");
    KOR_LOG(KOR_LOG_STATUS, "Setting program through id = %d", programId);
    if (programId == -1) {
        KOR_LOG(KOR_LOG_WARNING, "loadProgram canceled; iPresetID == -1");
        return true;
    }
    // The chosen position becomes the current program with what it plays:
    // its chunk, or for a free position (or one whose chunk cannot be read)
    // the default program under the position's own name ("<EMPTY>"). A
    // number that names no position of the current bank changes nothing.
    const int32_t bank = m_programBank.iCurrentBank;
    if (!m_pPresetManager || programId < 0 || programId >= KOR_BANK_MAX_RECORDS ||
        !m_pPresetManager->checkBankID(bank)) {
        KOR_LOG(KOR_LOG_WARNING, "Program %d is no position of bank %d: nothing loaded", programId, bank);
        return true;
    }
    std::vector<uint8_t> chunk;
    // The chunk is fetched before the fade and the skip begin, so reading the bank does not
    // lengthen them. An empty chunk, or one whose size does not fit the int32_t that setPreset
    // takes, counts as not fetched.
    const bool fetched = m_pPresetManager->getPresetContent(bank, programId, chunk, nullptr) && !chunk.empty() &&
                         chunk.size() <= static_cast<size_t>(INT32_MAX);
    // The old program fades out first; the skip then covers the
    // bookkeeping after the chain is in (it takes the engine lock), so the
    // audio thread never waits for it.
    korChangeFade fade(*this);
    // Paired with the dontSkipProcessing near the end. setPreset makes a pair of its own inside
    // this one, so a new early return between the two must end the skip as well.
    doSkipProcessing(true, false);
    {
        // Read by the chunk calls, the editor and the host on their threads.
        korCriticalSectionLocker lock(m_lock);
        m_programBank.iCurrentProgram = programId;
    }
    // Passing true for fromBank keeps setPreset from calling takeChunkProgram, which would replace
    // the number just set by what the chunk's tag says; saveProgramToBank empties that tag. Null
    // data with size 0 loads the default program, with both levels at 0 dB.
    setPreset(fetched ? chunk.data() : nullptr, fetched ? static_cast<int32_t>(chunk.size()) : 0, true);
    // A load that began later may have named its own program meanwhile.
    setProgramNameText(m_pPresetManager->getPresetName(m_programBank.iCurrentBank, m_programBank.iCurrentProgram));
    OnProgramLoaded();

    // Processor estimate of the new chain, when every module has one.
    double total = 0.0;
    // Stays true while each module met so far has a usable estimate. A partial sum would read as
    // too low a load, so the first gap ends the loop and nothing is logged.
    bool complete = true;
    {
        korCriticalSectionLocker lock(m_lock);
        for (Ux_miscCoreAccess* module : m_Modules) {
            const char* name = module ? module->getName() : nullptr;
            const korModulePerformance* record = nullptr;
            // Estimates are matched by module name, and the first match wins. A null module, or
            // one without a name, finds no record and so makes the estimate incomplete.
            for (const auto& p : m_performanceEstimates)
                if (name && p.name == name) {
                    record = &p;
                    break;
                }
            if (!record) {
                complete = false;
                break;
            }
            const double perSample = module->getChannelMode() == KOR_CHANNEL_MODE_MONO ? record->mono : record->stereo;
            // A negative figure means there is no estimate for this channel mode.
            if (perSample < 0) {
                complete = false;
                break;
            }
            // The figures are microseconds per sample, and the sum is a fraction of real time. For
            // example 0.5 at 48000 Hz gives 0.5 * 48000 / 1000000 = 0.024, logged as 2.40 %.
            total += perSample * getInternalSampleRate() / 1000000.0;
        }
    }
    dontSkipProcessing();
    if (complete) KOR_LOG(KOR_LOG_STATUS, "Estimated CPU load for this preset is %.2f %%", total * 100.0);
    return true;
}

// Builds a chunk of the playing program, stores it in a bank and makes the stored position
// current. Returns that position, or a negative number on failure, in which case the current
// program and its name stay as they were.
template <typename T, int B>
int32_t korcGenericNative<T, B>::saveProgramToBank(const std::string& bankName, int32_t bankId,
                                                   const std::string& programName, int32_t position) {
    KOR_GN_SCOPE("saveProgramToBank");
    void* chunk = nullptr;
    int32_t size = 0;
    // getPreset nulls the pointer before it can fail, so the delete[] holds for both cases: no
    // chunk built, or a chunk built but no preset manager to take it.
    if (!getPreset(&chunk, &size) || !m_pPresetManager) {
        delete[] static_cast<uint8_t*>(chunk);
        return -1;
    }
    // A bank record's position is its own: it names no program.
    korWriteChunkProgramTag(static_cast<uint8_t*>(chunk), static_cast<size_t>(size), {});
    // Taken after getPreset has returned, because that call enciphers the module blocks outside
    // the lock and would otherwise hold up other threads for the whole time.
    korCriticalSectionLocker lock(m_lock);
    // Saved without a name of its own (into a new bank, whose program list
    // is still empty), the program keeps the name it plays under.
    const std::string name = programName.empty() ? m_programBank.programName : programName;
    const int32_t id = m_pPresetManager->savePresetToBank(bankName, bankId, name, position, chunk, size);
    delete[] static_cast<uint8_t*>(chunk);
    if (id >= 0) {
        m_programBank.iCurrentProgram = id;
        // The name is read back from the bank, so the engine shows what was really stored; the
        // requested name is used when the bank returns an empty one. A negative bankId looks the
        // name up in the current bank.
        const std::string stored =
            m_pPresetManager->getPresetName(bankId >= 0 ? bankId : m_programBank.iCurrentBank.load(), id);
        setProgramNameText(stored.empty() ? name : stored);
    }
    return id;
}

// Puts the default program in place of the playing one and, unless resetOnly is set, first empties
// its position in the bank. With no current program or bank the default is still loaded, but the
// result is false.
template <typename T, int B>
bool korcGenericNative<T, B>::deleteCurrentProgram(bool resetOnly) {
    KOR_GN_SCOPE("deleteCurrentProgram");
    // Declared before the fade and the lock because destructors run in reverse order: the lock is
    // released first, then the fade ends, and the burial comes last, outside the lock.
    Burial burial(this);
    korChangeFade fade(*this);
    korCriticalSectionLocker lock(m_lock);
    if (!resetOnly) {
        if (m_programBank.iCurrentProgram < 0 || m_programBank.iCurrentBank < 0 || !m_pPresetManager) {
            OnSetPreset(nullptr, 0, true);
            return false;
        }
        // The position is emptied by saving a null chunk of size 0 over it.
        m_pPresetManager->savePresetToBank(std::string(), m_programBank.iCurrentBank, std::string(),
                                           m_programBank.iCurrentProgram, nullptr, 0);
        m_programBank.iCurrentProgram = -1;
    }
    OnSetPreset(nullptr, 0, true);
    return true;
}

template <typename T, int B>
void korcGenericNative<T, B>::deleteBank() {
    KOR_GN_SCOPE("deleteBank");
    korCriticalSectionLocker lock(m_lock);
    // The manager's answer becomes the current bank. Without a manager it is -1, which exportBank
    // and exportProgram take as no bank selected. The chain goes on playing.
    m_programBank.iCurrentBank = m_pPresetManager ? m_pPresetManager->deleteBank(m_programBank.iCurrentBank) : -1;
    m_programBank.iCurrentProgram = -1;
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::newBank() {
    KOR_GN_SCOPE("newBank");
    korCriticalSectionLocker lock(m_lock);
    if (!m_pPresetManager) return -1;
    const int32_t id = m_pPresetManager->newBank();
    // Also clears the current program, since the number held so far belonged to the previous bank.
    selectBank(id);
    return id;
}

template <typename T, int B>
bool korcGenericNative<T, B>::exportBank() {
    KOR_GN_SCOPE("exportBank");
    // Read before the file selector opens, so what counts is the key's state when the export was
    // asked for, not when the dialog closes.
    const bool shift = korGuiIsShiftDown();
    const int32_t bank = m_programBank.iCurrentBank;
    if (bank < 0 || !m_pPresetManager) {
        korMessage(KOR_MB_OK,
                   "The export function saves the bank currently selected\nin the drop down list, and currently "
                   "there is none.");
        return false;
    }
    const std::string path = chooseFile(m_pGUI, true, "bank", titleWithId("Exporting bank ID ", bank));
    // Cancelling counts as success here; false is kept for having no bank to export.
    if (path.empty()) return true;
    if (shift) {
        std::string kind;
        getProgramFileKind(&kind);
        // With Shift held, the programs are exported separately and the chosen name serves as a
        // prefix: "/x/set.bank" becomes "/x/set_".
        m_pPresetManager->exportPresetsInBank(bank, withoutExtension(path) + "_", kind);
    } else {
        m_pPresetManager->exportBank(bank, withExtension(path, "bank"));
    }
    return true;
}

template <typename T, int B>
bool korcGenericNative<T, B>::importBank() {
    KOR_GN_SCOPE("importBank");
    const std::string path = chooseFile(m_pGUI, false, "bank", "Importing bank");
    if (path.empty() || !m_pPresetManager) return true;
    // The returned id goes through selectBank's check, so an id that names no bank leaves the
    // current one selected.
    selectBank(m_pPresetManager->importBank(path));
    return true;
}

template <typename T, int B>
bool korcGenericNative<T, B>::exportProgram(const std::string& kind) {
    KOR_GN_SCOPE("exportProgram");
    const int32_t bank = m_programBank.iCurrentBank;
    const int32_t program = m_programBank.iCurrentProgram;
    if (bank < 0 || program < 0 || !m_pPresetManager) {
        korMessage(KOR_MB_OK,
                   "The export function saves the preset currently selected\nin the drop down list, and currently "
                   "there is none.\nTo export the preset currently in your GUI,\nplease save it to a bank first.");
        return false;
    }
    const std::string path = chooseFile(m_pGUI, true, kind, titleWithId("Exporting program ID ", program));
    // Unlike in exportBank, cancelling returns false.
    if (path.empty()) return false;
    // The manager gets just the bank, the position and the path, so what is exported is the stored
    // program, without edits that were not saved to the bank.
    m_pPresetManager->exportPreset(bank, program, withExtension(path, kind));
    return true;
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::importProgram(const std::string& kind) {
    KOR_GN_SCOPE("importProgram");
    // Checked before the question and the file selector, so the user is not led through both for a
    // bank that cannot be written.
    if (!m_pPresetManager || !m_pPresetManager->checkWritePermission(m_programBank.iCurrentBank)) return -1;
    int32_t target = m_programBank.iCurrentProgram;
    // The question is asked only when there is a current program. Just the answer No turns the
    // target into -1, which asks for an empty position; any other answer keeps the current one.
    if (target >= 0 &&
        korMessage(KOR_MB_YES_NO,
                   "Replace current preset?\n\nPress No to import preset into an empty position,\nor Yes to replace "
                   "the current preset.") == KOR_MB_NO)
        target = -1;
    const std::string path = chooseFile(m_pGUI, false, kind, titleWithId("Importing program as new ID ", target));
    if (path.empty()) return -1;
    return importProgramFile(path, target);
}

// Reads a program file and stores it in the current bank at target. It neither loads the program
// into the chain nor changes the current program number. Returns the position given by the
// manager, or -1 when the file cannot be read.
template <typename T, int B>
int32_t korcGenericNative<T, B>::importProgramFile(const std::string& path, int32_t target) {
    korBankRecord head{};
    std::vector<uint8_t> chunk;
    // The chunk size is checked against the file's length before anything
    // is read or allocated.
    switch (korLoadPresetFile(path, head, chunk)) {
        case korPresetFileRead::ok:
            break;
        // A file too short for its head is refused without a message; the other two failures tell
        // the user.
        case korPresetFileRead::shortHead:
            return -1;
        case korPresetFileRead::wrongVersion:
            korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "Wrong file format version.");
            return -1;
        case korPresetFileRead::corrupt:
            korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "File is corrupt.");
            return -1;
    }
    if (!m_pPresetManager) return -1;
    // The program takes the name held in the file's head, not the name of the file.
    return m_pPresetManager->savePresetToBank(std::string(), m_programBank.iCurrentBank,
                                              korBankNameFromField(head.name), target, chunk.data(),
                                              static_cast<int32_t>(chunk.size()));
}

// The buffer must hold KOR_HOST_PROGRAM_NAME_SIZE bytes, since no size is passed in to check
// against.
template <typename T, int B>
void korcGenericNative<T, B>::getProgramName(char* dst) {
    getProgramName(dst, KOR_HOST_PROGRAM_NAME_SIZE);
}

// The name is set by whichever thread loads a program and read by the
// host's and the editor's: under the engine lock.
template <typename T, int B>
void korcGenericNative<T, B>::getProgramName(char* dst, int32_t dstSize) {
    korCriticalSectionLocker lock(m_lock);
    copyCut(dst, dstSize, m_programBank.programName);
}

// Copies the whole name, without the cut that getProgramName makes. A null out is returned as
// null.
template <typename T, int B>
std::string* korcGenericNative<T, B>::getProgramNameText(std::string* out) {
    korCriticalSectionLocker lock(m_lock);
    if (out) *out = m_programBank.programName;
    return out;
}

template <typename T, int B>
void korcGenericNative<T, B>::setProgramName(const char* name) {
    korCriticalSectionLocker lock(m_lock);
    m_programBank.programName = name ? name : "";
}

// Callers such as takeChunkProgram already hold m_lock here, so this too depends on the lock being
// re-entrant.
template <typename T, int B>
void korcGenericNative<T, B>::setProgramNameText(const std::string& name) {
    korCriticalSectionLocker lock(m_lock);
    m_programBank.programName = name;
}

// Checks a bank image from the host and writes it to a temporary file of this engine. The current
// bank, the program and the chain stay as they are.
template <typename T, int B>
bool korcGenericNative<T, B>::setBank(const void* data, int32_t size) {
    KOR_GN_SCOPE("setBank");
    korCriticalSectionLocker lock(m_lock);
    // The size test has to come first: the version is read from the start of the data.
    if (!data || size < KOR_BANK_HEADER_SIZE) {
        KOR_LOG(KOR_LOG_ERROR, "setBank data is less than header of bank");
        return false;
    }
    const int32_t version = korGetLE<int32_t>(data);
    if (version != KOR_BANK_VERSION) {
        KOR_LOG(KOR_LOG_ERROR, "setBank data version (%d) is not current version (%d)", version, KOR_BANK_VERSION);
        return false;
    }
    // One file per engine: the process id keeps engines of two processes that
    // share the data folder (two hosts) apart, the address those of one.
    char name[64];
    // Both numbers are written in hexadecimal: process 4660 with the engine at address 0x5000
    // gives "/banks/temp.1234.5000".
    std::snprintf(name, sizeof name, "/banks/temp.%lx.%zx", static_cast<long>(getpid()),
                  reinterpret_cast<size_t>(this));
    const std::string path = m_installDir + name;
    // The path can differ from the last one when m_installDir has changed; the earlier image is
    // then removed so that old files do not pile up.
    if (!m_bankTempPath.empty() && m_bankTempPath != path) std::remove(m_bankTempPath.c_str());
    if (!korFile::Replace(path, data, static_cast<size_t>(size))) {
        KOR_LOG(KOR_LOG_ERROR, "setBank could not write %s", path.c_str());
        return false;
    }
    m_bankTempPath = path;
    return true;
}

// Hands out a copy of the current bank's file. When there is no readable bank the result is still
// true, with a null pointer and size 0, so a caller must test the pointer.
template <typename T, int B>
bool korcGenericNative<T, B>::getBank(void** data, int32_t* size) {
    KOR_GN_SCOPE("getBank");
    if (data) *data = nullptr;
    if (size) *size = 0;
    if (!data || !size) return false;
    korCriticalSectionLocker lock(m_lock);
    std::vector<uint8_t> image;
    if (!m_pPresetManager || !m_pPresetManager->readBankFile(m_programBank.iCurrentBank, image) || image.empty() ||
        image.size() > static_cast<size_t>(INT32_MAX))
        return true;
    // Ownership passes to the caller, who must release the array with delete[].
    auto* out = new uint8_t[image.size()];
    std::memcpy(out, image.data(), image.size());
    *data = out;
    *size = static_cast<int32_t>(image.size());
    return true;
}

template <typename T, int B>
void korcGenericNative<T, B>::startPresetTimer() {
    m_presetTimerStart = clockMilliseconds();
}

// Tells whether fewer than the given milliseconds have passed since startPresetTimer. Started at
// 1000 and asked about 500, it says true at 1300 and false at 1600. A timer that was not started
// is never too close.
template <typename T, int B>
bool korcGenericNative<T, B>::testPresetTimerTooClose(int32_t milliseconds) {
    const int64_t now = clockMilliseconds();
    const int64_t start = m_presetTimerStart;
    if (start != 0 && now < start + milliseconds) {
        // The logged figure is start minus now, so the elapsed time appears as a negative number,
        // for example -300.
        KOR_LOG(KOR_LOG_WARNING, "testPresetTimerTooClose too close (%d ms.). Did we just reset the timer?",
                static_cast<int>(start - now));
        return true;
    }
    if (start != 0) KOR_LOG(KOR_LOG_STATUS, "testPresetTimerTooClose says (%d ms.)", static_cast<int>(start - now));
    return false;
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::getProgramsInBank() {
    return m_pPresetManager ? m_pPresetManager->getPresetsInBank(m_programBank.iCurrentBank) : 0;
}

// The returned pointer leads into a member buffer that the next call overwrites, so a caller that
// needs the name for longer must copy it.
template <typename T, int B>
const char* korcGenericNative<T, B>::getProgramNameByIndex(int32_t index) {
    getProgramNameByIndex(index, m_programNameByIndex, static_cast<int32_t>(sizeof m_programNameByIndex));
    return m_programNameByIndex;
}

// True means that dst was filled with a terminated string. That string may be empty, as it is
// without a preset manager.
template <typename T, int B>
bool korcGenericNative<T, B>::getProgramNameByIndex(int32_t index, char* dst, int32_t dstSize) {
    if (!dst || dstSize <= 0) return false;
    copyCut(dst, dstSize,
            m_pPresetManager ? m_pPresetManager->getPresetName(m_programBank.iCurrentBank, index) : std::string());
    return true;
}

// Returns -1 when no program is current, for example after a bank change or after loading a chunk
// that names no known program.
template <typename T, int B>
int32_t korcGenericNative<T, B>::getCurrentProgram() {
    KOR_LOG(KOR_LOG_STATUS, "Returning getCurrentProgram = %d", m_programBank.iCurrentProgram.load());
    return m_programBank.iCurrentProgram;
}

// The member templates are defined in this source file, so these two lines are what generates
// their code for other files to link with. Another pair of sample type and number would need a
// line of its own.
template class korcGenericNative<float, 0>;
template class korcGenericNative<double, 1>;
