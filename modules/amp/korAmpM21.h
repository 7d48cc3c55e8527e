// amp_m21: a three-channel valve amplifier. The input triode (computed in
// double in both instances) feeds channel 1 (voicing sections only),
// channel 2 (one triode) or channel 3 (two triodes); a shared triode, the
// channel's tone stack, two more shared triodes with a switchable mid-cut
// network between them and the master section follow; a phase splitter of
// two triode halves drives three push-pull power pairs of different valve
// types in parallel, on a sagging sectioned supply, into the output
// transformer, whose feedback tap returns through the presence and deep
// network to the phase splitter. Everything between the input and output
// shaping runs at twice the engine rate.
//
// The class lives in this header so that its tests can reach the stages
// and sections they measure; amp_m21.cpp registers it.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korM21Record.h"
#include "primitives/korModeling/korcCpu.h"
#include "primitives/korModeling/korcOversampler.h"
#include "primitives/korModeling/korcSignalIO.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTube3.h"

namespace korM21 {
using P = korTablePair;
using S = korAmpSection;
using Dz = korAmpDesign;

// Fixed voicing sections, designed at the oversampled rate.
inline constexpr S kFixedSections[] = {
    {30, Dz::HighShelf, 277.3f, 0.801f, 0.224f},   {31, Dz::HighShelf, 12801.5f, -8.087f},
    {4, Dz::HighShelf, 1863.7f, -1.099f, 1.177f},  {5, Dz::LowShelf, 153.9f, -1.784f},
    {6, Dz::LowShelf, 34.8f, -1.84f},              {7, Dz::LowShelf, 121.5f, -2.273f, -22.477f},
    {8, Dz::HighShelf, 2294.2f, 1.64f},            {9, Dz::LowPass, 14358.6f, 0.0f, korAmpKeepLevel, 0.5f},
    {10, Dz::HighPass, 29.9f, 0.0f, 0.523f, 0.5f}, {11, Dz::LowShelf, 18.6f, 9.915f, -19.403f},
    {12, Dz::LowShelf, 5367.4f, -1.547f},          {13, Dz::LowShelf, 242.5f, 1.137f, -13.32f},
    {14, Dz::HighShelf, 15303.8f, -1.323f},
};
inline constexpr S kInputHighPass[] = {{0, Dz::HighPass, 7.2f, 0.0f, -0.19f, 0.5f}};

// Channel 1 volume over the pot value p (m = 0.2).
inline constexpr P kCh1Hz[] = {{1, 4543.056f}, {0.5f, 4721.391f}, {0.25f, 5164.931f}, {0.01f, 6023.435f}, {0.001f, 6023.435f}};
inline constexpr P kCh1Gain[] = {{1, -18.03f}, {0.5f, -20.265f}, {0.25f, -23.078f}, {0.01f, -27.176f}, {0.001f, -27.343f}};
inline constexpr P kCh1Level[] = {{1, -6.256f}, {0.5f, -7.764f}, {0.25f, -9.64f}, {0.01f, -32.015f}, {0.001f, -51.826f}};
// Channel 3 gain (m = 0.1).
inline constexpr P kCh3Hz[] = {{1, 302.769f}, {0.25f, 311.716f}, {0.05f, 316.275f}, {0.01f, 316.275f}};
inline constexpr P kCh3Gain[] = {{1, -11.099f}, {0.25f, -11.49f}, {0.05f, -12.161f}, {0.01f, -12.161f}};
inline constexpr P kCh3Level[] = {{1, -12.952f}, {0.25f, -19.154f}, {0.05f, -30.299f}, {0.01f, -43.826f}, {0.001f, -63.626f}};
// Channel 2 gain (m = 0.1), plus/minus switch on (A, La, B, C) and off (D, E, Lb).
inline constexpr P kCh2OnGain[] = {{1, -1.994f}, {0.25f, -1.994f}, {0.05f, -1.826f}, {0.01f, -1.826f}, {0.001f, -1.826f}};
inline constexpr P kCh2OnLevel[] = {{1, -10.511f}, {0.25f, -15.661f}, {0.05f, -26.339f}, {0.01f, -39.436f}, {0.001f, -59.21f}, {0, -96}};
inline constexpr P kCh2OnLowHz[] = {{1, 218.004f}, {0.25f, 246.124f}, {0.05f, 265.207f}, {0.01f, 273.187f}, {0.001f, 273.187f}};
inline constexpr P kCh2OnLowGain[] = {{1, -19.128f}, {0.25f, -20.525f}, {0.05f, -21.531f}, {0.01f, -21.867f}, {0.001f, -21.867f}};
inline constexpr P kCh2OffHz[] = {{1, 4047.097f}, {0.25f, 4721.391f}, {0.05f, 4782.363f}, {0.01f, 4782.363f}, {0.001f, 4782.363f}};
inline constexpr P kCh2OffGain[] = {{1, -26.727f}, {0.25f, -29.243f}, {0.05f, -29.746f}, {0.01f, -29.746f}, {0.001f, -29.746f}};
inline constexpr P kCh2OffLevel[] = {{1, -8.638f}, {0.25f, -11.996f}, {0.05f, -22.761f}, {0.01f, -36.072f}, {0.001f, -55.901f}, {0, -96}};
// Master, linear in p.
inline constexpr P kMasterHz[] = {{1, 15.437f}, {0.25f, 15.437f}, {0.05f, 28.068f}, {0.01f, 28.068f}};
inline constexpr P kMasterGain[] = {{1, 2.59f}, {0.25f, 0.634f}, {0.05f, -0.205f}, {0.01f, -0.205f}};
inline constexpr P kMasterLevel[] = {{1, -12.408f}, {0.25f, -22.004f}, {0.05f, -35.18f}, {0.01f, -48.944f}, {0, -96}};
// Deep and presence over the reverse pot position.
inline constexpr P kDeepHz[] = {{1, 94.44f}, {0.98f, 94.44f}, {0.95f, 90.948f}, {0.9f, 87.543f}, {0.8f, 84.224f}, {0, 84.224f}};
inline constexpr P kDeepGain[] = {{1, -34.217f}, {0.98f, -15.588f}, {0.95f, -9.683f}, {0.9f, -6.013f}, {0.8f, -3.163f}, {0, -0.014f}};
inline constexpr P kDeepQ[] = {{1, 2}, {0.98f, 0.602f}, {0.95f, 0.36f}, {0.9f, 0.253f}, {0.8f, 0.148f}, {0, 0.102f}};
inline constexpr P kPresenceHz[] = {{1, 92.683f}, {0.95f, 46.773f}, {0.9f, 31.863f}, {0.8f, 21.033f}, {0, 11.735f}};
inline constexpr P kPresenceGainA[] = {{1, -14.247f}, {0.95f, -8.453f}, {0.9f, -6.2f}, {0.8f, -4.076f}, {0, -1.3f}};
inline constexpr P kPresenceGainB[] = {{1, 0.721f}, {0.95f, 1.326f}, {0.9f, 1.326f}, {0.8f, 1.326f}, {0, 1.326f}};
// Mid-cut level over x = level / 10.
inline constexpr P kCutLevelHzA[] = {{1, 36.886f}, {0.75f, 36.886f}, {0.5f, 32.842f}, {0.25f, 32.842f}, {0, 32.842f}};
inline constexpr P kCutLevelGainA[] = {{1, 5.966f}, {0.75f, 2.277f}, {0.5f, 1.886f}, {0.25f, 0.507f}, {0, -0.014f}};
inline constexpr P kCutLevelLevel[] = {{1, 3.361f}, {0.75f, 3.361f}, {0.5f, 1.475f}, {0.25f, 0.829f}, {0, -0.281f}};
inline constexpr P kCutLevelHzB[] = {{1, 3380.018f}, {0.75f, 2858.361f}, {0.5f, 2645.175f}, {0.25f, 2645.175f}, {0, 2645.175f}};
inline constexpr P kCutLevelGainB[] = {{1, 5.445f}, {0.75f, 3.097f}, {0.5f, 1.756f}, {0.25f, 1.308f}, {0, 0.749f}};
// Mid-cut intensity over x = intensity / 10.
inline constexpr P kCutHzA[] = {{1, 1863.721f}, {0.95f, 1863.721f}, {0.85f, 1863.721f}, {0.75f, 1863.721f}, {0.5f, 1863.721f}, {0, 1863.721f}};
inline constexpr P kCutGainA[] = {{1, 0.634f}, {0.95f, 0.801f}, {0.85f, 0.801f}, {0.75f, 0.801f}, {0.5f, 0.522f}, {0, -0.093f}};
inline constexpr P kCutLevel[] = {{1, -23.5f}, {0.95f, -23.5f}, {0.85f, -23.5f}, {0.75f, -23.5f}, {0.5f, -23.5f}, {0, -23.5f}};
inline constexpr P kCutPeakHz[] = {{1, 483.858f}, {0.95f, 497.468f}, {0.85f, 497.468f}, {0.75f, 540.437f}, {0.5f, 594.889f}, {0, 594.889f}};
inline constexpr P kCutPeakGain[] = {{1, -12.328f}, {0.95f, -8.453f}, {0.85f, -5.584f}, {0.75f, -4.168f}, {0.5f, -2.753f}, {0, -1.691f}};
inline constexpr P kCutPeakQ[] = {{1, 0.393f}, {0.95f, 0.261f}, {0.85f, 0.198f}, {0.75f, 0.17f}, {0.5f, 0.13f}, {0, 0.125f}};
inline constexpr P kCutLowHz[] = {{1, 33.834f}, {0.95f, 33.834f}, {0.85f, 28.068f}, {0.75f, 28.068f}, {0.5f, 28.068f}, {0, 28.068f}};
inline constexpr P kCutLowGain[] = {{1, 11.033f}, {0.95f, 11.033f}, {0.85f, 11.704f}, {0.75f, 11.704f}, {0.5f, 11.592f}, {0, 10.53f}};
// Channel 2 and 3 volume over the pot value a (m = 0.1).
inline constexpr P kVolLowHz[] = {{1, 113.299f}, {0.25f, 99.848f}, {0.05f, 98.023f}, {0.01f, 98.023f}, {0.001f, 98.023f}};
inline constexpr P kVolLowGain[] = {{1, 3.116f}, {0.25f, 3.116f}, {0.05f, 3.097f}, {0.01f, 3.097f}, {0.001f, 3.097f}};
inline constexpr P kVolLevel[] = {{1, -4.648f}, {0.25f, -11.257f}, {0.05f, -22.925f}, {0.01f, -36.39f}, {0.001f, -56}, {0, -96}};
inline constexpr P kVolHighHz[] = {{1, 3651.444f}, {0.25f, 3651.444f}, {0.05f, 3651.444f}, {0.01f, 3651.444f}, {0.001f, 3651.444f}};
inline constexpr P kVolHighGain[] = {{1, 16.398f}, {0.25f, 17.012f}, {0.05f, 17.012f}, {0.01f, 17.012f}, {0.001f, 17.012f}};

template <size_t N>
inline float at(const P (&t)[N], float x) {
    return interpolateTable(t, static_cast<int>(N), x);
}

// 1 - m^(2 x), x held to 0..1 (a NaN counts as 0).
inline float reverseLogPotTaper(float x, float m) { return static_cast<float>(1.0 - logPotTaper(1.0f - x, m)); }

// The presence capacitor as it is used: sanitised and held at 0.01 uF or
// more (the tweak page's lower end); 0 or a negative value would put the
// feedback shelf's corner at infinity or below 0 Hz.
inline float usedPresenceCap(float stored) {
    const float c = sanitizeSample(stored);
    return c >= 0.01f ? c : 0.01f;
}

inline constexpr int32_t kIdMidcut = 19, kIdPlusMinus = 20, kIdMasterSelect = 21, kIdMaster1 = 23, kIdOutput = 28,
                         kIdCh1Volume = 106, kIdCh2Gain = 107, kIdCh3Gain = 108, kIdCutLevel = 154,
                         kIdCutIntensity = 155, kIdPresence = 247, kIdOutputAdjust = 248, kIdMaster2 = 250,
                         kIdDeep = 261, kIdCh2Volume = 272, kIdCh3Volume = 273, kIdChannel = 274;

// Valve records in the block; stage indices for the tweak list.
enum Stage : int32_t {
    kInput, kT3A, kT4A, kT5A, kCh3A, kCh3B, kCh2, kSplitP, kSplitN, kPair1, kPair2, kPair3, kSupply, kSignal,
};
constexpr int32_t tube(int n) {
    return static_cast<int32_t>(offsetof(korM21Record, tubes)) + n * static_cast<int32_t>(sizeof(korcTubeSettings));
}
constexpr int32_t tone(int32_t record, int32_t knob) { return record + knob * 4; }
}  // namespace korM21

