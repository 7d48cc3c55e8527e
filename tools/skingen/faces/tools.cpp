// Tool faces: tuners, level meters, the frequency analyser, the valve and tone-stack tests.
#include <cmath>
#include <string>

#include "tools/skingen/korSkinGen.h"

namespace skin {

namespace {

// A knob over the range of the parameter it moves.
void knob(Face& f, const char* id, const char* label, int type, int cx, int cy, int parameter, float value,
          bool whole = false) {
    Control c = makeParameterKnob(id, label, type, cx, cy, parameter, value);
    // Added only when asked for; the two tuners use it for the reference pitch, so A takes whole
    // values such as 440 or 441.
    if (whole) c.extra = "<INTEGER_LOCKED>1</INTEGER_LOCKED>";
    f.controls.push_back(c);
}
// A square key; a latching one keeps its state until pressed again.
void key(Face& f, const char* id, const char* label, int type, int x, int y, bool latching) {
    Control b = makeControl(id, "korPushButton", type, label, x, y);
    // A key that does not latch gets no STICKY tag at all, and no key gets a group, so several
    // latching keys can be down at once.
    if (latching) b.extra = "<STICKY>1</STICKY>";
    f.controls.push_back(b);
}
// A text the face writes.
void readout(Face& f, const char* id, const char* text, int x, int y, int w, const char* colour = "#E8DFC8") {
    Control t = makeControl(id, "korStaticText", 0, text, x, y);
    t.w = w;
    t.h = 14;
    t.extra = std::string("<fg>") + colour + "</fg>";
    f.controls.push_back(t);
}
// A picture the face draws into, from its own file (a name without "_",
// which the layout reader would take for a mnemonic).
void display(Face& f, const char* id, const std::string& file, int x, int y, int w, int h) {
    // w and h repeat the size of the canvas that draws the file, and file repeats the name given
    // to out.png. Nothing ties them together, so a changed picture has to be changed in both
    // places.
    Control d = makeControl(id, "korStaticBitmap", 0, "", x, y);
    d.w = w;
    d.h = h;
    d.extra = "<BitmapFile>skins/" + file + "</BitmapFile>";
    f.controls.push_back(d);
}
// A dB meter of the output, -60 to +6.
void meter(Face& f, const char* id, const char* label, int x, int y) {
    Control m = makeMeter(id, label, 0, x, y);
    m.min = -60;
    m.max = 6;
    // The value starts at the bottom of the scale, so the meter is empty until a signal arrives.
    m.value = -60;
    f.controls.push_back(m);
}

// The dark glass window of a display, with a thin bezel.
void glassWindow(Canvas& c) {
    c.fill(pal::glass);
    cairo_t* cr = c.cr();
    // A stroke is centred on its path, so the half-pixel inset puts the one-pixel line exactly on
    // the outermost pixels. On whole coordinates it would smear over two pixels at half strength.
    cairo_rectangle(cr, 0.5, 0.5, c.w() - 1, c.h() - 1);
    setColour(cr, pal::metalDark);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

// The tuner's dial: a cream arc face the needle sweeps, pivot at the
// bottom middle; the face draws its scale and needle.
void tunerDial(Output& out) {
    Canvas c(200, 110);
    c.fill(pal::metalDark);
    cairo_t* cr = c.cr();
    // Inset by 3 on each side of the 200 by 110 canvas, which leaves the dark fill showing as a
    // frame. The gradient below spans the same height, from 3 to 107.
    cairo_rectangle(cr, 3, 3, 194, 104);
    fillLinear(cr, 0, 3, 0, 107, {{0.0, pal::cream}, {1.0, {0.86, 0.82, 0.72}}});
    // The in-tune mark: a green wedge at the top.
    cairo_move_to(cr, 100, 8);
    // The wedge points up: its tip is at (100, 8), the middle of the dial, and its base runs from
    // 96 to 104 at y 14.
    cairo_line_to(cr, 96, 2 + 12);
    cairo_line_to(cr, 104, 2 + 12);
    cairo_close_path(cr);
    setColour(cr, {0.20, 0.60, 0.30});
    cairo_fill(cr);
    out.png("tunerdial.png", c);
}
void tunerStrobe(Output& out) {
    Canvas c(240, 70);
    glassWindow(c);
    out.png("tunerstrobe.png", c);
}
// One strip is drawn for all six strings: multiTuner points its six displays at the same file.
void multiStrobe(Output& out) {
    Canvas c(76, 26);
    glassWindow(c);
    out.png("tunerstrip.png", c);
}

Face tuner() {
    Face f = makeFace("utl_tuner", "utl_tuner_background.jpg", 130, Category::Utility, "TUNER", "STROBE",
                      "Tuner", "A chromatic tuner: a needle dial and a strobe band show the note and how far it is "
                               "off, with the reference pitch of A and a mute for silent tuning.");
    knob(f, "IDS_A", "A = HZ", 2, 150, 42, 177, 440, true);
    key(f, "IDS_SILENCE", "MUTE", 49, 126, 96, true);
    key(f, "IDS_NOISE", "NOISE", 50, 158, 96, false);
    display(f, "IDS_GRAPH_BITMAP", "tunerdial.png", 200, 10, 200, 110);
    display(f, "IDS_STROBE_BITMAP", "tunerstrobe.png", 420, 30, 240, 70);
    // Only stored here: the pictures are drawn when the function is called with an Output. It
    // captures nothing, so it does not depend on this function's locals.
    f.pictures = [](Output& out) {
        tunerDial(out);
        tunerStrobe(out);
    };
    return f;
}

Face multiTuner() {
    Face f = makeFace("utl_multi_tuner", "utl_multi_tuner_background.jpg", 140, Category::Utility, "TUNER",
                      "SIX STRINGS", "Six-string tuner",
                      "Tunes all six strings at once: each string has its own strobe strip, its deviation in "
                      "cents and a target note that steps up or down by a semitone.");
    knob(f, "IDS_A", "A = HZ", 2, 150, 42, 177, 440, true);
    key(f, "IDS_SILENCE", "MUTE", 49, 126, 100, true);
    key(f, "IDS_NOISE", "NOISE", 50, 158, 100, false);
    for (int n = 1; n <= 6; ++n) {
        // Columns are 79 apart and the strips 76 wide, so 3 pixels stay free between strings.
        // String 1 starts at 196, string 6 at 591 and ends at 667.
        const int x = 196 + (n - 1) * 79;
        const std::string s = std::to_string(n);
        // The id is a temporary string: the pointer from c_str() is good only until the end of
        // this statement.
        readout(f, ("IDS_SAY_" + s).c_str(), "-", x, 14, 40);
        // The note takes 40 from x, the up key starts at x + 42 and the down key 18 further on.
        // Neither latches, since one press is one step.
        key(f, ("IDS_UP_" + s).c_str(), "", 45, x + 42, 12, false);
        key(f, ("IDS_DOWN_" + s).c_str(), "", 46, x + 60, 12, false);
        display(f, ("IDS_STROBE_BITMAP_" + s).c_str(), "tunerstrip.png", x, 40, 76, 26);
        readout(f, ("IDS_SAY_CENTS_" + s).c_str(), "", x, 72, 76, "#FF8A70");
    }
    f.pictures = [](Output& out) { multiStrobe(out); };
    return f;
}

Face levels() {
    Face f = makeFace("utl_levels", "utl_levels_background.jpg", 80, Category::Utility, "LEVELS", "PEAK METER",
                      "Level meter", "Peak meters of both channels and an output level; LEARN sets the level "
                                     "that brings the loudest peak it hears to full scale.");
    knob(f, "IDS_LEVEL_ADJUST", "LEVEL", 2, 190, 40, 28, 0);
    key(f, "IDS_LEARN", "LEARN", 49, 240, 32, true);
    meter(f, "IDS_LEFT", "LEFT", 300, 26);
    meter(f, "IDS_RIGHT", "RIGHT", 300, 52);
    return f;
}

Face stereoLevels() {
    Face f = makeFace("utl_stereo_levels", "utl_stereo_levels_background.jpg", 80, Category::Utility, "LEVELS",
                      "STEREO", "Stereo level meter",
                      "Peak meters and an output level for each channel; LEARN brings each channel's loudest "
                      "peak to full scale on its own.");
    knob(f, "IDS_LEVEL_ADJUST", "LEFT LEVEL", 2, 170, 40, 28, 0);
    // The right channel has its own id and its own parameter, 229, where the left shares 28 with
    // the plain level meter. The second knob pushes LEARN and the meters to the right, by 50 and
    // 40.
    knob(f, "IDS_LEVEL_ADJUST2", "RIGHT LEVEL", 2, 240, 40, 229, 0);
    key(f, "IDS_LEARN", "LEARN", 49, 290, 32, true);
    meter(f, "IDS_LEFT", "LEFT", 340, 26);
    meter(f, "IDS_RIGHT", "RIGHT", 340, 52);
    return f;
}

Face analyser() {
    Face f = makeFace("utl_fanalyzer", "utl_fanalyzer_background.jpg", 210, Category::Utility, "ANALYSER",
                      "SPECTRUM", "Frequency analyser",
                      "The spectrum of the signal passing through, with a running mean, a slow refresh and "
                      "three holds that keep a spectrum to compare.");
    Control g = makeControl("IDS_GRAPH", "korGraph", 0, "", 164, 10);
    // The graph fills x 164 to 654 and y 10 to 200; the knobs and keys stay to the left of it.
    g.w = 490;
    g.h = 190;
    f.controls.push_back(g);
    knob(f, "IDS_ALINEARITY", "SPREAD", 3, 52, 28, 41, 6);
    knob(f, "IDS_DB_OFFSET", "OFFSET", 3, 100, 28, 50, 0);
    key(f, "IDS_HOLD1", "HOLD", 55, 40, 140, true);
    key(f, "IDS_HOLD2", "", 56, 68, 140, true);
    key(f, "IDS_HOLD3", "", 57, 96, 140, true);
    key(f, "IDS_BUILD_MEAN", "MEAN", 49, 40, 176, true);
    key(f, "IDS_REALTIME", "LIVE", 49, 74, 176, true);
    key(f, "IDS_SLOW", "SLOW", 49, 108, 176, true);
    return f;
}

Face tube() {
    Face f = makeFace("utl_tube", "utl_tube_background.jpg", 72, Category::Utility, "VALVE", "TEST STAGE",
                      "Valve test", "One valve stage between an input and an output level; the VALVE key opens "
                                    "the stage's valve for editing.");
    knob(f, "IDS_INPUT_ADJUST", "INPUT", 2, 200, 34, 202, 0);
    knob(f, "IDS_OUTPUT_ADJUST", "OUTPUT", 2, 270, 34, 28, -16);
    key(f, "IDS_TUBE", "VALVE", 85, 330, 26, false);
    return f;
}

Face tonestack() {
    Face f = makeFace("utl_tonestack", "utl_tonestack_background.jpg", 72, Category::Utility, "TONE STACK",
                      "TEST", "Tone-stack test",
                      "One passive tone stack with bass, middle and treble; the CIRCUIT key chooses the modelled "
                      "circuit.");
    knob(f, "IDS_BASS", "BASS", 2, 200, 34, 1, 5);
    knob(f, "IDS_MID", "MIDDLE", 2, 260, 34, 2, 5);
    knob(f, "IDS_TREBLE", "TREBLE", 2, 320, 34, 3, 5);
    // Type 85 without latching, the same pair the VALVE key uses: the key triggers and holds no
    // state.
    key(f, "IDS_TONESTACK", "CIRCUIT", 85, 380, 26, false);
    return f;
}

}  // namespace

std::vector<Face> toolFaces() {
    std::vector<Face> f;
    f.push_back(tuner());
    f.push_back(multiTuner());
    f.push_back(levels());
    f.push_back(stereoLevels());
    f.push_back(analyser());
    f.push_back(tube());
    f.push_back(tonestack());
    return f;
}

}  // namespace skin
