#pragma once
// Unit model slots: a unit of a running mission is drawn through a body and up to three part
// instances (weapon, parts B and C) of one of the 18 model slots. Creation sets them up from the
// type entries' templates and hangs the parts on body bones; the per-tick update copies the unit
// into its body, runs its motion script and tracks and poses the instances.
//
// Body attachment table (the unit type entry's +8 pointer), u32 words: word k is the body bone of
// attachment index k; word 4 holds part C and weapons of a class other than 2, word 18 class-2
// weapons; words 7 and 8 (+28, +32) are the track masks of bones 0..31 and 32..63.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

namespace model_slot_ee {
inline constexpr std::uint32_t kCameraYaw = 0x3A7990;  // f32 of the read-only image
}  // namespace model_slot_ee

// Unit u takes slot n: body and parts set up from their templates (both draw-word arrays), one
// generator step for the body's motion flags, the first motion started, the parts hung on the
// body; then the unit is pushed out of blocked ground.
void create_unit_models(UnitSystems& u, std::int32_t unit, std::int32_t slot);
// One tick of slot n; a free slot, an owner beyond the units or in action state 0 or below or 52
// changes nothing.
void update_model_slot(UnitSystems& u, std::int32_t slot);
// Hangs every root bone of the instance on the host's bone (with a nonzero reset byte its local
// matrix becomes the identity first).
void attach_to_bone(UnitSystems& u, std::uint32_t host, std::int32_t bone, std::uint32_t instance, std::uint32_t reset);

}  // namespace mr
