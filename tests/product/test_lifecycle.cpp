// Engine destruction, the shared preset manager, the editor hooks and the
// about box.
#include <gtest/gtest.h>

#include "primitives/korAudioPlugin/engine/korAboutBox.h"
#include "primitives/korAudioPlugin/presets/korPresetManager.h"
#include "primitives/sessionlog/korPaths.h"
#include "product/CreateDestroy.h"
#include "productTestSupport.h"
#include "tests/kit/korCapture.h"
#include "tests/kit/korGuiStandIns.h"

namespace {

// Drives whole engines through a test host: createOurNativePlug or a hand-built engine fills the
// host, destroyEngines empties it, and the checks read the captured log, the product counters and
// the editor services. Message boxes and data folders are fixture members, so both exist before a
// test makes its first engine and outlive the hosts local to its body.
class ProductLifecycle : public ::testing::Test {
protected:
    korMessageCapture boxes;
    korTestFolders folders;
};

// Index of the first log line holding text at or after `from`, or -1.
int64_t lineOf(const std::vector<korLogCapture::Line>& lines, const std::string& text, int64_t from = 0) {
    for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i)
        if (lines[i].text.find(text) != std::string::npos) return static_cast<int64_t>(i);
    return -1;
}

TEST_F(ProductLifecycle, TwoEnginesShareOnePresetManager) {
    korLogCapture log;
    korTestHost first, second;
    createOurNativePlug(first);
    createOurNativePlug(second);
    korPresetManager* manager = first.getCurrentEngine()->getPresetManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(second.getCurrentEngine()->getPresetManager(), manager);

    destroyEngines(first);
    // The second engine still holds the manager, so the count must stay 0 here; the next check
    // reads the data folder through that same manager.
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Deleting preset manager"), 0);
    EXPECT_EQ(second.getCurrentEngine()->getPresetManager()->getDataFolder(), folders.data().string());

    destroyEngines(second);
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Deleting preset manager"), 1);

    // The next engine gets a new manager, on the folder of its own time.
    const auto other = folders.data().parent_path() / "other";
    // Must come before the third engine is created. A manager left over from the first two would
    // still report the old folder, so the new path shows that a fresh one was made.
    folders.useDataFolder(other);
    korTestHost third;
    createOurNativePlug(third);
    EXPECT_EQ(third.getCurrentEngine()->getPresetManager()->getDataFolder(), other.string());
    destroyEngines(third);
}

template <typename E>
class ProductDestruction : public ProductLifecycle {};
using Precisions = ::testing::Types<korTestVesk<float, 0>, korTestVesk<double, 1>>;
// Runs the test below once per precision, with the engine class as TypeParam.
TYPED_TEST_SUITE(ProductDestruction, Precisions);

