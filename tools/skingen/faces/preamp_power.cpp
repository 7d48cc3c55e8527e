// Preamp and power amp faces: one list of spots a face, each spot a knob,
// switch, button or lamp with its engraved name, laid out left to right.
#include <initializer_list>
#include <string>

#include "tools/skingen/korSkinGen.h"

namespace skin {

namespace {

// control() turns each of these into a finished control. A new kind needs a case there as well,
// otherwise its places come out as empty controls.
enum class Spot {
    Knob,      // a knob over its parameter's range
    Big,       // the same with its numerals, where the face has room
    Trim,      // the output level in dB, a small knob round 0
    Reverb,    // a reverb amount
    Dial,      // a dial of 1 to 12
    Switch,    // a two-position switch
    Selector,  // a three-position channel switch
    Latch,     // a latching push button
    Lamp,      // a channel lamp
};

// An aggregate filled by position. Trailing fields may be left off a brace list, but not skipped:
// a lamp has to write -1 for the parameter to reach its picture. The strings are not owned and are
// read while the face is being built.
struct Place {
    const char* id;
    Spot spot;
    const char* label;
    int cx, cy;                  // the centre (buttons and lamps: the top left)
    // Minus one means none, because 0 is a real number here: the gain of KP-01 uses it. Knob, Big,
    // Trim and Reverb look their range up with this and need a real one; the other kinds never
    // read it.
    int parameter = -1;          // what a knob moves: its range is the parameter's
    const char* picture = "";    // a lamp's picture
};

Control control(const Place& p) {
    // Each case returns, so none falls into the next except Switch into Selector, which share
    // their code on purpose.
    switch (p.spot) {
        // Knob and Big start at 5 alike and differ only in the knob type, 2 against 1. A parameter
        // whose range does not hold 5, or whose middle lies elsewhere, needs a kind of its own, as
        // Trim and Reverb have.
        case Spot::Knob: return makeParameterKnob(p.id, p.label, 2, p.cx, p.cy, p.parameter, 5);
        case Spot::Big: return makeParameterKnob(p.id, p.label, 1, p.cx, p.cy, p.parameter, 5);
        case Spot::Trim: return makeParameterKnob(p.id, p.label, 3, p.cx, p.cy, p.parameter, 0);
        // Starts at 50, the middle of the reverb's 0 to 100; as a plain Knob it would start at 5,
        // almost dry.
        case Spot::Reverb: return makeParameterKnob(p.id, p.label, 2, p.cx, p.cy, p.parameter, 50);
        // The face's own dial of 1 to 12 over its parameter's 0 to 10 (the reverb's 0 to 100).
        case Spot::Dial: return makeKnob(p.id, p.label, 2, p.cx, p.cy, 1, 12, 6);
        case Spot::Switch:
        case Spot::Selector: {
            // The two kinds differ only in their maximum: a switch has the positions 0 and 1, a
            // selector 0, 1 and 2. Both start at 0.
            Control c = makeKnob(p.id, p.label, 3, p.cx, p.cy, 0, p.spot == Spot::Switch ? 1 : 2, 0);
            // Holds the knob to whole positions. Without it the selector could stop at, say, 1.4,
            // which names no channel.
            c.extra = "<INTEGER_LOCKED>1</INTEGER_LOCKED>";
            c.scale = false;
            return c;
        }
        case Spot::Latch: {
            // cx and cy go through unshifted as the top left corner. To centre the button on a
            // knob row, the place itself has to allow for half its height, as the CLEAN button of
            // KW-02 does with kRow - 8.
            Control b = makeControl(p.id, "korPushButton", 49, p.label, p.cx, p.cy);
            b.extra = "<STICKY>1</STICKY>";
            return b;
        }
        case Spot::Lamp: {
            // The resource's text rules turn an underscore into a mnemonic:
            // the file name's are doubled.
            Control l = makeControl(p.id, "korStaticBitmap", 0, p.label, p.cx, p.cy);
            std::string file;
            // Copies the name one character at a time and writes an underscore twice:
            // M11_red_off.png becomes M11__red__off.png. Both branches build a std::string because
            // the conditional needs one common type. The loop runs to the terminating zero, so
            // picture must not be null.
            for (const char* c = p.picture; *c; ++c) file += *c == '_' ? std::string("__") : std::string(1, *c);
            // The folder is put in front after the doubling, so the rule is applied to the file
            // name alone; an underscore in the folder would have to be doubled by hand.
            l.extra = "<BitmapFile>skins/" + file + "</BitmapFile>";
            return l;
        }
    }
    // Reached only with a value that is none of the enumerators above; the result is then a
    // value-initialised control, which face() would still add.
    return {};
}

// A face named after its module, its background "<module>_background.jpg".
Face face(const char* module, int height, Category category, const char* title, const char* subtitle,
          const char* name, const char* description, std::initializer_list<Place> places) {
    // The module name serves twice, as the face's key and as the stem of its background: pre_01
    // gives pre_01_background.jpg. Renaming a module therefore calls for a picture under the new
    // name.
    Face f = makeFace(module, std::string(module) + "_background.jpg", height, category, title, subtitle, name,
                      description);
    // Controls are added in the order of the list. The list's backing array lives until the
    // calling expression ends, which is long enough because control() is done with each place
    // before this function returns.
    for (const Place& p : places) f.controls.push_back(control(p));
    return f;
}

// The heights differ between the two families: power amp faces are 112 tall and the plain preamps
// 96, so each family has a row of its own to keep its knobs in place.
constexpr int kRow = 52;        // the knob row of the one-row power amp faces
constexpr int kPreampRow = 46;  // and of the plain preamps, less tall

// The plain preamps: gains, tone and level in one row.
std::vector<Face> plainPreamps() {
    // A short alias that keeps the tables below readable. The entries share their numbers: 244,
    // 245 and 246 are bass, middle and treble, 249 is the output level, and a gain is 106 or 107
    // except on the first face.
    const Category P = Category::Preamp;
    std::vector<Face> f;
    // Four large knobs stand 80 apart from 220 to 460, then a wider gap of 100 sets the output
    // level off from the tone. The gain is parameter 0 here, where the later faces use 106.
    f.push_back(face("pre_01", 96, P, "KP-01", "PREAMP", "KP-01 preamp",
                     "A one-channel valve preamp: one gain, a three-band tone stack and its output level.",
                     {{"IDS_GAIN", Spot::Big, "GAIN", 220, kPreampRow, 0},
                      {"IDS_EQ_BASS", Spot::Big, "BASS", 300, kPreampRow, 244},
                      {"IDS_EQ_MID", Spot::Big, "MIDDLE", 380, kPreampRow, 245},
                      {"IDS_EQ_TREBLE", Spot::Big, "TREBLE", 460, kPreampRow, 246},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 560, kPreampRow, 249}}));
    // The volume moves parameter 249, the same one that the other plain preamps label OUTPUT; only
    // the id and the label differ.
    f.push_back(face("pre_02", 96, P, "KP-02", "BASS PREAMP", "KP-02 bass preamp",
                     "A bass preamp of two paths mixed: a valve gain and a diode drive, then a three-band tone "
                     "stack and the volume.",
                     {{"IDS_GAIN1", Spot::Knob, "VALVE", 210, kPreampRow, 106},
                      {"IDS_GAIN2", Spot::Knob, "DRIVE", 280, kPreampRow, 107},
                      {"IDS_EQ_BASS", Spot::Knob, "BASS", 360, kPreampRow, 244},
                      {"IDS_EQ_MID", Spot::Knob, "MIDDLE", 430, kPreampRow, 245},
                      {"IDS_EQ_TREBLE", Spot::Knob, "TREBLE", 500, kPreampRow, 246},
                      {"IDS_VOLUME", Spot::Trim, "VOLUME", 590, kPreampRow, 249}}));
    // Eight controls need the small knobs and a pitch of 56: they run from 190 to 526, with the
    // output at 596. The tremolo takes parameters 166 and 167.
    f.push_back(face("pre_03", 96, P, "KP-03", "TREMOLO", "KP-03 tremolo preamp",
                     "A two-gain valve preamp with a three-band tone stack and a tremolo of its own, depth and "
                     "speed.",
                     {{"IDS_GAIN1", Spot::Knob, "GAIN 1", 190, kPreampRow, 106},
                      {"IDS_GAIN2", Spot::Knob, "GAIN 2", 246, kPreampRow, 107},
                      {"IDS_EQ_BASS", Spot::Knob, "BASS", 302, kPreampRow, 244},
                      {"IDS_EQ_MID", Spot::Knob, "MIDDLE", 358, kPreampRow, 245},
                      {"IDS_EQ_TREBLE", Spot::Knob, "TREBLE", 414, kPreampRow, 246},
                      {"IDS_TREMOLO_DEPTH", Spot::Knob, "DEPTH", 470, kPreampRow, 166},
                      {"IDS_TREMOLO_SPEED", Spot::Knob, "SPEED", 526, kPreampRow, 167},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 596, kPreampRow, 249}}));
    // There is no middle control, so 245 is absent. The deep switch gives no parameter, since its
    // range of 0 to 1 is fixed in control().
    f.push_back(face("pre_04", 96, P, "KP-04", "DEEP", "KP-04 deep preamp",
                     "A one-gain valve preamp with bass and treble and a deep switch that fills out the low end.",
                     {{"IDS_GAIN1", Spot::Big, "GAIN", 220, kPreampRow, 106},
                      {"IDS_DEEPSWITCH", Spot::Switch, "DEEP", 290, kPreampRow},
                      {"IDS_EQ_BASS", Spot::Big, "BASS", 360, kPreampRow, 244},
                      {"IDS_EQ_TREBLE", Spot::Big, "TREBLE", 440, kPreampRow, 246},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 540, kPreampRow, 249}}));
    // The bright switch stands between gain and bass, 68 from either, while the tone knobs are 74
    // apart.
    f.push_back(face("pre_05", 96, P, "KP-05", "BRIGHT", "KP-05 bright preamp",
                     "A one-gain valve preamp with a three-band tone stack and a bright switch for more sparkle.",
                     {{"IDS_GAIN1", Spot::Knob, "GAIN", 210, kPreampRow, 106},
                      {"IDS_BRIGHTSWITCH", Spot::Switch, "BRIGHT", 278, kPreampRow},
                      {"IDS_EQ_BASS", Spot::Knob, "BASS", 346, kPreampRow, 244},
                      {"IDS_EQ_MID", Spot::Knob, "MIDDLE", 420, kPreampRow, 245},
                      {"IDS_EQ_TREBLE", Spot::Knob, "TREBLE", 494, kPreampRow, 246},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 580, kPreampRow, 249}}));
    // The tone knobs have the ids IDS_BASS, IDS_MID and IDS_TREBLE, without the EQ part that the
    // other plain preamps carry, though they move the same parameters. An id copied from a
    // neighbouring face would not match.
    f.push_back(face("pre_06", 96, P, "KP-06", "TWO STAGES", "KP-06 two-stage preamp",
                     "A valve preamp of two gain stages in a row, a three-band tone stack and its output level.",
                     {{"IDS_GAIN1", Spot::Knob, "GAIN 1", 210, kPreampRow, 106},
                      {"IDS_GAIN2", Spot::Knob, "GAIN 2", 280, kPreampRow, 107},
                      {"IDS_BASS", Spot::Knob, "BASS", 360, kPreampRow, 244},
                      {"IDS_MID", Spot::Knob, "MIDDLE", 430, kPreampRow, 245},
                      {"IDS_TREBLE", Spot::Knob, "TREBLE", 500, kPreampRow, 246},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 590, kPreampRow, 249}}));
    // Positions and kinds repeat KP-01; the gain differs in id and number, IDS_GAIN1 on 106
    // instead of IDS_GAIN on 0.
    f.push_back(face("pre_07", 96, P, "KP-07", "PREAMP", "KP-07 preamp",
                     "A one-channel valve preamp voiced warmer: one gain, a three-band tone stack and its output "
                     "level.",
                     {{"IDS_GAIN1", Spot::Big, "GAIN", 220, kPreampRow, 106},
                      {"IDS_EQ_BASS", Spot::Big, "BASS", 300, kPreampRow, 244},
                      {"IDS_EQ_MID", Spot::Big, "MIDDLE", 380, kPreampRow, 245},
                      {"IDS_EQ_TREBLE", Spot::Big, "TREBLE", 460, kPreampRow, 246},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 560, kPreampRow, 249}}));
    // Presence, parameter 247, joins the row at the same pitch of 70, from 210 to 490, which is
    // why this face uses the small knobs.
    f.push_back(face("pre_08", 96, P, "KP-08", "PRESENCE", "KP-08 presence preamp",
                     "A one-gain valve preamp with a three-band tone stack, a presence control and its output "
                     "level.",
                     {{"IDS_GAIN1", Spot::Knob, "GAIN", 210, kPreampRow, 106},
                      {"IDS_EQ_BASS", Spot::Knob, "BASS", 280, kPreampRow, 244},
                      {"IDS_EQ_MID", Spot::Knob, "MIDDLE", 350, kPreampRow, 245},
                      {"IDS_EQ_TREBLE", Spot::Knob, "TREBLE", 420, kPreampRow, 246},
                      {"IDS_PRESENCE", Spot::Knob, "PRESENCE", 490, kPreampRow, 247},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 580, kPreampRow, 249}}));
    return f;
}

