// Route paths on the ROUTE SETUP map: the link rule, the cell line's direction codes, and the path
// cache with its rebuilt, cached, removed and cut-short segments, over the built test map.
#include "game/frontend/front_end.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "tests/unit/map_view/view_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mr {
namespace {

namespace pb = route_ee::path_block;

struct Waypoint {
    std::int16_t x, z;
    std::uint8_t link = 255;
};

// A route header with its waypoint array and a path block (every entry free), over the map.
struct PathRig {
    test::ViewRig view;
    std::uint32_t route = 0, points = 0, block = 0, map = 0;
    static constexpr std::uint32_t kGuard = 64;  // bytes after the block, which nothing may write

    PathRig() {
        BootImage& b = view.boot();
        route = b.alloc_zeroed(16, 16, 65);
        points = b.alloc_zeroed(16 * 200, 16, 65);
        b.write32(route, points);
        block = b.alloc_zeroed(pb::kSize + kGuard, 16, 65);
        for (std::uint32_t k = 0; k < pb::kEntryCapacity; ++k) b.write16(entry(k) + pb::kEntryOwner, 0xFFFF);
        for (std::uint32_t i = 0; i < kGuard; ++i) b.write8(block + pb::kSize + i, 0xEE);
        map = b.read32(route_ee::kMapHeaderWord);
    }
    FrontEnd fe() const { return FrontEnd::over(view.boot(), &view.game()); }
    EeView ee() const { return view.boot().ee(); }
    std::uint32_t entry(std::uint32_t k) const { return block + pb::kEntries + pb::kEntrySize * k; }
    void set_route(const std::vector<Waypoint>& w) const {
        ee().write16(route + route_ee::kHeaderCount, static_cast<std::uint32_t>(w.size()));
        for (std::size_t i = 0; i < w.size(); ++i) set_point(static_cast<std::uint32_t>(i), w[i]);
    }
    void set_point(std::uint32_t i, const Waypoint& w) const {
        ee().write16(points + 16 * i, static_cast<std::uint16_t>(w.x));
        ee().write16(points + 16 * i + 2, static_cast<std::uint16_t>(w.z));
        ee().write8(points + 16 * i + 9, w.link);
    }
    void rebuild(std::uint32_t i) const { ee().write8(block + pb::kRebuild + i, 1); }
    void rebuild_all() const {
        for (std::uint32_t i = 0; i < 200; ++i) rebuild(i);
    }
    std::int32_t path() const { return fe().route_map_path(block, map, route); }
    // The owners of the first n entries, and their cells.
    std::vector<int> owners(std::uint32_t n) const {
        std::vector<int> out;
        for (std::uint32_t k = 0; k < n; ++k) out.push_back(static_cast<std::int16_t>(ee().read16(entry(k) + pb::kEntryOwner)));
        return out;
    }
    std::vector<std::pair<int, int>> cells(std::uint32_t n) const {
        std::vector<std::pair<int, int>> out;
        for (std::uint32_t k = 0; k < n; ++k)
            out.emplace_back(static_cast<std::int16_t>(ee().read16(entry(k) + pb::kEntryX)),
                             static_cast<std::int16_t>(ee().read16(entry(k) + pb::kEntryZ)));
        return out;
    }
    std::uint8_t cut_short() const { return ee().read8(block + pb::kCutShort); }
    std::uint8_t rebuild_byte(std::uint32_t i) const { return ee().read8(block + pb::kRebuild + i); }
};

TEST(RouteLineCodes, CodesAndCapacity) {
    struct Case {
        const char* name;
        std::int16_t x0, z0, x1, z1, capacity;
        std::vector<int> codes;
        bool fits;
    };
    const std::vector<Case> cases = {
        {"(0,0) to (3,1): 1/3, 2/3 diagonal, then 0", 0, 0, 3, 1, 10, {6, 7, 6}, true},
        {"x falling, z falling", 3, 1, 0, 0, 10, {2, 3, 2}, true},
        {"z major, x growing", 0, 0, 1, 3, 10, {0, 7, 0}, true},
        {"z major falling, x falling", 0, 0, -1, -3, 10, {4, 3, 4}, true},
        {"a diagonal", 0, 0, 2, 2, 10, {7, 7}, true},
        {"exactly 0.5 is straight, then the diagonal", 0, 0, 2, 1, 10, {6, 7}, true},
        {"5 cells with capacity 3", 0, 0, 5, 0, 3, {6, 6, 6}, false},
        {"exactly the capacity fits", 0, 0, 3, 0, 3, {6, 6, 6}, true},
        {"no line", 4, 4, 4, 4, 10, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathRig r;
        const std::uint32_t buffer = r.block + pb::kCodes;
        for (std::uint32_t i = 0; i < 12; ++i) r.ee().write8(buffer + i, 0xAA);
        const std::uint32_t end = r.fe().route_line_codes(buffer, c.capacity, c.x0, c.z0, c.x1, c.z1);
        EXPECT_EQ(end, c.fits ? buffer + static_cast<std::uint32_t>(c.codes.size()) : 0u);
        std::vector<int> got;
        for (std::uint32_t i = 0; i < c.codes.size(); ++i) got.push_back(r.ee().read8(buffer + i));
        EXPECT_EQ(got, c.codes);
        EXPECT_EQ(r.ee().read8(buffer + static_cast<std::uint32_t>(c.codes.size())), 0xAA) << "nothing written past";
    }
}

TEST(RouteNextWaypoint, LinkRule) {
    PathRig r;
    r.set_route({{0, 0}, {1, 0, 7}, {2, 0, 250}, {3, 0}, {4, 0, 255}});
    const FrontEnd fe = r.fe();
    EXPECT_EQ(fe.route_next_waypoint(r.route, 0), 1);
    EXPECT_EQ(fe.route_next_waypoint(r.route, 1), 7) << "a link below 250 as it stands";
    EXPECT_EQ(fe.route_next_waypoint(r.route, 2), 3);
    EXPECT_EQ(fe.route_next_waypoint(r.route, 4), -1) << "255 on the last waypoint";
    EXPECT_EQ(fe.route_next_waypoint(r.route, -1), -1);
    EXPECT_EQ(fe.route_next_waypoint(r.route, 5), -1);
}

// The path's walk follows the same rule: 250 and above go on with the following waypoint.
TEST(RouteMapPath, ALinkOf250GoesOnWithTheFollowingWaypoint) {
    for (const std::uint8_t link : {std::uint8_t{250}, std::uint8_t{255}}) {
        SCOPED_TRACE(int{link});
        PathRig r;
        r.set_route({{0, 0}, {3, 0, link}, {3, 3}});
        r.rebuild_all();
        EXPECT_EQ(r.path(), 6);
        EXPECT_EQ(r.owners(7), (std::vector<int>{0, 0, 0, 1, 1, 1, -1}));
    }
}

TEST(RouteMapPath, BuildsSegmentsAndKeepsThemCached) {
    PathRig r;
    r.set_route({{0, 0}, {3, 1}, {3, 4}});
    r.rebuild_all();
    EXPECT_EQ(r.path(), 6);
    EXPECT_EQ(r.owners(7), (std::vector<int>{0, 0, 0, 1, 1, 1, -1}));
    EXPECT_EQ(r.cells(6), (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {3, 4}}));
    EXPECT_EQ(r.cut_short(), 0);
    EXPECT_EQ(r.rebuild_byte(0), 0);
    EXPECT_EQ(r.ee().read8(r.block + pb::kOnRoute + 2), 1);
    // The quad of a cell lies on it.
    EXPECT_EQ(r.ee().read_float(r.entry(0) + 0x0), 10.0f);
    EXPECT_EQ(r.ee().read_float(r.entry(0) + 0x8), 0.0f);

    // Unchanged: nothing is rebuilt (a cell marked in place stays).
    r.ee().write16(r.entry(4) + pb::kEntryX, 99);
    EXPECT_EQ(r.path(), 6);
    EXPECT_EQ(r.ee().read16(r.entry(4) + pb::kEntryX), 99u);

    // Waypoint 1 moves: its segment and waypoint 0's are rebuilt in place.
    r.set_point(1, {3, 0});
    r.rebuild(0);
    r.rebuild(1);
    EXPECT_EQ(r.path(), 7);
    EXPECT_EQ(r.owners(8), (std::vector<int>{0, 0, 0, 1, 1, 1, 1, -1}));
    EXPECT_EQ(r.cells(7), (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}}));
}

