// The generated skin: every file the controls, the editor and the dialogs
// load is there and sized as they need; two runs of the generator write the
// same bytes; engraved labels are readable; film-strip frames turn about one
// centre to their nominal angles; the layouts parse and name what the code
// looks up. Keeps a contact sheet of every picture and a preview of the
// chain header over three faces as artifacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

#include "primitives/korTextFile/korTextFile.h"
#include "tools/skin/korSkinImage.h"

// The font and picture libraries keep their caches until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libcairo\nleak:libfreetype\nleak:libpixman\nleak:libglib-2.0\n";
}

using namespace skintest;
namespace fs = std::filesystem;

namespace {

const std::string kSkins = installFolder() + "/skins";

std::string fmt(const std::string& pattern, int n) { return expand(pattern, {std::to_string(n)}); }

std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

Image pic(const std::string& name) { return loadImage(kSkins + "/" + name); }

// The files the code loads by fixed name, with the size it needs (0 = any).
struct Fixed {
    std::string name;
    int w = 0, h = 0;
};
std::vector<Fixed> fixedFiles() {
    std::vector<Fixed> f = {
        {"chainHeader_background.jpg", 750, 0}, {"vsthost_background.jpg", 750, 0}, {"empty_above.jpg", 750, 64},
        {"empty_below.jpg", 750, 64},           {"deletemodule.png"},               {"move_here.png"},
        {"mb_background.jpg"},                  {"mb_exclamation.png"},             {"mb_question.png"},
        {"mb_error.png"},                       {"generic_folder.png", 18, 18},     {"generic_file.png", 18, 18},
        {"filtered_file.png", 18, 18},          {"no_logo.jpg"},                    {"circuitboard.jpg", 750, 402},
        {"tube_config_pf.jpg", 200, 200},       {"tube_config_se.jpg", 200, 200},   {"tube_config_pp.jpg", 200, 200},
        {"filmstrip_420.png"},                  {"filmstrip_34.png"},
    };
    for (const char* t : {"add_2", "add_3", "add_3b", "arrow_right", "coeff", "db", "diode", "frequency_response", "gain",
                          "genfilter", "input", "ir", "m23diodes", "mike_none", "nfb", "none", "nothing", "oscilloscope",
                          "output", "pentode", "powersupply35", "rectifier", "signalio", "split_2", "split_3", "taps",
                          "thd_analysis", "tonestack", "transformer", "transient", "tube_v2"})
        f.push_back({std::string("tweak_") + t + ".png"});
    for (int m = 0; m < 20; ++m) f.push_back({fmt("tweak_mike_%d.png", m)});
    for (const char* l : {"M11_green_on.png", "M11_green_off.png", "M11_red_on.png", "M11_red_off.png"}) f.push_back({l});
    return f;
}

// Push-button Types the code sets itself (standard group, header, insert
// panel) and the ones the faces share.
std::vector<int> buttonTypes() {
    std::vector<int> t = {84, 85, 80, 95, 81, 82, 192, 88, 96, 300, 301};
    for (int i = 8; i <= 14; ++i) t.push_back(i);
    for (int i = 31; i <= 33; ++i) t.push_back(i);
    for (int i = 40; i <= 60; ++i) t.push_back(i);
    return t;
}

struct Faces {
    std::string panel, module, background;
};
const std::vector<Faces> kFaces = {{"IDS_AMP_M16_GUI", "amp_m16", "amp_m16_background.jpg"},
                                   {"IDS_COMPRESSOR_SIMPLE_GUI", "compressor_simple", "comp_simple_background.jpg"},
                                   {"IDS_COMPRESSOR2_GUI", "compressor2", "compressor2_background.jpg"},
                                   {"IDS_FX_VOLUME_GUI", "fx_volume", "fx_volume_background.jpg"}};

const std::vector<XrcNode>& layout() {
    static std::vector<XrcNode> nodes;
    static bool loaded = loadXrc(kSkins + "/KestruneOrdo.xrc", nodes);
    EXPECT_TRUE(loaded) << "KestruneOrdo.xrc does not parse";
    return nodes;
}
const XrcNode* top(const std::string& name) {
    for (const XrcNode& n : layout())
        if (n.name == name) return &n;
    return nullptr;
}

std::string controlFile(const XrcNode& c, const std::string& pattern) {
    return expand(pattern, {installFolder(), c.param("BITMAP_PATH"),
                            std::to_string(std::atoi(c.param("Type", c.param("TYPE", "0")).c_str()))});
}

}  // namespace

