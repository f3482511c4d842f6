#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/name_case_pairs.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/name_case.hpp"
#include "update/win/rules_win.hpp"
#include "common/text.hpp"

namespace mr::update {
namespace {

namespace fs = std::filesystem;

std::vector<std::wstring> split_command_line(const std::wstring& line) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &argc);
    std::vector<std::wstring> args;
    if (argv == nullptr) return args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    LocalFree(argv);
    return args;
}

TEST(QuoteArgumentWin, EveryTrickyArgumentComesBackWhole) {
    const std::wstring tricky[] = {
        L"",           L"plain",          L"two words",        L"tab\there",
        L"C:\\",       L"C:\\My Games\\", L"C:\\My Games\\\\", L"C:\\Games\\Morvex Ridge",
        L"say \"hi\"", L"a\\\"b",         L"a\\\\\"b c",       L"\"",
        L"\\\"",       L"trailing\\",     L"end quote\"",      L"\\\\server\\share\\folder name\\",
        L"x\\y\\\\z",
    };
    std::wstring line = L"C:\\prog.exe";
    for (const auto& a : tricky) line += L" " + quote_argument(a);
    const auto args = split_command_line(line);
    ASSERT_EQ(args.size(), std::size(tricky) + 1);
    for (std::size_t i = 0; i < std::size(tricky); ++i) {
        EXPECT_EQ(args[i + 1], tricky[i])
            << utf16_to_utf8(tricky[i]) << " quoted as " << utf16_to_utf8(quote_argument(tricky[i]));
    }
    // Each one also survives alone, as the last argument of a line.
    for (const auto& a : tricky) {
        const auto one = split_command_line(L"C:\\prog.exe " + quote_argument(a));
        ASSERT_EQ(one.size(), 2u) << utf16_to_utf8(a);
        EXPECT_EQ(one[1], a);
    }
}

// The portable fold against the system's own comparison of names without regard to case: every
// two names the system takes for one are one name to the rule as well.
TEST(FileNameCaseWin, TheFoldJoinsEveryNameTheSystemJoins) {
    for (const auto& p : mr::test::kNameCasePairs) {
        const std::wstring a = utf8_to_utf16(p.a), b = utf8_to_utf16(p.b);
        const bool system_same = CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
        if (!p.broader) {
            EXPECT_EQ(system_same, p.same) << p.a << " / " << p.b;
        }
        if (system_same) {
            EXPECT_EQ(file_name_case_key(p.a), file_name_case_key(p.b)) << p.a << " / " << p.b;
        }
    }
    // Unit by unit: the system's upper case of a unit and the unit itself fold alike.
    using Upcase = WCHAR(WINAPI*)(WCHAR);
    const auto upcase = reinterpret_cast<Upcase>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
    ASSERT_NE(upcase, nullptr);
    int differ = 0;
    for (std::uint32_t u = 0; u < 0x10000; ++u) {
        const auto unit = static_cast<char16_t>(u);
        const auto system_upper = static_cast<char16_t>(upcase(static_cast<WCHAR>(u)));
        if (upper_case_unit(unit) != upper_case_unit(system_upper) && ++differ <= 20) {
            ADD_FAILURE() << std::hex << "U+" << u << ": the system's upper case is U+"
                          << static_cast<std::uint32_t>(system_upper) << ", the rule's U+"
                          << static_cast<std::uint32_t>(upper_case_unit(unit));
        }
    }
    EXPECT_EQ(differ, 0);
}

TEST(WindowsErrorTextWin, NamesTheSystemCode) {
    SetLastError(0);
    EXPECT_FALSE(DeleteFileW(L"C:\\this\\does\\not\\exist\\at_all.txt"));
    const DWORD code = GetLastError();
    EXPECT_TRUE(code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND) << code;
    EXPECT_EQ(windows_error_text(code), "Windows error " + std::to_string(code));
}

