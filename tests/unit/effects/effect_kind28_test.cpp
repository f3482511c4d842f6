// Effect kind 28: its running frames, rings and burst, the closing sequence and its end.
#include "tests/support/effect_kind_data.hpp"
#include "tests/support/effect_kind_rig.hpp"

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
