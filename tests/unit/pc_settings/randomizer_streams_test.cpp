// The randomizer's streams: the seed mixing, the draws and the shuffle.
#include "game/pc/randomizer_streams.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

// Exact states and draws are pinned, so a change in mixing or drawing that would make a known seed
// give other results fails here.
TEST(RandomizerStreams, SeedsAndTheirFirstDraws) {
    const struct {
        std::uint32_t seed;
        std::uint8_t round, mission;
        std::uint32_t tag;
        std::uint64_t state;
        std::array<std::uint32_t, 4> draws;  // below 30, 24, 5 and 17
    } cases[] = {
        {12345, 0, 0, mr::kStreamTeamLoadouts, 0x1F1B37498D22854Aull, {26, 12, 0, 16}},
        {12345, 1, 3, mr::kStreamEnemySuits, 0xE96858FC5D5982B4ull, {24, 2, 3, 3}},
    };
    for (const auto& c : cases) {
        std::uint64_t state = mr::mix_roll_seed(c.seed, c.round, c.mission, c.tag);
        EXPECT_EQ(state, c.state) << c.tag;
        // The order counts: each draw moves state on, so the third result belongs to the third
        // step, not to the range 5 alone.
        const std::array<std::uint32_t, 4> ranges = {30, 24, 5, 17};
        for (std::size_t i = 0; i < ranges.size(); ++i)
            EXPECT_EQ(mr::splitmix_below(state, ranges[i]), c.draws[i]) << c.tag << " draw " << i;
    }
    EXPECT_EQ(mr::mix_roll_seed(0, 0, 0, 0), mr::kGoldenRatio64);
}

TEST(RandomizerStreams, OnlyTheLowBytesOfRoundAndMissionTakePart) {
    const auto mixed = [](std::uint32_t round, std::uint32_t mission) {
        return mr::mix_roll_seed(777, round, mission, mr::kStreamTeamSupplies);
    };
    // 256 has 0 in its low byte and 259 has 3, so the higher bits must drop out before the mixing.
    EXPECT_EQ(mixed(256, 3), mixed(0, 3));
    EXPECT_EQ(mixed(1, 259), mixed(1, 3));
    EXPECT_NE(mixed(1, 3), mixed(0, 3));
    EXPECT_NE(mixed(0, 4), mixed(0, 3));
    // Round and mission land in bits 24..31 and 16..23, apart from the seed's (seen before the
    // final addition).
    const auto unmixed = [&mixed](std::uint32_t round, std::uint32_t mission) {
        return mixed(round, mission) - mr::kGoldenRatio64;
    };
    // Subtracting the constant undoes the last addition, and the exclusive or of two such values
    // cancels seed and tag. What is left is the changed byte in its place: 0xAB shifted by 24.
    EXPECT_EQ(unmixed(0xAB, 0) ^ unmixed(0, 0), std::uint64_t{0xAB} << 24);
    EXPECT_EQ(unmixed(0, 0xCD) ^ unmixed(0, 0), std::uint64_t{0xCD} << 16);
}

TEST(RandomizerStreams, ADrawBelowZeroKeepsTheStateAndBelowOneTakesAStep) {
    const std::uint64_t start = mr::mix_roll_seed(12345, 0, 0, 161);
    std::uint64_t state = start;
    EXPECT_EQ(mr::splitmix_below(state, 0), 0u);
    EXPECT_EQ(state, start);
    // The result can only be 0, yet the state still moves by one kGoldenRatio64. Leaving this draw
    // out as needless would shift the draws that follow.
    EXPECT_EQ(mr::splitmix_below(state, 1), 0u);
    EXPECT_EQ(state, start + mr::kGoldenRatio64);
    // After the step below 1 the stream goes on where a draw below 30 would have left it.
    std::uint64_t other = start;
    mr::splitmix_below(other, 30);
    EXPECT_EQ(state, other);
    EXPECT_EQ(mr::splitmix_below(state, 24), mr::splitmix_below(other, 24));
}

TEST(RandomizerStreams, StreamsOfOtherTagsAreOtherSequences) {
    std::uint64_t a = mr::mix_roll_seed(12345, 0, 0, mr::kStreamTeamLoadouts);
    std::uint64_t b = mr::mix_roll_seed(12345, 0, 0, mr::kStreamTeamSupplies);
    std::vector<std::uint32_t> da, db;
    for (int i = 0; i < 16; ++i) {
        da.push_back(mr::splitmix_below(a, 1000000));
        db.push_back(mr::splitmix_below(b, 1000000));
    }
    // Whole lists are compared, since two streams may agree in a single draw by chance.
    EXPECT_NE(da, db);
}

TEST(RandomizerStreams, ShuffleSwapsFromTheEndWithADrawBelowEachLength) {
    // Expected by hand from the draws: for k = n .. 2 swap k - 1 with a draw below k.
    std::array<int, 5> items{0, 1, 2, 3, 4};
    std::array<int, 5> expected = items;
    const std::uint64_t start = mr::mix_roll_seed(42, 0, 0, mr::kStreamBeamWeapon);
    std::uint64_t replay = start;
    // The first pass swaps element 4 with one of 0..4, the last swaps element 1 with 0 or 1. With
    // k = 1 an element could only swap with itself, so the loop stops at 2 after four draws.
    for (std::uint32_t k = 5; k >= 2; --k)
        std::swap(expected[k - 1], expected[mr::splitmix_below(replay, k)]);
    std::uint64_t state = start;
    mr::splitmix_shuffle(state, std::span<int>(items));
    EXPECT_EQ(items, expected);
    EXPECT_EQ(state, replay) << "four draws for five elements";
    std::array<int, 5> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    // Shows separately that no element was lost or doubled.
    EXPECT_EQ(sorted, (std::array<int, 5>{0, 1, 2, 3, 4}));

    // Lists of one or no element draw nothing.
    for (std::size_t n : {0u, 1u}) {
        std::vector<int> small(n, 7);
        std::uint64_t s = start;
        mr::splitmix_shuffle(s, std::span<int>(small));
        // A draw here would shift the rest of the stream, even though the list itself would look
        // right.
        EXPECT_EQ(s, start) << n;
    }
}

}  // namespace
