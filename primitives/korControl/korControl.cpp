/*
 * Keeps one value inside a range and drives how a control shows it and how the mouse handles it.
 * setValue clamps, mirrors and publishes the value, then marks the picture stale; the next OnPaint
 * composes background, face and relief into a bitmap and puts that on the window. Mouse handlers
 * keep the gesture state and call the derived control's hooks and the listener around it, and each
 * way a press can end runs through OnLUp. The tip window, the MIDI-learn target, the input state
 * and the popup presenter are shared by all controls of the process. The range must have both ends
 * set before setValue limits or publishes anything.
 */
#include "primitives/korControl/korControl.h"

#include "primitives/korAudioPlugin/core/korControlRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <cstring>

#include "primitives/korControl/korTipWindow.h"
#include "primitives/korPopupMenu/korPopupMenu.h"
#include "primitives/korCrackers/korCrackers.h"
#include "primitives/sessionlog/korLog.h"

namespace {
const char* const kSource = "primitives/korControl/korControl";

// --- pointer and key state -------------------------------------------------

class WxInputState : public Ux_korInputState {
public:
    bool isKeyDown(int keyCode) override { return wxGetKeyState(static_cast<wxKeyCode>(keyCode)); }
    wxPoint mousePosition() override { return wxGetMousePosition(); }
};
WxInputState g_wxInput;
// Points at the toolkit's state until another is installed. It is not owned, so an installed state
// must stay alive until it is replaced.
Ux_korInputState* g_input = &g_wxInput;

// --- the one tip window ----------------------------------------------------

std::recursive_mutex& tipLock() {
    // Recursive because the calls nest on one thread: setValue holds it while calling
    // updateTipWindow, which locks again and may call closeTipWindow, which locks a third time.
    static std::recursive_mutex lock;
    return lock;
}
// Null when no tip is shown. One window serves all controls, so a second control that shows a tip
// takes it over.
korTipWindow* g_tipWindow = nullptr;
// Keeps its last text after the tip closes; tipText() therefore looks at the window pointer first.
wxString g_tipText;

// The control whose MIDI menu was opened last, until takeMidiLearnControl fetches it. The
// destructor clears it, so it does not outlive the control it points at.
korControl* g_midiLearnControl = nullptr;

// The skinned popup menu; its choice comes back as a queued menu event.
void skinnedPopup(korControl* owner, wxMenu* menu) { korPopupMenu::showPopupMenu(owner, menu); }

korControl::PopupPresenter& popupPresenter() {
    // Built on first use, so it is ready even for a call made while other static objects are still
    // being set up.
    static korControl::PopupPresenter presenter = skinnedPopup;
    return presenter;
}

// Parses one conversion after '%' at format[i]; returns its letter ('%' for
// "%%"), or 0 when it is not one of the accepted forms.
char conversionAt(const std::string& f, size_t& i) {
    // A plain "%%" counts here only when the second sign follows at once; with flags or digits
    // between them, as in "%5%", the form falls through to the end and is refused.
    if (i < f.size() && f[i] == '%') {
        ++i;
        return '%';
    }
    while (i < f.size() && std::strchr("-+ #0", f[i])) ++i;
    int digits = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') ++i, ++digits;
    // Two digits at most for the width, and below for the precision, keep the printed number short
    // enough for the fixed buffer in korFormatValue.
    if (digits > 2) return 0;
    if (i < f.size() && f[i] == '.') {
        ++i;
        digits = 0;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') ++i, ++digits;
        if (digits > 2) return 0;
    }
    if (i < f.size() && f[i] == 'l') ++i;  // %lf is a double too
    if (i >= f.size()) return 0;
    // Moves i past the letter, so the caller's scan goes on behind the conversion.
    const char c = f[i++];
    if (std::strchr("eEfFgGaA", c)) return 'f';
    if (c == 's') return 's';
    return 0;
}
}  // namespace

Ux_korInputState* korSetInputState(Ux_korInputState* state) {
    Ux_korInputState* previous = g_input;
    // Null puts the toolkit's state back, so g_input always points at something and korInputState
    // can dereference it unchecked.
    g_input = state ? state : &g_wxInput;
    return previous;
}

Ux_korInputState& korInputState() { return *g_input; }

