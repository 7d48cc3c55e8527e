#include "primitives/korAudioPlugin/presets/korRSA.h"

#include <cstring>
#include <limits>
#include <new>

#include "primitives/korAudioPlugin/presets/korBigNum.h"
#include "primitives/sessionlog/korLog.h"

namespace {

constexpr int kDigits = KOR_BIG_MAX_DIGITS;
constexpr int kPrimeDigits = KOR_RSA_MAX_PRIME_LEN / 4;      // 16

int modulusLen(uint16_t bits, const uint8_t* modulus) {
    if (bits == 0 || bits > KOR_RSA_MAX_MODULUS_BITS) return 0;
    korBigDigit n[kDigits];
    bigDecode(n, kDigits, modulus, KOR_RSA_MAX_MODULUS_LEN);
    const int nDigits = bigDigits(n, kDigits);
    if (nDigits == 0) return 0;
    const int nBits = 32 * (nDigits - 1) + bigDigitBits(n[nDigits - 1]);
    // The modulus must fill its last block byte: a larger one would not fit
    // the blocks, a smaller one could not take every padded block.
    const int len = (bits + 7) / 8;
    if ((nBits + 7) / 8 != len) return 0;
    return len;
}

// c^d mod n without the primes.
void plainPrivate(korBigDigit* out, const korBigDigit* c, const R_RSA_PRIVATE_KEY& key, const korBigDigit* n,
                  int nDigits) {
    korBigDigit d[kDigits];
    bigDecode(d, nDigits, key.exponent, KOR_RSA_MAX_MODULUS_LEN);
    bigModExp(out, c, d, nDigits, n, nDigits);
    bigWipe(d, sizeof d);
}

// The private-key operation on c < n, result in nDigits digits.
void privateOperation(korBigDigit* out, const korBigDigit* c, const R_RSA_PRIVATE_KEY& key, const korBigDigit* n,
                      int nDigits) {
    korBigDigit p[kDigits] = {}, q[kDigits] = {}, dP[kDigits] = {}, dQ[kDigits] = {}, qInv[kDigits] = {};
    bigDecode(p, kPrimeDigits, key.prime[0], KOR_RSA_MAX_PRIME_LEN);
    bigDecode(q, kPrimeDigits, key.prime[1], KOR_RSA_MAX_PRIME_LEN);
    bigDecode(dP, kPrimeDigits, key.primeExponent[0], KOR_RSA_MAX_PRIME_LEN);
    bigDecode(dQ, kPrimeDigits, key.primeExponent[1], KOR_RSA_MAX_PRIME_LEN);
    bigDecode(qInv, kPrimeDigits, key.coefficient, KOR_RSA_MAX_PRIME_LEN);
    const int pqDigits = kPrimeDigits;

    // The primes must make up the modulus and the coefficient invert q mod p;
    // records that do not hold them consistently use d directly.
    bool crt = !bigZero(p, pqDigits) && !bigZero(q, pqDigits);
    korBigDigit t[2 * kDigits] = {};
    if (crt) {
        bigMult(t, p, q, pqDigits);
        crt = bigDigits(t, 2 * pqDigits) <= nDigits && bigCmp(t, n, nDigits) == 0;
    }
    if (crt) {
        korBigDigit chk[kDigits];
        bigModMult(chk, qInv, q, p, pqDigits);
        crt = chk[0] == 1 && bigDigits(chk, pqDigits) == 1;
        bigWipe(chk, sizeof chk);
    }
    if (!crt) {
        plainPrivate(out, c, key, n, nDigits);
    } else {
        korBigDigit cP[kDigits], cQ[kDigits], m1[kDigits], m2[kDigits], h[kDigits];
        bigMod(cP, c, nDigits, p, pqDigits);
        bigMod(cQ, c, nDigits, q, pqDigits);
        bigModExp(m1, cP, dP, pqDigits, p, pqDigits);
        bigModExp(m2, cQ, dQ, pqDigits, q, pqDigits);
        // h = (m1 - m2) * qInv mod p; m2 is reduced mod p first, since q may be
        // the larger prime.
        bigMod(h, m2, pqDigits, p, pqDigits);
        if (bigCmp(m1, h, pqDigits) >= 0) {
            bigSub(h, m1, h, pqDigits);
        } else {
            bigSub(h, h, m1, pqDigits);
            bigSub(h, p, h, pqDigits);
        }
        bigModMult(h, h, qInv, p, pqDigits);
        bigMult(t, h, q, pqDigits);  // < n
        korBigDigit wide[2 * kDigits] = {};
        bigAssign(wide, m2, pqDigits);
        bigAdd(t, t, wide, 2 * pqDigits);
        bigAssignZero(out, nDigits);
        bigAssign(out, t, nDigits < 2 * pqDigits ? nDigits : 2 * pqDigits);
        bigWipe(cP, sizeof cP);
        bigWipe(cQ, sizeof cQ);
        bigWipe(m1, sizeof m1);
        bigWipe(m2, sizeof m2);
        bigWipe(h, sizeof h);
    }
    bigWipe(t, sizeof t);
    bigWipe(p, sizeof p);
    bigWipe(q, sizeof q);
    bigWipe(dP, sizeof dP);
    bigWipe(dQ, sizeof dQ);
    bigWipe(qInv, sizeof qInv);
}

}  // namespace

