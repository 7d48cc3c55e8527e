// Amp faces: the combos and heads.
#include <string>

#include "tools/skingen/korSkinGen.h"

namespace skin {

namespace {

// An amp knob on the 0-10 dial unless given.
void knob(Face& f, const char* id, const char* label, int type, int cx, int cy, float min = 0, float max = 10,
          float value = 5) {
    f.controls.push_back(makeKnob(id, label, type, cx, cy, min, max, value));
}
// A two-position switch: a small knob of two whole steps, without a scale.
void toggle(Face& f, const char* id, const char* label, int cx, int cy) {
    Control c = makeKnob(id, label, 3, cx, cy, 0, 1, 0);
    c.extra = "<INTEGER_LOCKED>1</INTEGER_LOCKED>";
    c.scale = false;
    f.controls.push_back(c);
}
// The amp's own output trim in dB.
void outputTrim(Face& f, int cx, int cy) { knob(f, "IDS_OUTPUT_ADJUST", "OUTPUT", 3, cx, cy, -15, 15, 0); }
// A latching push button with the red dot.
void latch(Face& f, const char* id, const char* label, int x, int y) {
    Control b = makeControl(id, "korPushButton", 49, label, x, y);
    b.extra = "<STICKY>1</STICKY>";
    f.controls.push_back(b);
}
// A channel lamp, dark until the face shows the module.
void lamp(Face& f, const char* id, const char* picture, const char* label, int x, int y) {
    Control l = makeControl(id, "korStaticBitmap", 0, label, x, y);
    l.extra = std::string("<BitmapFile>skins/") + picture + "</BitmapFile>";
    f.controls.push_back(l);
}
// A text on the face that the face itself writes or dims.
void caption(Face& f, const char* id, const char* text, int x, int y, int w) {
    Control t = makeControl(id, "korStaticText", 0, text, x, y);
    t.w = w;
    t.h = 12;
    t.extra = "<fg>#E8DFC8</fg>";  // the engraving's ivory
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
    const char* volumes[] = {"IDS_CHANNEL1_VOLUME", "IDS_CHANNEL2_VOLUME", "IDS_CHANNEL3_VOLUME"};
    const char* tones[3][3] = {{"IDS_BASS1", "IDS_MID1", "IDS_TREBLE1"},
                               {"IDS_BASS2", "IDS_MID2", "IDS_TREBLE2"},
                               {"IDS_BASS3", "IDS_MID3", "IDS_TREBLE3"}};
    for (int ch = 0; ch < 3; ++ch) {
        const int y = rows[ch];
        toggle(a, selects[ch], names[ch], 152, y);
        if (gains[ch]) knob(a, gains[ch], "GAIN", 2, 204, y);
        knob(a, volumes[ch], "VOLUME", 2, 256, y);
        knob(a, tones[ch][0], "BASS", 2, 308, y);
        knob(a, tones[ch][1], "MIDDLE", 2, 360, y);
        knob(a, tones[ch][2], "TREBLE", 2, 412, y);
    }
    knob(a, "IDS_MASTER1", "MASTER 1", 2, 478, rows[0]);
    knob(a, "IDS_MASTER2", "MASTER 2", 2, 536, rows[0]);
    toggle(a, "IDS_VOLUME_SELECT", "M2 SELECT", 590, rows[0]);
    knob(a, "IDS_PRESENCE", "PRESENCE", 2, 478, rows[1]);
    knob(a, "IDS_DEEP", "DEPTH", 2, 536, rows[1]);
    toggle(a, "IDS_PLUSMINUS", "PLUS/MINUS", 590, rows[1]);
    knob(a, "IDS_MIDCUT_LEVEL", "CUT LEVEL", 2, 478, rows[2]);
    knob(a, "IDS_MIDCUT_INTENSITY", "CUT DEPTH", 2, 536, rows[2]);
    toggle(a, "IDS_MIDCUT_SELECT", "MID CUT", 590, rows[2]);
    outputTrim(a, 640, rows[2]);
    return a;
}

// Two complete sets, one row each, and the switch between them.
Face ampM22() {
    Face a = makeFace("amp_m22", "amp_m22_background.jpg", 136, Category::Amp, "KR-22", "TWO CHANNELS",
                      "KR-22 two-channel amp",
                      "Two preamps in one valve amp, drive and clean, each with its own gain, tone stack and "
                      "master: a switch turns from one to the other.");
    toggle(a, "IDS_CHANNEL", "CLEAN", 160, 68);
    const char* ids[2][5] = {{"IDS_GAIN1", "IDS_BASS1", "IDS_MID1", "IDS_TREBLE1", "IDS_MASTER1"},
                             {"IDS_GAIN2", "IDS_BASS2", "IDS_MID2", "IDS_TREBLE2", "IDS_MASTER2"}};
    const char* labels[] = {"GAIN", "BASS", "MIDDLE", "TREBLE", "MASTER"};
    for (int set = 0; set < 2; ++set)
        for (int i = 0; i < 5; ++i) knob(a, ids[set][i], labels[i], 2, 240 + i * 70, set == 0 ? 38 : 96);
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
    for (int i = 0; i < 6; ++i) knob(a, top[i], topLabels[i], 2, 250 + i * 66, 38);
    const char* tone[] = {"IDS_BASS", "IDS_MID", "IDS_TREBLE", "IDS_PRESENCE", "IDS_LEADPRESENCE"};
    const char* toneLabels[] = {"BASS", "MIDDLE", "TREBLE", "PRESENCE", "LEAD PRES"};
    for (int i = 0; i < 5; ++i) knob(a, tone[i], toneLabels[i], 2, 250 + i * 66, 96);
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
    for (int i = 0; i < 6; ++i) knob(a, ids[i], labels[i], 2, 300 + i * 56, 60);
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
    for (int i = 0; i < 4; ++i) knob(a, top[i], topLabels[i], 2, 280 + i * 64, 40);
    const char* tone[] = {"IDS_BASS", "IDS_MID", "IDS_TREBLE", "IDS_RESONANCE", "IDS_PRESENCE"};
    const char* toneLabels[] = {"BASS", "MIDDLE", "TREBLE", "RESONANCE", "PRESENCE"};
    for (int i = 0; i < 5; ++i) knob(a, tone[i], toneLabels[i], 2, 280 + i * 64, 100);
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
    knob(a, "IDS_PRE", "GAIN", 2, 290, 40);
    knob(a, "IDS_POST", "LEVEL", 2, 354, 40);
    const char* tone[] = {"IDS_BASS", "IDS_MID", "IDS_TREBLE", "IDS_RESONANCE", "IDS_PRESENCE"};
    const char* toneLabels[] = {"BASS", "MIDDLE", "TREBLE", "RESONANCE", "PRESENCE"};
    for (int i = 0; i < 5; ++i) knob(a, tone[i], toneLabels[i], 2, 290 + i * 64, 100);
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
    for (int i = 0; i < 7; ++i) knob(a, ids[i], labels[i], 2, 250 + i * 56, 60, 1, 12, 6);
    outputTrim(a, 640, 60);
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
        for (int i = 0; i < 6; ++i) a.controls.push_back(makeKnob(ids[i], labels[i], 1, 226 + i * 82, 58, 0, 10, 5));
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
    return f;
}

}  // namespace skin
