/*
 * Compares crc32 with the well-known check value for "123456789" and with reference_crc32 over
 * pseudo-random bytes from a fixed seed, so each run sees the same data.
 */
#include "common/crc32.hpp"
#include "tests/support/zip_builder.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace {

using mr::crc32;

TEST(Crc32Test, MatchesTheBitwiseDefinition) {
    EXPECT_EQ(crc32("123456789", 9, 0), 0xCBF43926u);
    EXPECT_EQ(crc32("", 0, 0), 0u);
    std::mt19937 rng(5);
    std::string data(10003, '\0');  // room for the longest piece behind its unaligned start
    for (auto& c : data) c = static_cast<char>(rng());
    for (const std::size_t n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 1000u, 9999u}) {
        const std::string_view part(data.data() + 3, n);  // unaligned start
        EXPECT_EQ(crc32(part.data(), part.size(), 0), mr::test::reference_crc32(part)) << n;
        // In two pieces.
        const std::uint32_t first = crc32(part.data(), n / 2, 0);
        // The first piece's result seeds the second; for n = 1 the first piece is empty and hands
        // on 0.
        EXPECT_EQ(crc32(part.data() + n / 2, n - n / 2, first), mr::test::reference_crc32(part)) << n;
    }
}

}  // namespace
