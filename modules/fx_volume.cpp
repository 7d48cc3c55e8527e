// Ambience: two static stereo stages (phaser stages read at a fixed point of
// their sweep, another per channel, so left and right get different all-pass
// colourings), an enhancer that delays the band below its dividing frequency
// by a few milliseconds, a short reverb (the ambience network of one reverb
// channel per channel and three colouring sections) mixed in by an amount,
// and a dry/wet mix against the input.
#include <cmath>
#include <cstddef>
#include <span>

#include "modules/frame/korDelayFade.h"
#include "modules/reverb/korReverbModules.h"
#include "primitives/korModeling/korcPhaser.h"

struct fx_volume_record {
    float depth;
    float depth2;
    korEqBandRecord lowsColoring;
    korEqBandRecord highsColoring;
    float enhancerFrequency;
    float enhancerDelayMs;
    float reverbLength;
    float reverbAmount;
    korEqBandRecord ambienceColoring[3];
    float inverseMix;  // 100 minus the dry/wet mix in percent
    uint8_t reserved[124];
};
static_assert(sizeof(fx_volume_record) == 332, "fx_volume's payload is 332 bytes");
static_assert(offsetof(fx_volume_record, lowsColoring) == 8 && offsetof(fx_volume_record, highsColoring) == 44 &&
              offsetof(fx_volume_record, enhancerFrequency) == 80 &&
              offsetof(fx_volume_record, ambienceColoring) == 96 && offsetof(fx_volume_record, inverseMix) == 204 &&
              offsetof(fx_volume_record, reserved) == 208);

namespace {
constexpr int32_t kIdLength = 24;
constexpr int32_t kIdEnhancerFrequency = 127;
constexpr int32_t kIdEnhancerDelay = 128;
constexpr int32_t kIdMix = 141;
constexpr int32_t kIdDepth = 144;
constexpr int32_t kIdReverbAmount = 162;
constexpr int32_t kIdFilterAmount = 163;
constexpr int32_t kIdFilter2Amount = 164;
constexpr int32_t kIdDepth2 = 165;
// The stage filters' pages: band and overall gain disabled, the band-gain
// label marked (each stage's gain has its own control).
constexpr int32_t kStagePageFlags = 0x2000a;
float hundredMinus(float v) { return 100.0f - v; }
// The reverb's feedback follows ln(1 + length / 3) (held to 0.05..0.95): a
// move of the length takes that logarithm in a straight line, so that the
// feedback leaves and reaches a short length evenly instead of staying long
// for most of the move and dropping in its last steps.
double lengthLog(float length) { return std::log1p(static_cast<double>(korHeld(length, 0.0f, 3000.0f)) / 3.0); }
float lengthAt(double log) { return static_cast<float>(3.0 * std::expm1(log)); }
}  // namespace

struct fx_volume_traits : korTraitsDefaults {
    static constexpr const char* kName = "fx_volume";
    static constexpr int32_t kCategory = KOR_CATEGORY_EFFECTS;
    static constexpr const char* kPanel = "fx_volume_gui";
    static constexpr int32_t kChannelMode = KOR_CHANNEL_MODE_STEREO;
    using Record = fx_volume_record;
    static void writeDefaults(Record& r) {
        r.depth = 0.0f;
        r.depth2 = 1.5f;
        korReverbWriteSlot(r.lowsColoring, 100.0f, 6.0f, 0.3f, 2);
        korReverbWriteSlot(r.highsColoring, 1234.0f, 6.0f, 0.5f, 3);
        r.enhancerFrequency = 2270.0f;
        r.enhancerDelayMs = 3.0f;
        r.reverbLength = 1200.0f;
        r.reverbAmount = 7.0f;
        korReverbWriteSlot(r.ambienceColoring[0], 250.0f, 3.0f, 0.5f, 2);
        korReverbWriteSlot(r.ambienceColoring[1], 350.0f, -7.0f, 0.7f, 1);
        korReverbWriteSlot(r.ambienceColoring[2], 3350.0f, 0.0f, 0.7f, 4);
        r.inverseMix = 0.0f;
    }
};

template <typename T, int B>
class fx_volume : public korModuleFrame<fx_volume<T, B>, fx_volume_traits, T, B> {
    using Frame = korModuleFrame<fx_volume, fx_volume_traits, T, B>;

public:
    using Frame::Frame;

