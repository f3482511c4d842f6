/*
 * Builds a unit's models in one slot and brings that slot up to date each time it is updated. A
 * slot is the same index in four instance tables: body, weapon, part B and part C. Creation sets
 * the instances up, stores their addresses in the unit record and hangs the last three on bones of
 * the body, with a zero address meaning that the part is absent. An update goes the other way: it
 * reads the owner from the slot's body instance, takes the addresses from that unit's record, then
 * moves, animates and poses them. The body has to come first in both, since the other parts are
 * linked to its bone records.
 */
#include "game/mission/effects/unit_model_slots.hpp"

#include "game/mission/boot/type_tables.hpp"
#include "game/mission/effects/animation.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "game/mission/units/unit_movement.hpp"
#include "game/mission/units/unit_routines.hpp"

namespace mr {

namespace {

// Unit record fields beside those of unit_field.
constexpr std::size_t kPartBInstance = 32, kPartCInstance = 36;  // u32
constexpr std::size_t kPartBType = 48, kPartCType = 50;         // s16, -1 none
constexpr std::size_t kBodyTexture = 60;                        // u16
constexpr std::size_t kWeaponTexture = 62;                      // s16
constexpr std::size_t kFirstMotion = unit_field::kNextMotion;   // s32
constexpr std::size_t kTrackSet = unit_field::kPose;            // s32
constexpr std::size_t kTrackRestart = unit_field::kMotionFlag;  // u16
constexpr int kTrackSetHeld = 35;                               // bit of flags B
constexpr int kPartCMode = draw_ee::kThirdPartModeBit;          // bit of flags B

// Of a type entry's template instance: its bone count.
constexpr std::uint32_t kTemplateBoneCount = type_entry::kInstance + kInstanceBoneCount;
// Of the attachment table.
constexpr std::uint32_t kPartBone = 4, kClassTwoBone = 18;
// Byte offsets, unlike the two word indexes above; they are divided by 4 before use and so name
// words 7 and 8.
constexpr std::uint32_t kMaskLowWord = 28, kMaskHighWord = 32;
constexpr std::uint32_t kPartCEffectWord = 72;  // of part C's parameters
constexpr std::uint32_t kMeleeEffectWord = 204;  // of the unit type's parameters


bool weapon_class_two(const UnitSystems& u, std::int32_t weapon) {
    return (weapon_params(u, weapon).read32(weapon_param::kTypeWord) & 0xF) == 2;
}

// The table belongs to the unit's type, and the index counts words, not bytes.
std::uint32_t attachment_word(const UnitSystems& u, std::int32_t unit, std::uint32_t word) {
    const std::uint32_t table = u.ram->read32(unit_type_entry(u, unit) + type_entry::kPoints);
    return u.ram->read32(table + 4 * word);
}

// Sets the slot instance up from the template twice (both draw-word arrays) and marks the owner.
void set_up_slot(UnitSystems& u, std::uint32_t inst, std::uint32_t entry, std::uint32_t texture, std::uint32_t palette,
                 std::int32_t unit) {
    u.instance_setup(inst, entry + type_entry::kInstance, texture, palette, 0);
    u.instance_setup(inst, entry + type_entry::kInstance, texture, palette, 1);
    u.mem.write32(inst + type_entry::kSlotOwner, static_cast<std::uint32_t>(unit));
}

}  // namespace

// Links an instance to a host by writing the address of the host's bone record into the instance's
// parentless bones. The instance must have been set up already, since its bone count and bone
// array are read here. A nonzero low byte of reset also gives those bones an identity matrix.
void attach_to_bone(UnitSystems& u, std::uint32_t host, std::int32_t bone, std::uint32_t inst, std::uint32_t reset) {
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::uint32_t target = u.mem.read32(host + kInstanceBones) + static_cast<std::uint32_t>(bone) * kBoneRecordSize;
    const std::int32_t count = static_cast<std::int32_t>(u.mem.read32(inst + kInstanceBoneCount));
    const std::uint32_t bones = u.mem.read32(inst + kInstanceBones);
    for (std::int32_t b = 0; b < count; ++b) {
        const std::uint32_t record = bones + static_cast<std::uint32_t>(b) * kBoneRecordSize;
        // A nonzero first word means the bone already has a parent. Overwriting it would break the
        // instance's own skeleton, and for the same reason a second attach does not move an
        // instance that is already attached.
        if (u.mem.read32(record) != 0) continue;
        if ((reset & 0xFF) != 0)
            for (std::uint32_t k = 0; k < 16; ++k) u.mem.write_float(record + 64 + 4 * k, kIdentity[k]);
        u.mem.write32(record, target);
    }
}

void create_unit_models(UnitSystems& u, std::int32_t unit, std::int32_t slot) {
    const std::uint32_t o = kModelInstanceSize * static_cast<std::uint32_t>(slot);
    const auto table = [&](std::size_t k) { return u.ram->read32(draw_ee::kUnitModelTables[k]) + o; };
    // The type is used as a plain index, so callers must rule out a negative one first.
    const auto entry = [&](std::uint32_t table_word, std::int16_t type) {
        return u.ram->read32(table_word) + static_cast<std::uint32_t>(type) * type_entry::kSize;
    };
    UnitRecord& r = unit_at(u, unit);

    const std::uint32_t body = table(0);
    r.set<std::uint32_t>(unit_field::kBodyInstance, body);
    const std::uint32_t body_texture = r.u16(kBodyTexture);
    set_up_slot(u, body, unit_type_entry(u, unit), body_texture, body_texture, unit);
    // Bit 16 of one random draw chooses the starting motion flags, 16 or 1, which motion script
    // records can test and branch on. They are set before start_motion.
    u.mem.write16(body + instance_field::kMotionFlags, (u.draw() & 0x10000u) != 0 ? 16 : 1);
    {
        AnimBridge bridge(*u.sim, u.seed, u.draw_count, unit);
        Animator animator(u.mem, bridge, u.frame_delta, u.frame_delta_float);
        animator.start_motion(body, r.s32(kFirstMotion));
    }
    // Makes the first update that is not held start the unit's track set.
    r.set<std::uint16_t>(kTrackRestart, 1);

    const std::int16_t weapon = r.s16(unit_field::kWeapon);
    // The weapon's sign is tested before the table is read. A type whose template has no bones
    // gets no instance, just like a unit without a weapon.
    if (weapon >= 0 && u.ram->read32(entry(sim_ee::kStartTables[1], weapon) + kTemplateBoneCount) != 0) {
        const std::uint32_t inst = table(1);
        r.set<std::uint32_t>(unit_field::kWeaponInstance, inst);
        const std::int16_t texture = r.s16(kWeaponTexture);
        // The texture argument is the number times 32 and the palette is the number itself:
        // texture 3 passes 96 and 3.
        set_up_slot(u, inst, entry(sim_ee::kStartTables[1], weapon), static_cast<std::uint32_t>(texture) << 5,
                    static_cast<std::uint32_t>(texture), unit);
        const std::uint32_t bone = attachment_word(u, unit, weapon_class_two(u, weapon) ? kClassTwoBone : kPartBone);
        attach_to_bone(u, body, static_cast<std::int32_t>(bone), inst, 0);
    } else {
        r.set<std::uint32_t>(unit_field::kWeaponInstance, 0);
    }

    const std::int16_t part_b = r.s16(kPartBType);
    if (part_b >= 0) {
        const std::uint32_t inst = table(2);
        const std::uint32_t e = entry(draw_ee::kPartTableA, part_b);
        r.set<std::uint32_t>(kPartBInstance, inst);
        set_up_slot(u, inst, e, 0, 0, unit);
        // The bone is found in two steps: the first word of part B's own table gives an index, and
        // that word of the unit's attachment table gives the body bone. An index of 6 means the
        // unit's word 6.
        const auto k = static_cast<std::int16_t>(u.ram->read16(u.ram->read32(e + type_entry::kPoints)));
        attach_to_bone(u, body, static_cast<std::int32_t>(attachment_word(u, unit, static_cast<std::uint32_t>(k))), inst, 0);
    } else {
        r.set<std::uint32_t>(kPartBInstance, 0);
    }

    const std::int16_t part_c = r.s16(kPartCType);
    if (part_c < 0) {
        r.set<std::uint32_t>(kPartCInstance, 0);
    } else {
        const std::uint32_t inst = table(3);
        const std::uint32_t e = entry(draw_ee::kPartTableB, part_c);
        r.set<std::uint32_t>(kPartCInstance, inst);
        set_up_slot(u, inst, e, 0, 0, unit);
        attach_to_bone(u, body, static_cast<std::int32_t>(attachment_word(u, unit, kPartBone)), inst, 0);
        const EeRecordRef params{u.ram, u.ram->read32(e + type_entry::kParameters)};
        if (params.read32(kPartCEffectWord) != 0 && type_params(u, unit).read32(kMeleeEffectWord) != 0)
            u.sim->count_hit("FUN_00162428 melee weapon effect object");
    }
    push_out_of_blocked_ground(u, unit);
}

void update_model_slot(UnitSystems& u, std::int32_t slot) {
    const std::uint32_t slot_body =
        u.ram->read32(draw_ee::kUnitModelTables[0]) + kModelInstanceSize * static_cast<std::uint32_t>(slot);
    // Only the low half of the owner word is read. Free and released slots hold small negative
    // values, such as -1 as 0xFFFF and -2 as 0xFFFE, so bit 15 tells them from a unit index.
    const std::uint16_t owner = u.mem.read16(slot_body + type_entry::kSlotOwner);
    if ((owner & 0x8000) != 0 || owner >= u.world->unit_count) return;
    const std::int32_t unit = owner;
    UnitRecord& r = unit_at(u, unit);
    const std::int16_t state = r.s16(unit_field::kState);
    // The slot keeps its owner and its last pose in these states; nothing is moved or animated.
    if (state <= 0 || state == 52) return;
    const std::uint32_t body = r.u32(unit_field::kBodyInstance);
    if (body == 0) {
        u.sim->report_not_ported("pool slot owner without a model pointer", unit);
        return;
    }
    // Positions are relative to the camera in x and z, and the yaw to the camera's yaw; the height
    // stays absolute.
    u.mem.write_float(body + 0, r.f32(unit_field::kX) - u.mem.read_float(draw_ee::kCameraOriginX));
    u.mem.write_float(body + 4, r.f32(unit_field::kY));
    u.mem.write_float(body + 8, r.f32(unit_field::kZ) - u.mem.read_float(draw_ee::kCameraOriginZ));
    u.mem.write_float(body + 12, r.f32(unit_field::kPitch));
    u.mem.write_float(body + 16, r.f32(unit_field::kYaw) - u.ram->read_float(model_slot_ee::kCameraYaw));
    u.mem.write_float(body + 20, r.f32(unit_field::kRoll));
    if (state >= 4 && state <= 8) u.sim->unit_motion_sound(unit, state == 8 ? 3 : 2);

    AnimBridge bridge(*u.sim, u.seed, u.draw_count, unit);
    Animator animator(u.mem, bridge, u.frame_delta, u.frame_delta_float);
    const bool held = bit64(r, unit_field::kFlagsB, kTrackSetHeld);
    if (!held && r.u16(kTrackRestart) == 1) {
        const std::uint32_t low = attachment_word(u, unit, kMaskLowWord / 4);
        const std::uint32_t high = attachment_word(u, unit, kMaskHighWord / 4);
        // Stored before the script runs, because a script record that starts tracks reads the mask
        // from the instance. The script uses it as it is and the unit's own set gets the
        // complement, so the two work on opposite bits: a mask of 0xFFFF leaves 0xFFFFFFFFFFFF0000
        // here.
        u.mem.write32(body + instance_field::kTrackMaskLow, low);
        u.mem.write32(body + instance_field::kTrackMaskHigh, high);
        animator.animate_sub_objects(body, r.s32(kTrackSet), ~(std::uint64_t{high} << 32 | low));
    }
    // While held, the request is kept at 1 so that the set starts again on the first update after
    // the hold ends. Otherwise it is cleared, and the set is not restarted on each tick.
    r.set<std::uint16_t>(kTrackRestart, held ? 1 : 0);
    // The script and its tracks run on during a hold; just the rotation slots are left out.
    animator.run_motion_script(body, !held);
    u.sim->count_hit("FUN_00193f88 shadow height");

    // The attached parts point at the body's bone records, so they must be posed after it.
    animator.pose_bones(body, 1, nullptr);
    const std::uint32_t weapon_inst = r.u32(unit_field::kWeaponInstance);
    const std::uint32_t part_b = r.u32(kPartBInstance);
    const std::uint32_t part_c = r.u32(kPartCInstance);
    const std::int16_t weapon = r.s16(unit_field::kWeapon);
    // With the bit set, part C is posed and the weapon joins it only if it is of class 2. With the
    // bit clear, the weapon is posed whatever its class and part C is not. Part B is posed either
    // way.
    if (bit64(r, unit_field::kFlagsB, kPartCMode)) {
        if (part_c != 0) animator.pose_bones(part_c, 0, nullptr);
        // The weapon is posed only with a class-2 weapon type, and only when it has an instance.
        if (weapon >= 0 && weapon_inst != 0 && weapon_class_two(u, weapon)) animator.pose_bones(weapon_inst, 0, nullptr);
    } else if (weapon_inst != 0) {
        animator.pose_bones(weapon_inst, 0, nullptr);
    }
    if (part_b != 0) animator.pose_bones(part_b, 0, nullptr);
    u.sim->count_hit("FUN_00159d28 model drawing (GS packets)");
    u.sim->unit_part_models(unit);
}

}  // namespace mr
