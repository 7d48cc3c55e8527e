// The text side of the splash window, free of the toolkit: style marks,
// wrapping to the picture's width, the line list and the text colour taken
// from the picture.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

// Marks inside a line: "(BOLD)" bold instead of light, "(+1)" "(+2)" "(-1)"
// "(-2)" change the 12-pixel size; several marks add up.
struct korSplashLineStyle {
    std::string text;  // the line without its marks
    int32_t pixelSize = 12;
    bool bold = false;
};
korSplashLineStyle korSplashParseMarks(const std::string& line);

// The lines of a splash, oldest first, at most 32.
class korSplashLines {
public:
    static constexpr size_t kMaxLines = 32;

    // Appends text wrapped to the picture width (pixels) with the average
    // character width; a width below 1 appends it whole.
    void addLine(const std::string& text, int32_t width, float averageCharWidth);
    // Drops the last line (when there is one) and appends text unwrapped.
    void replaceLastLine(const std::string& text);

    const std::deque<std::string>& lines() const { return m_lines; }
    size_t size() const { return m_lines.size(); }

private:
    std::deque<std::string> m_lines;
};

// Characters per wrapped piece: (width * 0.85 - 10) / average character
// width, truncated, and at least 1 so that every piece takes something.
int32_t korSplashWrapWidth(int32_t width, float averageCharWidth);

struct korSplashRgb {
    int32_t r = 0, g = 0, b = 0;
};
// The text colour from the 8 samples of the picture (see korSplashSamplePoint):
// the mean colour moved to a lightness that stands out from it.
korSplashRgb korSplashTextColour(const korSplashRgb samples[8]);
// Sample point i (0..7) of a picture of that size, clamped into it.
void korSplashSamplePoint(int32_t i, int32_t width, int32_t height, int32_t* x, int32_t* y);
