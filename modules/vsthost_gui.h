// vsthost_gui: the face of the hosting module. It shows the hosted plug-in's
// name, opens the plug-in list dialog (load), opens and closes the
// plug-in's editor window, lists the plug-in's programs in the skinned
// drop-down (up to the first one without a name, at most 128) and sets the module's input and output
// levels, all through the module's parameters. GUI thread only.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "primitives/korAudioPlugin/gui/korModulePanel.h"

class korControl;
class korDropDown;
class korPushButton;
class korStaticText;
class wxScrollEvent;

class vsthost_gui : public korModulePanel {
public:
    static constexpr int32_t kMaxPrograms = 128;
    static constexpr const char* kNoPluginName = "Kestrune VST host";

    using korModulePanel::korModulePanel;
    std::string getBackgroundImage() override { return "vsthost_background.jpg"; }
    bool OnCreatePanelAndControls() override;
    void OnReflectPresetOnGUI() override;
    // The base's enabling, with the editor button on only while a plug-in
    // is loaded.
    void doEnableDisableAllControls() override;

    void OnButtonGUI(wxCommandEvent& event);
    void OnButtonLoad(wxCommandEvent& event);
    void OnDropdownPresets(wxCommandEvent& event);
    void OnControlInput(wxScrollEvent& event);
    void OnControlOutput(wxScrollEvent& event);

    korPushButton* getEditorButton() const { return m_pEditorButton; }
    korStaticText* getNameText() const { return m_pName; }
    korDropDown* getProgramList() const { return m_pPrograms; }
    korControl* getInputControl() const { return m_pInput; }
    korControl* getOutputControl() const { return m_pOutput; }
    // The program list's items as last filled: name and program index.
    const std::vector<std::pair<std::string, int32_t>>& programItems() const { return m_programs; }
    // The selected program's index, 0 when none is selected.
    int32_t selectedProgram();

    // Registers the face and the hosting windows with the GUI layer.
    static void registerPanel();

private:
    void levelChanged(korControl* control, int32_t parameter);
    void enableEditorButton();

    korPushButton* m_pEditorButton = nullptr;
    korStaticText* m_pName = nullptr;
    korDropDown* m_pPrograms = nullptr;
    korControl* m_pInput = nullptr;
    korControl* m_pOutput = nullptr;
    std::vector<std::pair<std::string, int32_t>> m_programs;
};
