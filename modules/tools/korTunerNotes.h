// What the two tuners share: the equal-tempered note table built from a
// reference pitch, the nearest-note search, the cents between two
// frequencies, the reference pitch as used, the payload-size rule and the
// panel test the measuring depends on.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

// One note of the table: its frequency in Hz and its name ("A 3").
struct TUNER_NOTE {
    double frequency;
    char name[8];
};
static_assert(sizeof(TUNER_NOTE) == 16);

inline constexpr int32_t korTunerNoteCount = 96;  // eight octaves from A at R / 16
inline constexpr double korTunerDefaultReference = 440.0;

// The reference pitch a table is built from: a stored pitch that is 0,
// negative or not finite would give a table of zeros (and cents dividing by
// zero), so it is used as 440 Hz. The stored value itself is kept.
inline double korTunerReferenceUsed(double stored) {
    return (std::isfinite(stored) && stored > 0.0) ? stored : korTunerDefaultReference;
}

// Fills the first korTunerNoteCount entries for the reference pitch R: entry
// v = 12 o + m is (R / 16) r^v with r = 2^(1/12) raised by repeated squaring,
// named by its step from A and its octave o (the octave counts up between
// G# and A). Entries past korTunerNoteCount are cleared.
inline void korBuildTunerNotes(TUNER_NOTE* table, int32_t entries, double storedReference) {
    static constexpr const char* kSteps[12] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
    std::memset(static_cast<void*>(table), 0, sizeof(TUNER_NOTE) * static_cast<size_t>(entries));
    const double base = korTunerReferenceUsed(storedReference) * 0.0625;
    const double r = std::pow(2.0, 1.0 / 12.0);
    const int32_t n = entries < korTunerNoteCount ? entries : korTunerNoteCount;
    for (int32_t v = 0; v < n; ++v) {
        double power = 1.0, square = r;
        for (int32_t e = v; e > 0; e >>= 1) {
            if (e & 1) power *= square;
            square *= square;
        }
        table[v].frequency = base * power;
        std::snprintf(table[v].name, sizeof table[v].name, "%s %d", kSteps[v % 12], static_cast<int>(v / 12) & 7);
    }
}

// The note nearest to f in a table of korTunerNoteCount entries: the first
// entry at or above f, or the one below it when that is strictly nearer in
// hertz (a tie goes to the lower note). Above the top note (a reference
// below about 53 Hz puts it under the tuners' range) the top note is the
// nearest.
inline int32_t korNearestTunerNote(const TUNER_NOTE* table, double f) {
    int32_t k = 0;
    while (k < korTunerNoteCount && table[k].frequency < f) ++k;
    if (k == 0) return 0;
    if (k == korTunerNoteCount) return korTunerNoteCount - 1;
    return std::fabs(table[k - 1].frequency - f) > std::fabs(table[k].frequency - f) ? k : k - 1;
}

// Cents of f against F, both rounded to float32 first: 1200 log2 of the
// larger over the smaller, positive when f lies above F. A frequency of 0 or
// less on either side reads 0.
template <typename T>
inline T korTunerCents(double f, double F) {
    const float a = static_cast<float>(f), b = static_cast<float>(F);
    if (!(a > 0.0f) || !(b > 0.0f) || a == b) return T(0);
    const double hi = a > b ? a : b, lo = a > b ? b : a;
    const double c = 1200.0 * std::log(hi / lo) / std::log(2.0);
    return static_cast<T>(a > b ? c : -c);
}

// Both tuners take payloads up to 4 bytes longer than their packed record
// (the record laid out with its float64 aligned is 4 bytes longer) and read
// the record's bytes of them.
inline bool korTunerAcceptsPayload(int32_t recordSize, int32_t payloadSize) {
    return recordSize + 4 >= payloadSize;
}