int korRsaModulusLen(const R_RSA_PUBLIC_KEY& key) { return modulusLen(key.bits, key.modulus); }
int korRsaModulusLen(const R_RSA_PRIVATE_KEY& key) { return modulusLen(key.bits, key.modulus); }

int korRsaPrivateEncrypt(uint8_t* out, int* outLen, const uint8_t* in, int inLen, const R_RSA_PRIVATE_KEY& key) {
    *outLen = 0;
    const int m = korRsaModulusLen(key);
    if (m == 0) return KOR_RSA_KEY_ERROR;
    if (inLen < 0 || inLen + 11 > m) return KOR_RSA_LEN_ERROR;

    uint8_t block[KOR_RSA_MAX_MODULUS_LEN];
    block[0] = 0;
    block[1] = 1;
    const int pad = m - inLen - 3;
    std::memset(block + 2, 0xFF, static_cast<size_t>(pad));
    block[2 + pad] = 0;
    if (inLen) std::memcpy(block + m - inLen, in, static_cast<size_t>(inLen));

    korBigDigit c[kDigits], n[kDigits], r[kDigits];
    bigDecode(c, kDigits, block, m);
    bigDecode(n, kDigits, key.modulus, KOR_RSA_MAX_MODULUS_LEN);
    const int nDigits = bigDigits(n, kDigits);
    int status = KOR_RSA_OK;
    if (bigCmp(c, n, kDigits) >= 0) {
        status = KOR_RSA_DATA_ERROR;
    } else {
        privateOperation(r, c, key, n, nDigits);
        bigEncode(out, m, r, nDigits);
        *outLen = m;
    }
    bigWipe(block, sizeof block);
    bigWipe(c, sizeof c);
    bigWipe(r, sizeof r);
    return status;
}

int RSAPublicDecrypt(uint8_t* out, int* outLen, const uint8_t* in, int inLen, const R_RSA_PUBLIC_KEY& key) {
    *outLen = 0;
    const int m = korRsaModulusLen(key);
    if (m == 0) return KOR_RSA_KEY_ERROR;
    if (inLen < 0 || inLen > m) return KOR_RSA_LEN_ERROR;

    korBigDigit c[kDigits], n[kDigits], e[kDigits], r[kDigits];
    bigDecode(c, kDigits, in, inLen);
    bigDecode(n, kDigits, key.modulus, KOR_RSA_MAX_MODULUS_LEN);
    bigDecode(e, kDigits, key.exponent, KOR_RSA_MAX_MODULUS_LEN);
    const int nDigits = bigDigits(n, kDigits);
    const int eDigits = bigDigits(e, kDigits);
    if (bigCmp(c, n, kDigits) >= 0) return KOR_RSA_DATA_ERROR;
    bigModExp(r, c, e, eDigits, n, nDigits);

    uint8_t block[KOR_RSA_MAX_MODULUS_LEN];
    bigEncode(block, m, r, nDigits);
    int status = KOR_RSA_OK;
    if (block[0] != 0 || block[1] != 1) {
        status = KOR_RSA_DATA_ERROR;
    } else {
        int i = 2;
        while (i < m - 1 && block[i] == 0xFF) ++i;
        if (block[i] != 0) {
            status = KOR_RSA_DATA_ERROR;
        } else {
            const int len = m - i - 1;
            if (len + 11 > m) {
                status = KOR_RSA_DATA_ERROR;
            } else {
                if (len) std::memcpy(out, block + i + 1, static_cast<size_t>(len));
                *outLen = len;
            }
        }
    }
    bigWipe(block, sizeof block);
    bigWipe(r, sizeof r);
    return status;
}

