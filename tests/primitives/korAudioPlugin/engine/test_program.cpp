// Programs and banks through the engine: selection, loading, saving and
// deleting, program file import, the bank image, program names and the
// preset timer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "kit/korCapture.h"
#include "korProgramTestSupport.h"
#include "primitives/korAudioPlugin/presets/korBankFile.h"
#include "primitives/korAudioPlugin/presets/korPresetManager.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

// Binary mode keeps newline bytes in a chunk from being translated on some platforms. The stream
// closes when the function returns, so a test can import the file straight afterwards.
void writeBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// getPreset hands over a buffer that the caller must release with delete[] as uint8_t. The bytes
// are copied into a vector before that, so the callers below have nothing to free. A failed call,
// or one that gives no data, yields an empty vector.
std::vector<uint8_t> chunkOf(Ux_miscNativeAccess& e) {
    void* data = nullptr;
    int32_t size = 0;
    if (!e.getPreset(&data, &size) || !data) return {};
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    delete[] static_cast<uint8_t*>(data);
    return bytes;
}

}  // namespace

class Program : public ::testing::Test {
protected:
    // The banks directory is made before newBank is called. The tests below rely on the two
    // checks: the new bank has a valid id and is already the current one, so they save and load
    // without selecting it first. A fatal failure here makes gtest skip the test body.
    void SetUp() override {
        std::filesystem::create_directories(folder.path() / "banks");
        bank = engine.newBank();
        ASSERT_GE(bank, 0);
        ASSERT_EQ(engine.getCurrentBank(), bank);
    }
    // Members are built in this order and destroyed in reverse. The data folder, the log capture
    // and the message capture are therefore in place before the engine is constructed, and they
    // outlive its destructor. Keep the engine below them.
    korTempDataFolder folder;
    korLogCapture log;
    korMessageCapture boxes;
    korProgramTestEngine<float, 0> engine;
    int32_t bank = -1;
};

TEST_F(Program, SaveLoadAndDeleteThroughTheCurrentBank) {
    auto& e = engine;
    e.add(KOR_TEST_SMALL)->gain = 7.0f;
    // A header value is changed along with the chain, so the load further down has to restore
    // both.
    e.setHeaderParameterFloat(KOR_CTRL_INPUT_LEVEL, -6.0f);
    // Position -1 leaves the choice to the engine, which takes 0 in this empty bank. Saving also
    // makes that position the current program.
    EXPECT_EQ(e.saveProgramToBank("Mine", bank, "Lead", -1), 0);
    EXPECT_EQ(e.getCurrentProgramId(), 0);
    // The chain is emptied so that the module found after loadProgram(0) can only have come from
    // the bank.
    e.deleteCurrentModules();

    EXPECT_TRUE(e.loadProgram(-1));  // changes nothing
    EXPECT_EQ(e.getModuleCount(), 0);
    EXPECT_TRUE(e.loadProgram(0));
    ASSERT_EQ(e.getModuleCount(), 1);
    EXPECT_FLOAT_EQ(e.module(0)->gain, 7.0f);
    EXPECT_FLOAT_EQ(e.getInputLevelDbValue(), -6.0f);
    std::string name;
    EXPECT_EQ(*e.getProgramNameText(&name), "Lead");
    EXPECT_STREQ(e.getProgramNameByIndex(0), "Lead");
    EXPECT_STREQ(e.getProgramNameByIndex(9), "<EMPTY>");

    // A chunk of the current program comes back on it; one that names no
    // program leaves none.
    std::vector<uint8_t> chunk = chunkOf(e);
    ASSERT_TRUE(e.setPreset(chunk.data(), static_cast<int32_t>(chunk.size()), false));
    EXPECT_EQ(e.getCurrentProgramId(), 0);
    // The tag is overwritten inside the chunk, whose length and module data stay as they were.
    // Only the program named differs between the two setPreset calls.
    korWriteChunkProgramTag(chunk.data(), chunk.size(), {});
    ASSERT_TRUE(e.setPreset(chunk.data(), static_cast<int32_t>(chunk.size()), false));
    EXPECT_EQ(e.getCurrentProgramId(), -1);

    // A free position loads the default program and still reports true.
    EXPECT_TRUE(e.loadProgram(40));
    // Before this load the chain held one module and the input level was -6 dB. Both go back to
    // their defaults, so a free position does not keep the previous sound.
    EXPECT_EQ(e.getModuleCount(), 0);
    EXPECT_FLOAT_EQ(e.getInputLevelDbValue(), 0.0f);

    // Loading position 40 replaced the chain, so program 0 is loaded again to give
    // deleteCurrentProgram a saved position to remove.
    EXPECT_TRUE(e.loadProgram(0));
    EXPECT_TRUE(e.deleteCurrentProgram(false));
    EXPECT_EQ(e.getCurrentProgramId(), -1);
    EXPECT_EQ(e.getModuleCount(), 0);
    EXPECT_FALSE(e.deleteCurrentProgram(false));  // none left to delete
    EXPECT_STREQ(e.getProgramNameByIndex(0), "<EMPTY>");
}

