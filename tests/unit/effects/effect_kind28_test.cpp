// Effect kind 28: its running frames, rings and burst, the closing sequence and its end.
#include "tests/support/effect_kind_data.hpp"
#include "tests/support/effect_kind_rig.hpp"
#include "tests/support/effect_packet_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace mr {
namespace {

using test::EffectKindRig;
using test::MissionImageBuilder;
using Words = std::vector<std::uint64_t>;

constexpr std::uint64_t kRingTag = 0x20AA40000000800EULL;
constexpr std::uint64_t kQuadPairTag = 0x9000000000008002ULL;
constexpr std::uint64_t kBeamTag = 0x9000000000008004ULL;

using Tables = test::Kind28Tables;

auto kind28_image(const Tables& t) {
    return [t](MissionImageBuilder& b) { test::kind28_data(b, t); };
}

std::size_t occurrences(const Words& w, std::uint64_t value) {
    return static_cast<std::size_t>(std::count(w.begin(), w.end(), value));
}

// TEX0 of each beam drawn (the state block before each beam's strips).
std::vector<std::uint64_t> beam_textures(const Words& w) {
    std::vector<std::uint64_t> out;
    for (std::size_t i = 0; i < w.size(); ++i)
        if (w[i] == kBeamTag) out.push_back(w[i - 4]);
    return out;
}

// The alpha of each ring drawn (the RGBAQ of the state block just before its strip).
std::vector<std::uint32_t> ring_alphas(const Words& w) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 2; i < w.size(); ++i)
        if (w[i] == kRingTag && w[i - 1] == 0x01) out.push_back(static_cast<std::uint32_t>((w[i - 2] >> 24) & 0xFF));
    return out;
}

// The variant's closing rows are the table's second twelve (byte offset 48); they hold the same
// beam textures here, so both variants close with the same frames.
TEST(Kind28, ClosingAtTickStep2DrawsElevenFramesAndEndsAtCounter22) {
    for (const std::uint8_t variant : {0, 1}) {
        SCOPED_TRACE(int(variant));
        EffectKindRig k(kind28_image({}));
        k.set_delta(2);
        const std::int32_t n = k.spawn(28, {0, 0, 20, 1}, 1, 0, variant);
        ASSERT_GE(n, 0);
        k.object(n).stop_request = 1;
        std::vector<std::uint64_t> frames;
        std::vector<std::int16_t> counters;
        int ticks = 0;
        while (k.object(n).active != 0 && ticks < 40) {
            counters.push_back(k.object(n).work_28->closing);
            k.tick();
            ++ticks;
            const auto drawn = beam_textures(k.drawn());
            EXPECT_LE(drawn.size(), 1u);
            frames.insert(frames.end(), drawn.begin(), drawn.end());
        }
        EXPECT_EQ(frames, (std::vector<std::uint64_t>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110}));
        ASSERT_EQ(ticks, 12);
        EXPECT_EQ(counters.back(), 22);  // the tick that ends it
    }
}

