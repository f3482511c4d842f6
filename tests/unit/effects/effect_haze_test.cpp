// The haze trail (its sort, tick, links and emission) and effect kind 26, down to the 2D layer's
// primitives of a link.
#include "game/gfx/ee_draw_state.hpp"
#include "game/gfx/gs_2d_layer.hpp"
#include "game/mission/boot/object_init.hpp"
#include "game/mission/hud/lock_display.hpp"
#include "tests/support/effect_kind_data.hpp"
#include "tests/support/effect_kind_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace mr {
namespace {

using test::EffectKindRig;
using test::MissionImageBuilder;

// Words of one link: state block (2 + 10), mask strip (20), state block (2 + 12), displacement strip (20).
constexpr std::size_t kLinkWords = 66;
// The displacement strip starts after 12 + 20 + 14 words. Its first four words are the tag pair
// and the colour pair, so vertex k starts at 46 + 4 + 4k with its UV word.
constexpr std::size_t kShiftStrip = 46;

// Drives haze_step and haze_link directly on a loose object and a trail the test owns, so pieces
// can be placed, aged or killed between steps without spawning an effect.
struct HazeRig {
    EffectKindRig k{test::haze_data};
    fx::EffectObject object = EffectKindRig::loose({0, 0, 20, 1});
    fx::HazeTrail trail;

