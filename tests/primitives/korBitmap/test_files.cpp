// Skin picture files and the shared-bitmap cache: PNG with and without alpha
// and with a mask colour, the ".aeg" variant and its stream, case-insensitive
// names, cache counts and their log lines. No display needed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <wx/image.h>

#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korBitmap/bitmapTestUtil.h"
#include "kit/korCapture.h"
#include "kit/korTestFiles.h"

namespace {

// Gives each test a new temporary folder, where pictures are written with wxImage or the library's
// own savers and then read back through korBitmap for a pixel comparison. The shared-bitmap cache
// is static state that outlives a single test, so TearDown demands that it is empty; a test that
// acquires a bitmap and forgets the release fails here rather than upsetting the counts of a later
// one.
class SkinFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template must be a writable array.
        // The returned pointer leads into that array, and assigning it to dir copies the text
        // before t goes out of scope.
        char t[] = "/tmp/korBitmapXXXXXX";
        dir = mkdtemp(t);
        // wxImage can write a format only when a handler for it is registered, and the tests call
        // SaveFile before they create a korBitmap from a file.
        korBitmapInitImageHandlers();
    }
    void TearDown() override {
        EXPECT_EQ(korBitmap::sharedCount(), 0) << "every acquisition released";
        std::filesystem::remove_all(dir);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    // A 3 x 2 RGB image with distinct pixels.
    static wxImage rgbImage() {
        wxImage image(3, 2, false);
        // Red depends on the column and green on the row, so swapped axes or channels show up.
        // Pixel (1, 0) becomes 41, 100, 7, the colour the mask test relies on.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) image.SetRGB(x, y, 40 * x + 1, 100 + 50 * y, 7 * (x + y));
        return image;
    }
    // Alpha comes from a function because the three sources differ only there. A failed size check
    // returns from this helper before the loops could read outside the image, but the calling test
    // goes on.
    static void expectPixelsOf(const korBitmap& b, const wxImage& image, const std::function<uint8_t(int, int)>& alpha) {
        ASSERT_EQ(b.width, image.GetWidth());
        ASSERT_EQ(b.height, image.GetHeight());
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x)
                EXPECT_EQ(pxOf(b, x, y), (korPx{image.GetBlue(x, y), image.GetGreen(x, y), image.GetRed(x, y),
                                                alpha(x, y)}))
                    << x << "," << y;
    }
    std::string dir;
};

TEST_F(SkinFiles, PngLoadsByteExactIntoBgra) {
    wxImage opaque = rgbImage();
    ASSERT_TRUE(opaque.SaveFile(path("opaque.png"), wxBITMAP_TYPE_PNG));
    wxImage alpha = rgbImage();
    alpha.SetAlpha();
    // Alpha runs from 0 at (0, 0) to 150 at (2, 1). The colours are expected unchanged even where
    // alpha is 0, so loading must not multiply them by alpha.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) alpha.SetAlpha(x, y, static_cast<unsigned char>(60 * x + 30 * y));
    ASSERT_TRUE(alpha.SaveFile(path("alpha.png"), wxBITMAP_TYPE_PNG));
    wxImage masked = rgbImage();
    // The colour occurs once in the picture, so exactly one pixel may turn transparent, and its
    // colour values must still survive.
    masked.SetMaskColour(41, 100, 7);  // pixel (1, 0)
    ASSERT_TRUE(masked.SaveFile(path("masked.png"), wxBITMAP_TYPE_PNG));

    korLogCapture log;
    expectPixelsOf(korBitmap(wxString(path("opaque.png")), wxBITMAP_TYPE_ANY), opaque, [](int, int) { return 255; });
    expectPixelsOf(korBitmap(wxString(path("alpha.png")), wxBITMAP_TYPE_ANY), alpha,
                   [](int x, int y) { return uint8_t(60 * x + 30 * y); });
    expectPixelsOf(korBitmap(wxString(path("masked.png")), wxBITMAP_TYPE_ANY), masked,
                   [](int x, int y) { return uint8_t(x == 1 && y == 0 ? 0 : 255); });
    // The mask colour also works on an image handed over directly.
    expectPixelsOf(korBitmap(masked), masked, [](int x, int y) { return uint8_t(x == 1 && y == 0 ? 0 : 255); });
    // Three files were loaded; the bitmap built from the image in memory writes no such line.
    EXPECT_EQ(log.count(KOR_LOG_VERBOSE, "pixels. Loaded ok."), 3);

    // A failed load leaves an object of width 0 that reports itself unusable, so callers have to
    // ask isUsable.
    korBitmap missing(wxString(path("none.png")), wxBITMAP_TYPE_ANY);
    EXPECT_FALSE(missing.isUsable());
    EXPECT_EQ(missing.width, 0);
    EXPECT_EQ(log.count(KOR_LOG_VERBOSE, "Image " + path("none.png") + ":  Failed loading."), 1);
}

