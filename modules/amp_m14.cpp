// amp_m14: the three-channel head of pre_m14 as a complete amplifier, on
// the same m14 family layer (modules/amp/korM14Family.h) and record. It
// differs from the preamp in its first triode (a one-table stage computed
// in double in both precisions), its oversampled middle triodes (V2A, V2B,
// V3A), half the feedback and four times the output.
#include <cstdint>

#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korM14Family.h"

struct amp_m14_traits : korAmpTraits {
    static constexpr const char* kName = "amp_m14";
    static constexpr const char* kPanel = "amp_m14_gui";
    static constexpr const char* kDefaultCabinet = korAmpCabinet("amp_m14");
    using Record = korM14Record;
    static constexpr korM14FirstStage kFirstStage = korM14FirstStage::OneTable;
    static constexpr bool kOversampleMiddle = true;
    static constexpr double kFeedbackNumerator = static_cast<double>(0.9f) * 1.5 * 0.5;
    static void writeDefaults(Record& r) { korM14WriteDefaults(r, kFirstStage); }
    static constexpr const auto& kTweaks = korM14Tweaks;
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 55.0, .finalFactor = 4.0};
};

template <typename T, int B>
class amp_m14 : public korM14Module<amp_m14<T, B>, amp_m14_traits, T, B> {
    using Base = korM14Module<amp_m14<T, B>, amp_m14_traits, T, B>;

public:
    using Base::Base;
};

KOR_MODULE_REGISTER(amp_m14);
