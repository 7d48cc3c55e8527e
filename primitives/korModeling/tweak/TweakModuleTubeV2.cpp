/*
 * Runs the dialog page that edits one tube settings record in place and, where there is one, sets
 * up a running tube stage from it. CreateControls builds the widgets and binds the handlers, then
 * setStruct stores the borrowed pointers and calls refreshControls, which ties the sliders to the
 * record's fields. Handlers write to the record and then either refresh the whole page or mark a
 * read-out as out of date. applyToStage is the step that hands the record to the live stage, while
 * the analysis buttons compute from the record itself. Two objects at the end register the page
 * while the program starts.
 */
#include "primitives/korModeling/tweak/TweakModuleTubeV2.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include <wx/dcmemory.h>
#include <wx/intl.h>
#include <wx/utils.h>

#include "modules/face/korFacePanel.h"
#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korControl/korControl.h"
#include "primitives/korCrackers/korCrackers.h"
#include "primitives/sessionlog/korPaths.h"
#include "primitives/korModeling/tweak/TweakModuleOscilloscope.h"
#include "primitives/korModeling/tweak/TweakModuleTransient.h"
#include "primitives/korModeling/tweak/Tubeinternalproperties.h"
#include "primitives/korModeling/tweak/korAutoGraph.h"
#include "primitives/korModeling/tweak/korValveAnalysis.h"
#include "primitives/korModeling/tweakmap/korTweakPages.h"
#include "primitives/sessionlog/korLog.h"

// wxWidgets creates objects of this class by name through the default constructor, so that
// constructor has to stay available.
wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleTubeV2, korTweakPage);

