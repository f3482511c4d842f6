// The shard emitter and kind 33, the beam cross and kind 14.
#include "game/mission/effects/fx_state.hpp"
#include "tests/support/effect_kind_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace mr {
namespace {

using test::EffectKindRig;
using Words = std::vector<std::uint64_t>;

// One shard at the rig's screen centre: a small quad facing the camera, at frame `frame`.
fx::ShardEmitter one_shard(std::int16_t frame) {
    fx::ShardEmitter e;
    fx::Shard s;
    s.corners = {fx::Vec4{-1, -1, 0, 1}, fx::Vec4{1, -1, 0, 1}, fx::Vec4{-1, 1, 0, 1}, fx::Vec4{1, 1, 0, 1}};
    s.frame = frame;
    s.alive = 1;
    e.shards.push_back(s);
    return e;
}

TEST(ShardEmitter, CountsClampTheSelectorPicksASetAndEachShardTakesNineDraws) {
    struct Case {
        std::uint16_t count;
        std::uint8_t selector;
        std::size_t made;
        std::uint8_t set;
    };
    for (const Case c : {Case{0, 5, 1, 2}, Case{500, 3, 200, 0}, Case{200, 7, 200, 1}}) {
        EffectKindRig k;
        fx::ShardParams p;
        p.count = c.count;
        p.selector = c.selector;
        const std::int32_t before = k.state.draw_count;
        const auto e = k.fx.make_shards(p);
        EXPECT_EQ(e->shards.size(), c.made);
        EXPECT_EQ(e->texture_set, c.set);
        EXPECT_EQ(k.state.draw_count - before, static_cast<std::int32_t>(9 * c.made));
        for (std::size_t i = 0; i < e->shards.size(); ++i) {
            EXPECT_EQ(e->shards[i].frame, static_cast<std::int16_t>(i & 7));
            EXPECT_EQ(e->shards[i].corners[0][3], 2.0f);  // the offset's w is added too
        }
    }
}

// A shard stands on the object's plane: its bottom edge at height 0, its top edge at minus the
// height (times the size factor), 2 w H wide and leaning d H back, turned about y; the random offset
// (x, 0, z) moves all four corners alike. Ranges of 0 leave w, the height and d at their bases
// (1.5, 2.5 and 0.9 = 1.5 x 3 / 5), H = 2.
TEST(ShardEmitter, CornersStandOnThePlaneTurnedAboutYAndOffsetTogether) {
    fx::ShardParams p;
    p.count = 4;
    p.base_half_width = 1.5f;
    p.base_height = 2.5f;
    p.size_factor = 2.0f;
    // The creation angle in radians: whole degrees times pi / 180.
    const auto radians = [](test::MissionImageBuilder& b) {
        b.put_double(0x39FE80, 3.141592653589793).put_double(0x39FE88, 180.0);
    };
    EffectKindRig still_rig(radians);
    const auto still = still_rig.fx.make_shards(p);
    // The same seeds draw the same angles; only the offsets differ.
    p.x_range = 2000;
    p.z_range = 3000;
    EffectKindRig moved_rig(radians);
    const auto moved = moved_rig.fx.make_shards(p);
    ASSERT_EQ(still->shards.size(), 4u);
    ASSERT_EQ(moved->shards.size(), 4u);
    bool offset_seen = false;
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& c = still->shards[i].corners;
        EXPECT_EQ(c[0][1], -5.0f);
        EXPECT_EQ(c[1][1], -5.0f);
        EXPECT_EQ(c[2][1], 0.0f);
        EXPECT_EQ(c[3][1], 0.0f);
        // The bottom edge is centred on the object, w H = 3 to either side.
        EXPECT_NEAR(c[2][0], -c[3][0], 1e-5);
        EXPECT_NEAR(c[2][2], -c[3][2], 1e-5);
        EXPECT_NEAR(std::hypot(c[3][0], c[3][2]), 3.0f, 1e-4);
        // The top edge lies d H = 1.8 behind it, square to it, on the side the turn gives.
        const float bx = c[1][0] - c[3][0];
        const float bz = c[1][2] - c[3][2];
        EXPECT_NEAR(std::hypot(bx, bz), 1.8f, 1e-4);
        EXPECT_NEAR(c[3][0] * bz - c[3][2] * bx, 3.0f * 1.8f, 1e-3);
        EXPECT_NEAR(c[0][0] - c[2][0], bx, 1e-5);
        EXPECT_NEAR(c[0][2] - c[2][2], bz, 1e-5);
        const auto& m = moved->shards[i].corners;
        const float ox = m[0][0] - c[0][0];
        const float oz = m[0][2] - c[0][2];
        EXPECT_LE(std::fabs(ox), 2.0f * 2.0f);
        EXPECT_LE(std::fabs(oz), 3.0f * 2.0f);
        offset_seen = offset_seen || ox != 0.0f || oz != 0.0f;
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(m[k][0] - c[k][0], ox, 1e-4) << k;
            EXPECT_EQ(m[k][1], c[k][1]) << k;
            EXPECT_NEAR(m[k][2] - c[k][2], oz, 1e-4) << k;
            EXPECT_EQ(m[k][3], 2.0f) << k;
        }
    }
    EXPECT_TRUE(offset_seen);
}

