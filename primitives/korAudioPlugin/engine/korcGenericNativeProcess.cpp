// The process entries, the 64-bit engine's four-times oversampling, skip
// processing and the engine fades, the level readouts, the audio thread's
// deferred log lines, and the stream, rate and channel operations.
//
// Real-time rules of this unit: once the buffers have grown (at the longest
// block so far, or ahead of time through setMaxBlockSize and
// prepareProcessing; a longer block than announced runs in pieces of the
// announced length) a process call allocates nothing, writes no log line
// itself (its lines go to the audio-thread line queue of the session log)
// and never waits for a thread that runs a long operation: while the skip
// counter is raised and the engine lock is taken elsewhere the block is
// skipped (silence, then the fade back in), and while a preparation grows
// the buffers the block is silent.
//
// Output safety: the input is cleaned at the entry (a NaN or an infinity
// becomes 0), and every sample that leaves is finite: a non-finite one
// leaves as 0, and with the limiter on none leaves above its ceiling.
#include <sys/syscall.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>

#include "primitives/korAudioPlugin/engine/korOversample4.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/korAudioPlugin/engine/korScopeName.h"
#include "primitives/korAudioPlugin/engine/korProgramChangeWorker.h"
#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/sessionlog/korLog.h"

namespace {

constexpr uint32_t kNoThread = 0xCDCDCDCDu;

// Loads under way on this thread: a load inside a load (loadProgram's
// setPreset) asks for no fade of its own.
__attribute__((tls_model("initial-exec"))) thread_local int32_t t_changeDepth = 0;


// Flush-to-zero and denormals-are-zero for the length of a process call;
// the caller's settings come back on every way out.
class korDenormalGuard {
public:
    korDenormalGuard() : m_csr(_mm_getcsr()) { _mm_setcsr(m_csr | 0x8040u); }
    ~korDenormalGuard() { _mm_setcsr(m_csr); }
    korDenormalGuard(const korDenormalGuard&) = delete;
    korDenormalGuard& operator=(const korDenormalGuard&) = delete;

private:
    unsigned m_csr;
};

// Marks the engine's buffers as used by a process call; fails at once when
// a preparation is growing them.
class korBufferClaim {
public:
    explicit korBufferClaim(std::atomic<int32_t>& user) : m_user(user) {
        int32_t expected = 0;
        m_bHeld = m_user.compare_exchange_strong(expected, 1, std::memory_order_acquire);
    }
    ~korBufferClaim() {
        if (m_bHeld) m_user.store(0, std::memory_order_release);
    }
    bool held() const { return m_bHeld; }

private:
    std::atomic<int32_t>& m_user;
    bool m_bHeld;
};

uint32_t korProcessThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

inline void korCpuRelax() { _mm_pause(); }

// A host sample as the engine takes it in: NaN and infinities become 0.
template <typename T>
inline T korCleanInput(float v) {
    return std::isfinite(v) ? static_cast<T>(v) : T(0);
}

// An engine sample as it leaves: held to +-limit, NaN becomes 0.
template <typename T>
inline float korCleanOutput(T v, T limit) {
    const T c = v > limit ? limit : (v < -limit ? -limit : v);
    return c == c ? static_cast<float>(c) : 0.0f;
}

// Adds the noise table, read on from `position` and wrapping round, to n
// samples of x.
template <typename T>
void korAddNoise(T* x, int32_t n, const T* noise, int32_t length, int32_t position) {
    int32_t i = 0;
    while (i < n) {
        const int32_t run = std::min(n - i, length - position);
        for (int32_t k = 0; k < run; ++k) x[i + k] += noise[position + k];
        i += run;
        position = 0;
    }
}

// One oversampling filter pass over n samples of the work buffers of the
// ready channels: both channels together when both are ready.
void korCascadeWork(korcLowpass8History (&filters)[2][2], korAlignedBuffer (&work)[2], const bool (&ready)[2],
                    int32_t channels, int32_t n) {
    if (ready[0] && ready[1]) {
        korcLowpass8History* h[2] = {filters[0], filters[1]};
        double* io[2] = {work[0].template data<double>(), work[1].template data<double>()};
        korOversample4::cascadeChannels<2>(h, io, n);
        return;
    }
    for (int32_t c = 0; c < channels; ++c)
        if (ready[c]) korOversample4::cascade(filters[c], work[c].template data<double>(), n);
}

float korLevelToDb(double x) {
    if (!(x > 0.0)) return KOR_DB_SILENCE;
    return static_cast<float>(std::log(x) * 4.328 * 2.0);
}

}  // namespace

// ------------------------------------------------------------- audio log

template <typename T, int B>
void korcGenericNative<T, B>::flushAudioThreadLog() {
    korLogFlushAudioThreadLines();
    serviceGuiRequests();
    disposeRetiredChain(true);
}

template <typename T, int B>
bool korcGenericNative<T, B>::onAudioThread() const {
    return korIsAudioThread() || korCurrentThreadId() == iCriticalThreadId.load(std::memory_order_relaxed);
}

