/*
 * Turns pointer travel into a knob value and draws the knob's layers for it. A press or double
 * click only records its start and starts the timer; OnTimer then feeds the pointer and Shift
 * state to stepMotion, which moves the value, marks the face stale and sends the value event,
 * until atRest lets the timer stop. Motion is computed in display positions, 0 to 1 after the log
 * taper, and converted back to a value at the end. shownPosition and angleOf serve the drawing the
 * same way, so cap and handle agree.
 */
#include "primitives/korKnob/korKnob.h"

#include <algorithm>
#include <cmath>

#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "primitives/korMessage/korMessage.h"
#include "primitives/sessionlog/korPaths.h"

namespace {
// Nobody reads the value; the initialiser is there for the registration call it makes at startup.
[[maybe_unused]] const bool g_registered = korRegisterControlXmlHandlerClass<korKnobXmlHandler>(KOR_XRC_KNOB);

constexpr float kSweep = 4.71225f;      // just under 270 degrees
constexpr float kStartAngle = 3.926875f;  // 225 degrees

// A layer file of the skin, or nothing when it is missing or does not load.
korBitmapPtr loadLayer(const char* format, const wxString& folder, const wxString& path, int32_t type) {
    const wxString file = wxString::Format(format, folder, path, type);
    if (!wxFileName::FileExists(file)) return nullptr;
    auto picture = std::make_shared<korBitmap>(file, wxBITMAP_TYPE_ANY);
    return picture->isUsable() ? picture : nullptr;
}
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(korKnob, korControl);

wxBEGIN_EVENT_TABLE(korKnob, korControl)
EVT_TIMER(korKnob::kMotionTimerId, korKnob::OnTimer)
wxEND_EVENT_TABLE()

korKnob::korKnob(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                 const wxValidator& validator, const wxString& name)
    : korControl(parent, id, pos, size, style | wxNO_BORDER, validator, name) {}

korKnob::korKnob() = default;

korKnob::~korKnob() {
    // The timer goes first, as it reports to this object.
    motionTimer.reset();
    handleMax.reset();
    handleMin.reset();
    knobRotateShadow.reset();
    knobOverlay.reset();
    knobRotate.reset();
    knobBack.reset();
}

// A skin value of 0.5 gives 0.6, while 1 gives 1.2 and is cut to 1.05. Infinite or NaN input
// becomes 0, which means no smoothing and no coasting.
void korKnob::setMovementWeight(float x) {
    const float w = 1.2f * x;
    movementWeight = std::isfinite(w) ? std::clamp(w, 0.0f, kMaxMovementWeight) : 0.0f;
}

// Integer mode rounds up after taking off a small offset, the same one OnLUpControl adds. With the
// lock on, 3.5 shows as ceil(3.0) = 3 and 3.6 as 4.
float korKnob::shownPosition() const {
    float v = value;
    if (isIntegerMode()) v = std::ceil(value - (integerLocked ? 0.5f : 0.00001f));
    return korLogTaperToDisplay(normalise(v), logFactor);
}

float korKnob::angleOf(float shown) { return kStartAngle - kSweep * shown; }

// The circle's radius is 0.65 of half the width, and the sine is subtracted because screen y grows
// downwards. For W = 100, a 10 x 10 handle and 225 degrees, the centre is about (27.0, 73.0) and
// the result (22, 67).
wxPoint korKnob::handleOrigin(int32_t W, int32_t w, int32_t h, float angle) {
    const float R = 0.65f * W * 0.5f;
    const float cx = W * 0.5f + R * std::cos(angle);
    const float cy = W * 0.5f - R * std::sin(angle);
    return wxPoint(static_cast<int32_t>(cx - w / 2), static_cast<int32_t>(cy - h / 2));
}

// ---------------------------------------------------------------------------
// Pictures

bool korKnob::loadBitmaps() {
    // Layers already present are kept, and false tells that nothing was loaded.
    if (knobBack || knobRotate || knobOverlay || knobRotateShadow) return false;
    const wxString folder = wxString::FromUTF8(korInstallFolder().c_str());
    handleMin = loadLayer("%s/%s/knob_handle_min_%d.png", folder, bitmapPath, type);
    handleMax = loadLayer("%s/%s/knob_handle_max_%d.png", folder, bitmapPath, type);
    knobBack = loadLayer("%s/%s/knob_back_%d.png", folder, bitmapPath, type);
    knobRotate = loadLayer("%s/%s/knob_rotate_%d.png", folder, bitmapPath, type);
    knobOverlay = loadLayer("%s/%s/knob_overlay_%d.png", folder, bitmapPath, type);
    knobRotateShadow = loadLayer("%s/%s/knob_rotateshadow_%d.png", folder, bitmapPath, type);
    // Shadow and handle are optional and go unreported; after this message loading still counts as
    // done.
    if (!knobBack || !knobRotate || !knobOverlay)
        korMessage(wxOK | wxICON_ERROR, "Missing knob bitmaps for id %d", static_cast<int>(type));
    // Without a cap the picture keeps the size it has.
    if (knobRotate) {
        // The cap file is twice the size of the face, so a 200 pixel cap makes a 100 pixel
        // picture.
        pictureWidth = knobRotate->width / 2;
        pictureHeight = knobRotate->height / 2;
    }
    return true;
}

// The highlights take the cap's hue and saturation shift but not its lightness.
void korKnob::applyHSLModifiers() {
    if (!knobRotate || !knobOverlay) return;
    knobRotate->shiftHSL(hueShift, saturationShift, 0.0f, 1.0f + lightnessShift);
    knobOverlay->shiftHSL(hueShift, saturationShift, 0.0f, 1.0f);
}

bool korKnob::OnDoComposeBitmap() {
    korBitmap* out = composedBitmap.get();
    if (!out) return false;
    // The plate is drawn only at full opacity.
    if (knobBack && opacity == 1.0f) out->drawShared(knobBack, 0, 0, 1.0f);
    const float shown = shownPosition();
    const float angle = angleOf(shown);
    // The turn is measured from the minimum position: 0 there, the full sweep at the maximum.
    out->drawRotatedShared(knobRotate, knobOverlay, knobRotateShadow, kStartAngle - angle, opacity);
    if (handleMin && handleMax) {
        const wxPoint at = handleOrigin(pictureWidth, handleMin->width, handleMin->height, angle);
        blendLayers(composedBitmap, handleMax, handleMin, at.x, at.y, handleMin->width, handleMin->height, shown,
                    opacity);
    }
    // The value text goes to the value tip (valuePrintf, unit); the face
    // itself carries none.
    return true;
}

// ---------------------------------------------------------------------------
// Motion

void korKnob::startMotion() {
    // A running timer is left as it is, so a new gesture during coasting joins the motion under
    // way.
    if (!motionTimer) motionTimer = std::make_unique<wxTimer>(this, kMotionTimerId);
    if (!motionTimer->IsRunning()) motionTimer->Start(kMotionPeriodMs, wxTIMER_CONTINUOUS);
}

// Before the native window exists the face is only marked stale.
void korKnob::changed() {
    stale = true;
    if (GetHandle()) Refresh(true);
}

void korKnob::OnLDownControl(wxMouseEvent&) {
    // The first step measures from here; an older position would make the knob jump.
    lastMouseY = korInputState().mousePosition().y;
    startMotion();
}

// Settles the value on the last step reported, plus the offset that shownPosition takes off again.
void korKnob::OnLUpControl(wxMouseEvent&) {
    if (!isIntegerMode()) return;
    setValue(float(lastIntegerStep) + (integerLocked ? 0.5f : 0.00001f));
    changed();
}

void korKnob::OnDoubleClickControl(wxMouseEvent&) {
    // A huge reset value means there is none; written this way round, NaN is refused too.
    if (!(resetValue < 1e18f)) return;
    resetActive = true;
    resetTarget = resetValue;
    startMotion();
}

// A held button keeps the timer running even when the pointer is still.
bool korKnob::atRest() const { return !buttonDown && !resetActive && std::fabs(velocity) < 0.001f; }

void korKnob::OnTimer(wxTimerEvent&) {
    Ux_korInputState& input = korInputState();
    stepMotion(input.mousePosition().y, input.isKeyDown(WXK_SHIFT));
    if (atRest()) {
        // Clears the remainder so that the next gesture does not start with it.
        velocity = 0.0f;
        motionTimer->Stop();
    }
}

// With weight 0, 10 pixels up give d = 0.1 and a velocity of 0.11. With weight 0.6 the first step
// is 0.5 * 0.1 = 0.05, and with the pointer then still the following ones shrink by 0.54 each,
// which adds up to about 0.109: smoothing spreads the travel over time and hardly changes its
// length.
bool korKnob::stepMotion(int32_t pointerY, bool shift) {
    const bool m = isIntegerMode();
    const float k = logFactor;
    const float w = std::clamp(movementWeight, 0.0f, kMaxMovementWeight);
    float d = float(lastMouseY - pointerY) * 0.01f;
    lastMouseY = pointerY;
    // In a range of 0 to 9, 20 pixels give 0.2 * 5 / 10 = 0.1, one of ten steps. The lower bound
    // of 1 keeps the divisor from reaching zero.
    if (m) d = d * 5.0f / std::max(std::fabs(rangeMax + 1.0f - rangeMin), 1.0f);
    if (shift) d *= 0.1f;
    // After release the pointer no longer counts, though lastMouseY keeps following it.
    if (!buttonDown) d = 0.0f;
    if (buttonDown || resetActive)
        velocity = 0.9f * w * velocity + (1.1f - w) * d;
    else
        velocity = 0.81f * w * w * velocity + (1.1f - w) * d;
    // Integer mode takes the bare travel, without smoothing or coasting.
    if (m) velocity = d;

    const float p = korLogTaperToDisplay(normalise(value), k);
    float s = p + velocity;
    // A reset overrides the drag. It covers 0.4 of the remaining distance per step, so 0.5 away
    // moves by 0.2, and jumps the rest once under 0.005; integer mode jumps at once.
    if (resetActive) {
        const float q = korLogTaperToDisplay(normalise(resetTarget), k);
        const float e = q - p;
        if (m || std::fabs(e) < 0.005f) {
            velocity = e;
            resetActive = false;
            s = q;  // lands exactly on the reset value
        } else {
            velocity = 0.4f * e;
            s = p + velocity;
        }
    }
    if (m) velocity = 0.0f;
    s = korLogTaperFromTravel(s, k);
    if (inverted) s = 1.0f - s;
    const float v = denormalise(s);
    setValue(v);
    changed();
    if (m) {
        const float u = shownValue();
        // The step is the shown value rounded down and held to whole numbers inside the range:
        // limits of 0.5 and 3.7 allow 1 to 3.
        const int32_t n = static_cast<int32_t>(
            std::max(std::ceil(double(rangeMin)), std::min(std::floor(double(u)), std::floor(double(rangeMax)))));
        // The value and the face have moved already; only the event is held back.
        if (n == lastIntegerStep) return false;
        lastIntegerStep = n;
    }
    dispatchValueEvent(v, true);
    return true;
}

// Sends the value as it stands, without the step check of stepMotion.
void korKnob::sendValueEvent() { dispatchValueEvent(value, true); }

// ---------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(korKnobXmlHandler, wxXmlResourceHandler);

bool korKnobXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "korKnob"); }

// Without the parameter the knob keeps the weight it has.
void korKnobXmlHandler::applyMovementWeight(korKnob* knob) {
    if (HasParam("MOVEMENT_WEIGHT")) knob->setMovementWeight(readNumber("MOVEMENT_WEIGHT"));
}

wxObject* korKnobXmlHandler::DoCreateResource() {
    korKnob* knob = createControl<korKnob>();
    applyAttributes(knob,
                    {"fLog", "fMin", "fMax", "fValue", "BITMAP_PATH", "Type", "ValuePrintf", "Unit", "INTEGER_LOCKED",
                     "HSL_MODIFIERS", "korToolTip", "midiAware"},
                    true);
    // MOVEMENT_WEIGHT is not in the list above, so it is read separately.
    applyMovementWeight(knob);
    finishControl(knob);
    return knob;
}
