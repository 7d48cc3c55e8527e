// The listener that a control tells about a mouse gesture, so that host
// automation can bracket the change. The engine hands its own out through
// getControlCallback; the editor gives it to every skinned control.
#pragma once

class korControlCallback {
public:
    virtual ~korControlCallback() = default;
    virtual void OnControlDown() = 0;  // left button went down
    virtual void OnControlUp() = 0;    // button released
    virtual void OnControlDrag() = 0;  // mouse moved with the button held
};
