/*
 * Builds the rows of a modal settings dialog, ties controls to values in a record, and carries
 * those values both ways. Create runs the page's CreateControls, where the add helpers place the
 * controls, and then connects the closing handlers; the bind methods come afterwards, once the
 * controls exist. Bindings in m_shown, m_lists and m_checks wait for applyValues, while those in
 * m_live are served by onScroll during a move. The record is reached through raw pointers and
 * callbacks, so it must outlive the page's use of them.
 */
#include "primitives/korModeling/tweak/korTweakPage.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/stattext.h>

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korAudioPlugin/core/Ux_miscNativeAccess.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korCrackers/korCrackers.h"
#include "primitives/korGuiBridgeWx/korDialogKeys.h"
#include "primitives/korModeling/korcGenfilter.h"

namespace {

constexpr int kBorder = 5;

wxString tr(const char* text) { return wxGetTranslation(wxString::FromUTF8(text)); }

// The editor whose modal stack a page joins: the first face or editor among
// the parent and its ancestors (a page over a page finds it through them).
korGenericGUI* editorOf(wxWindow* window) {
    for (; window; window = window->GetParent()) {
        if (auto* editor = dynamic_cast<korGenericGUI*>(window)) return editor;
        if (auto* face = dynamic_cast<korModulePanel*>(window)) return face->getEditor();
    }
    return nullptr;
}

// The nine scroll event types a slider's handler is bound to.
template <typename F>
void forEachScrollType(F&& f) {
    f(wxEVT_SCROLL_TOP);
    f(wxEVT_SCROLL_BOTTOM);
    f(wxEVT_SCROLL_LINEUP);
    f(wxEVT_SCROLL_LINEDOWN);
    f(wxEVT_SCROLL_PAGEUP);
    f(wxEVT_SCROLL_PAGEDOWN);
    f(wxEVT_SCROLL_THUMBTRACK);
    f(wxEVT_SCROLL_THUMBRELEASE);
    f(wxEVT_SCROLL_CHANGED);
}

}  // namespace

float korTweakCheck(float value, korTweakGuard guard) {
    return guard == korTweakGuard::Logged ? korCheckNumber(value) : sanitizeSample(value);
}

korTweakEngineHold::korTweakEngineHold(Ux_miscCoreAccess* module) : m_pModule(module) {
    if (!m_pModule) return;
    // The skip is raised before the lock is taken and dropped after it is released, so the locked
    // span lies wholly inside the skipped one. A null module makes both ends do nothing.
    m_pModule->doSkipProcessing();
    m_pModule->lockEngine();
}

korTweakEngineHold::~korTweakEngineHold() {
    if (!m_pModule) return;
    m_pModule->unlockEngine();
    m_pModule->dontSkipProcessing();
}

wxIMPLEMENT_ABSTRACT_CLASS(korTweakPage, wxDialog);

korTweakPage::korTweakPage(Ending ending) : m_ending(ending) {}

korTweakPage::~korTweakPage() = default;

// CreateControls is virtual, so this must be called from the derived class's constructor or later,
// not from the base constructor. On failure it returns before CreateControls has run; control
// pointers that are still null are then ignored by the bind methods.
bool korTweakPage::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                          const wxSize& size, long style) {
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, caption, pos, size, style, "dialog")) return false;
    m_pSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(m_pSizer);
    CreateControls();
    GetSizer()->SetSizeHints(this);
    if (m_ending.centre) Centre(wxBOTH);
    Bind(wxEVT_CLOSE_WINDOW, &korTweakPage::onClose, this);
    // m_closingId is final only after CreateControls, because addClosingButton sets it there;
    // binding earlier would listen for kDoneId even when the button has another id.
    Bind(wxEVT_BUTTON, &korTweakPage::onDone, this, m_closingId);
    korCloseOnEscape(this);  // as the close box
    m_modal.set(this, editorOf(parent));
    return true;
}

wxFlexGridSizer* korTweakPage::addGrid(wxSizer* into, int flags) {
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    into->Add(grid, 0, flags | wxALL, kBorder);
    return grid;
}

