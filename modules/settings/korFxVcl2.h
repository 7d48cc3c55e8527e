// fx_vcl2: a two-channel valve opto compressor. No modelling of its own:
// it keeps and reports its controls and passes the audio unchanged, and its
// two meters show each channel's RMS level on a VU scale.
//
// Control laws kept for the panel's read-outs: a threshold knob c (0..10,
// as 0.1 c held to 0..1) gives the factor exp(2 ln 0.2 (1 - 0.1 c)) (0.04
// at 0, 1.0 at 10); a gain knob 0.01 plus the same. Meters 251 and 252:
// while the channel's VU switch (253, 254) is on, its RMS level (a running
// mean square over about 300 ms) in dB through the VU scale below; 0 while
// it is off (the control stage is not modelled).
#pragma once
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "modules/settings/korSettingsModule.h"

namespace vcl2 {
constexpr int32_t kIdMeter1 = 251, kIdVu1 = 253, kIdMode1 = 255, kIdThreshold1 = 276, kIdGain1 = 278;
// The VU scale: dB to needle position (-20 dB at the left stop, 0 dB at
// 0.655, +3 dB at the right stop; linear between points, held at both ends).
struct VuPoint {
    float db, position;
};
inline constexpr VuPoint kVuScale[14] = {{-20.0f, 0.0f},  {-15.0f, 0.05f}, {-10.0f, 0.16f}, {-7.0f, 0.26f},
                                         {-6.0f, 0.30f},  {-5.0f, 0.345f}, {-4.0f, 0.39f},  {-3.0f, 0.44f},
                                         {-2.0f, 0.50f},  {-1.0f, 0.575f}, {0.0f, 0.655f},  {1.0f, 0.765f},
                                         {2.0f, 0.88f},   {3.0f, 1.0f}};
inline float vuPosition(float db) {
    if (!(db > kVuScale[0].db)) return kVuScale[0].position;
    for (size_t i = 1; i < std::size(kVuScale); ++i)
        if (db <= kVuScale[i].db) {
            const VuPoint a = kVuScale[i - 1], b = kVuScale[i];
            return a.position + (b.position - a.position) * (db - a.db) / (b.db - a.db);
        }
    return kVuScale[std::size(kVuScale) - 1].position;
}
inline double knobLaw(float stored) {
    const double c = std::clamp(0.1 * static_cast<double>(sanitizeSample(stored)), 0.0, 1.0);
    return std::exp(2.0 * std::log(0.2) * (1.0 - c));
}
constexpr double kRmsSeconds = 0.3;
}  // namespace vcl2

struct fx_vcl2_traits : korTraitsDefaults {
    static constexpr const char* kName = "fx_vcl2";
    static constexpr int32_t kCategory = KOR_CATEGORY_EFFECTS;
    static constexpr const char* kPanel = "fx_vcl2_gui";
    // VU switches, modes, thresholds, gains of channels 1 and 2
    static constexpr korSettingSlot kSlots[] = {korSwitch(253), korSwitch(254), korSwitch(255), korSwitch(256),
                                                korKnob(276),   korKnob(277),   korKnob(278),   korKnob(279)};
    using Record = korSettingsRecord<std::size(kSlots)>;
    static void writeDefaults(Record& r) { korWriteSettingDefaults(r, kSlots); }
};
static_assert(sizeof(fx_vcl2_traits::Record) == 32, "the fx_vcl2 record is 32 bytes");

template <typename T, int B>
class fx_vcl2 : public korModuleFrame<fx_vcl2<T, B>, fx_vcl2_traits, T, B> {
    using Frame = korModuleFrame<fx_vcl2, fx_vcl2_traits, T, B>;

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<fx_vcl2>> controlTable() {
        using C = korFrame::Control<fx_vcl2>;
        using K = korControlKind;
        static constexpr C k[] = {
            {.id = 251, .kind = K::ReadFloat, .readout = &fx_vcl2::meter},
            {.id = 252, .kind = K::ReadFloat, .readout = &fx_vcl2::meter},
            {.id = 253, .kind = K::Switch, .field = 0},
            {.id = 254, .kind = K::Switch, .field = 4},
            {.id = 255, .kind = K::Switch, .field = 8},
            {.id = 256, .kind = K::Switch, .field = 12},
            {.id = 276, .kind = K::Float, .field = 16},
            {.id = 277, .kind = K::Float, .field = 20},
            {.id = 278, .kind = K::Float, .field = 24},
            {.id = 279, .kind = K::Float, .field = 28},
        };
        return k;
    }

    void onPrepare() {
        m_rmsCoefficient = 1.0 - std::exp(-1.0 / (vcl2::kRmsSeconds * static_cast<double>(this->getSampleRate())));
        for (auto& ms : m_meanSquare) ms.store(0.0f, std::memory_order_relaxed);
    }

    // The audio passes unchanged; the meters follow each channel's RMS.
    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        const double a = m_rmsCoefficient;
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* s) {
            double ms = static_cast<double>(m_meanSquare[c].load(std::memory_order_relaxed));
            for (int32_t i = 0; i < frames; ++i) {
                const double x = static_cast<double>(s[i]);
                ms += a * (x * x - ms);
            }
            if (!(ms >= 1e-30) || !std::isfinite(ms)) ms = 0.0;
            m_meanSquare[c].store(static_cast<float>(ms), std::memory_order_relaxed);
        });
    }

    // The threshold factor and the gain factor of a channel (0 or 1).
    double thresholdFactor(int c) { return vcl2::knobLaw(this->storedFloat(vcl2::kIdThreshold1 + (c & 1))); }
    double gainFactor(int c) { return 0.01 + vcl2::knobLaw(this->storedFloat(vcl2::kIdGain1 + (c & 1))); }

private:
    float meter(int32_t id) {
        const int c = id == vcl2::kIdMeter1 ? 0 : 1;
        if (this->m_record.slot[c] != static_cast<uint32_t>(KOR_TRUE)) return 0.0f;  // VU switch off
        const double ms = static_cast<double>(m_meanSquare[c].load(std::memory_order_relaxed));
        if (!(ms > 0.0)) return vcl2::vuPosition(-3.4028235e38f);
        return vcl2::vuPosition(static_cast<float>(8.656 * 0.5 * std::log(ms)));
    }

    double m_rmsCoefficient = 0.0;
    std::atomic<float> m_meanSquare[2] = {0.0f, 0.0f};
};
