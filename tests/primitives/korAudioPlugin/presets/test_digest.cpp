/*
 * Checks korRSA's MD5 digests, as raw bytes and as Base64 text, and the Base64 encoders beneath.
 * Fixed known answers come first and need no tools; the last test compares with the openssl
 * program and is skipped where that is not installed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "presetTestUtil.h"
#include "primitives/korAudioPlugin/presets/korRSA.h"

using namespace kortest;

namespace {
std::string hex(const uint8_t* d, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}
}  // namespace

TEST(Digest, KnownDigests) {
    struct Case {
        const char* text;
        const char* md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // One object serves all texts, so state left over from a digest would spoil the next.
    korRSA rsa;
    for (const auto& c : cases) {
        uint8_t d[16];
        rsa.digestText(c.text, d);
        EXPECT_EQ(hex(d, 16), c.md5) << c.text;
    }
    // 16 bytes are five groups of three and one byte over: 5 * 4 + 4 = 24 characters, the last two
    // being padding.
    const std::string empty = rsa.digestText("");
    EXPECT_EQ(empty, "1B2M2Y8AsgTpgAmY7PhCfg==");
    EXPECT_EQ(empty.size(), 24u);
}

TEST(Digest, Base64) {
    const char* expect[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
    const std::string foobar = "foobar";
    for (int n = 0; n <= 6; ++n) {
        char* text = korBase64EncodeToBuffer(reinterpret_cast<const uint8_t*>(foobar.data()), n);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, expect[n]);
        delete[] text;
    }
    EXPECT_EQ(korBase64EncodeToBuffer(nullptr, -1), nullptr);
    // These bits split into the six-bit values 62, 63, 62, 63, the two characters outside letters
    // and digits.
    const uint8_t all[3] = {0xFB, 0xFF, 0xBF};
    char out[4];
    korBase64Encode(all, out, 3);
    EXPECT_EQ(std::string(out, 4), "+/+/");
}

TEST(Digest, AgreesWithOpenssl) {
    if (!haveOpenssl()) GTEST_SKIP() << "openssl not installed";
    ScratchDir dir;
    korRSA rsa;
    // MD5 adds at least nine bytes to fill 64-byte blocks: 55 bytes still fit one block, 56 need a
    // second; 119 and 120 do the same one block later.
    for (size_t n : {1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u, 5000u}) {
        auto bytes = randomBytes(n, static_cast<uint32_t>(n));
        // digestText takes a C string, so a zero byte would end it early while openssl read on.
        for (auto& b : bytes)
            if (b == 0) b = 'a';
        writeFile(dir.file("t.bin"), bytes);
        std::string out;
        ASSERT_EQ(run("openssl dgst -md5 -r " + dir.file("t.bin"), &out), 0);
        uint8_t d[16];
        const std::string text(bytes.begin(), bytes.end());
        rsa.digestText(text.c_str(), d);
        EXPECT_EQ(hex(d, 16), out.substr(0, 32)) << n;
        std::string b64;
        ASSERT_EQ(run("openssl dgst -md5 -binary " + dir.file("t.bin") + " | openssl base64", &b64), 0);
        EXPECT_EQ(rsa.digestText(text.c_str()) + "\n", b64);
    }
}
