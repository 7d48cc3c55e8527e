#include "primitives/korGuiBridgeWx/korDialogKeys.h"

#include <wx/toplevel.h>

void korCloseOnEscape(wxTopLevelWindow* window) {
    if (!window) return;
    // Bound handlers come before the window's event table (a dialog's own
    // Escape rule would press a cancel or OK button, not the close box).
    window->Bind(wxEVT_CHAR_HOOK, [window](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_ESCAPE || event.GetModifiers() != wxMOD_NONE) {
            event.Skip();
            return;
        }
        window->Close();
    });
}
