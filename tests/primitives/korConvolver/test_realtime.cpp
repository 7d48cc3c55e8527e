// The audio entries allocate nothing, for every size, both precisions, call
// lengths above and below the block, channel-count changes and half rate.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "primitives/korConvolver/korcFFTConvolver.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* countedAlloc(size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* countedAlignedAlloc(size_t n, std::align_val_t a) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    const size_t al = static_cast<size_t>(a);
    void* p = std::aligned_alloc(al, ((n ? n : 1) + al - 1) / al * al);
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(size_t n) { return countedAlloc(n); }
void* operator new[](size_t n) { return countedAlloc(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(size_t n, std::align_val_t a) { return countedAlignedAlloc(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return countedAlignedAlloc(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

class Realtime : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/kor_conv_rt_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        std::vector<float> h(2 * 3000);
        for (int i = 0; i < 3000; ++i) {
            h[2 * i] = (i == 0 ? 0.8f : 0.2f) * (i % 2 ? -1.0f : 1.0f);
            h[2 * i + 1] = 0.1f * (i % 5 == 0);
        }
        kormmFileHandling f(dir + "ir.wav", KORMM_KIND_RIFF, true);
        ASSERT_TRUE(f.writeFloatWave(h.data(), 3000, 2, 44100));
    }
    static void TearDownTestSuite() {
        std::remove((dir + "ir.wav").c_str());
        rmdir(dir.c_str());
    }

public:
    static std::string dir;
};
std::string Realtime::dir;

template <typename T, int B>
long allocationsWhileProcessing(int sizeClass, bool halfRate) {
    std::unique_ptr<Ux_fftconv<T, B>> conv(createFFTConvolver<T, B>(sizeClass));
    korcImpulseSettings s;
    std::strcpy(s.szFileName, "ir.wav");
    s.iUseFolder = KOR_TRUE;
    s.iHalfRate = halfRate ? KOR_TRUE : 0;
    s.fMix = 5.0f;
    conv->loadImpulse(44100.0f, &s, Realtime::dir);

    std::vector<T> a(10000, T(0.1)), b(10000, T(-0.1));
    T* ch[2] = {a.data(), b.data()};
    gAllocations = 0;
    gCounting = true;
    for (int count : {1, 37, 64, 512, 4097, 10000, 0, 3}) {
        conv->processBlock(ch, count, 1);
        conv->processBlock(ch, count, 2);
    }
    for (int i = 0; i < 3000; ++i) {
        conv->processSample(T(0.3), 0, 2);
        conv->processSample(T(0.3), 1, 2);
    }
    conv->setMix(3.0f);
    conv->setLowAdjust(4.0f);
    conv->setMidAdjust(-2.0f);
    conv->setHighAdjust(1.0f);
    conv->clear();
    conv->setActive(false);
    conv->processSample(T(1), 0, 1);
    conv->setActive(true);
    for (int i = 0; i < 2000; ++i) conv->processSample(T(0.3), 0, 1);
    conv->processBlock(ch, 777, 2);
    gCounting = false;
    return gAllocations.load();
}

}  // namespace

TEST_F(Realtime, NoAllocationInTheAudioEntries) {
    for (int sc = 7; sc <= 14; ++sc) {
        for (bool half : {false, true}) {
            EXPECT_EQ((allocationsWhileProcessing<float, 0>(sc, half)), 0) << sc << " half " << half;
            EXPECT_EQ((allocationsWhileProcessing<double, 1>(sc, half)), 0) << sc << " half " << half;
        }
    }
}

TEST_F(Realtime, TheCounterSeesAllocations) {
    gAllocations = 0;
    gCounting = true;
    auto* p = new std::vector<int>(100);
    gCounting = false;
    delete p;
    EXPECT_GE(gAllocations.load(), 2);
}
