#include "primitives/korModeling/tweak/TweakModuleCabinetBox.h"

#include "modules/face/korFacePanel.h"

#include <cstddef>

#include "primitives/sessionlog/korLog.h"

static_assert(offsetof(korcCabinetSettings, height) == 0 && offsetof(korcCabinetSettings, width) == 4 &&
                  offsetof(korcCabinetSettings, depth) == 8 && offsetof(korcCabinetSettings, speakerCount) == 12,
              "the cabinet page reads the record by these members");

namespace {
constexpr double kInchesPerMetre = 1.0 / korcMetresPerInch;
}

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleCabinetBox, wxDialog);

TweakModuleCabinetBox::TweakModuleCabinetBox() : korTweakPage({.doneCode = 0}) {}

TweakModuleCabinetBox::TweakModuleCabinetBox(wxWindow* parent, wxWindowID id, const wxString& caption,
                                             const wxPoint& pos, const wxSize& size, long style)
    : TweakModuleCabinetBox() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModuleCabinetBox::CreateControls() {
    wxBoxSizer* top = pageSizer();
    const korTweakSlider rows[] = {
        {.id = kWidthId, .size = {200, 16}, .label = "Width", .maximum = 40, .minimum = 8, .format = "%.2f\""},
        {.id = kHeightId, .size = {200, 16}, .label = "Height", .maximum = 40, .minimum = 8, .format = "%.2f\""},
        {.id = kDepthId, .size = {200, 16}, .label = "Depth", .maximum = 20, .minimum = 4, .format = "%.2f\""},
    };
    m_pWidth = addSlider(top, rows[0], wxALIGN_CENTER_HORIZONTAL);
    m_pHeight = addSlider(top, rows[1], wxALIGN_CENTER_HORIZONTAL);
    m_pDepth = addSlider(top, rows[2], wxALIGN_CENTER_HORIZONTAL);
    addClosingButton(top, "Done");
}

void TweakModuleCabinetBox::setStruct(void* record) {
    KOR_LOG_SCOPE("TweakModuleCabinetBox::setStruct");
    m_pRecord = static_cast<korcCabinetSettings*>(record);
    if (!m_pRecord) return;
    KOR_LOG(KOR_LOG_VERBOSE, "Cabinet before editing: D %.1f x H %.1f x W %.1f",
            sanitizeSample(m_pRecord->depth) * kInchesPerMetre, sanitizeSample(m_pRecord->height) * kInchesPerMetre,
            sanitizeSample(m_pRecord->width) * kInchesPerMetre);
    bindShown(m_pWidth, &m_pRecord->width, kInchesPerMetre, korcMetresPerInch, korTweakGuard::Silent);
    bindShown(m_pHeight, &m_pRecord->height, kInchesPerMetre, korcMetresPerInch, korTweakGuard::Silent);
    bindShown(m_pDepth, &m_pRecord->depth, kInchesPerMetre, korcMetresPerInch, korTweakGuard::Silent);
}

void TweakModuleCabinetBox::onApply() {
    KOR_LOG(KOR_LOG_VERBOSE, "Cabinet after editing: D %.1f x H %.1f x W %.1f", sliderValue(m_pDepth),
            sliderValue(m_pHeight), sliderValue(m_pWidth));
}

int TweakModuleCabinetBox::run(wxWindow* parent, wxWindowID id, const wxString& caption,
                               korcCabinetSettings* record) {
    return korRunTweakPage<TweakModuleCabinetBox>(parent, id, caption,
                                                  [record](TweakModuleCabinetBox& p) { p.setStruct(record); });
}

// A face's button opens the page; the module hands it the cabinet record.
namespace {
[[maybe_unused]] const bool g_facePage = (korRegisterFacePage(korFace::PageKind::CabinetBox,
                                                              [](const korFacePageRequest& r) {
                                                                  korRunFacePage<TweakModuleCabinetBox>(r);
                                                              }),
                                          true);
}  // namespace