// A host's saved state comes back on the program it was saved on, under the
// name it had; bank records name no program; chunks that name none, or a
// program this engine has no bank for, leave no current program.
TEST_F(Program, AChunkComesBackOnTheProgramItWasSavedOn) {
    auto& e = engine;
    e.add(KOR_TEST_SMALL)->gain = 3.0f;
    // 31 bytes of the name end inside the second byte of the "é".
    const std::string longName = "Rhythm with a long name, cuts \xc3\xa9 here";
    ASSERT_EQ(e.saveProgramToBank("Mine", bank, longName, 5), 5);
    ASSERT_EQ(e.saveProgramToBank("Mine", bank, "Lead", 0), 0);
    std::vector<uint8_t> record;
    // The record is read directly from the bank, without going through getPreset. Only chunks made
    // for the host carry the position they came from.
    ASSERT_TRUE(e.getPresetManager()->getPresetContent(bank, 5, record, nullptr));
    EXPECT_EQ(korReadChunkProgramTag(record.data(), record.size()).program, -1) << "a bank record names no program";

    ASSERT_TRUE(e.loadProgram(5));
    const std::vector<uint8_t> saved = chunkOf(e);
    // Thirty bytes come before the "é", whose own two bytes are the 31st and 32nd. The tag
    // therefore keeps 30 bytes and not 31, which would leave half a character.
    const korChunkProgramTag tag = korReadChunkProgramTag(saved.data(), saved.size());
    EXPECT_EQ(tag.bank, bank);
    EXPECT_EQ(tag.program, 5);
    EXPECT_EQ(tag.name, "Rhythm with a long name, cuts ") << "cut before the character it would split";
    // newBank makes the new bank current. Starting each case from it shows whether the chunk
    // itself moved the engine back to the first bank.
    const int32_t other = e.newBank();
    ASSERT_GE(other, 0);

    // The tag is the input of a case. The program, bank and name after it are what the engine must
    // report once the chunk is set.
    struct Case {
        const char* what;
        korChunkProgramTag tag;  // written over the saved chunk's (bank -2: kept as saved)
        int32_t program, bank;
        std::string name;
    };
    // The first case expects the full name although the tag holds only its first 30 bytes, so the
    // engine must not simply take over a cut name. In the second case the tag's name differs from
    // the stored one, and the tag wins. In the last case KOR_BANK_MAX_RECORDS is itself the first
    // position outside the bank.
    const Case cases[] = {
        {"as saved, from another bank", {-2, 0, ""}, 5, bank, longName},
        {"renamed in the session", {bank, 5, "Mine now"}, 5, bank, "Mine now"},
        {"naming no program", {}, -1, other, ""},
        {"a bank this engine does not have", {200, 5, "Lead"}, -1, other, ""},
        {"a position past the bank's end", {bank, KOR_BANK_MAX_RECORDS, "Lead"}, -1, other, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first two cases leave the engine on the original bank, so it has to be moved away
        // again before each chunk is set.
        ASSERT_TRUE(e.selectBank(other));
        // Each case works on a fresh copy, because writing the tag changes the bytes in place and
        // the next case needs the saved ones.
        std::vector<uint8_t> chunk = saved;
        if (c.tag.bank != -2) korWriteChunkProgramTag(chunk.data(), chunk.size(), c.tag);
        ASSERT_TRUE(e.setPreset(chunk.data(), static_cast<int32_t>(chunk.size()), false));
        ASSERT_EQ(e.getModuleCount(), 1);
        EXPECT_FLOAT_EQ(e.module(0)->gain, 3.0f) << "the chain is the chunk's whatever it names";
        EXPECT_EQ(e.getCurrentProgramId(), c.program);
        EXPECT_EQ(e.getCurrentBank(), c.bank);
        std::string name;
        EXPECT_EQ(*e.getProgramNameText(&name), c.name);
    }
    // A chunk loaded from the bank is the position loaded, whatever it names.
    ASSERT_EQ(e.getPresetManager()->savePresetToBank("", bank, "Stored", 7, saved.data(),
                                                      static_cast<int32_t>(saved.size())), 7);
    // loadProgram works on the current bank, and the loop ended on the other one. The bytes stored
    // at 7 still carry a tag for position 5, so reporting 7 and "Stored" shows that the tag is
    // ignored on this path.
    ASSERT_TRUE(e.selectBank(bank));
    ASSERT_TRUE(e.loadProgram(7));
    EXPECT_EQ(e.getCurrentProgramId(), 7);
    std::string name;
    EXPECT_EQ(*e.getProgramNameText(&name), "Stored");
}

TEST_F(Program, SelectingBanks) {
    auto& e = engine;
    e.add(KOR_TEST_SMALL);
    ASSERT_EQ(e.saveProgramToBank("Mine", bank, "One", 3), 3);
    EXPECT_TRUE(e.selectBank(bank));
    EXPECT_EQ(e.getCurrentProgramId(), 3);  // same bank: kept
    // A bank that does not exist is refused with one logged error, and the engine stays on the
    // bank it had.
    EXPECT_FALSE(e.selectBank(200));
    EXPECT_EQ(log.count(KOR_LOG_ERROR, "Bank 200 does not exist"), 1);
    EXPECT_EQ(e.getCurrentBank(), bank);
    const int32_t other = e.newBank();
    ASSERT_GE(other, 0);
    EXPECT_EQ(e.getCurrentBank(), other);
    EXPECT_EQ(e.getCurrentProgramId(), -1);
}

TEST_F(Program, BankChunks) {
    auto& e = engine;
    e.add(KOR_TEST_SMALL);
    ASSERT_EQ(e.saveProgramToBank("Mine", bank, "One", 0), 0);
    void* data = nullptr;
    int32_t size = 0;
    EXPECT_TRUE(e.getBank(&data, &size));
    std::vector<uint8_t> image;
    ASSERT_TRUE(e.getPresetManager()->readBankFile(bank, image));
    // The sizes must match before memcmp runs, since it reads image.size() bytes from the engine's
    // buffer.
    ASSERT_EQ(static_cast<size_t>(size), image.size());
    EXPECT_EQ(std::memcmp(data, image.data(), image.size()), 0);
    delete[] static_cast<uint8_t*>(data);

    // The smallest image accepted is a bare header of 1032 bytes, with the version as a
    // little-endian integer at its start. One byte less fails on length. The version 3 image has
    // the full 1032 bytes, so it passes the length check and fails on its version alone.
    std::vector<uint8_t> bytes(1032, 0);
    korPutLE<int32_t>(bytes.data(), 2);
    EXPECT_TRUE(e.setBank(bytes.data(), 1032));
    EXPECT_FALSE(e.setBank(bytes.data(), 1031));
    EXPECT_EQ(log.count(KOR_LOG_ERROR, "setBank data is less than header of bank"), 1);
    korPutLE<int32_t>(bytes.data(), 3);
    EXPECT_FALSE(e.setBank(bytes.data(), 1032));
    EXPECT_EQ(log.count(KOR_LOG_ERROR, "setBank data version (3) is not current version (2)"), 1);
}

// The bank image a host hands over lands in a file of the engine's own,
// which goes with the engine: no two engines share one, none stays behind.
TEST_F(Program, BankChunkFilesBelongToOneEngineAndGoWithIt) {
    // Searching with rfind from position 0 can match only at the start of the name, so this is a
    // prefix test. The bank made in SetUp lies in the same directory and must not be counted.
    auto tempFiles = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "banks")) {
            const std::string n = entry.path().filename().string();
            if (n.rfind("temp.", 0) == 0) names.push_back(n);
        }
        return names;
    };
    std::vector<uint8_t> bytes(2000, 0x5a);
    korPutLE<int32_t>(bytes.data(), 2);
    ASSERT_TRUE(engine.setBank(bytes.data(), 2000));
    // The second image is shorter than the first. The final size check of 1500 bytes would fail if
    // the old 2000-byte file had been kept or only partly overwritten.
    ASSERT_TRUE(engine.setBank(bytes.data(), 1500));  // replaces its own file
    ASSERT_EQ(tempFiles().size(), 1u);
    {
        // The second engine lives only in this block. Its destructor has to remove its file before
        // the directory is listed again.
        korProgramTestEngine<float, 0> second;
        ASSERT_TRUE(second.setBank(bytes.data(), 1032));
        const auto both = tempFiles();
        ASSERT_EQ(both.size(), 2u);
        EXPECT_NE(both[0], both[1]);
    }
    const auto left = tempFiles();
    ASSERT_EQ(left.size(), 1u);
    // The first engine last wrote 1500 bytes and the second wrote 1032, so the size tells whose
    // file is left.
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "banks" / left[0]), 1500u);
}

