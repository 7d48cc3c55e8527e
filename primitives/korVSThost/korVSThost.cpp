/*
 * Loads one VST 2.4 plug-in into the process, keeps its editor window and tears both down again.
 * Both loadPlugin overloads and managePlugins end in the load by path, which first runs
 * unloadPlugin, then opens the library, checks the record its entry returns and only then stores
 * it in m_pEffect. From there calls to the plug-in go through dispatch, and unloadPlugin is the
 * way back from both a full load and one that stopped halfway. The editor pointer is shared with
 * the window through m_editorLink and is read and written under that link's lock.
 */
#include "primitives/korVSThost/korVSThost.h"

#include <cstring>

#include "platform/vst/korVstHost.h"
#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korTextFile/korTextCodec.h"
#include "primitives/korVSThost/korVSTPluginList.h"
#include "primitives/sessionlog/korLog.h"

namespace {
// Both hooks start null and are process-wide, shared by every host. They are atomic so they can be
// installed while another thread reads them, and each user loads the pointer once into a local, so
// the pointer it tests is the one it calls.
std::atomic<korVSTListDialog> g_listDialog{nullptr};
std::atomic<korVSTEditorFactory> g_editorFactory{nullptr};
}  // namespace

void korVSThostSetListDialog(korVSTListDialog dialog) { g_listDialog.store(dialog); }
void korVSThostSetEditorFactory(korVSTEditorFactory factory) { g_editorFactory.store(factory); }

korVSThost::korVSThost() = default;

korVSThost::~korVSThost() { unloadPlugin(); }

void* korVSThost::openModule(const std::string& path) {
    std::string error;
    void* h = korVstOpenLibrary(path, &error);
    if (!h) KOR_LOG(KOR_LOG_VERBOSE, "Could not load %s: %s", path.c_str(), error.c_str());
    return h;
}

korVstPluginMainProc korVSThost::getMainEntry(void* library) { return korVstFindEntry(library); }

void korVSThost::closeModule(void* library) { korVstCloseLibrary(library); }

// Cuts at the last slash of either kind, then at the last dot. "/vst/Synth.v2.so" gives
// "Synth.v2". A dot in first place is kept, so ".synth" stays whole instead of becoming empty.
std::string korVSThost::fileStem(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

// Takes the first text that is not empty; null counts as empty for product and effectName. The
// choice is made on the raw text, and only the chosen one is cleaned.
std::string korVSThost::displayName(const char* product, const char* effectName, const std::string& path) {
    std::string raw = product ? product : "";
    if (raw.empty() && effectName) raw = effectName;
    if (raw.empty()) raw = fileStem(path);
    return cleanName(raw);
}

std::string korVSThost::cleanName(const std::string& raw) {
    // Decoding replaces invalid bytes; control characters never reach a
    // name (names go into line-based files).
    std::u32string chars = korUtf8ToUtf32(raw);
    std::string out;
    for (char32_t c : chars) {
        // Drops the C0 controls, DEL and the C1 range 0x80 to 0x9f. The test is on decoded
        // characters, because bytes of those values also occur inside valid multi-byte UTF-8.
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) continue;
        std::string one;
        korAppendUtf8(one, c);
        // The size is tested before a whole character is appended, so none is split: with 62 bytes
        // kept, a two-byte character would make 64 and ends the name. It stops here instead of
        // skipping, so no later, shorter character closes up behind a gap.
        if (out.size() + one.size() > maxNameBytes) break;
        out += one;
    }
    return out;
}

intptr_t korVSThost::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (!m_pEffect) return 0;
    return m_pEffect->dispatcher(m_pEffect, opcode, index, value, ptr, opt);
}

intptr_t korVSThost::dispatchText(int32_t opcode, int32_t index, char* buffer, size_t size) {
    if (size == 0) return 0;
    // Zeroing first makes a plug-in that writes nothing read as an empty string, which is what
    // lets displayName fall through to its next source.
    std::memset(buffer, 0, size);
    const intptr_t r = dispatch(opcode, index, 0, buffer);
    buffer[size - 1] = 0;
    return r;
}

