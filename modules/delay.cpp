// Four-tap echo pedal (see modules/delay/korMultiTapDelay.h).
#include "modules/delay/korMultiTapDelay.h"

struct delay_traits : korStompboxTraits {
    static constexpr const char* kName = "delay";
    static constexpr const char* kPanel = "delay_gui";
    using Record = korMultiTapDelayRecord;
    // The 4 must match the tap count given to the base below. The defaults loop includes tap 0, so
    // it fills five levels: 1, 0.25, 0.0625 and so on.
    static void writeDefaults(Record& r) { korMultiTapDelayDefaults(r, 4); }
};

template <typename T, int B>
class delay : public korMultiTapDelay<delay<T, B>, delay_traits, T, B, 4> {
    using Base = korMultiTapDelay<delay, delay_traits, T, B, 4>;

public:
    using Base::Base;
};

KOR_MODULE_REGISTER(delay);
