// Stereo delay: each channel delayed by its own short time (up to 150 ms)
// and scaled by its own level; with ambiance each is also dulled and
// attenuated the more, the longer its delay (a first-order low pass at
// 15000 x exp(-0.03 ms) Hz and the gain exp(-0.03 ms)). No dry path, no
// feedback.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include "modules/frame/korDelayFade.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcDelayline.h"
#include "primitives/korModeling/korcGenfilter.h"

struct korStereoDelayRecord {
    float levelDb[2];
    float delayMs[2];
    int32_t ambiance;  // KOR_TRUE on
    uint8_t reserved[136];
};
static_assert(sizeof(korStereoDelayRecord) == 156, "the stereo delay record is 156 bytes");
static_assert(offsetof(korStereoDelayRecord, ambiance) == 16);

namespace {
constexpr int32_t kIdAmbiance = 19;
constexpr int32_t kIdLevelLeft = 129;
constexpr int32_t kIdLevelRight = 130;
constexpr int32_t kIdDelayLeft = 140;
constexpr int32_t kIdDelayRight = 232;
// The distance factor and corner follow the time up to one second (the line
// holds 150 ms); a damaged negative or huge time cannot give a gain above 1
// or a corner of 0 Hz.
constexpr float kMaxDistanceMs = 1000.0f;
}  // namespace

struct stereo_delay_traits : korTraitsDefaults {
    static constexpr const char* kName = "stereo_delay";
    static constexpr int32_t kCategory = KOR_CATEGORY_EFFECTS;
    static constexpr const char* kPanel = "stereo_delay_gui";
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_STEREO;
    using Record = korStereoDelayRecord;
    static void writeDefaults(Record& r) {
        r.levelDb[0] = r.levelDb[1] = 0.0f;
        r.delayMs[0] = r.delayMs[1] = 0.0f;
        r.ambiance = KOR_TRUE;
    }
};

template <typename T, int B>
class stereo_delay : public korModuleFrame<stereo_delay<T, B>, stereo_delay_traits, T, B> {
    using Frame = korModuleFrame<stereo_delay, stereo_delay_traits, T, B>;

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<stereo_delay>> controlTable() {
        using C = korFrame::Control<stereo_delay>;
        using K = korControlKind;
        using R = korStereoDelayRecord;
        static constexpr C k[] = {
            {.id = kIdAmbiance, .kind = K::Switch, .field = offsetof(R, ambiance), .apply = &stereo_delay::onAmbiance},
            {.id = kIdLevelLeft, .kind = K::Float, .field = offsetof(R, levelDb[0]), .apply = &stereo_delay::onLevel, .smooth = korSmooth::Decibel},
            {.id = kIdLevelRight, .kind = K::Float, .field = offsetof(R, levelDb[1]), .apply = &stereo_delay::onLevel, .smooth = korSmooth::Decibel},
            // A time also sets the distance factor and corner: its moves step every sample.
            {.id = kIdDelayLeft, .kind = K::Float, .field = offsetof(R, delayMs[0]), .apply = &stereo_delay::onDelay, .stepEvery = 1},
            {.id = kIdDelayRight, .kind = K::Float, .field = offsetof(R, delayMs[1]), .apply = &stereo_delay::onDelay, .stepEvery = 1},
        };
        return k;
    }

    void onPrepare() {
        const T fs = static_cast<T>(this->getSampleRate());
        for (int c = 0; c < 2; ++c) {
            m_line[c].setLength(static_cast<int32_t>(std::fabs(std::trunc(static_cast<double>(fs) * 0.15))));
            m_fade[c].reset(static_cast<double>(fs));
            m_section[c].setLowPass(fs, std::min(T(15000), static_cast<T>(0.49f) * fs), static_cast<T>(0.5f));
            m_section[c].clearState();
        }
        this->replayControls({kIdDelayLeft, kIdDelayRight, kIdLevelLeft, kIdLevelRight, kIdAmbiance});
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* x) {
            korcDelayline<T, B>& line = m_line[c];
            korDelayFade<T, B>& fade = m_fade[c];
            korcGenfilter<T, B>& section = m_section[c];
            const T gain = m_levelGain[c];
            const T factor = m_distance[c];
            // At rest the line ticks as it is; while its time moves it crosses.
            if (!fade.plain()) {
                moving(x, frames, c);
                return;
            }
            if (m_bAmbiance) {
                for (int32_t i = 0; i < frames; ++i) x[i] = korFlushTiny(section.tickFirstOrder(line.tick(x[i] * gain), 0)) * factor;
            } else {
                for (int32_t i = 0; i < frames; ++i) x[i] = line.tick(x[i] * gain);
            }
        });
    }

    // Each side's delay line (at most 150 ms).
    int32_t getHeldSamples() override { return std::max(m_line[0].length, m_line[1].length); }

private:
    // While the time moves; out of line and cold, so that the loop at rest
    // stays as it was.
    [[gnu::cold, gnu::noinline]] void moving(T* x, int32_t frames, int32_t c) {
        for (int32_t i = 0; i < frames; ++i) {
            const T y = m_fade[c].tick(m_line[c], x[i] * m_levelGain[c]);
            x[i] = m_bAmbiance ? korFlushTiny(m_section[c].tickFirstOrder(y, 0)) * m_distance[c] : y;
        }
    }
    void onAmbiance(int32_t) { m_bAmbiance = this->m_record.ambiance == KOR_TRUE; }
    void onLevel(int32_t id) {
        const int c = id == kIdLevelLeft ? 0 : 1;
        m_levelGain[c] = korLevelToGain(static_cast<T>(korStored(this->m_record.levelDb[c])));
    }
    // D = trunc(fs x ms / 1000) held to 1..line length; a line not yet sized
    // keeps its position. The frame moves the time; the line crosses to each
    // new position (the distance factor and corner follow the moving time).
    void onDelay(int32_t id) {
        const int c = id == kIdDelayLeft ? 0 : 1;
        const float ms = korStored(this->m_record.delayMs[c]);
        korcDelayline<T, B>& line = m_line[c];
        int32_t d = korMsToSamples(static_cast<double>(this->getSampleRate()), static_cast<double>(ms), line.length);
        if (d < 1) d = 1;
        m_fade[c].moveTo(line, d, !this->controlsMove());
        m_distance[c] = static_cast<T>(std::exp(-0.03 * static_cast<double>(korHeld(ms, 0.0f, kMaxDistanceMs))));
        m_section[c].setFrequency(T(15000) * m_distance[c]);
    }

    T m_levelGain[2] = {T(1), T(1)};
    T m_distance[2] = {T(1), T(1)};
    korcGenfilter<T, B> m_section[2];
    korcDelayline<T, B> m_line[2];
    korDelayFade<T, B> m_fade[2];
    bool m_bAmbiance = true;
};

KOR_MODULE_REGISTER(stereo_delay);
