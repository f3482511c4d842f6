#pragma once
// The model stage: keeps the 18 unit model slots with the nearest units, creates and releases
// their model instances, runs every slot's animation, refreshes each drawn unit's on-screen flag,
// and for that work tints the game's three light colours and its ambient by three eased offsets.
//
// A slot's life is carried by its owner word (+312): -1 free, the unit's index while owned, -2
// (or the owner value a caller gives) once released, moving up by one per tick, so a slot
// released in a pass cannot be reused in the same tick.

#include "game/machine/simulation.hpp"
#include "game/mission/boot/stage_tables.hpp"

#include <cstdint>

namespace mr {

struct MissionSystems;

namespace model_stage_ee {
inline constexpr std::uint32_t kLightOffsets = 0x3A94F0;  // three f32, the current offsets
inline constexpr std::uint32_t kLightTargets = 0x3A7754;  // three f32
inline constexpr std::uint32_t kFocusViewWords = stage_tables_ee::kHudWord;  // six s16
inline constexpr std::uint32_t kGroupGauges = 0x30BCF8;  // s16 every 12 bytes, one per group
inline constexpr std::uint32_t kUnitEffects = 72;        // eight s32 effect slot references of a unit
inline constexpr std::uint32_t kUnitFlags = 136;         // u64; bit 41 on screen
inline constexpr unsigned kOnScreenBit = 41;
inline constexpr std::uint32_t kGroupStance = 12;  // s16 of a GroupRecord
}  // namespace model_stage_ee

// The first and last step of the stage: the eased offsets into the light block and out again.
void apply_light_offsets(Simulation& sim);
void remove_light_offsets(Simulation& sim);

// Whether the point (x and z from the camera, absolute height y) lies outside the clip volume
// (a NaN counts as outside) under the view-projection matrix at the address; the far bound is the
// volume's w maximum times `far_factor`. The view form uses the main view at full depth.
bool outside_view(SimMemory& mem, const EeRam& image, std::uint32_t matrix, float dx, float y, float dz,
                  float far_factor);
bool outside_view(MissionSystems& m, float dx, float y, float dz);

// Frees a unit's model instances (their owner words get `owner`) and stops its effects; a unit
// without a body instance is left as it is. The Simulation form builds the view; the unit code
// calls it.
void release_unit_models(MissionSystems& m, std::int32_t unit, std::int32_t owner);
void release_unit_models(Simulation& sim, std::int32_t unit, std::int32_t owner);
// Clears a unit's eight effect references, counting the live effects that the console game stops.
void stop_unit_effects(MissionSystems& m, std::int32_t unit);

// Ageing of released slots, the 18 nearest units, creation and release by distance, the slots'
// updates and the on-screen flags. The Simulation form builds the view.
void model_pass(MissionSystems& m);
void model_pass(Simulation& sim);

// The tick stage itself, `model_stage`, is declared with the other effect stages
// (effect_stages.hpp).

}  // namespace mr
