// One-table valve stage: a triode or pentode circuit turned, at set-up, into
// one shaped transfer table, a 100-entry bias table and a set of filter
// sections; then one sample of one channel (0 or 1) per tick().
//
// Instances: <double,1>, <double,0> (double arithmetic inside the
// single-precision engine) and <float,0>.
//
// Further steps of this stage (the form with a second input, the phase
// inverter) work on the public members below; where their code names a member
// by its role, these are meant: output filter -> couplingFilter,
// character in/out -> characterFilterA/characterFilterB, shift low pass ->
// cathodeFilter, shift high pass -> biasTrackFilter, top low pass -> topFilter,
// residue low pass -> dynamicBiasFilter, excess threshold -> limitInput,
// excess gain -> dividerRatio, supply (VPP) -> supplyVoltage, dynamic bias
// offset -> biasOffset, operating bias -> biasVoltage.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "primitives/korModeling/korFlogger.h"
#include "primitives/korModeling/korcAutoLut.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcLutTransferFunction.h"
#include "primitives/korModeling/korcTubeCommon.h"
#include "primitives/korModeling/korcTubeInterface.h"
#include "primitives/korModeling/korcTubeSettings.h"

template <typename T, int B>
class korcTube35 : public korcLutTransferFunction<T, B>, public Ux_korcTube {
public:
    using Filter = korcGenfilter<T, B>;
    using Table = korcAutoLut<4096, 1, T, B, true>;

    korcTube35();
    virtual ~korcTube35();
    korcTube35(const korcTube35&) = delete;
    korcTube35& operator=(const korcTube35&) = delete;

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
    void setupMillerFilter();
    void setupCharacter(double rate, int32_t index);
    T biasForLevel(T x) const;
    T maxTransferSlope(int unused = 0) const;

    // One sample of channel k (0 or 1). The input is inverted by the stage.
    inline T tick(T x, int k) { return tickBack(tickFront(x, k), k); }
    // tick in two halves: tickFront up to the deviation the bias and
    // coupling sections take (with the bias's recursion), tickBack the
    // coupling and top sections on it. Each half steps sections of its own,
    // so the back half of a sample may run after the next sample's front
    // half, the same values.
    [[gnu::always_inline]] inline T tickFront(T x, int k) {
        k &= 1;
        // Tiny and NaN inputs count as silence; beyond +-1e6 (no signal gets
        // there) the input is held, so that nothing in the stage can overflow.
        if (!(std::fabs(x) >= kTinyInput)) x = T(0);
        x = std::min(std::max(x, -kHugeInput), kHugeInput);
        const T u = korcTubeCommon::firstOrderOrPass(millerFilter, -x, k);
        // Position and read in double (as the supply step).
        const double at = double(u) + ((double(gridOffset) - double(biasOffset[k])) - double(table.lo));
        double y = korcTubeCommon::readPositionWide(table, 0, at * double(table.invStep));
        if (y > double(supplyVoltage)) y = double(supplyVoltage);
        // The bias and coupling sections take the value less the rest level.
        const T dy = static_cast<T>(korcTubeCommon::restDeviation(y, restLevel));
        const T v = cathodeFilter.tickFirstOrder(dy, k);
        biasOffset[k] = korcTubeCommon::boundedShift(trackedShift(v, k));
        return dy;
    }
    [[gnu::always_inline]] inline T tickBack(T dy, int k) {
        k &= 1;
        return korcTubeCommon::biquadOrPass(topFilter, coupled(dy, k), k);
    }

