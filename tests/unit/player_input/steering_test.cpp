// The focused unit's steering in camera mode 2 (the movement command by action state, direction and
// toggle) and its controls (command flags, the toggle word, the ready sound).
#include "game/machine/ee_float.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/squads/input/squad_focus.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/unit/player_input/input_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace mr {
namespace {

using namespace camera_ee;
using test::flag_bit;
using test::InputRig;

// The stored point lies well away from the unit and from every goal near it, so a goal copied from
// the unit's fields cannot be confused with one computed from its position.
constexpr float kX = 100.0f, kZ = 200.0f, kStoredX = 40.0f, kStoredZ = 60.0f;
constexpr float kUnitYaw = 0.5f;  // 28.6 degrees: 28 in the record
constexpr std::uint16_t kToggleButton = 0x0100, kMainButton = 0x0040, kReloadButton = 0x0080;
// This is the size of a full magazine. The ready sound cases compare the leader's loaded rounds
// with it.
constexpr int kRounds = 6;

// Weapon 0 and type 0 are the plain case. Weapon 1 and type 1 exist for the tests of the weapon
// class and of the type flag, whose value 4 is bit 2.
void weapon_image(test::MissionImageBuilder& b) {
    test::set_weapon_word(b, 0, weapon_param::kRounds, kRounds);
    test::set_weapon_word(b, 0, weapon_param::kMagazines, 3);
    test::set_type_word(b, 1, type_param::kFlags, 4);  // type 1 steers with kind 8 only
    test::set_weapon_word(b, 1, weapon_param::kTypeWord, 2);  // weapon 1 is of class 2
}

// Each state's angle per direction step K (EE floats 0x3A7580.. for the states 3/20/26, 4, 5,
// 6/7 and 8): direction d points yaw + K (d - 1) / 4 clockwise from +z. The values differ so that
// a state reading another state's K goes astray.
struct StepAngle {
    // In state 20, direction 3 gives pi * 2 / 4, a quarter turn, and so points along +x. In state
    // 4, direction 5 gives the full 1.5.
    std::int16_t state;
    float k;
};
constexpr StepAngle kStepAngles[] = {{20, std::numbers::pi_v<float>}, {26, std::numbers::pi_v<float>},
                                     {3, std::numbers::pi_v<float>},  {4, 1.5f},
                                     {5, 2.0f},                       {6, 1.0f},
                                     {7, 1.0f},                       {8, 2.5f}};
float step_angle(std::int16_t state) {
    for (const StepAngle& a : kStepAngles)
        if (a.state == state) return a.k;
    // States without an entry get 0. The rows for such states expect no goal or the stored point,
    // so the value does not reach a comparison.
    return 0.0f;
}

// Unit 0 focused at (100, 200) with a stored point (40, 60); the camera looks along `camera_yaw`.
struct Steer {
    InputRig r{weapon_image};

