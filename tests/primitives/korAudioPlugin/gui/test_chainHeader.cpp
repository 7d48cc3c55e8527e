// The chain header on a real display: lists filled from a preset manager and
// selected by id, the program and bank buttons against a recording engine,
// normalising that ends after 51 ticks or when the level moves, an engine
// without banks or without limiter, a skin without the limiter lamp, and on
// the real engine a program picked in the list rebuilding the chain shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <functional>

#include <wx/app.h>
#include <wx/xrc/xmlres.h>

#include "korEditorTestSupport.h"
#include "primitives/korAudioPlugin/presets/korPresetManager.h"
#include "primitives/korControl/korControl.h"
#include "primitives/korDropDown/korDropDown.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/sessionlog/korPaths.h"
#include "product/gui/chainHeaderPanel.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"
#include "tests/kit/korCapture.h"

namespace {

// Checks the chain header through three fixtures' worth of state: a preset manager on disk, an
// engine that answers from plain fields, and the header created inside the editor. A test changes
// the engine's fields, opens or refreshes the header, drives its lists and buttons, then reads
// what the engine recorded. The recording engine does not act on a pick or a save, so a test moves
// the current bank or program itself before it refreshes. The last fixture uses the unrecorded
// engine, where a pick really replaces the chain.
int xrc(const char* name) { return wxXmlResource::GetXRCID(name); }

// The skinned drop-down under a header list.
korDropDown* dropDownOf(korHeaderList* list) { return list ? dynamic_cast<korDropDown*>(list->getWindow()) : nullptr; }

// Opens the drop-down's list popup with its all-items button and picks the
// item at `position` as the pointer would; the selection reaches the header
// once the popup has closed.
void pickFromList(korHeaderList* list, int32_t position) {
    // A failed ASSERT returns from this helper only, so the calling test goes on to its own
    // checks.
    korDropDown* d = dropDownOf(list);
    ASSERT_NE(d, nullptr) << "the header's list is the skinned drop-down";
    // The point lies 24 pixels in from the right edge of the face and halfway down, where the
    // press must hit the all-items button.
    const int32_t x = d->faceWidth() - 24, y = d->faceHeight() / 2;
    korSendMouse(d, wxEVT_LEFT_DOWN, x, y, true);
    korSendMouse(d, wxEVT_LEFT_UP, x, y, false);
    korGuiRunUntilIdle();
    korDropDownExpanded2* p = d->listPopup;
    ASSERT_NE(p, nullptr);
    int32_t row = -1;
    // A popup row need not have the same number as the list item it shows, so the row is looked up
    // through ownerIndex.
    for (size_t r = 0; r < p->rows.size(); ++r)
        if (p->rows[r].ownerIndex == position) row = static_cast<int32_t>(r);
    ASSERT_GE(row, 0);
    // Scrolls the wanted row into reach first. If row 2 is wanted and the clamp gives 0, the click
    // lands two row heights plus 8 pixels below the margin; if the clamp gives 2, just 8 pixels
    // below it.
    p->firstRow = p->layout.clampFirstRow(row);
    const int32_t at = korDropDownPopupLayout::kMargin + (row - p->firstRow) * korDropDownPopupLayout::kRowHeight + 8;
    korSendMouse(p, wxEVT_MOTION, 50, at, false);
    korSendMouse(p, wxEVT_LEFT_DOWN, 50, at, true);
    // The condition asks the drop-down for its popup instead of using p, which must not be touched
    // once the popup has closed. It waits up to 3 s for both the closing and the new selection.
    ASSERT_TRUE(korGuiRunUntil([d, position] { return !d->listPopup && d->getSelection() == position; }, 3000));
    korGuiRunUntilIdle();
}

// Runs the drop-down's in-place editor on the selected item and acts on it
// once it shows (the editor is modal).
void withEditor(korHeaderList* list, const std::function<void(korDropDownEditable*)>& act) {
    // Queued before the editor opens, because editSelectedItem() does not return until the modal
    // loop ends. The lambda holds its own copy of act.
    wxTheApp->CallAfter([act] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* e = dynamic_cast<korDropDownEditable*>(w); e && e->IsModal()) {
                act(e);
                // Confirming with Enter may already have ended the loop; an action that leaves the
                // editor open would otherwise block the test here. Code 2 is passed only in that
                // case.
                if (e->IsModal()) e->EndModal(2);
                return;
            }
    });
    list->editSelectedItem();
}

