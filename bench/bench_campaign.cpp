// The program on the campaign fixture (`mr_fixture campaign-folder`), on the software path, run
// through the host's own code: the start-up (`run_mr_view`, `first_tick`), the loop's tick
// (`app_tick`, then the frame-build task's body, here on the main thread as `first_tick` runs it), the
// display frame (`render_display_frame`) and the portable part of the software present (the
// window's bitmap pixels and letterbox; the blit itself is GDI's). Audio is off. The figures are
// ratios within one run:
//   - StartToTitle: the program's start to the title (the session's title phase), a display frame
//     after each front-end tick ("paced_s": the seconds the loop's schedule spreads those ticks
//     over); against TitleIdleFrame, a display frame at the idle title;
//   - MissionStartToFirstFrame/<vu1>: from the deployment menu's SORTIE to the mission's first
//     display frame; against TitleIdleFrame too;
//   - MissionTickPeriod/<vu1>: one mission tick (33.3 ms of game time) and the two display frames
//     of 60 fps that follow it, on a mission played as the player plays it (circle releases the
//     squads; cross pages through the results). Its counters: "tick" the tick's share of 33.3 ms,
//     "build", "render", "present" and "frame" (the frame that carries the tick: tick, build,
//     render, present) shares of 16.7 ms, "frame2" the frame between ticks, "worst_frame" the
//     costliest frame that carried a tick and "worst_tick" its mission tick; "bound" the VU1
//     programs the binder has bound, "interp_pairs", "translated_pairs" and "p7_triangles" what the
//     VU1 ran for the last tick's frame: microprogram pairs through the interpreter and through the
//     bound translations (which count the pairs they stand for), triangles through the native
//     program 7.
// The frame's parts are run one after the other, so "frame" is their sum; the loop runs the build on
// a worker thread beside the next frame's render.
// <vu1> is 1 (the program's own choice, which no option or setting changes: `SceneRenderer::
// translation` on, the translations bound by the binder's learning from the first frames) or 0 (the
// switch off: every VU1 program but the native program 7 through the interpreter). The campaign
// fixture's ground tiles call the native program 7 ("p7_triangles"); its units' boxes call a
// microprogram that the program table carries (lit textured triangles with a normal per vertex,
// `test::kUnitProgram`). With 1 the binder learns that program on its first calls and binds its
// translation ("bound" 1; from the frame after, the boxes' pairs are "translated_pairs" and
// "interp_pairs" 0); with 0 the interpreter runs every call ("interp_pairs" the pairs of the boxes
// in view), so the two figures differ by what the translation saves on the boxes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "bench/bench_report.hpp"
#include "game/frontend/game.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/vif1_vu1.hpp"
#include "game/gfx/vu1_programs/vu1_binder.hpp"
#include "game/host/app_state.hpp"
#include "game/host/display_frame.hpp"
#include "game/host/frame_task.hpp"
#include "game/host/main_loop.hpp"
#include "game/host/movie_player.hpp"
#include "game/host/pad_input.hpp"
#include "game/host/start_up.hpp"
#include "game/host/window.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/simulation.hpp"
#include "tests/support/campaign_run.hpp"
#include "tests/support/movie_fakes.hpp"
#include "tests/support/scene_vu1_stats.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace mr;
using Clock = std::chrono::steady_clock;

constexpr double kTickSeconds = 1.0 / 30.0;   // a mission tick
constexpr double kFrameSeconds = 1.0 / 60.0;  // a display frame at 60 fps
constexpr ClientSize kWindowClient{960, 672};
constexpr int kTitleSettleTicks = 60;
// Mission modes the player's presses answer: play (circle releases the held squads) and the
// results screen's pages (cross).
constexpr std::uint8_t kPlayMode = 5;
constexpr std::uint8_t kResultsModes[] = {13, 14};