TEST_F(Program, ImportingProgramFiles) {
    auto& e = engine;
    e.add(KOR_TEST_SMALL)->gain = 3.0f;
    void* data = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(e.getPreset(&data, &size));
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    delete[] static_cast<uint8_t*>(data);
    uint8_t nameField[KOR_BANK_NAME_SIZE] = {};
    korBankNameToField(nameField, "Imported");
    // One valid file is built in memory, and each broken variant below is a copy of it with a
    // single thing changed. A refusal can then be traced to that change.
    const std::vector<uint8_t> file = korMakePresetFile(nameField, chunk.data(), size);
    const auto dir = folder.path();

    writeBytes(dir / "good.p", file);
    EXPECT_EQ(e.importProgramFile((dir / "good.p").string(), -1), 0);
    EXPECT_STREQ(e.getProgramNameByIndex(0), "Imported");

    // The version is the integer at offset 0, and 2 is not the version that a program file
    // carries.
    auto version = file;
    korPutLE<int32_t>(version.data(), 2);
    writeBytes(dir / "version.p", version);
    auto longer = file;
    korPutLE<int32_t>(longer.data() + 516, size + 1);  // more than the file holds
    writeBytes(dir / "longer.p", longer);
    auto huge = file;
    // The length at offset 516 becomes the largest int32_t. Adding a header size to it in 32 bits
    // would overflow, so this case covers a length check that "longer.p", just one byte over, does
    // not.
    korPutLE<int32_t>(huge.data() + 516, 0x7fffffff);
    writeBytes(dir / "huge.p", huge);
    // The length field covers bytes 516 to 519. A file of 519 bytes ends one byte before it is
    // complete.
    writeBytes(dir / "short.p", std::vector<uint8_t>(file.begin(), file.begin() + 519));

    // A null box means that the import must fail without showing a message.
    struct Case {
        const char* file;
        const char* box;
    };
    const Case cases[] = {{"version.p", "Wrong file format version."},
                          {"longer.p", "File is corrupt."},
                          {"huge.p", "File is corrupt."},
                          {"short.p", nullptr},
                          {"missing.p", nullptr}};
    for (const Case& c : cases) {
        // The capture keeps the boxes of earlier cases, so each case compares with the count taken
        // just before it.
        const int32_t before = boxes.count();
        EXPECT_EQ(e.importProgramFile((dir / c.file).string(), -1), -1) << c.file;
        if (c.box) {
            ASSERT_EQ(boxes.count(), before + 1) << c.file;
            EXPECT_EQ(boxes.boxes().back().text, c.box);
        } else {
            EXPECT_EQ(boxes.count(), before) << c.file;
        }
    }
    // Position 1 is the next free one after the good import. It is still empty, so no failed
    // import left a program behind.
    EXPECT_STREQ(e.getProgramNameByIndex(1), "<EMPTY>");
}

