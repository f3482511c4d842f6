// Kind 10 (the laid trail of sprites), kind 11 (fans of puffs), kind 12 (three flickering meshes) and
// the flip-books of kinds 16 and 17.
#include "game/machine/ee_float.hpp"
#include "tests/support/effect_kind_data.hpp"
#include "tests/support/effect_kind_rig.hpp"
#include "tests/support/effect_packet_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <algorithm>

namespace mr {
namespace {

using test::EffectKindRig;
using test::EffectRig;
using test::MissionImageBuilder;
using test::trail_data;

constexpr std::uint64_t kSprite = 0x60AB400000008001ULL;

std::vector<test::EffectPacket> sprites_of(const EffectKindRig& k) {
    return test::packets_with_tag(test::read_effect_packets(k.drawn()), kSprite);
}

float word_as_float(std::uint32_t w) { return eefp::from_bits(w); }


TEST(EffectKind10, SpritesAreLaidAlongThePathByTickStep) {
    struct Case {
        std::int32_t step;
        std::vector<float> xs;  // x of the records laid, in order
    };
    const Case cases[] = {
        {2, {10.0f, 8.0f, 6.0f, 4.0f, 2.0f}},  // 0, 1/5, ..., 4/5 of the way back to x = 0
        {3, {10.0f, 8.0f, 6.0f, 4.0f, 2.0f}},
        {4, {10.0f}},                          // one, at the current position
        {6, {10.0f}},
    };
    for (const Case& c : cases) {
        EffectKindRig k(trail_data);
        k.set_delta(c.step);
        const std::int32_t n = k.spawn(10, {0, 0, 100, 1});
        ASSERT_GE(n, 0);
        fx::EffectObject& o = k.object(n);
        o.position[0] = 10.0f;  // moved since the last update
        k.tick();
        std::vector<float> xs;
        for (std::size_t r = 0; r < 200; ++r)
            if (o.words_a[12 * r] == 1) xs.push_back(word_as_float(o.words_a[12 * r + 4]));
        ASSERT_EQ(xs.size(), c.xs.size()) << c.step;
        for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], c.xs[i], 1e-5f) << c.step << " " << i;
        EXPECT_EQ(o.saved_position[0], 10.0f);
    }
}

