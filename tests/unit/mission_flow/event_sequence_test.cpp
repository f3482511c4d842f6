// The event sequence and the script camera: the shot's random types, distances and cue, the
// return blend's wait, the drop-in's end, the idle focus bit, the focus save and restore, and the
// bounded squad search of the drop-in.
#include "game/machine/ee_float.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/flow/story_scene_ee.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/unit/mission_flow/flow_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace mr {
namespace {

using namespace story_ee;
using test::FlowRig;

constexpr std::uint32_t kFree = 0x1C00000;  // room for the marker lists

struct EventSequence : ::testing::Test {
    test::MissionImageBuilder b;
    test::MissionFlowLayout layout = test::prepare_mission_flow(b);
    std::vector<std::int32_t> focus_steps;  // the steps focus_next_group was asked for

    // A rig whose units stand still at known places with clear flag words and commands, with a
    // focus stand-in that never switches and records its calls.
    std::unique_ptr<FlowRig> rig(std::int16_t units = 9) {
        // The count has to reach the builder before FlowRig is made, because the rig's constructor
        // copies b.ram() and imports the World from that copy. Later changes to b do not reach the
        // rig.
        b.unit_count(units);
        auto r = std::make_unique<FlowRig>(b);
        World& w = r->world;
        for (std::size_t i = 0; i < w.units.size(); ++i) {
            w.units[i] = UnitRecord{};
            w.units[i].set<float>(unit_field::kX, 100.0f + 10.0f * static_cast<float>(i));
            w.units[i].set<float>(unit_field::kZ, 50.0f);
            w.units[i].set<std::int16_t>(unit_field::kState, 1);
            w.commands[i] = CommandRecord{};
            // Order kind -1 is what the tests read back as "no order was given", so it must be set
            // here; a zeroed record would hold 0 instead.
            w.commands[i].set<std::int16_t>(command_field::kOrderKind, -1);
            w.aux[i] = AuxRecord{};
        }
        r->sim.routines.focus_next_group = [this](Simulation&, std::int32_t step, std::int32_t, std::int32_t, bool) {
            focus_steps.push_back(step);
            return false;
        };
        SimMemory m = r->mem();
        // All ones read as -1, which marks nothing saved and no cue group yet. A test that wants a
        // shot to take effect has to write kSavedUnit first.
        m.write16(kSavedUnit, 0xFFFF);
        m.write16(kSavedMode, 0xFFFF);
        m.write8(kSavedHud, 0xFF);
        m.write16(kCueGroup, 0xFFFF);
        return r;
    }
};

float degrees_of(float radians) { return radians * 180.0f / 3.14159265f; }

// The type a shot's yaw shows: the offset band of types 2, 3, 4 and 5 (0, +90, -90, +180 with up
// to 25 degrees either way).
int type_of_yaw(float radians) {
    // The half degree beyond the 25 absorbs float rounding. The yaw is compared unwrapped: type 5
    // covers 154.5 to 205.5, so a yaw of -170 would match no band although it points the same way
    // as 190.
    const float d = degrees_of(radians);
    if (std::fabs(d) <= 25.5f) return 2;
    if (d >= 64.5f && d <= 115.5f) return 3;
    if (d >= -115.5f && d <= -64.5f) return 4;
    if (d >= 154.5f && d <= 205.5f) return 5;
    // No case lists -1, so a yaw between the bands fails the caller's set lookup.
    return -1;
}

// The rig leaves kSavedUnit at -1, and that alone must stop the shot. Type 6 would draw random
// numbers, so an unchanged seed shows that the shot ended before choosing a type.
TEST_F(EventSequence, AShotWithoutASavedFocusChangesNothing) {
    auto r = rig();
    r->world.focused_unit = 2;
    r->mem().write16(camera_ee::kCameraMode, 5);
    const std::uint32_t seed = r->sim.seed;
    r->sim.script_camera_shot(3.0f, 9, 1, 0, 6, 2, -1);
    EXPECT_EQ(r->world.focused_unit, 2);
    EXPECT_EQ(r->sim.seed, seed);
    EXPECT_EQ(r->mem().read32(kEventState), 0u);
    EXPECT_EQ(r->mem().read16(camera_ee::kCameraMode), 5u);
    EXPECT_EQ(r->mem().read_float(camera_ee::kDistance), 0.0f);
}

TEST_F(EventSequence, RandomShotTypesDrawOnceThenAgainForTheYaw) {
    struct Case {
        std::int32_t type;
        std::set<int> types;
    };
    for (const Case& c : {Case{6, {2, 3, 4}}, Case{7, {3, 4}}, Case{1, {2, 3, 4, 5}}}) {
        SCOPED_TRACE(c.type);
        auto r = rig();
        std::set<int> seen;
        // One shot per seed, 199 in all. The set check after the loop needs each allowed type to
        // turn up at least once among them.
        for (std::uint32_t seed = 1; seed < 200; ++seed) {
            // Written again before each shot, since a shot without a saved unit does nothing and
            // would draw no numbers.
            r->mem().write16(kSavedUnit, 0);
            // A draw turns the seed into seed * 7 + 5, and the draws worked out in these tests use
            // its upper 16 bits. Plain seeds up to 199 would stay below 65536 after two draws (199
            // gives 1398, then 9791), so those bits would be 0 for each of them. The
            // multiplication wraps modulo 2^32 and fills them.
            r->sim.seed = seed * 2654435761u;
            const std::uint32_t draws = r->sim.draw_count;
            r->sim.script_camera_shot(3.0f, 1, 1, 1, c.type, 7, -1);
            // Exactly two draws: the first picks the type, the second the yaw within that type's
            // band. Another draw would shift the random numbers of whatever runs next.
            ASSERT_EQ(r->sim.draw_count - draws, 2u);
            const int t = type_of_yaw(r->mem().read_float(camera_ee::kYaw));
            ASSERT_TRUE(c.types.count(t)) << "seed " << seed << " gave " << t;
            seen.insert(t);
        }
        // The assertion in the loop rejects types outside the set; this equality also fails when
        // an allowed type is never chosen.
        EXPECT_EQ(seen, c.types);
    }
}

TEST_F(EventSequence, ShotDistancesByPitchKind) {
    struct Case {
        std::int32_t kind;
        float x;
        float distance;
    };
    // The pitch kind sets the distance together with x: at x 0.5, kind 4 gives 25, kind 2 gives 8
    // and kind 7 gives 5. Within kind 4, a larger x moves the camera out from 25 to 60 and 170.
    const Case cases[] = {
        {4, 0.5f, 25.0f}, {4, 6.0f, 60.0f}, {4, 30.0f, 170.0f}, {2, 0.5f, 8.0f},  {2, 10.0f, 35.0f},
        {3, 0.2f, 8.0f},  {1, 20.0f, 200.0f}, {1, 50.0f, 350.0f}, {7, 0.5f, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " x " << c.x);
        auto r = rig();
        r->mem().write16(kSavedUnit, 0);
        // Group 1, member 2 is unit 3 * 1 + 2 = 5, the unit expected in focus below.
        r->sim.script_camera_shot(c.x, 1, 2, 0, 10, c.kind, -1);
        EXPECT_EQ(r->mem().read_float(camera_ee::kDistance), c.distance);
        EXPECT_EQ(r->world.focused_unit, 5);
        EXPECT_EQ(r->mem().read32(kEventState), 1u);
        EXPECT_EQ(r->mem().read32(kEventStep), 1u);
        EXPECT_EQ(r->mem().read8(flow_ee::kHudHide), 6);
    }
}

TEST_F(EventSequence, OnlyEnemyGroupsSoundTheCueAndPlaceMarkers) {
    // Thirty units make ten groups of three, so that units 22 and 25, the second members of groups
    // 7 and 8, exist.
    auto r = rig(30);
    SimMemory m = r->mem();
    const std::uint32_t list0 = kFree;
    const std::uint32_t map1 = kFree + 0x400;
    const std::uint32_t list1 = kFree + 0x800;
    m.write32(kMarkerList0, list0);
    m.write32(kMarkerMap1, map1);
    // The two marker kinds are reached differently: kind 0 has a direct list pointer and its scale
    // and origin in separate words, while kind 1's map record holds both its list pointer and its
    // scale.
    m.write32(map1 + marker::kMapList, list1);
    m.write_float(map1 + marker::kMapScale, 2.0f);
    m.write_float(kMap0Scale, 0.5f);
    m.write_float(kMap0X, 30.0f);
    m.write_float(kMap0Y, 40.0f);
    m.write32(kMarkerValue, 0xABCD1234u);
    m.write32(ee_sound::kEffectsEnable, 1);
    m.write32(ee_sound::kEffectTable, 200);
    for (const std::uint32_t list : {list0, list1}) {
        // Three entries with the first one taken: the first marker has to land in entry 1, and
        // entry 2 stays free to show whether a second marker is placed.
        m.write16(list + marker::kCount, 3);
        m.write8(list + marker::kInUse, 1);  // entry 0 taken, entry 1 free
    }
    // The fractions show that coordinates are cut toward zero before the scaling: 123.7 becomes
    // 123 and then 12.3, and -47.9 becomes -47 and then 4.7 with the sign turned. Rounding down
    // would give 4.8 and miss the expected values.
    r->world.units[3 * 8 + 1].set<float>(unit_field::kX, 123.7f);
    r->world.units[3 * 8 + 1].set<float>(unit_field::kZ, -47.9f);
    // Unit 22 gets the same record as unit 25, so only the group number can explain why one shot
    // marks the map and the other does not.
    r->world.units[3 * 7 + 1] = r->world.units[3 * 8 + 1];

    const auto entry = [&](std::uint32_t list) { return list + marker::kEntrySize; };
    // Each call saves a focus again so that the shot takes effect, and empties the requests so
    // that a check sees only this shot's sounds.
    const auto shot = [&](std::int32_t g) {
        m.write16(kSavedUnit, 0);
        r->sim.sound_requests.clear();
        r->sim.script_camera_shot(3.0f, g, 1, 1, 10, 7, -1);
    };
    shot(7);
    EXPECT_EQ(m.read8(entry(list0) + marker::kInUse), 0);
    EXPECT_EQ(m.read8(entry(list1) + marker::kInUse), 0);
    EXPECT_EQ(static_cast<std::int16_t>(m.read16(kCueGroup)), -1);
    EXPECT_TRUE(r->sim.sound_requests.empty());

    shot(8);
    EXPECT_EQ(m.read16(kCueGroup), 8u);
    // This has to be an ASSERT: calling front() on an empty container in the next line would be
    // undefined.
    ASSERT_FALSE(r->sim.sound_requests.empty());
    EXPECT_EQ(r->sim.sound_requests.front().id, 95u);
    // Kind 0: 30 + 12.3 x 0.5 and 40 + 160 + 4.7 x 0.5; kind 1: 12.3 x 2 + 200 and 466 + 4.7 x 2.
    EXPECT_EQ(m.read8(entry(list0) + marker::kInUse), 1);
    EXPECT_FLOAT_EQ(m.read_float(entry(list0) + marker::kScreenX), 36.15f);
    EXPECT_FLOAT_EQ(m.read_float(entry(list0) + marker::kScreenY), 202.35f);
    EXPECT_FLOAT_EQ(m.read_float(entry(list1) + marker::kScreenX), 224.6f);
    EXPECT_FLOAT_EQ(m.read_float(entry(list1) + marker::kScreenY), 475.4f);
    EXPECT_EQ(m.read32(entry(list0) + marker::kValue), 0xABCD1234u);
    EXPECT_EQ(m.read8(entry(list1) + marker::kColour), 176);
    EXPECT_EQ(m.read8(entry(list1) + marker::kColour + 2), 32);

    // The same group again: no second cue, no second marker.
    shot(8);
    EXPECT_TRUE(r->sim.sound_requests.empty());
    // This is entry 2, which was free and inside the count of 3, so a second marker would have had
    // room here.
    EXPECT_EQ(m.read8(entry(list0) + marker::kEntrySize + marker::kInUse), 0);
}

TEST_F(EventSequence, TheReturnBlendWaitsForAFullWeight) {
    auto r = rig();
    SimMemory m = r->mem();
    // State 1 with step 7 puts the sequence straight into the return blend, without playing the
    // steps before it.
    m.write32(kEventState, 1);
    m.write32(kEventStep, 7);
    m.write_float(flow_ee::kCameraBlend, 0.5f);
    event_sequence(r->sim);
    EXPECT_EQ(m.read32(kEventStep), 7u);
    EXPECT_EQ(m.read8(flow_ee::kHudHide), 7);
    m.write_float(flow_ee::kCameraBlend, 1.0f);
    event_sequence(r->sim);
    // The step word is read as unsigned, so the finished value -1 arrives as 0xFFFFFFFF and needs
    // the cast.
    EXPECT_EQ(static_cast<std::int32_t>(m.read32(kEventStep)), -1);
    EXPECT_EQ(m.read8(flow_ee::kHudHide), 0);
}

TEST_F(EventSequence, TheDropInEndsOnlyOnceTheLeaderHasLanded) {
    struct Case {
        std::int16_t leader_status;
        bool done;
    };
    // Statuses 1, 20, 21 and 22 keep the drop-in going, while 0 and 5 end it.
    for (const Case& c : {Case{1, false}, Case{20, false}, Case{21, false}, Case{22, false}, Case{0, true},
                          Case{5, true}}) {
        SCOPED_TRACE(c.leader_status);
        auto r = rig();
        r->world.aux[0].set<std::int16_t>(aux_field::kStatus, c.leader_status);
        // Both other members stay at 22 in each case. The drop-in still ends for leader status 0
        // or 5, so it does not wait for them.
        r->world.aux[1].set<std::int16_t>(aux_field::kStatus, 22);
        r->world.aux[2].set<std::int16_t>(aux_field::kStatus, 22);
        MissionSystems ms(r->sim);
        EXPECT_EQ(ms.drop_in_step(), c.done);
        // The driven bit is set whether or not this step ends the drop-in.
        EXPECT_NE(r->world.units[0].get<std::uint64_t>(unit_field::kFlagsA) & kDrivenBit, 0u);
    }
}

TEST_F(EventSequence, ADropInWithNoSquadToFocusStillEnds) {
    auto r = rig();
    // Unit 4 is no leader (4 = 3 * 1 + 1), so the focus has to move to end at unit 0. The rig's
    // cleared aux records give the leader status 0, which counts as landed, so the first step
    // already ends.
    r->world.focused_unit = 4;
    MissionSystems ms(r->sim);
    EXPECT_TRUE(ms.drop_in_step());
    EXPECT_EQ(r->world.focused_unit, 0);
    // first_leader's step 0 (unit 0 leads a squad), then the search for a squad to focus, which
    // gives up after step 3.
    EXPECT_EQ(focus_steps, (std::vector<std::int32_t>{0, 0, 1, 2, 3}));
}

TEST_F(EventSequence, WhileIdleOnlyTheFocusedUnitIsDriven) {
    // The focus is compared as the full unsigned word: 0x8002 is 32770 and matches no unit.
    // Masking off the top bit would wrongly drive unit 2.
    for (const std::uint16_t focus : {std::uint16_t{2}, std::uint16_t{0x8002}}) {
        SCOPED_TRACE(focus);
        auto r = rig();
        // Each unit starts driven, so losing the bit is visible, and bit 0 is set to show that the
        // other flags survive.
        for (auto& u : r->world.units) u.set<std::uint64_t>(unit_field::kFlagsA, kDrivenBit | 1);
        r->world.focused_unit = focus;
        event_sequence(r->sim);
        for (std::int32_t i = 0; i < r->world.unit_count; ++i) {
            const auto flags = r->world.units[static_cast<std::size_t>(i)].get<std::uint64_t>(unit_field::kFlagsA);
            EXPECT_EQ(flags & kDrivenBit, i == focus ? kDrivenBit : 0u) << i;
            EXPECT_EQ(flags & 1, 1u);
        }
    }
}

TEST_F(EventSequence, FocusSaveKeepsTheFirstSaveAndRestoreGivesItBack) {
    auto r = rig();
    SimMemory m = r->mem();
    // With nothing saved, the restore reports false.
    EXPECT_FALSE(r->sim.focus_restore(true));
    r->world.focused_unit = 4;
    m.write16(camera_ee::kCameraMode, 3);
    m.write8(flow_ee::kHudHide, 2);
    r->sim.focus_save();
    r->world.focused_unit = 7;
    m.write16(camera_ee::kCameraMode, 8);
    m.write8(flow_ee::kHudHide, 6);
    r->sim.focus_save();  // already saved: no change
    EXPECT_EQ(m.read16(kSavedUnit), 4u);
    EXPECT_EQ(m.read16(kSavedMode), 3u);
    EXPECT_EQ(m.read8(kSavedHud), 2);

    // Without the flag, the unit and the mode come back but the HUD byte keeps its 6. The save is
    // still there afterwards, so the second restore succeeds too.
    EXPECT_TRUE(r->sim.focus_restore(false));
    EXPECT_EQ(r->world.focused_unit, 4);
    EXPECT_EQ(m.read16(camera_ee::kCameraMode), 3u);
    EXPECT_EQ(m.read8(flow_ee::kHudHide), 6);
    EXPECT_TRUE(r->sim.focus_restore(true));
    // Restoring with the flag leaves 0 here, not the 2 that was in place at the first save.
    EXPECT_EQ(m.read8(flow_ee::kHudHide), 0);
}

TEST_F(EventSequence, TheFreezeStopsTheUnitsByTheirActionState) {
    // Unit i stands in state kStates[i]; the freeze orders the moving ones to stand where they are
    // (order kind 1), a unit in state 20 to go on with 21, and leaves the others' orders.
    constexpr std::int16_t kStates[] = {3, 4, 8, 9, 11, 12, 19, 20, 21, 54, 55, 57, 58, 76, 77, 78};
    // Entry i belongs to kStates[i], so the two arrays must be edited together. The states sit on
    // both sides of each edge: 4 to 8, 12 to 19, 55 to 57 and 77 get order 1, while neighbours
    // such as 3, 9, 54 and 78 keep -1.
    constexpr std::int16_t kOrders[] = {-1, 1, 1, -1, -1, 1, 1, 21, -1, -1, 1, 1, -1, -1, 1, -1};
    auto r = rig(16);
    for (std::size_t i = 0; i < 16; ++i) {
        r->world.units[i].set<std::int16_t>(unit_field::kState, kStates[i]);
        // 0x15 has bits 0, 2 and 4 set. The expected 0x18 means that bits 0 and 2 are cleared, bit
        // 3 is added and bit 4 is kept, whatever the unit's state.
        r->world.commands[i].set<std::uint32_t>(command_field::kBits, 0x15);
    }
    MissionSystems(r->sim).freeze_step();
    for (std::size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(kStates[i]);
        EXPECT_EQ(r->world.commands[i].s16(command_field::kOrderKind), kOrders[i]);
        EXPECT_EQ(r->world.commands[i].u32(command_field::kBits), 0x18u);
        EXPECT_NE(r->world.units[i].get<std::uint64_t>(unit_field::kFlagsA) & kDrivenBit, 0u);
    }
}

TEST_F(EventSequence, TheDropInStartsItsTimerByTheSquadsLanding) {
    struct Case {
        std::uint16_t landing;  // the first squad's GroupRecord +0
        std::uint32_t timer;
    };
    for (const Case c : {Case{1, 110}, Case{2, 0}, Case{3, 0}, Case{0, 77}, Case{4, 77}}) {
        SCOPED_TRACE(c.landing);
        auto r = rig();
        r->world.groups.at(0).set<std::uint16_t>(0, c.landing);
        // 77 is a value the start does not write itself, so it tells "timer left alone" (landings
        // 0 and 4) from "timer set to 0" (landings 2 and 3).
        r->mem().write32(kDropInTimer, 77);
        MissionSystems(r->sim).drop_in_start();
        EXPECT_EQ(r->mem().read32(kDropInTimer), c.timer);
    }
}

TEST_F(EventSequence, TheDropInsSecondMemberStandsUpAfter20Frames) {
    // With a frame delta of 1 the timer goes 18 to 19, still too early, and 19 to 20, where member
    // 1 gets order 21. The comparison uses the timer after it was advanced.
    for (const std::uint32_t before : {18u, 19u}) {
        SCOPED_TRACE(before);
        auto r = rig();
        r->world.frame_delta = 1;
        r->mem().write32(kDropInTimer, before);
        // Leader status 22 keeps the drop-in running, so the step returns false and only the
        // second member's order can differ between the cases.
        r->world.aux[0].set<std::int16_t>(aux_field::kStatus, 22);
        r->world.aux[1].set<std::int16_t>(aux_field::kStatus, 20);
        r->world.aux[2].set<std::int16_t>(aux_field::kStatus, 22);
        EXPECT_FALSE(MissionSystems(r->sim).drop_in_step());
        EXPECT_EQ(r->mem().read32(kDropInTimer), before + 1);
        EXPECT_EQ(r->world.commands[1].s16(command_field::kOrderKind), before + 1 >= 20 ? 21 : -1);
        EXPECT_EQ(r->world.commands[0].s16(command_field::kOrderKind), -1);
    }
}

TEST_F(EventSequence, TheFirstLeaderIsTheFirstSquadLeaderTheFocusReaches) {
    auto r = rig();
    // The focus steps reach unit 4 (a second member), then unit 6 (a leader).
    r->sim.routines.focus_next_group = [](Simulation& sim, std::int32_t step, std::int32_t, std::int32_t, bool) {
        sim.world().focused_unit = static_cast<std::uint16_t>(step == 0 ? 4 : 6);
        return true;
    };
    r->world.focused_unit = 2;
    EXPECT_EQ(MissionSystems(r->sim).first_leader(0), 6);
    EXPECT_EQ(r->world.focused_unit, 2) << "the focus is put back";
}

TEST_F(EventSequence, TheSceneCameraTurnsUpTo60DegreesEitherWay) {
    struct Case {
        std::uint32_t seed;
        float yaw;  // the offset from the unit: ((new seed >> 16) mod 121 - 60) degrees
    };
    // New seeds 5 (0: -60 degrees) and 0x00780003 (120: +60 degrees).
    for (const Case c : {Case{0, -1.0471976f}, Case{1123474, 1.0471976f}}) {
        SCOPED_TRACE(c.seed);
        auto r = rig();
        r->world.focused_unit = 0;
        // With the unit facing 0, the camera's yaw equals the drawn offset.
        r->world.units[0].set<float>(unit_field::kYaw, 0.0f);
        r->mem().write32(kEventState, 1);
        r->mem().write32(kEventStep, 2);
        r->sim.seed = c.seed;
        event_sequence(r->sim);
        EXPECT_EQ(r->mem().read16(camera_ee::kCameraMode), 7u);
        EXPECT_FLOAT_EQ(r->mem().read_float(camera_ee::kYaw), c.yaw);
        EXPECT_EQ(r->mem().read_float(camera_ee::kDistance), 20.0f);
    }
}

TEST_F(EventSequence, HoldingAUnitStopsItByItsStatus) {
    auto r = rig();
    for (const std::int16_t status : {2, 3, 4, 5, 8, 9}) {
        SCOPED_TRACE(status);
        const std::size_t u = 4;
        r->world.aux[u].set<std::int16_t>(aux_field::kStatus, status);
        // One rig serves all statuses, so the command is rebuilt each time; otherwise the order
        // given for status 4 would still be there for status 9.
        r->world.commands[u] = CommandRecord{};
        r->world.commands[u].set<std::int16_t>(command_field::kOrderKind, -1);
        r->world.commands[u].set<std::uint32_t>(command_field::kBits, 0x17);
        r->world.commands[u].set<std::uint8_t>(command_field::kAwareness + 1, 9);
        r->world.commands[u].set<std::int16_t>(command_field::kTarget, 12);
        r->sim.event_hold_unit(4);
        const CommandRecord& c = r->world.commands[u];
        // The hold clears the low three bits of 0x17 and keeps bit 4, giving 0x10. Status 3 also
        // gets bit 3, hence 0x18.
        EXPECT_EQ(c.u32(command_field::kBits), status == 3 ? 0x18u : 0x10u);
        EXPECT_EQ(c.u8(command_field::kAwareness + 1), 0);
        EXPECT_EQ(c.s16(command_field::kTarget), -1);
        EXPECT_EQ(c.s16(command_field::kOrderKind), status >= 4 && status <= 8 ? 1 : -1);
        EXPECT_NE(r->world.units[u].get<std::uint64_t>(unit_field::kFlagsA) & kHeldBit, 0u);
        EXPECT_NE(r->world.aux[u].u32(aux_field::kFlags) & kAuxHeld, 0u);
    }
    r->sim.event_sequence_clear();
    EXPECT_EQ(r->world.units[4].get<std::uint64_t>(unit_field::kFlagsA) & kHeldBit, 0u);
    EXPECT_EQ(static_cast<std::int32_t>(r->mem().read32(kEventStep)), -1);
    EXPECT_EQ(r->mem().read32(kEventState), 0u);
}

// The return blend hands the camera back in the mode of the camera option (bit 9: mode 4, else 2).
TEST_F(EventSequence, TheReturnBlendHandsBackInTheOptionsMode) {
    for (const bool bit9 : {false, true}) {
        SCOPED_TRACE(bit9);
        auto r = rig();
        SimMemory m = r->mem();
        m.write32(kOptionBits, bit9 ? 1u << 9 : 0u);
        // Mode 7 is neither possible result, so both cases need the blend's end to write the mode.
        m.write16(camera_ee::kCameraMode, 7);
        m.write32(kEventState, 1);
        m.write32(kEventStep, 7);
        m.write_float(flow_ee::kCameraBlend, 1.0f);
        event_sequence(r->sim);
        EXPECT_EQ(m.read16(camera_ee::kCameraMode), bit9 ? 4u : 2u);
    }
}

// The scene camera of modes 12 and 29 drifts on (sub-state 3); in other modes it stands.
TEST_F(EventSequence, TheSceneCameraDriftsInModes12And29) {
    for (const std::uint8_t mode : {12, 29, 10}) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto r = rig();
        r->mode(mode);
        r->mem().write32(kEventState, 1);
        r->mem().write32(kEventStep, 2);
        event_sequence(r->sim);
        EXPECT_EQ(r->mem().read32(kEventStep), mode == 10 ? 2u : 3u);
    }
}

