// Kind 29: the ribbons by mode and counter, their smear, the displacement sheet through the pose
// history and the fade-in quad.
#include "game/gfx/gs_2d_layer.hpp"
#include "game/machine/ee_float.hpp"
#include "game/mission/boot/object_init.hpp"
#include "tests/support/effect_kind_data.hpp"
#include "tests/support/effect_kind_rig.hpp"
#include "tests/support/effect_packet_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

namespace mr {
namespace {

using test::EffectKindRig;
using test::EffectRig;
using test::MissionImageBuilder;
using test::kind29_data;

constexpr std::uint64_t kRibbonTag = 0x202A400000008032ULL;
constexpr std::uint64_t kSheetTag = 0x30AE400000008032ULL;
constexpr std::uint64_t kQuadTag = 0xA02A400000008001ULL;
constexpr std::uint64_t kFrameTex0 = test::kEffectFrameTex0;


std::int32_t screen_x(float x) { return static_cast<std::int32_t>((x + 1800.0f) * 16.0f); }

struct Tick {
    std::vector<test::EffectPacket> ribbons, sheets, quads;
    std::vector<test::EffectPacket> all;
};

Tick tick(EffectKindRig& k) {
    k.tick();
    Tick t;
    t.all = test::read_effect_packets(k.drawn());
    t.ribbons = test::packets_with_tag(t.all, kRibbonTag);
    t.sheets = test::packets_with_tag(t.all, kSheetTag);
    t.quads = test::packets_with_tag(t.all, kQuadTag);
    return t;
}

// The screen x of a ribbon's last vertex (step 24, second point: the ribbon's V3 as scaled).
std::int32_t last_x(const test::EffectPacket& ribbon) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ribbon.data[99][0]));
}

TEST(EffectKind29, RibbonWeightsCrowdTowardsTheEnd) {
    const auto& w = kind29_weights();
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[24], 1.0f);
    EXPECT_EQ(w[23], 0.85f);
    EXPECT_EQ(w[22], eefp::mulss(0.85f, 0.85f));
    for (std::size_t k = 1; k < 24; ++k) EXPECT_LT(w[k], w[k + 1]);
}

TEST(EffectKind29, ZeroDurationCountsAsOneInModesTwoAndThree) {
    struct Case {
        std::uint8_t mode;
        std::int32_t word;
        std::uint8_t byte_after_one;  // parameter byte after the first and the second tick
        std::uint8_t byte_after_two;
        bool active_after_two;
    };
    const Case cases[] = {
        {2, 0, 2, 0, true},    // counter 0 is below 1; counter 2 reaches it: back to mode 0
        {2, 10, 2, 2, true},   // still fading in
        {3, 0, 3, 3, false},   // counter 2 passes 1: stop request, ended
        {3, 10, 3, 3, true},
    };
    for (const Case& c : cases) {
        EffectKindRig k(kind29_data);
        const std::int32_t n = k.spawn(29, {0, 0, 50, 1}, 1, c.word, c.mode);
        ASSERT_GE(n, 0);
        const Tick first = tick(k);
        EXPECT_EQ(k.object(n).parameter_byte, c.byte_after_one) << int(c.mode) << " " << c.word;
        EXPECT_EQ(k.object(n).active, 1) << int(c.mode) << " " << c.word;
        // The first tick draws the ribbons at counter / duration: none culled, all ten drawn.
        EXPECT_EQ(first.ribbons.size(), 10u) << int(c.mode) << " " << c.word;
        tick(k);
        EXPECT_EQ(k.object(n).parameter_byte, c.byte_after_two) << int(c.mode) << " " << c.word;
        EXPECT_EQ(k.object(n).active != 0, c.active_after_two) << int(c.mode) << " " << c.word;
    }
}

