// The camera's mode switching (cut or blend), the per-tick dispatch with the focus word's camera
// flag, the wait of modes 9 and 10, and the setters with their range steps.
#include "game/machine/ee_float.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/effects/fx_state.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/squads/camera_services.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/squads/input/squad_focus.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/unit/player_input/input_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mr {
namespace {

using namespace camera_ee;
using test::InputRig;

constexpr float kCutAt = 100.0f;
constexpr float kRateBase = 0.05f;
constexpr std::uint16_t kFlag = 0x8000;
const char* const kCutText = "FUN_0011cec0 camera cut fade";

// The image's camera constants: cut distance 100, blend-rate base 0.05, and a pitch block and a
// waiting-yaw block that wrap into [-3, 3) by steps of 6.
void camera_image(test::MissionImageBuilder& b) {
    b.put_float(kCutDistance, kCutAt);
    b.put_float(kBlendRateBase, kRateBase);
    for (const std::uint32_t block : {kPitchRange, kWaitYawRange}) {
        const float f[6] = {3.0f, 6.0f, -3.0f, 6.0f, -3.0f, 3.0f};
        for (std::uint32_t i = 0; i < 6; ++i) b.put_float(block + 4 * i, f[i]);
    }
}

void place(InputRig& r, int unit, float x, float y, float z) {
    UnitRecord& u = r.rig.unit(unit);
    u.set<float>(unit_field::kX, x);
    u.set<float>(unit_field::kY, y);
    u.set<float>(unit_field::kZ, z);
}

TEST(CameraModes, SwitchCutsOnHeightOrDistanceElseBlends) {
    const struct {
        const char* what;
        float dx, dy;
        std::int32_t cut_flag;
        bool cut;
    } cases[] = {
        {"41 above, side by side", 0.0f, 41.0f, 0, true},
        {"41 below", 0.0f, -41.0f, 0, true},
        {"40 above", 0.0f, 40.0f, 0, false},
        {"beyond the cut distance", 101.0f, 0.0f, 0, true},
        {"within it", 99.0f, 0.0f, 0, false},
        {"cut flag, close by", 0.0f, 0.0f, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InputRig r(camera_image);
        r.sim.world().focused_unit = 0;
        place(r, 0, 50.0f, 10.0f, 50.0f);
        place(r, 1, 50.0f + c.dx, 10.0f + c.dy, 50.0f);
        r.put_float(kCameraBlend, 0.5f);
        r.put16(kEffect, 7);
        {
            const EeFpuScope fpu;
            InputSystems(r.sim).set_camera_mode(8, c.cut_flag, 1, 2.0f);
        }
        EXPECT_EQ(r.s16(kCameraMode), 8);
        EXPECT_EQ(r.sim.world().focused_unit & kFlag, 0);
        if (c.cut) {
            EXPECT_EQ(r.s16(kEffect), 1);
            EXPECT_EQ(r.f32(kCameraBlend), 1.0f);
            EXPECT_EQ(r.u16(kCutCounter), 2);
            EXPECT_EQ(r.hits(kCutText), 1u);
            EXPECT_EQ(r.f32(kDistance), 30.0f);  // mode 8's cut shot
        } else {
            EXPECT_EQ(r.s16(kEffect), 0);
            EXPECT_EQ(r.f32(kCameraBlend), 0.0f);
            EXPECT_EQ(r.f32(kBlendRate), kRateBase * 2.0f);
            EXPECT_EQ(r.u16(kCutCounter), 0);
            EXPECT_EQ(r.hits(kCutText), 0u);
            EXPECT_EQ(r.f32(kDistance), 0.0f);  // mode 8 sets its shot on a cut only
        }
    }
}

// Each mode's default shot at a cut, for a unit with yaw 0.5, turn offset 0.25 and y 8 (image
// constants: mode 1 yaw offset 0.125, mode 5 pitch -0.5, mode 4 value 2.5, cut height 4; the
// tactical distance kept by mode 5 is 55). Fields a mode leaves alone keep their -9.
TEST(CameraModes, EachModeTakesItsDefaultShot) {
    constexpr float kKeep = -9.0f;
    const struct {
        std::int16_t mode;
        float pitch, yaw, distance, target, aim, value, height_offset;
    } cases[] = {
        {1, 0.0f, 0.625f, 20.0f, kKeep, kKeep, kKeep, -15.0f},
        {2, -0.25f, 0.5f, 27.0f, 12.0f, -0.25f, kKeep, kKeep},
        {3, -0.25f, 0.5f, 27.0f, 12.0f, -0.25f, kKeep, kKeep},
        {4, -0.25f, 0.75f, 30.0f, 12.0f, kKeep, 2.5f, kKeep},
        {5, -0.5f, kKeep, 55.0f, -15.0f, kKeep, kKeep, kKeep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        InputRig r([](test::MissionImageBuilder& b) {
            camera_image(b);
            b.put_float(kMode1Yaw, 0.125f).put_float(kMode5Pitch, -0.5f).put_float(kMode4Value, 2.5f);
            b.put_float(kCutHeight, 4.0f);
        });
        r.sim.world().focused_unit = 0;
        place(r, 0, 50.0f, 8.0f, 50.0f);
        r.rig.unit(0).set<float>(unit_field::kYaw, 0.5f);
        r.rig.unit(0).set<float>(unit_field::kYawGoal, 0.25f);
        for (const std::uint32_t a : {kPitch, kYaw, kDistance, kTargetHeight, kAimPitchOffset, kModeValue, kHeightOffset})
            r.put_float(a, kKeep);
        r.put_float(kTacticalDistance, 55.0f);
        camera_set_mode(r.sim, c.mode, 1, 0);
        EXPECT_EQ(r.f32(kPitch), c.pitch);
        EXPECT_EQ(r.f32(kYaw), c.yaw);
        EXPECT_EQ(r.f32(kDistance), c.distance);
        EXPECT_EQ(r.f32(kTargetHeight), c.target);
        EXPECT_EQ(r.f32(kAimPitchOffset), c.aim);
        EXPECT_EQ(r.f32(kModeValue), c.value);
        EXPECT_EQ(r.f32(kHeightOffset), c.height_offset);
    }
}

// A blend moves the target height over the following ticks: the switch itself leaves it.
TEST(CameraModes, ABlendLeavesTheTargetHeight) {
    for (const std::int16_t mode : {2, 3, 4, 5, 6, 8}) {
        SCOPED_TRACE(mode);
        InputRig r(camera_image);
        r.sim.world().focused_unit = 0;
        place(r, 0, 50.0f, 8.0f, 50.0f);
        place(r, 1, 55.0f, 8.0f, 50.0f);
        r.put_float(kTargetHeight, -9.0f);
        camera_set_mode(r.sim, mode, 0, 1);
        EXPECT_EQ(r.f32(kCameraBlend), 0.0f);
        EXPECT_EQ(r.f32(kTargetHeight), -9.0f);
    }
}

// The weighted switch's third argument is the cut flag; its factor scales the blend rate.
TEST(CameraModes, WeightedSwitchTakesTheCutFlagAndScalesTheRate) {
    for (const std::int32_t cut : {0, 1}) {
        InputRig r(camera_image);
        r.sim.world().focused_unit = 0;
        place(r, 0, 50.0f, 10.0f, 50.0f);
        place(r, 1, 50.0f, 10.0f, 50.0f);
        camera_set_mode_weighted(r.sim, 4.0f, 3, cut, 1);
        EXPECT_EQ(r.s16(kEffect), cut) << cut;
        EXPECT_EQ(r.f32(kCameraBlend), cut != 0 ? 1.0f : 0.0f) << cut;
        if (cut == 0) {
            EXPECT_EQ(r.f32(kBlendRate), kRateBase * 4.0f);
        }
    }
}

TEST(CameraModes, DispatchSetsClearsOrLeavesTheFocusFlag) {
    const struct {
        std::int16_t mode;
        std::uint16_t focus_before, focus_after;
        std::uint64_t reports;  // "camera mode" reports per tick
    } cases[] = {
        {8, 2, 2 | kFlag, 0},        {6, 2, 2, 1},         {6, 2 | kFlag, 2 | kFlag, 1},
        {0, 2, 2 | kFlag, 1},        {1, 2, 2 | kFlag, 1}, {11, 2 | kFlag, 2 | kFlag, 1},
        {2, 2 | kFlag, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        InputRig r(camera_image);
        r.put16(kCameraMode, static_cast<std::uint16_t>(c.mode));
        const std::string text = "FUN_00169798 camera mode " + std::to_string(c.mode);
        for (int tick = 1; tick <= 3; ++tick) {
            r.sim.world().focused_unit = c.focus_before;
            InputSystems(r.sim).camera_modes();
            EXPECT_EQ(r.sim.world().focused_unit, c.focus_after);
            EXPECT_EQ(r.reported(text), c.reports * static_cast<std::uint64_t>(tick));
        }
    }
}

TEST(CameraModes, HistoryShiftsAndModeSevenFollowsItsUnit) {
    InputRig r(camera_image);
    for (std::uint32_t i = 0; i < 4; ++i) {
        r.put_float(SceneRenderer::kCameraOriginX + 4 * i, 1.0f + static_cast<float>(i));
        r.put_float(fx::ee::kCameraPreviousX + 4 * i, 10.0f + static_cast<float>(i));
    }
    r.sim.world().focused_unit = 3;
    place(r, 3, 0.0f, 8.0f, 0.0f);
    r.rig.unit(3).set<float>(unit_field::kYaw, 1.0f);
    r.put_float(kMode7Yaw, 0.5f);
    r.put16(kCameraMode, 7);
    r.put16(kEffect, 1);
    InputSystems(r.sim).camera_modes();
    EXPECT_EQ(r.f32(fx::ee::kCameraEarlierX), 10.0f);
    EXPECT_EQ(r.f32(fx::ee::kCameraPreviousX + 12), 4.0f);
    EXPECT_EQ(r.f32(kYaw), 1.5f);
    EXPECT_EQ(r.f32(kCameraBlend), 1.0f);
    EXPECT_EQ(r.s16(kEffect), 0);
    EXPECT_EQ(r.f32(kTargetHeight), -7.0f);  // y 8 + height offset -15
    EXPECT_EQ(r.sim.world().focused_unit, 3 | kFlag);

    // Without a new cut the script's shot stays; only the height follows the unit.
    r.put_float(kYaw, 2.0f);
    r.put_float(kPitch, -0.5f);
    r.put_float(kDistance, 40.0f);
    r.put_float(kCameraBlend, 0.25f);
    place(r, 3, 0.0f, 20.0f, 0.0f);
    InputSystems(r.sim).camera_modes();
    EXPECT_EQ(r.f32(kYaw), 2.0f);
    EXPECT_EQ(r.f32(kPitch), -0.5f);
    EXPECT_EQ(r.f32(kDistance), 40.0f);
    EXPECT_EQ(r.f32(kCameraBlend), 0.25f);
    EXPECT_EQ(r.f32(kTargetHeight), 5.0f);
}

// Mode 9 waits on a fallen unit for 120 fields, then returns to its squad in mode 3; a unit whose
// flag word has bit 9 set keeps the camera waiting for good.
TEST(CameraModes, WaitModeTimesOutUnlessTheUnitHoldsIt) {
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold);
        InputRig r(camera_image);
        r.sim.world().focused_unit = 4;
        place(r, 4, 40.0f, 0.0f, 40.0f);
        if (hold) r.rig.unit(4).set<std::uint64_t>(unit_field::kFlagsB, std::uint64_t{1} << 9);
        for (const std::size_t g : {0, 1}) r.sim.world().groups.at(g).set<std::int16_t>(0, 3);  // with members
        r.put16(0x3A89B4, 1);  // unit 4's squad; its group field names squad 0
        camera_set_mode(r.sim, 9, 1, 4);
        ASSERT_EQ(r.s16(kWaitTimer), 120);
        for (int tick = 1; tick <= 300; ++tick) {
            InputSystems(r.sim).camera_modes();
            if (!hold && tick == 119) {
                EXPECT_EQ(r.s16(kCameraMode), 9);
            }
        }
        EXPECT_EQ(r.s16(kCameraMode), hold ? 9 : 3);
        // Timed out, the unit's squad is selected again (its first member focused).
        EXPECT_EQ(r.s16(0x3A89B4), hold ? 1 : 0);
        if (hold) {
            EXPECT_EQ(r.s16(kWaitTimer), 120);
        }
    }
}

// A squad switch during the wait (next squad pressed, squad 1 selected, so squad 2 gets the focus)
// leaves the wait at once: mode 10 goes to the leader camera of mode 4; mode 9 to mode 2 when the
// new focus is a squad's first member, else to mode 3. Mode 9 switches from the fallen unit (here
// 200 away from the new focus: a cut), the others from the new focus itself (a blend).
TEST(CameraModes, ASquadSwitchEndsTheWait) {
    constexpr std::uint16_t kNext = 0x0800;
    const struct {
        std::int16_t mode;
        std::int8_t first_member_hp;
        std::uint16_t focus;
        std::int16_t next;
        std::int16_t effect;
    } cases[] = {{9, 50, 6, 2, 1}, {9, 0, 7, 3, 1}, {10, 50, 6, 4, 0}, {10, 0, 7, 4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " first member hp " << int(c.first_member_hp));
        InputRig r(camera_image, 9);
        World& w = r.sim.world();
        w.group_count = 3;
        for (std::size_t g = 0; g < 3; ++g) w.groups.at(g).set<std::int16_t>(group_field::kActiveCount, 3);
        place(r, 4, 0.0f, 0.0f, 0.0f);
        for (const int u : {6, 7}) place(r, u, 200.0f, 0.0f, 0.0f);
        r.rig.unit(6).set<std::int8_t>(unit_field::kHitPoints, c.first_member_hp);
        r.rig.unit(7).set<std::int8_t>(unit_field::kHitPoints, 50);
        w.focused_unit = 4;
        r.put16(0x3A89B4, 1);
        r.put16(kCameraMode, static_cast<std::uint16_t>(c.mode));
        r.put16(kWaitTimer, 100);
        r.bind(0x313D2C, kNext);
        r.pressed(kNext);
        {
            const EeFpuScope fpu;
            InputSystems(r.sim).wait_camera_step(c.mode);
        }
        EXPECT_EQ(w.focused_unit & 0x7FFF, c.focus);
        EXPECT_EQ(r.s16(kCameraMode), c.next);
        EXPECT_EQ(r.s16(kEffect), c.effect);
    }
}

// The wait counts 60 Hz fields: with a frame step of 2 it ends after 60 ticks; outside mission mode
// 5 it does not count at all.
TEST(CameraModes, WaitCountsFieldsAndOnlyInPlay) {
    const struct {
        std::uint8_t mission_mode;
        std::int32_t step;
        int ticks;
        std::int16_t mode, timer;
    } cases[] = {{5, 2, 59, 9, 2}, {5, 2, 60, 3, 0}, {5, 1, 60, 9, 60}, {4, 2, 60, 9, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int{c.mission_mode} << " step " << c.step << " ticks " << c.ticks);
        InputRig r(camera_image);
        r.sim.world().focused_unit = 4;
        r.sim.world().frame_delta = static_cast<std::uint32_t>(c.step);
        for (const std::size_t g : {0, 1}) r.sim.world().groups.at(g).set<std::int16_t>(0, 3);
        camera_set_mode(r.sim, 9, 1, 4);
        r.sim.mission_mode = c.mission_mode;
        for (int tick = 0; tick < c.ticks; ++tick) InputSystems(r.sim).camera_modes();
        EXPECT_EQ(r.s16(kCameraMode), c.mode);
        if (c.mode == 9) {
            EXPECT_EQ(r.s16(kWaitTimer), c.timer);
        }
    }
}

TEST(CameraModes, SquadCommandTurnsTheWaitIntoModeTen) {
    InputRig r(camera_image);
    r.sim.world().focused_unit = 4;
    camera_set_mode(r.sim, 9, 1, 4);
    r.put16(squad_ee::kCommandWord, 0xC501);  // squad bits above the low 14
    for (int tick = 0; tick < 120; ++tick) InputSystems(r.sim).camera_modes();
    EXPECT_EQ(r.s16(kCameraMode), 4);  // mode 10 returns in mode 4
}

TEST(CameraSetters, EnterModeOnlyForANewMode) {
    InputRig r(camera_image);
    r.put16(kCameraMode, 5);
    EXPECT_FALSE(camera_enter_mode(r.sim, 5, 2, true));
    EXPECT_EQ(r.s16(kEffect), 0);
    EXPECT_EQ(r.s16(0x3A88EE), 0);
    EXPECT_TRUE(camera_enter_mode(r.sim, 7, 2, true));
    EXPECT_EQ(r.s16(kCameraMode), 7);
    EXPECT_EQ(r.s16(kEffect), 2);
    EXPECT_EQ(r.s16(0x3A88EE), 4);
    EXPECT_EQ(r.s16(kFlashAlpha), 128);
    EXPECT_EQ(r.s16(kFlashHold), 3);
}

TEST(CameraSetters, SetPitchFlashesOnlyOnAChangeAndAlwaysRunsTheRangeStep) {
    const struct {
        float before, x;
        std::int16_t flash;
        float after;
    } cases[] = {
        {4.0f, 4.0f, 0, -2.0f},   // unchanged: no flash, but the step brings it into range
        {0.0f, 4.0f, 4, -2.0f},   // changed: flash, then the step
        {0.0f, -7.5f, 4, -1.5f},  // adds until in range
        {0.0f, 1.0f, 4, 1.0f},    // already in range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        InputRig r(camera_image);
        r.put_float(kPitch, c.before);
        camera_set_pitch(r.sim, c.x, true);
        EXPECT_EQ(r.f32(kPitch), c.after);
        EXPECT_EQ(r.s16(0x3A88EE), c.flash);
        if (c.flash != 0) {
            EXPECT_EQ(r.s16(kFlashHold), 1);
        }
    }
}

// Point 0 of a unit without a model lies its type's low height (6) above its y; point 1 its eye
// height (9).
void point_heights(test::MissionImageBuilder& b) {
    camera_image(b);
    for (int type = 0; type < test::MissionImageBuilder::kUnitTypes; ++type) {
        test::set_type_float(b, type, type_param::kLowHeight, 6.0f);
        test::set_type_float(b, type, type_param::kEyeHeight, 9.0f);
    }
}

TEST(CameraSetters, HeightFromTheUnitOrItsPoint) {
    InputRig r(point_heights);
    r.sim.world().focused_unit = 2 | kFlag;
    place(r, 2, 0.0f, 33.0f, 0.0f);
    camera_set_height(r.sim, 10.0f, -1);
    EXPECT_EQ(r.f32(kHeightOffset), 10.0f);
    EXPECT_EQ(r.f32(kWantedHeightOffset), 10.0f);
    camera_raise(r.sim, 2.5f);
    EXPECT_EQ(r.f32(kHeightOffset), 12.5f);
    EXPECT_EQ(r.f32(kWantedHeightOffset), 12.5f);
    const struct {
        std::int32_t point;
        float offset;
    } cases[] = {{0, 16.0f}, {1, 19.0f}};
    for (const auto& c : cases) {
        camera_set_height(r.sim, 10.0f, c.point);
        EXPECT_EQ(r.f32(kHeightOffset), c.offset) << c.point;
        EXPECT_EQ(r.f32(kWantedHeightOffset), c.offset) << c.point;
    }
}

// The waiting modes place the camera at point 0 of the fallen unit and, when a unit shot it (unit 0
// counts), turn it toward the shot.
TEST(CameraModes, WaitModesLookFromTheUnitsPointTowardTheShot) {
    const struct {
        std::int16_t attacker;
        float yaw;
    } cases[] = {{0, 2.25f}, {5, 2.25f}, {-1, -9.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attacker);
        InputRig r([](test::MissionImageBuilder& b) {
            point_heights(b);
            b.put_float(kWaitYaw, 0.25f);
        });
        r.sim.world().focused_unit = 1;
        place(r, 1, 0.0f, 33.0f, 0.0f);
        r.rig.unit(1).set<std::int16_t>(unit_field::kShotAttacker, c.attacker);
        r.rig.unit(1).set<float>(unit_field::kCameraYawSource, 2.0f);
        r.put_float(kYaw, -9.0f);
        camera_set_mode(r.sim, 9, 1, 1);
        EXPECT_EQ(r.f32(kYaw), c.yaw);
        EXPECT_EQ(r.f32(kHeightOffset), 6.0f);
    }
}

TEST(CameraSetters, DistanceYawAndTurnedPitch) {
    InputRig r(camera_image);
    camera_set_distance(r.sim, 44.0f);
    EXPECT_EQ(r.f32(kDistance), 44.0f);
    // The yaw block through the view: in range [-3, 3), subtract 6 from 3 on, add 6 below -3.
    const float yaw_block[8] = {-3.0f, 3.0f, 3.0f, 6.0f, -3.0f, 6.0f, -3.0f, 3.0f};
    for (std::uint32_t i = 0; i < 8; ++i) r.put_float(kYawRange + 4 * i, yaw_block[i]);
    camera_set_yaw(r.sim, 10.0f);
    EXPECT_EQ(r.f32(kYaw), -2.0f);
    // The unit yaw block: its +0 (here 0.5) is added to the unit's yaw and is the upper bound.
    const float unit_block[8] = {0.5f, -5.5f, 0.5f, 6.0f, -5.5f, 6.0f, -5.5f, 0.5f};
    for (std::uint32_t i = 0; i < 8; ++i) r.put_float(kUnitYawRange + 4 * i, unit_block[i]);
    r.sim.world().focused_unit = 1;
    r.rig.unit(1).set<float>(unit_field::kYaw, 1.0f);
    camera_set_yaw_from_unit(r.sim, 0.25f);
    EXPECT_EQ(r.f32(kYaw), ee_sub(1.75f, 6.0f));
}

// The turned pitch adds to the pitch and wraps with its own block from the image: in range [-3, 3),
// 6 off from 3 on, 6 on below -3.
TEST(CameraSetters, TurnPitchAddsAndWraps) {
    const struct {
        float pitch, x, after;
    } cases[] = {{0.5f, 1.0f, 1.5f}, {2.5f, 1.0f, -2.5f}, {-2.5f, -1.0f, 2.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " + " << c.x);
        InputRig r([](test::MissionImageBuilder& b) {
            camera_image(b);
            const float f[8] = {-3.0f, 3.0f, 3.0f, 6.0f, -3.0f, 6.0f, -3.0f, 3.0f};
            for (std::uint32_t i = 0; i < 8; ++i) b.put_float(kTurnPitchRange + 4 * i, f[i]);
        });
        r.put_float(kPitch, c.pitch);
        camera_turn_pitch(r.sim, c.x);
        EXPECT_EQ(r.f32(kPitch), c.after);
    }
}

// A damaged (zeroed) block admits no value: the step gives up after 64 passes and says so once; a
// value that no pass could move returns at once.
TEST(CameraSetters, RangeStepsEndOnDamagedBlocksAndNonFiniteAngles) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x;
        std::uint64_t stuck;
    } cases[] = {{1.0f, 1}, {-1.0f, 1}, {nan, 0}, {inf, 0}, {-inf, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        InputRig r(camera_image);  // the yaw block at 0x3A76C8 is all zero
        camera_set_yaw(r.sim, c.x);
        EXPECT_EQ(r.hits("camera_set_yaw range step did not settle"), c.stuck);
        if (c.stuck == 0) {
            EXPECT_EQ(std::isnan(r.f32(kYaw)), std::isnan(c.x));
        }
        camera_turn_pitch(r.sim, 0.0f);  // the turned-pitch block is zero in the image too
        EXPECT_EQ(r.hits("camera_turn_pitch range step did not settle"), 1u);
    }
}

TEST(CameraSetters, WaitYawStepEndsOnAZeroedBlock) {
    InputRig r;  // no camera constants: the waiting-yaw block is zero
    r.sim.world().focused_unit = 1;
    r.rig.unit(1).set<std::int16_t>(unit_field::kShotAttacker, 3);
    r.rig.unit(1).set<float>(unit_field::kCameraYawSource, 2.0f);
    camera_set_mode(r.sim, 10, 1, 1);
    EXPECT_EQ(r.hits("camera mode 9/10 yaw range step did not settle"), 1u);
    EXPECT_EQ(r.hits("camera_set_pitch range step did not settle"), 1u);
    EXPECT_EQ(r.f32(kDistance), 30.0f);
    EXPECT_EQ(r.s16(kWaitTimer), 120);
}

TEST(CameraWrap, EeWrapAngleStepsByTheEeTurn) {
    const EeFpuScope fpu;
    EXPECT_EQ(ee_wrap_angle(3.5f), ee_sub(3.5f, 6.2831855f));
    EXPECT_EQ(ee_wrap_angle(-3.5f), ee_add(-3.5f, 6.2831855f));
    EXPECT_EQ(ee_wrap_angle(1.0f), 1.0f);
    EXPECT_EQ(ee_wrap_angle(-3.1415927f), -3.1415927f);
    EXPECT_EQ(ee_wrap_angle(3.1415927f), ee_sub(3.1415927f, 6.2831855f));
    EXPECT_TRUE(std::isnan(ee_wrap_angle(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(ee_wrap_angle(std::numeric_limits<float>::infinity())));
    const float far = ee_wrap_angle(3.0e9f);
    EXPECT_GE(far, -3.1415927f);
    EXPECT_LT(far, 3.1415927f);
}

}  // namespace
}  // namespace mr
