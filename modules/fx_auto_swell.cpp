// Automatic volume swell: when the running peak of the high-passed input
// climbs steeply enough above a fixed level, the volume ducks to 0.001 within
// about 1.5 ms and swells back along a straight line in dB, while the
// "Modulation filter" blends in and fades out again. A signed trigger delay
// runs the detector ahead of the audio (negative) or behind it (positive).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include "modules/frame/korDelayFade.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcDiffint.h"
#include "primitives/korModeling/korcZine.h"

struct korAutoSwellRecord {
    float sensitivity;
    float attack;
    float triggerDelayMs;
    korcFilterSettings modulationFilter;  // its gain is "Filter coloring"
    uint8_t filterSpare[16];              // the stored slot's unused tail
    uint8_t reserved[64];
};
static_assert(sizeof(korAutoSwellRecord) == 112, "the auto swell record is 112 bytes");
static_assert(offsetof(korAutoSwellRecord, modulationFilter) == 12 && offsetof(korAutoSwellRecord, reserved) == 48);

namespace {
constexpr int32_t kIdSensitivity = 160;
constexpr int32_t kIdAttack = 112;
constexpr int32_t kIdTriggerDelay = 159;
constexpr int32_t kIdColoring = 161;
// Filter colouring is designed within +-100 dB (the control spans +-32 dB).
constexpr float kMaxColoringDb = 100.0f;
// The swell gain's and the blend weight's floors, single-precision values.
constexpr double kSwellFloor = static_cast<double>(0.001f);
constexpr double kBlendFloor = static_cast<double>(0.0001f);
}  // namespace

struct fx_auto_swell_traits : korTraitsDefaults {
    static constexpr const char* kName = "fx_auto_swell";
    static constexpr int32_t kCategory = KOR_CATEGORY_STOMPBOXES;
    static constexpr const char* kPanel = "fx_auto_swell_gui";
    using Record = korAutoSwellRecord;
    // Bytes 0..31 only: the filter slot's tail and the reserved bytes stay.
    static void writeDefaults(Record& r) {
        r.sensitivity = 6.0f;
        r.attack = 3.5f;
        r.triggerDelayMs = -7.0f;
        r.modulationFilter.frequency = 650.0f;
        r.modulationFilter.gain = 0.0f;
        r.modulationFilter.Q = 0.35f;
        r.modulationFilter.levelDb = 0.0f;
        r.modulationFilter.kind = 1;
    }
};

template <typename T, int B>
class fx_auto_swell : public korModuleFrame<fx_auto_swell<T, B>, fx_auto_swell_traits, T, B> {
    using Frame = korModuleFrame<fx_auto_swell, fx_auto_swell_traits, T, B>;

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<fx_auto_swell>> controlTable() {
        using C = korFrame::Control<fx_auto_swell>;
        using K = korControlKind;
        using R = korAutoSwellRecord;
        static constexpr C k[] = {
            {.id = kIdSensitivity, .kind = K::Float, .field = offsetof(R, sensitivity),
             .apply = &fx_auto_swell::onSensitivity},
            {.id = kIdAttack, .kind = K::Float, .field = offsetof(R, attack), .apply = &fx_auto_swell::onAttack},
            {.id = kIdTriggerDelay, .kind = K::Float, .field = offsetof(R, triggerDelayMs),
             .apply = &fx_auto_swell::onTriggerDelay},
            {.id = kIdColoring, .kind = K::Float, .field = offsetof(R, modulationFilter.gain),
             .apply = &fx_auto_swell::onColoring},
        };
        return k;
    }

    int32_t tweakStages(Ux_tweakModuleDialog& dialog) {
        dialog.addGenfilter(&this->m_record.modulationFilter, &m_modulationFilter, 1, "Modulation filter", 2);
        ++dialog.iCurrentColumn;
        return 1;
    }

