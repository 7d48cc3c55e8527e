/*
 * Turns one settings record into the two lookup tables, constants and filter sections that the
 * per-sample steps read. The order matters: supply voltage gives load current, load current gives
 * plate voltage, and transfer evaluates the curve at that plate voltage, so these members must be
 * current before a table is built. Each table is then biased, scaled and soft clipped, and its
 * steepest tangent is taken from the result. A record that gives no usable curve ends as a
 * straight-line stage with unit gain. Settling comes last, because it finds the level of silence
 * from the finished tables and filters.
 */
#include "primitives/korModeling/korcTube3.h"

#include <algorithm>
#include <cstring>

#include "primitives/korModeling/korcTubeCommon.h"
#include "primitives/korModeling/korcTubeDetail.h"

using korcTubeDetail::field;
using korcTubeDetail::ratio;

namespace {

// Each section is a kind, a frequency in Hz, a gain in dB and a Q. Several rows hold opposite
// gains at one frequency and Q, such as -4 and +4 dB at 2300 Hz in row 0: the level change ahead
// of the curve is taken back after it, which leaves mainly a change in how hard that band drives
// the curve.
struct CharacterRow {
    int kindA;
    float hzA, dbA, qA;
    int kindB;
    float hzB, dbB, qB;
};

// Pre (A) and post (B) sections by character index.
const CharacterRow kCharacter3[16] = {
    {1, 2300, -4, 0.3f, 1, 2300, 4, 0.3f},
    {3, 2500, 3, 0.2f, 3, 2500, -8, 0.2f},
    {1, 4400, -8, 0.35f, 1, 4400, 12, 0.35f},
    {1, 620, -6, 0.3f, 1, 620, 6, 0.3f},
    {1, 1430, 0, 0.3f, 1, 1430, -3, 0.5f},
    {1, 100, 0, 0.7f, 1, 1000, 0, 0.7f},
    {1, 3400, -8, 0.35f, 1, 3400, 8, 0.35f},
    {1, 200, 8, 0.5f, 1, 200, -8, 0.5f},
    {1, 300, 8, 0.5f, 1, 300, -4, 0.25f},
    {1, 400, 8, 0.5f, 1, 600, -4, 0.35f},
    {1, 500, 8, 0.5f, 1, 500, -8, 0.5f},
    {1, 600, 8, 0.5f, 1, 600, -4, 0.25f},
    {1, 700, 8, 0.5f, 1, 1400, -8, 0.75f},
    {3, 4000, 18, 0.5f, 4, 4000, 0, 0.7f},
    {3, 2000, 18, 0.5f, 4, 2000, 0, 0.7f},
    {3, 1400, 12, 0.5f, 4, 2900, 0, 1.0f},
};

}  // namespace

template <typename T, int B>
korcTube3<T, B>::korcTube3() {
    spareFilter.setFlat(false);
    // Fills `wide` from the member defaults, so the settings-only terms agree with the members
    // before the first set-up.
    prepareSteps();
}

template <typename T, int B>
korcTube3<T, B>::~korcTube3() = default;

template <typename T, int B>
bool korcTube3<T, B>::isTriode() const {
    return isTriodeType(settings.valveType);
}

// The result depends on the plateVoltage member as well as on x. Computing the operating point for
// another table therefore changes the curve this returns.
template <typename T, int B>
T korcTube3<T, B>::transfer(T x) {
    const korcTubeDetail::KorenConstants c = korcTubeDetail::koren(settings);
    const double ep = static_cast<double>(plateVoltage);
    if (triodeStage) {
        if (c.kg1 == 0.0) return std::numeric_limits<T>::infinity();
        const double e1 = korcTubeDetail::triodeE1(c, ep, static_cast<double>(x));
        const double ip = std::pow(e1, c.ex) / c.kg1;
        // The comparison is also false for NaN, which std::pow gives for a negative base with a
        // fractional exponent, so such an entry becomes -10 like one that falls below the floor.
        return (ip > -10.0) ? static_cast<T>(ip) : T(-10);
    }
    return static_cast<T>(korcTubeDetail::pentodeCurrent(c, ep, static_cast<double>(x)));
}

