/*
 * Edits the level and the filter bands around a signal stage and lets the running stage follow
 * each change. setStruct binds the sliders to the record and applies it once; after that a slider
 * move, an enable click or a type choice changes the record first and then applies it as a whole.
 * The two event handlers read back the controls of all bands, so one handler of each kind serves
 * every band. Which controls a band offers is worked out from its enable mark and filter kind each
 * time one of them changes.
 */
#include "primitives/korModeling/tweak/TweakModuleSignalIO.h"

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korModeling/tweakmap/korTweakPages.h"
#include "primitives/korStaticBitmap/korStaticBitmap.h"

namespace {
constexpr int kBorder = 5;
}  // namespace

// Without a stage the edits stay in the record alone. The early return comes before the lock, so
// it cannot leave the engine locked.
void korSignalIOApply(Ux_korcSignalIO* stage, const korcSignalIOSettings* record, Ux_miscCoreAccess* module) {
    if (!stage || !record) return;
    if (module) module->lockEngine();
    // Must stay between the two calls, or the stage would take new settings while the engine is
    // not held. Without a module there is no engine to hold and the settings go in directly.
    stage->setSettings(record);
    if (module) module->unlockEngine();
}

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleSignalIO, wxDialog);

// "Done" has nothing to apply, since each change has already gone to the record and the stage.
TweakModuleSignalIO::TweakModuleSignalIO() : korTweakPage({.doneCode = 0, .applyOnDone = false}) {}

TweakModuleSignalIO::TweakModuleSignalIO(wxWindow* parent, wxWindowID id, const wxString& caption,
                                         const wxPoint& pos, const wxSize& size, long style)
    : TweakModuleSignalIO() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModuleSignalIO::CreateControls() {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    pageSizer()->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);
    // Gives both pictures the same setup; the returned bitmap still has to be added to a sizer by
    // the caller.
    auto picture = [this](int32_t id, const char* file) {
        auto* p = new korStaticBitmap(this, id, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "control");
        p->setHSLModifiers("");
        p->setBitmapFile(file);
        return p;
    };

    // Each side's three bands two abreast, so the page fits a screen 768
    // pixels high.
    wxStaticBoxSizer* input = addGroup(row, "Input shaping", wxVERTICAL, wxALIGN_CENTER_VERTICAL);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    input->Add(top, 0, wxEXPAND, 0);
    top->Add(picture(kInputPictureId, "skins/tweak_input.png"), 0, wxALIGN_BOTTOM, 0);
    m_pLevel = addSlider(top,
                         {.id = kLevelId, .size = {150, 16}, .logFactor = 7, .initial = 0,
                          .label = "Nominal input level", .maximum = 10.0f, .minimum = 0.01f,
                          .format = "%.03f Volt", .border = wxLEFT | wxRIGHT},
                         wxALIGN_BOTTOM);
    // The rest of the row: the label and the value side by side.
    top->GetItem(m_pLevel)->SetProportion(1);
    auto* inputBands = new wxGridSizer(2, 0, 0);
    input->Add(inputBands, 0, 0, 0);
    // Bands 0 to 2 shape the input and the rest the output. The same index picks the control ids,
    // the controls and the record's band, so the split must agree with the record.
    for (int32_t b = 0; b < 3; ++b) addBand(inputBands, b);

    row->Add(new wxStaticText(this, kArrowId, _("->"), wxDefaultPosition, wxDefaultSize, 0, "staticText"), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, kBorder);

    wxStaticBoxSizer* output = addGroup(row, "Output shaping", wxVERTICAL, wxALIGN_CENTER_VERTICAL);
    output->Add(picture(kOutputPictureId, "skins/tweak_output.png"), 0, 0, 0);
    auto* outputBands = new wxGridSizer(2, 0, 0);
    output->Add(outputBands, 0, 0, 0);
    for (int32_t b = 3; b < kBands; ++b) addBand(outputBands, b);

    addClosingButton(pageSizer(), "Done", kDoneId);
}

