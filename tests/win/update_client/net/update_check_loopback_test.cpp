// The launcher's update workers as the launcher wires them (the real release query and download)
// against the loopback release server: a check whose query fails after an offer or a finished
// download keeps them.
#include "loopback.hpp"

#include "tests/support/release_site_builder.hpp"
#include "tests/support/temp_dir.hpp"
#include "launcher/launcher_hooks.hpp"
#include "launcher/win/update_ui_win.hpp"
#include "update/release_repository.hpp"
#include "update/update_client.hpp"
#include "update/win/update_net.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace mr::test;
using namespace mr::update;

// 1200 rounds of 50 ms allow a worker one minute. The fatal assertion leaves only this helper, so
// the calling test goes on to its own checks.
void wait_for_worker() {
    for (int i = 0; i < 1200 && worker_running().load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(worker_running().load()) << "the worker did not end";
}

// Returns a copy made while the mutex is held, so a test never looks at a state that a worker is
// changing.
UpdateState state_now() {
    std::lock_guard<std::mutex> lock(update_mutex());
    return update_state();
}

// Counts the direct entries only. An error ends the count instead of throwing, so a stage that has
// vanished shows up as 0 files in the comparison.
std::size_t file_count(const fs::path& folder) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

TEST(UpdateCheckLoopback, AFailedQueryKeepsTheOfferAndTheDownloadedStage) {
    const std::string base = server_url("http://127.0.0.1", "HTTP", "");
    const std::string list = "/repos/" + std::string(mr::kReleaseRepository) + "/releases";
    write_release_list(server_root(), mr::kReleaseRepository,
                       release_list_json({write_site_release(server_root(), base, "1.0.1-rc7.2", true)}));
    // This has to precede the installation of the hooks: a development build's client is let in
    // only with a test server address.
    ASSERT_TRUE(SetEnvironmentVariableA("MR_UPDATE_API", base.c_str()));
    // The launcher's own wiring of the workers (no window exists, so nothing is posted).
    mr::UpdateHooks hooks;
    mr::install_update_client(hooks);

    // Each way a query fails: the server fails, the list is no JSON, nobody listens.
    struct Failure {
        const char* name;
        const char* meta;  // for the list; empty: served as written
        const char* body;  // replaces the list when set
        bool closed_port;
        // Compared as a prefix, because the message for an unreadable list goes on with details
        // after the last bracket given here.
        const char* message;
    } failures[] = {
        {"server error", R"({"status":500})", nullptr, false,
         "Could not check for updates (the server answered 500)."},
        {"not JSON", "", "<html>", false,
         "Could not check for updates (GitHub's answer could not be read ("},
        {"rate limited", R"({"status":403,"headers":{"X-RateLimit-Remaining":"0"}})", nullptr, false,
         "Could not check for updates (GitHub's request limit; try later)."},
        {"offline", "", nullptr, true, "Could not check for updates (no internet connection)."},
    };
    // Saved before any row overwrites the list, so that it can be put back byte for byte.
    const std::string good_list = read_file_bytes(server_root() / list.substr(1));
    auto fail_next_query = [&](const Failure& f) {
        if (f.meta[0] != '\0') serve_meta(list, f.meta);
        if (f.body != nullptr) serve(list, f.body);
        if (f.closed_port) {
            // Changing the address between checks works because each query picks up the current
            // value.
            SetEnvironmentVariableA("MR_UPDATE_API", server_url("http://127.0.0.1", "CLOSED", "").c_str());
        }
    };
    // Undoes all three kinds of change whichever row ran, so the rows do not build on each other.
    // Removing a settings file that was not written is no error.
    auto heal = [&] {
        std::error_code ec;
        fs::remove(server_root() / (list.substr(1) + ".meta.json"), ec);
        serve(list, good_list);
        SetEnvironmentVariableA("MR_UPDATE_API", base.c_str());
    };

    start_update_check(kPreviewChannel);
    wait_for_worker();
    // The failures below need an offer to keep, so without one the test stops here.
    ASSERT_EQ(state_now().state, kAvailable) << state_now().message;
    for (const Failure& f : failures) {
        fail_next_query(f);
        clear_server_requests();
        start_update_check(kPreviewChannel);
        wait_for_worker();
        const UpdateState s = state_now();
        EXPECT_EQ(s.state, kAvailable) << f.name;
        EXPECT_EQ(s.release.version.to_string(), "1.0.1-rc7.2") << f.name;
        // The failure appears in the message alone; the state and the release are still those of
        // the offer.
        EXPECT_EQ(s.message.rfind(f.message, 0), 0u) << f.name << ": " << s.message;
        // With the closed port nothing reaches the server, so there is no request to look for. The
        // other rows must have asked for the list exactly once, which proves that the check really
        // ran.
        if (!f.closed_port) {
            EXPECT_EQ(server_requests(), std::vector<std::string>{"http " + list}) << f.name;
        }
        heal();
    }

    start_download(false);
    wait_for_worker();
    const UpdateState downloaded = state_now();
    ASSERT_EQ(downloaded.state, kDownloaded) << downloaded.message;
    const fs::path stage(downloaded.stage_folder);
    const std::size_t staged = file_count(stage);
    ASSERT_GT(staged, 0u);
    // The same failures again, now with a finished download at stake: both folder names and the
    // number of staged files must survive each one.
    for (const Failure& f : failures) {
        fail_next_query(f);
        start_update_check(kPreviewChannel);
        wait_for_worker();
        const UpdateState s = state_now();
        EXPECT_EQ(s.state, kDownloaded) << f.name;
        EXPECT_EQ(s.stage_folder, downloaded.stage_folder) << f.name;
        EXPECT_EQ(s.temp_folder, downloaded.temp_folder) << f.name;
        EXPECT_EQ(file_count(stage), staged) << f.name << ": the stage lost files";
        heal();
    }
    // The list read again with the same release: still downloaded.
    start_update_check(kPreviewChannel);
    wait_for_worker();
    EXPECT_EQ(state_now().state, kDownloaded);

    // The variable and the services belong to the whole process, so both are reset for later
    // tests. The downloaded folder was kept through all the checks and is removed last.
    SetEnvironmentVariableA("MR_UPDATE_API", nullptr);
    set_update_services({});
    fs::remove_all(fs::path(downloaded.temp_folder));
}

}  // namespace
