/*
 * Draws one displayed frame. render_display_frame pushes the display options, begins the device's
 * frame and takes the mission path or the front-end path; both end in finish_frame when there is a
 * device, and otherwise stop once the frame image and CPU time are set. A frame task works beside
 * this code, so the game's layers are read after join_frame_task. widen_fov stands apart from the
 * drawing: it runs the mission scene's tick, under a temporarily changed projection matrix when
 * the field of view is not the default.
 */
#include "game/host/display_frame.hpp"

#include "game/frontend/route_view.hpp"

#include "game/frontend/ee_ram_view.hpp"
#include "game/frontend/game.hpp"
#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/software_rasterizer.hpp"
#include "game/host/app_state.hpp"
#include "game/host/frame_task.hpp"
#include "game/machine/simulation.hpp"
#include "game/pc/display_settings.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <span>

namespace mr {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kDefaultFov = 64;
constexpr double kHalfDefaultFov = 0.5585053606381849;  // 32 degrees in radians
constexpr float kScreenCentre = 2048.0f;                // the GS screen centre the projection aims at

double millis_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The mission modes in which the view is the field and the field of view applies.
bool field_view_mode(std::uint8_t mode) { return mode >= 3 && mode <= 19; }

bool shows_route_map(AppState& app) { return app.game && app.game->map_scene().shown != 0; }

// The game frame's layer split at its background count: the items drawn under the 3D scene, and
// the rest.
struct LayerSlices {
    std::span<const LayerPrim> under;
    std::span<const LayerPrim> over;
};
LayerSlices split_layer(const Gs2dLayer& layer) {
    const std::span<const LayerPrim> all(layer.prims);
    // The background count is capped at the number of items, since first and subspan must stay
    // inside the span: a count of 10 over 6 items puts all 6 under the scene and none over it.
    const std::size_t split =
        static_cast<std::size_t>(std::min<std::uint64_t>(layer.background_count, all.size()));
    return {all.first(split), all.subspan(split)};
}

// Just the items are sliced; both slices pass the layer's full texture list and raster records.
void draw_game_layer(DisplayDevice& d3d, const Gs2dLayer& layer, std::span<const LayerPrim> prims,
                     const GsContext& context, bool first_slice) {
    d3d.draw_layer(prims, layer.textures, context, false, &layer.raster_records, first_slice);
}

// The end of a Direct3D 11 frame: the overlay, the CPU time, the presents and the GPU time.
void finish_frame(AppState& app, DisplayDevice& d3d, ClientSize client, Clock::time_point start) {
    // A window with no client area reports 0, while the overlay needs at least 1 in each
    // direction.
    d3d.render_overlay(std::max(client.width, 1), std::max(client.height, 1));
    // Taken before the presents, so time spent waiting for the display is not counted as CPU time.
    app.cpu_millis = millis_since(start);
    for (int i = 0; i < std::max(app.presents_per_frame, 1); ++i) d3d.present(app.sync_interval);
    app.gpu_millis = d3d.gpu_frame_millis();
}

void render_mission_frame(AppState& app, float factor, Clock::time_point start) {
    SceneRenderer& scene = *app.mission_scene;
    Simulation& sim = *app.mission_sim;
    // The first collection reads the mission's memory: the frame-build task must be done with it.
    if (!scene.current()) join_frame_task(app);

    // The fog colour doubles as the background. Red is the lowest byte: 0x804020 clears to red
    // 0x20, green 0x40, blue 0x80.
    const std::uint32_t background = sim.read32(route_view_ee::kFogColour) & 0xFFFFFFu;
    make_rgba_image(app.frame_image, kFrameWidth, kFrameHeight, background | 0xFF000000u);

    scene.free_camera = false;
    scene.origin_x = sim.read_float(SceneRenderer::kCameraOriginX);
    scene.origin_z = sim.read_float(SceneRenderer::kCameraOriginZ);
    SceneStats stats;
    // A scene that is not current is collected from the mission's memory; a current one is redrawn
    // at the given factor, or at 1 when interpolation is off, so the caller's factor then has no
    // effect.
    if (!scene.current())
        scene.collect_and_render(stats, sim, *app.mission_world, &app.frame_image, {});
    else
        scene.render_interpolated(stats, app.interpolation ? factor : 1.0f, &app.frame_image);

    DisplayDevice* d3d = app.d3d11.get();
    if (!d3d) {
        app.cpu_millis = millis_since(start);
        return;
    }
    const ClientSize client = d3d->client_size();
    d3d->clear(static_cast<std::uint8_t>(background), static_cast<std::uint8_t>(background >> 8),
               static_cast<std::uint8_t>(background >> 16));
    const bool capture = sim.capture != 0;
    const bool show_captured = sim.show_captured != 0;
    join_frame_task(app);

    const GsContext& context = scene.gs_context();
    const Gs2dLayer* layer = app.game_layer.get();
    LayerSlices slices;
    if (layer) {
        slices = split_layer(*layer);
        draw_game_layer(*d3d, *layer, slices.under, context, true);
    }
    // The captured picture replaces the 3D scene, the mission layer and the glare. When
    // draw_captured returns false, the scene is drawn after all, so the frame is not left without
    // a picture.
    if (!(show_captured && d3d->draw_captured())) {
        d3d->draw_scene(scene.frame_triangles(), scene.triangle_textures(), context, scene.draw_order());
        if (app.mission_layer)
            d3d->draw_layer(app.mission_layer->prims, app.mission_layer->textures, context, true, nullptr,
                            false);
        const Simulation::GlareParams glare = sim.glare_params();
        if (glare.enabled) d3d->draw_glare(glare.strength, glare.red, glare.green, glare.blue, glare.alpha);
    }
    if (layer) draw_game_layer(*d3d, *layer, slices.over, context, false);
    const std::int64_t tick = static_cast<std::int64_t>(app.tick_count);
    // One tick can be displayed in several frames, and capture_tick lets just the first of them
    // capture. The capture comes after the game layer's upper slice and before finish_frame draws
    // the PC overlay, which therefore stays out of it.
    if (capture && app.capture_tick != tick) {
        d3d->capture();
        app.capture_tick = tick;
    }
    finish_frame(app, *d3d, client, start);
}

// The ROUTE SETUP map's scene from the Game's map view, between the game layer's background
// slice and the rest of the layer.
void draw_route_map(AppState& app, DisplayDevice& d3d, EeRamView& view) {
    // Made on first use and kept in app for later frames. The caller has already checked that
    // cda_archive is there, as it is dereferenced here.
    if (!app.route_scene) app.route_scene = std::make_unique<SceneRenderer>(*app.cda_archive);
    SceneRenderer& scene = *app.route_scene;
    scene.software_path = false;
    scene.set_world(view.ee_ram.get(), view.gs_memory.get());
    scene.free_camera = true;
    scene.map_view = true;
    const MapScene& map = app.game->map_scene();
    scene.origin_x = map.origin_x;
    scene.origin_z = map.origin_z;
    scene.extra_width = wide_side(app);
    SceneStats stats;
    scene.collect_and_render(stats, *view.simulation, *view.world, &app.frame_image, {});

    const GsContext& context = scene.gs_context();
    const Gs2dLayer* layer = app.game_layer.get();
    LayerSlices slices;
    if (layer) {
        slices = split_layer(*layer);
        draw_game_layer(d3d, *layer, slices.under, context, false);
    }
    d3d.draw_scene(scene.frame_triangles(), scene.triangle_textures(), context, scene.draw_order());
    if (layer) draw_game_layer(d3d, *layer, slices.over, context, false);
}

void render_front_end_frame(AppState& app, Clock::time_point start) {
    make_rgba_image(app.frame_image, kFrameWidth, kFrameHeight, 0xFF000000u);
    DisplayDevice* d3d = app.d3d11.get();
    if (!d3d) {
        app.cpu_millis = millis_since(start);
        return;
    }
    const ClientSize client = d3d->client_size();
    d3d->clear(0, 0, 0);
    join_frame_task(app);
    // Without a route map view or the archive, the game layer is drawn whole, with no split, since
    // no 3D scene goes between its slices.
    if (EeRamView* view = app.game ? app.game->route_map_scene() : nullptr; view && app.cda_archive) {
        draw_route_map(app, *d3d, *view);
    } else if (const Gs2dLayer* layer = app.game_layer.get()) {
        // The layer needs a GS context even when no mission scene exists to lend one; a default
        // context serves then.
        const GsContext context = app.mission_scene ? app.mission_scene->gs_context() : GsContext{};
        draw_game_layer(*d3d, *layer, layer->prims, context, false);
    }
    finish_frame(app, *d3d, client, start);
}

}  // namespace

