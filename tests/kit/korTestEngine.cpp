/*
 * Counts skip requests in atomics, so they may come from several threads, and probes the engine
 * lock from a short-lived thread.
 */
#include "korTestEngine.h"

#include <thread>

korTestEngine::korTestEngine(float sampleRate, bool mixdown) : fSampleRate(sampleRate), bMixdown(mixdown) {}

korTestEngine::~korTestEngine() = default;

void korTestEngine::doSkipProcessing(bool fastFadeIn, bool) {
    ++iSkipCounter;
    ++iSkipRaises;
    if (fastFadeIn) ++iFastFades;
}

void korTestEngine::dontSkipProcessing() {
    ++iSkipLowers;
    int32_t v = iSkipCounter.load();
    // A failed exchange reloads v, and the loop ends at 0, so an unmatched lower leaves 0 rather
    // than -1.
    while (v > 0 && !iSkipCounter.compare_exchange_weak(v, v - 1)) {
    }
}

bool korTestEngine::isLockHeld() {
    bool held = false;
    std::thread probe([&] {
        if (m_lock.TryEnter()) {
            m_lock.Leave();
        } else {
            held = true;
        }
    });
    // held is written by the probe, so it may be read only after the join.
    probe.join();
    return held;
}
