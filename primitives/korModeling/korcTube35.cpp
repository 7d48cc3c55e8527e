#include "primitives/korModeling/korcTube35.h"

#include <algorithm>
#include <cstring>

#include "primitives/korModeling/korcTubeCommon.h"
#include "primitives/korModeling/korcTubeDetail.h"

using korcTubeDetail::field;
using korcTubeDetail::ratio;

namespace {

struct CharacterRow {
    int kindA;
    double hzA, dbA, qA;
    int kindB;
    double hzB, dbB, qB;
};

// Pre (A) and post (B) sections by character index; row 5 is flat.
const CharacterRow kCharacter35[16] = {
    {1, 2300, -4, 0.3f, 1, 2300, 4, 0.3f},
    {3, 2500, 3, 0.2f, 3, 2500, -8, 0.2f},
    {1, 4400, -8, 0.35f, 1, 4400, 12, 0.35f},
    {1, 620, -6, 0.3f, 1, 620, 6, 0.3f},
    {1, 1430, 0, 0.3f, 1, 1430, -3, 0.5},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {1, 3400, -8, 0.35f, 1, 3400, 8, 0.35f},
    {1, 200, 8, 0.5, 1, 200, -8, 0.5},
    {1, 300, 8, 0.5, 1, 300, -4, 0.25},
    {1, 400, 8, 0.5, 1, 600, -4, 0.35f},
    {1, 500, 8, 0.5, 1, 500, -8, 0.5},
    {1, 600, 8, 0.5, 1, 600, -4, 0.25},
    {1, 700, 8, 0.5, 1, 1400, -8, 0.75},
    {3, 4000, 18, 0.5, 4, 4000, 0, 0.7f},
    {3, 2000, 18, 0.5, 4, 2000, 0, 0.7f},
    {3, 1400, 12, 0.5, 4, 2900, 0, 1.0},
};

}  // namespace

template <typename T, int B>
korcTube35<T, B>::korcTube35() {
    spareFilter.setFlat(false);
}

template <typename T, int B>
korcTube35<T, B>::~korcTube35() = default;

template <typename T, int B>
bool korcTube35<T, B>::isTriode() const {
    return isTriodeType(settings.valveType);
}

template <typename T, int B>
T korcTube35<T, B>::transfer(T x) {
    const korcTubeDetail::KorenConstants c = korcTubeDetail::koren(settings);
    const double ep = static_cast<double>(plateVoltage);
    if (triodeStage) {
        if (c.kg1 == 0.0) return std::numeric_limits<T>::infinity();
        const double e1 = korcTubeDetail::triodeE1(c, ep, static_cast<double>(x));
        if (e1 < 0.0) return T(0);
        return static_cast<T>(2.0 * std::pow(e1, c.ex) / c.kg1);
    }
    return static_cast<T>(korcTubeDetail::pentodeCurrent(c, ep, static_cast<double>(x)));
}

template <typename T, int B>
void korcTube35<T, B>::computeOperatingPoint() {
    const double vpp = korcTubeDetail::supplyVolts(field(settings.vpp));
    const double mu = field(settings.mu);
    const double rk = field(settings.cathodeResistor);
    const double rpLoad = field(settings.plateLoad);
    const double rpInt = field(settings.plateResistance);
    const double clip = field(settings.clipLimit);
    supplyVoltage = static_cast<T>(vpp);
    if (triodeStage) {
        clipLevel = static_cast<T>(clip * vpp);
    } else {
        const double d = singleEnded ? (mu + 1.0) * rk * 1000.0 + 100.0
                                     : rpLoad * 1000.0 + (mu + 1.0) * rk * 1000.0 + 100.0;
        clipLevel = static_cast<T>(ratio(clip * 2.0 * vpp, d));
    }
    switch (configuration) {
        case 0:
            loadCurrent = static_cast<T>(ratio(vpp, (rpLoad + rpInt + (mu + 1.0) * rk) * 1000.0));
            break;
        case 3:
            loadCurrent = isTrue(settings.forceBias)
                              ? T(1001.0)
                              : static_cast<T>(ratio(vpp, (rpInt + (mu + 1.0) * rk) * 1000.0));
            break;
        case 2:
            loadCurrent = T(1001.0);
            break;
        default:
            loadCurrent = T(1000.0);
            break;
    }
}

template <typename T, int B>
void korcTube35<T, B>::computePlateVoltage() {
    const double rpLoad = field(settings.plateLoad);
    switch (configuration) {
        case 0:
            plateVoltage = static_cast<T>(static_cast<double>(supplyVoltage) -
                                          rpLoad * 1000.0 * static_cast<double>(loadCurrent));
            break;
        case 2:
        case 3:
            plateVoltage = static_cast<T>(static_cast<double>(supplyVoltage) * 0.98);
            break;
        default:
            plateVoltage = T(1000.0);
            break;
    }
}

