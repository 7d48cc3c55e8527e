// Partitioned FFT convolver for up to two channels.
//
// korcFFTConvolver<T, B, log2N, N>: the input is cut into blocks of N/2
// samples; each block's zero-padded N-point spectrum meets the spectra of the
// impulse's first partitions of N/2 samples against the matching older input
// spectra, and the products are overlap-added. The block path (processBlock)
// runs N samples behind its input, the per-sample path (processSample) 3N/2
// samples, for any sequence of call lengths; the output does not depend on
// how the input is split into calls. After the convolution each channel
// passes a low shelf (first order), a peaking band (second order) and a high
// shelf (first order).
//
// A long impulse is cut into stages: the head in partitions of N/2, then
// groups of larger partitions of M samples (transform length 2M), each fed
// with input blocks of M samples. A stage's result is first heard one block
// of M after its block completes, so a stage of M starts at tap 2M - N, and
// the latency stays N. korcChooseConvLayout picks the stages from the
// impulse's length and N/2 by their cost per sample; a short impulse stays
// in one stage (the head alone).
//
// The work of a block (its transform, the products of all partitions, the
// inverse transform and overlap-add) is not done when the block completes:
// its result is first heard one block later, so the work is spread evenly
// over the samples that fill the next block, step by step as they arrive,
// and whatever is left is finished when that block completes. Every stage
// spreads its own blocks so. No host block then carries more than its share,
// whatever its length; the output and the latency are those of doing it all
// at once. The per-sample path hands the block path pieces of kSampleChunk
// samples for the same reason.
//
// Owners hold the object through Ux_fftconv and create it with
// createFFTConvolver. Loading (loadImpulse, prepareImpulse) and the setters
// run outside the audio thread, never at the same time as processing of the
// same object. The audio entries allocate nothing: every queue, block and
// spectrum store is sized when an impulse is installed.
//
// Loading can also be split so that the file read and the transforms happen
// without holding the engine lock: stageImpulseFile builds a
// korcStagedImpulse (no state of the convolver is touched) and installImpulse
// swaps it in (cheap; under the lock).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/core/korAlignedBuffer.h"
#include "primitives/korConvolver/FFTReal.h"
#include "primitives/korConvolver/korcImpulseSettings.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korResample.h"

// One step of a stage's spread block work: a step of the forward transform
// (into the newest history spectrum), a slice of bins of the products of a
// few partitions, or a step of the inverse transform (into the result). The
// steps of a block run in the order of the stage's list; iDoneAfter is the
// work done once the step ran, counted in sixths of a partition product.
struct korcConvStep {
    enum Kind : int32_t { kForward = 0, kProducts = 1, kInverse = 2 };
    int32_t iKind = kForward;
    int32_t iIndex = 0;   // transform step, or the first partition
    int32_t iCount = 0;   // partitions (products)
    int32_t iSlice = 0;   // slice of the bins and number of slices (products)
    int32_t iSlices = 1;
    int32_t iDoneAfter = 0;
    int32_t iUnitEnd = 0;  // the last step of its whole transform or group of partitions
};

// One stage of a partitioned impulse: iPartitions partitions of iSize
// samples (transform length 2 x iSize) from tap iFirstTap on, fed with input
// blocks of iSize samples, and its streaming state per channel.
template <typename T>
struct korcConvStage {
    int32_t iSize = 0;             // M: partition and block length
    int32_t iFirstTap = 0;
    int32_t iPartitions = 0;       // K
    int32_t iTransformWeight = 0;  // one transform's cost, counted in partition products
    std::unique_ptr<FFTReal<T>> fft;  // length 2M
    korAlignedBuffer work;            // 2M scratch values of a step
    korAlignedBuffer impulseStore[2];
    korAlignedBuffer historyStore[2];
    // Partition k of channel c at impulse[c][k]; the input spectra are a ring
    // over history[c] whose newest entry is iHistoryHead[c].
    std::vector<T*> impulse[2];
    std::vector<T*> history[2];
    int32_t iHistoryHead[2] = {0, 0};
    // The stage's block as it fills, iGathered samples of it (the buffer
    // holds 2M values, the upper half zero: the transform's padding).
    korAlignedBuffer gathered[2];
    int32_t iGathered[2] = {0, 0};
    // The block whose work is being spread: its M input samples (padded as
    // above), its accumulated spectrum, the transform carried between its
    // steps, the next step of `steps` and the work done so far, and where
    // its result is added in the output ring. The result (2M samples) waits
    // in `result` until the stage's next block completes.
    korAlignedBuffer pendingInput[2];
    korAlignedBuffer pendingSpectrum[2];
    korAlignedBuffer transform[2];
    korAlignedBuffer result[2];
    std::vector<korcConvStep> steps;
    int32_t iPieces = 1;  // steps of each part of a transform
    bool bPending[2] = {false, false};
    bool bResult[2] = {false, false};
    int32_t iStep[2] = {0, 0};
    int32_t iDone[2] = {0, 0};
    int32_t iStart[2] = {0, 0};
    // All the work its steps did so far, in the steps' unit (for inspection).
    int64_t iWorkDone[2] = {0, 0};

