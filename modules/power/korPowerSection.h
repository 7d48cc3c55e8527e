// The power section of a valve amplifier as one reusable step: the front
// that drives the output valves (a long-tailed-pair phase inverter, a single
// driver with a fixed split, or two triodes in cascade), the push-pull output
// stage, the supply's read-outs and load, the output transformer with its
// feedback tap, the feedback network (presence and resonance, a split network
// with an optional resonance shelf, the tap as it is, or none) and the signal
// stage's input and output bands (where the module has a signal stage) with
// the output gain.
//
// A module describes its power section as data (korPowerSectionConfig) and
// hands the section its records at prepare; power amps run `process` on
// their buffers, preamps and amps call `tick` per sample after their own
// stages. Nothing here allocates on the audio thread.
#pragma once
#include <cmath>
#include <cstdint>
#include <numbers>
#include <type_traits>

#include "modules/frame/korModuleMath.h"
#include "modules/power/korPhaseInverterLanes.h"
#include "primitives/korModeling/korcCpu.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcPowerSupply.h"
#include "primitives/korModeling/korcPresence.h"
#include "primitives/korModeling/korcSignalIO.h"
#include "primitives/korModeling/korcSignalSplit.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3PlainStep.h"
#include "primitives/korModeling/korcTube3PushPull.h"

// The least rate at which the strong global feedback loops of the pair amps
// run stable as they stand. A loop carries its value back one sample late,
// which turns its phase by half a turn at the Nyquist frequency; below about
// 70 kHz the phase inverter's Miller section also lies above the Nyquist
// frequency and is left out, so nothing bounds the loop gain there. A loop
// whose gain stays above 1 up to the Nyquist frequency (1.1 to 1.4 at 44.1
// and 48 kHz in these amps) rings there for ever; at 88.2 kHz and above the
// same loops fall to 0.8-0.95 at the Nyquist frequency and die away. Below
// this rate such a loop runs through korLoopGuard.
inline constexpr double korStableLoopRate = 80000.0;

// What a feedback loop that would ring at the top of the band passes on its
// way back below the rate it runs stable from: a first-order shelf, flat at
// low frequencies, halving the loop gain at the Nyquist frequency, its corner
// at 0.4 of the rate (prewarped). It stands in for the high-frequency loss the
// loop has at the higher rate (the Miller section and the shorter loop delay)
// and keeps the loop gain at the frequencies where the one-sample delay turns
// the feedback positive below 0.7, while it turns the phase at 10 kHz by a
// few degrees only, so the loop's response in the audio band stays close to
// the one it has at the higher rate. At or above that rate it passes the loop
// value as it is. Channel 0 or 1.
template <typename T>
class korLoopGuard {
public:
    void setup(double rate, double stableFrom) {
        on = rate > 0.0 && rate < stableFrom;
        x1[0] = x1[1] = y1[0] = y1[1] = T(0);
        if (!on) return;
        constexpr double nyquistGain = 0.5, corner = 0.4;
        const double k = std::tan(std::numbers::pi * corner);
        b0 = T((nyquistGain + k) / (1.0 + k));
        b1 = T((k - nyquistGain) / (1.0 + k));
        a1 = T((k - 1.0) / (k + 1.0));
    }
    inline T run(T x, int c) {
        if (!on) return x;
        const T y = korFlush(b0 * x + b1 * x1[c] - a1 * y1[c]);
        x1[c] = x;
        y1[c] = y;
        return y;
    }

private:
    bool on = false;
    T b0 = T(1), b1 = T(0), a1 = T(0);
    T x1[2] = {T(0), T(0)}, y1[2] = {T(0), T(0)};
};

// A piece of channel c run with the phase inverter's two halves (stage and
// its partner) side by side: in the single-precision engine, where `lanes`
// can take them (see korPhaseInverterLanes::take), run(&lanes) between
// taking and handing them back; else run on the stages' own steps with a
// null void pointer. `run` is a generic callable on Lanes* (Lanes void or
// korPhaseInverterLanes) that steps the pair only through that pointer.
template <typename T, int B, typename Run>
[[gnu::always_inline]] inline void korRunInverterLanes(korPhaseInverterLanes& lanes, korcTube3<T, B>& stage, int c,
                                                      Run&& run) {
    if constexpr (std::is_same_v<T, float> && B == 0) {
        if (lanes.take(stage, c)) {
            run(&lanes);
            lanes.give(stage);
            return;
        }
    }
    run(static_cast<void*>(nullptr));
}