// The order is checked as well as the count, because korFormatValue passes a double and then a
// string. "%.02f %s" passes; "%s %f" fails at the "%s", as no float came before it, and "%f %f"
// fails at the second "%f". A format without any conversion passes, since printf ignores surplus
// arguments. A lone "%" at the end is refused.
bool korIsSafeValueFormat(const std::string& format, bool allowString) {
    int floats = 0, strings = 0;
    for (size_t i = 0; i < format.size();) {
        if (format[i++] != '%') continue;
        const char kind = conversionAt(format, i);
        if (kind == '%') continue;
        if (kind == 'f' && floats == 0 && strings == 0) {
            ++floats;
        } else if (kind == 's' && allowString && floats == 1 && strings == 0) {
            ++strings;
        } else {
            return false;
        }
    }
    return true;
}

std::string korFormatValue(const std::string& format, double value, const std::string& unit) {
    if (!korIsSafeValueFormat(format, true)) return std::string();
    // The longest number a checked format can print is about 309 digits, a point and 99 decimals,
    // which fits. Longer literal text or a long unit is cut by snprintf, which still ends the text
    // with a zero.
    char text[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, format.c_str(), value, unit.c_str());
#pragma GCC diagnostic pop
    return text;
}

wxString korEscapePercent(const wxString& text) {
    wxString out = text;
    out.Replace("%", "%%");
    return out;
}

float korLogTaperToDisplay(float t, float k) {
    // Written as a negated test so that a NaN factor takes the linear path too.
    if (!(k > 0.0f)) return t;
    // With k = 2, t = 0.5 gives ln(1 + 0.5 * 6.389) / 2, about 0.717; korLogTaperFromTravel turns
    // 0.717 back into about 0.5. The ends 0 and 1 map to themselves.
    return std::log(1.0f + t * (std::exp(k) - 1.0f)) / k;
}

float korLogTaperFromTravel(float x, float k) {
    if (!(k > 0.0f)) return x;
    return std::clamp((std::exp(k * x) - 1.0f) / (std::exp(k) - 1.0f), 0.0f, 1.0f);
}

// ---------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(korControl, wxControl);

// The erase event goes to an empty handler that does not skip it, which keeps the toolkit's own
// erasing from running and the face from flickering.
wxBEGIN_EVENT_TABLE(korControl, wxControl)
    EVT_PAINT(korControl::OnPaint)
    EVT_ERASE_BACKGROUND(korControl::OnEraseBackground)
    EVT_ENTER_WINDOW(korControl::OnEnterWindow)
    EVT_MOTION(korControl::OnMotion)
    EVT_LEAVE_WINDOW(korControl::OnLeaveWindow)
    EVT_LEFT_DOWN(korControl::OnLDown)
    EVT_LEFT_UP(korControl::OnLUp)
    EVT_LEFT_DCLICK(korControl::OnDoubleClick)
    EVT_KILL_FOCUS(korControl::OnLostFocus)
    EVT_MOUSE_CAPTURE_LOST(korControl::OnCaptureLost)
    EVT_TIMER(korControl::kTimerId, korControl::OnTimerLButUp)
    EVT_RIGHT_DOWN(korControl::OnRightDown)
    EVT_MOUSEWHEEL(korControl::OnMouseWheel)
    EVT_SIZE(korControl::OnSize)
    EVT_MOVE(korControl::OnMove)
wxEND_EVENT_TABLE()

korControl::korControl() { reset(); }

korControl::korControl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                       const wxValidator& validator, const wxString& name) {
    // Runs before Create, so that handlers called while the window is being made already find a
    // font bunch and a defined state.
    reset();
    Create(parent, id, pos, size, style | wxNO_BORDER, validator, name);
}

bool korControl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                        const wxValidator& validator, const wxString& name) {
    // The face is composed and painted whole: the toolkit never erases it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    return wxControl::Create(parent, id, pos, size, style, validator, name);
}

korControl::~korControl() {
    // The timer goes first so that no tick can reach a control that is being torn down.
    delete timer;
    timer = nullptr;
    // Closes the shared tip even when it stands at another control; the next motion over that
    // control shows it again.
    closeTipWindow();
    if (g_midiLearnControl == this) g_midiLearnControl = nullptr;
    // The toolkit requires a window to give up the mouse capture before it is destroyed.
    if (HasCapture()) ReleaseMouse();
    delete fontBunch;
    fontBunch = nullptr;
}

