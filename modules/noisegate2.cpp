// noisegate2: a noise gate with two learn functions. No modelling of its
// own: it keeps and reports its threshold, speed, attenuation and
// brilliance and passes the audio unchanged. The learns are timed as the
// panel expects: setting 48 runs the first learn for one second of
// processed audio, 132 the second for five; either value starts its count
// again (false: at 0), each processed block lowers the running counts by
// its length, and the learn reads true while its count is above 0. A count
// does not fall while the module does not process.
#include <cstddef>
#include <iterator>

#include "modules/settings/korSettingsModule.h"

namespace gate2 {
constexpr int32_t kIdFirstLearn = 48, kIdSecondLearn = 132;
}

struct noisegate2_traits : korStompboxTraits {
    static constexpr const char* kName = "noisegate2";
    static constexpr const char* kPanel = "noisegate2_gui";
    // brilliance, speed, threshold, attenuation
    static constexpr korSettingSlot kSlots[] = {korKnob(58), korKnob(143), korKnob(168), korKnob(186)};
    using Record = korSettingsRecord<std::size(kSlots)>;
    static void writeDefaults(Record& r) { korWriteSettingDefaults(r, kSlots); }
};
static_assert(sizeof(noisegate2_traits::Record) == 16, "the noisegate2 record is 16 bytes");

template <typename T, int B>
class noisegate2 : public korModuleFrame<noisegate2<T, B>, noisegate2_traits, T, B> {
    using Frame = korModuleFrame<noisegate2, noisegate2_traits, T, B>;

public:
    using Frame::Frame;
    // The envelope stays as it was while switched off.
    bool keepsStateWhenOff() override { return true; }

    static std::span<const korFrame::Control<noisegate2>> controlTable() {
        using C = korFrame::Control<noisegate2>;
        using K = korControlKind;
        static constexpr C k[] = {
            {.id = 58, .kind = K::Float, .field = 0},
            {.id = 143, .kind = K::Float, .field = 4},
            {.id = 168, .kind = K::Float, .field = 8},
            {.id = 186, .kind = K::Float, .field = 12},
            {.id = gate2::kIdFirstLearn, .kind = K::Command, .command = &noisegate2::onLearn,
             .getter = &noisegate2::getLearn},
            {.id = gate2::kIdSecondLearn, .kind = K::Command, .command = &noisegate2::onLearn,
             .getter = &noisegate2::getLearn},
        };
        return k;
    }

    void process(korcChannelBuffers*, int32_t frames, int32_t) override {
        if (frames <= 0) return;
        for (int64_t& n : m_learnCount) n = n > frames ? n - frames : 0;
    }

    // Samples each learn still runs (0: not learning).
    int64_t learnCount(int k) const { return m_learnCount[k & 1]; }

private:
    bool onLearn(int32_t id, float, int32_t, bool b) {
        const int k = id == gate2::kIdFirstLearn ? 0 : 1;
        const double seconds = k == 0 ? 1.0 : 5.0;
        m_learnCount[k] = b ? static_cast<int64_t>(seconds * static_cast<double>(this->getSampleRate())) : 0;
        return true;
    }
    bool getLearn(int32_t id, float*, int32_t*, bool* b) {
        if (b) *b = m_learnCount[id == gate2::kIdFirstLearn ? 0 : 1] > 0;
        return true;
    }

    int64_t m_learnCount[2] = {0, 0};
};

KOR_MODULE_REGISTER(noisegate2);
