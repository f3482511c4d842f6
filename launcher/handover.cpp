/*
 * Picks the updater program, a staged one before the installed one, and builds the command line
 * that tells it what to install and how to start the launcher again.
 */
#include "launcher/handover.hpp"

#include "common/text.hpp"
#include "update/rules.hpp"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace mr {

std::wstring updater_to_run(const std::wstring& stage_folder, const std::wstring& launcher_folder) {
    std::error_code ec;
    const fs::path staged = to_fs_path(stage_folder) / "MorvexRidgeUpdater.exe";
    // With an empty stage folder the path would be a bare file name, looked up in the current
    // directory. symlink_status does not follow links, so a link in the stage is passed over and
    // the launcher's own updater is tried.
    if (!stage_folder.empty() && fs::is_regular_file(fs::symlink_status(staged, ec)))
        return from_fs_path(staged);
    const fs::path own = to_fs_path(launcher_folder) / "MorvexRidgeUpdater.exe";
    if (fs::is_regular_file(own, ec)) return from_fs_path(own);
    return {};
}

std::wstring updater_command_line(const std::wstring& updater, const std::wstring& install,
                                  const std::wstring& stage, std::string_view from, std::string_view to,
                                  std::uint32_t launcher_pid,
                                  const std::vector<std::wstring>& relaunch_args) {
    using update::quote_argument;
    std::wstring line = quote_argument(updater) + L" --apply --install " + quote_argument(install) +
                        L" --stage " + quote_argument(stage) + L" --from " + utf8_to_utf16(from) + L" --to " +
                        utf8_to_utf16(to) + L" --wait-pid " + std::to_wstring(launcher_pid) + L" --relaunch";
    for (const auto& a : relaunch_args) line += L" --relaunch-arg " + quote_argument(a);
    // Must stay last: parse_launcher_args keeps the last --update-stage it meets, so this stage
    // wins over one already among relaunch_args.
    line += L" --relaunch-arg --update-stage --relaunch-arg " + quote_argument(stage);
    return line;
}

}  // namespace mr
