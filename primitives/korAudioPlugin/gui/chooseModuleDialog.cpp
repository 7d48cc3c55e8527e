/*
 * Builds the module chooser and turns clicks into a category change or a selected index. Create
 * lays out an empty frame; setModules then copies the lists, adds the category keys and calls
 * selectCategory, which has PopulateScrollWindow rebuild the tile grid through createModuleTile.
 * Clicks return through the event table, where a window id carries the category id or catalogue
 * index as an offset from a base. The rebuild also records the column count and tile list from
 * which getRowHeight and OnWheel work out scroll distances. Create must succeed before setModules,
 * which uses the sizers and the scrolled window made there.
 */
#include "primitives/korAudioPlugin/gui/chooseModuleDialog.h"

#include <algorithm>
#include <mutex>
#include <set>

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/korStaticBitmap/korStaticBitmap.h"
#include "primitives/korStaticText/korStaticText.h"
#include "primitives/korTextFile/korTextFile.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

int32_t g_currentCategory = 0;
// Width of a module's tile in the chooser.
constexpr int32_t kTileWidth = 400;

// Files already reported missing: each is logged once per process, however
// often the tiles are rebuilt.
bool firstReport(const std::string& path) {
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(lock);
    // insert() gives second == true just for a path not yet in the set, so the test and the
    // registration are one step under the lock.
    return reported.insert(path).second;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not replaced again. The pattern must not be empty: it would match at every position and the
    // loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(chooseModuleDialog, wxDialog);

// Ids 20000..20999 are Select buttons and 21000..21999 category keys, so catalogue indexes and
// category ids must stay within 0..999. The buttons sit deep inside the tiles, but command events
// travel up the parents to this table.
wxBEGIN_EVENT_TABLE(chooseModuleDialog, wxDialog)
    EVT_COMMAND_RANGE(chooseModuleDialog::kSelectIdBase, chooseModuleDialog::kSelectIdBase + 999,
                      wxEVT_BUTTON, chooseModuleDialog::OnSelect)
    EVT_COMMAND_RANGE(chooseModuleDialog::kCategoryIdBase, chooseModuleDialog::kCategoryIdBase + 999,
                      wxEVT_BUTTON, chooseModuleDialog::OnCategory)
wxEND_EVENT_TABLE()

chooseModuleDialog::chooseModuleDialog() = default;

chooseModuleDialog::chooseModuleDialog(wxWindow* parent, wxWindowID id, const wxString& caption,
                                       const wxPoint& position, const wxSize& size, long style) {
    m_categories.clear();
    m_modules.clear();
    Create(parent, id, caption, position, size, style);
}

chooseModuleDialog::~chooseModuleDialog() = default;

int32_t chooseModuleDialog::getCurrentCategory() { return g_currentCategory; }
// Stores the value and leaves an open chooser as it is; selectCategory also presses the key and
// rebuilds the tiles.
void chooseModuleDialog::setCurrentCategory(int32_t category) { g_currentCategory = category; }

bool chooseModuleDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                                const wxSize& size, long style) {
    iSelectedIndex = -1;
    m_pInnerPanel = nullptr;
    bCentred = false;
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    // On failure no controls exist: the sizers and the scrolled window are missing, so the other
    // methods must not be called.
    if (!wxDialog::Create(parent, id, caption, position, size, style, "dialog")) return false;
    CreateControls();
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    return true;
}

void chooseModuleDialog::CreateControls() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    m_pCategoryBar = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_pCategoryBar, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_pScrolledWindow = new wxScrolledWindow(this, kScrolledWindowId, wxDefaultPosition, wxSize(-1, 512),
                                             wxNO_BORDER, "panel");
    m_pScrolledWindow->SetBackgroundColour(*wxWHITE);
    m_pScrolledWindow->SetScrollRate(1, 1);
    top->Add(m_pScrolledWindow, 1, wxGROW | wxALL, 5);
    // An invisible spacer one pixel high that keeps the dialog a tile wide even when the category
    // has no tiles.
    top->Add(kTileWidth, 1, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    // A way out of its own: a host's window may have no close box. Escape
    // presses it too (the dialog's escape id is the cancel id).
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
    m_pCancel = new wxButton(this, wxID_CANCEL, "Cancel", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                             "button");
    buttons->Add(m_pCancel, 0, wxALL, 5);
    // One wheel step scrolls one row of tiles (the scroll unit is a pixel).
    m_pScrolledWindow->Bind(wxEVT_MOUSEWHEEL, &chooseModuleDialog::OnWheel, this);
}

