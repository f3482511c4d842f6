#pragma once
// The game program's main loop: one window message per pass or, with the queue empty, the movie
// player or the game's fixed ticks and one display frame, paced by vsync or the frame limiter
// (game/host/pacing.hpp). Each tick is `app_tick`; after it the frame-build task rebuilds the 2D
// layers (game/host/frame_task.hpp).
//
// What the loop needs of the system and of the display is behind `LoopSystem`: the Windows one
// (game/host/win/host_loop_win.hpp) takes messages, the monitor's refresh rate and the timer
// resolution from Win32 and draws through the display frame; tests run the loop on a fake.

#include "game/host/pacing.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

namespace mr {

struct AppState;
class PadDevices;

namespace audio {
struct MovieSystem;
}

class LoopSystem : public LoopClock {
public:
    enum class Message { kNone, kDispatched, kQuit };

    // Takes one message from the thread's queue and dispatches it; kQuit for WM_QUIT.
    virtual Message pump_message() = 0;
    // The refresh rate of the window's monitor; false when it cannot be read.
    virtual bool monitor_refresh_hz(int& hz) = 0;
    // The 1 ms timer resolution, for the loop's run.
    virtual void begin_timer_resolution() = 0;
    virtual void end_timer_resolution() = 0;

    // The display frame and the renderers.
    virtual void push_display_options() = 0;
    virtual float fov_scale() = 0;
    virtual void widen_fov() = 0;
    virtual void render_display_frame(float factor) = 0;
    // The software path's frame goes to the window by its paint message.
    virtual void invalidate_window() = 0;

    virtual PadDevices& pads() = 0;
    virtual audio::MovieSystem& movies() = 0;
    virtual std::FILE* out() = 0;
};

// The line printed once a minute: measured rates and times, the pacing and the renderer, at the
// given local time. The display's rate reads "display rate unknown" while it could not be read.
std::string perf_line(const AppState& app, int hour, int minute, int second);

// Runs passes until WM_QUIT; the timer resolution is 1 ms meanwhile.
void main_loop(AppState& app, LoopSystem& system);

// One game tick: the pad, the Game's tick and what follows from it.
void app_tick(AppState& app, LoopSystem& system);

// The start-up's first tick: a neutral pad, the Game's tick, its sound, the mission binding and the
// frame-build task run on this thread; `tick_count` becomes 1.
void first_tick(AppState& app, LoopSystem& system);

// Prints the Game's new messages, and binds a new mission to the renderers or unbinds an ended one.
void bind_mission_view(AppState& app, LoopSystem& system);

// The movement log's line after a tick, when a mission runs and its focused unit exists.
void write_movement_log(AppState& app, std::FILE* out);

// Whether the movement log is on (`MR_M22I_MOVELOG`, read once by the loop's first tick).
void set_movement_log(bool on);

}  // namespace mr
