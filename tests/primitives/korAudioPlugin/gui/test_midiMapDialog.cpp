// The MIDI map dialog over an engine of real modules: event texts, the
// whole-map list, learning from a MIDI thread and from the audio thread
// (applied on the GUI thread), clearing, cancelling, the single-parameter
// mode, and MIDI learn on a face's knob through the engine's MIDI input.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include <gdk/gdk.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "korDialogTestSupport.h"
#include "korEditorTestSupport.h"
#include "modules/frame/korModuleServices.h"
#include "primitives/korAudioPlugin/core/korCriticalSection.h"
#include "primitives/korAudioPlugin/engine/korParamMap.h"
#include "primitives/korAudioPlugin/gui/autoParamMidiMap.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korFilmStrip/korFilmStrip.h"
#include "primitives/korGuiBridgeWx/korGuiBridgeWx.h"
#include "primitives/sessionlog/korLog.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"

namespace {

constexpr int32_t kMix = 141;  // the chorus's mix

// The engine's own MIDI map dialog instead of the record of the calls.
class MapEngine : public korEditorTestEngine {
public:
    bool wholeMapColumns = false;
    bool openMidiMap(wxWindow* parent, int32_t module, int32_t parameter) override {
        return korcGenericNative<float, 0>::openMidiMap(parent, module, parameter);
    }
    bool OnHasMidiMap() override { return wholeMapColumns; }
    korParamMapEntry entry(int32_t module, int32_t parameter) {
        for (const korParamMapEntry& e : *getParamMap())
            if (e.moduleIndex == module && e.controlId == parameter) return e;
        return {};
    }
};

// A face with one knob on the chorus's mix, as module faces make them.
class KnobFace : public korModulePanel {
public:
    using korModulePanel::korModulePanel;
    std::string getBackgroundImage() override { return "compressor2_background.jpg"; }
    bool OnCreatePanelAndControls() override {
        wxPanel::Create(m_pendingParent, wxID_ANY, wxPoint(0, m_position.y), wxSize(750, 64));
        knob = new korFilmStripControl(this, kMix, wxPoint(300, 10), wxDefaultSize, wxBORDER_NONE,
                                       wxDefaultValidator, "control");
        knob->setBitmapPath("skins");
        knob->setType(420);
        knob->midiAware = true;
        const STOCK_PARAMETER_INFO& range = static_cast<MapEngine*>(m_pEngine)->getStockParameter(kMix);
        knob->setMin(range.minimum);
        knob->setMax(range.maximum);
        knob->SetSize(knob->GetBestSize());
        Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent&) { setParameterFloat(kMix, knob->value); }, kMix);
        return true;
    }
    void OnReflectPresetOnGUI() override {
        float v = 0;
        if (knob && getParameterFloat(kMix, &v)) knob->setValue(v);
    }
    korFilmStripControl* knob = nullptr;
};

Ux_korModulePanel* makeKnobFace(wxWindow* parent, Ux_miscCoreAccess* module, Ux_miscNativeAccess* engine,
                                const korPoint& position) {
    return new KnobFace(parent, module, engine, position);
}

class MidiMap : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        ASSERT_NE(engine.append("chorus"), nullptr);
        ASSERT_NE(engine.append("chorus"), nullptr);
        // Only the three entries of the test (new modules bring their own).
        engine.getParamMap()->clear();
        engine.makeParameterMappable(0, kMix, 176, 7);
        engine.makeParameterMappable(1, kMix, -1, -1);
        engine.makeParameterMappable(-1, 28, 144, 60);
    }
    void TearDown() override {
        engine.OnDestroyGUI();
        engine.clearChain();
        korSetDefaultModulePanel(nullptr);
        korInstallProductEditor();
        korGuiAppFixture::TearDown();
    }
    // The MIDI side: the message under the engine lock on another thread.
    bool learnOnThread(autoParamMidiMap& dialog, uint8_t status, uint8_t data1, bool audioThread = false) {
        bool taken = false;
        std::thread t([&] {
            std::unique_ptr<korAudioThreadScope> scope;
            if (audioThread) scope = std::make_unique<korAudioThreadScope>();
            korCriticalSectionLocker lock(engine.getLock());
            taken = dialog.learnMidiEvent(status, data1, 100);
        });
        t.join();
        return taken;
    }
    MapEngine engine;
};

