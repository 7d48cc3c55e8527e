// What the engine and the modules need of the editor, as plain interfaces.
//
// The core, the engine and the modules never link the GUI toolkit. The GUI
// layer implements these interfaces (its module panel, editor, chain header,
// MIDI map dialog and detail dialog derive from them besides their toolkit
// base) and installs one korEditorServices object for the dialogs that the
// engine opens. Without a GUI layer (tests, headless runs) nothing is
// installed and the engine's editor operations do nothing.
//
// Window handles are the toolkit's own window type, only passed through.
#pragma once
#include <cstdint>
#include <string>

#include "primitives/korAudioPlugin/core/korModuleDefs.h"

class wxWindow;
class wxMenuBar;

class Ux_miscCoreAccess;
class Ux_miscNativeAccess;

// Component records and live objects that the detail dialog edits in place.
// They are defined with the modelling primitives; only pointers pass here.
struct korcTubeSettings;
struct korcFilterSettings;
struct korcTonestackSettings;
struct korcPowerSupplySettings;
struct korcPowerSupply35Settings;
struct korcTransformerSettings;
struct korcSignalIOSettings;
template <typename T, int B>
class korcGenfilter;

// A module's front panel, as its module and the engine see it.
class Ux_korModulePanel {
public:
    virtual ~Ux_korModulePanel() = default;
    // false: post an asynchronous refresh ("IDS_ASYNC_REFLECT_GUI") and
    // return; true: refresh the controls from the module at once.
    virtual void reflectPresetOnGUI(bool immediately) = 0;
    // Enables or disables the controls after the module's enabled state.
    virtual void doEnableDisableAllControls() = 0;
    // Destroys the panel window at once (the object is gone afterwards).
    virtual void destroyPanel() = 0;
    // Developer tool: writes the module's documentation and source templates.
    virtual void writeModuleSkeleton(int32_t category) = 0;
    // The panel's window, for dialogs opened over it.
    virtual wxWindow* getWindow() = 0;
};

// The chain header panel of the editor.
class Ux_korChainHeaderPanel {
public:
    virtual ~Ux_korChainHeaderPanel() = default;
    // Refills the program and bank drop-downs from the preset manager.
    virtual void refreshProgramList() = 0;
};

// The main editor object, owned by the engine.
class Ux_korEditor {
public:
    virtual ~Ux_korEditor() = default;
    // Repaints the editor window.
    virtual void OnRefreshGUI() = 0;
    // Rebuilds the editor from the engine's chain: at once with true; with
    // false freezes redrawing once, posts "IDS_ASYNC_REFRESH_MODULES" and
    // returns (the form used while the engine lock may be held).
    virtual void refreshModuleConfiguration(bool now) = 0;
    virtual void freezeOnce() = 0;
    // Processor load of the audio stream in percent (-1: no stream).
    virtual void OnCpuLoad(float percent) = 0;
    // Creates the editor's panel and installs its file drop target.
    virtual void createPanelWithDropTarget() = 0;
    // The chain header panel, or null while there is none.
    virtual Ux_korChainHeaderPanel* getChainHeaderPanel() = 0;
    // Posts "IDS_LOAD_DEFAULT_CABINET" with the cabinet path and the new
    // module; the handler inserts a convolver when the chain has none.
    virtual void postLoadDefaultCabinet(const std::string& cabinetPath, Ux_miscCoreAccess* module) = 0;
    virtual wxWindow* getWindow() = 0;
    // Dialogs of the editor open now (the plug-in's window does not close
    // while there is one).
    virtual int32_t getModalWindowCount() { return 0; }
    // A module that leaves the chain while dialogs of the editor are open
    // (they may hold pointers into its records): true when the editor takes
    // it and deletes it once the last of them has closed; false when the
    // caller deletes it now. GUI thread, with the engine lock held.
    virtual bool keepModuleWhileModal(Ux_miscCoreAccess*) { return false; }
};

