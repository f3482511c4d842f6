// The squads' item lists (state and use by kind), the unit orders and devices of the current item,
// and the command record of a unit order.
#include "game/machine/ee_float.hpp"
#include "game/mission/effects/effect_systems.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/squads/input/squad_focus.hpp"
#include "game/mission/squads/squad_items.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/squad_item_builder.hpp"
#include "tests/unit/player_input/input_rig.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

namespace mr {
namespace {

using test::flag_bit;
using test::InputRig;

// These are item ids, not kinds. The operations search by kind, and the fixture's constructor
// enters the kind of each id in the tables.
constexpr std::int16_t kLockBreaker = 150, kStrike = 138, kRush = 141;

// 30 units in ten groups (8 and 9 the enemy), each group with members and member 0 current; the
// item kinds: 150 and 151 kind 26, 138 kind 22, 141 kind 23, 74 kind 14; empty item lists.
struct Items {
    // The image is shaped before the simulation exists, so the group count and the effect class
    // are already in memory when the rig starts.
    InputRig r{[](test::MissionImageBuilder& b) {
                   b.group_count(10);
                   b.put16(model_effect_ee::kClass + 2 * 15, 6);  // the lock-break effect: a model on its unit
               },
               30};
    // This reference must be declared after the rig, because members are initialised in the order
    // of their declaration.
    Simulation& m = r.sim;

