/*
 * Turns three knob values and a circuit number into a short list of resistor-capacitor sections,
 * then designs filters from them. The settings, the switch flag and the sample rate are shared
 * state, and every change to a knob runs recompute, which starts again from an empty list.
 * buildCircuit appends sections through iSections and reports a gain in decibels; recompute folds
 * that gain into the section levels before each stage's design reads them. setStruct has to come
 * before the knob setters, because it supplies the sample rate the designs use.
 */
#include "primitives/korModeling/korcTonestack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "primitives/sessionlog/korBytes.h"

// ---- settings record ----

korcTonestackSettings::korcTonestackSettings() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

// Writes each field at a fixed byte offset, so the stored form does not depend on the struct's
// layout in memory. load reads the same offsets; change the two together.
void korcTonestackSettings::store(void* out) const {
    auto* p = static_cast<uint8_t*>(out);
    korPutLE<float>(p + 0, bass);
    korPutLE<float>(p + 4, mid);
    korPutLE<float>(p + 8, treble);
    korPutLE<float>(p + 12, spare1);
    korPutLE<int32_t>(p + 16, circuitId);
    korPutLE<int32_t>(p + 20, spareFlag);
    korPutLE<float>(p + 24, spare2);
    std::memcpy(p + 28, reserved, sizeof reserved);
}

// A null or short buffer is refused before the first assignment, so a failed load leaves the
// present values untouched. Values are taken as stored: knobs go through sanitizeSample later, in
// knobPosition, and an unknown circuitId ends in buildCircuit's default case.
bool korcTonestackSettings::load(const void* in, size_t size) {
    if (!in || size < kStoredSize) return false;
    const auto* p = static_cast<const uint8_t*>(in);
    bass = korGetLE<float>(p + 0);
    mid = korGetLE<float>(p + 4);
    treble = korGetLE<float>(p + 8);
    spare1 = korGetLE<float>(p + 12);
    circuitId = korGetLE<int32_t>(p + 16);
    spareFlag = korGetLE<int32_t>(p + 20);
    spare2 = korGetLE<float>(p + 24);
    std::memcpy(reserved, p + 28, sizeof reserved);
    return true;
}

// ---- pot laws and curves ----

double logPotTaper(float x, float m) {
    // After the clamp the result is m to the power 2(1 - c), so m is the value at mid travel. With
    // m = 0.3, positions 1, 0.5 and 0 give 1, 0.3 and 0.09; the taper never reaches zero.
    float c = (x >= 0.0f) ? x : 0.0f;  // NaN fails the test and gives 0
    if (c > 1.0f) c = 1.0f;
    return std::exp(2.0 * std::log(static_cast<double>(m)) * (1.0 - static_cast<double>(c)));
}
double logPotTaper30(float x) { return logPotTaper(x, 0.3f); }
double logPotTaper10(float x) { return logPotTaper(x, 0.1f); }

// Maps 0 to 0 and 1 to 1, but rises slowly at first: 0.5 gives 1 - ln(501)/ln(1001), about 0.10.
// Expects x within 0 to 1, since the logarithm needs a positive argument.
template <typename T>
T revLogPotTaper1000(T x) {
    return T(1) - std::log(T(1) + T(1000) * (T(1) - x)) / std::log(T(1001));
}
// The same shape with a milder bend: 0.5 gives 1 - ln(3.5)/ln(6), about 0.30.
template <typename T>
T revLogPotTaper5(T x) {
    return T(1) - std::log(T(1) + T(5) * (T(1) - x)) / std::log(T(6));
}
// The template bodies live in this source file, so other files can link only against the types
// instantiated here.
template float revLogPotTaper1000<float>(float);
template double revLogPotTaper1000<double>(double);
template float revLogPotTaper5<float>(float);
template double revLogPotTaper5<double>(double);

// Piecewise-linear lookup in a table sorted by x, rising or falling. Inputs beyond either end take
// the end value instead of extrapolating, and a NaN takes the y at the largest x, whichever way
// the table runs.
float interpolateTable(const korTablePair* t, int n, float x) {
    if (!t || n <= 0) return 0.0f;
    if (n == 1) return t[0].y;
    const float x0 = t[0].x, xl = t[n - 1].x;
    int i = 1;
    if (xl >= x0) {
        if (std::isnan(x)) return t[n - 1].y;
        if (x <= x0) return t[0].y;
        if (x >= xl) return t[n - 1].y;
        while (i < n - 1 && t[i].x < x) ++i;
    } else {
        if (std::isnan(x)) return t[0].y;
        if (x >= x0) return t[0].y;
        if (x <= xl) return t[n - 1].y;
        while (i < n - 1 && t[i].x > x) ++i;
    }
    // f is the weight of the earlier point. In k15FA, x = 225 lies between 250 and 200, so f = 0.5
    // and the result is (22000 + 11200) / 2 = 16600. The search stops with x strictly past t[i -
    // 1].x, so repeated x values in a sorted table cannot make the divisor zero.
    const float f = (x - t[i].x) / (t[i - 1].x - t[i].x);
    return t[i - 1].y * f + t[i].y * (1.0f - f);
}

