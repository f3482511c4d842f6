#include "game/host/frame_task.hpp"

#include "game/host/app_state.hpp"
#include "game/machine/simulation.hpp"

#include <utility>

namespace mr {

namespace {

constexpr std::int32_t kWideMargin = 107;     // the side column of 16:9, in base pixels
constexpr std::uint8_t kModeMissionPlay = 5;  // the mission mode in which the HUD is scaled

}  // namespace

LayerViewInputs layer_view_inputs(const AppState& app, float fov_scale) {
    LayerViewInputs view;
    view.aspect_16_9 = app.aspect_16_9;
    view.d3d11 = app.d3d11 != nullptr;
    view.hud_scale = app.hud_scale;
    view.fov_scale = fov_scale;
    return view;
}

void update_layer_view(AppState& app, const LayerViewInputs& view) {
    Gs2dLayer& layer = *app.game_layer;
    Simulation* mission = app.game->mission();
    const bool wide = view.aspect_16_9 && view.d3d11;
    const bool route_map = app.game->map_scene().shown != 0;
    layer.wide_margin = wide && (mission != nullptr || route_map) ? kWideMargin : 0;
    layer.frontend_wide = wide && mission == nullptr && route_map;
    layer.hud_scale =
        view.d3d11 && view.hud_scale != 100 && mission != nullptr && mission->mission_mode == kModeMissionPlay
            ? static_cast<float>(view.hud_scale) / 100.0f
            : 1.0f;
    layer.fov_scale = view.fov_scale;
    if (mission != nullptr && wide) {
        // The hints belong to the tick that filled them; older ones would place this tick's HUD
        // with last tick's positions.
        const Simulation::WideHints& hints = mission->wide_hints;
        if (hints.tick + 1 == mission->tick_counter()) {
            std::vector<Simulation::WideHintItem> items = hints.items;
            std::vector<WideHintItem> layer_items;
            layer_items.reserve(items.size());
            for (const auto& item : items) layer_items.push_back({item.sprite, item.x, item.y, item.rgba});
            layer.set_wide_hints(hints.pairs, std::move(layer_items), hints.start, hints.end);
        } else {
            layer.set_wide_hints({}, {}, 0, 0);
        }
    }
}

void frame_build_task(AppState& app, const LayerViewInputs& view) {
    update_layer_view(app, view);
    Gs2dLayer& layer = *app.game_layer;
    if (Simulation* mission = app.game->mission()) {
        layer.raster_modes = mission->raster_modes;
        layer.raster_table = &mission->raster_table;
    } else {
        // The front end keeps no raster-effect mode of its own: no raster effect there.
        layer.raster_modes = {};
        layer.raster_table = nullptr;
    }
    layer.build_frame(*app.game);
    if (app.mission_layer && app.mission_sim != nullptr) {
        const std::vector<GifQuadword> packets = app.mission_sim->effect_packets();
        app.mission_layer->build_from_list(packets);
        app.mission_layer->apply_fov_scale(view.fov_scale);
    }
}

void start_frame_task(AppState& app, const LayerViewInputs& view) {
    app.frame_task = std::async(std::launch::async, [&app, view] { frame_build_task(app, view); });
}

void join_frame_task(AppState& app) {
    if (app.frame_task.valid()) app.frame_task.get();
}

void drop_frame_task(AppState& app) noexcept {
    if (!app.frame_task.valid()) return;
    app.frame_task.wait();
    try {
        app.frame_task.get();
    } catch (...) {
        // Shutdown or the crash report: what the task raised no longer matters.
    }
}

}  // namespace mr
