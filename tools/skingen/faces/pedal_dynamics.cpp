// Pedal and dynamics faces: overdrives, boosters, compressors and limiters.
// The stomp boxes stand as enamelled enclosures with cream knobs on the rack
// face; the studio compressors are plain rack faces.
#include "tools/skingen/korSkinGen.h"

namespace skin {

namespace {

// The enclosure spans the face between the title block and the button group.
constexpr int kBoxX = 150, kBoxW = 505;

Face pedal(const char* module, Rgb enamel, const char* title, const char* subtitle, const char* name,
           const char* description) {
    // The background name is derived from the module: ped_od1 gives ped_od1_background.jpg. module
    // must not be null, since a std::string is built from it.
    Face f = makeFace(module, std::string(module) + "_background.jpg", 64, Category::Stomp, title, subtitle, name,
                      description);
    // Designated initialisers have to follow the order in which the enclosure's fields are
    // declared; fields not named here keep their defaults. The box runs from 150 to 655, and the
    // pedals' controls are laid out inside that span.
    f.enclosure = {.colour = enamel, .x = kBoxX, .w = kBoxW};
    return f;
}

// An aggregate filled by position, so the order of the fields is the order inside each brace list
// below. The pointers are not owned; the rows use literals or arrays that outlive the call.
struct Knob {
    const char* id;
    const char* label;
    int parameter;  // what it moves: its range is the parameter's
    float value;
};

// Knobs in one row across the enclosure, the first centred at x0, `step` apart.
void knobs(Face& f, std::initializer_list<Knob> row, int x0, int step, int cy = 28) {
    // cx is the centre of the next knob and moves on after each one, so the list order is the
    // order from left to right. Three knobs from 196 with a step of 62 land at 196, 258 and 320.
    // An empty row adds nothing.
    int cx = x0;
    for (const Knob& k : row) {
        f.controls.push_back(makeParameterKnob(k.id, k.label, 2, cx, cy, k.parameter, k.value));
        cx += step;
    }
}

// A latching push button with its lamp, centred at (cx, cy).
Control latch(const char* id, const char* label, int cx, int cy) {
    // makeControl takes the top left corner, so half the button's 16 pixels comes off both ways: a
    // centre of (376, 26) becomes (368, 18). The button is returned, not added, and the caller has
    // to push it into the face.
    Control b = makeControl(id, "korPushButton", 49, label, cx - 8, cy - 8);
    b.extra = "<STICKY>1</STICKY>";
    return b;
}

// A two-position switch: a small knob of two whole steps, without a scale.
Control toggle(const char* id, const char* label, int cx, int cy) {
    // The last three arguments are minimum, maximum and start, so the switch begins at its first
    // position, 0. Without the integer lock below, the knob could rest between the two.
    Control c = makeKnob(id, label, 3, cx, cy, 0, 1, 0);
    c.extra = "<INTEGER_LOCKED>1</INTEGER_LOCKED>";
    c.scale = false;
    return c;
}

Control needle(const char* id, const char* label, int x, int y) {
    Control c = makeControl(id, "korNeedleDisplay", 0, label, x, y);
    // makeControl takes no range, so it is set here: the needle travels from 0 to 1 and rests at
    // 0.
    c.min = 0;
    c.max = 1;
    c.value = 0;
    return c;
}

// The studio compressors' ratio, threshold, attack, release and output.
void studioCompressor(Face& f, int x0, int step) {
    // Shared by both studio faces so that their first five knobs keep the same ids, parameters and
    // start values; only the spacing differs. The last knob ends up at x0 + 4 * step, which is
    // where a caller has to continue from.
    knobs(f, {{"IDS_COMPRESSION", "RATIO", 110, 4}, {"IDS_THRESHOLD", "THRESHOLD", 111, -24},
              {"IDS_ATTACK", "ATTACK", 206, 10}, {"IDS_RELEASE", "RELEASE", 207, 100},
              {"IDS_VOLUME", "OUTPUT", 113, 0}},
          x0, step, 30);
}

// Deep enamels: the ivory engraving reads on every one of them.
constexpr Rgb kOchre = {0.46, 0.31, 0.05}, kBrick = {0.55, 0.16, 0.07}, kTeal = {0.05, 0.29, 0.31},
              kOxblood = {0.40, 0.07, 0.09}, kRacing = {0.09, 0.30, 0.14}, kSteelBlue = {0.19, 0.24, 0.42},
              kRoyal = {0.10, 0.18, 0.48}, kPlum = {0.31, 0.11, 0.38};

}  // namespace

std::vector<Face> pedalDynamicsFaces() {
    std::vector<Face> f;
    {
        Face c = pedal("ped_od1", kOchre, "KD-1", "OVERDRIVE", "KD-1 overdrive",
                       "A diode-clipping overdrive: drive, tone and volume, bass and mid shelves, a dry/wet mix "
                       "and a germanium switch for a softer, rounder clip.");
        // The two rows leave a gap for the switch: the first ends at 320, the switch is centred at
        // 376 and the second row starts at 454.
        knobs(c, {{"IDS_DRIVE", "DRIVE", 234, 2}, {"IDS_TONE", "TONE", 240, 5}, {"IDS_VOLUME", "VOLUME", 236, 0}},
              196, 62);
        c.controls.push_back(latch("IDS_GERMANIUM", "GERMANIUM", 376, 26));
        knobs(c, {{"IDS_BASS", "BASS", 237, 5}, {"IDS_MID", "MID", 238, 5}, {"IDS_MIX", "MIX", 241, 100}}, 454,
              62);
        // push_back stores a copy, so each block finishes its face first; a control added to c
        // afterwards would be lost.
        f.push_back(c);
    }
    {
        Face c = pedal("ped_od2", kBrick, "KX-2", "DISTORTION", "KX-2 distortion",
                       "A hard-clipping distortion with a three-band tone stack after the clipper, output level "
                       "and a dry/wet mix.");
        // Six knobs, 78 apart, reach from 206 to 596 and so stay within the enclosure.
        knobs(c, {{"IDS_GAIN", "GAIN", 234, 3}, {"IDS_BASS", "BASS", 237, 5}, {"IDS_MID", "MID", 238, 5},
                  {"IDS_TREBLE", "TREBLE", 239, 5}, {"IDS_MIX", "MIX", 241, 100},
                  {"IDS_LEVEL", "LEVEL", 236, 0}},
              206, 78);
        f.push_back(c);
    }
    {
        Face c = pedal("ped_qmb04", kTeal, "KQ-4", "TWO-STAGE DRIVE", "KQ-4 two-stage drive",
                       "Two gain stages in a row with feedback round them: from a light push to a thick, "
                       "singing drive; level and a dry/wet mix.");
        // Feedback starts below zero, at -0.5, unlike the other knobs of this row. The two stages
        // have separate parameters, 234 and 235.
        knobs(c, {{"IDS_PRE_GAIN", "FIRST", 234, 3}, {"IDS_POST_GAIN", "SECOND", 235, 3},
                  {"IDS_LEVEL", "LEVEL", 236, 0}, {"IDS_MIX", "MIX", 241, 100},
                  {"IDS_FEEDBACK", "FEEDBACK", 233, -0.5f}},
              220, 100);
        f.push_back(c);
    }
    {
        Face c = pedal("ped_qmb01", kOxblood, "KV-1", "VALVE DRIVE", "KV-1 valve drive pedal",
                       "A valve drive in a pedal: gain, a three-band tone stack, level and mix, a muffler that "
                       "darkens the drive and a cool voicing that softens the top.");
        // Eight knobs need the tight step of 62 to fit: the last one is centred at 188 + 7 * 62 =
        // 622, before the box ends at 655.
        knobs(c, {{"IDS_GAIN", "GAIN", 234, 3}, {"IDS_BASS", "BASS", 237, 5}, {"IDS_MID", "MID", 238, 5},
                  {"IDS_TREBLE", "TREBLE", 239, 5}, {"IDS_LEVEL", "LEVEL", 236, 0},
                  {"IDS_MIX", "MIX", 241, 100}, {"IDS_MUFFLER", "MUFFLE", 153, 2}, {"IDS_COOL1", "COOL", 154, 0.5f}},
              188, 62);
        f.push_back(c);
    }
    {
        Face c = pedal("ped_qmb03", kRacing, "KV-3", "TURBO DRIVE", "KV-3 turbo drive pedal",
                       "A drive pedal with a turbo boost ahead of the clipping, a tone shelf, a sag that lets "
                       "the last stage sink under the pick, level and mix.");
        // Parameter numbers are shared between pedals under different names: 235 is TURBO here and
        // SECOND on the two-stage drive, 154 is SAG here and COOL on the valve drive. Changing a
        // parameter's range therefore touches several faces.
        knobs(c, {{"IDS_GAIN", "GAIN", 234, 3}, {"IDS_TURBO", "TURBO", 235, 0}, {"IDS_TONE", "TONE", 240, 5},
                  {"IDS_LEVEL", "LEVEL", 236, 0}, {"IDS_SAG", "SAG", 154, 0}, {"IDS_MIX", "MIX", 241, 100}},
              206, 78);
        f.push_back(c);
    }
    {
        Face c = pedal("treblebooster", kSteelBlue, "KT-B", "TREBLE BOOSTER", "KT-B treble booster",
                       "A treble booster to push an amp's input: boost, a cool knob that lowers the corner and "
                       "tames the top, and a noise control that closes the high end.");
        knobs(c, {{"IDS_GAIN", "BOOST", 149, 5}, {"IDS_COOL1", "COOL", 154, 5},
                  {"IDS_NOISE_CONTROL", "NOISE", 205, 5}},
              278, 124);
        f.push_back(c);
    }
    {
        Face c = pedal("compressor_simple", kRoyal, "SQUEEZE", "COMPRESSOR", "Squeeze compressor pedal",
                       "A stomp-box compressor: evens out picking, adds sustain, and keeps clean "
                       "chords tight without losing their attack.");
        // Replaces the name pedal() derived from the module, compressor_simple_background.jpg, so
        // it has to come after that call and before the push.
        c.background = "comp_simple_background.jpg";
        // The attack here is parameter 262, as on the limiter; the studio compressors use 206
        // under a different id.
        knobs(c, {{"IDS_COMPRESSION", "SUSTAIN", 110, 5}, {"IDS_THRESHOLD", "THRESHOLD", 111, -48},
                  {"IDS_ATTACK_MS", "ATTACK", 262, 100}, {"IDS_VOLUME", "LEVEL", 113, 0}},
              206, 82);
        c.controls.push_back(makeMeter("IDS_PROGRESS_COMPRESSION", "GAIN REDUCTION", 4, 540, 30));
        f.push_back(c);
    }
    {
        Face c = pedal("limiter", kPlum, "CEILING", "LIMITER", "Ceiling limiter pedal",
                       "A limiter pedal: holds peaks under the threshold with a fast or slow attack, the level "
                       "made up after it; the meter shows how hard it holds.");
        // The level knob moves parameter 229, not the 113 of the compressors, though id and label
        // are those of the compressor pedal.
        knobs(c, {{"IDS_THRESHOLD", "THRESHOLD", 111, -16}, {"IDS_ATTACK_MS", "ATTACK", 262, 50},
                  {"IDS_VOLUME", "LEVEL", 229, 0}},
              220, 96);
        c.controls.push_back(makeMeter("IDS_PROGRESS_COMPRESSION", "GAIN REDUCTION", 4, 520, 30));
        f.push_back(c);
    }
    {
        // Built with makeFace directly, since pedal() would add an enclosure and the stomp
        // category.
        Face c = makeFace("compressor2", "compressor2_background.jpg", 64, Category::Effect, "RMS-2",
                          "STUDIO COMPRESSOR", "RMS-2 studio compressor",
                          "A studio compressor that follows the signal's loudness rather than its peaks, "
                          "for smooth levelling of a whole chain.");
        studioCompressor(c, 236, 66);
        c.controls.push_back(makeMeter("IDS_PROGRESS_COMPRESSION", "COMPRESSION", 4, 578, 30));
        f.push_back(c);
    }
    {
        Face c = makeFace("compressor_tube", "compressor_tube_background.jpg", 64, Category::Effect, "VT-C",
                          "VALVE COMPRESSOR", "VT-C valve compressor",
                          "A compressor with a valve stage after it: the saturation knob drives the valve, the "
                          "bass cut keeps the low end from pumping.");
        studioCompressor(c, 196, 58);
        // The sixth knob continues the row above: 196 + 5 * 58 = 486. Start, step and height
        // repeat what studioCompressor was given or uses, so they change together; the 30 is
        // passed because knobs() defaults to 28.
        knobs(c, {{"IDS_SATURATION", "VALVE", 208, 0}}, 196 + 5 * 58, 58, 30);
        c.controls.push_back(latch("IDS_BASSCUT", "BASS CUT", 540, 28));
        c.controls.push_back(makeMeter("IDS_PROGRESS_COMPRESSION", "COMPRESSION", 4, 580, 30));
        f.push_back(c);
    }
    {
        Face c = makeFace("fx_vcl2", "fx_vcl2_background.jpg", 96, Category::Effect, "KO-2", "DUAL OPTO",
                          "KO-2 dual valve opto compressor",
                          "Two channels of valve opto compression, each with its threshold, gain, a mode switch "
                          "and a needle that reads the level or the gain reduction.");
        // One entry per channel in each of these arrays, read with ch; the ids are spelled out in
        // full for both channels.
        const char* needles[] = {"IDS_NEEDLE_1", "IDS_NEEDLE_2"};
        const char* thresholds[] = {"IDS_THRESHOLD_1", "IDS_THRESHOLD_2"};
        const char* gains[] = {"IDS_GAIN_1", "IDS_GAIN_2"};
        const char* vus[] = {"IDS_VU_SWITCH_1", "IDS_VU_SWITCH_2"};
        const char* modes[] = {"IDS_MODE_1", "IDS_MODE_2"};
        const char* names[] = {"CHANNEL 1", "CHANNEL 2"};
        for (int ch = 0; ch < 2; ++ch) {
            // The left edge of a channel's group, 140 or 398; the other positions are offsets from
            // it, so both groups look alike. Channel 2 has its knobs at 490 and 544 and its
            // switches at 596 and 638.
            const int x = 140 + ch * 258;
            c.controls.push_back(needle(needles[ch], names[ch], x, 12));
            // The parameters go by kind, then by channel: thresholds 276 and 277, gains 278 and
            // 279.
            knobs(c, {{thresholds[ch], "THRESHOLD", 276 + ch, 5}, {gains[ch], "GAIN", 278 + ch, 5}}, x + 92, 54, 40);
            // Both switches are on at their first step, as their marks say.
            Control vu = toggle(vus[ch], "VU", x + 198, 34);
            // The low mark belongs to value 0, where toggle() starts the switch, so the meter
            // begins switched on.
            vu.lowMark = "ON";
            vu.highMark = "OFF";
            c.controls.push_back(vu);
            Control mode = toggle(modes[ch], "MODE", x + 240, 34);
            mode.lowMark = "1";
            mode.highMark = "2";
            c.controls.push_back(mode);
        }
        // Pushed after the loop, as both channels belong to one face.
        f.push_back(c);
    }
    return f;
}

}  // namespace skin