// What drives the output valves.
enum class korPowerFront : uint8_t {
    // Long-tailed pair: stage A (positive input) with stage B as its partner;
    // drive x input, the feedback as the pair's second input.
    PhaseInverter,
    // One driver (stage A) fed drive x input; the second drive is
    // splitDirect x (drive x input) - splitDriver x driver output.
    DriverSplit,
    // Stage A (weight 1) on feedback + drive x input, stage B on
    // cascadeGain x its output, then the voicing shelves' first-order pairs;
    // the output stage's second drive is 0.
    TriodeCascade,
};

// What the feedback signal passes before it re-enters the front.
enum class korPowerFeedback : uint8_t {
    None,          // the tap is kept (times the amount) but reaches nothing
    Presence,      // korcPresence: presence and resonance sections
    SplitNetwork,  // korcSignalSplit low pass blended by weights A and B,
                   // then the resonance shelf's first-order pair when on
    Direct,        // the tap re-enters the front as it is
};

// How the output scales of the valve stages form the feedback divisor.
enum class korPowerScaleProduct : uint8_t {
    PairSumTimesOutput,  // (sA + sB) x sOut
    AllThree,            // sA x sB x sOut
    FirstTimesOutput,    // sA x sOut
};

struct korPowerShelf {
    double hz = 0.0;
    double db = 0.0;
    double slope = 0.5;
};

struct korPowerPresenceParts {
    double r1 = 0, r2 = 0, presencePot = 0, c1 = 0, resonancePot = 0, c2 = 0;  // ohms, farads
};

struct korPowerSectionConfig {
    korPowerFront front = korPowerFront::PhaseInverter;
    double drive = 1.0;          // input factor into the front
    int32_t frontTap = 1;        // supply read-out (1..3) weighting stage A (B for the cascade)
    double partnerHz = 16000.0;  // phase inverter: the pair's output corner
    double splitDirect = 0.0;    // driver split (single-precision values in both instances)
    double splitDriver = 0.0;
    double cascadeGain = 1.0;    // triode cascade: stage A to stage B
    // Triode cascade: the supply read-out (0..3) weighting stage A; -1 runs
    // it at weight 1.
    int32_t cascadeTapA = -1;
    // Triode cascade: the output stage's second drive is the first one
    // inverted and scaled by driveBalance (the owner's value) instead of 0.
    bool balancedDrive = false;
    korPowerShelf shelves[2] = {};  // triode cascade voicing, high shelves (centred)
    int32_t shelfCount = 0;
    double outputScale = 0.25;   // applied to the push-pull result
    // Supply read-out (0 the reservoir, 1..3 the taps) weighting the output
    // stage; the transformer always takes the reservoir.
    int32_t outputTap = 0;
    // Applied to the transformer's input only (the supply sees the output
    // stage's result times outputScale).
    double transformerScale = 1.0;
    // False: the valve records' supply share (byte 36) is theirs, prepare
    // does not write it.
    bool directShare = true;
    // True: the transformer's single-ended flag follows the output record's
    // configuration (3 = single ended); false: it is always off.
    bool singleEndedFromStage = false;
    korPowerFeedback feedback = korPowerFeedback::Presence;
    korPowerPresenceParts presence = {};
    // feedback amount = numerator x coefficient / (factor x scale product);
    // a product of 0 (or one that is not finite) counts as 1.
    double feedbackNumerator = 1.0;
    double feedbackFactor = 1.0;
    korPowerScaleProduct scaleProduct = korPowerScaleProduct::PairSumTimesOutput;
    // The least rate the feedback loop runs stable at as it stands
    // (korStableLoopRate for a loop that needs it, 0 for one stable at any
    // rate): below it the loop value passes korLoopGuard on its way back.
    double loopRate = 0.0;
};

