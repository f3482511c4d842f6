// The small drawing steps every marker of the ROUTE SETUP map uses: whether a cell lies on a tile
// that the last map_update placed (only the area around the map origin is shown), whether a point
// lies on screen through the map camera, and one projected line into a GS packet.
#include "game/frontend/front_end.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/world.hpp"

namespace mr {

namespace {

// The tiles on which the last map_update placed tile instances (u16 each) and their count.
constexpr std::uint32_t kMapTileIndices = 0x2E74, kMapTilesPlaced = 0x1102;

}  // namespace

bool FrontEnd::map_tile_placed(std::uint32_t map, std::int32_t x, std::int32_t z) const {
    const std::int32_t width = static_cast<std::int16_t>(ee.read16(map + world_ee::kMapWidth));
    const auto tile = static_cast<std::uint16_t>((z / 10) * width + x / 10);
    const std::uint32_t placed = ee.read16(map + kMapTilesPlaced);
    for (std::uint32_t j = 0; j < placed; ++j)
        if (ee.read16(map + kMapTileIndices + 2 * j) == tile) return true;
    return false;
}

bool FrontEnd::map_point_offscreen(const MapPoint& point, std::int32_t& sx, std::int32_t& sy, std::int32_t& depth) const {
    ProjectedPoint p;
    (void)project_map_point(point, p, ee.read32(route_view_ee::kMatrices));
    sx = p.x - static_cast<std::int32_t>(ee.read32(kPrimOffsetX));
    sy = p.y - static_cast<std::int32_t>(ee.read32(kPrimOffsetY));
    depth = p.z;
    const std::int32_t width = static_cast<std::int32_t>(ee.read32(kScreenWidth));
    const std::int32_t lines = static_cast<std::int32_t>(ee.read32(kScreenLines));
    const float d = static_cast<float>(depth);
    // The depth range is the route camera's: near at 0x3A7FFC, far at 0x3A8000.
    return sx < 0 || sx > 16 * width - 16 || sy < 0 || sy > 16 * lines - 16 || d < ee.read_float(route_view_ee::kDepthNear) ||
           d > ee.read_float(kRectDepth);
}

void FrontEnd::draw_map_line(std::uint32_t packet, const MapPoint& a, const MapPoint& b, std::uint8_t red,
                             std::uint8_t green, std::uint8_t blue, std::uint8_t alpha, std::uint32_t matrices) const {
    ProjectedPoint pa, pb;
    if (project_map_point(a, pa, matrices) || project_map_point(b, pb, matrices)) return;
    const std::int32_t ox = static_cast<std::int16_t>(ee.read32(kPrimOffsetX));
    const std::int32_t oy = static_cast<std::int16_t>(ee.read32(kPrimOffsetY));
    const std::uint32_t rgb = std::uint32_t{blue} << 16 | std::uint32_t{green} << 8 | red;
    prim_packet_line(*boot, packet, (pa.x & 0xFFFF) - ox, (pa.y & 0xFFFF) - oy, pa.z, (pb.x & 0xFFFF) - ox,
                     (pb.y & 0xFFFF) - oy, pb.z, rgb, alpha);
}

}  // namespace mr
