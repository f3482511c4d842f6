// The update row of the launcher window with the update client plugged in, its workers served by
// stand-ins (no network): what the window does on creation, on the workers' messages, on the
// update button and on closing.
#include "launcher/launcher_hooks.hpp"
#include "launcher/launcher_state.hpp"
#include "launcher/paths.hpp"
#include "launcher/win/launcher_window.hpp"
#include "launcher/win/update_ui_win.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/win/message_box_watcher.hpp"
#include "tests/support/win/scoped_env.hpp"
#include "update/update_client.hpp"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace mr::update;

std::wstring text(HWND w) {
    wchar_t buf[512] = {};
    GetWindowTextW(w, buf, static_cast<int>(std::size(buf)));
    return buf;
}

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Pumps messages until `done` holds, for up to `tries` rounds of about 10 ms each (10 s by default).
bool pump_until(const std::function<bool()>& done, int tries = 1000) {
    for (int i = 0; i < tries; ++i) {
        pump();
        if (done()) return true;
        Sleep(10);
    }
    return false;
}

ReleaseInfo offered() {
    ReleaseInfo r;
    r.version = parse_version("1.0.1-rc7.2");
    r.html_url = "https://example.org/";
    r.assets.push_back({"SHA256SUMS.txt", "u", "", 10});
    r.assets.push_back({"Tarvel-Morvex-Ridge-Reworked-1.0.1-rc7.2.zip", "u", "", 2097152});
    r.sums_index = 0;
    r.archive_index = 1;
    return r;
}

const wchar_t* kOffer = L"New Update Available: RC7 Build 2\r\nInstalled: RC6 Build 11. Latest: RC7 Build 2.";

class UpdateRow : public ::testing::Test {
protected:
    mr::test::TempDir dir{"update_row"};
    HWND window = nullptr;
    std::atomic<int> queries{0};
    std::atomic<bool> download_ends{false};
    std::atomic<bool> last_install_after{false};