TEST(MidiMapText, EventTextsByStatusByte) {
    struct Case {
        int32_t status, data1;
        const char* text;
    };
    for (const Case c : {Case{-1, -1, ""}, Case{144, 60, "Note On (60)"}, Case{176, 7, "CC (7)"},
                         Case{192, 3, "Program Change (3)"}, Case{224, 0, "Pitch Bend (0)"},
                         Case{177, 7, "Status=177 (ByteA=7)"}, Case{128, 60, "Status=128 (ByteA=60)"}})
        EXPECT_EQ(autoParamMidiMap::formatMidiEvent(c.status, c.data1), c.text) << c.status;
}

TEST_F(MidiMap, WholeMapLearnsFromAMidiThreadOnTheGuiThread) {
    for (const bool four : {false, true}) {
        SCOPED_TRACE(four ? "four columns" : "two columns");
        engine.wholeMapColumns = four;
        autoParamMidiMap dialog(frame, autoParamMidiMap::kDialogId, "MIDI map", wxDefaultPosition, wxSize(512, 300));
        dialog.populateList(&engine, -1, -1);
        const int mapping = four ? 3 : 1;
        ASSERT_EQ(dialog.getList()->GetColumnCount(), four ? 4 : 2);
        ASSERT_EQ(dialog.getList()->GetItemCount(), 3);
        EXPECT_EQ(dialog.getCell(0, mapping), "CC (7)");
        EXPECT_EQ(dialog.getCell(1, mapping), "") << "an entry without an event";
        EXPECT_EQ(dialog.getCell(2, mapping), "Note On (60)");
        if (four) {
            EXPECT_EQ(dialog.getCell(2, 0), "-1");
            EXPECT_EQ(dialog.getCell(0, 1), "chorus");
        }
        EXPECT_EQ(dialog.getList()->GetItemBackgroundColour(0), wxColour(248, 248, 248));
        EXPECT_EQ(dialog.getList()->GetItemBackgroundColour(1), wxColour(255, 255, 255));
        EXPECT_FALSE(dialog.getClearButton()->IsEnabled());
        EXPECT_EQ(dialog.getStatusText(), "Please select parameter from list...");

        EXPECT_FALSE(learnOnThread(dialog, 176, 20)) << "nothing selected: the message is not taken";
        dialog.selectRow(1);
        EXPECT_EQ(dialog.getStatusText(), "Waiting for MIDI event...");
        EXPECT_TRUE(dialog.getClearButton()->IsEnabled());
        EXPECT_TRUE(learnOnThread(dialog, 177, 7));
        EXPECT_FALSE(learnOnThread(dialog, 176, 9)) << "one message per wait";
        EXPECT_EQ(engine.entry(1, kMix).midiStatus, -1) << "applied later, on the GUI thread";
        korGuiRunUntilIdle();
        EXPECT_EQ(engine.entry(1, kMix).midiStatus, 177);
        EXPECT_EQ(engine.entry(1, kMix).midiData1, 7);
        EXPECT_EQ(dialog.getCell(1, mapping), "Status=177 (ByteA=7)");
        EXPECT_FALSE(dialog.isWaiting());
        EXPECT_EQ(dialog.getSelectedRow(), -1);

        // Cancel while waiting: the next message is dropped.
        dialog.selectRow(0);
        wxCommandEvent none;
        dialog.OnCancelButton(none);
        EXPECT_FALSE(learnOnThread(dialog, 176, 50));
        korGuiRunUntilIdle();
        EXPECT_EQ(engine.entry(0, kMix).midiData1, 7);

        // From the audio thread nothing is posted: the dialog's timer applies it.
        dialog.selectRow(0);
        EXPECT_TRUE(learnOnThread(dialog, 176, 21, true));
        EXPECT_TRUE(korGuiRunUntil([&] { return engine.entry(0, kMix).midiData1 == 21; }, 2000));
        EXPECT_EQ(dialog.getCell(0, mapping), "CC (21)");

        // Clear empties the cell and unbinds the parameter.
        dialog.selectRow(0);
        dialog.OnClear(none);
        EXPECT_EQ(engine.entry(0, kMix).midiStatus, -1);
        EXPECT_EQ(engine.entry(0, kMix).midiData1, -1);
        EXPECT_EQ(dialog.getCell(0, mapping), "");
        engine.makeParameterMappable(0, kMix, 176, 7);
        engine.makeParameterMappable(1, kMix, -1, -1);
    }
}