    // The step with a supply factor (bias from the bias table, value capped at
    // factor x supply), the phase-inverter step and the pair coupling
    // (korcTube35Steps.cpp).
    T tick(T x, T supplyFactor, int k);
    // The same step over n samples of channel k in place, at one factor.
    void tickPiece(T* v, int32_t n, T supplyFactor, int k);
    void tickPhaseInverter(T a, T b, T* out1, T* out2, T supplyFactor, int k);
    void setPartner(korcTube35* other, T frequency);
    T getOutputScale();
    // Bias table read for a supply factor: NaN and factors from 0.99 up give
    // entry 99, factors below 0.01 entry 0, others interpolate.
    T biasForSupply(T supplyFactor) const;
    // Read-outs for the transfer analysis: the table at x beyond the last
    // bias entry, and the operating bias plus the record's bias adjust.
    T transferAt(T x) const;
    T getBiasVoltage() const;
    // Sets the bias sections and the bias offsets to the idle operating point
    // of the step with supply factor 1 in silence (the cap, the residue and
    // the offset it settles at), so that a stage set up in silence stays
    // silent.
    void settleAtIdle();

    // The transfer table read with the table's interpolation rules.
    inline T readTable(T a) const {
        return korcTubeCommon::readPosition(table, 0, (a - table.lo) * table.invStep);
    }

    // The bias tracking section's output for the cathode section's output v
    // (both on the deviation from restLevel), and the coupling section's for
    // the deviation d: each as the section gives it for the whole value (the
    // rest's part, 0 for a high pass, taken when the set-up finds the rest).
    inline T trackedShift(T v, int k) { return korcTubeCommon::trackedShift(*this, v, k); }
    inline T coupled(T d, int k) {
        const T y = couplingFilter.tickFirstOrder(d, k);
        return couplingRestOut == 0.0 ? y : static_cast<T>(double(y) + couplingRestOut);
    }
    // The sections the single-precision step runs, by reference (the
    // stage's own) or as one channel's copies held in locals over a piece
    // (korcTubeCommon::ChannelBiquad, ChannelFirstOrder).
    template <typename Q, typename F>
    struct ShortSections {
        Q a;
        F miller, residue, cathode, track, coupling;
        Q b, top;
    };
    // What a piece step knows in advance of the sections the short form
    // tests sample by sample: for the first character section, the Miller
    // section and the residue section, kAsked (tested each sample), kPasses
    // (it passes its input) or kSums (it never passes: its coefficients are
    // not flat); joined: whether the coupling and top sections are known to
    // run as one step; tailPasses: whether the second character and top
    // sections are known to pass the coupling's output.
    enum SectionRole : int { kAsked = 0, kPasses = 1, kSums = 2 };
    template <int A, int M, int R, bool Joined, bool TailPasses = false>
    struct StepShape {
        static constexpr int a = A, miller = M, residue = R;
        static constexpr bool joined = Joined, tailPasses = TailPasses;
    };
    using AskedShape = StepShape<kAsked, kAsked, kAsked, false>;
    // The single-precision step's short form on sections s and bias shift
    // `shift`, with what Shape knows taken as known (korcTube35Held.h).
    // Plain: the excess term's gain is known to be a finite ratio of 0 or
    // more and the tracking section to have no rest part (plainPiece), so
    // the excess term is taken only where the input exceeds the threshold.
    template <typename Shape, typename Q, typename F, bool Plain = false>
    T shortStep(ShortSections<Q, F>& s, T& shift, T x, int c);
    // Its bias shift after the cathode and tracking step, and its coupling,
    // second character and top sections (the held step's plain form shares
    // them); NoTrackRest: the tracking section is known to have no rest part.
    template <typename Shape, bool NoTrackRest, typename Q, typename F>
    T shortShift(ShortSections<Q, F>& s, T st, T gt, T ht, T dv, T rd, T rro, int c) const;
    template <typename Shape, typename Q, typename F>
    T shortTail(ShortSections<Q, F>& s, T dv, int c);
    // The piece step's samples i..n-1 on the channel's sections held in
    // locals, at the shape they show at sample i; returns the next sample
    // still to step (n, or the one after an input that ends a known pass).
    template <bool Plain, typename Q, typename F>
    int32_t shortPiece(ShortSections<Q, F>& s, T& shift, T* v, int32_t i, int32_t n, int c);
    template <typename Shape, bool Plain, typename Q, typename F>
    int32_t shortRun(ShortSections<Q, F>& s, T& shift, T* v, int32_t i, int32_t n, int c);
    // Whether the settings let the piece step run plain (see shortStep).
    bool plainPiece() const {
        return dividerRatio >= T(0) && dividerRatio <= kHugeRatio && trackRestOut == 0.0;
    }
    // The shape the piece step runs the channel's sections at (held in
    // locals) from their present state: -1 when a section is asked sample by
    // sample (AskedShape), else 4 for a first character section known to
    // pass, plus 2 for a Miller section known to pass, plus 1 when the
    // coupling and top sections are joined or 8 when the second character
    // and top sections pass.
    template <typename Q, typename F>
    int shortKey(const ShortSections<Q, F>& s, int c) const;