TEST_F(SkinFiles, JpegLoadsOpaque) {
    wxImage image(16, 8, false);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) image.SetRGB(x, y, 200, 100, 50);
    ASSERT_TRUE(image.SaveFile(path("plate.jpg"), wxBITMAP_TYPE_JPEG));
    korBitmap b(wxString(path("plate.jpg")), wxBITMAP_TYPE_ANY);
    ASSERT_TRUE(b.isUsable());
    EXPECT_EQ(b.width, 16);
    EXPECT_EQ(b.height, 8);
    const korPx p = pxOf(b, 7, 3);
    // JPEG is lossy, hence the tolerance of 4; the flat colour keeps the error small. Alpha is
    // compared exactly, since the format carries none and the loader has to fill in 255.
    EXPECT_NEAR(p[2], 200, 4);
    EXPECT_NEAR(p[1], 100, 4);
    EXPECT_NEAR(p[0], 50, 4);
    EXPECT_EQ(p[3], 255);
}

TEST_F(SkinFiles, AegRoundTripAndExtensionRule) {
    korBitmap picture(5, 4);
    // No value leaves the byte range: pixel (4, 3) gets 200, 180, 7 and 255 - 120 = 135. A cast
    // that wrapped would hide a mistake in the order.
    paint(picture, [](int32_t x, int32_t y) {
        return korPx{uint8_t(x * 50), uint8_t(y * 60), uint8_t(x ^ y), uint8_t(255 - 10 * x * y)};
    });
    ASSERT_TRUE(korSaveAeg(picture, path("knob.aeg")));
    const std::vector<uint8_t> bytes = korReadFileBytes(path("knob.aeg"));
    ASSERT_GE(bytes.size(), 8u);
    // A PNG signature has its three letters at offsets 1 to 3; the saved file carries AEG in that
    // place. The size check before it keeps the iterators inside the vector.
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "AEG");
    for (const char* name : {"knob.aeg", "Knob.AEG"}) {
        // The first name is the saved file itself, and copy_file throws when the target already
        // exists.
        if (std::string(name) != "knob.aeg") std::filesystem::copy_file(path("knob.aeg"), path(name));
        korBitmap loaded(wxString(path(name)), wxBITMAP_TYPE_ANY);
        ASSERT_TRUE(loaded.isUsable()) << name;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(pxOf(loaded, x, y), pxOf(picture, x, y)) << name;
    }
    // A name without a dot whose whole text is aeg takes the same path.
    std::filesystem::create_directory(path("sub"));
    // The subfolder is there so that the file name proper, without its folder, is just aeg.
    std::filesystem::copy_file(path("knob.aeg"), path("sub/aeg"));
    EXPECT_TRUE(korBitmap(wxString(path("sub/aeg")), wxBITMAP_TYPE_ANY).isUsable());
    // knob.aeg.png is an ordinary picture: the scrambled file is not one.
    std::filesystem::copy_file(path("knob.aeg"), path("knob.aeg.png"));
    EXPECT_FALSE(korBitmap(wxString(path("knob.aeg.png")), wxBITMAP_TYPE_ANY).isUsable());
    // The reverse case: a real PNG with .aeg in the middle of its name loads, so only the last
    // extension decides.
    ASSERT_TRUE(korSavePng(picture, path("plain.aeg.png")));
    korBitmap plain(wxString(path("plain.aeg.png")), wxBITMAP_TYPE_ANY);
    EXPECT_EQ(pxOf(plain, 4, 3), pxOf(picture, 4, 3));
    // The scramble is reversible on every byte value.
    for (int v = 0; v < 256; ++v) {
        // Multiplying by 7 modulo 256 reaches each byte value once because 7 is odd, so all four
        // positions see the full range. For v = 100 the bytes are 100, 155, 188, 100.
        uint8_t p[4] = {uint8_t(v), uint8_t(255 - v), uint8_t(v * 7), uint8_t(v)};
        uint8_t q[4] = {p[0], p[1], p[2], p[3]};
        korAegScramblePixel(q);
        korAegUnscramblePixel(q);
        EXPECT_EQ(std::vector<uint8_t>(q, q + 4), std::vector<uint8_t>(p, p + 4));
    }
}

