// The chain runner: one block through the input normaliser and gain, the
// modules with the splitter chains A and B and their merge, the output
// normaliser and gain, the meters and the output limiter. In place in the
// engine's work buffers; allocates only when a block is longer than every
// block before (the chain A and B buffers grow).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "primitives/korAudioPlugin/engine/korcGenericNative.h"

namespace {

// Engine samples between two chain header refreshes a normaliser asks for:
// about a tenth of a second at 44.1 kHz in either engine.
template <int B>
constexpr int64_t kNormalizerRefreshInterval = B != 0 ? 4 * 4410 : 4410;

// Largest magnitude over n samples; NaN and infinite samples are passed
// over, so that one bad sample cannot drive a gain to 0 for good.
template <typename T>
T korFinitePeak(const T* x, int32_t n, T peak = T(0)) {
    const T top = std::numeric_limits<T>::max();
    for (int32_t i = 0; i < n; ++i) {
        const T v = std::fabs(x[i]);
        if (v > peak && v <= top) peak = v;
    }
    return peak;
}

// Largest magnitude as the input meters and the normalisers see it (NaN
// passed over).
template <typename T>
T korPeak(const T* x, int32_t n, T peak = T(0)) {
    for (int32_t i = 0; i < n; ++i) {
        const T v = std::fabs(x[i]);
        if (v > peak) peak = v;
    }
    return peak;
}

template <typename T>
void korFoldToMono(korcChannelBuffers& b, int32_t frames) {
    T* l = b.buffers[0].template data<T>();
    const T* r = b.buffers[1].template data<T>();
    if (!l || !r) return;
    for (int32_t i = 0; i < frames; ++i) l[i] = (l[i] + r[i]) * T(0.5);
}

template <typename T>
void korCopyToRight(korcChannelBuffers& b, int32_t frames) {
    const T* l = b.buffers[0].template data<T>();
    T* r = b.buffers[1].template data<T>();
    if (!l || !r || frames <= 0) return;
    std::memcpy(r, l, static_cast<size_t>(frames) * sizeof(T));
}

// Multiplies the gated channels by a gain that moves to `target` over the
// ramp time, the same gain sequence on both channels.
template <typename T>
void korApplyRampedGain(korParamRamp<T>& ramp, T target, T* const* work, int32_t channels, int32_t frames) {
    ramp.setTarget(target);
    if (!ramp.moving()) {
        const T g = ramp.value();
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < frames; ++i) work[c][i] *= g;
        return;
    }
    for (int32_t i = 0; i < frames; ++i) {
        const T g = ramp.next();
        for (int32_t c = 0; c < channels; ++c) work[c][i] *= g;
    }
}

// Samples after the last one of `channels` channels at or above the
// threshold, counted on from `count` when the block has none.
template <typename T>
int64_t korQuietCount(T* const* work, int32_t channels, int32_t frames, T threshold, int64_t count) {
    int32_t last = -1;
    for (int32_t c = 0; c < channels; ++c) {
        const T* x = work[c];
        if (!x) continue;
        for (int32_t i = frames - 1; i > last; --i)
            if (!(std::fabs(x[i]) < threshold)) {
                last = i;
                break;
            }
    }
    return last < 0 ? std::min<int64_t>(count + frames, INT64_MAX / 2) : static_cast<int64_t>(frames - 1 - last);
}

// Copies the first `channels` channels of a path's buffers into `to`.
template <typename T>
void korCopyChannels(korcChannelBuffers& from, korcChannelBuffers& to, int32_t channels, int32_t frames) {
    for (int32_t c = 0; c < channels && c < 2; ++c) {
        const T* src = from.buffers[c].template data<T>();
        T* dst = to.buffers[c].template data<T>();
        if (src && dst && frames > 0) std::memcpy(dst, src, static_cast<size_t>(frames) * sizeof(T));
    }
}

// A module's input as a path of `channels` channels hands it over, copied
// into `to` in the module's layout (`mode`): folded to mono, or the left
// copied to the right; the path stays as it is.
template <typename T>
void korCopyInLayout(korcChannelBuffers& from, int32_t channels, korcChannelBuffers& to, int32_t mode,
                     int32_t frames) {
    korCopyChannels<T>(from, to, std::max<int32_t>(1, channels), frames);
    if (mode == 1 && channels == 2)
        korFoldToMono<T>(to, frames);
    else if (mode == 2 && channels == 1)
        korCopyToRight<T>(to, frames);
}

}  // namespace

