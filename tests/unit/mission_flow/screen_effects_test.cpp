// The screen effect stages: the tint's and the flash's starts, delays and cool-down, the cut to
// black, a full sprite list that stops the drawing but not the stepping, and the glare's rise, hold
// and release with what the display frame reads of it.
#include "game/mission/flow/mission_flow.hpp"
#include "game/mission/flow/story_scene_ee.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/unit/mission_flow/flow_rig.hpp"

#include <gtest/gtest.h>

#include <array>

namespace mr {
namespace {

using namespace story_ee;
using test::FlowRig;
using Quad = std::array<std::int16_t, 4>;

struct ScreenEffects : ::testing::Test {
    test::MissionImageBuilder b;
    test::MissionFlowLayout layout = test::prepare_mission_flow(b);

    std::unique_ptr<FlowRig> rig(std::uint32_t delta) {
        b.frame_delta(delta);
        return std::make_unique<FlowRig>(b);
    }
};

void put(SimMemory& m, std::uint32_t at, const Quad& q) {
    for (std::uint32_t i = 0; i < 4; ++i) m.write16(at + 2 * i, static_cast<std::uint16_t>(q[i]));
}
Quad get(SimMemory& m, std::uint32_t at) {
    Quad q{};
    for (std::uint32_t i = 0; i < 4; ++i) q[i] = static_cast<std::int16_t>(m.read16(at + 2 * i));
    return q;
}
std::int16_t s16(SimMemory& m, std::uint32_t at) { return static_cast<std::int16_t>(m.read16(at)); }
std::int32_t s32(SimMemory& m, std::uint32_t at) { return static_cast<std::int32_t>(m.read32(at)); }
// Asks for glare `request` with no unit as its source.
void request_glare(SimMemory& m, std::uint32_t request) {
    m.write16(flow_ee::kGlareUnit, 0xFFFF);
    m.write32(flow_ee::kGlareRequest, request);
}

TEST_F(ScreenEffects, ATintStartShowsItsColourAndStepsWhenTheDelayEnds) {
    struct Case {
        std::int16_t delay;
        Quad channels;
        std::uint16_t mode;
    };
    // Delay 1 ends in the start's own tick: the channels fall by 256 toward the cleared targets.
    for (const Case& c : {Case{1, {44, 0, 0, 244}, 1}, Case{2, {300, 0, 0, 500}, 3}}) {
        SCOPED_TRACE(c.delay);
        auto r = rig(1);
        SimMemory m = r->mem();
        m.write16(kTintMode, 4);
        put(m, kTintTargets, {300, 0, 0, 500});
        m.write16(kTintRate, static_cast<std::uint16_t>(c.delay));
        tint_step(r->sim);
        EXPECT_EQ(get(m, kTintChannels), c.channels);
        EXPECT_EQ(get(m, kTintTargets), (Quad{0, 0, 0, 0}));
        EXPECT_EQ(m.read16(kTintMode), c.mode);
        EXPECT_EQ(m.read32(flow_ee::kSpriteCount), 1u);
    }
}

TEST_F(ScreenEffects, AFlashStartWaitsItsDelayCount) {
    struct Case {
        std::int16_t delay;
        std::vector<std::int16_t> states;  // after each tick
        std::vector<std::int16_t> alphas;
    };
    for (const Case& c : {Case{1, {1, 1}, {744, 488}}, Case{2, {3, 1}, {1000, 744}}}) {
        SCOPED_TRACE(c.delay);
        auto r = rig(1);
        SimMemory m = r->mem();
        m.write16(kFlashState, 4);
        put(m, kFlashTargets, {0, 0, 0, 1000});
        m.write16(kFlashRate, static_cast<std::uint16_t>(c.delay));
        for (std::size_t t = 0; t < c.states.size(); ++t) {
            flash_step(r->sim);
            EXPECT_EQ(s16(m, kFlashState), c.states[t]) << "tick " << t;
            EXPECT_EQ(get(m, kFlashChannels)[3], c.alphas[t]) << "tick " << t;
        }
    }
}

TEST_F(ScreenEffects, AFadedFlashCoolsDownBeforeItIsIdle) {
    auto r = rig(2);
    SimMemory m = r->mem();
    m.write16(kFlashState, 1);
    put(m, kFlashChannels, {0, 0, 0, 100});
    put(m, kFlashTargets, {0, 0, 0, 0});
    m.write16(kFlashRate, 256);
    flash_step(r->sim);
    EXPECT_EQ(get(m, kFlashChannels)[3], 0);
    EXPECT_EQ(s16(m, kFlashState), -6);
    const std::uint32_t drawn = m.read32(flow_ee::kSpriteCount);
    for (const std::int16_t expected : {-4, -2, 0}) {
        flash_step(r->sim);
        EXPECT_EQ(s16(m, kFlashState), expected);
    }
    flash_step(r->sim);
    EXPECT_EQ(s16(m, kFlashState), 0);
    EXPECT_EQ(m.read32(flow_ee::kSpriteCount), drawn);
}

// The cut to black covers the screen it is on, whatever its size: 512 x 448 and 720 x 480.
TEST_F(ScreenEffects, TheCutToBlackCoversScreensOfOtherSizes) {
    const struct { std::uint16_t width, lines; } screens[] = {{512, 448}, {720, 480}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(testing::Message() << screen.width << " x " << screen.lines);
        auto r = rig(1);
        SimMemory m = r->mem();
        m.write32(kScreenWidth, screen.width);
        m.write32(kScreenLines, screen.lines);
        m.write16(kCutBlack, 2);
        cut_black_step(r->sim);
        const std::uint32_t rect = layout.sprite_buffer + 64;
        EXPECT_EQ(m.read16(rect + 16) - m.read16(rect + 8), 16 * screen.width + 16) << "across";
        EXPECT_EQ(m.read16(rect + 18) - m.read16(rect + 10), 16 * screen.lines + 16) << "down";
    }
}

TEST_F(ScreenEffects, TheCutToBlackCountsDownAndEmptiesQueueOne) {
    auto r = rig(1);
    SimMemory m = r->mem();
    m.write16(kCutBlack, 2);
    m.write16(kDrawQueue1Count, 7);
    cut_black_step(r->sim);
    EXPECT_EQ(m.read16(kCutBlack), 1u);
    EXPECT_EQ(m.read16(kDrawQueue1Count), 0u);
    EXPECT_EQ(m.read32(flow_ee::kSpriteCount), 1u);
    // The rectangle covers the screen (16 x size + 16 in 1/16 pixel) in black at alpha 128.
    const std::uint32_t packet = m.read32(flow_ee::kSpriteList);
    EXPECT_EQ(m.read32(packet + 4), layout.sprite_buffer + 64 + 32);
    const std::uint32_t rect = layout.sprite_buffer + 64;
    EXPECT_EQ(m.read32(rect), 0x80000000u) << "black, alpha 128";
    EXPECT_EQ(m.read16(rect + 16) - m.read16(rect + 8), 16 * 640 + 16) << "across";
    EXPECT_EQ(m.read16(rect + 18) - m.read16(rect + 10), 16 * 448 + 16) << "down";

    m.write16(kCutBlack, 0);
    m.write16(kDrawQueue1Count, 7);
    cut_black_step(r->sim);
    EXPECT_EQ(m.read16(kDrawQueue1Count), 7u);
    EXPECT_EQ(m.read32(flow_ee::kSpriteCount), 1u);
}

TEST_F(ScreenEffects, AFullSpriteListStopsTheDrawingNotTheSteps) {
    auto r = rig(1);
    SimMemory m = r->mem();
    const std::uint32_t packet = m.read32(flow_ee::kSpriteList);
    const std::uint32_t position = m.read32(packet + 4);
    m.write32(flow_ee::kSpriteCount, flow_ee::kSpriteListRoom);
    m.write16(kTintMode, 1);
    put(m, kTintChannels, {100, 100, 100, 100});
    put(m, kTintTargets, {0, 0, 0, 0});
    m.write16(kTintRate, 10);
    m.write16(kFlashState, 2);
    put(m, kFlashChannels, {0, 0, 0, 50});
    put(m, kFlashTargets, {0, 0, 0, 200});
    m.write16(kFlashRate, 20);
    m.write16(kCutBlack, 3);
    tint_step(r->sim);
    cut_black_step(r->sim);
    flash_step(r->sim);
    EXPECT_EQ(get(m, kTintChannels), (Quad{90, 90, 90, 90}));
    EXPECT_EQ(get(m, kFlashChannels)[3], 70);
    EXPECT_EQ(m.read16(kCutBlack), 2u);
    EXPECT_EQ(m.read32(flow_ee::kSpriteCount), flow_ee::kSpriteListRoom);
    EXPECT_EQ(m.read32(packet + 4), position);
}

TEST_F(ScreenEffects, ARedGlareHoldsUntilItIsReleased) {
    auto r = rig(1);
    SimMemory m = r->mem();
    m.write_float(kGlareTarget5, 3.0f);
    request_glare(m, 2);
    glare_step(r->sim);
    EXPECT_EQ(m.read32(flow_ee::kGlareRequest), 0u);
    EXPECT_EQ(s32(m, kGlareState), 2);
    EXPECT_EQ(m.read8(kGlareColour), 152);
    EXPECT_EQ(s32(m, kGlareEnabled), 1);
    // Rise over 5: the level by 100 / 5 + 1 a tick, the strength by (3 - 1) / 5.
    glare_step(r->sim);
    EXPECT_EQ(s32(m, kGlareLevel), 21);
    EXPECT_FLOAT_EQ(m.read_float(kGlareStrength), 1.4f);
    // A release while it still rises is dropped.
    m.write32(flow_ee::kGlareRequest, 4);
    glare_step(r->sim);
    EXPECT_EQ(s32(m, kGlareState), 2);
    EXPECT_EQ(s32(m, kGlareLevel), 42);
    for (int t = 0; t < 3; ++t) glare_step(r->sim);
    EXPECT_EQ(s32(m, kGlareLevel), 100);
    EXPECT_EQ(s32(m, kGlareState), 3);
    for (int t = 0; t < 500; ++t) glare_step(r->sim);
    EXPECT_EQ(s32(m, kGlareState), 3);
    EXPECT_EQ(s32(m, kGlareLevel), 100);
    m.write32(flow_ee::kGlareRequest, 4);
    glare_step(r->sim);
    EXPECT_EQ(s32(m, kGlareState), 4);
    EXPECT_EQ(s32(m, kGlareLevel), 99);
}

TEST_F(ScreenEffects, AStartedGlareHoldEndsByItself) {
    auto r = rig(1);
    SimMemory m = r->mem();
    request_glare(m, 1);
    int ticks = 0;
    do {
        glare_step(r->sim);
        ++ticks;
    } while (s32(m, kGlareState) != 4 && ticks < 1000);
    // Start, five rising ticks, then the hold of 60 runs out on its 61st tick.
    EXPECT_EQ(ticks, 1 + 5 + 61);
    EXPECT_EQ(m.read8(kGlareColour + 2), 112);
}

TEST_F(ScreenEffects, TheDisplayReadsTheGlareWithoutWriting) {
    auto r = rig(1);
    SimMemory m = r->mem();
    UnitRecord& u = r->world.units.at(2);
    u.set<float>(unit_field::kX, 300.0f);
    u.set<float>(unit_field::kZ, 400.0f);
    m.write_float(SceneRenderer::kCameraOriginX, 0.0f);
    m.write_float(SceneRenderer::kCameraOriginZ, 0.0f);
    m.write_float(kGlareGain, 0.3f);
    m.write16(flow_ee::kGlareUnit, 2);
    m.write32(kGlareState, 3);
    m.write32(kGlareEnds, 0);
    m.write32(kGlareEnabled, 1);
    m.write32(kGlareLevel, 90);
    glare_step(r->sim);
    // Distance 500 / 100 = 5: scale 0.3 x 5 + 1 = 2.5; alpha 2.5 x 90 = 225.
    EXPECT_FLOAT_EQ(m.read_float(kGlareScale), 2.5f);
    const PageMap before = r->world.pages;
    const Simulation::GlareParams g = r->sim.glare_params();
    EXPECT_EQ(g.alpha, 225);
    EXPECT_TRUE(g.enabled);
    EXPECT_TRUE(r->world.pages == before);

    // Far away the distance counts as 6; at 30 units as 0.5.
    u.set<float>(unit_field::kX, 3000.0f);
    glare_step(r->sim);
    EXPECT_FLOAT_EQ(m.read_float(kGlareScale), 2.8f);
    u.set<float>(unit_field::kX, 30.0f);
    u.set<float>(unit_field::kZ, 0.0f);
    glare_step(r->sim);
    EXPECT_FLOAT_EQ(m.read_float(kGlareScale), 1.15f);
}

// Request 3 starts the dark red glare: its own colour, target strength and a rise of 30 ticks.
TEST_F(ScreenEffects, ADarkRedGlareRisesOverThirtyTicks) {
    auto r = rig(1);
    SimMemory m = r->mem();
    m.write_float(kGlareTarget6, 2.0f);
    request_glare(m, 3);
    glare_step(r->sim);
    EXPECT_EQ(s32(m, kGlareState), 2);
    EXPECT_EQ(m.read8(kGlareColour), 128);
    EXPECT_EQ(m.read8(kGlareColour + 1), 32);
    EXPECT_EQ(m.read8(kGlareColour + 2), 32);
    EXPECT_EQ(m.read_float(kGlareTarget), 2.0f);
    int ticks = 0;
    while (s32(m, kGlareState) == 2 && ticks < 100) {
        glare_step(r->sim);
        ++ticks;
    }
    EXPECT_EQ(ticks, 25) << "100 / 30 + 1 = 4 a tick";
}

// A reset, and a glare that has faded out, forget the unit they came from and switch off; the
// faded glare's strength is back at 1.
TEST_F(ScreenEffects, AResetOrFadedGlareForgetsItsSource) {
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset);
        auto r = rig(1);
        SimMemory m = r->mem();
        UnitRecord& u = r->world.units.at(2);
        u.set<float>(unit_field::kX, 300.0f);
        u.set<float>(unit_field::kZ, 400.0f);
        m.write_float(kGlareGain, 0.3f);
        m.write_float(kGlareFallRate, 50.0f);
        m.write16(flow_ee::kGlareUnit, 2);
        m.write32(kGlareEnabled, 1);
        m.write_float(kGlareStrength, 1.2f);
        if (reset) {
            m.write32(kGlareState, 3);
            m.write32(flow_ee::kGlareRequest, 5);
        } else {
            m.write32(kGlareState, 4);
            m.write32(kGlareRise + 8, 100);  // fall: 2 a tick, the strength by 50 / 100
            m.write32(kGlareLevel, 2);
        }
        glare_step(r->sim);
        EXPECT_EQ(s32(m, kGlareState), 0);
        EXPECT_EQ(m.read16(flow_ee::kGlareUnit), 0xFFFFu);
        if (!reset) {
            EXPECT_EQ(s32(m, kGlareLevel), 0);
            EXPECT_EQ(m.read_float(kGlareStrength), 1.0f);
        }
        glare_step(r->sim);
        EXPECT_EQ(m.read_float(kGlareScale), 1.0f) << "no source: no distance";
        EXPECT_EQ(s32(m, kGlareEnabled), 0);
        EXPECT_FALSE(r->sim.glare_params().enabled);
    }
}

// A tint switched off and an idle flash clear what their channels still hold and draw nothing.
TEST_F(ScreenEffects, AnOffTintAndAnIdleFlashClearTheirChannels) {
    auto r = rig(1);
    SimMemory m = r->mem();
    m.write16(kTintMode, 0);
    put(m, kTintChannels, {10, 20, 30, 40});
    m.write16(kFlashState, 0);
    put(m, kFlashChannels, {50, 60, 70, 80});
    tint_step(r->sim);
    flash_step(r->sim);
    EXPECT_EQ(get(m, kTintChannels), (Quad{0, 0, 0, 0}));
    EXPECT_EQ(get(m, kFlashChannels), (Quad{0, 0, 0, 0}));
    EXPECT_EQ(m.read32(flow_ee::kSpriteCount), 0u);
}

}  // namespace
}  // namespace mr