    Items() {
        World& w = r.sim.world();
        w.group_count = 10;
        // Group g owns units 3g to 3g + 2, so the two enemy groups are units 24 to 26 and 27 to
        // 29.
        for (std::size_t g = 0; g < 10; ++g) w.groups.at(g).set<std::int16_t>(group_field::kActiveCount, 3);
        // The lists are emptied first so that a test sees only the entries it puts in itself.
        test::clear_squad_items(m);
        test::put_item_kind(m, kLockBreaker, 26);
        // Two ids share kind 26, which lets the tests tell a search by kind from a comparison by
        // id.
        test::put_item_kind(m, kLockBreaker + 1, 26);
        test::put_item_kind(m, kStrike, 22);
        test::put_item_kind(m, kRush, 23);
        test::put_item_kind(m, 74, 14);
        for (int i = 0; i < 30; ++i) {
            // Unit i stands at x = 10 * i and z = 50. Unit 27 is therefore at x = 270, the goal
            // that the rush test expects.
            r.rig.place(i, 3, 10.0f * static_cast<float>(i), 50.0f);
            // The field must be -1 for no target, since 0 is a valid unit index and would read as
            // a lock on unit 0.
            r.rig.unit(i).set<std::int16_t>(unit_field::kCheckedTarget, -1);
        }
        // Squad 1 becomes the selected squad. The tests that use the current item depend on it,
        // because that call takes no squad argument.
        r.put16(0x3A89B4, 1);
    }
    SquadItemEntry entry(int squad, int i) { return test::read_squad_entry(m, squad_item_address(squad, i)); }
    // The current item has an entry of its own beside the list. A use or a change of state has to
    // update both, so the tests read the two separately.
    SquadItemEntry current(int squad) { return test::read_squad_entry(m, squad_current_item_address(squad)); }
};

// Angle 0 points along +z and a quarter turn along +x. From (100, 200) the goals are (100, 210)
// and (110, 200), stored in sixteenths, so 210 becomes 3360.
TEST(UnitOrder, TargetTenAheadAlongTheAngleUnlessKindOneIsPending) {
    const struct {
        float angle;
        std::int32_t x, z;
    } cases[] = {{0.0f, 100 * 16, 210 * 16}, {std::numbers::pi_v<float> / 2, 110 * 16, 200 * 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        Items f;
        f.r.rig.place(4, 3, 100.0f, 200.0f);
        const EeFpuScope fpu;
        write_unit_command(f.r.sim, 4, 17, c.angle);
        const CommandRecord& cmd = f.r.rig.command(4);
        EXPECT_EQ(cmd.s16(command_field::kOrderKind), 17);
        EXPECT_EQ(cmd.s32(command_field::kGoalX), c.x);
        EXPECT_EQ(cmd.s32(command_field::kGoalZ), c.z);
    }
    Items f;
    // An order of kind 1 is already waiting. The call must then write nothing at all: the kind
    // stays 1 and the goal keeps its starting 0.
    f.r.rig.command(4).set<std::int16_t>(command_field::kOrderKind, 1);
    write_unit_command(f.r.sim, 4, 17, 0.0f);
    EXPECT_EQ(f.r.rig.command(4).s16(command_field::kOrderKind), 1);
    EXPECT_EQ(f.r.rig.command(4).s32(command_field::kGoalZ), 0);
}

// The result is 0 when an item was used and 1 when not. The search takes the first slot whose item
// has the wanted kind, even if its count is 0, and does not look further for one with stock.
TEST(SquadItems, ConsumeStopsAtTheFirstEntryOfTheKind) {
    Items f;
    // The arguments after the squad are the slot, the item id, the count and the state. Slot 2
    // holds a count of 0 and slot 5 another id of the same kind with 3 left.
    test::put_squad_item(f.m, 1, 2, kLockBreaker, 0, 1);
    test::put_squad_item(f.m, 1, 5, kLockBreaker + 1, 3, 1);
    EXPECT_EQ(consume_squad_item(f.r.sim, 1, 26), 1);
    EXPECT_EQ(f.entry(1, 5).count, 3);
    // With a count it is used up, on the current entry too when it holds the same id.
    test::put_squad_item(f.m, 1, 2, kLockBreaker, 2, 1);
    // The current entry carries the same id and count as slot 2, so one use must take both from 2
    // to 1.
    test::put_squad_entry(f.m, squad_current_item_address(1), kLockBreaker, 2, 1);
    EXPECT_EQ(consume_squad_item(f.r.sim, 1, 26), 0);
    EXPECT_EQ(f.entry(1, 2).count, 1);
    EXPECT_EQ(f.current(1).count, 1);
    EXPECT_EQ(f.entry(1, 5).count, 3);
    // A current entry of another id keeps its count.
    test::put_squad_entry(f.m, squad_current_item_address(1), kLockBreaker + 1, 3, 1);
    EXPECT_EQ(consume_squad_item(f.r.sim, 1, 26), 0);
    // The list entry goes from 1 to 0 while the current entry, whose id is 151 and not 150, stays
    // at 3. A match by kind alone would have taken one from it too.
    EXPECT_EQ(f.entry(1, 2).count, 0);
    EXPECT_EQ(f.current(1).count, 3);
}

// With the cheat on, the use still answers 0, the value for success, but the list entry and the
// current entry both keep their count of 2. Callers need not know about the cheat.
TEST(SquadItems, UnlimitedAmmoUsesNothingUp) {
    Items f;
    test::put_squad_item(f.m, 0, 0, kLockBreaker, 2, 1);
    test::put_squad_entry(f.m, squad_current_item_address(0), kLockBreaker, 2, 1);
    f.r.sim.cheat_unlimited_ammo = 1;
    EXPECT_EQ(consume_squad_item(f.r.sim, 0, 26), 0);
    EXPECT_EQ(f.entry(0, 0).count, 2);
    EXPECT_EQ(f.current(0).count, 2);
}

TEST(SquadItems, StateOnTheFirstEntryOfTheKindAndTheSameCurrentEntry) {
    Items f;
    // An entry with id 255 stands in front, so the search has to pass over it to find the rush in
    // slot 3.
    test::put_squad_item(f.m, 2, 0, 255, 1, 1);
    test::put_squad_item(f.m, 2, 3, kRush, 1, 1);
    // A second entry of the same id and state follows. It must keep state 1, because the change
    // stops at the first match, while the current entry changes along with it.
    test::put_squad_item(f.m, 2, 4, kRush, 1, 1);
    test::put_squad_entry(f.m, squad_current_item_address(2), kRush, 1, 1);
    EXPECT_EQ(set_squad_item_state(f.r.sim, 2, 23, 0), 0);
    EXPECT_EQ(f.entry(2, 3).state, 0);
    EXPECT_EQ(f.entry(2, 4).state, 1);
    EXPECT_EQ(f.current(2).state, 0);
    EXPECT_EQ(set_squad_item_state(f.r.sim, 2, 22, 0), 1);  // no item of the kind
}

TEST(SquadItems, KindsOutsideFourteenToTwentyEightAndSquadThreeAnswerOne) {
    // 13 and 29 are the first kinds outside the range on either side, and -1 and 3 the first
    // squads outside the three player squads. Each row breaks just one of the two limits.
    const struct { std::int32_t squad, kind; } cases[] = {{0, 13}, {0, 29}, {3, 26}, {-1, 26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Items f;
        // Item kinds 13 and 29 exist in the tables and lists; the operations never look.
        test::put_item_kind(f.m, 20, 13);
        test::put_item_kind(f.m, 21, 29);
        // The items lie in squad 0's list with stock and state 1, so a search that ran in spite of
        // the kind would find them, and the checks on state and count would notice.
        test::put_squad_item(f.m, 0, 0, 20, 2, 1);
        test::put_squad_item(f.m, 0, 1, 21, 2, 1);
        EXPECT_EQ(set_squad_item_state(f.r.sim, c.squad, c.kind, 0), 1);
        EXPECT_EQ(consume_squad_item(f.r.sim, c.squad, c.kind), 1);
        EXPECT_EQ(f.entry(0, 0).state, 1);
        EXPECT_EQ(f.entry(0, 1).count, 2);
    }
}

// The call takes the group whose current member is protected, looks for enemy units aiming at that
// member by either target field, and gives each a timer, a flag and an effect.
TEST(LockBreaker, BreaksTheEnemysLocksOnTheCurrentMember) {
    Items f;
    // The current member is found through the slot field of the group's leader, unit 3: the first
    // unit plus slot 1 gives unit 4.
    f.r.rig.unit(3).set<std::uint16_t>(unit_field::kMemberSlot, 1);  // group 1's current member: unit 4
    test::put_squad_item(f.m, 1, 0, kLockBreaker, 2, 1);
    // Enemy units 24 (target), 28 (lock target) aim at unit 4; 25 aims elsewhere; player and ally
    // units 0 and 20 aim at unit 4 as well.
    f.r.rig.unit(24).set<std::int16_t>(unit_field::kTarget, 4);
    f.r.rig.unit(28).set<std::int16_t>(unit_field::kCheckedTarget, 4);
    // Unit 25 belongs to the enemy but aims at unit 5, a neighbour in the same squad. Only aiming
    // at the current member itself counts.
    f.r.rig.unit(25).set<std::int16_t>(unit_field::kTarget, 5);
    f.r.rig.unit(0).set<std::int16_t>(unit_field::kTarget, 4);
    f.r.rig.unit(20).set<std::int16_t>(unit_field::kCheckedTarget, 4);
    // The table has a record of 12 bytes for each group, and this writes the one of group 8.
    f.r.put16(0x30BCF8 + 12 * 8, 5);  // group 8 has an alternative range, group 9 none
    EXPECT_TRUE(break_enemy_locks(f.r.sim, 1));
    // The timer depends on the aiming unit's group: 1200 for unit 24 in group 8, which has the
    // alternative range, and 180 for unit 28 in group 9, which has none.
    EXPECT_EQ(f.r.rig.unit(24).u16(unit_field::kTimer2), 1200);
    EXPECT_EQ(f.r.rig.unit(28).u16(unit_field::kTimer2), 180);
    for (const int i : {24, 28}) {
        EXPECT_EQ(f.r.rig.unit(i).get<std::uint64_t>(unit_field::kFlagsA), flag_bit(48)) << i;
    }
    // Units 0 and 20 do aim at unit 4 but are in groups 0 and 6, on its own side, so their timer
    // and flags must stay at 0.
    for (const int i : {0, 20, 25}) {
        EXPECT_EQ(f.r.rig.unit(i).u16(unit_field::kTimer2), 0) << i;
        EXPECT_EQ(f.r.rig.unit(i).get<std::uint64_t>(unit_field::kFlagsA), 0u) << i;
    }
    std::vector<std::int16_t> owners;
    // A model class of 0 means an unused slot. The remaining owners must be the two hit units,
    // once each and in unit order.
    for (const fx::ModelEffect& e : f.r.sim.effects_state().model_effects)
        if (e.model_class != 0) owners.push_back(e.owner);
    EXPECT_EQ(owners, (std::vector<std::int16_t>{24, 28}));
    EXPECT_EQ(f.r.u16(0x3A888C), 1);
    EXPECT_EQ(f.r.u16(0x3A8890), 4);
    // Two enemies were hit, but the device is used up once per call and not once per target: the
    // count goes from 2 to 1.
    EXPECT_EQ(f.entry(1, 0).count, 1);
}

// Success means that the device went off, not that it hit anything. With nobody aiming the count
// still drops from 2 to 1 and no effect appears.
TEST(LockBreaker, UsesItsItemEvenWhenNobodyAimedAndRefusesWithoutAMember) {
    Items f;
    test::put_squad_item(f.m, 1, 0, kLockBreaker, 2, 1);
    EXPECT_TRUE(break_enemy_locks(f.r.sim, 1));
    EXPECT_EQ(f.entry(1, 0).count, 1);
    for (const fx::ModelEffect& e : f.r.sim.effects_state().model_effects) EXPECT_EQ(e.model_class, 0);
    // Without active members the group has no current member to protect, so the call refuses, and
    // so does group 10, one past the ten groups. Both refusals come before the item is used, and
    // the count stays at 1.
    f.r.sim.world().groups[1].set<std::int16_t>(group_field::kActiveCount, 0);
    EXPECT_FALSE(break_enemy_locks(f.r.sim, 1));
    EXPECT_FALSE(break_enemy_locks(f.r.sim, 10));
    EXPECT_EQ(f.entry(1, 0).count, 1);
}

// Sides are judged from the group that uses the device. For group 9 the opponents are the player's
// side, so unit 20 is marked, while unit 29, in group 9 itself, is left alone although it aims at
// the same unit.
TEST(LockBreaker, AnEnemyGroupsDeviceTouchesOnlyThePlayerSide) {
    Items f;
    f.r.rig.unit(20).set<std::int16_t>(unit_field::kTarget, 27);  // group 6 at group 9's member 0
    f.r.rig.unit(29).set<std::int16_t>(unit_field::kTarget, 27);
    // Group 9 has no item in any list here, and the call still succeeds.
    EXPECT_TRUE(break_enemy_locks(f.r.sim, 9));
    EXPECT_EQ(f.r.rig.unit(20).get<std::uint64_t>(unit_field::kFlagsA), flag_bit(48));
    EXPECT_EQ(f.r.rig.unit(29).get<std::uint64_t>(unit_field::kFlagsA), 0u);
}

// The selected squad (1) uses its current item; unit 4 (member 1) is the current member and the
// focused unit.
TEST(UseSquadCommand, OrdersByItemId) {
    // The ids up to 88 order along the unit's own yaw and those from 129 to 149 along the
    // camera's. An id without an order, such as 89 or 128, leaves the command record at its
    // resting kind of -1.
    const struct {
        std::int16_t id;
        std::int16_t kind;  // -1: nothing
        bool camera;        // facing along the camera yaw, else along the unit's yaw
    } cases[] = {
        {74, 17, false}, {77, 18, false},  {80, 19, false},  {85, 16, false},  {88, 15, false},
        {129, 12, true}, {133, 14, true},  {137, 13, true},  {144, 74, true},  {149, 75, true},
        {89, -1, false}, {100, -1, false}, {128, -1, false}, {153, -1, false}, {255, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Items f;
        f.r.rig.unit(3).set<std::uint16_t>(unit_field::kMemberSlot, 1);
        // The current member is also the focused unit, and this is what brings the camera's yaw
        // into play. The next test covers a member that is not focused.
        f.r.sim.world().focused_unit = 4;
        f.r.rig.place(4, 3, 100.0f, 200.0f);
        // The two angles are a quarter turn apart, so the goal shows which was used: the unit's
        // yaw leads to (110, 200), the camera's to (100, 210).
        f.r.rig.unit(4).set<float>(unit_field::kYaw, std::numbers::pi_v<float> / 2);
        f.r.put_float(camera_ee::kYaw, 0.0f);
        test::put_squad_entry(f.m, squad_current_item_address(1), c.id, 1, 1);
        UiSystems ui(f.r.sim);
        {
            const EeFpuScope fpu;
            use_squad_command(ui);
        }
        const CommandRecord& cmd = f.r.rig.command(4);
        EXPECT_EQ(cmd.s16(command_field::kOrderKind), c.kind);
        // Nothing was ordered, so there is no goal to compare.
        if (c.kind < 0) continue;
        EXPECT_EQ(cmd.s32(command_field::kGoalX), c.camera ? 100 * 16 : 110 * 16);
        EXPECT_EQ(cmd.s32(command_field::kGoalZ), c.camera ? 210 * 16 : 200 * 16);
    }
}

TEST(UseSquadCommand, OtherMembersFaceAlongYawAndTurretAndNeedTheirMember) {
    Items f;
    f.r.rig.unit(3).set<std::uint16_t>(unit_field::kMemberSlot, 1);
    // The focus is on unit 0 while the order goes to unit 4, so the direction comes from unit 4's
    // own angles.
    f.r.sim.world().focused_unit = 0;
    f.r.rig.place(4, 3, 100.0f, 200.0f);
    f.r.rig.unit(4).set<float>(unit_field::kYaw, 1.0f);
    // The body yaw of 1.0 and this angle add up to a quarter turn, which puts the goal at x = 110.
    // Either angle alone would miss it.
    f.r.rig.unit(4).set<float>(unit_field::kYawGoal, std::numbers::pi_v<float> / 2 - 1.0f);
    f.r.rig.unit(4).set<std::int16_t>(unit_field::kCheckedTarget, 27);
    test::put_squad_entry(f.m, squad_current_item_address(1), 155, 1, 1);
    UiSystems ui(f.r.sim);
    use_squad_command(ui);
    EXPECT_EQ(f.r.rig.command(4).s16(command_field::kOrderKind), 77);
    EXPECT_EQ(f.r.rig.command(4).s32(command_field::kGoalX), 110 * 16);
    // Without a current member the order is dropped.
    Items g;
    // An active count of 0 leaves the group without a current member, and unit 3, its first one,
    // must keep the resting kind -1.
    g.r.sim.world().groups[1].set<std::int16_t>(group_field::kActiveCount, 0);
    test::put_squad_entry(g.m, squad_current_item_address(1), 74, 1, 1);
    UiSystems ui2(g.r.sim);
    use_squad_command(ui2);
    EXPECT_EQ(g.r.rig.command(3).s16(command_field::kOrderKind), -1);
}

TEST(UseSquadCommand, RushChargesTheLockTargetAndMarksItsItems) {
    Items f;
    // The address stored here points to the stage table. Its word at +44 gives an offset, 0x40,
    // and the halfword 2 bytes past that offset is the flag: 0 allows the rush and 1 forbids it.
    f.r.put32(0x3A8810, 0x1E80000);  // a stage table that allows the rush
    f.r.put32(0x1E80000 + 44, 0x40);
    f.r.put16(0x1E80000 + 0x42, 0);
    // Unit 3 is the current member, since its slot is left at 0. Its lock target, unit 27, is
    // where the charge goes: x = 270, stored as 4320.
    f.r.rig.unit(3).set<std::int16_t>(unit_field::kCheckedTarget, 27);
    // The strike item is in the list too because a rush switches off both kinds: the entries of
    // the strike and of the rush go from state 1 to 0, and the current entry follows.
    test::put_squad_item(f.m, 1, 0, kStrike, 1, 1);
    test::put_squad_item(f.m, 1, 1, kRush, 1, 1);
    test::put_squad_entry(f.m, squad_current_item_address(1), kRush, 1, 1);
    UiSystems ui(f.r.sim);
    use_squad_command(ui);
    const CommandRecord& cmd = f.r.rig.command(3);
    EXPECT_EQ(cmd.s16(command_field::kOrderKind), 66);
    EXPECT_EQ(cmd.s32(command_field::kGoalX), 270 * 16);
    EXPECT_EQ(f.r.rig.unit(3).get<std::uint64_t>(unit_field::kFlagsA), flag_bit(36));
    EXPECT_EQ(f.r.rig.unit(3).u32(unit_field::kBobPhase), 1200u);
    EXPECT_EQ(f.r.u32(squad_item_ee::kSpecialAction), 1u);
    EXPECT_EQ(f.entry(1, 0).state, 0);
    EXPECT_EQ(f.entry(1, 1).state, 0);
    EXPECT_EQ(f.current(1).state, 0);
    // The stage's flag forbids it.
    Items g;
    g.r.put32(0x3A8810, 0x1E80000);
    g.r.put32(0x1E80000 + 44, 0x40);
    g.r.put16(0x1E80000 + 0x42, 1);
    g.r.rig.unit(3).set<std::int16_t>(unit_field::kCheckedTarget, 27);
    // The function is called directly here to see its result. A refusal must also leave the
    // command untouched, at kind -1.
    EXPECT_FALSE(squad_rush_target(g.r.sim, 1));
    EXPECT_EQ(g.r.rig.command(3).s16(command_field::kOrderKind), -1);
}

// The rush needs the squad's current member in action states 3..8 with a lock target, on one of
// the player's three squads.
TEST(UseSquadCommand, RushNeedsALockTargetAndAStateFromThreeToEight) {
    const struct {
        // States 3 and 8 are the two ends that still rush, 2 and 9 the nearest ones that do not.
        std::int16_t squad, state, target;
        bool rushes;
    } cases[] = {
        {1, 3, 27, true}, {1, 8, 27, true}, {1, 2, 27, false}, {1, 9, 27, false}, {1, 5, -1, false}, {3, 5, 27, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "squad " << c.squad << " state " << c.state << " target " << c.target);
        Items f;
        f.r.put32(0x3A8810, 0x1E80000);
        f.r.put32(0x1E80000 + 44, 0x40);
        f.r.put16(0x1E80000 + 0x42, 0);
        // Member 0 is the current one. For squad 3 this is unit 9, which has a good state and a
        // target, so its refusal can come only from the squad's number.
        const int u = 3 * c.squad;
        f.r.rig.unit(u).set<std::int16_t>(unit_field::kState, c.state);
        f.r.rig.unit(u).set<std::int16_t>(unit_field::kCheckedTarget, c.target);
        EXPECT_EQ(squad_rush_target(f.r.sim, c.squad), c.rushes);
        EXPECT_EQ(f.r.rig.command(u).s16(command_field::kOrderKind), c.rushes ? 66 : -1);
    }
}

}  // namespace
}  // namespace mr