TYPED_TEST(ProductDestruction, ModulesAndPanelsGoFirstWithTheEditorAlreadyGone) {
    using Engine = TypeParam;
    // A compile-time constant, so that `if constexpr` below compiles only the setter that fits the
    // engine's type.
    constexpr bool isDouble = std::is_same_v<typename Engine::sample_type, double>;
    // Spelled as in the scope names of the log. The "<" directly after the class name also keeps a
    // search for "FerroNative<float, 0>" from matching "FerroNative_Vesk<float, 0>".
    const std::string level = isDouble ? "<double, 1>" : "<float, 0>";
    korTestEditorServices services;
    korTestHost host;
    auto* engine = new Engine(&host);
    if constexpr (isDouble)
        host.setDoubleEngine(0, engine);
    else
        host.setFloatEngine(0, engine);
    // This engine is built by hand, so the test itself enters it in a table, calls postCtor and
    // selects it; table 1 holds double engines, table 0 float ones.
    engine->postCtor(-1, -1);
    host.selectEngine(0, isDouble ? 1 : 0);

    // The amp_01 modules stand on both sides of the delay, so the first amp_01 line after the
    // delay's in the log belongs to the last module.
    ASSERT_NE(engine->append("amp_01"), nullptr);
    ASSERT_NE(engine->append("delay"), nullptr);
    ASSERT_NE(engine->append("amp_01"), nullptr);
    for (int32_t i = 0; i < 3; ++i) ASSERT_NE(host.getModuleGUI(i, nullptr), nullptr);
    EXPECT_EQ(korProductStats().panelsCreated, 3);

    // The host's window takes the editor down before the engine goes.
    ASSERT_NE(host.createGUI(nullptr), nullptr);
    // Taken before the delete, so the +1 checked after destroyEngines is this delete alone; an
    // editor destroyed a second time with the engine would give +2.
    const int32_t editorsBefore = korTestEditor::destroyedCount();
    delete host.getMainGUI();
    EXPECT_EQ(host.getMainGUI(), nullptr);

    // Starts after the setup, so the positions compared below come from the teardown only.
    korLogCapture log;
    destroyEngines(host);
    EXPECT_EQ(korTestEditor::destroyedCount(), editorsBefore + 1);
    EXPECT_EQ(korProductStats().modulesDestroyed, 3);
    EXPECT_EQ(korProductStats().panelsDestroyed, 3);
    EXPECT_EQ(host.getCurrentEngine(), nullptr);
    EXPECT_EQ(host.getFloatEngine(0), nullptr);
    EXPECT_EQ(host.getDoubleEngine(0), nullptr);

    const auto lines = log.lines();
    const int64_t vesk = lineOf(lines, "Entering scope \"FerroNative_Vesk" + level + "::~FerroNative_Vesk\"");
    const int64_t firstPanel = lineOf(lines, "Stand-in panel gone: amp_01");
    // The inner search finds the delay's line and the outer one goes on from there, which skips
    // the first amp_01 module.
    const int64_t lastModule = lineOf(lines, "Stand-in module gone: amp_01", lineOf(lines, "module gone: delay"));
    const int64_t veskDone = lineOf(lines, "Leaving scope \"FerroNative_Vesk" + level + "::~FerroNative_Vesk\"");
    const int64_t ferro = lineOf(lines, "Entering scope \"FerroNative" + level + "::~FerroNative\"");
    const int64_t generic = lineOf(lines, "Entering scope \"korcGenericNative" + level + "::~korcGenericNative\"");
    const int64_t manager = lineOf(lines, "Deleting preset manager");
    const int64_t genericDone = lineOf(lines, "Leaving scope \"korcGenericNative" + level + "::~korcGenericNative\"");
    // Only the first position needs its own check against -1. Each later one must exceed the one
    // before it, so a missing line breaks the chain: with vesk at 0, a firstPanel of -1 fails 0 <
    // -1.
    ASSERT_GE(vesk, 0);
    EXPECT_LT(vesk, firstPanel);
    EXPECT_LT(firstPanel, lastModule);
    EXPECT_LT(lastModule, veskDone);
    EXPECT_LT(veskDone, ferro);
    EXPECT_LT(ferro, generic);
    // The manager goes inside the innermost base's destructor, after the modules and both derived
    // classes are done.
    EXPECT_LT(generic, manager);
    EXPECT_LT(manager, genericDone);

    // A second call finds nothing more to do.
    destroyEngines(host);
    EXPECT_EQ(korProductStats().modulesDestroyed, 3);
}

// Gives each test a float engine in a host with editor services, and an options file that sets the
// module height.
class ProductEditorHooks : public ProductLifecycle {
protected:
    void SetUp() override {
        // Written before the engine exists, so the height is in place whenever the options are
        // read.
        folders.writeData("options.ini", "[options]\r\nunit_height = 9\r\n");
        createOurNativePlug(host);
        // The file above names no quality mode, and the engine is taken from the float table. The
        // cast is unchecked, so it holds only while a float engine is made here.
        engine = static_cast<korcGenericNative<float, 0>*>(host.getFloatEngine(0));
    }
    void TearDown() override {
        // Must precede destroyEngines, which leaves `engine` dangling. It also runs for tests that
        // made no editor or have already destroyed theirs.
        engine->OnDestroyGUI();
        destroyEngines(host);
    }
    // Declared before the host, so the services are there when an editor is made and are destroyed
    // after the host.
    korTestEditorServices services;
    korTestHost host;
    // Borrowed: destroyEngines ends its life, so no test deletes it.
    korcGenericNative<float, 0>* engine = nullptr;
};