TEST(RouteMapPath, EdgeCases) {
    {
        SCOPED_TRACE("two waypoints on one cell: an empty segment");
        PathRig r;
        r.set_route({{2, 2}, {2, 2}, {4, 2}});
        r.rebuild_all();
        EXPECT_EQ(r.path(), 2);
        EXPECT_EQ(r.owners(3), (std::vector<int>{1, 1, -1}));
    }
    {
        SCOPED_TRACE("waypoint 2 links back to 0: walked 0, 1, 2 and stops");
        PathRig r;
        r.set_route({{0, 0}, {2, 0}, {2, 2, 0}});
        r.rebuild_all();
        EXPECT_EQ(r.path(), 6);
        EXPECT_EQ(r.owners(7), (std::vector<int>{0, 0, 1, 1, 2, 2, -1}));
        EXPECT_EQ(r.cells(6), (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 1}, {0, 0}}));
        EXPECT_EQ(r.ee().read8(r.block + pb::kOnRoute + 3), 0);
    }
    {
        SCOPED_TRACE("a waypoint leaves the route: its cells go, the later segments pack down");
        PathRig r;
        r.set_route({{0, 0}, {2, 0}, {4, 0}, {4, 3}});
        r.rebuild_all();
        EXPECT_EQ(r.path(), 7);
        r.set_point(0, {0, 0, 2});  // 0 goes straight to 2
        r.rebuild(0);
        EXPECT_EQ(r.path(), 7);
        EXPECT_EQ(r.owners(8), (std::vector<int>{0, 0, 0, 0, 2, 2, 2, -1}));
        EXPECT_EQ(r.cells(7), (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3}}));
        EXPECT_EQ(r.ee().read8(r.block + pb::kOnRoute + 1), 0);
    }
    {
        SCOPED_TRACE("the first segment grows past the room its cached successor leaves: cut short");
        PathRig r;
        r.set_route({{0, 0}, {500, 0}, {900, 0}});
        r.rebuild_all();
        EXPECT_EQ(r.path(), 900);
        EXPECT_EQ(r.cut_short(), 0);
        r.set_point(0, {-200, 0});  // 700 cells to waypoint 1; waypoint 1's 400 stay cached
        r.rebuild(0);
        EXPECT_EQ(r.path(), 999);
        EXPECT_EQ(r.cut_short(), 1);
        EXPECT_EQ(r.rebuild_byte(0), 1) << "the grown segment is tried again";
        EXPECT_EQ(r.rebuild_byte(1), 1);
        EXPECT_EQ(r.owners(1)[0], 0);
        EXPECT_EQ(static_cast<std::int16_t>(r.ee().read16(r.entry(699) + pb::kEntryOwner)), 0);
        EXPECT_EQ(static_cast<std::int16_t>(r.ee().read16(r.entry(700) + pb::kEntryOwner)), 1);
        EXPECT_EQ(static_cast<std::int16_t>(r.ee().read16(r.entry(998) + pb::kEntryOwner)), 1);
    }
    {
        SCOPED_TRACE("1,200 cells: 999 kept, cut short, the cut segment to be rebuilt");
        PathRig r;
        r.set_route({{0, 0}, {600, 0}, {1200, 0}});
        r.rebuild_all();
        EXPECT_EQ(r.path(), 999);
        EXPECT_EQ(r.cut_short(), 1);
        EXPECT_EQ(r.rebuild_byte(0), 0);
        EXPECT_EQ(r.rebuild_byte(1), 1);
        EXPECT_EQ(r.owners(1)[0], 0);
        EXPECT_EQ(static_cast<std::int16_t>(r.ee().read16(r.entry(998) + pb::kEntryOwner)), 1);
        EXPECT_EQ(static_cast<std::int16_t>(r.ee().read16(r.entry(999) + pb::kEntryOwner)), -1);
        EXPECT_EQ(r.cells(999).back(), (std::pair<int, int>{999, 0}));
        // The next frame tries the cut segment again, with the same result.
        EXPECT_EQ(r.path(), 999);
        EXPECT_EQ(r.rebuild_byte(1), 1);
    }
}

