// The X server's view of windows, for the tests with windows of another
// client (a plug-in's, another program's): the children of a window and a
// window's picture.
#pragma once
#include <X11/Xlib.h>

#include <string>
#include <vector>

// The window's children, bottom to top.
std::vector<Window> korXChildrenOf(Display* d, Window w);
// Every top-level window of the X client that made `sample`, mapped or not
// (a client's windows share the bits above the server's resource mask),
// bottom to top, each named by its size and map state ("200x200 unmapped").
std::vector<std::string> korXClientTopWindows(Display* d, Window sample);
// Those names in one line ("none" for none).
std::string korXListed(const std::vector<std::string>& names);
// The window as a PPM picture (nothing when it cannot be read).
void korSaveWindowPicture(Display* d, Window w, const std::string& file);