// Expresses two corner frequencies as 1 ohm resistors with matching capacitors, so that design can
// treat measured and circuit-derived sections alike. A low-pass corner of 350 Hz becomes about
// 4.55e-4 F, which design turns back into 350 Hz. A frequency below 1 Hz gives a zero capacitor,
// and design then leaves that filter out; callers pass 0 or -1 for this.
template <typename T>
void setZeroPoleSection(T fz, T fp, T level, korcTonestackSection* e) {
    e->level = static_cast<float>(level);
    e->rHighPass = 1.0f;
    e->cHighPass = (fz >= T(1)) ? static_cast<float>(T(1) / (T(6.283185f) * fz)) : 0.0f;
    e->rLowPass = 1.0f;
    e->cLowPass = (fp >= T(1)) ? static_cast<float>(T(1) / (T(6.283185f) * fp)) : 0.0f;
}
template void setZeroPoleSection<float>(float, float, float, korcTonestackSection*);
template void setZeroPoleSection<double>(double, double, double, korcTonestackSection*);

namespace {

constexpr float kSilent = -3.4028235e38f;
constexpr float k100n = 9.9999994e-8f;  // one step below the nearest single to 100 nF
constexpr float k47nSwitch = 4.6999997e-8f;

// Decibels to a linear factor. With 8.656 as divisor, 6 dB is a factor of 2.000, where the
// textbook 8.686 gives 1.995; the circuit levels rest on this scale. kSilent is tested separately
// to return an exact zero.
template <typename T>
T G(T dB) {
    if (static_cast<float>(dB) == kSilent) return T(0);
    return std::exp(dB / T(8.656f));
}
// Two resistors in parallel; 1 ohm stands in when either is missing.
template <typename T>
T par(T a, T b) {
    return (a > T(0) && b > T(0)) ? T(1) / (T(1) / a + T(1) / b) : T(1);
}
// The same with the second resistor given by its (single-precision) reciprocal.
template <typename T>
T parRecip(T a, float recipB) {
    return (a > T(0)) ? T(1) / (T(1) / a + T(recipB)) : T(1);
}
// The position is narrowed to single precision before the taper, also in the double
// instantiations. logPotTaper clamps it to 0 to 1.
template <typename T>
T L(T x, float k) {
    return static_cast<T>(logPotTaper(static_cast<float>(x), k));
}
template <typename T>
T A(T x) {
    return revLogPotTaper1000<T>(x);
}
template <typename T>
T R(T x) {
    return revLogPotTaper5<T>(x);
}
// Taking the table by array reference lets the compiler supply its length, so count and table
// cannot disagree.
template <size_t N>
float lookup(const korTablePair (&t)[N], float x) {
    return interpolateTable(t, static_cast<int>(N), x);
}

// Measured curves of circuit 2.
const korTablePair kB2[] = {{1, -11.5f}, {0.7f, -14}, {0.5f, -17.4f}, {0.2f, -22.4f}, {0.1f, -26.2f}, {0, -31.2f}};
// The first column of these tables is a knob position from 0 to 1. kM2z and kM2p hold frequencies
// in Hz, and kM2l and kT2 hold levels in dB. buildCircuit uses kM2p at a fifth of its value and
// adds 12 dB to kM2l.
const korTablePair kM2z[] = {{0, 380}, {0.1f, 340}, {0.2f, 330}, {0.3f, 320}, {0.4f, 300}, {0.7f, 270}, {1, 260}};
const korTablePair kM2p[] = {{0, 1600}, {0.1f, 1500}, {0.2f, 1400}, {0.3f, 1300}, {0.4f, 1200}, {0.7f, 1100}, {1, 980}};
const korTablePair kM2l[] = {{0, -50}, {0.1f, -35.7f}, {0.2f, -25.2f}, {0.3f, -23.6f}, {0.4f, -21.6f}, {0.7f, -19.3f}, {1, -13.8f}};
const korTablePair kT2[] = {{0, -50}, {1, -20}};

// Band-split curves; circuits 15 and 20 share theirs.
struct BandCurves {
    // The F tables give corner frequencies in Hz and the T tables levels in dB, both over a scale
    // that ends at 250. Band E has a level but no frequency, because four corners serve five
    // bands. Tables may stop early: k15FD ends at 100, so lower positions hold 337 Hz.
    const korTablePair* FA; int nFA;
    const korTablePair* TA; int nTA;
    const korTablePair* FB; int nFB;
    const korTablePair* TB; int nTB;
    const korTablePair* FC; int nFC;
    const korTablePair* TC; int nTC;
    const korTablePair* FD; int nFD;
    const korTablePair* TD; int nTD;
    const korTablePair* TE; int nTE;
};
const korTablePair k15FA[] = {{250, 22000}, {200, 11200}, {150, 8200}, {100, 7000}, {50, 6500}};
const korTablePair k15TA[] = {{250, 11.9f}, {200, 2}, {150, -3.6f}, {100, -8.5f}, {50, -15}, {25, -20}, {5, -28}};
const korTablePair k15FB[] = {{250, 19000}, {200, 8000}, {150, 5300}, {100, 4300}, {50, 3750}, {25, 3600}, {5, 3425}};
const korTablePair k15TB[] = {{250, 14}, {200, 4.4f}, {150, -1.5f}, {100, -6.9f}, {50, -13.5f}, {25, -18.8f}, {5, -27}};
const korTablePair k15FC[] = {{250, 660}, {200, 490}, {150, 425}, {100, 390}, {50, 370}, {25, 350}};
const korTablePair k15TC[] = {{250, 2}, {200, -5}, {150, -9.6f}, {100, -14}, {50, -19.5f}, {25, -25}, {5, -35}};
const korTablePair k15FD[] = {{250, 610}, {200, 420}, {150, 360}, {100, 337}};
const korTablePair k15TD[] = {{250, 0.5f}, {200, -7.2f}, {150, -12}, {100, -16}, {50, -21}, {25, -25}, {5, -33}};
const korTablePair k15TE[] = {{250, 16}, {200, 7}, {150, 0.6f}, {100, -5.5f}, {50, -13.4f}, {25, -19}, {5, -24}};

const korTablePair k16FA[] = {{250, 20000}, {200, 11000}, {150, 8300}, {100, 7350}, {50, 7000}};
const korTablePair k16TA[] = {{250, 10}, {200, -0.5f}, {150, -6.1f}, {100, -10.6f}, {50, -16}, {25, -20.5f}, {5, -28}};
const korTablePair k16FB[] = {{250, 17500}, {200, 7000}, {150, 5000}, {100, 4300}, {50, 3886}, {25, 3750}, {5, 3600}};
const korTablePair k16TB[] = {{250, 12.5f}, {200, 1.36f}, {150, -4.3f}, {100, -9}, {50, -14.7f}, {25, -19.4f}, {5, -27}};
const korTablePair k16FC[] = {{250, 655}, {200, 480}, {150, 420}, {100, 390}, {50, 370}};
const korTablePair k16TC[] = {{250, 1.1f}, {200, -7.2f}, {150, -12}, {100, -16}, {50, -21}, {25, -25}, {5, -35}};
const korTablePair k16FD[] = {{250, 610}, {200, 425}, {150, 375}, {100, 355}, {50, 350}};
const korTablePair k16TD[] = {{250, -0.2f}, {200, -9}, {150, -14}, {100, -18}, {50, -22}, {25, -26}, {5, -35}};
const korTablePair k16TE[] = {{250, 16}, {200, 7}, {150, 0.5f}, {100, -5.5f}, {50, -13}, {25, -20}, {5, -35}};

// Expands to pointer and count, matching the pairs in BandCurves. It works on real arrays only;
// with a pointer, sizeof would give a wrong count.
#define KOR_CURVE(t) t, static_cast<int>(sizeof(t) / sizeof(t[0]))
const BandCurves kCurves15 = {KOR_CURVE(k15FA), KOR_CURVE(k15TA), KOR_CURVE(k15FB), KOR_CURVE(k15TB), KOR_CURVE(k15FC),
                              KOR_CURVE(k15TC), KOR_CURVE(k15FD), KOR_CURVE(k15TD), KOR_CURVE(k15TE)};
const BandCurves kCurves16 = {KOR_CURVE(k16FA), KOR_CURVE(k16TA), KOR_CURVE(k16FB), KOR_CURVE(k16TB), KOR_CURVE(k16FC),
                              KOR_CURVE(k16TC), KOR_CURVE(k16FD), KOR_CURVE(k16TD), KOR_CURVE(k16TE)};
#undef KOR_CURVE

// Direct three-section circuits: treble, bass (high and low pass), mid.
enum class BassLaw { mixedA, A, L015, L010 };
enum class TrebleLaw { linear, R };
enum class MidLevel { fixedDen, ratio, circuit7 };
// One row per circuit, in ohms and farads. The same RS and CM set the low pass of the bass section
// and the high pass of the mid section, so both share one corner.
struct DirectCircuit {
    int id;
    float gainDb;
    float RT, CT;
    TrebleLaw trebleLaw;
    BassLaw bassLaw;
    float RBfull;  // 1M (mixed with 25k (1 - m)), 250k or 390k
    float CB, RS, CM;
    MidLevel midLevel;
    float midNum, midDen;  // LM = midNum m / midDen, or midNum m / (midDen + midNum m)
};
// Rows are found by id, so their order is free. buildCircuit searches this table first; an id
// repeated in kBuilder or in its switch would never be reached there.
const DirectCircuit kDirect[] = {
    {0, -5, 220e3f, 470e-12f, TrebleLaw::linear, BassLaw::mixedA, 1e6f, 22e-9f, 33e3f, 22e-9f, MidLevel::fixedDen, 25000, 58000},
    {6, -5, 220e3f, 680e-12f, TrebleLaw::linear, BassLaw::mixedA, 1e6f, 20e-9f, 47e3f, 20e-9f, MidLevel::fixedDen, 25000, 72000},
    {10, -5, 220e3f, 250e-12f, TrebleLaw::linear, BassLaw::mixedA, 1e6f, 22e-9f, 33e3f, 22e-9f, MidLevel::fixedDen, 25000, 58000},
    {1, -1, 250e3f, 250e-12f, TrebleLaw::R, BassLaw::A, 250e3f, k100n, 100e3f, 47e-9f, MidLevel::ratio, 10000, 100000},
    {3, -2, 250e3f, 150e-12f, TrebleLaw::R, BassLaw::A, 250e3f, k100n, 75e3f, 47e-9f, MidLevel::ratio, 30000, 75000},
    {7, -1, 250e3f, 500e-12f, TrebleLaw::R, BassLaw::A, 250e3f, k100n, 100e3f, 47e-9f, MidLevel::circuit7, 0, 0},
    {23, -1, 250e3f, 150e-12f, TrebleLaw::linear, BassLaw::A, 250e3f, 22e-9f, 91e3f, 22e-9f, MidLevel::ratio, 25000, 91000},
    {24, -1, 250e3f, 250e-12f, TrebleLaw::linear, BassLaw::A, 250e3f, 22e-9f, 68e3f, 22e-9f, MidLevel::ratio, 25000, 68000},
    {25, -1, 230e3f, 330e-12f, TrebleLaw::linear, BassLaw::L015, 390e3f, 22e-9f, 100e3f, 22e-9f, MidLevel::ratio, 21000, 100000},
    {26, -1, 230e3f, 560e-12f, TrebleLaw::linear, BassLaw::L010, 390e3f, 22e-9f, 39e3f, 22e-9f, MidLevel::ratio, 21000, 39000},
};

// Circuits built with the network builder.
enum class Law { linear, L005, L010, L015, L020, L030 };
// Arguments for addNetworkSections plus the taper of each knob. The tapers are applied before the
// call, so the builder sees electrical positions, not knob positions.
struct BuilderCircuit {
    int id;
    float gainDb;
    float R1, RT, RB, RM, C1, C2, C3, R4, RP;  // RP -1: none
    Law bLaw, mLaw, tLaw;
};
const BuilderCircuit kBuilder[] = {
    {4, -3, 56e3f, 220e3f, 1e6f, 22e3f, 220e-12f, 22e-9f, 22e-9f, 1e6f, -1, Law::L030, Law::linear, Law::linear},
    {5, 0, 47e3f, 220e3f, 1e6f, 25e3f, 500e-12f, 20e-9f, 20e-9f, 1e6f, -1, Law::L030, Law::linear, Law::linear},
    {11, -2.6f, 47e3f, 250e3f, 1e6f, 25e3f, 570e-12f, 22e-9f, 22e-9f, 500e3f, -1, Law::L030, Law::linear, Law::linear},
    {12, -2.6f, 68e3f, 250e3f, 1e6f, 25e3f, 270e-12f, 22e-9f, 22e-9f, 500e3f, -1, Law::L030, Law::linear, Law::linear},
    {13, -5, 47e3f, 250e3f, 1e6f, 25e3f, 470e-12f, 22e-9f, 22e-9f, 1e6f, -1, Law::L030, Law::linear, Law::linear},
    {14, -5, 33e3f, 250e3f, 1e6f, 25e3f, 570e-12f, 22e-9f, 22e-9f, 1e6f, -1, Law::L030, Law::linear, Law::linear},
    {17, -3.7f, 100e3f, 250e3f, 250e3f, 10e3f, 270e-12f, k100n, 22e-9f, 1.5e6f, -1, Law::L030, Law::L030, Law::L020},
    {18, 0, 100e3f, 250e3f, 1e6f, 20e3f, 270e-12f, k100n, 33e-9f, 750e3f, -1, Law::L005, Law::L030, Law::L030},
    {19, 0, 56e3f, 250e3f, 1e6f, 25e3f, 270e-12f, 22e-9f, 22e-9f, 500e3f, -1, Law::L030, Law::L030, Law::L030},
    {27, -3, 56e3f, 500e3f, 500e3f, 50e3f, 220e-12f, 22e-9f, 22e-9f, 1.5e6f, -1, Law::L030, Law::linear, Law::linear},
    {29, -3, 100e3f, 250e3f, 250e3f, 20e3f, 270e-12f, 22e-9f, 22e-9f, 1e6f, -1, Law::L015, Law::linear, Law::L015},
};

template <typename T>
T applyLaw(Law law, T x) {
    switch (law) {
        case Law::L005: return L(x, 0.05f);
        case Law::L010: return L(x, 0.1f);
        case Law::L015: return L(x, 0.15f);
        case Law::L020: return L(x, 0.2f);
        case Law::L030: return L(x, 0.3f);
        case Law::linear: break;
    }
    return x;
}

// Knobs are stored on a 0 to 10 scale; 5 becomes 0.5.
template <typename T>
T knobPosition(float knob) {
    return static_cast<T>(sanitizeSample(knob)) / T(10);
}

}  // namespace