TEST(EffectKind29, SweepDrawsScaledVariantOneThenFullVariantZeroUntilSeventy) {
    EffectKindRig k(kind29_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(29, {0, 0, 50, 1});
    k.object(n).parameter_byte = 1;  // a mode change: the counter starts again
    for (std::int32_t c = 0; c <= 70; ++c) {
        const Tick t = tick(k);
        ASSERT_EQ(t.ribbons.size(), 10u) << c;
        // Set A's first ribbon ends at x = 1 (variant 0) or 4 (variant 1), times the scale.
        const std::int32_t expected = c <= 15 ? screen_x(4.0f * 0.5f) : screen_x(1.0f);
        EXPECT_EQ(last_x(t.ribbons[0]), expected) << c;
        EXPECT_EQ(last_x(t.ribbons[8]), expected) << c;  // set C
    }
    // The seventieth tick fell back to mode 0.
    EXPECT_EQ(k.object(n).parameter_byte, 0);
    EXPECT_EQ(tick(k).sheets.size(), 0u);
}

TEST(EffectKind29, StopInTheSweepHidesTheRibbonsAndEndsAtSeventy) {
    EffectKindRig k(kind29_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(29, {0, 0, 50, 1}, 1, 0, 0);
    k.object(n).parameter_byte = 1;
    for (std::int32_t c = 0; c < 20; ++c) tick(k);
    k.object(n).stop_request = 1;
    for (std::int32_t c = 20; c < 69; ++c) {
        const Tick t = tick(k);
        EXPECT_EQ(t.ribbons.size(), 0u) << c;
        EXPECT_EQ(t.sheets.size(), 29u) << c;
        ASSERT_EQ(k.object(n).active, 1) << c;
        EXPECT_EQ(k.object(n).follow, 0);
    }
    tick(k);  // counter 69 becomes 70
    EXPECT_EQ(k.object(n).active, 0);
}

TEST(EffectKind29, SmearStartsNearThePreviousPoseAndEndsAtTheCurrentOne) {
    EffectKindRig k(kind29_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(29, {0, 0, 50, 1});
    k.object(n).parameter_byte = 1;
    tick(k);
    k.object(n).position[0] = 10.0f;  // moved 10 along x since the last drawn pose
    const Tick t = tick(k);
    ASSERT_EQ(t.ribbons.size(), 10u);
    const test::EffectPacket& r = t.ribbons[0];
    // Vertex 49 (t = 0) is the current pose; vertex 0 (t = 49 / 50) lies 1/50 of the way from the
    // previous pose (x = -0.5 after the 0.5 scale) towards the current one.
    EXPECT_EQ(last_x(r), screen_x(10.0f + 2.0f));
    const auto x0 = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.data[1][0]));
    const std::int32_t prev = screen_x(1.0f);  // V0 of variant 1: (-1 + 3) x 0.5
    const std::int32_t now = screen_x(11.0f);
    EXPECT_EQ(x0, prev + (now - prev) / 50);
}

// The ribbon sets' looks come from the effect generator, in order: set A texture 224 when the
// first draw is odd, else 223, alpha the second draw % 30 + 65 (alpha reference 4); set B the same
// with 227 / 226 and the next two draws; set C texture 229, alpha the fifth draw % 30 + 112
// (reference 1). Mode 0 draws only the ribbons, so the tick's draws are theirs.
TEST(EffectKind29, RibbonSetsTakeTheirTexturesAndAlphasFromTheGenerator) {
    std::set<std::uint64_t> a_textures, b_textures;
    for (const std::uint32_t seed : {1u, 2u, 77u, 12345u, 99999u, 0xFFFF1234u}) {
        SCOPED_TRACE(seed);
        EffectKindRig k(kind29_data);
        const std::int32_t n = k.spawn(29, {0, 0, 50, 1});
        ASSERT_GE(n, 0);
        fx::State probe;
        probe.effect_seed = seed;
        std::array<std::uint32_t, 5> d;
        for (std::uint32_t& x : d) x = probe.draw();
        k.state.effect_seed = seed;
        const Tick t = tick(k);
        ASSERT_EQ(t.ribbons.size(), 10u);
        std::vector<std::array<std::uint64_t, 3>> blocks;  // texture, alpha, reference
        for (const test::EffectPacket& p : t.all)
            if (p.state_block() && p.reg(0x06)) blocks.push_back({*p.reg(0x06), (*p.reg(0x01) >> 24) & 0xFF, (*p.reg(0x47) >> 4) & 0xFF});
        using Block = std::array<std::uint64_t, 3>;
        EXPECT_EQ(blocks, (std::vector<Block>{Block{(d[0] & 1) != 0 ? 224u : 223u, d[1] % 30 + 65, 4},
                                              Block{(d[2] & 1) != 0 ? 227u : 226u, d[3] % 30 + 65, 4},
                                              Block{229, d[4] % 30 + 112, 1}}));
        a_textures.insert(blocks.empty() ? 0 : blocks[0][0]);
        b_textures.insert(blocks.size() < 2 ? 0 : blocks[1][0]);
    }
    // The seeds show both looks of both sets.
    EXPECT_EQ(a_textures.size(), 2u);
    EXPECT_EQ(b_textures.size(), 2u);
}

TEST(EffectKind29, SheetIsDrawnOnlyWhenEveryPoseProjects) {
    for (const bool culled : {false, true}) {
        EffectKindRig k(kind29_data);
        const std::int32_t n = k.spawn(29, {0, 0, 50, 1});
        k.object(n).parameter_byte = 1;
        tick(k);
        // Entry 29 moves to entry 30 in the next history step.
        if (culled) k.object(n).work_29->history_positions[29][0] = 5000.0f;
        const Tick t = tick(k);
        EXPECT_EQ(t.ribbons.size(), 10u);
        EXPECT_EQ(t.sheets.size(), culled ? 0u : 29u);
    }
}

TEST(EffectKind29, SheetSamplesTheFrameBufferWithItsStateAndAlphas) {
    EffectKindRig k(kind29_data);
    const std::int32_t n = k.spawn(29, {0, 0, 50, 1});
    k.object(n).parameter_byte = 1;
    const std::uint32_t prims = k.state.primitive_count;
    const Tick t = tick(k);
    ASSERT_EQ(t.sheets.size(), 29u);
    // The state block just before the first strip.
    std::size_t first = 0;
    while (t.all[first].tag != kSheetTag) ++first;
    ASSERT_GT(first, 0u);
    const test::EffectPacket& block = t.all[first - 1];
    ASSERT_TRUE(block.state_block());
    EXPECT_EQ(block.reg(0x06), kFrameTex0);
    EXPECT_EQ(block.reg(0x42), 0x48u);
    EXPECT_EQ(block.reg(0x47), 0x7000Du);
    // Strip 0: point 0 at alpha 10, point 24 at 138; strip 27's point 24 at 10 + 128 / 28.
    const auto alpha = [](const test::EffectPacket& s, std::size_t l) {
        return static_cast<std::uint32_t>(s.data[3 * l][1] >> 32);
    };
    EXPECT_EQ(t.sheets[0].data[0][0], 245u | (65ULL << 32));
    EXPECT_EQ(alpha(t.sheets[0], 0), 10u);
    EXPECT_EQ(alpha(t.sheets[0], 48), 138u);
    EXPECT_EQ(alpha(t.sheets[27], 48), 14u);
    // UV of the pose's centre point: (16 x 1800 - 0x6C00, 16 x 1850 - 0x7200).
    EXPECT_EQ(t.sheets[0].data[1][0], (16u * 1800 - 0x6C00) | (std::uint64_t{16 * 1850 - 0x7200} << 32));
    EXPECT_EQ(k.state.primitive_count - prims, 29u * 48 + 10u);
}

TEST(EffectKind29, SheetUvIsClampedToTheFrameWithTheScreenOffset) {
    struct Case {
        float x;
        std::int32_t offset;
        std::uint32_t u;
    };
    const Case cases[] = {
        {-200.0f, 0, 0},                               // left of the frame
        {1000.0f, 0, 16 * 640},                        // right of it
        {0.0f, 4, 16 * 1800 - 0x6C00 + 64},            // moved by the offset
        {1000.0f, 4, 16 * 640 + 128},                  // the limit grows by twice the offset
    };
    for (const Case& c : cases) {
        EffectKindRig k(kind29_data);
        k.rig.sim->screen_offset_x = c.offset;
        const std::int32_t n = k.spawn(29, {c.x, 0, 50, 1});
        k.object(n).parameter_byte = 1;
        const Tick t = tick(k);
        ASSERT_EQ(t.sheets.size(), 29u) << c.x;
        EXPECT_EQ(static_cast<std::uint32_t>(t.sheets[0].data[1][0]), c.u) << c.x << " " << c.offset;
    }
}

TEST(EffectKind29, FadeInQuadAlphasAtTickStepTwo) {
    EffectKindRig k(kind29_data);
    k.set_delta(2);
    const std::int32_t n = k.spawn(29, {0, 0, 50, 1}, 1, 100, 2);
    std::vector<std::uint32_t> alphas;
    for (int i = 0; i < 10; ++i) {
        const Tick t = tick(k);
        for (const test::EffectPacket& q : t.quads)
            if (q.data[0][0] == 232) alphas.push_back(static_cast<std::uint32_t>(q.data[1][1] >> 32));
    }
    EXPECT_EQ(alphas, (std::vector<std::uint32_t>{150, 134, 117, 100, 84, 67, 50, 34}));
    EXPECT_EQ(k.object(n).parameter_byte, 2);
}

// The sweep takes the current pose into its history while its counter is below 14; from 14 on the
// newest entry repeats the one before it, so the sheet stops following the object.
TEST(EffectKind29, SweepHistoryTakesThePoseForFourteenTicks) {
    EffectKindRig k(kind29_data);
    k.set_delta(1);
    const std::int32_t n = k.spawn(29, {0, 0, 50, 1});
    fx::EffectObject& o = k.object(n);
    o.parameter_byte = 1;
    for (int c = 0; c < 18; ++c) {
        o.position[0] = 100.0f + static_cast<float>(c);
        tick(k);
        EXPECT_EQ(o.work_29->history_positions[0][0], 100.0f + static_cast<float>(std::min(c, 13))) << c;
    }
}

// Mode 3 fades the ribbons out over its parameter word d and raises the stop request when the
// counter passes d: the object ends on the tick its counter is d + 1.
TEST(EffectKind29, FadeOutEndsWhenTheCounterPassesItsDuration) {
    for (const std::int32_t d : {4, 7}) {
        SCOPED_TRACE(d);
        EffectKindRig k(kind29_data);
        k.set_delta(1);
        const std::int32_t n = k.spawn(29, {0, 0, 50, 1}, 1, d, 3);
        int ticks = 0;
        while (k.object(n).active != 0 && ticks < 50) {
            tick(k);
            ++ticks;
        }
        EXPECT_EQ(ticks, d + 2);
    }
}

TEST(EffectKind29, ModeChangeRefillsTheHistoryFromTheCurrentPose) {
    EffectKindRig k(kind29_data);
    const std::int32_t n = k.spawn(29, {0, 0, 50, 1});
    fx::EffectObject& o = k.object(n);
    o.parameter_byte = 1;
    for (int i = 0; i < 5; ++i) {
        o.position[0] = static_cast<float>(i);
        tick(k);
    }
    EXPECT_NE(o.work_29->history_positions[3][0], o.position[0]);
    o.parameter_byte = 0;
    tick(k);
    o.parameter_byte = 1;
    o.position[0] = 7.0f;
    tick(k);
    for (std::size_t e = 0; e < 31; ++e) EXPECT_EQ(o.work_29->history_positions[e][0], 7.0f) << e;
}

TEST(EffectKind29, SheetBecomesFrameBufferPrimitivesOfTheLayer) {
    EffectKindRig k(kind29_data);
    const std::int32_t n = k.spawn(29, {0, 0, 50, 1});
    k.object(n).parameter_byte = 1;
    k.tick();
    Gs2dLayer layer{GsMemory{}};
    layer.build_from_list(k.rig.sim->effect_packets());
    std::size_t sheet = 0;
    for (const LayerPrim& p : layer.prims) {
        if (p.test != 0x7000D) continue;
        ++sheet;
        EXPECT_EQ(p.texture, kFrameBufferTexture);
        EXPECT_EQ(p.alpha, 0x48u);
    }
    EXPECT_EQ(sheet, 29u * 48);
}

}  // namespace
}  // namespace mr
