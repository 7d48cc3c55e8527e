/*
 * Turns a value into a handle position on a track and pointer movement back into a value.
 * korSliderTrack holds the geometry and the pixel mappings, and the taper pair bends the travel.
 * Composing goes from value through taper to pixel, while dragging runs the same chain backwards,
 * so both directions have to stay exact inverses or the handle slips away from the pointer. The
 * handle pictures must be loaded before the track means anything, because their size sets its
 * thickness and travel.
 */
#include "primitives/korSlider/korSlider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {
const char* const kSource = "primitives/korSlider/korSlider";

[[maybe_unused]] const bool g_registered = korRegisterControlXmlHandlerClass<korSliderXmlHandler>(KOR_XRC_SLIDER);
}  // namespace

// ---------------------------------------------------------------------------
// Track geometry and taper

korSliderTrack korSliderTrack::of(bool vertical, bool hasLabel, int32_t W, int32_t H, int32_t hw, int32_t hh) {
    // A label shortens only a vertical track: H = 200 becomes y = 12 and height 176. A horizontal
    // track keeps its full width and just moves down by 12.
    korSliderTrack t;
    t.vertical = vertical;
    t.handleWidth = hw;
    t.handleHeight = hh;
    if (vertical) {
        t.width = hw;
        t.height = H;
        if (hasLabel) {
            t.y = 12;
            t.height = H - 24;
        }
    } else {
        t.width = W;
        t.height = hh;
        if (hasLabel) t.y = 12;
    }
    return t;
}

// The centre travels the track length less one handle, and t = 1 is the top of a vertical track.
// With y = 12, height 176 and a handle 20 high, t = 0.25 gives 12 + 10 + 0.75 * 156 = 139.
int32_t korSliderTrack::pixelOf(float t) const {
    const double p = vertical ? y + handleHeight / 2 + (1.0 - t) * (height - handleHeight)
                              : x + handleWidth / 2 + double(t) * (width - handleWidth);
    // Casting a NaN or an out-of-range double to int32_t is undefined, so such positions become
    // pixel 0.
    if (!std::isfinite(p) || std::fabs(p) > 1e9) return 0;
    return static_cast<int32_t>(p);
}

// Reverses pixelOf: for the same track, pixel 139 gives 139 - 10 - 12 = 117, then 117 / 156 =
// 0.75, and flipped for vertical 0.25.
float korSliderTrack::positionOf(int32_t p) const {
    const int32_t travel = vertical ? height - handleHeight : width - handleWidth;
    const int32_t from = vertical ? p - handleHeight / 2 - y : p - handleWidth / 2 - x;
    float along;
    if (travel != 0) {
        along = float(from) / float(travel);
    } else {  // no travel: infinite, or undefined at the centre itself
        along = from == 0 ? std::numeric_limits<float>::quiet_NaN()
                          : std::copysign(std::numeric_limits<float>::infinity(), float(from));
    }
    return vertical ? 1.0f - along : along;
}

// Painting and hit testing use the first, dragging the second; a change to one needs the matching
// change to the other.
float korSliderTaper(float t, float k) { return korLogTaperToDisplay(t, k); }
float korSliderUntaper(float t, float k) { return korLogTaperFromTravel(t, k); }

// ---------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(korSlider, korControl);

wxBEGIN_EVENT_TABLE(korSlider, korControl)
wxEND_EVENT_TABLE()

korSlider::korSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                     const wxValidator& validator, const wxString& name)
    : korControl(parent, id, pos, size, style | wxNO_BORDER, validator, name) {
    init();
}

korSlider::korSlider() { init(); }

// In a destructor this virtual call resolves to the slider's own version.
korSlider::~korSlider() { releaseBitmaps(); }

// Both constructors come through here, so a slider made by the XRC handler gets the same default
// text format: two decimals, a space and the unit.
void korSlider::init() { valuePrintf = "%.02f %s"; }

// The file names depend on the orientation, and loadBitmaps returns early while both pictures are
// held, so the old pair has to be released before loading.
void korSlider::setVertical(bool v) {
    vertical = v;
    releaseBitmaps();
    loadSkin();
}

// A label also moves the track, so the whole picture is marked out of date; OnDoComposeBitmap
// clears the mark.
void korSlider::setLabel(const wxString& text) {
    label = text;
    stale = true;
}

// Only the size across the travel is dictated by the handle; the length stays as it is. A
// horizontal handle 20 high with a label asks for 32, while a vertical label is taken out of the
// existing height.
wxSize korSlider::DoGetBestSize() const {
    wxSize size = GetSize();
    if (vertical)
        size.x = handleWidth;
    else
        size.y = handleHeight + (label.empty() ? 0 : 12);
    return size;
}

