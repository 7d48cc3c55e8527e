/*
 * Holds a constant table of controls with their names, ranges and kinds, and converts values
 * between a control's own range and the 0..1 scale. Lookups scan the table or hand out views of
 * it; nothing is changed at run time. The conversions do not consult the table: the caller passes
 * the kind or the range. Going to the 0..1 scale ends in a clean-up that yields a finite number,
 * while the way back relies on the integer conversion to absorb small rounding errors.
 */
#include "primitives/korAudioPlugin/engine/korStockParameterTable.h"

#include <cmath>
#include <limits>

namespace {

constexpr int32_t I = KOR_PARAM_KIND_INT;
constexpr int32_t F = KOR_PARAM_KIND_FLOAT;
constexpr int32_t B = KOR_PARAM_KIND_BOOL;

// Equaliser band n (1st..8th): frequency, Db, Q, type, enable, second order.
#define KOR_EQ_BAND(ord, fFreq, fDb, fQ, fType, fEnable, fSecond)                     \
    {fFreq, "Frequency (" ord ")", nullptr, 10.0f, 22000.0f, F},                      \
    {fDb, "Db (" ord ")", nullptr, -24.0f, 24.0f, F},                                 \
    {fQ, "Q-value, sharpness (" ord ")", nullptr, 0.0f, 10.0f, F},                    \
    {fType, "Type (" ord ")", nullptr, 0.0f, 10.0f, I},                               \
    {fEnable, "Enable or disable filter (" ord ")", nullptr, 0.0f, 1.0f, B},          \
    {fSecond, "Second order filter (" ord ")", nullptr, 0.0f, 1.0f, B}

// Columns are control id, long name, short name or null, minimum, maximum and kind. The first 37
// rows must keep the order of kAutomatable. A short name does not mark a row as automatable: the
// tone controls that follow and id 262 have one too. Each equaliser band expands to six rows.
const korStockParameterRow kRows[] = {
    // Automatable, in automation order.
    {234, "Distpedal Gain", "Ped Gain", 0, 10, F},
    {235, "Distpedal Gain2", "Ped Gai2", 0, 10, F},
    {236, "Distpedal Output volume", "Ped Out", -32, 32, F},
    {237, "Distpedal Bass", "Ped Bass", 0, 10, F},
    {238, "Distpedal Mid", "Ped Mid", 0, 10, F},
    {239, "Distpedal Treble", "Ped Treb", 0, 10, F},
    {240, "Distpedal Tone", "Ped Tone", 0, 10, F},
    {241, "Distpedal Mix", "Ped Mix", 0, 100, F},
    {0, "Preamp Gain", "Pre Gain", 0, 10, F},
    {106, "Gain type 1", "Pre 1", 0, 10, F},
    {107, "Gain type 2", "Pre 2", 0, 10, F},
    {108, "Gain type 3", "Pre 3", 0, 10, F},
    {244, "Amp Bass (tone control)", "AmpBass", 0, 10, F},
    {245, "Amp Mid (tone control)", "AmpMid", 0, 10, F},
    {246, "Amp Treble (tone control)", "AmpTreb", 0, 10, F},
    {247, "Amp Presence", "AmpPres", 0, 10, F},
    {4, "Clean", "CleanDrt", 0, 1, B},
    {23, "Power amp drive", "Drive", 0, 10, F},
    {28, "Output level", "Out Vol", -32, 32, F},
    {166, "Tremolo depth", "TremDpt", 0, 10, F},
    {167, "Tremolo speed", "TremSpd", 0, 10, F},
    {180, "Type A", "Type A", 0, 1, B},
    {181, "Type B", "Type B", 0, 1, B},
    {182, "Type C", "Type C", 0, 1, B},
    {183, "Type D", "Type D", 0, 1, B},
    {198, "Type E", "Type E", 0, 1, B},
    {162, "Reverb amount", "RevrbMix", 0, 100, F},
    {24, "Reverb length", "RevrbLen", 0, 3000, F},
    {242, "Wow-Wah Amount/Position", "Wah Pos", 0, 10, F},
    {243, "Wow-Wah Mix", "Wah Mix", 0, 100, F},
    {248, "Poweramp Output level", "Amp Out", -32, 32, F},
    {249, "Preamp Output level", "Pre Out", -32, 32, F},
    {250, "Power amp drive 2", "Drive2", 0, 10, F},
    {263, "Amp Bass (tone control) 2 Bass", "AmpBass2", 0, 10, F},
    {264, "Amp Mid (tone control) 2 Mid", "AmpMid2", 0, 10, F},
    {265, "Amp Treble (tone control) 2 Treble", "AmpTrb2", 0, 10, F},
    {266, "Amp Presence 2", "AmpRes2", 0, 10, F},

    // Tone controls.
    {1, "Bass (tone control)", "Bass", 0, 10, F},
    {2, "Mid (tone control)", "Mid", 0, 10, F},
    {3, "Treble (tone control)", "Treble", 0, 10, F},
    {199, "Presence", "Presence", 0, 10, F},
    {261, "Amp Resonance", "AmpRes", 0, 10, F},

    // Equaliser bands.
    KOR_EQ_BAND("1st", 11, 12, 13, 14, 61, 73),
    KOR_EQ_BAND("2nd", 15, 16, 17, 18, 62, 74),
    KOR_EQ_BAND("3rd", 64, 65, 66, 67, 63, 75),
    KOR_EQ_BAND("4th", 77, 78, 79, 80, 76, 81),
    KOR_EQ_BAND("5th", 83, 84, 85, 86, 82, 87),
    KOR_EQ_BAND("6th", 89, 90, 91, 92, 88, 93),
    KOR_EQ_BAND("7th", 95, 96, 97, 98, 94, 99),
    KOR_EQ_BAND("8th", 101, 102, 103, 104, 100, 105),

    // Switches.
    {19, "Enable or disable feature 1", nullptr, 0, 1, B},
    {20, "Enable or disable feature 2", nullptr, 0, 1, B},
    {21, "Enable or disable feature 3", nullptr, 0, 1, B},
    {22, "Enable or disable feature 4", nullptr, 0, 1, B},
    {114, "Enable or disable module", nullptr, 0, 1, B},
    {196, "Mono / stereo", nullptr, 0, 1, B},
    {197, "Tap tempo", nullptr, 0, 1, B},
    {200, "Normalize input", nullptr, 0, 1, B},
    {201, "Normalize input", nullptr, 0, 1, B},

    // Continuous 0..10.
    {31, "LFO rate", nullptr, 0, 10, F},
    {110, "Compression", nullptr, 0, 10, F},
    {112, "Attack", nullptr, 0, 10, F},
    {122, "Blend type 1", nullptr, 0, 10, F},
    {123, "Blend type 2", nullptr, 0, 10, F},
    {124, "Blend type 3", nullptr, 0, 10, F},
    {142, "Feedback", nullptr, 0, 10, F},
    {143, "Speed", nullptr, 0, 10, F},
    {144, "Depth", nullptr, 0, 10, F},
    {145, "Stereo width", nullptr, 0, 10, F},
    {146, "Filter coloring", nullptr, 0, 10, F},
    {160, "Sensitivity", nullptr, 0, 10, F},
    {165, "Depth 2", nullptr, 0, 10, F},
    {168, "Threshold 1", nullptr, 0, 10, F},
    {169, "Threshold 2", nullptr, 0, 10, F},
    {170, "Threshold 3", nullptr, 0, 10, F},
    {171, "Threshold 4", nullptr, 0, 10, F},
    {173, "Stress, Type A", nullptr, 0, 10, F},
    {174, "Stress, Type B", nullptr, 0, 10, F},
    {178, "Overtones", nullptr, 0, 10, F},
    {179, "Pedal control", nullptr, 0, 10, F},
    {184, "Phase", nullptr, 0, 10, F},
    {186, "Amount", nullptr, 0, 10, F},
    {187, "Speed up", nullptr, 0, 10, F},
    {188, "Speed down", nullptr, 0, 10, F},
    {189, "Delay", nullptr, 0, 10, F},
    {191, "Direct tap", nullptr, 0, 10, F},
    {192, "Tap 1", nullptr, 0, 10, F},
    {193, "Tap 2", nullptr, 0, 10, F},
    {194, "Tap 3", nullptr, 0, 10, F},
    {195, "Tap 4", nullptr, 0, 10, F},
    {205, "Noise Control", nullptr, 0, 10, F},
    {208, "Saturation", nullptr, 0, 10, F},

    // Continuous 0..100.
    {140, "Delay", nullptr, 0, 100, F},
    {141, "Dry/wet mix", nullptr, 0, 100, F},
    {158, "Blend type", nullptr, 0, 100, F},
    {203, "Dry/wet mix (No 2)", nullptr, 0, 100, F},
    {230, "Pan chain A", nullptr, 0, 100, F},
    {231, "Pan chain B", nullptr, 0, 100, F},
    {232, "Delay 2", nullptr, 0, 100, F},

    // Levels and gains.
    {113, "Output level", nullptr, -16, 16, F},
    {150, "Bass adjust", nullptr, -16, 16, F},
    {151, "Mid adjust", nullptr, -16, 16, F},
    {152, "Treble adjust", nullptr, -16, 16, F},
    {163, "Filter amount", nullptr, -16, 16, F},
    {164, "Filter 2 amount", nullptr, -16, 16, F},
    {161, "Filter coloring", nullptr, -32, 32, F},
    {202, "Input level", nullptr, -32, 32, F},
    {229, "Output level 2", nullptr, -32, 32, F},
    {111, "Threshold", nullptr, -48, 0, F},
    {72, "Echo amount", nullptr, -24, 0, F},

    // Other ranges.
    {29, "From frequency", nullptr, 100, 500, F},
    {30, "To frequency", nullptr, 200, 2000, F},
    {127, "Enhancer frequency", nullptr, 1000, 3000, F},
    {128, "Enhancer delay", nullptr, 0, 20, F},
    {159, "Trigger delay", nullptr, -20, 20, F},
    {172, "Custom gate frequency", nullptr, 10, 22000, F},
    {190, "Delay", nullptr, 1, 1000, F},
    {206, "Attack", nullptr, 1, 100, F},
    {207, "Release", nullptr, 1, 1000, F},
    {233, "Feedback", nullptr, -1, 1, F},
    {262, "Attack speed (ms)", "Attack", 1, 500, F},
};
#undef KOR_EQ_BAND

// Repeats the ids of the table's first 37 rows in the same order, so a new automatable control has
// to be entered in both places at the same position.
constexpr int32_t kAutomatable[] = {
    234, 235, 236, 237, 238, 239, 240, 241, 0,   106, 107, 108, 244, 245, 246, 247, 4,   23,  28,
    166, 167, 180, 181, 182, 183, 198, 162, 24,  242, 243, 248, 249, 250, 263, 264, 265, 266,
};

// The groups add up as 37 + 5 + 48 + 9 + 33 + 7 + 11 + 11 = 161. These checks catch a lost or
// extra entry at compile time, but not a wrong id or a changed order.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 161);
static_assert(sizeof(kAutomatable) / sizeof(kAutomatable[0]) == 37);

}  // namespace

