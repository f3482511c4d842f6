// Kind 19 (groups of cycling sprites with rising pieces) and kind 21 (the impact at a point: flash,
// rising sprites, streaks of points and bouncing balls).
#include "game/machine/ee_float.hpp"
#include "tests/support/effect_kind_data.hpp"
#include "tests/support/effect_kind_rig.hpp"
#include "tests/support/effect_packet_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace mr {
namespace {

using test::EffectKindRig;
using test::EffectRig;
using test::MissionImageBuilder;
using test::kind19_data;
using test::kind21_data;

constexpr std::uint64_t kSpriteTag = 0x60AB400000008001ULL;
constexpr std::uint64_t kPointTag = 0x20A0400000008001ULL;

// Sprites of the tick's packets, by texture (the rig's TEX0 is the texture number).
std::vector<std::uint64_t> sprite_textures(const EffectKindRig& k) {
    std::vector<std::uint64_t> out;
    for (const auto& p : test::packets_with_tag(test::read_effect_packets(k.drawn()), kSpriteTag))
        out.push_back(p.data[0][0]);
    return out;
}


TEST(EffectKind19, AmountSetsTheGroupCount) {
    struct Case {
        std::uint32_t amount;
        std::size_t groups;
    };
    for (const Case c : {Case{100, 32}, Case{2, 1}, Case{50, 16}, Case{200, 32}}) {
        EffectKindRig k(kind19_data);
        const std::int32_t n = k.spawn(19, {0, 0, 300, 1}, c.amount);
        ASSERT_GE(n, 0);
        EXPECT_EQ(k.object(n).big_pieces.size(), c.groups) << c.amount;
        EXPECT_EQ(k.object(n).parameter_word, 1000);  // 0 becomes 1000
    }
}

TEST(EffectKind19, TickStepAboveTwoLeavesEveryPieceIdle) {
    for (const std::int32_t step : {2, 3}) {
        EffectKindRig k(kind19_data);
        k.set_delta(step);
        const std::int32_t n = k.spawn(19, {0, 0, 300, 1}, 10);
        std::size_t idle = 0, total = 0;
        for (const fx::Kind19Group& g : k.object(n).big_pieces)
            for (const fx::Kind19Piece& p : g.pieces) {
                ++total;
                idle += p.state == -1 ? 1 : 0;
            }
        EXPECT_EQ(idle, step > 2 ? total : 0u) << step;
        if (step == 2) {
            EXPECT_EQ(k.object(n).big_pieces[0].pieces[3].delay, 48);
        }
    }
}

TEST(EffectKind19, ParameterByteSetsHowFarGroupsScatter) {
    struct Case {
        std::uint8_t byte;
        float most;
    };
    for (const Case c : {Case{0, 14.0f}, Case{3, 59.0f}}) {
        EffectKindRig k(kind19_data);
        float largest = 0;
        for (int round = 0; round < 4; ++round) {
            const std::int32_t n = k.spawn(19, {0, 0, 300, 1}, 100, 0, c.byte);
            for (const fx::Kind19Group& g : k.object(n).big_pieces) {
                const float d = std::sqrt(g.position[0] * g.position[0] + g.position[2] * g.position[2]);
                largest = std::max(largest, d);
            }
        }
        // Steps of unit length (scale 1): at most `most` of them, and far more than 14 for byte 3.
        EXPECT_LE(largest, c.most + 0.01f) << int(c.byte);
        EXPECT_GT(largest, c.most - 8.0f) << int(c.byte);
    }
}

TEST(EffectKind19, GroupsShrinkOnlyInTheLastFiveHundredTicksOrAfterAStop) {
    struct Case {
        std::int32_t duration;
        std::int32_t age;
        bool stop;
        bool shrinks;
    };
    const Case cases[] = {
        {400, 10, false, false},   // below 500: the unsigned test never holds
        {400, 10, true, true},
        {1000, 499, false, false},
        {1000, 501, false, true},
    };
    for (const Case& c : cases) {
        EffectKindRig k(kind19_data);
        k.set_delta(3);  // idle pieces
        const std::int32_t n = k.spawn(19, {0, 0, 300, 1}, 2, c.duration);
        fx::EffectObject& o = k.object(n);
        o.age = c.age;
        o.stop_request = c.stop ? 1 : 0;
        o.big_pieces[0].size = 20.0f;
        o.big_pieces[0].shrink_rate = 0.5f;
        const float before = o.big_pieces[0].size;
        k.tick();
        EXPECT_EQ(o.big_pieces[0].size < before, c.shrinks) << c.duration << " " << c.age << " " << c.stop;
    }
}

TEST(EffectKind19, CycleEntryMinusOneHidesTheGroupAndPicksANewAlpha) {
    EffectKindRig k([](MissionImageBuilder& b) {
        kind19_data(b);
        b.put16(0x39F1A8 + 2 * 2, 0xFFFF);  // entry 2: group 0 at age 2
    });
    k.set_delta(3);
    const std::int32_t n = k.spawn(19, {0, 0, 300, 1}, 2, 0, 0);
    fx::EffectObject& o = k.object(n);
    o.age = 1;
    k.tick();
    EXPECT_EQ(sprite_textures(k), std::vector<std::uint64_t>{100});
    const std::uint32_t alpha = o.big_pieces[0].alpha;
    o.age = 2;
    k.state.effect_seed = 4242;
    k.tick();
    EXPECT_TRUE(sprite_textures(k).empty());
    fx::State replay;
    replay.effect_seed = 4242;
    EXPECT_EQ(o.big_pieces[0].alpha, replay.draw() % 118 + 32);
    (void)alpha;
    o.age = 3;
    k.tick();
    EXPECT_EQ(sprite_textures(k).size(), 1u);
}

TEST(EffectKind19, ObjectEndsAtOneAndAHalfTimesItsDuration) {
    EffectKindRig k(kind19_data);
    k.set_delta(2);
    const std::int32_t n = k.spawn(19, {0, 0, 300, 1}, 2, 100);
    std::int32_t ended_at = -1;
    for (int i = 0; i < 100 && ended_at < 0; ++i) {
        const std::int32_t age = k.object(n).age;
        k.tick();
        if (k.object(n).active == 0) ended_at = age;
    }
    EXPECT_EQ(ended_at, 150);
}


TEST(EffectKind21, AmountSetsTheNumberOfEachElement) {
    struct Case {
        std::uint32_t amount;
        std::size_t rising, streaks, balls;
    };
    for (const Case c : {Case{100, 30, 60, 5}, Case{1, 1, 1, 1}, Case{50, 15, 30, 2}}) {
        EffectKindRig k(kind21_data);
        const std::int32_t n = k.spawn(21, {0, -10, 300, 1}, c.amount);
        ASSERT_GE(n, 0);
        const fx::EffectObject& o = k.object(n);
        EXPECT_EQ(o.pieces.size(), c.rising) << c.amount;
        EXPECT_EQ(o.words_b.size(), 72 * c.streaks) << c.amount;
        EXPECT_EQ(o.words_c.size(), 124 * c.balls) << c.amount;
    }
}

TEST(EffectKind21, SpawnAtAPointMakesAFullKind21) {
    EffectKindRig k(kind21_data);
    k.rig.sim->spawn_effect_at_point(0, -10, 300, 0, 0, 2);
    const fx::EffectObject* made = nullptr;
    for (const fx::EffectObject& o : k.state.objects)
        if (o.active != 0 && o.kind == 21) made = &o;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->pieces.size(), 30u);
    EXPECT_EQ(made->words_c.size(), 124u * 5);
}