    void onPrepare() {
        // Lines of the longest trigger delay (1 s), positioned in them: a
        // delay set later allocates nothing and moves through a crossfade.
        const int32_t most = std::max<int32_t>(korMsToSamples(static_cast<double>(rateNow()), 1000.0, INT32_MAX), 4);
        for (int c = 0; c < 2; ++c) {
            m_audioDelay[c].reserve(most);
            m_detectorDelay[c].reserve(most);
            m_audioDelay[c].setLength(most);
            m_detectorDelay[c].setLength(most);
            m_audioFade[c].reset(static_cast<double>(rateNow()), true);
            m_detectorFade[c].reset(static_cast<double>(rateNow()), true);
        }
        this->replayControls({kIdSensitivity, kIdAttack, kIdTriggerDelay});
        const T rate = rateNow();
        m_retriggerDecay = std::pow(static_cast<double>(0.9999f), 44100.0 / static_cast<double>(rate));
        for (int c = 0; c < 2; ++c) {
            m_retriggerLevel[c] = 1.0;
            m_gainStep[c] = 1.0;
            m_swellGain[c] = 1.0;
            m_filterMix[c] = kBlendFloor;
            m_mixStep[c] = 1.0;
            m_envelope[c].reset(static_cast<int32_t>(rate / T(10)));
        }
        for (korcGenfilter<T, B>* f : {&m_detectorHighPass, &m_slopeHighPass}) {
            f->setSampleRate(rate);
            f->setFrequency(f == &m_detectorHighPass ? T(100) : T(50));
            f->setType(5);
        }
        m_differentiator.setup(rate, T(220), T(8000));
        m_modulationFilter.sampleRate = rate;
        korcFilterSettings s = this->m_record.modulationFilter;
        s.gain = heldColoring();
        m_modulationFilter.setStruct(s);
        m_triggerThreshold = static_cast<T>(std::exp(static_cast<double>(-30.0f / 8.656f)));
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        if (!buffers || frames <= 0) return;
        const int32_t nch = channels < 2 ? 1 : 2;
        for (int32_t c = 0; c < nch; ++c) {
            T* x = buffers->buffers[c].template data<T>();
            if (!x) continue;
            // At rest each line ticks as it is (or, at 0, is left out);
            // while the trigger delay moves the lines cross and fill.
            const bool detectorIdles = m_detectorFade[c].idles(), audioIdles = m_audioFade[c].idles();
            const bool rest = (detectorIdles || m_detectorFade[c].plain()) && (audioIdles || m_audioFade[c].plain());
            if (rest) run<false>(x, frames, c, detectorIdles, audioIdles);
            else runMoving(x, frames, c, detectorIdles, audioIdles);
        }
    }

    // The audio's own delay behind the detector.
    int32_t getHeldSamples() override { return std::max(m_audioFade[0].held(), m_audioFade[1].held()); }
    int32_t getOutputLag() override { return getHeldSamples(); }

private:
    // Out of line and cold: the loop at rest stays as it was.
    [[gnu::cold, gnu::noinline]] void runMoving(T* x, int32_t frames, int32_t c, bool detectorIdles, bool audioIdles) {
        run<true>(x, frames, c, detectorIdles, audioIdles);
    }
    template <bool Moving>
    void run(T* x, int32_t frames, int32_t c, bool detectorIdles, bool audioIdles) {
        korcDelayline<T, B>& audioDelay = m_audioDelay[c];
        korcDelayline<T, B>& detectorDelay = m_detectorDelay[c];
        korDelayFade<T, B>& audioFade = m_audioFade[c];
        korDelayFade<T, B>& detectorFade = m_detectorFade[c];
        const T gain = std::fabs(m_detectorGain);
        const T slope = m_differentiator.rateRatio * gain;
        for (int32_t i = 0; i < frames; ++i) {
            T y = m_detectorHighPass.tickBiquad(x[i], c);
            T a = x[i];
            if constexpr (Moving) {
                if (!detectorIdles) y = detectorFade.tick(detectorDelay, y);
                if (!audioIdles) a = audioFade.tick(audioDelay, a);
            } else {
                if (!detectorIdles) y = detectorDelay.tick(y);
                if (!audioIdles) a = audioDelay.tick(a);
            }
            // The running peak of the detector taken before its gain, so
            // that a moving sensitivity is not heard as the playing's rise.
            const T peak = m_envelope[c].push(std::fabs(y));
            const T m = peak * gain;
            const T d = (peak - m_differentiator.prev[c]) * slope;
            m_differentiator.prev[c] = peak;
            const T z = m_slopeHighPass.tickBiquad(d, c);
            if (m > m_triggerThreshold && 200.0 * static_cast<E>(z) > m_retriggerLevel[c]) {
                m_mixStep[c] = m_mixRiseRate;
                m_gainStep[c] = m_duckRate;
                m_retriggerLevel[c] = 2.0 * m_retriggerLevel[c];
            }
            const E r = m_retriggerLevel[c] * m_retriggerDecay;
            m_retriggerLevel[c] = r > 1.0 ? r : 1.0;
            E g = m_swellGain[c] * m_gainStep[c];
            if (m_gainStep[c] < 1.0 && g < kSwellFloor) m_gainStep[c] = m_swellRate;
            if (m_gainStep[c] > 1.0 && g > 1.0) m_gainStep[c] = 1.0;
            g = g < kSwellFloor ? kSwellFloor : (g > 1.0 ? 1.0 : g);
            m_swellGain[c] = g;
            const T s = a * static_cast<T>(g);
            const T f = m_modulationFilter.tickBiquad(s, c);
            const E w = m_filterMix[c] * m_mixStep[c];
            m_filterMix[c] = w;
            if (m_mixStep[c] > 1.0 && w > 1.0) m_mixStep[c] = m_mixFallRate;
            if (m_mixStep[c] < 1.0 && w < kBlendFloor) m_mixStep[c] = 1.0;
            const T wt = static_cast<T>(w);
            x[i] = s * (T(1) - wt) + f * wt;
        }
    }

