// The launcher window under Wine: created in this process with its window procedure, and the real
// program started as a portable copy, which runs a stand-in game from PLAY to the game's end.
#include "launcher/disc_image.hpp"
#include "launcher/launcher_layout.hpp"
#include "launcher/launcher_modes.hpp"
#include "launcher/launcher_state.hpp"
#include "launcher/layout_check.hpp"
#include "launcher/paths.hpp"
#include "launcher/platform.hpp"
#include "launcher/win/disc_image_win.hpp"
#include "launcher/win/launcher_window.hpp"
#include "launcher/win/layout_check_win.hpp"
#include "launcher/win/update_ui_win.hpp"
#include "update/install_journal.hpp"
#include "update/release_repository.hpp"
#include "update/releases.hpp"
#include "update/update_client.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/win/message_box_watcher.hpp"
#include "tests/support/win/scoped_env.hpp"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::wstring window_text(HWND w) {
    wchar_t buf[512] = {};
    SendMessageW(w, WM_GETTEXT, std::size(buf), reinterpret_cast<LPARAM>(buf));
    return buf;
}

std::wstring class_of(HWND w) {
    wchar_t buf[128] = {};
    GetClassNameW(w, buf, static_cast<int>(std::size(buf)));
    return buf;
}

std::vector<HWND> children(HWND parent) {
    std::vector<HWND> list;
    EnumChildWindows(
        parent,
        [](HWND w, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&list));
    return list;
}

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class LauncherWindow : public ::testing::Test {
protected:
    mr::test::TempDir dir{"launcher_window"};
    HWND window = nullptr;

    void SetUp() override {
        mr::set_data_folder_override(mr::from_fs_path(dir / "data"));
        mr::launcher_busy = false;
        mr::disc_verified = false;
        mr::update_done_requested = false;
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
        InitCommonControlsEx(&icc);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = mr::launcher_wnd_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
        wc.lpszClassName = L"MorvexRidgeLauncherTest";
        RegisterClassExW(&wc);
    }

    void create() {
        window = CreateWindowExW(0, L"MorvexRidgeLauncherTest", mr::kLauncherTitle, mr::kLauncherWindowStyle,
                                 0, 0, 200, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        pump();
    }

    void TearDown() override {
        if (window != nullptr && IsWindow(window)) DestroyWindow(window);
        pump();
        UnregisterClassW(L"MorvexRidgeLauncherTest", GetModuleHandleW(nullptr));
        mr::set_data_folder_override(L"");
    }

    std::wstring ini() const { return mr::join_path(mr::from_fs_path(dir / "data"), L"launcher.ini"); }
};

TEST_F(LauncherWindow, CreatesTwentyControlsLaidOutAt96Dpi) {
    create();
    EXPECT_EQ(mr::main_window.load(), window);
    const auto kids = children(window);
    ASSERT_EQ(kids.size(), 20u);
    const auto& table = mr::launcher_controls();
    for (int i = 0; i < mr::launcher_control_count; ++i) {
        HWND c = mr::launcher_control(static_cast<mr::LauncherControl>(i));
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(GetParent(c), window);
        EXPECT_EQ(_wcsicmp(class_of(c).c_str(), table[i].class_name), 0) << i;
        if (table[i].text[0] != L'\0' && i != mr::volume_value_label) {
            EXPECT_EQ(window_text(c), table[i].text) << i;
        }
        EXPECT_EQ(GetDlgCtrlID(c), table[i].id) << i;
    }
    const int dpi = static_cast<int>(GetDpiForWindow(window));
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, mr::mul_div(464, dpi, 96));
    EXPECT_EQ(client.bottom, mr::mul_div(458, dpi, 96));
    EXPECT_EQ(window_text(window), L"Tarvel Morvex Ridge Reworked RC6 Build 11");
    // No banner: the title shows; the progress bars wait.
    EXPECT_TRUE(GetWindowLongW(mr::launcher_control(mr::title_label), GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(GetWindowLongW(mr::launcher_control(mr::disc_progress_bar), GWL_STYLE) & WS_VISIBLE);
    RECT sub;
    GetWindowRect(mr::launcher_control(mr::subtitle_label), &sub);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&sub), 2);
    EXPECT_EQ(sub.top, mr::mul_div(48, dpi, 96));
    // Without a disc image: the first hint, Browse on, PLAY off.
    EXPECT_EQ(window_text(mr::launcher_control(mr::status_label)),
              L"Select your disc image (.iso) to begin.");
    EXPECT_TRUE(IsWindowEnabled(mr::launcher_control(mr::browse_button)));
    EXPECT_FALSE(IsWindowEnabled(mr::launcher_control(mr::play_button)));
    EXPECT_EQ(window_text(mr::launcher_control(mr::volume_value_label)), L"100 %");
}

