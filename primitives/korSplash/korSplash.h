// The splash window: a borderless picture that stays in front while the
// program starts, shows a growing list of text lines over the picture,
// reveals its parent after a delay and closes itself after its lifetime or
// at a click. The about box uses it with other timings. At most one exists;
// users test g_pKorSplash before adding lines.
#pragma once
#include <cstdint>
#include <string>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/frame.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

#include "primitives/korAudioPlugin/engine/korAboutBox.h"
#include "primitives/korSplash/korSplashText.h"

// Where the lines end: pixels from the picture's right and bottom edges.
constexpr int32_t korSplashTextRightMargin = 20;
constexpr int32_t korSplashTextBottomMargin = 14;

class korSplash : public wxFrame {
public:
    // Created with new; destroys itself. showParentAfterMs -1: never shows
    // the parent.
    korSplash(wxWindow* parent, const std::string& picturePath, int32_t showParentAfterMs, int32_t lifetimeMs);
    ~korSplash() override;

    void addLine(const std::string& text);
    void replaceLastLine(const std::string& text);

    const korSplashLines& lines() const { return m_lines; }
    wxColour textColour() const { return m_textColour; }
    float averageCharWidth() const { return fAverageCharWidth; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnTimer(wxTimerEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void bringToFront();
    void closeNow();
    wxFont fontFor(int32_t pixelSize, bool bold) const;

    wxWindow* m_pParent;
    int32_t iShowParentAfterMs;
    int32_t iLifetimeMs;
    wxBitmap m_picture;
    wxBitmap m_offscreen;
    wxStopWatch m_stopwatch;
    wxTimer* m_pTimer = nullptr;
    korSplashLines m_lines;
    wxColour m_textColour;
    bool bClosing = false;
    int32_t iWidth = 0;
    int32_t iHeight = 0;
    float fAverageCharWidth = 7.0f;

    wxDECLARE_EVENT_TABLE();
};

extern korSplash* g_pKorSplash;

// Shows the engine's about box in a splash window.
class korSplashAboutPresenter : public korAboutBoxPresenter {
public:
    void showAboutBox(const korAboutBoxRequest& request) override;
};