namespace {

constexpr int kBorder = 5;
// These numbers are stored in the record's configuration field. A zeroed record therefore counts
// as plate follower, and a value such as 1 matches none of the three, so showPicture leaves the
// picture empty.
constexpr int32_t kPlateFollower = 0, kPushPull = 2, kSingleEnded = 3;
// Upper bound for the scan of type ids in refreshControls. The scan normally ends sooner, at the
// first id without a name; an id of 100 or more would not be listed.
constexpr int32_t kMaxTypes = 100;

wxString tr(const char* text) { return wxGetTranslation(wxString::FromUTF8(text)); }

// The index of the selected entry is what storeCharacter writes to the record: "Neutral" is 0,
// "Lively" is 6, the last entry is 15. Moving or inserting names would change what the numbers in
// existing records stand for, so a new name belongs at the end.
const char* const kCharacters[] = {"Neutral",          "Mellow",           "Bright",           "Round",
                                   "Clean",            "No character",     "Lively",           "Emphasize Bass 1",
                                   "Emphasize Bass 2", "Emphasize Bass 3", "Emphasize Mid 1",  "Emphasize Mid 2",
                                   "Emphasize Mid 3",  "Emphasize Treble 1", "Emphasize Treble 2",
                                   "Emphasize Treble 3"};

// The slider rows (range, first value and taper as the page is built; the
// record's values replace the first values when the page is filled).
struct Row {
    // Describes how a slider looks, not what it edits. The connection to the record is made by a
    // bindSlider call in refreshControls, so a new row also needs such a call, or its slider moves
    // without changing the record.
    int32_t id;
    const char* label;
    const char* format;
    float minimum, maximum, initial, logFactor;
    int32_t width;  // -1: as wide as the column
    // Byte position of the row's float in korcTubeSettings; sliderAt uses it as the key for
    // finding the slider that belongs to a field.
    size_t offset;
    const char* tip;
};
using R = korcTubeSettings;
const Row kVpp{TweakModuleTubeV2::kVppId, "VPP", "%.0f Volt", 50, 500, 250, -1, 175, offsetof(R, vpp),
               "The voltage, as delivered by the powersupply."};
// The 20 to 300 range holds just until the first refresh. refreshControls then sets 20 to 500 for
// a triode and 0.5 to 10 for other valves.
const Row kPlateLoad{TweakModuleTubeV2::kPlateLoadId, "Plate load (Rp)", "%.1f kOhm", 20, 300, 250, 4, -1,
                     offsetof(R, plateLoad),
                     "For a triode, probably a resistor betwen VPP and the plate.\nFor a single ended pentode "
                     "probably a transformer between VPP and the plate."};
const Row kAttenuation{TweakModuleTubeV2::kAttenuationId, "Attenuation (Att)", "%.2f dB", -48, 0, -2, -1, -1,
                       offsetof(R, attenuation),
                       "The resulting gain of this stage, considering any voltage\ndivision, resistor ladders, "
                       "splitting etc..."};
// Built for each page, but removed again by refreshControls when bit 0 of the flags is clear.
const Row kFeedback{TweakModuleTubeV2::kFeedbackId, "Plate to Grid feedback", "%.0f dB", -48, 16, -6, -1, 175,
                    offsetof(R, plateGridFeedback), "A (normalized) feedback between plate and grid"};
const Row kRk{TweakModuleTubeV2::kCathodeResistorId, "Cathode resistor (Rk)", "%.2f kOhm", 0, 80, 1, 8, -1,
              offsetof(R, cathodeResistor),
              "The cathode resistor affects the distortion curve and the gain of the stage."};
// The range starts above zero because a missing capacitor is not expressed as a value of 0: the
// check box beside the slider and the record's unbypassedCathode flag say that.
const Row kCk{TweakModuleTubeV2::kCathodeCapId, "Cathode capacitor (Ck)", "%.4f uFarad", 0.001f, 50, 1, 12, 190,
              offsetof(R, cathodeCapacitor),
              "By using a cathode capacitor the stage yields a stronger high end.\nThis capacitor controls this "
              "'high shelf' frequency."};
const Row kRg{TweakModuleTubeV2::kGridResistorId, "Grid resistor (Rg)", "%.2f kOhm", 1, 1000, 1, 5, -1,
              offsetof(R, gridResistor),
              "The grid resistor affects the 'miller frequency', i.e the total bandwidth of the stage."};
const Row kCo{TweakModuleTubeV2::kCouplingId, "Coupling capacitor frequency (Co)", "%.2f Hz", 1, 750, 25, 8, -1,
              offsetof(R, couplingFrequency),
              "The decoupling capacitor removes the DC-offset from the tube\n stage. By selecting an appropriate "
              "high pass frequency, certain \n dynamic aspects and frequency response can be affected."};
// The format holds plain text without a conversion, so this row has no number to print; the two
// strings name the two classes between which the slider blends.
const Row kClass{TweakModuleTubeV2::kClassId, "Class A", "Class B", 0, 1, 0.75f, -1, -1, offsetof(R, classAB),
                 "This sets the bias voltage in such a way that the stage works in either Class A, B, AB mode."};
const Row kBiasVolt{TweakModuleTubeV2::kBiasVoltId, "Bias Volt", "%.2f V", -50, 50, 5, -1, 190,
                    offsetof(R, biasVoltage),
                    "This sets the bias voltage by forcing it to this value. In some cases it is a physical "
                    "impossibility but is an easier way to fine tune quicker.\n\nPlease view results by pressing "
                    "\"Transfer function\" below."};
const Row kClipLimit{TweakModuleTubeV2::kClipLimitId, "Clip limit", "%.1f", 1, 5, 1, 3, 175, offsetof(R, clipLimit),
                     "Hard clipping occurs in a tube when the signal is too strong. \nRaising the limit for this "
                     "clipping changes the tone of the \ndistortion for strong signals. \n\n(This limit does NOT "
                     "affect the tube saturation.)"};
const Row kClipSoftness{TweakModuleTubeV2::kClipSoftnessId, "Clip softness", "%.2f", 0, 1, 1, 3, -1,
                        offsetof(R, clipSoftness),
                        "This sets the \"softness\" in the clipping when a tube is being pushed over its "
                        "limits.\nZero softness is most physically realistic."};
const Row kDynamicBias{TweakModuleTubeV2::kDynamicBiasId, "Dynamic bias offset amount", "%.2f", 0, 3, 1, 3, -1,
                       offsetof(R, dynamicBiasAmount),
                       "Cathode biased tubes usually offset the bias\nwhen the volume of the input signal "
                       "changes.\nThe effect is subtle but affects the total dynamics\nof the sound. A value of "
                       "\"1\" here represents the\nnormal case, \"0\" turns it off. A value over 1\nis unlikely to "
                       "occur in reality but adds a certain\n\"crunch\" to the sound."};
const Row kBiasShift{TweakModuleTubeV2::kBiasShiftId, "Bias shift time constant", "%.2f Hz", 1, 200, 25, 4, -1,
                     offsetof(R, biasTimeConstant),
                     "Used in conjunction with 'Dynamic bias offset'.\nIt defines the speed of which the bias is "
                     "offset."};
const Row kTrebleBoost{TweakModuleTubeV2::kTrebleBoostId, "Cathode biased treble boost", "%.2f", 0, 2, 1, -1, -1,
                       offsetof(R, trebleBoost),
                       "The tubes internal plate resistance, plate resistor, the cathode resistor and and cathode "
                       "capacitor all act similar to a lowshelf filter. This always affects the low end frequency "
                       "response of the stage. Setting this parameter to 0 nullifies this effect and setting it to "
                       "2, doubles it. In real-life this cannot be changed from 1.0."};
const Row kBiasAdjust{TweakModuleTubeV2::kBiasAdjustId, "Bias adjust", "%.2f V", -5, 5, 0.75f, -1, -1,
                      offsetof(R, biasAdjust), "Additional bias adjustment of triode input."};
const Row kHeadroom{TweakModuleTubeV2::kHeadroomId, "Extra input headroom", "%.2f dB", -16, 16, 0, -1, -1,
                    offsetof(R, extraHeadroom),
                    "Add some extra headroom to the stage at the expense of\ndistortion. (The stage becomes more "
                    "linear.)"};

// Designated initialisers must follow the member order of korTweakSlider, which is why the fields
// are not in Row's order. A width of -1 leaves the width to the sizer. Rows that share a line with
// a check box pass wxLEFT | wxRIGHT, so they add no vertical border of their own.
korTweakSlider sliderRow(const Row& r, int border = wxALL) {
    return {.id = r.id,
            .size = wxSize(r.width > 0 ? r.width : -1, 16),
            .logFactor = r.logFactor,
            .initial = r.initial,
            .label = r.label,
            .maximum = r.maximum,
            .minimum = r.minimum,
            .format = r.format,
            .tip = r.tip,
            .stretch = true,
            .border = border};
}

float& fieldAt(korcTubeSettings& record, size_t offset) {
    return *reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(&record) + offset);
}

}  // namespace

// With these options "Done" runs onApply and the close box does not. The difference concerns the
// character selection alone: slider and check box edits are already in the record by then, and
// closing the page does not take them back.
TweakModuleTubeV2::TweakModuleTubeV2() : korTweakPage({.doneCode = 0, .applyOnDone = true, .applyOnClose = false}) {}

