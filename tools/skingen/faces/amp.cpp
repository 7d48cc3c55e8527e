// Amp faces: the combos and heads.
#include <string>

#include "tools/skingen/korSkinGen.h"

namespace skin {

namespace {

// An amp knob over the range of the parameter it moves, standing at `value`.
void knob(Face& f, const char* id, const char* label, int type, int cx, int cy, int parameter, float value = 5) {
    f.controls.push_back(makeParameterKnob(id, label, type, cx, cy, parameter, value));
}
// A two-position switch: a small knob of two whole steps, without a scale.
void toggle(Face& f, const char* id, const char* label, int cx, int cy) {
    Control c = makeKnob(id, label, 3, cx, cy, 0, 1, 0);
    c.extra = "<INTEGER_LOCKED>1</INTEGER_LOCKED>";
    c.scale = false;
    f.controls.push_back(c);
}
// The amp's own output trim in dB.
void outputTrim(Face& f, int cx, int cy) { knob(f, "IDS_OUTPUT_ADJUST", "OUTPUT", 3, cx, cy, 248, 0); }
// Bass, middle, treble, resonance and presence of the amps that have all five.
constexpr int kToneParameters[] = {244, 245, 246, 261, 247};
// A latching push button with the red dot.
void latch(Face& f, const char* id, const char* label, int x, int y) {
    Control b = makeControl(id, "korPushButton", 49, label, x, y);
    b.extra = "<STICKY>1</STICKY>";
    f.controls.push_back(b);
}
// A channel lamp, dark until the face shows the module. The resource's text
// rules turn an underscore into a mnemonic: the file name's are doubled.
void lamp(Face& f, const char* id, const char* picture, const char* label, int x, int y) {
    Control l = makeControl(id, "korStaticBitmap", 0, label, x, y);
    std::string file;
    for (const char* c = picture; *c; ++c) file += *c == '_' ? std::string("__") : std::string(1, *c);
    l.extra = "<BitmapFile>skins/" + file + "</BitmapFile>";
    f.controls.push_back(l);
}
// A text on the face that the face itself writes or dims.
void caption(Face& f, const char* id, const char* text, int x, int y, int w) {
    // Ten rows high: its text as large as the knobs' captions.
    Control t = makeControl(id, "korStaticText", 0, text, x, y + 1);
    t.w = w;
    t.h = 10;
    t.extra = "<fg>#E8DFC8</fg>\n<Engraved>1</Engraved>";  // as the face's captions are engraved
    f.controls.push_back(t);
}

// Three channels in rows (channel 1 has no gain), the masters and the
// mid-cut section at the right.
Face ampM21() {
    Face a = makeFace("amp_m21", "amp_m21_background.jpg", 184, Category::Amp, "KR-21", "THREE CHANNELS",
                      "KR-21 three-channel head",
                      "A three-channel valve head: a glassy clean, a crunch and a saturated lead channel, each "
                      "with its own gain, volume and tone stack, two masters, presence, depth and a mid cut.");
    const int rows[] = {36, 92, 148};
    const char* selects[] = {"IDS_CHANNEL1_SELECT", "IDS_CHANNEL2_SELECT", "IDS_CHANNEL3_SELECT"};
    const char* names[] = {"CH 1", "CH 2", "CH 3"};
    const char* gains[] = {nullptr, "IDS_CHANNEL2_GAIN", "IDS_CHANNEL3_GAIN"};
    const int gainParameters[] = {-1, 107, 108};
    const char* volumes[] = {"IDS_CHANNEL1_VOLUME", "IDS_CHANNEL2_VOLUME", "IDS_CHANNEL3_VOLUME"};
    const int volumeParameters[] = {106, 272, 273};
    const char* tones[3][3] = {{"IDS_BASS1", "IDS_MID1", "IDS_TREBLE1"},
                               {"IDS_BASS2", "IDS_MID2", "IDS_TREBLE2"},
                               {"IDS_BASS3", "IDS_MID3", "IDS_TREBLE3"}};
    const int toneParameters[3][3] = {{244, 245, 246}, {263, 264, 265}, {267, 268, 269}};
    for (int ch = 0; ch < 3; ++ch) {
        const int y = rows[ch];
        toggle(a, selects[ch], names[ch], 152, y);
        if (gains[ch]) knob(a, gains[ch], "GAIN", 2, 204, y, gainParameters[ch]);
        knob(a, volumes[ch], "VOLUME", 2, 256, y, volumeParameters[ch]);
        knob(a, tones[ch][0], "BASS", 2, 308, y, toneParameters[ch][0]);
        knob(a, tones[ch][1], "MIDDLE", 2, 360, y, toneParameters[ch][1]);
        knob(a, tones[ch][2], "TREBLE", 2, 412, y, toneParameters[ch][2]);
    }
    knob(a, "IDS_MASTER1", "MASTER 1", 2, 478, rows[0], 23);
    knob(a, "IDS_MASTER2", "MASTER 2", 2, 536, rows[0], 250);
    toggle(a, "IDS_VOLUME_SELECT", "M2 SELECT", 596, rows[0]);
    knob(a, "IDS_PRESENCE", "PRESENCE", 2, 478, rows[1], 247);
    knob(a, "IDS_DEEP", "DEPTH", 2, 536, rows[1], 261);
    toggle(a, "IDS_PLUSMINUS", "PLUS/MINUS", 596, rows[1]);
    knob(a, "IDS_MIDCUT_LEVEL", "CUT LEVEL", 2, 478, rows[2], 154);
    knob(a, "IDS_MIDCUT_INTENSITY", "CUT DEPTH", 2, 536, rows[2], 155);
    toggle(a, "IDS_MIDCUT_SELECT", "MID CUT", 596, rows[2]);
    outputTrim(a, 640, rows[2]);
    return a;
}

// Two complete sets, one row each, and the switch between them.
Face ampM22() {
    Face a = makeFace("amp_m22", "amp_m22_background.jpg", 136, Category::Amp, "KR-22", "TWO CHANNELS",
                      "KR-22 two-channel amp",
                      "Two preamps in one valve amp, drive and clean, each with its own gain, tone stack and "
                      "master: a switch turns from one to the other.");
    // The switch's first step is the drive channel, its second the clean
    // one (the module's bool), as its marks say; each row of knobs carries
    // its channel's name.
    toggle(a, "IDS_CHANNEL", "", 166, 68);
    a.controls.back().lowMark = "DRIVE";
    a.controls.back().highMark = "CLEAN";
    a.captions.push_back({"CLEAN", 204, 38});
    a.captions.push_back({"DRIVE", 204, 96});
    const char* ids[2][5] = {{"IDS_GAIN1", "IDS_BASS1", "IDS_MID1", "IDS_TREBLE1", "IDS_MASTER1"},
                             {"IDS_GAIN2", "IDS_BASS2", "IDS_MID2", "IDS_TREBLE2", "IDS_MASTER2"}};
    const int parameters[2][5] = {{106, 244, 245, 246, 23}, {107, 263, 264, 265, 250}};
    const char* labels[] = {"GAIN", "BASS", "MIDDLE", "TREBLE", "MASTER"};
    for (int set = 0; set < 2; ++set)
        for (int i = 0; i < 5; ++i)
            knob(a, ids[set][i], labels[i], 2, 240 + i * 70, set == 0 ? 38 : 96, parameters[set][i]);
    return a;
}

// Gains and levels above, tone and switches below. The clean and boost
// switches are on at their first position: turned up they give the lead
// channel and take the boost away.
Face ampM15() {
    Face a = makeFace("amp_m15", "amp_m15_background.jpg", 136, Category::Amp, "KR-15", "LEAD HEAD",
                      "KR-15 lead head",
                      "A valve head with a clean and a lead channel: gain trim, gain and gain level, boost and "
                      "bright switches, presence for each channel and a spring reverb.");
    const char* top[] = {"IDS_GAINTRIM", "IDS_GAIN", "IDS_GAINLEVEL", "IDS_VOLUME", "IDS_MASTERVOLUME", "IDS_REVERB"};
    const char* topLabels[] = {"TRIM", "GAIN", "LEVEL", "VOLUME", "MASTER", "REVERB"};
    const int topParameters[] = {106, 107, 108, 0, 23};
    for (int i = 0; i < 5; ++i) knob(a, top[i], topLabels[i], 2, 250 + i * 66, 38, topParameters[i]);
    // The reverb knob works on a tenth of its parameter's scale.
    a.controls.push_back(makeParameterKnob(top[5], topLabels[5], 2, 250 + 5 * 66, 38, 162, 5, 10));
    const char* tone[] = {"IDS_BASS", "IDS_MID", "IDS_TREBLE", "IDS_PRESENCE", "IDS_LEADPRESENCE"};
    const char* toneLabels[] = {"BASS", "MIDDLE", "TREBLE", "PRESENCE", "LEAD PRES"};
    const int toneParameters[] = {244, 245, 246, 247, 266};
    for (int i = 0; i < 5; ++i) knob(a, tone[i], toneLabels[i], 2, 250 + i * 66, 96, toneParameters[i]);
    toggle(a, "IDS_CLEANCHANNEL", "LEAD", 160, 40);
    toggle(a, "IDS_BOOST", "NO BOOST", 160, 96);
    toggle(a, "IDS_BRIGHT", "BRIGHT", 600, 96);
    return a;
}

// The same panel for the two heads.
Face ampM19Like(const char* module, const char* background, const char* title, const char* subtitle,
                const char* name, const char* description) {
    Face a = makeFace(module, background, 128, Category::Amp, title, subtitle, name, description);
    toggle(a, "IDS_MIDPULLTHICK", "THICK", 150, 60);
    toggle(a, "IDS_CHANNEL", "CHANNEL", 198, 60);
    toggle(a, "IDS_BRITE", "BRIGHT", 246, 60);
    const char* ids[] = {"IDS_DRIVE", "IDS_RYTHM", "IDS_BASS", "IDS_MID", "IDS_TREBLE", "IDS_MASTER"};
    const char* labels[] = {"DRIVE", "RHYTHM", "BASS", "MIDDLE", "TREBLE", "MASTER"};
    const int parameters[] = {106, 107, 1, 2, 3, 23};
    for (int i = 0; i < 6; ++i) knob(a, ids[i], labels[i], 2, 300 + i * 56, 60, parameters[i]);
    outputTrim(a, 632, 60);
    return a;
}

// Gains above, tone below, the four buttons and the channel lamps at the
// left: green for rhythm, red for lead.
Face ampM11() {
    Face a = makeFace("amp_m11", "amp_m11_background.jpg", 140, Category::Amp, "KR-11", "TWO CHANNELS",
                      "KR-11 two-channel amp",
                      "A two-channel valve amp: the rhythm channel with bright and crunch switches, the lead "
                      "channel with its own gain and level, a shared tone stack, resonance and presence.");
    latch(a, "IDS_HIGH_INPUT", "HIGH IN", 150, 30);
    latch(a, "IDS_LEAD_CHANNEL", "LEAD", 196, 30);
    lamp(a, "IDS_LED_RYTHM", "M11_green_off.png", "RHY", 149, 100);
    lamp(a, "IDS_LED_LEAD", "M11_red_off.png", "LEAD", 195, 100);
    latch(a, "IDS_BRIGHT", "BRIGHT", 150, 66);
    latch(a, "IDS_CRUNCH", "CRUNCH", 196, 66);
    const char* top[] = {"IDS_RYTHM_GAIN", "IDS_RYTHM_POST", "IDS_LEAD_GAIN", "IDS_LEAD_POST"};
    const char* topLabels[] = {"RHY GAIN", "RHY LEVEL", "LEAD GAIN", "LEAD LEVEL"};
    const int topParameters[] = {107, 250, 106, 23};
    for (int i = 0; i < 4; ++i) knob(a, top[i], topLabels[i], 2, 280 + i * 64, 40, topParameters[i]);
    const char* tone[] = {"IDS_BASS", "IDS_MID", "IDS_TREBLE", "IDS_RESONANCE", "IDS_PRESENCE"};
    const char* toneLabels[] = {"BASS", "MIDDLE", "TREBLE", "RESONANCE", "PRESENCE"};
    for (int i = 0; i < 5; ++i) knob(a, tone[i], toneLabels[i], 2, 280 + i * 64, 100, kToneParameters[i]);
    outputTrim(a, 630, 100);
    return a;
}

// One set of knobs for the channel the button selects; the lamp and the
// name show which. Bright and crunch carry captions the face dims.
Face ampM12() {
    Face a = makeFace("amp_m12", "amp_m12_background.jpg", 140, Category::Amp, "KR-12", "TWO CHANNELS",
                      "KR-12 channel-memory amp",
                      "A two-channel valve amp whose one set of knobs follows the selected channel: each "
                      "channel keeps its own gain, level, tone, resonance and presence.");
    latch(a, "IDS_LEAD_CHANNEL", "LEAD", 150, 30);
    lamp(a, "IDS_LED_CHANNEL", "M11_green_on.png", "", 176, 31);
    caption(a, "IDS_SAY_CHANNEL", "RHYTHM", 196, 32, 56);
    latch(a, "IDS_BRIGHT", "", 150, 72);
    caption(a, "IDS_LABEL_BRIGHT", "BRIGHT", 172, 74, 56);
    latch(a, "IDS_CRUNCH", "", 150, 100);
    caption(a, "IDS_LABEL_CRUNCH", "CRUNCH", 172, 102, 56);
    knob(a, "IDS_PRE", "GAIN", 2, 290, 40, 106);
    knob(a, "IDS_POST", "LEVEL", 2, 354, 40, 23);
    const char* tone[] = {"IDS_BASS", "IDS_MID", "IDS_TREBLE", "IDS_RESONANCE", "IDS_PRESENCE"};
    const char* toneLabels[] = {"BASS", "MIDDLE", "TREBLE", "RESONANCE", "PRESENCE"};
    for (int i = 0; i < 5; ++i) knob(a, tone[i], toneLabels[i], 2, 290 + i * 64, 100, kToneParameters[i]);
    outputTrim(a, 630, 100);
    return a;
}

// Dials of 1 to 12; the channel and boost buttons at the left.
Face ampM13() {
    Face a = makeFace("amp_m13", "amp_m13_background.jpg", 128, Category::Amp, "KR-13", "TWELVE",
                      "KR-13 twelve combo",
                      "A valve combo with a normal channel and a gain channel with pre and post gain, a boost, "
                      "a spring reverb, and dials that run from 1 to 12.");
    latch(a, "IDS_GAIN_CHANNEL", "GAIN CH", 150, 40);
    latch(a, "IDS_BOOST", "BOOST", 196, 40);
    const char* ids[] = {"IDS_NORMAL", "IDS_PRE", "IDS_POST", "IDS_BASS", "IDS_MID", "IDS_TREBLE", "IDS_REVERB"};
    const char* labels[] = {"NORMAL", "PRE", "POST", "BASS", "MIDDLE", "TREBLE", "REVERB"};
    // The face's own dial of 1 to 12 over its parameters' 0 to 10 (the reverb's 0 to 100).
    for (int i = 0; i < 7; ++i) a.controls.push_back(makeKnob(ids[i], labels[i], 2, 250 + i * 56, 60, 1, 12, 6));
    outputTrim(a, 640, 60);
    return a;
}

// ---- Amp faces B ----

// A channel selector knob of whole steps 0..steps-1, without a scale.
void selector(Face& f, const char* id, const char* label, int cx, int cy, int steps) {
    Control c = makeKnob(id, label, 3, cx, cy, 0, static_cast<float>(steps - 1), 0);
    c.extra = "<INTEGER_LOCKED>1</INTEGER_LOCKED>";
    c.scale = false;
    f.controls.push_back(c);
}
// A momentary push button (the channel select keys).
void key(Face& f, const char* id, const char* label, int x, int y) {
    f.controls.push_back(makeControl(id, "korPushButton", 49, label, x, y));
}
// A row of amp knobs from x0, `step` apart, over their parameters' ranges.
void knobRow(Face& f, const char* const* ids, const char* const* labels, const int* parameters, int n, int x0,
             int step, int cy, int type = 2) {
    for (int i = 0; i < n; ++i) knob(f, ids[i], labels[i], type, x0 + i * step, cy, parameters[i]);
}
// The three select keys of a three-channel head under its selector.
void channelKeys(Face& f, int x, int y) {
    key(f, "IDC_SELECT_CLEAN", "CLN", x, y);
    key(f, "IDC_SELECT_CRUNCH", "CRN", x + 30, y);
    key(f, "IDC_SELECT_ULTRA", "ULT", x + 60, y);
}

// Channel keys, selector and the four buttons at the left; gains, master,
// gate and fat above, tone below.
Face ampM14() {
    Face a = makeFace("amp_m14", "amp_m14_background.jpg", 140, Category::Amp, "KR-14", "THREE CHANNELS",
                      "KR-14 three-channel head",
                      "A three-channel valve head: a clean channel, and crunch and ultra channels with two gain "
                      "stages, a noise gate and a fat switch; resonance and presence for the power stage.");
    latch(a, "IDS_HIGH_INPUT", "HIGH IN", 150, 26);
    latch(a, "IDS_LEAD_CHANNEL", "RHYTHM", 196, 26);
    latch(a, "IDS_CRUNCH", "CLN SEL", 150, 62);
    latch(a, "IDS_BRIGHT", "CRN SEL", 196, 62);
    lamp(a, "IDS_LED_RYTHM", "M11_green_on.png", "ON", 149, 100);
    lamp(a, "IDS_LED_LEAD", "M11_red_on.png", "HOT", 195, 100);
    selector(a, "IDS_CHANNEL", "CHANNEL", 292, 42, 3);
    channelKeys(a, 254, 92);
    const char* top[] = {"IDS_FIRST_GAIN", "IDS_SECOND_GAIN", "IDS_MASTER", "IDS_NOISE_GATE"};
    const char* topLabels[] = {"GAIN", "GAIN 2", "MASTER", "GATE"};
    const int topParameters[] = {106, 107, 23, 205};
    knobRow(a, top, topLabels, topParameters, 4, 352, 58, 40);
    toggle(a, "IDS_FAT_SWITCH", "FAT OFF", 592, 40);
    const char* tone[] = {"IDS_BASS", "IDS_MID", "IDS_TREBLE", "IDS_RESONANCE", "IDS_PRESENCE"};
    const char* toneLabels[] = {"BASS", "MIDDLE", "TREBLE", "RESONANCE", "PRESENCE"};
    knobRow(a, tone, toneLabels, kToneParameters, 5, 352, 58, 100);
    outputTrim(a, 646, 104);
    return a;
}

// The gains are film strips that carry their names (the face renames them
// for the clean channel).
Face ampM17() {
    Face a = makeFace("amp_m17", "amp_m17_background.jpg", 128, Category::Amp, "KR-17", "THREE CHANNELS",
                      "KR-17 three-channel combo",
                      "A three-channel valve combo: the clean channel with its volume, crunch and ultra with gain "
                      "and volume each, every channel with its own tone stack, one master.");
    selector(a, "IDS_CHANNEL", "CHANNEL", 196, 44, 3);
    channelKeys(a, 158, 88);
    const char* strips[] = {"IDS_FIRST_GAIN", "IDS_SECOND_GAIN"};
    const char* names[] = {"GAIN", "VOLUME"};
    for (int i = 0; i < 2; ++i) {
        // A strip whose frames keep a caption band under the knob: the name
        // stands there as the other knobs' captions stand under them,
        // engraved as they are, and the scale round the knob is engraved on
        // the face.
        Control c = makeControl(strips[i], "korFilmStripControl", 12, "", 290 + i * 64 - 24, 58 - 18);
        c.parameter = 106 + i;
        c.value = 5;
        c.extra = std::string("<Label>") + names[i] + "</Label>\n<LabelSize>10</LabelSize>\n" +
                  "<Engraved>1</Engraved>\n<fg>#E8DFC8</fg>\n" +
                  "<korToolTip>" + (i == 0 ? "First gain" : "Second gain") + ": %.1f</korToolTip>";
        a.controls.push_back(c);
    }
    const char* knobs[] = {"IDS_MASTER", "IDS_BASS", "IDS_MID", "IDS_TREBLE"};
    const char* labels[] = {"MASTER", "BASS", "MIDDLE", "TREBLE"};
    const int parameters[] = {23, 244, 245, 246};
    knobRow(a, knobs, labels, parameters, 4, 420, 56, 58);
    outputTrim(a, 636, 58);
    return a;
}

// The channel button and bright above, the boosts below; gains and reverb
// above, tone, resonance and presence below.
Face ampM18() {
    Face a = makeFace("amp_m18", "amp_m18_background.jpg", 136, Category::Amp, "KR-18", "TWO CHANNELS",
                      "KR-18 two-channel combo",
                      "A two-channel valve combo with a spring reverb: a bright clean channel and a lead channel "
                      "with its own volume and volume and gain boosts.");
    latch(a, "IDS_CHANNEL", "LEAD", 150, 30);
    latch(a, "IDS_BRIGHT", "BRIGHT", 196, 30);
    latch(a, "IDS_VOLUME_BOOST", "VOL BST", 150, 84);
    latch(a, "IDS_GAIN_BOOST", "GAIN BST", 196, 84);
    const char* top[] = {"IDS_FIRST_GAIN", "IDS_SECOND_GAIN", "IDS_REVERB"};
    const char* topLabels[] = {"GAIN", "LEAD VOL", "REVERB"};
    const int topParameters[] = {106, 107, 162};
    knobRow(a, top, topLabels, topParameters, 3, 290, 64, 40);
    const char* tone[] = {"IDS_BASS", "IDS_MID", "IDS_TREBLE", "IDS_RESONANCE", "IDS_PRESENCE"};
    const char* toneLabels[] = {"BASS", "MIDDLE", "TREBLE", "RESONANCE", "PRESENCE"};
    knobRow(a, tone, toneLabels, kToneParameters, 5, 290, 64, 98);
    outputTrim(a, 640, 102);
    return a;
}

// Gains, drive and the tremolo above, tone below.
Face amp06() {
    Face a = makeFace("amp_06", "amp_06_background.jpg", 136, Category::Amp, "KR-06", "TREMOLO COMBO",
                      "KR-06 tremolo combo",
                      "A valve combo with two inputs of their own gain, a drive for the power stage, tone, "
                      "presence and a valve tremolo with depth and speed.");
    const char* top[] = {"IDS_GAIN1", "IDS_GAIN2", "IDS_DRIVE", "IDS_TREMOLO_DEPTH", "IDS_TREMOLO_SPEED"};
    const char* topLabels[] = {"GAIN 1", "GAIN 2", "DRIVE", "DEPTH", "SPEED"};
    const int topParameters[] = {106, 107, 23, 166, 167};
    knobRow(a, top, topLabels, topParameters, 5, 250, 66, 40);
    const char* tone[] = {"IDS_EQ_BASS", "IDS_EQ_MID", "IDS_EQ_TREBLE", "IDS_PRESENCE"};
    const char* toneLabels[] = {"BASS", "MIDDLE", "TREBLE", "PRESENCE"};
    const int toneParameters[] = {244, 245, 246, 247};
    knobRow(a, tone, toneLabels, toneParameters, 4, 250, 66, 98);
    outputTrim(a, 520, 102);
    return a;
}

// The five voicing buttons at the left (three for one channel, two for the
// other), the knobs in a row.
Face amp07() {
    Face a = makeFace("amp_07", "amp_07_background.jpg", 128, Category::Amp, "KR-07", "FIVE VOICES",
                      "KR-07 five-voice head",
                      "A two-channel valve head with five voicings: normal, clean and modern on the first "
                      "channel, normal and vintage on the second, each channel with its own gain, drive and tone.");
    // Each row of voicings carries its channel's name.
    a.captions.push_back({"OR CHANNEL", 192, 24, 7});
    a.captions.push_back({"RED CHANNEL", 173, 75, 7});
    latch(a, "IDS_OR_NORM", "NORM", 146, 34);
    latch(a, "IDS_OR_CLN", "CLEAN", 184, 34);
    latch(a, "IDS_OR_MOD", "MODERN", 222, 34);
    latch(a, "IDS_RED_NORM", "NORM", 146, 84);
    latch(a, "IDS_RED_VINT", "VINTAGE", 184, 84);
    const char* ids[] = {"IDS_GAIN1", "IDS_DRIVE", "IDS_EQ_BASS", "IDS_EQ_MID", "IDS_EQ_TREBLE", "IDS_PRESENCE"};
    const char* labels[] = {"GAIN", "DRIVE", "BASS", "MIDDLE", "TREBLE", "PRESENCE"};
    const int parameters[] = {106, 23, 244, 245, 246, 247};
    knobRow(a, ids, labels, parameters, 6, 290, 56, 58);
    outputTrim(a, 636, 58);
    return a;
}

// A gain per channel above with the output; tone and tremolo below.
Face amp09() {
    Face a = makeFace("amp_09", "amp_09_background.jpg", 136, Category::Amp, "KR-09", "THREE INPUTS",
                      "KR-09 three-input combo",
                      "A valve combo with three channels of their own gain, a shared bass, treble and tone cut, "
                      "and a tremolo with speed and depth.");
    const char* top[] = {"IDS_GAIN1", "IDS_GAIN2", "IDS_GAIN3"};
    const char* topLabels[] = {"GAIN 1", "GAIN 2", "GAIN 3"};
    const int topParameters[] = {106, 107, 108};
    knobRow(a, top, topLabels, topParameters, 3, 250, 66, 40);
    outputTrim(a, 460, 40);
    const char* low[] = {"IDS_BASS", "IDS_TREBLE", "IDS_TONECUT", "IDS_TREMOLO_SPEED", "IDS_TREMOLO_DEPTH"};
    const char* lowLabels[] = {"BASS", "TREBLE", "CUT", "SPEED", "DEPTH"};
    const int lowParameters[] = {244, 246, 247, 167, 166};
    knobRow(a, low, lowLabels, lowParameters, 5, 250, 66, 98);
    return a;
}

// The clean switch at the left, the knobs in a row.
Face amp03Like(const char* module, const char* background, bool presence, const char* title, const char* subtitle,
               const char* name, const char* description) {
    Face a = makeFace(module, background, 128, Category::Amp, title, subtitle, name, description);
    toggle(a, "IDS_CLEANSWITCH", "DRIVE CH", 180, 60);
    const char* ids[] = {"IDS_GAIN1", "IDS_DRIVE", "IDS_EQ_BASS", "IDS_EQ_MID", "IDS_EQ_TREBLE", "IDS_PRESENCE"};
    const char* labels[] = {"GAIN", "DRIVE", "BASS", "MIDDLE", "TREBLE", "PRESENCE"};
    const int parameters[] = {106, 23, 244, 245, 246, 247};
    knobRow(a, ids, labels, parameters, presence ? 6 : 5, 250, 62, 60);
    outputTrim(a, presence ? 636 : 574, 60);
    return a;
}

// Three gains and their blends above, tone, drive and output below.
Face amp01() {
    Face a = makeFace("amp_01", "amp_01_background.jpg", 136, Category::Amp, "KR-01", "THREE PATHS",
                      "KR-01 three-path amp",
                      "An amp of three preamp paths side by side, clean, diode and valve, each with its gain and "
                      "its share of the blend, before one tone stack and a power stage with drive.");
    const char* top[] = {"IDS_GAIN1", "IDS_GAIN2", "IDS_GAIN3", "IDS_BLEND1", "IDS_BLEND2", "IDS_BLEND3"};
    const char* topLabels[] = {"CLEAN", "DIODE", "VALVE", "CLEAN MIX", "DIODE MIX", "VALVE MIX"};
    const int topParameters[] = {106, 107, 108, 122, 123, 124};
    knobRow(a, top, topLabels, topParameters, 6, 230, 64, 40);
    const char* low[] = {"IDS_EQ_BASS", "IDS_EQ_MID", "IDS_EQ_TREBLE", "IDS_DRIVE"};
    const char* lowLabels[] = {"BASS", "MIDDLE", "TREBLE", "DRIVE"};
    const int lowParameters[] = {244, 245, 246, 23};
    knobRow(a, low, lowLabels, lowParameters, 4, 230, 64, 98);
    outputTrim(a, 486, 102);
    return a;
}

// Gain, drive, tone and output in a row; amp_08 adds its three switches.
Face amp05Like(const char* module, const char* background, bool switches, const char* title, const char* subtitle,
               const char* name, const char* description) {
    Face a = makeFace(module, background, 128, Category::Amp, title, subtitle, name, description);
    if (switches) {
        toggle(a, "IDS_CHANNELSWITCH", "CH 2", 156, 40);
        toggle(a, "IDS_DEEPSWITCH", "DEEP OFF", 156, 96);
        toggle(a, "IDS_BRIGHTSWITCH", "BRIGHT OFF", 212, 96);
    }
    const char* ids[] = {"IDS_GAIN1", "IDS_DRIVE", "IDS_EQ_BASS", "IDS_EQ_MID", "IDS_EQ_TREBLE"};
    const char* labels[] = {"GAIN", "DRIVE", "BASS", "MIDDLE", "TREBLE"};
    const int parameters[] = {106, 23, 244, 245, 246};
    knobRow(a, ids, labels, parameters, 5, 290, 62, 60);
    outputTrim(a, 620, 60);
    return a;
}

// Gains and master, tone and presence in one row.
Face amp10() {
    Face a = makeFace("amp_10", "amp_10_background.jpg", 128, Category::Amp, "KR-10", "TWO GAINS",
                      "KR-10 two-gain head",
                      "A valve head with two gain stages in a row, a master for the power stage, bass, middle, "
                      "treble and presence.");
    const char* ids[] = {"IDS_GAIN1", "IDS_GAIN2", "IDS_MASTER", "IDS_BASS", "IDS_MID", "IDS_TREBLE", "IDS_PRESENCE"};
    const char* labels[] = {"GAIN 1", "GAIN 2", "MASTER", "BASS", "MIDDLE", "TREBLE", "PRESENCE"};
    const int parameters[] = {106, 107, 23, 1, 2, 3, 199};
    knobRow(a, ids, labels, parameters, 7, 230, 56, 60);
    outputTrim(a, 636, 60);
    return a;
}

}  // namespace

std::vector<Face> ampFaces() {
    std::vector<Face> f;
    {
        Face a = makeFace("amp_m16", "amp_m16_background.jpg", 128, Category::Amp, "KR-16", "VALVE COMBO",
                          "KR-16 valve combo",
                          "A one-channel valve combo with a spring reverb: warm and clean at low gain, "
                          "a round, singing crunch when the gain goes up.");
        const char* ids[] = {"IDS_GAIN", "IDS_VOLUME", "IDS_REVERB", "IDS_BASS", "IDS_MID", "IDS_TREBLE"};
        const char* labels[] = {"GAIN", "VOLUME", "REVERB", "BASS", "MIDDLE", "TREBLE"};
        const int parameters[] = {0, 23, 162, 244, 245, 246};
        for (int i = 0; i < 6; ++i)
            a.controls.push_back(makeParameterKnob(ids[i], labels[i], 1, 226 + i * 82, 58, parameters[i], i == 2 ? 50 : 5));
        f.push_back(a);
    }
    // Amp faces A.
    f.push_back(ampM21());
    f.push_back(ampM22());
    f.push_back(ampM15());
    f.push_back(ampM19Like("amp_m19", "amp_m19_background.jpg", "KR-19", "VINTAGE HEAD", "KR-19 vintage head",
                           "A vintage-voiced valve head: drive and rhythm gains, a thick mid switch, bright and "
                           "channel switches and a master for the power stage."));
    f.push_back(ampM19Like("amp_m20", "amp_m20_background.jpg", "KR-20", "HOT HEAD", "KR-20 hot head",
                           "The vintage head's hotter sibling: the same controls over a preamp with more gain "
                           "and a tighter low end."));
    f.push_back(ampM11());
    f.push_back(ampM12());
    f.push_back(ampM13());
    // Amp faces B.
    f.push_back(ampM14());
    f.push_back(ampM17());
    f.push_back(ampM18());
    f.push_back(amp06());
    f.push_back(amp07());
    f.push_back(amp09());
    f.push_back(amp03Like("amp_03", "amp_03_background.jpg", true, "KR-03", "CLEAN AND DRIVE", "KR-03 two-channel amp",
                          "A two-channel amp, clean and drive on one switch, with gain, drive for the power stage, "
                          "bass, middle, treble and presence."));
    f.push_back(amp03Like("amp_04", "amp_04_background.jpg", false, "KR-04", "CLEAN AND DRIVE",
                          "KR-04 two-channel amp",
                          "A plainer two-channel amp, clean and drive on one switch, with gain, drive, bass, middle "
                          "and treble."));
    f.push_back(amp01());
    f.push_back(amp05Like("amp_05", "amp_05_background.jpg", false, "KR-05", "ONE CHANNEL", "KR-05 one-channel amp",
                          "A one-channel valve amp: gain, a drive for the power stage and a three-band tone stack."));
    f.push_back(amp05Like("amp_08", "amp_08_background.jpg", true, "KR-08", "TWO CHANNELS",
                          "KR-08 two-channel amp",
                          "A two-channel amp whose tone stack follows the channel, a deep switch for one channel "
                          "and a bright switch for the other."));
    f.push_back(amp10());
    return f;
}

}  // namespace skin