// The preamps of the channel amps: buttons and lamps at the left, the
// channels' knobs to their right.
std::vector<Face> channelPreamps() {
    // These faces take their output level from parameter 248, as the power amps do, not from the
    // 249 of the plain preamps. P covers the first three; the last one names its category itself.
    const Category P = Category::Preamp;
    std::vector<Face> f;
    // Buttons form a grid of two columns at 150 and 196, with a lamp under each column. The knobs
    // stand in two rows on common columns, 280, 344 and 408. Rhythm gain is 107 and lead gain 106,
    // so the numbers run against the left to right order.
    f.push_back(face("pre_m11", 140, P, "KP-11", "TWO CHANNELS", "KP-11 two-channel preamp",
                     "The preamp of a two-channel head: a rhythm channel with bright and crunch switches, a lead "
                     "channel with its own gain and level, one tone stack and a high-input pad.",
                     {{"IDS_HIGH_INPUT", Spot::Latch, "HIGH IN", 150, 30},
                      {"IDS_LEAD_CHANNEL", Spot::Latch, "LEAD", 196, 30},
                      {"IDS_BRIGHT", Spot::Latch, "BRIGHT", 150, 66},
                      {"IDS_CRUNCH", Spot::Latch, "CRUNCH", 196, 66},
                      {"IDS_LED_RYTHM", Spot::Lamp, "RHY", 149, 100, -1, "M11_green_off.png"},
                      {"IDS_LED_LEAD", Spot::Lamp, "LEAD", 195, 100, -1, "M11_red_off.png"},
                      {"IDS_RYTHM_GAIN", Spot::Knob, "RHY GAIN", 280, 40, 107},
                      {"IDS_RYTHM_POST", Spot::Knob, "RHY LEVEL", 344, 40, 250},
                      {"IDS_LEAD_GAIN", Spot::Knob, "LEAD GAIN", 408, 40, 106},
                      {"IDS_LEAD_POST", Spot::Knob, "LEAD LEVEL", 472, 40, 23},
                      {"IDS_BASS", Spot::Knob, "BASS", 280, 98, 244},
                      {"IDS_MID", Spot::Knob, "MIDDLE", 344, 98, 245},
                      {"IDS_TREBLE", Spot::Knob, "TREBLE", 408, 98, 246},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 630, 98, 248}}));
    // The captions are longer here, VOL BOOST and GAIN BOOST, and the button columns are 64 apart
    // instead of 46. The knobs follow at a pitch of 60 from 280 to 580; the reverb uses its own
    // kind to start at 50.
    f.push_back(face("pre_m18", 128, P, "KP-18", "CLEAN AND LEAD", "KP-18 two-channel preamp",
                     "A two-channel valve preamp: a clean channel with a bright switch and a lead channel with a "
                     "second gain, volume and gain boosts and a diode gate; each channel keeps its own gain and "
                     "tone, and both share a spring reverb.",
                     {{"IDS_CHANNEL", Spot::Latch, "LEAD", 146, 34},
                      {"IDS_BRIGHT", Spot::Latch, "BRIGHT", 210, 34},
                      {"IDS_VOLUME_BOOST", Spot::Latch, "VOL BOOST", 146, 78},
                      {"IDS_GAIN_BOOST", Spot::Latch, "GAIN BOOST", 210, 78},
                      {"IDS_FIRST_GAIN", Spot::Knob, "GAIN", 280, 56, 106},
                      {"IDS_SECOND_GAIN", Spot::Knob, "LEAD GAIN", 340, 56, 107},
                      {"IDS_BASS", Spot::Knob, "BASS", 400, 56, 244},
                      {"IDS_MID", Spot::Knob, "MIDDLE", 460, 56, 245},
                      {"IDS_TREBLE", Spot::Knob, "TREBLE", 520, 56, 246},
                      {"IDS_REVERB", Spot::Reverb, "REVERB", 580, 56, 162},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 636, 56, 248}}));
    // The dials list no parameter because control() gives them 1 to 12, starting at 6, instead of
    // a parameter's range. A number written there would be ignored. The output level is no dial
    // and still needs its 248.
    f.push_back(face("pre_m13", 128, P, "KP-13", "TWELVE", "KP-13 twelve preamp",
                     "The preamp of a twelve-dial combo: a normal channel and a gain channel with pre and post "
                     "gain, a boost and a spring reverb, on dials that run from 1 to 12.",
                     {{"IDS_GAIN_CHANNEL", Spot::Latch, "GAIN CH", 150, 40},
                      {"IDS_BOOST", Spot::Latch, "BOOST", 196, 40},
                      {"IDS_NORMAL", Spot::Dial, "NORMAL", 250, 60},
                      {"IDS_PRE", Spot::Dial, "PRE", 306, 60},
                      {"IDS_POST", Spot::Dial, "POST", 362, 60},
                      {"IDS_BASS", Spot::Dial, "BASS", 418, 60},
                      {"IDS_MID", Spot::Dial, "MIDDLE", 474, 60},
                      {"IDS_TREBLE", Spot::Dial, "TREBLE", 530, 60},
                      {"IDS_REVERB", Spot::Dial, "REVERB", 586, 60},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 640, 60, 248}}));
    // It answers the amps' category: its face wears the amps' stripe.
    f.push_back(face("pre_m14", 150, Category::Amp, "KP-14", "THREE CHANNELS", "KP-14 three-channel preamp",
                     "A three-channel valve head, clean, crunch and ultra, each with its own tone stack; two gains, "
                     "a master, a noise gate on the driven channels and a fat switch for each of them.",
                     {{"IDS_HIGH_INPUT", Spot::Latch, "HIGH IN", 150, 28},
                      {"IDS_LEAD_CHANNEL", Spot::Latch, "LEAD", 196, 28},
                      {"IDS_BRIGHT", Spot::Latch, "BRIGHT", 150, 68},
                      {"IDS_CRUNCH", Spot::Latch, "CRUNCH", 196, 68},
                      // The lamps light while the module is on; the face dims them with it.
                      {"IDS_LED_RYTHM", Spot::Lamp, "RHY", 149, 108, -1, "M11_green_on.png"},
                      {"IDS_LED_LEAD", Spot::Lamp, "LEAD", 195, 108, -1, "M11_red_on.png"},
                      {"IDS_CHANNEL", Spot::Selector, "CHANNEL", 290, 36},
                      {"IDC_SELECT_CLEAN", Spot::Latch, "CLEAN", 246, 70},
                      {"IDC_SELECT_CRUNCH", Spot::Latch, "CRUNCH", 282, 70},
                      {"IDC_SELECT_ULTRA", Spot::Latch, "ULTRA", 318, 70},
                      {"IDS_FAT_SWITCH", Spot::Switch, "FAT", 290, 118},
                      {"IDS_FIRST_GAIN", Spot::Knob, "GAIN", 390, 40, 106},
                      {"IDS_SECOND_GAIN", Spot::Knob, "GAIN 2", 450, 40, 107},
                      {"IDS_MASTER", Spot::Knob, "MASTER", 510, 40, 23},
                      {"IDS_NOISE_GATE", Spot::Knob, "GATE", 570, 40, 205},
                      {"IDS_BASS", Spot::Knob, "BASS", 420, 104, 244},
                      {"IDS_MID", Spot::Knob, "MIDDLE", 480, 104, 245},
                      {"IDS_TREBLE", Spot::Knob, "TREBLE", 540, 104, 246},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 630, 104, 248}}));
    return f;
}

