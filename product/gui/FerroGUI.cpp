/*
 * Builds the product's editor window and registers the services through which it is made.
 * korInstallProductEditor hands the framework pointers to two objects in this file and two
 * functions; createEditor then makes a FennGUI. Its constructor registers the XML handlers, loads
 * the skin's resource file and makes the two empty-rack pictures. OnCreatePanel later creates the
 * real window and scroll bar and has the module column built. A module without a face class of its
 * own gets a korPlainModuleFace, which tries the loaded skin and otherwise shows a plate with the
 * module's name. The loaded resource file is shared by all editors of the process.
 */
#include "product/gui/FerroGUI.h"

#include <cctype>
#include <vector>

#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "modules/frame/korModuleServices.h"
#include "primitives/korAudioPlugin/gui/autoParamMidiMap.h"
#include "primitives/korAudioPlugin/gui/korFileSelector.h"
#include "primitives/korDropDown/korFileChooser.h"
#include "primitives/korModeling/tweak/tweakModuleDialog.h"
#include "primitives/korSplash/korSplash.h"
#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korControl/korControlXml.h"
#include "primitives/korStaticText/korStaticText.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

// After the toolkit's own headers: the native ones define short macros.
#include <gtk/gtk.h>

namespace {

// The editor's scroll bar in the rack's colours: the theme's light trough
// beside the dark faces reads as an unpainted gutter (in a host's window
// made larger, the bar stands right of the centred rack).
void dressScrollBar(wxScrollBar* bar) {
    // Without a bar, or before its native widget exists, there is nothing to style and the theme's
    // look stays.
    GtkWidget* widget = bar ? bar->GetHandle() : nullptr;
    if (!widget) return;
    GtkCssProvider* css = gtk_css_provider_new();
    // The length -1 tells GTK that the text ends at its null character. No error object is asked
    // for, so a rule that does not parse costs only the look.
    gtk_css_provider_load_from_data(css,
                                    "scrollbar, scrollbar contents, scrollbar trough {"
                                    " background-color: #17181a; border-color: #17181a; }"
                                    " scrollbar slider { background-color: #6b6e74; border-color: #17181a;"
                                    " min-width: 8px; min-height: 24px; }"
                                    " scrollbar slider:hover { background-color: #8d9097; }"
                                    " scrollbar slider:disabled { background-color: #17181a; }",
                                    -1, nullptr);
    // The provider is added to this one widget's style context and not to the screen, so other
    // scroll bars in the host's process keep their theme.
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference, so the one from gtk_css_provider_new is given
    // back here; without this each editor would leak a provider.
    g_object_unref(css);
}

// Result of the latest loadResources call. Each FennGUI constructor overwrites it, so it speaks
// for the last editor made and not for a particular one.
bool g_resourcesLoaded = false;

// The resource file the toolkit holds now ("" for none).
std::string& loadedResourceFile_() {
    // loadResources is the only writer: it empties the name after an unload and sets it only after
    // a successful load, so the name matches what the toolkit holds.
    static std::string file;
    return file;
}

// The XML and image handlers, once per process: the toolkit's resource
// object keeps them for every later editor. The module panel handler goes
// first, ahead of any stock panel handler.
void addHandlersOnce() {
    // A plain flag without a lock: editors have to be constructed on one thread, the GUI thread.
    static bool added = false;
    if (added) return;
    added = true;
    KOR_LOG(KOR_LOG_VERBOSE, "Adding xml handlers...");
    // The toolkit is shared by the whole process, so a PNG or JPEG handler may be registered
    // already; a second one is not added. wxImage takes ownership of the handlers.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
    KOR_LOG(KOR_LOG_VERBOSE, "Loading custom XML handlers...");
    korAddXmlHandlersOnce(wxXmlResource::Get());
    // InsertHandler puts the handler at the front of the list, where AddHandler would append it.
    // The resource object owns it from here on.
    wxXmlResource::Get()->InsertHandler(new wxPanelXmlHandler2);
}

// The product's resource file, else the generic one.
bool loadResources() {
    wxXmlResource* resources = wxXmlResource::Get();
    const std::string product = korAssetPath("skins/KestruneOrdo.xrc");
    const std::string generic = korAssetPath("skins/skin.xrc");
    std::string& loaded = loadedResourceFile_();
    // The quick way for a second editor: the product skin is already loaded and its file is still
    // there. If the generic skin is held instead, it is unloaded below and the product skin gets
    // another try.
    if (!loaded.empty() && loaded == product && wxFileExists(wxString::FromUTF8(product))) return true;
    if (!loaded.empty()) {
        // The old file goes before another is loaded; otherwise panels of the same name from both
        // would be known at once and a lookup could find the wrong one.
        resources->Unload(wxString::FromUTF8(loaded));
        loaded.clear();
    }
    if (wxFileExists(wxString::FromUTF8(product)) && resources->Load(wxString::FromUTF8(product))) {
        loaded = product;
        return true;
    }
    // Reached when the product file is absent or did not load. Dropping whatever may remain of it
    // leaves the generic file as the only source of panels.
    resources->Unload(wxString::FromUTF8(product));
    if (wxFileExists(wxString::FromUTF8(generic)) && resources->Load(wxString::FromUTF8(generic))) {
        loaded = generic;
        return true;
    }
    return false;
}

// Loads a face's resource panel into it. Controls whose classes have no
// handler in this build (the graph and the drop-down list) are left out
// quietly: the toolkit would otherwise pop up its own log window.
bool loadFacePanel(korModulePanel* face, wxWindow* parent, const std::string& name) {
    // Log output is silenced for as long as this object lives, that is until the return, after
    // LoadPanel has finished.
    wxLogNull quiet;
    return wxXmlResource::Get()->LoadPanel(face, parent, wxString::FromUTF8(name));
}

bool hasResource(const std::string& name) {
    return wxXmlResource::Get()->GetResourceNode(wxString::FromUTF8(name)) != nullptr;
}

// Has the shape korSetDefaultModulePanel expects, so it can be registered as the fallback for
// modules without a face class.
Ux_korModulePanel* makePlainFace(wxWindow* parent, Ux_miscCoreAccess* module, Ux_miscNativeAccess* engine,
                                 const korPoint& position) {
    return new korPlainModuleFace(parent, module, engine, position);
}

// Keeps no state of its own, so one instance can serve every editor and engine in the process.
class korProductEditorServices : public korEditorServices {
public:
    Ux_korEditor* createEditor(Ux_miscNativeAccess* engine, wxWindow* parent) override {
        return new FennGUI(engine, parent);
    }
    Ux_korMidiMapDialog* createMidiMapDialog(wxWindow* parent) override {
        return new autoParamMidiMap(parent, autoParamMidiMap::kDialogId, wxGetTranslation("MIDI map"),
                                    wxDefaultPosition, wxSize(512, 300), wxDEFAULT_DIALOG_STYLE);
    }
    void runModuleTweak(Ux_korModulePanel* panel, const std::string& title) override {
        korRunModuleTweak(panel, title);
    }
    std::string selectFile(wxWindow* parent, bool forSave, const std::string& root, const std::string& start,
                           const std::string& wildcard, const std::string& title) override {
        // An empty wildcard becomes an empty list, not a list holding one empty pattern.
        std::vector<std::string> wildcards;
        if (!wildcard.empty()) wildcards.push_back(wildcard);
        return korRunFileSelector(parent, forSave, root, start, wildcards, title);
    }
    std::string getHomeDir() override { return wxGetHomeDir().utf8_string(); }
    std::string translate(const char* text) override {
        // A null text gives an empty string; wxString::FromUTF8 is not called with it.
        return text ? wxGetTranslation(wxString::FromUTF8(text)).utf8_string() : std::string();
    }
    // The editor's own bar: the same width before and after the toolkit
    // starts (a host asks for the size before the editor opens).
    int32_t getScrollbarWidth() override { return FennGUI::kScrollBarWidth; }
};

// Both objects have static storage because the framework is given only their addresses; they must
// outlive every editor that uses them.
korProductEditorServices g_services;
// The about box of both hosts: the splash window over the editor.
korSplashAboutPresenter g_aboutPresenter;

}  // namespace

