// The burst emitter, the axis quad and the kind-19 piece start.
#include "tests/support/effect_kind_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace mr {
namespace {

using test::EffectKindRig;

constexpr std::uint64_t kBurstSpriteTag = 0x60AB400000008001ULL;

// A sprite is recognised by two adjacent words, so a data word that happens to equal the tag is
// not counted by itself. The bound on i + 1 keeps the look-ahead inside the list and makes an
// empty list count as 0.
std::size_t burst_sprites(const std::vector<std::uint64_t>& w) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
        if (w[i] == kBurstSpriteTag && w[i + 1] == 0x434316) ++n;
    return n;
}

TEST(BurstEmitter, CreationClampsItsFields) {
    // The first three fields go into the parameters; the made ones are what the emitter must hold
    // afterwards.
    struct Case {
        std::uint16_t count, segments;
        std::uint8_t fade;
        std::size_t made;
        std::uint16_t segments_made;
        std::uint8_t fade_made;
    };
    // The rows cover both ends: a count of 0 becomes 1 and 600 becomes 500, segments of 1 become 2
    // and both 256 and 300 become 255, and a fade of 0 becomes 1. The last row sits on the lower
    // limits for segments and fade and passes unchanged.
    for (const Case c : {Case{0, 1, 0, 1, 2, 1}, Case{600, 300, 9, 500, 255, 9}, Case{500, 256, 255, 500, 255, 255},
                         Case{7, 2, 1, 7, 2, 1}}) {
        EffectKindRig k;
        fx::BurstParams p;
        p.count = c.count;
        p.segment_count = c.segments;
        p.fade_rate = c.fade;
        p.half_size = 0.5f;
        p.trail_factor = 3.0f;
        p.scale = 2.0f;
        const auto e = k.fx.make_burst(p);
        EXPECT_EQ(e->particles.size(), c.made);
        EXPECT_EQ(e->segment_count, c.segments_made);
        EXPECT_EQ(e->fade_rate, c.fade_made);
        // Creation applies the scale once, here and to the corners: a trail of 3 * 2 = 6, and a
        // half size of 0.5 * 2 = 1 on either side of the centre.
        EXPECT_EQ(e->trail_length, 6.0f);
        EXPECT_EQ(e->corner0, (fx::Vec4{-1, -1, 0, 1}));
        EXPECT_EQ(e->corner1, (fx::Vec4{1, 1, 0, 1}));
    }
}

TEST(BurstEmitter, DelaysRepeatByTheModulusAndAlphaWrapsToEightBits) {
    EffectKindRig k;
    fx::BurstParams p;
    p.count = 20;
    p.delay_modulus = 9;
    const auto e = k.fx.make_burst(p);
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(e->particles[i].delay, static_cast<std::int16_t>(i % 9));

    // A seed whose fourth draw (after x, y and z, one draw each unsigned) is 60 modulo 100.
    std::uint32_t seed = 0;
    // The search replays the generator, seed * 7 + 5 in wrapping 32-bit arithmetic with the upper
    // 16 bits as the draw. It stops on a seed whose alpha draw is 60, so that 60 + 200 = 260 must
    // wrap to 4.
    for (;; ++seed) {
        std::uint32_t s = seed;
        for (int i = 0; i < 4; ++i) s = s * 7u + 5u;
        if ((s >> 16) % 100 == 60) break;
    }
    k.state.effect_seed = seed;
    fx::BurstParams q;
    q.count = 1;
    q.alpha_random = 100;
    q.alpha_fixed = 200;
    q.x_range = q.y_range = q.z_range = 50;
    q.scale = 1.0f;
    const std::int32_t before = k.state.draw_count;
    const auto f = k.fx.make_burst(q);
    // Four draws for one particle confirm the position of the alpha draw that the search relied
    // on. The counter is a running one, hence the difference.
    EXPECT_EQ(k.state.draw_count - before, 4);
    EXPECT_EQ(f->particles[0].alpha, 4);
    for (std::size_t a = 0; a < 3; ++a) EXPECT_LE(f->particles[0].velocity[a], 0.0f);  // unsigned axes fall
}