// The test suite's brief run (--brief, with --benchmark_min_time=0.01): the start's road to the title
// is not drawn and the title not waited on, so that every road is still run, under the sanitizers
// too, in a few seconds; its figures mean nothing.
bool g_brief = false;

// Set when a benchmark could not reach what it measures: the program then exits with 1, so that the
// brief run of the test suite fails.
bool g_failed = false;

void fail(benchmark::State& state, const char* why) {
    g_failed = true;
    state.SkipWithError(why);
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The XInput buttons that give the PS2 buttons `ps2`: each XInput button's PS2 button is asked of the
// pad rule once.
std::uint16_t xinput_buttons(std::uint16_t ps2) {
    static const std::array<std::uint16_t, 16> ps2_of = [] {
        std::array<std::uint16_t, 16> of{};
        for (std::size_t bit = 0; bit < of.size(); ++bit) {
            AppState scratch;
            test::HeldButtonsPad pad;
            pad.buttons = static_cast<std::uint16_t>(1u << bit);
            read_pad_report(scratch, pad);
            of[bit] = scratch.pad_buttons;
        }
        return of;
    }();
    std::uint16_t xinput = 0, found = 0;
    for (std::size_t bit = 0; bit < ps2_of.size(); ++bit)
        if (ps2_of[bit] != 0 && (ps2_of[bit] & ps2) == ps2_of[bit]) {
            xinput = static_cast<std::uint16_t>(xinput | (1u << bit));
            found = static_cast<std::uint16_t>(found | ps2_of[bit]);
        }
    if (found != ps2) throw std::runtime_error("no XInput button gives PS2 buttons " + std::to_string(ps2));
    return xinput;
}

std::FILE* null_output() {
    static std::FILE* const file = std::fopen("/dev/null", "w");
    return file;
}

// The loop's system: the real display frame and renderer operations, a fake window and pads.
struct BenchLoop final : LoopSystem {
    AppState& app;
    test::HeldButtonsPad& pad_devices;
    audio::MovieSystem movie_system;  // no picture output: the software path shows no movies

    BenchLoop(AppState& a, test::HeldButtonsPad& p) : app(a), pad_devices(p) {
        movie_system.pad = &pad_devices;
        movie_system.out = null_output();
    }
    std::int64_t now_ns() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }
    void sleep_ms(int) override {}
    Message pump_message() override { return Message::kNone; }
    bool monitor_refresh_hz(int&) override { return false; }
    void begin_timer_resolution() override {}
    void end_timer_resolution() override {}
    void push_display_options() override { mr::push_display_options(app); }
    float fov_scale() override { return mr::fov_scale(app); }
    void widen_fov() override { mr::widen_fov(app); }
    void render_display_frame(float factor) override { mr::render_display_frame(app, factor); }
    void invalidate_window() override {}
    PadDevices& pads() override { return pad_devices; }
    audio::MovieSystem& movies() override { return movie_system; }
    std::FILE* out() override { return null_output(); }
};

// The campaign folder every program of the run starts on.
const test::CampaignFolderRig& folder() {
    static const test::CampaignFolderRig rig;
    return rig;
}

// Seconds of the parts of the last tick and display frame.
struct Parts {
    double tick = 0, build = 0, render = 0, present = 0;
};

// One start of the program on the campaign folder, with the settings (and so the VU1 digests the
// binder learns) in a folder of its own, so that every start learns afresh.
struct Program {
    test::TempDir settings_dir{"bench_campaign"};
    AppState app;
    test::HeldButtonsPad pads;
    BenchLoop loop{app, pads};
    std::unique_ptr<Game>& game = app.game;  // the campaign road's driver
    Parts parts;
    int ticks = 0;
    int mission_from = 0;  // the tick that bound the mission
    double paced = 0;      // seconds the loop's schedule gives the ticks run
    bool drawing = true;