TEST_F(Program, NamesAreCutToTheDestinationAndKeptPerEngine) {
    auto& e = engine;
    e.setProgramName("A program name far longer than a host buffer");
    char small[8];
    // The buffer is filled with 'x' so that a missing terminator would show. Eight bytes hold
    // seven characters and the terminator.
    std::memset(small, 'x', sizeof small);
    e.getProgramName(small, sizeof small);
    EXPECT_STREQ(small, "A progr");
    char host[64];
    std::memset(host, 'x', sizeof host);
    // Without a size argument the engine assumes a destination of 24 bytes, not the 64 that are
    // really there: 23 characters and the terminator.
    e.getProgramName(host);
    EXPECT_EQ(std::strlen(host), 23u);
    e.setProgramName(nullptr);
    e.getProgramName(host, sizeof host);
    EXPECT_STREQ(host, "");

    const std::string longName(200, 'n');
    e.add(KOR_TEST_SMALL);
    ASSERT_EQ(e.saveProgramToBank("Mine", bank, longName, 0), 0);
    ASSERT_EQ(e.saveProgramToBank("Mine", bank, "Second", 1), 1);
    korProgramTestEngine<float, 0> other;
    ASSERT_TRUE(other.selectBank(bank));
    // Both pointers are held across both calls. If the engines shared one name buffer, the second
    // call would overwrite the first name. The 200-character name comes back as 127 characters.
    const char* mine = e.getProgramNameByIndex(0);
    const char* theirs = other.getProgramNameByIndex(1);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(std::strlen(mine), 127u);
    EXPECT_STREQ(theirs, "Second");
    // A destination of size 0 has no room even for a terminator, so the call reports false.
    EXPECT_FALSE(e.getProgramNameByIndex(1, host, 0));
}

