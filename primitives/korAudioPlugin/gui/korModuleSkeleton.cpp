/*
 * Writes a module's documentation set: face screenshot, logo, PHP page and registration sources.
 * The panel method redraws the face, collects names and categories in a korModuleDocInput and
 * hands it over with the picture to korWriteModuleDocs, which works on files alone. Output goes to
 * docs/skins and docs/registerfiles beside the install folder, and only where these folders exist
 * already, as none is made here. A missing picture or logo skips just that file, while the page
 * falls back to stock texts.
 */
#include "primitives/korAudioPlugin/gui/korModuleSkeleton.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <wx/image.h>
#include <wx/mstream.h>

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korAudioPlugin/gui/korFaceDrag.h"
#include "primitives/korAudioPlugin/gui/korFileSelector.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korTextFile/korTextFile.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {


// The error code overload makes a missing or unreadable path answer false instead of throwing.
bool isDirectory(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// An empty file counts as read and gives an empty string; out keeps its old content when the file
// can't be opened.
bool readWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// "face.png" is looked up as "png". The empty check is needed because substr(1) throws on an empty
// string. An extension without a registered image handler is written as JPEG.
wxBitmapType typeOf(const std::string& name) {
    const std::string ext = std::filesystem::path(name).extension().string();
    if (wxImageHandler* handler = wxImage::FindHandler(wxString::FromUTF8(ext.empty() ? ext : ext.substr(1)),
                                                       wxBITMAP_TYPE_ANY))
        return static_cast<wxBitmapType>(handler->GetType());
    return wxBITMAP_TYPE_JPEG;
}

// Every <MODULENAME> is replaced by the registry name and <CATNAME> by the category number. For
// "delay" the factory line becomes "new delay<float, 0>(engine)", so the name must be a valid C++
// identifier for the result to compile.
const char* kRegisterSource =
    "// Registers the module \"<MODULENAME>\" in the engine's catalogue.\n"
    "#include \"<MODULENAME>_register.h\"\n"
    "\n"
    "#include \"<MODULENAME>.h\"\n"
    "\n"
    "namespace {\n"
    "\n"
    "Ux_miscCoreAccess* create_<MODULENAME>_float(Ux_miscNativeAccess* engine) {\n"
    "    return new <MODULENAME><float, 0>(engine);\n"
    "}\n"
    "\n"
    "Ux_miscCoreAccess* create_<MODULENAME>_double(Ux_miscNativeAccess* engine) {\n"
    "    return new <MODULENAME><double, 1>(engine);\n"
    "}\n"
    "\n"
    "}  // namespace\n"
    "\n"
    "void <MODULENAME>_register(std::vector<MODULE_CORE_INFO>& catalogue) {\n"
    "    MODULE_CORE_INFO info{};\n"
    "    info.shortName = \"<MODULENAME>\";\n"
    "    info.category = <CATNAME>;\n"
    "    info.showInChooser = true;\n"
    "    info.createFloat = create_<MODULENAME>_float;\n"
    "    info.createDouble = create_<MODULENAME>_double;\n"
    "    catalogue.push_back(info);\n"
    "}\n";

const char* kRegisterHeader =
    "// Registration of the module \"<MODULENAME>\".\n"
    "#ifndef <MODULENAME>_REGISTER_H\n"
    "#define <MODULENAME>_REGISTER_H\n"
    "\n"
    "#include <vector>\n"
    "\n"
    "#include \"primitives/korAudioPlugin/engine/korModuleRegistry.h\"\n"
    "\n"
    "void <MODULENAME>_register(std::vector<MODULE_CORE_INFO>& catalogue);\n"
    "\n"
    "#endif\n";

}  // namespace

// Escapes text for a double-quoted PHP string, where a bare dollar sign would start a variable: a
// "$5" with its quotes becomes \"\$5\". One pass over the input keeps the added backslashes from
// being escaped again.
std::string korPhpEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == '"' || c == '$') out += '\\';
        out += c;
    }
    return out;
}

// Trailing separators go first, so "/opt/kor/" and "/opt/kor" both give "/opt". "/kor" gives "/",
// and a bare "kor" gives an empty string.
std::string korStripLastPathComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    const size_t cut = p.find_last_of("/\\");
    if (cut == std::string::npos) return std::string();
    return cut == 0 ? std::string("/") : p.substr(0, cut);
}