TweakModuleTubeV2::TweakModuleTubeV2(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                     const wxSize& size, long style)
    : TweakModuleTubeV2() {
    // Called from this class's own constructor body, where virtual calls already reach the
    // CreateControls override below. From a base constructor they would not.
    Create(parent, id, caption, pos, size, style);
}

// Has to run before setStruct, because refreshControls uses the widgets without testing that they
// exist. Until a record arrives the sliders show their rows' first values, and the handlers bound
// at the end do nothing: each one tests m_pRecord itself or calls a method that does.
void TweakModuleTubeV2::CreateControls() {
    // Three columns, so the page fits a screen 768 pixels high: the valve,
    // its picture and the analyses; the circuit; the tweaks, read-outs and
    // buttons.
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    pageSizer()->Add(columns, 0, wxALL, kBorder);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* middle = new wxBoxSizer(wxVERTICAL);
    auto* right = new wxBoxSizer(wxVERTICAL);
    columns->Add(left, 0, wxALIGN_TOP | wxALL, kBorder);
    columns->Add(middle, 0, wxALIGN_TOP | wxALL, kBorder);
    columns->Add(right, 0, wxALIGN_TOP | wxALL, kBorder);

    // ---- valve selection ----
    wxStaticBoxSizer* selection = addGroup(left, "Tube selection", wxVERTICAL, wxEXPAND);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    selection->Add(grid, 0, wxEXPAND | wxALL, kBorder);
    addLabel(grid, "Tube type");
    // Left empty here, since the choice of types depends on the record; refreshControls fills it.
    m_pType = addList(grid, kTypeId, 220, {});
    // The spacer takes the first cell of the two-column grid, so that the check box lands in the
    // second column, under the list.
    grid->Add(5, 5, 0, wxALL, kBorder);
    m_pOnlyInternals = addCheck(grid, kOnlyInternalsId, "Only load internals");
    // Starts checked, so picking another tube keeps the circuit values unless the user asks for a
    // full reset. The state belongs to the page and is not stored in the record.
    m_pOnlyInternals->SetValue(true);
    m_pOnlyInternals->SetToolTip(tr("When selecting a tube type above, only load\nits internal parameters, and do "
                                    "not reset the\nconfiguration parameters below."));
    grid->Add(5, 5, 0, wxALL, kBorder);
    auto* internals = new wxButton(this, kInternalsId, tr("Edit internals..."));
    grid->Add(internals, 0, wxALL, kBorder);
    addLabel(grid, "Character");
    std::vector<wxString> characters;
    for (const char* c : kCharacters) characters.push_back(wxString::FromUTF8(c));
    m_pCharacter = addList(grid, kCharacterId, 220, characters, true);
    m_pCharacter->SetToolTip(tr("These characteristics only affect the distorted\ncomponent on the audio. It is less "
                                "likely to\naffect the sound on low volumes.\n\nThe characteristics depend on the "
                                "tubes\ninternal capacitance which can act like a filter.\n\nSome settings contain "
                                "filters which are non-physical.\n"));

    // ---- the configuration's picture and the analyses ----
    m_pPicture = new wxStaticBitmap(this, kPictureId, wxNullBitmap, wxDefaultPosition, wxSize(200, 200));
    // Keeps the place reserved while the bitmap is empty, so the column does not collapse when
    // showPicture clears the picture and refreshControls fits the page again.
    m_pPicture->SetMinSize(wxSize(200, 200));
    left->Add(m_pPicture, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);
    auto* analyses = new wxGridSizer(2, 2, 0, 0);
    left->Add(analyses, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);
    for (auto [id, text] : {std::pair{kSineId, "Sine wave..."}, std::pair{kTransientId, "Transient..."},
                            std::pair{kTransferId, "Transfer..."}, std::pair{kBodeId, "Bode..."}})
        analyses->Add(new wxButton(this, id, tr(text)), 0, wxEXPAND | wxALL, kBorder);

    // ---- the circuit ----
    wxStaticBoxSizer* schematic = addGroup(middle, "Schematic details", wxVERTICAL, wxEXPAND);
    schematic->SetMinSize(wxSize(330, -1));
    // wxRB_GROUP starts a new radio group, and the two buttons created next join it. The order of
    // creation matters: the flag has to stay on the first of the three.
    m_pPlateFollower = new wxRadioButton(this, kConfigPfId, tr("Plate follower"), wxDefaultPosition, wxDefaultSize,
                                         wxRB_GROUP);
    m_pPushPull = new wxRadioButton(this, kPushPullId, tr("Push-Pull"));
    m_pSingleEnded = new wxRadioButton(this, kSingleEndedId, tr("Single ended"));
    auto* configurations = new wxBoxSizer(wxHORIZONTAL);
    schematic->Add(configurations, 0, wxALL, 0);
    for (wxRadioButton* b : {m_pPlateFollower, m_pPushPull, m_pSingleEnded}) configurations->Add(b, 0, wxALL, kBorder);
    m_pVpp = addSlider(schematic, sliderRow(kVpp));
    m_pPlateLoad = addSlider(schematic, sliderRow(kPlateLoad));
    m_pAttenuation = addSlider(schematic, sliderRow(kAttenuation));
    m_pFeedback = addSlider(schematic, sliderRow(kFeedback));
    m_pRk = addSlider(schematic, sliderRow(kRk));
    auto* ckRow = new wxBoxSizer(wxHORIZONTAL);
    schematic->Add(ckRow, 0, wxEXPAND, 0);
    // Has no text of its own because the label of the slider next to it names the row.
    m_pCathodeCapCheck = new wxCheckBox(this, kCathodeCapCheckId, "");
    ckRow->Add(m_pCathodeCapCheck, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, kBorder);
    m_pCk = addSlider(ckRow, sliderRow(kCk, wxLEFT | wxRIGHT));
    // As wide as the column: the label and the value in microfarads need it.
    ckRow->GetItem(m_pCk)->SetProportion(1);
    m_pRg = addSlider(schematic, sliderRow(kRg));
    m_pCo = addSlider(schematic, sliderRow(kCo));
    m_pClass = addSlider(schematic, sliderRow(kClass));
    auto* biasRow = new wxBoxSizer(wxHORIZONTAL);
    schematic->Add(biasRow, 0, wxEXPAND, 0);
    m_pForceBias = new wxCheckBox(this, kForceBiasId, "");
    biasRow->Add(m_pForceBias, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, kBorder);
    m_pBiasVolt = addSlider(biasRow, sliderRow(kBiasVolt, wxLEFT | wxRIGHT));
    biasRow->GetItem(m_pBiasVolt)->SetProportion(1);

    // ---- non-physical tweaks, picture, read-outs, buttons ----
    wxStaticBoxSizer* tweaks = addGroup(right, "Non-physical tweaks", wxVERTICAL, wxEXPAND);
    m_pClipLimit = addSlider(tweaks, sliderRow(kClipLimit));
    m_pClipSoftness = addSlider(tweaks, sliderRow(kClipSoftness));
    m_pDynamicBias = addSlider(tweaks, sliderRow(kDynamicBias));
    m_pBiasShift = addSlider(tweaks, sliderRow(kBiasShift));
    m_pTrebleBoost = addSlider(tweaks, sliderRow(kTrebleBoost));
    m_pBiasAdjust = addSlider(tweaks, sliderRow(kBiasAdjust));
    m_pHeadroom = addSlider(tweaks, sliderRow(kHeadroom));
    m_pBypassText = new wxStaticText(this, wxID_STATIC, "...");
    m_pMillerText = new wxStaticText(this, wxID_STATIC, "...");
    right->Add(m_pBypassText, 0, wxEXPAND | wxALL, kBorder);
    right->Add(m_pMillerText, 0, wxEXPAND | wxALL, kBorder);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    right->Add(buttons, 0, wxALIGN_RIGHT | wxTOP, kBorder);
    m_pApply = new wxButton(this, kApplyId, tr("Apply"));
    buttons->Add(m_pApply, 0, wxALL, kBorder);
    addClosingButton(buttons, "Done", kDoneButtonId, true);
    m_pDisable = new wxCheckBox(this, kDisableId, tr("Disable circuit"), wxDefaultPosition, wxDefaultSize,
                                wxALIGN_RIGHT);
    m_pDisable->SetToolTip(tr("Checking this option completely disables this tube component."));
    right->Add(m_pDisable, 0, wxALIGN_RIGHT | wxALL, kBorder);

    // Only the type list gets a choice handler. A new character stays in its list control until
    // storeCharacter reads it.
    Bind(wxEVT_CHOICE, &TweakModuleTubeV2::onType, this, kTypeId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { editInternals(); }, kInternalsId);
    // The handlers pass the configuration as a constant instead of asking the buttons. SetValue on
    // a radio button sends no event, so refreshControls can set the buttons without starting
    // onConfiguration again.
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { onConfiguration(kPlateFollower); }, kConfigPfId);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { onConfiguration(kPushPull); }, kPushPullId);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { onConfiguration(kSingleEnded); }, kSingleEndedId);
    Bind(wxEVT_CHECKBOX, &TweakModuleTubeV2::onCathodeCap, this, kCathodeCapCheckId);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        if (!m_pRecord) return;
        setFlag(m_pRecord->forceBias, m_pForceBias->GetValue());
        m_pBiasVolt->Enable(m_pForceBias->GetValue());
    }, kForceBiasId);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        if (m_pRecord) setFlag(m_pRecord->disabled, m_pDisable->GetValue());
    }, kDisableId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { showSine(); }, kSineId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { showTransient(); }, kTransientId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { showTransfer(); }, kTransferId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { showBode(); }, kBodeId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { applyToStage(); }, kApplyId);
}