// The MIDI map dialog while it is open.
class Ux_korMidiMapDialog {
public:
    virtual ~Ux_korMidiMapDialog() = default;
    // Fills the list from the engine's MIDI map; moduleIndex and parameterId
    // are -1 when nothing is preselected, else the parameter to learn.
    virtual void populateList(Ux_miscNativeAccess* engine, int32_t moduleIndex, int32_t parameterId) = 0;
    // While the dialog waits for a message: stores it, ends the wait and
    // returns true; otherwise false.
    virtual bool learnMidiEvent(uint8_t status, uint8_t data1, uint8_t data2) = 0;
    // Shows the dialog modally; returns when it closes.
    virtual void showModal() = 0;
};

// A component page of the detail dialog, handed to a module's OnTweak...
// operations; the module gives it the record the page edits in place.
class Ux_korTweakPage {
public:
    virtual ~Ux_korTweakPage() = default;
    virtual void setStruct(void* record) = 0;
};

// The detail dialog as a module's OnCreateTweakComponents fills it. Each call
// appends one component; the dialog only stores the pointers, so records and
// label texts must outlive it. A module adds the components of one column of
// its signal path, then increments iCurrentColumn, column after column.
class Ux_tweakModuleDialog {
public:
    virtual ~Ux_tweakModuleDialog() = default;

    int32_t iCurrentColumn = 0;

    virtual void addPicture(const char* imageFile, const char* label, int32_t x, int32_t y) = 0;
    // liveStage: the module's signal stage as its Ux_korcSignalIO interface.
    virtual void addSignalIO(korcSignalIOSettings* settings, void* liveStage) = 0;
    // liveStage: the valve stage object; `unused` is not read.
    virtual void addTube(korcTubeSettings* settings, const char* label, void* liveStage, int32_t unused,
                         int32_t option) = 0;
    virtual void addGenfilter(korcFilterSettings* settings, korcGenfilter<float, 0>* live, int32_t flag,
                              const char* label, int32_t option) = 0;
    virtual void addGenfilter(korcFilterSettings* settings, korcGenfilter<double, 1>* live, int32_t flag,
                              const char* label, int32_t option) = 0;
    virtual void addTonestack(korcTonestackSettings* settings, const char* label, int32_t option, int32_t x,
                              int32_t y) = 0;
    virtual void addPowerSupply(korcPowerSupplySettings* settings, void* liveSupply) = 0;
    virtual void addPowerSupply35(korcPowerSupply35Settings* settings, void* liveSupply) = 0;
    virtual void addNFB(float* coefficient) = 0;
    virtual void addDb(float* levelDb, float* liveObject, void* second, int32_t flag, const char* label) = 0;
    virtual void addDb(float* levelDb, double* liveObject, void* second, int32_t flag, const char* label) = 0;
    virtual void addFloat32(float* value, void* liveObject, const char* label, float rangeA, float rangeB,
                            float curve) = 0;
    virtual void addTransformer(korcTransformerSettings* settings) = 0;
};

// Dialogs and toolkit facts that the engine asks for. Installed once by the
// GUI layer; absent (null) without one.
class korEditorServices {
public:
    virtual ~korEditorServices() = default;
    // Creates the main editor for the engine inside parent.
    virtual Ux_korEditor* createEditor(Ux_miscNativeAccess* engine, wxWindow* parent) = 0;
    // A new MIDI map dialog over parent; the caller deletes it.
    virtual Ux_korMidiMapDialog* createMidiMapDialog(wxWindow* parent) = 0;
    // Shows the detail dialog of the panel's module modally (title already
    // translated) and returns when it closes.
    virtual void runModuleTweak(Ux_korModulePanel* panel, const std::string& title) = 0;
    // The skinned file selector: returns the chosen full path, empty when the
    // user cancelled. An empty start folder means the root.
    virtual std::string selectFile(wxWindow* parent, bool forSave, const std::string& rootFolder,
                                   const std::string& startFolder, const std::string& wildcard,
                                   const std::string& title) = 0;
    // The user's home folder.
    virtual std::string getHomeDir() = 0;
    // Looks a text up in the translation catalogue (the text itself without).
    virtual std::string translate(const char* text) = 0;
    // Width of the system's vertical scroll bar in pixels.
    virtual int32_t getScrollbarWidth() = 0;
};

// Installs the services (not owned; null removes them).
void korSetEditorServices(korEditorServices* services);
korEditorServices* korGetEditorServices();
