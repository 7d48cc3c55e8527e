#include "primitives/korAudioPlugin/presets/korBigNum.h"

#include <cstring>
#include <utility>

namespace {

inline bool countOk(int n, int limit) { return n >= 0 && n <= limit; }

// a += x * c over n digits, returns the carry digit.
korBigDigit addDigitMult(korBigDigit* a, const korBigDigit* b, korBigDigit x, const korBigDigit* c, int n) {
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        const uint64_t t = static_cast<uint64_t>(x) * c[i] + b[i] + carry;
        a[i] = static_cast<korBigDigit>(t);
        carry = t >> 32;
    }
    return static_cast<korBigDigit>(carry);
}

// ---- Montgomery arithmetic on 64-bit limbs, used for odd moduli ----
// Gives exactly b^c mod d, like the windowed method on 32-bit digits, at a
// fraction of its cost: no long division inside the exponent loop.

using u64 = uint64_t;
using u128 = unsigned __int128;
constexpr int kMaxLimbs = (KOR_BIG_MAX_DIGITS - 1 + 1) / 2;  // 1024-bit moduli

struct MontContext {
    u64 n[kMaxLimbs];
    u64 n0inv;  // -n^-1 mod 2^64
    int limbs;
};

void digitsToLimbs(u64* out, const korBigDigit* a, int digits, int limbs) {
    for (int i = 0; i < limbs; ++i) {
        const int lo = 2 * i, hi = 2 * i + 1;
        const u64 l = lo < digits ? a[lo] : 0;
        const u64 h = hi < digits ? a[hi] : 0;
        out[i] = l | (h << 32);
    }
}

void limbsToDigits(korBigDigit* out, int digits, const u64* a, int limbs) {
    for (int i = 0; i < digits; ++i) {
        const int l = i / 2;
        out[i] = l < limbs ? static_cast<korBigDigit>(a[l] >> (32 * (i & 1))) : 0;
    }
}

// Three-limb accumulator (t0, t1, t2) += x * y, and += 2 x * y.
inline void mac(u64& t0, u64& t1, u64& t2, u64 x, u64 y) {
    const u128 p = static_cast<u128>(x) * y;
    const u128 s = ((static_cast<u128>(t1) << 64) | t0) + p;
    t2 += s < p;
    t0 = static_cast<u64>(s);
    t1 = static_cast<u64>(s >> 64);
}
inline void mac2(u64& t0, u64& t1, u64& t2, u64 x, u64 y) {
    const u128 p = static_cast<u128>(x) * y;
    t2 += static_cast<u64>(p >> 127);
    const u128 p2 = p << 1;
    const u128 s = ((static_cast<u128>(t1) << 64) | t0) + p2;
    t2 += s < p2;
    t0 = static_cast<u64>(s);
    t1 = static_cast<u64>(s >> 64);
}

// out (L + 1 limbs, below 2n) -> r = out mod n.
template <int L>
inline void finalSubtract(u64* r, const u64* out, const MontContext& m) {
    bool geq = out[L] != 0;
    if (!geq) {
        geq = true;
        for (int j = L - 1; j >= 0; --j) {
            if (out[j] != m.n[j]) {
                geq = out[j] > m.n[j];
                break;
            }
        }
    }
    if (geq) {
        u64 borrow = 0;
        for (int j = 0; j < L; ++j) {
            const u128 d = static_cast<u128>(out[j]) - m.n[j] - borrow;
            r[j] = static_cast<u64>(d);
            borrow = static_cast<u64>(d >> 64) ? 1 : 0;
        }
    } else {
        for (int j = 0; j < L; ++j) r[j] = out[j];
    }
}

