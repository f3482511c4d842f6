#pragma once
// The mission's visual effects as one native record, `fx::State`, which the Simulation owns through
// a shared pointer and makes on first use: the per-owner effect handles, the 144 effect slots, the
// 32 model effects, the 150 effect objects, the two effect generators, the GS packet words of the
// tick and the bookkeeping counters.

#include "game/mission/effects/effect_components.hpp"
#include "game/mission/effects/effect_haze.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace mr::fx {

// EE words the effect code reads.
namespace ee {
inline constexpr std::uint32_t kMainView = 0x310DB0;       // view record of the main view
inline constexpr std::uint32_t kViewMatrix = 0x310DF0;     // 16 f32: the main view's view matrix
inline constexpr std::uint32_t kScreenMatrix = 0x310EB0;   // 16 f32: its screen matrix
inline constexpr std::uint32_t kViewRecordView = 0x40;     // a view record's view matrix
inline constexpr std::uint32_t kViewRecordScreen = 0x100;  // and its screen matrix
inline constexpr std::uint32_t kNearDepth = 0x23BAC4;      // f32
inline constexpr std::uint32_t kFarDepth = 0x23BAD4;       // f32
// Camera ground position of the previous tick and of the tick before (x, z).
inline constexpr std::uint32_t kCameraPreviousX = 0x310900;
inline constexpr std::uint32_t kCameraPreviousZ = 0x310908;
inline constexpr std::uint32_t kCameraEarlierX = 0x310910;
inline constexpr std::uint32_t kCameraEarlierZ = 0x310918;
// s16: how many slots the used-slot list may hold (the lights the bone gathering reads).
inline constexpr std::uint32_t kLightLimit = 0x310D04;
// Word whose target + 0x58 seeds the second effect generator.
inline constexpr std::uint32_t kSecondSeedRecord = 0x383E44;
inline constexpr std::uint32_t kSecondSeedOffset = 0x58;
inline constexpr std::uint32_t kPointW = 0x3A7B7C;         // image f32: w of spawn_effect_at_point
inline constexpr std::uint32_t kAlphaRefs = 0x33A260;      // image bytes: alpha reference per texture
inline constexpr std::uint32_t kSpriteColour = 0x3398D0;   // image words R, G, B, A
inline constexpr std::uint32_t kMeshTexCoords = 0x39DB80;  // image: 8 x (s, t, q, spare) of the mesh
inline constexpr std::uint32_t kSprayTextures = 0x39FED0;  // image: 10 rows of 11 halfwords, a texture each
// The nine view colour floats (three groups of three in the view block).
inline constexpr std::array<std::uint32_t, 9> kViewColours = {0x310CBC, 0x310CC0, 0x310CC4, 0x310CD4, 0x310CD8,
                                                               0x310CDC, 0x310CEC, 0x310CF0, 0x310CF4};
}  // namespace ee

inline constexpr int kObjectCount = 150;
inline constexpr int kSlotCount = 144;
inline constexpr int kModelEffectCount = 32;
inline constexpr int kHandlesPerOwner = 8;
inline constexpr int kKindCount = 38;

// The first state block of every tick: ZBUF_1 with 16-bit Z and no Z writes.
inline constexpr std::uint64_t kZbufData = 0x000000010200008CULL;
inline constexpr std::uint64_t kZbufRegister = 0x4E;
inline constexpr std::uint64_t kAddressData = 0xE;  // register descriptor A+D

// An effect bound to a bone of a unit's model (188 bytes; fields in this order).
struct EffectSlot {
    Vec4 position{};
    Mat4 matrix{};
    Vec4 offset{};
    Vec4 angles{};
    std::int32_t object = -1;
    std::int32_t required_action_state = -1;
    std::int32_t owner = -1;
    std::uint32_t body_instance = 0;
    std::uint32_t bone_position = 0;
    std::uint32_t bone_matrix = 0;
    std::array<float, 3> light_world_position{};
    Vec4 light_position{};
    std::array<float, 3> light_colour{};
    float light_alive = 0;
    float light_age = 0;
    float light_rate = 0;
};
static_assert(sizeof(EffectSlot) == 188);

