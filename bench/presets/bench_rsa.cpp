// Enciphering throughput of module blocks, and the cost of one private-key
// block next to openssl's own 1024-bit private-key operation on this machine
// (counters "openssl_us" and "x_openssl" when the openssl tool is present).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/presets/korRSA.h"
#include "primitives/korAudioPlugin/presets/korRSAKeyFile.h"

namespace {

const korRsaKeyTable& keys() {
    static korRsaKeyTable table;
    // The function-local static loads the file once, on the first call. The result is dropped on
    // purpose: after a failed load the benchmarks find no key 7 and skip themselves with an error.
    static const bool loaded = korLoadRsaKeyFile(KOR_BENCH_TEST_KEY, table);
    (void)loaded;
    return table;
}

// Microseconds per 1024-bit private-key operation of "openssl speed"; 0 when unavailable.
double opensslSignMicroseconds() {
    // Runs the tool once per process and keeps the answer, since the benchmark library may call a
    // benchmark function several times while it settles the iteration count, and each run of the
    // tool takes seconds.
    static const double us = [] {
        std::FILE* p = popen("openssl speed -seconds 2 rsa1024 2>/dev/null", "r");
        if (!p) return 0.0;
        char line[512];
        double result = 0.0;
        while (std::fgets(line, sizeof line, p)) {
            double sign = 0, verify = 0;
            // Only a line with both times counts, so headings and other output are passed over.
            // The first time is the private-key one, in seconds: "0.000080s" gives 80
            // microseconds.
            if (std::sscanf(line, "rsa 1024 bits %lfs %lfs", &sign, &verify) == 2) result = sign * 1e6;
        }
        pclose(p);
        return result;
    }();
    return us;
}

std::vector<uint8_t> plainBlock(size_t n) {
    std::vector<uint8_t> v(n);
    // The cast wraps modulo 256, giving 7, 138, 13 and so on. As 131 is odd, all 256 byte values
    // occur before the pattern repeats, and every run enciphers the same data.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 131 + 7);
    return v;
}

void BM_PrivateKeyBlock(benchmark::State& state) {
    const R_RSA_PRIVATE_KEY* key = keys().findPrivate(7);
    if (!key) {
        state.SkipWithError("test key missing");
        return;
    }
    korRSA rsa;
    rsa.setPrivateKey(key);
    const auto plain = plainBlock(117);
    // Room for one 1024-bit block: 1024 / 8 = 128 bytes.
    uint8_t out[128];
    int32_t len = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rsa.privateEncryptBlock(plain.data(), 117, out, &len);
        benchmark::DoNotOptimize(out);
    }
    // Timed by hand because the ratio below needs the figure here. It is taken before the openssl
    // run, so that the seconds spent there don't count.
    const double ours = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours;
    const double theirs = opensslSignMicroseconds();
    // Zero means no openssl figure: both counters are then left out, which also avoids dividing by
    // zero. With 160 us here and 80 us there, x_openssl is 2.
    if (theirs > 0) {
        state.counters["openssl_us"] = theirs;
        state.counters["x_openssl"] = ours / theirs;
    }
}
BENCHMARK(BM_PrivateKeyBlock)->Unit(benchmark::kMicrosecond);

void BM_EncipherModuleBlock(benchmark::State& state) {
    const R_RSA_PRIVATE_KEY* key = keys().findPrivate(7);
    if (!key) {
        state.SkipWithError("test key missing");
        return;
    }
    korRSA rsa;
    rsa.setPrivateKey(key);
    const auto plain = plainBlock(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        int32_t size = 0;
        uint8_t* out = rsa.privateEncryptBlocks(plain.data(), static_cast<int32_t>(plain.size()), &size);
        benchmark::DoNotOptimize(out);
        // Each call hands over a new array, so its allocation and release are part of the measured
        // time.
        delete[] out;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EncipherModuleBlock)->Arg(256)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_DecipherModuleBlock(benchmark::State& state) {
    const R_RSA_PRIVATE_KEY* key = keys().findPrivate(7);
    const R_RSA_PUBLIC_KEY* pub = keys().findPublic(7);
    if (!key || !pub) {
        state.SkipWithError("test key missing");
        return;
    }
    korRSA enc;
    enc.setPrivateKey(key);
    const auto plain = plainBlock(static_cast<size_t>(state.range(0)));
    int32_t cipherSize = 0;
    // Enciphered once, outside the timed loop, with the private half of key 7; the loop undoes it
    // with the public half.
    uint8_t* cipher = enc.privateEncryptBlocks(plain.data(), static_cast<int32_t>(plain.size()), &cipherSize);
    korRSA dec;
    dec.setPublicKey(pub);
    for (auto _ : state) {
        int32_t size = 0;
        uint8_t* out = dec.publicDecryptBlocks(cipher, cipherSize, &size);
        benchmark::DoNotOptimize(out);
        delete[] out;
    }
    delete[] cipher;
    // Counts plain bytes, not cipherSize, so the rate compares directly with the enciphering
    // benchmark's.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecipherModuleBlock)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace
