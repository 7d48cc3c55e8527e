// korControl: the base of every skinned control. It holds one value inside a
// range (integer mode, log taper for display, inversion, reset value), the
// skin state (folder, Type, HSL colouring), the composed face, the state of a
// mouse gesture and the links to its listener and bound variables.
//
// Painting composes into a korBitmap only when the picture is stale and puts
// it on the window at paint (the window uses wxBG_STYLE_PAINT; nothing is
// ever erased). Gestures: left down takes the focus, tells the listener and
// captures the mouse; release, the one-shot timer, focus loss and a lost
// capture end it. The value tip window shows the value next to the pointer.
// All of it runs on the GUI thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <wx/control.h>
#include <wx/dc.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korAudioPlugin/core/korControlCallback.h"
#include "primitives/korBitmap/korFontBunch.h"


// Pointer and key state as the controls ask for them; tests install their own.
class Ux_korInputState {
public:
    virtual ~Ux_korInputState() = default;
    virtual bool isKeyDown(int keyCode) = 0;  // WXK_CONTROL ...
    virtual wxPoint mousePosition() = 0;      // screen coordinates
};
// The installed state (the toolkit's by default); returns the previous one.
Ux_korInputState* korSetInputState(Ux_korInputState* state);
Ux_korInputState& korInputState();

// Checks a value format from a skin: at most one floating conversion
// (flags, width and precision of up to two digits, no '*', no 'L'), with
// allowString one "%s" after it, and "%%". Anything else would read
// arguments that are not there.
bool korIsSafeValueFormat(const std::string& format, bool allowString);
// The value text of a checked format ("" when the format is not safe).
std::string korFormatValue(const std::string& format, double value, const std::string& unit);

// A tip format that shows the text as it stands: every "%" doubled.
wxString korEscapePercent(const wxString& text);

// Log taper of rotary displays and sliders with factor k; k <= 0 (a missing
// or bad factor reads 0) is linear.
float korLogTaperToDisplay(float t, float k);   // ln(1 + t (e^k - 1)) / k
float korLogTaperFromTravel(float x, float k);  // (e^(k x) - 1) / (e^k - 1), 0..1

class korControl : public wxControl {
public:
    static constexpr int kTimerId = 436;
    static constexpr const char* kDefaultValuePrintf = "%.02f %s";