TEST(ShardEmitter, FramesRunThroughEightAndAOneShotShardDiesAfterTheSeventh) {
    EffectKindRig k([](test::MissionImageBuilder& b) {
        for (std::uint32_t f = 0; f < 8; ++f) b.put16(0x39FEA0 + (f * 3 + 2) * 2, static_cast<std::uint16_t>(100 + f));
    });
    fx::ShardEmitter e = one_shard(0);
    e.texture_set = 2;
    const fx::EffectObject o = EffectKindRig::loose({0, 0, 10, 1}, 2);
    std::vector<std::int16_t> frames;
    int guard = 0;
    while (frames.size() < 9 && ++guard < 500) {
        const std::int16_t before = e.shards[0].frame;
        k.state.packets.clear();
        k.fx.shards_step(o, e);
        if (e.shards[0].frame != before) {
            frames.push_back(e.shards[0].frame);
            // The advanced shard is drawn with its frame's texture (TEX0 names it).
            ASSERT_EQ(k.state.packets.size(), 6u + 22u);
            EXPECT_EQ(k.state.packets[6 + 2], static_cast<std::uint64_t>(100 + e.shards[0].frame));
        } else {
            EXPECT_TRUE(k.state.packets.empty());
        }
    }
    EXPECT_EQ(frames, (std::vector<std::int16_t>{1, 2, 3, 4, 5, 6, 7, 0, 1}));

    // One-shot: frame 7 is still drawn; the step past it kills the shard, undrawn.
    e.shards[0].frame = 6;
    e.one_shot = 1;
    guard = 0;
    while (e.shards[0].frame == 6 && ++guard < 500) {
        k.state.packets.clear();
        k.fx.shards_step(o, e);
    }
    EXPECT_EQ(e.shards[0].frame, 7);
    EXPECT_EQ(e.shards[0].alive, 1);
    ASSERT_EQ(k.state.packets.size(), 6u + 22u);
    EXPECT_EQ(k.state.packets[6 + 2], 107u);
    guard = 0;
    while (e.shards[0].alive == 1 && ++guard < 500) {
        k.state.packets.clear();
        k.fx.shards_step(o, e);
    }
    EXPECT_EQ(e.shards[0].alive, 0);
    EXPECT_EQ(e.shards[0].frame, 8);
    EXPECT_TRUE(k.state.packets.empty());
}

TEST(ShardEmitter, TicksWithAgeBitOneClearAreIdleAndDeadShardsStillDraw) {
    EffectKindRig k;
    fx::ShardEmitter e = one_shard(0);
    const std::int32_t before = k.state.draw_count;
    k.fx.shards_step(EffectKindRig::loose({0, 0, 10, 1}, 4), e);
    k.fx.shards_step(EffectKindRig::loose({0, 0, 10, 1}, 5), e);
    EXPECT_EQ(k.state.draw_count, before);
    EXPECT_TRUE(k.state.packets.empty());
    EXPECT_EQ(e.shards[0].frame, 0);

    e.shards[0].alive = 0;
    e.shards.push_back(e.shards[0]);
    k.fx.shards_step(EffectKindRig::loose({0, 0, 10, 1}, 6), e);
    EXPECT_EQ(k.state.draw_count - before, 14);
    EXPECT_TRUE(k.state.packets.empty());
}

TEST(ShardKind, KindThirtyThreeDrawsOnceForTheStepAndEndsOnlyWhenStopped) {
    EffectKindRig k;
    const std::int32_t n = k.spawn(33, {0, 0, 10, 1}, 2);  // four shards
    ASSERT_GE(n, 0);
    EXPECT_EQ(k.object(n).shards->shards.size(), 4u);
    EXPECT_EQ(k.object(n).shards->spin, 1);
    int stepped = 0;
    for (int tick = 0; tick < 40; ++tick) {
        const std::int32_t before = k.state.draw_count;
        const bool drawn_age = (k.object(n).age & 2) != 0;
        k.tick();
        const std::int32_t taken = k.state.draw_count - before;
        // One draw decides; a step on a drawn age takes seven more per shard.
        EXPECT_TRUE(taken == 1 || (drawn_age && taken == 1 + 4 * 7)) << taken;
        if (taken > 1) ++stepped;
        EXPECT_EQ(k.object(n).active, 1);
    }
    EXPECT_GT(stepped, 0);
    k.object(n).stop_request = 1;
    k.tick();
    EXPECT_EQ(k.object(n).active, 0);
}

