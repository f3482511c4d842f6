// Engagement: the stances by reach, detection and defence, the rush roll, the turn toward a
// detected target, the moves by the group's order, a kind-30 target that stops leaders and
// followers up close, the close stance 6, the flank walk that ends before a wall, closing in after
// a failed path search, and the offset rotation over the boot's 16.16 tables.
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/unit/squad_ai/formation_rig.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mr {
namespace {

using namespace squad_member;
using test::FormationRig;
using test::stand;
using Cell = SquadSystems::Cell;
using Point = SquadSystems::Point;

// A 20 x 20 field with a wall in column 12 from row 4 to row 14.
std::vector<std::string> field() {
    std::vector<std::string> rows(20, std::string(20, '.'));
    for (int z = 4; z <= 14; ++z) rows[static_cast<std::size_t>(z)][12] = '#';
    return rows;
}


// Group 0 engages member 1 of group 8 at distance d cells, weapons free, not defensive.
struct EngageRig : FormationRig {
    explicit EngageRig(std::int16_t d, const std::function<void(test::MissionImageBuilder&)>& edit = {})
        : FormationRig(field(), 9, edit) {
        for (int k = 0; k < 3; ++k) {
            stand(member(0, k), 2, 2);
            SquadMember m = member(0, k);
            m.put8(kTargetGroup, 8);
            m.put8(kTargetMember, 1);
            m.put16(m.distance_field(8, 1), d);
            m.put16(kRange, 20);
            m.put8(kRequest, -1);
        }
        stand(member(8, 1), 2 + d, 2);
        SquadAiRecord& rec = world.squad_ai.at(0).record;
        rec.set<std::uint8_t>(squad_group::kWeaponsFree, 1);
        rec.set<std::uint8_t>(squad_group::kOrder, 1);  // followers approach
    }
};

TEST(Engagement, KindThirtyTargetsUpCloseStopLeadersAndFollowers) {
    struct Case {
        std::uint8_t kind;
        std::int16_t d;
        bool hold;
    };
    const Case cases[] = {{30, 9, true}, {30, 10, false}, {7, 9, false}, {30, 3, true}};
    for (const Case& c : cases) {
        for (const bool as_leader : {true, false}) {
            EngageRig r(c.d);
            r.member(8, 1).put8(kAiKind, c.kind);
            const int k = as_leader ? 0 : 1;
            SquadSystems sq(r.sim);
            if (as_leader) {
                sq.leader_engage(0, k);
            } else {
                sq.follower_engage(0, k);
            }
            SquadMember m = r.member(0, k);
            const std::string what = std::to_string(c.kind) + " at " + std::to_string(c.d) + (as_leader ? " leader" : " follower");
            // Holding: request 12 on its own cell; approaching: an attack move at the target's cell.
            EXPECT_EQ(m.s8(kRequest), c.hold ? 12 : 9) << what;
            EXPECT_EQ(m.s16(kGoalCellX), c.hold ? 2 : 2 + c.d) << what;
        }
    }
}

// A ranged leader of a defensive group with its target in reach (5 cells, range 20) and its weapons
// free: kinds 7 and 8 approach a target not yet in range (an attack move to the target's cell),
// kind 30 holds; an enemy in range makes every one of them hold. Kinds 7 and 30 then give the
// group order 3 when it had none; kind 8 clears the order.
TEST(Engagement, RangedLeadersInReachHoldOrApproachByKind) {
    const struct {
        std::uint8_t kind;
        std::uint8_t in_range;
        bool hold;
        std::uint8_t order;
    } cases[] = {{30, 0, true, 3}, {8, 0, false, 0}, {7, 0, false, 3}, {8, 1, true, 0}, {30, 1, true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " enemy in range " << int(c.in_range));
        EngageRig r(5);
        SquadAiRecord& rec = r.world.squad_ai.at(0).record;
        rec.set<std::uint8_t>(squad_group::kDefensive, 1);
        rec.set<std::uint8_t>(squad_group::kOrder, 0);
        SquadMember m = r.member(0, 0);
        m.put8(kAiKind, c.kind);
        m.put8(kEnemyInRange, c.in_range);
        SquadSystems(r.sim).engage(0, 0, true);
        EXPECT_EQ(m.s8(kRequest), c.hold ? 12 : 9);
        EXPECT_EQ(m.s16(kGoalCellX), c.hold ? 2 : 7);
        EXPECT_EQ(rec.u8(squad_group::kOrder), c.order);
    }
}

// A ranged follower of a group that engages freely closes in while the target is at least its range
// less its margin away (kind 7: margin 5, kind 8: margin 2; range 20), and holds when nearer.
TEST(Engagement, RangedFollowersCloseInToTheirMargin) {
    const struct {
        std::uint8_t kind;
        std::int16_t d;
        bool hold;
    } cases[] = {{7, 16, false}, {7, 15, false}, {7, 14, true}, {8, 18, false}, {8, 17, true}, {8, 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " at " << c.d);
        EngageRig r(c.d);
        SquadMember m = r.member(0, 1);
        m.put8(kAiKind, c.kind);
        SquadSystems(r.sim).engage(0, 1, false);
        EXPECT_EQ(m.s8(kRequest), c.hold ? 12 : 9);
        EXPECT_EQ(m.s16(kGoalCellX), c.hold ? 2 : 2 + c.d);
    }
}

TEST(Engagement, StanceSixNeedsFourCellsAndFourHundredEightyFineUnits) {
    struct Case {
        std::int16_t d;
        std::int32_t dx;  // coarse units between the two
        std::int8_t want;
    };
    const Case cases[] = {{3, 30, 6}, {3, 31, 4}, {4, 20, 4}, {0, 0, 6}};
    for (const Case& c : cases) {
        EngageRig r(c.d);
        SquadMember m = r.member(0, 1);
        m.put8(kEnemyInRange, 1);
        m.put8(kWeaponKind, 0);  // stance_by_weapon: 4
        r.member(8, 1).put32(kX, m.s32(kX) + c.dx);
        r.member(8, 1).put32(kZ, m.s32(kZ));
        SquadSystems sq(r.sim);
        sq.stance_close(0, 1);
        EXPECT_EQ(m.s8(kStance), c.want) << c.d << " " << c.dx;
    }
}

TEST(Engagement, LineWalkStopsBeforeTheWall) {
    struct Case {
        const char* name;
        Cell from, to, want;
    };
    const Case cases[] = {
        {"open", {2, 2}, {10, 3}, {10, 3}},
        {"through the wall", {5, 8}, {18, 8}, {11, 8}},
        {"slanted into the wall", {5, 6}, {18, 10}, {11, 8}},
        {"along a column", {12, 18}, {12, 1}, {12, 15}},
        {"start on the wall", {12, 5}, {2, 5}, {12, 5}},
        {"end outside the grid", {5, 8}, {25, 8}, {5, 8}},
    };
    for (const Case& c : cases) {
        FormationRig r(field());
        SquadSystems sq(r.sim);
        EXPECT_EQ(sq.line_walk(c.from.x, c.from.z, c.to.x, c.to.z), c.want) << c.name;
    }
}

TEST(Engagement, FlankPointBeyondAWallEndsAtTheLastOpenCell) {
    // Leader member 0 at (5, 8), the target at (8, 8): the target's bearing from the leader is 90
    // degrees (+x), member 1 flanks at 180: the point behind the target, past the wall in column 12.
    EngageRig r(3);
    stand(r.member(0, 0), 2, 8);
    stand(r.member(0, 1), 2, 9);
    stand(r.member(8, 1), 8, 8);
    SquadSystems sq(r.sim);
    sq.flank(0, 1);
    SquadMember m = r.member(0, 1);
    EXPECT_EQ(m.s16(kGoalCellX), 11);
    EXPECT_EQ(m.s16(kGoalCellZ), 8);
    EXPECT_EQ(m.s8(kRequest), 11);
    EXPECT_EQ(m.s16(kRequestCellX), 11);
    // Without the wall the walk reaches the mirrored point.
    FormationRig open(std::vector<std::string>(20, std::string(20, '.')), 9);
    SquadSystems sq_open(open.sim);
    EXPECT_EQ(sq_open.line_walk(8, 8, 14, 8), (Cell{14, 8}));
}

TEST(Engagement, CloseInHalvesTheGapWhileThePathFails) {
    EngageRig r(16);
    SquadMember m = r.member(0, 1);
    stand(m, 0, 2);
    stand(r.member(8, 1), 16, 2);
    m.put8(kPathFailed, 1);
    m.put8(kJobStep, 0);
    SquadSystems sq(r.sim);
    const std::int16_t want[] = {8, 12, 14, 15};
    for (const std::int16_t x : want) {
        sq.close_in(0, 1);
        EXPECT_EQ(m.s16(kGoalCellX), x);
        EXPECT_EQ(m.s8(kRequest), 11);  // a near attack move to the goal cell
        EXPECT_EQ(m.s16(kRequestCellX), x);
    }
    // Once the search finds paths again, the step starts over at the target's cell.
    m.put8(kPathFailed, 0);
    m.put8(kJobStep, 0);
    sq.close_in(0, 1);
    EXPECT_EQ(m.s16(kGoalCellX), 16);
    EXPECT_EQ(m.s8(kRequest), 9);
    EXPECT_EQ(m.s16(kRequestCellX), 16);
}

TEST(Engagement, RotateOffsetTurnsAroundTheCentre) {
    struct Case {
        std::int32_t x, z, cx, cz, angle;
        Point want;
    };
    const Case cases[] = {
        {100, 0, 0, 0, 0, {100, 0}},
        {100, 0, 0, 0, 90, {0, 100}},
        {100, 0, 0, 0, 450, {0, 100}},   // folded by 360
        {100, 0, 0, 0, -270, {0, 100}},
        {150, 50, 50, 50, 180, {-50, 50}},
        {0, 100, 0, 0, 90, {-100, 0}},
        // Products past 32 bits wrap as the game's did (no trap, no undefined behaviour).
        {0x7FFFFFFF, 0, -0x7FFFFFFF - 1, 0, 0, {-0x80000000 + ((-1 * 65536) >> 16), 0}},
    };
    for (const Case& c : cases) {
        FormationRig r(field());
        SquadSystems sq(r.sim);
        EXPECT_EQ(sq.rotate_offset(c.x, c.z, c.cx, c.cz, c.angle), c.want) << c.x << " " << c.angle;
    }
}


// Group 0's detection range of 30 cells, and 5 as the weapon threshold of delay index 2.
void engage_tables(test::MissionImageBuilder& b) {
    b.put16(ai_boot_ee::kSensorRanges, 30);
    b.put16(squad_ee::kWeaponThresholds + 2 * 2, 5);
}

// The default and the ranged stance of a member (range 20, its group's detection range 30) toward
// a target d cells away. Out of reach: none (0) from the detection range on, else detected (2), or
// holding (1) for a defensive group that neither has the target in range nor detected it. In reach
// (d below the range; the default stance also needs the enemy in range): detected (2) unless the
// group engages, then attack: 4 while reloading or flagged, else by the weapon (3 below the
// threshold of its delay index).
TEST(Engagement, DefaultAndRangedStancesByReachDetectionAndDefence) {
    const struct Case {
        const char* name;
        bool target;
        std::uint8_t in_range, detected, defensive, weapons_free, all_halted;
        std::int16_t d;
        std::int16_t reload;
        std::uint8_t flag, weapon_kind;
        std::int8_t aux38;
        std::int8_t want_default, want_ranged;
    } cases[] = {
        {"no target", false, 1, 1, 0, 1, 0, 10, 0, 0, 0, 0, 0, 0},
        {"unseen, defensive", true, 0, 0, 1, 1, 0, 25, 0, 0, 0, 0, 1, 1},
        {"unseen, not defensive", true, 0, 0, 0, 1, 0, 25, 0, 0, 0, 0, 2, 2},
        {"detected, defensive", true, 0, 1, 1, 1, 0, 25, 0, 0, 0, 0, 2, 2},
        {"in range beyond reach, defensive", true, 1, 0, 1, 1, 0, 25, 0, 0, 0, 0, 2, 2},
        {"at the detection range", true, 0, 0, 0, 1, 0, 30, 0, 0, 0, 0, 0, 0},
        {"at its own range", true, 1, 0, 0, 1, 0, 20, 0, 0, 0, 0, 2, 2},
        {"in reach, weapons free", true, 1, 0, 0, 1, 0, 10, 0, 0, 0, 0, 4, 4},
        {"in reach, weapons held", true, 1, 0, 0, 0, 0, 10, 0, 0, 0, 0, 2, 2},
        {"in reach, every group halted", true, 1, 0, 0, 0, 1, 10, 0, 0, 0, 0, 4, 4},
        {"below the weapon threshold", true, 1, 0, 0, 1, 0, 10, 0, 0, 2, 4, 3, 3},
        {"at the weapon threshold", true, 1, 0, 0, 1, 0, 10, 0, 0, 2, 5, 4, 4},
        {"below the threshold, reloading", true, 1, 0, 0, 1, 0, 10, 1, 0, 2, 4, 4, 4},
        {"below the threshold, flagged", true, 1, 0, 0, 1, 0, 10, 0, 1, 2, 4, 4, 4},
        {"within reach unseen, defensive", true, 0, 0, 1, 1, 0, 10, 0, 0, 0, 0, 1, 4},
        {"within reach unseen, weapons held", true, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngageRig r(c.d, engage_tables);
        SquadAiRecord& rec = r.world.squad_ai.at(0).record;
        rec.set<std::uint8_t>(squad_group::kDefensive, c.defensive);
        rec.set<std::uint8_t>(squad_group::kWeaponsFree, c.weapons_free);
        SquadMember m = r.member(0, 1);
        if (!c.target) m.put8(kTargetGroup, -1);
        m.put8(kEnemyInRange, c.in_range);
        m.put8(kEnemyDetected, c.detected);
        m.put16(kReloadCount, c.reload);
        m.put8(kAuxFlagBit15, c.flag);
        m.put8(kWeaponKind, c.weapon_kind);
        m.put8(kDelayIndex, 2);
        m.put8(kAuxByte38, c.aux38);
        m.put8(kStance, 7);
        SquadSystems sq(r.sim);
        sq.mem.write8(squad_ee::kAllHalted, c.all_halted);
        sq.stance_default(0, 1);
        EXPECT_EQ(m.s8(kStance), c.want_default) << "default";
        m.put8(kStance, 7);
        sq.stance_ranged(0, 1);
        EXPECT_EQ(m.s8(kStance), c.want_ranged) << "ranged";
    }
}

// A close-fighting member in reach of a target while it reloads attacks (4), or rushes it (5) when
// it rolled rush, the target is at least 9 cells away and attacks itself (stance 4). The roll is
// made when the rush timer, lowered by the frame step, runs out: the squad AI's 3-bit sum below
// the signed chance byte of the member's rush index rushes; a rush index past 7 never does.
TEST(Engagement, RushRollAndStanceFive) {
    // Every rig starts from the same random state: its first 3-bit sum is the one the roll draws.
    std::int32_t sum = 0;
    {
        EngageRig first(9);
        sum = SquadSystems(first.sim).random_sum();
    }
    const struct Case {
        const char* name;
        std::int16_t timer;
        std::uint32_t step;
        std::uint8_t rush_before, index;
        bool chance_from_sum;  // the chance byte is the drawn sum plus `chance`, else `chance`
        std::int32_t chance;
        std::int16_t d;
        std::int8_t target_stance;
        std::int16_t want_timer;
        std::uint8_t want_rush;
        std::int8_t want_stance;
    } cases[] = {
        {"timer running, rushing", 3, 2, 1, 0, false, 0, 9, 4, 1, 1, 5},
        {"timer running, not rushing", 3, 2, 0, 0, false, 15, 9, 4, 1, 0, 4},
        {"runs out, sum below the chance", 2, 2, 0, 0, true, 1, 9, 4, 0, 1, 5},
        {"runs out, sum at the chance", 1, 2, 1, 0, true, 0, 9, 4, 0, 0, 4},
        {"rush index 7 rolls", 1, 1, 0, 7, false, 15, 9, 4, 0, 1, 5},
        {"rush index 8 never rushes", 1, 1, 1, 8, false, 15, 9, 4, 0, 0, 4},
        {"a negative chance byte", 1, 1, 1, 0, false, 0xF0, 9, 4, 0, 0, 4},
        {"rushing, the target 8 cells away", 5, 1, 1, 0, false, 0, 8, 4, 4, 1, 4},
        {"rushing, the target not attacking", 5, 1, 1, 0, false, 0, 9, 3, 4, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngageRig r(c.d);
        r.world.frame_delta = c.step;
        SquadMember m = r.member(0, 1);
        m.put8(kEnemyInRange, 1);
        m.put16(kReloadCount, 1);
        m.put16(kRushTimer, c.timer);
        m.put8(kRush, c.rush_before);
        m.put8(kRushIndex, c.index);
        r.member(8, 1).put8(kStance, c.target_stance);
        SquadSystems sq(r.sim);
        sq.mem.write8(squad_ee::kRushChances + c.index,
                      static_cast<std::uint8_t>(c.chance_from_sum ? sum + c.chance : c.chance));
        sq.stance_close(0, 1);
        EXPECT_EQ(m.s16(kRushTimer), c.want_timer);
        EXPECT_EQ(m.u8(kRush), c.want_rush);
        EXPECT_EQ(m.s8(kStance), c.want_stance);
    }
}

// A close-fighting member whose target is within the detection range (30) but not in reach: with
// the enemy in range it is detected (2); not detected, it holds (1) in a defensive group, else 2;
// detected, a standing member (unit state 3) takes 2 and turns toward the target when the target's
// bearing is more than 60 degrees off its heading (the difference folded into -180..179): aim and
// request heading become the bearing, the request a turn (13). A member that is not standing holds.
TEST(Engagement, DetectedTargetOutOfReachTurnsAStandingMember) {
    const struct Case {
        const char* name;
        std::uint8_t in_range, detected, defensive;
        std::int16_t unit_state, heading;
        std::int16_t dx, dz;  // the target's cell from the member's
        std::int8_t want_stance;
        std::int16_t want_bearing;  // 0: no turn
    } cases[] = {
        {"a quarter turn", 0, 1, 0, 3, 0, 5, 0, 2, 90},
        {"60 degrees off", 0, 1, 0, 3, 30, 5, 0, 2, 0},
        {"61 degrees off", 0, 1, 0, 3, 29, 5, 0, 2, 90},
        {"330 degrees off folds to 30", 0, 1, 0, 3, -150, 0, -5, 2, 0},
        {"straight behind", 0, 1, 0, 3, 90, -5, 0, 2, -90},
        {"not standing", 0, 1, 0, 2, 0, 5, 0, 1, 0},
        {"in range", 1, 1, 0, 3, 0, 5, 0, 2, 0},
        {"not detected, defensive", 0, 0, 1, 3, 0, 5, 0, 1, 0},
        {"not detected", 0, 0, 0, 3, 0, 5, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngageRig r(25, engage_tables);
        r.world.squad_ai.at(0).record.set<std::uint8_t>(squad_group::kDefensive, c.defensive);
        SquadMember m = r.member(0, 1);
        stand(m, 10, 10);
        stand(r.member(8, 1), static_cast<std::int16_t>(10 + c.dx), static_cast<std::int16_t>(10 + c.dz));
        m.put8(kEnemyInRange, c.in_range);
        m.put8(kEnemyDetected, c.detected);
        m.put16(kUnitState, c.unit_state);
        m.put16(kHeading, c.heading);
        m.put16(kAimHeading, 777);
        m.put16(kRequestHeading, 777);
        SquadSystems(r.sim).stance_close(0, 1);
        EXPECT_EQ(m.s8(kStance), c.want_stance);
        const bool turn = c.want_bearing != 0;
        EXPECT_EQ(m.s8(kRequest), turn ? 13 : -1);
        EXPECT_EQ(m.s16(kAimHeading), turn ? c.want_bearing : 777);
        EXPECT_EQ(m.s16(kRequestHeading), turn ? c.want_bearing : 777);
    }
}

// A follower's move by its group's order: 0 closes in on a target beyond its range unless the group
// is defensive, else keeps its formation slot (both only when the engage timer is ready); 1 closes
// in; 2 aims at the target and makes a near attack move to its formation slot; 4 goes for its
// recorded hold cell (request 10); 5 drops the target and regroups at the slot; a member in stance
// 3 holds whatever the order. Leader member 0 stands at (2, 5) heading 4 with the slot (-1, -2)
// from it; follower 1 at (4, 2) facing -4; the target 6 cells east at (10, 2).
TEST(Engagement, FollowerMovesByTheGroupsOrder) {
    const struct Case {
        const char* name;
        std::uint8_t order, defensive;
        std::int16_t range;
        std::int8_t stance;
        std::int16_t timer;
        std::int8_t want_request;
        Cell want_goal, want_request_cell;
        std::int16_t want_aim, want_request_heading;
        std::int8_t want_target, want_facing;
    } cases[] = {
        {"order 0 beyond range", 0, 0, 5, 2, 0, 9, {10, 2}, {10, 2}, 90, -90, 8, -4},
        {"order 0 within range", 0, 0, 8, 2, 0, 1, {1, 3}, {1, 3}, 777, 90, 8, 4},
        {"order 0, defensive", 0, 1, 5, 2, 0, 1, {1, 3}, {1, 3}, 777, 90, 8, 4},
        {"order 0, timer running", 0, 0, 5, 2, 3, -1, {-1, -1}, {-1, -1}, 777, 777, 8, -4},
        {"order 1", 1, 1, 8, 2, 0, 9, {10, 2}, {10, 2}, 90, -90, 8, -4},
        {"order 2", 2, 0, 5, 2, 0, 11, {1, 3}, {1, 3}, 90, 90, 8, 4},
        {"order 4", 4, 0, 5, 2, 0, 10, {7, 9}, {7, 9}, 777, -90, 8, -4},
        {"order 5", 5, 0, 5, 2, 0, 1, {1, 3}, {1, 3}, 777, 90, -1, 4},
        {"stance 3", 1, 0, 5, 3, 0, 12, {4, 2}, {-1, -1}, 0, 0, 8, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngageRig r(8);
        r.world.frame_delta = 2;
        r.candidates(4, 0, {{-1, -2}});
        SquadAiRecord& rec = r.world.squad_ai.at(0).record;
        rec.set<std::uint8_t>(squad_group::kOrder, c.order);
        rec.set<std::uint8_t>(squad_group::kDefensive, c.defensive);
        SquadMember lead = r.member(0, 0);
        stand(lead, 2, 5);
        lead.put8(kHeading16, 4);
        SquadMember m = r.member(0, 1);
        stand(m, 4, 2);
        m.put16(m.distance_field(0, 0), 6);
        m.put16(kRange, c.range);
        m.put8(kStance, c.stance);
        m.put16(kEngageTimer, c.timer);
        m.put16(kHoldCellX, 7);
        m.put16(kHoldCellZ, 9);
        m.put16(kHeading, 0);
        m.put8(kFacing, -4);
        m.put16(kAimHeading, 777);
        m.put16(kRequestHeading, 777);
        m.put16(kGoalCellX, -1);
        m.put16(kGoalCellZ, -1);
        m.put16(kRequestCellX, -1);
        m.put16(kRequestCellZ, -1);
        SquadSystems(r.sim).approach_by_order(0, 1);
        EXPECT_EQ(m.s8(kRequest), c.want_request);
        EXPECT_EQ((Cell{m.s16(kGoalCellX), m.s16(kGoalCellZ)}), c.want_goal);
        EXPECT_EQ((Cell{m.s16(kRequestCellX), m.s16(kRequestCellZ)}), c.want_request_cell);
        EXPECT_EQ(m.s16(kAimHeading), c.want_aim);
        EXPECT_EQ(m.s16(kRequestHeading), c.want_request_heading);
        EXPECT_EQ(m.s8(kTargetGroup), c.want_target);
        EXPECT_EQ(m.s8(kFacing), c.want_facing);
        if (c.want_request != -1) {
            EXPECT_EQ(m.s16(kEngageTimer), 0);
        } else {
            EXPECT_EQ(m.s16(kEngageTimer), c.timer - 2);
        }
    }
}

}  // namespace
}  // namespace mr
