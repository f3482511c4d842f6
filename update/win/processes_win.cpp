// Scan for running games of one installation (toolhelp process snapshot).
#include <windows.h>
#include <tlhelp32.h>

#include "update/rules.hpp"

namespace mr::update {

std::vector<std::uint32_t> find_game_processes(std::wstring_view install_folder) {
    std::vector<std::uint32_t> ids;
    const std::string install_key = path_key(install_folder);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (CompareStringOrdinal(entry.szExeFile, -1, L"mr_view.exe", -1, TRUE) != CSTR_EQUAL) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr) continue;
        wchar_t image[1040];
        DWORD size = static_cast<DWORD>(std::size(image));
        if (QueryFullProcessImageNameW(process, 0, image, &size)) {
            const std::wstring parent = from_fs_path(to_fs_path(std::wstring_view(image, size)).parent_path());
            if (path_key(parent) == install_key) ids.push_back(entry.th32ProcessID);
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return ids;
}

}  // namespace mr::update
