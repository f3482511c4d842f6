// Stands in for MorvexRidgeLauncher.exe in the updater's tests: appends its arguments, one per line
// between '[' and ']', and a line "--" to launcher_args.txt beside itself (UTF-8), then ends.
#include <windows.h>
#include <shellapi.h>

#include <string>

// Builds the whole report as one UTF-16 text, converts it to UTF-8 and appends it with a single
// WriteFile, so the blocks of successive runs follow one another in the file and the "--" line
// marks where each ends. The exit code is 1 only when the file cannot be opened.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"launcher_args.txt";
    std::wstring text;
    for (int i = 1; argv != nullptr && i < argc; ++i) text += L"[" + std::wstring(argv[i]) + L"]\n";
    text += L"--\n";
    LocalFree(argv);
    // The first call only measures; as the length is passed explicitly, n counts no terminating
    // null and none reaches the file.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), n, nullptr,
                        nullptr);
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