#define KOR_M21(field) static_cast<int32_t>(offsetof(korM21Record, field))

struct amp_m21_traits : korAmpTraits {
    static constexpr const char* kName = "amp_m21";
    static constexpr const char* kPanel = "amp_m21_gui";
    static constexpr const char* kDefaultCabinet = korAmpCabinet("amp_m21");
    using Record = korM21Record;

    // Defaults over the current block: bytes not named here (tone-stack
    // components, the supply's and transformer's spare bytes, the reserved
    // tail) keep their values, so a reset keeps edited components.
    static void writeDefaults(Record& r) {
        r.channel = 1;
        r.channel2Gain = 7.5f;
        r.channel3Gain = 8.5f;
        r.channel1Volume = 7.5f;
        r.channel2Volume = 7.5f;
        r.channel3Volume = 7.0f;
        constexpr float kKeep = korAmpKeepValue;  // the default cathode capacitor stays
        const korAmpTriodeRow triodes[9] = {
            {22.0f, 370.0f, 0.68f, 47.0f, 122.0f, 0.0f, false},    // T1A
            {1.0f, 370.0f, 0.68f, 2.2f, 122.0f, 470.0f, false},    // T3A
            {1.0f, 370.0f, 0.68f, kKeep, 122.0f, 1.0f, true},      // T4A
            {23.0f, 370.0f, 0.68f, kKeep, 122.0f, 0.0f, true},     // T5A
            {254.0f, 370.0f, 3.3f, kKeep, 122.0f, 1.0f, true},     // T2A
            {35.0f, 370.0f, 0.68f, kKeep, 122.0f, 114.0f, true},   // T2B
            {31.0f, 370.0f, 0.68f, 1.0f, 122.0f, 1.0f, false},     // T1B
            {27.0f, 475.0f, 15.38f, kKeep, 100.0f, 1.0f, true},    // phase splitter +
            {28.0f, 475.0f, 15.38f, kKeep, 120.0f, 1.0f, true},    // phase splitter -
        };
        for (int n = 0; n < 9; ++n) korAmpWriteTriode(r.tubes[n], triodes[n]);
        const int32_t pairTypes[3] = {10, 15, 3};  // 6L6GC, EL34, 6550
        for (int n = 0; n < 3; ++n) {
            korcTubeSettings& t = r.tubes[9 + n];
            korcTubeSettings::setDefaults(pairTypes[n], &t);
            t.vpp = 480.0f;
            t.classAB = 1.0f;
            t.configuration = 2;
            t.cathodeResistor = 0.0f;
            t.cathodeCapacitor = 50.0f;
            t.plateLoad = 4.0f;
            t.gridResistor = 2.2f;
        }
        const float knobs[3][3] = {{5.0f, 7.0f, 9.0f}, {5.0f, 5.0f, 5.0f}, {7.0f, 5.0f, 7.0f}};
        korcTonestackSettings* stacks[3] = {&r.tonestack1, &r.tonestack2, &r.tonestack3};
        for (int n = 0; n < 3; ++n) {
            stacks[n]->bass = knobs[n][0];
            stacks[n]->mid = knobs[n][1];
            stacks[n]->treble = knobs[n][2];
            stacks[n]->circuitId = n == 0 ? 25 : 26;
        }
        korcPowerSupply35Settings::setDefaults(4, &r.powerSupply, 4);
        r.powerSupply.consumption = 0.16f;
        r.feedback = 1.0f;
        r.outputLevelDb = 0.0f;
        korcTransformerSettings::setDefaults(5, &r.transformer);
        r.transformer.primaryHighPass = 15.0f;
        r.transformer.secondaryLowPass = 17000.0f;
        r.transformer.matchingCoefficient = 0.9f;
        korWriteSignalDefaults(r.signalIO, 1.0f);
        korcFilterSettings& out1 = r.signalIO.bands[3].filter;
        out1.frequency = 330.0f;
        out1.gain = -6.0f;
        out1.Q = 0.5f;
        out1.levelDb = 0.0f;
        out1.kind = 2;
        r.signalIO.enabled[3] = 0;
        r.midcutOn = 0;
        r.midcutLevel = 5.0f;
        r.midcutIntensity = 0.7f;
        r.master1 = 2.5f;
        r.master2 = 2.5f;
        r.masterSelect = KOR_TRUE;
        r.presence = 10.0f;
        r.deep = 10.0f;
        r.plusMinus = KOR_TRUE;
        r.presenceCapUf = 1.0f;
    }

