#pragma once
// A running mission over a stage map laid out with the map pass's tables (MissionImageBuilder's
// terrain_map and map_pass), with recording stand-ins for the model instance set-up and the effect
// start.

#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/stage_map.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace mr::test {

struct MapRig {
    MissionImageBuilder builder;
    EeRam ram;
    World world;
    std::unique_ptr<Simulation> sim;
    std::vector<InstanceSetup> setups;
    std::vector<EffectAtMatrix> effects;

    MapRig(const StageMap& map, const MapPassSetup& setup,
           const std::function<void(MissionImageBuilder&)>& extra = {})
        : ram(build(map, setup, extra)), world(import_world(ram)) {
        sim = std::make_unique<Simulation>(world, ram);
        sim->routines.instance_setup = [this](UnitSystems&, const InstanceSetup& call) { setups.push_back(call); };
        sim->routines.spawn_effect_at_matrix = [this](Simulation&, const EffectAtMatrix& call) {
            effects.push_back(call);
            return static_cast<std::int32_t>(effects.size());
        };
    }

    // Header fields, as the map code sees them.
    std::uint32_t h8(std::uint32_t o) { return header().read8(o); }
    std::uint32_t h16(std::uint32_t o) { return header().read16(o); }
    std::uint32_t h32(std::uint32_t o) { return header().read32(o); }
    float hf(std::uint32_t o) { return header().read_float(o); }
    float f(std::uint32_t address) { return mem().read_float(address); }
    SimMemory& mem() {
        mem_ = std::make_unique<SimMemory>(sim->memory());
        return *mem_;
    }
    // Tile / object instance i and the address of placement i of the map.
    std::uint32_t tile_instance(std::uint32_t i) {
        return h32(map_header::kTileInstances) + draw_ee::kModelInstanceBytes * i;
    }
    std::uint32_t object_instance(std::uint32_t i) {
        return h32(map_header::kObjectInstances) + draw_ee::kModelInstanceBytes * i;
    }
    std::uint32_t placement(const StageMap& map, std::uint32_t i) {
        return h32(map_header::kObjectGrid) + 4 * static_cast<std::uint32_t>(map.width * map.depth) + 6 * i;
    }
    void map_update() { sim->routines.map_update(*sim); }

private:
    EeRam build(const StageMap& map, const MapPassSetup& setup,
                const std::function<void(MissionImageBuilder&)>& extra) {
        builder.terrain_map(map).map_pass(setup);
        if (extra) extra(builder);
        return builder.ram();
    }
    MapHeaderView header() {
        header_mem_ = std::make_unique<SimMemory>(sim->memory());
        return MapHeaderView(world, *header_mem_);
    }
    std::unique_ptr<SimMemory> mem_;
    std::unique_ptr<SimMemory> header_mem_;
};

}  // namespace mr::test
