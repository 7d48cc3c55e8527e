// The multi-tap echo of delay (4 taps) and delay2 (2 taps): a chain of equal
// one-second lines whose taps carry the input delayed by 1..N times the delay
// time; every delayed tap passes its own modulated voice block, the last tap
// feeds the head of the chain, and every tap (the direct one too) is scaled
// by its level and shaped by its pair of filter sections before the sum is
// blended with the dry input. Tap tempo sets the time from two presses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "modules/frame/korDelayFade.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcDelayline.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcVoice.h"

struct korDelayFilterSlot {
    korcFilterSettings filter;
    uint8_t reserved[16];
};
static_assert(sizeof(korDelayFilterSlot) == 36);

struct korMultiTapDelayRecord {
    float level[5];  // 0..1
    float feedback;  // 0..10
    float timeMs;    // 1..1000
    korDelayFilterSlot first[5];
    korDelayFilterSlot second[5];
    float depth;  // 0..10
    float mix;    // percent
    uint8_t reserved[64];
};
static_assert(sizeof(korMultiTapDelayRecord) == 460, "the multi-tap delay record is 460 bytes");
static_assert(offsetof(korMultiTapDelayRecord, first) == 28 && offsetof(korMultiTapDelayRecord, second) == 208 &&
              offsetof(korMultiTapDelayRecord, depth) == 388 && offsetof(korMultiTapDelayRecord, mix) == 392);

inline constexpr int32_t kIdDelayMix = 141;
inline constexpr int32_t kIdDelayFeedback = 142;
inline constexpr int32_t kIdDelayDepth = 144;
inline constexpr int32_t kIdDelayTime = 190;
inline constexpr int32_t kIdDelayTap0 = 191;
inline constexpr int32_t kIdDelayTapTempo = 197;

// The defaults of taps 0..taps: level 0.25^k, low passes at 16000 x 0.5^k Hz,
// high passes at 40 x 1.5^k Hz; feedback 3, 300 ms, depth 1.5, mix 25 %.
inline void korMultiTapDelayDefaults(korMultiTapDelayRecord& r, int taps) {
    float level = 1.0f, low = 16000.0f, high = 40.0f;
    for (int k = 0; k <= taps && k < 5; ++k) {
        r.level[k] = level;
        r.first[k].filter = {low, 0.0f, 0.7f, 0.0f, 4};
        r.second[k].filter = {high, 0.0f, 0.7f, 0.0f, 5};
        level *= 0.25f;
        low *= 0.5f;
        high *= 1.5f;
    }
    r.feedback = 3.0f;
    r.timeMs = 300.0f;
    r.depth = 1.5f;
    r.mix = 25.0f;
}

template <typename D, typename Traits, typename T, int B, int N>
class korMultiTapDelay : public korModuleFrame<D, Traits, T, B> {
    using Frame = korModuleFrame<D, Traits, T, B>;
    static_assert(N >= 1 && N <= 4);

public:
    using Frame::Frame;
    static constexpr int kTaps = N;

    static std::span<const korFrame::Control<D>> controlTable() {
        using C = korFrame::Control<D>;
        using K = korControlKind;
        using R = korMultiTapDelayRecord;
        static constexpr C k[] = {
            {.id = kIdDelayMix, .kind = K::Float, .field = offsetof(R, mix), .apply = &korMultiTapDelay::onMix, .smooth = korSmooth::Linear},
            {.id = kIdDelayFeedback, .kind = K::Float, .field = offsetof(R, feedback),
             .apply = &korMultiTapDelay::onFeedback},
            {.id = kIdDelayDepth, .kind = K::Float, .field = offsetof(R, depth), .apply = &korMultiTapDelay::onDepth, .smooth = korSmooth::Linear},
            {.id = kIdDelayTime, .kind = K::Float, .field = offsetof(R, timeMs), .apply = &korMultiTapDelay::onTime},
            {.id = kIdDelayTapTempo, .kind = K::Command, .command = &korMultiTapDelay::onTapTempo,
             .getter = &korMultiTapDelay::getTapTempo},
            tapRow(0), tapRow(1), tapRow(2), tapRow(3),
        };
        return std::span<const C>(k, std::size(k) - (4 - N));
    }