// The page borrows all three pointers. The record must outlive the page, because the sliders stay
// bound to addresses inside it. With a null record the refresh returns at once and the page
// remains as it was built.
void TweakModuleTubeV2::setStruct(korcTubeSettings* record, Ux_miscCoreAccess* module, Ux_korcTube* stage,
                                  int32_t count, int32_t flags) {
    m_pRecord = record;
    m_pModule = module;
    m_pStage = stage;
    // A count without a stage is dropped: a null stage with count 3 gives 0, which disables
    // "Apply" and makes applyToStage return early.
    m_iCount = stage ? count : 0;
    m_iFlags = flags;
    refreshControls();
}

// Ties a slider to a field by address, with an optional callback for moves. A null slider is
// accepted, since the feedback slider may have been destroyed.
korSlider* TweakModuleTubeV2::bindSlider(korSlider* slider, float& field, std::function<void()> onMove) {
    if (!slider) return nullptr;
    // refreshControls runs again after each change of type or configuration, so the old binding is
    // removed first; otherwise bindings would pile up on the same slider.
    dropLive(slider);
    bindLive(slider, &field, korTweakGuard::Logged, std::move(onMove));
    return slider;
}

korSlider* TweakModuleTubeV2::sliderAt(size_t offset) const {
    // The table is built on each call, so it holds the current pointers: once the feedback slider
    // is gone, its entry yields null, just like an offset that is not in the table.
    const std::pair<size_t, korSlider*> sliders[] = {
        {kVpp.offset, m_pVpp},           {kPlateLoad.offset, m_pPlateLoad},     {kAttenuation.offset, m_pAttenuation},
        {kFeedback.offset, m_pFeedback}, {kRk.offset, m_pRk},                   {kCk.offset, m_pCk},
        {kRg.offset, m_pRg},             {kCo.offset, m_pCo},                   {kClass.offset, m_pClass},
        {kBiasVolt.offset, m_pBiasVolt}, {kClipLimit.offset, m_pClipLimit},     {kClipSoftness.offset, m_pClipSoftness},
        {kDynamicBias.offset, m_pDynamicBias}, {kBiasShift.offset, m_pBiasShift},
        {kTrebleBoost.offset, m_pTrebleBoost}, {kBiasAdjust.offset, m_pBiasAdjust}, {kHeadroom.offset, m_pHeadroom}};
    for (const auto& [at, slider] : sliders)
        if (at == offset) return slider;
    return nullptr;
}

