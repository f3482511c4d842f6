#pragma once
// The PlayStation sound processor's ADPCM (as in VAG data) and the header of the streamed sounds
// of "SX_SOUND.BIN" that carry it.
//
// A block is 16 bytes: a header byte (filter index in the high nibble, shift in the low one), a
// flag byte (bit 0 loop end, bit 1 repeat, bit 2 loop start) and 28 four-bit samples, the low
// nibble of each byte first. Decoding depends on the last two output samples of the channel, so
// each channel keeps its own history across blocks.

#include <cstddef>
#include <cstdint>
#include <span>

namespace mr::audio {

inline constexpr std::size_t kAdpcmBlockBytes = 16;
inline constexpr std::size_t kAdpcmBlockSamples = 28;

// The last two output samples of one channel; both 0 at the start of a sound.
struct AdpcmHistory {
    int s1 = 0;  // the last output
    int s2 = 0;  // the one before
};

// Decodes one 16-byte block into 28 samples and returns the block's flag byte. A filter index
// above 4 is taken as 0 and a shift above 12 as 9.
std::uint8_t decode_ps_adpcm(const std::uint8_t* block, std::int16_t* out, AdpcmHistory& history);

// The header of a stream entry: "SShd" at 0, format 16 at 8, then rate, channels and interleave;
// "SSbd" at 32 with the body size; the body starts at byte 2048.
struct StreamHeader {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint32_t interleave = 0;  // bytes of one channel per row of the body
    std::uint32_t unused24 = 0;
    std::uint32_t unused28 = 0;
};

inline constexpr std::uint64_t kStreamBodyOffset = 2048;

// False when the entry is shorter than 2048 bytes, lacks "SShd" or "SSbd", or its format is not
// 16; else fills the header, sets the body's offset and its size (the smaller of what the entry
// holds and what the header says) and returns true when channels is 1 or 2 and rate is not 0.
bool parse_stream_header(std::span<const std::uint8_t> entry, StreamHeader& header,
                         std::uint64_t& data_offset, std::uint64_t& data_size);

}  // namespace mr::audio
