// The effect bank: the IECS HD/BD pair and the effect table read from "SX_SOUND.BIN".
//
// Input: the HD length and the BD length (little-endian u16 each), then the HD bytes, the BD bytes
// and the rest as the effect table.
//
// What must hold: a refusal is one of the three texts; an accepted bank decodes no split to more
// samples than its BD data holds (28 per 16-byte block), loops inside the sample, holds no more
// effects than whole 20-byte records follow the table's count, and every split found for a key has
// data and a key range holding that key.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a bank read.
#include <string>
#include <vector>

#include "game/audio/sound_bank.hpp"
#include "tests/fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mr::fuzz::InputReader in(data, size);
    const std::size_t hd_length = in.u16();
    const std::size_t bd_length = in.u16();
    const std::vector<std::uint8_t> hd = in.bytes(hd_length);
    const std::vector<std::uint8_t> bd = in.bytes(bd_length);
    const std::vector<std::uint8_t> table = in.rest();

    mr::audio::SoundBank bank;
    std::string error;
    if (!bank.parse(hd, bd, table, error)) {
        FUZZ_CHECK(error == "morvex00.hd: not an IECS HD file" ||
                       error == "morvex00.hd: a chunk is missing" || error == "morvex00.hd: no program 0",
                   error);
        return 0;
    }
    const std::size_t most_samples = bd.size() / 16 * 28;
    for (const mr::audio::SoundSplit& s : bank.splits()) {
        FUZZ_CHECK(s.pcm.size() <= most_samples,
                   std::to_string(s.pcm.size()) + " samples from " + std::to_string(bd.size()) + " BD bytes");
        FUZZ_CHECK(s.loop_start < 0 || static_cast<std::size_t>(s.loop_start) < s.pcm.size() || s.pcm.empty(),
                   "loop start " + std::to_string(s.loop_start) + " of " + std::to_string(s.pcm.size()));
    }
    const std::size_t whole_records = table.size() < 4 ? 0 : (table.size() - 4) / 20;
    FUZZ_CHECK(bank.effects().size() <= whole_records, std::to_string(bank.effects().size()) + " effects");
    for (int key = 0; key < 128; ++key) {
        const mr::audio::SoundSplit* s = bank.find_split(key);
        if (!s) continue;
        FUZZ_CHECK(s->has_data && s->key_low <= key && key <= s->key_high, "key " + std::to_string(key));
    }
    mr::fuzz::reached();
    FUZZ_CHECK(bank.effect(-1) == nullptr && bank.effect(static_cast<int>(bank.effects().size())) == nullptr);
    return 0;
}