TEST_F(MidiMap, SingleParameterWaitsAtOnceAndClosesAfterOneMessage) {
    autoParamMidiMap dialog(frame, autoParamMidiMap::kDialogId, "MIDI map", wxDefaultPosition, wxSize(512, 300));
    dialog.populateList(&engine, 1, 146);  // no entry yet: it is appended
    EXPECT_EQ(dialog.getList(), nullptr);
    EXPECT_EQ(dialog.getClearButton(), nullptr);
    EXPECT_TRUE(dialog.isWaiting());
    EXPECT_EQ(dialog.getStatusText(), "Waiting for MIDI event...");
    EXPECT_TRUE(learnOnThread(dialog, 176, 74));
    korGuiRunUntilIdle();
    EXPECT_TRUE(dialog.hasFinished());
    EXPECT_EQ(dialog.GetReturnCode(), 1);
    EXPECT_EQ(engine.entry(1, 146).midiStatus, 176);
    EXPECT_EQ(engine.entry(1, 146).midiData1, 74);
    EXPECT_FALSE(learnOnThread(dialog, 176, 75));
}

TEST_F(MidiMap, MidiLearnOnAKnobBindsItThroughTheEngineAndTheNextControllerMovesIt) {
    engine.clearChain();
    korSetDefaultModulePanel(makeKnobFace);
    korPanelOverride knobFace("chorus_gui", makeKnobFace);
    engine.createGUI(frame);
    Ux_miscCoreAccess* module = engine.append("chorus");
    ASSERT_NE(module, nullptr);
    korGuiRunUntilIdle();
    auto* face = dynamic_cast<KnobFace*>(engine.getModuleGUI(0, engine.editor()));
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->knob, nullptr);
    const STOCK_PARAMETER_INFO& range = engine.getStockParameter(kMix);
    const float middle = (range.minimum + range.maximum) / 2;
    module->setParameterFloat(kMix, middle);
    face->reflectPresetOnGUI(true);

    auto previous = korControl::setPopupPresenter([](korControl*, wxMenu* menu) { delete menu; });
    korSendMouse(face->knob, wxEVT_RIGHT_DOWN, 4, 4, false);
    korControl::setPopupPresenter(previous);
    korModalWatchdog watchdog;
    bool dialogOpen = false;
    korInsideNextModal([&] {
        auto* dialog = korFindModalDialog<autoParamMidiMap>();
        dialogOpen = dialog && dialog->isWaiting() && !dialog->isWholeMapMode();
        // The controller comes in on a MIDI thread through the engine's input.
        std::thread midi([&] { engine.OnMidiIn(0xB0, 20, 64); });
        midi.join();
    });
    wxCommandEvent learn(wxEVT_MENU, wxXmlResource::GetXRCID("IDS_KOR_CONTROL_MIDI_LEARN"));
    face->GetEventHandler()->ProcessEvent(learn);
    EXPECT_FALSE(watchdog.fired) << "the dialog closes after the one message";
    EXPECT_TRUE(dialogOpen);
    const korParamMapEntry e = engine.entry(0, kMix);
    EXPECT_EQ(e.midiStatus, 0xB0);
    EXPECT_EQ(e.midiData1, 20);
    float mix = 0;
    ASSERT_TRUE(module->getParameterFloat(kMix, &mix));
    EXPECT_FLOAT_EQ(mix, middle) << "the learned message itself does not move the knob";

    engine.OnMidiIn(0xB0, 20, 127);
    ASSERT_TRUE(module->getParameterFloat(kMix, &mix));
    EXPECT_FLOAT_EQ(mix, range.maximum);
    korGuiRunUntilIdle();
    EXPECT_FLOAT_EQ(face->knob->value, mix) << "the face follows";
    engine.OnMidiIn(0xB0, 21, 0);
    ASSERT_TRUE(module->getParameterFloat(kMix, &mix));
    EXPECT_FLOAT_EQ(mix, range.maximum) << "another controller is not bound";
}

}  // namespace