// Resistances are in kilohms, hence the factors of 1000, and currents are in amperes. The cathode
// resistor counts mu + 1 times, as seen from the plate. With 300 V, a load of 100, an internal
// resistance of 62.5, a cathode resistor of 1.5 and mu 100, configuration 0 gives 300 / 314000,
// about 0.955 mA. The result also depends on tableIndex, which selects the full or the second
// supply.
template <typename T, int B>
void korcTube3<T, B>::computeOperatingPoint() {
    double v = korcTubeDetail::supplyVolts(field(settings.vpp));
    if (tableIndex == 1) v = korcTubeDetail::supplyVolts(v * field(settings.secondSupplyFactor));
    const double mu = field(settings.mu);
    const double rk = field(settings.cathodeResistor);
    const double rpLoad = field(settings.plateLoad);
    const double rpInt = field(settings.plateResistance);
    const double clip = field(settings.clipLimit);
    supplyVoltage = static_cast<T>(v);
    if (triodeStage) {
        // A triode table ends up in volts at the plate, so its clip level is a share of the
        // supply. The other valves keep a current in the table, and the two branches below divide
        // a voltage by a resistance to match.
        clipLevel = static_cast<T>(clip * v);
    } else if (singleEnded) {
        clipLevel = static_cast<T>(ratio(2.0 * v * clip, 1000.0 * rk * (mu + 1.0) + 100.0));
    } else {
        clipLevel = static_cast<T>(ratio(2.0 * v * clip, 1000.0 * rpLoad + 1000.0 * rk * (mu + 1.0) + 100.0));
    }
    switch (configuration) {
        case 0:
            loadCurrent = static_cast<T>(ratio(v, 1000.0 * (rpLoad + rpInt + rk * (mu + 1.0))));
            break;
        case 2:
            // A marker rather than a current. The plate voltage of this configuration does not use
            // it, and setup overwrites it when the bias is forced or the valves work in push-pull.
            loadCurrent = T(1001.0);
            break;
        case 3:
            loadCurrent = isTrue(settings.forceBias) ? T(1001.0)
                                                     : static_cast<T>(ratio(v, 1000.0 * (rpInt + rk * (mu + 1.0))));
            break;
        default:
            loadCurrent = T(1000.0);
            break;
    }
}

// Must follow computeOperatingPoint, since it reads the supply and the load current found there.
// In configuration 0 the plate sits below the supply by the drop across the load: 300 V less 100
// kilohms times 0.955 mA leaves about 204 V. Configurations 2 and 3 lose a fixed 2 percent
// instead.
template <typename T, int B>
void korcTube3<T, B>::computePlateVoltage() {
    switch (configuration) {
        case 0:
            plateVoltage = static_cast<T>(static_cast<double>(supplyVoltage) -
                                          1000.0 * field(settings.plateLoad) * static_cast<double>(loadCurrent));
            break;
        case 2:
        case 3:
            plateVoltage = static_cast<T>(static_cast<double>(supplyVoltage) * static_cast<double>(0.98f));
            break;
        default:
            plateVoltage = T(1000.0);
            break;
    }
}

// The argument is ignored. The slope is that of the table tableIndex selects, so setup calls this
// inside its table loop while tableIndex is still 0.
template <typename T, int B>
T korcTube3<T, B>::maxTransferSlope(int) const {
    return korcTubeCommon::steepestSlope(transferTables, tableIndex);
}

template <typename T, int B>
T korcTube3<T, B>::millerFrequency(T stageGain) const {
    const double r = std::max(1000.0 * field(settings.gridResistor), 1e-12);
    const double c = std::max(field(settings.gridCathodeCapacitance) +
                                  field(settings.gridPlateCapacitance) * (static_cast<double>(stageGain) + 1.0),
                              static_cast<double>(1e-12f));
    return static_cast<T>(1.0 / (static_cast<double>(6.283185f) * r * c));
}

