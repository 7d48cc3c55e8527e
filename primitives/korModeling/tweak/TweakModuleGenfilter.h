// The filter page: one filter record of a module and the live sections the
// module built from it (one or more consecutive sections of one precision).
// Every edit is live: moving a slider writes the record field and sets the
// same value on every section; picking a type does the same with the kind.
// "Done" and the close box only close the page; nothing is undone.
//
// The page flags disable controls (bits 0x1 .. 0x10) and mark them as
// driven from the module's front panel (0x10000 .. 0x100000): a marked
// control's cell shows " *" and the footnote explains it.
//
// The sections are redesigned under the module's engine lock (the module is
// handed over with setModule before the record); opened from the detail
// dialog or from a face's button.
#pragma once
#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/tweak/korTweakPage.h"
#include "modules/frame/korGenfilterEdit.h"

class TweakModuleGenfilter : public korTweakPage, public Ux_korGenfilterPage {
public:
    static constexpr int32_t kTypeId = 10025;
    static constexpr int32_t kFrequencyId = 10128;
    static constexpr int32_t kBandGainId = 10000;
    static constexpr int32_t kQId = 10001;
    static constexpr int32_t kOverallGainId = 10002;
    static constexpr const char* kFootnote = "* Through controller";

    TweakModuleGenfilter();
    TweakModuleGenfilter(wxWindow* parent, wxWindowID id, const wxString& caption,
                         const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                         long style = kPageStyle);

    // The module whose engine runs the sections (null: none).
    void setModule(Ux_miscCoreAccess* module) { m_sections.module = module; }

    void setStruct(void* record) override;
    void setStruct(korcFilterSettings* record, korcGenfilter<float, 0>* live, int32_t count, int32_t flags);
    void setStruct(korcFilterSettings* record, korcGenfilter<double, 1>* live, int32_t count, int32_t flags);
    void setGenfilter(korcFilterSettings* record, korcGenfilter<float, 0>* live, int32_t number,
                      int32_t flags) override {
        setStruct(record, live, number, flags);
    }
    void setGenfilter(korcFilterSettings* record, korcGenfilter<double, 1>* live, int32_t number,
                      int32_t flags) override {
        setStruct(record, live, number, flags);
    }

    // A control's marker cell (" " or " *") and the footnote, for tests.
    wxStaticText* markerOf(korGenfilterControl control) const { return m_pMarker[static_cast<int>(control)]; }
    wxStaticText* footnote() const { return m_pFootnote; }

private:
    void CreateControls() override;
    void refreshControls();
    void markThroughController(wxStaticText* cell);
    void onTypeSelected(wxCommandEvent& event);

    korcFilterSettings* m_pRecord = nullptr;
    korGenfilterSections m_sections;
    int32_t m_flags = 0;
    wxChoice* m_pType = nullptr;
    korSlider* m_pSlider[4] = {};
    wxStaticText* m_pMarker[5] = {};
    wxStaticText* m_pFootnote = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleGenfilter);
};
