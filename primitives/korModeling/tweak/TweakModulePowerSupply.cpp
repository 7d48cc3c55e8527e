/*
 * Edits two kinds of power-supply record in place through live-bound sliders. In both pages
 * CreateControls builds the sliders, setStruct ties each one to a field of the record, and
 * onTemplate overwrites the record with a template and calls setStruct again so the sliders
 * follow. The sag page also repairs and completes its record while loading and shows two fields in
 * other units than they are stored in. The page for the later model depends on its slider slots
 * and its field list having the same order.
 */
#include "primitives/korModeling/tweak/TweakModulePowerSupply.h"

#include <cmath>

#include "primitives/korAudioPlugin/core/korModuleDefs.h"
#include "primitives/korModeling/tweakmap/korTweakPages.h"

// Negative values and zero fall under the last test: -3, 0 and 0.5 become 15, while 1 stays 1.
// There is no upper limit here; the slider's range sets that.
float korRepairTapCapacitor(float microfarad) {
    if (!std::isfinite(microfarad) || std::fpclassify(microfarad) == FP_SUBNORMAL) {
        // Called for the log line alone; the value it returns is dropped because 15 replaces the
        // input in any case.
        korTweakCheck(microfarad, korTweakGuard::Logged);  // its log line
        return 15.0f;
    }
    return microfarad < 1.0f ? 15.0f : microfarad;
}

void korApplySupply35Template(int32_t index, korcPowerSupply35Settings* r) {
    if (!r) return;
    // Taken before setDefaults runs, so that it judges the section count the record came with.
    const bool named = r->sectionCount >= 1 && r->sectionCount <= 8;
    korcPowerSupply35Settings::setDefaults(index, r, 0);
    if (!named) {
        // The model's own rule held the count into range; undo its mark.
        const int32_t held = r->boundedCount() - 1;
        // The marked section gets its coefficient back from an unmarked one: section 0 normally,
        // section 1 when section 0 is itself the marked one. This works as long as a template
        // gives the unmarked sections one common coefficient.
        r->coeff[held] = r->coeff[held == 0 ? 1 : 0];
    }
}

namespace {

// The charge time constant is stored as the share of the missing charge the
// supply regains per sample at 44100 Hz; the page shows the time that
// takes, in milliseconds (1000 / (44100 x share)). The ends of the range
// read back as the shares they stand for.
constexpr float kFastestCharge = 0.0008f, kSlowestCharge = 0.00005f;
// A share of 0.0008 gives 1000 / 35.28, about 28 ms, and 0.00005 gives about 454 ms. Zero,
// negative and not-a-number shares fail the test and give a huge time instead of a division by
// zero, which lies beyond the slow end of the slider.
float chargeMs(float share) { return share > 0.0f ? static_cast<float>(1000.0 / (44100.0 * share)) : 1e9f; }
korTweakUnit chargeTime() {
    // Time and share run in opposite directions, so the shortest time returns the largest share.
    // The two ends return the constants themselves because a trip through milliseconds and back
    // could round them to a slightly different share. In between, 100 ms gives 1000 / 4410000,
    // about 0.000227.
    return {chargeMs, [](float ms) {
                if (ms <= chargeMs(kFastestCharge)) return kFastestCharge;
                if (ms >= chargeMs(kSlowestCharge)) return kSlowestCharge;
                return static_cast<float>(1000.0 / (44100.0 * static_cast<double>(ms)));
            }};
}

// The position in this list is the template number handed to setDefaults by both pages, so the
// order must match the models' own numbering.
const std::vector<wxString> kTemplates = {"Ideal power supply", "Tube sagging", "Tube stiff",
                                          "Diode sagging",      "Diode stiff",  "Transparent"};
constexpr const char* kTemplateTip = "Load a template for the settings below.";
}  // namespace

// ---------------------------------------------------------------- sag model

wxIMPLEMENT_DYNAMIC_CLASS(TweakModulePowerSupply, wxDialog);

// Nothing is left to apply on closing, because the bound sliders have already written the record.
TweakModulePowerSupply::TweakModulePowerSupply() : korTweakPage({.doneCode = 1, .applyOnDone = false}) {}

