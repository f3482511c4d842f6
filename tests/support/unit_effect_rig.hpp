#pragma once
// A mission for the effects that belong to units: the effect kind rig's image with the unit tables,
// and unit 1 of type 0 with weapon type 0, a body instance and a weapon instance of 32 bones each.
// Bone b of the body stands at (100 + b, 10, 0, 1), of the weapon at (200 + b, 20, 0, 1); every
// bone matrix is the identity until a test writes another (`set_bone_matrix`). The unit stands
// in action state 1 with side 0, magazine byte 0, no part instance and no part type; the used-slot
// list may hold 8 lights.

#include "game/mission/effects/model_instances.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/effect_kind_rig.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace mr::test {

struct UnitEffectRig {
    static constexpr std::uint32_t kBody = 0x1C40000;
    static constexpr std::uint32_t kWeapon = 0x1C50000;
    static constexpr std::int32_t kBones = 32;
    static constexpr int kUnit = 1;
    // Of each instance: its bone positions, matrices and bone records.
    static constexpr std::uint32_t kPositions = 0x1000, kMatrices = 0x2000, kRecords = 0x4000;

    std::uint32_t point_table = 0;   // the unit type's bone entries (s16 at +4k)
    std::uint32_t muzzle_table = 0;  // the weapon's muzzle entries (s16 at +4k)
    std::uint32_t type_block = 0;    // the unit type's parameters
    std::uint32_t weapon_block = 0;  // the weapon's parameters
    EffectKindRig k;

    explicit UnitEffectRig(const std::function<void(MissionImageBuilder&, UnitEffectRig&)>& extra = {})
        : k([&](MissionImageBuilder& b) {
              b.unit_tables();
              point_table = b.unit_point_table(0);
              muzzle_table = b.weapon_point_table(0);
              type_block = b.unit_type_block(0);
              weapon_block = b.weapon_type_block(0);
              instance(b, kBody, 100.0f, 10.0f);
              instance(b, kWeapon, 200.0f, 20.0f);
              if (extra) extra(b, *this);
          }) {
        UnitRecord& r = unit();
        r.set<std::int16_t>(unit_field::kType, 0);
        r.set<std::int16_t>(unit_field::kWeapon, 0);
        r.set<std::uint32_t>(unit_field::kBodyInstance, kBody);
        r.set<std::uint32_t>(unit_field::kWeaponInstance, kWeapon);
        r.set<std::uint32_t>(32, 0);
        r.set<std::uint32_t>(36, 0);
        r.set<std::int16_t>(48, -1);
        r.set<std::int16_t>(50, -1);
        r.set<std::int16_t>(unit_field::kState, 1);
        r.set<std::uint64_t>(unit_field::kFlagsA, 0);
        r.set<std::int8_t>(152, 0);
        k.fx.memory.write16(fx::ee::kLightLimit, 8);  // as the mission boot leaves it
    }

    UnitRecord& unit(int i = kUnit) { return k.rig.sim->world().units.at(static_cast<std::size_t>(i)); }
    fx::State& state() { return k.state; }
    EffectSystems& fx() { return k.fx; }

    // Bone b's position in an instance (x, y, 0, 1), its identity matrix and a zeroed bone record.
    static void instance(MissionImageBuilder& b, std::uint32_t base, float x0, float y) {
        b.put32(base + instance_field::kPositions, base + kPositions);
        b.put32(base + instance_field::kMatrices, base + kMatrices);
        b.put32(base + kInstanceBones, base + kRecords);
        b.put32(base + kInstanceBoneCount, kBones);
        for (std::uint32_t n = 0; n < kBones; ++n) {
            EffectRig::vector(b, base + kPositions + 16 * n, {x0 + static_cast<float>(n), y, 0.0f, 1.0f});
            EffectRig::matrix(b, base + kMatrices + 64 * n, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        }
    }
    // Bone entry n of the unit type and muzzle entry n of the weapon.
    void bone_entry(MissionImageBuilder& b, std::uint32_t n, std::int16_t bone) const {
        b.put16(point_table + 4 * n, static_cast<std::uint16_t>(bone));
    }
    void muzzle_entry(MissionImageBuilder& b, std::uint32_t n, std::int16_t bone) const {
        b.put16(muzzle_table + 4 * n, static_cast<std::uint16_t>(bone));
    }
    // The live position and matrix of a bone (through the mission's memory, as a moving model).
    void set_bone_position(std::uint32_t base, std::uint32_t bone, const fx::Vec4& v) {
        for (std::uint32_t i = 0; i < 4; ++i) k.fx.memory.write_float(base + kPositions + 16 * bone + 4 * i, v[i]);
    }
    void set_bone_matrix(std::uint32_t base, std::uint32_t bone, const fx::Mat4& m) {
        for (std::uint32_t i = 0; i < 16; ++i) k.fx.memory.write_float(base + kMatrices + 64 * bone + 4 * i, m[i]);
    }
    std::uint64_t hits(const std::string& text) const {
        const auto& h = k.rig.sim->hit_counters();
        const auto it = h.find(text);
        return it == h.end() ? 0 : it->second;
    }
};

}  // namespace mr::test
