// The product's editor: FennGUI (the chain editor of both hosts), the chain
// header it stacks on top, the face a module shows until its own face class
// exists, and the editor services that make them for the engine.
#pragma once
#include <cstdint>
#include <string>

#include "primitives/korAudioPlugin/core/korEditorServices.h"
#include "primitives/korAudioPlugin/gui/korGenericGUI.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "product/gui/chainHeaderPanel.h"

class FennGUI : public korGenericGUI {
public:
    // Width of the editor's scroll bar at x 750.
    static constexpr int32_t kScrollBarWidth = 16;
    FennGUI(Ux_miscNativeAccess* engine, wxWindow* parent);
    ~FennGUI() override;

    bool OnCreatePanel() override;
    void OnRefreshGUI() override;
    bool OnFileDropped(const std::string& path) override;
    korModulePanel* createChainHeader(const wxPoint& position) override;

    // True when the last construction loaded a resource file.
    static bool resourcesLoaded();
    // The resource file the toolkit holds ("" for none).
    static std::string loadedResourceFile();

private:
    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnScroll(wxScrollEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// What a module shows while no face class of its own is registered: the
// skin's face of the module when the skin has one ("<module>_background.jpg"
// with the resource panel "IDS_<MODULE>_GUI"), else the empty panel on a
// blank rack plate with the module's name.
class korPlainModuleFace : public korModulePanel {
public:
    using korModulePanel::korModulePanel;
    std::string getBackgroundImage() override;
    bool OnCreatePanelAndControls() override;
    void createEmptyPanel() override;
};

// Installs the product's editor services, the plain face as the panel
// registry's fallback and the about box's presenter (the splash window)
// (idempotent); the hosts call it on their GUI thread before they create an
// editor. Uninstall takes them out again.
void korInstallProductEditor();
void korUninstallProductEditor();