// ---- stage design ----

template <typename T, int B>
void korcTonestackStage<T, B>::design(T rate, const korcTonestackSection* e) {
    // A section is up to two filters: A from the high-pass pair, B from the low-pass pair. Each is
    // built only if its capacitor is above zero, which is how a section opts out of one.
    const T rHP = sanitizeSample(e->rHighPass);
    const T cHP = sanitizeSample(e->cHighPass);
    const T rLP = sanitizeSample(e->rLowPass);
    const T cLP = sanitizeSample(e->cLowPass);
    const T level = sanitizeSample(e->level);
    bUseA = false;
    bUseB = false;
    const T minV = T(1e-12f);
    if (cHP > T(0)) {
        // Corner frequency 1/(2 pi R C), rounded to single precision in every instantiation: 100
        // kilohm with 22 nF gives about 72.3 Hz. The 1e-12 floor keeps the division finite when a
        // pot's resistance is zero at the end of its travel.
        const T f = static_cast<float>(T(1) / (T(6.283185f) * std::max(rHP, minV) * std::max(cHP, minV)));
        filterA.setSampleRate(rate);
        filterA.setType(5);
        filterA.setFrequency(f);
        filterA.setQ(T(0.707f));
        filterA.setLevel(level);
        bUseA = true;
    }
    if (cLP > T(0)) {
        const T f = static_cast<float>(T(1) / (T(6.283185f) * std::max(rLP, minV) * std::max(cLP, minV)));
        filterB.setSampleRate(rate);
        filterB.setType(4);
        filterB.setFrequency(f);
        filterB.setQ(T(0.707f));
        // The section level must act once. Filter A carries it when present, and B carries it only
        // when it stands alone.
        filterB.setLevel(bUseA ? T(1) : level);
        bUseB = true;
    }
}

