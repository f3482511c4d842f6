/*
 * Runs the program's main loop: pass by pass it handles window messages, plays a movie or paces
 * itself, runs the ticks that are due and draws one display frame. A tick feeds the pad report to
 * the Game, advances it, then hands the results to sound, vibration and the mission view, after
 * which a worker task builds the 2D layers. That task shares AppState with the main thread, so it
 * is joined before a tick starts and again after the frame. first_tick prepares the first layers
 * without a worker.
 */
#include "game/host/main_loop.hpp"

#include "game/host/app_state.hpp"
#include "game/host/audio_runtime.hpp"
#include "game/host/crash_log.hpp"
#include "game/host/display_device.hpp"
#include "game/host/frame_task.hpp"
#include "game/host/menu_routing.hpp"
#include "game/host/movie_player.hpp"
#include "game/host/pad_input.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"

#include <cmath>
#include <ctime>

namespace mr {

namespace {

// Loop passes between two looks at the volume file.
constexpr int kVolumePollPasses = 15;

// The movement log's switch and the position it logged last.
bool g_movement_log = false;
// Both start at 0, so the first logged line measures its movement from the origin.
float g_moved_x = 0.0f;
float g_moved_z = 0.0f;

// The Game as the sound runtime reads it.
class GameSoundFrame final : public audio::SoundFrameSource {
public:
    explicit GameSoundFrame(const Game& game) : game_(game) {}
    const std::vector<SoundRequest>& tick_requests() const override { return game_.sound_requests(); }
    std::uint32_t game_clock() const override { return game_.game_clock(); }
    // Splits the words into little-endian bytes, lowest first: 0x3F800000 becomes 00 00 80 3F.
    // When the Game refuses the address, destination is left unwritten.
    bool read_vec4(std::uint32_t address, std::uint8_t* destination) const override {
        std::uint32_t words[4];
        if (!game_.read_vec4(address, words)) return false;
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b)
                destination[4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
        return true;
    }

private:
    const Game& game_;
};

// Counts passes rather than time, including those of a movie, so the interval follows the frame
// rate: at 60 passes a second the file is polled four times a second.
void poll_volume_file(AppState& app, std::FILE* out) {
    if (++app.volume_poll_count < kVolumePollPasses) return;
    app.volume_poll_count = 0;
    audio::volume_file_poll(app, out);
}

// The LAST MISSION page after a tick in which the Game recorded a mission: its lines follow the
// Game's statistics, and it opens by itself after a mission that did not simply restart, when the
// randomizer file asks for it. Ticks without a new record change nothing, so a page the player
// closed stays closed until the next mission is recorded.
void last_mission_step(AppState& app, std::FILE* out) {
    Game& game = *app.game;
    if (game.mission_stats_serial() == app.stats_seen) return;
    // Noted before the decision below, so a record is considered once, even when the page does not
    // open for it.
    app.stats_seen = game.mission_stats_serial();
    app.last_mission_lines = game.mission_stats_page();
    const MissionStats* last = game.last_mission_stats();
    // End code 2 without a failure is the plain restart. With the menu already open the lines are
    // refreshed but the player's page stays.
    if (app.randomizer.ini_path.empty() || !app.randomizer.stats_popup || last == nullptr ||
        (last->end_code == 2 && !last->failed) || app.pc_menu.open)
        return;
    app.pc_menu.open = true;
    app.pc_menu.page = PcMenu::kPageLastMission;
    app.pc_menu.row = 0;
    app.pc_menu.opened_to_last_mission = true;
    // The old pause state has to be saved before it is overwritten, or it could not be restored
    // later.
    app.menu_saved_pause = app.paused;
    app.paused = true;
    app.menu_held_buttons = app.pad_buttons;
    std::fputs("mission stats: LAST MISSION page opened\n", out);
}

// The tick-then-task step of the loop: one tick, then the frame-build task for it.
void loop_tick(AppState& app, LoopSystem& system) {
    app_tick(app, system);
    // start_frame_task overwrites frame_task, so nothing may be pending. The inputs are read after
    // the tick, which may have bound or ended a mission and so changed the field-of-view factor.
    join_frame_task(app);
    start_frame_task(app, layer_view_inputs(app, system.fov_scale()));
    app.tick_count += 1;
    if (g_movement_log) write_movement_log(app, system.out());
    if (app.tick_hold.on()) app.tick_hold.after_tick(app.mission_sim != nullptr, app.mission_serial);
}

void print_perf_line(const AppState& app, std::FILE* out) {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    std::fputs(
        perf_line(app, local ? local->tm_hour : 0, local ? local->tm_min : 0, local ? local->tm_sec : 0)
            .c_str(),
        out);
    std::fflush(out);
}

}  // namespace

std::string perf_line(const AppState& app, int hour, int minute, int second) {
    // 0 until the monitor's rate has been read; Windows gives 0 or 1 for a "default" rate it does
    // not name.
    const std::string display = app.display_hz > 1 ? std::to_string(app.display_hz) + " Hz display"
                                                   : std::string("display rate unknown");
    char line[256];
    std::snprintf(
        line, sizeof line,
        "perf %02d:%02d:%02d: %.0f fps (target %d, %s, %s) | %.0f ticks/s | CPU %.1f ms GPU %.2f ms | "
        "%s\n",
        hour, minute, second, app.fps_measured, app.target_fps, display.c_str(),
        app.sync_interval != 0 ? "vsync" : "frame limiter", app.ticks_measured, app.cpu_millis,
        app.gpu_millis, app.d3d11 ? "D3D11" : "software");
    return line;
}

void set_movement_log(bool on) { g_movement_log = on; }

void write_movement_log(AppState& app, std::FILE* out) {
    const Simulation* mission = app.game->mission();
    if (mission == nullptr) return;
    const World& world = mission->world();
    // Bit 15 is masked off before the number serves as an index; an index past the units logs
    // nothing, and one past the commands logs command 0.
    const std::size_t u = world.focused_unit & 0x7FFF;
    if (u >= world.units.size()) return;
    const UnitRecord& unit = world.units[u];
    const float x = unit.get<float>(0);
    const float z = unit.get<float>(8);
    const int command = u < world.commands.size() ? world.commands[u].get<std::uint16_t>(18) : 0;
    const double moved = std::hypot(static_cast<double>(x) - g_moved_x, static_cast<double>(z) - g_moved_z);
    std::fprintf(
        out,
        "movelog t%d u%zu state 0x%X.%d motion %d speed %.2f step %.2f cmd %d at (%.1f, %.1f) moved %.2f "
        "target (%.1f, %.1f) pad %04X sticks %02X %02X\n",
        static_cast<int>(app.tick_count), u, static_cast<unsigned>(unit.get<std::uint16_t>(54)),
        static_cast<int>(unit.get<std::uint16_t>(56)), unit.get<std::int32_t>(64),
        static_cast<double>(unit.get<float>(236)), static_cast<double>(unit.get<float>(248)), command,
        static_cast<double>(x), static_cast<double>(z), moved, static_cast<double>(unit.get<float>(184)),
        static_cast<double>(unit.get<float>(188)), static_cast<unsigned>(app.pad_buttons),
        static_cast<unsigned>(app.pad_sticks[0]), static_cast<unsigned>(app.pad_sticks[1]));
    g_moved_x = x;
    g_moved_z = z;
}

void bind_mission_view(AppState& app, LoopSystem& system) {
    Game& game = *app.game;
    std::FILE* out = system.out();
    const std::vector<std::string>& messages = game.messages();
    for (std::size_t i = app.messages_printed; i < messages.size(); ++i)
        std::fprintf(out, "game: %s\n", messages[i].c_str());
    app.messages_printed = messages.size();

    Simulation* mission = game.mission();
    // The serial is compared as well as the pointer, because a new Simulation may be allocated at
    // the address of the old one.
    if (mission != nullptr && (mission != app.mission_sim || game.mission_serial() != app.mission_serial)) {
        app.mission_serial = game.mission_serial();
        app.mission_sim = mission;
        app.mission_world = &mission->world();
        app.mission_scene->reset();
        app.mission_scene->set_world(&mission->ram(), &game.gs_memory());
        // The renderer's textures of the previous mission's scene belong to its GS memory contents.
        if (app.d3d11) app.d3d11->drop_scene_textures();
        app.mission_layer = std::make_unique<Gs2dLayer>(game.gs_memory());
        // Both act on the bound mission, so they come after mission_sim and the scene's world are
        // set.
        system.push_display_options();
        system.widen_fov();
        std::fprintf(out, "game: mission bound to the viewer (%s)\n", game.state_text().c_str());
    } else if (mission == nullptr && app.mission_sim != nullptr) {
        // Clearing mission_sim stops frame_build_task from building the mission layer, which is
        // itself left in place until the next mission replaces it.
        app.mission_sim = nullptr;
        app.mission_world = nullptr;
        std::fprintf(out, "game: mission ended (exit %d): %s\n", game.last_exit_code(),
                     game.state_text().c_str());
    }
}

void app_tick(AppState& app, LoopSystem& system) {
    // The task reads the Game's memory, so it must have finished before anything here changes it.
    join_frame_task(app);
    system.push_display_options();

    PadReport report = read_pad_report(app, system.pads());
    if (app.held_mask != 0 || app.tick_hold.press_buttons != 0) {
        // Buttons held while a menu or the prompt closed reach the game once they were released.
        std::uint16_t visible =
            app.held_mask != 0 ? buttons_past_held_mask(app.held_mask, app.pad_buttons) : app.pad_buttons;
        // The key that ended a hold is pressed in this tick, though it may be up again already.
        const std::uint16_t hold_press = app.tick_hold.take_press_buttons();
        app.pad_buttons |= hold_press;
        visible |= hold_press;
        // The first report was read before the mask was applied, so it is made anew from the
        // visible buttons; app.pad_buttons itself keeps the masked ones.
        report = make_pad_report(visible, app.pad_sticks[0], app.pad_sticks[1], app.pad_sticks[2],
                                 app.pad_sticks[3]);
    }
    Game& game = *app.game;
    game.set_pad(0, report);
    game.tick();

    const SessionPosition position = game.session_position();
    update_session_line(&position, system.out());
    audio::movie_start(app, system.movies());
    last_mission_step(app, system.out());
    GameSoundFrame sound(game);
    audio::audio_game_frame(app, &sound);
    apply_pad_vibration(app, system.pads(), game.sound_requests());
    bind_mission_view(app, system);
    if (app.mission_sim != nullptr) {
        // widen_fov collects the 3D frame of the tick just run, which display frames then
        // interpolate, so it has to follow the tick and the binding.
        system.push_display_options();
        system.widen_fov();
    }
}

void first_tick(AppState& app, LoopSystem& system) {
    Game& game = *app.game;
    game.set_pad(0, make_neutral_pad_report());
    game.tick();
    GameSoundFrame sound(game);
    audio::audio_game_frame(app, &sound);
    bind_mission_view(app, system);
    // Built on this thread rather than started as a task, so the layers are complete on return and
    // no task is pending.
    frame_build_task(app, layer_view_inputs(app, system.fov_scale()));
    app.tick_count = 1;
}

void main_loop(AppState& app, LoopSystem& system) {
    system.begin_timer_resolution();
    // Ends the timer resolution on every way out of the loop, including an exception rethrown by
    // join_frame_task.
    struct TimerResolution {
        LoopSystem& system;
        ~TimerResolution() { system.end_timer_resolution(); }
    } resolution{system};

    std::int64_t now = system.now_ns();
    std::int64_t tick_period = period_ns(app.game->tick_rate());
    TickSchedule schedule;
    schedule.restart(now, tick_period);
    std::int64_t frame_deadline = now;
    std::int64_t next_refresh_check = now;
    std::int64_t window_start = schedule.next_tick;
    std::int64_t frames = 0;
    std::int64_t ticks = 0;
    static int perf_seconds = 0;
    std::FILE* out = system.out();

    for (;;) {
        const LoopSystem::Message message = system.pump_message();
        if (message == LoopSystem::Message::kQuit) break;
        if (message == LoopSystem::Message::kDispatched) continue;

        // A movie replaces ticks, pacing and display frames for the pass; only messages and the
        // volume file are still served.
        if (app.movie) {
            poll_volume_file(app, out);
            audio::movie_frame(app, system.movies());
            continue;
        }

        now = system.now_ns();
        // Starting both clocks over from now keeps time spent elsewhere from counting as overdue
        // ticks or frames.
        if (app.reset_pacing) {
            app.reset_pacing = false;
            schedule.restart(now, tick_period);
            frame_deadline = now;
        }
        if (app.d3d11 && now >= next_refresh_check) {
            int hz = 0;
            // A failed query keeps the last known rate. Asking again once a second picks up a
            // changed monitor rate or frame target.
            if (system.monitor_refresh_hz(hz)) app.display_hz = hz;
            const VsyncPlan plan = vsync_plan(app.display_hz, app.target_fps);
            app.sync_interval = plan.sync_interval;
            app.presents_per_frame = plan.presents_per_frame;
            next_refresh_check = now + kNsPerSecond;
        }
        poll_menu_pad(app, system.pads());

        tick_period = period_ns(app.game->tick_rate());
        const std::int64_t frame_period = period_ns(app.target_fps);
        now = system.now_ns();
        // With a sync interval the present paces the loop, so the limiter waits only when it is 0.
        if (app.sync_interval == 0) now = limiter_wait(system, now, frame_deadline);
        frame_deadline = next_frame_deadline(frame_deadline, now, frame_period);

        if (app.sound_driver) app.sound_driver->mixer().set_paused(app.paused);
        poll_volume_file(app, out);
        if (app.paused && (app.rumble_left != 0 || app.rumble_right != 0))
            stop_pad_rumble(app, system.pads());

        int ticks_run = 0;
        float factor = 1.0f;
        TickHold& hold = app.tick_hold;
        // The key that ends a hold reaches the game at once: its tick is due now.
        if (hold.held && hold.release()) schedule.next_tick = now;
        if (app.paused || hold.held) {
            // Pushing the next tick a whole period ahead keeps paused time from piling up as due
            // ticks; factor stays 1, so the last tick's state is drawn unblended.
            schedule.next_tick = now + tick_period;
        } else {
            // Several ticks may run in one pass to catch up; a movie or hold begun by one of them
            // ends the run early.
            ticks_run = run_due_ticks(
                schedule, now, tick_period, [&] { loop_tick(app, system); },
                [&] { return app.movie != nullptr || hold.held; });
            // A hold shows its tick's own frame, from the pass it begins in.
            if (!hold.held) factor = interpolation_factor(now, schedule.last_tick, tick_period);
        }

        system.render_display_frame(factor);
        // The task may not run on while messages and menus are handled: it ends with the frame.
        join_frame_task(app);
        if (hold.announce) {
            // Once the held tick's frame has been drawn.
            hold.announce = false;
            std::fputs(hold.line(app.tick_count).c_str(), out);
            std::fflush(out);
        }

        frames += 1;
        ticks += ticks_run;
        now = system.now_ns();
        const std::int64_t elapsed = now - window_start;
        if (elapsed >= kNsPerSecond) {
            const double seconds = static_cast<double>(elapsed) / 1e9;
            // Divides by the real window length, which can exceed a second: 90 frames in 1.5 s
            // give 60 fps.
            app.fps_measured = static_cast<double>(frames) / seconds;
            app.ticks_measured = static_cast<double>(ticks) / seconds;
            frames = ticks = 0;
            window_start = now;
            // perf_seconds counts measuring windows, so the line appears about once a minute.
            if (++perf_seconds % 60 == 0) print_perf_line(app, out);
        }
        // Without Direct3D 11 the window shows frame_image, so it has to be asked to repaint.
        if (!app.d3d11) system.invalidate_window();
    }
}

}  // namespace mr
