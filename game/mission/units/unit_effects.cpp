/*
 * Turns a unit's event codes into sounds, screen words and drawn effects, and moves its pose word
 * one transition at a time toward the pose its weapon state calls for. An effect start runs
 * event_effect first, which leaves the live handle in the Simulation's last_effect_handle, and
 * start_channel_effect then hands that handle to the effect routines under a channel number.
 * Channels 2 to 7 belong to the fixed movement sets, while channel 1 carries the effect of melee
 * weapon 3, which the pose step starts, adjusts and ends. The pose step keeps nothing between
 * calls: the current pose, the countdown and the flags live in the unit record, so a change of
 * stance plays out over successive calls.
 */
#include "game/mission/units/unit_effects.hpp"

#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/boot/stage_tables.hpp"
#include "game/mission/flow/mission_systems.hpp"

#include "game/mission/units/unit_routines.hpp"

#include <array>

namespace mr {

namespace {

using namespace unit_field;

// Mission words of the screen consequences.
constexpr std::uint32_t kEeHitFlag = flow_ee::kGlareRequest;
constexpr std::uint32_t kEeHitUnit = flow_ee::kGlareUnit;
constexpr std::uint32_t kEeCameraEffect = camera_ee::kEffect;    // u16: 2 and 4 shake
constexpr std::uint32_t kEeShakeUnit = camera_ee::kRumbleUnit;  // u16
// The melee weapon table (348-byte entries, +4 the parameter block) and the console game's effect
// pool (144 slots of 208 bytes, the s32 at +0xB4 the slot's state word).
constexpr std::uint32_t kPoolSlots = 144;
constexpr std::uint32_t kPoolSlotSize = 208;
constexpr std::uint32_t kPoolSlotState = 0xB4;

constexpr std::size_t kChannelHandles = 0x48;  // s32 x8
// The same halfword as unit_field::kSecondWeapon.
constexpr std::size_t kMeleeWeapon = 0x32;     // s16, negative none
constexpr std::size_t kIdleCountdown = 0x7A;   // s16 ticks
constexpr std::size_t kCycleTimer = 0x9C;      // s16 frames

constexpr const char* kPoolNotSimulated =
    "FUN_00180110 effect pool not simulated (free slot assumed, handle -1)";
constexpr const char* kPoolSlotRead = "effect pool slot state read from the snapshot (pool not simulated)";

// Valid for channels 0 to 7 alone: channel 7 gives 0x64, and channel 8 would give 0x68, which is
// the unit's kStall field.
std::size_t handle_word(std::int32_t channel) {
    return kChannelHandles + 4 * static_cast<std::size_t>(channel);
}

// Entry i goes to channel i + 2, and a negative code leaves its channel released. The boost set
// thus fills channels 2 to 5 with 47 to 50 and leaves 6 and 7 empty.
void start_set(UnitSystems& u, std::int32_t unit, const std::array<std::int32_t, 6>& codes) {
    release_effect_pool_slots(u, unit, 2, 7);
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (codes[i] >= 0) start_channel_effect(u, unit, static_cast<std::int32_t>(i) + 2, codes[i]);
}

// The pose words of the weapon (W) and the melee weapon (M) in the unit's hands.
struct PoseWords {
    bool weapon = false;  // a unit without a weapon type has no weapon poses
    std::uint32_t w00 = 0, w04 = 0, w08 = 0, w28 = 0, w2c = 0, w50 = 0, w54 = 0;
    bool melee = false;
    std::uint32_t m04 = 0, m08 = 0, m28 = 0, m2c = 0;
};

// Words of a weapon the unit lacks stay 0, so the weapon and melee flags must be tested before a
// comparison with them means anything.
PoseWords pose_words(const UnitSystems& u, const UnitRecord& r) {
    PoseWords p;
    const std::int16_t weapon = r.s16(kWeapon);
    if (weapon >= 0) {
        const EeRecordRef w = weapon_params(u, weapon);
        p.weapon = true;
        p.w00 = w.read32(0x00);
        p.w04 = w.read32(0x04);
        p.w08 = w.read32(0x08);
        p.w28 = w.read32(0x28);
        p.w2c = w.read32(0x2C);
        p.w50 = w.read32(0x50);
        p.w54 = w.read32(0x54);
    }
    const std::int16_t melee = r.s16(kMeleeWeapon);
    if (melee >= 0) {
        const std::uint32_t entry =
            u.ram->read32(draw_ee::kPartTableB) + static_cast<std::uint32_t>(melee) * type_entry::kSize;
        const EeRecordRef m{u.ram, u.ram->read32(entry + type_entry::kParameters)};
        p.melee = true;
        p.m04 = m.read32(0x04);
        p.m08 = m.read32(0x08);
        p.m28 = m.read32(0x28);
        p.m2c = m.read32(0x2C);
    }
    return p;
}

class PoseStep {
public:
    PoseStep(UnitSystems& u, std::int32_t unit) : u_(u), unit_(unit) {
        const UnitRecord& r = unit_at(u, unit);
        words_ = pose_words(u, r);
        melee_ = r.s16(kMeleeWeapon);
        // Flag B bit 39 counts as melee in hand only when the unit has a melee weapon; the melee
        // branches below rely on this to use the m words without testing them.
        in_hand_ = melee_ >= 0 && bit64(r, kFlagsB, 39);
    }

