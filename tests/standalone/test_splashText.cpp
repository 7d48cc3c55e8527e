// The splash window's text rules: style marks, wrapping, the line limit and
// the text colour drawn from the picture.
#include <gtest/gtest.h>

#include <string>

#include "primitives/korSplash/korSplashText.h"

namespace {

// The size starts at 12 pixels and marks add to it: (+1)(+2) gives 15, (-1)(-1) gives 10. A mark
// is removed from the text wherever it stands, also in mid-line, and applies to the whole line.
TEST(SplashText, StyleMarksAddUp) {
    struct Case {
        const char* line;
        const char* text;
        int32_t size;
        bool bold;
    };
    const Case cases[] = {{"(BOLD)(+1)Title", "Title", 13, true},
                          {"(+1)(+2)Big", "Big", 15, false},
                          {"(-2)small", "small", 10, false},
                          {"(-1)(-1)x", "x", 10, false},
                          {"plain", "plain", 12, false},
                          {"mid (BOLD)line", "mid line", 12, true},
                          {"", "", 12, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const korSplashLineStyle s = korSplashParseMarks(c.line);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.pixelSize, c.size);
        EXPECT_EQ(s.bold, c.bold);
    }
}

TEST(SplashText, WrapsToThePictureWidth) {
    {
        SCOPED_TRACE("200 characters without blanks, 500 pixels, 7 pixels a character");
        korSplashLines lines;
        lines.addLine(std::string(200, 'x'), 500, 7.0f);
        // Three pieces of 59 make 177 and leave 23. Plain division, 500 / 7, would allow 71, so
        // the wrap keeps well under the picture's width.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines.lines()[0].size(), 59u);
        EXPECT_EQ(lines.lines()[1].size(), 59u);
        EXPECT_EQ(lines.lines()[2].size(), 59u);
        EXPECT_EQ(lines.lines()[3].size(), 23u);
    }
    {
        SCOPED_TRACE("cut before the last blank; the blank starts the next piece");
        korSplashLines lines;
        std::string text;
        for (int i = 0; i < 20; ++i) text += "word ";
        lines.addLine(text, 100, 5.0f);  // 15 characters a piece
        ASSERT_GE(lines.size(), 2u);
        // The first 15 characters end in a blank at position 14, and the cut falls before it,
        // leaving 14. The blank moves on to the next piece, which is why joining the pieces gives
        // back the exact text.
        EXPECT_EQ(lines.lines()[0], "word word word");
        EXPECT_EQ(lines.lines()[1].substr(0, 5), " word");
        std::string joined;
        for (const auto& l : lines.lines()) joined += l;
        EXPECT_EQ(joined, text);
    }
    {
        SCOPED_TRACE("short, empty and unwrapped lines");
        korSplashLines lines;
        lines.addLine("short", 500, 7.0f);
        lines.addLine("", 500, 7.0f);
        lines.addLine(std::string(300, 'y'), 0, 7.0f);  // no picture width: whole
        ASSERT_EQ(lines.size(), 3u);
        // An empty line keeps its own entry, so blank rows survive.
        EXPECT_EQ(lines.lines()[1], "");
        EXPECT_EQ(lines.lines()[2].size(), 300u);
    }
    {
        SCOPED_TRACE("a picture too narrow for one character still ends");
        korSplashLines lines;
        lines.addLine("abc", 5, 7.0f);
        // The width is held at one character or more; with 0 the wrap would never advance through
        // the text.
        EXPECT_EQ(korSplashWrapWidth(5, 7.0f), 1);
        std::string joined;
        for (const auto& l : lines.lines()) joined += l;
        EXPECT_EQ(joined, "abc");
    }
}

TEST(SplashText, KeepsTheNewest32Lines) {
    korSplashLines lines;
    for (int i = 0; i < 33; ++i) lines.addLine("line " + std::to_string(i), 500, 7.0f);
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines.lines().front(), "line 1");
    EXPECT_EQ(lines.lines().back(), "line 32");
    // Replacing must neither grow the list nor push out the oldest line; on an empty list, below,
    // it adds the line instead.
    lines.replaceLastLine("3 devices found");
    EXPECT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines.lines().back(), "3 devices found");
    korSplashLines empty;
    empty.replaceLastLine("only");
    ASSERT_EQ(empty.size(), 1u);
}

TEST(SplashText, TextColourStandsOutFromThePicture) {
    // Eight equal samples make the mean colour exact, so m below is simply the mean of r, g and b.
    auto colourOf = [](int32_t r, int32_t g, int32_t b) {
        korSplashRgb samples[8];
        for (auto& s : samples) s = {r, g, b};
        return korSplashTextColour(samples);
    };
    const korSplashRgb grey = colourOf(128, 128, 128);  // m between 106 and 154: close to black
    EXPECT_EQ(grey.r, 0);
    EXPECT_EQ(grey.g, 0);
    EXPECT_EQ(grey.b, 0);
    // Each channel is k plus its distance from m: red is 240 + (20 - 30) = 230, blue 240 + (40 -
    // 30) = 250. The tint of the picture is kept while the brightness is turned round.
    const korSplashRgb dark = colourOf(20, 30, 40);  // m = 30: k = 240
    EXPECT_EQ(dark.r, 230);
    EXPECT_EQ(dark.g, 240);
    EXPECT_EQ(dark.b, 250);
    const korSplashRgb light = colourOf(250, 250, 250);  // m = 250: k = 2
    EXPECT_EQ(light.r, 2);
    // Red would be 213 + 170 = 383 and is held at 255; green is 213 - 85 = 128.
    const korSplashRgb tinted = colourOf(255, 0, 0);  // m = 85: k = 213, clamped
    EXPECT_EQ(tinted.r, 255);
    EXPECT_EQ(tinted.g, 128);

    int32_t x = -1, y = -1;
    korSplashSamplePoint(0, 480, 300, &x, &y);
    EXPECT_EQ(x, 290);
    EXPECT_EQ(y, 200);
    // In a picture of 100 by 100 the last valid position is 99, so the clamp must stop at size
    // minus one to keep the read inside.
    korSplashSamplePoint(7, 100, 100, &x, &y);  // clamped into the picture
    EXPECT_EQ(x, 99);
    EXPECT_EQ(y, 99);
}

}  // namespace