    explicit Program(bool translation) {
        const test::CampaignFolderRig& rig = folder();
        const ArgList args = {rig.disc.string(), "--game",
                              "--soft",          "--no-audio",
                              "--save-dir",      rig.saves.string(),
                              "--settings",      (settings_dir / "mr_view_settings.ini").string()};
        StartupSystem system;
        system.env = [](const char*) { return std::optional<std::string>{}; };
        system.run_game = [&](AppState& a, const LaunchOptions&) {
            a.mission_scene->translation = translation;
            a.mission_scene->diagnostics = nullptr;  // the fixture's missing unit list, noted each start
            first_tick(a, loop);
            a.mission_scene->software_path = true;
            return 0;
        };
        if (run_mr_view(app, args, settings_dir / "mr_view.exe", system, null_output(), null_output()) != 0)
            throw std::runtime_error("the program did not start");
    }
    ~Program() { drop_frame_task(app); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // One tick of the loop with the PS2 buttons `held`, and the frame-build task's work for it.
    void game_tick(std::uint16_t held) {
        pads.buttons = xinput_buttons(held);
        const Clock::time_point start = Clock::now();
        app_tick(app, loop);
        parts.tick = seconds_since(start);
        const Clock::time_point build = Clock::now();
        frame_build_task(app, layer_view_inputs(app, loop.fov_scale()));
        app.tick_count += 1;
        parts.build = seconds_since(build);
        ++ticks;
    }
    // One display frame at the factor, and the software present's own work.
    void frame(float factor) {
        const Clock::time_point start = Clock::now();
        loop.render_display_frame(factor);
        parts.render = seconds_since(start);
        const Clock::time_point present = Clock::now();
        const std::vector<std::uint32_t> pixels = bitmap_pixels(app.frame_image);
        const ScreenRect picture = letterbox_4_3(kWindowClient);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::DoNotOptimize(picture);
        parts.present = seconds_since(present);
    }
    // A front-end pass: a tick (60 a second) and its display frame; only the Game's tick while the
    // program is not `drawing` (on a road that is not measured).
    void tick(std::uint16_t held = 0) {
        paced += 1.0 / app.game->tick_rate();
        if (!drawing) {
            pads.buttons = xinput_buttons(held);
            app_tick(app, loop);
            app.tick_count += 1;
            ++ticks;
            return;
        }
        game_tick(held);
        frame(1.0f);
    }
    bool at_title() const { return game->session_position().phase == kPhaseTitle; }
    // Into the first mission's deployment menu without drawing, its menu then answering SORTIE.
    void to_sortie() {
        drawing = false;
        const bool there = test::campaign_to_deployment_menu(*this);
        drawing = true;
        if (!there) throw std::runtime_error("no deployment menu");
        app.services.deployment_menu = [](const FrontEnd&) { return 1; };
    }
    // From the SORTIE answer to the mission's first display frame; false when none comes.
    bool to_first_mission_frame() {
        if (!test::campaign_run_until(*this, [&] { return app.mission_sim != nullptr; })) return false;
        mission_from = ticks;
        return true;
    }
    std::size_t bound_programs() const {
        return app.mission_scene->vu1_binder ? app.mission_scene->vu1_binder->recorded().size() : 0;
    }
};

// The program at the title: the start's last, on which the idle frames run.
std::unique_ptr<Program>& title_program() {
    static std::unique_ptr<Program> program;
    return program;
}

void StartToTitle(benchmark::State& state) {
    std::unique_ptr<Program>& p = title_program();
    int ticks = 0;
    double paced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p.reset();
        state.ResumeTiming();
        p = std::make_unique<Program>(true);
        p->drawing = !g_brief;
        while (!p->at_title() && p->ticks < test::kCampaignTickLimit) p->tick();
        p->drawing = true;
        if (!p->at_title()) {
            fail(state, "the title never came");
            break;
        }
        ticks = p->ticks;
        paced = p->paced;
    }
    state.counters["ticks"] = ticks;
    state.counters["paced_s"] = paced;
}
BENCHMARK(StartToTitle)->Unit(benchmark::kMillisecond)->UseRealTime();

