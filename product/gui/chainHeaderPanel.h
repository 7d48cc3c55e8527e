// chainHeaderPanel: the strip on top of the chain. Input and output levels
// with their meters, the converter meter and the limiter lamp, normalising
// of input and output, the program and bank lists with their buttons, the
// reset of the current program, and the options, user guide and about
// buttons. A module panel without a module: its levels are the engine's
// header parameters (202 input, 28 output, in dB) and its lists the engine's
// programs and banks.
//
// The skin decides which controls exist. A control the header wants but the
// skin lacks is logged once and left out: the header runs without it. The
// banks list and the bank buttons go when the engine keeps no banks, the
// lamp when the output limiter is off.
//
// The meter timer (100 ms) polls the engine's level getters on the GUI
// thread and counts normalising down: a press normalises for 50 ticks and
// switches itself off at the 51st, or at once when its level moves.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <wx/timer.h>

#include "primitives/korAudioPlugin/core/korEditorServices.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "product/gui/chainHeaderList.h"

class korControl;
class korPushButton;

class chainHeaderPanel : public korModulePanel, public Ux_korChainHeaderPanel {
public:
    static constexpr int kMeterTimerId = 101;
    static constexpr int32_t kNormalizeTicks = 50;
    static constexpr int32_t kInputLevelId = 202;
    static constexpr int32_t kOutputLevelId = 28;

    chainHeaderPanel(wxWindow* parent, Ux_miscCoreAccess* module, Ux_miscNativeAccess* engine,
                     const korPoint& position);
    ~chainHeaderPanel() override;

    int32_t getStandardButtons() override { return 0; }
    std::string getBackgroundImage() override { return "chainHeader_background.jpg"; }
    bool OnCreatePanelAndControls() override;
    void OnReflectPresetOnGUI() override;
    void refreshProgramList() override;

    // --- the timer's work, callable directly ---
    void meterTick();
    int32_t getInputCountdown() const { return iInputCountdown; }
    int32_t getOutputCountdown() const { return iOutputCountdown; }

    // --- what the skin and the engine left ---
    korControl* getInputLevel() const { return m_pInputLevel; }
    korControl* getOutputLevel() const { return m_pOutputLevel; }
    korPushButton* getNormalizeInput() const { return m_pNormalizeInput; }
    korPushButton* getNormalizeOutput() const { return m_pNormalizeOutput; }
    korHeaderList* getPrograms() const { return m_pPrograms.get(); }
    korHeaderList* getBanks() const { return m_pBanks.get(); }
    korControl* getInputMeter() const { return m_pInputMeter; }
    korControl* getOutputMeter() const { return m_pOutputMeter; }
    korControl* getLimitLamp() const { return m_pLimitLamp; }
    korControl* getDacMeter() const { return m_pDacMeter; }
    wxTimer* getMeterTimer() const { return m_pMeterTimer; }

    // --- handlers ---
    void OnMeterTimer(wxTimerEvent& event);
    void OnInputLevel(wxScrollEvent& event);
    void OnOutputLevel(wxScrollEvent& event);
    void OnNormalizeInput(wxCommandEvent& event);
    void OnNormalizeOutput(wxCommandEvent& event);
    void saveOrCreateProgram(wxCommandEvent& event);
    void newProgram(wxCommandEvent& event);
    void OnExportProgram(wxCommandEvent& event);
    void OnImportProgram(wxCommandEvent& event);
    void OnDeleteProgram(wxCommandEvent& event);
    void OnHelpFile(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnButtonOptions(wxCommandEvent& event);
    void saveProgram(wxCommandEvent& event);
    void OnDeleteBank(wxCommandEvent& event);
    void newBank(wxCommandEvent& event);
    void OnExportBank(wxCommandEvent& event);
    void OnImportBank(wxCommandEvent& event);
    void OnProgramSelected(wxCommandEvent& event);
    void OnBankSelected(wxCommandEvent& event);
    void OnClearPreset(wxCommandEvent& event);

    // The user guide's file for a language: "<folder>/<base>_esp<ext>" for
    // Spanish and "_fr" for French when that file exists, else the plain one.
    static std::string localisedGuide(const std::string& folder, const std::string& name,
                                      const std::string& canonicalLanguage);

protected:
    // Runs the options dialog (a test subclass may do without the loop).
    virtual void runOptionsDialog(wxWindow* dialog);
    // Opens a document with the desktop's viewer; false when none is known.
    virtual bool openDocument(const std::string& path);

private:
    // A control of the skin's header, or null with one log line per name.
    korControl* findControl(const char* name);
    void levelMoved(int32_t id, korControl* level, korPushButton* normalize);
    void normalizeChanged(bool input);
    // Gives the editor the size the engine's display options ask for now.
    void applyEditorSize();

    korControl* m_pInputLevel = nullptr;
    korControl* m_pOutputLevel = nullptr;
    korPushButton* m_pNormalizeInput = nullptr;
    korPushButton* m_pNormalizeOutput = nullptr;
    std::unique_ptr<korHeaderList> m_pPrograms;
    std::unique_ptr<korHeaderList> m_pBanks;
    korControl* m_pInputMeter = nullptr;
    korControl* m_pOutputMeter = nullptr;
    korControl* m_pLimitLamp = nullptr;
    korControl* m_pDacMeter = nullptr;
    wxTimer* m_pMeterTimer = nullptr;
    int32_t iInputCountdown = -1;
    int32_t iOutputCountdown = -1;

    wxDECLARE_EVENT_TABLE();
};
