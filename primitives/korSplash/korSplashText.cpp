/*
 * Prepares the splash's text, colour and layout with plain numbers and strings, so nothing here
 * touches a window. Lines pass through korSplashLines, which wraps them by an estimated character
 * count and not by measured text; style marks still stand in the line at that point and count
 * towards its length. The free functions keep no state, so they can be called in any order.
 */
#include "primitives/korSplash/korSplashText.h"

#include <algorithm>
#include <cstring>

// Every mark found is cut out and the search starts again from the front, so marks may stand
// anywhere and repeat. "(BOLD)(+2)Hi" gives "Hi", bold, at 14 pixels.
korSplashLineStyle korSplashParseMarks(const std::string& line) {
    struct Mark {
        const char* text;
        int32_t step;
        bool bold;
    };
    static const Mark marks[] = {
        {"(BOLD)", 0, true}, {"(+1)", 1, false}, {"(+2)", 2, false}, {"(-1)", -1, false}, {"(-2)", -2, false}};
    korSplashLineStyle style;
    style.text = line;
    for (const Mark& m : marks) {
        const size_t len = std::strlen(m.text);
        size_t pos;
        while ((pos = style.text.find(m.text)) != std::string::npos) {
            style.text.erase(pos, len);
            style.pixelSize += m.step;
            if (m.bold) style.bold = true;
        }
    }
    return style;
}

int32_t korSplashWrapWidth(int32_t width, float averageCharWidth) {
    // The negated test also catches NaN, which a plain "<= 0" would let through.
    if (!(averageCharWidth > 0.0f)) return std::max<int32_t>(1, width);
    // A width of 520 with 7-pixel characters gives (442 - 10) / 7 = 61.7, so 61 characters.
    const double n = (width * 0.85 - 10.0) / averageCharWidth;
    if (!(n >= 1.0)) return 1;
    if (n > 1.0e6) return 1000000;
    return static_cast<int32_t>(n);
}

void korSplashLines::addLine(const std::string& text, int32_t width, float averageCharWidth) {
    if (m_lines.size() >= kMaxLines) m_lines.pop_front();
    if (width < 1) {
        m_lines.push_back(text);
        return;
    }
    const size_t n = static_cast<size_t>(korSplashWrapWidth(width, averageCharWidth));
    std::string rest = text;
    if (rest.empty()) {
        m_lines.push_back(std::string());
        return;
    }
    while (!rest.empty()) {
        // A rest up to 9 characters longer than n stays whole, which avoids a tiny last piece.
        std::string piece = rest.size() < n + 10 ? rest : rest.substr(0, n);
        if (piece.size() < rest.size()) {
            // The cut falls before the blank, so the next piece starts with it. A blank at
            // position 0 is no cut: the piece would be empty and the loop would never end.
            const size_t blank = piece.rfind(' ');
            if (blank != std::string::npos && blank > 0) piece.resize(blank);
        }
        m_lines.push_back(piece);
        rest.erase(0, piece.size());
    }
}

void korSplashLines::replaceLastLine(const std::string& text) {
    if (!m_lines.empty()) m_lines.pop_back();
    m_lines.push_back(text);
}

// Each far edge is held at or beyond its near edge, so a tiny picture gives an empty rectangle,
// never a negative one. 520 x 420 gives x 32, y 136, 468 x 268.
korSplashRect korSplashTextWindow(int32_t pictureWidth, int32_t pictureHeight) {
    korSplashRect r;
    const int32_t w = std::max<int32_t>(0, pictureWidth), h = std::max<int32_t>(0, pictureHeight);
    const int32_t left = std::min(w, korSplashGlassLeft + korSplashGlassPadding);
    const int32_t right = std::max(left, w - korSplashGlassRight - korSplashGlassPadding);
    const int32_t top = std::min(h, korSplashGlassTop + korSplashGlassPadding);
    const int32_t bottom = std::max(top, h - korSplashGlassBottom - korSplashGlassPadding);
    r.x = left;
    r.y = top;
    r.width = right - left;
    r.height = bottom - top;
    return r;
}

void korSplashSamplePoint(int32_t i, int32_t width, int32_t height, int32_t* x, int32_t* y) {
    *x = std::clamp(width / 2 + 10 * i + 50, 0, std::max(0, width - 1));
    *y = std::clamp(height / 2 + 10 * i + 50, 0, std::max(0, height - 1));
}

korSplashRgb korSplashTextColour(const korSplashRgb samples[8]) {
    int32_t r = 0, g = 0, b = 0;
    for (int i = 0; i < 8; ++i) {
        r += samples[i].r;
        g += samples[i].g;
        b += samples[i].b;
    }
    r /= 8;
    g /= 8;
    b /= 8;
    // The offsets from the mean keep the hue while k sets the new lightness. A mean of (60, 50,
    // 40) has m = 50 and k = 230, giving (240, 230, 220); middling means get k = 0 and so
    // near-black text.
    const int32_t m = (r + g + b) / 3;
    int32_t k = 0;
    if (m >= 155)
        k = (255 - m) / 2;
    else if (m <= 105)
        k = 255 - m / 2;
    korSplashRgb out;
    out.r = std::clamp(r - m + k, 0, 255);
    out.g = std::clamp(g - m + k, 0, 255);
    out.b = std::clamp(b - m + k, 0, 255);
    return out;
}
