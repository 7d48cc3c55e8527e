// The module documentation writer: the page's texts are escaped for PHP
// (backslash, double quote, dollar sign), every file is 0644 whatever the
// umask, the registration sources carry the module's name and category,
// nothing is written without the docs folder; and a real face writes its
// screenshot beside the installation folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <wx/image.h>

#include "korEditorTestSupport.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korAudioPlugin/gui/korModuleSkeleton.h"
#include "primitives/korBitmap/korBitmap.h"
#include "primitives/sessionlog/korPaths.h"
#include "tests/guikit/korGuiKit.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string, so a
// search for expected text in it fails.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The mask drops the file type and keeps the permission and special bits. A missing file gives 0,
// which never equals 0644.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Builds a small installation folder with one module's ini and logo. The docs folder, which
// belongs beside inst, is left to each test, since its absence is one of the cases.
class ModuleDocs : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart. Leftovers under the
        // same name are removed first.
        base = (fs::temp_directory_path() / ("kor_docs_" + std::to_string(::getpid()))).string();
        fs::remove_all(base);
        fs::create_directories(base + "/inst/skins");
        // The temporary stream closes at the end of the statement, so the ini is complete on disk
        // before the writer reads it. Its texts hold all three characters that need escaping.
        std::ofstream(base + "/inst/skins/fx_test.ini")
            << "[module]\nModule name = The \"Big\" $fuzz\nDescription = C:\\pedals\\ costs $5; {${phpinfo()}}\n";
        std::ofstream(base + "/inst/skins/fx_test_logo.jpg", std::ios::binary) << "LOGO-BYTES";
        input.installFolder = base + "/inst";
        input.moduleName = "fx_test";
        input.facePicture = "fx_test_background.jpg";
        // The two categories differ so that a mix-up shows: 3 belongs in the page and its file
        // name, 1 in the registration source.
        input.docCategory = 3;
        input.moduleCategory = 1;
        // This fixture starts no wx application, so the JPEG handler is added here. The handler
        // list is shared by the whole process, hence the check before adding, and wxImage takes
        // ownership of the new handler.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
        picture.fill(wxColour(200, 40, 40), true);
    }
    void TearDown() override { fs::remove_all(base); }
    std::string base;
    korModuleDocInput input;
    korBitmap picture{40, 20};
};

TEST(ModuleDocText, PhpEscapingAndParentFolders) {
    struct Case {
        const char* in;
        const char* out;
    };
    // In the last case three characters become six, each with one backslash in front. Escaping
    // backslashes after the quotes would double the added ones too. Braces stay as they are.
    for (const Case c : {Case{"plain", "plain"}, Case{"a\"b", "a\\\"b"}, Case{"C:\\x", "C:\\\\x"},
                         Case{"$x ${y}", "\\$x \\${y}"}, Case{"\\\"$", "\\\\\\\"\\$"}})
        EXPECT_EQ(korPhpEscape(c.in), c.out) << c.in;
    // A slash at the end does not count as a component of its own, and the parent of a top-level
    // folder is the root, not an empty string.
    EXPECT_EQ(korStripLastPathComponent("/a/b/c"), "/a/b");
    EXPECT_EQ(korStripLastPathComponent("/a/b/c/"), "/a/b");
    EXPECT_EQ(korStripLastPathComponent("/a"), "/");
}

TEST_F(ModuleDocs, WritesEscapedPageAndSourcesAllOfMode0644) {
    // New files usually ask for 0666, which a mask of 077 cuts to 0600 and a mask of 0 leaves
    // alone. Neither gives 0644, so the writer has to set the mode itself.
    for (const mode_t mask : {mode_t(077), mode_t(0)}) {
        SCOPED_TRACE(mask);
        fs::remove_all(base + "/docs");  // new files each time
        fs::create_directories(base + "/docs/skins");
        fs::create_directories(base + "/docs/registerfiles");
        // Set after the folders are made, so that it bears on the writer's own files.
        const mode_t old = ::umask(mask);
        ASSERT_TRUE(korWriteModuleDocs(input, &picture));
        ::umask(old);
        const std::string page = read(base + "/docs/skins/module_3_fx_test.php");
        EXPECT_NE(page.find("$module_title = \"The \\\"Big\\\" \\$fuzz\";"), std::string::npos) << page;
        // Inside double quotes PHP would evaluate the braces and call the function. The backslash
        // before the dollar sign keeps it plain text.
        EXPECT_NE(page.find("$module_desc = \"C:\\\\pedals\\\\ costs \\$5; {\\${phpinfo()}}\";"), std::string::npos)
            << page;
        EXPECT_NE(page.find("$module_small_image = \"logo_fx_test_background.jpg\";"), std::string::npos);
        EXPECT_NE(page.find("$module_large_image = \"full_fx_test_background.jpg\";"), std::string::npos);
        EXPECT_NE(page.find("$module_category = 3;"), std::string::npos);
        EXPECT_NE(page.find("$module_internal_name = \"fx_test\";"), std::string::npos);
        // The logo is found by module name but saved under the face picture's name. Its content is
        // no real JPEG, so only a plain byte copy can pass.
        EXPECT_EQ(read(base + "/docs/skins/logo_fx_test_background.jpg"), "LOGO-BYTES");
        wxImage shot;
        ASSERT_TRUE(shot.LoadFile(base + "/docs/skins/full_fx_test_background.jpg", wxBITMAP_TYPE_JPEG));
        EXPECT_EQ(shot.GetSize(), wxSize(40, 20));
        const std::string source = read(base + "/docs/registerfiles/fx_test_register.cpp");
        EXPECT_NE(source.find("void fx_test_register("), std::string::npos);
        EXPECT_NE(source.find("info.category = 1;"), std::string::npos);
        // No placeholder of the source template may be left once the name and category are filled
        // in.
        EXPECT_EQ(source.find("<MODULENAME>"), std::string::npos);
        EXPECT_EQ(source.find("<CATNAME>"), std::string::npos);
        const std::string header = read(base + "/docs/registerfiles/fx_test_register.h");
        EXPECT_NE(header.find("#ifndef fx_test_REGISTER_H"), std::string::npos);
        EXPECT_NE(header.find("void fx_test_register("), std::string::npos);
        for (const char* f : {"skins/module_3_fx_test.php", "skins/logo_fx_test_background.jpg",
                              "skins/full_fx_test_background.jpg", "registerfiles/fx_test_register.cpp",
                              "registerfiles/fx_test_register.h"})
            EXPECT_EQ(modeOf(base + "/docs/" + f), 0644u) << f;
    }
}

