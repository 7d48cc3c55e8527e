// Block enciphering of module blocks: RSA private-key enciphering with
// PKCS #1 v1.5 block type 1 and public-key deciphering, over keys of up to
// 1024 bits; plus the MD5 digest of a text as Base64.
#pragma once
#include <cstdint>
#include <string>

constexpr int KOR_RSA_MAX_MODULUS_BITS = 1024;
constexpr int KOR_RSA_MAX_MODULUS_LEN = 128;
constexpr int KOR_RSA_MAX_PRIME_LEN = 64;

// Numbers are unsigned big-endian byte strings, right-aligned with leading
// zero bytes; bits is the modulus length in bits in the machine's byte order.
struct R_RSA_PUBLIC_KEY {
    uint16_t bits;
    uint8_t modulus[KOR_RSA_MAX_MODULUS_LEN];
    uint8_t exponent[KOR_RSA_MAX_MODULUS_LEN];
};
static_assert(sizeof(R_RSA_PUBLIC_KEY) == 258);

struct R_RSA_PRIVATE_KEY {
    uint16_t bits;
    uint8_t modulus[KOR_RSA_MAX_MODULUS_LEN];
    uint8_t publicExponent[KOR_RSA_MAX_MODULUS_LEN];
    uint8_t exponent[KOR_RSA_MAX_MODULUS_LEN];
    uint8_t prime[2][KOR_RSA_MAX_PRIME_LEN];
    uint8_t primeExponent[2][KOR_RSA_MAX_PRIME_LEN];
    uint8_t coefficient[KOR_RSA_MAX_PRIME_LEN];  // prime[1]^-1 mod prime[0]
};
static_assert(sizeof(R_RSA_PRIVATE_KEY) == 706);

// Status codes of the block routines.
constexpr int KOR_RSA_OK = 0;
constexpr int KOR_RSA_DATA_ERROR = 1025;
constexpr int KOR_RSA_KEY_ERROR = 1028;
constexpr int KOR_RSA_LEN_ERROR = 1030;

// Modulus length in bytes of a key record: bits / 8 rounded up, or 0 when the
// record cannot be used (no key, more than 1024 bits, or a modulus that does
// not fit its bit length).
int korRsaModulusLen(const R_RSA_PUBLIC_KEY& key);
int korRsaModulusLen(const R_RSA_PRIVATE_KEY& key);

// One block each way. The private operation works through the Chinese
// remainder theorem with the stored primes (in either order) and falls back to
// the private exponent when they do not belong to the modulus.
int korRsaPrivateEncrypt(uint8_t* out, int* outLen, const uint8_t* in, int inLen, const R_RSA_PRIVATE_KEY& key);
int RSAPublicDecrypt(uint8_t* out, int* outLen, const uint8_t* in, int inLen, const R_RSA_PUBLIC_KEY& key);

struct korMD5Context {
    uint32_t state[4];
    uint32_t count[2];  // bit count, low word first
    uint8_t buffer[64];
};
void korMD5Init(korMD5Context& ctx);
void korMD5Update(korMD5Context& ctx, const uint8_t* data, size_t length);
void korMD5Final(uint8_t digest[16], korMD5Context& ctx);

// Encodes count (1..3) bytes of group into 4 characters, "=" padded.
void korBase64Encode(const uint8_t* group, char out[4], int32_t count);
// New NUL-terminated Base64 text (release with delete[]); null for a negative length.
char* korBase64EncodeToBuffer(const uint8_t* data, int32_t length);

class korRSA {
public:
    korRSA();
    virtual ~korRSA();
    korRSA(const korRSA&) = delete;
    korRSA& operator=(const korRSA&) = delete;

    void setPublicKey(const R_RSA_PUBLIC_KEY* key);
    void setPrivateKey(const R_RSA_PRIVATE_KEY* key);

    // Block length k of the public key, or of the private key when no public
    // key is set; 0 when neither can be used.
    int32_t getBlockSize() const;
    // ceil(size / (k - 11)) * k; 0 for 0, for a negative size, for an unusable
    // key and for a result beyond int32.
    int32_t getEncryptedSize(int32_t plainSize) const;

    // New buffers (release with delete[]), or null with *outSize 0.
    uint8_t* privateEncryptBlocks(const uint8_t* data, int32_t size, int32_t* outSize);
    uint8_t* publicDecryptBlocks(const uint8_t* data, int32_t size, int32_t* outSize);
    bool privateEncryptBlock(const uint8_t* chunk, int32_t length, uint8_t* out, int32_t* outLength);
    // out must hold k - 11 bytes.
    bool publicDecryptBlock(const uint8_t* block, int32_t length, uint8_t* out, int32_t* outLength);

    // Base64 of the MD5 digest of the text; the 16 digest bytes go to digest16 when given.
    std::string digestText(const char* text, uint8_t* digest16 = nullptr);

private:
    R_RSA_PUBLIC_KEY m_publicKey;
    R_RSA_PRIVATE_KEY m_privateKey;
    korMD5Context m_md5;
};