// The records a section is prepared from; the valve records get the
// supply's direct share at byte 36 first (with the further `shareOnly`
// records, in the order given: stage A, stage B, output, then those).
struct korPowerSectionRecords {
    korcPowerSupplySettings* supply = nullptr;
    korcSignalIOSettings* signal = nullptr;
    korcTransformerSettings* transformer = nullptr;
    korcTubeSettings* stageA = nullptr;
    korcTubeSettings* stageB = nullptr;  // null: no stage B (its scale counts as 1)
    korcTubeSettings* output = nullptr;
    korcTubeSettings* shareOnly[8] = {};
    int32_t shareOnlyCount = 0;
    float feedbackCoefficient = 1.0f;    // as stored; sanitised here
    double feedbackFactor = 1.0;         // times the config's factor (the m18 divisor term)
};

// Where the section's steps read their configuration: the section's own
// copy (cfg), or korPowerConfigOf<Traits>, the owner's constant
// Traits::kSection that the section was built from: the compiler then
// settles every choice the configuration makes once, outside the sample
// loop, and the steps run only the parts the configuration has.
struct korPowerConfigOwn {
    template <typename S>
    static const korPowerSectionConfig& of(const S& section) {
        return section.cfg;
    }
    // The supply taps the steps read beyond the reservoir: all three.
    static constexpr int32_t kTaps = 3;
};
template <typename Traits>
struct korPowerConfigOf {
    template <typename S>
    static constexpr const korPowerSectionConfig& of(const S&) {
        return Traits::kSection;
    }
    // The highest supply tap the steps read (each tap filters the one
    // before it, so every tap below it runs too).
    static constexpr int32_t kTaps = [] {
        constexpr const korPowerSectionConfig& k = Traits::kSection;
        auto in = [](int32_t t, int32_t otherwise) { return t >= 0 && t <= 3 ? t : otherwise; };
        int32_t most = in(k.frontTap, 1);
        const int32_t out = in(k.outputTap, 0);
        if (out > most) most = out;
        if (k.front == korPowerFront::TriodeCascade && in(k.cascadeTapA, 0) > most) most = in(k.cascadeTapA, 0);
        return most;
    }();
};

template <typename T, int B>
class korPowerSection {
public:
    explicit korPowerSection(const korPowerSectionConfig& config) : cfg(config) {}

    // Builds every part from the records at `rate`, in the order: supply,
    // signal stage, direct share, valve set-ups (pair link), transformer,
    // feedback amount and states, voicing and feedback-network sections.
    // An owner that wants reproducible set-ups seeds the stages first.
    void prepare(T rate, korPowerSectionRecords& r) {
        guard.setup(static_cast<double>(rate), cfg.loopRate);
        innerRate = rate;
        if (r.supply) supply.setStruct(rate, r.supply);
        if (r.signal) signalIO.prepare(rate, r.signal);
        hasSignal = r.signal != nullptr;
        if (cfg.directShare) {
            const float share = static_cast<float>(supply.getDirectShare());
            for (korcTubeSettings* s : {r.stageA, r.stageB, r.output})
                if (s) s->secondSupplyFactor = share;
            for (int32_t i = 0; i < r.shareOnlyCount && i < 8; ++i)
                if (r.shareOnly[i]) r.shareOnly[i]->secondSupplyFactor = share;
        }

        const float fs = static_cast<float>(rate);
        hasStageB = r.stageB != nullptr;
        if (r.stageA) stageA.setup(fs, r.stageA);
        if (r.stageB) stageB.setup(fs, r.stageB);
        if (cfg.front == korPowerFront::PhaseInverter) stageA.setPartner(hasStageB ? &stageB : nullptr, T(cfg.partnerHz));
        if (r.output) output.setup(fs, r.output);

        const bool singleEnded = cfg.singleEndedFromStage && r.output && r.output->configuration == 3;
        if (r.transformer)
            transformer.prepare(rate, r.transformer, singleEnded, static_cast<float>(supply.getInfluence()));

        feedbackAmount = computeFeedbackAmount(r.feedbackCoefficient, r.feedbackFactor);
        feedbackState[0] = feedbackState[1] = T(0);

        for (int32_t i = 0; i < cfg.shelfCount && i < 2; ++i)
            shelves[i].setHighShelfCentred(rate, T(cfg.shelves[i].hz), T(cfg.shelves[i].db), T(cfg.shelves[i].slope));
        if (cfg.feedback == korPowerFeedback::Presence) {
            presence.sampleRate = rate;
            presence.r1 = T(cfg.presence.r1);
            presence.r2 = T(cfg.presence.r2);
            presence.presencePot = T(cfg.presence.presencePot);
            presence.c1 = T(cfg.presence.c1);
            presence.resonancePot = T(cfg.presence.resonancePot);
            presence.c2 = T(cfg.presence.c2);
            presence.presenceKnob = T(0);
            presence.resonanceKnob = T(0);
            presence.recompute();
        }
    }

