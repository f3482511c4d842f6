/*
 * Turns the record of a running install into text, reads that text back strictly, and uses it to
 * bring an installation cut short to one consistent state. format_install_journal and
 * parse_install_journal are counterparts and must change together. repair_interrupted_install
 * parses the journal, then deletes the partial backup, accepts the new files, or walks the file
 * list backwards to undo them. The journal is removed after the other file steps of a branch, so a
 * repair that is itself cut short starts again at the next call.
 */
#include "update/install_journal.hpp"

#include "common/file_bytes.hpp"
#include "common/text.hpp"
#include "update/rules.hpp"
#include "update/stage_digests.hpp"

#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace mr::update {

namespace {

constexpr std::string_view kFirstLine = "MorvexRidge install journal 1";

std::wstring join(const std::wstring& folder, const std::wstring& name) {
    return from_fs_path(to_fs_path(folder) / to_fs_path(name));
}

// The next CR LF line of `text`; false when none is left or it does not end in CR LF.
bool next_line(std::string_view& text, std::string_view& line) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) return false;
    line = text.substr(0, end);
    text.remove_prefix(end + 2);
    return true;
}

// Decimal digits without a leading zero (but "0"), at most 9 of them.
bool read_count(std::string_view digits, std::size_t& value) {
    // Nine digits give at most 999999999, which fits a 32-bit size_t, so the loop below cannot
    // overflow. On failure `value` may hold a partial number.
    if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return false;
    value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::size_t>(c - '0');
    }
    return true;
}

// The name becomes one path component under update_backup, so separators, ":" and the dot names
// are refused to keep the folder inside it. Windows drops a trailing dot or space, which would
// make two names mean one folder. Length counts UTF-8 bytes, and bytes from 0x80 up are accepted.
bool valid_backup_name(std::string_view name) {
    if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || std::string_view("<>:\"|?*\\/").find(c) != std::string_view::npos) return false;
    }
    return name.back() != '.' && name.back() != ' ';
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

std::wstring install_journal_path(const std::wstring& install_folder) {
    return from_fs_path(to_fs_path(install_folder) / "update_backup" / "update_journal.txt");
}

std::wstring journal_backup_folder(const std::wstring& install_folder, const InstallJournal& journal) {
    return from_fs_path(to_fs_path(install_folder) / "update_backup" /
                        to_fs_path(utf8_to_utf16(journal.backup)));
}

// Checks nothing: a journal without files, or with `installed` above the number of files, is
// written but refused by the parser. The name comes last because the parser takes the rest of the
// line as the name, spaces included.
std::string format_install_journal(const InstallJournal& journal) {
    std::string out(kFirstLine);
    out += "\r\nbackup " + journal.backup + "\r\nphase " + (journal.installing ? "install" : "backup") +
           "\r\ninstalled " + std::to_string(journal.installed) + "\r\n";
    for (const auto& f : journal.files) {
        out += "file " + (f.old_digest.empty() ? std::string("-") : f.old_digest) + " " + f.new_digest + " " +
               f.name + "\r\n";
    }
    return out + "end\r\n";
}