TEST_F(LauncherWindow, VolumeSliderWritesIniOncePerNewPosition) {
    dir.write("data/launcher.ini", "volume=30\r\niso=Z:\\nowhere\\missing.iso\r\n");
    create();
    HWND slider = mr::launcher_control(mr::volume_slider);
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 30);
    EXPECT_EQ(window_text(mr::launcher_control(mr::volume_value_label)), L"30 %");
    EXPECT_EQ(window_text(mr::launcher_control(mr::status_label)),
              L"The remembered disc image was not found. Please select it again.");
    EXPECT_EQ(window_text(mr::launcher_control(mr::disc_path_edit)), L"Z:\\nowhere\\missing.iso");

    SendMessageW(slider, TBM_SETPOS, TRUE, 55);
    SendMessageW(window, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 55), reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(mr::launcher_volume.load(), 55);
    EXPECT_EQ(window_text(mr::launcher_control(mr::volume_value_label)), L"55 %");
    EXPECT_EQ(mr::test::read_file_bytes(dir / "data/launcher.ini"),
              "iso=Z:\\nowhere\\missing.iso\r\nvolume=55\r\n");
    EXPECT_FALSE(fs::exists(dir / "data/launcher.ini.tmp"));

    // The same position again writes nothing.
    fs::remove(dir / "data/launcher.ini");
    SendMessageW(window, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
    EXPECT_FALSE(fs::exists(dir / "data/launcher.ini"));
}

