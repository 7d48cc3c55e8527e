/*
 * Draws knobs from a strip of ready-made frames. The resource handlers fill in the attributes,
 * loadBitmaps finds the pictures and derives the frame size and count, and a compose turns the
 * knob's value into two neighbouring frames to blend. The base class does the loading, the label
 * rendering and the frame drawing; the two controls supply the frame size and place their labels.
 * Label pictures are kept between composes and contain a copy of the background, so a compose
 * renders them before it draws anything, and renews them only when they are stale or the geometry
 * changed.
 */
#include "primitives/korFilmStrip/korFilmStrip.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>
#include <wx/filename.h>

#include "primitives/sessionlog/korPaths.h"

namespace {
// The initialisers run for their side effect: they register the handlers, and the variables only
// give the calls a place at namespace scope.
[[maybe_unused]] const bool g_registered1 =
    korRegisterControlXmlHandlerClass<korFilmStripControlXmlHandler>(KOR_XRC_FILM_STRIP);
[[maybe_unused]] const bool g_registered2 =
    korRegisterControlXmlHandlerClass<korFilmStripControl2XmlHandler>(KOR_XRC_FILM_STRIP2);

bool isFile(const wxString& name) { return wxFileName::FileExists(name); }
}  // namespace

// With p = 0.3 and 5 frames, x is 1.2, so frame 1 shows at 0.8 and frame 2 at 0.2. At p = 1 both
// indexes are the last frame and the weight is 0. A strip without frames gives zeros, and a
// position that is not finite counts as 0.
korFilmFrames korFilmFrames::at(float p, int32_t count) {
    korFilmFrames f;
    if (count <= 0) return f;
    const double x = std::isfinite(p) ? double(p) * (count - 1) : 0.0;
    // Bounding x before the cast below keeps a huge position from overflowing int32_t.
    const double i = std::floor(std::clamp(x, -1.0, double(count)));
    f.weight = static_cast<float>(std::clamp(x, -1.0, double(count)) - i);
    f.first = std::clamp(static_cast<int32_t>(i), 0, count - 1);
    f.second = std::clamp(f.first + 1, 0, count - 1);
    return f;
}

// ---------------------------------------------------------------------------
// Shared part

korFilmStripBase::korFilmStripBase(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long style, const wxValidator& validator, const wxString& name)
    : korKnob(parent, id, pos, size, style, validator, name) {}

// The strip belongs to the shared cache, so it is released there and not deleted; the backdrop is
// the control's own copy.
korFilmStripBase::~korFilmStripBase() {
    backdrop.reset();
    if (strip) korBitmap::releaseShared(strip);
    strip = nullptr;
}

// The text of a number has at least one digit, so pop_back never meets an empty string.
std::string korFilmStripBase::decorationKey(int32_t number) {
    std::string key = std::to_string(number);
    key.pop_back();
    return key + "x";
}

// horizontalPosition is a percentage with 50 as the middle: at 75 with an effect of 0.4 the factor
// is 1 - 25 * 0.4 / 50 = 0.8.
float korFilmStripBase::colorDepthFactor() const {
    return 1.0f - std::fabs(horizontalPosition - 50.0f) * colorDepthEffect / 50.0f;
}

void korFilmStripBase::setColorDepthEffect(float effect) {
    colorDepthEffect = std::isfinite(effect) ? std::clamp(effect, 0.0f, 1.0f) : 0.0f;
}

// This only stores the size; a label already rendered keeps its old height until it is rendered
// again.
void korFilmStripBase::setLabelSize(int32_t size) { labelSize = std::clamp(size, kMinLabelSize, kMaxLabelSize); }