    void SetUp() override {
        mr::set_data_folder_override(mr::from_fs_path(dir / "data"));
        mr::update_done_requested = false;
        {
            std::lock_guard<std::mutex> lock(update_mutex());
            update_state() = UpdateState{};
        }
        auto& hooks = mr::launcher_hooks().update;
        hooks = mr::UpdateHooks{};
        {
            // The workers are served by the stand-ins below; a test server address lets a
            // development build's client in.
            const mr::test::ScopedEnv api(L"MR_UPDATE_API", mr::test::kTestUpdateApi);
            mr::install_update_client(hooks);
        }
        ASSERT_NE(hooks.on_create, nullptr) << "the test build names a release repository";
        UpdateServices s;
        s.query = [this](std::int32_t) {
            ++queries;
            ReleaseQuery q;
            q.ok = true;
            q.newer = true;
            q.chosen = 0;
            q.releases.push_back(offered());
            return q;
        };
        s.download = [this](const ReleaseInfo&, std::wstring& temp, std::wstring& stage, std::string& error,
                            const DownloadProgress& progress, const std::atomic<bool>* cancel) {
            progress(1048576, 0);
            while (!download_ends.load() && !cancel->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (cancel->load()) {
                error = "canceled";
                return false;
            }
            temp = L"T";
            stage = L"T\\stage";
            return true;
        };
        s.post = [](UpdateNotice n) {
            HWND w = static_cast<HWND>(mr::main_window.load());
            if (w != nullptr)
                PostMessageW(w, n == UpdateNotice::state ? mr::WM_UPDATE_STATE : mr::WM_UPDATE_PROGRESS, 0,
                             0);
        };
        s.refresh = mr::update_status_text;
        set_update_services(s);

        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
        InitCommonControlsEx(&icc);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = mr::launcher_wnd_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"MorvexRidgeUpdateRowTest";
        RegisterClassExW(&wc);
    }

    void create() {
        window = CreateWindowExW(0, L"MorvexRidgeUpdateRowTest", mr::kLauncherTitle, mr::kLauncherWindowStyle,
                                 0, 0, 200, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override {
        download_ends = true;
        if (window != nullptr && IsWindow(window)) DestroyWindow(window);
        // A worker left running would hold the next test's check back (a start finds it running
        // and starts none): it is this test's failure.
        EXPECT_TRUE(pump_until([] { return !worker_running().load(); })) << "a worker outlives the test: " << where();
        pump();
        set_update_services({});
        mr::launcher_hooks().update = mr::UpdateHooks{};
        UnregisterClassW(L"MorvexRidgeUpdateRowTest", GetModuleHandleW(nullptr));
        mr::set_data_folder_override(L"");
    }

    static HWND control(mr::LauncherControl c) { return mr::launcher_control(c); }
    static std::int32_t state() {
        std::lock_guard<std::mutex> lock(update_mutex());
        return update_state().state;
    }
    void press() { SendMessageW(window, WM_COMMAND, MAKEWPARAM(mr::kIdUpdateAction, BN_CLICKED), 0); }

    // Where the row and its worker are, for the message of a wait that failed.
    std::string where() const {
        return "state " + std::to_string(state()) + ", a worker " + (worker_running().load() ? "runs" : "is idle") +
               ", " + std::to_string(queries.load()) + " check(s), the row says \"" +
               mr::utf16_to_utf8(text(control(mr::update_status_label))) + "\"";
    }

    // Waits until the row says `said` and no worker runs: the worker has ended and the window has
    // taken its notice, as a player sees the row before pressing. A worker sets the shared state
    // before it ends and posts its notice: a press in between finds it running and starts nothing,
    // and the window has not yet shown the new state.
    ::testing::AssertionResult row_shows(const std::wstring& said) {
        if (pump_until([&] { return text(control(mr::update_status_label)) == said && !worker_running().load(); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the row does not say \"" << mr::utf16_to_utf8(said)
                                             << "\": " << where();
    }
    ::testing::AssertionResult offer_shown() { return row_shows(kOffer); }
};

TEST_F(UpdateRow, CheckAtStartOffersThenDownloadAndCancel) {
    create();
    ASSERT_TRUE(offer_shown());
    EXPECT_EQ(queries.load(), 1);
    EXPECT_EQ(text(control(mr::update_action_button)), L"Download && Install");
    EXPECT_EQ(mr::launcher_hooks().update.row_colour(), 3);  // news, notifications on

    press();  // Download & Install
    ASSERT_TRUE(pump_until([&] {
        return text(control(mr::update_status_label)).rfind(L"Downloading RC7 Build 2: 1.0 of 2.0 MB (", 0) ==
               0;
    })) << text(control(mr::update_status_label));
    EXPECT_EQ(state(), kDownloading);
    EXPECT_EQ(text(control(mr::update_action_button)), L"Cancel");
    EXPECT_TRUE((GetWindowLongW(control(mr::update_progress_bar), GWL_STYLE) & WS_VISIBLE));
    EXPECT_EQ(SendMessageW(control(mr::update_progress_bar), PBM_GETPOS, 0, 0), 500);

    press();  // Cancel
    ASSERT_TRUE(offer_shown());
    EXPECT_EQ(state(), kAvailable);
    EXPECT_FALSE((GetWindowLongW(control(mr::update_progress_bar), GWL_STYLE) & WS_VISIBLE));
    std::lock_guard<std::mutex> lock(update_mutex());
    EXPECT_FALSE(update_state().install_after);
}

TEST_F(UpdateRow, AutomaticDownloadStagesWithoutInstalling) {
    dir.write("data/launcher.ini", "update_auto_download=1\r\n");
    download_ends = true;
    create();
    ASSERT_TRUE(row_shows(L"RC7 Build 2 is downloaded and verified.\r\nInstall & Restart installs it; saves and "
                          L"settings are kept."));
    EXPECT_EQ(state(), kDownloaded);
    EXPECT_EQ(text(control(mr::update_action_button)), L"Install && Restart");
    std::lock_guard<std::mutex> lock(update_mutex());
    EXPECT_FALSE(update_state().install_after);
    EXPECT_EQ(update_state().stage_folder, L"T\\stage");
}

TEST_F(UpdateRow, InstallAfterDownloadHandsOverOrSaysWhyNot) {
    // The test program lies in the build tree, which the folder check refuses: the hand-over stops
    // with its message box and the launcher stays, the update still staged.
    create();
    ASSERT_TRUE(offer_shown());
    download_ends = true;
    std::wstring shown;
    {
        mr::test::MessageBoxWatcher watcher(mr::kLauncherTitle);
        press();  // Download & Install: installs once staged
        ASSERT_NE(state(), kAvailable) << "the press started no download: " << where();
        // The message box runs its own loop inside the window's handler, once the download's notice
        // arrives. Wine shows each window some 2 s after it is made (it waits for a window manager);
        // the bound leaves a loaded machine a wide margin.
        ASSERT_TRUE(pump_until([&] { return watcher.done(); }, 12000)) << where();
        shown = watcher.finish();
    }
    EXPECT_EQ(
        shown.rfind(
            L"The update cannot be installed here:\r\nthe installation is inside a development workspace (",
            0),
        0u)
        << mr::utf16_to_utf8(shown);
    EXPECT_TRUE(IsWindow(window));
    std::lock_guard<std::mutex> lock(update_mutex());
    EXPECT_FALSE(update_state().install_after);
    EXPECT_EQ(update_state().state, kDownloaded);
}

TEST_F(UpdateRow, ChecksOffAndUpdateDoneMakeNoCheck) {
    dir.write("data/launcher.ini", "update_check=0\r\n");
    create();
    pump();
    EXPECT_EQ(state(), kChecksOff);
    EXPECT_EQ(text(control(mr::update_status_label)),
              L"Update checks are off (Update options). Installed: RC6 Build 11.");
    DestroyWindow(window);

    const fs::path logs = mr::to_fs_path(mr::exe_folder()) / "logs";
    fs::create_directories(logs);
    {
        mr::test::TempDir tmp{"result"};
        fs::copy_file(tmp.write("r.txt", "ok\r\nInstalled.\r\n"), logs / "update_result.txt",
                      fs::copy_options::overwrite_existing);
    }
    fs::remove(dir / "data/launcher.ini");  // checks at start would be on
    mr::update_done_requested = true;
    create();
    fs::remove(logs / "update_result.txt");
    pump();
    Sleep(100);
    pump();
    EXPECT_EQ(queries.load(), 0);
    EXPECT_EQ(state(), kUpToDate);
    EXPECT_EQ(text(control(mr::update_status_label)),
              L"Updated to RC6 Build 11. Saves and settings were kept.\r\nThe previous files are in "
              L"update_backup.");
    EXPECT_EQ(mr::launcher_hooks().update.row_colour(), 1);
    mr::update_done_requested = false;
}

TEST_F(UpdateRow, UpdateDoneAfterRollbackShowsTheFailureAndChecksNothing) {
    const fs::path logs = mr::to_fs_path(mr::exe_folder()) / "logs";
    fs::create_directories(logs);
    const std::string message =
        "cannot replace mr_view.exe (Windows error 5; is it open in another program?); the previous version "
        "was "
        "restored";
    {
        mr::test::TempDir tmp{"result"};
        fs::copy_file(tmp.write("r.txt", "rolledback\r\n" + message + "\r\nfrom 1.0.1-rc6.11 to 1.0.2\r\n"),
                      logs / "update_result.txt", fs::copy_options::overwrite_existing);
    }
    mr::update_done_requested = true;
    create();
    fs::remove(logs / "update_result.txt");
    pump();
    Sleep(100);
    pump();
    EXPECT_EQ(queries.load(), 0);
    EXPECT_EQ(state(), kDownloadFailed);
    EXPECT_EQ(mr::utf16_to_utf8(text(control(mr::update_status_label))),
              "The update failed; the previous version was restored. " + message);
    EXPECT_EQ(mr::launcher_hooks().update.row_colour(), 2);
    mr::update_done_requested = false;
}

TEST_F(UpdateRow, ClosingStopsARunningDownload) {
    create();
    ASSERT_TRUE(offer_shown());
    press();
    ASSERT_TRUE(pump_until([&] { return state() == kDownloading; })) << where();
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(cancel_download().load());
    ASSERT_TRUE(pump_until([&] { return !worker_running().load(); }));
    EXPECT_EQ(state(), kAvailable);
}

}  // namespace
