/*
 * Decides how a melee blow between two units ends and puts both into matching action states.
 * start_melee_pair links the units, calls melee_blow, and reads the outcome byte it leaves on the
 * attacker to choose the defender's state. A blow passes through shield, parry and evasion in that
 * order, and the first that succeeds ends it, so the order also decides whether a random draw is
 * used up. Damage goes into the pending hit points, while the current ones are left alone. The
 * remaining functions end or check a partner action and keep flags, group count and scale up to
 * date.
 */
#include "game/mission/units/melee_resolution.hpp"

#include "game/machine/ee_math.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/units/fire_check.hpp"
#include "game/mission/units/shots/damage.hpp"
#include "game/mission/units/shots/projectile_channels.hpp"
#include "game/mission/units/unit_effects.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <algorithm>

namespace mr {

namespace {

using namespace unit_field;

// The melee weapon of a unit: row of the table at the EE word 0x3A89E4, negative none.
constexpr std::size_t kMelee = kSecondWeapon;

// Side 3 doubles the damage and rules out both shield and parry. melee_blow reads it after calling
// hit_direction.
std::int32_t hit_side(const UnitRecord& r) { return static_cast<std::int32_t>((r.get<std::uint64_t>(kFlagsA) >> 50) & 3u); }

// The high half of type parameter +0x5C, signed.
std::int32_t melee_level(const UnitSystems& u, std::int32_t unit) {
    return static_cast<std::int16_t>(type_params(u, unit).read32(type_param::kMeleeLevel) >> 16);
}

// Picks byte n as a signed number: for 0x00FE0300, byte 1 is 3 and byte 2 is -2.
std::int32_t skill_byte(std::uint32_t skill, int n) { return static_cast<std::int8_t>(skill >> (8 * n)); }

}  // namespace

std::uint32_t unit_skill(const UnitSystems& u, std::int32_t unit) {
    return u.ram->read32(u.sim->start_tables[2] + 4 * static_cast<std::uint32_t>(unit));
}

bool event_running(const UnitSystems& u) {
    return static_cast<std::int16_t>(u.ram->read16(world_ee::kFocusB)) != -1;
}

void start_melee_pair(UnitSystems& u, std::int32_t a, std::int32_t d) {
    // The link is stored on both units, and partner_link_broken later relies on the two sides
    // agreeing.
    unit_at(u, a).set<std::int16_t>(kPartner, static_cast<std::int16_t>(d));
    unit_at(u, d).set<std::int16_t>(kPartner, static_cast<std::int16_t>(a));
    const bool landed = melee_blow(u, a, d);
    {
        UnitRecord& rd = unit_at(u, d);
        // Outcome 1, the shield, gives state 60. Parry and evasion both leave outcome 2 and give
        // 65.
        const std::int16_t state = landed ? 54 : unit_at(u, a).u8(kBlowOutcome) == 1 ? 60 : 65;
        rd.set<std::int16_t>(kState, state);
        rd.set<std::int16_t>(kSubState, 0);
    }
    const std::uint32_t c = type_params(u, a).read32(type_param::kMeleeWord);
    if ((c & 8u) != 0 && unit_at(u, d).s8(kPendingHitPoints) <= 0 && unit_at(u, a).s16(kMelee) > 1 &&
        move_class(u, d) != 2) {
        // The draw happens just when all the conditions above hold, and one remainder in seven
        // leads to state 62. Moving it ahead of them would use up extra draws.
        if (((u.draw() >> 16) % 7) == 0) {
            enter_state(u, a, 62);
            return;
        }
    }
    // The upper half of the melee word selects the attacker's state: 0x00010008 gives 61, while
    // 0x00000008 gives 58.
    enter_state(u, a, static_cast<std::int16_t>((c >> 16) == 1 ? 61 : 58));
}

bool melee_blow(UnitSystems& u, std::int32_t a, std::int32_t d) {
    // 1.
    {
        UnitRecord& ra = unit_at(u, a);
        UnitRecord& rd = unit_at(u, d);
        rd.set<std::int16_t>(kShotThreat, 0);
        rd.set<std::int16_t>(kShotAttacker, static_cast<std::int16_t>(a));
        ra.set<std::uint8_t>(kBlowOutcome, 0);
        rd.set<std::uint8_t>(kBlowOutcome, 0);
        // Pending hit points start equal to the current ones, so a blow that is stopped leaves no
        // loss behind.
        ra.set<std::int8_t>(kPendingHitPoints, ra.s8(kHitPoints));
        rd.set<std::int8_t>(kPendingHitPoints, rd.s8(kHitPoints));
    }
    // 2.
    hit_direction(u, a, d);
    // 3. Shield cost and damage of the attacker's melee weapon.
    std::int32_t cost = 4;
    // These defaults serve an attacker without a melee weapon: a shield pays 4 points and a landed
    // blow does 0 damage.
    std::int32_t damage = 0;
    const std::int16_t weapon = unit_at(u, a).s16(kMelee);
    if (weapon >= 0) {
        const std::uint32_t entry =
            u.ram->read32(draw_ee::kPartTableB) + static_cast<std::uint32_t>(weapon) * type_entry::kSize;
        const EeRecordRef m{u.ram, u.ram->read32(entry + type_entry::kParameters)};
        cost = static_cast<std::int32_t>(m.read32(melee_ee::kShieldCost));
        damage = static_cast<std::int32_t>(m.read32(melee_ee::kDamage));
        if (weapon == 3 &&
            ((u.world->groups.at(static_cast<std::size_t>(d / 3)).u32(group_field::kUpgrades) >> 22) & 3u) == 3)
            damage = 3;
    }
    // 4. The damage the blow would do.
    const UnitRecord& rd = unit_at(u, d);
    const std::int32_t side = hit_side(rd);
    // Flag A bit 36 on the defender makes the blow worth all its hit points; otherwise side 3
    // turns a damage of 2 into 4.
    std::int32_t f = bit64(rd, kFlagsA, 36) ? rd.s8(kHitPoints) : side == 3 ? 2 * damage : damage;
    // Zero damage does not stop the blow: it can still be shielded or parried, and it can still
    // land and set the defender's state.
    if (event_running(u) || u.sim->mission_mode != 5) f = 0;
    if (d < 9 && (u.ram->read32(flow_ee::kMissionFlags) & 8u) != 0) f = 0;
    // 5. The shield.
    const std::int16_t state = rd.s16(kState);
    const bool open = !bit64(rd, kFlagsA, 48) && side != 3;
    if (((state >= 3 && state <= 8) || state == 26) && rd.s16(kShieldType) >= 0 &&
        (command_at(u, d).u32(command_field::kBits) & 7u) == 0 && open && detection_level(u, a, d) == 2) {
        const std::int32_t h = unit_at(u, d).s8(kShieldPoints);
        // The shield must cover the whole cost. With 3 points against a cost of 4 nothing is taken
        // and the blow goes on to the parry test.
        if (h >= cost) {
            UnitRecord& w = unit_at(u, d);
            w.set<std::int8_t>(kShieldPoints, static_cast<std::int8_t>(std::clamp(h - cost, -127, 127)));
            w.set<std::int8_t>(kShieldStep, 0);
            w.set<std::int16_t>(kShieldDelay, 0);
            unit_at(u, a).set<std::uint8_t>(kBlowOutcome, 1);
            return false;
        }
    }
    // 6. The parry.
    if (melee_level(u, a) != 0 && open && detection_level(u, a, d) == 2 &&
        (type_params(u, d).read32(type_param::kMeleeWord) & 4u) != 0) {
        const std::uint32_t ka = unit_skill(u, a);
        const std::uint32_t kd = unit_skill(u, d);
        // The roll is 0 to 7, so the bar is a number of chances in eight. Defender bytes 6 and 2
        // with level 3, against attacker byte 1 and level 2, give 2 + 2 + 3 - 1 - 2 = 4, which is
        // half. A bar of 0 or less cannot succeed, and 8 or more cannot fail.
        const std::int32_t roll = static_cast<std::int32_t>((u.draw() >> 16) & 7u);
        const std::int32_t bar = skill_byte(kd, 1) / 3 + skill_byte(kd, 2) + melee_level(u, d) - skill_byte(ka, 1) -
                                 melee_level(u, a);
        if (roll < bar) {
            unit_at(u, a).set<std::uint8_t>(kBlowOutcome, 2);
            return false;
        }
    }
    // 7. Evasion.
    const std::int16_t events = unit_at(u, d).s16(kOrderEvents);
    // Needs a positive value with bit 0 set; a negative one does not count even when it is odd.
    if (events > 0 && (events & 1) != 0) {
        unit_at(u, a).set<std::uint8_t>(kBlowOutcome, 2);
        return false;
    }
    // 8. Landed.
    const std::int32_t m = d < 9 && u.sim->cheat_infinite_hp != 0 ? 0 : f;
    UnitRecord& w = unit_at(u, d);
    const std::int32_t hp = w.s8(kHitPoints);
    // The loss is capped at what the unit has: 5 less 2 leaves 3, and 2 less 4 leaves 0.
    w.set<std::int8_t>(kPendingHitPoints, static_cast<std::int8_t>(std::max(hp - std::min(m, hp), 0)));
    unit_at(u, a).set<std::uint8_t>(kBlowOutcome, 0);
    return true;
}

// True when p is below the ground height probed at its place, a is not below its own, and point 4
// of p lies at least 20 under a: with a at 100, that point must be at 80 or lower.
bool needs_jump_attack(UnitSystems& u, std::int32_t a, std::int32_t p, std::int32_t k) {
    if (move_class(u, p) == 5 || static_cast<std::int8_t>(k) == 0) return false;
    const UnitRecord& rp = unit_at(u, p);
    if (rp.f32(kY) >= u.sim->probe_ground_height(rp.f32(kX), rp.f32(kZ))) return false;
    const UnitRecord& ra = unit_at(u, a);
    const float ay = ra.f32(kY);
    if (ay < u.sim->probe_ground_height(ra.f32(kX), ra.f32(kZ))) return false;
    return unit_point_height(u, p, 4) <= ay - 20.0f;
}

// Ends this unit's side of the pair. The partner's record still names this unit, so
// partner_link_broken turns true for the partner.
void end_partner_action(UnitSystems& u, std::int32_t unit, std::int32_t state) {
    UnitRecord& r = unit_at(u, unit);
    const float yaw = r.f32(kYaw);
    // Heading goals are set to the present yaw so that no turn from the finished action is left to
    // complete.
    r.set<float>(kGoalHeading, yaw);
    r.set<float>(kBodyTarget, yaw);
    set_bit64(r, kFlagsB, 2, false);
    set_bit64(r, kFlagsB, 35, false);
    r.set<std::int16_t>(kState, static_cast<std::int16_t>(state));
    r.set<std::int16_t>(kSubState, 0);
    r.set<float>(kTargetSpeed, 0.0f);
    r.set<std::int16_t>(kReaction, static_cast<std::int16_t>(-2 * u.frame_delta));
    r.set<std::int16_t>(kPartner, -1);
    release_effect_pool_slots(u, unit, 2, 7);
}

bool partner_link_broken(UnitSystems& u, std::int32_t unit) {
    const std::int16_t partner = unit_at(u, unit).s16(kPartner);
    // The partner field serves as an index without a test, so this is meant for a linked unit, not
    // for one whose field end_partner_action has set to -1.
    return unit_at(u, partner).s16(kPartner) != unit;
}

void end_melee_items(UnitSystems& u, std::int32_t unit, std::int32_t mode) {
    // Units 0 to 8, the first three groups of three, are handled; the others are left untouched.
    if (unit / 3 > 2) return;
    // Mode 1 clears the forced target, mode 2 sets the two squad items, and mode 0 does both.
    if (mode < 2) {
        UnitRecord& r = unit_at(u, unit);
        // Bit 36 has to be tested before it is cleared below. With the bit and the checked target
        // gone, the forced lock in the lock-on step ends as well.
        if (bit64(r, kFlagsA, 36)) u.mem.write32(melee_ee::kSupportWord, 4);
        r.set<std::int16_t>(kCheckedTarget, -1);
        set_bit64(r, kFlagsA, 36, false);
    }
    if (mode != 1) {
        set_squad_item(u, unit / 3, 22, 1);
        set_squad_item(u, unit / 3, 23, 1);
    }
}

void store_flag_b(UnitSystems& u, std::int32_t unit, std::uint64_t v) {
    // Writes the whole word, with bits 34 and 42 set or cleared by move class whatever the caller
    // passed. v must therefore hold the unit's current flags, or other changes are lost.
    const std::uint64_t m = flag64(34) | flag64(42);
    v = move_class(u, unit) == 1 ? (v | m) : (v & ~m);
    unit_at(u, unit).set<std::uint64_t>(kFlagsB, v);
}

void group_count_down(UnitSystems& u, std::int32_t unit) {
    const std::int16_t g = unit_at(u, unit).s16(kGroup);
    GroupRecord& group = u.world->groups.at(static_cast<std::size_t>(g));
    const auto n = static_cast<std::int16_t>(static_cast<std::int16_t>(group.u16(0)) - 1);
    // The clamp keeps the count within 0 to 3: 0 stays 0 instead of becoming -1, and 5 drops to 3.
    group.set<std::int16_t>(0, std::clamp<std::int16_t>(n, 0, 3));
}

void ease_scale_to_type(UnitSystems& u, std::int32_t unit) {
    const float goal = type_params(u, unit).read_float(type_param::kScaleGoal);
    UnitRecord& r = unit_at(u, unit);
    const float scale = r.f32(kScale);
    if (scale == goal) return;
    // The step grows with the frame delta, so the scale eases at the same pace at different frame
    // rates.
    r.set<float>(kScale, step_toward(scale, goal, u.ram->read_float(melee_ee::kScaleRate) * u.frame_delta_float));
}

}  // namespace mr
