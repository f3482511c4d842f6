// One front-end frame of the ROUTE SETUP map over its work area: the map scene reset and focused
// with the focused model drawn, packets filled by parity and queued on the next frame (and drawn
// by the 2D layer), the remaining path cells, the legend's fade under the cursor and the compass.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/map_view.hpp"
#include "game/frontend/map_window.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/gfx/gs_2d_layer.hpp"
#include "game/machine/frame_words.hpp"
#include "tests/unit/map_view/view_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace mr {
namespace {

namespace tg = route_ee::terrain_grid;
namespace pb = route_ee::path_block;
namespace mwf = map_window_field;

constexpr std::uint32_t kGridMask = 0x371670;
constexpr std::uint32_t kGridColours = 0x3A8FA8;

// The focus rig's work area with a route header table, the focused record's two instances, a
// terrain grid with every cell of the mask drawn, and the map header of the test map.
struct FrameRig {
    test::FocusRig focus;
    std::uint32_t headers = 0, grid = 0, grid_packets[2] = {}, plain = 0, selected = 0;

    FrameRig() {
        BootImage& b = boot();
        const std::uint32_t w = focus.work;
        headers = b.alloc_zeroed(64, 16, 65);
        b.write32(w + route_ee::kWorkHeaders, headers);
        b.write32(w + route_ee::kWorkMapHeader, b.read32(route_ee::kMapHeaderWord));
        plain = b.alloc_zeroed(328, 16, 65);
        selected = b.alloc_zeroed(328, 16, 65);
        b.write32(focus.focus + route_ee::kFocusInstance, plain);
        b.write32(focus.focus + route_ee::kFocusWaypointInstance, selected);
        grid = b.alloc_zeroed(tg::kSize, 16, 65);
        for (std::uint32_t p = 0; p < 2; ++p) {
            grid_packets[p] = test::packet_buffer(b, 16384);
            b.write32(grid + tg::kPackets + 4 * p, grid_packets[p]);
        }
        b.write8(grid + tg::kShown, 1);
        b.write32(w + route_ee::kWorkGrid, grid);
        for (std::uint32_t k = 0; k < 81; ++k) b.write8(kGridMask + k, 1);
        for (std::uint32_t k = 0; k < 8; ++k) b.write8(kGridColours + k, static_cast<std::uint8_t>(0x40 + k));
        b.write16(route_ee::kSelectedWaypoint, 0xFFFF);
        // The map camera looks straight down from 300 above the map origin onto the screen's
        // centre, so the grid's cells project on screen.
        const std::uint32_t cam = focus.cam;
        b.write_float(route_view_ee::kProjection0, 200.0f);
        b.write_float(kRectDepth, 65000.0f);
        b.write_float(cam + route_view_ee::kCamCentreX, 2048.0f);
        b.write_float(cam + route_view_ee::kCamCentreY, 2048.0f);
        const float eye[3] = {0, 300, 0}, dir[3] = {0, -1, 0}, up[3] = {0, 0, 1};
        for (std::uint32_t k = 0; k < 3; ++k) {
            b.write_float(cam + route_view_ee::kCamEye + 4 * k, eye[k]);
            b.write_float(cam + route_view_ee::kCamDirection + 4 * k, dir[k]);
            b.write_float(cam + route_view_ee::kCamUp + 4 * k, up[k]);
        }
    }
    BootImage& boot() const { return focus.view.boot(); }
    Game& game() const { return focus.view.game(); }
    FrontEnd fe() const { return focus.fe(); }
    void frame(std::uint8_t parity) const {
        boot().write8(kEeFrameParity, parity);
        fe().draw_queue_clear();
        fe().route_map_frame(focus.work);
    }
    std::vector<DrawQueueEntry> queued() const { return DrawQueue::read_layer(boot(), 1); }
    // Lines in a packet: each line's two colour words, in the ordinary or the edge colour.
    std::size_t lines(std::uint32_t packet) const {
        std::size_t n = 0;
        for (std::uint32_t a = boot().read32(packet); a < boot().read32(packet + 4); a += 8) {
            const std::uint32_t c = static_cast<std::uint32_t>(boot().ee().read64(a));
            if (c == 0x43424140u || c == 0x47464544u) ++n;
        }
        return n / 2;
    }
};

// A path block in `slot` whose packet holds what was written last frame: a draw starts the packet
// over (its write position back at its start). Returns the packet.
std::uint32_t stale_path_block(BootImage& b, std::uint32_t slot) {
    const std::uint32_t block = b.alloc_zeroed(pb::kSize, 16, 65);
    const std::uint32_t packet = test::packet_buffer(b, 512);
    b.write32(packet + 4, b.read32(packet) + 64);  // something written last frame
    b.write32(block + pb::kPackets, packet);
    b.write32(block + pb::kPackets + 4, test::packet_buffer(b, 512));
    b.write32(slot, block);
    return packet;
}

TEST(RouteMapFrame, ResetsAndFocusesTheSceneWithTheFocusedModel) {
    for (const bool waypoint : {false, true}) {
        SCOPED_TRACE(waypoint);
        FrameRig r;
        Game& g = r.game();
        g.map_scene() = {1, 1.0f, 2.0f};
        Simulation::DrawItem stale;
        stale.instance = 0x123450;
        g.map_view_cache().draw_items = {stale};
        r.boot().write16(route_ee::kSelectedWaypoint, waypoint ? 3 : 0xFFFF);
        r.frame(0);
        EXPECT_EQ(r.focus.log.runs, 1) << "one map_update at the focused record";
        EXPECT_EQ(g.map_scene().shown, 1);
        EXPECT_EQ(g.map_scene().origin_x, 150.0f);
        EXPECT_EQ(g.map_scene().origin_z, 250.0f);
        EeRamView* v = g.route_map_scene();
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->simulation->view_record_draws.size(), 1u) << "the stale item is gone";
        EXPECT_EQ(v->simulation->view_record_draws[0].instance, waypoint ? r.selected : r.plain);
        EXPECT_EQ(v->simulation->view_record_draws[0].draw_class, 14);
    }
}