// ---- tone stack ----

template <typename T, int B>
korcTonestack<T, B>::korcTonestack() {
    std::memset(static_cast<void*>(sections), 0, sizeof sections);
}

template <typename T, int B>
void korcTonestack<T, B>::setStruct(T rate, const korcTonestackSettings* s) {
    // The rate is stored first because recompute hands it to every stage. A null record keeps the
    // present settings and redesigns them for the new rate. The switch falls back to off either
    // way, so it has to be set again after this call.
    sampleRate = rate;
    if (s) std::memcpy(static_cast<void*>(&settings), s, sizeof settings);
    bSwitch = false;
    recompute();
}

// Each setter rebuilds the whole circuit, since a knob may reach beyond its own section: in
// circuit 0 the mid knob also changes the bass resistor, and in the builder circuits treble lowers
// the bass level.
template <typename T, int B>
void korcTonestack<T, B>::setBass(T value) {
    settings.bass = static_cast<float>(value);
    recompute();
}
template <typename T, int B>
void korcTonestack<T, B>::setMid(T value) {
    settings.mid = static_cast<float>(value);
    recompute();
}
template <typename T, int B>
void korcTonestack<T, B>::setTreble(T value) {
    settings.treble = static_cast<float>(value);
    recompute();
}

// Appends a treble, a bass and a mid section, in that order. b, m and t arrive already tapered.
// Fields not assigned here rely on recompute having zeroed the list.
template <typename T, int B>
void korcTonestack<T, B>::addNetworkSections(T R1, T RT, T RB, T RM, T C1, T C2, T C3, T R4, T RP, T b, T m, T t) {
    // A loss in dB for a load R4 below 500 kilohm, applied to bass and mid but not treble. 150
    // kilohm gives -4 dB; 500 kilohm and above give 0.
    const T u = (R4 <= T(500000)) ? (R4 - T(500000)) * T(4) / T(350000) : T(0);
    const T RTe = (RP <= T(0)) ? RT : RT - RT * t + par(RP, RT * t);
    korcTonestackSection* e = &sections[iSections];
    e->rHighPass = static_cast<float>(par(R4, RTe));
    e->cHighPass = static_cast<float>(C1);
    e->level = static_cast<float>(t);
    ++iSections;
    e = &sections[iSections];
    e->rHighPass = static_cast<float>(RB * b);
    e->cHighPass = static_cast<float>(C2);
    e->rLowPass = static_cast<float>(R1);
    e->cLowPass = static_cast<float>(C3);
    // Treble loads the bass path: at t = 1 the bass level drops by 3 dB, a factor of 0.707. b acts
    // twice, on the resistor above and on the level here.
    e->level = static_cast<float>(G(u) * G(T(-3) * t) * b);
    ++iSections;
    e = &sections[iSections];
    e->rHighPass = static_cast<float>(R1);
    e->cHighPass = static_cast<float>(C3);
    e->level = static_cast<float>(G(u) * RM * m / (RM * m + R1));
    ++iSections;
}

