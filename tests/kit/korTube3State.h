// Whether two valve stages (korcTube3) hold the same step state on one
// channel, bit for bit: what a held or side-by-side step must leave exactly
// as the stage's own step leaves it.
#pragma once
#include <gtest/gtest.h>

#include <iterator>

#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTubeCommon.h"

// The bias shift, the start latch and every section the plain step runs on
// channel k; with `oversampled` also the previous input and the oversampled
// step's own sections. `which` names the stage in a failure.
template <typename Stage>
::testing::AssertionResult korSameTube3State(const Stage& a, const Stage& b, int k, bool oversampled = false,
                                             const char* which = "stage") {
    auto same = [](auto x, auto y) { return korcTubeCommon::sameBits(x, y); };
    if (!same(a.biasOffset[k], b.biasOffset[k])) return ::testing::AssertionFailure() << which << ": bias shift";
    if (a.idleOutputValid != b.idleOutputValid) return ::testing::AssertionFailure() << which << ": start latch";
    if (oversampled && (!same(a.stateA, b.stateA) || !same(a.stateB, b.stateB)))
        return ::testing::AssertionFailure() << which << ": previous input";
    using Filter = typename Stage::Filter;
    const Filter Stage::* const plain[] = {&Stage::characterFilterA, &Stage::cathodeShelfFilter, &Stage::millerFilter,
                                           &Stage::cathodeFilter,    &Stage::biasTrackFilter,    &Stage::dynamicBiasFilter,
                                           &Stage::couplingFilter,   &Stage::characterFilterB,   &Stage::topFilter};
    const Filter Stage::* const twice[] = {&Stage::oversampleFilterA, &Stage::cathodeFilter2x, &Stage::biasTrackFilter2x,
                                           &Stage::dynamicBiasFilter2x, &Stage::oversampleFilterB};
    const auto sameSection = [&](const Filter& f, const Filter& g) {
        return same(f.x1[k], g.x1[k]) && same(f.x2[k], g.x2[k]) && same(f.y1[k], g.y1[k]) && same(f.y2[k], g.y2[k]);
    };
    for (size_t i = 0; i < std::size(plain); ++i)
        if (!sameSection(a.*plain[i], b.*plain[i])) return ::testing::AssertionFailure() << which << ": section " << i;
    if (oversampled)
        for (size_t i = 0; i < std::size(twice); ++i)
            if (!sameSection(a.*twice[i], b.*twice[i]))
                return ::testing::AssertionFailure() << which << ": section " << std::size(plain) + i;
    return ::testing::AssertionSuccess();
}
