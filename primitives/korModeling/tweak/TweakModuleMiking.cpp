/*
 * Edits a microphone record: model, distance from speaker, position on the cone and angle. The
 * list joins two record members, presence and model, into one entry, and korMicEntryOf and
 * korApplyMicEntry translate between the two forms. setStruct binds the list and sliders to the
 * record after CreateControls has made them. The page opens through run with a record, or from a
 * face's button, where the module supplies it.
 */
#include "primitives/korModeling/tweak/TweakModuleMiking.h"

#include "modules/face/korFacePanel.h"

#include <cstddef>

// The record arrives as an untyped pointer and is cast, so a changed member order or size stops
// the build here instead of making the page read the wrong members.
static_assert(offsetof(korcMikingSettings, distanceFromSpeaker) == 0 &&
                  offsetof(korcMikingSettings, distanceFromCone) == 4 && offsetof(korcMikingSettings, angle) == 8 &&
                  offsetof(korcMikingSettings, microphonePresent) == 12 &&
                  offsetof(korcMikingSettings, microphoneModel) == 16,
              "the microphone page reads the record by these members");

// The order is part of the data format: entry 0 is no microphone and entry n names model n - 1. A
// name inserted in the middle would shift the meaning of stored models after it. The list is built
// once, on the first call, and shared by reference.
const std::vector<wxString>& korMicEntryNames() {
    static const std::vector<wxString> names = {
        "None",
        "Dynamic Stage",
        "Dynamic Broadcast",
        "Large Diaphragm Normal",
        "Large Diaphragm 6dB Bass cut",
        "Large Diaphragm 9dB Bass cut",
        "Large Diaphragm 12dB Bass cut",
        "Large Diaphragm 18dB Bass cut",
        "Multi Pattern Omni",
        "Multi Pattern Cardioid",
        "Multi Pattern Figure 8",
        "Multi Pattern Omni Bass cut",
        "Multi Pattern Cardioid Bass cut",
        "Multi Pattern Figure 8 Bass cut",
        "Ribbon",
        "Small Condenser Omni",
        "Small Condenser Cardioid",
        "Small Condenser Omni 75 Hz cut",
        "Small Condenser Cardioid 75 Hz cut",
        "Small Condenser Omni 150 Hz cut",
        "Small Condenser Cardioid 150 Hz cut",
    };
    return names;
}

int32_t korMicEntryOf(const korcMikingSettings& mic) {
    // Presence decides first, so the model number is ignored while no microphone is present.
    if (mic.microphonePresent == 0) return 0;
    const int32_t type = mic.microphoneModel;
    // Model 13 gives entry 14, "Ribbon". A model outside the known range gives -1, which matches
    // no entry.
    return type >= 0 && type < korcMicModelCount ? type + 1 : -1;
}

// The reverse of korMicEntryOf. Entries outside the list, including -1, leave the record
// unchanged, so an unknown model is not overwritten merely by applying.
void korApplyMicEntry(int32_t entry, korcMikingSettings& mic) {
    if (entry == 0) {
        // The model number stays in the record; only the presence is cleared.
        mic.microphonePresent = 0;
    } else if (entry > 0 && entry <= korcMicModelCount) {
        mic.microphoneModel = entry - 1;
        mic.microphonePresent = 1;
    }
}

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleMiking, wxDialog);

// Both ways of ending the page are set to apply, so the close box is not a way to cancel.
TweakModuleMiking::TweakModuleMiking() : korTweakPage({.doneCode = 0, .applyOnDone = true, .applyOnClose = true}) {}

TweakModuleMiking::TweakModuleMiking(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                     const wxSize& size, long style)
    : TweakModuleMiking() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModuleMiking::CreateControls() {
    wxStaticBoxSizer* group = addGroup(pageSizer(), "Microphone setup");
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    group->Add(grid, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    const int bottom = wxALIGN_RIGHT | wxALIGN_BOTTOM;
    addLabel(grid, "Microphone model");
    m_pModel = addList(grid, kModelId, -1, korMicEntryNames(), true);
    addLabel(grid, "Distance from speaker", bottom);
    m_pDistance = addSlider(grid, {.id = kDistanceId, .size = {128, 16}, .logFactor = 3, .label = "Distance:",
                                   .maximum = 25, .minimum = 0.05f, .format = "%.02f\"",
                                   .tip = "The distance from speaker out to the mike."});
    addLabel(grid, "Distance from cone", bottom);
    m_pCone = addSlider(grid, {.id = kConeId, .size = {128, 16}, .label = "Cone", .maximum = 100, .minimum = 0,
                               .format = "Edge",
                               .tip = "The mike position between the cone and speaker edge.\nWhen run in stereo, a "
                                      "second virtual mike is used for stereo effect."});
    addLabel(grid, "Angle", bottom);
    m_pAngle = addSlider(grid, {.id = kAngleId, .size = {128, 16}, .label = "Radians:", .maximum = 6.28f,
                                .minimum = 0, .format = "%.02f radians",
                                .tip = "When run in stereo, this parameter represents the angle between two "
                                       "virtual mikes."});
    // Fills the first cell of the fifth row; the four rows above each hold a label and its
    // control.
    grid->Add(5, 5, 0, wxALL, 5);
    addClosingButton(pageSizer(), "Apply");
}

void TweakModuleMiking::setStruct(void* record) {
    auto* mic = static_cast<korcMikingSettings*>(record);
    // The bindings below take addresses inside the record, so a null record leaves the controls
    // unbound.
    if (!mic) return;
    // The callback keeps the record's address, so the record must live at least as long as the
    // page.
    bindList(m_pModel, korMicEntryOf(*mic), [mic](int32_t entry) { korApplyMicEntry(entry, *mic); });
    // The two factors convert between record and slider and must stay each other's inverse: 5 and
    // 0.2 here, 100 and 0.01 for the cone. Otherwise a value would change just by being shown and
    // stored again.
    bindShown(m_pDistance, &mic->distanceFromSpeaker, 100.0 / 20.0, 20.0 / 100.0, korTweakGuard::Logged);
    bindShown(m_pCone, &mic->distanceFromCone, 100.0, 1.0 / 100.0, korTweakGuard::Logged);
    // Factors of 1 show the angle as stored, in radians.
    bindShown(m_pAngle, &mic->angle, 1.0, 1.0, korTweakGuard::Logged);
}

int TweakModuleMiking::run(wxWindow* parent, wxWindowID id, const wxString& caption, korcMikingSettings* record) {
    // The record is bound in the callback because the page object is created inside
    // korRunTweakPage.
    return korRunTweakPage<TweakModuleMiking>(parent, id, caption,
                                              [record](TweakModuleMiking& p) { p.setStruct(record); });
}

// A face's button opens the page; the module hands it the microphone record.
namespace {
// The registration runs as a side effect of initialising this variable; the comma expression
// supplies the value true.
[[maybe_unused]] const bool g_facePage = (korRegisterFacePage(korFace::PageKind::Miking,
                                                              [](const korFacePageRequest& r) {
                                                                  korRunFacePage<TweakModuleMiking>(r);
                                                              }),
                                          true);
}  // namespace