wxStaticText* korTweakPage::addLabel(wxSizer* into, const char* text, int flags) {
    auto* label = new wxStaticText(this, wxID_STATIC, tr(text), wxDefaultPosition, wxDefaultSize, 0, "staticText");
    into->Add(label, 0, flags | wxALL, kBorder);
    return label;
}

korSlider* korTweakPage::addSlider(wxSizer* into, const korTweakSlider& row, int flags) {
    auto* slider = new korSlider(this, row.id, wxDefaultPosition, row.size, wxNO_BORDER, wxDefaultValidator, "control");
    slider->logFactor = row.logFactor;
    slider->setType(row.skin);
    slider->setBitmapPath("skins");
    slider->loadSkin();
    slider->setValue(row.initial);
    slider->setVertical(false);
    slider->setLabel(wxString::FromUTF8(row.label));
    slider->setMax(row.maximum);
    slider->setMin(row.minimum);
    slider->setValuePrintf(wxString::FromUTF8(row.format));
    if (row.tip) slider->SetToolTip(tr(row.tip));
    // At least as tall as the skin's handle and the label above it need.
    slider->InvalidateBestSize();
    const wxSize best = slider->GetBestSize();
    // A given width is kept, a missing one comes from the best size, and the larger height wins: a
    // 128 x 16 row with a best size of 90 x 30 becomes 128 x 30.
    slider->SetInitialSize(wxSize(row.size.x > 0 ? row.size.x : best.x, std::max(row.size.y, best.y)));
    into->Add(slider, 0, (row.stretch ? wxEXPAND : flags) | row.border, kBorder);
    return slider;
}

wxChoice* korTweakPage::addList(wxSizer* into, int32_t id, int32_t width, const std::vector<wxString>& entries,
                                bool translate, int flags) {
    wxArrayString texts;
    for (const wxString& e : entries) texts.Add(translate ? wxGetTranslation(e) : e);
    auto* list = new wxChoice(this, id, wxDefaultPosition, wxSize(width, -1), texts, 0, wxDefaultValidator, "choice");
    into->Add(list, 0, flags | wxALL, kBorder);
    return list;
}

wxCheckBox* korTweakPage::addCheck(wxSizer* into, int32_t id, const char* text, int flags) {
    auto* box = new wxCheckBox(this, id, tr(text), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "checkBox");
    into->Add(box, 0, flags | wxALL, kBorder);
    return box;
}

wxStaticBoxSizer* korTweakPage::addGroup(wxSizer* into, const char* title, int orient, int flags) {
    auto* box = new wxStaticBox(this, wxID_ANY, tr(title), wxDefaultPosition, wxDefaultSize, 0, "groupBox");
    auto* group = new wxStaticBoxSizer(box, orient);
    into->Add(group, 0, flags | wxALL, kBorder);
    return group;
}

