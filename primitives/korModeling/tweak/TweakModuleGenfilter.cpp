/*
 * Edits a filter record and the running sections that belong to it, through four sliders and a
 * type list. Both typed setStruct overloads store the record, sections and flags, then let
 * refreshControls bind the sliders and set which controls are enabled or marked. From then on
 * slider callbacks and onTypeSelected pass each edit to the sections. The sliders, markers, record
 * fields and flag states share one index order, which has to stay the same everywhere.
 * Registrations at the end open the page from the detail dialog, for float and double sections,
 * and from a face's button.
 */
#include "primitives/korModeling/tweak/TweakModuleGenfilter.h"

#include "modules/face/korFacePanel.h"
#include "primitives/korModeling/tweakmap/korTweakPages.h"

namespace {
const wxColour kMarkColour(150, 0, 0);
constexpr int kBorder = 5;
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleGenfilter, wxDialog);

TweakModuleGenfilter::TweakModuleGenfilter() : korTweakPage({.doneCode = 0, .applyOnDone = false}) {}

TweakModuleGenfilter::TweakModuleGenfilter(wxWindow* parent, wxWindowID id, const wxString& caption,
                                           const wxPoint& pos, const wxSize& size, long style)
    : TweakModuleGenfilter() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModuleGenfilter::CreateControls() {
    wxFlexGridSizer* grid = addGrid(pageSizer());
    // Each cell starts as a single blank, which markThroughController later extends. The returned
    // pointer is kept only for cells that can be marked.
    auto cell = [&](int flags) {
        auto* text = new wxStaticText(this, wxID_STATIC, _(" "), wxDefaultPosition, wxDefaultSize, 0, "staticText");
        grid->Add(text, 0, flags | wxALL, kBorder);
        return text;
    };
    // The order of the names is fixed by the record's kind: list position plus one is the kind, so
    // "Eq" is 1 and "Band pass" is 7.
    m_pType = addList(grid, kTypeId, 200,
                      {"Eq", "Low shelf", "High shelf", "Low pass", "High pass", "Notch", "Band pass"}, true);
    // Index 4 belongs to the type list, after the four sliders at 0 to 3, although its cell comes
    // first in the grid.
    m_pMarker[4] = cell(wxALIGN_CENTER_VERTICAL);
    const int sides = wxLEFT | wxRIGHT;
    // Row n must describe the same quantity as fields[n] in refreshControls and as
    // korGenfilterControl value n. Moving a row here alone would tie a slider to the wrong record
    // field.
    const korTweakSlider rows[4] = {
        {.id = kFrequencyId, .size = {200, 24}, .logFactor = 6, .initial = 1, .label = "Frequency",
         .maximum = 20000, .minimum = 1, .format = "%.02f Hz", .skin = 0, .border = sides},
        {.id = kBandGainId, .size = {200, 24}, .initial = 0, .label = "Band gain", .maximum = 32, .minimum = -32,
         .format = "%.02f dB", .skin = 0, .border = sides},
        {.id = kQId, .size = {200, 24}, .logFactor = 4, .initial = 0.7f, .label = "Q (bandwidth)", .maximum = 10,
         .minimum = 0.1f, .format = "%.02f", .skin = 0, .border = sides},
        {.id = kOverallGainId, .size = {200, 16}, .initial = 0, .label = "Overall gain", .maximum = 32,
         .minimum = -32, .format = "%.02f dB", .skin = 1, .border = sides},
    };
    for (int n = 0; n < 4; ++n) {
        m_pSlider[n] = addSlider(grid, rows[n], wxALIGN_CENTER);
        m_pMarker[n] = cell(n < 2 ? wxALIGN_CENTER_VERTICAL : wxALIGN_CENTER);
    }
    m_pFootnote = new wxStaticText(this, wxID_STATIC, _(" "), wxDefaultPosition, wxDefaultSize, 0, "staticText");
    grid->Add(m_pFootnote, 1, wxEXPAND | wxALL, kBorder);
    cell(wxALIGN_CENTER);
    addClosingButton(grid, "Done", kDoneId);
    Bind(wxEVT_CHOICE, &TweakModuleGenfilter::onTypeSelected, this, kTypeId);
}

void TweakModuleGenfilter::setStruct(void* record) {
    // The cast null pointer selects the float overload; a bare nullptr would fit both. With a
    // count of 0 the page edits the record alone.
    setStruct(static_cast<korcFilterSettings*>(record), static_cast<korcGenfilter<float, 0>*>(nullptr), 0, 0);
}

void TweakModuleGenfilter::setStruct(korcFilterSettings* record, korcGenfilter<float, 0>* live, int32_t count,
                                     int32_t flags) {
    m_pRecord = record;
    // Just one of the two section pointers is set and the other cleared, so sections from an
    // earlier call with the other precision are not kept.
    m_sections.floats = live;
    m_sections.doubles = nullptr;
    m_sections.count = count;
    m_flags = flags;
    refreshControls();
}

