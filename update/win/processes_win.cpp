// Scan for running games of one installation (toolhelp process snapshot).
#include <windows.h>
#include <tlhelp32.h>

#include "update/win/rules_win.hpp"

#include "common/win/handle.hpp"

namespace mr::update {

std::vector<std::uint32_t> find_game_processes(std::wstring_view install_folder) {
    std::vector<std::uint32_t> ids;
    // Both folders are compared as path_key results, so they must go through the same function.
    const std::string install_key = path_key(install_folder);
    const win::Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    // A failed snapshot gives the same empty list as no running game.
    if (!snapshot) return ids;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        // The name test needs no process handle, so it comes first; the folder test below then
        // tells this installation's game from another's.
        if (CompareStringOrdinal(entry.szExeFile, -1, L"mr_view.exe", -1, TRUE) != CSTR_EQUAL) continue;
        const win::Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (!process) continue;
        wchar_t image[1040];
        DWORD size = static_cast<DWORD>(std::size(image));
        // `size` goes in as the capacity in characters and comes back as the path's length without
        // the terminator.
        if (QueryFullProcessImageNameW(process.get(), 0, image, &size)) {
            const std::wstring parent =
                from_fs_path(to_fs_path(std::wstring_view(image, size)).parent_path());
            if (path_key(parent) == install_key) ids.push_back(entry.th32ProcessID);
        }
    }
    return ids;
}

}  // namespace mr::update
