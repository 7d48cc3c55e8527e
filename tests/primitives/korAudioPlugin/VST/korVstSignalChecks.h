// Measures of a rendered output for the change and switch tests: the
// largest sample-to-sample step, the peak, and where a sounding signal drops
// to exactly 0 in one sample.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Over [from, to) of x.
inline double korLargestStep(const std::vector<float>& x, size_t from, size_t to) {
    double s = 0.0;
    for (size_t i = std::max<size_t>(from, 1); i < std::min(to, x.size()); ++i)
        s = std::max(s, std::fabs(static_cast<double>(x[i]) - x[i - 1]));
    return s;
}

inline double korPeakOf(const std::vector<float>& x, size_t from, size_t to) {
    double p = 0.0;
    for (size_t i = from; i < std::min(to, x.size()); ++i) p = std::max(p, std::fabs(static_cast<double>(x[i])));
    return p;
}

// The first sample in [from, to) where a signal louder than `level` drops to
// exactly 0, or -1.
inline int64_t korCutToZero(const std::vector<float>& x, size_t from, size_t to, double level) {
    for (size_t i = std::max<size_t>(from, 1); i < std::min(to, x.size()); ++i)
        if (x[i] == 0.0f && std::fabs(x[i - 1]) > level) return static_cast<int64_t>(i);
    return -1;
}
