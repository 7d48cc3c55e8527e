// The splash window: a borderless picture that stays in front while the
// program starts, shows a growing list of text lines in the picture's text
// window (its dark glass: wrapped to its width, right-aligned from its
// bottom up, never outside it), reveals its parent after a delay and closes
// itself after its lifetime, at a click or at Escape. The about box uses it
// with other timings. At most one exists; users test g_pKorSplash before
// adding lines.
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
    // Where the lines stand, in the window's co-ordinates.
    korSplashRect textWindow() const { return korSplashTextWindow(iWidth, iHeight); }
    // How many of the lines the last paint showed (the newest that fit).
    size_t shownLineCount() const { return iShownLines; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnTimer(wxTimerEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    void closeByPlayer();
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
    size_t iShownLines = 0;

    wxDECLARE_EVENT_TABLE();
};

extern korSplash* g_pKorSplash;

// Shows the engine's about box in a splash window.
class korSplashAboutPresenter : public korAboutBoxPresenter {
public:
    void showAboutBox(const korAboutBoxRequest& request) override;
};
