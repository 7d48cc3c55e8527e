// pre_m14: three-channel valve head (Clean, Crunch, Ultra) with its power
// section, on the m14 family layer (modules/amp/korM14Family.h) that it
// shares with amp_m14. Six triodes, a fixed voicing per path, a diode gate
// in the crunch/ultra path, one tone stack per channel, then the power
// section's step: long-tailed pair, EL34 push-pull, sagging supply, output
// transformer and a feedback loop through the presence network and the
// resonance shelf. The preamp triodes (all two-table stages, none
// oversampled) read the supply's third tap, the pair the first, the output
// stage and the transformer the reservoir.
#include <cstdint>

#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korM14Family.h"

struct pre_m14_traits : korAmpTraits {
    static constexpr const char* kName = "pre_m14";
    static constexpr int32_t kCategory = KOR_CATEGORY_PREAMPS;
    static constexpr const char* kPanel = "pre_m14_gui";
    using Record = korM14Record;
    static constexpr korM14FirstStage kFirstStage = korM14FirstStage::TwoTable;
    static constexpr bool kOversampleMiddle = false;
    static constexpr double kFeedbackNumerator = 0.9 * 1.5;
    static void writeDefaults(Record& r) { korM14WriteDefaults(r, kFirstStage); }
    static constexpr const auto& kTweaks = korM14Tweaks;
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 55.0, .finalFactor = 1.0};
};

template <typename T, int B>
class pre_m14 : public korM14Module<pre_m14<T, B>, pre_m14_traits, T, B> {
    using Base = korM14Module<pre_m14<T, B>, pre_m14_traits, T, B>;

public:
    using Base::Base;

    // The module answers the amp category, its catalogue record the preamps.
    int32_t getCategory() override { return KOR_CATEGORY_AMPS; }
};

KOR_MODULE_REGISTER(pre_m14);