TEST_F(LauncherWindow, WorkerMessagesDriveStatusAndButtons) {
    create();
    mr::launcher_busy = true;
    mr::show_disc_progress(true);
    PostMessageW(window, mr::WM_STATUS_TEXT, mr::kStatusOk,
                 reinterpret_cast<LPARAM>(mr::make_status_message_text(L"Disc verified.")));
    PostMessageW(window, mr::WM_DISC_PROGRESS, 500, 0);
    pump();
    EXPECT_EQ(window_text(mr::launcher_control(mr::status_label)), L"Disc verified.");
    EXPECT_EQ(SendMessageW(mr::launcher_control(mr::disc_progress_bar), PBM_GETPOS, 0, 0), 500);
    EXPECT_TRUE(GetWindowLongW(mr::launcher_control(mr::disc_progress_bar), GWL_STYLE) & WS_VISIBLE);

    PostMessageW(window, mr::WM_DISC_CHECKED, 1, 0);
    pump();
    EXPECT_FALSE(mr::launcher_busy.load());
    EXPECT_TRUE(mr::disc_verified.load());
    EXPECT_FALSE(mr::disc_progress_visible.load());
    EXPECT_FALSE(GetWindowLongW(mr::launcher_control(mr::disc_progress_bar), GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(IsWindowEnabled(mr::launcher_control(mr::play_button)));

    // Closing when idle destroys the window and clears the handle workers read.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(mr::main_window.load(), nullptr);
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// The status line's colour follows the kind of its text: the control's own colour for a note,
// green for a success, red for an error.
TEST_F(LauncherWindow, StatusLineColourFollowsItsKind) {
    create();
    const HDC dc = CreateCompatibleDC(nullptr);
    const COLORREF own = RGB(1, 2, 3);
    struct Case {
        int kind;
        COLORREF colour;
    } const cases[] = {{mr::kStatusOk, RGB(16, 124, 16)}, {mr::kStatusError, RGB(196, 43, 28)}, {mr::kStatusNormal, own}};
    for (const Case& c : cases) {
        PostMessageW(window, mr::WM_STATUS_TEXT, c.kind, reinterpret_cast<LPARAM>(mr::make_status_message_text(L"a text")));
        pump();
        SetTextColor(dc, own);
        SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(mr::launcher_control(mr::status_label)));
        EXPECT_EQ(GetTextColor(dc), c.colour) << "kind " << c.kind;
    }
    DeleteDC(dc);
}

TEST_F(LauncherWindow, UpdateDoneAfterRollbackShowsTheUpdatersMessage) {
    const fs::path logs = mr::to_fs_path(mr::exe_folder()) / "logs";
    fs::create_directories(logs);
    {
        mr::test::TempDir tmp{"result"};
        fs::copy_file(tmp.write("r.txt", "rolledback\r\nMoving a file failed.\r\nfrom 1 to 2\r\n"),
                      logs / "update_result.txt", fs::copy_options::overwrite_existing);
    }
    mr::update_done_requested = true;
    create();
    fs::remove(logs / "update_result.txt");
    EXPECT_EQ(window_text(mr::launcher_control(mr::update_status_label)),
              L"The update failed; the previous version was restored. Moving a file failed.");
}

TEST_F(LauncherWindow, InterruptedInstallIsRepairedAtStartAndSaid) {
    const mr::test::ScopedEnv api(L"MR_UPDATE_API", mr::test::kTestUpdateApi);
    auto& hooks = mr::launcher_hooks().update;
    hooks = mr::UpdateHooks{};
    mr::install_update_client(hooks);
    ASSERT_NE(hooks.on_create, nullptr) << "the test build names a release repository";
    std::atomic<int> queries{0};
    mr::update::UpdateServices services;
    services.query = [&queries](std::int32_t) {
        ++queries;
        return mr::update::ReleaseQuery{};
    };
    services.post = [](mr::update::UpdateNotice) {};
    services.refresh = mr::update_status_text;
    mr::update::set_update_services(services);
    // The journal of an install cut short before its one added file arrived.
    const fs::path backups = mr::to_fs_path(mr::exe_folder()) / "update_backup";
    mr::update::InstallJournal journal;
    journal.backup = "cut_short";
    journal.installing = true;
    journal.files = {{"mr_absent_test_file.txt", "", std::string(64, 'a')}};
    fs::create_directories(backups / "cut_short");
    std::ofstream(backups / "update_journal.txt", std::ios::binary) << mr::update::format_install_journal(journal);
    // The logs folder as it was: the repair's log and result file are this test's to remove.
    const fs::path logs = mr::to_fs_path(mr::exe_folder()) / "logs";
    std::vector<fs::path> logs_before;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(logs, ec)) logs_before.push_back(e.path());
    fs::remove(logs / "update_result.txt", ec);
    create();
    const std::wstring row = window_text(mr::launcher_control(mr::update_status_label));
    const bool journal_left = fs::exists(backups / "update_journal.txt");
    DestroyWindow(window);
    pump();
    const std::string result = mr::test::read_file_bytes(logs / "update_result.txt");
    std::string log;
    for (const auto& e : fs::directory_iterator(logs, ec)) {
        if (std::find(logs_before.begin(), logs_before.end(), e.path()) != logs_before.end()) continue;
        if (e.path().filename().string().rfind("update_", 0) == 0 && e.path().extension() == ".log")
            log += mr::test::read_file_bytes(e.path());
        if (e.path().filename() != "update_result.txt") fs::remove(e.path(), ec);
    }
    fs::remove(logs / "update_result.txt", ec);
    fs::remove_all(backups);
    mr::update::set_update_services({});
    hooks = mr::UpdateHooks{};
    EXPECT_EQ(row, L"An interrupted update was undone; the previous version was restored.");
    EXPECT_FALSE(journal_left);
    EXPECT_EQ(queries.load(), 0);  // no check in this start
    // Recorded as the updater records its runs: the result file and a log of the repair's steps.
    EXPECT_EQ(
        result.rfind("rolledback\r\nan interrupted update was undone; the previous files were restored from ",
                     0),
        0u)
        << result;
    EXPECT_NE(result.find("cut_short\r\nfrom ? to ?\r\n"), std::string::npos) << result;
    EXPECT_NE(log.find("MorvexRidgeLauncher: repairing an interrupted update in "), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nfound the journal of an interrupted update (backup "), std::string::npos) << log;
}

// Presses a button of the window and returns what the message box it showed said (empty when it
// showed none).
std::wstring note_of_button(HWND window, int id) {
    mr::test::MessageBoxWatcher watcher(mr::kLauncherTitle);
    // The box runs its own message loop inside the window's handler, so the press returns once the
    // watcher has answered it.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    return watcher.finish();
}

// Browse: a cancelled file dialog changes nothing; a disc image chosen in it is shown, remembered in
// launcher.ini for the next start, and checked.
TEST_F(LauncherWindow, BrowseRemembersAndChecksTheChosenImage) {
    static std::vector<std::wstring> checked;
    checked.clear();
    auto& hooks = mr::launcher_hooks();
    hooks.start_disc_check = [](const std::wstring& image) { checked.push_back(image); };
    const std::wstring gone = mr::from_fs_path((dir / "images" / "gone.iso").make_preferred());
    dir.write("data/launcher.ini", "iso=" + mr::utf16_to_utf8(gone) + "\r\n");
    const std::wstring image =
        mr::from_fs_path(dir.write("images/My disc.iso", "checked by the hook").make_preferred());
    create();
    HWND path_edit = mr::launcher_control(mr::disc_path_edit);
    constexpr const wchar_t* kDialog = L"Select your Vantframe Tarvel: Morvex Ridge (USA) disc image";
    auto browse = [&](std::function<void(HWND)> answer) {
        mr::test::MessageBoxWatcher watcher(kDialog, std::move(answer));
        // The dialog runs its own message loop inside the window's handler.
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(mr::kIdBrowse, BN_CLICKED), 0);
        watcher.finish();  // the answer may still be ending on the watcher's thread
        return watcher.done();
    };

    EXPECT_TRUE(browse([](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }));
    EXPECT_TRUE(checked.empty());
    EXPECT_EQ(window_text(path_edit), gone);
    EXPECT_EQ(mr::ini_get_file(ini(), "iso"), gone);

    EXPECT_TRUE(browse([&image](HWND dialog) {
        // The file name is typed into the edit control of the dialog's file name box (0x47C), then
        // Open is pressed. A dialog still open after 10 s (the name refused in a box of its own) is
        // cancelled with its box, so that the test fails instead of waiting for good.
        HWND name = nullptr;
        for (HWND c : children(dialog)) {
            if (GetDlgCtrlID(c) == 0x47C && _wcsicmp(class_of(c).c_str(), L"Edit") == 0) name = c;
        }
        SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(image.c_str()));
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        for (int i = 0; i < 200 && IsWindow(dialog); ++i) Sleep(50);
        if (!IsWindow(dialog)) return;
        for (HWND box = nullptr; (box = FindWindowExW(nullptr, box, L"#32770", nullptr)) != nullptr;) {
            if (GetWindow(box, GW_OWNER) == dialog) PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }));
    ASSERT_EQ(checked.size(), 1u);
    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(mr::to_fs_path(checked[0]), mr::to_fs_path(image), ec)) << mr::utf16_to_utf8(checked[0]);
    EXPECT_EQ(window_text(path_edit), checked[0]);
    EXPECT_EQ(mr::ini_get_file(ini(), "iso"), checked[0]);
    hooks.start_disc_check = nullptr;
}

// The test program's folder holds no README.txt (the release package brings one): Read me says so
// instead of asking the shell to open a file that is not there.
TEST_F(LauncherWindow, ReadMeWithoutReadmeSaysItIsMissing) {
    ASSERT_FALSE(mr::has_readme(mr::exe_folder())) << "a README.txt beside the test program";
    create();
    EXPECT_EQ(note_of_button(window, mr::kIdReadme),
              L"README.txt is missing from the launcher's folder.\r\nIt comes with the release package.");
    EXPECT_TRUE(IsWindow(window));
}

// A development build names a release repository that GitHub could not hold: without a test server
// (MR_UPDATE_API) a check could only fail and blame the connection, so the update client stays out,
// the row says that updates are not available, and so do its buttons.
TEST_F(LauncherWindow, UpdatesAreNotAvailableWithoutARepositoryToAsk) {
    if (!mr::kReleaseRepository.empty() && mr::update::github_could_hold(mr::kReleaseRepository)) {
        GTEST_SKIP() << "this build names a release repository GitHub could hold";
    }
    auto& hooks = mr::launcher_hooks().update;
    {
        const mr::test::ScopedEnv api(L"MR_UPDATE_API", nullptr);
        hooks = mr::UpdateHooks{};
        mr::install_update_client(hooks);
    }
    ASSERT_EQ(hooks.on_create, nullptr) << "the update client would ask GitHub for a repository it cannot hold";
    ASSERT_EQ(hooks.update_cli, nullptr);
    create();
    EXPECT_EQ(window_text(mr::launcher_control(mr::update_status_label)), L"Updates are not available in this build.");
    EXPECT_EQ(note_of_button(window, mr::kIdUpdateAction), L"Updates are not available in this build.");

    // A test server in MR_UPDATE_API serves any repository the build names: the client is there.
    if (!mr::kReleaseRepository.empty()) {
        const mr::test::ScopedEnv api(L"MR_UPDATE_API", mr::test::kTestUpdateApi);
        mr::install_update_client(hooks);
        EXPECT_NE(hooks.on_create, nullptr);
        EXPECT_NE(hooks.update_cli, nullptr);
    }
    mr::update::set_update_services({});
    hooks = mr::UpdateHooks{};
}

TEST_F(LauncherWindow, DpiChangeLaysOutAgainWithNewFonts) {
    create();
    RECT suggested{40, 30, 800, 900};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT r;
    GetWindowRect(window, &r);
    const SIZE frame = mr::launcher_frame_extra(144);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right - r.left, 696 + frame.cx);
    EXPECT_EQ(r.bottom - r.top, 687 + frame.cy);
    auto font_height = [](HWND c) {
        LOGFONTW lf{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)), sizeof lf, &lf);
        return lf.lfHeight;
    };
    EXPECT_EQ(font_height(mr::launcher_control(mr::status_label)), -20);
    EXPECT_EQ(font_height(mr::launcher_control(mr::play_button)), -32);
    RECT play;
    GetWindowRect(mr::launcher_control(mr::play_button), &play);
    EXPECT_EQ(play.right - play.left, 654);
    EXPECT_EQ(play.bottom - play.top, 72);
}

