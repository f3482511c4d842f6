/*
 * Appends MPEG program stream units to one growing byte vector, so the order of the calls is the
 * order of the units in the file. Builder methods return the builder for chaining, and nothing
 * checks that a sequence makes a valid stream. Sound goes through the same packet writer as video,
 * after gaining a sub-stream header. The two free functions make the sound header and sample
 * blocks that a caller can pass on as packet payload.
 */
#include "tests/support/pss_builder.hpp"

#include "tests/support/le_bytes.hpp"
#include "tests/support/sound_data_builder.hpp"

#include <stdexcept>

namespace mr::test {

namespace {

void start_code(PssBytes& b, std::uint8_t code) { b.insert(b.end(), {0x00, 0x00, 0x01, code}); }

PssBytes le16_samples(const std::vector<std::int16_t>& samples) {
    PssBytes out;
    for (const std::int16_t s : samples) append_le16(out, static_cast<std::uint16_t>(s));
    return out;
}

}  // namespace

PssBuilder& PssBuilder::pack_mpeg2(std::uint8_t stuffing) {
    start_code(bytes_, 0xBA);
    // SCR with marker bits ('01' first), mux rate, then the stuffing length in the low 3 bits.
    bytes_.insert(bytes_.end(), {0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3});
    // Only the low three bits count, here and in the fill below, so the stated length and the
    // bytes written agree: 9 gives 0xF9 and one stuffing byte.
    bytes_.push_back(static_cast<std::uint8_t>(0xF8 | (stuffing & 7)));
    bytes_.insert(bytes_.end(), stuffing & 7, 0xFF);
    return *this;
}

PssBuilder& PssBuilder::pack_mpeg1() {
    start_code(bytes_, 0xBA);
    // '0010' first: the MPEG-1 form, 8 bytes after the code.
    bytes_.insert(bytes_.end(), {0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x91});
    return *this;
}

PssBuilder& PssBuilder::pes(std::uint8_t code, const PssBytes& payload, bool mpeg1,
                            std::uint8_t header_data) {
    PssBytes body;
    if (mpeg1) {
        body.push_back(0x0F);  // MPEG-1: no PTS or DTS
    } else {
        // The second byte announces a PTS whatever header_data is; the header data is 0xFF filler,
        // not a real time stamp.
        body.insert(body.end(), {0x81, 0x80, header_data});
        body.insert(body.end(), header_data, 0xFF);
    }
    body.insert(body.end(), payload.begin(), payload.end());
    // The length field has 16 bits and counts the header too, so with five bytes of header data
    // the payload can be at most 65527. Throwing before the start code is written leaves the
    // stream as it was.
    if (body.size() > 0xFFFF) throw std::logic_error("PssBuilder: PES packet over 65535 bytes");
    start_code(bytes_, code);
    bytes_.push_back(static_cast<std::uint8_t>(body.size() >> 8));
    bytes_.push_back(static_cast<std::uint8_t>(body.size()));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
}

PssBuilder& PssBuilder::sound(const PssBytes& bytes, std::uint8_t substream) {
    PssBytes payload{substream, 0x00, 0x00, 0x00};
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return pes(0xBD, payload, false, 5);
}

PssBuilder& PssBuilder::raw(const PssBytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

PssBuilder& PssBuilder::end() {
    start_code(bytes_, 0xB9);
    return *this;
}

PssBuilder& PssBuilder::cut(std::size_t count) {
    bytes_.resize(count < bytes_.size() ? bytes_.size() - count : 0);
    return *this;
}

PssBytes pss_sound_header(std::uint32_t format, std::uint32_t rate, std::uint32_t channels,
                          std::uint32_t interleave, std::uint32_t header_size, std::uint32_t body_size) {
    // With header_size 24 the fields end at byte 24, zeros fill up to byte 32, and the body tag
    // starts there.
    PssBytes h{'S', 'S', 'h', 'd'};
    append_le32(h, header_size);
    append_le32(h, format);
    append_le32(h, rate);
    append_le32(h, channels);
    append_le32(h, interleave);
    // Padded to its size when that is a size a file could hold; a larger one is left as it is.
    if (header_size > 16 && header_size < 0x10000) h.resize(8 + std::size_t{header_size}, 0);
    h.insert(h.end(), {'S', 'S', 'b', 'd'});
    append_le32(h, body_size);
    return h;
}

PssBytes pss_pcm_blocks(const std::vector<std::int16_t>& left,
                        const std::optional<std::vector<std::int16_t>>& right, std::uint32_t interleave) {
    std::vector<std::vector<std::uint8_t>> channels{le16_samples(left)};
    if (right) channels.push_back(le16_samples(*right));
    return interleave_rows(channels, interleave);
}

}  // namespace mr::test
