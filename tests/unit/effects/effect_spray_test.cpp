// The spray emitter and kinds 1, 15 and 18: creation clamps, delays, draws of the generators, the
// fading sprites and the end of the object.
#include "tests/support/effect_kind_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace mr {
namespace {

using test::EffectKindRig;

constexpr std::uint64_t kSpriteTagWord = 0x60AB400000008001ULL;

// Each sprite's alpha, from the colour quadword's second half (B, A).
std::vector<std::uint32_t> sprite_alphas(const std::vector<std::uint64_t>& w) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i + 5 < w.size(); ++i)
        if (w[i] == kSpriteTagWord) out.push_back(static_cast<std::uint32_t>(w[i + 5] >> 32));
    return out;
}

TEST(SprayEmitter, CountsAreClampedAndDelaysRiseToTheLargest) {
    struct Case {
        std::uint16_t count;
        std::size_t made;
    };
    for (const Case c : {Case{0, 1}, Case{1000, 800}, Case{800, 800}, Case{40, 40}}) {
        EffectKindRig k;
        fx::SprayParams p;
        p.count = c.count;
        p.largest_delay = 10;
        EXPECT_EQ(k.fx.make_spray(p)->particles.size(), c.made) << c.count;
    }
    EffectKindRig k;
    fx::SprayParams p;
    p.count = 40;
    p.largest_delay = 10;
    const auto e = k.fx.make_spray(p);
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(e->particles[i].delay, static_cast<std::int32_t>(i < 10 ? i : 10)) << i;
}

TEST(SprayEmitter, EachParticleTakesItsDrawsInOrder) {
    // Per particle: the life, then x (signed: two), y (unsigned: one), z (signed: two) from the
    // effect generator and the texture row from the second generator.
    EffectKindRig k([](test::MissionImageBuilder& b) {
        for (std::uint32_t r = 0; r < 10; ++r) b.put16(0x39FED0 + (r * 11 + 3) * 2, static_cast<std::uint16_t>(0x100 + r));
    });
    k.state.effect_seed = 1234;
    k.state.second_seed = 99;
    fx::SprayParams p;
    p.count = 3;
    p.x_range = 500;
    p.x_signed = 1;
    p.y_range = 300;
    p.z_range = 700;
    p.z_signed = 1;
    p.column = 3;
    p.life_random = 30;
    p.life_fixed = 20;
    p.velocity_scale = 2.0f;
    const std::int32_t before = k.state.draw_count;
    const auto e = k.fx.make_spray(p);
    EXPECT_EQ(k.state.draw_count - before, 18);

    // The same draws from a model of the two generators.
    std::uint32_t seed = 1234, second = 99;
    const auto draw = [&] { return (seed = seed * 7u + 5u) >> 16; };
    for (const fx::SprayParticle& s : e->particles) {
        EXPECT_EQ(s.life, static_cast<std::int16_t>(draw() % 30 + 20));
        second = second * 1103515245u + 12345u;
        EXPECT_EQ(s.texture, (second & 0x7FFFFFFFu) % 10);  // the low byte of 0x100 + row
        const auto sgn = [&](std::uint32_t n) {
            const auto m = static_cast<std::int16_t>(draw() % n);
            return (draw() & 1u) != 0 ? m : -m;
        };
        const float x = static_cast<float>(sgn(500)) / 1000.0f * 2.0f;
        const float y = -static_cast<float>(draw() % 300) / 1000.0f * 2.0f;
        const float z = static_cast<float>(sgn(700)) / 1000.0f * 2.0f;
        EXPECT_FLOAT_EQ(s.velocity[0], x);
        EXPECT_FLOAT_EQ(s.velocity[1], y);
        EXPECT_FLOAT_EQ(s.velocity[2], z);
        EXPECT_LE(s.velocity[1], 0.0f);
    }
}

TEST(SprayKinds, KindFifteenMakesEightPerAmountAtFineStepsAndOnePerAmountAtCoarseOnes) {
    struct Case {
        std::int32_t step;
        std::uint8_t kind;
        std::size_t made;
    };
    for (const Case c : {Case{2, 15, 40}, Case{4, 15, 5}, Case{2, 18, 10}, Case{4, 18, 2}, Case{2, 1, 40}}) {
        EffectKindRig k;
        k.set_delta(c.step);
        const std::int32_t n = k.spawn(c.kind, {0, 0, 10, 1}, 5);
        ASSERT_GE(n, 0);
        EXPECT_EQ(k.object(n).spray->particles.size(), c.made) << int(c.kind) << " step " << c.step;
        if (c.kind == 15) {
            for (const auto& s : k.object(n).spray->particles) EXPECT_EQ(s.life, 50);
        }
    }
}

