// korKnob: the rotary knob of the module panels. Its face is composed from
// up to six layer files of the skin ("knob_<stem>_<Type>.png"): a fixed back
// plate, a cap drawn at twice the size and turned through 270 degrees by the
// rotation compositor with its shadow, unturned highlights over it, and an
// optional handle that travels on a circle and fades from its minimum to its
// maximum picture.
//
// The knob does not follow motion events: a press (or a double click with a
// reset value) starts a 10 ms timer that reads the pointer through the
// control base's input state and runs one motion step. Moving up raises the
// value (1.1 of the range per 100 pixels), Shift makes it ten times finer,
// integer mode (INTEGER_LOCKED or Ctrl) steps once per 20 pixels and tells
// the parent only when the step changes. MOVEMENT_WEIGHT smooths the drag
// and lets a released knob coast; a double click glides back to the reset
// value. Film-strip knobs derive from it and keep its gestures.
#pragma once
#include <cstdint>
#include <memory>

#include <wx/timer.h>

#include "primitives/korControl/korControl.h"
#include "primitives/korControl/korControlXml.h"

class korKnob : public korControl {
public:
    static constexpr int kMotionTimerId = 100;
    static constexpr int32_t kMotionPeriodMs = 10;
    static constexpr int32_t kNoIntegerStep = 0x0FFFFFFF;
    // Above about 1.11 the coasting factor 0.81 w^2 exceeds 1 and a released
    // knob would never stop; skin weights are kept within this.
    static constexpr float kMaxMovementWeight = 1.05f;

    korKnob(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
            const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
            const wxString& name = "control");
    korKnob();
    ~korKnob() override;

    // The skin's MOVEMENT_WEIGHT x: 1.2 x, bounded to 0..1.05.
    void setMovementWeight(float x);
    // The position shown (0..1 after the log taper; integer mode shows the
    // rounded value) and the pointer angle of it: 225 degrees at the
    // minimum to -45 at the maximum, counter-clockwise, y up.
    float shownPosition() const;
    static float angleOf(float shownPosition);
    // Top-left of the handle picture (w x h) on a W wide knob at the angle.
    static wxPoint handleOrigin(int32_t W, int32_t w, int32_t h, float angle);

    // One timer step with the pointer's screen y and the Shift state: moves
    // the value, recomposes and sends the value event (in integer mode only
    // when the step changed). Returns true when it sent one.
    bool stepMotion(int32_t pointerY, bool shift);
    // The timer keeps running while this is false.
    bool atRest() const;
    bool motionRunning() const { return motionTimer && motionTimer->IsRunning(); }

    void OnLDownControl(wxMouseEvent& event) override;
    void OnLUpControl(wxMouseEvent& event) override;
    void OnDragControl(wxMouseEvent&) override {}
    void OnDoubleClickControl(wxMouseEvent& event) override;
    void applyHSLModifiers() override;
    bool loadBitmaps() override;
    bool OnDoComposeBitmap() override;
    void sendValueEvent() override;

    korBitmapPtr knobBack, knobRotate, knobOverlay, knobRotateShadow, handleMin, handleMax;
    int32_t lastIntegerStep = kNoIntegerStep;
    float velocity = 0.0f;
    bool resetActive = false;
    float resetTarget = 0.0f;
    int32_t lastMouseY = 0;

protected:
    void startMotion();
    void changed();
    // Made at the first gesture: a knob that is never turned has none.
    std::unique_ptr<wxTimer> motionTimer;

private:
    void OnTimer(wxTimerEvent& event);

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(korKnob);
    wxDECLARE_EVENT_TABLE();
};

// The knob's resource handler; the film strips' handlers share its
// MOVEMENT_WEIGHT reading.
class korKnobXmlHandler : public korControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

protected:
    void applyMovementWeight(korKnob* knob);

private:
    wxDECLARE_DYNAMIC_CLASS(korKnobXmlHandler);
};
