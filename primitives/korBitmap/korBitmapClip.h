// Clipping shared by the rectangle operations of korBitmap: the destination
// rectangle (x, y, w, h) and one or two source offsets are cut to what lies
// inside the destination and every source.
#pragma once
#include <cstdint>

class korBitmap;

struct korClipRegion {
    int32_t x, y, w, h;
    int32_t sx[2];
    int32_t sy[2];
};

// False when nothing is left to draw; otherwise the region is clipped in place.
bool korClipRect(const korBitmap& dst, const korBitmap* const* sources, int32_t count, korClipRegion& c);

// Colour splits shared by the colour helpers and the per-pixel recolouring
// (channels 0..255 in, hue, saturation and lightness 0..1).
void korHslFromRgb(float r, float g, float b, float& hue, float& saturation, float& lightness);
void korRgbFromHsl(float h, float s, float l, float brightness, uint8_t& red, uint8_t& green, uint8_t& blue);
