// The lock-on display's reticle and the hit chance.
#include "game/mission/hud/lock_display.hpp"

#include "game/gfx/ee_draw_state.hpp"
#include "game/mission/hud/hud_lists.hpp"
#include "tests/support/hud_image.hpp"
#include "tests/unit/mission_hud/lock_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace mr::lock_display_tests {
namespace {

using test::HudImage;
using test::LockRig;

// Used as the lookup key into hit_counters(), so it has to match the counted text character for
// character; at() throws when the key is absent.
constexpr const char* kHitText = "FUN_00199e88 / FUN_0018f588 hit chance modifiers (support, jamming)";

// Each case builds a fresh rig, calls hit_chance once from unit 0 to unit 24, and checks both the
// percentage and that the call was counted exactly once, whichever modifiers applied.
TEST(HitChance, RangePointsDetectionAccuracyAndAuxBytes) {
    struct Case {
        const char* name;
        std::array<std::pair<int, int>, 4> points;  // {distance / 10, percent}
        float distance;
        std::int8_t level;        // the target's detection byte for squad 0 (target 24, an enemy)
        std::int16_t type;        // the target's unit type
        std::int8_t accuracy;     // the target's s8 at +167
        std::uint8_t target_aux;  // the target's aux byte +37
        std::uint8_t shooter_aux; // the shooter's aux byte +36
        std::int32_t chance;
    };
    // Distances are held in tens, so a distance of 750 lies at 75, halfway between the points 50
    // (90 percent) and 100 (60 percent), and gives 75.
    const std::array<std::pair<int, int>, 4> standard = {{{50, 90}, {100, 60}, {200, 30}, {400, 10}}};
    // Modifiers scale the interpolated chance and round in whole numbers. From 75, level 1 takes
    // 75 / 20 = 3 and leaves 72, accuracy 20 gives 75 + 75 * 20 / 100 = 90 rather than 95, and aux
    // 5 takes 37 and leaves 38. The result is held within 0..100: accuracy 100 would double 75 to
    // 150. Past the last point the chance is 1, not 0, until a negative accuracy removes it. A
    // first point at distance 0 yields 99 there, not its own 80.
    const Case cases[] = {
        {"between two points", standard, 750, 0, 0, 0, 0, 0, 75},
        {"beyond every point", standard, 5000, 0, 0, 0, 0, 0, 1},
        {"at a first point at 0", {{{0, 80}, {100, 60}, {200, 30}, {400, 10}}}, 0, 0, 0, 0, 0, 0, 99},
        {"on the first point", standard, 500, 0, 0, 0, 0, 0, 90},
        {"detection level 1 takes a twentieth", standard, 750, 1, 0, 0, 0, 0, 72},
        {"detection level 2, type 8", standard, 750, 2, 8, 0, 0, 0, 49},
        {"detection level 2, type 3", standard, 750, 2, 3, 0, 0, 0, 69},
        {"detection level 2, type 20", standard, 750, 2, 20, 0, 0, 0, 33},
        {"detection level 2, type 21", standard, 750, 2, 21, 0, 0, 0, 33},
        {"detection level 2, type 11", standard, 750, 2, 11, 0, 0, 0, 66},
        {"detection level 2, other type", standard, 750, 2, 12, 0, 0, 0, 68},
        {"accuracy adds", standard, 750, 0, 0, 20, 0, 0, 90},
        {"capped at 100", standard, 750, 0, 0, 100, 0, 0, 100},
        {"a negative accuracy down to 0", standard, 5000, 0, 0, -100, 0, 0, 0},
        {"aux 5 halves", standard, 750, 0, 0, 0, 5, 0, 38},
        {"aux 5 and a shooter's 9", standard, 750, 0, 0, 0, 5, 9, 10},
        {"a shooter's 9 alone does nothing", standard, 750, 0, 0, 0, 0, 9, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockRig m;
        // Four words from +48 of the weapon's row hold the points, distance in the low half and
        // percent in the high half. They have to go into the builder before start(), which makes
        // the simulation from it.
        for (std::uint32_t i = 0; i < 4; ++i)
            m.b.put32(m.b.weapon_type_block(1) + 48 + 4 * i,
                      static_cast<std::uint32_t>(c.points[i].first) | static_cast<std::uint32_t>(c.points[i].second) << 16);
        m.start();
        // start() gives the units weapon 0, so the shooter must be switched to weapon 1, whose
        // points were just written. This and the settings below come after start() because it
        // resets most of these fields.
        m.unit(0).set<std::int16_t>(46, 1);
        // start() leaves both units at the origin, so this one coordinate is the whole distance
        // between them.
        m.unit(24).set<float>(8, c.distance);
        m.unit(24).set<std::int8_t>(164, c.level);
        m.unit(24).set<std::int16_t>(44, c.type);
        m.unit(24).set<std::int8_t>(167, c.accuracy);
        m.aux(24).set<std::uint8_t>(37, c.target_aux);
        m.aux(0).set<std::uint8_t>(36, c.shooter_aux);
        UiSystems ui(m.r->sim);
        EXPECT_EQ(hit_chance(ui, 0, 24), c.chance);
        EXPECT_EQ(m.r->sim.hit_counters().at(kHitText), 1u);
    }
}

TEST(HitChance, AUnitOutsideTheVectorsRaises) {
    LockRig m;
    m.start();
    UiSystems ui(m.r->sim);
    // The rig has 30 units, so index 400 is far past the end; the call has to throw instead of
    // reading beyond the records.
    EXPECT_THROW(hit_chance(ui, 0, 400), std::out_of_range);
}

// The expected values follow distance / (8 / R) * R in whole numbers, for a frame step R. With R
// 2, 100 moves by 100 / 4 * 2 = 50; with R 1, by 100 / 8 = 12, to 88.
TEST(LockApproach, MovesByTheDistanceOverEightFrameStepsAndStopsAtTheGoal) {
    struct Case {
        std::uint32_t step;
        std::int32_t from, to, after;
    };
    // At R 4 the move would be 100 / 2 * 4 = 200, so the value stops at the goal instead of
    // passing it. A distance below the divisor does not move at all: 3 / 4 is 0, so 3 stays 3 and
    // never reaches 0. The third row of values, -40 to -100, shows the same rule for negative
    // numbers.
    const Case cases[] = {{2, 100, 0, 50}, {1, 100, 0, 88}, {4, 100, 0, 0}, {8, 100, 0, 0},
                          {2, 0, 100, 50}, {2, -40, -100, -70}, {2, 3, 0, 3}, {1, 8, 0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " R " + std::to_string(c.step));
        LockRig m;
        m.b.frame_delta(c.step);
        // The value sits at +0x10 and its goal at +0x14. Memory is written as unsigned words, so
        // negative values go in by a cast and are cast back to signed when read.
        m.puts.put32(test::kUiScratch + 0x10, static_cast<std::uint32_t>(c.from))
            .put32(test::kUiScratch + 0x14, static_cast<std::uint32_t>(c.to));
        m.start();
        UiSystems ui(m.r->sim);
        lock_approach(ui, test::kUiScratch + 0x10, test::kUiScratch + 0x14);
        EXPECT_EQ(static_cast<std::int32_t>(m.r->mem().read32(test::kUiScratch + 0x10)), c.after);
    }
}

// The approach divides by 8 / R, which cannot be formed for R 0 and becomes 0 for R 9. Step 1 is
// the control that must draw normally and report nothing. Focusing unit 4 instead of the rig's
// unit 0 shows that the report names the focused unit.
TEST(LockOnDisplay, AFrameStepOutsideOneToEightSkipsTheReticleAndReportsTheFocusedUnit) {
    for (const std::uint32_t step : {0u, 9u, 1u}) {
        SCOPED_TRACE(step);
        LockRig m;
        m.b.frame_delta(step).focused_unit(4);
        m.start();
        lock_stage(m.r->sim);
        const bool skipped = step != 1;
        // The twelve packets are queued before the check; the reticle only after it.
        EXPECT_EQ(m.queued(), LockRig::packets().size() + (skipped ? 0 : 1));
        const auto& reports = m.r->sim.reports();
        if (skipped) {
            // Has to be fatal: reports[0] is read next and would be out of bounds if nothing had
            // been reported. The same text is expected for step 0, although it speaks of a delta
            // above 8.
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0], "tick 0 unit 4: FUN_00178e48 frame delta above 8 (division trap)");
        } else {
            EXPECT_TRUE(reports.empty());
        }
    }
}