TEST_F(ModuleDocs, WithoutTheDocsFolderNothingIsWritten) {
    // Only registerfiles exists, not docs/skins. The writer must notice that before writing
    // anything, so no sources appear without their page.
    fs::create_directories(base + "/docs/registerfiles");
    EXPECT_FALSE(korWriteModuleDocs(input, &picture));
    EXPECT_TRUE(fs::is_empty(base + "/docs/registerfiles"));
    // Without an ini file the defaults stand.
    fs::create_directories(base + "/docs/skins");
    fs::remove(base + "/inst/skins/fx_test.ini");
    // A null picture is allowed: the page is still written and only the full-size screenshot is
    // left out.
    ASSERT_TRUE(korWriteModuleDocs(input, nullptr));
    const std::string page = read(base + "/docs/skins/module_3_fx_test.php");
    EXPECT_NE(page.find("$module_title = \"Cool!\";"), std::string::npos);
    EXPECT_NE(page.find("$module_desc = \"No description available\";"), std::string::npos);
    EXPECT_FALSE(fs::exists(base + "/docs/skins/full_fx_test_background.jpg"));
}

class FaceDocs : public korGuiAppFixture {};

TEST_F(FaceDocs, AFaceWritesItsScreenshotBesideTheInstallationFolder) {
    korEditorTestEngine engine;
    // A copy of the skin files the writer reads, in a folder of its own.
    const std::string base = (fs::temp_directory_path() / ("kor_facedocs_" + std::to_string(::getpid()))).string();
    fs::remove_all(base);
    fs::create_directories(base + "/docs/skins");
    // The writer puts its output beside the installation folder, so working on a copy keeps the
    // real one's surroundings untouched.
    fs::copy(korInstallFolder(), base + "/kestrune", fs::copy_options::recursive);
    {
        korSkinScope skin("");
        // Switched before the editor and the face exist, so that the face and the writer both work
        // from the copy.
        korSetInstallFolder(base + "/kestrune");
        frame->SetClientSize(800, 400);
        engine.createGUI(frame);
        Ux_miscCoreAccess* module = engine.append("compressor2");
        ASSERT_NE(module, nullptr);
        korGuiRunUntilIdle();
        auto* face = dynamic_cast<korModulePanel*>(engine.getModuleGUI(0, engine.editor()));
        ASSERT_NE(face, nullptr);
        ASSERT_EQ(face->getBackgroundImage(), "compressor2_background.jpg");
        // The 7 is the documentation category and returns in the page's file name,
        // module_7_compressor2.php.
        face->writeModuleSkeleton(7);
        wxImage shot;
        ASSERT_TRUE(shot.LoadFile(base + "/docs/skins/full_compressor2_background.jpg", wxBITMAP_TYPE_JPEG));
        EXPECT_EQ(shot.GetSize(), face->GetSize());
        // The face's picture, not black: its background shows through.
        const wxImage own(wxString::FromUTF8(base + "/kestrune/skins/compressor2_background.jpg"));
        // JPEG is lossy and the screenshot was compressed once more, so the colours may differ by
        // up to 24 of 255.
        EXPECT_NEAR(shot.GetRed(5, 5), own.GetRed(5, 5), 24);
        EXPECT_NEAR(shot.GetGreen(5, 5), own.GetGreen(5, 5), 24);
        EXPECT_TRUE(fs::exists(base + "/docs/skins/module_7_compressor2.php"));
        EXPECT_EQ(modeOf(base + "/docs/skins/module_7_compressor2.php"), 0644u);
        // The editor and the modules go before the block ends the skin scope and before the copied
        // folder is deleted.
        engine.OnDestroyGUI();
        engine.clearChain();
    }
    fs::remove_all(base);
}

}  // namespace
