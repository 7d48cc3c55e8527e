// chooseModuleDialog: the modal module chooser. A row of category keys
// (one radio group) over a scrolled grid of tiles, one per shown module of
// the current category: logo, display name, description and a "Select"
// button. "Select" ends the modal loop with getSelectedIndex() set to the
// module's catalogue index; any other way out (its Cancel button, Escape,
// the close box) leaves -1. One wheel step scrolls one row of tiles.
//
// It works on copies of the engine's category list and catalogue and never
// calls the engine. Texts come from "skins/<module>.ini" ("Module name",
// "Description"), logos from "skins/<module>_logo.jpg". A missing file is
// logged once per process and the tile shows "skins/no_logo.jpg" and the
// registry name: no message box, whatever the number of tiles. The web help
// of a module without description opens only when the caller allows it.
//
// The current category is one process-wide value: a chooser opened with
// initial category -1 shows the category chosen last. GUI thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"

class wxButton;

class chooseModuleDialog : public wxDialog {
public:
    static constexpr int kScrolledWindowId = 10019;
    static constexpr int kSelectIdBase = 20000;
    static constexpr int kCategoryIdBase = 21000;
    // Screens at least this wide get two columns of tiles.
    static constexpr int32_t kTwoColumnWidth = 810;

    chooseModuleDialog();
    chooseModuleDialog(wxWindow* parent, wxWindowID id, const wxString& caption,
                       const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(-1, 512),
                       long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    ~chooseModuleDialog() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(-1, 512),
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    // Once, before the modal loop: copies both lists, takes the initial
    // category (unless -1), builds the category row and shows the category.
    void setModules(const std::vector<korModuleCategory>& categories, const std::vector<MODULE_CORE_INFO>& modules,
                    int32_t initialCategory);
    // Lets a tile without description open `address` + name + "_dot_ini" in
    // the web browser (off unless asked for).
    void setWebHelp(bool open, const std::string& address);

    void selectCategory(int32_t category);
    void PopulateScrollWindow();
    wxPanel* createModuleTile(wxPanel* parent, int32_t index);

    int32_t getSelectedIndex() const { return iSelectedIndex; }
    static int32_t getCurrentCategory();
    static void setCurrentCategory(int32_t category);
    // Columns for a screen of that width.
    static int32_t columnsForWidth(int32_t screenWidth) { return screenWidth >= kTwoColumnWidth ? 2 : 1; }

    // What the last population built, for tests and callers.
    int32_t getColumnCount() const { return iColumns; }
    const std::vector<int32_t>& getTileIndexes() const { return m_tileIndexes; }
    wxScrolledWindow* getScrolledWindow() const { return m_pScrolledWindow; }
    wxPanel* getInnerPanel() const { return m_pInnerPanel; }
    wxButton* getCancelButton() const { return m_pCancel; }
    // The height of one row of tiles (0 before the first population).
    int32_t getRowHeight() const;
    // The trademark signs put in place of "(R)", "(C)" and "(TM)".
    static std::string replaceTrademarks(std::string text);

protected:
    // The screen width in pixels (a test subclass answers its own).
    virtual int32_t getScreenWidth();
    // Opens a web address (a test subclass records it).
    virtual void openWebAddress(const std::string& address);

private:
    void CreateControls();
    void OnSelect(wxCommandEvent& event);
    void OnCategory(wxCommandEvent& event);
    void OnWheel(wxMouseEvent& event);

    int32_t iSelectedIndex = -1;
    wxPanel* m_pInnerPanel = nullptr;
    bool bCentred = false;
    std::vector<korModuleCategory> m_categories;
    std::vector<MODULE_CORE_INFO> m_modules;
    wxBoxSizer* m_pCategoryBar = nullptr;
    wxScrolledWindow* m_pScrolledWindow = nullptr;
    int32_t iColumns = 1;
    std::vector<int32_t> m_tileIndexes;
    wxButton* m_pCancel = nullptr;
    int32_t iWheelRotation = 0;
    bool bWebHelp = false;
    std::string m_webHelpAddress;

    wxDECLARE_DYNAMIC_CLASS(chooseModuleDialog);
    wxDECLARE_EVENT_TABLE();
};
