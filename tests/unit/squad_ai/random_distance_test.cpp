// The squad AI's random sources and the cell distance.
#include "game/machine/simulation.hpp"
#include "game/mission/squads/ai/ai_random.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/unit/squad_ai/squad_rig.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

namespace mr {
namespace {

using test::SquadRig;

// Mirrors the generator state that squad_random7 and squad_random_sum share: two rotation
// counters, the multiply flag with its multipliers, three 16-bit seeds and two byte generators.
// Fields left out of a test are zero.
struct RngState {
    std::uint8_t sum_rotation = 0;
    std::int32_t random7_rotation = 0;
    std::uint8_t flag = 0;
    std::uint16_t multiplier = 0, byte_multiplier0 = 0, byte_multiplier1 = 0;
    std::int16_t s1 = 0, s2 = 0, s3 = 0;
    std::uint8_t b0 = 0, b1 = 0;
};

// Packs the fields at fixed byte offsets. The 32-bit rotation sits at offset 2, which is not a
// multiple of four, so it is copied bytewise. Bytes 1 and 7 are not written.
void put(World& w, const RngState& s) {
    std::uint8_t* p = w.ai_rng_state.data();
    p[0] = s.sum_rotation;
    std::memcpy(p + 2, &s.random7_rotation, 4);
    p[6] = s.flag;
    std::memcpy(p + 8, &s.multiplier, 2);
    std::memcpy(p + 10, &s.byte_multiplier0, 2);
    std::memcpy(p + 12, &s.byte_multiplier1, 2);
    std::memcpy(p + 14, &s.s1, 2);
    std::memcpy(p + 16, &s.s2, 2);
    std::memcpy(p + 18, &s.s3, 2);
    p[20] = s.b0;
    p[21] = s.b1;
}

// Reads a seed as signed 16-bit, the width it is stored in.
std::int16_t seed_of(const World& w, std::size_t offset) {
    std::int16_t v;
    std::memcpy(&v, w.ai_rng_state.data() + offset, 2);
    return v;
}

// Distances are whole numbers from 1 to 256, and anything farther stays at 256. A difference of
// 65535 squares to 4294836225, too big for signed 32 bits, and two such squares add up past 32
// bits altogether, yet the answer must still be 256.
TEST(SquadCellDistance, SearchesTheTableOfSquares) {
    SquadRig r(test::squad_image(4));
    const struct {
        std::int32_t x1, z1, x2, z2, want;
    } cases[] = {
        {0, 0, 3, 4, 5},
        {0, 0, 255, 0, 255},
        {0, 0, 256, 0, 256},
        {5, 5, 5, 5, 1},  // entry 0 is never probed
        {-32768, 0, 32767, 0, 256},
        {0, -32768, 0, 32767, 256},
        {-32768, -32768, 32767, 32767, 256},
        {10, 20, 10, 120, 100},
        {0x10000 + 3, 0, 0, 4, 5},  // coordinates are taken as s16
        {0, 0x10000 + 4, 3, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.z1 << " - " << c.x2 << "," << c.z2);
        EXPECT_EQ(squad_cell_distance(r.sim, c.x1, c.z1, c.x2, c.z2), c.want);
    }
}

// Eight 7-bit draws, then eight sums, from one state; the expected values and the state after
// them are worked out by hand from the generator formulas.
TEST(SquadRandom, DrawsFollowTheRotationAndLeaveTheStateAsComputed) {
    SquadRig r(test::squad_image(4));
    RngState s;
    s.s1 = 12345;
    s.s2 = 23456;
    s.s3 = 3456;
    s.b0 = 7;
    s.b1 = 200;
    put(r.world, s);
    r.sim.seed = 0x01234567;
    r.sim.draw_count = 0;

    std::array<std::int32_t, 8> r7{}, sums{};
    // The order of the two loops matters: both functions step the same generators, so the sums
    // start from the state the eight 7-bit draws leave behind.
    for (auto& v : r7) v = squad_random7(r.sim);
    for (auto& v : sums) v = squad_random_sum(r.sim);
    EXPECT_EQ(r7, (std::array<std::int32_t, 8>{99, 125, 43, 78, 23, 50, 116, 49}));
    EXPECT_EQ(sums, (std::array<std::int32_t, 8>{7, 6, 2, 5, 8, 4, 7, 2}));

    // The sixteen calls step each generator eight times, two generators a call. Seed 1 is
    // therefore 12345 x 171^8 modulo 30269, which is 29119.
    EXPECT_EQ(seed_of(r.world, ai_rng::kSeed1), 29119);
    EXPECT_EQ(seed_of(r.world, ai_rng::kSeed2), 11138);
    EXPECT_EQ(seed_of(r.world, ai_rng::kSeed3), 11186);
    // Eight steps of g * 5 + 1 in a byte: 7, 36, 181, 138, 179, 128, 129, 134, 159.
    EXPECT_EQ(r.world.ai_rng_state[ai_rng::kByte0], 159);
    EXPECT_EQ(r.world.ai_rng_state[ai_rng::kByte1], 64);
    EXPECT_EQ(r.world.ai_rng_state[ai_rng::kSumRotation], 0);
    std::int32_t rotation = -1;
    std::memcpy(&rotation, r.world.ai_rng_state.data() + ai_rng::kRandom7Rotation, 4);
    EXPECT_EQ(rotation, 0);
    EXPECT_EQ(r.sim.seed, 1452448327u);
    EXPECT_EQ(r.sim.draw_count, 8u);
    // The draws keep their state in ai_rng_state and the simulation's seed, and must not bring a
    // page into World::pages.
    EXPECT_TRUE(r.world.pages.empty());
}

TEST(SquadRandom, MultiplyFlagWrapsTheSeedsAndSkipsAZeroByteMultiplier) {
    SquadRig r(test::squad_image(4));
    RngState s;
    s.flag = 1;
    // In 16 bits this multiplier is -1, so over the two steps each seed takes here the signs
    // cancel. Seed 3 goes from 1 to 170 x 170 = 28900.
    s.multiplier = 0xFFFF;
    s.byte_multiplier0 = 0x1203;  // low byte 3
    s.s1 = -20000;
    s.s2 = 32767;
    s.s3 = 1;
    s.b0 = 7;
    s.b1 = 200;
    put(r.world, s);
    r.sim.seed = 0x01234567;
    std::array<std::int32_t, 4> got{};
    for (auto& v : got) v = squad_random7(r.sim);
    EXPECT_EQ(got, (std::array<std::int32_t, 4>{17, 18, 45, 78}));
    EXPECT_EQ(seed_of(r.world, ai_rng::kSeed1), 7349);
    EXPECT_EQ(seed_of(r.world, ai_rng::kSeed2), 9533);
    EXPECT_EQ(seed_of(r.world, ai_rng::kSeed3), 28900);
    // Generator 0 multiplies by 3 before its usual step: 7 * 3 * 5 + 1 = 106, then 106 * 15 + 1 =
    // 1591, which is 55 in a byte. Generator 1 has multiplier 0 and steps as if unflagged: 200,
    // 233, 142.
    EXPECT_EQ(r.world.ai_rng_state[ai_rng::kByte0], 55);
    EXPECT_EQ(r.world.ai_rng_state[ai_rng::kByte1], 142);
    EXPECT_EQ(r.sim.draw_count, 2u);
}

// Without the multiply flag a byte generator ignores its multiplier: g = g * 5 + 1.
TEST(SquadRandom, ByteGeneratorMultipliesOnlyUnderTheFlag) {
    for (const std::uint8_t flag : {0, 1}) {
        std::array<std::uint8_t, ai_rng::kStateSize> state{};
        state[ai_rng::kMultiplyFlag] = flag;
        state[ai_rng::kByteMultiplier0] = 3;
        state[ai_rng::kByte0] = 10;
        // With the flag 10 * 3 * 5 + 1 = 151, without it 10 * 5 + 1 = 51. The cast keeps 151 from
        // being compared as a negative signed byte.
        EXPECT_EQ(static_cast<std::uint8_t>(ai_byte_generator_step(state.data(), 0)), flag != 0 ? 151 : 51) << int{flag};
    }
}

// Unlike the byte generators, the three-seed generator does not skip a zero multiplier. Its seeds
// become 0 and stay there, since each step multiplies the old seed.
TEST(SquadRandom, ZeroMultiplierUnderTheFlagGivesZero) {
    SquadRig r(test::squad_image(4));
    RngState s;
    s.flag = 1;
    s.s1 = 12345;
    s.s2 = 23456;
    s.s3 = 3456;
    put(r.world, s);
    SquadSystems sq(r.sim);
    EXPECT_EQ(sq.wichmann_hill(), 0);
    EXPECT_EQ(sq.wichmann_hill(), 0);
    EXPECT_EQ(seed_of(r.world, ai_rng::kSeed1), 0);
    EXPECT_EQ(seed_of(r.world, ai_rng::kSeed3), 0);
}

// A rotation that names no source draws nothing: the result is 0 and neither the byte generator
// nor the game's seed moves. The counter still advances and wraps, 7 to 0 and 9 to 2, as adding
// one and keeping the low two bits would give.
TEST(SquadRandom, RotationOutsideItsRangeGivesZeroAndWraps) {
    SquadRig r(test::squad_image(4));
    RngState s;
    s.random7_rotation = 7;
    s.sum_rotation = 9;
    s.b0 = 7;
    put(r.world, s);
    const std::uint32_t seed = r.sim.seed;
    EXPECT_EQ(squad_random7(r.sim), 0);
    EXPECT_EQ(squad_random_sum(r.sim), 0);
    std::int32_t rotation = -1;
    std::memcpy(&rotation, r.world.ai_rng_state.data() + ai_rng::kRandom7Rotation, 4);
    EXPECT_EQ(rotation, 0);
    EXPECT_EQ(r.world.ai_rng_state[ai_rng::kSumRotation], 2);
    EXPECT_EQ(r.world.ai_rng_state[ai_rng::kByte0], 7);
    EXPECT_EQ(r.sim.seed, seed);
}

// The squad AI's linear draw steps the game's generator (seed x 7 + 5, one draw counted) and takes
// the new seed's high half modulo 65535: a high half of 0xFFFF gives 0.
TEST(SquadRandom, LinearDrawTakesTheHighHalfModulo65535) {
    const struct {
        std::uint32_t seed, next;
        std::int32_t want;
    } cases[] = {{0xB6DB5B6D, 0xFFFF8000, 0}, {0x49245B6D, 0xFFFE8000, 0xFFFE}, {0x4BBE5B6D, 0x12348000, 0x1234}};
    // The shared low half gives 0x5B6D * 7 + 5 = 0x28000, so 2 is carried into the high half. For
    // the first seed that is 0xB6DB * 7 + 2 = 0x4FFFF, cut to 0xFFFF, the one high half the modulo
    // changes.
    for (const auto& c : cases) {
        SquadRig r(test::squad_image(4));
        r.sim.seed = c.seed;
        r.sim.draw_count = 5;
        EXPECT_EQ(SquadSystems(r.sim).linear_draw(), c.want) << std::hex << c.seed;
        EXPECT_EQ(r.sim.seed, c.next);
        EXPECT_EQ(r.sim.draw_count, 6u);
    }
}

TEST(SquadRandom, ByteGeneratorBStepsOnlyGeneratorB) {
    SquadRig r(test::squad_image(4));
    RngState s;
    s.b0 = 7;
    s.b1 = 200;
    put(r.world, s);
    SquadSystems sq(r.sim);
    // The result is a signed byte, so 0xE9 comes back as -23.
    EXPECT_EQ(sq.byte_generator_b(), static_cast<std::int8_t>(0xE9));  // 200 * 5 + 1 = 1001 -> 0xE9
    EXPECT_EQ(r.world.ai_rng_state[ai_rng::kByte0], 7);
}

}  // namespace
}  // namespace mr