// ------------------------------------------------------- skip and fades

template <typename T, int B>
void korcGenericNative<T, B>::doSkipProcessing(bool fastFadeIn, bool fadeFromZero) {
    const uint32_t flags = (fastFadeIn ? 1u : 0u) | (fadeFromZero ? 2u : 0u);
    uint32_t current = m_fadeRequest.load(std::memory_order_relaxed);
    while (!m_fadeRequest.compare_exchange_weak(current, (current | flags) + 4u, std::memory_order_acq_rel,
                                                std::memory_order_relaxed)) {
    }
    const int32_t counter = iSkipCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
    KOR_LOG(KOR_LOG_VERBOSE, "doSkipProcessing = %d", counter);
}

template <typename T, int B>
void korcGenericNative<T, B>::dontSkipProcessing() {
    const int32_t counter = iSkipCounter.fetch_sub(1, std::memory_order_acq_rel) - 1;
    KOR_LOG(KOR_LOG_VERBOSE, "dontSkipProcessing = %d", counter);
}

template <typename T, int B>
void korcGenericNative<T, B>::resetFades() {
    m_StartFade = T(0);
    m_SkipFade = bFadeFromZero ? T(0) : T(-1);
}

template <typename T, int B>
void korcGenericNative<T, B>::applyStartFade(int32_t n) {
    if (m_StartFade == T(1)) return;
    const int32_t channels = std::clamp<int32_t>(iActiveChannels, 0, 2);
    T* ch[2] = {m_WorkBuffer[0].template data<T>(), m_WorkBuffer[1].template data<T>()};
    const T step = static_cast<T>(0.001f);
    for (int32_t i = 0; i < n && m_StartFade < T(1); ++i) {
        for (int32_t c = 0; c < channels; ++c) ch[c][i] *= m_StartFade;
        m_StartFade += step;
        if (m_StartFade >= T(1)) m_StartFade = T(1);
    }
}

template <typename T, int B>
void korcGenericNative<T, B>::applySwitchFades(int32_t n) {
    if (n <= 0) return;
    const int32_t channels = std::clamp<int32_t>(iActiveChannels, 0, 2);
    T* ch[2] = {m_WorkBuffer[0].template data<T>(), m_WorkBuffer[1].template data<T>()};
    const T step = static_cast<T>(1.0f / static_cast<float>(n));
    if (bSwitchFadeOut.load(std::memory_order_relaxed)) {
        T g = T(1);
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t c = 0; c < channels; ++c) ch[c][i] *= g;
            g -= step;
        }
    }
    if (bSwitchFadeIn.load(std::memory_order_relaxed)) {
        T g = T(0);
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t c = 0; c < channels; ++c) ch[c][i] *= g;
            g += step;
        }
    }
}

template <typename T, int B>
void korcGenericNative<T, B>::applyFadeBackIn(int32_t n) {
    if (m_SkipFade == T(1)) return;
    const int32_t channels = std::clamp<int32_t>(iActiveChannels, 0, 2);
    T* ch[2] = {m_WorkBuffer[0].template data<T>(), m_WorkBuffer[1].template data<T>()};
    const T step = bFastFadeIn ? static_cast<T>(0.05f) : static_cast<T>(0.0001f);
    for (int32_t i = 0; i < n && m_SkipFade < T(1); ++i) {
        const T g = m_SkipFade > T(0) ? m_SkipFade : T(0);
        for (int32_t c = 0; c < channels; ++c) ch[c][i] *= g;
        m_SkipFade += step;
        if (m_SkipFade >= T(1)) {
            m_SkipFade = T(1);
            bFastFadeIn = false;
            bFadeFromZero = false;
            // Clear the sticky flags unless a newer request came in meanwhile.
            uint32_t current = m_fadeRequest.load(std::memory_order_relaxed);
            while ((current >> 2) == m_fadeRequestSeen && (current & 3u) != 0) {
                if (m_fadeRequest.compare_exchange_weak(current, current & ~3u, std::memory_order_acq_rel,
                                                        std::memory_order_relaxed))
                    break;
            }
        }
    }
}

// --------------------------------------------------------- oversampling

