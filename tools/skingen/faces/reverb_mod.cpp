// Reverb, modulation, wah, swell and octave faces.
#include <string>

#include "tools/skingen/korSkinGen.h"

namespace skin {

namespace {

// One entry of the tables passed to knobRow. The entries are written as plain brace lists, so the
// order of the fields matters: swapping parameter and value would still compile for whole numbers
// and quietly make another knob.
struct Knob {
    const char* id;
    const char* label;
    int parameter;  // what it moves: its range is the parameter's
    float value;
};

// A row of pedal knobs centred on cy, the first at x0, `step` apart.
void knobRow(Face& f, std::initializer_list<Knob> knobs, int x0, int step, int cy = 30, int type = 2) {
    // Knobs are appended in list order and nothing checks the width: the caller picks x0 and step
    // so that the row ends before its buttons. Six knobs from 186 with step 60 stand at 186, 246,
    // 306, 366, 426 and 486, clear of the buttons at 540.
    int x = x0;
    for (const Knob& k : knobs) {
        f.controls.push_back(makeParameterKnob(k.id, k.label, type, x, cy, k.parameter, k.value));
        x += step;
    }
}

// A frequency knob of the face takes a log taper: its decades spread evenly.
void logTaper(Face& f, const char* id) {
    // Appends to the knob's extra text, so it must run after knobRow has put the knob on the face
    // and once per knob, since a second call would add the tag again. An id that matches no
    // control changes nothing and gives no error.
    for (Control& c : f.controls)
        if (c.id == id) c.extra += "<fLog>6.9</fLog>";
}

// One button of a radio set: latching, the set's buttons share `group`.
void radio(Face& f, const char* id, const char* label, int group, int x, int y) {
    // The group number is what ties the set together. It starts again at 1 on the next face, and a
    // face with two independent sets, such as the wah, gives them different numbers.
    Control b = makeControl(id, "korPushButton", 49, label, x, y);
    b.extra = "<STICKY>1</STICKY>\n<Group>" + std::to_string(group) + "</Group>";
    f.controls.push_back(b);
}

// A button that opens a page: it springs back.
void opener(Face& f, const char* id, const char* label, int x, int y) {
    Control b = makeControl(id, "korPushButton", 85, label, x, y);
    b.extra = "<STICKY>0</STICKY>";
    f.controls.push_back(b);
}

// The three character buttons of the algorithmic reverbs.
void characterButtons(Face& f, int x0) {
    // ids and labels run in parallel, so both need the same order and the length of the loop. With
    // x0 at 540 the buttons land at 540, 580 and 620.
    const char* ids[] = {"IDS_CHAR1", "IDS_CHAR2", "IDS_CHAR3"};
    const char* labels[] = {"TONE 1", "TONE 2", "TONE 3"};
    for (int i = 0; i < 3; ++i) opener(f, ids[i], labels[i], x0 + i * 40, 22);
}

}  // namespace

// Each face is built in its own block as a local and copied into the list by push_back. Everything
// has to be set before that call; a change made to the local afterwards would not reach the list.
// The faces come out in the order of the blocks.
std::vector<Face> reverbModFaces() {
    std::vector<Face> f;
    {
        Face r = makeFace("fx_02", "fx_02_background.jpg", 64, Category::Effect, "HALL & ECHO", "REVERB",
                          "Hall and echo reverb",
                          "A lush algorithmic reverb with a separate tape-style echo, and three tone filters "
                          "that colour the reverb's sound.");
        knobRow(r, {{"IDS_LENGTH", "LENGTH", 24, 600},
                    {"IDS_WET", "WET", 162, 5},
                    {"IDS_PREDELAY", "PREDELAY", 140, 25},
                    {"IDS_ECHO_MS", "ECHO TIME", 70, 370},
                    {"IDS_ECHO_FEEDBACK", "REPEATS", 142, 7},
                    {"IDS_ECHO_AMOUNT", "ECHO", 72, -18}},
                186, 60);
        characterButtons(r, 540);
        f.push_back(r);
    }
    {
        Face r = makeFace("reverb_2", "reverb_2_background.jpg", 64, Category::Effect, "PLATE", "REVERB",
                          "Plate reverb",
                          "A smooth plate reverb with a gently moving tail, damping for darker rooms and three "
                          "tone filters that colour its sound.");
        // LENGTH, WET and PREDELAY use the same parameter numbers as in the face above and so the
        // same ranges; only the starting values belong to this face, here a predelay of 70 against
        // 25 there.
        knobRow(r, {{"IDS_LENGTH", "LENGTH", 24, 600},
                    {"IDS_WET", "WET", 162, 5},
                    {"IDS_PREDELAY", "PREDELAY", 140, 70},
                    {"IDS_MODULATION", "MOTION", 144, 2},
                    {"IDS_DAMPING", "DAMPING", 168, 5}},
                200, 60);
        characterButtons(r, 540);
        f.push_back(r);
    }
    {
        Face r = makeFace("reverb_3", "reverb_3_background.jpg", 64, Category::Effect, "ROOMS", "CONVOLUTION",
                          "Convolution reverb",
                          "Real rooms, halls and plates from recorded impulses: pick one of the installed rooms or "
                          "load your own file, then set the mix and shape its low, mid and high end.");
        // This face mixes a list, a button and knobs, so the first two are placed by hand. The
        // list covers x 160 to 380, LOAD starts at 392 and the first knob is centred on 456.
        Control list = makeControl("IDS_DROPDOWN_FILES", "korDropDown", 0, "ROOM", 160, 24);
        list.w = 220;
        list.h = 18;
        list.labelAbove = true;
        list.extra = "<fg>#E8DFC8</fg>";  // the engraving's ivory on the dark window
        r.controls.push_back(list);
        Control load = makeControl("IDS_LOAD", "korPushButton", 81, "LOAD", 392, 25);
        load.extra = "<STICKY>0</STICKY>";
        r.controls.push_back(load);
        knobRow(r, {{"IDS_WET_MIX", "MIX", 162, 10},
                    {"IDS_LOW", "LOW", 12, 0},
                    {"IDS_MID", "MID", 16, 0},
                    {"IDS_HIGH", "HIGH", 65, 0}},
                456, 56);
        f.push_back(r);
    }
    {
        Face c = makeFace("chorus", "chorus_background.jpg", 64, Category::Stomp, "ENSEMBLE", "CHORUS",
                          "Ensemble chorus",
                          "A stereo chorus of two swaying voices: from a subtle shimmer to a wide, watery "
                          "ensemble.");
        // Seven knobs at step 62 run from 190 to 562, into the space where the reverbs have
        // buttons. Parameter 140 is labelled DELAY here and PREDELAY on the reverbs: the label is
        // free, the range goes with the number.
        knobRow(c, {{"IDS_DELAY", "DELAY", 140, 20},
                    {"IDS_MIX", "MIX", 141, 90},
                    {"IDS_FEEDBACK", "FEEDBACK", 142, 4},
                    {"IDS_SPEED", "SPEED", 143, 0.1f},
                    {"IDS_DEPTH", "DEPTH", 144, 2},
                    {"IDS_WIDTH", "WIDTH", 145, 9},
                    {"IDS_COLORING", "TONE", 146, 5}},
                190, 62);
        f.push_back(c);
    }
    {
        Face c = makeFace("flanger", "flanger_background.jpg", 64, Category::Stomp, "JET", "FLANGER",
                          "Jet flanger",
                          "A deep flanger of two voice pairs sweeping at different rates, from a slow jet "
                          "swoosh to metallic ringing.");
        knobRow(c, {{"IDS_DELAY", "DELAY", 140, 5},
                    {"IDS_FEEDBACK", "FEEDBACK", 142, 6},
                    {"IDS_SPEED", "SPEED", 143, 0.1f},
                    {"IDS_DEPTH", "DEPTH", 144, 6},
                    {"IDS_MIX", "MIX", 141, 100},
                    {"IDS_MIX2", "MIX 2", 203, 45},
                    {"IDS_OUTPUT", "LEVEL", 113, 0}},
                190, 62);
        f.push_back(c);
    }
    {
        Face c = makeFace("fx_03", "fx_03_background.jpg", 64, Category::Stomp, "SWIRL", "PHASER", "Swirl phaser",
                          "A six-stage phaser with feedback and a tone filter, swept by a sine or a ramp.");
        // The step is down to 52 so that seven knobs end at 482 and leave room for the two buttons
        // from 540 on.
        knobRow(c, {{"IDS_FROM_FREQ", "FROM", 29, 150},
                    {"IDS_TO_FREQ", "TO", 30, 1500},
                    {"IDS_RATE", "RATE", 31, 1},
                    {"IDS_FEEDBACK", "FEEDBACK", 142, 5},
                    {"IDS_DEPTH", "DEPTH", 144, 7},
                    {"IDS_COLORING_AMOUNT", "TONE", 163, 0},
                    {"IDS_STEREO", "STEREO", 145, 5}},
                170, 52);
        radio(c, "IDS_SINE", "SINE", 1, 540, 22);
        radio(c, "IDS_RAMP", "RAMP", 1, 590, 22);
        f.push_back(c);
    }
    {
        Face c = makeFace("fx_tremolo", "fx_tremolo_background.jpg", 64, Category::Stomp, "PULSE", "TREMOLO",
                          "Pulse tremolo",
                          "A tremolo with a smooth valve throb or a digital wave whose rise and fall can be "
                          "shaped apart.");
        knobRow(c, {{"IDS_SPEED", "SPEED", 167, 6},
                    {"IDS_DEPTH", "DEPTH", 166, 7},
                    {"IDS_UP", "RISE", 187, 0},
                    {"IDS_DOWN", "FALL", 188, 0}},
                220, 66);
        // The ids IDS_TUBE and IDS_DIGITAL return on the vibrato face, so an id has a meaning only
        // together with its face.
        radio(c, "IDS_TUBE", "VALVE", 1, 500, 22);
        radio(c, "IDS_DIGITAL", "DIGITAL", 1, 556, 22);
        f.push_back(c);
    }
    {
        Face c = makeFace("vibrato", "vibrato_background.jpg", 64, Category::Stomp, "WARBLE", "VIBRATO",
                          "Warble vibrato",
                          "A pitch vibrato in a valve or a digital flavour that can hold back after each "
                          "attack and fade in as the note rings.");
        // IDS_DELAY moves parameter 189 here but 140 on the chorus and the flanger, and 159 on the
        // swell. The number decides the range, not the id, so copying an entry from another face
        // by its id can bring the wrong range.
        knobRow(c, {{"IDS_SPEED", "SPEED", 143, 3}, {"IDS_DEPTH", "DEPTH", 144, 3}, {"IDS_DELAY", "RISE TIME", 189, 0}},
                230, 70);
        radio(c, "IDS_TUBE", "VALVE", 1, 460, 22);
        radio(c, "IDS_DIGITAL", "DIGITAL", 1, 516, 22);
        f.push_back(c);
    }
    {
        Face c = makeFace("ped_wah2", "ped_wah2_background.jpg", 64, Category::Stomp, "CRYBOX", "WAH PEDAL",
                          "Crybox wah pedal",
                          "A classic rocker wah: the position knob is the pedal, the taper shapes its travel "
                          "and the drive adds the grit of a hot inductor.");
        knobRow(c, {{"IDS_POT_POSITION", "PEDAL", 242, 0},
                    {"IDS_SATURATION", "DRIVE", 208, 0},
                    {"IDS_CURVE", "TAPER", 179, 0.1f}},
                240, 80);
        f.push_back(c);
    }
    {
        // This face is 96 high against 64 for the others, because it carries two rows of buttons.
        // The knobs are therefore centred on 44 through the explicit cy, where the other faces
        // take the default of 30.
        Face c = makeFace("wah", "wah_background.jpg", 96, Category::Stomp, "AUTO-WAH", "FOUR MODES",
                          "Auto-wah",
                          "A wah filter swept by tempo, by MIDI, by playing dynamics or by an envelope, as a "
                          "low-pass, band-pass or high-pass filter.");
        knobRow(c, {{"IDS_MIN_FREQ", "LOW FREQ", 11, 200},
                    {"IDS_MIN_Q", "LOW Q", 13, 1.5f},
                    {"IDS_MAX_FREQ", "HIGH FREQ", 15, 1500},
                    {"IDS_MAX_Q", "HIGH Q", 17, 1.6f},
                    {"IDS_AMOUNT", "AMOUNT", 242, 2},
                    {"IDS_MIX", "MIX", 243, 100},
                    {"IDS_OVERTONES", "OVERTONES", 178, 0}},
                182, 54, 44);
        logTaper(c, "IDS_MIN_FREQ");
        logTaper(c, "IDS_MAX_FREQ");
        const char* modes[][2] = {{"IDS_TYPE_BPM", "TEMPO"}, {"IDS_TYPE_MIDI", "MIDI"}, {"IDS_TYPE_SMART", "TOUCH"},
                                  {"IDS_TYPE_AUTO", "AUTO"}};
        for (int i = 0; i < 4; ++i) radio(c, modes[i][0], modes[i][1], 1, 530 + i * 36, 20);
        const char* types[][2] = {{"IDS_LP", "LOW"}, {"IDS_BP", "BAND"}, {"IDS_HP", "HIGH"}};
        // Group 2 keeps the filter choice apart from the mode above; in group 1, picking a filter
        // would release the mode. Starting at 548, half a step to the right, centres three buttons
        // under four: both rows have their middle at 584.
        for (int i = 0; i < 3; ++i) radio(c, types[i][0], types[i][1], 2, 548 + i * 36, 58);
        f.push_back(c);
    }
    {
        Face c = makeFace("fx_auto_swell", "fx_auto_swell_background.jpg", 64, Category::Stomp, "SWELL",
                          "AUTO VOLUME", "Auto swell",
                          "Fades each note in after its attack, like a volume pedal worked by the foot, for "
                          "bowed and pad-like lines.");
        knobRow(c, {{"IDS_SENS", "SENSITIVITY", 160, 6},
                    {"IDS_ATTACK", "ATTACK", 112, 3.5f},
                    {"IDS_DELAY", "TRIGGER", 159, -7},
                    {"IDS_MODULATION", "TONE", 161, 0}},
                220, 76);
        f.push_back(c);
    }
    {
        Face c = makeFace("fx_octapus", "fx_octapus_background.jpg", 64, Category::Stomp, "SUBOCT", "OCTAVE",
                          "Sub-octave pedal",
                          "Adds a voice one octave below the note, shaped by its own filter and mixed with "
                          "the dry signal.");
        // FILTER and RESONANCE reuse parameters 11 and 13, which the wah shows as LOW FREQ and LOW
        // Q, so a change to either range is felt on both faces.
        knobRow(c, {{"IDS_DB1", "OCTAVE", 38, -3},
                    {"IDS_DB_ORIGINAL", "DRY", 40, -3},
                    {"IDS_FREQ", "FILTER", 11, 150},
                    {"IDS_Q", "RESONANCE", 13, 0.7f}},
                220, 76);
        logTaper(c, "IDS_FREQ");
        f.push_back(c);
    }
    return f;
}

}  // namespace skin