    // The work of one block, in the steps' unit.
    int32_t totalWeight() const { return steps.empty() ? 0 : steps.back().iDoneAfter; }
};

// The partitions of one stage of a layout.
struct korcConvStageShape {
    int32_t iSize = 0;
    int32_t iFirstTap = 0;
    int32_t iPartitions = 0;
};

// The stages for an impulse of `frames` taps and blocks of `half` samples
// (N/2): the head first (partitions of `half`, at least one), then larger
// stages in rising order, each starting at tap 2M - 2 x half and reaching to
// the next one's start or past the impulse's end; the layout of the lowest
// cost per sample. With long partitions off, the head alone.
std::vector<korcConvStageShape> korcChooseConvLayout(int32_t frames, int32_t half);

// Whether impulses are prepared with long partitions where they pay (the
// default) or in partitions of N/2 only, as the benchmarks and tests compare.
void korConvolverLongPartitions(bool on);
bool korConvolverUsesLongPartitions();

// A prepared impulse that is not yet in a convolver: the stages with their
// partition spectra and an all-zero history and state for both channels.
template <typename T>
struct korcStagedImpulse {
    int32_t iPartitionCount = 0;  // P: blocks of N/2 the impulse spans (frames / (N/2) + 1)
    int32_t iFrames = 0;          // prepared length per channel
    int32_t iFFTLength = 0;       // N it was built for
    bool bValid = false;          // a complete preparation is held
    std::vector<korcConvStage<T>> stages;
};

// What the file stage found, for the caller's messages.
enum korcImpulseLoadResult : int32_t {
    KOR_IMPULSE_LOADED = 0,
    KOR_IMPULSE_NOT_OPENED = 1,       // the file did not open
    KOR_IMPULSE_BAD_CHANNELS = 2,     // neither one nor two channels
    KOR_IMPULSE_NO_SAMPLES = 3,       // the reader returned no samples
    KOR_IMPULSE_BAD_RATE = 4,         // the file's or the target rate is unusable
    KOR_IMPULSE_NO_MEMORY = 5,        // the preparation ran out of memory
};

// Why a load of path ended with result, in a sentence a player can act on
// ("It is not a regular file.", "It ends before its samples do
// (truncated).", ... "unsupported format" for a file that opens but is
// no usable wave file).
std::string korImpulseFailureCause(korcImpulseLoadResult result, const std::string& path);

template <typename T, int B>
class Ux_fftconv {
public:
    virtual ~Ux_fftconv() {}
    virtual void setLowAdjust(float gainDb) = 0;
    virtual void setMidAdjust(float gainDb) = 0;
    virtual void setHighAdjust(float gainDb) = 0;
    virtual void processBlock(T** channels, int32_t count, int32_t channelCount) = 0;
    virtual T processSample(T x, int32_t channel, int32_t channelCount) = 0;
    // The per-sample path in two halves over a run of samples of a channel,
    // for an owner whose send of a sample is known only after it used the
    // sample's return: takeReturns gives the returns of the next samples, as
    // many as it can up to n (at least 1 for n >= 1; a run ends where the
    // path's block does) and says how many; giveSends then takes the sends
    // of exactly those samples. Every return of such a run was convolved
    // before the run began, so the pair leaves the same values and the same
    // state as processSample sample by sample.
    virtual int32_t takeReturns(T* returns, int32_t n, int32_t channel) = 0;
    virtual void giveSends(const T* sends, int32_t n, int32_t channel, int32_t channelCount) = 0;
    virtual void loadImpulse(float sampleRate, korcImpulseSettings* settings, const std::string& folder) = 0;
    virtual void setMix(float mix) = 0;
    virtual void clear() = 0;