TEST_F(Program, PresetTimer) {
    auto& e = engine;
    // Anything logged during SetUp is dropped, so the counts below belong to the timer alone.
    log.clear();
    // A timer that was never started is not too close, and the question leaves no log entry.
    EXPECT_FALSE(e.testPresetTimerTooClose(1000));
    EXPECT_EQ(log.countText("testPresetTimerTooClose"), 0);
    e.startPresetTimer();
    EXPECT_TRUE(e.testPresetTimerTooClose(1000));
    EXPECT_EQ(log.count(KOR_LOG_WARNING, "testPresetTimerTooClose too close"), 1);
    // Elapsed time cannot be below -10, so a running timer answers false here and logs a status
    // line instead of a warning.
    EXPECT_FALSE(e.testPresetTimerTooClose(-10));
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "testPresetTimerTooClose says"), 1);
}

namespace {

// File selector answers from a script; records the wildcards and titles.
class ScriptedServices : public korEditorServices {
public:
    // Every file selector call returns this text. An empty text stands for a cancelled dialog.
    std::string answer;
    std::vector<std::string> asked;
    Ux_korEditor* createEditor(Ux_miscNativeAccess*, wxWindow*) override { return nullptr; }
    Ux_korMidiMapDialog* createMidiMapDialog(wxWindow*) override { return nullptr; }
    void runModuleTweak(Ux_korModulePanel*, const std::string&) override {}
    std::string selectFile(wxWindow*, bool forSave, const std::string&, const std::string&,
                           const std::string& wildcard, const std::string& title) override {
        // Direction, wildcard and title are joined into one string, so a single vector comparison
        // checks all three along with the order of the calls.
        asked.push_back(std::string(forSave ? "save " : "load ") + wildcard + " " + title);
        return answer;
    }
    std::string getHomeDir() override { return "/home"; }
    std::string translate(const char* text) override { return text; }
    int32_t getScrollbarWidth() override { return 16; }
};

// The services pointer is shared by the whole process. Clearing it in the destructor also covers a
// test that returns early from a failed ASSERT, which would otherwise leave the pointer on a dead
// local object.
class ServicesInstalled {
public:
    explicit ServicesInstalled(korEditorServices* s) { korSetEditorServices(s); }
    ~ServicesInstalled() { korSetEditorServices(nullptr); }
};

}  // namespace