template <typename T, int B>
int32_t korcGenericNative<T, B>::upsampleBy4(int32_t frames) {
    if constexpr (B != 0) {
        if (frames < 0) frames = 0;
        const int32_t channels = std::clamp<int32_t>(iActiveChannels, 0, 2);
        if (frames == 0) return 0;
        bool ready[2] = {false, false};
        for (int32_t c = 0; c < channels; ++c) {
            ready[c] = m_WorkBuffer[c].template grow<double>(4 * frames);
            if (ready[c]) korOversample4::interpolate(m_WorkBuffer[c].template data<double>(), frames, m_LastInput[c]);
        }
        korCascadeWork(m_UpsampleFilter, m_WorkBuffer, ready, channels, 4 * frames);
        return 4 * frames;
    } else {
        return frames;
    }
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::downsampleBy4(int32_t frames) {
    if constexpr (B != 0) {
        if (frames < 0) frames = 0;
        const int32_t channels = std::clamp<int32_t>(iActiveChannels, 0, 2);
        if (frames == 0) return 0;
        bool ready[2] = {false, false};
        for (int32_t c = 0; c < channels; ++c) ready[c] = m_WorkBuffer[c].size() >= 4 * frames;
        korCascadeWork(m_DownsampleFilter, m_WorkBuffer, ready, channels, 4 * frames);
        for (int32_t c = 0; c < channels; ++c)
            if (ready[c]) korOversample4::decimate(m_WorkBuffer[c].template data<double>(), frames);
    }
    return frames;
}

template <typename T, int B>
void korcGenericNative<T, B>::endChangeFade() {
    if (--t_changeDepth == 0) m_exitHolders.fetch_sub(1, std::memory_order_acq_rel);
}

// ------------------------------------------------------------ one block

template <typename T, int B>
void korcGenericNative<T, B>::restartStream() {
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t s = 0; s < 2; ++s) m_UpsampleFilter[c][s] = m_DownsampleFilter[c][s] = korcLowpass8History{};
        m_LastInput[c] = 0.0;
    }
    iNoisePosition = 0;
    m_quietInputSamples = 0;
    m_quietOutputSamples = 0;
    fLimiterGain = T(1);
    fLimitLamp.store(T(0), std::memory_order_relaxed);
    fDacLevel.store(T(0), std::memory_order_relaxed);
    fInputLevel.store(T(0), std::memory_order_relaxed);
    fOutputLevel.store(T(0), std::memory_order_relaxed);
    fInputPeak = T(0);
    fOutputPeak = T(0);
    // The gains themselves are the engine lock's: the ramps jump to them at
    // the start of the next chain run, which holds it.
    m_snapGainRamps = true;
}

// ------------------------------------------------------ program changes

template <typename T, int B>
bool korcGenericNative<T, B>::beginChangeFade() {
    if (t_changeDepth++ > 0) return true;
    // A chain retired by an earlier change is not disposed of here, with the
    // chain still playing and no skip raised: the load retires it under its
    // skip (or a later readout does).
    m_exitHolders.fetch_add(1, std::memory_order_acq_rel);
    const uint32_t asked = m_exitAsked.fetch_add(1, std::memory_order_acq_rel) + 1;
    auto answered = [&] {
        return static_cast<int32_t>(m_exitSilent.load(std::memory_order_acquire) - asked) >= 0;
    };
    // No stream, or the thread that runs the blocks itself (a host changing
    // programs between two of them): no block comes while this one waits.
    if (iCriticalThreadId.load(std::memory_order_relaxed) == kNoThread || onAudioThread()) return answered();
    // The audio thread plays the fade-out under the engine lock: a thread
    // that holds it would wait for blocks that can only come silent.
    if (m_lock.heldHere()) {
        KOR_LOG(KOR_LOG_BUG, "A program change began with the engine lock held: the old program is not faded out");
        return answered();
    }
    // Waits while blocks keep coming: a host that stops calling (offline, no
    // audio) holds the load for a few block lengths at most.
    using clock = std::chrono::steady_clock;
    const float hostRate = getSampleRate();
    const double rate = hostRate > 0.0f && std::isfinite(hostRate) ? static_cast<double>(hostRate) : 44100.0;
    const double block = static_cast<double>(m_lastBlockFrames.load(std::memory_order_relaxed)) / rate;
    const auto stall = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(std::max(0.02, 4.0 * block + 2.0 * kEditFadeSeconds)));
    const auto start = clock::now();
    auto progress = start;
    uint64_t seen = m_blocksTaken.load(std::memory_order_relaxed);
    while (!answered()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto now = clock::now();
        const uint64_t blocks = m_blocksTaken.load(std::memory_order_relaxed);
        if (blocks != seen) {
            seen = blocks;
            progress = now;
        } else if (now - progress > stall) {
            break;
        }
        if (now - start > std::chrono::seconds(1)) break;
    }
    return answered();
}

template <typename T, int B>
void korcGenericNative<T, B>::retireChainIfHeard() {
    korCriticalSectionLocker lock(m_lock);
    m_changesBegun.fetch_add(1, std::memory_order_acq_rel);
    const bool heard = m_bChainHeard;
    m_bChainHeard = false;
    // The output the loads asked to be silent is: nothing left to hear.
    const bool silent = m_exitHolders.load(std::memory_order_acquire) > 0 &&
                        m_exitSilent.load(std::memory_order_acquire) == m_exitAsked.load(std::memory_order_acquire);
    // A chain retired by an earlier change goes now (a newer change replaces
    // its fade-out).
    for (Ux_miscCoreAccess* module : m_fadingModules) retireModule(module);
    m_fadingModules.clear();
    m_bRetiredChain = false;
    // Without a stream (none yet, or the host stopped it) nothing plays out.
    if (!heard || silent || iCriticalThreadId.load(std::memory_order_relaxed) == kNoThread) return;
    // An empty chain is retired too: it passes its input on until its fade
    // is over. Its faces are the GUI thread's to close (here, or in the
    // editor work the load asks for); the modules live on until disposed.
    m_bRetiredChain = true;
    const bool facesHere = !m_pGUI || korGuiIsGuiThread();
    for (Ux_miscCoreAccess* module : m_Modules) {
        if (!module) continue;
        if (facesHere)
            if (auto* core = dynamic_cast<module_type*>(module)) core->destroyGUI();
        forgetModuleSerial(module);
    }
    m_fadingModules.swap(m_Modules);
    if (!facesHere) requestEditorWork(0);
}