// Clears the bitmap and its name before anything can fail, so each early return leaves an empty
// picture and an empty name. m_pictureName is set again only after a bitmap is on display.
void TweakModuleTubeV2::showPicture(int32_t configuration) {
    m_pictureName.clear();
    m_pPicture->SetBitmap(wxNullBitmap);
    const char* name = configuration == kPlateFollower ? "tube_config_pf.jpg"
                       : configuration == kSingleEnded ? "tube_config_se.jpg"
                       : configuration == kPushPull    ? "tube_config_pp.jpg"
                                                       : nullptr;
    if (!name) return;
    const wxString path = wxString::FromUTF8(korAssetPath(std::string("skins/") + name));
    // Tested before loading, so that a missing file is reported by name in the log and the page
    // goes on without a picture.
    if (!korBitmap::fileExists(path)) {
        KOR_LOG(KOR_LOG_WARNING, "Valve page: picture \"skins/%s\" is missing", name);
        return;
    }
    korBitmap picture(path, wxBITMAP_TYPE_ANY);
    if (!picture.isUsable()) return;
    wxBitmap shown = picture.toWxBitmap();
    {
        // The inner block ends the life of the device context before the bitmap is handed to the
        // control. A bitmap should not be used elsewhere while it is still selected into a
        // wxMemoryDC.
        wxMemoryDC dc(shown);
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // The frame lies on the outermost pixels, for a 200 by 200 picture on rows and columns 0
        // and 199. The transparent brush leaves the inside as it is.
        dc.DrawRectangle(0, 0, shown.GetWidth(), shown.GetHeight());
    }
    m_pPicture->SetBitmap(shown);
    m_pictureName = wxString::FromUTF8(name);
    m_pPicture->Refresh();
}

