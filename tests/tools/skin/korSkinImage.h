// Test helpers for the skin: pictures read with their own decoders (PNG
// through cairo, JPEG through libjpeg), the layouts read with the toolkit's
// XML parser, and a composer that lays controls over a face the way the
// controls compose their pictures.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace skintest {

// Straight (not premultiplied) RGBA pixels.
struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    bool valid() const { return w > 0 && h > 0; }
    uint8_t* at(int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
    const uint8_t* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
    static Image blank(int w, int h);
};

Image loadImage(const std::string& path);  // .png or .jpg; invalid when unreadable
bool savePng(const Image& img, const std::string& path);

// Source over destination at (x, y), clipped.
void drawOver(Image& dst, const Image& src, int x, int y, double opacity = 1.0);
// A part of src (sx, sy, w, h) over dst at (x, y).
void drawPart(Image& dst, const Image& src, int sx, int sy, int w, int h, int x, int y, double opacity = 1.0);
// Two parts cross-faded (A weight 1 - t, B weight t), then over dst.
void drawCrossfade(Image& dst, const Image& src, int ax, int ay, int bx, int by, int w, int h, double t, int x, int y);
Image scaled(const Image& src, int w, int h);  // bilinear
// The knob's rotation compositor: A at twice the picture size turned by
// angle (radians, clockwise on screen), B unturned over it, C the turned
// shadow moved by a sixteenth of the width; drawn into dst at (x, y).
void drawRotated(Image& dst, int x, int y, const Image& A, const Image& B, const Image* C, double angle);

double luminance(const uint8_t* p);  // relative luminance of an sRGB pixel
double contrast(double la, double lb);

// One control or panel node of the layout file.
struct XrcNode {
    std::string cls, name;
    int x = 0, y = 0, w = -1, h = -1;
    std::map<std::string, std::string> params;
    std::vector<XrcNode> children;
    std::string param(const std::string& k, const std::string& def = "") const {
        auto it = params.find(k);
        return it == params.end() ? def : it->second;
    }
    const XrcNode* child(const std::string& name) const;
};
// The top-level objects of an XRC file; false when it does not parse.
bool loadXrc(const std::string& path, std::vector<XrcNode>& out);

// A panel composed from its background and its controls' pictures, with the
// standard control group of module faces when standardGroup is set.
Image composePanel(const std::string& install, const XrcNode& panel, const std::string& background, bool standardGroup);

// A printf-style file pattern with its "%s" and "%d" filled in order.
std::string expand(const std::string& pattern, const std::vector<std::string>& args);

std::string installFolder();  // KESTRUNE_INSTALL_DIR
std::string artifactPath(const std::string& name);

}  // namespace skintest
