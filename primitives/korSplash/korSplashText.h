// The text side of the splash window, free of the toolkit: style marks,
// wrapping to the width of the picture's text window, the line list, the
// text colour taken from the picture, and where that window lies (the skin
// generator draws the dark glass there, the splash writes inside it).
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

// The splash picture as the skin generator draws it: a plate with the name
// engraved at the top and the dark glass below, where the lines stand.
inline constexpr int32_t korSplashPictureWidth = 520;
inline constexpr int32_t korSplashPictureHeight = 420;
// The glass's edges, from the picture's left, top, right and bottom edges.
inline constexpr int32_t korSplashGlassLeft = 24;
inline constexpr int32_t korSplashGlassTop = 128;
inline constexpr int32_t korSplashGlassRight = 12;
inline constexpr int32_t korSplashGlassBottom = 8;
// The lines keep this far inside the glass.
inline constexpr int32_t korSplashGlassPadding = 8;

// The rectangle the lines stand in, for a picture of that size: the glass
// less its padding (within the picture whatever its size).
struct korSplashRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
korSplashRect korSplashTextWindow(int32_t pictureWidth, int32_t pictureHeight);

struct korSplashRgb {
    int32_t r = 0, g = 0, b = 0;
};
// The text colour from the 8 samples of the picture (see korSplashSamplePoint):
// the mean colour moved to a lightness that stands out from it.
korSplashRgb korSplashTextColour(const korSplashRgb samples[8]);
// Sample point i (0..7) of a picture of that size, clamped into it.
void korSplashSamplePoint(int32_t i, int32_t width, int32_t height, int32_t* x, int32_t* y);
