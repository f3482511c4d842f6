// Support strikes into the third ShotChannel table, and lobbed rounds: launch, aim, flight, impact
// and blast.
#include "game/gfx/scene_renderer.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/effects/effect_systems.hpp"
#include "game/mission/units/shots/lobbed_rounds.hpp"
#include "game/mission/units/shots/projectile_channels.hpp"
#include "game/mission/units/shots/support_strike.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/unit_rig.hpp"

#include "tests/support/squad_item_builder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace mr {
namespace {

using namespace unit_field;
namespace sc = shot_channel;
using test::flag_bit;
using test::MissionImageBuilder;
using test::StageMap;
using test::UnitRig;

constexpr std::uint32_t kStageTable = 0x01E80000;
constexpr std::uint32_t kSounds = 0x280000;  // the tick's table of started unit sounds

// A mission of `units` units in 10 groups with a stage table whose support flag is `forbid`, on
// flat ground at `ground`. The strike words: barrage speed 6, pitch rate 0.05, heading rate 0.07;
// shells from -300 at pitch 1.5, speed 4, pitch rate 0.02, heading rate 0.03.
struct StrikeRig {
    explicit StrikeRig(std::int16_t units = 30, std::uint16_t forbid = 0, std::int16_t ground = 0)
        : rig(units, [&](MissionImageBuilder& b, StageMap& map) {
              b.group_count(10);
              b.put32(0x3A8810, kStageTable).put32(kStageTable + 0x2C, 0x40).put16(kStageTable + 0x42, forbid);
              const auto word = [&b](std::uint32_t address, float v) { b.put32(address, std::bit_cast<std::uint32_t>(v)); };
              word(strike_ee::kBarrageSpeed, 6.0f);
              word(strike_ee::kBarragePitchRate, 0.05f);
              word(strike_ee::kBarrageHeadingRate, 0.07f);
              word(strike_ee::kShellHeight, -300.0f);
              word(strike_ee::kShellPitch, 1.5f);
              word(strike_ee::kShellSpeed, 4.0f);
              word(strike_ee::kShellPitchRate, 0.02f);
              word(strike_ee::kShellHeadingRate, 0.03f);
              test::unit_sound_table(b, kSounds);
              for (test::StageMapTile& t : map.tiles) t.base = ground;
          }) {
        for (int i = 0; i < units; ++i) {
            rig.place(i, 3, 100.0f + 10.0f * static_cast<float>(i), 200.0f);
            rig.unit(i).set<float>(kYaw, 0.01f * static_cast<float>(i));
        }
    }
    std::uint32_t record(int table, int i) {
        return rig.builder.shot_channel_table(table) + sc::kSize * static_cast<std::uint32_t>(i);
    }
    std::uint16_t read16(std::uint32_t a) { return rig.sim->memory().read16(a); }
    float readf(std::uint32_t a) { return rig.sim->memory().read_float(a); }
    void write16(std::uint32_t a, std::uint16_t v) {
        SimMemory m = rig.sim->memory();
        m.write16(a, v);
    }
    // A unit type's movement class, in the image the mission reads.
    void move_class(int type, std::uint32_t c) {
        rig.builder.put32(rig.builder.unit_type_block(type) + type_param::kMoveClass, c);
        rig.ram = rig.builder.ram();
    }
    std::int32_t strike(int unit, int kind) {
        UnitSystems u(*rig.sim);
        EeFpuScope scope;
        return support_strike(u, unit, kind);
    }
    UnitRig rig;
};

TEST(SupportStrike, RefusalsAndNothingFired) {
    {
        StrikeRig f(30, 1);
        f.rig.unit(4).set<std::int16_t>(kCheckedTarget, 25);
        EXPECT_EQ(f.strike(4, 0), -1);  // the stage forbids strikes
    }
    StrikeRig f;
    f.rig.unit(9).set<std::int16_t>(kCheckedTarget, 25);
    EXPECT_EQ(f.strike(9, 0), -1);
    f.rig.unit(8).set<std::int16_t>(kCheckedTarget, 25);
    EXPECT_EQ(f.strike(8, 2), 0);  // unit 8, the last of the player's, may call: kind 2 fires nothing
    f.rig.unit(4).set<std::int16_t>(kCheckedTarget, -1);
    EXPECT_EQ(f.strike(4, 0), -1);
    f.rig.unit(4).set<std::int16_t>(kCheckedTarget, 30);
    EXPECT_EQ(f.strike(4, 0), -1);
    f.rig.unit(4).set<std::int16_t>(kCheckedTarget, 25);
    EXPECT_EQ(f.strike(4, 2), 0);
    EXPECT_EQ(f.rig.sim->draw_count, 0u);
    for (int j = 6; j < 9; ++j) f.write16(f.record(2, j) + sc::kState, 7);
    // Squad 0 carries the strike (kind 22) and the rush (kind 23), both ready.
    Simulation& m = *f.rig.sim;
    test::clear_squad_items(m);
    test::put_item_kind(m, 138, 22);
    test::put_item_kind(m, 141, 23);
    test::put_squad_item(m, 0, 0, 138, 2, 1);
    test::put_squad_item(m, 0, 1, 141, 2, 1);
    const auto states = [&] {
        return std::pair{test::read_squad_entry(m, squad_item_address(0, 0)).state,
                         test::read_squad_entry(m, squad_item_address(0, 1)).state};
    };
    EXPECT_EQ(f.strike(4, 1), 0);  // squad 1's three shell records (6..8) are busy
    EXPECT_EQ(states(), std::pair(std::uint8_t{1}, std::uint8_t{1}));
    // Bit 15 of the caller is accepted.
    EXPECT_EQ(f.strike(0x8000 | 1, 1), 1);
    EXPECT_EQ(f.read16(f.record(2, 0) + sc::kState), 7);
    EXPECT_EQ(states(), std::pair(std::uint8_t{0}, std::uint8_t{0}));  // items 22 and 23 in use
}

// Every strike round is told whether it may pass a ridge (its target of movement class 3 or 4),
// and how far it starts from its target in x and z.
void expect_target_words(StrikeRig& f, std::uint32_t r, std::uint8_t passes) {
    const UnitRecord& t = f.rig.unit(f.read16(r + sc::kTarget));
    EXPECT_EQ(f.rig.sim->memory().read8(r + sc::kGroundPasses), passes);
    EXPECT_EQ(f.readf(r + sc::kTrackX), std::fabs(f.readf(r + sc::kX) - t.f32(kX)));
    EXPECT_EQ(f.readf(r + sc::kTrackZ), std::fabs(f.readf(r + sc::kZ) - t.f32(kZ)));
    EXPECT_EQ(f.read16(r + sc::kHitFlag), 1);
}

TEST(SupportStrike, ShellsAtTheSquadOrAtTheTargetWhenMatesAreDead) {
    for (const bool mates_alive : {true, false}) {
        SCOPED_TRACE(mates_alive);
        StrikeRig f;
        f.move_class(1, 4);  // unit 25
        f.move_class(2, 3);  // unit 26
        f.rig.give_model(4);
        f.rig.unit(4).set<std::int16_t>(kCheckedTarget, 25);  // squad 8: units 24..26
        if (!mates_alive) {
            f.rig.unit(24).set<std::int8_t>(kHitPoints, 0);
            f.rig.unit(26).set<std::int8_t>(kHitPoints, 0);
        }
        EXPECT_EQ(f.strike(4, 1), 1);
        EXPECT_EQ(test::started_unit_sounds(f.rig, kSounds), std::vector<std::int32_t>{29});
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const std::uint32_t r = f.record(2, 6 + i);  // squad 1: records 6..11
            EXPECT_EQ(f.read16(r + sc::kState), 7);
            EXPECT_EQ(f.read16(r + sc::kSubState), 1);
            EXPECT_EQ(f.read16(r + sc::kKind), 13);
            EXPECT_EQ(f.read16(r + sc::kProjectile), 7);
            EXPECT_EQ(f.read16(r + sc::kTarget), mates_alive ? 24 + i : 25);
            // Over the target itself, at the height word, with the budget of 1000.
            EXPECT_EQ(f.readf(r + sc::kX), f.rig.unit(25).f32(kX));
            EXPECT_EQ(f.readf(r + sc::kY), -300.0f);
            EXPECT_EQ(f.readf(r + sc::kSpeed), 4.0f);
            EXPECT_EQ(f.readf(r + sc::kPitch), 1.5f);
            EXPECT_EQ(f.readf(r + sc::kPitchRate), 0.02f);
            EXPECT_EQ(f.readf(r + sc::kHeadingRate), 0.03f);
            EXPECT_EQ(f.readf(r + sc::kBudget), 1000.0f);
            // The start coincides with the target: the heading is the yaw of unit j.
            EXPECT_EQ(f.readf(r + sc::kHeading), f.rig.unit(6 + i).f32(kYaw));
            SimMemory m = f.rig.sim->memory();
            EXPECT_EQ((std::array<std::uint32_t, 4>{m.read32(r + sc::kBlast), m.read32(r + sc::kBlast + 4),
                                                    m.read32(r + sc::kBlast + 8), m.read32(r + sc::kBlast + 12)}),
                      (std::array<std::uint32_t, 4>{0x00110000u, 0x00100002u, 0x000B0005u, 0x000B000Au}));
            expect_target_words(f, r, mates_alive ? std::array<std::uint8_t, 3>{0, 1, 1}[i] : 1);
        }
        EXPECT_EQ(f.read16(f.record(2, 9) + sc::kState), 0);
    }
}

