// Melee resolution: the blow's outcome (landed, shield, parry, evasion), the defender's pending hit
// points, the states of the pair, and the small routines the melee and destruction handlers share.
#include "game/machine/simulation.hpp"
#include "game/mission/units/melee_resolution.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/squad_item_builder.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace mr {
namespace {
using namespace unit_field;
using test::flag_bit;
using test::MissionImageBuilder;
using test::StageMap;
using test::UnitRig;

// The tests set this unit's type data through type 3 and the other unit's through type 0.
constexpr int kA = 27;  // the attacker, an enemy that sees player units (flag B bit 9)
// Staying outside squads 0..2 matters here: flag bit 3 at 0x3A8868 and the infinite HP cheat keep
// the hit points of units 3 and 8 but not of unit 12, so the ordinary damage cases are not
// affected by either.
constexpr int kD = 12;  // the defender, a player-side unit outside squads 0..2
constexpr std::int32_t kCost = 10;
constexpr std::int32_t kDamage = 20;
// Read from the attacker's type: together with a downed defender and a melee weapon above 1 it
// opens the draw for state 62.
constexpr std::uint32_t kFinishes = 8;  // melee word bit 3
// Read from the defender's type, unlike the finishing bit. Without it no parry is tried and no
// random number is drawn.
constexpr std::uint32_t kParries = 4;   // melee word bit 2

// Mission mode 5, no event sequence in the image. Melee weapons 1..3 cost 10 shield points and do
// 20 damage. The attacker stands at (100, 100) and the defender 100 further along +z, facing away
// from the attacker (hit from behind) when its yaw is 0 and facing it when its yaw is pi.
struct MeleeRig {
    // The image is filled first, then the simulation exists and the units are placed. Values that
    // count as they stood at mission start must therefore go in through the callback; unit fields
    // are set on the finished rig.
    explicit MeleeRig(const std::function<void(MissionImageBuilder&)>& more = {})
        : rig(30, [&](MissionImageBuilder& b, StageMap&) {
              // 0xFFFF means that no event sequence runs. Any test that puts 4 here instead sees
              // event_running turn true and the blow take no hit points.
              b.put16(0x3A87B4, 0xFFFF);
              for (int w = 1; w < 4; ++w) {
                  b.put32(b.melee_type_block(w) + 0x40, kCost);
                  b.put32(b.melee_type_block(w) + 0x44, kDamage);
              }
              // This runs last so that a test can override the defaults above, such as the word at
              // 0x3A87B4.
              if (more) more(b);
          }) {
        rig.sim->mission_mode = 5;
        rig.place(kA, 3, 100.0f, 100.0f);
        rig.place(kD, 3, 100.0f, 200.0f);
        rig.unit(kA).set<std::int16_t>(kSecondWeapon, 1);
        // A shield stops the blow only with this bit set on the attacker; with flag B at 0 a
        // shield of 50 stays at 50 and the full 20 damage goes through.
        rig.unit(kA).set<std::uint64_t>(kFlagsB, flag_bit(9));
        rig.unit(kD).set<std::int16_t>(kSecondWeapon, -1);
        // Shield type -1 stands for no shield, while 0 is a real type, which is what shield()
        // stores.
        rig.unit(kD).set<std::int16_t>(kShieldType, -1);
        facing_attacker(true);
    }
    void facing_attacker(bool facing) { rig.unit(kD).set<float>(kYaw, facing ? 3.1415927f : 0.0f); }
    void shield(std::int8_t points) {
        rig.unit(kD).set<std::int16_t>(kShieldType, 0);
        rig.unit(kD).set<std::int8_t>(kShieldPoints, points);
    }
    // Returns true when the blow landed, also when the damage itself was blocked by the mission or
    // a cheat, and false when a shield, a parry or an evasion stopped it.
    bool blow(int a = kA, int d = kD) {
        UnitSystems u(*rig.sim);
        return melee_blow(u, a, d);
    }
    // Resolves the same blow as blow(), and also links the two units as partners and gives both
    // their melee states.
    void pair(int a = kA, int d = kD) {
        UnitSystems u(*rig.sim);
        start_melee_pair(u, a, d);
    }
    // The hit points the defender will be left with, not the damage: an untouched unit reads 100,
    // and one hit from the front 100 - 20 = 80.
    int pending(int d = kD) { return rig.unit(d).s8(kPendingHitPoints); }
    // The outcome is kept on the attacker's record: 0 for a blow that landed, 1 for one taken by
    // the shield, 2 for a parry or an evasion.
    int outcome() { return rig.unit(kA).u8(kBlowOutcome); }
    UnitRig rig;
};

TEST(MeleeBlow, DamageByFacingAndTheHelplessFlag) {
    struct Case {
        const char* name;
        bool behind;
        bool helpless;
        int pending;
    };
    // From the front 100 - 20 = 80, from behind 100 - 2 * 20 = 60. The helpless flag ignores the
    // weapon's damage and takes all 100.
    const Case cases[] = {
        {"from the front", false, false, 80},
        {"from behind: double", true, false, 60},
        {"helpless: all hit points", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeleeRig f;
        f.facing_attacker(!c.behind);
        if (c.helpless) f.rig.unit(kD).set<std::uint64_t>(kFlagsA, flag_bit(36));
        EXPECT_TRUE(f.blow());
        EXPECT_EQ(f.pending(), c.pending);
        EXPECT_EQ(f.outcome(), 0);
        EXPECT_EQ(f.rig.unit(kD).s16(kShotAttacker), kA);
        EXPECT_EQ(f.rig.unit(kD).s16(kShotThreat), 0);
        // The attacker's own pending points must stay whole, which catches a blow that writes to
        // the wrong record of the pair.
        EXPECT_EQ(f.rig.unit(kA).s8(kPendingHitPoints), 100);
    }
}

// A helpless defender loses everything unless the damage is blocked.
TEST(MeleeBlow, HelplessDefenderKeepsItsHitPointsOnlyWhereDamageIsBlocked) {
    struct Case {
        const char* name;
        int defender;
        std::uint8_t mode;
        std::uint16_t image_focus;
        std::uint32_t image_flags;
        std::uint8_t cheat;
        int pending;
    };
    // Each blocking condition is set alone against the same helpless defender, where an unblocked
    // blow leaves 0. Units 3 and 8 lie inside squads 0..2 and unit 12 outside, so the last two
    // groups of rows also fix which units the flag and the cheat cover.
    const Case cases[] = {
        {"open", kD, 5, 0xFFFF, 0, 0, 0},
        {"event sequence", kD, 5, 4, 0, 0, 100},
        {"mode 4", kD, 4, 0xFFFF, 0, 0, 100},
        {"0x3A8868 bit 3, player unit", 3, 5, 0xFFFF, 8, 0, 100},
        {"0x3A8868 bit 3, the player's last unit", 8, 5, 0xFFFF, 8, 0, 100},
        {"0x3A8868 bit 3, unit 12", kD, 5, 0xFFFF, 8, 0, 0},
        {"infinite HP, player unit", 3, 5, 0xFFFF, 0, 1, 100},
        {"infinite HP, the player's last unit", 8, 5, 0xFFFF, 0, 1, 100},
        {"infinite HP, unit 12", kD, 5, 0xFFFF, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeleeRig f([&](MissionImageBuilder& b) { b.put16(0x3A87B4, c.image_focus).put32(0x3A8868, c.image_flags); });
        f.rig.sim->mission_mode = c.mode;
        f.rig.sim->cheat_infinite_hp = c.cheat;
        f.rig.place(c.defender, 3, 100.0f, 200.0f);
        f.rig.unit(c.defender).set<std::uint64_t>(kFlagsA, flag_bit(36));
        // A blocked blow still counts as landed; only the pending hit points show that it did no
        // harm.
        EXPECT_TRUE(f.blow(kA, c.defender));
        EXPECT_EQ(f.pending(c.defender), c.pending);
    }
}

// The two mission words count as they stood in the image at mission start: what the mission wrote
// into its pages during play changes nothing.
TEST(MeleeBlow, EventAndMissionFlagsAreReadFromTheImageAtMissionStart) {
    struct Case {
        const char* name;
        std::uint16_t image_focus, page_focus;
        std::uint32_t image_flags, page_flags;
        bool running;
        int pending;
    };
    // The image and the pages hold opposite values, so reading the wrong one shows at once: the
    // first row would then give 100 instead of 80. In the last row no sequence runs, yet bit 3 of
    // the flags alone blocks the damage.
    const Case cases[] = {
        {"saved into the pages during play", 0xFFFF, 4, 0, 8, false, 80},
        {"in the image at mission start", 4, 0xFFFF, 0, 0, true, 100},
        {"flags in the image at mission start", 0xFFFF, 0xFFFF, 8, 0, false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeleeRig f([&](MissionImageBuilder& b) { b.put16(0x3A87B4, c.image_focus).put32(0x3A8868, c.image_flags); });
        {
            // The pages are written only after the rig has built the simulation, as the mission
            // would do during play.
            SimMemory m = f.rig.sim->memory();
            m.write16(0x3A87B4, c.page_focus);
            m.write32(0x3A8868, c.page_flags);
        }
        // Flag bit 3 protects unit 3 but not unit 12, so the rows on the flags need a squad unit
        // as the defender.
        f.rig.place(3, 3, 100.0f, 200.0f);
        // The rig turns only unit 12 toward the attacker. Without this yaw the first row could
        // count as a hit from behind and leave 60 instead of 80.
        f.rig.unit(3).set<float>(kYaw, 3.1415927f);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(event_running(u), c.running);
        EXPECT_TRUE(f.blow(kA, 3));
        EXPECT_EQ(f.pending(3), c.pending);
    }
}

TEST(MeleeBlow, ShieldParryAndEvasion) {
    struct Case {
        const char* name;
        std::function<void(MeleeRig&)> set;
        bool landed;
        int outcome;
        int pending;
        // The marker lies outside the range of a signed byte, so it can never be mistaken for real
        // shield points.
        int shield_after;  // -1000: no shield
        int defender_state;  // after start_melee_pair
    };
    auto shield = [](int p) { return [p](MeleeRig& f) { f.shield(static_cast<std::int8_t>(p)); }; };
    // The shield is tried first and must hold at least the cost: 10 points drop to 0 and block,
    // while 9 stay at 9 and the blow goes on. Only then can the order word evade, and it must be
    // odd and positive as a signed 16-bit value, so 3 works but 0x8001 and 2 do not. The defender
    // ends in state 60 behind its shield, 54 when hit and 65 when it evades. Without a melee
    // weapon the shield still pays 4 points, 20 - 4 = 16.
    const Case cases[] = {
        {"shield covers the cost", shield(10), false, 1, 100, 0, 60},
        {"shield below the cost", shield(9), true, 0, 80, 9, 54},
        {"shield, from behind", [](MeleeRig& f) { f.shield(50); f.facing_attacker(false); }, true, 0, 60, 50, 54},
        {"shield, no-shield flag", [](MeleeRig& f) { f.shield(50); f.rig.unit(kD).set<std::uint64_t>(kFlagsA, flag_bit(48)); },
         true, 0, 80, 50, 54},
        {"shield, fire order pending", [](MeleeRig& f) { f.shield(50); f.rig.command(kD).set<std::uint32_t>(command_field::kBits, 1); },
         true, 0, 80, 50, 54},
        {"shield, state 9", [](MeleeRig& f) { f.shield(50); f.rig.unit(kD).set<std::int16_t>(kState, 9); }, true, 0, 80, 50, 54},
        {"shield, state 8", [](MeleeRig& f) { f.shield(50); f.rig.unit(kD).set<std::int16_t>(kState, 8); }, false, 1, 100, 40, 60},
        {"shield, state 26", [](MeleeRig& f) { f.shield(50); f.rig.unit(kD).set<std::int16_t>(kState, 26); }, false, 1, 100, 40, 60},
        {"shield, attacker unseen", [](MeleeRig& f) { f.shield(50); f.rig.unit(kA).set<std::uint64_t>(kFlagsB, 0); },
         true, 0, 80, 50, 54},
        {"positive odd order word evades", [](MeleeRig& f) { f.rig.unit(kD).set<std::uint16_t>(kOrderEvents, 3); }, false, 2,
         100, -1000, 65},
        {"negative order word does not", [](MeleeRig& f) { f.rig.unit(kD).set<std::uint16_t>(kOrderEvents, 0x8001); }, true, 0,
         80, -1000, 54},
        {"even order word does not", [](MeleeRig& f) { f.rig.unit(kD).set<std::uint16_t>(kOrderEvents, 2); }, true, 0, 80,
         -1000, 54},
        {"shield takes it before the evasion", [](MeleeRig& f) { f.shield(20); f.rig.unit(kD).set<std::uint16_t>(kOrderEvents, 1); },
         false, 1, 100, 10, 60},
        {"evades after a shield below the cost", [](MeleeRig& f) { f.shield(5); f.rig.unit(kD).set<std::uint16_t>(kOrderEvents, 1); },
         false, 2, 100, 5, 65},
        {"no melee weapon: 4 points", [](MeleeRig& f) { f.shield(20); f.rig.unit(kA).set<std::int16_t>(kSecondWeapon, -1); }, false, 1,
         100, 16, 60},
        {"no melee weapon, no shield: no damage", [](MeleeRig& f) { f.rig.unit(kA).set<std::int16_t>(kSecondWeapon, -1); }, true, 0,
         100, -1000, 54},
        {"no melee weapon, helpless", [](MeleeRig& f) {
             // An attacker without a melee weapon does no damage of its own, but the helpless flag
             // does not depend on the weapon and still takes everything.
             f.rig.unit(kA).set<std::int16_t>(kSecondWeapon, -1);
             f.rig.unit(kD).set<std::uint64_t>(kFlagsA, flag_bit(36));
         }, true, 0, 0, -1000, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row runs once through the blow alone and once through the pair start, which must
        // agree on outcome, hit points and shield. Both passes need a fresh rig, because a blow
        // spends shield points and would change the second result.
        for (const bool via_pair : {false, true}) {
            MeleeRig f;
            c.set(f);
            if (via_pair) {
                f.pair();
                EXPECT_EQ(f.rig.unit(kD).s16(kState), c.defender_state);
                EXPECT_EQ(f.rig.unit(kA).s16(kPartner), kD);
                EXPECT_EQ(f.rig.unit(kD).s16(kPartner), kA);
            } else {
                EXPECT_EQ(f.blow(), c.landed);
            }
            EXPECT_EQ(f.outcome(), c.outcome);
            EXPECT_EQ(f.pending(), c.pending);
            if (c.shield_after != -1000) {
                EXPECT_EQ(f.rig.unit(kD).s8(kShieldPoints), c.shield_after);
            }
        }
    }
}

TEST(MeleeBlow, ShieldHitResetsItsRegenerationCounters) {
    MeleeRig f;
    f.shield(30);
    // Both counters start away from 0, so the zeros below can only come from the blow. The shield
    // itself pays the cost, 30 - 10 = 20.
    f.rig.unit(kD).set<std::int8_t>(kShieldStep, 5);
    f.rig.unit(kD).set<std::int16_t>(kShieldDelay, 77);
    EXPECT_FALSE(f.blow());
    EXPECT_EQ(f.rig.unit(kD).s8(kShieldPoints), 20);
    EXPECT_EQ(f.rig.unit(kD).s8(kShieldStep), 0);
    EXPECT_EQ(f.rig.unit(kD).s16(kShieldDelay), 0);
}

// The parry: the defender's type can parry (melee word bit 2), the attacker's type has a level, and
// one draw of 0..7 below the skill bar. Never from behind.
TEST(MeleeBlow, ParryNeedsTheSkillBarAndIsNeverTakenFromBehind) {
    struct Case {
        const char* name;
        std::int8_t defender_skill2;
        bool behind;
        bool can_parry;
        bool parried;
        // The level sits in the high half of the word, so this default is level 1. Rows that leave
        // it out cancel the defender's own level 1 in the bar.
        std::uint32_t attacker_level = 0x00010000;
    };
    // With equal levels and skill byte 1 at 0 the bar is skill byte 2 alone. A draw of 0..7 is
    // always below 8 and never below 0, so these rows hold for any seed.
    const Case cases[] = {
        {"bar 8: always", 8, false, true, true},
        {"bar 0: never", 0, false, true, false},
        {"from behind", 8, true, true, false},
        {"type cannot parry", 8, false, false, false},
        {"attacker of level 0: never tried", 8, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Attacker type 3 (unit 27) level 0 in its own right is 1 here; defender type 0 (unit 12).
        MeleeRig f([&](MissionImageBuilder& b) {
            test::set_type_word(b, 3, type_param::kMeleeLevel, c.attacker_level);
            test::set_type_word(b, 0, type_param::kMeleeLevel, 0x00010000);
            test::set_type_word(b, 0, type_param::kMeleeWord, c.can_parry ? kParries : 0);
            // The skill table has one 32-bit word per unit, and byte 2 is reached by the shift of
            // 16. Going through an unsigned byte keeps a negative skill from spilling its sign
            // into the byte above.
            b.put32(b.skill_table() + 4 * kD, static_cast<std::uint32_t>(static_cast<std::uint8_t>(c.defender_skill2)) << 16);
        });
        f.facing_attacker(!c.behind);
        const std::uint32_t draws = f.rig.sim->draw_count;
        EXPECT_EQ(f.blow(), !c.parried);
        EXPECT_EQ(f.outcome(), c.parried ? 2 : 0);
        // A draw is made only when a parry is possible at all. An extra or missing draw would
        // shift the results of later draws from the same seed, so the count is checked as well as
        // the outcome.
        EXPECT_EQ(f.rig.sim->draw_count - draws, c.can_parry && !c.behind && c.attacker_level != 0 ? 1u : 0u);
    }
}

// The parry bar: the defender's skill byte 1 (a third of it, truncated toward zero) and byte 2 and
// its type's level, less the attacker's skill byte 1 and level; the draw of 0..7 must fall below it.
TEST(MeleeBlow, ParryBarWeighsBothSkillsAndLevels) {
    struct Case {
        const char* name;
        std::int8_t d1, d2, a1;  // skill bytes 1 and 2 of the defender, byte 1 of the attacker
        std::int16_t level_d, level_a;
        std::uint32_t roll;  // the draw's (seed >> 16) & 7
        bool parried;
    };
    // The bar is d1 / 3 + d2 + level_d - a1 - level_a. For d1 -7 and d2 3 at equal levels it is -2
    // + 3 = 1, so a draw of 0 parries and 1 does not; rounding down would give -3 and a bar of 0.
    // For d2 5 and a1 2 it is 3, and a draw of 3 fails because equal is not below.
    const Case cases[] = {
        {"a third of 12 is 4: 3 is below", 12, 0, 0, 1, 1, 3, true},
        {"a third of 12 is 4: 4 is not", 12, 0, 0, 1, 1, 4, false},
        {"a third of 14 is 4: 4 is not", 14, 0, 0, 1, 1, 4, false},
        {"a third of -7 is -2 (toward zero): 0 is below 1", -7, 3, 0, 1, 1, 0, true},
        {"-7 is signed: 1 is not below 1", -7, 3, 0, 1, 1, 1, false},
        {"byte 2 counts whole: 4 below 5", 0, 5, 0, 1, 1, 4, true},
        {"the attacker's byte 1 is taken off: 3 is not below 3", 0, 5, 2, 1, 1, 3, false},
        {"the defender's level adds: 1 below 2", 0, 0, 0, 3, 1, 1, true},
        {"the attacker's level takes off: 0 is not below 0", 0, 2, 0, 1, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeleeRig f([&](MissionImageBuilder& b) {
            // Places a signed skill in byte n of the table word. The unsigned step turns -7 into
            // 0xF9, so byte 1 becomes 0xF900 and the other skills combined with it stay intact.
            const auto byte = [](std::int8_t v, int n) {
                return static_cast<std::uint32_t>(static_cast<std::uint8_t>(v)) << (8 * n);
            };
            test::set_type_word(b, 3, type_param::kMeleeLevel, static_cast<std::uint32_t>(c.level_a) << 16);
            test::set_type_word(b, 0, type_param::kMeleeLevel, static_cast<std::uint32_t>(c.level_d) << 16);
            test::set_type_word(b, 0, type_param::kMeleeWord, kParries);
            b.put32(b.skill_table() + 4 * kD, byte(c.d1, 1) | byte(c.d2, 2));
            b.put32(b.skill_table() + 4 * kA, byte(c.a1, 1));
        });
        // The search runs the generator's step, seed * 7 + 5, until bits 16..18 hold the wanted
        // roll. Roll 0 is found at seed 0, roll 1 at seed 9362, since 9362 * 7 + 5 = 65539 and
        // 65539 >> 16 = 1.
        std::uint32_t seed = 0;
        while ((((seed * 7 + 5) >> 16) & 7) != c.roll) ++seed;
        f.rig.sim->seed = seed;
        EXPECT_EQ(f.blow(), !c.parried);
        EXPECT_EQ(f.outcome(), c.parried ? 2 : 0);
    }
}

// The finishing blow (state 62): finisher type, a downed defender, melee weapon above 1, defender
// not of class 2, and a draw divisible by 7.
TEST(MeleePair, FinishingStateNeedsADrawDivisibleBySevenAndNeverAgainstClassTwo) {
    // Finds the seed whose next draw is exactly this value, without the mask of the parry draw, so
    // that 7 can be told from 0. The loop has no end of its own: the value must fit in 16 bits, as
    // the shifted 32-bit seed can never be larger.
    auto seed_for = [](std::uint32_t value) {
        for (std::uint32_t s = 0;; ++s)
            if (((s * 7 + 5) >> 16) == value) return s;
    };
    struct Case {
        const char* name;
        std::uint32_t value;  // the draw's value
        std::int32_t defender_class;
        std::int16_t weapon;
        bool helpless;
        int attacker_state;
        std::uint32_t draws;
    };
    // Values 0 and 7 are divisible by 7 and give state 62, 1 and 6 fall back to the plain strike
    // 58. The last three rows use value 0, which would succeed, so it is the failed condition that
    // stops the finish. No draw is made for them, which shows that the conditions are tested
    // before the draw.
    const Case cases[] = {
        {"value 0", 0, 0, 2, true, 62, 1},
        {"value 7", 7, 0, 2, true, 62, 1},
        {"value 1", 1, 0, 2, true, 58, 1},
        {"value 6", 6, 0, 2, true, 58, 1},
        {"class 2", 0, 2, 2, true, 58, 0},
        {"melee weapon 1", 0, 0, 1, true, 58, 0},
        {"defender not downed", 0, 0, 2, false, 58, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeleeRig f([&](MissionImageBuilder& b) {
            // The finisher bit belongs to the attacker's type 3 and the movement class to the
            // defender's type 0.
            test::set_type_word(b, 3, type_param::kMeleeWord, kFinishes);
            test::set_type_word(b, 0, type_param::kMoveClass, static_cast<std::uint32_t>(c.defender_class));
        });
        f.rig.unit(kA).set<std::int16_t>(kSecondWeapon, c.weapon);
        if (c.helpless) f.rig.unit(kD).set<std::uint64_t>(kFlagsA, flag_bit(36));
        f.rig.sim->seed = seed_for(c.value);
        const std::uint32_t draws = f.rig.sim->draw_count;
        f.pair();
        EXPECT_EQ(f.rig.unit(kA).s16(kState), c.attacker_state);
        EXPECT_EQ(f.rig.unit(kA).s16(kSubState), 0);
        EXPECT_EQ(f.rig.sim->draw_count - draws, c.draws);
    }
}

TEST(MeleePair, StrikeStateFollowsTheHighHalfOfTheMeleeWord) {
    // Only a high half of 1 gives state 61; 2 and 0 both give 58, so the half is compared with 1
    // and not merely tested for being set. The low half stays 0, which keeps the finishing blow
    // out of this test.
    for (const auto& [word, state] : {std::pair{0x00010000u, 61}, std::pair{0x00020000u, 58}, std::pair{0u, 58}}) {
        SCOPED_TRACE(word);
        // C++17 does not let a lambda capture a structured binding, so the word is copied into a
        // plain variable first.
        const std::uint32_t melee_word = word;
        MeleeRig f([&](MissionImageBuilder& b) { test::set_type_word(b, 3, type_param::kMeleeWord, melee_word); });
        // A leftover sub-state must not survive, since the new state has to begin at its first
        // step.
        f.rig.unit(kA).set<std::int16_t>(kSubState, 4);
        f.pair();
        EXPECT_EQ(f.rig.unit(kA).s16(kState), state);
        EXPECT_EQ(f.rig.unit(kA).s16(kSubState), 0);
    }
}

// The pounce: the partner stands below the ground plane at its place while the attacker does not,
// and its top (point 4: y + type +0xA0 without a model, 5 here) is at least 20 below the attacker.
TEST(JumpAttack, OnlyOntoAPartnerBelowTheGroundAndTwentyUnder) {
    struct Case {
        const char* name;
        float attacker_y, partner_y;  // relative to the probed ground
        std::int32_t k;
        std::int32_t partner_class;
        bool jumps;
    };
    // With the top 5 above the partner's y, -25 gives -20, exactly far enough under an attacker at
    // 0, and -24 gives -19, which is not. In the last row the top is at -25, 24 below the
    // attacker, so only the attacker's own place below the ground stops the jump. The ground kind
    // counts by its low byte, so 3 passes and 0x100 does not.
    const Case cases[] = {
        {"partner low enough", 0.0f, -25.0f, 1, 0, true},
        {"top exactly 20 under", 0.0f, -25.0f + 0.0f, 3, 0, true},
        {"top 19 under", 0.0f, -24.0f, 1, 0, false},
        {"no ground kind", 0.0f, -25.0f, 0, 0, false},
        {"ground kind 0x100 is 0 as a byte", 0.0f, -25.0f, 0x100, 0, false},
        {"partner of class 5", 0.0f, -25.0f, 1, 5, false},
        {"partner on the ground", 10.0f, 0.0f, 1, 0, false},
        {"attacker below the ground too", -1.0f, -30.0f, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeleeRig f([&](MissionImageBuilder& b) {
            test::set_type_float(b, 0, type_param::kLowHeight, 5.0f);
            test::set_type_word(b, 0, type_param::kMoveClass, static_cast<std::uint32_t>(c.partner_class));
        });
        // Each unit is set against the ground at its own place, as the ground test needs. The 20
        // are measured between the two units, so the table's numbers rely on the ground being
        // equally high at both places.
        const float ga = f.rig.sim->probe_ground_height(100.0f, 100.0f);
        const float gp = f.rig.sim->probe_ground_height(100.0f, 200.0f);
        f.rig.unit(kA).set<float>(kY, ga + c.attacker_y);
        f.rig.unit(kD).set<float>(kY, gp + c.partner_y);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(needs_jump_attack(u, kA, kD, c.k), c.jumps);
    }
}

TEST(GroupCountDown, KeepsTheCountWithinZeroToThree) {
    // The count drops by one and is then held to 0..3: 4 gives 3, while 7 gives 6 and is cut to 3.
    // A count of 0 must stay 0, because the field is unsigned and would wrap.
    for (const auto& [before, after] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{3, 2}, std::pair{4, 3}, std::pair{7, 3}}) {
        SCOPED_TRACE(before);
        MeleeRig f;
        f.rig.unit(4).set<std::int16_t>(kGroup, 2);
        f.rig.world.groups.at(2).set<std::uint16_t>(0, static_cast<std::uint16_t>(before));
        // A pattern in the neighbouring word shows up a write wider than 16 bits.
        f.rig.world.groups.at(2).set<std::uint16_t>(2, 0xABCD);
        UnitSystems u(*f.rig.sim);
        group_count_down(u, 4);
        EXPECT_EQ(f.rig.world.groups.at(2).u16(0), after);
        EXPECT_EQ(f.rig.world.groups.at(2).u16(2), 0xABCD);
    }
}

TEST(EndMeleeItems, PlayerSquadsOnlyByMode) {
    struct Case {
        int unit;
        int mode;
        bool cleared;
        // The value 2 means that both support entries of the unit's squad become ready, 0 that
        // none does.
        std::uint64_t item_hits;
        bool helpless = true;  // flag A bit 36: its end raises the support word
    };
    // Mode 0 both clears the unit and readies the rounds, mode 1 only clears, mode 2 only readies.
    // Unit 9 is in squad 3, outside the player's squads, and nothing changes for it. The last row
    // clears a unit that was not helpless, so the support word stays 0.
    const Case cases[] = {{3, 0, true, 2}, {3, 1, true, 0}, {3, 2, false, 2}, {9, 0, false, 0}, {9, 2, false, 0},
                          {3, 0, true, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << " mode " << c.mode << " helpless " << c.helpless);
        MeleeRig f;
        f.rig.unit(c.unit).set<std::uint64_t>(kFlagsA, (c.helpless ? flag_bit(36) : 0) | flag_bit(40));
        f.rig.unit(c.unit).set<std::int16_t>(kCheckedTarget, 5);
        test::put_support_items(*f.rig.sim, 0);
        UnitSystems u(*f.rig.sim);
        end_melee_items(u, c.unit, c.mode);
        EXPECT_EQ(f.rig.unit(c.unit).s16(kCheckedTarget), c.cleared ? -1 : 5);
        // Bit 40 is there to prove that only bit 36 is removed. The expected value takes bit 36 as
        // set whenever nothing is cleared, so a new row with cleared false must keep helpless
        // true.
        EXPECT_EQ(f.rig.unit(c.unit).get<std::uint64_t>(kFlagsA), (c.cleared ? 0 : flag_bit(36)) | flag_bit(40));
        EXPECT_EQ(f.rig.sim->memory().read32(melee_ee::kSupportWord), c.cleared && c.helpless ? 4u : 0u);
        // The unit's squad's support rounds are ready again (both entries), no other squad's.
        for (int s = 0; s < 3; ++s) {
            // Squads are three units each, so unit 3 belongs to squad 1. Unit 9 gives 3, which the
            // loop never reaches, and all entries must then stay unready.
            const std::uint8_t ready = s == c.unit / 3 && c.item_hits == 2 ? 1 : 0;
            EXPECT_EQ(test::support_item_states(*f.rig.sim, s), (std::vector<std::uint8_t>{ready, ready})) << s;
        }
    }
}

TEST(PartnerRoutines, EndPartnerActionAndTheLink) {
    MeleeRig f;
    f.rig.unit(kA).set<float>(kYaw, 0.5f);
    // Bits 0..7 and 35 go in and 0xFB comes out: ending the action clears bits 2 and 35 and leaves
    // the others.
    f.rig.unit(kA).set<std::uint64_t>(kFlagsB, 0xFF | flag_bit(35));
    f.rig.unit(kA).set<float>(kTargetSpeed, 3.0f);
    f.rig.unit(kA).set<std::int16_t>(kPartner, kD);
    f.rig.unit(kD).set<std::int16_t>(kPartner, kA);
    // Effects in channels 1 and 3 on pool slot 5, whose state word says it is free.
    f.rig.unit(kA).set<std::int32_t>(0x48 + 4 * 1, 5);
    f.rig.unit(kA).set<std::int32_t>(0x48 + 4 * 3, 5);
    UnitSystems u(*f.rig.sim);
    EXPECT_FALSE(partner_link_broken(u, kA));
    // The link holds only while each unit names the other. Pointing the defender at unit 5 breaks
    // it although the attacker still names the defender.
    f.rig.unit(kD).set<std::int16_t>(kPartner, 5);
    EXPECT_TRUE(partner_link_broken(u, kA));
    end_partner_action(u, kA, 3);
    const UnitRecord& r = f.rig.unit(kA);
    // Both headings take the current yaw of 0.5, so the unit does not keep turning toward an old
    // goal after the action.
    EXPECT_EQ(r.f32(kGoalHeading), 0.5f);
    EXPECT_EQ(r.f32(kBodyTarget), 0.5f);
    EXPECT_EQ(r.get<std::uint64_t>(kFlagsB), 0xFBu);
    EXPECT_EQ(r.s16(kState), 3);
    EXPECT_EQ(r.f32(kTargetSpeed), 0.0f);
    EXPECT_EQ(r.s16(kReaction), -2 * u.frame_delta);
    EXPECT_EQ(r.s16(kPartner), -1);
    EXPECT_EQ(r.s32(0x48 + 4 * 3), -1);  // channels 2..7 released
    EXPECT_EQ(r.s32(0x48 + 4 * 1), 5);
    // Ending the action left the partner at -1, which is no valid unit index. The link may
    // therefore be asked about only while a partner is set.
    EXPECT_THROW(partner_link_broken(u, kA), std::out_of_range);
}

TEST(PartnerRoutines, StoreFlagBAndScaleFollowTheType) {
    MeleeRig f([](MissionImageBuilder& b) {
        test::set_type_word(b, 1, type_param::kMoveClass, 1);
        test::set_type_float(b, 1, type_param::kScaleGoal, 2.0f);
        test::set_type_float(b, 2, type_param::kScaleGoal, 1.0f);
        b.put_float(melee_ee::kScaleRate, 0.25f);
    });
    UnitSystems u(*f.rig.sim);
    // The caller's value is not stored as it is: for class 1 bits 34 and 42 are added, and for the
    // other type they are removed even though the caller passes them in.
    store_flag_b(u, 1, 1);  // type 1: class 1
    EXPECT_EQ(f.rig.unit(1).get<std::uint64_t>(kFlagsB), 1 | flag_bit(34) | flag_bit(42));
    store_flag_b(u, 2, 1 | flag_bit(34) | flag_bit(42));
    EXPECT_EQ(f.rig.unit(2).get<std::uint64_t>(kFlagsB), 1u);
    ease_scale_to_type(u, 1);
    // The scale moves from 1 toward the goal of 2 by the rate times the frame step instead of
    // jumping there. Unit 2 already stands at its goal of 1 and must not drift.
    EXPECT_FLOAT_EQ(f.rig.unit(1).f32(kScale), 1.0f + 0.25f * u.frame_delta_float);
    ease_scale_to_type(u, 2);
    EXPECT_EQ(f.rig.unit(2).f32(kScale), 1.0f);
}

}  // namespace
}  // namespace mr
