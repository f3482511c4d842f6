/*
 * Decides whether a shot hits, how much it hurts and which state the target enters as a result.
 * hit_test stores the direction of the hit in the target's flags and then rolls; apply_hit and
 * cannon_damage read that direction to choose between shield and side armour. What is left goes to
 * apply_damage, which lowers the hit points and leaves a code in the target's reaction word.
 * apply_reaction later turns that code into an effect and a new state, and until the word is 0
 * again further direct and cannon hits are ignored. Blasts do not look at the word, and missed
 * shots only place a splash. Random draws come from one shared sequence, so their number and order
 * matter.
 */
#include "game/mission/units/shots/damage.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/units/fire_check.hpp"
#include "game/mission/units/shots/unit_timers.hpp"
#include "game/mission/units/terrain_query.hpp"
#include "game/mission/units/unit_effects.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_movement.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <algorithm>
#include <cmath>
#include <array>
#include <cmath>

namespace mr {

namespace {

using namespace unit_field;

// Order event bits read as s16: positive and odd makes the unit immune to shots.
bool immune(const UnitRecord& r) {
    // The sign counts: 0x0001 makes the unit immune, but 0x8001 reads as negative and does not.
    const std::int16_t bits = r.s16(kOrderEvents);
    return bits > 0 && (bits & 1) != 0;
}

// The value hit_direction stored last: 3 from behind, 0 from the front, 1 or 2 from a flank. It is
// also the index of the armour byte.
std::uint32_t hit_dir(const UnitRecord& r) {
    return static_cast<std::uint32_t>((r.get<std::uint64_t>(kFlagsA) >> 50) & 3u);
}

std::uint32_t weapon_kind(UnitSystems& u, std::int32_t unit) {
    return weapon_params(u, unit_at(u, unit).s16(kWeapon)).read32(weapon_param::kTypeWord);
}

// Four armour values are packed into one word, lowest byte first. For 0x0A050302, index 0 gives 2
// and index 3 gives 10.
std::int32_t armour_byte(UnitSystems& u, std::int32_t unit, std::uint32_t n) {
    return static_cast<std::int32_t>((type_params(u, unit).read32(type_param::kArmour) >> (8 * n)) & 0xFFu);
}

// Follows two pointers, from the shield table to the type's entry and from there to its
// parameters. The shield type must not be negative, which shield_takes has checked before its
// callers get here.
std::int32_t shield_threshold(UnitSystems& u, std::int32_t unit) {
    const std::uint32_t entry = u.ram->read32(damage_ee::kShieldTable) +
                                static_cast<std::uint32_t>(unit_at(u, unit).s16(kShieldType)) * type_entry::kSize;
    return static_cast<std::int32_t>(
        u.ram->read32(u.ram->read32(entry + type_entry::kParameters) + damage_ee::kShieldThreshold));
}

void hurt_shield(UnitRecord& r, std::int32_t h) {
    // Clamped before narrowing, because the points are a signed byte: 50 - 500 is stored as -127
    // and does not wrap round to a positive value.
    r.set<std::int8_t>(kShieldPoints, static_cast<std::int8_t>(std::clamp(r.s8(kShieldPoints) - h, -127, 127)));
    r.set<std::int8_t>(kShieldStep, 0);
    r.set<std::int16_t>(kShieldDelay, 0);
}

// The shield of t takes a direct or cannon hit: in a standing state, with a shield, damage, no
// melee or fire command running, not hit from behind, t fully aware of s and shield points left.
bool shield_takes(UnitSystems& u, std::int32_t s, std::int32_t t, std::int32_t damage) {
    const UnitRecord& r = unit_at(u, t);
    const std::int16_t state = r.s16(kState);
    // A hit of 0 damage, or one on a shield already at 0 or below, goes on to the body instead.
    return (state == 3 || state == 26) && r.s16(kShieldType) >= 0 && damage > 0 &&
           (command_at(u, t).u32(command_field::kBits) & 7u) == 0 && hit_dir(r) != 3 &&
           detection_level(u, s, t) == 2 && r.s8(kShieldPoints) > 0;
}

std::int32_t clamp_damage(std::int32_t d) { return std::clamp(d, 0, 10000); }

float ground_at(UnitSystems& u, std::int32_t t, float x, float z) {
    return unit_at(u, t).u32(kBodyInstance) != 0 ? u.sim->ground_height(x, z) : map_height(u, x, z);
}

// Takes a splash point at (x, z) unless the ground there lies more than 30 from t's height.
void splash_at(UnitSystems& u, std::int32_t t, float x, float z, std::int32_t size, std::uint32_t word) {
    // Keeps splashes off ground far above or below the target, such as the foot of a cliff it
    // stands on.
    const float g = ground_at(u, t, x, z);
    if (std::fabs(unit_at(u, t).f32(kY) - g) > 30.0f) return;
    miss_splash(u, t, x, z, size, word);
}

std::uint32_t value(std::uint32_t seed) { return seed >> 16; }

}  // namespace

// Converts to whole tenths, dropping the fraction: 1234.5 gives 123. A value that does not fit, or
// is not a number, gets a fixed limit, because the plain cast would be undefined in C++.
std::int32_t distance_tenths(float distance) {
    const float d = distance / 10.0f;
    if (d != d || d >= 2147483648.0f) return 2147483647;
    if (d <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<std::int32_t>(d);
}

float unit_distance(UnitSystems& u, std::int32_t a, std::int32_t b) {
    const UnitRecord& p = unit_at(u, a);
    const UnitRecord& q = unit_at(u, b);
    const float dx = p.f32(kX) - q.f32(kX);
    const float dy = p.f32(kY) - q.f32(kY);
    const float dz = p.f32(kZ) - q.f32(kZ);
    return eefp::sqrtss(dx * dx + dy * dy + dz * dz);
}

// Reads a word by its address in the emulated memory. Addresses within the group array are served
// from the World's own records, others from memory. This lets callers use a negative unit index,
// which points in front of the unit array.
std::uint32_t raw_unit_word(UnitSystems& u, std::uint32_t address) {
    const std::uint32_t base = u.ram->read32(world_ee::kGroupArray);
    const std::uint64_t size = static_cast<std::uint64_t>(u.world->groups.size()) * kGroupBytes;
    // The word must fit completely: adding 4 keeps a read at the very end from running past the
    // last group.
    if (address >= base && address - base + 4 <= size) {
        const std::uint32_t off = address - base;
        return u.world->groups[off / kGroupBytes].u32(off % kGroupBytes);
    }
    return u.mem.read32(address);
}

float raw_unit_float(UnitSystems& u, std::uint32_t address) { return eefp::from_bits(raw_unit_word(u, address)); }

std::int32_t detection_level(UnitSystems& u, std::int32_t v, std::int32_t t) {
    // Units from 24 up keep one awareness byte for each of the three squads formed by units 0 to
    // 8, so viewer 7 reads byte 2. Other viewers count as unnoticed.
    if (t >= 24) {
        if (v < 0 || v > 8) return 0;
        return unit_at(u, t).u8(kAwareness + static_cast<std::size_t>(v / 3));
    }
    std::uint32_t word = 0;
    // A viewer of -1 names the record just before the unit array. The unsigned product wraps, so
    // the sum comes out one record below the base.
    if (v < 0) {
        word = raw_unit_word(u, u.ram->read32(world_ee::kUnitArray) + static_cast<std::uint32_t>(v) * kUnitBytes +
                                    static_cast<std::uint32_t>(kFlagsB));
    } else {
        word = unit_at(u, v).u32(kFlagsB);
    }
    // For targets below 24 the answer depends on the viewer's own bit 9 and not on the target. It
    // is 0 or 2, with no level between.
    return (word & 0x200u) != 0 ? 2 : 0;
}

// Switches damage off, not the hit itself: callers go on with a damage of 0. The two player checks
// differ in form but both cover units 0 to 8.
bool damage_allowed(UnitSystems& u, std::int32_t t) {
    if (u.mem.read16(world_ee::kFocusB) != 0xFFFF || u.sim->mission_mode != 5) return false;
    if (t < 9 && (u.mem.read8(flow_ee::kMissionFlags) & 8u) != 0) return false;
    return !(u.sim->cheat_infinite_hp != 0 && t <= 8);
}

// Starts from the weapon's distance curve and applies one percentage after another, each to the
// result so far. The integer divisions drop fractions, so changing the order can change the
// result.
std::int32_t hit_chance(UnitSystems& u, std::int32_t s, std::int32_t t) {
    const std::int32_t d = distance_tenths(unit_distance(u, s, t));
    std::int32_t m = weapon_params(u, unit_at(u, s).s16(kWeapon)).curve_value(weapon_param::kHitCurve, d, 99, false, 1);
    switch (detection_level(u, s, t)) {
        case 1:
            m -= m / 20;
            break;
        case 2:
            switch (unit_at(u, t).s16(kState)) {
                // The target's state sets the penalty. From 80, state 3 gives 80 - 6 = 74 and
                // state 20 gives 80 - 45 = 35.
                case 3: m += m * -8 / 100; break;
                case 4: case 5: case 6: case 7: case 9: case 10: case 11: m += m * -13 / 100; break;
                case 8: m += m * -35 / 100; break;
                case 20: case 21: m += m * -57 / 100; break;
                default: m -= m / 10; break;
            }
            break;
        default:
            break;
    }
    m += m * unit_at(u, s).s8(kAccuracy) / 100;
    const AuxRecord& ta = u.world->aux.at(static_cast<std::size_t>(t));
    if (ta.u8(aux_field::kTypeByte) == 5) {
        // Type 5 halves the chance, and weapon kind 9 then removes three quarters of the rest: 80
        // becomes 40, then 10.
        m -= m / 2;
        if (u.world->aux.at(static_cast<std::size_t>(s)).u8(aux_field::kWeaponKind) == 9) m += m * -75 / 100;
    }
    const std::int32_t l = type_level_difference(u, s, t);
    // Each level of difference is worth a fifteenth. Three levels give 300 / 15 = 20 percent, so
    // 80 becomes 96; a negative difference lowers the chance in the same way.
    if (l != 0) m += m * (l * 100 / 15) / 100;
    if (immune(unit_at(u, t))) return 0;
    return std::clamp(m, 0, 100);
}

std::int32_t hit_damage(UnitSystems& u, std::int32_t s, std::int32_t t) {
    const std::int32_t d = distance_tenths(unit_distance(u, s, t));
    const std::int32_t v = weapon_params(u, unit_at(u, s).s16(kWeapon)).curve_value(weapon_param::kDamageCurve, d, 0, true, 0);
    if (immune(unit_at(u, t))) return 0;
    return clamp_damage(v);
}

// Stores the heading of the shot and its side in the target. It must run before whatever reads
// hit_dir or kCameraYawSource: side armour, the hit indicator and the splash of a miss.
void hit_direction(UnitSystems& u, std::int32_t s, std::int32_t t) {
    float sx = 0;
    float sz = 0;
    float syaw = 0;
    if (s >= 0) {
        const UnitRecord& sr = unit_at(u, s);
        sx = sr.f32(kX);
        sz = sr.f32(kZ);
        syaw = sr.f32(kYaw);
    } else {
        // Blasts pass -1 as the shooter, so position and yaw are then read from the record in
        // front of the unit array.
        const std::uint32_t a = u.ram->read32(world_ee::kUnitArray) + static_cast<std::uint32_t>(s) * kUnitBytes;
        sx = raw_unit_float(u, a + kX);
        sz = raw_unit_float(u, a + kZ);
        syaw = raw_unit_float(u, a + kYaw);
    }
    UnitRecord& tr = unit_at(u, t);
    const float h = heading_between(sz, sx, syaw, tr.f32(kZ), tr.f32(kX));
    tr.set<float>(kCameraYawSource, h);
    // Compares where the target faces with where the shot travels. Near 0 both point the same way,
    // so the shot came from behind.
    const float d = angle_delta(tr.f32(kYaw), h);
    const std::uint32_t window =
        detection_level(u, s, t) == 2 ? damage_ee::kDirectionWindowSeen : damage_ee::kDirectionWindow;
    const float r = u.ram->read_float(window);
    float f = u.ram->read_float(window + 4);
    const auto l = static_cast<float>(type_level_difference(u, s, t));
    // The rear window grows with the level difference: three levels widen it by 3/15, so a window
    // of 1.0 becomes 1.2.
    f = ee_add(f, ee_div(eefp::mulss(l, f), 15.0f));
    std::uint64_t dir = 0;
    const float ad = std::fabs(d);
    // The rear is tested first and so wins if the widened rear window reaches into the front one.
    if (ad <= f) {
        dir = 3;
    } else if (ad >= r) {
        dir = 0;
    } else {
        dir = d <= 0.0f ? 1 : 2;
    }
    UnitRecord& w = unit_at(u, t);
    // Replaces only bits 50 and 51; the other flags in the word must survive.
    w.set<std::uint64_t>(kFlagsA, (w.get<std::uint64_t>(kFlagsA) & ~(std::uint64_t{3} << 50)) | (dir << 50));
}

bool hit_test(UnitSystems& u, std::int32_t s, std::int32_t t) {
    // Done before the roll and also for a miss, since miss_impact needs the stored heading.
    hit_direction(u, s, t);
    // The roll is 1 to 100, so a chance of 0 cannot hit and one of 100 cannot miss.
    const std::int32_t roll = static_cast<std::int32_t>(value(u.draw()) % 100) + 1;
    if (hit_chance(u, s, t) < roll) return false;
    if (t == (u.focused_unit & 0x7FFF) && !bit64(unit_at(u, s), kFlagsA, 41)) {
        if (u.mem.read16(damage_ee::kWarningMute2) == 0 && u.mem.read16(damage_ee::kWarningMute) == 0 &&
            !bit64(unit_at(u, t), kFlagsB, 9))
            u.sim->sound_play(1, 0);
        // Picks the side of the hit indicator from the angle between the camera's yaw and the
        // shot's heading, not from the way the unit faces.
        const float a = angle_delta(u.mem.read_float(camera_ee::kYaw), unit_at(u, t).f32(kCameraYawSource));
        if (a <= 0.0f) {
            u.mem.write_float(damage_ee::kHitIndicatorWord, 0.0f);
            u.mem.write8(damage_ee::kHitIndicator, 2);
        } else {
            u.mem.write8(damage_ee::kHitIndicator, 1);
            // 0x80000000 is the bit pattern of -0.0f, so the two sides get zeros of opposite sign.
            u.mem.write32(damage_ee::kHitIndicatorWord, 0x80000000u);
        }
    }
    return true;
}

// Returns 0 when nothing happened, -1 when the shield took the hit, 1 when the unit was hurt and 2
// when it was destroyed. Expects hit_direction to have run for this shooter and target.
std::int32_t apply_hit(UnitSystems& u, std::int32_t s, std::int32_t t) {
    {
        const UnitRecord& r = unit_at(u, t);
        // A pending or resting reaction, or a unit with no hit points left, turns the hit away.
        // Several hits in one step therefore do not add up.
        if (r.s16(kReaction) != 0 || r.s8(kHitPoints) < 1) return 0;
    }
    std::int32_t d = hit_damage(u, s, t);
    if (!damage_allowed(u, t)) d = 0;
    // The weapon's type word holds two values: the part above the low four bits is used here, the
    // low four bits choose the shield reaction below.
    const std::uint32_t kind = weapon_kind(u, s) >> 4;
    const std::uint32_t armour = (group_record(u, t / 3).u32(group_field::kUpgrades) >> 22) & 3u;
    if (shield_takes(u, s, t, d)) {
        // Only damage above the threshold wears the shield down: 40 against a threshold of 30
        // leaves 10, and 25 leaves 0.
        std::int32_t h = std::max(d - shield_threshold(u, t), 0);
        bool heavy = false;
        bool through = false;
        if (kind == 2) {
            // The 1 is added before multiplying, so even a hit below the threshold costs 3 points;
            // an excess of 10 costs 33.
            if (armour == 1 || armour == 0) h = 3 * (h + 1);
            heavy = armour != 0;
        } else if (kind == 3) {
            if (armour >= 2) {
                h = 6 * (h + 1);
                heavy = true;
            } else {
                // More than a signed byte can hold, so the shield is emptied from any value. The
                // hit then carries on to the body with its full damage d.
                h = 128;
                through = true;
            }
        }
        UnitRecord& r = unit_at(u, t);
        hurt_shield(r, h);
        if (!through) {
            const std::uint32_t c = weapon_kind(u, s) & 0xFu;
            // Uses the points left after hurt_shield. An empty shield gives 22, otherwise the low
            // four bits decide between 21 and 20; a heavy hit moves these to 25, 24 and 23.
            std::int16_t code = r.s8(kShieldPoints) < 1 ? 22 : (c >= 2 && c <= 9 ? 21 : 20);
            if (heavy) code = static_cast<std::int16_t>(code + 3);
            r.set<std::int16_t>(kReaction, code);
            return -1;
        }
    }
    if (kind == 2 || kind == 3) {
        // The upgrade cuts the damage by a third or by half: 40 becomes 40 - 13 = 27 at level 1
        // and 20 from level 2 on.
        if (armour == 1) {
            d -= d / 3;
        } else if (armour >= 2) {
            d /= 2;
        }
        // Kind 3 returns here and so skips the side armour subtracted below.
        if (kind == 3) return apply_damage(u, t, std::max(d, 0));
    }
    d -= armour_byte(u, t, hit_dir(unit_at(u, t)));
    return apply_damage(u, t, std::max(d, 0));
}

// The one place in this code that lowers hit points. Damage of 0 or less changes no reaction;
// otherwise the code stored tells apply_reaction what to play.
std::int32_t apply_damage(UnitSystems& u, std::int32_t unit, std::int32_t damage) {
    UnitRecord& r = unit_at(u, unit);
    const std::int32_t before = r.s8(kHitPoints);
    std::int32_t hp = before;
    // With this mission flag, units 0 to 8 keep their hit points but still react to the hit as if
    // it had hurt.
    if (!(unit <= 8 && (u.mem.read8(flow_ee::kMissionFlags) & 4u) != 0)) {
        hp = std::max(before - damage, 0);
        r.set<std::int8_t>(kHitPoints, static_cast<std::int8_t>(hp));
    }
    if (damage < 1) return 0;
    if (hp < 1) {
        const bool other_way = dies_alternate(u, unit);
        unit_at(u, unit).set<std::int16_t>(kReaction, other_way ? 3 : 2);
        return 2;
    }
    const std::int32_t maximum = r.s8(0x87);
    std::int16_t code = 19;  // a unit without a maximum takes the heaviest reaction
    if (maximum != 0) {
        // The share of the maximum picks the reaction: with a maximum of 80, 8 points are 10
        // percent and give 17, 24 are 30 percent and give 18, and 25 come to 31 and give 19.
        const std::int32_t p = damage * 100 / maximum;
        code = p <= 10 ? 17 : (p <= 30 ? 18 : 19);
    }
    r.set<std::int16_t>(kReaction, code);
    return 1;
}

// Chooses between the two destruction codes, 3 for true and 2 for false. Only move classes 1 and 7
// use up a random number, and they take the alternate way for three of the four values of the two
// bits.
bool dies_alternate(UnitSystems& u, std::int32_t unit) {
    const std::int16_t bits = unit_at(u, unit).s16(kOrderEvents);
    if (bits > 0 && (bits & 2) != 0) return true;
    const std::int32_t c = move_class(u, unit);
    if (c == 1 || c == 7) return (u.draw() & 0x30000u) != 0;
    return false;
}

std::int32_t cannon_damage(UnitSystems& u, std::int32_t s, std::int32_t t) {
    {
        const UnitRecord& r = unit_at(u, t);
        if (r.s16(kReaction) != 0 || r.s8(kHitPoints) < 1) return 0;
    }
    // Each entry holds damage in the high half and distance in tenths in the low half: 10 points
    // at 0, 5 and 10, then 8 at 30.
    static constexpr std::array<std::uint32_t, 4> kFalloff = {0x000A0000u, 0x000A0005u, 0x000A000Au, 0x0008001Eu};
    const std::int32_t dist = distance_tenths(unit_distance(u, s, t));
    std::int32_t d = clamp_damage(curve_value(kFalloff, dist, static_cast<std::int32_t>(kFalloff[0]), true, 0));
    if (immune(unit_at(u, t))) d = 0;
    if (!damage_allowed(u, t)) d = 0;
    if (shield_takes(u, s, t, d)) {
        UnitRecord& r = unit_at(u, t);
        hurt_shield(r, std::max(d - shield_threshold(u, t), 0));
        // Without the weapon checks of apply_hit a shield that holds always gives 21, the code
        // that leads to a stagger.
        r.set<std::int16_t>(kReaction, r.s8(kShieldPoints) < 1 ? 22 : 21);
        return -1;
    }
    d -= armour_byte(u, t, hit_dir(unit_at(u, t)));
    return apply_damage(u, t, std::max(d, 0));
}

// Applies a blast at (x, z) to one unit, using a four-point curve of value and distance read from
// memory. The distance is flat, so height makes no difference. Unlike a direct hit, it does not
// wait for the reaction word to be 0.
std::int32_t blast_damage(UnitSystems& u, float x, float z, std::uint32_t curve, std::int32_t unit) {
    if (unit_at(u, unit).s8(kHitPoints) <= 0) return 0;
    const UnitRecord& ur = unit_at(u, unit);
    const std::int32_t d = distance_tenths(distance_2d(x, z, ur.f32(kX), ur.f32(kZ)));
    std::array<std::uint32_t, 4> e{};
    for (std::uint32_t n = 0; n < 4; ++n) e[n] = u.mem.read32(curve + 4 * n);
    const auto val = [&](std::size_t n) { return static_cast<std::int32_t>(static_cast<std::int16_t>(e[n] >> 16)); };
    const auto thr = [&](std::size_t n) { return static_cast<std::int32_t>(e[n] & 0xFFFFu); };
    std::int32_t damage = 0;
    if (d >= 0 && d <= thr(0)) {
        damage = val(0);
    } else {
        // Looks for the pair of points around d. Past the last one n reaches 4 and the unit is
        // spared before any draw is made.
        std::size_t n = 1;
        while (n < 4 && !(thr(n - 1) <= d && d <= thr(n))) ++n;
        if (n == 4) return 0;
        // Two equal distances would make the division below divide by 0.
        if (thr(n) == thr(n - 1)) {
            damage = val(0);
        } else {
            // Straight line between two points: from 40 at distance 10 to 20 at 30, a distance of
            // 20 gives 40 - 10 * 20 / 20 = 30.
            damage = val(n - 1) - (d - thr(n - 1)) * std::abs(val(n) - val(n - 1)) / (thr(n) - thr(n - 1));
        }
    }
    if (immune(unit_at(u, unit))) damage = 0;
    if (!damage_allowed(u, unit)) damage = 0;
    // For a type with a level above 0 the shield points take the entire blast, without a
    // threshold, and the hit points lose nothing.
    if (static_cast<std::int16_t>(type_params(u, unit).read16(type_param::kLevel)) > 0 && damage != 0) {
        UnitRecord& r = unit_at(u, unit);
        if (r.s16(kWeapon) >= 0 && r.s8(kShieldPoints) > 0) set_bit64(r, kFlagsB, 37, true);
        hurt_shield(r, damage);
        damage = 0;
    }
    // A blast has no side of its own, so one of the first three armour bytes is drawn; the rear
    // byte, 3, is not among them.
    const std::uint32_t rn = value(u.draw()) % 3;
    hit_reaction(u, unit, -1, 1);
    damage -= armour_byte(u, unit, rn);
    return apply_damage(u, unit, std::max(damage, 0));
}

// Hits only living units of one side: those that count as player-side targets when group is below
// 8, the others when it is 8 or more.
void blast_side(UnitSystems& u, float x, float z, std::uint32_t curve, std::int32_t group) {
    for (std::int32_t i = 0; i < u.world->unit_count; ++i) {
        if (unit_at(u, i).s8(kHitPoints) <= 0) continue;
        if (player_side_target(i) != (group < 8)) continue;
        blast_damage(u, x, z, curve, i);
    }
}

// Notes a threat against t and raises its shield if it saw the shot coming. The strongest threat
// is kept: a stored 2 is not replaced by level 1, a negative one is replaced at any level.
void hit_reaction(UnitSystems& u, std::int32_t t, std::int32_t s, std::int32_t level) {
    {
        UnitRecord& r = unit_at(u, t);
        if (r.s8(kHitPoints) < 1) return;
        const std::int16_t threat = r.s16(kShotThreat);
        if (threat < level || threat < 0) {
            r.set<std::int16_t>(kShotThreat, static_cast<std::int16_t>(level));
            r.set<std::int16_t>(kShotAttacker, static_cast<std::int16_t>(s));
        }
    }
    hit_direction(u, s, t);
    if (hit_dir(unit_at(u, t)) < 3 && detection_level(u, s, t) != 0) {
        UnitRecord& r = unit_at(u, t);
        if (r.s16(kWeapon) >= 0 && r.s8(kShieldPoints) > 0) set_bit64(r, kFlagsB, 37, true);
    }
}

// Consumes the reaction word. Codes that pick a state fall through to the end and leave -1 there;
// the rest return early, most with the word at 0. Negative values count up as a rest period.
void apply_reaction(UnitSystems& u, std::int32_t unit) {
    const std::int16_t code = unit_at(u, unit).s16(kReaction);
    const auto effect = [&](std::int32_t c) { event_effect(u, unit, c); };
    const auto by_bit36 = [&](std::int16_t with, std::int16_t without) {
        return bit64(unit_at(u, unit), kFlagsA, 36) ? with : without;
    };
    const auto shield_up = [&] {
        UnitRecord& r = unit_at(u, unit);
        if (r.s16(kWeapon) >= 0 && r.s8(kShieldPoints) > 0) set_bit64(r, kFlagsB, 37, true);
    };
    std::int16_t state = -1;
    switch (code) {
        case 1:
            effect(12);
            unit_at(u, unit).set<std::int16_t>(kReaction, 0);
            return;
        case 2:
            effect(15);
            state = (type_flags(u, unit) & (1u << 13)) != 0 ? 37 : 31;
            break;
        case 3: effect(15); state = 32; break;
        // Codes 4 to 15 come in pairs that differ in their effects and lead to just four states:
        // 4, 6, 10 and 12 give 33, their partners 34, while 8 and 14 give 35 and 9 and 15 give 36.
        case 4: case 5: effect(16); state = static_cast<std::int16_t>(29 + code); break;
        case 6: case 7: effect(18); state = static_cast<std::int16_t>(27 + code); break;
        case 8: case 9: effect(20); effect(22); state = static_cast<std::int16_t>(27 + code); break;
        case 10: case 11: effect(17); state = static_cast<std::int16_t>(23 + code); break;
        case 12: case 13: effect(19); state = static_cast<std::int16_t>(21 + code); break;
        case 14: case 15: effect(21); effect(23); state = static_cast<std::int16_t>(21 + code); break;
        // Bit 36 of flag word A selects the stance version of a hit reaction, three states higher
        // than the plain one.
        case 16: state = by_bit36(43, 40); break;
        case 17: effect(15); state = by_bit36(42, 39); break;
        case 18: effect(14); state = by_bit36(43, 40); break;
        case 19: effect(15); state = by_bit36(44, 41); break;
        case 20: case 23:
        case 21: case 24: {
            effect(code == 20 ? 32 : code == 23 ? 35 : code == 21 ? 33 : 36);
            unit_at(u, unit).set<std::int16_t>(kReaction, 0);
            shield_up();
            // The shield held in all four of these cases, but only 21 and 24 also stagger the
            // unit.
            if (code == 21 || code == 24) enter_state(u, unit, 27);
            return;
        }
        case 22: case 25: {
            effect(code == 22 ? 34 : 37);
            // The shield is used up: the unit staggers without being knocked down, and the
            // raised-shield flag is cleared where the cases above set it.
            enter_state(u, unit, 28);
            UnitRecord& r = unit_at(u, unit);
            set_bit64(r, kFlagsB, 37, false);
            r.set<std::int16_t>(kReaction, 0);
            return;
        }
        case 26:
            effect(41);
            unit_at(u, unit).set<std::int16_t>(kReaction, -1);
            return;
        case 27: case 28: case 29:
            return;
        default: {
            UnitRecord& r = unit_at(u, unit);
            if (code < -1) {
                const std::int32_t next = code + u.frame_delta;
                // Ends the rest one short of 0, because -1 has its own meaning as the mark left
                // after a state change. With a step of 2, -4 becomes -2 and then 0.
                r.set<std::int16_t>(kReaction, static_cast<std::int16_t>(next >= -1 ? 0 : next));
            } else {
                r.set<std::int16_t>(kReaction, 0);
            }
            return;
        }
    }
    enter_state(u, unit, state);
    UnitRecord& r = unit_at(u, unit);
    // Blocks further hits until the next call, whose default branch sets the word to 0.
    r.set<std::int16_t>(kReaction, -1);
    set_bit64(r, kFlagsB, 37, false);
}

// Places the splash of a missed shot around the target. A height difference of 50 or more fixes
// the kind; on level ground it is drawn, and many misses leave no splash at all.
void miss_impact(UnitSystems& u, std::int32_t s, std::int32_t t) {
    const UnitRecord& sr = unit_at(u, s);
    const UnitRecord& tr = unit_at(u, t);
    const float b = distance_2d(sr.f32(kX), sr.f32(kZ), tr.f32(kX), tr.f32(kZ));
    const float e = tr.f32(kY) - sr.f32(kY);
    int kind = 0;
    if (e >= 50.0f) {
        kind = 1;
    } else if (e <= -50.0f) {
        kind = 2;
    } else {
        const std::uint32_t v = value(u.draw());
        // Up to 100 units away only a remainder of 4 gives a splash, of kind 3, so one value in
        // five. Farther off, kinds 1, 2 and 3 each take one value in seven.
        const std::int32_t k = b <= 100.0f ? (static_cast<std::int32_t>(v % 5) - 3) * 3 : static_cast<std::int32_t>(v % 7) - 3;
        kind = k >= 1 && k <= 3 ? k : 0;
    }
    const float tx = tr.f32(kX);
    const float tz = tr.f32(kZ);
    const float heading = tr.f32(kCameraYawSource);
    switch (kind) {
        case 1: {
            // A divisor of 0 (one draw value in 21) places no splash.
            const auto dx = static_cast<std::int32_t>(value(u.draw()) % 21) - 10;
            if (dx == 0) return;
            const auto dz = static_cast<std::int32_t>(value(u.draw()) % 21) - 10;
            if (dz == 0) return;
            // The drawn number divides, so larger draws land closer: 2 puts the splash 5 units
            // away, 10 only 1 unit, and -1 puts it 10 units to the other side.
            const float x = ee_add(tx, ee_div(10.0f, static_cast<float>(dx)));
            const float z = ee_add(tz, ee_div(10.0f, static_cast<float>(dz)));
            const auto size = static_cast<std::int32_t>(value(u.draw()) % 5);
            splash_at(u, t, x, z, size, damage_ee::kSplashTiltA);
            return;
        }
        case 2: {
            // Drawn in separate statements to fix the order; two draws inside one expression could
            // be evaluated either way round.
            const std::uint32_t d1 = value(u.draw());
            const std::uint32_t d2 = value(u.draw());
            const float base = b < 100.0f ? 1.5f : u.ram->read_float(damage_ee::kSplashRadiusB);
            // The negative radius puts the splash on the opposite side of the angle. With base 1.5
            // and a remainder of 2 it is -15 / 3 = -5.
            const float radius = ee_div(eefp::mulss(base, -10.0f), static_cast<float>(d2 % 5 + 1));
            const float angle =
                ee_add(ee_add(static_cast<float>(d1 & 3u), u.ram->read_float(damage_ee::kSplashAngleB)), heading);
            float c = 0;
            float sn = 0;
            ee_sincos(angle, radius, c, sn);
            const auto size = static_cast<std::int32_t>(value(u.draw()) & 7u);
            splash_at(u, t, ee_add(tx, sn), ee_add(tz, c), size, damage_ee::kSplashTiltB);
            return;
        }
        case 3: {
            const std::uint32_t d1 = value(u.draw());
            const std::uint32_t d2 = value(u.draw());
            const float base = b <= 60.0f ? 5.5f : (b <= 130.0f ? 1.5f : u.ram->read_float(damage_ee::kSplashRadiusC));
            // The 5 added at the end keeps the splash off the target itself: base 5.5 gives
            // between 55 / 10 + 5 = 10.5 and 55 + 5 = 60.
            const float radius =
                ee_add(ee_div(eefp::mulss(base, 10.0f), static_cast<float>(d2 % 10 + 1)), 5.0f);
            const float angle =
                ee_add(ee_add(static_cast<float>(d1 & 1u), u.ram->read_float(damage_ee::kSplashAngleC)), heading);
            float c = 0;
            float sn = 0;
            ee_sincos(angle, radius, c, sn);
            const auto size = static_cast<std::int32_t>(value(u.draw()) % 10);
            splash_at(u, t, ee_add(tx, sn), ee_add(tz, c), size, damage_ee::kSplashTiltC);
            return;
        }
        default:
            return;
    }
}

// Spawns the effect at ground height, turned to the heading of the shot. Callers that need the
// height limit go through splash_at.
void miss_splash(UnitSystems& u, std::int32_t t, float x, float z, std::int32_t size, std::uint32_t word) {
    const float y = ground_at(u, t, x, z);
    const std::uint16_t ground = u.sim->terrain_squad_state[kTerrainLayer4];
    // Adding 1 avoids a division by 0 for size 0; a larger size gives a smaller tilt, a quarter of
    // the stored value at size 3.
    const float tilt = ee_div(u.ram->read_float(word), static_cast<float>(size + 1));
    u.sim->spawn_effect_at_point(x, y, z, tilt, unit_at(u, t).f32(kCameraYawSource),
                                 ground == 5 || ground == 6 ? 2 : 3);
}

}  // namespace mr
