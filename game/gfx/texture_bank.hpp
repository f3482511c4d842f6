#pragma once
// Texture banks: the game's .tib files, and the same format already loaded into EE memory. A bank
// is a chain of records (magic 0xBEC3), each bringing an optional CLUT transfer and an optional
// image transfer into GS memory.

#include "game/machine/gs_memory.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace mr {

// The magic of a bank record (u16 at +2).
inline constexpr std::uint16_t kBankMagic = 0xBEC3;

// One image transfer of a bank: its GS destination and where its pixel data lies in the bank's
// bytes. An absent transfer is all zero.
struct TextureTransfer {
    std::uint32_t dbp = 0;  // destination block, relative to the base block given at upload
    std::uint32_t dbw = 0;
    std::uint32_t psm = 0;
    std::uint32_t dsax = 0;
    std::uint32_t dsay = 0;
    std::uint32_t rrw = 0;
    std::uint32_t rrh = 0;
    std::uint32_t data_offset = 0;  // offset of the pixel data in the bank (header offset + 16)
    std::uint32_t data_size = 0;    // bytes of pixel data
};

struct TextureBankRecord {
    std::uint32_t offset = 0;     // file offset of the record
    std::uint32_t image_psm = 0;  // the record's low 6 bits: format of the image
    TextureTransfer clut;
    TextureTransfer image;
};

class TextureBank {
public:
    // Copies the bytes (a .tib file, or a bank copied out of EE memory) and parses the record chain.
    // Throws std::runtime_error "texture bank truncated", "texture bank: record without the 0xBEC3
    // magic" or "texture bank: transfer data past the end".
    explicit TextureBank(std::span<const std::uint8_t> bytes);

    // One transfer header at header_offset of the bank, checked to lie in it with its data. The
    // low 6 bits of the header's first field go to `psm` and `dbw` is 16, as a CLUT transfer reads;
    // an image transfer takes those bits as its DBW and the record's PSM instead.
    static TextureTransfer parse_transfer(std::span<const std::uint8_t> bank, std::uint64_t header_offset);

    // Writes every record's CLUT transfer at clut_base + DBP and its image transfer at
    // image_base + DBP, records in order and the CLUT first; transfers of zero width or height are
    // skipped. The errors of GsMemory::upload pass through.
    void upload(GsMemory& gs, std::uint32_t image_base, std::uint32_t clut_base) const;

    // The blocks `upload` writes at these base blocks.
    GsBlockSet written_blocks(std::uint32_t image_base, std::uint32_t clut_base) const;

    const std::vector<TextureBankRecord>& records() const { return records_; }
    std::span<const std::uint8_t> bytes() const { return {bytes_.data(), bytes_.size()}; }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<TextureBankRecord> records_;
};

}  // namespace mr
