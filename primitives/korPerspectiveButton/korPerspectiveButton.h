// korPerspectiveButton: a push button whose body comes from a film strip of
// views ("filmstrip_<ShapeID>.png": square frames, the first half off, the
// second half on, left edge to right edge of the parent), picked and
// blended by where the button sits in its parent. Its own pictures
// ("perspectivebutton_on/off_<Type>.png") are drawn at four times the
// control's size, shifted by a parallax offset once and reduced 4x for
// anti-aliasing. Everything else is the push button's.
#pragma once
#include <cstdint>

#include "primitives/korPushButton/korPushButton.h"

// The two body frames to blend and the weight of the first; a pure part.
struct korPerspectiveView {
    int32_t frameA = 0;
    int32_t frameB = 0;
    float weight = 1.0f;
    bool valid = false;  // false: the strip holds no frame
};

class korPerspectiveButton : public korPushButton {
public:
    korPerspectiveButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize, long style = 0,
                         const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    korPerspectiveButton();
    ~korPerspectiveButton() override;

    // The view of a strip of `frames` frames for a button at x = px in a
    // parent pw wide. A strip of one frame shows it in both states; a parent
    // without width counts as the middle.
    static korPerspectiveView viewFor(int32_t frames, bool on, int32_t px, int32_t pw);
    // Sideways shift of the full-size pictures, in their pixels.
    static int32_t parallaxOffset(int32_t px, int32_t pw, int32_t pictureWidth);

    bool loadBitmaps() override;
    bool OnDoComposeBitmap() override;

    int32_t shapeID = -1;
    korBitmap* filmStrip = nullptr;
    korBitmapPtr smallOnBitmap;
    korBitmapPtr smallOffBitmap;

private:
    void positionInParent(int32_t& px, int32_t& pw) const;
    static korBitmapPtr reduced(const korBitmap* picture, int32_t offset);

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(korPerspectiveButton);
};

class korPerspectiveButtonXmlHandler : public korPushButtonXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(korPerspectiveButtonXmlHandler);
};
