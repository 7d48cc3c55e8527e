// The skin's pixel buffer: every control face, skin picture and glyph sheet.
//
// A korBitmap keeps its own pixel store, zero-filled at creation, 4 bytes per
// pixel in memory order blue, green, red, alpha (the little-endian word
// 0xAARRGGBB), straight alpha, rows 4 x width bytes apart. Operations walk
// rows through a signed stride (korPixelRows) and never assume rows run
// downwards. The toolkit only meets a korBitmap when it is painted
// (toWxBitmap) or takes text (the glyph sheets of korBitmapText.cpp); the
// pixel operations need no display.
//
// Every operation computes in floating point and stores by truncating toward
// zero and clamping to 0..255 (korStore), never rounding to nearest. Each hot
// loop exists once, in scalar code built without contraction of multiplies
// and adds, so stored bytes never depend on the compiler or the processor.
//
// A bitmap that could not be created or loaded is still an object: width and
// height are 0, it is not usable, and every operation on it does nothing
// (returning false where it has a result).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dcmemory.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/stream.h>
#include <wx/string.h>
#include <wx/file.h>

class korBitmap;
using korBitmapPtr = std::shared_ptr<korBitmap>;

// Truncate toward zero, then clamp to 0..255 (NaN gives 0).
inline uint8_t korStore(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}
inline uint8_t korStore(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
}

// Byte offsets inside one pixel.
enum : int { KOR_B = 0, KOR_G = 1, KOR_R = 2, KOR_A = 3 };

// Row walk over a pixel store: pixel (x, y) at top + y * stride + 4 * x.
struct korPixelRows {
    uint8_t* top = nullptr;
    ptrdiff_t stride = 0;
    uint8_t* row(int32_t y) const { return top + static_cast<ptrdiff_t>(y) * stride; }
    uint8_t* at(int32_t x, int32_t y) const { return row(y) + 4 * static_cast<ptrdiff_t>(x); }
};

// One end point of a polyline (drawLines).
struct korPointF {
    float x;
    float y;
};

// The glyphs of one font height and weight, rendered once per process:
// entry c is where the glyph of code c starts on the sheet and its advance.
struct korGlyphSet {
    int32_t fontHeight = 0;
    bool bold = false;
    korBitmap* sheet = nullptr;
    struct Entry {
        int32_t x;
        int32_t width;
    } entries[256] = {};
};

class korBitmap {
public:
    // Largest side and pixel count a bitmap may have; larger sizes are refused
    // like a size of 0.
    static constexpr int32_t kMaxSide = 32767;
    static constexpr int64_t kMaxPixels = int64_t(1) << 26;

    korBitmap();  // unusable, width = height = 0
    korBitmap(int32_t w, int32_t h);
    explicit korBitmap(const wxImage& image);
    korBitmap(const korBitmap& source);
    explicit korBitmap(const korBitmapPtr& source);
    // Loads a PNG, JPEG or ".aeg" skin picture; type is the toolkit's image
    // type (callers pass wxBITMAP_TYPE_ANY).
    korBitmap(const wxString& fileName, wxBitmapType type);
    ~korBitmap();
    korBitmap& operator=(const korBitmap&) = delete;

    // --- pixels, loading and shared cache ---
    bool isUsable() const { return !m_pixels.empty(); }
    bool IsOk() const { return isUsable(); }
    int getDepth() const { return 32; }
    korPixelRows rows() const;
    uint8_t* pixelAt(int32_t x, int32_t y) { return rows().at(x, y); }
    const uint8_t* pixelAt(int32_t x, int32_t y) const { return rows().at(x, y); }
    bool copyPixels(const korBitmap* source);
    // The bitmap as a 32-bit toolkit bitmap with alpha, for painting.
    wxBitmap toWxBitmap() const;
    // The pixels as an image with alpha channel.
    wxImage toImage() const;

    // Picture shared between controls, by file name ignoring case; every
    // acquisition is matched by one release of the returned pointer.
    static korBitmap* acquireShared(const wxString& fileName);
    // Whether a skin file exists, its name matched ignoring case as the
    // loaders do (lets callers skip optional pictures without an error line).
    static bool fileExists(const wxString& fileName);
    static void releaseShared(korBitmap* bitmap);
    // Entries in the shared list (tests, leak checks).
    static int32_t sharedCount();
    static int32_t sharedUseCount(const korBitmap* bitmap);

    // --- compositing and colour operations ---
    bool drawRect(const korBitmap* src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                  float opacity);
    bool drawBitmapRect(const korBitmap* src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                        float opacity);
    bool drawRectAdditive(const korBitmap* src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                          int32_t sy, float opacity);
    bool drawCrossfadeRect(const korBitmap* a, const korBitmap* b, float t, int32_t x, int32_t y, int32_t w,
                           int32_t h, int32_t sx, int32_t sy, float opacity);
    bool drawCrossfade(const korBitmap* a, const korBitmap* b, float t, int32_t x, int32_t y, int32_t w, int32_t h,
                       int32_t asx, int32_t asy, int32_t bsx, int32_t bsy, float opacity);
    bool draw(const korBitmap* src, int32_t x, int32_t y, float opacity);
    bool drawShared(korBitmapPtr src, int32_t x, int32_t y, float opacity);
    bool drawBitmap(const korBitmap* src, int32_t x, int32_t y, float opacity);
    bool drawAdditive(const korBitmap* src, int32_t x, int32_t y, float opacity);
    void fill(const wxColour& colour, bool setAlpha);
    void clear();
    void setAlpha(float opacity);
    void scaleAlpha(float factor);
    bool boxBlur(const korBitmap* src, int32_t size);
    static wxColour mixColours(const wxColour& c1, const wxColour& c2, float x);
    static void colourToHsl(const wxColour& colour, float& hue, float& saturation, float& lightness);
    static wxColour adjustSaturation(const wxColour& colour, float delta);
    // Three-layer blend of two frames A and B (read from their top-left
    // corner) over the rectangle (x, y, w, h) of the background; alpha of the
    // background kept. Returns false when a picture is not usable or the
    // rectangle does not fit.
    static bool composeLayers(korBitmap* background, const korBitmap* a, const korBitmap* b, int32_t x, int32_t y,
                              int32_t w, int32_t h, float t, float opacity);

