// The reader of the install journal that the updater and the launcher find in update_backup.
//
// Input: the journal's text.
//
// What must hold: a journal that is read names a safe backup folder (no separator, not "." or
// ".."), at least one file, each a release file name with a 64-digit new digest and an empty or
// 64-digit old one, and a count of installed files within the list; written again, it reads back
// as the same text.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a journal read.
#include <string>

#include "tests/fuzz/fuzz_check.hpp"
#include "update/install_journal.hpp"
#include "update/rules.hpp"
#include "update/stage_digests.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    mr::update::InstallJournal journal;
    std::string error;
    if (!mr::update::parse_install_journal(text, journal, error)) {
        FUZZ_CHECK(!error.empty(), "a refusal without a reason");
        FUZZ_CHECK(journal.files.empty(), "a refusal kept files");
        return 0;
    }
    FUZZ_CHECK(!journal.backup.empty() && journal.backup != "." && journal.backup != "..", journal.backup);
    FUZZ_CHECK(journal.backup.find_first_of("\\/:") == std::string::npos, journal.backup);
    FUZZ_CHECK(!journal.files.empty(), "no file");
    FUZZ_CHECK(journal.installed <= journal.files.size(), std::to_string(journal.installed));
    for (const auto& f : journal.files) {
        std::string rule_error;
        FUZZ_CHECK(mr::update::check_archive_entry_name(f.name, rule_error), f.name);
        FUZZ_CHECK(mr::update::is_sha256_text(f.new_digest), f.new_digest);
        FUZZ_CHECK(f.old_digest.empty() || mr::update::is_sha256_text(f.old_digest), f.old_digest);
    }
    FUZZ_CHECK(mr::update::format_install_journal(journal) == text, "does not read back as the same text");
    mr::fuzz::reached();
    return 0;
}
