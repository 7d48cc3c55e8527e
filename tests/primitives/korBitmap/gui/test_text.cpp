// Skin fonts and bitmap text on a real display: glyph sets shared per height
// and weight, extents from the glyph table, drawing at opacity 0, heights out
// of range, and a text sample painted in a window and kept as a screenshot.
#include <gtest/gtest.h>

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/fontenum.h>

#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korBitmap/korFontBunch.h"
#include "primitives/korBitmap/bitmapTestUtil.h"
#include "standalone/gui/korGuiTest.h"

namespace {

// Sharing is checked by comparing addresses: a second request for the same height and weight must
// return the same pointer, and a different weight another one. The test deletes neither set.
TEST(BitmapText, OneGlyphSetPerHeightAndWeight) {
    korGlyphSet* light = korBitmap::getGlyphSet(11, false);
    EXPECT_EQ(korBitmap::getGlyphSet(11, false), light);
    korGlyphSet* bold = korBitmap::getGlyphSet(11, true);
    EXPECT_NE(bold, light);
    EXPECT_TRUE(bold->bold);
    ASSERT_NE(light->sheet, nullptr);
    EXPECT_TRUE(light->sheet->isUsable());
    EXPECT_EQ(light->sheet->height, 11);
    EXPECT_GT(light->entries['W'].width, light->entries['i'].width);
    EXPECT_EQ(light->entries[10].width, 0) << "control codes have no glyph";
    // Entries are indexed by Windows-1252 code and not by Unicode value, so the trademark sign
    // U+2122 sits at 0x99.
    EXPECT_GT(light->entries[0x99].width, 0) << "the trademark sign of Windows-1252";
    // The sheet is black coverage: colour 0, alpha where the glyph is.
    const korGlyphSet::Entry& w = light->entries['W'];
    int32_t covered = 0;
    // The scan covers only the columns of the W, over the full height of the sheet. Alpha above 60
    // rather than 0 keeps faint antialiased fringes out of the count.
    for (int32_t y = 0; y < light->sheet->height; ++y)
        for (int32_t x = w.x; x < w.x + w.width; ++x) {
            const korPx p = pxOf(*light->sheet, x, y);
            EXPECT_EQ(p[0] + p[1] + p[2], 0);
            covered += p[3] > 60;
        }
    EXPECT_GT(covered, 10);
}

TEST(BitmapText, ExtentIsTheSumOfTheEntries) {
    korBitmap b(10, 10);
    b.fontHeight = 14;
    const korGlyphSet* set = korBitmap::getGlyphSet(14, false);
    // Both start at -1 so that an output left unwritten cannot pass for the width 0 of an empty
    // text.
    int32_t w = -1, h = -1;
    b.getTextExtent("", w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 14);
    b.getTextExtent("Ab", w, nullptr);
    EXPECT_EQ(w, set->entries['A'].width + set->entries['b'].width);
    // Five UTF-8 bytes make two characters, so the width must be the sum of two entries. Looking
    // up glyphs byte by byte would add five.
    b.getTextExtent(wxString::FromUTF8("\xc3\xa9\xe2\x82\xac"), w, nullptr);  // e acute, euro
    EXPECT_EQ(w, set->entries[0xE9].width + set->entries[0x80].width);
}

TEST(BitmapText, OpacityZeroKeepsColoursAndRaisesAlpha) {
    korBitmap b(60, 20);
    // Alpha starts at 0, so each pixel counted as raised below owes its alpha to drawText.
    fillPx(b, {50, 60, 70, 0});
    b.fontHeight = 16;
    b.textColour = wxColour(255, 0, 0);
    b.drawText("WM", 2, 2, 0.0f);
    int32_t raised = 0;
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) {
            const korPx p = pxOf(b, x, y);
            EXPECT_EQ(p[0], 50);
            EXPECT_EQ(p[1], 60);
            EXPECT_EQ(p[2], 70);
            raised += p[3] > 0;
        }
    EXPECT_GT(raised, 20);
    // At opacity 1 the glyphs come out in the text colour.
    b.drawText("WM", 2, 2, 1.0f);
    // Byte 2 is red and byte 0 is blue. An untouched pixel (50, 60, 70) fails both conditions, so
    // the count holds only pixels that the red text has changed.
    int32_t red = 0;
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) red += pxOf(b, x, y)[2] > 120 && pxOf(b, x, y)[0] < 50;
    EXPECT_GT(red, 10);
}

