/*
 * Shows rows of text between a background and a highlight picture, all merged into one cached
 * bitmap. Painting builds that bitmap when there is none and afterwards just copies it to the
 * screen. Of the code here, a resize alone drops the cache, so whoever changes rows, rowCount or
 * the type after the first paint must call compose() and repaint to see the change. The XML
 * handler fills in path, type and row count before the window is set up.
 */
#include "primitives/korTextDisplay/korTextDisplay.h"

#include <algorithm>

#include <wx/dcclient.h>

#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {
const char* const kSource = "primitives/korTextDisplay/korTextDisplay";

[[maybe_unused]] const bool g_registered = korRegisterControlXmlHandlerClass<korTextDisplayXmlHandler>(KOR_XRC_TEXT_DISPLAY);
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(korTextDisplay, wxControl);

wxBEGIN_EVENT_TABLE(korTextDisplay, wxControl)
    EVT_PAINT(korTextDisplay::OnPaint)
    EVT_ERASE_BACKGROUND(korTextDisplay::OnEraseBackground)
    EVT_SIZE(korTextDisplay::OnSize)
wxEND_EVENT_TABLE()

korTextDisplay::korTextDisplay() : fontBunch(new korFontBunch(wxEmptyString)) { rows[0] = "Welcome..."; }

// The font bunch is a raw pointer owned by this object; the bitmaps are shared pointers and just
// give up their reference.
korTextDisplay::~korTextDisplay() {
    composedBitmap.reset();
    backgroundBitmap.reset();
    highlightBitmap.reset();
    delete fontBunch;
}

bool korTextDisplay::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                            const wxValidator& validator, const wxString& name) {
    // With this style wxWidgets leaves the background to the paint handler and does not erase it
    // first, which avoids flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    return wxControl::Create(parent, id, pos, size, style, validator, name);
}

// Builds both file names from the folder and the number: bitmapPath "skins/a/" with type 2 looks
// for "skins/a/textdisplay_background_2.png" under the installation folder. bitmapPath must
// therefore be set first. A file that does not exist leaves the picture loaded earlier in place.
void korTextDisplay::setType(int32_t t) {
    KOR_LOG_SCOPE("korTextDisplay::setType");
    type = t;
    wxString folder = bitmapPath.empty() ? wxString("resources/images") : bitmapPath;
    if (!folder.empty() && (folder.Last() == '/' || folder.Last() == '\\')) folder.RemoveLast();
    const wxString root = wxString::FromUTF8(korInstallFolder().c_str());
    const wxString highlight = wxString::Format("%s/%s/textdisplay_highlight_%d.png", root, folder, type);
    const wxString background = wxString::Format("%s/%s/textdisplay_background_%d.png", root, folder, type);
    if (korBitmap::fileExists(highlight)) highlightBitmap = std::make_shared<korBitmap>(highlight, wxBITMAP_TYPE_ANY);
    if (korBitmap::fileExists(background))
        backgroundBitmap = std::make_shared<korBitmap>(background, wxBITMAP_TYPE_ANY);
}

// Takes a long so that the range is tested before the value is narrowed to 32 bits: 12 becomes 8,
// -3 becomes 0.
void korTextDisplay::setRowCount(long n) {
    if (n < 0 || n > kMaxRows) {
        const long held = n < 0 ? 0 : kMaxRows;
        korLogPrintf(kSource, __LINE__, KOR_LOG_WARNING, "Text display ROWS %ld out of range, using %ld", n, held);
        n = held;
    }
    rowCount = static_cast<int32_t>(n);
}

// The control asks for the size of its background picture; without one it keeps the size it has.
wxSize korTextDisplay::DoGetBestSize() const {
    if (backgroundBitmap && backgroundBitmap->isUsable())
        return wxSize(backgroundBitmap->width, backgroundBitmap->height);
    return GetSize();
}

void korTextDisplay::OnSize(wxSizeEvent& event) {
    composedBitmap.reset();
    // Skip lets the event travel on to the default size handling.
    event.Skip();
}

// Background, rows, highlight. Without a background picture the rows are
// written over the window's background colour.
void korTextDisplay::compose() {
    if (backgroundBitmap && backgroundBitmap->isUsable()) {
        composedBitmap = std::make_shared<korBitmap>(backgroundBitmap->width, backgroundBitmap->height);
        composedBitmap->copyRectChecked(backgroundBitmap.get(), 0, 0, backgroundBitmap->width,
                                        backgroundBitmap->height, 0, 0);
    } else {
        const wxSize size = GetClientSize();
        // A window without area leaves composedBitmap as it was, possibly null, which is why
        // OnPaint tests it again after composing.
        if (size.x < 1 || size.y < 1) return;
        composedBitmap = std::make_shared<korBitmap>(size.x, size.y);
        composedBitmap->fill(GetBackgroundColour(), true);
    }
    // rowCount is a public member and can be set past setRowCount, so it is held to the array's
    // bounds here as well.
    const int32_t count = std::clamp(rowCount, 0, kMaxRows);
    composedBitmap->drawOnDC([&](wxDC& dc) {
        dc.SetFont(*fontBunch->getFont(11, false));
        dc.SetTextForeground(GetForegroundColour());
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        // Rows stand 11 pixels apart from y = 5, so the eighth starts at y = 82. Longer text is
        // not wrapped.
        for (int32_t i = 0; i < count; ++i) dc.DrawText(rows[i], 5, 5 + 11 * i);
    });
    if (highlightBitmap) composedBitmap->draw(highlightBitmap.get(), 0, 0, 1.0f);
}

void korTextDisplay::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (!composedBitmap) compose();
    if (composedBitmap && composedBitmap->isUsable()) dc.DrawBitmap(composedBitmap->toWxBitmap(), 0, 0, false);
}

// ---------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(korTextDisplayXmlHandler, wxXmlResourceHandler);

bool korTextDisplayXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "korTextDisplay"); }

wxObject* korTextDisplayXmlHandler::DoCreateResource() {
    korTextDisplay* d = createControl<korTextDisplay>();
    // Has to come before TYPE, whose setType reads the path. Without a TYPE no pictures are loaded
    // and the rows stand on the plain background colour.
    if (HasParam("BITMAP_PATH")) d->bitmapPath = readText("BITMAP_PATH");
    if (HasParam("TYPE")) d->setType(static_cast<int32_t>(readWholeNumber("TYPE")));
    if (HasParam("ROWS")) d->setRowCount(readWholeNumber("ROWS"));
    SetupWindow(d);
    return d;
}