TEST(GeneratedSkin, FixedNamesArePresentAndSized) {
    for (const Fixed& f : fixedFiles()) {
        const Image img = pic(f.name);
        ASSERT_TRUE(img.valid()) << f.name;
        if (f.w) {
            EXPECT_EQ(img.w, f.w) << f.name;
        }
        if (f.h) {
            EXPECT_EQ(img.h, f.h) << f.name;
        }
    }
    for (int t : buttonTypes()) {
        const Image on = pic(fmt("pushbutton_on_%d.png", t)), off = pic(fmt("pushbutton_off_%d.png", t));
        ASSERT_TRUE(on.valid() && off.valid()) << "push button " << t;
        EXPECT_EQ(on.w, off.w) << t;
        EXPECT_EQ(on.h, off.h) << t;
    }
    // The file selector's up and root keys are square dialog keys.
    for (int t : {300, 301}) {
        const Image key = pic(fmt("pushbutton_off_%d.png", t));
        EXPECT_EQ(key.w, 22) << t;
        EXPECT_EQ(key.h, 22) << t;
    }
    // The standard group sits on an 18-pixel grid.
    for (int t : {84, 85, 80, 95, 81, 82}) {
        EXPECT_LE(pic(fmt("pushbutton_on_%d.png", t)).w, 18) << t;
    }
    EXPECT_LE(pic("filmstrip_420.png").w, 18);
    for (int t : {0, 1, 2}) {
        for (const char* p : {"slider_%d_top.png", "slider_%d_h_top.png"}) {
            const std::string top = fmt(p, t);
            std::string bottom = top;
            bottom.replace(bottom.find("top"), 3, "bottom");
            const Image a = pic(top), b = pic(bottom);
            ASSERT_TRUE(a.valid() && b.valid()) << top;
            EXPECT_EQ(a.w, b.w);
            EXPECT_EQ(a.h, b.h);
        }
        EXPECT_EQ(pic(fmt("slider_%d_top.png", t)).w, pic(fmt("slider_%d_h_top.png", t)).h);
    }
    for (const char* n : {"textdisplay_background_0.png", "textdisplay_highlight_0.png", "graph_overlay_0.png",
                          "graph_icon_0.png", "graph_icon_0b.png", "graph_icon_0c.png", "graph_highlight_0.jpg",
                          "graph_circle_0.jpg"})
        EXPECT_TRUE(pic(n).valid()) << n;
    EXPECT_EQ(pic("textdisplay_background_0.png").w, pic("textdisplay_highlight_0.png").w);

    // Not shipped: the perspective-button strip (it would turn every standard
    // button into a perspective button) and the fallback layout file.
    EXPECT_FALSE(fs::exists(kSkins + "/filmstrip_100.png"));
    EXPECT_FALSE(fs::exists(kSkins + "/skin.xrc"));
    // No skin folder name with "_" (the layout reader turns it into "&").
    for (const auto& e : fs::directory_iterator(kSkins))
        if (e.is_directory()) {
            EXPECT_EQ(e.path().filename().string().find('_'), std::string::npos) << e.path();
        }
}

TEST(GeneratedSkin, KnobLayersAndStripsFitTheControls) {
    for (int t = 0; t <= 500; ++t) {
        const Image back = pic(fmt("knob_back_%d.png", t));
        if (!back.valid()) continue;
        const Image rot = pic(fmt("knob_rotate_%d.png", t)), over = pic(fmt("knob_overlay_%d.png", t)),
                    shadow = pic(fmt("knob_rotateshadow_%d.png", t));
        ASSERT_TRUE(rot.valid() && over.valid() && shadow.valid()) << "knob " << t;
        EXPECT_EQ(back.w, back.h) << t;
        EXPECT_EQ(rot.w, 2 * back.w) << t;  // the compositor draws nothing otherwise
        EXPECT_EQ(rot.h, 2 * back.h) << t;
        EXPECT_EQ(over.w, back.w) << t;
        EXPECT_EQ(over.h, back.h) << t;
        EXPECT_EQ(shadow.w, back.w) << t;
        EXPECT_EQ(shadow.h, back.h) << t;
    }
    for (int t = 0; t <= 500; ++t) {
        const Image strip = pic(fmt("filmstrip_%d.png", t));
        if (!strip.valid()) continue;
        EXPECT_EQ(strip.h % strip.w, 0) << "film strip " << t << " frames are not square";
        EXPECT_GE(strip.h / strip.w, 32) << t;
        const Image b = pic(fmt("filmstrip_%d_b.png", t));
        if (b.valid()) {
            EXPECT_EQ(b.w, strip.w) << t;
        }
    }
    for (int t : {0, 1}) {
        const Image l0 = pic(fmt("needle_layer0_%d.png", t));
        ASSERT_TRUE(l0.valid());
        for (int l = 1; l <= 4; ++l) {
            const Image li = pic(fmt("needle_layer" + std::to_string(l) + "_%d.png", t));
            ASSERT_TRUE(li.valid()) << l;
            EXPECT_EQ(li.w, l0.w);
            EXPECT_EQ(li.h, l0.w);  // the meter is square, its side layer 0's width
        }
    }
}

constexpr double kDeg = 180.0 / 3.14159265358979323846;

// The pointer of one knob picture: centroid and principal axis of its
// weights. Weights are the pointer's coverage of each pixel; a partly
// covered pixel counts at the middle of its covered part (half the
// uncovered share toward the covered side), which keeps a thin line's
// centroid exact whatever its phase on the pixel grid. The window fades out
// smoothly with the radius, so its edge adds no jitter.
struct Pointer {
    double mx = 0, my = 0, weight = 0;
    double dirX = 0, dirY = 0;
};
Pointer pointerOf(const std::vector<double>& cov, int s, double r0) {
    Pointer p;
    const double c = s / 2.0;
    auto at = [&](int x, int y) { return x < 0 || y < 0 || x >= s || y >= s ? 0.0 : cov[static_cast<size_t>(y) * s + x]; };
    std::vector<std::tuple<double, double, double>> pts;
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const double r = std::hypot(x + 0.5 - c, y + 0.5 - c);
            const double taper = std::clamp((r0 - r) / 1.5 + 0.5, 0.0, 1.0);
            const double k = at(x, y);
            if (taper <= 0 || k <= 0) continue;
            double px = x + 0.5, py = y + 0.5;
            const double gx = at(x + 1, y) - at(x - 1, y), gy = at(x, y + 1) - at(x, y - 1), g = std::hypot(gx, gy);
            if (k < 1 && g > 1e-6) {
                px += gx / g * (1 - k) / 2;
                py += gy / g * (1 - k) / 2;
            }
            pts.emplace_back(px, py, taper * k);
            p.mx += taper * k * px;
            p.my += taper * k * py;
            p.weight += taper * k;
        }
    if (p.weight <= 0) return p;
    p.mx /= p.weight;
    p.my /= p.weight;
    double sxx = 0, syy = 0, sxy = 0;
    for (const auto& [x, y, w] : pts) {
        sxx += w * (x - p.mx) * (x - p.mx);
        syy += w * (y - p.my) * (y - p.my);
        sxy += w * (x - p.mx) * (y - p.my);
    }
    const double a = 0.5 * std::atan2(2 * sxy, sxx - syy);
    p.dirX = std::cos(a);
    p.dirY = std::sin(a);
    return p;
}
// Pointing angle (degrees, counter-clockwise from +x with y up): from the
// centre (cx, cy) to the centroid.
double angleOf(const Pointer& p, double cx, double cy) { return std::atan2(-(p.my - cy), p.mx - cx) * kDeg; }