// r = a * b * 2^(-64 L) mod n by product scanning with the reduction
// interleaved; r may alias a or b. L is fixed per instance so the loops unroll.
template <int L>
void montMulFixed(u64* r, const u64* a, const u64* b, const MontContext& m) {
    u64 q[L], out[L + 1];
    u64 t0 = 0, t1 = 0, t2 = 0;
    for (int i = 0; i < L; ++i) {
        for (int j = 0; j < i; ++j) {
            mac(t0, t1, t2, a[j], b[i - j]);
            mac(t0, t1, t2, q[j], m.n[i - j]);
        }
        mac(t0, t1, t2, a[i], b[0]);
        q[i] = t0 * m.n0inv;
        mac(t0, t1, t2, q[i], m.n[0]);
        t0 = t1;
        t1 = t2;
        t2 = 0;
    }
    for (int i = L; i < 2 * L; ++i) {
        for (int j = i - L + 1; j < L; ++j) {
            mac(t0, t1, t2, a[j], b[i - j]);
            mac(t0, t1, t2, q[j], m.n[i - j]);
        }
        out[i - L] = t0;
        t0 = t1;
        t1 = t2;
        t2 = 0;
    }
    out[L] = t0;
    finalSubtract<L>(r, out, m);
}

// r = a^2 * 2^(-64 L) mod n, each cross product taken once; r may alias a.
template <int L>
void montSqrFixed(u64* r, const u64* a, const MontContext& m) {
    u64 q[L], out[L + 1];
    u64 t0 = 0, t1 = 0, t2 = 0;
    for (int i = 0; i < L; ++i) {
        for (int j = 0; j < i - j; ++j) mac2(t0, t1, t2, a[j], a[i - j]);
        if ((i & 1) == 0) mac(t0, t1, t2, a[i / 2], a[i / 2]);
        for (int j = 0; j < i; ++j) mac(t0, t1, t2, q[j], m.n[i - j]);
        q[i] = t0 * m.n0inv;
        mac(t0, t1, t2, q[i], m.n[0]);
        t0 = t1;
        t1 = t2;
        t2 = 0;
    }
    for (int i = L; i < 2 * L; ++i) {
        for (int j = i - L + 1; j < i - j; ++j) mac2(t0, t1, t2, a[j], a[i - j]);
        if ((i & 1) == 0 && i / 2 < L) mac(t0, t1, t2, a[i / 2], a[i / 2]);
        for (int j = i - L + 1; j < L; ++j) mac(t0, t1, t2, q[j], m.n[i - j]);
        out[i - L] = t0;
        t0 = t1;
        t1 = t2;
        t2 = 0;
    }
    out[L] = t0;
    finalSubtract<L>(r, out, m);
}

using MontSqrFn = void (*)(u64*, const u64*, const MontContext&);

template <int... Ls>
constexpr MontSqrFn montSqrFor(int limbs, std::integer_sequence<int, Ls...>) {
    MontSqrFn table[] = {nullptr, &montSqrFixed<Ls + 1>...};
    return table[limbs];
}

using MontMulFn = void (*)(u64*, const u64*, const u64*, const MontContext&);

template <int... Ls>
constexpr MontMulFn montMulFor(int limbs, std::integer_sequence<int, Ls...>) {
    MontMulFn table[] = {nullptr, &montMulFixed<Ls + 1>...};
    return table[limbs];
}