// The blink depends on the frame counter and R: the period is 15 / R and red starts at 10 / R.
// With R 2 the period is 7 and red falls on 5 and 6, so frames 0..29 hold 5, 6, 12, 13, 19, 20, 26
// and 27, eight in all. Bit 15 of the chosen word keeps the reticle orange throughout.
TEST(LockOnDisplay, TheFreeReticleRestsAtHomeAndBlinksFiveFramesInFifteen) {
    struct Case {
        const char* name;
        std::uint32_t step;
        std::uint16_t chosen;  // EE 0x3A94BA
        int red_frames;        // of frame counters 0..29
    };
    const Case cases[] = {{"R 1", 1, 0, 10}, {"R 2: period 7, red from 5", 2, 0, 8}, {"no blink with bit 15", 1, 0x8000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int red = 0, orange = 0;
        std::vector<int> red_at;
        // The counter is placed in the start image, so each frame number gets its own rig and no
        // state carries over between samples.
        for (std::int32_t frame = 0; frame < 30; ++frame) {
            LockRig m;
            m.b.frame_delta(c.step);
            m.puts.put32(0x3A800C, static_cast<std::uint32_t>(frame)).put16(0x3A94BA, c.chosen);
            m.start();
            lock_stage(m.r->sim);
            const std::uint32_t reticle = HudImage::sprite(0);
            const auto rgba = m.colour(reticle);
            if (rgba == std::array<int, 4>{255, 64, 64, 128}) {
                ++red;
                red_at.push_back(frame);
            } else if (rgba == std::array<int, 4>{210, 120, 40, 128}) {
                ++orange;
            }
            // The rig starts the reticle at (0, 0), so finding it at (320, 200) after one frame
            // shows that a free reticle is set to its home at once, not moved there by steps.
            EXPECT_EQ(m.r->mem().read32(0x3A94B0), 320u);
            EXPECT_EQ(m.r->mem().read32(0x3A94B4), 200u);
            // The shrink value rests at R + 10, above the 10 up to which the target marker shows.
            // Locking takes off R a frame, so the first such frame would bring it to 10.
            EXPECT_EQ(m.r->mem().read16(0x3A94B8), c.step + 10);
            // Sprite positions are stored in sixteenths of a pixel, hence the factor 16 here and
            // in the other position checks.
            EXPECT_EQ(m.position(reticle), (std::array<int, 2>{320 * 16, 200 * 16}));
            EXPECT_FLOAT_EQ(m.r->mem().read_float(reticle + kSpriteScaleX), 0.5f);
            EXPECT_FLOAT_EQ(m.r->mem().read_float(reticle + kSpriteScaleY), 0.5f);
        }
        EXPECT_EQ(red, c.red_frames);
        // Any third colour would be counted as neither, so the sum catches a wrong colour that the
        // red count alone would miss.
        EXPECT_EQ(red + orange, 30);
        if (c.step == 1 && c.chosen == 0) {
            EXPECT_EQ(red_at, (std::vector<int>{10, 11, 12, 13, 14, 25, 26, 27, 28, 29}));
        }
    }
}

TEST(LockOnDisplay, LockingSlidesShrinksAndEndsInTheLockedState) {
    LockRig m;
    m.b.frame_delta(2);
    // Starts in the middle of a lock: shrink 4, reticle at (100, 300), and a nonzero wander offset
    // and goal so that their reset can be seen.
    m.puts.put16(0x3A94B8, 4).put32(0x3A94B0, 100).put32(0x3A94B4, 300).put32(0x3A9484, 5).put32(0x3A947C, 6);
    m.start();
    m.r->sim.unit_lock_state = {1, 24};
    lock_stage(m.r->sim);
    SimMemory mem = m.r->mem();
    // 100 toward 400 by 300 / 4 * 2; 300 toward 150 by 150 / 4 * 2.
    EXPECT_EQ(mem.read32(0x3A94B0), 250u);
    EXPECT_EQ(mem.read32(0x3A94B4), 226u);
    EXPECT_EQ(mem.read16(0x3A94B8), 2u);
    // Shrink is still 2, so the state stays 1; it becomes 2 only on the next frame, when shrink
    // reaches 0.
    EXPECT_EQ(m.r->sim.unit_lock_state[0], 1u);
    // Locking sets the arm spread and its goal to 30 together and clears the wander, so the locked
    // state begins with open arms and a centred wander marker.
    EXPECT_EQ(mem.read16(0x3A9476), 30u);
    EXPECT_EQ(mem.read16(0x3A9478), 30u);
    EXPECT_EQ(mem.read32(0x3A9484), 0u);
    EXPECT_EQ(mem.read32(0x3A947C), 0u);
    // The target marker at shrink 2: scale 2 * 1.5 / 10 + 0.5, alpha 128 - 256 / 10.
    const std::uint32_t marker = HudImage::sprite(4);
    EXPECT_FLOAT_EQ(mem.read_float(marker + kSpriteScaleX), 0.8f);
    EXPECT_EQ(m.colour(marker)[3], 103);
    EXPECT_EQ(m.colour(HudImage::sprite(0)), (std::array<int, 4>{210, 120, 40, 128}));
    // Shrink 2 is below 11: the marker is shown at the target; not locked yet, so no arms.
    EXPECT_EQ(m.queued_sprites(), (std::vector<std::uint32_t>{HudImage::sprite(0), HudImage::sprite(8), marker}));

    // The draw queue is not emptied between the two calls, so from here on only memory and sprite
    // fields are compared, not the queue's contents.
    lock_stage(m.r->sim);
    mem = m.r->mem();
    EXPECT_EQ(mem.read16(0x3A94B8), 0u);
    EXPECT_EQ(m.r->sim.unit_lock_state[0], 2u);
    EXPECT_EQ(m.colour(marker)[3], 128);
}

TEST(LockOnDisplay, LockStateThreeIsCountedAndDrawsNothing) {
    LockRig m;
    m.start();
    m.r->sim.unit_lock_state = {3, 24};
    lock_stage(m.r->sim);
    EXPECT_EQ(m.r->sim.hit_counters().at("FUN_00178e48 lock state 3"), 1u);
    // queued_sprites() keeps only entries of kind 1, so this speaks of sprites and leaves the
    // packets, which are kind 2, out of account.
    EXPECT_TRUE(m.queued_sprites().empty());
}

TEST(LockOnDisplay, TheWanderReachFollowsTheHitChance) {
    // Chance 100: amplitude 3; chance 0: amplitude 13. Seed 0x12345678 draws goals -1, 0 out of
    // -3..3 and -7, 10 out of -13..13.
    struct Case {
        std::int8_t accuracy;
        float distance;
        std::int32_t goal_x, goal_y;
    };
    const Case cases[] = {{10, 0, -1, 0}, {-100, 5000, -7, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goal_x);
        LockRig m;
        // Makes the first point distance 0 with 80 percent. At distance 0 that gives 99, and
        // accuracy 10 adds 99 * 10 / 100 = 9, capped to 100. In the other case accuracy -100
        // removes the whole chance, whatever the distance left of it.
        m.b.put32(m.b.weapon_type_block(1) + 48, 80u << 16);
        m.start();
        m.unit(0).set<std::int16_t>(46, 1);
        m.unit(24).set<float>(8, c.distance);
        m.unit(24).set<std::int8_t>(167, c.accuracy);
        m.r->sim.unit_lock_state = {2, 24};
        // The expected goals hold only for this seed and for x being drawn before y; an additional
        // draw earlier in lock_stage would change them.
        m.r->sim.seed = 0x12345678;
        const std::uint32_t draws = m.r->sim.draw_count;
        lock_stage(m.r->sim);
        SimMemory mem = m.r->mem();
        EXPECT_EQ(static_cast<std::int32_t>(mem.read32(0x3A947C)), c.goal_x);
        EXPECT_EQ(static_cast<std::int32_t>(mem.read32(0x3A9480)), c.goal_y);
        // Offsets and goals all start at 0, so the offsets already stand at their goals and one
        // new pair is drawn, one draw for each axis.
        EXPECT_EQ(m.r->sim.draw_count, draws + 2);
        // One frame step toward each goal.
        EXPECT_EQ(static_cast<std::int32_t>(mem.read32(0x3A9484)), c.goal_x < 0 ? -1 : c.goal_x > 0 ? 1 : 0);
        EXPECT_EQ(static_cast<std::int32_t>(mem.read32(0x3A9488)), c.goal_y < 0 ? -1 : c.goal_y > 0 ? 1 : 0);
    }
}

TEST(LockOnDisplay, TheWanderOffsetsMoveByTheFrameStepAndStopAtTheirGoals) {
    // Goals (5, -3) away from the offsets (0, 0): no new goal is drawn while they differ.
    struct Case {
        std::uint32_t frame_step;
        std::array<int, 2> first;  // the offsets after one frame
        int second_x;              // x after two
    };
    // With step 3, y reaches -3 in the first frame while x is at 3. The second frame must still
    // keep x's goal of 5, and x stops there instead of going on to 6.
    const Case cases[] = {{2, {2, -2}, 4}, {3, {3, -3}, 5}, {1, {1, -1}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame_step);
        LockRig m;
        m.b.frame_delta(c.frame_step);
        m.puts.put32(0x3A947C, 5).put32(0x3A9480, static_cast<std::uint32_t>(-3));
        m.start();
        m.r->sim.unit_lock_state = {2, 24};
        lock_stage(m.r->sim);
        SimMemory mem = m.r->mem();
        EXPECT_EQ((std::array<int, 2>{static_cast<std::int32_t>(mem.read32(0x3A9484)), static_cast<std::int32_t>(mem.read32(0x3A9488))}),
                  c.first);
        lock_stage(m.r->sim);
        EXPECT_EQ(static_cast<std::int32_t>(m.r->mem().read32(0x3A9484)), c.second_x);
    }
}

TEST(LockOnDisplay, LockedWithAReadyWeaponShowsReticleWanderArmsAndMarker) {
    LockRig m;
    // 0x3A7740 is the factor of the wander marker's scale. The offset and goal pairs, 2 to 5 and
    // -3 to -6, move in opposite directions so that a mixed-up axis or sign shows in the position.
    m.puts.put_float(0x3A7740, 0.001f).put32(0x3A9484, 2).put32(0x3A947C, 5).put32(0x3A9488, static_cast<std::uint32_t>(-3)).put32(0x3A9480, static_cast<std::uint32_t>(-6));
    m.start();
    m.r->sim.unit_lock_state = {2, 24};
    // The target's detection byte picks the marker's colour: level 2 gives {237, 17, 47}, while
    // the weapon status test leaves it at 0 and gets {0, 102, 182}.
    m.unit(24).set<std::int8_t>(164, 2);
    // The focused unit's own accuracy narrows the wander marker.
    m.unit(0).set<std::int8_t>(167, 5);
    lock_stage(m.r->sim);
    const std::uint32_t reticle = HudImage::sprite(0), marker = HudImage::sprite(4), wander = HudImage::sprite(8);
    // Order matters, since the queue is compared entry by entry: reticle, wander marker, the four
    // arms, and the target marker last.
    std::vector<std::uint32_t> order = {reticle, wander};
    for (std::uint32_t k = 0; k < 4; ++k) order.push_back(HudImage::sprite(12 + 4 * k));
    order.push_back(marker);
    EXPECT_EQ(m.queued_sprites(), order);
    SimMemory mem = m.r->mem();
    // The stored reticle position starts at (0, 0), so a locked reticle is put straight on the
    // target's screen point and not eased toward it as during locking.
    EXPECT_EQ(m.position(reticle), (std::array<int, 2>{400 * 16, 150 * 16}));
    EXPECT_EQ(m.position(marker), (std::array<int, 2>{400 * 16, 150 * 16}));
    // The wander offsets one step toward their goals: (3, -4).
    EXPECT_EQ(m.position(wander), (std::array<int, 2>{403 * 16, 146 * 16}));
    // (530 - 4 * 5) * 0.001.
    EXPECT_FLOAT_EQ(mem.read_float(wander + kSpriteScaleX), 0.51f);
    EXPECT_EQ(m.colour(wander), (std::array<int, 4>{255, 255, 255, 128}));
    EXPECT_EQ(m.colour(marker), (std::array<int, 4>{237, 17, 47, 128}));
    EXPECT_FLOAT_EQ(mem.read_float(marker + kSpriteScaleX), 0.5f);
    EXPECT_FLOAT_EQ(mem.read_float(marker + kSpriteScaleY), 0.5f);
    // The marker turns by +R right of the middle; the reticle by (320 - 400) * 8 / 640.
    EXPECT_FLOAT_EQ(mem.read_float(marker + kSpriteAngle), 1.0f);
    EXPECT_FLOAT_EQ(mem.read_float(reticle + kSpriteAngle), -1.0f);
    // Spread goal 30 (no close-target bits), spread 0 -> 4.
    EXPECT_EQ(mem.read16(0x3A9476), 30u);
    EXPECT_EQ(mem.read16(0x3A9478), 4u);
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint32_t arm = HudImage::sprite(12 + 4 * k);
        SCOPED_TRACE(k);
        // The arms are quarter turns of one sprite, starting from the same 1.0 as the marker's
        // angle.
        EXPECT_FLOAT_EQ(mem.read_float(arm + kSpriteAngle), 1.0f + 90.0f * static_cast<float>(k));
        EXPECT_EQ(mem.read16(arm + kSpriteOriginX), 320u * 16);
        // The spread just reached, 4, is added to the origin's y; that is how the arms stand off
        // from the target.
        EXPECT_EQ(mem.read16(arm + kSpriteOriginY), (448u + 4) * 16);
        EXPECT_EQ(m.colour(arm), (std::array<int, 4>{237, 17, 47, 80}));
    }
}

