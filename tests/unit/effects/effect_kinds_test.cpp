// Kinds 30, 31, 3, 5, 34, 35 and 36.
#include "tests/support/effect_kind_rig.hpp"
#include "tests/support/effect_packet_reader.hpp"

#include <gtest/gtest.h>

namespace mr {
namespace {

using test::EffectKindRig;
using test::MissionImageBuilder;
using Words = std::vector<std::uint64_t>;

constexpr std::uint64_t kShellTagWord = 0x902A400000008001ULL;

std::size_t count_word(const Words& w, std::uint64_t value) {
    std::size_t n = 0;
    for (const std::uint64_t x : w) n += x == value ? 1 : 0;
    return n;
}

// (texture, alpha) of each textured quad.
std::vector<std::pair<std::uint64_t, std::uint64_t>> textured_quads(const Words& w) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (std::size_t i = 0; i + 5 < w.size(); ++i)
        if (w[i] == 0xA02A400000008001ULL && w[i + 1] == 0x4242424216ULL) out.emplace_back(w[i + 2], w[i + 5] >> 32);
    return out;
}

// Textures of the sprites.
std::vector<std::uint64_t> sprite_textures(const Words& w) {
    std::vector<std::uint64_t> out;
    for (std::size_t i = 0; i + 2 < w.size(); ++i)
        if (w[i] == 0x60AB400000008001ULL && w[i + 1] == 0x434316) out.push_back(w[i + 2]);
    return out;
}

void unit_square(MissionImageBuilder& b, std::uint32_t address) {
    test::EffectRig::vector(b, address, {-1, -1, 0, 1});
    test::EffectRig::vector(b, address + 16, {1, -1, 0, 1});
    test::EffectRig::vector(b, address + 32, {-1, 1, 0, 1});
    test::EffectRig::vector(b, address + 48, {1, 1, 0, 1});
}

// Kind 30's shell: a unit square, no turns, scale factors 1; row 0 of its texture table given.
auto shell30(std::int32_t first, std::int32_t second) {
    return [=](MissionImageBuilder& b) {
        unit_square(b, 0x339E30);
        for (std::uint32_t i = 0; i < 4; ++i) b.put_float(0x3A7C70 + 4 * i, 1.0f);
        b.put32(0x339DE0, static_cast<std::uint32_t>(first));
        b.put32(0x339DE4, static_cast<std::uint32_t>(second));
    };
}

TEST(Kind30, SilentForItsFirstEightTicksOfAgeEvenWithEveryShardDead) {
    EffectKindRig k(shell30(5, 6));
    k.set_delta(1);
    const std::int32_t n = k.spawn(30, {0, 0, 10, 1});
    ASSERT_GE(n, 0);
    fx::EffectObject& o = k.object(n);
    EXPECT_EQ(o.burst->particles.size(), 150u);
    EXPECT_EQ(o.shards->shards.size(), 20u);
    for (auto& s : o.shards->shards) s.alive = 0;
    o.age = 7;
    k.tick();
    EXPECT_TRUE(k.drawn().empty());
    EXPECT_EQ(o.active, 1);
    k.tick();  // age 8: b = 0, drawn, then ended with no shard left
    EXPECT_EQ(count_word(k.drawn(), kShellTagWord), 8u);
    EXPECT_EQ(o.active, 0);
}

TEST(Kind30, AShellRowWhoseFirstColumnIsMinusOneDrawsNoShell) {
    struct Case {
        std::int32_t first, second;
        std::uint8_t byte;
        std::size_t quads;
        std::uint64_t texture;
    };
    for (const Case c : {Case{-1, 6, 1, 0, 0}, Case{-1, 6, 0, 0, 0}, Case{5, 6, 1, 8, 6}, Case{5, 6, 0, 8, 5}}) {
        EffectKindRig k(shell30(c.first, c.second));
        const std::int32_t n = k.spawn(30, {0, 0, 10, 1}, 1, 0, c.byte);
        ASSERT_GE(n, 0);
        k.object(n).age = 8;
        k.tick();
        const Words w = k.drawn();
        EXPECT_EQ(count_word(w, kShellTagWord), c.quads) << c.first << " " << int(c.byte);
        if (c.quads != 0) {
            // The shell's block (ALPHA, TEST, TEX0) is the first thing drawn.
            EXPECT_EQ(Words(w.begin(), w.begin() + 8),
                      (Words{0x1000000000000003ULL, 0xE, 0x48, 0x42, 0x7000D, 0x47, c.texture, 0x06}));
        }
    }
}

TEST(Kind30, ADurationMakesTheShardsOneShotWhenTheAgeReachesIt) {
    EffectKindRig k;
    const std::int32_t n = k.spawn(30, {0, 0, 10, 1}, 1, 40);
    ASSERT_GE(n, 0);
    fx::EffectObject& o = k.object(n);
    while (o.age < 40) {
        k.tick();
        ASSERT_EQ(o.active, 1);
        EXPECT_EQ(o.shards->one_shot, 0) << o.age;
    }
    k.tick();  // the update at age 40
    EXPECT_EQ(o.shards->one_shot, 1);
    EffectKindRig endless;
    const std::int32_t m = endless.spawn(30, {0, 0, 10, 1});
    for (int i = 0; i < 60; ++i) endless.tick();
    EXPECT_EQ(endless.object(m).shards->one_shot, 0);
    endless.object(m).stop_request = 1;
    endless.tick();
    EXPECT_EQ(endless.object(m).shards->one_shot, 1);
}

TEST(Kind31, TheShortVariantEndsAtAgeSixteenWithoutShardOrBurstSteps) {
    EffectKindRig k;
    const std::int32_t n = k.spawn(31, {0, 0, 10, 1}, 1, 0, 0x80);
    ASSERT_GE(n, 0);
    fx::EffectObject& o = k.object(n);
    EXPECT_EQ(o.shards->shards.size(), 50u);
    const std::int32_t draws = k.state.draw_count;
    const auto burst = o.burst->particles;
    while (o.active == 1 && o.age < 100) {
        k.tick();
        EXPECT_EQ(k.state.draw_count, draws);
        if (o.active == 1) {
            for (std::size_t i = 0; i < burst.size(); ++i) ASSERT_EQ(o.burst->particles[i].delay, burst[i].delay);
        }
    }
    EXPECT_EQ(o.age, 18);  // ended by the update at age 16
}

TEST(Kind31, TheFullVariantStepsItsBurstAndShards) {
    EffectKindRig k;
    const std::int32_t n = k.spawn(31, {0, 0, 10, 1}, 1, 0, 0);
    ASSERT_GE(n, 0);
    fx::EffectObject& o = k.object(n);
    const std::int16_t delay = o.burst->particles[5].delay;
    ASSERT_EQ(delay, 5);
    const std::int32_t draws = k.state.draw_count;
    k.tick();  // age 0: bit 1 clear, the shards rest
    EXPECT_EQ(o.burst->particles[5].delay, 3);
    EXPECT_EQ(k.state.draw_count, draws);
    k.tick();  // age 2: seven draws per shard
    EXPECT_EQ(k.state.draw_count - draws, 50 * 7);
    EXPECT_EQ(o.active, 1);
}

// Kind 31 draws its burst (c x F - 3) x scale along the object's x, with c = age / 2 and F the
// offset factor at 0x3A7C9C (1 here): left of the object at first, right of it from c = 4 on. The
// burst holds one still particle drawn with texture 3; the rig's screen puts object x at
// (16 x + 2048) / z pixels, 16 times that in the sprite's 12.4 words.
TEST(Kind31, TheBurstSlidesAlongTheObjectsXWithItsAge) {
    const struct {
        std::int32_t age;
        float scale;
    } cases[] = {{0, 1.0f}, {2, 1.0f}, {6, 1.0f}, {10, 1.0f}, {0, 2.0f}, {14, 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "age " << c.age << " scale " << c.scale);
        EffectKindRig k([](MissionImageBuilder& b) { b.put_float(0x3A7C9C, 1.0f); });
        const std::int32_t n = k.spawn(31, {0, 0, 10, 1}, 1, 0, 0, c.scale);
        ASSERT_GE(n, 0);
        fx::EffectObject& o = k.object(n);
        fx::BurstEmitter& e = *o.burst;
        e.particles.assign(1, fx::BurstParticle{});
        e.particles[0].alive = 1;
        e.particles[0].alpha = 200;
        e.texture = 3;
        e.segment_count = 2;
        e.corner0 = {-1, -1, 0, 1};
        e.corner1 = {1, 1, 0, 1};
        o.age = c.age;
        k.tick();
        const double x = (c.age / 2 - 3.0) * c.scale;
        const double want = 16.0 * (16.0 * x + 2048.0) / 10.0;
        std::size_t seen = 0;
        for (const auto& p : test::packets_with_tag(test::read_effect_packets(k.drawn()), 0x60AB400000008001ULL)) {
            if (p.data[0][0] != 3) continue;
            ++seen;
            const auto x1 = static_cast<std::int32_t>(p.data[3][0] & 0xFFFFFFFFu);
            const auto x2 = static_cast<std::int32_t>(p.data[5][0] & 0xFFFFFFFFu);
            EXPECT_NEAR((x1 + x2) / 2.0, want, 2.0);
        }
        EXPECT_EQ(seen, 2u);  // one sprite per segment
    }
}

// The flickering quad in the object's xz plane: kind 30's half-size is 1.5 on even steps
// b = age / 2 - 4 and 2.0 on odd ones; kind 31's is 4.0 wide and as high as the float at 0x3A7C94
// (1 here) on even steps c = age / 2, 3.5 wide and 0x3A7C98 high (3 here) on odd ones. Its texture
// is 251 + parameter bit 0 for kind 30, 254 for kind 31's colour variant. Its second corner (x
// half-width, z minus half-height) lies at depth 10 - h from an object 10 deep.
TEST(Kind30And31, TheAxisQuadFlickersBetweenItsTwoSizes) {
    const struct {
        std::uint8_t kind;
        std::int32_t age;
        std::uint8_t byte;
        std::uint64_t texture;
        double w, h;
    } cases[] = {{30, 8, 0, 251, 1.5, 1.5}, {30, 10, 0, 251, 2.0, 2.0}, {30, 12, 0, 251, 1.5, 1.5},
                 {30, 10, 1, 252, 2.0, 2.0}, {31, 0, 0, 251, 4.0, 1.0}, {31, 2, 0, 251, 3.5, 3.0},
                 {31, 4, 0, 251, 4.0, 1.0}, {31, 2, 1, 254, 3.5, 3.0}, {31, 4, 1, 254, 4.0, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " age " << c.age << " byte " << int(c.byte));
        EffectKindRig k([](MissionImageBuilder& b) { b.put_float(0x3A7C94, 1.0f).put_float(0x3A7C98, 3.0f); });
        const std::int32_t n = k.spawn(c.kind, {0, 0, 10, 1}, 1, 0, c.byte);
        ASSERT_GE(n, 0);
        k.object(n).age = c.age;
        k.tick();
        const Words w = k.drawn();
        std::vector<std::int32_t> xs;
        for (std::size_t i = 0; i + 12 < w.size(); ++i)
            if (w[i] == 0xA02A400000008001ULL && w[i + 2] == c.texture) xs.push_back(static_cast<std::int32_t>(w[i + 12] & 0xFFFFFFFFu));
        ASSERT_EQ(xs.size(), 1u);
        EXPECT_NEAR(xs[0], 16.0 * (16.0 * c.w + 2048.0) / (10.0 - c.h), 2.0);
    }
}

// The flash and the sprite at the object, by step v (c = age / 2 for kind 31, b = age / 2 - 4 for
// kind 30). The flash: texture 248 for the colour variant, else 249; the EE flash corners (a unit
// square here) times 1.5 v, so 0 wide at v = 0 and still drawn; the EE colour words; alpha
// 150 - 150 v / 9; gone from v = 8. The sprite at the object: texture 251 + bit 0, half-size
// 1.25 v, alpha 128 - 32 v / 3, gone from v = 13. The burst is emptied and the shards spent, so
// these are the only sprites. An object 10 deep puts x at (16 x + 2048) / z pixels, 16 times that
// in the sprite's words.
TEST(Kind30And31, TheFlashAndTheSpriteAtTheObjectGrowAndFadeByStep) {
    const struct {
        std::uint8_t kind;
        std::int32_t v;
        std::uint8_t byte;
    } cases[] = {{31, 0, 0}, {31, 3, 1}, {31, 7, 0}, {31, 8, 1}, {31, 12, 0}, {31, 13, 0},
                 {30, 0, 1}, {30, 5, 0}, {30, 7, 1}, {30, 8, 0}, {30, 12, 1}, {30, 13, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " v " << c.v << " byte " << int(c.byte));
        const std::uint32_t colour = c.kind == 31 ? 0x39F5B0 : 0x39F560;
        const std::uint32_t corners = c.kind == 31 ? 0x39F5C0 : 0x39F570;
        EffectKindRig k([&](MissionImageBuilder& b) {
            b.put32(colour, 10).put32(colour + 4, 20).put32(colour + 8, 30);
            test::EffectRig::vector(b, corners, {-1, -1, 0, 1});
            test::EffectRig::vector(b, corners + 16, {1, 1, 0, 1});
        });
        const std::int32_t n = k.spawn(c.kind, {0, 0, 10, 1}, 1, 0, c.byte);
        ASSERT_GE(n, 0);
        fx::EffectObject& o = k.object(n);
        o.burst->particles.clear();
        for (auto& s : o.shards->shards) s.alive = 0;
        o.age = 2 * (c.kind == 31 ? c.v : c.v + 4);
        k.tick();
        const std::uint64_t flash = (c.byte & 1) != 0 ? 248 : 249;
        const std::uint64_t at_object = 251 + (c.byte & 1);
        std::size_t flashes = 0, sprites = 0;
        for (const auto& p : test::packets_with_tag(test::read_effect_packets(k.drawn()), 0x60AB400000008001ULL)) {
            const auto x1 = static_cast<std::int32_t>(p.data[3][0] & 0xFFFFFFFFu);
            const auto x2 = static_cast<std::int32_t>(p.data[5][0] & 0xFFFFFFFFu);
            if (p.data[0][0] == flash) {
                ++flashes;
                EXPECT_EQ(p.data[1][0], 10u | (20ULL << 32));
                EXPECT_EQ(p.data[1][1], 30u | (static_cast<std::uint64_t>(150 - 150 * c.v / 9) << 32));
                EXPECT_NEAR(x2 - x1, 16.0 * 16.0 * 2 * 1.5 * c.v / 10.0, 2.0);
            } else if (p.data[0][0] == at_object) {
                ++sprites;
                EXPECT_EQ(p.data[1][1], 128u | (static_cast<std::uint64_t>(128 - 32 * c.v / 3) << 32));
                EXPECT_NEAR(x2 - x1, 16.0 * 16.0 * 2 * 1.25 * c.v / 10.0, 2.0);
            } else {
                ADD_FAILURE() << "a sprite of texture " << p.data[0][0];
            }
        }
        EXPECT_EQ(flashes, c.v < 8 ? 1u : 0u);
        EXPECT_EQ(sprites, c.v < 13 ? 1u : 0u);
    }
}

TEST(Kind3, ASpentSprayWithParameterByteZeroEndsAtOnce) {
    for (const std::uint8_t byte : {0, 1}) {
        EffectKindRig k;
        const std::int32_t n = k.spawn(3, {0, 0, 10, 1}, 1, 0, byte);
        ASSERT_GE(n, 0);
        fx::EffectObject& o = k.object(n);
        EXPECT_EQ(o.spray->particles.size(), 80u);
        EXPECT_EQ(o.burst->particles.size(), 60u);
        for (auto& s : o.spray->particles) s.state = 0;
        k.tick();
        // With the byte set, live burst particles keep the object.
        EXPECT_EQ(o.active, byte == 0 ? 0 : 1) << int(byte);
    }
}

TEST(Kind3, TheBeamTakesTheRowsTextureAndAlphaUntilAgeEighteen) {
    EffectKindRig k([](MissionImageBuilder& b) {
        for (std::uint32_t r = 0; r < 9; ++r) {
            b.put16(0x39DC10 + 10 * r, r == 1 ? 0xFFFF : static_cast<std::uint16_t>(200 + r));
            b.put8(0x39DC10 + 10 * r + 2, static_cast<std::uint8_t>(10 + r));
        }
    });
    const std::int32_t n = k.spawn(3, {0, 0, 30, 1});
    ASSERT_GE(n, 0);
    std::vector<std::uint64_t> textures;
    for (int i = 0; i < 10; ++i) {
        k.tick();
        const Words w = k.drawn();
        std::uint64_t found = 0;
        // The beam's block: ALPHA, TEX1, TEST, TEX0, RGBAQ.
        for (std::size_t j = 0; j + 11 < w.size(); ++j)
            if (w[j] == 0x1000000000000005ULL && w[j + 9] == 0x06) {
                found = w[j + 8];
                EXPECT_EQ((w[j + 10] >> 24) & 0xFF, 10 + (found - 200));
            }
        textures.push_back(found);
    }
    EXPECT_EQ(textures, (std::vector<std::uint64_t>{200, 0, 202, 203, 204, 205, 206, 207, 208, 0}));
}

TEST(Kind5, QuadsGrowAndFadeByAge) {
    EffectKindRig k([](MissionImageBuilder& b) {
        unit_square(b, 0x338A80);
        for (std::uint32_t r = 0; r < 6; ++r) {
            b.put8(0x338A50 + 8 * r, static_cast<std::uint8_t>(60 + r));
            b.put_float(0x338A50 + 8 * r + 4, 1.0f);
        }
    });
    const std::int32_t n = k.spawn(5, {0, 0, 10, 1});
    ASSERT_GE(n, 0);
    using Quads = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    std::vector<Quads> by_c;
    for (int c = 0; c <= 6; ++c) {
        k.tick();
        by_c.push_back(textured_quads(k.drawn()));
    }
    EXPECT_EQ(by_c[0], (Quads{{266, 60}}));
    EXPECT_EQ(by_c[1], (Quads{{262, 150}, {266, 61}}));
    EXPECT_EQ(by_c[5], (Quads{{262, 50}, {266, 65}}));
    EXPECT_EQ(by_c[6], (Quads{{262, 25}}));
    EXPECT_EQ(k.object(n).active, 1);
}

// Kind 5's variant (parameter byte set) adds a beam of texture 263 + c for its first three steps
// c = age / 2; the plain kind draws none.
TEST(Kind5, TheVariantDrawsABeamForItsFirstThreeSteps) {
    for (const std::uint8_t byte : {0, 1, 4}) {
        SCOPED_TRACE(int(byte));
        EffectKindRig k;
        const std::int32_t n = k.spawn(5, {0, 0, 10, 1}, 1, 0, byte);
        ASSERT_GE(n, 0);
        std::vector<std::uint64_t> beams;
        for (int c = 0; c <= 4; ++c) {
            k.tick();
            const Words w = k.drawn();
            for (std::size_t i = 4; i < w.size(); ++i)
                if (w[i] == 0x9000000000008004ULL) beams.push_back(w[i - 4]);
        }
        EXPECT_EQ(beams, byte != 0 ? (std::vector<std::uint64_t>{263, 264, 265}) : std::vector<std::uint64_t>{});
    }
}

TEST(Kind35, AStoppedSpriteShowsTwoClosingFramesAndEnds) {
    EffectKindRig k([](MissionImageBuilder& b) {
        test::EffectRig::vector(b, 0x339F60, {-1, -1, 0, 1});
        test::EffectRig::vector(b, 0x339F70, {1, 1, 0, 1});
        b.put32(0x39F610, 11).put32(0x39F614, 22).put32(0x39F618, 33);
    });
    const std::int32_t n = k.spawn(35, {0, 0, 10, 1}, 1, 0, 0, 2.0f);
    ASSERT_GE(n, 0);
    fx::EffectObject& o = k.object(n);
    ASSERT_EQ(o.words_a, (std::vector<std::uint32_t>{0}));
    std::vector<std::vector<std::uint64_t>> shown;
    for (int i = 0; i < 6; ++i) {
        k.tick();  // ages 0, 2, 4, 6, 8, 10
        shown.push_back(sprite_textures(k.drawn()));
    }
    // Flickering through 276..280 by age / 4 on ticks whose age has bit 1 set.
    EXPECT_EQ(shown, (std::vector<std::vector<std::uint64_t>>{{}, {276}, {}, {277}, {}, {278}}));
    // The last of them in the EE colour at alpha 128, its unit corners times the object's scale 2:
    // 2 x 2 x 16 x 16 / 10 units wide at depth 10.
    const auto sprites = test::packets_with_tag(test::read_effect_packets(k.drawn()), 0x60AB400000008001ULL);
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].data[1][0], 11u | (22ULL << 32));
    EXPECT_EQ(sprites[0].data[1][1], 33u | (128ULL << 32));
    const auto x1 = static_cast<std::int32_t>(sprites[0].data[3][0] & 0xFFFFFFFFu);
    const auto x2 = static_cast<std::int32_t>(sprites[0].data[5][0] & 0xFFFFFFFFu);
    EXPECT_NEAR(x2 - x1, 4.0 * 16.0 * 16.0 / 10.0, 2.0);
    o.stop_request = 1;
    k.tick();  // age 12
    EXPECT_TRUE(k.drawn().empty());
    k.tick();  // age 14
    EXPECT_EQ(sprite_textures(k.drawn()), (std::vector<std::uint64_t>{282}));
    EXPECT_EQ(o.active, 1);
    k.tick();
    k.tick();  // age 18
    EXPECT_EQ(sprite_textures(k.drawn()), (std::vector<std::uint64_t>{283}));
    EXPECT_EQ(o.active, 0);
}

