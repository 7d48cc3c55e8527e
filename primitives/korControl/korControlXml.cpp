/*
 * Turns the attributes of an XRC node into settings on a korControl and fills a wxXmlResource with
 * the handlers that create such controls. Handler classes first register a factory with a rank;
 * korAddXmlHandlersOnce later runs those factories, after the toolkit's own handlers. Registration
 * and filling share one lock, one sorted list and one set of resources already served. Numbers
 * pass through korParseResourceNumber so that a skin reads the same in any locale.
 */
#include "primitives/korControl/korControlXml.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <wx/xrc/xh_bmp.h>
#include <wx/xrc/xh_bmpbt.h>
#include <wx/xrc/xh_bttn.h>
#include <wx/xrc/xh_chckb.h>
#include <wx/xrc/xh_chckl.h>
#include <wx/xrc/xh_choic.h>
#include <wx/xrc/xh_combo.h>
#include <wx/xrc/xh_dlg.h>
#include <wx/xrc/xh_frame.h>
#include <wx/xrc/xh_gauge.h>
#include <wx/xrc/xh_listb.h>
#include <wx/xrc/xh_listc.h>
#include <wx/xrc/xh_menu.h>
#include <wx/xrc/xh_notbk.h>
#include <wx/xrc/xh_radbt.h>
#include <wx/xrc/xh_radbx.h>
#include <wx/xrc/xh_scrol.h>
#include <wx/xrc/xh_scwin.h>
#include <wx/xrc/xh_sizer.h>
#include <wx/xrc/xh_slidr.h>
#include <wx/xrc/xh_spin.h>
#include <wx/xrc/xh_split.h>
#include <wx/xrc/xh_statbar.h>
#include <wx/xrc/xh_stbmp.h>
#include <wx/xrc/xh_stbox.h>
#include <wx/xrc/xh_stlin.h>
#include <wx/xrc/xh_sttxt.h>
#include <wx/xrc/xh_text.h>
#include <wx/xrc/xh_tglbtn.h>
#include <wx/xrc/xh_tree.h>
#include <wx/xrc/xh_unkwn.h>

namespace {
struct Registered {
    int rank;
    std::function<wxXmlResourceHandler*()> factory;
};
// This lock and the two containers below are function-local statics because factories may register
// from static initialisers of other source files, whose order is unspecified; the first call
// builds the object, so it exists whenever it is needed.
std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}
std::vector<Registered>& registry() {
    static std::vector<Registered> list;
    return list;
}
std::set<wxXmlResource*>& filled() {
    static std::set<wxXmlResource*> done;
    return done;
}
}  // namespace

// strtod_l with a private C locale ignores the process locale: "2.5" gives 2.5 even where the
// decimal sign is a comma and plain strtod would stop at 2. The locale object is made on the first
// call and kept.
float korParseResourceNumber(const wxString& text) {
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const std::string s = text.utf8_string();
    const double v = strtod_l(s.c_str(), nullptr, c);
    return static_cast<float>(v);
}

korControlXmlHandler::korControlXmlHandler() { AddWindowStyles(); }

wxString korControlXmlHandler::readText(const wxString& name) { return GetText(name, true); }

float korControlXmlHandler::readNumber(const wxString& name) { return korParseResourceNumber(readText(name)); }

long korControlXmlHandler::readWholeNumber(const wxString& name) { return GetLong(name, 0); }

bool korControlXmlHandler::readFlag(const wxString& name) { return GetBool(name, false); }