// The view refers to static storage, so it stays valid after the call and the caller has nothing
// to free.
std::span<const korStockParameterRow> korStockParameterRows() { return kRows; }

// Answers for continuous controls only: id 234 gives 0 and 10, while id 14, an integer type
// selector, gives false like an unknown id. On false the outputs are left untouched, and either
// pointer may be null when that bound is not wanted.
bool korStockFloatRange(int32_t id, float* minimum, float* maximum) {
    for (const korStockParameterRow& row : kRows)
        if (row.controlId == id && row.kind == KOR_PARAM_KIND_FLOAT && row.minimum < row.maximum) {
            if (minimum) *minimum = row.minimum;
            if (maximum) *maximum = row.maximum;
            return true;
        }
    return false;
}

std::span<const int32_t> korStockAutomatableIds() { return kAutomatable; }

// The results are string literals, and a kind outside the three known ones still gives text rather
// than null.
const char* korParameterKindWord(int32_t kind) {
    switch (kind) {
        case KOR_PARAM_KIND_FLOAT: return "bIsFloat";
        case KOR_PARAM_KIND_BOOL: return "bIsBool";
        case KOR_PARAM_KIND_INT: return "bIsInt";
        default: return "UNKNOWN TYPE";
    }
}

// Replaces NaN and infinity by the middle of the 0..1 scale, but does not clamp: 1.25 passes
// through unchanged.
float korCleanAutomationValue(double v) {
    if (std::isnan(v) || std::isinf(v)) return 0.5f;
    float f = static_cast<float>(v);
    // Needed a second time because narrowing can create an infinity: 1e39 is finite as a double
    // but beyond the float range.
    if (std::isinf(f)) return 0.5f;
    // Values too small for a normal float, such as 1e-40, become plain zero.
    if (std::fpclassify(f) == FP_SUBNORMAL) return 0.0f;
    return f;
}