// The software path gets no side width, even with 16:9 chosen.
std::int32_t wide_side(const AppState& app) { return app.aspect_16_9 && app.d3d11 ? kWideSide : 0; }

// The ratio of the half-angle tangents, below 1 for a wider view: a field of view of 90 gives tan
// 32° / tan 45°, about 0.625. It stays 1 on the software path and outside the field modes 3 to 19.
float fov_scale(const AppState& app) {
    if (!app.d3d11 || app.fov == kDefaultFov) return 1.0f;
    const Simulation* mission = app.game ? app.game->mission() : nullptr;
    if (!mission || !field_view_mode(mission->mission_mode)) return 1.0f;
    return static_cast<float>(std::tan(kHalfDefaultFov) / std::tan(app.fov * 3.14159265358979 / 360.0));
}

void push_display_options(AppState& app) {
    const std::int32_t side = wide_side(app);
    if (app.mission_scene) {
        app.mission_scene->draw_distance = clamp_draw_distance(app.draw_distance, 8);
        app.mission_scene->fog_extended = app.fog_extended;
        // A widened view needs a non-zero extra width even at 4:3: with side 0 and a scale of
        // 0.625 this gives 1.
        app.mission_scene->extra_width = std::max(side, fov_scale(app) < 1.0f ? 1 : 0);
    }
    if (app.route_scene) {
        app.route_scene->draw_distance = 1;
        app.route_scene->fog_extended = false;
    }
    if (app.mission_sim) app.mission_sim->widescreen_margin = side;
}

