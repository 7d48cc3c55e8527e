// Equaliser, noise-gate, delay and volume faces.
#include <string>

#include "tools/skingen/korSkinGen.h"

namespace skin {

namespace {

// A latching push button with the red dot.
void latch(Face& f, const std::string& id, const std::string& label, int x, int y, int type = 49) {
    // x and y are the button's top left corner, not its centre. To stand a button under a knob,
    // the caller subtracts half the button's 16 pixels, as eqBand does when it puts one at x0 + 8
    // under a knob centred at x0 + 16.
    Control b = makeControl(id, "korPushButton", type, label, x, y);
    // Set before push_back, which stores a copy in the face: a change to b after that would not
    // reach the panel.
    b.extra = "<STICKY>1</STICKY>";
    f.controls.push_back(b);
}
// A key that only sends its click.
void key(Face& f, const std::string& id, const std::string& label, int type, int x, int y) {
    // The type has no default here because the keys differ in it: the graphic equaliser passes 42
    // and 85, the delay 50.
    Control b = makeControl(id, "korPushButton", type, label, x, y);
    b.extra = "<STICKY>0</STICKY>";
    f.controls.push_back(b);
}
// A frequency knob over its parameter's range: the log taper spreads the
// decades evenly.
Control frequencyKnob(const std::string& id, const std::string& label, int type, int cx, int cy, int parameter,
                      float value) {
    Control c = makeParameterKnob(id, label, type, cx, cy, parameter, value);
    // This assigns the whole of extra, so a caller that sets extra again on the returned knob
    // loses the taper unless it repeats it.
    c.extra = "<fLog>6.9</fLog>";
    return c;
}
// Turns a zero-based index into its one-based digit: 0 gives "1" and 7 gives "8". It makes a
// single character, so b has to stay within 0 to 8; 9 would already give a colon.
std::string digit(int b) { return std::string(1, static_cast<char>('1' + b)); }
// The equaliser bands' frequency, gain and Q parameters, band by band.
constexpr int kBandParameters[8][3] = {{11, 12, 13}, {15, 16, 17}, {64, 65, 66}, {77, 78, 79},
                                       {83, 84, 85}, {89, 90, 91}, {95, 96, 97}, {101, 102, 103}};

// One band of the parametric equalisers: frequency, gain, Q and type knobs
// (the type names its filter in the tip), the band and order switches.
// Two rows of two knobs over the switches when `stacked`, else one row.
void eqBand(Face& f, int b, int x0, bool stacked, int knobType, float hz) {
    // The prefix of the band's control ids: band 0 yields IDS_EQ1_FREQ, IDS_EQ1_DB and so on.
    const std::string n = "IDS_EQ" + digit(b);
    // Stacked bands follow each other 64 pixels apart, so a step of 32 keeps the knobs evenly
    // spaced across band borders. In one row four knobs span 114 pixels of a 160 pixel band.
    const int step = stacked ? 32 : 38;
    // The slots run frequency, gain, Q, type. Stacked, Q falls under frequency and type under
    // gain; with x0 = 148 the columns are at 164 and 196.
    const int cx[4] = {x0 + 16, x0 + 16 + step, stacked ? x0 + 16 : x0 + 16 + 2 * step,
                       stacked ? x0 + 16 + step : x0 + 16 + 3 * step};
    const int cy[4] = {26, 26, stacked ? 70 : 26, stacked ? 70 : 26};
    // b indexes the table unchecked and must be 0 to 7. The columns are frequency, gain and Q, in
    // the order of the first three slots.
    const int* band = kBandParameters[b];
    f.controls.push_back(frequencyKnob(n + "_FREQ", "FREQ", knobType, cx[0], cy[0], band[0], hz));
    // Gain starts at 0, neither cut nor boost, whatever the frequency and Q beside it start at.
    f.controls.push_back(makeParameterKnob(n + "_DB", "GAIN", knobType, cx[1], cy[1], band[1], 0));
    f.controls.push_back(makeParameterKnob(n + "_Q", "Q", knobType, cx[2], cy[2], band[2], 0.7f));
    // The type knob is given its range here, 1 to 7 starting at 1, instead of taking it from a
    // parameter. The integer lock keeps it from resting between two filters.
    Control type = makeKnob(n + "_TYPE", "TYPE", knobType, cx[3], cy[3], 1, 7, 1);
    type.extra = "<INTEGER_LOCKED>1</INTEGER_LOCKED>";
    f.controls.push_back(type);
    // The switches sit below the lowest knob row: 100 clears the second row at 70, and 64 clears
    // the single row at 26.
    const int by = stacked ? 100 : 64;
    latch(f, n + "_ENABLE", "BAND " + digit(b), x0 + 8, by);
    // Stacked, the order switch starts at x0 + 40, which centres it under the right-hand knob at
    // x0 + 48.
    latch(f, n + "_ORDER", "2ND", x0 + 8 + (stacked ? 32 : 40), by);
}

Face fx01() {
    Face f = makeFace("fx_01", "fx_01_background.jpg", 92, Category::Effect, "PARAMETRIC EQ", "THREE BANDS",
                      "Parametric equaliser",
                      "Three parametric bands, each a peak, a shelf, a pass or a notch of its own frequency, gain "
                      "and Q, switched in one by one, gentle or steep.");
    const float hz[3] = {600, 1000, 1000};
    // The bands start at 192, 352 and 512, so the last type knob is centred at 642. The start
    // frequencies differ by band, hence the array.
    for (int b = 0; b < 3; ++b) eqBand(f, b, 192 + b * 160, false, 3, hz[b]);
    return f;
}

Face eq8() {
    Face f = makeFace("eq8", "eq8_background.jpg", 132, Category::Effect, "EQ-8", "EIGHT BANDS",
                      "Eight-band equaliser",
                      "Eight parametric bands of frequency, gain, Q and filter type, each switched in on its own, "
                      "for shaping a whole rig or a single tone.");
    // Bands start 64 apart from 148 to 596, which puts the last knob column at 644. The narrow
    // pitch is what calls for the stacked layout.
    for (int b = 0; b < 8; ++b) eqBand(f, b, 148 + b * 64, true, 4, 1000);
    return f;
}

Face fxGr8() {
    Face f = makeFace("fx_gr8", "fx_gr8_background.jpg", 100, Category::Effect, "GRAPHIC EQ", "EIGHT BANDS",
                      "Graphic equaliser",
                      "Eight fixed bands from a low shelf at 115 Hz to a high shelf at 6.2 kHz, each cut or "
                      "boosted by 24 dB, reset to flat or retuned on its own filter page.");
    const char* bands[8] = {"115 HZ", "250 HZ", "500 HZ", "700 HZ", "1 KHZ", "1.4 KHZ", "2.8 KHZ", "6.2 KHZ"};
    for (int b = 0; b < 8; ++b) {
        const int x0 = 150 + b * 64;
        // Only the gain column of the band table is used, as these bands show no frequency or Q
        // knob: band 1 moves parameter 12 and band 8 parameter 102.
        f.controls.push_back(makeParameterKnob("IDS_DB" + digit(b), bands[b], 3, x0 + 32, 30, kBandParameters[b][1], 0));
        key(f, "IDS_RESET" + digit(b), "0 DB", 42, x0 + 12, 66);
        key(f, "IDS_TWEAK" + digit(b), "EDIT", 85, x0 + 36, 66);
    }
    return f;
}

Face noisegate2() {
    Face f = makeFace("noisegate2", "noisegate2_background.jpg", 64, Category::Effect, "NOISE GATE", "LEARNING",
                      "Learning noise gate",
                      "A noise gate that learns the noise floor of the rig: threshold, speed, attenuation and "
                      "brilliance, with a short and a long learn.");
    const char* ids[] = {"IDS_THRESHOLD", "IDS_SPEED", "IDS_ATTENUATION", "IDS_BRILLIANCE", "IDS_DENOISE"};
    const char* labels[] = {"THRESHOLD", "SPEED", "ATTENUATION", "BRILLIANCE", "DENOISE"};
    // ids, labels and parameters are read with one index, so an entry added or moved in one array
    // has to be matched in the other two and in the loop's count.
    const int parameters[] = {168, 143, 186, 58, 205};
    for (int i = 0; i < 5; ++i)
        f.controls.push_back(makeParameterKnob(ids[i], labels[i], 2, 196 + i * 76, 28, parameters[i], 5));
    // The loop's last knob is centred at 196 + 4 * 76 = 500, so the two learn buttons start clear
    // of it.
    latch(f, "IDS_LEARN", "LEARN 1 S", 560, 16);
    latch(f, "IDS_LEARN2", "LEARN 5 S", 620, 16);
    return f;
}

Face fxNoisegate() {
    Face f = makeFace("fx_noisegate", "fx_noisegate_background.jpg", 104, Category::Stomp, "GATE-4",
                      "FOUR-BAND GATE", "Four-band noise gate",
                      "A pedal gate that closes four bands of the tone on their own thresholds, with a learn that "
                      "sets them from the noise it hears and a meter per band.");
    f.controls.push_back(makeParameterKnob("IDS_RANGE", "RANGE", 3, 180, 28, 45, 10));
    for (int b = 0; b < 4; ++b)
        f.controls.push_back(makeParameterKnob("IDS_THRESHOLD" + digit(b), "THR " + digit(b), 3, 236 + b * 50, 28, 168 + b, 2));
    // Stages 2 to 4 take the gains of bands 2 to 4.
    const float depth[3] = {-16, -16, 0};
    // The loop counts from 0 but addresses bands 2 to 4: b = 0 gives IDS_DB2, label DEPTH 2 and
    // parameter 16, the gain of the table's second row. depth is indexed by b itself.
    for (int b = 0; b < 3; ++b)
        f.controls.push_back(makeParameterKnob("IDS_DB" + digit(b + 1), "DEPTH " + digit(b + 1), 3, 450 + b * 50, 28,
                                      kBandParameters[b + 1][1], depth[b]));
    // Parameter 172 comes right after the four thresholds, which take 168 to 171.
    f.controls.push_back(frequencyKnob("IDS_FREQ", "FREQUENCY", 3, 616, 28, 172, 3500));
    for (int b = 0; b < 4; ++b)
        f.controls.push_back(makeMeter("IDS_LEVEL" + digit(b), "BAND " + digit(b), 4, 170 + b * 76, 80));
    latch(f, "IDS_LEARN", "LEARN", 500, 72);
    return f;
}

// The delay's panel; delay2 shows it over a background of its own without
// taps 2 and 3, whose captions are therefore texts of the panel.
Face delayFace(bool twoTaps) {
    Face f = twoTaps ? makeFace("delay2", "delay2_background.jpg", 104, Category::Stomp, "ECHO-2", "TWO TAPS",
                                "Two-tap echo",
                                "An echo pedal with a direct tap and one repeat tap, feedback, a gentle "
                                "modulation of the repeats, a mix and tap tempo.")
                     : makeFace("delay", "delay_background.jpg", 104, Category::Stomp, "ECHO-4", "FOUR TAPS",
                                "Four-tap echo",
                                "An echo pedal with a direct tap and three repeat taps, feedback, a gentle "
                                "modulation of the repeats, a mix and tap tempo.");
    f.panel = "IDS_DELAY_GUI";
    // Both faces name the same panel, and the four-tap face is marked as its owner because it
    // holds the controls of taps 2 and 3 that the other leaves out.
    f.ownPanel = !twoTaps;
    f.controls.push_back(makeParameterKnob("IDS_DELAY", "TIME", 2, 190, 32, 190, 300));
    f.controls.push_back(makeParameterKnob("IDS_TAP_DIRECT", "DIRECT", 2, 250, 32, 191, 10));
    f.controls.push_back(makeParameterKnob("IDS_TAP1", "TAP 1", 2, 310, 32, 192, 2.5f));
    if (!twoTaps) {
        for (int t = 2; t <= 3; ++t) {
            // t is one-based while digit adds one, hence t - 1: t = 2 gives IDS_TAP2 at x 370 on
            // parameter 193. The start levels fall by a quarter each time, 10, 2.5, 0.625,
            // 0.15625, counting from the direct tap.
            Control k = makeParameterKnob("IDS_TAP" + digit(t - 1), "", 2, 310 + (t - 1) * 60, 32, 191 + t, t == 2 ? 0.625f : 0.15625f);
            k.extra = "<korToolTip>Tap " + digit(t - 1) + ": %.1f</korToolTip>";
            f.controls.push_back(k);
            // The id counts one ahead of the label: t = 2 makes ID_KORSTATICTEXT3 with the text
            // TAP 2.
            Control caption = makeControl("ID_KORSTATICTEXT" + digit(t), "korStaticText", 0, "TAP " + digit(t - 1),
                                          310 + (t - 1) * 60 - 14, 54);
            caption.w = 30;
            caption.h = 10;  // its text as large as the knobs' captions
            caption.extra = "<fg>#E8DFC8</fg>\n<Engraved>1</Engraved>";  // as the face's captions are engraved
            f.controls.push_back(caption);
        }
    }
    // The fixed x of 490 continues the 60 pixel spacing after tap 3 at 430. With two taps the
    // places at 370 and 430 stay empty, so the remaining knobs stand alike on both faces.
    f.controls.push_back(makeParameterKnob("IDS_FEEDBACK", "FEEDBACK", 2, 490, 32, 142, 3));
    f.controls.push_back(makeParameterKnob("IDS_DEPTH", "DEPTH", 2, 550, 32, 144, 1.5f));
    f.controls.push_back(makeParameterKnob("IDS_MIX", "MIX", 2, 610, 32, 141, 25));
    key(f, "IDS_TAP", "TAP", 50, 182, 76);
    return f;
}

Face stereoDelay() {
    Face f = makeFace("stereo_delay", "stereo_delay_background.jpg", 64, Category::Effect, "STEREO DELAY",
                      "LEFT AND RIGHT", "Stereo delay",
                      "Each side delayed by its own short time and level, for width without echoes; the ambiance "
                      "dulls and lowers the longer delays as a room would.");
    // Left and right do not have neighbouring numbers for time, 140 and 232, but do for level, 129
    // and 130, so each knob is written out instead of looped.
    f.controls.push_back(makeParameterKnob("IDS_DELAY_LEFT", "TIME L", 2, 220, 28, 140, 0));
    f.controls.push_back(makeParameterKnob("IDS_DELAY_RIGHT", "TIME R", 2, 286, 28, 232, 0));
    f.controls.push_back(makeParameterKnob("IDS_LEVEL_LEFT", "LEVEL L", 2, 372, 28, 129, 0));
    f.controls.push_back(makeParameterKnob("IDS_LEVEL_RIGHT", "LEVEL R", 2, 438, 28, 130, 0));
    latch(f, "IDS_AMBIANCE", "AMBIANCE", 520, 20);
    return f;
}

}  // namespace

std::vector<Face> eqGateDelayFaces() {
    std::vector<Face> f;
    {
        Face v = makeFace("fx_volume", "fx_volume_background.jpg", 64, Category::Effect, "AMBIENCE", "ROOM AND COLOUR",
                          "Ambience", "Room ambience: two colouring stages, an enhancer and a short reverb, "
                          "mixed under the dry signal.");
        const char* ids[] = {"IDS_DEPTH1",        "IDS_COLORING_AMOUNT1", "IDS_DEPTH2",
                             "IDS_COLORING_AMOUNT2", "IDS_ENHANCER_FREQ", "IDS_ENHANCER_DELAY",
                             "IDS_MIX",           "IDS_REVERB_LENGTH",    "IDS_REVERB_AMOUNT"};
        const char* labels[] = {"DEPTH", "COLOUR", "DEPTH 2", "COLOUR 2", "SHINE", "SPREAD", "MIX", "LENGTH", "ROOM"};
        const int parameters[] = {144, 163, 165, 164, 127, 128, 141, 24, 162};
        const float vals[] = {0, 6, 1.5f, 6, 2270, 3, 100, 1200, 7};
        // The four arrays above are read in step, nine entries each; the knobs run from 168 to
        // 616.
        for (int i = 0; i < 9; ++i)
            v.controls.push_back(makeParameterKnob(ids[i], labels[i], 2, 168 + i * 56, 28, parameters[i], vals[i]));
        f.push_back(v);
    }
    f.push_back(fx01());
    f.push_back(eq8());
    f.push_back(fxGr8());
    f.push_back(noisegate2());
    f.push_back(fxNoisegate());
    // The owner of the shared panel is listed before the face that borrows it.
    f.push_back(delayFace(false));
    f.push_back(delayFace(true));
    f.push_back(stereoDelay());
    return f;
}

}  // namespace skin