// Variant used by circuit 22, without R4 and RP. It uses half of C3, and its mid section gains a
// low pass formed by half the mid resistance. For circuit 22 at m = 1, Rmh is 25k, giving a level
// of 25/93, about 0.27, and a low-pass corner near 424 Hz. At m = 0 the level is zero and design's
// resistor floor applies.
template <typename T, int B>
void korcTonestack<T, B>::addNetworkSectionsB(T R1, T RT, T RB, T RM, T C1, T C2, T C3, T b, T m, T t) {
    korcTonestackSection* e = &sections[iSections];
    e->rHighPass = static_cast<float>(RT);
    e->cHighPass = static_cast<float>(C1);
    e->level = static_cast<float>(t);
    ++iSections;
    e = &sections[iSections];
    e->rHighPass = static_cast<float>(RB * b);
    e->cHighPass = static_cast<float>(C2);
    e->rLowPass = static_cast<float>(R1);
    e->cLowPass = static_cast<float>(C3 / T(2));
    e->level = static_cast<float>(G(T(-3) * t) * b);
    ++iSections;
    e = &sections[iSections];
    const T Rmh = RM * m / T(2);
    e->rHighPass = static_cast<float>(R1);
    e->cHighPass = static_cast<float>(C3 / T(2));
    e->rLowPass = static_cast<float>(Rmh);
    e->cLowPass = 1.5e-8f;
    e->level = static_cast<float>(Rmh / (R1 + Rmh));
    ++iSections;
}