template <typename T, int B>
void korcGenericNative<T, B>::disposeRetiredChain(bool whenOver) {
    if (korIsAudioThread() || !m_bRetiredChain.load(std::memory_order_acquire)) return;
    // Out of every list the audio thread reads under the lock, held only for
    // that: then retired as any module leaving the chain (faces closed on
    // the GUI thread, unprepared, kept for open dialogs or deleted), while
    // the chain that plays goes on without waiting.
    std::vector<Ux_miscCoreAccess*> gone;
    {
        korCriticalSectionLocker lock(m_lock);
        if (!m_bRetiredChain) return;
        if (whenOver && static_cast<int32_t>(m_changesEnded.load(std::memory_order_acquire) -
                                             m_changesBegun.load(std::memory_order_acquire)) < 0)
            return;
        gone.swap(m_fadingModules);
        m_bRetiredChain = false;
    }
    for (Ux_miscCoreAccess* module : gone) retireModule(module);
    buryRetired();
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::nextPiece(int32_t frames) {
    m_pieceHolders = m_exitHolders.load(std::memory_order_acquire);
    m_pieceAsked = m_exitAsked.load(std::memory_order_acquire);
    // Read after the holders: an edit counts itself before it holds.
    m_pieceEdit = m_editHolders.load(std::memory_order_acquire) > 0;
    if (m_bRestartStream.exchange(false, std::memory_order_acq_rel)) {
        m_changePlaying = m_changesBegun.load(std::memory_order_acquire);
        const float hostRate = getSampleRate();
        const double rate = hostRate > 0.0f && std::isfinite(hostRate) ? static_cast<double>(hostRate) : 44100.0;
        m_changeLeft = std::max<int32_t>(1, static_cast<int32_t>(std::lround(kChangeSeconds * rate)));
    }
    return m_changeLeft > 0 && frames > m_changeLeft ? m_changeLeft : frames;
}

template <typename T, int B>
void korcGenericNative<T, B>::endChange() {
    m_changeLeft = 0;
    // The new chain starts here, on a stream as a new engine's, with its
    // fade back in.
    restartStream();
    resetFades();
    m_exitGain = m_pieceHolders > 0 ? T(0) : T(1);
    m_changesEnded.store(m_changePlaying, std::memory_order_release);
}

template <typename T, int B>
void korcGenericNative<T, B>::applyExitFade(int32_t n, bool toInput) {
    const int32_t channels = std::clamp<int32_t>(iActiveChannels, 0, 2);
    T* ch[2] = {m_WorkBuffer[0].template data<T>(), m_WorkBuffer[1].template data<T>()};
    const float rate = getInternalSampleRate();
    const double r = rate > 0.0f && std::isfinite(rate) ? static_cast<double>(rate) : 44100.0;
    const double seconds = m_pieceEdit ? kEditFadeSeconds : kChangeFadeSeconds;
    const T step = static_cast<T>(1.0 / std::max(1.0, seconds * r));
    // On the input, the same ramp without moving on: the output's own fade
    // follows the chain run.
    T gain = m_exitGain;
    for (int32_t i = 0; i < n; ++i) {
        if (gain <= T(0)) {
            gain = T(0);
            for (int32_t c = 0; c < channels; ++c)
                if (ch[c]) std::memset(ch[c] + i, 0, static_cast<size_t>(n - i) * sizeof(T));
            break;
        }
        for (int32_t c = 0; c < channels; ++c)
            if (ch[c]) ch[c][i] *= gain;
        gain -= step;
    }
    if (!toInput) m_exitGain = gain < T(0) ? T(0) : gain;
}

template <typename T, int B>
template <typename Intake, typename Output>
void korcGenericNative<T, B>::processBlock(int32_t frames, Intake&& intake, Output&& output) {
    korAudioThreadScope audioThread;
    korDenormalGuard denormals;
    if (frames < 0) frames = 0;
    constexpr int32_t factor = B != 0 ? 4 : 1;
    m_blocksTaken.fetch_add(1, std::memory_order_relaxed);
    m_lastBlockFrames.store(frames, std::memory_order_relaxed);
    // The change takes its frames whatever else the block does.
    const bool inChange = m_changeLeft > 0;
    struct ChangeClock {
        korcGenericNative& e;
        int32_t frames;
        ~ChangeClock() {
            if (e.m_changeLeft <= 0) return;
            e.m_changeLeft -= frames;
            if (e.m_changeLeft <= 0) e.endChange();
        }
    } changeClock{*this, frames};

    korBufferClaim claim(m_bufferUser);
    if (!claim.held() || frames > INT32_MAX / (factor * 2) || !m_WorkBuffer[0].template grow<T>(frames * factor) ||
        !m_WorkBuffer[1].template grow<T>(frames * factor)) {
        // The buffers are being grown by a preparation (or could not grow):
        // this block is silent.
        if (m_pieceHolders > 0) {
            m_exitGain = T(0);
            m_exitSilent.store(m_pieceAsked, std::memory_order_release);
        }
        output(false);
        return;
    }

    intake();
    const int32_t n = B != 0 ? upsampleBy4(frames) : frames;
    const int32_t channels = std::clamp<int32_t>(iActiveChannels.load(std::memory_order_relaxed), 0, 2);

    if (iCriticalThreadId.load(std::memory_order_relaxed) == kNoThread) {
        const uint32_t id = korProcessThreadId();
        iCriticalThreadId.store(id, std::memory_order_relaxed);
        KOR_LOG(KOR_LOG_STATUS, "Our critical thread id is %d", static_cast<int>(id));
    }
    if (n != iChunkSize) {
        iChunkSize = n;
        KOR_LOG(KOR_LOG_TEXT_DUMP, "Chunk size is now %d samples", n);
    }

    // Fade requests made by other threads since the last block.
    const uint32_t request = m_fadeRequest.load(std::memory_order_acquire);
    if ((request >> 2) != m_fadeRequestSeen) {
        m_fadeRequestSeen = request >> 2;
        if (request & 1u) bFastFadeIn = true;
        if (request & 2u) bFadeFromZero = true;
        resetFades();
    }

    // A fade-out asked for ended without a change of chain (a load that
    // changed nothing, asking the fast fade back in; a chain edit, whose
    // modules that stayed resume where they stopped, behind the normal
    // one): the chain comes back with the fade back in its skip asked for.
    if (!inChange && m_pieceHolders == 0 && m_exitGain < T(1)) {
        m_exitGain = T(1);
        resetFades();
    }

    bool skip = iSkipCounter.load(std::memory_order_acquire) > 0;
    // Silent once faded out while loads wait for it.
    if (!inChange && m_pieceHolders > 0 && m_exitGain <= T(0)) skip = true;
    bool shortHold = false;
    bool threw = false;
    if (inChange) {
        // The change's own time: the retired chain fades out on the input
        // as it comes (when the lock is free at once), then silence.
        bool played = false;
        if (m_lock.try_lock()) {
            try {
                // MIDI and automation that waited for the lock reach the new
                // chain meanwhile.
                applyQueuedMidi();
                if (m_bRetiredChain && m_exitGain > T(0)) {
                    const T* noise = m_DenormalNoise.template data<T>();
                    if (noise && iDenormalNoiseLength > 0) {
                        for (int32_t c = 0; c < channels; ++c)
                            korAddNoise(m_WorkBuffer[c].template data<T>(), n, noise, iDenormalNoiseLength,
                                        iNoisePosition);
                        iNoisePosition =
                            static_cast<int32_t>((static_cast<int64_t>(iNoisePosition) + n) % iDenormalNoiseLength);
                    }
                    m_runRetired = true;
                    runChain(n);
                    m_runRetired = false;
                    played = true;
                }
            } catch (...) {
                m_runRetired = false;
                if (!std::current_exception()) {
                    m_lock.unlock();
                    throw;
                }
                m_chainExceptions.fetch_add(1, std::memory_order_relaxed);
                played = false;
            }
            m_lock.unlock();
        }
        if (played) {
            applyExitFade(n);
        } else {
            m_exitGain = T(0);
            for (int32_t c = 0; c < channels; ++c) {
                T* x = m_WorkBuffer[c].template data<T>();
                if (x) std::memset(x, 0, static_cast<size_t>(m_WorkBuffer[c].size()) * sizeof(T));
            }
        }
        if (m_pieceHolders > 0 && m_exitGain <= T(0)) m_exitSilent.store(m_pieceAsked, std::memory_order_release);
    } else if (!skip) {
        applyStartFade(n);
        applySwitchFades(n);

        const T* noise = m_DenormalNoise.template data<T>();
        if (noise && iDenormalNoiseLength > 0) {
            for (int32_t c = 0; c < channels; ++c)
                korAddNoise(m_WorkBuffer[c].template data<T>(), n, noise, iDenormalNoiseLength, iNoisePosition);
            iNoisePosition = static_cast<int32_t>((static_cast<int64_t>(iNoisePosition) + n) % iDenormalNoiseLength);
        }

        // The chain, under the engine lock. A thread that holds the lock
        // for a long operation has raised the skip counter: then this block
        // is skipped instead of waiting. Short holds are waited out, but
        // never longer than a quarter of the block's own duration (at least
        // 0.2 ms): a lock held longer without the counter raised skips the
        // block all the same, and the block after it comes back with the
        // fast fade.
        bool locked = m_lock.try_lock();
        if (!locked) {
            const float hostRate = getSampleRate();
            const double rate = hostRate > 0.0f ? static_cast<double>(hostRate) : 44100.0;
            const double budget = std::max(2e-4, 0.25 * static_cast<double>(frames) / rate);
            const auto deadline = std::chrono::steady_clock::now() +
                                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(budget));
            bool waited = false;
            for (uint32_t spins = 0;; ++spins) {
                if (iSkipCounter.load(std::memory_order_acquire) > 0) break;
                waited = true;
                if (m_lock.try_lock()) {
                    locked = true;
                    break;
                }
                if ((spins & 31u) == 31u && std::chrono::steady_clock::now() > deadline) {
                    shortHold = true;
                    break;
                }
                if (spins < 256)
                    korCpuRelax();
                else
                    std::this_thread::yield();
            }
            if (waited) m_audioLockWaits.fetch_add(1, std::memory_order_relaxed);
        }
        if (locked) {
            // An exception out of a module must not reach the host's audio
            // thread (most hosts end there): the block is silenced through
            // the skip path, counted, and the first one logged (through the
            // audio-thread queue). The next blocks play on. The one unwind
            // that is not an error goes on: a host ending its audio thread
            // by cancelling it, which the C library unwinds as a foreign
            // exception, one that holds no C++ object (the lock is given
            // back first).
            try {
                applyQueuedMidi();
                // A chain that stays (an edit waits for the fade-out) keeps
                // in its delay lines the input it fades out on, not a step
                // to silence that it would play back when it resumes.
                if (m_pieceHolders > 0 && m_pieceEdit) applyExitFade(n, true);
                runChain(n);
            } catch (...) {
                if (!std::current_exception()) {
                    m_lock.unlock();
                    throw;
                }
                threw = true;
            }
            m_lock.unlock();
            if (threw) {
                if (m_chainExceptions.fetch_add(1, std::memory_order_relaxed) == 0)
                    KOR_LOG(KOR_LOG_STATUS, "A module threw an exception while processing: the block is silent");
                skip = true;
            } else {
                if (m_pieceHolders > 0) {
                    // A load waits for silence: the running chain fades out.
                    applyExitFade(n);
                    if (m_exitGain <= T(0)) m_exitSilent.store(m_pieceAsked, std::memory_order_release);
                }
                applySwitchFades(n);
                bSwitchFadeOut.store(false, std::memory_order_relaxed);
                bSwitchFadeIn.store(false, std::memory_order_relaxed);
                applyFadeBackIn(n);
            }
        } else {
            skip = true;
        }
    } else if ((m_midiQueueRead.load(std::memory_order_relaxed) != m_midiQueueWrite.load(std::memory_order_relaxed) ||
                m_automationQueueRead != m_automationQueueWrite) &&
               m_lock.try_lock()) {
        // Skipping: MIDI and automation that wait for the lock still get in
        // when they can.
        applyQueuedMidi();
        m_lock.unlock();
    }
    if (skip && !inChange) {
        for (int32_t c = 0; c < channels; ++c) {
            T* x = m_WorkBuffer[c].template data<T>();
            if (x) std::memset(x, 0, static_cast<size_t>(m_WorkBuffer[c].size()) * sizeof(T));
        }
        if (m_pieceHolders > 0) {
            // Silent now: what a waiting load asked for.
            m_exitGain = T(0);
            m_exitSilent.store(m_pieceAsked, std::memory_order_release);
        }
        if (shortHold || threw) {
            // A short hold (or a chain that threw) cost this block only: the
            // fast fade back in, and the chain's input carries on without a
            // start fade.
            if (shortHold) m_shortHoldSkips.fetch_add(1, std::memory_order_relaxed);
            bFastFadeIn = true;
            m_SkipFade = bFadeFromZero ? T(0) : T(-1);
        } else {
            resetFades();
        }
    }

    if constexpr (B != 0) downsampleBy4(frames);
    output(true);
}