// Every row of the whole map names its parameter: as the module's face
// names the control bound to it (its tip on the skin), as the standard
// group names its own, else by the engine's table. The status line holds
// each of its texts whole.
TEST_F(MidiMap, EveryRowNamesItsParameterAndTheStatusFits) {
    engine.clearChain();
    engine.wholeMapColumns = true;
    engine.createGUI(frame);  // the product's skin and faces
    ASSERT_NE(engine.append("amp_m16"), nullptr);
    ASSERT_NE(engine.append("convolver"), nullptr);
    korGuiRunUntilIdle();
    autoParamMidiMap dialog(frame, autoParamMidiMap::kDialogId, "MIDI map", wxDefaultPosition, wxSize(512, 300));
    dialog.populateList(&engine, -1, -1);
    std::map<std::pair<std::string, int32_t>, std::string> named;
    const korParamMap map = *engine.getParamMap();
    ASSERT_EQ(dialog.getList()->GetItemCount(), static_cast<int>(map.size()));
    for (long row = 0; row < dialog.getList()->GetItemCount(); ++row) {
        const std::string name = dialog.getCell(row, 2);
        EXPECT_FALSE(name.empty()) << dialog.getCell(row, 1) << " id " << map[row].controlId;
        named[{dialog.getCell(row, 1), map[row].controlId}] = name;
    }
    struct Case {
        const char* module;
        int32_t id;
        const char* name;
    };
    for (const Case& c : {Case{"amp_m16", 0, "Gain"}, Case{"amp_m16", 23, "Volume"}, Case{"amp_m16", 162, "Reverb"},
                          Case{"amp_m16", 246, "Treble"}, Case{"amp_m16", 275, "Output adjust"},
                          Case{"convolver", 275, "Output adjust"}, Case{"convolver", 150, "Bass"},
                          Case{"convolver", 117, "Half rate"}, Case{"convolver", 118, "Impulse"}})
        EXPECT_EQ(named[std::make_pair(std::string(c.module), c.id)], c.name) << c.module << " " << c.id;
    for (const auto& [key, name] : named)
        EXPECT_NE(name.rfind("Parameter ", 0), 0u) << key.first << " " << key.second << " has no name of its own";
    // Every column holds its widest text whole; the line above says what to do.
    wxListCtrl* list = dialog.getList();
    for (int c = 0; c < list->GetColumnCount(); ++c)
        for (long row = 0; row < list->GetItemCount(); ++row)
            EXPECT_LT(list->GetTextExtent(list->GetItemText(row, c)).x, list->GetColumnWidth(c) - 6)
                << "column " << c << ": " << list->GetItemText(row, c);
    EXPECT_NE(dialog.getHelpText().find("Select a parameter"), std::string::npos);

    wxStaticText* status = nullptr;
    for (wxWindow* w : dialog.GetChildren())
        if (auto* t = dynamic_cast<wxStaticText*>(w)) status = t;
    ASSERT_NE(status, nullptr);
    dialog.Show();
    for (const bool waiting : {false, true}) {
        if (waiting) dialog.selectRow(0);
        korGuiRunUntilIdle();
        EXPECT_LE(status->GetTextExtent(status->GetLabel()).x, status->GetSize().x) << status->GetLabel();
        if (!waiting) EXPECT_TRUE(korScreenshotWindow(&dialog, korGuiArtifactPath("midi_map_names.png")));
    }
    dialog.Hide();

    // Learning one control (a face's MIDI learn): the dialog names it, and is
    // no larger than its texts and its Done button need.
    const int32_t convolver = 1;
    autoParamMidiMap single(frame, autoParamMidiMap::kDialogId, "MIDI map", wxDefaultPosition, wxSize(512, 300));
    single.populateList(&engine, convolver, 118);
    EXPECT_NE(single.getHelpText().find("Impulse (convolver)"), std::string::npos) << single.getHelpText();
    single.Show();
    korGuiRunUntilIdle();
    const wxSize need = single.GetSizer()->GetMinSize();
    EXPECT_LE(single.GetClientSize().y, need.y + 4) << "no empty room below its texts";
    EXPECT_LE(single.GetClientSize().x, need.x + 4);
    EXPECT_TRUE(korScreenshotWindow(&single, korGuiArtifactPath("midi_map_single.png")));
    single.Hide();
}