    // The tests run in priority order. Bit 39 of flags B masks the two flag A tests that come
    // first, but bit 49 still leads to special() with it set; the lock state decides only when
    // none of these apply.
    void run() {
        const UnitRecord& r = unit_at(u_, unit_);
        const bool b39 = bit64(r, kFlagsB, 39);
        if (bit64(r, kFlagsA, 33) && !b39) return attack();
        if (bit64(r, kFlagsA, 47) && !b39) return bit64(r, kFlagsA, 49) ? special() : idle();
        if (bit64(r, kFlagsA, 49)) return special();
        switch (r.s16(kLockState)) {
            case 1:
            case 2:
                return attack();
            case 0:
            case 3:
                return idle();
            default:
                return;
        }
    }

private:
    UnitRecord& r() { return unit_at(u_, unit_); }
    std::uint32_t pose() { return r().u32(kPose); }
    void set_pose(std::uint32_t p) { r().set<std::uint32_t>(kPose, p); }
    void raise_flag() { r().set<std::int16_t>(kMotionFlag, 1); }

    // Restarts effect 46 for a living unit with melee weapon 3. Both the handle word and the
    // effect routines must report channel 1 free, otherwise the effect would be started again on
    // each step.
    void melee3_upkeep() {
        if (r().s8(kHitPoints) > 0 && melee_ == 3 && r().s32(handle_word(1)) < 0 &&
            !u_.sim->routines.effect_alive(*u_.sim, unit_, 1))
            start_channel_effect(u_, unit_, 1, 46);
    }

    void special() {
        if (melee_ < 0) return weapon_idle();
        // Changes the running channel 1 effect instead of ending it; raise() later sets both
        // parameters back to 0.
        if (melee_ == 3)
            u_.sim->routines.set_effect_params(*u_.sim, unit_, 1, 120, 3);
        else if (melee_ <= 4)
            release_effect_pool_slots(u_, unit_, 1, 1);
        const std::uint32_t p = pose();
        if (p == words_.m2c) return;
        // Two stages: any other pose goes to m08 first, the next step turns m08 into m2c, and m2c
        // then holds.
        set_pose(p == words_.m08 ? words_.m2c : words_.m08);
        raise_flag();
    }

    void idle() {
        if (!in_hand_) return weapon_idle();
        const std::uint32_t p = pose();
        if (p == words_.m28) return melee3_upkeep();
        // m04 and w50 are passing poses set by raise(), so they settle into m28 without raising
        // the motion flag again.
        if (p == words_.m04 || (words_.weapon && p == words_.w50)) return set_pose(words_.m28);
        set_pose(words_.m28);
        raise_flag();
        melee3_upkeep();
    }