// Only sets pointers, so a second call stores the same values again.
void korInstallProductEditor() {
    korSetEditorServices(&g_services);
    korSetDefaultModulePanel(makePlainFace);
    korSetFileChooserFactory(korMakeFileSelectorChooser);
    korSetAboutBoxPresenter(&g_aboutPresenter);
}

// The services and the presenter are removed only while they are still this file's own, so a
// replacement installed by someone else survives. The panel and file chooser fallbacks are cleared
// without that check.
void korUninstallProductEditor() {
    if (korGetEditorServices() == &g_services) korSetEditorServices(nullptr);
    korSetDefaultModulePanel(nullptr);
    korSetFileChooserFactory(nullptr);
    if (korGetAboutBoxPresenter() == &g_aboutPresenter) korSetAboutBoxPresenter(nullptr);
}

// ------------------------------------------------------------ FennGUI

wxBEGIN_EVENT_TABLE(FennGUI, korGenericGUI)
    EVT_SIZE(FennGUI::OnSize)
    EVT_MOVE(FennGUI::OnMove)
    EVT_COMMAND_SCROLL(wxID_ANY, FennGUI::OnScroll)
wxEND_EVENT_TABLE()

FennGUI::FennGUI(Ux_miscNativeAccess* engine, wxWindow* parent) : korGenericGUI(engine, parent) {
    KOR_LOG_SCOPE("FennGUI::FennGUI");
    KOR_LOG(KOR_LOG_VERBOSE, "Editor %08lx, engine %08lx, parent %08lx",
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)),
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(engine)),
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)));
    // The handlers have to be registered before a panel is built from the resource file, since
    // they turn its XML nodes into controls.
    addHandlersOnce();
    KOR_LOG(KOR_LOG_VERBOSE, "Finished adding xml handlers. Loading xrc file...");
    // Runs for each editor, but loadResources returns early while the product skin is still
    // loaded. A failure does not stop the construction; it is noted and the editor goes on without
    // a skin.
    g_resourcesLoaded = loadResources();
    KOR_LOG(KOR_LOG_STATUS, "XRC file(s) load = %s", g_resourcesLoaded ? "Ok" : "Failed!");
    // Said in the editor's notice with whatever else the skin lacks.
    if (!g_resourcesLoaded)
        noteProblem("Could not load resource file \"" + korAssetPath("skins/KestruneOrdo.xrc") + "\"");
    KOR_LOG(KOR_LOG_VERBOSE, "Loading 'empty bitmaps'...");
    // The editor owns both pictures and faces only borrow them, so they have to live until the
    // destructor has detached the faces.
    m_pEmptyAbove = new korBitmap(wxString::FromUTF8(korAssetPath("skins/empty_above.jpg")), wxBITMAP_TYPE_JPEG);
    m_pEmptyBelow = new korBitmap(wxString::FromUTF8(korAssetPath("skins/empty_below.jpg")), wxBITMAP_TYPE_JPEG);
    KOR_LOG(KOR_LOG_VERBOSE, "Loading 'empty bitmaps' done.");
}