template <typename T, int B>
void korcTube3<T, B>::setupCharacter(float rate, int32_t index) {
    // An index outside 0..15 is passed on as a null row instead of reading beyond the array.
    const CharacterRow* row = (index >= 0 && index < 16) ? &kCharacter3[index] : nullptr;
    korcTubeCommon::setupCharacterSections(*this, static_cast<double>(rate), row, false);
}

// Zero offsets make the table read at the input itself. The gains set here belong to the whole
// stage, not to table k, while the line is written for table k alone, so disabling a stage takes
// one call per table.
template <typename T, int B>
void korcTube3<T, B>::makeIdentity(int k) {
    gridOffset[k][0] = gridOffset[k][1] = T(0);
    outputGain = invOutputGain = attenuationFactor = outputScale = T(1);
    T* t = transferTables.entries(k);
    if (!t) return;
    korcTubeCommon::fillStraightLine(transferTables, k, t, tableLow, tableHigh);
    // The clip threshold and the tangent keep the values of the curve, unless
    // that curve gave none: then they are those of the straight line.
    if (!std::isfinite(static_cast<double>(limitInput[k]))) {
        limitInput[k] = transferTables.inverse(clipLevel, k, nullptr);
        if (!std::isfinite(static_cast<double>(limitInput[k]))) limitInput[k] = tableHigh;
    }
    if (!std::isfinite(static_cast<double>(tangentSlope[k])) ||
        !std::isfinite(static_cast<double>(tangentIntercept[k]))) {
        korcTubeCommon::steepestTangent(static_cast<const T*>(t), &tangentSlope[k], &tangentIntercept[k]);
    }
}

