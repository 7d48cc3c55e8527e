// Module faces: one table per face gives its panel, background and controls;
// from it come the background with its engraving, the XRC panel, the logo
// and the module's ini file. The tables themselves live in faces/, one file
// per family of modules; moduleFaces() joins them.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "tools/skingen/korSkinGen.h"
#include "tools/skingen/korSkinRanges.h"

namespace skin {

namespace {

// %g drops trailing zeros and keeps six significant digits, so 10.0f gives "10" and 0.5f gives
// "0.5".
std::string fmt(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// Works character by character on the source, so the ampersand of an entity just added is never
// escaped again. Apostrophes pass unchanged, which is enough for element text, the only place it
// is used here.
std::string xmlEscape(const std::string& s) {
    std::string r;
    for (char c : s) {
        switch (c) {
            case '&': r += "&amp;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '"': r += "&quot;"; break;
            default: r += c;
        }
    }
    return r;
}

// A type missing from the specs yields 0 instead of an error: makeKnob then takes the centre as
// the top left corner and controlWidth reports no width.
int knobSize(int type) {
    for (const KnobSpec& k : knobSpecs())
        if (k.type == type) return k.size;
    return 0;
}
int stripSize(int type) {
    for (const StripSpec& s : stripSpecs())
        if (s.type == type) return s.size;
    return 0;
}


// The enclosure: a soft shadow on the metal, the enamel with a little
// orange peel and a sheen from the top, a light top edge and a dark foot.
void enclosure(Canvas& bg, const Enclosure& e, uint64_t seed) {
    // Only the left edge and the width come from the table. The height follows the canvas with 3
    // px free above and below, so a 240 px face gets a 234 px enclosure.
    const double x = e.x, y = 3, w = e.w, h = bg.h() - 6, r = 7;
    // The shadow goes down first, so that the enamel covers all of it but the offset rim.
    softShadow(bg, 1.5, 2.5, 3, 0.7, [&](cairo_t* cr) { roundedRect(cr, x, y, w, h, r); });
    cairo_t* cr = bg.cr();
    roundedRect(cr, x, y, w, h, r);
    // Preserve keeps the rounded path alive after the fill, because the clip below is made from
    // it.
    fillLinear(cr, x, y, x, y + h,
               {{0, mix(e.colour, {1, 1, 1}, 0.16)}, {0.35, e.colour}, {1, mix(e.colour, {0, 0, 0}, 0.35)}},
               FillMode::Preserve);
    // The clip holds the specks inside the rounded corners. The canvas shares one cairo context,
    // so without the matching restore the titles, captions and controls drawn later would be
    // clipped to the enclosure too.
    cairo_save(cr);
    cairo_clip(cr);
    // The changed seed gives the specks another sequence than the metal, which is brushed with the
    // plain seed.
    Noise n(seed ^ 0x5eedu);
    // One speck for every nine square pixels: 200 by 234 px makes 5200.
    for (int i = 0; i < static_cast<int>(w * h / 9); ++i) {
        const double px = x + n.uniform() * w, py = y + n.uniform() * h;
        cairo_rectangle(cr, px, py, 1, 1);
        // The sign chooses a white or a black speck, the magnitude its opacity.
        const double d = n.signedUnit();
        cairo_set_source_rgba(cr, d > 0 ? 1 : 0, d > 0 ? 1 : 0, d > 0 ? 1 : 0, 0.035 * std::fabs(d));
        cairo_fill(cr);
    }
    cairo_restore(cr);
    // The half pixel inset puts a 1 px stroke on whole pixels when x and w are whole numbers; on
    // the edge itself it would blur over two.
    roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, r);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Begins and ends one corner radius in, so the light edge stays on the straight part of the
    // top.
    cairo_move_to(cr, x + r, y + 1.5);
    cairo_line_to(cr, x + w - r, y + 1.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
    cairo_stroke(cr);
}

}  // namespace

// Fills the texts and derives the panel name: module "eq" gives "IDS_EQ_GUI". Controls, pictures,
// enclosure and captions start empty, for the face tables to add.
Face makeFace(const std::string& module, const std::string& background, int height, Category category,
              const std::string& title, const std::string& subtitle, const std::string& displayName,
              const std::string& description) {
    std::string panel = "IDS_";
    // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
    // char can hold.
    for (char ch : module) panel += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Designated initialisers must keep the order in which Face declares its members.
    return Face{.module = module, .panel = panel + "_GUI", .background = background, .height = height,
                .category = category, .title = title, .subtitle = subtitle, .displayName = displayName,
                .description = description, .controls = {}, .pictures = {}, .enclosure = {}, .captions = {}};
}

// x and y are the top left corner here, while makeKnob takes a centre. Fields not set keep the
// defaults of Control.
Control makeControl(const std::string& id, const std::string& cls, int type, const std::string& label, int x, int y) {
    Control c;
    c.id = id;
    c.cls = cls;
    c.type = type;
    c.label = label;
    c.x = x;
    c.y = y;
    return c;
}

// Meters run from 0 to 1, start at rest, and have their label engraved above the window instead of
// below.
Control makeMeter(const std::string& id, const std::string& label, int type, int x, int y) {
    Control c = makeControl(id, "korSimpleProgress", type, label, x, y);
    c.min = 0;
    c.max = 1;
    c.value = 0;
    c.labelAbove = true;
    return c;
}

Control makeKnob(const std::string& id, const std::string& label, int type, int cx, int cy, float min, float max,
                 float value) {
    // Turns the centre into a corner with whole-number division. For an odd size such as 45 the
    // offset is 22, and paintFace, adding back 22.5, draws the scale half a pixel right of and
    // below cx, cy.
    const int s = knobSize(type);
    Control c = makeControl(id, "korKnob", type, label, cx - s / 2, cy - s / 2);
    c.min = min;
    c.max = max;
    c.value = value;
    return c;
}

Control makeParameterKnob(const std::string& id, const std::string& label, int type, int cx, int cy, int parameter,
                          float value, float per) {
    // The range 0 to 10 only holds the place until takeRanges puts in the parameter's own. The
    // value is given in knob units, that is, already divided by per.
    Control c = makeKnob(id, label, type, cx, cy, 0.0f, 10.0f, value);
    c.parameter = parameter;
    c.per = per;
    return c;
}

bool takeRanges(Face& face) {
    bool ok = true;
    for (Control& c : face.controls) {
        // A negative number marks a control without a module parameter; it keeps the range from
        // its table.
        if (c.parameter < 0) continue;
        Range r;
        if (!parameterRange(face.module, c.parameter, r)) {
            std::fprintf(stderr, "kor_skingen: %s %s: no range for parameter %d\n", face.module.c_str(), c.id.c_str(),
                         c.parameter);
            // Goes on after a failure, so one run reports all the missing ranges of the face.
            ok = false;
            continue;
        }
        // per is the amount of the parameter in one knob unit: a range of 0 to 1 with per 0.1
        // shows as 0 to 10. It must be positive, since zero divides by zero and a negative one
        // swaps the two ends.
        c.min = r.min / c.per;
        c.max = r.max / c.per;
        // Clamped after the new ends are set, so a table value of 12 on a range of 0 to 10 starts
        // at 10.
        c.value = std::min(std::max(c.value, c.min), c.max);
    }
    return ok;
}

// A width in the table wins; otherwise class and type decide, with 16 for the rest. Both
// xrcControl and paintFace ask here, which keeps the painted bezels and scales in step with the
// sizes in the XRC.
int controlWidth(const Control& c) {
    if (c.w > 0) return c.w;
    if (c.cls == "korKnob") return knobSize(c.type);
    if (c.cls == "korFilmStripControl" || c.cls == "korFilmStripControl2") return stripSize(c.type);
    if (c.cls == "korPushButton") return c.type == 300 || c.type == 301 ? kDialogKey : c.type == 192 ? 150 : 16;
    if (c.cls == "korSimpleProgress") return c.type == 0 ? 96 : c.type == 4 ? 64 : c.type == 1 ? 6 : 12;
    if (c.cls == "korNeedleDisplay") return c.type == 0 ? 64 : 48;
    if (c.cls == "korTextDisplay") return 120;
    if (c.cls == "korStaticBitmap") return 14;
    return 16;
}
int controlHeight(const Control& c) {
    if (c.h > 0) return c.h;
    if (c.cls == "korPushButton") return c.type == 300 || c.type == 301 ? kDialogKey : c.type == 192 ? 26 : 16;
    // Together with the widths: type 0 is a flat bar of 96 by 6, type 1 an upright one of 6 by 48.
    if (c.cls == "korSimpleProgress") return c.type == 0 || c.type == 4 ? 6 : c.type == 1 ? 48 : 12;
    if (c.cls == "korTextDisplay") return 36;
    if (c.cls == "korDropDown") return 18;
    // Classes without a height of their own are square. With only w set in the table, the height
    // follows that w as well.
    return controlWidth(c);
}

std::string xrcControl(const Control& c, const std::string& in) {
    std::ostringstream o;
    const std::string i2 = in + "  ";
    o << in << "<object class=\"" << c.cls << "\" name=\"" << c.id << "\">\n";
    o << i2 << "<pos>" << c.x << "," << c.y << "</pos>\n";
    o << i2 << "<size>" << controlWidth(c) << "," << controlHeight(c) << "</size>\n";
    // The needle display is left out on purpose: it writes its value and range in separate places
    // below, and its label becomes korLabel, not a value tool tip.
    const bool valued = c.cls == "korKnob" || c.cls == "korFilmStripControl" || c.cls == "korFilmStripControl2" ||
                        c.cls == "korSlider" || c.cls == "korSimpleProgress";
    if (c.cls == "korNeedleDisplay") {
        o << i2 << "<fValue>" << fmt(c.value) << "</fValue>\n";
    } else if (valued) {
        o << i2 << "<fMin>" << fmt(c.min) << "</fMin>\n" << i2 << "<fMax>" << fmt(c.max) << "</fMax>\n";
        o << i2 << "<fValue>" << fmt(c.value) << "</fValue>\n";
    }
    // Static text carries its label and no picture; a static bitmap gets neither a path nor a type
    // element here.
    if (c.cls == "korStaticText") {
        o << i2 << "<SETLABEL>" << xmlEscape(c.label) << "</SETLABEL>\n";
    } else if (c.cls != "korStaticBitmap") {
        o << i2 << "<BITMAP_PATH>" << xmlEscape(c.bitmapPath) << "</BITMAP_PATH>\n";
        // XML names are case sensitive, so the opening and the closing tag must test the same
        // classes.
        o << i2 << (c.cls == "korTextDisplay" || c.cls == "korGraph" ? "<TYPE>" : "<Type>") << c.type
          << (c.cls == "korTextDisplay" || c.cls == "korGraph" ? "</TYPE>\n" : "</Type>\n");
    }
    if (c.cls == "korNeedleDisplay")
        o << i2 << "<fMin>" << fmt(c.min) << "</fMin>\n" << i2 << "<fMax>" << fmt(c.max) << "</fMax>\n";
    // The engraved label as a text ("STRESS B" -> "Stress b"): the tool tip
    // of a value control begins with it; any other labelled control keeps
    // it as its name (what the MIDI map calls the control).
    const std::string named = c.label.empty() ? std::string() : c.label.substr(0, 1) + [&] {
        // Runs only for a label that isn't empty; substr(1) on an empty string would throw. A
        // label of one letter gives an empty rest.
        std::string s = c.label.substr(1);
        for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    }();
    // %.1f goes into the XRC as plain text; no number is filled in here. Progress meters have
    // values too, but fall through to korLabel.
    if (!c.label.empty() && valued && c.cls != "korSimpleProgress")
        o << i2 << "<korToolTip>" << xmlEscape(named) << ": %.1f</korToolTip>\n";
    else if (!c.label.empty() && c.cls != "korStaticText")
        o << i2 << "<korLabel>" << xmlEscape(named) << "</korLabel>\n";
    if (c.cls == "korKnob" || c.cls == "korFilmStripControl" || c.cls == "korFilmStripControl2")
        o << i2 << "<midiAware>1</midiAware>\n";
    // Extra lines are indented but not escaped, so the table must supply well-formed XML.
    if (!c.extra.empty()) {
        std::istringstream lines(c.extra);
        std::string line;
        while (std::getline(lines, line)) o << i2 << line << "\n";
    }
    o << in << "</object>\n";
    return o.str();
}

// Gives one panel element without the resource root around it. The controls keep the order of the
// vector, and in wxWidgets the order of creation also sets the tab order.
std::string xrcPanel(const std::string& name, int w, int h, const std::vector<Control>& controls) {
    std::ostringstream o;
    o << "  <object class=\"wxPanel\" name=\"" << name << "\">\n";
    o << "    <size>" << w << "," << h << "</size>\n";
    o << "    <style>wxTAB_TRAVERSAL</style>\n";
    for (const Control& c : controls) o << xrcControl(c, "    ");
    o << "  </object>\n";
    return o.str();
}

namespace {
// A face's texts stay between its rack ears.
TextBox faceField(const Canvas& bg) { return {32, 0, bg.w() - 64.0, double(bg.h())}; }
}  // namespace

// Paints in layers, each over the last: metal, edges, stripe, ears, enclosure, texts, controls.
// Every engraved text is also reported to out.label with the box it took and the field it belongs
// in.
void paintFace(Output& out, Canvas& bg, const Face& face) {
    const uint64_t seed = hashName(face.background);
    brushedMetal(bg, seed, pal::metal);
    cairo_t* cr = bg.cr();
    const double W = bg.w(), H = bg.h();
    // Face edges: a light top lip and a dark bottom edge, the accent stripe.
    bevel(cr, 0, 0, W, H, 1.0, 1.0);
    cairo_rectangle(cr, 34, 3, W - 68, 2);
    setColour(cr, accent(face.category), 0.95);
    cairo_fill(cr);
    cairo_rectangle(cr, 34, 5, W - 68, 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill(cr);
    rackEars(bg, seed);
    if (face.enclosure.w > 0) enclosure(bg, face.enclosure, seed);

    // Title block at the left.
    if (!face.title.empty()) {
        TextStyle t;
        t.px = H >= 96 ? 17 : 13;
        t.spacing = 1.2;
        // With a subtitle the pair straddles the middle: at H = 96 the title sits at 39 and the
        // subtitle at 56. Faces below 96 px use smaller type and closer lines.
        const double ty = face.subtitle.empty() ? H / 2 : H / 2 - (H >= 96 ? 9 : 6);
        double tw, th;
        measureText(face.title, t, tw, th);
        // engrave takes the centre of the text, so half the measured width is added to make every
        // title start at 44.
        const TextBox b = engrave(cr, face.title, t, 44 + tw / 2, ty);
        out.label(face.background, face.title, b, faceField(bg));
        if (!face.subtitle.empty()) {
            TextStyle s;
            s.px = H >= 96 ? 8.5 : 7.5;
            s.spacing = 1.0;
            double sw, sh;
            measureText(face.subtitle, s, sw, sh);
            const TextBox sb = engrave(cr, face.subtitle, s, 44 + sw / 2, ty + (H >= 96 ? 17 : 13));
            out.label(face.background, face.subtitle, sb, faceField(bg));
        }
    }

    for (const Caption& t : face.captions) {
        TextStyle st;
        st.px = t.px;
        const TextBox b = engrave(cr, t.text, st, t.cx, t.cy);
        out.label(face.background, t.text, b, faceField(bg));
    }

    for (const Control& c : face.controls) {
        const int w = controlWidth(c), h = controlHeight(c);
        const double cx = c.x + w / 2.0, cy = c.y + h / 2.0;
        if (c.cls == "korKnob" && c.scale) knobScale(cr, cx, cy, w, w >= 44);
        if ((c.cls == "korFilmStripControl" || c.cls == "korFilmStripControl2") && c.scale) {
            // Round the knob at the head of the strip's frame.
            for (const StripSpec& sp : stripSpecs())
                if (sp.type == c.type) {
                    // A strip's frame holds more than the knob, so the scale takes the knob's own
                    // size and is centred that far down from the top of the frame.
                    const int k = stripKnob(sp);
                    knobScale(cr, cx, c.y + k / 2.0, k, k >= 44);
                }
        }
        if (c.cls == "korSimpleProgress" || c.cls == "korNeedleDisplay" || c.cls == "korDropDown" ||
            c.cls == "korTextDisplay") {
            // Recessed bezel round windows.
            roundedRect(cr, c.x - 2.5, c.y - 2.5, w + 5, h + 5, 2.5);
            cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
            cairo_fill(cr);
            bevel(cr, c.x - 3, c.y - 3, w + 6, h + 6, 1, -0.0);
            // A faint light line just under the bezel makes the window look sunk into the metal.
            cairo_move_to(cr, c.x - 3, c.y + h + 3.5);
            cairo_line_to(cr, c.x + w + 3, c.y + h + 3.5);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        // The two positions of a switch, by its pointer's two places.
        if (!c.lowMark.empty() || !c.highMark.empty()) {
            TextStyle m;
            m.px = 6.5;
            m.spacing = 0.4;
            const double r = w / 2.0 + 5;
            if (!c.lowMark.empty()) {
                double mw, mh;
                measureText(c.lowMark, m, mw, mh);
                // 225 degrees points to the lower left; the sine is subtracted because y grows
                // downwards. With w = 40, r is 25 and the point lies about 17.7 px left of and
                // below the centre. Taking off half the text width makes the mark end there, clear
                // of the knob.
                const double a = 225.0 * kPi / 180.0;
                const TextBox b = engrave(cr, c.lowMark, m, cx + r * std::cos(a) - mw / 2, cy - r * std::sin(a));
                out.label(face.background, c.lowMark, b, faceField(bg));
            }
            if (!c.highMark.empty()) {
                const TextBox b = engrave(cr, c.highMark, m, cx, cy - w / 2.0 - 5);
                out.label(face.background, c.highMark, b, faceField(bg));
            }
        }
        // Static text shows its label itself through SETLABEL, so engraving it would print it
        // twice. The check comes after the marks, which a control without a label can still have.
        if (c.label.empty() || c.cls == "korStaticText") continue;
        TextStyle st;
        st.px = w >= 44 ? 9 : w >= 24 ? 8 : 7;
        double ly;
        if (c.labelAbove) {
            ly = c.y - 8;
        } else if (c.cls == "korKnob" && c.scale) {
            // A knob with a scale needs more room below than the 7 px of other controls: at w = 48
            // the label sits 33 px under the centre.
            ly = cy + w / 2.0 + (w >= 44 ? 9 : 8);
        } else {
            ly = c.y + h + 7;
        }
        const TextBox b = engrave(cr, c.label, st, cx, ly);
        out.label(face.background, c.label, b, faceField(bg));
    }
}

// Writes the background, any further pictures and the chooser entry, and returns the XRC for the
// caller to place. The width of 750 must be the same for canvas and panel, or controls and
// engraving drift apart.
std::string writeFace(Output& out, const Face& face) {
    Canvas bg(750, face.height);
    paintFace(out, bg, face);
    out.jpg(face.background, bg);
    if (face.pictures) face.pictures(out);
    writeChooserEntry(out, face);
    // A face without its own panel still gets all its files, but returns an empty string.
    return face.ownPanel ? xrcPanel(face.panel, 750, face.height, face.controls) : std::string();
}

void writeChooserEntry(Output& out, const Face& face) {
    // Logo for the module chooser and the documentation.
    Canvas logo(120, 60);
    // Seeded by the module, not the background, so renaming a background leaves the logo's grain
    // as it was.
    brushedMetal(logo, hashName(face.module), pal::metal);
    cairo_t* cr = logo.cr();
    bevel(cr, 0, 0, 120, 60, 1.5, 1.0);
    cairo_rectangle(cr, 6, 6, 108, 2);
    setColour(cr, accent(face.category));
    cairo_fill(cr);
    // Title and subtitle on the plate below the stripe, each made smaller
    // until it fits the plate with a margin.
    const TextBox plate{4, 9, 112, 47};
    TextStyle t;
    t.px = 14;
    t.spacing = 1.0;
    // The margin is 4 px a side: 104 of the plate's 112 px are left for text.
    fitText(face.title, t, plate.w - 8, 9);
    const TextBox tb = engrave(cr, face.title, t, 60, 28);
    out.label(face.module + "_logo.jpg", face.title, tb, plate);
    if (!face.subtitle.empty()) {
        TextStyle s;
        s.px = 7.5;
        fitText(face.subtitle, s, plate.w - 8, 6);
        const TextBox sb = engrave(cr, face.subtitle, s, 60, 44);
        out.label(face.module + "_logo.jpg", face.subtitle, sb, plate);
    }
    out.jpg(face.module + "_logo.jpg", logo);

    // Each value fills one line of the ini file, so neither text may hold a line break.
    out.text(face.module + ".ini", "[module]\nModule name = " + face.displayName + "\nDescription = " + face.description + "\n");
}

const std::vector<Face>& moduleFaces() {
    // Built on the first call only; later calls return the same vector, so references to its faces
    // stay valid until the program ends.
    static const std::vector<Face> faces = [] {
        std::vector<Face> all;
        // The order of this list is the order of the faces in the result.
        for (std::vector<Face> (*family)() : {ampFaces, preampPowerFaces, cabinetSplitterFaces, toolFaces,
                                              eqGateDelayFaces, pedalDynamicsFaces, reverbModFaces})
            for (Face& f : family()) {
                // Must come before the move below, which leaves f without its controls. takeRanges
                // has by then printed each missing range of this face.
                if (!takeRanges(f)) std::abort();  // a table names a parameter the source lacks
                all.push_back(std::move(f));
            }
        return all;
    }();
    return faces;
}

}  // namespace skin