// Every frame's pointer as coverage: how far a pixel is from its bare
// value (the median over all frames, where the pointer does not pass)
// toward its fully covered value (the farthest over all frames). Near the ends of the sweep no frame covers
// a pixel fully; there the covered value follows from the bare value as it
// does elsewhere (a fit in bins of the bare value). Only opaque pixels count.
std::vector<Pointer> stripPointers(const Image& strip) {
    const int s = strip.w, n = strip.h / s;
    const size_t N = static_cast<size_t>(s) * s;
    std::vector<double> bare(N, -1), full(N, -1);
    std::vector<double> vals;
    for (size_t k = 0; k < N; ++k) {
        const int x = static_cast<int>(k % s), y = static_cast<int>(k / s);
        vals.clear();
        for (int i = 0; i < n; ++i) {
            const uint8_t* px = strip.at(x, i * s + y);
            if (px[3] >= 250) vals.push_back(px[0] / 255.0);
        }
        if (static_cast<int>(vals.size()) < n * 3 / 4) continue;
        std::nth_element(vals.begin(), vals.begin() + vals.size() / 2, vals.end());
        bare[k] = vals[vals.size() / 2];
        full[k] = bare[k];
        for (double v : vals)
            if (std::fabs(v - bare[k]) > std::fabs(full[k] - bare[k])) full[k] = v;
    }
    auto polar = [s](size_t k) {
        return std::atan2(-(static_cast<double>(k / s) + 0.5 - s / 2.0), static_cast<double>(k % s) + 0.5 - s / 2.0) * kDeg;
    };
    std::vector<std::vector<double>> bins(40);
    for (size_t k = 0; k < N; ++k)
        if (bare[k] >= 0 && polar(k) > -25 && polar(k) < 205 && std::fabs(full[k] - bare[k]) > 0.3)
            bins[std::min<size_t>(39, static_cast<size_t>(bare[k] * 40))].push_back(full[k]);
    for (size_t k = 0; k < N; ++k) {
        if (bare[k] < 0 || (polar(k) > -25 && polar(k) < 205)) continue;
        std::vector<double>& b = bins[std::min<size_t>(39, static_cast<size_t>(bare[k] * 40))];
        if (b.empty()) continue;
        std::nth_element(b.begin(), b.begin() + b.size() / 2, b.end());
        if (std::fabs(b[b.size() / 2] - bare[k]) > std::fabs(full[k] - bare[k])) full[k] = b[b.size() / 2];
    }
    // Round (skirted) knobs are opaque all round at 0.4 of their side and are
    // measured over their whole cap; chicken heads on the disc of theirs.
    bool round = true;
    for (int a = 0; a < 360; a += 10) {
        const int x = static_cast<int>(s / 2.0 + std::cos(a / kDeg) * 0.4 * s), y = static_cast<int>(s / 2.0 + std::sin(a / kDeg) * 0.4 * s);
        round = round && strip.at(x, y)[3] >= 250;
    }
    const double r0 = round ? 0.27 * s : 0.22 * s;
    std::vector<Pointer> out;
    std::vector<double> cov(N);
    for (int i = 0; i < n; ++i) {
        for (size_t k = 0; k < N; ++k) {
            const uint8_t* px = strip.at(static_cast<int>(k % s), i * s + static_cast<int>(k / s));
            const double span = full[k] - bare[k];
            cov[k] = bare[k] < 0 || px[3] < 250 || std::fabs(span) < 0.1 ? 0.0 : std::clamp((px[0] / 255.0 - bare[k]) / span, 0.0, 1.0);
        }
        out.push_back(pointerOf(cov, s, r0));
    }
    return out;
}

