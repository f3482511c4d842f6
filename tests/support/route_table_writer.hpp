#pragma once
// A route in EE memory as the route set-up screen keeps it: a 16-byte RouteRow {u32 table, s16
// count +4, s16 capacity +8} and its table of 16-byte RoutePoints, written from point specs, and
// the table read back as the same bytes.

#include "game/machine/boot_image.hpp"
#include "tests/support/stage_route_builder.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace mr::test {

// Writes the row at `row` over a table at `table` of `capacity` entries holding `points`.
inline void write_route_table(BootImage& boot, std::uint32_t row, std::uint32_t table, std::int16_t capacity,
                              const std::vector<RoutePointSpec>& points) {
    boot.write32(row, table);
    boot.write16(row + 4, static_cast<std::uint16_t>(points.size()));
    boot.write16(row + 8, static_cast<std::uint16_t>(capacity));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto b = points[i].bytes();
        for (std::uint32_t k = 0; k < 16; ++k) boot.write8(table + 16 * static_cast<std::uint32_t>(i) + k, b[k]);
    }
}

// A row and a table of `capacity` entries on the game heap (tag 65), holding `points`; the row's
// address.
inline std::uint32_t heap_route_table(BootImage& boot, std::int16_t capacity, const std::vector<RoutePointSpec>& points) {
    const std::uint32_t row = boot.alloc_zeroed(16, 16, 65);
    const std::uint32_t table = boot.alloc_zeroed(16 * static_cast<std::uint32_t>(capacity), 16, 65);
    write_route_table(boot, row, table, capacity, points);
    return row;
}

// The row's count and its entries' cells as (x, z) pairs; an entry's flags word.
inline std::int16_t route_count(const BootImage& boot, std::uint32_t row) {
    return static_cast<std::int16_t>(boot.read16(row + 4));
}
inline std::array<std::int16_t, 2> route_cell(const BootImage& boot, std::uint32_t row, std::int32_t i) {
    const std::uint32_t p = boot.read32(row) + 16 * static_cast<std::uint32_t>(i);
    return {static_cast<std::int16_t>(boot.read16(p)), static_cast<std::int16_t>(boot.read16(p + 2))};
}
inline std::vector<std::array<std::int16_t, 2>> route_cells(const BootImage& boot, std::uint32_t row) {
    std::vector<std::array<std::int16_t, 2>> out;
    for (std::int32_t i = 0; i < route_count(boot, row); ++i) out.push_back(route_cell(boot, row, i));
    return out;
}
inline std::uint16_t route_flags(const BootImage& boot, std::uint32_t row, std::int32_t i) {
    return boot.read16(boot.read32(row) + 16 * static_cast<std::uint32_t>(i) + 14);
}

}  // namespace mr::test
