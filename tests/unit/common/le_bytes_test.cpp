/*
 * Checks little-endian loads and stores against hand-laid bytes, starting one byte into each array
 * so that no access may rely on alignment.
 */
#include "common/le_bytes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

TEST(LeBytes, LoadsLowByteFirstAtAnyAlignment) {
    const std::array<std::uint8_t, 11> bytes{0xEE, 0x01, 0x02, 0x03, 0x04, 0x05,
                                             0x06, 0x07, 0x88, 0xFF, 0xEE};
    const std::uint8_t* p = bytes.data() + 1;  // odd address
    EXPECT_EQ(mr::load_le16(p), 0x0201u);
    EXPECT_EQ(mr::load_le32(p), 0x04030201u);
    EXPECT_EQ(mr::load_le64(p), 0x8807060504030201ull);
    // Bytes 8 and 9, 0x88 then 0xFF: their set top bits would expose sign extension.
    EXPECT_EQ(mr::load_le16(p + 7), 0xFF88u);
}

TEST(LeBytes, StoresMirrorLoadsAndTouchNothingElse) {
    std::array<std::uint8_t, 8> bytes{};
    // Bytes 0 and 7 must stay 0xAA, framing the six bytes written.
    bytes.fill(0xAA);
    mr::store_le32(bytes.data() + 1, 0xC0FFEE42u);
    mr::store_le16(bytes.data() + 5, 0xBEC3u);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 8>{0xAA, 0x42, 0xEE, 0xFF, 0xC0, 0xC3, 0xBE, 0xAA}));
    EXPECT_EQ(mr::load_le32(bytes.data() + 1), 0xC0FFEE42u);
    EXPECT_EQ(mr::load_le16(bytes.data() + 5), 0xBEC3u);
}

}  // namespace
