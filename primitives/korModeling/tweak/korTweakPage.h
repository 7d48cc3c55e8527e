// korTweakPage: the frame of every component page of the detail dialog and
// of the speaker face (cabinet, speakers, microphone, level, value, ...).
//
// A page is a small modal dialog over one record of a module. It is a table
// of bound controls: sliders, lists and check boxes, each tied to a named
// member of the record. The frame owns everything else: creation (events of
// the page's controls never reach the opener, the dialog fits its sizer and
// centres over its parent), the skinned slider set-up, the number check of
// every value on its way in, the apply step, Done and the close box, and the
// engine lock for the few pages that change a running model.
//
// A page derives from korTweakPage, gives its ending in the constructor,
// builds its rows in CreateControls and binds them to the record in
// setStruct:
//
//   class TweakModuleThing : public korTweakPage {
//   public:
//       TweakModuleThing() : korTweakPage({.doneCode = 0, .applyOnClose = true}) {}
//       TweakModuleThing(wxWindow* parent, wxWindowID id, const wxString& caption,
//                        const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
//                        long style = korTweakPage::kPageStyle)
//           : TweakModuleThing() { Create(parent, id, caption, pos, size, style); }
//       void setStruct(void* record) override {
//           auto* r = static_cast<korcThingSettings*>(record);
//           bindShown(m_pGain, &r->gain, 100.0, 0.01, korTweakGuard::Logged);  // written on apply
//           bindList(m_pMode, r->mode, [r](int32_t entry) { if (entry >= 0) r->mode = entry; });
//       }
//   private:
//       void CreateControls() override {
//           wxFlexGridSizer* grid = addGrid(pageSizer());
//           addLabel(grid, "Gain");
//           m_pGain = addSlider(grid, {.id = 10000, .size = {128, 16}, .label = "Gain",
//                                      .maximum = 100, .minimum = 0, .format = "%.1f %%"});
//           addLabel(grid, "Mode");
//           m_pMode = addList(grid, 10001, 128, {"Soft", "Hard"});
//           addClosingButton(grid, "Done", kDoneId, true);
//       }
//       korSlider* m_pGain = nullptr;
//       wxChoice* m_pMode = nullptr;
//       wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleThing);
//   };
//
//   // a face's opener, on the GUI thread (the module calls setStruct):
//   korRunTweakPage<TweakModuleThing>(face, 10014, _("Thing"),
//                                     [&](TweakModuleThing& p) { module->OnTweakThing(&p, 0); });
//
//   // the detail dialog's kinds: a registrar in the page's source
//   // (primitives/korModeling/tweakmap/korTweakPages.h)
//   static const korTweakPageRegistrar thing(TWEAK_THING, [](const korTweakPageRequest& r) {
//       korRunTweakPage<TweakModuleThing>(r, [&](TweakModuleThing& p) { p.setStruct(r.component->pStruct); });
//   });
//
// Binding kinds:
//   bindShown  a float shown as stored x toShown; written back as shown x
//              toStored by the apply step (Done, and the close box when the
//              page applies on closing). Moving the slider writes nothing.
//   bindLive   a float the module reads while it runs: written at once when
//              bound (the value clamped into the range) and at every slider
//              move, as a relaxed atomic store; the page's onMove runs after.
//              With a korTweakUnit the slider shows the value converted into
//              the unit its read-out names (its range in that unit), and a
//              move stores it converted back.
//   bindList   a list's selection from an entry number (out of range: no
//              selection); the apply step hands the selection (-1: none) to
//              the page's function, which decides what it stores.
//   bindCheck  a check box over an int flag (stored on / off values).
// Values coming in pass korTweakCheck: zero passes, a denormal becomes 0, an
// infinite value or NaN 0.5; Logged writes the control base's "BUG" line.
//
// GUI thread only. A page is created, filled once by setStruct, run modally
// once and destroyed by its opener; it never owns what it edits.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "primitives/korAudioPlugin/core/korEditorServices.h"
#include "primitives/korAudioPlugin/gui/korGenericGUI.h"
#include "primitives/korSlider/korSlider.h"

class Ux_miscCoreAccess;

// How a value read from a record is checked before a control shows it.
enum class korTweakGuard {
    Logged,  // the number check with its "BUG" log line
    Silent,  // the same repair without a line
};
float korTweakCheck(float value, korTweakGuard guard);

// A store into a value the audio thread reads while the page is open: one
// relaxed atomic store, so the reader sees the old or the new value whole.
template <typename T>
inline void korTweakStore(T* target, T value) {
    if (target) std::atomic_ref<T>(*target).store(value, std::memory_order_relaxed);
}

// How a bound value reads on its slider: the unit the read-out names
// against the one the record stores (both conversions monotonic).
struct korTweakUnit {
    std::function<float(float)> toShown;
    std::function<float(float)> toStored;
    explicit operator bool() const { return toShown && toStored; }
    // A scale: the shown value is `factor` times the stored one.
    static korTweakUnit scaled(double factor);
};

// One skinned slider row of a page.
struct korTweakSlider {
    int32_t id = -1;
    wxSize size = wxDefaultSize;
    float logFactor = -1.0f;     // -1 linear, 0 or more logarithmic
    float initial = 1.0f;        // the value before anything is bound
    const char* label = "";      // drawn with the slider, as it stands
    float maximum = 1.0f;        // set first ...
    float minimum = 0.0f;        // ... then this (a reversed pair runs inverted)
    const char* format = "%.2f"; // value read-out
    const char* tip = nullptr;   // tool tip, translated; null: none
    bool stretch = false;        // as wide as the sizer, else centred
    int32_t skin = 1;            // skin set of the slider's pictures
    int border = wxALL;          // the sides that get the border
};