TEST(LayoutCheckUnderWine, FiveScaleLinesAndInjectedClipping) {
    mr::test::TempDir dir{"layoutcheck"};
    const std::wstring out = mr::from_fs_path(dir / "out.txt");
    EXPECT_EQ(mr::run_layout_check(out), 0);
    const std::string fine = mr::test::read_file_bytes(dir / "out.txt");
    EXPECT_EQ(std::count(fine.begin(), fine.end(), '\n'), 5) << fine;
    EXPECT_EQ(fine.find("CLIPPED"), std::string::npos) << fine;

    const std::wstring too_long(300, L'W');
    EXPECT_EQ(mr::run_layout_check(out, {{mr::browse_button, L"Browse for the disc image file..."},
                                         {mr::status_label, too_long}}),
              3);
    const std::string bad = mr::test::read_file_bytes(dir / "out.txt");
    EXPECT_NE(bad.find(" px without; CLIPPED:\r\n"), std::string::npos) << bad;
    EXPECT_NE(bad.find("    " + std::string(60, 'W') + "... needs "), std::string::npos) << bad;
    EXPECT_NE(bad.find("    Browse for the disc image file... needs "), std::string::npos) << bad;
    EXPECT_EQ(bad.find("all texts fit"), std::string::npos) << bad;
}

