#pragma once
// The updater's command line and the texts and names it makes from it: the log's time stamp, the
// backup folder, update_result.txt and the launcher's restart command line.

#include "update/update_result.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mr::updater {

// Exit codes.
inline constexpr int kExitInstalled = 0;
inline constexpr int kExitRolledBack = 2;
inline constexpr int kExitNotInstalled = 3;  // failed without rollback, refused, or no request

// The result word and exit code of an install: "ok" 0, "rolledback" 2, "partial" 2 (rolled back,
// but not every old file could be put back), "failed" 3.
struct InstallOutcome {
    int exit_code;
    const char* word;
};
InstallOutcome install_outcome(bool installed, bool rolled_back, bool all_restored = true);

struct UpdaterRequest {
    bool apply = false;
    std::wstring install;
    std::wstring stage;
    std::string from;           // UTF-8
    std::string to;             // UTF-8
    std::int64_t wait_pid = 0;  // 0: no wait
    bool relaunch = false;
    std::vector<std::wstring> relaunch_args;
};

// Options are compared exactly; an option that needs a value and is the last argument is ignored,
// as is every unknown argument; a later occurrence replaces an earlier one, --relaunch-arg adds.
UpdaterRequest parse_updater_args(const std::vector<std::wstring>& args);

// Whether the request names what the updater needs: --apply, the installation and the stage.
bool request_complete(const UpdaterRequest& request);

// Whether `text` is a version as the launcher hands it over and the release list names one: the
// canonical text of a valid version ("1.0.2", "1.0.1-rc6.11"). `from` becomes part of the backup
// folder's name, so anything else (empty, a path, blanks, a "v" or another spelling) is refused.
bool version_argument_valid(std::string_view text);

// The refusal text of a request whose --from or --to is no such version, or empty. The refused
// values become "?" in `request`, so that no later text (the log, update_result.txt) carries them.
std::string refuse_invalid_versions(UpdaterRequest& request);

// A signed decimal number as the C runtime reads it: blanks, a sign, digits up to the first other
// character; 0 when there are none.
std::int64_t read_decimal(std::wstring_view text);

// The log's time stamp and update_result.txt's text are the shared update code's: the repair of an
// install cut short, which the launcher runs too, writes them the same way.
using update::time_stamp;
using update::update_result_text;

// <install>\update_backup\<from>_<stamp>; `from` widened byte by byte.
std::wstring backup_folder_name(const std::wstring& install, std::string_view from, std::string_view stamp);

// The restarted launcher's command line: the quoted program, " --update-done", and a blank and
// the quoted argument for each relaunch argument.
std::wstring relaunch_command_line(const std::wstring& launcher, const std::vector<std::wstring>& args);

// Whether the stage folder of a run may be emptied and removed: only the folder named "stage"
// (any letter case) that lies directly in the running updater's own folder, as the launcher lays
// them out. `same_folder` tells whether two paths are the same folder (file identity). Otherwise
// `why` says why it is kept.
bool stage_removal_allowed(const std::wstring& stage, const std::wstring& updater_folder,
                           bool (*same_folder)(const std::wstring&, const std::wstring&), std::string& why);

}  // namespace mr::updater