    korControl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
               const wxString& name = "control");
    korControl();  // two-step creation (resource handlers call Create)
    ~korControl() override;
    // The face is the whole window: without a border given, the toolkit draws
    // none (its theme frame would run through a knob's engraved scale).
    wxBorder GetDefaultBorder() const override { return wxBORDER_NONE; }

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                const wxString& name = "control");

    // --- value and range ---
    void setValue(float v);
    void setInitialValue(float v);
    void setValueAndResetValue(float v, float r);
    void setMin(float v);
    void setMax(float v);
    bool isIntegerMode() const;
    float effectiveMax() const;  // rangeMax + 1 in integer mode
    float normalise(float v) const;
    float denormalise(float t) const;
    float getNormalisedValue() const;
    float valueToAngle(float t) const;
    // The value as the user sees it (un-mirrored when inverted).
    float shownValue() const;
    // The effective value, as value handlers read it (korControlValueRule):
    // the shown value, in integer mode its whole-number step in the range.
    float getValue() const;

    // --- skin state ---
    void setType(int32_t t);
    void loadSkin();
    void setBitmapPath(const wxString& path);
    void setHSLModifiers(const wxString& text);
    // Unsafe formats fall back to the default (no tip / "%.02f %s") with one
    // log line.
    void setToolTipText(const wxString& text, bool now);
    void setValuePrintf(const wxString& text);
    void adoptNotebookBackground();

    // --- painting, timer, tip window, events ---
    // The picture's size, or the window's client size until the skin or the
    // first paint recorded one.
    wxSize faceSize() const;
    void redraw(bool now);
    void startTimer(int32_t periodMs);
    void updateTipWindow();
    static void closeTipWindow();
    static wxWindow* tipWindow();  // the one tip window, or null
    static wxString tipText();     // the text it shows (empty without one)
    void blendLayers(korBitmapPtr background, korBitmapPtr a, korBitmapPtr b, int32_t x, int32_t y, int32_t w,
                     int32_t h, float t, float opacity);
    static void drawTextLines(wxDC& dc, const wxString& text, int32_t x, int32_t y, int32_t lineHeight);
    // One line as the skin engraves its captions, on a DC at twice the
    // control's resolution: the DC's font (bold for it) in `colour` over a
    // dark shadow a pixel up and to the left and a faint light one below.
    static void drawEngravedText(wxDC& dc, const wxString& text, int32_t x, int32_t y, const wxColour& colour);
    static korControl* takeMidiLearnControl();
    // The value event: a thumb-track scroll event with this control's id,
    // the value truncated toward zero and this control as object, processed
    // at once by the parent (viaParent) or by this control, from which it
    // travels up to the parent in the same call.
    void dispatchValueEvent(float v, bool viaParent);
    // Shows the MIDI-learn menu: the skinned popup menu unless a test puts
    // another presenter here. Ownership of the menu passes on.
    using PopupPresenter = std::function<void(korControl* owner, wxMenu* menu)>;
    static PopupPresenter setPopupPresenter(PopupPresenter presenter);

    // --- derived controls' operations ---
    virtual void invalidateFrame() {}
    virtual void OnPaintOverlay(wxDC&) {}
    virtual void OnLostFocusControl(wxEvent&) {}
    virtual void OnLDownControl(wxMouseEvent&) {}
    virtual void OnRDownControl(wxMouseEvent&) {}
    virtual void OnLUpControl(wxMouseEvent&) {}
    virtual void OnDragControl(wxMouseEvent&) {}
    virtual void OnDoubleClickControl(wxMouseEvent&) {}
    virtual void OnLeaveControl(wxMouseEvent&) {}
    virtual bool OnMouseWheelControl(wxMouseEvent&) { return false; }
    virtual bool hasOwnContextMenu() { return false; }
    virtual void applyHSLModifiers() {}
    virtual bool loadBitmaps() { return false; }
    virtual bool releaseBitmaps() { return true; }
    virtual bool grabParentBackground();
    virtual bool OnDoComposeBitmap() { return true; }
    virtual void sendValueEvent() {}

    // --- state (panels and resource handlers read and write these) ---
    wxString bitmapPath;
    korFontBunch* fontBunch = nullptr;
    korControlCallback* listener = nullptr;
    int32_t pictureWidth = 0, pictureHeight = 0;
    float opacity = 1.0f;
    bool stale = true;
    // The enabled state (its own and its parents') the picture was composed in.
    bool composedEnabled = true;
    korBitmapPtr composedBitmap;
    korBitmapPtr reliefLayer;
    korBitmap** parentBackground = nullptr;
    wxString unit;
    wxString valuePrintf;
    float* boundValue = nullptr;
    int32_t* boundIntValue = nullptr;
    float* boundValueCopy = nullptr;
    float horizontalPosition = 50.0f;
    bool reliefEnabled = false;
    float reliefSaturation = 0.0f;
    float reliefContrast = 0.5f;
    float resetValue = 1e20f;
    float rangeMin = 0.0f;
    float rangeMax = 1.0f;
    float value = 0.0f;
    int32_t type = -1;
    float logFactor = -1.0f;
    bool inverted = false;
    bool maxSet = false;
    bool minSet = false;
    bool integerLocked = false;
    // While set the control ignores the left mouse button: no press, no
    // drag, no double-click reset (the active one of a set of selectors).
    bool locked = false;
    wxTimer* timer = nullptr;
    int32_t previousMouseX = 0, previousMouseY = 0;
    int32_t mouseX = 0, mouseY = 0;
    bool buttonDown = false;
    bool geometryChanged = true;
    int32_t clickTimerPeriod = 500;
    bool captureMouse = true;
    float hueShift = 0.0f, saturationShift = 0.0f, lightnessShift = 0.0f;
    bool skinLoaded = false;
    wxString toolTipText;
    bool midiLearnEnabled = false;
    bool midiAware = false;
    float movementWeight = 0.0f;

protected:
    wxSize DoGetBestSize() const override;
    void DoEnable(bool enable) override;
    void forwardMouseToParent(wxMouseEvent& event);

    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnEnterWindow(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnLDown(wxMouseEvent& event);
    void OnLUp(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnLostFocus(wxFocusEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnTimerLButUp(wxTimerEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);

private:
    void reset();
    void endGesture(wxEvent& cause);
    void makeReliefLayer();

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(korControl);
    wxDECLARE_EVENT_TABLE();
};