void korControl::reset() {
    KOR_LOG_SCOPE("korControl::reset");
    bitmapPath.clear();
    delete fontBunch;
    // An empty face name selects the face of the default GUI font. The in-class null makes the
    // delete above harmless on the first run.
    fontBunch = new korFontBunch(wxEmptyString);
    listener = nullptr;
    pictureWidth = pictureHeight = 0;
    opacity = 1.0f;
    stale = true;
    composedBitmap.reset();
    reliefLayer.reset();
    parentBackground = nullptr;
    unit.clear();
    valuePrintf = kDefaultValuePrintf;
    boundValue = nullptr;
    boundIntValue = nullptr;
    boundValueCopy = nullptr;
    horizontalPosition = 50.0f;
    reliefEnabled = false;
    reliefSaturation = 0.0f;
    reliefContrast = 0.5f;
    resetValue = 1e20f;
    rangeMin = 0.0f;
    rangeMax = 1.0f;
    value = 0.0f;
    type = -1;
    logFactor = -1.0f;
    inverted = maxSet = minSet = integerLocked = false;
    timer = nullptr;
    previousMouseX = previousMouseY = mouseX = mouseY = 0;
    buttonDown = false;
    geometryChanged = true;
    clickTimerPeriod = 500;
    captureMouse = true;
    hueShift = saturationShift = lightnessShift = 0.0f;
    skinLoaded = false;
    toolTipText.clear();
    midiLearnEnabled = false;
    midiAware = false;
    movementWeight = 0.0f;
}

// ---------------------------------------------------------------------------
// Value and range

bool korControl::isIntegerMode() const { return integerLocked || korInputState().isKeyDown(WXK_CONTROL); }

// The extra unit gives the last whole number as much travel as the others. For a range of 0..3 the
// travel covers 0..4, so each of the four steps takes a quarter of it.
float korControl::effectiveMax() const { return isIntegerMode() ? rangeMax + 1.0f : rangeMax; }

float korControl::normalise(float v) const { return (v - rangeMin) / (effectiveMax() - rangeMin); }

float korControl::denormalise(float t) const { return rangeMin + (effectiveMax() - rangeMin) * t; }

float korControl::getNormalisedValue() const { return normalise(value); }

float korControl::shownValue() const { return inverted ? denormalise(1.0f - getNormalisedValue()) : value; }

float korControl::getValue() const {
    // The range fields are public and may be written in either order, so the ends are sorted
    // before the rule sees them.
    const korControlState state{.value = value,
                                .min = std::min(rangeMin, rangeMax),
                                .max = std::max(rangeMin, rangeMax),
                                .inverted = inverted,
                                .integerLocked = integerLocked};
    return korControlValueRule(state, isIntegerMode());
}

// Stores, limits, mirrors and publishes, in that order. In an inverted range 0..10, setValue(2)
// stores 8, and shownValue gives 2 back. Callers therefore pass the value as the user sees it,
// while the value field and the bound variables hold the mirrored one.
void korControl::setValue(float v) {
    v = korCheckNumber(v);
    // A disabled control still stores and publishes the value but asks for no repaint here;
    // enabling it makes the next paint compose the picture anew.
    const bool changed = v != value && IsEnabled();
    value = v;
    // Until both setMin and setMax have run, the value is kept as given: no limits, no mirroring,
    // no bound variable, no repaint.
    if (!(maxSet && minSet)) return;
    const float top = effectiveMax();
    if (value > top) value = top;
    if (value < rangeMin) value = rangeMin;
    if (inverted) value = denormalise(1.0f - getNormalisedValue());
    if (boundValue) *boundValue = value;
    // The cast drops the fraction toward zero, so 2.9 is published as 2.
    if (boundIntValue) *boundIntValue = static_cast<int32_t>(value);
    if (boundValueCopy) *boundValueCopy = value;
    if (changed) {
        stale = true;
        if (GetHandle()) Refresh(true);
        std::lock_guard<std::recursive_mutex> hold(tipLock());
        if (g_tipWindow && g_tipWindow->control() == this) updateTipWindow();
    }
}

void korControl::setInitialValue(float v) {
    setValue(v);
    // Keeps v as it was given, neither limited nor mirrored, so that a later setValue(resetValue)
    // treats it like any other input.
    resetValue = v;
}

void korControl::setValueAndResetValue(float v, float r) {
    setValue(v);
    resetValue = r;
}

void korControl::setMin(float v) {
    minSet = true;
    // Ends given in reverse are swapped and remembered as an inverted range. With the maximum
    // already set to 0, setMin(10) leaves 0..10 with inverted set, so rangeMin stays the lower
    // end.
    if (maxSet && v > rangeMax) {
        rangeMin = rangeMax;
        rangeMax = v;
        inverted = true;
    } else {
        rangeMin = v;
    }
}