// Forgets what the previous plug-in was told. The zero rate and block size mean nothing has been
// announced yet, and a zero rate also makes fillTimeInfo return an empty record.
void korVSThost::resetPluginState() {
    iLastBlockSize = 0;
    iLastChannelCount = 0;
    fLastSampleRate = 0.0f;
    dSamplePosition = 0.0;
    bResumed = false;
    bDuplicateMonoInput = false;
    m_timeInfo = VstTimeInfo{};
}

// Until m_pEffect is set, unloadPlugin has no record to close and only releases the library. The
// refusals below therefore send effClose to the local record themselves, and do it before
// unloadPlugin, while the plug-in's code is still mapped.
bool korVSThost::loadPlugin(const std::string& path) {
    KOR_LOG_SCOPE("korVSThost::loadPlugin");
    unloadPlugin();
    if (path.empty()) return false;
    m_pLibrary = openModule(path);
    if (!m_pLibrary) return false;
    m_pEntry = getMainEntry(m_pLibrary);
    if (!m_pEntry) {
        unloadPlugin();
        return false;
    }
    AEffect* effect = m_pEntry(&HostCallback);
    if (!effect) {
        unloadPlugin();
        return false;
    }
    if (!korVstIsUsableEffect(effect)) {
        // A record without the magic is not trusted with a single call; one
        // that only lacks in-place processing is asked to free itself.
        KOR_LOG(KOR_LOG_WARNING, "%s is no usable VST 2.4 plug-in (magic 0x%08x, flags 0x%x): refused",
                path.c_str(), static_cast<uint32_t>(effect->magic), static_cast<uint32_t>(effect->flags));
        if (effect->magic == kEffectMagic && effect->dispatcher)
            effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        unloadPlugin();
        return false;
    }
    // The counts come from the plug-in and must be in range before allocateScratch runs. 256 on a
    // side passes, 257 or a negative count is refused.
    if (effect->numInputs < 0 || effect->numOutputs < 0 || effect->numInputs > maxPluginChannels ||
        effect->numOutputs > maxPluginChannels) {
        KOR_LOG(KOR_LOG_WARNING, "%s declares %d inputs and %d outputs (at most %d each are hosted): refused",
                path.c_str(), effect->numInputs, effect->numOutputs, maxPluginChannels);
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        unloadPlugin();
        return false;
    }
    m_pEffect = effect;
    // The field is the host's: no host is found through it before the end
    // of the load.
    m_pEffect->resvd1 = 0;
    // effOpen goes first, ahead of the name and capability questions. Requests the plug-in makes
    // during it find no host, so time and window size requests get 0.
    dispatch(effOpen);
    askName(path);
    resetPluginState();
    clearMidiQueue();
    allocateScratch();
    KOR_LOG(KOR_LOG_VERBOSE, "%s can do mono = %s", m_name.c_str(),
            (m_pEffect->flags & effFlagsCanMono) ? "Yes" : "No");
    // A writable array, since dispatch takes a plain void pointer. Only an answer of exactly 1
    // counts as yes; 0 and negative answers leave MIDI off.
    char canDo[] = "receiveVstMidiEvent";
    bAcceptsMidi = dispatch(effCanDo, 0, 0, canDo) == 1;
    KOR_LOG(KOR_LOG_VERBOSE, "%s accepts midi = %s", m_name.c_str(), bAcceptsMidi ? "Yes" : "No");
    // Only from here on does the callback find its host.
    m_pEffect->resvd1 = reinterpret_cast<intptr_t>(this);
    flushCallbackLog();
    return true;
}

void korVSThost::askName(const std::string& path) {
    if (!m_pEffect) return;
    char effectName[256];
    char product[256];
    dispatchText(effGetEffectName, 0, effectName, sizeof effectName);
    dispatchText(effGetProductString, 0, product, sizeof product);
    m_name = displayName(product, effectName, path);
}

