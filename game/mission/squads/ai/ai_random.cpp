// The squad AI's Wichmann-Hill and byte generators over their 22 state bytes. Products are taken in
// 64 bits and cut to the 16 or 8 bits the game keeps, so a seed times a large multiplier wraps as
// the console's registers do instead of overflowing a host int.
#include "game/mission/squads/ai/ai_random.hpp"

namespace mr {

namespace airng {

std::int16_t get16(const std::uint8_t* state, std::size_t offset) {
    std::int16_t v;
    std::memcpy(&v, state + offset, 2);
    return v;
}
void set16(std::uint8_t* state, std::size_t offset, std::int16_t v) { std::memcpy(state + offset, &v, 2); }

// s * k - (s / q) * m kept to 16 bits, plus m when negative (divisions truncate toward zero).
std::int16_t wichmann_hill_seed(std::int16_t s, std::int64_t k, std::int64_t q, std::int64_t m) {
    const std::int64_t v = static_cast<std::int64_t>(s) * k - (static_cast<std::int64_t>(s) / q) * m;
    std::int32_t kept = static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF));
    if (kept < 0) kept += static_cast<std::int32_t>(m);
    return static_cast<std::int16_t>(kept);
}

}  // namespace airng

std::uint16_t ai_wichmann_hill_step(std::uint8_t* state) {
    std::int16_t s1 = airng::get16(state, ai_rng::kSeed1);
    std::int16_t s2 = airng::get16(state, ai_rng::kSeed2);
    std::int16_t s3 = airng::get16(state, ai_rng::kSeed3);
    if (state[ai_rng::kMultiplyFlag] != 0) {
        const auto multiplier = static_cast<std::uint16_t>(airng::get16(state, ai_rng::kSeedMultiplier));
        const auto times = [multiplier](std::int16_t s) {
            const std::int64_t p = static_cast<std::int64_t>(s) * multiplier;
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(p & 0xFFFF));
        };
        s1 = times(s1);
        s2 = times(s2);
        s3 = times(s3);
    }
    s1 = airng::wichmann_hill_seed(s1, 171, 177, 30269);
    s2 = airng::wichmann_hill_seed(s2, 172, 176, 30307);
    s3 = airng::wichmann_hill_seed(s3, 170, 178, 30323);
    airng::set16(state, ai_rng::kSeed1, s1);
    airng::set16(state, ai_rng::kSeed2, s2);
    airng::set16(state, ai_rng::kSeed3, s3);
    const std::int64_t sum = (static_cast<std::int64_t>(s1) * 65536) / 30269 +
                             (static_cast<std::int64_t>(s2) * 65536) / 30307 +
                             (static_cast<std::int64_t>(s3) * 65536) / 30323;
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

std::int8_t ai_byte_generator_step(std::uint8_t* state, int generator) {
    const std::size_t value = generator == 0 ? ai_rng::kByte0 : ai_rng::kByte1;
    const std::size_t multiplier = generator == 0 ? ai_rng::kByteMultiplier0 : ai_rng::kByteMultiplier1;
    std::uint32_t g = state[value];
    if (state[ai_rng::kMultiplyFlag] != 0 && airng::get16(state, multiplier) != 0) g = (g * state[multiplier]) & 0xFF;
    g = (g * 5 + 1) & 0xFF;
    state[value] = static_cast<std::uint8_t>(g);
    return static_cast<std::int8_t>(g);
}

}  // namespace mr
