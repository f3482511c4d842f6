#pragma once
// The game program's one application record: live display options, pacing values, pad and overlay
// state, and (as the later parts of the host arrive) the long-lived objects it owns.

#include "game/audio/output_device.hpp"
#include "game/audio/pss_movie.hpp"
#include "game/audio/sound_driver.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/randomizer_settings.hpp"
#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/software_rasterizer.hpp"
#include "game/host/display_device.hpp"
#include "game/machine/cda_archive.hpp"
#include "game/host/menu_routing.hpp"
#include "game/host/tick_hold.hpp"
#include "game/pc/pc_menu.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace mr {

class Simulation;
struct World;

// A window rectangle in screen pixels.
struct WindowRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct AppState {
    // The application's own disc archive (the Game has another inside its BootImage).
    std::unique_ptr<CdaArchive> cda_archive;
    // The two scene renderers over that archive (declared after it, so destroyed before it): the
    // missions' and the front end's route map's.
    std::unique_ptr<SceneRenderer> mission_scene;
    std::unique_ptr<SceneRenderer> route_scene;

    // The randomizer settings of the session; the PC menu changes and saves this copy.
    RandomizerSettings randomizer;

    // What the subsystems above the front end serve to it; start-up hands it to the Game.
    PremissionServices services;

    // The one Game, made at start-up: destroyed after the sound below and before the archive above.
    std::unique_ptr<Game> game;

    // The game frame's 2D layer, over a copy of the Game's GS memory; rebuilt from the draw queues
    // after every tick.
    std::unique_ptr<Gs2dLayer> game_layer;

    // Sound. The device comes after the driver so that it is destroyed first: its render thread
    // pulls the driver's mixer and must be joined before the driver goes.
    std::unique_ptr<audio::SoundDriver> sound_driver;   // empty when audio is off
    std::unique_ptr<audio::OutputDevice> audio_device;  // the output device audio_start opens
    // The playing movie (empty when none): destroyed first, without an outcome, so its sound stops
    // reaching the mixer before the device closes.
    std::unique_ptr<audio::PssMovie> movie;
    std::int64_t movie_frame_time = 0;  // steady-clock nanoseconds of the latest movie pass

    // Volume.
    int volume = 100;                   // master volume 0..100
    std::filesystem::path volume_file;  // polled by the main loop; empty when none
    std::int64_t volume_file_time = 0;  // the volume file's last write time seen
    int volume_poll_count = 0;

    // Rumble last sent to the pad.
    uint16_t rumble_left = 0;
    uint16_t rumble_right = 0;
    int rumble_pad = -1;  // XInput user index of the last vibration

    int64_t capture_tick = -1;
    size_t messages_printed = 0;  // the Game's messages already printed
    int64_t mission_serial = -1;  // the Game's mission serial of the bound mission

    bool paused = false;  // paused by a PC menu or the quit prompt
    uint64_t tick_count = 0;

    // Measurements of the main loop and the display frame.
    double fps_measured = 0;
    double ticks_measured = 0;
    double cpu_millis = 0;
    double gpu_millis = 0;

    // Pad.
    uint16_t pad_buttons = 0;                                   // PS2 button word of the last pad read
    std::array<uint8_t, 4> pad_sticks{0x80, 0x80, 0x80, 0x80};  // left X, left Y, right X, right Y

    // Live display options.
    int target_fps = 60;    // 30 or 60
    int draw_distance = 1;  // 1, 2, 4 or 8
    bool fog_extended = false;
    bool interpolation = true;
    bool aspect_16_9 = false;
    int render_scale = 1;  // 1..4
    int hud_scale = 100;   // 75, 100, 125 or 150
    int fov = 64;          // 55..100
    bool fullscreen = false;
    int window_size = 0;           // 0 keep, 1..5
    bool cmdline_display = false;  // display options from the command line are in force

    // Display-mode bookkeeping and pacing.
    bool applied_fullscreen = false;
    int applied_window_size = 0;
    int display_hz = 0;
    int sync_interval = 0;
    int presents_per_frame = 1;
    int dpi = 96;

    // LAST MISSION page.
    std::vector<std::string> last_mission_lines;
    size_t stats_seen = 0;

    // Pause and button bookkeeping of the overlays.
    bool menu_saved_pause = false;
    uint16_t menu_held_buttons = 0;
    uint16_t held_mask = 0;

    // Holds at listed mission ticks for the end-to-end tests (MR_HOLD_MISSION_TICKS); off when
    // its list is empty.
    TickHold tick_hold;

    std::filesystem::path data_dir;  // the data folder
    int xinput_pad = -1;             // XInput user index of the pad read this tick
    bool movies_on = true;
    bool reset_pacing = false;  // a movie ended: the main loop restarts its tick schedule

    // ---- main loop, display frame and window ----
    // The mission bound to the renderers (owned by the Game).
    Simulation* mission_sim = nullptr;
    World* mission_world = nullptr;
    // The Direct3D 11 renderer as the display device (game/host/display_device.hpp; the Windows
    // one is made by make_d3d11_display); null on the software path.
    std::unique_ptr<DisplayDevice> d3d11;
    void* window = nullptr;  // the game window's handle
    RgbaImage frame_image;   // the 640 x 448 display frame (what the software path shows)
    WindowRect saved_window_rect;
    PcMenu pc_menu;
    QuitPrompt quit_prompt;
    MenuHost menu_host;  // what the menus ask of the system
    // The mission view's 2D layer (the mission's effect packets), made when a mission is bound.
    std::unique_ptr<Gs2dLayer> mission_layer;
    // The frame-build task, which writes the two 2D layers: declared after them and after the Game
    // it reads, so that it is destroyed (and so joined) before any of them.
    std::future<void> frame_task;
};

// The one application record, built before main runs.
extern AppState g_app;
// Program-wide values beside it: the program file's own path, and the display settings file given
// with --settings (empty when none).
extern std::filesystem::path g_program_path;
extern std::filesystem::path g_settings_option;

}  // namespace mr