// A switch ignores the range and gives exactly 0 or 1. Otherwise the value's distance from the
// minimum is divided by the span: 0 in -32..32 gives 32 / 64 = 0.5.
float korParameterToNormalised(int32_t kind, float minimum, float maximum, double value) {
    if (kind == KOR_PARAM_KIND_BOOL) return value > 0.5 ? 1.0f : 0.0f;
    double span = static_cast<double>(maximum) - static_cast<double>(minimum);
    // An empty range makes the span zero; the division then gives NaN or an infinity, which the
    // clean-up turns into 0.5.
    return korCleanAutomationValue((value - static_cast<double>(minimum)) / span);
}

// The inverse for continuous controls: 0.25 in -24..24 gives -24 + 0.25 * 48 = -12. Nothing is
// clamped, so an x outside 0..1 lands outside the range.
float korNormalisedToFloat(float minimum, float maximum, double x) {
    double s = minimum + x * (static_cast<double>(maximum) - static_cast<double>(minimum));
    return static_cast<float>(s);
}

int32_t korUnitToInt(double v) {
    // The small lift rescues whole numbers that came out slightly low: 2.9999 becomes 3.0099 and
    // floors to 3. It is not rounding to nearest, since 2.5 still gives 2.
    double f = std::floor(v + 0.01);
    // Must precede the range tests: comparisons with NaN are false, so it would reach the cast,
    // whose result would be undefined.
    if (std::isnan(f)) return 0;
    // Both int32 limits are exact as doubles, so whatever passes these two tests fits the cast.
    if (f >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (f <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(f);
}

// A stored 7 in 0..10 normalises to a float just under 0.7, which scales back to about 6.9999999;
// the lift in korUnitToInt makes it 7 again, where a bare floor would give 6.
int32_t korNormalisedToInt(float minimum, float maximum, double x) {
    double s = minimum + x * (static_cast<double>(maximum) - static_cast<double>(minimum));
    return korUnitToInt(s);
}

// The comparison is strict, as in korParameterToNormalised: exactly 0.5 is off, and so is NaN.
bool korNormalisedToBool(double x) { return x > 0.5; }

// Takes the control's own value instead of a normalised one; a switch ranges over 0..1 either way,
// so the threshold is the same.
bool korUnitToBool(double v) { return v > 0.5; }
