#pragma once
// The randomizer's streams: each kind of roll draws from its own 64-bit SplitMix64 state, seeded
// from the randomizer seed, the round, the mission and a fixed tag, so that a seed reproduces every
// roll and adding draws to one kind of roll never shifts another. A stream is native state of the
// roll that made it; it never touches the game's own generator in EE memory. Nothing here
// allocates.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace mr {

// The stream tags, one per kind of roll.
inline constexpr std::uint32_t kStreamTeamLoadouts = 161;
inline constexpr std::uint32_t kStreamTeamSupplies = 162;
inline constexpr std::uint32_t kStreamEnemySuits = 227;
inline constexpr std::uint32_t kStreamEnemyMelee = 228;
inline constexpr std::uint32_t kStreamBeamWeapon = 229;

inline constexpr std::uint64_t kGoldenRatio64 = 0x9E3779B97F4A7C15ull;

// The first state of a stream: the seed in bits 32..63, the round's low 8 bits in 24..31 and the
// mission's in 16..23 (only those bits take part: round 256 mixes as round 0), mixed with the tag.
constexpr std::uint64_t mix_roll_seed(std::uint32_t seed, std::uint32_t round, std::uint32_t mission,
                                      std::uint32_t tag) {
    std::uint64_t a = (std::uint64_t{seed} << 8) ^ (round & 0xFFu);
    a = (a << 8) ^ (mission & 0xFFu);
    a <<= 16;
    return (a ^ (std::uint64_t{tag} * kGoldenRatio64)) + kGoldenRatio64;
}

// A value below n, advancing the state by one SplitMix64 step; for n = 0, 0 without a step (a draw
// below 1 still takes its step).
constexpr std::uint32_t splitmix_below(std::uint64_t& state, std::uint32_t n) {
    if (n == 0) return 0;
    state += kGoldenRatio64;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<std::uint32_t>(z % n);
}

// Shuffles in place: for k from the length down to 2, swaps positions k - 1 and a draw below k. A
// list of 0 or 1 elements draws nothing.
template <class T>
constexpr void splitmix_shuffle(std::uint64_t& state, std::span<T> items) {
    for (std::size_t k = items.size(); k >= 2; --k) {
        const std::uint32_t j = splitmix_below(state, static_cast<std::uint32_t>(k));
        using std::swap;
        swap(items[k - 1], items[j]);
    }
}

}  // namespace mr