template <typename T, int B>
void korcGenericNative<T, B>::processNonInterleaved(float** inputs, float** outputs, int32_t frames) {
    if (frames < 0) frames = 0;
    // A block longer than the host announced runs as pieces of the
    // announced length, in the buffers grown for it (nothing grows here);
    // a block is cut where a program change's own time ends too.
    const int32_t most = iMaxBlockFrames.load(std::memory_order_relaxed);
    int32_t at = 0;
    do {
        const int32_t n = nextPiece(most > 0 ? std::min(most, frames - at) : frames - at);
        float* in[2] = {nullptr, nullptr};
        float* out[2] = {nullptr, nullptr};
        for (int32_t c = 0; c < 2; ++c) {
            if (inputs && inputs[c]) in[c] = inputs[c] + at;
            if (outputs && outputs[c]) out[c] = outputs[c] + at;
        }
        processPieceNonInterleaved(inputs ? in : nullptr, outputs ? out : nullptr, n);
        at += n;
    } while (at < frames);
}

template <typename T, int B>
void korcGenericNative<T, B>::processPieceNonInterleaved(float** inputs, float** outputs, int32_t frames) {
    processBlock(
        frames,
        [&] {
            int32_t active = 0;
            if (inputs) {
                for (int32_t c = 0; c < 2; ++c) {
                    if (!inputs[c]) continue;
                    active = c + 1;
                    T* dst = m_WorkBuffer[c].template data<T>();
                    const float* src = inputs[c];
                    for (int32_t i = 0; i < frames; ++i) dst[i] = korCleanInput<T>(src[i]);
                }
            }
            iActiveChannels.store(active, std::memory_order_relaxed);
        },
        [&](bool processed) {
            if (!outputs) return;
            if (!processed) {
                // Silent block: the channels the host handed in get zeros.
                for (int32_t c = 0; c < 2; ++c)
                    if (inputs && inputs[c] && outputs[c]) std::memset(outputs[c], 0, sizeof(float) * frames);
                return;
            }
            const int32_t channels = std::clamp<int32_t>(iActiveChannels.load(std::memory_order_relaxed), 0, 2);
            const T limit = outputLimit();
            for (int32_t c = 0; c < channels; ++c) {
                if (!outputs[c]) continue;
                const T* src = m_WorkBuffer[c].template data<T>();
                float* dst = outputs[c];
                for (int32_t i = 0; i < frames; ++i) dst[i] = korCleanOutput(src[i], limit);
            }
        });
}

