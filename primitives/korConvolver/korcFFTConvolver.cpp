// Partitioned FFT convolver: construction, the stage layout, impulse
// preparation and loading, block convolution, processing entries, equaliser
// setters.
#include "primitives/korConvolver/korcFFTConvolver.h"
#include "primitives/korConvolver/korSpectralMac.h"
#include "primitives/korConvolver/korSplitFFT.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "primitives/korMessage/korMessage.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "primitives/sessionlog/korFile.h"
#include "primitives/sessionlog/korLog.h"

namespace {

const char* const kLogSource = "primitives/korConvolver/korcFFTConvolver";

// Rates a file or the processing may have for an impulse to be usable.
constexpr float kMinFileRate = 1000.0f;
constexpr float kMaxFileRate = 768000.0f;
constexpr float kMinTargetRate = 100.0f;
constexpr float kMaxTargetRate = 1536000.0f;
// Longest impulse the preparation builds (frames per channel at the running
// rate): a few minutes of reverberation at the highest rates.
constexpr double kMaxPreparedFrames = 16.0 * 1024 * 1024;

template <typename T>
T* dataOf(korAlignedBuffer& b) {
    return b.data<T>();
}

// Release, then allocate `count` zeroed samples.
template <typename T>
void recreate(korAlignedBuffer& b, int32_t count) {
    b.release();
    if (count > 0 && !b.grow<T>(count)) throw std::bad_alloc();
}

// Grow to at least `count` samples (keeps the contents).
template <typename T>
void growTo(korAlignedBuffer& b, int32_t count) {
    if (b.size() < count && !b.grow<T>(count)) throw std::bad_alloc();
}

template <typename T>
void zeroAll(korAlignedBuffer& b) {
    if (b.data<T>() && b.size() > 0) std::memset(b.data<T>(), 0, sizeof(T) * static_cast<size_t>(b.size()));
}

template <typename T>
inline T flushTiny(T v) {
    if constexpr (std::is_same_v<T, double>) {
        return (std::fabs(v) < 0x1p-1021) ? 0.0 : v;
    } else {
        return (std::fpclassify(v) == FP_SUBNORMAL || v == 0.0f) ? 0.0f : v;
    }
}

bool usableRate(float r, float lo, float hi) { return std::isfinite(r) && r >= lo && r <= hi; }

std::atomic<bool> s_bSpreadWork{true};
std::atomic<bool> s_bLongPartitions{true};
std::atomic<bool> s_bStepsInPieces{true};

// The largest stage's partition (transform length 8192): a transform is one
// step of the spread work, and a longer one would stand out in its host
// block; beyond it the cost per sample gains little.
constexpr int32_t kLargestStage = 4096;
// What a stage costs per sample beside its products and transforms (its
// block copies and the overlap-add), counted in partition products.
constexpr int32_t kStageOverhead = 2;

int32_t log2Of(int32_t n) {
    int32_t b = 0;
    while ((1 << (b + 1)) <= n) ++b;
    return b;
}

// Cost of one transform of length n, counted in partition products.
int32_t transformWeight(int32_t n) { return log2Of(n) - 3; }

// What the steps of a block cost, in sixths of one partition's products
// over all bins (as measured at transform lengths 2048 to 8192): a pass of
// the transform over its complex points costs about one partition's
// products, the split into the real spectrum (or back) one and a half, the
// copy of the samples in or out half.
constexpr int32_t kProductWeight = 6;
constexpr int32_t kPassWeight = 6;
constexpr int32_t kSplitWeight = 9;
constexpr int32_t kCopyWeight = 3;
// The weights are those of a transform's parts in pieces of at most this
// many points (and a partition's products weigh as many times more).
constexpr int32_t kPieceLength = 2048;

// The steps of a stage's block: the forward transform step by step, the
// products in groups of `group` partitions, each group cut into slices of
// bins costing about one pass, and the inverse transform step by step.
template <typename T>
void planStageSteps(korcConvStage<T>& st, int32_t group) {
    st.steps.clear();
    const korSplitFFT<T>* f = st.fft ? st.fft->split() : nullptr;
    // The passes of the long transforms in pieces, so that no step costs
    // much more than a pass of 2048 points.
    st.iPieces = f ? std::max(1, 2 * st.iSize / kPieceLength) : 1;
    const int32_t pieces = st.iPieces;
    const int32_t n = f ? f->steps(pieces) : 1;
    int32_t done = 0;
    size_t unit = 0;
    const auto add = [&](korcConvStep step, int32_t weight) {
        done += weight;
        step.iDoneAfter = done;
        st.steps.push_back(step);
    };
    // The steps added since the last call form one unit.
    const auto closeUnit = [&] {
        for (; unit < st.steps.size(); ++unit) st.steps[unit].iUnitEnd = static_cast<int32_t>(st.steps.size()) - 1;
    };
    // A whole transform where it cannot be stepped.
    const auto weightOf = [&](int32_t i, bool copyFirst) {
        if (!f) return kPassWeight * (transformWeight(2 * st.iSize) + 1);
        if (i < pieces) return copyFirst ? kCopyWeight : kSplitWeight;
        if (i >= n - pieces) return copyFirst ? kSplitWeight : kCopyWeight;
        return kPassWeight;
    };
    for (int32_t i = 0; i < n; ++i) add({korcConvStep::kForward, i, 0, 0, 1, 0, 0}, weightOf(i, true));
    closeUnit();
    for (int32_t first = 0; first < st.iPartitions; first += group) {
        const int32_t count = std::min(group, st.iPartitions - first);
        const int32_t weight = kProductWeight * pieces * count;
        const int32_t slices = std::max(1, (weight + kPassWeight / 2) / kPassWeight);
        for (int32_t sl = 0; sl < slices; ++sl)
            add({korcConvStep::kProducts, first, count, sl, slices, 0, 0},
                weight * (sl + 1) / slices - weight * sl / slices);
        closeUnit();
    }
    for (int32_t i = 0; i < n; ++i) add({korcConvStep::kInverse, i, 0, 0, 1, 0, 0}, weightOf(i, false));
    closeUnit();
}

}  // namespace

