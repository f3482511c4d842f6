/*
 * Turns ASCII maps into path state, either directly in a World or as blocks and words in a
 * BootImage. The boot image form first builds a scratch World and copies its buffers, so both
 * share one set of fill values. The cell accessors then read and write the path grid using the
 * stride stored by the build.
 */
#include "tests/support/path_grid_builder.hpp"

#include <cstring>
#include <stdexcept>

namespace mr::test {

void build_path_grid(World& world, const std::vector<std::string>& rows) {
    const std::int32_t stride = rows.empty() ? 0 : static_cast<std::int32_t>(rows[0].size());
    // Bounds are {first x, end x, first z, end z} with the ends one past the map: 3 rows of 4
    // cells give {0, 4, 0, 3}.
    build_path_grid(world, rows, {0, stride, 0, static_cast<std::int32_t>(rows.size())});
}

void build_path_grid(World& world, const std::vector<std::string>& rows, const std::array<std::int32_t, 4>& bounds) {
    const std::size_t stride = rows.empty() ? 0 : rows[0].size();
    world.pass_grid = 0x00500000;
    world.pass_grid_stride = static_cast<std::int32_t>(stride);
    world.grid_rows = static_cast<std::int32_t>(rows.size());
    world.grid_bounds = bounds;
    // Two bytes per cell; a blocked cell sets only the first of them.
    world.passability.assign(rows.size() * stride * 2, 0);
    for (std::size_t z = 0; z < rows.size(); ++z) {
        // Row 0 sets the stride, so a longer or shorter row would not fit the index below. The
        // world has already been partly changed when this throws.
        if (rows[z].size() != stride) throw std::invalid_argument("path grid rows differ in length");
        for (std::size_t x = 0; x < stride; ++x)
            if (rows[z][x] == '#') world.passability[(z * stride + x) * 2] = 0x01;
    }
    world.path_work.assign(rows.size() * stride * 2, 0x55);
    world.path_out.assign(world_ee::kPathOutSize, 0x77);
    world.path_jobs.assign(world_ee::kPathJobsSize, 0);
    // Job records are 16 bytes, and 255 at byte 12 marks a record as free.
    for (std::size_t k = 12; k < world.path_jobs.size(); k += 16) world.path_jobs[k] = 255;
    world.path_globals.fill(0);
}

void put_ee_path_grids(BootImage& boot, const std::vector<std::string>& rows) {
    World w;
    build_path_grid(w, rows);
    // Copies a buffer into a new 16-byte aligned heap block and returns its address, which goes
    // into the matching pointer word below.
    const auto block = [&boot](const std::vector<std::uint8_t>& bytes) {
        const std::uint32_t at = boot.alloc(static_cast<std::uint32_t>(bytes.size()), 16, 65);
        for (std::size_t i = 0; i < bytes.size(); ++i) boot.write8(at + static_cast<std::uint32_t>(i), bytes[i]);
        return at;
    };
    boot.write32(world_ee::kPassGrid, block(w.passability));
    boot.write32(world_ee::kPathJobs, block(w.path_jobs));
    boot.write32(world_ee::kPathOut, block(w.path_out));
    boot.write32(world_ee::kPathWork, block(w.path_work));
    for (std::size_t i = 0; i < w.path_globals.size(); ++i)
        boot.write8(world_ee::kPathGlobals + static_cast<std::uint32_t>(i), w.path_globals[i]);
    boot.write32(world_ee::kPassGridStride, static_cast<std::uint32_t>(w.pass_grid_stride));
    boot.write32(world_ee::kGridRows, static_cast<std::uint32_t>(w.grid_rows));
    // One row less than build_path_grid sets: 3 rows of 4 cells give {0, 4, 0, 2} here.
    const std::array<std::int32_t, 4> bounds{0, w.pass_grid_stride, 0, w.grid_rows - 1};
    for (std::uint32_t i = 0; i < 4; ++i) boot.write32(world_ee::kGridBounds + 4 * i, static_cast<std::uint32_t>(bounds[i]));
}

std::uint16_t path_cell(const World& world, std::int32_t x, std::int32_t z) {
    std::uint16_t v;
    // Cells are two bytes, row after row: with stride 4, cell (1, 2) is at byte 18. The caller
    // must keep x and z inside the map.
    const std::size_t i = static_cast<std::size_t>(z * world.pass_grid_stride + x) * 2;
    std::memcpy(&v, world.path_work.data() + i, 2);
    return v;
}

void set_path_cell(World& world, std::int32_t x, std::int32_t z, std::uint16_t value) {
    const std::size_t i = static_cast<std::size_t>(z * world.pass_grid_stride + x) * 2;
    std::memcpy(world.path_work.data() + i, &value, 2);
}

}  // namespace mr::test