int32_t chooseModuleDialog::getRowHeight() const {
    if (!m_pInnerPanel || m_tileIndexes.empty()) return 0;
    // Rounds up, so a part-filled last row counts: 5 tiles in 2 columns give (5 + 2 - 1) / 2 = 3
    // rows. The result is an average, since rows of the grid may differ in height.
    const int32_t rows = (static_cast<int32_t>(m_tileIndexes.size()) + iColumns - 1) / std::max(1, iColumns);
    return m_pInnerPanel->GetSize().y / std::max(1, rows);
}

void chooseModuleDialog::OnWheel(wxMouseEvent& event) {
    // Sideways wheels go on to the default handling, and so does a delta of zero, by which the
    // code below would divide.
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelDelta() <= 0) {
        event.Skip();
        return;
    }
    // Fine-grained wheels send fractions of a step, so the rest is carried over. With a delta of
    // 120, three events of 40 scroll nothing, nothing, then one row; -150 scrolls one row and
    // leaves -30.
    iWheelRotation += event.GetWheelRotation();
    const int32_t steps = iWheelRotation / event.GetWheelDelta();
    iWheelRotation -= steps * event.GetWheelDelta();
    const int32_t row = std::max(1, getRowHeight());
    int x = 0, y = 0;
    m_pScrolledWindow->GetViewStart(&x, &y);
    // Positive rotation moves towards the top. With y = 100 and rows of 200, one step up gives
    // max(0, -100) = 0 and one step down gives 300. The -1 leaves the horizontal position alone.
    m_pScrolledWindow->Scroll(-1, std::max(0, y - steps * row));
}

void chooseModuleDialog::setWebHelp(bool open, const std::string& address) {
    bWebHelp = open;
    m_webHelpAddress = address;
}

void chooseModuleDialog::setModules(const std::vector<korModuleCategory>& categories,
                                    const std::vector<MODULE_CORE_INFO>& modules, int32_t initialCategory) {
    m_categories = categories;
    m_modules = modules;
    if (initialCategory != -1) g_currentCategory = initialCategory;
    for (const korModuleCategory& category : m_categories) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        // The bar is appended to and not emptied first, so a second call would put another set of
        // keys with the same ids beside the old one.
        m_pCategoryBar->Add(column, 0, wxALIGN_CENTER_VERTICAL, 0);
        const int id = kCategoryIdBase + category.id;
        auto* button = new korPushButton(this, id, wxDefaultPosition, wxSize(64, 64), wxBORDER_NONE,
                                         wxDefaultValidator, "control");
        button->setBitmapPath("skins");
        button->setType(category.buttonType);
        button->setToolTipText("", false);
        button->group = 1;
        button->sticky = true;
        button->SetMinSize(wxSize(64, 64));
        button->SetSize(64, 64);
        column->Add(button, 0, wxALIGN_CENTER_HORIZONTAL, 0);
        auto* label = new korStaticText(this, wxID_ANY, wxDefaultPosition, wxSize(64, 14), wxBORDER_NONE,
                                        wxDefaultValidator, "control");
        label->setAdditionalIDInt(id);
        label->label = wxString::FromUTF8(category.name);
        label->skinLoaded = true;
        label->SetMinSize(wxSize(64, 14));
        column->Add(label, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    }
    Layout();
    Fit();
    // Has to come after the loop: selectCategory looks the key up by its window id, so the key
    // must exist by then.
    selectCategory(g_currentCategory);
}

void chooseModuleDialog::selectCategory(int32_t category) {
    g_currentCategory = category;
    // A category without a key, such as a remembered one missing from this list, yields null here;
    // the grid is still rebuilt and may come out empty.
    if (auto* button = dynamic_cast<korPushButton*>(FindWindow(kCategoryIdBase + category)))
        button->setState(true, false);
    PopulateScrollWindow();
}

int32_t chooseModuleDialog::getScreenWidth() { return wxSystemSettings::GetMetric(wxSYS_SCREEN_X); }

