// Draw-state blocks, the shared sprites, the colour level of the view, the end of an object and the
// primitive writers: their exact packet words.
#include "game/gfx/gs_2d_layer.hpp"
#include "game/mission/effects/effect_stages.hpp"
#include "game/mission/effects/effect_systems.hpp"
#include "tests/support/effect_rig.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <vector>

namespace mr {
namespace {

using test::EffectRig;
using test::MissionImageBuilder;
using Words = std::vector<std::uint64_t>;

constexpr std::uint32_t kTable = 0x1C00000;
// TBP0 0x1000, TBW 1, PSM CT32, 64 x 32 texels, and a high word that must be carried whole.
constexpr std::uint64_t kTex0 = 0x0000000500000000ULL | (6ULL << 26) | (1ULL << 14) | 0x1000;

std::uint64_t pair32(std::uint32_t low, std::uint32_t high) { return low | (std::uint64_t(high) << 32); }
std::uint64_t st(float s, float t) { return pair32(std::bit_cast<std::uint32_t>(s), std::bit_cast<std::uint32_t>(t)); }
std::uint64_t q_of(float q) { return std::bit_cast<std::uint32_t>(q); }

// A mission with effect texture 2 (64 x 32), texture 2's alpha reference 0x30 and the rig's screen
// view.
struct DrawRig {
    // `more` adds to the image after the texture, its alpha reference and the screen view.
    explicit DrawRig(const std::function<void(MissionImageBuilder&)>& more = {})
        : rig([&](MissionImageBuilder& b) {
              EffectRig::texture(b, kTable, 2, kTex0, 64, 32);
              b.put8(fx::ee::kAlphaRefs + 2, 0x30);
              EffectRig::screen_view(b);
              if (more) more(b);
          }) {
        fx.objects_step();
        words.clear();
    }
    EffectRig rig;
    fx::State& state = rig.sim->effects_state();
    EffectSystems fx{*rig.sim};
    Words& words = state.packets;
    // The camera-facing sprite (texture 4, image 2, alpha 0x70) of the object moved to `at`.
    void sprite_at(fx::EffectObject& o, const fx::Vec4& at) {
        o.position = at;
        fx.sprite_at_object(o, 4, 2, 0x70);
    }
};

TEST(EffectDrawState, BlocksCarryTheirPairsAndPatchTheirTag) {
    struct Case {
        std::uint32_t blend, filter;
        std::uint64_t alpha, tex1;
    };
    for (const Case c : {Case{1, 0, 0x44, 0}, Case{2, 1, 0x48, 0x60}}) {
        DrawRig d;
        d.fx.draw_state(c.blend, c.filter, 0x7123D);
        EXPECT_EQ(d.words, (Words{0x1000000000000003ULL, 0xE, c.alpha, 0x42, c.tex1, 0x14, 0x7123D, 0x47}));
    }
    DrawRig d;
    d.fx.open_state_block();
    d.fx.close_state_block();
    EXPECT_EQ(d.words, (Words{0x1000000000000000ULL, 0xE}));
    EXPECT_EQ(d.fx.open_tag, 0u);
    d.fx.additive_state(0x1FF, 0);
    EXPECT_EQ(d.fx.open_tag, 2u);
    EXPECT_EQ(d.words, (Words{0x1000000000000000ULL, 0xE, 0x1000000000000002ULL, 0xE, 0x48, 0x42, 0x70FFD, 0x47}));
}

TEST(EffectDrawState, TextureBlocksTakeTheTexturesTex0AndTheLowBitsOfAlpha) {
    DrawRig d;
    d.fx.texture_state(2, 0x1FF, 0x130);
    EXPECT_EQ(d.words, (Words{0x1000000000000004ULL, 0xE, kTex0, 0x06, 0x48, 0x42, 0x7030D, 0x47,
                              0x3F800000FF808080ULL, 0x01}));
    d.words.clear();
    d.fx.texture_state_fixed(2, 0x40);
    EXPECT_EQ(d.words, (Words{0x1000000000000005ULL, 0xE, 0x48, 0x42, 0x60, 0x14, 0x7003D, 0x47, kTex0, 0x06,
                              0x3F80000040808080ULL, 0x01}));
    EXPECT_EQ(d.fx.texture_alpha_ref(2), 0x30);
}

TEST(EffectDrawState, TheViewColourLevelRunsFromSixtyFourToOneHundredTwentyEight) {
    struct Case {
        std::array<float, 9> values;
        std::uint16_t level;
    };
    for (const Case& c : {Case{{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 112},
                          Case{{}, 64},
                          Case{{5.5f}, 128},
                          Case{{9.0f}, 128},
                          Case{{1.5f, 0.5f}, 72},
                          Case{{-5000.0f}, 128}}) {  // a wrapped negative level reads as large
        EffectRig rig([&](MissionImageBuilder& b) {
            for (std::size_t i = 0; i < 9; ++i) b.put_float(fx::ee::kViewColours[i], c.values[i]);
        });
        rig.sim->effects_state();
        EXPECT_EQ(EffectSystems(*rig.sim).view_colour_level(), c.level) << c.values[0];
    }
}

TEST(EffectPrimitives, ASpriteCoversItsWholeTexture) {
    DrawRig d;
    d.fx.put_sprite(2, {1, 2, 3, 4}, {5, 6, 7, 8}, {10, 20, 30, 40});
    EXPECT_EQ(d.words, (Words{0x60AB400000008001ULL, 0x434316, kTex0, 0, pair32(10, 20), pair32(30, 40), 0, 0,
                              pair32(1, 2), pair32(3, 4), pair32(1024, 512), 0, pair32(5, 6),
                              pair32(7, 8)}));
    EXPECT_EQ(d.state.primitive_count, 1u);
}

TEST(EffectPrimitives, StripQuadStreakAndTexturedQuadWriteTheirVerticesInOrder) {
    const Projected q0{1, 2, 3, 16}, q1{4, 5, 6, 32}, q2{7, 8, 9, 64}, q3{10, 11, 12, 128}, tail{13, 14, 15, 8};
    const auto vertex = [](Words& w, float s, float t, const Projected& q) {
        w.insert(w.end(), {st(s, t), q_of(1.0f / static_cast<float>(q[3])), pair32(q[0], q[1]), pair32(q[2], q[3])});
    };
    {
        DrawRig d;
        d.fx.put_strip_quad(q0, q1, q2, q3);
        Words expected = {0x802A400000000001ULL, 0x42424242};
        vertex(expected, 0, 0, q0);
        vertex(expected, 0, 1, q1);
        vertex(expected, 1, 0, q2);
        vertex(expected, 1, 1, q3);
        EXPECT_EQ(d.words.size(), 18u);
        EXPECT_EQ(d.words, expected);
        EXPECT_EQ(d.words[3], 0x3D800000u);  // Q = 1/16
        EXPECT_EQ(d.state.primitive_count, 2u);
    }
    {
        DrawRig d;
        d.fx.put_streak(q0, q1, q2, q3, tail);
        Words expected = {0xA02A400000008001ULL, 0x4242424242ULL};
        vertex(expected, 0, 0.5f, tail);
        vertex(expected, 0.5f, 0, q0);
        vertex(expected, 0.5f, 1, q1);
        vertex(expected, 1, 0, q2);
        vertex(expected, 1, 1, q3);
        EXPECT_EQ(d.words.size(), 22u);
        EXPECT_EQ(d.words, expected);
        EXPECT_EQ(d.words[2], 0x3F00000000000000ULL);  // the tail's T is 0.5
        EXPECT_EQ(d.state.primitive_count, 3u);
    }
    {
        DrawRig d;
        d.fx.put_textured_quad(2, q0, q1, q2, q3, 0x1FF);
        Words expected = {0xA02A400000008001ULL, 0x4242424216ULL, kTex0, 0, pair32(0x80, 0x80), pair32(0x80, 0xFF)};
        vertex(expected, 0, 0, q0);
        vertex(expected, 1, 0, q1);
        vertex(expected, 0, 1, q2);
        vertex(expected, 1, 1, q3);
        EXPECT_EQ(d.words.size(), 22u);
        EXPECT_EQ(d.words, expected);
        EXPECT_EQ(d.state.primitive_count, 2u);
    }
}

// The turns the effects tumble and aim with, a quarter turn each: about z the x axis goes to y,
// about y it goes to -z, about x the y axis goes to z (row vectors, rows as the effects state them).
TEST(EffectRotations, AQuarterTurnMovesTheAxesAsTheRowsSay) {
    constexpr float kQuarter = 1.57079637f;
    const struct {
        const char* name;
        fx::Mat4 m;
        std::array<float, 9> rows;  // the 3 x 3 part
    } cases[] = {
        {"z", rotation_z(kQuarter), {0, 1, 0, -1, 0, 0, 0, 0, 1}},
        {"y", rotation_y(kQuarter), {0, 0, -1, 0, 1, 0, 1, 0, 0}},
        {"x", rotation_x(kQuarter), {1, 0, 0, 0, 0, 1, 0, -1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(c.m[4 * r + k], c.rows[3 * r + k], 1e-6f) << r << k;
        EXPECT_EQ(c.m[15], 1.0f);
    }
}

TEST(EffectObjects, EndingFreesWhatTheObjectOwnsOnceAndKeepsTheVectorsStorage) {
    DrawRig d;
    fx::EffectObject& o = d.state.objects[4];
    o.active = 1;
    o.spray = std::make_unique<fx::SprayEmitter>();
    o.beam = std::make_unique<fx::BeamCross>();
    o.work_29 = std::make_unique<fx::Kind29Work>();
    o.pieces.resize(3);
    d.fx.end_object(o);
    EXPECT_EQ(o.active, 0);
    EXPECT_EQ(o.spray, nullptr);
    EXPECT_EQ(o.beam, nullptr);
    EXPECT_EQ(o.work_29, nullptr);
    EXPECT_TRUE(o.pieces.empty());
    EXPECT_GE(o.pieces.capacity(), 3u);
    d.fx.end_object(o);  // nothing is freed twice (the sanitizer tree checks it)
    EXPECT_EQ(o.active, 0);
    EXPECT_TRUE(d.words.empty());
}

TEST(EffectSprites, ASpriteAtAnObjectFacesTheCameraAndIsSkippedWhenCulled) {
    DrawRig d;
    fx::EffectObject o;
    d.sprite_at(o, {10, 20, 100, 1});
    // Corners (6, 16) and (14, 24) times 16 plus 2048, divided by w = 100, in 12.4.
    ASSERT_EQ(d.words.size(), 8u + 14u);
    EXPECT_EQ(d.words[6], 0x7030Du);  // the texture's alpha reference
    EXPECT_EQ(d.words[12], pair32(128, 128));
    EXPECT_EQ(d.words[13], pair32(128, 0x70));
    EXPECT_EQ(d.state.primitive_count, 1u);

    d.words.clear();
    d.sprite_at(o, {10, 20, 2000, 1});  // beyond the far depth: no block either
    EXPECT_TRUE(d.words.empty());
}

// A camera-facing sprite looks the same whichever way the camera is turned: with the view turned
// a quarter about y (and the screen matrix the view times the rig's projection), a sprite at the
// point the turned view sees where the plain view saw (10, 20, 100) writes the same words.
TEST(EffectSprites, ASpriteAtAnObjectFacesATurnedCameraToo) {
    DrawRig plain;
    fx::EffectObject o;
    plain.sprite_at(o, {10, 20, 100, 1});
    ASSERT_EQ(plain.words.size(), 8u + 14u);

    // View rows (0, 0, -1), (0, 1, 0), (1, 0, 0); the screen matrix is the view times the
    // projection {16, 0, 0, 0; 0, 16, 0, 0; 0, 0, 1, 1; 2048, 2048, 0, 0}.
    DrawRig turned([](MissionImageBuilder& b) {
        EffectRig::matrix(b, fx::ee::kViewMatrix, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1});
        EffectRig::matrix(b, fx::ee::kScreenMatrix, {0, 0, -1, -1, 0, 16, 0, 0, 16, 0, 0, 0, 2048, 2048, 0, 0});
    });
    // (x, y, z) times the view is (z, y, -x): (10, 20, 100) is seen from (-100, 20, 10).
    turned.sprite_at(o, {-100, 20, 10, 1});
    EXPECT_EQ(turned.words, plain.words);
}

TEST(EffectSprites, ASpriteBetweenTwoImageVectorsTakesTheImagesColour) {
    std::uint32_t corners = 0;
    EffectRig rig([&](MissionImageBuilder& b) {
        EffectRig::texture(b, kTable, 2, kTex0, 64, 32);
        EffectRig::screen_view(b);
        corners = 0x1C10000;
        for (std::uint32_t i = 0; i < 8; ++i) b.put_float(corners + 4 * i, std::array<float, 8>{-1, -1, 0, 1, 1, 1, 0, 1}[i]);
        for (std::uint32_t i = 0; i < 4; ++i) b.put32(fx::ee::kSpriteColour + 4 * i, 50 + i);
    });
    fx::State& s = rig.sim->effects_state();
    EffectSystems sys(*rig.sim);
    sys.objects_step();
    s.packets.clear();
    fx::EffectObject o;
    o.position = {0, 0, 64, 1};
    sys.sprite_between(o, corners, 2);
    ASSERT_EQ(s.packets.size(), 8u + 14u);
    EXPECT_EQ(s.packets[12], pair32(50, 51));
    EXPECT_EQ(s.packets[13], pair32(52, 53));
    // (-1, -1) and (1, 1) at depth 64: 2048 -+ 16 over 64 pixels, in 12.4.
    EXPECT_EQ(s.packets[16], pair32(std::uint32_t((2048 - 16) * 16 / 64), std::uint32_t((2048 - 16) * 16 / 64)));
}

TEST(EffectSprites, ATicksSpriteBecomesOneLayerSpriteWithItsBlocksState) {
    DrawRig d;
    effects_stage(*d.rig.sim);
    fx::EffectObject o;
    o.position = {10, 20, 100, 1};
    EffectSystems sys(*d.rig.sim);
    sys.objects_step();
    sys.sprite_at_object(o, 4, 2, 0x70);
    Gs2dLayer layer{GsMemory{}};
    layer.build_from_list(d.rig.sim->effect_packets());
    ASSERT_EQ(layer.prims.size(), 2u);
    for (const LayerPrim& p : layer.prims) {
        EXPECT_EQ(p.alpha, 0x48u);
        EXPECT_EQ(p.test, 0x7030Du);
        EXPECT_EQ(p.tex0, kTex0);
    }
}

}  // namespace
}  // namespace mr