// A barrage round, from the generator's draws (seed * 7 + 5, the high half): its start 400 short
// of the target give or take 50, its height (the ground's lowest point on the approach when a
// first draw of -300..-400 lies above it, else a second such draw), its climb 10..40 above that
// height and its start 10..30 below, its first pitch toward 10 above the climb, its heading toward
// the target, and its aim spread of -60..60. Flat ground at 0 takes the second draw; at -500 not.
TEST(SupportStrike, BarrageRoundsFromTheirDraws) {
    for (const std::int16_t ground : {std::int16_t{0}, std::int16_t{-500}}) {
        SCOPED_TRACE(ground);
        StrikeRig f(30, 0, ground);
        f.move_class(1, 3);  // unit 25
        f.rig.give_model(1);
        f.rig.unit(1).set<std::int16_t>(kCheckedTarget, 25);
        std::uint32_t seed = 0x2468ACE;
        f.rig.sim->seed = seed;
        const auto draw = [&seed] {
            seed = seed * 7 + 5;
            return static_cast<std::int32_t>(seed >> 16);
        };
        EXPECT_EQ(f.strike(1, 0), 1);
        const float tx = f.rig.unit(25).f32(kX);
        const float tz = f.rig.unit(25).f32(kZ);
        for (int j = 0; j < 6; ++j) {
            SCOPED_TRACE(j);
            const std::uint32_t r = f.record(2, j);
            const auto x = static_cast<float>(tx - 400 + (draw() % 11 - 5) * 10);
            const auto z = static_cast<float>(tz - 400 + (draw() % 11 - 5) * 10);
            auto y = static_cast<float>(ground);
            if (!(static_cast<float>((draw() % 11 + 30) * -10) > y)) y = static_cast<float>((draw() % 11 + 30) * -10);
            const float climb = y - static_cast<float>(((draw() & 3) + 1) * 10);
            y += static_cast<float>((draw() % 3 + 1) * 10);
            const auto aim_x = static_cast<float>((draw() % 13 - 6) * 10);
            const auto aim_z = static_cast<float>((draw() % 13 - 6) * 10);
            EXPECT_EQ(f.readf(r + sc::kX), x);
            EXPECT_EQ(f.readf(r + sc::kZ), z);
            EXPECT_EQ(f.readf(r + sc::kY), y);
            EXPECT_EQ(f.readf(r + sc::kBudget), climb);
            EXPECT_EQ(f.readf(r + sc::kAimX), aim_x);
            EXPECT_EQ(f.readf(r + sc::kAimY), 0.0f);
            EXPECT_EQ(f.readf(r + sc::kAimZ), aim_z);
            EXPECT_NEAR(f.readf(r + sc::kPitch), std::atan2(y - (climb - 10.0f), std::hypot(x - tx, z - tz)), 1e-5f);
            EXPECT_NEAR(f.readf(r + sc::kHeading), std::atan2(tx - x, tz - z), 1e-5f);
            EXPECT_EQ(f.readf(r + sc::kSpeed), 6.0f);
            EXPECT_EQ(f.readf(r + sc::kPitchRate), 0.05f);
            EXPECT_EQ(f.readf(r + sc::kHeadingRate), 0.07f);
            SimMemory m = f.rig.sim->memory();
            EXPECT_EQ(m.read32(r + sc::kBlast + 4), 0x000A0002u);
            EXPECT_EQ(m.read32(r + sc::kBlast + 8), 0x00090004u);
            expect_target_words(f, r, 1);
        }
        EXPECT_EQ(f.rig.sim->draw_count, ground == 0 ? 48u : 42u);
        EXPECT_TRUE(test::started_unit_sounds(f.rig, kSounds).empty());  // a barrage is called silently
    }
}

