/*
 * Checks the big number functions against slow schoolbook versions written here on plain vectors
 * of 32-bit digits, lowest digit first. A division is verified by rebuilding the dividend from
 * quotient and remainder, a product by refMul, and an exponentiation by refModExp. The last of
 * these builds on bigMod and bigModMult, so a mistake in either can surface as an exponentiation
 * failure. The generator seeds are fixed, so a reported iteration can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "primitives/korAudioPlugin/presets/korBigNum.h"

namespace {

using Num = std::vector<korBigDigit>;

// Fills the low digits and leaves the rest up to total at zero, which gives values shorter than
// their storage. digits must not exceed total.
Num randomNum(std::mt19937& rng, int digits, int total) {
    Num a(static_cast<size_t>(total), 0);
    for (int i = 0; i < digits; ++i) a[static_cast<size_t>(i)] = rng();
    return a;
}

// Reference product of two digit strings of any lengths.
Num refMul(const Num& a, const Num& b) {
    Num r(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < b.size(); ++j) {
            // Cannot overflow: the largest product plus two largest digits is exactly 2^64 - 1.
            const uint64_t t = static_cast<uint64_t>(a[i]) * b[j] + r[i + j] + carry;
            r[i + j] = static_cast<korBigDigit>(t);
            carry = t >> 32;
        }
        // Earlier rows end one digit lower, so this place is still zero and a plain assignment is
        // enough.
        r[i + b.size()] = static_cast<korBigDigit>(carry);
    }
    return r;
}

// Keeps the length of a and drops a last carry. The division check loses nothing by that, because
// a correct quotient * divisor + remainder fits the dividend's digits.
Num refAdd(Num a, const Num& b) {
    uint64_t carry = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const uint64_t t = static_cast<uint64_t>(a[i]) + (i < b.size() ? b[i] : 0) + carry;
        a[i] = static_cast<korBigDigit>(t);
        carry = t >> 32;
    }
    return a;
}

// Missing high digits count as zero, so a product of n + m digits can equal a dividend of n
// digits.
bool sameValue(const Num& a, const Num& b) {
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if ((i < a.size() ? a[i] : 0) != (i < b.size() ? b[i] : 0)) return false;
    return true;
}

// b^e mod d by plain square and multiply over bigModMult.
Num refModExp(const Num& b, const Num& e, const Num& d, int m) {
    Num t(static_cast<size_t>(m), 0), base(static_cast<size_t>(m), 0);
    t[0] = 1;
    bigMod(base.data(), b.data(), m, d.data(), m);
    // Runs from the top bit down; leading zero bits just square 1. For e = 5, binary 101, t goes
    // b, b^2, b^4 * b.
    for (int i = static_cast<int>(e.size()) * 32 - 1; i >= 0; --i) {
        bigModMult(t.data(), t.data(), t.data(), d.data(), m);
        if ((e[static_cast<size_t>(i / 32)] >> (i % 32)) & 1u) bigModMult(t.data(), t.data(), base.data(), d.data(), m);
    }
    return t;
}

}  // namespace

TEST(BigNum, EdgeCases) {
    // 130 bytes are two more than 32 digits hold, so the two leading, most significant bytes must
    // drop out.
    std::vector<uint8_t> bytes(130);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    Num a(32);
    bigDecode(a.data(), 32, bytes.data(), 130);
    std::vector<uint8_t> back(128);
    bigEncode(back.data(), 128, a.data(), 32);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes.begin() + 2));

    // Encoding 33 digits into 128 bytes must leave out the top digit, so no byte of 0xDEADBEEF may
    // appear.
    Num wide(33, 0x11111111u);
    wide[32] = 0xDEADBEEFu;
    bigEncode(back.data(), 128, wide.data(), 33);
    for (uint8_t b : back) EXPECT_EQ(b, 0x11);

    // Short strings: the top digit takes the bytes that are left; leading zeros on encode.
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    // Starts as all ones so that s[2] == 0 proves that decoding clears the digits it has no bytes
    // for.
    Num s(3, 0xFFFFFFFFu);
    bigDecode(s.data(), 3, five, 5);
    EXPECT_EQ(s[0], 0x02030405u);
    EXPECT_EQ(s[1], 0x01u);
    EXPECT_EQ(s[2], 0u);
    uint8_t seven[7];
    bigEncode(seven, 7, s.data(), 3);
    const uint8_t expect7[7] = {0, 0, 1, 2, 3, 4, 5};
    EXPECT_EQ(0, std::memcmp(seven, expect7, 7));

    Num zero(4, 0);
    EXPECT_EQ(bigDigits(zero.data(), 4), 0);
    EXPECT_TRUE(bigZero(zero.data(), 4));
    EXPECT_EQ(bigDigitBits(0), 0);
    EXPECT_EQ(bigDigitBits(1), 1);
    EXPECT_EQ(bigDigitBits(0x80000000u), 32);
    EXPECT_EQ(bigCmp(wide.data(), wide.data(), 33), 0);

    Num one(4, 0), exp0(4, 0), mod(4, 0), out(4, 0);
    mod[0] = 1000003;
    one[0] = 12345;
    bigModExp(out.data(), one.data(), exp0.data(), 4, mod.data(), 4);
    EXPECT_EQ(out[0], 1u);
    mod[0] = 1000000;  // even modulus takes the windowed path
    bigModExp(out.data(), one.data(), exp0.data(), 4, mod.data(), 4);
    EXPECT_EQ(out[0], 1u);

    // A shift by a whole digit is refused and y keeps its 7s. By one bit, 0x80000001 becomes 2 and
    // passes its top bit up, giving 1 * 2 + 1 = 3.
    Num x{0x80000001u, 0x1u}, y(2, 7);
    EXPECT_EQ(bigLShift(y.data(), x.data(), 32, 2), 0u);
    EXPECT_EQ(y[0], 7u);
    EXPECT_EQ(bigLShift(y.data(), x.data(), 1, 2), 0u);
    EXPECT_EQ(y[0], 2u);
    EXPECT_EQ(y[1], 3u);
    EXPECT_EQ(bigRShift(y.data(), x.data(), 1, 2), 0x80000000u);
    EXPECT_EQ(y[0], 0xC0000000u);

    // Division by zero must leave both results untouched, hence the marker value 9.
    Num q(2, 9), r(2, 9), dz(2, 0);
    bigDiv(q.data(), r.data(), x.data(), 2, dz.data(), 2);
    EXPECT_EQ(q, Num(2, 9));
    EXPECT_EQ(r, Num(2, 9));
}

TEST(BigNum, ArithmeticMatchesReference) {
    std::mt19937 rng(42);
    for (int iter = 0; iter < 300; ++iter) {
        const int m = 1 + static_cast<int>(rng() % KOR_BIG_MAX_DIGITS);
        const int n = 1 + static_cast<int>(rng() % KOR_BIG_MAX_DOUBLE);
        Num c = randomNum(rng, n, n), d = randomNum(rng, 1 + static_cast<int>(rng() % m), m);
        // A zero divisor would leave q and r unset and make bigDigits return 0, turning the index
        // below into -1.
        if (bigZero(d.data(), m)) d[0] = 1;
        if (iter % 7 == 0) d[static_cast<size_t>(bigDigits(d.data(), m) - 1)] = 0xFFFFFFFFu;  // top digit all ones
        Num q(static_cast<size_t>(n)), r(static_cast<size_t>(m));
        bigDiv(q.data(), r.data(), c.data(), n, d.data(), m);
        // A remainder below d together with q * d + r == c admits just one pair of q and r, so the
        // two checks prove the division.
        EXPECT_LT(bigCmp(r.data(), d.data(), m), 0);
        EXPECT_TRUE(sameValue(refAdd(refMul(q, d), r), c)) << "iteration " << iter;

        const int k = 1 + static_cast<int>(rng() % KOR_BIG_MAX_DIGITS);
        Num a = randomNum(rng, k, k), b = randomNum(rng, 1 + static_cast<int>(rng() % k), k), p(2 * static_cast<size_t>(k));
        bigMult(p.data(), a.data(), b.data(), k);
        EXPECT_TRUE(sameValue(p, refMul(a, b)));

        Num s(static_cast<size_t>(k)), back(static_cast<size_t>(k));
        // Taking b away again borrows exactly when the sum carried: for one digit, 0xFFFFFFFF + 2
        // gives 1 with carry 1, and 1 - 2 gives 0xFFFFFFFF with borrow 1.
        const korBigDigit carry = bigAdd(s.data(), a.data(), b.data(), k);
        EXPECT_EQ(bigSub(back.data(), s.data(), b.data(), k), carry);
        EXPECT_EQ(back, a);

        korBigDigit prod[2];
        const korBigDigit u = rng(), v = rng();
        bigDigitMult(prod, u, v);
        EXPECT_EQ((static_cast<uint64_t>(prod[1]) << 32) | prod[0], static_cast<uint64_t>(u) * v);
    }
}

TEST(BigNum, ModExpBothPathsMatchSquareAndMultiply) {
    std::mt19937 rng(7);
    for (int iter = 0; iter < 120; ++iter) {
        const int m = 1 + static_cast<int>(rng() % 32);
        Num d = randomNum(rng, m, m);
        if (d[static_cast<size_t>(m - 1)] == 0) d[static_cast<size_t>(m - 1)] = 1;
        d[0] = (iter % 2) ? (d[0] | 1u) : (d[0] & ~1u);  // odd: Montgomery path, even: windows
        const int n = 1 + static_cast<int>(rng() % 4);
        Num b = randomNum(rng, m, m), e = randomNum(rng, n, n), a(static_cast<size_t>(m));
        bigModExp(a.data(), b.data(), e.data(), n, d.data(), m);
        EXPECT_EQ(a, refModExp(b, e, d, m)) << "iteration " << iter << " digits " << m;
    }
}
