// The octave module (registered by modules/fx_octapus.cpp); the class is
// here so that tests can reach its tracker and divider.
//
// Octave down: per channel, a pitch tracker tunes a narrow band pass onto
// the played fundamental once per analysis frame; a flip-flop toggles at
// accepted rising zero crossings of the band-passed signal, so its square
// wave runs an octave below; the square wave takes the peak level of the
// input, a low pass rounds it, and it is mixed with the untouched input.
//
// When no cycle has been accepted for one analysis frame (the note has
// ended), the square wave's level falls to 0, so silence in gives silence
// out instead of a held constant.
#pragma once
#include <cmath>
#include <cstddef>
#include <span>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korConvolver/korcPitchTracker.h"
#include "primitives/korModeling/korcGenfilter.h"

struct korOctapusRecord {
    float dryDb;     // 40
    float octaveDb;  // 38
    float lowPassHz; // 11
    float lowPassQ;  // 13
    uint8_t reserved[32];
};
static_assert(sizeof(korOctapusRecord) == 48, "the fx_octapus record is 48 bytes");

inline constexpr int32_t kOctapusIdDry = 40;
inline constexpr int32_t kOctapusIdOctave = 38;
inline constexpr int32_t kOctapusIdFrequency = 11;
inline constexpr int32_t kOctapusIdQ = 13;

struct fx_octapus_traits : korStompboxTraits {
    static constexpr const char* kName = "fx_octapus";
    static constexpr const char* kPanel = "fx_octapus_gui";
    using Record = korOctapusRecord;
    static void writeDefaults(Record& r) {
        r.dryDb = -3.0f;
        r.octaveDb = -3.0f;
        r.lowPassHz = 150.0f;
        r.lowPassQ = 0.7f;
    }
};

template <typename T, int B>
class fx_octapus : public korModuleFrame<fx_octapus<T, B>, fx_octapus_traits, T, B> {
    using Frame = korModuleFrame<fx_octapus, fx_octapus_traits, T, B>;

public:
    static constexpr T kStartHz = T(10);
    static constexpr T kBandQ = T(5);

    explicit fx_octapus(Ux_miscNativeAccess* engine)
        : Frame(engine),
          m_band{{1, T(44100)}, {1, T(44100)}},
          m_inputLowPass(1, T(44100)),
          m_inputHighPass(1, T(44100)),
          m_outputLowPass(1, T(44100)) {
        m_tracker.reset(kStartHz);
    }

    static std::span<const korFrame::Control<fx_octapus>> controlTable() {
        using C = korFrame::Control<fx_octapus>;
        using K = korControlKind;
        using R = korOctapusRecord;
        constexpr auto apply = &fx_octapus::onControl;
        static constexpr C k[] = {
            {.id = kOctapusIdDry, .kind = K::Float, .field = offsetof(R, dryDb), .apply = apply, .smooth = korSmooth::Decibel},
            {.id = kOctapusIdOctave, .kind = K::Float, .field = offsetof(R, octaveDb), .apply = apply,
             .smooth = korSmooth::Decibel},
            {.id = kOctapusIdFrequency, .kind = K::Float, .field = offsetof(R, lowPassHz), .apply = apply,
             .along = &korFrequencyOctaves, .back = &korOctavesFrequency},
            {.id = kOctapusIdQ, .kind = K::Float, .field = offsetof(R, lowPassQ), .apply = apply},
        };
        return k;
    }

