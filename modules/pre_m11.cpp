// pre_m11: the preamp of the m11 amplifier. No modelling of its own: it keeps
// and reports its settings in the m11 record, with amp_m11's field meanings
// and defaults (so its default block is amp_m11's byte for byte), and passes
// the audio unchanged, at half its level while its high-input pad (4) is on.
#include <cstddef>

#include "modules/amp/korM11Amp.h"
#include "modules/frame/korModuleFrame.h"

struct pre_m11_traits : korTraitsDefaults {
    static constexpr const char* kName = "pre_m11";
    static constexpr int32_t kCategory = KOR_CATEGORY_PREAMPS;
    static constexpr const char* kPanel = "pre_m11_gui";
    using Record = korM11Record;
    static void writeDefaults(Record& r) { korM11WriteAmpDefaults(r); }
};

template <typename T, int B>
class pre_m11 : public korModuleFrame<pre_m11<T, B>, pre_m11_traits, T, B> {
    using Frame = korModuleFrame<pre_m11, pre_m11_traits, T, B>;

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<pre_m11>> controlTable() {
        using C = korFrame::Control<pre_m11>;
        using K = korControlKind;
        using namespace korM11Id;
#define KOR_M11(field) static_cast<int32_t>(offsetof(korM11Record, field))
#define KOR_M11_TONE(field) KOR_M11(tonestack) + static_cast<int32_t>(offsetof(korcTonestackSettings, field))
        static constexpr C k[] = {
            {.id = kPad, .kind = K::Switch, .field = KOR_M11(inputPad)},
            {.id = kLeadPost, .kind = K::Float, .field = KOR_M11(leadPost)},
            {.id = kLeadGain, .kind = K::Float, .field = KOR_M11(leadGain)},
            {.id = kRhythmGain, .kind = K::Float, .field = KOR_M11(rhythmGain)},
            {.id = kRhythm, .kind = K::Switch, .field = KOR_M11(rhythmChannel)},
            {.id = kBright, .kind = K::Switch, .field = KOR_M11(bright)},
            {.id = kCrunch, .kind = K::Switch, .field = KOR_M11(crunch)},
            {.id = kBass, .kind = K::Float, .field = KOR_M11_TONE(bass), .alias = 1},
            {.id = kMid, .kind = K::Float, .field = KOR_M11_TONE(mid), .alias = 2},
            {.id = kTreble, .kind = K::Float, .field = KOR_M11_TONE(treble), .alias = 3},
            {.id = kOutputAlias, .kind = K::Float, .field = KOR_M11(outputLevelDb), .alias = kOutput},
            {.id = kRhythmPost, .kind = K::Float, .field = KOR_M11(rhythmPost)},
        };
#undef KOR_M11_TONE
#undef KOR_M11
        return k;
    }

    // The audio passes unchanged, halved while the pad is on.
    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (this->record().inputPad != KOR_TRUE) return;
        this->forEachChannel(buffers, frames, channels, [frames](int, T* x) {
            for (int32_t i = 0; i < frames; ++i) x[i] *= T(0.5);
        });
    }
};

KOR_MODULE_REGISTER(pre_m11);
