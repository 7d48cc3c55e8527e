// Phaser stage: sweep curve, delay pair, settings and tables.
#include "primitives/korModeling/korcPhaser.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "primitives/sessionlog/korBytes.h"

namespace {
constexpr double kTwoPi = 6.283185f;  // the single-precision constant, widened

// A stored value held to lo..hi; not a number gives fallback. A damaged
// record or a runaway automation value cannot turn a corner negative (an
// all-pass coefficient beyond 1), run the loop gain past 1 or spin the
// oscillator faster than one turn a sample.
template <typename T>
T heldValue(T v, T lo, T hi, T fallback) {
    if (std::isnan(static_cast<double>(v))) return fallback;
    return std::clamp(v, lo, hi);
}
}  // namespace

template <typename T, int B>
T korcPhaser<T, B>::heldFeedback(T stored) {
    // Tenths become a gain: a stored 9.5 gives 0.95 and a stored 12 is held to the same 0.95, so
    // the loop keeps losing energy on every pass. Not a number gives 0, which is no feedback.
    return heldValue(stored, static_cast<T>(-9.5), static_cast<T>(9.5), T(0)) * static_cast<T>(0.1f);
}

template <typename T, int B>
T korcPhaser<T, B>::heldIncrement(T hz) const {
    // Radians per sample: 1 Hz at 44100 gives 1 / 44100 * 6.283185, about 0.0001425. It divides by
    // sampleRate, so the rate has to be set before the call.
    return heldValue(hz, T(0), T(100), T(0)) / sampleRate * static_cast<T>(kTwoPi);
}

korcPhaserSettings korcPhaserSettings::defaults() {
    korcPhaserSettings s;
    s.minFrequency = 100.0f;
    s.maxFrequency = 1000.0f;
    s.lfoRate = 1.0f;
    s.feedback = 1.0f;
    s.depth = 1.0f;
    s.stereoPhase = 0.5f;
    s.linearSweep = KOR_TRUE;
    s.sweepShape = 0;
    s.delayMs = 0.0f;
    s.filter = korcFilterSettings{500.0f, 0.0f, 0.35f, 0.0f, 3};
    return s;
}

void korcPhaserSettings::store(void* out) const {
    // The caller provides kStoredSize bytes; the twelve reserved words end at 56 + 48 = 104. They
    // are written back as loaded, so a load and store round trip keeps them.
    uint8_t* b = static_cast<uint8_t*>(out);
    korPutLE<float>(b + 0, minFrequency);
    korPutLE<float>(b + 4, maxFrequency);
    korPutLE<float>(b + 8, lfoRate);
    korPutLE<float>(b + 12, feedback);
    korPutLE<float>(b + 16, depth);
    korPutLE<float>(b + 20, stereoPhase);
    korPutLE<int32_t>(b + 24, linearSweep);
    korPutLE<int32_t>(b + 28, sweepShape);
    korPutLE<float>(b + 32, delayMs);
    filter.store(b + 36);
    for (int i = 0; i < 12; ++i) korPutLE<int32_t>(b + 56 + 4 * i, reserved[i]);
}

bool korcPhaserSettings::load(const void* in, size_t size) {
    // Rejected input leaves the record as it was. Accepted values are taken raw, and prepare holds
    // them to their ranges when it applies them.
    if (!in || size < kStoredSize) return false;
    const uint8_t* b = static_cast<const uint8_t*>(in);
    minFrequency = korGetLE<float>(b + 0);
    maxFrequency = korGetLE<float>(b + 4);
    lfoRate = korGetLE<float>(b + 8);
    feedback = korGetLE<float>(b + 12);
    depth = korGetLE<float>(b + 16);
    stereoPhase = korGetLE<float>(b + 20);
    linearSweep = korGetLE<int32_t>(b + 24);
    sweepShape = korGetLE<int32_t>(b + 28);
    delayMs = korGetLE<float>(b + 32);
    filter.load(b + 36, 20);
    for (int i = 0; i < 12; ++i) reserved[i] = korGetLE<int32_t>(b + 56 + 4 * i);
    return true;
}