// Returns true only for the call that loads the strip. A repeated call stops at once, so the
// backdrop is not darkened a second time here.
bool korFilmStripBase::loadBitmaps() {
    if (strip) return false;
    const wxString folder = wxString::FromUTF8(korInstallFolder().c_str());
    for (const char* format : {"%s/%s/filmstrip_%d.png", "%s/%s/filmstrip_%d.aeg"}) {
        const wxString name = wxString::Format(format, folder, bitmapPath, type);
        if (!strip && isFile(name)) strip = korBitmap::acquireShared(name);
    }
    // An alternative decoration type replaces Type in the decade key only; the strip and the
    // backdrop of the exact Type still come from Type.
    const wxString key = decorationKey(alternativeDecorationType >= 0 ? alternativeDecorationType : type);
    const wxString backdrops[] = {
        wxString::Format("%s/%s/filmstrip_%d_b.png", folder, bitmapPath, type),
        wxString::Format("%s/%s/filmstrip_%d_b.aeg", folder, bitmapPath, type),
        wxString::Format("%s/%s/filmstrip_%s_b.png", folder, bitmapPath, key),
        wxString::Format("%s/%s/filmstrip_%s_b.aeg", folder, bitmapPath, key),
    };
    // Candidates run from the exact Type to its decade, and the first usable picture wins. An
    // unusable one is replaced by the next file that exists.
    for (const wxString& name : backdrops)
        if ((!backdrop || !backdrop->isUsable()) && isFile(name))
            backdrop = std::make_shared<korBitmap>(name, wxBITMAP_TYPE_ANY);
    if (!strip) return false;
    // frameSize reads the strip and may read the backdrop, so both have to be loaded by now. A
    // strip 64 wide and 640 high with square frames holds 10 frames; a remainder too short for a
    // frame is ignored.
    const wxSize frame = frameSize();
    pictureWidth = frame.x;
    pictureHeight = frame.y;
    frameHeight = frame.y;
    frameCount = frame.y > 0 ? strip->height / frame.y : 0;
    if (backdrop && backdrop->isUsable()) {
        const float c = colorDepthFactor();
        backdrop->multiplyChannels(c, c, c, 1.0f);
    }
    return true;
}

float korFilmStripBase::stripPosition() const {
    float p = getNormalisedValue();
    // Integer mode blends one third of the continuous position with two thirds of the whole step
    // below it, so the picture mostly snaps to steps yet still follows a drag a little. A value of
    // 2.7 uses step 2, held to the whole numbers inside the range.
    if (isIntegerMode()) {
        const float n = p;
        const float v = inverted ? denormalise(1.0f - n) : value;
        const float a = std::max(std::min(std::floor(v), std::floor(rangeMax)), std::ceil(rangeMin));
        // An integer range of one value has nowhere to move.
        const float span = rangeMax - rangeMin;
        const float s = span != 0.0f ? normalise(a) * (rangeMax + 1.0f - rangeMin) / span : 0.0f;
        p = (n + 2.0f * s) / 3.0f;
    }
    return korLogTaperToDisplay(p, logFactor);
}

void korFilmStripBase::darkenAfterMove() {
    if (!geometryChanged || !backdrop || !backdrop->isUsable()) return;
    const float c = colorDepthFactor();
    backdrop->multiplyChannels(c, c, c, 1.0f);
}

// The label is drawn at double size and scaled down to smooth the text. The result includes the
// background rows beneath it, so it depends on what composedBitmap holds at the time of the call.
korBitmapPtr korFilmStripBase::renderLabel(const wxString& text, int32_t fromRow) {
    if (text.empty() || !composedBitmap) return nullptr;
    const int32_t W = pictureWidth, h = labelSize;
    auto picture = std::make_shared<korBitmap>(W, h);
    picture->drawRect(composedBitmap.get(), 0, 0, W, h, 0, fromRow, 1.0f);
    korBitmap twice(2 * W, 2 * h);
    twice.upscale2x(picture.get());
    const float c = colorDepthFactor();
    const wxColour fg = GetForegroundColour();
    twice.drawOnDC([&](wxDC& dc) {
        wxCoord tw = 0, th = 0;
        // Tries nine font heights from the largest down and stops at the first whose text fits; a
        // label size of 10 tries 20 to 12. If none fits, the smallest stays and the text is cut
        // off. Without a font the DC keeps its current one.
        for (int32_t height = 2 * h; height >= 2 * h - 8; --height) {
            if (wxFont* font = fontBunch ? fontBunch->getFont(height, engravedLabel) : nullptr) dc.SetFont(*font);
            dc.GetTextExtent(text, &tw, &th);
            if (th <= 2 * h && tw <= 2 * W) break;
        }
        dc.SetBackgroundMode(wxTRANSPARENT);
        const wxColour ink(static_cast<unsigned char>(fg.Red() * c), static_cast<unsigned char>(fg.Green() * c),
                           static_cast<unsigned char>(fg.Blue() * c));
        // The doubled picture is 2 * W wide, so its middle is W: with W = 64 and text 100 wide,
        // the text starts at 14.
        if (engravedLabel) {
            drawEngravedText(dc, text, W - tw / 2, 1, ink);
        } else {
            dc.SetTextForeground(ink);
            dc.DrawText(text, W - tw / 2, 1);
        }
    });
    picture->downscale2x(&twice);
    // Drawing through a DC may not maintain the alpha channel, so the finished label is made fully
    // opaque.
    picture->setAlpha(1.0f);
    return picture;
}

