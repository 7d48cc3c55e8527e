// Two-tap echo pedal: the delay with two taps (see
// modules/delay/korMultiTapDelay.h). A new one holds the same payload as a
// new delay; a reset writes the defaults of its own taps only.
#include "modules/delay/korMultiTapDelay.h"

struct delay2_traits : korStompboxTraits {
    static constexpr const char* kName = "delay2";
    static constexpr const char* kPanel = "delay2_gui";
    using Record = korMultiTapDelayRecord;
    static void writeDefaults(Record& r) { korMultiTapDelayDefaults(r, 2); }
};

template <typename T, int B>
class delay2 : public korMultiTapDelay<delay2<T, B>, delay2_traits, T, B, 2> {
    using Base = korMultiTapDelay<delay2, delay2_traits, T, B, 2>;

public:
    explicit delay2(Ux_miscNativeAccess* engine) : Base(engine) {
        korMultiTapDelayDefaults(this->m_record, 4);
        korMultiTapDelayDefaults(this->m_record, 2);
    }
};

KOR_MODULE_REGISTER(delay2);
