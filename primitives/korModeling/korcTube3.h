// Two-table valve stage, the stage most amplifier, preamplifier, power-amp and
// effect modules hold. Table 0 is the valve's curve at the full supply
// voltage, table 1 at the supply times settings.secondSupplyFactor; the
// per-sample steps read both at the filtered input plus each table's grid
// offset and blend them with a weight their caller passes per sample.
//
// This header holds the members and the set-up. The per-sample steps (the
// plain, oversampled, push-pull and phase-inverter steps and the partner
// coupling) work on the public members below; where their code names a
// member by its role, these are the members meant:
//   grid bias -> gridOffset, input filter -> characterFilterA,
//   second input filter -> characterFilterA2, shelf filter -> cathodeShelfFilter,
//   output filter -> characterFilterB, bias low pass (2x) -> cathodeFilter(2x),
//   bias high pass (2x) -> biasTrackFilter(2x), output low pass -> topFilter,
//   residue low pass (2x) -> dynamicBiasFilter(2x), previous input -> stateA/stateB
//   (channel 0/1), interpolation/decimation filter -> oversampleFilterA/B,
//   started -> idleOutputValid, start level -> idleOutput, bias shift -> biasOffset,
//   clip threshold -> limitInput, clip slope -> dividerRatio,
//   output level -> attenuationFactor, partner low pass -> midLowPass,
//   tangent offset -> tangentIntercept, stage gain figure -> outputGain
//   (its reciprocal invOutputGain), pentode factor -> outputScale.
//
// Instances: <double,1> and <float,0>.
#pragma once
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "primitives/korModeling/korFlogger.h"
#include "primitives/korModeling/korcAutoLut.h"
#include "primitives/korModeling/korcCpu.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcLutTransferFunction.h"
#include "primitives/korModeling/korcTubeCommon.h"
#include "primitives/korModeling/korcTubeInterface.h"
#include "primitives/korModeling/korcTubeSettings.h"

template <typename T, int B>
class korcTube3 : public korcLutTransferFunction<T, B>, public Ux_korcTube {
public:
    using Filter = korcGenfilter<T, B>;
    using Tables = korcAutoLut<4096, 2, T, B, true>;

    korcTube3();
    virtual ~korcTube3();
    korcTube3(const korcTube3&) = delete;
    korcTube3& operator=(const korcTube3&) = delete;

    // Plate current at grid voltage x for the current plateVoltage.
    T transfer(T x) override;

    using Ux_korcTube::setup;
    void setup(float sampleRate, korcTubeSettings* settings) override;
    void defaultSettings(int32_t valveTypeId, korcTubeSettings* out) override;
    double getMillerFrequency() override;
    double getBypassFrequency() override;
    double getBypassGain() override;

    // Reseeds the generator behind the top roll-off's corner.
    void seedRandom(uint64_t seedValue) { random.seed(seedValue); }

    bool isTriode() const;
    void computeOperatingPoint();
    void computePlateVoltage();
    T maxTransferSlope(int unused = 0) const;
    T millerFrequency(T stageGain) const;
    void setupCharacter(float rate, int32_t index);
    // Table k becomes the straight line output = input (disabled stage).
    void makeIdentity(int k);