// Raises a module's skip counter and holds its engine lock for the lifetime
// of the object (released in reverse order). For the pages that set up a
// running model; record-only pages never take it.
class korTweakEngineHold {
public:
    explicit korTweakEngineHold(Ux_miscCoreAccess* module);
    ~korTweakEngineHold();
    korTweakEngineHold(const korTweakEngineHold&) = delete;
    korTweakEngineHold& operator=(const korTweakEngineHold&) = delete;

private:
    Ux_miscCoreAccess* m_pModule;
};

class korTweakPage : public wxDialog, public virtual Ux_korTweakPage {
public:
    static constexpr int32_t kDoneId = 10027;
    // Caption, resize border, system menu and close box; the fixed form
    // (analysis pages, the valve page) without the resize border.
    static constexpr long kPageStyle = wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX;
    static constexpr long kFixedPageStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

    // How a page ends.
    // The closing button runs the ending whatever its id; a page whose
    // button carries the toolkit's cancel id gives doneCode wxID_CANCEL.
    struct Ending {
        int32_t doneCode = 0;      // EndModal code of the closing button
        bool applyOnDone = true;   // the closing button runs the apply step
        bool applyOnClose = false; // the close box runs it too
        bool centre = true;        // centred over the parent when created
    };

    ~korTweakPage() override;

    // Creates the window: events stay inside, CreateControls, the size its
    // sizer needs (also its minimum size), centred unless the ending says
    // otherwise, and on the editor's modal stack while it exists.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxSize(400, 300), long style = kPageStyle);

    // Pages that edit a record override this (the module's hand-over).
    void setStruct(void*) override {}

    // The apply step: every shown slider and every list into the record,
    // then the page's onApply. Returns true.
    bool applyValues();

protected:
    explicit korTweakPage(Ending ending);

    virtual void CreateControls() = 0;
    // The page's own work after the bound values are written.
    virtual void onApply() {}

    // ---- layout (inside CreateControls) ----
    // The page's vertical sizer (the dialog owns it).
    wxBoxSizer* pageSizer() { return m_pSizer; }
    // A two-column grid of label and control rows, added to `into`.
    wxFlexGridSizer* addGrid(wxSizer* into, int flags = wxALIGN_CENTER_HORIZONTAL);
    // A translated label (the static-text id, right-aligned by default).
    wxStaticText* addLabel(wxSizer* into, const char* text, int flags = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    // A slider set up from its row: log factor, skin set 1 from "skins",
    // initial value, horizontal, label, range, format, tool tip.
    korSlider* addSlider(wxSizer* into, const korTweakSlider& row, int flags = wxALIGN_CENTER);
    // A list of entries (translated when asked), without a selection.
    wxChoice* addList(wxSizer* into, int32_t id, int32_t width, const std::vector<wxString>& entries,
                      bool translate = false, int flags = wxALIGN_CENTER_VERTICAL);
    wxCheckBox* addCheck(wxSizer* into, int32_t id, const char* text, int flags = wxALIGN_LEFT);
    // A titled group box (title translated) whose sizer is added to `into`.
    wxStaticBoxSizer* addGroup(wxSizer* into, const char* title, int orient = wxHORIZONTAL,
                               int flags = wxALIGN_CENTER_HORIZONTAL);
    // The closing button (the default button); afterSpacer puts a 5 x 5
    // spacer before it (the first column of a grid).
    wxButton* addClosingButton(wxSizer* into, const char* label = "Done", int32_t id = kDoneId,
                               bool afterSpacer = false);

    // ---- bindings (inside setStruct) ----
    void bindShown(korSlider* slider, float* field, double toShown, double toStored, korTweakGuard guard);
    void bindLive(korSlider* slider, float* field, korTweakGuard guard, std::function<void()> onMove = {},
                  korTweakUnit unit = {});
    void bindList(wxChoice* list, int32_t entry, std::function<void(int32_t selection)> apply);
    void bindCheck(wxCheckBox* box, int32_t* flag, int32_t onValue, int32_t offValue);
    // Forgets the live bindings of a slider (null: of every slider), so a
    // page that fills itself again binds them anew.
    void dropLive(const korSlider* slider);

    // The slider's effective value (integer mode with Ctrl held).
    static float sliderValue(const korSlider* slider);

private:
    struct Shown {
        korSlider* slider;
        float* field;
        double toStored;
    };
    struct Live {
        korSlider* slider;
        float* field;
        std::function<void()> onMove;
        korTweakUnit unit;
    };
    struct List {
        wxChoice* list;
        std::function<void(int32_t)> apply;
    };
    struct Check {
        wxCheckBox* box;
        int32_t* flag;
        int32_t onValue, offValue;
    };

    void onDone(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);
    void onScroll(wxScrollEvent& event);

    Ending m_ending;
    int32_t m_closingId = kDoneId;
    wxBoxSizer* m_pSizer = nullptr;
    std::vector<Shown> m_shown;
    std::vector<Live> m_live;
    std::vector<List> m_lists;
    std::vector<Check> m_checks;
    std::vector<int32_t> m_scrollIds;  // ids whose scroll events reach onScroll
    autoModalWindow m_modal;

    wxDECLARE_ABSTRACT_CLASS(korTweakPage);
};

// Runs a page modally over what `fill` hands it (a module's hand-over, or
// setStruct with a record) and returns the modal code. The page lives on
// the stack for the call; parent is the face, the detail dialog or a page.
template <typename Page, typename Fill>
int korRunTweakPage(wxWindow* parent, wxWindowID id, const wxString& caption, Fill&& fill,
                    long style = korTweakPage::kPageStyle) {
    Page page(parent, id, caption, wxDefaultPosition, wxSize(400, 300), style);
    fill(page);
    return page.ShowModal();
}
