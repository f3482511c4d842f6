/*
 * Turns the updater's arguments into a request, checks that request, and builds the names and
 * command lines that later steps derive from it. The caller parses first, then asks whether the
 * request is complete, and has invalid versions replaced by "?" before it writes a log line or
 * names a folder. Nothing here touches the disk itself: whether two folders are the same is asked
 * through a function the caller passes in.
 */
#include "updater/updater_request.hpp"

#include "common/text.hpp"
#include "update/rules.hpp"
#include "update/update_result.hpp"
#include "update/version.hpp"

#include <filesystem>

namespace fs = std::filesystem;

namespace mr::updater {

InstallOutcome install_outcome(bool installed, bool rolled_back, bool all_restored) {
    // A complete install wins over the other two flags, and `all_restored` counts only after a
    // rollback: (false, true, false) gives exit code 2 with the partial word.
    if (installed) return {kExitInstalled, "ok"};
    if (rolled_back) return {kExitRolledBack, all_restored ? "rolledback" : update::kResultPartial};
    return {kExitNotInstalled, "failed"};
}

UpdaterRequest parse_updater_args(const std::vector<std::wstring>& args) {
    UpdaterRequest r;
    const std::size_t n = args.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::wstring& a = args[i];
        // Each `args[++i]` below relies on this to stay inside the vector. With {"--apply",
        // "--stage"} the stage stays empty, and request_complete then turns the request down.
        const bool has_value = i + 1 < n;
        if (a == L"--apply") {
            r.apply = true;
        } else if (a == L"--relaunch") {
            r.relaunch = true;
        } else if (!has_value) {
            continue;
        } else if (a == L"--install") {
            // The value is taken as it stands, even when it looks like an option, and the
            // increment keeps the loop from reading it again.
            r.install = args[++i];
        } else if (a == L"--stage") {
            r.stage = args[++i];
        } else if (a == L"--from") {
            r.from = utf16_to_utf8(args[++i]);
        } else if (a == L"--to") {
            r.to = utf16_to_utf8(args[++i]);
        } else if (a == L"--wait-pid") {
            r.wait_pid = read_decimal(args[++i]);
        } else if (a == L"--relaunch-arg") {
            r.relaunch_args.push_back(args[++i]);
        }
    }
    return r;
}

bool request_complete(const UpdaterRequest& request) {
    return request.apply && !request.install.empty() && !request.stage.empty();
}

bool version_argument_valid(std::string_view text) {
    const update::ReleaseVersion version = update::parse_version(text);
    // Writing the parsed version back and comparing leaves one accepted spelling per version.
    return version.valid && version.to_string() == text;
}

std::string refuse_invalid_versions(UpdaterRequest& request) {
    // Both values are judged before either is overwritten, because the text below depends on which
    // of the two failed.
    const bool from_ok = version_argument_valid(request.from);
    const bool to_ok = version_argument_valid(request.to);
    if (!from_ok) request.from = "?";
    if (!to_ok) request.to = "?";
    if (from_ok && to_ok) return {};
    return std::string("the update names no valid version ") +
           (!from_ok && !to_ok ? "to update from or to"
            : !from_ok         ? "to update from"
                               : "to update to") +
           " (--from and --to take versions such as 1.0.2)";
}

std::int64_t read_decimal(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        // The bound leaves room for one more digit of up to 9, so the next line cannot overflow. A
        // number beyond it gives 0, which the caller treats as no process to wait for.
        if (value > (INT64_MAX - 9) / 10) return 0;  // not a process id
        value = value * 10 + (text[i] - L'0');
    }
    return negative ? -value : value;
}

std::wstring backup_folder_name(const std::wstring& install, std::string_view from, std::string_view stamp) {
    std::wstring name;
    // The step through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9
    // becomes 0x00E9, not 0xFFE9.
    for (const char c : from) name.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    name += L'_';
    for (const char c : stamp) name.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return from_fs_path(to_fs_path(install) / "update_backup" / to_fs_path(name));
}

std::wstring relaunch_command_line(const std::wstring& launcher, const std::vector<std::wstring>& args) {
    std::wstring line = update::quote_argument(launcher) + L" --update-done";
    for (const auto& a : args) line += L" " + update::quote_argument(a);
    return line;
}

bool stage_removal_allowed(const std::wstring& stage, const std::wstring& updater_folder,
                           bool (*same_folder)(const std::wstring&, const std::wstring&), std::string& why) {
    fs::path p = to_fs_path(stage);
    while (!p.empty() && !p.has_filename() && p.has_relative_path()) p = p.parent_path();
    if (update::ascii_lower(utf16_to_utf8(from_fs_path(p.filename()))) != "stage") {
        why = "the stage folder " + utf16_to_utf8(stage) + " is not named stage; its files are kept";
        return false;
    }
    // The parent is compared by identity, not by text, so another spelling of the updater's folder
    // still matches.
    if (!p.has_parent_path() || !same_folder(from_fs_path(p.parent_path()), updater_folder)) {
        why = "the stage folder " + utf16_to_utf8(stage) +
              " does not lie in the updater's own folder; its files are kept";
        return false;
    }
    why.clear();
    return true;
}

}  // namespace mr::updater