TEST(SupportStrike, SmallMissionTakesTheCallersYaw) {
    StrikeRig f(6);
    f.rig.unit(3).set<std::int16_t>(kCheckedTarget, 5);
    f.rig.unit(3).set<float>(kYaw, 1.25f);
    EXPECT_EQ(f.strike(3, 1), 1);  // records 6..8: no such units
    for (int j = 6; j < 9; ++j) EXPECT_EQ(f.readf(f.record(2, j) + sc::kHeading), 1.25f);
}

TEST(SupportStrike, OnlyIdleRecordsAreFilledAndDrawnFor) {
    for (const bool some_busy : {false, true}) {
        SCOPED_TRACE(some_busy);
        StrikeRig f;
        f.rig.unit(1).set<std::int16_t>(kCheckedTarget, 25);
        if (some_busy) {
            f.write16(f.record(2, 1) + sc::kState, 6);
            f.write16(f.record(2, 4) + sc::kState, 7);
        }
        EXPECT_EQ(f.strike(1, 0), 1);
        for (int j = 0; j < 6; ++j) {
            SCOPED_TRACE(j);
            const bool busy = some_busy && (j == 1 || j == 4);
            const std::uint32_t r = f.record(2, j);
            EXPECT_EQ(f.read16(r + sc::kState), busy ? (j == 1 ? 6 : 7) : 6);
            EXPECT_EQ(f.read16(r + sc::kSubState), busy ? 0 : 7);
            if (!busy) {
                EXPECT_EQ(f.read16(r + sc::kTarget), 25);
                EXPECT_EQ(f.rig.sim->memory().read32(r + sc::kBlast), 0x000C0000u);
                EXPECT_EQ(f.rig.sim->memory().read32(r + sc::kBlast + 12), 0x00070006u);
                // The barrage starts 400 short of the target in x and z, give or take 50.
                const float dx = f.readf(r + sc::kX) - f.rig.unit(25).f32(kX);
                const float dz = f.readf(r + sc::kZ) - f.rig.unit(25).f32(kZ);
                EXPECT_GE(dx, -450.0f);
                EXPECT_LE(dx, -350.0f);
                EXPECT_GE(dz, -450.0f);
                EXPECT_LE(dz, -350.0f);
                // The ground at 0 is never below a first draw of -300..-400: a second draw decides.
                const float y = f.readf(r + sc::kY);
                EXPECT_LE(y, -260.0f);
                EXPECT_GE(y, -390.0f);
            }
        }
        // Eight draws a record: x, z, the first and second height, climb, height step, two aim offsets.
        EXPECT_EQ(f.rig.sim->draw_count, some_busy ? 32u : 48u);
    }
}