    // Loading in two steps, so that the file is read and transformed without
    // the engine lock and only the swap happens under it:
    //
    //   korcStagedImpulse<T> staged;  std::string path;       // no lock held
    //   auto r = conv->stageImpulse(staged, rate, record, folder, &path);
    //   { lock;  conv->applySettings(rate, &record);
    //            if (r == KOR_IMPULSE_LOADED) conv->installImpulse(staged); }
    //   if (r != KOR_IMPULSE_LOADED) korMessage(KOR_MB_OK, "Could not load file %s", path.c_str());
    //
    // stageImpulse touches nothing of the object (it may run while the object
    // processes); the other two must not overlap with processing.
    virtual korcImpulseLoadResult stageImpulse(korcStagedImpulse<T>& out, float sampleRate,
                                               const korcImpulseSettings& settings, const std::string& folder,
                                               std::string* pathOut) const = 0;
    virtual void applySettings(float sampleRate, korcImpulseSettings* settings) = 0;
    virtual void installImpulse(korcStagedImpulse<T>& staged) = 0;

    // The per-sample path's on/off switch; switching off also clears, so a
    // tail never resumes after the effect was turned off.
    void setActive(bool on) {
        m_bActive = on;
        if (!on) clear();
    }

    int32_t m_iLog2N = 0;   // size class: log2 of the FFT length
    bool m_bActive = true;  // processSample returns 0 while false
};

template <typename T, int B, int log2N, int N>
class korcFFTConvolver : public Ux_fftconv<T, B> {
    static_assert(N == (1 << log2N) && log2N >= 7 && log2N <= 14, "FFT length 128 .. 16384");

public:
    static constexpr int32_t kHalf = N / 2;          // block and head partition length
    static constexpr int32_t kOutputDelay = 3 * N / 2;  // initial output queue fill
    static constexpr int32_t kRingSize = 2 * N;      // least output queue storage (power of two)
    static constexpr int32_t kDryChunk = 4096;       // processBlock works in pieces of this
    static constexpr int32_t kMaxFrames = 1000000;   // frames read from a file at most
    // The per-sample path convolves in pieces of this many samples.
    static constexpr int32_t kSampleChunk = kHalf < 32 ? kHalf : 32;
    // Partitions multiplied in one step of the spread work (the spectral
    // products add in the same order as in one pass when split at fours).
    static constexpr int32_t kMacStep = 4;
    // Cost of one transform of length N, counted in partition products.
    static constexpr int32_t kTransformWeight = log2N - 3;

    korcFFTConvolver();
    ~korcFFTConvolver() override;
    korcFFTConvolver(const korcFFTConvolver&) = delete;
    korcFFTConvolver& operator=(const korcFFTConvolver&) = delete;

    // Ux_fftconv
    void setLowAdjust(float gainDb) override;
    void setMidAdjust(float gainDb) override;
    void setHighAdjust(float gainDb) override;
    void processBlock(T** channels, int32_t count, int32_t channelCount) override;
    T processSample(T x, int32_t channel, int32_t channelCount) override;
    int32_t takeReturns(T* returns, int32_t n, int32_t channel) override;
    void giveSends(const T* sends, int32_t n, int32_t channel, int32_t channelCount) override;
    void loadImpulse(float sampleRate, korcImpulseSettings* settings, const std::string& folder) override;
    void setMix(float mix) override;
    void clear() override;

    // Trims, resamples, normalises, partitions and transforms interleaved
    // frames and installs the result (the streaming state restarts from
    // silence). iFrames returns the prepared length.
    void prepareImpulse(const T* pSamples, int32_t& iFrames, int32_t iChannels, float fFileRate, float fTargetRate);

