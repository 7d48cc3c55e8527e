// The drop-down's way to the file selector. A drop-down in file mode asks
// the installed factory for a chooser, hands it one request and reads back
// the full path the user confirmed (empty when the user cancelled). The
// skinned file selector plugs in here with a small adapter:
//
//   korSetFileChooserFactory([] { return std::make_unique<MySelectorChooser>(); });
//
// where MySelectorChooser::chooseFile constructs the selector with
// (request.parent, request.id, wxGetTranslation(request.caption),
// wxDefaultPosition, wxDefaultSize, request.style), calls
// setUpForLoad(request.rootFolder, request.startFolder, request.extensions,
// request.title), runs ShowModal and returns its chosen path. Without a
// factory the drop-down logs one line and changes nothing.
//
// GUI thread only.
#pragma once
#include <functional>
#include <memory>

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/window.h>

// What the drop-down asks for: a modal load dialog confined to rootFolder.
struct korFileChoiceRequest {
    wxWindow* parent = nullptr;       // the drop-down
    int id = 10000;                   // window id of the dialog
    wxString caption = "File Selector";  // untranslated caption
    long style = 0x20081800;          // caption, system menu, close box, tab traversal
    wxString rootFolder;              // the drop-down's folder (with its trailing separator)
    wxString startFolder;             // empty: start in the root folder
    wxArrayString extensions;         // without dots, in order ("wav", "ewav")
    wxString title;                   // shown as the dialog's title
};

class Ux_korFileChooser {
public:
    virtual ~Ux_korFileChooser() = default;
    // Shows the dialog modally; the full path of the confirmed file, or an
    // empty text when the user left without choosing.
    virtual wxString chooseFile(const korFileChoiceRequest& request) = 0;
};

using korFileChooserFactory = std::function<std::unique_ptr<Ux_korFileChooser>()>;

// Installs the factory (an empty one removes it); returns the previous one.
korFileChooserFactory korSetFileChooserFactory(korFileChooserFactory factory);
// A new chooser from the installed factory, or null when none is installed.
std::unique_ptr<Ux_korFileChooser> korMakeFileChooser();
