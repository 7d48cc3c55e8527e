// Builders and readers of small test pictures.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "primitives/korBitmap/korBitmap.h"

using korPx = std::array<uint8_t, 4>;  // blue, green, red, alpha

inline korPx pxOf(const korBitmap& b, int32_t x, int32_t y) {
    const uint8_t* p = b.pixelAt(x, y);
    return {p[0], p[1], p[2], p[3]};
}
inline void setPx(korBitmap& b, int32_t x, int32_t y, korPx v) {
    uint8_t* p = b.pixelAt(x, y);
    for (int i = 0; i < 4; ++i) p[i] = v[i];
}
inline void fillPx(korBitmap& b, korPx v) {
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) setPx(b, x, y, v);
}
// A picture whose every pixel is f(x, y).
inline void paint(korBitmap& b, const std::function<korPx(int32_t, int32_t)>& f) {
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) setPx(b, x, y, f(x, y));
}