TEST(RouteMapPath, ALinkPastTheRouteEndsTheWalkAndWritesNothingPastTheBlock) {
    PathRig r;
    r.set_route({{0, 0}, {2, 0, 220}, {4, 0}, {6, 0}, {8, 0}});
    r.rebuild_all();
    EXPECT_EQ(r.fe().route_next_waypoint(r.route, 1), 220);
    const std::uint8_t shown = r.ee().read8(r.block + pb::kShown);
    EXPECT_EQ(r.path(), 2);
    EXPECT_EQ(r.owners(3), (std::vector<int>{0, 0, -1}));
    for (std::uint32_t i = 0; i < PathRig::kGuard; ++i) EXPECT_EQ(r.ee().read8(r.block + pb::kSize + i), 0xEE) << i;
    EXPECT_EQ(r.ee().read8(r.block + pb::kShown), shown);
    EXPECT_EQ(r.ee().read16(r.block + pb::kCount), 0u);
}

// The 64-bit words of a packet from its start to its write pointer.
std::vector<std::uint64_t> packet_words(EeView ee, std::uint32_t p) {
    std::vector<std::uint64_t> out;
    for (std::uint32_t a = ee.read32(p); a < ee.read32(p + 4); a += 8) out.push_back(ee.read64(a));
    return out;
}