    static constexpr korAmpTweakKind kTube = korAmpTweakKind::Tube;
    static constexpr korAmpTweakKind kPicture = korAmpTweakKind::Picture;
    static constexpr korAmpTweakKind kTonestack = korAmpTweakKind::Tonestack;
    static constexpr const char* kArrow = "tweak_arrow_right.png";
    static constexpr const char* kFork = "tweak_split_3.png";
    static constexpr const char* kMerge = "tweak_add_3.png";
    static constexpr korAmpTweak kTweaks[] = {
        {kTube, korM21::tube(0), korM21::kInput, "Input stage (T1A)", "", 1},
        {kPicture, -1, -1, "Channel fork", kFork, 1},
        {kPicture, -1, -1, "", kArrow, 0},
        {kTube, korM21::tube(6), korM21::kCh2, "Ch2 (T1B)", "", 0},
        {kTube, korM21::tube(4), korM21::kCh3A, "Ch3 (T2A)", "", 1},
        {kPicture, -1, -1, "", kArrow, 0},
        {kPicture, -1, -1, "", kArrow, 0},
        {kTube, korM21::tube(5), korM21::kCh3B, "Ch3 (T2B)", "", 1},
        {kPicture, -1, -1, "Channel merge", kMerge, 1},
        {kTube, korM21::tube(1), korM21::kT3A, "All channels (T3A)", "", 1},
        {kPicture, -1, -1, "Channel fork", kFork, 1},
        {kTonestack, KOR_M21(tonestack1), -1, "Tonestack Ch1", "", 0},
        {kTonestack, KOR_M21(tonestack2), -1, "Tonestack Ch2", "", 0},
        {kTonestack, KOR_M21(tonestack3), -1, "Tonestack Ch3", "", 1},
        {kPicture, -1, -1, "Channel merge", kMerge, 1},
        {kTube, korM21::tube(2), korM21::kT4A, "All channels (T4A)", "", 1},
        {kTube, korM21::tube(3), korM21::kT5A, "All channels (T5A)", "", 1},
        {kTube, korM21::tube(7), korM21::kSplitP, "Phase splitter (P)", "", 0},
        {kTube, korM21::tube(8), korM21::kSplitN, "Phase splitter (N)", "", 0},
        {korAmpTweakKind::Float32, KOR_M21(presenceCapUf), -1, "Presence cap (uF)", "", 1, -1, 0, 0.01f, 1.0f, 5.0f},
        {kPicture, -1, -1, "Channel fork", kFork, 1},
        {kTube, korM21::tube(9), korM21::kPair1, "Output stage (Pair 1)", "", 0},
        {kTube, korM21::tube(10), korM21::kPair2, "Output stage (Pair 2)", "", 0},
        {kTube, korM21::tube(11), korM21::kPair3, "Output stage (Pair 3)", "", 1},
        {korAmpTweakKind::PowerSupply35, KOR_M21(powerSupply), korM21::kSupply, "", "", 0},
        {korAmpTweakKind::Transformer, KOR_M21(transformer), -1, "", "", 0},
        {korAmpTweakKind::Feedback, KOR_M21(feedback), -1, "", "", 0},
        {korAmpTweakKind::SignalIO, KOR_M21(signalIO), korM21::kSignal, "", "", 0},
    };
    static_assert(std::size(kTweaks) == 28, "28 steps");
    // gain = exp((level - 38 - 10.6 - 12) / 8.656), four times at the end.
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 60.6, .finalFactor = 4.0};
};