    void onPrepare() {
        const T r = rate();
        m_tracker.reset(kStartHz);
        for (Divider& d : m_divider) d = Divider{};
        m_octaveGain = korLevelToGain(static_cast<T>(this->usedFloat(kOctapusIdOctave)));
        m_dryGain = korLevelToGain(static_cast<T>(this->usedFloat(kOctapusIdDry)));
        for (auto& b : m_band) {
            b.setBandPass(r, kStartHz, kBandQ);
            b.clearState();
        }
        m_inputLowPass.setLowPass(r, std::min(T(600), T(0.49) * r), T(0.5));
        m_inputHighPass.setHighPass(r, T(80), T(0.5));
        m_outputLowPass.setLowPass(r, static_cast<T>(this->usedFloat(kOctapusIdFrequency)),
                                   static_cast<T>(this->usedFloat(kOctapusIdQ)));
        m_inputLowPass.clearState();
        m_inputHighPass.clearState();
        m_outputLowPass.clearState();
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        const T r = rate();
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* x) {
            Divider& d = m_divider[c];
            korcGenfilter<T, B>& band = m_band[c];
            for (int32_t i = 0; i < frames; ++i) {
                const T in = x[i];
                const T u = m_inputHighPass.tickBiquad(m_inputLowPass.tickBiquad(in, c), c);
                if (m_tracker.push(c, u, r)) retune(c, r);
                const T w = band.tickBiquad(u, 0);
                step(d, w, u, r);
                const T z = m_outputLowPass.tickBiquad(d.output, c);
                x[i] = in * m_dryGain + z * m_octaveGain;
            }
        });
    }

    // ---- read-outs for tests ----
    T bandFrequency(int c) const { return m_band[c].frequency; }
    T trackedFrequency(int c) const { return m_tracker.frequency(c); }
    T dividerOutput(int c) const { return m_divider[c].output; }
    T dryGain() const { return m_dryGain; }
    T octaveGain() const { return m_octaveGain; }
    const korcGenfilter<T, B>& outputLowPass() const { return m_outputLowPass; }

private:
    struct Divider {
        double counter = 0.0;
        double lastCrossing = -1.0;
        T previous = T(1);
        T estimate = T(80);
        T runningPeak = T(0);
        T heldPeak = T(0);
        T output = T(0);
        bool flag = false;
        int32_t sinceAccepted = 0;  // samples since the last accepted cycle
    };

    T rate() { return static_cast<T>(this->getSampleRate()); }

    // A new fundamental above 50 Hz retunes the channel's band pass.
    void retune(int32_t c, T r) {
        const T f = m_tracker.frequency(c);
        if (f > T(50) && f != m_band[c].frequency) {
            m_band[c].setSampleRate(r);
            m_band[c].setFrequency(f);
        }
    }

    // The divider: toggles at accepted rising zero crossings of w.
    static void step(Divider& d, T w, T u, T r) {
        const T p = d.previous;
        if (w > T(0) && p < T(0) && w - p > T(0)) {
            const double at = d.counter + static_cast<double>(-p / (w - p));
            if (d.lastCrossing >= 0.0) {
                double period = at - d.lastCrossing;
                if (!(period >= 1.0)) period = 1.0;
                const T f = static_cast<T>(static_cast<double>(r) / period);
                const T e = T(0.5) * d.estimate + T(0.5) * f;
                if (e >= T(60) && e <= T(600)) {
                    d.estimate = e;
                    d.flag = !d.flag;
                    d.sinceAccepted = 0;
                    if (d.flag) {
                        d.heldPeak = d.runningPeak;
                        d.runningPeak = T(0);
                        d.output = -d.heldPeak;
                    } else {
                        d.output = d.heldPeak;
                    }
                }
            }
            d.lastCrossing = at;
        }
        const T a = std::fabs(u);
        if (a > d.runningPeak) d.runningPeak = a;
        d.previous = w;
        d.counter += 1.0;
        if (++d.sinceAccepted >= korcPitchTracker<T>::kFrame) {
            d.sinceAccepted = korcPitchTracker<T>::kFrame;
            d.heldPeak = T(0);
            d.output = T(0);
        }
    }

    void onControl(int32_t id) {
        const T v = static_cast<T>(this->usedFloat(id));
        switch (id) {
            case kOctapusIdDry: m_dryGain = korLevelToGain(v); break;
            case kOctapusIdOctave: m_octaveGain = korLevelToGain(v); break;
            case kOctapusIdFrequency: m_outputLowPass.setFrequency(v); break;
            case kOctapusIdQ: m_outputLowPass.setQ(v); break;
            default: break;
        }
    }

    korcPitchTracker<T> m_tracker;
    korcGenfilter<T, B> m_band[2];
    korcGenfilter<T, B> m_inputLowPass;
    korcGenfilter<T, B> m_inputHighPass;
    korcGenfilter<T, B> m_outputLowPass;
    Divider m_divider[2];
    T m_octaveGain = T(0);
    T m_dryGain = T(0);
};
