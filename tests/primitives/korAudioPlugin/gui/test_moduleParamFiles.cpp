// Module parameter files and reset on a face of a real module: the file is
// the module's short block byte for byte, it loads back through the face's
// selector, a file of any other length is refused and leaves the module
// alone, and reset brings the defaults back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <wx/textctrl.h>

#include "korDialogTestSupport.h"
#include "korEditorTestSupport.h"
#include "primitives/korAudioPlugin/core/korPresetHeader.h"
#include "primitives/korAudioPlugin/gui/korFileSelector.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korAudioPlugin/gui/korModuleParamFiles.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korPushButton/korPushButton.h"
#include "tests/guikit/korGuiKit.h"
#include "tests/kit/korCapture.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kLevel = 113;  // the compressor's output level

// Copies the short block into a string so that two module states compare with == and one can be
// held against a file's bytes. The length is passed explicitly, so zero bytes inside the block are
// kept.
std::string blockOf(Ux_miscCoreAccess* m) {
    const int32_t n = m->getPresetBlockSize(KOR_PRESET_BLOCK_SHORT);
    auto b = m->getPresetBlock(KOR_PRESET_BLOCK_SHORT);
    return std::string(reinterpret_cast<const char*>(b.get()), static_cast<size_t>(n));
}

// Binary mode keeps the bytes as stored. A file that does not open gives an empty string, because
// the stream iterator then starts at its end.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Holds an editor whose chain has one compressor2 module, and that module's face. Both are plain
// pointers taken from the engine, so they are of use only until TearDown clears the chain.
class ParamFiles : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        frame->SetClientSize(800, 600);
        // Files left by an earlier run would show up in the selector's list and in the exact
        // folder listing the first test ends with.
        fs::remove_all(korModuleParamFolder());
        engine.createGUI(frame);
        module = engine.append("compressor2");
        // A fatal failure in SetUp skips the test body but still runs TearDown, so the bodies may
        // use module and face without checking them.
        ASSERT_NE(module, nullptr);
        korGuiRunUntilIdle();
        face = dynamic_cast<korModulePanel*>(engine.getModuleGUI(0, engine.editor()));
        ASSERT_NE(face, nullptr);
    }
    void TearDown() override {
        // The GUI goes first, while the module its face was built over is still in the chain.
        engine.OnDestroyGUI();
        engine.clearChain();
        fs::remove_all(korModuleParamFolder());
        korGuiAppFixture::TearDown();
    }
    // Runs a face handler whose selector the steps drive.
    void withSelector(void (korModulePanel::*handler)(wxCommandEvent&), std::function<void(korFileSelector&)> steps) {
        korModalWatchdog watchdog;
        bool ran = false;
        // The steps are registered before the handler is called, since the handler does not return
        // while its selector is open. The steps must close the selector themselves, here by OnOk,
        // OnCancel or activateItem.
        korInsideNextModal([&] {
            korFileSelector* s = korFindModalDialog<korFileSelector>();
            // A failed ASSERT returns only from this lambda. The flag then stays false and the
            // check after the handler reports it as well.
            ASSERT_NE(s, nullptr);
            ran = true;
            steps(*s);
        });
        wxCommandEvent e;
        (face->*handler)(e);
        // Stays false when the handler opens no selector, so a test cannot pass with its steps
        // left out.
        EXPECT_TRUE(ran);
        EXPECT_FALSE(watchdog.fired);
    }
    korEditorTestEngine engine;
    Ux_miscCoreAccess* module = nullptr;
    korModulePanel* face = nullptr;
};