TweakModulePowerSupply::TweakModulePowerSupply(wxWindow* parent, wxWindowID id, const wxString& caption,
                                               const wxPoint& pos, const wxSize& size, long style)
    : TweakModulePowerSupply() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModulePowerSupply::CreateControls() {
    wxFlexGridSizer* grid = addGrid(pageSizer());
    addLabel(grid, "Template");
    m_pTemplate = addList(grid, kTemplateId, -1, kTemplates, true);
    m_pTemplate->SetToolTip(_(kTemplateTip));
    addLabel(grid, "Drain");
    // The drain: the share of the charge a full draw takes, in percent.
    m_pDrain = addSlider(grid, {.id = kDrainId, .size = {175, 16}, .logFactor = 5, .label = "Amount",
                                .maximum = 50.0f, .minimum = 0.5f, .format = "%.2f %%",
                                .tip = "This controls how much the amp is draining the powersupply\nof stored charge. "
                                       "(Think of it as the \"size\" of the amp compared to the \"size\" of the "
                                       "powersupply.)\n"});
    addLabel(grid, "Charge speed");
    // The slowest charge is the maximum here, since a smaller share means a longer time: the
    // slider runs from about 28 to 454 ms.
    m_pCharge = addSlider(grid, {.id = kChargeId, .size = {175, 16}, .logFactor = 5, .label = "Time constant",
                                 .maximum = chargeMs(kSlowestCharge), .minimum = chargeMs(kFastestCharge),
                                 .format = "%.0f ms",
                                 .tip = "This controls of quickly the powersupply replenishes its charge.\nIt "
                                        "effectively controls the \"speed\" response of the power supply."});
    addLabel(grid, "Filter tap");
    m_pTap = addSlider(grid, {.id = kTapId, .size = {175, 16}, .logFactor = 3, .label = "Capacitor size",
                              .maximum = 30, .minimum = 1, .format = "%.2f uF",
                              .tip = "Power supply filter tap capacitor. The larger the capacitors,\nthe more stable "
                                     "and slower the power is distributed to the preamp."});
    grid->Add(5, 10, 0, wxALL, 5);
    grid->Add(5, 10, 0, wxALL, 5);
    addLabel(grid, "Influence");
    m_pInfluence = addSlider(grid, {.id = kInfluenceId, .size = {175, 16}, .logFactor = 2, .label = "Amount",
                                    .maximum = 1, .minimum = 0, .format = "%.2f ",
                                    .tip = "This will define how much the system is affected by a voltage drop."});
    addLabel(grid, " ");
    addClosingButton(grid, "Apply", kDoneId);
    Bind(wxEVT_CHOICE, &TweakModulePowerSupply::onTemplate, this, kTemplateId);
}

// Runs when the page opens and again after each template choice, so it must cope with sliders that
// are already bound. With a null record the page stays unbound and onTemplate does nothing.
void TweakModulePowerSupply::setStruct(void* record) {
    auto* r = static_cast<korcPowerSupplySettings*>(record);
    m_pRecord = r;
    if (!r) return;
    // Has to come before the binding: the slider starts at 1 uF and would hold a smaller value to
    // its own range, so the repair to 15 uF would never happen.
    r->tapCapacitance = korRepairTapCapacitor(r->tapCapacitance);
    const bool known = r->supplyTemplate >= 0 && r->supplyTemplate < korcPowerSupplySettings::kTemplates;
    // SetSelection sends no choice event, so onTemplate is not entered again from here. A number
    // outside the list shows no entry.
    m_pTemplate->SetSelection(known ? r->supplyTemplate : wxNOT_FOUND);
    // A record without the mark has no influence of its own yet and gets 0.25. Setting the mark at
    // the same time keeps a value the user chooses later from being reset on the next load.
    if (r->influenceSet != KOR_TRUE) {
        r->influenceSet = KOR_TRUE;
        r->influence = 0.25f;
    }
    // Bound first, then set: loading leaves every field inside its range.
    const bool editable = r->supplyTemplate != 0;
    // The units convert between field and slider: a drain of 0.05 shows as 5 %, so the slider's
    // 0.5 to 50 % stands for shares of 0.005 to 0.5. The tap and the influence are shown as
    // stored.
    const struct {
        korSlider* slider;
        float* field;
        korTweakUnit unit;
    } rows[4] = {{m_pCharge, &r->chargeSpeed, chargeTime()},
                 {m_pDrain, &r->drain, korTweakUnit::scaled(100.0)},
                 {m_pTap, &r->tapCapacitance, {}},
                 {m_pInfluence, &r->influence, {}}};
    for (const auto& row : rows) {
        // Removes the binding left by an earlier load before a new one is made for the same
        // slider.
        dropLive(row.slider);
        bindLive(row.slider, row.field, korTweakGuard::Logged, {}, row.unit);
        // Template 0, the ideal supply, locks the four sliders; an unknown template leaves them
        // usable.
        row.slider->Enable(editable);
    }
}

// The template changes the fields behind the sliders' backs; loading the record again brings the
// sliders, and whether they are enabled, into line with it.
void TweakModulePowerSupply::onTemplate(wxCommandEvent&) {
    if (!m_pRecord) return;
    korcPowerSupplySettings::setDefaults(m_pTemplate->GetSelection(), m_pRecord);
    setStruct(m_pRecord);
}

// ---------------------------------------------------------------- per-section model

wxIMPLEMENT_DYNAMIC_CLASS(TweakModulePowerSupply35, wxDialog);

TweakModulePowerSupply35::TweakModulePowerSupply35() : korTweakPage({.doneCode = 1, .applyOnDone = false}) {}