// ---- MD5 (RFC 1321) ----

namespace {

inline uint32_t rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

void md5Transform(uint32_t state[4], const uint8_t block[64]) {
    static const uint32_t K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                              5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                              4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                              6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = static_cast<uint32_t>(block[4 * i]) | (static_cast<uint32_t>(block[4 * i + 1]) << 8) |
               (static_cast<uint32_t>(block[4 * i + 2]) << 16) | (static_cast<uint32_t>(block[4 * i + 3]) << 24);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        const uint32_t tmp = d;
        d = c;
        c = b;
        b = b + rotl(a + f + K[i] + x[g], S[i]);
        a = tmp;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void korMD5Init(korMD5Context& ctx) {
    ctx.state[0] = 0x67452301u;
    ctx.state[1] = 0xefcdab89u;
    ctx.state[2] = 0x98badcfeu;
    ctx.state[3] = 0x10325476u;
    ctx.count[0] = ctx.count[1] = 0;
    std::memset(ctx.buffer, 0, sizeof ctx.buffer);
}

void korMD5Update(korMD5Context& ctx, const uint8_t* data, size_t length) {
    size_t index = (ctx.count[0] >> 3) & 63u;
    const uint64_t bits = (static_cast<uint64_t>(ctx.count[1]) << 32 | ctx.count[0]) + (static_cast<uint64_t>(length) << 3);
    ctx.count[0] = static_cast<uint32_t>(bits);
    ctx.count[1] = static_cast<uint32_t>(bits >> 32);
    size_t i = 0;
    const size_t part = 64 - index;
    if (length >= part) {
        std::memcpy(ctx.buffer + index, data, part);
        md5Transform(ctx.state, ctx.buffer);
        for (i = part; i + 63 < length; i += 64) md5Transform(ctx.state, data + i);
        index = 0;
    }
    if (length > i) std::memcpy(ctx.buffer + index, data + i, length - i);
}

void korMD5Final(uint8_t digest[16], korMD5Context& ctx) {
    uint8_t bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<uint8_t>(ctx.count[0] >> (8 * i));
        bits[i + 4] = static_cast<uint8_t>(ctx.count[1] >> (8 * i));
    }
    static const uint8_t padding[64] = {0x80};
    const size_t index = (ctx.count[0] >> 3) & 63u;
    const size_t padLen = index < 56 ? 56 - index : 120 - index;
    korMD5Update(ctx, padding, padLen);
    korMD5Update(ctx, bits, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(ctx.state[i] >> (8 * j));
    bigWipe(&ctx, sizeof ctx);
}

// ---- Base64 ----

void korBase64Encode(const uint8_t* group, char out[4], int32_t count) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const uint8_t b0 = group[0];
    const uint8_t b1 = count > 1 ? group[1] : 0;
    const uint8_t b2 = count > 2 ? group[2] : 0;
    out[0] = alphabet[b0 >> 2];
    out[1] = alphabet[((b0 & 3) << 4) | (b1 >> 4)];
    out[2] = count < 2 ? '=' : alphabet[((b1 & 15) << 2) | (b2 >> 6)];
    out[3] = count < 3 ? '=' : alphabet[b2 & 63];
}

char* korBase64EncodeToBuffer(const uint8_t* data, int32_t length) {
    if (length < 0 || (length > 0 && !data)) return nullptr;
    const size_t size = static_cast<size_t>(length) * 4 / 3 + 8;
    char* out = new (std::nothrow) char[size]();
    if (!out) return nullptr;
    char* w = out;
    for (int32_t i = 0; i < length; i += 3, w += 4) {
        const int32_t count = length - i < 3 ? length - i : 3;
        korBase64Encode(data + i, w, count);
    }
    return out;
}

// ---- korRSA ----

korRSA::korRSA() {
    std::memset(&m_publicKey, 0, sizeof m_publicKey);
    std::memset(&m_privateKey, 0, sizeof m_privateKey);
    korMD5Init(m_md5);
}

korRSA::~korRSA() {
    bigWipe(&m_privateKey, sizeof m_privateKey);
    bigWipe(&m_md5, sizeof m_md5);
}

void korRSA::setPublicKey(const R_RSA_PUBLIC_KEY* key) {
    if (key) std::memcpy(&m_publicKey, key, sizeof m_publicKey);
    else std::memset(&m_publicKey, 0, sizeof m_publicKey);
}

void korRSA::setPrivateKey(const R_RSA_PRIVATE_KEY* key) {
    if (key) std::memcpy(&m_privateKey, key, sizeof m_privateKey);
    else bigWipe(&m_privateKey, sizeof m_privateKey);
}

int32_t korRSA::getBlockSize() const {
    return m_publicKey.bits != 0 ? korRsaModulusLen(m_publicKey) : korRsaModulusLen(m_privateKey);
}

namespace {
int32_t encryptedSize(int32_t plainSize, int k) {
    if (plainSize <= 0 || k <= 11) return 0;
    const int64_t count = (static_cast<int64_t>(plainSize) + (k - 11) - 1) / (k - 11);
    const int64_t size = count * k;
    return size > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(size);
}
}  // namespace

int32_t korRSA::getEncryptedSize(int32_t plainSize) const { return encryptedSize(plainSize, getBlockSize()); }

bool korRSA::privateEncryptBlock(const uint8_t* chunk, int32_t length, uint8_t* out, int32_t* outLength) {
    int len = 0;
    const int status = korRsaPrivateEncrypt(out, &len, chunk, length, m_privateKey);
    *outLength = len;
    return status == KOR_RSA_OK;
}

bool korRSA::publicDecryptBlock(const uint8_t* block, int32_t length, uint8_t* out, int32_t* outLength) {
    int len = 0;
    const int status = RSAPublicDecrypt(out, &len, block, length, m_publicKey);
    *outLength = len;
    if (status != KOR_RSA_OK) {
        *outLength = 0;
        KOR_LOG(KOR_LOG_WARNING, "RSAPublicDecrypt fails. Is data block not encrypted?");
        return false;
    }
    return true;
}

uint8_t* korRSA::privateEncryptBlocks(const uint8_t* data, int32_t size, int32_t* outSize) {
    *outSize = 0;
    if (!data || size <= 0) return nullptr;
    // The private key's own block length, so blocks always fit their slots.
    const int k = korRsaModulusLen(m_privateKey);
    const int32_t total = encryptedSize(size, k);
    if (total == 0) return nullptr;
    const int32_t piece = k - 11;
    const int32_t count = total / k;
    uint8_t* out = new (std::nothrow) uint8_t[static_cast<size_t>(total)];
    if (!out) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t offset = i * piece;
        const int32_t len = size - offset < piece ? size - offset : piece;
        int32_t written = 0;
        if (!privateEncryptBlock(data + offset, len, out + static_cast<size_t>(i) * k, &written) || written != k) {
            delete[] out;
            return nullptr;
        }
    }
    *outSize = total;
    return out;
}

