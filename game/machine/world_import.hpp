// Making a mission's World from a booted EE image, with the checks that the image really is an
// in-mission state of the supported release. Refusals are std::runtime_error with the text
// "snapshot is not an SLUS-90741 in-mission state: " and a reason; block reads past the end of
// EE RAM are std::out_of_range "EE read out of range".
#pragma once

#include <string>

#include "game/machine/ee_ram.hpp"
#include "game/machine/world.hpp"

namespace mr {

// The full import of a booted mission.
World import_world(const EeRam& ram);

// Only the release check, the terrain and, when they are valid, the path grids (the front end's
// map preview).
World import_world_terrain(const EeRam& ram);

// Fills the terrain from the map header the game points at.
void import_terrain(const EeRam& ram, WorldTerrain& terrain);

// Fills the passability grid and the path buffers. Invalid grids or buffers refuse when required,
// else give false and leave the World unchanged.
bool import_path_grids(const EeRam& ram, World& world, bool required);
bool try_import_path_grids(const EeRam& ram, World& world);

// Refuses the snapshot with the reason unless the condition holds.
void require_snapshot(bool condition, const std::string& reason);

}  // namespace mr