// The backdrop goes first so that the frames cover it. Frames are addressed by their top row in
// the strip: with H = 64, frames 1 and 2 start at rows 64 and 128.
void korFilmStripBase::drawBackdropAndFrames() {
    korBitmap* out = composedBitmap.get();
    if (backdrop && backdrop->isUsable()) out->draw(backdrop.get(), 0, internalYOffset, opacity);
    if (!strip || frameCount <= 0) return;
    const korFilmFrames f = korFilmFrames::at(stripPosition(), frameCount);
    const int32_t W = pictureWidth, H = frameHeight;
    // The second frame at `weight`, the first at 1 - weight.
    out->drawCrossfade(strip, strip, 1.0f - f.weight, 0, internalYOffset, W, H, 0, f.first * H, 0, f.second * H,
                       opacity);
}

// ---------------------------------------------------------------------------
// One label

wxIMPLEMENT_DYNAMIC_CLASS(korFilmStripControl, korKnob);

korFilmStripControl::korFilmStripControl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                         long style, const wxValidator& validator, const wxString& name)
    : korFilmStripBase(parent, id, pos, size, style, validator, name) {}

// Needs a loaded strip; loadBitmaps calls it only after checking for one.
wxSize korFilmStripControl::frameSize() const { return wxSize(strip->width, strip->width); }

// Before the window exists the text is only stored and marked stale, and the first compose renders
// it.
void korFilmStripControl::setLabel(const wxString& text) {
    label = text;
    labelStale = true;
    if (GetHandle()) redraw(false);
}

bool korFilmStripControl::OnDoComposeBitmap() {
    korBitmap* out = composedBitmap.get();
    if (!out) return false;
    darkenAfterMove();
    const int32_t H = out->height;
    // A move changes both the background behind the label and its colour-depth factor, so a
    // geometry change also renews the picture. An empty label leaves a null picture, which is
    // skipped below.
    if (labelStale || geometryChanged) {
        labelStale = false;
        labelPicture = renderLabel(label, labelBelow ? H - labelSize : 0);
    }
    if (labelPicture)
        out->drawRect(labelPicture.get(), 0, labelBelow ? H - labelPicture->height : 0, labelPicture->width,
                      labelPicture->height, 0, 0, opacity);
    drawBackdropAndFrames();
    return true;
}

// ---------------------------------------------------------------------------
// Top and bottom labels

wxIMPLEMENT_DYNAMIC_CLASS(korFilmStripControl2, korKnob);

korFilmStripControl2::korFilmStripControl2(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                           long style, const wxValidator& validator, const wxString& name)
    : korFilmStripBase(parent, id, pos, size, style, validator, name) {}

// The backdrop's size counts only when it is usable; otherwise frames are squares of the strip's
// width.
wxSize korFilmStripControl2::frameSize() const {
    if (backdrop && backdrop->isUsable()) return wxSize(backdrop->width, backdrop->height);
    return wxSize(strip->width, strip->width);
}

void korFilmStripControl2::setTopLabel(const wxString& text) {
    topLabel = text;
    labelsStale = true;
    if (GetHandle()) redraw(false);
}

void korFilmStripControl2::setBottomLabel(const wxString& text) {
    bottomLabel = text;
    labelsStale = true;
    if (GetHandle()) redraw(false);
}

