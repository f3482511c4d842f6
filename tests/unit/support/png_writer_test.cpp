// The PNG writer: a file any viewer reads, checked by taking it apart again: the signature, each
// chunk's CRC, the header's fields, and the pixels back out of the stored deflate blocks with the
// Adler-32 of the rows.
#include "common/crc32.hpp"
#include "tests/support/png_writer.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace mr {
namespace {

// Reads four bytes with the highest first, as PNG and zlib store their numbers: 00 00 00 0D gives
// 13. at() throws past the end, so a truncated file fails the test instead of reading stray
// memory.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 | std::uint32_t{b.at(at + 2)} << 8 |
           b.at(at + 3);
}

// The chunks by type (each type once here), each CRC checked.
std::map<std::string, std::vector<std::uint8_t>> chunks(const std::vector<std::uint8_t>& png) {
    std::map<std::string, std::vector<std::uint8_t>> out;
    std::size_t at = 8;
    while (at < png.size()) {
        const std::uint32_t n = be32(png, at);
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        // The CRC covers the type and the data but not the length, hence 4 + n bytes from at + 4.
        EXPECT_EQ(be32(png, at + 8 + n), crc32(png.data() + at + 4, 4 + n)) << type;
        out[type].assign(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                         png.begin() + static_cast<std::ptrdiff_t>(at + 8 + n));
        // Length, type and CRC take 12 bytes around the data, so the 13-byte IHDR at 8 puts the
        // next chunk at 33.
        at += 12 + n;
    }
    EXPECT_EQ(at, png.size());
    return out;
}

// The bytes of a zlib stream of stored blocks, its Adler-32 checked.
std::vector<std::uint8_t> inflate_stored(const std::vector<std::uint8_t>& z) {
    std::vector<std::uint8_t> out;
    // The two header bytes, read as one number, must divide by 31: 0x7801 is 30721, or 31 * 991.
    EXPECT_EQ((z.at(0) * 256u + z.at(1)) % 31u, 0u) << "zlib header check";
    std::size_t at = 2;
    for (bool last = false; !last;) {
        // Bit 0 marks the last block, and bits 1 and 2 are 0 for a stored one. A stored block ends
        // on a byte boundary, so the next header starts a fresh byte.
        last = (z.at(at) & 1) != 0;
        EXPECT_EQ(z.at(at) & 6, 0) << "stored block";
        // The length is little-endian, unlike the closing checksum, and is followed by its bitwise
        // complement.
        const std::size_t n = z.at(at + 1) | z.at(at + 2) << 8;
        EXPECT_EQ(n ^ 0xFFFFu, static_cast<std::size_t>(z.at(at + 3) | z.at(at + 4) << 8));
        out.insert(out.end(), z.begin() + static_cast<std::ptrdiff_t>(at + 5),
                   z.begin() + static_cast<std::ptrdiff_t>(at + 5 + n));
        at += 5 + n;
    }
    // The checksum runs over the unpacked bytes, without the block headers.
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t c : out) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(be32(z, at), b << 16 | a);
    EXPECT_EQ(at + 4, z.size());
    return out;
}

TEST(PngWriter, TheFileTakesApartIntoTheSamePixels) {
    // Small (one block) and large (rows past one stored block's 65,535 bytes).
    for (const auto& [w, h] : {std::pair<std::uint32_t, std::uint32_t>{3, 2}, {200, 150}}) {
        // 3 by 2 gives 2 * 10 = 20 row bytes; 200 by 150 gives 150 * 601 = 90,150, which needs a
        // second stored block.
        std::vector<std::uint32_t> pixels(std::size_t{w} * h);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) | 0xFF000000u;
        const std::vector<std::uint8_t> png = test::png_bytes(w, h, pixels);
        ASSERT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
                  (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
        const auto c = chunks(png);
        ASSERT_EQ(c.size(), 3u);
        const std::vector<std::uint8_t>& ihdr = c.at("IHDR");
        ASSERT_EQ(ihdr.size(), 13u);
        EXPECT_EQ(be32(ihdr, 0), w);
        EXPECT_EQ(be32(ihdr, 4), h);
        // Eight bits a sample, colour type 2 (RGB), and no interlacing.
        EXPECT_EQ(std::vector<std::uint8_t>(ihdr.begin() + 8, ihdr.end()), (std::vector<std::uint8_t>{8, 2, 0, 0, 0}));
        EXPECT_TRUE(c.at("IEND").empty());

        const std::vector<std::uint8_t> rows = inflate_stored(c.at("IDAT"));
        ASSERT_EQ(rows.size(), std::size_t{h} * (1 + 3 * std::size_t{w})) << w;
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::size_t row = std::size_t{y} * (1 + 3 * std::size_t{w});
            EXPECT_EQ(rows[row], 0) << "filter of row " << y;
            for (std::uint32_t x = 0; x < w; ++x) {
                // Red is the lowest byte and comes first in the file; the top byte is not written.
                // 0xFF332211 gives 11, 22, 33.
                const std::uint32_t p = pixels[std::size_t{y} * w + x];
                for (std::size_t k = 0; k < 3; ++k)
                    ASSERT_EQ(rows[row + 1 + 3 * x + k], static_cast<std::uint8_t>(p >> (8 * k))) << x << ", " << y;
            }
        }
    }
}

TEST(PngWriter, APixelCountThatIsNotTheImagesIsRefused) {
    EXPECT_THROW(test::png_bytes(4, 4, std::vector<std::uint32_t>(15)), std::invalid_argument);
}

}  // namespace
}  // namespace mr