// The engine's program, bank, level and normalising operations recorded and
// answered by the test; the preset manager is one of the test's own.
class HeaderEngine : public korEditorTestEngine {
public:
    bool banks = true;
    bool limiter = true;
    int32_t bank = -1, program = -1;
    // The id handed out for a save without a position; -1 plays an engine that refuses the save.
    int32_t nextProgramId = 7;
    // Not owned: the fixture keeps the manager alive until the editor is gone.
    korPresetManager* presets = nullptr;
    struct Save {
        std::string bankName;
        int32_t bankId;
        std::string programName;
        int32_t position;
    };
    std::vector<Save> saves;
    std::vector<int32_t> loads, bankSelections;
    // Input and output calls share one list, so the order of a reset and the switch that follows
    // it can be checked.
    std::vector<std::string> normalizing;  // "in on", "out off", "in reset" ...
    std::vector<std::pair<int32_t, float>> headerSets;
    float inDb = -12.0f, outDb = -6.0f, dacDb = -3.0f, lamp = 1.0f;

    bool supportsBankManagement() override { return banks; }
    bool isOutputLimiterEnabled() override { return limiter; }
    korPresetManager* getPresetManager() override { return presets; }
    int32_t getCurrentBank() override { return bank; }
    int32_t getCurrentProgramId() override { return program; }
    // Records the call and stores nothing in the preset manager. A save at position 1 returns 1,
    // while a save at -1 returns nextProgramId, 7 by default.
    int32_t saveProgramToBank(const std::string& b, int32_t bid, const std::string& p, int32_t pos) override {
        saves.push_back({b, bid, p, pos});
        return pos >= 0 ? pos : nextProgramId;
    }
    // Reports success but leaves the chain and the current program as they were.
    bool loadProgram(int32_t id) override {
        loads.push_back(id);
        return true;
    }
    bool selectBank(int32_t id) override {
        bankSelections.push_back(id);
        return true;
    }
    float getInputLevelDb() override { return inDb; }
    float getOutputLevelDb() override { return outDb; }
    float getDacLevelDb() override { return dacDb; }
    float getLimitLampValue() override { return lamp; }
    void resetInputNormalizer() override { normalizing.push_back("in reset"); }
    void setNormalizeInput(bool on) override { normalizing.push_back(on ? "in on" : "in off"); }
    void resetOutputNormalizer() override { normalizing.push_back("out reset"); }
    void setNormalizeOutput(bool on) override { normalizing.push_back(on ? "out on" : "out off"); }
    // The call is recorded and still carried out by the base engine, whose answer is returned.
    bool setHeaderParameterFloat(int32_t id, float v) override {
        headerSets.emplace_back(id, v);
        return korEditorTestEngine::setHeaderParameterFloat(id, v);
    }
};