// Odd modulus d with dDigits significant digits (at most 32), b < d, c of n digits.
void montModExp(korBigDigit* a, const korBigDigit* b, const korBigDigit* c, int n, const korBigDigit* d,
                int dDigits, int m) {
    MontContext ctx;
    ctx.limbs = (dDigits + 1) / 2;
    const int L = ctx.limbs;
    const MontMulFn montMul = montMulFor(L, std::make_integer_sequence<int, kMaxLimbs>{});
    const MontSqrFn montSqr = montSqrFor(L, std::make_integer_sequence<int, kMaxLimbs>{});
    digitsToLimbs(ctx.n, d, dDigits, L);
    u64 inv = 1;  // Newton iteration for n[0]^-1 mod 2^64
    for (int i = 0; i < 6; ++i) inv *= 2 - ctx.n[0] * inv;
    ctx.n0inv = ~inv + 1;

    // R^2 mod d with R = 2^(64 L): 1 followed by 4L zero digits, reduced.
    korBigDigit big[KOR_BIG_MAX_DOUBLE] = {};
    const int bigCount = 4 * L + 1;
    big[4 * L] = 1;
    korBigDigit r2d[KOR_BIG_MAX_DIGITS] = {};
    bigMod(r2d, big, bigCount, d, dDigits);
    u64 r2[kMaxLimbs], one[kMaxLimbs] = {};
    digitsToLimbs(r2, r2d, dDigits, L);
    one[0] = 1;

    // Windows of 4 bits over a table of b^0 .. b^15 in Montgomery form; short
    // exponents (public ones) go bit by bit and need only b.
    const int cDigits = bigDigits(c, n);
    const int cBits = cDigits ? 32 * (cDigits - 1) + bigDigitBits(c[cDigits - 1]) : 0;
    const int bitsPerStep = cBits > 64 ? 4 : 1;
    const int tableSize = 1 << bitsPerStep;
    u64 table[16][kMaxLimbs];
    u64 base[kMaxLimbs];
    digitsToLimbs(base, b, dDigits, L);
    montMul(table[1], base, r2, ctx);
    montMul(table[0], one, r2, ctx);
    for (int i = 2; i < tableSize; ++i) montMul(table[i], table[i - 1], table[1], ctx);

    u64 acc[kMaxLimbs];
    std::memcpy(acc, table[0], sizeof(u64) * L);
    bool started = false;
    const unsigned mask = static_cast<unsigned>(tableSize - 1);
    for (int i = cDigits - 1; i >= 0; --i) {
        const korBigDigit e = c[i];
        for (int step = 32 / bitsPerStep - 1; step >= 0; --step) {
            const unsigned w = (e >> (bitsPerStep * step)) & mask;
            if (!started) {
                if (w == 0) continue;
                std::memcpy(acc, table[w], sizeof(u64) * L);
                started = true;
                continue;
            }
            for (int s = 0; s < bitsPerStep; ++s) montSqr(acc, acc, ctx);
            if (w) montMul(acc, acc, table[w], ctx);
        }
    }
    montMul(acc, acc, one, ctx);
    limbsToDigits(a, m, acc, L);

    bigWipe(table, sizeof table);
    bigWipe(acc, sizeof acc);
    bigWipe(base, sizeof base);
}

}  // namespace

void bigWipe(void* p, unsigned long bytes) {
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    while (bytes--) *v++ = 0;
}

void bigDecode(korBigDigit* a, int n, const uint8_t* bytes, int length) {
    int j = length - 1;
    int i = 0;
    for (; i < n && j >= 0; ++i) {
        korBigDigit t = 0;
        for (unsigned u = 0; j >= 0 && u < 32; --j, u += 8) t |= static_cast<korBigDigit>(bytes[j]) << u;
        a[i] = t;
    }
    for (; i < n; ++i) a[i] = 0;
}

void bigEncode(uint8_t* bytes, int length, const korBigDigit* a, int n) {
    int j = length - 1;
    for (int i = 0; i < n && j >= 0; ++i) {
        const korBigDigit t = a[i];
        for (unsigned u = 0; j >= 0 && u < 32; --j, u += 8) bytes[j] = static_cast<uint8_t>(t >> u);
    }
    for (; j >= 0; --j) bytes[j] = 0;
}

void bigAssign(korBigDigit* a, const korBigDigit* b, int n) {
    if (n > 0 && a != b) std::memmove(a, b, sizeof(korBigDigit) * n);
}

void bigAssignZero(korBigDigit* a, int n) {
    for (int i = 0; i < n; ++i) a[i] = 0;
}

korBigDigit bigAdd(korBigDigit* a, const korBigDigit* b, const korBigDigit* c, int n) {
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        const uint64_t t = static_cast<uint64_t>(b[i]) + c[i] + carry;
        a[i] = static_cast<korBigDigit>(t);
        carry = t >> 32;
    }
    return static_cast<korBigDigit>(carry);
}

korBigDigit bigSub(korBigDigit* a, const korBigDigit* b, const korBigDigit* c, int n) {
    korBigDigit borrow = 0;
    for (int i = 0; i < n; ++i) {
        const uint64_t t = static_cast<uint64_t>(b[i]) - c[i] - borrow;
        a[i] = static_cast<korBigDigit>(t);
        borrow = (t >> 32) ? 1 : 0;
    }
    return borrow;
}