// Kind 33's shards are those of an emitter with x and z ranges of 2000 x the scale, width and
// height ranges of 6000 on bases of 1.5, twice the amount of shards, size factor 1, tumbling, and
// the parameter byte choosing the texture set: the same draws give the same corners.
TEST(ShardKind, KindThirtyThreeMakesItsShardsFromItsScaleAmountAndByte) {
    EffectKindRig k([](test::MissionImageBuilder& b) { b.put_double(0x39FE80, 3.141592653589793).put_double(0x39FE88, 180.0); });
    const std::uint32_t seed = k.state.effect_seed;
    const std::int32_t n = k.spawn(33, {0, 0, 10, 1}, 3, 0, 4, 0.5f);
    ASSERT_GE(n, 0);
    const fx::ShardEmitter& made = *k.object(n).shards;
    fx::ShardParams p;
    p.x_range = p.z_range = 1000;
    p.selector = 4;
    p.width_range = 6000;
    p.base_half_width = 1.5f;
    p.height_range = 6000;
    p.base_height = 1.5f;
    p.count = 6;
    p.size_factor = 1.0f;
    p.spin = 1;
    k.state.effect_seed = seed;
    const auto want = k.fx.make_shards(p);
    ASSERT_EQ(made.shards.size(), want->shards.size());
    EXPECT_EQ(made.texture_set, 1);
    for (std::size_t i = 0; i < want->shards.size(); ++i)
        for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(made.shards[i].corners[c], want->shards[i].corners[c]) << i << " " << c;
}

TEST(BeamCross, TheFarEndSetterMovesOnlyTheFarVertices) {
    EffectKindRig k;
    const auto beam = k.fx.make_beam(2.0f, 10.0f, 1.0f, 0, 0, 0);
    fx::BeamCross moved = *beam;
    beam_set_far_end(25.0f, moved);
    for (std::size_t v = 0; v < 16; ++v) {
        const bool far = v == 0 || v == 1 || v == 4 || v == 5 || v == 8 || v == 9 || v == 12 || v == 13;
        EXPECT_EQ(beam->vertices[v][2], far ? -11.0f : -1.0f) << v;
        EXPECT_EQ(moved.vertices[v][2], far ? -25.0f : -1.0f) << v;
        EXPECT_EQ(moved.vertices[v][0], beam->vertices[v][0]);
        EXPECT_EQ(moved.vertices[v][1], beam->vertices[v][1]);
    }
    // The axis flag runs the shaft along y.
    const auto upright = k.fx.make_beam(2.0f, 10.0f, 1.0f, 0, 1, 0);
    EXPECT_EQ(upright->vertices[0], (fx::Vec4{0, -11, -1, 1}));
    EXPECT_EQ(upright->vertices[13], (fx::Vec4{1, -11, 0, 1}));
}

TEST(BeamCross, ABeamWithAVertexBehindTheCameraIsNotDrawn) {
    EffectKindRig k;
    const auto beam = k.fx.make_beam(2.0f, 20.0f, -5.0f, 0, 0, 0);  // z from 5 to -15
    k.fx.draw_beam(EffectKindRig::loose({0, 0, 10, 1}), *beam, 7, 128);
    EXPECT_TRUE(k.state.packets.empty());
    k.fx.draw_beam(EffectKindRig::loose({0, 0, 30, 1}), *beam, 7, 0x1C0);
    ASSERT_EQ(k.state.packets.size(), 12u + 2 + 4 * 18);
    EXPECT_EQ(k.state.packets[8], 7u);                       // TEX0 of texture 7
    EXPECT_EQ(k.state.packets[10], 0x3F800000C0808080ULL);   // the alpha's low 8 bits
    EXPECT_EQ(k.state.primitive_count, 8u);
}

