// The band faces of the parametric equalisers (fx_01, eq8): per band a
// frequency, gain and Q knob, a type knob that names its filter in the
// value tip, the band switch and the order switch. A band's controls are
// usable while its switch is on and the module is active, the switches
// while the module is active; the band switch and the module's own enable
// switch read the whole face again.
#pragma once
#include "modules/eq/korEqBands.h"
#include "modules/face/korFaceTable.h"

namespace korEqFace {
using namespace korFace;

// The names of the filter types (the module's codes; 8 to 11 are the
// shelves once more). Any other code is named "Error".
inline constexpr const char* kTypeNames[] = {nullptr,    "Equalizer", "Low shelf", "High shelf",
                                            "Low pass",  "High pass", "Notch",     "Band pass",
                                            "Low shelf", "High shelf", "Low shelf", "High shelf"};

// Lookup order of a band: FREQ, DB, Q, TYPE, ENABLE, ORDER.
inline constexpr const char* kColumns[] = {"IDS_EQ#_FREQ", "IDS_EQ#_DB",     "IDS_EQ#_Q",
                                           "IDS_EQ#_TYPE", "IDS_EQ#_ENABLE", "IDS_EQ#_ORDER"};
inline constexpr int kSwitchColumn = 4;
inline constexpr Row kPattern[] = {
    {.kind = Kind::Value},
    {.kind = Kind::Value},
    {.kind = Kind::Value},
    {.kind = Kind::Selector, .format = "Error", .texts = kTypeNames},
    {.kind = Kind::Button, .flags = kReflectAfter},
    {.kind = Kind::Button},
};

template <int N>
struct Bands {
    static constexpr auto ids = bandIds<N, 6>(kColumns);
    static constexpr auto parameters = [] {
        struct P {
            int32_t p[N][6];
        } out{};
        for (int b = 0; b < N; ++b) {
            const korEqBandIds& id = korEqIds[b];
            const int32_t row[6] = {id.frequency, id.gain, id.q, id.type, id.enable, id.secondOrder};
            for (int k = 0; k < 6; ++k) out.p[b][k] = row[k];
        }
        return out;
    }();
    static constexpr auto rows = bandRows(ids, kPattern, parameters.p);
    static constexpr auto enables = bandEnables(ids, parameters.p, kSwitchColumn);
};

}  // namespace korEqFace