bool korSlider::releaseBitmaps() {
    topBitmap.reset();
    bottomBitmap.reset();
    return true;
}

void korSlider::applyHSLModifiers() {
    if (!topBitmap || !bottomBitmap) return;
    topBitmap->shiftHSL(hueShift, saturationShift, lightnessShift, 1.0f);
    bottomBitmap->shiftHSL(hueShift, saturationShift, lightnessShift, 1.0f);
}

// A picture without any alpha is made opaque; one with alpha is kept.
void korSlider::prepareAlpha(korBitmap* picture) {
    if (!picture || !picture->isUsable()) {
        korLogPrintf(kSource, __LINE__, KOR_LOG_ERROR, "Could not access raw data of bitmap");
        return;
    }
    // One non-zero alpha byte is enough to keep the channel: the break leaves the row and the loop
    // condition ends the scan. A channel of zeros counts as no alpha, since the picture would
    // otherwise be fully transparent.
    bool hasAlpha = false;
    for (int32_t y = 0; y < picture->height && !hasAlpha; ++y) {
        const uint8_t* p = picture->pixelAt(0, y);
        for (int32_t x = 0; x < picture->width; ++x, p += 4)
            if (p[KOR_A] != 0) {
                hasAlpha = true;
                break;
            }
    }
    if (hasAlpha) {
        korLogPrintf(kSource, __LINE__, KOR_LOG_STATUS, "Bitmap has alpha, leaving alpha channel untouced");
        return;
    }
    korLogPrintf(kSource, __LINE__, KOR_LOG_STATUS, "Bitmap has no alpha, solidifying alpha channel");
    picture->setAlpha(1.0f);
}

bool korSlider::loadBitmaps() {
    // If just one of the two is held, both are read again.
    if (topBitmap && bottomBitmap) return false;
    const wxString folder = wxString::FromUTF8(korInstallFolder().c_str());
    const char* const top = vertical ? "%s/%s/slider_%d_top.png" : "%s/%s/slider_%d_h_top.png";
    const char* const bottom = vertical ? "%s/%s/slider_%d_bottom.png" : "%s/%s/slider_%d_h_bottom.png";
    topBitmap = std::make_shared<korBitmap>(wxString::Format(top, folder, bitmapPath, type), wxBITMAP_TYPE_ANY);
    bottomBitmap =
        std::make_shared<korBitmap>(wxString::Format(bottom, folder, bitmapPath, type), wxBITMAP_TYPE_ANY);
    // The top picture alone gives the handle size, so the bottom one should match it. An unusable
    // top picture gives a handle of 0 x 0.
    handleWidth = topBitmap->isUsable() ? topBitmap->width : 0;
    handleHeight = topBitmap->isUsable() ? topBitmap->height : 0;
    if (topBitmap->isUsable()) prepareAlpha(topBitmap.get());
    if (bottomBitmap->isUsable()) prepareAlpha(bottomBitmap.get());
    return true;
}

korSliderTrack korSlider::track() const {
    return korSliderTrack::of(vertical, !label.empty(), pictureWidth, pictureHeight, handleWidth, handleHeight);
}

void korSlider::updateTrack() {
    const korSliderTrack t = track();
    trackX = t.x;
    trackY = t.y;
    trackWidth = t.width;
    trackHeight = t.height;
}