void korConvolverSpreadWork(bool spread) { s_bSpreadWork.store(spread, std::memory_order_relaxed); }
bool korConvolverSpreadsWork() { return s_bSpreadWork.load(std::memory_order_relaxed); }
void korConvolverLongPartitions(bool on) { s_bLongPartitions.store(on, std::memory_order_relaxed); }
bool korConvolverUsesLongPartitions() { return s_bLongPartitions.load(std::memory_order_relaxed); }
void korConvolverStepsInPieces(bool pieces) { s_bStepsInPieces.store(pieces, std::memory_order_relaxed); }
bool korConvolverStepsInPieces() { return s_bStepsInPieces.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
// Stage layout
//
// A stage of M samples fed with the input block that completes at sample t
// has its result ready one block of M later, at t + M, which is when that
// block's first output is due if the stage starts at tap 2M - N (the latency
// is N = 2 x half). Its partitions then reach to the next stage's start, so
// a stage between two others holds 2 (M' - M) / M partitions. Every choice of
// larger sizes (half x 2, x 4, ... up to kLargestStage) is costed per sample:
// each stage's partitions plus its two transforms per block and its
// overhead; the cheapest wins (the head alone when nothing is cheaper).

std::vector<korcConvStageShape> korcChooseConvLayout(int32_t frames, int32_t half) {
    if (frames < 0) frames = 0;
    if (half < 1) half = 1;
    const int32_t uniform = frames / half + 1;
    std::vector<korcConvStageShape> best{{half, 0, uniform}};
    if (!korConvolverUsesLongPartitions()) return best;
    const int64_t latency = 2 * static_cast<int64_t>(half);
    std::vector<int32_t> sizes;
    for (int64_t m = 2 * static_cast<int64_t>(half); m <= kLargestStage && 2 * m - latency < frames; m *= 2)
        sizes.push_back(static_cast<int32_t>(m));
    int64_t bestCost = uniform + 2 * transformWeight(2 * half);
    const uint32_t choices = 1u << sizes.size();
    for (uint32_t pick = 1; pick < choices; ++pick) {
        std::vector<korcConvStageShape> layout;
        int64_t cost = 0;
        int64_t size = half, first = 0;
        for (size_t i = 0; i <= sizes.size(); ++i) {
            const bool last = i == sizes.size();
            if (!last && !(pick & (1u << i))) continue;
            // The current stage reaches to the next one's start or past the end.
            const int64_t next = last ? frames : 2 * static_cast<int64_t>(sizes[i]) - latency;
            int64_t k = (next - first + size - 1) / size;
            if (k < 1) k = 1;
            layout.push_back({static_cast<int32_t>(size), static_cast<int32_t>(first), static_cast<int32_t>(k)});
            cost += k + 2 * transformWeight(static_cast<int32_t>(2 * size)) + (size == half ? 0 : kStageOverhead);
            if (last) break;
            first = next;
            size = sizes[i];
        }
        if (cost < bestCost) {
            bestCost = cost;
            best = std::move(layout);
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Construction and teardown

template <typename T, int B, int log2N, int N>
korcFFTConvolver<T, B, log2N, N>::korcFFTConvolver()
    : m_lowAdjust(1, T(44100)), m_midAdjust(1, T(44100)), m_highAdjust(1, T(44100)) {
    m_iPartitionCount = 0;
    m_iChannelCount = 0;
    this->m_iLog2N = log2N;
    m_fadeGain[0] = m_fadeGain[1] = T(0);
}

template <typename T, int B, int log2N, int N>
korcFFTConvolver<T, B, log2N, N>::~korcFFTConvolver() = default;

template <typename T, int B>
Ux_fftconv<T, B>* createFFTConvolver(int32_t sizeClass) {
    try {
        switch (sizeClass) {
        case 14: return new korcFFTConvolver<T, B, 14, 16384>();
        case 13: return new korcFFTConvolver<T, B, 13, 8192>();
        case 12: return new korcFFTConvolver<T, B, 12, 4096>();
        case 11: return new korcFFTConvolver<T, B, 11, 2048>();
        case 10: return new korcFFTConvolver<T, B, 10, 1024>();
        case 9: return new korcFFTConvolver<T, B, 9, 512>();
        case 8: return new korcFFTConvolver<T, B, 8, 256>();
        default: return new korcFFTConvolver<T, B, 7, 128>();
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t chooseConvolverSizeClass(float, const korcImpulseSettings*) { return 9; }

// ---------------------------------------------------------------------------
// Mix, equaliser, clear

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::setMix(float mix) {
    const double w = static_cast<double>(0.1f) * static_cast<double>(mix);
    m_fWet = static_cast<float>(w);
    m_fDry = static_cast<float>(1.0 - w);
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::setLowAdjust(float gainDb) {
    m_lowAdjust.setGain(static_cast<T>(gainDb));
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::setMidAdjust(float gainDb) {
    m_midAdjust.setGain(static_cast<T>(gainDb));
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::setHighAdjust(float gainDb) {
    m_highAdjust.setGain(static_cast<T>(gainDb));
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::clear() {
    // The half-rate path's filters too: their ringing would come back with the
    // next send.
    korQuickDoubleHalf<T, B>& q = m_quickDoubleHalf;
    q.halfbandA.clear();
    q.halfbandB.clear();
    q.antiAlias.clearState();
    for (int c = 0; c < 2; ++c) {
        q.pendingInput[c] = T(0);
        q.heldOutput[c] = T(0);
    }
    for (int c = 0; c < 2; ++c) {
        zeroAll<T>(m_inputBlock[c]);
        zeroAll<T>(m_outputBlock[c]);
        zeroAll<T>(m_inputFifo[c]);
        zeroAll<T>(m_outputFifo[c]);
        m_fadeGain[c] = T(0);
        for (korcConvStage<T>& st : m_stages) {
            zeroAll<T>(st.historyStore[c]);
            zeroAll<T>(st.gathered[c]);
            st.bPending[c] = false;
            st.bResult[c] = false;
        }
    }
}

// ---------------------------------------------------------------------------
// Trimming and normalisation

template <typename T, int B, int log2N, int N>
T korcFFTConvolver<T, B, log2N, N>::leadThreshold() {
    return static_cast<T>(std::exp(static_cast<double>(-32.0f / 8.656f)));
}

template <typename T, int B, int log2N, int N>
T korcFFTConvolver<T, B, log2N, N>::tailThreshold() {
    return static_cast<T>(std::exp(static_cast<double>(-96.0f / 8.656f)));
}

template <typename T, int B, int log2N, int N>
T korcFFTConvolver<T, B, log2N, N>::targetRms() {
    return static_cast<T>(std::exp(static_cast<double>(-55.0f / 8.656f)));
}

template <typename T, int B, int log2N, int N>
bool korcFFTConvolver<T, B, log2N, N>::trimImpulse(T* left, T* right, int32_t& count) {
    if (count <= 0) return false;
    const T lead = leadThreshold();
    const T tail = tailThreshold();
    int32_t s = 0;
    while (s < count && !(std::fabs(left[s]) > lead || std::fabs(right[s]) > lead)) ++s;
    if (s >= count) return false;
    int32_t e = count - 1;
    while (e > s && !(std::fabs(left[e]) > tail || std::fabs(right[e]) > tail)) --e;
    count = e + 1 - s;
    if (korLogIsActive()) korLogPrintf(kLogSource, __LINE__, KOR_LOG_VERBOSE, "Triming impulse file to %d samples", count);
    if (s > 0) {
        std::memmove(left, left + s, sizeof(T) * static_cast<size_t>(count));
        std::memmove(right, right + s, sizeof(T) * static_cast<size_t>(count));
    }
    return true;
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::normaliseImpulse(T* x, int32_t count) {
    if (count <= 0) return;
    T peak = T(0);
    long double sum = 0.0L;
    for (int32_t i = 0; i < count; ++i) {
        peak = std::max(peak, static_cast<T>(std::fabs(x[i])));
        sum += static_cast<long double>(x[i]) * static_cast<long double>(x[i]);
    }
    const T rms = static_cast<T>(std::sqrt(sum / static_cast<long double>(count)));
    if (peak != T(0) && rms != T(0) && !std::isnan(rms)) {
        const T gain = targetRms() / rms;
        for (int32_t i = 0; i < count; ++i) x[i] *= gain;
    }
    for (int32_t i = 0; i < count; ++i) x[i] = flushTiny(x[i]);
}

// ---------------------------------------------------------------------------
// Preparation

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::buildImpulse(korcStagedImpulse<T>& out, const T* pSamples, int32_t& iFrames,
                                                    int32_t iChannels, float fFileRate, float fTargetRate) {
    out.bValid = false;
    int32_t n = iFrames;
    korAlignedBuffer left, right;
    if (n > 0) {
        growTo<T>(left, n);
        growTo<T>(right, n);
        T* l = left.data<T>();
        T* r = right.data<T>();
        if (iChannels == 1) {
            for (int32_t i = 0; i < n; ++i) l[i] = r[i] = pSamples[i];
        } else if (iChannels == 2) {
            for (int32_t i = 0; i < n; ++i) {
                l[i] = pSamples[2 * i];
                r[i] = pSamples[2 * i + 1];
            }
        }
    }

    const bool trimmed = n > 0 && trimImpulse(left.data<T>(), right.data<T>(), n);
    // Even a quiet impulse runs at the processing rate.
    if (n > 3 && fFileRate != fTargetRate) {
        const korResample<T, B> resampler(fFileRate, fTargetRate);
        int32_t nl = 0, nr = 0;
        resampler.resample(left, n, nl);
        resampler.resample(right, n, nr);
        // A conversion that could not be done reports 0 and leaves the
        // samples alone.
        if (nl > 0 && nr > 0) n = std::min(nl, nr);
    }
    if (trimmed) {
        normaliseImpulse(left.data<T>(), n);
        normaliseImpulse(right.data<T>(), n);
    }
    if (n < 0) n = 0;
    if (iFrames > 0) iFrames = n;

    const int32_t P = n / kHalf + 1;
    const std::vector<korcConvStageShape> layout = korcChooseConvLayout(n, kHalf);
    out.stages.clear();
    out.stages.resize(layout.size());
    korAlignedBuffer frame;
    for (size_t i = 0; i < layout.size(); ++i) {
        korcConvStage<T>& st = out.stages[i];
        const int32_t M = layout[i].iSize, K = layout[i].iPartitions, L = 2 * M;
        if (static_cast<int64_t>(K) * L > static_cast<int64_t>(INT32_MAX) - 64) throw std::bad_alloc();
        st.iSize = M;
        st.iFirstTap = layout[i].iFirstTap;
        st.iPartitions = K;
        st.iTransformWeight = transformWeight(L);
        st.fft = std::make_unique<FFTReal<T>>(L);
        recreate<T>(st.work, L);
        planStageSteps(st, kMacStep);
        growTo<T>(frame, L);
        T* a = frame.data<T>();
        const double scale = (22050.0 / static_cast<double>(fTargetRate)) / static_cast<double>(L);
        for (int c = 0; c < 2; ++c) {
            recreate<T>(st.impulseStore[c], K * L);
            recreate<T>(st.historyStore[c], K * L);
            recreate<T>(st.gathered[c], L);
            recreate<T>(st.pendingInput[c], L);
            recreate<T>(st.pendingSpectrum[c], L);
            recreate<T>(st.transform[c], st.fft->split() ? st.fft->split()->scratchSize() : 0);
            recreate<T>(st.result[c], L);
            const T* y = (c == 0 ? left : right).data<T>();
            T* store = st.impulseStore[c].template data<T>();
            T* hs = st.historyStore[c].template data<T>();
            st.impulse[c].resize(static_cast<size_t>(K));
            st.history[c].resize(static_cast<size_t>(K));
            for (int32_t k = 0; k < K; ++k) {
                const int64_t base = st.iFirstTap + static_cast<int64_t>(k) * M;
                for (int32_t j = 0; j < L; ++j) {
                    const int64_t idx = base + j;
                    const T v = (j < M && idx < n && y) ? y[idx] : T(0);
                    a[j] = static_cast<T>(static_cast<double>(v) * scale);
                }
                st.impulse[c][k] = store + static_cast<size_t>(k) * L;
                st.history[c][k] = hs + static_cast<size_t>(k) * L;
                st.fft->forwardTransform(st.impulse[c][k], a);
            }
        }
    }
    out.iPartitionCount = P;
    out.iFrames = n;
    out.iFFTLength = N;
    out.bValid = true;
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::growRing(int32_t size) {
    for (int c = 0; c < 2; ++c) {
        if (m_outputFifo[c].size() >= size) continue;
        // What is queued keeps its place ahead of the read position.
        korAlignedBuffer ring;
        recreate<T>(ring, size);
        const T* old = m_outputFifo[c].data<T>();
        const int32_t oldSize = m_outputFifo[c].size();
        T* dst = ring.data<T>();
        for (int32_t i = 0; i < oldSize && old; ++i) dst[i] = old[(m_iOutputRead[c] + i) & (m_iRingSize - 1)];
        std::swap(m_outputFifo[c], ring);
        m_iOutputRead[c] = 0;
    }
    m_iRingSize = size;
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::installImpulse(korcStagedImpulse<T>& staged) {
    if (!staged.bValid || staged.iFFTLength != N || staged.iPartitionCount < 1 || staged.stages.empty() ||
        staged.stages[0].iSize != kHalf)
        return;
    // A stage of M adds its results up to 3M ahead of the read position.
    int32_t ring = kRingSize;
    for (const korcConvStage<T>& st : staged.stages)
        while (ring < 3 * st.iSize) ring *= 2;
    ensureQueues();
    // The blocks in progress are finished with the impulse they started with.
    finishAllPending();
    if (ring > m_iRingSize) growRing(ring);

    std::swap(m_stages, staged.stages);
    for (int c = 0; c < 2; ++c) {
        m_iBlockPos[c] = 0;
        m_iBlockDone[c] = 0;
        zeroAll<T>(m_inputBlock[c]);
        zeroAll<T>(m_outputBlock[c]);
    }
    const int32_t frames = staged.iFrames;
    const int32_t P = staged.iPartitionCount;
    staged.iPartitionCount = m_iPartitionCount;
    staged.iFrames = m_iPreparedFrames;
    staged.bValid = false;
    m_iPartitionCount = P;
    m_iPreparedFrames = frames;
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::prepareImpulse(const T* pSamples, int32_t& iFrames, int32_t iChannels,
                                                      float fFileRate, float fTargetRate) {
    korcStagedImpulse<T> staged;
    buildImpulse(staged, pSamples, iFrames, iChannels, fFileRate, fTargetRate);
    const int32_t frames = staged.iFrames;
    installImpulse(staged);
    m_iPreparedFrames = frames;
}

// ---------------------------------------------------------------------------
// Loading

std::string korImpulseFailureCause(korcImpulseLoadResult result, const std::string& path) {
    switch (result) {
        case KOR_IMPULSE_LOADED: return std::string();
        case KOR_IMPULSE_NOT_OPENED: {
            struct stat st;
            if (::stat(path.c_str(), &st) != 0) return "It does not seem to exist.";
            if (S_ISDIR(st.st_mode)) return "It is really a directory.";
            if (!S_ISREG(st.st_mode)) return "It is not a regular file.";
            if (::access(path.c_str(), R_OK) != 0) return "You do not have read permission to it.";
            return "It is not a wave file of a supported format (unsupported format).";
        }
        case KOR_IMPULSE_BAD_CHANNELS: return "It has neither one nor two channels (unsupported format).";
        case KOR_IMPULSE_NO_SAMPLES: return "It ends before its samples do (truncated).";
        case KOR_IMPULSE_BAD_RATE: return "Its rate or length cannot be played (unsupported format).";
        case KOR_IMPULSE_NO_MEMORY: return "It is too large to prepare (out of memory).";
    }
    return "It could not be read.";
}

template <typename T, int B, int log2N, int N>
std::string korcFFTConvolver<T, B, log2N, N>::impulsePath(const korcImpulseSettings& s, const std::string& folder) {
    std::string name(s.szFileName, s.fileNameLength());
    if (s.iUseFolder == KOR_TRUE) return folder + name;
    return name;
}

template <typename T, int B, int log2N, int N>
korcImpulseLoadResult korcFFTConvolver<T, B, log2N, N>::stageImpulseFile(korcStagedImpulse<T>& out,
                                                                         float sampleRate,
                                                                         const korcImpulseSettings& settings,
                                                                         const std::string& folder,
                                                                         std::string* pathOut) {
    out.bValid = false;
    const std::string path = impulsePath(settings, folder);
    if (pathOut) *pathOut = path;
    float r = sampleRate;
    if (settings.iHalfRate == KOR_TRUE) r = sampleRate * 0.5f;

    // A file that certainly cannot be read is not handed to the reader (it
    // would show a box of its own): the caller tells the player, with the
    // cause (korImpulseFailureCause).
    if (!korFile::accessProblem(path).empty()) return KOR_IMPULSE_NOT_OPENED;
    kormmFileHandling file(path, KORMM_KIND_RIFF, false);
    if (!file.isOpen()) return KOR_IMPULSE_NOT_OPENED;
    const int32_t channels = file.getChannelCount();
    const int32_t fileRate = file.getSampleRate();
    if (channels != 1 && channels != 2) return KOR_IMPULSE_BAD_CHANNELS;
    if (!usableRate(static_cast<float>(fileRate), kMinFileRate, kMaxFileRate) ||
        !usableRate(r, kMinTargetRate, kMaxTargetRate)) {
        if (korLogIsActive())
            korLogPrintf(kLogSource, __LINE__, KOR_LOG_WARNING, "Impulse file %s: unusable rate %d Hz for %g Hz",
                         path.c_str(), fileRate, static_cast<double>(r));
        return KOR_IMPULSE_BAD_RATE;
    }
    int32_t frames = 0;
    float* samples = file.readSamples(kMaxFrames, frames, KORMM_CHUNK_DATA);
    if (samples && static_cast<double>(frames) * r / fileRate > kMaxPreparedFrames) {
        delete[] samples;
        if (korLogIsActive())
            korLogPrintf(kLogSource, __LINE__, KOR_LOG_WARNING, "Impulse file %s would be %g frames long at %g Hz",
                         path.c_str(), static_cast<double>(frames) * r / fileRate, static_cast<double>(r));
        return KOR_IMPULSE_BAD_RATE;
    }
    if (!samples || frames <= 0) {
        delete[] samples;
        if (korLogIsActive()) korLogPrintf(kLogSource, __LINE__, KOR_LOG_VERBOSE, "No impulse file loaded.");
        return KOR_IMPULSE_NO_SAMPLES;
    }
    if (korLogIsActive())
        korLogPrintf(kLogSource, __LINE__, KOR_LOG_VERBOSE, "Loading impulse file with %d impulses.", frames);

    try {
        if constexpr (std::is_same_v<T, float>) {
            buildImpulse(out, samples, frames, channels, static_cast<float>(fileRate), r);
            delete[] samples;
            samples = nullptr;
        } else {
            const size_t total = static_cast<size_t>(frames) * static_cast<size_t>(channels);
            korAlignedBuffer wide;
            growTo<T>(wide, static_cast<int32_t>(total));
            T* w = wide.data<T>();
            for (size_t i = 0; i < total; ++i) w[i] = static_cast<T>(samples[i]);
            delete[] samples;
            samples = nullptr;
            buildImpulse(out, w, frames, channels, static_cast<float>(fileRate), r);
        }
    } catch (const std::bad_alloc&) {
        delete[] samples;
        out.bValid = false;
        if (korLogIsActive()) korLogPrintf(kLogSource, __LINE__, KOR_LOG_ERROR, "Out of memory preparing %s", path.c_str());
        return KOR_IMPULSE_NO_MEMORY;
    }
    return KOR_IMPULSE_LOADED;
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::applySettings(float sampleRate, korcImpulseSettings* settings) {
    std::memcpy(static_cast<void*>(&m_impulseSettings), settings, sizeof(korcImpulseSettings));
    float r = sampleRate;
    if (m_impulseSettings.iHalfRate == KOR_TRUE) r = sampleRate * 0.5f;
    float mix = m_impulseSettings.fMix;
    this->setMix(sanitizeSample(mix));

    if (m_iChannelCount != 2) {
        if (m_iChannelCount <= 1) {
            ensureQueues();
            resetQueues();
        }
        m_iChannelCount = 2;
        m_fadeGain[0] = m_fadeGain[1] = T(0);
    }

    auto repair = [](float& f, float def) {
        if (!(std::isfinite(f) && f >= 10.0f)) f = def;
    };
    repair(settings->fLowFrequency, korcImpulseSettings::kDefaultLowFrequency);
    repair(settings->fMidFrequency, korcImpulseSettings::kDefaultMidFrequency);
    repair(settings->fHighFrequency, korcImpulseSettings::kDefaultHighFrequency);

    float lf = settings->fLowFrequency, lg = settings->fLowGainDb;
    float mf = settings->fMidFrequency, mg = settings->fMidGainDb;
    float hf = settings->fHighFrequency, hg = settings->fHighGainDb;
    m_lowAdjust.setLowShelfCentred(static_cast<T>(r), static_cast<T>(sanitizeSample(lf)),
                                   static_cast<T>(sanitizeSample(lg)), static_cast<T>(0.5));
    m_midAdjust.setPeaking(static_cast<T>(r), static_cast<T>(sanitizeSample(mf)), static_cast<T>(sanitizeSample(mg)),
                           static_cast<T>(0.25));
    m_highAdjust.setHighShelfCentred(static_cast<T>(r), static_cast<T>(sanitizeSample(hf)),
                                     static_cast<T>(sanitizeSample(hg)), static_cast<T>(0.5));
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::loadImpulse(float sampleRate, korcImpulseSettings* settings,
                                                   const std::string& folder) {
    KOR_LOG_SCOPE("korcFFTConvolver::loadImpulse");
    if (!settings) return;
    applySettings(sampleRate, settings);
    korcStagedImpulse<T> staged;
    std::string path;
    const korcImpulseLoadResult result = stageImpulseFile(staged, sampleRate, m_impulseSettings, folder, &path);
    if (result == KOR_IMPULSE_LOADED) {
        installImpulse(staged);
    } else {
        // The previous impulse stays in use.
        korMessage(KOR_MB_OK, "Could not load file %s", path.c_str());
    }
}

// ---------------------------------------------------------------------------
// Block convolution

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::ensureQueues() {
    for (int c = 0; c < 2; ++c) {
        growTo<T>(m_inputBlock[c], kHalf);
        growTo<T>(m_outputBlock[c], kHalf);
        growTo<T>(m_inputFifo[c], kHalf);
        growTo<T>(m_dryCopy[c], kDryChunk);
    }
    if (m_outputFifo[0].size() < m_iRingSize || m_outputFifo[1].size() < m_iRingSize) growRing(m_iRingSize);
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::resetQueues() {
    for (int c = 0; c < 2; ++c) {
        zeroAll<T>(m_inputFifo[c]);
        zeroAll<T>(m_outputFifo[c]);
        m_iInputFill[c] = 0;
        m_iOutputRead[c] = 0;
        m_iOutputFill[c] = kOutputDelay;
        for (korcConvStage<T>& st : m_stages) {
            st.bPending[c] = false;
            st.bResult[c] = false;
            st.iGathered[c] = 0;
        }
    }
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::clearHistories() {
    for (korcConvStage<T>& st : m_stages) {
        for (int c = 0; c < 2; ++c) {
            zeroAll<T>(st.historyStore[c]);
            // The next block of every stage starts with the head's.
            st.iGathered[c] = 0;
        }
    }
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::pushSpectrum(korcConvStage<T>& st, const T* pBlock, int32_t c) {
    const int32_t K = st.iPartitions;
    if (K == 0 || static_cast<int32_t>(st.history[c].size()) != K) return;  // no impulse: the block is dropped
    const int32_t M = st.iSize;
    T* a = st.work.template data<T>();
    std::memcpy(a, pBlock, sizeof(T) * static_cast<size_t>(M));
    std::memset(a + M, 0, sizeof(T) * static_cast<size_t>(M));
    st.iHistoryHead[c] = (st.iHistoryHead[c] + K - 1) % K;
    st.fft->forwardTransform(st.history[c][st.iHistoryHead[c]], a);
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::pushInputSpectrum(const T* pBlock, int32_t c, int32_t) {
    if (!m_stages.empty()) pushSpectrum(m_stages[0], pBlock, c);
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::multiplyAccumulate(T* pOut, int32_t c) {
    if (m_stages.empty()) return;
    korcConvStage<T>& st = m_stages[0];
    T* __restrict A = st.work.template data<T>();
    std::memset(A, 0, sizeof(T) * N);
    const int32_t P = st.iPartitions;
    if (P > 0 && static_cast<int32_t>(st.history[c].size()) == P)
        korSpectralMac<T>::run(A, st.impulse[c].data(), st.history[c].data(), P, st.iHistoryHead[c], N);
    st.fft->inverseTransform(pOut, A);
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::convolveChunk(T* x, int32_t count, int32_t c) {
    T* in = m_inputFifo[c].data<T>();
    T* ring = m_outputFifo[c].data<T>();
    const int32_t size = m_iRingSize, mask = m_iRingSize - 1;
    int32_t pos = 0;
    while (pos < count) {
        const int32_t take = std::min(count - pos, kHalf - m_iInputFill[c]);
        std::memcpy(in + m_iInputFill[c], x + pos, sizeof(T) * static_cast<size_t>(take));
        // The finished output leaves the ring in at most two runs, each
        // cleared for the blocks to come.
        const int32_t r = m_iOutputRead[c];
        const int32_t run = std::min(take, size - r);
        std::memcpy(x + pos, ring + r, sizeof(T) * static_cast<size_t>(run));
        std::memset(ring + r, 0, sizeof(T) * static_cast<size_t>(run));
        std::memcpy(x + pos + run, ring, sizeof(T) * static_cast<size_t>(take - run));
        std::memset(ring, 0, sizeof(T) * static_cast<size_t>(take - run));
        m_iOutputRead[c] = (r + take) & mask;
        m_iOutputFill[c] -= take;
        m_iInputFill[c] += take;
        pos += take;
        if (m_iInputFill[c] == kHalf) {
            blockComplete(c);
        } else {
            for (korcConvStage<T>& st : m_stages) advancePending(st, c, st.iGathered[c] + m_iInputFill[c]);
        }
    }
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::blockComplete(int32_t c) {
    const T* in = m_inputFifo[c].data<T>();
    // Where the head's result for this block goes: from the next sample on,
    // one block of N/2 ahead. A stage of M starts 2M - N taps in, so its
    // result goes M - N/2 further.
    const int32_t headStart = m_iOutputRead[c] + m_iOutputFill[c] - kHalf;
    for (korcConvStage<T>& st : m_stages) {
        std::memcpy(st.gathered[c].template data<T>() + st.iGathered[c], in, sizeof(T) * kHalf);
        st.iGathered[c] += kHalf;
        if (st.iGathered[c] < st.iSize) {
            advancePending(st, c, st.iGathered[c]);
            continue;
        }
        // The previous block's result is heard from the next sample on. It
        // is added to the queue only now, stage after stage, so that the
        // sums come out the same however the input was split into calls.
        deliverResult(st, c);
        std::swap(st.gathered[c], st.pendingInput[c]);
        st.iStart[c] = (headStart + st.iSize - kHalf) & (m_iRingSize - 1);
        st.iStep[c] = 0;
        st.iDone[c] = 0;
        st.bPending[c] = true;
        st.iGathered[c] = 0;
        if (!korConvolverSpreadsWork()) finishPending(st, c);
    }
    m_iInputFill[c] = 0;
    m_iOutputFill[c] += kHalf;
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::runPendingStep(korcConvStage<T>& st, int32_t c) {
    const int32_t K = st.iPartitions, L = 2 * st.iSize;
    const int32_t at = st.iStep[c]++;
    if (at >= static_cast<int32_t>(st.steps.size())) {
        st.bPending[c] = false;
        return;
    }
    const korcConvStep& step = st.steps[static_cast<size_t>(at)];
    const bool last = at + 1 == static_cast<int32_t>(st.steps.size());
    st.iWorkDone[c] += step.iDoneAfter - st.iDone[c];
    st.iDone[c] = step.iDoneAfter;
    T* acc = st.pendingSpectrum[c].template data<T>();
    const bool ready = K > 0 && static_cast<int32_t>(st.history[c].size()) == K;  // else no impulse
    const korSplitFFT<T>* f = st.fft->split();
    T* scratch = st.transform[c].template data<T>();
    if (step.iKind == korcConvStep::kForward) {
        if (step.iIndex == 0) {
            std::memset(acc, 0, sizeof(T) * static_cast<size_t>(L));
            if (ready) st.iHistoryHead[c] = (st.iHistoryHead[c] + K - 1) % K;
        }
        if (ready) {
            T* newest = st.history[c][static_cast<size_t>(st.iHistoryHead[c])];
            const T* in = st.pendingInput[c].template data<T>();
            if (f)
                f->forwardStep(step.iIndex, st.iPieces, newest, in, scratch);
            else
                st.fft->forwardTransform(newest, in);
        }
    } else if (step.iKind == korcConvStep::kProducts) {
        if (ready)
            korSpectralMac<T>::runSlice(acc, st.impulse[c].data(), st.history[c].data(), K, st.iHistoryHead[c], L,
                                        step.iIndex, step.iCount, step.iSlice, step.iSlices);
    } else {
        T* out = st.result[c].template data<T>();
        if (f)
            f->inverseStep(step.iIndex, st.iPieces, out, acc, scratch);
        else
            st.fft->inverseTransform(out, acc);
    }
    if (last) {
        st.bPending[c] = false;
        st.bResult[c] = true;
    }
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::deliverResult(korcConvStage<T>& st, int32_t c) {
    finishPending(st, c);
    if (!st.bResult[c]) return;
    st.bResult[c] = false;
    const T* fb = st.result[c].template data<T>();
    const int32_t L = 2 * st.iSize;
    T* ring = m_outputFifo[c].data<T>();
    const int32_t start = st.iStart[c];
    const int32_t first = std::min(L, m_iRingSize - start);
    T* dst = ring + start;
    for (int32_t j = 0; j < first; ++j) dst[j] += fb[j];
    for (int32_t j = first; j < L; ++j) ring[j - first] += fb[j];
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::advancePending(korcConvStage<T>& st, int32_t c, int32_t fill) {
    if (!st.bPending[c]) return;
    // The steps run one by one, or (for comparison) a whole transform or
    // group of partitions at a time.
    const bool pieces = korConvolverStepsInPieces();
    const auto runUnit = [&] {
        const int32_t end = pieces ? st.iStep[c] : st.steps[static_cast<size_t>(st.iStep[c])].iUnitEnd;
        while (st.bPending[c] && st.iStep[c] <= end) runPendingStep(st, c);
    };
    if (st.iSize == kHalf) {
        // The head's block is short: each step runs as soon as part of it is owed.
        const int64_t target = static_cast<int64_t>(st.totalWeight()) * fill / st.iSize;
        while (st.bPending[c] && st.iDone[c] < target) runUnit();
        return;
    }
    // A larger stage's steps each run once the samples that came in have
    // earned all of it, over the first 7/8 of the block, so that the steps
    // of stages whose blocks complete together fall into different host
    // blocks and nothing is left for the end.
    const int32_t span = st.iSize - st.iSize / 8;
    const int64_t target = static_cast<int64_t>(st.totalWeight()) * std::min(fill, span) / span;
    while (st.bPending[c]) {
        const korcConvStep& next = st.steps[static_cast<size_t>(st.iStep[c])];
        const int32_t end = pieces ? st.iStep[c] : next.iUnitEnd;
        if (st.steps[static_cast<size_t>(end)].iDoneAfter > target) break;
        runUnit();
    }
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::finishPending(korcConvStage<T>& st, int32_t c) {
    while (st.bPending[c]) runPendingStep(st, c);
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::finishAllPending() {
    for (korcConvStage<T>& st : m_stages)
        for (int c = 0; c < 2; ++c) deliverResult(st, c);
}

namespace {

// A section whose design is flat (a peaking band or a centred shelf at 0 dB,
// or at a gain the design treats as 0 dB) passes its input unchanged; it is
// then skipped and only its state is brought to what the pass leaves.
template <typename T, int B>
bool isFlat(const korcGenfilter<T, B>& f) {
    const bool zeroGain = f.gain == T(0) || !(std::fabs(f.gain) <= T(1000));
    return (f.kind == 1 || f.kind == 8 || f.kind == 9) && zeroGain;
}

template <typename T, int B>
void runFirstOrder(korcGenfilter<T, B>& f, T* x, int32_t count, int32_t c) {
    if (isFlat(f)) {
        f.x1[c] = f.y1[c] = x[count - 1];
        return;
    }
    for (int32_t j = 0; j < count; ++j) x[j] = f.tickFirstOrder(x[j], c);
}

template <typename T, int B>
void runBiquad(korcGenfilter<T, B>& f, T* x, int32_t count, int32_t c) {
    if (isFlat(f)) {
        if (count >= 2) {
            f.x2[c] = f.y2[c] = x[count - 2];
        } else {
            f.x2[c] = f.x1[c];
            f.y2[c] = f.y1[c];
        }
        f.x1[c] = f.y1[c] = x[count - 1];
        return;
    }
    for (int32_t j = 0; j < count; ++j) x[j] = f.tickBiquad(x[j], c);
}

}  // namespace

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::equalise(T* x, int32_t count, int32_t c) {
    // Section by section over the block: the same as sample by sample, since
    // each section only sees the output of the one before it.
    runFirstOrder(m_lowAdjust, x, count, c);
    runBiquad(m_midAdjust, x, count, c);
    runFirstOrder(m_highAdjust, x, count, c);
}

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::convolveBlock(T* x, int32_t a, int32_t c, int32_t C) {
    if (c < 0 || c > 1) return;
    if (C != m_iChannelCount) {
        // Blocks already complete are heard as they were convolved.
        finishAllPending();
        clearHistories();
        m_fadeGain[0] = m_fadeGain[1] = T(0);
        if (m_iChannelCount < 1 || (m_iChannelCount == 1 && C == 2)) resetQueues();
        m_iChannelCount = C;
    }
    if (a <= 0) return;
    if (m_iPartitionCount < 1 || m_outputFifo[c].size() < m_iRingSize) {
        // No impulse: the wet signal is silence.
        std::memset(x, 0, sizeof(T) * static_cast<size_t>(a));
        return;
    }
    const bool halfRate = m_impulseSettings.iHalfRate == KOR_TRUE;
    int32_t i = a;
    if (halfRate) i = halveBlock(x, a, c);
    convolveChunk(x, i, c);
    if (halfRate) doubleBlock(x, a, i, c);
    equalise(x, a, c);
}

// ---------------------------------------------------------------------------
// Processing entries

template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::processBlock(T** channels, int32_t count, int32_t channelCount) {
    const int32_t C = std::min(channelCount, 2);
    const T wet = static_cast<T>(m_fWet);
    const T dry = static_cast<T>(m_fDry);
    for (int32_t c = 0; c < C; ++c) {
        T* buf = channels[c];
        if (count <= 0 || m_dryCopy[c].size() < kDryChunk || m_iPartitionCount < 1) {
            convolveBlock(buf, 0, c, C);
            // Nothing convolved (yet): the wet part is silent.
            for (int32_t j = 0; j < count; ++j) buf[j] = T(0) * wet + buf[j] * dry;
            continue;
        }
        T* d = m_dryCopy[c].data<T>();
        for (int32_t off = 0; off < count; off += kDryChunk) {
            const int32_t n = std::min(kDryChunk, count - off);
            T* b = buf + off;
            std::memcpy(d, b, sizeof(T) * static_cast<size_t>(n));
            convolveBlock(b, n, c, C);
            for (int32_t j = 0; j < n; ++j) b[j] = b[j] * wet + d[j] * dry;
        }
    }
}

template <typename T, int B, int log2N, int N>
[[gnu::always_inline]] inline void korcFFTConvolver<T, B, log2N, N>::takeSample(T x, int32_t c, int32_t channelCount) {
    T g = m_fadeGain[c];
    if (g < T(1))
        g = static_cast<T>(static_cast<double>(g) + 0.001);
    else
        g = T(1);
    m_fadeGain[c] = g;
    const int32_t p = m_iBlockPos[c];
    T* in = m_inputBlock[c].data<T>();
    T* out = m_outputBlock[c].data<T>();
    in[p] = x * g;
    m_iBlockPos[c] = p + 1;
    // The samples gathered since the last piece are convolved in place and
    // read back one block later, where the samples just read were. A change
    // of the channel count waits for the end of the block, where the whole
    // path has always taken it.
    const bool end = p + 1 == kHalf;
    if (end || ((p + 1) % kSampleChunk == 0 && channelCount == m_iChannelCount && korConvolverSpreadsWork())) {
        const int32_t from = m_iBlockDone[c];
        convolveBlock(in + from, p + 1 - from, c, channelCount);
        std::memcpy(out + from, in + from, sizeof(T) * static_cast<size_t>(p + 1 - from));
        m_iBlockDone[c] = end ? 0 : p + 1;
        if (end) m_iBlockPos[c] = 0;
    }
}

template <typename T, int B, int log2N, int N>
T korcFFTConvolver<T, B, log2N, N>::processSample(T x, int32_t c, int32_t channelCount) {
    if (!samplePathRuns(c)) return T(0);
    const T y = m_outputBlock[c].data<T>()[m_iBlockPos[c]] * static_cast<T>(m_fWet);
    takeSample(x, c, channelCount);
    return y;
}

// The returns of a run are read where the samples before it left them: the
// block convolved in pieces writes only places already read (a piece ends
// at the sample just taken), and the whole block at its end, where a run
// ends too.
template <typename T, int B, int log2N, int N>
int32_t korcFFTConvolver<T, B, log2N, N>::takeReturns(T* y, int32_t n, int32_t c) {
    if (n < 1) return 0;
    if (!samplePathRuns(c)) {
        for (int32_t i = 0; i < n; ++i) y[i] = T(0);
        return n;
    }
    const int32_t p = m_iBlockPos[c];
    const int32_t m = std::min(n, kHalf - p);
    const T* out = m_outputBlock[c].data<T>() + p;
    const T wet = static_cast<T>(m_fWet);
    for (int32_t i = 0; i < m; ++i) y[i] = out[i] * wet;
    return m;
}

// takeSample over a run: the intake is a plain loop (a single multiply a
// sample once the fade-in is done) instead of one call and one end test per
// sample, and the pieces that end in the run are convolved in one call (the
// convolution does not depend on how its input is split); every value and
// the state stay takeSample's.
template <typename T, int B, int log2N, int N>
void korcFFTConvolver<T, B, log2N, N>::giveSends(const T* x, int32_t n, int32_t c, int32_t channelCount) {
    if (!samplePathRuns(c)) return;
    static_assert(kHalf % kSampleChunk == 0, "pieces end at the block's end");
    T* const in = m_inputBlock[c].data<T>();
    T* const out = m_outputBlock[c].data<T>();
    int32_t p = m_iBlockPos[c];
    T g = m_fadeGain[c];
    for (int32_t i = 0; i < n;) {
        const int32_t take = std::min(n - i, kHalf - p);
        if (g == T(1)) {
            for (int32_t j = 0; j < take; ++j) in[p + j] = x[i + j] * g;
        } else {
            for (int32_t j = 0; j < take; ++j) {
                g = g < T(1) ? static_cast<T>(static_cast<double>(g) + 0.001) : T(1);
                in[p + j] = x[i + j] * g;
            }
        }
        p += take;
        i += take;
        // As in takeSample: the pieces that ended in the stretch are
        // convolved in place and read back one block later; a change of the
        // channel count waits for the block's end.
        const bool end = p == kHalf;
        const int32_t from = m_iBlockDone[c], to = p - p % kSampleChunk;
        if (end || (to > from && channelCount == m_iChannelCount && korConvolverSpreadsWork())) {
            m_fadeGain[c] = g;
            m_iBlockPos[c] = p;
            convolveBlock(in + from, to - from, c, channelCount);
            std::memcpy(out + from, in + from, sizeof(T) * static_cast<size_t>(to - from));
            m_iBlockDone[c] = end ? 0 : to;
            if (end) p = 0;
            g = m_fadeGain[c];  // a change of the channel count restarts the fade
        }
    }
    m_fadeGain[c] = g;
    m_iBlockPos[c] = p;
}

// ---------------------------------------------------------------------------
// Half-rate mode

#include "primitives/korConvolver/korcFFTConvolverHalfRate.inc"

// ---------------------------------------------------------------------------
// Instances

#define KOR_FFTCONV_INSTANCES(T, B)                    \
    template class korcFFTConvolver<T, B, 7, 128>;     \
    template class korcFFTConvolver<T, B, 8, 256>;     \
    template class korcFFTConvolver<T, B, 9, 512>;     \
    template class korcFFTConvolver<T, B, 10, 1024>;   \
    template class korcFFTConvolver<T, B, 11, 2048>;   \
    template class korcFFTConvolver<T, B, 12, 4096>;   \
    template class korcFFTConvolver<T, B, 13, 8192>;   \
    template class korcFFTConvolver<T, B, 14, 16384>;  \
    template Ux_fftconv<T, B>* createFFTConvolver<T, B>(int32_t);
KOR_FFTCONV_INSTANCES(float, 0)
KOR_FFTCONV_INSTANCES(double, 1)
