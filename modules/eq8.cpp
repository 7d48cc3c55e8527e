// Eight-band parametric equaliser: the bands of fx_01, one section per band
// and channel, the shelf codes designing the plain shelves.
#include "modules/eq/korEqBands.h"

using eq8_record = korEqRecord<8, 24>;
static_assert(sizeof(eq8_record) == 376, "eq8's payload is 376 bytes");
static_assert(offsetof(eq8_record, iSecondOrder) == 32 && offsetof(eq8_record, band) == 64 &&
              offsetof(eq8_record, reserved) == 352);

struct eq8_traits : korTraitsDefaults {
    static constexpr const char* kName = "eq8";
    static constexpr int32_t kCategory = KOR_CATEGORY_EFFECTS;
    static constexpr const char* kPanel = "eq8_gui";
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_STEREO;
    using Record = eq8_record;
    static void writeDefaults(Record& r) {
        for (int b = 0; b < 8; ++b) korEqWriteBand(r, b, 1000.0f);
    }
};

template <typename T, int B>
class eq8 : public korEqModule<eq8<T, B>, eq8_traits, T, B, 8, 2, false> {
    using Base = korEqModule<eq8<T, B>, eq8_traits, T, B, 8, 2, false>;

public:
    using Base::Base;
};

KOR_MODULE_REGISTER(eq8);
