#pragma once
// Builders of the game's sound data for tests: PS-ADPCM blocks, "VCINFO00.IK" with the boot
// executable's sound records, "SX_SOUND.BIN" with its entries, the IECS HD/BD effect bank, the
// effect table and "SShd"/"SSbd" stream entries.

#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mr::test {

// One 16-byte PS-ADPCM block: header byte (filter << 4 | shift), flag byte, 28 nibbles in play order.
std::vector<std::uint8_t> adpcm_block(std::uint8_t header, std::uint8_t flags,
                                      const std::array<std::uint8_t, 28>& nibbles);
// `count` blocks of filter 0 whose nibbles all hold `nibble`, so every sample decodes to
// (nibble << 12 as a signed 16-bit value) >> shift; the last block carries `last_flags`.
std::vector<std::uint8_t> adpcm_constant_blocks(std::size_t count, std::uint8_t nibble, std::uint8_t shift,
                                                std::uint8_t last_flags = 0);

// One sound entry as both tables describe it.
struct SoundEntryFields {
    std::string name;         // "VCINFO00.IK" name (at most 12 bytes)
    std::string record_name;  // the boot executable's name (at most 44 bytes)
    std::uint32_t start_sector = 0;
    std::uint32_t sector_count = 0;
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint32_t byte_size = 0;
    std::uint32_t priority = 0;
    std::uint32_t wait = 0;
    std::uint32_t kind = 0;
};

// `count` voice entries as the message scenes play them: kind 1, priority 1, wait 100, 48,000 bytes.
std::vector<SoundEntryFields> voice_entries(std::uint32_t count);

// "VCINFO00.IK": the count (the number of entries unless given) and the 24-byte records.
std::vector<std::uint8_t> vcinfo_file(const std::vector<SoundEntryFields>& entries,
                                      std::optional<std::uint32_t> count = std::nullopt);
// The boot executable's 64-byte sound records, as they lie from file offset 0x16B100.
std::vector<std::uint8_t> sound_records(const std::vector<SoundEntryFields>& entries);
// Those records placed at file offset 0x16B100.
void add_sound_records(BootElfBuilder& boot, const std::vector<SoundEntryFields>& entries);

// "SX_SOUND.BIN" with entries that each start on a 2048-byte sector, and the tables that find them.
class IecsBankBuilder;
struct EffectFields;

class SoundArchiveBuilder {
public:
    // An entry holding these bytes: by whole sectors, or (sector count 0) by its byte size.
    SoundArchiveBuilder& add(const std::string& name, const std::vector<std::uint8_t>& bytes,
                             bool by_sectors = true);
    // The effect bank's three entries, under the names the sound driver looks for: "morvex00_hd",
    // "morvex00_bd" and "qel00se_ik".
    SoundArchiveBuilder& add_effect_bank(const IecsBankBuilder& bank,
                                         const std::vector<EffectFields>& effects);
    // An entry exactly as given, pointing wherever its fields say (no bytes are added).
    SoundArchiveBuilder& add_raw(const SoundEntryFields& fields);

    const std::vector<SoundEntryFields>& entries() const { return entries_; }
    const std::vector<std::uint8_t>& archive() const { return archive_; }

    // Writes "SLUS_907.41" (a complete boot executable with the sound records), "VCINFO00.IK"
    // and, unless told not to, "SX_SOUND.BIN" into the folder.
    void write(const TempDir& dir, bool with_archive = true) const;

private:
    std::vector<SoundEntryFields> entries_;
    std::vector<std::uint8_t> archive_;
};

// An IECS HD/BD pair holding program 0. Split d uses sample set d, which names its sample, which
// names VAG information of the same index.
class IecsBankBuilder {
public:
    struct Sample {
        std::vector<std::uint8_t> adpcm;  // its blocks, stored in the BD file
        std::uint16_t rate = 48000;
        std::uint8_t base_key = 60;
        std::uint8_t sample_volume = 127;
        std::optional<std::uint32_t> bd_offset;  // in place of where its blocks are stored
    };
    struct Split {
        std::uint8_t key_low = 0;
        std::uint8_t key_high = 127;
        std::uint8_t volume = 127;
        std::int8_t transpose = 0;
        int sample = 0;  // index of an added sample; -1: the split's sample set is absent
    };

    int add_sample(const Sample& sample);
    IecsBankBuilder& add_split(const Split& split);

    std::vector<std::uint8_t> hd() const;
    const std::vector<std::uint8_t>& bd() const { return bd_; }

    // Offsets of the four chunk-offset words in the HD header (program, sample set, sample, VAG).
    static constexpr std::size_t kChunkOffsetWords[4] = {36, 40, 44, 48};

private:
    std::vector<Sample> samples_;
    std::vector<std::uint32_t> sample_offsets_;
    std::vector<Split> splits_;
    std::vector<std::uint8_t> bd_;
};

struct EffectFields {
    std::uint8_t note = 60;
    std::uint32_t loop = 0;
    std::int32_t volume = 0;
    std::int32_t max_distance = 100;
    std::int32_t priority = 0;
};

// The effect table: the count (the number of records unless given) and 20-byte records.
std::vector<std::uint8_t> effect_table(const std::vector<EffectFields>& effects,
                                       std::optional<std::uint32_t> count = std::nullopt);

// A stream entry: "SShd" header (format 16), "SSbd" with the body size (the body's length unless
// given), the body from byte 2048.
std::vector<std::uint8_t> stream_entry(std::uint32_t rate, std::uint32_t channels, std::uint32_t interleave,
                                       const std::vector<std::uint8_t>& body,
                                       std::optional<std::uint32_t> body_size = std::nullopt);

// Rows of a stream body: for each row, `interleave` bytes of each channel in turn, taken from each
// channel's own block data.
std::vector<std::uint8_t> interleave_rows(const std::vector<std::vector<std::uint8_t>>& channel_blocks,
                                          std::uint32_t interleave);

}  // namespace mr::test
