// What the tap-bank reverbs (fx_02, reverb_2) share, and the ambience
// effect uses of it (filter slots, mix, retune): the head of their records,
// the module layer with the predelay lines, the two reverb channels, the
// three character sections (filter pages, stage map) and the length, wet and
// predelay controls; lines sized from a time. The tap bank itself (taps,
// retune curve, per-sample steps) is korcReverbchannel's.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "modules/eq/korEqBands.h"
#include "modules/frame/korDelayFade.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcDelayline.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcReverbchannel.h"

// Longest predelay or echo line: two seconds at the rate in use.
inline constexpr double korReverbMaxLineSeconds = 2.0;

// Storage for the longest line at a rate, made at prepare: a time set
// later (on the audio thread too) allocates nothing.
template <typename T, int B>
inline void korReverbReserveLine(korcDelayline<T, B>& line, double rate) {
    line.reserve(std::max<int32_t>(korMsToSamples(rate, korReverbMaxLineSeconds * 1000.0, INT32_MAX), 4));
}

// A line of the longest time (two seconds) at the rate, silent, and its
// fade at rest (idle at a time of 0): what korReverbMoveLine positions.
template <typename T, int B>
inline void korReverbOpenLine(korcDelayline<T, B>& line, korDelayFade<T, B>& fade, double rate) {
    korReverbReserveLine(line, rate);
    line.setLength(std::max<int32_t>(korMsToSamples(rate, korReverbMaxLineSeconds * 1000.0, INT32_MAX), 4));
    fade.reset(rate, true);
}

// A line delaying by a time: |trunc(rate x ms x 0.001)| samples held to two
// seconds (a time that is not a number gives 0: the input passes), at once
// when `jump`, else crossing from the time before.
template <typename T, int B>
inline void korReverbMoveLine(korcDelayline<T, B>& line, korDelayFade<T, B>& fade, double rate, float ms, bool jump) {
    const int32_t most = korMsToSamples(rate, korReverbMaxLineSeconds * 1000.0, INT32_MAX);
    const int32_t n = korMsToSamples(rate, static_cast<double>(sanitizeSample(ms)), most);
    fade.moveTo(line, n < 0 ? -n : n, jump);
}

// A stored 36-byte filter slot's named fields: frequency, gain, Q, level
// 0 dB, kind (the 16 spare bytes stay as they are).
inline void korReverbWriteSlot(korEqBandRecord& slot, float hz, float dB, float q, int32_t kind) {
    slot.settings = korcFilterSettings{hz, dB, q, 0.0f, kind};
}

// The three character sections, each with its state per channel, designed
// from three 36-byte filter slots of the module's record.
template <typename T, int B>
struct korReverbCharacter {
    korcGenfilter<T, B> section[3];

    void prepare(T rate, const korEqBandRecord* slots) {
        for (int i = 0; i < 3; ++i) korEqPrepareSection(section[i], rate, korHeldFilter(slots[i].settings));
    }
    inline T tick(T x, int c) {
        x = section[0].tickBiquad(x, c);
        x = section[1].tickBiquad(x, c);
        return section[2].tickBiquad(x, c);
    }
    // The detail dialog's picture: the tap pictures, an arrow, then the three
    // character pages ("Character 1 control" ...).
    int32_t tweakStages(Ux_tweakModuleDialog& d, korEqBandRecord* slots) {
        d.iCurrentColumn++;
        d.addPicture("tweak_taps.png", "Allpass taps", -1, -1);
        d.addPicture("tweak_taps.png", "Comb taps", -1, -1);
        d.iCurrentColumn++;
        d.addPicture("tweak_arrow_right.png", "", -1, -1);
        d.iCurrentColumn++;
        static const char* const labels[3] = {"Character 1 control", "Character 2 control", "Character 3 control"};
        for (int i = 0; i < 3; ++i) d.addGenfilter(&slots[i].settings, &section[i], 1, labels[i], 0);
        return 1;
    }
    // Filter page `index` (0..2) gets its record and live section; any other
    // index does nothing.
    void tweakPage(Ux_korTweakPage* page, int32_t index, korEqBandRecord* slots) {
        if (index < 0 || index > 2) return;
        korHandGenfilterPage(page, &slots[index].settings, &section[index], 1, 0);
    }
};

