#include "tools/skingen/korSkinRanges.h"

#include "primitives/korAudioPlugin/engine/korStockParameterTable.h"

namespace skin {

namespace {

// Parameters a module holds over a range of its own: the engine describes
// none of these ids, or (stereo_delay's times, whose delay lines end at
// 150 ms) the module's controls reach less than the descriptor's range.
struct Own {
    const char* module;
    int32_t id;
    Range range;
};
constexpr Own kOwn[] = {
    // Channel volumes, the third channel's tone and the mid cut: pot positions 0..10.
    {"amp_m21", 154, {0, 10}}, {"amp_m21", 155, {0, 10}}, {"amp_m21", 267, {0, 10}}, {"amp_m21", 268, {0, 10}},
    {"amp_m21", 269, {0, 10}}, {"amp_m21", 272, {0, 10}}, {"amp_m21", 273, {0, 10}},
    {"convolver", 154, {0, 20}},  // brilliance: the gain's position is a twentieth of it
    {"convolver", 155, {0, 10}},
    {"fx_02", 70, {0, 1000}},  // echo time in ms
    {"fx_noisegate", 45, {0, 10}},
    {"fx_octapus", 38, {-40, 12}}, {"fx_octapus", 40, {-40, 12}},  // levels in dB
    {"fx_vcl2", 276, {0, 10}}, {"fx_vcl2", 277, {0, 10}}, {"fx_vcl2", 278, {0, 10}}, {"fx_vcl2", 279, {0, 10}},
    {"noisegate2", 58, {0, 10}},
    {"ped_qmb01", 153, {0, 10}}, {"ped_qmb01", 154, {0, 10}},
    {"ped_qmb03", 154, {0, 10}},
    {"stereo_delay", 129, {-30, 6}}, {"stereo_delay", 130, {-30, 6}},  // levels in dB
    {"stereo_delay", 140, {0, 100}}, {"stereo_delay", 232, {0, 100}},  // times in ms
    {"treblebooster", 149, {0, 10}}, {"treblebooster", 154, {0, 10}},
    {"utl_fanalyzer", 41, {0, 12}}, {"utl_fanalyzer", 50, {-40, 40}},
    {"utl_multi_tuner", 177, {430, 450}}, {"utl_tuner", 177, {430, 450}},  // the reference A in Hz
};

}  // namespace

bool parameterRange(const std::string& module, int32_t id, Range& out) {
    for (const Own& o : kOwn)
        if (module == o.module && id == o.id) {
            out = o.range;
            return true;
        }
    for (const korStockParameterRow& row : korStockParameterRows())
        if (row.controlId == id) {
            out = {row.minimum, row.maximum};
            return true;
        }
    return false;
}

}  // namespace skin