TEST(RouteMapFrame, PacketsOfOneParityAreQueuedOnTheNextFrameAndDrawn) {
    FrameRig r;
    r.frame(0);
    const std::size_t drawn = r.lines(r.grid_packets[0]);
    ASSERT_GT(drawn, 0u) << "cells of the grid lie on screen";
    // Parity 1's packet was never filled: nothing of the grid is queued yet.
    const std::uint32_t start0 = r.boot().read32(r.grid_packets[0]);
    for (const DrawQueueEntry& e : r.queued()) EXPECT_NE(e.address, start0);

    r.frame(1);
    const std::vector<DrawQueueEntry> q = r.queued();
    const auto it = std::find_if(q.begin(), q.end(), [&](const DrawQueueEntry& e) { return e.address == start0; });
    ASSERT_NE(it, q.end());
    EXPECT_EQ(it->kind, kDrawPackets);
    EXPECT_EQ(it->priority, 0);
    EXPECT_EQ(r.lines(r.grid_packets[0]), drawn) << "parity 1 filled its own packet";

    Gs2dLayer layer(r.game().gs_memory());
    layer.build_frame(r.game());
    // Each line becomes two triangles in its colour.
    const auto in_grid_colour = [](const LayerPrim& p) {
        return p.v[0].r >= 0x40 && p.v[0].r <= 0x44 && p.v[0].g == p.v[0].r + 1 && p.v[0].b == p.v[0].r + 2;
    };
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(layer.prims.begin(), layer.prims.end(), in_grid_colour)), 2 * drawn);
}