// A newly laid sprite lives a draw's low seven bits: 0..127 ticks, over the whole of that range.
TEST(EffectKind10, LaidSpritesLiveUpTo127Ticks) {
    EffectKindRig k(trail_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(10, {0, 0, 100, 1});
    fx::EffectObject& o = k.object(n);
    std::uint32_t longest = 0;
    for (int t = 0; t < 12; ++t) {
        std::vector<bool> was_free(200);
        for (std::size_t r = 0; r < 200; ++r) was_free[r] = o.words_a[12 * r] == 0;
        k.tick();
        for (std::size_t r = 0; r < 200; ++r) {
            if (!was_free[r] || o.words_a[12 * r] != 1) continue;
            EXPECT_LE(o.words_a[12 * r + 8], 127u);
            longest = std::max(longest, o.words_a[12 * r + 8]);
        }
    }
    EXPECT_GT(longest, 63u);
}

// Every live record's size grows by the growth word per update, whatever its life.
TEST(EffectKind10, LiveSpritesGrowByTheGrowthWordEachUpdate) {
    EffectKindRig k([](MissionImageBuilder& b) {
        trail_data(b);
        b.put_float(0x3A7BD8, 0.25f);
    });
    const std::int32_t n = k.spawn(10, {0, 0, 100, 1});
    fx::EffectObject& o = k.object(n);
    k.tick();
    std::vector<std::size_t> live;
    std::vector<float> before;
    for (std::size_t r = 0; r < 200; ++r) {
        if (o.words_a[12 * r] != 1 || o.words_a[12 * r + 8] < 2) continue;
        live.push_back(r);
        before.push_back(word_as_float(o.words_a[12 * r + 10]));
    }
    ASSERT_FALSE(live.empty());
    k.tick();
    for (std::size_t i = 0; i < live.size(); ++i)
        EXPECT_EQ(word_as_float(o.words_a[12 * live[i] + 10]), before[i] + 0.25f) << live[i];
}

TEST(EffectKind10, NoSpriteIsLaidWhileAllRecordsLive) {
    EffectKindRig k(trail_data);
    const std::int32_t n = k.spawn(10, {0, 0, 100, 1});
    fx::EffectObject& o = k.object(n);
    for (std::size_t r = 0; r < 200; ++r) {
        o.words_a[12 * r] = 1;
        o.words_a[12 * r + 8] = 50;
        o.words_a[12 * r + 9] = 7;
        o.words_a[12 * r + 10] = eefp::bits(1.0f);
        for (std::size_t c = 0; c < 4; ++c) o.words_a[12 * r + 4 + c] = eefp::bits(o.position[c]);
    }
    const std::int32_t draws = k.state.draw_count;
    k.tick();
    EXPECT_EQ(k.state.draw_count, draws);
    for (std::size_t r = 0; r < 200; ++r) {
        EXPECT_EQ(o.words_a[12 * r + 9], 7u) << r;
        EXPECT_EQ(o.words_a[12 * r + 8], 49u) << r;
    }
    EXPECT_EQ(sprites_of(k).size(), 200u);
    // One record dies: the next update lays one sprite in it.
    o.words_a[12 * 17 + 8] = 0;
    k.tick();
    EXPECT_EQ(k.state.draw_count, draws + 2);
    EXPECT_EQ(o.words_a[12 * 17 + 9], 150u);
}

TEST(EffectKind10, SpriteLaidWithLifeZeroIsDrawnOnce) {
    EffectKindRig k(trail_data);
    k.set_delta(4);
    // A seed whose first draw gives life 0.
    std::uint32_t seed = 0;
    for (;; ++seed) {
        fx::State probe;
        probe.effect_seed = seed;
        if ((probe.draw() & 0x7F) == 0) break;
    }
    const std::int32_t n = k.spawn(10, {0, 0, 100, 1});
    k.state.effect_seed = seed;
    k.tick();
    auto sprites = sprites_of(k);
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].data[1][1] >> 32, 0u);  // alpha = life 0
    k.tick();
    // The zero-life sprite died before the laying; the new one took its record.
    sprites = sprites_of(k);
    EXPECT_EQ(sprites.size(), 1u);
    std::size_t live = 0;
    for (std::size_t r = 0; r < 200; ++r) live += k.object(n).words_a[12 * r] == 1 ? 1 : 0;
    EXPECT_EQ(live, 1u);
}

TEST(EffectKind10, StoppedObjectEndsInTheUpdateWithNothingDrawn) {
    EffectKindRig k(trail_data);
    const std::int32_t n = k.spawn(10, {0, 0, 100, 1}, 1, 4);  // duration 4
    k.tick();  // age 0: lays five
    EXPECT_EQ(k.object(n).active, 1);
    for (std::size_t r = 0; r < 200; ++r) k.object(n).words_a[12 * r + 8] = 0;  // all die next update
    k.tick();  // age 2: lays five more (life random), they draw
    k.tick();  // age 4: the duration is reached; what lives still draws
    EXPECT_EQ(k.object(n).stop_request, 1);
    for (std::size_t r = 0; r < 200; ++r) k.object(n).words_a[12 * r + 8] = 0;
    k.tick();  // nothing laid, nothing drawn: ended
    EXPECT_EQ(k.object(n).active, 0);
}

TEST(EffectKind10, BeamVariantDrawsItsBeamAndSpriteUntilStopped) {
    EffectKindRig k([](MissionImageBuilder& b) {
        trail_data(b);
        b.put_float(0x3A7BC8, 2.0f).put_float(0x3A7BCC, 1.0f).put_float(0x3A7BD0, 1.0f);
    });
    const std::int32_t n = k.spawn(10, {0, 0, 100, 1}, 1, 0, 0x80);
    const auto beam_and_sprite = [&] {
        const auto packets = test::read_effect_packets(k.drawn());
        std::size_t beams = 0, at_object = 0;
        for (const auto& p : packets) {
            beams += p.tag == 0x9000000000008004ULL && p.regs == 0x424242420ULL ? 1 : 0;
            at_object += p.tag == kSprite && p.data[0][0] == 238 ? 1 : 0;
        }
        return std::pair{beams, at_object};
    };
    k.tick();  // age 0: width 2 x scale
    EXPECT_EQ(beam_and_sprite(), (std::pair<std::size_t, std::size_t>{1, 1}));
    // Vertex 0's width coordinate is -a / 2; odd half-ages add the flicker.
    EXPECT_EQ(k.object(n).beam->vertices[0][2], -1.0f);
    EXPECT_EQ(k.object(n).beam->vertices[13][0], 1.0f);
    k.tick();  // age 2: half-age 1
    EXPECT_EQ(k.object(n).beam->vertices[0][2], -1.5f);
    EXPECT_EQ(k.object(n).beam->vertices[5][2], 1.5f);
    k.object(n).stop_request = 1;
    k.tick();
    EXPECT_EQ(beam_and_sprite(), (std::pair<std::size_t, std::size_t>{0, 0}));
}

