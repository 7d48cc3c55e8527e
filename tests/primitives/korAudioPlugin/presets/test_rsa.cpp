/*
 * Tests enciphering in blocks with a private key and deciphering with the public one: round trips,
 * refused input and keys, key files, and agreement with openssl. The helpers encipher and decipher
 * set up a fresh korRSA for each call and hold its result in a Buffer, so no key carries over
 * between calls. Tests of the fixture work on copies of key 7, which they may damage at will. The
 * openssl and installed key tests are skipped where the program or the folder is not given.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "kit/korCapture.h"
#include "presetTestUtil.h"
#include "primitives/korAudioPlugin/presets/korBigNum.h"
#include "primitives/korAudioPlugin/presets/korRSA.h"
#include "primitives/korAudioPlugin/presets/korRSAKeyFile.h"

using namespace kortest;

namespace {

// Owns an array made with new[] and frees it when the scope ends, also when an assertion leaves
// the test early. One Buffer per array, as each destructor deletes its pointer.
struct Buffer {
    uint8_t* p = nullptr;
    int32_t size = 0;
    ~Buffer() { delete[] p; }
    std::vector<uint8_t> bytes() const { return p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>(); }
};

std::vector<uint8_t> encipher(const R_RSA_PRIVATE_KEY& key, const std::vector<uint8_t>& plain) {
    korRSA rsa;
    rsa.setPrivateKey(&key);
    Buffer b;
    b.p = rsa.privateEncryptBlocks(plain.data(), static_cast<int32_t>(plain.size()), &b.size);
    return b.bytes();
}

// A null result and an empty one both come back as an empty vector; isNull tells them apart. A
// null result must also set the size to 0.
std::vector<uint8_t> decipher(const R_RSA_PUBLIC_KEY& key, const std::vector<uint8_t>& cipher, bool* isNull = nullptr) {
    korRSA rsa;
    rsa.setPublicKey(&key);
    Buffer b;
    b.p = rsa.publicDecryptBlocks(cipher.data(), static_cast<int32_t>(cipher.size()), &b.size);
    if (isNull) *isNull = b.p == nullptr;
    if (!b.p) {
        EXPECT_EQ(b.size, 0);
    }
    return b.bytes();
}

class RsaTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can rely on both records
    // being filled.
    void SetUp() override {
        ASSERT_TRUE(korLoadRsaKeyFile(testKeyPath(), table));
        ASSERT_NE(table.findPrivate(7), nullptr);
        ASSERT_NE(table.findPublic(7), nullptr);
        priv = *table.findPrivate(7);
        pub = *table.findPublic(7);
    }
    korRsaKeyTable table;
    R_RSA_PRIVATE_KEY priv;
    R_RSA_PUBLIC_KEY pub;
};

}  // namespace

TEST_F(RsaTest, SizesAndRoundTrips) {
    korRSA rsa;
    rsa.setPrivateKey(&priv);
    EXPECT_EQ(rsa.getEncryptedSize(0), 0);
    // A 128-byte block gives 11 bytes to padding and 117 to data, so 118 bytes need a second
    // block.
    EXPECT_EQ(rsa.getEncryptedSize(1), 128);
    EXPECT_EQ(rsa.getEncryptedSize(117), 128);
    EXPECT_EQ(rsa.getEncryptedSize(118), 256);
    EXPECT_EQ(rsa.getEncryptedSize(-5), 0);
    // 2147483647 bytes would take 18354562 blocks, or 2349383936 bytes, more than the int32 result
    // can hold; 0 stands for that as well.
    EXPECT_EQ(rsa.getEncryptedSize(0x7FFFFFFF), 0);  // beyond int32

    for (size_t n : {1u, 116u, 117u, 118u, 1000u}) {
        const auto plain = randomBytes(n, static_cast<uint32_t>(n));
        const auto cipher = encipher(priv, plain);
        ASSERT_EQ(cipher.size(), static_cast<size_t>(rsa.getEncryptedSize(static_cast<int32_t>(n))));
        // Block type 1 pads with fixed 0xFF bytes and no random ones, so equal input gives equal
        // output.
        EXPECT_EQ(cipher, encipher(priv, plain)) << "block type 1 is deterministic";
        EXPECT_EQ(decipher(pub, cipher), plain) << n << " bytes";
    }
}

TEST_F(RsaTest, FailuresGiveNull) {
    const auto cipher = encipher(priv, randomBytes(200, 1));
    bool isNull = false;
    // The 200 plain bytes give 256 of cipher text. None of these sizes is a positive multiple of
    // 128, so each must be refused whole, with no partial result.
    for (size_t size : {0u, 127u, 129u, 255u}) {
        std::vector<uint8_t> part(cipher.begin(), cipher.begin() + static_cast<long>(size));
        decipher(pub, part, &isNull);
        EXPECT_TRUE(isNull) << size;
    }
    // Plain data given as cipher text, and a cipher text of another key pair.
    std::vector<uint8_t> plainAsCipher = randomBytes(256, 2);
    // A small first byte keeps the first block below the modulus, so it is not refused merely for
    // being too large.
    plainAsCipher[0] = 0x10;
    {
        korLogCapture log;
        decipher(pub, plainAsCipher, &isNull);
        EXPECT_TRUE(isNull);
        EXPECT_EQ(log.count(KOR_LOG_WARNING, "RSAPublicDecrypt fails. Is data block not encrypted?"), 1);
    }
    R_RSA_PUBLIC_KEY other = pub;
    // The exponent field is big-endian: its last three bytes now read 3, so the padding does not
    // come out right and the result is null.
    other.exponent[127] = 3;
    other.exponent[126] = 0;
    other.exponent[125] = 0;
    decipher(other, cipher, &isNull);
    EXPECT_TRUE(isNull);

    // Blocks that carry only empty chunks.
    korRSA rsa;
    rsa.setPrivateKey(&priv);
    // Two well formed blocks without any data: the total is zero bytes, which is reported as null,
    // not as an empty buffer.
    std::vector<uint8_t> empties(256);
    int32_t len = 0;
    ASSERT_TRUE(rsa.privateEncryptBlock(nullptr, 0, empties.data(), &len));
    ASSERT_TRUE(rsa.privateEncryptBlock(nullptr, 0, empties.data() + 128, &len));
    decipher(pub, empties, &isNull);
    EXPECT_TRUE(isNull);

    Buffer b;
    b.p = rsa.privateEncryptBlocks(nullptr, 10, &b.size);
    EXPECT_EQ(b.p, nullptr);
    EXPECT_EQ(b.size, 0);
}

TEST_F(RsaTest, UnusableKeysAreRefused) {
    // No key, too long a bit length for the record, too short for padding,
    // and a modulus longer than its bit length: nothing is written out of bounds.
    const auto plain = randomBytes(50, 3);
    R_RSA_PRIVATE_KEY none{};
    R_RSA_PRIVATE_KEY tooLong = priv;
    // 2048 bits would need 256 bytes of modulus where the record has 128.
    tooLong.bits = 2048;
    R_RSA_PRIVATE_KEY tooShort = priv;
    // 88 bits make an 11-byte block, which the padding fills completely.
    tooShort.bits = 88;
    R_RSA_PRIVATE_KEY lying = priv;
    lying.bits = 1000;
    R_RSA_PRIVATE_KEY shortModulus = priv;  // 1016 bits claimed as 1024
    // Moves the modulus down by one byte and clears the top one, so its value has eight bits fewer
    // than the record says.
    std::memmove(shortModulus.modulus + 1, priv.modulus, 127);
    shortModulus.modulus[0] = 0;
    for (const auto* key : {&none, &tooLong, &tooShort, &lying, &shortModulus}) {
        korRSA rsa;
        rsa.setPrivateKey(key);
        // The size query refuses the key too, so a caller that asks for the size first gets 0
        // instead of a length that would never be filled.
        EXPECT_EQ(rsa.getEncryptedSize(50), 0);
        Buffer b;
        b.p = rsa.privateEncryptBlocks(plain.data(), 50, &b.size);
        EXPECT_EQ(b.p, nullptr);
        EXPECT_EQ(b.size, 0);
    }
    // Primes that do not make up the modulus: the private exponent is used.
    R_RSA_PRIVATE_KEY noPrimes = priv;
    // The primes are just a shortcut to the same power modulo the modulus, so the bytes must not
    // change when it cannot be taken.
    std::memset(noPrimes.prime, 0, sizeof noPrimes.prime);
    EXPECT_EQ(encipher(noPrimes, plain), encipher(priv, plain));
}

TEST_F(RsaTest, KeyFiles) {
    // A private key file fills both tables: findPublic(3) works although no public file was read.
    const auto good = korMakeRsaKeyFile(3, priv);
    korRsaKeyTable t;
    EXPECT_TRUE(korParseRsaKeyFile(good.data(), good.size(), t));
    ASSERT_NE(t.findPrivate(3), nullptr);
    EXPECT_EQ(0, std::memcmp(t.findPrivate(3), &priv, sizeof priv));
    EXPECT_EQ(0, std::memcmp(t.findPublic(3), &pub, sizeof pub));
    EXPECT_EQ(t.findPublic(4), nullptr);

    const auto pubFile = korMakeRsaKeyFile(5, pub);
    EXPECT_TRUE(korParseRsaKeyFile(pubFile.data(), pubFile.size(), t));
    EXPECT_EQ(t.findPrivate(5), nullptr);
    EXPECT_NE(t.findPublic(5), nullptr);

    // One byte less and one byte more are both refused, so the length has to match exactly.
    auto shorter = good;
    shorter.pop_back();
    auto longer = good;
    longer.push_back(0);
    auto magic = good;
    magic[0] = 'X';
    auto kind = good;
    kind[12] = 1;  // says public, holds a private record
    korRsaKeyTable bad;
    for (const auto* f : {&shorter, &longer, &magic, &kind})
        EXPECT_FALSE(korParseRsaKeyFile(f->data(), f->size(), bad));
    // A refused file must add nothing, not even a half-read record.
    EXPECT_TRUE(bad.publicKeys.empty());
    EXPECT_TRUE(bad.privateKeys.empty());

    ScratchDir dir;
    writeFile(dir.file("a.key"), good);
    writeFile(dir.file("b.key"), shorter);
    writeFile(dir.file("c.txt"), pubFile);
    korRsaKeyTable folder;
    // Of the three files one counts: b.key is damaged and gets skipped without failing the folder,
    // and c.txt is a valid key file with another extension.
    EXPECT_EQ(korLoadConfiguredKeys(dir.path(), folder), 1);  // the option names the folder
    EXPECT_NE(folder.findPrivate(3), nullptr);
}

namespace {

// q^-1 mod p for prime p, as p^(p-2)-style Fermat inverse over the record's fields.
void coefficientFor(uint8_t out[64], const uint8_t pField[64], const uint8_t qField[64]) {
    korBigDigit p[KOR_BIG_MAX_DIGITS] = {}, q[KOR_BIG_MAX_DIGITS] = {}, e[KOR_BIG_MAX_DIGITS] = {},
                two[KOR_BIG_MAX_DIGITS] = {}, r[KOR_BIG_MAX_DIGITS] = {};
    bigDecode(p, 16, pField, 64);
    bigDecode(q, 16, qField, 64);
    two[0] = 2;
    // The exponent is p - 2. For p = 7 and q = 5 this gives 5^5 = 3125, which is 3 modulo 7, and 5
    // * 3 = 15 leaves 1 as it should.
    bigSub(e, p, two, 16);
    bigModExp(r, q, e, 16, p, 16);
    bigEncode(out, 64, r, 16);
}

// Returns an empty vector when both openssl commands fail, which the callers' comparisons then
// catch. Input and signature files are overwritten on each call.
std::vector<uint8_t> opensslSign(const std::string& pem, const std::string& dir, const std::vector<uint8_t>& data) {
    writeFile(dir + "/in.bin", data);
    // pkeyutl takes raw input only up to hash sizes; rsautl takes any length.
    const std::string io = " -inkey " + pem + " -in " + dir + "/in.bin -out " + dir + "/sig.bin";
    if (run("openssl pkeyutl -sign -pkeyopt rsa_padding_mode:pkcs1" + io) != 0 && run("openssl rsautl -sign" + io) != 0)
        return {};
    return readFile(dir + "/sig.bin");
}

}  // namespace

TEST(RsaOpenssl, AgreesForSeveralKeySizesAndPrimeOrders) {
    if (!haveOpenssl()) GTEST_SKIP() << "openssl not installed";
    ScratchDir dir;
    // 777 and 1001 bits are not whole bytes: they round up to blocks of 98 and 126 bytes whose top
    // byte has a single used bit.
    for (int bits : {512, 777, 1001, 1024}) {
        SCOPED_TRACE(bits);
        const std::string pem = dir.file("k" + std::to_string(bits) + ".pem");
        R_RSA_PRIVATE_KEY key;
        ASSERT_TRUE(opensslKey(bits, pem, key));
        const R_RSA_PUBLIC_KEY pub = publicOf(key);
        const int k = (bits + 7) / 8;

        // The same key with the primes the other way round.
        R_RSA_PRIVATE_KEY swapped = key;
        // Each prime moves together with its exponent, and the coefficient is worked out anew
        // below because it is the inverse of the second prime modulo the first and so depends on
        // their order.
        std::memcpy(swapped.prime[0], key.prime[1], 64);
        std::memcpy(swapped.prime[1], key.prime[0], 64);
        std::memcpy(swapped.primeExponent[0], key.primeExponent[1], 64);
        std::memcpy(swapped.primeExponent[1], key.primeExponent[0], 64);
        coefficientFor(swapped.coefficient, swapped.prime[0], swapped.prime[1]);

        // k - 11 is the longest data one block can take.
        for (int len : {1, 20, k - 11}) {
            const auto data = randomBytes(static_cast<size_t>(len), static_cast<uint32_t>(bits + len));
            const auto theirs = opensslSign(pem, dir.path(), data);
            ASSERT_EQ(theirs.size(), static_cast<size_t>(k));
            korRSA rsa;
            rsa.setPrivateKey(&key);
            rsa.setPublicKey(&pub);
            std::vector<uint8_t> ours(static_cast<size_t>(k)), plain(static_cast<size_t>(k));
            int32_t outLen = 0;
            ASSERT_TRUE(rsa.privateEncryptBlock(data.data(), len, ours.data(), &outLen));
            EXPECT_EQ(outLen, k);
            EXPECT_EQ(ours, theirs) << "len " << len;
            rsa.setPrivateKey(&swapped);
            ASSERT_TRUE(rsa.privateEncryptBlock(data.data(), len, ours.data(), &outLen));
            EXPECT_EQ(ours, theirs) << "swapped primes, len " << len;

            ASSERT_TRUE(rsa.publicDecryptBlock(theirs.data(), k, plain.data(), &outLen));
            plain.resize(static_cast<size_t>(outLen));
            EXPECT_EQ(plain, data);
        }
        // Several blocks: each block is openssl's signature of its chunk.
        const auto data = randomBytes(static_cast<size_t>(2 * (k - 11) + 5), static_cast<uint32_t>(bits));
        const auto all = encipher(key, data);
        ASSERT_EQ(all.size(), static_cast<size_t>(3 * k));
        for (int i = 0; i < 3; ++i) {
            const size_t from = static_cast<size_t>(i * (k - 11));
            const size_t to = std::min(data.size(), from + static_cast<size_t>(k - 11));
            const std::vector<uint8_t> chunk(data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(to));
            EXPECT_EQ(std::vector<uint8_t>(all.begin() + i * k, all.begin() + (i + 1) * k),
                      opensslSign(pem, dir.path(), chunk));
        }
        EXPECT_EQ(decipher(pub, all), data);
    }
}

TEST(RsaInstalledKey, KeyOneIsShippedAndUsable) {
    const char* install = std::getenv("KESTRUNE_INSTALL_DIR");
    if (!install) GTEST_SKIP() << "no installation folder given";
    korRsaKeyTable table;
    // Exactly one key file is expected in the installed folder, and it must hold the private
    // record, from which the public one is filled too.
    EXPECT_EQ(korLoadRsaKeyFolder(korDefaultKeyFolder(install), table), 1);
    const R_RSA_PRIVATE_KEY* priv = table.findPrivate(1);
    const R_RSA_PUBLIC_KEY* pub = table.findPublic(1);
    ASSERT_NE(priv, nullptr);
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(priv->bits, 1024);
    // 300 bytes spread over three blocks, so joining the chunks is tested with this key as well.
    const auto plain = randomBytes(300, 5);
    EXPECT_EQ(decipher(*pub, encipher(*priv, plain)), plain);
}
