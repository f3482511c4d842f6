// Kind 19 (groups of cycling sprites with rising pieces) and kind 21 (the impact at a point: flash,
// rising sprites, streaks of points and bouncing balls).
#include "game/machine/ee_float.hpp"
#include "tests/support/effect_kind_data.hpp"
#include "tests/support/effect_kind_rig.hpp"
#include "tests/support/effect_packet_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

// A group shrinks from its size at creation to 7 in the 500 ticks before the duration ends: at tick
// step 3, in 500 / 3 ticks (one either way for the float steps). A group made at 7 or smaller goes
// on the first shrinking tick.
TEST(EffectKind19, GroupsShrinkToSevenInFiveHundredTicks) {
    EffectKindRig k(kind19_data);
    k.set_delta(3);  // idle pieces
    const std::int32_t n = k.spawn(19, {0, 0, 300, 1}, 100, 1000);
    fx::EffectObject& o = k.object(n);
    o.age = 501;
    std::vector<float> made(o.big_pieces.size());
    for (std::size_t g = 0; g < made.size(); ++g) made[g] = o.big_pieces[g].size;
    std::vector<int> gone_at(o.big_pieces.size(), -1);
    for (int t = 1; t <= 200; ++t) {
        k.tick();
        for (std::size_t g = 0; g < o.big_pieces.size(); ++g)
            if (gone_at[g] < 0 && o.big_pieces[g].state == 0) gone_at[g] = t;
    }
    int shrinking = 0;
    for (std::size_t g = 0; g < gone_at.size(); ++g) {
        if (made[g] <= 7.0f) {
            EXPECT_EQ(gone_at[g], 1) << g;
            continue;
        }
        ++shrinking;
        EXPECT_GE(gone_at[g], 166) << g << " " << made[g];
        EXPECT_LE(gone_at[g], 168) << g << " " << made[g];
    }
    EXPECT_GE(shrinking, 8);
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

// A piece brightens by one a tick from counter 0 and turns when the counter passes its tick limit,
// then dims back to 0 and starts again at 0: its sprite's alpha (the counter) runs 1, 2, ...,
// limit + 1, limit, ..., 0, and 0 in the tick it restarts.
TEST(EffectKind19, PieceBrightensPastItsLimitThenDimsAndRestarts) {
    for (const std::int16_t limit : {0, 3, 6}) {
        SCOPED_TRACE(limit);
        EffectKindRig k(kind19_data);
        k.set_delta(1);
        const std::int32_t n = k.spawn(19, {0, 0, 300, 1}, 2);
        fx::Kind19Group& g = k.object(n).big_pieces.at(0);
        for (fx::Kind19Piece& p : g.pieces) p.state = -1;
        fx::Kind19Piece& piece = g.pieces[0];
        piece.state = 0;
        piece.counter = 0;
        piece.limit = limit;
        piece.delay = 0;
        std::vector<std::uint64_t> alphas, want;
        for (std::int32_t a = 1; a <= limit + 1; ++a) want.push_back(static_cast<std::uint64_t>(a));
        for (std::int32_t a = limit; a >= 0; --a) want.push_back(static_cast<std::uint64_t>(a));
        want.push_back(0);
        for (std::size_t tick = 0; tick < want.size(); ++tick) {
            k.tick();
            // The group's own sprite has texture 100; the piece's is one of 125..134.
            for (const auto& p : test::packets_with_tag(test::read_effect_packets(k.drawn()), kSpriteTag))
                if (p.data[0][0] != 100) alphas.push_back(p.data[1][1] >> 32);
        }
        EXPECT_EQ(alphas, want);
        EXPECT_EQ(piece.state, 0);  // started again
    }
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


// Kind 21's creation by its parameter byte p, over several objects: the sprite texture of its
// variant (136, 180, 135), the rising sprites' column of the spray table (1, or 3 for p 3), their
// lives below 70 and rise speeds of the rise speed less up to 9 / 50; the streaks of p 0 and 1
// spread wide (x up to 0.3) and fade by 70..79 a step, the others by 30..49; the balls rise up to
// 1.5 and start 4 ticks apart; the streaks of p 1..3 fall.
TEST(EffectKind21, VariantsAndTheSpreadsOfTheirElements) {
    const auto data = [](MissionImageBuilder& b) {
        kind21_data(b);
        for (std::uint32_t row = 0; row < 10; ++row)
            for (std::uint32_t col = 0; col < 11; ++col) b.put16(fx::ee::kSprayTextures + 2 * (row * 11 + col), static_cast<std::uint16_t>(10 + col));
        b.put_float(0x3A7C00, 2.0f).put_float(0x3A7C0C, 0.5f);
    };
    const struct {
        std::uint8_t p;
        std::uint32_t texture;
        std::uint8_t column;
        bool wide, falls;
    } cases[] = {{0, 136, 1, true, false}, {1, 180, 1, true, true}, {3, 135, 3, false, true}, {5, 135, 1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.p});
        EffectKindRig k(data);
        float max_life = 0, min_rise = 10, max_vx = 0, min_ball_vy = 0;
        std::uint32_t min_fade = 1000, max_fade = 0;
        for (int object = 0; object < 10; ++object) {
            const std::int32_t n = k.spawn(21, {0, -10, 300, 1}, 100, 0, c.p);
            ASSERT_GE(n, 0);
            const fx::EffectObject& o = k.object(n);
            EXPECT_EQ(o.words_a[8] & 0xFF, c.texture);
            for (const fx::SprayParticle& r : o.pieces) {
                EXPECT_EQ(r.texture, 10 + c.column);
                EXPECT_LT(r.life, 70);
                max_life = std::max(max_life, static_cast<float>(r.life));
                EXPECT_LE(r.velocity[1], 2.0f);
                EXPECT_GT(r.velocity[1], 2.0f - 0.19f);
                min_rise = std::min(min_rise, r.velocity[1]);
            }
            for (std::size_t b = 0; b < o.words_b.size(); b += 72) {
                max_vx = std::max(max_vx, std::fabs(eefp::from_bits(o.words_b[b])));
                min_fade = std::min(min_fade, o.words_b[b + 10]);
                max_fade = std::max(max_fade, o.words_b[b + 10]);
            }
            for (std::size_t b = 0, k2 = 0; b < o.words_c.size(); b += 124, ++k2) {
                EXPECT_EQ(o.words_c[b + 120], 4 * k2);
                min_ball_vy = std::min(min_ball_vy, eefp::from_bits(o.words_c[b + 1]));
            }
        }
        EXPECT_GE(max_life, 60.0f);
        EXPECT_LT(min_rise, 2.0f - 0.1f);
        EXPECT_GT(max_vx, c.wide ? 0.2f : 0.1f);
        EXPECT_LE(max_vx, c.wide ? 0.3f : 0.2f);
        EXPECT_EQ(min_fade >= 70, c.wide);
        EXPECT_EQ(max_fade, c.wide ? 79u : max_fade);
        EXPECT_LE(max_fade, c.wide ? 79u : 49u);
        EXPECT_LT(min_ball_vy, -1.0f);
        EXPECT_GE(min_ball_vy, -1.5f);
        // One tick: the streaks of p 1..3 gain the gravity on their y velocity.
        const std::int32_t n = k.spawn(21, {0, -10, 300, 1}, 1, 0, c.p);
        const float vy = eefp::from_bits(k.object(n).words_b[1]);
        k.fx.kind21_streak_step(k.object(n), 0);
        EXPECT_EQ(eefp::from_bits(k.object(n).words_b[1]) != vy, c.falls);
    }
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

// A streak brightening (state 1) adds its step x the tick step to its fade; past 254 the fade is
// 255 and the streak turns to dimming (state 2).
TEST(EffectKind21, StreakTurnsToDimOnceItsFadePasses254) {
    const struct {
        std::uint32_t fade, step;
        std::int32_t delta;
        std::uint32_t want_fade, want_state;
    } cases[] = {{250, 5, 1, 255, 2}, {249, 5, 1, 254, 1}, {240, 10, 2, 255, 2}, {200, 20, 2, 240, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "fade " << c.fade << " step " << c.step << " delta " << c.delta);
        EffectKindRig k(kind21_data);
        k.set_delta(c.delta);
        fx::EffectObject o = EffectKindRig::loose({0, 0, 300, 1});
        o.words_b.assign(72, 0);
        o.words_b[8] = 1;
        o.words_b[9] = c.fade;
        o.words_b[10] = c.step;
        k.fx.kind21_streak_step(o, 0);
        EXPECT_EQ(o.words_b[9], c.want_fade);
        EXPECT_EQ(o.words_b[8], c.want_state);
    }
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
