/*
 * Builds a throwaway skin on disk for GUI tests: the constructor makes a temporary root, points
 * the global install folder at it and paints PNG pictures for the controls into it. Pictures are
 * generated in code, mostly from one shaded-plate helper, and saved through a shared write step.
 * Tests can then create a control from an XRC snippet written under the same root, or ask for a
 * generated background. The destructor unloads the last snippet, restores the earlier install
 * folder and deletes the root, so the fixture must outlive whatever still reads those files.
 */
#include "tests/guikit/korFixtureSkin.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <wx/xrc/xmlres.h>

#include "primitives/korControl/korControlXml.h"
#include "primitives/sessionlog/korPaths.h"

namespace {
// A rounded, shaded plate of colour c with a soft top-left light.
korBitmap plate(int32_t w, int32_t h, const wxColour& c, int32_t radius, float light) {
    korBitmap b(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Distance past the inner rectangle that is inset by the radius; it is zero on both
            // axes inside it, so only corner pixels combine dx and dy.
            const float dx = std::max({0.0f, float(radius - x), float(x - (w - 1 - radius))});
            const float dy = std::max({0.0f, float(radius - y), float(y - (h - 1 - radius))});
            const float d = std::sqrt(dx * dx + dy * dy);
            // Gives a soft edge about one pixel wide. With radius 3, pixel (0,0) has d = 4.24 and
            // alpha 0, (1,1) has d = 2.83 and alpha 0.67, and a straight edge has d = 3 and alpha
            // 0.5.
            const float a = std::clamp(float(radius) + 0.5f - d, 0.0f, 1.0f);
            const float shade = 1.0f + light * (0.5f - float(x + y) / float(w + h));
            uint8_t* p = b.pixelAt(x, y);
            // Colour is stored without being scaled by alpha.
            p[KOR_R] = korStore(c.Red() * shade);
            p[KOR_G] = korStore(c.Green() * shade);
            p[KOR_B] = korStore(c.Blue() * shade);
            p[KOR_A] = korStore(a * 255.0f);
        }
    return b;
}
}  // namespace

korFixtureSkin::korFixtureSkin() {
    // Must be a writable array, because mkdtemp replaces the X characters in place.
    char t[] = "/tmp/korFixtureSkinXXXXXX";
    root = mkdtemp(t);
    std::filesystem::create_directories(folder());
    // Read before the switch below, otherwise the destructor would restore the temporary folder.
    m_previousInstall = korInstallFolder();
    korSetInstallFolder(root);

    // Slider handles: a cream cap with a dark line, lit at the top end.
    for (bool horizontal : {false, true}) {
        const int32_t w = horizontal ? kHandleHeight : kHandleWidth, h = horizontal ? kHandleWidth : kHandleHeight;
        korBitmap top = plate(w, h, wxColour(236, 226, 200), 3, 0.4f);
        korBitmap bottom = plate(w, h, wxColour(200, 186, 160), 3, 0.4f);
        for (korBitmap* b : {&top, &bottom})
            b->fillRect(wxColour(40, 36, 30), horizontal ? w / 2 - 1 : 2, horizontal ? 2 : h / 2 - 1,
                        horizontal ? w / 2 + 1 : w - 2, horizontal ? h - 2 : h / 2 + 1, 0, 0, w, h);
        const std::string stem = horizontal ? "slider_0_h_" : "slider_0_";
        write(top, stem + "top.png");
        write(bottom, stem + "bottom.png");
    }
    // Push buttons: Type 0 with both pictures (a lit jewel when on), Type 1
    // with the off picture only.
    korBitmap off = plate(kButtonSize, kButtonSize, wxColour(70, 72, 76), 5, 0.6f);
    korBitmap on = plate(kButtonSize, kButtonSize, wxColour(70, 72, 76), 5, 0.6f);
    korBitmap jewel = plate(10, 10, wxColour(255, 170, 60), 5, 0.8f);
    korBitmap dark = plate(10, 10, wxColour(90, 60, 30), 5, 0.8f);
    on.draw(&jewel, 9, 9, 1.0f);
    off.draw(&dark, 9, 9, 1.0f);
    write(on, "pushbutton_on_0.png");
    write(off, "pushbutton_off_0.png");
    write(off, "pushbutton_off_1.png");
    // Perspective button: pictures at 4x, a strip of 8 views per state
    // (Shape 5) and a strip of a single frame (Shape 6).
    const int32_t P = 4 * kPerspectiveSize;
    korBitmap pOn(P, P), pOff(P, P);
    korBitmap ring = plate(P / 2, P / 2, wxColour(250, 190, 90), P / 4, 0.5f);
    korBitmap ringOff = plate(P / 2, P / 2, wxColour(120, 110, 100), P / 4, 0.5f);
    pOn.draw(&ring, P / 4, P / 4, 1.0f);
    pOff.draw(&ringOff, P / 4, P / 4, 1.0f);
    write(pOn, "perspectivebutton_on_0.png");
    write(pOff, "perspectivebutton_off_0.png");
    const int32_t S = kPerspectiveSize;
    korBitmap strip(S, S * 2 * kStripViews);
    // Frames are stacked downwards, S pixels each: the first kStripViews are unlit, the rest are
    // the same views lit.
    for (int32_t k = 0; k < 2 * kStripViews; ++k) {
        const bool lit = k >= kStripViews;
        const int32_t view = k % kStripViews;
        korBitmap body = plate(S - 4, S - 4, lit ? wxColour(110, 100, 86) : wxColour(84, 86, 90), 6, 0.6f);
        // The plate shifts sideways with the view so frames can be told apart. With 8 views, x
        // runs from 0 to 3; the division truncates towards zero, so views 3, 4 and 5 all land on x
        // = 2.
        strip.draw(&body, 2 + (view - kStripViews / 2) / 2, 2 + k * S, 1.0f);
    }
    write(strip, "filmstrip_5.png");
    write(plate(S, S, wxColour(90, 90, 96), 6, 0.6f), "filmstrip_6.png");
    // Text display: dark glass and a soft reflection over its top half.
    korBitmap glass = plate(160, 100, wxColour(24, 40, 34), 4, 0.3f);
    glass.drawBevel(wxRect(0, 0, 160, 100), wxColour(40, 60, 50), true);
    write(glass, "textdisplay_background_0.png");
    korBitmap shine(160, 100);
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 160; ++x) {
            uint8_t* p = shine.pixelAt(x, y);
            p[KOR_R] = p[KOR_G] = p[KOR_B] = 255;
            // Alpha fades from 28 on the top row to about 0.6 on row 49.
            p[KOR_A] = korStore(28.0f * (1.0f - y / 50.0f));
        }
    write(shine, "textdisplay_highlight_0.png");
    // A picture for the static bitmap.
    korBitmap logo = plate(48, 20, wxColour(200, 60, 40), 4, 0.5f);
    logo.fillRect(wxColour(250, 240, 220), 8, 9, 40, 11, 0, 0, 48, 20);
    write(logo, "logo.png");
}

