#pragma once
// Test fixtures for the release archive reader and the inflater: raw deflate encoders (stored,
// fixed-Huffman and dynamic-Huffman blocks over greedy LZ77 matching) and a ZIP file builder whose
// fields can be overridden to make damaged or unsupported archives.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mr::test {

using Bytes = std::vector<std::uint8_t>;

// Bits packed least significant first, as deflate reads them.
class BitWriter {
public:
    void put(std::uint32_t value, int count);
    // A Huffman code of `length` bits, most significant code bit first.
    void put_code(std::uint32_t code, int length);
    void align_to_byte();
    void put_byte(std::uint8_t b);  // call only when aligned
    Bytes finish();

private:
    Bytes bytes_;
    std::uint32_t buffer_ = 0;
    int count_ = 0;
};

// One deflate stream for `data`; every block but the last has BFINAL 0. `block_size` splits the
// input into blocks (stored blocks are at most 65,535 bytes in any case).
Bytes deflate_stored(std::string_view data, std::size_t block_size = 65535);
Bytes deflate_fixed(std::string_view data, std::size_t block_size = 1u << 20);
Bytes deflate_dynamic(std::string_view data, std::size_t block_size = 1u << 16);

// Canonical Huffman codes (most significant bit first) for code lengths; 0 for length 0.
std::vector<std::uint32_t> canonical_codes(const std::vector<std::uint8_t>& lengths);

// Canonical code lengths (at most `max_bits`) for symbol frequencies; at least two symbols get a
// code whenever the alphabet has two, so the code is complete.
std::vector<std::uint8_t> huffman_lengths(const std::vector<std::uint32_t>& freqs, int max_bits);

struct ZipMember {
    ZipMember() = default;
    ZipMember(std::string n, std::string d = {}, std::uint16_t m = 0)
        : name(std::move(n)), data(std::move(d)), method(m) {}

    std::string name;
    std::string data;
    std::uint16_t method = 0;  // 0 stored, 8 deflated (dynamic blocks); other methods store `data` as is
    std::uint16_t flags = 0;
    std::optional<std::string> payload;  // compressed bytes to write instead of encoding `data`
    std::optional<std::uint32_t> crc32;
    std::optional<std::uint32_t> compressed_size;
    std::optional<std::uint32_t> uncompressed_size;
    std::optional<std::uint32_t> local_header_offset;
    std::string local_extra;    // extra field of the local header
    std::string central_extra;  // extra field of the directory entry
    std::string comment;        // file comment of the directory entry
};

struct ZipOptions {
    std::optional<std::uint16_t> disk_entries;  // end record: entries on this disk
    std::optional<std::uint16_t> total_entries;
    std::optional<std::uint32_t> directory_offset;
    std::optional<std::uint32_t> directory_size;  // end record: size of the central directory
    std::string comment;
};

Bytes build_zip(const std::vector<ZipMember>& members, const ZipOptions& options = {});

// CRC-32 (ZIP) computed bit by bit, independent of the code under test.
std::uint32_t reference_crc32(std::string_view data);

}  // namespace mr::test
