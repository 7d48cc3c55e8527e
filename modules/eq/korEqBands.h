// The parametric equalisers' bands, written once: the stored record of an
// N-band equaliser, the bank of filter sections with its two switches per
// band, and the module template that gives the control table, the
// preparation and the in-place process.
//
//   Sections  1: one section serves both channels (its state of channel c);
//             2: one section per channel, each using its channel-0 state.
//   Centred   the shelf codes 2 and 3 design the centred shelves 8 and 9.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcGenfilter.h"

// One band as stored: the section settings and 16 bytes never read.
struct korEqBandRecord {
    korcFilterSettings settings;
    uint8_t unused[16];
};
static_assert(sizeof(korEqBandRecord) == 36, "a stored band record is 36 bytes");
static_assert(offsetof(korEqBandRecord, settings) == 0);

// An N-band equaliser's payload: enable codes, second-order codes, band
// records, reserved bytes.
template <int N, int Reserved>
struct korEqRecord {
    int32_t iFilterEnabled[N];
    int32_t iSecondOrder[N];
    korEqBandRecord band[N];
    uint8_t reserved[Reserved];
};

// The control ids of one band: frequency, gain, Q, type, enable, second order.
struct korEqBandIds {
    int32_t frequency, gain, q, type, enable, secondOrder;
};
inline constexpr korEqBandIds korEqIds[8] = {
    {11, 12, 13, 14, 61, 73},  {15, 16, 17, 18, 62, 74},  {64, 65, 66, 67, 63, 75},
    {77, 78, 79, 80, 76, 81},  {83, 84, 85, 86, 82, 87},  {89, 90, 91, 92, 88, 93},
    {95, 96, 97, 98, 94, 99},  {101, 102, 103, 104, 100, 105},
};

// Default band values: frequency in Hz, gain 0 dB, Q 0.7, level 0 dB, type 1.
template <int N, int R>
inline void korEqWriteBand(korEqRecord<N, R>& r, int band, float hz) {
    r.iFilterEnabled[band] = 0;
    r.iSecondOrder[band] = KOR_TRUE;
    korcFilterSettings& s = r.band[band].settings;
    s.frequency = hz;
    s.gain = 0.0f;
    s.Q = 0.7f;
    s.levelDb = 0.0f;
    s.kind = 1;
}

// A section designed from its record at the module's rate. A flat record
// keeps the module's rate too (the flat design moves the section to
// 44100 Hz), so a band later given a kind is designed at the rate it runs at.
template <typename T, int B>
inline void korEqPrepareSection(korcGenfilter<T, B>& f, T rate, const korcFilterSettings& settings) {
    f.sampleRate = rate;  // without designing
    f.setStruct(settings);
    if (f.sampleRate != rate) {
        f.sampleRate = rate;
        f.bValid = false;
        f.design();
    }
}

// The in-place process frame of the equalisers: body(samples, channel) for
// channel 0, and channel 1 of a stereo block.
template <typename T, typename Body>
inline void korEqForChannels(korcChannelBuffers* buffers, int32_t frames, int32_t channels, Body&& body) {
    if (!buffers || frames <= 0) return;
    const int32_t n = channels < 2 ? 1 : 2;
    for (int32_t c = 0; c < n; ++c)
        if (T* x = buffers->buffers[c].template data<T>()) body(x, c);
}

template <typename D, typename Traits, typename T, int B, int N, int Sections, bool Centred>
class korEqModule : public korModuleFrame<D, Traits, T, B> {
    using Frame = korModuleFrame<D, Traits, T, B>;
    using Record = typename Traits::Record;
    static_assert(N >= 1 && N <= 8 && (Sections == 1 || Sections == 2));

public:
    using Frame::Frame;
    using Control = korFrame::Control<D>;

    // The kind a stored type code designs.
    static int32_t kindOf(int32_t code) {
        if (Centred && code == 2) return 8;
        if (Centred && code == 3) return 9;
        return code;
    }

