// Writes the skin into an installation folder: every picture, layout and
// module description the controls, the editor and the dialogs load, all
// drawn by our own code from fixed tables and seeds, so every run writes the
// same bytes.
//   kor_skingen <installation folder> [--fixtures <folder>] [--labels <file>]
// --fixtures also writes the test skins: "perspective" (the product skin plus
// the perspective-button body strip) and "generic" (the layouts under the
// fallback name skin.xrc instead of the product file) and "nolamp" (the
// product skin whose chain header lacks its limiter lamp). --labels lists every
// text drawn into a picture with its ink box and its field, for the contrast
// and fit checks.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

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

// Where the resource object of that name stands in the text: from the start
// of its line to past its closing element; npos when it is not there.
std::pair<size_t, size_t> objectBounds(const std::string& xrc, const std::string& name) {
    constexpr auto none = std::make_pair(std::string::npos, std::string::npos);
    const std::string open = "<object class=";
    const size_t named = xrc.find("name=\"" + name + "\"");
    if (named == std::string::npos) return none;
    const size_t begin = xrc.rfind(open, named);
    if (begin == std::string::npos) return none;
    // The element ends where its nesting returns to zero.
    int depth = 0;
    size_t at = begin;
    while (at < xrc.size()) {
        const size_t nextOpen = xrc.find("<object", at + 1);
        const size_t nextClose = xrc.find("</object>", at + 1);
        if (nextClose == std::string::npos) return none;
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
            return {lineStart, end};
        }
        --depth;
        at = nextClose;
    }
    return none;
}

// The text with the resource object of that name replaced (by nothing: dropped).
std::string replaceObject(const std::string& xrc, const std::string& name, const std::string& with) {
    const auto [begin, end] = objectBounds(xrc, name);
    if (begin == std::string::npos) return xrc;
    return xrc.substr(0, begin) + with + xrc.substr(end);
}

bool rewrite(const fs::path& file, const std::string& objectName, const std::string& with = "") {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = replaceObject(text, objectName, with);
    if (!in || cut == text) return false;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << cut;
    return static_cast<bool>(out);
}

// amp_m11's panel without its lead lamp and with a plain text where its
// bass knob should be: a skin that does not fit its face.
std::string ampM11WithGaps() {
    for (const skin::Face& f : skin::moduleFaces()) {
        if (f.module != "amp_m11") continue;
        std::vector<skin::Control> controls;
        for (skin::Control c : f.controls) {
            if (c.id == "IDS_LED_LEAD") continue;
            if (c.id == "IDS_BASS") {
                c.cls = "korStaticText";
                c.w = 40;
                c.h = 12;
            }
            controls.push_back(c);
        }
        return skin::xrcPanel(f.panel, 750, f.height, controls);
    }
    return {};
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
            char line[640];
            std::snprintf(line, sizeof line, "%s\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%s\n", r.file.c_str(),
                          r.box.x, r.box.y, r.box.w, r.box.h, r.field.x, r.field.y, r.field.w, r.field.h, r.text.c_str());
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
        const fs::path gaps = fs::path(fixtures) / "facegaps" / "skins";
        const std::string gapPanel = ampM11WithGaps();
        if (!copyTree(skins, persp) || !copyTree(skins, generic) || !copyTree(skins, noLamp) ||
            !rewrite(noLamp / "KestruneOrdo.xrc", "IDS_LIMIT_LAMP") || !copyTree(skins, gaps) || gapPanel.empty() ||
            !rewrite(gaps / "KestruneOrdo.xrc", "IDS_AMP_M11_GUI", gapPanel)) {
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
