// Every stored file on a full disk: a child process whose file-size limit
// (RLIMIT_FSIZE) is far below the file's size saves the preferences, the
// options, a bank and the live state. Each save fails, and the old file
// reads back byte for byte, with no temporary left beside it.
#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/korCapture.h"
#include "korProgramTestSupport.h"
#include "primitives/korAudioPlugin/presets/korPresetManager.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korPref/korPref.h"
#include "primitives/sessionlog/korFile.h"
#include "tests/kit/korTestFiles.h"

namespace {

constexpr size_t kLimit = 4096;

int withFullDisk(const std::function<int()>& body) { return korRunWithFileSizeLimit(kLimit, body); }

std::vector<std::string> leftovers(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        if (n.find(".tmp") != std::string::npos || n.find(".new") != std::string::npos) names.push_back(n);
    }
    return names;
}

}  // namespace

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder.path() / "banks");
        bank = engine.newBank();
        ASSERT_GE(bank, 0);
    }
    // The file's bytes before and after a save in the child that must fail.
    void expectSaveFailsAndKeeps(const std::string& path, const std::function<bool()>& save) {
        const std::vector<uint8_t> before = korReadFileBytes(path);
        ASSERT_GT(before.size(), kLimit) << path;
        EXPECT_EQ(withFullDisk([&] { return save() ? 1 : 0; }), 0) << "the save reported success";
        EXPECT_EQ(korReadFileBytes(path), before) << path;
        EXPECT_TRUE(leftovers(folder.path()).empty());
    }
    korTempDataFolder folder;
    korLogCapture log;
    korMessageCapture boxes;
    korProgramTestEngine<float, 0> engine;
    int32_t bank = -1;
};

TEST_F(FullDisk, PreferencesKeepTheOldFile) {
    const std::string path = (folder.path() / "preferences.dat").string();
    {
        korPref prefs(path);
        for (int i = 0; i < 50; ++i) prefs.setString("device " + std::to_string(i), "hw:" + std::to_string(i));
        ASSERT_TRUE(prefs.save());
    }
    expectSaveFailsAndKeeps(path, [&] {
        korPref prefs(path);
        prefs.setInt("audio samplerate", 96000);
        const bool saved = prefs.save();
        prefs.setFile("");  // no second save from the destructor
        return saved;
    });
    // And the next start reads it whole.
    korPref again(path);
    EXPECT_EQ(again.entryCount(), 50u);
    EXPECT_EQ(again.getString("device 49", ""), "hw:49");
}

TEST_F(FullDisk, OptionsKeepTheOldFile) {
    std::string text = "[options]\r\n";
    for (int i = 0; i < 400; ++i) text += "key " + std::to_string(i) + " = value " + std::to_string(i) + "\r\n";
    folder.writeOptions(text);
    expectSaveFailsAndKeeps(folder.options(), [&] {
        engine.writeOptionBool("log", true);
        // The writer reports nothing: the file tells.
        return korReadFileBytes(folder.options()) != std::vector<uint8_t>(text.begin(), text.end());
    });
}

TEST_F(FullDisk, BanksKeepTheOldFile) {
    auto* m = engine.add(KOR_TEST_SMALL);
    ASSERT_NE(m, nullptr);
    for (int p = 0; p < 8; ++p) ASSERT_EQ(engine.saveProgramToBank("Mine", bank, "P" + std::to_string(p), p), p);
    const std::string path = engine.getPresetManager()->getBankPath(bank);
    expectSaveFailsAndKeeps(path, [&] { return engine.saveProgramToBank("Mine", bank, "Ninth", 9) >= 0; });
}

TEST_F(FullDisk, LiveStateKeepsTheOldFile) {
    const std::string path = (folder.path() / "live_preset.dat").string();
    std::vector<uint8_t> old(20000);
    for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(korFile::Replace(path, old.data(), old.size()));
    expectSaveFailsAndKeeps(path, [&] {
        std::vector<uint8_t> fresh(30000, 0x11);
        return korFile::Replace(path, fresh.data(), fresh.size());
    });
}
