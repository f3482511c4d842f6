// The header of a stream entry of "SX_SOUND.BIN": "SShd" with the format, rate, channels and
// interleave, "SSbd" at 32 with the body size, the body from byte 2048.
//
// Input: the entry's bytes.
//
// What must hold: an accepted header has the markers, format 16, one or two channels, a rate, the
// fields as the bytes hold them, and a body that lies inside the entry: from 2048, at most the
// entry's size - 2048 bytes and at most what the header says. Nothing is read outside the entry
// (the sanitizers see it; the input is copied into a buffer of exactly its size).
//
// Reached (mr::fuzz::reached, the corpus test's probe): a header accepted.
#include <cstring>
#include <string>
#include <vector>

#include "game/audio/ps_adpcm.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

std::uint32_t word_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> entry(data, data + size);
    mr::audio::StreamHeader header;
    std::uint64_t offset = 0;
    std::uint64_t body = 0;
    const bool accepted = mr::audio::parse_stream_header(entry, header, offset, body);
    if (!accepted) return 0;

    FUZZ_CHECK(entry.size() >= 2048 && std::memcmp(entry.data(), "SShd", 4) == 0 &&
               std::memcmp(entry.data() + 32, "SSbd", 4) == 0 && word_at(entry, 8) == 16);
    FUZZ_CHECK((header.channels == 1 || header.channels == 2) && header.rate != 0);
    FUZZ_CHECK(header.rate == word_at(entry, 12) && header.channels == word_at(entry, 16) &&
               header.interleave == word_at(entry, 20));
    FUZZ_CHECK(offset == mr::audio::kStreamBodyOffset, "body at " + std::to_string(offset));
    FUZZ_CHECK(body <= entry.size() - 2048 && body <= word_at(entry, 36),
               std::to_string(body) + " body bytes in an entry of " + std::to_string(entry.size()));
    mr::fuzz::reached();
    return 0;
}
