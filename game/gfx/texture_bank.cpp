#include "game/gfx/texture_bank.hpp"

#include <stdexcept>

namespace mr {

namespace {

constexpr std::uint16_t kRecordMagic = 0xBEC3;

inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

[[noreturn]] void truncated() { throw std::runtime_error("texture bank truncated"); }

}  // namespace

TextureTransfer TextureBank::parse_transfer(std::span<const std::uint8_t> bank, std::uint64_t header_offset) {
    if (header_offset > bank.size() || bank.size() - header_offset < 16) truncated();
    const std::uint8_t* h = bank.data() + header_offset;
    TextureTransfer t;
    t.psm = le16(h + 0) & 0x3Fu;
    t.dbw = 16;
    t.dbp = le16(h + 2) & 0x3FFFu;
    t.dsax = le16(h + 4);
    t.dsay = le16(h + 6);
    t.rrw = le16(h + 8) & 0xFFFu;
    t.rrh = le16(h + 10) & 0xFFFu;
    t.data_size = le32(h + 12);
    if (header_offset + 16 + t.data_size > bank.size())
        throw std::runtime_error("texture bank: transfer data past the end");
    t.data_offset = static_cast<std::uint32_t>(header_offset + 16);
    return t;
}

TextureBank::TextureBank(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {
    const std::span<const std::uint8_t> bank{bytes_.data(), bytes_.size()};
    const std::uint64_t size = bank.size();
    if (size < 4) truncated();

    // Offsets only move forward (each is added to the record's own offset), so the walk ends.
    std::uint64_t r = 0;
    for (;;) {
        const std::uint8_t* rec = bank.data() + r;
        if (le16(rec + 2) != kRecordMagic) throw std::runtime_error("texture bank: record without the 0xBEC3 magic");
        if (size - r < 16) truncated();

        TextureBankRecord record;
        record.offset = static_cast<std::uint32_t>(r);
        record.image_psm = le16(rec) & 0x3Fu;
        const std::uint32_t clut_offset = le32(rec + 4);
        const std::uint32_t image_offset = le32(rec + 8);
        const std::uint32_t next_offset = le32(rec + 12);
        if (clut_offset != 0) record.clut = parse_transfer(bank, r + clut_offset);
        if (image_offset != 0) {
            record.image = parse_transfer(bank, r + image_offset);
            record.image.dbw = record.image.psm;
            record.image.psm = record.image_psm;
        }
        records_.push_back(record);

        if (next_offset == 0) break;
        r += next_offset;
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
    for (const TextureBankRecord& record : records_) {
        put(record.clut, clut_base);
        put(record.image, image_base);
    }
}

}  // namespace mr