bool korFilmStripControl2::OnDoComposeBitmap() {
    korBitmap* out = composedBitmap.get();
    if (!out) return false;
    darkenAfterMove();
    const int32_t H = out->height;
    // Both labels are rendered before either is drawn, so neither copies the other's text where
    // they overlap. The source row has to match the row drawn to below: with H = 80, a label size
    // of 10 and a bottom offset of -2, both are 68.
    if (labelsStale || geometryChanged) {
        labelsStale = false;
        topLabelPicture = renderLabel(topLabel, topLabelOffsetY);
        bottomLabelPicture = renderLabel(bottomLabel, H - labelSize + bottomLabelOffsetY);
    }
    if (topLabelPicture)
        out->drawRect(topLabelPicture.get(), 0, topLabelOffsetY, topLabelPicture->width, topLabelPicture->height, 0,
                      0, opacity);
    if (bottomLabelPicture)
        out->drawRect(bottomLabelPicture.get(), 0, bottomLabelOffsetY + H - bottomLabelPicture->height,
                      bottomLabelPicture->width, bottomLabelPicture->height, 0, 0, opacity);
    drawBackdropAndFrames();
    return true;
}

// ---------------------------------------------------------------------------
// Resource handlers

void korFilmStripXmlHandlerBase::applyFirst(korFilmStripBase* c) {
    // The bitmap path, Type, decoration type and colour-depth effect are all inputs of
    // loadBitmaps, so they have to be set before it runs.
    applyAttributes(c, {"fLog", "fMin", "fMax", "fValue", "BITMAP_PATH"}, true);
    if (HasParam("AlternativeDecorationType"))
        c->alternativeDecorationType = static_cast<int32_t>(readWholeNumber("AlternativeDecorationType"));
    if (HasParam("ColorDepthEffect")) c->setColorDepthEffect(readNumber("ColorDepthEffect"));
    if (HasParam("Engraved")) c->engravedLabel = readFlag("Engraved");
    applyAttributes(c, {"Type", "INTEGER_LOCKED", "HSL_MODIFIERS", "korToolTip", "midiAware"}, true);
}

void korFilmStripXmlHandlerBase::applyLast(korFilmStripBase* c) {
    applyMovementWeight(c);
    if (HasParam("INTERNAL_Y_OFFSET")) c->internalYOffset = static_cast<int32_t>(readWholeNumber("INTERNAL_Y_OFFSET"));
}

wxIMPLEMENT_DYNAMIC_CLASS(korFilmStripControlXmlHandler, wxXmlResourceHandler);

bool korFilmStripControlXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "korFilmStripControl"); }

wxObject* korFilmStripControlXmlHandler::DoCreateResource() {
    auto* c = createControl<korFilmStripControl>();
    applyFirst(c);
    if (HasParam("Label")) c->setLabel(readText("Label"));
    if (HasParam("LabelSize")) c->setLabelSize(static_cast<int32_t>(readWholeNumber("LabelSize")));
    // The attribute has the opposite sense of the field: a true LabelAtTop clears labelBelow, and
    // without it the label stays at the bottom.
    if (HasParam("LabelAtTop")) c->labelBelow = !readFlag("LabelAtTop");
    applyLast(c);
    finishControl(c);
    return c;
}

wxIMPLEMENT_DYNAMIC_CLASS(korFilmStripControl2XmlHandler, wxXmlResourceHandler);

bool korFilmStripControl2XmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "korFilmStripControl2"); }

wxObject* korFilmStripControl2XmlHandler::DoCreateResource() {
    auto* c = createControl<korFilmStripControl2>();
    applyFirst(c);
    if (HasParam("TopLabel")) c->setTopLabel(readText("TopLabel"));
    if (HasParam("BottomLabel")) c->setBottomLabel(readText("BottomLabel"));
    if (HasParam("LabelSize")) c->setLabelSize(static_cast<int32_t>(readWholeNumber("LabelSize")));
    applyLast(c);
    // The two offsets may be negative; they shift the label and the background rows it copies by
    // the same amount.
    if (HasParam("toplabeloffsety")) c->topLabelOffsetY = static_cast<int32_t>(readWholeNumber("toplabeloffsety"));
    if (HasParam("bottomlabeloffsety"))
        c->bottomLabelOffsetY = static_cast<int32_t>(readWholeNumber("bottomlabeloffsety"));
    finishControl(c);
    return c;
}
