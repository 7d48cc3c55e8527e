/*
 * Splits a signed feedback coefficient into a magnitude on a slider and a sign in a check box, and
 * joins the two again when storing. setStruct does the split and binds the slider to a member of
 * the page, so the caller's float is written by storeCoefficient alone. The registrar at the end
 * opens the page for TWEAK_NFB requests.
 */
#include "primitives/korModeling/tweak/TweakModuleNFB.h"

#include <cmath>

#include "primitives/korModeling/tweakmap/korTweakPages.h"

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleNFB, wxDialog);

TweakModuleNFB::TweakModuleNFB() : korTweakPage({.doneCode = 1}) {}

TweakModuleNFB::TweakModuleNFB(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                               const wxSize& size, long style)
    : TweakModuleNFB() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModuleNFB::CreateControls() {
    // Three columns: a blank one, the labels, the controls.
    auto* grid = new wxFlexGridSizer(3, 0, 0);
    pageSizer()->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    const int blank = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
    addLabel(grid, " ", blank);
    addLabel(grid, "Feedback");
    m_pSlider = addSlider(grid, {.id = kCoefficientId, .size = {175, 16}, .logFactor = 5, .label = "Coefficient",
                                 .maximum = 10, .minimum = 0, .format = "%.2f",
                                 .tip = "The coefficient scales the circuit's own feedback: 1 is the amount the circuit "
                                        "was designed with.",
                                 .stretch = true});
    addLabel(grid, " ", blank);
    addLabel(grid, "Inverted");
    m_pInverted = addCheck(grid, kInvertedId, "", wxALIGN_CENTER_VERTICAL);
    m_pInverted->SetToolTip(
        _("Checking this box actually invertes the phase of the feedback,\nmaking it \"positive\". In small amounts "
          "this will add pleasing distortion\nto the stage, but if going over a certain limit it will cause\n"
          "excessive feedback noise!"));
    addLabel(grid, " ", blank);
    addLabel(grid, " ", blank);
    addClosingButton(grid, "Done", kDoneId);
    // bindLive gives the slider its own store callback, but the box is not bound to a field.
    // Without this handler a click would reach the coefficient only with the next slider move or
    // "Done".
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { storeCoefficient(); }, kInvertedId);
}

void TweakModuleNFB::setStruct(float* coefficient, Ux_miscCoreAccess*) {
    m_pCoefficient = coefficient;
    if (!coefficient) return;
    const float shown = korTweakCheck(*coefficient, korTweakGuard::Logged);
    // The slider holds the magnitude; the coefficient is written only by
    // the user's moves, clicks and "Done".
    m_magnitude = std::fabs(shown);
    // Bound to the caller's float directly, a slider move would replace a negative coefficient by
    // its magnitude and lose the sign.
    bindLive(m_pSlider, &m_magnitude, korTweakGuard::Silent, [this] { storeCoefficient(); });
    // SetValue sends no checkbox event, so loading the sign stores nothing.
    m_pInverted->SetValue(shown < 0.0f);
}

void TweakModuleNFB::storeCoefficient() {
    if (m_pCoefficient) *m_pCoefficient = korFeedbackCoefficient(sliderValue(m_pSlider), m_pInverted->GetValue());
}

namespace {
const korTweakPageRegistrar g_feedback(TWEAK_NFB, [](const korTweakPageRequest& r) {
    korRunTweakPage<TweakModuleNFB>(
        r, [&](TweakModuleNFB& p) { p.setStruct(static_cast<float*>(r.component->pStruct), r.module); });
});
}  // namespace