// The power amps: drive or master, presence and resonance, the output level.
std::vector<Face> powerAmps() {
    // The faces here share one grid on kRow: places at 300, 390 and 480, filled from the left. The
    // output level comes last of the knobs and moves up when a face has fewer, so its x differs
    // between faces.
    const Category W = Category::Power;
    std::vector<Face> f;
    // Resonance is parameter 261 and presence 247, the same presence number as on the KP-08
    // preamp.
    f.push_back(face("power_m11", 112, W, "KW-11", "POWER AMP", "KW-11 power amp",
                     "The power section of a high-gain two-channel head: 6L6 valves in push-pull on a sagging "
                     "supply, resonance and presence in the feedback loop.",
                     {{"IDS_RESONANCE", Spot::Big, "RESONANCE", 300, kRow, 261},
                      {"IDS_PRESENCE", Spot::Big, "PRESENCE", 390, kRow, 247},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 480, kRow, 248}}));
    // The controls match those of KW-11 in id, parameter and place; the two faces differ in module
    // and wording.
    f.push_back(face("power_m18", 112, W, "KW-18", "POWER AMP", "KW-18 power amp",
                     "The power section of a two-channel amp: 6L6 valves in push-pull on a sagging supply, "
                     "resonance and presence shaping the feedback.",
                     {{"IDS_RESONANCE", Spot::Big, "RESONANCE", 300, kRow, 261},
                      {"IDS_PRESENCE", Spot::Big, "PRESENCE", 390, kRow, 247},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 480, kRow, 248}}));
    // With a single control the output level takes the first place, at 300.
    f.push_back(face("power_m13", 112, W, "KW-13", "POWER AMP", "KW-13 power amp",
                     "The power section of a twelve-dial combo: EL84 valves in push-pull on a sagging supply; no "
                     "control but its output level.",
                     {{"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 300, kRow, 248}}));
    // The drive is parameter 23, which KP-14 labels MASTER and KP-11 LEAD LEVEL.
    f.push_back(face("power_01", 112, W, "KW-01", "POWER AMP", "KW-01 power amp",
                     "EL84 valves in push-pull without feedback on a sagging valve rectifier: the drive pushes "
                     "them into saturation.",
                     {{"IDS_DRIVE", Spot::Big, "DRIVE", 300, kRow, 23},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 390, kRow, 248}}));
    // The button's place is its top left corner, so kRow - 8 = 44 brings its middle level with the
    // knobs at 52; along the row it starts at 452 and is centred at 460.
    f.push_back(face("power_02", 112, W, "KW-02", "POWER AMP", "KW-02 power amp",
                     "EL34 valves in push-pull on a stiff supply, with a drive and a clean switch for a tighter "
                     "voicing.",
                     {{"IDS_DRIVE", Spot::Big, "DRIVE", 300, kRow, 23},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 390, kRow, 248},
                      {"IDS_CLEAN", Spot::Latch, "CLEAN", 452, kRow - 8}}));
    // Drive takes the place that resonance has on KW-11; presence and output stay where they are
    // there.
    f.push_back(face("power_03", 112, W, "KW-03", "POWER AMP", "KW-03 power amp",
                     "KT66 valves in push-pull on a stiff supply, with drive and a presence control in the "
                     "feedback loop.",
                     {{"IDS_DRIVE", Spot::Big, "DRIVE", 300, kRow, 23},
                      {"IDS_PRESENCE", Spot::Big, "PRESENCE", 390, kRow, 247},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 480, kRow, 248}}));
    // Same controls and places as KW-01, so a change to the drive or output of one usually belongs
    // in the other too.
    f.push_back(face("power_04", 112, W, "KW-04", "POWER AMP", "KW-04 power amp",
                     "6L6 valves in push-pull on a stiff supply with plain feedback: the drive takes it from warm "
                     "to compressed.",
                     {{"IDS_DRIVE", Spot::Big, "DRIVE", 300, kRow, 23},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 390, kRow, 248}}));
    // Two numbers to watch: the master is parameter 23, the one other faces call DRIVE, and
    // presence is 199 here, not the 247 of KW-11, KW-18 and KW-03.
    f.push_back(face("power_05", 112, W, "KW-05", "POWER AMP", "KW-05 power amp",
                     "EL34 valves in push-pull on a transparent supply, with a master and a presence control.",
                     {{"IDS_MASTER", Spot::Big, "MASTER", 300, kRow, 23},
                      {"IDS_PRESENCE", Spot::Big, "PRESENCE", 390, kRow, 199},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 480, kRow, 248}}));
    // Presence is 199 as on KW-05; copying the row from KW-03, which looks the same, would bring
    // in 247.
    f.push_back(face("power_06", 112, W, "KW-06", "POWER AMP", "KW-06 power amp",
                     "EL34 valves in push-pull on a sagging supply, with drive and presence.",
                     {{"IDS_DRIVE", Spot::Big, "DRIVE", 300, kRow, 23},
                      {"IDS_PRESENCE", Spot::Big, "PRESENCE", 390, kRow, 199},
                      {"IDS_OUTPUT_ADJUST", Spot::Trim, "OUTPUT", 480, kRow, 248}}));
    return f;
}

}  // namespace

// The one function here visible outside the unnamed namespace. It returns 21 faces in a fixed
// order: eight plain preamps, four channel preamps, nine power amps.
std::vector<Face> preampPowerFaces() {
    std::vector<Face> f = plainPreamps();
    // The returned vector is a temporary that the range-for keeps alive until the loop ends, so
    // its faces can be moved out instead of copied with their lists of controls. The emptied faces
    // are destroyed with it and are not read again.
    for (Face& p : channelPreamps()) f.push_back(std::move(p));
    for (Face& p : powerAmps()) f.push_back(std::move(p));
    return f;
}

}  // namespace skin
