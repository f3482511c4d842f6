#pragma once
// Small ASCII maps as the World's path state: row z of the map is grid row z, column x cell x; '#'
// is a blocked passability cell (bit 0x01), '.' an open one. The bounds cover the whole map unless
// given; the path grid is filled with 0x5555, the route buffer with 0x77 bytes (so tests see what a
// routine writes) and the path job ring is empty (every job free, head, tail and busy 0).

#include "game/machine/boot_image.hpp"
#include "game/machine/world.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

void build_path_grid(World& world, const std::vector<std::string>& rows);
void build_path_grid(World& world, const std::vector<std::string>& rows, const std::array<std::int32_t, 4>& bounds);

// The same map as the EE words and blocks a World imports its path state from: the passability
// grid, the path grid (0x5555 cells), the route buffer (0x77 bytes) and an empty job ring on the
// game heap, their addresses, the stride, the rows and the bounds (the whole map but the last row,
// which the import wants to lie outside the bounds) in the words at EE 0x3A8658..0x3A86C8.
void put_ee_path_grids(BootImage& boot, const std::vector<std::string>& rows);

// The path grid's cell (x, z).
std::uint16_t path_cell(const World& world, std::int32_t x, std::int32_t z);
void set_path_cell(World& world, std::int32_t x, std::int32_t z, std::uint16_t value);

// The cells of a path as the map view's path search hands them back: s16 x, z and 0 per cell,
// then six 0xFF bytes.
inline std::vector<std::uint8_t> search_path_bytes(const std::vector<std::array<std::int16_t, 2>>& cells) {
    std::vector<std::uint8_t> out;
    for (const auto& c : cells)
        for (const std::int16_t v : {c[0], c[1], std::int16_t{0}}) {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
        }
    out.insert(out.end(), 6, 0xFF);
    return out;
}

}  // namespace mr::test