    void weapon_idle() {
        if (!words_.weapon) return;
        const std::uint32_t p = pose();
        if (p == words_.w2c) return;
        if (p == words_.w08) return set_pose(words_.w2c);
        // Lowering the weapon waits for the countdown that attack() refills. A count of 1 drops to
        // 0 and lowers it in this same step; w08 then becomes w2c on the next.
        const auto left = static_cast<std::int16_t>(r().s16(kIdleCountdown) - 1);
        r().set<std::int16_t>(kIdleCountdown, left);
        if (left > 0) return;
        set_pose(words_.w08);
        raise_flag();
        u_.sim->unit_motion_sound(unit_, 12);
    }

    void attack() {
        // Refilled on every attack step, so the wait starts when attacking stops. With a frame
        // delta of 2 it is 90 steps; a delta of 0 gives 0 rather than a division by zero.
        r().set<std::int16_t>(kIdleCountdown,
                              static_cast<std::int16_t>(u_.frame_delta == 0 ? 0 : 180 / u_.frame_delta));
        const std::uint32_t p = pose();
        const bool b43 = bit64(r(), kFlagsB, 43);
        if (in_hand_) {
            // Bit 43 skips the passing poses: the unit goes straight to the held pose with no
            // motion flag or sound.
            if (b43) {
                set_pose(words_.m28);
                return melee3_upkeep();
            }
            if (p == words_.m28) return melee3_upkeep();
            if (p == words_.m08 || p == words_.m2c) return raise(words_.m04);
            if (p == words_.m04 || (words_.weapon && p == words_.w50)) return set_pose(words_.m28);
            // Coming from a weapon pose such as w28, the melee weapon passes through w50 and
            // reaches m28 one step later. A unit without a weapon has no w50 and uses m04.
            return raise(words_.weapon ? words_.w50 : words_.m04);
        }
        if (!words_.weapon) return;
        if (b43) return set_pose(words_.w28);
        if (p == words_.w28) return;
        if (p == words_.w08 || p == words_.w2c) {
            r().set<std::int16_t>(kCycleTimer, 40);
            raise_flag();
            set_pose(words_.w04);
            u_.sim->unit_motion_sound(unit_, 11);
            return;
        }
        if (p == words_.w04 || p == words_.w54) {
            set_pose(words_.w28);
            // Ends what raise() or melee3_upkeep() may have left on channel 1, now that the weapon
            // is the one held.
            release_effect_pool_slots(u_, unit_, 1, 1);
            return;
        }
        if (p == words_.w00) return;
        // From any remaining pose, a melee one for example, the weapon comes up through w54 only
        // while bit 0 or bit 1 of flags B is set; otherwise the pose stays as it is.
        if ((r().get<std::uint64_t>(kFlagsB) & 3u) == 0) return;
        r().set<std::int16_t>(kCycleTimer, 40);
        set_pose(words_.w54);
        raise_flag();
        u_.sim->unit_motion_sound(unit_, 11);
    }

    // The effect of melee weapon 3 is kept if it is still alive, with its parameters zeroed, so
    // that a second one is not started over it.
    void raise(std::uint32_t p) {
        raise_flag();
        set_pose(p);
        u_.sim->unit_event_sound(unit_, 1);
        if (melee_ != 3) return;
        if (u_.sim->routines.effect_alive(*u_.sim, unit_, 1))
            u_.sim->routines.set_effect_params(*u_.sim, unit_, 1, 0, 0);
        else
            start_channel_effect(u_, unit_, 1, 46);
    }