    static std::span<const korFrame::Control<fx_volume>> controlTable() {
        using C = korFrame::Control<fx_volume>;
        using K = korControlKind;
        using R = fx_volume_record;
        constexpr int32_t lowsGain = offsetof(R, lowsColoring) + 4;
        constexpr int32_t highsGain = offsetof(R, highsColoring) + 4;
        static constexpr C k[] = {
            {.id = kIdLength, .kind = K::Float, .field = offsetof(R, reverbLength), .apply = &fx_volume::onLength,
             .along = &lengthLog, .back = &lengthAt},
            {.id = kIdEnhancerFrequency, .kind = K::Float, .field = offsetof(R, enhancerFrequency),
             .apply = &fx_volume::onEnhancer},
            {.id = kIdEnhancerDelay, .kind = K::Float, .field = offsetof(R, enhancerDelayMs),
             .apply = &fx_volume::onEnhancer},
            // The wet share goes as a gain: the reverb and the stages behind
            // it, loud at one end of a move and hidden by a dry mix, are
            // faded in once they have landed and out before they move.
            {.id = kIdMix, .kind = K::Float, .field = offsetof(R, inverseMix), .apply = &fx_volume::onMix,
             .store = &hundredMinus, .read = &hundredMinus, .smooth = korSmooth::Linear, .gain = true},
            {.id = kIdDepth, .kind = K::Float, .field = offsetof(R, depth), .apply = &fx_volume::onStage, .smooth = korSmooth::Linear},
            {.id = kIdReverbAmount, .kind = K::Float, .field = offsetof(R, reverbAmount), .apply = &fx_volume::onMix, .smooth = korSmooth::Linear},
            {.id = kIdFilterAmount, .kind = K::Float, .field = lowsGain, .apply = &fx_volume::onStage},
            {.id = kIdFilter2Amount, .kind = K::Float, .field = highsGain, .apply = &fx_volume::onStage},
            {.id = kIdDepth2, .kind = K::Float, .field = offsetof(R, depth2), .apply = &fx_volume::onStage, .smooth = korSmooth::Linear},
        };
        return k;
    }

    void onPrepare() {
        fx_volume_record& r = this->record();
        const T rate = static_cast<T>(this->getSampleRate());
        korcPhaserSettings stage{};
        stage.minFrequency = 125.0f;
        stage.maxFrequency = 1550.0f;
        stage.lfoRate = 0.05f;
        stage.feedback = 2.0f;
        stage.depth = r.depth;
        stage.stereoPhase = 10.0f;
        stage.linearSweep = KOR_TRUE;
        stage.sweepShape = 0;
        stage.delayMs = 0.0f;
        stage.filter = r.lowsColoring.settings;
        m_stageLows.prepare(rate, stage);
        stage.minFrequency = 525.0f;
        stage.maxFrequency = 2550.0f;
        stage.lfoRate = 0.1f;
        stage.depth = r.depth2;
        stage.filter = r.highsColoring.settings;
        m_stageHighs.prepare(rate, stage);
        for (int i = 0; i < 3; ++i)
            korEqPrepareSection(m_coloring[i], rate, korHeldFilter(r.ambienceColoring[i].settings));
        m_enhancerHighPass.setHighPass(rate, static_cast<T>(korStored(r.enhancerFrequency)), static_cast<T>(0.5f));
        for (int c = 0; c < 2; ++c) {
            // 100 ms of storage; the delay is positioned in it.
            m_enhancerDelay[c].setLength(korMsToSamples(static_cast<double>(rate), 100.0, INT32_MAX));
            m_enhancerFade[c].reset(static_cast<double>(rate));
            m_reverb[c].prepare(rate, static_cast<T>(korStored(r.reverbLength)) * static_cast<T>(0.001f), T(c));
        }
        onEnhancer(kIdEnhancerDelay);
        onMix(kIdReverbAmount);
        this->replayControls({kIdLength, kIdMix});
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        this->forEachChannel(buffers, frames, channels, [&](int32_t c, T* x) {
            // At rest the enhancer's line ticks as it is.
            if (m_enhancerFade[c].plain()) run<false>(x, frames, c);
            else runMoving(x, frames, c);
        });
    }

