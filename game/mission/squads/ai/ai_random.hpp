#pragma once
// The squad AI's own random sources over its 22 bytes of state (EE 0x3A85FA..0x3A860F, the World's
// "global.ai_rng_state" in a mission, the boot image's bytes at the mission's AI set-up): a
// Wichmann-Hill generator of three 16-bit seeds, two byte generators x * 5 + 1, and the rotation
// that pairs them with the game's linear generator for the 7-bit draw and the 3-bit sum. The same
// steps serve both memories; the caller hands in the state bytes and its linear draw.
//
// Every draw changes the state, so the order of draws is part of each caller's behaviour.

#include <cstdint>
#include <cstring>

namespace mr {

namespace ai_rng {
// Offsets inside the 22 bytes (EE address - 0x3A85FA).
inline constexpr std::size_t kSumRotation = 0;      // u8, 0..3
inline constexpr std::size_t kRandom7Rotation = 2;  // s32, 0..3
inline constexpr std::size_t kMultiplyFlag = 6;     // u8: the seeds are multiplied before each step
inline constexpr std::size_t kSeedMultiplier = 8;   // u16
inline constexpr std::size_t kByteMultiplier0 = 10;  // u16, low byte used; 0 = no multiply
inline constexpr std::size_t kByteMultiplier1 = 12;
inline constexpr std::size_t kSeed1 = 14;  // s16
inline constexpr std::size_t kSeed2 = 16;
inline constexpr std::size_t kSeed3 = 18;
inline constexpr std::size_t kByte0 = 20;  // u8
inline constexpr std::size_t kByte1 = 21;
inline constexpr std::size_t kStateSize = 22;
}  // namespace ai_rng

// One Wichmann-Hill step of the three seeds; the 16-bit fraction.
std::uint16_t ai_wichmann_hill_step(std::uint8_t* state);
// One step of byte generator 0 or 1; the new value as a signed byte.
std::int8_t ai_byte_generator_step(std::uint8_t* state, int generator);

// The rotation of both draws: r picks the pair of sources, then r = (r + 1) & 3; a rotation outside
// 0..3 gives 0 and 0.
//   r 0: Wichmann-Hill, byte 0   r 1: Wichmann-Hill, byte 1
//   r 2: byte 0, linear          r 3: byte 1, linear
// `linear` is the caller's draw of the game's generator (value 0..0xFFFE).
template <class Linear>
void ai_rotation_pair(std::uint8_t* state, std::int32_t r, Linear&& linear, std::int32_t& first,
                      std::int32_t& second) {
    first = 0;
    second = 0;
    switch (r) {
        case 0:
            first = ai_wichmann_hill_step(state);
            second = ai_byte_generator_step(state, 0);
            break;
        case 1:
            first = ai_wichmann_hill_step(state);
            second = ai_byte_generator_step(state, 1);
            break;
        case 2:
            first = ai_byte_generator_step(state, 0);
            second = static_cast<std::int32_t>(linear());
            break;
        case 3:
            first = ai_byte_generator_step(state, 1);
            second = static_cast<std::int32_t>(linear());
            break;
        default:
            break;
    }
}

// 0..127 from the pair that the s32 rotation at kRandom7Rotation picks.
template <class Linear>
std::int32_t ai_random7_step(std::uint8_t* state, Linear&& linear) {
    std::int32_t r;
    std::memcpy(&r, state + ai_rng::kRandom7Rotation, 4);
    std::int32_t first, second;
    ai_rotation_pair(state, r, linear, first, second);
    const std::int32_t next = static_cast<std::int32_t>(static_cast<std::uint32_t>(r + 1) & 3u);
    std::memcpy(state + ai_rng::kRandom7Rotation, &next, 4);
    return (first + second) & 0x7F;
}

// 0..14: the sum of the low three bits of the pair that the u8 rotation at kSumRotation picks.
template <class Linear>
std::int32_t ai_random_sum_step(std::uint8_t* state, Linear&& linear) {
    const std::int32_t r = state[ai_rng::kSumRotation];
    std::int32_t first, second;
    ai_rotation_pair(state, r, linear, first, second);
    state[ai_rng::kSumRotation] = static_cast<std::uint8_t>((r + 1) & 3);
    return (first & 7) + (second & 7);
}

}  // namespace mr
