// korModulePanel: the base of every module face, of the chain header and of
// the insert panels below the chain.
//
// The object is made first (by the module's createGUI or by the editor) and
// gets its window at the first setUpPanel: the face loads its resource panel
// into itself (the panel handler places it at the stored y), the base adds
// the standard control group (enable, output adjust, tweak, mono/stereo,
// load and save) and wires every skinned control to the face's background,
// the engine's MIDI-learn switch and its gesture listener.
//
// Every control handler changes the module through the parameter path
// (setParameterFloat ...), which records the last touched parameter; MIDI
// learn finds a control's parameter that way. Refreshes from threads other
// than the GUI thread are posted ("IDS_ASYNC_REFLECT_GUI"), never run there.
// Everything else runs on the GUI thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <wx/panel.h>
#include <wx/xrc/xmlres.h>

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korAudioPlugin/core/Ux_miscNativeAccess.h"
#include "primitives/korAudioPlugin/core/korEditorServices.h"

class korBitmap;
class korControl;
class korFilmStripControl;
class korPushButton;
class korGenericGUI;
class korFaceDrag;
enum class korChainEdit;
class wxScrollEvent;
class wxMouseCaptureLostEvent;

// Bits of the standard button set.
enum korStandardButton : int32_t {
    KOR_STD_LOAD = 1,
    KOR_STD_SAVE = 2,
    KOR_STD_MONO_STEREO = 4,
    KOR_STD_RESERVED = 8,  // some faces set it; no control is made for it
    KOR_STD_TWEAK = 16,
    KOR_STD_ENABLE = 32,
    KOR_STD_NORMALIZE = 64,
    KOR_STD_OUTPUT_ADJUST = 128,
};
inline constexpr int32_t KOR_STD_BASE_SET = 191;

// Stock parameter ids the base drives itself.
inline constexpr int32_t KOR_PARAM_MODULE_ENABLE = 114;
inline constexpr int32_t KOR_PARAM_DEBUG_SWITCH = 260;
inline constexpr int32_t KOR_PARAM_OUTPUT_ADJUST = 275;

class korModulePanel : public wxPanel, public Ux_korModulePanel {
public:
    korModulePanel(wxWindow* parent, Ux_miscCoreAccess* module, Ux_miscNativeAccess* engine,
                   const korPoint& position);
    ~korModulePanel() override;
    korModulePanel(const korModulePanel&) = delete;
    korModulePanel& operator=(const korModulePanel&) = delete;

    // --- Ux_korModulePanel ---
    void reflectPresetOnGUI(bool now) override;
    void doEnableDisableAllControls() override;
    // The module is going: the face forgets it at once and its window goes
    // now on the GUI thread, else through a posted call (a program load on
    // another thread must not touch windows). While a dialog is open over
    // the face, the face only hides and goes after the dialog has closed.
    void destroyPanel() override;
    // Developer tool: the face's screenshot, the module's logo, its
    // documentation page and registration sources (korModuleSkeleton.cpp).
    void writeModuleSkeleton(int32_t category) override;
    wxWindow* getWindow() override { return this; }

    // --- the face's own operations ---
    virtual int32_t getStandardButtons() { return KOR_STD_BASE_SET; }
    // The face picture's file name below the skin folder ("" for none).
    virtual std::string getBackgroundImage() { return {}; }
    // Loads the face's resource panel into this panel and makes its controls.
    virtual bool OnCreatePanelAndControls() { return false; }
    virtual void createEmptyPanel();
    virtual void OnDebugToggle();
    virtual void getButtonGroupPosition(int32_t out[2]);
    // Sets every own control from the module (the insert panels have none).
    virtual void OnReflectPresetOnGUI() {}

    // Makes the window and the controls the first time; true at once later.
    bool setUpPanel();
    bool isSetUp() const { return bSetUp; }
    void moveToY(int32_t y);
    std::string getBackgroundImagePath();

    // --- parameter path: set operations record the index ---
    bool setParameterFloat(int32_t index, float value, bool automate = false);
    bool setParameterInt(int32_t index, int32_t value, bool automate = false);
    bool setParameterBool(int32_t index, bool value, bool automate = false);
    bool setParameterString(int32_t index, const std::string& value);
    bool getParameterFloat(int32_t index, float* out);
    bool getParameterInt(int32_t index, int32_t* out);
    bool getParameterBool(int32_t index, bool* out);
    bool getParameterString(int32_t index, std::string* out);
    bool getParameterData(int32_t index, float* buffer, int32_t count);
    int32_t getLastTouchedParameter() const { return iLastTouchedParameter; }
    // A value control's value as every value handler sends it: taken
    // through the inversion, and a whole number within the range in integer
    // mode (the control's integer lock, or Ctrl held).
    static float controlValue(const korControl* control);
    // The name the standard group gives the control of a parameter every
    // module has ("Output adjust" for the output adjust knob), "" else.
    static std::string standardControlName(int32_t controlId);

    // The engine's editor, or null.
    korGenericGUI* getEditor();
    int32_t getStandardButtonsShown();
    // The parameter of the control whose MIDI menu was used, -1 for none.
    int32_t getMidiLearnParameter();
    void createStandardControls(int32_t x, int32_t y);
    void createDebugControls();

    Ux_miscCoreAccess* getModule() const { return m_pModule; }
    Ux_miscNativeAccess* getEngine() const { return m_pEngine; }
    // The picture drawn when the face has none of its own (not owned).
    void setBorrowedBackground(korBitmap* picture) { m_pBorrowedBackground = picture; }
    korBitmap* getBackground() const { return m_pBackground; }
    korBitmap* getBorrowedBackground() const { return m_pBorrowedBackground; }
    korBitmap* getDeletePicture() const { return m_pDeletePicture; }
    // The drag of this face while one runs, else null (korFaceDrag.cpp).
    korFaceDrag* getDrag() const { return m_pDrag.get(); }

