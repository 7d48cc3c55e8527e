// A small skin of the control tests, drawn with korBitmap and written into
// a folder of its own: "<root>/skin/..." with the pictures the slider, the
// push and perspective buttons, the text display and the static bitmap
// load, and a brushed-metal panel background. The installation folder is
// pointed at <root> while the object lives.
#pragma once
#include <string>

#include <wx/window.h>

#include "primitives/korBitmap/korBitmap.h"

class korFixtureSkin {
public:
    korFixtureSkin();
    ~korFixtureSkin();
    korFixtureSkin(const korFixtureSkin&) = delete;
    korFixtureSkin& operator=(const korFixtureSkin&) = delete;

    std::string root;                       // the installation folder of the test
    std::string folder() const { return root + "/skin"; }  // BITMAP_PATH "skin"
    // The panel background (graphite, fine horizontal grain), w x h.
    static korBitmapPtr panelBackground(int32_t w, int32_t h);
    // Writes a picture under the skin folder.
    bool write(const korBitmap& picture, const std::string& name) const;

    // Loads one object of the class with the given attribute elements from a
    // resource file written for it (handlers added first).
    wxObject* loadXrc(wxWindow* parent, const std::string& className, const std::string& attributes);

    // Sizes of the pictures written.
    static constexpr int32_t kHandleWidth = 24, kHandleHeight = 14;
    static constexpr int32_t kButtonSize = 28;
    static constexpr int32_t kPerspectiveSize = 32;  // on the panel; files are 4x
    static constexpr int32_t kStripViews = 8;        // per state

private:
    std::string m_previousInstall;
    std::string m_xrc;
    int m_loads = 0;
};
