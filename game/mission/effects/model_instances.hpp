#pragma once
// Model instances: the game's 328-byte ModelInstance records in EE memory, set up from a loaded
// model (`instance_create`) or copied from another instance (`instance_clone`) at mission boot.
//
// The two boot-time routines are reached through `instance_routines()`, where tests put recording
// stand-ins (`ScopedInstanceRoutines`).
//
// Instance fields: +0 position, +12 root angles, +24 s32 bone count (+28 a second copy, clone
// only), +32 bone array (288-byte records), +36 world matrices, +40 world positions, +44 bone
// order, +48 model, +52 kind word (0, 1, 2 for model kinds 1, 2, 3; bit 30: made from a
// template), +56 and +60 draw-word arrays, +64 attached instance, +68 track block, +72 tracks busy,
// +76 track header copy, +80 f32 speed, +84/+88 busy bones, +92 motion count + 1, +96 motion
// table, +100 pending and +104 current motion script, +108 u16 motion flags, +110 u16 motion
// status, +112/+116 track masks, +120 ten rotation slots (bone, then x, y, z angles at +160,
// +200, +240), +280 four words and +296 four floats carried along, +312 owner.
// Bone record fields: +0 parent bone address (in an attached instance: the host bone index),
// +4 packet chain, +16 attached bone, +20 its index, +60 f32 scale, +64 local matrix, +128 local
// translation, +144 track channels, +284 flag word whose bit 6 marks map models.
// A model: +0 kind (bit 31: relocated), +4 bone count, +8 flags (bit 0: parent words stay as
// they are), +16 bone records (kinds 1, 2) or chain offsets (kind 3).

#include "game/machine/boot_image.hpp"
#include "game/machine/mission_routines.hpp"
#include "game/machine/sim_memory.hpp"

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

// The instance's words by offset (see above for the whole record).
namespace instance_field {
inline constexpr std::uint32_t kPosition = 0, kAngles = 12, kBoneCount2 = 28, kMatrices = 36, kPositions = 40,
                               kOrder = 44, kModel = 48, kKind = 52, kDraw0 = 56, kDraw1 = 60, kTracks = 68,
                               kTracksBusy = 72, kTrackHeader = 76, kSpeed = 80, kBusyLow = 84, kBusyHigh = 88,
                               kMotionCount = 92, kMotionTable = 96, kPendingMotion = 100, kMotion = 104,
                               kMotionFlags = 108, kMotionStatus = 110, kTrackMaskLow = 112, kTrackMaskHigh = 116,
                               kSlotBones = 120, kSlotX = 160, kSlotY = 200, kSlotZ = 240, kWords = 280,
                               kFloats = 296;
}  // namespace instance_field
// A bone record's words; a track channel c's fields lie at the field + 4c.
namespace bone_field {
inline constexpr std::uint32_t kParent = 0, kChain = 4, kAttachedBone = 16, kAttachedIndex = 20, kWorldMatrix = 24,
                               kWorldPosition = 28, kLocal = 64, kTranslation = 128, kOpcode = 144, kStart = 152,
                               kCurrent = 160, kDuration = 168, kTimer = 176, kState = 184, kSavedRotation = 192,
                               kStepRotation = 228, kSavedTranslation = 264;
}  // namespace bone_field

// Draw-word blocks: the block size is the first draw-buffer word, the texture word offset the
// sixth; new blocks are copies of the template.
inline constexpr std::uint32_t kEeTextureWordOffset = 0x3A8724;
inline constexpr std::uint32_t kEeDrawBlockTemplate = 0x23B9E0;

// instance_create (instance, model, track block or 0, attached model or 0, motion table or 0,
// initial matrix of 16 floats or 0; a matrix whose element 15 is 0 counts as none).
struct InstanceCreate {
    std::uint32_t instance = 0;
    std::uint32_t model = 0;
    std::uint32_t animation = 0;
    std::uint32_t sub_model = 0;
    std::uint32_t program = 0;
    std::uint32_t matrix = 0;
};
// instance_clone (destination, source, bone capacity, attached capacity, texture and palette
// values); a capacity of 0 takes the source's bone count.
struct InstanceClone {
    std::uint32_t destination = 0;
    std::uint32_t source = 0;
    std::int32_t bone_capacity = 0;
    std::int32_t attached_capacity = 0;
    std::uint32_t texture = 0;
    std::uint32_t palette = 0;
};

struct InstanceRoutines {
    std::function<void(BootImage&, const InstanceCreate&)> create;
    std::function<void(BootImage&, const InstanceClone&)> clone;
};

// The routines in force: instance_create_model and instance_clone_model unless a test has put
// others in.
InstanceRoutines& instance_routines();

void instance_create(BootImage& boot, const InstanceCreate& call);
void instance_clone(BootImage& boot, const InstanceClone& call);

// On the front end's EE RAM. Arrays come from the bottom of the game heap (tag 129); any access
// beyond the image throws std::out_of_range, heap exhaustion the heap's std::runtime_error.
//
// Points the instance at the model, allocates its per-bone arrays (kinds 1 and 2) and, the first
// time a model is bound, relocates it: parent and chain words, the draw blocks' call tags, program
// words from the VU1 program table, end tags turned into ret.
void instance_bind_model(BootImage& boot, std::uint32_t instance, std::uint32_t model, std::uint32_t matrix);
// Binds the model, resets the slots, binds tracks, attached model and motions and sorts the bones
// by depth (std::runtime_error "model bone chain does not terminate" on a cyclic chain).
void instance_create_model(BootImage& boot, const InstanceCreate& call);
void instance_bind_tracks(BootImage& boot, std::uint32_t instance, std::uint32_t tracks);
void instance_bind_motions(BootImage& boot, std::uint32_t instance, std::uint32_t table);
// Hangs the attached instance's first count bones (0 or below: all) on the host bones they name.
void instance_attach(BootImage& boot, std::uint32_t host, std::uint32_t attached, std::int32_t count);
void instance_set_texture_words(BootImage& boot, std::uint32_t instance, std::uint32_t texture, std::uint32_t palette);
// A copy of the source with arrays of its own (the bone order stays shared).
void instance_clone_model(BootImage& boot, const InstanceClone& call);
// Copies a template into an instance whose arrays exist (instance, source, texture value `a`,
// palette value `b`, flags: bit 0 picks the draw array copied; 0x8000 only notes that the
// first-time creation belongs to instance_create).
void instance_setup_model(BootImage& boot, const InstanceSetup& call);

// The same in a running mission, through the Simulation's SimMemory, with the draw constants
// from the mission's read-only image. instance_setup is UnitSystems::instance_setup (reached
// through the Simulation's routines); its flag 0x8000 reports the first-time creation as not
// ported and writes nothing. Bone records that overlap their copy go 8 bytes at a time, others and
// draw blocks through SimMemory::copy_bytes.
void instance_setup(UnitSystems& u, const InstanceSetup& call);
// Attaches with the attached instance's own bone count.
void instance_attach(UnitSystems& u, std::uint32_t host, std::uint32_t attached);
void instance_set_texture_words(UnitSystems& u, std::uint32_t instance, std::uint32_t texture, std::uint32_t palette);
// Track binding through a mission's memory view (Animator::bind_tracks).
void instance_bind_tracks(SimMemory& mem, std::uint32_t instance, std::uint32_t tracks);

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