wxButton* korTweakPage::addClosingButton(wxSizer* into, const char* label, int32_t id, bool afterSpacer) {
    if (afterSpacer) into->Add(5, 5, 0, wxALL, kBorder);
    auto* button = new wxButton(this, id, tr(label), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
    button->SetDefault();
    into->Add(button, 0, (afterSpacer ? 0 : wxALIGN_CENTER_HORIZONTAL) | wxALL, kBorder);
    m_closingId = id;
    return button;
}

void korTweakPage::bindShown(korSlider* slider, float* field, double toShown, double toStored, korTweakGuard guard) {
    if (!slider || !field) return;
    // The field is only read here. With toShown 100 and toStored 0.01, a stored 0.25 shows as 25
    // and applyValues writes back 0.25; factors that are not reciprocal would shift the value at
    // each apply.
    slider->setValue(static_cast<float>(static_cast<double>(korTweakCheck(*field, guard)) * toShown));
    m_shown.push_back({slider, field, toStored});
}

// The factor is captured by value, so the unit can outlive this call. It must not be 0, since
// toStored divides by it. With 1000, a stored 0.02 shows as 20.
korTweakUnit korTweakUnit::scaled(double factor) {
    return {[factor](float v) { return static_cast<float>(static_cast<double>(v) * factor); },
            [factor](float v) { return static_cast<float>(static_cast<double>(v) / factor); }};
}

void korTweakPage::bindLive(korSlider* slider, float* field, korTweakGuard guard, std::function<void()> onMove,
                            korTweakUnit unit) {
    if (!slider || !field) return;
    slider->boundValue = slider->boundValueCopy = nullptr;
    slider->boundIntValue = nullptr;
    const float stored = korTweakCheck(*field, guard);
    if (unit) {
        // The record keeps its own value unless the range held it.
        const float shown = unit.toShown(stored);
        slider->setValue(shown);
        // Equality means the slider took the value unclamped, and keeping the original avoids the
        // rounding of a conversion there and back. With a factor of 1000 and a maximum of 10, a
        // stored 0.02 asks for 20, is held at 10 and becomes 0.01.
        korTweakStore(field, slider->shownValue() == shown ? stored : unit.toStored(slider->shownValue()));
    } else {
        slider->setValue(stored);
        // The clamped value, in the record's orientation (an inverted slider
        // holds it mirrored).
        korTweakStore(field, slider->shownValue());
    }
    m_live.push_back({slider, field, std::move(onMove), std::move(unit)});
    const int32_t id = slider->GetId();
    // One handler per id is enough, because onScroll walks all live bindings of that id; a second
    // Bind would run it twice for each event.
    if (std::find(m_scrollIds.begin(), m_scrollIds.end(), id) != m_scrollIds.end()) return;
    m_scrollIds.push_back(id);
    forEachScrollType([&](const auto& type) { Bind(type, &korTweakPage::onScroll, this, id); });
}

// m_scrollIds keeps its ids, so the event handlers stay connected and a later bindLive on the same
// slider does not connect them again.
void korTweakPage::dropLive(const korSlider* slider) {
    std::erase_if(m_live, [&](const Live& l) { return !slider || l.slider == slider; });
}

void korTweakPage::bindList(wxChoice* list, int32_t entry, std::function<void(int32_t)> apply) {
    if (!list) return;
    // With three entries, 0 to 2 are accepted; 3 or -1 clears the selection, and apply then
    // receives -1 unless the user picks an entry.
    const bool known = entry >= 0 && entry < static_cast<int32_t>(list->GetCount());
    list->SetSelection(known ? entry : wxNOT_FOUND);
    m_lists.push_back({list, std::move(apply)});
}

void korTweakPage::bindCheck(wxCheckBox* box, int32_t* flag, int32_t onValue, int32_t offValue) {
    if (!box || !flag) return;
    // A flag holding neither value shows as unchecked and becomes offValue at the apply step.
    box->SetValue(*flag == onValue);
    m_checks.push_back({box, flag, onValue, offValue});
}

float korTweakPage::sliderValue(const korSlider* slider) { return slider ? slider->getValue() : 0.0f; }

bool korTweakPage::applyValues() {
    // Live bindings are absent from this step because onScroll has already stored them. onApply
    // comes last so that the page's own work finds the bound values written.
    for (const Shown& s : m_shown)
        *s.field = static_cast<float>(static_cast<double>(sliderValue(s.slider)) * s.toStored);
    for (const List& l : m_lists) {
        const int selection = l.list->GetSelection();
        if (l.apply) l.apply(selection == wxNOT_FOUND ? -1 : selection);
    }
    for (const Check& c : m_checks) *c.flag = c.box->GetValue() ? c.onValue : c.offValue;
    onApply();
    return true;
}

void korTweakPage::onDone(wxCommandEvent&) {
    if (m_ending.applyOnDone) applyValues();
    EndModal(m_ending.doneCode);
}

void korTweakPage::onClose(wxCloseEvent& event) {
    if (m_ending.applyOnClose) applyValues();
    // Skipping lets wxDialog's own close handling run after the values are applied; without it the
    // close box would not end the dialog.
    event.Skip();
}

void korTweakPage::onScroll(wxScrollEvent& event) {
    // The field is stored before onMove runs, so onMove finds the new value in place. The loop is
    // still walking m_live then, so onMove must not add or drop live bindings.
    for (const Live& l : m_live) {
        if (l.slider->GetId() != event.GetId()) continue;
        const float shown = sliderValue(l.slider);
        korTweakStore(l.field, l.unit ? l.unit.toStored(shown) : shown);
        if (l.onMove) l.onMove();
    }
}