bool korWriteFile0644(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The mode given to open is cut by the umask and ignored for a file that already exists, so it
    // is set again here.
    bool ok = ::fchmod(fd, 0644) == 0;
    size_t done = 0;
    // write may take fewer bytes than asked: if 4096 of 10000 go out, the next round sends the
    // remaining 5904 from there. An interrupted call is simply repeated.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes written counts as failure too, else the loop could spin without progress.
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // close stands first in the test so that the descriptor is released after a failed write as
    // well.
    return ::close(fd) == 0 && ok;
}

// The result tells whether docs/skins was there; the outcome of the single file writes does not
// enter into it.
bool korWriteModuleDocs(const korModuleDocInput& in, const korBitmap* screenshot) {
    const std::string parent = korStripLastPathComponent(in.installFolder);
    const std::string docs = parent + "/docs/skins";
    if (!isDirectory(docs)) return false;
    const std::string large = "full_" + in.facePicture;
    const std::string small = "logo_" + in.facePicture;

    if (!in.facePicture.empty() && screenshot && screenshot->isUsable()) {
        wxImage image = screenshot->toImage();
        // The picture is encoded in memory first, so a failed encoding leaves an existing file
        // untouched. The quality option matters to the JPEG handler.
        image.SetOption("quality", 99);
        wxMemoryOutputStream stream;
        if (image.SaveFile(stream, typeOf(large))) {
            std::string bytes(stream.GetLength(), '\0');
            stream.CopyTo(bytes.data(), bytes.size());
            korWriteFile0644(docs + "/" + large, bytes);
        }
    }
    // The logo is copied byte for byte; its target name is built from the face picture's name,
    // hence the check for an empty one.
    std::string logo;
    if (!in.facePicture.empty() && readWhole(in.installFolder + "/skins/" + in.moduleName + "_logo.jpg", logo))
        korWriteFile0644(docs + "/" + small, logo);

    korTextFile ini(in.installFolder + "/skins/" + in.moduleName + ".ini");
    const bool read = ini.Open();
    // Texts from the ini file may hold quotes or dollar signs, so they are escaped before they
    // enter the page.
    const std::string title = korPhpEscape(read ? ini.getValue("Module name", "Cool!") : "Cool!");
    const std::string description =
        korPhpEscape(read ? ini.getValue("Description", "No description available") : "No description available");
    const std::string page = "<?php\n"
                             "$module_title = \"" + title + "\";\n"
                             "$module_desc = \"" + description + "\";\n"
                             "$module_small_image = \"" + korPhpEscape(small) + "\";\n"
                             "$module_large_image = \"" + korPhpEscape(large) + "\";\n"
                             "$module_category = " + std::to_string(in.docCategory) + ";\n"
                             "$module_internal_name = \"" + korPhpEscape(in.moduleName) + "\";\n"
                             "?>\n";
    // Category 3 and module "delay" give "module_3_delay.php". This is the caller's category; the
    // module's own goes into the registration source only.
    korWriteFile0644(docs + "/module_" + std::to_string(in.docCategory) + "_" + in.moduleName + ".php", page);

    const std::string registration = parent + "/docs/registerfiles";
    if (isDirectory(registration)) {
        const std::string category = std::to_string(in.moduleCategory);
        korWriteFile0644(registration + "/" + in.moduleName + "_register.cpp",
                         korReplaceAll(korReplaceAll(kRegisterSource, "<MODULENAME>", in.moduleName), "<CATNAME>", category));
        korWriteFile0644(registration + "/" + in.moduleName + "_register.h",
                         korReplaceAll(kRegisterHeader, "<MODULENAME>", in.moduleName));
    }
    return true;
}

void korModulePanel::writeModuleSkeleton(int32_t category) {
    KOR_LOG_SCOPE("korModulePanel::writeModuleSkeleton");
    if (!bSetUp || !m_pModule || !GetHandle()) return;
    // Refresh only marks the face as needing a repaint; the second Update carries it out at once,
    // before the picture is composed below.
    Update();
    Refresh(true);
    Raise();
    Update();
    korModuleDocInput input;
    input.installFolder = korInstallFolder();
    input.moduleName = m_pModule->getName();
    input.facePicture = getBackgroundImage();
    input.docCategory = category;
    input.moduleCategory = m_pModule->getCategory();
    // The picture is owned here and only lent to the writer, which accepts null and then leaves
    // out the screenshot.
    std::unique_ptr<korBitmap> picture = korComposePanelPicture(this);
    korWriteModuleDocs(input, picture.get());
}