    int32_t tweakStages(Ux_tweakModuleDialog& dialog) {
        static const char* const kFirst[4] = {"Direct tap filter (1st)", "Tap 1 filter (1st)", "Tap 2 filter (1st)",
                                              "Tap 3 filter (1st)"};
        static const char* const kSecond[4] = {"Direct tap filter (2nd)", "Tap 1 filter (2nd)", "Tap 2 filter (2nd)",
                                               "Tap 3 filter (2nd)"};
        for (int k = 0; k < N; ++k) {
            dialog.addGenfilter(&this->m_record.first[k].filter, &m_first[k], 1, kFirst[k], 0);
            dialog.addGenfilter(&this->m_record.second[k].filter, &m_second[k], 1, kSecond[k], 0);
            ++dialog.iCurrentColumn;
        }
        return 1;
    }

    void onPrepare() {
        const T fs = static_cast<T>(this->getSampleRate());
        m_preparedTaps = N;
        m_feedbackState[0] = m_feedbackState[1] = T(0);
        m_lastPressMs = 0;
        this->replayControls({kIdDelayFeedback, kIdDelayMix});
        const korMultiTapDelayRecord& r = this->m_record;
        for (int k = 0; k <= N; ++k) {
            m_level[k] = static_cast<T>(korHeld(r.level[k], -1.0f, 1.0f));
            m_first[k].setSampleRate(fs);
            m_first[k].setStruct(korHeldFilter(r.first[k].filter));
            m_first[k].clearState();
            m_second[k].setSampleRate(fs);
            m_second[k].setStruct(korHeldFilter(r.second[k].filter));
            m_second[k].clearState();
        }
        const float setup[8] = {static_cast<float>(N) * 0.071f + 1.2f, 0.5f * korHeld(r.depth, 0.0f, 10.0f), 0, 0, 0, 0, 0, 0};
        for (int t = 0; t < N; ++t) {
            for (int c = 0; c < 2; ++c) {
                m_line[c][t].setLength(static_cast<int32_t>(fs));
                m_fade[c][t].reset(static_cast<double>(fs));
            }
            m_voice[t].setup(fs, setup);
        }
        onTime(kIdDelayTime);
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (!buffers || frames <= 0) return;
        const int32_t nch = channels < 2 ? 1 : 2;
        const int n = m_preparedTaps;
        for (int t = 0; t < n; ++t) {
            korcVoice<T, B>& v = m_voice[t];
            if (v.channelCount != nch) {
                const float s = 0.5f * korHeld(this->m_record.depth, 0.0f, 10.0f);
                const T m = static_cast<T>(s > 0.0f ? (s < 1.0f ? s : 1.0f) : 0.0f);
                v.resetChannels(nch, m);
            }
        }
        for (int32_t c = 0; c < nch; ++c) {
            T* x = buffers->buffers[c].template data<T>();
            if (!x) continue;
            // At rest the lines tick as they are; while the time moves they cross.
            bool plain = true;
            for (int t = 0; t < n; ++t) plain = plain && m_fade[c][t].plain();
            if (plain) run<true>(x, frames, c, n);
            else run<false>(x, frames, c, n);
        }
    }