TEST_F(ParamFiles, SavedFileIsTheBlockAndLoadsBackThroughTheSelector) {
    // Taken before anything is changed: this is what the module must return to after the reset.
    const std::string defaults = blockOf(module);
    module->setParameterFloat(kLevel, 4.0f);
    module->setEnabled(false);
    module->setChannelMode(1);
    const std::string saved = blockOf(module);
    // If the three changes did not reach the block, the comparisons after reset and load would
    // prove nothing, so the test stops here.
    ASSERT_NE(saved, defaults);

    withSelector(&korModulePanel::OnSavePreset, [](korFileSelector& s) {
        EXPECT_FALSE(s.isLoadMode());
        EXPECT_EQ(s.GetTitle(), "Save module parameters");
        EXPECT_EQ(s.getRootFolder(), korModuleParamFolder());
        EXPECT_EQ(s.getForcedExtension(), ".compressor2");
        // The typed extension is replaced, not extended: "mysound.txt" is written as
        // "mysound.compressor2".
        s.getNameField()->SetValue("mysound.txt");
        wxCommandEvent e;
        s.OnOk(e);
    });
    const std::string path = korModuleParamFolder() + "/mysound.compressor2";
    ASSERT_TRUE(fs::exists(path)) << "the extension becomes the registry name";
    EXPECT_FALSE(fs::exists(korModuleParamFolder() + "/mysound.txt"));
    EXPECT_EQ(fileBytes(path), saved) << "the file is the short block, byte for byte";
    // A neighbour with another extension, which the load list below must leave out and the
    // cancelled save must leave in place.
    std::ofstream(korModuleParamFolder() + "/other.delay") << "not ours";

    wxCommandEvent reset;
    face->OnResetPreset(reset);
    EXPECT_EQ(blockOf(module), defaults);
    EXPECT_TRUE(module->isActive());
    // Starts away from the expected 0, so a call that returned true without filling it in would
    // still fail.
    float resetDb = 1;
    ASSERT_TRUE(module->getParameterFloat(275, &resetDb));
    EXPECT_EQ(resetDb, 0.0f);
    auto* enable = dynamic_cast<korPushButton*>(face->getEnableSwitch());
    ASSERT_NE(enable, nullptr);
    EXPECT_TRUE(enable->getState()) << "the face shows the module enabled at once";

    // Set after the reset and before the load, so the 3 dB read back below shows that loading
    // leaves this parameter as it was.
    module->setParameterFloat(275, 3.0f);  // the output adjust is not in the file
    withSelector(&korModulePanel::OnLoadPreset, [](korFileSelector& s) {
        EXPECT_TRUE(s.isLoadMode());
        EXPECT_EQ(s.GetTitle(), "Load module parameters");
        const std::vector<std::string> labels = s.getItemLabels();
        // The folder holds two files and one label is expected, with two spaces after the name. On
        // a mismatch the lambda returns before any item is activated.
        ASSERT_EQ(labels, std::vector<std::string>{"mysound  "}) << "only files of this module, extension hidden";
        s.activateItem(0);
    });
    EXPECT_EQ(blockOf(module), saved);
    EXPECT_FALSE(module->isActive());
    EXPECT_EQ(module->getChannelMode(), 1);
    EXPECT_FALSE(enable->getState()) << "the face is refreshed after the load";
    float db = 0;
    ASSERT_TRUE(module->getParameterFloat(275, &db));
    EXPECT_FLOAT_EQ(db, 3.0f);

    // Cancelled: nothing written, nothing loaded.
    withSelector(&korModulePanel::OnSavePreset, [](korFileSelector& s) {
        wxCommandEvent e;
        s.OnCancel(e);
    });
    // A set makes the comparison independent of the order in which the directory is walked.
    std::set<std::string> files;
    for (const auto& f : fs::directory_iterator(korModuleParamFolder())) files.insert(f.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"mysound.compressor2", "other.delay"}));
}

TEST_F(ParamFiles, OnlyAFileOfExactlyTheBlockLengthIsTaken) {
    const int32_t n = module->getPresetBlockSize(KOR_PRESET_BLOCK_SHORT);
    module->setParameterFloat(kLevel, -3.0f);
    const std::string before = blockOf(module);
    // Another module's settings of the same length load (the format has no version).
    std::string other = before;
    // The settings to load must differ from the module's present ones, or a successful load could
    // not be told from no load at all.
    other[0] = 0;  // bypassed
    other[1] = 0;
    // One byte short, one byte long, empty, then exact. The exact length comes last because it
    // changes the module, and the three refusals before it compare with the block taken at the
    // start.
    for (const int32_t length : {n - 1, n + 1, 0, n}) {
        SCOPED_TRACE(length);
        const std::string path = korModuleParamFolder() + "/f.compressor2";
        std::string bytes = other;
        // Cuts the text for n - 1 and 0, adds a single 0x55 for n + 1 and leaves it alone for n.
        bytes.resize(static_cast<size_t>(length), '\x55');
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        // Both captures live for one pass, so the counts below belong to this one load.
        korLogCapture log;
        korMessageCapture boxes;
        const korParamFileLoad result = korLoadModuleParamFile(module, &engine, path);
        if (length != n) {
            EXPECT_EQ(result, korParamFileLoad::wrongLength);
            EXPECT_EQ(blockOf(module), before) << "the module keeps its settings";
            EXPECT_EQ(log.count(KOR_LOG_WARNING, "File length is " + std::to_string(length) + ", should be " +
                                                     std::to_string(n)),
                      1);
            ASSERT_EQ(boxes.count(), 1);
            EXPECT_EQ(boxes.boxes()[0].text,
                      "Could not open file:\n" + path + "\n\nParameter file format may have changed.");
            // Only the low byte is compared, so flags in the higher bits of the style do not
            // matter here.
            EXPECT_EQ(boxes.boxes()[0].style & 0xFF, KOR_MB_OK) << "an OK box";
        } else {
            EXPECT_EQ(result, korParamFileLoad::loaded);
            EXPECT_EQ(blockOf(module), bytes);
            EXPECT_EQ(boxes.count(), 0);
        }
    }
    // A fresh capture for the missing file: the failure is told by the return value and not by a
    // box.
    korMessageCapture boxes;
    EXPECT_EQ(korLoadModuleParamFile(module, &engine, korModuleParamFolder() + "/none.compressor2"),
              korParamFileLoad::cannotOpen);
    EXPECT_EQ(boxes.count(), 0) << "a file that cannot be opened says nothing";
}

TEST_F(ParamFiles, FileNamesTakeTheRegistryNameAsExtension) {
    struct Case {
        const char* typed;
        const char* written;
    };
    // What follows the last dot is replaced, so "a.b.c" becomes "a.b.delay". A name without a dot
    // gets the extension added, and one that already has it is not given a second.
    for (const Case c : {Case{"/x/mysound.txt", "/x/mysound.delay"}, Case{"/x/clean", "/x/clean.delay"},
                         Case{"/x/a.b.c", "/x/a.b.delay"}, Case{"/x/clean.delay", "/x/clean.delay"}})
        EXPECT_EQ(korModuleParamFileName(c.typed, "delay"), c.written) << c.typed;
}

}  // namespace
