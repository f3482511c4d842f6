#pragma once
// A running mission over a stage map laid out by the MissionImageBuilder's terrain writer.

#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/stage_map.hpp"

#include <cstring>
#include <functional>
#include <memory>

namespace mr::test {

struct TerrainRig {
    EeRam ram;
    World world;
    std::unique_ptr<Simulation> sim;

    // `more` may change the image after the map is laid out (the map header's view mode, ...).
    explicit TerrainRig(const StageMap& map, const std::function<void(MissionImageBuilder&)>& more = {})
        : ram(image(map, more)), world(import_world(ram)) {
        sim = std::make_unique<Simulation>(world, ram);
    }
    static EeRam image(const StageMap& map, const std::function<void(MissionImageBuilder&)>& more) {
        MissionImageBuilder b;
        b.terrain_map(map);
        if (more) more(b);
        return b.ram();
    }

    float record_float(std::uint32_t offset) const {
        float v;
        std::memcpy(&v, sim->terrain_result.data() + offset, 4);
        return v;
    }
    std::uint32_t record32(std::uint32_t offset) const {
        std::uint32_t v;
        std::memcpy(&v, sim->terrain_result.data() + offset, 4);
        return v;
    }
    std::uint16_t record16(std::uint32_t offset) const {
        std::uint16_t v;
        std::memcpy(&v, sim->terrain_result.data() + offset, 2);
        return v;
    }
    // The EE address of placement i of the map (after the per-tile words).
    std::uint32_t placement(const StageMap& map, std::uint32_t i) const {
        const std::uint32_t table = ram.read32(world.terrain.map_header_address + 2080);
        return table + 4 * static_cast<std::uint32_t>(map.width * map.depth) + 6 * i;
    }
};

}  // namespace mr::test