// The frames' knob square at the head of each frame, centred across it, as
// a strip of its own (k = s: the whole frame).
Image headSquares(const Image& strip, int k) {
    const int s = strip.w, n = strip.h / s;
    if (k >= s) return strip;
    Image out = Image::blank(k, k * n);
    for (int i = 0; i < n; ++i) drawPart(out, strip, (s - k) / 2, i * s, k, k, 0, i * k);
    return out;
}
// The common centre: the least-squares meeting point of every frame's
// pointer line.
bool meetingPoint(const std::vector<Pointer>& ptr, double& cx, double& cy) {
    double a11 = 0, a12 = 0, a22 = 0, b1 = 0, b2 = 0;
    for (const Pointer& p : ptr) {
        const double nx = -p.dirY, ny = p.dirX, d = nx * p.mx + ny * p.my;
        a11 += nx * nx;
        a12 += nx * ny;
        a22 += ny * ny;
        b1 += nx * d;
        b2 += ny * d;
    }
    const double det = a11 * a22 - a12 * a12;
    if (!(det > 1e-6)) return false;
    cx = (b1 * a22 - b2 * a12) / det;
    cy = (a11 * b2 - a12 * b1) / det;
    return true;
}
TEST(GeneratedSkin, StripFramesTurnAboutOneCentreToTheirAngles) {
    int strips = 0;
    for (int t = 0; t <= 500; ++t) {
        const Image whole = pic(fmt("filmstrip_%d.png", t));
        if (!whole.valid()) continue;
        ++strips;
        // A strip may keep a band under its knob for the control's caption:
        // the knob then stands in a smaller square at the head of the
        // frame, the square whose middle its frames turn about.
        Image strip = whole;
        double best = 1e9;
        for (int k = whole.w; k >= whole.w / 2; k -= 2) {
            const Image square = headSquares(whole, k);
            double x = 0, y = 0;
            if (!meetingPoint(stripPointers(square), x, y)) continue;
            const double off = std::hypot(x - k / 2.0, y - k / 2.0);
            if (off < best - 1e-9) best = off, strip = square;
        }
        if (strip.w != whole.w)
            std::printf("film strip %d: the knob in a square of %d at the head of a frame of %d\n", t, strip.w, whole.w);
        const int s = strip.w, n = strip.h / s;
        const std::vector<Pointer> ptr = stripPointers(strip);
        double cx = 0, cy = 0;
        ASSERT_TRUE(meetingPoint(ptr, cx, cy)) << t;
        EXPECT_NEAR(cx, s / 2.0, 0.5) << "strip " << t;
        EXPECT_NEAR(cy, s / 2.0, 0.5) << "strip " << t;
        // Half a degree, or where the frame is too small for the moments to
        // resolve that, 0.07 pixel across the pointer at its centroid (what
        // this measurement resolves on a thin antialiased line).
        double reach = 0;
        for (const Pointer& p : ptr) reach += std::hypot(p.mx - s / 2.0, p.my - s / 2.0) / n;
        const double tolerance = std::max(0.5, std::atan(0.07 / reach) * kDeg);
        double worst = 0;
        for (int i = 0; i < n; ++i) {
            const Pointer& p = ptr[i];
            ASSERT_GT(p.weight, 0.5) << "strip " << t << " frame " << i << " has no pointer";
            const double off = std::fabs(-p.dirY * (cx - p.mx) + p.dirX * (cy - p.my));
            EXPECT_LE(off, 0.5) << "strip " << t << " frame " << i << " does not turn about the centre";
            const double measured = angleOf(p, s / 2.0, s / 2.0);
            const double nominal = 225.0 - 270.0 * i / (n - 1);
            const double diff = std::fmod(measured - nominal + 540.0, 360.0) - 180.0;
            worst = std::max(worst, std::fabs(diff));
            EXPECT_LE(std::fabs(diff), tolerance) << "strip " << t << " frame " << i << " points at " << measured;
        }
        std::printf("film strip %d: centre (%.2f, %.2f) of %d, worst angle %.2f degrees (allowed %.2f)\n", t, cx, cy, s,
                    worst, tolerance);
    }
    EXPECT_GE(strips, 4);
    // The turning knob layer points at the minimum (225 degrees) before it
    // turns: its dark pointer against the cap round it.
    for (int t = 0; t <= 500; ++t) {
        const Image rot = pic(fmt("knob_rotate_%d.png", t));
        if (!rot.valid()) continue;
        const int s = rot.w;
        std::vector<double> cov(static_cast<size_t>(s) * s, 0.0);
        for (int y = 2; y < s - 2; ++y)
            for (int x = 2; x < s - 2; ++x) {
                if (rot.at(x, y)[3] < 250) continue;
                double m = 0;
                for (int j = -3; j <= 3; ++j)
                    for (int i = -3; i <= 3; ++i)
                        if (rot.at(x + i, y + j)[3] >= 250) m = std::max(m, rot.at(x + i, y + j)[0] / 255.0);
                cov[static_cast<size_t>(y) * s + x] = std::clamp((m - rot.at(x, y)[0] / 255.0) / std::max(m - 0.085, 0.05), 0.0, 1.0);
            }
        const Pointer p = pointerOf(cov, s, 0.22 * s);
        EXPECT_NEAR(std::fmod(angleOf(p, s / 2.0, s / 2.0) + 360.0, 360.0), 225.0, 1.0) << "knob " << t;
    }
}

namespace {
// Every text the generator drew into a picture: its ink box and its field.
struct Label {
    std::string file, text;
    double x, y, w, h;     // ink box
    double fx, fy, fw, fh;  // field (fw 0: the whole picture)
};
std::vector<Label> readLabels() {
    std::vector<Label> out;
    std::ifstream f(std::string(KOR_SKIN_FIXTURES) + "/labels.tsv");
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream row(line);
        Label l;
        std::getline(row, l.file, '\t');
        row >> l.x >> l.y >> l.w >> l.h >> l.fx >> l.fy >> l.fw >> l.fh;
        row.ignore();
        std::getline(row, l.text);
        if (row) out.push_back(l);
    }
    return out;
}
}  // namespace

