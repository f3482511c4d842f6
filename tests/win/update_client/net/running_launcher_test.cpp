// Run by the launcher script test while a real launcher runs (not on its own): waits for the
// update row of the launcher in MR_TEST_LAUNCHER_FOLDER (a portable copy) to offer the served
// release, and checks the row's texts.
#include "launcher/launcher_modes.hpp"
#include "launcher/platform.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The window belongs to another process, so the text is fetched with a limit of 2 s; a plain
// SendMessage to a hung launcher would block the test. The zeroed buffer gives an empty string
// when the call fails.
std::wstring text_of(HWND w) {
    wchar_t buf[512] = {};
    SendMessageTimeoutW(w, WM_GETTEXT, std::size(buf), reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000,
                        nullptr);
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

TEST(RunningLauncher, DISABLED_OffersTheServedRelease) {
    const char* folder = std::getenv("MR_TEST_LAUNCHER_FOLDER");
    ASSERT_NE(folder, nullptr);
    const std::string narrow(folder);
    // Each byte becomes one wide character, so the folder's path has to be plain ASCII.
    const std::wstring wide(narrow.begin(), narrow.end());
    // The class name is derived from the folder, which ties the search to this copy's window.
    const std::wstring class_name =
        mr::instance_names(true, mr::launcher_platform::to_lower(wide)).class_name;
    const std::wstring offer =
        L"New Update Available: RC7 Build 2\r\nInstalled: RC6 Build 11. Latest: RC7 Build 2.";
    HWND window = nullptr;
    std::wstring seen;
    // 600 rounds with pauses of 50 ms give the launcher about 30 s. The window is looked up anew
    // in each round, as it may not exist yet.
    for (int i = 0; i < 600; ++i) {
        window = FindWindowW(class_name.c_str(), nullptr);
        if (window != nullptr) {
            for (HWND c : children(window)) {
                const std::wstring t = text_of(c);
                if (t.rfind(L"New Update", 0) == 0 || t.rfind(L"Checking", 0) == 0 ||
                    t.rfind(L"Could not", 0) == 0) {
                    // Keeping the latest match lets a failed wait report what the row said instead
                    // of the offer.
                    seen = t;
                }
            }
            if (seen == offer) break;
        }
        Sleep(50);
    }
    ASSERT_NE(window, nullptr) << "no launcher window";
    EXPECT_EQ(seen, offer);
    HWND button = GetDlgItem(window, 107);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(text_of(button), L"Download && Install");
    EXPECT_TRUE(IsWindowEnabled(button));
}

}  // namespace