TEST(BitmapText, HeightsOutOfRangeAreHeldInside) {
    korBitmap b(300, 200);
    // The expected heights are 1, 1, 127 and 127. The negative start position also sends the
    // drawing over the left and top edges.
    for (int32_t h : {0, -5, 200, 127}) {
        b.fontHeight = h;
        b.drawText("Kestrune \xe9", -3, -2, 1.0f);
        int32_t w = 0, hh = 0;
        b.getTextExtent("Kestrune", w, &hh);
        EXPECT_EQ(hh, std::clamp(h, 1, 127)) << h;
    }
    // The height is clamped before the lookup, so 500 and 127 must lead to the same set and not to
    // two equal ones.
    const korGlyphSet* largest = korBitmap::getGlyphSet(500, true);
    EXPECT_EQ(largest->fontHeight, 127);
    EXPECT_EQ(largest, korBitmap::getGlyphSet(127, true));
    // Sized from the measured glyphs, one cell tall: far below the old
    // 768 h x 3 h.
    int32_t sum = 0;
    // Each entry takes its own width plus 2 columns, and an entry of width 0 still adds its 2.
    for (const auto& e : largest->entries) sum += e.width + 2;
    EXPECT_EQ(largest->sheet->width, sum);
    EXPECT_EQ(largest->sheet->height, 127);
    EXPECT_LT(largest->sheet->width, 768 * 127);
    // A glyph at the right end of the sheet, past the first toolkit strip,
    // was rendered too.
    const korGlyphSet::Entry& y = largest->entries[0xFF];
    int32_t covered = 0;
    for (int32_t yy = 0; yy < 127; ++yy)
        for (int32_t x = y.x; x < y.x + y.width; ++x) covered += pxOf(*largest->sheet, x, yy)[3] > 128;
    EXPECT_GT(covered, 100);
}

TEST(BitmapText, FontBunchFacesAndSlots) {
    // The known face name can only be matched where the font is installed, so the test stops here
    // if it is missing.
    ASSERT_TRUE(wxFontEnumerator::IsValidFacename("DejaVu Sans")) << "fonts-dejavu-core is installed";
    korFontBunch known("DejaVu Sans");
    EXPECT_EQ(known.faceName(), "DejaVu Sans");
    korFontBunch unknown("No Such Face Anywhere");
    EXPECT_NE(unknown.faceName(), "No Such Face Anywhere");
    EXPECT_FALSE(unknown.faceName().empty());
    wxFont* f = known.getFont(12, false);
    ASSERT_NE(f, nullptr);
    // Pointer equality shows that a font is kept in its slot and reused, while the bold one has a
    // slot of its own.
    EXPECT_EQ(known.getFont(12, false), f);
    EXPECT_NE(known.getFont(12, true), f);
    // Heights are held to 1..127 before the slot is chosen: 0 shares the font of 1, and 1000 that
    // of 127.
    EXPECT_EQ(known.getFont(0, false), known.getFont(1, false));
    EXPECT_EQ(known.getFont(1000, false), known.getFont(127, false));
    EXPECT_EQ(f->GetPixelSize().GetHeight() > 0, true);
}

// A text sample drawn into a bitmap, painted in a window and kept.
TEST(BitmapText, SampleInAWindowIsKeptAsScreenshot) {
    auto sample = std::make_shared<korBitmap>(360, 90);
    sample->fill(wxColour(40, 44, 52), true);
    sample->textColour = wxColour(240, 200, 90);
    sample->fontHeight = 24;
    sample->drawText(wxString::FromUTF8("Kestrune \xe2\x84\xa2 Gain 7.5 dB"), 10, 10, 1.0f);
    sample->fontHeight = 14;
    sample->fontBold = true;
    sample->textColour = wxColour(255, 255, 255);
    sample->drawText(wxString::FromUTF8("Bass  Middle  Treble  Presence  \xc3\xa9\xe2\x82\xac"), 10, 50, 0.8f);
    // The sample is saved before any window exists, so this picture does not depend on the window
    // being painted.
    ASSERT_TRUE(korSavePng(*sample, korGuiArtifactPath("bitmap_text_sample.png")));

    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "bitmap text", wxPoint(20, 20), wxSize(400, 140));
    wxBitmap painted = sample->toWxBitmap();
    // The handler holds a reference to the local painted, which must therefore outlive the frame.
    frame->Bind(wxEVT_PAINT, [frame, &painted](wxPaintEvent&) {
        wxPaintDC dc(frame);
        dc.DrawBitmap(painted, 10, 10, false);
    });
    frame->Show();
    korGuiRunFor(300);
    // Refresh only queues a repaint. The event loop has to run again before the screenshot can
    // show it.
    frame->Refresh();
    korGuiRunFor(200);
    EXPECT_TRUE(korGuiScreenshot(korGuiArtifactPath("bitmap_text_window.png")));
    // Destroying a top-level window is deferred, so the loop runs once more to let the frame go
    // while painted is still in scope.
    frame->Destroy();
    korGuiRunFor(50);
}

}  // namespace

namespace {
TEST(BitmapText, MemoryDCIsRegisteredByName) {
    wxClassInfo* info = wxClassInfo::FindClass("korMemoryDC");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->IsKindOf(wxCLASSINFO(wxMemoryDC)));
    // CreateObject builds the object through the registered class information, and the caller owns
    // it. Deleting it as a wxObject works because that destructor is virtual.
    wxObject* made = info->CreateObject();
    EXPECT_NE(made, nullptr);
    delete made;
}
}  // namespace