// The wet and dry weights of a wet share in percent, formed in single
// precision (0 and 100 give exact weights in both instances). A damaged
// share far outside 0..100 is held to +-100000 %.
template <typename T>
inline void korReverbWetDry(float percent, T& wet, T& dry) {
    const float w = korHeld(percent, -1e5f, 1e5f) * 0.01f;
    wet = static_cast<T>(w);
    dry = static_cast<T>(1.0f - w);
}

// Both channels' taps retuned for a length (the sanitised stored value).
template <typename T, int B>
inline void korReverbRetune(korcReverbchannel<T, B>* channels, float length) {
    channels[0].retune(length);
    channels[1].retune(length);
}

// The head both tap-bank reverb records begin with (120 bytes).
struct korReverbRecordHead {
    float fLength;      // 0..3000 (id 24)
    float fWetPercent;  // id 162
    float fPredelayMs;  // id 140
    korEqBandRecord character[3];
};
static_assert(sizeof(korReverbRecordHead) == 120 && offsetof(korReverbRecordHead, character) == 12);

// The module layer of the tap-bank reverbs. The record's first member is
// `head`; the module adds its own controls to controlRows(), calls
// prepareReverb in its onPrepare and runs its own per-sample loop over
// m_predelay, m_channel, m_character, m_wet and m_dry.
template <typename D, typename Traits, typename T, int B>
class korTapReverbModule : public korModuleFrame<D, Traits, T, B> {
    using Frame = korModuleFrame<D, Traits, T, B>;

public:
    using Frame::Frame;
    static constexpr int32_t kIdLength = 24;
    static constexpr int32_t kIdWet = 162;
    static constexpr int32_t kIdPredelay = 140;

    // The rows of the three shared controls.
    static constexpr std::array<korFrame::Control<D>, 3> reverbRows() {
        using K = korControlKind;
        using R = typename Traits::Record;
        return {{
            {.id = kIdLength, .kind = K::Float, .field = offsetof(R, head.fLength), .apply = &D::onLength},
            {.id = kIdWet, .kind = K::Float, .field = offsetof(R, head.fWetPercent), .apply = &D::onWet, .smooth = korSmooth::Linear},
            {.id = kIdPredelay, .kind = K::Float, .field = offsetof(R, head.fPredelayMs), .apply = &D::onPredelay},
        }};
    }

    int32_t tweakStages(Ux_tweakModuleDialog& d) { return m_character.tweakStages(d, head().character); }
    void OnTweakGenfilter(Ux_korTweakPage* page, int32_t index) override {
        m_character.tweakPage(page, index, head().character);
    }
    void OnUnprepare() override {
        m_bLines = false;
        for (korcDelayline<T, B>& line : m_predelay) line.setLength(0);
    }
    // The pre-delay: the room is heard only after it.
    int32_t getHeldSamples() override {
        int32_t n = 0;
        for (const korDelayFade<T, B>& fade : m_predelayFade) n = std::max(n, fade.held());
        return m_bLines ? n : 0;
    }

    void onLength(int32_t) { korReverbRetune(m_channel, korStored(head().fLength)); }
    void onWet(int32_t) { korReverbWetDry(head().fWetPercent, m_wet, m_dry); }
    // The lines exist from a prepare to the next unprepare; before, a time is
    // only stored. The frame moves the time; each line crosses to it.
    void onPredelay(int32_t) {
        if (!m_bLines) return;
        for (int c = 0; c < 2; ++c)
            korReverbMoveLine(m_predelay[c], m_predelayFade[c], static_cast<double>(this->getSampleRate()),
                              head().fPredelayMs, !this->controlsMove());
    }

protected:
    korReverbRecordHead& head() { return this->record().head; }
    // The character sections, both channels' taps (channel c with spread c,
    // feedback 0.3 x length x 0.001 until the length is replayed), the
    // predelay lines and the mix.
    void prepareReverb(T rate) {
        m_character.prepare(rate, head().character);
        for (int c = 0; c < 2; ++c)
            m_channel[c].prepare(rate, static_cast<T>(korStored(head().fLength)) * static_cast<T>(0.001f), T(c));
        for (int c = 0; c < 2; ++c) korReverbOpenLine(m_predelay[c], m_predelayFade[c], static_cast<double>(rate));
        m_bLines = true;
        onPredelay(kIdPredelay);
        onWet(kIdWet);
    }

    korcDelayline<T, B> m_predelay[2];
    korDelayFade<T, B> m_predelayFade[2];
    korcReverbchannel<T, B> m_channel[2];
    korReverbCharacter<T, B> m_character;
    T m_wet = T(0);
    T m_dry = T(1);
    bool m_bLines = false;
};
