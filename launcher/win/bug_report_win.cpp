// Bug reports on Windows: system facts, the game's version line, writing and opening the file.
#include "launcher/win/bug_report_win.hpp"

#include "common/text.hpp"
#include "common/win/handle.hpp"
#include "launcher/game_runner.hpp"
#include "launcher/launcher_state.hpp"
#include "launcher/paths.hpp"
#include "launcher/platform.hpp"

#include <windows.h>

#include <algorithm>

namespace mr {

namespace {

struct NativeVersion {
    unsigned long major = 0, minor = 0, build = 0;
};

// The system's true version from the native layer, which compatibility settings do not alter.
NativeVersion native_version() {
    NativeVersion v;
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return v;
    auto fn =
        reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (!fn) return v;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (fn(&info) != 0) return v;
    v.major = info.dwMajorVersion;
    v.minor = info.dwMinorVersion;
    v.build = info.dwBuildNumber;
    return v;
}

// Writes the whole text; false with the Windows error when any step fails.
bool write_whole_file(const std::wstring& path, const std::string& text, DWORD& error) {
    win::Handle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = GetLastError();
        return false;
    }
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file.get(), text.data() + done, chunk, &written, nullptr) || written != chunk) {
            error = GetLastError();
            ok = false;
        }
        done += written;
    }
    if (!file.close() && ok) {
        error = GetLastError();
        ok = false;
    }
    if (!ok) DeleteFileW(path.c_str());
    return ok;
}

}  // namespace

std::string display_adapters_text() {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        DISPLAY_DEVICEW device{};
        device.cb = sizeof device;
        if (!EnumDisplayDevicesW(nullptr, i, &device, 0)) break;
        names.push_back(utf16_to_utf8(device.DeviceString));
    }
    return join_adapter_names(names);
}

std::string game_build_text(const std::wstring& command_line, const std::wstring& working_folder,
                            std::uint32_t limit_ms) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    win::Handle read_end, write_end;
    if (!CreatePipe(read_end.put(), write_end.put(), &inherit, 0)) return {};
    SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write_end.get();
    si.hStdError = write_end.get();
    PROCESS_INFORMATION pi{};
    std::wstring command = command_line;
    const BOOL started =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       working_folder.empty() ? nullptr : working_folder.c_str(), &si, &pi);
    // Only the child holds the pipe's write end now: the pipe breaks when the child's output ends.
    write_end.reset();
    if (!started) return {};
    const win::Handle thread(pi.hThread);
    const win::Handle process(pi.hProcess);

    // Read without blocking, so that a program that never ends or never closes its output cannot
    // hold the launcher past the limit; the limit is checked before every read. Only the first
    // line is kept, and at most kGameBuildTextMax bytes of it: a program that floods its output
    // cannot make the launcher gather it.
    const ULONGLONG deadline = GetTickCount64() + limit_ms;
    std::string text;
    char buffer[512];
    for (bool line_done = false; !line_done && GetTickCount64() < deadline;) {
        DWORD available = 0;
        if (!PeekNamedPipe(read_end.get(), nullptr, 0, nullptr, &available, nullptr))
            break;  // all writers gone
        if (available > 0) {
            DWORD got = 0;
            if (!ReadFile(read_end.get(), buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) ||
                got == 0)
                break;
            text.append(buffer, got);
            if (const auto end = text.find_first_of("\r\n"); end != std::string::npos) {
                text.resize(end);
                line_done = true;
            }
            if (text.size() >= kGameBuildTextMax) {
                text.resize(kGameBuildTextMax);
                line_done = true;
            }
            continue;
        }
        const bool ended = WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
        if (ended) {
            // Everything it wrote is in the pipe already; take what is left, then stop.
            if (PeekNamedPipe(read_end.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0)
                continue;
            break;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        WaitForSingleObject(process.get(), static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 10)));
    }
    // A program still writing now meets a closed pipe and can end on its own.
    read_end.reset();
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    if (WaitForSingleObject(process.get(), left) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), 1000);
    }
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

std::string game_build_text(const std::wstring& command_line) {
    return game_build_text(command_line, exe_folder());
}

BugReportOutcome write_bug_report(const std::string& reason, const BugReportPlaces& places,
                                  bool disc_is_verified, const std::wstring& remembered_image,
                                  bool open_in_notepad) {
    const auto logs = session_logs(to_fs_path(places.logs_folder));

    BugReportFacts facts;
    facts.reason = reason;
    facts.game_build = game_build_text(L"\"" + join_path(places.exe_folder, L"mr_view.exe") + L"\" --version",
                                       places.exe_folder);
    const NativeVersion version = native_version();
    facts.windows_major = version.major;
    facts.windows_minor = version.minor;
    facts.windows_build = version.build;
    SYSTEM_INFO system{};
    GetNativeSystemInfo(&system);
    facts.logical_cpus = system.dwNumberOfProcessors;
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    if (GlobalMemoryStatusEx(&memory)) facts.memory_mb = memory.ullTotalPhys >> 20;
    facts.display_adapters = display_adapters_text();
    facts.disc_verified = disc_is_verified;
    facts.image = to_fs_path(remembered_image);
    facts.exe_folder = to_fs_path(places.exe_folder);
    if (!logs.empty()) facts.newest_session_log = logs.back();

    const std::wstring name = bug_report_file_name(file_timestamp());
    BugReportOutcome outcome;
    outcome.path = join_path(places.reports_folder, name);
    DWORD error = 0;
    if (!write_whole_file(outcome.path, bug_report_text(facts), error)) {
        outcome.status_text = bug_report_failed_text(name, error);
        return outcome;
    }
    outcome.written = true;
    if (open_in_notepad) launcher_platform::shell_open(L"notepad.exe", L"\"" + outcome.path + L"\"");
    outcome.status_text = bug_report_written_text(name);
    return outcome;
}

BugReportOutcome write_bug_report(const std::string& reason, const std::wstring& remembered_image) {
    BugReportPlaces places{exe_folder(), logs_folder(), bug_reports_folder()};
    return write_bug_report(reason, places, disc_verified.load(), remembered_image, true);
}

}  // namespace mr
