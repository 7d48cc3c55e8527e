// Skin fonts and bitmap text: the font bunch, the process-wide glyph sets and
// their sheets, measuring and drawing text, the blended fill and the tinted
// blit that the text path uses.
//
// Glyph sheets are rendered by the toolkit once per font height and weight,
// black on white onto 24-bit bitmaps (the toolkit gives no defined alpha when
// it draws text on 32-bit bitmaps), in strips no wider than kStripWidth, and
// turned into coverage: alpha = 255 - mean(RGB), colour 0.
#include <algorithm>
#include <cstring>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/fontenum.h>
#include <wx/settings.h>

#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korBitmap/korBitmapClip.h"
#include "primitives/korBitmap/korFontBunch.h"

namespace {
// Turns text into pictures of glyphs and blends them into a korBitmap in the current text colour.
// Text is first mapped to one-byte codes, which index the entries of a glyph set; getGlyphSet
// builds the set for a height and weight on first demand and keeps it in a process-wide list.
// Measuring and drawing use the same entries, so the width reported matches the advance when
// drawing. A new sheet has to be painted white, drawn in strips and converted to coverage, in that
// order, before it is listed. The blended fill and tinted blit serve this path, and drawOnDC lets
// the toolkit paint on a picture directly.
constexpr int32_t kStripWidth = 4096;

// Characters of the Windows-1252 codes 0x80..0x9F (0: no character).
const uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The character a glyph code shows; 0 for the codes without a glyph
// (controls, DEL and the unassigned codes).
uint32_t characterOfCode(int32_t code) {
    if (code < 32 || code == 127) return 0;
    // Code 0x80 takes entry 0 of the table, which is 0x20AC, the euro sign. From 0xA0 up the code
    // equals the Unicode value and falls through to the last line.
    if (code >= 0x80 && code < 0xA0) return kCp1252High[code - 0x80];
    return static_cast<uint32_t>(code);
}

// Returns a reference to the pointer, not a copy, so that getGlyphSet can store the bunch in it on
// first use.
korFontBunch*& glyphFontBunch() {
    static korFontBunch* bunch = nullptr;
    return bunch;
}

// Sets live for the rest of the process (reachable from here).
std::vector<korGlyphSet*>& glyphSets() {
    // The vector is allocated and never deleted, so no destructor empties it at exit and the set
    // pointers handed out stay valid.
    static auto* sets = new std::vector<korGlyphSet*>;
    return *sets;
}

void renderStrip(korBitmap& sheet, wxFont& font, int32_t x0, int32_t stripWidth, int32_t h,
                 const std::vector<std::pair<int32_t, wxString>>& glyphs) {
    wxBitmap strip(stripWidth, h, 24);
    // On failure the strip's part of the sheet stays white, which later becomes alpha 0: its
    // glyphs are then invisible but keep their widths.
    if (!strip.IsOk()) return;
    {
        // The inner block ends the device context, and the bitmap is deselected first, before the
        // strip is read back as an image.
        wxMemoryDC dc(strip);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetFont(font);
        dc.SetTextForeground(*wxBLACK);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        // Glyph positions are given for the whole sheet, so the strip's start is subtracted. A
        // glyph at 4090 in a strip starting at 4090 is drawn at 0.
        for (const auto& g : glyphs) dc.DrawText(g.second, g.first - x0, 0);
        dc.SelectObject(wxNullBitmap);
    }
    const wxImage image = strip.ConvertToImage();
    if (!image.IsOk()) return;
    const unsigned char* rgb = image.GetData();
    const int32_t w = std::min(image.GetWidth(), sheet.width - x0), rows = std::min(image.GetHeight(), sheet.height);
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* p = sheet.pixelAt(x0, y);
        // The image has three bytes a pixel and its own width, which may exceed the w columns
        // copied, so the row start is computed from the image.
        const unsigned char* s = rgb + 3 * static_cast<size_t>(y) * image.GetWidth();
        for (int32_t x = 0; x < w; ++x, p += 4, s += 3) {
            p[KOR_R] = s[0];
            p[KOR_G] = s[1];
            p[KOR_B] = s[2];
        }
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// korFontBunch

korFontBunch::korFontBunch(const wxString& faceName) : m_faceName(faceName) {}

// Checks the face name once, on first use, and replaces an empty or unknown one by the face of the
// system's GUI font.
const wxString& korFontBunch::faceName() {
    if (!bFaceSettled) {
        bFaceSettled = true;
        bool known = !m_faceName.empty() && wxFontEnumerator::IsValidFacename(m_faceName);
        if (known) {
            // The toolkit may quietly substitute another face, so a test font is made and must
            // report the same name back.
            wxFont test(12, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_LIGHT, false, m_faceName);
            known = test.IsOk() && test.GetFaceName() == m_faceName;
        }
        if (!known) m_faceName = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName();
    }
    return m_faceName;
}

korFontBunch::~korFontBunch() {
    for (auto& pair : m_fonts)
        for (wxFont*& font : pair) {
            delete font;
            font = nullptr;
        }
}

// The upper limit is kHeights - 1 because the result is used as an index into m_fonts.
int32_t korFontBunch::clampHeight(int32_t pixelHeight) { return std::clamp(pixelHeight, 1, kHeights - 1); }

// Creates the font on first request and keeps it. The bunch owns it and deletes it in its
// destructor, so callers must not. Weights other than bold are asked for as light.
wxFont* korFontBunch::getFont(int32_t pixelHeight, bool bold) {
    const int32_t h = clampHeight(pixelHeight);
    wxFont*& slot = m_fonts[h][bold ? 1 : 0];
    if (!slot)
        slot = wxFont::New(wxSize(0, h), wxFONTFAMILY_DEFAULT,
                           wxFONTFLAG_ANTIALIASED | (bold ? wxFONTFLAG_BOLD : wxFONTFLAG_LIGHT), faceName());
    return slot;
}

// ---------------------------------------------------------------------------
// Glyph sets

std::vector<uint8_t> korBitmap::glyphCodes(const wxString& text) {
    std::vector<uint8_t> codes;
    codes.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const uint32_t u = static_cast<uint32_t>((*it).GetValue());
        uint8_t code = '?';
        // ASCII and 0xA0 to 0xFF keep their value, others are searched in the table: U+20AC
        // becomes 0x80. A character found in neither gives a question mark, so there is one code
        // per character.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            code = static_cast<uint8_t>(u);
        } else {
            for (int32_t i = 0; i < 32; ++i)
                if (kCp1252High[i] != 0 && kCp1252High[i] == u) code = static_cast<uint8_t>(0x80 + i);
        }
        codes.push_back(code);
    }
    return codes;
}