TEST(FileSha256Win, DigestsOfFiles) {
    mr::test::TempDir dir("sha");
    const auto empty = dir.write("empty.bin", "");
    const auto abc = dir.write("abc.bin", "abc");
    // More than one 1 MiB chunk: 1 MiB + 5 bytes of 'a'.
    const auto big = dir.write("big.bin", std::string((1u << 20) + 5, 'a'));
    EXPECT_EQ(file_sha256(empty.wstring()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(file_sha256(abc.wstring()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(file_sha256(big.wstring()), "342867377adcf487fd155448cfefa56c15daca68f66199f192c05f8bcccf4ebd");
    EXPECT_EQ(file_sha256((dir / "missing.bin").wstring()), "");

    // A file held open without read sharing cannot be hashed.
    HANDLE locked = CreateFileW(abc.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    EXPECT_EQ(file_sha256(abc.wstring()), "");
    CloseHandle(locked);
}

// Run by FindGameProcessesWin in copies of this program: waits until the file named by
// MR_TEST_STOP_FILE exists (at most 30 seconds).
TEST(Helper, DISABLED_WaitAsGame) {
    wchar_t stop[1040] = {};
    if (GetEnvironmentVariableW(L"MR_TEST_STOP_FILE", stop, 1040) == 0) return;
    for (int i = 0; i < 600 && GetFileAttributesW(stop) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
}

// A copy of this program waiting as a game; its standard handles go to NUL so that it never holds
// the test runner's output open.
struct Child {
    PROCESS_INFORMATION pi{};
    bool start(const fs::path& exe) {
        std::wstring line = quote_argument(exe.wstring()) +
                            L" --gtest_also_run_disabled_tests --gtest_filter=Helper.DISABLED_WaitAsGame";
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &sa, OPEN_EXISTING, 0, nullptr);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = si.hStdOutput = si.hStdError = nul;
        const BOOL ok = CreateProcessW(exe.wstring().c_str(), line.data(), nullptr, nullptr, TRUE,
                                       CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
        if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
        return ok != 0;
    }
    ~Child() {
        if (pi.hProcess) {
            if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) {
                TerminateProcess(pi.hProcess, 0);
                WaitForSingleObject(pi.hProcess, 5000);
            }
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
    }
};

TEST(FindGameProcessesWin, ListsOnlyGamesOfThisInstallation) {
    mr::test::TempDir dir("games");
    wchar_t self[1040];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, 1040), 0u);
    const fs::path mine = dir / "Install";
    const fs::path other = dir / "Other";
    fs::create_directories(mine);
    fs::create_directories(other);
    fs::copy_file(self, mine / "mr_view.exe");
    fs::copy_file(self, other / "mr_view.exe");
    fs::copy_file(self, mine / "not_the_game.exe");
    // The game's file name compares without letter case, as Windows names do.
    const fs::path renamed = dir / "Renamed";
    fs::create_directories(renamed);
    fs::copy_file(self, renamed / "MR_View.EXE");

    const fs::path stop = dir / "stop";
    ASSERT_TRUE(SetEnvironmentVariableW(L"MR_TEST_STOP_FILE", stop.wstring().c_str()));
    struct StopChildren {
        fs::path file;
        ~StopChildren() { std::ofstream(file) << "stop"; }
    };
    Child game, foreign, unrelated, renamed_game;
    const StopChildren stopper{stop};
    ASSERT_TRUE(game.start(mine / "mr_view.exe"));
    ASSERT_TRUE(foreign.start(other / "mr_view.exe"));
    ASSERT_TRUE(unrelated.start(mine / "not_the_game.exe"));
    ASSERT_TRUE(renamed_game.start(renamed / "MR_View.EXE"));

    // The children appear in the snapshot once they have started.
    const auto found_in = [](const fs::path& folder, const std::vector<std::uint32_t>& expected) {
        std::vector<std::uint32_t> found;
        for (int i = 0; i < 50 && found != expected; ++i) {
            found = find_game_processes(folder.wstring());
            if (found != expected) Sleep(100);
        }
        return found;
    };
    const std::vector<std::uint32_t> expected = {game.pi.dwProcessId};
    EXPECT_EQ(found_in(mine, expected), expected);
    EXPECT_EQ(found_in(renamed, {renamed_game.pi.dwProcessId}),
              std::vector<std::uint32_t>{renamed_game.pi.dwProcessId});
    // The same installation named with another letter case and a trailing separator.
    std::wstring upper = mine.wstring();
    for (auto& c : upper) c = static_cast<wchar_t>(towupper(c));
    EXPECT_EQ(find_game_processes(upper + L"\\"), expected);
    EXPECT_TRUE(find_game_processes((dir / "Nowhere").wstring()).empty());
}

}  // namespace
}  // namespace mr::update