// Kind 12: three square meshes of unit quads near the object, the last of 8 points.
void mesh_data(MissionImageBuilder& b) {
    for (const std::uint32_t at : {0x338BA0u, 0x338CA0u, 0x338DA0u})
        for (std::uint32_t i = 0; i < 16; ++i)
            EffectRig::vector(b, at + 16 * i, {static_cast<float>(i % 4), static_cast<float>(i / 4), 0, 1});
}

struct MeshTick {
    std::vector<std::uint64_t> textures;  // TEX0 of each mesh's state block
    std::vector<std::uint32_t> quads;     // NLOOP of each mesh tag
};

MeshTick mesh_tick(EffectKindRig& k) {
    k.tick();
    MeshTick t;
    const auto packets = test::read_effect_packets(k.drawn());
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if ((packets[i].tag & ~std::uint64_t{0x7FFF}) != 0x9000000000008000ULL) continue;
        t.quads.push_back(packets[i].nloop());
        t.textures.push_back(packets[i - 1].reg(0x06).value_or(~0ULL));
    }
    return t;
}

TEST(EffectKind12, EndsAtAgeThreeHundredWithoutAParameterWord) {
    EffectKindRig k(mesh_data);
    const std::int32_t n = k.spawn(12, {0, 0, 100, 1});
    EXPECT_EQ(k.object(n).parameter_word, 300);
    std::int32_t last = -1;
    while (k.object(n).active != 0 && last < 1000) {
        last = k.object(n).age;
        k.tick();
    }
    EXPECT_EQ(last, 300);
}

TEST(EffectKind12, PartlyCulledMeshIsNotDrawnAndTakesNoDraw) {
    for (const bool culled : {false, true}) {
        EffectKindRig k([&](MissionImageBuilder& b) {
            mesh_data(b);
            if (culled) EffectRig::vector(b, 0x338BA0 + 16 * 5, {50000, 0, 0, 1});
        });
        const std::int32_t n = k.spawn(12, {0, 0, 100, 1});
        k.state.effect_seed = 99;
        const std::int32_t draws = k.state.draw_count;
        const MeshTick t = mesh_tick(k);
        fx::State replay;
        replay.effect_seed = 99;
        const std::uint32_t first = replay.draw() & 1;
        const std::uint32_t second = replay.draw() & 1;
        if (culled) {
            EXPECT_EQ(k.state.draw_count, draws + 1);
            // Mesh 2 takes the draw mesh 1 would have taken.
            EXPECT_EQ(t.textures, (std::vector<std::uint64_t>{226 + first, 229}));
            EXPECT_EQ(t.quads, (std::vector<std::uint32_t>{4, 2}));
        } else {
            EXPECT_EQ(k.state.draw_count, draws + 2);
            EXPECT_EQ(t.textures, (std::vector<std::uint64_t>{223 + first, 226 + second, 229}));
            EXPECT_EQ(t.quads, (std::vector<std::uint32_t>{4, 4, 2}));
        }
        (void)n;
    }
}

TEST(EffectKind12, SecondTextureSetAndStopRequest) {
    EffectKindRig k(mesh_data);
    const std::int32_t n = k.spawn(12, {0, 0, 100, 1}, 1, 0, 1);
    const std::uint32_t prims = k.state.primitive_count;
    const MeshTick t = mesh_tick(k);
    ASSERT_EQ(t.textures.size(), 3u);
    EXPECT_TRUE(t.textures[0] == 241 || t.textures[0] == 242);
    EXPECT_TRUE(t.textures[1] == 244 || t.textures[1] == 245);
    EXPECT_EQ(t.textures[2], 247u);
    EXPECT_EQ(k.state.primitive_count - prims, 8u + 8u + 4u);
    k.object(n).stop_request = 1;
    k.tick();
    EXPECT_EQ(k.object(n).active, 0);
}