namespace korM21 {
// The three output pairs of the single-precision engine side by side, one
// pair per lane: the push-pull step (two valves in antiphase) of each pair
// on the same drive, supply factor and channel, with the same arithmetic in
// the same order as the pair's own step (sums in double, sections' values in
// float), so the values are the pairs' own to the bit. The pairs' sections
// are taken into the lanes for a piece and handed back after it.
struct PairLanes {
    using D4 = double __attribute__((vector_size(32)));
    using F4 = float __attribute__((vector_size(16)));
    using I4 = int32_t __attribute__((vector_size(16)));
    using L4 = int64_t __attribute__((vector_size(32)));
    using Pair = korcTube3<float, 0>;
    using Filter = korcGenfilter<float, 0>;
    static constexpr int kEntries = Pair::Tables::kEntries;

    // A second-order section (input term last) of each lane. Where every
    // lane's section is designed flat (numerator equal to denominator, as a
    // peaking or shelving section at 0 dB) and its history agrees with it,
    // the input passes as it is (as the pairs' own steps pass it): the sum
    // would give it back but for the rounding of its terms.
    struct Biquad {
        D4 n0, n1, n2, d1, d2, x1, x2, y1, y2;
        bool flat = false;
        [[gnu::always_inline]] F4 tick(F4 x) {
            const D4 xd = __builtin_convertvector(x, D4);
            if (flat) {
                x2 = x1;
                x1 = xd;
                y2 = y1;
                y1 = xd;
                return x;
            }
            const D4 history = n1 * x1 + n2 * x2 - d2 * y2 - d1 * y1;
            const F4 y = flush(__builtin_convertvector(history + n0 * xd, F4));
            x2 = x1;
            x1 = xd;
            y2 = y1;
            y1 = __builtin_convertvector(y, D4);
            return y;
        }
    };
    // A first-order section of each lane, summed in float.
    struct FirstOrder {
        F4 J, K, p, x1, y1;
        [[gnu::always_inline]] F4 tick(F4 x) {
            const F4 y = flush(J * x + K * x1 + p * y1);
            y1 = y;
            x1 = x;
            return y;
        }
    };
    // The sections' flush: zero, subnormal, infinite and NaN values become +0.
    [[gnu::always_inline]] static F4 flush(F4 y) {
        const I4 bits = __builtin_bit_cast(I4, y);
        const I4 e = (((bits >> 23) & 0xff) + 1) & 0xff;
        return e <= 1 ? F4{} : y;
    }

    // Whether this processor runs the lanes (else the pairs run one by one).
    static bool available() { return korcHaveAvx2(); }

    Biquad inA, inB, top, out;
    FirstOrder coupling;
    D4 offset[2];  // each table's grid offset less the table's start
    D4 first[2], last[2];  // each table's first and last entries
    D4 inv, slopeLow, slopeHigh;
    const double* tables[2][4];

    // Takes the pairs' sections of channel c into the lanes; false (nothing
    // taken) unless every pair runs its two valves in antiphase on built tables.
    bool take(Pair* const (&pairs)[3], int c) {
        for (const Pair* q : pairs)
            if (q->configuration != 2 || !q->transferTables.table[0] || !q->transferTables.table[1]) return false;
        for (Biquad* v : {&inA, &inB, &top, &out}) v->flat = true;
        for (int j = 0; j < 4; ++j) {
            const Pair& q = *pairs[j < 3 ? j : 0];
            const bool lane = j < 3;
            loadBiquad(inA, q.characterFilterA, j, c, lane);
            loadBiquad(inB, q.characterFilterA2, j, c, lane);
            loadBiquad(top, q.topFilter, j, c, lane);
            loadBiquad(out, q.characterFilterB, j, c, lane);
            const Filter& f = q.couplingFilter;
            coupling.J[j] = lane ? f.J : 0.0f;
            coupling.K[j] = lane ? f.K : 0.0f;
            coupling.p[j] = lane ? f.p : 0.0f;
            coupling.x1[j] = lane ? f.x1[c] : 0.0f;
            coupling.y1[j] = lane ? f.y1[c] : 0.0f;
            const auto& t = q.transferTables;
            for (int k = 0; k < 2; ++k) {
                offset[k][j] = double(q.gridOffset[k][c]) - double(t.lo);
                tables[k][j] = t.readTable(k);
                first[k][j] = double(t.table[k][0]);
                last[k][j] = double(t.table[k][kEntries - 1]);
            }
            inv[j] = double(t.invStep);
            slopeLow[j] = double(t.slopeLow);
            slopeHigh[j] = double(t.slopeHigh);
        }
        return true;
    }
    // Hands the lanes' section states back to the pairs' channel c.
    void give(Pair* const (&pairs)[3], int c) const {
        for (int j = 0; j < 3; ++j) {
            Pair& q = *pairs[j];
            storeBiquad(inA, q.characterFilterA, j, c);
            storeBiquad(inB, q.characterFilterA2, j, c);
            storeBiquad(top, q.topFilter, j, c);
            storeBiquad(out, q.characterFilterB, j, c);
            q.couplingFilter.x1[c] = coupling.x1[j];
            q.couplingFilter.y1[c] = coupling.y1[j];
        }
    }

    // The sum of the three pairs' outputs for drives a and b at supply factor w.
    [[gnu::target("avx2")]] float tick(float a, float b, float w) {
        a = korcTubeCommon::safeInput(a);
        b = korcTubeCommon::safeInput(b);
        w = korcTubeCommon::safeWeight(w);
        const float w1 = 1.0f - w;
        const F4 h = inA.tick(F4{} + a);
        const F4 g = inB.tick(F4{} + b);
        const D4 hd = __builtin_convertvector(h, D4), gd = __builtin_convertvector(g, D4);
        D4 p0, q0, p1, q1;
        read(0, hd, p0);
        read(0, gd, q0);
        read(1, hd, p1);
        read(1, gd, q1);
        const F4 m = __builtin_convertvector(double(w) * (p0 - q0) + double(w1) * (p1 - q1), F4);
        const F4 o = -out.tick(coupling.tick(top.tick(m)));
        return o[0] + o[1] + o[2];
    }

private:
    // Table k of each lane at x, read as the pairs read it: linear between
    // entries, the end slopes beyond them (NaN reads as beyond the top).
    [[gnu::always_inline]] void read(int k, const D4& x, D4& r) const {
        const D4 p = (x + offset[k]) * inv;
        const L4 inside = (p >= 0.0) & (p < double(kEntries - 1));
        const I4 i = __builtin_convertvector(inside ? p : D4{}, I4);
        D4 a, b;
        for (int j = 0; j < 4; ++j) {
            const double* t = tables[k][j] + i[j];
            a[j] = t[0];
            b[j] = t[1];
        }
        const D4 id = __builtin_convertvector(i, D4);
        const D4 mid = ((id + 1.0) - p) * a + (p - id) * b;
        const D4 below = first[k] + p * slopeLow;
        const D4 above = last[k] + (p - double(kEntries - 1)) * slopeHigh;
        r = inside ? mid : (p < 0.0 ? below : above);
    }
    static void loadBiquad(Biquad& v, const Filter& f, int j, int c, bool lane) {
        v.n0[j] = lane ? double(f.n0) : 0.0;
        v.n1[j] = lane ? double(f.n1) : 0.0;
        v.n2[j] = lane ? double(f.n2) : 0.0;
        v.d1[j] = lane ? double(f.d1) : 0.0;
        v.d2[j] = lane ? double(f.d2) : 0.0;
        v.x1[j] = lane ? double(f.x1[c]) : 0.0;
        v.x2[j] = lane ? double(f.x2[c]) : 0.0;
        v.y1[j] = lane ? double(f.y1[c]) : 0.0;
        v.y2[j] = lane ? double(f.y2[c]) : 0.0;
        if (lane && !(f.n0 == 1.0f && f.n1 == f.d1 && f.n2 == f.d2 && korcTubeCommon::sameBits(f.x1[c], f.y1[c]) &&
                      korcTubeCommon::sameBits(f.x2[c], f.y2[c])))
            v.flat = false;
    }
    static void storeBiquad(const Biquad& v, Filter& f, int j, int c) {
        f.x1[c] = static_cast<float>(v.x1[j]);
        f.x2[c] = static_cast<float>(v.x2[j]);
        f.y1[c] = static_cast<float>(v.y1[j]);
        f.y2[c] = static_cast<float>(v.y2[j]);
    }
};
}  // namespace korM21