// bResumed keeps the effMainsChanged calls paired: a second suspend or resume in a row sends
// nothing.
void korVSThost::suspend() {
    if (m_pEffect && bResumed) dispatch(effMainsChanged, 0, 0);
    bResumed = false;
}

void korVSThost::resume() {
    if (m_pEffect && !bResumed) {
        dispatch(effMainsChanged, 0, 1);
        bResumed = true;
    }
}

void korVSThost::setEditorWindow(korVSTEditorProxy* editor) {
    std::lock_guard<std::recursive_mutex> lock(m_editorLink->lock);
    m_editorLink->editor = editor;
}

korVSTEditorProxy* korVSThost::getEditorWindow() const {
    std::lock_guard<std::recursive_mutex> lock(m_editorLink->lock);
    return m_editorLink->editor;
}

// Clamps instead of refusing: 5 becomes 10 and 5000 becomes 1000.
void korVSThost::setEditorIdlePeriodMs(int32_t ms) { iIdlePeriodMs = ms < 10 ? 10 : (ms > 1000 ? 1000 : ms); }

bool korVSThost::openGUI(void* parent) {
    std::lock_guard<std::recursive_mutex> lock(m_editorLink->lock);
    korVSTEditorFactory factory = g_editorFactory.load();
    if (!m_pEffect || m_editorLink->editor || !factory) return true;
    KOR_LOG_SCOPE("korVSThost::openGUI");
    // Runs with the link's lock held. The window registers itself through the same link, which
    // works on this thread because the mutex is recursive.
    factory(parent, this);
    return true;
}

// Takes the pointer and clears it in one locked step, then calls closeEditor with the lock
// released. A second or nested closeGUI finds null, so one window is not closed twice.
bool korVSThost::closeGUI() {
    korVSTEditorProxy* editor = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_editorLink->lock);
        editor = m_editorLink->editor;
        m_editorLink->editor = nullptr;
    }
    if (editor) editor->closeEditor();
    return true;
}

bool korVSThost::toggleGUI(void* parent) {
    if (getEditorWindow()) return closeGUI();
    return openGUI(parent);
}

// The order matters: the editor goes while the plug-in is still open, then the plug-in is
// suspended and closed, and the library is released last because the plug-in's code lives in it.
void korVSThost::unloadPlugin() {
    {
        // Off the GUI thread the window cannot be touched: it takes the
        // plug-in over and closes editor and plug-in on the GUI thread.
        std::lock_guard<std::recursive_mutex> lock(m_editorLink->lock);
        korVSTEditorProxy* editor = m_editorLink->editor;
        if (editor && m_pEffect && !korGuiIsGuiThread() && editor->adoptPlugin(m_pEffect, bResumed)) {
            KOR_LOG(KOR_LOG_VERBOSE, "korVSThost::unloadPlugin: the editor window closes %s on the GUI thread",
                    m_name.c_str());
            // Clearing both pointers turns closeGUI and the effClose block below into no-ops, so
            // the window alone closes what it took over. If adoptPlugin declines, the normal path
            // below runs on this thread.
            m_editorLink->editor = nullptr;
            m_pEffect = nullptr;
            bResumed = false;
        }
    }
    closeGUI();
    if (m_pEffect) {
        KOR_LOG_SCOPE("korVSThost::unloadPlugin");
        suspend();
        dispatch(effClose);
    }
    closeModule(m_pLibrary);
    m_pLibrary = nullptr;
    m_pEntry = nullptr;
    m_pEffect = nullptr;
    bResumed = false;
    m_name.clear();
    bAcceptsMidi = false;
    clearMidiQueue();
    // Assigning new vectors gives the memory back, whereas clear() would keep the capacity.
    m_scratch = std::vector<float>();
    m_inputs = std::vector<float*>();
    m_outputs = std::vector<float*>();
    iScratchFrames = 0;
    iPluginChannels = 0;
    flushCallbackLog();
}