    // Presence and resonance knobs (0..10, already sanitised).
    void setPresence(float knob) {
        presence.presenceKnob = T(knob);
        presence.recompute();
    }
    void setResonance(float knob) {
        presence.resonanceKnob = T(knob);
        presence.recompute();
    }
    // The front's input factor: the configured drive times `factor` (a
    // module's drive control); 1 until a module sets it.
    void setDriveFactor(T factor) { frontGain = T(cfg.drive) * factor; }
    // Output gain exp((level - offset) / 8.656); the lowest float gives 0.
    void setOutputLevel(float levelDb, double offsetDb) {
        outputGain = korLevelToGain<T>(T(levelDb) - T(offsetDb));
    }

    // The feedback amount from the stored coefficient and the stage scales:
    // numerator x n / P, P = factor x the scale product, P = 0 counting as 1.
    // A value that is not finite (a damaged valve record can give NaN
    // scales) is made safe the way every stored value is: 0.5.
    T computeFeedbackAmount(float coefficient, double extraFactor) {
        const double sA = static_cast<double>(stageA.getOutputScale());
        const double sB = hasStageB ? static_cast<double>(stageB.getOutputScale()) : 1.0;
        const double sO = static_cast<double>(output.getOutputScale());
        double product = 0.0;
        switch (cfg.scaleProduct) {
            case korPowerScaleProduct::PairSumTimesOutput: product = (sA + sB) * sO; break;
            case korPowerScaleProduct::AllThree: product = sA * sB * sO; break;
            case korPowerScaleProduct::FirstTimesOutput: product = sA * sO; break;
        }
        product *= cfg.feedbackFactor * extraFactor;
        if (product == 0.0) product = 1.0;
        const double n = static_cast<double>(sanitizeSample(coefficient));
        const double amount = cfg.feedbackNumerator * n / product;
        return std::isfinite(amount) ? static_cast<T>(amount) : T(0.5);
    }

    // The feedback signal on its way back into the front.
    inline T feedbackInput(T f, int c) { return feedbackInputIn<korPowerConfigOwn>(f, c); }
    template <typename K>
    inline T feedbackInputIn(T f, int c) {
        switch (K::of(*this).feedback) {
            case korPowerFeedback::None:
            case korPowerFeedback::Direct:
                return f;
            case korPowerFeedback::Presence:
                return presence.tick(f, c);
            case korPowerFeedback::SplitNetwork: {
                T u = splitNetwork.filter.tickFirstOrderBlend(f, splitNetwork.gainA, splitNetwork.gainB, c);
                if (resonanceShelfOn) u = resonanceShelf.tickFirstOrder(u, c);
                return korFlush(u);
            }
        }
        return f;
    }

    // One sample of channel c (0 or 1): s is the signal after the input
    // stage; returns the transformer's output (before the output bands).
    inline T tick(T s, int c) {
        T q[4];
        readSupply(q, c);
        return tickWithSupply(s, q, c);
    }

    // The supply's node levels of channel c for this sample (the reservoir,
    // then the taps 1..3, each advanced once): a module whose own stages
    // read the taps too reads them here and hands them to tickWithSupply.
    inline void readSupply(T q[4], int c) { readSupplyIn<korPowerConfigOwn>(q, c); }
    // The same for the taps up to K::kTaps (the others are left unread).
    template <typename K>
    inline void readSupplyIn(T q[4], int c) {
        q[0] = supply.levels[0][c];
        if constexpr (K::kTaps >= 1) q[1] = supply.getTapLevel(1, c);
        if constexpr (K::kTaps >= 2) q[2] = supply.getTapLevel(2, c);
        if constexpr (K::kTaps >= 3) q[3] = supply.getTapLevel(3, c);
    }

