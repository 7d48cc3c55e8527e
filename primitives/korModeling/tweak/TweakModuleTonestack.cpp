/*
 * Lets the user pick a tone-stack circuit from the catalogue and stores its id in the record. List
 * entries are catalogue rows, so two small functions translate between row and id when the list is
 * bound and when the choice is written. The page is registered twice, for the detail dialog and
 * for the tool's face.
 */
#include "primitives/korModeling/tweak/TweakModuleTonestack.h"

#include "modules/face/korFacePanel.h"
#include "primitives/korModeling/tweakmap/korTweakPages.h"

// Searches the catalogue from the top, so the first row would win if two shared an id.
int32_t korTonestackEntryOf(int32_t circuitId) {
    for (int32_t row = 0; row < tonestackCircuitCount(); ++row)
        if (tonestackCircuit(row).id == circuitId) return row;
    return -1;
}

int32_t korTonestackIdOf(int32_t entry) {
    return entry >= 0 && entry < tonestackCircuitCount() ? tonestackCircuit(entry).id : 0;
}

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleTonestack, wxDialog);

TweakModuleTonestack::TweakModuleTonestack() : korTweakPage({.doneCode = 0, .applyOnClose = true}) {}

TweakModuleTonestack::TweakModuleTonestack(wxWindow* parent, wxWindowID id, const wxString& caption,
                                           const wxPoint& pos, const wxSize& size, long style)
    : TweakModuleTonestack() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModuleTonestack::CreateControls() {
    wxFlexGridSizer* grid = addGrid(pageSizer());
    addLabel(grid, "Tonestack", wxALIGN_CENTER_VERTICAL);
    std::vector<wxString> names;
    // Names are added in row order without gaps, because korTonestackIdOf uses the list entry
    // directly as a row number.
    for (int32_t row = 0; row < tonestackCircuitCount(); ++row) names.push_back(tonestackCircuit(row).name);
    m_pList = addList(grid, kListId, 150, names, false, wxALIGN_CENTER);
    m_pList->SetToolTip(
        _("A \"tonestack\" is a set of tone controls, usually bass, mid and treble.\nMany amp manufacturers use a "
          "standard set of controls with the\nsame behaviour. Each set has a unique tone, and adds to the \noverall "
          "tone of the amp."));
    addClosingButton(grid, "Done", kDoneId, true);
}

void TweakModuleTonestack::setStruct(void* record) {
    auto* r = static_cast<korcTonestackSettings*>(record);
    if (!r) return;
    // No selection is written too: an unknown id gives entry -1, which korTonestackIdOf turns into
    // 0, replacing the old id. The lambda keeps the record pointer, so the record must outlive the
    // page.
    bindList(m_pList, korTonestackEntryOf(r->circuitId), [r](int32_t entry) { r->circuitId = korTonestackIdOf(entry); });
}

// From the detail dialog (the record alone) and from the tone-stack tool's
// face, whose module hands the record itself.
namespace {
const korTweakPageRegistrar g_tonestack(TWEAK_TONESTACK, [](const korTweakPageRequest& r) {
    korRunTweakPage<TweakModuleTonestack>(r, [&](TweakModuleTonestack& page) { page.setStruct(r.component->pStruct); });
});
[[maybe_unused]] const bool g_faceTonestack =
    (korRegisterFacePage(korFace::PageKind::Tonestack,
                         [](const korFacePageRequest& q) { korRunFacePage<TweakModuleTonestack>(q); }),
     true);
}  // namespace