    // The settings-only terms of the plain and oversampled steps in double,
    // as the steps combine them (grid offsets with and without the table's
    // lower bound taken off, the table's lower bound and entries per volt,
    // clip slope, straight line, reciprocal stage gain): the same values the
    // steps would convert and subtract each sample.
    struct WideSettings {
        double offsetFromLow[2][2] = {}, offset[2][2] = {};
        double low = 0, invStep = 0, divider = 0, invOutputGain = 1;
        double tangentSlope[2] = {}, tangentIntercept[2] = {};
    };
    // Per-sample steps and the pair coupling (korcTube3Steps.cpp). Every step
    // returns the stage output inverted in sign; the channel is 0 or 1.
    // tickPushPull runs two valves in antiphase when configuration is 2, else
    // a single valve with bias shift; tickPhaseInverter runs the second half
    // on the partner recorded by setPartner.
    T tick(T x, T weight, int channel);
    T tickOversampled(T x, T weight, int channel);
    // Its copy for the bodies built for AVX2 (korcWithAvx2Bodies), and the
    // one of the two for such a body where Wide. The copy's attributes sit
    // on this declaration: on the definition GCC drops them once the class
    // has been instantiated, and the copy is then the baseline step.
    [[gnu::noinline, KORC_AVX2_BODY]] T tickOversampledAvx2(T x, T weight, int channel);
    template <bool Wide>
    T tickOversampledOn(T x, T weight, int channel) {
        if constexpr (Wide) return tickOversampledAvx2(x, weight, channel);
        else return tickOversampled(x, weight, channel);
    }
    // The plain and oversampled steps over n samples of a channel in place,
    // at one weight: the values the per-sample steps give, bit for bit, with
    // the channel's sections held in locals over the piece.
    void tickPiece(T* v, int32_t n, T weight, int channel);
    // Its copy for the bodies built for AVX2 (korcWithAvx2Bodies, its
    // attributes on the declaration as tickOversampledAvx2's), and the one
    // of the two for such a body where Wide.
    [[gnu::noinline, KORC_AVX2_BODY]] void tickPieceAvx2(T* v, int32_t n, T weight, int channel);
    template <bool Wide>
    void tickPieceOn(T* v, int32_t n, T weight, int channel) {
        if constexpr (Wide) tickPieceAvx2(v, n, weight, channel);
        else tickPiece(v, n, weight, channel);
    }
    void tickOversampledPiece(T* v, int32_t n, T weight, int channel);
    // The bodies of the plain and oversampled steps on the sections they
    // run: the stage's own (Filter&, the per-sample steps) or copies of one
    // channel that a piece holds in locals (korcTubeCommon::ChannelFirstOrder
    // for the first-order sections, ChannelBiquad for the second-order ones:
    // the piece steps), the same arithmetic either way; the bias shift and
    // the previous input come by reference likewise. Only the stage's own
    // sections latch the start level (a piece starts latched).
    template <typename F, typename Q>
    struct PlainSections {
        Q a;
        F shelf, miller, cathode, track, residue, coupling;
        Q b, top;
        // Copies of channel k's sections of stage st (the input, shelf,
        // Miller and output sections as ones that may pass their input over
        // the piece), and their writing back.
        [[gnu::always_inline]] static PlainSections held(const korcTube3& st, int k) {
            return {{st.characterFilterA, k, true}, {st.cathodeShelfFilter, k, true}, {st.millerFilter, k, true},
                    {st.cathodeFilter, k},          {st.biasTrackFilter, k},          {st.dynamicBiasFilter, k},
                    {st.couplingFilter, k},         {st.characterFilterB, k, true},   {st.topFilter, k}};
        }
        [[gnu::always_inline]] void storeTo(korcTube3& st, int k) const {
            a.storeTo(st.characterFilterA, k);
            shelf.storeTo(st.cathodeShelfFilter, k);
            miller.storeTo(st.millerFilter, k);
            cathode.storeTo(st.cathodeFilter, k);
            track.storeTo(st.biasTrackFilter, k);
            residue.storeTo(st.dynamicBiasFilter, k);
            coupling.storeTo(st.couplingFilter, k);
            b.storeTo(st.characterFilterB, k);
            top.storeTo(st.topFilter, k);
        }
    };
    template <typename F, typename Q>
    struct OversampledSections {
        Q a;
        F shelf, miller;
        Q up;
        F cathode, track, residue;
        Q down;
        F coupling;
        Q b, top;
        // Copies of channel k's sections of stage st (as PlainSections::held)
        // and their writing back.
        [[gnu::always_inline]] static OversampledSections held(const korcTube3& st, int k) {
            return {{st.characterFilterA, k, true}, {st.cathodeShelfFilter, k, true}, {st.millerFilter, k, true},
                    {st.oversampleFilterA, k},      {st.cathodeFilter2x, k},          {st.biasTrackFilter2x, k},
                    {st.dynamicBiasFilter2x, k},    {st.oversampleFilterB, k},        {st.couplingFilter, k},
                    {st.characterFilterB, k, true}, {st.topFilter, k}};
        }
        [[gnu::always_inline]] void storeTo(korcTube3& st, int k) const {
            a.storeTo(st.characterFilterA, k);
            shelf.storeTo(st.cathodeShelfFilter, k);
            miller.storeTo(st.millerFilter, k);
            up.storeTo(st.oversampleFilterA, k);
            cathode.storeTo(st.cathodeFilter2x, k);
            track.storeTo(st.biasTrackFilter2x, k);
            residue.storeTo(st.dynamicBiasFilter2x, k);
            down.storeTo(st.oversampleFilterB, k);
            coupling.storeTo(st.couplingFilter, k);
            b.storeTo(st.characterFilterB, k);
            top.storeTo(st.topFilter, k);
        }
    };
    // With One set the caller passes weight 1 and has asked secondTableDrops:
    // the steps then leave out table 1's read, clip and line terms, which
    // the blend and the straight line weigh by exactly 0 (a blend or line of
    // exactly 0, whose sign the dropped +-0 could decide, takes them all the
    // same).
    // The settings-only terms come from `wide` or from a piece's copy of
    // one channel's (Terms, read as wide is).
    template <typename F, typename Q, bool One = false, typename Terms = WideSettings>
    T plainStep(PlainSections<F, Q>& s, const Terms& ws, double& shift, T x, T weight, int channel);
    template <typename F, typename Q, bool One = false, typename Terms = WideSettings>
    T oversampledStep(OversampledSections<F, Q>& s, const Terms& ws, double& shift, T& previous, T x, T weight,
                      int channel);
    // Whether table 1's terms of channel k's steps at weight 1 come out as
    // +-0 whatever the input: every member they take is finite and within
    // 2^64 (the tables as the set-up leaves them are within 1e9), so that no
    // product of theirs overflows and none is NaN.
    bool secondTableDrops(int k) const;
    // Takes the settings-only terms of the plain and oversampled steps into
    // `wide`. Set-up calls it once the members they come from are final;
    // code that changes gridOffset, the tables' lo or invStep, dividerRatio,
    // the tangents or invOutputGain by hand calls it again before stepping.
    void prepareSteps();
    T tickPushPull(T driveA, T driveB, T weight, int channel);
    // tickPushPull on one channel with that channel's sections and terms held
    // in locals while it lives (korcTube3PushPull.h).
    class PushPullHeld;
    // tick on one channel with that channel's sections, terms and bias
    // shift held in locals while it lives, for a stage stepped one sample at
    // a time inside a loop (korcTube3PushPull.h).
    class PlainHeld;
    // tickOversampled on one channel likewise, for a stage stepped one
    // sample at a time inside a loop (korcTube3PushPull.h).
    class OversampledHeld;
    void tickPhaseInverter(T drive, T feedback, T* firstOut, T* secondOut, T weight, int channel);
    // A stage whose operating point moves with the signal: the bias-shift
    // value z of the channel integrates how far the blend falls below the
    // grid drive times mu (scaled by offsetPerMu), decays by
    // decayCoefficient per sample and is added to the next sample's table
    // input. No input flush, no clip terms, no start level; the tracked bias
    // is the bias-tracking pair's own output. z lives in
    // offsetStateA/offsetStateB (channel 0/1), cleared by set-up.
    T tickBiasShift(T x, T weight, int channel);
    int setPartner(korcTube3* other, T frequency);
    T getOutputScale();
    // The oversampled step with its input flushed first (|x| < 2^-1021 in
    // double, subnormal in float, becomes +0).
    T tickOversampledFlushed(T x, T weight, int channel);
    // Read-outs for the transfer analysis: table 0 at grid voltage x, and the
    // grid bias of table 0's operating point plus the record's bias adjust.
    T transferRaw(T x) const;
    T getBiasVoltage() const;
    // Start latch of the plain and oversampled steps: the blend in the
    // stage's precision and as the step summed it.
    void latchStart(T blend, double wide);
    // Blend, residue and straight-line position of the plain step for a
    // silent input with weight 1 and bias shift b (channel 0's grid offsets);
    // the blend and residue as summed (in double) go to *wide and
    // *wideResidue when asked.
    T idleBlend(double b, T* residue, double* wide = nullptr, double* wideResidue = nullptr) const;
    // Sets every bias section of the plain and oversampled steps, the bias
    // shift and the plate follower's coupling section to the stage's idle
    // operating point (weight 1, silent input), so that a stage set up in
    // silence stays silent.
    void settleAtIdle();
    // Runs the bias-shift step on silence at supply weight w, both channels,
    // until its loop (offset, tracked bias, coupling) stops moving (at most
    // four seconds of samples): a stage set up this way starts at rest.
    void settleBiasShift(T w);

