/*
 * Feeds korTextFile and its encoding helpers known bytes, from memory or from files in a throwaway
 * folder, and checks the lines, values and bytes that come back. Most checks go one of two ways:
 * bytes are read into lines and compared as text and line end, or a change is made through the
 * object and the file is read back raw. The raw reading and writing bypass the class, so an error
 * in its reading cannot hide one in its writing. The last test covers fixed-size UTF-32 fields,
 * which involve no file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "primitives/korTextFile/korTextFile.h"

namespace {
struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // pointer to a literal.
        char t[] = "/tmp/kortextXXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// Binary mode keeps every byte as it is on disk, line ends included. A file that cannot be opened
// gives an empty string.
std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void writeAll(const std::string& path, const std::string& bytes) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes it,
    // so the file is complete before a korTextFile opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Builds a string from numbers, so zero bytes are kept where a plain literal would end at the
// first one.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int x : b) s += static_cast<char>(x);
    return s;
}

struct Line {
    std::string text;
    korLineType type;
    // Lets EXPECT_EQ compare whole vectors; two lines are equal only if their line ends agree too.
    bool operator==(const Line& o) const { return text == o.text && type == o.type; }
};

std::vector<Line> linesOf(const korTextFile& f) {
    std::vector<Line> v;
    for (size_t i = 0; i < f.GetLineCount(); ++i) v.push_back({f.GetLine(i), f.GetLineType(i)});
    return v;
}

std::vector<Line> linesOfBytes(const std::string& data) {
    korTextFile f;
    f.readBytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    return linesOf(f);
}
}  // namespace

// Each row of the detection table: the same lines, and Write gives back the
// very bytes that were read.
TEST(korTextFile, EveryEncodingReadsTheSameAndWritesBackByteExact) {
    // The text has one line with each of three ends (CR LF, LF, none) and characters of one to
    // four UTF-8 bytes. The last of them needs a surrogate pair in UTF-16.
    const std::u32string text = U"[options]\r\nname = K\u00e9str\u00fcne \u20ac \U0001F3B8\nlast";
    // ISO-8859-1 has neither the euro sign nor the guitar, so its row uses a text without them.
    const std::u32string latin = U"[options]\r\nname = K\u00e9str\u00fcne\nlast";
    // Marks that contain zero bytes are given with their length, 4, or they would be cut at the
    // first zero. A file without a mark reports encoding 0 both for UTF-8 and for ISO-8859-1; only
    // the marked UTF-8 file reports 1.
    struct Case {
        const char* what;
        int32_t encoding;
        std::string file;
        bool latinOnly;
    } cases[] = {
        {"UTF-32 BE", 4, std::string("\x00\x00\xFE\xFF", 4) + korEncodeText(4, text), false},
        {"UTF-32 LE", 5, std::string("\xFF\xFE\x00\x00", 4) + korEncodeText(5, text), false},
        {"UTF-16 BE", 2, "\xFE\xFF" + korEncodeText(2, text), false},
        {"UTF-16 BE, no mark", 2, korEncodeText(2, text), false},
        {"UTF-16 LE", 3, "\xFF\xFE" + korEncodeText(3, text), false},
        {"UTF-16 LE, no mark", 3, korEncodeText(3, text), false},
        {"UTF-8", 1, "\xEF\xBB\xBF" + korEncodeText(1, text), false},
        {"8-bit UTF-8", 0, korEncodeText(1, text), false},
        {"8-bit ISO-8859-1", 0, korEncodeText(0, latin), true},
    };
    const std::vector<Line> want = {{"[options]", korLineType::dos},
                                    {"name = K\u00e9str\u00fcne \u20ac \U0001F3B8", korLineType::unix},
                                    {"last", korLineType::none}};
    std::vector<Line> wantLatin = want;
    wantLatin[1].text = "name = K\u00e9str\u00fcne";
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path + "/t.ini";
        writeAll(path, c.file);
        korTextFile f(path);
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(f.encoding, c.encoding);
        EXPECT_EQ(linesOf(f), c.latinOnly ? wantLatin : want);
        // Nothing was changed since Open, so the comparison below shows that the mark, the mixed
        // line ends and the missing last line end all survive.
        ASSERT_TRUE(f.Write());
        EXPECT_EQ(readAll(path), c.file);
        std::string v;
        EXPECT_TRUE(f.getSectionValue("options", "name", v, false));
    }
}

TEST(korTextFile, CharactersSplitAtA1024BytePieceAreKept) {
    // "é" (2 bytes), "€" (3 bytes), a guitar (4 bytes) and a UTF-16 surrogate
    // pair straddle the piece boundaries at every offset.
    for (int shift = 0; shift < 4; ++shift) {
        // With shift 3 the head has 1020 characters. In UTF-8 the mark takes bytes 0 to 2 and the
        // head 3 to 1022, so the "é" lies on bytes 1023 and 1024. In UTF-16 the guitar starts at
        // byte 2046 and its second half at 2048.
        const std::u32string head(1024 - 1 - shift, U'a');
        const std::u32string text = head + U"\u00e9\u20ac\U0001F3B8" + std::u32string(1020, U'b') + U"\U0001F3B8z";
        for (int enc : {1, 2, 3}) {
            const std::string file = std::string(korByteOrderMark(enc)) + korEncodeText(enc, text);
            const auto lines = linesOfBytes(file);
            // The text has no line end, so one line must come back; the assertion also guards the
            // lines[0] below.
            ASSERT_EQ(lines.size(), 1u) << enc << " " << shift;
            EXPECT_EQ(lines[0].text, korUtf32ToUtf8(text)) << enc << " " << shift;
        }
    }
}

TEST(korTextFile, LineEndsShortFilesAndBadBytes) {
    using T = korLineType;
    EXPECT_EQ(linesOfBytes("a\r\nb"), (std::vector<Line>{{"a", T::dos}, {"b", T::none}}));
    // A CR that no LF follows ends a line by itself, so the second one ends an empty line.
    EXPECT_EQ(linesOfBytes("a\r\rb"), (std::vector<Line>{{"a", T::mac}, {"", T::mac}, {"b", T::none}}));
    // A line end at the very end of the data does not open another, empty line.
    EXPECT_EQ(linesOfBytes("a\n"), (std::vector<Line>{{"a", T::unix}}));
    EXPECT_EQ(linesOfBytes("a\r"), (std::vector<Line>{{"a", T::mac}}));
    EXPECT_TRUE(linesOfBytes("").empty());
    korTextFile f;
    // One to three bytes without a complete mark are read as 8-bit text; 0xFE alone is just half
    // of a UTF-16 mark.
    for (const std::string& shortFile : {std::string("ab"), std::string("abc"), bytes({0xFE})}) {
        f.readBytes(reinterpret_cast<const uint8_t*>(shortFile.data()), shortFile.size());
        EXPECT_EQ(f.encoding, 0);
    }
    // UTF-16 LE without a mark, found by its zero pattern.
    f.readBytes(reinterpret_cast<const uint8_t*>("k\0=\0v\0"), 6);
    // The zero is the second byte of each pair, which makes the low byte come first: little
    // endian.
    EXPECT_EQ(f.encoding, 3);
    EXPECT_EQ(f.GetLine(0), "k=v");
    // Undecodable bytes become U+FFFD and the rest of the file stays.
    EXPECT_EQ(linesOfBytes("\xEF\xBB\xBF" "a\xC3(b\n\xFF" "c")[1].text, "\xEF\xBF\xBD" "c");
    // 00 D8 is the unit 0xD800, the first half of a surrogate pair. An "A" follows instead of the
    // second half, so the lone unit is replaced and the "A" is kept.
    EXPECT_EQ(linesOfBytes("\xFF\xFE" + bytes({0x00, 0xD8, 0x41, 0x00}))[0].text, "\xEF\xBF\xBD" "A");
}

TEST(korTextFile, ValueLinesAndQuotes) {
    korTextFile f;
    for (const char* l : {"key=value", "key = value", "  key   =   value  ", "=value", "key=", "k2 = \"quoted\"",
                          "k3 = \"open", "k4 = \"", "k5 = a = b"})
        f.AddLine(l);
    std::string k, v;
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(f.parseLine(i, k, v));
        EXPECT_EQ(k, "key");
        EXPECT_EQ(v, "value");
    }
    // A line with an empty key or an empty value is not a pair, and an index past the nine lines
    // is refused as well.
    EXPECT_FALSE(f.parseLine(3, k, v));
    EXPECT_FALSE(f.parseLine(4, k, v));
    EXPECT_FALSE(f.parseLine(99, k, v));
    // The empty section name reaches keys that stand before any heading; the last argument asks
    // for the quotes to be taken off.
    EXPECT_TRUE(f.getSectionValue("", "k2", v, true));
    EXPECT_EQ(v, "quoted");
    EXPECT_TRUE(f.getSectionValue("", "k3", v, true));
    EXPECT_EQ(v, "open");
    // A lone quote counts as a value, so the key is found. The variable still held "open", so the
    // empty text shows that it was overwritten.
    EXPECT_TRUE(f.getSectionValue("", "k4", v, true));
    EXPECT_EQ(v, "");
    // The line is split at its first "=", and later ones belong to the value.
    EXPECT_EQ(f.getValue("k5", "x"), "a = b");
    // Keys are compared with case: "key" exists, "Key" does not.
    EXPECT_EQ(f.getValue("Key", "default"), "default");
}

TEST(korTextFile, SectionsAreReadAndWrittenInPlace) {
    TempDir dir;
    const std::string path = dir.path + "/options.ini";
    // The key "log" stands before any heading and in both sections, each time with another value,
    // so a search in the wrong place shows.
    writeAll(path, "log = 1\n[options]\nlog = 2\nother = x\n[later]\nlog = 3\nkeep = y");
    korTextFile f(path);
    ASSERT_TRUE(f.Open());
    std::string v;
    EXPECT_TRUE(f.getSectionValue("options", "log", v, false));
    EXPECT_EQ(v, "2");
    EXPECT_TRUE(f.getSectionValue("later", "log", v, false));
    EXPECT_EQ(v, "3");
    EXPECT_FALSE(f.getSectionValue("none", "log", v, false));
    EXPECT_FALSE(f.getSectionValue("options", "keep", v, false) && v == "x");

    // The change is on disk without a call to Write. The line that was set gets CR LF, while its
    // neighbours keep their LF.
    EXPECT_TRUE(f.setSectionValue("options", "log", "5", false));
    EXPECT_EQ(readAll(path), "log = 1\n[options]\nlog = 5\r\nother = x\n[later]\nlog = 3\nkeep = y");
    // A missing section is appended with its line; the unterminated last line
    // gets a line end first.
    EXPECT_TRUE(f.setSectionValue("new", "a", "b", false));
    EXPECT_EQ(readAll(path),
              "log = 1\n[options]\nlog = 5\r\nother = x\n[later]\nlog = 3\nkeep = y\r\n[new]\r\na = b\r\n");
    // The section has no "keep": the one under the later section goes.
    EXPECT_TRUE(f.setSectionValue("options", "keep", "z", false));
    EXPECT_TRUE(f.setSectionValue("options", "other", "", true));
    // Removing from a section that does not exist succeeds and adds no heading for it.
    EXPECT_TRUE(f.setSectionValue("absent", "log", "", true));
    EXPECT_EQ(readAll(path), "log = 1\n[options]\nkeep = z\r\nlog = 5\r\n[later]\nlog = 3\n[new]\r\na = b\r\n");

    korTextFile again(path);
    ASSERT_TRUE(again.Open());
    // getValue is given no section and still finds a key that stands under [new].
    EXPECT_EQ(again.getValue("a", ""), "b");
    EXPECT_FALSE(korTextFile(dir.path + "/missing.ini").Open());
}

TEST(korTextFile, NewFileInUtf16LittleEndian) {
    TempDir dir;
    const std::string path = dir.path + "/options.ini";
    korTextFile f(path);
    ASSERT_TRUE(f.Create());
    // Create refuses a path where a file already exists.
    EXPECT_FALSE(korTextFile(path).Create());
    // The encoding is set before the first value, because setSectionValue writes the file at once,
    // mark included.
    f.encoding = 3;
    f.setSectionValue("options", "qualitymode", "on", false);
    EXPECT_EQ(readAll(path), "\xFF\xFE" + korEncodeText(3, U"[options]\r\nqualitymode = on\r\n"));
    EXPECT_FALSE(korTextFile(dir.path + "/no/such/dir/x.ini").Write());
}

TEST(korFixedText, FieldsAreBoundedBigEndianUtf32) {
    uint8_t field[20];
    // The filler shows that the units behind the text are cleared: 20 bytes hold five units, "abc"
    // fills three and the other two must read zero.
    std::memset(field, 0xAA, sizeof field);
    korStringToUtf32("abc", field, 20);
    const uint8_t want[20] = {0, 0, 0, 0x61, 0, 0, 0, 0x62, 0, 0, 0, 0x63};
    EXPECT_EQ(0, std::memcmp(field, want, 20));
    EXPECT_EQ(korStringFromUtf32(field, 20), "abc");

    uint8_t big[256];
    // 256 bytes hold 64 units and the last stays zero as the end, so 63 of the 101 characters fit.
    korStringToUtf32(std::string(100, 'x') + "\u00e9", big, 256);
    EXPECT_EQ(korStringFromUtf32(big, 256), std::string(63, 'x'));
    korStringToUtf32("\u20ac\U0001F3B8", big, 256);
    EXPECT_EQ(korStringFromUtf32(big, 256), "\u20ac\U0001F3B8");
    // A field without any zero unit is read only up to its length.
    uint8_t full[8] = {0, 0, 0, 0x41, 0, 0, 0, 0x42};
    EXPECT_EQ(korStringFromUtf32(full, 8), "AB");
    EXPECT_EQ(korStringFromUtf32(nullptr, 8), "");
    // The first unit is 0x110000, one past the highest code point 0x10FFFF. It becomes U+FFFD and
    // reading goes on with the "C".
    const uint8_t bad[8] = {0, 0x11, 0, 0, 0, 0, 0, 0x43};
    EXPECT_EQ(korStringFromUtf32(bad, 8), "\xEF\xBF\xBD" "C");
}
