/*
 * Checks that integers and floating-point values survive little-endian encoding, and that a byte
 * reader stays failed after its first refused read.
 */
#include <gtest/gtest.h>

#include "primitives/sessionlog/korBytes.h"

TEST(korBytes, LittleEndianRoundTripOfEveryWidth) {
    uint8_t b[8] = {};
    korPutLE<int32_t>(b, -2);
    EXPECT_EQ(b[0], 0xFE);
    EXPECT_EQ(b[3], 0xFF);
    EXPECT_EQ(korGetLE<int32_t>(b), -2);
    korPutLE<uint16_t>(b, 0x1234);
    EXPECT_EQ(b[0], 0x34);
    EXPECT_EQ(b[1], 0x12);
    korPutLE<double>(b, 1.5);
    EXPECT_EQ(korGetLE<double>(b), 1.5);
    korPutLE<float>(b, -0.25f);
    EXPECT_EQ(korGetLE<float>(b), -0.25f);
}

TEST(korBytes, ReaderRefusesToReadPastTheEnd) {
    const uint8_t data[6] = {1, 0, 0, 0, 2, 0};
    korByteReader r(data, sizeof data);
    EXPECT_EQ(r.get<int32_t>(), 1);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.get<int32_t>(), 0);  // only two bytes left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.get<uint8_t>(), 0);  // stays failed
    // The refused four-byte read at offset 4 consumed nothing, and the later one-byte read would
    // have fitted but fails too, so the position stays at 4.
    EXPECT_EQ(r.position(), 4u);
    // A null buffer counts as empty whatever length is claimed.
    korByteReader empty(nullptr, 100);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_FALSE(empty.skip(1));
}
