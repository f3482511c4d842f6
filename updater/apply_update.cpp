#include "updater/apply_update.hpp"

#include "common/text.hpp"
#include "update/rules.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace mr::updater {

namespace {

using update::windows_error_text;

std::wstring join(const std::wstring& folder, const std::wstring& name) {
    return from_fs_path(to_fs_path(folder) / to_fs_path(name));
}

bool is_launcher_name(const std::wstring& name) {
    return update::ascii_lower(utf16_to_utf8(name)) == "morvexridgelauncher.exe";
}

// The regular files directly in the stage folder; false when the listing fails.
bool list_stage(const std::wstring& stage_folder, std::vector<std::wstring>& names) {
    std::error_code ec;
    fs::directory_iterator it(to_fs_path(stage_folder), ec);
    if (ec) return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        names.push_back(from_fs_path(it->path().filename()));
    }
    return !ec;
}

const char* what_of(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "unexpected error";
    }
}

}  // namespace

void partition_launcher_last(std::vector<std::wstring>& names) {
    std::stable_partition(names.begin(), names.end(),
                          [](const std::wstring& n) { return !is_launcher_name(n); });
}

std::wstring create_backup_folder(const std::wstring& base) {
    const fs::path wanted = to_fs_path(base);
    std::error_code ec;
    if (wanted.has_parent_path()) fs::create_directories(wanted.parent_path(), ec);
    for (int n = 1; n < 1000; ++n) {
        fs::path candidate = wanted;
        if (n > 1) candidate += "_" + std::to_string(n);
        // create_directory is false for a folder that exists: two runs never share one.
        std::error_code create_ec;
        if (fs::create_directory(candidate, create_ec) && !create_ec) return from_fs_path(candidate);
        if (!fs::exists(fs::symlink_status(candidate, create_ec))) return {};  // not taken, just impossible
    }
    return {};
}

bool apply_staged_update(const std::wstring& install_folder, const std::wstring& stage_folder,
                         std::wstring& backup_folder, const LogLine& log, std::string& error,
                         bool& rolled_back, FileSteps& steps) {
    rolled_back = false;
    if (!update::check_install_folder(install_folder, error)) return false;

    std::vector<std::wstring> names;
    if (!list_stage(stage_folder, names) || names.empty()) {
        error = "the staged update is empty or unreadable";
        return false;
    }
    for (const auto& name : names) {
        std::string rule_error;
        if (!update::check_archive_entry_name(utf16_to_utf8(name), rule_error)) {
            error = "the staged update holds an unexpected file: " + utf16_to_utf8(name);
            return false;
        }
    }
    std::sort(names.begin(), names.end());
    partition_launcher_last(names);

    const std::wstring wanted_backup = backup_folder;
    backup_folder = create_backup_folder(wanted_backup);
    if (backup_folder.empty()) {
        error = "cannot create the backup folder " + utf16_to_utf8(wanted_backup);
        backup_folder = wanted_backup;
        return false;
    }
    const std::string backup_text = utf16_to_utf8(backup_folder);

    // Backup pass: nothing in the installation changes.
    std::map<std::wstring, bool> existed;
    std::map<std::wstring, std::string> backup_digest;
    for (const auto& name : names) {
        const std::string name_text = utf16_to_utf8(name);
        try {
            const std::wstring target = join(install_folder, name);
            std::error_code ec;
            const bool regular = fs::is_regular_file(to_fs_path(target), ec);
            existed[name] = regular && !ec;
            if (!existed[name]) continue;
            const std::wstring copy = join(backup_folder, name);
            if (!steps.copy(target, copy, true)) {
                error = "cannot back up " + name_text + " (" + windows_error_text(steps.last_error()) + ")";
                return false;
            }
            const std::string installed = steps.digest(target);
            if (installed.empty() || steps.digest(copy) != installed) {
                error = "the backup of " + name_text + " could not be verified";
                return false;
            }
            backup_digest[name] = installed;
        } catch (...) {
            error = "cannot back up " + name_text + " (" + what_of(std::current_exception()) + ")";
            return false;
        }
    }
    log("backed up " + std::to_string(backup_digest.size()) + " files to " + backup_text);

    // Install pass: each target is the old file or the complete, verified new one. Whatever goes
    // wrong once it has begun, an exception too, ends in the rollback below.
    std::vector<std::wstring> installed;
    installed.reserve(names.size());  // adding a name after its rename cannot fail
    std::string failure;
    const std::wstring* current = nullptr;
    try {
        for (const auto& name : names) {
            current = &name;
            const std::string name_text = utf16_to_utf8(name);
            const std::wstring target = join(install_folder, name);
            const std::wstring fresh = target + L".update-new";
            const std::wstring staged = join(stage_folder, name);
            const std::string staged_digest = steps.digest(staged);
            const std::uint32_t digest_error = staged_digest.empty() ? steps.last_error() : 0;
            steps.remove(fresh);  // left by an interrupted earlier run
            if (staged_digest.empty()) {
                failure = "cannot copy " + name_text + " into the installation (" +
                          windows_error_text(digest_error) + ")";
            } else if (!steps.copy(staged, fresh, false)) {
                failure = "cannot copy " + name_text + " into the installation (" +
                          windows_error_text(steps.last_error()) + ")";
            } else if (steps.digest(fresh) != staged_digest) {
                failure = "cannot copy " + name_text +
                          " into the installation (the copy does not match the staged file)";
            } else if (!steps.replace(fresh, target)) {
                failure = "cannot replace " + name_text + " (" + windows_error_text(steps.last_error()) +
                          "; is it open in another program?)";
            }
            if (!failure.empty()) break;
            installed.push_back(name);
            log("installed " + name_text);
        }
    } catch (...) {
        if (failure.empty()) {
            failure = "cannot copy " + (current != nullptr ? utf16_to_utf8(*current) : std::string()) +
                      " into the installation (" + what_of(std::current_exception()) + ")";
        }
    }
    if (failure.empty()) return true;
    if (current != nullptr) {
        try {
            steps.remove(join(install_folder, *current) + L".update-new");
        } catch (...) {}
    }

    // Rollback, from the last installed file back to the first.
    // A log that fails must not stop the restore.
    const auto say = [&log](const std::string& line) {
        try {
            log(line);
        } catch (...) {}
    };
    say("FAILED: " + failure + "; restoring the previous installation");
    rolled_back = true;
    bool all_restored = true;
    for (auto it = installed.rbegin(); it != installed.rend(); ++it) {
        const std::wstring& name = *it;
        const std::string name_text = utf16_to_utf8(name);
        const std::wstring target = join(install_folder, name);
        if (existed[name]) {
            const std::wstring back = target + L".update-rollback";
            bool ok = false;
            try {
                steps.remove(back);
                ok = steps.copy(join(backup_folder, name), back, false) && steps.replace(back, target) &&
                     steps.digest(target) == backup_digest[name];
            } catch (...) {
                ok = false;
            }
            if (ok) {
                say("restored " + name_text);
            } else {
                try {
                    steps.remove(back);
                } catch (...) {}
                all_restored = false;
                say("could not restore " + name_text + " (the backup is in " + backup_text + ")");
            }
        } else {
            bool removed = false;
            try {
                removed = steps.remove(target);
            } catch (...) {
                removed = false;
            }
            if (!removed) {
                all_restored = false;
                say("could not remove the added file " + name_text);
            }
        }
    }
    error = failure + (all_restored ? "; the previous version was restored"
                                    : "; the previous files are in " + backup_text);
    return false;
}

}  // namespace mr::updater
