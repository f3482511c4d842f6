// The front end's map view: a cached EeRamView over the BootImage's EE RAM through which the map
// code reaches the terrain, the ground heights and map_update, and from which the display frame
// draws the ROUTE SETUP map.
#include "game/frontend/map_view.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/machine/ee_float.hpp"

#include <bit>
#include <cstring>
#include <utility>

namespace mr {

namespace {

// Keeps one simulation view over the front end's EE RAM, built on demand and reused until the RAM
// buffer moves or the view is dropped. The view has its own copy of the terrain header, so that
// copy is read in again before a map update or a draw. A map update runs with the camera origin
// moved to the wanted point, then its written pages and the header go back to EE RAM. Focusing the
// route map sets the matrices, runs that update and marks the scene shown, after which the display
// frame can fetch the view with its queued draw items.
constexpr float kGroundProbeHeight = 100.0f;

// The map camera: the route view's matrix, list and fog blocks.
void set_map_camera(EeRamView& v) { follow_route_view(*v.simulation, *v.ee_ram); }

}  // namespace

void refresh_map_header(EeRamView& view) {
    WorldTerrain& t = view.world->terrain;
    for (std::size_t i = 0; i < t.map_header.size(); ++i)
        t.map_header[i] = view.ee_ram->read8(static_cast<std::uint32_t>((t.map_header_address + i) & kEeAddressMask));
}

std::uint16_t settle_cell_quad(Simulation& sim, EeView ee, std::uint32_t quad, std::int32_t x, std::int32_t z) {
    // The query result's height (f32), kind (u16) and the low byte of its result word.
    constexpr std::uint32_t kHitHeight = 0x0, kHitKind = 0x4, kHitResult = 0x20;
    constexpr std::uint8_t kHitGround = 2;
    // Cells are 10 units on a side and the added 5 reaches the centre: cell 3 is queried at 35,
    // cell -1 at -5.
    sim.terrain_query(ee_add(static_cast<float>(10 * x), 5.0f), kGroundProbeHeight,
                      ee_add(static_cast<float>(10 * z), 5.0f), 0.0f, true, true);
    // With any other result the quad keeps the corner heights it had.
    if (sim.terrain_result[kHitResult] == kHitGround) {
        float height = 0;
        std::memcpy(&height, sim.terrain_result.data() + kHitHeight, 4);
        for (std::uint32_t c = 0; c < 4; ++c) ee.write_float(quad + route_ee::cell_quad::kCornerSize * c + 4, height);
    }
    // The kind is read and returned even when no ground was found, so a caller can't take it as a
    // sign that the quad was moved.
    std::uint16_t kind = 0;
    std::memcpy(&kind, sim.terrain_result.data() + kHitKind, 2);
    return kind;
}

MapViewCache& Game::map_view_cache() {
    if (!map_view_cache_) map_view_cache_ = std::make_unique<MapViewCache>();
    return *map_view_cache_;
}

EeRamView& Game::map_view() {
    MapViewCache& cache = map_view_cache();
    const std::uint8_t* const buffer = boot_->ee_ram.data();
    // The stamp is compared by address only: a new buffer forces a rebuild, while bytes changed
    // within the same buffer do not.
    if (cache.view && cache.stamp == buffer) return *cache.view;
    EeRamView built = EeRam::view(*this);  // on failure the cache stays as it was
    // The new view is in the cache before the old one is destroyed. References to the old view end
    // here, so fetch the view again rather than hold it across calls.
    std::unique_ptr<EeRamView> old = std::exchange(cache.view, std::make_unique<EeRamView>(std::move(built)));
    old.reset();
    cache.stamp = buffer;
    return *cache.view;
}

void Game::drop_map_view() {
    // Only the view and its stamp go; the queued draw items and the path search stay for the next
    // view.
    if (map_view_cache_) {
        map_view_cache_->view.reset();
        map_view_cache_->stamp = nullptr;
    }
}

EeRamView* Game::route_map_scene() {
    if (map_scene_.shown == 0) return nullptr;
    EeRamView& v = map_view();
    refresh_map_header(v);
    set_map_camera(v);
    v.simulation->view_record_draws = map_view_cache().draw_items;
    return &v;
}

void Game::map_update_at(float x, float z) {
    EeRamView& v = map_view();
    World& world = *v.world;
    Simulation& sim = *v.simulation;
    refresh_map_header(v);
    // Pages left from earlier would be copied back below over newer EE RAM, so the set must be
    // empty before anything writes through the simulation.
    world.pages.clear();
    set_map_camera(v);

    EeView ee = boot_->ee();
    // Whole pages are copied back, and one may hold the temporary origin, so the real one is kept
    // here and restored after the copy.
    const std::uint32_t kept_x = ee.read32(SceneRenderer::kCameraOriginX);
    const std::uint32_t kept_z = ee.read32(SceneRenderer::kCameraOriginZ);
    sim.write32(SceneRenderer::kCameraOriginX, std::bit_cast<std::uint32_t>(x));
    sim.write32(SceneRenderer::kCameraOriginZ, std::bit_cast<std::uint32_t>(z));
    // Without the routine a note is made once, and the copy back and the restore still run.
    if (sim.routines.map_update)
        sim.routines.map_update(sim);
    else
        note_once(hook_not_installed("map_update", "the map view's tiles are not updated"));

    // Every write map_update made lands in the front end's EE RAM.
    for (const auto& [page, bytes] : world.pages)
        ee.write_bytes(page & kEeAddressMask, std::span<const std::uint8_t>(bytes.data(), kWorldPageSize));
    // The header lives apart from the pages and is written after them, so its bytes win where the
    // two overlap.
    const WorldTerrain& t = world.terrain;
    for (std::size_t i = 0; i < t.map_header.size(); ++i)
        ee.write8(static_cast<std::uint32_t>((t.map_header_address + i) & kEeAddressMask), t.map_header[i]);
    world.pages.clear();
    ee.write32(SceneRenderer::kCameraOriginX, kept_x);
    ee.write32(SceneRenderer::kCameraOriginZ, kept_z);
}

float FrontEnd::map_ground_height(float x, float z) const {
    EeRamView& v = require_game("FrontEnd::map_ground_height").map_view();
    return v.simulation->ground_height_below(x, kGroundProbeHeight, z);
}

void FrontEnd::map_draw_item(std::uint32_t instance) const {
    constexpr std::int32_t kMarkerClass = 14;
    Simulation::DrawItem item;
    item.instance = instance;
    item.draw_class = kMarkerClass;
    require_game("FrontEnd::map_draw_item").map_view_cache().draw_items.push_back(item);
}

std::uint32_t FrontEnd::route_map_focus(std::uint32_t work) const {
    Game& g = require_game("FrontEnd::route_map_focus");
    const std::uint32_t control = ee.read32(work + route_ee::kWorkCameraControl);
    const std::uint32_t focus = ee.read32(work + route_ee::kWorkFocus);
    // The matrices must be built before the update, whose camera setup follows the route view.
    route_view_matrices(ee.read32(route_view_ee::kMatrices), ee.read32(control + route_ee::camera_control::kCamera));

    const float x = ee.read_float(focus + route_ee::kFocusX);
    const float z = ee.read_float(focus + route_ee::kFocusZ);
    g.map_update_at(x, z);
    g.map_scene() = {1, x, z};

    std::uint32_t value = 0;
    if (ee.read8(control + route_ee::camera_control::kZoom) != 0) {
        const EeFpuScope fpu;
        value = static_cast<std::uint32_t>(f2i_sat(ee.read_float(route_view_ee::kDepthNear)));
    } else {
        // The low four bits are cleared: 0x1237 becomes 0x1230.
        value = ee.read32(focus + route_ee::kFocusMapWord) & ~0xFu;
    }
    // Fetched after the update, since a reference taken before it could belong to a replaced view.
    Simulation& sim = *g.map_view().simulation;
    sim.map_value = value;
    sim.map_value_flag = 1;
    return value;
}

}  // namespace mr