TEST(EffectKind21, FlashShowsAtAgesZeroToThreeWithTheFirstCornersForZeroAndOne) {
    EffectKindRig k(kind21_data);
    k.set_delta(1);
    // Variant 4: flash and streaks only. Near the camera, so that corner sizes show in whole units.
    const std::int32_t n = k.spawn(21, {0, 10, 20, 1}, 1, 0, 4);
    std::vector<std::uint64_t> flashes;
    std::vector<std::int64_t> widths;
    for (int age = 0; age < 6; ++age) {
        k.object(n).pieces[0].life = 100;  // keep the object alive
        k.tick();
        for (const auto& p : test::packets_with_tag(test::read_effect_packets(k.drawn()), kSpriteTag)) {
            flashes.push_back(p.data[0][0]);
            widths.push_back(static_cast<std::int32_t>(p.data[5][0]) - static_cast<std::int32_t>(p.data[3][0]));
        }
    }
    EXPECT_EQ(flashes, (std::vector<std::uint64_t>{201, 201, 203, 203}));
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_EQ(widths[0], widths[1]);
    EXPECT_EQ(widths[2], widths[3]);
    EXPECT_EQ(widths[2], 2 * widths[0]);
}

TEST(EffectKind21, VariantFourDrawsNoRisingSpritesOrBallsYetEndsWhenTheyDie) {
    EffectKindRig k(kind21_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(21, {0, 10, 300, 1}, 100, 0, 4);
    fx::EffectObject& o = k.object(n);
    for (fx::SprayParticle& r : o.pieces) r.life = 5;
    bool points = false;
    int ticks = 0;
    while (o.active != 0 && ticks < 100) {
        k.tick();
        ++ticks;
        const auto packets = test::read_effect_packets(k.drawn());
        points = points || !test::packets_with_tag(packets, kPointTag).empty();
        for (const std::uint64_t t : sprite_textures(k)) EXPECT_TRUE(t == 201 || t == 203) << t;  // flash only
    }
    EXPECT_TRUE(points);
    // The last delay (10) runs out in ten ticks, then six more take its life from 5 below 0.
    EXPECT_EQ(ticks, 10 + 6);
}

TEST(EffectKind21, ByteZeroBallsHaveNoGravityAndStopSixTicksAfterTheirDelay) {
    EffectKindRig k([](MissionImageBuilder& b) {
        kind21_data(b);
        b.put_float(0x3A7C10, 5.0f);  // gravity the byte-0 balls must not feel
    });
    k.set_delta(1);
    // Above the ground by 100 and falling away from it: no crossing.
    const std::int32_t n = k.spawn(21, {0, -100, 20, 1}, 1, 0, 0);
    fx::EffectObject& o = k.object(n);
    const std::uint32_t vy = o.words_c[1];
    std::int32_t stopped_at = -1;
    for (int t = 0; t < 20 && stopped_at < 0; ++t) {
        k.object(n).pieces[0].life = 100;
        k.tick();
        EXPECT_EQ(o.words_c[1], vy);
        if (o.words_c[4] == 0) stopped_at = t;
    }
    // Ball 0 has no delay: it is -1 after the first tick and below -6 in the seventh.
    EXPECT_EQ(stopped_at, 6);
}

TEST(EffectKind21, SecondGroundCrossingStopsTheBallDead) {
    EffectKindRig k(kind21_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(21, {0, -1, 300, 1}, 1, 0, 2);
    fx::EffectObject& o = k.object(n);
    std::uint32_t* w = o.words_c.data();
    // Falling fast towards the ground (y + object y > 0 is below it).
    w[1] = eefp::bits(6.0f);
    w[0] = eefp::bits(1.0f);
    o.pieces[0].life = 100;
    k.tick();
    EXPECT_EQ(w[4], 2u);  // bounced: y set to the ground, velocity turned up a third
    EXPECT_EQ(eefp::from_bits(w[1]), -2.0f);
    w[1] = eefp::bits(30.0f);  // down again, hard
    k.tick();
    EXPECT_EQ(w[4], 0u);
    for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(w[c], 0u) << c;
}

TEST(EffectKind21, StreakPointsCarryTheTrailAlphas) {
    EffectKindRig k(kind21_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(21, {0, 10, 300, 1}, 1, 0, 4);
    k.object(n).words_b[1] = eefp::bits(-1.0f);  // rising: stays above the object's y
    k.tick();
    const auto packets = test::read_effect_packets(k.drawn());
    const auto points = test::packets_with_tag(packets, kPointTag);
    ASSERT_EQ(points.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(points[i].data[0][0], 139u | (131ULL << 32));
        EXPECT_EQ(points[i].data[0][1], 102u | (static_cast<std::uint64_t>(21 * (i + 1)) << 32)) << i;
    }
}

}  // namespace
}  // namespace mr