// Each kind's own block: kind 1 sprites of half-size 2 that blend, delays up to 10, x and z within
// 0.1 either way and y falling up to 0.2, lives 20..49; kind 15 additive sprites of half-size 3 s,
// no delays, velocities normalised to the scale s; kind 18 blended sprites of half-size 5 s, delays
// up to 6, x and z normalised within s (its fall replaced after).
TEST(SprayKinds, EachKindMakesItsOwnBlock) {
    struct Case {
        std::uint8_t kind;
        float scale;
        std::uint8_t blend;
        float half;
        std::int32_t largest_delay;
    };
    for (const Case c : {Case{1, 1.0f, 0, 2.0f, 10}, Case{1, 2.0f, 0, 2.0f, 10}, Case{15, 2.0f, 1, 6.0f, 0},
                         Case{15, 0.5f, 1, 1.5f, 0}, Case{18, 2.0f, 0, 10.0f, 6}}) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " scale " << c.scale);
        EffectKindRig k;
        k.state.effect_seed = 4321;
        const std::int32_t n = k.spawn(c.kind, {0, 0, 10, 1}, 8, 0, 0, c.scale);
        ASSERT_GE(n, 0);
        const fx::SprayEmitter& e = *k.object(n).spray;
        EXPECT_EQ(e.blend, c.blend);
        bool y_falls = false;
        for (std::size_t i = 0; i < e.particles.size(); ++i) {
            SCOPED_TRACE(i);
            const fx::SprayParticle& s = e.particles[i];
            EXPECT_EQ(s.corner0, (fx::Vec4{-c.half, -c.half, 0, 1}));
            EXPECT_EQ(s.corner1, (fx::Vec4{c.half, c.half, 0, 1}));
            EXPECT_EQ(s.delay, std::min<std::int32_t>(static_cast<std::int32_t>(i), c.largest_delay));
            const auto& v = s.velocity;
            if (c.kind == 1) {
                EXPECT_LT(std::fabs(v[0]), 0.1f);
                EXPECT_LT(std::fabs(v[2]), 0.1f);
                EXPECT_LE(v[1], 0.0f);
                EXPECT_GT(v[1], -0.2f);
                y_falls = y_falls || v[1] < -0.1f;
                EXPECT_GE(s.life, 20);
                EXPECT_LT(s.life, 50);
            } else if (c.kind == 15) {
                EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), c.scale, 1e-4f * c.scale);
            } else {
                EXPECT_LE(std::sqrt(v[0] * v[0] + v[2] * v[2]), c.scale * (1.0f + 1e-4f));
            }
        }
        if (c.kind == 1) {
            EXPECT_TRUE(y_falls);  // the fall reaches past 0.1: its range is 200 thousandths
        }
    }
}

// One particle of life 20 at the rig's screen centre, delay 0, standing still.
fx::SprayEmitter one_particle(std::int16_t life) {
    fx::SprayEmitter e;
    e.level = 100;
    fx::SprayParticle s;
    s.state = 1;
    s.life = life;
    s.texture = 2;
    s.corner0 = {-1, -1, 0, 1};
    s.corner1 = {1, 1, 0, 1};
    e.particles.push_back(s);
    return e;
}

TEST(SprayEmitter, ALifeOfTwentyAtStepTwoFadesToZeroAndThenDies) {
    EffectKindRig k;
    fx::SprayEmitter e = one_particle(20);
    const fx::EffectObject o = EffectKindRig::loose({0, 0, 10, 1});
    std::vector<std::uint32_t> alphas;
    for (int i = 0; i < 10; ++i) {
        k.state.packets.clear();
        k.fx.spray_step(o, e);
        const auto a = sprite_alphas(k.state.packets);
        ASSERT_EQ(a.size(), 1u) << i;
        alphas.push_back(a[0]);
        EXPECT_EQ(e.particles[0].state, 1);
    }
    EXPECT_EQ(alphas, (std::vector<std::uint32_t>{18, 16, 14, 12, 10, 8, 6, 4, 2, 0}));
    k.state.packets.clear();
    k.fx.spray_step(o, e);
    EXPECT_TRUE(k.state.packets.empty());
    EXPECT_EQ(e.particles[0].state, 0);
    EXPECT_EQ(e.particles[0].life, 0);
}

