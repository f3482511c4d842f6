// The projectile channels: fire and cannon requests, direct and area launches, shells, missiles
// and cannon rounds in flight, and the dispatch of the shot stage.
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/units/shots/projectile_channels.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace mr {
namespace {

using namespace unit_field;
namespace sc = shot_channel;
using test::flag_bit;
using test::MissionImageBuilder;
using test::StageMap;
using test::UnitRig;

constexpr std::uint32_t kShotSoundTable = 0x280000;  // the tick's started unit sounds (4 entries)

// 30 units in 10 groups; sounds on (effect count 200, the unit sound table), mission mode 5.
// Weapon 1 hits at every distance (curve 100) for damage 20 (none at point-blank range); weapon 2 is
// an area weapon with factor 2. Unit types have no armour.
struct ShotRig {
    explicit ShotRig(const std::function<void(MissionImageBuilder&)>& more = {})
        : rig(30, [&](MissionImageBuilder& b, StageMap&) {
              b.group_count(10);
              test::unit_sound_table(b, kShotSoundTable);
              for (int w : {1, 2}) {
                  for (std::uint32_t n = 0; n < 4; ++n) {
                      test::set_weapon_word(b, w, 0x30 + 4 * n, (100u << 16) | (1000 * (n + 1)));
                      test::set_weapon_word(b, w, 0x40 + 4 * n, (20u << 16) | (1000 * n));
                  }
                  test::set_weapon_word(b, w, 0x7C, 20);  // no fire sound
              }
              test::set_weapon_word(b, 2, 0x0C, 0x11);
              b.put_float(b.weapon_type_block(2) + 0x80, 2.0f);
              if (more) more(b);
          }) {
        rig.sim->mission_mode = 5;
        SimMemory m = rig.sim->memory();
        m.write16(0x3A87B4, 0xFFFF);
        for (int i = 0; i < 30; ++i) {
            rig.place(i, 3, 1000.0f + 40.0f * static_cast<float>(i), 2000.0f);
            rig.unit(i).set<std::int16_t>(kShieldType, -1);
            rig.unit(i).set<std::int8_t>(0x87, 100);
        }
        for (GroupRecord& g : rig.world.groups) g.set<std::uint32_t>(0x0C, 0);
    }
    std::uint32_t record(int table, int i) { return rig.builder.shot_channel_table(table) + sc::kSize * static_cast<std::uint32_t>(i); }
    std::uint16_t read16(std::uint32_t a) { return rig.sim->memory().read16(a); }
    std::uint32_t read32(std::uint32_t a) { return rig.sim->memory().read32(a); }
    float readf(std::uint32_t a) { return rig.sim->memory().read_float(a); }
    void write16(std::uint32_t a, std::uint16_t v) {
        SimMemory m = rig.sim->memory();
        m.write16(a, v);
    }
    void write32(std::uint32_t a, std::uint32_t v) {
        SimMemory m = rig.sim->memory();
        m.write32(a, v);
    }
    void writef(std::uint32_t a, float v) {
        SimMemory m = rig.sim->memory();
        m.write_float(a, v);
    }
    // Unit `shooter` at (200, 50) and enemy 24 200 ahead of it at (200, 250), 50 above the flat
    // ground (heights grow downward).
    void target_ahead(int shooter) {
        rig.place(shooter, 3, 200.0f, 50.0f);
        rig.place(24, 3, 200.0f, 250.0f);
        rig.unit(24).set<float>(kY, -50.0f);
    }
    // Unit i's shell record (table 0) of `kind` at unit 24 in `state`.
    std::uint32_t shell_at_24(int i, std::uint16_t state, std::uint16_t kind) {
        const std::uint32_t r = record(0, i);
        write16(r + sc::kState, state);
        write16(r + sc::kKind, kind);
        write16(r + sc::kTarget, 24);
        return r;
    }
    // The shell in flight: its sub-state, the budget left and the position.
    std::uint32_t shell(int i, std::uint16_t state, std::uint16_t sub, std::uint16_t kind, float budget,
                        float x, float y, float z) {
        const std::uint32_t r = shell_at_24(i, state, kind);
        write16(r + sc::kSubState, sub);
        writef(r + sc::kBudget, budget);
        writef(r + sc::kX, x);
        writef(r + sc::kY, y);
        writef(r + sc::kZ, z);
        return r;
    }
    // The unit sounds started this tick (-1 free).
    std::vector<std::int32_t> sounds() {
        std::vector<std::int32_t> s;
        for (std::uint32_t i = 0; i < 4; ++i) s.push_back(static_cast<std::int32_t>(read32(kShotSoundTable + 4 * i)));
        return s;
    }
    void run() {
        UnitSystems u(*rig.sim);
        projectile_channels(u);
    }
    UnitRig rig;
};

bool started(const std::vector<std::int32_t>& s, std::int32_t n) {
    for (std::int32_t v : s)
        if (v == n) return true;
    return false;
}

TEST(FireRequest, BusyOrWithoutKindRefusesWithoutSoundOrEffect) {
    for (const std::uint16_t state : {std::uint16_t{2}, std::uint16_t{0}}) {
        SCOPED_TRACE(state);
        ShotRig f([](MissionImageBuilder& b) { test::set_weapon_word(b, 1, 0x7C, 0); });
        f.rig.give_model(4);
        f.rig.unit(4).set<std::int16_t>(kWeapon, 1);
        const std::uint32_t r = f.record(0, 4);
        f.write16(r + sc::kState, state);
        f.write16(r + sc::kKind, state == 2 ? 3 : 0);  // busy, or no weapon kind
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(fire_request(u, 4, 25), -1);
        EXPECT_EQ(f.read16(r + sc::kState), state);
        EXPECT_EQ(f.sounds(), (std::vector<std::int32_t>{-1, -1, -1, -1}));
        EXPECT_EQ(f.rig.unit(25).s16(kShotThreat), -1);
        EXPECT_TRUE(f.rig.sim->sound_requests.empty());
    }
}

TEST(FireRequest, ClassDecidesTheStateAndTheThreat) {
    struct Case {
        std::uint16_t kind;
        std::int32_t projectile;
        std::uint16_t state;
        std::int16_t threat;
    };
    const Case cases[] = {
        {2, -1, 1, 7}, {2, 0, 2, 3}, {0x32, 5, 2, 3}, {3, 0, 2, 3},  {6, 0, 2, 6}, {8, 0, 2, 8},
        {9, 0, 6, 9},  {1, 0, 1, 1}, {7, 0, 1, 7},    {10, 0, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ShotRig f([&](MissionImageBuilder& b) { test::set_weapon_word(b, 1, 0x64, static_cast<std::uint32_t>(c.projectile)); });
        f.rig.unit(4).set<std::int16_t>(kWeapon, 1);
        const std::uint32_t r = f.record(0, 4);
        f.write16(r + sc::kKind, c.kind);
        f.write16(r + sc::kSubState, 5);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(fire_request(u, 4, 25), 1);
        EXPECT_EQ(f.read16(r + sc::kState), c.state);
        EXPECT_EQ(f.read16(r + sc::kSubState), 0);
        EXPECT_EQ(f.read16(r + sc::kTarget), 25);
        EXPECT_EQ(f.rig.unit(25).s16(kShotThreat), c.threat);
        EXPECT_EQ(f.rig.unit(25).s16(kShotAttacker), 4);
    }
}

TEST(FireRequest, FireSoundsByTheTable) {
    const std::int32_t table[20] = {5, 4, 6, 7, 8, 9, 55, 56, 57, 58, 60, 61, 62, 63, 65, 66, 67, 101, 12, 23};
    for (std::uint32_t index = 0; index < 21; ++index) {
        SCOPED_TRACE(index);
        ShotRig f([&](MissionImageBuilder& b) {
            test::set_weapon_word(b, 1, 0x7C, index);
            test::set_weapon_word(b, 1, 0x18, 45);
        });
        f.rig.world.frame_delta = 1;
        f.rig.give_model(4);
        f.rig.unit(4).set<std::int16_t>(kWeapon, 1);
        f.write16(f.record(0, 4) + sc::kKind, 1);
        UnitSystems u(*f.rig.sim);
        ASSERT_EQ(fire_request(u, 4, 25), 1);
        const std::vector<std::int32_t> s = f.sounds();
        if (index == 20) {
            EXPECT_FALSE(started(s, 5));
            EXPECT_TRUE(f.rig.sim->sound_requests.empty());
            continue;
        }
        EXPECT_TRUE(started(s, table[index]));
        bool fade = false;
        for (const SoundRequest& q : f.rig.sim->sound_requests)
            if (q.kind == 2 && q.param == 45) fade = true;
        EXPECT_EQ(fade, index == 6);  // 55 plays with the weapon's argument
        if (index == 11) {
            EXPECT_EQ(f.rig.unit(4).u32(0x1F4) >> 16, 61u);  // in sound slot 1
        }
    }
}

// The firing effect of the weapon's event word (+0x60): 2..8 map to effects 8, 2, 3, 4, 6, 7 and 5,
// any other word to 1; bit 0 of +0x5C adds effect 11.
TEST(FireRequest, FiringEffectByTheWeaponsEventWord) {
    struct Case {
        std::uint32_t word;
        std::uint8_t extra;
        std::vector<std::int32_t> effects;
    };
    const Case cases[] = {{0, 0, {1}}, {2, 0, {8}}, {3, 0, {2}}, {4, 0, {3}}, {5, 0, {4}},    {6, 0, {6}},
                          {7, 0, {7}}, {8, 0, {5}}, {9, 0, {1}}, {1, 0, {1}}, {3, 1, {2, 11}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ShotRig f([&](MissionImageBuilder& b) {
            test::set_weapon_word(b, 1, 0x60, c.word);
            b.put8(b.weapon_type_block(1) + 0x5C, c.extra);
        });
        std::vector<std::int32_t> effects;
        f.rig.sim->routines.start_unit_effect = [&](Simulation&, std::int32_t unit, std::int32_t code,
                                                    std::int32_t, std::int32_t, std::int32_t) {
            EXPECT_EQ(unit, 4);
            effects.push_back(code);
            return -1;
        };
        f.rig.give_model(4);
        f.rig.unit(4).set<std::int16_t>(kWeapon, 1);
        f.write16(f.record(0, 4) + sc::kKind, 1);
        UnitSystems u(*f.rig.sim);
        ASSERT_EQ(fire_request(u, 4, 25), 1);
        EXPECT_EQ(effects, c.effects);
    }
}

// Weapon type words 16..31 hit the area around the target; the others only the target.
TEST(ResolveLaunch, TypeWordsSixteenToThirtyOneHitAnArea) {
    for (const auto& [type_word, area] :
         {std::pair{0x10u, true}, std::pair{0x1Fu, true}, std::pair{0x0Fu, false}, std::pair{0x20u, false}}) {
        SCOPED_TRACE(type_word);
        const std::uint32_t word = type_word;
        ShotRig f([&](MissionImageBuilder& b) { test::set_weapon_word(b, 2, 0x0C, word); });
        f.rig.unit(0).set<std::int16_t>(kWeapon, 2);
        f.rig.place(0, 3, 0.0f, 0.0f);
        f.rig.place(24, 3, 0.0f, 100.0f);  // the target: the reach is 50 around it
        f.rig.place(25, 3, 0.0f, 140.0f);  // 40 from the target
        UnitSystems u(*f.rig.sim);
        resolve_launch(u, 0, 24, 1);
        EXPECT_EQ(f.rig.unit(24).s8(kHitPoints), 80);
        EXPECT_EQ(f.rig.unit(25).s8(kHitPoints), area ? 80 : 100);
    }
}

TEST(ResolveLaunch, AreaWeaponHitsTheOtherSideAroundTheTarget) {
    ShotRig f;
    f.rig.unit(0).set<std::int16_t>(kWeapon, 2);
    f.rig.place(0, 3, 0.0f, 0.0f);
    f.rig.place(24, 3, 0.0f, 100.0f);  // the target, 100 away: the reach is 50 around it
    f.rig.place(25, 3, 0.0f, 140.0f);  // 40 from the target
    f.rig.place(26, 3, 50.0f, 100.0f);  // exactly 50
    f.rig.place(27, 3, 0.0f, 151.0f);  // 51: outside
    f.rig.place(28, 3, 0.0f, 60.0f);
    f.rig.unit(28).set<std::int8_t>(kHitPoints, 0);  // destroyed
    f.rig.place(29, 0, 0.0f, 90.0f);  // inactive
    f.rig.place(5, 3, 0.0f, 110.0f);  // the shooter's side
    f.rig.place(23, 3, 0.0f, 105.0f);  // the shooter's side too (index below 24)
    const std::uint32_t r = f.record(0, 0);
    f.write16(r + sc::kState, 1);
    f.write16(r + sc::kTarget, 24);
    f.run();
    EXPECT_EQ(f.read16(r + sc::kState), 0);
    for (int i : {24, 25, 26}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.rig.unit(i).s16(kShotThreat), 1);
        EXPECT_EQ(f.rig.unit(i).s16(kShotAttacker), 0);
        EXPECT_EQ(f.rig.unit(i).s8(kHitPoints), 80);  // always hit for 20
    }
    for (int i : {27, 28, 29, 5, 23}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.rig.unit(i).s16(kShotThreat), -1);
    }
    EXPECT_EQ(f.rig.unit(27).s8(kHitPoints), 100);
    EXPECT_EQ(f.rig.unit(5).s8(kHitPoints), 100);
    EXPECT_EQ(f.rig.unit(28).s16(kReaction), 0);  // the destroyed one is not hit again
}

TEST(ResolveLaunch, DirectHitWithoutDamageStillGetsTheReaction) {
    // Enemy 24 shoots player unit 4 under the infinite-HP cheat: no damage, reaction 1. Without the
    // cheat the damage gives its own reaction (18: 20 of 100).
    for (const std::uint8_t cheat : {std::uint8_t{1}, std::uint8_t{0}}) {
        SCOPED_TRACE(cheat);
        ShotRig f;
        f.rig.sim->cheat_infinite_hp = cheat;
        f.rig.unit(24).set<std::int16_t>(kWeapon, 1);
        f.rig.place(24, 3, 0.0f, 0.0f);
        f.rig.place(4, 3, 0.0f, 100.0f);
        UnitSystems u(*f.rig.sim);
        resolve_launch(u, 24, 4, 1);
        EXPECT_EQ(f.rig.unit(4).s8(kHitPoints), cheat ? 100 : 80);
        EXPECT_EQ(f.rig.unit(4).s16(kReaction), cheat ? 1 : 18);
    }
}

TEST(Dispatch, StatesAboveTenAndIdleRecordsAreLeftAlone) {
    ShotRig f;
    const std::uint32_t r = f.record(1, 3);
    f.write16(r + sc::kState, 11);
    f.write16(r + sc::kSubState, 0);
    f.write16(r + sc::kTarget, -1);
    const std::uint32_t draws = f.rig.sim->draw_count;
    const std::uint64_t reports = f.rig.sim->report_count();
    f.run();
    f.run();
    EXPECT_EQ(f.read16(r + sc::kState), 11);
    EXPECT_EQ(f.read16(r + sc::kSubState), 0);
    EXPECT_EQ(f.rig.sim->draw_count, draws);
    EXPECT_EQ(f.rig.sim->report_count(), reports);
    EXPECT_TRUE(f.rig.sim->effect_projectile_source.empty());
}

TEST(Dispatch, InvalidTargetIsReportedEveryTickAndStaysBusy) {
    struct Case {
        std::uint16_t state;
        const char* text;
    };
    const Case cases[] = {{2, "FUN_00163160 shell without a valid target"},
                          {6, "FUN_00163160 missile without a valid target"},
                          {9, "FUN_00163160 cannon round without a valid target"}};
    for (const Case& c : cases) {
        for (const std::int16_t target : {std::int16_t{-1}, std::int16_t{30}}) {
            SCOPED_TRACE(c.text);
            ShotRig f;
            const std::uint32_t r = f.record(c.state == 2 ? 0 : 1, 4);
            f.write16(r + sc::kState, c.state);
            f.write16(r + sc::kSubState, 1);
            f.write16(r + sc::kTarget, static_cast<std::uint16_t>(target));
            f.run();
            f.run();
            EXPECT_EQ(f.rig.sim->not_ported_by_text().at(c.text), 2u);
            EXPECT_EQ(f.rig.sim->reports().back(), std::string("tick 0 unit 4: ") + c.text);
            EXPECT_EQ(f.read16(r + sc::kState), c.state);
            EXPECT_EQ(f.read16(r + sc::kSubState), 1);
        }
    }
}

// A shell of unit 0 (no model) at enemy 24 200 ahead and 50 below the flat ground.
std::vector<std::uint16_t> fly_shell(std::uint16_t kind, std::int8_t& hp_after) {
    ShotRig f([](MissionImageBuilder& b) {
        test::set_weapon_word(b, 1, 0x68, std::bit_cast<std::uint32_t>(5.0f));
        test::set_weapon_word(b, 1, 0x6C, std::bit_cast<std::uint32_t>(1.0f));
        test::set_weapon_word(b, 1, 0x70, std::bit_cast<std::uint32_t>(1.0f));
    });
    f.rig.world.frame_delta = 1;
    f.target_ahead(0);
    f.rig.unit(0).set<std::int16_t>(kWeapon, 1);
    f.rig.unit(0).set<std::int8_t>(kAccuracy, 100);
    f.rig.world.groups.at(0).set<float>(0x08, 400.0f);
    const std::uint32_t r = f.shell_at_24(0, 2, kind);
    std::vector<std::uint16_t> subs;
    for (int tick = 0; tick < 200 && f.read16(r + sc::kState) != 0; ++tick) {
        UnitSystems u(*f.rig.sim);
        shell_step(u, 0, 0);
        subs.push_back(f.read16(r + sc::kState) == 0 ? 100 : f.read16(r + sc::kSubState));
    }
    hp_after = f.rig.unit(24).s8(kHitPoints);
    return subs;
}

TEST(Shell, KindFlag3IsNotStoppedByTheGroundAndFliesOnAfterAHit) {
    std::int8_t hp = 0;
    const std::vector<std::uint16_t> subs = fly_shell(0x33, hp);
    ASSERT_FALSE(subs.empty());
    EXPECT_EQ(subs.back(), 100u);  // idle at last
    bool hit = false;
    bool on_after_hit = false;
    for (std::size_t k = 0; k < subs.size(); ++k) {
        EXPECT_NE(subs[k], 4u);
        EXPECT_NE(subs[k], 6u);
        if (subs[k] == 3) hit = true;
        if (hit && subs[k] == 2) on_after_hit = true;
    }
    EXPECT_TRUE(hit);
    EXPECT_TRUE(on_after_hit);
    EXPECT_GE(subs.size(), 75u);  // the 400-unit budget at 5 a step is spent before it ends
    EXPECT_LT(hp, 100);

    // Without the flag the ground stops it at once.
    const std::vector<std::uint16_t> plain = fly_shell(0x03, hp);
    ASSERT_GE(plain.size(), 2u);
    EXPECT_EQ(plain[0], 1u);
    EXPECT_EQ(plain[1], 4u);
    EXPECT_EQ(hp, 100);
}

// A shell flying at its aim point hits within 15 above or below it, not further.
TEST(Shell, HitsWithinFifteenAboveOrBelowTheAimPoint) {
    for (const float dy : {15.0f, -15.0f, 18.0f, -18.0f, 30.0f}) {
        SCOPED_TRACE(dy);
        ShotRig f;
        f.target_ahead(0);
        f.rig.unit(0).set<std::int16_t>(kWeapon, 1);
        // Standing still right over the target's point.
        const std::uint32_t r = f.shell(0, 2, 1, 0x03, 100.0f, 200.0f, -50.0f + dy, 250.0f);
        f.write16(r + sc::kHitFlag, 1);
        UnitSystems u(*f.rig.sim);
        shell_step(u, 0, 0);
        EXPECT_EQ(f.read16(r + sc::kSubState) == 3, std::fabs(dy) <= 15.0f) << f.read16(r + sc::kSubState);
    }
}

// A shell that misses aims off its target: 5..10 in height from the second draw after the hit
// roll, below (negative) when bit 16 of the third is set, and -10..10 across from the next two.
TEST(Shell, AMissAimsOffTheTargetByTheDraws) {
    for (const std::uint32_t seed : {191u, 382u, 1000u, 77777u}) {
        SCOPED_TRACE(seed);
        ShotRig f([](MissionImageBuilder& b) {
            // Never hits: a chance of 0 from 0 to 60000.
            for (std::uint32_t n = 0; n < 4; ++n)
                test::set_weapon_word(b, 1, 0x30 + 4 * n, n == 0 ? 0 : 60000);
        });
        f.rig.place(0, 3, 200.0f, 50.0f);
        f.rig.place(24, 3, 200.0f, 250.0f);
        f.rig.unit(0).set<std::int16_t>(kWeapon, 1);
        const std::uint32_t r = f.shell_at_24(0, 2, 0x03);
        f.rig.sim->seed = seed;
        UnitSystems u(*f.rig.sim);
        shell_step(u, 0, 0);
        ASSERT_EQ(f.read16(r + sc::kSubState), 1);
        ASSERT_EQ(f.read16(r + sc::kHitFlag), 0);
        std::uint32_t d[5];
        std::uint32_t v = seed;
        for (std::uint32_t& x : d) x = v = v * 7 + 5;
        const float height = static_cast<float>((d[1] >> 16) % 6 + 5);
        EXPECT_EQ(f.readf(r + sc::kAimY), (d[2] & 0x10000u) != 0 ? -height : height);
        EXPECT_EQ(f.readf(r + sc::kAimX),
                  static_cast<float>(static_cast<std::int32_t>((d[3] >> 16) % 21) - 10));
        EXPECT_EQ(f.readf(r + sc::kAimZ),
                  static_cast<float>(static_cast<std::int32_t>((d[4] >> 16) % 21) - 10));
    }
}

// A shell's launch from a unit without a model: from the unit's low point (kind 4), at its launch
// pitch held within the type's elevations, along its yaw plus both turret offsets, with the
// weapon's speed and rates and the group's range as its budget; a hit aims at the target's low
// point, and +0x50 / +0x54 keep the distances across and along.
TEST(Shell, LaunchFromAUnitWithoutAModel) {
    ShotRig f([](MissionImageBuilder& b) {
        test::set_type_float(b, 0, type_param::kLowHeight, -7.0f);
        test::set_type_float(b, 0, type_param::kEyeHeight, -3.0f);
        test::set_type_float(b, 0, type_param::kHighHeight, -11.0f);
        test::set_type_float(b, 0, type_param::kLaunchLowest, -20.0f);
        test::set_type_float(b, 0, type_param::kLaunchHighest, 40.0f);
        test::set_weapon_word(b, 1, 0x68, std::bit_cast<std::uint32_t>(5.0f));
        test::set_weapon_word(b, 1, 0x6C, std::bit_cast<std::uint32_t>(0.25f));
        test::set_weapon_word(b, 1, 0x70, std::bit_cast<std::uint32_t>(0.125f));
    });
    f.rig.place(0, 3, 200.0f, 50.0f);
    f.rig.place(24, 3, 230.0f, 250.0f);  // unit 24 is of type 0 too
    UnitRecord& r0 = f.rig.unit(0);
    r0.set<std::int16_t>(kWeapon, 1);
    r0.set<float>(kYaw, 0.1f);
    r0.set<float>(kJointC + 4, 0.2f);
    r0.set<float>(kJointC + 8, 0.3f);
    r0.set<float>(kLaunchPitch, -1.0f);  // below the lowest elevation
    f.rig.world.groups.at(0).set<float>(group_field::kLockRange, 400.0f);
    const std::uint32_t r = f.shell_at_24(0, 2, 0x03);
    UnitSystems u(*f.rig.sim);
    shell_step(u, 0, 0);
    ASSERT_EQ(f.read16(r + sc::kSubState), 1);
    ASSERT_EQ(f.read16(r + sc::kHitFlag), 1);
    EXPECT_EQ(f.readf(r + sc::kX), 200.0f);
    EXPECT_EQ(f.readf(r + sc::kY), -7.0f);
    EXPECT_EQ(f.readf(r + sc::kZ), 50.0f);
    EXPECT_NEAR(f.readf(r + sc::kPitch), -0.3490659f, 1e-6f);
    EXPECT_NEAR(f.readf(r + sc::kHeading), 0.6f, 1e-6f);
    EXPECT_EQ(f.readf(r + sc::kSpeed), 5.0f);
    EXPECT_EQ(f.readf(r + sc::kPitchRate), 0.25f);
    EXPECT_EQ(f.readf(r + sc::kHeadingRate), 0.125f);
    EXPECT_EQ(f.readf(r + sc::kBudget), 400.0f);
    EXPECT_EQ(f.readf(r + sc::kAimY), -7.0f);
    EXPECT_EQ(f.readf(r + sc::kTrackX), 30.0f);
    EXPECT_EQ(f.readf(r + sc::kTrackZ), 200.0f);
}

// A flight step moves by the speed times the frame step along its heading (sine 0.6, cosine 0.8)
// and spends as much of the budget.
TEST(Shell, FlightStepsByTheFrameStep) {
    for (const std::uint32_t step : {1u, 2u}) {
        SCOPED_TRACE(step);
        ShotRig f;
        f.rig.world.frame_delta = step;
        const std::uint32_t r = f.record(0, 0);
        f.writef(r + sc::kX, 200.0f);
        f.writef(r + sc::kY, -5.0f);
        f.writef(r + sc::kZ, 50.0f);
        f.writef(r + sc::kSpeed, 5.0f);
        f.writef(r + sc::kHeading, 0.6435011f);
        f.writef(r + sc::kBudget, 400.0f);
        UnitSystems u(*f.rig.sim);
        flight_step(u, r);
        const float moved = 5.0f * static_cast<float>(step);
        EXPECT_NEAR(f.readf(r + sc::kX), 200.0f + 0.6f * moved, 1e-4f);
        EXPECT_EQ(f.readf(r + sc::kY), -5.0f);
        EXPECT_NEAR(f.readf(r + sc::kZ), 50.0f + 0.8f * moved, 1e-4f);
        EXPECT_EQ(f.readf(r + sc::kBudget), 400.0f - moved);
    }
}

// A shell judged a hit strikes within its projectile type's radius plus 10 across the ground.
TEST(Shell, HitsWithinTheRadiusPlusTen) {
    for (const float across : {14.0f, 14.5f}) {
        SCOPED_TRACE(across);
        ShotRig f;
        f.target_ahead(0);
        f.rig.unit(0).set<std::int16_t>(kWeapon, 1);
        f.write32(shot_ee::kHitRadii + 4 * 2, 4);  // projectile type 2: radius 4
        const std::uint32_t r = f.shell(0, 2, 1, 0x03, 100.0f, 200.0f + across, -50.0f, 250.0f);
        f.write16(r + sc::kProjectile, 2);
        f.write16(r + sc::kHitFlag, 1);
        UnitSystems u(*f.rig.sim);
        shell_step(u, 0, 0);
        EXPECT_EQ(f.read16(r + sc::kSubState) == 3, across <= 14.0f) << f.read16(r + sc::kSubState);
    }
}

// A flying shell that neither hits nor overshoots turns toward its aim point by its rates times
// the frame step and keeps the step's pitch goal and distance along.
TEST(Shell, SteersByItsRatesTimesTheFrameStep) {
    ShotRig f;
    f.target_ahead(0);
    const std::uint32_t r = f.shell(0, 2, 1, 0x33, 100.0f, 200.0f, -5.0f, 50.0f);  // 0x33: not stopped by the ground
    f.writef(r + sc::kPitchRate, 0.01f);
    f.writef(r + sc::kHeading, 0.3f);
    f.writef(r + sc::kHeadingRate, 0.05f);
    f.writef(r + sc::kTrackX, 999.0f);
    f.writef(r + sc::kTrackZ, 999.0f);
    UnitSystems u(*f.rig.sim);
    shell_step(u, 0, 0);
    EXPECT_EQ(f.read16(r + sc::kSubState), 1);
    EXPECT_NEAR(f.readf(r + sc::kPitch), 0.02f, 1e-6f);    // toward atan(45 / 200) by 0.01 x 2
    EXPECT_NEAR(f.readf(r + sc::kHeading), 0.2f, 1e-6f);   // toward 0 (straight ahead) by 0.05 x 2
    EXPECT_NEAR(f.readf(r + sc::kTrackX), 0.2213144f, 1e-6f);
    EXPECT_EQ(f.readf(r + sc::kTrackZ), 200.0f);
}

// Passing the target or spending the budget lowers the target's shield (flag B bit 37); a support
// shell (state 7) ends in its own sub-states, and its hit names no attacker.
TEST(Shell, OvershootSpentBudgetAndSupportShells) {
    struct Case {
        const char* name;
        std::uint16_t state;
        std::uint16_t kind;
        float x;  // the target stands at x 200
        float budget;
        bool hit_flag;
        std::uint16_t sub_after;
        bool shield_after;
    };
    const Case cases[] = {
        {"passed the target", 2, 0x03, 210.0f, 100.0f, false, 2, false},
        {"budget spent", 2, 0x03, 260.0f, 0.0f, false, 5, false},
        {"support budget spent", 7, 0x0C, 260.0f, 0.0f, false, 8, false},
        {"support hit", 7, 0x0C, 200.0f, 100.0f, true, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShotRig f;
        f.target_ahead(3);
        f.rig.unit(24).set<std::uint64_t>(kFlagsB, test::flag_bit(37));
        const std::uint32_t r = f.shell(6, c.state, 1, c.kind, c.budget, c.x, -50.0f, 250.0f);
        f.write16(r + sc::kHitFlag, c.hit_flag ? 1 : 0);
        f.writef(r + sc::kTrackX, 5.0f);
        f.writef(r + sc::kTrackZ, c.x == 210.0f ? 0.0f : 999.0f);
        UnitSystems u(*f.rig.sim);
        shell_step(u, 0, 6);
        EXPECT_EQ(f.read16(r + sc::kSubState), c.sub_after);
        EXPECT_EQ(bit64(f.rig.unit(24), kFlagsB, 37), c.shield_after);
        if (c.hit_flag) {
            EXPECT_EQ(f.rig.unit(24).s16(kShotAttacker), -1);
            EXPECT_EQ(f.rig.unit(24).s16(kShotThreat), 12);
        }
    }
}

// The end of a shell: into the ground (sub-state 4) a smoke and a flash, spent (5) a smaller smoke;
// a missed shell reaching the ground ends in 4 (a support shell in 8); a hit that does no damage
// rings (sound 76) on the target.
TEST(Shell, EndsWithTheirEffectsAndTheHitSound) {
    struct Effect {
        std::uint8_t kind, parameter;
        std::uint32_t amount;
    };
    struct Case {
        const char* name;
        std::uint16_t state, sub;
        float y;  // the ground is flat at 0; heights grow downward
        std::uint16_t sub_after;
        std::vector<Effect> effects;
        bool rings;
    };
    const Case cases[] = {
        {"into the ground", 2, 4, -50.0f, 0, {{8, 4, 30}, {17, 0, 100}}, false},
        {"spent", 2, 5, -50.0f, 0, {{8, 2, 30}}, false},
        {"missed, into the ground", 2, 2, 5.0f, 4, {}, false},
        {"support, missed, into the ground", 7, 2, 5.0f, 8, {}, false},
        {"a hit without damage", 2, 3, -50.0f, 0, {{8, 4, 30}, {17, 0, 100}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShotRig f;
        f.rig.place(0, 3, 200.0f, 50.0f);
        f.rig.unit(0).set<std::int16_t>(kWeapon, 1);
        f.rig.place(24, 3, 200.0f, 250.0f);
        f.rig.give_model(24);
        f.rig.unit(24).set<std::int16_t>(kOrderEvents, 1);  // immune: no damage
        const std::uint32_t instance = f.rig.give_model(5);
        f.write32(instance + 0x24, instance + 0x40);  // bone 0's matrix and position (zeroed)
        f.write32(instance + 0x28, instance + 0x80);
        const std::uint32_t r = f.shell(0, c.state, c.sub, 0x03, 100.0f, 200.0f, c.y, 150.0f);
        f.write32(r + sc::kInstance, instance);
        UnitSystems u(*f.rig.sim);
        shell_step(u, 0, 0);
        EXPECT_EQ(f.read16(r + sc::kState), c.sub_after == 0 ? 0 : c.state);
        if (c.sub_after != 0) {
            EXPECT_EQ(f.read16(r + sc::kSubState), c.sub_after);
        }
        std::vector<const fx::EffectObject*> spawned;
        for (const fx::EffectObject& o : f.rig.sim->effects_state().objects)
            if (o.active != 0) spawned.push_back(&o);
        ASSERT_EQ(spawned.size(), c.effects.size());
        for (std::size_t k = 0; k < spawned.size(); ++k) {
            EXPECT_EQ(spawned[k]->kind, c.effects[k].kind);
            EXPECT_EQ(spawned[k]->parameter_byte, c.effects[k].parameter);
            EXPECT_EQ(spawned[k]->amount, c.effects[k].amount);
        }
        EXPECT_EQ(started(f.sounds(), 76), c.rings);
    }
}

TEST(Missile, LeavesTheClimbInItsFirstStepUnlessBelowItsHeightAndNegative) {
    struct Case {
        float shooter_y;
        float aim_height;
        bool leaves;
    };
    // Flat ground at 0 (y grows downward): the budget is min(0, shooter y); the missile starts at
    // shooter y + aim height.
    const Case cases[] = {{0.0f, 0.0f, true}, {0.0f, 5.0f, true}, {-10.0f, 0.0f, true}, {-10.0f, 5.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aim_height);
        SCOPED_TRACE(c.shooter_y);
        ShotRig f([&](MissionImageBuilder& b) {
            test::set_type_float(b, 0, type_param::kLowHeight, c.aim_height);
            test::set_weapon_word(b, 1, 0x68, std::bit_cast<std::uint32_t>(1.0f));
        });
        f.rig.place(0, 3, 200.0f, 50.0f);
        f.rig.unit(0).set<float>(kY, c.shooter_y);
        f.rig.place(24, 3, 200.0f, 350.0f);
        f.rig.unit(24).set<float>(kY, 100.0f);
        f.rig.unit(0).set<std::int16_t>(kWeapon, 1);
        const std::uint32_t r = f.record(0, 0);
        f.write16(r + sc::kState, 6);
        f.write16(r + sc::kTarget, 24);
        UnitSystems u(*f.rig.sim);
        missile_step(u, 0, 0);
        ASSERT_EQ(f.read16(r + sc::kSubState), 7);
        EXPECT_EQ(f.readf(r + sc::kBudget), std::min(0.0f, c.shooter_y));
        missile_step(u, 0, 0);
        EXPECT_EQ(f.read16(r + sc::kSubState) != 7, c.leaves) << f.read16(r + sc::kSubState) << " y " << f.readf(r + sc::kY);
    }
}

TEST(Missile, HitOnAnAux5TargetEndsOneTickLaterWithoutEffects) {
    for (const std::uint8_t aux : {std::uint8_t{5}, std::uint8_t{0}}) {
        SCOPED_TRACE(aux);
        ShotRig f;
        f.rig.place(24, 3, 0.0f, 0.0f);
        f.rig.place(25, 3, 20.0f, 0.0f);  // a squad mate near the impact
        f.rig.aux(24).set<std::uint8_t>(aux_field::kTypeByte, aux);
        const std::uint32_t r = f.record(0, 6);
        f.write16(r + sc::kState, 6);
        f.write16(r + sc::kSubState, 3);
        f.write16(r + sc::kTarget, 24);
        // A projectile model whose point matrices and positions lie in its own block.
        const std::uint32_t model = f.rig.give_model(9);
        f.rig.unit(9).set<std::uint32_t>(kBodyInstance, 0);
        f.write32(model + 0x24, model + 0x400);
        f.write32(model + 0x28, model + 0x800);
        f.write32(r + sc::kInstance, model);
        for (std::uint32_t n = 0; n < 4; ++n) f.write32(r + sc::kBlast + 4 * n, (30u << 16) | 100);
        UnitSystems u(*f.rig.sim);
        missile_step(u, 0, 6);
        EXPECT_LT(f.rig.unit(24).s8(kHitPoints), 100);  // the target's own blast
        if (aux == 5) {
            EXPECT_EQ(f.read16(r + sc::kState), 6);
            EXPECT_EQ(f.read16(r + sc::kSubState), 9);
            missile_step(u, 0, 6);
            EXPECT_EQ(f.read16(r + sc::kState), 0);
            EXPECT_EQ(f.rig.unit(25).s8(kHitPoints), 100);  // no side blast
            EXPECT_EQ(f.read32(0x3A888C), 0u);             // no glare
            EXPECT_EQ(f.read16(0x3109A6), 0u);             // no camera shake
        } else {
            EXPECT_EQ(f.read16(r + sc::kState), 0);
            EXPECT_LT(f.rig.unit(25).s8(kHitPoints), 100);
            EXPECT_EQ(f.read32(0x3A888C), 1u);
            EXPECT_EQ(f.read16(0x3A8890), 24u);
            EXPECT_EQ(f.read16(0x3109A6), 2u);
            EXPECT_EQ(f.read16(0x3A8800), 24u);
        }
    }
}

TEST(MuzzlePoint, MeanOfTheBonesAndNoNanWithoutBones) {
    ShotRig f;
    const std::uint32_t instance = f.rig.give_model(4);
    f.rig.unit(4).set<std::int16_t>(kWeapon, 1);
    const std::uint32_t vectors = 0x01F80000;
    f.write32(instance + 0x28, vectors);
    const std::uint32_t list = f.rig.builder.get32(f.rig.builder.get32(0x3A89D4) + 348 + 8);
    f.writef(0x3108F0, 100.0f);
    f.writef(0x3108F8, -50.0f);
    const float bones[3][3] = {{1, 2, 3}, {0, 0, 0}, {5, 6, 7}};
    for (std::uint32_t k = 0; k < 3; ++k)
        for (std::uint32_t c = 0; c < 3; ++c) f.writef(vectors + 16 * (k + 2) + 4 * c, bones[k][c]);
    struct Case {
        std::uint32_t n;
        float x, y, z;
    };
    const Case cases[] = {{1, 101.0f, 2.0f, -47.0f}, {2, 100.5f, 1.0f, -48.5f}, {3, 102.0f, 8.0f / 3.0f, -46.666666f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        f.rig.builder.put32(f.rig.builder.weapon_type_block(1) + 0x78, c.n);
        for (std::uint32_t k = 0; k < 3; ++k) f.rig.builder.put32(list + 4 * k, k + 2);
        f.rig.ram = f.rig.builder.ram();
        f.rig.sim = std::make_unique<Simulation>(f.rig.world, f.rig.ram);
        UnitSystems u(*f.rig.sim);
        float x = 0, y = 0, z = 0;
        {
            EeFpuScope scope;
            muzzle_point(u, 4, x, y, z);
        }
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(y, c.y);
        EXPECT_FLOAT_EQ(z, c.z);
    }
    f.rig.builder.put32(f.rig.builder.weapon_type_block(1) + 0x78, 0);
    f.rig.ram = f.rig.builder.ram();
    f.rig.sim = std::make_unique<Simulation>(f.rig.world, f.rig.ram);
    UnitSystems u(*f.rig.sim);
    float x = 1, y = 1, z = 1;
    muzzle_point(u, 4, x, y, z);
    EXPECT_FALSE(std::isnan(x) || std::isnan(y) || std::isnan(z));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(x), 0x7F7FFFFFu);
    // No weapon: no bones either.
    f.rig.unit(4).set<std::int16_t>(kWeapon, -1);
    muzzle_point(u, 4, x, y, z);
    EXPECT_FALSE(std::isnan(x));
}

TEST(CannonRequest, KindsSetStateSpeedAndProjectile) {
    ShotRig f([](MissionImageBuilder& b) {
        b.put32(0x3A7500, 0x11111111).put32(0x3A7504, 0x22222222).put32(0x3A7508, 0x33333333);
    });
    struct Case {
        std::int32_t kind;
        std::uint16_t state;
        std::uint32_t speed;
        std::uint16_t projectile;
    };
    const Case cases[] = {{0, 8, std::bit_cast<std::uint32_t>(3.0f), 6},
                          {1, 9, std::bit_cast<std::uint32_t>(3.0f), 6},
                          {2, 10, 0x11111111, 11},
                          {5, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const int unit = 3 + c.kind;
        f.rig.unit(unit).set<std::int16_t>(kCheckedTarget, 26);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(cannon_request(u, unit, c.kind), 1);
        const std::uint32_t r = f.record(1, unit);
        EXPECT_EQ(f.read16(r + sc::kState), c.state);
        EXPECT_EQ(f.read32(r + sc::kSpeed), c.speed);
        EXPECT_EQ(f.read16(r + sc::kProjectile), c.projectile);
        EXPECT_EQ(f.read16(r + sc::kKind), 3);
        EXPECT_EQ(f.readf(r + sc::kBudget), 300.0f);
        EXPECT_EQ(f.read32(r + sc::kPitchRate), 0x22222222u);
        EXPECT_EQ(f.read32(r + sc::kHeadingRate), 0x33333333u);
        EXPECT_EQ(f.rig.unit(26).s16(kShotThreat), 3);
        // Busy now (or for kind 5, idle but the request still answered): a second request of kinds 0..2 is refused.
        if (c.state != 0) {
            EXPECT_EQ(cannon_request(u, unit, c.kind), -1);
        }
    }
    f.rig.unit(7).set<std::int16_t>(kCheckedTarget, -1);
    UnitSystems u(*f.rig.sim);
    EXPECT_EQ(cannon_request(u, 7, 0), -1);
}

}  // namespace
}  // namespace mr
