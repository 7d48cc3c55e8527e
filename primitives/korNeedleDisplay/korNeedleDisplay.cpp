/*
 * Draws an analogue needle meter from layered pictures. Loading fetches the shared layers and
 * takes the control's picture size from layer 0; the first compose then merges the layers into a
 * back and a front buffer, shifted by the meter's position. Each compose draws back, needle and
 * front in that order, so only the needle is computed anew. The buffers are kept once built, so a
 * position or depth set later does not move the layers. The XML handler at the end creates the
 * control from a resource node.
 */
#include "primitives/korNeedleDisplay/korNeedleDisplay.h"

#include <algorithm>
#include <cmath>

#include "primitives/sessionlog/korPaths.h"

namespace {
// Its initialiser registers the XML handler at static initialisation; the value itself is not
// read.
[[maybe_unused]] const bool g_registered =
    korRegisterControlXmlHandlerClass<korNeedleDisplayXmlHandler>(KOR_XRC_NEEDLE_DISPLAY);
}  // namespace

korNeedleParallax korNeedleParallax::of(float p, int32_t depth) {
    korNeedleParallax s;
    // The offset runs from -depth at the left edge through 0 in the middle to +depth at the right.
    // With p = 75 and depth 2 it is 1, giving scaleX 2, frontX 1, reflectionX -7, reflectionY -2
    // and a strength of sqrt(0.5), about 0.71. The integer casts cut toward zero.
    const float o = (p - 50.0f) * float(depth) / 50.0f;
    s.scaleX = static_cast<int32_t>(2.0f * o);
    s.frontX = static_cast<int32_t>(o);
    s.reflectionX = static_cast<int32_t>(-7.0f * o);
    s.reflectionY = static_cast<int32_t>(-2.0f * std::fabs(o));
    s.reflectionStrength = std::sqrt(std::clamp(1.0f - std::fabs(p - 50.0f) / 50.0f, 0.0f, 1.0f));
    return s;
}

wxIMPLEMENT_DYNAMIC_CLASS(korNeedleDisplay, korControl);

korNeedleDisplay::korNeedleDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long style, const wxValidator& validator, const wxString& name)
    : korControl(parent, id, pos, size, style | wxNO_BORDER, validator, name) {}

korNeedleDisplay::~korNeedleDisplay() {
    frontBuffer.reset();
    backBuffer.reset();
    // The layers belong to the shared bitmap cache, so they are handed back to it and not deleted
    // here.
    for (int i = 4; i >= 0; --i)
        if (needleLayer[i]) korBitmap::releaseShared(needleLayer[i]);
}

void korNeedleDisplay::setDepthFactor(int32_t depth) { depthFactor = std::clamp(depth, 0, kMaxDepthFactor); }

bool korNeedleDisplay::loadBitmaps() {
    // One layer already held means loading has been done, so a repeated call acquires nothing
    // more.
    for (korBitmap* layer : needleLayer)
        if (layer) return false;
    const wxString folder = wxString::FromUTF8(korInstallFolder().c_str());
    for (int i = 0; i < 5; ++i)
        needleLayer[i] = korBitmap::acquireShared(
            wxString::Format("%s/%s/needle_layer%d_%d.png", folder, bitmapPath, i, static_cast<int>(type)));
    // Without layer 0 the picture keeps the size it has.
    if (needleLayer[0] && needleLayer[0]->isUsable()) pictureWidth = pictureHeight = needleLayer[0]->width;
    return true;
}

float korNeedleDisplay::needleAngle() const {
    // Angles are configured in degrees and converted to radians below. With -45 to 45 degrees, a
    // range of 0 to 100 and a value of 75, the result is 22.5 degrees, about 0.39 radians.
    const float degrees = minAngle + (maxAngle - minAngle) * value / (rangeMax - rangeMin);
    return static_cast<float>(degrees * 3.1415927 * 2.0 / 360.0);
}

korPointF korNeedleDisplay::needleTip(float a) const {
    // Picture y grows downward, hence the minus before the cosine: a pivot at (50, 90) with length
    // 60 puts the tip at (50, 30) for angle 0.
    return korPointF{needleX + needleLength * std::sin(a), needleY - needleLength * std::cos(a)};
}

