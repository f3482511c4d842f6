// The ROUTE SETUP map's terrain grid: the 9 x 9 cells around the map origin that the cell mask
// keeps, outlined by lines lying on the terrain (edge cells and cells of map objects in the edge
// colour and with both diagonals), their quads rebuilt only when the centre cell changes.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/map_view.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_view.hpp"
#include "game/machine/ee_float.hpp"

namespace mr {

namespace {

namespace tg = route_ee::terrain_grid;
namespace cq = route_ee::cell_quad;

// The cell mask (byte 9 i + j for cell (centre x - 4 + i, centre z - 4 + j)) and the line colours
// of an ordinary cell and of an edge cell (red, green, blue, alpha each).
constexpr std::uint32_t kCellMask = 0x371670;
constexpr std::uint32_t kLineColours = 0x3A8FA8;
constexpr std::int32_t kEdgeCells = 15;

}  // namespace

void FrontEnd::queue_map_packet(std::uint32_t packet) const { draw_queue_add(ee.read32(packet), kDrawPackets, 1, 0); }

void FrontEnd::route_map_terrain(std::uint32_t grid, std::uint32_t map, std::uint8_t near, std::uint8_t parity) const {
    if (grid == 0) return;
    const EeFpuScope fpu;
    const std::uint32_t packet = ee.read32(grid + tg::kPackets + 4u * (parity & 1u));
    ee.write32(packet + 4, ee.read32(packet + 0));
    if (map == 0 || ee.read8(grid + tg::kShown) == 0) return;

    prim_packet_begin(*boot, packet, 0x49, true);
    ee.write64(ee.read32(packet + 0) + 96, near != 0 ? 0x7000D : 0x30003);  // TEST_1

    const float cx = ee.read_float(map + 0x0), cz = ee.read_float(map + 0x4);
    const std::int32_t n0 = f2i_sat(cx) / 10, k0 = f2i_sat(cz) / 10;
    const bool rebuild = static_cast<std::int16_t>(ee.read16(grid + tg::kCentreX)) != n0 ||
                         static_cast<std::int16_t>(ee.read16(grid + tg::kCentreZ)) != k0;
    if (rebuild) {
        ee.write16(grid + tg::kCentreX, static_cast<std::uint32_t>(n0));
        ee.write16(grid + tg::kCentreZ, static_cast<std::uint32_t>(k0));
    }
    const std::int32_t w = 10 * static_cast<std::int16_t>(ee.read16(map + world_ee::kMapWidth));
    const std::int32_t d = 10 * static_cast<std::int16_t>(ee.read16(map + world_ee::kMapDepth));
    const std::uint32_t matrices = ee.read32(route_view_ee::kMatrices);
    Simulation* sim = rebuild && game != nullptr ? game->map_view().simulation.get() : nullptr;

    std::uint32_t n = 0;
    for (std::int32_t j = 0; j < 9; ++j) {
        const std::int32_t z = k0 - 4 + j;
        for (std::int32_t i = 0; i < 9; ++i) {
            const std::int32_t x = n0 - 4 + i;
            if (ee.read8(kCellMask + static_cast<std::uint32_t>(9 * i + j)) == 0 || x < 0 || x >= w || z < 0 || z >= d)
                continue;
            const std::uint32_t slot = grid + tg::kSlotSize * n;
            const std::uint32_t kind_at = grid + tg::kKinds + 2 * n;
            if (rebuild) {
                tile_cell_quad(slot, map, static_cast<std::int16_t>(x), static_cast<std::int16_t>(z));
                const auto shift = [&](std::uint32_t corner, std::uint32_t axis, bool up) {
                    const std::uint32_t at = slot + cq::kCornerSize * corner + axis;
                    ee.write_float(at, up ? ee_add(ee.read_float(at), 0.5f) : ee_sub(ee.read_float(at), 0.5f));
                };
                shift(0, 0, true), shift(3, 0, true), shift(0, 8, true), shift(1, 8, true);
                shift(1, 0, false), shift(2, 0, false), shift(2, 8, false), shift(3, 8, false);
                const std::uint16_t kind = sim != nullptr ? settle_cell_quad(*sim, ee, slot, x, z) : 0;
                ee.write16(kind_at, kind);
            }
            const bool edge = (ee.read16(kind_at) & 1) != 0 || x < kEdgeCells || x >= w - kEdgeCells ||
                              z < kEdgeCells || z >= d - kEdgeCells;
            const std::uint32_t colour = kLineColours + (edge ? 4 : 0);
            MapPoint p[4];
            for (std::uint32_t c = 0; c < 4; ++c) {
                const std::uint32_t at = slot + cq::kCornerSize * c;
                p[c] = {ee_sub(ee.read_float(at), cx), ee_add(ee.read_float(at + 4), -1.0f), ee_sub(ee.read_float(at + 8), cz)};
            }
            const auto line = [&](int a, int b) {
                draw_map_line(packet, p[a], p[b], ee.read8(colour), ee.read8(colour + 1), ee.read8(colour + 2),
                              ee.read8(colour + 3), matrices);
            };
            line(0, 1), line(1, 2), line(2, 3), line(3, 0);
            if (edge) line(0, 2), line(1, 3);
            ++n;
        }
    }
    prim_packet_end(*boot, packet, 0x4141);
}

}  // namespace mr