void TitleIdleFrame(benchmark::State& state) {
    std::unique_ptr<Program>& p = title_program();
    if (!p) {
        p = std::make_unique<Program>(true);
        while (!p->at_title() && p->ticks < test::kCampaignTickLimit) p->tick();
    }
    // A second at the title first: its first frames still decode the title's pictures.
    for (int i = 0; i < (g_brief ? 1 : kTitleSettleTicks); ++i) p->tick();
    if (!p->at_title()) {
        fail(state, "the title never came");
        return;
    }
    for (auto _ : state) p->tick();
}
BENCHMARK(TitleIdleFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// A program in the mission for each VU1 mode, kept from one benchmark to the next: the mission
// start's last program plays on in the tick period's (a new start replaces it when its mission has
// ended).
std::unique_ptr<Program>& mission_program(bool translation) {
    static std::unique_ptr<Program> programs[2];
    return programs[translation ? 1 : 0];
}

void into_mission(std::unique_ptr<Program>& p, bool translation) {
    p = std::make_unique<Program>(translation);
    p->to_sortie();
    if (!p->to_first_mission_frame()) throw std::runtime_error("the mission never started");
}

void MissionStartToFirstFrame(benchmark::State& state) {
    const bool translation = state.range(0) != 0;
    std::unique_ptr<Program>& p = mission_program(translation);
    int ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p = std::make_unique<Program>(translation);
        p->to_sortie();
        const int before = p->ticks;
        state.ResumeTiming();
        if (!p->to_first_mission_frame()) {
            fail(state, "the mission never started");
            break;
        }
        ticks = p->ticks - before;
    }
    state.counters["ticks"] = ticks;
    state.counters["bound"] = static_cast<double>(p->bound_programs());
}
BENCHMARK(MissionStartToFirstFrame)
    ->ArgName("translation")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The buttons a player holds in a mission tick: circle every eighth tick of play, cross every
// eighth tick of the results screen.
std::uint16_t mission_press(const Program& p) {
    if (p.ticks % 8 != 0 || !p.app.mission_sim) return 0;
    const std::uint8_t mode = p.app.mission_sim->mission_mode;
    if (mode == kPlayMode) return pad_button::kCircle;
    if (std::find(std::begin(kResultsModes), std::end(kResultsModes), mode) != std::end(kResultsModes))
        return pad_button::kCross;
    return 0;
}

