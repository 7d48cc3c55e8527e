// What the cabinet modules (convolver, speaker_01) show beyond the module
// interface: the convolver's rename pairs for impulse names of older
// libraries, replaceable by tests.
#pragma once
#include <cstddef>
#include <span>

// A stored impulse name whose file is missing is tried again with every
// occurrence of `from` replaced by `to` (case-sensitive), pair by pair; the
// first file that exists is loaded and its name stored.
struct korImpulseRename {
    const char* from;
    const char* to;
};

// The pairs in use (our own unless replaced).
std::span<const korImpulseRename> korConvolverRenames();
// Replaces the pairs (the array must outlive its use); null puts ours back.
void korConvolverSetRenames(const korImpulseRename* pairs, size_t count);
