/*
 * Shows a borderless picture with lines of text over it, as start-up splash or about box, until
 * its time runs out or the user clicks it or presses Escape. g_pKorSplash names the current splash
 * and is cleared before a window is destroyed, because the toolkit deletes frames later and
 * nothing may reach a dying one. A 100 ms timer raises the window, shows the waiting parent and
 * ends the splash. Text goes from addLine into m_lines, and OnPaint lays it out afresh each time.
 */
#include "primitives/korSplash/korSplash.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/modalhook.h>

#include "primitives/korGuiBridgeWx/korGuiBridgeWx.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/sessionlog/korLog.h"

// Null when no splash is up or when construction failed. It does not own the window, which goes
// away through Destroy().
korSplash* g_pKorSplash = nullptr;

namespace {
constexpr int kSplashTimerId = 100;

// Counts the toolkit's open modal dialogs, so that the splash does not push
// itself over a dialog the user has to answer.
class korModalCounter : public wxModalDialogHook {
public:
    int open = 0;

protected:
    int Enter(wxDialog*) override {
        ++open;
        // wxID_NONE lets the dialog open as usual; another value would be taken as its result.
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {
        // A dialog that was already open when the hook was registered reports its exit without an
        // entry, so the count must not drop below 0.
        if (open > 0) --open;
    }
};

korModalCounter* modalCounter() {
    // Registered once and kept for the process: the toolkit's hook list refers to it.
    static korModalCounter* counter = [] {
        auto* c = new korModalCounter();
        c->Register();
        return c;
    }();
    return counter;
}

bool mayComeToFront() { return !isMessageBoxShowing() && modalCounter()->open == 0; }
}  // namespace

wxBEGIN_EVENT_TABLE(korSplash, wxFrame)
    EVT_PAINT(korSplash::OnPaint)
    EVT_ERASE_BACKGROUND(korSplash::OnEraseBackground)
    EVT_TIMER(kSplashTimerId, korSplash::OnTimer)
    EVT_ACTIVATE(korSplash::OnActivate)
    EVT_LEFT_DOWN(korSplash::OnLeftDown)
    EVT_CHAR_HOOK(korSplash::OnKey)
wxEND_EVENT_TABLE()

korSplash::korSplash(wxWindow* parent, const std::string& picturePath, int32_t showParentAfterMs,
                     int32_t lifetimeMs)
    : wxFrame(parent, wxID_ANY, "Splash", wxDefaultPosition, wxDefaultSize,
              wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR),
      m_pParent(parent),
      iShowParentAfterMs(showParentAfterMs),
      iLifetimeMs(lifetimeMs),
      m_textColour(*wxBLACK) {
    KOR_LOG_SCOPE("korSplash::korSplash");
    // Set first and reset on each failure path below, so a caller can tell from the pointer
    // whether construction worked.
    g_pKorSplash = this;
    // Registers the hook now, so dialogs opened from here on are counted.
    modalCounter();

    wxImage image;
    {
        // Silences the toolkit's own messages within this block; a failed load is logged below
        // instead.
        wxLogNull quiet;
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
        if (wxFileExists(wxString::FromUTF8(picturePath.c_str())))
            image.LoadFile(wxString::FromUTF8(picturePath.c_str()), wxBITMAP_TYPE_ANY);
    }
    if (!image.IsOk()) {
        KOR_LOG(KOR_LOG_WARNING, "Splash picture \"%s\" not loaded", picturePath.c_str());
        g_pKorSplash = nullptr;
        Destroy();
        return;
    }
    m_picture = wxBitmap(image);
    iWidth = image.GetWidth();
    iHeight = image.GetHeight();

    // The text colour is worked out from eight pixels of the picture itself, so iWidth and iHeight
    // must be known by now.
    korSplashRgb samples[8];
    for (int i = 0; i < 8; ++i) {
        int32_t x = 0, y = 0;
        korSplashSamplePoint(i, iWidth, iHeight, &x, &y);
        samples[i] = {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
    }
    const korSplashRgb c = korSplashTextColour(samples);
    m_textColour = wxColour(c.r, c.g, c.b);

    m_offscreen = wxBitmap(iWidth, iHeight, 32);
    {
        wxMemoryDC dc(m_offscreen);
        dc.SetFont(fontFor(12, false));
        const wxSize extent = dc.GetTextExtent("abcdABCD,.Pp+-Ii");
        // The sample has 16 characters, so an extent of 160 pixels gives an average of 10. If
        // nothing could be measured, the member keeps its earlier value.
        if (extent.GetWidth() > 0) fAverageCharWidth = extent.GetWidth() * (1.0f / 16.0f);
    }

    SetClientSize(iWidth, iHeight);
    // Over the window it belongs to (the about box over the editor, also
    // inside a host's window); on the screen while that has no place of its
    // own yet (the start-up splash).
    wxWindow* over = parent ? wxGetTopLevelParent(parent) : nullptr;
    if (over && over->IsShownOnScreen()) {
        const wxPoint origin = over->ClientToScreen(wxPoint(0, 0));
        const wxSize size = over->GetClientSize();
        // With the client area at x = 100 and 800 wide, a picture of 400 lands at 300. The max
        // keeps the top left corner on non-negative coordinates when the picture is larger than
        // the window.
        Move(std::max(0, origin.x + (size.x - iWidth) / 2), std::max(0, origin.y + (size.y - iHeight) / 2));
    } else {
        CentreOnScreen(wxBOTH);
    }

    bClosing = false;
    m_stopwatch.Start();
    m_pTimer = new wxTimer(this, kSplashTimerId);
    if (m_pTimer->Start(100, wxTIMER_CONTINUOUS)) {
        KOR_LOG(KOR_LOG_STATUS, "Started timer");
    } else {
        KOR_LOG(KOR_LOG_ERROR, "Could not start timer");
        g_pKorSplash = nullptr;
        Destroy();
        return;
    }
    Show(true);
    // Above the window the player looks at: for an editor inside a host's
    // window that is the host's, which a window manager stacks.
    if (parent) korWxKeepAbove(this, korWxBoxOwner(parent));
    Raise();
    Refresh();
    // Paints at once instead of waiting for the event loop, which may not get its turn while the
    // program is busy.
    Update();
}

korSplash::~korSplash() {
    // A value of 0 or more means the parent is still waiting to be shown. Closing the splash early
    // must not leave it hidden, so that is made good here.
    if (iShowParentAfterMs >= 0 && m_pParent) {
        iShowParentAfterMs = -1;
        m_pParent->Show(true);
    }
    // Deletion can come after a newer splash has taken the pointer, which then has to stay.
    if (g_pKorSplash == this) g_pKorSplash = nullptr;
    if (m_pTimer) {
        m_pTimer->Stop();
        delete m_pTimer;
        m_pTimer = nullptr;
    }
    KOR_LOG(KOR_LOG_STATUS, "Splash dtor");
}

wxFont korSplash::fontFor(int32_t pixelSize, bool bold) const {
    // Keeps the height within 1 to 127; the width of 0 below lets the toolkit choose one to suit.
    if (pixelSize < 1) pixelSize = 1;
    if (pixelSize > 127) pixelSize = 127;
    wxFont font(wxFontInfo(wxSize(0, pixelSize)).Family(wxFONTFAMILY_SWISS).AntiAliased());
    font.SetWeight(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_LIGHT);
    return font;
}

void korSplash::bringToFront() {
    if (mayComeToFront()) Raise();
    Refresh();
    Update();
}

void korSplash::addLine(const std::string& text) {
    m_lines.addLine(text, textWindow().width, fAverageCharWidth);
    bringToFront();
}

void korSplash::replaceLastLine(const std::string& text) {
    m_lines.replaceLastLine(text);
    bringToFront();
}

void korSplash::OnPaint(wxPaintEvent&) {
    // The paint DC has to be created even when nothing is drawn, or the window stays invalid and
    // paint events keep coming.
    wxPaintDC window(this);
    if (!m_offscreen.IsOk()) return;
    wxMemoryDC dc(m_offscreen);
    dc.DrawBitmap(m_picture, 0, 0);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(m_textColour);
    // The lines stand in the picture's text window, right-aligned from its
    // bottom up; the oldest that no longer fit are left out, and a line
    // wider than the window is drawn smaller.
    const korSplashRect box = textWindow();
    dc.SetClippingRegion(box.x, box.y, box.width, box.height);
    int32_t y = box.y + box.height;
    iShownLines = 0;
    const auto& lines = m_lines.lines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const korSplashLineStyle style = korSplashParseMarks(*it);
        const wxString text = wxString::FromUTF8(style.text.c_str());
        wxCoord w = 0, h = 0;
        // Shrinks the line a pixel at a time until it fits, but not below 8. If it is still too
        // wide then, its start falls left of the box and is clipped, as the right edge is fixed.
        for (int32_t size = style.pixelSize;; --size) {
            dc.SetFont(fontFor(size, style.bold));
            dc.GetTextExtent(text, &w, &h);
            if (w <= box.width || size <= 8) break;
        }
        // The newest line is placed first, so stopping here drops this line and all older ones.
        if (y - h < box.y) break;
        y -= h;
        dc.DrawText(text, box.x + box.width - w, y);
        ++iShownLines;
    }
    dc.DestroyClippingRegion();
    window.Blit(0, 0, iWidth, iHeight, &dc, 0, 0);
}

// The timer stops and the pointer is cleared first, so no tick or new line reaches the window
// between Destroy() and its deletion.
void korSplash::closeNow() {
    if (m_pTimer) m_pTimer->Stop();
    if (g_pKorSplash == this) g_pKorSplash = nullptr;
    Destroy();
}

void korSplash::OnTimer(wxTimerEvent&) {
    if (!g_pKorSplash) {
        KOR_LOG(KOR_LOG_VERBOSE, "g_pKorSplash == NULL");
        return;
    }
    if (mayComeToFront()) Raise();
    const long elapsed = m_stopwatch.Time();
    // Checked once per tick, so the splash closes at the first tick after the lifetime has passed.
    if (elapsed > iLifetimeMs) bClosing = true;
    if (iShowParentAfterMs >= 0 && elapsed >= iShowParentAfterMs) {
        if (m_pParent) m_pParent->Show(true);
        // Marks the parent as shown, so neither a later tick nor the destructor shows it again.
        iShowParentAfterMs = -1;
    }
    if (bClosing) closeNow();
}

void korSplash::OnActivate(wxActivateEvent& event) {
    // Raises the splash again when it loses activation, unless it is closing, has been replaced,
    // or a dialog or message box is open.
    if (!event.GetActive() && !bClosing && g_pKorSplash == this && mayComeToFront()) Raise();
    event.Skip();
}

void korSplash::OnLeftDown(wxMouseEvent&) { closeByPlayer(); }

void korSplash::OnKey(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_ESCAPE) {
        // Other keys continue to their normal handling.
        event.Skip();
        return;
    }
    closeByPlayer();
}

void korSplash::closeByPlayer() {
    // Must be set before Hide(), which can deactivate the window; OnActivate would otherwise try
    // to raise it again. A parent still waiting is shown by the destructor.
    bClosing = true;
    if (g_pKorSplash == this) g_pKorSplash = nullptr;
    Hide();
    if (m_pTimer) m_pTimer->Stop();
    Destroy();
}

void korSplashAboutPresenter::showAboutBox(const korAboutBoxRequest& request) {
    // A splash still showing (the start-up one) gives way to the about box.
    if (g_pKorSplash) {
        korSplash* old = g_pKorSplash;
        // Cleared before the new splash is made, so the old one's later destructor finds a
        // different pointer and leaves it alone.
        g_pKorSplash = nullptr;
        old->Destroy();
    }
    new korSplash(request.parent, request.picturePath, request.showParentAfterMs, request.displayMs);
    // The constructor resets the pointer when the picture or the timer fails, and then there is no
    // window to take the lines.
    if (!g_pKorSplash) return;
    for (const std::string& line : request.lines) g_pKorSplash->addLine(line);
}