    // --- drawing primitives ---
    void drawBevel(const wxRect& rect, const wxColour& colour, bool sunken);
    void shadeRectEdges(const wxRect& rect, int32_t amount);
    void fillRadialGradient(const wxColour& colour);
    bool copyRect(const korBitmap* src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy);
    bool copyRectChecked(const korBitmap* src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy);
    bool drawRelief(const korBitmap* src, int32_t x, int32_t y);
    void drawReliefWeighted(const korBitmap* src);
    void reliefFilter(float saturationFactor, float contrast);
    bool drawRotated(const korBitmap* a, const korBitmap* b, const korBitmap* c, float angle, float opacity);
    bool drawRotatedShared(korBitmapPtr a, korBitmapPtr b, korBitmapPtr c, float angle, float opacity);
    bool upscale2x(const korBitmap* src);
    bool upscale2xShared(korBitmapPtr src);
    bool downscale2x(const korBitmap* src);
    void fillRect(const wxColour& colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t cx0, int32_t cy0,
                  int32_t cx1, int32_t cy1);
    void drawBorder(const wxColour& colour);
    void drawAntialiasedLine(float x0, float y0, float x1, float y1, const wxColour& colour, float intensity);
    void drawLines(int32_t count, const korPointF* points, const wxColour& colour, float intensity, int32_t ox,
                   int32_t oy);
    wxColour getAverageColour(int32_t x, int32_t y, int32_t radius) const;
    void multiplyChannels(float fr, float fg, float fb, float fa);
    bool invertColours();
    void shiftHSL(float dh, float ds, float dl, float brightness);
    static wxColour hslToColour(float h, float s, float l, float brightness);

    // --- skin fonts and bitmap text ---
    static korGlyphSet* getGlyphSet(int32_t fontHeight, bool bold);
    void getTextExtent(const wxString& text, int32_t& width, int32_t* height) const;
    void drawText(const wxString& text, int32_t x, int32_t y, float opacity);
    void fillRectBlended(const wxColour& colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1, float opacity);
    bool drawTintedRect(const korBitmap* src, const wxColour& colour, int32_t x, int32_t y, int32_t w, int32_t h,
                        int32_t sx, int32_t sy, float opacity);
    void glyphSheetToCoverage();
    // Lets the toolkit draw into the picture (text through a device
    // context): the colours go through a 24-bit toolkit bitmap and come back;
    // alpha is kept. False when the bitmap is not usable.
    bool drawOnDC(const std::function<void(wxDC& dc)>& paint);
    // The glyph code (Windows-1252) of each character; '?' for characters
    // outside that set.
    static std::vector<uint8_t> glyphCodes(const wxString& text);

    int32_t width = 0;
    int32_t height = 0;
    wxColour textColour;
    int32_t fontHeight = 11;
    bool fontBold = false;

private:
    bool create(int32_t w, int32_t h);
    void fromImage(const wxImage& image);
    void openRawData();
    void loadFile(const wxString& fileName, wxBitmapType type);

    std::vector<uint8_t> m_pixels;
};

// Input stream over an ".aeg" skin picture: a PNG whose signature bytes 1 to 3
// hold other values. Every read that starts at offset 0 puts "PNG" back into
// those bytes, so the PNG decoder accepts the file.
class korPngToAegStreamer : public wxInputStream {
public:
    explicit korPngToAegStreamer(const wxString& fileName);
    ~korPngToAegStreamer() override;
    bool IsOk() const override;
    wxFileOffset GetLength() const override;
    bool IsSeekable() const override { return true; }

protected:
    size_t OnSysRead(void* buffer, size_t size) override;
    wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override;
    wxFileOffset OnSysTell() const override;

private:
    wxFile* m_pFile;
    bool bOwnsFile = true;
};

// Writers of skin pictures (tests and tools): a plain PNG with alpha, or the
// ".aeg" variant with its own signature and pixel scramble. False when the
// bitmap is not usable or the file cannot be written.
bool korSavePng(const korBitmap& bitmap, const wxString& fileName);
bool korSaveAeg(const korBitmap& bitmap, const wxString& fileName);
// The ".aeg" pixel scramble and its inverse, on one BGRA pixel.
void korAegScramblePixel(uint8_t* bgra);
void korAegUnscramblePixel(uint8_t* bgra);

// Registers the PNG and JPEG image handlers when they are not yet there;
// every load calls it, so no picture is read before they exist.
void korBitmapInitImageHandlers();

// A memory device context on a toolkit bitmap, registered by name with the
// toolkit's class information.
class korMemoryDC : public wxMemoryDC {
public:
    korMemoryDC() = default;
    explicit korMemoryDC(wxBitmap& bitmap) : wxMemoryDC(bitmap) {}

private:
    wxDECLARE_DYNAMIC_CLASS(korMemoryDC);
};
