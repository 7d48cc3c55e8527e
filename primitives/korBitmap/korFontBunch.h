// Fonts of one face by pixel height (1..127) and weight, made on first use
// and kept while the bunch lives. Each control owns one; the glyph sheets of
// the bitmap text share a process-wide one.
#pragma once
#include <cstdint>

#include <wx/font.h>
#include <wx/string.h>

class korFontBunch {
public:
    static constexpr int32_t kHeights = 128;

    // A face the system does not know is replaced by the face of the
    // default GUI font (so is an empty name). The face is settled on the
    // first font or face request, so a bunch can be made without a display.
    explicit korFontBunch(const wxString& faceName);
    virtual ~korFontBunch();
    korFontBunch(const korFontBunch&) = delete;
    korFontBunch& operator=(const korFontBunch&) = delete;

    // Heights outside 1..127 are held to that range.
    wxFont* getFont(int32_t pixelHeight, bool bold);
    const wxString& faceName();

    static int32_t clampHeight(int32_t pixelHeight);

private:
    wxFont* m_fonts[kHeights][2] = {};
    wxString m_faceName;
    bool bFaceSettled = false;
};