void chooseModuleDialog::openWebAddress(const std::string& address) { wxLaunchDefaultBrowser(wxString::FromUTF8(address)); }

void chooseModuleDialog::PopulateScrollWindow() {
    m_pScrolledWindow->Scroll(0, 0);
    Freeze();
    // Takes the old tiles and their buttons with it. The category keys are children of the dialog,
    // not of this panel, so the key whose click led here survives the rebuild.
    if (m_pInnerPanel) m_pInnerPanel->Destroy();
    m_pInnerPanel = new wxPanel(m_pScrolledWindow, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    m_pInnerPanel->SetBackgroundColour(*wxWHITE);
    const int32_t width = getScreenWidth();
    iColumns = columnsForWidth(width);
    KOR_LOG(KOR_LOG_STATUS, "Screen width is %d pixels. Using %d columns in module chooser", width, iColumns);
    auto* grid = new wxFlexGridSizer(iColumns, 0, 0);
    m_pInnerPanel->SetSizer(grid);
    m_tileIndexes.clear();
    // Without any categories there is nothing to filter by, so modules of all categories are
    // offered.
    const bool all = m_categories.empty();
    for (size_t i = 0; i < m_modules.size(); ++i) {
        if (!all && m_modules[i].category != g_currentCategory) continue;
        // The loop index goes through unchanged, gaps included, because the tile's button id is
        // made from it. A module hidden from the chooser gives null and takes no grid cell.
        if (wxPanel* tile = createModuleTile(m_pInnerPanel, static_cast<int32_t>(i))) {
            grid->Add(tile, 0, wxALIGN_LEFT | wxALIGN_TOP, 0);
            m_tileIndexes.push_back(static_cast<int32_t>(i));
        }
    }
    m_pInnerPanel->Fit();
    m_pInnerPanel->Layout();
    const wxSize size = m_pInnerPanel->GetSize();
    m_pScrolledWindow->SetVirtualSize(size);
    // Room for the vertical scroll bar is added so that it does not cover the right edge of the
    // tiles.
    m_pScrolledWindow->SetMinSize(wxSize(size.x + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X), 512));
    // Vertically one unit is one pixel and the range is the panel's height; OnWheel depends on
    // this, as it passes pixels to Scroll.
    m_pScrolledWindow->SetScrollbars(10, 1, 1, size.y, 0, 0);
    Thaw();
    Fit();
    Layout();
    Refresh(true);
    Update();
    // Centred after the first population, when the real size is known. Later category changes
    // leave the dialog where the user has moved it.
    if (!bCentred) {
        CentreOnScreen(wxBOTH);
        bCentred = true;
    }
}

// Matching is case-sensitive: "Amp(TM)" gets the sign, "Amp(tm)" stays as it is.
std::string chooseModuleDialog::replaceTrademarks(std::string text) {
    replaceAll(text, "(R)", "\u00AE");
    replaceAll(text, "(C)", "\u00A9");
    replaceAll(text, "(TM)", "\u2122");
    return text;
}

