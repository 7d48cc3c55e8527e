/*
 * Reads the window tree and window contents from the X server with plain Xlib calls.
 * korXClientTopWindows walks the root's children from korXChildrenOf and keeps those of one
 * client, and korXListed joins its strings for a message. Failed reads end in an empty list, a
 * skipped window or no file.
 */
#include "kit/display/korXWindows.h"

#include <X11/Xutil.h>

#include <fstream>

std::vector<Window> korXChildrenOf(Display* d, Window w) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
        // With no children the server hands back a null pointer and a count of 0, so the range is
        // empty and there is nothing to free.
        out.assign(kids, kids + n);
        if (kids) XFree(kids);
    }
    return out;
}

std::vector<std::string> korXClientTopWindows(Display* d, Window sample) {
    // Clears the low 21 bits, which number resources inside one client: 0x3400007 becomes
    // 0x3400000, so it matches 0x3400123 but not 0x3600007.
    constexpr unsigned long kClientBits = ~0x1FFFFFUL;
    std::vector<std::string> out;
    XSync(d, False);
    for (Window w : korXChildrenOf(d, DefaultRootWindow(d))) {
        if ((w & kClientBits) != (sample & kClientBits)) continue;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, w, &a)) continue;
        out.push_back(std::to_string(a.width) + "x" + std::to_string(a.height) +
                      (a.map_state == IsViewable ? " mapped" : " unmapped"));
    }
    return out;
}

std::string korXListed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text.empty() ? "none" : text;
}

void korSaveWindowPicture(Display* d, Window w, const std::string& file) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a)) return;
    XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
    if (!img) return;
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << a.width << " " << a.height << "\n255\n";
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            // The shifts take a pixel as 0xRRGGBB: 0xFF8040 is written as the bytes 255, 128, 64.
            const unsigned long p = XGetPixel(img, x, y);
            const char rgb[3] = {static_cast<char>((p >> 16) & 0xFF), static_cast<char>((p >> 8) & 0xFF),
                                 static_cast<char>(p & 0xFF)};
            out.write(rgb, 3);
        }
    XDestroyImage(img);
}
