#pragma once
// The effect bank: program 0 of the IECS HD/BD pair ("morvex00_hd", "morvex00_bd"), its key splits
// with their samples decoded to 16-bit PCM once at load, and the effect table ("qel00se_ik").
//
// Every field read from these files that lies beyond the end of its file reads as 0, so damaged
// data gives silent splits and fewer effects, never a read outside the buffers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mr::audio {

// One key range of program 0 with its decoded sample (mono).
struct SoundSplit {
    std::uint32_t rate = 0;
    std::vector<std::int16_t> pcm;
    int loop_start = -1;  // first looped sample, -1 when the sample does not loop
    std::uint8_t volume = 0;
    std::uint8_t sample_volume = 127;
    std::uint8_t key_low = 0;
    std::uint8_t key_high = 0;
    int semitones = 0;  // pitch offset at which the sample plays
    bool has_data = false;
};

// One effect of the effect table.
struct EffectRecord {
    std::uint8_t note = 0;   // the key that selects the split
    std::uint32_t loop = 0;  // 1 for a looping sound
    int volume = 0;
    int max_distance = 0;  // where a positioned effect falls silent
    int priority = 0;      // rank in a full effect queue; the higher one wins
};

class SoundBank {
public:
    // Reads the pair and the effect table; false with "morvex00.hd: not an IECS HD file",
    // "morvex00.hd: a chunk is missing" or "morvex00.hd: no program 0" in `error`.
    bool parse(std::span<const std::uint8_t> hd, std::span<const std::uint8_t> bd,
               std::span<const std::uint8_t> effect_table, std::string& error);

    // The first split with data whose key range holds the key, in file order.
    const SoundSplit* find_split(int key) const;
    // The effect, none for a number outside the table.
    const EffectRecord* effect(int number) const;
    // Item `index` of the HD chunk at `chunk`: its offset in the file, none when the chunk or
    // the item is absent or its table lies beyond the file.
    static std::optional<std::uint64_t> chunk_item(std::span<const std::uint8_t> hd, std::uint64_t chunk,
                                                   std::uint64_t index);

    const std::vector<SoundSplit>& splits() const { return splits_; }
    const std::vector<EffectRecord>& effects() const { return effects_; }

private:
    std::vector<SoundSplit> splits_;
    std::vector<EffectRecord> effects_;
};

}  // namespace mr::audio