wxPanel* chooseModuleDialog::createModuleTile(wxPanel* parent, int32_t index) {
    // Null means "no tile" to the caller, for an index outside the catalogue as well as for a
    // hidden module.
    if (index < 0 || static_cast<size_t>(index) >= m_modules.size()) return nullptr;
    const MODULE_CORE_INFO& info = m_modules[static_cast<size_t>(index)];
    if (!info.showInChooser) return nullptr;
    const std::string& name = info.name;

    auto* tile = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(kTileWidth, -1), wxTAB_TRAVERSAL | wxNO_BORDER,
                             "panel");
    tile->SetBackgroundColour(*wxWHITE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    tile->SetSizer(sizer);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(row, 0, 0, 0);

    // Logo: the module's own, else the stand-in; a missing file is told once.
    auto* logo = new korStaticBitmap(tile, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                     "control");
    const std::string logoFile = "skins/" + name + "_logo.jpg";
    bool shown = logo->setBitmapFile(wxString::FromUTF8(logoFile));
    if (!shown) {
        if (firstReport(logoFile)) KOR_LOG(KOR_LOG_WARNING, "jpg logo for module %s does not exist.", name.c_str());
        logo->releaseBitmaps();
        shown = logo->setBitmapFile("skins/no_logo.jpg");
        if (!shown && firstReport("skins/no_logo.jpg"))
            KOR_LOG(KOR_LOG_WARNING, "The module chooser's stand-in logo skins/no_logo.jpg does not exist.");
    }
    int32_t logoWidth = 0;
    if (shown && logo->picture) {
        // A one-pixel black frame along the picture's edges.
        korBitmap& p = *logo->picture;
        // Writes into the loaded picture itself, not into a layer above it, so the frame adds
        // nothing to the logo's size.
        auto black = [&p](int32_t x, int32_t y) {
            uint8_t* px = p.pixelAt(x, y);
            px[0] = px[1] = px[2] = 0;
            px[3] = 255;
        };
        for (int32_t x = 0; x < p.width; ++x) {
            black(x, 0);
            black(x, p.height - 1);
        }
        for (int32_t y = 0; y < p.height; ++y) {
            black(0, y);
            black(p.width - 1, y);
        }
        logo->SetMinSize(wxSize(p.width, p.height));
        logo->SetSize(p.width, p.height);
        logo->stale = true;
        row->Add(logo, 0, wxALL, 5);
        // The 10 is the 5 pixel border on both sides. The title's wrap width builds on it: a 120
        // pixel logo counts as 130, and with an 80 pixel button 400 - 130 - 80 - 20 = 170 pixels
        // remain. The 20 covers the borders of button and title.
        logoWidth = p.width + 10;
    } else {
        // The logo has not been added to the row yet, so it can go without touching the sizer;
        // logoWidth stays 0 and the title gets the space.
        logo->Destroy();
    }

    auto* column = new wxBoxSizer(wxVERTICAL);
    row->Add(column, 0, 0, 0);
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    column->Add(buttonRow, 0, 0, 0);
    auto* select = new wxButton(tile, kSelectIdBase + index, "Select", wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    buttonRow->Add(select, 0, wxALL, 5);

    // Texts: without a description file the registry name stands for the
    // name, and the description says there is none.
    std::string displayName = name, description = "No description available";
    const std::string iniPath = korInstallFolder() + "/skins/" + name + ".ini";
    korTextFile ini(iniPath);
    if (ini.Exists()) {
        // A file that exists but does not open keeps the default texts and is logged as an error;
        // the web help below is for an absent file alone.
        if (ini.Open()) {
            displayName = replaceTrademarks(ini.getValue("Module name", name));
            description = replaceTrademarks(ini.getValue("Description", "No description available"));
        } else if (firstReport(iniPath)) {
            KOR_LOG(KOR_LOG_ERROR, "Could not open %s", iniPath.c_str());
        }
    } else {
        if (firstReport(iniPath)) KOR_LOG(KOR_LOG_WARNING, "*.ini file for module %s does not exist.", name.c_str());
        if (bWebHelp && !m_webHelpAddress.empty()) openWebAddress(m_webHelpAddress + name + "_dot_ini");
    }
    auto* title = new wxStaticText(tile, wxID_ANY, wxString::FromUTF8(displayName), wxDefaultPosition,
                                   wxDefaultSize, 0, "staticText");
    // The name wraps within what the tile leaves beside the logo and the
    // button, so a long one takes two lines instead of being cut.
    title->Wrap(std::max(80, kTileWidth - logoWidth - select->GetBestSize().x - 20));
    buttonRow->Add(title, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* text = new wxStaticText(tile, wxID_ANY, wxString::FromUTF8("Description: " + description),
                                  wxDefaultPosition, wxDefaultSize, 0, "staticText");
    text->Wrap(250);
    column->Add(text, 0, wxALL, 5);

    tile->Fit();
    tile->Layout();
    return tile;
}

void chooseModuleDialog::OnSelect(wxCommandEvent& event) {
    iSelectedIndex = event.GetId() - kSelectIdBase;
    // The modal result is -1 here too, so callers must read getSelectedIndex() to learn the
    // choice. EndModal is valid just inside a modal loop; shown otherwise, the dialog records the
    // index and stays open.
    if (IsModal()) EndModal(-1);
}

void chooseModuleDialog::OnCategory(wxCommandEvent& event) { selectCategory(event.GetId() - kCategoryIdBase); }