    // The delay in samples of each line (the same for all), 0 before a prepare.
    int32_t delaySamples() const { return m_delaySamples; }
    // The last tap's echo: the taps carry the input 1..N delays late.
    int32_t getHeldSamples() override { return m_preparedTaps * m_delaySamples; }

protected:
    template <bool Plain>
    void run(T* x, int32_t frames, int32_t c, int n) {
        for (int32_t i = 0; i < frames; ++i) {
            T a[5];
            a[0] = x[i] + m_feedbackState[c];
            for (int t = 0; t < n; ++t) {
                if constexpr (Plain) a[t + 1] = m_line[c][t].tick(a[t]);
                else a[t + 1] = m_fade[c][t].tick(m_line[c][t], a[t]);
            }
            for (int t = 0; t < n; ++t) a[t + 1] = m_voice[t].tick(a[t + 1], c);
            m_feedbackState[c] = m_feedbackGain * a[n];
            a[n] = m_feedbackState[c];
            T wet = T(0);
            for (int k = 0; k <= n; ++k) wet += m_second[k].tickBiquad(m_first[k].tickBiquad(m_level[k] * a[k], c), c);
            x[i] = x[i] * m_dryGain + wet * m_wetGain;
        }
    }

    static constexpr korFrame::Control<D> tapRow(int k) {
        return {.id = kIdDelayTap0 + k, .kind = korControlKind::Float,
                .field = static_cast<int32_t>(offsetof(korMultiTapDelayRecord, level) + 4 * k),
                .apply = &korMultiTapDelay::onTap, .store = &tenth, .read = &tenfold};
    }
    static float tenth(float v) { return v * 0.1f; }
    static float tenfold(float v) { return v * 10.0f; }

    void onMix(int32_t) {
        m_wetGain = static_cast<T>(korHeld(this->m_record.mix, 0.0f, 100.0f)) * T(0.01);
        m_dryGain = T(1) - m_wetGain;
    }
    void onFeedback(int32_t) { m_feedbackGain = static_cast<T>(korHeld(this->m_record.feedback, 0.0f, 10.0f)) * T(0.1); }
    void onDepth(int32_t) {
        const T d = static_cast<T>(korHeld(this->m_record.depth, 0.0f, 10.0f)) * T(0.5);
        for (int t = 0; t < m_preparedTaps; ++t) m_voice[t].setDepth(d);
    }
    void onTap(int32_t id) {
        const int k = id - kIdDelayTap0;
        m_level[k] = static_cast<T>(korHeld(this->m_record.level[k], -1.0f, 1.0f));
    }
    // Step D: trunc(ms x fs / 1000), held to 1..line length. The frame moves
    // the time; each line crosses to its new position.
    void onTime(int32_t) {
        const double fs = static_cast<double>(this->getSampleRate());
        for (int t = 0; t < m_preparedTaps; ++t) {
            for (int c = 0; c < 2; ++c) {
                korcDelayline<T, B>& line = m_line[c][t];
                int32_t d = korMsToSamples(fs, static_cast<double>(korStored(this->m_record.timeMs)), line.length);
                if (d < 1) d = 1;
                m_fade[c][t].moveTo(line, d, !this->controlsMove());
                m_delaySamples = d;
            }
        }
    }
    // Two presses under a second apart move the time halfway to their interval.
    bool onTapTempo(int32_t, float, int32_t, bool) {
        const int64_t now = korModuleNowMs();
        const int64_t d = now - m_lastPressMs;
        if (m_lastPressMs != 0 && d >= 0 && d < 1000) {
            const float time = 0.5f * static_cast<float>(d) + 0.5f * korStored(this->m_record.timeMs);
            this->setParameterFloat(kIdDelayTime, time);
            this->reflectPresetOnGUI();  // asks the panel for an asynchronous refresh
        }
        m_lastPressMs = now;
        return true;
    }
    bool getTapTempo(int32_t, float*, int32_t*, bool* b) {
        if (b) *b = true;
        return true;
    }

    int m_preparedTaps = 0;
    korcDelayline<T, B> m_line[2][4];
    korDelayFade<T, B> m_fade[2][4];
    korcVoice<T, B> m_voice[4];
    T m_feedbackGain = T(0);
    T m_level[5] = {};
    T m_feedbackState[2] = {};
    korcGenfilter<T, B> m_first[5];
    korcGenfilter<T, B> m_second[5];
    int64_t m_lastPressMs = 0;
    T m_wetGain = T(0);
    T m_dryGain = T(1);
    int32_t m_delaySamples = 0;
};