bool korSlider::OnDoComposeBitmap() {
    updateTrack();
    korBitmap* out = composedBitmap.get();
    if (!out) return false;
    const int32_t tx = trackX, ty = trackY, tw = trackWidth, th = trackHeight;
    const int32_t hw = handleWidth, hh = handleHeight;
    // This can only happen on a horizontal track, as a vertical one is exactly as wide as its
    // handle. Returning here leaves stale set.
    if (tw < hw) return false;
    // The groove runs only as far as the handle's centre can go, starting and ending half a handle
    // inside the track.
    if (vertical)
        out->shadeRectEdges(wxRect(tw / 2 + tx - 1, hh / 2 + ty, 2, th - hh), 64);
    else
        out->shadeRectEdges(wxRect(hw / 2 + tx, ty + th / 2 - 1, tw - hw, 3), 64);
    out->shadeRectEdges(wxRect(tx + 3, ty + 3, tw - 5, th - 5), 64);

    const float t = korSliderTaper(getNormalisedValue(), logFactor);
    if (vertical) {
        const int32_t travel = th - hh;
        const double raw = (1.0 - t) * travel;
        int32_t offset = std::isfinite(raw) && std::fabs(raw) < 1e9 ? static_cast<int32_t>(raw) : 0;
        // Keeps the handle inside the track; the inner max covers a track shorter than its handle,
        // where travel is negative and clamp would get its bounds in the wrong order.
        offset = std::clamp(offset, 0, std::max(travel, 0));
        out->draw(topBitmap.get(), tx, ty + offset, opacity);
        // The bottom picture goes over the top one and fades out as t rises: at t = 1 only the top
        // picture shows, at t = 0 the bottom one lies over it at full opacity.
        out->draw(bottomBitmap.get(), tx, ty + offset, (1.0f - t) * opacity);
    } else {
        const double raw = double(t) * (tw - hw);
        const int32_t offset = std::isfinite(raw) && std::fabs(raw) < 1e9 ? static_cast<int32_t>(raw) : 0;
        out->drawCrossfadeRect(topBitmap.get(), bottomBitmap.get(), t, tx + offset, ty, -1, -1, 0, 0, opacity);
    }

    out->textColour = GetForegroundColour();
    if (!label.empty()) {
        out->fontBold = boldText;
        // The value as the user reads it (inverted sliders show it un-mirrored).
        const wxString text =
            wxString::FromUTF8(korFormatValue(valuePrintf.utf8_string(), shownValue(), unit.utf8_string()).c_str());
        int32_t w = 0;
        if (vertical) {
            // Tries 12, 11 and 10 pixels and takes the first that fits the handle's width, or 10
            // if none does. It also leaves the measured width in w, which the centring below uses,
            // so each call must come right before its drawText.
            auto fitted = [&](const wxString& s) {
                for (int32_t h : {12, 11, 10}) {
                    out->fontHeight = h;
                    out->getTextExtent(s, w, nullptr);
                    if (w <= hw) return;
                }
                out->fontHeight = 10;
                out->getTextExtent(s, w, nullptr);
            };
            fitted(label);
            out->drawText(label, hw / 2 - w / 2, ty + th - 1, opacity);
            fitted(text);
            out->drawText(text, hw / 2 - w / 2, ty - 12, opacity);
        } else {
            out->fontHeight = 12;
            out->drawText(label, 3, ty - 12, opacity);
            out->getTextExtent(text, w, nullptr);
            // Right-aligned, ending 4 pixels before the end of the track.
            out->drawText(text, tx + tw - w - 4, ty - 12, opacity);
        }
    }
    stale = false;
    return true;
}

void korSlider::OnLDownControl(wxMouseEvent& event) {
    updateTrack();
    pressX = event.GetX();
    pressY = event.GetY();
    const korSliderTrack t = track();
    const int32_t c = t.pixelOf(korSliderTaper(getNormalisedValue(), logFactor));
    const wxRect handle = vertical ? wxRect(0, c - handleHeight / 2, handleWidth + 1, 2 * (handleHeight / 2) + 1)
                                   : wxRect(c - handleWidth / 2, trackY, 2 * (handleWidth / 2) + 1, handleHeight + 1);
    // Remembers how far from the handle's centre it was gripped, so it does not jump when dragging
    // starts. Pressed at 145 with the centre at 139, the offset is 6, and a pointer at 150 then
    // puts the centre at 144.
    if (handle.Contains(pressX, pressY)) grabOffset = (vertical ? pressY : pressX) - c;
}

void korSlider::OnDragControl(wxMouseEvent& event) {
    if (!buttonDown) return;
    updateTrack();
    const int32_t p = (vertical ? event.GetY() : event.GetX()) - grabOffset;
    float t = korSliderUntaper(track().positionOf(p), logFactor);
    // Mirrors the position back before it is turned into a value.
    if (inverted) t = 1.0f - t;
    const float v = denormalise(t);
    setValue(v);
    dispatchValueEvent(v, false);
    stale = true;
    Refresh(true);
}

void korSlider::sendValueEvent() { dispatchValueEvent(value, true); }

// ---------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(korSliderXmlHandler, wxXmlResourceHandler);

bool korSliderXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "korSlider"); }

wxObject* korSliderXmlHandler::DoCreateResource() {
    korSlider* s = createControl<korSlider>();
    applyAttributes(s, {"midiAware", "fLog"}, false);
    // Orientation and label go through their setters for the side effects: the first reloads the
    // pictures, the second marks the composed one stale. Without these parameters the slider is
    // vertical and has no label.
    if (HasParam("IsVertical")) s->setVertical(readFlag("IsVertical"));
    applyAttributes(s, {"fMin", "fMax", "fValue", "BITMAP_PATH", "Type"}, false);
    if (HasParam("Label")) s->setLabel(readText("Label"));
    applyAttributes(s, {"ValuePrintf"}, false);
    finishControl(s);
    return s;
}
