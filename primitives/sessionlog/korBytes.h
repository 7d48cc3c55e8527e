// Little-endian field readers and writers for stored records, and a bounded
// reader over outside bytes. Every stored record is read and written through
// these, never by casting a pointer to a struct.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T>
inline T korGetLE(const void* p) {
    static_assert(std::is_trivially_copyable_v<T>);
    uint8_t b[sizeof(T)];
    std::memcpy(b, p, sizeof(T));
    using U = std::conditional_t<sizeof(T) == 1, uint8_t,
              std::conditional_t<sizeof(T) == 2, uint16_t,
              std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    static_assert(sizeof(U) == sizeof(T));
    U v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<U>(static_cast<U>(b[i]) << (8 * i));
    T out;
    std::memcpy(&out, &v, sizeof(T));
    return out;
}

template <typename T>
inline void korPutLE(void* p, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    using U = std::conditional_t<sizeof(T) == 1, uint8_t,
              std::conditional_t<sizeof(T) == 2, uint16_t,
              std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    U v;
    std::memcpy(&v, &value, sizeof(T));
    uint8_t b[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    std::memcpy(p, b, sizeof(T));
}

// Reads fields from a byte range; every read is checked against what is left.
// After a failed read ok() stays false and later reads return zeros.
class korByteReader {
public:
    korByteReader(const void* data, size_t size)
        : m_p(static_cast<const uint8_t*>(data)), iSize(data ? size : 0) {}

    size_t size() const { return iSize; }
    size_t position() const { return iPos; }
    size_t remaining() const { return iSize - iPos; }
    bool ok() const { return bOk; }
    const uint8_t* current() const { return m_p + iPos; }

    template <typename T>
    T get() {
        T v{};
        if (!need(sizeof(T))) return v;
        v = korGetLE<T>(m_p + iPos);
        iPos += sizeof(T);
        return v;
    }
    bool bytes(void* out, size_t n) {
        if (!need(n)) {
            if (out && n) std::memset(out, 0, n);
            return false;
        }
        if (n) std::memcpy(out, m_p + iPos, n);
        iPos += n;
        return true;
    }
    bool skip(size_t n) {
        if (!need(n)) return false;
        iPos += n;
        return true;
    }

private:
    bool need(size_t n) {
        if (!bOk || n > iSize - iPos) {
            bOk = false;
            return false;
        }
        return true;
    }
    const uint8_t* m_p;
    size_t iSize;
    size_t iPos = 0;
    bool bOk = true;
};