TEST(GeneratedSkin, EngravedLabelsAreReadable) {
    const std::vector<Label> list = readLabels();
    ASSERT_FALSE(list.empty()) << "no label list";
    int labels = 0;
    std::map<std::string, Image> cache;
    for (const Label& l : list) {
        const std::string& file = l.file;
        const std::string& text = l.text;
        const double x = l.x, y = l.y, w = l.w, h = l.h;
        if (!cache.count(file)) cache[file] = pic(file);
        const Image& img = cache[file];
        ASSERT_TRUE(img.valid()) << file;
        // Glyph ink: the extreme tenth of the box; background: the median of a
        // ring round the box.
        std::vector<double> inside, ring;
        for (int j = static_cast<int>(y) - 4; j <= static_cast<int>(y + h) + 4; ++j)
            for (int i = static_cast<int>(x) - 4; i <= static_cast<int>(x + w) + 4; ++i) {
                if (i < 0 || j < 0 || i >= img.w || j >= img.h) continue;
                const bool in = i >= x && i < x + w && j >= y && j < y + h;
                const bool near = i >= x - 2 && i < x + w + 2 && j >= y - 2 && j < y + h + 2;
                if (in)
                    inside.push_back(luminance(img.at(i, j)));
                else if (!near)
                    ring.push_back(luminance(img.at(i, j)));
            }
        ASSERT_FALSE(inside.empty() || ring.empty()) << text;
        std::sort(inside.begin(), inside.end());
        std::sort(ring.begin(), ring.end());
        const double bg = ring[ring.size() / 2];
        const double lo = inside[inside.size() / 10], hi = inside[inside.size() - 1 - inside.size() / 10];
        const double ratio = std::max(contrast(lo, bg), contrast(hi, bg));
        EXPECT_GE(ratio, 4.5) << "\"" << text << "\" on " << file;
        ++labels;
    }
    EXPECT_GE(labels, 40);
}

// Every text the generator writes (face labels and titles, logos, keys,
// badges, the splash) lies inside its field with a pixel to spare, measured
// as drawn, and keeps clear of every other text on its picture.
TEST(GeneratedSkin, EveryTextFitsItsField) {
    const std::vector<Label> list = readLabels();
    ASSERT_FALSE(list.empty()) << "no label list";
    std::map<std::string, std::vector<const Label*>> byFile;
    std::map<std::string, std::pair<int, int>> sizes;
    std::set<std::string> kinds;
    for (const Label& l : list) {
        byFile[l.file].push_back(&l);
        if (!sizes.count(l.file)) {
            const Image img = pic(l.file);
            ASSERT_TRUE(img.valid()) << l.file;
            sizes[l.file] = {img.w, img.h};
        }
        double fx = l.fx, fy = l.fy, fw = l.fw, fh = l.fh;
        if (fw <= 0) {
            fx = fy = 0;
            fw = sizes[l.file].first;
            fh = sizes[l.file].second;
        }
        const std::string where = "\"" + l.text + "\" on " + l.file;
        EXPECT_GT(l.w, 0) << where;
        EXPECT_GE(l.x, fx + 1) << where << " runs past the field's left edge";
        EXPECT_LE(l.x + l.w, fx + fw - 1) << where << " runs past the field's right edge";
        EXPECT_GE(l.y, fy + 1) << where << " runs past the field's top edge";
        EXPECT_LE(l.y + l.h, fy + fh - 1) << where << " runs past the field's bottom edge";
        if (l.file.ends_with("_logo.jpg")) kinds.insert("logo");
        if (l.file.starts_with("pushbutton_")) kinds.insert("key");
        if (l.file.ends_with("_background.jpg")) kinds.insert("face");
        if (l.file == "splash.jpg") kinds.insert("splash");
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"face", "key", "logo", "splash"}));
    // Two texts on one picture leave at least 4 pixels between them side by
    // side, or 2 one above the other.
    for (const auto& [file, labels] : byFile)
        for (size_t i = 0; i < labels.size(); ++i)
            for (size_t j = i + 1; j < labels.size(); ++j) {
                const Label& a = *labels[i];
                const Label& b = *labels[j];
                const double gapX = std::max(b.x - (a.x + a.w), a.x - (b.x + b.w));
                const double gapY = std::max(b.y - (a.y + a.h), a.y - (b.y + b.h));
                EXPECT_TRUE(gapX >= 4.0 || gapY >= 2.0) << "\"" << a.text << "\" and \"" << b.text << "\" touch on " << file;
            }
}

TEST(GeneratedSkin, TwoRunsWriteTheSameTree) {
    const fs::path base = fs::temp_directory_path() / ("kor_skin_" + std::to_string(getpid()));
    const fs::path a = base / "a", b = base / "b";
    for (const fs::path& d : {a, b}) {
        const std::string cmd = std::string("'") + KOR_SKINGEN + "' '" + d.string() + "' --fixtures '" + (d / "fx").string() +
                                "' --labels '" + (d / "labels.tsv").string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(a))
        if (e.is_regular_file()) names.insert(fs::relative(e.path(), a).string());
    size_t inB = 0;
    for (const auto& e : fs::recursive_directory_iterator(b)) inB += e.is_regular_file();
    EXPECT_EQ(names.size(), inB);
    EXPECT_GT(names.size(), 200u);
    for (const std::string& n : names) {
        ASSERT_TRUE(fs::exists(b / n)) << n;
        EXPECT_TRUE(readFile(a / n) == readFile(b / n)) << n << " differs between two runs";
        // The build's own skin is the same drawing.
        if (n.rfind("skins/", 0) == 0) {
            EXPECT_TRUE(readFile(a / n) == readFile(fs::path(installFolder()) / n)) << n << " differs from the build's";
        }
    }
    fs::remove_all(base);
}

