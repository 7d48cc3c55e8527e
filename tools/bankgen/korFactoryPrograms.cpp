/*
 * Supplies a fixed table of programs, each a named chain of modules with the settings to apply.
 * The table is built once inside korFactoryPrograms and shared by reference with its callers. The
 * two helpers mark a setting as a switch, while a plain pair of id and value leaves isSwitch at
 * its default of false.
 */
#include "tools/bankgen/korFactoryPrograms.h"

namespace {

// The third field is what makes this a switch: a bare {id, 1.0f} would be stored as an ordinary
// value of 1.
korFactorySetting on(int32_t id) { return {id, 1.0f, true}; }
// Records an explicit off, which differs from leaving the id out of the list. For example, "Edge
// Treble Booster" lists switch 21 of amp_m19 as off, while "Edge Blues Combo" lists it as on.
korFactorySetting off(int32_t id) { return {id, 0.0f, true}; }

}  // namespace

// Returns the same vector on every call, and it stays valid until the static is destroyed at
// program exit. The position in the vector is the bank order, so inserting a program in the middle
// shifts all those after it.
const std::vector<korFactoryProgram>& korFactoryPrograms() {
    // Built on the first call, and the language makes that initialisation thread-safe. A module
    // entry holds its name, its settings and the cabinet flag; empty braces mean no settings are
    // listed. "Clean Glass Compressed" thus runs compressor_simple with 110 at 4.0, then amp_m12
    // with 106 at 2.5 and 3 at 6.5 plus a cabinet, then reverb_2. Entries named amp_ set the flag,
    // while chains with a power_ module are followed by speaker_01 instead.
    static const std::vector<korFactoryProgram> programs = {
        // ---- clean ----
        {"Clean Glass Compressed",
         {{"compressor_simple", {{110, 4.0f}}}, {"amp_m12", {{106, 2.5f}, {3, 6.5f}}, true}, {"reverb_2", {}}}},
        {"Clean Chorus Bloom", {{"amp_m15", {on(4), {0, 4.0f}}, true}, {"chorus", {}}, {"reverb_3", {{162, 25.0f}}}}},
        {"Clean Jazz Warmth", {{"amp_m17", {on(182), {107, 4.0f}, {3, 3.0f}, {1, 6.5f}}, true}}},
        {"Clean Spring Surf", {{"amp_m16", {{0, 6.0f}, {162, 60.0f}}, true}}},
        // ---- edge of break-up ----
        {"Edge Blues Combo", {{"amp_m19", {on(21), {107, 8.0f}}, true}}},
        {"Edge Tremolo Drive", {{"amp_m22", {}, true}, {"fx_tremolo", {{166, 6.0f}, {167, 4.0f}}}}},
        {"Edge Voicing Modes", {{"amp_07", {}, true}, {"reverb_3", {{162, 15.0f}}}}},
        {"Edge Treble Booster", {{"treblebooster", {{149, 6.0f}}}, {"amp_m19", {off(21), {106, 3.0f}}, true}}},
        // ---- crunch ----
        {"Crunch Rhythm Stack", {{"amp_m17", {on(181), {106, 6.0f}}, true}}},
        {"Crunch Overdrive Push", {{"ped_od1", {{51, 3.0f}}}, {"amp_m12", {on(182), {106, 5.0f}}, true}}},
        {"Crunch Pre and Power", {{"pre_m18", {}}, {"power_m18", {}}, {"speaker_01", {}}}},
        {"Crunch Box Sag", {{"ped_qmb03", {{106, 5.0f}}}, {"amp_01", {}, true}}},
        {"Crunch Bias Shift", {{"amp_05", {{23, 6.0f}}, true}}},
        // ---- classic lead ----
        {"Lead Singing Sustain",
         {{"amp_m15", {off(4), {107, 7.0f}}, true}, {"delay", {{141, 25.0f}, {190, 380.0f}, {142, 3.5f}}}}},
        {"Lead Sixties Fuzz", {{"ped_qmb01", {{234, 7.0f}}}, {"amp_m19", {on(21)}, true}}},
        {"Lead Cocked Wah", {{"ped_wah2", {{242, 0.6f}}}, {"amp_m21", {}, true}}},
        {"Lead Echo Solo", {{"ped_od2", {{149, 4.0f}}}, {"amp_m11", {}, true}, {"fx_02", {}}}},
        // ---- high gain ----
        {"High Gain Modern", {{"fx_noisegate", {}}, {"amp_m14", {on(180), {106, 7.0f}}, true}}},
        {"High Gain Boosted Stack", {{"ped_od2", {{149, 1.0f}}}, {"amp_m18", {off(4), {106, 7.0f}}, true}}},
        {"High Gain Ultra Drive", {{"amp_10", {{106, 8.0f}, {23, 6.0f}}, true}}},
        {"High Gain Preamp Stack", {{"pre_m14", {}}, {"power_03", {}}, {"speaker_01", {}}}},
        // ---- bass ----
        {"Bass Round Valve DI", {{"compressor_tube", {}}, {"pre_02", {{106, 3.0f}, {107, 0.0f}}}, {"utl_tonestack", {}}}},
        {"Bass Fat Overdrive", {{"ped_qmb04", {}}, {"power_02", {}}, {"speaker_01", {}}}},
        // ---- acoustic-like ----
        {"Acoustic Body", {{"compressor2", {}}, {"eq8", {}}, {"reverb_3", {{162, 20.0f}}}}},
        {"Acoustic Shimmer", {{"utl_tonestack", {{1, 3.0f}, {3, 8.0f}}}, {"chorus", {}}, {"reverb_2", {}}}},
        // ---- ambient ----
        {"Ambient Swell Pad", {{"fx_auto_swell", {}}, {"amp_m12", {{106, 2.0f}}, true}, {"delay2", {}}, {"reverb_3", {{162, 40.0f}}}}},
        {"Ambient Stereo Echoes", {{"amp_m13", {on(4)}, true}, {"stereo_delay", {}}, {"reverb_2", {}}}},
        {"Ambient Phase Drift", {{"fx_03", {}}, {"amp_m15", {on(4)}, true}, {"reverb_2", {}}}},
        {"Ambient Octave Flange", {{"fx_octapus", {}}, {"flanger", {}}, {"amp_m20", {}, true}}},
        {"Vintage Vibrato", {{"vibrato", {}}, {"amp_m19", {on(21)}, true}, {"fx_volume", {}}}},
        // ---- utility ----
        {"Tuner and Gate", {{"utl_tuner", {}}, {"fx_noisegate", {}}, {"amp_m14", {on(182)}, true}, {"utl_levels", {}}}},
    };
    return programs;
}
