/*
 * Derives the default seed of a generator from a constant and an atomic construction count.
 */
#include "primitives/korModeling/korcTubeInterface.h"

#include <atomic>

namespace {
std::atomic<uint64_t> g_stageCount{0};
}

korcTubeRandom::korcTubeRandom()
    : state(0x2545F4914F6CDD1Dull ^ (g_stageCount.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull)) {}