// Each particle's velocity: x, y and z in that order, a signed axis drawing its size and then its
// sign (bit 16 of the seed set: positive), an unsigned axis falling; in thousandths, times the scale.
TEST(BurstEmitter, VelocitiesAreDrawnInThousandthsAndScaled) {
    for (const float scale : {1.0f, 2.5f}) {
        SCOPED_TRACE(scale);
        EffectKindRig k;
        k.state.effect_seed = 12345;
        fx::BurstParams p;
        p.count = 3;
        p.x_range = 300;
        p.x_signed = 1;
        p.y_range = 200;
        p.z_range = 100;
        p.z_signed = 1;
        p.scale = scale;
        const auto e = k.fx.make_burst(p);
        // The model starts from the emitter's seed and runs on through all three particles, so one
        // draw too many or out of order upsets everything after it. The first particle draws 1 and
        // 9 for x, 64 for y, 452 and 3166 for z, giving 1, -64 and -52 thousandths before scaling.
        std::uint32_t seed = 12345;
        const auto draw = [&seed] {
            seed = seed * 7u + 5u;
            return static_cast<std::int32_t>(seed >> 16);
        };
        // Size and sign are taken in separate statements because their order is part of what is
        // compared.
        const auto signed_draw = [&draw](std::int32_t range) {
            const std::int32_t size = draw() % range;
            return (draw() & 1) != 0 ? size : -size;
        };
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const std::int32_t x = signed_draw(300);
            const std::int32_t y = -(draw() % 200);
            const std::int32_t z = signed_draw(100);
            // The value is dropped but the draw must be made, or the next particle's x would start
            // one draw early. Each particle uses six draws here.
            draw();  // the alpha
            EXPECT_FLOAT_EQ(e->particles[i].velocity[0], static_cast<float>(x) / 1000.0f * scale);
            EXPECT_FLOAT_EQ(e->particles[i].velocity[1], static_cast<float>(y) / 1000.0f * scale);
            EXPECT_FLOAT_EQ(e->particles[i].velocity[2], static_cast<float>(z) / 1000.0f * scale);
        }
    }
}

// A burst of one particle at the rig's screen centre, standing still, three segments.
fx::BurstEmitter burst_of_one(std::int16_t alpha, std::uint8_t fade) {
    // Filling the emitter by hand instead of through make_burst leaves nothing to random draws, so
    // the callers can state exact alphas and positions.
    fx::BurstEmitter e;
    e.fade_rate = fade;
    e.texture = 3;
    e.segment_count = 3;
    e.trail_length = 3.0f;
    e.corner0 = {-1, -1, 0, 1};
    e.corner1 = {1, 1, 0, 1};
    fx::BurstParticle b;
    b.alive = 1;
    b.alpha = alpha;
    e.particles.push_back(b);
    return e;
}

TEST(BurstEmitter, ADelayOfThreeAtStepTwoWaitsTwoCalls) {
    EffectKindRig k;
    fx::BurstEmitter e = burst_of_one(100, 10);
    e.particles[0].delay = 3;
    const fx::EffectObject o = EffectKindRig::loose({0, 0, 10, 1});
    k.fx.burst_step(o, e, {0, 0, 0, 0});
    EXPECT_EQ(e.particles[0].delay, 1);
    k.fx.burst_step(o, e, {0, 0, 0, 0});
    // The delay is tested as it stood on entry: this call finds 1, takes it to -1 and still
    // neither fades nor draws. The next call finds it no longer positive and fades by 10 * 2, from
    // 100 to 80.
    EXPECT_EQ(e.particles[0].delay, -1);
    EXPECT_EQ(e.particles[0].alpha, 100);
    EXPECT_TRUE(k.state.packets.empty());
    k.fx.burst_step(o, e, {0, 0, 0, 0});
    EXPECT_EQ(e.particles[0].alpha, 80);
    EXPECT_EQ(burst_sprites(k.state.packets), 3u);
}

