/*
 * Carries one module's short preset block between the module and a file, and connects the face's
 * load, save and reset handlers to that work. A handler gets a path from the file selector, where
 * an empty string means nothing was chosen, and passes it to the free functions, which need no
 * face. Load and reset both change the module between unprepare and prepare under the engine lock;
 * their handlers bring the controls up to date afterwards, because these functions know nothing of
 * the controls.
 */
#include "primitives/korAudioPlugin/gui/korModuleParamFiles.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <wx/intl.h>

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korAudioPlugin/core/Ux_miscNativeAccess.h"
#include "primitives/korAudioPlugin/core/korCriticalSection.h"
#include "primitives/korAudioPlugin/core/korPresetHeader.h"
#include "primitives/korAudioPlugin/gui/korFileSelector.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korFilmStrip/korFilmStrip.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

// A failure to make the folder is swallowed by the error code, so the path comes back either way
// and the trouble shows only when a file in it is opened.
std::string korModuleParamFolder() {
    const std::string folder = korDataPath("moduleparams");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

// Only the last extension is replaced: with "delay", both "clean" and "clean.v2" become
// "clean.delay".
std::string korModuleParamFileName(const std::string& path, const std::string& registryName) {
    std::filesystem::path p(path);
    p.replace_extension(registryName);
    return p.string();
}

// A null module answers cannotOpen like a file that won't open, and neither shows a message;
// tellUser matters for a wrong length only.
korParamFileLoad korLoadModuleParamFile(Ux_miscCoreAccess* module, Ux_miscNativeAccess* engine,
                                        const std::string& path, bool tellUser) {
    if (!module) return korParamFileLoad::cannotOpen;
    std::ifstream file(path, std::ios::binary);
    if (!file) return korParamFileLoad::cannotOpen;
    const int32_t n = module->getPresetBlockSize(KOR_PRESET_BLOCK_SHORT);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // One byte more than wanted is read, so a file that grew or shrank
    // since its size was asked is told by what was read.
    std::vector<uint8_t> block(static_cast<size_t>(n > 0 ? n : 0) + 1);
    file.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
    // A file of the right length ends before the buffer is full, which sets the stream's fail bit
    // on success too, so the byte count decides and not the stream state.
    const auto got = file.gcount();
    // With n = 40, a file of 39 bytes gives got = 39, and one of 41 or 4000 bytes gives got = 41;
    // both are refused. A module without a block (n <= 0) takes no file, not even an empty one.
    if (n <= 0 || got != n || ec || size != static_cast<uintmax_t>(n)) {
        // got stops at n + 1, so the real size is logged when it is known.
        const long long length = ec ? static_cast<long long>(got) : static_cast<long long>(size);
        KOR_LOG(KOR_LOG_WARNING, "File length is %lld, should be %d", length, n);
        if (tellUser)
            ::korMessage(KOR_MB_OK, "Could not open file:\n%s\n\nParameter file format may have changed.",
                         path.c_str());
        return korParamFileLoad::wrongLength;
    }
    {
        // Reading, checking and the message box all come before the lock, so the engine is never
        // held while a dialog waits for the user.
        korCriticalSectionLocker lock(engine ? engine->getLock() : nullptr);
        module->unprepare();
        module->setPresetBlock(block.data(), n, KOR_PRESET_BLOCK_SHORT);
        module->prepare();
    }
    return korParamFileLoad::loaded;
}

std::string korSaveModuleParamFile(Ux_miscCoreAccess* module, const std::string& path) {
    if (!module || path.empty()) return {};
    const int32_t n = module->getPresetBlockSize(KOR_PRESET_BLOCK_SHORT);
    std::unique_ptr<uint8_t[]> block = module->getPresetBlock(KOR_PRESET_BLOCK_SHORT);
    if (!block || n <= 0) return {};
    const std::string name = korModuleParamFileName(path, module->getName());
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    if (!file) return {};
    file.write(reinterpret_cast<const char*>(block.get()), n);
    file.close();
    // close flushes the buffered bytes, so the state is tested after it; a disk that fills up
    // during the flush still gives an empty result.
    return file ? name : std::string();
}

void korResetModuleParams(Ux_miscCoreAccess* module, Ux_miscNativeAccess* engine) {
    if (!module) return;
    korCriticalSectionLocker lock(engine ? engine->getLock() : nullptr);
    module->unprepare();
    module->resetPreset();
    module->prepare();
}

// ------------------------------------------------------------ the face's handlers

namespace {

// The registry name handed over here is the string that saving puts on the file as its extension.
std::string runParamSelector(wxWindow* parent, Ux_miscCoreAccess* module, bool forSave) {
    return korRunFileSelector(parent, forSave, korModuleParamFolder(), std::string(), {module->getName()},
                              forSave ? "Save module parameters" : "Load module parameters", true);
}

}  // namespace

void korModulePanel::OnLoadPreset(wxCommandEvent&) {
    KOR_LOG_SCOPE("korModulePanel::OnLoadPreset");
    if (!m_pModule) return;
    const std::string path = runParamSelector(this, m_pModule, false);
    if (!path.empty()) {
        KOR_LOG_SCOPE("korModulePanel::OnLoadPreset");
        korLoadModuleParamFile(m_pModule, m_pEngine, path);
    }
    // Also runs after a cancelled or refused load; the module is unchanged then.
    reflectPresetOnGUI(true);
}

void korModulePanel::OnSavePreset(wxCommandEvent&) {
    KOR_LOG_SCOPE("korModulePanel::OnSavePreset");
    if (!m_pModule) return;
    const std::string path = runParamSelector(this, m_pModule, true);
    if (!path.empty()) {
        KOR_LOG_SCOPE("korModulePanel::OnSavePreset");
        korSaveModuleParamFile(m_pModule, path);
    }
}

void korModulePanel::OnResetPreset(wxCommandEvent&) {
    KOR_LOG_SCOPE("korModulePanel::OnResetPreset");
    if (!m_pModule) return;
    korResetModuleParams(m_pModule, m_pEngine);
    // A face may lack either switch; the cast of a null pointer gives null and the step is
    // skipped.
    if (auto* button = dynamic_cast<korPushButton*>(m_pEnable)) button->setState(m_pModule->isActive(), false);
    // Mode 2 is forced stereo, so modes 0 and 1 both leave the switch off.
    if (auto* button = dynamic_cast<korPushButton*>(m_pMonoStereo))
        button->setState(m_pModule->getChannelMode() == 2, false);
    if (m_pOutputAdjust) {
        // Starts at 0 dB, the reset value, in case the read delivers nothing.
        float db = 0.0f;
        getParameterFloat(KOR_PARAM_OUTPUT_ADJUST, &db);
        m_pOutputAdjust->setValue(db);
    }
    doEnableDisableAllControls();
    OnReflectPresetOnGUI();
}
