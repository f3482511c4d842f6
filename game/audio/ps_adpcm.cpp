/*
 * Decodes ADPCM blocks into 16-bit samples and checks the header of a stream entry.
 * decode_ps_adpcm reads the filter and shift from the block and picks the matching decode_block
 * instance, which carries the channel's history from one block to the next. Blocks of a channel
 * must therefore be decoded in order, each with that channel's own history.
 */
#include "game/audio/ps_adpcm.hpp"

#include "game/audio/byte_fields.hpp"

#include <algorithm>
#include <cstring>

namespace mr::audio {

namespace {

// The five prediction filters: each sample adds (s1 x F0 + s2 x F1 + 32) >> 6 to its scaled
// nibble. One instance per filter lets the compiler fold the constants.
template <int F0, int F1>
inline void decode_block(const std::uint8_t* data, std::int16_t* out, int shift, AdpcmHistory& h) {
    int s1 = h.s1;
    int s2 = h.s2;
    // The 14 bytes after the two header bytes hold two nibbles each, which gives the 28 samples.
    for (std::size_t n = 0; n < kAdpcmBlockBytes - 2; ++n) {
        const unsigned byte = data[n];
        for (unsigned half = 0; half < 2; ++half) {
            const unsigned nibble = (byte >> (4 * half)) & 0xF;
            // The nibble in bits 12..15 of a signed 16-bit value, shifted right arithmetically.
            const int scaled = static_cast<std::int16_t>(nibble << 12) >> shift;
            int s = scaled + ((s1 * F0 + s2 * F1 + 32) >> 6);
            s = std::clamp(s, -32768, 32767);
            *out++ = static_cast<std::int16_t>(s);
            // The history takes the clamped value, so the next prediction starts from what was
            // really output.
            s2 = s1;
            s1 = s;
        }
    }
    h.s1 = s1;
    h.s2 = s2;
}

}  // namespace

std::uint8_t decode_ps_adpcm(const std::uint8_t* block, std::int16_t* out, AdpcmHistory& history) {
    unsigned filter = block[0] >> 4;
    int shift = block[0] & 0xF;
    if (filter > 4) filter = 0;
    if (shift > 12) shift = 9;
    const std::uint8_t* data = block + 2;
    switch (filter) {
        case 0:
            decode_block<0, 0>(data, out, shift, history);
            break;
        case 1:
            decode_block<60, 0>(data, out, shift, history);
            break;
        case 2:
            decode_block<115, -52>(data, out, shift, history);
            break;
        case 3:
            decode_block<98, -55>(data, out, shift, history);
            break;
        default:
            decode_block<122, -60>(data, out, shift, history);
            break;
    }
    return block[1];
}

bool parse_stream_header(std::span<const std::uint8_t> entry, StreamHeader& header,
                         std::uint64_t& data_offset, std::uint64_t& data_size) {
    // This test comes first because it puts every field read below inside the entry.
    if (entry.size() < kStreamBodyOffset) return false;
    if (std::memcmp(entry.data(), "SShd", 4) != 0 || std::memcmp(entry.data() + 32, "SSbd", 4) != 0)
        return false;
    if (field_u32(entry, 8) != 16) return false;
    // The header is filled before channels and rate are judged, so its values count only when the
    // result is true.
    header.rate = field_u32(entry, 12);
    header.channels = field_u32(entry, 16);
    header.interleave = field_u32(entry, 20);
    header.unused24 = field_u32(entry, 24);
    header.unused28 = field_u32(entry, 28);
    data_offset = kStreamBodyOffset;
    // An entry of 6000 bytes whose header claims 5000 gets a body of 3952.
    data_size = std::min<std::uint64_t>(entry.size() - kStreamBodyOffset, field_u32(entry, 36));
    return (header.channels == 1 || header.channels == 2) && header.rate != 0;
}

}  // namespace mr::audio