    // The yaw is a parameter so that one table of cases can be run again with the camera turned.
    explicit Steer(float camera_yaw = 0.0f) {
        r.sim.world().focused_unit = 0;
        UnitRecord& u = r.rig.unit(0);
        u.set<float>(unit_field::kX, kX);
        u.set<float>(unit_field::kZ, kZ);
        u.set<float>(unit_field::kYaw, kUnitYaw);
        // Goals of the kind called stored are copied from these unit fields into the command, with
        // each coordinate multiplied by 16.
        u.set<float>(unit_field::kGoalX, kStoredX);
        u.set<float>(unit_field::kGoalZ, kStoredZ);
        // The table in memory has five entries, one for each block of states. State 20 stands for
        // 3, 20 and 26, and state 6 for 6 and 7, so the order here must be that of the table.
        const std::int16_t by_block[] = {20, 4, 5, 6, 8};
        for (std::uint32_t i = 0; i < 5; ++i) r.put_float(0x3A7580 + 4 * i, step_angle(by_block[i]));
        r.put_float(kYaw, camera_yaw);
        r.bind(0x313D34, kToggleButton);
        r.bind(0x313D36, kMainButton);
        r.bind(0x313D48, kReloadButton);
    }
    // The result is a reference to the live record. A test can set a pending order through it
    // before steering and read the outcome afterwards.
    CommandRecord& command() { return r.rig.command(0); }
    std::int16_t kind() { return command().s16(command_field::kOrderKind); }
    std::int32_t goal_x() { return command().s32(command_field::kGoalX); }
    std::int32_t goal_z() { return command().s32(command_field::kGoalZ); }
    // Each call sets the state and all three stick inputs before it steers once. The unit's other
    // fields and the last command stay, so two calls in a row on one rig work on each other's
    // results.
    void steer(std::int16_t state, std::int16_t dir, bool moves, bool toggle) {
        r.rig.unit(0).set<std::int16_t>(unit_field::kState, state);
        r.put16(kStickDirection, static_cast<std::uint16_t>(dir));
        r.put16(kStickMoves, moves ? 1 : 0);
        r.put16(kSteerToggle, toggle ? 1 : 0);
        const EeFpuScope fpu;
        InputSystems(r.sim).steer_focused_unit();
    }
};

// The values tell where the goal should be: no command written, the stored point, or a point 10 or
// 40 away from the unit along the stick's direction.
enum class Goal { none, stored, near10, near40 };

TEST(Steering, KindAndGoalByStateDirectionAndToggle) {
    const struct {
        const char* what;
        // Directions run from 1 to 8, and 0 is a stick at rest.
        std::int16_t state, dir;
        // Direction and movement are separate inputs. State 20 with a direction but no movement
        // writes nothing, while state 7 steers by the direction alone.
        bool moves, toggle;
        std::int16_t kind;
        Goal goal;
    } cases[] = {
        {"state 20, direction 5, toggle: table B", 20, 5, true, true, 23, Goal::near10},
        {"state 20, direction 6, toggle: table B", 20, 6, true, true, 24, Goal::near10},
        {"state 26, direction 7, toggle: table B", 26, 7, true, true, 8, Goal::near10},
        {"state 4, direction 6, toggle: a step back", 4, 6, true, true, 3, Goal::near40},
        {"state 4, direction 7, toggle", 4, 7, true, true, 8, Goal::near40},
        {"state 5, direction 3", 5, 3, true, false, 5, Goal::near40},
        {"state 7, direction 4: table C", 7, 4, false, false, 5, Goal::near10},
        {"state 8, toggle, direction 8: 40 ahead", 8, 8, true, true, 8, Goal::near40},
        {"state 8, no toggle: to the stored point", 8, 1, true, false, 4, Goal::stored},
        {"state 8, toggle, direction 5: stored point, kind 3", 8, 5, true, true, 3, Goal::stored},
        {"state 8, toggle, direction 1: 40 ahead", 8, 1, true, true, 8, Goal::near40},
        {"state 8 at rest: the default", 8, 0, false, false, 3, Goal::stored},
        {"state 20, direction 3: kind 6, 10 away", 20, 3, true, false, 6, Goal::near10},
        {"state 20, direction 4, toggle: table B", 20, 4, true, true, 25, Goal::near10},
        {"state 26, direction 8", 26, 8, true, false, 4, Goal::near10},
        {"state 20, direction but no speed: nothing", 20, 3, false, false, -1, Goal::none},
        {"state 4, direction 5", 4, 5, true, false, 4, Goal::near40},
        {"state 4, direction 5, toggle", 4, 5, true, true, 3, Goal::near40},
        {"state 4, direction 2, toggle", 4, 2, true, true, 8, Goal::near40},
        {"state 4 at rest", 4, 0, false, false, 3, Goal::stored},
        {"state 5, toggle", 5, 7, true, true, 8, Goal::near40},
        {"state 6, direction 7: table C", 6, 7, false, false, 7, Goal::near10},
        {"state 7, direction 3, toggle: kind 8", 7, 3, false, true, 8, Goal::near10},
        {"state 7 without direction", 7, 0, false, false, 3, Goal::stored},
        {"state 24 moving: nothing", 24, 2, true, false, -1, Goal::none},
        {"state 25 at rest", 25, 0, false, false, 3, Goal::stored},
        {"state 9: nothing", 9, 1, true, false, -1, Goal::none},
        {"state 3, sub-state 0: nothing", 3, 3, true, false, -1, Goal::none},
    };
    // The camera's yaw turns every direction with it (the goals away from the unit show it).
    for (const float camera_yaw : {0.0f, 1.25f}) {
        for (const auto& c : cases) {
            // With the camera turned, these rows would only repeat the first pass, since neither a
            // missing goal nor the stored point depends on the camera.
            if (camera_yaw != 0.0f && (c.goal == Goal::none || c.goal == Goal::stored)) continue;
            SCOPED_TRACE(testing::Message() << c.what << ", camera yaw " << camera_yaw);
            Steer s(camera_yaw);
            s.steer(c.state, c.dir, c.moves, c.toggle);
            // A kind of -1 is the record's resting value and shows that steering wrote no order.
            EXPECT_EQ(s.kind(), c.kind);
            if (c.goal == Goal::none) continue;
            if (c.goal == Goal::stored) {
                EXPECT_EQ(s.goal_x(), static_cast<std::int32_t>(kStoredX * 16));
                EXPECT_EQ(s.goal_z(), static_cast<std::int32_t>(kStoredZ * 16));
                // With the stored point goes the unit's own yaw, in whole degrees: 0.5 radians is
                // 28.6 and is cut to 28.
                EXPECT_EQ(s.command().s16(command_field::kHeading), 28);
                continue;
            }
            const double r = c.goal == Goal::near10 ? 10.0 : 40.0;
            // State 4 in direction 5 with the camera at 0 gives 1.5 radians. Then x is 100 + 40 *
            // sin 1.5 = 139.9, or about 2238 in sixteenths, and z is 202.8, or about 3245.
            const double a = camera_yaw + step_angle(c.state) * (c.dir - 1) / 4.0;
            // The expected value is computed in double precision, so a difference of 2 sixteenths,
            // an eighth of a unit, is allowed.
            EXPECT_NEAR(s.goal_x(), (kX + r * std::sin(a)) * 16, 2.0);
            EXPECT_NEAR(s.goal_z(), (kZ + r * std::cos(a)) * 16, 2.0);
            // Heading 0, except state 8's push ahead, which keeps the unit's yaw.
            EXPECT_EQ(s.command().s16(command_field::kHeading), c.state == 8 ? 28 : 0);
        }
    }
}

TEST(Steering, StateThreeSteersLikeTwentyOnlyWithoutAWeaponAndFromSubStateTwo) {
    Steer s;
    // The table above has state 3 with sub-state 0, which writes nothing. From sub-state 2 on, the
    // same input gives kind 6, just as in state 20.
    s.r.rig.unit(0).set<std::int16_t>(unit_field::kSubState, 2);
    s.steer(3, 3, true, false);
    EXPECT_EQ(s.kind(), 6);
    // A unit with a weapon of class 2 ready (locked on) and ordered to fire is not steered.
    for (const bool fire : {false, true}) {
        SCOPED_TRACE(fire);
        Steer w;
        UnitRecord& u = w.r.rig.unit(0);
        u.set<std::int16_t>(unit_field::kSubState, 2);
        // Weapon 1 was given class 2 in the image, and lock state 2 makes it ready. Both hold in
        // each pass, so the fire bit alone decides.
        u.set<std::int16_t>(unit_field::kWeapon, 1);
        u.set<std::int16_t>(unit_field::kLockState, 2);
        // Bit 0 of the command word is the order to fire. With it the record stays at -1, without
        // it the unit steers with kind 6.
        w.command().set<std::uint32_t>(command_field::kBits, fire ? 1u : 0u);
        w.steer(3, 3, true, false);
        EXPECT_EQ(w.kind(), fire ? -1 : 6);
    }
}

TEST(Steering, TypeFlagTwoTurnsStateTwentyMovesIntoKindEight) {
    // Both types get the same two inputs. Type 1 answers each with kind 8, where type 0 gives 6
    // for the move in state 20 and 3 for the toggled one in state 8.
    for (const std::int16_t type : {0, 1}) {
        SCOPED_TRACE(type);
        Steer s;
        s.r.rig.unit(0).set<std::int16_t>(unit_field::kType, type);
        s.steer(20, 3, true, false);
        EXPECT_EQ(s.kind(), type == 1 ? 8 : 6);
        // The second call runs on the same rig with the first order still in the record. Kinds 6
        // and 8 do not block steering, so it is replaced.
        s.steer(8, 5, true, true);  // and sends state 8's toggled move ahead
        EXPECT_EQ(s.kind(), type == 1 ? 8 : 3);
    }
}

TEST(Steering, OrderKindsThatBlockSteering) {
    for (const std::int16_t blocked : {15, 12, 19, 66, 74, 75, 77}) {
        SCOPED_TRACE(blocked);
        Steer s;
        // One of these kinds is already in the record. The input would otherwise give kind 4 with
        // the stored point, so an unchanged kind and a goal of 0 show that nothing was written.
        s.command().set<std::int16_t>(command_field::kOrderKind, blocked);
        s.steer(8, 1, true, false);
        EXPECT_EQ(s.kind(), blocked);
        EXPECT_EQ(s.goal_x(), 0);
    }
    Steer s;
    // Kind 20 is not among the blocking ones and is replaced by 4. A pending order does not stop
    // steering just by being there.
    s.command().set<std::int16_t>(command_field::kOrderKind, 20);
    s.steer(8, 1, true, false);
    EXPECT_EQ(s.kind(), 4);
}

// At rest with the toggle action held, the unit is told to stay where it is, so the goal is its
// own position and not the stored point that resting gives in other states.
TEST(Steering, RestingInStateTwentyHoldsWhileTheToggleActionIsHeld) {
    Steer s;
    s.r.put_float(kYaw, 1.0f);  // 57 degrees
    s.r.held(kToggleButton);
    s.r.put16(0x26638E, 0x1000);
    s.steer(20, 0, false, false);
    EXPECT_EQ(s.kind(), 3);
    EXPECT_EQ(s.goal_x(), static_cast<std::int32_t>(kX * 16));
    // The heading comes from the camera: 1.0 radian is 57.3 degrees, cut to 57. The unit's own yaw
    // would have given 28.
    EXPECT_EQ(s.command().s16(command_field::kHeading), 57);
    // The rig counts reports by their text, so this string has to match the reported one exactly.
    // One call to steer must report it once.
    EXPECT_EQ(s.r.reported("FUN_00169798 second-pad squad orders (FUN_00191c58 / FUN_0018fa30)"), 1u);
}

// At rest in state 20 with option bit 1 (the toggle by presses), the toggle falls back to option
// bit 0; without bit 1 it is left to the controls.
TEST(Steering, RestingInStateTwentyResetsAPressedToggleToTheOption) {
    const struct {
        std::uint32_t options;
        std::uint16_t before, after;
    } cases[] = {{3, 0, 1}, {2, 1, 0}, {1, 0, 0}, {0, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "options " << c.options << " toggle " << c.before);
        Steer s;
        s.r.put32(0x313E50, c.options);
        s.steer(20, 0, false, c.before != 0);
        EXPECT_EQ(s.r.u16(kSteerToggle), c.after);
    }
}

// Without bit 1 the toggle is worked out anew on each call: it is bit 0, inverted while the action
// is held. With bit 1 the old value is kept and each press inverts it.
TEST(UnitControls, ToggleFromTheOptionBitsAndTheToggleAction) {
    const struct {
        const char* what;
        std::uint32_t options;
        // In all rows but the last the old value is the opposite of the expected one, so a call
        // that left the toggle alone would fail them. The last row expects just that: holding
        // without a new press.
        std::uint16_t held, pressed, before, after;
    } cases[] = {
        {"bit 0 on, not held", 1, 0, 0, 0, 1},
        {"bit 0 on, held", 1, kToggleButton, 0, 1, 0},
        {"bit 0 off, held", 0, kToggleButton, 0, 0, 1},
        {"bit 0 off, not held", 0, 0, 0, 1, 0},
        {"bit 1: a press flips", 2, kToggleButton, kToggleButton, 0, 1},
        {"bit 1: a press flips back", 3, kToggleButton, kToggleButton, 1, 0},
        {"bit 1: holding alone keeps", 3, kToggleButton, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Steer s;
        s.r.put32(0x313E50, c.options);
        s.r.held(c.held);
        s.r.pressed(c.pressed);
        s.r.put16(kSteerToggle, c.before);
        InputSystems(s.r.sim).unit_controls();
        EXPECT_EQ(s.r.u16(kSteerToggle), c.after);
    }
}

// With a frame step of 2: the weapon-held counter (+114) drops on a main-action press while flag bit
// 47 is set, and the action counter (+116) drops once for each counted action when bit 0 of the
// control byte (+142) is set: the main action double-pressed and the two further actions pressed.
TEST(UnitControls, CountersCountDownByTheFrameStep) {
    // These bits are free of the ones the fixture binds, so a press of either cannot also count as
    // the main, toggle or reload action.
    constexpr std::uint16_t kActionA = 0x0200, kActionB = 0x0400;
    const struct {
        const char* what;
        bool weapon_held, counting;
        std::uint16_t pressed, double_pressed;
        // The counters start at 10 and 20. One main press takes the first to 8, and three counted
        // actions take the second to 20 - 3 * 2 = 14.
        std::int16_t timer1, timer2;
    } cases[] = {
        {"weapon held, main pressed", true, false, kMainButton, 0, 8, 20},
        {"weapon not held", false, false, kMainButton, 0, 10, 20},
        {"weapon held, no press", true, false, 0, 0, 10, 20},
        {"counting, both further actions", false, true, kActionA | kActionB, 0, 10, 16},
        {"counting, main double-pressed and one action", false, true, kActionA, kMainButton, 10, 16},
        {"counting, all three", false, true, kActionA | kActionB, kMainButton, 10, 14},
        {"not counting", false, false, kActionA | kActionB, kMainButton, 10, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Steer s;
        // A step of 2 shows that the counters go down by elapsed frames and not by 1 for each
        // press.
        s.r.sim.world().frame_delta = 2;
        s.r.bind(0x313D3A, kActionA);
        s.r.bind(0x313D3C, kActionB);
        UnitRecord& u = s.r.rig.unit(0);
        u.set<std::int16_t>(unit_field::kTimer1, 10);
        u.set<std::int16_t>(unit_field::kTimer2, 20);
        if (c.weapon_held) u.set<std::uint64_t>(unit_field::kFlagsA, flag_bit(47));
        // The offset 0x8E is byte 142 of the unit record, and bit 0 of it turns the counting on.
        u.set<std::uint8_t>(0x8E, c.counting ? 1 : 0);
        s.r.pressed(c.pressed);
        // Plain and double presses are separate inputs. The last row has both with counting off,
        // and neither counter moves.
        s.r.double_pressed(c.double_pressed);
        InputSystems(s.r.sim).unit_controls();
        EXPECT_EQ(u.s16(unit_field::kTimer1), c.timer1);
        EXPECT_EQ(u.s16(unit_field::kTimer2), c.timer2);
    }
}

TEST(UnitControls, CommandFlagsTargetAndReloadRequest) {
    Steer s;
    UnitRecord& u = s.r.rig.unit(0);
    u.set<std::int16_t>(unit_field::kTarget, 31);
    // The record starts with bits 8 and 1 set. Bit 8 has to survive the call and bit 1 has to go,
    // so the word is neither rebuilt from nothing nor merely added to.
    s.command().set<std::uint32_t>(command_field::kBits, 0x102);
    s.r.held(kMainButton);
    s.r.pressed(kReloadButton);
    InputSystems(s.r.sim).unit_controls();
    // The result is 0x125: the old bit 8, the reload request 0x20, and 5, which is bits 0 and 2,
    // for the held main action.
    EXPECT_EQ(s.command().u32(command_field::kBits), 0x100u | 0x20u | 5u);
    // The unit's target is copied into the command on the same call, so the order carries the
    // target that the unit has now.
    EXPECT_EQ(s.command().s16(command_field::kTarget), 31);
    EXPECT_EQ(u.get<std::uint64_t>(unit_field::kFlagsA), flag_bit(42));
    s.r.held(0);
    s.r.pressed(0);
    InputSystems(s.r.sim).unit_controls();
    // With the buttons released, the two bits of the main action drop out, but the reload request
    // stays. It was set by a press and outlives it.
    EXPECT_EQ(s.command().u32(command_field::kBits), 0x120u);
    // The reload action counts only for control kind 0.
    Steer k;
    // Lock state 1 stands for another control kind, and the same reload press must then leave the
    // request bit clear.
    k.r.rig.unit(0).set<std::int16_t>(unit_field::kLockState, 1);
    k.r.pressed(kReloadButton);
    InputSystems(k.r.sim).unit_controls();
    EXPECT_EQ(k.command().u32(command_field::kBits) & 0x20u, 0u);
}

// The sound needs conditions from two units: the control kind and the flag that silences it come
// from the focused unit, the weapon, rounds and reload counter from the leader of the selected
// squad.
TEST(UnitControls, ReadySoundOnTheMainActionWhenTheLeaderIsLoaded) {
    // What can keep the sound back: the leader's aux HP or status, its weapon, its reload counter,
    // the focused unit's flag bit 38.
    struct Leader {
        std::int8_t aux_hp;
        std::int16_t status, weapon, reload;
    };
    // It has to be static, because a local struct's default member initialiser may not use an
    // automatic variable of the function around it.
    static constexpr Leader kReady{5, 1, 0, 1};
    const struct {
        const char* what;
        std::int16_t control;
        int rounds;
        bool weapon_held, main;
        bool sound;
        // Rows that end before this member get the ready leader, so a row that names one shows the
        // single value that should keep the sound back.
        Leader leader = kReady;
        bool no_ready_sound = false;
        std::int16_t squad = 0;
    } cases[] = {
        {"full first magazine", 2, kRounds, false, true, true},
        {"not full", 2, kRounds - 1, false, true, false},
        {"not full but the leader's weapon held", 2, kRounds - 1, true, true, true},
        {"no press", 2, kRounds, false, false, false},
        {"another control kind", 1, kRounds, false, true, false},
        {"leader without HP", 2, kRounds, false, true, false, {0, 1, 0, 1}},
        {"leader absent", 2, kRounds, false, true, false, {5, 0, 0, 1}},
        {"leader without a weapon", 2, kRounds, true, true, false, {5, 1, -1, 1}},
        {"leader's reload counter out", 2, kRounds, false, true, false, {5, 1, 0, 0}},
        {"ready sound off for the focused unit", 2, kRounds, false, true, false, kReady, true},
        {"squad 1's leader", 2, kRounds, false, true, true, kReady, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Steer s;
        s.r.enable_unit_sounds();
        World& w = s.r.sim.world();
        w.group_count = 2;
        const auto g = static_cast<std::size_t>(c.squad);
        const int l = 3 * c.squad;  // the squad's member 0 leads
        w.groups[g].set<std::int16_t>(group_field::kActiveCount, 3);
        // The leader is stored as an address: for squad 1 it is the base of the unit array plus
        // three records.
        w.groups[g].set<std::uint32_t>(group_field::kLeader, w.unit_array + static_cast<std::uint32_t>(l) * kUnitBytes);
        w.groups[g].set<std::uint32_t>(group_field::kStance, 0);  // and no magazine upgrade
        s.r.put16(0x3A89B4, static_cast<std::uint16_t>(c.squad));
        // The focused unit is not the leader in any row: the leader is unit 0 or 3. A condition
        // read from the wrong one of the two would show.
        w.focused_unit = 1;
        s.r.give_sound_model(1);
        UnitRecord& focused = s.r.rig.unit(1);
        focused.set<std::int16_t>(unit_field::kLockState, c.control);
        if (c.no_ready_sound) focused.set<std::uint64_t>(unit_field::kFlagsB, flag_bit(38));
        UnitRecord& leader = s.r.rig.unit(l);
        leader.set<std::int16_t>(unit_field::kMemberSlot, 0);
        leader.set<std::int16_t>(unit_field::kWeapon, c.leader.weapon);
        leader.set<std::int16_t>(unit_field::kReloadTimer, c.leader.reload);
        leader.set<std::int8_t>(unit_field::kRounds, static_cast<std::int8_t>(c.rounds));
        // Flag bit 47 on the leader replaces the need for a full magazine, as with 5 of 6 rounds.
        // It does not replace the weapon: the row with weapon -1 has the bit set and stays silent.
        if (c.weapon_held) leader.set<std::uint64_t>(unit_field::kFlagsA, flag_bit(47));
        s.r.rig.aux(l).set<std::int16_t>(aux_field::kStatus, c.leader.status);
        s.r.rig.aux(l).set<std::int8_t>(aux_field::kHpWord, c.leader.aux_hp);
        if (c.main) s.r.pressed(kMainButton);
        InputSystems(s.r.sim).unit_controls();
        // The whole list is compared, so the sound has to play exactly once, and a silent case
        // must not play any other sound either.
        EXPECT_EQ(s.r.sounds_played(),
                  c.sound ? std::vector<std::uint32_t>{21} : std::vector<std::uint32_t>{});
    }
}

}  // namespace
}  // namespace mr