uint8_t* korRSA::publicDecryptBlocks(const uint8_t* data, int32_t size, int32_t* outSize) {
    *outSize = 0;
    const int k = korRsaModulusLen(m_publicKey);
    if (!data || size <= 0 || k <= 11 || size % k != 0) return nullptr;
    const int32_t count = size / k;
    uint8_t* out = new (std::nothrow) uint8_t[static_cast<size_t>(count) * (k - 11)]();
    if (!out) return nullptr;
    int32_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t len = 0;
        // Chunks are joined where the previous one ended.
        if (!publicDecryptBlock(data + static_cast<size_t>(i) * k, k, out + total, &len)) {
            delete[] out;
            return nullptr;
        }
        total += len;
    }
    if (total == 0) {
        delete[] out;
        return nullptr;
    }
    *outSize = total;
    return out;
}

std::string korRSA::digestText(const char* text, uint8_t* digest16) {
    korMD5Init(m_md5);
    if (text) korMD5Update(m_md5, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    uint8_t digest[16];
    korMD5Final(digest, m_md5);
    if (digest16) std::memcpy(digest16, digest, sizeof digest);
    char* b64 = korBase64EncodeToBuffer(digest, 16);
    std::string result = b64 ? b64 : "";
    delete[] b64;
    return result;
}