TweakModulePowerSupply35::TweakModulePowerSupply35(wxWindow* parent, wxWindowID id, const wxString& caption,
                                                   const wxPoint& pos, const wxSize& size, long style)
    : TweakModulePowerSupply35() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModulePowerSupply35::CreateControls() {
    // The sections in two columns, so the page fits a screen 768 pixels high.
    wxStaticBoxSizer* group = addGroup(pageSizer(), "Parameters", wxHORIZONTAL);
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* second = new wxBoxSizer(wxVERTICAL);
    group->Add(box, 0, wxALIGN_TOP, 0);
    group->Add(second, 0, wxALIGN_TOP, 0);
    const int centre = wxALIGN_CENTER_HORIZONTAL;
    auto coeff = [](int32_t id, const char* label) {
        return korTweakSlider{.id = id, .size = {175, 16}, .label = label, .maximum = 1, .minimum = 0,
                              .format = "%.02f"};
    };
    // The top speed is a parameter because the power tubes recharge at up to 100 Hz while the
    // other rows end at 10 Hz.
    auto speed = [](int32_t id, const char* label, float top) {
        return korTweakSlider{.id = id, .size = {175, 16}, .logFactor = 5, .label = label, .maximum = top,
                              .minimum = 0.1f, .format = "%.02f Hz"};
    };
    addLabel(box, "Factory defaults", centre);
    m_pTemplate = addList(box, kTemplateId, -1, kTemplates, true, centre);
    m_pTemplate->SetToolTip(_(kTemplateTip));
    // Each section's share and speed; the slider slots in binding order
    // (see kSliderIds).
    const struct {
        wxSizer* column;
        const char* title;
        int32_t coeffSlot, coeffId;
        const char* coeffLabel;
        int32_t speedSlot, speedId;
        const char* speedLabel;
        float top;
    } sections[] = {
        {box, "Power consumption", 0, 10042, "Power consumtion:", 1, 10004, "Speed:", 10},
        {box, "Power tubes", 2, 10005, "Power tubes coeff", 6, 10006, "Recharge speed:", 100},
        {second, "Phase inverters", 3, 10000, "Coeff:", 7, 10001, "Speed:", 10},
        {second, "Preamp tubes (later section)", 4, 10002, "Coeff:", 8, 10003, "Speed:", 10},
        {second, "Preamp tubes (earlier section)", 5, 10007, "Coeff:", 9, 10008, "Speed:", 10},
    };
    // Rows are laid out by section, but the slots follow the order of the fields. The power tubes,
    // for example, fill slots 2 and 6, which setStruct binds to coeff[0] and rechargeSpeed[0].
    for (const auto& section : sections) {
        addLabel(section.column, section.title, centre);
        m_pSlider[section.coeffSlot] = addSlider(section.column, coeff(section.coeffId, section.coeffLabel));
        m_pSlider[section.speedSlot] =
            addSlider(section.column, speed(section.speedId, section.speedLabel, section.top));
    }
    addClosingButton(pageSizer(), "Done", kDoneId);
    Bind(wxEVT_CHOICE, &TweakModulePowerSupply35::onTemplate, this, kTemplateId);
}

void TweakModulePowerSupply35::setStruct(void* record) {
    auto* r = static_cast<korcPowerSupply35Settings*>(record);
    m_pRecord = r;
    if (!r) return;
    // Entry n belongs to m_pSlider[n]. Moving an entry here without changing the slots in
    // CreateControls would make a slider edit another section's value.
    float* fields[10] = {&r->consumption,      &r->consumptionSpeed, &r->coeff[0],        &r->coeff[1],
                         &r->coeff[2],         &r->coeff[3],         &r->rechargeSpeed[0], &r->rechargeSpeed[1],
                         &r->rechargeSpeed[2], &r->rechargeSpeed[3]};
    for (int n = 0; n < 10; ++n) bindLive(m_pSlider[n], fields[n], korTweakGuard::Logged);
}

// Goes through korApplySupply35Template and not setDefaults directly, so that a section count out
// of range leaves no section marked as the last one.
void TweakModulePowerSupply35::onTemplate(wxCommandEvent&) {
    if (!m_pRecord) return;
    korApplySupply35Template(m_pTemplate->GetSelection(), m_pRecord);
    setStruct(m_pRecord);
}

namespace {
// Hands over the component's own record, so the edits need no copying back when the page closes.
const korTweakPageRegistrar g_supply(TWEAK_POWER_SUPPLY, [](const korTweakPageRequest& r) {
    korRunTweakPage<TweakModulePowerSupply>(r, [&](TweakModulePowerSupply& p) { p.setStruct(r.component->pStruct); });
});
const korTweakPageRegistrar g_supply35(TWEAK_POWER_SUPPLY_35, [](const korTweakPageRequest& r) {
    korRunTweakPage<TweakModulePowerSupply35>(r,
                                              [&](TweakModulePowerSupply35& p) { p.setStruct(r.component->pStruct); });
});
}  // namespace
