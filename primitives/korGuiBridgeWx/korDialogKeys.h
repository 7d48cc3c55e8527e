// Keys every window of ours answers alike: Escape closes a dialog as its
// close box does (the window's own close handling runs, a modal dialog
// ends with its cancel code), so a dialog whose host window has no close
// box can still be dismissed from the keyboard.
#pragma once

class wxTopLevelWindow;

// Escape without modifiers, reaching the window from any of its children,
// closes it; other keys go on as before. Bound once per window.
void korCloseOnEscape(wxTopLevelWindow* window);