// A build draws the skin again while a program may be reading it: a file
// whose bytes stay is not touched, a changed one is replaced whole (a new
// file moved over the old name, never the old one cut and written again),
// and no draft is left behind.
TEST(GeneratedSkin, ARunOverAnOlderSkinReplacesChangedFilesWhole) {
    const fs::path base = fs::temp_directory_path() / ("kor_skin_again_" + std::to_string(getpid()));
    fs::remove_all(base);
    const std::string cmd = std::string("'") + KOR_SKINGEN + "' '" + base.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const fs::path skins = base / "skins";
    const std::vector<std::string> altered = {"KestruneOrdo.xrc", "chainHeader_background.jpg", "knob_rotate_1.png"};
    for (const std::string& n : altered) {
        std::fstream f(skins / n, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0);
        f << "an older drawing";
    }
    struct Seen {
        ino_t inode;
        fs::file_time_type time;
        std::string bytes;
    };
    std::map<std::string, Seen> before;
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Files in the faces' own picture folders count as well.
    for (const auto& e : fs::recursive_directory_iterator(skins)) {
        if (e.is_directory()) continue;
        fs::last_write_time(e.path(), past);
        struct stat st {};
        ASSERT_EQ(stat(e.path().c_str(), &st), 0);
        before[fs::relative(e.path(), skins).string()] = {st.st_ino, fs::last_write_time(e.path()), readFile(e.path())};
    }
    ASSERT_GT(before.size(), 200u);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    size_t after = 0;
    for (const auto& e : fs::recursive_directory_iterator(skins)) {
        if (e.is_directory()) continue;
        const std::string n = fs::relative(e.path(), skins).string();
        ++after;
        EXPECT_NE(e.path().filename().string()[0], '.') << n << ": a draft left behind";
        ASSERT_TRUE(before.count(n)) << n;
        struct stat st {};
        ASSERT_EQ(stat(e.path().c_str(), &st), 0);
        const bool changed = std::find(altered.begin(), altered.end(), n) != altered.end();
        EXPECT_TRUE(readFile(e.path()) == readFile(fs::path(installFolder()) / "skins" / n)) << n;
        if (changed) {
            EXPECT_NE(st.st_ino, before[n].inode) << n << " was written in place";
        } else {
            EXPECT_EQ(st.st_ino, before[n].inode) << n;
            EXPECT_TRUE(fs::last_write_time(e.path()) == before[n].time) << n << " was written again unchanged";
        }
    }
    EXPECT_EQ(after, before.size());
    fs::remove_all(base);
}

TEST(GeneratedSkin, FixtureSkinsCoverBothButtonKindsAndTheFallbackLayout) {
    const fs::path fx = KOR_SKIN_FIXTURES;
    const fs::path p = fx / "perspective" / "skins", g = fx / "generic" / "skins";
    const Image strip = loadImage((p / "filmstrip_100.png").string());
    ASSERT_TRUE(strip.valid());
    EXPECT_EQ(strip.h % strip.w, 0);
    for (int t : {1, 6, 7, 95, 8, 9}) {
        EXPECT_TRUE(loadImage((p / fmt("perspectivebutton_on_%d.png", t)).string()).valid()) << t;
        EXPECT_TRUE(loadImage((p / fmt("perspectivebutton_off_%d.png", t)).string()).valid()) << t;
    }
    EXPECT_TRUE(fs::exists(p / "KestruneOrdo.xrc"));
    EXPECT_TRUE(fs::exists(g / "skin.xrc"));
    EXPECT_FALSE(fs::exists(g / "KestruneOrdo.xrc"));
    EXPECT_FALSE(fs::exists(g / "filmstrip_100.png"));
    std::vector<XrcNode> nodes;
    EXPECT_TRUE(loadXrc((g / "skin.xrc").string(), nodes));
    EXPECT_FALSE(nodes.empty());
}