// Finds or builds the set for a height and weight. The height is clamped before the search;
// otherwise an out-of-range height would never match its stored set and would be built again on
// each call.
korGlyphSet* korBitmap::getGlyphSet(int32_t fontHeight, bool bold) {
    const int32_t h = korFontBunch::clampHeight(fontHeight);
    if (!glyphFontBunch()) glyphFontBunch() = new korFontBunch(wxEmptyString);
    for (korGlyphSet* set : glyphSets())
        if (set->fontHeight == h && set->bold == bold) return set;

    auto* set = new korGlyphSet;
    set->fontHeight = h;
    set->bold = bold;
    wxFont* font = glyphFontBunch()->getFont(h, bold);
    wxString glyph[256];
    int32_t total = 0;
    {
        // A one-pixel bitmap is enough here, since the context is used for measuring and not for
        // drawing.
        wxBitmap probe(1, 1, 24);
        wxMemoryDC dc(probe);
        dc.SetFont(*font);
        for (int32_t c = 0; c < 256; ++c) {
            const uint32_t ch = characterOfCode(c);
            int32_t w = 0;
            if (ch) {
                glyph[c] = wxString(wxUniChar(ch));
                wxCoord tw = 0, th = 0;
                dc.GetTextExtent(glyph[c], &tw, &th);
                w = std::max<wxCoord>(tw, 0);
            }
            // Each entry records where its glyph starts on the sheet. After a glyph 8 wide at 0,
            // the next one starts at 10. Codes without a character get width 0 but still take the
            // gap.
            set->entries[c] = {total, w};
            total += w + 2;  // glyphs stand 2 pixels apart on the sheet
        }
        dc.SelectObject(wxNullBitmap);
    }
    // The sheet is as wide as the measured glyphs and one cell tall.
    set->sheet = new korBitmap(total, h);
    korBitmap& sheet = *set->sheet;
    // The gaps and undrawn parts must be white, because the conversion below turns white into
    // alpha 0.
    sheet.fillRectBlended(wxColour(255, 255, 255), 0, 0, sheet.width, sheet.height, 1.0f);
    std::vector<std::pair<int32_t, wxString>> strip;
    int32_t stripStart = 0, stripEnd = 0;
    // The extra pass at 256 has no glyph and serves to render the last strip.
    for (int32_t c = 0; c <= 256; ++c) {
        const bool last = c == 256;
        const int32_t w = last ? 0 : set->entries[c].width;
        // A strip is rendered when the next glyph would pass the limit. From start 0, a glyph at
        // 4090 of width 10 ends at 4100, so it opens a new strip. The test for an empty strip lets
        // a single glyph wider than the limit through.
        if (last || (!strip.empty() && set->entries[c].x + w - stripStart > kStripWidth)) {
            if (!strip.empty()) renderStrip(sheet, *font, stripStart, std::max(1, stripEnd - stripStart), h, strip);
            strip.clear();
            if (last) break;
        }
        if (w == 0) continue;
        if (strip.empty()) stripStart = set->entries[c].x;
        strip.emplace_back(set->entries[c].x, glyph[c]);
        stripEnd = set->entries[c].x + w;
    }
    sheet.glyphSheetToCoverage();
    glyphSets().push_back(set);
    return set;
}