template <typename T, int B>
class amp_m21 : public korAmp<amp_m21<T, B>, amp_m21_traits, T, B> {
    using Base = korAmp<amp_m21<T, B>, amp_m21_traits, T, B>;
    using C = korFrame::Control<amp_m21>;
    using K = korControlKind;
    using Filter = korcGenfilter<T, B>;

public:
    using Base::Base;

    static std::span<const C> controlTable() {
        using namespace korM21;
        static constexpr C k[] = {
            {.id = 4, .kind = K::Command, .command = &amp_m21::refuse},
            {.id = kIdMidcut, .kind = K::Switch, .field = KOR_M21(midcutOn)},
            {.id = kIdPlusMinus, .kind = K::Switch, .field = KOR_M21(plusMinus), .apply = &amp_m21::designChannel2Gain},
            {.id = kIdMasterSelect, .kind = K::Switch, .field = KOR_M21(masterSelect), .apply = &amp_m21::designMaster},
            {.id = kIdMaster1, .kind = K::Float, .field = KOR_M21(master1), .apply = &amp_m21::designMaster},
            {.id = kIdOutput, .kind = K::Float, .field = KOR_M21(outputLevelDb), .apply = &amp_m21::onOutput,
             .alias = kIdOutputAdjust, .smooth = korSmooth::Decibel},
            {.id = kIdCh1Volume, .kind = K::Float, .field = KOR_M21(channel1Volume), .apply = &amp_m21::designChannel1Volume},
            {.id = kIdCh2Gain, .kind = K::Float, .field = KOR_M21(channel2Gain), .apply = &amp_m21::designChannel2Gain},
            {.id = kIdCh3Gain, .kind = K::Float, .field = KOR_M21(channel3Gain), .apply = &amp_m21::designChannel3Gain},
            {.id = kIdCutLevel, .kind = K::Float, .field = KOR_M21(midcutLevel), .apply = &amp_m21::designMidcutLevel},
            {.id = kIdCutIntensity, .kind = K::Float, .field = KOR_M21(midcutIntensity),
             .apply = &amp_m21::designMidcutIntensity},
            {.id = 180, .kind = K::Command},
            {.id = 181, .kind = K::Command},
            {.id = 182, .kind = K::Command},
            {.id = 244, .kind = K::Float, .field = tone(KOR_M21(tonestack1), 0), .apply = &amp_m21::onTone},
            {.id = 245, .kind = K::Float, .field = tone(KOR_M21(tonestack1), 1), .apply = &amp_m21::onTone},
            {.id = 246, .kind = K::Float, .field = tone(KOR_M21(tonestack1), 2), .apply = &amp_m21::onTone},
            {.id = kIdPresence, .kind = K::Float, .field = KOR_M21(presence), .apply = &amp_m21::designPresenceDeep},
            {.id = kIdMaster2, .kind = K::Float, .field = KOR_M21(master2), .apply = &amp_m21::designMaster},
            {.id = kIdDeep, .kind = K::Float, .field = KOR_M21(deep), .apply = &amp_m21::designPresenceDeep},
            {.id = 263, .kind = K::Float, .field = tone(KOR_M21(tonestack2), 0), .apply = &amp_m21::onTone},
            {.id = 264, .kind = K::Float, .field = tone(KOR_M21(tonestack2), 1), .apply = &amp_m21::onTone},
            {.id = 265, .kind = K::Float, .field = tone(KOR_M21(tonestack2), 2), .apply = &amp_m21::onTone},
            {.id = 267, .kind = K::Float, .field = tone(KOR_M21(tonestack3), 0), .apply = &amp_m21::onTone},
            {.id = 268, .kind = K::Float, .field = tone(KOR_M21(tonestack3), 1), .apply = &amp_m21::onTone},
            {.id = 269, .kind = K::Float, .field = tone(KOR_M21(tonestack3), 2), .apply = &amp_m21::onTone},
            {.id = kIdCh2Volume, .kind = K::Float, .field = KOR_M21(channel2Volume), .apply = &amp_m21::designChannel2Volume},
            {.id = kIdCh3Volume, .kind = K::Float, .field = KOR_M21(channel3Volume), .apply = &amp_m21::designChannel3Volume},
            {.id = kIdChannel, .kind = K::Int, .field = KOR_M21(channel), .apply = &amp_m21::onChannel},
        };
        return k;
    }

    void onPrepare() { prepareAt(2); }

