// The ROUTE SETUP map's drawing steps: the placed-tile test, the on-screen test through the map
// camera with its depth range, and one projected line.
#include "game/frontend/front_end.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "tests/unit/map_view/view_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mr {
namespace {

// Positions are in cells, ten to a tile side, and a tile's index is its row times 20 plus its
// column. Cell (15, 5) falls in tile 1, which is not in the list {0, 23}.
TEST(MapTilePlaced, OnlyTheTilesTheLastMapUpdatePlaced) {
    test::MapCameraRig r;
    r.placed({0, 23});
    const FrontEnd fe = r.fe();
    EXPECT_TRUE(fe.map_tile_placed(r.map, 5, 5));
    EXPECT_TRUE(fe.map_tile_placed(r.map, 35, 15)) << "tile 1 * 20 + 3";
    EXPECT_FALSE(fe.map_tile_placed(r.map, 15, 5));
    // A new list replaces the old one, so tile 0 no longer counts as placed.
    r.placed({});
    EXPECT_FALSE(fe.map_tile_placed(r.map, 5, 5));
}

TEST(MapPointOffscreen, ScreenEdgesAndTheDepthRange) {
    struct Case {
        const char* name;
        MapPoint p;
        bool off;
    };
    // With this rig the visible window is x 100 to 739 and z 100 to 547, both ends included, which
    // is 640 by 448 pixels. Depth comes from y, so the last two cases are inside the window and
    // fail on depth alone.
    const std::vector<Case> cases = {
        {"inside", {420, 500, 324}, false},
        {"left of the screen", {99, 500, 324}, true},
        {"on the left edge", {100, 500, 324}, false},
        {"on the top edge", {420, 500, 100}, false},
        {"above the screen", {420, 500, 99}, true},
        {"on the bottom edge", {420, 500, 547}, false},
        {"on the right edge", {739, 500, 324}, false},
        {"past the right edge", {740, 500, 324}, true},
        {"past the bottom edge", {420, 500, 548}, true},
        {"nearer than the near depth", {420, 10, 324}, true},
        {"farther than the far depth", {420, 70000, 324}, true},
    };
    test::MapCameraRig r;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t sx = 0, sy = 0, depth = 0;
        EXPECT_EQ(r.fe().map_point_offscreen(c.p, sx, sy, depth), c.off);
        // The outputs are filled in even for a point that is off screen. Positions are in
        // sixteenths of a pixel from the window's corner: x = 99 gives 1584 - 1600 = -16, and x =
        // 740 gives 10240, just past the last column.
        EXPECT_EQ(sx, static_cast<std::int32_t>(16 * c.p.x) - 1600);
        EXPECT_EQ(sy, static_cast<std::int32_t>(16 * c.p.z) - 1600);
        EXPECT_EQ(depth, static_cast<std::int32_t>(c.p.y));
    }
}

TEST(DrawMapLine, OneLineWhenBothEndsProjectOnScreen) {
    test::MapCameraRig r;
    BootImage& b = r.view.boot();
    const std::uint32_t p = test::packet_buffer(b, 512);
    prim_packet_begin(b, p, 0x49, false);
    // The word at p + 4 is the packet's write position. Reading it after the begin call leaves the
    // packet's opening words out of the 32 bytes checked below.
    const std::uint32_t before = b.read32(p + 4);
    const FrontEnd fe = r.fe();
    fe.draw_map_line(p, {200, 300, 150}, {-5, 300, 150}, 10, 20, 30, 128, r.matrices);
    EXPECT_EQ(b.read32(p + 4), before) << "an end off screen: nothing";
    fe.draw_map_line(p, {200, 300, 150}, {210, 400, 160}, 10, 20, 30, 128, r.matrices);
    ASSERT_EQ(b.read32(p + 4), before + 32);
    std::vector<std::uint64_t> words;
    for (std::uint32_t a = before; a < before + 32; a += 8) words.push_back(b.ee().read64(a));
    // Colour and end, twice: each end at its projected screen position (the packet puts back the
    // offsets taken off) with its depth.
    EXPECT_EQ(words[0] & 0xFFFFFFFFu, 10u | 20u << 8 | 30u << 16 | 128u << 24);
    EXPECT_EQ(words[2], words[0]);
    // Splits a position word into x (low 16 bits), y (next 16) and depth (high 32).
    const auto xyz = [](std::uint64_t w) { return std::vector<std::uint64_t>{w & 0xFFFF, (w >> 16) & 0xFFFF, w >> 32}; };
    EXPECT_EQ(xyz(words[1]), (std::vector<std::uint64_t>{16 * 200, 16 * 150, 300}));
    EXPECT_EQ(xyz(words[3]), (std::vector<std::uint64_t>{16 * 210, 16 * 160, 400}));
}

}  // namespace
}  // namespace mr