template <typename T, int B>
T korcTube35<T, B>::biasForLevel(T x) const {
    const T a = T(100) * x;
    if (!(a < T(99))) return std::isnan(a) ? biasTable[0] : biasTable[99];
    if (!(a >= T(1))) return biasTable[0];
    const int i = static_cast<int>(std::floor(a));
    const T f = a - static_cast<T>(i);
    return (T(1) - f) * biasTable[i] + f * biasTable[i + 1];
}

template <typename T, int B>
T korcTube35<T, B>::maxTransferSlope(int) const {
    return korcTubeCommon::steepestSlope(table, 0);
}

template <typename T, int B>
void korcTube35<T, B>::setupMillerFilter() {
    const double cgk = field(settings.gridCathodeCapacitance);
    const double cgp = field(settings.gridPlateCapacitance);
    const double rg = field(settings.gridResistor) * 1000.0;
    const double c = cgk + cgp * (static_cast<double>(gain) + 1.0);
    const double mf = 1.0 / (6.283185 * std::max(rg, 1e-12) * std::max(c, 1e-12));
    millerFrequency = static_cast<T>(mf);
    double f = std::min(mf, 35000.0);
    if (!(f > 0.0)) f = 35000.0;
    const T r = sampleRate;
    millerFilter.setLowPass(r, static_cast<T>(f), T(0.5));
    millerFilterB.setLowPass(r, static_cast<T>(f), T(0.5));
    millerFilter2x.setLowPass(T(2) * r, static_cast<T>(f), T(0.5));
    if (f > static_cast<double>(r) / 2.0) {
        millerFilter.setFlat(false);
        millerFilter2x.setFlat(false);
    }
}

template <typename T, int B>
void korcTube35<T, B>::setupCharacter(double rate, int32_t index) {
    // Index 5 is the flat character.
    const CharacterRow* row = (index >= 0 && index < 16) ? &kCharacter35[index] : nullptr;
    korcTubeCommon::setupCharacterSections(*this, rate, row, index == 5);
}