// The end of a sequence releases every unit it held, the last one included.
TEST_F(EventSequence, TheSequencesEndReleasesEveryUnit) {
    auto r = rig();
    // The default rig has nine units, so index 8 in the loop below is the last one held.
    MissionSystems(r->sim).hold_all();
    r->sim.event_sequence_clear();
    for (std::size_t u = 0; u < 9; ++u)
        EXPECT_EQ(r->world.units[u].get<std::uint64_t>(unit_field::kFlagsA) & kHeldBit, 0u) << u;
}

// A saved camera mode of 0 is a mode like any other: the restore enters it again.
TEST_F(EventSequence, ARestoreGivesBackCameraMode0) {
    auto r = rig();
    SimMemory m = r->mem();
    // The empty mark is 0xFFFF, not 0, so a test for a nonzero saved mode would skip this restore
    // and leave mode 8 in place.
    m.write16(camera_ee::kCameraMode, 0);
    r->sim.focus_save();
    m.write16(camera_ee::kCameraMode, 8);
    EXPECT_TRUE(r->sim.focus_restore(true));
    EXPECT_EQ(m.read16(camera_ee::kCameraMode), 0u);
}

// A focus save while no unit is saved keeps a camera mode that is saved already.
TEST_F(EventSequence, FocusSaveKeepsAModeAlreadySaved) {
    auto r = rig();
    SimMemory m = r->mem();
    // Only the mode word is filled; the saved unit is still -1 from the rig. The mode therefore
    // needs its own check and cannot rely on the unit word to tell whether something is saved.
    m.write16(kSavedMode, 3);
    m.write16(camera_ee::kCameraMode, 8);
    r->sim.focus_save();
    EXPECT_EQ(m.read16(kSavedMode), 3u);
}

}  // namespace
}  // namespace mr
