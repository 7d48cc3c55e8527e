/*
 * Takes one file through the numeric open modes, then checks which message box checkReadable
 * raises for a directory, a missing path and a readable file. The blocks of the first test build
 * on each other, since each one starts from the bytes the previous one left. Their scopes end one
 * korFile before the next opens the same path.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/sessionlog/korFile.h"

namespace {
struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/korfileXXXXXX";
        // mkdtemp overwrites the X characters in place, so the template must be a writable array.
        path = mkdtemp(t);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};
}  // namespace

TEST(korFile, OpenModeCodesAndWholeFileRead) {
    TempDir dir;
    const std::string p = dir.path + "/a.bin";
    {
        korFile f(p, 2);  // read and write needs an existing file
        EXPECT_FALSE(f.IsOpened());
    }
    {
        korFile f(p, 1);
        ASSERT_TRUE(f.IsOpened());
        EXPECT_EQ(f.Write("abcdef", 6), 6u);
    }
    {
        // Mode 3 appends: the six old bytes plus these two give the abcdefgh read below.
        korFile f(p, 3);
        EXPECT_TRUE(f.Write(std::string("gh")));
    }
    EXPECT_FALSE(korFile(p, 4).IsOpened());
    {
        korFile f(p, 0);
        int32_t size = -1;
        uint8_t* data = f.readWhole(&size);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "abcdefgh");
        // The buffer belongs to the caller and is released as an array.
        delete[] data;
        char buf[4];
        // Of eight bytes, two remain after offset 6, so the request for four returns 2.
        EXPECT_EQ(f.Seek(6), 6);
        EXPECT_EQ(f.Read(buf, 4), 2);
        EXPECT_TRUE(f.Eof());
    }
    {
        korFile f(p, 5);  // emptied, then open for reading and writing
        ASSERT_TRUE(f.IsOpened());
        EXPECT_EQ(f.Length(), 0);
        EXPECT_EQ(f.Write("xy", 2), 2u);
        f.Seek(0);
        char buf[2];
        EXPECT_EQ(f.Read(buf, 2), 2);
    }
    korFile closed;
    int32_t size = 5;
    EXPECT_EQ(closed.readWhole(&size), nullptr);
    EXPECT_EQ(size, 0);
    char buf[1];
    EXPECT_EQ(closed.Read(buf, 1), 0);
}

TEST(korFile, CheckReadableExplainsTheFirstCauseThatApplies) {
    TempDir dir;
    korHeadlessGui gui;
    korGuiInstallBridge(&gui);
    korFile::checkReadable(dir.path);
    korFile::checkReadable(dir.path + "/missing");
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is checked.
    std::ofstream(dir.path + "/ok") << "x";
    korFile::checkReadable(dir.path + "/ok");
    korGuiInstallBridge(nullptr);
    const auto boxes = gui.boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Tried to open file " + dir.path + "\nbut it is really a directory.");
    EXPECT_EQ(boxes[1].text, "The file " + dir.path + "/missing\ndoes not seem to exist.");
    EXPECT_EQ(boxes[2].text, "Unknown error opening file " + dir.path + "/ok");
    EXPECT_EQ(boxes[0].style, 0x204);
}