    // The preparation with an oversampling factor of 1 or 2 (2 is the
    // amp's own; 1 runs the core at the engine rate, for comparisons).
    void prepareAt(int32_t factor) {
        korM21Record& r = this->record();
        oversampler.setSampleRate(static_cast<float>(this->getSampleRate()));
        oversampler.factor = factor == 1 ? 1 : 2;
        const T fo = designRate();
        powerSupply.setStruct(fo, &r.powerSupply);
        signalIO.prepare(this->rate(), &r.signalIO);
        // A preparation starts the chain from silence (a damaged block run
        // before must not leave a NaN in a section).
        for (Filter& k : filters) k.clearState();
        korAmpApplySections<T, B>(filters, fo, korM21::kFixedSections);

        const float f = static_cast<float>(fo);
        korcTubeSettings* t = r.tubes;
        this->seedStage(inputStage, 0);
        inputStage.setup(f, &t[0]);
        korcTube35<T, B>* triodes[] = {&stageT3A, &stageT4A, &stageT5A, &stageCh3A, &stageCh3B, &stageCh2,
                                      &phaseSplitterP, &phaseSplitterN};
        for (int n = 0; n < 8; ++n) {
            this->seedStage(*triodes[n], static_cast<uint64_t>(n + 1));
            triodes[n]->setup(f, &t[n + 1]);
        }
        phaseSplitterP.setPartner(&phaseSplitterN, T(18000));
        korcTube3<T, B>* pairs[] = {&outputPair1, &outputPair2, &outputPair3};
        for (int n = 0; n < 3; ++n) {
            this->seedStage(*pairs[n], static_cast<uint64_t>(n + 9));
            pairs[n]->setup(f, &t[n + 9]);
        }
        tonestack1.setStruct(fo, &r.tonestack1);
        tonestack2.setStruct(fo, &r.tonestack2);
        tonestack3.setStruct(fo, &r.tonestack3);
        korAmpApplySections<T, B>(filters, fo, korM21::kInputHighPass);
        transformer.prepare(fo, &r.transformer, false, 1.0f);

        const double s = static_cast<double>(outputPair1.getOutputScale()) +
                         static_cast<double>(outputPair2.getOutputScale()) +
                         static_cast<double>(outputPair3.getOutputScale());
        const double q = static_cast<double>(phaseSplitterP.getOutputScale()) +
                         static_cast<double>(phaseSplitterN.getOutputScale());
        double p = s * q;
        if (p == 0.0) p = 1.0;
        const double g = (static_cast<double>(0.9f) / p) * 3.586275 * static_cast<double>(korStored(r.feedback));
        feedbackGain = std::isfinite(g) ? static_cast<T>(g) : T(0);
        feedbackSignal[0] = feedbackSignal[1] = T(0);

        using namespace korM21;
        this->replayControls({kIdOutputAdjust, kIdChannel, kIdCh1Volume, kIdCh2Gain, kIdCh3Gain, kIdCh2Volume,
                              kIdCh3Volume, 244, 245, 246, 263, 264, 265, kIdCutLevel, kIdCutIntensity, kIdMidcut,
                              kIdPlusMinus, kIdMaster1, kIdMaster2, kIdMasterSelect, kIdDeep, kIdPresence, 267, 268,
                              269});
    }

    // One base-rate sample of channel c: input shaping, the oversampled
    // core (once or twice), output shaping.
    inline T tick(T in, int c) {
        const T x = signalIO.tickInput(in, c);
        T u = oversampler.upsample(x, c);
        T y = T(0);
        while (oversampler.downsample(&y, c)) {
            oversampler.pushProcessed(step(u, c), c);
            u = oversampler.upSecond[c];
        }
        return signalIO.tickOutput(y, c);
    }

    // A piece of channel c in place, the same values as tick sample by
    // sample: nothing feeds back into the stages before the phase splitter,
    // so they run over the piece's oversampled values one stage after
    // another, the last of them beside the power section; the phase
    // splitter, the output pairs, the supply and the transformer run sample
    // by sample in their feedback loop.
    void processPiece(T* x, int32_t n, int c) {
        for (int32_t i = 0; i < n; ++i) pieceIn[i] = signalIO.tickInput(x[i], c);
        oversampler.upsampleBlock(pieceIn, pieceCore, n, c);
        const int32_t m = oversampler.factor == 1 ? n : 2 * n;
        preamp(pieceCore, m, c);
        power(pieceCore, m, c);
        oversampler.downsampleBlock(pieceCore, x, n, c);
        for (int32_t i = 0; i < n; ++i) x[i] = signalIO.tickOutput(x[i], c);
    }

    // One step of the core at the oversampled rate.
    inline T step(T u, int c) {
        preamp(&u, 1, c);
        power(&u, 1, c);
        return u;
    }

    // The last preamp stage and the power section over m oversampled values
    // of channel c in place, sample after sample (the power section's loops
    // run through every sample). The single-precision engine runs the three
    // output pairs side by side.
    void power(T* v, int32_t m, int c) {
        if constexpr (std::is_same_v<T, float> && B == 0) {
            korcTube3<T, B>* const pairs[3] = {&outputPair1, &outputPair2, &outputPair3};
            if (korM21::PairLanes::available() && pairLanes.take(pairs, c)) {
                powerLoop(v, m, c, &pairLanes);
                pairLanes.give(pairs, c);
                return;
            }
        }
        powerLoop<void>(v, m, c, nullptr);
    }
    // The last preamp stage takes the next value while the power section
    // steps on this one: neither waits for the other, so the processor
    // overlaps the two chains. Each still sees its values in order.
    // The single-precision engine holds T5A and the phase splitter's halves
    // on the channel over the run (korcTube35::Held) and runs the loop in its
    // body built for AVX2 where the processor has it (korcWithAvx2Bodies):
    // the same values bit for bit.
    template <typename Lanes>
    inline void powerLoop(T* v, int32_t m, int c, Lanes* lanes) {
        if (m < 1) return;
        if constexpr (std::is_same_v<T, float>) {
            using Held = typename korcTube35<T, B>::Held;
            Held t5a(stageT5A, c), p(phaseSplitterP, c), n(phaseSplitterN, c);
            korcWithAvx2Bodies([&](auto) {
                powerLoopOn(
                    v, m, c, lanes, [&](T s) { return t5a.tick(s, T(1)); }, [&](T x, T w) { return p.tick(x, w); },
                    [&](T x, T w) { return n.tick(x, w); });
            });
            t5a.store();
            p.store();
            n.store();
        } else {
            powerLoopOn(
                v, m, c, lanes, [&](T s) { return stageT5A.tick(s, T(1), c); },
                [&](T x, T w) { return phaseSplitterP.tick(x, w, c); },
                [&](T x, T w) { return phaseSplitterN.tick(x, w, c); });
        }
    }
    // The loop with T5A and the phase splitter's halves stepped through
    // t5a(x), p(x, factor) and n(x, factor); T5A and the master section take
    // the next value.
    template <typename Lanes, typename T5a, typename P, typename N>
    [[gnu::always_inline]] inline void powerLoopOn(T* v, int32_t m, int c, Lanes* lanes, T5a&& t5a, P&& p, N&& n) {
        const auto last = [&](T s) { return filters[32].tickFirstOrder(t5a(s), c); };
        T next = last(v[0]);
        for (int32_t i = 0; i < m; ++i) {
            const T now = next;
            if (i + 1 < m) next = last(v[i + 1]);
            v[i] = powerStepOn(now, c, lanes, p, n);
        }
    }