void korControl::setMax(float v) {
    maxSet = true;
    // The same swap for the other calling order: after setMin(10), setMax(0) also ends as an
    // inverted 0..10.
    if (minSet && rangeMin > v) {
        rangeMax = rangeMin;
        rangeMin = v;
        inverted = true;
    } else {
        rangeMax = v;
    }
}

float korControl::valueToAngle(float t) const {
    // Falls as t rises: t = 0 gives 3.926875 and t = 1 gives -0.785375. The log taper bends the
    // way between them but leaves both ends in place.
    return 3.926875f - korLogTaperToDisplay(t, logFactor) * 4.71225f;
}

// ---------------------------------------------------------------------------
// Skin state

void korControl::setType(int32_t t) {
    type = t;
    // The old type's bitmaps are let go before loadSkin asks for the new ones.
    releaseBitmaps();
    loadSkin();
}

void korControl::loadSkin() {
    // Type and folder may arrive in either order; the setter that completes the pair does the
    // loading, and the earlier call simply returns. OnPaint calls this again before each
    // composition.
    if (type < 0 || bitmapPath.empty()) return;
    if (loadBitmaps()) skinLoaded = true;
}

void korControl::setBitmapPath(const wxString& path) {
    bitmapPath = path;
    // Takes off one trailing separator of either kind, so the stored folder has the same form with
    // or without it.
    if (!bitmapPath.empty() && (bitmapPath.Last() == '/' || bitmapPath.Last() == '\\')) bitmapPath.RemoveLast();
    loadSkin();
}

void korControl::setHSLModifiers(const wxString& text) {
    // Numbers missing from the text keep these zeros: "12 0.5" gives a hue shift of 12, a
    // saturation shift of 0.5 and a lightness shift of 0.
    float h = 0.0f, s = 0.0f, l = 0.0f;
    std::sscanf(text.utf8_str().data(), "%f %f %f", &h, &s, &l);
    // sscanf also reads words such as "nan" and "inf" as floats; they count as no shift.
    hueShift = std::isfinite(h) ? h : 0.0f;
    saturationShift = std::isfinite(s) ? s : 0.0f;
    lightnessShift = std::isfinite(l) ? l : 0.0f;
    applyHSLModifiers();
}

void korControl::setToolTipText(const wxString& text, bool now) {
    if (korIsSafeValueFormat(text.utf8_string(), false)) {
        toolTipText = text;
    } else {
        korLogPrintf(kSource, __LINE__, KOR_LOG_WARNING, "Unsafe tip format \"%s\" ignored", text.utf8_str().data());
        toolTipText.clear();
    }
    // With an empty text this closes the tip instead of showing one.
    if (now) updateTipWindow();
}

void korControl::setValuePrintf(const wxString& text) {
    if (korIsSafeValueFormat(text.utf8_string(), true)) {
        valuePrintf = text;
    } else {
        korLogPrintf(kSource, __LINE__, KOR_LOG_WARNING, "Unsafe value format \"%s\" replaced by \"%s\"",
                     text.utf8_str().data(), kDefaultValuePrintf);
        valuePrintf = kDefaultValuePrintf;
    }
}

void korControl::adoptNotebookBackground() {
    // Climbs to the nearest notebook above the control and stops there, even when its theme has no
    // colour to offer.
    for (wxWindow* w = GetParent(); w; w = w->GetParent()) {
        if (!w->IsKindOf(wxCLASSINFO(wxNotebook))) continue;
        auto* notebook = static_cast<wxNotebook*>(w);
        const wxColour colour = notebook->GetThemeBackgroundColour();
        korLogPrintf(kSource, __LINE__, KOR_LOG_VERBOSE, "Slider (...)parent is a notebook.");
        if (colour.IsOk()) {
            korLogPrintf(kSource, __LINE__, KOR_LOG_VERBOSE, "Adjusting background color");
            SetBackgroundColour(colour);
        }
        return;
    }
}

// ---------------------------------------------------------------------------
// Painting

wxSize korControl::DoGetBestSize() const {
    if (pictureWidth != 0 && pictureHeight != 0) return wxSize(pictureWidth, pictureHeight);
    return GetSize();
}

wxSize korControl::faceSize() const {
    // Without a window there is no client size to ask for, so the recorded size is returned even
    // when it is zero.
    if ((pictureWidth > 0 && pictureHeight > 0) || !GetHandle()) return wxSize(pictureWidth, pictureHeight);
    return GetClientSize();
}