// Each test gets two banks on disk and an engine pointing at "Crunch". SetUp creates no editor, so
// a test can change the engine or the skin before it calls open().
class ChainHeader : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        frame->SetClientSize(800, 600);
        // The engine is a member, so its constructor has already dealt with the data folder by the
        // time SetUp runs.
        ASSERT_FALSE(korDataFolder().empty());
        // The cases run side by side: a bank folder of this case's own.
        folder = korDataFolder() + "/header-banks-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        // Banks left by an interrupted run would add entries to the lists, so the folder is
        // emptied before the manager opens it.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        presets = std::make_unique<korPresetManager>(0, folder);
        void* chunk = nullptr;
        int32_t size = 0;
        // One chunk, taken while the chain is still empty, serves as the content of all four
        // programs; these tests look at names and ids, not at sound.
        ASSERT_TRUE(engine.getPreset(&chunk, &size));
        // Two banks: "Clean" 0, "Crunch" 1, "Lead" 2 in the first, "Solo" 0 in the second.
        bankA = presets->newBank();
        bankB = presets->newBank();
        ASSERT_GE(bankA, 0);
        ASSERT_GE(bankB, 0);
        // Position -1 appends, which gives the three names the ids 0, 1 and 2 in this order.
        for (const char* name : {"Clean", "Crunch", "Lead"})
            ASSERT_GE(presets->savePresetToBank("Rhythm", bankA, name, -1, chunk, size), 0);
        ASSERT_GE(presets->savePresetToBank("Stage", bankB, "Solo", -1, chunk, size), 0);
        // The caller owns the buffer. It has to be released as a byte array, since deleting
        // through a void pointer is undefined.
        delete[] static_cast<uint8_t*>(chunk);
        engine.presets = presets.get();
        engine.bank = bankA;
        engine.program = 1;
    }
    // May be called again after OnDestroyGUI(), which deletes the editor; the header pointer is
    // stale from then until this sets it anew.
    void open() {
        engine.createGUI(frame);
        ASSERT_NE(engine.editor(), nullptr);
        korGuiRunUntilIdle();
        header = dynamic_cast<chainHeaderPanel*>(engine.editor()->getChainHeader());
        ASSERT_NE(header, nullptr);
    }
    // The order matters: the editor goes while the preset manager and the frame still exist, and
    // the folder is removed after the manager has been released. The engine's destructor calls
    // OnDestroyGUI() once more and finds a null editor.
    void TearDown() override {
        engine.OnDestroyGUI();
        engine.clearChain();
        presets.reset();
        std::filesystem::remove_all(folder);
        korGuiAppFixture::TearDown();
    }
    // Sends the button's command event straight to the header without a click. ProcessEvent is
    // synchronous, so what the handler does directly can be checked on return.
    void button(const char* id) {
        wxCommandEvent e(wxEVT_BUTTON, xrc(id));
        header->GetEventHandler()->ProcessEvent(e);
    }
    // Joins text and id, as in "Crunch#1", so that one comparison covers order, names and ids.
    static std::vector<std::string> items(korHeaderList* list) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->getItemCount(); ++i)
            out.push_back(list->getItemText(i) + "#" + std::to_string(list->getItemId(i)));
        return out;
    }
    std::string folder;
    std::unique_ptr<korPresetManager> presets;
    int32_t bankA = -1, bankB = -1;
    HeaderEngine engine;
    chainHeaderPanel* header = nullptr;
};

TEST_F(ChainHeader, ListsAreFilledAndSelectedById) {
    open();
    korHeaderList* programs = header->getPrograms();
    korHeaderList* banks = header->getBanks();
    ASSERT_NE(programs, nullptr);
    ASSERT_NE(banks, nullptr);
    EXPECT_EQ(items(programs), (std::vector<std::string>{"Clean#0", "Crunch#1", "Lead#2"}));
    EXPECT_EQ(items(banks), (std::vector<std::string>{"Rhythm#" + std::to_string(bankA), "Stage#" + std::to_string(bankB)}));
    EXPECT_EQ(programs->getSelectedId(), 1);
    EXPECT_EQ(programs->getSelectedText(), "Crunch");
    EXPECT_EQ(banks->getSelectedId(), bankA);
    EXPECT_TRUE(korScreenshotWindow(header, korGuiArtifactPath("chain_header.png")));

    // The other bank; an id that is not listed leaves no selection.
    engine.bank = bankB;
    // The second bank holds just the id 0, so 5 matches nothing.
    engine.program = 5;
    header->refreshProgramList();
    EXPECT_EQ(items(programs), (std::vector<std::string>{"Solo#0"}));
    EXPECT_FALSE(programs->hasSelection());
    EXPECT_EQ(programs->getSelectedId(), -1);
    EXPECT_EQ(banks->getSelectedText(), "Stage");

    // Picking in the lists loads the program and selects the bank.
    pickFromList(banks, 0);
    // Comparing the whole vector also shows that filling and refreshing the lists did not count as
    // a pick.
    EXPECT_EQ(engine.bankSelections, std::vector<int32_t>{bankA});
    // The recorded selectBank() changed nothing, so the test makes the first bank current itself
    // before it picks a program from it.
    engine.bank = bankA;
    header->refreshProgramList();
    pickFromList(programs, 2);
    EXPECT_EQ(engine.loads, std::vector<int32_t>{2});
}

