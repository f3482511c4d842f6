// Kind 2 (the bouncing piece with its trail of six quads) and kinds 8 and 9 (the puff clouds).
#include "game/machine/ee_float.hpp"
#include "tests/support/effect_kind_rig.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include <vector>

namespace mr {
namespace {

using test::EffectKindRig;
using test::EffectRig;
using test::MissionImageBuilder;

float as_float(std::uint32_t w) { return eefp::from_bits(w); }
std::uint32_t bits_of(float f) { return eefp::bits(f); }

// Kind 2's fixture: a unit square quad, no gravity unless given, an angle factor of 1 / 1.
void kind2_data(MissionImageBuilder& b) {
    const float quad[4][4] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {-1, 1, 0, 1}, {1, 1, 0, 1}};
    for (std::uint32_t k = 0; k < 4; ++k) EffectRig::vector(b, 0x3388F0 + 16 * k, {quad[k][0], quad[k][1], quad[k][2], quad[k][3]});
    b.put32(0x39DC00, 0).put32(0x39DC04, 0x3FF00000);  // 1.0
    b.put32(0x39DC08, 0).put32(0x39DC0C, 0x3FF00000);
}

// A kind-2 piece at `position` whose velocity is set after its start.
std::int32_t piece(EffectKindRig& k, const fx::Vec4& position, float vx, float vy, float vz) {
    const std::int32_t n = k.spawn(2, position);
    auto& w = k.object(n).words_a;
    w[0] = bits_of(vx);
    w[1] = bits_of(vy);
    w[2] = bits_of(vz);
    return n;
}

TEST(EffectKind2, StartTakesOneDrawForItsFall) {
    // Seeds whose draws are 45, 95, 112 and 30: the fall takes the draw modulo 50, up to 0.49 more.
    for (const std::uint32_t seed : {428839u, 897570u, 1057138u, 289217u}) {
        SCOPED_TRACE(seed);
        EffectKindRig k(kind2_data);
        k.state.effect_seed = seed;
        const std::int32_t draws = k.state.draw_count;
        const std::int32_t n = k.spawn(2, {0, 0, 50, 1});
        ASSERT_GE(n, 0);
        fx::State replay;
        replay.effect_seed = seed;
        const std::uint32_t r = replay.draw();
        EXPECT_EQ(k.state.draw_count, draws + 1);
        const auto& w = k.object(n).words_a;
        ASSERT_EQ(w.size(), 88u);
        EXPECT_EQ(as_float(w[0]), -0.75f);
        EXPECT_NEAR(as_float(w[1]), -1.0f - static_cast<float>(r % 50) / 100.0f, 1e-6f);
        EXPECT_EQ(w[5], 1u);
        EXPECT_EQ(w[24], 128u);
        EXPECT_EQ(w[27], 0u);  // alpha
    }
}

TEST(EffectKind2, BounceTakesFourDrawsXThenZ) {
    // Seeds whose first and third draws are 143 and 7045, 148 and 7294, 11 and 580: each velocity
    // takes its draw modulo 50 (up to 0.49 either way), its sign from the next draw.
    for (const std::uint32_t seed : {1346231u, 1393745u, 110867u, 777u}) {
        SCOPED_TRACE(seed);
        EffectKindRig k(kind2_data);
        k.set_delta(1);
        // Below the object by 10; the piece starts 11 down from it, so its first sub-step crosses.
        const std::int32_t n = piece(k, {0, -10, 50, 1}, 0, 1.0f, 0);
        auto& w = k.object(n).words_a;
        w[9] = bits_of(11.0f);
        k.state.effect_seed = seed;
        const std::int32_t draws = k.state.draw_count;
        k.tick();
        EXPECT_EQ(k.state.draw_count, draws + 4);
        fx::State replay;
        replay.effect_seed = seed;
        const auto value = [&] {
            const auto m = static_cast<float>(replay.draw() % 50);
            return (replay.draw() & 1) != 0 ? m / 100.0f : -m / 100.0f;
        };
        const float vx = value();
        const float vz = value();
        EXPECT_EQ(w[5], 2u);
        EXPECT_EQ(as_float(w[0]), vx);
        EXPECT_EQ(as_float(w[2]), vz);
        EXPECT_EQ(as_float(w[1]), -(1.0f / 3.0f));
        // The first slot stands at the bounce: y = 10 less a sixth of the new fall.
        EXPECT_NEAR(as_float(w[21]), -(1.0f / 3.0f) / 6.0f + 10.0f, 1e-5f);
    }
}

TEST(EffectKind2, SecondCrossingStopsAndTheNextUpdateEnds) {
    EffectKindRig k(kind2_data);
    k.set_delta(1);
    const std::int32_t n = piece(k, {0, -10, 50, 1}, 0, 0, 0);
    auto& w = k.object(n).words_a;
    w[5] = 2;
    w[9] = bits_of(11.0f);
    const std::uint32_t prims = k.state.primitive_count;
    k.tick();
    EXPECT_EQ(w[5], 0u);
    EXPECT_EQ(k.state.primitive_count, prims);  // nothing drawn
    EXPECT_EQ(k.object(n).active, 1);
    k.tick();
    EXPECT_EQ(k.object(n).active, 0);
}

TEST(EffectKind2, QuadCulledInSlotTwoLeavesTheRestUndrawn) {
    EffectKindRig k(kind2_data);
    k.set_delta(1);
    // 12 deeper per sub-step from 300: slots at 312, 324, then 336 beyond a third of the far depth.
    const std::int32_t n = piece(k, {0, 0, 300, 1}, 0, 0, 72.0f);
    const std::uint32_t prims = k.state.primitive_count;
    k.tick();
    EXPECT_EQ(k.state.primitive_count, prims + 4);
    EXPECT_EQ(k.object(n).words_a[5], 0u);
    const auto drawn = k.drawn();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0], (std::uint64_t{1} << 60) | 2);  // two pairs
    EXPECT_EQ(drawn[2], 0x44u);
    EXPECT_EQ(drawn[3], 0x42u);
    EXPECT_EQ(drawn[4], 0x5000Fu);
    EXPECT_EQ(drawn[5], 0x47u);
    k.tick();
    EXPECT_EQ(k.object(n).active, 0);
    EXPECT_EQ(k.state.primitive_count, prims + 4);
}

