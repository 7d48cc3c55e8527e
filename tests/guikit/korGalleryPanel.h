// What the gallery tests share: a 640 x 300 panel that paints its background
// picture whole (the controls on it copy their part of it), and the check
// that a panel built and destroyed many times leaves no window, X window or
// shared picture behind.
#pragma once
#include <functional>

#include <wx/panel.h>

#include "primitives/korControl/korControl.h"

class korGalleryPanel : public wxPanel {
public:
    // The brushed metal of the fixture skin, with `picture` copied over it
    // when it is given and usable.
    explicit korGalleryPanel(wxWindow* parent, const korBitmapPtr& picture = nullptr);
    // The control composes over this panel's background, in the engraving
    // colour.
    template <class T>
    T* add(T* control) {
        control->parentBackground = &raw;
        control->SetForegroundColour(wxColour(236, 228, 206));
        return control;
    }
    korBitmapPtr background;
    korBitmap* raw = nullptr;
};

// One round first (the toolkit keeps a hidden window it makes once), then
// `rounds` rounds of build, `poke` (every tenth round), paint and destroy:
// the shared pictures go back to none each time and the window counts end
// where they began.
void korExpectRebuiltWithoutLeaks(const std::function<korGalleryPanel*()>& build,
                                  const std::function<void(korGalleryPanel*)>& poke, int rounds = 50);
