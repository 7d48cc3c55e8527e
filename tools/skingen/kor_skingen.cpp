// Writes the skin into an installation folder: every picture, layout and
// module description the controls, the editor and the dialogs load, all
// drawn by our own code from fixed tables and seeds, so every run writes the
// same bytes.
//   kor_skingen <installation folder> [--fixtures <folder>] [--labels <file>]
// --fixtures also writes the test skins: "perspective" (the product skin plus
// the perspective-button body strip) and "generic" (the layouts under the
// fallback name skin.xrc instead of the product file) and "nolamp" (the
// product skin whose chain header lacks its limiter lamp). --labels lists every
// engraved label with its box, for the contrast check.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/skingen/korSkinGen.h"

namespace fs = std::filesystem;

namespace {

bool copyTree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::remove_all(to, ec);
    fs::create_directories(to, ec);
    if (ec) return false;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// The text without the resource object of that name (its whole element).
std::string dropObject(const std::string& xrc, const std::string& name) {
    const std::string open = "<object class=";
    const size_t named = xrc.find("name=\"" + name + "\"");
    if (named == std::string::npos) return xrc;
    const size_t begin = xrc.rfind(open, named);
    if (begin == std::string::npos) return xrc;
    // The element ends where its nesting returns to zero.
    int depth = 0;
    size_t at = begin;
    while (at < xrc.size()) {
        const size_t nextOpen = xrc.find("<object", at + 1);
        const size_t nextClose = xrc.find("</object>", at + 1);
        if (nextClose == std::string::npos) return xrc;
        if (nextOpen != std::string::npos && nextOpen < nextClose) {
            ++depth;
            at = nextOpen;
            continue;
        }
        if (depth == 0) {
            size_t end = nextClose + std::strlen("</object>");
            if (end < xrc.size() && xrc[end] == '\n') ++end;
            size_t lineStart = xrc.rfind('\n', begin);
            lineStart = lineStart == std::string::npos ? begin : lineStart + 1;
            return xrc.substr(0, lineStart) + xrc.substr(end);
        }
        --depth;
        at = nextClose;
    }
    return xrc;
}

bool rewrite(const fs::path& file, const std::string& objectName) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = dropObject(text, objectName);
    if (!in || cut == text) return false;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << cut;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::string install, fixtures, labels;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--fixtures") && i + 1 < argc)
            fixtures = argv[++i];
        else if (!std::strcmp(argv[i], "--labels") && i + 1 < argc)
            labels = argv[++i];
        else if (install.empty() && argv[i][0] != '-')
            install = argv[i];
        else {
            std::fprintf(stderr, "usage: kor_skingen <installation folder> [--fixtures <folder>] [--labels <file>]\n");
            return 2;
        }
    }
    if (install.empty()) {
        std::fprintf(stderr, "usage: kor_skingen <installation folder> [--fixtures <folder>] [--labels <file>]\n");
        return 2;
    }
    const fs::path skins = fs::path(install) / "skins";
    std::error_code ec;
    fs::create_directories(skins, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", skins.c_str(), ec.message().c_str());
        return 1;
    }
    skin::Output out(skins.string());
    skin::writeSkin(out);
    if (out.failures()) return 1;

    if (!labels.empty()) {
        if (fs::path(labels).has_parent_path()) fs::create_directories(fs::path(labels).parent_path(), ec);
        std::ofstream f(labels, std::ios::binary);
        for (const skin::LabelRecord& r : out.labels()) {
            char line[512];
            std::snprintf(line, sizeof line, "%s\t%.2f\t%.2f\t%.2f\t%.2f\t%s\n", r.file.c_str(), r.box.x, r.box.y, r.box.w,
                          r.box.h, r.text.c_str());
            f << line;
        }
        if (!f) {
            std::fprintf(stderr, "cannot write %s\n", labels.c_str());
            return 1;
        }
    }

    if (!fixtures.empty()) {
        const fs::path persp = fs::path(fixtures) / "perspective" / "skins";
        const fs::path generic = fs::path(fixtures) / "generic" / "skins";
        const fs::path noLamp = fs::path(fixtures) / "nolamp" / "skins";
        if (!copyTree(skins, persp) || !copyTree(skins, generic) || !copyTree(skins, noLamp) ||
            !rewrite(noLamp / "KestruneOrdo.xrc", "IDS_LIMIT_LAMP")) {
            std::fprintf(stderr, "cannot write the fixture skins under %s\n", fixtures.c_str());
            return 1;
        }
        skin::Output p(persp.string());
        skin::writePerspectiveSet(p);
        fs::rename(generic / "KestruneOrdo.xrc", generic / "skin.xrc", ec);
        if (p.failures() || ec) {
            std::fprintf(stderr, "cannot write the fixture skins under %s\n", fixtures.c_str());
            return 1;
        }
    }
    return 0;
}