// The list's header and its chosen row are drawn with the toolkit's hidden
// helper window: once that has let go of its X window (as after the last
// dialog closed), the whole map looks as before and no X window of ours
// comes back.
TEST_F(MidiMap, TheWholeMapLooksTheSameOnceTheToolkitsHelperWindowLetGo) {
    const auto picture = [&] {
        autoParamMidiMap dialog(frame, autoParamMidiMap::kDialogId, "MIDI map", wxPoint(60, 60), wxSize(512, 300));
        dialog.populateList(&engine, -1, -1);
        dialog.Show();
        dialog.selectRow(1);
        korGuiRunUntilIdle();
        dialog.Refresh();
        dialog.Update();
        korGuiRunUntilIdle();
        const wxImage shown = korGrabWindow(&dialog);
        dialog.Hide();
        return shown;
    };
    // The X windows of this process as the server has them now.
    const auto xWindows = [] {
        korGuiRunUntilIdle();
        gdk_display_sync(gdk_display_get_default());
        return korCountXWindows();
    };
    const wxImage before = picture();
    ASSERT_TRUE(before.IsOk());
    const int32_t windows = xWindows();
    korWxReleaseToolkitHelperWindow();
    EXPECT_LT(xWindows(), windows) << "the helper window's X window goes";
    const int32_t released = xWindows();
    const wxImage after = picture();
    ASSERT_TRUE(after.IsOk());
    ASSERT_EQ(after.GetSize(), before.GetSize());
    int32_t differing = 0;
    for (int32_t y = 0; y < before.GetHeight(); ++y)
        for (int32_t x = 0; x < before.GetWidth(); ++x)
            differing += before.GetRed(x, y) != after.GetRed(x, y) || before.GetGreen(x, y) != after.GetGreen(x, y) ||
                         before.GetBlue(x, y) != after.GetBlue(x, y);
    EXPECT_EQ(differing, 0) << "the header or the chosen row drawn otherwise";
    after.SaveFile(wxString::FromUTF8(korGuiArtifactPath("midi_map_after_release.png")), wxBITMAP_TYPE_PNG);
    EXPECT_EQ(xWindows(), released) << "and does not come back";
}

// Done and Escape end the dialog in both modes.
TEST_F(MidiMap, DoneAndEscapeCloseItInBothModes) {
    for (const bool whole : {true, false})
        for (const bool escape : {true, false}) {
            SCOPED_TRACE(std::string(whole ? "whole map" : "one parameter") + (escape ? ", Escape" : ", Done"));
            autoParamMidiMap dialog(frame, autoParamMidiMap::kDialogId, "MIDI map", wxDefaultPosition,
                                    wxSize(512, 300));
            dialog.populateList(&engine, whole ? -1 : 1, whole ? -1 : kMix);
            const korModalEnding end = korEndModalBy(dialog, escape, wxID_CANCEL);  // Done
            EXPECT_TRUE(end.clicked);
            EXPECT_TRUE(end.ended) << "still open";
        }
}