void bigMult(korBigDigit* a, const korBigDigit* b, const korBigDigit* c, int n) {
    if (!countOk(n, KOR_BIG_MAX_DIGITS)) return;
    korBigDigit t[KOR_BIG_MAX_DOUBLE] = {};
    const int bDigits = bigDigits(b, n);
    const int cDigits = bigDigits(c, n);
    for (int i = 0; i < bDigits; ++i)
        if (b[i]) t[i + cDigits] += addDigitMult(&t[i], &t[i], b[i], c, cDigits);
    bigAssign(a, t, 2 * n);
    bigWipe(t, sizeof t);
}

korBigDigit bigLShift(korBigDigit* a, const korBigDigit* b, unsigned shift, int n) {
    if (shift >= 32) return 0;
    korBigDigit carry = 0;
    const unsigned back = 32 - shift;
    for (int i = 0; i < n; ++i) {
        const korBigDigit bi = b[i];
        a[i] = (bi << shift) | carry;
        carry = shift ? (bi >> back) : 0;
    }
    return carry;
}

korBigDigit bigRShift(korBigDigit* a, const korBigDigit* b, unsigned shift, int n) {
    if (shift >= 32) return 0;
    korBigDigit carry = 0;
    const unsigned back = 32 - shift;
    for (int i = n - 1; i >= 0; --i) {
        const korBigDigit bi = b[i];
        a[i] = (bi >> shift) | carry;
        carry = shift ? (bi << back) : 0;
    }
    return carry;
}

void bigDiv(korBigDigit* q, korBigDigit* r, const korBigDigit* c, int n, const korBigDigit* d, int m) {
    if (!countOk(n, KOR_BIG_MAX_DOUBLE) || !countOk(m, KOR_BIG_MAX_DIGITS)) return;
    const int dd = bigDigits(d, m);
    if (dd == 0) return;

    korBigDigit cc[KOR_BIG_MAX_DOUBLE + 1] = {};
    korBigDigit dv[KOR_BIG_MAX_DIGITS] = {};
    const unsigned shift = 32 - static_cast<unsigned>(bigDigitBits(d[dd - 1]));
    cc[n] = bigLShift(cc, c, shift, n);
    bigLShift(dv, d, shift, dd);
    const korBigDigit t = dv[dd - 1];

    if (q) bigAssignZero(q, n);
    for (int i = n - dd; i >= 0; --i) {
        korBigDigit ai;
        if (t == 0xFFFFFFFFu) {
            ai = cc[i + dd];
        } else {
            const uint64_t top = (static_cast<uint64_t>(cc[i + dd]) << 32) | cc[i + dd - 1];
            const uint64_t est = top / (static_cast<uint64_t>(t) + 1);
            ai = est > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<korBigDigit>(est);
        }
        cc[i + dd] -= bigSubDigitMult(&cc[i], &cc[i], ai, dv, dd);
        while (cc[i + dd] || bigCmp(&cc[i], dv, dd) >= 0) {
            ++ai;
            cc[i + dd] -= bigSub(&cc[i], &cc[i], dv, dd);
        }
        if (q) q[i] = ai;
    }
    if (r) {
        bigAssignZero(r, m);
        bigRShift(r, cc, shift, dd);
    }
    bigWipe(cc, sizeof cc);
    bigWipe(dv, sizeof dv);
}

void bigMod(korBigDigit* a, const korBigDigit* b, int n, const korBigDigit* c, int m) {
    bigDiv(nullptr, a, b, n, c, m);
}

void bigModMult(korBigDigit* a, const korBigDigit* b, const korBigDigit* c, const korBigDigit* d, int n) {
    if (!countOk(n, KOR_BIG_MAX_DIGITS)) return;
    korBigDigit t[KOR_BIG_MAX_DOUBLE];
    bigMult(t, b, c, n);
    bigMod(a, t, 2 * n, d, n);
    bigWipe(t, sizeof t);
}

