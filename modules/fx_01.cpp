// Three-band parametric equaliser: one section per band serves both
// channels; the shelf codes design the centred shelves.
#include "modules/eq/korEqBands.h"

using fx_01_record = korEqRecord<3, 64>;
static_assert(sizeof(fx_01_record) == 196, "fx_01's payload is 196 bytes");
// Offsets 24 to 132 give each of the three bands 36 bytes, and 64 reserved bytes end the record at
// 196. A changed layout stops the build instead of misreading payloads.
static_assert(offsetof(fx_01_record, iSecondOrder) == 12 && offsetof(fx_01_record, band) == 24 &&
              offsetof(fx_01_record, reserved) == 132);

struct fx_01_traits : korTraitsDefaults {
    static constexpr const char* kName = "fx_01";
    static constexpr int32_t kCategory = KOR_CATEGORY_EFFECTS;
    static constexpr const char* kPanel = "fx_01_gui";
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_STEREO;
    using Record = fx_01_record;
    static void writeDefaults(Record& r) {
        korEqWriteBand(r, 0, 600.0f);
        korEqWriteBand(r, 1, 1000.0f);
        korEqWriteBand(r, 2, 1000.0f);
    }
};

// Adds no state or processing of its own: the base receives this type and the traits, and its
// constructors are inherited.
template <typename T, int B>
class fx_01 : public korEqModule<fx_01<T, B>, fx_01_traits, T, B, 3, 1, true> {
    using Base = korEqModule<fx_01<T, B>, fx_01_traits, T, B, 3, 1, true>;

public:
    using Base::Base;
};

KOR_MODULE_REGISTER(fx_01);