void MissionTickPeriod(benchmark::State& state) {
    const bool translation = state.range(0) != 0;
    std::unique_ptr<Program>& p = mission_program(translation);
    if (!p) into_mission(p, translation);
    Parts sum;
    double frame2 = 0, worst = 0;
    int worst_tick = 0;
    int restarts = 0;
    for (auto _ : state) {
        p->game_tick(mission_press(*p));
        if (!p->app.mission_sim) {
            // The mission has ended: a new start plays it again.
            state.PauseTiming();
            into_mission(p, translation);
            ++restarts;
            state.ResumeTiming();
            continue;
        }
        const Parts ticked = p->parts;
        p->frame(0.5f);
        const Parts first = p->parts;
        p->frame(1.0f);
        const double with_tick = ticked.tick + ticked.build + first.render + first.present;
        sum.tick += ticked.tick;
        sum.build += ticked.build;
        sum.render += first.render;
        sum.present += first.present;
        frame2 += p->parts.render + p->parts.present;
        if (with_tick > worst) {
            worst = with_tick;
            worst_tick = p->ticks - p->mission_from;
        }
        state.SetIterationTime(with_tick);
    }
    using benchmark::Counter;
    const auto share = [&](double seconds, double of) {
        return Counter(seconds / of, Counter::kAvgIterations);
    };
    state.counters["tick"] = share(sum.tick, kTickSeconds);
    state.counters["build"] = share(sum.build, kFrameSeconds);
    state.counters["render"] = share(sum.render, kFrameSeconds);
    state.counters["present"] = share(sum.present, kFrameSeconds);
    state.counters["frame"] = share(sum.tick + sum.build + sum.render + sum.present, kFrameSeconds);
    state.counters["frame2"] = share(frame2, kFrameSeconds);
    state.counters["worst_frame"] = worst / kFrameSeconds;
    state.counters["worst_tick"] = worst_tick;  // counted from the mission's first
    state.counters["bound"] = static_cast<double>(p->bound_programs());
    state.counters["restarts"] = restarts;
    // What the VU1 ran for the last tick's frame (a render of it outside the timing): instruction
    // pairs through the interpreter and through the translations, triangles through the native
    // program 7.
    if (const SceneRenderer::Frame* last = p->app.mission_scene->current()) {
        const test::Vu1FrameWork vu = test::vu1_frame_work(*p->app.mission_scene, *last);
        state.counters["interp_pairs"] = static_cast<double>(vu.interpreted_pairs);
        state.counters["translated_pairs"] = static_cast<double>(vu.translated_pairs);
        state.counters["p7_triangles"] = vu.stats.p7_read;
    }
}
BENCHMARK(MissionTickPeriod)
    ->ArgName("translation")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void summary(const bench::RunSeconds& runs) {
    const auto at = [&](const std::string& name) { return bench::seconds_of(runs, name); };
    const double idle = at("TitleIdleFrame/real_time#real");
    if (g_brief) {
        std::printf("\nA brief run: no figures.\n");
        return;
    }
    std::printf("\nFigures of the campaign fixture on the software path (ratios within this run):\n");
    if (idle > 0) {
        std::printf("  idle title frame (tick, build, render, present): %.3f of a 60 fps frame\n",
                    idle / kFrameSeconds);
        if (const double s = at("StartToTitle/real_time#real"); s > 0)
            std::printf(
                "  program start to the title: %.0f idle frames (%.0f ticks, which the loop paces over %.2f "
                "s)\n",
                s / idle, at("StartToTitle/real_time:ticks"), at("StartToTitle/real_time:paced_s"));
    }
    for (const char* mode : {"1", "0"}) {
        const std::string vu1 = std::string(mode) == "1" ? "translations bound" : "interpreter";
        const std::string start =
            std::string("MissionStartToFirstFrame/translation:") + mode + "/iterations:1/real_time";
        if (const double s = at(start + "#real"); s > 0 && idle > 0)
            std::printf(
                "  [%s] SORTIE to the mission's first frame: %.0f idle frames (%.0f ticks, %.0f bound)\n",
                vu1.c_str(), s / idle, at(start + ":ticks"), at(start + ":bound"));
        const std::string tick = std::string("MissionTickPeriod/translation:") + mode + "/manual_time";
        if (at(tick + "#real") > 0)
            std::printf(
                "  [%s] mission tick %.3f of 33.3 ms; display frame %.3f of 16.7 ms (build %.3f, render "
                "%.3f, "
                "present %.3f), between ticks %.3f, worst %.3f (mission tick %.0f); %.0f programs bound, "
                "%.0f interpreted and %.0f translated VU1 pairs and "
                "%.0f native program 7 triangles in the last frame\n",
                vu1.c_str(), at(tick + ":tick"), at(tick + ":frame"), at(tick + ":build"),
                at(tick + ":render"), at(tick + ":present"), at(tick + ":frame2"), at(tick + ":worst_frame"),
                at(tick + ":worst_tick"), at(tick + ":bound"), at(tick + ":interp_pairs"),
                at(tick + ":translated_pairs"), at(tick + ":p7_triangles"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::string(argv[i]) == "--brief")
            g_brief = true;
        else
            argv[kept++] = argv[i];
    }
    const int status = bench::run_benchmarks(kept, argv, summary);
    return g_failed ? 1 : status;
}