// Searches the two tables first, then the switch for circuits that fit neither. b, m and t are
// plain knob positions; each circuit applies its own tapers. Every path appends its sections at
// iSections, and gainDb keeps the caller's value if the id is unknown.
template <typename T, int B>
void korcTonestack<T, B>::buildCircuit(int id, T b, T m, T t, float& gainDb) {
    for (const DirectCircuit& c : kDirect) {
        if (c.id != id) continue;
        gainDb = c.gainDb;
        korcTonestackSection* e = &sections[iSections++];
        e->rHighPass = c.RT;
        e->cHighPass = c.CT;
        e->level = static_cast<float>(c.trebleLaw == TrebleLaw::R ? R(t) : t);
        T RB;
        switch (c.bassLaw) {
            // The unused part of the 25k mid pot lies in series with the bass pot, so turning mid
            // down raises this resistance by up to 25k.
            case BassLaw::mixedA: RB = T(25000) * (T(1) - m) + T(1e6) * A(b); break;
            case BassLaw::A: RB = T(c.RBfull) * A(b); break;
            case BassLaw::L015: RB = T(c.RBfull) * L(b, 0.15f); break;
            default: RB = T(c.RBfull) * L(b, 0.1f); break;
        }
        // In circuit 7 the switch doubles the mid capacitor from 47 to 94 nF, which with RS = 100k
        // moves the shared corner from about 33.9 to 16.9 Hz.
        const T CM = (c.midLevel == MidLevel::circuit7 && bSwitch) ? T(94e-9f) : T(c.CM);
        e = &sections[iSections++];
        e->rHighPass = static_cast<float>(RB);
        e->cHighPass = c.CB;
        e->rLowPass = c.RS;
        e->cLowPass = static_cast<float>(CM);
        e->level = 1.0f;
        T LM;
        // fixedDen is linear in m: circuit 0 reaches 25000/58000, about 0.43. ratio has m in the
        // denominator too: circuit 23 reaches 25000/116000, about 0.22. Circuit 7 ignores the mid
        // knob and takes one of two fixed dividers, about 0.020 with the switch and 0.076 without.
        switch (c.midLevel) {
            case MidLevel::fixedDen: LM = T(c.midNum) * m / T(c.midDen); break;
            case MidLevel::ratio: LM = T(c.midNum) * m / (T(c.midDen) + T(c.midNum) * m); break;
            default: LM = bSwitch ? T(2000) / T(102000) : T(8200) / T(108200); break;
        }
        e = &sections[iSections++];
        e->rHighPass = c.RS;
        e->cHighPass = static_cast<float>(CM);
        e->level = static_cast<float>(LM);
        return;
    }
    for (const BuilderCircuit& c : kBuilder) {
        if (c.id != id) continue;
        gainDb = c.gainDb;
        T C1 = c.C1, R4 = c.R4, RP = c.RP;
        if (id == 12 && bSwitch) {
            C1 = T(k47nSwitch);
            R4 = T(152777.78f);
        }
        // Replacing R4 also changes the loss addNetworkSections derives from it, so an override
        // below 500 kilohm lowers bass and mid as well.
        if (id == 19 && rOverride > T(0)) R4 = rOverride;
        if (id == 27 && bSwitch) RP = T(220e3f);
        addNetworkSections(c.R1, c.RT, c.RB, c.RM, C1, c.C2, c.C3, R4, RP, applyLaw(c.bLaw, b),
                           applyLaw(c.mLaw, m), applyLaw(c.tLaw, t));
        return;
    }
    switch (id) {
        case 2: {
            gainDb = 6;
            // Zero as the first frequency leaves a pure low pass at 350 Hz. The bass knob only
            // moves its level, from -31.2 to -11.5 dB.
            setZeroPoleSection<T>(T(0), T(350), G(T(lookup(kB2, static_cast<float>(R(b))))), &sections[iSections++]);
            const float rm = static_cast<float>(R(m));
            setZeroPoleSection<T>(T(lookup(kM2z, rm)), T(0.2f) * T(lookup(kM2p, rm)), G(T(lookup(kM2l, rm)) + T(12)),
                                  &sections[iSections++]);
            setZeroPoleSection<T>(T(5000), T(0), G(T(lookup(kT2, static_cast<float>(t)))), &sections[iSections++]);
            // A fixed band around 2300 Hz that no knob reaches; the exponent equals -30 dB on G's
            // scale.
            setZeroPoleSection<T>(T(2300), T(2300), std::exp(T(-3.465804)), &sections[iSections++]);
            return;
        }
        case 15:
        case 16:
        case 20: {
            gainDb = 0;
            const BandCurves& cv = (id == 16) ? kCurves16 : kCurves15;
            // Marks the band-split circuits, whose knob levels sit in bandGain and not in the
            // sections.
            bParallel = false;
            // Converts the knob to the scale of the curves. Positions 0, 0.5 and 1 give 0, 175 and
            // 227.5, so full travel stays short of the 250 entry.
            const float xt = static_cast<float>(T(250) * (T(1) - L(T(1) - t, 0.3f)));
            const float xm = static_cast<float>(T(250) * (T(1) - L(T(1) - m, 0.3f)));
            const float xb = static_cast<float>(T(250) * (T(1) - L(T(1) - b, 0.3f)));
            // Levels are taken relative to the curve's value at 250, which therefore stands for 0
            // dB. For k15TA at 175 the curve reads -0.8 dB, so the band gets -0.8 - 11.9 = -12.7
            // dB.
            auto rel = [](const korTablePair* tab, int n, float x) {
                return T(interpolateTable(tab, n, x)) - T(interpolateTable(tab, n, 250.0f));
            };
            bandGain[0] = G(rel(cv.TA, cv.nTA, xt));
            bandGain[1] = G(rel(cv.TB, cv.nTB, xt));
            bandGain[2] = G(rel(cv.TC, cv.nTC, xm));
            bandGain[3] = G(rel(cv.TD, cv.nTD, xm));
            bandGain[4] = G(rel(cv.TE, cv.nTE, xb));
            // The four sections only mark the corners between bands: -1 drops the low pass, and
            // the level is 1. recompute scales section levels but not bandGain, which agrees here
            // because gainDb is 0.
            setZeroPoleSection<T>(T(interpolateTable(cv.FA, cv.nFA, xt)), T(-1), T(1), &sections[iSections++]);
            setZeroPoleSection<T>(T(interpolateTable(cv.FB, cv.nFB, xt)), T(-1), T(1), &sections[iSections++]);
            setZeroPoleSection<T>(T(interpolateTable(cv.FC, cv.nFC, xm)), T(-1), T(1), &sections[iSections++]);
            setZeroPoleSection<T>(T(interpolateTable(cv.FD, cv.nFD, xm)), T(-1), T(1), &sections[iSections++]);
            return;
        }
        case 8: {
            gainDb = 0;
            const T Tt = T(1e6) * R(t);
            const T P = parRecip(T(1e6) - T(1e6) * R(b), 1e-4f);
            korcTonestackSection* e = &sections[iSections++];
            // The part Tt of the treble pot is shunted by 600 kilohm and the remainder added in
            // series: 375k at t = 1, about 1M at t = 0.
            e->rHighPass = static_cast<float>(parRecip(Tt, 1.6666667e-6f) + T(1e6) - Tt);
            e->cHighPass = 47e-12f;
            e->level = static_cast<float>(R(t) * T(100000.0 / 156000.0));
            e = &sections[iSections++];
            e->rHighPass = 156e3f;
            e->cHighPass = 44e-9f;
            e->level = static_cast<float>((T(600000) / (Tt + T(600000))) * T(10000.0 / 166000.0));
            e = &sections[iSections++];
            e->rHighPass = static_cast<float>(P + T(156000));
            e->cHighPass = 22e-9f;
            const T rest = T(1e6) - P;
            // P stays below 10k, so rest is at least 990k. In parallel with about 124k, the
            // low-pass resistor barely moves from 110k.
            e->rLowPass = static_cast<float>(rest > T(0) ? T(1) / (T(1) / rest + T(8.076923e-6f)) : T(1));
            e->cLowPass = 22e-9f;
            const T Rb = T(1e6) * R(b);
            e->level = static_cast<float>((Rb / (Rb + T(156000))) * T(600000) / (Tt + T(600000) + P));
            return;
        }
        case 9: {
            gainDb = 0;
            // A single high pass near 7.2 Hz at unit level; the knobs have no effect on this
            // circuit.
            korcTonestackSection* e = &sections[iSections++];
            e->rHighPass = 1e6f;
            e->cHighPass = 22e-9f;
            e->level = 1.0f;
            return;
        }
        case 22:
            gainDb = -2.9f;
            addNetworkSectionsB(T(68e3f), T(250e3f), T(250e3f), T(50e3f), T(270e-12f), T(k100n), T(47e-9f),
                                L(b, 0.1f), m, t);
            return;
        case 28: {
            gainDb = -3;
            const T RP = bSwitch ? T(1e6f) : T(220e3f);
            addNetworkSections(T(56e3f), T(500e3f), T(500e3f), T(50e3f), T(220e-12f), T(22e-9f), T(22e-9f), T(1.5e6f),
                               RP, L(b, 0.3f), m, t);
            // Replaces the mid level just written, so it must follow addNetworkSections. The pot
            // is loaded by 56 kilohm: at m = 1, 50k becomes about 26.4k and the level about 0.32.
            // Nothing is lost by the overwrite, since R4 = 1.5M gives no load loss.
            const T Pm = parRecip(T(50000) * m, 1.7857143e-5f);
            sections[iSections - 1].level = static_cast<float>(Pm / (Pm + T(56000)));
            return;
        }
        case 30: {
            gainDb = -1;
            korcTonestackSection cand[3] = {};
            if (bSwitch) {
                cand[0].rHighPass = 200e3f;
                cand[0].cHighPass = 250e-12f;
                cand[0].level = static_cast<float>(L(t, 0.1f));
                const T Lb = L(b, 0.1f);
                // The pot plus 10k in parallel with 150k. At full bass this is 510k with 150k, or
                // 115909 ohm, the divisor used below, so the level there peaks at 0.55.
                const T Pb = parRecip(T(10000) + T(500000) * Lb, 6.6666666e-6f);
                cand[1].rHighPass = static_cast<float>(T(500000) * Lb + T(160000));
                cand[1].cHighPass = k100n;
                cand[1].rLowPass = static_cast<float>(Pb);
                cand[1].cLowPass = 10e-9f;
                cand[1].level = static_cast<float>(T(0.55f) * Pb / T(115909.086f));
                const T Lm = L(m, 0.3f);
                cand[2].rHighPass = 150e3f;
                cand[2].cHighPass = 10e-9f;
                cand[2].level = static_cast<float>(T(0.8908966f) * T(250000) * Lm / (T(250000) * Lm + T(150000)));
            } else {
                cand[0].rHighPass = 1e6f;
                cand[0].cHighPass = 250e-12f;
                cand[0].level = 0.5f;
                // A negative level marks a candidate to be dropped by the loop below. Without the
                // switch only the first section remains, and the knobs do nothing.
                cand[1].level = -1.0f;
                cand[2].level = -1.0f;
            }
            for (const auto& c : cand)
                if (c.level >= 0.0f) sections[iSections++] = c;
            return;
        }
        default: return;  // 21 and every id outside the catalogue: no sections
    }
}