    // The stages from the input to T5A's grid over m oversampled values of
    // channel c, in place, one stage after another.
    [[gnu::flatten]] void preamp(T* v, int32_t m, int c) {
        Filter* F = filters;
        const T one = T(1);
        auto each = [v, m](auto&& f) { korAmpEach(v, m, f); };
        auto input = [&](T s) { return static_cast<T>(inputStage.tick(static_cast<double>(F[0].tickFirstOrder(s, c)), c)); };
        if (activeChannel == 0) {
            each([&](T s) { return F[3].tickFirstOrder(F[2].tickFirstOrder(input(s), c), c); });
        } else if (activeChannel == 1) {
            each([&](T s) { return F[29].tickFirstOrder(F[28].tickFirstOrder(F[27].tickFirstOrder(input(s), c), c), c); });
            stageCh2.tickPiece(v, m, one, c);
            each([&](T s) { return F[31].tickFirstOrder(F[30].tickFirstOrder(s, c), c); });
        } else {
            each([&](T s) { return F[34].tickFirstOrder(F[33].tickFirstOrder(input(s), c), c); });
            stageCh3A.tickPiece(v, m, one, c);
            each([&](T s) { return F[14].tickFirstOrder(F[13].tickFirstOrder(s, c), c); });
            stageCh3B.tickPiece(v, m, one, c);
        }
        stageT3A.tickPiece(v, m, one, c);
        auto voicing = [&](T s) { return F[6].tickFirstOrder(F[5].tickFirstOrder(F[4].tickFirstOrder(s, c), c), c); };
        if (activeChannel == 0) {
            each([&](T s) {
                s = tonestack1.tick(voicing(s), c);
                return F[9].tickFirstOrder(F[8].tickFirstOrder(F[7].tickFirstOrder(s, c), c), c);
            });
        } else if (activeChannel == 1) {
            each([&](T s) {
                s = tonestack2.tick(voicing(s), c) * T(0.0098422f);
                return F[25].tickFirstOrder(F[24].tickFirstOrder(s, c), c);
            });
        } else {
            each([&](T s) {
                s = tonestack3.tick(voicing(s), c) * T(0.0098422f);
                return F[22].tickFirstOrder(F[21].tickFirstOrder(s, c), c);
            });
        }
        stageT4A.tickPiece(v, m, one, c);
        if (this->record().midcutOn == KOR_TRUE) {
            each([&](T s) {
                s = F[17].tickFirstOrder(F[16].tickBiquad(F[15].tickFirstOrder(F[10].tickFirstOrder(s, c), c), c), c);
                return F[20].tickFirstOrder(F[19].tickFirstOrder(F[18].tickBiquad(s, c), c), c);
            });
        } else {
            each([&](T s) { return F[12].tickFirstOrder(F[11].tickFirstOrder(F[10].tickFirstOrder(s, c), c), c); });
        }
    }

    // The phase splitter with the feedback loop, the output pairs on the
    // sagging supply and the transformer: one oversampled value v of the
    // master section's output, the phase splitter's halves stepped through
    // splitP(x, factor) and splitN(x, factor).
    template <typename Lanes, typename P, typename N>
    [[gnu::always_inline]] inline T powerStepOn(T v, int c, Lanes* lanes, P&& splitP, N&& splitN) {
        Filter* F = filters;
        const T sA = powerSupply.sectionFactor(0, c);
        const T sB = powerSupply.sectionFactor(1, c);
        // The phase splitter's two halves on the drive less the loop value
        // and its opposite (the pair's phase-inverter step, half by half).
        const T loop = feedbackSignal[c];
        T p = splitP(v - loop, sB);
        T n = splitN(loop - v, sB);
        p = p * T(3.36f) * T(0.125f);
        n = n * T(2.9904f) * T(0.125f);
        T s;
        if constexpr (std::is_same_v<Lanes, void>)
            s = outputPair1.tickPushPull(p, n, sA, c) + outputPair2.tickPushPull(p, n, sA, c) +
                outputPair3.tickPushPull(p, n, sA, c);
        else
            s = lanes->tick(p, n, sA);
        powerSupply.tick(s * T(0.125f), c);
        T o = transformer.tick(s, c, sA, &feedbackSignal[c]);
        T fb = feedbackSignal[c] * feedbackGain;
        fb = F[38].tickFirstOrder(F[37].tickBiquad(F[36].tickFirstOrder(fb, c), c), c);
        // A loop value or output that is no longer finite (a damaged record)
        // is dropped rather than carried on.
        feedbackSignal[c] = std::fabs(fb) < T(1e30) ? fb : T(0);
        if (!(std::fabs(o) < T(1e30))) o = T(0);
        return korFlush(o);
    }

    void* tweakObject(int32_t i) {
        using namespace korM21;
        switch (i) {
            case kInput: return korTweakLive(inputStage);
            case kT3A: return korTweakLive(stageT3A);
            case kT4A: return korTweakLive(stageT4A);
            case kT5A: return korTweakLive(stageT5A);
            case kCh3A: return korTweakLive(stageCh3A);
            case kCh3B: return korTweakLive(stageCh3B);
            case kCh2: return korTweakLive(stageCh2);
            case kSplitP: return korTweakLive(phaseSplitterP);
            case kSplitN: return korTweakLive(phaseSplitterN);
            case kPair1: return korTweakLive(outputPair1);
            case kPair2: return korTweakLive(outputPair2);
            case kPair3: return korTweakLive(outputPair3);
            case kSupply: return korTweakLive(powerSupply);
            case kSignal: return korTweakLive(signalIO);
            default: return nullptr;
        }
    }

    // ---- korAmpInfo ----
    double ampFeedbackAmount() const override { return static_cast<double>(feedbackGain); }
    auto& firstStage() { return inputStage; }
    double ampValue(std::string_view name) const override {
        if (name == "activeChannel") return activeChannel;
        if (name == "factor") return oversampler.factor;
        if (name == "hash:ch1") return korAmpStateHash(filters[2], filters[3], tonestack1, filters[7], filters[8], filters[9]);
        if (name == "hash:ch2")
            return korAmpStateHash(filters[27], filters[28], filters[29], stageCh2, filters[30], filters[31], tonestack2,
                                   filters[24], filters[25]);
        if (name == "hash:ch3")
            return korAmpStateHash(filters[33], filters[34], stageCh3A, filters[13], filters[14], stageCh3B, tonestack3,
                                   filters[21], filters[22]);
        if (name == "hash:midcut")
            return korAmpStateHash(filters[15], filters[16], filters[17], filters[18], filters[19], filters[20]);
        if (name == "hash:plain") return korAmpStateHash(filters[11], filters[12]);
        return korAmpFilterValue<T, B>(filters, name);
    }

    // ---- designers ----
    T designRate() { return static_cast<T>(this->getSampleRate() * static_cast<double>(oversampler.factor)); }