template <typename T, int B>
void korcTube3<T, B>::setup(float sampleRateIn, korcTubeSettings* s) {
    if (!s) return;
    // Copy, release both tables.
    std::memcpy(static_cast<void*>(&settings), s, sizeof(korcTubeSettings));
    korcTubeDetail::boundToCircuit(settings);
    transferTables.freeTable();
    tableIndex = 0;
    // getMillerFrequency keeps reporting -1 if set-up returns early because the tables got no
    // storage.
    millerCorner = T(-1);
    stateA = stateB = T(0);
    // The sections are primed on whole values until settleAtIdle finds the
    // rest levels.
    restLevel = residueRest = residueRestOut = trackRestOut = 0.0;

    // Repair the caller's bias shift corner, classify.
    const float fs = korcTubeCommon::classify(*this, s, sampleRateIn);
    const bool unbypassed = isTrue(settings.unbypassedCathode);

    const korcTubeDetail::KorenConstants kc = korcTubeDetail::koren(settings);
    const double mu = field(settings.mu);
    const double rk = field(settings.cathodeResistor);
    const double rpLoad = field(settings.plateLoad);
    const double rpInt = field(settings.plateResistance);
    const double vpp = korcTubeDetail::supplyVolts(field(settings.vpp));
    // Constants with which the curve makes no sense (an unknown valve type
    // among them) give a disabled stage instead of divisions by zero.
    if (!korcTubeDetail::usableValve(kc, vpp)) disabled = true;

    // Gains.
    const double a = unbypassed ? rk * (mu + 1.0) : 0.0;
    // g1 is the gain the stage really has. g2 and g3 are the gains with the cathode fully bypassed
    // and not bypassed at all, and their quotient later gives the bypass gain. With mu 100, load
    // 100, internal resistance 62.5 and cathode resistor 1.5, g2 is about 61.5 and g3 about 31.8.
    const T g1 = static_cast<T>(ratio(mu * rpLoad, rpLoad + rpInt + a));
    const float g2 = static_cast<float>(ratio(mu * rpLoad, rpLoad + rpInt));
    const float g3 = static_cast<float>(ratio(mu * rpLoad, rpLoad + rpInt + rk * (mu + 1.0)));
    // Written as a negated comparison so that a NaN gain disables the stage too.
    if (triodeStage && !(g1 > T(0))) disabled = true;

    feedbackState[0] = feedbackState[1] = T(0);
    feedbackFactor = ratio(static_cast<T>(dbToLinear(sanitizeSample(settings.plateGridFeedback))), g1);
    outputScale = triodeStage ? T(1) : static_cast<T>(mu * static_cast<double>(0.005f) * rpLoad * 1000.0);
    const double clip = field(settings.clipLimit);
    if (triodeStage) {
        // At mu 100, 250 V, a clip limit of 1 and a bypassed cathode the table ends at 10 V. An
        // unbypassed cathode with rk 1.5 makes a 151.5 and moves the end to 15.05 V, since the
        // feedback lets the grid swing further before the valve clips.
        tableHigh = static_cast<T>(10.0 * (1.0 + a / 300.0) * (0.5 + 0.5 * clip) * ratio(100.0, mu) * (vpp / 250.0));
    } else {
        tableHigh = static_cast<T>(ratio(vpp * 2.5, mu) + 150.0);
    }
    attenuationFactor = static_cast<T>(korcTubeDetail::attenuationLevel(settings.attenuation));

    // Operating point of table 0 and the lower bound of both tables.
    computeOperatingPoint();
    computePlateVoltage();
    // Both tables are read with the same lower bound and entries per volt, so the bounds are found
    // once, at the full supply, and not per table in the loop.
    korcTubeCommon::findTableBounds(*this);

    // Derived constants.
    stageMu = static_cast<T>(mu);
    invMu = ratio(T(1), stageMu);
    offsetStateA = offsetStateB = T(0);
    // Keeps the decay time independent of the rate. A factor of 0.999 becomes 0.9995 at 88200 Hz:
    // half the loss per sample, over twice as many samples.
    decayCoefficient = static_cast<T>(1.0 - (44100.0 / static_cast<double>(fs)) * (1.0 - field(settings.decayFactor)));
    offsetPerMu = ratio(static_cast<T>(field(settings.offsetScale)), stageMu);
    limitInput[0] = limitInput[1] = T(100);
    dividerRatio = T(0);
    const T knee = static_cast<T>(korcTubeDetail::kneeFactor(field(settings.clipSoftness)));
    const double biasAdjust = korcTubeDetail::gridVolts(settings.biasAdjust);

    // Both tables.
    for (int k = 0; k < 2; ++k) {
        tableIndex = k;
        computeOperatingPoint();
        computePlateVoltage();
        if (!transferTables.build(tableLow, tableHigh, *this, false, k)) {
            // No storage: the stage reads silent tables until the next set-up.
            korcTubeDetail::pointAtSilence(transferTables);
            supplyVoltage = T(0);
            // Without this, `wide` would still hold the bounds and offsets of the previous tables.
            prepareSteps();
            return;
        }
        T* t = transferTables.entries(k);

        // Bias point and scale factor.
        T x;
        T q = T(1);
        if (triodeStage) {
            // The bias is the drop across the cathode resistor: 1.5 kilohms at 0.955 mA gives
            // about 1.43 V.
            x = static_cast<T>(1000.0 * rk * static_cast<double>(loadCurrent));
        } else if (isTrue(settings.forceBias)) {
            loadCurrent = transferTables.lookup(static_cast<T>(korcTubeDetail::gridVolts(settings.biasVoltage)), k);
            x = static_cast<T>(korcTubeDetail::gridVolts(settings.biasVoltage));
        } else if (pushPull) {
            // Here the current is chosen first and the grid voltage is found from the curve. A
            // classAB value of 0 idles at 0.4 of the clip level, and a value of 1 at 0.9.
            loadCurrent = static_cast<T>((0.5 * field(settings.classAB) + static_cast<double>(0.4f)) *
                                         static_cast<double>(clipLevel));
            x = transferTables.inverse(loadCurrent, k, nullptr);
        } else {
            x = static_cast<T>(-1000.0 * static_cast<double>(loadCurrent) * rk);
            // The load-line current and the curve's own current at x can differ, so the table is
            // scaled until they agree: 50 mA wanted where the curve gives 40 mA makes q 1.25. A q
            // of 0 would flatten the table, so it is replaced by 1.
            q = ratio(loadCurrent, transferTables.lookup(x, k));
            if (q == T(0)) q = T(1);
        }
        gridOffset[k][0] = gridOffset[k][1] = static_cast<T>(static_cast<double>(x) + biasAdjust);
        if (k == 0) {
            // Kept apart because the second pass overwrites loadCurrent with table 1's value.
            biasVoltage = x;
            idleCurrent = loadCurrent;
        }

        // Triodes hold the plate swing, small-signal slope G1 at the bias point.
        if (triodeStage) {
            const T m = static_cast<T>(1000.0 * rpLoad);
            for (int i = 0; i < 4096; ++i) t[i] *= m;
            const T x0 = gridOffset[k][0];
            const T up = transferTables.lookup(static_cast<T>(static_cast<double>(x0) + 0.01), k);
            const T down = transferTables.lookup(x0 - 0.01f, k);
            // up and down lie 0.02 V apart, so 50 times their difference is the slope per volt. A
            // difference of 1.2 V means a slope of 60, and a wanted gain of 61.5 then gives q =
            // 1.025.
            q = ratio(g1, static_cast<T>(50) * (up - down));
            if (q == T(0)) q = T(1);
        }
        transferTables.scale(k, q);

        // Knee above the clip level.
        korcTubeDetail::softClip(t, 4096, clipLevel, knee);

        // Push-pull: the bias point maps to 0.
        if (pushPull) {
            const T v = transferTables.lookup(gridOffset[k][0], k);
            for (int i = 0; i < 4096; ++i) t[i] -= v;
        }
        transferTables.scale(k, T(1));

        // Tangent at the steepest step.
        korcTubeCommon::steepestTangent(static_cast<const T*>(t), &tangentSlope[k], &tangentIntercept[k]);

        if (k == 0) {
            maxSlope = maxTransferSlope(0);
            outputGain = triodeStage ? g1 : maxSlope * outputScale;
            invOutputGain = ratio(T(1), outputGain);
            invMaxSlope = ratio(T(1), maxSlope);
        }

        limitInput[k] = transferTables.inverse(clipLevel, k, nullptr);
        biasOffset[0] = biasOffset[1] = T(0);

        // Disabled: identity curve.
        if (disabled) makeIdentity(k);
    }
    // A record whose curves no circuit could produce (a damaged preset) gives
    // a disabled stage rather than tables the steps would overflow on.
    if (!disabled) {
        bool sound = true;
        for (int k = 0; k < 2; ++k) {
            // A grid bias beyond a kilovolt (the marker currents of the
            // configurations without a load line give such) is no circuit.
            sound = sound && korcTubeDetail::soundTable(transferTables.entries(k), 4096) &&
                    std::isfinite(static_cast<double>(limitInput[k])) &&
                    std::fabs(static_cast<double>(gridOffset[k][0])) <= 1000.0 &&
                    korcTubeDetail::soundGain(transferTables.lookup(gridOffset[k][0], k));
        }
        const T couplingLevel = isTrue(settings.normaliseGain) ? invOutputGain : attenuationFactor * outputScale;
        sound = sound && korcTubeDetail::soundGain(couplingLevel) && korcTubeDetail::soundGain(invOutputGain) &&
                invOutputGain >= T(0) &&
                korcTubeDetail::soundAxis(transferTables);
        if (!sound) {
            // One bad table disables both, since the steps blend the two and the gains are shared.
            disabled = true;
            for (int k = 0; k < 2; ++k) {
                tableIndex = k;
                makeIdentity(k);
            }
        }
    }

    // Sections.
    const T r = sampleRate;
    const T r2 = T(2) * sampleRate;
    korcTubeCommon::setupCoupling(*this);
    // A provisional level, read without bias shift. settleAtIdle primes the filter again with the
    // settled blend, and this value stays in use if settling gives up.
    if (configuration == 0)
        korcTubeCommon::primeInputs(couplingFilter, static_cast<double>(transferTables.lookup(gridOffset[0][0], 0)));

    // The bias shift low pass takes the record's own corner (as copied,
    // before the repair above), the other sections the repaired one.
    const double ownCorner = field(settings.biasTimeConstant);
    korcTubeCommon::setupDynamicBias(*this, static_cast<T>(korcTubeDetail::boundedCorner(s->biasTimeConstant)),
                                     static_cast<T>(ownCorner > 0.0 ? ownCorner : 25.0));

    // Miller.
    millerCorner = millerFrequency(g1);
    T mf = std::min(millerCorner, T(35000));
    // std::min passes a NaN first argument through, and this test replaces it, like a zero or
    // negative corner, with 35 kHz.
    if (!(mf > T(0))) mf = T(35000);
    millerFilter.setLowPass(r, mf, T(0.5));
    millerFilterB.setLowPass(r, mf, T(0.5));
    millerFilter2x.setLowPass(r2, mf, T(0.5));
    // Half the rate is the highest frequency the base rate can carry. A corner of 22.2 kHz takes
    // this branch at 44100 Hz but not at 48000 Hz. The base rate decides for the 2x filter as
    // well.
    if (mf > T(0.5) * r) {
        millerFilter.setFlat(false);
        millerFilter2x.setFlat(false);
    }

    // Grid divider.
    const double rg = field(settings.gridResistor);
    double p = 1.0;
    if (rpLoad > 0.0 && rk * (mu + 1.0) > 0.0) p = 1.0 / (1.0 / (1000.0 * rpLoad) + 1.0 / (1000.0 * rk * (mu + 1.0)));
    // p is the plate load in parallel with the reflected cathode resistance, in ohms: 100 and
    // 151.5 kilohms give about 60.2. With a grid resistor of 68 and an internal resistance of 62.5
    // the ratio is about 0.316, the amount the steps take off the table output for each volt of
    // input above limitInput.
    dividerRatio = static_cast<T>(ratio(p, 1000.0 * (rg + rpInt) + p));

    // Cathode bypass corner.
    const float rOut = static_cast<float>(ratio(1000.0 * (rpLoad + rpInt), mu + 1.0));
    double rc = 1.0;
    if (rk > 0.0 && rOut > 0.0f) rc = 1.0 / (1.0 / (1000.0 * rk) + 1.0 / static_cast<double>(rOut));
    double ck = static_cast<double>(static_cast<float>(field(settings.cathodeCapacitor) * static_cast<double>(1e-6f)));
    rc = std::max(rc, static_cast<double>(1e-12f));
    ck = std::max(ck, static_cast<double>(1e-12f));
    // The capacitor works against the cathode resistor in parallel with the resistance looking
    // into the cathode. With 1500 and about 1609 ohms, rc is about 776 ohms, and 22 microfarads
    // put the corner near 9.3 Hz.
    bypassFrequency = static_cast<T>(1.0 / (static_cast<double>(6.283185f) * rc * ck));

    // Bypass gain and the treble boost amount D.
    T d = T(0);
    if (unbypassed) {
        bypassGainDb = T(0);
    } else {
        // Negative by convention: gains of 61.5 and 31.8 give about -5.7 dB. Turned back into a
        // factor this is about 0.518, so a trebleBoost of 1 makes d about 0.458.
        bypassGainDb = static_cast<T>(-linearToDb(g3 > 0.0f ? g2 / g3 : 0.0f));
        const double g = static_cast<double>(dbToLinear(static_cast<float>(bypassGainDb)));
        double dd = (1.0 - g) * field(settings.trebleBoost) * static_cast<double>(0.95f);
        // std::clamp lets NaN through, so the value must be made finite before the clamp below.
        if (!std::isfinite(dd)) dd = 0.0;
        d = static_cast<T>(dd);
    }
    d = std::clamp(d, T(0), T(0.95));

    // Cathode and bias tracking sections.
    cathodeFilter.setLowPass(r, bypassFrequency, T(0.5));
    cathodeFilter2x.setLowPass(r2, bypassFrequency, T(0.5));
    cathodeFilter.setLevel(d);
    cathodeFilter2x.setLevel(d);
    biasTrackFilter.setHighPass(r, T(1), T(0.5));
    biasTrackFilter2x.setHighPass(r2, T(1), T(0.5));
    // The section follows the table output, while the bias shift is subtracted at the grid, so the
    // reciprocal gain converts between them. An unbypassed cathode has no capacitor to hold a
    // shifted bias, hence level 0.
    biasTrackFilter.setLevel(unbypassed ? T(0) : invOutputGain);
    biasTrackFilter2x.setLevel(unbypassed ? T(0) : invOutputGain);

    // Top roll-off with a drawn corner.
    double top = static_cast<double>(15500.0f + static_cast<float>(random.next() % 2000));
    // Above 80 kHz a second number is drawn, so the generator advances by two steps instead of
    // one. Corners run from 15500 to 17499 Hz at lower rates and from 20000 to 24999 Hz above, and
    // equal records differ slightly unless the generator starts from the same seed.
    if (static_cast<double>(fs) > 80000.0) top = 20000.0 + static_cast<double>(random.next() % 5000);
    topFilter.setLowPass(r, static_cast<T>(top), T(0.7));
    if (pentodeStage) topFilter.setFlat(false);

    for (T& v : oversampleState) v = T(0);
    oversampleFilterA.setLowPass(r, T(0.25) * r, T(0.7f));
    oversampleFilterC.setLowPass(r, T(0.25) * r, T(0.7f));
    oversampleFilterB.setLowPass(r, T(0.25) * r, T(0.7f));
    idleOutput = transferTables.lookup(gridOffset[0][0], 0);
    idleOutputValid = false;

    // Character, headroom, cathode shelf.
    setupCharacter(fs, settings.character);
    korcTubeCommon::applyHeadroom(*this);
    if (pentodeStage) cathodeShelfFilter.setFlat(false);
    if (triodeStage) {
        if (!unbypassed) {
            // Lows below the bypass corner get less gain, since the capacitor no longer shorts the
            // cathode resistor there. With -5.7 dB and d at 0.458 the shelf is about -1.2 dB.
            cathodeShelfFilter.setLowShelfCentred(r, bypassFrequency, T(0.45f) * bypassGainDb * d, T(0.5));
        } else {
            cathodeShelfFilter.setFlat(false);
        }
    }

    // Disabled: pass and mute; shelves.
    if (disabled) cathodeShelfFilter.setFlat(false);
    korcTubeCommon::finishSections(*this);
    prepareSteps();
    settleAtIdle();
}

