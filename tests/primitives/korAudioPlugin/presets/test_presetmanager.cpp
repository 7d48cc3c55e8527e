/*
 * Runs korPresetManager on bank files that Bank writes byte by byte in a scratch folder, then
 * compares its answers and the files it leaves with expected bytes built the same way. The manager
 * reads the folder when it is created, so a test puts its files first and calls open() after; a
 * file put later needs buildCache(). Log and message box captures have to exist before the calls
 * whose output they count. Later tests cover single program files, the shared manager and saves
 * from two threads.
 */
#include <gtest/gtest.h>

#include "tests/kit/korTestFiles.h"

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/korCapture.h"
#include "presetTestUtil.h"
#include "primitives/korAudioPlugin/presets/korBankFile.h"
#include "primitives/korAudioPlugin/presets/korPresetManager.h"
#include "primitives/korMessage/korMessage.h"

using namespace kortest;

namespace {

// Lowest byte first. The cast to unsigned lets negative values such as a size of -600 go out as
// their two's complement bytes.
void putInt(std::vector<uint8_t>& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// A 512-byte name field of ASCII text in UTF-32 big-endian.
void putName(std::vector<uint8_t>& b, const std::string& s) {
    for (size_t i = 0; i < 128; ++i) {
        // At most 127 characters are taken, so the last of the 128 places is zero even for a long
        // name.
        const uint8_t c = i < s.size() && i < 127 ? static_cast<uint8_t>(s[i]) : 0;
        b.insert(b.end(), {0, 0, 0, c});
    }
}

// Bank file bytes written by hand, independent of the code under test.
struct Bank {
    std::vector<uint8_t> bytes;
    // The header is 4 + 4 + 512 + 512 = 1032 bytes. Its id is separate from the number in the file
    // name and stays 0 unless a test sets it; a reserved value other than zero shows whether a
    // rewrite keeps those bytes.
    Bank(const std::string& name, int32_t id = 0, int32_t version = 2, uint8_t reserved = 0) {
        putInt(bytes, version);
        putInt(bytes, id);
        putName(bytes, name);
        bytes.insert(bytes.end(), 512, reserved);
    }
    Bank& add(int32_t id, const std::string& name, const std::vector<uint8_t>& payload) {
        return addDeclared(id, name, payload, static_cast<int32_t>(payload.size()));
    }
    // The size field is written as given and need not match the payload, which is how the damaged
    // records are made. A record head takes 4 + 512 + 4 = 520 bytes.
    Bank& addDeclared(int32_t id, const std::string& name, const std::vector<uint8_t>& payload, int32_t declared) {
        putInt(bytes, id);
        putName(bytes, name);
        putInt(bytes, declared);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return *this;
    }
};

// Length and seed both depend on the id, so a payload stored under the wrong id is noticed.
// payload(5) has 45 bytes, payload(2) has 42; the literal sizes passed to savePresetToBank below
// must agree with this.
std::vector<uint8_t> payload(int32_t id, size_t n = 40) { return randomBytes(n + static_cast<size_t>(id), static_cast<uint32_t>(id + 1)); }

// Gives each test its own folder with a banks subfolder, where files are named by bank number. The
// manager receives the parent folder, and with the usual threshold of 64 the banks below 64 are
// factory banks.
class PresetManagerTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dir.path() + "/banks"); }
    std::string bankPath(int id) const { return dir.path() + "/banks/" + std::to_string(id) + ".bank"; }
    void put(int id, const Bank& b) { writeFile(bankPath(id), b.bytes); }
    void putRaw(const std::string& name, const std::vector<uint8_t>& b) { writeFile(dir.path() + "/banks/" + name, b); }
    std::unique_ptr<korPresetManager> open(int32_t threshold = 64) {
        return std::make_unique<korPresetManager>(threshold, dir.path());
    }
    // Lists the ids as cached, with order and duplicates kept, so a test can tell file order from
    // sorted order.
    std::vector<int32_t> ids(korPresetManager& m, int32_t bank) {
        std::vector<int32_t> out;
        for (const auto& e : m.getCachedPresetNames(bank)) out.push_back(e.presetId);
        return out;
    }
    ScratchDir dir;
};

}  // namespace