TEST_F(ChainHeader, SaveNewAndEditedNamesGoToTheEngine) {
    open();
    button("IDS_SAVE_PROGRAM");
    ASSERT_EQ(engine.saves.size(), 1u);
    EXPECT_EQ(engine.saves[0].bankName, "Rhythm");
    EXPECT_EQ(engine.saves[0].bankId, bankA);
    EXPECT_EQ(engine.saves[0].programName, "Crunch");
    // The position is that of the selected program, so saving overwrites it in place instead of
    // adding a copy.
    EXPECT_EQ(engine.saves[0].position, 1);
    // Without a selection, save creates "New program" at a new place.
    engine.program = 99;
    header->refreshProgramList();
    button("IDS_SAVE_PROGRAM");
    ASSERT_EQ(engine.saves.size(), 2u);
    EXPECT_EQ(engine.saves[1].programName, "New program");
    EXPECT_EQ(engine.saves[1].position, -1);
    // A name edited in place and confirmed is stored under the program.
    engine.program = 2;
    header->refreshProgramList();
    // Capturing by reference works because the step runs inside the editor's modal loop, before
    // withEditor() returns.
    withEditor(header->getPrograms(), [&](korDropDownEditable* e) {
        e->textField->SetValue("Big lead");
        EXPECT_EQ(engine.saves.size(), 2u) << "typing alone stores nothing";
        // Setting the text does not confirm it; the Enter event is built by hand, with the field
        // as its source.
        wxCommandEvent enter(wxEVT_TEXT_ENTER, e->textField->GetId());
        enter.SetEventObject(e->textField);
        e->textField->GetEventHandler()->ProcessEvent(enter);
    });
    korGuiRunUntilIdle();
    ASSERT_EQ(engine.saves.size(), 3u);
    EXPECT_EQ(engine.saves[2].programName, "Big lead");
    // The new name goes to position 2, where "Lead" was, so this is a rename and not a new
    // program.
    EXPECT_EQ(engine.saves[2].position, 2);
    // New, refused by the engine: refreshed, nothing selected.
    engine.nextProgramId = -1;
    // An id that is not listed, so a refresh after the refused save has nothing to select.
    engine.program = 77;
    button("IDS_NEW_PROGRAM");
    EXPECT_EQ(engine.saves.back().programName, "New program");
    EXPECT_FALSE(header->getPrograms()->hasSelection());
}

TEST_F(ChainHeader, WithoutBanksNoBankControlsAndSaveAndNewDoNothing) {
    // Set before open(), because the bank controls are left out when the header is created.
    engine.banks = false;
    open();
    EXPECT_EQ(header->getBanks(), nullptr);
    for (const char* id : {"IDS_IMPORT_BANK", "IDS_EXPORT_BANK", "IDS_DELETE_BANK", "IDS_NEW_BANK", "IDS_SAVE_BANK"})
        EXPECT_EQ(header->FindWindow(xrc(id)), nullptr) << id;
    EXPECT_NE(header->FindWindow(xrc("IDS_SAVE_PROGRAM")), nullptr);
    button("IDS_SAVE_PROGRAM");
    button("IDS_NEW_PROGRAM");
    // The save button is still there, so the empty record comes from the handlers and not from a
    // missing control.
    EXPECT_TRUE(engine.saves.empty());
    // Programs are still listed from the preset manager although banks are switched off.
    EXPECT_EQ(items(header->getPrograms()), (std::vector<std::string>{"Clean#0", "Crunch#1", "Lead#2"}));
}