    // The same preparation into a staged impulse, in the stages
    // korcChooseConvLayout gives for its length; touches nothing of the
    // convolver.
    static void buildImpulse(korcStagedImpulse<T>& out, const T* pSamples, int32_t& iFrames, int32_t iChannels,
                             float fFileRate, float fTargetRate);
    // Reads the file a settings record names and builds it (no member of the
    // convolver is touched; may run without the engine lock). rate is the
    // processing rate; the record's half-rate flag halves it.
    static korcImpulseLoadResult stageImpulseFile(korcStagedImpulse<T>& out, float sampleRate,
                                                  const korcImpulseSettings& settings, const std::string& folder,
                                                  std::string* pathOut = nullptr);
    // Applies a record's mix, equaliser and two-channel set-up (the caller's
    // record gets its repaired frequencies) without touching the impulse.
    void applySettings(float sampleRate, korcImpulseSettings* settings) override;
    // Swaps a complete staged impulse in; the old one ends up in `staged`.
    // Resets the per-sample blocks and positions and the input history.
    void installImpulse(korcStagedImpulse<T>& staged) override;
    korcImpulseLoadResult stageImpulse(korcStagedImpulse<T>& out, float sampleRate, const korcImpulseSettings& settings,
                                       const std::string& folder, std::string* pathOut) const override {
        return stageImpulseFile(out, sampleRate, settings, folder, pathOut);
    }

    // Trim and normalisation of the preparation (exposed for the tests).
    static bool trimImpulse(T* left, T* right, int32_t& count);
    static void normaliseImpulse(T* x, int32_t count);
    static T leadThreshold();
    static T tailThreshold();
    static T targetRms();

    // The path a record names.
    static std::string impulsePath(const korcImpulseSettings& settings, const std::string& folder);

    bool hasImpulse() const { return m_iPartitionCount > 0; }
    // Blocks of N/2 the impulse spans (frames / (N/2) + 1), whatever its stages.
    int32_t getPartitionCount() const { return m_iPartitionCount; }
    int32_t getPreparedFrames() const { return m_iPreparedFrames; }
    float getWet() const { return m_fWet; }
    float getDry() const { return m_fDry; }
    const korcImpulseSettings& getImpulseSettings() const { return m_impulseSettings; }
    korcGenfilter<T, B>& lowAdjust() { return m_lowAdjust; }
    korcGenfilter<T, B>& midAdjust() { return m_midAdjust; }
    korcGenfilter<T, B>& highAdjust() { return m_highAdjust; }
    T getFadeGain(int c) const { return m_fadeGain[c]; }
    int32_t getChannelCount() const { return m_iChannelCount; }
    // The installed stages (the head first), for inspection.
    const std::vector<korcConvStage<T>>& stages() const { return m_stages; }
    // Partition spectrum k of the head of channel c (N packed values).
    const T* impulseSpectrum(int c, int k) const { return m_stages[0].impulse[c][k]; }
    const T* historySpectrum(int c, int j) const {
        const korcConvStage<T>& s = m_stages[0];
        return s.history[c][(s.iHistoryHead[c] + j) % s.iPartitions];
    }

