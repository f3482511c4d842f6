// The squad AI's draws over the World's random state and the Simulation's linear generator, and
// the cell distance by binary search in the game's table of squares.
#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/squads/ai/ai_random.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

namespace mr {

std::uint16_t SquadSystems::wichmann_hill() { return ai_wichmann_hill_step(world->ai_rng_state.data()); }

std::int8_t SquadSystems::byte_generator_b() { return ai_byte_generator_step(world->ai_rng_state.data(), 1); }

std::int32_t SquadSystems::linear_draw() {
    *seed = *seed * 7 + 5;
    ++*draw_count;
    return static_cast<std::int32_t>((*seed >> 16) % 0xFFFF);
}

std::int32_t SquadSystems::random7() {
    return ai_random7_step(world->ai_rng_state.data(), [this] { return linear_draw(); });
}

std::int32_t SquadSystems::random_sum() {
    return ai_random_sum_step(world->ai_rng_state.data(), [this] { return linear_draw(); });
}

std::int32_t SquadSystems::cell_distance(std::int32_t x1, std::int32_t z1, std::int32_t x2, std::int32_t z2) {
    // Coordinates as s16; the squares in 64 bits (65,535 squared does not fit an int).
    const std::int64_t dx = static_cast<std::int64_t>(static_cast<std::int16_t>(x1)) - static_cast<std::int16_t>(x2);
    const std::int64_t dz = static_cast<std::int64_t>(static_cast<std::int16_t>(z1)) - static_cast<std::int16_t>(z2);
    const std::int64_t e = dx * dx + dz * dz;
    if (e > 0xFFFF) return 256;
    const std::uint32_t table = ram->read32(squad_ee::kSquaresTable);
    std::int32_t r = 128;
    for (std::int32_t h = 64; h != 0; h /= 2) {
        const auto v = static_cast<std::int16_t>(ram->read16(table + 2 * static_cast<std::uint32_t>(r)));
        if (e == v) return r;
        r = e > v ? r + h : r - h;
    }
    return r;
}

std::int32_t squad_random7(Simulation& sim) { return SquadSystems(sim).random7(); }
std::int32_t squad_random_sum(Simulation& sim) { return SquadSystems(sim).random_sum(); }
std::int32_t squad_cell_distance(Simulation& sim, std::int32_t x1, std::int32_t z1, std::int32_t x2,
                                 std::int32_t z2) {
    return SquadSystems(sim).cell_distance(x1, z1, x2, z2);
}

}  // namespace mr