// Builds one band's controls and keeps them in m_band under the band's index, where setStruct and
// the handlers look for them.
void TweakModuleSignalIO::addBand(wxSizer* into, int32_t band) {
    const BandIds& ids = kBandIds[band];
    auto* block = new wxBoxSizer(wxVERTICAL);
    into->Add(block, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);
    Band& b = m_band[band];
    b.enable = addCheck(block, ids.enable, "Enable");
    // The order carries meaning: entry n stands for filter kind n + 1, in setStruct as well as in
    // onTypeSelected.
    b.type = addList(block, ids.type, 200,
                     {"Eq", "Low shelf", "High shelf", "Low pass", "High pass", "Notch", "Band pass"}, true,
                     wxALIGN_LEFT);
    const int sides = wxLEFT | wxRIGHT;
    b.gain = addSlider(block, {.id = ids.gain, .size = {200, 24}, .initial = 0, .label = "Band gain", .maximum = 32,
                               .minimum = -32, .format = "%.02f dB", .skin = 0, .border = sides});
    b.frequency = addSlider(block, {.id = ids.frequency, .size = {200, 16}, .logFactor = 5, .initial = 1,
                                    .label = "Frequency", .maximum = 20000, .minimum = 20, .format = "%.02f Hz",
                                    .border = sides});
    b.q = addSlider(block, {.id = ids.q, .size = {200, 16}, .logFactor = 4, .initial = 0.7f,
                            .label = "Q (bandwidth)", .maximum = 10, .minimum = 0.1f, .format = "%.02f",
                            .border = sides});
    // Each band binds its own ids to the shared handlers, which do not ask which band sent the
    // event.
    Bind(wxEVT_CHECKBOX, &TweakModuleSignalIO::onEnableClick, this, ids.enable);
    Bind(wxEVT_CHOICE, &TweakModuleSignalIO::onTypeSelected, this, ids.type);
}

// A null record leaves the controls unbound, and both handlers then return at once. The controls
// must already exist, as they are filled here without a check.
void TweakModuleSignalIO::setStruct(korcSignalIOSettings* record, Ux_korcSignalIO* stage) {
    m_pRecord = record;
    m_pStage = stage;
    if (!record) return;
    // Each slider takes its field checked and held to its range, and that
    // is what the record keeps; a move writes the field, then the stage
    // applies the record.
    const auto apply = [this] { applyStage(); };
    for (int32_t n = 0; n < kBands; ++n) {
        Band& b = m_band[n];
        korcFilterSettings& f = record->bands[n].filter;
        b.enable->SetValue(record->enabled[n] == KOR_TRUE);
        // Kind 3 selects entry 2, "High shelf"; kind 0 or 9 selects nothing.
        b.type->SetSelection(f.kind >= 1 && f.kind <= 7 ? f.kind - 1 : wxNOT_FOUND);
        bindLive(b.frequency, &f.frequency, korTweakGuard::Logged, apply);
        bindLive(b.gain, &f.gain, korTweakGuard::Logged, apply);
        bindLive(b.q, &f.Q, korTweakGuard::Logged, apply);
    }
    bindLive(m_pLevel, &record->level, korTweakGuard::Logged, apply);
    // Needs the record in place and the marks and kinds loaded. The apply after it gives the stage
    // the values as the sliders have just held them to their ranges, which may differ from what
    // was stored.
    showEnabling();
    applyStage();
}

// Reads the record without a null check, so callers must have tested it first. The gain has its
// own answer because it can be unavailable while the band's other controls are in use.
void TweakModuleSignalIO::showEnabling() {
    for (int32_t n = 0; n < kBands; ++n) {
        const Band& b = m_band[n];
        const korSignalIOBandControls c = korSignalIOBandControlsOf(m_pRecord->enabled[n], m_pRecord->bands[n].filter.kind);
        b.type->Enable(c.controls);
        b.frequency->Enable(c.controls);
        b.q->Enable(c.controls);
        b.gain->Enable(c.gain);
    }
}

// Stores exactly KOR_TRUE or 0, which matters because setStruct shows a band as enabled only when
// its mark equals KOR_TRUE.
void TweakModuleSignalIO::onEnableClick(wxCommandEvent&) {
    if (!m_pRecord) return;
    for (int32_t n = 0; n < kBands; ++n) m_pRecord->enabled[n] = m_band[n].enable->GetValue() ? KOR_TRUE : 0;
    showEnabling();
    applyStage();
}

void TweakModuleSignalIO::onTypeSelected(wxCommandEvent&) {
    if (!m_pRecord) return;
    for (int32_t n = 0; n < kBands; ++n) {
        const int selection = m_band[n].type->GetSelection();
        // A list without a selection stores kind 0. As all bands are written, a band loaded with
        // an unknown kind such as 9 becomes 0 even when the choice was made in another band.
        m_pRecord->bands[n].filter.kind = selection == wxNOT_FOUND ? 0 : selection + 1;
    }
    showEnabling();
    applyStage();
}

namespace {
// setModule comes first because setStruct already applies the record, and the page should know its
// module by then.
const korTweakPageRegistrar g_signalIO(TWEAK_SIGNAL_IO, [](const korTweakPageRequest& r) {
    korRunTweakPage<TweakModuleSignalIO>(r, [&](TweakModuleSignalIO& page) {
        page.setModule(r.module);
        page.setStruct(static_cast<korcSignalIOSettings*>(r.component->pStruct),
                       static_cast<Ux_korcSignalIO*>(r.component->pLive));
    });
});
}  // namespace
