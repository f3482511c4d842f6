// The ROUTE SETUP map's terrain grid over the test map (200 x 150 cells): the cell mask, edge cells
// with both diagonals in the edge colour, quads kept until the centre cell changes, and the queue
// of a map packet.
#include "game/frontend/front_end.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_view.hpp"
#include "tests/unit/map_view/view_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace mr {
namespace {

namespace tg = route_ee::terrain_grid;

constexpr std::uint32_t kCellMask = 0x371670;
constexpr std::uint32_t kLineColours = 0x3A8FA8;

// A grid block with two 8 KiB packets, the map camera putting a point at (x + 300, z + 200) pixels
// relative to the map origin, the ordinary colour (1, 2, 3, 4) and the edge colour (5, 6, 7, 8).
struct GridRig {
    test::ViewRig view;
    std::uint32_t grid = 0, map = 0;
    std::uint32_t packets[2] = {};

    GridRig() {
        BootImage& b = view.boot();
        map = b.read32(0x3A8304);
        grid = b.alloc_zeroed(tg::kSize, 16, 65);
        for (std::uint32_t p = 0; p < 2; ++p) {
            packets[p] = test::packet_buffer(b, 8192);
            b.write32(grid + tg::kPackets + 4 * p, packets[p]);
        }
        b.write8(grid + tg::kShown, 1);
        const std::uint32_t matrices = b.alloc_zeroed(576, 16, 7);
        const float m[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 300, 200, 0, 1};
        for (std::uint32_t i = 0; i < 16; ++i) b.write_float(matrices + 256 + 4 * i, m[i]);
        b.write32(route_view_ee::kMatrices, matrices);
        for (std::uint32_t k = 0; k < 8; ++k) b.write8(kLineColours + k, static_cast<std::uint8_t>(k + 1));
        origin(505.0f, 505.0f);
    }
    FrontEnd fe() const { return FrontEnd::over(view.boot(), &view.game()); }
    void origin(float x, float z) const {
        view.boot().write_float(map + 0x0, x);
        view.boot().write_float(map + 0x4, z);
    }
    void mask(std::uint32_t i, std::uint32_t j) const { view.boot().write8(kCellMask + 9 * i + j, 1); }
    std::vector<std::uint64_t> frame(std::uint8_t parity = 0) const {
        fe().route_map_terrain(grid, map, 1, parity);
        std::vector<std::uint64_t> out;
        const EeView ee = view.boot().ee();
        for (std::uint32_t a = ee.read32(packets[parity]); a < ee.read32(packets[parity] + 4); a += 8) out.push_back(ee.read64(a));
        return out;
    }
    static std::size_t colour_words(const std::vector<std::uint64_t>& w, std::uint32_t rgba) {
        return static_cast<std::size_t>(std::count_if(w.begin(), w.end(), [&](std::uint64_t v) { return (v & 0xFFFFFFFFu) == rgba; }));
    }
};

constexpr std::uint32_t kOrdinary = 0x04030201, kEdge = 0x08070605;

TEST(RouteMapTerrain, MaskEdgesAndDiagonals) {
    GridRig r;
    const std::size_t state_only = r.frame().size();
    EXPECT_EQ(GridRig::colour_words(r.frame(), kOrdinary) + GridRig::colour_words(r.frame(), kEdge), 0u)
        << "a zero mask: the GS state only";

    r.mask(4, 4);  // the centre cell (50, 50): inside, four sides
    // The slots were built for the cells the mask kept then (none): a new centre rebuilds them.
    r.view.boot().write16(r.grid + tg::kCentreX, 0xFFFF);
    std::vector<std::uint64_t> w = r.frame();
    EXPECT_EQ(w.size(), state_only + 4 * 4);
    EXPECT_EQ(GridRig::colour_words(w, kOrdinary), 2u * 4);

    r.origin(105.0f, 505.0f);  // centre cell (10, 50): among the 15 outermost columns
    w = r.frame();
    EXPECT_EQ(w.size(), state_only + 6 * 4);
    EXPECT_EQ(GridRig::colour_words(w, kEdge), 2u * 6);

    r.origin(505.0f, 1395.0f);  // centre cell (50, 139): among the 15 outermost rows
    EXPECT_EQ(GridRig::colour_words(r.frame(), kEdge), 2u * 6);

    r.origin(1995.0f, 505.0f);  // centre cell (199, 50); the cells past x 199 are masked out anyway
    r.mask(8, 4);               // cell (203, 50): outside the map
    EXPECT_EQ(r.frame().size(), state_only + 6 * 4);
}

// One masked cell at a time around the map's edges (200 x 150 cells; the 15 outermost columns and
// rows are edge cells): its four sides in the ordinary colour, or six lines in the edge colour, or
// nothing for a cell past the last row.
TEST(RouteMapTerrain, EdgeCellsAndTheLastRow) {
    struct Case {
        const char* name;
        float x, z;
        std::uint32_t i, j;
        std::size_t ordinary, edge;
    };
    const Case cases[] = {
        {"column 15, the first inner one", 155.0f, 505.0f, 4, 4, 2 * 4, 0},
        {"column 14, an edge column", 145.0f, 505.0f, 4, 4, 0, 2 * 6},
        {"column 184, the last inner one", 1845.0f, 505.0f, 4, 4, 2 * 4, 0},
        {"row 149, the last row", 505.0f, 1495.0f, 4, 4, 0, 2 * 6},
        {"row 150, past the last row", 505.0f, 1495.0f, 4, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridRig r;
        const std::size_t state_only = r.frame().size();
        r.mask(c.i, c.j);
        r.origin(c.x, c.z);
        const std::vector<std::uint64_t> w = r.frame();
        EXPECT_EQ(GridRig::colour_words(w, kOrdinary), c.ordinary);
        EXPECT_EQ(GridRig::colour_words(w, kEdge), c.edge);
        EXPECT_EQ(w.size(), state_only + 2 * (c.ordinary + c.edge));
    }
}

TEST(RouteMapTerrain, QuadsAreRebuiltOnlyWhenTheCentreCellChanges) {
    GridRig r;
    r.mask(4, 4);
    (void)r.frame();
    EXPECT_EQ(r.view.boot().read_float(r.grid + 0x0), 500.5f) << "corner 0 x of cell 50, shrunk by 0.5";
    EXPECT_EQ(r.view.boot().read16(r.grid + tg::kCentreX), 50u);
    r.view.boot().write_float(r.grid + 0x0, 123.0f);
    r.origin(508.0f, 501.0f);  // the same cell
    (void)r.frame(1);
    EXPECT_EQ(r.view.boot().read_float(r.grid + 0x0), 123.0f);
    r.origin(511.0f, 501.0f);  // cell 51
    (void)r.frame(0);
    EXPECT_EQ(r.view.boot().read_float(r.grid + 0x0), 510.5f);
    EXPECT_EQ(r.view.boot().read_float(r.grid + 0x10), 519.5f);
    EXPECT_EQ(r.view.boot().read_float(r.grid + 0x28), 509.5f) << "corner 2 z";
}

// The camera turns height into depth: each line's ends stand 1 below their cell's corners, on
// flat ground and on the raised tile (3, 2).
TEST(RouteMapTerrain, LinesStandOneBelowTheCellsCorners) {
    for (const float at : {505.0f, 355.0f}) {
        SCOPED_TRACE(at);
        GridRig r;
        r.mask(4, 4);
        r.origin(at, at - 100.0f);
        const std::vector<std::uint64_t> w = r.frame();
        ASSERT_EQ(GridRig::colour_words(w, kOrdinary), 8u);
        // The ends of the lines 0-1, 1-2, 2-3 and 3-0: each vertex word follows its colour word.
        std::vector<std::int32_t> depths;
        for (std::size_t i = 0; i + 1 < w.size(); ++i)
            if ((w[i] & 0xFFFFFFFFu) == kOrdinary) depths.push_back(static_cast<std::int32_t>(w[i + 1] >> 32));
        ASSERT_EQ(depths.size(), 8u);
        const int corners[8] = {0, 1, 1, 2, 2, 3, 3, 0};
        for (std::size_t k = 0; k < 8; ++k) {
            const float y = r.view.boot().read_float(r.grid + 16 * static_cast<std::uint32_t>(corners[k]) + 4);
            EXPECT_EQ(depths[k], static_cast<std::int32_t>(y - 1.0f)) << k;
        }
    }
}

TEST(RouteMapTerrain, NoMapOrNoGridShownLeavesThePacketEmpty) {
    GridRig r;
    r.mask(4, 4);
    r.fe().route_map_terrain(r.grid, 0, 1, 0);
    EXPECT_EQ(r.view.boot().read32(r.packets[0] + 4), r.view.boot().read32(r.packets[0]));
    r.view.boot().write8(r.grid + tg::kShown, 0);
    r.fe().route_map_terrain(r.grid, r.map, 1, 1);
    EXPECT_EQ(r.view.boot().read32(r.packets[1] + 4), r.view.boot().read32(r.packets[1]));
    r.fe().route_map_terrain(0, r.map, 1, 1);
}

TEST(QueueMapPacket, StartOnLayer1Kind2Priority0) {
    GridRig r;
    r.fe().queue_map_packet(r.packets[1]);
    const std::vector<DrawQueueEntry> layer = DrawQueue::read_layer(r.view.boot(), 1);
    ASSERT_FALSE(layer.empty());
    EXPECT_EQ(layer.back().address, r.view.boot().read32(r.packets[1]));
    EXPECT_EQ(layer.back().kind, 2);
    EXPECT_EQ(layer.back().priority, 0);
}

}  // namespace
}  // namespace mr