template <typename T, int B>
void korcTonestack<T, B>::recompute() {
    // Clearing is needed because circuits fill only the fields they use; a capacitor left from the
    // previous circuit would switch on an unwanted filter.
    std::memset(static_cast<void*>(sections), 0, sizeof sections);
    iSections = 0;
    bParallel = true;
    const T b = knobPosition<T>(settings.bass);
    const T m = knobPosition<T>(settings.mid);
    const T t = knobPosition<T>(settings.treble);
    float gainDb = 0.0f;
    buildCircuit(settings.circuitId, b, m, t, gainDb);
    // With no sections the stages are left as they were, so iSections, not the stages, tells
    // whether there is anything to run.
    if (iSections <= 0) return;
    const T gout = G(T(gainDb));
    for (int i = 0; i < iSections; ++i) {
        // The gain is applied last, after circuits such as 28 have finished rewriting levels, and
        // reaches each section once. A gain of -5 dB multiplies each level by about 0.56.
        sections[i].level = static_cast<float>(T(sanitizeSample(sections[i].level)) * gout);
        stages[i].design(sampleRate, &sections[i]);
    }
}

template struct korcTonestackStage<float, 0>;
template struct korcTonestackStage<double, 1>;
template struct korcTonestackStage<double, 0>;
template class korcTonestack<float, 0>;
template class korcTonestack<double, 1>;
template class korcTonestack<double, 0>;

