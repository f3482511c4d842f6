// The unit timers of the shot stage and the weapon status the HUD and the squads read.
#include "game/machine/simulation.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/units/melee_resolution.hpp"
#include "game/mission/units/shots/unit_timers.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace mr {
namespace {

using namespace unit_field;
using test::flag_bit;
using test::MissionImageBuilder;
using test::StageMap;
using test::UnitRig;

constexpr std::uint32_t kTintMode = 0x3A88E2;
constexpr std::uint32_t kTintTargets = 0x3A88E4;
constexpr std::uint32_t kTintRate = 0x3A88EC;
constexpr std::uint32_t kFlashState = 0x3A88EE;
constexpr std::uint32_t kFlashRate = 0x3A88F8;

// Weapon 1: 6 rounds, reload 10 frames, 3 magazines, 50 frames after the last one.
struct StatusRig {
    StatusRig()
        : rig(12, [](MissionImageBuilder& b, StageMap&) {
              test::set_weapon_word(b, 1, weapon_param::kRounds, 6);
              test::set_weapon_word(b, 1, weapon_param::kReload, 10);
              test::set_weapon_word(b, 1, weapon_param::kMagazines, 3);
              test::set_weapon_word(b, 1, weapon_param::kLastReload, 50);
          }) {
        for (GroupRecord& g : rig.world.groups) g.set<std::uint32_t>(0x0C, 0);
        for (int i = 0; i < 12; ++i) {
            rig.place(i, 3, 20.0f * static_cast<float>(i), 0.0f);
            rig.aux(i).set<std::int16_t>(aux_field::kStatus, 3);
            rig.aux(i).set<std::int8_t>(aux_field::kHpWord, 100);
        }
    }
    // Unit 4 with weapon 1, rounds, magazines and reload timer.
    void arm(std::uint8_t rounds, std::uint8_t magazines, std::int16_t timer) {
        UnitRecord& r = rig.unit(4);
        r.set<std::int16_t>(kWeapon, 1);
        r.set<std::uint8_t>(kRounds, rounds);
        r.set<std::uint8_t>(kMagazines, magazines);
        r.set<std::int16_t>(kReloadTimer, timer);
    }
    struct Status {
        std::int32_t result;
        std::int16_t fill, progress;
    };
    Status status(std::int32_t pct) {
        Status s{0, -7, -7};
        s.result = rig.sim->weapon_status(4, &s.fill, &s.progress, pct);
        return s;
    }
    UnitRig rig;
};

TEST(WeaponStatus, ReadyReloadingAndDisabled) {
    struct Case {
        const char* what;
        std::uint8_t rounds, magazines;
        std::int16_t timer;
        bool disabled;
        std::int32_t pct;
        std::int32_t result;
        std::int16_t fill, progress;
    };
    const Case cases[] = {
        {"ready, half full", 3, 1, 0, false, 0, 0, 50, 0},
        {"ready, half full, percent", 3, 1, 0, false, 1, 0, 50, 100},
        {"ready, empty magazine", 0, 1, 0, false, 1, 0, 0, 100},
        {"rounds refilled, timer at 0: ready", 6, 1, 0, false, 0, 0, 100, 0},
        {"reloading a magazine, raw timer", 6, 1, 7, false, 0, 1, 0, 7},
        {"reloading, just started: 0 percent", 6, 1, 10, false, 1, 1, 0, 0},
        {"reloading, 3 frames in", 6, 1, 7, false, 1, 1, 0, 30},
        {"reloading, 1 frame left", 6, 1, 1, false, 1, 1, 0, 90},
        {"magazines full: the last reload", 6, 3, 25, false, 1, 2, 0, 50},
        {"magazines full, raw", 6, 3, 25, false, 0, 2, 0, 25},
        {"timer above the reload: clamped", 6, 1, 30, false, 1, 1, 0, 0},
        {"disabled while ready", 3, 1, 0, true, 1, 3, 0, 100},
        {"disabled while reloading", 6, 1, 7, true, 1, 3, 0, 30},
        {"disabled while reloading, raw", 6, 1, 7, true, 0, 3, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StatusRig f;
        f.arm(c.rounds, c.magazines, c.timer);
        if (c.disabled) f.rig.unit(4).set<std::uint64_t>(kFlagsA, flag_bit(47));
        const StatusRig::Status s = f.status(c.pct);
        EXPECT_EQ(s.result, c.result);
        EXPECT_EQ(s.fill, c.fill);
        EXPECT_EQ(s.progress, c.progress);
    }
}

TEST(WeaponStatus, ProgressGrowsFromZeroToward100) {
    StatusRig f;
    std::int16_t last = -1;
    for (std::int16_t t = 10; t >= 1; --t) {
        f.arm(6, 1, t);
        const StatusRig::Status s = f.status(1);
        EXPECT_EQ(s.result, 1);
        EXPECT_GT(s.progress, last);
        EXPECT_LE(s.progress, 100);
        last = s.progress;
    }
    EXPECT_EQ(last, 90);
}

TEST(WeaponStatus, DeadUnarmedOrInactiveUnitsReportNothing) {
    struct Case {
        const char* what;
        std::int8_t aux_hp;
        std::int16_t aux_status;
        std::int16_t weapon;
    };
    const Case cases[] = {
        {"aux hit points 0", 0, 3, 1},
        {"aux status 0", 100, 0, 1},
        {"aux status negative", 100, -1, 1},
        {"no weapon", 100, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StatusRig f;
        f.arm(6, 1, 7);
        f.rig.unit(4).set<std::uint64_t>(kFlagsA, flag_bit(47));
        f.rig.unit(4).set<std::int16_t>(kWeapon, c.weapon);
        f.rig.aux(4).set<std::int8_t>(aux_field::kHpWord, c.aux_hp);
        f.rig.aux(4).set<std::int16_t>(aux_field::kStatus, c.aux_status);
        const StatusRig::Status s = f.status(1);
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.fill, 0);
        EXPECT_EQ(s.progress, 0);
    }
    // Null pointers are allowed.
    StatusRig f;
    f.arm(6, 1, 7);
    EXPECT_EQ(f.rig.sim->weapon_status(4, nullptr, nullptr, 1), 1);
}

TEST(TypeLevel, DifferenceOfTheTypeLevels) {
    UnitRig rig(6, [](MissionImageBuilder& b, StageMap&) {
        b.put16(b.unit_type_block(0) + type_param::kLevel, 3);
        b.put16(b.unit_type_block(1) + type_param::kLevel, static_cast<std::uint16_t>(-2));
    });
    UnitSystems u(*rig.sim);
    EXPECT_EQ(type_level_difference(u, 0, 1), 5);  // unit 0 type 0, unit 1 type 1
    EXPECT_EQ(type_level_difference(u, 1, 0), -5);
    EXPECT_EQ(type_level_difference(u, -1, 1), 2);
    EXPECT_EQ(type_level_difference(u, 0, -1), 3);
    EXPECT_EQ(type_level_difference(u, 2, 3), 0);
}

struct TimerRig {
    TimerRig() : rig(12) {
        for (int i = 0; i < 12; ++i) rig.place(i, 3, 20.0f * static_cast<float>(i), 0.0f);
    }
    void run() {
        UnitSystems u(*rig.sim);
        unit_timers(u);
    }
    std::uint16_t word(std::uint32_t a) {
        UnitSystems u(*rig.sim);
        return u.mem.read16(a);
    }
    UnitRig rig;
};

TEST(UnitTimers, Timer1DisablesTheWeaponUntilItRunsOut) {
    TimerRig f;
    f.rig.world.frame_delta = 2;
    UnitRecord& r = f.rig.unit(5);
    r.set<std::uint64_t>(kFlagsA, flag_bit(46) | flag_bit(47));
    r.set<std::int16_t>(kTimer1, 5);
    f.rig.unit(6).set<std::uint64_t>(kFlagsA, flag_bit(46));
    f.rig.unit(6).set<std::int16_t>(kTimer1, 5);
    f.run();
    EXPECT_EQ(f.rig.unit(5).s16(kTimer1), 3);
    EXPECT_EQ(f.rig.unit(5).get<std::uint64_t>(kFlagsA), flag_bit(47));  // bit 46 lasts one tick
    EXPECT_EQ(f.rig.unit(6).get<std::uint64_t>(kFlagsA), 0u);
    EXPECT_EQ(f.rig.unit(6).s16(kTimer1), 5);  // not counted without bit 47
    f.run();
    EXPECT_EQ(f.rig.unit(5).s16(kTimer1), 1);
    EXPECT_TRUE(f.rig.unit(5).get<std::uint64_t>(kFlagsA) & flag_bit(47));
    f.run();
    EXPECT_EQ(f.rig.unit(5).s16(kTimer1), -1);
    EXPECT_EQ(f.rig.unit(5).get<std::uint64_t>(kFlagsA), 0u);
}

// While timer 2 runs the unit's scale eases toward its type's scale at the image's rate per frame
// (the rate of the type easing, not the 0.01 of the plain easing), the frame step counted.
TEST(UnitTimers, ATimedEffectEasesTheScaleTowardTheTypeAtTheTypeRate) {
    struct Case {
        std::uint32_t step;
        float after;
    };
    const Case cases[] = {{1, 0.75f}, {2, 0.5f}};  // 1.0 toward 0.5 by 0.25 a frame
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        UnitRig rig(12, [](MissionImageBuilder& b, StageMap&) {
            test::set_type_float(b, 1, type_param::kScaleGoal, 0.5f);
            b.put_float(melee_ee::kScaleRate, 0.25f);
        });
        rig.world.frame_delta = c.step;
        rig.place(5, 3, 100.0f, 0.0f);  // type 1
        rig.unit(5).set<std::uint64_t>(kFlagsA, flag_bit(48));
        rig.unit(5).set<std::int16_t>(kTimer2, 100);
        rig.unit(5).set<float>(kScale, 1.0f);
        UnitSystems u(*rig.sim);
        unit_timers(u);
        EXPECT_EQ(rig.unit(5).f32(kScale), c.after);
        EXPECT_EQ(rig.unit(5).s16(kTimer2), 100 - static_cast<std::int16_t>(c.step));
    }
}

TEST(UnitTimers, FocusedPlayerUnitEndsWithTheFlashAndStopsThePass) {
    TimerRig f;
    f.rig.world.frame_delta = 2;
    f.rig.world.focused_unit = 4;
    for (int i : {2, 4, 7}) {
        f.rig.unit(i).set<std::uint64_t>(kFlagsA, flag_bit(48) | flag_bit(49));
        f.rig.unit(i).set<std::int16_t>(kTimer2, 2);
    }
    f.rig.unit(8).set<std::uint64_t>(kFlagsA, flag_bit(47) | flag_bit(46));
    f.rig.unit(8).set<std::int16_t>(kTimer1, 50);
    f.run();
    EXPECT_EQ(f.rig.unit(2).s16(kTimer2), 0);  // before the focused unit: counted and ended silently
    EXPECT_EQ(f.rig.unit(2).get<std::uint64_t>(kFlagsA), 0u);
    EXPECT_EQ(f.rig.unit(4).s16(kTimer2), 0);
    EXPECT_EQ(f.rig.unit(4).get<std::uint64_t>(kFlagsA), 0u);
    EXPECT_EQ(f.word(kFlashState), 2);
    EXPECT_EQ(f.word(kFlashRate), 240);
    for (std::uint32_t k = 0; k < 4; ++k) EXPECT_EQ(f.word(0x3A88F0 + 2 * k), 0);
    // The units after it keep their timers and flags for this tick.
    EXPECT_EQ(f.rig.unit(7).s16(kTimer2), 2);
    EXPECT_EQ(f.rig.unit(8).s16(kTimer1), 50);
    EXPECT_TRUE(f.rig.unit(8).get<std::uint64_t>(kFlagsA) & flag_bit(46));
    f.run();
    EXPECT_EQ(f.rig.unit(7).s16(kTimer2), 0);
    EXPECT_EQ(f.rig.unit(8).s16(kTimer1), 48);
}

TEST(UnitTimers, OtherUnitsEndTheirTimedEffectSilently) {
    TimerRig f;
    f.rig.world.frame_delta = 1;
    f.rig.world.focused_unit = 0x8000 | 3;  // bit 15 is a flag, unit 3 is focused
    f.rig.unit(10).set<std::uint64_t>(kFlagsA, flag_bit(48));
    f.rig.unit(10).set<std::int16_t>(kTimer2, 1);
    f.rig.unit(11).set<std::uint64_t>(kFlagsA, flag_bit(49));
    f.rig.unit(11).set<std::int16_t>(kTimer2, 9);
    const std::uint32_t seed = f.rig.sim->seed;
    f.run();
    EXPECT_EQ(f.rig.unit(10).get<std::uint64_t>(kFlagsA), 0u);
    EXPECT_EQ(f.rig.unit(11).s16(kTimer2), 8);
    EXPECT_EQ(f.word(kFlashState), 0);
    EXPECT_EQ(f.rig.sim->seed, seed);  // no disturbance for units out of focus
}

// The focused unit's timer 2 disturbs the tint: each draw r gives f = (r >> 16) mod (e + 1) with e
// by the time left (10 from 384, 50 from 288, else 100); the seed is chosen to give each f.
TEST(UnitTimers, FocusedUnitDisturbsTheTint) {
    struct Case {
        std::int16_t timer;  // after the step of 1
        std::uint32_t e;
        std::uint32_t f;
        std::uint16_t mode;
        std::int16_t targets[4];
        std::int16_t rate;  // -1: from a second draw
    };
    const Case cases[] = {
        {400, 10, 0, 0, {0, 0, 0, 0}, 0},       {400, 10, 1, 1, {0, 0, 0, 128}, 256},
        {300, 50, 2, 1, {120, 120, 128, 100}, 256}, {300, 50, 3, 2, {0, 0, 0, 0}, -1},
        {200, 100, 4, 1, {0, 0, 0, 100}, 256},  {200, 100, 77, 1, {0, 0, 0, 128}, 256},
        {384, 10, 5, 1, {0, 0, 0, 128}, 256},   {383, 50, 40, 1, {0, 0, 0, 128}, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        SCOPED_TRACE(c.timer);
        std::uint32_t seed = 1;
        while ((((seed * 7 + 5) >> 16) % (c.e + 1)) != c.f) seed += 0x10000;
        TimerRig f;
        f.rig.world.frame_delta = 1;
        f.rig.world.focused_unit = 6;
        f.rig.sim->seed = seed;
        f.rig.unit(6).set<std::uint64_t>(kFlagsA, flag_bit(48));
        f.rig.unit(6).set<std::int16_t>(kTimer2, static_cast<std::int16_t>(c.timer + 1));
        // Words a branch leaves alone keep a mark.
        {
            UnitSystems u(*f.rig.sim);
            for (std::uint32_t k = 0; k < 4; ++k) u.mem.write16(kTintTargets + 2 * k, 0x5555);
            u.mem.write16(kTintRate, 0x5555);
        }
        const std::uint32_t draws = f.rig.sim->draw_count;
        f.run();
        EXPECT_EQ(f.word(kTintMode), c.mode);
        if (c.f == 0) {
            EXPECT_EQ(f.word(kTintRate), 0x5555);
            EXPECT_EQ(f.rig.sim->draw_count, draws + 1);
            continue;
        }
        for (std::uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(static_cast<std::int16_t>(f.word(kTintTargets + 2 * k)), c.targets[k]);
        if (c.rate >= 0) {
            EXPECT_EQ(f.word(kTintRate), c.rate);
            EXPECT_EQ(f.rig.sim->draw_count, draws + 1);
        } else {
            const std::uint32_t second = seed * 7 + 5;
            EXPECT_EQ(f.word(kTintRate), ((second * 7 + 5) >> 16) % 20 + 1);
            EXPECT_EQ(f.rig.sim->draw_count, draws + 2);
        }
    }
}

TEST(UnitTimers, FocusedUnitOf9OrMoreDrawsButAlwaysTurnsTheTintOff) {
    TimerRig f;
    f.rig.world.focused_unit = 9;
    f.rig.unit(9).set<std::uint64_t>(kFlagsA, flag_bit(49));
    f.rig.unit(9).set<std::int16_t>(kTimer2, 500);
    for (int tick = 0; tick < 5; ++tick) {
        {
            UnitSystems u(*f.rig.sim);
            u.mem.write16(kTintMode, 1);
        }
        const std::uint32_t draws = f.rig.sim->draw_count;
        f.run();
        EXPECT_EQ(f.rig.sim->draw_count, draws + 1);
        EXPECT_EQ(f.word(kTintMode), 0);
    }
}

}  // namespace
}  // namespace mr
