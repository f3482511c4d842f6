/*
 * Turns an HD/BD pair and an effect table into data that is ready to play. parse goes from program
 * 0 through a chain of index lookups (set, sample, vag), resolved by chunk_item, and decode_sample
 * then expands the BD data that the last one points to. The effects come from a separate flat
 * table. Afterwards find_split and effect only look up what parse stored, so the pointers they
 * return hold until parse runs again or the bank is destroyed.
 */
#include "game/audio/sound_bank.hpp"

#include "game/audio/byte_fields.hpp"
#include "game/audio/ps_adpcm.hpp"

#include <cstring>

namespace mr::audio {

namespace {

// Offset word that marks a slot in a chunk's table as holding no item.
constexpr std::uint32_t kAbsentItem = 0xFFFFFFFF;
constexpr std::size_t kEffectBytes = 20;

// Decodes the sample at `offset` of the BD file: blocks while a whole one remains, up to and
// including the block with the loop-end flag. The loop starts at the first block flagged as
// its start and survives the end only when that block also carries the repeat flag.
void decode_sample(std::span<const std::uint8_t> bd, std::uint64_t offset, SoundSplit& split) {
    split.loop_start = -1;
    AdpcmHistory history;
    // The first test keeps the unsigned subtraction from wrapping when the offset lies past the
    // end.
    for (std::uint64_t at = offset; at <= bd.size() && bd.size() - at >= kAdpcmBlockBytes;
         at += kAdpcmBlockBytes) {
        const std::uint8_t* block = bd.data() + at;
        const std::uint8_t flags = block[1];
        // The size before this block's samples are appended is the index of its first sample: if
        // block 2 is the first one flagged, the loop starts at 2 * kAdpcmBlockSamples.
        if ((flags & 4) != 0 && split.loop_start < 0) split.loop_start = static_cast<int>(split.pcm.size());
        const std::size_t n = split.pcm.size();
        split.pcm.resize(n + kAdpcmBlockSamples);
        // The history carries over from block to block, so blocks must be decoded in order from
        // the start of the sample.
        decode_ps_adpcm(block, split.pcm.data() + n, history);
        if ((flags & 1) != 0) {
            if ((flags & 2) == 0) split.loop_start = -1;
            break;
        }
    }
}

}  // namespace

// The word at chunk + 12 is the highest valid index, not a count, so a value of 3 admits items 0
// to 3. Slots are 4 bytes wide and hold offsets relative to the chunk: with chunk 0x100 and index
// 2 the slot is at 0x118, and a word of 0x40 there gives 0x140.
std::optional<std::uint64_t> SoundBank::chunk_item(std::span<const std::uint8_t> hd, std::uint64_t chunk,
                                                   std::uint64_t index) {
    if (chunk == 0 || hd.size() < chunk + 16) return std::nullopt;
    if (index > field_u32(hd, chunk + 12)) return std::nullopt;
    const std::uint64_t at = chunk + 16 + 4 * index;
    if (at > hd.size() || hd.size() - at < 4) return std::nullopt;
    const std::uint32_t word = field_u32(hd, at);
    if (word == kAbsentItem) return std::nullopt;
    return chunk + word;
}

bool SoundBank::parse(std::span<const std::uint8_t> hd, std::span<const std::uint8_t> bd,
                      std::span<const std::uint8_t> effect_table, std::string& error) {
    // Cleared before the checks, and nothing is stored until the last failing return is passed, so
    // a failed parse leaves the bank empty.
    splits_.clear();
    effects_.clear();
    if (hd.size() < 80 || std::memcmp(hd.data(), "IECSsreV", 8) != 0 ||
        std::memcmp(hd.data() + 16, "IECSdaeH", 8) != 0) {
        error = "morvex00.hd: not an IECS HD file";
        return false;
    }
    const std::uint64_t program_chunk = field_u32(hd, 36);
    const std::uint64_t set_chunk = field_u32(hd, 40);
    const std::uint64_t sample_chunk = field_u32(hd, 44);
    const std::uint64_t vag_chunk = field_u32(hd, 48);
    if (program_chunk == 0 || set_chunk == 0 || sample_chunk == 0 || vag_chunk == 0) {
        error = "morvex00.hd: a chunk is missing";
        return false;
    }
    const std::optional<std::uint64_t> program = chunk_item(hd, program_chunk, 0);
    if (!program) {
        error = "morvex00.hd: no program 0";
        return false;
    }

    // The split table's offset is relative to the program item. The byte at +4 is the number of
    // the last split, so 0 means one split and 255 means 256.
    const std::uint64_t table = *program + field_u32(hd, *program);
    const unsigned count = field_u8(hd, *program + 4) + 1u;
    const unsigned entry_size = field_u8(hd, *program + 5);
    splits_.reserve(count);
    for (unsigned d = 0; d < count; ++d) {
        const std::uint64_t e = table + std::uint64_t{d} * entry_size;
        SoundSplit split;
        split.key_low = field_u8(hd, e + 2);
        split.key_high = field_u8(hd, e + 4);
        split.volume = field_u8(hd, e + 16);
        const auto transpose = static_cast<std::int8_t>(field_u8(hd, e + 18));

        const auto set = chunk_item(hd, set_chunk, field_u16(hd, e));
        // Each lookup takes its index from the item found before it, so one absent link leaves vag
        // empty.
        const auto sample = set ? chunk_item(hd, sample_chunk, field_u16(hd, *set + 4)) : std::nullopt;
        const auto vag = sample ? chunk_item(hd, vag_chunk, field_u16(hd, *sample)) : std::nullopt;
        if (!vag) {
            // A split with a broken chain is still stored, without data, so that positions in
            // splits() match the file; find_split passes over it.
            splits_.push_back(std::move(split));
            continue;
        }
        split.sample_volume = field_u8(hd, *sample + 16);
        // The sum is signed: a transpose byte of 0xFE is -2, so with a sample byte of 60 and
        // key_low 48 the result is -2 - 60 + 48 = -14.
        split.semitones = transpose - field_u8(hd, *sample + 11) + split.key_low;
        split.rate = field_u16(hd, *vag + 4);
        const std::uint64_t offset = field_u32(hd, *vag);
        if (offset < bd.size() && split.rate != 0) decode_sample(bd, offset, split);
        // A zero rate, an offset past the BD data or less than one whole block there leaves pcm
        // empty.
        split.has_data = !split.pcm.empty();
        splits_.push_back(std::move(split));
    }

    const std::uint32_t effect_count = field_u32(effect_table, 0);
    for (std::uint64_t i = 0; i < effect_count; ++i) {
        const std::uint64_t r = 4 + kEffectBytes * i;
        // Record 2 starts at 4 + 20 * 2 = 44. A count larger than the table holds ends here at the
        // last whole record, which also bounds the loop.
        if (r + kEffectBytes > effect_table.size()) break;
        EffectRecord effect;
        effect.note = field_u8(effect_table, r);
        effect.loop = field_u32(effect_table, r + 4);
        effect.volume = static_cast<std::int32_t>(field_u32(effect_table, r + 8));
        effect.max_distance = static_cast<std::int32_t>(field_u32(effect_table, r + 12));
        effect.priority = static_cast<std::int32_t>(field_u32(effect_table, r + 16));
        effects_.push_back(effect);
    }
    return true;
}

const SoundSplit* SoundBank::find_split(int key) const {
    for (const SoundSplit& s : splits_)
        if (s.has_data && s.key_low <= key && key <= s.key_high) return &s;
    return nullptr;
}

const EffectRecord* SoundBank::effect(int number) const {
    if (number < 0 || static_cast<std::size_t>(number) >= effects_.size()) return nullptr;
    return &effects_[static_cast<std::size_t>(number)];
}

}  // namespace mr::audio