TEST_F(PresetManagerTest, EmptyFolder) {
    auto m = open();
    EXPECT_TRUE(m->getCachedBankNames().empty());
    EXPECT_EQ(m->getPresetsInBank(64), 0);
    EXPECT_EQ(m->getPresetName(64, 0), "<EMPTY>");
    EXPECT_FALSE(m->checkBankID(0));
    EXPECT_EQ(m->getFirstAvailableBankID(), -1);
    // With no banks to work on, failures are reported as -1, counts as 0 and names as "<EMPTY>";
    // nothing throws.
    EXPECT_EQ(m->deleteBank(64), -1);
}

TEST_F(PresetManagerTest, CacheQueries) {
    put(0, Bank("Factory").add(0, "F0", payload(0)));
    put(64, Bank("Mine").add(5, "Five", payload(5)).add(0, "Zero", payload(0)).add(9, "Nine", payload(9)).add(5, "Dup", payload(1)));
    put(70, Bank("Headers only"));
    // The numbers 256 and -1 lie just outside the range 0 to 255, so three of the five files are
    // listed, although the contents of these two are well formed.
    putRaw("256.bank", Bank("Too high").add(0, "x", payload(0)).bytes);
    putRaw("-1.bank", Bank("Negative").bytes);
    auto m = open();

    const auto banks = m->getCachedBankNames();
    ASSERT_EQ(banks.size(), 3u);
    EXPECT_EQ(banks[0].bankName, "Factory");
    EXPECT_EQ(banks[1].bankId, 64);
    EXPECT_EQ(banks[2].bankName, "Headers only");
    // Available means present here: the lowest bank that exists, not a free number.
    EXPECT_EQ(m->getFirstAvailableBankID(), 0);
    EXPECT_TRUE(m->checkBankID(70));
    EXPECT_FALSE(m->checkBankID(-1));
    EXPECT_FALSE(m->checkBankID(256));

    EXPECT_EQ(ids(*m, 64), (std::vector<int32_t>{5, 0, 9, 5}));  // file order
    EXPECT_EQ(m->getPresetsInBank(64), 4);
    EXPECT_EQ(m->getPresetsInBank(70), 0);
    EXPECT_EQ(m->getPresetName(64, 5), "Five");  // the first of two
    EXPECT_EQ(m->getPresetName(64, 3), "<EMPTY>");

    // Steps go by id, not by file order, over 0, 5 and 9. From 5 the next is 9, although 0 follows
    // it in the file. At either end the id stays, and a start that no record holds, -1 or 200,
    // moves to the nearest id in that direction.
    struct Step {
        int32_t from;
        bool next;
        int32_t expect;
    } steps[] = {{5, true, 9}, {9, true, 9}, {-1, true, 0}, {5, false, 0}, {0, false, 0}, {200, false, 9}};
    for (const auto& s : steps) EXPECT_EQ(m->getPresetIDNextPrev(64, s.from, s.next), s.expect) << s.from << s.next;
}

