// korFacePanel: the one panel class of every table-driven module face. It
// is a korModulePanel that reads a korFace::Face (korFaceTable.h, whose
// opening comment shows a face written as a table) and gives every row its
// behaviour through korFace::Context (korFaceEngine.h).
//
// A face table registers itself with KOR_FACE_REGISTER in its
// modules/<module>_gui.cpp; the module's createGUI then makes a korFacePanel
// for it (panel class "<module>_gui"). Detail pages that Action rows open
// are made by the opener registered for their kind (korRegisterFacePage,
// called by each page's own source); a kind without one opens nothing and
// logs it.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "modules/face/korFaceEngine.h"
#include "modules/face/korFacePicker.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"

class korFacePanel : public korModulePanel, public korFace::Host {
public:
    static constexpr int kTimerId = 100;

    korFacePanel(const korFace::Face& face, wxWindow* parent, Ux_miscCoreAccess* module, Ux_miscNativeAccess* engine,
                 const korPoint& position);
    // Stops the poll timer before anything of the window goes.
    ~korFacePanel() override;

    // The registry's factory: the face of the module's name, null without one.
    static Ux_korModulePanel* create(wxWindow* parent, Ux_miscCoreAccess* module, Ux_miscNativeAccess* engine,
                                     const korPoint& position);

    const korFace::Face& face() const { return m_face; }
    korFace::Context& context() { return m_context; }
    // The control found for a row's id (null when missing or of another class).
    wxWindow* window(const char* id) const;
    // Runs the handler of the row as one event of its control would.
    void fireRow(const char* id);
    bool timerRunning() const { return m_timer.IsRunning(); }
    // The face's impulse picker, null when its table names none.
    korFaceImpulsePicker* picker() const { return m_picker.get(); }
    // Stops the poll timer (tests that count ticks run them by hand).
    void stopTimer() { m_timer.Stop(); }

    // --- korModulePanel ---
    int32_t getStandardButtons() override { return m_face.standardButtons; }
    std::string getBackgroundImage() override;
    bool OnCreatePanelAndControls() override;
    void getButtonGroupPosition(int32_t out[2]) override;
    void OnReflectPresetOnGUI() override;
    void doEnableDisableAllControls() override;

    // --- korFace::Host ---
    bool setFloat(int32_t id, float v, bool automate) override { return setParameterFloat(id, v, automate); }
    bool setInt(int32_t id, int32_t v, bool automate) override { return setParameterInt(id, v, automate); }
    bool setBool(int32_t id, bool v, bool automate) override { return setParameterBool(id, v, automate); }
    bool getFloat(int32_t id, float* out) override { return getParameterFloat(id, out); }
    bool getInt(int32_t id, int32_t* out) override { return getParameterInt(id, out); }
    bool getBool(int32_t id, bool* out) override { return getParameterBool(id, out); }
    bool getText(int32_t id, std::string* out) override { return getParameterString(id, out); }
    bool getData(int32_t id, float* out, int32_t count) override { return getParameterData(id, out, count); }
    bool moduleActive() override;
    bool ctrlDown() override;
    bool openPage(const korFace::Page& page) override;
    void reprepare() override;

private:
    void startTimer(int32_t ms);
    void OnTimer(wxTimerEvent& event);

    const korFace::Face& m_face;
    korFace::Context m_context;
    std::vector<wxWindow*> m_windows;  // per row, null when missing
    std::unique_ptr<korFaceImpulsePicker> m_picker;
    wxTimer m_timer;
};

// A row hook for controls whose change rebuilds a stage of the module (a
// speaker's stress table): the engine's skip counter is raised and lowered
// at once, so its output fades in again from silence at the slow rate.
void korFaceFadeIn(korFace::Context& face, const korFace::Row& row);

// ---- face registry ----
// Registers the face and its panel class "<module>_gui" (a static object of
// the face's source does it: KOR_FACE_REGISTER).
void korRegisterFace(const korFace::Face& face);
const korFace::Face* korFindFace(const char* module);
std::vector<const korFace::Face*> korRegisteredFaces();
#define KOR_FACE_REGISTER_CAT2(a, b) a##b
#define KOR_FACE_REGISTER_CAT(a, b) KOR_FACE_REGISTER_CAT2(a, b)
#define KOR_FACE_REGISTER(face)                                                                     \
    namespace {                                                                                     \
    [[maybe_unused]] const bool KOR_FACE_REGISTER_CAT(g_faceRegistered, __LINE__) = (korRegisterFace(face), true); \
    }

// The rows' view of a found control (what the panel attaches).
std::unique_ptr<korFace::Control> korFaceControlFor(wxWindow* window);
// Whether a window's class fits a row's kind (the engine's class check).
bool korFaceClassFits(korFace::Kind kind, wxWindow* window);
// The XRC class names each kind accepts (the skin test checks them).
std::vector<std::string> korFaceAllowedClasses(korFace::Kind kind);

// ---- pages ----
// What a page opener is given: construct the page over `parent` with the
// caption, size and style, let `bind` hand it to the module (which binds it
// to its record), run it modally and destroy it before returning.
struct korFacePageRequest {
    wxWindow* parent = nullptr;
    std::string caption;
    int32_t width = 400, height = 300;
    long style = 0;
    std::function<void(Ux_korTweakPage* page)> bind;
    Ux_miscCoreAccess* module = nullptr;  // the face's module (pages that change its running model)
};
using korFacePageOpener = std::function<void(const korFacePageRequest&)>;
// Sets the opener of a page kind and returns the one it replaces (an empty
// opener removes it). A page's source registers itself:
//   static const bool r = (korRegisterFacePage(korFace::PageKind::Tube,
//                              [](const korFacePageRequest& q) { korRunFacePage<TweakModuleTubeV2>(q); }), true);
korFacePageOpener korRegisterFacePage(korFace::PageKind kind, korFacePageOpener opener);
// The style a page without one of its own gets: caption, system menu,
// close box and a resizable border.
long korFacePageStyle(const korFacePageRequest& r);

// Constructs Page (parent, any id, caption, default position, size, style)
// on the stack, binds it, runs it modally; it is destroyed on return.
template <typename Page>
void korRunFacePage(const korFacePageRequest& r) {
    Page page(r.parent, wxID_ANY, wxString::FromUTF8(r.caption.c_str()), wxDefaultPosition, wxSize(r.width, r.height),
              korFacePageStyle(r));
    if (r.bind) r.bind(&page);
    page.ShowModal();
}
