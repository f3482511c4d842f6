// A running mission for the unit code: the MissionImageBuilder's image with the unit tables and a
// flat stage map of 4 x 4 tiles (400 x 400 units, all layers 0), imported and started. Every unit
// record starts plain: inactive (state 0), type i mod 4, no weapon, no model, 100 hit points, no
// target, partner or incoming shot, scale 1.0, at its own spot far from the others; commands
// without an order (kind -1, target -1); aux records live (status 0) without a squad slot.
// Motion starts are recorded and answered by `motion_answer` (1: started).
#pragma once

#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/stage_map.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mr::test {

struct UnitRig {
    // `setup` may change the builder (type parameters, counts) and the map before the import.
    explicit UnitRig(std::int16_t units = 6,
                     const std::function<void(MissionImageBuilder&, StageMap&)>& setup = {});

    MissionImageBuilder builder;
    EeRam ram;
    World world;
    std::unique_ptr<Simulation> sim;

    // (unit, motion) of every motion start, and the answer they get.
    std::vector<std::pair<std::int32_t, std::int32_t>> motions;
    std::int32_t motion_answer = 1;

    UnitRecord& unit(int i) { return world.units.at(static_cast<std::size_t>(i)); }
    CommandRecord& command(int i) { return world.commands.at(static_cast<std::size_t>(i)); }
    AuxRecord& aux(int i) { return world.aux.at(static_cast<std::size_t>(i)); }

    // An active unit in a state at (x, z), on the ground.
    void place(int i, std::int16_t state, float x, float z);
    // The unit armed with `weapon` and locked on `target` (lock state 2).
    UnitRecord& lock_on(int i, std::int16_t weapon, std::int16_t target);
    // The named hit counter of a text (0 when never counted).
    std::uint64_t hits(const std::string& text) const;
    // One run of the unit loop on a fresh view.
    void run_loop();
    // A body instance for the unit (a zeroed 256-byte block in the image, reached through SimMemory).
    std::uint32_t give_model(int i);
    // The motion of the unit's body instance runs (busy) or has ended.
    void run_motion(int i, bool running);
};

// Blocks a 10-unit cell of the map for every blocking test: bit 0 of the blocking layer (units
// without a model) and of the cell flags that the ground kind query reads (the cell's tile gets a
// tile type of its own).
void block_cell(StageMap& map, int cx, int cz);

// A single bit of a 64-bit flag word.
constexpr std::uint64_t flag_bit(int n) { return std::uint64_t{1} << n; }

// Parameter-block writes of the builder's unit and weapon types.
void set_type_float(MissionImageBuilder& b, int type, std::uint32_t offset, float value);
void set_type_word(MissionImageBuilder& b, int type, std::uint32_t offset, std::uint32_t value);
void set_weapon_word(MissionImageBuilder& b, int weapon, std::uint32_t offset, std::uint32_t value);

// The per-tick table of started unit sounds (its address at EE 0x3A957C, `entries` words at
// `table`, all free), mission mode 5 and sound effects on: a unit with a model then plays its unit
// sounds, each effect once a tick. `started_unit_sounds` lists the effects the table holds.
void unit_sound_table(MissionImageBuilder& b, std::uint32_t table, std::uint32_t entries = 4);
std::vector<std::int32_t> started_unit_sounds(UnitRig& rig, std::uint32_t table, std::uint32_t entries = 4);
// The unit sound table as above, and the motion sounds of move effect kind 0 (the unit types' own):
// row s plays effect 100 + s once, so a started effect 100 + s names the motion sound s.
void motion_sound_rows(MissionImageBuilder& b, std::uint32_t table);

// The patrol the unit tick benchmarks run. `patrol_types` lets every unit type walk (turn rate
// 0.05, speed 1.5, acceleration and deceleration 0.25, arrival 3.0); `place_patrol` places the
// units in squads of three, ten squads to a row, in sub-state 2 with a body instance: the odd
// squads walk (state 8) towards a point 120 across and 90 on, the even ones stand (state 3).
// `each` sees every unit after it was placed, with its squad and its body instance.
void patrol_types(MissionImageBuilder& b);
void place_patrol(UnitRig& rig, int units, const std::function<void(int unit, int squad, std::uint32_t model)>& each = {});

}  // namespace mr::test