bool parse_install_journal(std::string_view text, InstallJournal& journal, std::string& error) {
    journal = {};
    // Empties the journal again on every refusal, so a caller cannot act on a half-read one.
    const auto refuse = [&](std::string why) {
        journal = {};
        error = std::move(why);
        return false;
    };
    if (text.size() > kMaxJournalBytes) return refuse("it is too large");
    std::string_view line;
    if (!next_line(text, line) || line != kFirstLine) return refuse("it is no install journal");
    if (!next_line(text, line) || !line.starts_with("backup ") || !valid_backup_name(line.substr(7))) {
        return refuse("it names no backup folder");
    }
    journal.backup = std::string(line.substr(7));
    if (!next_line(text, line) || (line != "phase backup" && line != "phase install")) {
        return refuse("it names no phase");
    }
    journal.installing = line == "phase install";
    if (!next_line(text, line) || !line.starts_with("installed ") ||
        !read_count(line.substr(10), journal.installed)) {
        return refuse("it gives no count of installed files");
    }
    std::set<std::string> seen;  // ASCII case folded: one installation file per name
    for (;;) {
        if (!next_line(text, line)) return refuse("it is cut short");
        if (line == "end") break;
        // "file " + old (64 or "-") + " " + new (64) + " " + name
        if (!line.starts_with("file ")) return refuse("a file line is damaged");
        line.remove_prefix(5);
        JournalFile f;
        // "- " leaves the old digest empty. Otherwise 64 digest characters and a space take 65,
        // and more than 65 are needed because the new digest must follow.
        if (line.starts_with("- ")) {
            line.remove_prefix(2);
        } else if (line.size() > 65 && is_sha256_text(line.substr(0, 64)) && line[64] == ' ') {
            f.old_digest = std::string(line.substr(0, 64));
            line.remove_prefix(65);
        } else {
            return refuse("a file line is damaged");
        }
        if (line.size() < 66 || !is_sha256_text(line.substr(0, 64)) || line[64] != ' ') {
            return refuse("a file line is damaged");
        }
        f.new_digest = std::string(line.substr(0, 64));
        f.name = std::string(line.substr(65));
        std::string rule_error;
        if (!check_archive_entry_name(f.name, rule_error)) return refuse("a file line names no release file");
        // insert reports false for a name already in the set, so "App.dll" and "app.dll" clash.
        if (!seen.insert(ascii_lower(f.name)).second) return refuse("a file is named twice");
        if (!journal.installing && !f.old_digest.empty()) return refuse("a file line is damaged");
        journal.files.push_back(std::move(f));
    }
    if (!text.empty()) return refuse("text follows its end");
    if (journal.files.empty()) return refuse("it names no file");
    // With 3 files a count of 3 passes and 4 is refused. In the backup phase only 0 fits.
    if (journal.installed > journal.files.size() || (!journal.installing && journal.installed != 0)) {
        return refuse("its count of installed files is wrong");
    }
    // repair_interrupted_install tests `error`, not the return value, so success must leave it
    // empty.
    error.clear();
    return true;
}

bool restore_from_backup(const std::wstring& install_folder, const std::wstring& backup_folder,
                         const std::wstring& name, const std::string& old_digest, FileSteps& steps) {
    const std::wstring target = join(install_folder, name);
    const std::wstring back = target + L".update-rollback";
    bool ok = false;
    try {
        steps.remove(back);  // left by an interrupted earlier restore
        // The && chain sets the order: the copy's digest is checked before the target is touched,
        // so a damaged backup leaves the target alone. The last check runs after the replace; if
        // it fails, the target has already changed. An empty old digest stops the chain at once.
        ok = !old_digest.empty() && steps.copy(join(backup_folder, name), back, false) &&
             steps.digest(back) == old_digest && steps.replace(back, target) &&
             steps.digest(target) == old_digest;
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        try {
            steps.remove(back);
        } catch (...) {}
    }
    return ok;
}