// Polls `find` every 50 ms until it gives a window or `timeout_ms` have passed.
template <typename Find>
HWND wait_for_window(Find find, int timeout_ms) {
    for (int waited = 0;; waited += 50) {
        if (HWND w = find()) return w;
        if (waited >= timeout_ms) return nullptr;
        Sleep(50);
    }
}

// The real program, as a portable copy in a folder of its own.
class LauncherProgram : public ::testing::Test {
protected:
    mr::test::TempDir dir{"launcher_program"};
    fs::path exe;

    void SetUp() override {
        const fs::path folder = dir / (std::wstring(L"Copy ") + wchar_t(0xC9) + L"t" + wchar_t(0xE9));
        fs::create_directories(folder);
        exe = folder / "MorvexRidgeLauncher.exe";
        fs::copy_file(mr::to_fs_path(mr::exe_folder()) / "MorvexRidgeLauncher.exe", exe);
        dir.write(folder.lexically_relative(dir.path()) / "PORTABLE_DATA.txt", "");
    }

    HANDLE start(const std::wstring& args) {
        std::wstring cmd = L"\"" + exe.wstring() + L"\" " + args;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(exe.wstring().c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            exe.parent_path().wstring().c_str(), &si, &pi)) {
            return nullptr;
        }
        CloseHandle(pi.hThread);
        return pi.hProcess;
    }

    static DWORD finish(HANDLE process, DWORD timeout_ms) {
        DWORD code = 0xDEAD;
        if (WaitForSingleObject(process, timeout_ms) == WAIT_OBJECT_0)
            GetExitCodeProcess(process, &code);
        else
            TerminateProcess(process, 0xDEAD);
        CloseHandle(process);
        return code;
    }

    std::wstring class_name() const {
        return mr::instance_names(true, mr::launcher_platform::to_lower(exe.parent_path().wstring()))
            .class_name;
    }

    // The copy's launcher window, once it is there (null after 20 s without one).
    HWND wait_window() const {
        return wait_for_window([this] { return FindWindowW(class_name().c_str(), nullptr); }, 20000);
    }
};

TEST_F(LauncherProgram, OneWindowPerCopyAndSecondStartEndsWithZero) {
    HANDLE first = start(L"");
    ASSERT_NE(first, nullptr);
    const HWND w = wait_window();
    ASSERT_NE(w, nullptr) << "no window of the portable class";
    EXPECT_EQ(window_text(w), L"Tarvel Morvex Ridge Reworked RC6 Build 11");
    Sleep(200);
    const auto kids = children(w);
    EXPECT_EQ(kids.size(), 20u);
    int sliders = 0;
    for (HWND k : kids) sliders += _wcsicmp(class_of(k).c_str(), L"msctls_trackbar32") == 0;
    EXPECT_EQ(sliders, 1);
    // A portable copy keeps its data beside itself and says so.
    EXPECT_TRUE(fs::is_directory(exe.parent_path() / "LauncherData"));
    bool hint = false;
    for (HWND k : kids) {
        hint = hint || window_text(k) ==
                           L"Select your disc image (.iso) to begin.\r\nThis copy keeps its launcher "
                           L"data in its own LauncherData folder.";
    }
    EXPECT_TRUE(hint);

    HANDLE second = start(L"");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(finish(second, 20000), 0u);
    EXPECT_EQ(FindWindowExW(nullptr, w, class_name().c_str(), nullptr), nullptr)
        << "a second window appeared";
    EXPECT_TRUE(IsWindow(w));

    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(finish(first, 20000), 0u);
}

// A 24-bit bottom-up BMP of one colour.
std::string solid_bmp(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    const int stride = (w * 3 + 3) & ~3;
    const std::uint32_t image = static_cast<std::uint32_t>(stride * h);
    std::string f(54 + image, '\0');
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, static_cast<std::uint32_t>(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));
    f[26] = 1;
    f[28] = 24;
    put32(34, image);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t at =
                54 + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
            f[at] = static_cast<char>(b);
            f[at + 1] = static_cast<char>(g);
            f[at + 2] = static_cast<char>(r);
        }
    }
    return f;
}