    // tick with the node levels read by readSupply for the same sample.
    inline T tickWithSupply(T s, const T q[4], int c) { return tickWithSupplyOn<void>(s, q, c, nullptr); }

    // The same with the phase inverter's two halves in `lanes` (taken for
    // channel c) where Lanes is korPhaseInverterLanes.
    template <typename Lanes>
    inline T tickWithSupplyOn(T s, const T q[4], int c, Lanes* lanes) {
        return tickWithSupplyIn<korPowerConfigOwn>(s, q, c, lanes);
    }
    // The same with the configuration read through K.
    template <typename K, typename Lanes>
    inline T tickWithSupplyIn(T s, const T q[4], int c, Lanes* lanes) {
        return tickWithSupplyThrough<K>(s, q, c, lanes, output);
    }
    // The same with the output stage stepped through `out`: the stage itself
    // or a korcTube3::PushPullHeld on it for channel c.
    template <typename K, typename Lanes, typename Out>
    inline T tickWithSupplyThrough(T s, const T q[4], int c, Lanes* lanes, Out& out) {
        return tickWithSupplyHeld<K>(s, q, c, lanes, out, stageA, stageB);
    }
    // The same with the plain steps of stage A and stage B (the driver and
    // the cascade's triodes) stepped through sa and sb: the stages
    // themselves or korcTube3::PlainHeld on them for channel c.
    template <typename K, typename Lanes, typename Out, typename SA, typename SB>
    inline T tickWithSupplyHeld(T s, const T q[4], int c, Lanes* lanes, Out& out, SA& sa, SB& sb) {
        return tickWithSupplyInline<K>(s, q, c, lanes, out, sa, sb);
    }
    // The same, always inlined into its caller: a loop body built for AVX2
    // (korcWithAvx2Bodies) then runs it in its own encoding, where the call
    // out of it would run the baseline copy (flatten does not take this
    // step into the body).
    template <typename K, typename Lanes, typename Out, typename SA, typename SB>
    [[gnu::always_inline]] inline T tickWithSupplyInline(T s, const T q[4], int c, Lanes* lanes, Out& out, SA& sa,
                                                          SB& sb) {
        const korPowerSectionConfig& cfg = K::of(*this);
        const T p = q[0];
        const int32_t tap = cfg.frontTap >= 0 && cfg.frontTap <= 3 ? cfg.frontTap : 1;

        T f = feedbackState[c];
        if (cfg.feedback != korPowerFeedback::None && cfg.feedback != korPowerFeedback::Direct) {
            f = feedbackInputIn<K>(f, c);
            feedbackState[c] = f;
        }
        f = guard.run(f, c);

        T a = T(0), b = T(0);
        switch (cfg.front) {
            case korPowerFront::PhaseInverter:
                if constexpr (std::is_same_v<Lanes, void>)
                    stageA.tickPhaseInverter(frontGain * s, cfg.feedback == korPowerFeedback::None ? T(0) : f, &a,
                                             &b, q[tap], c);
                else
                    lanes->tick(frontGain * s, cfg.feedback == korPowerFeedback::None ? T(0) : f, q[tap], &a, &b);
                break;
            case korPowerFront::DriverSplit: {
                const T u = frontGain * s;
                const T r = sa.tick(u, q[tap], c);
                a = r;
                b = static_cast<T>(static_cast<float>(cfg.splitDirect)) * u -
                    static_cast<T>(static_cast<float>(cfg.splitDriver)) * r;
                break;
            }
            case korPowerFront::TriodeCascade: {
                const T g = (cfg.feedback == korPowerFeedback::None ? T(0) : f) + frontGain * s;
                const bool tapA = cfg.cascadeTapA >= 0 && cfg.cascadeTapA <= 3;
                const T wA = tapA ? q[cfg.cascadeTapA] : T(1);
                T v1;
                // At weight 1 a holder that can leaves table 1's terms out.
                if constexpr (requires { sa.tickOne(g, c); }) v1 = tapA ? sa.tick(g, wA, c) : sa.tickOne(g, c);
                else v1 = sa.tick(g, wA, c);
                T v = sb.tick(T(cfg.cascadeGain) * v1, q[tap], c);
                for (int32_t i = 0; i < cfg.shelfCount && i < 2; ++i) v = shelves[i].tickFirstOrder(v, c);
                a = v;
                if (cfg.balancedDrive) b = -v * driveBalance;
                break;
            }
        }

        const int32_t outTap = cfg.outputTap >= 0 && cfg.outputTap <= 3 ? cfg.outputTap : 0;
        const T y = korFlush(T(cfg.outputScale) * out.tickPushPull(a, b, q[outTap], c));
        supply.tick(y, c);
        const T z = transformer.tick(cfg.transformerScale == 1.0 ? y : T(cfg.transformerScale) * y, c, p,
                                     &feedbackState[c]);
        // A loop value that is no longer finite (damaged records can make the
        // loop gain absurd) is dropped instead of circling for ever.
        const T fb = feedbackState[c] * feedbackAmount;
        feedbackState[c] = std::fabs(fb) < T(1e30) ? korFlush(fb) : T(0);
        // Likewise a transformer built from a damaged record gives silence,
        // never a value that is not finite.
        return std::fabs(z) < T(1e30) ? korFlush(z) : T(0);
    }

