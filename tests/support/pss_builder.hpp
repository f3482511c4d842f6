#pragma once
// Builder of PSS movie files for tests: an MPEG program stream of pack headers (MPEG-2 or MPEG-1),
// video PES packets of stream 0xE0 and sound packets of private stream 1 (0xBD) with MPEG-2 or
// MPEG-1 PES headers, junk between units, the program end code, and a cut last unit; plus the
// "SShd"/"SSbd" sound header and interleaved 16-bit PCM blocks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace mr::test {

using PssBytes = std::vector<std::uint8_t>;

class PssBuilder {
public:
    // 00 00 01 BA: the MPEG-2 form (14 bytes and `stuffing` stuffing bytes) or the MPEG-1 form
    // (12 bytes).
    PssBuilder& pack_mpeg2(std::uint8_t stuffing = 0);
    PssBuilder& pack_mpeg1();
    // A PES packet of stream `code` whose payload follows an MPEG-2 header with `header_data`
    // bytes of header data, or an MPEG-1 header (a one-byte 0x0F marker) when `mpeg1` is set.
    PssBuilder& pes(std::uint8_t code, const PssBytes& payload, bool mpeg1 = false,
                    std::uint8_t header_data = 0);
    PssBuilder& video(const PssBytes& payload, bool mpeg1 = false) { return pes(0xE0, payload, mpeg1, 5); }
    // A private-stream-1 packet: the sub-stream header FF 00 00 00 (first byte `substream`), then
    // the sound bytes.
    PssBuilder& sound(const PssBytes& bytes, std::uint8_t substream = 0xFF);
    // Bytes that are no unit.
    PssBuilder& raw(const PssBytes& bytes);
    // 00 00 01 B9.
    PssBuilder& end();
    // Drops the last `count` bytes (a unit cut short by the end of the file).
    PssBuilder& cut(std::size_t count);

    const PssBytes& bytes() const { return bytes_; }

private:
    PssBytes bytes_;
};

// "SShd", the header size (the fields take 16 and the rest, below 64 KiB, is zeros), format, rate,
// channels and interleave, then "SSbd" and the body size.
PssBytes pss_sound_header(std::uint32_t format, std::uint32_t rate, std::uint32_t channels,
                          std::uint32_t interleave, std::uint32_t header_size = 24,
                          std::uint32_t body_size = 0);
// Blocks of `interleave` bytes of the left samples followed, for stereo (right given), by
// `interleave` bytes of the right samples; little-endian int16. The sample counts must fill whole
// blocks.
PssBytes pss_pcm_blocks(const std::vector<std::int16_t>& left,
                        const std::optional<std::vector<std::int16_t>>& right, std::uint32_t interleave);

}  // namespace mr::test