    // One channel of the stage held for a piece of samples that its owner
    // steps one at a time, each with its own supply factor (a stage inside a
    // supply's or a feedback loop, which cannot run over a piece): the
    // channel's sections and bias shift in locals and the shape of the
    // piece step decided when taken (and again after a silent sample ends a
    // known pass), tick(x, s) giving what the stage's tick(x, s, c) gives,
    // bit for bit; store() hands the state back. Nothing else may step the
    // stage's channel in between. The 64-bit instances step the stage
    // itself.
    class Held {
    public:
        Held(korcTube35& stage, int c);
        T tick(T x, T supplyFactor) {
            if constexpr (std::is_same_v<T, float>) {
                return step(*this, x, supplyFactor);
            } else {
                return stage.tick(x, supplyFactor, channel);
            }
        }
        void store();

        // The shape most stages of the amps hold to (a first character section
        // that passes, Miller and residue sections that sum, the coupling and
        // top sections joined), which an owner may step inline (Known).
        using KnownShape = StepShape<kPasses, kSums, kSums, true>;
        // The held step as one of the forms Known runs: 1 (the plain step) or
        // 2 (the plain step with the cathode and tracking sections muted) at
        // KnownShape, 0 for any other step (and in the 64-bit instances).
        int knownForm() const;
        // The held step at the known form Form (as knownForm gives it), for an
        // owner that runs it in its own loop's body: tick gives what the
        // held tick gives, bit for bit; reshaped is set once a silent sample
        // ended the first character section's known pass (the held step has
        // taken its new shape; the owner asks knownForm again before the next
        // sample). Its step is defined in korcTube35Held.h, which the owner
        // includes.
        // Known at another Shape: what a Held that steps as Shape at form
        // Form (steps<Shape, Form>()) runs inline.
        template <int Form, typename Shape = KnownShape>
        struct Known {
            Held& held;
            bool reshaped = false;
            [[gnu::always_inline]] T tick(T x, T supplyFactor) {
                return held.template tickAt<Shape, Form>(x, supplyFactor, reshaped);
            }
            // Two stages at this form on one supply factor (a phase
            // inverter's halves): a's tick on xa into ya and b's on xb into
            // yb, what a.tick and then b.tick give, bit for bit, with the
            // two stages' sums interleaved.
            [[gnu::always_inline]] static void tickPair(Known& a, Known& b, T xa, T xb, T supplyFactor, T& ya,
                                                        T& yb) {
                Held::template tickPairAt<Shape, Form>(a.held, b.held, xa, xb, supplyFactor, a.reshaped, b.reshaped,
                                                       ya, yb);
            }
        };
        // Whether the held step is the one at Shape and form Form (in the
        // single-precision instances; korcTube35Held.h).
        template <typename Shape, int Form>
        bool steps() const;

