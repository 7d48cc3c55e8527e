/*
 * Draws a text label at double size over what the composed bitmap already holds, then reduces it
 * into that bitmap. Composing also records the text width, which the hover outline uses later, so
 * the outline follows the last composition. Clicks go to the parent as queued button events when
 * an additional id is set; the rest of the pointer and focus handling is passed to the outline
 * helpers.
 */
#include "primitives/korStaticText/korStaticText.h"

#include <wx/dc.h>


namespace {
[[maybe_unused]] const bool g_registered = korRegisterControlXmlHandlerClass<korStaticTextXmlHandler>(KOR_XRC_STATIC_TEXT);
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(korStaticText, korControl);

wxBEGIN_EVENT_TABLE(korStaticText, korControl)
wxEND_EVENT_TABLE()

korStaticText::korStaticText(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxValidator& validator, const wxString& name)
    : korControl(parent, id, pos, size, style | wxNO_BORDER, validator, name) {}

korStaticText::korStaticText() = default;

korStaticText::~korStaticText() = default;

// GetXRCID gives the same number for the same name, so the click carries the id of the control
// named here. An empty name leaves the id as it was.
void korStaticText::setAdditionalID(const wxString& name) {
    if (!name.empty()) additionalID = wxXmlResource::GetXRCID(name);
}

// The toolkit gives names negative ids (from -2 down), so "not yet set" is
// -1 itself, not any negative id.
void korStaticText::setAdditionalIDInt(int32_t n) {
    // The first id set wins. The XML handler reads the name before the number, so a name takes
    // precedence when a skin gives both.
    if (additionalID != -1) return;
    additionalID = n > 0 ? n : -1;
}

bool korStaticText::isClickable() const { return additionalID != -1 && additionalID != 0; }

bool korStaticText::OnDoComposeBitmap() {
    if (!composedBitmap || !composedBitmap->isUsable()) return false;
    const int32_t W = pictureWidth, H = pictureHeight;
    // A disabled label fades its text toward the unchanged background.
    korBitmapPtr background;
    // The copy has to be taken before the text is drawn, since it is laid back over the finished
    // label below.
    if (opacity != 1.0f) background = std::make_shared<korBitmap>(composedBitmap);

    korBitmap big(2 * W, 2 * H);
    big.upscale2xShared(composedBitmap);
    // Heights here are in doubled pixels: a control 20 high with yOffset 0 starts at 38 and may
    // shrink to 30.
    const int32_t start = 2 * H - 2 * yOffset - 2;
    big.drawOnDC([&](wxDC& dc) {
        wxCoord w = 0, h = 0;
        int32_t s = start;
        // Tries nine heights, each one smaller. If none fits, the last one is used and the text
        // overruns.
        for (int32_t k = 0; k <= 8; ++k) {
            s = start - k;
            dc.SetFont(*fontBunch->getFont(s, engraved));
            dc.GetTextExtent(label, &w, &h);
            if (!shrinkToFit || (h <= 2 * H && w <= 2 * W)) break;
        }
        fontPixelHeight = korFontBunch::clampHeight(s);
        textWidth = w / 2;
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        // W is the middle of the doubled bitmap, so W - w / 2 centres the text: with W = 100 and w
        // = 120 it runs from 40 to 160 of 200. The offsets count doubled pixels too.
        const int32_t x = leftAligned ? 5 : W - w / 2 + xOffset;
        if (engraved) {
            drawEngravedText(dc, label, x, yOffset + 1, GetForegroundColour());
        } else {
            dc.SetTextForeground(GetForegroundColour());
            dc.DrawText(label, x, yOffset + 1);
        }
    });
    composedBitmap->downscale2x(&big);
    // At opacity 0.3 the saved background goes back over the text at 0.7, leaving the text faint
    // and the background as it was.
    if (background) composedBitmap->draw(background.get(), 0, 0, 1.0f - opacity);
    composedBitmap->shiftHSL(hueShift, saturationShift, lightnessShift, 1.0f);
    return true;
}

void korStaticText::OnLDownControl(wxMouseEvent&) {
    if (!isClickable()) return;
    if (wxWindow* parent = GetParent()) {
        wxCommandEvent click(wxEVT_BUTTON, additionalID);
        click.SetEventObject(this);
        // Queued, not handled at once, so the parent's handler runs after this mouse event has
        // been dealt with.
        parent->GetEventHandler()->AddPendingEvent(click);
    }
}

void korStaticText::OnPaintOverlay(wxDC& dc) {
    // A left-aligned label is outlined around its text with a few pixels to spare, others around
    // the whole control.
    paintOutline(this, dc, leftAligned ? textWidth + 8 : pictureWidth, pictureHeight);
}
void korStaticText::OnLostFocusControl(wxEvent&) { outlineFocusLost(this); }
void korStaticText::OnDragControl(wxMouseEvent&) { outlinePointerMoved(this); }
void korStaticText::OnLeaveControl(wxMouseEvent&) { outlinePointerMoved(this); }

// ---------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(korStaticTextXmlHandler, wxXmlResourceHandler);

bool korStaticTextXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "korStaticText"); }

wxObject* korStaticTextXmlHandler::DoCreateResource() {
    korStaticText* t = createControl<korStaticText>();
    if (HasParam("SETLABEL")) {
        t->label = readText("SETLABEL");
        t->skinLoaded = true;  // composed although it has no pictures
        t->redraw(false);
    }
    // An id name as written: the text rules would turn its underscores into
    // "&" and give another id than the named control's.
    if (HasParam("setAdditionalID")) t->setAdditionalID(GetParamValue("setAdditionalID").Strip(wxString::both));
    if (HasParam("SetAdditionalID_int"))
        t->setAdditionalIDInt(static_cast<int32_t>(readWholeNumber("SetAdditionalID_int")));
    applyAttributes(t, {"korToolTip"}, false);
    if (HasParam("Engraved")) t->engraved = readFlag("Engraved");
    finishControl(t);
    return t;
}