template <typename T, int B>
void korcGenericNative<T, B>::processInterleaved(float* buffer, int32_t frames, int32_t channels) {
    if (frames < 0) frames = 0;
    const int32_t most = iMaxBlockFrames.load(std::memory_order_relaxed);
    const size_t stride = buffer && channels > 0 ? static_cast<size_t>(channels) : 0;
    int32_t at = 0;
    do {
        const int32_t n = nextPiece(most > 0 ? std::min(most, frames - at) : frames - at);
        processPieceInterleaved(buffer ? buffer + static_cast<size_t>(at) * stride : nullptr, n, channels);
        at += n;
    } while (at < frames);
}

template <typename T, int B>
void korcGenericNative<T, B>::processPieceInterleaved(float* buffer, int32_t frames, int32_t channels) {
    // The work buffers hold two channels: further channels of the buffer
    // are left as they are.
    const int32_t used = !buffer || channels < 1 ? 0 : (channels > 2 ? 2 : channels);
    const size_t stride = channels > 0 ? static_cast<size_t>(channels) : 0;
    processBlock(
        frames,
        [&] {
            iActiveChannels.store(used, std::memory_order_relaxed);
            for (int32_t c = 0; c < used; ++c) {
                T* dst = m_WorkBuffer[c].template data<T>();
                for (int32_t k = 0; k < frames; ++k) dst[k] = korCleanInput<T>(buffer[k * stride + c]);
            }
        },
        [&](bool processed) {
            const T limit = outputLimit();
            for (int32_t c = 0; c < used; ++c) {
                const T* src = m_WorkBuffer[c].template data<T>();
                for (int32_t k = 0; k < frames; ++k)
                    buffer[k * stride + c] = processed ? korCleanOutput(src[k], limit) : 0.0f;
            }
        });
}