TEST_F(Program, ExportAndImportThroughTheFileSelector) {
    auto& e = engine;
    ScriptedServices services;
    // Declared after the services, so it is destroyed first and the pointer is cleared while they
    // still exist.
    ServicesInstalled installed(&services);
    e.add(KOR_TEST_SMALL)->gain = 9.0f;
    // The program goes to position 2, leaving 0 and 1 free for the import further down.
    ASSERT_EQ(e.saveProgramToBank("Mine", bank, "Solo", 2), 2);
    const auto dir = folder.path();

    // The bank file gets the extension "bank", whatever the user typed.
    services.answer = (dir / "out.txt").string();
    EXPECT_TRUE(e.exportBank());
    EXPECT_TRUE(std::filesystem::exists(dir / "out.bank"));
    // With Shift each program becomes its own file under the path's stem.
    boxes.gui().setShiftDown(true);
    services.answer = (dir / "each.bank").string();
    EXPECT_TRUE(e.exportBank());
    boxes.gui().setShiftDown(false);
    EXPECT_TRUE(std::filesystem::exists(dir / "each_02_Solo."));

    services.answer = (dir / "solo.x").string();
    // The current program is the one exported, still position 2. The typed extension "x" is
    // replaced by the one passed in.
    EXPECT_TRUE(e.exportProgram("prog"));
    EXPECT_TRUE(std::filesystem::exists(dir / "solo.prog"));

    // Import as a new position (the question answered No).
    boxes.queueAnswer(KOR_MB_NO);
    // With No as the answer the import does not overwrite program 2. It takes the first free
    // position, 0, and the name comes from the file.
    services.answer = (dir / "solo.prog").string();
    EXPECT_EQ(e.importProgram("prog"), 0);
    EXPECT_STREQ(e.getProgramNameByIndex(0), "Solo");
    const std::vector<std::string> asked = {"save bank Exporting bank ID " + std::to_string(bank) + "...",
                                            "save bank Exporting bank ID " + std::to_string(bank) + "...",
                                            "save prog Exporting program ID 2...",
                                            "load prog Importing program as new ID -1..."};
    // The comparison is made before the cancelled calls, because those would be recorded as well.
    EXPECT_EQ(services.asked, asked);

    // Cancelled: nothing happens.
    services.answer.clear();
    EXPECT_EQ(e.importProgram("prog"), -1);
    EXPECT_FALSE(e.exportProgram("prog"));
}