// A model placed in the scene or a timed emitter; free when its class is 0.
struct ModelEffect {
    std::int16_t model_class = 0;
    std::int16_t state = 0;
    std::uint8_t drawn = 0;
    std::uint8_t near = 0;
    std::int16_t timer = 0;
    std::int16_t owner = -1;
    std::uint16_t unused_a = 0;
    std::int32_t word = -1;
    std::uint8_t object_kind = 0;
    std::uint8_t parameter_byte = 0;
    std::uint16_t unused_b = 0;
    std::int32_t amount = 0;
    float scale = 0;
    float x = 0, y = 0, z = 0;
    float angle_x = 0, angle_y = 0, angle_z = 0;
    Vec4 position{};
    Mat4 matrix{};
};

// A puff of a cloud: position relative to the object, velocity, ticks since its start (negative
// while waiting) and alpha.
struct Puff {
    Vec4 position{};
    Vec4 velocity{};
    std::int32_t timer = 0;
    std::int32_t alpha = 0;
};
// The camera-facing puffs of kinds 8 and 9, their two sprite corners (already scaled) and the grey
// of all of them.
struct PuffCloud {
    std::vector<Puff> puffs;
    Vec4 corner1{};
    Vec4 corner2{};
    std::uint16_t level = 0;
};
inline constexpr std::size_t kWorkBlock28Size = 3156;
inline constexpr std::size_t kWorkBlock29Size = 18572;
inline constexpr std::size_t kHazeTrailSize = 3120;
inline constexpr std::size_t kWorkBlock11Size = 32296;

static_assert(sizeof(Kind29Work) == kWorkBlock29Size);
static_assert(sizeof(PuffFanSet) == kWorkBlock11Size);

struct EffectObject {
    std::uint8_t active = 0;
    std::uint32_t view_record = ee::kMainView;
    float shift_x = 0, shift_z = 0;
    Vec4 position{};
    Mat4 matrix{};
    std::uint8_t source_kind = 0;
    std::int32_t source_index = -1;
    std::uint32_t source_position = 0;
    std::uint32_t source_matrix = 0;
    std::uint8_t stop_request = 0;
    std::uint8_t kind = 0;
    std::uint8_t follow = 0;
    std::int32_t age = 0;
    std::uint32_t amount = 0;
    float scale = 0;
    std::int32_t parameter_word = 0;
    std::uint8_t parameter_byte = 0;
    std::unique_ptr<SparkEmitter> emitter_a, emitter_b;
    std::unique_ptr<PuffCloud> kind_holder;
    std::unique_ptr<SprayEmitter> spray;
    std::unique_ptr<BurstEmitter> burst;
    std::unique_ptr<BeamCross> beam;
    std::vector<std::uint32_t> words_a, words_b, words_c;
    std::vector<SprayParticle> pieces;
    std::vector<Kind19Group> big_pieces;
    std::unique_ptr<ShardEmitter> shards;
    std::unique_ptr<WorkBlock28> work_28;
    std::unique_ptr<Kind29Work> work_29;
    std::unique_ptr<HazeTrail> haze;
    std::unique_ptr<PuffFanSet> work_11;
    Vec4 saved_position{};
    std::int16_t shade = 0;

    // Frees what the object owns and empties its vectors (storage kept), in the game's order.
    void free_components();
    // Back to the new-object form: owned components released, vectors emptied (storage kept).
    void reset();
};

struct State {
    std::vector<std::array<std::int16_t, kHandlesPerOwner>> handle_rows;
    std::vector<std::uint32_t> used_slots;
    std::array<ModelEffect, kModelEffectCount> model_effects{};
    std::array<EffectSlot, kSlotCount> slots{};
    std::array<EffectObject, kObjectCount> objects{};
    std::uint32_t effect_seed = 0;
    std::int32_t draw_count = 0;
    std::uint32_t second_seed = 1;
    std::uint8_t ready = 0;
    std::vector<std::uint64_t> packets;
    std::uint32_t objects_made = 0;
    std::uint32_t primitive_count = 0;
    std::uint32_t live_objects = 0;
    std::array<std::uint32_t, 64> made_by_kind{};
    std::array<std::uint32_t, 64> refused_by_kind{};

    // The effect generator: seed * 7 + 5, value seed >> 16.
    std::uint32_t draw() {
        effect_seed = effect_seed * 7u + 5u;
        ++draw_count;
        return effect_seed >> 16;
    }
    // The second effect generator: seed * 1103515245 + 12345, value seed & 0x7FFFFFFF.
    std::uint32_t draw_second() {
        second_seed = second_seed * 1103515245u + 12345u;
        return second_seed & 0x7FFFFFFFu;
    }
};

// Kinds whose update honours a stop request.
bool kind_stoppable(std::uint8_t kind);

}  // namespace mr::fx