TEST_F(ChainHeader, NormalisingEndsAfterFiftyTicksOrWhenTheLevelMoves) {
    engine.limiter = false;
    open();
    EXPECT_EQ(header->getLimitLamp(), nullptr) << "no lamp without the limiter";
    korPushButton* norm = header->getNormalizeInput();
    ASSERT_NE(norm, nullptr);
    ASSERT_NE(header->getMeterTimer(), nullptr);
    // A real tick between the manual ones would shift the count by one and make the 50 and 51
    // below unreliable.
    header->getMeterTimer()->Stop();  // the test ticks by hand
    norm->setState(true, true);
    korGuiRunUntilIdle();
    EXPECT_EQ(engine.normalizing, (std::vector<std::string>{"in reset", "in on"}));
    EXPECT_EQ(header->getInputCountdown(), 50);
    // The countdown starts at 50 and normalising survives 50 ticks; the next one switches it off
    // and leaves -1, the value for not running.
    for (int i = 0; i < 50; ++i) header->meterTick();
    EXPECT_TRUE(norm->getState()) << "still on after 50 ticks";
    EXPECT_EQ(engine.normalizing.back(), "in on");
    header->meterTick();
    EXPECT_FALSE(norm->getState()) << "off at the 51st";
    EXPECT_EQ(engine.normalizing.back(), "in off");
    EXPECT_EQ(header->getInputCountdown(), -1);
    // The meters show the engine's levels.
    EXPECT_FLOAT_EQ(header->getInputMeter()->value, -12.0f);
    EXPECT_FLOAT_EQ(header->getDacMeter()->value, -3.0f);

    // Output: on, then the output level moves.
    korPushButton* outNorm = header->getNormalizeOutput();
    ASSERT_NE(outNorm, nullptr);
    outNorm->setState(true, true);
    korGuiRunUntilIdle();
    EXPECT_EQ(header->getOutputCountdown(), 50);
    // One tick puts the countdown under way, so the level is moved well before it could run out by
    // itself.
    header->meterTick();
    header->getOutputLevel()->setValue(-4.0f);
    // The scroll event is sent by hand with the control's id, and the handler is expected to read
    // the new value of -4 from the control.
    wxScrollEvent moved(wxEVT_SCROLL_THUMBTRACK, xrc("IDS_OUTPUT_LEVEL"));
    header->GetEventHandler()->ProcessEvent(moved);
    EXPECT_FALSE(outNorm->getState());
    EXPECT_EQ(engine.normalizing.back(), "out off");
    EXPECT_EQ(header->getOutputCountdown(), -1);
    ASSERT_FALSE(engine.headerSets.empty());
    // Moving the output level has to reach the engine as header parameter 28, which then also
    // counts as the last one touched.
    EXPECT_EQ(engine.headerSets.back().first, 28);
    EXPECT_FLOAT_EQ(engine.headerSets.back().second, -4.0f);
    EXPECT_EQ(header->getLastTouchedParameter(), 28);
}

TEST_F(ChainHeader, ASkinWithoutTheLampStartsWithOneLogLine) {
    // Captures from before the first open() to the end of the test, so the later count covers both
    // editors.
    korLogCapture log;
    korSkinScope skin("nolamp");
    open();
    // The engine's limiter is on here, so the lamp is missing because of the skin alone.
    EXPECT_EQ(header->getLimitLamp(), nullptr);
    EXPECT_EQ(log.countText("IDS_LIMIT_LAMP"), 1);
    EXPECT_EQ(log.countText("The skin's chain header has no control"), 1);
    header->meterTick();  // runs without it
    EXPECT_NE(header->getOutputMeter(), nullptr);
    // A second editor tells nothing new.
    engine.OnDestroyGUI();
    korGuiRunUntilIdle();
    open();
    // Still 1 in total: the second header lacks the lamp too but adds no line.
    EXPECT_EQ(log.countText("IDS_LIMIT_LAMP"), 1);
}

