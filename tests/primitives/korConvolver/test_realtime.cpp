// The audio entries allocate nothing, for every size, both precisions, call
// lengths above and below the block, channel-count changes and half rate.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "primitives/korConvolver/korcFFTConvolver.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "kit/korAllocCounter.h"

namespace {

// The suite shares one temporary directory and one stereo impulse file, written before its first
// test and removed after its last.
class Realtime : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the generated name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/kor_conv_rt_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        std::vector<float> h(2 * 3000);
        for (int i = 0; i < 3000; ++i) {
            // Interleaved stereo: the left starts at 0.8, then alternates -0.2 and 0.2; the right
            // is 0.1 on every fifth frame and 0 between.
            h[2 * i] = (i == 0 ? 0.8f : 0.2f) * (i % 2 ? -1.0f : 1.0f);
            h[2 * i + 1] = 0.1f * (i % 5 == 0);
        }
        kormmFileHandling f(dir + "ir.wav", KORMM_KIND_RIFF, true);
        ASSERT_TRUE(f.writeFloatWave(h.data(), 3000, 2, 44100));
    }
    static void TearDownTestSuite() {
        // The file goes first, since rmdir removes only an empty directory.
        std::remove((dir + "ir.wav").c_str());
        rmdir(dir.c_str());
    }

public:
    // Public because allocationsWhileProcessing, a free function, reads it.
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
    // Counting starts only here, after creation, loading and the test's own buffers, which may
    // allocate.
    korAllocationCounter counter;
    // 10000 is the full length of a and b. Alternating one and two channels changes the channel
    // count at every call.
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
    // The count is read before conv and the vectors are destroyed.
    return static_cast<long>(counter.count());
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
    // Without a working counter, the zeros expected above would prove nothing.
    ASSERT_TRUE(korAllocationCountingWorks());
    korAllocationCounter counter;
    auto* p = new std::vector<int>(100);
    delete p;
    // At least two: the vector object and its storage for 100 ints.
    EXPECT_GE(counter.count(), 2);
}
