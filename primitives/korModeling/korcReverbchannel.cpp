// Reverb channel: tap construction and tuning.
#include "primitives/korModeling/korcReverbchannel.h"

#include <algorithm>
#include <cmath>
#include <new>

template <typename T, int B>
bool korcAllpass<T, B>::allocate(int32_t samples) {
    delete[] inputHistory;
    delete[] outputHistory;
    inputHistory = outputHistory = nullptr;
    capacity = 0;
    if (samples < 1) return false;
    inputHistory = new (std::nothrow) T[samples]();
    outputHistory = new (std::nothrow) T[samples]();
    if (!inputHistory || !outputHistory) {
        delete[] inputHistory;
        delete[] outputHistory;
        inputHistory = outputHistory = nullptr;
        return false;
    }
    capacity = samples;
    inputWrite = outputWrite = 0;
    inputRead = outputRead = 0;
    return true;
}

template <typename T, int B>
void korcAllpass<T, B>::setDelay(int32_t d) {
    if (capacity < 1) return;
    d = std::clamp<int32_t>(d, 1, capacity);
    inputRead = inputWrite - d;
    if (inputRead < 0) inputRead += capacity;
    outputRead = outputWrite - d;
    if (outputRead < 0) outputRead += capacity;
}

template <typename T, int B>
const double korcReverbchannel<T, B>::kCombTuning[kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
template <typename T, int B>
const double korcReverbchannel<T, B>::kAllpassTuning[kAllpasses] = {556, 441, 341, 225};

template <typename T, int B>
korcReverbchannel<T, B>::korcReverbchannel() = default;

template <typename T, int B>
korcReverbchannel<T, B>::~korcReverbchannel() {
    deleteTaps();
}

template <typename T, int B>
void korcReverbchannel<T, B>::deleteTaps() {
    for (auto*& t : combTap) {
        delete t;
        t = nullptr;
    }
    for (auto*& t : allpassTap) {
        delete t;
        t = nullptr;
    }
}

template <typename T, int B>
void korcReverbchannel<T, B>::prepare(T rate, T amount, T spread) {
    sampleRate = rate;
    deleteTaps();
    channelLowPass.setLowPass(rate, T(15000), static_cast<T>(0.7f));

    const double ratio = static_cast<double>(rate) / 44100.0;
    for (int i = 0; i < kCombs; ++i) combLength[i] = static_cast<T>(kCombTuning[i] * ratio);
    for (int j = 0; j < kAllpasses; ++j) allpassLength[j] = static_cast<T>(kAllpassTuning[j] * ratio);

    spreadOffset = T(20) * spread;
    T fb = static_cast<T>(0.3f) * amount;
    if (fb >= static_cast<T>(0.95f)) fb = static_cast<T>(0.95f);
    if (!(fb > static_cast<T>(0.05f))) fb = static_cast<T>(0.05f);  // also a NaN amount
    feedback = fb;

    auto build = [&](int k) -> korcAllpass<T, B>* {
        const double len = static_cast<double>(k < kCombs ? combLength[k] : allpassLength[k - kCombs]);
        // History of trunc(length + 30) + 10 samples, grown when the spread
        // delay needs more (high rates with spread 1), so that the delay
        // always fits the tap.
        const double d = tapDelay(k);
        const double n = std::trunc(len + 30.0);
        const double cap = std::max(n + 10.0, d);
        if (!(cap >= 1.0) || cap > 1e8) return nullptr;
        auto* tap = new (std::nothrow) korcAllpass<T, B>();
        if (!tap) return nullptr;
        if (!tap->allocate(static_cast<int32_t>(cap))) {
            delete tap;
            return nullptr;
        }
        tap->setDelay(static_cast<int32_t>(d));
        tap->gain = feedback;
        tap->gainSquared = feedback * feedback;
        return tap;
    };
    for (int i = 0; i < kCombs; ++i) combTap[i] = build(i);
    for (int j = 0; j < kAllpasses; ++j) allpassTap[j] = build(kCombs + j);
}

template <typename T, int B>
double korcReverbchannel<T, B>::tapDelay(int k) const {
    const double ratio = static_cast<double>(sampleRate) / 44100.0;
    const double s = ratio > 0.0 ? std::sqrt(ratio) : 0.0;
    const double shift = static_cast<double>(spreadOffset) * s;
    const double sign = (k % 2 == 0) ? 1.0 : -1.0;  // combs 0..7 then all-passes 0..3 alternate
    const double len = static_cast<double>(k < kCombs ? combLength[k] : allpassLength[k - kCombs]);
    const double d = std::trunc(len + (std::isfinite(shift) ? shift : 0.0) * sign);
    return std::isfinite(d) ? std::clamp(d, 1.0, 1e8) : 1.0;
}

template <typename T, int B>
T korcReverbchannel<T, B>::lengthFeedback(float v) {
    const double g = static_cast<double>(3.33f) * static_cast<double>(0.3f) *
                     std::log(1.0 + 1000.0 * (static_cast<double>(v) / 3000.0)) / std::log(1001.0);
    T t = static_cast<T>(g);
    if (t >= static_cast<T>(0.95f)) t = static_cast<T>(0.95f);
    if (!(t > static_cast<T>(0.05f))) t = static_cast<T>(0.05f);  // also below -3 (no logarithm) and NaN
    return t;
}

template <typename T, int B>
void korcReverbchannel<T, B>::retune(float length) {
    const T g = lengthFeedback(length);
    feedback = g;
    for (int k = 0; k < kCombs + kAllpasses; ++k) {
        korcAllpass<T, B>* tap = k < kCombs ? combTap[k] : allpassTap[k - kCombs];
        if (!tap) continue;
        tap->setDelay(static_cast<int32_t>(tapDelay(k)));  // held to the history
        tap->gain = g;
        tap->gainSquared = g * g;
    }
}

template <typename T, int B>
int32_t korcReverbchannel<T, B>::combDelay(int i) const {
    const korcAllpass<T, B>* t = (i >= 0 && i < kCombs) ? combTap[i] : nullptr;
    if (!t) return 0;
    const int32_t d = t->inputWrite - t->inputRead;
    return d <= 0 ? d + t->capacity : d;
}

template <typename T, int B>
int32_t korcReverbchannel<T, B>::allpassDelay(int j) const {
    const korcAllpass<T, B>* t = (j >= 0 && j < kAllpasses) ? allpassTap[j] : nullptr;
    if (!t) return 0;
    const int32_t d = t->inputWrite - t->inputRead;
    return d <= 0 ? d + t->capacity : d;
}

template class korcAllpass<double, 1>;
template class korcAllpass<float, 0>;
template class korcReverbchannel<double, 1>;
template class korcReverbchannel<float, 0>;
