// The player's camera modes: mode 2's idle return, pitch limits and distance goal, the direction
// tables; the leader camera's switch to mode 5; the tactical camera's zoom; the menu's stance.
#include "game/machine/ee_float.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/squads/input/squad_focus.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/unit/player_input/input_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace mr {
namespace {

using namespace camera_ee;
using test::flag_bit;
using test::InputRig;

constexpr double kPlayerPitchSpeed = 0.7;  // both pitch speed doubles: a stick of n turns by n / 20
constexpr float kPitchLowLimit = -1.0f, kPitchHighLimit = 1.0f;

void player_camera_image(test::MissionImageBuilder& b) {
    b.put_double(0x39BFC0, kPlayerPitchSpeed);
    b.put_double(0x39BFB8, kPlayerPitchSpeed);
    b.put_double(0x39BFB0, 0.0);
    test::set_type_float(b, 0, 8, 3.5f);  // the units' turn factor
    // Direction table entries for the first stick at (3, -2).
    b.put16(0x39BBF0 + static_cast<std::uint32_t>(2 * (-2 * 17 + 3)), 2);
    b.put16(0x39BE38 + static_cast<std::uint32_t>(2 * (-2 * 17 + 3)), 9);
    // And for the stick fully right, (8, 0).
    b.put16(0x39BBF0 + 2 * 8, 1);
    b.put16(0x39BE38 + 2 * 8, 8);
}

// Two player squads with members; unit 0 focused and leading squad 0 (member slot 0); mode 2's
// constants set.
struct Camera {
    InputRig r;

