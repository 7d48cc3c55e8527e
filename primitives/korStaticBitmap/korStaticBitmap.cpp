/*
 * Loads one picture, colours it and draws it into the control's composed bitmap. The picture
 * pointer doubles as the "already loaded" mark: while it is set, loading does nothing, so
 * releaseBitmaps has to come before a change of picture.
 */
#include "primitives/korStaticBitmap/korStaticBitmap.h"

#include "primitives/sessionlog/korPaths.h"

namespace {
// Initialising this constant registers the XML handler class; its value is not read here.
[[maybe_unused]] const bool g_registered = korRegisterControlXmlHandlerClass<korStaticBitmapXmlHandler>(KOR_XRC_STATIC_BITMAP);
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(korStaticBitmap, korControl);

korStaticBitmap::korStaticBitmap(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                 long style, const wxValidator& validator, const wxString& name)
    : korControl(parent, id, pos, size, style | wxNO_BORDER, validator, name) {}

korStaticBitmap::korStaticBitmap() = default;

korStaticBitmap::~korStaticBitmap() { releaseBitmaps(); }

bool korStaticBitmap::setBitmapFile(const wxString& path) {
    // Taken before loadSkin, because afterwards a picture held from earlier could not be told from
    // one just loaded. The new path is stored even then and serves the next load after a release.
    const bool held = picture != nullptr;  // then the picture shown stays
    bitmapPath = path;
    type = 1;
    loadSkin();
    return !held && bFileLoaded;
}

bool korStaticBitmap::loadBitmaps() {
    if (picture) return false;
    const wxString file = wxString::FromUTF8(korInstallFolder().c_str()) + "/" + bitmapPath;
    bFileLoaded = false;
    if (korBitmap::fileExists(file)) {
        picture = std::make_shared<korBitmap>(file, wxBITMAP_TYPE_ANY);
        bFileLoaded = picture->isUsable();
    }
    if (!bFileLoaded) picture = std::make_shared<korBitmap>(1, 1);
    pictureWidth = picture->width;
    pictureHeight = picture->height;
    return true;
}

void korStaticBitmap::applyHSLModifiers() {
    if (picture) picture->shiftHSL(hueShift, saturationShift, lightnessShift, 1.0f);
}

bool korStaticBitmap::releaseBitmaps() {
    picture.reset();
    bFileLoaded = false;
    return true;
}

bool korStaticBitmap::OnDoComposeBitmap() {
    // The control's opacity is applied here, at drawing time, so the held picture keeps its own.
    if (composedBitmap) composedBitmap->draw(picture.get(), 0, 0, opacity);
    return true;
}

// ---------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(korStaticBitmapXmlHandler, wxXmlResourceHandler);

bool korStaticBitmapXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "korStaticBitmap"); }

wxObject* korStaticBitmapXmlHandler::DoCreateResource() {
    korStaticBitmap* b = createControl<korStaticBitmap>();
    // Attributes are applied in two steps, with the picture set between them, so the picture is
    // already there when the HSL values arrive.
    applyAttributes(b, {"korToolTip"}, false);
    if (HasParam("BitmapFile")) b->setBitmapFile(readText("BitmapFile"));
    applyAttributes(b, {"HSL_MODIFIERS"}, false);
    SetupWindow(b);  // no notebook background for this class
    return b;
}