// Walks the caller's list, not the node's children, so the setters run in the caller's order
// whatever the XML order: fMin, fMax, fValue sets the range before the value. A listed name
// without a branch below is ignored.
void korControlXmlHandler::applyAttributes(korControl* c, std::initializer_list<const char*> order,
                                           bool valueIsInitial) {
    for (const char* raw : order) {
        const wxString name(raw);
        // An absent attribute leaves the control's present value alone; without this test the
        // readers' defaults would overwrite it with 0, false or empty text.
        if (!HasParam(name)) continue;
        if (name == "midiAware") {
            c->midiAware = readFlag(name);
        } else if (name == "fLog") {
            c->logFactor = readNumber(name);
        } else if (name == "fMin") {
            c->setMin(readNumber(name));
        } else if (name == "fMax") {
            c->setMax(readNumber(name));
        } else if (name == "fValue") {
            if (valueIsInitial)
                c->setInitialValue(readNumber(name));
            else
                c->setValue(readNumber(name));
        } else if (name == "BITMAP_PATH") {
            c->setBitmapPath(readText(name));
        } else if (name == "Type" || name == "TYPE") {
            c->setType(static_cast<int32_t>(readWholeNumber(name)));
        } else if (name == "HSL_MODIFIERS") {
            c->setHSLModifiers(readText(name));
        } else if (name == "korToolTip") {
            c->setToolTipText(readText(name), false);
        } else if (name == "INTEGER_LOCKED") {
            c->integerLocked = readFlag(name);
        } else if (name == "MOVEMENT_WEIGHT") {
            c->movementWeight = readNumber(name);
        } else if (name == "ValuePrintf") {
            c->setValuePrintf(readText(name));
        } else if (name == "Unit") {
            c->unit = readText(name);
        }
    }
}

void korControlXmlHandler::finishControl(korControl* control) {
    SetupWindow(control);
    control->adoptNotebookBackground();
}

// The stable sort keeps registration order among equal ranks; ranks 30, 10, 20 end as 10, 20, 30.
// A resource filled earlier does not receive a factory registered later.
void korRegisterControlXmlHandler(int rank, std::function<wxXmlResourceHandler*()> factory) {
    std::lock_guard<std::mutex> hold(registryLock());
    registry().push_back({rank, std::move(factory)});
    std::stable_sort(registry().begin(), registry().end(),
                     [](const Registered& a, const Registered& b) { return a.rank < b.rank; });
}

int korAddXmlHandlersOnce(wxXmlResource* resource) {
    if (!resource) return 0;
    std::lock_guard<std::mutex> hold(registryLock());
    if (!filled().insert(resource).second) return 0;
    int added = 0;
    auto add = [&](wxXmlResourceHandler* h) {
        // The resource takes ownership of the handler, so nothing here deletes it.
        resource->AddHandler(h);
        ++added;
    };
    // The toolkit's own classes; its panel handler is left out.
    add(new wxBitmapXmlHandler);
    add(new wxIconXmlHandler);
    add(new wxDialogXmlHandler);
    add(new wxFrameXmlHandler);
    add(new wxSizerXmlHandler);
    add(new wxStdDialogButtonSizerXmlHandler);
    add(new wxButtonXmlHandler);
    add(new wxBitmapButtonXmlHandler);
    add(new wxToggleButtonXmlHandler);
    add(new wxStaticTextXmlHandler);
    add(new wxStaticBoxXmlHandler);
    add(new wxStaticBitmapXmlHandler);
    add(new wxStaticLineXmlHandler);
    add(new wxTextCtrlXmlHandler);
    add(new wxCheckBoxXmlHandler);
    add(new wxCheckListBoxXmlHandler);
    add(new wxChoiceXmlHandler);
    add(new wxComboBoxXmlHandler);
    add(new wxListBoxXmlHandler);
    add(new wxListCtrlXmlHandler);
    add(new wxTreeCtrlXmlHandler);
    add(new wxNotebookXmlHandler);
    add(new wxSliderXmlHandler);
    add(new wxGaugeXmlHandler);
    add(new wxRadioButtonXmlHandler);
    add(new wxRadioBoxXmlHandler);
    add(new wxScrollBarXmlHandler);
    add(new wxScrolledWindowXmlHandler);
    add(new wxSpinButtonXmlHandler);
    add(new wxSpinCtrlXmlHandler);
    add(new wxSplitterWindowXmlHandler);
    add(new wxStatusBarXmlHandler);
    add(new wxMenuXmlHandler);
    add(new wxMenuBarXmlHandler);
    add(new wxUnknownWidgetXmlHandler);
    // wxXmlResource asks its handlers in the order added, so the toolkit's come before these. The
    // lock is still held here and is not recursive: a factory must not register another.
    for (const Registered& r : registry()) add(r.factory());
    return added;
}
