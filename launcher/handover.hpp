#pragma once
// The hand-over to the updater, the parts that need no system call: which updater program to copy
// and the command line its copy is started with.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mr {

// MorvexRidgeUpdater.exe of the stage folder when the release brought one as a regular file,
// otherwise the one in the launcher's folder; empty when the chosen one is not a regular file.
std::wstring updater_to_run(const std::wstring& stage_folder, const std::wstring& launcher_folder);

// The copied updater's command line: the quoted program, --apply, --install and --stage with their
// quoted folders, --from and --to with the version texts as they are, --wait-pid, --relaunch, and
// --relaunch-arg with each quoted argument; one blank between tokens. Two more relaunch arguments,
// "--update-stage" and the stage folder, tell the restarted launcher which stage the updater had,
// so that it can remove what the updater left.
std::wstring updater_command_line(const std::wstring& updater, const std::wstring& install,
                                  const std::wstring& stage, std::string_view from, std::string_view to,
                                  std::uint32_t launcher_pid, const std::vector<std::wstring>& relaunch_args);

}  // namespace mr