    static std::span<const Control> controlTable() {
        static const std::array<Control, N * 6> table = [] {
            std::array<Control, N * 6> t{};
            for (int b = 0; b < N; ++b) {
                const korEqBandIds& id = korEqIds[b];
                const int32_t at = static_cast<int32_t>(offsetof(Record, band) + sizeof(korEqBandRecord) * b);
                const int32_t en = static_cast<int32_t>(offsetof(Record, iFilterEnabled) + 4 * b);
                const int32_t so = static_cast<int32_t>(offsetof(Record, iSecondOrder) + 4 * b);
                auto apply = &korEqModule::applyBand;
                Control* row = &t[static_cast<size_t>(b) * 6];
                row[0] = {.id = id.frequency, .kind = korControlKind::Float, .field = at + 0, .apply = apply,
                          .along = &korFrequencyOctaves, .back = &korOctavesFrequency};
                row[1] = {.id = id.gain, .kind = korControlKind::Float, .field = at + 4, .apply = apply};
                row[2] = {.id = id.q, .kind = korControlKind::Float, .field = at + 8, .apply = apply};
                row[3] = {.id = id.type, .kind = korControlKind::Int, .field = at + 16, .apply = apply};
                row[4] = {.id = id.enable, .kind = korControlKind::Switch, .field = en, .apply = apply};
                row[5] = {.id = id.secondOrder, .kind = korControlKind::Switch, .field = so, .apply = apply};
            }
            return t;
        }();
        return table;
    }

    void onPrepare() {
        const T rate = static_cast<T>(this->getSampleRate());
        const Record& r = this->record();
        for (int b = 0; b < N; ++b) {
            bSecondOrder[b] = r.iSecondOrder[b] == KOR_TRUE;
            bFilterEnabled[b] = r.iFilterEnabled[b] == KOR_TRUE;
            for (int s = 0; s < Sections; ++s) {
                korcGenfilter<T, B>& f = m_filter[b * Sections + s];
                korEqPrepareSection(f, rate, r.band[b].settings);
                if (Centred) f.setType(kindOf(r.band[b].settings.kind));
            }
        }
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        korEqForChannels<T>(buffers, frames, channels, [&](T* x, int32_t c) {
            // The active bands in series, per sample: band k of sample i
            // overlaps with band k-1 of sample i+1 (the recursions of
            // different bands are independent).
            korcGenfilter<T, B>* active[N];
            bool second[N];
            int count = 0;
            for (int b = 0; b < N; ++b) {
                if (!bFilterEnabled[b]) continue;
                active[count] = &m_filter[b * Sections + (Sections == 2 ? c : 0)];
                second[count++] = bSecondOrder[b];
            }
            if (count == 0) return;
            const int sc = Sections == 2 ? 0 : c;
            for (int32_t i = 0; i < frames; ++i) {
                T v = x[i];
                for (int k = 0; k < count; ++k)
                    v = second[k] ? active[k]->tickBiquad(v, sc) : active[k]->tickFirstOrder(v, sc);
                x[i] = v;
            }
        });
    }

    // Section s of band b (tests and analysis).
    const korcGenfilter<T, B>& section(int b, int s = 0) const { return m_filter[b * Sections + s]; }

protected:
    // A band switched off is not redesigned while its frequency, gain or Q
    // moves (nothing hears it): the move's last step designs it, and a band
    // switched on during a move takes the move where it stands (the frame
    // stages the moving controls again after the switch's hook).
    void applyBand(int32_t id) {
        const Record& r = this->record();
        for (int b = 0; b < N; ++b) {
            const korEqBandIds& ids = korEqIds[b];
            const korcFilterSettings& st = r.band[b].settings;
            const bool shape = id == ids.frequency || id == ids.gain || id == ids.q;
            if (shape && !bFilterEnabled[b] && this->controlMoving(id)) continue;
            for (int s = 0; s < Sections; ++s) {
                korcGenfilter<T, B>& f = m_filter[b * Sections + s];
                if (id == ids.frequency) f.setFrequency(static_cast<T>(st.frequency));
                else if (id == ids.gain) f.setGain(static_cast<T>(st.gain));
                else if (id == ids.q) f.setQ(static_cast<T>(st.Q));
                else if (id == ids.type) f.setType(kindOf(st.kind));
            }
            if (id == ids.enable) bFilterEnabled[b] = r.iFilterEnabled[b] == KOR_TRUE;
            if (id == ids.secondOrder) bSecondOrder[b] = r.iSecondOrder[b] == KOR_TRUE;
        }
    }

    bool bFilterEnabled[N] = {};
    bool bSecondOrder[N] = {};
    korcGenfilter<T, B> m_filter[N * Sections];
};