// Lobbed rounds of unit 0 (player side) or 24 (enemy) landing at (200, 200).
struct LobRig : StrikeRig {
    LobRig() : StrikeRig(30) {
        for (int i = 0; i < 30; ++i) rig.place(i, 3, 10.0f * static_cast<float>(i), 50.0f);
    }
    void round(int owner, std::uint16_t state) {
        const std::uint32_t r = record(1, owner);
        write16(r + sc::kState, state);
        write16(r + sc::kSubState, 3);
        SimMemory m = rig.sim->memory();
        m.write_float(r + sc::kX, 200.0f);
        m.write_float(r + sc::kY, 0.0f);
        m.write_float(r + sc::kZ, 200.0f);
        m.write32(r + sc::kTimer, 100);
    }
    void blast(int owner) {
        UnitSystems u(*rig.sim);
        lobbed_blast_step(u, 1, owner);
    }
    // The owner's round in flight (state 3, sub-state 1) at (x, y, z) with its speed and budget,
    // toward its aim point.
    std::uint32_t flying(int owner, float x, float y, float z, float speed, float budget, float aim_x, float aim_y, float aim_z) {
        const std::uint32_t r = record(1, owner);
        SimMemory m = rig.sim->memory();
        m.write16(r + sc::kState, 3);
        m.write16(r + sc::kSubState, 1);
        m.write_float(r + sc::kX, x);
        m.write_float(r + sc::kY, y);
        m.write_float(r + sc::kZ, z);
        m.write_float(r + sc::kSpeed, speed);
        m.write_float(r + sc::kBudget, budget);
        m.write_float(r + sc::kAimX, aim_x);
        m.write_float(r + sc::kAimY, aim_y);
        m.write_float(r + sc::kAimZ, aim_z);
        return r;
    }
    // The model effects spawned so far, as (kind, owner, x, y, z): model effect kinds 7, 14 and 15
    // get class 8 (kept with their owner) and their own number as their word.
    struct Spawned {
        std::int32_t kind, owner;
        float x, y, z;
        bool operator==(const Spawned&) const = default;
    };
    void name_model_effects() {
        for (const std::uint32_t kind : {7u, 14u, 15u})
            rig.builder.put16(model_effect_ee::kClass + 2 * kind, 8).put32(model_effect_ee::kWord + 4 * kind, kind);
        rig.ram = rig.builder.ram();
    }
    std::vector<Spawned> spawned() {
        std::vector<Spawned> out;
        for (const fx::ModelEffect& m : rig.sim->effects_state().model_effects)
            if (m.model_class != 0) out.push_back({m.object_kind, m.owner, m.x, m.y, m.z});
        return out;
    }
};

TEST(LobbedBlast, RadiusCountsItsBoundary) {
    for (const std::uint16_t state : {std::uint16_t{3}, std::uint16_t{4}}) {
        SCOPED_TRACE(state);
        LobRig f;
        const float r = state == 3 ? 80.0f : 25.0f;
        f.rig.place(24, 3, 200.0f, 200.0f + r);  // exactly on the radius
        f.rig.place(25, 3, 200.0f + r + 1.0f, 200.0f);  // just outside
        f.rig.place(26, 3, 200.0f, 200.0f);
        f.rig.unit(26).set<float>(kY, 31.0f);  // too far below
        f.round(0, state);
        f.blast(0);
        const int bit = state == 3 ? 46 : 47;
        EXPECT_TRUE(f.rig.unit(24).get<std::uint64_t>(kFlagsA) & flag_bit(bit));
        EXPECT_FALSE(f.rig.unit(25).get<std::uint64_t>(kFlagsA) & flag_bit(bit));
        EXPECT_FALSE(f.rig.unit(26).get<std::uint64_t>(kFlagsA) & flag_bit(bit));
    }
}