// Each quad of a mesh is a strip over its points 4q .. 4q + 3 with the texture's corners (S, T) =
// (0, 0), (1, 0), (0, 1), (1, 1) in that order, Q = 1 / w.
TEST(EffectKind12, EachQuadTakesTheTextureCornersInStripOrder) {
    EffectKindRig k(mesh_data);
    k.spawn(12, {0, 0, 100, 1});
    k.tick();
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    std::uint32_t quads = 0;
    for (const test::EffectPacket& p : test::read_effect_packets(k.drawn())) {
        if ((p.tag & ~std::uint64_t{0x7FFF}) != 0x9000000000008000ULL) continue;
        for (std::uint32_t q = 0; q < p.nloop(); ++q, ++quads) {
            for (std::uint32_t v = 0; v < 4; ++v) {
                const std::uint64_t st = p.data[9 * q + 1 + 2 * v][0];
                EXPECT_EQ(word_as_float(static_cast<std::uint32_t>(st)), corners[v][0]) << q << " " << v;
                EXPECT_EQ(word_as_float(static_cast<std::uint32_t>(st >> 32)), corners[v][1])
                    << q << " " << v;
            }
        }
    }
    EXPECT_EQ(quads, 4u + 4u + 2u);
}

// Kinds 16 and 17: every entry of frame f shows texture 60 + f at alpha 0x40 + entry, size 1,
// positions 3 apart along x.
void flip_book_data(MissionImageBuilder& b, std::uint32_t table, std::uint32_t frames, std::uint32_t entries,
                    std::uint32_t positions, std::uint32_t corners, std::uint32_t colour) {
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::uint32_t at = table + 12 * (entries * f + i);
            b.put32(at, 60 + f).put32(at + 4, 0x40 + i).put_float(at + 8, 1.0f);
        }
    for (std::uint32_t i = 0; i < entries; ++i)
        EffectRig::vector(b, positions + 16 * i, {3.0f * static_cast<float>(i), 0, 0, 1});
    EffectRig::vector(b, corners, {-1, -1, 0, 1});
    EffectRig::vector(b, corners + 16, {1, 1, 0, 1});
    b.put32(colour, 11).put32(colour + 4, 12).put32(colour + 8, 13);
}

void flip_books(MissionImageBuilder& b) {
    flip_book_data(b, 0x39DD80, 58, 5, 0x338E20, 0x338E70, 0x338E90);
    flip_book_data(b, 0x39EB18, 35, 4, 0x338EA0, 0x338EE0, 0x338F00);
    b.put32(0x39DD80 + 12 * (5 * 57 + 2), 0xFFFFFFFF);  // kind 16, last frame: no sprite at position 2
}

TEST(EffectFlipBooks, LastFrameIsDrawnThenTheObjectIsCleared) {
    struct Case {
        std::uint8_t kind;
        std::int32_t last_age;
        std::vector<std::uint64_t> alphas;  // alpha words of the last frame's sprites
    };
    const Case cases[] = {
        {16, 115, {0x40, 0x41, 0x43, 0x44}},  // entry 2 is -1: only its position is skipped
        {17, 69, {0x40, 0x41, 0x42, 0x43}},
    };
    for (const Case& c : cases) {
        EffectKindRig k(flip_books);
        const std::int32_t n = k.spawn(c.kind, {0, 0, 100, 1});
        ASSERT_GE(n, 0);
        k.object(n).age = c.last_age;
        k.tick();
        // Each sprite in the table's colour (R 11, G 12, B 13) and its entry's alpha, after a state
        // block that adds it onto the scene (ALPHA_1 0x48: Cs * As + Cd).
        const auto packets = test::read_effect_packets(k.drawn());
        std::vector<std::uint64_t> alphas;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const test::EffectPacket& s = packets[i];
            if (s.tag != kSprite) continue;
            EXPECT_EQ(s.data[0][0], 60u + static_cast<std::uint32_t>(c.last_age / 2)) << int(c.kind);
            EXPECT_EQ(s.data[1][0], 11u | (12ULL << 32));
            EXPECT_EQ(s.data[1][1] & 0xFFFFFFFFu, 13u);
            alphas.push_back(s.data[1][1] >> 32);
            ASSERT_GT(i, 0u);
            ASSERT_TRUE(packets[i - 1].state_block());
            EXPECT_EQ(packets[i - 1].reg(0x42), std::optional<std::uint64_t>{0x48});
            EXPECT_EQ(packets[i - 1].reg(0x14), std::optional<std::uint64_t>{0x60});
        }
        EXPECT_EQ(alphas, c.alphas) << int(c.kind);
        EXPECT_EQ(k.object(n).active, 1);
        EXPECT_EQ(k.object(n).age, c.last_age + 2);
        const std::uint32_t prims = k.state.primitive_count;
        k.object(n).age = c.last_age + 1;
        k.tick();
        EXPECT_EQ(k.object(n).active, 0) << int(c.kind);
        EXPECT_EQ(k.state.primitive_count, prims);
    }
}