TEST(SprayEmitter, OneStateBlockServesTheTickAndACulledEmitterWritesNone) {
    EffectKindRig k([](test::MissionImageBuilder& b) { b.put8(fx::ee::kAlphaRefs + 2, 0x21); });
    fx::SprayEmitter e = one_particle(20);
    e.particles.push_back(e.particles[0]);
    e.blend = 1;
    const fx::EffectObject seen = EffectKindRig::loose({0, 0, 10, 1});
    k.fx.spray_step(seen, e);
    // One block (additive, filtered, the first particle's reference), then two sprites.
    ASSERT_EQ(k.state.packets.size(), 8u + 2 * 14u);
    EXPECT_EQ(k.state.packets[0], 0x1000000000000003ULL);
    EXPECT_EQ(k.state.packets[2], 0x48u);
    EXPECT_EQ(k.state.packets[4], 0x60u);
    EXPECT_EQ(k.state.packets[6], 0x7021Du);
    EXPECT_EQ(sprite_alphas(k.state.packets), (std::vector<std::uint32_t>{18, 18}));
    EXPECT_EQ(k.state.packets[8 + 4], 100u | (100ULL << 32));  // the level as grey

    k.state.packets.clear();
    const fx::EffectObject behind = EffectKindRig::loose({0, 0, -10, 1});
    k.fx.spray_step(behind, e);
    EXPECT_TRUE(k.state.packets.empty());
    EXPECT_EQ(e.particles[0].life, 16);  // still ageing
}

TEST(SprayEmitter, DelayedParticlesNeitherMoveNorAge) {
    EffectKindRig k([](test::MissionImageBuilder& b) { b.put_float(0x3A7CB4, 0.5f); });
    fx::SprayEmitter e = one_particle(20);
    e.particles[0].delay = 3;
    e.particles[0].velocity = {1, 2, 3};
    const fx::EffectObject o = EffectKindRig::loose({0, 0, 10, 1});
    k.fx.spray_step(o, e);
    k.fx.spray_step(o, e);
    EXPECT_EQ(e.particles[0].delay, -1);
    EXPECT_EQ(e.particles[0].life, 20);
    EXPECT_EQ(e.particles[0].offset, (std::array<float, 3>{0, 0, 0}));
    k.fx.spray_step(o, e);
    // x gains the acceleration times the scale and the step before it moves the particle.
    EXPECT_EQ(e.particles[0].velocity[0], 2.0f);
    EXPECT_EQ(e.particles[0].offset, (std::array<float, 3>{4, 4, 6}));
    EXPECT_EQ(e.particles[0].life, 18);
}

TEST(SprayKinds, TheObjectEndsOnTheTickAfterItsLastParticleDied) {
    EffectKindRig k;
    const std::int32_t n = k.spawn(15, {0, 0, 10, 1}, 1);  // eight particles of life 50, no delays
    ASSERT_GE(n, 0);
    for (int tick = 1; tick <= 26; ++tick) {
        k.tick();
        ASSERT_EQ(k.object(n).active, 1) << tick;
    }
    for (const auto& s : k.object(n).spray->particles) EXPECT_EQ(s.state, 0);
    k.tick();
    EXPECT_EQ(k.object(n).active, 0);
    EXPECT_EQ(k.object(n).spray, nullptr);
}

TEST(SprayKinds, KindEighteenReplacesTheFallOfItsParticles) {
    EffectKindRig k;
    k.state.effect_seed = 77;
    const std::int32_t made_before = k.state.draw_count;
    const std::int32_t n = k.spawn(18, {0, 0, 10, 1}, 3, 0, 0x25);  // count 6, texture column 5
    ASSERT_GE(n, 0);
    // Six particles of six draws each (life, x signed, y, z signed), then one per particle for the fall.
    EXPECT_EQ(k.state.draw_count - made_before, 6 * 6 + 6);
    std::uint32_t seed = 77;
    const auto draw = [&] { return (seed = seed * 7u + 5u) >> 16; };
    for (int i = 0; i < 36; ++i) draw();
    for (const auto& s : k.object(n).spray->particles)
        EXPECT_EQ(s.velocity[1], -static_cast<float>(draw() % 30) / 100.0f);
}

}  // namespace
}  // namespace mr
