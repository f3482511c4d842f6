// Hits, damage and reactions: hit chance, the damage curves, shields and armour, the protections of
// the player's units, blasts and the reaction codes.
#include "game/audio/ee_sound.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/sim_memory.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/effects/fx_state.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/units/shots/damage.hpp"
#include "game/mission/units/terrain_query.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_movement.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace mr {
namespace {

using namespace unit_field;
using test::flag_bit;
using test::MissionImageBuilder;
using test::StageMap;
using test::UnitRig;

// Byte of mission flags that tests poke in live memory: 4 (bit 2) keeps the hit points of units
// 0..8 while their reactions still come, 8 (bit 3) blocks their damage altogether.
constexpr std::uint32_t kMissionFlags = 0x3A8868;
// Where the rig puts its one shield record. The damage code gets there by pointers: the word at
// 0x3A89DC leads here, the word 4 bytes on leads to the parameters, and the word 4 bytes into
// those is the absorption.
constexpr std::uint32_t kDamageShieldEntry = 0x01E00000;
constexpr std::uint32_t kDamageShieldParams = 0x01E00200;
// Offset of the signed maximum hit points byte in the unit record. Reactions are graded by damage
// as a share of this value, not of the hit points left.
constexpr std::uint32_t kMaxHp = 0x87;

// Packs a curve point as it lies in memory, value in the upper half and distance threshold in the
// lower. entry(20, 5) is 0x00140005, or 1310725 read as one number, which is what the point-blank
// cases get back.
constexpr std::uint32_t entry(std::int32_t value, std::uint32_t threshold) {
    return (static_cast<std::uint32_t>(value) << 16) | threshold;
}

// Weapon 1: hit chance 90 at 1.0, 50 at 5.0, 20 at 10.0, 10 at 20.0 units (in tenths); damage 20
// from 0.5 to 10.0 units, 10 at 20.0 and 4 at 40.0. Shield 0 absorbs 5. Unit types 0..3 have armour
// bytes 1, 2, 3, 4 by hit direction. 30 units; 0..8 the player's, 24..29 the enemy's.
struct DamageRig {
    // The callback fills the builder's image; the body then prepares the running simulation and
    // the unit records. start() stores a callback that holds this object's address, so a rig must
    // stay where it was built.
    DamageRig()
        : rig(30, [](MissionImageBuilder& b, StageMap&) {
              b.group_count(10);
              // Thresholds compare with a tenth of the world distance: a target placed at z = 300
              // reads the curve at 30. Between 90 at 10 and 50 at 50 that gives 90 - 40 * 20 / 40
              // = 70, the base chance of many tests below.
              const std::uint32_t chance[4] = {entry(90, 10), entry(50, 50), entry(20, 100), entry(10, 200)};
              const std::uint32_t damage[4] = {entry(20, 5), entry(20, 100), entry(10, 200), entry(4, 400)};
              for (std::uint32_t n = 0; n < 4; ++n) {
                  test::set_weapon_word(b, 1, 0x30 + 4 * n, chance[n]);
                  test::set_weapon_word(b, 1, 0x40 + 4 * n, damage[n]);
              }
              // Kind word 1 is the plain case: a shield hit with it gives reaction 20. The shield
              // and armour test replaces the word to reach the other branches.
              test::set_weapon_word(b, 1, weapon_param::kTypeWord, 1);
              b.put32(0x3A89DC, kDamageShieldEntry).put32(kDamageShieldEntry + 4, kDamageShieldParams).put32(kDamageShieldParams + 4, 5);
              // Little-endian, so byte 0 is 1 and byte 3 is 4. The stored hit direction picks the
              // byte: 0 from the front takes off 1, 3 from behind takes off 4.
              for (int t = 0; t < 4; ++t) test::set_type_word(b, t, type_param::kArmour, 0x04030201);
              // Each pair is the hit direction's rear and front turn limits, (R, F), in radians.
              b.put_float(0x3A7B6C, 2.5f).put_float(0x3A7B70, 0.5f);  // without full detection
              b.put_float(0x3A7B74, 2.0f).put_float(0x3A7B78, 1.0f);  // with it
          }) {
        start();
        // The units stand 40 apart in a row, each with a maximum of 100, so damage points read as
        // percentages. Shield type -1 means no shield; tests that want one set type 0.
        for (int i = 0; i < 30; ++i) {
            rig.place(i, 3, 1000.0f + 40.0f * static_cast<float>(i), 1000.0f);
            rig.unit(i).set<std::int8_t>(kMaxHp, 100);
            rig.unit(i).set<std::int16_t>(kShieldType, -1);
        }
        // The armour upgrade bits sit in this group word from bit 22 up. Clearing it leaves the
        // type's armour byte as the only reduction unless a test sets the bits.
        for (GroupRecord& g : rig.world.groups) g.set<std::uint32_t>(0x0C, 0);
    }
    // A Simulation over the builder's image as it is now (after type or weapon changes).
    void remake() {
        // The old simulation goes before the image it was built over is replaced. Unit and group
        // records live in rig.world and survive, so units may be placed before this call, but
        // values written to live memory through UnitSystems are lost and must be written again.
        rig.sim.reset();
        rig.ram = rig.builder.ram();
        rig.sim = std::make_unique<Simulation>(rig.world, rig.ram);
        start();
    }
    // Puts a fresh simulation in the state where damage counts. Both the constructor and remake()
    // need it, because the mode, the focus word and the effect callback belong to the simulation
    // or its memory and start over with it.
    void start() {
        // Mode 5 together with 0xFFFF in the word at 0x3A87B4 is normal play. With mode 6, or 3 in
        // that word, apply_hit and cannon_damage return 0 and no unit is hurt.
        rig.sim->mission_mode = 5;
        write16(0x3A87B4, 0xFFFF);
        // Stands in for the effect system: it notes unit and code in call order, so the reaction
        // tests can compare sequences such as 20 then 22, and returns -1 instead of an effect
        // handle.
        rig.sim->routines.start_unit_effect = [this](Simulation&, std::int32_t unit, std::int32_t code, std::int32_t,
                                                     std::int32_t, std::int32_t) {
            effects.emplace_back(unit, code);
            return -1;
        };
    }
    // Writes to the live memory of the current simulation, not to the builder, so the value is
    // seen at once but does not outlast remake().
    void write16(std::uint32_t a, std::uint16_t v) {
        UnitSystems u(*rig.sim);
        u.mem.write16(a, v);
    }
    void write8(std::uint32_t a, std::uint8_t v) {
        UnitSystems u(*rig.sim);
        u.mem.write8(a, v);
    }
    // Shooter s with weapon 1 at the origin, t at (0, 0, z).
    void shooter(int s, int t, float z) {
        // Puts the shot along +z, which makes its heading 0 and lets a test choose the hit side by
        // the target's yaw alone. Both heights stay level unless the test sets kY.
        rig.place(s, 3, 0.0f, 0.0f);
        rig.place(t, 3, 0.0f, z);
        rig.unit(s).set<std::int16_t>(kWeapon, 1);
    }
    // Changes the builder's image only; the running simulation sees the new level after remake().
    void level(int type, std::int16_t l) {
        rig.builder.put16(rig.builder.unit_type_block(type) + type_param::kLevel, static_cast<std::uint16_t>(l));
    }
    // Declared before the list of effects, and both exist by the time the constructor body
    // installs the callback that appends to it.
    UnitRig rig;
    std::vector<std::pair<std::int32_t, std::int32_t>> effects;
};

// Calls curve_value on plain arrays. The third argument is the value at distance 0, the flag
// replaces it by the whole first entry, and the last argument is the result for distances outside
// the curve.
TEST(Curve, FallsBetweenThresholdsAndTakesTheWholeFirstEntryWhenAsked) {
    const std::array<std::uint32_t, 4> cannon = {0x000A0000, 0x000A0005, 0x000A000A, 0x0008001E};
    struct Case {
        std::int32_t d;
        std::int32_t value;
    };
    // The drop within a segment is cut to a whole number before it is subtracted. From 10 at 10 to
    // 8 at 30, distance 11 drops 2 * 1 / 20 = 0 and stays 10, while 29 drops 38 / 20 = 1 and gives
    // 9. Negative distances, 31 and the largest integer are outside the curve and give 0.
    const Case falloff[] = {{0, 0xA0000}, {1, 10}, {5, 10}, {10, 10}, {11, 10}, {20, 9}, {29, 9}, {30, 8}, {31, 0},
                            {-1, 0}, {2147483647, 0}};
    for (const Case& c : falloff) {
        SCOPED_TRACE(c.d);
        EXPECT_EQ(curve_value(cannon, c.d, static_cast<std::int32_t>(cannon[0]), true, 0), c.value);
    }
    const std::array<std::uint32_t, 4> chance = {entry(90, 10), entry(50, 50), entry(20, 100), entry(10, 200)};
    // Before the first threshold the chance falls from 99: at 5 the drop is 9 * 5 / 10 = 4, giving
    // 95. At 99 it is 30 * 49 / 50 = 29, giving 21. A threshold itself still belongs to the curve
    // (200 gives 10), and 201 gives the fallback 1.
    const Case hits[] = {{0, 99}, {5, 95}, {10, 90}, {30, 70}, {50, 50}, {99, 21}, {150, 15}, {200, 10}, {201, 1}};
    for (const Case& c : hits) {
        SCOPED_TRACE(c.d);
        EXPECT_EQ(curve_value(chance, c.d, 99, false, 1), c.value);
    }
    // Rising values fall too (by the absolute difference); equal thresholds give 99 or the whole entry.
    const std::array<std::uint32_t, 4> rising = {entry(10, 0), entry(30, 10), entry(30, 10), entry(0, 10)};
    // Halfway from 10 to 30 the difference of 20 gives a drop of 10, so the result is 10 - 10 = 0
    // and not 20.
    EXPECT_EQ(curve_value(rising, 5, 99, false, 1), 0);
    EXPECT_EQ(curve_value(rising, 0, 99, false, 1), 99);
    EXPECT_EQ(curve_value(rising, 0, 99, true, 1), static_cast<std::int32_t>(entry(10, 0)));
    // Point-blank direct damage: the whole first entry falling to its value.
    const std::array<std::uint32_t, 4> damage = {entry(20, 5), entry(20, 100), entry(10, 200), entry(4, 400)};
    // The third argument is 0 here and has no effect, because the flag puts the whole entry in its
    // place. At the first threshold the curve has come down to the plain 20.
    EXPECT_EQ(curve_value(damage, 0, 0, true, 0), static_cast<std::int32_t>(entry(20, 5)));
    EXPECT_EQ(curve_value(damage, 5, 0, true, 0), 20);
}

// The same curve read from a weapon record in memory, with the offset of its first word: 0x30 is
// the hit chance, 0x40 the damage. At 300 the damage lies halfway between 10 at 200 and 4 at 400,
// which gives 7.
TEST(Curve, EeRecordRefReadsItsFourWords) {
    DamageRig f;
    UnitSystems u(*f.rig.sim);
    const EeRecordRef w{u.ram, f.rig.builder.weapon_type_block(1)};
    EXPECT_EQ(w.curve_value(0x30, 30, 99, false, 1), 70);
    EXPECT_EQ(w.curve_value(0x40, 50, 0, true, 0), 20);
    EXPECT_EQ(w.curve_value(0x40, 300, 0, true, 0), 7);
}

// Shooter 0 (type 0), target 25 (type 1) 30.0 units away: the curve gives 70.
TEST(HitChance, ModifiersInOrder) {
    struct Case {
        const char* what;
        std::uint8_t awareness;  // target's byte for player squad 0: the detection level
        std::int16_t state;
        std::int8_t accuracy;
        std::uint8_t target_aux25, shooter_aux24;
        std::int16_t level_s, level_t;
        // Only positive odd values make the target immune; 2 and -1 leave the chance as it was.
        std::int16_t order_bits;
        std::int32_t chance;
    };
    // The percentages follow one another. Accuracy 20 makes 70 into 70 * 1.2 = 84, target aux 5
    // halves it, and a level lead of 3 adds 3/15 for 84 again. One level behind takes off 70 / 15,
    // cut to 4, leaving 66. Combined, 67 from detection 1 becomes 80 with accuracy and 40 after
    // the halving.
    const Case cases[] = {
        {"plain", 0, 3, 0, 0, 0, 0, 0, 0, 70},
        {"detection 1", 1, 3, 0, 0, 0, 0, 0, 0, 67},
        {"detection 2, standing", 2, 3, 0, 0, 0, 0, 0, 0, 65},
        {"detection 2, state 5", 2, 5, 0, 0, 0, 0, 0, 0, 61},
        {"detection 2, state 9", 2, 9, 0, 0, 0, 0, 0, 0, 61},
        {"detection 2, state 10", 2, 10, 0, 0, 0, 0, 0, 0, 61},
        {"detection 2, state 8", 2, 8, 0, 0, 0, 0, 0, 0, 46},
        {"detection 2, state 20", 2, 20, 0, 0, 0, 0, 0, 0, 31},
        {"detection 2, state 21", 2, 21, 0, 0, 0, 0, 0, 0, 31},
        {"detection 2, other state", 2, 50, 0, 0, 0, 0, 0, 0, 63},
        {"accuracy 20", 0, 3, 20, 0, 0, 0, 0, 0, 84},
        {"accuracy -50", 0, 3, -50, 0, 0, 0, 0, 0, 35},
        {"target aux 5", 0, 3, 0, 5, 0, 0, 0, 0, 35},
        {"target aux 5, shooter aux 9", 0, 3, 0, 5, 9, 0, 0, 0, 9},
        {"shooter aux 9 alone", 0, 3, 0, 0, 9, 0, 0, 0, 70},
        {"level +3", 0, 3, 0, 0, 0, 5, 2, 0, 84},
        {"level -1", 0, 3, 0, 0, 0, 0, 1, 0, 66},
        {"detection 1, accuracy 20, aux 5", 1, 3, 20, 5, 0, 0, 0, 0, 40},
        {"clamped to 100", 0, 3, 100, 0, 0, 15, 0, 0, 100},
        {"clamped to 0", 0, 3, -100, 0, 0, 0, 0, 0, 0},
        {"immune: order bits 3", 0, 3, 0, 0, 0, 0, 0, 3, 0},
        {"even order bits", 0, 3, 0, 0, 0, 0, 0, 2, 70},
        {"negative odd order bits", 0, 3, 0, 0, 0, 0, 0, -1, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh rig per case, since the levels go into the image and the other inputs into
        // records that would carry over.
        DamageRig f;
        f.shooter(0, 25, 300.0f);
        // Level belongs to the unit type: unit 0 has type 0 and unit 25 type 1, so the two sides
        // can differ. Two units of one type could only test a difference of 0.
        f.level(0, c.level_s);
        f.level(1, c.level_t);
        // Needed for the levels to reach the simulation. The positions and weapon set by shooter()
        // are in the world's records and are still there afterwards.
        f.remake();
        UnitRecord& t = f.rig.unit(25);
        // The first awareness byte belongs to squad 0, which holds shooter 0. For a shooter of
        // another squad this byte would not be the one looked at.
        t.set<std::uint8_t>(kAwareness, c.awareness);
        t.set<std::int16_t>(kState, c.state);
        t.set<std::int16_t>(kOrderEvents, c.order_bits);
        f.rig.unit(0).set<std::int8_t>(kAccuracy, c.accuracy);
        f.rig.aux(25).set<std::uint8_t>(aux_field::kTypeByte, c.target_aux25);
        // The shooter's aux value counts only against a target with aux 5, where it brings 35 down
        // to 9; alone it leaves 70.
        f.rig.aux(0).set<std::uint8_t>(aux_field::kWeaponKind, c.shooter_aux24);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(hit_chance(u, 0, 25), c.chance);
    }
}

TEST(HitChance, DistanceAlongTheCurveIn3D) {
    struct Case {
        float y, z;
        std::int32_t chance;
    };
    // Height counts: 30 up and 40 along is a distance of 50, read at 5 on the curve for 95.
    // Fractions are cut, so 999 reads at 99 and still gives 21, and 2010 at 201 is past the curve,
    // where a chance of 1 remains.
    const Case cases[] = {{0, 0, 99}, {30, 40, 95}, {0, 100, 90}, {0, 999, 21}, {0, 2000, 10}, {0, 2010, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        DamageRig f;
        f.shooter(0, 25, c.z);
        f.rig.unit(25).set<float>(kY, c.y);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(hit_chance(u, 0, 25), c.chance);
    }
}

// Damage along weapon 1's curve: inside the first threshold the whole first entry (20 << 16 | 5)
// falls toward 20, which the clamp holds at 10000; beyond the last threshold nothing.
TEST(HitDamage, CurveByDistanceClampedAtPointBlank) {
    struct Case {
        float z;
        std::int16_t order_bits;
        std::int32_t damage;
    };
    // At 40 world units the curve is read at 4: 1310725 - 1310705 * 4 / 5 = 262161, far above the
    // limit, hence 10000. One step on, at 5, the damage is the plain 20. At 1500 it is 20 - 10 *
    // 50 / 100 = 15. Immunity wins even at distance 0, as the last case shows.
    const Case cases[] = {{0.0f, 0, 10000}, {40.0f, 0, 10000}, {50.0f, 0, 20},  {1000.0f, 0, 20},
                          {1500.0f, 0, 15}, {4000.0f, 0, 4},   {4010.0f, 0, 0}, {0.0f, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        DamageRig f;
        f.shooter(0, 25, c.z);
        f.rig.unit(25).set<std::int16_t>(kOrderEvents, c.order_bits);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(hit_damage(u, 0, 25), c.damage);
    }
}

// One draw after the hit direction: roll = (seed >> 16) mod 100 + 1 misses above the chance.
TEST(HitTest, OneDrawAgainstTheChance) {
    for (const std::uint32_t roll : {1u, 70u, 71u, 100u}) {
        SCOPED_TRACE(roll);
        DamageRig f;
        f.shooter(0, 25, 300.0f);
        // Repeats the generator's step, seed * 7 + 5 with the upper half as the value, to find a
        // seed for the wanted roll. Adding 0x2000 moves the product by 0xE000, less than one unit
        // of the upper half, so no roll is skipped.
        std::uint32_t seed = 0;
        while (((seed * 7 + 5) >> 16) % 100 + 1 != roll) seed += 0x2000;
        f.rig.sim->seed = seed;
        const std::uint32_t draws = f.rig.sim->draw_count;
        UnitSystems u(*f.rig.sim);
        // The chance is 70 and the comparison includes it: 70 hits and 71 misses.
        EXPECT_EQ(hit_test(u, 0, 25), roll <= 70);
        // The count and the exact seed together prove that finding the hit direction draws
        // nothing. An extra draw would shift the random sequence for whatever runs later in the
        // frame.
        EXPECT_EQ(f.rig.sim->draw_count, draws + 1);
        EXPECT_EQ(f.rig.sim->seed, seed * 7 + 5);
    }
}

// A hit on the focused unit does two separate things: it sets the side indicator and its word, and
// it asks for a warning sound. The quiet shooter flag stops both, the mute words and the target's
// flag stop only the sound.
TEST(HitTest, HitOnTheFocusedUnitSetsTheIndicatorAndWarns) {
    struct Case {
        const char* what;
        float camera_yaw;
        std::uint8_t indicator;
        std::uint32_t word;
        bool quiet_shooter;
        std::uint16_t mute, mute2;  // EE 0x3A94BC and 0x3A94BE
        bool target_bit9;
        bool warns;
    };
    // Shooter at the origin, target 300 along +z: the shot comes in at heading 0.
    const Case cases[] = {
        {"from the left", 0.5f, 2, 0, false, 0, 0, false, true},
        {"from the right", -0.5f, 1, 0x80000000u, false, 0, 0, false, true},
        {"along the camera", 0.0f, 2, 0, false, 0, 0, false, true},
        {"quiet shooter", 0.5f, 0, 0x12345678u, true, 0, 0, false, false},
        {"first mute word", 0.5f, 2, 0, false, 1, 0, false, false},
        {"second mute word", -0.5f, 1, 0x80000000u, false, 0, 1, false, false},
        {"target with flag B bit 9", 0.5f, 2, 0, false, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DamageRig f;
        f.shooter(24, 4, 300.0f);
        f.rig.unit(24).set<std::int16_t>(kWeapon, 1);
        // Flag A bit 41 on the shooter is what suppresses indicator and sound alike.
        if (c.quiet_shooter) f.rig.unit(24).set<std::uint64_t>(kFlagsA, flag_bit(41));
        f.rig.world.focused_unit = 4;
        f.rig.unit(4).set<std::uint64_t>(kFlagsB, c.target_bit9 ? flag_bit(9) : 0);
        {
            UnitSystems w(*f.rig.sim);
            w.mem.write_float(0x310924, c.camera_yaw);
            // A recognisable value, so the quiet case can show that the word was left alone and
            // not merely set to 0.
            w.mem.write32(0x3A8928, 0x12345678u);
            w.mem.write16(0x3A94BC, c.mute);
            w.mem.write16(0x3A94BE, c.mute2);
            // The sound side needs its enable word and table word set up before the hit, so that
            // the empty request lists below come from the condition under test.
            w.mem.write32(ee_sound::kEffectsEnable, 1);
            w.mem.write32(ee_sound::kEffectTable, 200);
        }
        // The first draw from seed 0 is 5 >> 16 = 0, which makes roll 1.
        f.rig.sim->seed = 0;  // roll 1: a hit
        UnitSystems u(*f.rig.sim);
        ASSERT_TRUE(hit_test(u, 24, 4));
        EXPECT_EQ(u.mem.read8(0x3A8924), c.indicator);
        EXPECT_EQ(u.mem.read32(0x3A8928), c.word);
        std::vector<std::uint32_t> sounds;
        for (const SoundRequest& r : f.rig.sim->sound_requests) sounds.push_back(r.id);
        // The whole list is compared, so a second warning for the same hit would fail just as a
        // missing one does.
        EXPECT_EQ(sounds, c.warns ? std::vector<std::uint32_t>{1} : std::vector<std::uint32_t>{});
    }
}

// Direction is stored as two bits: 3 for a shot from behind, 0 from the front, 1 and 2 for the
// sides. A target turned the same way as the shot, yaw 0, has its back to the shooter.
TEST(HitDirection, FrontSidesAndBehindByTheWindows) {
    struct Case {
        float target_yaw;
        std::uint8_t awareness;
        std::int16_t level_s;
        std::uint64_t dir;
    };
    // Shooter 0 at the origin, target 25 at z = 300: the shot's heading is 0. Windows (R, F): (2.5,
    // 0.5) without full detection, (2.0, 1.0) with it; F grows by the level difference / 15. The
    // turn d from the target's yaw to the incoming heading: d <= 0 gives side 1, d > 0 side 2.
    const Case cases[] = {
        {0.0f, 0, 0, 3},  {0.4f, 0, 0, 3},  {0.6f, 0, 0, 1},  {-0.6f, 0, 0, 2}, {2.6f, 0, 0, 0},
        {-2.6f, 0, 0, 0}, {3.1f, 0, 0, 0},  {0.9f, 2, 0, 3},  {2.1f, 2, 0, 0},  {1.5f, 2, 0, 1},
        {0.6f, 0, 3, 3},  {0.55f, 0, -3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target_yaw);
        DamageRig f;
        f.shooter(0, 25, 300.0f);
        f.level(0, c.level_s);
        f.remake();
        f.rig.unit(25).set<float>(kYaw, c.target_yaw);
        f.rig.unit(25).set<std::uint8_t>(kAwareness, c.awareness);
        // Both direction bits start set, so a result of 0, 1 or 2 shows that the field is replaced
        // and not just added to. Bit 7 has to come through unchanged.
        f.rig.unit(25).set<std::uint64_t>(kFlagsA, flag_bit(50) | flag_bit(51) | flag_bit(7));
        UnitSystems u(*f.rig.sim);
        hit_direction(u, 0, 25);
        // Offset 0x80 of the target receives the shot's incoming heading.
        EXPECT_EQ(f.rig.unit(25).f32(0x80), 0.0f);
        EXPECT_EQ(f.rig.unit(25).get<std::uint64_t>(kFlagsA), (c.dir << 50) | flag_bit(7));
    }
}

// apply_damage returns 0 for nothing done, 1 for damaged and 2 for destroyed. It leaves a reaction
// code for apply_reaction: 17 up to a tenth of the maximum, 18 up to three tenths, 19 above that.
TEST(ApplyDamage, ReactionByShareOfTheMaximum) {
    struct Case {
        std::int8_t hp, max;
        std::int32_t damage;
        std::int32_t result;
        std::int8_t hp_after;
        std::int16_t reaction;
    };
    // Both limits include their end: 10 of 100 gives 17 and 30 gives 18. With a maximum of 20,
    // damage 2 is a tenth and 3 is already more. A maximum of 0 gives the strongest reaction. Hit
    // points stop at 0, even for 10000 damage to a unit with 5, and a unit already at 0 is
    // reported destroyed again.
    const Case cases[] = {
        {100, 100, 10, 1, 90, 17}, {100, 100, 11, 1, 89, 18}, {100, 100, 30, 1, 70, 18},
        {100, 100, 31, 1, 69, 19}, {100, 100, 0, 0, 100, 0},  {100, 100, 100, 2, 0, 2},
        {5, 100, 10000, 2, 0, 2},  {0, 100, 3, 2, 0, 2},      {50, 0, 1, 1, 49, 19},
        {50, 20, 2, 1, 48, 17},    {50, 20, 3, 1, 47, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        DamageRig f;
        f.rig.unit(12).set<std::int8_t>(kHitPoints, c.hp);
        f.rig.unit(12).set<std::int8_t>(kMaxHp, c.max);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(apply_damage(u, 12, c.damage), c.result);
        EXPECT_EQ(f.rig.unit(12).s8(kHitPoints), c.hp_after);
        EXPECT_EQ(f.rig.unit(12).s16(kReaction), c.reaction);
    }
}

TEST(ApplyDamage, MissionFlagBit2KeepsThePlayersHitPointsButNotTheReactions) {
    struct Case {
        int unit;
        std::int8_t hp;
        std::int32_t damage;
        std::int8_t hp_after;
        std::int16_t reaction;
    };
    // Units 4 and 8 keep their 100 points but react as if hurt, 17, 18 and 19 by the usual shares.
    // Unit 9 is the first outside the protection and drops to 90. The flag does not revive anyone:
    // with 0 points the reaction is still 2.
    const Case cases[] = {{4, 100, 10, 100, 17}, {4, 100, 11, 100, 18}, {8, 100, 31, 100, 19},
                          {4, 0, 5, 0, 2},       {9, 100, 10, 90, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        DamageRig f;
        // Live memory is enough here, as the simulation is not rebuilt in this test.
        f.write8(kMissionFlags, 4);
        f.rig.unit(c.unit).set<std::int8_t>(kHitPoints, c.hp);
        UnitSystems u(*f.rig.sim);
        apply_damage(u, c.unit, c.damage);
        EXPECT_EQ(f.rig.unit(c.unit).s8(kHitPoints), c.hp_after);
        EXPECT_EQ(f.rig.unit(c.unit).s16(kReaction), c.reaction);
    }
}

TEST(ApplyDamage, DestroyedTheOtherWay) {
    // Order bits 2 always; target classes 1 and 7 with one draw, three chances in four.
    DamageRig f;
    // Value 2 is even, so it does not make the unit immune; it selects reaction 3 in place of 2.
    f.rig.unit(12).set<std::int16_t>(kOrderEvents, 2);
    UnitSystems u(*f.rig.sim);
    const std::uint32_t draws = f.rig.sim->draw_count;
    EXPECT_EQ(apply_damage(u, 12, 200), 2);
    EXPECT_EQ(f.rig.unit(12).s16(kReaction), 3);
    // The fixed choice must not use up a random number, or later rolls would change.
    EXPECT_EQ(f.rig.sim->draw_count, draws);

    for (const std::uint32_t bits : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(bits);
        DamageRig g;
        // Move class 1 goes into type 1's record in the image, hence the remake() that follows.
        // The rebuilt simulation also starts its draw count at 0, which the exact count at the end
        // of the loop relies on.
        g.rig.builder.put32(g.rig.builder.unit_type_block(1) + type_param::kMoveClass, 1);
        g.remake();
        // Only the low two bits of the drawn value matter: 0 gives the ordinary end, 1, 2 and 3
        // the other one. The search walks single seeds; the value first becomes 1 at seed 9362,
        // where 9362 * 7 + 5 = 65539.
        std::uint32_t seed = 0;
        while ((((seed * 7 + 5) >> 16) & 3u) != bits) ++seed;
        g.rig.sim->seed = seed;
        UnitSystems v(*g.rig.sim);
        EXPECT_EQ(dies_alternate(v, 13), bits != 0);  // unit 13: type 1
        EXPECT_EQ(g.rig.sim->draw_count, 1u);
    }
}

// Unit 0 shoots enemy 24 (type 0, armour bytes 1..4) 30.0 units away: damage 20.
TEST(ApplyHit, ShieldsAndArmour) {
    struct Case {
        const char* what;
        // In these words the low hex digit is the weapon class, which selects between shield
        // reactions 20 and 21, and the next digit is the damage class, which decides how shield
        // and armour upgrades count.
        std::uint32_t kind;  // weapon kind word
        std::uint32_t armour;  // the target group's armour upgrade bits
        bool shield;
        std::int8_t points;
        std::int32_t result;
        std::int8_t points_after, hp_after;
        std::int16_t reaction;
    };
    // Plain damage loses 1 to armour byte 0, 20 - 1 = 19, leaving 81. On a shield the absorption
    // comes off instead: 20 - 5 = 15, leaving 35 of 50, or -5 from 10, which is the broken case
    // with reaction 22. Armour bit 2 brings class 2 damage on the shield back to that same 15.
    const Case cases[] = {
        {"no shield: armour byte 0", 0x01, 0, false, 0, 1, 0, 81, 18},
        {"shield, class 1", 0x01, 0, true, 50, -1, 35, 100, 20},
        {"shield, class 3", 0x03, 0, true, 50, -1, 35, 100, 21},
        {"shield broken", 0x01, 0, true, 10, -1, -5, 100, 22},
        {"class 2 damage, no armour", 0x21, 0, true, 50, -1, 2, 100, 20},
        {"class 2 damage, armour 01", 0x21, 1, true, 50, -1, 2, 100, 23},
        {"class 2 damage, armour 10", 0x21, 2, true, 50, -1, 35, 100, 23},
        {"class 3 damage, armour 10: heavy", 0x31, 2, true, 50, -1, -46, 100, 25},
        {"class 3 damage, no armour: through", 0x31, 0, true, 50, 1, -78, 80, 18},
        {"class 2 without shield, armour 01", 0x21, 1, false, 0, 1, 0, 87, 18},
        {"class 2 without shield, armour 11", 0x21, 3, false, 0, 1, 0, 91, 17},
        {"class 3 without shield, armour 11", 0x31, 3, false, 0, 1, 0, 90, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DamageRig f;
        f.rig.builder.put32(f.rig.builder.weapon_type_block(1) + weapon_param::kTypeWord, c.kind);
        f.remake();
        f.shooter(0, 24, 300.0f);
        // Groups hold three units each, so unit 24 belongs to group 8. The upgrade bits are per
        // group and would protect its other units too.
        f.rig.world.groups.at(8).set<std::uint32_t>(0x0C, c.armour << 22);
        UnitRecord& t = f.rig.unit(24);
        // Full awareness is part of what lets the shield work. Without it the shield cases would
        // fall through to the hit points.
        t.set<std::uint8_t>(kAwareness, 2);
        t.set<std::int16_t>(kShieldType, c.shield ? 0 : -1);
        t.set<std::int8_t>(kShieldPoints, c.points);
        // Step and delay start at values that are not 0, so the checks at the end can tell a reset
        // from no change. A hit on a shielded unit resets both, even when the shot goes through;
        // without a shield they stay at 3 and 9.
        t.set<std::int8_t>(kShieldStep, 3);
        t.set<std::int16_t>(kShieldDelay, 9);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(apply_hit(u, 0, 24), c.result);
        EXPECT_EQ(f.rig.unit(24).s8(kShieldPoints), c.points_after);
        EXPECT_EQ(f.rig.unit(24).s8(kHitPoints), c.hp_after);
        EXPECT_EQ(f.rig.unit(24).s16(kReaction), c.reaction);
        EXPECT_EQ(f.rig.unit(24).s8(kShieldStep), c.shield ? 0 : 3);
        EXPECT_EQ(f.rig.unit(24).s16(kShieldDelay), c.shield ? 0 : 9);
    }
}

TEST(ApplyHit, ShieldOnlyWhenStandingAwareAndFacing) {
    struct Case {
        const char* what;
        std::int16_t state;
        std::uint32_t command_bits;
        std::uint64_t dir;
        std::uint8_t awareness;
    };
    // Each case breaks one condition and keeps the others: state, command bit 4, direction 3, or
    // awareness 1 in place of 2. State 26 would allow the shield, so in the last case awareness
    // alone prevents it.
    const Case cases[] = {
        {"moving", 5, 0, 0, 2},      {"melee order", 3, 4, 0, 2}, {"hit from behind", 3, 0, 3, 2},
        {"half aware", 26, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DamageRig f;
        f.shooter(0, 24, 300.0f);
        UnitRecord& t = f.rig.unit(24);
        t.set<std::int16_t>(kState, c.state);
        t.set<std::uint8_t>(kAwareness, c.awareness);
        // The direction is planted by hand because apply_hit uses the bits already stored and does
        // not work them out. In play, hit_test has to run first for the same target.
        t.set<std::uint64_t>(kFlagsA, c.dir << 50);
        t.set<std::int16_t>(kShieldType, 0);
        t.set<std::int8_t>(kShieldPoints, 50);
        f.rig.command(24).set<std::uint32_t>(command_field::kBits, c.command_bits);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(apply_hit(u, 0, 24), 1);
        EXPECT_EQ(f.rig.unit(24).s8(kShieldPoints), 50);
        // Damage 20 less the armour byte for the direction, which is direction + 1: from behind 20
        // - 4 = 16 leaves 84, from side 1 20 - 2 = 18 leaves 82. The shield's 50 points stay
        // whole.
        EXPECT_EQ(f.rig.unit(24).s8(kHitPoints), 100 - 20 + 1 + static_cast<int>(c.dir));
    }
}

// The shield takes the shot of an aware target in states 3 and 26 only.
TEST(ApplyHit, ShieldTakesTheShotInStatesThreeAndTwentySix) {
    // States 25, 27 and 4 are the direct neighbours of the two accepted ones, so a range check in
    // place of two exact comparisons would fail here.
    for (const auto& [state, shielded] :
         {std::pair{std::int16_t{3}, true}, std::pair{std::int16_t{26}, true},
          std::pair{std::int16_t{25}, false}, std::pair{std::int16_t{27}, false},
          std::pair{std::int16_t{4}, false}}) {
        SCOPED_TRACE(state);
        DamageRig f;
        f.shooter(0, 24, 300.0f);
        UnitRecord& t = f.rig.unit(24);
        t.set<std::int16_t>(kState, state);
        t.set<std::uint8_t>(kAwareness, 2);
        t.set<std::int16_t>(kShieldType, 0);
        t.set<std::int8_t>(kShieldPoints, 50);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(apply_hit(u, 0, 24), shielded ? -1 : 1);
        EXPECT_EQ(f.rig.unit(24).s8(kShieldPoints), shielded ? 35 : 50);
        EXPECT_EQ(f.rig.unit(24).s8(kHitPoints), shielded ? 100 : 81);
    }
}

TEST(ApplyHit, PendingReactionOrNoHitPointsDoesNothing) {
    // A reaction of either sign blocks new damage: 17 is still waiting to be applied and -3 is a
    // held-off count. Without this guard a second hit in the same frame could overwrite the first
    // one's reaction, or a destroyed unit could be hit again.
    for (const auto& [reaction, hp] : {std::pair<std::int16_t, std::int8_t>{17, 100}, {-3, 100}, {0, 0}}) {
        DamageRig f;
        f.shooter(0, 24, 300.0f);
        f.rig.unit(24).set<std::int16_t>(kReaction, reaction);
        f.rig.unit(24).set<std::int8_t>(kHitPoints, hp);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(apply_hit(u, 0, 24), 0);
        EXPECT_EQ(cannon_damage(u, 0, 24), 0);
        EXPECT_EQ(f.rig.unit(24).s8(kHitPoints), hp);
        EXPECT_EQ(f.rig.unit(24).s16(kReaction), reaction);
    }
}

TEST(ApplyHit, DamageOnlyInNormalPlayAndNotWhileTheyAreProtected) {
    struct Case {
        const char* what;
        int target;
        std::uint8_t mode;
        std::uint16_t focus_b;
        std::uint8_t flags;
        std::uint8_t infinite_hp;
        bool damaged;
    };
    // The two player protections end at unit 8: under the same flag or cheat unit 9 takes damage.
    // The event sequence case differs from normal play only in the focus word.
    const Case cases[] = {
        {"normal", 4, 5, 0xFFFF, 0, 0, true},
        {"mode 6", 4, 6, 0xFFFF, 0, 0, false},
        {"event sequence", 4, 5, 3, 0, 0, false},
        {"flag bit 3, player unit", 8, 5, 0xFFFF, 8, 0, false},
        {"flag bit 3, other unit", 9, 5, 0xFFFF, 8, 0, true},
        {"infinite hp, player unit", 8, 5, 0xFFFF, 0, 1, false},
        {"infinite hp, other unit", 9, 5, 0xFFFF, 0, 1, true},
    };
    // A direct shot and a cannon round (8 at 30 units) follow the same rules.
    for (const Case& c : cases) {
        for (const bool cannon : {false, true}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(cannon ? "cannon round" : "direct shot");
            DamageRig f;
            f.shooter(24, c.target, 300.0f);
            // These replace the normal-play values that start() set. A remake() after this point
            // would bring those back.
            f.rig.sim->mission_mode = c.mode;
            f.write16(0x3A87B4, c.focus_b);
            f.write8(kMissionFlags, c.flags);
            f.rig.sim->cheat_infinite_hp = c.infinite_hp;
            UnitSystems u(*f.rig.sim);
            EXPECT_EQ(cannon ? cannon_damage(u, 24, c.target) : apply_hit(u, 24, c.target), c.damaged ? 1 : 0);
            // Checks the hit points as well as the result, since a protected unit must not lose
            // points behind a return of 0.
            EXPECT_EQ(f.rig.unit(c.target).s8(kHitPoints) < 100, c.damaged);
        }
    }
}

// One odd order value has to stop five separate paths. Each function makes the check itself, so a
// new kind of damage needs it as well.
TEST(Immunity, PositiveOddOrderBitsBlockDirectBlastAndCannonDamage) {
    DamageRig f;
    f.shooter(0, 24, 50.0f);
    f.rig.unit(24).set<std::int16_t>(kOrderEvents, 3);
    const std::uint32_t curve = f.rig.builder.shot_channel_table(2) + 0x5C;
    {
        UnitSystems w(*f.rig.sim);
        // All four entries are 60 up to distance 10 units, and the blast below is centred on the
        // target at (0, 50). The curve alone would give heavy damage, so a result of 0 comes from
        // the immunity.
        for (std::uint32_t n = 0; n < 4; ++n) w.mem.write32(curve + 4 * n, entry(60, 100));
    }
    UnitSystems u(*f.rig.sim);
    EXPECT_EQ(hit_chance(u, 0, 24), 0);
    EXPECT_EQ(hit_damage(u, 0, 24), 0);
    EXPECT_EQ(apply_hit(u, 0, 24), 0);
    EXPECT_EQ(cannon_damage(u, 0, 24), 0);
    EXPECT_EQ(blast_damage(u, 0.0f, 50.0f, curve, 24), 0);
    EXPECT_EQ(f.rig.unit(24).s8(kHitPoints), 100);
    // No reaction either, so the unit does not flinch at a hit it did not take.
    EXPECT_EQ(f.rig.unit(24).s16(kReaction), 0);
}

// Cannon rounds use a built-in curve, the one listed in the first curve test, so weapon 1's damage
// table plays no part.
TEST(CannonDamage, FixedFalloffShieldAndArmour) {
    struct Case {
        float z;
        bool shield;
        std::int32_t result;
        std::int8_t hp, points;
        std::int16_t reaction;
    };
    // At 50 the curve gives 10, less armour 1 is 9, leaving 91. At 200 it gives 9 and leaves 92,
    // at 301 it is read at 30 for 8 and leaves 93, and at 311 it has ended. The shield takes 10 -
    // 5 = 5 from 50. At distance 0 the huge value destroys a bare unit, while shield points stop
    // at -127 so the signed byte cannot wrap.
    const Case cases[] = {
        {0.0f, false, 2, 0, 0, 2},     {50.0f, false, 1, 91, 0, 17},  {200.0f, false, 1, 92, 0, 17},
        {301.0f, false, 1, 93, 0, 17}, {311.0f, false, 0, 100, 0, 0}, {50.0f, true, -1, 100, 45, 21}, {0.0f, true, -1, 100, -127, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        DamageRig f;
        f.shooter(0, 24, c.z);
        UnitRecord& t = f.rig.unit(24);
        t.set<std::uint8_t>(kAwareness, 2);
        t.set<std::int16_t>(kShieldType, c.shield ? 0 : -1);
        t.set<std::int8_t>(kShieldPoints, c.shield ? 50 : 0);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(cannon_damage(u, 0, 24), c.result);
        EXPECT_EQ(f.rig.unit(24).s8(kHitPoints), c.hp);
        EXPECT_EQ(f.rig.unit(24).s8(kShieldPoints), c.points);
        EXPECT_EQ(f.rig.unit(24).s16(kReaction), c.reaction);
    }
}

// A blast at the origin with the support shell's table {60 to 100 units, 50 at 300, 20 at 500, 20 at 500}.
struct BlastRig : DamageRig {
    // Runs after the base has built its simulation, since the table goes into live memory. For
    // that reason a remake() wipes the table and the test has to write it again.
    BlastRig() {
        curve = rig.builder.shot_channel_table(2) + 0x5C;
        UnitSystems w(*rig.sim);
        const std::uint32_t words[4] = {entry(60, 10), entry(50, 30), entry(20, 50), entry(20, 50)};
        for (std::uint32_t n = 0; n < 4; ++n) w.mem.write32(curve + 4 * n, words[n]);
    }
    // Address of the table's first word, not the table itself. It stays valid across remake().
    std::uint32_t curve = 0;
};

// Blast damage is the curve value less one of the first three armour bytes, chosen by a single
// draw. The first entry is not used whole, so distance 0 gives 60 and not the point-blank maximum
// of a direct shot.
TEST(Blast, DamageByDistanceMinusARandomArmourByte) {
    struct Case {
        float x;
        std::uint32_t draw;  // the draw's value: its armour byte is number draw mod 3
        std::int8_t hp;
        std::int16_t reaction;
        bool reacted;
    };
    // Armour bytes of type 0 are 1, 2, 3 (and 4 from behind, which a blast never takes).
    const Case cases[] = {
        {0.0f, 0, 41, 19, true},   {100.0f, 1, 42, 19, true}, {200.0f, 2, 48, 19, true}, {300.0f, 3, 51, 19, true},
        {400.0f, 4, 67, 19, true}, {500.0f, 0, 81, 18, true}, {509.0f, 0, 81, 18, true},
        {510.0f, 0, 100, 0, false},  // beyond the last threshold: nothing at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        BlastRig f;
        f.rig.place(24, 3, c.x, 0.0f);
        // The whole drawn value is matched here, not a remainder, so the case table can show the
        // mod 3 wrap with 3 and 4.
        std::uint32_t seed = 0;
        while (((seed * 7 + 5) >> 16) != c.draw) ++seed;
        f.rig.sim->seed = seed;
        UnitSystems u(*f.rig.sim);
        blast_damage(u, 0.0f, 0.0f, f.curve, 24);
        EXPECT_EQ(f.rig.unit(24).s8(kHitPoints), c.hp);
        EXPECT_EQ(f.rig.unit(24).s16(kReaction), c.reaction);
        EXPECT_EQ(f.rig.unit(24).s16(kShotThreat), c.reacted ? 1 : -1);
        // Out of range the function leaves before the draw, so distant units do not disturb the
        // random sequence.
        EXPECT_EQ(f.rig.sim->draw_count, c.reacted ? 1u : 0u);
    }
}

// A unit whose type has a level above 0 takes the blast on its shield points: 20 - 60 = -40, with
// neither absorption nor armour taken off. The result is 0 because no hit points are lost, though
// the shield points change and shield bit 37 is set.
TEST(Blast, LeveledTypesTakeItOnTheShield) {
    BlastRig f;
    f.level(0, 1);
    f.remake();
    {
        UnitSystems w(*f.rig.sim);
        // remake() replaced the memory that held the table, so it is written a second time at the
        // same address.
        const std::uint32_t words[4] = {entry(60, 10), entry(50, 30), entry(20, 50), entry(20, 50)};
        for (std::uint32_t n = 0; n < 4; ++n) w.mem.write32(f.curve + 4 * n, words[n]);
    }
    f.rig.place(24, 3, 0.0f, 0.0f);
    f.rig.unit(24).set<std::int16_t>(kWeapon, 1);
    f.rig.unit(24).set<std::int8_t>(kShieldPoints, 20);
    UnitSystems u(*f.rig.sim);
    EXPECT_EQ(blast_damage(u, 0.0f, 0.0f, f.curve, 24), 0);
    EXPECT_EQ(f.rig.unit(24).s8(kShieldPoints), -40);
    EXPECT_EQ(f.rig.unit(24).s8(kHitPoints), 100);
    EXPECT_TRUE(f.rig.unit(24).get<std::uint64_t>(kFlagsB) & flag_bit(37));
}

// With the cheat a player's unit loses no points but still notes the threat. The attacker stays -1
// because a blast names no shooter.
TEST(Blast, InfiniteHpPlayerUnitsStillReact) {
    BlastRig f;
    f.rig.sim->cheat_infinite_hp = 1;
    f.rig.place(4, 3, 0.0f, 0.0f);
    f.rig.place(10, 3, 5.0f, 0.0f);
    UnitSystems u(*f.rig.sim);
    // The last argument is a group number that stands for its whole side: group 1 reaches unit 10
    // as well as unit 4.
    blast_side(u, 0.0f, 0.0f, f.curve, 1);
    EXPECT_EQ(f.rig.unit(4).s8(kHitPoints), 100);
    EXPECT_EQ(f.rig.unit(4).s16(kShotThreat), 1);
    EXPECT_EQ(f.rig.unit(4).s16(kShotAttacker), -1);
    EXPECT_LT(f.rig.unit(10).s8(kHitPoints), 100);  // unit 9 and up are not protected
}

TEST(Blast, SideOfTheGroupOnly) {
    BlastRig f;
    // All four stand at the centre, so only side and hit points can explain who is spared.
    for (int i : {4, 23, 24, 29}) f.rig.place(i, 3, 0.0f, 0.0f);
    // A destroyed unit on the side being hit is passed over, and its threat stays at -1.
    f.rig.unit(29).set<std::int8_t>(kHitPoints, 0);
    UnitSystems u(*f.rig.sim);
    blast_side(u, 0.0f, 0.0f, f.curve, 8);  // the enemy's side
    EXPECT_EQ(f.rig.unit(4).s8(kHitPoints), 100);
    EXPECT_EQ(f.rig.unit(23).s8(kHitPoints), 100);
    EXPECT_LT(f.rig.unit(24).s8(kHitPoints), 100);
    EXPECT_EQ(f.rig.unit(29).s16(kShotThreat), -1);
    // Group 7 is on the other side from group 8, which starts at unit 24. Unit 23 is the last
    // before that border and is hit only now.
    blast_side(u, 0.0f, 0.0f, f.curve, 7);
    EXPECT_LT(f.rig.unit(4).s8(kHitPoints), 100);
    EXPECT_LT(f.rig.unit(23).s8(kHitPoints), 100);
}

// Runs one record through a series of calls; the order matters, because threat and attacker carry
// over from step to step.
TEST(HitReaction, ThreatAttackerAndShieldRaise) {
    DamageRig f;
    f.shooter(0, 24, 300.0f);
    UnitRecord& t = f.rig.unit(24);
    // Weapon, shield points and awareness are set so that the shield can be raised. The later
    // steps each take away one condition.
    t.set<std::int16_t>(kWeapon, 1);
    t.set<std::int8_t>(kShieldPoints, 5);
    t.set<std::uint8_t>(kAwareness, 1);
    // A turn of 3.0 from the shot's heading of 0 is past R = 2.5, so the hit counts as from the
    // front.
    t.set<float>(kYaw, 3.0f);  // facing the shooter
    UnitSystems u(*f.rig.sim);
    hit_reaction(u, 24, 0, 2);
    EXPECT_EQ(f.rig.unit(24).s16(kShotThreat), 2);
    EXPECT_EQ(f.rig.unit(24).s16(kShotAttacker), 0);
    EXPECT_TRUE(f.rig.unit(24).get<std::uint64_t>(kFlagsB) & flag_bit(37));
    hit_reaction(u, 24, 3, 1);  // a lesser threat keeps the attacker
    EXPECT_EQ(f.rig.unit(24).s16(kShotAttacker), 0);
    // An equal threat does not take over: with 2 against 2, attacker 0 stays. It takes a higher
    // one, 3, to put unit 3 in its place.
    hit_reaction(u, 24, 3, 2);
    EXPECT_EQ(f.rig.unit(24).s16(kShotAttacker), 0);
    hit_reaction(u, 24, 3, 3);
    EXPECT_EQ(f.rig.unit(24).s16(kShotAttacker), 3);
    // Unaware or hit from behind: no shield.
    f.rig.unit(24).set<std::uint64_t>(kFlagsB, 0);
    // Bit 37 was cleared just before, since a bit left from the first call would hide whether this
    // one raises the shield. Direction is still good, so only awareness is missing.
    f.rig.unit(24).set<std::uint8_t>(kAwareness, 0);
    hit_reaction(u, 24, 0, 3);
    EXPECT_FALSE(f.rig.unit(24).get<std::uint64_t>(kFlagsB) & flag_bit(37));
    f.rig.unit(24).set<std::uint8_t>(kAwareness, 1);
    // Aware again but now with the back to the shooter, which leaves direction as the only reason
    // for no shield.
    f.rig.unit(24).set<float>(kYaw, 0.0f);
    hit_reaction(u, 24, 0, 3);
    EXPECT_FALSE(f.rig.unit(24).get<std::uint64_t>(kFlagsB) & flag_bit(37));
    // A destroyed unit learns nothing.
    f.rig.unit(24).set<std::int8_t>(kHitPoints, 0);
    // Threat 9 would beat the stored 3, so only the 0 hit points can keep attacker 3 in place.
    hit_reaction(u, 24, 7, 9);
    EXPECT_EQ(f.rig.unit(24).s16(kShotAttacker), 3);
}

// apply_reaction consumes the code that the damage functions left: it starts effects, may change
// the state, and writes back what stays in kReaction. That remainder matters, because apply_hit
// refuses a unit whose reaction is not 0.
TEST(Reactions, CodesBecomeEffectsAndStates) {
    struct Case {
        std::int16_t code;
        bool bit36;
        std::vector<std::int32_t> effects;
        std::int16_t state;  // -1: unchanged (12)
        std::int16_t reaction;
        int shield_bit;  // 0 cleared, 1 set, -1 unchanged (set before)
    };
    // Codes 2 to 19 change the state and leave -1. Shield codes 20 to 25 clear the reaction at
    // once: 21 and 24 also enter state 27, while 22 and 25 enter 28 and lower the shield. Flag A
    // bit 36 moves states 39, 40 and 41 to 42, 43 and 44. Codes 27 and 29 are left as they are.
    const Case cases[] = {
        {1, false, {12}, -1, 0, -1},      {2, false, {15}, 31, -1, 0},     {3, false, {15}, 32, -1, 0},
        {4, false, {16}, 33, -1, 0},      {5, false, {16}, 34, -1, 0},     {6, false, {18}, 33, -1, 0},
        {7, false, {18}, 34, -1, 0},      {8, false, {20, 22}, 35, -1, 0}, {9, false, {20, 22}, 36, -1, 0},
        {10, false, {17}, 33, -1, 0},     {11, false, {17}, 34, -1, 0},    {12, false, {19}, 33, -1, 0},
        {13, false, {19}, 34, -1, 0},     {14, false, {21, 23}, 35, -1, 0}, {15, false, {21, 23}, 36, -1, 0},
        {16, false, {}, 40, -1, 0},       {16, true, {}, 43, -1, 0},       {17, false, {15}, 39, -1, 0},
        {17, true, {15}, 42, -1, 0},      {18, false, {14}, 40, -1, 0},    {18, true, {14}, 43, -1, 0},
        {19, false, {15}, 41, -1, 0},     {19, true, {15}, 44, -1, 0},     {20, false, {32}, -1, 0, 1},
        {23, false, {35}, -1, 0, 1},      {21, false, {33}, 27, 0, 1},     {24, false, {36}, 27, 0, 1},
        {22, false, {34}, 28, 0, 0},      {25, false, {37}, 28, 0, 0},     {26, false, {41}, -1, -1, -1},
        {27, false, {}, -1, 27, -1},      {29, false, {}, -1, 29, -1},     {30, false, {}, -1, 0, -1},
        {-1, false, {}, -1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(c.bit36);
        DamageRig f;
        f.rig.give_model(12);
        UnitRecord& r = f.rig.unit(12);
        r.set<std::int16_t>(kState, 12);
        // Starts at 4 so the reset can be seen: a new state begins at sub-state 0, an unchanged
        // one keeps its progress.
        r.set<std::int16_t>(kSubState, 4);
        r.set<std::int16_t>(kReaction, c.code);
        r.set<std::int16_t>(kWeapon, 1);
        r.set<std::int8_t>(kShieldPoints, 3);
        r.set<std::uint64_t>(kFlagsA, c.bit36 ? flag_bit(36) : 0);
        // The bit starts opposite to the expected result where a change is due, and set where it
        // should stay, so each outcome can be told from no action.
        r.set<std::uint64_t>(kFlagsB, c.shield_bit == 1 ? 0 : flag_bit(37));
        UnitSystems u(*f.rig.sim);
        apply_reaction(u, 12);
        std::vector<std::int32_t> codes;
        for (const auto& e : f.effects) codes.push_back(e.second);
        EXPECT_EQ(codes, c.effects);
        EXPECT_EQ(f.rig.unit(12).s16(kState), c.state < 0 ? 12 : c.state);
        EXPECT_EQ(f.rig.unit(12).s16(kSubState), c.state < 0 ? 4 : 0);
        EXPECT_EQ(f.rig.unit(12).s16(kReaction), c.reaction);
        EXPECT_EQ((f.rig.unit(12).get<std::uint64_t>(kFlagsB) & flag_bit(37)) != 0, c.shield_bit != 0);
    }
}

// Flag 13 in the type's flag word overrides the state for code 2: 37 in place of 31. The flag is
// in the image, so remake() must come before the reaction is applied.
TEST(Reactions, DestroyedTypeWithFlag13TakesState37) {
    DamageRig f;
    f.rig.builder.put32(f.rig.builder.unit_type_block(0) + type_param::kFlags, 1u << 13);
    f.remake();
    f.rig.unit(12).set<std::int16_t>(kReaction, 2);  // unit 12: type 0
    UnitSystems u(*f.rig.sim);
    apply_reaction(u, 12);
    EXPECT_EQ(f.rig.unit(12).s16(kState), 37);
}

// Negative codes are a countdown. Until it ends the unit is still closed to new damage, as any
// reaction other than 0 blocks apply_hit.
TEST(Reactions, HeldOffCodesCountUpByTheFrameStep) {
    struct Case {
        std::int32_t step;
        std::vector<std::int16_t> codes;
    };
    // The frame step is added, and a sum of -1 or more ends at 0. With step 2, -5 becomes -3, then
    // -3 + 2 = -1 counts as finished. With step 4, -2 goes to 2 and is also set to 0, so a large
    // step cannot turn a countdown into a positive code.
    const Case cases[] = {{2, {-5, -3, 0}}, {1, {-3, -2, 0}}, {3, {-9, -6, -3, 0}}, {4, {-2, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        DamageRig f;
        f.rig.world.frame_delta = static_cast<std::uint32_t>(c.step);
        f.rig.unit(12).set<std::int16_t>(kReaction, c.codes[0]);
        for (std::size_t k = 1; k < c.codes.size(); ++k) {
            UnitSystems u(*f.rig.sim);
            apply_reaction(u, 12);
            EXPECT_EQ(f.rig.unit(12).s16(kReaction), c.codes[k]);
        }
    }
}

TEST(MissImpact, SplashChoiceAndItsDraws) {
    // Shooter 0 at the origin, target 24: height differences of 50 or more choose a splash without
    // the choosing draw; splash A then draws three times, B and C three times.
    struct Case {
        float target_y;
        float distance;
        std::uint32_t draws;
    };
    // Both signs are tried at exactly 50, the smallest difference that skips the choosing draw. A
    // target higher than the shooter gets splash A, a lower one splash B.
    const Case cases[] = {{50.0f, 300.0f, 3}, {-50.0f, 300.0f, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target_y);
        DamageRig f;
        f.shooter(0, 24, c.distance);
        f.rig.unit(24).set<float>(kY, c.target_y);
        f.rig.sim->seed = 0;  // first values: 0, 0, ... : splash A with divisor -10
        UnitSystems u(*f.rig.sim);
        miss_impact(u, 0, 24);
        EXPECT_EQ(f.rig.sim->draw_count, c.draws);
    }
}

// The drawn value less 10 is a divisor, and 10 makes it 0. The function gives up right there,
// which keeps it from dividing by zero and leaves two draws unused.
TEST(MissImpact, SplashAWithAZeroDivisorPlacesNothing) {
    // Splash A's first draw value mod 21 is 10: no further draws, no splash.
    DamageRig f;
    f.shooter(0, 24, 300.0f);
    // 60 above the shooter selects splash A without a choosing draw, so the first draw is already
    // the divisor.
    f.rig.unit(24).set<float>(kY, 60.0f);
    // Each step of 0x1000 moves the product by 0x7000, under one unit of the upper half, so the
    // search cannot jump over a remainder.
    std::uint32_t seed = 0;
    while (((seed * 7 + 5) >> 16) % 21 != 10) seed += 0x1000;
    f.rig.sim->seed = seed;
    UnitSystems u(*f.rig.sim);
    miss_impact(u, 0, 24);
    EXPECT_EQ(f.rig.sim->draw_count, 1u);
}

TEST(MissImpact, NearbyLevelShotsDrawForTheSplashKind) {
    // Within 100: k = (value mod 5 - 3) x 3, only 3 (value mod 5 = 4) gives splash C with 3 draws
    // more. Farther: k = value mod 7 - 3, 2 gives splash B and 3 splash C, 3 draws more each.
    struct Case {
        float distance;
        std::uint32_t value;
        std::uint32_t draws;
    };
    // Value 6 marks the border: at 100 it gives 6 mod 5 = 1 and nothing, at 101 it gives 6 mod 7 =
    // 6, splash C and 4 draws. Value 9 does the reverse: 4 near, nothing far. A count of 1 means
    // only the choosing draw was made.
    const Case cases[] = {{80.0f, 0, 1},  {80.0f, 1, 1},   {80.0f, 2, 1},   {80.0f, 3, 1},   {80.0f, 4, 4},
                          {80.0f, 5, 1},  {80.0f, 6, 1},   {80.0f, 9, 4},   {100.0f, 6, 1},  {100.0f, 9, 4},
                          {101.0f, 5, 4}, {101.0f, 6, 4},  {101.0f, 9, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        SCOPED_TRACE(c.value);
        DamageRig f;
        f.shooter(0, 24, c.distance);
        std::uint32_t seed = 0;
        while (((seed * 7 + 5) >> 16) != c.value) ++seed;
        f.rig.sim->seed = seed;
        UnitSystems u(*f.rig.sim);
        miss_impact(u, 0, 24);
        EXPECT_EQ(f.rig.sim->draw_count, c.draws);
    }
}

// A missed shot's splash is a kind-21 effect on the ground at the splash point: its tilt is the
// splash's tuning word over (size + 1), its turn the target's incoming heading, and its flag 2 over
// water (the ground attribute of the last terrain query 5 or 6), else 3. Splash A lands 10 / (draw
// mod 21 - 10) from the target on each axis; B and C at a radius and angle around the target (B's
// base radius 1.5 within 100, else its word; C's 5.5 within 60, 1.5 within 130, else its word).
TEST(MissImpact, TheSplashLandsOnTheGroundWithItsTiltAndTheWaterFlag) {
    constexpr float kHeading = 0.3f;
    const struct Case {
        const char* name;
        char splash;
        float distance;
        std::uint16_t ground;
        std::uint8_t want_flag;
        float lift = 0.0f;  // the target's height above the ground; beyond 30 no splash
    } cases[] = {
        {"A over water 5", 'A', 300.0f, 5, 2}, {"A over water 6", 'A', 300.0f, 6, 2},
        {"A over ground 4", 'A', 300.0f, 4, 3}, {"A over ground 7", 'A', 300.0f, 7, 3},
        {"B near", 'B', 80.0f, 0, 3},           {"B far over water", 'B', 300.0f, 6, 2},
        {"C within 60 over water", 'C', 50.0f, 5, 2}, {"C within 130", 'C', 120.0f, 0, 3},
        {"C far", 'C', 300.0f, 0, 3},
        {"C 25 above the ground", 'C', 300.0f, 0, 3, 25.0f},
        {"C 45 above the ground", 'C', 300.0f, 0, 3, 45.0f},
        {"A 45 below the ground", 'A', 300.0f, 0, 3, -45.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DamageRig f;
        // The tuning words go into the image and then need remake(). They differ from one another,
        // so using one splash's word for another shows up in the position or the tilt.
        f.rig.builder.put_float(damage_ee::kSplashTiltA, 0.8f)
            .put_float(damage_ee::kSplashRadiusB, 2.5f)
            .put_float(damage_ee::kSplashAngleB, 0.25f)
            .put_float(damage_ee::kSplashTiltB, 0.6f)
            .put_float(damage_ee::kSplashRadiusC, 3.0f)
            .put_float(damage_ee::kSplashAngleC, 0.5f)
            .put_float(damage_ee::kSplashTiltC, 0.4f);
        f.remake();
        f.shooter(0, 24, c.distance);
        UnitSystems u(*f.rig.sim);
        const float tx = 0.0f;
        const float tz = c.distance;
        const float g = map_height(u, tx, tz);
        f.rig.unit(24).set<float>(kY, g + c.lift);
        // The shooter's height picks the splash: 60 below the target for A, 60 above for B, level
        // for C, which then needs the choosing draw. The lift is added to both, so it changes the
        // height over the ground without changing the choice.
        f.rig.unit(0).set<float>(kY, (c.splash == 'A' ? g - 60.0f : c.splash == 'B' ? g + 60.0f : g) + c.lift);
        // Set directly because hit_test is not run here. The splash is placed and turned by this
        // heading.
        f.rig.unit(24).set<float>(kCameraYawSource, kHeading);
        f.rig.sim->terrain_squad_state[kTerrainLayer4] = c.ground;

        // A seed whose draws give this splash with a size above 0.
        const auto value = [](std::uint32_t& seed) {
            seed = seed * 7u + 5u;
            return seed >> 16;
        };
        float x = 0, z = 0, tilt = 0;
        std::uint32_t chosen = 0;
        for (std::uint32_t seed = 0;; seed += 0x1000) {
            std::uint32_t s = seed;
            // Level shots spend one draw on the choice before the three that shape the splash. It
            // has to be taken off first, or d1 to d3 would be one step early.
            if (c.splash == 'C') {
                const std::uint32_t v = value(s);
                if (c.distance <= 100.0f ? v % 5 != 4 : v % 7 != 6) continue;
            }
            const std::uint32_t d1 = value(s), d2 = value(s), d3 = value(s);
            if (c.splash == 'A') {
                const int dx = static_cast<int>(d1 % 21) - 10, dz = static_cast<int>(d2 % 21) - 10;
                // Skips zero divisors, which place nothing, and size 0, to keep the expected tilt
                // on the sized form. For instance dx = -5 puts x at 10 / -5 = -2 from the target,
                // and a size of 3 gives a tilt of 0.8 / 4 = 0.2.
                if (dx == 0 || dz == 0 || d3 % 5 == 0) continue;
                x = tx + 10.0f / static_cast<float>(dx);
                z = tz + 10.0f / static_cast<float>(dz);
                tilt = 0.8f / static_cast<float>(d3 % 5 + 1);
            } else if (c.splash == 'B') {
                if ((d3 & 7u) == 0) continue;
                const float base = c.distance < 100.0f ? 1.5f : 2.5f;
                // The factor is negative, so the point lies opposite to the angle. Far away with
                // d2 mod 5 = 1 the radius is 2.5 * -10 / 2 = -12.5.
                const float radius = base * -10.0f / static_cast<float>(d2 % 5 + 1);
                const double angle = static_cast<double>(d1 & 3u) + 0.25 + kHeading;
                x = tx + radius * static_cast<float>(std::sin(angle));
                z = tz + radius * static_cast<float>(std::cos(angle));
                tilt = 0.6f / static_cast<float>((d3 & 7u) + 1);
            } else {
                if (d3 % 10 == 0) continue;
                // Both limits include their end here, unlike B's, where exactly 100 already takes
                // the tuning word.
                const float base = c.distance <= 60.0f ? 5.5f : c.distance <= 130.0f ? 1.5f : 3.0f;
                // The added 5 keeps the splash at least that far from the target. With base 3.0
                // and d2 mod 10 = 4 the radius is 30 / 5 + 5 = 11.
                const float radius = base * 10.0f / static_cast<float>(d2 % 10 + 1) + 5.0f;
                const double angle = static_cast<double>(d1 & 1u) + 0.5 + kHeading;
                x = tx + radius * static_cast<float>(std::sin(angle));
                z = tz + radius * static_cast<float>(std::cos(angle));
                tilt = 0.4f / static_cast<float>(d3 % 10 + 1);
            }
            chosen = seed;
            break;
        }
        // Set last, directly before the call, so that nothing in the preparation can use up a
        // draw.
        f.rig.sim->seed = chosen;
        miss_impact(u, 0, 24);

        std::vector<const fx::EffectObject*> spawned;
        for (const fx::EffectObject& o : f.rig.sim->effects_state().objects)
            if (o.active != 0) spawned.push_back(&o);
        // More than 30 above or below the ground, the target gets no splash at all. The 25 case
        // stays under the limit and goes on to the checks below.
        if (std::fabs(c.lift) > 30.0f) {
            EXPECT_TRUE(spawned.empty());
            continue;
        }
        ASSERT_EQ(spawned.size(), 1u);
        const fx::EffectObject& o = *spawned[0];
        EXPECT_EQ(o.kind, 21);
        EXPECT_EQ(o.parameter_byte, c.want_flag);
        EXPECT_NEAR(o.position[0], x, 1e-3);
        // The height is that of the ground at the splash point, not the target's, which shows in
        // the case with the target 25 above the ground.
        EXPECT_NEAR(o.position[1], map_height(u, x, z), 1e-3);
        EXPECT_NEAR(o.position[2], z, 1e-3);
        // Rows of the tilt about x times the turn about y.
        EXPECT_NEAR(o.matrix[0], std::cos(kHeading), 1e-4);
        EXPECT_NEAR(o.matrix[2], -std::sin(kHeading), 1e-4);
        EXPECT_NEAR(o.matrix[9], -std::sin(tilt), 1e-4);
        EXPECT_NEAR(o.matrix[5], std::cos(tilt), 1e-4);
    }
}

// detection_level takes viewer, then target. A player's viewer reads the target's awareness byte
// for its own squad, viewer / 3, so units 0, 4 and 8 read three different bytes.
TEST(Detection, LevelsBySide) {
    DamageRig f;
    f.rig.unit(25).set<std::uint8_t>(kAwareness + 1, 1);
    f.rig.unit(25).set<std::uint8_t>(kAwareness + 2, 2);
    f.rig.unit(3).set<std::uint64_t>(kFlagsB, flag_bit(9));
    UnitSystems u(*f.rig.sim);
    EXPECT_EQ(detection_level(u, 0, 25), 0);
    EXPECT_EQ(detection_level(u, 4, 25), 1);
    EXPECT_EQ(detection_level(u, 8, 25), 2);
    // Viewer 9 would work out as squad 3 and read this byte, getting 2. The expected 0 shows that
    // the viewer is checked before the byte is read.
    f.rig.unit(25).set<std::int8_t>(kAccuracy, 2);  // the byte after the three squads' awareness
    EXPECT_EQ(detection_level(u, 9, 25), 0);   // only the player's units know enemies
    // A viewer of -1, meaning no unit, gives 0 as well.
    EXPECT_EQ(detection_level(u, -1, 25), 0);
    // Unit 3 carries flag B bit 9, set above. Unit 23 has no awareness set, so the 2 can only come
    // from the viewer.
    EXPECT_EQ(detection_level(u, 3, 23), 2);   // the viewer's own flag decides for the player's side
    EXPECT_EQ(detection_level(u, 26, 4), 0);
}

}  // namespace
}  // namespace mr
