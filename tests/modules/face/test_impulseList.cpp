// The impulse list of the faces' picker over real folders: what is listed,
// in which order, how it is shown, and which names a path has below its
// folder.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "modules/face/korImpulseList.h"

namespace {

namespace fs = std::filesystem;

// Lists real files laid out in a temporary tree and compares the result, order included, with
// expected rows. Each test gets its own root holding the listed folder, which leaves room beside
// that folder for files that must stay unlisted. Tests fill the folder through touch, and listed()
// reduces what korListImpulses returns to pairs of shown text and name.
class ImpulseList : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the template has to be a writable string,
        // which then holds the real path.
        std::string tmpl = (fs::temp_directory_path() / "kor-impulses-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        folder = root + "/impulses";
        fs::create_directories(folder);
    }
    // remove_all deletes symlinks without following them, so a link back to its own folder cannot
    // trap it.
    void TearDown() override { fs::remove_all(root); }
    void touch(const std::string& name) {
        const fs::path p = fs::path(folder) / name;
        // A name may carry subfolders: "A/B/deep.ewav" needs A/B to exist before the stream can
        // create the file.
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    std::vector<std::pair<std::string, std::string>> listed() {
        std::vector<std::pair<std::string, std::string>> out;
        for (const korImpulseItem& item : korListImpulses(folder)) out.emplace_back(item.shown, item.name);
        return out;
    }
    std::string root, folder;
};

using Items = std::vector<std::pair<std::string, std::string>>;

TEST_F(ImpulseList, EwavFilesComeFirstAFoldersOwnFilesBeforeItsSubfoldersEitherCaseOfTheExtensions) {
    // Rows are in listing order: "Zed" precedes "A | top" because the folder's own files come
    // before its subfolders, whatever the alphabet says.
    const struct {
        std::vector<std::string> files;
        Items items;  // shown text, name below the folder
    } cases[] = {
        {{"Room.wav", "Studio/Close.ewav", "Open 2x12.ewav"},
         {{"Open 2x12", "Open 2x12.ewav"}, {"Studio | Close", "Studio/Close.ewav"}, {"Room.wav", "Room.wav"}}},
        {{"a.wav", "b.ewav", "Sub/c.ewav"}, {{"b", "b.ewav"}, {"Sub | c", "Sub/c.ewav"}, {"a.wav", "a.wav"}}},
        // Every ".ewav" goes from the text, only that spelling; a name ending
        // in ".ewav.wav" is a ".wav" file.
        {{"Take.ewav.ewav", "Loud.EWAV", "x.ewav.wav", "CAB.WAV"},
         {{"Loud.EWAV", "Loud.EWAV"}, {"Take", "Take.ewav.ewav"}, {"CAB.WAV", "CAB.WAV"}, {"x.wav", "x.ewav.wav"}}},
        // Hidden entries count, other files do not; deeper folders follow their parents.
        {{".quiet.wav", "notes.txt", "wav", "A/B/deep.ewav", "A/top.ewav", "Zed.ewav"},
         {{"Zed", "Zed.ewav"}, {"A | top", "A/top.ewav"}, {"A | B | deep", "A/B/deep.ewav"}, {".quiet.wav", ".quiet.wav"}}},
    };
    for (const auto& c : cases) {
        // Files left from the previous case would appear as extra rows.
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const std::string& f : c.files) touch(f);
        SCOPED_TRACE(c.files.front());
        EXPECT_EQ(listed(), c.items);
    }
}

TEST_F(ImpulseList, NothingLeadsOutOfTheFolderAndAMissingFolderListsNothing) {
    touch("In.wav");
    std::ofstream(root + "/Outside.wav") << "x";
    fs::create_directories(root + "/elsewhere");
    std::ofstream(root + "/elsewhere/Far.wav") << "x";
    fs::create_symlink(root + "/Outside.wav", folder + "/Link out.wav");
    fs::create_symlink(folder + "/In.wav", folder + "/Link in.wav");
    fs::create_directory_symlink(root + "/elsewhere", folder + "/Linked folder");
    // Following this link would meet In.wav again under Loop; the exact comparison below rules
    // that out.
    fs::create_directory_symlink(folder, folder + "/Loop");
    EXPECT_EQ(listed(), (Items{{"In.wav", "In.wav"}, {"Link in.wav", "Link in.wav"}}));
    EXPECT_TRUE(korListImpulses(root + "/none").empty());
    EXPECT_TRUE(korListImpulses("").empty());

    // An empty name means the path is not below the folder. Studio/Close.ewav is never created
    // here, so a name does not depend on the file existing, while "Link out.wav" is refused for
    // where it leads.
    const struct {
        std::string path, name;
    } below[] = {
        {folder + "/Studio/Close.ewav", "Studio/Close.ewav"},
        {folder + "//In.wav", "In.wav"},
        {folder + "/../Outside.wav", ""},
        {root + "/Outside.wav", ""},
        {folder + "/Link out.wav", ""},
        {folder, ""},
        {"", ""},
    };
    for (const auto& b : below) EXPECT_EQ(korImpulseNameBelow(folder, b.path), b.name) << b.path;
    EXPECT_EQ(korImpulseShownName("Studio\\Close.ewav"), "Studio | Close");
}

}  // namespace