// The running frames by age a (b = a / 2): row 8 v + b of the table (v the variant bit), after age
// 11 the loop rows 6 and 7 by bit 0 of b; sprite corner pair b, after age 13 pair 6 + (b & 1); beam
// length b, after age 13 length 6. Here row r holds sprite texture 60 + r, beam texture 40 + r and
// double-quad texture 80 + r (the sprite's and the quad's in the low bytes of halfwords whose high
// bytes are set), with rings on; corner pair p spans (p + 1) either way and length i is 1 + i.
// Rings take texture 208, 221 for the variant; the variant's burst draws with texture 180, else 209.
TEST(Kind28, RunningFramesFollowTheAgeThenLoopOnTheirLastTwoRows) {
    for (const std::uint8_t variant : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "variant " << int(variant));
        EffectKindRig k([](MissionImageBuilder& b) {
            test::kind28_data(b, {});
            for (std::uint32_t r = 0; r < 16; ++r) {
                const std::uint32_t row = 0x39F3E0 + 8 * r;
                b.put16(row, static_cast<std::uint16_t>(0x3C00 + 60 + r));
                b.put16(row + 2, static_cast<std::uint16_t>(40 + r));
                b.put16(row + 4, static_cast<std::uint16_t>(0x5500 + 80 + r));
                b.put16(row + 6, 0);
            }
            for (std::uint32_t p = 0; p < 8; ++p) {
                const auto e = static_cast<float>(p + 1);
                test::EffectRig::vector(b, 0x339650 + 32 * p, {-e, -e, 0, 1});
                test::EffectRig::vector(b, 0x339650 + 32 * p + 16, {e, e, 0, 1});
            }
            for (std::uint32_t i = 0; i < 7; ++i) b.put_float(0x339750 + 4 * i, static_cast<float>(1 + i));
        });
        k.set_delta(1);
        const std::int32_t n = k.spawn(28, {0, 0, 20, 1}, 1, 0, variant);
        ASSERT_GE(n, 0);
        fx::EffectObject& o = k.object(n);
        const std::uint64_t burst_texture = variant != 0 ? 180 : 209;
        std::size_t burst_sprites = 0;
        for (std::int32_t a = 0; a < 20; ++a) {
            SCOPED_TRACE(testing::Message() << "age " << a);
            ASSERT_EQ(o.age, a);
            k.tick();
            const std::int32_t b = a >> 1;
            const auto r = static_cast<std::uint64_t>(8 * variant + (a > 11 ? 6 + (b & 1) : b));
            const std::int32_t pair = a < 14 ? b : 6 + (b & 1);
            const float length = static_cast<float>(1 + (a > 13 ? 6 : b));
            const Words w = k.drawn();
            EXPECT_EQ(beam_textures(w), (std::vector<std::uint64_t>{40 + r}));
            EXPECT_EQ(o.beam->vertices[0][2], -length);
            EXPECT_EQ(o.beam->vertices[5][1], length / 2);
            std::vector<std::uint64_t> quads, rings;
            for (std::size_t i = 4; i < w.size(); ++i) {
                if (w[i] == kQuadPairTag && w[i - 3] == 0x06) quads.push_back(w[i - 4]);
                if (w[i] == kRingTag && w[i - 1] == 0x01 && w[i - 3] == 0x06) rings.push_back(w[i - 4]);
            }
            EXPECT_EQ(quads, (std::vector<std::uint64_t>{80 + r}));
            EXPECT_EQ(rings, std::vector<std::uint64_t>(4, variant != 0 ? 221 : 208));
            std::size_t sprites = 0;
            for (const auto& p : test::packets_with_tag(test::read_effect_packets(w), 0x60AB400000008001ULL)) {
                if (p.data[0][0] == burst_texture) {
                    ++burst_sprites;
                    continue;
                }
                ++sprites;
                EXPECT_EQ(p.data[0][0], 60 + r);
                const auto x1 = static_cast<std::int32_t>(p.data[3][0] & 0xFFFFFFFFu);
                const auto x2 = static_cast<std::int32_t>(p.data[5][0] & 0xFFFFFFFFu);
                EXPECT_NEAR(x2 - x1, 2.0 * 16.0 * 16.0 * (pair + 1) / 20.0, 2.0);
            }
            EXPECT_EQ(sprites, 1u);
        }
        EXPECT_GT(burst_sprites, 0u);
    }
}

// A ring of radius r scales the ring vertices by f = size base - r / 18 (base 1 here) and moves
// them r back: vertex 2 (1, 0, 0) of a ring at an object 20 deep projects to x (16 f + 2048) / (20 - r)
// pixels, 16 times that in its XYZ word.
TEST(Kind28, RingsShrinkAndMoveBackWithTheirRadius) {
    for (const float r : {0.0f, 9.0f, 12.0f}) {
        SCOPED_TRACE(r);
        EffectKindRig k(kind28_image({}));
        const fx::EffectObject o = EffectKindRig::loose({0, 0, 20, 1});
        k.state.packets.clear();
        k.fx.draw_ring(o, r, 128);
        const Words& w = k.state.packets;
        const auto at = std::find(w.begin(), w.end(), kRingTag);
        ASSERT_NE(at, w.end());
        const std::size_t i = static_cast<std::size_t>(at - w.begin());
        const double f = 1.0 - r / 18.0;
        const double want = 16.0 * (16.0 * f + 2048.0) / (20.0 - r);
        EXPECT_NEAR(static_cast<std::int32_t>(w[i + 2 + 4 * 2 + 2] & 0xFFFFFFFFu), want, 2.0);
    }
}