// ---- circuit names ----

namespace {
// Row number and circuit id differ: row 0 is circuit 9. Circuit 21 has no row, matching
// buildCircuit, which gives it no sections. The length 30 also stands in the two functions below
// and must change with the table.
const tonestackCircuitRow kCircuitRows[30] = {
    {9, "Tone stack 9"},   {0, "Tone stack 0"},   {1, "Tone stack 1"},   {7, "Tone stack 7"},   {8, "Tone stack 8"},
    {5, "Tone stack 5"},   {6, "Tone stack 6"},   {4, "Tone stack 4"},   {2, "Tone stack 2"},   {3, "Tone stack 3"},
    {10, "Tone stack 10"}, {11, "Tone stack 11"}, {12, "Tone stack 12"}, {13, "Tone stack 13"}, {14, "Tone stack 14"},
    {15, "Tone stack 15"}, {16, "Tone stack 16"}, {17, "Tone stack 17"}, {18, "Tone stack 18"}, {19, "Tone stack 19"},
    {20, "Tone stack 20"}, {22, "Tone stack 22"}, {23, "Tone stack 23"}, {24, "Tone stack 24"}, {25, "Tone stack 25"},
    {26, "Tone stack 26"}, {27, "Tone stack 27"}, {28, "Tone stack 28"}, {29, "Tone stack 29"}, {30, "Tone stack 30"},
};
}  // namespace

int tonestackCircuitCount() { return 30; }
const tonestackCircuitRow& tonestackCircuit(int row) {
    // An out-of-range row yields the first row, so the returned reference always points at a real
    // entry.
    if (row < 0 || row >= 30) row = 0;
    return kCircuitRows[row];
}