    korControl* getEnableSwitch() const { return m_pEnable; }
    korControl* getMonoStereoSwitch() const { return m_pMonoStereo; }
    korControl* getTweakButton() const { return m_pTweak; }
    korControl* getLoadButton() const { return m_pLoad; }
    korControl* getSaveButton() const { return m_pSave; }
    korControl* getNormalizeButton() const { return m_pNormalize; }
    korFilmStripControl* getOutputAdjustKnob() const { return m_pOutputAdjust; }
    korPushButton* getDebugSwitch() const { return m_pDebugSwitch; }
    korFilmStripControl* getDebugAdjust() const { return m_pDebugAdjust; }

    // --- handlers (public for the faces that call them) ---
    void OnEnableModule(wxCommandEvent& event);
    void OnMonoStereo(wxCommandEvent& event);
    void OnForceMono(wxCommandEvent& event);
    void OnForceStereo(wxCommandEvent& event);
    void OnTweakButton(wxCommandEvent& event);
    void OnTweakMenu(wxCommandEvent& event);
    // The detail dialog of this face's module, as the wrench and the face
    // menu's entry open it.
    void openTweakDialog();
    void OnOutputAdjust(wxScrollEvent& event);
    void OnMidiLearn(wxCommandEvent& event);
    void OnMidiClear(wxCommandEvent& event);
    void OnAsyncReflectGUI(wxCommandEvent& event);
    void OnDebugButton(wxCommandEvent& event);
    // Module parameter files and reset (korModuleParamFiles.cpp); the face
    // popup's entries of the same ids call them too.
    void OnLoadPreset(wxCommandEvent& event);
    void OnSavePreset(wxCommandEvent& event);
    void OnResetPreset(wxCommandEvent& event);
    // Presses: a grab strip starts a drag (korFaceDrag.cpp), a right press
    // elsewhere opens the face's popup (OnFacePopup).
    void OnMouseDown(wxMouseEvent& event);
    void OnMouseMotion(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    // The face's popup menu on a right press outside the grab strips (and
    // anywhere on a splitter's face).
    virtual void OnFacePopup(wxMouseEvent&);

    // --- face popup menu and chain-edit requests (korModulePanelPopup.cpp) ---
    // The skin's face menu "IDS_POPUP_ON_MODULE_FACE" with its entries
    // enabled and checked for this face (caller owns it); null without one.
    wxMenu* prepareFacePopup();
    // Shows that menu as the skinned popup; false when the skin has none.
    bool showFacePopup();
    // The catalogue index picked in the module chooser, -1 for none; on the
    // module's own category when asked and the panel has a module, else on
    // the amplifiers.
    int32_t chooseModuleCore(bool ownCategory);
    void OnReplaceModule(wxCommandEvent& event);
    void OnInsertModuleBefore(wxCommandEvent& event);
    void OnInsertModuleAfter(wxCommandEvent& event);
    void OnInsertModuleLast(wxCommandEvent& event);
    void OnDeleteModule(wxCommandEvent& event);
    void OnDeleteAllModules(wxCommandEvent& event);

protected:
    // Destroys the window now, or hides it until the dialogs over it are gone.
    void destroyAfterDialogs();
    // Runs the chooser modally and answers its choice (a test subclass may
    // answer without a dialog).
    virtual int32_t runModuleChooser(class chooseModuleDialog& dialog);
    void postChosenEdit(korChainEdit kind, bool ownCategory);

    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnMouseWheel(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event) { event.Skip(); }
    void OnMove(wxMoveEvent& event) { event.Skip(); }
    void reflectNow();
    void setForcedChannelMode(int32_t mode);
    int32_t moduleIndex();
    template <typename V, typename ModuleSet, typename HeaderSet, typename Automate>
    bool setParameter(int32_t index, V value, bool automate, ModuleSet moduleSet, HeaderSet headerSet, Automate send);

    korGenericGUI* m_pParentEditor;  // the editor given at construction, when it is one
    wxWindow* m_pendingParent;        // the parent the window is made in
    korBitmap* m_pBackground = nullptr;
    korBitmap* m_pBorrowedBackground = nullptr;
    korBitmap* m_pDeletePicture = nullptr;  // shared
    Ux_miscCoreAccess* m_pModule;
    Ux_miscNativeAccess* m_pEngine;
    korPoint m_position;
    korPushButton* m_pDebugSwitch = nullptr;
    korFilmStripControl* m_pDebugAdjust = nullptr;
    bool bSetUp = false;
    korControl* m_pLoad = nullptr;
    korControl* m_pSave = nullptr;
    korControl* m_pMonoStereo = nullptr;
    korControl* m_pTweak = nullptr;
    korControl* m_pEnable = nullptr;
    korControl* m_pNormalize = nullptr;
    korFilmStripControl* m_pOutputAdjust = nullptr;
    int32_t iLastTouchedParameter = 0;
    std::unique_ptr<korFaceDrag> m_pDrag;
    void endDrag();

    friend class wxPanelXmlHandler2;
    wxDECLARE_EVENT_TABLE();
};

// Creates the panels of class "wxPanel" of the skin's resources; a panel
// loaded into a korModulePanel takes the position the panel was made with.
class wxPanelXmlHandler2 : public wxXmlResourceHandler {
public:
    wxPanelXmlHandler2();
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(wxPanelXmlHandler2);
};