    T rateNow() { return static_cast<T>(this->getSampleRate()); }
    float heldColoring() const { return korHeld(this->m_record.modulationFilter.gain, -kMaxColoringDb, kMaxColoringDb); }
    void onSensitivity(int32_t) { m_detectorGain = T(1) + static_cast<T>(sanitizeSample(this->m_record.sensitivity)); }
    // A negative attack (outside the control's 0..10) would make the blend
    // grow instead of falling: it acts as 0.
    void onAttack(int32_t) {
        const float a = sanitizeSample(this->m_record.attack);
        const double v = a > 0.0f ? static_cast<double>(a) : 0.0;
        const double k = 44100.0 / static_cast<double>(rateNow());
        m_swellRate = std::pow(1.0001, 1.0 + v * k);
        m_duckRate = std::pow(static_cast<double>(0.9f), k);
        m_mixRiseRate = std::pow(static_cast<double>(1.01f), k);
        m_mixFallRate = std::pow(0.99995, 1.0 + v * k);
    }
    // Delays of trunc(|ms| x rate / 1000) samples, the time held to +-1 s:
    // the audio is delayed for a negative time, the detector for a positive
    // one. The frame moves the time; the audio line crosses to each new
    // delay, the detector's line steps (a crossfade would reshape the peaks
    // the detector follows, and a rise of them is a trigger).
    void onTriggerDelay(int32_t) {
        const double rate = static_cast<double>(rateNow());
        const int32_t n = korMsToSamples(rate, static_cast<double>(sanitizeSample(this->m_record.triggerDelayMs)),
                                         static_cast<int32_t>(rate));
        const bool jump = !this->controlsMove();
        for (int c = 0; c < 2; ++c) {
            m_audioFade[c].moveTo(m_audioDelay[c], n < 0 ? -n : 0, jump);
            m_detectorFade[c].moveTo(m_detectorDelay[c], n > 0 ? n : 0, true);
        }
    }
    void onColoring(int32_t) { m_modulationFilter.setGain(static_cast<T>(heldColoring())); }

    // The swell and blend envelopes are products of a per-sample factor over
    // thousands of samples; kept in double in both instances, so that the
    // single-precision instance's ramps do not drift from the double one's
    // (a rate rounded to float compounds its error over a 15000-sample swell).
    using E = double;
    E m_swellRate = 1;
    E m_duckRate = 1;
    E m_gainStep[2] = {1, 1};
    E m_swellGain[2] = {1, 1};
    E m_retriggerLevel[2] = {1, 1};
    T m_detectorGain = T(7);
    korcMovingMaximum<T, B> m_envelope[2];
    E m_mixRiseRate = 1;
    E m_mixFallRate = 1;
    E m_filterMix[2] = {0.0001f, 0.0001f};
    E m_mixStep[2] = {1, 1};
    korcGenfilter<T, B> m_modulationFilter;
    korcGenfilter<T, B> m_detectorHighPass;
    korcGenfilter<T, B> m_slopeHighPass;
    korcDiffint<T, B> m_differentiator;
    T m_triggerThreshold = T(0.0312479);
    E m_retriggerDecay = 1;
    korcDelayline<T, B> m_audioDelay[2];
    korcDelayline<T, B> m_detectorDelay[2];
    korDelayFade<T, B> m_audioFade[2];
    korDelayFade<T, B> m_detectorFade[2];
};

KOR_MODULE_REGISTER(fx_auto_swell);
