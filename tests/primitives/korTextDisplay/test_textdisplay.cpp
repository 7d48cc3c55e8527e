// The text display: pictures by TYPE, rows held to eight, rebuilt on resize.
#include <gtest/gtest.h>

#include "kit/korCapture.h"
#include "primitives/korTextDisplay/korTextDisplay.h"
#include "tests/guikit/korFixtureSkin.h"
#include "tests/guikit/korGuiKit.h"

namespace {

using TextDisplay = korGuiAppFixture;

// Whether any pixel of the band of row i differs from the row-free picture.
bool rowDrawn(const korBitmap& with, const korBitmap& without, int32_t i) {
    for (int32_t y = 5 + 11 * i; y < 5 + 11 * i + 9 && y < with.height; ++y)
        for (int32_t x = 5; x < 60; ++x)
            if (with.pixelAt(x, y)[KOR_G] != without.pixelAt(x, y)[KOR_G]) return true;
    return false;
}

TEST_F(TextDisplay, RowsFromTheSkinAreHeldToEight) {
    korFixtureSkin skin;
    korLogCapture log;
    auto* d = wxDynamicCast(skin.loadXrc(frame, "korTextDisplay",
                                         "<BITMAP_PATH>skin</BITMAP_PATH><TYPE>0</TYPE><ROWS>12</ROWS>"),
                            korTextDisplay);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->rowCount, 8);
    EXPECT_EQ(log.count(KOR_LOG_WARNING, "ROWS 12"), 1);
    ASSERT_TRUE(d->backgroundBitmap && d->highlightBitmap);
    EXPECT_EQ(d->GetBestSize(), wxSize(160, 100));
    EXPECT_EQ(d->rows[0], "Welcome...");
    d->SetForegroundColour(wxColour(120, 255, 160));
    for (auto& row : d->rows) row = "88.8 dB";
    d->compose();
    ASSERT_TRUE(d->composedBitmap);
    const korBitmap full(*d->composedBitmap);
    d->rowCount = 0;
    d->compose();
    const korBitmap empty(*d->composedBitmap);
    for (int32_t i = 0; i < 8; ++i) EXPECT_TRUE(rowDrawn(full, empty, i)) << "row " << i;

    // Resizing drops the composed picture; the next paint builds it again.
    d->SetSize(wxSize(150, 90));
    korGuiRunUntilIdle();
    EXPECT_TRUE(d->composedBitmap) << "rebuilt by the paint after the resize";

    // No BITMAP_PATH: "resources/images" under the installation folder.
    auto* fallback = wxDynamicCast(skin.loadXrc(frame, "korTextDisplay", "<TYPE>0</TYPE>"), korTextDisplay);
    ASSERT_NE(fallback, nullptr);
    EXPECT_FALSE(fallback->backgroundBitmap);
    EXPECT_EQ(fallback->rowCount, 1);
    fallback->SetSize(wxSize(80, 30));
    fallback->compose();
    EXPECT_TRUE(fallback->composedBitmap) << "the window's colour stands in for the missing picture";
}

}  // namespace