TEST(GeneratedSkinLayout, EditorResourcesNameWhatTheCodeLooksUp) {
    const XrcNode* empty = top("IDS_EMPTYPANEL");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->cls, "wxPanel");
    EXPECT_EQ(empty->param("size"), "750,64");

    const XrcNode* header = top("IDS_CHAINHEADERPANEL");
    ASSERT_TRUE(header);
    struct Named {
        const char* id;
        const char* cls;  // empty: any value control
    };
    const Named named[] = {
        {"IDS_INPUT_LEVEL", ""},          {"IDS_OUTPUT_LEVEL", ""},          {"IDS_NORMALIZE_INPUT", "korPushButton"},
        {"IDS_NORMALIZE_OUTPUT", "korPushButton"}, {"IDS_DROPDOWN_PROGRAMS", "korDropDown"}, {"IDS_DROPDOWN_BANKS", "korDropDown"},
        {"IDS_PROGRESS_INPUT", ""},       {"IDS_PROGRESS_OUTPUT", ""},       {"IDS_LIMIT_LAMP", ""},
        {"IDS_PROGRESS_DAC", ""},         {"IDS_SAVE_PROGRAM", "korPushButton"}, {"IDS_NEW_PROGRAM", "korPushButton"},
        {"IDS_EXPORT_PROGRAM", "korPushButton"}, {"IDS_IMPORT_PROGRAM", "korPushButton"}, {"IDS_DELETE_PROGRAM", "korPushButton"},
        {"IDS_HELP_FILE", "korPushButton"}, {"IDS_ABOUT", "korPushButton"}, {"IDS_OPTIONS", "korPushButton"},
        {"IDS_SAVE_BANK", "korPushButton"}, {"IDS_DELETE_BANK", "korPushButton"}, {"IDS_NEW_BANK", "korPushButton"},
        {"IDS_EXPORT_BANK", "korPushButton"}, {"IDS_IMPORT_BANK", "korPushButton"}, {"IDS_CLEAR_PRESET", "korPushButton"},
    };
    for (const Named& n : named) {
        const XrcNode* c = header->child(n.id);
        ASSERT_TRUE(c) << n.id;
        if (*n.cls) {
            EXPECT_EQ(c->cls, n.cls) << n.id;
        }
        EXPECT_TRUE(c->cls.rfind("kor", 0) == 0) << n.id;
    }

    // Actions spring back (a sticky save button would stay down); the
    // normalise buttons toggle.
    for (const char* id : {"IDS_SAVE_PROGRAM", "IDS_NEW_PROGRAM", "IDS_EXPORT_PROGRAM", "IDS_IMPORT_PROGRAM",
                           "IDS_DELETE_PROGRAM", "IDS_CLEAR_PRESET", "IDS_SAVE_BANK", "IDS_NEW_BANK", "IDS_DELETE_BANK",
                           "IDS_EXPORT_BANK", "IDS_IMPORT_BANK", "IDS_HELP_FILE", "IDS_ABOUT", "IDS_OPTIONS"})
        EXPECT_EQ(header->child(id)->param("STICKY", "absent"), "0") << id;
    for (const char* id : {"IDS_NORMALIZE_INPUT", "IDS_NORMALIZE_OUTPUT"})
        EXPECT_NE(header->child(id)->param("STICKY"), "0") << id;

    const XrcNode* menu = top("IDS_POPUP_ON_MODULE_FACE");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->cls, "wxMenu");
    for (const char* id : {"IDS_REPLACE_MODULE", "IDS_INSERT_MODULE_BEFORE", "IDS_INSERT_MODULE_AFTER", "IDS_DELETE_MODULE",
                           "IDS_DELETE_ALL_MODULES", "IDS_INSERT_MODULE_LAST", "IDS_RESET", "IDS_LOAD_PRESET",
                           "IDS_SAVE_PRESET", "IDS_TWEAK", "IDS_FORCE_MONO", "IDS_FORCE_STEREO"})
        EXPECT_TRUE(menu->child(id)) << id;
    for (const char* id : {"IDS_FORCE_MONO", "IDS_FORCE_STEREO"}) {
        EXPECT_EQ(menu->child(id)->param("checkable"), "1") << id;
    }

    const XrcNode* host = top("IDS_VSTHOST_GUI");
    ASSERT_TRUE(host);
    const Named hostNamed[] = {{"IDS_OPEN_GUI", "korPushButton"}, {"IDS_PRODUCTNAME", "korStaticText"},
                               {"IDS_DROPDOWN_PRESETS", "korDropDown"}, {"IDS_INPUT", ""}, {"IDS_OUTPUT", ""},
                               {"IDS_LOAD", "korPushButton"}};
    for (const Named& n : hostNamed) {
        const XrcNode* c = host->child(n.id);
        ASSERT_TRUE(c) << n.id;
        if (*n.cls) {
            EXPECT_EQ(c->cls, n.cls) << n.id;
        }
    }

    for (const Faces& f : kFaces) {
        const XrcNode* panel = top(f.panel);
        ASSERT_TRUE(panel) << f.panel;
        const Image bg = pic(f.background);
        ASSERT_TRUE(bg.valid()) << f.background;
        EXPECT_EQ(bg.w, 750);
        EXPECT_EQ(bg.h % 64, 0) << f.background;
        EXPECT_TRUE(pic(f.module + "_logo.jpg").valid()) << f.module;
        // The module's description, read as the chooser and the documentation read it.
        korTextFile ini(kSkins + "/" + f.module + ".ini");
        ASSERT_TRUE(ini.Open()) << f.module;
        std::string name, description;
        EXPECT_TRUE(ini.getSectionValue("", "Module name", name, false)) << f.module;
        EXPECT_TRUE(ini.getSectionValue("", "Description", description, false)) << f.module;
        EXPECT_FALSE(name.empty());
        EXPECT_GT(description.size(), 40u);
    }
}

