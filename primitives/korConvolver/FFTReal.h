// Real-input radix-2 FFT of one fixed power-of-two length.
//
// Packed spectrum layout for a block x[0 .. L-1], bins taken with a positive
// exponent, X[k] = sum x[m] e^(+2 pi i k m / L):
//   element k       (k = 0 .. L/2)      real part of X[k]
//   element L/2 + k (k = 1 .. L/2 - 1)  imaginary part of X[k]
// Both transforms are unscaled: inverse(forward(x)) = L x. All tables are
// built by the constructor; the transforms allocate nothing. Lengths of 16
// and more run on the fast split-complex transform (korSplitFFT.h); the
// radix-2 tables below stay the object's geometry and run the short ones. One object runs
// one transform at a time (the work buffer and the oscillators are scratch).
#pragma once
#include <cstdint>
#include <memory>

template <typename T>
class korSplitFFT;

// An owned table: storage and element count; empty is {nullptr, 0}.
template <typename E>
struct korOwnedTable {
    E* p = nullptr;
    int32_t count = 0;
};

// Frees a table's storage, clears pointer and count; returns 0.
template <typename E>
inline int32_t releaseBuffer(korOwnedTable<E>& table) {
    delete[] table.p;
    table.p = nullptr;
    table.count = 0;
    return 0;
}

template <typename T>
class FFTReal {
public:
    // A twiddle record of a pass above pass 12 (built with the tables; the
    // transforms read the cosine table in every pass).
    struct Oscillator {
        T posCos;
        T posSin;
        T stepCos;
        T stepSin;
    };

    explicit FFTReal(int32_t length);
    virtual ~FFTReal();
    FFTReal(const FFTReal&) = delete;
    FFTReal& operator=(const FFTReal&) = delete;

    // spectrum := packed forward transform of samples (arrays distinct).
    void forwardTransform(T* spectrum, const T* samples);
    // samples := unscaled inverse transform of the packed spectrum.
    void inverseTransform(T* samples, const T* spectrum);

    int32_t getLength() const { return iLength; }
    // The split-complex transform the lengths of 16 and more run on (null
    // below), for callers that run its transforms in steps.
    korSplitFFT<T>* split() const { return fast.get(); }
    int32_t getBitCount() const { return iBitCount; }
    int32_t getCosineTableSize() const { return cosTable.count; }
    int32_t getOscillatorCount() const { return oscillators.count; }
    const int32_t* getBitReversal() const { return bitReversal.p; }
    const T* getCosineTable() const { return cosTable.p; }

private:
    void releaseAll();

    int32_t iLength = 0;
    int32_t iBitCount = 0;
    korOwnedTable<int32_t> bitReversal;
    korOwnedTable<T> cosTable;
    korOwnedTable<T> workBuffer;
    korOwnedTable<Oscillator> oscillators;
    std::unique_ptr<korSplitFFT<T>> fast;
    // The cosine table's sines read forwards: entry h + i of level p holds
    // entry h - i of the cosine sub-table, so the passes read both in order.
    korOwnedTable<T> sinTable;
};

extern template class FFTReal<float>;
extern template class FFTReal<double>;