// Order matters here: first every insert panel lets go of its borrowed picture, then the panels
// are deleted, and only then the pictures. Deleting a picture earlier would leave a panel drawing
// from freed memory.
FennGUI::~FennGUI() {
    KOR_LOG_SCOPE("FennGUI::~FennGUI");
    for (korModulePanel* panel : m_pInsertPanels)
        if (panel) panel->setBorrowedBackground(nullptr);
    // The insert button draws over the editor's picture: it goes first.
    for (korModulePanel*& panel : m_pInsertPanels) {
        // The slot is emptied because the array belongs to the base class, whose destructor runs
        // after this one and must not meet a dangling pointer.
        delete panel;
        panel = nullptr;
    }
    delete m_pEmptyAbove;
    delete m_pEmptyBelow;
    m_pEmptyAbove = m_pEmptyBelow = nullptr;
}

bool FennGUI::resourcesLoaded() { return g_resourcesLoaded; }
std::string FennGUI::loadedResourceFile() { return loadedResourceFile_(); }

// Second step of the construction: the constructor makes only the object, this makes its window.
// False means that the toolkit could not create it, and then neither bar nor column exists.
bool FennGUI::OnCreatePanel() {
    KOR_LOG_SCOPE("FennGUI::OnCreatePanel");
    korSize size{};
    // Without an engine the size stays 0 x 0 and the window is still created.
    if (m_pEngine) m_pEngine->getGUISize(&size);
    if (!wxPanel::Create(m_pParentWindow, wxID_ANY, wxPoint(0, 0), wxSize(size.width, size.height),
                         wxTAB_TRAVERSAL | wxNO_BORDER, "panel"))
        return false;
    Show(true);
    const int32_t view = getViewHeight();
    // The bar is a child of this window, so the toolkit deletes it along with the editor. It
    // covers x 750 to 766.
    m_pScrollBar = new wxScrollBar(this, wxID_ANY, wxPoint(750, 0), wxSize(kScrollBarWidth, view), wxSB_VERTICAL,
                                   wxDefaultValidator, "scrollBar");
    // Position 0, thumb 16, range 50, page 15: the thumb position can run from 0 to 34, the range
    // less the thumb.
    m_pScrollBar->SetScrollbar(0, 16, 50, 15);
    dressScrollBar(m_pScrollBar);
    SetBackgroundColour(wxColour(0, 0, 0));
    // Comes last, when the window that will hold the faces and the scroll bar both exist.
    refreshModuleConfiguration(true);
    return true;
}

