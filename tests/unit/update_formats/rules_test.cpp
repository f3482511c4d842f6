/*
 * Checks the updater's text and folder rules: lower-casing, Windows error wording, command-line
 * quoting, name comparison keys, accepted archive names, and the folders an update may go into.
 * The string rules run on literal values or tables. The folder rules run on real directories that
 * a fixture creates in a temporary folder, with each path converted to the wide form the functions
 * take. A refusal is a false result plus a message in an error string, and the messages are
 * compared word for word, so rewording one in the rules means changing it here too.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/name_case_pairs.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/name_case.hpp"
#include "update/rules.hpp"
#include "common/text.hpp"

namespace mr::update {
namespace {

namespace fs = std::filesystem;

TEST(RulesTest, AsciiLowerLeavesOtherBytes) {
    // The four characters `@`, `[`, the backquote and `{` sit directly beside A-Z and a-z in
    // ASCII, so a range that is off by one shows here. \xC3\x89 is the UTF-8 form of an upper-case
    // É and must pass through untouched.
    EXPECT_EQ(ascii_lower("MR_View.EXE \xC3\x89@[`{"), "mr_view.exe \xC3\x89@[`{");
}

TEST(RulesTest, WindowsErrorText) {
    EXPECT_EQ(windows_error_text(5), "Windows error 5");
    // The largest 32-bit code must print unsigned; passing it through a signed int would give -1.
    EXPECT_EQ(windows_error_text(0xFFFFFFFFu), "Windows error 4294967295");
}

TEST(RulesTest, QuoteArgumentTable) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    // Quotes are added only for an empty argument or one holding a space, a tab or a quote.
    // Backslashes are doubled only in front of a quote, the closing one included: `C:\My Games\`
    // ends in two backslashes once quoted, while `C:\` stays bare and `x\y z` keeps its single
    // one. In `a\"b` the backslash becomes two and a third escapes the quote.
    const Case cases[] = {
        {L"", L"\"\""},
        {L"plain", L"plain"},
        {L"C:\\Games\\Morvex", L"C:\\Games\\Morvex"},
        {L"C:\\", L"C:\\"},
        {L"a\"b", L"\"a\\\"b\""},
        {L"two words", L"\"two words\""},
        {L"tab\there", L"\"tab\there\""},
        {L"C:\\My Games\\", L"\"C:\\My Games\\\\\""},
        {L"C:\\My Games\\\\", L"\"C:\\My Games\\\\\\\\\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
        {L"a\\\\\"b c", L"\"a\\\\\\\\\\\"b c\""},
        {L"x\\y z", L"\"x\\y z\""},
        {L"\"", L"\"\\\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf16_to_utf8(c.in));
        EXPECT_EQ(quote_argument(c.in), c.out);
    }
}

TEST(RulesTest, FileNameCaseKeyAsWindowsComparesNames) {
    // The keys must agree exactly when the pair is marked as the same name, so two different names
    // that wrongly share a key fail as well as two spellings that get different keys.
    for (const auto& p : mr::test::kNameCasePairs) {
        EXPECT_EQ(file_name_case_key(p.a) == file_name_case_key(p.b), p.same) << p.a << " / " << p.b;
    }
    // Every unit the table maps lands on a unit that maps to itself: upper case is final.
    for (std::uint32_t u = 0; u < 0x10000; ++u) {
        // The counter is 32 bits wide because a char16_t would wrap from 0xFFFF to 0 and the loop
        // would never end.
        const char16_t upper = upper_case_unit(static_cast<char16_t>(u));
        ASSERT_EQ(upper_case_unit(upper), upper) << std::hex << u;
    }
}

TEST(RulesTest, ReservedDeviceNames) {
    // Letter case does not matter, and only the part before the first dot counts: `nul.a.b` is
    // reserved because of `nul`.
    for (const char* name :
         {"con", "CON.txt", "prn", "Aux.dll", "nul.a.b", "com1", "COM9.exe", "lpt1", "Lpt9.pdb"}) {
        EXPECT_TRUE(is_reserved_device_name(name)) << name;
    }
    // Near misses: the port number must be a single digit from 1 to 9, so `com0` and `com10` are
    // ordinary names, and `.con` has nothing before its first dot.
    for (const char* name :
         {"console.txt", "com10.txt", "com0.txt", "lpt.txt", "xcon.txt", "conx", "", ".con"}) {
        EXPECT_FALSE(is_reserved_device_name(name)) << name;
    }
}

TEST(RulesTest, ArchiveEntryNameTable) {
    struct Case {
        std::string name;
        std::string error;  // empty: accepted
    };
    // The length limit is 120 bytes with the extension: 116 + 4 passes, 117 + 4 is refused. An
    // empty name gets the same "too long" text. The portable-data name is refused although .txt is
    // otherwise an accepted extension.
    const Case cases[] = {
        {"mr_view.exe", ""},
        {"notes.TXT", ""},
        {"Notes.Md", ""},
        {"manual.pdf", ""},
        {"x.dll", ""},
        {"x.pdb", ""},
        {".txt", ""},
        {"caf\xC3\xA9.txt", ""},
        {std::string(116, 'a') + ".txt", ""},
        {"", "a file name is too long"},
        {std::string(117, 'a') + ".txt", "a file name is too long"},
        {"a<b.txt", "a file name has an invalid character: a<b.txt"},
        {"a?.txt", "a file name has an invalid character: a?.txt"},
        {"a*.txt", "a file name has an invalid character: a*.txt"},
        {"a|.txt", "a file name has an invalid character: a|.txt"},
        {"a\".txt", "a file name has an invalid character: a\".txt"},
        {"a:b.txt", "a file name has an invalid character: a:b.txt"},
        {"a\\b.txt", "a file name has an invalid character: a\\b.txt"},
        {"a/b.txt", "a file name has an invalid character: a/b.txt"},
        {"a>b.txt", "a file name has an invalid character: a>b.txt"},
        {"a\tb.txt", "a file name has an invalid character: a\tb.txt"},
        {"CON.txt", "an invalid file name: CON.txt"},
        {"com1.dll", "an invalid file name: com1.dll"},
        {"Lpt9.pdb", "an invalid file name: Lpt9.pdb"},
        {"console.txt", ""},
        {"com10.txt", ""},
        {"readme.txt.", "an invalid file name: readme.txt."},
        {"readme.txt ", "an invalid file name: readme.txt "},
        {"Portable_Data.TXT", "the archive would change where the player's data is kept (PORTABLE_DATA.txt)"},
        {"PORTABLE_DATA.txt", "the archive would change where the player's data is kept (PORTABLE_DATA.txt)"},
        {"data.bin", "the archive holds a file the updater does not install: data.bin"},
        {"exe", "the archive holds a file the updater does not install: exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The preset text shows that a refusal message was written by this call. For accepted
        // names the string is not examined, so nothing here promises that it is cleared.
        std::string error = "unchanged";
        const bool ok = check_archive_entry_name(c.name, error);
        EXPECT_EQ(ok, c.error.empty());
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error);
        }
    }
}

// gtest builds a new fixture object for each test, so each test works in its own temporary folder.
class InstallFolderTest : public ::testing::Test {
protected:
    mr::test::TempDir dir_{"install"};
    std::wstring wide(const fs::path& p) const { return utf8_to_utf16(p.string()); }
};

TEST_F(InstallFolderTest, MissingFolderAndMissingLauncher) {
    std::string error;
    EXPECT_FALSE(check_install_folder(wide(dir_ / "nope"), error));
    EXPECT_EQ(error, "the installation folder does not exist");
    // A plain file where the folder should be gets the same answer as a missing path.
    dir_.write("file.txt", "x");
    EXPECT_FALSE(check_install_folder(wide(dir_ / "file.txt"), error));
    EXPECT_EQ(error, "the installation folder does not exist");
    fs::create_directories(dir_ / "empty");
    EXPECT_FALSE(check_install_folder(wide(dir_ / "empty"), error));
    EXPECT_EQ(error, "the folder is not a game installation (no MorvexRidgeLauncher.exe)");
    // The launcher has to be a file; a directory of that name does not make the folder an
    // installation.
    fs::create_directories(dir_ / "dirlauncher" / "MorvexRidgeLauncher.exe");
    EXPECT_FALSE(check_install_folder(wide(dir_ / "dirlauncher"), error));
    EXPECT_EQ(error, "the folder is not a game installation (no MorvexRidgeLauncher.exe)");
}

TEST_F(InstallFolderTest, WorkspaceMarksUpToFourParents) {
    // dir/w/p4/p3/p2/p1/game: a mark in `game` or one of its four nearest parents refuses.
    const fs::path game = dir_ / "w" / "p4" / "p3" / "p2" / "p1" / "game";
    // Without the launcher the check would refuse for that reason and the workspace marks would
    // not be what is tested. The depth also keeps folders above the temporary one out of the
    // search.
    dir_.write("w/p4/p3/p2/p1/game/MorvexRidgeLauncher.exe", "MZ");
    std::string error;
    ASSERT_TRUE(check_install_folder(wide(game), error)) << error;
    EXPECT_EQ(error, "");

    // The fifth parent (`w`) is not looked at.
    fs::create_directories(dir_ / "w" / ".git");
    EXPECT_TRUE(check_install_folder(wide(game), error)) << error;

    struct Case {
        const char* folder;
        const char* mark;
        bool dir;
    };
    const Case cases[] = {
        {"w/p4/p3/p2/p1", ".git", true},
        {"w/p4/p3/p2", ".git", true},
        {"w/p4/p3", "CMakeLists.txt", false},
        {"w/p4", "CMakeCache.txt", false},
        {"w/p4/p3/p2/p1/game", "CMakeLists.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.mark);
        // The refusal text contains the path as the system writes it, so the table's slashes are
        // turned into native separators.
        const fs::path mark = dir_ / fs::path(c.folder).make_preferred() / c.mark;
        if (c.dir)
            fs::create_directories(mark);
        else
            dir_.write(fs::path(c.folder) / c.mark, "");
        EXPECT_FALSE(check_install_folder(wide(game), error));
        EXPECT_EQ(error, "the installation is inside a development workspace (" +
                             fs::absolute(mark).string() + "); the updater does not install there");
        // With a trailing separator the same folders are looked at.
        EXPECT_FALSE(check_install_folder(wide(game) + L"/", error));
        // The mark must go before the next row, or two marks would be present and the message
        // could name the wrong one.
        fs::remove_all(mark);
    }
    // `w/.git` still exists here, so this also shows that removing the nearer marks is enough.
    EXPECT_TRUE(check_install_folder(wide(game), error)) << error;
}

TEST_F(InstallFolderTest, PathKeyIgnoresTrailingSeparatorDotsAndAsciiCase) {
    fs::create_directories(dir_ / "Game" / "sub");
    const std::string key = path_key(wide(dir_ / "Game"));
    // An empty key would make the equality checks below pass without proving anything.
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(key, ascii_lower(key));
    EXPECT_EQ(path_key(wide(dir_ / "Game") + L"/"), key);
    EXPECT_EQ(path_key(wide(dir_ / "Game" / "sub" / "..")), key);
    EXPECT_EQ(path_key(wide(dir_ / "Game" / "." / "sub" / ".." / "")), key);
    EXPECT_NE(path_key(wide(dir_ / "Game" / "sub")), key);
    // A path that does not exist yet is keyed lexically.
    EXPECT_EQ(path_key(wide(dir_ / "Game" / "new" / ".." / "sub")), path_key(wide(dir_ / "Game" / "sub")));
}

TEST_F(InstallFolderTest, DeleteFilesThenFolders) {
    dir_.write("a/one.txt", "1");
    dir_.write("a/b/two.txt", "2");
    dir_.write("keep/three.txt", "3");
    // Folders are listed deepest first, because `a` can be removed only after `a/b` is gone. The
    // absent `missing.txt` must not keep the folders after it from being deleted.
    delete_files_then_folders(
        {wide(dir_ / "a" / "one.txt"), wide(dir_ / "a" / "b" / "two.txt"), wide(dir_ / "missing.txt"),
         wide(dir_ / "keep")},
        {wide(dir_ / "a" / "b"), wide(dir_ / "a"), wide(dir_ / "keep"), wide(dir_ / "keep" / "three.txt")});
    EXPECT_FALSE(fs::exists(dir_ / "a"));
    // A folder in the file list is not deleted, a non-empty folder stays, a file in the folder list stays.
    EXPECT_TRUE(fs::exists(dir_ / "keep" / "three.txt"));
}

}  // namespace
}  // namespace mr::update