template <typename T, int B>
korcPhaser<T, B>::~korcPhaser() {
    // The stage owns both lines through raw pointers; the deleted copy operations in the class
    // keep two stages from freeing the same line.
    delete delayA;
    delete delayB;
    delayA = delayB = nullptr;
}

template <typename T, int B>
T korcPhaser<T, B>::transfer(T x) {
    const double xd = static_cast<double>(x);
    // One virtual function serves both tables: rebuildTables sets the flag for the sweep curve and
    // clears it for this half-angle sine.
    if (!sweepBuilding) return static_cast<T>(std::sin(xd / 2.0));
    double w = (shape == 0) ? (std::sin(xd) + 1.0) / 2.0 : 0.0;
    if (shape == 1) w = xd / kTwoPi;
    // Squaring leaves 0 and 1 in place, so both limits are still reached, but the sweep lingers
    // near minNorm: halfway, w = 0.5 becomes 0.25. sweepAt repeats this arithmetic and has to
    // change together with it.
    if (!linear) w = w * w;
    const double e = static_cast<double>(minNorm) +
                     w * (static_cast<double>(maxNorm) - static_cast<double>(minNorm));
    // With limits of 100 and 1000 Hz at 44100, a linear sine sweep at x = 0 has w = 0.5 and e =
    // 0.02494, which gives about 0.951. A positive e keeps the result between -1 and 1, as a
    // stable all-pass needs.
    return static_cast<T>((1.0 - e) / (1.0 + e));
}

template <typename T, int B>
int32_t korcPhaser<T, B>::setDelayMs(T ms) {
    // Written as a negated test so that not a number also lands here. With null lines tick skips
    // the delay altogether.
    if (!(ms > T(0))) {
        delete delayA;
        delete delayB;
        delayA = delayB = nullptr;
        return 0;
    }
    // One second at the rate in use; lines sized for another rate are rebuilt.
    const double rate = std::fabs(static_cast<double>(sampleRate));
    // The cap at 1e7 and the 0 for a non-finite rate keep the conversion to int32_t in range.
    const int32_t oneSecond = static_cast<int32_t>(std::min(std::isfinite(rate) ? rate : 0.0, 1e7));
    for (korcDelayline<T, B>** line : {&delayA, &delayB}) {
        if (*line && (*line)->length != oneSecond) {
            delete *line;
            *line = nullptr;
        }
        // If this allocation returns null, the channel runs undelayed: the loop below and tick
        // both test the pointer.
        if (!*line) *line = new (std::nothrow) korcDelayline<T, B>(oneSecond);
    }
    // Whole samples, rounded down: 1.5 ms at 44100 is 66.15 and becomes 66. The next test turns a
    // NaN, as from a NaN rate, into 0.
    double n = std::trunc(std::min(static_cast<double>(ms), 1000.0) * rate / 1000.0);
    if (!(n > 0.0)) n = 0.0;
    int32_t m = 0;
    for (korcDelayline<T, B>* line : {delayA, delayB}) {
        if (!line || line->length < 1) continue;
        m = static_cast<int32_t>(std::min(static_cast<double>(line->length), n));
        // A positive delay shorter than one sample still counts as one: 0.01 ms at 44100 truncates
        // to 0 and is raised to 1.
        if (m < 1) m = 1;
        line->setDelay(m);
    }
    return m;
}

template <typename T, int B>
void korcPhaser<T, B>::setMinFrequency(T hz, bool rebuild) {
    // The limit is kept as a fraction of half the sample rate, 100 Hz at 44100 being about
    // 0.004535, so a new rate needs both limits set again. Nothing orders the two limits; with the
    // minimum above the maximum the sweep runs the other way.
    minNorm = heldValue(hz, T(1), T(100000), T(100)) / (sampleRate * T(0.5));
    if (rebuild) rebuildTables();
}