TEST_F(ChainHeader, LocalisedGuideOnlyWhereItExists) {
    ASSERT_FALSE(korDataFolder().empty());
    const std::string dir = korDataFolder() + "/guide";
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // lookup.
    std::ofstream(dir + "/userguide.pdf") << "%PDF-";
    std::ofstream(dir + "/userguide_fr.pdf") << "%PDF-";
    struct Case {
        const char* language;
        const char* file;
    };
    // Only French has a file of its own: "fr_FR" finds userguide_fr.pdf, while Spanish, German and
    // an empty language fall back to the plain name.
    for (const Case& c : {Case{"es_ES", "userguide.pdf"}, Case{"fr_FR", "userguide_fr.pdf"},
                          Case{"de_DE", "userguide.pdf"}, Case{"", "userguide.pdf"}})
        EXPECT_EQ(chainHeaderPanel::localisedGuide(dir, "userguide.pdf", c.language), dir + "/" + c.file) << c.language;
    std::filesystem::remove_all(dir);
}

// The real engine: a program picked in the header's list rebuilds the chain.
class ChainHeaderOnTheEngine : public korGuiAppFixture {
protected:
    void TearDown() override {
        engine.OnDestroyGUI();
        engine.clearChain();
        korGuiAppFixture::TearDown();
    }
    korEditorTestEngine engine;
};

TEST_F(ChainHeaderOnTheEngine, PickingAProgramRebuildsTheChainShown) {
    frame->SetClientSize(800, 600);
    const int32_t bank = engine.newBank();
    ASSERT_GE(bank, 0);
    ASSERT_TRUE(engine.selectBank(bank));
    ASSERT_NE(engine.append("chorus"), nullptr);
    const int32_t one = engine.saveProgramToBank("Test bank", bank, "Just chorus", -1);
    ASSERT_GE(one, 0);
    // Emptied so that the second program holds delay and flanger only. That chain stays loaded,
    // and its two modules must shrink to one when the first program is picked.
    engine.clearChain();
    ASSERT_NE(engine.append("delay"), nullptr);
    ASSERT_NE(engine.append("flanger"), nullptr);
    const int32_t two = engine.saveProgramToBank("Test bank", bank, "Delay and flanger", -1);
    ASSERT_GE(two, 0);
    engine.createGUI(frame);
    korGuiRunUntilIdle();
    auto* header = dynamic_cast<chainHeaderPanel*>(engine.editor()->getChainHeader());
    ASSERT_NE(header, nullptr);
    header->refreshProgramList();
    int position = -1;
    // pickFromList() takes a place in the list, not a program id, so the saved id is translated
    // first.
    for (int32_t i = 0; i < header->getPrograms()->getItemCount(); ++i)
        if (header->getPrograms()->getItemId(i) == one) position = i;
    ASSERT_GE(position, 0);
    pickFromList(header->getPrograms(), position);
    // The load may finish after the pick returns, so the test polls the module count for up to 3
    // s.
    ASSERT_TRUE(korGuiRunUntil([&] { return engine.getModuleCount() == 1; }, 3000));
    korGuiRunUntilIdle();
    EXPECT_STREQ(engine.getModules()[0]->getName(), "chorus");
    auto* face = dynamic_cast<korModulePanel*>(engine.getModuleGUI(0, engine.editor()));
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->IsShown());
    // The only face starts exactly where the header ends, which shows that the column was laid out
    // again for the new chain.
    EXPECT_EQ(face->GetPosition().y, header->GetSize().y);
    EXPECT_EQ(header->getPrograms()->getSelectedId(), one);
    // The list popup has gone from over the editor: what it covered repainted.
    frame->Refresh();
    // Refresh() only marks the frame for repainting; Update() paints it now, and the short run
    // lets the display catch up before the screenshot.
    frame->Update();
    korGuiRunFor(200);
    EXPECT_TRUE(korScreenshotWindow(frame, korGuiArtifactPath("chain_header_program_loaded.png")));
}

}  // namespace