TEST(Kind28, ARunningRowOfMinusOnesDrawsNothingButAdvancesTheBurst) {
    struct Row {
        std::uint16_t halfword;
        std::size_t rings, quad_pairs, beams;
    };
    for (const Row row : {Row{0xFFFF, 0, 0, 0}, Row{0, 4, 1, 1}}) {
        EffectKindRig k(kind28_image({row.halfword}));
        const std::int32_t n = k.spawn(28, {0, 0, 20, 1});
        const fx::Vec4 before = k.object(n).burst->particles[0].position;
        k.tick();
        const Words w = k.drawn();
        EXPECT_EQ(occurrences(w, kRingTag), row.rings) << row.halfword;
        EXPECT_EQ(occurrences(w, kQuadPairTag), row.quad_pairs) << row.halfword;
        EXPECT_EQ(occurrences(w, kBeamTag), row.beams) << row.halfword;
        EXPECT_NE(k.object(n).burst->particles[0].position, before) << row.halfword;
        EXPECT_GT(occurrences(w, 0x60AB400000008001ULL), 0u) << "burst sprites, " << row.halfword;
    }
}

TEST(Kind28, ARingPastRadius12RestartsAtZeroWithAlpha128InTheSameTick) {
    EffectKindRig k(kind28_image({0, 1.5, 8.0}));
    k.set_delta(2);  // rings grow by 3 and fade by 128 / 16 per tick
    const std::int32_t n = k.spawn(28, {0, 0, 20, 1});
    k.tick();
    EXPECT_EQ(k.object(n).work_28->radii, (std::array<float, 4>{3, 6, 9, 12}));
    EXPECT_EQ(ring_alphas(k.drawn()), (std::vector<std::uint32_t>{120, 120, 120, 120}));
    k.tick();
    EXPECT_EQ(k.object(n).work_28->radii, (std::array<float, 4>{6, 9, 12, 0}));
    EXPECT_EQ(k.object(n).work_28->alphas, (std::array<std::uint32_t, 4>{112, 112, 112, 128}));
    EXPECT_EQ(ring_alphas(k.drawn()), (std::vector<std::uint32_t>{112, 112, 112, 128}));
}

TEST(Kind28, RingAlphasNeverGoBelowZero) {
    EffectKindRig k(kind28_image({0, 0.0, 0.1}));  // a fade of 640 per tick
    k.set_delta(2);
    const std::int32_t n = k.spawn(28, {0, 0, 20, 1});
    for (int t = 0; t < 3; ++t) {
        k.tick();
        EXPECT_EQ(k.object(n).work_28->alphas, (std::array<std::uint32_t, 4>{0, 0, 0, 0})) << t;
    }
}

TEST(Kind28, ParameterWordZeroRunsUntilStoppedFromOutside) {
    {
        EffectKindRig k(kind28_image({0xFFFF}));
        const std::int32_t n = k.spawn(28, {0, 0, 20, 1}, 1, 0);
        for (int t = 0; t < 300; ++t) k.tick();
        EXPECT_EQ(k.object(n).active, 1);
        EXPECT_EQ(k.object(n).stop_request, 0);
    }
    // Word 10 at tick step 2: the tick at age 10 asks for the stop, the closing starts after it.
    EffectKindRig k(kind28_image({0xFFFF}));
    k.set_delta(2);
    const std::int32_t n = k.spawn(28, {0, 0, 20, 1}, 1, 10);
    for (int t = 0; t < 5; ++t) k.tick();
    EXPECT_EQ(k.object(n).stop_request, 0);
    k.tick();
    EXPECT_EQ(k.object(n).stop_request, 1);
    EXPECT_EQ(k.object(n).work_28->closing, 0);
    k.tick();
    EXPECT_EQ(k.object(n).work_28->closing, 2);
}

}  // namespace
}  // namespace mr
