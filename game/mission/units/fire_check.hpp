#pragma once
// Whether a unit may shoot at a target: side, hit points, detection, weapon range and the line of
// sight over the terrain (a walk in 10-unit steps from the shooter's eye to the target's aim
// point), and the heights of a unit's named points that the walk starts and ends at.

#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"

#include <cstdint>
#include <string_view>

namespace mr {

namespace fire_ee {
inline constexpr std::uint32_t kMinimumStep = 0x3A7704;  // f32 smallest sight-walk step per axis
}  // namespace fire_ee

// GroupRecord fields the fire check reads.
namespace group_field {
inline constexpr std::size_t kLockRange = 0x08;  // f32 weapon range, written by lock-on
inline constexpr std::size_t kUpgrades = 0x0C;   // u32: bits 24..25 magazines, 18..19 reload
}  // namespace group_field

// The answer of the fire check and its fixed reason text.
struct FireCheck {
    bool ok = false;
    std::string_view reason;
};

// The group's record; std::runtime_error "unit +0x1D4 group index outside the group array" for an
// index below 0 or past the World's groups.
GroupRecord& group_record(UnitSystems& u, std::int32_t group);

// True for weapon type words that need no line of sight: low nibble 9, or 0x30..0x3F.
bool fires_without_sight(std::uint32_t weapon_word);

// The full check (writes the shooter's last checked target, +0x9E) and its yes/no alone.
FireCheck fire_check(UnitSystems& u, std::int32_t shooter, std::int32_t group, std::int32_t target,
                     std::uint32_t weapon_word);
bool can_fire(UnitSystems& u, std::int32_t shooter, std::int32_t group, std::int32_t target,
              std::uint32_t weapon_word);
// The line of sight alone (no range, side or detection test), over the group's range.
bool line_of_fire(UnitSystems& u, std::int32_t shooter, std::int32_t group, std::int32_t target,
                  std::uint32_t weapon_word);

// Height of point `kind` of a unit: 0 low, 1 eye, 2 high, 3 weapon, 4 launch, 5 top. From the
// model's bones with a model, from the type's fixed offsets without; kinds above 5 are reported
// as not ported and give 0.
float unit_point_height(UnitSystems& u, std::int32_t unit, std::int32_t kind);

// The terrain walk from one point to another over `range` units; with `passes` > 0 that many
// continuous runs of samples may lie under the ground. True when the aim point is reached.
bool los_walk(UnitSystems& u, float fx, float fy, float fz, float tx, float ty, float tz, float range,
              std::int32_t passes);
// The target's type lets the sight pass under one crest (movement class 3 or 4).
bool los_pass_allowed(UnitSystems& u, std::int32_t unit);

}  // namespace mr