TEST_F(PresetManagerTest, DamagedBanks) {
    // Has to stand before open(), because the errors counted below are logged while the cache is
    // built.
    korLogCapture log;
    put(64, Bank("Old", 0, 1));                                                  // outdated version
    const auto shortBank = Bank("Short").bytes;
    // 1000 bytes end inside the 1032-byte header.
    putRaw("65.bank", std::vector<uint8_t>(shortBank.begin(), shortBank.begin() + 1000));
    // After the 520-byte head, a size of -600 would lead a reader to 80 bytes before the record's
    // own start. Reading has to stop there, so record 2 is lost too.
    put(66, Bank("Back").add(0, "ok", payload(0)).addDeclared(1, "bad", payload(1), -600).add(2, "lost", payload(2)));
    put(67, Bank("Cut").add(0, "ok", payload(0)).addDeclared(1, "cut", payload(1), 100000));
    Bank many("Many");
    // 130 records, two more than a bank may hold; ids 0 and 1 come twice so that each id stays
    // below 128. The cache must stop at 128 records.
    for (int i = 0; i < 130; ++i) many.add(i % 128, "p" + std::to_string(i), {uint8_t(i)});
    put(68, many);
    auto m = open();

    EXPECT_FALSE(m->checkBankID(64));
    EXPECT_FALSE(m->checkBankID(65));
    EXPECT_TRUE(m->checkBankID(66));
    EXPECT_EQ(ids(*m, 66), (std::vector<int32_t>{0}));  // stops at the impossible size
    EXPECT_EQ(ids(*m, 67), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(m->getPresetsInBank(68), 128);
    EXPECT_EQ(log.count(KOR_LOG_ERROR, "Bank " + bankPath(64) + " corrupt or outdated"), 1);
    EXPECT_EQ(log.count(KOR_LOG_ERROR, "Bank " + bankPath(65) + " corrupt or outdated"), 1);
    EXPECT_EQ(log.count(KOR_LOG_ERROR, "Bank " + bankPath(66) + " may be corrupt"), 1);
    // Bank 66 alone gives this message so far. The cut record of bank 67 is reported when its
    // content is asked for, as checked below.
    EXPECT_EQ(log.count(KOR_LOG_ERROR, "may be corrupt"), 1);
    EXPECT_EQ(log.count(KOR_LOG_VERBOSE, "No bank numbered \"69\""), 1);

    // The cut program is listed but cannot be read; the chunk comes back empty.
    korAlignedBuffer chunk;
    EXPECT_FALSE(m->getPresetContent(67, 1, chunk, nullptr));
    EXPECT_EQ(chunk.size(), 0);
    EXPECT_EQ(log.count(KOR_LOG_ERROR, "Bank " + bankPath(67) + " may be corrupt"), 1);
    EXPECT_TRUE(m->getPresetContent(67, 0, chunk, nullptr));
    EXPECT_EQ(std::vector<uint8_t>(chunk.data<uint8_t>(), chunk.data<uint8_t>() + chunk.size()), payload(0));

    // Rewriting keeps what came before the damage.
    EXPECT_EQ(m->savePresetToBank("", 67, "new", 5, payload(5).data(), 45), 5);
    // Record 1 declared 100000 bytes that the file does not have, so it is gone after the save,
    // and the new record follows record 0.
    EXPECT_EQ(readFile(bankPath(67)), Bank("Cut").add(0, "ok", payload(0)).add(5, "new", payload(5)).bytes);
}

TEST_F(PresetManagerTest, SavingRoundTripsByteForByte) {
    // The ids are out of order and the reserved bytes are not zero, so the first rewrite must show
    // both sorting and an unchanged header.
    put(64, Bank("Mine", 64, 2, 0xA5).add(3, "Three", payload(3)).add(0, "Zero", payload(0)).add(1, "One", payload(1)));
    auto m = open();

    // Clearing a free place only sorts; the reserved bytes stay as they were.
    EXPECT_EQ(m->savePresetToBank("", 64, "", 7, nullptr, 0), 7);
    const Bank sorted = Bank("Mine", 64, 2, 0xA5).add(0, "Zero", payload(0)).add(1, "One", payload(1)).add(3, "Three", payload(3));
    EXPECT_EQ(readFile(bankPath(64)), sorted.bytes);

    // A free place is the lowest id no record holds.
    EXPECT_EQ(m->savePresetToBank("", 64, "Two", -1, payload(2).data(), 42), 2);
    // Replacing keeps the count; a bank name renames the bank.
    EXPECT_EQ(m->savePresetToBank("Renamed", 64, "Zero again", 0, payload(9).data(), 49), 0);
    // The new payload for id 0 has 49 bytes where the old one had 40, so the records behind it
    // move by nine bytes and must still come out whole.
    const Bank expect = Bank("Renamed", 64, 2, 0xA5)
                            .add(0, "Zero again", payload(9))
                            .add(1, "One", payload(1))
                            .add(2, "Two", payload(2))
                            .add(3, "Three", payload(3));
    EXPECT_EQ(readFile(bankPath(64)), expect.bytes);
    // The save itself refreshes the cached names; no buildCache() is called in between.
    EXPECT_EQ(m->getCachedBankNames()[0].bankName, "Renamed");
    EXPECT_EQ(m->getPresetName(64, 2), "Two");

    std::vector<uint8_t> image;
    EXPECT_TRUE(m->readBankFile(64, image));
    EXPECT_EQ(image, expect.bytes);
    korAlignedBuffer aligned;
    EXPECT_TRUE(m->readBankFile(64, aligned));
    EXPECT_EQ(aligned.size(), static_cast<int32_t>(expect.bytes.size()));
    // aligned still holds the image of bank 64, so the failed read has to empty it rather than
    // leave old data behind.
    EXPECT_FALSE(m->readBankFile(99, aligned));
    EXPECT_EQ(aligned.size(), 0);

    // Clearing a held place removes it.
    EXPECT_EQ(m->savePresetToBank("", 64, "", 1, nullptr, 0), 1);
    EXPECT_EQ(ids(*m, 64), (std::vector<int32_t>{0, 2, 3}));

    // Long names keep their first 127 characters.
    const std::string longName(200, 'n');
    EXPECT_EQ(m->savePresetToBank("", 64, longName, 10, payload(1).data(), 41), 10);
    EXPECT_EQ(m->getPresetName(64, 10), std::string(127, 'n'));
    // Holds characters of two, three and four UTF-8 bytes, which must survive the way through the
    // UTF-32 name field and back.
    const std::string utf8 = "Cr\xC3\xA8me \xE2\x82\xAC \xF0\x9F\x8E\xB8";
    EXPECT_EQ(m->savePresetToBank("", 64, utf8, 11, payload(1).data(), 41), 11);
    EXPECT_EQ(m->getPresetName(64, 11), utf8);
}

TEST_F(PresetManagerTest, FullBankAndFailedWriteKeepTheFile) {
    Bank full("Full");
    for (int i = 0; i < 128; ++i) full.add(i, "p", {uint8_t(i)});
    put(64, full);
    put(65, Bank("Other").add(0, "a", payload(0)));
    auto m = open();
    // As a place, -1 asks for the lowest free id; as a result it means failure. With ids 0 to 127
    // all held there is none to give.
    EXPECT_EQ(m->savePresetToBank("", 64, "x", -1, payload(0).data(), 40), -1);
    EXPECT_EQ(readFile(bankPath(64)), full.bytes);

    // The new bank cannot be written whole (a full disk): the save fails, the
    // old bank stays on disk and in the cache.
    EXPECT_EQ(korRunWithFileSizeLimit(600, [&] {
                  // The limit of 600 bytes falls inside the 1032-byte header, so the write breaks
                  // off early. The cache is checked within the limited run, which answers 0 when
                  // all is as expected.
                  const bool failed = m->savePresetToBank("", 65, "b", 1, payload(1).data(), 41) == -1;
                  return failed && m->getPresetsInBank(65) == 1 ? 0 : 1;
              }),
              0);
    EXPECT_EQ(readFile(bankPath(65)), Bank("Other").add(0, "a", payload(0)).bytes);
    EXPECT_EQ(m->getPresetsInBank(65), 1);
}

TEST_F(PresetManagerTest, FactoryBanksAreRefused) {
    const Bank factory = Bank("Factory").add(0, "F", payload(0));
    put(10, factory);
    // Bank 63 is the last one below the threshold of 64, bank 64 the first that may be written.
    put(63, factory);
    auto m = open();
    korMessageCapture boxes;
    EXPECT_FALSE(m->checkWritePermission(63));
    EXPECT_TRUE(m->checkWritePermission(64));
    EXPECT_EQ(m->savePresetToBank("", 10, "x", 1, payload(1).data(), 41), -1);
    EXPECT_EQ(m->savePresetToBank("", 63, "", 0, nullptr, 0), -1);
    EXPECT_EQ(m->deleteBank(63), -1);
    EXPECT_EQ(readFile(bankPath(10)), factory.bytes);
    EXPECT_EQ(readFile(bankPath(63)), factory.bytes);
    // One box for each refusal: the permission check of 63, the two saves and the delete. The
    // permitted check of 64 shows none.
    ASSERT_EQ(boxes.count(), 4);
    for (const auto& b : boxes.boxes()) {
        EXPECT_EQ(b.text,
                  "The bank you tried to save to is a factory bank,\nand cannot be overwritten.\n"
                  "Please save to a bank you have created yourself.");
        EXPECT_EQ(b.style, KOR_MB_OK | KOR_MB_ICON_ERROR);
    }
}

TEST_F(PresetManagerTest, NewAndDeleteBanks) {
    put(0, Bank("Factory"));
    put(64, Bank("A"));
    put(65, Bank("B"));
    auto m = open();
    // Numbers 1 to 63 are free but lie below the threshold, and 64 and 65 are taken, which leads
    // to 66.
    EXPECT_EQ(m->newBank(), 66);
    EXPECT_EQ(readFile(bankPath(66)), Bank("Empty bank", 66).bytes);
    EXPECT_TRUE(m->checkBankID(66));

    // Written behind the manager's back, so the cache has to be rebuilt before deleteBank can know
    // bank 70.
    put(70, Bank("Seventy").add(0, "x", payload(0)));
    m->buildCache();
    // Failure would be -1, so this 0 is a success. Bank 0 is still present at that point, and the
    // emptied bank below likewise gives its own number, 80.
    EXPECT_EQ(m->deleteBank(70), 0);
    EXPECT_FALSE(fileExists(bankPath(70)));
    EXPECT_FALSE(m->checkBankID(70));

    // The only bank left is emptied, not removed.
    ScratchDir other;
    std::filesystem::create_directories(other.path() + "/banks");
    writeFile(other.path() + "/banks/80.bank", Bank("Last", 80, 2, 7).add(0, "x", payload(0)).bytes);
    korPresetManager solo(64, other.path());
    EXPECT_EQ(solo.deleteBank(80), 80);
    // The record goes and the name is reset, while the id and the reserved bytes of value 7 stay.
    EXPECT_EQ(readFile(other.path() + "/banks/80.bank"), Bank("Empty bank", 80, 2, 7).bytes);
}

TEST_F(PresetManagerTest, ImportBank) {
    put(64, Bank("A"));
    put(65, Bank("B"));
    auto m = open();
    const Bank source = Bank("Imported", 3, 2, 0x11).add(4, "four", payload(4)).add(1, "one", payload(1));
    writeFile(dir.file("in.bank"), source.bytes);
    EXPECT_EQ(m->importBank(dir.file("in.bank")), 66);
    // The header id changes from 3 to the new number 66. All else is copied, including the record
    // order 4, 1: an import does not sort as a save does.
    EXPECT_EQ(readFile(bankPath(66)), Bank("Imported", 66, 2, 0x11).add(4, "four", payload(4)).add(1, "one", payload(1)).bytes);
    EXPECT_EQ(m->getCachedBankNames().back().bankName, "Imported");

    // Not a bank: refused, nothing stored.
    writeFile(dir.file("noise.bank"), randomBytes(3000, 9));
    writeFile(dir.file("short.bank"), randomBytes(100, 9));
    writeFile(dir.file("v1.bank"), Bank("Old", 0, 1).bytes);
    for (const char* f : {"noise.bank", "short.bank", "v1.bank", "missing.bank"})
        EXPECT_EQ(m->importBank(dir.file(f)), -1) << f;
    EXPECT_FALSE(fileExists(bankPath(67)));

    // A cut record: the records before it come in; more than 128 records: the first 128.
    writeFile(dir.file("cut.bank"), Bank("Cut").add(0, "a", payload(0)).addDeclared(1, "b", payload(1), 5000).bytes);
    EXPECT_EQ(m->importBank(dir.file("cut.bank")), 67);
    // Differs from a cut bank found in the folder, where the damaged record stays listed: an
    // import takes whole records only.
    EXPECT_EQ(ids(*m, 67), (std::vector<int32_t>{0}));
    Bank many("Many");
    for (int i = 0; i < 130; ++i) many.add(i, "p", {uint8_t(i)});
    writeFile(dir.file("many.bank"), many.bytes);
    EXPECT_EQ(m->importBank(dir.file("many.bank")), 68);
    EXPECT_EQ(m->getPresetsInBank(68), 128);
}

TEST_F(PresetManagerTest, ExportProgramsAndBanks) {
    put(64, Bank("Mine").add(3, "Clean", payload(3)).add(10, "Lead", payload(10)).add(100, "../../Evil/x:y*", payload(1)));
    auto m = open();

    ScratchDir out;
    EXPECT_TRUE(m->exportPreset(64, 3, out.file("one.prog")));
    // A program file is the number 1, the name field, the payload size and the payload: 520 + 43
    // bytes for record 3. It holds neither the bank number nor the program id.
    std::vector<uint8_t> expect;
    putInt(expect, 1);
    putName(expect, "Clean");
    putInt(expect, static_cast<int32_t>(payload(3).size()));
    const auto p3 = payload(3);
    expect.insert(expect.end(), p3.begin(), p3.end());
    const auto file = readFile(out.file("one.prog"));
    EXPECT_EQ(file, expect);
    EXPECT_FALSE(m->exportPreset(64, 4, out.file("none.prog")));
    EXPECT_FALSE(fileExists(out.file("none.prog")));

    // The file reads back and stores again unchanged.
    korBankRecord head;
    std::vector<uint8_t> chunk;
    ASSERT_EQ(korLoadPresetFile(out.file("one.prog"), head, chunk), korPresetFileRead::ok);
    // A file that does not exist reads as one too short for its head, so there is no separate
    // result for it.
    EXPECT_EQ(korLoadPresetFile(out.file("none.prog"), head, chunk), korPresetFileRead::shortHead);
    // The failed load above used the same head and chunk, so both are filled again from memory
    // before they are compared and saved.
    ASSERT_EQ(korParsePresetFile(file.data(), file.size(), head, chunk), korPresetFileRead::ok);
    EXPECT_EQ(chunk, p3);
    EXPECT_EQ(m->savePresetToBank("", 64, korBankNameFromField(head.name), 20, chunk.data(), static_cast<int32_t>(chunk.size())), 20);
    EXPECT_TRUE(m->exportPreset(64, 20, out.file("again.prog")));
    EXPECT_EQ(readFile(out.file("again.prog")), file);

    // File names are prefix, id with at least two digits, name and extension, so 3 becomes 03 and
    // 100 stays. Slash, colon and star turn into underscores; without that the third name would
    // lead out of the folder.
    m->exportPresetsInBank(64, out.path() + "/live_", "x");
    EXPECT_EQ(readFile(out.file("live_03_Clean.x")), file);
    EXPECT_TRUE(fileExists(out.file("live_10_Lead.x")));
    EXPECT_TRUE(fileExists(out.file("live_100_.._.._Evil_x_y_.x")));  // stays in the chosen folder
    EXPECT_FALSE(fileExists(dir.path() + "/Evil"));

    EXPECT_TRUE(m->exportBank(64, out.file("copy.bank")));
    EXPECT_EQ(readFile(out.file("copy.bank")), readFile(bankPath(64)));
    EXPECT_FALSE(m->exportBank(90, out.file("none.bank")));
}

TEST(PresetFile, DamagedFilesAreRefused) {
    std::vector<uint8_t> f;
    putInt(f, 1);
    putName(f, "P");
    putInt(f, 10);
    f.insert(f.end(), 10, 0x5A);
    korBankRecord head;
    std::vector<uint8_t> chunk;
    EXPECT_EQ(korParsePresetFile(f.data(), f.size(), head, chunk), korPresetFileRead::ok);
    EXPECT_EQ(chunk.size(), 10u);
    // The head is 4 + 512 + 4 = 520 bytes, so 519 is the longest file that is still too short.
    EXPECT_EQ(korParsePresetFile(f.data(), 519, head, chunk), korPresetFileRead::shortHead);
    EXPECT_EQ(korParsePresetFile(f.data(), f.size() - 1, head, chunk), korPresetFileRead::corrupt);
    auto neg = f;
    // The size field starts at 516 with its lowest byte; setting the top bit of its last byte
    // makes the size negative.
    neg[516 + 3] = 0x80;
    EXPECT_EQ(korParsePresetFile(neg.data(), neg.size(), head, chunk), korPresetFileRead::corrupt);
    auto v2 = f;
    v2[0] = 2;
    EXPECT_EQ(korParsePresetFile(v2.data(), v2.size(), head, chunk), korPresetFileRead::wrongVersion);
    // chunk held ten bytes after the good parse, so a refused file must also clear what was there
    // before.
    EXPECT_TRUE(chunk.empty());
}

// The first caller's threshold holds while anyone still uses the manager; later callers get the
// same object and their own value is ignored. Users go 1, 2, 1, 2, 0 here, and only after the last
// release does a new call start afresh with threshold 20. Each create needs one release.
TEST(PresetManagerShared, OneManagerForAllUsers) {
    ScratchDir dir;
    korPresetManager* a = createPresetManager(64, dir.path());
    korPresetManager* b = createPresetManager(10, dir.path());
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->getWriteThreshold(), 64);
    releasePresetManager(a);
    korPresetManager* c = createPresetManager(20, dir.path());
    EXPECT_EQ(c, a);
    releasePresetManager(b);
    releasePresetManager(c);
    korPresetManager* d = createPresetManager(20, dir.path());
    EXPECT_EQ(d->getWriteThreshold(), 20);
    releasePresetManager(d);
}

