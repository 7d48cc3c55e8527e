/*
 * Draws a push button whose look depends on where it sits across its parent. Loading picks the on
 * and off pictures and sets the control's size to a quarter of theirs. Composing fetches the film
 * strip on demand, makes the small pictures once, blends two strip frames as the body and draws
 * the picture for the current state on top. The strip's view is worked out at each compose, while
 * the small pictures keep the offset they were made with. The XML handler adds the strip's number
 * to the push button's attributes.
 */
#include "primitives/korPerspectiveButton/korPerspectiveButton.h"

#include <algorithm>
#include <cmath>

#include "primitives/sessionlog/korPaths.h"

namespace {
[[maybe_unused]] const bool g_registered = korRegisterControlXmlHandlerClass<korPerspectiveButtonXmlHandler>(KOR_XRC_PERSPECTIVE_BUTTON);

// Where the button sits across its parent, 0..1; the middle without width.
double across(int32_t px, int32_t pw) { return pw > 0 ? double(px) / double(pw) : 0.5; }
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(korPerspectiveButton, korPushButton);

korPerspectiveButton::korPerspectiveButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                           long style, const wxValidator& validator, const wxString& name)
    : korPushButton(parent, id, pos, size, style, validator, name) {}

korPerspectiveButton::korPerspectiveButton() = default;

korPerspectiveButton::~korPerspectiveButton() {
    smallOnBitmap.reset();
    smallOffBitmap.reset();
    // The strip came from the shared cache and goes back there; the small pictures are this
    // button's own.
    korBitmap::releaseShared(filmStrip);
    filmStrip = nullptr;
}

korPerspectiveView korPerspectiveButton::viewFor(int32_t frames, bool on, int32_t px, int32_t pw) {
    korPerspectiveView v;
    if (frames < 1) return v;
    v.valid = true;
    if (frames < 2) return v;  // one view for both states
    const int32_t half = frames / 2;
    // The position is spread over the half - 1 gaps between the views of one state. With 10
    // frames, px 150 and pw 400, f is 4 * 0.375 = 1.5, so frames 1 and 2 are blended with weight
    // 0.5 each, or 6 and 7 when on. An odd last frame is not used.
    const double f = (half - 1) * across(px, pw);
    const double i = std::floor(f);
    v.weight = static_cast<float>(1.0 - (f - i));
    // Bounded as a double first, since converting an out-of-range double to an integer is
    // undefined. The second clamp keeps a button outside its parent on the edge views, and at the
    // right edge both frames are the last one.
    const int32_t a = std::clamp(static_cast<int32_t>(std::clamp(i, -1e6, 1e6)), 0, half - 1);
    const int32_t b = std::clamp(a + 1, 0, half - 1);
    v.frameA = on ? half + a : a;
    v.frameB = on ? half + b : b;
    return v;
}

int32_t korPerspectiveButton::parallaxOffset(int32_t px, int32_t pw, int32_t pictureWidth) {
    // The shift is at most 0.6 of the given width from edge to edge. For a width of 100 it is 30
    // at the left edge, 0 in the middle and -30 at the right, so the picture moves against the
    // button's position.
    const double maxShift = pictureWidth * 6.0 / 10.0;
    const double offset = -(across(px, pw) - 0.5) * maxShift;
    if (!std::isfinite(offset) || std::fabs(offset) > 1e6) return 0;
    return static_cast<int32_t>(offset);
}

void korPerspectiveButton::positionInParent(int32_t& px, int32_t& pw) const {
    px = GetPosition().x;
    // A button without a parent reports width 0, which counts as the middle.
    pw = GetParent() ? GetParent()->GetSize().x : 0;
}

