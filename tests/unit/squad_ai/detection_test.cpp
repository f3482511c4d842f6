// The detection passes: each side's members looking at the other side's slots with the five
// detection methods, the sensor block, the eye line and the detection ranges.
#include "game/machine/ee_float.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/unit/squad_ai/squad_rig.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace mr {
namespace {

using namespace squad_member;
using test::SquadRig;

constexpr std::uint32_t kMethods = 0x3A8550;
constexpr std::uint32_t kEyes = 0x3088E8;
constexpr std::uint32_t kStrengths = 0x308988;
constexpr std::uint32_t kSensorMap = 0x1B20000;  // the fixture's sensor map
constexpr std::size_t kAwareness = 12;           // "ai.awareness"
constexpr std::size_t kReduction = 10;           // "ai.reduction"
constexpr std::int16_t kNone = 9999;

// A mission of `groups` groups whose sensor kinds all detect nothing but kind 0 (method `kind0`),
// and whose groups have kind-0 range 30.
test::MissionImageBuilder detection_image(int groups, std::uint8_t kind0 = 0) {
    test::MissionImageBuilder b = test::squad_image(groups);
    b.put8(kMethods, kind0);
    for (std::uint32_t k = 1; k < 6; ++k) b.put8(kMethods + k, 5);
    for (int g = 0; g < groups; ++g) b.put16(ai_boot_ee::kSensorRanges + 12 * static_cast<std::uint32_t>(g), 30);
    return b;
}

struct Look {
    explicit Look(const test::MissionImageBuilder& b) : r(std::make_unique<SquadRig>(b)) {}
    // An active member with no target, nothing found yet.
    SquadMember on(int g, int k) {
        SquadMember m = r->member(g, k);
        m.put8(kStatus, kStatusActive);
        m.put8(kTargetGroup, -1);
        m.put8(kTargetMember, -1);
        m.put16(kNearestDetected, kNone);
        m.put16(kNearestEngageable, kNone);
        return m;
    }
    // An active member (as `on`) standing at x, z.
    SquadMember at(int g, int k, std::int32_t x, std::int32_t z) {
        SquadMember m = on(g, k);
        m.put32(kX, x);
        m.put32(kZ, z);
        return m;
    }
    void distance(int g, int k, int tg, int ts, std::int16_t d) {
        SquadMember m = r->member(g, k);
        m.put16(m.distance_field(tg, ts), d);
    }
    void pass(int side) {
        EeFpuScope fpu;
        MissionSystems(r->sim).detection_pass(side);
    }
    std::uint8_t block(int g, int s) { return r->world.ai_regions[kAwareness].bytes.at(static_cast<std::size_t>(4 * g + s)); }
    std::unique_ptr<SquadRig> r;
};

TEST(Detection, MethodZeroFindsWithinRange) {
    const struct {
        std::int16_t d;
        bool found;
    } cases[] = {{0, true}, {30, true}, {31, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        Look l(detection_image(10));
        SquadMember v = l.on(0, 1);
        l.on(9, 2);
        l.distance(0, 1, 9, 2, c.d);
        l.pass(1);
        EXPECT_EQ(l.block(0, 1), 127);  // a viewer that looks
        EXPECT_EQ(l.block(9, 2), c.found ? 127 : 0);
        EXPECT_EQ(v.s16(kNearestDetected), c.found ? c.d : kNone);
        EXPECT_EQ(v.s16(kNearestDetectedGroup), c.found ? 9 : 0);
        EXPECT_EQ(v.s16(kNearestDetectedSlot), c.found ? 2 : 0);
        EXPECT_EQ(v.s16(kNearestEngageable), kNone);  // method 0 never makes a slot engageable
    }
}

TEST(Detection, PassClearsTheSensorBlockAndSkipsSilentMembers) {
    // An untargetable member still looks on the player side, not on the enemy side.
    const struct {
        int side;
        std::size_t field;
        bool looks;
    } cases[] = {{1, 0, true},           {1, kAuxFlagBit14, false}, {1, kAuxByte1ABit0, false},
                 {1, kUntargetable, true}, {0, 0, true},            {0, kUntargetable, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " " << c.field);
        Look l(detection_image(10));
        for (int i = 0; i < 40; ++i) l.r->world.ai_regions[kAwareness].bytes[static_cast<std::size_t>(i)] = 99;
        const int vg = c.side == 1 ? 1 : 8, tg = c.side == 1 ? 8 : 1;
        SquadMember v = l.on(vg, 0);
        if (c.field != 0) v.put8(c.field, 1);
        v.put8(kEnemyInRange, 1);
        l.on(tg, 0);
        l.distance(vg, 0, tg, 0, 5);
        l.pass(c.side);
        if (c.side == 1) {
            EXPECT_EQ(l.block(1, 0), c.looks ? 127 : 0);
            EXPECT_EQ(l.block(8, 0), c.looks ? 127 : 0);
            EXPECT_EQ(l.block(2, 0), 0);
        }
        EXPECT_EQ(v.s16(kNearestDetected), c.looks ? 5 : kNone);
        EXPECT_EQ(v.u8(kEnemyInRange), c.looks ? 0 : 1);  // cleared at the start of a look
    }
}

TEST(Detection, TargetsHiddenFromTheLook) {
    // A slot is skipped when inactive, flagged 656, masked for the kind or, to the player side,
    // untargetable; the enemy side still sees an untargetable player member.
    const struct {
        int side;
        std::size_t field;
        std::uint8_t value;
        bool found;
    } cases[] = {
        {1, kStatus, kStatusLost, false}, {1, kAuxFlagBit14, 1, false}, {1, kSensorMasks, 1, false},
        {1, kSensorMasks + 1, 1, true},   {1, kUntargetable, 1, false}, {0, kUntargetable, 1, true},
        {0, kSensorMasks, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " " << c.field);
        Look l(detection_image(10));
        const int vg = c.side == 1 ? 2 : 8, tg = c.side == 1 ? 9 : 3;
        SquadMember v = l.on(vg, 0);
        l.on(tg, 1).put8(c.field, c.value);
        l.distance(vg, 0, tg, 1, 4);
        l.pass(c.side);
        EXPECT_EQ(v.s16(kNearestDetected), c.found ? 4 : kNone);
    }
}

TEST(Detection, CloseLookFindsMaskedSlots) {
    const struct {
        std::int16_t d;
        bool found;
    } cases[] = {{2, true}, {3, false}};
    for (const auto& c : cases) {
        test::MissionImageBuilder b = detection_image(10);
        b.put8(kMethods + 2, 0);
        Look l(b);
        SquadMember v = l.on(0, 0);
        l.on(8, 3).put8(kSensorMasks, 1);
        l.distance(0, 0, 8, 3, c.d);
        l.pass(1);
        EXPECT_EQ(v.s16(kNearestDetected), c.found ? c.d : kNone) << c.d;
        EXPECT_EQ(l.block(8, 3), c.found ? 127 : 0) << c.d;
    }
}

TEST(Detection, MethodFiveFindsNothing) {
    Look l(detection_image(10, 5));
    SquadMember v = l.on(0, 0);
    l.on(8, 0);
    l.distance(0, 0, 8, 0, 0);
    l.pass(1);
    EXPECT_EQ(v.s16(kNearestDetected), kNone);
    EXPECT_EQ(l.block(8, 0), 0);
}

TEST(Detection, FirstVisitedSlotStaysNearest) {
    Look l(detection_image(12));
    SquadMember v = l.on(0, 2);
    for (const auto& [g, s] : {std::pair{8, 3}, std::pair{9, 0}, std::pair{11, 1}}) {
        l.on(g, s);
        l.distance(0, 2, g, s, 12);
    }
    l.on(10, 0);
    l.distance(0, 2, 10, 0, 13);
    l.pass(1);
    EXPECT_EQ(v.s16(kNearestDetected), 12);
    EXPECT_EQ(v.s16(kNearestDetectedGroup), 8);
    EXPECT_EQ(v.s16(kNearestDetectedSlot), 3);
}

TEST(Detection, MethodZeroMarksTheCurrentTargetInRange) {
    // enemy_in_range needs the current target and a distance below the group's range.
    const struct {
        std::int16_t d;
        int target_slot;
        bool in_range;
    } cases[] = {{29, 1, true}, {30, 1, false}, {29, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d << " " << c.target_slot);
        Look l(detection_image(10));
        SquadMember v = l.on(8, 0);
        v.put8(kTargetGroup, 1);
        v.put8(kTargetMember, c.target_slot);
        l.on(1, 1);
        l.distance(8, 0, 1, 1, c.d);
        l.pass(0);
        EXPECT_EQ(v.u8(kEnemyInRange), c.in_range ? 1 : 0);
        EXPECT_EQ(v.s16(kNearestDetected), c.d);
    }
}

// Method 3 over a viewer and a target on one point, so the line of sight is clear.
TEST(Detection, MethodThreeFallsOffWithDistance) {
    const struct {
        int side;
        std::int8_t alert, alert_goal;
        std::uint8_t block;
        bool found;
    } cases[] = {
        {1, 40, 0, 96, true},   // 160 - 64
        {1, 0, 40, 96, true},   // the larger of alert and goal
        {1, 16, 0, 0, false},   // 64 - 64
        {1, 100, 0, 127, true},
        {1, -40, 0, 0, false},  // signed
        {0, 40, 0, 0, true},    // 80 - 32
        {0, 16, 0, 0, false},   // 32 - 32
        {0, 17, 0, 0, true},    // 34 - 32
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " " << int(c.alert) << " " << int(c.alert_goal));
        test::MissionImageBuilder b = detection_image(10, 3);
        b.put16(ai_boot_ee::kSensorRanges + 12 * 2, 200).put16(ai_boot_ee::kSensorRanges + 12 * 8, 200);
        Look l(b);
        const int vg = c.side == 1 ? 2 : 8, tg = c.side == 1 ? 8 : 2;
        SquadMember v = l.on(vg, 1);
        v.put8(kTargetGroup, tg);
        v.put8(kTargetMember, 0);
        SquadMember t = l.on(tg, 0);
        t.put8(kAlert, c.alert);
        t.put8(kAlertGoal, c.alert_goal);
        l.distance(vg, 1, tg, 0, 50);
        l.pass(c.side);
        if (c.side == 1) {
            EXPECT_EQ(l.block(tg, 0), c.block);
        }
        EXPECT_EQ(v.s16(kNearestDetected), c.found ? 50 : kNone);
        EXPECT_EQ(v.s16(kNearestEngageable), c.found ? 50 : kNone);  // 50 is below the range 200
        EXPECT_EQ(v.u8(kEnemyInRange), c.found ? 1 : 0);
    }
}

// Two viewers find one slot by its signal: the sensor byte keeps the stronger of the two, whichever
// looks last (signal 40 over range 200: 160 - 64 at 50, 160 - 128 at 100).
TEST(Detection, TheSensorByteKeepsTheStrongestSignalOfThePass) {
    for (const bool near_first : {true, false}) {
        SCOPED_TRACE(near_first);
        test::MissionImageBuilder b = detection_image(10, 3);
        b.put16(ai_boot_ee::kSensorRanges + 12 * 2, 200);
        Look l(b);
        l.on(2, 1);
        l.on(2, 2);
        l.on(8, 0).put8(kAlert, 40);
        l.distance(2, 1, 8, 0, near_first ? 50 : 100);
        l.distance(2, 2, 8, 0, near_first ? 100 : 50);
        l.pass(1);
        EXPECT_EQ(l.block(8, 0), 96);
    }
}

TEST(Detection, MethodFourSetsDetectedForTheCurrentTargetOnly) {
    test::MissionImageBuilder b = detection_image(10, 4);
    b.put16(kStrengths + 8 * 1 + 2 * 2, 50);  // ai_kind 1, state class 2 (unit state 4)
    Look l(b);
    SquadMember hunter = l.on(0, 0);
    hunter.put8(kTargetGroup, 9);
    hunter.put8(kTargetMember, 1);
    SquadMember other = l.on(0, 1);  // looking at the same slot without it as target
    other.put8(kEnemyDetected, 1);   // and set from an earlier tick
    SquadMember bystander = l.on(0, 2);
    for (int s = 0; s < 2; ++s) {
        SquadMember t = l.on(9, s);
        t.put8(kAiKind, 1);
        t.put16(kUnitState, 4);
    }
    l.distance(0, 0, 9, 1, 10);
    l.distance(0, 1, 9, 1, 10);
    l.distance(0, 2, 9, 0, 10);
    // The other pairs at 20: 160 - 170, nothing found.
    l.distance(0, 0, 9, 0, 20);
    l.distance(0, 1, 9, 0, 20);
    l.distance(0, 2, 9, 1, 20);
    l.r->world.ai_regions[kReduction].bytes[9] = 20;  // 40 left: 160 - 85
    l.pass(1);
    EXPECT_EQ(hunter.u8(kEnemyDetected), 1);
    EXPECT_EQ(other.u8(kEnemyDetected), 1);  // never cleared
    EXPECT_EQ(bystander.u8(kEnemyDetected), 0);
    EXPECT_EQ(hunter.s16(kNearestDetected), 10);
    EXPECT_EQ(hunter.s16(kNearestEngageable), kNone);  // strength alone never makes it engageable
    EXPECT_EQ(hunter.u8(kEnemyInRange), 0);
    EXPECT_EQ(l.block(9, 1), 75);
    EXPECT_EQ(l.block(9, 0), 75);
}

// Method 2 over a ray across a layer-1 cell whose ground value is 120: the eye heights lift it.
TEST(Detection, EyeHeightsLiftTheLineOfSight) {
    const struct {
        std::int16_t look, seen;
        bool found;
    } cases[] = {{200, 200, true}, {200, 0, false}, {0, 200, false}, {100, 100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.look << " " << c.seen);
        test::MissionImageBuilder b = detection_image(10, 2);
        const std::uint32_t cells = b.layer_address(1) + 16;
        for (std::uint32_t i = 0; i < 40 * 30; ++i) b.put8(cells + i, 255);
        b.put8(cells + 2, 0);  // cell x 20..29 of row 0
        b.put16(kEyes + 4 * 3 + 2, static_cast<std::uint16_t>(c.look));
        b.put16(kEyes + 4 * 2, static_cast<std::uint16_t>(c.seen));
        Look l(b);
        SquadMember v = l.at(0, 0, 5, 5);
        v.put8(kAiKind, 3);
        v.put16(kRange, 10);
        l.at(8, 0, 35, 5).put8(kAiKind, 2);
        l.distance(0, 0, 8, 0, 20);
        l.pass(1);
        EXPECT_EQ(v.s16(kNearestDetected), c.found ? 20 : kNone);
        EXPECT_EQ(v.s16(kNearestEngageable), c.found ? 20 : kNone);  // 20 is below the group's 30
    }
}

TEST(Detection, EngageableByTheMembersRangeOrTheGroups) {
    // Group range 30; the target stands on the viewer's point, so the line is clear.
    const struct {
        std::int16_t d, reach;
        bool engageable;
        std::uint8_t method = 2;
    } cases[] = {{29, 0, true},     {30, 0, false},    {30, 31, true},    {30, 30, false},
                 {29, 0, true, 3},  {30, 0, false, 3}, {30, 31, true, 3}, {30, 30, false, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d << " " << c.reach << " method " << int(c.method));
        Look l(detection_image(10, c.method));
        SquadMember v = l.on(4, 2);
        v.put16(kRange, c.reach);
        l.on(8, 1).put8(kAlert, 100);  // method 3's signal: 400 - 256 at the group's range
        l.distance(4, 2, 8, 1, c.d);
        l.pass(1);
        EXPECT_EQ(v.s16(kNearestDetected), c.d);
        EXPECT_EQ(v.s16(kNearestEngageable), c.engageable ? c.d : kNone);
        EXPECT_EQ(v.s16(kNearestEngageableGroup), c.engageable ? 8 : 0);
        EXPECT_EQ(v.s16(kNearestEngageableSlot), c.engageable ? 1 : 0);
    }
}

TEST(Detection, SlotsPastTheNearestStillCount) {
    // Slot 0 at 5 is found first; slot 1 at 10, the viewer's current target, is no nearer, yet it
    // still raises its sensor byte (side 1: 127, or 160 - 85 for method 3's signal 40) and sets the
    // viewer's enemy_in_range. The targets stand on the viewer's point: the line is clear.
    const struct {
        int side;
        std::uint8_t method, block;
    } cases[] = {{1, 2, 127}, {1, 3, 75}, {0, 2, 0}, {0, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " " << int(c.method));
        Look l(detection_image(10, c.method));
        const int vg = c.side == 1 ? 0 : 8, tg = c.side == 1 ? 9 : 1;
        SquadMember v = l.on(vg, 0);
        v.put8(kTargetGroup, tg);
        v.put8(kTargetMember, 1);
        for (int s = 0; s < 2; ++s) {
            l.on(tg, s).put8(kAlert, 40);
            l.distance(vg, 0, tg, s, static_cast<std::int16_t>(5 + 5 * s));
        }
        l.pass(c.side);
        if (c.side == 1) {
            EXPECT_EQ(l.block(tg, 1), c.block);
        }
        EXPECT_EQ(v.s16(kNearestDetected), 5);
        EXPECT_EQ(v.s16(kNearestDetectedSlot), 0);
        EXPECT_EQ(v.s16(kNearestEngageable), 5);
        EXPECT_EQ(v.u8(kEnemyInRange), 1);
    }
    // On side 0 a slot found beyond both ranges is still the nearest detected.
    Look l(detection_image(10, 2));
    SquadMember v = l.on(8, 0);
    l.on(1, 0);
    l.distance(8, 0, 1, 0, 30);
    l.pass(0);
    EXPECT_EQ(v.s16(kNearestDetected), 30);
    EXPECT_EQ(v.s16(kNearestEngageable), kNone);
}

TEST(Detection, GroupDetectionRange) {
    const struct {
        std::int16_t base, extended;
        std::uint8_t mode;
        std::int16_t want;
    } cases[] = {{20, 30, 0, 20}, {20, 30, 3, 30}, {20, 10, 3, 20}, {-4, -2, 1, -4}, {0, 0, 1, 0}};
    for (const auto& c : cases) {
        test::MissionImageBuilder b = detection_image(10);
        b.put16(ai_boot_ee::kSensorRanges + 12 * 5, static_cast<std::uint16_t>(c.base));
        b.put16(ai_boot_ee::kSensorRanges + 12 * 5 + 8, static_cast<std::uint16_t>(c.extended));
        SquadRig r(b);
        r.world.squad_ai[5].record.set<std::uint8_t>(squad_group::kLeaderFlagsHi, c.mode);
        EXPECT_EQ(squad_detection_range(r.sim, 5), c.want) << c.base << " " << c.extended << " " << int(c.mode);
    }
}

TEST(Detection, SensorRanges) {
    // Kind 2 reads the map at 0x3A8680 under the member's cell, kind 5 the one at 0x3A8684; kind 3
    // the member's strength; other kinds the plain range 64.
    const struct {
        int kind;
        std::int8_t strength;
        std::uint8_t map_byte;
        std::int8_t offset;
        std::int32_t want;
    } cases[] = {
        {0, 100, 200, 0, 64},  {4, 0, 0, 0, 64},     {2, 0, 32, 0, 48},   {2, 0, 32, -16, 56},
        {2, 0, 127, 1, 0},     {2, 0, 120, 7, 0},    {2, 0, 120, 6, 1},   {5, 0, 64, 0, 32},
        {3, 20, 0, 6, 56},     {3, -20, 0, 0, 69},   {3, 127, 0, 65, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << int(c.strength) << " " << int(c.map_byte) << " "
                                        << int(c.offset));
        test::MissionImageBuilder b = detection_image(10);
        for (std::uint32_t k = 0; k < 6; ++k) b.put16(ai_boot_ee::kSensorRanges + 12 * 6 + 2 * k, 64);
        b.put32(0x3A86B4, 7);  // map row of 7 bytes
        for (std::uint32_t i = 0; i < 7 * 4; ++i) b.put8(kSensorMap + i, 0xEE);
        b.put8(kSensorMap + 2 * 7 + 3, c.map_byte);  // cell x 30..39, z 20..29
        b.put32(c.kind == 5 ? 0x3A8684 : 0x3A8680, kSensorMap);
        b.put8(c.kind == 5 ? 0x3A84E5 : c.kind == 2 ? 0x3A84E4 : 0x3A84E6, static_cast<std::uint8_t>(c.offset));
        SquadRig r(b);
        SquadMember m = r.member(6, 1);
        m.put16(kCellX, 35);
        m.put16(kCellZ, 27);
        m.put8(kStrength, c.strength);
        MissionSystems ms(r.sim);
        EXPECT_EQ(ms.sensor_range(6, 1, c.kind), c.want);
    }
}

TEST(Detection, LeaderLooksWithTheSensorMode) {
    // Kind 4 (method 0, range 50) reaches a slot at 45 only through a leader look: detection mode 1
    // or 2 looks with the sensor mode's kind, 3 and 4 sweep kinds 2..5 (or, for the group at
    // 0x3A84E0 on the player side, look with the mode's kind), 5 and more add nothing.
    const struct {
        std::int8_t mode;
        std::uint8_t sensor;
        int leader;
        std::int16_t selected;
        bool found;
    } cases[] = {
        {0, 4, 0, -1, false}, {1, 4, 0, -1, true},  {2, 4, 1, -1, false}, {1, 0, 0, -1, false},
        {3, 0, 0, -1, true},  {4, 0, 0, 0, false},  {4, 4, 0, 0, true},    {5, 4, 0, -1, false},
        {2, 4, 0, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << int(c.sensor) << " " << c.leader);
        test::MissionImageBuilder b = detection_image(10);
        b.put8(kMethods + 4, 0);
        b.put16(ai_boot_ee::kSensorRanges + 8, 50);  // group 0's kind-4 range (with a sensor mode also the primary's)
        b.put16(squad_ee::kSelectedSquadCopy, static_cast<std::uint16_t>(c.selected));
        Look l(b);
        SquadAiRecord& rec = l.r->world.squad_ai[0].record;
        rec.set<std::int8_t>(squad_group::kDetectionMode, c.mode);
        rec.set<std::uint8_t>(squad_group::kLeaderFlagsHi, c.sensor);
        rec.set<std::int8_t>(squad_group::kLeader, static_cast<std::int8_t>(c.leader));
        SquadMember v = l.on(0, 0);
        l.on(8, 0).put8(kSensorMasks, 1);  // hidden from the primary look's kind 0
        l.distance(0, 0, 8, 0, 45);
        l.pass(1);
        EXPECT_EQ(v.s16(kNearestDetected), c.found ? 45 : kNone);
    }
}

// Layers 0 and 1 of the 4 x 3 tile map (rows of 40 cells) clear (byte 255) but for the first cell,
// x and z 0..9, of the layers listed: byte 0 there blocks a ray at height 0.
test::MissionImageBuilder walled_image(std::uint8_t kind0, std::initializer_list<int> walled_layers) {
    test::MissionImageBuilder b = detection_image(10, kind0);
    for (const int slot : {0, 1}) {
        const std::uint32_t cells = b.layer_address(slot) + 16;
        for (std::uint32_t i = 0; i < 40 * 30; ++i) b.put8(cells + i, 255);
    }
    for (const int slot : walled_layers) b.put8(b.layer_address(slot) + 16, 0);
    return b;
}

TEST(Detection, LeaderLooksOverEachLayerOfTheirOwn) {
    // The leader looks with kind 0 (method 2, layer 1), then sweeps kind 3 (method 3, layer 0, range
    // 30) at a slot of signal 40 at distance 10: 160 - 85 = 75. Standing in the walled cell of one
    // layer, it finds the slot through the other layer's look alone.
    const struct {
        int walled;
        std::uint8_t block;
    } cases[] = {{1, 75}, {0, 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.walled);
        test::MissionImageBuilder b = walled_image(2, {c.walled});
        b.put8(kMethods + 3, 3);
        b.put16(ai_boot_ee::kSensorRanges + 2 * 3, 30);
        b.put16(squad_ee::kSelectedSquadCopy, 0xFFFF);  // no selected squad: the leader sweeps
        Look l(b);
        SquadAiRecord& rec = l.r->world.squad_ai[0].record;
        rec.set<std::int8_t>(squad_group::kDetectionMode, 3);
        rec.set<std::int8_t>(squad_group::kLeader, 0);
        SquadMember v = l.at(0, 0, 5, 5);
        l.at(8, 0, 35, 5).put8(kAlert, 40);
        l.distance(0, 0, 8, 0, 10);
        l.pass(1);
        EXPECT_EQ(l.block(8, 0), c.block);
        EXPECT_EQ(v.s16(kNearestDetected), 10);
        EXPECT_EQ(v.s16(kNearestEngageable), 10);
    }
}

TEST(Detection, EachViewerHasItsOwnLineOfSight) {
    // Members 0 and 1 of group 0 look at the same slot with method 2 in one pass; the one standing
    // in the walled cell of layer 1 does not see it, the other does, whichever looks first.
    for (const int walled : {0, 1}) {
        SCOPED_TRACE(walled);
        Look l(walled_image(2, {1}));
        SquadMember viewers[2] = {l.at(0, 0, walled == 0 ? 5 : 15, 5), l.at(0, 1, walled == 1 ? 5 : 15, 5)};
        for (int k = 0; k < 2; ++k) l.distance(0, k, 8, 0, 10);
        l.at(8, 0, 35, 5);
        l.pass(1);
        for (int k = 0; k < 2; ++k) EXPECT_EQ(viewers[k].s16(kNearestDetected), k == walled ? kNone : 10) << k;
    }
}

TEST(Detection, GroupsFromFortyOnTakePartInNoLook) {
    // Group 40 has no entries in the distance tables nor in the sensor block: it neither looks
    // nor is looked at, and both passes run through.
    Look l(detection_image(41));
    SquadMember player = l.on(0, 0);
    SquadMember enemy = l.on(39, 2);
    SquadMember outside = l.on(40, 0);
    l.distance(0, 0, 39, 2, 3);
    l.distance(39, 2, 0, 0, 4);
    EXPECT_NO_THROW(l.pass(1));
    EXPECT_NO_THROW(l.pass(0));
    EXPECT_EQ(player.s16(kNearestDetected), 3);
    EXPECT_EQ(player.s16(kNearestDetectedGroup), 39);
    EXPECT_EQ(enemy.s16(kNearestDetected), 4);
    EXPECT_EQ(outside.s16(kNearestDetected), kNone);
    EXPECT_EQ(l.block(39, 2), 127);
}

}  // namespace
}  // namespace mr