TEST_F(PresetManagerTest, ConcurrentSavesAllLand) {
    put(64, Bank("Shared"));
    auto m = open();
    // The threads write ids 0 to 15 and 64 to 79, which never meet, so 32 records must remain.
    // Each save rewrites the whole bank, so two overlapping saves without a lock would drop each
    // other's records.
    auto saver = [&](int first) {
        for (int i = 0; i < 16; ++i) {
            const auto p = payload(first + i, 10);
            EXPECT_EQ(m->savePresetToBank("", 64, "p", first + i, p.data(), static_cast<int32_t>(p.size())), first + i);
            (void)m->getPresetsInBank(64);
        }
    };
    std::thread a(saver, 0), b(saver, 64);
    a.join();
    b.join();
    EXPECT_EQ(m->getPresetsInBank(64), 32);
    std::vector<korLoadedRecord> records;
    korBankHeader header;
    // Parses the file itself, because a right count in the cache would not prove that each payload
    // reached the disk whole.
    const auto image = readFile(bankPath(64));
    ASSERT_EQ(korParseBankImage(image.data(), image.size(), header, &records), korBankRead::ok);
    ASSERT_EQ(records.size(), 32u);
    for (const auto& r : records) EXPECT_EQ(r.payload, payload(r.head.presetId, 10));
}