TEST_F(ProductEditorHooks, SizeAndOneEditorAtATime) {
    korLogCapture log;
    korSize size;
    EXPECT_EQ(host.getGUISize(&size), &size);
    EXPECT_EQ(size.width, 767);
    EXPECT_EQ(size.height, 576);
    EXPECT_EQ(host.getModuleHeightUnits(), 9);
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Using module height of 9 modules"), 1);

    Ux_korEditor* editor = host.createGUI(nullptr);
    ASSERT_NE(editor, nullptr);
    // A repeated request hands back the same editor; the creation count of 1 and the single log
    // line confirm that none was built and dropped on the way.
    EXPECT_EQ(host.createGUI(nullptr), editor);
    EXPECT_EQ(services.editorsCreated, 1);
    EXPECT_EQ(log.count(KOR_LOG_VERBOSE, "Returning existing m_pGUI"), 1);
    auto* testEditor = static_cast<korTestEditor*>(editor);
    EXPECT_EQ(testEditor->panelsCreated, 1);
    EXPECT_GE(testEditor->repaints, 1);

    // Bank and program notices refill the header's lists.
    engine->OnBankChanged();
    engine->OnProgramLoaded();
    EXPECT_EQ(testEditor->header.refreshes, 2);

    // The host destroys the editor: the next request makes a new one.
    delete editor;
    EXPECT_EQ(host.getMainGUI(), nullptr);
    engine->OnBankChanged();  // no editor: nothing to reach
    // The earlier OnProgramLoaded call may have logged the same scope; after clearing, the count
    // of 1 belongs to the next call.
    log.clear();
    engine->OnProgramLoaded();  // the MIDI map is still checked
    EXPECT_EQ(log.countText("Entering scope \"korcGenericNative<float, 0>::verifyParamMap\""), 1);
    ASSERT_NE(host.createGUI(nullptr), nullptr);
    EXPECT_EQ(services.editorsCreated, 2);

    // The engine's own teardown of the editor.
    const int32_t before = korTestEditor::destroyedCount();
    engine->OnDestroyGUI();
    EXPECT_EQ(korTestEditor::destroyedCount(), before + 1);
    EXPECT_EQ(host.getMainGUI(), nullptr);
}