    // In place over a module's buffers: input stage, tick, output bands,
    // output gain. At most two channels are run (the state holds two).
    // A module's own per-sample path over the same channel bound:
    // x = step(x, c, pair) in place, pair a korcTube3::PushPullHeld on the
    // output stage for channel c, held over the channel's buffer, which the
    // step runs the output stage through.
    template <typename Step>
    void run(korcChannelBuffers* buffers, int32_t frames, int32_t channels, Step&& step) {
        eachChannelBuffer(buffers, frames, channels, [&](T* x, int32_t c) {
            typename korcTube3<T, B>::PushPullHeld pair(output, c);
            for (int32_t i = 0; i < frames; ++i) x[i] = step(x[i], c, pair);
        });
    }

    // The same with stage A and stage B held too: x = step(x, c, pair, a, b)
    // in place, a and b korcTube3::PlainHeld on the two stages for channel
    // c, which the step runs their plain step through.
    template <typename Step>
    void runHeld(korcChannelBuffers* buffers, int32_t frames, int32_t channels, Step&& step) {
        eachChannelBuffer(buffers, frames, channels, [&](T* x, int32_t c) {
            withHolders<true>(c, [&](auto& pair, auto& a, auto& b) {
                for (int32_t i = 0; i < frames; ++i) x[i] = step(x[i], c, pair, a, b);
            });
        });
    }

    // runHeld for a module path whose supply loop is only part of it, in
    // pieces of at most kPiece samples: ahead(x, n, c) runs first over the
    // piece in place (what does not wait for the loop: the work on the
    // input alone), then y = loop(x, w, c, pair, a, b) in place on each
    // sample with w the reservoir's level squared at that sample, then
    // after(x, w, n, c) over the piece with those levels (what follows the
    // loop without feeding it). Each part steps its own parts in the order
    // of the samples, so the result is the one sample by sample; apart, the
    // loop's body is short enough for the core to run its chain without the
    // rest in between.
    static constexpr int32_t kPiece = 64;
    template <typename Ahead, typename Loop, typename After>
    void runHeldPieces(korcChannelBuffers* buffers, int32_t frames, int32_t channels, Ahead&& ahead, Loop&& loop,
                       After&& after) {
        eachChannelBuffer(buffers, frames, channels, [&](T* x, int32_t c) {
            withHolders<true>(c, [&](auto& pair, auto& a, auto& b) {
                T w[kPiece];
                for (int32_t start = 0; start < frames; start += kPiece) {
                    const int32_t n = frames - start < kPiece ? frames - start : kPiece;
                    T* v = x + start;
                    ahead(v, n, c);
                    for (int32_t i = 0; i < n; ++i) {
                        const T level = supply.levels[0][c];
                        w[i] = level * level;
                        v[i] = loop(v[i], w[i], c, pair, a, b);
                    }
                    after(v, static_cast<const T*>(w), n, c);
                }
            });
        });
    }