template <typename T, int B>
void korcGenericNative<T, B>::postNormalizerRefresh(int32_t frames) {
    m_normalizerRefreshAge += frames;
    if (m_normalizerRefreshAge < kNormalizerRefreshInterval<B>) return;
    m_normalizerRefreshAge = 0;
    requestHeaderRefresh();
}

template <typename T, int B>
void korcGenericNative<T, B>::repairEngineState() {
    auto level = [](std::atomic<T>& v) {
        if (!std::isfinite(v.load(std::memory_order_relaxed))) v.store(T(0), std::memory_order_relaxed);
    };
    level(fDacLevel);
    level(fInputLevel);
    level(fOutputLevel);
    level(fLimitLamp);
    if (!(fLimiterGain > T(0) && fLimiterGain <= T(1))) fLimiterGain = T(1);
    if (!std::isfinite(fInputPeak)) fInputPeak = T(0);
    if (!std::isfinite(fOutputPeak)) fOutputPeak = T(0);
    for (double& last : m_LastInput)
        if (!std::isfinite(last)) last = 0.0;
}

template <typename T, int B>
void korcGenericNative<T, B>::runChain(int32_t frames) {
    korCriticalSectionLocker lock(m_lock);
    if (frames < 0) frames = 0;
    const int32_t gated = std::clamp<int32_t>(iActiveChannels.load(std::memory_order_relaxed), 0, 2);
    T* work[2] = {m_WorkBuffer[0].template data<T>(), m_WorkBuffer[1].template data<T>()};
    if ((gated >= 1 && !work[0]) || (gated >= 2 && !work[1])) return;

    const T k09 = static_cast<T>(0.9f);
    const T k01 = static_cast<T>(0.1f);
    const T dbFactor = static_cast<T>(4.328) * T(2);

    repairEngineState();
    if (m_bResetInputPeak.exchange(false, std::memory_order_acquire)) fInputPeak = T(0);
    if (m_bResetOutputPeak.exchange(false, std::memory_order_acquire)) fOutputPeak = T(0);

    // Release factor of the limiter for a block of this length. The release
    // is a pace in time, not per block: 0.99^9 per 512 samples at the host's
    // rate (the 64-bit engine runs four engine samples per host sample), so
    // a quiet block of any length recovers as far as the same time does.
    if (frames != iLimiterFrames) {
        iLimiterFrames = frames;
        const double hostFrames = static_cast<double>(frames) / (B != 0 ? 4.0 : 1.0);
        fLimiterRelease =
            static_cast<T>(std::pow(static_cast<double>(0.99f), 9.0 * hostFrames / 512.0));
    }

    // The meters smooth over time, not over blocks: a block of `frames`
    // engine samples decays them as far as 0.9 per 1024 samples at 44.1 kHz
    // would (0.9 per block of that size), so the idle test below holds for
    // the same time at every block size.
    const float rate = getInternalSampleRate();
    if (frames != iMeterFrames || rate != fMeterRate) {
        iMeterFrames = frames;
        fMeterRate = rate;
        const double r = rate > 0.0f && std::isfinite(rate) ? static_cast<double>(rate) : 44100.0;
        fMeterDecay = static_cast<T>(std::pow(0.8999999761581421, static_cast<double>(frames) / 1024.0 * 44100.0 / r));
    }
    const T decay = fMeterDecay;
    const T rise = T(1) - decay;

    // A normaliser moves its level a tenth of the way per block towards the
    // level that puts the running peak at -3 dB, never above +16 dB.
    auto normalise = [&](T& runningPeak, T& levelDb, T& gain) {
        for (int32_t c = 0; c < gated; ++c) runningPeak = korFinitePeak(work[c], frames, runningPeak);
        if (runningPeak > static_cast<T>(1e-5f)) {
            const T peakDb = std::log(runningPeak) * dbFactor;
            T target = k09 * levelDb + k01 * (T(-3) - peakDb);
            if (target > T(16)) target = T(16);
            levelDb = target;
            gain = static_cast<T>(std::exp(static_cast<double>(target) / KOR_DB_DIVISOR));
            postNormalizerRefresh(frames);
        }
    };

    if (bNormalizeInput.load(std::memory_order_relaxed)) normalise(fInputPeak, fInputLevelDb, fInputGain);

    // Input gain; the meters see the raw peak.
    T peak = T(0);
    for (int32_t c = 0; c < gated; ++c) peak = korPeak(work[c], frames, peak);
    const int32_t rampSteps = korParamRampSteps(static_cast<double>(rate), 1);
    m_inputGainRamp.setSteps(rampSteps);
    m_outputGainRamp.setSteps(rampSteps);
    if (m_snapGainRamps) {
        m_snapGainRamps = false;
        m_inputGainRamp.snap(fInputGain);
        m_outputGainRamp.snap(fOutputGain);
    }
    korApplyRampedGain(m_inputGainRamp, fInputGain, work, gated, frames);

    // Input guard: the chain does not run on runaway input (a raw peak
    // above 100); the output gain, the output meter and the limiter still
    // do, so that with the limiter on nothing above its ceiling leaves.
    const bool runaway = peak > T(100);
    if (!runaway) {
        fDacLevel.store(decay * fDacLevel.load(std::memory_order_relaxed) + rise * peak, std::memory_order_relaxed);
        fInputLevel.store(decay * fInputLevel.load(std::memory_order_relaxed) + rise * peak * fInputGain,
                          std::memory_order_relaxed);

        T outputLevel = fOutputLevel.load(std::memory_order_relaxed);
        if (outputLevel != T(0) &&
            (!std::isfinite(outputLevel) || std::fabs(outputLevel) < static_cast<T>(FLT_MIN))) {
            outputLevel = T(0);
            fOutputLevel.store(outputLevel, std::memory_order_relaxed);
        }

        // Neither input nor output above the threshold for the hold time (and
        // longer than any module of the chain holds a signal unheard):
        // nothing runs, unless MIDI came since the last block.
        m_quietInputSamples = korQuietCount(work, gated, frames, fSilenceThreshold, m_quietInputSamples);
        const bool woken = bMidiWake.exchange(false, std::memory_order_relaxed);
        const double idleRate = rate > 0.0f && std::isfinite(rate) ? static_cast<double>(rate) : 44100.0;
        int64_t held = 0;
        for (Ux_miscCoreAccess* module : m_runRetired ? m_fadingModules : m_Modules)
            if (module && module->isPrepared()) held += std::max<int32_t>(0, module->getHeldSamples());
        const int64_t hold = static_cast<int64_t>(kIdleHoldSeconds * idleRate) + held;
        if (m_quietInputSamples >= hold && m_quietOutputSamples >= hold && !woken) {
            m_quietOutputSamples = std::min<int64_t>(m_quietOutputSamples + frames, INT64_MAX / 2);
            m_restingBlocks.fetch_add(1, std::memory_order_relaxed);
            return;
        }

        runModules(frames);

        if (bNormalizeOutput.load(std::memory_order_relaxed)) normalise(fOutputPeak, fOutputLevelDb, fOutputGain);
    }

    korApplyRampedGain(m_outputGainRamp, fOutputGain, work, gated, frames);

    // Output meter and limiter. Channel 0 is measured even in a block
    // without input, as the limiter always reads it.
    const int32_t measured = gated >= 2 ? 2 : 1;
    T peak2 = T(0);
    if (work[0]) peak2 = korFinitePeak(work[0], frames);
    if (measured == 2) peak2 = korFinitePeak(work[1], frames, peak2);
    fOutputLevel.store(decay * fOutputLevel.load(std::memory_order_relaxed) + rise * peak2, std::memory_order_relaxed);
    // The idle test's count: samples after the last one at the threshold.
    m_quietOutputSamples = korQuietCount(work, measured, frames, fSilenceThreshold, m_quietOutputSamples);

    if (!bOutputLimiter.load(std::memory_order_relaxed)) {
        fLimitLamp.store(T(0), std::memory_order_relaxed);
        fLimiterGain = T(1);
        return;
    }
    const T ceiling = static_cast<T>(0.75f);
    T g0 = fLimiterGain;
    if (!(g0 > T(0) && g0 <= T(1))) g0 = T(1);  // never held at 0 or NaN
    T p;
    int32_t rampLength;
    if (!(peak2 > ceiling)) {
        fLimitLamp.store(fLimitLamp.load(std::memory_order_relaxed) * fLimiterRelease, std::memory_order_relaxed);
        if (g0 >= T(1)) {
            fLimiterGain = T(1);
            return;
        }
        p = static_cast<T>(0.7425f);
        rampLength = frames - 1;
    } else {
        fLimitLamp.store(T(1), std::memory_order_relaxed);
        p = T(0);
        rampLength = 0;
        const T top = std::numeric_limits<T>::max();
        for (int32_t i = 0; i < frames; ++i) {
            T v = std::fabs(work[0][i]);
            if (!(v <= top)) v = T(0);
            if (measured == 2) {
                T r = std::fabs(work[1][i]);
                if (!(r <= top)) r = T(0);
                if (r > v) v = r;
            }
            if (v > p) {
                p = v;
                rampLength = i;
            }
        }
    }
    const T release = fLimiterRelease;
    if (p < ceiling / g0) p = release * (ceiling / g0) + (T(1) - release) * p;
    const T target = std::min(T(1), ceiling / p);
    const T phiStep = rampLength > 0 ? static_cast<T>(3.1415f / static_cast<float>(rampLength)) : T(0);
    T phi = T(0);
    T g = g0;
    for (int32_t i = 0; i < frames; ++i) {
        if (i < rampLength) {
            const T w = (std::cos(phi) + T(1)) * T(0.5);
            g = (T(1) - w) * target + w * g0;
            phi += phiStep;
        } else {
            g = target;
        }
        work[0][i] *= g;
        if (measured == 2) work[1][i] *= g;
    }
    fLimiterGain = frames > 0 ? g : g0;
}