TEST(EffectKind2, AlphaReachesFullOnTheTwentySecondUpdate) {
    EffectKindRig k(kind2_data);
    k.set_delta(1);
    const std::int32_t n = piece(k, {0, 0, 50, 1}, 0, 0, 0);
    const auto& w = k.object(n).words_a;
    for (int update = 1; update <= 21; ++update) k.tick();
    EXPECT_EQ(w[12], 126u);
    EXPECT_EQ(w[24 + 12 * 5 + 3], 126u);
    EXPECT_EQ(w[24 + 3], 121u);  // slot 0 after one sub-step of this update
    k.tick();
    EXPECT_EQ(w[12], 128u);
    EXPECT_EQ(w[24 + 12 * 2 + 3], 128u);
    EXPECT_EQ(w[24 + 12 * 1 + 3], 128u);
    EXPECT_EQ(w[24 + 3], 127u);
}

// The six pieces turn by n degrees (the fixture's factor 1 / 1 gives n itself), n = age x 25 +
// piece x 10 taken modulo 180.
TEST(EffectKind2, PiecesTurnRoundEveryHundredAndEightyDegrees) {
    const struct {
        std::int32_t age;
        std::array<float, 6> angles;
    } cases[] = {{0, {0, 10, 20, 30, 40, 50}},
                 {7, {175, 5, 15, 25, 35, 45}},
                 {8, {20, 30, 40, 50, 60, 70}},
                 {14, {170, 0, 10, 20, 30, 40}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        EffectKindRig k(kind2_data);
        const std::int32_t n = piece(k, {0, -10, 50, 1}, 0, 0, 0);
        fx::EffectObject& o = k.object(n);
        o.age = c.age;
        k.fx.kind2_step(o, o.words_a);
        for (std::size_t p = 0; p < 6; ++p) EXPECT_EQ(as_float(o.words_a[16 + 12 * p]), c.angles[p]) << p;
    }
}

// The grey of kinds 9 and 11: u = ((sum of the nine view values - 1) x 128) / 3 truncated and taken
// as an unsigned 16-bit value, then held within 20..128 (so a sum below 1 wraps to a large u: 128).
TEST(PuffClouds, LevelFromTheViewValuesHeldWithinTwentyAnd128) {
    const struct {
        float sum;
        std::uint16_t level;
    } cases[] = {{1.0f, 20}, {1.25f, 20}, {1.5f, 21}, {2.5f, 64}, {4.0f, 128}, {10.0f, 128}, {0.5f, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sum);
        EffectKindRig k;
        k.set_delta(1);
        for (const std::uint32_t a : fx::ee::kViewColours) k.fx.memory.write_float(a, 0.0f);
        k.fx.memory.write_float(fx::ee::kViewColours[4], c.sum);
        const std::int32_t n = k.spawn(9, {0, 0, 50, 1});
        ASSERT_GE(n, 0);
        EXPECT_EQ(k.object(n).kind_holder->level, c.level);
    }
}

TEST(EffectKind2, AgeAboveTwoHundredEnds) {
    for (const std::int32_t age : {200, 201}) {
        EffectKindRig k(kind2_data);
        const std::int32_t n = piece(k, {0, 0, 50, 1}, 0, 0, 0);
        k.object(n).age = age;
        k.fx.update_kind2(k.object(n));
        EXPECT_EQ(k.object(n).active, age == 200 ? 1 : 0) << age;
    }
}

// The puffs' data: corners of half-size 1, spray textures 10 + row (row = puff mod 10) whose alpha
// references are 1 + row, the age alpha table of kind 9 at 50.
void puff_data(MissionImageBuilder& b) {
    for (const std::uint32_t a : {0x338AE0u, 0x338B10u}) {
        EffectRig::vector(b, a, {-1, -1, 0, 1});
        EffectRig::vector(b, a + 16, {1, 1, 0, 1});
    }
    for (std::uint32_t row = 0; row < 10; ++row) {
        for (std::uint32_t c = 0; c < 11; ++c) b.put16(0x39FED0 + 2 * (row * 11 + c), static_cast<std::uint16_t>(10 + row));
        b.put8(0x33A260 + 10 + row, static_cast<std::uint8_t>(1 + row));
    }
    for (std::uint32_t a = 0; a < 64; ++a) b.put16(0x39DCE0 + 2 * a, 50);
    b.put_float(0x3A7BC0, 0.5f).put_float(0x3A7BBC, 0.5f).put_float(0x3A7BC4, 0.9f);
}

TEST(PuffClouds, PuffCountsByAmount) {
    struct Case {
        std::uint8_t kind;
        std::uint32_t amount;
        std::size_t puffs;
    };
    const Case cases[] = {{8, 0, 1}, {8, 1, 4}, {8, 100, 400}, {9, 0, 1}, {9, 1, 1}, {9, 2, 1}, {9, 50, 30}, {9, 100, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int{c.kind} << " amount " << c.amount);
        EffectKindRig k(puff_data);
        k.set_delta(1);
        const std::int32_t draws = k.state.draw_count;
        const std::int32_t n = k.spawn(c.kind, {0, 0, 50, 1}, c.amount);
        ASSERT_GE(n, 0);
        ASSERT_NE(k.object(n).kind_holder, nullptr);
        EXPECT_EQ(k.object(n).kind_holder->puffs.size(), c.puffs);
        EXPECT_EQ(k.state.draw_count - draws, static_cast<std::int32_t>((c.kind == 8 ? 8 : 5) * c.puffs));
    }
}

TEST(PuffClouds, PuffFourteenFirstMovesOnTheFourteenthUpdate) {
    EffectKindRig k(puff_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(8, {0, 0, 50, 1}, 4);
    const auto& puffs = k.object(n).kind_holder->puffs;
    ASSERT_EQ(puffs.size(), 16u);
    EXPECT_EQ(puffs[14].timer, -14);
    k.tick();
    EXPECT_NE(puffs[15].position, (fx::Vec4{0, 0, 0, 0}));  // puff 15 waits no tick
    for (int update = 2; update <= 13; ++update) k.tick();
    EXPECT_EQ(puffs[14].position, (fx::Vec4{0, 0, 0, 0}));
    EXPECT_EQ(puffs[14].alpha, 50);
    k.tick();
    EXPECT_NE(puffs[14].position, (fx::Vec4{0, 0, 0, 0}));
    EXPECT_EQ(puffs[14].alpha, 51);
}

TEST(PuffClouds, NormalCloudEndsWhenEveryPuffHasFaded) {
    EffectKindRig k(puff_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(8, {0, 0, 50, 1}, 1);
    int ticks = 0;
    while (k.object(n).active != 0 && ticks < 1000) {
        k.tick();
        ++ticks;
    }
    // Puff 3 starts on the third update, brightens on 36 (to 86) and falls below 0 on the 87th after.
    EXPECT_EQ(ticks, 2 + 36 + 87);
}

TEST(PuffClouds, HeldCloudNeverEndsUnstopped) {
    EffectKindRig k(puff_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(8, {0, 0, 50, 1}, 1, 0, 0x80);
    for (int t = 0; t < 600; ++t) k.tick();
    EXPECT_EQ(k.object(n).active, 1);
    k.object(n).stop_request = 1;
    int ticks = 0;
    while (k.object(n).active != 0 && ticks < 1000) {
        k.tick();
        ++ticks;
    }
    EXPECT_LT(ticks, 1000);
}

// A held cloud's puff (parameter bit 7) brightens by the frame step only on the ticks whose timer
// has bit 1 set, up to timer 35 (18 of them: 50 to 68), and from timer 36 slows by the factor at
// 0x3A7BC4 (0.9) on every tick until timer 129.
TEST(PuffClouds, AHeldPuffBrightensEveryOtherPairOfTicksThenSlowsUntil130) {
    EffectKindRig k(puff_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(8, {0, 0, 50, 1}, 1, 0, 0x80);
    const fx::Puff& p = k.object(n).kind_holder->puffs[0];
    // Its first two updates only flash the cloud's sprite: the puffs wait.
    for (int t = 1; t <= 2; ++t) k.tick();
    EXPECT_EQ(p.timer, 0);
    while (p.timer < 35) k.tick();
    EXPECT_EQ(p.alpha, 68);
    const float v35 = p.velocity[0];
    ASSERT_NE(v35, 0.0f);
    k.tick();
    EXPECT_EQ(p.alpha, 68);
    EXPECT_FLOAT_EQ(p.velocity[0], v35 * 0.9f);
    while (p.timer < 128) k.tick();
    const float v128 = p.velocity[0];
    k.tick();
    EXPECT_EQ(p.timer, 129);
    EXPECT_FLOAT_EQ(p.velocity[0], v128 * 0.9f);
    const float v129 = p.velocity[0];
    k.tick();
    EXPECT_EQ(p.velocity[0], v129) << "no slowing from timer 130";
}

TEST(PuffClouds, KindNineRefusedAtTickStepFourWithoutADraw) {
    for (const std::int32_t delta : {3, 4}) {
        SCOPED_TRACE(delta);
        EffectKindRig k(puff_data);
        k.set_delta(delta);
        const std::int32_t draws = k.state.draw_count;
        const std::int32_t n = k.spawn(9, {0, 0, 50, 1}, 10);
        EXPECT_EQ(n >= 0, delta < 4);
        EXPECT_EQ(k.state.draw_count == draws, delta >= 4);
    }
}

// Walks a tick's packets: the A+D blocks (their TEST_1 values) and the sprites (their TEX0).
struct Walk {
    std::vector<std::uint64_t> tests;
    std::vector<std::uint64_t> blends;    // ALPHA_1 values
    std::vector<std::uint64_t> textures;
    std::vector<std::array<std::uint64_t, 2>> colours;  // the sprites' RGBA words
    std::vector<std::int64_t> spans;      // the sprites' x extents (12.4)
};
Walk walk(const std::vector<std::uint64_t>& w) {
    Walk out;
    std::size_t p = 0;
    while (p + 1 < w.size()) {
        if (w[p + 1] == 0xE) {
            const std::size_t pairs = w[p] & 0x7FFF;
            for (std::size_t i = 0; i < pairs; ++i)
                if (w[p + 3 + 2 * i] == 0x47) out.tests.push_back(w[p + 2 + 2 * i]);
            for (std::size_t i = 0; i < pairs; ++i)
                if (w[p + 3 + 2 * i] == 0x42) out.blends.push_back(w[p + 2 + 2 * i]);
            p += 2 + 2 * pairs;
        } else {
            out.textures.push_back(w[p + 2]);
            out.colours.push_back({w[p + 4], w[p + 5]});
            out.spans.push_back(static_cast<std::int64_t>(w[p + 12] & 0xFFFFFFFF) - static_cast<std::int64_t>(w[p + 8] & 0xFFFFFFFF));
            p += 14;
        }
    }
    EXPECT_EQ(p, w.size());
    return out;
}

TEST(PuffClouds, SpritesOfAnUpdateShareTheFirstPuffsStateBlock) {
    for (const std::uint8_t kind : {8, 9}) {
        SCOPED_TRACE(int{kind});
        EffectKindRig k(puff_data);
        k.set_delta(1);
        k.spawn(kind, {0, 0, 50, 1}, kind == 8 ? 4 : 20);
        for (int t = 0; t < 3; ++t) k.tick();
        const Walk w = walk(k.drawn());
        ASSERT_GE(w.textures.size(), 3u);
        ASSERT_EQ(w.tests.size(), 1u);
        EXPECT_EQ(w.tests[0], 0x7000Du | ((w.textures[0] - 10 + 1) << 4));
        EXPECT_NE(w.textures[0], w.textures[1]);
        EXPECT_EQ(w.textures[0], 10u);  // puff 0
    }
}

// Kind 9's puffs start 1.5 behind the object and thirty steps of their drift on: x and y drift
// either way up to a tenth of the scale, z only forward, up to 0.03 of it.
TEST(PuffClouds, KindNinePuffsStartBehindWithThirtyStepsOfDrift) {
    EffectKindRig k(puff_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(9, {0, 0, 50, 1}, 100, 0, 0, 2.0f);
    ASSERT_GE(n, 0);
    bool forward = false;
    for (const fx::Puff& p : k.object(n).kind_holder->puffs) {
        EXPECT_LT(std::fabs(p.velocity[0]), 0.2f);
        EXPECT_LT(std::fabs(p.velocity[1]), 0.2f);
        EXPECT_GE(p.velocity[2], 0.0f);
        EXPECT_LT(p.velocity[2], 0.06f);
        forward = forward || p.velocity[2] > 0.0f;
        EXPECT_NEAR(p.position[0], 30 * p.velocity[0], 1e-4f);
        EXPECT_NEAR(p.position[1], 30 * p.velocity[1], 1e-4f);
        EXPECT_NEAR(p.position[2], -1.5f + 30 * p.velocity[2], 1e-4f);
    }
    EXPECT_TRUE(forward);
}

// Kind 9's puffs blend as plain alpha (ALPHA_1 0x44) at the alpha of their table's row age / 2.
TEST(PuffClouds, KindNineTakesItsAlphaFromTheRowOfHalfItsAge) {
    EffectKindRig k([](MissionImageBuilder& b) {
        puff_data(b);
        for (std::uint32_t a = 0; a < 64; ++a) b.put16(0x39DCE0 + 2 * a, static_cast<std::uint16_t>(10 + a));
    });
    k.set_delta(1);
    const std::int32_t n = k.spawn(9, {0, 0, 50, 1}, 20);
    ASSERT_GE(n, 0);
    while (k.object(n).age < 6) k.tick();
    k.tick();  // drawn at age 6: row 3
    const Walk w = walk(k.drawn());
    ASSERT_FALSE(w.colours.empty());
    EXPECT_EQ(w.colours[0][1] >> 32, 13u);
    ASSERT_EQ(w.blends.size(), 1u);
    EXPECT_EQ(w.blends[0], 0x44u);
}

// A held cloud (parameter bit 7) shows first a flash: for its first two updates one sprite of
// texture 89 at alpha 128, 64 either way; then its puffs in full grey (128), flying at half the
// speed of the held variant (0.5 here) times the scale, give or take a tenth.
TEST(PuffClouds, AHeldCloudFlashesFirstThenDrawsFullGreyPuffsAtHalfSpeed) {
    EffectKindRig k(puff_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(8, {0, 0, 50, 1}, 4, 0, 0x80);
    ASSERT_GE(n, 0);
    for (const fx::Puff& p : k.object(n).kind_holder->puffs) {
        const float l = std::sqrt(p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1] + p.velocity[2] * p.velocity[2]);
        EXPECT_GE(l, 0.2f);
        EXPECT_LE(l, 0.3f);
    }
    k.tick();
    Walk w = walk(k.drawn());
    ASSERT_EQ(w.textures.size(), 1u);
    EXPECT_EQ(w.textures[0], 89u);
    EXPECT_EQ(w.colours[0][1] >> 32, 128u);
    EXPECT_NEAR(static_cast<double>(w.spans[0]), 16.0 * 128.0 * 16.0 / 50.0, 2.0);
    for (int t = 0; t < 3; ++t) k.tick();
    w = walk(k.drawn());
    ASSERT_FALSE(w.colours.empty());
    EXPECT_EQ(w.colours[0][0], (std::uint64_t{128} << 32) | 128u);
}

// Once stopped, a held cloud's puffs fade by the frame step on the ticks whose timer has bit 2 set:
// all four of timers 36 to 39.
TEST(PuffClouds, AStoppedHeldCloudFadesOnTicksWithTimerBitTwo) {
    EffectKindRig k(puff_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(8, {0, 0, 50, 1}, 1, 0, 0x80);
    const fx::Puff& p = k.object(n).kind_holder->puffs[0];
    while (p.timer < 35) k.tick();
    const std::int32_t alpha = p.alpha;
    k.object(n).stop_request = 1;
    for (int t = 0; t < 4; ++t) k.tick();
    EXPECT_EQ(p.timer, 39);
    EXPECT_EQ(p.alpha, alpha - 4);
}

TEST(PuffClouds, KindNineEndsAtAgeEighty) {
    EffectKindRig k(puff_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(9, {0, 0, 50, 1}, 10);
    for (int t = 0; t < 80; ++t) k.tick();
    EXPECT_EQ(k.object(n).active, 1);
    k.tick();
    EXPECT_EQ(k.object(n).active, 0);
}

}  // namespace
}  // namespace mr