// Can be called repeatedly: bindings are replaced, not added, and the type list is rebuilt. What
// is enabled depends on two things, whether the valve is a triode and which configuration is set,
// so code that changes either in the record should call this afterwards.
void TweakModuleTubeV2::refreshControls() {
    if (!m_pRecord) return;
    korcTubeSettings& r = *m_pRecord;
    const bool triode = isTriodeType(r.valveType);
    const int32_t configuration = r.configuration;
    // Callback for the sliders whose movement makes the bypass figure out of date: bias voltage,
    // plate load, cathode resistor and cathode capacitor. The grid resistor has its own callback,
    // for the Miller figure.
    auto stale = [this] { updateBypassReadout(false); };
    m_pApply->Enable(m_iCount > 0);
    showPicture(configuration);
    m_pDisable->SetValue(isTrue(r.disabled));
    m_pForceBias->Enable(!triode);
    m_pForceBias->SetValue(isTrue(r.forceBias));
    m_pBiasVolt->Enable(m_pForceBias->GetValue());
    bindSlider(m_pBiasVolt, r.biasVoltage, stale);
    bindSlider(m_pHeadroom, r.extraHeadroom);
    m_pPlateFollower->SetValue(configuration == kPlateFollower);
    // Plate follower is offered for triodes, the other two configurations for the remaining
    // valves. The type list is filtered by the same test, so a change of type cannot leave the
    // user without a matching button.
    m_pPlateFollower->Enable(triode);
    m_pPushPull->SetValue(configuration == kPushPull);
    m_pPushPull->Enable(!triode);
    m_pSingleEnded->SetValue(configuration == kSingleEnded);
    m_pSingleEnded->Enable(!triode);
    // The meaning is reversed between the two: the box says that the capacitor is present, the
    // flag says that it is absent. A set flag thus gives an empty box and a disabled capacitor
    // slider.
    m_pCathodeCapCheck->SetValue(!isTrue(r.unbypassedCathode));
    m_pCk->Enable(m_pCathodeCapCheck->GetValue());
    // The plate load: unbound while its range changes, so only the record's
    // own value is clamped into the field.
    dropLive(m_pPlateLoad);
    // The same field and slider serve both kinds of valve, but a transformer impedance is far
    // lower than a triode's plate load, hence two ranges in kOhm.
    const float low = triode ? 20.0f : 0.5f, high = triode ? 500.0f : 10.0f;
    // In an order that never crosses the ends (a crossed pair would run the
    // slider inverted).
    if (low <= m_pPlateLoad->rangeMax) {
        // Example for a pentode on a newly built page: 0.5 is not above the old top of 300, so the
        // range goes from 20..300 to 0.5..300 and then to 0.5..10.
        m_pPlateLoad->setMin(low);
        m_pPlateLoad->setMax(high);
    } else {
        // Example: if the slider stood at 0.5..10 and a triode's range were needed, 20 would lie
        // above the top of 10. Raising the top first gives 0.5..500, then 20..500.
        m_pPlateLoad->setMax(high);
        m_pPlateLoad->setMin(low);
    }
    // Sets the shown value again under the new ends. The field is bound on the next line, so this
    // step does not reach the record.
    m_pPlateLoad->setValue(m_pPlateLoad->shownValue());
    bindSlider(m_pPlateLoad, r.plateLoad, stale);
    m_pPlateLoad->setLabel(triode ? "Plate load (Rp)" : "Transformer impedance (Z)");
    bindSlider(m_pRk, r.cathodeResistor, stale);
    bindSlider(m_pCk, r.cathodeCapacitor, stale);
    bindSlider(m_pRg, r.gridResistor, [this] { updateMillerReadout(false); });
    if (m_iFlags & 1) {
        bindSlider(m_pFeedback, r.plateGridFeedback);
    } else if (m_pFeedback) {
        // The binding goes before the window, so that nothing refers to a destroyed slider. With
        // the member set to null, later refreshes pass over this branch and sliderAt reports that
        // there is no such slider.
        dropLive(m_pFeedback);
        m_pFeedback->Destroy();
        m_pFeedback = nullptr;
    }
    bindSlider(m_pVpp, r.vpp);
    // The class setting can be changed for push-pull alone; the other configurations still show
    // the stored value, greyed out.
    m_pClass->Enable(configuration == kPushPull);
    bindSlider(m_pClass, r.classAB);
    m_pBiasAdjust->Enable(triode);
    bindSlider(m_pBiasAdjust, r.biasAdjust);
    m_pBiasShift->Enable(triode);
    bindSlider(m_pBiasShift, r.biasTimeConstant);
    bindSlider(m_pAttenuation, r.attenuation);
    // A stored number outside the list gives an empty selection instead of a wrong name. With the
    // 16 names above, 0 to 15 are accepted, while 16 or -1 selects nothing.
    const bool knownCharacter = r.character >= 0 && r.character < static_cast<int32_t>(m_pCharacter->GetCount());
    m_pCharacter->SetSelection(knownCharacter ? r.character : wxNOT_FOUND);
    m_pClipLimit->Enable(configuration != kPushPull);
    bindSlider(m_pClipLimit, r.clipLimit);
    bindSlider(m_pClipSoftness, r.clipSoftness);
    bindSlider(m_pDynamicBias, r.dynamicBiasAmount);
    m_pDynamicBias->Enable(configuration != kPushPull);
    bindSlider(m_pTrebleBoost, r.trebleBoost);
    // The boost needs a cathode capacitor and a configuration other than push-pull. onCathodeCap
    // applies the same rule, so the two places have to be changed together.
    m_pTrebleBoost->Enable(configuration != kPushPull && m_pCathodeCapCheck->GetValue());
    bindSlider(m_pCo, r.couplingFrequency);
    updateBypassReadout(true);
    updateMillerReadout(true);
    // Only valves of the record's kind: a stage never changes between triode
    // and pentode here.
    m_pType->Clear();
    for (int32_t id = 0; id < kMaxTypes; ++id) {
        const char* name = korcTubeTypeName(id);
        // The first id without a name ends the scan, so type ids must run on without gaps; a
        // nameless id in the middle would hide those after it.
        if (!name || !*name) break;
        if (isTriodeType(id) != triode) continue;
        // The id travels as the entry's client data because skipped valves make list positions
        // differ from ids: if ids 0 and 1 are of the other kind, id 2 stands at position 0. onType
        // reads the id back from there.
        const int at = m_pType->Append(wxString::FromUTF8(name), reinterpret_cast<void*>(static_cast<intptr_t>(id)));
        if (id == r.valveType) m_pType->SetSelection(at);
    }
    // The feedback slider may have gone and labels may have changed length, so the window is sized
    // anew before its contents are laid out.
    Fit();
    Layout();
}

void TweakModuleTubeV2::updateBypassReadout(bool valid) {
    m_pBypassText->Enable(valid);
    wxString text = "Bypass cut frequency: ??";
    if (valid) {
        // The figures come from the live stage and so describe its last setup, not the edits made
        // since. Without a stage, -1 leads to the same "N/A" as a negative answer from the stage.
        const double f = m_pStage ? m_pStage->getBypassFrequency() : -1.0;
        const double g = m_pStage ? m_pStage->getBypassGain() : 0.0;
        // The limit itself still prints as a number: 20000.0 gives "20000 Hz", 20000.5 gives "> 20
        // kHz". The cast cuts off the fraction, so 82.9 shows as 82.
        if (f < 0.0) text = "Bypass cut frequency: N/A";
        else if (f > 20000.0) text = "Bypass cut frequency: > 20 kHz";
        else text = wxString::Format("Bypass cut frequency: %d Hz (%.1f dB)", static_cast<int>(f), g);
    }
    m_pBypassText->SetLabel(text);
}

