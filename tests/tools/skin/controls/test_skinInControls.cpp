// The generated skin read and composed by the controls' own picture code:
// every knob's layers turn with the rotation compositor and show the pointer
// where the value puts it; film strips come from the shared cache as whole
// square frames; every push-button picture loads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "primitives/korBitmap/korBitmap.h"

namespace {

std::string skins() {
    const char* d = std::getenv("KESTRUNE_INSTALL_DIR");
    return std::string(d ? d : "share/kestrune") + "/skins/";
}
std::string named(const char* stem, int type) { return skins() + stem + std::to_string(type) + ".png"; }
bool exists(const std::string& p) { return std::ifstream(p).good(); }

std::shared_ptr<korBitmap> load(const std::string& path) {
    auto b = std::make_shared<korBitmap>(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_ANY);
    return b->isUsable() ? b : nullptr;
}

}  // namespace

TEST(GeneratedSkinInControls, KnobLayersTurnWithTheCompositor) {
    korBitmapInitImageHandlers();
    int knobs = 0;
    for (int type = 0; type <= 500; ++type) {
        if (!exists(named("knob_back_", type))) continue;
        ++knobs;
        const auto back = load(named("knob_back_", type));
        const auto rot = load(named("knob_rotate_", type));
        const auto over = load(named("knob_overlay_", type));
        const auto shadow = load(named("knob_rotateshadow_", type));
        ASSERT_TRUE(back && rot && over && shadow) << type;
        const int w = rot->width / 2;
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            SCOPED_TRACE("knob " + std::to_string(type) + " at " + std::to_string(t));
            // A graphite panel under the knob, the back plate, then the cap
            // turned as the knob turns it (4.71225 radians over the range).
            korBitmap face(w, w);
            for (int y = 0; y < w; ++y)
                for (int x = 0; x < w; ++x) {
                    uint8_t* p = face.pixelAt(x, y);
                    p[0] = p[1] = p[2] = 44;
                    p[3] = 255;
                }
            ASSERT_TRUE(face.drawShared(back, 0, 0, 1.0f));
            ASSERT_TRUE(face.drawRotatedShared(rot, over, shadow, static_cast<float>(4.71225 * t), 1.0f));
            // The cap covers the middle; the dark pointer sits on it where the
            // value points (225 degrees at the minimum, -45 at the maximum).
            EXPECT_GT(face.pixelAt(w / 2, w / 2)[2], 150);
            double sx = 0, sy = 0, sw = 0;
            for (int y = 0; y < w; ++y)
                for (int x = 0; x < w; ++x) {
                    const double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - w / 2.0, r = std::hypot(dx, dy);
                    if (r < 0.1 * w || r > 0.24 * w) continue;
                    const double dark = std::max(0.0, 120.0 - face.pixelAt(x, y)[2]);
                    sx += dark * dx;
                    sy += dark * dy;
                    sw += dark;
                }
            ASSERT_GT(sw, 0) << "no pointer drawn";
            const double angle = std::atan2(-sy, sx) * 180.0 / 3.14159265358979323846;
            const double nominal = 225.0 - 270.0 * t;
            const double diff = std::fmod(angle - nominal + 540.0, 360.0) - 180.0;
            EXPECT_LE(std::fabs(diff), 10.0) << "pointer at " << angle;  // turns the right way, from the right start
        }
    }
    EXPECT_GE(knobs, 4);
}

TEST(GeneratedSkinInControls, StripsAndButtonPicturesLoad) {
    korBitmapInitImageHandlers();
    int strips = 0;
    for (int type = 0; type <= 500; ++type) {
        const std::string strip = named("filmstrip_", type);
        if (!exists(strip)) continue;
        ++strips;
        korBitmap* s = korBitmap::acquireShared(wxString::FromUTF8(strip.c_str()));
        ASSERT_NE(s, nullptr) << strip;
        EXPECT_EQ(s->height % s->width, 0) << strip;
        EXPECT_GE(s->height / s->width, 32) << strip;
        korBitmap::releaseShared(s);
    }
    EXPECT_GE(strips, 4);
    EXPECT_EQ(korBitmap::sharedCount(), 0);
    int buttons = 0;
    for (int type = 0; type <= 500; ++type) {
        if (!exists(named("pushbutton_off_", type))) continue;
        ++buttons;
        const auto on = load(named("pushbutton_on_", type)), off = load(named("pushbutton_off_", type));
        ASSERT_TRUE(on && off) << type;
        EXPECT_EQ(on->width, off->width);
        EXPECT_EQ(on->height, off->height);
    }
    EXPECT_GE(buttons, 40);
}