    UnitSystems& u_;
    std::int32_t unit_;
    PoseWords words_;
    std::int16_t melee_;
    bool in_hand_;
};

}  // namespace

std::int32_t event_effect(UnitSystems& u, std::int32_t unit, std::int32_t code) {
    Simulation& sim = *u.sim;
    const auto unit16 = static_cast<std::uint16_t>(unit);
    std::int32_t sound = -1;
    switch (code) {
        case 12:
        case 32:
            sound = 100;
            break;
        case 28:
            u.mem.write32(kEeHitFlag, 1);
            u.mem.write16(kEeHitUnit, unit16);
            u.mem.write16(kEeCameraEffect, 2);
            u.mem.write16(kEeShakeUnit, unit16);
            sound = 75;
            break;
        case 30:
            u.mem.write16(kEeCameraEffect, 2);
            u.mem.write16(kEeShakeUnit, unit16);
            sound = 73;
            break;
        case 33:
        case 34:
            sound = 10;
            break;
        case 35:
        case 36:
        case 37:
            sound = 104;
            break;
        default:
            break;
    }
    // Sounds and screen words do not depend on the body instance; only the drawn effect below
    // does.
    if (sound >= 0) sim.unit_sound(sound, unit, 0);

    if (unit_at(u, unit).u32(kBodyInstance) != 0) {
        sim.count_hit(kPoolNotSimulated);
        std::array<std::int32_t, 3> variants{};
        const auto draw_mod = [&](std::uint32_t m) {
            // Uses the draw from bit 16 up: 0x00120000 gives 18, and 18 % 7 is variant 4.
            return static_cast<std::int32_t>((u.draw() >> 16) % m);
        };
        // The number of draws depends on the code: two for 12, one for 13 to 15, three for 32 to
        // 37, none otherwise. Changing it, or drawing for a unit without a body, would shift every
        // later result of the shared sequence.
        if (code == 12) {
            variants[0] = draw_mod(7);
            variants[1] = draw_mod(7);
        } else if (code >= 13 && code <= 15) {
            variants[0] = draw_mod(2);
        } else if (code >= 32 && code <= 37) {
            for (std::int32_t& v : variants) v = draw_mod(7);
        }
        sim.last_effect_handle =
            sim.routines.start_unit_effect(sim, unit, code, variants[0], variants[1], variants[2]);
    }
    // The handle word therefore never names a pool slot after a start; the real handle travels
    // through last_effect_handle.
    return -1;
}

void start_channel_effect(UnitSystems& u, std::int32_t unit, std::int32_t channel, std::int32_t code) {
    const std::int32_t handle = event_effect(u, unit, code);
    unit_at(u, unit).set<std::int32_t>(handle_word(channel), handle);
    // Must follow event_effect, which sets last_effect_handle.
    u.sim->routines.set_effect_handle(*u.sim, unit, channel, u.sim->last_effect_handle);
}

void start_boost_effects(UnitSystems& u, std::int32_t unit) { start_set(u, unit, {47, 48, 49, 50, -1, -1}); }
void start_dash_effects(UnitSystems& u, std::int32_t unit) { start_set(u, unit, {47, 48, 49, 50, 56, 55}); }
void start_step_effects(UnitSystems& u, std::int32_t unit) { start_set(u, unit, {51, 52, 53, 54, 56, 55}); }

void hit_shake(UnitSystems& u, std::int32_t unit) {
    if (unit != u.focused_unit) return;
    u.mem.write16(kEeCameraEffect, 4);
    // Not a unit index, unlike the value event_effect writes here.
    u.mem.write16(kEeShakeUnit, 0xFFFF);
}

void weapon_pose_step(UnitSystems& u, std::int32_t unit) {
    if (move_class(u, unit) == 6) return;
    const std::uint32_t points = u.ram->read32(unit_type_entry(u, unit) + type_entry::kPoints);
    // Unit types with both of these words zero get no pose upkeep.
    if (u.ram->read32(points + 0x1C) == 0 && u.ram->read32(points + 0x20) == 0) return;
    PoseStep(u, unit).run();
}

void release_effect_pool_slots(UnitSystems& u, std::int32_t unit, std::int32_t first, std::int32_t last) {
    for (std::int32_t k = first; k <= last; ++k) {
        const auto h = static_cast<std::uint32_t>(unit_at(u, unit).s32(handle_word(k)));
        // The unsigned cast makes -1 a huge value, so one comparison rejects empty words as well
        // as those past slot 143.
        if (h < kPoolSlots) {
            u.sim->count_hit(kPoolSlotRead);
            const std::uint32_t pool = u.ram->read32(stage_tables_ee::kEffectPool);
            if (static_cast<std::int32_t>(u.mem.read32(pool + kPoolSlotSize * h + kPoolSlotState)) >= 0)
                unit_at(u, unit).set<std::int32_t>(handle_word(k), -1);
        }
        // Runs for every channel in the range, even when the word is -1, because the effect
        // routines hold the handles of effects started here.
        u.sim->routines.stop_effect(*u.sim, unit, k);
    }
}

}  // namespace mr