TEST_F(SkinFiles, AegStreamPatchesEveryReadFromTheStart) {
    {
        // Eight header bytes with XYZ at offsets 1 to 3, then letters from offset 8. The enclosing
        // block closes the file, and so flushes it, before the stream opens it.
        std::ofstream out(path("raw.aeg"), std::ios::binary);
        out << "\x89XYZ\r\n\x1a\nabcdefgh";
    }
    korPngToAegStreamer stream(path("raw.aeg"));
    ASSERT_TRUE(stream.IsOk());
    char buf[8];
    ASSERT_EQ(stream.Read(buf, 4).LastRead(), 4u);
    EXPECT_EQ(std::string(buf + 1, 3), "PNG");
    stream.SeekI(0);
    // Two bytes cover only the first patched letter; writing all three would run past the size the
    // caller asked for.
    ASSERT_EQ(stream.Read(buf, 2).LastRead(), 2u);
    EXPECT_EQ(buf[1], 'P') << "patched again after a seek to 0, within the requested size";
    stream.SeekI(8);
    ASSERT_EQ(stream.Read(buf, 4).LastRead(), 4u);
    EXPECT_EQ(std::string(buf, 4), "abcd") << "a read from offset 8 is not patched";
    // Offsets 1 to 3 come back as stored, because the patch depends on the read starting at 0 and
    // not on which bytes it covers.
    stream.SeekI(1);
    ASSERT_EQ(stream.Read(buf, 3).LastRead(), 3u);
    EXPECT_EQ(std::string(buf, 3), "XYZ");
    korPngToAegStreamer missing(path("none.aeg"));
    EXPECT_FALSE(missing.IsOk());
    EXPECT_EQ(missing.GetLastError(), wxSTREAM_READ_ERROR);
}

TEST_F(SkinFiles, SharedCacheCountsIgnoringCase) {
    korBitmap picture(2, 2);
    fillPx(picture, {1, 2, 3, 4});
    ASSERT_TRUE(korSavePng(picture, path("a.png")));
    korLogCapture log;
    korBitmap* first = korBitmap::acquireShared(path("a.png"));
    ASSERT_NE(first, nullptr);
    // Only a.png exists on disk, but the cache already holds it and compares names without case,
    // so the same pointer comes back with a second use.
    korBitmap* second = korBitmap::acquireShared(path("A.PNG"));
    EXPECT_EQ(second, first);
    EXPECT_EQ(korBitmap::sharedUseCount(first), 2);
    EXPECT_EQ(korBitmap::sharedCount(), 1);
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Incremented shared bitmap"), 1);
    // Both variables hold the same address, yet each acquire needs its own release; the entry goes
    // with the last one.
    korBitmap::releaseShared(first);
    EXPECT_EQ(korBitmap::sharedCount(), 1);
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Deleted shared bitmap"), 0);
    korBitmap::releaseShared(second);
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Deleted shared bitmap"), 1);
    EXPECT_EQ(korBitmap::sharedCount(), 0);
    // The entry is gone, so this extra release is reported as an error and the count stays at 0.
    korBitmap::releaseShared(second);
    EXPECT_EQ(log.count(KOR_LOG_ERROR, "Unknown shared bitmap"), 1);
    log.clear();
    korBitmap::releaseShared(nullptr);
    EXPECT_TRUE(log.lines().empty());

    // A name in another letter case than the file opens the file.
    korBitmap* upper = korBitmap::acquireShared(dir + "/A.PNG");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(pxOf(*upper, 1, 1), (korPx{1, 2, 3, 4}));
    korBitmap::releaseShared(upper);

    // A failure is not remembered: the second attempt tries again and logs its own error, and
    // neither leaves an entry behind.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(korBitmap::acquireShared(path("missing.png")), nullptr);
    EXPECT_EQ(log.count(KOR_LOG_ERROR, "Loading of shared bitmap failed"), 2);
    EXPECT_EQ(korBitmap::sharedCount(), 0);
}

}  // namespace
