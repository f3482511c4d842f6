#pragma once
// A Game whose BootImage holds a small built map (20 x 15 tiles, tile (3, 2) of a raised type):
// what the terrain import of the front end's map view needs.

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/map_view.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/mission/boot/map_build.hpp"
#include "tests/unit/mission_boot/stage_rig.hpp"

#include <cstdint>

namespace mr::test {

struct ViewRig {
    StageRig stage{StageFixture(small_map())};
    ViewRig() { map_build(stage.boot()); }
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
};
inline constexpr std::uint32_t kWrittenWord = 0x1E00010;  // a word map_update writes

// The view's map_update: records the camera origin and a header byte it reads, writes a word and
// a header byte.
inline void record_map_update(Game& game, UpdateLog& log, std::uint32_t header_offset) {
    game.map_view().simulation->routines.map_update = [&log, header_offset](Simulation& sim) {
        ++log.runs;
        log.x = sim.read_float(SceneRenderer::kCameraOriginX);
        log.z = sim.read_float(SceneRenderer::kCameraOriginZ);
        log.header_byte = sim.world().terrain.map_header[header_offset];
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
        work = b.alloc_zeroed(0x1000, 16, 65);
        control = b.alloc_zeroed(0x90, 16, 65);
        focus = b.alloc_zeroed(0x60, 16, 65);
        cam = view.game().boot().alloc_zeroed(144, 16, 1);
        matrices = b.alloc_zeroed(576, 16, 7);
        list = b.alloc_zeroed(96, 16, 65);
        fog = b.alloc_zeroed(20, 16, 65);
        b.write32(route_view_ee::kMatrices, matrices);
        b.write32(route_view_ee::kList, list);
        b.write32(route_view_ee::kFog, fog);
        b.write32(work + route_ee::kWorkCameraControl, control);
        b.write32(work + route_ee::kWorkFocus, focus);
        b.write32(control + route_ee::camera_control::kCamera, cam);
        b.write_float(cam + route_view_ee::kCamNear, 1.0f);
        b.write_float(cam + route_view_ee::kCamFar, 65536.0f);
        b.write_float(cam + route_view_ee::kCamDirection + 8, 1.0f);
        b.write_float(cam + route_view_ee::kCamUp + 4, 1.0f);
        b.write_float(focus + route_ee::kFocusX, 150.0f);
        b.write_float(focus + route_ee::kFocusZ, 250.0f);
        b.write32(focus + route_ee::kFocusMapWord, 0x1234567F);
        b.write_float(route_view_ee::kDepthNear, 16.75f);
        record_map_update(view.game(), log, 0x40);
    }
    FrontEnd fe() const { return FrontEnd::over(view.boot(), &view.game()); }
};

}  // namespace mr::test
