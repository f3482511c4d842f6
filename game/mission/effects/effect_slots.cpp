// Effect slots and unit effects: an effect that belongs to a unit takes one of the 144 slots, is
// bound to a bone of one of the unit's model instances, follows it while the unit keeps its body
// model, and may carry a short point light that the bone gathering for drawing reads.
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/effects/animation.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/effects/effect_stages.hpp"
#include "game/mission/effects/effect_systems.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/units/unit_fields.hpp"

#include <algorithm>

namespace mr {

namespace {

// Unit record fields beside those of unit_field.
constexpr std::size_t kSlotPartInstance = 36;  // u32: the further part instance
constexpr std::size_t kSlotPartType = 50;      // s16 row of part table B, negative none
constexpr std::size_t kSlotMagazineByte = 152; // s8: picks the muzzle of an in-turn weapon
constexpr unsigned kSideShift = 50;            // bits 50..51 of flags A: the side

// Of a weapon's parameters: its type word (low four bits the weapon class), the firing flags (bit 1:
// muzzles in turn) and the muzzle count.
constexpr std::uint32_t kWeaponClassWord = 12;
constexpr std::uint32_t kWeaponFireFlags = 0x5C;
constexpr std::uint32_t kWeaponMuzzles = 0x78;
// Of a unit type's parameters: the model class and the flag word.
constexpr std::uint32_t kTypeModelClass = 0x64;
constexpr std::uint32_t kTypeFlagWord = 0x74;
// Of an instance's bone record: the three extents the side offsets are made from.
constexpr std::uint32_t kBoneExtentX = 48, kBoneExtentY = 52, kBoneExtentZ = 56;

// The game's constants of the unit effects (image floats).
namespace slot_ee {
constexpr std::uint32_t kMuzzleLights = 0x3A7834;  // 8 pairs (a, b) by muzzle type, see kMuzzleTypes
constexpr std::uint32_t kSmokeScale = 0x3A7884;
constexpr std::uint32_t kHeadSmokeScale = 0x3A7888;
constexpr std::uint32_t kSideAngles16 = 0x3A788C;  // 4 floats by side
constexpr std::uint32_t kAngleX16 = 0x3A789C, kAngleY16 = 0x3A78A0, kScale16 = 0x3A78A4;
constexpr std::uint32_t kSideAngles18 = 0x3A78A8;  // sides 1..3
constexpr std::uint32_t kScale18 = 0x3A78B4;
constexpr std::uint32_t kSideAngles20 = 0x3A78B8;  // sides 1..3
constexpr std::uint32_t kAngleY20 = 0x3A78C4, kScale20 = 0x3A78C8;
constexpr std::uint32_t kSideAngles22 = 0x3A78CC;  // sides 2, 1, 0
constexpr std::uint32_t kAngleY22 = 0x3A78D8, kScale22 = 0x3A78DC;
constexpr std::uint32_t kLight28 = 0x3A78F4;  // rate, blue, age
constexpr std::uint32_t kLight29 = 0x3A7900;
constexpr std::uint32_t kLight30 = 0x3A790C;
constexpr std::uint32_t kScale55 = 0x3A7918;
}  // namespace slot_ee

// The muzzle types 1..8: kind, scale, byte, whether a single muzzle links the slot, and the offset
// of the light's two colour floats from kMuzzleLights.
struct MuzzleType {
    std::uint8_t kind;
    float scale;
    std::uint8_t byte;
    // False for types 7 and 8: their objects are started without following, and the slot stays
    // free even for a single muzzle.
    bool links;
    std::uint32_t light;
};
constexpr MuzzleType kMuzzleTypes[8] = {
    {0, 1.0f, 0, true, 0x00},  {3, 1.0f, 1, true, 0x10},  {3, 1.0f, 0, true, 0x08}, {4, 1.0f, 1, true, 0x18},
    {4, 1.0f, 129, true, 0x20}, {4, 1.0f, 0, true, 0x28}, {5, 2.0f, 0, false, 0x30}, {36, 1.0f, 0, false, 0x38},
};

}  // namespace

std::uint32_t EffectSystems::unit_type_entry_address(std::int32_t unit) const {
    const UnitRecord& r = world->units.at(static_cast<std::size_t>(unit));
    return simulation->start_tables[0] + static_cast<std::uint32_t>(r.s16(unit_field::kType)) * type_entry::kSize;
}

// Reads the weapon row from the second start table, where unit types use the first. A negative
// weapon field means no weapon; unit_weapon_bone tests for it before calling this.
std::uint32_t EffectSystems::unit_weapon_entry(std::int32_t unit) const {
    const UnitRecord& r = world->units.at(static_cast<std::size_t>(unit));
    return simulation->start_tables[1] + static_cast<std::uint32_t>(r.s16(unit_field::kWeapon)) * type_entry::kSize;
}

// Entries of the type's point table are 4 bytes apart and the bone number is the first halfword,
// so k = 2 reads at offset 8. A negative result means that the unit has no such bone, and callers
// test for it where they have a fallback or can give up.
std::int16_t EffectSystems::unit_bone_entry(std::int32_t unit, std::int32_t k) const {
    const std::uint32_t table = image_word(unit_type_entry_address(unit) + type_entry::kPoints);
    return static_cast<std::int16_t>(image_half(table + 4u * static_cast<std::uint32_t>(k)));
}

// Gives the body bone for the weapon's effects, or -1 without a weapon or for class 4. Class 2
// uses entry 18 and other classes entry 4. The entry comes from the unit type's table, not the
// weapon's, so the result belongs to the body instance.
std::int16_t EffectSystems::unit_weapon_bone(std::int32_t unit) const {
    if (world->units.at(static_cast<std::size_t>(unit)).s16(unit_field::kWeapon) < 0) return -1;
    const std::uint32_t params = image_word(unit_weapon_entry(unit) + type_entry::kParameters);
    const std::uint32_t weapon_class = image_word(params + kWeaponClassWord) & 0xF;
    if (weapon_class == 4) return -1;
    return unit_bone_entry(unit, weapon_class == 2 ? 18 : 4);
}

// Stores the addresses of the bone's position and matrix as well as their present values, because
// slot_follow reads them again on later ticks. Positions are 16 bytes each and matrices 64, so
// bone 3 lies at offsets 48 and 192. The bone must not be negative, as it is converted to
// unsigned.
void EffectSystems::bind_slot_to_bone(std::int32_t slot, std::uint32_t instance, std::int32_t bone) {
    fx::EffectSlot& s = state->slots[static_cast<std::size_t>(slot)];
    const auto b = static_cast<std::uint32_t>(bone);
    s.bone_position = memory.read32(instance + instance_field::kPositions) + 16u * b;
    s.bone_matrix = memory.read32(instance + instance_field::kMatrices) + 64u * b;
    s.position = read_vector(s.bone_position);
    s.matrix = read_matrix(s.bone_matrix);
}

// Starts a light at the slot's current position, so the slot has to be bound to a bone first. The
// position is also kept with the previous camera x and z added, which lets slots_step hold the
// light in place in the world when nothing is followed.
void EffectSystems::slot_light(std::int32_t slot, float r, float g, float b, float age, float rate) {
    fx::EffectSlot& s = state->slots[static_cast<std::size_t>(slot)];
    auto& used = state->used_slots;
    // A free slot can still carry a burning light from an earlier effect. Its old entry is removed
    // first so that the slot is not listed twice in used_slots.
    if (s.light_alive > 0.0f) {
        const auto it = std::find(used.begin(), used.end(), static_cast<std::uint32_t>(slot));
        if (it != used.end()) used.erase(it);
    }
    s.light_position = s.position;
    s.light_world_position = {ee_add(s.position[0], memory.read_float(fx::ee::kCameraPreviousX)), s.position[1],
                              ee_add(s.position[2], memory.read_float(fx::ee::kCameraPreviousZ))};
    s.light_colour = {r, g, b};
    s.light_age = age;
    s.light_rate = rate;
    s.light_alive = 1.0f;
    const auto limit = static_cast<std::int16_t>(memory.read16(fx::ee::kLightLimit));
    // With the list full, the light is still set and ages in slots_step but gets no entry in
    // used_slots. A limit of 0 or less admits none.
    if (static_cast<std::int64_t>(used.size()) < limit) used.push_back(static_cast<std::uint32_t>(slot));
}

// Refreshes a linked slot from its bone, or releases it when the link no longer holds. Returns
// true only when the position and matrix were refreshed; a slot without an object returns false
// untouched.
bool EffectSystems::slot_follow(std::int32_t slot) {
    fx::EffectSlot& s = state->slots[static_cast<std::size_t>(slot)];
    if (s.object < 0) return false;
    const UnitRecord& owner = world->units.at(static_cast<std::size_t>(s.owner));
    const bool live = s.object < fx::kObjectCount && state->objects[static_cast<std::size_t>(s.object)].active != 0;
    const std::uint32_t body = owner.u32(unit_field::kBodyInstance);
    // The link holds only while the unit has the very body instance the slot was bound to, its
    // state matches the required one (-1 accepts any), and the object is still active. An object
    // number of kObjectCount or more counts as not live.
    if (body != 0 && body == s.body_instance &&
        (s.required_action_state == -1 || s.required_action_state == owner.s16(unit_field::kState)) && live) {
        s.position = read_vector(s.bone_position);
        s.matrix = read_matrix(s.bone_matrix);
        // The offset goes through the bone's matrix before the angles are applied, so it is
        // measured along the bone's own axes. The position was just read afresh, so the shift does
        // not build up from tick to tick.
        const fx::Vec4 shift = vec4_mul_mat4(s.matrix, s.offset);
        for (std::size_t c = 0; c < 4; ++c) s.position[c] = ee_add(s.position[c], shift[c]);
        static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        fx::Mat4 r;
        matrix_rotate_euler(r.data(), kIdentity, s.angles[0], s.angles[1], s.angles[2], 1);
        // The slot's rotation stands on the left, so with points as rows it acts first, in the
        // bone's space, and the bone's matrix follows.
        s.matrix = mat4_product(r, s.matrix);
        return true;
    }
    // The light is left alone here: with body_instance at 0, slots_step keeps it at its world
    // position until it has aged out. Setting object to -1 is what makes the slot free for
    // start_unit_effect.
    release_object(s.object);
    s.body_instance = 0;
    s.object = -1;
    s.required_action_state = -1;
    s.owner = -1;
    return false;
}

// Each slot first follows its bone and only then updates its light, so the light uses this tick's
// position.
void EffectSystems::slots_step() {
    const float cx = memory.read_float(draw_ee::kCameraOriginX);
    const float cz = memory.read_float(draw_ee::kCameraOriginZ);
    for (std::int32_t n = 0; n < fx::kSlotCount; ++n) {
        const bool followed = slot_follow(n);
        fx::EffectSlot& s = state->slots[static_cast<std::size_t>(n)];
        if (!(s.light_alive > 0.0f)) continue;
        // Lights of slots that follow nothing stay fixed in the world: the current camera origin
        // is subtracted from the stored world x and z, while y is used unchanged.
        if (s.body_instance == 0 || !followed) {
            s.position[0] = ee_sub(s.light_world_position[0], cx);
            s.position[1] = s.light_world_position[1];
            s.position[2] = ee_sub(s.light_world_position[2], cz);
        }
        s.light_position = s.position;
        s.light_age = ee_add(eefp::mulss(tick_delta_f, s.light_rate), s.light_age);
        // A light ends at age 20. A muzzle light starts at 0.5 with rate 2, so with a tick delta
        // of 1 it reaches 18.5 after nine steps and ends on the tenth at 20.5. A rate of 0 or less
        // could never get there, so it ends on its first step.
        if (s.light_age >= 20.0f || s.light_rate <= 0.0f) {
            auto& used = state->used_slots;
            const auto it = std::find(used.begin(), used.end(), static_cast<std::uint32_t>(n));
            if (it != used.end()) used.erase(it);
            s.light_alive = 0.0f;
        }
    }
}

// Starts effect type 1 to 56 on a unit. The result is the slot number only if the object was
// linked to the slot; -1 covers failures and also effects that were started but play unattached,
// so it does not prove that nothing happened.
std::int32_t EffectSystems::start_unit_effect(std::int32_t unit, std::int32_t type, const std::int32_t* variants) {
    const UnitRecord& r = world->units.at(static_cast<std::size_t>(unit));
    const std::uint32_t body = r.u32(unit_field::kBodyInstance);
    const std::uint32_t weapon_instance = r.u32(unit_field::kWeaponInstance);
    const std::uint32_t weapon = weapon_instance != 0 ? weapon_instance : body;

    std::int32_t n = 0;
    while (n < fx::kSlotCount && state->slots[static_cast<std::size_t>(n)].object >= 0) ++n;
    // Only the object number decides whether a slot is free, so the slot picked may still hold a
    // fading light. Even unattached effects need a slot, as its position and matrix are the
    // working space for spawn.
    if (n == fx::kSlotCount) return -1;
    fx::EffectSlot& slot = state->slots[static_cast<std::size_t>(n)];
    slot.offset = {0, 0, 0, 0};
    slot.angles = {0, 0, 0, 1.0f};
    if (body != 0) slot.body_instance = body;
    if (type < 1 || type > 56) return -1;
    if (type == 9 || type == 10 || (type >= 31 && type <= 45)) return -1;
    // The glare request is written before the body test, so type 28 makes it even for a unit
    // without a body instance.
    if (type == 28) {
        memory.write32(flow_ee::kGlareRequest, 1);
        memory.write16(flow_ee::kGlareUnit, static_cast<std::uint16_t>(unit));
    }
    if (body == 0) return -1;

    // variants may be null, which counts as two zeros; otherwise it must point to at least two
    // values.
    const std::int32_t p0 = variants != nullptr ? variants[0] : 0;
    const std::int32_t p1 = variants != nullptr ? variants[1] : 0;
    const auto bone_entry = [&](std::int32_t k) { return unit_bone_entry(unit, k); };
    // Same entry layout as unit_bone_entry, but from the weapon's point table, so these bones are
    // used with the weapon instance, or with the body when the unit has no separate one.
    const auto muzzle_entry = [&](std::int32_t k) {
        return static_cast<std::int16_t>(image_half(image_word(unit_weapon_entry(unit) + type_entry::kPoints) +
                                                    4u * static_cast<std::uint32_t>(k)));
    };
    const auto weapon_param = [&](std::uint32_t offset) {
        return image_word(image_word(unit_weapon_entry(unit) + type_entry::kParameters) + offset);
    };
    const auto type_param = [&](std::uint32_t offset) {
        return image_word(image_word(unit_type_entry_address(unit) + type_entry::kParameters) + offset);
    };
    // Passes the slot's position and matrix as they are at the call, so bind_slot_to_bone has to
    // run before it.
    const auto spawn = [&](std::uint8_t kind, float scale, std::uint8_t follow, std::uint32_t amount,
                           std::int32_t word, std::uint8_t byte) {
        return spawn_object(scale, 1, n, 0, 0, slot.position, slot.matrix, kind, follow, amount, word, byte);
    };
    // Hands the object to the slot, which from then on is followed by slot_follow and no longer
    // free. The required state of -1 lets the effect survive changes of the unit's state.
    const auto linked = [&](std::int32_t object) {
        slot.object = object;
        slot.owner = unit;
        slot.required_action_state = -1;
        return n;
    };
    const auto side = static_cast<std::uint32_t>((r.get<std::uint64_t>(unit_field::kFlagsA) >> kSideShift) & 3);

    if (type <= 8) {
        const MuzzleType& m = kMuzzleTypes[type - 1];
        const auto count = static_cast<std::int32_t>(weapon_param(kWeaponMuzzles));
        std::int32_t first = 0, last = count;
        // Weapons that fire their muzzles in turn use just one per call: a magazine byte of 7 with
        // 3 muzzles picks muzzle 1. The test for 0 muzzles prevents a division by zero.
        if ((weapon_param(kWeaponFireFlags) & 2) != 0) {
            if (count == 0) return -1;
            first = r.s8(kSlotMagazineByte) % count;
            last = first + 1;
        }
        // One slot can follow only one bone, and the loop rebinds it for each muzzle. Objects of a
        // volley of several muzzles are therefore started unattached.
        const bool single = last - first == 1;
        const bool links = single && m.links;
        std::int32_t result = -1;
        for (std::int32_t j = first; j < last; ++j) {
            const std::int16_t b = muzzle_entry(j);
            if (b < 0) continue;
            bind_slot_to_bone(n, weapon, b);
            const std::int32_t object = spawn(m.kind, m.scale, links ? 1 : 0, 100, 0, m.byte);
            if (links) result = linked(object);
            // Tied to muzzle 1, so a volley makes one light at most rather than restarting the
            // slot's light for each muzzle.
            if (j == 1) {
                const float a = image_float(slot_ee::kMuzzleLights + m.light);
                const float c = image_float(slot_ee::kMuzzleLights + m.light + 4);
                slot_light(n, a, a, c, 0.5f, 2.0f);
            }
        }
        return result;
    }

    // The bone of types 16, 17 and 20 to 23: entry 20 for model classes 1 and 7.
    const auto class_bone = [&] {
        const std::uint32_t model_class = type_param(kTypeModelClass);
        return bone_entry(model_class == 1 || model_class == 7 ? 20 : 2);
    };
    // The side offsets of types 16 to 23 from the bone record's extents.
    const auto set_side_offsets = [&](std::int16_t bone) {
        const std::uint32_t record =
            memory.read32(body + kInstanceBones) + static_cast<std::uint32_t>(bone) * kBoneRecordSize;
        const float j = memory.read_float(record + kBoneExtentX);
        const float k = memory.read_float(record + kBoneExtentY);
        const float l = memory.read_float(record + kBoneExtentZ);
        const auto f = [&](std::uint32_t a) { return image_float(a); };
        // The z offset is half the extent for all of these types; x and y depend on the side. For
        // type 20 on side 1 with extents 4, 8 and 2 the offset becomes (-3, 0, 1).
        slot.offset[2] = eefp::mulss(l, 0.5f);
        const float j34 = eefp::mulss(j, 0.75f), k34 = eefp::mulss(k, 0.75f);
        if (type <= 17) {
            const float k2 = eefp::mulss(k, 0.5f);
            const float xs[4] = {0, ee_neg(j), j, 0}, ys[4] = {ee_neg(k2), 0, 0, k2};
            slot.offset[0] = xs[side];
            slot.offset[1] = ys[side];
            slot.angles[2] = f(slot_ee::kSideAngles16 + 4 * side);
            slot.angles[0] = f(slot_ee::kAngleX16);
            slot.angles[1] = f(slot_ee::kAngleY16);
        } else if (type <= 19) {
            const float xs[4] = {0, ee_neg(j), j, 0}, ys[4] = {ee_neg(k), 0, 0, k};
            slot.offset[0] = xs[side];
            slot.offset[1] = ys[side];
            // The table starts at side 1, so side 0 takes a plain 0 and side - 1 cannot wrap below
            // zero.
            slot.angles[2] = side == 0 ? 0.0f : f(slot_ee::kSideAngles18 + 4 * (side - 1));
        } else if (type <= 21) {
            const float xs[4] = {0, ee_neg(j34), j34, 0}, ys[4] = {ee_neg(k34), 0, 0, k34};
            slot.offset[0] = xs[side];
            slot.offset[1] = ys[side];
            slot.angles[2] = side == 0 ? 0.0f : f(slot_ee::kSideAngles20 + 4 * (side - 1));
            slot.angles[1] = f(slot_ee::kAngleY20);
        } else {
            // The signs are the reverse of the branches above, which puts the effect on the
            // opposite side of the bone. The angle table runs backwards from side 2, and side 3 is
            // handled apart because 2 - side is unsigned and would wrap.
            const float xs[4] = {0, j34, ee_neg(j34), 0}, ys[4] = {k34, 0, 0, ee_neg(k34)};
            slot.offset[0] = xs[side];
            slot.offset[1] = ys[side];
            slot.angles[2] = side == 3 ? 0.0f : f(slot_ee::kSideAngles22 + 4 * (2 - side));
            slot.angles[1] = f(slot_ee::kAngleY22);
        }
    };

    switch (type) {
        case 11:
            bind_slot_to_bone(n, weapon, muzzle_entry(1));
            spawn(2, 1.0f, 0, 100, 0, 0);
            return -1;
        case 12: {
            bind_slot_to_bone(n, body, bone_entry(2));
            const float a = static_cast<float>(p0 - 3), c = static_cast<float>(p1 - 3);
            const fx::Vec4 offsets[4] = {{a, -3.0f, c, 0}, {-4.0f, a, c, 0}, {4.0f, a, c, 0}, {a, 3.0f, c, 0}};
            const fx::Vec4 shift = vec4_mul_mat4(slot.matrix, offsets[side]);
            // This effect is not linked, so slot_follow will never apply an offset; the shift is
            // added to the position directly before spawning. With variants 5 and 3 on side 2 the
            // offset is (4, 2, 0).
            for (std::size_t i = 0; i < 4; ++i) slot.position[i] = ee_add(slot.position[i], shift[i]);
            spawn(21, 1.0f, 0, 100, 0, 0);
            return -1;
        }
        case 13:
        case 14:
        case 15:
            // The first variant selects the bone entry, counted from 2. Types 14 and 15 add an
            // object of kind 8 to the kind 17 that all three start.
            bind_slot_to_bone(n, body, bone_entry(2 + p0));
            if (type == 14) spawn(8, 1.0f, 0, 30, 0, 1);
            if (type == 15) spawn(8, 1.0f, 0, 40, 0, 6);
            spawn(17, 1.0f, 0, 100, 0, 0);
            return -1;
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
        case 22:
        case 23: {
            const std::int16_t bone = (type == 18 || type == 19) ? bone_entry(2) : class_bone();
            if (bone < 0) return -1;
            bind_slot_to_bone(n, body, bone);
            // Must follow the test for a negative bone, since the bone number indexes the bone
            // records. The offsets take effect when slot_follow runs; spawn still gets the plain
            // bone position.
            set_side_offsets(bone);
            const std::uint8_t kind = type <= 19 ? 31 : 30;
            const std::uint32_t scale = type <= 17   ? slot_ee::kScale16
                                        : type <= 19 ? slot_ee::kScale18
                                        : type <= 21 ? slot_ee::kScale20
                                                     : slot_ee::kScale22;
            return linked(spawn(kind, image_float(scale), 1, 100, 0, (type & 1) == 0 ? 1 : 0));
        }
        case 24: {
            std::int16_t bone = unit_weapon_bone(unit);
            float scale = 2.5f;
            // Without a usable weapon bone the effect falls back to entry 2 and keeps the scale of
            // 2.5. The bone is bound on the body because unit_weapon_bone reads the body's table.
            if (bone < 0)
                bone = bone_entry(2);
            else
                scale = image_float(slot_ee::kSmokeScale);
            bind_slot_to_bone(n, body, bone);
            return linked(spawn(35, scale, 1, 100, 120, 0));
        }
        case 25:
        case 26: {
            std::int16_t bone = bone_entry(type == 25 ? 0 : 3);
            // Only the bone falls back to entry 2; the scale still goes by the type.
            if (bone < 0) bone = bone_entry(2);
            bind_slot_to_bone(n, body, bone);
            return linked(spawn(35, type == 25 ? image_float(slot_ee::kHeadSmokeScale) : 2.5f, 1, 100, 120, 0));
        }
        case 27:
            bind_slot_to_bone(n, weapon, muzzle_entry(0));
            spawn(1, 1.0f, 0, 100, 0, 0);
            return -1;
        case 28:
        case 29:
        case 30: {
            bind_slot_to_bone(n, body, bone_entry(2));
            // Type 30 starts both objects, type 28 only kind 16 and type 29 only kind 8.
            if (type != 29) spawn(16, 1.0f, 0, 100, 0, 0);
            if (type != 28) spawn(8, 1.0f, 0, 50, 0, 6);
            const std::uint32_t light = type == 28 ? slot_ee::kLight28 : type == 29 ? slot_ee::kLight29 : slot_ee::kLight30;
            // Comes after the bind because the light copies the slot's position. No object is
            // linked, so slots_step holds this light at its world position.
            slot_light(n, 2.0f, type == 29 ? 0.5f : 2.0f, image_float(light + 4), image_float(light + 8),
                       image_float(light));
            return -1;
        }
        case 46: {
            const std::uint32_t part = r.u32(kSlotPartInstance);
            const std::int16_t part_type = r.s16(kSlotPartType);
            // Both the part's instance and its row in table B are needed: the row gives the bone
            // number, the instance the bone's position and matrix.
            if (part == 0 || part_type < 0) return -1;
            const std::uint32_t q = image_word(image_word(draw_ee::kPartTableB) +
                                               type_entry::kSize * static_cast<std::uint32_t>(part_type) +
                                               type_entry::kPoints);
            const auto bone = static_cast<std::int16_t>(image_half(q));
            if (bone < 0) return -1;
            bind_slot_to_bone(n, part, bone);
            return linked(spawn(29, 1.0f, 1, 100, 60, 2));
        }
        case 47:
        case 48:
        case 49:
        case 50:
        case 51:
        case 52:
        case 53:
        case 54: {
            static constexpr std::int32_t kBones[4] = {14, 13, 16, 15};
            // Types 47 to 50 use entries 14, 13, 16 and 15, and types 51 to 54 repeat them with
            // kind 26 in place of 28.
            const std::int16_t bone = bone_entry(kBones[(type - 47) % 4]);
            if (bone < 0) return -1;
            bind_slot_to_bone(n, body, bone);
            if (type >= 51) return linked(spawn(26, 1.0f, 1, 100, 0, 0));
            const std::uint32_t flags = type_param(kTypeFlagWord) & 0x3C0;
            // The byte is 1 when, of the four masked bits, bit 6 is set and bits 7 and 8 are
            // clear; bit 9 may be either, hence the two values.
            return linked(spawn(28, 1.0f, 1, 100, 0, flags == 0x40 || flags == 0x240 ? 1 : 0));
        }
        default: {  // 55, 56
            const std::int16_t bone = bone_entry(type == 55 ? 9 : 10);
            if (bone < 0) return -1;
            bind_slot_to_bone(n, body, bone);
            return linked(spawn(11, image_float(slot_ee::kScale55), 1, 35, 0, 1));
        }
    }
}

void effects_slots(Simulation& sim) {
    // The result is not used; the call is made for its effect on the simulation and must come
    // before EffectSystems works on the slots.
    sim.effects_state();
    EffectSystems(sim).slots_step();
}

std::int32_t Simulation::start_unit_effect(std::int32_t unit, std::int32_t type, const std::int32_t* variants) {
    effects_state();
    EeFpuScope fpu;
    return EffectSystems(*this).start_unit_effect(unit, type, variants);
}

}  // namespace mr