template <typename T, int B>
void korcTube35<T, B>::setup(float sampleRateIn, korcTubeSettings* s) {
    if (!s) return;
    // Copy, release the table.
    std::memcpy(static_cast<void*>(&settings), s, sizeof(korcTubeSettings));
    korcTubeDetail::boundToCircuit(settings);
    table.freeTable();
    supplyPoint = SupplyPoint{};
    // The sections are primed below on whole values until settleAtIdle finds
    // the rest levels.
    restLevel = residueRest = 0.0;
    takeRestParts();

    // Repair the caller's bias shift corner, classify.
    const float r = korcTubeCommon::classify(*this, s, sampleRateIn);
    const bool unbypassed = isTrue(settings.unbypassedCathode);

    const korcTubeDetail::KorenConstants kc = korcTubeDetail::koren(settings);
    const double mu = field(settings.mu);
    const double rpLoad = field(settings.plateLoad);
    const double rpInt = field(settings.plateResistance);
    const double rk = field(settings.cathodeResistor);
    const double vpp = korcTubeDetail::supplyVolts(field(settings.vpp));
    // Constants with which the curve makes no sense (an unknown valve type
    // among them) give a disabled stage instead of divisions by zero.
    if (!korcTubeDetail::usableValve(kc, vpp)) disabled = true;

    // Gains.
    const double gb = ratio(mu * rpLoad, rpLoad + rpInt);
    const double gu = ratio(mu * rpLoad, rpLoad + rpInt + (mu + 1.0) * rk);
    gain = static_cast<T>(unbypassed ? gu : gb);
    const double degeneration = unbypassed ? (mu + 1.0) * rk : 0.0;
    feedbackState[0] = feedbackState[1] = T(0);
    if (triodeStage && !(gain > T(0))) disabled = true;

    feedbackFactor = static_cast<T>(ratio(static_cast<double>(dbToLinear(sanitizeSample(settings.plateGridFeedback))),
                                          static_cast<double>(gain)));
    outputScale = pentodeStage ? static_cast<T>(mu * static_cast<double>(0.005f) * rpLoad * 1000.0) : T(1);
    const double clip = field(settings.clipLimit);
    double high;
    if (triodeStage) {
        high = 10.0 * (1.0 + degeneration / 300.0) * (0.5 + 0.5 * clip) * ratio(50.0, static_cast<double>(gain)) *
               (vpp / 250.0);
    } else {
        high = 150.0 + ratio(2.5 * vpp, field(settings.mu));
    }
    tableHigh = static_cast<T>(high);
    attenuationFactor = static_cast<T>(korcTubeDetail::attenuationLevel(settings.attenuation));

    // Operating point.
    computeOperatingPoint();
    computePlateVoltage();

    // Cut-off search, derived constants.
    korcTubeCommon::findTableBounds(*this);
    stageMu = static_cast<T>(field(settings.mu));
    invMu = ratio(T(1), stageMu);
    auxA = auxB = T(0);
    decayCoefficient = static_cast<T>(1.0 - (1.0 - field(settings.decayFactor)) * 44100.0 / static_cast<double>(r));
    offsetPerMu = static_cast<T>(ratio(field(settings.offsetScale), mu));
    auxHundred = T(100);
    idleRatio = ratio(plateVoltage, supplyVoltage);

    // Build the table.
    table.build(tableLow, tableHigh, *this, false, 0);
    T* t = table.entries(0);
    if (!t) {
        // No storage: the stage reads a silent table until the next set-up.
        korcTubeDetail::pointAtSilence(table);
        supplyVoltage = T(0);
        return;
    }

    // Bias point.
    double scaleR = 1.0;
    if (pentodeStage && isTrue(settings.forceBias)) {
        biasVoltage = static_cast<T>(korcTubeDetail::gridVolts(settings.biasVoltage));
        loadCurrent = idleCurrent = table.lookup(biasVoltage, 0);
    } else if (pentodeStage && configuration == 2) {
        loadCurrent = static_cast<T>((0.4 + 0.5 * field(settings.classAB)) * static_cast<double>(clipLevel));
        biasVoltage = table.inverse(loadCurrent, 0, nullptr);
        idleCurrent = loadCurrent;
    } else if (pentodeStage) {
        biasVoltage = static_cast<T>(-1000.0 * static_cast<double>(loadCurrent) * rk);
        scaleR = ratio(static_cast<double>(loadCurrent), static_cast<double>(table.lookup(biasVoltage, 0)));
        if (scaleR == 0.0) scaleR = 1.0;
        idleCurrent = loadCurrent;
    } else {
        biasVoltage = static_cast<T>(1000.0 * rk * static_cast<double>(loadCurrent));
        idleCurrent = loadCurrent;
    }

    // Triodes: input 0 gives the plate voltage, slope there the gain.
    if (triodeStage) {
        const T xTop = ratio(static_cast<T>(4095), table.invStep) + table.lo;
        const T xBelow = ratio(static_cast<T>(4094), table.invStep) + table.lo;
        const T topSlope = ratio(t[4095] - t[4094], xTop - xBelow);
        const T m = ratio(gain, topSlope);
        if (m != T(0)) {
            for (int i = 0; i < 4096; ++i) t[i] *= m;
        }
        const T x0 = table.inverse(plateVoltage, 0, nullptr);
        table.lo -= x0;
        table.hi -= x0;
        tableLow -= x0;
        tableHigh -= x0;
        const T d0 = table.derivative(T(0), 0);
        const T g = ratio(gain, d0);
        if (g > T(0)) {
            table.lo /= g;
            table.hi /= g;
            tableLow /= g;
            tableHigh /= g;
            table.step = (table.hi - table.lo) / T(4096);
            table.invStep = ratio(T(1), table.step);
        }
        const double biasAdjust = korcTubeDetail::gridVolts(settings.biasAdjust);
        for (int j = 0; j < 100; ++j) {
            biasTable[j] = static_cast<T>(
                static_cast<double>(table.inverse(static_cast<T>(static_cast<double>(j) / 100.0 *
                                                                 static_cast<double>(plateVoltage)),
                                                  0, nullptr)) +
                biasAdjust);
        }
    }

    // Scale, soft clip, slopes.
    table.scale(0, static_cast<T>(scaleR));
    korcTubeDetail::softClip(t, 4096, clipLevel,
                             static_cast<T>(korcTubeDetail::kneeFactor(field(settings.clipSoftness))));
    table.scale(0, T(1));

    // Tangent at the steepest step.
    korcTubeCommon::steepestTangent(static_cast<const T*>(t), &tangentSlope, &tangentIntercept);

    maxSlope = maxTransferSlope(0);
    invMaxSlope = ratio(T(1), maxSlope);
    outputGain = triodeStage ? gain : maxSlope * outputScale;
    invOutputGain = ratio(T(1), outputGain);
    limitInput = table.inverse(clipLevel, 0, nullptr);
    biasOffset[0] = biasOffset[1] = T(0);

    // A record whose curve no circuit could produce (a damaged preset) gives a
    // disabled stage rather than a table the step would overflow on.
    {
        const T couplingLevel = isTrue(settings.normaliseGain) ? invOutputGain : attenuationFactor * outputScale;
        const T trackLevel = ratio(T(1), table.derivative(T(0), 0));
        if (!(trackLevel >= T(0)) ||!korcTubeDetail::soundTable(t, 4096) || !korcTubeDetail::soundAxis(table) ||
            !std::isfinite(static_cast<double>(limitInput)) ||
            !korcTubeDetail::soundGain(couplingLevel) || !korcTubeDetail::soundGain(trackLevel)) {
            disabled = true;
        }
    }

    // Disabled: straight line.
    if (disabled) {
        outputGain = invOutputGain = attenuationFactor = outputScale = T(1);
        for (T& b : biasTable) {
            if (!std::isfinite(static_cast<double>(b))) b = T(0);
        }
        korcTubeCommon::fillStraightLine(table, 0, t, tableLow, tableHigh);
    }

    // Output coupling.
    korcTubeCommon::setupCoupling(*this);
    gridOffset = T(0);
    if (configuration == 0) gridOffset = biasForLevel(T(1));
    // The coupling high pass starts settled on the idle table value, so the
    // first silent sample gives 0 (for push-pull and unloaded stages as well
    // as plate followers: without it they start with a pop of the idle value).
    if (!singleEnded) korcTubeCommon::primeInputs(couplingFilter, static_cast<double>(table.lookup(gridOffset, 0)));

    // Dynamic bias.
    const T corner = static_cast<T>(korcTubeDetail::boundedCorner(s->biasTimeConstant));
    korcTubeCommon::setupDynamicBias(*this, corner, corner > T(0) ? corner : T(25));

    // Miller.
    setupMillerFilter();

    // Cathode bypass.
    const double rg = field(settings.gridResistor);
    const double ck = field(settings.cathodeCapacitor) * 1e-6;
    const double rpar = korcTubeDetail::parallelResistance(rpLoad * 1000.0, (mu + 1.0) * rk * 1000.0);
    dividerRatio = static_cast<T>(ratio(rpar, rpar + rpInt * 1000.0 + rg * 1000.0));
    const double rkeff = korcTubeDetail::parallelResistance(rk * 1000.0, ratio((rpLoad + rpInt) * 1000.0, mu + 1.0));
    const double cEff = std::max(ck, 1e-12);
    bypassFrequency = static_cast<T>(1.0 / (6.283185 * std::max(rkeff, 1e-12) * cEff));
    const double fz = 1.0 / (6.283185 * std::max(rk * 1000.0, 1e-12) * cEff);
    const double q = ratio(gb, gu);
    double w = 0.0;
    if (unbypassed) {
        bypassGainDb = T(0);
    } else {
        bypassGainDb = (q > 0.0) ? static_cast<T>(-8.656 * std::log(q)) : T(3.4028235e38f);
        w = (1.0 - std::exp(static_cast<double>(bypassGainDb) / 8.656)) * field(settings.trebleBoost);
        if (!std::isfinite(w)) w = 0.0;
    }
    w = std::clamp(w, 0.0, 0.95) * q;
    if (!korcTubeDetail::soundGain(w)) w = 0.0;  // only absurd resistances get here
    cathodeFilter.setLowPass(sampleRate, static_cast<T>(fz), T(0.5));
    cathodeFilter2x.setLowPass(T(2) * sampleRate, static_cast<T>(fz), T(0.5));
    cathodeFilter.setLevel(static_cast<T>(w));
    cathodeFilter2x.setLevel(static_cast<T>(w));
    biasTrackFilter.setHighPass(sampleRate, T(1), T(0.5));
    biasTrackFilter2x.setHighPass(T(2) * sampleRate, T(1), T(0.5));
    const T trackLevel = unbypassed ? T(0) : ratio(T(1), table.derivative(T(0), 0));
    biasTrackFilter.setLevel(trackLevel);
    biasTrackFilter2x.setLevel(trackLevel);
    {
        // Both cathode sections start settled on the idle plate value and the
        // bias tracking on their settled output, so that a stage set up in
        // silence stays silent (one step from cleared state would leave a
        // start transient that takes seconds to die away).
        const T y1 = std::min(table.lookup(biasForLevel(T(1)), 0), supplyVoltage);
        korcTubeCommon::primeBiasTracking(cathodeFilter, biasTrackFilter, y1);
        korcTubeCommon::primeBiasTracking(cathodeFilter2x, biasTrackFilter2x, y1);
    }
    settleAtIdle();

    // Top roll-off with a drawn corner.
    double topCorner = 15500.0 + static_cast<double>(random.next() % 2000);
    if (r > 80000.0f) topCorner = 20000.0 + static_cast<double>(random.next() % 5000);
    topFilter.setLowPass(sampleRate, static_cast<T>(topCorner), T(0.7f));
    if (pentodeStage) topFilter.setFlat(false);
    for (T& v : oversampleState) v = T(0);
    oversampleFilterA.setLowPass(T(2) * sampleRate, sampleRate / T(2), T(0.7f));
    oversampleFilterB.setLowPass(T(2) * sampleRate, sampleRate / T(2), T(0.7f));

    idleOutput = table.lookup(biasForLevel(T(1)), 0);
    idleOutputValid = false;

    // Character and headroom.
    setupCharacter(static_cast<double>(r), settings.character);
    korcTubeCommon::applyHeadroom(*this);

    // Disabled: pass and mute; shelves.
    korcTubeCommon::finishSections(*this);
    // The sections as they now stand give the rest's parts.
    takeRestParts();
}