template <typename T, int B>
T korcTube3<T, B>::idleBlend(double b, T* residue, double* wide, double* wideResidue) const {
    // The plain step's arithmetic for g = 0, w = 1, as it runs (summed in
    // double, rounded where the step rounds).
    using W = double;
    const T g = T(0);
    // With a silent input this is nonzero only when the clip threshold lies below 0 V: a threshold
    // of -2 V gives an excess of 2 V.
    const T e0 = g > limitInput[0] ? g - limitInput[0] : T(0);
    const T e1 = g > limitInput[1] ? g - limitInput[1] : T(0);
    const W lo = W(transferTables.lo), inv = W(transferTables.invStep);
    const W a0 = (W(g) + W(gridOffset[0][0]) - W(b) - lo) * inv;
    const W a1 = (W(g) + W(gridOffset[1][0]) - W(b) - lo) * inv;
    const W v0 = korcTubeCommon::readPositionWide(transferTables, 0, a0);
    const W v1 = korcTubeCommon::readPositionWide(transferTables, 1, a1);
    // Table 1's terms are weighed by 0 but still computed, to keep the arithmetic that of the
    // step.
    const W ww = W(1), w1 = W(0), divider = W(dividerRatio);
    const W m = (v0 - divider * W(e0)) * ww + (v1 - divider * W(e1)) * w1;
    // The tangents are per table entry, not per volt, so they are evaluated at the positions a0
    // and a1.
    const W line = (a0 * W(tangentSlope[0]) + W(tangentIntercept[0])) * ww +
                   (a1 * W(tangentSlope[1]) + W(tangentIntercept[1])) * w1;
    const W r = (m - line) * W(invOutputGain);
    *residue = static_cast<T>(r);
    if (wide) *wide = m;
    if (wideResidue) *wideResidue = r;
    return static_cast<T>(m);
}

