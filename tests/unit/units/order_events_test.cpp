// Order events, devices and sensor events: which leader orders and devices the order event bits
// raise, what the draws gate, where a device unit is placed, and what a sensor event files.
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/units/order_events.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

namespace mr {
namespace {
using namespace unit_field;
using test::flag_bit;
using test::MissionImageBuilder;
using test::StageMap;
using test::UnitRig;

// Address in the emulated memory image picked for these tests. The rig stores it in a pointer word
// so that the code under test can find the array.
constexpr std::uint32_t kItemIds = 0x01FA0000;   // s16 current item id per squad
constexpr std::uint32_t kSquadBytes = 0x01FA0100;  // a byte per group
// Byte offset of the s16 cooldown in a group record. It falls by the frame step on each call and
// is set to 480 when the lock breaker goes off.
constexpr std::size_t kCooldown = 0x10;

// 30 units in 10 groups, frame step 2. Leader 3 (squad 1, type 3) has action target 27 at 100
// units; the chain range is 120.
struct OrderRig {
    // Builds a world in which leader 3 meets the conditions for the order bits: its target stands
    // 100 units away along z, inside the chain range of 120 and the lock breaker's 150. A test
    // then spoils one condition at a time and reads back the order, the cooldown and the number of
    // draws.
    explicit OrderRig(const std::function<void(MissionImageBuilder&)>& more = {})
        : rig(30, [&](MissionImageBuilder& b, StageMap&) {
              b.group_count(10).frame_delta(2).focused_unit(0);
              b.put_float(order_ee::kChainRange, 120.0f);
              // These two words hold the addresses of the item id and squad byte arrays, so both
              // must be set before sensor events are run.
              b.put32(0x3A853C, kItemIds).put32(0x3A8504, kSquadBytes);
              // 0x55 is a nonzero marker: a filed event clears its squad's byte to 0, while an
              // untouched byte still reads 0x55.
              for (std::uint32_t g = 0; g < 10; ++g) b.put8(kSquadBytes + g, 0x55);
              // Runs last so that a test can override the defaults above, as the goal point test
              // does when it makes unit 3 the focused unit.
              if (more) more(b);
          }) {
        rig.place(3, 3, 100.0f, 100.0f);
        rig.place(27, 3, 100.0f, 200.0f);
        rig.unit(3).set<std::int16_t>(kCheckedTarget, 27);
    }
    // The systems object is rebuilt for each call. Everything the tests inspect lives in the
    // simulation and the world, so results survive it.
    void events(int unit, std::int32_t bits, std::int32_t chance, std::int32_t gate) {
        UnitSystems u(*rig.sim);
        order_events(u, unit, bits, chance, gate);
    }
    // Reads -1 while no order is pending.
    std::int16_t order(int unit = 3) { return rig.command(unit).s16(command_field::kOrderKind); }
    std::int16_t cooldown(int squad = 1) { return rig.world.groups.at(static_cast<std::size_t>(squad)).s16(kCooldown); }
    void set_cooldown(std::int16_t v, int squad = 1) {
        rig.world.groups.at(static_cast<std::size_t>(squad)).set<std::int16_t>(kCooldown, v);
    }
    // Running total of random draws. Tests compare it before and after a call, because an extra or
    // missing draw would shift every later random result even when the order comes out right.
    std::uint32_t draws() const { return rig.sim->draw_count; }
    // The lock breaker asks for the glare on the squad's member when it goes off.
    bool lock_breaker_used() const { return rig.sim->memory().read16(flow_ee::kGlareRequest) == 1; }
    UnitRig rig;
};

TEST(OrderEvents, NonLeaderChangesNothingAndDrawsNothing) {
    OrderRig f;
    f.rig.world.groups.at(1).set<std::int16_t>(0, 3);
    // Unit 4 gets the same position and target as leader 3, so its place in the squad is what
    // keeps it from acting.
    f.rig.place(4, 3, 100.0f, 100.0f);
    f.rig.unit(4).set<std::int16_t>(kCheckedTarget, 27);
    f.set_cooldown(0);
    f.set_cooldown(0, 1);
    const std::uint32_t before = f.draws();
    // 0x3C raises the chain bit 4, the lock breaker bit 8 and both lobbed round bits, 0x10 and
    // 0x20, in one call.
    f.events(4, 0x3C, 100, 0);
    EXPECT_EQ(f.draws(), before);
    EXPECT_EQ(f.cooldown(1), 0);
    EXPECT_EQ(f.order(4), -1);
    EXPECT_FALSE(f.lock_breaker_used());
}

// The cooldown drops by the frame step of 2 and the device is considered once the result is below
// 0: 10 becomes 8, 2 becomes 0 and waits, 1 becomes -1 and goes on. From there a missing, distant
// or affected target ends the attempt without a draw, and a failed attempt leaves the cooldown at
// 0, not negative. Success sets it to 480.
TEST(OrderEvents, LockBreakingDeviceCooldownAndGate) {
    struct Case {
        const char* name;
        std::int16_t cooldown;
        std::int16_t target;
        // The leader stands at z 100, so 250 is exactly 150 away and still accepted, while 300 is
        // 200 away and refused.
        float target_z;
        std::uint64_t target_flags_a;
        // The roll passes when it is at most the chance. Rolls end at 50, so a chance of 50 passes
        // with any seed and -1 fails with any seed.
        std::int32_t chance;
        std::int16_t cooldown_after;
        std::uint32_t draws;
        std::uint64_t used;
        std::uint32_t seed = 0;
    };
    // Seed 468114: the draw's value is 50, the highest of 0..50 (0 modulo 50).
    const Case cases[] = {
        {"cooldown still positive: counts down only", 10, 27, 200.0f, 0, 100, 8, 0, 0},
        {"cooldown reaches 0: not yet below", 2, 27, 200.0f, 0, 100, 0, 0, 0},
        {"cooldown runs out: draw, used", 1, 27, 200.0f, 0, 50, 480, 1, 1},
        {"no action target: stays 0 without a draw", 0, -1, 200.0f, 0, 100, 0, 0, 0},
        {"target beyond 150", 0, 27, 300.0f, 0, 100, 0, 0, 0},
        {"target with a timed effect", 0, 27, 200.0f, flag_bit(48), 100, 0, 0, 0},
        {"weapon-disabled target still counts", 0, 27, 200.0f, flag_bit(47), 50, 480, 1, 1},
        {"negative chance never passes", 0, 27, 200.0f, 0, -1, 0, 1, 0},
        {"target exactly 150 away", 0, 27, 250.0f, 0, 50, 480, 1, 1},
        {"a roll of 50 passes a chance of 50", 0, 27, 200.0f, 0, 50, 480, 1, 1, 468114},
        {"a roll of 50 fails a chance of 49", 0, 27, 200.0f, 0, 49, 0, 1, 0, 468114},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderRig f;
        f.rig.world.groups.at(1).set<std::int16_t>(0, 3);  // members: the lock breaker finds leader 3
        f.set_cooldown(c.cooldown);
        f.rig.unit(3).set<std::int16_t>(kCheckedTarget, c.target);
        f.rig.unit(27).set<float>(kZ, c.target_z);
        f.rig.unit(27).set<std::uint64_t>(kFlagsA, c.target_flags_a);
        // Must be set before the call, since the boundary rows depend on the first draw coming
        // from this seed.
        f.rig.sim->seed = c.seed;
        const std::uint32_t before = f.draws();
        f.events(3, 8, c.chance, 0);
        EXPECT_EQ(f.cooldown(), c.cooldown_after);
        EXPECT_EQ(f.draws() - before, c.draws);
        EXPECT_EQ(f.lock_breaker_used(), c.used != 0);
    }
}

// Range is tested first, then a draw is made, then the gate is read as a signed byte. A gate of
// 0x80 is therefore -128 and blocks the order, yet the draw is still spent; at 150 units the chain
// range of 120 fails and nothing is drawn.
TEST(OrderEvents, ChainOrderDrawsBeforeTheGateAndFollowsTheType) {
    struct Case {
        const char* name;
        std::uint32_t type_word;
        std::int32_t gate;
        float target_z;
        std::uint32_t draws;
        std::int16_t order;
    };
    const Case cases[] = {
        {"gate open", 20, 0, 200.0f, 1, 0x4A},
        {"type word 21", 21, 5, 200.0f, 1, 0x4B},
        {"negative gate: draw, no order", 21, -1, 200.0f, 1, -1},
        {"gate byte 0x80 is negative", 21, 0x80, 200.0f, 1, -1},
        {"out of chain range", 21, 0, 250.0f, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The word at offset 0x6C of the type data picks the order kind: 20 gives 0x4A and 21
        // gives 0x4B.
        OrderRig f([&](MissionImageBuilder& b) { test::set_type_word(b, 3, 0x6C, c.type_word); });
        f.rig.unit(27).set<float>(kZ, c.target_z);
        const std::uint32_t before = f.draws();
        // The chance is 0 in every row, so range and gate are what separate an order from none
        // here.
        f.events(3, 4, 0, c.gate);
        EXPECT_EQ(f.draws() - before, c.draws);
        EXPECT_EQ(f.order(), c.order);
    }
}

// Bit 0x10 issues order 13 and bit 0x20 order 14, each with its own draw. With both raised there
// are two draws and the later order, 14, replaces 13. The chance is taken as a signed byte, so
// 0x80 is -128 and 0xFB is -5; both fail but still use up a draw.
TEST(OrderEvents, LobbedRoundOrdersByChance) {
    struct Case {
        std::int32_t bits;
        std::int32_t chance;  // the skill byte: above 127 it is negative
        std::int16_t order;
        std::uint32_t draws;
        std::uint32_t seed = 0;
    };
    // Seed 374491: the draw's value is 40, the highest of 0..40 (40 modulo 41).
    const Case cases[] = {{0x10, 40, 13, 1},         {0x20, 40, 14, 1},          {0x30, 40, 14, 2},
                          {0x10, -1, -1, 1},         {0x20, -5, -1, 1},          {0x10, 0x80, -1, 1},
                          {0x20, 0xFB, -1, 1},       {0x10, 40, 13, 1, 374491},  {0x10, 39, -1, 1, 374491}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " chance " << c.chance << " seed " << c.seed);
        OrderRig f;
        f.rig.sim->seed = c.seed;
        const std::uint32_t before = f.draws();
        f.events(3, c.bits, c.chance, 0);
        EXPECT_EQ(f.order(), c.order);
        EXPECT_EQ(f.draws() - before, c.draws);
    }
    // A target whose weapon is blocked (bit 47) or under a timed effect (bits 48, 49) draws nothing.
    for (const int bit : {47, 48, 49}) {
        SCOPED_TRACE(bit);
        OrderRig f;
        f.rig.unit(27).set<std::uint64_t>(kFlagsA, flag_bit(bit));
        const std::uint32_t before = f.draws();
        // 0x34 raises the chain bit and both lobbed round bits. The lock breaker bit 8 is left out
        // because it follows another rule: a target with bit 47 still counts for it.
        f.events(3, 0x34, 100, 0);
        EXPECT_EQ(f.draws(), before);
        EXPECT_EQ(f.order(), -1);
    }
}

// The issued order: kind and a goal 10 units ahead along the unit's yaw plus turret offset, or the
// camera yaw for the focused unit; order kind 1 pending is left alone.
TEST(OrderEvents, IssuedOrderGoalPoint) {
    // The camera yaw is a quarter turn here too, but unit 0 is the focused unit, so unit 3 must
    // ignore it.
    OrderRig f([](MissionImageBuilder& b) { b.put_float(0x310924, 1.5707964f); });
    f.rig.unit(3).set<float>(kYaw, 1.0f);
    // Yaw 1 plus offset -1 gives heading 0, straight along +z. The goal is then (100, 110), stored
    // in sixteenths as 1600 and 1760.
    f.rig.unit(3).set<float>(kYawGoal, -1.0f);
    f.events(3, 0x10, 40, 0);
    EXPECT_EQ(f.order(), 13);
    EXPECT_EQ(f.rig.command(3).s32(command_field::kGoalX), 1600);
    EXPECT_EQ(f.rig.command(3).s32(command_field::kGoalZ), 1760);

    // With unit 3 focused, the quarter turn of the camera points along +x, so the goal is (110,
    // 100), or 1760 and 1600. The tolerance of 1 absorbs rounding, as the float angle is not
    // exactly a right angle.
    OrderRig g([](MissionImageBuilder& b) { b.put_float(0x310924, 1.5707964f).focused_unit(3); });
    g.events(3, 0x10, 40, 0);
    EXPECT_NEAR(g.rig.command(3).s32(command_field::kGoalX), 1760, 1);
    EXPECT_NEAR(g.rig.command(3).s32(command_field::kGoalZ), 1600, 1);

    OrderRig h;
    // A pending kind 1 must survive, and the goal must stay at 0, so the refusal covers the whole
    // order and not just its kind.
    h.rig.command(3).set<std::int16_t>(command_field::kOrderKind, 1);
    h.events(3, 0x10, 40, 0);
    EXPECT_EQ(h.order(), 1);
    EXPECT_EQ(h.rig.command(3).s32(command_field::kGoalX), 0);
}

// Codes 14 to 18 each select a state, and not in rising order. Codes 13 and 19, just outside that
// range, leave state 9 as it was, but the unit is still moved, its sub-state cleared and its hit
// points set to 1.
TEST(DeviceUse, PlacesTheSquadsDeviceUnitByCode) {
    struct Case {
        std::int32_t code;
        std::int16_t state;
    };
    const Case cases[] = {{14, 70}, {15, 71}, {16, 72}, {17, 69}, {18, 68}, {13, 9}, {19, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        OrderRig f;
        f.rig.place(22, 9, 0.0f, 0.0f);
        f.rig.unit(22).set<std::int16_t>(kSubState, 4);
        f.rig.unit(22).set<std::int8_t>(kHitPoints, 0);
        // A height unlike the default shows that placement changes x and z and leaves y alone.
        f.rig.unit(22).set<float>(kY, 7.0f);
        UnitSystems u(*f.rig.sim);
        // The user need not be the leader: unit 4 is the second member of squad 1, which owns
        // units 3 to 5.
        device_use(u, 4, c.code);  // squad 1: device unit 22
        const UnitRecord& d = f.rig.unit(22);
        EXPECT_EQ(d.s16(kState), c.state);
        EXPECT_EQ(d.s16(kSubState), 0);
        EXPECT_EQ(d.s8(kHitPoints), 1);
        EXPECT_EQ(d.f32(kY), 7.0f);
        // Yaw 0 and a zero offset: 10 units along +z.
        EXPECT_NEAR(d.f32(kX), f.rig.unit(4).f32(kX), 1e-3);
        EXPECT_NEAR(d.f32(kZ), f.rig.unit(4).f32(kZ) + 10.0f, 1e-3);
    }
}

// The device lies 10 units from the unit along its yaw less the image's offset (0.5 here).
TEST(DeviceUse, PlacementTurnsByTheImagesOffset) {
    OrderRig f([](MissionImageBuilder& b) { b.put_double(order_ee::kDeviceYaw, 0.5); });
    // The heading is 1.25 - 0.5 = 0.75, with sine giving the x step and cosine the z step. An
    // offset added by mistake would give 1.75 and miss both checks.
    f.rig.unit(4).set<float>(kYaw, 1.25f);
    UnitSystems u(*f.rig.sim);
    device_use(u, 4, 14);
    EXPECT_NEAR(f.rig.unit(22).f32(kX), f.rig.unit(4).f32(kX) + 10.0f * std::sin(0.75f), 1e-3);
    EXPECT_NEAR(f.rig.unit(22).f32(kZ), f.rig.unit(4).f32(kZ) + 10.0f * std::cos(0.75f), 1e-3);
}

TEST(DeviceUse, MissingDeviceUnitIsReportedAndChangesNothing) {
    // Uses the plain rig, because the order rig always builds 30 units and would contain unit 22.
    // Here the valid indexes end at 21.
    UnitRig rig(22, [](MissionImageBuilder& b, StageMap&) { b.put32(0x3A853C, kItemIds).put32(0x3A8504, kSquadBytes); });
    rig.place(3, 15, 50.0f, 50.0f);
    // A full copy of the units, so the byte comparison at the end catches a write to any field of
    // any unit.
    const std::vector<UnitRecord> before = rig.world.units;
    UnitSystems u(*rig.sim);
    device_use(u, 3, 14);  // squad 1: unit 22 is past the 22 units
    EXPECT_EQ(rig.sim->report_count(), 1u);
    EXPECT_EQ(rig.sim->not_ported_by_text().count("FUN_0018fe90 device unit outside the unit array"), 1u);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(rig.world.units[i].bytes, before[i].bytes);
}

// Item id 70 of squad b carries value 0x1234, kind n, extra 9; unit 3b's aux position is (1234, 567)
// in sixteenths x 16.
struct SensorRig : OrderRig {
    SensorRig(int squad, std::int8_t kind)
        : OrderRig([&](MissionImageBuilder& b) {
              // Entries are four bytes each and start at id 65, so id 70 sits 20 bytes in: a
              // 16-bit value, then the kind byte, then the extra byte.
              const std::uint32_t entry = order_ee::kItemEntries + (70 - 65) * 4;
              b.put16(entry, 0x1234).put8(entry + 2, static_cast<std::uint8_t>(kind)).put8(entry + 3, 9);
              // The squad used here is the constructor parameter. The member of the same name is
              // not yet set while the base class is being built.
              b.put16(kItemIds + 2 * static_cast<std::uint32_t>(squad), 70);
          }),
          squad(squad) {
        // Filing divides these by 160, which drops the fraction toward zero: 19744 becomes 123 and
        // -9072 becomes -56, where rounding down would give -57.
        rig.aux(3 * squad).set<std::int32_t>(0x04, 1234 * 16);
        rig.aux(3 * squad).set<std::int32_t>(0x0C, -567 * 16);
        auto& events = rig.world.ai_regions.at(9).bytes;
        row = static_cast<std::size_t>(squad) * 330;
        // The event fills the last 10 bytes of the squad's 330-byte row. The 0xEE pattern reveals
        // whether it was written.
        std::memset(events.data() + row + 0x140, 0xEE, 10);
    }
    void run() {
        UnitSystems u(*rig.sim);
        // Called with the squad's leader, the first of its three units.
        sensor_events(u, 3 * squad);
    }
    template <class T>
    T at(std::size_t o) {
        T v;
        // Copies the bytes out because the region is a raw byte array, and reading it through a
        // cast pointer could break alignment and aliasing rules.
        std::memcpy(&v, rig.world.ai_regions.at(9).bytes.data() + row + o, sizeof v);
        return v;
    }
    std::uint8_t squad_byte() { return rig.sim->memory().read8(kSquadBytes + static_cast<std::uint32_t>(squad)); }
    int squad;
    std::size_t row = 0;
};

TEST(SensorEvents, KindsThatFileAnEvent) {
    // These kinds share one form: position, 3600, then the item's own value, kind and extra byte.
    for (const std::int8_t kind : {6, 7, 8, 10}) {
        SCOPED_TRACE(static_cast<int>(kind));
        SensorRig f(1, kind);
        f.run();
        EXPECT_EQ(f.at<std::int16_t>(0x140), 123);
        EXPECT_EQ(f.at<std::int16_t>(0x142), -56);
        EXPECT_EQ(f.at<std::int16_t>(0x144), 3600);
        EXPECT_EQ(f.at<std::int16_t>(0x146), 0x1234);
        EXPECT_EQ(f.at<std::uint8_t>(0x148), static_cast<std::uint8_t>(kind));
        EXPECT_EQ(f.at<std::uint8_t>(0x149), 9);
        EXPECT_EQ(f.squad_byte(), 0);
    }
    // Kinds around the accepted ones, and a negative one, must leave both the event bytes and the
    // squad byte untouched.
    for (const std::int8_t kind : {5, 9, 13, 14, -1}) {
        SCOPED_TRACE(static_cast<int>(kind));
        SensorRig f(1, kind);
        f.run();
        EXPECT_EQ(f.at<std::uint16_t>(0x140), 0xEEEE);
        EXPECT_EQ(f.at<std::uint8_t>(0x148), 0xEE);
        EXPECT_EQ(f.squad_byte(), 0x55);
    }
}

// Placing a device files the squad's sensor event.
TEST(SensorEvents, APlacedDeviceFilesTheSquadsEvent) {
    SensorRig f(1, 7);
    UnitSystems u(*f.rig.sim);
    // The test never calls run(), so the event found below can only come from the placement
    // itself.
    device_use(u, 3, 15);
    EXPECT_EQ(f.at<std::int16_t>(0x140), 123);
    EXPECT_EQ(f.at<std::uint8_t>(0x148), 7);
    EXPECT_EQ(f.squad_byte(), 0);
}

// Kinds 11 and 12 file a different event: 7200 instead of 3600, value 0 and extra 255 in place of
// the item's 0x1234 and 9. Squads 0 and 2 also get two marks in group 7's AI record; squad 3 files
// the event but leaves no mark.
TEST(SensorEvents, DeviceKindsMarkThePlayerSquadsDeviceMember) {
    for (const int squad : {0, 2, 3}) {
        for (const std::int8_t kind : {11, 12}) {
            SCOPED_TRACE(testing::Message() << "squad " << squad << " kind " << static_cast<int>(kind));
            SensorRig f(squad, kind);
            // Taken before the run so that the expected records can be built from it.
            const std::vector<SquadAiElement> before = f.rig.world.squad_ai;
            f.run();
            EXPECT_EQ(f.at<std::int16_t>(0x144), 7200);
            EXPECT_EQ(f.at<std::int16_t>(0x146), 0);
            EXPECT_EQ(f.at<std::uint8_t>(0x148), static_cast<std::uint8_t>(kind));
            EXPECT_EQ(f.at<std::uint8_t>(0x149), 255);
            EXPECT_EQ(f.squad_byte(), 0);
            for (std::size_t g = 0; g < before.size(); ++g) {
                auto expected = before[g].record.bytes;
                // Each squad has a 720-byte block in group 7's record. For squad 2 the marks land
                // at 1440 + 702 = 2142 and 1440 + 439 = 1879.
                if (g == 7 && squad < 3) {
                    expected.at(static_cast<std::size_t>(squad) * 720 + 0x2BE) = 2;
                    expected.at(static_cast<std::size_t>(squad) * 720 + 0x1B7) = 7;
                }
                // Comparing whole records for every group also proves that nothing besides the two
                // marks changed.
                EXPECT_EQ(f.rig.world.squad_ai[g].record.bytes, expected) << g;
            }
        }
    }
}

}  // namespace
}  // namespace mr