TEST(LobbedBlast, KindsOneAndTwoDisableTheOtherSideOnlyKindZeroMarksAll) {
    struct Case {
        int owner;
        std::uint16_t state;
    };
    const Case cases[] = {{0, 3}, {0, 4}, {0, 5}, {24, 4}, {24, 5}, {24, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        SCOPED_TRACE(c.state);
        LobRig f;
        f.name_model_effects();
        for (int i : {0, 5, 23, 24, 26, 27}) f.rig.place(i, 3, 200.0f + static_cast<float>(i % 5), 200.0f);
        f.rig.unit(27).set<std::uint64_t>(kFlagsA, flag_bit(47) | flag_bit(48));  // already disabled
        f.rig.unit(27).set<std::int16_t>(kTimer1, 7);
        f.rig.unit(27).set<std::int16_t>(kTimer2, 7);
        f.rig.unit(26).set<std::int8_t>(kHitPoints, 0);  // destroyed: left alone
        f.round(c.owner, c.state);
        f.blast(c.owner);
        std::vector<LobRig::Spawned> expected_effects;
        for (int i : {0, 5, 23, 24, 26, 27}) {
            SCOPED_TRACE(i);
            const UnitRecord& r = f.rig.unit(i);
            const std::uint64_t flags = r.get<std::uint64_t>(kFlagsA);
            if (i == 26) {
                EXPECT_EQ(flags, 0u);
                continue;
            }
            if (c.state == 3) {
                EXPECT_TRUE(flags & flag_bit(46));
                continue;
            }
            const bool other = (c.owner < 24) != (i / 3 < 8);
            if (other && i != 27) expected_effects.push_back({c.state == 4 ? 14 : 15, i, 0.0f, 0.0f, 0.0f});
            if (i == 27) {
                EXPECT_EQ(r.s16(kTimer1), 7);
                EXPECT_EQ(r.s16(kTimer2), 7);
                EXPECT_EQ(r.s16(kReaction), 0);
                continue;
            }
            const int bit = c.state == 4 ? 47 : 48;
            EXPECT_EQ((flags & flag_bit(bit)) != 0, other);
            EXPECT_EQ(r.s16(kReaction), other ? 19 : 0);
            if (other) {
                EXPECT_EQ(c.state == 4 ? r.s16(kTimer1) : r.s16(kTimer2), c.state == 4 ? 900 : 480);
            }
        }
        EXPECT_EQ(f.spawned(), expected_effects);  // the disabled units' model effects, 14 or 15
    }
}

// A round's items by its channel state: 3..5 the three lobbed-round items, 6 the two strike items.
TEST(LobbedItems, StateSixMarksTheStrikeItems) {
    for (const std::uint16_t state : {std::uint16_t{6}, std::uint16_t{7}}) {
        SCOPED_TRACE(state);
        LobRig f;
        test::put_support_items(*f.rig.sim, 0);
        f.write16(f.record(1, 4) + sc::kState, state);
        UnitSystems u(*f.rig.sim);
        lobbed_items_state(u, 4, 1);
        const std::uint8_t v = state == 6 ? 1 : 0;
        EXPECT_EQ(test::support_item_states(*f.rig.sim, 1), (std::vector<std::uint8_t>{v, v}));
        EXPECT_EQ(test::support_item_states(*f.rig.sim, 0), (std::vector<std::uint8_t>{0, 0}));
    }
}

TEST(LobbedRound, WithoutTargetAims150AlongThePitchGoal) {
    LobRig f;
    f.rig.place(4, 3, 200.0f, 100.0f);
    f.rig.unit(4).set<float>(kYaw, 0.0f);
    f.rig.unit(4).set<float>(kPitchGoal, 0.5f);
    UnitSystems u(*f.rig.sim);
    std::int32_t result = 0;
    {
        EeFpuScope scope;
        result = launch_lobbed_round(u, 4, -1, 0);
    }
    EXPECT_EQ(result, 1);
    const std::uint32_t r = f.record(1, 4);
    EXPECT_EQ(f.read16(r + sc::kState), 3);
    EXPECT_EQ(f.read16(r + sc::kKind), 10);
    EXPECT_EQ(f.read16(r + sc::kProjectile), 1);
    EXPECT_EQ(static_cast<std::int16_t>(f.read16(r + sc::kTarget)), -1);
    EXPECT_EQ(f.readf(r + sc::kBudget), 150.0f);
    EXPECT_EQ(f.readf(r + sc::kSpeed), 1.25f);
    // Along +z at heading 0: 150 cos 0.5 ahead and 150 sin -0.5 in y from the start.
    const float dx = f.readf(r + sc::kAimX) - f.readf(r + sc::kX);
    const float dy = f.readf(r + sc::kAimY) - f.readf(r + sc::kY);
    const float dz = f.readf(r + sc::kAimZ) - f.readf(r + sc::kZ);
    EXPECT_NEAR(dx, 0.0f, 1e-3f);
    EXPECT_NEAR(dz, 150.0f * std::cos(0.5f), 1e-2f);
    EXPECT_NEAR(dy, -150.0f * std::sin(0.5f), 1e-2f);
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 150.0f, 1e-2f);
    // Busy now.
    EXPECT_EQ(launch_lobbed_round(u, 4, -1, 1), -1);
    // A kind outside 0..2 launches nothing on an idle record.
    EXPECT_EQ(launch_lobbed_round(u, 5, -1, 3), 1);
    EXPECT_EQ(f.read16(f.record(1, 5) + sc::kState), 0);
}

