// The tone-stack page: which passive tone-stack circuit a module's tone
// stack models. The list shows the circuits in their catalogue order; the
// chosen circuit's id (not its place in the list) is written into the
// record when the page closes, by "Done" or by the close box. A record whose
// id is not in the catalogue opens with nothing chosen and, unless a circuit
// is picked, closes with id 0.
#pragma once
#include "primitives/korModeling/korcTonestack.h"
#include "primitives/korModeling/tweak/korTweakPage.h"

// The list entry of a circuit id (-1: not in the catalogue) and the id an
// entry stands for (no entry: 0).
int32_t korTonestackEntryOf(int32_t circuitId);
int32_t korTonestackIdOf(int32_t entry);

class TweakModuleTonestack : public korTweakPage {
public:
    static constexpr int32_t kListId = 10086;

    TweakModuleTonestack();
    TweakModuleTonestack(wxWindow* parent, wxWindowID id, const wxString& caption,
                         const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                         long style = kPageStyle);

    void setStruct(void* record) override;

private:
    void CreateControls() override;

    wxChoice* m_pList = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleTonestack);
};
