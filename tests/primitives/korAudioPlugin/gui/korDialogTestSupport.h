// Driving modal dialogs from a test: the steps run inside the dialog's own
// modal loop (posted before the loop starts), and a watchdog ends every
// modal dialog still open after 10 s, so a dialog that never closes fails
// the test instead of hanging it.
#pragma once
#include <functional>
#include <memory>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "tests/guikit/korGuiKit.h"

// The first open modal dialog of that class, or null.
template <typename D>
D* korFindModalDialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<D*>(w))
            if (d->IsModal()) return d;
    return nullptr;
}

class korModalWatchdog {
public:
    explicit korModalWatchdog(int ms = 10000) {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w))
                    if (d->IsModal()) {
                        fired = true;
                        d->EndModal(99);
                    }
        });
        m_timer.StartOnce(ms);
    }
    ~korModalWatchdog() { m_timer.Stop(); }
    bool fired = false;

private:
    wxTimer m_timer;
};

// Posts steps to run once the next modal loop has started.
inline void korInsideNextModal(std::function<void()> steps) { wxTheApp->CallAfter(std::move(steps)); }

// Runs the dialog modally and ends it from inside its loop as a player
// does: by Escape, or by a click on its own toolkit button `buttonId`.
struct korModalEnding {
    bool ended = false;    // within 5 s, without the watchdog
    bool clicked = false;  // the button was there to click (true for Escape)
    int code = 0;          // what the modal loop returned
};
inline korModalEnding korEndModalBy(wxDialog& dialog, bool escape, int buttonId) {
    korModalEnding out;
    out.clicked = escape;
    korModalWatchdog watchdog(5000);
    korInsideNextModal([&] {
        if (escape)
            korPressEscape(&dialog);
        else
            out.clicked = korClickButton(&dialog, buttonId);
    });
    out.code = dialog.ShowModal();
    out.ended = !watchdog.fired;
    return out;
}