// The beam's state block: ALPHA 0x48, TEX1 0x60 and TEST with the texture's alpha reference; the
// mesh path's strips take their coordinates from the plain table at 0x39FD80, or from the mirrored
// one at 0x39FE00 when the table flag is set (the tables here: entry e holds e, or 100 + e).
TEST(BeamCross, TheStateBlockAndTheMeshPathsTableByTheTableFlag) {
    EffectKindRig k([](test::MissionImageBuilder& b) {
        b.put8(fx::ee::kAlphaRefs + 7, 0x21);
        for (std::uint32_t e = 0; e < 8; ++e) {
            b.put_float(0x39FD80 + 16 * e, static_cast<float>(e));
            b.put_float(0x39FE00 + 16 * e, static_cast<float>(100 + e));
        }
    });
    for (const std::uint8_t table : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(table));
        k.state.packets.clear();
        const auto beam = k.fx.make_beam(2.0f, 20.0f, -5.0f, table, 0, 0);
        k.fx.draw_beam(EffectKindRig::loose({0, 0, 30, 1}), *beam, 7, 128);
        const Words& w = k.state.packets;
        ASSERT_EQ(w.size(), 12u + 2 + 4 * 18);
        EXPECT_EQ(std::vector<std::uint64_t>(w.begin() + 2, w.begin() + 8),
                  (std::vector<std::uint64_t>{0x48, 0x42, 0x60, 0x14, 0x7021D, 0x47}));
        for (std::size_t quad = 0; quad < 4; ++quad) {
            for (std::size_t v = 0; v < 4; ++v) {
                const float e = static_cast<float>((4 * quad + v) % 8 + (table != 0 ? 100 : 0));
                float s = 0;
                const auto bits = static_cast<std::uint32_t>(w[14 + 18 * quad + 2 + 4 * v]);
                std::memcpy(&s, &bits, 4);
                EXPECT_EQ(s, e) << quad << " " << v;
            }
        }
    }
}

TEST(BeamCross, TheDirectPathWritesUvQuadsFromTheTextureSize) {
    EffectKindRig k;
    const auto beam = k.fx.make_beam(2.0f, 20.0f, -5.0f, 1, 0, 1);
    k.fx.draw_beam(EffectKindRig::loose({0, 0, 30, 1}), *beam, 7, 128);
    const Words& w = k.state.packets;
    ASSERT_EQ(w.size(), 12u + 2 + 4 * 18);
    EXPECT_EQ(w[12], 0x9000000000008004ULL);
    EXPECT_EQ(w[13], 0x434343430ULL);
    // Texture 7 is 64 x 32: W = 1024, H = 512, M = 512; the table flag picks the mirrored set.
    const std::array<std::array<std::uint64_t, 2>, 8> uv = {
        {{1024, 512}, {512, 512}, {1024, 0}, {512, 0}, {512, 512}, {0, 512}, {512, 0}, {0, 0}}};
    for (std::size_t quad = 0; quad < 4; ++quad) {
        const std::size_t base = 14 + 18 * quad;
        EXPECT_EQ(w[base], 0x154u) << quad;
        EXPECT_EQ(w[base + 1], 0u);
        for (std::size_t j = 0; j < 4; ++j) {
            const auto& e = uv[(quad & 1) * 4 + j];
            EXPECT_EQ(w[base + 2 + 4 * j], e[0] | (e[1] << 32)) << quad << " " << j;
            EXPECT_EQ(w[base + 3 + 4 * j], 0u);
        }
    }
    EXPECT_EQ(k.state.primitive_count, 8u);
}

TEST(BeamKind, KindFourteenLivesToAgeThreeHundredAndDrawsOnItsLastUpdate) {
    EffectKindRig k;
    const std::int32_t n = k.spawn(14, {0, 0, 40, 1});
    ASSERT_GE(n, 0);
    EXPECT_EQ(k.object(n).parameter_word, 300);
    // Upright along y from 6.5 to -6.5.
    EXPECT_EQ(k.object(n).beam->vertices[0][1], -6.5f);
    EXPECT_EQ(k.object(n).beam->vertices[2][1], 6.5f);
    std::set<std::uint64_t> textures;  // the beam's TEX0 each tick: one of 267..269, by a draw
    while (k.object(n).age < 300) {
        const std::int32_t before = k.state.draw_count;
        k.tick();
        EXPECT_EQ(k.state.draw_count - before, 1);
        ASSERT_EQ(k.object(n).active, 1) << k.object(n).age;
        const std::vector<std::uint64_t> w = k.drawn();
        for (std::size_t i = 0; i + 1 < w.size(); i += 2)
            if (w[i + 1] == 0x06) textures.insert(w[i]);
    }
    EXPECT_EQ(textures, (std::set<std::uint64_t>{267, 268, 269}));
    k.tick();
    EXPECT_EQ(k.object(n).active, 0);
    EXPECT_GT(k.drawn().size(), 12u);  // the beam of the last update
}

}  // namespace
}  // namespace mr