TEST(EffectFlipBooks, SpritesArePlacedWithTheObjectsMatrix) {
    EffectKindRig k(flip_books);
    const std::int32_t n = k.spawn(17, {0, 0, 10, 1});
    k.object(n).matrix = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};  // x goes into z
    k.tick();
    const auto sprites = sprites_of(k);
    ASSERT_EQ(sprites.size(), 4u);
    // Positions 3 apart along x now lie 3 apart in depth: all at the same screen x, shrinking.
    for (std::size_t i = 1; i < 4; ++i) {
        const auto w = [&](std::size_t s) {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(sprites[s].data[5][0])) -
                   static_cast<std::int32_t>(static_cast<std::uint32_t>(sprites[s].data[3][0]));
        };
        EXPECT_LT(w(i), w(i - 1)) << i;
    }
}

// The frame table's size factor scales each sprite's corners: entries of sizes 1, 2, 0.5 and 3 side
// by side at one depth give sprites of those relative widths.
TEST(EffectFlipBooks, TheSizeFactorScalesEachSprite) {
    const float sizes[4] = {1.0f, 2.0f, 0.5f, 3.0f};
    EffectKindRig k([&](MissionImageBuilder& b) {
        flip_books(b);
        for (std::uint32_t i = 0; i < 4; ++i) b.put_float(0x39EB18 + 12 * i + 8, sizes[i]);
    });
    k.spawn(17, {0, 0, 10, 1});
    k.tick();
    const auto sprites = sprites_of(k);
    ASSERT_EQ(sprites.size(), 4u);
    const auto width = [&](std::size_t s) {
        return static_cast<int>(sprites[s].data[5][0] & 0xFFFF) -
               static_cast<int>(sprites[s].data[3][0] & 0xFFFF);
    };
    ASSERT_GT(width(0), 16);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_NEAR(static_cast<float>(width(i)), sizes[i] * static_cast<float>(width(0)), 2.0f) << i;
}

TEST(EffectKind11, AmountSetsThePuffsPerFan) {
    struct Case {
        std::uint32_t amount;
        std::int32_t puffs;
    };
    for (const Case c : {Case{100, 15}, Case{6, 1}, Case{7, 1}, Case{14, 2}, Case{200, 15}}) {
        EffectKindRig k(trail_data);
        const std::int32_t n = k.spawn(11, {0, 0, 100, 1}, c.amount);
        ASSERT_GE(n, 0);
        EXPECT_EQ(k.object(n).work_11->puffs_per_fan, c.puffs) << c.amount;
        k.tick();
        const auto sprites = sprites_of(k);
        EXPECT_EQ(sprites.size(), static_cast<std::size_t>(c.puffs)) << c.amount;
        // The first sprite of the update is drawn at the alpha of fan age 0.
        ASSERT_FALSE(sprites.empty());
        EXPECT_EQ(sprites[0].data[1][1] >> 32, 100u);
    }
}