    // body(pair, a, b) with the output pair and stages A and B held on
    // channel c (korcTube3::PushPullHeld, PlainHeld), in the body built for
    // AVX2 where the processor has it (korcWithAvx2Bodies), which steps
    // them through their copies for it (korcStepsOn).
    // Inline: the AVX2 body has the holders' steps inlined into it
    // (korcStepsInlineOn) instead of calling their copies.
    template <bool Inline = false, typename Body>
    void withHolders(int c, Body&& body) {
        korcWithAvx2Bodies([&](auto wide) {
            constexpr bool kWide = decltype(wide)::value;
            typename korcTube3<T, B>::PushPullHeld pair(output, c);
            typename korcTube3<T, B>::PlainHeld a(stageA, c);
            typename korcTube3<T, B>::PlainHeld b(stageB, c);
            if constexpr (Inline) {
                auto&& stepsPair = korcStepsInlineOn<kWide>(pair);
                auto&& stepsA = korcStepsInlineOn<kWide>(a);
                auto&& stepsB = korcStepsInlineOn<kWide>(b);
                body(stepsPair, stepsA, stepsB);
            } else {
                auto&& stepsPair = korcStepsOn<kWide>(pair);
                auto&& stepsA = korcStepsOn<kWide>(a);
                auto&& stepsB = korcStepsOn<kWide>(b);
                body(stepsPair, stepsA, stepsB);
            }
        });
    }

    // body(x, c) for each of the (at most two) channels the state holds
    // whose buffer is there.
    template <typename Body>
    static void eachChannelBuffer(korcChannelBuffers* buffers, int32_t frames, int32_t channels, Body&& body) {
        if (!buffers || frames < 1 || channels < 1) return;
        const int32_t n = channels < 2 ? channels : 2;
        for (int32_t c = 0; c < n; ++c) {
            T* x = buffers->buffers[c].template data<T>();
            if (x) body(x, c);
        }
    }

    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) {
        processIn<korPowerConfigOwn>(buffers, frames, channels);
    }
    // The same with the configuration read through K.
    template <typename K>
    void processIn(korcChannelBuffers* buffers, int32_t frames, int32_t channels) {
        const korPowerSectionConfig& cfg = K::of(*this);
        eachChannelBuffer(buffers, frames, channels, [&](T* x, int32_t c) {
            // The single-precision engine runs the phase inverter's two
            // halves side by side over the block.
            if (cfg.front == korPowerFront::PhaseInverter)
                korRunInverterLanes(inverterLanes, stageA, c,
                                    [&](auto* lanes) { this->template processOnIn<K>(x, frames, c, lanes); });
            else
                processOnIn<K, void>(x, frames, c, nullptr);
        });
    }

    // One channel's buffer in place (process), the phase inverter's halves
    // in `lanes` unless Lanes is void, the output pair held over the buffer,
    // and the driver or the cascade's two triodes held beside it. The
    // cascade's loop runs in the body built for AVX2 where the processor has
    // it (korcWithAvx2Bodies), the holders' steps inlined into it
    // (korcStepsInlineOn); the other fronts run in the baseline body (in the
    // AVX2 body they ran slower).
    template <typename K, typename Lanes>
    void processOnIn(T* x, int32_t frames, int c, Lanes* lanes) {
        using Plain = typename korcTube3<T, B>::PlainHeld;
        switch (K::of(*this).front) {
            case korPowerFront::TriodeCascade:
                return korcWithAvx2Bodies([&](auto wide) {
                    constexpr bool kWide = decltype(wide)::value;
                    typename korcTube3<T, B>::PushPullHeld pair(output, c);
                    Plain a(stageA, c), b(stageB, c);
                    const int32_t tapA = K::of(*this).cascadeTapA;
                    auto&& stepsPair = korcStepsInlineOn<kWide>(pair);
                    auto&& stepsA = korcStepsInlineOn<kWide>(a, tapA < 0 || tapA > 3);
                    auto&& stepsB = korcStepsInlineOn<kWide>(b);
                    processThrough<K>(x, frames, c, lanes, stepsPair, stepsA, stepsB);
                });
            case korPowerFront::DriverSplit: {
                typename korcTube3<T, B>::PushPullHeld pair(output, c);
                Plain a(stageA, c);
                return processThrough<K>(x, frames, c, lanes, pair, a, stageB);
            }
            default: {
                typename korcTube3<T, B>::PushPullHeld pair(output, c);
                return processThrough<K>(x, frames, c, lanes, pair, stageA, stageB);
            }
        }
    }
    template <typename K, typename Lanes, typename Out, typename SA, typename SB>
    void processThrough(T* x, int32_t frames, int c, Lanes* lanes, Out& out, SA& sa, SB& sb) {
        if (hasSignal) {
            for (int32_t i = 0; i < frames; ++i) {
                const T s = signalIO.tickInput(x[i], c);
                const T z = tickOn<K>(s, c, lanes, out, sa, sb);
                x[i] = signalIO.tickOutput(z, c) * outputGain;
            }
        } else {
            // No signal stage: the section's own input and output.
            for (int32_t i = 0; i < frames; ++i)
                x[i] = korFlush(tickOn<K>(x[i], c, lanes, out, sa, sb) * outputGain);
        }
    }
    template <typename K, typename Lanes, typename Out, typename SA, typename SB>
    inline T tickOn(T s, int c, Lanes* lanes, Out& out, SA& sa, SB& sb) {
        T q[4];
        readSupplyIn<K>(q, c);
        return tickWithSupplyHeld<K>(s, q, c, lanes, out, sa, sb);
    }

    // ---- parts, readable by tests, tweak pages and meters ----
    korPowerSectionConfig cfg;
    korcSignalIO<T, B> signalIO;
    korcPowerSupply<T, B> supply;
    korcTube3<T, B> stageA;  // phase inverter (positive input), driver, or first triode
    korcTube3<T, B> stageB;  // phase inverter (negative input) or second triode
    korcTube3<T, B> output;  // push-pull output stage
    korcGenfilter<T, B> shelves[2];
    korcTransformer<T, B> transformer;
    korcPresence<T, B> presence;
    korcSignalSplit<T, B> splitNetwork;   // SplitNetwork feedback: its owner sets it up
    korcGenfilter<T, B> resonanceShelf;   // SplitNetwork feedback: first-order pair
    // The phase inverter's halves side by side (single precision, process).
    korPhaseInverterLanes inverterLanes;
    bool resonanceShelfOn = false;
    bool hasStageB = true;
    bool hasSignal = true;   // a signal-stage record was given
    T frontGain = T(cfg.drive);
    T driveBalance = T(0);  // balancedDrive: scale of the inverted second drive
    T feedbackState[2] = {T(0), T(0)};
    T feedbackAmount = T(0);
    T outputGain = T(0);
    // What the loop value passes below the loop's stable rate (see
    // korPowerSectionConfig::loopRate), and the section's rate.
    korLoopGuard<T> guard;
    T innerRate = T(44100);
};

