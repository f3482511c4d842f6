#pragma once
// Builds texture banks (.tib files, and the same bytes as they lie in EE memory) for tests: a chain
// of records with the 0xBEC3 magic, each with an optional CLUT transfer and image transfer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace mr::test {

// One transfer header with its pixel data (packed as GsMemory::upload takes it).
struct TibTransfer {
    std::uint16_t format = 0;  // low 6 bits: the CLUT's PSM in a CLUT header, the DBW in an image header
    std::uint16_t dbp = 0;
    std::uint16_t dsax = 0;
    std::uint16_t dsay = 0;
    std::uint16_t rrw = 0;  // low 12 bits the width; the high 4 bits as the caller sets them
    std::uint16_t rrh = 0;
    std::vector<std::uint8_t> data;
    std::optional<std::uint32_t>
        size_field;  // the header's data size, when it should differ from data.size()
};

struct TibRecord {
    std::uint16_t psm = 0;  // the image's PSM (low 6 bits of the record's first field)
    std::uint16_t magic = 0xBEC3;
    std::optional<TibTransfer> clut;
    std::optional<TibTransfer> image;
    std::optional<std::uint32_t>
        next_field;  // the next-record offset, when it should differ from the layout's
};

// A transfer header (format, DBP, width, height; at DSAX 0, DSAY 0) with `bytes` bytes of pixel data,
// byte i being first + 7i.
TibTransfer tib_transfer(std::uint16_t format, std::uint16_t dbp, std::uint16_t width, std::uint16_t height,
                         std::size_t bytes, std::uint8_t first = 0);

// Lays the records out one after another, each 16-byte header followed by its CLUT transfer and its
// image transfer and padded to a multiple of 16 bytes; each record's next offset points at the
// following record and the last one's is 0, unless the record says otherwise. The offset of each
// record in the result is appended to record_offsets when given.
std::vector<std::uint8_t> build_texture_bank(const std::vector<TibRecord>& records,
                                             std::vector<std::uint32_t>* record_offsets = nullptr);

// Packs 4-bit indices two to a byte, the first of each pair in the low nibble.
std::vector<std::uint8_t> pack_nibbles(const std::vector<std::uint8_t>& indices);

}  // namespace mr::test
