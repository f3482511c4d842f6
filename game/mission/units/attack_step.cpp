/*
 * Turns a unit's pending order into one shot or the start of a melee pair. The order sits in the
 * low bits of the unit's flag B, with related bits in its command record. Each engage_target call
 * runs down a list of gates that drop the order, keep it for a later call, or let it through to
 * the fire request. The readiness queries repeat several of those gates without changing anything,
 * so handlers can ask first. Units, commands and channels are all reached by unit index through
 * UnitSystems.
 */
#include "game/mission/units/attack_step.hpp"

#include "game/machine/world.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/melee_resolution.hpp"
#include "game/mission/units/unit_routines.hpp"

namespace mr {

namespace {

using namespace unit_field;

// Weapon parameters of the attack.
constexpr std::uint32_t kFiringPose = 0x00;   // u32 pose word while firing
constexpr std::uint32_t kRefireDelay = weapon_param::kRefireDelay;
constexpr std::uint32_t kReadyPose = 0x28;    // u32 pose word of the ready pose
// The body instance's fire-window words: the motion forbids firing while (+0x70 & +0x54) or
// (+0x74 & +0x58) is non-zero.
constexpr std::uint32_t kWindowA = 0x54;
constexpr std::uint32_t kWindowB = 0x58;
constexpr std::uint32_t kMaskA = 0x70;
constexpr std::uint32_t kMaskB = 0x74;

constexpr std::uint64_t kFireOrder = 3;  // flag B bits 0..1: 1 fire, 2 take the weapon pose
// Two bits; usable_weapon_class accepts either one as a fire command.
constexpr std::uint32_t kCommandFire = 3;
constexpr std::uint32_t kCommandMelee = 1u << 2;

bool attack_mode(std::uint8_t mode) {
    return mode == 5 || mode == 15 || mode == 18 || mode == 19 || mode == 20;
}

bool channel_busy(UnitSystems& u, std::int32_t unit) {
    // Channels are laid out by unit index, so a unit has one of its own and is held back while
    // that channel's state word is non-zero.
    const std::uint32_t channel =
        u.sim->start_tables[3] + static_cast<std::uint32_t>(unit) * shot_channel::kSize;
    return u.mem.read16(channel + shot_channel::kState) != 0;
}

std::uint32_t weapon_word(const UnitSystems& u, const UnitRecord& r) {
    return weapon_params(u, r.s16(kWeapon)).read32(weapon_param::kTypeWord);
}

void clear_command_bits(CommandRecord& c, std::uint32_t bits) {
    c.set<std::uint32_t>(command_field::kBits, c.u32(command_field::kBits) & ~bits);
}

// Whether the stance is at the moment a shot of class k leaves.
bool at_fire_moment(UnitSystems& u, std::int32_t unit, std::uint32_t k) {
    const UnitRecord& r = unit_at(u, unit);
    const std::int16_t state = r.s16(kState);
    const bool sub3 = r.s16(kSubState) == 3;
    // The class picks the stance that must be in substate 3: 55 for classes 3, 4 and 9, 57 for
    // class 2, 56 for class 7. Class 2 does not ask motion_blocks_fire, and a class outside the
    // list depends on flag A bit 32 instead of a stance.
    switch (k) {
        case 3:
        case 4:
        case 9:
            return state == 55 && sub3 && !motion_blocks_fire(u, unit);
        case 2:
            return state == 57 && sub3;
        case 7:
            return state == 56 && sub3 && !motion_blocks_fire(u, unit);
        default:
            return bit64(r, kFlagsA, 32);
    }
}

}  // namespace

bool motion_blocks_fire(UnitSystems& u, std::int32_t unit) {
    const std::uint32_t instance = unit_at(u, unit).u32(kBodyInstance);
    if (instance == 0) return false;
    return (u.mem.read32(instance + kMaskA) & u.mem.read32(instance + kWindowA)) != 0 ||
           (u.mem.read32(instance + kMaskB) & u.mem.read32(instance + kWindowB)) != 0;
}

std::int32_t weapon_class_ready(UnitSystems& u, std::int32_t unit) {
    const UnitRecord& r = unit_at(u, unit);
    if (r.s16(kWeapon) < 0) return 0;
    const std::uint32_t k = weapon_word(u, r) & 0xFu;
    if (k != 2 && k != 3 && k != 4 && k != 7 && k != 9) return 0;
    if (r.s16(kLockState) != 2 || channel_busy(u, unit)) return 0;
    if (r.s16(kReloadTimer) > 0 || r.s16(kSecondTimer) > 0 || bit64(r, kFlagsB, 39)) return 0;
    // Tests flag A bits 46 to 49. The chain weapon's state_chain_caught sets 47, 48 and 49, so a
    // unit under those effects reports no ready class.
    if (((r.get<std::uint64_t>(kFlagsA) >> 46) & 0xFu) != 0) return 0;
    return static_cast<std::int32_t>(k);
}

std::int32_t usable_weapon_class(UnitSystems& u, std::int32_t unit) {
    const std::int32_t k = weapon_class_ready(u, unit);
    const bool ordered = (command_at(u, unit).u32(command_field::kBits) & kCommandFire) != 0 ||
                         (unit_at(u, unit).get<std::uint64_t>(kFlagsB) & kFireOrder) == 1;
    return ordered ? k : 0;
}

void engage_target(UnitSystems& u, std::int32_t unit) {
    if (!attack_mode(u.sim->mission_mode)) return;
    UnitRecord& r = unit_at(u, unit);
    CommandRecord& c = command_at(u, unit);
    const std::int16_t target = r.s16(kTarget);
    if (target < 0 || target >= u.world->unit_count || target == unit) return;
    // Without lock state 2 no order may stand: bits 0 to 2 go in both flag B and the command (3 |
    // 4 = 7), or an old order would act on the next lock.
    if (r.s16(kLockState) != 2) {
        r.set<std::uint64_t>(kFlagsB, r.get<std::uint64_t>(kFlagsB) & ~std::uint64_t{7});
        clear_command_bits(c, kCommandFire | kCommandMelee);
        return;
    }
    const UnitRecord& t = unit_at(u, target);
    if (unit != u.focused_unit && bit64(r, kFlagsA, 33)) return;
    if (bit64(t, kFlagsB, 41) && move_class(u, unit) == 5) return;

    // The mission words as they stood at mission start (the read-only image).
    const bool scene_spares_player = target <= 8 && (u.ram->read32(flow_ee::kMissionFlags) & 8u) != 0 &&
                                     static_cast<std::int16_t>(u.ram->read16(world_ee::kFocusB)) != -1;
    // When the scene spares the target, the partner and melee branches are skipped and the unit
    // goes straight on to the weapon tests.
    if (!scene_spares_player) {
        if (r.s16(kPartner) >= 0) return;
        // Flag B bit 38 selects melee: this branch ends the call whether or not the pair could
        // start, so the shot below is not reached from here.
        if (bit64(r, kFlagsB, 38)) {
            if (bit64(r, kFlagsB, 2) && t.s16(kPartner) < 0 && t.s8(kHitPoints) > 0)
                start_melee_pair(u, unit, target);
            return;
        }
    }
    if (bit64(r, kFlagsA, 47) || r.s16(kWeapon) < 0) return;

    const EeRecordRef weapon = weapon_params(u, r.s16(kWeapon));
    const std::uint64_t order = r.get<std::uint64_t>(kFlagsB) & kFireOrder;
    if (order == 2) {
        r.set<std::uint32_t>(kPose, weapon.read32(kReadyPose));
        r.set<std::uint64_t>(kFlagsB, r.get<std::uint64_t>(kFlagsB) & ~kFireOrder);
        return;
    }
    if (order != 1) return;
    // A running reload or busy channel cancels the order. The later gates (flag B bit 39, the
    // second timer, the stance moment, a refused request) return with the order intact, so the
    // next call tries again.
    if (r.s16(kReloadTimer) > 0 || channel_busy(u, unit)) {
        r.set<std::uint64_t>(kFlagsB, r.get<std::uint64_t>(kFlagsB) & ~kFireOrder);
        clear_command_bits(c, kCommandFire);
        return;
    }
    if (bit64(r, kFlagsB, 39)) {
        set_bit64(r, kFlagsB, 39, false);
        return;
    }
    if (r.s16(kSecondTimer) > 0) return;

    const std::uint32_t k = weapon.read32(weapon_param::kTypeWord) & 0xFu;
    if (!at_fire_moment(u, unit, k)) return;
    if (u.sim->routines.fire_request(u, unit, target) < 0) return;
    UnitRecord& s = unit_at(u, unit);
    if (k != 2 && k != 3 && k != 4 && k != 9) {
        s.set<std::int16_t>(kMotionFlag, 1);
        s.set<std::uint32_t>(kPose, weapon.read32(kFiringPose));
    }
    const auto rounds = static_cast<std::uint8_t>(s.u8(kRounds) - 1);
    s.set<std::uint8_t>(kRounds, rounds);
    // Spending the last round, 1 to 0, starts no refire delay.
    if (rounds > 0)
        s.set<std::int16_t>(kReloadTimer, static_cast<std::int16_t>(weapon.read32(kRefireDelay) & 0xFFFFu));
    // The order goes from 1 to 2, so a later call takes the ready pose in the branch above instead
    // of firing again.
    s.set<std::uint64_t>(kFlagsB, (s.get<std::uint64_t>(kFlagsB) & ~kFireOrder) | 2u);
    clear_command_bits(command_at(u, unit), kCommandMelee);
}

}  // namespace mr
