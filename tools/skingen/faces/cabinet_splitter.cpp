// Convolver, speaker and signal-splitter faces.
#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>

#include "tools/skingen/korSkinGen.h"

namespace skin {

namespace {

// A knob over the range of the parameter it moves.
void knob(Face& f, const char* id, const char* label, int type, int cx, int cy, int parameter, float value) {
    // Controls are appended, so the order of calls in a face function is the order of the controls
    // in the face.
    f.controls.push_back(makeParameterKnob(id, label, type, cx, cy, parameter, value));
}
// A two-position switch: a small knob of two whole steps, without a scale.
void toggle(Face& f, const char* id, const char* label, int cx, int cy) {
    // Unlike knob(), this takes no parameter number: the switch is told apart by its id alone and
    // runs from 0 to 1.
    Control c = makeKnob(id, label, 3, cx, cy, 0, 1, 0);
    c.extra = "<INTEGER_LOCKED>1</INTEGER_LOCKED>";
    c.scale = false;
    // The vector takes a copy, so changes to the control must be made before this line.
    f.controls.push_back(c);
}
// Returns the control instead of appending it, so that pageButton() can still change its size and
// picture path before the caller adds it to a face.
Control button(const char* id, const char* label, int type, int x, int y, bool sticky) {
    Control b = makeControl(id, "korPushButton", type, label, x, y);
    // Both states are written out, so a button does not depend on a default. The assignment
    // replaces the whole string; further tags would have to be appended after it.
    b.extra = sticky ? "<STICKY>1</STICKY>" : "<STICKY>0</STICKY>";
    return b;
}
// The caller gives the width, while the height is fixed at 14. The colour is the same ivory that
// convolver() sets on its file list, so change the two together.
Control text(const char* id, const char* label, int x, int y, int w) {
    Control t = makeControl(id, "korStaticText", 0, label, x, y);
    t.w = w;
    t.h = 14;
    t.extra = "<fg>#E8DFC8</fg>";
    return t;
}

// ---- the speaker face's page buttons: pictures of their own ----

constexpr int kPageKey = 40;
// (A folder name without "_": resource texts turn it into "&".)
constexpr const char* kSpeakerPictures = "speakerpages";

// A raised (off) or pressed (on) dark key of the page buttons.
void pageKey(Canvas& c, bool on) {
    cairo_t* cr = c.cr();
    const double s = c.w();
    // The shadow goes down first, on the same outline as the key, so that the key covers all but
    // its edge. With s = 40 the key runs from 1 to 38, which leaves 2 pixels at the right and
    // bottom for the shadow.
    softShadow(c, 0.8, 1.2, 1, 0.6, [&](cairo_t* p) { roundedRect(p, 1, 1, s - 3, s - 3, 4); });
    roundedRect(cr, 1, 1, s - 3, s - 3, 4);
    // The pressed key is darker at the top and the raised one lighter, which makes them look
    // sunken and domed. Preserve keeps the outline in the path, because the stroke at the end
    // still needs it.
    if (on)
        fillLinear(cr, 0, 1, 0, s - 2, {{0, {0.12, 0.125, 0.135}}, {1, {0.20, 0.205, 0.215}}}, FillMode::Preserve);
    else
        fillLinear(cr, 0, 1, 0, s - 2, {{0, {0.32, 0.33, 0.345}}, {1, {0.16, 0.165, 0.175}}}, FillMode::Preserve);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.85);
    cairo_stroke(cr);
}

// A loudspeaker cone of radius r centred on (x, y).
void cone(cairo_t* cr, double x, double y, double r, Rgb ink) {
    // cairo_arc joins on to any open path with a line, so the path must be empty on entry. The
    // strokes below empty it again before the next circle. For r = 9 the circles have radii 9,
    // 5.58 and 2.25.
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
    setColour(cr, mix(ink, {0, 0, 0}, 0.7));
    cairo_fill_preserve(cr);
    setColour(cr, ink);
    cairo_set_line_width(cr, 1.1);
    cairo_stroke(cr);
    cairo_arc(cr, x, y, r * 0.62, 0, 2 * kPi);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    cairo_arc(cr, x, y, r * 0.25, 0, 2 * kPi);
    cairo_fill(cr);
}

// The cabinet (Type 30) and its speakers: one (31), two (32) or four (33).
void drawSpeakers(Canvas& c, int type, bool on) {
    pageKey(c, on);
    cairo_t* cr = c.cr();
    const Rgb ink = on ? pal::amber : pal::ivory;
    // A pressed key moves its drawing 0.6 pixels right and down. Coordinates added here need d as
    // well, or they will stand still while the rest moves.
    const double d = on ? 0.6 : 0.0;
    // The box runs from 7 to 32 both ways, so its centre is 19.5, the point the arrows and the
    // single cone are built around.
    roundedRect(cr, 7 + d, 7 + d, 25, 25, 1.5);
    setColour(cr, ink, 0.9);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    if (type == 30) {
        // The box measured: arrows along width and height.
        cairo_set_line_width(cr, 0.9);
        poly(cr, 1, {{10 + d, 19.5 + d}, {29 + d, 19.5 + d}});
        cairo_stroke(cr);
        poly(cr, 1, {{19.5 + d, 10 + d}, {19.5 + d, 29 + d}});
        cairo_stroke(cr);
        // Arrow heads: (x, y) is the tip and (dx, dy) points back along the shaft. The barbs end 3
        // back and 2 to either side: tip (10, 19.5) with direction (1, 0) gives (13, 21.5) and
        // (13, 17.5).
        for (const auto& [x, y, dx, dy] : {std::tuple{10.0, 19.5, 1.0, 0.0}, std::tuple{29.0, 19.5, -1.0, 0.0},
                                           std::tuple{19.5, 10.0, 0.0, 1.0}, std::tuple{19.5, 29.0, 0.0, -1.0}}) {
            poly(cr, 1, {{x + d + dx * 3 + dy * 2, y + d + dy * 3 + dx * 2}, {x + d, y + d},
                         {x + d + dx * 3 - dy * 2, y + d + dy * 3 - dx * 2}});
            cairo_stroke(cr);
        }
        return;
    }
    if (type == 31) cone(cr, 19.5 + d, 19.5 + d, 9, ink);
    // Centres 12 apart with radius 5.2 leave 1.6 between the cones, and 1.3 to the box line at 7.
    if (type == 32)
        for (double y : {13.5, 25.5}) cone(cr, 19.5 + d, y + d, 5.2, ink);
    if (type == 33)
        for (double y : {13.5, 25.5})
            for (double x : {13.5, 25.5}) cone(cr, x + d, y + d, 5.2, ink);
}

// No microphone (Type 40) or microphone model n (Type 41 + n): dynamics,
// large diaphragms, multi-pattern bodies, the ribbon and pencil condensers,
// each with its number.
void drawMicrophone(Canvas& c, int type, bool on) {
    pageKey(c, on);
    cairo_t* cr = c.cr();
    const Rgb ink = on ? pal::amber : pal::ivory;
    const double d = on ? 0.6 : 0.0;
    // Must follow pageKey(), which leaves its black outline colour and a line width of 1 in the
    // context.
    setColour(cr, ink, 0.9);
    cairo_set_line_width(cr, 1.2);
    if (type == 40) {
        // A stand without a microphone, crossed out.
        poly(cr, 1, {{19.5 + d, 14 + d}, {19.5 + d, 31 + d}});
        poly(cr, 1, {{13 + d, 31 + d}, {26 + d, 31 + d}});
        cairo_stroke(cr);
        // The stand is stroked before the colour changes, since cairo uses the colour current at
        // the time of the stroke. The cross is red in both states.
        cairo_set_source_rgba(cr, pal::red.r, pal::red.g, pal::red.b, 0.9);
        poly(cr, 1, {{10 + d, 10 + d}, {29 + d, 29 + d}});
        poly(cr, 1, {{29 + d, 10 + d}, {10 + d, 29 + d}});
        cairo_stroke(cr);
        return;
    }
    // Counts from zero: type 41 is model 0 and type 60 is model 19. The branches below therefore
    // cover types 41-42, 43-53, 54 and 55-60.
    const int model = type - 41;
    // Left of the middle, to leave room for the number at x = 29.
    const double cx = 15 + d;
    if (model < 2) {  // dynamic: a ball head on a tapered handle
        cairo_arc(cr, cx, 12 + d, 5, 0, 2 * kPi);
        cairo_stroke(cr);
        // The handle starts at 17, the lowest point of the ball (12 + 5), and is left open at the
        // top.
        poly(cr, 1, {{cx - 3, 17 + d}, {cx - 1.5, 31 + d}, {cx + 1.5, 31 + d}, {cx + 3, 17 + d}});
        cairo_stroke(cr);
    } else if (model < 13) {  // large diaphragm: a wide capsule with a grille
        roundedRect(cr, cx - 5, 7 + d, 10, 24, 4.5);
        cairo_stroke(cr);
        // Four grille lines, at 11, 13.5, 16 and 18.5.
        for (double y = 11; y <= 19; y += 2.5) {
            poly(cr, 1, {{cx - 3.5, y + d}, {cx + 3.5, y + d}});
            cairo_stroke(cr);
        }
    } else if (model == 13) {  // ribbon: a flat box on a yoke
        roundedRect(cr, cx - 6, 9 + d, 12, 15, 1.5);
        cairo_stroke(cr);
        poly(cr, 1, {{cx, 24 + d}, {cx, 31 + d}});
        cairo_stroke(cr);
    } else {  // pencil condenser
        roundedRect(cr, cx - 2.5, 7 + d, 5, 24, 2);
        cairo_stroke(cr);
    }
    TextStyle st;
    st.px = 9;
    // The printed number counts from one, so type 42 shows 2. Type 40 has returned by now and gets
    // none.
    drawText(cr, std::to_string(model + 1), st, 29 + d, 20 + d, ink);
}

// Writes the speaker face's page-button pictures into their own folder.
void speakerPictures(Output& out) {
    // With an error code passed in, create_directories reports failure there instead of throwing,
    // and a folder that already exists is no error.
    std::error_code ec;
    std::filesystem::create_directories(out.folder() + "/" + kSpeakerPictures, ec);
    const auto write = [&](int type, void (*draw)(Canvas&, int, bool)) {
        for (int on = 0; on < 2; ++on) {
            // A fresh canvas for either state, so nothing of the off picture remains under the on
            // picture.
            Canvas c(kPageKey, kPageKey);
            draw(c, type, on != 0);
            // The name carries state and type, for example speakerpages/pushbutton_off_30.png.
            out.png(std::string(kSpeakerPictures) + (on ? "/pushbutton_on_" : "/pushbutton_off_") +
                        std::to_string(type) + ".png",
                    c);
        }
    };
    for (int type : {30, 31, 32, 33}) write(type, drawSpeakers);
    // Types 40 to 60 are 21 pictures in two states; with the four speaker types that makes 50
    // files.
    for (int type = 40; type <= 60; ++type) write(type, drawMicrophone);
}

// The type should be one that speakerPictures() draws, and the folder comes from the same
// constant, so that path and files stay in step. The size equals the canvas size, so the picture
// needs no scaling.
Control pageButton(const char* id, const char* label, int type, int x) {
    Control b = button(id, label, type, x, 6, false);
    b.w = b.h = kPageKey;
    b.bitmapPath = std::string("skins/") + kSpeakerPictures;
    return b;
}

Face convolver() {
    Face c = makeFace("convolver", "convolver_background.jpg", 96, Category::Cabinet, "IR CAB", "CONVOLVER",
                      "IR cab convolver",
                      "A speaker cabinet played from a recorded impulse: pick one of the installed cabinets or "
                      "load your own file, then shape it with bass, treble, brightness and bottom, and push the "
                      "speaker with the two stress controls.");
    Control list = makeControl("IDS_DROPDOWN_FILES", "korDropDown", 0, "IMPULSE", 150, 24);
    list.w = 230;
    list.h = 18;
    list.labelAbove = true;
    list.extra = "<fg>#E8DFC8</fg>";  // the engraving's ivory on the dark window
    c.controls.push_back(list);
    c.controls.push_back(button("IDS_LOAD", "LOAD", 81, 390, 25, false));
    toggle(c, "IDS_FORCE_DOWNSAMPLING", "HALF RATE", 172, 68);
    toggle(c, "IDS_HIRES", "LONG TAIL", 232, 68);
    // The parameter numbers for stress, bass and treble are the same as in speaker(), but STRESS A
    // has 0.6 here and 1.2 there.
    knob(c, "IDS_TYPE_A", "STRESS A", 3, 300, 68, 173, 0.6f);
    knob(c, "IDS_TYPE_B", "STRESS B", 3, 356, 68, 174, 2.4f);
    knob(c, "IDS_BASS", "BASS", 2, 452, 42, 150, 0);
    knob(c, "IDS_TREBLE", "TREBLE", 2, 506, 42, 152, 0);
    knob(c, "IDS_BRILLIANCE", "BRIGHT", 2, 560, 42, 154, 0);
    knob(c, "IDS_BOTTOM", "BOTTOM", 2, 614, 42, 155, 0);
    return c;
}

Face speaker() {
    Face s = makeFace("speaker_01", "speaker_01_background.jpg", 64, Category::Cabinet, "CAB BUILDER",
                      "SPEAKER + MIC", "Cab builder",
                      "A speaker cabinet built from its parts: choose the box size, the speakers in it and the "
                      "microphone in front of them, then trim bass and treble and push the speakers with the "
                      "two stress controls.");
    s.controls.push_back(pageButton("IDS_CABINET", "CABINET", 30, 170));
    s.controls.push_back(pageButton("IDS_SPEAKERS", "SPEAKERS", 31, 226));
    // Type 42 is microphone model 1, so this key shows a dynamic with the number 2. The keys stand
    // 56 apart, which leaves 16 between them.
    s.controls.push_back(pageButton("IDS_MICROPHONE", "MIC", 42, 282));
    knob(s, "IDS_BASS", "BASS", 2, 384, 28, 150, 0);
    knob(s, "IDS_TREBLE", "TREBLE", 2, 440, 28, 152, 0);
    knob(s, "IDS_TYPE_A", "STRESS A", 2, 510, 28, 173, 1.2f);
    knob(s, "IDS_TYPE_B", "STRESS B", 2, 566, 28, 174, 2.4f);
    // Only the function is stored here; no picture is drawn until it is called with an Output.
    s.pictures = speakerPictures;
    return s;
}

// Both splitters share one panel; each has its background.
Face splitter(const char* module, const char* background, const char* displayName, const char* description) {
    Face s = makeFace(module, background, 32, Category::Utility, "SPLIT", "", displayName, description);
    s.panel = "IDS_UTL_SPLITTER_GUI";
    s.controls.push_back(text("IDS_SAY_CHAIN", "Signal chain", 120, 9, 200));
    return s;
}

Face merger() {
    Face m = makeFace("utl_splitter_merge", "utl_splitter_merge_background.jpg", 64, Category::Utility, "MERGE",
                      "CHAINS A + B", "Signal splitter",
                      "Splits the signal into two chains, A and B, and mixes them back together: place each "
                      "chain in the stereo field, blend them, and turn chain B's polarity round.");
    knob(m, "IDS_PAN_A", "PAN A", 2, 210, 28, 230, 50);
    knob(m, "IDS_PAN_B", "PAN B", 2, 270, 28, 231, 50);
    knob(m, "IDS_MIX", "BLEND", 2, 350, 28, 141, 50);
    // The text matches the BLEND knob's value of 50, so change both together.
    m.controls.push_back(text("IDS_SAY_BLEND", "50/50", 376, 21, 44));
    m.controls.push_back(button("IDS_RESET_BLEND", "CENTRE", 42, 436, 20, false));
    // Sticky, unlike CENTRE: the inversion is a state that lasts, while the reset is a single
    // action.
    m.controls.push_back(button("IDS_INVERT", "INVERT B", 49, 496, 20, true));
    return m;
}

}  // namespace

std::vector<Face> cabinetSplitterFaces() {
    std::vector<Face> f;
    f.push_back(convolver());
    f.push_back(speaker());
    f.push_back(splitter("utl_splitter_a", "utl_splitter_a_background.jpg", "Signal chain A",
                         "Where the signal divides: the modules after it form chain A, up to chain B's start."));
    f.push_back(splitter("utl_splitter_b", "utl_splitter_b_background.jpg", "Signal chain B",
                         "The start of chain B: the modules after it, up to the merge, play beside chain A."));
    f.push_back(merger());
    return f;
}

}  // namespace skin