TEST(BurstEmitter, FadeFifteenTakesTwentyToFiveDrawnThenBelowOneDeadAndUndrawn) {
    // The reference is planted for texture 3, the one burst_of_one uses, and shows up as the 011
    // digits of the test word checked below.
    EffectKindRig k([](test::MissionImageBuilder& b) { b.put8(fx::ee::kAlphaRefs + 3, 0x11); });
    k.set_delta(1);
    fx::BurstEmitter e = burst_of_one(20, 15);
    const fx::EffectObject o = EffectKindRig::loose({0, 0, 10, 1});
    k.fx.burst_step(o, e, {0, 0, 0, 0});
    EXPECT_EQ(e.particles[0].alpha, 5);
    // The block (additive, filtered, the texture's reference), then the segments with alpha
    // (i + 1) * (5 / 3) = 1, 2, 3.
    const auto& w = k.state.packets;
    ASSERT_EQ(w.size(), 8u + 3 * 14);
    EXPECT_EQ(w[6], 0x7011Du);
    // The upper half of a sprite's sixth word is its alpha. The division is a whole-number one, so
    // the brightest segment reaches 3 and not the particle's 5.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(w[8 + 14 * i + 5] >> 32, i + 1) << i;
    k.state.packets.clear();
    // 5 - 15 falls below 1, so alpha is stored as 0 rather than -10, and not even the state block
    // is written.
    k.fx.burst_step(o, e, {0, 0, 0, 0});
    EXPECT_EQ(e.particles[0].alive, 0);
    EXPECT_EQ(e.particles[0].alpha, 0);
    EXPECT_TRUE(k.state.packets.empty());
}

TEST(BurstEmitter, ACulledSegmentKillsTheParticleButLaterSegmentsAreWritten) {
    EffectKindRig k;
    fx::BurstEmitter e = burst_of_one(100, 1);
    // From x = -135 (off the screen's left edge at depth 10) by 10 per tick: at step 2 the segments
    // lie at t = 0, 0.5, 1 of the move, x = -135, -125, -115.
    e.particles[0].position = {-135, 0, 0, 0};
    // With the screen x of (16 * x + 2048) / 10, the sprite's left corner at -136 lands at -12.8,
    // outside, while the one at -126 lands at 3.2, inside. Only the first segment is lost, and the
    // position still advances the full 20.
    e.particles[0].velocity = {10, 0, 0, 0};
    k.fx.burst_step(EffectKindRig::loose({0, 0, 10, 1}), e, {0, 0, 0, 0});
    EXPECT_EQ(e.particles[0].alive, 0);
    EXPECT_EQ(burst_sprites(k.state.packets), 2u);
    EXPECT_EQ(e.particles[0].position[0], -115.0f);
}

TEST(BurstEmitter, ALiveParticleAtAlphaZeroKeepsItAndIsDrawn) {
    EffectKindRig k;
    fx::BurstEmitter e = burst_of_one(0, 5);
    // Fading by 5 * 2 would take alpha below 1 and kill the particle, as in the fade test above;
    // an alpha already 0 on entry is exempt from both.
    k.fx.burst_step(EffectKindRig::loose({0, 0, 10, 1}), e, {0, 0, 0, 0});
    EXPECT_EQ(e.particles[0].alive, 1);
    EXPECT_EQ(e.particles[0].alpha, 0);
    EXPECT_EQ(burst_sprites(k.state.packets), 3u);
}