template <typename T, int B>
void korcGenericNative<T, B>::probeModuleOutput(Ux_miscCoreAccess* module, korcChannelBuffers& buffers,
                                                int32_t channels, int32_t frames) {
    if (!m_moduleOutputProbe) return;
    const T* out[2] = {buffers.template channel<T>(0), buffers.template channel<T>(1)};
    m_moduleOutputProbe(m_moduleOutputProbeContext, module, out, std::clamp<int32_t>(channels, 1, 2), frames);
}

template <typename T, int B>
void korcGenericNative<T, B>::runModules(int32_t frames) {
    const int32_t active = iActiveChannels.load(std::memory_order_relaxed);
    korSignalPath& main = m_MainPath;
    main.buffers.buffers[0].borrow(m_WorkBuffer[0].pStart, frames);
    main.buffers.buffers[1].borrow(m_WorkBuffer[1].pStart, frames);
    main.iFrames = frames;
    main.iChannelMode = active;

    bool chainsReady = true;
    for (korSignalPath* path : {&m_ChainA, &m_ChainB, &m_DryPath, &m_DrainPath}) {
        if (frames > path->iFrames) {
            if (path->buffers.template grow<T>(frames))
                path->iFrames = frames;
            else
                chainsReady = false;
        }
    }

    const std::vector<Ux_miscCoreAccess*>& chain = m_runRetired ? m_fadingModules : m_Modules;
    if (!m_runRetired) m_bChainHeard = true;
    T* const mainOut[2] = {main.buffers.buffers[0].template data<T>(), main.buffers.buffers[1].template data<T>()};
    T* const dry[2] = {m_DryPath.buffers.buffers[0].template data<T>(), m_DryPath.buffers.buffers[1].template data<T>()};
    bool dipping = false;
    korSignalPath* current = &main;
    for (Ux_miscCoreAccess* module : chain) {
        if (!module) continue;
        auto* core = static_cast<module_type*>(module);
        const int32_t type = module->getSplitterType();
        // A power switch on its way: the module still plays.
        const bool fading = chainsReady && core->isSwitchFading() && module->isPrepared();
        if (type == 1 || type == 2) {
            dipping = dipping || fading;
            if (!core->routesNow()) continue;
        } else if (!module->isActive() && !fading) {
            // Switched off: it runs out unheard, on its input fading out,
            // then on silence.
            if (type == 0 && chainsReady && core->isDraining() && module->isPrepared()) {
                const int32_t mode = active == 1 ? 1 : std::clamp<int32_t>(module->getChannelMode(), 1, 2);
                if (core->drainsInput()) {
                    korCopyInLayout<T>(current->buffers, current->iChannelMode, m_DrainPath.buffers, mode, frames);
                    T* const in[2] = {m_DrainPath.buffers.buffers[0].template data<T>(),
                                      m_DrainPath.buffers.buffers[1].template data<T>()};
                    core->fadeDrainInput(in, mode, frames);
                } else {
                    for (int32_t c = 0; c < 2; ++c)
                        if (T* x = m_DrainPath.buffers.buffers[c].template data<T>())
                            std::memset(x, 0, static_cast<size_t>(frames) * sizeof(T));
                }
                core->processBlock(&m_DrainPath.buffers, frames, mode);
                T tail = T(0);
                for (int32_t c = 0; c < mode; ++c)
                    tail = korFinitePeak(m_DrainPath.buffers.buffers[c].template data<T>(), frames, tail);
                core->drained(frames, tail < fSilenceThreshold);
            }
            continue;
        }
        if (type == 1 || type == 2) {
            if (!chainsReady) continue;
            korSignalPath& chain = type == 1 ? m_ChainA : m_ChainB;
            chain.iChannelMode = main.iChannelMode;
            for (int32_t c = 0; c < 2; ++c) {
                if (main.buffers.buffers[c].size() > 0)
                    std::memcpy(chain.buffers.buffers[c].pStart, main.buffers.buffers[c].pStart,
                                static_cast<size_t>(main.iFrames) * sizeof(T));
            }
            current = &chain;
        } else if (type == 3) {
            if (!chainsReady) continue;
            int32_t n;
            if (active != 1) {
                for (korSignalPath* chain : {&m_ChainA, &m_ChainB})
                    if (chain->iChannelMode == 1) korCopyToRight<T>(chain->buffers, frames);
                n = 2;
            } else {
                for (korSignalPath* chain : {&m_ChainA, &m_ChainB})
                    if (chain->iChannelMode == 2) korFoldToMono<T>(chain->buffers, frames);
                n = 1;
            }
            m_ChainA.iChannelMode = 2;
            m_ChainB.iChannelMode = 2;
            // The merge switched: the main path as it came, crossfaded with
            // the mix.
            const int32_t before = std::max<int32_t>(1, main.iChannelMode);
            if (fading) korCopyChannels<T>(main.buffers, m_DryPath.buffers, before, frames);
            module->mergeChains(&m_ChainA.buffers, &m_ChainB.buffers, &main.buffers, frames, n);
            if (fading) {
                if (before == 1 && n == 2) korCopyToRight<T>(m_DryPath.buffers, frames);
                core->mixSwitchFade(mainOut, dry, n, frames);
            }
            main.iChannelMode = n;
            current = &main;
            probeModuleOutput(module, main.buffers, n, frames);
            continue;
        }

        int32_t mode = module->getChannelMode();
        if (active == 1) mode = 1;
        // A switch on its way: the module's input as it came (before any
        // fold), to crossfade with its output. A splitter's switch dips the
        // chain's output instead (below).
        const bool crossfading = fading && type == 0;
        const int32_t before = std::max<int32_t>(1, current->iChannelMode);
        if (crossfading) korCopyChannels<T>(current->buffers, m_DryPath.buffers, before, frames);
        if (mode == 1 && current->iChannelMode == 2)
            korFoldToMono<T>(current->buffers, frames);
        else if (mode == 2 && current->iChannelMode == 1)
            korCopyToRight<T>(current->buffers, frames);
        if (crossfading) {
            T* const in[2] = {current->buffers.buffers[0].template data<T>(),
                              current->buffers.buffers[1].template data<T>()};
            core->rampSwitchInput(in, mode, frames);
        }

        module->applyStartFade(&current->buffers, frames, mode, true);
        core->processBlock(&current->buffers, frames, mode);
        core->applyOutputGain(&current->buffers, frames, mode);
        module->applyStartFade(&current->buffers, frames, mode, false);
        current->iChannelMode = mode;
        if (crossfading) {
            // Both sides in the wider of the two layouts.
            const int32_t mixed = active == 1 ? 1 : std::max(before, mode);
            if (mixed == 2 && before == 1) korCopyToRight<T>(m_DryPath.buffers, frames);
            if (mixed == 2 && mode == 1) korCopyToRight<T>(current->buffers, frames);
            T* const out[2] = {current->buffers.buffers[0].template data<T>(),
                               current->buffers.buffers[1].template data<T>()};
            core->mixSwitchFade(out, dry, mixed, frames);
            current->iChannelMode = mixed;
        }
        probeModuleOutput(module, current->buffers, current->iChannelMode, frames);
    }

    // The output is the main path: a mono end goes to both channels.
    if (main.iChannelMode == 1 && active == 2) korCopyToRight<T>(main.buffers, frames);
    if (current != &main && current->iChannelMode == 1 && active == 2)
        korCopyToRight<T>(current->buffers, frames);
    // A splitter's switch dips what leaves the chain.
    if (dipping)
        for (Ux_miscCoreAccess* module : chain) {
            const int32_t type = module ? module->getSplitterType() : 0;
            auto* core = static_cast<module_type*>(module);
            if ((type == 1 || type == 2) && core->isSwitchFading() && module->isPrepared())
                core->applySwitchDip(mainOut, std::clamp<int32_t>(active, 1, 2), frames);
        }

    main.buffers.buffers[0].release();
    main.buffers.buffers[1].release();
}

template class korcGenericNative<float, 0>;
template class korcGenericNative<double, 1>;
