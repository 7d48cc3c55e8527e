// The microphone page: which microphone model the speaker module uses (or
// none), its distance from the speaker, its place between cone and edge and
// the angle between the two virtual microphones in stereo. It edits the
// module's microphone record and writes it on "Apply" and on the close box
// alike; nothing is written while the user works.
#pragma once
#include "primitives/korModeling/korcSpeakerModel.h"
#include "primitives/korModeling/tweak/korTweakPage.h"

// The model list: "None", then one entry per microphone model and variant;
// entry n is microphone type n - 1.
const std::vector<wxString>& korMicEntryNames();
// The entry a record shows: 0 without a microphone, type + 1 for a known
// type, -1 (no selection) for a stored type the list does not know.
int32_t korMicEntryOf(const korcMikingSettings& mic);
// Stores an entry: 0 turns the microphone off and keeps the type; 1 .. 20
// set type and present; -1 (no selection) changes neither.
void korApplyMicEntry(int32_t entry, korcMikingSettings& mic);

class TweakModuleMiking : public korTweakPage {
public:
    static constexpr int32_t kModelId = 10025;
    static constexpr int32_t kDistanceId = 10040;
    static constexpr int32_t kConeId = 10001;
    static constexpr int32_t kAngleId = 10000;

    TweakModuleMiking();
    TweakModuleMiking(wxWindow* parent, wxWindowID id, const wxString& caption,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                      long style = kPageStyle);

    // The record is a korcMikingSettings.
    void setStruct(void* record) override;

    static int run(wxWindow* parent, wxWindowID id, const wxString& caption, korcMikingSettings* record);

private:
    void CreateControls() override;

    wxChoice* m_pModel = nullptr;
    korSlider* m_pDistance = nullptr;
    korSlider* m_pCone = nullptr;
    korSlider* m_pAngle = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleMiking);
};