// The dark part falls on the same frames 10..14 of 15 in which a free reticle turns red. Here red
// is the bright colour and {32, 0, 0} the dim one, and the marker's alpha drops from 128 to 32
// with it.
TEST(LockOnDisplay, ABlockedWeaponBlinksTheLockedReticleAndHidesTheWanderMarker) {
    for (const std::int32_t frame : {0, 12}) {
        SCOPED_TRACE(frame);
        LockRig m;
        m.puts.put32(0x3A800C, static_cast<std::uint32_t>(frame));
        m.start();
        m.r->sim.unit_lock_state = {2, 24};
        // Must follow start(), which clears the flag word at +136.
        m.block_weapon();
        lock_stage(m.r->sim);
        const bool bright = frame % 15 < 10;
        EXPECT_EQ(m.colour(HudImage::sprite(0)),
                  bright ? (std::array<int, 4>{255, 64, 64, 128}) : (std::array<int, 4>{32, 0, 0, 128}));
        EXPECT_EQ(m.colour(HudImage::sprite(4))[3], bright ? 128 : 32);
        const auto sprites = m.queued_sprites();
        EXPECT_EQ(std::count(sprites.begin(), sprites.end(), HudImage::sprite(8)), 0);
        EXPECT_EQ(sprites.size(), 6u) << "reticle, four arms, marker";
    }
}

