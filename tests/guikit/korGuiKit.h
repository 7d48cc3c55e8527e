// GUI test kit of the control tests (real windows on a display).
//
//   korGuiAppFixture     a test fixture with a shown frame as parent; checks
//                        at the end that no window of the test is left
//   korGuiRunUntilIdle   runs the event loop until nothing is pending
//   korSendMouse/Key     synthetic events processed at once by a window
//   korFakeInput         pointer and key state the controls see
//   korRecordingListener records gesture begin/move/end in order
//   korCountWindows / korCountXWindows   toolkit windows / X windows
//   korScreenshotWindow  a window's pixels read back from the X server as PNG
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/window.h>

#include "primitives/korControl/korControl.h"

// Runs the toolkit's loop until no event and no idle work is pending (or
// timeoutMs passed); at least one round.
void korGuiRunUntilIdle(int32_t timeoutMs = 500);

// A mouse event of the type (wxEVT_LEFT_DOWN ...) at window coordinates,
// with the left button and Ctrl state given, processed by the window's own
// event handler before the call returns.
void korSendMouse(wxWindow* window, wxEventType type, int32_t x, int32_t y, bool leftDown, bool ctrl = false);
void korSendKey(wxWindow* window, wxEventType type, int32_t keyCode, bool ctrl = false);
// Escape pressed in a dialog as the toolkit hands it on: the char hook of
// the window with the focus when it lies in the dialog, else of the dialog
// (the hook travels up to the dialog either way).
void korPressEscape(wxWindow* dialog);
// A click on the dialog's toolkit button of that id, as the button reports
// one (its click event from the button itself); false without such a
// button, or when it is hidden or disabled.
bool korClickButton(wxWindow* dialog, int id);

class korFakeInput : public Ux_korInputState {
public:
    korFakeInput() : m_pPrevious(korSetInputState(this)) {}
    ~korFakeInput() override { korSetInputState(m_pPrevious); }
    bool isKeyDown(int keyCode) override { return keyCode == WXK_CONTROL ? bCtrl : false; }
    wxPoint mousePosition() override { return pointer; }
    bool bCtrl = false;
    wxPoint pointer;

private:
    Ux_korInputState* m_pPrevious;
};

class korRecordingListener : public korControlCallback {
public:
    void OnControlDown() override { calls.push_back("begin"); }
    void OnControlUp() override { calls.push_back("end"); }
    void OnControlDrag() override { calls.push_back("move"); }
    std::vector<std::string> calls;
};

// The relative luminance of an sRGB colour and the contrast ratio of two
// luminances (1 to 21), as legibility is judged.
double korLuminance(int red, int green, int blue);
double korContrastRatio(double a, double b);

// Every toolkit window of the process (top-level windows and their
// descendants).
int32_t korCountWindows();
// The X windows of this process: its top-level X windows (marked with its
// pid by the toolkit) and everything inside them; other programs on the
// same display do not count.
int32_t korCountXWindows();
// The window's pixels as the X server shows them (not OK when the window has
// no X window).
wxImage korGrabWindow(wxWindow* window);
// The window's pixels read from the X server into a PNG file; false when the
// window has no X window or the file cannot be written.
bool korScreenshotWindow(wxWindow* window, const std::string& path);

class korGuiAppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    wxFrame* frame = nullptr;
    int32_t windowsAtStart = 0;
};
