// One valve stage as a tool module: input level, one two-table valve stage
// (set up from the module's own valve record, edited on the valve page),
// a 25 Hz first-order high pass that removes the stage's offset, output
// level. The stage computes in double in both instances; its output is
// inverted, as a plate's is.
#include <algorithm>
#include <cstddef>
#include <span>

#include "modules/frame/korModuleFrame.h"
#include "modules/tools/korToolLevels.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcTube3.h"

struct korUtlTubeRecord {
    float inputLevelDb;  // id 202
    korcTubeSettings settings;
    float outputLevelDb;  // id 28
    uint8_t reserved[64];
};
static_assert(sizeof(korUtlTubeRecord) == 252, "the valve stage payload is 252 bytes");
static_assert(offsetof(korUtlTubeRecord, settings) == 4 && offsetof(korUtlTubeRecord, outputLevelDb) == 184);

namespace utltube {
constexpr int32_t kIdInput = 202, kIdOutput = 28;
}

struct utl_tube_traits : korTraitsDefaults {
    static constexpr const char* kName = "utl_tube";
    static constexpr int32_t kCategory = KOR_CATEGORY_TOOLS;
    static constexpr const char* kPanel = "utl_tube_gui";
    using Record = korUtlTubeRecord;
    // The reserved bytes keep what they hold; the valve record is written whole.
    static void writeDefaults(Record& r) {
        r.inputLevelDb = 0.0f;
        r.outputLevelDb = -16.0f;
        korcTubeSettings::setDefaults(1, &r.settings);
    }
};

template <typename T, int B>
class utl_tube : public korModuleFrame<utl_tube<T, B>, utl_tube_traits, T, B> {
    using Frame = korModuleFrame<utl_tube, utl_tube_traits, T, B>;

public:
    explicit utl_tube(Ux_miscNativeAccess* engine) : Frame(engine), m_dcBlocker(1, T(44100)) {}
    static constexpr bool kHasValveStages = true;

    static std::span<const korFrame::Control<utl_tube>> controlTable() {
        using namespace utltube;
        using C = korFrame::Control<utl_tube>;
        using K = korControlKind;
        using R = korUtlTubeRecord;
        static constexpr C k[] = {
            {.id = kIdInput, .kind = K::Float, .field = offsetof(R, inputLevelDb), .apply = &utl_tube::onLevel, .smooth = korSmooth::Decibel},
            {.id = kIdOutput, .kind = K::Float, .field = offsetof(R, outputLevelDb), .apply = &utl_tube::onLevel, .smooth = korSmooth::Decibel},
        };
        return k;
    }

    int32_t tweakStages(Ux_tweakModuleDialog& dialog) {
        dialog.addTube(&this->m_record.settings, "Single tube stage", static_cast<Ux_korcTube*>(&m_stage), 0, 0);
        ++dialog.iCurrentColumn;
        return 1;
    }
    // The valve page over the module's record and its stage, the feedback
    // slider offered; the face prepares the module again after the page.
    void OnTweakTube(Ux_korTweakPage* page, int32_t) override {
        korHandTubePage(page, &this->m_record.settings, this, &m_stage, 1, 1);
    }

    void onPrepare() {
        const float rate = static_cast<float>(this->getSampleRate());
        this->seedStage(m_stage, 0);
        m_stage.setup(rate, &this->m_record.settings);
        const T fs = static_cast<T>(rate);
        m_dcBlocker.setHighPass(fs, std::min(T(25), T(0.49) * fs), T(0.5));
        this->replayControls({utltube::kIdOutput, utltube::kIdInput});
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        const double gainIn = static_cast<double>(m_inputGain);
        const T gainOut = m_outputGain;
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* s) {
            for (int32_t i = 0; i < frames; ++i) {
                const T u = static_cast<T>(-m_stage.tick(gainIn * static_cast<double>(s[i]), 1.0, c));
                s[i] = m_dcBlocker.tickFirstOrder(u, c) * gainOut;
            }
        });
    }

private:
    void onLevel(int32_t id) {
        const T g = korToolLevelGain<T>(this->storedFloat(id));
        (id == utltube::kIdInput ? m_inputGain : m_outputGain) = g;
    }

    T m_inputGain = T(1);
    T m_outputGain = T(1);
    korcTube3<double, 1> m_stage;
    korcGenfilter<T, B> m_dcBlocker;
};

KOR_MODULE_REGISTER(utl_tube);
