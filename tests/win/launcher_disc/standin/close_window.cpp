// Stands in for the user at a program's window in the script tests:
//   mr_close_window close <caption>      posts WM_CLOSE to the top-level window with that caption
//   mr_close_window yes <caption>        answers Yes in the message box with that caption
//   mr_close_window key <caption> <vk>   posts a key press (WM_KEYDOWN, then WM_KEYUP) of the
//                                        virtual-key code (decimal) to that window
//   mr_close_window client <caption>     prints the window's client area as "W H X Y": its size and
//                                        its top-left corner on the screen
// Ends with 0 when it found the window, else 1.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

struct Search {
    const wchar_t* caption;
    bool dialog;  // a message box (class "#32770") rather than a program window
    HWND found;
};

BOOL CALLBACK find_window(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t text[256] = {}, cls[64] = {};
    GetWindowTextW(window, text, 256);
    GetClassNameW(window, cls, 64);
    const bool is_dialog = std::wcscmp(cls, L"#32770") == 0;
    if (std::wcscmp(text, search->caption) == 0 && is_dialog == search->dialog && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const bool yes = std::wcscmp(argv[1], L"yes") == 0;
    Search search{argv[2], yes, nullptr};
    EnumWindows(find_window, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) return 1;
    if (std::wcscmp(argv[1], L"key") == 0) {
        if (argc != 4) return 2;
        const auto key = static_cast<WPARAM>(std::wcstoul(argv[3], nullptr, 10));
        PostMessageW(search.found, WM_KEYDOWN, key, 1);
        PostMessageW(search.found, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
        return 0;
    }
    if (std::wcscmp(argv[1], L"client") == 0) {
        RECT client{};
        GetClientRect(search.found, &client);
        POINT origin{0, 0};
        ClientToScreen(search.found, &origin);
        std::printf("%ld %ld %ld %ld\n", static_cast<long>(client.right - client.left),
                    static_cast<long>(client.bottom - client.top), static_cast<long>(origin.x),
                    static_cast<long>(origin.y));
        return 0;
    }
    PostMessageW(search.found, yes ? WM_COMMAND : WM_CLOSE, yes ? IDYES : 0, 0);
    return 0;
}