// Uses a second engine that is never put in the host's tables, so destroyEngines does not reach it
// and the test deletes it itself.
TEST_F(ProductEditorHooks, ModulePanelsAreMadeOnce) {
    auto* testEngine = new korTestVesk<float, 0>(&host);
    testEngine->postCtor(-1, -1);
    ASSERT_NE(testEngine->append("amp_01"), nullptr);
    Ux_korModulePanel* panel = testEngine->getModuleGUI(0, nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(testEngine->getModuleGUI(0, nullptr), panel);
    EXPECT_EQ(korProductStats().panelsCreated, 1);
    // The one panel goes with its engine, though the delete is made through a base class pointer.
    delete static_cast<korcGenericNative<float, 0>*>(testEngine);
    EXPECT_EQ(korProductStats().panelsDestroyed, 1);
}

TEST_F(ProductEditorHooks, DetailDialogOpensOnceAtATime) {
    korPanelStandIn panel;
    bool inner = false;
    auto* ferro = static_cast<FerroNative<float, 0>*>(engine);
    // Runs while the dialog is open and asks for another. The nested request answers true but adds
    // no title; if it opened a dialog, this callback would run again inside itself.
    services.onTweak = [&] {
        EXPECT_TRUE(ferro->isTweakDialogOpen());
        inner = host.openModuleTweak(&panel);
    };
    EXPECT_TRUE(host.openModuleTweak(&panel));
    EXPECT_TRUE(inner);
    EXPECT_FALSE(ferro->isTweakDialogOpen());
    ASSERT_EQ(services.tweakTitles.size(), 1u);
    EXPECT_EQ(services.tweakTitles[0], "Module Tweak GUI");
    // Cleared so the second opening does not nest, and because the lambda refers to locals of this
    // test while `services` lives on until the fixture goes.
    services.onTweak = nullptr;
    EXPECT_TRUE(host.openModuleTweak(&panel));
    EXPECT_EQ(services.tweakTitles.size(), 2u);
}

// Leaves out the editor services on purpose, so it stands outside the fixture that has them. The
// width is then 750, not the 767 seen with them.
TEST(ProductEditorNoGui, WithoutAGuiLayerThereIsNoEditor) {
    korMessageCapture boxes;
    korTestFolders folders;
    korTestHost host;
    createOurNativePlug(host);
    EXPECT_EQ(host.createGUI(nullptr), nullptr);
    korSize size;
    host.getGUISize(&size);
    EXPECT_EQ(size.width, 750);
    destroyEngines(host);
}

class korAboutRecorder : public korAboutBoxPresenter {
public:
    // Holds copies, so a request can be read after showAboutBox has returned.
    std::vector<korAboutBoxRequest> requests;
    void showAboutBox(const korAboutBoxRequest& r) override { requests.push_back(r); }
};

TEST_F(ProductLifecycle, AboutBoxLinesInBothPrecisions) {
    korAboutRecorder recorder;
    korSetAboutBoxPresenter(&recorder);
    for (const char* mode : {"no", "yes"}) {
        SCOPED_TRACE(mode);
        // The precision is chosen when the engine is created, so the mode is written first: "no"
        // gives float, "yes" double.
        korWriteQualityMode(folders, mode);
        korTestHost host;
        createOurNativePlug(host);
        const bool isDouble = std::string(mode) == "yes";
        host.OnOpenAbout(nullptr);
        ASSERT_EQ(recorder.requests.size(), 1u);
        // Copied because the clear that follows destroys the element; clearing lets the next round
        // expect exactly one request again.
        const korAboutBoxRequest r = recorder.requests[0];
        recorder.requests.clear();
        EXPECT_EQ(r.displayMs, 60000);
        EXPECT_EQ(r.showParentAfterMs, -1);
        EXPECT_EQ(r.picturePath, korAssetPath("skins/splash.jpg"));
        ASSERT_EQ(r.lines.size(), 10u);
        std::string text;
        EXPECT_EQ(r.lines[0], *host.getTitle(&text));
        EXPECT_EQ(r.lines[1], "Build date: " + korGetBuildDate());
        EXPECT_FALSE(r.lines[2].empty());
        EXPECT_EQ(r.lines[3], " ");
        // With a start position of 0, rfind can match only at index 0, so this tests for a prefix.
        EXPECT_EQ(r.lines[4].rfind("Built with ", 0), 0u);
        EXPECT_EQ(r.lines[5], std::string(isDouble ? "64 bit DSP" : "32 bit DSP") + " / " +
                                  korAboutBinaryArchitecture() + " binary");
        EXPECT_EQ(r.lines[6], " ");
        EXPECT_EQ(r.lines[7], *host.getLibraryCredits(&text));
        EXPECT_EQ(r.lines[8], " ");
        EXPECT_EQ(r.lines[9], *host.getCredits(&text));
        // The product's own list of thanks replaces the shorter one.
        std::string shorter;
        host.getCurrentEngine()->getCredits(&text);
        // The class-qualified call bypasses virtual dispatch and reaches FerroNative's own list,
        // while the call above gets the override of the most derived class.
        if (isDouble)
            static_cast<FerroNative<double, 1>*>(host.getDoubleEngine(0))->FerroNative<double, 1>::getCredits(&shorter);
        else
            static_cast<FerroNative<float, 0>*>(host.getFloatEngine(0))->FerroNative<float, 0>::getCredits(&shorter);
        EXPECT_GT(text.size(), shorter.size());
        EXPECT_EQ(*host.getUserGuideFile(&text), "userguide.pdf");
        destroyEngines(host);
    }
    // The presenter is a pointer to a local, so it is taken back before the recorder goes.
    korSetAboutBoxPresenter(nullptr);
}

}  // namespace
