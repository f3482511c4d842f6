#pragma once
// A Game whose BootImage holds a small built map (20 x 15 tiles, tile (3, 2) of a raised type):
// what the terrain import of the front end's map view needs.

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/map_view.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/mission/boot/map_build.hpp"
#include "tests/support/route_focus_blocks.hpp"
#include "tests/unit/mission_boot/stage_rig.hpp"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace mr::test {

struct ViewRig {
    StageRig stage;
    explicit ViewRig(const StageMap& map = small_map()) : stage{StageFixture(map)} { map_build(stage.boot()); }
    Game& game() const { return *stage.game->game; }
    BootImage& boot() const { return stage.boot(); }

    static StageMap small_map() {
        StageMap map(20, 15);
        map.tile_types = {StageMapTileType::flat(0), StageMapTileType::flat(25)};
        map.tile(3, 2) = {1, 0, 100, {}};
        return map;
    }
};

// A PacketBuffer of n bytes on the game heap: start, write pointer, no open tag, capacity.
inline std::uint32_t packet_buffer(BootImage& b, std::uint32_t n) {
    const std::uint32_t p = b.alloc_zeroed(16 + n, 16, 9);
    b.write32(p + 0, p + 16);
    b.write32(p + 4, p + 16);
    b.write32(p + 12, n);
    return p;
}

// What a stand-in map_update saw and wrote.
struct UpdateLog {
    int runs = 0;
    float x = 0, z = 0;
    std::uint8_t header_byte = 0;
    std::array<std::uint32_t, 3> view_records{};  // the camera's blocks that map_update saw
};
inline constexpr std::uint32_t kWrittenWord = 0x1E00010;  // a word map_update writes

// The view's map_update: records the camera origin, the view's record addresses and a header byte
// it reads, writes a word and a header byte.
inline void record_map_update(Game& game, UpdateLog& log, std::uint32_t header_offset) {
    game.map_view().simulation->routines.map_update = [&log, header_offset](Simulation& sim) {
        ++log.runs;
        log.x = sim.read_float(SceneRenderer::kCameraOriginX);
        log.z = sim.read_float(SceneRenderer::kCameraOriginZ);
        log.header_byte = sim.world().terrain.map_header[header_offset];
        log.view_records = sim.view_records;
        sim.write32(kWrittenWord, 0xCAFEF00D);
        sim.world().terrain.map_header[header_offset + 1] = 0x77;
    };
}

// The ROUTE SETUP work area with its camera control record and focused record, and the route
// view's matrix, list and fog blocks.
struct FocusRig {
    ViewRig view;
    UpdateLog log;
    std::uint32_t work = 0, control = 0, focus = 0, cam = 0, matrices = 0, list = 0, fog = 0;

    FocusRig() {
        BootImage& b = view.boot();
        const RouteFocusBlocks blocks(b, 150.0f, 250.0f);
        work = blocks.work;
        control = blocks.control;
        focus = blocks.focus;
        cam = blocks.cam;
        matrices = blocks.matrices;
        list = blocks.list;
        fog = blocks.fog;
        b.write32(focus + route_ee::kFocusMapWord, 0x1234567F);
        b.write_float(route_view_ee::kDepthNear, 16.75f);
        record_map_update(view.game(), log, 0x40);
    }
    FrontEnd fe() const { return FrontEnd::over(view.boot(), &view.game()); }
};

// The test map (20 tiles wide; map header at `map`) and a map camera that puts world x and z on screen at 16 x and
// 16 z (1/16 pixel) with the height as depth; primitive offsets of 100 pixels, a 640 x 448 screen,
// depths 16 .. 65000.
struct MapCameraRig {
    ViewRig view;
    std::uint32_t map = 0, matrices = 0;

    MapCameraRig() {
        BootImage& b = view.boot();
        map = b.read32(route_ee::kMapHeaderWord);
        matrices = b.alloc_zeroed(576, 16, 7);
        const float m[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
        for (std::uint32_t i = 0; i < 16; ++i) b.write_float(matrices + 256 + 4 * i, m[i]);
        b.write32(route_view_ee::kMatrices, matrices);
        b.write32(kPrimOffsetX, 1600);
        b.write32(kPrimOffsetY, 1600);
        b.write32(kScreenWidth, 640);
        b.write32(kScreenLines, 448);
        b.write_float(route_view_ee::kDepthNear, 16.0f);
        b.write_float(kRectDepth, 65000.0f);
    }
    FrontEnd fe() const { return FrontEnd::over(view.boot(), &view.game()); }
    // The view the marker tests share: the map origin at (-200, -200), so that world x and z from
    // 100 to 739 and 547 lie on screen; the near depth -100, so that the ground does too; tile (0, 0)
    // and the raised tile (3, 2) placed.
    void markers_view() const {
        BootImage& b = view.boot();
        b.write_float(map + 0x0, -200.0f);
        b.write_float(map + 0x4, -200.0f);
        b.write_float(route_view_ee::kDepthNear, -100.0f);
        placed({0, 43});
    }
    void placed(const std::vector<std::uint16_t>& tiles) const {
        view.boot().write16(map + 0x1102, static_cast<std::uint32_t>(tiles.size()));
        for (std::size_t j = 0; j < tiles.size(); ++j) view.boot().write16(map + 0x2E74 + 2 * static_cast<std::uint32_t>(j), tiles[j]);
    }
};

// A marker's screen position (x, y in 1/16 pixel), -999 each for none, and the word of a source
// model that instance set-up copies into the instance (so an instance tells its source).
using ScreenPos = std::pair<std::int32_t, std::int32_t>;
inline constexpr ScreenPos kNoScreenPos{-999, -999};
inline constexpr std::uint32_t kSourceWord = 280;

// A waypoint of a test route: its cell, flag bit 0, direction and action kind (5 none).
struct RoutePoint {
    std::int16_t x, z;
    bool flagged = false;
    std::uint8_t direction = 0;
    std::uint8_t action = route_ee::kNoMarker;
};

// A route header (at `header`, or a new one) over a new 200-waypoint array; the header's address.
inline std::uint32_t write_route(BootImage& b, const std::vector<RoutePoint>& points, std::uint32_t header = 0) {
    if (header == 0) header = b.alloc_zeroed(16, 16, 65);
    const std::uint32_t array = b.alloc_zeroed(16 * 200, 16, 65);
    b.write32(header, array);
    b.write16(header + route_ee::kHeaderCount, static_cast<std::uint32_t>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::uint32_t p = array + 16 * static_cast<std::uint32_t>(i);
        b.write16(p + route_ee::kPointX, static_cast<std::uint16_t>(points[i].x));
        b.write16(p + route_ee::kPointZ, static_cast<std::uint16_t>(points[i].z));
        b.write8(p + route_ee::kPointDirection, points[i].direction);
        b.write8(p + route_ee::kPointMarker, points[i].action);
        b.write8(p + route_ee::kPointLink, 255);
        b.write16(p + route_ee::kPointFlags, points[i].flagged ? 0x8001 : 0x8000);
    }
    return header;
}

}  // namespace mr::test