    private:
        struct Unheld {
            Unheld(korcTube35&, int) {}
        };
        using ChannelSections = ShortSections<korcTubeCommon::ChannelBiquad<T>, korcTubeCommon::ChannelFirstOrder<T>>;
        struct Sections : ChannelSections {
            Sections(korcTube35& st, int c);
        };
        using Local = std::conditional_t<std::is_same_v<T, float>, Sections, Unheld>;
        // The sample step at one shape: the shape's step of the stage's short
        // form (Plain 0), or the same sums with what the stage's settings
        // decide for the whole piece taken as decided (1: see plain; 2: and
        // the cathode and tracking sections muted, see muted).
        using Step = T (*)(Held&, T, T);
        template <typename Shape, int Plain>
        static T tickAs(Held& h, T x, T supplyFactor);
        // tickAs's sample (korcTube35Held.h), reshaped set where it takes the
        // shape again.
        template <typename Shape, int Plain>
        T tickAt(T x, T supplyFactor, bool& reshaped);
        template <typename Shape, bool Muted>
        T plainStep(T x);
        // plainStep in two parts, up to the shift (plainFront) and from it
        // on (plainBack), with what the first hands the second.
        struct Front {
            T rd, dv, stv, gt, ht;
        };
        template <typename Shape, bool Muted>
        Front plainFront(T x);
        template <typename Shape>
        T plainBack(const Front& f);
        // Known::tickPair's step: a's and b's tickAt at factor s.
        template <typename Shape, int Plain>
        static void tickPairAt(Held& a, Held& b, T xa, T xb, T s, bool& ra, bool& rb, T& ya, T& yb);
        // The step for the shape the sections show now.
        Step stepFor() const;
        korcTube35& stage;
        const int channel;
        Local local;
        T shift;
        // Whether the excess term's gain is a finite ratio of 0 or more and
        // the bias tracking section has no rest part: then the excess term
        // is taken only where the input exceeds the threshold, and the
        // tracked value is the shift's part as it is.
        bool plain = false;
        // Whether the cathode and tracking sections give +0 for good: both
        // input weights of the cathode section and the tracking section's
        // input weight 0, the cathode section's output and the tracking
        // section's state +0 (an unbypassed cathode).
        bool muted = false;
        // Settings-only terms of the step in the form its sums take them:
        // the entries per volt and the residue gain in double, the
        // residue's rest part in single precision, and the bounds under
        // which a deviation from the plate's or the residue's rest counts
        // as rest (korcTubeCommon::nearRest).
        double perVolt = 0, residueGain = 0, restBound = 0, residueBound = 0;
        T residueRestPart = 0;
        Step step = nullptr;
    };
    // The level the coupling section's input is taken against: the rest level,
    // except for a single-ended stage, whose low-pass coupling is never
    // settled by the set-up and so keeps the whole value.
    double couplingRest() const { return singleEnded ? 0.0 : restLevel; }

    static constexpr T kTinyInput = std::is_same_v<T, double> ? T(0x1p-1021) : T(0x1p-126f);
    static constexpr T kHugeInput = T(1e6);
    static constexpr T kHugeRatio = std::numeric_limits<T>::max();