// Uses the same limits as the bypass read-out but has no gain to show. Moving the grid resistor or
// editing the internals calls this with false; a refresh or "Apply" calls it with true.
void TweakModuleTubeV2::updateMillerReadout(bool valid) {
    m_pMillerText->Enable(valid);
    wxString text = "Miller frequency: ??";
    if (valid) {
        const double f = m_pStage ? m_pStage->getMillerFrequency() : -1.0;
        if (f < 0.0) text = "Miller frequency: N/A";
        else if (f > 20000.0) text = "Miller frequency: > 20 kHz";
        else text = wxString::Format("Miller frequency: %d Hz", static_cast<int>(f));
    }
    m_pMillerText->SetLabel(text);
}

void TweakModuleTubeV2::storeCharacter() {
    if (!m_pRecord) return;
    const int selection = m_pCharacter->GetSelection();
    // An empty selection is not written. A record whose character number is not in the list
    // therefore keeps that number instead of receiving -1.
    if (selection != wxNOT_FOUND) m_pRecord->character = selection;
}

void TweakModuleTubeV2::onType(wxCommandEvent&) {
    if (!m_pRecord) return;
    const int selection = m_pType->GetSelection();
    if (selection == wxNOT_FOUND) return;
    // The client data holds the id itself in pointer form, not an address, so it is converted back
    // and never dereferenced.
    const auto id = static_cast<int32_t>(reinterpret_cast<intptr_t>(m_pType->GetClientData(selection)));
    korcTubeSettings& r = *m_pRecord;
    r.valveType = id;
    korcTubeSettings defaults;
    // Cleared first, so that a field which the defaults routine might not set reads as 0 and not
    // as leftover stack contents when it is copied into the record.
    std::memset(&defaults, 0, sizeof defaults);
    // The live stage is asked first. Without one, the record's generation decides: 35 and above
    // take setDefaults35, 34 and below take setDefaults.
    if (m_pStage) m_pStage->defaultSettings(id, &defaults);
    else if (r.generation >= 35) korcTubeSettings::setDefaults35(id, &defaults);
    else korcTubeSettings::setDefaults(id, &defaults);
    if (m_pOnlyInternals->GetValue()) {
        // Copies the tube model's own parameters and leaves circuit values, tweaks and character
        // alone. A new internal parameter in the record needs its own line here, or the tube would
        // keep the previous type's value.
        r.mu = defaults.mu;
        r.ex = defaults.ex;
        r.kg1 = defaults.kg1;
        r.kp = defaults.kp;
        r.kvb = defaults.kvb;
        r.plateResistance = defaults.plateResistance;
        r.gridCathodeCapacitance = defaults.gridCathodeCapacitance;
        r.gridPlateCapacitance = defaults.gridPlateCapacitance;
    } else {
        // Replaces the whole record, character and flags included. The assignment writes into the
        // same object, so the addresses bound to the sliders stay valid, and the refresh below
        // shows the new values.
        r = defaults;
    }
    refreshControls();
}

void TweakModuleTubeV2::onConfiguration(int32_t configuration) {
    if (!m_pRecord) return;
    korcTubeSettings& r = *m_pRecord;
    // Single ended to push-pull divides the impedance by four, and the way back multiplies it: 8
    // kOhm becomes 2, then 8 again. The refresh clamps the result to 0.5..10, so 1 kOhm gives 0.25
    // and ends up as 0.5. Choosing the configuration already in use scales nothing.
    if (configuration == kPushPull && r.configuration == kSingleEnded)
        r.plateLoad = korCheckNumber(r.plateLoad) * 0.25f;
    if (configuration == kSingleEnded && r.configuration == kPushPull) r.plateLoad = korCheckNumber(r.plateLoad) * 4.0f;
    // Must come after both scaling steps, since they compare the new configuration with the one
    // still stored in the record.
    r.configuration = configuration;
    refreshControls();
}

void TweakModuleTubeV2::onCathodeCap(wxCommandEvent&) {
    if (!m_pRecord) return;
    const bool present = m_pCathodeCapCheck->GetValue();
    // The flag means "no capacitor", so a checked box stores 0 and an empty one stores
    // korcTubeFlagTrue.
    m_pRecord->unbypassedCathode = present ? 0 : korcTubeFlagTrue;
    m_pCk->Enable(present);
    m_pTrebleBoost->Enable(present && m_pRecord->configuration != kPushPull);
    updateBypassReadout(false);
}

void TweakModuleTubeV2::applyToStage() {
    // Comes before the tests, so the selected character reaches the record even on a page that has
    // no stage to set up.
    storeCharacter();
    // The module is required as well as the stage, because it supplies both the engine hold and
    // the sample rate.
    if (!m_pRecord || !m_pStage || !m_pModule || m_iCount <= 0) return;
    {
        // The audio thread neither runs the chain nor steps the stage while
        // it is rebuilt.
        korTweakEngineHold hold(m_pModule);
        // The block ends the hold straight after the setup, so the audio engine is not kept
        // waiting while the labels below are updated.
        m_pStage->setup(static_cast<float>(m_pModule->getSampleRate()), m_pRecord);
    }
    updateBypassReadout(true);
    updateMillerReadout(true);
}