void korControl::redraw(bool now) {
    stale = true;
    // Before its window exists (or without one) there is nothing to paint.
    if (!GetHandle()) return;
    Refresh(true);
    // Update paints within this call; without it the repaint waits for the event loop.
    if (now) Update();
}

// The control's own Enable (a parent's reaches its children only through
// the toolkit: the paint sees the state the picture was composed in differ).
void korControl::DoEnable(bool enable) {
    wxControl::DoEnable(enable);
    stale = true;
    if (GetHandle()) Refresh(true);
}

bool korControl::grabParentBackground() {
    if (!composedBitmap) return true;
    // The link goes through a pointer to the panel's bitmap pointer, so the panel can exchange its
    // bitmap and the next composition picks up the current one.
    korBitmap* panel = parentBackground ? *parentBackground : nullptr;
    if (panel && panel->isUsable()) {
        const wxPoint at = GetPosition();
        // The control's position in its parent is the source offset, so the face carries exactly
        // the piece of panel that lies under it. A move therefore has to mark the picture stale.
        composedBitmap->copyRect(panel, 0, 0, composedBitmap->width, composedBitmap->height, at.x, at.y);
    } else {
        composedBitmap->fill(GetBackgroundColour(), true);
    }
    return true;
}

void korControl::makeReliefLayer() {
    korBitmap* panel = parentBackground ? *parentBackground : nullptr;
    // The layer stays null while the panel or the picture size is not ready, and later paints try
    // again. Once made, it is kept.
    if (!panel || !panel->isUsable() || pictureWidth <= 0 || pictureHeight <= 0) return;
    reliefLayer = std::make_shared<korBitmap>(pictureWidth, pictureHeight);
    const wxPoint at = GetPosition();
    reliefLayer->copyRect(panel, 0, 0, pictureWidth, pictureHeight, at.x, at.y);
    reliefLayer->reliefFilter(reliefSaturation, reliefContrast);
}

void korControl::OnPaint(wxPaintEvent&) {
    // A paint handler has to create this DC even when it draws nothing; otherwise the toolkit may
    // go on sending paint events for the same area.
    wxPaintDC dc(this);
    if (reliefEnabled && !reliefLayer) makeReliefLayer();
    // A picture composed in another enabled state than the control shows
    // now (a parent disabled or enabled since: a face while a dialog
    // stands) is composed anew.
    if (!composedBitmap || stale || composedEnabled != IsEnabled()) {
        if (pictureWidth == 0 || pictureHeight == 0) {
            KOR_LOG_SCOPE("korControl::OnPaint");
            const wxSize size = GetSize();
            pictureWidth = size.x;
            pictureHeight = size.y;
        }
        // Without a size or a loaded skin nothing is composed, and stale stays set so that each
        // later paint tries again.
        if (pictureWidth <= 0 || pictureHeight <= 0 || !skinLoaded) {
            stale = true;
        } else {
            composedEnabled = IsEnabled();
            // Set before composing because the derived control's OnDoComposeBitmap is the one that
            // can use it; a disabled control is meant to show at about a third of its strength.
            opacity = composedEnabled ? 1.0f : 0.33f;
            loadSkin();
            if (!composedBitmap) {
                KOR_LOG_SCOPE("korControl::OnPaint");
                composedBitmap = std::make_shared<korBitmap>(pictureWidth, pictureHeight);
            }
            // The order builds the picture from the bottom up: panel background, then the derived
            // control's face, then the relief over both.
            grabParentBackground();
            OnDoComposeBitmap();
            if (reliefLayer) composedBitmap->drawReliefWeighted(reliefLayer.get());
            stale = false;
            geometryChanged = false;
        }
    }
    if (composedBitmap && composedBitmap->isUsable()) {
        dc.DrawBitmap(composedBitmap->toWxBitmap(), 0, 0, false);
        // Drawn on the window at each paint and not stored in the composed bitmap, so an overlay
        // can change without a new composition.
        OnPaintOverlay(dc);
    }
}

void korControl::blendLayers(korBitmapPtr background, korBitmapPtr a, korBitmapPtr b, int32_t x, int32_t y,
                             int32_t w, int32_t h, float t, float opacity) {
    // Finds the first layer that cannot be used, in the order background, a, b, and names it in
    // the log; nothing is blended then.
    const char* missing = !background || !background->isUsable() ? "pBackground"
                          : !a || !a->isUsable()                  ? "pA"
                          : !b || !b->isUsable()                  ? "pB"
                                                                  : nullptr;
    if (missing) {
        korLogPrintf(kSource, __LINE__, KOR_LOG_ERROR, "Could not access raw data of bitmap %s", missing);
        return;
    }
    korBitmap::composeLayers(background.get(), a.get(), b.get(), x, y, w, h, t, opacity);
}

