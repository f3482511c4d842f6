/*
 * Parses a bank's chain of records once, at construction, then replays the transfers into GS
 * memory or reports the blocks they cover. Each transfer keeps an offset into the bank's own copy
 * of the bytes; its range is checked during parsing, and uploading relies on that check. Uploading
 * and block reporting add the same bases to the same records, so they must change together.
 */
#include "game/gfx/texture_bank.hpp"

#include "common/le_bytes.hpp"

#include <stdexcept>

namespace mr {

namespace {

constexpr std::uint16_t kRecordMagic = 0xBEC3;

[[noreturn]] void truncated() { throw std::runtime_error("texture bank truncated"); }

}  // namespace

TextureTransfer TextureBank::parse_transfer(std::span<const std::uint8_t> bank, std::uint64_t header_offset) {
    if (header_offset > bank.size() || bank.size() - header_offset < 16) truncated();
    const std::uint8_t* h = bank.data() + header_offset;
    TextureTransfer t;
    t.psm = load_le16(h + 0) & 0x3Fu;
    t.dbw = 16;
    t.dbp = load_le16(h + 2) & 0x3FFFu;
    t.dsax = load_le16(h + 4);
    t.dsay = load_le16(h + 6);
    t.rrw = load_le16(h + 8) & 0xFFFu;
    t.rrh = load_le16(h + 10) & 0xFFFu;
    t.data_size = load_le32(h + 12);
    // The sum is 64-bit, so a huge data_size cannot wrap past the test; in a 100-byte bank a
    // header at 80 may carry at most 4 bytes.
    if (header_offset + 16 + t.data_size > bank.size())
        throw std::runtime_error("texture bank: transfer data past the end");
    t.data_offset = static_cast<std::uint32_t>(header_offset + 16);
    return t;
}

TextureBank::TextureBank(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {
    const std::span<const std::uint8_t> bank{bytes_.data(), bytes_.size()};
    const std::uint64_t size = bank.size();
    // Four bytes reach the magic at +2; the other 12 header bytes are required only after it
    // matches.
    if (size < 4) truncated();

    // Offsets only move forward (each is added to the record's own offset), so the walk ends.
    std::uint64_t r = 0;
    for (;;) {
        const std::uint8_t* rec = bank.data() + r;
        if (load_le16(rec + 2) != kRecordMagic)
            throw std::runtime_error("texture bank: record without the 0xBEC3 magic");
        if (size - r < 16) truncated();

        TextureBankRecord record;
        record.offset = static_cast<std::uint32_t>(r);
        record.image_psm = load_le16(rec) & 0x3Fu;
        const std::uint32_t clut_offset = load_le32(rec + 4);
        const std::uint32_t image_offset = load_le32(rec + 8);
        const std::uint32_t next_offset = load_le32(rec + 12);
        // Offsets count from the record's start; 0 means absent and leaves the all-zero transfer,
        // which `upload` skips.
        if (clut_offset != 0) record.clut = parse_transfer(bank, r + clut_offset);
        if (image_offset != 0) {
            record.image = parse_transfer(bank, r + image_offset);
            // The width must be taken before psm is overwritten: a header field of 4 under record
            // format 0x13 gives dbw 4 and psm 0x13.
            record.image.dbw = record.image.psm;
            record.image.psm = record.image_psm;
        }
        records_.push_back(record);

        if (next_offset == 0) break;
        r += next_offset;
        // Landing on or past the end closes the chain just as a zero offset does, while a
        // remainder of 1 to 3 bytes throws.
        if (r >= size) break;
        if (size - r < 4) truncated();
    }
}

void TextureBank::upload(GsMemory& gs, std::uint32_t image_base, std::uint32_t clut_base) const {
    const auto put = [&](const TextureTransfer& t, std::uint32_t base) {
        if (t.rrw == 0 || t.rrh == 0) return;
        gs.upload(base + t.dbp, t.dbw, t.psm, t.dsax, t.dsay, t.rrw, t.rrh,
                  std::span<const std::uint8_t>(bytes_.data() + t.data_offset, t.data_size));
    };
    // Order matters where transfers overlap: the later one wins.
    for (const TextureBankRecord& record : records_) {
        put(record.clut, clut_base);
        put(record.image, image_base);
    }
}

GsBlockSet TextureBank::written_blocks(std::uint32_t image_base, std::uint32_t clut_base) const {
    GsBlockSet blocks;
    const auto mark = [&](const TextureTransfer& t, std::uint32_t base) {
        GsMemory::mark_blocks(blocks, base + t.dbp, t.dbw, t.psm, t.dsax, t.dsay, t.rrw, t.rrh);
    };
    for (const TextureBankRecord& record : records_) {
        mark(record.clut, clut_base);
        mark(record.image, image_base);
    }
    return blocks;
}

}  // namespace mr