// Launch kinds 0, 1 and 2: channel states 3, 4, 5, projectile types 1, 4, 5, and one of the squad's
// items 19, 21, 20 used up.
TEST(LobbedRound, EachKindTakesItsStateProjectileAndItem) {
    struct Case {
        std::int32_t kind;
        std::uint16_t state, type;
        int slot;  // of the item used up: 19 in slot 0, 21 in 1, 20 in 2
    };
    const Case cases[] = {{0, 3, 1, 0}, {1, 4, 4, 1}, {2, 5, 5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        LobRig f;
        Simulation& m = *f.rig.sim;
        test::clear_squad_items(m);
        for (const auto& [id, kind] :
             {std::pair<std::int16_t, std::uint8_t>{129, 19}, {130, 21}, {131, 20}}) {
            test::put_item_kind(m, id, kind);
            test::put_squad_item(m, 1, id - 129, id, 2, 1);
        }
        UnitSystems u(*f.rig.sim);
        {
            EeFpuScope scope;
            EXPECT_EQ(launch_lobbed_round(u, 4, -1, c.kind), 1);
        }
        const std::uint32_t r = f.record(1, 4);
        EXPECT_EQ(f.read16(r + sc::kState), c.state);
        EXPECT_EQ(f.read16(r + sc::kProjectile), c.type);
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ(test::read_squad_entry(m, squad_item_address(1, slot)).count, slot == c.slot ? 1 : 2)
                << slot;
    }
}

// A round launched by unit 4 (type 0, at (200, 0, 100), yaw 0.3) at unit 27 (type 3, at (300, 0,
// 200)): it starts 20 above unit 4 (type 0's aim height) or, with a model, at the launch bone (point
// slot 5: bone 2 at (10, -40, 20)) shifted by the camera origin (150, 150) in x and z; it aims at 27's
// aim point (25 above its feet) and heads toward it; its budget is the straight distance and its
// pitch the angle toward the target's feet plus budget x 0.5 / 150, replaced by 1.0 above the upper
// limit or by -0.5 below the lower one. Pitch rate 0.04, heading rate 0.06.
TEST(LobbedRound, AimedAtATarget) {
    struct Case {
        bool model;
        double upper, lower;
        float x, y, z;  // the start
        float pitch;    // 0: the computed one
    };
    const Case cases[] = {
        {false, 1.2, -1.2, 200.0f, -20.0f, 100.0f, 0.0f},
        {true, 1.2, -1.2, 160.0f, -40.0f, 170.0f, 0.0f},
        {false, 0.3, -1.2, 200.0f, -20.0f, 100.0f, 1.0f},   // too steep
        {false, 1.2, 0.4, 200.0f, -20.0f, 100.0f, -0.5f},   // too flat
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        SCOPED_TRACE(c.upper);
        SCOPED_TRACE(c.lower);
        LobRig f;
        MissionImageBuilder& b = f.rig.builder;
        b.put_double(lobbed_ee::kLobFactor, 0.5).put_double(lobbed_ee::kUpperLimit, c.upper);
        b.put_double(lobbed_ee::kLowerLimit, c.lower);
        b.put_float(lobbed_ee::kPitchHigh, 1.0f).put_float(lobbed_ee::kPitchLow, -0.5f);
        b.put_float(lobbed_ee::kPitchRate, 0.04f).put_float(lobbed_ee::kHeadingRate, 0.06f);
        test::set_type_float(b, 0, type_param::kLowHeight, -20.0f);
        test::set_type_float(b, 3, type_param::kLowHeight, -25.0f);
        b.put32(b.unit_point_table(0) + 0x14, 2);
        f.rig.ram = b.ram();
        f.rig.place(4, 3, 200.0f, 100.0f);
        f.rig.unit(4).set<float>(kYaw, 0.3f);
        f.rig.place(27, 3, 300.0f, 200.0f);
        if (c.model) {
            const std::uint32_t model = f.rig.give_model(4);
            SimMemory m = f.rig.sim->memory();
            m.write32(model + kInstanceBoneVectors, model + 0x80);
            m.write_float(model + 0x80 + 32, 10.0f);
            m.write_float(model + 0x80 + 36, -40.0f);
            m.write_float(model + 0x80 + 40, 20.0f);
            m.write_float(SceneRenderer::kCameraOriginX, 150.0f);
            m.write_float(SceneRenderer::kCameraOriginZ, 150.0f);
        }
        UnitSystems u(*f.rig.sim);
        {
            EeFpuScope scope;
            ASSERT_EQ(launch_lobbed_round(u, 4, 27, 0), 1);
        }
        const std::uint32_t r = f.record(1, 4);
        EXPECT_EQ(f.readf(r + sc::kX), c.x);
        EXPECT_EQ(f.readf(r + sc::kY), c.y);
        EXPECT_EQ(f.readf(r + sc::kZ), c.z);
        EXPECT_EQ(f.readf(r + sc::kAimX), 300.0f);
        EXPECT_EQ(f.readf(r + sc::kAimY), -25.0f);
        EXPECT_EQ(f.readf(r + sc::kAimZ), 200.0f);
        EXPECT_EQ(f.read16(r + sc::kTarget), 27);
        EXPECT_EQ(f.readf(r + sc::kPitchRate), 0.04f);
        EXPECT_EQ(f.readf(r + sc::kHeadingRate), 0.06f);
        const float dx = 300.0f - c.x;
        const float dz = 200.0f - c.z;
        EXPECT_NEAR(f.readf(r + sc::kHeading), std::atan2(dx, dz), 1e-5f);
        const float budget = std::sqrt(dx * dx + c.y * c.y + dz * dz);
        EXPECT_NEAR(f.readf(r + sc::kBudget), budget, 1e-3f);
        const float pitch = c.pitch != 0.0f ? c.pitch : std::atan2(c.y, std::hypot(dx, dz)) + budget * 0.5f / 150.0f;
        EXPECT_NEAR(f.readf(r + sc::kPitch), pitch, 1e-5f);
    }
}

// A round aimed at a target of movement class 3 or 4 may pass one ridge on its way; others none.
TEST(LobbedRound, TargetsOfClassesThreeAndFourLetTheRoundPassARidge) {
    for (const auto& [move_class, passes] : {std::pair{3u, 1}, std::pair{4u, 1}, std::pair{1u, 0}}) {
        SCOPED_TRACE(move_class);
        LobRig f;
        f.rig.builder.put32(f.rig.builder.unit_type_block(3) + type_param::kMoveClass, move_class);
        f.rig.ram = f.rig.builder.ram();
        f.rig.place(27, 3, 200.0f, 300.0f);  // type 3
        UnitSystems u(*f.rig.sim);
        {
            EeFpuScope scope;
            ASSERT_EQ(launch_lobbed_round(u, 4, 27, 0), 1);
        }
        EXPECT_EQ(f.rig.sim->memory().read8(f.record(1, 4) + sc::kGroundPasses), passes);
    }
}

// In flight the round moves by its speed along its pitch and heading: on heading 3-4-5 at speed 5
// and pitch 0, 3 across and 4 on a frame.
TEST(LobbedRound, FlightMovesAlongTheHeading) {
    LobRig f;
    f.rig.world.frame_delta = 1;
    const std::uint32_t r = f.flying(4, 200.0f, -100.0f, 100.0f, 5.0f, 1000.0f, 500.0f, -100.0f, 500.0f);
    {
        SimMemory m = f.rig.sim->memory();
        m.write_float(r + sc::kPitch, 0.0f);
        m.write_float(r + sc::kHeading, 0.6435011f);  // atan2(3, 4)
    }
    UnitSystems u(*f.rig.sim);
    lobbed_round_step(u, 1, 4);
    EXPECT_NEAR(f.readf(r + sc::kX), 203.0f, 1e-3f);
    EXPECT_NEAR(f.readf(r + sc::kZ), 104.0f, 1e-3f);
    EXPECT_NEAR(f.readf(r + sc::kY), -100.0f, 1e-3f);
}

// At a frame step of 2 a round turns toward its aim point by twice its rates (pitch 0.01, heading
// 0.02) and spends twice its speed of its budget; one that reaches the ground (y 0 here, larger y
// lower) lands although its budget lasts.
TEST(LobbedRound, FlightSteersTowardTheAimUntilTheGround) {
    for (const float y : {-100.0f, 10.0f}) {
        SCOPED_TRACE(y);
        LobRig f;
        f.rig.world.frame_delta = 2;
        // Aimed to the right and below: both angles move.
        const std::uint32_t r = f.flying(4, 200.0f, y, 100.0f, 1.0f, 100.0f, 300.0f, y + 50.0f, 300.0f);
        {
            SimMemory m = f.rig.sim->memory();
            m.write_float(r + sc::kPitchRate, 0.01f);
            m.write_float(r + sc::kHeadingRate, 0.02f);
        }
        UnitSystems u(*f.rig.sim);
        {
            EeFpuScope scope;
            lobbed_round_step(u, 1, 4);
        }
        EXPECT_NEAR(f.readf(r + sc::kZ), 102.0f, 1e-4f);
        EXPECT_EQ(f.readf(r + sc::kBudget), 98.0f);
        EXPECT_NEAR(f.readf(r + sc::kPitch), -0.02f, 1e-6f);
        EXPECT_NEAR(f.readf(r + sc::kHeading), 0.04f, 1e-6f);
        EXPECT_EQ(f.read16(r + sc::kSubState), y > 0.0f ? 2 : 1);
    }
}

// A type-1 round lands with its burst (the low half of its burst word, 7, at the round) and blasts
// for its duration, 10 frames: five ticks at a frame step of 2, marking the units in range each tick.
TEST(LobbedRound, BurstAndBlastForTheDuration) {
    LobRig f;
    f.rig.world.frame_delta = 2;
    f.name_model_effects();
    f.rig.place(24, 3, 200.0f, 200.0f);
    f.round(0, 3);
    const std::uint32_t r = f.record(1, 0);
    {
        SimMemory m = f.rig.sim->memory();
        m.write16(r + sc::kSubState, 2);
        m.write16(r + sc::kProjectile, 1);
        m.write32(lobbed_ee::kBursts + 4, 0x00030007);
        m.write32(lobbed_ee::kDurations + 4, 10);
    }
    UnitSystems u(*f.rig.sim);
    lobbed_round_step(u, 1, 0);
    EXPECT_EQ(f.spawned(), (std::vector<LobRig::Spawned>{{7, -1, 200.0f, 0.0f, 200.0f}}));
    EXPECT_EQ(f.rig.sim->memory().read32(r + sc::kTimer), 10u);
    for (int tick = 1; tick <= 5; ++tick) {
        SCOPED_TRACE(tick);
        f.rig.unit(24).set<std::uint64_t>(kFlagsA, 0);
        lobbed_round_step(u, 1, 0);
        const bool blasting = tick < 5;
        EXPECT_EQ(f.read16(r + sc::kState), blasting ? 3 : 0);
        EXPECT_EQ((f.rig.unit(24).get<std::uint64_t>(kFlagsA) & flag_bit(46)) != 0, blasting);
    }
}

TEST(LobbedRound, BudgetRunningOutBurstsInTheAirAndTheBlastEnds) {
    LobRig f;
    f.rig.world.frame_delta = 1;
    const std::uint32_t r = f.record(1, 4);
    {
        SimMemory m = f.rig.sim->memory();
        m.write16(r + sc::kState, 4);
        m.write16(r + sc::kSubState, 0);
        m.write16(r + sc::kProjectile, 4);
        m.write_float(r + sc::kX, 200.0f);
        m.write_float(r + sc::kY, -100.0f);  // well above the ground
        m.write_float(r + sc::kZ, 100.0f);
        m.write_float(r + sc::kSpeed, 1.0f);
        m.write_float(r + sc::kBudget, 1.5f);
        m.write_float(r + sc::kAimX, 200.0f);
        m.write_float(r + sc::kAimY, -100.0f);
        m.write_float(r + sc::kAimZ, 300.0f);
        m.write32(0x310428 + 16, 0xFFFFFFFF);  // no burst for type 4: no blast time
    }
    // Squad 1 carries the three lobbed kinds 19, 21 and 20, none ready.
    {
        Simulation& m = *f.rig.sim;
        test::clear_squad_items(m);
        for (const auto& [id, kind] : {std::pair<std::int16_t, std::uint8_t>{129, 19}, {130, 21}, {131, 20}}) {
            test::put_item_kind(m, id, kind);
            test::put_squad_item(m, 1, id - 129, id, 1, 0);
        }
    }
    UnitSystems u(*f.rig.sim);
    lobbed_round_step(u, 1, 4);  // 0 -> 1 and a flight step: budget 0.5
    EXPECT_EQ(f.read16(r + sc::kSubState), 1);
    lobbed_round_step(u, 1, 4);  // budget -0.5: impact
    EXPECT_EQ(f.read16(r + sc::kSubState), 2);
    EXPECT_LT(f.readf(r + sc::kY), -90.0f);
    lobbed_round_step(u, 1, 4);
    EXPECT_EQ(f.read16(r + sc::kSubState), 3);
    EXPECT_EQ(static_cast<std::int16_t>(f.read16(r + sc::kProjectile)), -1);
    lobbed_round_step(u, 1, 4);
    EXPECT_EQ(f.read16(r + sc::kState), 0);
    for (int i = 0; i < 3; ++i) {  // items 19, 21, 20 ready again
        EXPECT_EQ(f.rig.sim->memory().read8(squad_item_address(1, i) + 3), 1) << i;
    }
}

}  // namespace
}  // namespace mr