void korNeedleDisplay::buildBuffers() {
    const korNeedleParallax s = korNeedleParallax::of(horizontalPosition, depthFactor);
    const int32_t W = pictureWidth, H = pictureHeight;
    if (!backBuffer) {
        backBuffer = std::make_shared<korBitmap>(W, H);
        if (needleLayer[0]) backBuffer->draw(needleLayer[0], 0, 0, 1.0f);
        if (needleLayer[1]) backBuffer->draw(needleLayer[1], s.scaleX, 0, 1.0f);
    }
    if (!frontBuffer) {
        frontBuffer = std::make_shared<korBitmap>(W, H);
        frontBuffer->fill(wxColour(255, 255, 255), false);
        if (needleLayer[2])
            frontBuffer->drawBitmap(needleLayer[2], s.reflectionX, s.reflectionY, s.reflectionStrength);
        if (needleLayer[4]) frontBuffer->draw(needleLayer[4], s.frontX, 0, 1.0f);
        korBitmap* panel = parentBackground ? *parentBackground : nullptr;
        if (panel && panel->isUsable() && needleLayer[3]) {
            // The relief needs the panel's pixels from under the meter, so that area is copied
            // first and the mask of layer 3 is applied to the copy. It moves with the scale by the
            // same scaleX.
            korBitmap relief(W, H);
            const wxPoint at = GetHandle() ? GetPosition() : wxPoint(0, 0);
            relief.copyRect(panel, 0, 0, W, H, at.x, at.y);
            relief.drawRelief(needleLayer[3], s.scaleX, 0);
            frontBuffer->draw(&relief, 0, 0, 1.0f);
        }
    }
}

bool korNeedleDisplay::OnDoComposeBitmap() {
    korBitmap* out = composedBitmap.get();
    if (!out) return false;
    buildBuffers();
    out->draw(backBuffer.get(), 0, 0, 1.0f);
    const float a = needleAngle();
    // An empty value range divides by zero and gives an infinite or NaN angle; the face is then
    // drawn without a needle.
    if (std::isfinite(a)) {
        const korPointF tip = needleTip(a);
        const wxColour black(0, 0, 0);
        // A faint copy three pixels lower goes in first as the needle's shadow, so the needle
        // itself lies over it.
        out->drawAntialiasedLine(needleX, needleY + 3.0f, tip.x, tip.y + 3.0f, black, 0.33f);
        out->drawAntialiasedLine(needleX, needleY, tip.x, tip.y, black, 1.0f);
    }
    out->draw(frontBuffer.get(), 0, 0, 1.0f);
    return true;
}

// ---------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(korNeedleDisplayXmlHandler, wxXmlResourceHandler);

bool korNeedleDisplayXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "korNeedleDisplay"); }

wxObject* korNeedleDisplayXmlHandler::DoCreateResource() {
    korNeedleDisplay* m = createControl<korNeedleDisplay>();
    applyAttributes(m, {"fValue", "BITMAP_PATH", "Type", "korToolTip"}, false);
    // Goes through the setter so that the value is bounded; the numbers further down are written
    // straight to their fields, and an absent one leaves the field's default.
    if (HasParam("DepthFactor")) m->setDepthFactor(static_cast<int32_t>(readWholeNumber("DepthFactor")));
    applyAttributes(m, {"fMin", "fMax"}, false);
    struct Number {
        const char* name;
        float korNeedleDisplay::*field;
    } numbers[] = {{"needlex", &korNeedleDisplay::needleX},     {"needley", &korNeedleDisplay::needleY},
                   {"needlelength", &korNeedleDisplay::needleLength}, {"fMinAngle", &korNeedleDisplay::minAngle},
                   {"fMaxAngle", &korNeedleDisplay::maxAngle}};
    for (const Number& n : numbers)
        if (HasParam(n.name)) m->*n.field = readNumber(n.name);
    finishControl(m);
    return m;
}