// -------------------------------------------------------- level readouts

template <typename T, int B>
float korcGenericNative<T, B>::getDacLevelDb() {
    flushAudioThreadLog();
    return korLevelToDb(static_cast<double>(fDacLevel.load(std::memory_order_relaxed)));
}

template <typename T, int B>
float korcGenericNative<T, B>::getInputLevelDb() {
    flushAudioThreadLog();
    return korLevelToDb(static_cast<double>(fInputLevel.load(std::memory_order_relaxed)));
}

template <typename T, int B>
float korcGenericNative<T, B>::getOutputLevelDb() {
    flushAudioThreadLog();
    T v = fOutputLevel.load(std::memory_order_relaxed);
    if (v > T(1000)) v = T(1000);
    if (v < T(-1000)) v = T(-1000);
    fOutputLevel.store(v, std::memory_order_relaxed);
    return korLevelToDb(static_cast<double>(v));
}

template <typename T, int B>
float korcGenericNative<T, B>::getLimitLampValue() {
    T v = fLimitLamp.load(std::memory_order_relaxed);
    if (std::fabs(v) < T(1e-20f)) {
        fLimitLamp.store(T(0), std::memory_order_relaxed);
        return 0.0f;
    }
    return static_cast<float>(v);
}

// ------------------------------------------------ preparation and stream

