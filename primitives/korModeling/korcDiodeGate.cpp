// Diode gate set-up: coefficient table, attack and release sets, side gain.
#include "primitives/korModeling/korcDiodeGate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "primitives/sessionlog/korBytes.h"

korcDiodeGateSettings* korcDiodeGateSettings::setDefaults(korcDiodeGateSettings* out) {
    if (!out) return out;
    out->seriesResistance = 1680000.0f;
    out->potResistance = 1000000.0f;
    out->control = 0.0f;
    out->capacitance = 1e-9f;
    out->sideGainDb = 0.0f;
    out->attackHz = 1000.0f;
    out->releaseHz = 10.0f;
    out->loadDb = 0.0f;
    return out;
}

void korcDiodeGateSettings::store(void* out) const {
    uint8_t* b = static_cast<uint8_t*>(out);
    const float v[12] = {seriesResistance, potResistance, control, capacitance, sideGainDb, attackHz,
                         releaseHz, loadDb, reserved[0], reserved[1], reserved[2], reserved[3]};
    for (int i = 0; i < 12; ++i) korPutLE<float>(b + 4 * i, v[i]);
}

bool korcDiodeGateSettings::load(const void* in, size_t size) {
    if (!in || size < kStoredSize) return false;
    const uint8_t* b = static_cast<const uint8_t*>(in);
    // Position alone ties a field to its offset, so this order must match the one in store.
    float* v[12] = {&seriesResistance, &potResistance, &control, &capacitance, &sideGainDb, &attackHz,
                    &releaseHz, &loadDb, &reserved[0], &reserved[1], &reserved[2], &reserved[3]};
    for (int i = 0; i < 12; ++i) *v[i] = korGetLE<float>(b + 4 * i);
    return true;
}

namespace {

// korSilentDb maps to exactly 0 rather than to a very small gain.
inline double linDb(float dB) {
    if (dB == korSilentDb) return 0.0;
    return std::exp(static_cast<double>(dB) / static_cast<double>(8.656f));
}

}  // namespace

// Interpolates linearly between six measuring points and holds the end values outside them; a NaN
// fails the first test and reads as 12 megohms. At 0.15 V the loop stops at j = 3 with w = 0.5,
// giving 0.5 * 4500000 + 0.5 * 1000000 = 2750000 ohms.
template <typename T, int B>
double korcDiodeGate<T, B>::diodeResistance(double volts) {
    static const double v[6] = {0.04, 0.06, 0.1, 0.2, 0.3, 0.45};
    static const double r[6] = {12000000, 8000000, 4500000, 1000000, 150000, 10000};
    if (!(volts > v[0])) return r[0];
    if (volts >= v[5]) return r[5];
    int j = 1;
    while (v[j] < volts) ++j;
    const double w = (v[j] - volts) / (v[j] - v[j - 1]);
    return w * r[j - 1] + (1.0 - w) * r[j];
}

template <typename T, int B>
void korcDiodeGate<T, B>::setStruct(float rate, const korcDiodeGateSettings* in) {
    if (!in) return;
    settings = *in;
    sampleRate = rate;
    const T fs = static_cast<T>(rate);

    const double R1 = sanitizeSample(settings.seriesResistance);
    const double R2 = sanitizeSample(settings.potResistance);
    const double control = sanitizeSample(settings.control);
    const double C = std::max(static_cast<double>(sanitizeSample(settings.capacitance)), 1e-12);
    const float sideDb = sanitizeSample(settings.sideGainDb);
    const T attackHz = static_cast<T>(sanitizeSample(settings.attackHz));
    const T releaseHz = static_cast<T>(sanitizeSample(settings.releaseHz));
    const float loadDb = sanitizeSample(settings.loadDb);

    const double pos = std::clamp(control * 0.1, 0.0, 1.0);
    // This is 0.05 to the power 2 * (1 - pos): control 0 leaves 0.0025 of the pot resistance, 5
    // leaves 0.05 and 10 leaves all of it.
    const double taper = std::exp(2.0 * std::log(0.05) * (1.0 - pos));
    const double R2t = R2 * taper;
    const double Rpot = (R1 > 0.0 && R2t > 0.0) ? 1.0 / (1.0 / R1 + 1.0 / R2t) : 1.0;
    const double R1L = R1 * linDb(loadDb);

    for (int i = 0; i < kSets; ++i) {
        const double volts = i * 0.001;
        const double Rd = diodeResistance(volts);
        const double R = (Rpot > 0.0 && Rd > 0.0) ? 1.0 / (1.0 / Rpot + 1.0 / Rd) : 1.0;
        // More voltage lowers R and raises the corner. With the defaults but control at 10, set 0
        // lands near 267 Hz and set 499 near 16.2 kHz. The filter design caps the corner at 0.49
        // of the rate.
        const double fc = 1.0 / (6.283185 * std::max(R, 1e-12) * C);
        double divider = R1L / (R + R1L);
        // An overflowing load gain makes this infinity over infinity; the set is then muted
        // instead of carrying NaN into tick.
        if (!std::isfinite(divider)) divider = 0.0;
        tableFilter.setLowPass(fs, static_cast<T>(fc), T(0.5));
        // Must come after setLowPass, which puts the level back to 1. The level scales J and K but
        // not the pole p.
        tableFilter.setLevel(static_cast<T>(divider));
        coefficientTable[i].p = tableFilter.p;
        coefficientTable[i].J = tableFilter.J;
        coefficientTable[i].K = tableFilter.K;
    }

    // One filter designs both sets in turn, so each must be copied out before the next design. Its
    // x1 and y1, the running envelope that tick uses, are not touched by the design.
    envelopeFilter.setLowPass(fs, releaseHz, T(0.5));
    releaseCoefficients = {envelopeFilter.p, envelopeFilter.J, envelopeFilter.K};
    envelopeFilter.setLowPass(fs, attackHz, T(0.5));
    attackCoefficients = {envelopeFilter.p, envelopeFilter.J, envelopeFilter.K};

    // Held finite, so that a silent side input never turns into 0 x infinity.
    sideGain = static_cast<float>(std::min(1000.0 * linDb(sideDb), 1e30));
    // tick overwrites this for its channel and never reads it.
    selectedSet[0] = selectedSet[1] = kSets - 1;
}

// Redesigns all 500 sets at the stored rate, so it costs as much as a full setStruct. The copy
// keeps the argument separate from the member that setStruct assigns.
template <typename T, int B>
void korcDiodeGate<T, B>::setControl(float controlValue) {
    settings.control = controlValue;
    const korcDiodeGateSettings copy = settings;
    setStruct(sampleRate, &copy);
}

template class korcDiodeGate<double, 1>;
template class korcDiodeGate<float, 0>;
