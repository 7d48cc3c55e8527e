/*
 * Edits an output transformer's record through five sliders bound directly to its fields. Before
 * binding, setStruct replaces values the sliders cannot start from and derives the matching
 * coefficient from the older integer where needed. The matching slider has a callback that keeps a
 * descriptive word beside its number.
 */
#include "primitives/korModeling/tweak/TweakModuleTransformer.h"

#include <cmath>

#include "primitives/korModeling/tweakmap/korTweakPages.h"

// The integer is mapped logarithmically with 3 at the centre: 3 gives 0.5, 1 gives about 0.317 and
// 10 about 0.70. Zero is handled first because its logarithm is minus infinity; it shares the
// result of 3.
float korTransformerCoefficientOf(int32_t matching) {
    if (matching == 0) return 0.5f;
    return static_cast<float>(std::log(static_cast<double>(matching) / 3.0) / 6.0 + 0.5);
}

// The limits must stay in ascending order, as the first one above the coefficient decides. Each
// limit belongs to the next word: 0.5 is "Matched", but exactly 0.55f is already "Overmatched".
// From 0.85f up, and for NaN, which fails each comparison, the result is "Transparent".
const char* korTransformerMatchingWord(float c) {
    static const struct {
        float below;
        const char* word;
    } words[] = {{0.15f, "Dropout"}, {0.25f, "Breakup"}, {0.35f, "Crunch"}, {0.45f, "Undermatched"},
                 {0.55f, "Matched"}, {0.7f, "Overmatched"}, {0.85f, "Solid"}};
    for (const auto& w : words)
        if (c < w.below) return w.word;
    return "Transparent";
}

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleTransformer, wxDialog);

// "Done" applies nothing because the live bindings have already written the changes.
TweakModuleTransformer::TweakModuleTransformer() : korTweakPage({.doneCode = 0, .applyOnDone = false}) {}

TweakModuleTransformer::TweakModuleTransformer(wxWindow* parent, wxWindowID id, const wxString& caption,
                                               const wxPoint& pos, const wxSize& size, long style)
    : TweakModuleTransformer() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModuleTransformer::CreateControls() {
    wxFlexGridSizer* grid = addGrid(pageSizer());
    // Each slider is preceded by a spacer, which takes up a grid cell of its own and so keeps the
    // sliders in their column.
    auto row = [&](const korTweakSlider& s) {
        grid->Add(5, 5, 0, wxALL, 5);
        return addSlider(grid, s);
    };
    m_pMatching = row({.id = kMatchingId, .size = {220, 16}, .label = "Matching", .maximum = 1, .minimum = 0.01f,
                       .format = "%.2f", .tip = "Select a \"dimension\" to match this particular amp."});
    m_pPrimary = row({.id = kPrimaryId, .size = {220, 16}, .logFactor = 3, .label = "Primary High Pass",
                      .maximum = 100, .minimum = 5, .format = "%.2f Hz",
                      .tip = "The primary winding of the transformer will yield this high pass response."});
    m_pSecondary = row({.id = kSecondaryId, .size = {220, 16}, .logFactor = 3, .label = "Secondary Low Pass",
                        .maximum = 30000, .minimum = 3000, .format = "%.0f Hz",
                        .tip = "The Secondary winding of the transformer will yield this low pass response."});
    // The shares below in percent (the leakage per sample at 44100 Hz).
    m_pDirect = row({.id = kDirectId, .size = {220, 16}, .logFactor = 6, .label = "Direct Contribution",
                     .maximum = 25.0f, .minimum = 0.1f, .format = "%.1f %%",
                     .tip = "The direct amount of magnetic flux, not going through the core."});
    m_pLeakage = row({.id = kLeakageId, .size = {220, 16}, .logFactor = 8, .label = "Flux leakage",
                      .maximum = 10.0f, .minimum = 0.01f, .format = "%.3f %% per sample",
                      .tip = "A smaller leakage yields a fuller but more saturated sound."});
    addClosingButton(grid, "Done", kDoneId, true);
}

void TweakModuleTransformer::setStruct(void* record) {
    auto* r = static_cast<korcTransformerSettings*>(record);
    if (!r) return;
    // A leakage of zero or NaN becomes 0.0003, shown as 0.03 %. The matching test below is written
    // as "not greater than zero" so that NaN takes the fallback along with zero and negative
    // values.
    if (r->fluxLeakage == 0.0f || std::isnan(r->fluxLeakage)) r->fluxLeakage = 0.0003f;
    // An older record names its matching by an integer: the same matching
    // as a coefficient, which the model then uses.
    if (!(korTweakCheck(r->matchingCoefficient, korTweakGuard::Logged) > 0.0f))
        r->matchingCoefficient = korTransformerCoefficientOf(r->matching);
    bindLive(m_pPrimary, &r->primaryHighPass, korTweakGuard::Logged);
    bindLive(m_pSecondary, &r->secondaryLowPass, korTweakGuard::Logged);
    // The record holds a fraction and the slider a percentage: 0.25 in the record is the slider's
    // maximum of 25 %. The leakage below is scaled the same way.
    bindLive(m_pDirect, &r->directContribution, korTweakGuard::Logged, {}, korTweakUnit::scaled(100.0));
    bindLive(m_pMatching, &r->matchingCoefficient, korTweakGuard::Logged, [this] { updateMatchingText(); });
    bindLive(m_pLeakage, &r->fluxLeakage, korTweakGuard::Logged, {}, korTweakUnit::scaled(100.0));
    // Sets the word for the value just loaded; later changes reach it through the callback.
    updateMatchingText();
}

// Formatting happens in two passes. The doubled percent sign survives the first, giving "(Matched)
// %0.2f", and the slider then fills in its own value.
void TweakModuleTransformer::updateMatchingText() {
    m_pMatching->setValuePrintf(
        wxString::Format("(%s) %%0.2f", korTransformerMatchingWord(sliderValue(m_pMatching))));
    m_pMatching->Refresh();
    // Refresh only marks the slider for repainting; Update paints it at once, so the word keeps
    // pace with a drag.
    m_pMatching->Update();
}

namespace {
const korTweakPageRegistrar g_transformer(TWEAK_TRANSFORMER, [](const korTweakPageRequest& r) {
    korRunTweakPage<TweakModuleTransformer>(r, [&](TweakModuleTransformer& p) { p.setStruct(r.component->pStruct); });
});
}  // namespace
