// Tone-stack cases for tests: every circuit of the catalogue at each of a
// list of knob settings.
#pragma once
#include <cstddef>

#include "primitives/korModeling/korcTonestack.h"

// Calls fn(row, knobs, settings) for every circuit of the catalogue (its row)
// at each knob setting {bass, mid, treble} of the list.
template <std::size_t N, typename Fn>
void korForEachCircuitAtKnobs(const float (&knobs)[N][3], Fn&& fn) {
    for (int row = 0; row < tonestackCircuitCount(); ++row) {
        for (const auto& k : knobs) {
            korcTonestackSettings s;
            s.bass = k[0];
            s.mid = k[1];
            s.treble = k[2];
            s.circuitId = tonestackCircuit(row).id;
            fn(row, k, s);
        }
    }
}
