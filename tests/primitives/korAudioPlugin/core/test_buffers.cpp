// Aligned buffers and the plain-array entry points.
#include <gtest/gtest.h>

#include <cstdint>

#include "korTestModule.h"

// Tests korAlignedBuffer by itself, then the module entry points that take plain float or double
// arrays and use such buffers as work space. When the caller's sample type differs from the
// module's, samples are converted, processed and written back into the caller's arrays. The work
// buffers grow to the largest block seen and are then reused, so only a longer block may allocate.
TEST(AlignedBuffer, GrowsAlignedZeroedAndKeepsItsSamples) {
    korAlignedBuffer b;
    EXPECT_EQ(b.data<float>(), nullptr);
    EXPECT_TRUE(b.bOwned);
    ASSERT_TRUE(b.grow<double>(100));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data<double>()) % 32, 0u);
    EXPECT_EQ(b.size(), 100);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(b.data<double>()[i], 0.0);
    // Distinct values show whether growing carries the old samples over in their places.
    for (int i = 0; i < 100; ++i) b.data<double>()[i] = i;
    ASSERT_TRUE(b.grow<double>(50));  // never shrinks
    EXPECT_EQ(b.size(), 100);
    ASSERT_TRUE(b.grow<double>(1000));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data<double>()) % 32, 0u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(b.data<double>()[i], i);
    for (int i = 100; i < 1000; ++i) ASSERT_EQ(b.data<double>()[i], 0.0);
    b.release();
    EXPECT_EQ(b.size(), 0);
    EXPECT_EQ(b.pRaw, nullptr);
    // A released buffer counts as owned again.
    EXPECT_TRUE(b.bOwned);

    float outside[8] = {};
    b.borrow(outside, 8);
    // The array lives on the stack, so reallocating or freeing it would be invalid; grow has to
    // refuse and leave the pointer alone.
    EXPECT_FALSE(b.grow<float>(16));  // not owned: never grows
    EXPECT_EQ(b.data<float>(), outside);
    b.release();  // and never frees what it does not own
    EXPECT_EQ(b.data<float>(), nullptr);
}

TEST(PlainArrays, FloatCallerOnADoubleModule) {
    korTestEngine engine;
    korDoubleModule m(&engine);
    m.rec.gain = 2.0f;
    std::vector<float> l(1024), r(1024);
    for (int i = 0; i < 1024; ++i) {
        // The two channels differ in sign and pattern, so swapped or shifted samples would show.
        l[i] = 0.1f * static_cast<float>(i % 7);
        r[i] = -0.3f;
    }
    float* ch[2] = {l.data(), r.data()};
    m.processFloatBuffers(ch, 1024, 2);
    EXPECT_EQ(m.getWorkBuffers()[0].size(), 1024);
    EXPECT_EQ(m.getWorkBuffers()[1].size(), 1024);
    for (int i = 0; i < 1024; ++i) {
        // The expected value follows the same route as the sample: float widened to double,
        // doubled, then narrowed back.
        ASSERT_EQ(l[i], static_cast<float>(2.0 * static_cast<double>(0.1f * static_cast<float>(i % 7))));
        ASSERT_EQ(r[i], static_cast<float>(2.0 * static_cast<double>(-0.3f)));
    }
    // A shorter block allocates nothing.
    KOR_EXPECT_NO_ALLOCATION(m.processFloatBuffers(ch, 512, 2));
    EXPECT_EQ(m.getWorkBuffers()[0].size(), 1024);
    std::vector<float> l2(2048, 1.0f), r2(2048, 1.0f);
    float* ch2[2] = {l2.data(), r2.data()};
    m.processFloatBuffers(ch2, 2048, 2);
    EXPECT_EQ(m.getWorkBuffers()[0].size(), 2048);
    EXPECT_EQ(m.getWorkBuffers()[1].size(), 2048);
    // Sample 2047 lies beyond the earlier capacity of 1024, so it is right only if the whole
    // longer block was processed.
    EXPECT_EQ(l2[2047], 2.0f);
}

TEST(PlainArrays, OneChannelGrowsBothButTouchesOnlyItsOwn) {
    korTestEngine engine;
    korFloatModule m(&engine);
    m.rec.gain = 0.5f;
    std::vector<double> mono(300, 1.0);
    // There is just one pointer here, so reading ch[1] would run past the array even though both
    // work buffers grow.
    double* ch[1] = {mono.data()};
    m.processDoubleBuffers(ch, 300, 1);
    EXPECT_EQ(mono[299], 0.5);
    EXPECT_EQ(m.getWorkBuffers()[1].size(), 300);
    // Zero frames or no channels: nothing happens.
    m.processDoubleBuffers(ch, 0, 1);
    m.processDoubleBuffers(nullptr, 300, 1);
    // A further pass would have left 0.5 * 0.5 = 0.25.
    EXPECT_EQ(mono[0], 0.5);
}
