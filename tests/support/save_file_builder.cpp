/*
 * Lays out save files and card tables byte by byte. The two factories fill the fields of a plain
 * file, which a test may then change; build() joins header and payload, taking size and CRC from
 * the payload unless they were overridden, and write() stores that same image. CardTableBuilder
 * edits its own byte table in place and returns itself, so that calls chain.
 */
#include "tests/support/save_file_builder.hpp"

#include "tests/support/le_bytes.hpp"
#include "tests/support/zip_builder.hpp"

#include <fstream>
#include <string_view>

namespace mr::test {

namespace {

constexpr std::size_t kSaveFileHeader = 32;
// The table's areas adjoin for 15 slots: sums start at 15 * 8 = 120, rows at 120 + 15 * 4 = 180,
// the campaign block at 180 + 15 * 12 = 360, and it ends at 360 + 2432 = 2792. A slot must
// therefore be 0..14.
constexpr std::size_t kSumOffset = 120;
constexpr std::size_t kRowOffset = 180;
constexpr std::size_t kCampaignOffset = 360;
constexpr std::size_t kCampaignSize = 2432;

// A linear congruential sequence in wrapping 32-bit arithmetic, so a seed gives the same bytes on
// each run; bits 16..23 are taken because the low bits repeat with short periods.
Bytes pattern(std::size_t size, unsigned seed) {
    Bytes b(size);
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>(x >> 16);
    }
    return b;
}

}  // namespace

SaveFileBuilder SaveFileBuilder::slot_file(int slot, Bytes payload) {
    SaveFileBuilder b;
    b.kind = 2;
    b.slot = static_cast<std::uint32_t>(slot);
    b.payload = std::move(payload);
    return b;
}

SaveFileBuilder SaveFileBuilder::system_file(Bytes table) {
    SaveFileBuilder b;
    b.kind = 1;
    b.slot = 0;
    b.payload = std::move(table);
    return b;
}

Bytes SaveFileBuilder::build() const {
    Bytes out(kSaveFileHeader, 0);
    // A longer magic is cut at 8 bytes so that it can't run into the version.
    for (std::size_t i = 0; i < 8 && i < magic.size(); ++i) out[i] = static_cast<std::uint8_t>(magic[i]);
    put_le32(out, 8, version);
    put_le32(out, 12, kind);
    put_le32(out, 16, slot);
    put_le32(out, 20, payload_size.value_or(static_cast<std::uint32_t>(payload.size())));
    const std::string_view data(reinterpret_cast<const char*>(payload.data()), payload.size());
    // The CRC covers the payload alone, so a changed header field leaves it as it was.
    put_le32(out, 24, crc.value_or(reference_crc32(data)));
    put_le32(out, 28, save_header_word);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes SaveFileBuilder::write(const std::filesystem::path& path) const {
    const Bytes image = build();
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return image;
}

Bytes slot_payload(unsigned seed) { return pattern(32052, seed); }

std::uint32_t byte_sum(const Bytes& bytes) {
    std::uint32_t sum = 0;
    for (const std::uint8_t b : bytes) sum += b;
    return sum;
}

CardTableBuilder& CardTableBuilder::saved(int slot, const Bytes& data, std::uint8_t mission, std::uint8_t cycle,
                                          const std::array<std::uint8_t, 8>& stamp) {
    const std::size_t i = static_cast<std::size_t>(slot);
    for (std::size_t k = 0; k < 8; ++k) bytes[8 * i + k] = stamp[k];
    put_le32(bytes, kSumOffset + 4 * i, byte_sum(data));
    const std::size_t row = kRowOffset + 12 * i;
    // Filler first, then the fixed bytes over it: slot 2's row starts at 204 with 0x11, 0x43,
    // 0x44, so rows of different slots differ.
    for (std::size_t k = 0; k < 12; ++k) bytes[row + k] = static_cast<std::uint8_t>(0x40 + k + i);
    bytes[row] = static_cast<std::uint8_t>(0x10 | 1);
    bytes[row + 8] = mission;
    bytes[row + 10] = cycle;
    return *this;
}

CardTableBuilder& CardTableBuilder::campaign(std::uint8_t first_byte, unsigned seed) {
    const Bytes block = pattern(kCampaignSize, seed);
    std::copy(block.begin(), block.end(), bytes.begin() + kCampaignOffset);
    // Has to follow the copy, which puts a pattern byte here too.
    bytes[kCampaignOffset] = first_byte;
    return *this;
}

std::array<std::uint8_t, 12> CardTableBuilder::row(int slot) const {
    std::array<std::uint8_t, 12> r{};
    const std::size_t at = kRowOffset + 12 * static_cast<std::size_t>(slot);
    std::copy(bytes.begin() + at, bytes.begin() + at + 12, r.begin());
    return r;
}

Bytes CardTableBuilder::campaign_block() const {
    return Bytes(bytes.begin() + kCampaignOffset, bytes.begin() + kCampaignOffset + kCampaignSize);
}

}  // namespace mr::test