    // Runs a block through the stage in place, one sample after another on
    // channel 0 with weight 1, by configuration: 0 the plain step, 2 the
    // push-pull step on the sample and its inverse, 3 the single-valve step
    // followed by the shared 30 Hz high pass; any other configuration passes
    // the block unchanged. A null buffer settles the stage: the shared high
    // pass is designed at the stage's rate (30 Hz, Q 0.5) and `count`
    // samples of silence run through the step, their outputs dropped. For
    // the analysis pages that drive a private stage (GUI thread only).
    void processBuffer(T* buffer, int32_t count);
    // One step of processBuffer.
    T processSample(T x);
    // The high pass after the single-ended step: one per precision for the
    // process, its state carried from call to call and stage to stage.
    static Filter& sharedHighPass();

    // Table k (0 or 1) read with the table's interpolation rules.
    inline T readTable(int k, T a) const {
        return korcTubeCommon::readPosition(transferTables, k & 1, (a - transferTables.lo) * transferTables.invStep);
    }

    // ---- members, in declaration order ----
    Tables transferTables;
    korcTubeSettings settings;
    int32_t tableIndex = 0;
    T gridOffset[2][2] = {};
    Filter couplingFilter{1, T(44100)};
    Filter characterFilterA{1, T(44100)};
    Filter characterFilterA2{1, T(44100)};
    Filter cathodeShelfFilter{1, T(44100)};
    Filter characterFilterB{1, T(44100)};
    Filter characterFilterB2{1, T(44100)};
    Filter cathodeFilter{1, T(44100)};
    Filter cathodeFilter2x{1, T(44100)};
    Filter millerFilterB{1, T(44100)};
    Filter millerFilter{1, T(44100)};
    Filter millerFilter2x{1, T(44100)};
    Filter biasTrackFilter{1, T(44100)};
    Filter biasTrackFilter2x{1, T(44100)};
    Filter topFilter{1, T(44100)};
    Filter dynamicBiasFilter{1, T(44100)};
    Filter dynamicBiasFilter2x{1, T(44100)};
    Filter auxHighPass{1, T(44100)};
    Filter biasShiftLowPass{1, T(44100)};
    Filter biasShiftHighPass{1, T(44100)};
    T biasShiftAmount = 0;
    Filter slowLowPass{1, T(44100)};
    Filter shelfFilterA{1, T(44100)};
    Filter shelfFilterB{1, T(44100)};
    T stateA = 0, stateB = 0;
    T oversampleState[6] = {};
    Filter oversampleFilterA{1, T(44100)};
    Filter oversampleFilterB{1, T(44100)};
    Filter oversampleFilterC{1, T(44100)};
    bool idleOutputValid = false;
    T idleOutput = 0;
    // The bias shift of each channel, in double: it rests at a fraction of a
    // volt and a quiet signal moves it by far less (held in single precision
    // its rounding steps keep the bias loop circling at -140 dB).
    double biasOffset[2] = {};
    int32_t configuration = 0;
    bool singleEnded = false;
    bool pushPull = false;
    T tableLow = 1;
    T tableHigh = 0;
    bool disabled = false;
    T stageMu = 0, invMu = 0;
    T offsetStateA = 0, offsetStateB = 0;  // bias-shift value z of channel 0 / 1
    // Bias-shift decay per sample (the record's decayFactor, defined at
    // 44100 Hz, at the stage's rate) and gain (offsetScale / mu).
    T decayCoefficient = 0, offsetPerMu = 0;
    korFlogger loggerA, loggerB, loggerC;  // signal logging hooks; no step uses them
    T sampleRate = 44100;
    T limitInput[2] = {T(100), T(100)};
    T dividerRatio = 0;
    // Partner stage of a phase-inverter pair; never owned, never set by set-up.
    korcTube3* partner = nullptr;
    T outputScale = 1, attenuationFactor = 1;
    bool triodeStage = false;
    bool pentodeStage = true;
    T plateVoltage = 0, loadCurrent = 0, idleCurrent = 0, biasVoltage = 0, supplyVoltage = 0, clipLevel = 0;
    Filter midLowPass{1, T(44100)};
    T feedbackState[2] = {};
    T feedbackFactor = 0;
    T tangentSlope[2] = {};
    T tangentIntercept[2] = {};
    T outputGain = 1, invOutputGain = 1, maxSlope = 0, invMaxSlope = 0;
    T bypassGainDb = 0, bypassFrequency = -1, millerCorner = -1;
    Filter spareFilter{1, T(44100)};
    korcTubeRandom random;
    // The start level as the steps summed it (in double; idleOutput holds it
    // in the stage's precision): the coupling input is the blend minus it.
    double idleOutputWide = 0;
    // The blend and the residue the stage rests at in silence (weight 1), in
    // double: the cathode and bias tracking sections of the plain, push-pull
    // and bias-shift steps run on the blend less restLevel, both residue
    // sections on the residue less residueRest (see korcTubeCommon::
    // settleOnRest); 0 until the stage has settled at its idle point. The
    // rest's parts of the sections' outputs (korcTubeCommon::takeBiasRestParts;
    // the oversampled residue section is designed to the plain one's gain at
    // 0 Hz and shares its part).
    double restLevel = 0, residueRest = 0;
    double residueRestOut = 0, trackRestOut = 0;
    WideSettings wide;
};

extern template class korcTube3<double, 1>;
extern template class korcTube3<float, 0>;