TEST_F(LauncherProgram, BannerReplacesTitleAndGrowsWindow) {
    dir.write(exe.parent_path().lexically_relative(dir.path()) / "launcher_banner.bmp",
              solid_bmp(1000, 556, 200, 30, 30));
    HANDLE p = start(L"");
    ASSERT_NE(p, nullptr);
    const HWND w = wait_window();
    ASSERT_NE(w, nullptr);
    Sleep(500);
    const int dpi = static_cast<int>(GetDpiForWindow(w));
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, mr::mul_div(464, dpi, 96));
    EXPECT_EQ(client.bottom, mr::mul_div(676, dpi, 96));
    HWND title = nullptr;
    for (HWND k : children(w)) {
        if (window_text(k) == L"Vantframe Tarvel: Morvex Ridge") title = k;
    }
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(GetWindowLongW(title, GWL_STYLE) & WS_VISIBLE);
    // The scaled banner is drawn at the top.
    HDC dc = GetDC(w);
    const COLORREF pixel = GetPixel(dc, client.right / 2, mr::mul_div(100, dpi, 96));
    ReleaseDC(w, dc);
    EXPECT_EQ(pixel, RGB(200, 30, 30));
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(finish(p, 20000), 0u);
}

// The update command-line mode exists exactly when the build can ask for updates: it names a
// release repository that GitHub could hold, or MR_UPDATE_API names a test server that serves the
// one it names. Otherwise it fails plainly (no result file, no success code).
TEST_F(LauncherProgram, UpdateModeFollowsTheReleaseRepository) {
    const bool github_could_serve =
        !mr::kReleaseRepository.empty() && mr::update::github_could_hold(mr::kReleaseRepository);
    struct Run {
        const wchar_t* api;  // MR_UPDATE_API; null: not set
        bool available;
    } runs[] = {
        {nullptr, github_could_serve},
        {mr::test::kTestUpdateApi, !mr::kReleaseRepository.empty()},
    };
    for (const Run& run : runs) {
        const mr::test::ScopedEnv api(L"MR_UPDATE_API", run.api);
        const fs::path result = exe.parent_path() / "result.txt";
        fs::remove(result);
        HANDLE p = start(L"--update-cli report \"" + result.wstring() + L"\"");
        ASSERT_NE(p, nullptr);
        const DWORD code = finish(p, 20000);
        const char* with = run.api != nullptr ? "with a test server" : "without a test server";
        if (!run.available) {
            EXPECT_EQ(code, static_cast<DWORD>(mr::kExitModeUnavailable)) << with;
            EXPECT_FALSE(fs::exists(result)) << with;
        } else {
            EXPECT_EQ(code, 0u) << with;
            EXPECT_EQ(mr::test::read_file_bytes(result), "launcher 1.0.1-rc6.11\r\n") << with;
        }
    }
}

// The real launcher with the stand-in game as its mr_view.exe, which shows a (hidden) window and
// ends with exit code 0 when that window is closed; a disc image its check knows from the manifest
// at once; the files of earlier runs: a crash log and twelve session logs.
class LauncherGameRun : public LauncherProgram {
protected:
    fs::path folder;
    fs::path logs;
    HANDLE launcher = nullptr;
    DWORD launcher_id = 0;
    HWND window = nullptr;

    void SetUp() override {
        LauncherProgram::SetUp();
        folder = exe.parent_path();
        logs = folder / "logs";
        fs::copy_file(mr::to_fs_path(mr::exe_folder()) / "mr_standin_game.exe", folder / "mr_view.exe");
        const fs::path disc = folder / "LauncherData" / "disc";
        fs::create_directories(disc);
        for (const mr::RetailFile& f : mr::retail_files) {
            const fs::path file = disc / std::string(f.name);
            std::ofstream(file, std::ios::binary).close();
            fs::resize_file(file, f.size);
        }
        const fs::path image = dir.write("disc.iso", std::string(4096, '\0'));
        dir.write(disc.lexically_relative(dir.path()) / "disc_manifest.txt",
                  "verified " + mr::utf16_to_utf8(mr::image_signature(mr::from_fs_path(image))) + "\r\n");
        dir.write(folder.lexically_relative(dir.path()) / "LauncherData" / "launcher.ini",
                  "iso=" + mr::utf16_to_utf8(mr::from_fs_path(image)) + "\r\n");
        dir.write(folder.lexically_relative(dir.path()) / "mr_view_crash.log",
                  "crash: exception 0xC0000005 at 0000000000401000 (a run of last week)\n");
        for (int i = 0; i < 12; ++i) {
            char name[48];
            std::snprintf(name, sizeof name, "session_2020-01-01_00-00-%02d.log", i);
            dir.write(logs.lexically_relative(dir.path()) / name, "an earlier run\n");
        }
    }