    // ---- members, in declaration order ----
    Table table;
    T biasTable[100] = {};
    T idleRatio = 0;
    T gridOffset = 0;
    korcTubeSettings settings;
    Filter couplingFilter{1, T(44100)};
    Filter characterFilterA{1, T(44100)}, characterFilterA2{1, T(44100)};
    Filter characterFilterB{1, T(44100)}, characterFilterB2{1, T(44100)};
    Filter cathodeFilter{1, T(44100)}, cathodeFilter2x{1, T(44100)};
    Filter millerFilterB{1, T(44100)}, millerFilter{1, T(44100)}, millerFilter2x{1, T(44100)};
    Filter biasTrackFilter{1, T(44100)}, biasTrackFilter2x{1, T(44100)};
    Filter topFilter{1, T(44100)};
    Filter dynamicBiasFilter{1, T(44100)}, dynamicBiasFilter2x{1, T(44100)};
    Filter auxHighPass{1, T(44100)};
    Filter biasShiftLowPass{1, T(44100)}, biasShiftHighPass{1, T(44100)};
    T biasShiftAmount = 0;
    Filter slowLowPass{1, T(44100)};
    Filter shelfFilterA{1, T(44100)}, shelfFilterB{1, T(44100)};
    T oversampleState[6] = {};
    Filter oversampleFilterA{1, T(44100)}, oversampleFilterB{1, T(44100)};
    bool idleOutputValid = false;
    T idleOutput = 0;
    int32_t configuration = 0;
    bool singleEnded = false;
    bool pushPull = false;
    T tableLow = 1;
    T tableHigh = 0;
    bool disabled = false;
    T stageMu = 0, invMu = 0, auxA = 0, auxB = 0, decayCoefficient = 0, offsetPerMu = 0;
    korFlogger loggerA, loggerB, loggerC;  // signal logging hooks; no step uses them
    T sampleRate = 44100, limitInput = 0, auxHundred = 0, dividerRatio = 0;
    float auxFloat = 0.0f;
    T outputScale = 1, attenuationFactor = 1;
    bool triodeStage = false;
    bool pentodeStage = true;
    T plateVoltage = 0, loadCurrent = 0, idleCurrent = 0, biasVoltage = 0, supplyVoltage = 0, clipLevel = 0;
    Filter midLowPass{1, T(44100)};
    T feedbackState[2] = {};
    T feedbackFactor = 0, gain = 0;
    T biasOffset[2] = {};
    T tangentSlope = 0, tangentIntercept = 0;
    T outputGain = 1, invOutputGain = 1, maxSlope = 0, invMaxSlope = 0;
    T bypassGainDb = 0, bypassFrequency = -1, millerFrequency = -1;
    Filter spareFilter{1, T(44100)};
    // Partner stage of a phase-inverter pair; never owned, never set here.
    korcTube35* partner = nullptr;
    korcTubeRandom random;
    // What the supply step reads for one supply factor (bias, cap and the
    // linear estimate's two table values): kept for the last factor seen and
    // read again only when the factor or the supply changes, the table values
    // only when the bias changes; set-up drops it.
    struct SupplyPoint {
        // valid: read for `factor` and `supply`; readsValid: the table
        // values below read for `bias`.
        bool valid = false, readsValid = false;
        T factor = 0, supply = 0, bias = 0, cap = 0;
        double g0 = 0, g1 = 0;
        // The estimate's slope per volt, (g1 - g0) x 100.
        double slope = 0;
        // The bias's table position (the single-precision step adds the
        // input's and takes the shift's).
        double position = 0;
    } supplyPoint;
    // Fills supplyPoint for factor s (the reads the step would do).
    void readSupplyPoint(T s);
    // The same, inline in the steps that read it.
    [[gnu::always_inline]] inline void fillSupplyPoint(T s);
    // fillSupplyPoint(s) unless supplyPoint already holds factor s at the
    // supply voltage as it stands.
    [[gnu::always_inline]] inline void holdSupplyPoint(T s);
    // The step itself, on channel k (0 or 1) with supplyPoint read for its factor.
    [[gnu::always_inline]] inline T step(T x, int k);
    // The plate value the stage rests at in silence (supply factor 1), in
    // double: the cathode, bias tracking and coupling sections run on the
    // value less this level (see korcTubeCommon::withRest); 0 until the stage
    // has settled at its idle point.
    double restLevel = 0;
    // The residue the stage rests at in silence, in double; the residue
    // section runs on the residue less it. residueShift gives the section's
    // output for a residue summed as `wide`, as it gives it for the whole
    // residue: the deviation's output plus residueRestOut, the section's gain
    // at 0 Hz times residueRest (taken when the set-up finds the rest).
    double residueRest = 0, residueRestOut = 0;
    // The bias tracking and coupling sections' parts of the rest (their gains
    // at 0 Hz times the rest level at their inputs; see korcTubeCommon::withRest).
    double trackRestOut = 0, couplingRestOut = 0;
    // Takes the three parts above from the sections as designed.
    void takeRestParts() {
        korcTubeCommon::takeBiasRestParts(*this);
        couplingRestOut = korcTubeCommon::restGain(couplingFilter) * couplingRest();
    }
    inline double residueShift(double wide, int k) {
        return korcTubeCommon::residueShift(*this, dynamicBiasFilter, wide, k);
    }
};

extern template class korcTube35<double, 1>;
extern template class korcTube35<double, 0>;
extern template class korcTube35<float, 0>;