// Every control of every panel finds its pictures, sized as the panel says,
// inside the face and clear of the ears and the standard group.
TEST(GeneratedSkinLayout, ControlsFindTheirPicturesAtTheirSizes) {
    int checked = 0;
    for (const XrcNode& panel : layout()) {
        if (panel.cls != "wxPanel") continue;
        const bool face = panel.name != "IDS_CHAINHEADERPANEL" && panel.name != "IDS_EMPTYPANEL";
        for (const XrcNode& c : panel.children) {
            SCOPED_TRACE(panel.name + " " + c.name);
            EXPECT_EQ(c.param("BITMAP_PATH").find('_'), std::string::npos);
            EXPECT_GE(c.x, 32);
            EXPECT_LE(c.x + c.w, 718);
            EXPECT_GE(c.y, 0);
            EXPECT_LE(c.y + c.h, panel.h);
            if (face) {
                const bool clear = c.x + c.w <= 674 || c.x >= 710 || c.y >= 59;
                EXPECT_TRUE(clear) << "covers the standard control group";
            }
            int w = -1, h = -1;
            if (c.cls == "korKnob") {
                const Image back = loadImage(controlFile(c, "%s/%s/knob_back_%d.png"));
                const Image rot = loadImage(controlFile(c, "%s/%s/knob_rotate_%d.png"));
                ASSERT_TRUE(back.valid() && rot.valid() && loadImage(controlFile(c, "%s/%s/knob_overlay_%d.png")).valid());
                w = rot.w / 2;
                h = rot.h / 2;
            } else if (c.cls == "korFilmStripControl" || c.cls == "korFilmStripControl2") {
                const Image s = loadImage(controlFile(c, "%s/%s/filmstrip_%d.png"));
                ASSERT_TRUE(s.valid());
                // A frame drawn lower leaves rows above it for the strip's own label.
                w = s.w;
                h = s.w + std::atoi(c.param("INTERNAL_Y_OFFSET", "0").c_str());
            } else if (c.cls == "korPushButton") {
                std::string folder = c.param("BITMAP_PATH") + "/";
                if (folder == "@/") folder.clear();
                const std::string b = expand("%s/%spushbutton_on_%d.png", {installFolder(), folder, c.param("Type")});
                const Image on = loadImage(b);
                ASSERT_TRUE(on.valid()) << b;
                w = on.w;
                h = on.h;
            } else if (c.cls == "korSimpleProgress") {
                const Image mn = loadImage(controlFile(c, "%s/%s/progress_min_%d.png"));
                const Image mx = loadImage(controlFile(c, "%s/%s/progress_max_%d.png"));
                ASSERT_TRUE(mn.valid() && mx.valid());
                EXPECT_EQ(mn.w, mx.w);
                EXPECT_EQ(mn.h, mx.h);
                w = mn.w;
                h = mn.h;
            } else if (c.cls == "korNeedleDisplay") {
                const Image l0 = loadImage(controlFile(c, "%s/%s/needle_layer0_%d.png"));
                ASSERT_TRUE(l0.valid());
                w = h = l0.w;
                EXPECT_EQ(std::atof(c.param("fMin", "0").c_str()), 0.0) << "the needle ignores its range minimum";
            } else if (c.cls == "korDropDown") {
                for (const char* p : {"%s/%s/graph_overlay_%d.png", "%s/%s/graph_icon_%d.png", "%s/%s/graph_icon_%db.png",
                                      "%s/%s/graph_icon_%dc.png"})
                    EXPECT_TRUE(loadImage(controlFile(c, p)).valid()) << p;
            } else if (c.cls == "korTextDisplay") {
                const Image bg = loadImage(controlFile(c, "%s/%s/textdisplay_background_%d.png"));
                ASSERT_TRUE(bg.valid());
                w = bg.w;
                h = bg.h;
            } else if (c.cls == "korSlider") {
                const Image top = loadImage(controlFile(c, c.param("IsVertical", "1") == "1" ? "%s/%s/slider_%d_top.png"
                                                                                              : "%s/%s/slider_%d_h_top.png"));
                ASSERT_TRUE(top.valid());
            } else if (c.cls == "korGraph") {
                for (const char* p : {"%s/%s/graph_highlight_%d.jpg", "%s/%s/graph_circle_%d.jpg"})
                    EXPECT_TRUE(loadImage(controlFile(c, p)).valid()) << p;
            } else if (c.cls != "korStaticText" && c.cls != "korStaticBitmap") {
                ADD_FAILURE() << "unknown control class " << c.cls;
            }
            if (w >= 0) {
                EXPECT_EQ(c.w, w);
                EXPECT_EQ(c.h, h);
            }
            ++checked;
        }
    }
    EXPECT_GE(checked, 40);
}

TEST(GeneratedSkinArtifacts, ContactSheetAndChainHeaderPreview) {
    // Contact sheet: every picture, on a neutral grey, in name order.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(kSkins)) {
        const std::string n = e.path().filename().string();
        if (n.size() > 4 && (n.ends_with(".png") || n.ends_with(".jpg"))) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    const int sheetW = 1600;
    std::vector<std::pair<Image, std::pair<int, int>>> placed;
    int x = 8, y = 8, rowH = 0;
    for (const std::string& n : names) {
        Image img = pic(n);
        ASSERT_TRUE(img.valid()) << n;
        if (img.h > 400) img = scaled(img, img.w * 400 / img.h, 400);  // film strips
        if (x + img.w + 8 > sheetW) {
            x = 8;
            y += rowH + 8;
            rowH = 0;
        }
        placed.push_back({img, {x, y}});
        x += img.w + 8;
        rowH = std::max(rowH, img.h);
    }
    Image sheet = Image::blank(sheetW, y + rowH + 8);
    for (size_t i = 0; i < sheet.px.size(); i += 4) {
        sheet.px[i] = sheet.px[i + 1] = sheet.px[i + 2] = 92;
        sheet.px[i + 3] = 255;
    }
    for (const auto& [img, at] : placed) drawOver(sheet, img, at.first, at.second);
    EXPECT_TRUE(savePng(sheet, artifactPath("skin_contact_sheet.png")));

    // Chain header over three faces, composed from the layout and the pictures.
    const XrcNode* header = top("IDS_CHAINHEADERPANEL");
    ASSERT_TRUE(header);
    std::vector<Image> panels = {composePanel(installFolder(), *header, "chainHeader_background.jpg", false)};
    for (const Faces& f : kFaces) {
        const XrcNode* p = top(f.panel);
        ASSERT_TRUE(p);
        panels.push_back(composePanel(installFolder(), *p, f.background, true));
    }
    int total = 0;
    for (const Image& p : panels) {
        ASSERT_TRUE(p.valid());
        total += p.h;
    }
    Image preview = Image::blank(750, total + 64);
    int at = 0;
    for (const Image& p : panels) {
        drawOver(preview, p, 0, at);
        at += p.h;
    }
    drawOver(preview, pic("empty_above.jpg"), 0, at);
    const Image insert = pic("pushbutton_off_192.png");
    drawOver(preview, insert, 375 - insert.w / 2, at + 32 - insert.h / 2);
    EXPECT_TRUE(savePng(preview, artifactPath("skin_chain_preview.png")));
    // The preview is no empty picture: the knobs turned into it differ from
    // the bare backgrounds.
    const Image bare = pic("amp_m16_background.jpg");
    const Image& face = panels[1];
    long changed = 0;
    for (int j = 0; j < face.h; ++j)
        for (int i = 0; i < face.w; ++i) changed += std::abs(face.at(i, j)[0] - bare.at(i, j)[0]) > 40;
    EXPECT_GT(changed, 6 * 500);
}
