// Ferrooptions: the options dialog. It edits the program-wide settings of
// "options.ini" (section "options", in the data folder; the installation's
// copy gives the defaults): the editor's module height ("unit_height", 0 =
// stretch), host automation ("enable automation", only 1 is on), the
// default cabinet of new amplifiers ("auto select cabs"), the processing
// quality at the next start ("qualitymode") and the session log at the next
// start ("log once"). Only "Done" writes the file; the close box discards.
// While it exists it sits on the editor's modal-window stack. GUI thread only.
#pragma once
#include <cstdint>

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>

#include "primitives/korAudioPlugin/core/Ux_miscNativeAccess.h"
#include "primitives/korAudioPlugin/gui/korGenericGUI.h"

class korSlider;

class Ferrooptions : public wxDialog {
public:
    static constexpr int ID_AUTO_STRETCH = 10136;
    static constexpr int ID_MODULE_HEIGHT = 10135;
    static constexpr int ID_ENABLE_AUTOMATION = 10141;
    static constexpr int ID_LOG_ONCE = 10010;
    static constexpr int ID_DEFAULT_CABINET = 10007;
    static constexpr int ID_REAL_TIME = 10008;
    static constexpr int ID_MIX_DOWN = 10009;
    static constexpr int ID_DONE = 10134;

    Ferrooptions();
    Ferrooptions(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position = wxDefaultPosition,
                 const wxSize& size = wxSize(400, 300), long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    ~Ferrooptions() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxSize(400, 300), long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    // Reads the five options into the working values and shows them.
    void setPlugin(Ux_miscNativeAccess* engine);
    void refreshControls();
    // Writes the working values (unit height again from the controls).
    void assimilateOptions();

    // Working values and controls, for the handlers and tests.
    int32_t unitHeight = 0;
    bool enableAutomation = true;
    bool autoSelectCabs = true;
    bool qualityMode = false;
    bool logOnce = false;

    wxCheckBox* autoStretchBox = nullptr;
    korSlider* heightSlider = nullptr;
    wxCheckBox* automationBox = nullptr;
    wxCheckBox* logOnceBox = nullptr;
    wxCheckBox* cabinetBox = nullptr;
    wxRadioButton* realTimeButton = nullptr;
    wxRadioButton* mixDownButton = nullptr;

    void OnAutoStretchHeight(wxCommandEvent& event);
    void OnEnableAutomation(wxCommandEvent& event);
    void OnLogOnce(wxCommandEvent& event);
    void OnLoadDefaultCabinet(wxCommandEvent& event);
    void OnRealTime(wxCommandEvent& event);
    void OnMixDown(wxCommandEvent& event);
    void OnDone(wxCommandEvent& event);

protected:
    // The program-wide automation switch (a test subclass may answer).
    virtual bool isAutomationAllowed();

private:
    void CreateControls();
    int32_t sliderUnits() const;

    autoModalWindow m_modal;
    Ux_miscNativeAccess* m_pEngine = nullptr;

    wxDECLARE_DYNAMIC_CLASS(Ferrooptions);
    wxDECLARE_EVENT_TABLE();
};