// The sprite set by the focused unit's flags: bit 38 of +144 without bit 36 of +136 takes set B
// (its reticle and marker, no wander marker and no arms); with bit 36 set, set A stays.
TEST(LockOnDisplay, FlagThirtyEightTakesSetBUnlessFlagThirtySixIsSet) {
    struct Case {
        const char* name;
        bool bit38, bit36;
        bool set_b;
    };
    const Case cases[] = {{"neither", false, false, false},
                          {"bit 38", true, false, true},
                          {"bit 38 and bit 36", true, true, false},
                          {"bit 36 alone", false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockRig m;
        m.start();
        m.r->sim.unit_lock_state = {2, 24};
        m.unit(0).set<std::uint64_t>(144, c.bit38 ? std::uint64_t{1} << 38 : 0);
        // Bit 36 also takes part in the countdown ring, which replaces marker 4 when the target is
        // of a marked kind. Here the target's own flags are 0, so the marker is still expected.
        m.unit(0).set<std::uint64_t>(136, c.bit36 ? std::uint64_t{1} << 36 : 0);
        lock_stage(m.r->sim);
        std::vector<std::uint32_t> want;
        if (c.set_b) {
            // Set B also queues its reticle (32) before its marker (28).
            want = {HudImage::sprite(32), HudImage::sprite(28)};
        } else {
            want = {HudImage::sprite(0), HudImage::sprite(8)};
            for (std::uint32_t k = 0; k < 4; ++k) want.push_back(HudImage::sprite(12 + 4 * k));
            want.push_back(HudImage::sprite(4));
        }
        EXPECT_EQ(m.queued_sprites(), want);
    }
}

// The wander marker shows only while the focused unit's weapon is ready: a reloading weapon
// (status 1, a magazine emptied with its reload running) hides it as a blocked one does. While
// the weapon is not ready the arms spread to 30 whatever the unit's close-target bits say; with
// a ready weapon those bits close them. Spreading arms take the marker's colour at alpha 80,
// closed ones the reticle's orange.
TEST(LockOnDisplay, TheWanderMarkerAndTheArmsFollowTheWeaponStatus) {
    struct Case {
        const char* name;
        bool reloading;
        // The cases use both 1 and 2, so either of the two low bits is covered.
        std::uint8_t close_bits;  // low bits of the focused unit's byte +144
        bool wander;
        std::uint16_t arm_target;
    };
    const Case cases[] = {{"ready", false, 0, true, 30},
                          {"ready, close target", false, 1, true, 0},
                          {"reloading", true, 0, false, 30},
                          {"reloading, close target", true, 2, false, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockRig m;
        // Weapon 1: magazines of 10 rounds, 100 frames a reload.
        m.b.put32(m.b.weapon_type_block(1) + 0x14, 10).put32(m.b.weapon_type_block(1) + 0x1C, 100);
        m.b.put32(m.b.weapon_type_block(1) + 0x20, 5);
        m.start();
        m.r->sim.unit_lock_state = {2, 24};
        m.r->world.groups[0].set<std::uint32_t>(12, 0);  // no magazine or reload upgrades
        m.unit(0).set<std::int16_t>(46, 1);
        m.unit(0).set<std::uint8_t>(152, 10);
        m.unit(0).set<std::uint8_t>(153, 2);
        // The only weapon field that differs between the cases: 65 makes the weapon reload, 0
        // leaves it ready. The magazine fields above are the same in all four.
        m.unit(0).set<std::int16_t>(154, c.reloading ? 65 : 0);
        // Writes the whole 64-bit word, so bit 38, which would select set B without arms, is 0 as
        // well.
        m.unit(0).set<std::uint64_t>(144, c.close_bits);
        lock_stage(m.r->sim);
        const auto sprites = m.queued_sprites();
        EXPECT_EQ(std::count(sprites.begin(), sprites.end(), HudImage::sprite(8)), c.wander ? 1 : 0);
        EXPECT_EQ(m.r->mem().read16(0x3A9476), c.arm_target);
        // The spread starts at 0, so a goal of 0 leaves the arms closed and orange from the first
        // frame, while a goal of 30 makes them spread at alpha 80. The blue is the colour of
        // detection level 0.
        EXPECT_EQ(m.colour(HudImage::sprite(12)),
                  c.arm_target != 0 ? (std::array<int, 4>{0, 102, 182, 80}) : (std::array<int, 4>{210, 120, 40, 128}));
    }
}

TEST(LockOnDisplay, OnlyInPlayWithTheCameraSettledAndInModesTwoToFive) {
    struct Case {
        const char* name;
        std::uint8_t mission_mode;
        float blend;
        std::uint16_t camera;
        std::size_t queued;
    };
    // 13 is the twelve packets and the free reticle, and 12 the packets alone. 0 means that the
    // display stopped before queueing even the packets, unlike a bad frame step, which still
    // leaves them queued.
    const Case cases[] = {{"mode 2", 5, 1.0f, 2, 13},     {"mode 3: no sprites", 5, 1.0f, 3, 12},
                          {"mode 6", 5, 1.0f, 6, 0},      {"camera moving", 5, 0.5f, 2, 0},
                          {"mission paused", 6, 1.0f, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockRig m;
        m.puts.put_float(0x3109A8, c.blend).put16(0x3109A4, c.camera);
        m.start();
        // start() sets mode 5, so the case's mode has to be written after it.
        m.r->sim.mission_mode = c.mission_mode;
        lock_stage(m.r->sim);
        EXPECT_EQ(m.queued(), c.queued);
    }
}

TEST(LockOnDisplay, InCameraModeTwoATimedEffectShowsOnlyTheNotice) {
    struct Case {
        std::uint16_t phase;  // before the frame's step of 5
        std::array<int, 3> colour;
    };
    // 251 + 5 wraps to 0.
    const Case cases[] = {{0, {20, 18, 0}}, {57, {20, 18, 0}}, {58, {200, 150, 50}}, {251, {20, 18, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        LockRig m;
        m.puts.put_string(0x39C600, "LOCK").put_float(0x3A773C, 0.5f).put16(0x3A8900, c.phase);
        // A stale glyph count of 9; without a restart of the text object the four letters would
        // bring it to 13.
        m.puts.put16(HudImage::kTextObject + 116, 9);
        m.start();
        // Bit 49 of the focused unit's flags is what turns the display over to the notice.
        m.unit(0).set<std::uint64_t>(136, std::uint64_t{1} << 49);
        // A complete lock, which would otherwise queue the reticle and packets, so their absence
        // below comes from the effect.
        m.r->sim.unit_lock_state = {2, 24};
        lock_stage(m.r->sim);
        SimMemory mem = m.r->mem();
        EXPECT_EQ(mem.read16(HudImage::kTextObject + 116), 4u) << "restarted, then the four letters";
        // The fourth glyph, at 56 bytes each, so the colour is checked on the last letter of the
        // notice.
        const std::uint32_t glyph = HudImage::kGlyphs + 56 * 3;
        EXPECT_EQ((std::array<int, 3>{mem.read8(glyph + 52), mem.read8(glyph + 53), mem.read8(glyph + 54)}), c.colour);
        const auto sprites = m.queued_sprites();
        EXPECT_EQ(std::count(sprites.begin(), sprites.end(), HudImage::sprite(0)), 0) << "no reticle";
        const auto q = m.queue();
        EXPECT_EQ(std::count(q.begin(), q.end(), std::pair<std::uint32_t, int>{HudImage::packet(0), 2}), 0) << "no lock-on packets";
    }
}

}  // namespace
}  // namespace mr::lock_display_tests