    // The block convolution of one channel, in place (exposed for the tests).
    void convolveBlock(T* pBuffer, int32_t iCount, int32_t iChannel, int32_t iChannelCount);
    // The half-rate mode's doubling of `halved` convolved half-rate samples
    // at the start of x into `count` samples of channel c, in place (exposed
    // for the tests).
    void doubleBlock(T* x, int32_t count, int32_t halved, int32_t c);
    // Adds one block of N/2 samples to the front of a channel's head history.
    void pushInputSpectrum(const T* pBlock, int32_t iChannel, int32_t iCount);
    // Sum of the head's spectral products of a channel, transformed back
    // into pOut (N values).
    void multiplyAccumulate(T* pOut, int32_t iChannel);

private:
    void resetQueues();
    void ensureQueues();
    void growRing(int32_t size);
    void convolveChunk(T* x, int32_t count, int32_t c);
    void blockComplete(int32_t c);
    int32_t halveBlock(T* x, int32_t count, int32_t c);
    static void keepPending(korQuickDoubleHalf<T, B>& q, int32_t c, int32_t len, T last);
    void equalise(T* x, int32_t count, int32_t c);
    // Whether the per-sample path runs on channel c (else it gives 0 and
    // takes nothing), and its intake of one sample there.
    bool samplePathRuns(int32_t c) const { return this->m_bActive && m_iPartitionCount >= 1 && c >= 0 && c <= 1; }
    void takeSample(T x, int32_t c, int32_t channelCount);
    void clearHistories();
    // The spread work of a stage's waiting block of channel c: steps up to
    // the share of `fill` samples of the stage's next block, or all that is
    // left.
    void advancePending(korcConvStage<T>& s, int32_t c, int32_t fill);
    void finishPending(korcConvStage<T>& s, int32_t c);
    // Finishes a stage's waiting block and adds its result to the queue.
    void deliverResult(korcConvStage<T>& s, int32_t c);
    void finishAllPending();
    void runPendingStep(korcConvStage<T>& s, int32_t c);
    void pushSpectrum(korcConvStage<T>& s, const T* pBlock, int32_t c);

public:
    // ---- members ----
    korcImpulseSettings m_impulseSettings;
    korQuickDoubleHalf<T, B> m_quickDoubleHalf;
    korcGenfilter<T, B> m_lowAdjust;
    korcGenfilter<T, B> m_midAdjust;
    korcGenfilter<T, B> m_highAdjust;
    T m_fadeGain[2] = {T(0), T(0)};
    int32_t m_iBlockPos[2] = {0, 0};
    int32_t m_iBlockDone[2] = {0, 0};  // samples of the block already convolved
    korAlignedBuffer m_inputBlock[2];
    korAlignedBuffer m_outputBlock[2];
    // Block path queues: the input queue holds the part of the next block
    // gathered so far (m_iInputFill samples, always below N/2); the output
    // queue is a ring of m_iRingSize samples read from m_iOutputRead, holding
    // m_iOutputFill samples before the head's results, the last N/2 of them
    // the overlap tail; the larger stages add their results further on.
    korAlignedBuffer m_inputFifo[2];
    korAlignedBuffer m_outputFifo[2];
    int32_t m_iRingSize = kRingSize;
    int32_t m_iInputFill[2] = {0, 0};
    int32_t m_iOutputRead[2] = {0, 0};
    int32_t m_iOutputFill[2] = {0, 0};
    int32_t m_iPartitionCount = 0;
    int32_t m_iPreparedFrames = 0;
    std::vector<korcConvStage<T>> m_stages;
    int32_t m_iChannelCount = 0;
    float m_fWet = 0.0f;
    float m_fDry = 1.0f;
    korAlignedBuffer m_dryCopy[2];
};

// Creates the convolver of a size class (8..14; any other value gives 7,
// N = 128); null when memory runs out.
template <typename T, int B>
Ux_fftconv<T, B>* createFFTConvolver(int32_t sizeClass);

// Whether block work is spread over the next block (the default) or done
// all at once when a block completes, as the benchmarks compare them.
void korConvolverSpreadWork(bool spread);
bool korConvolverSpreadsWork();

// Whether the spread work runs its transforms and groups of partition
// products in small steps (the default) or each as one step, as the
// benchmarks compare them; the output is the same.
void korConvolverStepsInPieces(bool pieces);
bool korConvolverStepsInPieces();

// The size class a module asks for its built-in impulse: always 9 (N = 512).
int32_t chooseConvolverSizeClass(float sampleRate, const korcImpulseSettings* settings);

#define KOR_FFTCONV_EXTERN(T, B)                              \
    extern template class korcFFTConvolver<T, B, 7, 128>;     \
    extern template class korcFFTConvolver<T, B, 8, 256>;     \
    extern template class korcFFTConvolver<T, B, 9, 512>;     \
    extern template class korcFFTConvolver<T, B, 10, 1024>;   \
    extern template class korcFFTConvolver<T, B, 11, 2048>;   \
    extern template class korcFFTConvolver<T, B, 12, 4096>;   \
    extern template class korcFFTConvolver<T, B, 13, 8192>;   \
    extern template class korcFFTConvolver<T, B, 14, 16384>;  \
    extern template Ux_fftconv<T, B>* createFFTConvolver<T, B>(int32_t);
KOR_FFTCONV_EXTERN(float, 0)
KOR_FFTCONV_EXTERN(double, 1)
#undef KOR_FFTCONV_EXTERN
