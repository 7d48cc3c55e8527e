// Treble booster: four linear sections. An input high pass whose corner
// follows the cool knob carries the boost (gain and cool), two 10 kHz high
// shelves cut by the cool knob, and a low pass that the noise control moves.
#include <cmath>
#include <cstddef>
#include <span>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcGenfilter.h"

struct korTrebleBoosterRecord {
    float gain;          // 0..10
    float cool;          // 0..10
    float noiseControl;  // 0..10
    uint8_t reserved[64];
};
// Three 4-byte floats and the 64 reserved bytes make 76, so a new field has to come out of
// reserved.
static_assert(sizeof(korTrebleBoosterRecord) == 76, "the treble booster record is 76 bytes");

namespace treble {
// The rows in treblebooster_gui.cpp repeat these three numbers as literals; both places have to
// change together.
constexpr int32_t kIdGain = 149, kIdCool = 154, kIdNoise = 205;
}

struct treblebooster_traits : korStompboxTraits {
    static constexpr const char* kName = "treblebooster";
    static constexpr const char* kPanel = "treblebooster_gui";
    using Record = korTrebleBoosterRecord;
    static void writeDefaults(Record& r) {
        r.gain = 5.0f;
        r.cool = 5.0f;
        r.noiseControl = 5.0f;
    }
};

template <typename T, int B>
class treblebooster : public korModuleFrame<treblebooster<T, B>, treblebooster_traits, T, B> {
    using Frame = korModuleFrame<treblebooster, treblebooster_traits, T, B>;

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<treblebooster>> controlTable() {
        using namespace treble;
        using C = korFrame::Control<treblebooster>;
        using K = korControlKind;
        using R = korTrebleBoosterRecord;
        // Static storage keeps the table alive behind the returned span.
        static constexpr C k[] = {
            {.id = kIdGain, .kind = K::Float, .field = offsetof(R, gain), .apply = &treblebooster::onGain},
            {.id = kIdCool, .kind = K::Float, .field = offsetof(R, cool), .apply = &treblebooster::onCool},
            {.id = kIdNoise, .kind = K::Float, .field = offsetof(R, noiseControl), .apply = &treblebooster::onNoise},
        };
        return k;
    }

    void onPrepare() {
        const T fs = static_cast<T>(this->getSampleRate());
        m_section[0].setHighPass(fs, T(1000), T(0.5));
        m_section[1].setHighShelf(fs, T(10000), T(-8), T(0.7));
        m_section[2].setHighShelf(fs, T(10000), T(-8), T(0.7));
        m_section[3].setLowPass(fs, std::min(T(1000), T(0.49) * fs), T(0.7));
        // The replay comes last because the handlers change only frequency, gain or level, while
        // the type, sample rate and Q come from the calls above. With the default knobs it moves
        // the high pass from 1000 to 500 Hz.
        this->replayControls({treble::kIdGain, treble::kIdCool, treble::kIdNoise});
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* s) {
            for (int32_t i = 0; i < frames; ++i) {
                T y = s[i];
                // The sections run in series, one sample through all four before the next; c goes
                // along because the same four objects serve every channel.
                for (korcGenfilter<T, B>& f : m_section) y = f.tickBiquad(y, c);
                s[i] = y;
            }
        });
    }

private:
    // Boost in dB: cool + 2 gain + 16.
    void onGain(int32_t) {
        // With both knobs at 5 this is 5 + 10 + 16 = 31 dB; over the 0..10 ranges it runs from 16
        // to 46 dB.
        const float b = this->usedFloat(treble::kIdCool) + 2.0f * this->usedFloat(treble::kIdGain) + 16.0f;
        m_section[0].setLevel(korLevelToGain(static_cast<T>(b)));
    }
    void onCool(int32_t) {
        const T v = static_cast<T>(this->usedFloat(treble::kIdCool));
        // The corner runs from 300 Hz at 0 to 700 Hz at 10, and each shelf takes -0.75 per step,
        // so -3.75 at 5.
        m_section[0].setFrequency(T(300) + T(40) * v);
        m_section[1].setGain(T(-0.75) * v);
        m_section[2].setGain(T(-0.75) * v);
        // The boost also contains the cool value, so gain is sent again with its own value to have
        // the level worked out anew.
        this->setParameterFloat(treble::kIdGain, this->usedFloat(treble::kIdGain));
    }
    void onNoise(int32_t) {
        const double v = static_cast<double>(this->usedFloat(treble::kIdNoise));
        // Exponential and falling: about 8034 Hz at 0, 1793 Hz at 5 and 400 Hz at 10, so a higher
        // setting removes more treble.
        m_section[3].setFrequency(static_cast<T>(400.0 * std::exp(3.0 * (1.0 - 0.1 * v))));
    }

    korcGenfilter<T, B> m_section[4];
};

KOR_MODULE_REGISTER(treblebooster);
