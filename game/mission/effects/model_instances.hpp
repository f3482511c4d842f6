#pragma once
// Model instances: the game's 328-byte ModelInstance records in EE memory, set up from a loaded
// model (`instance_create`) or copied from another instance (`instance_clone`) at mission boot.
//
// The set-up itself comes with the model instances and their animation; until then both calls note
// once, in the boot log's notes, that they are not ported and leave the instance cleared (no bones,
// no model).
// The two routines are reached through `instance_routines()`, where tests put recording stand-ins
// (`ScopedInstanceRoutines`).
//
// Fields that the mission boot reads: +24 s32 bone count, +32 u32 bone array (288-byte bone
// records; +60 f32 scale, +284 flag word whose bit 6 marks map models), +52 u32 model kind,
// +64 u32 attached instance.

#include "game/machine/boot_image.hpp"
#include "game/machine/mission_routines.hpp"

#include <cstdint>
#include <functional>

namespace mr {

inline constexpr std::uint32_t kModelInstanceSize = 328;
inline constexpr std::uint32_t kInstanceBoneCount = 24;  // s32
inline constexpr std::uint32_t kInstanceBones = 32;      // u32
inline constexpr std::uint32_t kInstanceVectors = 40;    // u32: the bones' positions, 16 bytes each (y at +4)
inline constexpr std::uint32_t kInstanceAttached = 64;   // u32, the attached instance or 0
inline constexpr std::uint32_t kBoneRecordSize = 288;
inline constexpr std::uint32_t kBoneScale = 60;   // f32 of a bone record
inline constexpr std::uint32_t kBoneFlags = 284;  // u32 of a bone record
inline constexpr std::uint32_t kBoneFlagMapModel = 0x40;

// instance_create (instance, model, animation file, sub-model file, program file, initial matrix
// or 0).
struct InstanceCreate {
    std::uint32_t instance = 0;
    std::uint32_t model = 0;
    std::uint32_t animation = 0;
    std::uint32_t sub_model = 0;
    std::uint32_t program = 0;
    std::uint32_t matrix = 0;
};
// instance_clone (destination, source, 0, 0, bone capacity, attached capacity); a capacity of 0
// takes the source's bone count.
struct InstanceClone {
    std::uint32_t destination = 0;
    std::uint32_t source = 0;
    std::int32_t bone_capacity = 0;
    std::int32_t attached_capacity = 0;
};

struct InstanceRoutines {
    std::function<void(BootImage&, const InstanceCreate&)> create;
    std::function<void(BootImage&, const InstanceClone&)> clone;
};

// The routines in force: the not-ported notes unless a test has put others in.
InstanceRoutines& instance_routines();

void instance_create(BootImage& boot, const InstanceCreate& call);
void instance_clone(BootImage& boot, const InstanceClone& call);

// The in-mission set-up of a ModelInstance from a 328-byte source instance (UnitSystems::
// instance_setup, through the Simulation's routines). Not translated yet: flag 0x8000 counts the
// first-time creation's hit and does nothing else, any other call counts that the set-up is not
// ported and leaves the instance as it is.
void instance_setup(UnitSystems& u, const InstanceSetup& call);

// Puts routines in place for its lifetime and the previous ones back after it.
class ScopedInstanceRoutines {
public:
    explicit ScopedInstanceRoutines(InstanceRoutines routines) : saved_(instance_routines()) {
        instance_routines() = std::move(routines);
    }
    ~ScopedInstanceRoutines() { instance_routines() = std::move(saved_); }
    ScopedInstanceRoutines(const ScopedInstanceRoutines&) = delete;
    ScopedInstanceRoutines& operator=(const ScopedInstanceRoutines&) = delete;

private:
    InstanceRoutines saved_;
};

}  // namespace mr