void korControl::drawEngravedText(wxDC& dc, const wxString& text, int32_t x, int32_t y, const wxColour& colour) {
    dc.SetTextForeground(wxColour(66, 66, 66));
    dc.DrawText(text, x + 1, y + 1);
    dc.SetTextForeground(wxColour(12, 12, 12));
    dc.DrawText(text, x - 1, y - 2);
    // The caption itself comes last so that it lies on top of both shadow passes.
    dc.SetTextForeground(colour);
    dc.DrawText(text, x, y);
}

void korControl::drawTextLines(wxDC& dc, const wxString& text, int32_t x, int32_t y, int32_t lineHeight) {
    if (text.Find('\n') == wxNOT_FOUND) {
        dc.DrawText(text, x, y);
        return;
    }
    // Lines stand lineHeight apart whatever the font's own spacing: "a\nb" at y = 4 with a height
    // of 12 draws at 4 and 16. A newline at the end adds an empty last line.
    wxString rest = text;
    int32_t line = 0;
    for (;;) {
        const int at = rest.Find('\n');
        if (at == wxNOT_FOUND) {
            dc.DrawText(rest, x, y + line * lineHeight);
            return;
        }
        dc.DrawText(rest.Left(at), x, y + line * lineHeight);
        rest = rest.Mid(at + 1);
        ++line;
    }
}

// ---------------------------------------------------------------------------
// Timer and tip window

void korControl::startTimer(int32_t periodMs) {
    // A new start replaces a pending one, so at most one tick is outstanding; a negative period
    // just cancels.
    delete timer;
    timer = nullptr;
    if (periodMs < 0) return;
    timer = new wxTimer(this, kTimerId);
    if (!timer->StartOnce(periodMs)) korLogPrintf(kSource, __LINE__, KOR_LOG_ERROR, "Could not start timer");
}

wxString korControl::tipText() {
    std::lock_guard<std::recursive_mutex> hold(tipLock());
    return g_tipWindow ? g_tipText : wxString();
}

wxWindow* korControl::tipWindow() {
    std::lock_guard<std::recursive_mutex> hold(tipLock());
    return g_tipWindow;
}

void korControl::closeTipWindow() {
    std::lock_guard<std::recursive_mutex> hold(tipLock());
    if (!g_tipWindow) return;
    korTipWindow* tip = g_tipWindow;
    // Cleared before the window goes, so that nothing running during Hide or Destroy finds a tip
    // that is about to vanish.
    g_tipWindow = nullptr;
    tip->Hide();
    tip->Destroy();
}

void korControl::updateTipWindow() {
    std::lock_guard<std::recursive_mutex> hold(tipLock());
    if (toolTipText.empty() || !GetHandle()) {
        closeTipWindow();
        return;
    }
    double v = shownValue();
    // The top of the travel lies one above the range in integer mode, so the floor is held to the
    // range: in 0..3 a value of 4 shows as 3.
    if (isIntegerMode()) v = std::clamp(std::floor(v), std::ceil(double(rangeMin)), std::floor(double(rangeMax)));
    const std::string format = toolTipText.utf8_string();
    // Checked again because toolTipText is a public field and may have been written without its
    // setter.
    if (!korIsSafeValueFormat(format, false)) {
        closeTipWindow();
        return;
    }
    const wxString text = wxString::FromUTF8(korFormatValue(format, v, std::string()).c_str());
    wxFont* font = fontBunch->getFont(12, false);
    wxCoord tw = 0, th = 0;
    {
        // Text can be measured only on a DC with a bitmap in it; one pixel is enough for that.
        wxBitmap probe(1, 1, 24);
        wxMemoryDC dc(probe);
        dc.SetFont(*font);
        dc.GetMultiLineTextExtent(text, &tw, &th);
        dc.SelectObject(wxNullBitmap);
    }
    g_tipText = text;
    // Beside the control, centred on its height, wherever the pointer goes
    // while it turns it: the captions of a face lie under its controls, so
    // the tip covers none of them.
    const wxPoint position = ClientToScreen(wxPoint(GetSize().x + 4, (GetSize().y - (th + 8)) / 2));
    // Four pixels of margin on each side of the text. The picture is handed to the tip window and
    // not deleted here.
    auto* picture = new korBitmap(tw + 8, th + 8);
    picture->fillRectBlended(wxColour(255, 255, 255), 0, 0, 10000, 10000, 1.0f);
    picture->drawBorder(wxColour(0, 0, 0));
    picture->drawOnDC([&](wxDC& dc) {
        dc.SetFont(*font);
        dc.SetTextForeground(*wxBLACK);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        drawTextLines(dc, text, 4, 4, 12);
    });
    if (g_tipWindow)
        g_tipWindow->setContent(picture, position, true, this);
    else
        g_tipWindow = new korTipWindow(this, picture, position, this);
}