// Kind 11's puffs float 1.5 x scale above their fan's origin (their velocities have no y): with
// scale 2, 3 above, so a puff's lower corner (2 below it) is 1 above the origin. On the rig's screen
// a point's y is (16 y + 2048) / depth, in 12.4 words; the depth is the puff's own z.
TEST(EffectKind11, PuffsFloatAboveTheirFan) {
    EffectKindRig k(trail_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(11, {0, 0, 10, 1}, 100, 0, 0, 2.0f);
    ASSERT_GE(n, 0);
    k.tick();
    const fx::PuffFan& fan = k.object(n).work_11->fans[0];
    ASSERT_EQ(fan.active, 1);
    const auto sprites = sprites_of(k);
    ASSERT_EQ(sprites.size(), 15u);
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        const auto y1 = static_cast<std::int32_t>(sprites[i].data[3][0] >> 32);
        const double depth = fan.positions[i][2] + fan.origin[2];
        EXPECT_NEAR(y1, 16.0 * (16.0 * 1.0 + 2048.0) / depth, 2.0) << i;
    }
}

// A fan's puffs fly off at a tenth of the scale, pushed forward along z by the float at 0x3A7BDC
// before their direction is made unit: with a push of 100 they go almost straight along +z. Sent
// fans keep their place in the world as the camera moves: their origins take the object's shift.
TEST(EffectKind11, FansFlyForwardAtATenthOfTheScaleAndStayPutAsTheCameraMoves) {
    EffectKindRig k([](test::MissionImageBuilder& b) {
        trail_data(b);
        b.put_float(0x3A7BDC, 100.0f);
    });
    k.set_delta(1);
    const std::int32_t n = k.spawn(11, {0, 0, 100, 1}, 100, 0, 0, 3.0f);
    ASSERT_GE(n, 0);
    k.tick();
    fx::EffectObject& o = k.object(n);
    const fx::PuffFan& fan = o.work_11->fans[0];
    ASSERT_EQ(fan.active, 1);
    for (std::size_t i = 0; i < 15; ++i) {
        const fx::Vec4& v = fan.velocities[i];
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.3f, 1e-5f) << i;
        EXPECT_GT(v[2], 0.299f) << i;
    }
    const fx::Vec4 origin = fan.origin;
    o.shift_x = 2.0f;
    o.shift_z = -5.0f;
    k.fx.update_kind11(o);
    EXPECT_EQ(fan.origin[0], origin[0] + 2.0f);
    EXPECT_EQ(fan.origin[2], origin[2] - 5.0f);
}

TEST(EffectKind11, NoFanIsSentAtTickStepFour) {
    EffectKindRig k(trail_data);
    k.set_delta(4);
    const std::int32_t n = k.spawn(11, {0, 0, 100, 1}, 100);
    for (int i = 0; i < 50; ++i) {
        k.tick();
        EXPECT_TRUE(sprites_of(k).empty());
    }
    EXPECT_EQ(k.object(n).active, 1);
    for (const fx::PuffFan& f : k.object(n).work_11->fans) EXPECT_EQ(f.active, 0);
}

TEST(EffectKind11, StoppedObjectEndsOnceItsLastFanPassedAge38) {
    EffectKindRig k(trail_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(11, {0, 0, 100, 1}, 6);
    for (int i = 0; i < 5; ++i) k.tick();
    k.object(n).stop_request = 1;
    int ticks = 0;
    std::size_t last_drawn = 0;
    while (k.object(n).active != 0 && ticks < 100) {
        k.tick();
        ++ticks;
        if (k.object(n).active != 0) last_drawn = sprites_of(k).size();
    }
    // The fan sent in the fifth update is drawn 39 times (ages 0..38) and dropped at the start of
    // the 39th update after it.
    EXPECT_EQ(ticks, 39);
    EXPECT_EQ(last_drawn, 1u);
}

TEST(EffectKind11, AllSpritesOfAnUpdateShareOneStateBlock) {
    EffectKindRig k(trail_data);
    k.spawn(11, {0, 0, 100, 1}, 100);
    k.tick();
    k.tick();
    const auto packets = test::read_effect_packets(k.drawn());
    std::size_t blocks = 0, sprites = 0;
    for (const auto& p : packets) {
        blocks += p.state_block() ? 1 : 0;
        sprites += p.tag == kSprite ? 1 : 0;
    }
    EXPECT_EQ(sprites, 30u);
    EXPECT_EQ(blocks, 1u);
}

}  // namespace
}  // namespace mr
