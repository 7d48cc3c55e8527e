// The cabinet convolver's long impulses in partitions: the first kBlock taps
// are convolved directly, sample by sample, and the rest by uniformly
// partitioned overlap-save convolution with transforms of 2 kBlock. When a
// block of kBlock inputs is complete, its spectrum joins the ring of input
// spectra and the tail's share of the next kBlock outputs is computed at
// once from inputs that are all in: no latency, the same output as the
// direct sum up to rounding (double: about -300 dB), and the output depends
// only on the samples in, never on how the caller cuts them.
//
// Built from a loaded korcConvolver's taps on the loading thread (all memory
// taken there); run() allocates nothing. The 64-bit engine convolves at four
// times the host rate, where a cabinet holds several thousand taps and the
// direct sum was the chain's largest cost after the valves.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "primitives/korConvolver/korSpectralMac.h"
#include "primitives/korConvolver/korSplitFFT.h"
#include "primitives/korModeling/korcGenfilter.h"

// Whether the 64-bit cabinet convolver builds partitions for impulses that
// pay for them (true) or keeps the direct sum for every impulse (false, for
// comparisons in tests and benchmarks). Read when an impulse is loaded.
inline std::atomic<bool>& korCabinetPartitionsFlag() {
    static std::atomic<bool> on{true};
    return on;
}
inline void korCabinetPartitions(bool on) { korCabinetPartitionsFlag().store(on, std::memory_order_relaxed); }
inline bool korCabinetUsesPartitions() { return korCabinetPartitionsFlag().load(std::memory_order_relaxed); }

template <typename T>
class korCabinetPartitioned {
public:
    static constexpr int32_t kBlock = 128;        // head taps, partition length
    static constexpr int32_t kSize = 2 * kBlock;  // transform length
    // Impulses of at most this many taps stay in the direct sum.
    static constexpr int32_t kShortest = 4 * kBlock;

    // `taps[c]`: channel c's L taps, time-reversed (taps[c][L - 1] is the
    // impulse's first sample), as korcConvolver holds them. Null for a short
    // impulse or when memory runs out (the caller keeps the direct sum).
    static std::unique_ptr<korCabinetPartitioned> make(T* const taps[2], int32_t L) {
        if (L <= kShortest || !taps[0] || !taps[1]) return nullptr;
        try {
            std::unique_ptr<korCabinetPartitioned> p(new korCabinetPartitioned(L));
            for (int c = 0; c < 2; ++c) p->setChannel(c, taps[c]);
            return p;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    // n samples of channel c in place: each becomes the impulse's sum over
    // the inputs so far (before the owner's post filter).
    void run(T* x, int32_t n, int c) {
        Channel& ch = m_ch[c];
        T* line = ch.line.data();
        const T* head = ch.headTaps.data();
        for (int32_t i = 0; i < n;) {
            const int32_t m = std::min(n - i, kBlock - ch.fill);
            T* at = line + (kBlock - 1) + ch.fill;
            for (int32_t j = 0; j < m; ++j) at[j] = korFlushTiny(x[i + j]);
            const T* tail = ch.tail.data() + ch.fill;
            for (int32_t j = 0; j < m; ++j)
                x[i + j] = korDotProduct<T>::run(head, line + ch.fill + j, kBlock) + tail[j];
            ch.fill += m;
            i += m;
            if (ch.fill == kBlock) completeBlock(ch);
        }
    }

    int32_t partitions() const { return m_iPartitions; }

private:
    struct Channel {
        std::vector<T> headTaps;      // the first kBlock taps, time-reversed
        std::vector<T> line;          // kBlock - 1 earlier inputs, then this block's
        std::vector<T> frame;         // the previous block, then this one
        std::vector<T> partSpectra;   // P spectra of the later taps
        std::vector<T> inSpectra;     // ring of the last P input spectra
        std::vector<const T*> parts;  // into partSpectra
        std::vector<const T*> ring;   // into inSpectra
        std::vector<T> tail;          // the later taps' share of this block's outputs
        int32_t newest = 0;           // ring index of the last block's spectrum
        int32_t fill = 0;             // inputs of this block so far
    };

    explicit korCabinetPartitioned(int32_t L)
        : m_fft(kSize), m_iTaps(L), m_iPartitions((L - kBlock + kBlock - 1) / kBlock), m_acc(kSize), m_work(kSize) {
        const size_t P = static_cast<size_t>(m_iPartitions);
        for (Channel& ch : m_ch) {
            ch.headTaps.assign(kBlock, T(0));
            ch.line.assign(2 * kBlock - 1, T(0));
            ch.frame.assign(kSize, T(0));
            ch.partSpectra.assign(P * kSize, T(0));
            ch.inSpectra.assign(P * kSize, T(0));
            ch.tail.assign(kBlock, T(0));
            for (size_t k = 0; k < P; ++k) {
                ch.parts.push_back(ch.partSpectra.data() + k * kSize);
                ch.ring.push_back(ch.inSpectra.data() + k * kSize);
            }
        }
    }

    void setChannel(int c, const T* reversed) {
        Channel& ch = m_ch[c];
        const int32_t L = m_iTaps;
        const auto tap = [&](int32_t t) { return reversed[L - 1 - t]; };  // impulse sample t
        for (int32_t j = 0; j < kBlock; ++j) ch.headTaps[static_cast<size_t>(j)] = tap(kBlock - 1 - j);
        // Each partition's spectrum carries the inverse transform's 1 / kSize.
        const T scale = T(1) / T(kSize);
        std::vector<T> g(kSize);
        for (int32_t k = 0; k < m_iPartitions; ++k) {
            std::fill(g.begin(), g.end(), T(0));
            for (int32_t s = 0; s < kBlock; ++s) {
                const int32_t t = (k + 1) * kBlock + s;
                if (t < L) g[static_cast<size_t>(s)] = tap(t) * scale;
            }
            m_fft.forward(ch.partSpectra.data() + static_cast<size_t>(k) * kSize, g.data());
        }
    }

    // The block is complete: its spectrum joins the ring, and the later
    // partitions' share of the next block is summed from the ring.
    void completeBlock(Channel& ch) {
        T* frame = ch.frame.data();
        std::memcpy(frame, frame + kBlock, sizeof(T) * kBlock);
        std::memcpy(frame + kBlock, ch.line.data() + (kBlock - 1), sizeof(T) * kBlock);
        std::memmove(ch.line.data(), ch.line.data() + kBlock, sizeof(T) * (kBlock - 1));
        const int32_t P = m_iPartitions;
        ch.newest = ch.newest == 0 ? P - 1 : ch.newest - 1;
        m_fft.forward(const_cast<T*>(ch.ring[static_cast<size_t>(ch.newest)]), frame);
        std::fill(m_acc.begin(), m_acc.end(), T(0));
        korSpectralMac<T>::run(m_acc.data(), ch.parts.data(), ch.ring.data(), P, ch.newest, kSize);
        m_fft.inverse(m_work.data(), m_acc.data());
        std::memcpy(ch.tail.data(), m_work.data() + kBlock, sizeof(T) * kBlock);
        ch.fill = 0;
    }

    korSplitFFT<T> m_fft;
    int32_t m_iTaps;
    int32_t m_iPartitions;
    Channel m_ch[2];
    std::vector<T> m_acc;   // the summed spectrum (scratch)
    std::vector<T> m_work;  // the inverse transform (scratch)
};