// Both branches run the scene's tick exactly once; the scale decides whether the matrix in EE
// memory is replaced around it.
void widen_fov(AppState& app) {
    if (!app.mission_scene || !app.mission_sim || !app.mission_world) return;
    Simulation& sim = *app.mission_sim;
    World& world = *app.mission_world;
    const float a = fov_scale(app);
    if (a == 1.0f) {
        app.mission_scene->tick(sim, world, {});
        return;
    }

    // Scale every projected screen position by a about the screen centre: x' = x a + (1 - a) 2048 w.
    std::array<std::uint32_t, 16> unchanged{};
    // Kept as raw words, so the matrix written back at the end is bit for bit the one read here.
    for (std::uint32_t i = 0; i < 16; ++i) unchanged[i] = sim.read32(kEeViewProjection + 4 * i);
    std::array<std::uint32_t, 16> widened = unchanged;
    // Columns 0 and 1 carry x and y, column 3 carries w; depth and w stay as they are. With a =
    // 0.625 and w = 1, b is 768: x = 2048 stays at 1280 + 768 = 2048, while x = 2448 moves to
    // 2298, 250 from the centre and no longer 400.
    for (std::size_t row = 0; row < 4; ++row) {
        const float w = std::bit_cast<float>(unchanged[4 * row + 3]);
        const float b = (1.0f - a) * kScreenCentre * w;
        for (std::size_t column = 0; column < 2; ++column) {
            const float v = std::bit_cast<float>(unchanged[4 * row + column]);
            widened[4 * row + column] = std::bit_cast<std::uint32_t>(v * a + b);
        }
    }
    const auto write_matrix = [&](const std::array<std::uint32_t, 16>& m) {
        for (std::uint32_t i = 0; i < 16; ++i) sim.write32(kEeViewProjection + 4 * i, m[i]);
    };
    const auto save_matrix = [&](const std::array<std::uint32_t, 16>& m, std::uint32_t flag) {
        for (std::size_t i = 0; i < 16; ++i) sim.saved_projection.matrix[i] = std::bit_cast<float>(m[i]);
        sim.saved_projection.flag = flag;
    };

    // The order matters: during the tick, memory holds the widened matrix and saved_projection the
    // unchanged one with flag 1. Afterwards the two swap, with flag 0, so code reading the game's
    // memory finds its own matrix again.
    write_matrix(widened);
    save_matrix(unchanged, 1);
    app.mission_scene->tick(sim, world, {});
    save_matrix(widened, 0);
    write_matrix(unchanged);
}

void render_display_frame(AppState& app, float factor) {
    // Comes first because the scenes read these options while they are rendered below.
    push_display_options(app);
    if (app.d3d11)
        app.d3d11->begin_frame(static_cast<std::uint32_t>(wide_side(app)), app.render_scale,
                               app.mission_sim != nullptr || shows_route_map(app));
    const Clock::time_point start = Clock::now();
    // The mission path dereferences all three, so if one is missing the front-end path draws the
    // frame.
    if (app.mission_sim && app.mission_scene && app.mission_world)
        render_mission_frame(app, factor, start);
    else
        render_front_end_frame(app, start);
    // Nothing the main thread does before the next frame (messages, the menu pad) may run beside
    // the task that reads the display options and the game's memory.
    join_frame_task(app);
}

}  // namespace mr
