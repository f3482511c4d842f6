// The readers of the two files the updater and the launcher take back from the disk: the list of
// the staged files' digests and the install journal (damaged, foreign and cut-short texts are
// refused whole); the update row's texts of a partial rollback and of a repair; and a digest that
// a failed read must not produce.
#include <gtest/gtest.h>

#include "tests/support/fnv_hasher.hpp"
#include "update/install_journal.hpp"
#include "update/stage_digests.hpp"
#include "update/update_result.hpp"
#include "update/update_state.hpp"
#include "updater/updater_request.hpp"

#include <string>
#include <vector>

namespace mr::update {
namespace {

// Both digests have the full 64 lower-case hex digits, so a row that uses them unchanged fails for
// some other reason. They differ, so two digests stored in each other's place would show.
const std::string kA(64, 'a');
const std::string kB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(StageDigestList, ReadsOnlyAWellFormedList) {
    StageDigests digests;
    std::string error;
    ASSERT_TRUE(parse_stage_digests(kA + "  README.txt\r\n" + kB + "  mr_view.exe\r\n", digests, error))
        << error;
    // The names keep the order of the text, which the parser demands to be ascending: README.txt
    // sorts before mr_view.exe because upper-case letters come first in byte order.
    EXPECT_EQ(digests, (StageDigests{{"README.txt", kA}, {"mr_view.exe", kB}}));
    // Formatting is the exact inverse of parsing, down to the two blanks and the CR LF on the last
    // line.
    EXPECT_EQ(format_stage_digests(digests), kA + "  README.txt\r\n" + kB + "  mr_view.exe\r\n");

    // Still 64 digits long; only the six letters A to F in the first half are upper case, so the
    // letter case alone makes the parser refuse it.
    const std::string upper = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef";
    struct Row {
        const char* name;
        std::string text;
        const char* error;
    } rows[] = {
        {"empty", "", "the list of staged files is empty"},
        {"cut short", kA + "  README.txt", "line 1 of the list of staged files does not end in CR LF"},
        {"LF only", kA + "  README.txt\n", "line 1 of the list of staged files does not end in CR LF"},
        {"upper-case digest", upper + "  README.txt\r\n",
         "line 1 of the list of staged files is not a digest and a name"},
        {"short digest", kA.substr(1) + "  README.txt\r\n",
         "line 1 of the list of staged files is not a digest and a name"},
        {"one blank", kA + " README.txt\r\n",
         "line 1 of the list of staged files is not a digest and a name"},
        {"binary mark", kA + " *README.txt\r\n",
         "line 1 of the list of staged files is not a digest and a name"},
        {"no name", kA + "  \r\n", "line 1 of the list of staged files is not a digest and a name"},
        {"a folder", kA + "  sub\\README.txt\r\n",
         "line 1 of the list of staged files names no release file"},
        {"not installed", kA + "  data.bin\r\n", "line 1 of the list of staged files names no release file"},
        {"repeated", kA + "  a.txt\r\n" + kB + "  a.txt\r\n",
         "line 2 of the list of staged files is out of order or repeated"},
        {"out of order", kA + "  b.txt\r\n" + kB + "  a.txt\r\n",
         "line 2 of the list of staged files is out of order or repeated"},
        {"blank line", kA + "  a.txt\r\n\r\n",
         "line 2 of the list of staged files is not a digest and a name"},
        {"too large", std::string(kMaxStageDigestBytes + 1, 'a'), "the list of staged files is too large"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The stale entry must be gone after a refusal. A caller that overlooks the false result
        // then finds no digests, neither old ones nor the good lines read before the bad one.
        digests = {{"stale", kA}};
        EXPECT_FALSE(parse_stage_digests(r.text, digests, error));
        EXPECT_EQ(error, r.error);
        EXPECT_TRUE(digests.empty());
    }
}

// A journal stopped in the install phase after one of its three files. It holds the two kinds of
// entry: files that replace an old copy, and new.dll, which has none.
InstallJournal sample_journal() {
    InstallJournal j;
    j.backup = "1.0.1-rc6.11_2026-01-02_03-04-05_2";
    j.installing = true;
    j.installed = 1;
    // Each entry is the name, the old digest and the new digest. An empty old digest means that
    // there was no such file before the update; the text writes it as a dash.
    j.files = {{"README.txt", kA, kB}, {"new.dll", "", kA}, {"MorvexRidgeLauncher.exe", kB, kA}};
    return j;
}

TEST(InstallJournalText, RoundTripsAndRefusesDamagedForeignOrCutShortText) {
    const std::string text = format_install_journal(sample_journal());
    // The whole text is pinned, because a journal is read back by a later run: a change of wording
    // or order here would make journals already on the disk unreadable.
    EXPECT_EQ(
        text,
        "MorvexRidge install journal 1\r\nbackup 1.0.1-rc6.11_2026-01-02_03-04-05_2\r\nphase install\r\n"
        "installed 1\r\nfile " +
            kA + " " + kB + " README.txt\r\nfile - " + kA + " new.dll\r\nfile " + kB + " " + kA +
            " MorvexRidgeLauncher.exe\r\nend\r\n");
    InstallJournal j;
    std::string error;
    ASSERT_TRUE(parse_install_journal(text, j, error)) << error;
    EXPECT_EQ(format_install_journal(j), text);
    // The dash of the text comes back as an empty digest, not as the character itself.
    EXPECT_EQ(j.files[1].old_digest, "");

    // Makes a damaged copy of the good text by changing the first match only. If the wording of
    // the journal changes and a pattern is no longer found, the check names the pattern before
    // replace throws on the position npos.
    const auto with = [&](std::string from, const std::string& to) {
        std::string t = text;
        const std::size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return t.replace(at, from.size(), to);
    };
    InstallJournal counted = sample_journal();  // a backup-phase journal that counts a file installed
    counted.installing = false;
    // The old digests must go as well: in the backup phase a file line that has one is refused as
    // damaged, and that would be reported before the wrong count is looked at.
    for (JournalFile& f : counted.files) f.old_digest.clear();
    // The cuts are measured from the end: the last 5 characters are the end line with its CR LF,
    // and the last 30 also take the launcher's 23-character name and its line end. The row without
    // files drops the file lines first and then sets the count to 0; the position of the count,
    // found in the uncut text, still holds because it lies before them. The name given twice
    // differs in letter case, so names are compared without regard to case.
    struct Row {
        const char* name;
        std::string text;
        const char* error;
    } rows[] = {
        {"empty", "", "it is no install journal"},
        {"a count in the backup phase", format_install_journal(counted), "its count of installed files is wrong"},
        {"another file", "[launcher]\r\niso=x\r\n", "it is no install journal"},
        {"another version", with("journal 1", "journal 2"), "it is no install journal"},
        {"cut before the end", text.substr(0, text.size() - 5), "it is cut short"},
        {"cut in a line", text.substr(0, text.size() - 30), "it is cut short"},
        {"text after the end", text + "file", "text follows its end"},
        {"LF line ends", with("\r\nbackup", "\nbackup"), "it is no install journal"},
        {"backup with a folder", with("backup 1.0.1", "backup ..\\1.0.1"), "it names no backup folder"},
        {"backup up one level", with("backup 1.0.1-rc6.11_2026-01-02_03-04-05_2", "backup .."),
         "it names no backup folder"},
        {"no backup", with("backup 1.0.1-rc6.11_2026-01-02_03-04-05_2", "backup "),
         "it names no backup folder"},
        {"unknown phase", with("phase install", "phase done"), "it names no phase"},
        {"count with a sign", with("installed 1", "installed +1"), "it gives no count of installed files"},
        {"count with a leading zero", with("installed 1", "installed 01"),
         "it gives no count of installed files"},
        {"count beyond the files", with("installed 1", "installed 4"),
         "its count of installed files is wrong"},
        {"huge count", with("installed 1", "installed 99999999999"), "it gives no count of installed files"},
        {"upper-case digest", with("file " + kA, "file " + std::string(64, 'A')), "a file line is damaged"},
        {"short digest", with("file - " + kA, "file - " + kA.substr(2)), "a file line is damaged"},
        {"no name", with(" new.dll", " "), "a file line is damaged"},
        {"a name with a folder", with(" new.dll", " x/new.dll"), "a file line names no release file"},
        {"a name not installed", with(" new.dll", " new.bin"), "a file line names no release file"},
        {"a name twice", with(" new.dll", " readme.TXT"), "a file is named twice"},
        {"another line", with("file - ", "files - "), "a file line is damaged"},
        {"no file",
         with(text.substr(text.find("file "), text.find("end\r\n") - text.find("file ")), "")
             .replace(text.find("installed 1"), 11, "installed 0"),
         "it names no file"},
        {"old digests in the backup phase", with("phase install", "phase backup"), "a file line is damaged"},
        {"too large", std::string(kMaxJournalBytes + 1, 'M'), "it is too large"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Starts from a filled journal, so the empty file list below shows that a refusal clears
        // what the caller passed in.
        j = sample_journal();
        EXPECT_FALSE(parse_install_journal(r.text, j, error));
        EXPECT_EQ(error, r.error);
        EXPECT_TRUE(j.files.empty());
    }
}

TEST(UpdateRowTexts, PartialRollbackNamesTheFilesAndTheBackupFolder) {
    // These are the lines of the updater's result file. The fourth and fifth are recognised by
    // their leading words "not restored" and "backup".
    const std::vector<std::string> one = {"partial", "cannot replace x", "from 1 to 2",
                                          "not restored mr_view.exe",
                                          "backup C:\\Games\\MR\\update_backup\\1.0.1_2026-01-02_03-04-05"};
    // Only the last two parts of the backup path are shown; C:\Games\MR is dropped to keep the row
    // short.
    EXPECT_EQ(
        partial_update_text(one),
        "Update failed; not restored: mr_view.exe.\r\nOld copies: update_backup\\1.0.1_2026-01-02_03-04-05.");
    std::vector<std::string> three = one;
    three[3] = "not restored a.dll, b.dll, mr_view.exe";
    // Of several files only the first is named and the rest are counted: three names give "a.dll
    // and 2 more".
    EXPECT_EQ(partial_update_text(three),
              "Update failed; not restored: a.dll and 2 more.\r\nOld copies: "
              "update_backup\\1.0.1_2026-01-02_03-04-05.");
    // The launcher's row takes the text, red.
    UpdateState s;
    apply_update_result(s, one);
    EXPECT_EQ(s.state, kDownloadFailed);
    EXPECT_EQ(s.message, partial_update_text(one));
    // What the updater writes is what the launcher reads.
    const std::string written =
        updater::update_result_text("partial", "m", "1", "2", {"a.dll", "b.dll", "mr_view.exe"},
                                    "C:\\I\\update_backup\\1.0.1_2026-01-02_03-04-05");
    EXPECT_EQ(written,
              "partial\r\nm\r\nfrom 1 to 2\r\nnot restored a.dll, b.dll, mr_view.exe\r\nbackup "
              "C:\\I\\update_backup\\1.0.1_2026-01-02_03-04-05\r\n");
    // Without files and a backup folder the text ends after the versions, with no empty "not
    // restored" or "backup" line.
    EXPECT_EQ(updater::update_result_text("rolledback", "m", "1", "2"), "rolledback\r\nm\r\nfrom 1 to 2\r\n");
    // A partial rollback shares exit code 2 with a complete one, so only the word tells the two
    // apart.
    const updater::InstallOutcome partial = updater::install_outcome(false, true, false);
    EXPECT_EQ(partial.exit_code, 2);
    EXPECT_STREQ(partial.word, "partial");
}

TEST(DigestOfChunks, AFailedReadGivesNoDigest) {
    // Three chunks, then the end; or a failure after the first.
    const std::vector<std::string> chunks = {"ab", "c", "defg"};
    // The value is the number of the read that fails: 0 fails before any data, 1 after "ab", 2
    // after "abc", and -1 lets all reads succeed.
    for (const int fail_at : {-1, 0, 1, 2}) {
        SCOPED_TRACE(fail_at);
        int next = 0;
        unsigned char buffer[8];
        test::FnvHasher hasher;
        // The reader returns false for a failure, and true with a count of 0 for the end of the
        // data. The two must not be mixed up: a digest of "ab" alone would look like the valid
        // digest of a shorter file.
        const std::string digest = digest_of_chunks(
            hasher, buffer, sizeof buffer, [&](unsigned char* into, std::size_t, std::size_t& got) {
                if (next == fail_at) return false;
                // The fourth read is the end: next is 3, past the last chunk, so it must not be
                // used as an index there.
                got = next < 3 ? chunks[next].size() : 0;
                if (got != 0) std::copy(chunks[next].begin(), chunks[next].end(), into);
                ++next;
                return true;
            });
        if (fail_at < 0) {
            // The digest is that of the seven bytes in one run, so the chunk borders leave no
            // trace in it.
            EXPECT_EQ(digest, test::fnv_hex({'a', 'b', 'c', 'd', 'e', 'f', 'g'}));
        } else {
            EXPECT_EQ(digest, "");
        }
    }
}

}  // namespace
}  // namespace mr::update