    explicit Camera(const std::function<void(test::MissionImageBuilder&)>& more = {})
        : r([&](test::MissionImageBuilder& b) {
              player_camera_image(b);
              if (more) more(b);
          }) {
        World& w = r.sim.world();
        w.group_count = 2;
        for (std::size_t g = 0; g < 2; ++g) {
            w.groups[g].set<std::int16_t>(group_field::kActiveCount, 3);
            w.groups[g].set<std::uint32_t>(group_field::kLeader,
                                           w.unit_array + static_cast<std::uint32_t>(3 * g) * kUnitBytes);
        }
        w.focused_unit = 0;
        r.put16(0x3A89B4, 0);
        r.rig.unit(0).set<std::int16_t>(unit_field::kCheckedTarget, -1);
        r.put_float(0x3A7568, kPitchLowLimit);
        r.put_float(0x3A756C, kPitchHighLimit);
        r.put_float(0x3A7578, 0.01f);  // return rate
        r.put_float(0x3A757C, 1.0f);   // distance factor
        r.put_float(0x3A7550, kPitchLowLimit);
        r.put_float(0x3A7554, kPitchHighLimit);
        r.put_float(0x3A7558, 1.0f);
        r.put16(kCameraMode, 2);
        r.enable_sounds();
    }
    void stick(float x, float y) {
        const EeFpuScope fpu;
        InputSystems(r.sim).stick_camera(x, y);
    }
    void leader(std::int32_t mode) {
        const EeFpuScope fpu;
        InputSystems(r.sim).leader_camera(mode, 0.0f, 0.0f);
    }
    void tactical() {
        const EeFpuScope fpu;
        InputSystems(r.sim).tactical_camera();
    }
};

// The idle count counts fields: with a frame step of 2 the pitch starts back after 61 ticks, by
// twice the rate.
TEST(StickCamera, PitchStaysFor120IdleFieldsAndReturnsFromThe121st) {
    const struct {
        std::uint32_t step;
        int ticks;  // 120 fields
        float pitch;
    } cases[] = {{1, 120, 0.49f}, {2, 60, 0.48f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.step);
        Camera c;
        c.r.sim.world().frame_delta = k.step;
        c.r.put_float(kPitch, 0.5f);
        for (int tick = 1; tick <= k.ticks; ++tick) c.stick(0.0f, 0.0f);
        EXPECT_EQ(c.r.f32(kPitch), 0.5f);
        EXPECT_EQ(c.r.s16(kIdleCounter), 120);
        c.stick(0.0f, 0.0f);
        EXPECT_FLOAT_EQ(c.r.f32(kPitch), k.pitch);
        EXPECT_EQ(c.r.f32(kAimPitchOffset), -0.25f);
        // Camera input clears the count.
        c.stick(0.0f, 3.0f);
        EXPECT_EQ(c.r.s16(kIdleCounter), 0);
    }
}

// The idle return by action state: state 30 returns to its own rest pitch (0.1) at its own rate
// (0.05); a unit that has a target is never idle, so its pitch stays and the count stays 0.
TEST(StickCamera, IdleReturnByStateAndNoneWhileTheUnitHasATarget) {
    const struct {
        const char* what;
        std::int16_t state, target;
        float pitch, aim;
        std::int16_t count;
    } cases[] = {
        {"state 30", 30, -1, 0.45f, 0.1f, 121},
        {"other state", 31, -1, 0.49f, -0.25f, 121},
        {"with a target", 31, 4, 0.5f, 0.75f, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Camera c;
        c.r.rig.unit(0).set<std::int16_t>(unit_field::kState, k.state);
        c.r.rig.unit(0).set<std::int16_t>(unit_field::kCheckedTarget, k.target);
        c.r.put_float(0x3A7570, 0.1f);
        c.r.put_float(0x3A7574, 0.05f);
        c.r.put_float(kPitch, 0.5f);
        c.r.put_float(kAimPitchOffset, 0.75f);
        for (int field = 1; field <= 121; ++field) c.stick(0.0f, 0.0f);
        EXPECT_FLOAT_EQ(c.r.f32(kPitch), k.pitch);
        EXPECT_EQ(c.r.f32(kAimPitchOffset), k.aim);
        EXPECT_EQ(c.r.s16(kIdleCounter), k.count);
    }
}

TEST(StickCamera, PitchLimitsStopTheStickOnlyTowardTheLimit) {
    const struct {
        const char* what;
        float pitch, y, after;
    } cases[] = {
        {"below the low limit, down ignored", -1.5f, -5.0f, -1.5f},
        {"below the low limit, up obeyed", -1.5f, 5.0f, -1.25f},
        {"above the high limit, up ignored", 1.5f, 5.0f, 1.5f},
        {"within, down obeyed", 0.0f, -2.0f, -0.1f},
        {"a fraction of a step truncates to 0", 0.0f, 0.9f, 0.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Camera c;
        c.r.put_float(kPitch, k.pitch);
        c.stick(0.0f, k.y);
        EXPECT_FLOAT_EQ(c.r.f32(kPitch), k.after);
    }
}

// In action state 29 the target height is held between 20 under and 10 over the unit's y (y 100);
// a target at or over the unit brings the camera to 25 instead of 27. The pitch turns toward the
// target at the climb rate (0.01 per field, frame step 2) whatever the stick, the yaw stays and the
// aim pitch offset is cleared.
TEST(StickCamera, StateTwentyNineHoldsTheTargetHeightAndClimbs) {
    const struct {
        float target, held, distance;
    } cases[] = {{50.0f, 80.0f, 27.0f}, {90.0f, 90.0f, 27.0f}, {105.0f, 105.0f, 25.0f}, {120.0f, 110.0f, 25.0f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.target);
        Camera c;
        c.r.sim.world().frame_delta = 2;
        UnitRecord& u = c.r.rig.unit(0);
        u.set<std::int16_t>(unit_field::kState, 29);
        u.set<float>(unit_field::kY, 100.0f);
        c.r.put_float(0x3A755C, -20.0f);
        c.r.put_float(0x3A7560, 10.0f);
        c.r.put_float(0x3A7564, 0.01f);
        c.r.put_float(kHorizontalCopy, 30.0f);
        c.r.put_float(kTargetHeight, k.target);
        c.r.put_float(kPitch, 0.0f);
        c.r.put_float(kYaw, 0.5f);
        c.r.put_float(kAimPitchOffset, -0.25f);
        c.r.put_float(kDistance, 26.0f);
        c.stick(4.0f, 4.0f);
        EXPECT_EQ(c.r.f32(kTargetHeight), k.held);
        EXPECT_EQ(c.r.f32(kDistance), k.distance);
        EXPECT_FLOAT_EQ(std::fabs(c.r.f32(kPitch)), 0.02f);
        EXPECT_EQ(c.r.f32(kYaw), 0.5f);
        EXPECT_EQ(c.r.f32(kAimPitchOffset), 0.0f);
    }
}

TEST(StickCamera, DistanceGoalFollowsThePitch) {
    const struct {
        float pitch, goal;
    } cases[] = {{-0.25f, 27.0f}, {-0.75f, 27.0f}, {0.25f, 22.0f}, {0.75f, 17.0f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.pitch);
        Camera c;
        c.r.sim.world().frame_delta = 50;  // the distance reaches its goal in one tick
        c.r.rig.unit(0).set<std::int16_t>(unit_field::kCheckedTarget, 4);  // not idle: the pitch stays
        c.r.put_float(kPitch, k.pitch);
        c.r.put_float(kDistance, 5.0f);
        c.stick(0.0f, 0.0f);
        EXPECT_EQ(c.r.f32(kPitch), k.pitch);
        EXPECT_FLOAT_EQ(c.r.f32(kDistance), k.goal);
    }
    // The distance moves toward its goal by the frame step.
    Camera c;
    c.r.put_float(kPitch, -0.25f);
    c.r.put_float(kDistance, 5.0f);
    c.stick(0.0f, 0.0f);
    EXPECT_EQ(c.r.f32(kDistance), 6.0f);
}

// The second stick's x turns the camera by turn factor x x x frame step / 7 (turn factor 3.5), in
// the stick camera and in the leader camera alike.
TEST(StickCamera, TheSecondStickTurnsTheYawByTheUnitsTurnFactor) {
    const struct {
        float x;
        std::int32_t step;
        float yaw;
    } cases[] = {{2.0f, 1, 1.25f}, {-4.0f, 2, -3.75f}, {0.0f, 3, 0.25f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "x " << k.x << " step " << k.step);
        for (const bool leader : {false, true}) {
            Camera c;
            c.r.sim.world().frame_delta = k.step;
            c.r.put_float(kYaw, 0.25f);
            const EeFpuScope fpu;
            if (leader)
                InputSystems(c.r.sim).leader_camera(3, k.x, 0.0f);
            else
                InputSystems(c.r.sim).stick_camera(k.x, 0.0f);
            EXPECT_EQ(c.r.f32(kYaw), k.yaw) << (leader ? "leader camera" : "stick camera");
        }
    }
}

// The dispatch hands the second stick to the camera with a magnitude below 1 as rest.
TEST(StickCamera, TheDispatchTreatsASecondStickBelowOneAsRest) {
    const struct {
        float x, yaw;
    } cases[] = {{0.9f, 0.25f}, {-0.99f, 0.25f}, {1.0f, 0.75f}, {-2.0f, -0.75f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.x);
        Camera c;
        c.r.put_float(kYaw, 0.25f);
        c.r.put_float(input_ee::kSecondStickX, k.x);
        const EeFpuScope fpu;
        InputSystems(c.r.sim).camera_modes();
        EXPECT_EQ(c.r.f32(kYaw), k.yaw);
    }
}

TEST(StickCamera, DirectionFromTheTablesOrAReportOutsideThem) {
    Camera c;
    c.r.put_float(0x3A8830, 3.7f);
    c.r.put_float(0x3A8834, -2.2f);
    c.stick(0.0f, 0.0f);
    EXPECT_EQ(c.r.s16(kStickDirection), 2);
    EXPECT_EQ(c.r.s16(kStickMoves), 9);
    c.r.put_float(0x3A8830, 8.0f);
    c.r.put_float(0x3A8834, 0.0f);
    c.stick(0.0f, 0.0f);
    EXPECT_EQ(c.r.s16(kStickDirection), 1);
    EXPECT_EQ(c.r.s16(kStickMoves), 8);
    EXPECT_EQ(c.r.reported("FUN_00169798 stick outside the direction table"), 0u);
    c.r.put_float(0x3A8830, 9.0f);
    c.stick(0.0f, 0.0f);
    EXPECT_EQ(c.r.reported("FUN_00169798 stick outside the direction table"), 1u);
}

TEST(StickCamera, SwitchesModeOnACommandOrAFallenUnit) {
    const struct {
        const char* what;
        std::uint16_t command, last_tactical;
        std::int8_t hp;
        std::int16_t mode;
    } cases[] = {
        {"overview asked, last mode 4", 0x0501, 0, 100, 4},
        {"overview asked for squad 1 bits", 0x4501, 1, 100, 5},
        {"unit down", 0, 0, 0, 9},
        {"nothing", 0x0500, 0, 100, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Camera c;
        c.r.put16(squad_ee::kCommandWord, k.command);
        c.r.put16(kLastModeTactical, k.last_tactical);
        c.r.rig.unit(0).set<std::int8_t>(unit_field::kHitPoints, k.hp);
        c.stick(0.0f, 0.0f);
        EXPECT_EQ(c.r.s16(kCameraMode), k.mode);
    }
}

// A squad switch from the stick camera: the new squad's first member, when it is the one focused,
// is driven in mode 2; a later member is followed by the leader camera of mode 3.
TEST(StickCamera, ASquadSwitchDrivesAFirstMemberAndRidesWithALaterOne) {
    const struct {
        std::int8_t first_member_hp;
        std::uint16_t focus;
        std::int16_t mode;
    } cases[] = {{50, 3, 2}, {0, 4, 3}};
    for (const auto& k : cases) {
        SCOPED_TRACE(int{k.first_member_hp});
        Camera c;
        for (const int u : {3, 4}) c.r.rig.unit(u).set<std::int8_t>(unit_field::kHitPoints, 50);
        c.r.rig.unit(3).set<std::int8_t>(unit_field::kHitPoints, k.first_member_hp);
        c.r.bind(0x313D2C, pad_button::kR2);
        c.r.pressed(pad_button::kR2);
        c.stick(0.0f, 0.0f);
        EXPECT_EQ(c.r.sim.world().focused_unit & 0x7FFF, k.focus);
        EXPECT_EQ(c.r.s16(kCameraMode), k.mode);
    }
}

TEST(StickCamera, ACutKeepsTheUnitsControlKind) {
    Camera c;
    c.r.put16(kEffect, 1);
    c.r.rig.unit(0).set<std::int16_t>(unit_field::kLockState, 1);
    c.r.rig.unit(0).set<std::int16_t>(unit_field::kTarget, 17);
    c.r.put_float(kPitch, 0.5f);
    c.r.put_float(kHeightOffset, 7.0f);
    c.r.put_float(kWantedHeightOffset, -3.0f);
    c.stick(0.0f, 5.0f);
    EXPECT_EQ(c.r.f32(kWantedHeightOffset), 7.0f);  // the cut keeps the height offset
    EXPECT_EQ(c.r.sim.camera_control_kind, 1);
    EXPECT_EQ(c.r.sim.camera_control_target, 17);
    EXPECT_EQ(c.r.s16(kEffect), 0);
    EXPECT_EQ(c.r.f32(kPitch), -0.25f);  // the cut's default shot, then kind 1 keeps it
}

TEST(LeaderCamera, FirstStickLeavingRestUpOrDiagonalSwitchesToModeFive) {
    const struct {
        std::int16_t new_direction;
        bool switches;
    } cases[] = {{2, true}, {1, true}, {7, true}, {0, false}, {4, false}, {6, true}, {-1, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.new_direction);
        Camera c;
        c.r.put16(kCameraMode, 4);
        c.r.put16(0x3A8840, static_cast<std::uint16_t>(k.new_direction));
        c.leader(4);
        EXPECT_EQ(c.r.s16(kCameraMode), k.switches ? 5 : 4);
        EXPECT_EQ(c.r.sounds_played(),
                  k.switches ? std::vector<std::uint32_t>{110} : std::vector<std::uint32_t>{});
    }
    // Mode 3 does not switch.
    Camera c;
    c.r.put16(kCameraMode, 3);
    c.r.put16(0x3A8840, 2);
    c.leader(3);
    EXPECT_EQ(c.r.s16(kCameraMode), 3);
    EXPECT_TRUE(c.r.sounds_played().empty());
    EXPECT_EQ(c.r.sim.world().focused_unit, 0x8000);
}

TEST(LeaderCamera, FallenLeaderAndCommands) {
    const struct {
        const char* what;
        std::int32_t mode;
        std::uint16_t command;
        bool leader_down;
        std::int16_t after;
    } cases[] = {
        {"mode 3, leader down", 3, 0, true, 9},
        {"mode 4, leader down", 4, 0, true, 10},
        {"back to the unit", 4, 0x500, false, 2},
        {"overview", 3, 0x501, false, 4},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Camera c;
        c.r.put16(kCameraMode, static_cast<std::uint16_t>(k.mode));
        c.r.put16(squad_ee::kCommandWord, k.command);
        if (k.leader_down) c.r.rig.unit(0).set<std::int8_t>(unit_field::kHitPoints, 0);
        c.leader(k.mode);
        EXPECT_EQ(c.r.s16(kCameraMode), k.after);
    }
}

// The command back to the unit's own camera, with squad 0's leader being its second member (unit 1,
// focused): while the first member lives, the unit's own camera of mode 2; with it down, the leader
// camera of mode 3, which then goes on with its step.
TEST(LeaderCamera, BackToTheUnitWithTheFirstMemberDownRidesInModeThree) {
    for (const bool first_down : {false, true}) {
        SCOPED_TRACE(first_down);
        Camera c;
        World& w = c.r.sim.world();
        w.groups[0].set<std::uint32_t>(group_field::kLeader, w.unit_array + kUnitBytes);
        c.r.rig.unit(1).set<std::int16_t>(unit_field::kMemberSlot, 1);
        w.focused_unit = 1;
        if (first_down) c.r.rig.unit(0).set<std::int8_t>(unit_field::kHitPoints, 0);
        c.r.put16(kCameraMode, 4);
        c.r.put16(squad_ee::kCommandWord, 0x500);
        c.r.put16(kIdleCounter, 50);
        c.leader(4);
        EXPECT_EQ(c.r.s16(kCameraMode), first_down ? 3 : 2);
        EXPECT_EQ(c.r.s16(kIdleCounter), first_down ? 0 : 50);
    }
}

// A squad switch in the leader camera: mode 3 drops to the unit's own camera when the new squad's
// first member lives; mode 4 stays and blends to the new squad's leader.
TEST(LeaderCamera, ASquadSwitchLeavesModeThreeForTheUnitsCamera) {
    for (const std::int16_t mode : {3, 4}) {
        SCOPED_TRACE(mode);
        Camera c;
        c.r.put16(kCameraMode, static_cast<std::uint16_t>(mode));
        c.r.put16(kLastModeTactical, 1);
        c.r.bind(0x313D2C, pad_button::kR2);
        c.r.pressed(pad_button::kR2);
        c.leader(mode);
        EXPECT_EQ(c.r.s16(kCameraMode), mode == 3 ? 2 : 4);
        EXPECT_EQ(c.r.u16(kLastModeTactical), 0);
    }
}

// Holding a member-view button in the leader or tactical camera looks at that member, blending to
// it (squad 0's leader is its member 0).
TEST(LeaderCamera, MemberViewBlendsToTheMember) {
    for (const std::int16_t mode : {3, 5}) {
        SCOPED_TRACE(mode);
        Camera c;
        c.r.put16(kCameraMode, static_cast<std::uint16_t>(mode));
        c.r.put_float(kCameraBlend, 1.0f);
        for (const std::size_t field : {unit_field::kX, unit_field::kY, unit_field::kZ})
            c.r.rig.unit(1).set<float>(field, c.r.rig.unit(0).f32(field));  // side by side: a blend
        c.r.bind(0x313D22, pad_button::kL2);
        c.r.held(pad_button::kL2);
        if (mode == 5)
            c.tactical();
        else
            c.leader(mode);
        EXPECT_EQ(c.r.sim.world().focused_unit & 0x7FFF, 1);
        EXPECT_EQ(c.r.s16(kCameraMode), mode);
        EXPECT_EQ(c.r.f32(kCameraBlend), 0.0f);
    }
}

// The leader camera's pitch limits stop the stick only toward the limit (limits -1 and 1; its own
// pitch speed, here twice the stick camera's, turns the pitch by n / 10 for a stick of n, not
// truncated).
TEST(LeaderCamera, PitchLimitsStopTheStickOnlyTowardTheLimit) {
    const struct {
        float pitch, y, after;
    } cases[] = {{-1.5f, -5.0f, -1.5f}, {-1.5f, 5.0f, -1.0f}, {1.5f, 5.0f, 1.5f}, {1.5f, -5.0f, 1.0f}, {0.0f, 0.5f, 0.05f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.pitch << " " << k.y);
        Camera c([](test::MissionImageBuilder& b) { b.put_double(0x39BFB8, 2 * kPlayerPitchSpeed); });
        c.r.put16(kCameraMode, 3);
        c.r.put_float(kPitch, k.pitch);
        const EeFpuScope fpu;
        InputSystems(c.r.sim).leader_camera(3, 0.0f, k.y);
        EXPECT_FLOAT_EQ(c.r.f32(kPitch), k.after);
    }
}

// The leader camera's distance goal comes from its own factor (here 2: a pitch of 0.25 gives
// 27 - 0.5 x 10 / 2 = 24.5), approached by the frame step.
TEST(LeaderCamera, DistanceGoalFromItsOwnFactor) {
    Camera c;
    c.r.put_float(0x3A7558, 2.0f);
    c.r.put16(kCameraMode, 3);
    c.r.put_float(kPitch, 0.25f);
    c.r.put_float(kDistance, 24.0f);
    c.leader(3);
    EXPECT_EQ(c.r.f32(kDistance), 24.5f);
    c.r.put_float(kDistance, 30.0f);
    c.leader(3);
    EXPECT_EQ(c.r.f32(kDistance), 29.0f);
}

// When the tactical camera's unit falls in play, the camera blends in mode 5 to the first usable
// member of its squad; a unit that stays usable without hit points (flag B bit 9) keeps it, and
// outside play (mission mode 4) the camera stays where it is.
TEST(TacticalCamera, AFallenUnitHandsTheCameraToItsSquad) {
    const struct {
        bool usable_without_hp;
        std::uint8_t mission_mode;
        bool handed;
    } cases[] = {{false, 5, true}, {true, 5, false}, {false, 4, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.usable_without_hp << " mode " << int{k.mission_mode});
        Camera c;
        c.r.sim.mission_mode = k.mission_mode;
        c.r.put16(kCameraMode, 5);
        c.r.put_float(kCameraBlend, 1.0f);
        for (const std::size_t field : {unit_field::kX, unit_field::kY, unit_field::kZ})
            c.r.rig.unit(1).set<float>(field, c.r.rig.unit(0).f32(field));
        c.r.rig.unit(0).set<std::int8_t>(unit_field::kHitPoints, 0);
        if (k.usable_without_hp) c.r.rig.unit(0).set<std::uint64_t>(unit_field::kFlagsB, flag_bit(9));
        c.r.rig.unit(1).set<std::int8_t>(unit_field::kHitPoints, 50);
        c.tactical();
        EXPECT_EQ(c.r.sim.world().focused_unit & 0x7FFF, k.handed ? 1 : 0);
        EXPECT_EQ(c.r.s16(kCameraMode), 5);
        EXPECT_EQ(c.r.f32(kCameraBlend), k.handed ? 0.0f : 1.0f);
    }
}

// A cut asked of the leader or tactical camera (effect word 1) switches to the same mode as a cut;
// the leader camera also keeps its height offset as the wanted one.
TEST(LeaderCamera, ACutRequestCutsToTheSameMode) {
    for (const std::int16_t mode : {3, 4, 5}) {
        SCOPED_TRACE(mode);
        Camera c;
        c.r.put16(kCameraMode, static_cast<std::uint16_t>(mode));
        c.r.put16(kEffect, 1);
        c.r.put_float(kCameraBlend, 0.5f);
        c.r.put_float(kHeightOffset, 7.0f);
        c.r.put_float(kWantedHeightOffset, -3.0f);
        if (mode == 5)
            c.tactical();
        else
            c.leader(mode);
        EXPECT_EQ(c.r.s16(kCameraMode), mode);
        EXPECT_EQ(c.r.s16(kEffect), 0);
        EXPECT_EQ(c.r.f32(kCameraBlend), 1.0f);
        EXPECT_EQ(c.r.f32(kWantedHeightOffset), mode == 5 ? -3.0f : 7.0f);
    }
}

TEST(TacticalCamera, ZoomsOnlyFromAStickOfTwo) {
    const struct {
        float y, distance;
    } cases[] = {{1.5f, 30.0f}, {2.0f, 31.25f}, {-2.0f, 28.75f}, {8.0f, 35.0f}, {-8.0f, 25.0f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.y);
        Camera c;
        c.r.put16(kCameraMode, 5);
        c.r.put_float(0x3A7544, -0.6f);
        c.r.put_float(0x3A7548, 33.0f);
        c.r.put_float(0x3A754C, 27.0f);
        c.r.put_float(kDistance, 30.0f);
        c.r.put_float(0x3A883C, k.y);
        c.tactical();
        const float held = k.distance > 33.0f ? 33.0f : (k.distance < 27.0f ? 27.0f : k.distance);
        EXPECT_EQ(c.r.f32(kDistance), held);
        EXPECT_EQ(c.r.f32(kTacticalDistance), held);
        EXPECT_EQ(c.r.f32(kPitch), -0.6f);
        EXPECT_EQ(c.r.u16(kLastModeTactical), 1);
    }
}

// The second stick turns the tactical camera from a magnitude of 2 on, by x K / 8 (K, the image's
// yaw speed, here 0.5); the pitch and the aim pitch offset are the mode's own.
TEST(TacticalCamera, TurnsFromAStickOfTwo) {
    const struct {
        float x, yaw;
    } cases[] = {{1.5f, 1.0f}, {2.0f, 1.125f}, {-4.0f, 0.75f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.x);
        Camera c([](test::MissionImageBuilder& b) { b.put_double(0x39BFB0, 0.5); });
        c.r.put16(kCameraMode, 5);
        c.r.put_float(0x3A7544, -0.6f);
        c.r.put_float(kYaw, 1.0f);
        c.r.put_float(kAimPitchOffset, 0.75f);
        c.r.put_float(input_ee::kSecondStickX, k.x);
        c.tactical();
        EXPECT_EQ(c.r.f32(kYaw), k.yaw);
        EXPECT_EQ(c.r.f32(kPitch), -0.6f);
        EXPECT_EQ(c.r.f32(kAimPitchOffset), -0.25f);
    }
}

TEST(TacticalCamera, FirstStickSwitchesBackToModeFour) {
    Camera c;
    c.r.put16(kCameraMode, 5);
    c.r.put16(0x3A8840, 2);
    c.tactical();
    EXPECT_EQ(c.r.s16(kCameraMode), 4);
    EXPECT_EQ(c.r.sounds_played(), std::vector<std::uint32_t>{110});
}

TEST(MenuStance, CodeAndSquadFromTheCommandWord) {
    const struct {
        std::uint16_t command;
        int squad;
        std::uint64_t stance;
    } cases[] = {{0x4B00, 1, 5}, {0x0A00, 0, 0}, {0x0C07, 0, 2}, {0x4D00, 1, 3}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.command);
        Camera c;
        for (int u = 0; u < 6; ++u)
            c.r.rig.unit(u).set<std::uint64_t>(unit_field::kFlagsA, flag_bit(36) | flag_bit(38));
        c.r.put16(squad_ee::kCommandWord, k.command);
        InputSystems(c.r.sim).apply_menu_stance();
        for (int u = 0; u < 6; ++u) {
            const std::uint64_t expected =
                u / 3 == k.squad ? flag_bit(36) | k.stance << 37 : flag_bit(36) | flag_bit(38);
            EXPECT_EQ(c.r.rig.unit(u).get<std::uint64_t>(unit_field::kFlagsA), expected) << u;
        }
        EXPECT_EQ(c.r.sim.world().groups[static_cast<std::size_t>(k.squad)].u16(group_field::kStance),
                  k.stance);
    }
    // Squad 2 (bits 14..15 = 2): units 6..8 and group 2.
    InputRig r9(player_camera_image, 9);
    r9.put16(squad_ee::kCommandWord, 0x8C00);
    const std::uint16_t squad0_stance = r9.sim.world().groups[0].u16(group_field::kStance);
    InputSystems(r9.sim).apply_menu_stance();
    for (int u = 0; u < 9; ++u)
        EXPECT_EQ(r9.rig.unit(u).get<std::uint64_t>(unit_field::kFlagsA) >> 37 & 7, u >= 6 ? 2u : 0u) << u;
    EXPECT_EQ(r9.sim.world().groups[2].u16(group_field::kStance), 2);
    EXPECT_EQ(r9.sim.world().groups[0].u16(group_field::kStance), squad0_stance);

    Camera c;
    c.r.put16(squad_ee::kCommandWord, 0x4E00);
    c.r.rig.unit(3).set<std::uint64_t>(unit_field::kFlagsA, flag_bit(38));
    InputSystems(c.r.sim).apply_menu_stance();
    EXPECT_EQ(c.r.rig.unit(3).get<std::uint64_t>(unit_field::kFlagsA), flag_bit(38));
}

}  // namespace
}  // namespace mr