bool korPerspectiveButton::loadBitmaps() {
    if (onBitmap || offBitmap) return false;
    const wxString folder = wxString::FromUTF8(korInstallFolder().c_str());
    const wxString onName = wxString::Format("%s/%s/perspectivebutton_on_%d.png", folder, bitmapPath, type);
    const wxString offName = wxString::Format("%s/%s/perspectivebutton_off_%d.png", folder, bitmapPath, type);
    const bool hasOn = korBitmap::fileExists(onName), hasOff = korBitmap::fileExists(offName);
    // With neither file present, 1 x 1 placeholders stand in. They also make the check at the top
    // treat the button as loaded, so the files are not looked for again.
    if (!hasOn && !hasOff) {
        onBitmap = std::make_shared<korBitmap>(1, 1);
        offBitmap = std::make_shared<korBitmap>(1, 1);
        pictureWidth = pictureHeight = 1;
        return true;
    }
    // When one state has no file, it borrows the other state's picture.
    onBitmap = std::make_shared<korBitmap>(hasOn ? onName : offName, wxBITMAP_TYPE_ANY);
    offBitmap = std::make_shared<korBitmap>(hasOff ? offName : onName, wxBITMAP_TYPE_ANY);
    pictureWidth = onBitmap->width / 4;
    pictureHeight = onBitmap->height / 4;
    return true;
}

// The picture drawn shifted, then halved twice.
korBitmapPtr korPerspectiveButton::reduced(const korBitmap* picture, int32_t offset) {
    // Turns away the 1 x 1 placeholders, which cannot be halved twice.
    if (!picture || picture->width < 5) return nullptr;
    korBitmap shifted(picture->width, picture->height);
    // Shifting at full size, before the reduction, lets the result move by fractions of a control
    // pixel: 30 pixels here become 7.5 after both halvings.
    shifted.draw(picture, offset, 0, 1.0f);
    korBitmap half(picture->width / 2, picture->height / 2);
    half.downscale2x(&shifted);
    auto quarter = std::make_shared<korBitmap>(picture->width / 4, picture->height / 4);
    quarter->downscale2x(&half);
    return quarter->isUsable() ? quarter : nullptr;
}

bool korPerspectiveButton::OnDoComposeBitmap() {
    // A shapeID of -1 means no strip. While the file is absent the pointer stays null, and the
    // next compose looks again.
    if (!filmStrip && shapeID != -1) {
        const wxString name = wxString::Format("%s/%s/filmstrip_%d.png", wxString::FromUTF8(korInstallFolder().c_str()),
                                               bitmapPath, shapeID);
        if (korBitmap::fileExists(name)) filmStrip = korBitmap::acquireShared(name);
    }
    int32_t px = 0, pw = 0;
    positionInParent(px, pw);
    const int32_t offset = parallaxOffset(px, pw, pictureWidth);
    if (!smallOnBitmap) smallOnBitmap = reduced(onBitmap.get(), offset);
    if (!smallOffBitmap) smallOffBitmap = reduced(offBitmap.get(), offset);

    if (filmStrip && filmStrip->isUsable() && composedBitmap) {
        const int32_t W = filmStrip->width;
        // Frames are squares stacked downward, so height over width is their number: a 64 x 640
        // strip holds 10, and frame n starts at y = n * 64.
        const int32_t frames = W > 0 ? filmStrip->height / W : 0;
        positionInParent(px, pw);
        const korPerspectiveView v = viewFor(frames, state, px, pw);
        if (v.valid)
            composedBitmap->drawCrossfade(filmStrip, filmStrip, v.weight, 0, 0, W, W, 0, v.frameA * W, 0,
                                          v.frameB * W, opacity);
    }
    // Drawn after the strip so that the button's own picture lies over the body.
    if (composedBitmap) composedBitmap->draw(state ? smallOnBitmap.get() : smallOffBitmap.get(), 0, 0, opacity);
    return true;
}

// ---------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(korPerspectiveButtonXmlHandler, korPushButtonXmlHandler);

bool korPerspectiveButtonXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "korPerspectiveButton"); }

wxObject* korPerspectiveButtonXmlHandler::DoCreateResource() {
    korPerspectiveButton* b = createControl<korPerspectiveButton>();
    applyButtonAttributes(b);
    // Without this attribute shapeID stays -1 and only the button's own pictures are drawn.
    if (HasParam("ShapeID")) b->shapeID = static_cast<int32_t>(readWholeNumber("ShapeID"));
    finishControl(b);
    return b;
}
