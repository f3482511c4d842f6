// Entry point of the game program.
#include "game/host/app_state.hpp"
#include "game/host/frame_task.hpp"
#include "game/host/start_up.hpp"
#include "game/host/win/crash_log_win.hpp"
#include "game/host/win/host_loop_win.hpp"
#include "game/host/win/host_platform_win.hpp"

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    // Unbuffered output reaches its target at once, so lines already printed are not lost if the
    // process ends abruptly.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::filesystem::path program = mr::program_module_path();
    // Installed before the remaining start-up so that those steps are covered too; it needs the
    // program path found above.
    mr::install_crash_filter(program);
    mr::set_per_monitor_dpi_awareness();
    return mr::run_guarded([&] {
        try {
            const mr::ArgList args = mr::program_arguments(argc, argv);
            // Hands the environment lookup, the locale query and the window run to the start-up
            // code as callables, so the Windows functions are bound here.
            const mr::StartupSystem system{mr::process_environment(), mr::locale_idate,
                                           [](mr::AppState& app, const mr::LaunchOptions& launch) {
                                               return mr::run_game_window(app, launch, stdout, stderr);
                                           }};
            return mr::run_mr_view(mr::g_app, args, program, system, stdout, stderr);
        } catch (...) {
            // The frame-build task may still be writing the layers: it ends before the report.
            mr::drop_frame_task(mr::g_app);
            throw;
        }
    });
}