    void TearDown() override {
        // A run that failed part-way leaves the game or the launcher behind: ended here.
        for (HWND game = game_window(); game != nullptr; game = game_window()) end_process_of(game);
        if (launcher != nullptr) {
            if (WaitForSingleObject(launcher, 0) != WAIT_OBJECT_0) {
                TerminateProcess(launcher, 0xDEAD);
                WaitForSingleObject(launcher, 10000);
            }
            CloseHandle(launcher);
        }
    }

    static void end_process_of(HWND w) {
        DWORD id = 0;
        GetWindowThreadProcessId(w, &id);
        if (HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
            TerminateProcess(p, 0xDEAD);
            WaitForSingleObject(p, 10000);
            CloseHandle(p);
        }
    }

    // Starts the launcher and waits until its check has recognised the disc (PLAY enabled).
    void start_launcher() {
        launcher = start(L"");
        ASSERT_NE(launcher, nullptr);
        launcher_id = GetProcessId(launcher);
        window = wait_window();
        ASSERT_NE(window, nullptr) << "no launcher window";
        ASSERT_NE(wait_for_window([this] { return IsWindowEnabled(control(mr::kIdPlay)) ? window : nullptr; }, 20000),
                  nullptr)
            << "PLAY never enabled: " << mr::utf16_to_utf8(status());
    }

    HWND control(int id) const { return GetDlgItem(window, id); }

    // The status line: the labels carry no control id; it is the upper of the two that show texts
    // of several lines (the update row is the lower).
    std::wstring status() const {
        HWND found = nullptr;
        LONG found_top = 0;
        for (HWND c : children(window)) {
            if (_wcsicmp(class_of(c).c_str(), L"Static") != 0 || !(GetWindowLongW(c, GWL_STYLE) & SS_EDITCONTROL))
                continue;
            RECT r;
            GetWindowRect(c, &r);
            if (found == nullptr || r.top < found_top) {
                found = c;
                found_top = r.top;
            }
        }
        return found != nullptr ? window_text(found) : L"(no status line)";
    }