// White gives alpha 0, black 255, and grey edge pixels fall between. Alpha must be computed before
// the colours are cleared. The zero colour matters to drawTintedRect, which adds the tint to it.
void korBitmap::glyphSheetToCoverage() {
    if (!isUsable()) return;
    const korPixelRows rw = rows();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = rw.row(y);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            p[KOR_A] = static_cast<uint8_t>(255 - (p[KOR_R] + p[KOR_G] + p[KOR_B]) / 3);
            p[KOR_R] = p[KOR_G] = p[KOR_B] = 0;
        }
    }
}

void korBitmap::getTextExtent(const wxString& text, int32_t& w, int32_t* h) const {
    const korGlyphSet* set = getGlyphSet(fontHeight, fontBold);
    // Reports the clamped height of the set, which can differ from fontHeight. The pointer h may
    // be null.
    if (h) *h = set->fontHeight;
    w = 0;
    for (uint8_t code : glyphCodes(text)) w += set->entries[code].width;
}

void korBitmap::drawText(const wxString& text, int32_t x, int32_t y, float opacity) {
    const korGlyphSet* set = getGlyphSet(fontHeight, fontBold);
    for (uint8_t code : glyphCodes(text)) {
        const korGlyphSet::Entry& e = set->entries[code];
        // Zero-width codes, control characters such as a line feed among them, draw nothing and do
        // not move x, so the text stays on one line. Glyphs outside the picture are clipped by the
        // blit.
        if (e.width > 0) drawTintedRect(set->sheet, textColour, x, y, e.width, set->fontHeight, e.x, 0, opacity);
        x += e.width;
    }
}

// Lets the toolkit paint on a 24-bit copy and takes back the colours, while this picture keeps its
// own alpha. On false no pixel here has changed, though paint may already have run.
bool korBitmap::drawOnDC(const std::function<void(wxDC& dc)>& paint) {
    if (!isUsable()) return false;
    wxImage image = toImage();
    image.ClearAlpha();
    wxBitmap canvas(image, 24);
    if (!canvas.IsOk()) return false;
    {
        wxMemoryDC dc(canvas);
        paint(dc);
        dc.SelectObject(wxNullBitmap);
    }
    const wxImage back = canvas.ConvertToImage();
    // The size is checked because the loop walks both buffers with this picture's width and
    // height.
    if (!back.IsOk() || back.GetWidth() != width || back.GetHeight() != height) return false;
    const unsigned char* rgb = back.GetData();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = pixelAt(0, y);
        for (int32_t x = 0; x < width; ++x, p += 4, rgb += 3) {
            p[KOR_R] = rgb[0];
            p[KOR_G] = rgb[1];
            p[KOR_B] = rgb[2];
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Blended fill and tinted blit

void korBitmap::fillRectBlended(const wxColour& colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                float opacity) {
    if (!isUsable()) return;
    // Blue comes first because the loop indexes the pixel's bytes by position instead of through
    // the KOR_ constants.
    const float col[3] = {float(colour.Blue()), float(colour.Green()), float(colour.Red())};
    const int32_t ye = std::min(y1, height), xe = std::min(x1, width);
    for (int32_t y = std::max(y0, 0); y < ye; ++y) {
        for (int32_t x = std::max(x0, 0); x < xe; ++x) {
            uint8_t* p = pixelAt(x, y);
            for (int ch = 0; ch < 3; ++ch) p[ch] = korStore(col[ch] * opacity + (1.0f - opacity) * p[ch]);
            // Alpha becomes 255 whatever the opacity, which governs just how much of the old
            // colour remains.
            p[KOR_A] = 255;
        }
    }
}

bool korBitmap::drawTintedRect(const korBitmap* src, const wxColour& colour, int32_t x, int32_t y, int32_t w,
                               int32_t h, int32_t sx, int32_t sy, float opacity) {
    if (!src || !src->isUsable() || !isUsable()) return false;
    korClipRegion c{x, y, w, h, {sx, 0}, {sy, 0}};
    // A region clipped away completely is a success with nothing drawn, so false is left for
    // unusable pictures.
    if (!korClipRect(*this, &src, 1, c)) return true;
    const float col[3] = {float(colour.Blue()), float(colour.Green()), float(colour.Red())};
    const korPixelRows d = rows(), s = src->rows();
    for (int32_t r = 0; r < c.h; ++r) {
        uint8_t* dp = d.at(c.x, c.y + r);
        const uint8_t* sp = s.at(c.sx[0], c.sy[0] + r);
        for (int32_t k = 0; k < c.w; ++k, dp += 4, sp += 4) {
            const float a = sp[KOR_A] / 255.0f;
            const float f = a * opacity;
            const float ad = dp[KOR_A] / 255.0f;
            // The tint is added to the source colour, so a glyph sheet with colour 0 yields the
            // pure text colour, weighted by coverage and opacity.
            for (int ch = 0; ch < 3; ++ch) dp[ch] = korStore(dp[ch] * (1.0f - f) + (sp[ch] + col[ch]) * f);
            // The two alphas are joined as overlapping coverage: 0.5 over 0.5 gives 1 - 0.5 * 0.5
            // = 0.75. Opacity does not enter here.
            dp[KOR_A] = korStore((1.0f - (1.0f - ad) * (1.0f - a)) * 255.0f);
        }
    }
    return true;
}