TEST(Kind36, AtStepTwoUpdatedAtAgesZeroToFourteenAndTurnedOnEveryOther) {
    for (const std::uint8_t kind : {36, 34}) {
        EffectKindRig k([](MissionImageBuilder& b) {
            unit_square(b, 0x339F20);
            b.put_float(0x3A7CA4, 1.0f);
        });
        const std::int32_t n = k.spawn(kind, {0, 0, 10, 1});
        ASSERT_GE(n, 0);
        std::vector<std::uint64_t> first_corner;
        std::vector<std::int32_t> ages;
        while (k.object(n).active == 1 && ages.size() < 20) {
            ages.push_back(k.object(n).age);
            k.tick();
            const auto quads = textured_quads(k.drawn());
            ASSERT_EQ(quads.size(), 1u);
            EXPECT_EQ(quads[0].first, 284u + ((ages.back() / 2) & 7));
            EXPECT_EQ(quads[0].second, 128u);
            const Words w = k.drawn();
            EXPECT_EQ(w[6], 0x700ADu);  // TEST_1 with reference 10, after ALPHA_1 and TEX1_1
            first_corner.push_back(w[8 + 6 + 2]);
        }
        EXPECT_EQ(ages, (std::vector<std::int32_t>{0, 2, 4, 6, 8, 10, 12, 14}));
        for (std::size_t i = 0; i < ages.size(); ++i) {
            const bool turned = (ages[i] & 2) != 0;
            EXPECT_EQ(first_corner[i] == first_corner[0], !turned) << ages[i];
            EXPECT_EQ(first_corner[i] == first_corner[1], turned) << ages[i];
        }
    }
}

}  // namespace
}  // namespace mr