void bigModExp(korBigDigit* a, const korBigDigit* b, const korBigDigit* c, int n, const korBigDigit* d, int m) {
    if (!countOk(n, KOR_BIG_MAX_DIGITS) || !countOk(m, KOR_BIG_MAX_DIGITS)) return;
    const int dDigits = bigDigits(d, m);
    if (dDigits == 0) return;

    // Odd moduli above 1 (every RSA modulus and prime) take the Montgomery path.
    const bool odd = (d[0] & 1u) != 0;
    const bool aboveOne = dDigits > 1 || d[0] > 1;
    if (odd && aboveOne && dDigits <= KOR_BIG_MAX_DIGITS - 1) {
        korBigDigit bb[KOR_BIG_MAX_DIGITS] = {};
        bigMod(bb, b, m, d, m);
        montModExp(a, bb, c, n, d, dDigits, m);
        bigWipe(bb, sizeof bb);
        return;
    }

    // Left to right with 2-bit windows over b, b^2, b^3.
    korBigDigit power[3][KOR_BIG_MAX_DIGITS];
    korBigDigit t[KOR_BIG_MAX_DIGITS];
    bigAssign(power[0], b, m);
    bigModMult(power[1], power[0], b, d, m);
    bigModMult(power[2], power[1], b, d, m);
    bigAssignZero(t, m);
    t[0] = 1;
    const int cDigits = bigDigits(c, n);
    for (int i = cDigits - 1; i >= 0; --i) {
        korBigDigit ci = c[i];
        int ciBits = 32;
        if (i == cDigits - 1) {
            while (!(ci >> 30)) {
                ci <<= 2;
                ciBits -= 2;
            }
        }
        for (int j = 0; j < ciBits; j += 2, ci <<= 2) {
            bigModMult(t, t, t, d, m);
            bigModMult(t, t, t, d, m);
            const unsigned s = ci >> 30;
            if (s) bigModMult(t, t, power[s - 1], d, m);
        }
    }
    bigAssign(a, t, m);
    bigWipe(power, sizeof power);
    bigWipe(t, sizeof t);
}

int bigCmp(const korBigDigit* a, const korBigDigit* b, int n) {
    for (int i = n - 1; i >= 0; --i) {
        if (a[i] > b[i]) return 1;
        if (a[i] < b[i]) return -1;
    }
    return 0;
}

bool bigZero(const korBigDigit* a, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i]) return false;
    return true;
}

int bigDigits(const korBigDigit* a, int n) {
    int i = n - 1;
    while (i >= 0 && a[i] == 0) --i;
    return i + 1;
}

int bigDigitBits(korBigDigit digit) {
    int bits = 0;
    while (digit) {
        ++bits;
        digit >>= 1;
    }
    return bits;
}

void bigDigitMult(korBigDigit out[2], korBigDigit x, korBigDigit y) {
    // Four 16-bit partial products.
    const korBigDigit xh = x >> 16, xl = x & 0xFFFFu, yh = y >> 16, yl = y & 0xFFFFu;
    korBigDigit lo = xl * yl;
    korBigDigit mid1 = xl * yh;
    const korBigDigit mid2 = xh * yl;
    korBigDigit hi = xh * yh;
    mid1 += mid2;
    if (mid1 < mid2) hi += 0x10000u;
    const korBigDigit midLo = mid1 << 16;
    lo += midLo;
    if (lo < midLo) ++hi;
    hi += mid1 >> 16;
    out[0] = lo;
    out[1] = hi;
}

korBigDigit bigSubDigitMult(korBigDigit* a, const korBigDigit* b, korBigDigit x, const korBigDigit* c, int n) {
    uint64_t borrow = 0;
    for (int i = 0; i < n; ++i) {
        const uint64_t prod = static_cast<uint64_t>(x) * c[i] + borrow;
        const korBigDigit lo = static_cast<korBigDigit>(prod);
        uint64_t hi = prod >> 32;
        const korBigDigit bi = b[i];
        a[i] = bi - lo;
        if (bi < lo) ++hi;
        borrow = hi;
    }
    return static_cast<korBigDigit>(borrow);
}
