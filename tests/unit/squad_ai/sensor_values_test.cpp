// Sensor fields, area events, profiles and the groups' smoothed sensor levels.
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/unit/squad_ai/squad_rig.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mr {
namespace {

using namespace squad_member;
using test::SquadRig;

// Indices into World::ai_regions. Apart from kEvents, the regions used here hold one byte per
// group. Region 6 has no name, but the smoothing test sets it by number as the output threshold.
enum Region : std::size_t { kOut = 0, kLeaderAware = 1, kGoal = 2, kSmooth = 3, kTimer = 4, kChanged = 7, kLastMode = 8, kEvents = 9 };
// Rows of four bytes: a 16-bit emitter radius, the sensor kind and the emitter kind. The letter
// 'A' picks row 0.
constexpr std::uint32_t kProfiles = 0x30A9B0;

// Drives update_sensor_values on an image with a chosen number of groups and a frame step of 1, so
// countdowns fall by one a tick. An event record is 330 bytes: 160 distance words, four to a
// group, then centre x and z at 320 and 322, countdown, radius, and two kind bytes at 328 and 329.
struct SensorRig {
    explicit SensorRig(int groups) : r(test::squad_image(groups)) { r.world.frame_delta = 1; }
    std::uint8_t& region(std::size_t reg, std::size_t i) { return r.world.ai_regions[reg].bytes.at(i); }
    SquadAiRecord& rec(int g) { return r.world.squad_ai[static_cast<std::size_t>(g)].record; }
    // Stores the word low byte first, the order event_word puts it together in.
    void event16(int g, std::size_t f, std::int16_t v) {
        const std::size_t at = static_cast<std::size_t>(g) * 330 + f;
        region(kEvents, at) = static_cast<std::uint8_t>(v);
        region(kEvents, at + 1) = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
    }
    std::int16_t event_word(int g, std::size_t f) {
        const std::size_t at = static_cast<std::size_t>(g) * 330 + f;
        return static_cast<std::int16_t>(region(kEvents, at) | (region(kEvents, at + 1) << 8));
    }
    // A running event of group g: centre (5, 5), countdown, radius, kinds.
    void event(int g, std::int16_t countdown, std::int16_t radius, std::int8_t kind, std::int8_t sensor) {
        event16(g, 320, 5);
        event16(g, 322, 5);
        event16(g, 324, countdown);
        event16(g, 326, radius);
        region(kEvents, static_cast<std::size_t>(g) * 330 + 328) = static_cast<std::uint8_t>(kind);
        region(kEvents, static_cast<std::size_t>(g) * 330 + 329) = static_cast<std::uint8_t>(sensor);
        // Starts with every member out of reach, since 9999 is beyond the radius the tests use. A
        // test then lowers the distance words of the members its event should reach.
        for (std::size_t i = 0; i < 160; ++i) event16(g, 2 * i, 9999);
    }
    void tick() { MissionSystems(r.sim).update_sensor_values(); }
    SquadRig r;
};

TEST(SensorValues, ModeChangeTakesTheLeadersBoostedValue) {
    // The value is strength plus map bonus plus 32, held to 127: 60 gives 92, 95 gives 127, and 40
    // with bonus 20 gives 92. A strength of 0 with no bonus gets no boost and stays 0.
    const struct {
        std::uint8_t strength;
        std::int8_t bonus_byte;  // the map's sensor value under the leader in mode 2
        std::uint8_t want;
    } cases[] = {{100, 0, 127}, {60, 0, 92}, {94, 0, 126}, {95, 0, 127}, {0, 0, 0}, {40, 20, 92}, {100, -10, 122}, {120, 20, 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.strength) << " " << int(c.bonus_byte));
        test::MissionImageBuilder b = test::squad_image(4);
        // The word at 0x3A8680 is the address of the mode 2 map, and the map's first byte is what
        // the leader's cell reads.
        b.put32(0x3A8680, 0x1B20000).put32(0x3A86B4, 4).put8(0x1B20000, static_cast<std::uint8_t>(c.bonus_byte));
        SquadRig r(b);
        r.world.frame_delta = 1;
        SquadAiRecord& rec = r.world.squad_ai[2].record;
        // The group's remembered mode is still 0, so setting mode 2 makes this tick a mode change.
        rec.set<std::uint8_t>(squad_group::kLeaderFlagsHi, 2);
        rec.set<std::int8_t>(squad_group::kLeader, 1);
        SquadMember l = r.member(2, 1);
        l.put8(kStatus, kStatusActive);
        l.put8(kFieldStrengths + 2, c.strength);
        r.member(2, 0).put8(kFieldStrengths + 2, 90);  // not the leader
        // A level of 50 would move by 4 a tick in normal smoothing. The mode change has to replace
        // it with the new value at once.
        r.world.ai_regions[kSmooth].bytes[2] = 50;
        MissionSystems(r.sim).update_sensor_values();
        EXPECT_EQ(r.world.ai_regions[kLeaderAware].bytes[2], c.want);
        EXPECT_EQ(r.world.ai_regions[kSmooth].bytes[2], c.want);
        // The timer is left at 1, so the next tick at this frame step runs it out and a goal is
        // drawn.
        EXPECT_EQ(r.world.ai_regions[kTimer].bytes[2], 1);
        // The output equals the smoothed level because the threshold in region 6 is 0 here.
        EXPECT_EQ(r.world.ai_regions[kOut].bytes[2], c.want);
        EXPECT_EQ(r.world.ai_regions[kChanged].bytes[2], 0);
        EXPECT_EQ(r.world.ai_regions[kLastMode].bytes[2], 2);
    }
}

// Each sensor mode reads its own map and offset byte under a living leader; a lost leader's cell
// gives no bonus. Leader strength 40 plus the bonus, boosted by 32.
TEST(SensorValues, TheMapBonusOfEachSensorModeUnderALivingLeader) {
    // A map byte and an offset byte add up to 11, 22 or 33. Mode 1 has no bonus, and a lost
    // leader's strength still counts, so both give 40 + 32 = 72.
    const struct {
        std::uint8_t mode;
        std::uint8_t status;
        std::uint8_t want;
    } cases[] = {{2, kStatusActive, 40 + 11 + 32}, {3, kStatusActive, 40 + 22 + 32}, {5, kStatusActive, 40 + 33 + 32},
                 {2, kStatusLost, 40 + 32},          {1, kStatusActive, 40 + 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " status " << int(c.status));
        test::MissionImageBuilder b = test::squad_image(4);
        b.put32(0x3A86B4, 4);
        // All three maps are present in every case, so a mode that took another's map or offset
        // byte would show: the mode 2 map with mode 3's offset would give 12 instead of 11.
        b.put32(0x3A8680, 0x1B20000).put8(0x1B20000, 10).put8(0x3A84E4, 1);  // mode 2
        b.put32(0x3A8688, 0x1B20100).put8(0x1B20100, 20).put8(0x3A84E6, 2);  // mode 3
        b.put32(0x3A8684, 0x1B20200).put8(0x1B20200, 30).put8(0x3A84E5, 3);  // mode 5
        SquadRig r(b);
        r.world.frame_delta = 1;
        SquadAiRecord& rec = r.world.squad_ai[1].record;
        rec.set<std::uint8_t>(squad_group::kLeaderFlagsHi, c.mode);
        rec.set<std::int8_t>(squad_group::kLeader, 0);
        SquadMember l = r.member(1, 0);
        l.put8(kStatus, c.status);
        l.put8(kFieldStrengths + c.mode, 40);
        MissionSystems(r.sim).update_sensor_values();
        EXPECT_EQ(r.world.ai_regions[kLeaderAware].bytes[1], c.want);
    }
}

// When the timer runs out with no leader value there is nothing to draw from. The goal becomes 0,
// the timer stays at 1 so the next tick looks again, and the smoothed level still falls by one
// step of 4, from 6 to 2.
TEST(SensorValues, NoLevelDrawsGoalZero) {
    SensorRig s(4);
    s.rec(1).set<std::uint8_t>(squad_group::kLeaderFlagsHi, 1);
    // Mode and last mode are equal, which keeps the mode-change path from overwriting the level
    // under test.
    s.region(kLastMode, 1) = 1;
    s.region(kTimer, 1) = 1;
    s.region(kGoal, 1) = 50;
    s.region(kSmooth, 1) = 6;
    const std::uint32_t draws = s.r.sim.draw_count;
    s.tick();
    EXPECT_EQ(s.region(kGoal, 1), 0);
    EXPECT_EQ(s.region(kTimer, 1), 1);
    EXPECT_EQ(s.region(kSmooth, 1), 2);
    EXPECT_EQ(s.r.sim.draw_count, draws);
}

TEST(SensorValues, SmoothingSteps) {
    // The level climbs by 4 a tick and the last step is cut short to land on the goal: 16 goes to
    // 18, not to 20. Once there it stays.
    const struct {
        std::uint8_t goal;
        std::vector<int> run;
    } cases[] = {{20, {4, 8, 12, 16, 20, 20}}, {18, {4, 8, 12, 16, 18, 18}}};
    for (const auto& c : cases) {
        SensorRig s(4);
        // Long enough that the timer cannot run out in six ticks and replace the goal being
        // approached.
        s.region(kTimer, 0) = 100;
        s.region(kGoal, 0) = c.goal;
        s.region(6, 0) = 5;  // threshold
        std::vector<int> run, out;
        for (std::size_t i = 0; i < c.run.size(); ++i) {
            s.tick();
            run.push_back(s.region(kSmooth, 0));
            out.push_back(s.region(kOut, 0));
        }
        EXPECT_EQ(run, c.run) << int(c.goal);
        EXPECT_EQ(out.front(), 0);  // 4 is below the threshold 5
        // The output is the level less the threshold and not below 0, so a goal of 20 ends at 15
        // and one of 18 at 13.
        EXPECT_EQ(out.back(), c.goal - 5);
    }
}

TEST(SensorValues, RunningOutTheTimerDrawsAGoalOfAtLeastSixteen) {
    SensorRig s(4);
    s.rec(0).set<std::uint8_t>(squad_group::kLeaderFlagsHi, 1);
    s.region(kLastMode, 0) = 1;
    s.r.member(0, 0).put8(kFieldStrengths + 1, 100);  // boosted to 127
    s.region(kTimer, 0) = 1;
    SquadRig twin(test::squad_image(4));  // the same generator, drawn twice: timer first, then goal
    // The declarators run left to right, so a is the timer's draw and b the goal's. Swapping them
    // would pair the wrong draws with the expectations below.
    const std::int32_t a = squad_random7(twin.sim), b = squad_random7(twin.sim);
    s.tick();
    // A 7-bit draw gives a new timer of 1 to 43, never 0, and a goal of 64 to 127 from the full
    // leader value.
    EXPECT_EQ(s.region(kTimer, 0), a / 3 + 1);
    EXPECT_EQ(s.region(kGoal, 0), 127 - b / 2);
    EXPECT_EQ(s.region(kSmooth, 0), 4);
}

// At 30 ticks a second the goal timer runs down by the frame step of 2.
TEST(SensorValues, TheGoalTimerRunsByTheFrameStep) {
    SensorRig s(4);
    s.r.world.frame_delta = 2;
    s.rec(0).set<std::uint8_t>(squad_group::kLeaderFlagsHi, 1);
    s.region(kLastMode, 0) = 1;
    s.r.member(0, 0).put8(kFieldStrengths + 1, 100);
    // With a step of 2 the timer goes 3, 1 and then past 0 without landing on it. Running out
    // therefore has to mean 0 or less, or the goal would not be drawn on the second tick.
    s.region(kTimer, 0) = 3;
    s.tick();
    EXPECT_EQ(s.region(kTimer, 0), 1);
    EXPECT_EQ(s.region(kGoal, 0), 0);
    s.tick();
    EXPECT_GE(s.region(kGoal, 0), 16);  // drawn
}

TEST(SensorValues, DrawnGoalsBelowSeventeenBecomeSixteen) {
    // Leader value 33 (strength 1 boosted): every goal drawn is at most 33 and at least 16.
    for (int run = 0; run < 40; ++run) {
        SensorRig s(4);
        // A different seed for each run, spread out so that the forty draws are not all alike. The
        // twin has to be given the same one.
        s.r.sim.seed = static_cast<std::uint32_t>(run * 7919 + 1);
        s.rec(0).set<std::uint8_t>(squad_group::kLeaderFlagsHi, 1);
        s.region(kLastMode, 0) = 1;
        s.r.member(0, 0).put8(kFieldStrengths + 1, 1);
        s.region(kTimer, 0) = 1;
        SquadRig twin(test::squad_image(4));
        twin.sim.seed = s.r.sim.seed;
        // Throws away the timer's draw, which comes before the goal's in the tick.
        squad_random7(twin.sim);
        const std::int32_t drawn = 33 - squad_random7(twin.sim) / 2;
        s.tick();
        // 33 less half a 7-bit draw can go down to -30, so low results are raised to 16. A result
        // of 17 is kept as it is.
        EXPECT_EQ(s.region(kGoal, 0), drawn < 17 ? 16 : drawn) << run;
    }
}

TEST(SensorValues, EmittersRaiseFieldsAndNearestEmitters) {
    SensorRig s(10);
    SquadMember src = s.r.member(1, 0);
    src.put8(kStatus, kStatusActive);
    src.put16(kEmitterRadius, 10);
    src.put8(kEmitterKind, 2);
    // The strengths match 127 x (10 - distance) / 10 rounded: 5 gives 63.5, so 64, and 3 gives
    // 88.9, so 89. At 10, the radius itself, nothing arrives. Groups 1 and 2 feel the field as
    // well, even the emitter itself, but only groups on the other side record the emitter as
    // nearest.
    const struct {
        int g, s;
        std::int16_t d;
        std::uint8_t strength;
        bool nearest;  // the other side records the emitter
    } cases[] = {{8, 1, 0, 127, true}, {8, 2, 5, 64, true}, {9, 0, 10, 0, false}, {2, 1, 3, 89, false}, {1, 0, 0, 127, false}};
    for (const auto& c : cases) {
        // The distance is read from the emitter's own record, so the test sets it there and needs
        // no positions.
        src.put16(src.distance_field(c.g, c.s), c.d);
        SquadMember t = s.r.member(c.g, c.s);
        t.put16(kNearestEmitter, 9999);
        t.put8(kNearestEmitterGroup, 255);
    }
    s.r.member(9, 0).put16(kNearestEmitter, 9999);
    s.tick();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.g << " " << c.s);
        SquadMember t = s.r.member(c.g, c.s);
        EXPECT_EQ(t.u8(kFieldStrengths + 2), c.strength);
        EXPECT_EQ(t.u8(kSensorMasks + 2), c.strength != 0 ? 1 : 0);
        EXPECT_EQ(t.u8(kSensorMasks + 3), 0);
        EXPECT_EQ(t.s16(kNearestEmitter), c.nearest ? c.d : 9999);
        EXPECT_EQ(t.u8(kNearestEmitterGroup), c.nearest ? 1 : 255);
    }
    // A member already nearer to another emitter keeps it.
    s.r.member(8, 2).put16(kNearestEmitter, 4);
    s.r.member(8, 2).put8(kNearestEmitterGroup, 3);
    s.tick();
    EXPECT_EQ(s.r.member(8, 2).s16(kNearestEmitter), 4);
    EXPECT_EQ(s.r.member(8, 2).u8(kNearestEmitterGroup), 3);
    // A lost member emits nothing.
    src.put8(kStatus, kStatusLost);
    // Cleared by hand because the earlier ticks left 127 here. What is tested is that this tick
    // does not raise it again.
    s.r.member(8, 1).put8(kFieldStrengths + 2, 0);
    s.tick();
    EXPECT_EQ(s.r.member(8, 1).u8(kFieldStrengths + 2), 0);
}