template <typename T, int B>
void korcGenericNative<T, B>::growForMaxBlock() {
    const int32_t frames = iMaxBlockFrames.load(std::memory_order_relaxed);
    if (frames <= 0) return;
    constexpr int32_t factor = B != 0 ? 4 : 1;
    if (frames > INT32_MAX / (factor * 2)) return;
    const int32_t n = frames * factor;
    bool chainsGrown;
    {
        korCriticalSectionLocker lock(m_lock);
        chainsGrown = n <= m_ChainA.iFrames && n <= m_ChainB.iFrames && n <= m_DryPath.iFrames && n <= m_DrainPath.iFrames;
    }
    if (chainsGrown && n <= m_WorkBuffer[0].size() && n <= m_WorkBuffer[1].size()) return;
    // Take the buffers from the audio thread: a block that comes meanwhile
    // is silent instead of waiting; a block under way is waited for. The
    // raised skip counter lets a block that waits for the engine lock (which
    // the caller may hold) give up at once.
    doSkipProcessing(false, false);
    for (;;) {
        int32_t expected = 0;
        if (m_bufferUser.compare_exchange_weak(expected, 2, std::memory_order_acquire)) break;
        std::this_thread::yield();
    }
    m_WorkBuffer[0].template grow<T>(n);
    m_WorkBuffer[1].template grow<T>(n);
    {
        // The chain buffers belong to the chain run, which holds the lock.
        korCriticalSectionLocker lock(m_lock);
        for (korSignalPath* path : {&m_ChainA, &m_ChainB, &m_DryPath, &m_DrainPath}) {
            if (n > path->iFrames && path->buffers.template grow<T>(n)) path->iFrames = n;
        }
    }
    m_bufferUser.store(0, std::memory_order_release);
    dontSkipProcessing();
}

template <typename T, int B>
bool korcGenericNative<T, B>::prepareProcessing() {
    KOR_GN_SCOPE("prepareProcessing");
    flushAudioThreadLog();
    // Only what is missing gets its default: a rate set before the channel
    // count stays.
    if (iActiveChannels.load(std::memory_order_relaxed) < 1) iActiveChannels.store(2, std::memory_order_relaxed);
    const float rate = getSampleRate();
    if (!(rate > 0.0f) || !std::isfinite(rate)) setExternalSampleRate(44100.0f);
    growForMaxBlock();
    return OnPrepareProcessing();
}

template <typename T, int B>
bool korcGenericNative<T, B>::unprepareProcessing() {
    KOR_GN_SCOPE("unprepareProcessing");
    flushAudioThreadLog();
    return OnUnprepareProcessing();
}

template <typename T, int B>
bool korcGenericNative<T, B>::OnPrepareProcessing() {
    korCriticalSectionLocker lock(m_lock);
    for (size_t i = 0; i < m_Modules.size(); ++i)
        if (m_Modules[i]) m_Modules[i]->prepare();
    return true;
}

template <typename T, int B>
bool korcGenericNative<T, B>::OnUnprepareProcessing() {
    // A chain still fading out of a change was prepared for the old stream.
    disposeRetiredChain(false);
    korCriticalSectionLocker lock(m_lock);
    for (size_t i = 0; i < m_Modules.size(); ++i)
        if (m_Modules[i]) m_Modules[i]->unprepare();
    return true;
}

template <typename T, int B>
void korcGenericNative<T, B>::setExternalSampleRate(float hz) {
    KOR_GN_SCOPE("setExternalSampleRate");
    const float old = getSampleRate();
    if (hz == old || std::isnan(hz) || std::isnan(old)) return;
    KOR_LOG(KOR_LOG_TEXT_DUMP, "Switching samplerate from %f Hz to %f Hz", static_cast<double>(old),
            static_cast<double>(hz));
    // Taken at a block boundary: no block runs between the new rate and
    // the modules prepared for it (the raised skip counter lets a block
    // that finds the lock held give up at once).
    doSkipProcessing(false, false);
    {
        korCriticalSectionLocker lock(m_lock);
        m_sampleRate.store(hz, std::memory_order_relaxed);
        unprepareProcessing();
        prepareProcessing();
    }
    dontSkipProcessing();
}

template <typename T, int B>
void korcGenericNative<T, B>::setChannels(int32_t channels) {
    KOR_GN_SCOPE("setChannels");
    iActiveChannels.store(channels, std::memory_order_relaxed);
}

template <typename T, int B>
void korcGenericNative<T, B>::setMaxBlockSizeAndGrow(int32_t frames) {
    setMaxBlockSize(frames);
    growForMaxBlock();
}

template <typename T, int B>
void korcGenericNative<T, B>::OnStartStream() {
    KOR_GN_SCOPE("OnStartStream");
    flushAudioThreadLog();
    iCriticalThreadId.store(kNoThread, std::memory_order_relaxed);
}

template <typename T, int B>
void korcGenericNative<T, B>::OnStopStream() {
    KOR_GN_SCOPE("OnStopStream");
    flushAudioThreadLog();
    iCriticalThreadId.store(kNoThread, std::memory_order_relaxed);
}

template <typename T, int B>
void korcGenericNative<T, B>::measureModulePerformance() {}

template class korcGenericNative<float, 0>;
template class korcGenericNative<double, 1>;
