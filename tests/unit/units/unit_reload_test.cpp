// Magazines, reloads, resupply, the unlimited-ammo refill and shield regeneration.
#include "game/machine/simulation.hpp"
#include "game/mission/units/fire_check.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_reload.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mr {
namespace {

using namespace unit_field;
using test::MissionImageBuilder;
using test::StageMap;
using test::UnitRig;

constexpr std::uint32_t kShieldEntry = 0x01E00000;
constexpr std::uint32_t kShieldParams = 0x01E00200;
constexpr std::uint32_t kReloadSounds = 0x280000;

// Weapon 1: 6 rounds, reload 10, 3 magazines, last reload 50. Weapon 2: 8 rounds, reload 40, 4
// magazines, last reload 90. Weapon 3: weapon 2 with one magazine. Shield 0: at most 20 points, delay 30, 4 frames per point. No
// group has an upgrade.
struct ReloadRig {
    ReloadRig()
        : rig(12, [](MissionImageBuilder& b, StageMap&) {
              const std::uint32_t w[3][4] = {{6, 10, 3, 50}, {8, 40, 4, 90}, {8, 40, 1, 90}};
              for (int k = 0; k < 3; ++k) {
                  test::set_weapon_word(b, k + 1, weapon_param::kRounds, w[k][0]);
                  test::set_weapon_word(b, k + 1, weapon_param::kReload, w[k][1]);
                  test::set_weapon_word(b, k + 1, weapon_param::kMagazines, w[k][2]);
                  test::set_weapon_word(b, k + 1, weapon_param::kLastReload, w[k][3]);
              }
              b.put32(kTypeTables[2].table_word, kShieldEntry).put32(kShieldEntry + type_entry::kParameters, kShieldParams);
              b.put32(kShieldParams + 0x00, 20).put32(kShieldParams + 0x08, 30).put32(kShieldParams + 0x0C, 4);
              test::unit_sound_table(b, kReloadSounds);
          }) {
        rig.sim->routines.start_unit_effect = [this](Simulation&, std::int32_t unit, std::int32_t code, std::int32_t,
                                                     std::int32_t, std::int32_t) {
            effects.push_back({unit, code});
            return -1;
        };
        for (int i = 0; i < 12; ++i) rig.place(i, 3, 20.0f + 20.0f * static_cast<float>(i), 20.0f);
        for (GroupRecord& g : rig.world.groups) g.set<std::uint32_t>(group_field::kUpgrades, 0);
    }
    void arm(int unit, std::int16_t weapon, std::uint8_t rounds, std::int8_t magazines) {
        rig.unit(unit).set<std::int16_t>(kWeapon, weapon);
        rig.unit(unit).set<std::uint8_t>(kRounds, rounds);
        rig.unit(unit).set<std::int8_t>(kMagazines, magazines);
    }
    void upgrades(int unit, std::uint32_t word) {
        rig.world.groups.at(static_cast<std::size_t>(unit / 3)).set<std::uint32_t>(group_field::kUpgrades, word);
    }
    UnitRig rig;
    std::vector<std::pair<std::int32_t, std::int32_t>> effects;
};

TEST(Magazines, UpgradesRaiseSizesAndShortenReloads) {
    struct Case {
        std::uint32_t word;
        std::int32_t rounds, magazines, reload, last_reload;
    };
    // Weapon 1: 6 rounds, 3 magazines, reloads 10 and 50.
    const Case cases[] = {
        {0x0000000, 6, 3, 10, 50}, {0x1000000, 7, 3, 10, 50}, {0x2000000, 6, 4, 10, 50},
        {0x3000000, 7, 4, 10, 50}, {0x0080000, 6, 3, 6, 26},  {0x0040000, 6, 3, 8, 36},
        {0x00C0000, 6, 3, 1, 1},   {0x30C0000, 7, 4, 1, 1},   {0xFCF3FFFF, 6, 3, 10, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ReloadRig f;
        f.arm(4, 1, 0, 0);
        f.upgrades(4, c.word);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(magazine_size(u, 4, 0), c.rounds);
        EXPECT_EQ(magazine_size(u, 4, 1), c.magazines);
        EXPECT_EQ(reload_time(u, 4, 0), c.reload);
        EXPECT_EQ(reload_time(u, 4, 1), c.last_reload);
    }
}

TEST(Magazines, ReloadOfNoFramesTakesOne) {
    ReloadRig f;
    f.arm(4, 0, 0, 0);  // weapon 0: all zero
    UnitSystems u(*f.rig.sim);
    EXPECT_EQ(reload_time(u, 4, 0), 1);
    EXPECT_EQ(reload_time(u, 4, 1), 1);
}

TEST(ReloadTimers, EmptyMagazineChanges) {
    struct Case {
        std::int8_t magazines;
        std::int16_t timer;
        std::int8_t magazines_after;
        bool event;
    };
    const Case cases[] = {{3, 10, 2, false}, {2, 10, 1, false}, {1, 50, 3, true}, {0, 50, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magazines);
        ReloadRig f;
        f.arm(4, 1, 0, c.magazines);
        f.rig.give_model(4);  // the event's effect starts on a model
        UnitSystems u(*f.rig.sim);
        reload_timers(u, 4);
        EXPECT_EQ(f.rig.unit(4).u8(kRounds), 6);
        EXPECT_EQ(f.rig.unit(4).s8(kMagazines), c.magazines_after);
        EXPECT_EQ(f.rig.unit(4).s16(kReloadTimer), c.timer);
        EXPECT_EQ(f.effects.size(), c.event ? 1u : 0u);
        if (c.event) {
            EXPECT_EQ(f.effects.at(0), (std::pair<std::int32_t, std::int32_t>{4, 27}));
        }
    }
}

TEST(ReloadTimers, CountdownHoldsAndEnds) {
    ReloadRig f;
    f.rig.world.frame_delta = 2;
    f.arm(4, 1, 3, 2);
    UnitRecord& r = f.rig.unit(4);
    r.set<std::int16_t>(kReloadTimer, 3);
    r.set<std::int16_t>(kSecondTimer, 5);
    r.set<std::uint64_t>(kFlagsB, test::flag_bit(5) | test::flag_bit(40) | test::flag_bit(6));
    f.rig.command(4).set<std::uint32_t>(command_field::kBits, 0x61u);
    {
        UnitSystems u(*f.rig.sim);
        reload_timers(u, 4);
    }
    EXPECT_EQ(r.s16(kReloadTimer), 1);
    EXPECT_EQ(r.s16(kSecondTimer), 3);
    EXPECT_EQ(r.get<std::uint64_t>(kFlagsB), test::flag_bit(5) | test::flag_bit(40) | test::flag_bit(6));
    // Flag A bit 47 or 49 holds the timer; the second timer still runs.
    for (int bit : {47, 49}) {
        r.set<std::uint64_t>(kFlagsA, test::flag_bit(bit));
        UnitSystems u(*f.rig.sim);
        reload_timers(u, 4);
        EXPECT_EQ(r.s16(kReloadTimer), 1) << bit;
    }
    EXPECT_EQ(r.s16(kSecondTimer), -1);
    // An empty magazine waits while the timer runs or is held.
    r.set<std::uint8_t>(kRounds, 0);
    {
        UnitSystems u(*f.rig.sim);
        reload_timers(u, 4);
    }
    EXPECT_EQ(r.u8(kRounds), 0);
    EXPECT_EQ(r.s8(kMagazines), 2);
    r.set<std::uint8_t>(kRounds, 3);
    r.set<std::uint64_t>(kFlagsA, 0);
    // The reload ends: bits cleared; with rounds left no new reload starts.
    {
        UnitSystems u(*f.rig.sim);
        reload_timers(u, 4);
    }
    EXPECT_EQ(r.s16(kReloadTimer), 0);
    EXPECT_EQ(r.get<std::uint64_t>(kFlagsB), test::flag_bit(6));
    EXPECT_EQ(f.rig.command(4).u32(command_field::kBits), 0x41u);
    EXPECT_EQ(r.u8(kRounds), 3);
    EXPECT_EQ(r.s16(kSecondTimer), -1);  // not positive: left alone
    // A reload that ends on an empty magazine starts the next change in the same turn.
    r.set<std::int16_t>(kReloadTimer, 2);
    r.set<std::uint8_t>(kRounds, 0);
    {
        UnitSystems u(*f.rig.sim);
        reload_timers(u, 4);
    }
    EXPECT_EQ(r.s16(kReloadTimer), 10);
    EXPECT_EQ(r.s8(kMagazines), 1);
    // A second timer at 0 has run out: it stays there.
    r.set<std::int16_t>(kSecondTimer, 0);
    {
        UnitSystems u(*f.rig.sim);
        reload_timers(u, 4);
    }
    EXPECT_EQ(r.s16(kSecondTimer), 0);
    // No weapon: nothing.
    r.set<std::int16_t>(kWeapon, -1);
    r.set<std::uint8_t>(kRounds, 0);
    UnitSystems u(*f.rig.sim);
    reload_timers(u, 4);
    EXPECT_EQ(r.u8(kRounds), 0);
}

TEST(Resupply, ReloadTimerFromTheRoundsLeft) {
    ReloadRig f;
    f.rig.world.focused_unit = 0;
    f.arm(4, 2, 2, 1);  // 2 of 8 rounds; 4 magazines after: reload 40 - 2 x 40 / 8
    f.arm(3, 2, 0, 0);
    f.rig.give_model(4);
    UnitSystems u(*f.rig.sim);
    resupply(u, 4);
    EXPECT_EQ(f.rig.unit(4).u8(kRounds), 8);
    EXPECT_EQ(f.rig.unit(4).s8(kMagazines), 4);
    EXPECT_EQ(f.rig.unit(4).s16(kReloadTimer), 30);
    EXPECT_TRUE(bit64(f.rig.unit(4), kFlagsB, 40));
    EXPECT_EQ(f.rig.unit(3).u8(kRounds), 0);  // not the focused squad: the unit alone
    EXPECT_TRUE(test::started_unit_sounds(f.rig, kReloadSounds).empty());  // and unheard
    // With a single magazine the time is the slot-1 reload: 90 - 2 x 90 / 8.
    f.arm(7, 3, 2, 0);
    resupply(u, 7);
    EXPECT_EQ(f.rig.unit(7).s16(kReloadTimer), 68);
    EXPECT_EQ(f.rig.unit(7).s8(kMagazines), 1);
}

TEST(Resupply, FocusedSquadIsServedTogether) {
    ReloadRig f;
    f.rig.world.focused_unit = 0x8004;  // bit 15 is ignored: squad 1
    f.upgrades(4, 0x2000000);           // 5 magazines: one left means 2 or more, reload 40
    f.arm(4, 2, 4, 1);
    f.arm(3, 1, 8, 2);  // the others take unit 4's sizes: 8 rounds
    f.arm(5, 2, 8, 2);  // full already
    f.rig.unit(3).set<std::int8_t>(kHitPoints, 100);
    f.rig.give_model(4);
    UnitSystems u(*f.rig.sim);
    resupply(u, 4);
    EXPECT_EQ(f.rig.unit(4).s16(kReloadTimer), 20);
    EXPECT_EQ(f.rig.unit(4).s8(kMagazines), 5);
    EXPECT_EQ(f.rig.unit(3).u8(kRounds), 8);
    EXPECT_EQ(f.rig.unit(3).s16(kReloadTimer), 0);  // 8 of 8: not served
    EXPECT_EQ(f.rig.unit(3).s8(kMagazines), 2);
    EXPECT_FALSE(bit64(f.rig.unit(3), kFlagsB, 40));
    EXPECT_EQ(f.rig.unit(5).s16(kReloadTimer), 0);
    EXPECT_EQ(test::started_unit_sounds(f.rig, kReloadSounds), std::vector<std::int32_t>{2});  // heard
    f.arm(3, 1, 0, 0);
    f.rig.unit(5).set<std::uint8_t>(kRounds, 7);
    f.rig.unit(5).set<std::int8_t>(kHitPoints, 0);
    resupply(u, 4);
    EXPECT_EQ(f.rig.unit(3).u8(kRounds), 8);
    EXPECT_EQ(f.rig.unit(3).s16(kReloadTimer), 40);
    EXPECT_EQ(f.rig.unit(5).u8(kRounds), 7);  // no hit points
    // The squad's last member is served as well.
    f.rig.unit(5).set<std::int8_t>(kHitPoints, 100);
    resupply(u, 4);
    EXPECT_EQ(f.rig.unit(5).u8(kRounds), 8);
    EXPECT_EQ(f.rig.unit(5).s16(kReloadTimer), 5);  // 7 of 8 left: 40 - 7 x 40 / 8
}

TEST(RefillSquadMagazines, PlayerUnitsEndFullOthersUntouched) {
    ReloadRig f;
    for (int i = 0; i < 12; ++i) f.arm(i, 1, 1, 1);
    f.upgrades(0, 0x1000000);  // squad 0: 7 rounds
    f.rig.unit(1).set<std::int16_t>(kReloadTimer, 9);
    f.rig.unit(2).set<std::int16_t>(kState, 0);
    f.rig.unit(5).set<std::int8_t>(kHitPoints, 0);
    f.rig.unit(7).set<std::int16_t>(kWeapon, -1);
    f.rig.unit(6).set<std::uint8_t>(kRounds, 200);  // above a magazine: left
    f.rig.sim->refill_squad_magazines();
    // Unit 8, the last of the player's nine, is refilled too; 9 and on are not.
    const std::uint8_t rounds[12] = {7, 7, 1, 6, 6, 1, 200, 1, 6, 1, 1, 1};
    const std::int8_t magazines[12] = {3, 3, 1, 3, 3, 1, 1, 1, 3, 1, 1, 1};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(f.rig.unit(i).u8(kRounds), rounds[i]) << i;
        EXPECT_EQ(f.rig.unit(i).s8(kMagazines), magazines[i]) << i;
    }
    EXPECT_EQ(f.rig.unit(1).s16(kReloadTimer), 9);
    EXPECT_EQ(f.rig.sim->ammo_refilled, 6u + 6u + 5u + 5u + 5u);
}

TEST(ShieldRegen, DelayThenOnePointPerStep) {
    ReloadRig f;
    f.rig.world.frame_delta = 4;
    UnitRecord& r = f.rig.unit(4);
    r.set<std::int16_t>(kShieldType, 0);
    r.set<std::int8_t>(kShieldPoints, 18);
    r.set<std::int16_t>(kShieldDelay, 26);
    r.set<std::int8_t>(kShieldStep, 3);
    struct Step {
        std::int16_t delay;
        std::int8_t step, points;
    };
    // Delay 26 -> 30 (step reset), then step 0 -> 4, then a point, ... up to the maximum.
    const Step steps[] = {{30, 0, 18}, {30, 4, 18}, {30, 0, 19}, {30, 4, 19}, {30, 0, 20}, {30, 0, 20}};
    for (const Step& s : steps) {
        UnitSystems u(*f.rig.sim);
        shield_regen(u, 4);
        EXPECT_EQ(r.s16(kShieldDelay), s.delay);
        EXPECT_EQ(r.s8(kShieldStep), s.step);
        EXPECT_EQ(r.s8(kShieldPoints), s.points);
    }
}

TEST(ShieldRegen, ClampsHoldsAndSkips) {
    struct Case {
        std::int16_t shield;
        std::int8_t points, step;
        std::uint64_t flags_a;
        std::int8_t points_after;
    };
    const Case cases[] = {
        {0, -128, 0, 0, -127},                   // a step turn: raised to -127
        {0, -128, 9, 0, -127},                   // a point turn: -127 as well
        {0, 25, 9, 0, 20},                       // above the maximum
        {0, 5, 9, test::flag_bit(47), 5},        // held
        {0, 5, 9, test::flag_bit(49), 5},
        {-1, -128, 9, 0, -128},                  // no shield
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        ReloadRig f;
        UnitRecord& r = f.rig.unit(4);
        r.set<std::int16_t>(kShieldType, c.shield);
        r.set<std::int8_t>(kShieldPoints, c.points);
        r.set<std::int8_t>(kShieldStep, c.step);
        r.set<std::int16_t>(kShieldDelay, 40);
        r.set<std::uint64_t>(kFlagsA, c.flags_a);
        UnitSystems u(*f.rig.sim);
        shield_regen(u, 4);
        EXPECT_EQ(r.s8(kShieldPoints), c.points_after);
    }
}

}  // namespace
}  // namespace mr