    // A live piece at z (object space) with unit corners and no velocity.
    fx::HazePiece& live(std::size_t i, float z, std::int16_t texture, std::int16_t life = 80) {
        fx::HazePiece& p = trail.pieces[i];
        p = {};
        p.corners = {fx::Vec4{-1, -1, 0, 1}, fx::Vec4{1, -1, 0, 1}, fx::Vec4{-1, 1, 0, 1}, fx::Vec4{1, 1, 0, 1}};
        p.position = {0, 0, z, 0};
        p.texture = texture;
        p.life = life;
        p.alive = 1;
        return p;
    }
    // Packets are cleared first so that links() and link_textures() see this step alone. The draw
    // and primitive counters are not cleared and keep adding up across steps.
    void step() {
        k.state.packets.clear();
        k.fx.haze_step(object, trail, 1.0f, test::kHazeCorners);
    }
    // Relies on the list holding whole links only, since the division drops any remainder: 132
    // words are two links.
    std::size_t links() const { return k.state.packets.size() / kLinkWords; }
    // The texture of each link's first piece (the first state block's TEX0).
    std::vector<std::uint64_t> link_textures() const {
        std::vector<std::uint64_t> out;
        for (std::size_t i = 0; i < links(); ++i) out.push_back(k.state.packets[kLinkWords * i + 2]);
        return out;
    }
};

// The sort must move complete records, not just their z. Texture is derived from z and life holds
// the original index, so a record torn apart, lost or duplicated shows up. The order among equal z
// is not checked.
TEST(HazeSort, OrdersWholeRecordsByZ) {
    fx::HazeTrail t;
    // z descending in buffer order with ties, each record marked by its texture.
    for (std::size_t i = 0; i < t.pieces.size(); ++i) {
        // The remainders run 0, 4, 8, 1, 5 and so on, giving z of -5, -1, 3, -4, 0. Only eleven
        // values exist, so later records tie with earlier ones.
        t.pieces[i].position[2] = static_cast<float>((37 * i) % 11) - 5.0f;
        t.pieces[i].texture = static_cast<std::int16_t>(100 + t.pieces[i].position[2]);
        t.pieces[i].life = static_cast<std::int16_t>(i);
    }
    fx::haze_sort(t);
    for (std::size_t i = 1; i < t.pieces.size(); ++i)
        EXPECT_LE(t.pieces[i - 1].position[2], t.pieces[i].position[2]) << i;
    std::vector<std::int16_t> lives;
    for (const fx::HazePiece& p : t.pieces) {
        EXPECT_EQ(p.texture, static_cast<std::int16_t>(100 + p.position[2]));  // moved with its z
        lives.push_back(p.life);
    }
    // Sorted lives must read 0, 1, 2 and so on, which holds only if each original record is still
    // there exactly once.
    std::sort(lives.begin(), lives.end());
    for (std::size_t i = 0; i < lives.size(); ++i) EXPECT_EQ(lives[i], static_cast<std::int16_t>(i));
}

TEST(HazeTrail, EmitsIntoTheFirstDeadRecordAndNothingWhenAllThirtyLive) {
    HazeRig r;
    for (std::size_t i = 0; i < fx::kHazePieceCount; ++i) r.live(i, -40.0f - static_cast<float>(i), 7);
    const std::int32_t draws = r.k.state.draw_count;
    r.step();
    EXPECT_EQ(r.k.state.draw_count, draws);
    // One step takes 4 from life, 80 to 76.
    for (const fx::HazePiece& p : r.trail.pieces) EXPECT_EQ(p.life, 76);

    // One record dead: it alone is filled, with five draws of the effect generator.
    r.trail.pieces[29].alive = 0;
    r.trail.pieces[29].position[2] = -100.0f;  // sorted to the front
    r.step();
    EXPECT_EQ(r.k.state.draw_count, draws + 5);
    // Sorting comes before emission: z = -100 brings the dead record to index 0, where it is
    // refilled. The new piece stays there with z = -1, ahead of smaller values, until a later
    // sort.
    const fx::HazePiece& born = r.trail.pieces[0];
    EXPECT_EQ(born.alive, 1);
    // Still the full 80 rather than 76, because a piece is emitted after the step has aged the
    // others.
    EXPECT_EQ(born.life, 80);
    EXPECT_EQ(born.position, (fx::Vec4{0, 0, -1.0f, 0}));
    EXPECT_EQ(born.velocity[2], -0.5f);
    EXPECT_LT(std::abs(born.velocity[0]), 0.05f);
    EXPECT_GE(born.texture, 7);
    EXPECT_LE(born.texture, 15);
    EXPECT_EQ(born.corners[3], (fx::Vec4{1, 1, 0, 1}));
}

TEST(HazeTrail, APieceEmittedAtLife80DiesOnItsTwentiethStep) {
    HazeRig r;
    r.step();  // emits
    // Without the stop, the twentieth step would refill record 0 right after its piece died, and
    // the final check would find it alive again.
    r.object.stop_request = 1;
    for (int s = 1; s <= 19; ++s) {
        r.step();
        ASSERT_EQ(r.trail.pieces[0].alive, 1) << s;
    }
    // 80 - 19 x 4 = 4, so the next step brings life to exactly 0, which already counts as dead.
    EXPECT_EQ(r.trail.pieces[0].life, 4);
    r.step();
    EXPECT_EQ(r.trail.pieces[0].alive, 0);
}

TEST(HazeTrail, APieceDyingThisTickIsNeitherDrawnNorLinked) {
    struct Row {
        std::int16_t first_life;
        std::size_t links;
    };
    // Life 4 drops to 0 before drawing, leaving a single piece and no link. Life 5 drops to 1 and
    // still links.
    for (const Row row : {Row{4, 0}, Row{5, 1}, Row{80, 1}}) {
        HazeRig r;
        r.object.stop_request = 1;
        r.live(0, -2.0f, 7, row.first_life);
        r.live(1, -1.0f, 8);
        r.step();
        EXPECT_EQ(r.links(), row.links) << row.first_life;
        // Each link is two strips of four vertices, hence two triangles for the mask and two for
        // the displacement.
        EXPECT_EQ(r.k.state.primitive_count, 4 * row.links);
    }
}

TEST(HazeTrail, LinksJoinNeighboursInZOrderAndNeverAcrossADeadOrCulledPiece) {
    HazeRig r;
    r.object.stop_request = 1;
    // Buffer order scrambled; sorted by z: 14, 13, 7, 8 (culled), 9, 10 (dead), 11, 12.
    r.live(0, -2.0f, 11);
    r.live(1, -6.0f, 7);
    r.live(2, -1.0f, 12);
    r.live(3, -4.0f, 9);
    r.live(4, -8.0f, 14);
    r.live(5, -3.0f, 10).alive = 0;
    r.live(6, -7.0f, 13);
    fx::HazePiece& culled = r.live(7, -5.0f, 8);
    for (fx::Vec4& c : culled.corners) c[0] *= 5000.0f;  // far off the screen's right
    r.step();
    // A link is named by its lower-z piece: 14-13, 13-7 and 11-12. Piece 9 is alive but sits
    // between the culled 8 and the dead 10, so it gets no link, and 7 is not joined to 9 over the
    // gap.
    EXPECT_EQ(r.link_textures(), (std::vector<std::uint64_t>{14, 13, 11}));
    for (std::size_t i = 1; i < r.trail.pieces.size(); ++i)
        EXPECT_LE(r.trail.pieces[i - 1].position[2], r.trail.pieces[i].position[2]);
}

TEST(HazeLink, DisplacementUvStaysWithinTheFrame) {
    // U = x - 0x6C00 (+ 16 x offset) within 0..16 w (+ 32 x offset), V = y - 0x7200 within 0..16 h.
    struct Row {
        std::int32_t x, y, offset;
        std::uint64_t u, v;
    };
    // The limits are 16 x 640 = 10240 and 16 x 448 = 7168. The offset is added before clamping:
    // 800 + 16 x 3 = 848, while -40 + 16 x 2 = -8 still clamps to 0. The right limit grows too, by
    // 32 x 3 = 96.
    const Row rows[] = {
        {0x6C00 - 100, 0x7200 - 5, 0, 0, 0},
        {0x6C00 + 800, 0x7200 + 300, 0, 800, 300},
        {0x6C00 + 20000, 0x7200 + 9000, 0, 10240, 7168},
        {0x6C00 + 800, 0x7200, 3, 848, 0},
        {0x6C00 + 20000, 0x7200, 3, 10240 + 96, 0},
        {0x6C00 - 40, 0x7200, 2, 0, 0},
    };
    for (const Row& row : rows) {
        HazeRig r;
        r.k.rig.sim->screen_offset_x = row.offset;
        const fx::HazePiece& p = r.live(0, 0, 7);
        std::array<Projected, 4> a{}, b{};
        // All four corners share one point, so each vertex of the strip must carry the same UV.
        for (Projected& q : b) q = {row.x, row.y, 0, 16};
        r.k.fx.haze_link(p, a, b);
        const auto& w = r.k.state.packets;
        ASSERT_EQ(w.size(), kLinkWords);
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ(w[kShiftStrip + 4 + 4 * k], row.u | row.v << 32) << row.x << "," << row.y << "," << row.offset;
    }
}

TEST(HazeLink, WritesItsTwoStateBlocksAndStripsWordForWord) {
    HazeRig r;
    fx::HazePiece& p = r.live(0, 0, 9, 40);
    std::array<Projected, 4> a, b;
    for (std::int32_t k = 0; k < 4; ++k) {
        // Both strips take their screen position and depth from a, while b supplies only the UV of
        // the displacement strip. The values differ per corner and field so that a mix-up changes
        // the words.
        a[static_cast<std::size_t>(k)] = {100 + k, 200 + k, 3 + k, 50 + k};
        b[static_cast<std::size_t>(k)] = {0x6C00 + 160 * k, 0x7200 + 8 * k, 7, 9};
    }
    // Buffer base in the low bits, width 10 in units of 64 pixels (640) at bit 16, pixel format at
    // bit 24. The mask block adds a write mask in the upper half that lets only the low eight bits
    // of a pixel change.
    const std::uint64_t frame = 0x46 | (10u << 16) | (1u << 24);
    const auto pair = [](std::uint64_t lo, std::uint64_t hi) { return lo | hi << 32; };
    std::vector<std::uint64_t> expected = {
        0x1000000000000005ULL, 0xE, 9, 0x06, frame | 0xFFFFFF00ULL << 32, 0x4C, 0x60, 0x14, 0x7000B, 0x47,
        0xFF00008064ULL, 0x3B, 0x908A400000008001ULL, 0x434343431ULL, pair(128, 128), pair(128, 255)};
    // Texture 10 is 64 x 32 texels.
    const std::uint64_t mask_uv[4] = {0, pair(1024, 0), pair(0, 512), pair(1024, 512)};
    // Four words per vertex: UV, zero, x with y, then the last two projected values. The low half
    // is cast to 32 bits first, so a negative number could not spill its sign into the high half.
    for (std::size_t k = 0; k < 4; ++k)
        expected.insert(expected.end(), {mask_uv[k], 0, pair(static_cast<std::uint32_t>(a[k][0]), a[k][1]),
                                         pair(static_cast<std::uint32_t>(a[k][2]), a[k][3])});
    expected.insert(expected.end(), {0x1000000000000006ULL, 0xE, test::kHazeFrameTex0, 0x06, frame, 0x4C, 0x60, 0x14, 0x7C00D,
                                     0x47, 0x44, 0x42, 0x810000807FULL, 0x3B, 0x90AA400000008001ULL,
                                     0x434343431ULL, pair(200, 200), pair(200, 40)});
    // b lies 160k and 8k past the frame origin, so with no screen offset the UV is just that
    // distance.
    for (std::size_t k = 0; k < 4; ++k)
        expected.insert(expected.end(), {pair(160 * k, 8 * k), 0, pair(static_cast<std::uint32_t>(a[k][0]), a[k][1]),
                                         pair(static_cast<std::uint32_t>(a[k][2]), a[k][3])});
    r.k.fx.haze_link(p, a, b);
    EXPECT_EQ(r.k.state.packets, expected);
    EXPECT_EQ(r.k.state.primitive_count, 4u);
}

// An even counter selects base 0x46 and an odd one 0, and both state blocks of the link must
// agree.
TEST(HazeLink, DrawsIntoTheBufferThatBitZeroOfTheFrameCounterNames) {
    for (const std::uint32_t counter : {0x12u, 0x13u}) {
        EffectKindRig k([&](MissionImageBuilder& b) {
            test::haze_data(b);
            b.put32(lock_display_ee::kFrameCounter, counter);
        });
        fx::HazePiece p;
        p.texture = 7;
        k.fx.haze_link(p, {}, {});
        const std::uint64_t fbp = (counter & 1) == 0 ? 0x46 : 0;
        // Word 4 is the frame value of the mask block. Only its base bits are compared, as the
        // write mask fills the upper half.
        EXPECT_EQ(k.state.packets[4] & 0x1FF, fbp) << counter;
        // The second state block is 14 words long and ends where the displacement strip begins, so
        // its frame value is at 46 - 14 + 4 = 36.
        EXPECT_EQ(k.state.packets[kShiftStrip - 14 + 4], fbp | (10u << 16) | (1u << 24)) << counter;
    }
}

TEST(Kind26, StoppedWhileNoPieceLivesEndsInThatTick) {
    EffectKindRig k(test::haze_data);
    const std::int32_t quiet = k.spawn(26, {0, 0, 20, 1});
    ASSERT_GE(quiet, 0);
    k.object(quiet).stop_request = 1;
    k.tick();
    EXPECT_EQ(k.object(quiet).active, 0);

    // A piece emitted before the stop keeps the object until it dies (20 ticks of step 2).
    k.set_delta(2);
    const std::int32_t trail = k.spawn(26, {0, 0, 20, 1});
    k.tick();
    k.object(trail).stop_request = 1;
    int ticks = 0;
    // The cap of 100 keeps a trail that does not end from hanging the test.
    while (k.object(trail).active != 0 && ticks < 100) {
        k.tick();
        ++ticks;
    }
    // Life 80 falls by 4 per tick, and the object ends in the same tick as its last piece, with no
    // extra tick in between.
    EXPECT_EQ(ticks, 20);
}

TEST(Kind26, ATickOfTwoLivePiecesBecomesTheMaskAndDisplacementPrimitivesOfTheLayer) {
    EffectKindRig k(test::haze_data);
    const std::int32_t n = k.spawn(26, {0, 0, 20, 1});
    ASSERT_GE(n, 0);
    k.tick();  // the first piece
    k.tick();  // the second; the first moved back
    k.tick();  // both drawn and linked
    std::size_t live = 0;
    for (const fx::HazePiece& p : k.object(n).haze->pieces) live += p.alive;
    // The third tick also emits, but after drawing. Three pieces are therefore alive while only
    // the first two form a link.
    ASSERT_EQ(live, 3u);
    Gs2dLayer layer{GsMemory{}};
    layer.build_from_list(k.rig.sim->effect_packets());
    std::size_t mask = 0, shift = 0;
    for (const LayerPrim& p : layer.prims) {
        // The write mask tells the two strips apart: the mask strip has one, the displacement
        // strip has none and samples the frame buffer.
        if (p.fbmsk == 0xFFFFFF00u) {
            ++mask;
            EXPECT_EQ(p.test, 0x7000Bu);
            EXPECT_GE(p.texture, 0);
        } else {
            ++shift;
            EXPECT_EQ(p.texture, kFrameBufferTexture);
            EXPECT_EQ(p.test, 0x7C00Du);
            EXPECT_EQ(p.alpha, 0x44u);
            EXPECT_EQ(p.fbmsk, 0u);
        }
    }
    // One link: a strip of four vertices each, two triangles.
    EXPECT_EQ(mask, 2u);
    EXPECT_EQ(shift, 2u);
}

}  // namespace
}  // namespace mr