template <typename T, int B>
void korcPhaser<T, B>::setMaxFrequency(T hz, bool rebuild) {
    maxNorm = heldValue(hz, T(1), T(100000), T(1000)) / (sampleRate * T(0.5));
    if (rebuild) rebuildTables();
}

template <typename T, int B>
void korcPhaser<T, B>::setLinear(bool linear, bool rebuild) {
    this->linear = linear;
    if (rebuild) rebuildTables();
}

template <typename T, int B>
void korcPhaser<T, B>::rebuildTables() {
    // The flag must be up for the first build and down for the second, because both go through
    // transfer; left set, it would put the sweep curve into auxTable as well.
    sweepBuilding = true;
    sweepTable.build(T(0), static_cast<T>(kTwoPi), *this, false, 0);
    sweepBuilding = false;
    auxTable.build(T(0), static_cast<T>(kTwoPi), *this, false, 0);
}

template <typename T, int B>
void korcPhaser<T, B>::setStereoPhase(T width) {
    // Width 10 gives 10 * 0.1 * 0.5 * 2 pi * 0.5 = pi / 2. The default 0.5 gives about 0.0785, so
    // with channel 0 at phase 0 the difference is negative and wraps to about 6.2046.
    const T second = lfoPhase[0] - width * static_cast<T>(0.1f) * T(0.5) * static_cast<T>(kTwoPi) * T(0.5);
    // Into 0..2 pi (one turn added or taken for every stored width in
    // range); a phase that is not a number starts at 0.
    double w = static_cast<double>(second);
    w = std::isfinite(w) ? w - kTwoPi * std::floor(w / kTwoPi) : 0.0;
    // A tiny negative phase can round up to exactly one turn in the line above; this puts it back
    // to 0 and keeps the range half open.
    if (!(w >= 0.0 && w < kTwoPi)) w = 0.0;
    lfoPhase[1] = static_cast<T>(w);
}

template <typename T, int B>
void korcPhaser<T, B>::prepare(T rate, const korcPhaserSettings& record) {
    // The rate comes first because the delay, both sweep limits and the oscillator increment are
    // computed from it.
    sampleRate = rate;
    lfoPhase[0] = lfoPhase[1] = T(0);
    lastOutput[0] = lastOutput[1] = T(0);
    settings = record;
    const auto s = [](float v) { return static_cast<T>(sanitizeSample(v)); };
    setDelayMs(s(settings.delayMs));
    // The limits and the law are set without a rebuild, so the tables are filled just once, at the
    // end, when the shape is known too.
    setMinFrequency(s(settings.minFrequency), false);
    setMaxFrequency(s(settings.maxFrequency), false);
    settings.stereoPhase = sanitizeSample(settings.stereoPhase);
    setStereoPhase(static_cast<T>(settings.stereoPhase));
    setLinear(settings.linearSweep == KOR_TRUE, false);
    shape = settings.sweepShape;
    lfoIncrement = heldIncrement(s(settings.lfoRate));
    // setStruct takes no rate, so the filter is given its own before the record is applied.
    filter.sampleRate = rate;
    filter.setStruct(korHeldFilter(settings.filter));
    feedbackGain = heldFeedback(s(settings.feedback));
    // The blend in single precision, so that depth 0 and 10 give exact
    // weights in both instances (0 passes the input bit for bit).
    // A damaged depth far outside 0..10 is held to +-1000.
    const float d = sanitizeSample(settings.depth);
    const float wet = (d < -1000.0f ? -1000.0f : (d > 1000.0f ? 1000.0f : d)) * 0.1f;
    wetGain = static_cast<T>(wet);
    // The two weights add up to 1: the default depth 1 gives 0.1 wet and 0.9 dry. A depth above 10
    // makes the dry weight negative, 20 giving 2 and -1.
    dryGain = static_cast<T>(1.0f - wet);
    rebuildTables();
}

template class korcPhaser<double, 1>;
template class korcPhaser<float, 0>;
