#include "tests/support/path_grid_builder.hpp"

#include <cstring>
#include <stdexcept>

namespace mr::test {

void build_path_grid(World& world, const std::vector<std::string>& rows) {
    const std::int32_t stride = rows.empty() ? 0 : static_cast<std::int32_t>(rows[0].size());
    build_path_grid(world, rows, {0, stride, 0, static_cast<std::int32_t>(rows.size())});
}

void build_path_grid(World& world, const std::vector<std::string>& rows, const std::array<std::int32_t, 4>& bounds) {
    const std::size_t stride = rows.empty() ? 0 : rows[0].size();
    world.pass_grid = 0x00500000;
    world.pass_grid_stride = static_cast<std::int32_t>(stride);
    world.grid_rows = static_cast<std::int32_t>(rows.size());
    world.grid_bounds = bounds;
    world.passability.assign(rows.size() * stride * 2, 0);
    for (std::size_t z = 0; z < rows.size(); ++z) {
        if (rows[z].size() != stride) throw std::invalid_argument("path grid rows differ in length");
        for (std::size_t x = 0; x < stride; ++x)
            if (rows[z][x] == '#') world.passability[(z * stride + x) * 2] = 0x01;
    }
    world.path_work.assign(rows.size() * stride * 2, 0x55);
    world.path_out.assign(world_ee::kPathOutSize, 0x77);
    world.path_jobs.assign(world_ee::kPathJobsSize, 0);
    for (std::size_t k = 12; k < world.path_jobs.size(); k += 16) world.path_jobs[k] = 255;
    world.path_globals.fill(0);
}

std::uint16_t path_cell(const World& world, std::int32_t x, std::int32_t z) {
    std::uint16_t v;
    const std::size_t i = static_cast<std::size_t>(z * world.pass_grid_stride + x) * 2;
    std::memcpy(&v, world.path_work.data() + i, 2);
    return v;
}

void set_path_cell(World& world, std::int32_t x, std::int32_t z, std::uint16_t value) {
    const std::size_t i = static_cast<std::size_t>(z * world.pass_grid_stride + x) * 2;
    std::memcpy(world.path_work.data() + i, &value, 2);
}

}  // namespace mr::test