template <typename T, int B>
void korcTube3<T, B>::settleAtIdle() {
    using korcTubeCommon::settleFirstOrder;
    // In silence the bias shift settles where b = q - u with q the bias
    // tracking high pass of the cathode low pass of the blend and u the
    // residue low pass of the residue, all at their constant-input gains; the
    // blend itself depends on b.
    const T b = korcTubeCommon::restingShift<T>(cathodeFilter, biasTrackFilter, dynamicBiasFilter,
                                                [&](T shift, T* residue) { return idleBlend(shift, residue); });

    T residue;
    double wide = 0.0, wideResidue = 0.0;
    T m = idleBlend(b, &residue, &wide, &wideResidue);
    // Leaves the provisional levels from setup in place when the blend has no finite value at the
    // resting shift.
    if (!std::isfinite(static_cast<double>(m)) || !std::isfinite(static_cast<double>(residue))) return;
    // From here the cathode, bias tracking and residue sections run on the
    // blend and the residue less the levels the stage rests at.
    double shift = b;
    // Recomputes the blend for another shift and writes through the captured variables, so m
    // belongs to the last shift tried when idleOutput is set from it below.
    auto again = [&](double d) {
        m = idleBlend(d, &residue, &wide, &wideResidue);
        return std::isfinite(static_cast<double>(m)) && std::isfinite(static_cast<double>(residue));
    };
    if (!korcTubeCommon::settleOnRest<T>(*this, shift, wide, wideResidue, again)) return;
    biasOffset[0] = biasOffset[1] = shift;
    // The oversampled step feeds its cathode pair the blend minus the start
    // level (0 in silence) and its residue section the residue less the rest.
    settleFirstOrder(cathodeFilter2x, T(0));
    settleFirstOrder(biasTrackFilter2x, T(0));
    settleFirstOrder(dynamicBiasFilter2x, T(0));
    idleOutput = m;
    if (configuration == 0) korcTubeCommon::primeInputs(couplingFilter, static_cast<double>(m));
}

template <typename T, int B>
void korcTube3<T, B>::defaultSettings(int32_t valveTypeId, korcTubeSettings* out) {
    korcTubeSettings::setDefaults(valveTypeId, out);
}

// Reports the computed corner before the 35 kHz limit, so it can be higher than the corner the
// Miller filters use.
template <typename T, int B>
double korcTube3<T, B>::getMillerFrequency() {
    return static_cast<double>(millerCorner);
}

template <typename T, int B>
double korcTube3<T, B>::getBypassFrequency() {
    return korcTubeCommon::bypassFrequencyOf(*this);
}

template <typename T, int B>
double korcTube3<T, B>::getBypassGain() {
    return korcTubeCommon::bypassGainOf(*this);
}

// The member bodies live in this source file, so another pair of template arguments needs its own
// instantiation here and a matching extern declaration in the header.
template class korcTube3<double, 1>;
template class korcTube3<float, 0>;