std::string korVSThost::runListDialog(void* parent, bool* autoScan) {
    korVSTListDialog dialog = g_listDialog.load();
    return dialog ? dialog(parent, autoScan) : std::string();
}

// Cancelling the dialog returns an empty path and leaves the current plug-in loaded. A path that
// is returned says what was chosen, not that it loaded.
std::string korVSThost::managePlugins(void* parent) {
    KOR_LOG_SCOPE("korVSThost::managePlugins");
    std::string result;
    korVSTListDialog dialog = g_listDialog.load();
    if (dialog) result = dialog(parent, m_pAutoScan);
    if (!result.empty()) loadPlugin(result);
    return result;
}

bool korVSThost::loadPlugin(int32_t uniqueId, const std::string& name, void* parent) {
    KOR_LOG_SCOPE("korVSThost::loadPlugin (by id)");
    // A program names its plug-in by the id the scan read from it. Only an
    // id the scan found in a healthy file is loaded: the scan's marks (-1 a
    // file whose probe crashed or hung, -2 no plug-in) and ids the list does
    // not hold load nothing in this process. Each refusal is told once per
    // id, however often the module is prepared.
    if (uniqueId == 0) {
        KOR_LOG(KOR_LOG_VERBOSE, "iID == 0");
        if (iRefusedId != 0) KOR_LOG(KOR_LOG_STATUS, "No plug-in chosen (id 0): nothing is loaded");
        iRefusedId = 0;
        return false;
    }
    // text holds one %s, the plug-in's name.
    auto refuse = [&](const std::string& text) {
        std::string shown = text;
        // The name is put in by plain replacement and the result is passed as an argument, never
        // as the format, so a percent sign in a plug-in's name is shown as it is.
        shown.replace(shown.find("%s"), 2, name);
        // Repeating the same id only writes a log line; a different id brings up the message
        // again.
        if (uniqueId != iRefusedId) korMessage(KOR_MB_OK | KOR_MB_ICON_INFORMATION, "%s", shown.c_str());
        else KOR_LOG(KOR_LOG_STATUS, "Plug-in %s (id %d) still not loaded", name.c_str(), uniqueId);
        iRefusedId = uniqueId;
        return false;
    };
    if (uniqueId < 0) {
        unloadPlugin();
        return refuse(uniqueId == -1
                          ? "The VST plug-in %s is marked as crashed by the plug-in scan and is not loaded.\n"
                            "Please choose another plug-in."
                          : "The VST plug-in %s is marked by the plug-in scan as no VST plug-in and is not loaded.\n"
                            "Please choose another plug-in.");
    }
    korVSTPluginList list;
    list.readPluginList(false);
    if (list.size() == 0) {
        korVSTListDialog dialog = g_listDialog.load();
        if (!parent || !dialog) {
            KOR_LOG(KOR_LOG_WARNING, "No GUI opened, so the scan functionality will not be called. Sorry...");
            return refuse("The VST plug-in %s could not be found on this system.\n"
                          "Please use the scan function to find the plug-in.");
        }
        korMessage(KOR_MB_OK | KOR_MB_ICON_INFORMATION,
                   "The VST plug-in %s could not be found on this system.\n"
                   "Please use the scan function to find the plug-in.",
                   name.c_str());
        // The player may scan; the dialog writes the list file.
        dialog(parent, m_pAutoScan);
        list.readPluginList(false);
    }
    korVSTPluginEntry entry;
    // An entry the player has disabled is refused just like one that is missing, and the plug-in
    // loaded before is removed in either case.
    if (!list.findEntryById(uniqueId, entry) || entry.path.empty() || !entry.enabled) {
        unloadPlugin();
        return refuse("Could not find VST plug-in %s\n"
                      "Either it is not installed, or the correct search path is not specified.");
    }
    if (!loadPlugin(entry.path)) return false;
    // A successful load clears the memory of refusals, so if this id is refused later the player
    // is told again.
    iRefusedId = INT32_MIN;
    return true;
}