void TweakModuleGenfilter::setStruct(korcFilterSettings* record, korcGenfilter<double, 1>* live, int32_t count,
                                     int32_t flags) {
    m_pRecord = record;
    m_sections.floats = nullptr;
    m_sections.doubles = live;
    m_sections.count = count;
    m_flags = flags;
    refreshControls();
}

void TweakModuleGenfilter::refreshControls() {
    // Without a record there are no fields to bind, so the controls stay as CreateControls left
    // them.
    if (!m_pRecord) return;
    const korGenfilterControls state = korGenfilterControlsOf(m_flags, m_pRecord->kind);
    // Same order as the slider rows: frequency, band gain, Q, overall gain.
    float* fields[4] = {&m_pRecord->frequency, &m_pRecord->gain, &m_pRecord->Q, &m_pRecord->levelDb};
    for (int n = 0; n < 4; ++n) {
        // The record takes the clamped value at once; the sections keep
        // their design until the slider moves.
        float* field = fields[n];
        const auto control = static_cast<korGenfilterControl>(n);
        // The callback reads the record field, not the slider, so it relies on the binding having
        // stored the new value there first. It holds a raw pointer into the record, which must
        // therefore outlive the page.
        bindLive(m_pSlider[n], field, korTweakGuard::Silent, [this, field, control] {
            korGenfilterSet(m_sections, control, korTweakCheck(*field, korTweakGuard::Silent));
        });
        m_pSlider[n]->Enable(state.enabled[n]);
        if (state.marked[n]) markThroughController(m_pMarker[n]);
    }
    const int32_t kind = m_pRecord->kind;
    // Kinds run from 1 to 7 and list positions from 0 to 6. A kind outside that range, such as 0,
    // shows no selection instead of a wrong one.
    m_pType->SetSelection(kind >= 1 && kind <= 7 ? kind - 1 : wxNOT_FOUND);
    m_pType->Enable(state.enabled[4]);
    if (state.marked[4]) markThroughController(m_pMarker[4]);
    // Marking changes label texts, so the sizers have to place the cells again.
    Layout();
}

// The footnote stays blank until the first marked control sets its text; further marks set the
// same text again.
void TweakModuleGenfilter::markThroughController(wxStaticText* cell) {
    m_pFootnote->SetLabel(kFootnote);
    m_pFootnote->SetForegroundColour(kMarkColour);
    cell->SetLabel(cell->GetLabel() + "*");
    cell->SetForegroundColour(kMarkColour);
}

void TweakModuleGenfilter::onTypeSelected(wxCommandEvent&) {
    if (!m_pRecord) return;
    const int selection = m_pType->GetSelection();
    // No selection would otherwise turn from -1 into kind 0, which the list cannot show.
    if (selection == wxNOT_FOUND) return;
    m_pRecord->kind = selection + 1;
    korGenfilterSetKind(m_sections, m_pRecord->kind);
    const int gain = static_cast<int>(korGenfilterControl::BandGain);
    // Whether band gain is enabled depends on the flags and the kind together, so it is worked out
    // again for the new kind.
    m_pSlider[gain]->Enable(korGenfilterControlsOf(m_flags, m_pRecord->kind).enabled[gain]);
}

// From the detail dialog: the component's record, live sections (float or
// double), count and page flags; the module's engine guards the redesigns.
// From a face's button: the module hands the page over itself.
namespace {
// One body serves both precisions. T and B must match the sections behind c.pLive, since the void
// pointer is cast without a check; the page type chosen at registration decides them.
template <typename T, int B>
void openFilterPage(const korTweakPageRequest& r) {
    const tweakComponent& c = *r.component;
    korRunTweakPage<TweakModuleGenfilter>(r, [&](TweakModuleGenfilter& page) {
        // Set first, so the module is already in m_sections when setStruct binds the controls.
        page.setModule(r.module);
        page.setStruct(static_cast<korcFilterSettings*>(c.pStruct), static_cast<korcGenfilter<T, B>*>(c.pLive),
                       c.flag, c.option);
    });
}
const korTweakPageRegistrar g_floatFilter(TWEAK_GENFILTER, &openFilterPage<float, 0>);
const korTweakPageRegistrar g_doubleFilter(TWEAK_GENFILTER_DOUBLE, &openFilterPage<double, 1>);
// The comma expression runs the registration for its effect and yields true, which gives the call
// a variable whose initialisation triggers it at start-up.
[[maybe_unused]] const bool g_faceFilter = (korRegisterFacePage(korFace::PageKind::Genfilter,
                                               [](const korFacePageRequest& q) {
                                                   TweakModuleGenfilter page(
                                                       q.parent, wxID_ANY, wxString::FromUTF8(q.caption.c_str()),
                                                       wxDefaultPosition, wxSize(q.width, q.height),
                                                       korFacePageStyle(q));
                                                   page.setModule(q.module);
                                                   // The binder is optional; without one the page opens
                                                   // with no record and its type handler does nothing.
                                                   if (q.bind) q.bind(&page);
                                                   page.ShowModal();
                                               }),
                           true);
}  // namespace
