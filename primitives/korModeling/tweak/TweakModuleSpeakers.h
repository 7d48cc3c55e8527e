// The speaker page: which loudspeaker model the speaker module uses and how
// many speakers sit in the cabinet. Nothing is written while the user
// chooses; "Done" and the close box both write the two values. A list left
// without a selection (a stored value the list does not know) leaves its
// value as it is.
#pragma once
#include "primitives/korModeling/korcSpeakerModel.h"
#include "primitives/korModeling/tweak/korTweakPage.h"

// The list entries of the page's two values (-1: no entry) and back; an
// entry of -1 leaves the value unchanged.
int32_t korSpeakerCountEntry(int32_t speakerCount);  // 1, 2, 4 -> 0, 1, 2
void korApplySpeakerCountEntry(int32_t entry, int32_t& speakerCount);
int32_t korSpeakerTypeEntry(int32_t speakerType);  // 0 .. 8 -> itself
void korApplySpeakerTypeEntry(int32_t entry, int32_t& speakerType);
// The speaker models by type ("None" first), each with its cone size.
const std::vector<wxString>& korSpeakerTypeNames();

class TweakModuleSpeakers : public korTweakPage {
public:
    static constexpr int32_t kTypeId = 10081;
    static constexpr int32_t kCountId = 10025;

    TweakModuleSpeakers();
    TweakModuleSpeakers(wxWindow* parent, wxWindowID id, const wxString& caption,
                        const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                        long style = kPageStyle);

    // The speaker module's record: the type at korcSpeakerTypeOffset, the
    // cabinet at korcSpeakerCabinetOffset.
    void setStruct(void* record) override;
    void setStruct(korcCabinetSettings* cabinet, int32_t* speakerType);

    static int run(wxWindow* parent, wxWindowID id, const wxString& caption, korcCabinetSettings* cabinet,
                   int32_t* speakerType);

private:
    void CreateControls() override;

    wxChoice* m_pType = nullptr;
    wxChoice* m_pCount = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleSpeakers);
};