TEST(AxisQuad, ACentredQuadInEitherPlaneOrNothingWhenCulled) {
    EffectKindRig k([](test::MissionImageBuilder& b) { b.put8(fx::ee::kAlphaRefs + 9, 0x05); });
    fx::EffectObject o = EffectKindRig::loose({0, 0, 10, 1});
    k.fx.put_axis_quad(o, 2.0f, 1.0f, 0.0f, 9, 77, 0);
    // This is a reference to the live packet list, so it follows each clear and redraw below. One
    // quad takes a 6-word block and 22 words of its own.
    const auto& w = k.state.packets;
    ASSERT_EQ(w.size(), 6u + 22);
    EXPECT_EQ(w[4], 0x7005Du);
    EXPECT_EQ(w[6 + 2], 9u);             // TEX0 of texture 9
    EXPECT_EQ(w[6 + 5] >> 32, 77u);      // alpha
    // Corner 0 at (-2, -1, 10): x' = (16 * -2 + 2048) / 10 in 12.4.
    EXPECT_EQ(static_cast<std::int32_t>(w[6 + 6 + 2]), static_cast<std::int32_t>((2048.0f - 32.0f) / 10.0f * 16.0f));
    // The xz plane of an object seen edge-on from its own y: corners reach depth 10 -+ 1.
    k.state.packets.clear();
    k.fx.put_axis_quad(o, 2.0f, 1.0f, 0.0f, 9, 77, 1);
    ASSERT_EQ(w.size(), 6u + 22);
    EXPECT_EQ(static_cast<std::int32_t>(w[6 + 6 + 3] >> 32), 9 * 16);  // w of corner 0: depth 9
    // Offset along y by c, with the translation row counted twice.
    o.matrix[13] = 1.0f;
    k.state.packets.clear();
    k.fx.put_axis_quad(o, 2.0f, 1.0f, 3.0f, 9, 77, 0);
    // The 5 is the offset of 3 plus the translation of 1 twice, so y is (2048 + 64) / 10 = 211.2
    // pixels, stored as 3379.
    EXPECT_EQ(static_cast<std::int32_t>(w[6 + 6 + 2] >> 32), static_cast<std::int32_t>((2048.0f + 16.0f * (-1.0f + 5.0f)) / 10.0f * 16.0f));
    k.state.packets.clear();
    k.fx.put_axis_quad(EffectKindRig::loose({0, 0, -10, 1}), 2.0f, 1.0f, 0.0f, 9, 77, 0);
    EXPECT_TRUE(w.empty());
}

TEST(Kind19Piece, AGroupOfSizeSixGivesCornersOfTwoAtHeightMinusThree) {
    EffectKindRig k([](test::MissionImageBuilder& b) { b.put_float(0x3A7BF0, 0.5f); });
    k.state.effect_seed = 4321;
    k.state.second_seed = 8;
    fx::Kind19Group g;
    g.size = 6.0f;
    g.position = {1, 2, 3, 1};
    fx::Kind19Piece piece;
    piece.counter = 9;
    fx::EffectObject o = EffectKindRig::loose({0, 0, 10, 1});
    o.scale = 2.0f;
    const std::int32_t before = k.state.draw_count;
    k.fx.start_kind19_piece(o, g, piece);
    // One draw for the limit, two each for x and z, and one for y; the texture comes from the
    // second generator, which this count leaves out.
    EXPECT_EQ(k.state.draw_count - before, 6);
    EXPECT_EQ(piece.counter, 0);
    // The height replaces the group's y of 2; added to it, -3 would give -1.
    EXPECT_EQ(piece.position, (fx::Vec4{1, -3, 3, 1}));
    EXPECT_EQ(piece.corner1, (fx::Vec4{-2, -2, 0, 1}));
    EXPECT_EQ(piece.corner2, (fx::Vec4{2, 2, 0, 1}));
    // The model of both generators.
    std::uint32_t seed = 4321, second = 8 * 1103515245u + 12345u;
    const auto draw = [&] { return (seed = seed * 7u + 5u) >> 16; };
    // The second seed becomes 238199713 after wrapping, whose last digit 3 selects texture 128
    // from the range 125 to 134. The mask applies only to the drawn value, as the stored seed
    // keeps all 32 bits.
    EXPECT_EQ(piece.texture, (second & 0x7FFFFFFFu) % 10 + 125);
    EXPECT_EQ(k.state.second_seed, second);
    EXPECT_EQ(piece.limit, static_cast<std::int16_t>(draw() % 80));
    const auto sgn = [&] {
        const auto m = static_cast<std::int16_t>(draw() % 100);
        return (draw() & 1u) != 0 ? m : -m;
    };
    const float x = static_cast<float>(sgn()) / 2000.0f * 2.0f;
    // The y speed is always positive: a draw of 0 to 9 lowers 0.5 to 0.41 at most before the
    // object's scale of 2. This seed draws 158, so (0.5 - 0.08) * 2 = 0.84.
    const float y = (0.5f - static_cast<float>(draw() % 10) / 100.0f) * 2.0f;
    const float z = static_cast<float>(sgn()) / 2000.0f * 2.0f;
    EXPECT_FLOAT_EQ(piece.velocity[0], x);
    EXPECT_FLOAT_EQ(piece.velocity[1], y);
    EXPECT_FLOAT_EQ(piece.velocity[2], z);
    EXPECT_EQ(piece.velocity[3], 0.0f);
}

}  // namespace
}  // namespace mr