korFixtureSkin::~korFixtureSkin() {
    if (!m_xrc.empty()) wxXmlResource::Get()->Unload(wxString::FromUTF8(m_xrc.c_str()));
    korSetInstallFolder(m_previousInstall);
    // The error_code overload reports a failed delete here instead of throwing out of a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

bool korFixtureSkin::write(const korBitmap& picture, const std::string& name) const {
    return korSavePng(picture, wxString::FromUTF8((folder() + "/" + name).c_str()));
}

korBitmapPtr korFixtureSkin::panelBackground(int32_t w, int32_t h) {
    auto b = std::make_shared<korBitmap>(w, h);
    // A fixed seed makes every call with the same size give the same picture.
    uint32_t seed = 12345;
    for (int32_t y = 0; y < h; ++y) {
        seed = seed * 1103515245u + 12345u;
        // Drawn once per row, so the grain forms horizontal streaks; four bits give -7.5 to 7.5,
        // or 6 levels either way after scaling.
        const float grain = float((seed >> 16) & 15) - 7.5f;
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = b->pixelAt(x, y);
            const float v = 52.0f + grain * 0.8f + 10.0f * (1.0f - float(x + y) / float(w + h));
            p[KOR_R] = korStore(v);
            p[KOR_G] = korStore(v + 2.0f);
            p[KOR_B] = korStore(v + 5.0f);
            p[KOR_A] = 255;
        }
    }
    return b;
}

// The attributes text goes into the XML unescaped, as the content of the object element, so it
// must be well-formed. Returns null when the resource fails to load.
wxObject* korFixtureSkin::loadXrc(wxWindow* parent, const std::string& className, const std::string& attributes) {
    korAddXmlHandlersOnce(wxXmlResource::Get());
    // Every snippet uses the name IDS_FIXTURE, so the previous one is unloaded before its path is
    // overwritten, leaving no older object to match.
    if (!m_xrc.empty()) wxXmlResource::Get()->Unload(wxString::FromUTF8(m_xrc.c_str()));
    m_xrc = root + "/panel" + std::to_string(++m_loads) + ".xrc";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before Load reads it.
    std::ofstream(m_xrc) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resource version=\"2.3.0.1\">\n"
                            "<object class=\""
                         << className << "\" name=\"IDS_FIXTURE\">" << attributes << "</object>\n</resource>\n";
    if (!wxXmlResource::Get()->Load(wxString::FromUTF8(m_xrc.c_str()))) return nullptr;
    return wxXmlResource::Get()->LoadObject(parent, "IDS_FIXTURE", wxString::FromUTF8(className.c_str()));
}
