/*
 * Encodes an image as PNG without compressing it. png_bytes lays out the filtered rows, wraps them
 * in a zlib stream of stored blocks and puts that between the header and end chunks; write_png
 * saves the result. The output therefore depends only on the size and the pixels' colour bytes.
 */
#include "tests/support/png_writer.hpp"

#include "common/crc32.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>

namespace mr::test {

namespace {

// PNG integers and the Adler-32 trailer are big-endian, unlike the stored block lengths.
void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// The length counts the data alone, while the CRC covers the type and the data; start therefore
// marks the place after the length.
void chunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

std::vector<std::uint8_t> png_bytes(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& pixels) {
    if (pixels.size() != std::size_t{width} * height) throw std::invalid_argument("png_bytes: pixel count");
    // The raw rows: filter byte 0, then R, G, B per pixel.
    std::vector<std::uint8_t> raw;
    raw.reserve(std::size_t{height} * (1 + 3 * std::size_t{width}));
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[std::size_t{y} * width + x];
            // Red is the lowest byte of the pixel word; the top byte, alpha, is dropped.
            raw.insert(raw.end(), {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                   static_cast<std::uint8_t>(p >> 16)});
        }
    }
    // zlib: header, stored blocks of at most 65,535 bytes, Adler-32.
    std::vector<std::uint8_t> z = {0x78, 0x01};
    // A stored block's length field has 16 bits, so 70,000 raw bytes become blocks of 65,535 and
    // 4,465. The at == 0 test lets an image without rows still get its one final, empty block.
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        // Length, then its complement, both low byte first.
        z.insert(z.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        if (last) break;
    }
    // The checksum runs over the raw rows, not the block headers. A single zero byte leaves a = 1
    // and b = 1, stored as 0x00010001.
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put_be32(z, b << 16 | a);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put_be32(header, width);
    put_be32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

void write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
               const std::vector<std::uint32_t>& pixels) {
    const std::vector<std::uint8_t> bytes = png_bytes(width, height, pixels);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also ends up here, since the stream stays in its failed state through the
    // write.
    if (!f) throw std::runtime_error("write_png: cannot write " + path.string());
}

}  // namespace mr::test