// Computes the curve from the record, so edits show here before "Apply" has passed them to the
// live stage.
void TweakModuleTubeV2::showTransfer() {
    storeCharacter();
    if (!m_pRecord) return;
    // Without a module there is no session rate to ask for, so the fixed rate korValveBodeRate
    // stands in; the other analyses do the same.
    const float rate = m_pModule ? static_cast<float>(m_pModule->getSampleRate()) : korValveBodeRate;
    const korValveTransfer t = korValveTransferOf(*m_pRecord, rate);
    korAutoGraph dialog(this, wxID_ANY, "Tube transfer function", wxDefaultPosition, wxSize(400, 300),
                        wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    korGraph* g = dialog.graph();
    g->setXUnit("V", 0);
    g->setYUnit(t.yUnit, 0);
    g->setXRange(0, t.lo, t.hi);
    g->setYRange(0, t.yLow, t.yHigh);
    g->setXNonLinearity(0, -1.0f);
    for (size_t i = 0; i < t.legend.size(); ++i) {
        const wxString line = wxString::FromUTF8(t.legend[i].c_str());
        // The first legend line is attached to the marker point of the curve, and the others are
        // stored as plain text. An empty legend draws no marker.
        if (i == 0) dialog.addLegendEntry(t.markerX, t.markerY, line, false, 0);
        else g->storeLegendText(line);
    }
    g->setCurveFloat(t.curve.data(), static_cast<int32_t>(t.curve.size()), 2, 0, wxColour(0, 0, 0), 0);
    // ShowModal returns when the dialog is closed, so the curve data in t stays alive for as long
    // as the graph is on screen.
    dialog.ShowModal();
}

void TweakModuleTubeV2::showSine() {
    if (!m_pRecord) return;
    // The record's character as stored: the list's selection is not taken.
    // A stage of the live stage's own generation, at the session's rate.
    const float rate = m_pModule ? static_cast<float>(m_pModule->getSampleRate()) : korValveBodeRate;
    // Declared before the page on purpose worth keeping: locals are destroyed in reverse order, so
    // the page, which receives a pointer or reference from stage(), goes first.
    const korValveTraceStage stage =
        korMakeValveTraceStage(*m_pRecord, rate, korIsLaterValveStage(m_pStage, *m_pRecord));
    TweakModuleOscilloscope page(this, wxID_ANY, "Sine wave response", wxDefaultPosition, wxSize(400, 300),
                                 wxDEFAULT_DIALOG_STYLE);
    page.set(m_pModule, stage.stage());
    page.ShowModal();
}

void TweakModuleTubeV2::showTransient() {
    if (!m_pRecord) return;
    const float rate = m_pModule ? static_cast<float>(m_pModule->getSampleRate()) : korValveBodeRate;
    // Built anew for each opening, so it reflects the record at that moment. As in showSine it has
    // to stay declared before the page that uses it.
    const korValveTraceStage stage =
        korMakeValveTraceStage(*m_pRecord, rate, korIsLaterValveStage(m_pStage, *m_pRecord));
    TweakModuleTransient page(this, wxID_ANY, "Transient response", wxDefaultPosition, wxSize(400, 300),
                              wxDEFAULT_DIALOG_STYLE);
    page.set(m_pModule, stage.stage());
    page.ShowModal();
}

void TweakModuleTubeV2::showBode() {
    storeCharacter();
    if (!m_pRecord) return;
    // At the rate the stage runs at in this session.
    const float rate = m_pModule ? static_cast<float>(m_pModule->getSampleRate()) : korValveBodeRate;
    korValveBode bode;
    {
        wxBusyCursor busy;
        // The Shift key is read when the measurement starts, so it has to be held down while the
        // button takes effect. The block limits the busy cursor to the measurement and removes it
        // before the result window opens.
        bode = korMeasureValveBode(*m_pRecord, korInputState().isKeyDown(WXK_SHIFT), rate);
    }
    // A measurement with fewer than two recorders or without gain values opens no window and gives
    // no message.
    if (bode.recorders < 2 || bode.gainDb.empty()) return;
    // The frequency axis ends at half the sample rate, for example 24000 Hz at 48000. Just one
    // count is passed, that of gainDb, so the phase array must hold at least as many values.
    korAutoGraph::showCurves(this, bode.gainDb.data(), static_cast<uint32_t>(bode.gainDb.size()), 0.0f,
                             bode.sampleRate * 0.5f, 13, bode.phase.data(), 8.0f, "dB", "Radians", "Hz",
                             wxString::FromUTF8(bode.title));
}

void TweakModuleTubeV2::editInternals() {
    if (!m_pRecord) return;
    // The result of the dialog is not looked at: both read-outs are marked as out of date even if
    // the user changed nothing, because the internals can affect either figure.
    Tubeinternalproperties::editRecord(this, m_pRecord);
    updateBypassReadout(false);
    updateMillerReadout(false);
}

// From the detail dialog (count 1, flags 0: no feedback slider) and from the
// valve tool's face, whose module hands record, itself and its stage.
namespace {
// The constructor of this static object does the registration, before main runs. The component's
// flag becomes the page's count and its option becomes the flags.
const korTweakPageRegistrar g_tube(TWEAK_TUBE, [](const korTweakPageRequest& r) {
    korRunTweakPage<TweakModuleTubeV2>(r, [&](TweakModuleTubeV2& page) {
        const tweakComponent& c = *r.component;
        // The casts are not checked at run time: a component sent to this page must carry a
        // korcTubeSettings in pStruct, and a Ux_korcTube or null in pLive.
        page.setStruct(static_cast<korcTubeSettings*>(c.pStruct), r.module, static_cast<Ux_korcTube*>(c.pLive),
                       c.flag, c.option);
    });
});
// The variable exists for the call in its initialiser, which registers the page for the face. The
// comma expression drops whatever the call returns and yields true; maybe_unused prevents a
// warning about a variable that is not read.
[[maybe_unused]] const bool g_faceTube =
    (korRegisterFacePage(korFace::PageKind::Tube, [](const korFacePageRequest& q) { korRunFacePage<TweakModuleTubeV2>(q); }),
     true);
}  // namespace
