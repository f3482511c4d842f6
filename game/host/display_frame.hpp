#pragma once
// One display frame of the game program, and the three operations that keep the renderers in step
// with the display options. A frame interpolates the mission's 3D frame (collected once per tick by
// `widen_fov`), joins the frame-build task and, with Direct3D 11, draws the game frame's 2D layer in
// two slices around the 3D scene, the mission view's effect layer and the impact glare, then
// presents with the PC menu overlay; on the software path only the mission's 3D scene is drawn, into
// `frame_image`, which the window shows.
//
// What a reader must not miss: the frame-build task writes the 2D layers and reads the mission's
// memory, so the frame joins it before it collects the scene or draws a layer, and at its end on
// both paths, so that nothing the main thread does between frames runs beside the task.

#include <cstdint>

namespace mr {

// The display frame: the game's 640 x 448 picture.
inline constexpr std::uint32_t kFrameWidth = 640;
inline constexpr std::uint32_t kFrameHeight = 448;

struct AppState;

// The side columns of the 16:9 view, in base pixels.
inline constexpr std::int32_t kWideSide = 107;

// 107 when the 16:9 view is on and Direct3D 11 draws, else 0.
std::int32_t wide_side(const AppState& app);

// The field-of-view factor: tan(32 degrees) / tan(fov / 2) with Direct3D 11 while the Game runs a
// mission in modes 3..19 and `fov` is not 64; else 1.
float fov_scale(const AppState& app);

// Copies the display options into the scene renderers and the bound Simulation.
void push_display_options(AppState& app);

// The mission scene renderer's tick for the bound mission, with the game's projection matrix widened
// by `fov_scale` while it runs (and the unchanged one kept in the Simulation's saved-projection
// record, flag 1); the matrix is written back unchanged afterwards.
void widen_fov(AppState& app);

// Draws and presents one frame at the interpolation factor (0..1) between the last two ticks.
void render_display_frame(AppState& app, float factor);

}  // namespace mr