TEST(SensorValues, EventKindsReachMembersInTheirRadius) {
    // Kinds 6 and 9 act on the one sensor kind the event names, here 3, which is bit 0x08. Kind 10
    // acts on all six, and 5, 11 and 12 on none.
    const struct {
        std::int8_t kind;
        std::uint8_t masks;  // bit k: kind k masked
    } cases[] = {{6, 0x08}, {9, 0x08}, {10, 0x3F}, {11, 0}, {12, 0}, {5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        SensorRig s(10);
        s.event(4, 100, 10, c.kind, 3);
        // Word 4 * group + slot holds a member's distance, so (8, 2) is word 34, at byte 68. At
        // distance 4 of radius 10 the strength is 127 x 6 / 10 = 76. A distance equal to the
        // radius is out of reach.
        s.event16(4, 2 * (4 * 8 + 2), 4);   // (8, 2) at 4: reached
        s.event16(4, 2 * (4 * 9 + 0), 10);  // (9, 0) at 10: not
        s.tick();
        EXPECT_EQ(s.event_word(4, 324), 99);
        for (int k = 0; k < 6; ++k) {
            const bool on = (c.masks >> k) & 1;
            EXPECT_EQ(s.r.member(8, 2).u8(kSensorMasks + static_cast<std::size_t>(k)), on ? 1 : 0) << k;
            EXPECT_EQ(s.r.member(8, 2).u8(kFieldStrengths + static_cast<std::size_t>(k)), on ? 76 : 0) << k;
            EXPECT_EQ(s.r.member(9, 0).u8(kSensorMasks + static_cast<std::size_t>(k)), 0) << k;
        }
    }
}

TEST(SensorValues, AnEndingSquadEventMarksItsUnit) {
    // Unit 21 is the first member of group 7, at three units a group. It is marked with 2 if it
    // has hit points left. Seven groups make 21 units, 0 to 20, so there the mark is reported and
    // not written.
    const struct {
        int groups;
        std::uint8_t hp;
        std::int16_t word;
        std::uint64_t reports;
    } cases[] = {{8, 30, 2, 0}, {8, 0, 0, 0}, {7, 30, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.groups << " " << int(c.hp));
        SensorRig s(c.groups);
        // A countdown of 1 reaches 0 in this tick, which ends the event.
        s.event(0, 1, 10, 7, 0);
        if (c.groups * 3 > 21) s.r.unit(21).set<std::uint8_t>(132, c.hp);
        s.tick();
        if (c.groups * 3 > 21) {
            EXPECT_EQ(s.r.unit(21).get<std::int16_t>(56), c.word);
        }
        EXPECT_EQ(s.r.not_ported("FUN_00190000 unit index outside the unit array"), c.reports);
        // The record is cleared in all three cases, whether or not the unit could be marked. A
        // centre of -1 is what stands for no event.
        EXPECT_EQ(s.event_word(0, 320), -1);
        EXPECT_EQ(s.event_word(0, 322), -1);
        EXPECT_EQ(s.event_word(0, 324), 0);
        EXPECT_EQ(s.region(kEvents, 328), 0);
    }
}

TEST(SensorValues, GroupSevensLostMemberEndsASquadEvent) {
    // Event 1 is tied to member 1 of group 7 and ends when that member is lost, but not when it is
    // gone. Event 3 outlives the loss of member 0, so the tie does not wrap round to later groups.
    // With seven groups there is no such member to look at, and the tick must not throw.
    const struct {
        int groups;
        int event_group;
        std::uint8_t status;
        bool cleared;
    } cases[] = {{8, 1, kStatusLost, true}, {8, 1, kStatusGone, false}, {8, 3, kStatusLost, false}, {7, 1, kStatusLost, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.groups << " " << c.event_group << " " << int(c.status));
        SensorRig s(c.groups);
        // The countdown of 100 cannot run out in this tick, so a cleared centre can come only from
        // the lost member.
        s.event(c.event_group, 100, 10, 6, 0);
        if (c.groups > 7) s.r.member(7, c.event_group % 3).put8(kStatus, c.status);
        EXPECT_NO_THROW(s.tick());
        EXPECT_EQ(s.event_word(c.event_group, 320), c.cleared ? -1 : 5);
    }
}

TEST(SensorValues, EventDistancesFromTheCentre) {
    SensorRig s(10);
    s.event(2, 100, 10, 6, 0);
    s.event16(3, 320, -1);              // group 3 has no event
    s.event16(2, 2 * (4 * 8 + 3), 77);  // slot 3 is never written
    SquadMember m = s.r.member(8, 1);
    m.put8(kStatus, kStatusActive);
    m.put16(kCellX, 5);
    m.put16(kCellZ, 5);
    SquadMember far = s.r.member(9, 0);
    far.put8(kStatus, kStatusActive);
    far.put16(kCellX, 5);
    far.put16(kCellZ, 12);
    // Fills the distance words that update_sensor_values later compares with the event's radius.
    MissionSystems(s.r.sim).event_distances();
    // Compared with the distance function and not with 0, because that function gives 1 for two
    // equal cells.
    EXPECT_EQ(s.event_word(2, 2 * (4 * 8 + 1)), squad_cell_distance(s.r.sim, 5, 5, 5, 5));
    EXPECT_EQ(s.event_word(2, 2 * (4 * 9 + 0)), squad_cell_distance(s.r.sim, 5, 5, 5, 12));
    EXPECT_GT(s.event_word(2, 2 * (4 * 9 + 0)), 0);
    EXPECT_EQ(s.event_word(2, 2 * (4 * 8 + 0)), 9999);  // not active
    EXPECT_EQ(s.event_word(2, 2 * (4 * 8 + 3)), 77);
    // Group 3's words were not filled by the rig, so they still hold 0, and an event without a
    // centre must leave them so.
    EXPECT_EQ(s.event_word(3, 2 * (4 * 8 + 1)), 0);  // no event: untouched
}

TEST(SensorValues, Profiles) {
    // Rows: 'A' kind 0, 'B' kind 1, 'C' kind 2, 'D' kind 3, 'E' kind 5, 'F' kind 4.
    const struct {
        std::uint16_t letter;
        std::uint8_t masks;  // bit k: sensor kind k masked on every member
        bool emitter;
        bool fourth;
    } cases[] = {
        {'A', 0x3F, true, false}, {'B', 0x20, true, false}, {'C', 0x04, true, false}, {'D', 0x08, true, false},
        {'E', 0x3F, false, true}, {'F', 0, false, false},  {'@', 0, false, false},   {'Z', 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<char>(c.letter));
        test::SquadAiLayout layout;
        test::MissionImageBuilder b = test::squad_image(4, &layout);
        const std::uint8_t kinds[] = {0, 1, 2, 3, 5, 4};
        for (std::uint32_t n = 0; n < 6; ++n) b.put16(kProfiles + 4 * n, 12).put8(kProfiles + 4 * n + 2, kinds[n]).put8(kProfiles + 4 * n + 3, 4);
        // 'Z' would be row 25. The row is filled with a working profile so that reading it would
        // set masks and fail the case.
        b.put16(kProfiles + 4 * 25, 12).put8(kProfiles + 4 * 25 + 2, 0);  // past 'Y': never used
        // The letters are 16-bit words, one per group, so offset 2 is group 1's.
        b.put16(layout.command6_table + 2, c.letter);
        SquadRig r(b);
        MissionSystems(r.sim).apply_sensor_profile(1);
        for (int m = 0; m < 3; ++m) {
            SquadMember mb = r.member(1, m);
            for (int k = 0; k < 6; ++k) EXPECT_EQ(mb.u8(kSensorMasks + static_cast<std::size_t>(k)), (c.masks >> k) & 1) << m << " " << k;
            EXPECT_EQ(mb.s16(kEmitterRadius), c.emitter ? 12 : 0) << m;
            EXPECT_EQ(mb.s8(kEmitterKind), c.emitter ? 4 : 0) << m;
            // Group 0 must stay as it was, since the profile is applied to group 1 alone.
            EXPECT_EQ(r.member(0, m).u8(kSensorMasks), 0);
        }
        EXPECT_EQ(r.member(1, 3).s16(kEmitterRadius), c.fourth ? 12 : 0);
        EXPECT_EQ(r.member(1, 3).s8(kEmitterKind), c.fourth ? 4 : 0);
    }
}

}  // namespace
}  // namespace mr
