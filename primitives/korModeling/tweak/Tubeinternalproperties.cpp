#include "primitives/korModeling/tweak/Tubeinternalproperties.h"

#include <wx/event.h>

namespace {

// The five constants: slider rows in their visual order (the ids are not).
struct ConstantRow {
    korSlider* Tubeinternalproperties::*member;
    float korcTubeSettings::*field;
    korTweakSlider row;
};

constexpr int kSides = wxLEFT | wxRIGHT;
const wxSize kSliderSize(200, 24);

const ConstantRow kConstants[] = {
    {&Tubeinternalproperties::m_pSliderMU, &korcTubeSettings::mu,
     {.id = Tubeinternalproperties::kMuId, .size = kSliderSize, .logFactor = 1.0f, .label = "MU", .maximum = 150.0f,
      .minimum = 2.0f, .format = "%.02f", .skin = 0, .border = kSides}},
    {&Tubeinternalproperties::m_pSliderEX, &korcTubeSettings::ex,
     {.id = Tubeinternalproperties::kExId, .size = kSliderSize, .logFactor = 3.0f, .label = "EX", .maximum = 3.0f,
      .minimum = 1.0f, .format = "%.05f", .skin = 0, .border = kSides}},
    {&Tubeinternalproperties::m_pSliderKG1, &korcTubeSettings::kg1,
     {.id = Tubeinternalproperties::kKg1Id, .size = kSliderSize, .logFactor = 3.0f, .label = "KG1",
      .maximum = 3000.0f, .minimum = 500.0f, .format = "%.02f", .skin = 0, .border = kSides}},
    {&Tubeinternalproperties::m_pSliderKP, &korcTubeSettings::kp,
     {.id = Tubeinternalproperties::kKpId, .size = kSliderSize, .logFactor = 5.0f, .label = "KP", .maximum = 3000.0f,
      .minimum = 20.0f, .format = "%.02f", .skin = 0, .border = kSides}},
    {&Tubeinternalproperties::m_pSliderKVB, &korcTubeSettings::kvb,
     {.id = Tubeinternalproperties::kKvbId, .size = kSliderSize, .logFactor = 3.0f, .label = "KVB",
      .maximum = 2000.0f, .minimum = 10.0f, .format = "%.02f", .skin = 0, .border = kSides}},
};

const korTweakSlider kCapacitance{.id = Tubeinternalproperties::kCapacitanceId, .size = kSliderSize,
                                  .logFactor = 4.0f, .label = "Grid-Plate capacitance", .maximum = 10.0f,
                                  .minimum = 0.1f, .format = "%.02f pFarad", .skin = 0, .border = kSides};

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(Tubeinternalproperties, wxDialog);

wxBEGIN_EVENT_TABLE(Tubeinternalproperties, wxDialog)
    EVT_CLOSE(Tubeinternalproperties::OnCloseWindow)
    EVT_COMMAND_SCROLL(Tubeinternalproperties::kCapacitanceId, Tubeinternalproperties::OnCapacitanceScroll)
wxEND_EVENT_TABLE()

Tubeinternalproperties::Tubeinternalproperties() : korTweakPage({.doneCode = 0}) {}

Tubeinternalproperties::Tubeinternalproperties(wxWindow* parent, wxWindowID id, const wxString& caption,
                                               const wxPoint& pos, const wxSize& size, long style)
    : Tubeinternalproperties() {
    Create(parent, id, caption, pos, size, style);
}

void Tubeinternalproperties::CreateControls() {
    wxBoxSizer* sizer = pageSizer();
    for (const ConstantRow& c : kConstants) this->*c.member = addSlider(sizer, c.row);
    m_pSliderCgp = addSlider(sizer, kCapacitance);
    addLabel(sizer,
             "MU, EX, KG1, KP and KVB are the valve-equation constants.\n"
             "For details, please see https://kestrune.org",
             wxALIGN_CENTER_HORIZONTAL);
    addClosingButton(sizer, "Done", kDoneButtonId);
}

void Tubeinternalproperties::setStruct(korcTubeSettings* settings) {
    m_pTubeSettings = settings;
    if (!settings) return;
    // Bound at once: each constant is clamped into its slider's range and
    // written back, then follows every move of its slider.
    for (const ConstantRow& c : kConstants) bindLive(this->*c.member, &(settings->*c.field), korTweakGuard::Logged);
    // The capacitance is only shown; the record keeps it until its slider moves.
    m_pSliderCgp->setValue(korTweakCheck(settings->gridPlateCapacitance, korTweakGuard::Logged) / kPicofarad);
}

void Tubeinternalproperties::OnCapacitanceScroll(wxScrollEvent&) {
    if (!m_pTubeSettings) return;
    korTweakStore(&m_pTubeSettings->gridPlateCapacitance, sliderValue(m_pSliderCgp) * kPicofarad);
}

void Tubeinternalproperties::OnCloseWindow(wxCloseEvent&) {
    if (IsModal())
        EndModal(0);
    else
        Hide();
}

int Tubeinternalproperties::editRecord(wxWindow* parent, korcTubeSettings* settings) {
    Tubeinternalproperties dialog(parent, kDialogId, wxGetTranslation("Tube internal properties"),
                                  wxDefaultPosition, wxSize(400, 300), kPageStyle);
    dialog.setStruct(settings);
    return dialog.ShowModal();
}