// The route's two packets, the path shown at phase 0, a route of three cells (1..3, 0) on tile 0,
// and a camera that puts world (x, z) at screen (x + 2048, z + 2048) with a depth of the height
// + 100; returns the packets.
std::array<std::uint32_t, 2> prepare_drawing(const PathRig& r) {
    BootImage& b = r.view.boot();
    const std::array<std::uint32_t, 2> packets = {test::packet_buffer(b, 2048), test::packet_buffer(b, 2048)};
    b.write32(r.block + pb::kPackets, packets[0]);
    b.write32(r.block + pb::kPackets + 4, packets[1]);
    b.write8(r.block + pb::kShown, 1);
    b.write16(r.block + pb::kPhase, 0);
    r.set_route({{0, 0}, {3, 0}});
    r.rebuild_all();
    const std::uint32_t matrices = b.alloc_zeroed(576, 16, 7);
    const float m[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 2048, 2048, 100, 1};
    for (std::uint32_t i = 0; i < 16; ++i) b.write_float(matrices + 256 + 4 * i, m[i]);
    b.write32(route_view_ee::kMatrices, matrices);
    b.write_float(r.map + 0x0, 0.0f);
    b.write_float(r.map + 0x4, 0.0f);
    return packets;
}

TEST(RouteMapDrawPath, DrawsTheCellsOfPlacedTilesInTheRoutesColour) {
    PathRig r;
    BootImage& b = r.view.boot();
    const std::array<std::uint32_t, 2> packets = prepare_drawing(r);

    // Tile 0 not placed: the cells are counted, none drawn.
    b.write16(r.map + 0x1102, 0);
    r.fe().route_map_draw_path(r.block, r.map, r.route, 3, 4, 1, 0);
    EXPECT_EQ(b.read16(r.block + pb::kCount), 3u);
    const std::size_t empty = packet_words(r.ee(), packets[0]).size();
    EXPECT_EQ(b.read16(r.block + pb::kPhase), 31u) << "the phase moves back one cell a frame";
    EXPECT_EQ(r.ee().read64(b.read32(packets[0]) + 96), 0x7000Du) << "TEST_1 near";

    // Tile 0 placed: two triangles a cell, in the colour of route 3 while 4 is selected.
    b.write16(r.map + 0x1102, 1);
    b.write16(r.map + 0x2E74, 0);
    r.fe().route_map_draw_path(r.block, r.map, r.route, 3, 4, 0, 0);
    const std::vector<std::uint64_t> words = packet_words(r.ee(), packets[0]);
    EXPECT_EQ(words.size(), empty + 3 * 2 * 4);
    const std::uint64_t rgbaq = 198u | 96u << 8 | 0u << 16 | std::uint64_t{64} << 24 | std::uint64_t{0x3F800000} << 32;
    EXPECT_EQ(std::count(words.begin(), words.end(), rgbaq), 6);
    EXPECT_EQ(r.ee().read64(b.read32(packets[0]) + 96), 0x30003u) << "TEST_1 far";
    EXPECT_EQ(b.read32(packets[1] + 4), b.read32(packets[1])) << "the other parity's packet is untouched";

    // A path the display mode hides (its shown byte 0): the packet stays empty.
    b.write8(r.block + pb::kShown, 0);
    r.fe().route_map_draw_path(r.block, r.map, r.route, 3, 4, 0, 0);
    EXPECT_EQ(b.read32(packets[0] + 4), b.read32(packets[0]));
    b.write8(r.block + pb::kShown, 1);

    // No block, no waypoint array: the packet stays empty.
    b.write32(r.route, 0);
    r.fe().route_map_draw_path(r.block, r.map, r.route, 3, 4, 0, 0);
    EXPECT_EQ(b.read32(packets[0] + 4), b.read32(packets[0]));
    r.fe().route_map_draw_path(0, r.map, r.route, 3, 4, 0, 0);
}