korControl::PopupPresenter korControl::setPopupPresenter(PopupPresenter presenter) {
    PopupPresenter previous = popupPresenter();
    // An empty function restores the skinned menu, so the presenter can be called without a test.
    // The returned one lets a caller put the earlier state back.
    popupPresenter() = presenter ? std::move(presenter) : PopupPresenter(skinnedPopup);
    return previous;
}

korControl* korControl::takeMidiLearnControl() {
    // Reads and clears in one go, so one menu choice is served once; null means that no choice is
    // pending.
    korControl* control = g_midiLearnControl;
    g_midiLearnControl = nullptr;
    return control;
}

void korControl::dispatchValueEvent(float v, bool viaParent) {
    // Converting a float outside the int range is undefined, so NaN, infinities and magnitudes
    // from 2e9 up are sent as 0. 3.7 is sent as 3 and -3.7 as -3.
    const int position = std::isfinite(v) && std::fabs(v) < 2e9f ? static_cast<int>(v) : 0;
    wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, GetId(), position, position);
    event.SetEventObject(this);
    if (viaParent && GetParent())
        GetParent()->GetEventHandler()->ProcessEvent(event);
    else
        GetEventHandler()->ProcessEvent(event);
}

// ---------------------------------------------------------------------------
// Mouse gestures

void korControl::endGesture(wxEvent& cause) {
    // The hook runs while buttonDown is still set, so it can tell a broken gesture from a plain
    // loss of focus. OnLUp then gets an empty event, so its hook must not rely on a pointer
    // position in it.
    OnLostFocusControl(cause);
    wxMouseEvent none(wxEVT_NULL);
    OnLUp(none);
    closeTipWindow();
}

void korControl::OnLDown(wxMouseEvent& event) {
    KOR_LOG_SCOPE("korControl::OnLDown");
    if (locked) return;
    // The release of an earlier press did not arrive. That gesture is ended first, so the listener
    // gets its OnControlUp before the next OnControlDown.
    if (buttonDown) {
        wxFocusEvent lost(wxEVT_NULL);
        OnLostFocus(lost);
    }
    SetFocus();
    buttonDown = true;
    if (listener) listener->OnControlDown();
    OnLDownControl(event);
    // Comes after the hook, so the hook can still change captureMouse, and a capture it took
    // itself is not taken twice.
    if (captureMouse && !HasCapture()) CaptureMouse();
}

void korControl::OnLUp(wxMouseEvent& event) {
    KOR_LOG_SCOPE("korControl::OnLUp");
    // Several paths can end the same press (release, timer, focus, capture), and the first one
    // clears the flag, so the later ones stop here and the listener hears one OnControlUp.
    if (!buttonDown) {
        korLogPrintf(kSource, __LINE__, KOR_LOG_VERBOSE, "Mouse was not clicked");
        return;
    }
    OnLUpControl(event);
    if (listener) listener->OnControlUp();
    // When the gesture ends because the capture was lost, there is nothing left to release, and
    // HasCapture keeps this from trying.
    if (captureMouse && HasCapture()) ReleaseMouse();
    buttonDown = false;
    // OnLeaveWindow leaves the tip open during a drag, so a release outside the picture has to
    // close it here.
    if (mouseX < 0 || mouseX > pictureWidth || mouseY < 0 || mouseY > pictureHeight) closeTipWindow();
}

void korControl::OnMotion(wxMouseEvent& event) {
    // A motion with the left button up while a press is on record means the release went
    // elsewhere; the gesture is ended before the motion is handled, so it does not count as a
    // drag.
    if (buttonDown && !event.LeftIsDown()) {
        korLogPrintf(kSource, __LINE__, KOR_LOG_BUG, "Missing a mouse up event. Forcing...");
        wxMouseEvent none(wxEVT_NULL);
        OnLUp(none);
    }
    mouseX = event.GetX();
    mouseY = event.GetY();
    if (listener) listener->OnControlDrag();
    // Runs for each motion, pressed or not, as does the listener's call; buttonDown tells a drag
    // from a hover. The previous position is updated only afterwards, so the hook can take mouseX
    // - previousMouseX as the step.
    OnDragControl(event);
    previousMouseX = mouseX;
    previousMouseY = mouseY;
    updateTipWindow();
}

