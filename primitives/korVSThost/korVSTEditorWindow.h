// The window in which the player edits a hosted plug-in. A plug-in with an
// editor of its own gets it embedded: the window hands its X11 window id to
// effEditOpen and drives the editor with an idle timer. A plug-in without
// one gets a simplified editor: one skinned slider per parameter, each
// showing the parameter's name and the plug-in's own display text with its
// unit, and a Close button. Escape closes either kind.
//
// Every way out (close box, closeGUI/toggleGUI, the plug-in unloaded, the
// window's parent destroyed) stops the idle timer first and sends
// effEditClose exactly once, while the plug-in is still open. GUI thread
// only; a plug-in unloaded on another thread is handed to the window, which
// closes editor and plug-in on the GUI thread (adoptPlugin).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "primitives/korVSThost/korVSThost.h"

class korSlider;
class wxScrollEvent;

// One parameter of the simplified editor.
struct korVSTParameterEntry {
    int32_t windowId = 0;
    int32_t index = 0;
    korSlider* slider = nullptr;  // a child of the window
    float value = 0.0f;
    std::string label;
    std::string display;
    std::string name;
    std::string shownName;  // the name as the slider shows it (cut to its room)
};

class korVSTEditorWindow : public wxDialog, public korVSTEditorProxy {
public:
    static constexpr int kIdleTimerId = 100;
    static constexpr int32_t kSliderWidth = 256;
    static constexpr int32_t kSliderHeight = 16;
    // Bytes of the buffer each parameter text call writes into.
    static constexpr size_t kTextBytes = 72;
    // The slider's texts: their height, the least gap between name and
    // value, and their colour.
    static constexpr int32_t kTextPixels = 12;
    static constexpr int32_t kTextGap = 16;
    static inline const wxColour kTextColour{24, 24, 24};

    // Opens the window over parent for host's plug-in (the host must have
    // one loaded) and writes it into the host's link.
    korVSTEditorWindow(wxWindow* parent, korVSThost* host);
    ~korVSTEditorWindow() override;

    // Lets go of the plug-in: idle timer stopped, effEditClose (when the
    // plug-in's editor is shown), the host's field cleared. Once.
    void unprepareGUI();
    // unprepareGUI, then the window goes (deleted by the toolkit when the
    // current event has been handled).
    bool Destroy() override;

    // --- korVSTEditorProxy ---
    void closeEditor() override { Destroy(); }
    bool requestSize(int32_t width, int32_t height) override;
    bool adoptPlugin(AEffect* effect, bool resumed) override;

    // --- what tests and owners read ---
    bool showsPluginEditor() const { return bPluginEditor; }
    AEffect* getEffect() const { return m_pEffect; }
    const std::vector<korVSTParameterEntry>& parameterEntries() const { return m_entries; }
    // The X11 window id handed to effEditOpen (0 for the simplified editor).
    unsigned long getNativeId() const { return m_nativeId; }
    wxTimer* getIdleTimer() const { return m_pIdleTimer; }
    // The text of a "%" doubled, as a value format shows it unchanged.
    static std::string escapePercent(const std::string& text);
    // What a slider shows as its value: the plug-in's display text and its
    // unit label after it (unless the text ends with the unit already).
    static std::string valueText(const std::string& display, const std::string& label);
    // Installs the window as the host's editor factory (idempotent).
    static void install();

private:
    void openPluginEditor();
    void buildSimplifiedEditor();
    void applySize(int32_t width, int32_t height);
    // A text call into a zeroed buffer, terminated after the call.
    std::string parameterText(int32_t opcode, int32_t index);
    void setSliderText(korVSTParameterEntry& entry);
    void OnClose(wxCloseEvent& event);
    void OnCloseButton(wxCommandEvent& event);
    void OnIdleTimer(wxTimerEvent& event);
    void OnParameterSlider(wxScrollEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}

    std::shared_ptr<korVSTEditorLink> m_link;
    AEffect* m_pEffect = nullptr;
    wxTimer* m_pIdleTimer = nullptr;
    bool bPluginEditor = false;
    korVSThost* m_pHost = nullptr;
    std::vector<korVSTParameterEntry> m_entries;
    unsigned long m_nativeId = 0;
    // Adopted from a host that unloaded it on another thread: the window
    // suspends and closes the plug-in itself.
    bool bOwnsPlugin = false;
    bool bResumed = false;
    // Posted work holds it weakly: a window gone meanwhile is never touched.
    std::shared_ptr<char> m_alive = std::make_shared<char>(0);

    wxDECLARE_EVENT_TABLE();
};