// The colour of each cell: the selected route's colour waves through its three 32-byte tables,
// one entry further each cell from the block's phase (wrapping at 32); another route takes its
// three colour bytes times 128, held at 255; the alpha is 128 when the route's flag bit is set.
// Route indices count modulo 4.
TEST(RouteMapDrawPath, CellColoursOfTheSelectedAndTheOtherRoutes) {
    struct Rgba {
        std::uint32_t r, g, b, a;
    };
    struct Case {
        const char* name;
        std::uint8_t route_index, selected;
        std::array<Rgba, 3> cells;
    };
    const Case cases[] = {
        {"the selected route from phase 30", 1, 1, {{{130, 170, 90, 128}, {131, 169, 93, 128}, {100, 200, 0, 128}}}},
        {"another route, its bytes times 128 held at 255", 2, 0, {{{128, 255, 255, 0}, {128, 255, 255, 0}, {128, 255, 255, 0}}}},
        {"route index 5 takes route 1's bytes and flag", 5, 0, {{{0, 128, 255, 128}, {0, 128, 255, 128}, {0, 128, 255, 128}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathRig r;
        BootImage& b = r.view.boot();
        const std::array<std::uint32_t, 2> packets = prepare_drawing(r);
        b.write16(r.map + 0x1102, 1);
        b.write16(r.map + 0x2E74, 0);
        b.write16(r.block + pb::kPhase, 30);
        // Route 1's tables: red 100 + p, green 200 - p, blue 3 p; its alpha flag set.
        const std::uint32_t tables = b.alloc_zeroed(96, 16, 65);
        for (std::uint32_t p = 0; p < 32; ++p) {
            b.write8(tables + p, 100 + p);
            b.write8(tables + 32 + p, 200 - p);
            b.write8(tables + 64 + p, 3 * p);
        }
        for (std::uint32_t t = 0; t < 3; ++t) b.write32(0x371740 + 12 + 4 * t, tables + 32 * t);
        b.write8(0x371773 + 4, 0x81);
        r.ee().write_bytes(0x371770 + 4, std::vector<std::uint8_t>{0, 1, 2});
        r.ee().write_bytes(0x371770 + 8, std::vector<std::uint8_t>{1, 2, 3});
        b.write8(0x371773 + 8, 0x80);

        r.fe().route_map_draw_path(r.block, r.map, r.route, c.route_index, c.selected, 0, 0);
        const std::uint32_t start = b.read32(packets[0]);
        EXPECT_EQ(r.ee().read64(start + 32), 0x48u) << "ALPHA_1";
        EXPECT_EQ(r.ee().read64(start + 112), (std::uint64_t{b.read32(kZBufferFormat)} << 24) | 0x10000008Cull)
            << "ZBUF_1, depth writes masked";
        const std::vector<std::uint64_t> words = packet_words(r.ee(), packets[0]);
        const auto rgbaq = [](const Rgba& v) {
            return v.r | v.g << 8 | v.b << 16 | std::uint64_t{v.a} << 24 | std::uint64_t{0x3F800000} << 32;
        };
        std::vector<std::uint64_t> got, want;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if ((words[i] >> 32) != 0x3F800000u) continue;
            got.push_back(words[i]);
            // The triangle's three corners: the flat cells lie 1 below the ground at 0.
            for (std::size_t k = 1; k <= 3 && i + k < words.size(); ++k)
                EXPECT_EQ(static_cast<std::int32_t>(words[i + k] >> 32), 99) << i + k;
        }
        for (const Rgba& v : c.cells) want.insert(want.end(), 2, rgbaq(v));  // one colour a triangle
        EXPECT_EQ(got, want);
    }
}

}  // namespace
}  // namespace mr
