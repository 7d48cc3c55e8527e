// Level meters: utl_levels (one level adjustment for both channels) and
// utl_stereo_levels (one per channel). Each multiplies the signal by its
// adjustment's gain, keeps a peak level per channel of the adjusted signal
// (instant rise, a release of 0.9 per 1024 samples at 44.1 kHz, the same
// fall per unit of time at any block length, flushed to 0 once tiny) and the largest input sample
// since the last reset, taken before the gain, so that the panel's learn
// maps that sample to 0 dB without feeding back on itself.
#pragma once
#include <cmath>
#include <cstddef>
#include <span>

#include "modules/frame/korModuleFrame.h"
#include "modules/tools/korToolLevels.h"

struct korLevelsRecord {
    float levelAdjustDb;  // id 28
    uint8_t reserved[64];
};
static_assert(sizeof(korLevelsRecord) == 68, "the level meter payload is 68 bytes");

struct korStereoLevelsRecord {
    float levelAdjustDb[2];  // ids 28 and 229
    uint8_t reserved[64];
};
static_assert(sizeof(korStereoLevelsRecord) == 72, "the stereo level meter payload is 72 bytes");

namespace levels {
constexpr int32_t kIdAdjust = 28, kIdAdjust2 = 229, kIdLevelLeft = 129, kIdLevelRight = 130, kIdResetMax = 131,
                  kIdMax = 133, kIdMax2 = 134;
}

struct korLevelsTraits : korTraitsDefaults {
    static constexpr int32_t kCategory = KOR_CATEGORY_TOOLS;
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_STEREO;
};
struct utl_levels_traits : korLevelsTraits {
    static constexpr const char* kName = "utl_levels";
    static constexpr const char* kPanel = "utl_levels_gui";
    static constexpr int32_t kAdjustments = 1;
    using Record = korLevelsRecord;
    static void writeDefaults(Record& r) { r.levelAdjustDb = 0.0f; }
};
struct utl_stereo_levels_traits : korLevelsTraits {
    static constexpr const char* kName = "utl_stereo_levels";
    static constexpr const char* kPanel = "utl_stereo_levels_gui";
    static constexpr int32_t kAdjustments = 2;
    using Record = korStereoLevelsRecord;
    static void writeDefaults(Record& r) { r.levelAdjustDb[0] = r.levelAdjustDb[1] = 0.0f; }
};

// Both meters: Traits::kAdjustments gains and input maxima (1: shared by
// both channels, 2: one per channel), two levels.
template <typename D, typename Traits, typename T, int B>
class korLevelMeter : public korModuleFrame<D, Traits, T, B> {
    using Frame = korModuleFrame<D, Traits, T, B>;
    static constexpr int32_t kN = Traits::kAdjustments;

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<D>> controlTable() {
        using namespace levels;
        using C = korFrame::Control<D>;
        using K = korControlKind;
        static constexpr C both[] = {
            {.id = kIdAdjust, .kind = K::Float, .field = 0, .apply = &D::onAdjust, .smooth = korSmooth::Decibel},
            {.id = kIdAdjust2, .kind = K::Float, .field = 4, .apply = &D::onAdjust, .smooth = korSmooth::Decibel},
            {.id = kIdLevelLeft, .kind = K::Command, .command = &D::refuse, .getter = &D::getLevel},
            {.id = kIdLevelRight, .kind = K::Command, .command = &D::refuse, .getter = &D::getLevel},
            {.id = kIdResetMax, .kind = K::Command, .command = &D::resetMax, .getter = &D::getNothing},
            {.id = kIdMax, .kind = K::Command, .command = &D::refuse, .getter = &D::getMax},
            {.id = kIdMax2, .kind = K::Command, .command = &D::refuse, .getter = &D::getMax},
        };
        static constexpr C mono[] = {both[0], both[2], both[3], both[4], both[5]};
        if constexpr (kN == 2)
            return both;
        else
            return mono;
    }

    void onPrepare() {
        if constexpr (kN == 2)
            this->replayControls({levels::kIdAdjust, levels::kIdAdjust2});
        else
            this->replayControls({levels::kIdAdjust});
        this->setParameterBool(levels::kIdResetMax, true);
        m_level[0] = m_level[1] = T(0);
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (!buffers) return;
        const int32_t n = channels < 2 ? 1 : 2;
        for (int32_t c = 0; c < n; ++c) {
            const int32_t a = kN == 2 ? c : 0;
            T* s = buffers->buffers[c].template data<T>();
            T peak = T(0);
            if (s) {
                const T g = m_gain[a];
                T top = m_maxInput[a];
                for (int32_t i = 0; i < frames; ++i) {
                    const T x = s[i];
                    if (x > top) top = x;
                    const T y = x * g;
                    const T u = std::fabs(y);
                    if (u > peak) peak = u;
                    s[i] = y;
                }
                m_maxInput[a] = top;
            }
            const T d = decayFor(frames);
            m_level[c] = peak > m_level[c] ? peak : korFlush((T(1) - d) * peak + d * m_level[c]);
        }
        if (n == 1) m_level[1] = m_level[0];
    }

    T gain(int32_t a) const { return m_gain[a]; }

private:
    friend Frame;
    // The release of a block of `frames` samples at the module's rate: 0.9
    // per 1024 samples at 44.1 kHz (the engine meters' pace), kept until
    // the block length or the rate changes.
    T decayFor(int32_t frames) {
        const float rate = this->getSampleRate();
        if (frames != m_decayFrames || rate != m_decayRate) {
            m_decayFrames = frames;
            m_decayRate = rate;
            const double r = rate > 0.0f && std::isfinite(rate) ? static_cast<double>(rate) : 44100.0;
            m_decay = static_cast<T>(std::pow(static_cast<double>(0.9f), static_cast<double>(frames) / 1024.0 * 44100.0 / r));
        }
        return m_decay;
    }
    int32_t m_decayFrames = -1;
    float m_decayRate = 0.0f;
    T m_decay = T(0.9f);
    void onAdjust(int32_t id) {
        const int32_t a = id == levels::kIdAdjust2 ? 1 : 0;
        m_gain[a] = korToolLevelGain<T>(this->storedFloat(id));
    }
    bool refuse(int32_t, float, int32_t, bool) { return false; }
    bool getNothing(int32_t, float*, int32_t*, bool*) { return false; }
    bool resetMax(int32_t, float, int32_t, bool) {
        m_maxInput[0] = m_maxInput[1] = T(0);
        return true;
    }
    bool getLevel(int32_t id, float* f, int32_t*, bool*) {
        if (f) *f = korToolLevelDb(m_level[id == levels::kIdLevelRight ? 1 : 0]);
        return true;
    }
    bool getMax(int32_t id, float* f, int32_t*, bool*) {
        if (f) *f = korToolLevelDb(m_maxInput[id == levels::kIdMax2 ? 1 : 0]);
        return true;
    }

    T m_gain[2] = {T(1), T(1)};
    T m_level[2] = {T(0), T(0)};
    T m_maxInput[2] = {T(0), T(0)};
};

template <typename T, int B>
class utl_levels : public korLevelMeter<utl_levels<T, B>, utl_levels_traits, T, B> {
public:
    using korLevelMeter<utl_levels, utl_levels_traits, T, B>::korLevelMeter;
};
template <typename T, int B>
class utl_stereo_levels : public korLevelMeter<utl_stereo_levels<T, B>, utl_stereo_levels_traits, T, B> {
public:
    using korLevelMeter<utl_stereo_levels, utl_stereo_levels_traits, T, B>::korLevelMeter;
};

