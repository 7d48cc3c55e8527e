// The options file ("options.ini" in the data folder; the installation's own
// copy gives the defaults while the data folder has none) and the display
// options.
// Every access opens the file anew, so a change written by the options dialog
// is seen by the next reader.
#include <cstdio>
#include <vector>

#include "primitives/korAudioPlugin/engine/korOptionValues.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/sessionlog/korPaths.h"
#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korTextFile/korTextFile.h"
#include "primitives/sessionlog/korFile.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPBlog.h"

template <typename T, int B>
std::string korcGenericNative<T, B>::getOptionsPath() const {
    return korDataFolder() + "/" + KOR_OPTIONS_FILE;
}

namespace {

// The options file the installation ships, read for the defaults while the
// data folder has none of its own ("" when there is none, or when both
// folders are the same).
std::string installedOptionsPath(const std::string& dataPath) {
    const std::string install = korInstallFolder();
    if (install.empty()) return {};
    const std::string path = install + "/" + KOR_OPTIONS_FILE;
    if (path == dataPath) return {};
    korTextFile probe(path);
    return probe.Exists() ? path : std::string();
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    korFile f(path, korFile::Mode::read);
    return f.IsOpened() && f.readWhole(bytes);
}

// The installed file's bytes when the data folder has no options file.
std::vector<uint8_t> installedDefaults(const std::string& dataPath) {
    std::vector<uint8_t> bytes;
    const std::string installed = installedOptionsPath(dataPath);
    if (installed.empty()) return bytes;
    if (!readWholeFile(installed, bytes)) {
        KOR_LOG(KOR_LOG_WARNING, "Could not read %s", installed.c_str());
        bytes.clear();
    }
    return bytes;
}

}  // namespace

bool korReadOptionsFile(korTextFile& file) {
    if (file.Exists()) return file.Open();
    const std::vector<uint8_t> defaults = installedDefaults(file.GetName());
    if (defaults.empty()) return false;
    // The lines are the installed file's, but the object stays unopened, so
    // nothing is ever written back to it.
    file.readBytes(defaults.data(), defaults.size());
    return true;
}

template <typename T, int B>
korTextFile* korcGenericNative<T, B>::openOptions(bool create) {
    const std::string path = getOptionsPath();
    auto* file = new korTextFile(path);
    if (!create) {
        korReadOptionsFile(*file);
        return file;
    }
    if (!file->Exists()) {
        // The data folder's own file starts as a copy of the installed one.
        const std::vector<uint8_t> defaults = installedDefaults(path);
        if (!defaults.empty() && !korFile::Replace(path, defaults.data(), defaults.size()))
            KOR_LOG(KOR_LOG_ERROR, "Could not create %s", path.c_str());
    }
    // A new file is written as UTF-16 little-endian; an existing file keeps
    // the encoding it is read with.
    file->encoding = KOR_TEXT_UTF16LE;
    if (!file->Open()) {
        KOR_LOG(KOR_LOG_WARNING, "Could not open %s. Will try to create", path.c_str());
        if (!file->Create()) KOR_LOG(KOR_LOG_ERROR, "Could not create %s", path.c_str());
    }
    return file;
}

template <typename T, int B>
void korcGenericNative<T, B>::closeOptions(korTextFile* file) {
    delete file;
}

template <typename T, int B>
void korcGenericNative<T, B>::writeOptionBool(const std::string& key, bool value) {
    korTextFile* file = openOptions(true);
    putOptionBool(file, key, value);
    closeOptions(file);
}

template <typename T, int B>
void korcGenericNative<T, B>::putOptionBool(korTextFile* file, const std::string& key, bool value) {
    putOption(file, key, value ? "true" : "false");
}

template <typename T, int B>
bool korcGenericNative<T, B>::readOptionBool(const std::string& key, bool defaultValue) {
    korTextFile* file = openOptions(false);
    const bool value = getOptionBool(file, key, defaultValue);
    closeOptions(file);
    return value;
}

template <typename T, int B>
bool korcGenericNative<T, B>::getOptionBool(korTextFile* file, const std::string& key, bool defaultValue) {
    std::string text;
    getOption(&text, file, key, KOR_OPTION_MISSING);
    return korParseOptionBool(text, defaultValue);
}

template <typename T, int B>
void korcGenericNative<T, B>::putOption(korTextFile* file, const std::string& key, const std::string& value) {
    // A file that could be neither read nor created is not written: writing
    // it would replace an existing file by this one line.
    if (!file || !file->IsOpened()) return;
    file->setSectionValue(KOR_OPTIONS_SECTION, key, value, false);
}

template <typename T, int B>
void korcGenericNative<T, B>::putOptionInt(korTextFile* file, const std::string& key, int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    putOption(file, key, text);
}

template <typename T, int B>
std::string* korcGenericNative<T, B>::getOption(std::string* out, korTextFile* file, const std::string& key,
                                                const std::string& defaultValue) {
    std::string value = file ? file->getValue(key, defaultValue) : defaultValue;
    if (out) *out = std::move(value);
    return out;
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::getOptionInt(korTextFile* file, const std::string& key, int32_t defaultValue) {
    std::string text;
    getOption(&text, file, key, KOR_OPTION_MISSING);
    return korParseOptionInt(text, defaultValue);
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::readOptionInt(const std::string& key, int32_t defaultValue) {
    korTextFile* file = openOptions(false);
    const int32_t value = getOptionInt(file, key, defaultValue);
    closeOptions(file);
    return value;
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::loadDisplayOptions() {
    if (korIsAutomationSwitchOn())
        m_bAutomationEnabled =
            readOptionInt(KOR_OPT_ENABLE_AUTOMATION, KOR_OPT_ENABLE_AUTOMATION_DEFAULT) == 1;
    else
        m_bAutomationEnabled = false;
    const int32_t option = readOptionInt(KOR_OPT_UNIT_HEIGHT, KOR_OPT_UNIT_HEIGHT_DEFAULT);
    m_iModuleHeightUnits = korModuleHeightUnits(option, korEngineScreenHeight());
    return m_iModuleHeightUnits;
}

template <typename T, int B>
void korcGenericNative<T, B>::startSessionLog() {
    if (korLogIsActive()) return;
    const bool always = readOptionBool(KOR_OPT_LOG, KOR_OPT_LOG_DEFAULT);
    const bool once = readOptionBool(KOR_OPT_LOG_ONCE, KOR_OPT_LOG_ONCE_DEFAULT);
    if (once) writeOptionBool(KOR_OPT_LOG_ONCE, false);
    const std::string logPath = korDataFolder() + "/Session.htm";
    bool on = always || once;
    if (!on && korGuiIsShiftDown())
        on = korMessage(KOR_MB_YES_NO | KOR_MB_ICON_QUESTION,
                        "Press YES to turn logging ON.\nThe following log file will be created:\n\n%s",
                        logPath.c_str()) == KOR_MB_YES;
    if (on) {
        korLogStartSession("Kestrune", logPath);
        for (const char* mask : {"messages", "focus", "activation", "korMacTLW", "korMacTlwHook"})
            korLogAddTraceMask(mask);
    } else {
        korLogStopSession();
    }
}

template class korcGenericNative<float, 0>;
template class korcGenericNative<double, 1>;