void FennGUI::OnRefreshGUI() {
    KOR_LOG_SCOPE("FennGUI::OnRefreshGUI");
    // The object exists before its window does, so a refresh asked for before OnCreatePanel is
    // dropped. The argument true erases the background as well.
    if (GetHandle()) Refresh(true);
}

bool FennGUI::OnFileDropped(const std::string& path) {
    KOR_LOG(KOR_LOG_STATUS, "File is being droped into us: %s", path.c_str());
    return true;
}

// The header belongs to no module, so its module pointer is null; it works through the engine
// alone.
korModulePanel* FennGUI::createChainHeader(const wxPoint& position) {
    return new chainHeaderPanel(this, nullptr, m_pEngine, korPoint{position.x, position.y});
}

void FennGUI::OnSize(wxSizeEvent& event) {
    KOR_LOG(KOR_LOG_STATUS, "FennGUI (re)sized: %d x % d", event.GetSize().x, event.GetSize().y);
    // Skip lets the toolkit carry on with its own handling; this handler only logs.
    event.Skip();
}

void FennGUI::OnMove(wxMoveEvent& event) {
    KOR_LOG(KOR_LOG_STATUS, "FennGUI moved: %d , % d. Size is %d x %d", event.GetPosition().x,
            event.GetPosition().y, GetSize().x, GetSize().y);
    event.Skip();
}

void FennGUI::OnScroll(wxScrollEvent& event) {
    // Only the editor's own bar: value events of face controls travel up too.
    if (!m_pScrollBar || event.GetEventObject() != m_pScrollBar) {
        // Passed on, so that handlers further along still get the scroll events of the faces'
        // controls.
        event.Skip();
        return;
    }
    // The content moves against the thumb: a thumb position of 10 gives the scroll position -10,
    // which lifts the column by 10.
    setScrollPosition(-m_pScrollBar->GetThumbPosition(), true, true);
}

// ------------------------------------------------------------ header and plain faces

std::string korPlainModuleFace::getBackgroundImage() {
    // Gives a bare file name, not a path, and an empty string when there is no module or the skin
    // lacks the picture. The module's name keeps its case: "Echo" looks for "Echo_background.jpg".
    if (!m_pModule) return {};
    const std::string name = std::string(m_pModule->getName()) + "_background.jpg";
    return korBitmap::fileExists(wxString::FromUTF8(korAssetPath("skins/" + name))) ? name : std::string();
}

bool korPlainModuleFace::OnCreatePanelAndControls() {
    if (!m_pModule) return false;
    std::string panel = "IDS_";
    // A module named "Echo" gives "IDS_ECHO_GUI". The cast to unsigned char is needed because
    // toupper is undefined for negative values, which a plain char above 127 can have.
    for (const char* c = m_pModule->getName(); *c; ++c) panel += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    panel += "_GUI";
    // False here means that the skin has no face for this module.
    if (!hasResource(panel)) return false;
    return loadFacePanel(this, m_pendingParent, panel);
}

void korPlainModuleFace::createEmptyPanel() {
    // The base class builds its empty panel first; the plate picture and the name are laid over
    // it. Without a module or an editor the base panel stays as it is.
    korModulePanel::createEmptyPanel();
    korGenericGUI* editor = getEditor();
    if (!m_pModule || !editor) return;
    // The picture stays the editor's property and must not be deleted by this face.
    setBorrowedBackground(editor->getEmptyBelowBitmap());
    auto* name = new korStaticText(this, wxID_ANY, wxPoint(34, 22), wxSize(84, 20), wxBORDER_NONE,
                                   wxDefaultValidator, "control");
    name->label = wxString::FromUTF8(m_pModule->getName());
    name->leftAligned = true;
    name->skinLoaded = true;
    // The label gets the address of the face's field, not the picture itself, so it follows when
    // the field changes, for instance when the picture is taken away.
    name->parentBackground = &m_pBorrowedBackground;
    name->SetForegroundColour(wxColour(214, 206, 188));
}
