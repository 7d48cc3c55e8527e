// How a panel reads a skinned value control, without the toolkit: the
// control's value seen through its inversion and, in integer mode (the
// control's integer lock, or Ctrl held), its whole-number step. The panel
// base, the face engine and the editor's own controls use these.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

struct korControlState {
    float value = 0.0f;
    float min = 0.0f, max = 1.0f;  // min <= max; inverted when the skin gave them reversed
    bool inverted = false;
    bool integerLocked = false;
};

// floor(v) held to at most floor(max), then to at least ceil(min): when
// ceil(min) exceeds floor(max) the step is ceil(min).
inline int32_t korControlStep(float v, float min, float max) {
    int32_t k = static_cast<int32_t>(std::floor(v));
    k = std::min(k, static_cast<int32_t>(std::floor(max)));
    return std::max(k, static_cast<int32_t>(std::ceil(min)));
}

// The value mirrored within the range when inverted; the range's top is
// max + 1 in integer mode, as in the control's own mapping.
inline float korControlMirror(const korControlState& c, bool integerMode) {
    if (!c.inverted) return c.value;
    const float top = integerMode ? c.max + 1.0f : c.max;
    const float t = (c.value - c.min) / (top - c.min);
    return c.min + (top - c.min) * (1.0f - t);
}

// The value a value handler sends.
inline float korControlValueRule(const korControlState& c, bool integerMode) {
    const float v = korControlMirror(c, integerMode);
    return integerMode ? static_cast<float>(korControlStep(v, c.min, c.max)) : v;
}