TEST(RouteMapFrame, RemainingPathCellsOfTheSelectedRoute) {
    struct Case {
        const char* name;
        bool block;
        std::uint8_t cut;
        std::int16_t count, left;
    };
    const Case cases[] = {
        {"300 cells in use", true, 0, 300, 699},
        {"cut short", true, 1, 300, -1},
        {"no path block: left as it was", false, 0, 0, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRig r;
        r.boot().write16(route_ee::kFreePathCells, 77);
        if (c.block) {
            const std::uint32_t block = r.boot().alloc_zeroed(pb::kSize, 16, 65);
            r.boot().write16(block + pb::kCount, static_cast<std::uint16_t>(c.count));
            r.boot().write8(block + pb::kCutShort, c.cut);
            r.boot().write32(r.focus.work + route_ee::kWorkPathBlock, block);
        }
        r.frame(0);
        EXPECT_EQ(static_cast<std::int16_t>(r.boot().read16(route_ee::kFreePathCells)), c.left);
    }
}

// A camera closer than 600 draws the map's lines with the depth test on, a farther one without.
TEST(RouteMapFrame, TheCameraDistanceChoosesTheDepthTest) {
    struct Case {
        float distance;
        std::uint64_t test;
    };
    for (const Case c : {Case{-500.0f, 0x7000D}, Case{-700.0f, 0x30003}}) {
        SCOPED_TRACE(c.distance);
        FrameRig r;
        r.boot().write_float(r.focus.cam + route_view_ee::kCamDistance, c.distance);
        r.frame(0);
        EXPECT_EQ(r.boot().ee().read64(r.boot().read32(r.grid_packets[0]) + 96), c.test);
    }
}

// The paths drawn each frame: in the deployment scene's variant (1) those of the squads in the
// work area's squad list, otherwise squads 0 .. count - 1. A drawn path rewinds its packet of the
// frame's parity.
TEST(RouteMapFrame, PathsOfTheListedSquadsAreDrawn) {
    struct Case {
        std::uint8_t variant;
        std::vector<std::uint8_t> squads;
        std::vector<bool> drawn;  // squads 0, 1, 2
    };
    for (const Case& c : {Case{1, {2}, {false, false, true}}, Case{1, {1, 0}, {true, true, false}},
                          Case{0, {2, 2}, {true, true, false}}}) {
        SCOPED_TRACE(::testing::Message() << int{c.variant} << " " << c.squads.size());
        FrameRig r;
        BootImage& b = r.boot();
        const std::uint32_t w = r.focus.work;
        b.write8(w + route_ee::kWorkVariant, c.variant);
        b.write16(w + route_ee::kWorkSquadCount, static_cast<std::uint16_t>(c.squads.size()));
        for (std::uint32_t i = 0; i < c.squads.size(); ++i) b.write8(w + route_ee::kWorkSquads + i, c.squads[i]);
        std::uint32_t packets[3] = {};
        for (std::uint32_t u = 0; u < 3; ++u) packets[u] = stale_path_block(b, w + route_ee::kWorkPathBlocks + 4 * u);
        r.frame(0);
        for (std::uint32_t u = 0; u < 3; ++u)
            EXPECT_EQ(b.read32(packets[u] + 4) == b.read32(packets[u]), c.drawn[u]) << u;
    }
}

// The first variant also draws the other routes: as many path blocks from +0xE10 as the other
// routes' count says; no other variant draws them.
TEST(RouteMapFrame, TheFirstVariantDrawsTheOtherRoutes) {
    struct Case {
        std::uint8_t variant;
        std::int16_t count;
        std::vector<bool> drawn;  // other routes 0, 1, 2
    };
    for (const Case& c : {Case{1, 2, {true, true, false}}, Case{1, 0, {false, false, false}},
                          Case{2, 2, {false, false, false}}, Case{0, 3, {false, false, false}}}) {
        SCOPED_TRACE(::testing::Message() << "variant " << int{c.variant} << ", " << c.count << " other routes");
        FrameRig r;
        BootImage& b = r.boot();
        const std::uint32_t w = r.focus.work;
        b.write8(w + route_ee::kWorkVariant, c.variant);
        b.write16(map_window_ee::kExtraCount, static_cast<std::uint16_t>(c.count));
        std::uint32_t packets[3] = {};
        for (std::uint32_t i = 0; i < 3; ++i) packets[i] = stale_path_block(b, w + route_ee::kWorkOtherPaths + 4 * i);
        r.frame(0);
        for (std::uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(b.read32(packets[i] + 4) == b.read32(packets[i]), c.drawn[i]) << i;
    }
}

// The first variant's overlays: a map window whose cursor and kind are set per case, legends of
// 100 x 50 pixels, a compass, and the compass angle factor 1.0.
struct OverlayRig : FrameRig {
    std::uint32_t window = 0, legend_sets[2] = {}, legend_sprites[2] = {}, compass = 0, compass_set = 0, compass_frame = 0;

    OverlayRig() {
        BootImage& b = boot();
        const std::uint32_t w = focus.work;
        b.write8(w + route_ee::kWorkVariant, 1);
        window = b.alloc_zeroed(3000, 16, 65);
        b.write32(w + route_ee::kWorkMapWindow, window);
        for (std::uint32_t k = 0; k < 2; ++k) {
            legend_sets[k] = named_set(0xE000 + 0x100 * k);
            legend_sprites[k] = b.alloc_zeroed(56, 16, 65);
            b.write16(legend_sprites[k] + kSpriteWidth, 100);
            b.write16(legend_sprites[k] + kSpriteHeight, 50);
            b.write32(w + route_ee::kWorkLegendSets + 4 * k, legend_sets[k]);
            b.write32(w + route_ee::kWorkLegendSprites + 4 * k, legend_sprites[k]);
        }
        b.write16(w + route_ee::kWorkLegendAlpha, 128);
        compass = b.alloc_zeroed(56, 16, 65);
        compass_set = named_set(0xF000);
        compass_frame = b.alloc_zeroed(16, 16, 65);
        b.write32(compass_frame, 0xF100);
        b.write32(w + route_ee::kWorkCompassSprite, compass);
        b.write32(w + route_ee::kWorkCompassSet, compass_set);
        b.write32(w + route_ee::kWorkCompassFrame, compass_frame);
        b.ee().write64(route_ee::kCompassFactor, std::bit_cast<std::uint64_t>(1.0));
        cursor(0, 0);
    }
    std::uint32_t named_set(std::uint32_t word) const {
        const std::uint32_t s = boot().alloc_zeroed(48, 16, 65);
        boot().write32(s + 4, word);
        return s;
    }
    void cursor(std::int16_t x, std::int16_t y) const {
        boot().write16(window + mwf::kMarkerScreenX, static_cast<std::uint16_t>(x));
        boot().write16(window + mwf::kMarkerScreenY, static_cast<std::uint16_t>(y));
    }
    std::int16_t alpha() const { return static_cast<std::int16_t>(boot().read16(focus.work + route_ee::kWorkLegendAlpha)); }
    // The window in state `state` on screen: its packets and sprites, a 100 x 100 picture filling a
    // 100 x 100 panel centred at (550, 150), and the position marker at (20, 20) on the picture,
    // so that the cursor the window's drawing leaves is (520, 120).
    void show_window(std::uint8_t state) const {
        BootImage& b = boot();
        for (const std::uint32_t field : {mwf::kBackground, mwf::kFrame, mwf::kGsState, mwf::kLines, mwf::kLinesSelected,
                                          mwf::kSquares, mwf::kSquaresSelected})
            b.write32(window + field, test::packet_buffer(b, 512));
        const std::uint32_t picture = b.alloc_zeroed(56, 16, 65);
        b.write16(picture + kSpriteWidth, 100);
        b.write16(picture + kSpriteHeight, 100);
        b.write32(window + mwf::kMapSprite, picture);
        b.write32(window + mwf::kPositionSprite, b.alloc_zeroed(56, 16, 65));
        b.write16(window + mwf::kWidth, 100);
        b.write16(window + mwf::kHeight, 100);
        b.write16(window + mwf::kCentreY, 150);
        b.write_float(window + mwf::kCurrentX, 550.0f);
        b.write_float(window + mwf::kMarkerX, 20.0f * 16);
        b.write_float(window + mwf::kMarkerY, 20.0f * 16);
        b.write8(window + mwf::kState, state);
    }
};

TEST(RouteMapFrame, TheLegendFadesUnderTheCursorWithinItsRange) {
    OverlayRig r;
    struct Step {
        std::int16_t x, y;
        std::int16_t alpha;
    };
    // The legend spans x 494..593 and y 99..148.
    const Step steps[] = {
        {500, 120, 124}, {593, 148, 120}, {494, 99, 116}, {594, 120, 120}, {500, 149, 124}, {493, 120, 128}, {0, 0, 128},
        {500, 98, 128},
    };
    for (const Step& s : steps) {
        r.cursor(s.x, s.y);
        r.frame(0);
        EXPECT_EQ(r.alpha(), s.alpha) << s.x << ", " << s.y;
        EXPECT_EQ(r.boot().read8(r.legend_sprites[0] + kSpriteAlpha), s.alpha);
    }
    r.cursor(500, 120);
    for (int f = 0; f < 20; ++f) r.frame(0);
    EXPECT_EQ(r.alpha(), 64);
    const std::vector<DrawQueueEntry> q = r.queued();
    const auto has = [&](std::uint32_t a, std::uint8_t kind, std::uint16_t prio) {
        return std::any_of(q.begin(), q.end(), [&](const DrawQueueEntry& e) { return e.address == a && e.kind == kind && e.priority == prio; });
    };
    EXPECT_TRUE(has(0xE000, kDrawPackets, 0x8000));
    EXPECT_TRUE(has(r.legend_sprites[0], kDrawSprite, 0x8000));
    EXPECT_FALSE(has(r.legend_sprites[1], kDrawSprite, 0x8000));
}

// Map window states 2 (shown) and 4 (sliding out) take the second legend (set and sprite), every
// other state the first; the cursor test uses the chosen sprite's own size.
TEST(RouteMapFrame, TheMapWindowsKindChoosesTheLegend) {
    struct Case {
        std::uint8_t kind;
        int legend;
        std::int16_t alpha;  // after one frame from 128 with the cursor at (520, 120)
    };
    const Case cases[] = {{0, 0, 124}, {1, 0, 124}, {2, 1, 128}, {3, 0, 124}, {4, 1, 128}, {5, 0, 124}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        OverlayRig r;
        // The second legend is 20 x 10 pixels: x 494..513, so the cursor at x 520 is off it.
        r.boot().write16(r.legend_sprites[1] + kSpriteWidth, 20);
        r.boot().write16(r.legend_sprites[1] + kSpriteHeight, 10);
        if (c.kind != mwf::kHidden)
            r.show_window(c.kind);
        else
            r.cursor(520, 120);
        r.boot().write8(r.legend_sprites[0] + kSpriteAlpha, 7);
        r.boot().write8(r.legend_sprites[1] + kSpriteAlpha, 7);
        r.frame(0);
        ASSERT_EQ(r.boot().read16(r.window + mwf::kMarkerScreenX), 520u);
        ASSERT_EQ(r.boot().read16(r.window + mwf::kMarkerScreenY), 120u);
        EXPECT_EQ(r.alpha(), c.alpha);
        const auto chosen = static_cast<std::size_t>(c.legend), other = 1 - chosen;
        EXPECT_EQ(r.boot().read8(r.legend_sprites[chosen] + kSpriteAlpha), static_cast<std::uint32_t>(c.alpha));
        EXPECT_EQ(r.boot().read8(r.legend_sprites[other] + kSpriteAlpha), 7u);
        std::vector<std::uint32_t> legend;
        for (const DrawQueueEntry& e : r.queued())
            if (e.priority == 0x8000) legend.push_back(e.address);
        EXPECT_EQ(legend, (std::vector<std::uint32_t>{0xE000u + 0x100u * static_cast<std::uint32_t>(chosen), r.legend_sprites[chosen]}));
    }
}

TEST(RouteMapFrame, TheCompassTurnsAgainstTheYaw) {
    struct Case {
        float yaw, angle;
    };
    const Case cases[] = {{30.0f, 330.0f}, {-30.0f, 30.0f}, {0.0f, 0.0f}, {400.0f, 320.0f}, {-370.0f, 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        OverlayRig r;
        r.boot().write_float(r.focus.cam + route_view_ee::kCamYaw, c.yaw);
        r.frame(0);
        EXPECT_EQ(r.boot().read_float(r.compass + kSpriteAngle), c.angle);
        const std::vector<DrawQueueEntry> q = r.queued();
        const std::vector<std::uint32_t> want = {0xF100, 0xF000, r.compass};
        std::vector<std::uint32_t> got;
        for (const DrawQueueEntry& e : q)
            if (e.priority == 70) got.push_back(e.address);
        EXPECT_EQ(got, want);
    }
}

TEST(RouteMapFrame, NoLegendOrCompassOutsideTheFirstVariantOrWhileTheButtonIsHeld) {
    for (const int which : {0, 1}) {
        OverlayRig r;
        if (which == 0)
            r.boot().write8(r.focus.work + route_ee::kWorkVariant, 2);
        else
            r.boot().write16(0x266308, 0x400);
        r.cursor(500, 120);
        r.frame(0);
        EXPECT_EQ(r.alpha(), 128) << which;
        for (const DrawQueueEntry& e : r.queued()) {
            EXPECT_NE(e.address, r.compass) << which;
            EXPECT_NE(e.address, r.legend_sprites[0]) << which;
        }
    }
}

}  // namespace
}  // namespace mr
