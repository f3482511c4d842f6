// Squad selection, the squad step with wrap and mask, the pad's squad switch and the member view.
#include "game/audio/ee_sound.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/squads/input/squad_focus.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/unit/player_input/input_rig.hpp"

#include <gtest/gtest.h>

namespace mr {
namespace {

using test::flag_bit;
using test::InputRig;

// Selection is held in emulated memory as a halfword, so the tests set it and read it back by
// address. A refused choice shows as this halfword keeping its old value.
constexpr std::uint32_t kSelected = ee_sound::kSelectedSquad;
constexpr std::uint32_t kTargetDisplay = 0x3A8924;
// Each action gets its own single bit, so a case can hold two of them at once by or-ing the masks,
// as the member view cases do.
constexpr std::uint16_t kNext = 0x0004, kPrevious = 0x0008, kView2 = 0x0010, kView3 = 0x0020;

// Three player squads of three units, each squad with an active count of 3, squad 0 selected.
struct Squads {
    // Twelve units make four groups of three: group g owns units 3g to 3g + 2, so the first member
    // of squad 2 is unit 6. The expected focus values in the tests below rest on this layout.
    InputRig r{{}, 12};

    Squads() {
        World& w = r.sim.world();
        // There is one group more than the three player squads, which lets a test widen the range
        // to 0..3 and land on squad 3.
        w.group_count = 4;
        for (int g = 0; g < 4; ++g)
            w.groups.at(static_cast<std::size_t>(g)).set<std::int16_t>(group_field::kActiveCount, 3);
        r.put16(kSelected, 0);
        // Binding writes a pad mask into the halfword of one action. The code under test looks the
        // masks up there, so the tests can pick their own button bits.
        r.bind(0x313D2C, kNext);
        r.bind(0x313D2E, kPrevious);
        r.bind(0x313D22, kView2);
        r.bind(0x313D24, kView3);
    }
    std::int16_t selected() const { return r.s16(kSelected); }
    // This is the raw word. Besides the unit index it can carry the flag 0x8000, which a
    // comparison has to include when a test sets it.
    std::uint16_t focus() const { return r.sim.world().focused_unit; }
    // Only the hit points go to 0. The squad's active count stays at 3, so the code under test has
    // to find out by itself, from the members, that nobody is usable.
    void fell(int unit) { r.rig.unit(unit).set<std::int8_t>(unit_field::kHitPoints, 0); }
    std::int16_t active(int g) {
        return r.sim.world().groups.at(static_cast<std::size_t>(g)).s16(group_field::kActiveCount);
    }
};

// The rows give the start squad, the signed step, the mask and the expected squad. From 2, one
// forward leaves the range 0..2 and comes in again at 0; with squad 0 masked the search goes on in
// the same direction to 1.
TEST(SquadFocus, StepWrapsOverThePlayerSquadsAndSkipsMaskedOnes) {
    const struct {
        const char* what;
        std::int16_t from;
        std::int32_t step;
        // Bit g rules squad g out: 0x0001 is squad 0, 0x0004 squad 2, and 0x0003 leaves squad 2 as
        // the last usable one.
        std::uint16_t mask;
        std::int16_t to;
    } cases[] = {
        {"forward from 2 wraps to 0", 2, 1, 0, 0},
        {"squad 0 masked: on to 1", 2, 1, 0x0001, 1},
        {"back from 0 wraps to 2", 0, -1, 0, 2},
        {"back from 0, squad 2 masked", 0, -1, 0x0004, 1},
        {"forward from 0", 0, 1, 0, 1},
        {"only the last squad usable", 0, 1, 0x0003, 2},
        {"two forward from 2 wraps to 1", 2, 2, 0, 1},
        {"two back from 0 wraps to 1", 0, -2, 0, 1},
        {"two back from 1 wraps to 2", 1, -2, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row builds its own rig, because a step changes the selection, the focus and the
        // unit flags.
        Squads s;
        s.r.put16(kSelected, static_cast<std::uint16_t>(c.from));
        s.r.put16(squad_ee::kGroupMask, c.mask);
        // The arguments are the signed step, the first and last squad of the range, and whether to
        // wrap at its ends.
        EXPECT_TRUE(InputSystems(s.r.sim).focus_group_step(c.step, 0, 2, true));
        EXPECT_EQ(s.selected(), c.to);
        // All units are alive here, so the focus falls on member 0 of the new squad, which is unit
        // 3 * to: squad 2 gives unit 6.
        EXPECT_EQ(s.focus(), 3 * c.to);
    }
}

// A step tries three squads: over 0..3 from squad 0, past masked squads 1 and 2 to squad 3.
TEST(SquadFocus, AStepPassesTwoUnusableSquads) {
    Squads s;
    // Bits 1 and 2 are set. Squads 1 and 2 use up two tries and the third reaches squad 3, so a
    // search that gave up one try earlier would fail here.
    s.r.put16(squad_ee::kGroupMask, 0x0006);
    EXPECT_TRUE(InputSystems(s.r.sim).focus_group_step(1, 0, 3, true));
    EXPECT_EQ(s.selected(), 3);
}

// From 2 a step of 1 would give 3, which is cut back to the last squad, 2. Choosing the squad that
// is already selected still counts as a success.
TEST(SquadFocus, WithoutWrapTheStepIsClamped) {
    Squads s;
    s.r.put16(kSelected, 2);
    EXPECT_TRUE(InputSystems(s.r.sim).focus_group_step(1, 0, 2, false));
    EXPECT_EQ(s.selected(), 2);
}

TEST(SquadFocus, ChoiceFocusesTheFirstUsableMemberAndMarksIt) {
    Squads s;
    // The focus starts on a unit of squad 0 with the high flag set, so the test can tell replacing
    // the unit index from overwriting the whole word.
    s.r.sim.world().focused_unit = 0x8000 | 1;
    // Flag bit 35 is the mark of a chosen member. Unit 1 belongs to squad 0 and must keep it,
    // since choosing squad 1 touches only its own members' marks.
    s.r.rig.unit(1).set<std::uint64_t>(unit_field::kFlagsA, flag_bit(35));
    // Unit 3 is member 0 of squad 1. With it out, the search has to pass on to unit 4.
    s.fell(3);
    // Both bytes are preset to 0xFF. Storing just a byte would leave 0xFF03 here and the last
    // check would fail.
    s.r.put16(kTargetDisplay, 0xFFFF);
    EXPECT_TRUE(InputSystems(s.r.sim).select_squad(1));
    EXPECT_EQ(s.selected(), 1);
    EXPECT_EQ(s.focus(), 0x8000 | 4);  // the camera flag stays
    EXPECT_EQ(s.r.rig.unit(4).get<std::uint64_t>(unit_field::kFlagsA), flag_bit(35));
    EXPECT_EQ(s.r.rig.unit(1).get<std::uint64_t>(unit_field::kFlagsA), flag_bit(35));  // another squad's
    const World& w = s.r.sim.world();
    // The leader is kept as an address in emulated memory, the base of the unit array plus the
    // index times the record size, and not as a unit index.
    EXPECT_EQ(w.groups[1].u32(group_field::kLeader), w.unit_array + 4 * kUnitBytes);
    EXPECT_EQ(s.r.u16(kTargetDisplay), 3);  // written as a halfword: the following byte is 0
}

// The whole squad is at 0 hit points, but bit 9 of the second flag word makes unit 5 usable all
// the same. Units 3 and 4 lack the bit and are passed over.
TEST(SquadFocus, AMemberWithBitNineCountsWithoutHp) {
    Squads s;
    s.fell(3);
    s.fell(4);
    s.fell(5);
    s.r.rig.unit(5).set<std::uint64_t>(unit_field::kFlagsB, flag_bit(9));
    EXPECT_TRUE(InputSystems(s.r.sim).select_squad(1));
    EXPECT_EQ(s.focus(), 5);
}

// Squad 1 still claims three active members although none has hit points. Trying it fails, and the
// attempt itself sets its count to 0 before the step moves on to squad 2 and unit 6.
TEST(SquadFocus, ASquadWithoutUsableMembersIsMarkedEmptyAndSkipped) {
    Squads s;
    s.fell(3);
    s.fell(4);
    s.fell(5);
    s.r.put16(kSelected, 0);
    EXPECT_TRUE(InputSystems(s.r.sim).focus_group_step(1, 0, 2, true));
    EXPECT_EQ(s.active(1), 0);
    EXPECT_EQ(s.selected(), 2);
    EXPECT_EQ(s.focus(), 6);
    // The count written by the step is now enough to refuse the squad, so a failed choice has a
    // lasting effect on the group record.
    EXPECT_FALSE(InputSystems(s.r.sim).select_squad(1));  // empty from now on
}

// Unit 5 holds the mark, bit 35, together with bit 36. The choice falls on unit 3 and must clear
// bit 35 from unit 5 while leaving bit 36 alone, so the flags may not simply be zeroed.
TEST(SquadFocus, ChoiceClearsTheOldMarkOfTheSquadsMembers) {
    Squads s;
    s.r.rig.unit(5).set<std::uint64_t>(unit_field::kFlagsA, flag_bit(35) | flag_bit(36));
    EXPECT_TRUE(InputSystems(s.r.sim).select_squad(1));
    EXPECT_EQ(s.focus(), 3);
    EXPECT_EQ(s.r.rig.unit(5).get<std::uint64_t>(unit_field::kFlagsA), flag_bit(36));
}

// Squad 4 is past the group count, squad 2 masked, squad 1 of active count 0 though its members
// live.
TEST(SquadFocus, SelectRefusesBadMaskedAndEmptySquads) {
    // The four values are one below the range, one past it, a masked squad and a squad without
    // active members. The setup is the same for all, so only the argument decides the reason for
    // the refusal.
    for (const std::int32_t g : {-1, 4, 2, 1}) {
        SCOPED_TRACE(g);
        Squads s;
        s.r.sim.world().groups[1].set<std::int16_t>(group_field::kActiveCount, 0);
        s.r.put16(squad_ee::kGroupMask, 0x0004);
        EXPECT_FALSE(InputSystems(s.r.sim).select_squad(g));
        // A refusal must come before any write: both the selection and the target display still
        // hold their starting values.
        EXPECT_EQ(s.selected(), 0);
        EXPECT_EQ(s.r.u16(kTargetDisplay), 0);
    }
}

TEST(SquadFocus, NoUsableSquadInTheRangeFails) {
    Squads s;
    // The mask covers squads 0, 1 and 2, the whole range of the step. Squad 3 is free but lies
    // outside it, so the search ends without a result and the selection stays.
    s.r.put16(squad_ee::kGroupMask, 0x0007);
    EXPECT_FALSE(InputSystems(s.r.sim).focus_group_step(1, 0, 2, true));
    EXPECT_EQ(s.selected(), 0);
}

// The rows cover both bindings of the next action, the previous action, and the two things that
// hold a switch back. Going back from squad 0 wraps to 2.
TEST(SquadFocus, SwitchFollowsThePressesUnlessTheCommandOrAFadeHoldsIt) {
    constexpr std::uint16_t kNextB = 0x0040;  // the second binding of next squad
    const struct {
        const char* what;
        std::int16_t from;
        // The command number sits in the high byte of its word. 0x4100 and 0x0105 both count as
        // command 1, so neither bit 14 nor the low byte takes part in the comparison.
        std::uint16_t pressed, command, fade;
        std::int16_t to;
    } cases[] = {
        {"next", 0, kNext, 0, 0, 1},
        {"next from 2 wraps", 2, kNext, 0, 0, 0},
        {"next by its second binding", 0, kNextB, 0, 0, 1},
        {"previous", 0, kPrevious, 0, 0, 2},
        {"nothing pressed", 0, 0, 0, 0, 0},
        {"command 1 holds", 0, kNext, 0x4100, 0, 0},
        {"command 1 with an argument holds", 0, kNext, 0x0105, 0, 0},
        {"command 2 does not", 0, kNext, 0x0200, 0, 1},
        {"command 3 does not", 0, kNext, 0x0300, 0, 1},
        {"a fade holds", 0, kNext, 0, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Squads s;
        s.r.bind(0x313D1E, kNextB);
        s.r.put16(kSelected, static_cast<std::uint16_t>(c.from));
        s.r.pressed(c.pressed);
        s.r.put16(squad_ee::kCommandWord, c.command);
        // Any fade value other than 0 should keep the switch from acting; the case uses 5.
        s.r.put16(0x3A8210, c.fade);
        // The result is true even when nothing was pressed or the switch was held. It tells that a
        // usable squad is selected, not that the selection changed.
        EXPECT_TRUE(InputSystems(s.r.sim).squad_switch_step());
        EXPECT_EQ(s.selected(), c.to);
    }
}

// The selected squad 1 has no active members, so the step moves on to 2 without a press, and
// command 1 does not hold it back as it would hold a press.
TEST(SquadFocus, SwitchFromAnEmptySquadStepsFirst) {
    Squads s;
    s.r.put16(kSelected, 1);
    s.r.sim.world().groups[1].set<std::int16_t>(group_field::kActiveCount, 0);
    s.r.put16(squad_ee::kCommandWord, 0x100);
    EXPECT_TRUE(InputSystems(s.r.sim).squad_switch_step());
    EXPECT_EQ(s.selected(), 2);
    // Squad 2 is emptied to force another step, and the mask closes the whole range 0..2, so there
    // is nowhere to go and the result is false.
    s.r.put16(squad_ee::kGroupMask, 0x0007);
    s.r.sim.world().groups[2].set<std::int16_t>(group_field::kActiveCount, 0);
    EXPECT_FALSE(InputSystems(s.r.sim).squad_switch_step());
}

// Member 2 is the unit after the squad's first one and member 3 the next, here units 4 and 5. With
// neither button held, the view goes to the leader's slot.
TEST(SquadFocus, MemberViewWhileHeld) {
    const struct {
        const char* what;
        std::uint16_t held, command, fade;
        // A held button for an absent member leaves the focus where it was. It does not fall back
        // to the leader slot.
        int absent;  // a member whose aux status is negative, -1 none
        std::uint16_t focus;
    } cases[] = {
        {"nothing held: the leader slot", 0, 0, 0, -1, 3 + 1},
        {"view member 2", kView2, 0, 0, -1, 3 + 1},
        {"view member 3", kView3, 0, 0, -1, 3 + 2},
        {"both: member 2 first", kView2 | kView3, 0, 0, -1, 3 + 1},
        {"member 2 absent: unchanged", kView2, 0, 0, 4, 7},
        {"member 3 absent: unchanged", kView3, 0, 0, 5, 7},
        {"a fade: unchanged", kView3, 0, 4, -1, 7},
        {"command 1: back to the leader slot", kView3, 0x0100, 4, -1, 3 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Squads s;
        // Unit 7 lies outside squad 1's units 3 to 5, so a focus left unchanged cannot be mistaken
        // for one of the views.
        s.r.sim.world().focused_unit = 7;
        s.r.held(c.held);
        s.r.put16(squad_ee::kCommandWord, c.command);
        s.r.put16(0x3A8210, c.fade);
        if (c.absent >= 0) s.r.rig.aux(c.absent).set<std::int16_t>(aux_field::kStatus, -1);
        // The first argument is the index of the squad's first unit, the second the leader's slot,
        // so the view without a button is unit 3 + 1 = 4. In the command 1 row this slot wins over
        // both the held button and the fade.
        InputSystems(s.r.sim).member_view(3, 1);
        EXPECT_EQ(s.focus(), c.focus);
    }
}

TEST(SquadFocus, LeaderSlotFromTheLeaderUnit) {
    Squads s;
    InputSystems in(s.r.sim);
    // Choosing the squad stores the leader's address in the group record. The slot is read through
    // that address, so the choice has to come first, and the test stops here if it fails.
    ASSERT_TRUE(in.select_squad(1));
    // The slot comes from the leader unit's own field, not from its place in the squad: unit 3 is
    // member 0 but answers 2.
    s.r.rig.unit(3).set<std::int16_t>(unit_field::kMemberSlot, 2);
    EXPECT_EQ(in.squad_leader_slot(1), 2);
    EXPECT_EQ(in.squad_leader_slot(-1), -1);
    EXPECT_EQ(in.squad_leader_slot(4), -1);
    // The leader's address is still in the record, yet an active count of 0 is enough to answer
    // -1.
    s.r.sim.world().groups[1].set<std::int16_t>(group_field::kActiveCount, 0);
    EXPECT_EQ(in.squad_leader_slot(1), -1);
}

TEST(SquadFocus, SimulationEntryTakesFirstAndLast) {
    Squads s;
    s.r.put16(kSelected, 2);
    // This is the free function that takes the simulation itself. It shares the selection with the
    // class, so from squad 2 one step reaches 3 and focuses unit 9.
    EXPECT_TRUE(focus_next_group(s.r.sim, 1, 0, 3, true));  // the event sequences' range 0..3
    EXPECT_EQ(s.selected(), 3);
    EXPECT_EQ(s.focus(), 9);
}

TEST(SquadFocus, GroupRecordAtChecksTheRange) {
    Squads s;
    // Comparing addresses shows that the function returns a reference into the world's array and
    // not a copy, so writes through it reach the record.
    EXPECT_EQ(&group_record_at(s.r.sim.world(), 1), &s.r.sim.world().groups[1]);
    EXPECT_THROW(group_record_at(s.r.sim.world(), -1), std::out_of_range);
    // The upper limit is the size of the array, not the group count. An index past the active
    // groups but inside the array does not throw.
    EXPECT_THROW(group_record_at(s.r.sim.world(), static_cast<std::int32_t>(s.r.sim.world().groups.size())),
                 std::out_of_range);
}

}  // namespace
}  // namespace mr
