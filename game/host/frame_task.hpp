#pragma once
// The frame-build task: after each tick it rebuilds the game frame's 2D layer from the game's draw
// queues (and the mission view's layer from the mission's effect packets) on a worker thread while
// the main thread goes on. At most one runs at a time; the main thread neither touches the layers
// nor advances the game until it has joined it.
//
// The task reads no display option from the application record: the values it needs are copied
// into `LayerViewInputs` on the main thread when it starts, so that messages and menus handled
// while it runs cannot change them under it.

#include <cstdint>

namespace mr {

struct AppState;

// The display values the task reads, taken on the main thread.
struct LayerViewInputs {
    bool aspect_16_9 = false;
    bool d3d11 = false;      // the Direct3D 11 renderer draws
    int hud_scale = 100;     // the option, in per cent
    float fov_scale = 1.0f;  // the field-of-view factor of the display
};

// The inputs of a task started now.
LayerViewInputs layer_view_inputs(const AppState& app, float fov_scale);

// Sets the view state of the game frame's layer for the coming build (margin, HUD and field-of-view
// scale, the mission's wide hints).
void update_layer_view(AppState& app, const LayerViewInputs& view);

// The task's body: the game frame's layer from the draw queues, then the mission view's layer.
void frame_build_task(AppState& app, const LayerViewInputs& view);

// Starts the task on its own thread into `frame_task` (the previous one must have been joined).
void start_frame_task(AppState& app, const LayerViewInputs& view);

// Waits for the task when one is pending and takes its result: an exception the task raised is
// rethrown here.
void join_frame_task(AppState& app);

// The same for shutdown and the crash handler: waits, drops the result, never throws.
void drop_frame_task(AppState& app) noexcept;

}  // namespace mr