// Prepares a section from an owner's records: stage A, stage B and the
// output stage are valve records of the owner, `shared` the first of
// `sharedCount` further valve records (in a row) that get the supply's
// direct share too. The three stages are seeded first through the owner's
// seedStage, as stage numbers seed, seed + 1 and seed + 2.
template <typename Owner, typename T, int B>
void korPreparePowerSection(Owner& owner, korPowerSection<T, B>& section, T rate, korcPowerSupplySettings* supply,
                            korcSignalIOSettings* signal, korcTransformerSettings* transformer,
                            korcTubeSettings* stageA, korcTubeSettings* stageB, korcTubeSettings* output,
                            korcTubeSettings* shared, int32_t sharedCount, float feedbackCoefficient,
                            uint64_t seed) {
    korPowerSectionRecords r;
    r.supply = supply;
    r.signal = signal;
    r.transformer = transformer;
    r.stageA = stageA;
    r.stageB = stageB;
    r.output = output;
    r.shareOnlyCount = sharedCount < 0 ? 0 : (sharedCount > 8 ? 8 : sharedCount);
    for (int32_t i = 0; i < r.shareOnlyCount; ++i) r.shareOnly[i] = shared + i;
    r.feedbackCoefficient = feedbackCoefficient;
    owner.seedStage(section.stageA, seed);
    owner.seedStage(section.stageB, seed + 1);
    owner.seedStage(section.output, seed + 2);
    section.prepare(rate, r);
}