    int32_t tweakStages(Ux_tweakModuleDialog& d) {
        fx_volume_record& r = this->record();
        d.addGenfilter(&r.lowsColoring.settings, &m_stageLows.filter, 1, "Stereo, Lows, coloring", kStagePageFlags);
        // Each stage runs one filter section (a count above 1 would have the
        // page redesign the memory after it).
        d.addGenfilter(&r.highsColoring.settings, &m_stageHighs.filter, 1, "Stereo, Highs, coloring",
                       kStagePageFlags);
        d.iCurrentColumn++;
        d.addPicture("tweak_arrow_right.png", "", -1, -1);
        d.iCurrentColumn++;
        static const char* const labels[3] = {"Ambience coloring A", "Ambience coloring B", "Ambience coloring C"};
        for (int i = 0; i < 3; ++i) d.addGenfilter(&r.ambienceColoring[i].settings, &m_coloring[i], 1, labels[i], 0);
        return 1;
    }

private:
    template <bool Moving>
    void run(T* x, int32_t frames, int32_t c) {
        korcDelayline<T, B>& line = m_enhancerDelay[c];
        korDelayFade<T, B>& fade = m_enhancerFade[c];
        korcReverbchannel<T, B>& reverb = m_reverb[c];
        const T mix = m_reverbMix;
        for (int32_t i = 0; i < frames; ++i) {
            const T in = x[i];
            const T u = m_stageHighs.tick(m_stageLows.tick(in, c), c);
            const T h = m_enhancerHighPass.tickBiquad(u, c);
            T s = h + (Moving ? fade.tick(line, u - h) : line.tick(u - h));
            if (mix != T(0)) {
                T w = reverb.tickAmbience(s);
                for (korcGenfilter<T, B>& f : m_coloring) w = f.tickBiquad(w, c);
                s = mix * w + (T(1) - mix) * s;
            }
            x[i] = m_wetGain * s + m_dryGain * in;
        }
    }
    // While the enhancer's time moves; out of line and cold, so that the
    // loop at rest stays as it was.
    [[gnu::cold, gnu::noinline]] void runMoving(T* x, int32_t frames, int32_t c) { run<true>(x, frames, c); }

    void onLength(int32_t) { korReverbRetune(m_reverb, korStored(this->record().reverbLength)); }
    void onEnhancer(int32_t id) {
        const fx_volume_record& r = this->record();
        if (id == kIdEnhancerFrequency) {
            m_enhancerHighPass.setFrequency(static_cast<T>(korStored(r.enhancerFrequency)));
            return;
        }
        // d = trunc(ms x 0.001 x rate) held to 1..the line's length; a line
        // not yet sized (before the first prepare) keeps its position. The
        // frame moves the time; the line crosses to each new position.
        const double rate = static_cast<double>(this->getSampleRate());
        for (int c = 0; c < 2; ++c) {
            korcDelayline<T, B>& line = m_enhancerDelay[c];
            int32_t d = korMsToSamples(rate, static_cast<double>(korStored(r.enhancerDelayMs)), line.length);
            if (d < 1) d = 1;
            m_enhancerFade[c].moveTo(line, d, !this->controlsMove());
        }
    }
    // Gains formed in single precision, so that the ends of each range (mix
    // 0 and 100, amount 0) give exact weights in both instances; damaged
    // shares far outside 0..100 are held to +-100000 %.
    void onMix(int32_t id) {
        const fx_volume_record& r = this->record();
        if (id == kIdReverbAmount) {
            m_reverbMix = static_cast<T>(korHeld(r.reverbAmount, -1e5f, 1e5f) * 0.01f);
            return;
        }
        korReverbWetDry(r.inverseMix, m_dryGain, m_wetGain);  // the stored share is the dry one
    }
    void onStage(int32_t id) {
        const fx_volume_record& r = this->record();
        if (id == kIdFilterAmount) m_stageLows.setFilterGain(static_cast<T>(korStored(r.lowsColoring.settings.gain)));
        if (id == kIdFilter2Amount)
            m_stageHighs.setFilterGain(static_cast<T>(korStored(r.highsColoring.settings.gain)));
        if (id == kIdDepth || id == kIdDepth2) {
            korcPhaser<T, B>& stage = id == kIdDepth ? m_stageLows : m_stageHighs;
            const float wet = korHeld(id == kIdDepth ? r.depth : r.depth2, -1000.0f, 1000.0f) * 0.1f;
            stage.wetGain = static_cast<T>(wet);
            stage.dryGain = static_cast<T>(1.0f - wet);
        }
    }

    korcPhaser<T, B> m_stageLows;
    korcPhaser<T, B> m_stageHighs;
    korcDelayline<T, B> m_enhancerDelay[2];
    korDelayFade<T, B> m_enhancerFade[2];
    korcGenfilter<T, B> m_enhancerHighPass;
    korcReverbchannel<T, B> m_reverb[2];
    korcGenfilter<T, B> m_coloring[3];
    T m_reverbMix = T(0);
    T m_wetGain = T(1);
    T m_dryGain = T(0);
};

KOR_MODULE_REGISTER(fx_volume);
