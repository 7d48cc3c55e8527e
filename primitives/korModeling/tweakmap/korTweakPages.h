// Which page a click on a component opens, and the registry through which
// the pages plug in.
//
// The dispatch table (korTweakPageOf) fixes, for each kind, the page class,
// its caption and style and whether the module is prepared again after the
// page closes. The pages themselves register an opener for their kind; the
// dialog never names a page class. A page's source registers itself with a
// static registrar and runs through korRunTweakPage:
//
//   #include "primitives/korModeling/tweakmap/korTweakPages.h"
//   static const korTweakPageRegistrar dbPage(TWEAK_DB, [](const korTweakPageRequest& r) {
//       korRunTweakPage<TweakModuleDB>(r, [&](TweakModuleDB& page) {
//           page.setStruct(static_cast<float*>(r.component->pStruct), static_cast<float*>(r.component->pLive),
//                          r.component->pStruct2, r.component->flag);
//       });
//   });
//
// Page sources in primitives/korModeling/tweak/ are linked whole into the
// product's editor, so their registrars run without any other edit. A kind
// without an opener opens nothing and logs one line per click.
//
// What each kind's page is handed after construction, in order (c = the
// clicked component, m = r.module):
//   TWEAK_GENFILTER / _DOUBLE  setStruct(c.pStruct, c.pLive (float / double filter), c.flag, c.option)
//   TWEAK_TONESTACK            setStruct(c.pStruct)
//   TWEAK_TUBE                 setStruct(c.pStruct, m, c.pLive, c.flag, c.option)
//   TWEAK_NFB                  setStruct(c.pStruct, m)
//   TWEAK_FLOAT32              setStruct(c.pStruct, c.pLive, c.fRangeA, c.fRangeB, c.fCurve)
//   TWEAK_DB / _DOUBLE         setStruct(c.pStruct, c.pLive (float / double object), c.pStruct2, c.flag)
//   TWEAK_IMPULSE_RESPONSE, TWEAK_FREQUENCY_RESPONSE, TWEAK_THD_ANALYSIS   set(m)
//   TWEAK_OSCILLOSCOPE, TWEAK_TRANSIENT                                    set(m, 0)
//   TWEAK_POWER_SUPPLY, TWEAK_POWER_SUPPLY_35, TWEAK_TRANSFORMER           setStruct(c.pStruct)
//   TWEAK_SIGNAL_IO            setStruct(c.pStruct, c.pLive)
// GUI thread only; registration also runs during static initialisation.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <wx/dialog.h>

#include "primitives/korModeling/tweakmap/korTweakComponent.h"

class Ux_miscCoreAccess;

// One row of the dispatch table.
struct korTweakPageInfo {
    int32_t kind;
    const char* pageClass;     // for log lines
    const char* fixedCaption;  // null: the component's label is the caption
    bool resizable;            // else fixed (caption, system menu, close box)
    bool prepareAfter;         // the module is unprepared and prepared again after the page closes
};

// The row of a kind, or null for kinds that open no page (pictures).
const korTweakPageInfo* korTweakPageOf(int32_t kind);

// What an opener is given: construct the page over `parent` with `caption`
// and the style, hand it what its kind's line above says, run it modally
// and destroy it before returning.
struct korTweakPageRequest {
    wxWindow* parent = nullptr;                 // the detail dialog
    const tweakComponent* component = nullptr;  // the clicked component
    Ux_miscCoreAccess* module = nullptr;        // the module whose map it is
    std::string caption;                        // UTF-8, as the dispatch table gives it
    bool resizable = false;
};
using korTweakPageOpener = std::function<void(const korTweakPageRequest&)>;

// Sets the opener of a kind and returns the one it replaces (an empty
// opener removes the kind's page).
korTweakPageOpener korRegisterTweakPage(int32_t kind, korTweakPageOpener opener);

// Registers at static initialisation: `static const korTweakPageRegistrar r(kind, opener);`
struct korTweakPageRegistrar {
    korTweakPageRegistrar(int32_t kind, korTweakPageOpener opener) { korRegisterTweakPage(kind, std::move(opener)); }
};

// The style of a page: the default dialog style, with a resize border when
// the request says resizable.
inline long korTweakPageStyle(const korTweakPageRequest& r) {
    return wxDEFAULT_DIALOG_STYLE | (r.resizable ? wxRESIZE_BORDER : 0L);
}

// Constructs Page (parent, id -1, caption, default position, 400 x 300,
// style) on the stack, calls handOver(page), runs it modally; the page is
// destroyed on return. The page sizes itself to its own layout.
template <typename Page, typename HandOver>
void korRunTweakPage(const korTweakPageRequest& r, HandOver&& handOver) {
    Page page(r.parent, wxID_ANY, wxString::FromUTF8(r.caption.c_str()), wxDefaultPosition, wxSize(400, 300),
              korTweakPageStyle(r));
    handOver(page);
    page.ShowModal();
}

// The click on a component: opens its kind's page through the registry and,
// when the table says so, unprepares and prepares the module afterwards
// (whatever the user did on the page). Returns true when a page was opened.
// Pictures open nothing; a kind without a registered opener logs one line.
bool korOpenTweakPage(const tweakComponent& component, Ux_miscCoreAccess* module, wxWindow* parent);
