#include "korEditorTestSupport.h"

#include <cstdlib>
#include <cstddef>
#include <cstring>

#include "primitives/sessionlog/korPaths.h"

namespace {

// The test executable's own data folder (ctest names it), set before the
// engine makes its preset manager there: without it options and banks
// would go to the current folder's root.
std::nullptr_t useTestDataFolder() {
    if (korDataFolder().empty()) korJoinInstallPath("");
    return nullptr;
}

}  // namespace

korEditorTestEngine::korEditorTestEngine() : Base(useTestDataFolder()) {
    // The generated skin of the build tree (ctest names it).
    if (korInstallFolder().empty())
        if (const char* install = std::getenv("KESTRUNE_INSTALL_DIR")) korSetInstallFolder(install);
    korInstallProductEditor();
    this->loadStockParameterTable();
    this->loadStockModuleCategories();
    this->loadStockModuleCatalogue();
}

korEditorTestEngine::~korEditorTestEngine() {
    OnDestroyGUI();
    this->deleteCurrentModules();
}

korSize* korEditorTestEngine::getGUISize(korSize* size) {
    if (size) {
        size->width = 750 + 16;
        size->height = units * 64;
    }
    return size;
}

Ux_korEditor* korEditorTestEngine::OnCreateGUI(wxWindow* parent) {
    if (!this->m_pGUI) {
        this->m_pGUI = new FennGUI(this, parent);
        this->m_pGUI->createPanelWithDropTarget();
    }
    return this->m_pGUI;
}

void korEditorTestEngine::OnDestroyGUI() {
    Ux_korEditor* editor = this->m_pGUI;
    this->m_pGUI = nullptr;
    delete editor;
}

bool korEditorTestEngine::isKnownPresetChunkId(const char* data) { return data && std::memcmp(data, "KTST", 4) == 0; }

Ux_miscCoreAccess* korEditorTestEngine::append(const char* name) {
    const int32_t index = findModuleCore(name);
    if (index < 0) return nullptr;
    insertModuleLast(index);
    return this->m_Modules.empty() ? nullptr : this->m_Modules.back();
}

korSkinScope::korSkinScope(const std::string& testSkin) : m_previous(korInstallFolder()) {
    if (!testSkin.empty()) korSetInstallFolder(std::string(KOR_TEST_SKINS) + "/" + testSkin);
}

korSkinScope::~korSkinScope() { korSetInstallFolder(m_previous); }
