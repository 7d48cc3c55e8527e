/*
 * Draws a module's measured response and exports its impulse response as a WAV file. set measures,
 * shifts the levels and draws; it does not keep data for the export, so saveTo makes its own
 * capture when asked. OnSaveClick gets a path from the editor's file selector and closes the page
 * only if saveTo reports success. Each failure keeps the page open for another try.
 */
#include "primitives/korModeling/tweak/TweakModuleIR.h"

#include <wx/filename.h>

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korAudioPlugin/core/korEditorServices.h"
#include "primitives/korAudioPlugin/gui/korFileSelector.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korModeling/tweakmap/korTweakPages.h"
#include "primitives/sessionlog/korLog.h"

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleIR, korResponsePage);

TweakModuleIR::TweakModuleIR() : korResponsePage({.doneCode = 1, .applyOnDone = false}) {}

TweakModuleIR::TweakModuleIR(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                             const wxSize& size, long style)
    : TweakModuleIR() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModuleIR::CreateControls() {
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    pageSizer()->Add(top, 0, wxALIGN_RIGHT | wxALL, 5);
    addHeightText(top);
    m_pProperties = new wxStaticText(this, wxID_STATIC, wxGetTranslation("Audio properties"), wxDefaultPosition,
                                     wxDefaultSize, 0, "staticText");
    top->Add(m_pProperties, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* save = new wxButton(this, kSaveId, wxGetTranslation("Save!"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    save->SetDefault();
    top->Add(save, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    Bind(wxEVT_BUTTON, &TweakModuleIR::OnSaveClick, this, kSaveId);
    addGraph(pageSizer(), wxSize(400, 300), wxEXPAND);
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    pageSizer()->Add(bottom, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    addRefreshButton(bottom);
    addAlinearitySlider(bottom, wxALIGN_CENTER_VERTICAL);
}

void TweakModuleIR::set(Ux_miscCoreAccess* module) {
    KOR_LOG_SCOPE("TweakModuleIR::set");
    korResponseMeasurement result;
    // The module is used further down for its sample rate, which is reached only after a
    // successful measurement.
    if (!measure(module, -64.0f, 6.0f, result)) return;
    // The peak at 0 dB; a response below 0 dB everywhere stays as it is.
    for (float& level : result.magnitude) level -= result.highestMagnitude;
    // The levels are now relative to the highest one: at a peak of 12 dB, a point measured at 3 dB
    // is drawn at -9 dB.
    drawCurves(result);
    m_pProperties->SetLabel(
        wxString::Format("%d Hz, Stereo, 32 bit float.", static_cast<int>(module->getSampleRate())));
    // The new text may need a different width than the placeholder, so the controls are placed
    // again and the window resized to fit.
    Layout();
    Fit();
}

void TweakModuleIR::OnSaveClick(wxCommandEvent&) {
    korEditorServices* services = korGetEditorServices();
    // Both the selector and the capture depend on these, so the click does nothing if either is
    // missing.
    if (!services || !module()) return;
    const std::string chosen =
        services->selectFile(this, true, services->getHomeDir(), std::string(), "wav", "Save Impulse Response");
    // An empty path means no file was chosen; the page stays open without a message.
    if (chosen.empty()) return;
    if (saveTo(chosen)) EndModal(1);
}

// Kept apart from the selector, so it can run with any path. Every failure returns false, which
// leaves the page open in OnSaveClick.
bool TweakModuleIR::saveTo(const std::string& chosenPath) {
    wxFileName name(wxString::FromUTF8(chosenPath));
    // A path that ends in a folder separator has no name part and would otherwise become a file
    // with only an extension.
    if (name.GetName().empty()) {
        korMessage(KOR_MB_OK | KOR_MB_ICON_INFORMATION, "Please provide a filename.");
        return false;
    }
    // Replaces an extension already there: both "room" and "room.flac" become "room.wav".
    name.SetExt("wav");
    const std::string path = name.GetFullPath().utf8_string();
    // Captured before the file is written, so a module that cannot be measured leaves a file
    // already at that path as it was.
    korImpulseCapture capture;
    switch (korCaptureImpulseResponse(module(), capture)) {
        case korMeasureResult::Measured: break;
        // Returns without a message, unlike the unprepared case, which tells the user.
        case korMeasureResult::NoModule: return false;
        case korMeasureResult::Unprepared:
            tellUnprepared(module());
            return false;
    }
    switch (korWriteImpulseResponse(path, capture)) {
        case korImpulseWrite::Written: return true;
        case korImpulseWrite::NotCreated: {
            // Says what stands in the way, not just that something does.
            std::string why = korWhyNotWritable(path);
            if (why.empty()) why = "The file \"" + path + "\" could not be created.";
            korMessage(KOR_MB_OK | KOR_MB_ICON_INFORMATION, "Could not save file: %s", why.c_str());
            return false;
        }
        case korImpulseWrite::WriteFailed:
            korMessage(KOR_MB_OK | KOR_MB_ICON_INFORMATION, "Could not save file.");
            return false;
    }
    // Reached only if the result is none of the listed values; it then counts as not written.
    return false;
}

namespace {
const korTweakPageRegistrar g_impulseResponse(TWEAK_IMPULSE_RESPONSE, [](const korTweakPageRequest& r) {
    korRunTweakPage<TweakModuleIR>(r, [&](TweakModuleIR& p) { p.set(r.module); });
});
}  // namespace
