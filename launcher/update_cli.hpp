#pragma once
// The launcher's side of the update client that needs no window: the update settings and the
// updater's result file as the launcher reads them, and the update command-line mode
// (--update-cli), whose steps run on the calling thread and report a short line protocol.

#include "update/releases.hpp"
#include "update/update_state.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mr {

// The settings from launcher.ini.
update::UpdateSettings read_update_settings();

// The lines of update_result.txt in the logs folder beside the launcher (LF splits lines, one
// trailing CR dropped); empty when it cannot be opened. The logs folder is not created for this.
std::vector<std::string> read_update_result();

struct UpdateCliOptions {
    std::wstring command;
    std::wstring output;  // empty: nothing is written
    std::wstring data_folder;
    std::wstring channel;
    bool close_game = false;
    std::vector<std::wstring> relaunch_args;
};

// Options scanned from left to right; an option without all its values is skipped; the last one
// given wins, relaunch arguments add up.
UpdateCliOptions parse_update_cli_args(const std::vector<std::wstring>& args);

// What the mode calls; each step of the mode in its own function so that the protocol can be
// checked with stand-ins.
struct UpdateCliServices {
    std::function<void(const std::string& line)> write;
    // Repairs an install cut short and records it in update_result.txt (update::repair_and_record).
    std::function<void()> repair_interrupted_install;
    std::function<std::vector<std::string>()> read_update_result;
    std::function<std::int32_t()> settings_channel;
    std::function<update::ReleaseQuery(std::int32_t channel)> query;
    std::function<bool(const update::ReleaseInfo& release, std::wstring& temp_folder,
                       std::wstring& stage_folder, std::string& error,
                       const update::DownloadProgress& progress)>
        download_and_stage;
    std::function<bool(std::string& error)> check_install_folder;
    std::function<std::vector<std::uint32_t>()> find_games;
    std::function<bool(const std::vector<std::uint32_t>& ids)> close_games;  // within 15 s
    std::function<bool(const update::ReleaseInfo& release, const std::wstring& temp_folder,
                       const std::wstring& stage_folder, const std::vector<std::wstring>& relaunch_args,
                       std::string& error)>
        start_updater;
    // Removes a stage that no updater will take (the temporary folder with it).
    std::function<void(const std::wstring& temp_folder, const std::wstring& stage_folder)> remove_stage;
};

// Exit codes of the mode.
inline constexpr int kUpdateCliOk = 0;
inline constexpr int kUpdateCliQueryFailed = 1;
inline constexpr int kUpdateCliInstallError = 2;
inline constexpr int kUpdateCliGameRunning = 4;
inline constexpr int kUpdateCliRefused = 5;

int run_update_cli(const UpdateCliOptions& options, const UpdateCliServices& services);

}  // namespace mr