RepairReport repair_interrupted_install(const std::wstring& install_folder, FileSteps& steps,
                                        const std::function<void(const std::string&)>& log) {
    RepairReport report;
    const std::wstring path = install_journal_path(install_folder);
    // Logging must not stop a repair halfway, so an empty `log` is skipped and its exceptions are
    // dropped.
    const auto say = [&log](const std::string& line) {
        try {
            if (log) log(line);
        } catch (...) {}
    };
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(to_fs_path(path), ec))) return report;

    std::vector<std::uint8_t> bytes;
    InstallJournal journal;
    std::string error;
    const FileRead read = read_whole_file(to_fs_path(path), bytes, kMaxJournalBytes);
    if (read != FileRead::ok) {
        error = read == FileRead::too_large ? "it is too large" : "it cannot be read";
    } else {
        parse_install_journal(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                              journal, error);
    }
    if (!error.empty()) {
        report.outcome = RepairOutcome::unreadable;
        report.text = "the update journal " + utf16_to_utf8(path) + " cannot be read (" + error +
                      "); the installation was left as it is";
        say(report.text);
        return report;
    }
    report.backup_folder = journal_backup_folder(install_folder, journal);
    const std::string backup_text = utf16_to_utf8(report.backup_folder);
    say("found the journal of an interrupted update (backup " + backup_text + ")");

    if (!journal.installing) {
        // Nothing in the installation was touched: the backup is partial and of no use.
        std::vector<std::wstring> copies;
        // Only files named in the journal are listed for deletion. The journal goes after them, so
        // an interruption between the two steps leads back to this branch.
        for (const auto& f : journal.files)
            copies.push_back(join(report.backup_folder, utf8_to_utf16(f.name)));
        delete_files_then_folders(copies, {report.backup_folder});
        steps.remove(path);
        report.outcome = RepairOutcome::cleaned;
        report.text = "an interrupted update had not changed the installation; its partial backup " +
                      backup_text + " was removed";
        say(report.text);
        return report;
    }

    // What each file is now.
    std::vector<bool> is_new(journal.files.size()), is_old(journal.files.size());
    bool all_new = true;
    for (std::size_t i = 0; i < journal.files.size(); ++i) {
        const JournalFile& f = journal.files[i];
        const std::wstring target = join(install_folder, utf8_to_utf16(f.name));
        std::error_code exists_ec;
        const bool present = fs::exists(fs::symlink_status(to_fs_path(target), exists_ec));
        const std::string now = present ? steps.digest(target) : std::string();
        is_new[i] = present && now == f.new_digest;
        // An added file counts as old while it is absent. A file whose old and new digests are
        // equal is both new and old: it does not stop all_new and needs no undoing. Content
        // matching neither digest leaves both flags false.
        is_old[i] = f.old_digest.empty() ? !present : (present && now == f.old_digest);
        all_new = all_new && is_new[i];
    }
    const auto remove_leftovers = [&] {
        for (const auto& f : journal.files) {
            const std::wstring target = join(install_folder, utf8_to_utf16(f.name));
            steps.remove(target + L".update-new");
            steps.remove(target + L".update-rollback");
        }
    };
    if (all_new) {
        remove_leftovers();
        steps.remove(path);
        report.outcome = RepairOutcome::completed;
        report.text =
            "an interrupted update had installed every file; the previous files are in " + backup_text;
        say(report.text);
        return report;
    }
    // Goes in reverse install order; testing k before decrementing it lets the unsigned index stop
    // at 0. With three files, the first two new and the third old, index 2 is skipped, then 1 and
    // 0 are undone.
    for (std::size_t k = journal.files.size(); k-- > 0;) {
        const JournalFile& f = journal.files[k];
        if (is_old[k]) continue;
        const std::wstring name = utf8_to_utf16(f.name);
        bool done = false;
        // A file with an old digest is restored whatever it holds now, even content matching
        // neither digest. An added file is deleted only while it still has the new content;
        // otherwise it stays and is reported.
        if (!f.old_digest.empty()) {
            done = restore_from_backup(install_folder, report.backup_folder, name, f.old_digest, steps);
        } else if (is_new[k]) {
            done = steps.remove(join(install_folder, name));
        }
        if (done) {
            say("restored " + f.name);
        } else {
            // The loop runs backwards, so inserting at the front keeps the names in install order.
            report.not_restored.insert(report.not_restored.begin(), f.name);
            say("could not restore " + f.name + " (the backup is in " + backup_text + ")");
        }
    }
    remove_leftovers();
    // While anything is left unrestored the journal stays, and a later call tries again, skipping
    // the files that are old by then.
    if (report.not_restored.empty()) {
        steps.remove(path);
        report.outcome = RepairOutcome::restored;
        report.text =
            "an interrupted update was undone; the previous files were restored from " + backup_text;
    } else {
        report.outcome = RepairOutcome::partial;
        report.text = "an interrupted update could not be undone completely; not restored: " +
                      joined(report.not_restored) + "; the previous files are in " + backup_text;
    }
    say(report.text);
    return report;
}

}  // namespace mr::update