void korControl::OnEnterWindow(wxMouseEvent& event) {
    mouseX = event.GetX();
    mouseY = event.GetY();
}

void korControl::OnLeaveWindow(wxMouseEvent& event) {
    mouseX = event.GetX();
    mouseY = event.GetY();
    if (!buttonDown) closeTipWindow();
    OnLeaveControl(event);
}

void korControl::OnDoubleClick(wxMouseEvent& event) {
    KOR_LOG_SCOPE("korControl::OnDoubleClick");
    if (locked) return;
    OnDoubleClickControl(event);
}

void korControl::OnLostFocus(wxFocusEvent& event) {
    KOR_LOG_SCOPE("korControl::OnLostFocus");
    endGesture(event);
    // Focus events must be passed on, because the toolkit does its own work on them.
    event.Skip();
}

// The toolkit took the capture away (another window grabbed the pointer):
// the gesture ends as when the focus goes.
void korControl::OnCaptureLost(wxMouseCaptureLostEvent& event) {
    KOR_LOG_SCOPE("korControl::OnCaptureLost");
    endGesture(event);
}

void korControl::OnTimerLButUp(wxTimerEvent&) {
    KOR_LOG_SCOPE("korControl::OnTimerLButUp");
    delete timer;
    timer = nullptr;
    wxMouseEvent none(wxEVT_NULL);
    // Does nothing when the press has already ended by another path.
    OnLUp(none);
}

void korControl::forwardMouseToParent(wxMouseEvent& event) {
    wxWindow* parent = GetParent();
    if (!parent) return;
    // Goes through screen coordinates to turn the position into the parent's. The event is changed
    // in place, so a caller that still needs its own coordinates passes a copy, as OnRightDown
    // does.
    const wxPoint at = parent->ScreenToClient(ClientToScreen(event.GetPosition()));
    event.SetPosition(at);
    parent->GetEventHandler()->ProcessEvent(event);
}

void korControl::OnRightDown(wxMouseEvent& event) {
    closeTipWindow();
    if (!hasOwnContextMenu()) {
        if (midiLearnEnabled && midiAware) {
            auto* menu = new wxMenu;
            menu->Append(wxXmlResource::GetXRCID("IDS_KOR_CONTROL_MIDI_LEARN"), wxGetTranslation("Midi learn..."));
            menu->Append(wxXmlResource::GetXRCID("IDS_KOR_CONTROL_MIDI_CLEAR"), wxGetTranslation("Midi clear"));
            // Set before the menu is shown, because the choice comes back later as a menu event,
            // whose handler fetches the control with takeMidiLearnControl.
            g_midiLearnControl = this;
            popupPresenter()(this, menu);
        } else {
            wxMouseEvent forwarded(event);
            forwardMouseToParent(forwarded);
        }
    }
    // Runs in every case, after the menu or the forwarding, and with the event still in this
    // control's coordinates.
    OnRDownControl(event);
}

void korControl::OnMouseWheel(wxMouseEvent& event) {
    // A wheel turn the derived control does not use goes to the parent, so a scrolled panel can
    // still move under the pointer.
    if (!OnMouseWheelControl(event) && GetParent()) GetParent()->GetEventHandler()->ProcessEvent(event);
}

void korControl::OnSize(wxSizeEvent& event) {
    stale = true;
    event.Skip();
}

void korControl::OnMove(wxMoveEvent& event) {
    stale = true;
    // Stays set until the next composition, so a derived control can see there that its place has
    // changed.
    geometryChanged = true;
    const int parentWidth = GetParent() ? GetParent()->GetClientSize().x : 0;
    if (parentWidth > 0) {
        // The control's centre as a percentage of the parent's width: at x = 360 and 80 wide in a
        // parent of 800, the centre is 400 and the result 50. Parts beyond the parent's edges are
        // held to 0..100.
        const float at = float(event.GetPosition().x + GetSize().x / 2) * 100.0f / float(parentWidth);
        horizontalPosition = std::clamp(at, 0.0f, 100.0f);
    }
    event.Skip();
}