    // The stand-in game's window started from this copy's folder (other tests may run stand-ins).
    HWND game_window() const {
        const fs::path program = folder / "mr_view.exe";
        struct Search {
            const fs::path* program;
            HWND found = nullptr;
        } search{&program};
        EnumWindows(
            [](HWND w, LPARAM p) -> BOOL {
                auto& s = *reinterpret_cast<Search*>(p);
                if (class_of(w) != L"MrStandinGame") return TRUE;
                DWORD id = 0;
                GetWindowThreadProcessId(w, &id);
                wchar_t path[1024];
                DWORD size = static_cast<DWORD>(std::size(path));
                bool ours = false;
                if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id)) {
                    std::error_code ec;
                    ours = QueryFullProcessImageNameW(process, 0, path, &size) &&
                           fs::equivalent(fs::path(path), *s.program, ec);
                    CloseHandle(process);
                }
                if (!ours) return TRUE;
                s.found = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // A message box of the launcher.
    HWND launcher_box() const {
        struct Search {
            DWORD owner;
            HWND found = nullptr;
        } search{launcher_id};
        EnumWindows(
            [](HWND w, LPARAM p) -> BOOL {
                auto& s = *reinterpret_cast<Search*>(p);
                DWORD id = 0;
                GetWindowThreadProcessId(w, &id);
                if (id != s.owner || class_of(w) != L"#32770" || !IsWindowVisible(w)) return TRUE;
                s.found = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // Waits for a message box of the launcher, answers it and returns its text (empty: none came).
    std::wstring answer_box(int answer, int timeout_ms = 20000) const {
        const HWND box = wait_for_window([this] { return launcher_box(); }, timeout_ms);
        if (box == nullptr) return {};
        wchar_t text[2048] = {};
        GetDlgItemTextW(box, 0xFFFF, text, static_cast<int>(std::size(text)));
        PostMessageW(box, WM_COMMAND, answer, 0);
        return text;
    }

    // PLAY, and the game's window once the game runs.
    HWND play() const {
        press_play();
        return wait_for_window([this] { return game_window(); }, 20000);
    }

    // The status line reads `expected` within 20 s.
    void expect_status(std::wstring_view expected, const char* when) const {
        std::wstring text;
        wait_for_window(
            [&] {
                text = status();
                return text == expected ? window : nullptr;
            },
            20000);
        EXPECT_EQ(text, expected) << when;
    }

    void press_play() const {
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(mr::kIdPlay, BN_CLICKED),
                     reinterpret_cast<LPARAM>(control(mr::kIdPlay)));
    }

    std::vector<std::string> session_logs() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(logs)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("session_", 0) == 0) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The buttons a player needs for the next run, and the window back from the task bar.
    void expect_ready_again(const char* when) const {
        EXPECT_TRUE(IsWindowEnabled(control(mr::kIdPlay))) << when;
        EXPECT_TRUE(IsWindowEnabled(control(mr::kIdBrowse))) << when;
        EXPECT_FALSE(IsIconic(window)) << when;
    }
};

// Three runs of the game in one launcher: a normal end although a crash log lies there from an
// earlier run; a crash that still exits with 0 (the crash log grew during the run); and a run
// during which the player closes the launcher, which asks first and then leaves the game running.
// Each start rotates the session logs down to eleven.
TEST_F(LauncherGameRun, EachEndOfTheGameIsToldAndTheNextRunCanStart) {
    const mr::test::ScopedEnv game_window_on(L"MR_STANDIN_WINDOW", L"1");
    const mr::test::ScopedEnv exit_code(L"MR_STANDIN_EXIT", nullptr);
    const mr::test::ScopedEnv crash(L"MR_STANDIN_CRASH", nullptr);
    start_launcher();

    // Run 1: an ordinary end.
    HWND game = play();
    ASSERT_NE(game, nullptr) << "PLAY did not start the game: " << mr::utf16_to_utf8(status());
    EXPECT_EQ(status(), L"The game is running. Close the game window to return here.");
    EXPECT_FALSE(IsWindowEnabled(control(mr::kIdPlay)));
    EXPECT_FALSE(IsWindowEnabled(control(mr::kIdBrowse)));
    EXPECT_TRUE(IsIconic(window));
    std::vector<std::string> names = session_logs();
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(names[0], "session_2020-01-01_00-00-02.log") << "the two oldest go";
    EXPECT_EQ(names[9], "session_2020-01-01_00-00-11.log");
    const std::string first_log = names[10];
    PostMessageW(game, WM_CLOSE, 0, 0);
    expect_status(L"Game closed normally. Ready to play.", "after a normal end");
    EXPECT_EQ(answer_box(IDNO, 500), L"") << "a normal end asks nothing";
    expect_ready_again("after a normal end");

    // Run 2: the game crashes, writes its crash log and still exits with 0. A new second for the
    // new session log's name.
    Sleep(1100);
    game = play();
    ASSERT_NE(game, nullptr) << "PLAY did not start the second run: " << mr::utf16_to_utf8(status());
    names = session_logs();
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(names[0], "session_2020-01-01_00-00-03.log");
    EXPECT_EQ(names[9], first_log);
    std::ofstream(folder / "mr_view_crash.log", std::ios::binary | std::ios::app)
        << "crash: exception 0xC0000005 at 0000000000401000\n";
    PostMessageW(game, WM_CLOSE, 0, 0);
    const std::wstring question = answer_box(IDNO);
    EXPECT_EQ(question.rfind(L"The game closed unexpectedly (exit code 0x00000000).\r\n\r\nCreate a bug report now?", 0), 0u)
        << mr::utf16_to_utf8(question);
    expect_status(L"The game closed unexpectedly (exit code 0x00000000).", "after a crash");
    expect_ready_again("after a crash");
    EXPECT_FALSE(fs::exists(folder / "Bug Reports") && !fs::is_empty(folder / "Bug Reports"))
        << "answered No: no bug report";

    // Run 3: closing the launcher while the game runs asks first; No keeps it, Yes closes it and
    // the game runs on alone.
    game = play();
    ASSERT_NE(game, nullptr) << "PLAY did not start the third run: " << mr::utf16_to_utf8(status());
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(answer_box(IDNO), L"The launcher is busy (checking the disc or running the game). Close it anyway?");
    Sleep(200);
    EXPECT_TRUE(IsWindow(window));
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(answer_box(IDYES), L"The launcher is busy (checking the disc or running the game). Close it anyway?");
    EXPECT_EQ(WaitForSingleObject(launcher, 20000), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the launcher waits for the game";
    EXPECT_TRUE(IsWindow(game)) << "the game ended with the launcher";
    PostMessageW(game, WM_CLOSE, 0, 0);
}

// A copy whose mr_view.exe is missing, then one whose mr_view.exe cannot run (an empty file, as a
// copy cut short leaves it): PLAY says so and the launcher stays ready.
TEST_F(LauncherGameRun, AMissingOrBrokenGameIsSaidSo) {
    fs::remove(folder / "mr_view.exe");
    start_launcher();
    press_play();
    EXPECT_EQ(answer_box(IDOK),
              L"mr_view.exe is missing from the launcher's folder.\r\nPlease extract the whole release folder again.");
    expect_ready_again("after PLAY without the game");
    EXPECT_EQ(session_logs().size(), 12u) << "no run: no session log made, none rotated";

    dir.write(folder.lexically_relative(dir.path()) / "mr_view.exe", "");
    press_play();
    expect_status(L"The game could not be started (mr_view.exe). Please extract the whole release folder again.",
                  "after a game that could not start");
    EXPECT_EQ(answer_box(IDNO, 500), L"") << "no crash question for a game that never ran";
    expect_ready_again("after a game that could not start");
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(launcher, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
}

}  // namespace