    void designChannel1Volume(int32_t = 0) {
        using namespace korM21;
        const float p = static_cast<float>(pot(this->record().channel1Volume, 0.2f));
        const T R = designRate();
        korAmpDesignSection(filters[2], R, Dz::LowShelf, at(kCh1Hz, p), at(kCh1Gain, p), at(kCh1Level, p));
        korAmpDesignSection(filters[3], R, Dz::LowShelf, 438.859f, 1.569f, korAmpKeepLevel);
    }
    void designChannel2Gain(int32_t = 0) {
        using namespace korM21;
        const korM21Record& r = this->record();
        const float p = static_cast<float>(pot(r.channel2Gain, 0.1f));
        const T R = designRate();
        if (r.plusMinus == KOR_TRUE) {
            korAmpDesignSection(filters[27], R, Dz::HighShelf, 13132.311f, at(kCh2OnGain, p), at(kCh2OnLevel, p));
            korAmpDesignSection(filters[28], R, Dz::LowShelf, at(kCh2OnLowHz, p), at(kCh2OnLowGain, p), korAmpKeepLevel);
            filters[29].setFlat(false);
        } else {
            korAmpDesignSection(filters[27], R, Dz::LowShelf, at(kCh2OffHz, p), at(kCh2OffGain, p),
                                at(kCh2OffLevel, p) + 3.0f);
            korAmpDesignSection(filters[28], R, Dz::HighPass, 19.383f, 0.0f, korAmpKeepLevel, 0.5f);
            korAmpDesignSection(filters[29], R, Dz::LowShelf, 294.047f, 0.41f, korAmpKeepLevel);
        }
    }
    void designChannel3Gain(int32_t = 0) {
        using namespace korM21;
        const float p = static_cast<float>(pot(this->record().channel3Gain, 0.1f));
        const T R = designRate();
        korAmpDesignSection(filters[33], R, Dz::LowShelf, at(kCh3Hz, p), at(kCh3Gain, p), at(kCh3Level, p));
        korAmpDesignSection(filters[34], R, Dz::HighShelf, 17384.283f, -2.553f, korAmpKeepLevel);
    }
    void designMaster(int32_t = 0) {
        using namespace korM21;
        const korM21Record& r = this->record();
        const float p = 0.1f * sanitizeSample(r.masterSelect == KOR_TRUE ? r.master2 : r.master1);
        korAmpDesignSection(filters[32], designRate(), Dz::LowShelf, at(kMasterHz, p), at(kMasterGain, p),
                            at(kMasterLevel, p));
    }
    void designVolume(float volume, Filter& low, Filter& high) {
        using namespace korM21;
        const float a = static_cast<float>(pot(volume, 0.1f));
        const T R = designRate();
        korAmpDesignSection(low, R, Dz::LowShelf, at(kVolLowHz, a), at(kVolLowGain, a), at(kVolLevel, a));
        korAmpDesignSection(high, R, Dz::HighShelf, at(kVolHighHz, a), at(kVolHighGain, a), korAmpKeepLevel);
    }
    void designChannel2Volume(int32_t = 0) { designVolume(this->record().channel2Volume, filters[24], filters[25]); }
    void designChannel3Volume(int32_t = 0) { designVolume(this->record().channel3Volume, filters[21], filters[22]); }
    void designMidcutLevel(int32_t = 0) {
        using namespace korM21;
        const float x = 0.1f * sanitizeSample(this->record().midcutLevel);
        const T R = designRate();
        korAmpDesignSection(filters[19], R, Dz::HighShelf, at(kCutLevelHzA, x), at(kCutLevelGainA, x),
                            at(kCutLevelLevel, x));
        korAmpDesignSection(filters[20], R, Dz::HighShelf, at(kCutLevelHzB, x), at(kCutLevelGainB, x), korAmpKeepLevel);
    }
    void designMidcutIntensity(int32_t = 0) {
        using namespace korM21;
        const float x = 0.1f * sanitizeSample(this->record().midcutIntensity);
        const T R = designRate();
        korAmpDesignSection(filters[15], R, Dz::HighShelf, at(kCutHzA, x), at(kCutGainA, x), at(kCutLevel, x));
        korAmpDesignSection(filters[16], R, Dz::Peaking, at(kCutPeakHz, x), at(kCutPeakGain, x), korAmpKeepLevel,
                            at(kCutPeakQ, x));
        korAmpDesignSection(filters[17], R, Dz::LowShelf, at(kCutLowHz, x), at(kCutLowGain, x), korAmpKeepLevel);
        korAmpDesignSection(filters[18], R, Dz::LowPass, 11559.4f, 0.0f, korAmpKeepLevel, 0.497f);
    }
    void designPresenceDeep(int32_t = 0) {
        using namespace korM21;
        const korM21Record& r = this->record();
        const T R = designRate();
        korAmpDesignSection(filters[36], R, Dz::HighPass, 167.0f, 0.0f, korAmpKeepLevel, 0.5f);
        const float g = reverseLogPotTaper(0.1f * sanitizeSample(r.deep), 0.1f);
        korAmpDesignSection(filters[37], R, Dz::Peaking, at(kDeepHz, g), at(kDeepGain, g), korAmpKeepLevel, at(kDeepQ, g));
        const float h = reverseLogPotTaper(0.1f * sanitizeSample(r.presence), 0.1f);
        const float c = usedPresenceCap(r.presenceCapUf);
        korAmpDesignSection(filters[38], R, Dz::HighShelf, at(kPresenceHz, h) / c,
                            at(kPresenceGainA, h) + at(kPresenceGainB, h), korAmpKeepLevel);
    }

    // ---- members ----
    korcSignalIO<T, B> signalIO;
    korcPowerSupply35<T, B> powerSupply;
    korcOversampler<T, B> oversampler;
    int32_t activeChannel = 0;
    korcTube35<T, B> phaseSplitterP, phaseSplitterN;
    korcTube3<T, B> outputPair1, outputPair2, outputPair3;
    korcTonestack<T, B> tonestack1, tonestack2, tonestack3;
    T outputGain = T(0);
    korcTransformer<T, B> transformer;
    T feedbackSignal[2] = {T(0), T(0)};
    T feedbackGain = T(0);
    korAmpTube35<T, B, true> inputStage;  // computed in double in both instances
    korcTube35<T, B> stageT3A, stageT4A, stageT5A, stageCh3A, stageCh3B, stageCh2;
    Filter filters[41];
    korM21::PairLanes pairLanes;  // the output pairs side by side (single precision)
    // A piece's base-rate input and oversampled core values (processPiece).
    T pieceIn[korAmpPiece] = {};
    T pieceCore[2 * korAmpPiece] = {};

private:
    // Pot law m^(2 (1 - x)), x = value / 10 held to 0..1, the value sanitised.
    static double pot(float value, float m) { return logPotTaper(0.1f * sanitizeSample(value), m); }

    bool refuse(int32_t, float, int32_t, bool) { return false; }
    void onOutput(int32_t) { outputGain = amp_m21_traits::kOutputLevel.gain<T>(this->record().outputLevelDb); }
    void onChannel(int32_t) { activeChannel = readInt(this->record().channel); }
    void onTone(int32_t id) {
        const T v = T(this->usedFloat(id));
        korcTonestack<T, B>& ts = id < 263 ? tonestack1 : (id < 267 ? tonestack2 : tonestack3);
        const int32_t knob = (id - (id < 263 ? 244 : (id < 267 ? 263 : 267)));
        if (knob == 0) ts.setBass(v);
        else if (knob == 1) ts.setMid(v);
        else ts.setTreble(v);
    }
};

#undef KOR_M21
