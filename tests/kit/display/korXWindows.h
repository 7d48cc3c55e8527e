// The X server's view of windows, for the tests with windows of another
// client (a plug-in's, another program's): the children of a window and a
// window's picture.
#pragma once
#include <X11/Xlib.h>

#include <string>
#include <vector>

// The window's children, bottom to top.
std::vector<Window> korXChildrenOf(Display* d, Window w);
// The window as a PPM picture (nothing when it cannot be read).
void korSaveWindowPicture(Display* d, Window w, const std::string& file);
