/*
 * Checks the preference store from two sides: values set through its API must come out as exact
 * bytes, and hand-built bytes must load with the right values. Small helpers build a 12-byte
 * header and single integer records, which the tests join, patch and feed in through a file or
 * straight from memory. Stores bound to a path save in their destructor, so scopes and the
 * temporary folder's lifetime decide when files appear and vanish. Damaged input is judged by
 * three things together: the result of load, the number of logged warnings and the entries that
 * remain.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "primitives/korPref/korPref.h"
#include "primitives/korTextFile/korTextCodec.h"
#include "primitives/sessionlog/korBytes.h"
#include "primitives/sessionlog/korLog.h"
#include "tests/kit/korTestFiles.h"

using namespace korPrefLayout;

namespace {
struct TempDir {
    std::string path;
    TempDir() {
        // A writable array is required because mkdtemp replaces the X characters in place.
        char t[] = "/tmp/korprefXXXXXX";
        path = mkdtemp(t);
    }
    // Declared first in the tests that use it, so it is destroyed last, after any store that may
    // still save into the folder.
    ~TempDir() { std::filesystem::remove_all(path); }
};

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // The stream buffer iterator skips no whitespace, so binary content arrives unchanged. A file
    // that can't be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void writeAll(const std::string& path, const std::vector<uint8_t>& b) {
    // The stream is a temporary: it closes at the end of this statement, so the bytes are on file
    // before the caller loads them.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

// The eight tag bytes (seven letters and a zero) and the number 6 as four little-endian bytes. The
// 12 bytes together are the offset of the first record in the tests below.
std::vector<uint8_t> head() {
    std::vector<uint8_t> h = {'q', 'm', 'b', 'p', 'r', 'e', 'f', 0, 6, 0, 0, 0};
    return h;
}

// Builds one integer record the way the file holds it: its own size first, then the fields at the
// layout offsets. Starting from zeros leaves the rest of the key field and any bytes not set here
// at zero. The value is not checked against lo and hi, so a test can store one outside its bounds.
std::vector<uint8_t> intRecord(const std::string& key, int32_t value, int32_t lo, int32_t hi, int32_t storage = 1) {
    std::vector<uint8_t> r(kIntEntryBytes, 0);
    korPutLE<int32_t>(&r[0], kIntEntryBytes);
    korStringToUtf32(key, &r[kKey], kKeyBytes);
    korPutLE<int32_t>(&r[kType], 1);
    korPutLE<int32_t>(&r[kStorageClass], storage);
    korPutLE<int32_t>(&r[kValue], value);
    korPutLE<int32_t>(&r[kMinimum], lo);
    korPutLE<int32_t>(&r[kMaximum], hi);
    return r;
}

// Adds one for a message of exactly the warning level; other levels add nothing.
struct WarningCounter : korLogTarget {
    int warnings = 0;
    void DoLog(uint32_t level, const char*, time_t) override { warnings += level == KOR_LOG_WARNING; }
};

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& b) { to.insert(to.end(), b.begin(), b.end()); }
}  // namespace

TEST(korPref, EveryEntryTypeRoundTripsThroughTheFile) {
    TempDir dir;
    const std::string path = dir.path + "/preferences.dat";
    {
        korPref p(path);  // first run: no file
        EXPECT_EQ(p.getInt("samplerate", 44100), 44100);
        EXPECT_EQ(p.getString("audio device", "none"), "none");
        p.setInt("samplerate", 96000);
        p.setInt("lowest", INT32_MIN);
        p.setInt("highest", INT32_MAX);
        p.setString("audio device", "USB Gitarre \u00e9\u20ac\U0001F3B8");
        p.setString("empty", "");
        p.setInt("samplerate", 48000);  // replaced in place
        // Six set calls but five keys: the second "samplerate" call must not add an entry.
        EXPECT_EQ(p.entryCount(), 5u);
    }  // saved by the destructor
    const auto file = readAll(path);
    // With the record sizes checked below, this is 12 + 3 * 1692 + 2 * 3728 = 12544 bytes.
    ASSERT_EQ(file.size(), 12 + 3 * kIntEntryBytes + 2 * kTextEntryBytes);
    EXPECT_EQ(0, std::memcmp(file.data(), "qmbpref\0\x06\0\0\0", 12));
    const uint8_t* first = file.data() + 12;
    EXPECT_EQ(korGetLE<int32_t>(first), 1692);
    // The key follows the 4-byte size directly, with four bytes per character and the high byte
    // first, unlike the little-endian numbers around it.
    EXPECT_EQ(std::vector<uint8_t>(first + 4, first + 12), (std::vector<uint8_t>{0, 0, 0, 's', 0, 0, 0, 'a'}));
    EXPECT_EQ(korGetLE<int32_t>(first + kType), 1);
    EXPECT_EQ(korGetLE<int32_t>(first + kStorageClass), 1);
    EXPECT_EQ(korGetLE<int32_t>(first + kValue), 48000);
    // An integer set without bounds is stored with the full int32 range, so clamping can't alter
    // it.
    EXPECT_EQ(korGetLE<int32_t>(first + kMinimum), INT32_MIN);
    EXPECT_EQ(korGetLE<int32_t>(first + kMaximum), INT32_MAX);
    // This offset holds only while all three integer records precede the text records.
    const uint8_t* text = first + 3 * kIntEntryBytes;
    EXPECT_EQ(korGetLE<int32_t>(text), 3728);
    EXPECT_EQ(korGetLE<int32_t>(text + kType), 7);

    korPref q(path);
    EXPECT_EQ(q.getInt("samplerate", 0), 48000);
    EXPECT_EQ(q.getInt("lowest", 0), INT32_MIN);
    EXPECT_EQ(q.getInt("highest", 0), INT32_MAX);
    EXPECT_EQ(q.getString("audio device", ""), "USB Gitarre \u00e9\u20ac\U0001F3B8");
    // The default differs from the stored empty text, so a lost entry would show up as "x".
    EXPECT_EQ(q.getString("empty", "x"), "");
    EXPECT_EQ(q.saveToBytes(), file);  // byte-exact
}

TEST(korPref, LimitsTypesAndClamping) {
    korPref p;
    EXPECT_FALSE(p.save());
    EXPECT_FALSE(p.load());
    const std::string longKey(80, 'k');
    p.setInt(longKey, 1);
    // Setting cuts the key to 63 characters but reading does not cut it, so the 80-character key
    // finds nothing and the default comes back.
    EXPECT_EQ(p.getInt(longKey, -1), -1);
    EXPECT_EQ(p.getInt(longKey.substr(0, 63), -1), 1);
    p.setString("text", std::string(600, 't'));
    EXPECT_EQ(p.getString("text", ""), std::string(511, 't'));
    // The same key with the other type is a second entry.
    p.setInt("text", 7);
    EXPECT_EQ(p.getInt("text", 0), 7);
    EXPECT_EQ(p.getString("text", "").size(), 511u);
    // The shortened key, "text" as a string and "text" as an integer. The failed lookup above
    // added no entry.
    EXPECT_EQ(p.entryCount(), 3u);

    // Stored bounds clamp reads and writes.
    std::vector<uint8_t> file = head();
    // The stored 500 lies above its maximum of 100. The record still loads and reads as 100;
    // setting -5 later gives 0.
    append(file, intRecord("bounded", 500, 0, 100));
    append(file, intRecord("transient", 1, INT32_MIN, INT32_MAX, 6));
    korPref b;
    ASSERT_TRUE(b.loadFromBytes(file.data(), file.size()));
    EXPECT_EQ(b.getInt("bounded", -1), 100);
    b.setInt("bounded", -5);
    EXPECT_EQ(b.getInt("bounded", -1), 0);
    EXPECT_EQ(b.getInt("transient", -1), -1);  // storage class 6 never loads
    EXPECT_EQ(b.entryCount(), 1u);
}

TEST(korPref, DamagedFilesAreReportedAndLoseNothingStored) {
    TempDir dir;
    const std::string path = dir.path + "/preferences.dat";
    std::vector<uint8_t> good = head();
    // Record "a" starts at 12 and "b" at 12 + kIntEntryBytes. The cases below spoil only "b" or
    // what follows it, so "a" must survive each of them.
    append(good, intRecord("a", 1, INT32_MIN, INT32_MAX));
    append(good, intRecord("b", 2, INT32_MIN, INT32_MAX));

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<std::string> kept;
    };
    std::vector<Case> cases;
    {
        auto f = good;
        f.resize(f.size() - 10);
        cases.push_back({"cut in the second record", f, {"a"}});
    }
    {
        auto f = good;
        korPutLE<int32_t>(&f[12 + kIntEntryBytes], 8);
        cases.push_back({"size smaller than any record", f, {"a"}});
    }
    {
        auto f = good;
        korPutLE<int32_t>(&f[12 + kIntEntryBytes], INT32_MAX);
        cases.push_back({"size beyond the file", f, {"a"}});
    }
    {
        auto f = good;
        // Added to a read position unchecked, a negative size would move it backwards.
        korPutLE<int32_t>(&f[12 + kIntEntryBytes], -4);
        cases.push_back({"negative size", f, {"a"}});
    }
    {
        auto f = good;
        korPutLE<int32_t>(&f[12 + kIntEntryBytes + kType], 7);  // text in an integer-sized record
        cases.push_back({"text type in a short record", f, {"a"}});
    }
    {
        auto f = good;
        f.push_back(0);
        // Two bytes are too few even for the size field of another record.
        f.push_back(0);
        cases.push_back({"stray bytes at the end", f, {"a", "b"}});
    }
    WarningCounter counter;
    korLogEnableLogging(true);
    korLogSetActiveTarget(&counter);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(path, c.file);
        korPref p;
        p.setFile(path);
        // Reset after setFile, so that only warnings from load are counted.
        counter.warnings = 0;
        // Damage is not a failure: load returns true and logs one warning. False is what a missing
        // file or a store without a path gives.
        EXPECT_TRUE(p.load());
        EXPECT_EQ(counter.warnings, 1);
        EXPECT_EQ(p.entryCount(), c.kept.size());
        for (const auto& k : c.kept) EXPECT_NE(p.getInt(k, -1), -1);
        // Compared while p is still alive, because its destructor may write the file.
        EXPECT_EQ(readAll(path), c.file);  // untouched until the next save
    }

    // Another tag or version keeps what the store held.
    for (auto bad : {std::vector<uint8_t>{'q', 'm', 'b', 'p', 'r', 'e', 'g', 0, 6, 0, 0, 0},
                     std::vector<uint8_t>{'q', 'm', 'b', 'p', 'r', 'e', 'f', 0, 5, 0, 0, 0},
                     std::vector<uint8_t>{'q', 'm', 'b'}, std::vector<uint8_t>{}}) {
        writeAll(path, bad);
        korPref p;
        // Set before loading, so that there is an entry which a refused file could wrongly wipe
        // out.
        p.setInt("kept", 3);
        p.setFile(path);
        counter.warnings = 0;
        EXPECT_TRUE(p.load());
        EXPECT_EQ(counter.warnings, 1);
        EXPECT_EQ(p.getInt("kept", -1), 3);
        EXPECT_EQ(readAll(path), bad);
        EXPECT_TRUE(p.save());
        // The save replaces the refused file with a header and the one kept entry.
        EXPECT_EQ(readAll(path).size(), 12 + kIntEntryBytes);
        p.setFile("");
    }
    // The counter is a local object, so the log must let go of it before the test ends.
    korLogSetActiveTarget(nullptr);
    korPref unwritable;
    unwritable.setFile(dir.path + "/no/such/folder/preferences.dat");
    // Saving does not create missing folders.
    EXPECT_FALSE(unwritable.save());
    EXPECT_FALSE(unwritable.load());
}

// A preferences file as the store wrote it once: the same entries must still
// give the same bytes, and the file must still read back.
TEST(korPref, GoldenFileStaysByteExact) {
    korPref p;
    // Changing a key or value here changes the bytes, and the stored file then no longer matches.
    p.setInt("audio samplerate", 48000);
    p.setString("audio device out", "hw:CARD=PCH,DEV=0");
    p.setInt("audio device channels", 2);
    p.setString("midi device", "Keystation 49");
    const std::vector<uint8_t> bytes = p.saveToBytes();
    const std::vector<uint8_t> golden = korGoldenBytes("preferences.dat", bytes);
    ASSERT_FALSE(golden.empty()) << korGoldenPath("preferences.dat");
    EXPECT_EQ(bytes, golden);
    korPref q;
    // Loads the stored bytes rather than the fresh ones, so reading is checked even if writing has
    // drifted.
    ASSERT_TRUE(q.loadFromBytes(golden.data(), golden.size()));
    EXPECT_EQ(q.entryCount(), 4u);
    EXPECT_EQ(q.getInt("audio samplerate", 0), 48000);
    EXPECT_EQ(q.getString("midi device", ""), "Keystation 49");
}