template <typename T, int B>
void korcTube35<T, B>::settleAtIdle() {
    // The supply step in silence (m = 0) with offset d: the capped value, the
    // residue against the linear estimate, and the offset they settle at.
    // As the step sums it: in double, rounded where the step rounds.
    using W = double;
    const T bias = biasForSupply(T(1));
    const W lo = W(table.lo), r = W(table.invStep);
    const W g0 = korcTubeCommon::readPositionWide(table, 0, (W(bias) - lo) * r);
    W g1;
    if constexpr (std::is_same_v<T, float>) {
        g1 = korcTubeCommon::readPositionWide(table, 0, (W(bias + T(0.01)) - lo) * r);
    } else {
        g1 = korcTubeCommon::readPositionWide(table, 0, (W(bias) + (W(0.01) - lo)) * r);
    }
    const T e = (limitInput >= T(0)) ? T(0) : -limitInput;
    W wide = 0, wideResidue = 0;
    auto idle = [&](T d, T* residue) {
        const W h = korcTubeCommon::readPositionWide(table, 0, (((W(0) - lo) - W(d)) + W(bias)) * r) -
                    W(e) * W(dividerRatio);
        const W v = (h > W(supplyVoltage)) ? W(supplyVoltage) : h;
        const W estimate = ((g1 - g0) * W(100)) * (W(0) - W(d)) + g0;
        wideResidue = (v - estimate) * W(invOutputGain);
        *residue = static_cast<T>(wideResidue);
        wide = v;
        return static_cast<T>(v);
    };
    T d = korcTubeCommon::restingShift<T>(cathodeFilter, biasTrackFilter, dynamicBiasFilter, idle);
    T w;
    const T v = idle(d, &w);
    if (!std::isfinite(static_cast<double>(v)) || !std::isfinite(static_cast<double>(w))) return;
    // From here the cathode, bias tracking, residue and coupling sections run
    // on the value and the residue less their rest levels, settled on a
    // deviation of 0. The rest levels are those of the shift as the step
    // keeps it: taken at the shift they give until they give it back, so the
    // first silent sample finds the stage exactly where it was left.
    auto again = [&](T shift) {
        T ignored;
        return std::isfinite(static_cast<double>(idle(shift, &ignored)));
    };
    if (!korcTubeCommon::settleOnRest<T>(*this, d, wide, wideResidue, again)) return;
    takeRestParts();
    biasOffset[0] = biasOffset[1] = d;
    // The coupling high pass settles on the same value (the excess of a stage
    // that sits above its clip threshold at rest included).
    if (!singleEnded) korcTubeCommon::primeInputs(couplingFilter, 0.0);
}

template <typename T, int B>
void korcTube35<T, B>::defaultSettings(int32_t valveTypeId, korcTubeSettings* out) {
    korcTubeSettings::setDefaults35(valveTypeId, out);
}

template <typename T, int B>
double korcTube35<T, B>::getMillerFrequency() {
    return static_cast<double>(millerFrequency);
}

template <typename T, int B>
double korcTube35<T, B>::getBypassFrequency() {
    return korcTubeCommon::bypassFrequencyOf(*this);
}

template <typename T, int B>
double korcTube35<T, B>::getBypassGain() {
    return korcTubeCommon::bypassGainOf(*this);
}

template class korcTube35<double, 1>;
template class korcTube35<double, 0>;
template class korcTube35<float, 0>;
