#pragma once
// Native save files for tests and fuzz seeds: a save file image (32-byte header and payload) whose
// header fields can each be overridden to make damaged or foreign files, the payloads of both
// kinds, and a card system table with slots marked as saved. Laid out from the format itself, with
// the CRC computed bit by bit, independent of the code under test.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mr::test {

using Bytes = std::vector<std::uint8_t>;

struct SaveFileBuilder {
    std::string magic = "MRPCSAVE";  // the first 8 bytes (shorter: padded with zeros)
    std::uint32_t version = 1;
    std::uint32_t kind = 2;
    std::uint32_t slot = 0;
    std::optional<std::uint32_t> payload_size;  // default: the payload's length
    std::optional<std::uint32_t> crc;           // default: the payload's CRC-32
    std::uint32_t save_header_word = 0;  // +28: a slot file's save header word 2 (0 in the system file)
    Bytes payload;

    // A valid slot file for `slot` (32,052-byte payload) and a valid system file (2,792 bytes).
    static SaveFileBuilder slot_file(int slot, Bytes payload);
    static SaveFileBuilder system_file(Bytes table);

    Bytes build() const;
    // Writes the image to `path` (its folder made first) and returns it.
    Bytes write(const std::filesystem::path& path) const;
};

// A 32,052-byte save-data payload whose bytes follow from `seed`.
Bytes slot_payload(unsigned seed);

// Bytes added as 0..255 into a wrapping u32.
std::uint32_t byte_sum(const Bytes& bytes);

// The card system table (2,792 bytes): per slot a clock stamp (+8i), a byte sum (+120 + 4i) and a
// 12-byte row (+180 + 12i; bit 0 of its first byte = in use, +8 mission, +10 cycle), then the
// campaign block copy (+360, 2,432 bytes).
struct CardTableBuilder {
    Bytes bytes = Bytes(2792, 0);

    // Marks slot i as saved with the data's byte sum, a row {1, ..., mission at +8, cycle at +10}
    // and the stamp.
    CardTableBuilder& saved(int slot, const Bytes& data, std::uint8_t mission, std::uint8_t cycle,
                            const std::array<std::uint8_t, 8>& stamp = {});
    // The campaign block copy: `first_byte` at +0 (bit 0 = valid) and a pattern from `seed` after.
    CardTableBuilder& campaign(std::uint8_t first_byte, unsigned seed);

    // The row of slot i as the table holds it.
    std::array<std::uint8_t, 12> row(int slot) const;
    Bytes campaign_block() const;
};

}  // namespace mr::test
