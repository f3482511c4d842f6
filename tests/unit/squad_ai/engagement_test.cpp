// Engagement: a kind-30 target stops leaders and followers up close, the close stance 6, the
// flank walk that ends before a wall, closing in after a failed path search, and the offset
// rotation over the boot's 16.16 tables.
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/unit/squad_ai/formation_rig.hpp"

#include <gtest/gtest.h>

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
    explicit EngageRig(std::int16_t d) : FormationRig(field(), 9) {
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

}  // namespace
}  // namespace mr
