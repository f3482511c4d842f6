/*
 * Checks the extraction of a release archive into a staging folder, from the ZIP structure to
 * names, sizes, checksums and VERSION.txt. A typical test takes a valid set of members, alters
 * members or builder options, builds the archive bytes and passes them to the fixture, which saves
 * them and runs the extraction. Refusals are compared by their exact text, and many tests also
 * check that no staging folder is left behind. The extraction refuses a staging folder that
 * already exists, so a test that extracts again after a success must remove it first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/support/temp_dir.hpp"
#include "tests/support/zip_builder.hpp"
#include "common/text.hpp"
#include "update/zip_reader.hpp"

namespace mr::update {
namespace {

namespace fs = std::filesystem;
using mr::test::ZipMember;
using mr::test::ZipOptions;

std::wstring wide(const fs::path& p) { return utf8_to_utf16(p.string()); }

// A valid 1.0.2 release. Later tests address its members by index, so the order matters: 0 is the
// deflated game, 1 the stored launcher, 2 the stored VERSION.txt. The game's data is 8 + 5000 =
// 5008 bytes, which lies between the wrong unpacked sizes 5000 and 5100 that two refusal cases
// declare. A non-empty `top` must bring its own trailing slash, as it is joined directly to each
// name.
std::vector<ZipMember> release_members(const std::string& top = "") {
    std::vector<ZipMember> m;
    m.push_back({top + "mr_view.exe", "MZ game " + std::string(5000, 'g'), 8});
    m.push_back({top + "MorvexRidgeLauncher.exe", "MZ launcher", 0});
    m.push_back({top + "VERSION.txt", "Morvex Ridge\r\nVersion: v1.0.2\r\n", 0});
    return m;
}

// Looks at one level only and returns a set, so the order in which the system lists entries does
// not matter.
std::set<std::string> files_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

class ZipReaderTest : public ::testing::Test {
protected:
    mr::test::TempDir dir_{"zip"};
    // Must stay declared after dir_, because members are initialised in declaration order and this
    // one is built from it. Neither `tmp` nor `stage` is created here, which lets a test tell from
    // their absence that nothing was written.
    fs::path stage_ = dir_ / "tmp" / "stage";

    // Uses the same archive path for each call and leaves stage_ as it is, so clearing it between
    // successful calls is up to the test. `version` is the release that VERSION.txt has to match.
    bool extract(const mr::test::Bytes& zip, std::string& error, const char* version = "1.0.2") {
        dir_.write("update.zip", zip);
        return extract_release_archive(wide(dir_ / "update.zip"), wide(stage_), parse_version(version),
                                       error);
    }
};

TEST_F(ZipReaderTest, StagesTheFilesOfTheCommonTopFolder) {
    // Archives may or may not hold an entry for the top folder itself; the staged files must be
    // the same either way.
    for (const bool with_folder_entry : {false, true}) {
        SCOPED_TRACE(with_folder_entry);
        auto members = release_members("MorvexRidge-1.0.2/");
        if (with_folder_entry) members.insert(members.begin(), ZipMember{"MorvexRidge-1.0.2/", "", 0});
        // 70000 bytes do not fit in a 16-bit size and exceed deflate's 32 KB window, so unpacking
        // has to go beyond both.
        members.push_back({"MorvexRidge-1.0.2/notes.md", std::string(70000, 'n'), 8});
        std::string error;
        ASSERT_TRUE(extract(mr::test::build_zip(members), error)) << error;
        EXPECT_EQ(files_in(stage_), (std::set<std::string>{"mr_view.exe", "MorvexRidgeLauncher.exe",
                                                           "VERSION.txt", "notes.md"}));
        for (const auto& m : members) {
            // A folder entry stages no file, so there is nothing to compare.
            if (m.name.back() == '/') continue;
            EXPECT_EQ(mr::test::read_file_bytes(stage_ / fs::path(m.name).filename()), m.data);
        }
        // The second round would otherwise be refused because the staging folder already exists.
        fs::remove_all(stage_);
    }
}

TEST_F(ZipReaderTest, AcceptsProgramsInOtherLetterCasesAndNoVersionFile) {
    // The two required programs are found in any ASCII letter case and staged under the archive's
    // own spelling. Without a VERSION.txt the version is not compared, and a readme does not take
    // its place.
    std::vector<ZipMember> members = {{"MR_VIEW.EXE", "a", 0},
                                      {"morvexridgelauncher.exe", "b", 8},
                                      {"readme.txt", "no version line here", 0}};
    std::string error;
    ASSERT_TRUE(extract(mr::test::build_zip(members), error)) << error;
    EXPECT_EQ(files_in(stage_),
              (std::set<std::string>{"MR_VIEW.EXE", "morvexridgelauncher.exe", "readme.txt"}));
}

TEST_F(ZipReaderTest, ExtraFieldsAndCommentsOfDifferentSizesAreSkipped) {
    // As many archivers write them: the local header's extra field differs from the directory's,
    // and directory entries carry comments. Member data starts behind the local header's own fields.
    auto members = release_members("top/");
    // The game has 28 extra bytes in its local header and 9 in the directory, so a reader that
    // used the directory's length would start its data 19 bytes too early.
    members[0].local_extra = std::string(28, 'L');
    members[0].central_extra = std::string(9, 'C');
    members[1].local_extra = std::string(3, 'l');
    members[1].comment = "the launcher";
    members[2].central_extra = std::string(40, 'c');
    members[2].comment = "v";
    std::string error;
    ASSERT_TRUE(extract(mr::test::build_zip(members), error)) << error;
    for (const auto& m : members)
        EXPECT_EQ(mr::test::read_file_bytes(stage_ / fs::path(m.name).filename()), m.data);
}

TEST_F(ZipReaderTest, VersionFileMatchesTheRelease) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The first `Version:` line decides: 1.0.2 passes although 9.9.9 follows. Blanks around the
    // value and a leading `v` are ignored. A value that does not parse is still quoted in the
    // refusal, as with `junk`.
    const Case cases[] = {
        {"Version: v1.0.2\r\n", ""},
        {"Build notes\nVersion:\t1.0.2 \nVersion: 9.9.9\n", ""},
        {"Version:1.0.3", "the archive's VERSION.txt names 1.0.3, the release is 1.0.2"},
        {"Version: 1.0.2-rc1\r\n", "the archive's VERSION.txt names 1.0.2-rc1, the release is 1.0.2"},
        {"Version:  junk  \r\n", "the archive's VERSION.txt names junk, the release is 1.0.2"},
        {"version: 1.0.3\n", ""},  // no "Version:" in that case
        {"Version:", ""},          // 8 bytes: an empty value is no valid version
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto members = release_members();
        members[2].data = c.text;
        std::string error;
        const bool ok = extract(mr::test::build_zip(members), error);
        // This row's error text is empty, which in the other rows means accepted, so it is checked
        // apart. The archive is refused, and the empty value leaves a gap before the comma in the
        // message.
        if (c.text == "Version:") {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, "the archive's VERSION.txt names , the release is 1.0.2");
        } else {
            EXPECT_EQ(ok, c.error.empty());
            if (!c.error.empty()) {
                EXPECT_EQ(error, c.error);
            }
        }
        if (!ok) {
            EXPECT_FALSE(fs::exists(stage_));
        }
        // Needed after an accepted row; after a refused one the folder is missing, and remove_all
        // does not treat that as an error.
        fs::remove_all(stage_);
    }
}

// One refusal: `change` receives a valid release and default builder options and spoils them, and
// `error` is the complete text expected in return.
struct Refusal {
    const char* what;
    std::function<void(std::vector<ZipMember>&, ZipOptions&)> change;
    std::string error;
};

// Bytes of the central directory that build_zip writes for these members: 46 a header plus the
// name, extra field and comment.
std::uint32_t directory_bytes(const std::vector<ZipMember>& members) {
    // For release_members() without a top folder this gives 3 * 46 + 11 + 23 + 11 = 183.
    std::uint32_t n = 0;
    for (const auto& m : members) {
        n += 46 + static_cast<std::uint32_t>(m.name.size() + m.central_extra.size() + m.comment.size());
    }
    return n;
}

// A directory that ends exactly where the end record starts is inside its bound.
TEST_F(ZipReaderTest, DirectoryEndingAtTheEndRecordIsAccepted) {
    const auto members = release_members();
    ZipOptions options;
    // RefusalTexts declares one byte more than this and expects a refusal, so the two tests hold
    // the bound from both sides.
    options.directory_size = directory_bytes(members);
    std::string error;
    EXPECT_TRUE(extract(mr::test::build_zip(members, options), error)) << error;
}

// A stored member whose sizes reach into the central directory, with a CRC-32 made to match the
// directory bytes it would take: only the bound at the directory refuses it.
TEST_F(ZipReaderTest, MemberDataReachingIntoTheDirectoryIsRefusedEvenWithAMatchingCrc) {
    auto members = release_members();
    members.push_back({"Readme.txt", "hello"});  // the last member: its data ends at the directory
    const mr::test::Bytes plain = mr::test::build_zip(members, {});
    // The end record is 22 bytes long when the archive has no comment. Its bytes 16 to 19 hold the
    // directory's offset, lowest byte first.
    const std::size_t end_record = plain.size() - 22;
    const std::uint32_t cd_offset = plain[end_record + 16] | (plain[end_record + 17] << 8) |
                                    (plain[end_record + 18] << 16) | (std::uint32_t(plain[end_record + 19]) << 24);
    // The first 20 bytes of the directory belong to the first member's entry, so they stay the same
    // when this member's sizes and CRC change.
    const std::string taken = "hello" + std::string(plain.begin() + cd_offset, plain.begin() + cd_offset + 20);
    members.back().compressed_size = static_cast<std::uint32_t>(taken.size());
    members.back().uncompressed_size = static_cast<std::uint32_t>(taken.size());
    members.back().crc32 = mr::test::reference_crc32(taken);
    const mr::test::Bytes reaching = mr::test::build_zip(members, {});
    // Guards the premise of the test. If the directory had moved or these bytes had changed, the
    // CRC-32 would no longer match the data and the archive could be refused for that instead.
    ASSERT_TRUE(std::equal(plain.begin() + cd_offset, plain.begin() + cd_offset + 20, reaching.begin() + cd_offset));
    std::string error;
    EXPECT_FALSE(extract(reaching, error));
    // A checksum failure would add "CRC-32 mismatch" after the name; the bare name shows that the
    // bound refused the member.
    EXPECT_EQ(error, "the archive is damaged (Readme.txt)");
    EXPECT_FALSE(fs::exists(stage_));
}

TEST_F(ZipReaderTest, RefusalTexts) {
    // Each row must fail with its own text, so a row may not trip a check that runs earlier than
    // the one it is meant for. 0xFFFFFFFF in a 32-bit field is the ZIP64 sign that the real value
    // is stored elsewhere. The name with a NUL is built with its length, 7, because a plain
    // literal would end at the NUL. Directory offset 0 points at the first local header, whose
    // signature differs from a directory entry's.
    const Refusal cases[] = {
        {"encrypted", [](auto& m, auto&) { m[0].flags = 1; }, "the archive is encrypted"},
        {"zip64 compressed size", [](auto& m, auto&) { m[1].compressed_size = 0xFFFFFFFFu; },
         "the archive uses an unsupported format (ZIP64)"},
        {"zip64 unpacked size", [](auto& m, auto&) { m[1].uncompressed_size = 0xFFFFFFFFu; },
         "the archive uses an unsupported format (ZIP64)"},
        {"zip64 offset", [](auto& m, auto&) { m[1].local_header_offset = 0xFFFFFFFFu; },
         "the archive uses an unsupported format (ZIP64)"},
        {"empty name", [](auto& m, auto&) { m[0].name = ""; }, "the archive holds an invalid name"},
        {"NUL in name", [](auto& m, auto&) { m[0].name = std::string("a\0b.exe", 7); },
         "the archive holds an invalid name"},
        {"long name", [](auto& m, auto&) { m[0].name = std::string(401, 'a'); },
         "the archive holds an invalid name"},
        {"control byte", [](auto& m, auto&) { m[0].name = "a\tb.exe"; }, "the archive holds an invalid name"},
        {"drive",
         [](auto& m, auto&) {
             m.push_back({"C:/x.exe", "x"});
         },
         "the archive holds an absolute path: C:/x.exe"},
        {"alternate data stream",
         [](auto& m, auto&) {
             // On NTFS this name would address a second data stream of the game file. The colon
             // gets it the same refusal as a drive path.
             m.push_back({"mr_view.exe:payload", "x"});
         },
         "the archive holds an absolute path: mr_view.exe:payload"},
        {"trailing dot",
         [](auto& m, auto&) {
             // Windows drops a trailing dot when it opens a file, so this entry would land on
             // mr_view.exe itself.
             m.push_back({"mr_view.exe.", "x"});
         },
         "an invalid file name: mr_view.exe."},
        {"device name",
         [](auto& m, auto&) {
             m.push_back({"aux.txt", "x"});
         },
         "an invalid file name: aux.txt"},
        {"root",
         [](auto& m, auto&) {
             m.push_back({"/x.exe", "x"});
         },
         "the archive holds an absolute path: /x.exe"},
        {"root backslash",
         [](auto& m, auto&) {
             // The message shows a forward slash: backslashes are converted before the path is
             // judged, so both spellings meet the same rules.
             m.push_back({"\\x.exe", "x"});
         },
         "the archive holds an absolute path: /x.exe"},
        {"dot dot",
         [](auto& m, auto&) {
             // The part `..` is refused wherever it leads; this path would resolve to plain x.exe
             // and is still turned down.
             m.push_back({"a/../x.exe", "x"});
         },
         "the archive holds an unsafe path: a/../x.exe"},
        {"empty part",
         [](auto& m, auto&) {
             m.push_back({"a//x.exe", "x"});
         },
         "the archive holds an unsafe path: a//x.exe"},
        {"dot",
         [](auto& m, auto&) {
             m.push_back({"./x.exe", "x"});
         },
         "the archive holds an unsafe path: ./x.exe"},
        {"dot dot folder",
         [](auto& m, auto&) {
             // A folder entry stages nothing, yet its name is checked like a file's.
             m.push_back({"../", ""});
         },
         "the archive holds an unsafe path: ../"},
        {"method 12", [](auto& m, auto&) { m[1].method = 12; },
         "the archive uses an unsupported compression method"},
        {"too large", [](auto& m, auto&) { m[1].uncompressed_size = (256u << 20) + 1; },
         "the archive holds a file that is too large"},
        {"too large together",
         [](auto& m, auto&) {
             // Each of the five declares exactly 256 MB, the most a single file may have, so only
             // their sum of 1280 MB is refused. The sizes are merely declared; the data is one
             // byte each.
             for (int i = 0; i < 5; ++i) {
                 m.push_back({"big" + std::to_string(i) + ".dll", "x"});
                 m.back().uncompressed_size = 256u << 20;
             }
         },
         "the archive is too large"},
        {"file in a folder beside top-level files",
         [](auto& m, auto&) {
             // The programs lie at the top level, so there is no common folder to strip and
             // `docs/` counts as a sub-folder.
             m.push_back({"docs/manual.pdf", "x"});
         },
         "the archive holds a file in a sub-folder (only the release folder's own files are installed): "
         "docs/manual.pdf"},
        {"backslash folder",
         [](auto& m, auto&) {
             m.push_back({"docs\\manual.pdf", "x"});
         },
         "the archive holds a file in a sub-folder (only the release folder's own files are installed): "
         "docs/manual.pdf"},
        {"two top folders",
         [](auto& m, auto&) {
             // The first parts differ, so no folder is common to all files. Nothing is stripped,
             // and the first file is refused under its full path.
             m[0].name = "one/" + m[0].name;
             m[1].name = "two/" + m[1].name;
             m[2].name = "two/" + m[2].name;
         },
         "the archive holds a file in a sub-folder (only the release folder's own files are installed): "
         "one/mr_view.exe"},
        {"not installed",
         [](auto& m, auto&) {
             m.push_back({"data.bin", "x"});
         },
         "the archive holds a file the updater does not install: data.bin"},
        {"portable marker",
         [](auto& m, auto&) {
             // The name is recognised in any ASCII letter case, while the message uses one fixed
             // spelling.
             m.push_back({"portable_data.txt", "x"});
         },
         "the archive would change where the player's data is kept (PORTABLE_DATA.txt)"},
        {"twice",
         [](auto& m, auto&) {
             // On a file system that ignores case the second file would overwrite the first. The
             // message names the second one.
             m.push_back({"Readme.txt", "1"});
             m.push_back({"README.TXT", "2"});
         },
         "the archive holds a file twice: README.TXT"},
        {"twice, other letter case beyond ASCII",
         [](auto& m, auto&) {
             m.push_back({"\xC3\x84nderungen.txt", "1"});  // "Änderungen.txt"
             m.push_back({"\xC3\xA4nderungen.txt", "2"});  // "änderungen.txt"
         },
         "the archive holds a file twice: \xC3\xA4nderungen.txt"},
        {"twice, final sigma",
         [](auto& m, auto&) {
             // Both letters have the upper case Σ, but the lower case of Σ is σ, not ς. Keys made
             // by lower-casing would therefore miss this pair.
             m.push_back({"\xCE\xA3.md", "1"});  // "Σ.md"
             m.push_back({"\xCF\x82.md", "2"});  // "ς.md"
         },
         "the archive holds a file twice: \xCF\x82.md"},
        {"no game", [](auto& m, auto&) { m.erase(m.begin()); },
         "the archive is not a game release (mr_view.exe or MorvexRidgeLauncher.exe is missing)"},
        {"no launcher", [](auto& m, auto&) { m.erase(m.begin() + 1); },
         "the archive is not a game release (mr_view.exe or MorvexRidgeLauncher.exe is missing)"},
        {"local header offset", [](auto& m, auto&) { m[1].local_header_offset = 3; },
         "the archive is damaged (MorvexRidgeLauncher.exe)"},
        {"stored sizes differ", [](auto& m, auto&) { m[1].compressed_size = 5; },
         "the archive is damaged (MorvexRidgeLauncher.exe)"},
        {"data past the directory",
         [](auto& m, auto&) {
             // The real text has 31 bytes and is the last data before the directory, so 5000
             // reaches beyond it. Both sizes are changed alike; otherwise the rule that a stored
             // member's two sizes are equal would refuse it first.
             m[2].compressed_size = 5000;
             m[2].uncompressed_size = 5000;
         },
         "the archive is damaged (VERSION.txt)"},
        {"bad deflate data", [](auto& m, auto&) { m[0].payload = std::string("\xFF\xFF\xFF\xFF", 4); },
         "the archive is damaged (mr_view.exe: the compressed data is damaged)"},
        {"deflate short", [](auto& m, auto&) { m[0].uncompressed_size = 5100; },
         "the archive is damaged (mr_view.exe: the unpacked size is wrong)"},
        {"deflate long", [](auto& m, auto&) { m[0].uncompressed_size = 5000; },
         "the archive is damaged (mr_view.exe: the compressed data is damaged)"},
        {"stored CRC", [](auto& m, auto&) { m[1].crc32 = 0x12345678u; },
         "the archive is damaged (MorvexRidgeLauncher.exe: CRC-32 mismatch)"},
        {"deflated CRC", [](auto& m, auto&) { m[0].crc32 = 0; },
         "the archive is damaged (mr_view.exe: CRC-32 mismatch)"},
        {"version", [](auto& m, auto&) { m[2].data = "Version: 1.0.3\r\n"; },
         "the archive's VERSION.txt names 1.0.3, the release is 1.0.2"},
        {"disk entries", [](auto&, auto& o) { o.disk_entries = 2; },
         "the archive's directory is damaged or uses an unsupported format"},
        {"entry count 0xFFFF",
         [](auto&, auto& o) {
             // Both counts get the same value, so the refusal does not come from a difference
             // between them, as it does in the row with 2 disk entries. 0xFFFF is the ZIP64 sign
             // in these 16-bit fields.
             o.disk_entries = 0xFFFF;
             o.total_entries = 0xFFFF;
         },
         "the archive's directory is damaged or uses an unsupported format"},
        {"directory offset 0xFFFFFFFF", [](auto&, auto& o) { o.directory_offset = 0xFFFFFFFFu; },
         "the archive's directory is damaged or uses an unsupported format"},
        {"directory past the end record", [](auto&, auto& o) { o.directory_offset = 0x7FFFFFFFu; },
         "the archive's directory is damaged or uses an unsupported format"},
        {"directory one byte past the end record",
         [](auto& m, auto& o) { o.directory_size = directory_bytes(m) + 1; },
         "the archive's directory is damaged or uses an unsupported format"},
        {"directory signature", [](auto&, auto& o) { o.directory_offset = 0; },
         "the archive's directory is damaged"},
        {"more entries than the directory holds",
         [](auto&, auto& o) {
             // The two counts agree with each other, but only three entries exist, so it is the
             // search for a fourth that fails.
             o.disk_entries = 4;
             o.total_entries = 4;
         },
         "the archive's directory is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Members and options are rebuilt for each row so that one row's damage does not carry
        // over to the next.
        auto members = release_members();
        ZipOptions options;
        c.change(members, options);
        std::string error;
        EXPECT_FALSE(extract(mr::test::build_zip(members, options), error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(fs::exists(stage_));
        EXPECT_FALSE(fs::exists(dir_ / "tmp"));  // nothing written before the checks pass
    }
}

TEST_F(ZipReaderTest, DirectoryEntryWithAnyMethodIsNotAFile) {
    auto members = release_members("top/");
    // Method 12 is refused for a file, but a folder entry has no data to unpack. An empty folder
    // below the top one is also no reason to refuse, unlike a file inside it.
    members.push_back({"top/sub/", "", 12});
    std::string error;
    EXPECT_TRUE(extract(mr::test::build_zip(members), error)) << error;
}

TEST_F(ZipReaderTest, SecondLevelFolderUnderTheTopFolder) {
    auto members = release_members("top/");
    members.push_back({"top/docs/manual.pdf", "x"});
    std::string error;
    EXPECT_FALSE(extract(mr::test::build_zip(members), error));
    // The path is reported without `top/`, since the common folder is stripped before the
    // sub-folder rule is applied.
    EXPECT_EQ(error,
              "the archive holds a file in a sub-folder (only the release folder's own files are installed): "
              "docs/manual.pdf");
}

TEST_F(ZipReaderTest, NotAZipArchive) {
    std::string error;
    // One byte less than the smallest end record of 22 bytes, so there is nothing to search and
    // the shorter text is given.
    EXPECT_FALSE(extract(mr::test::Bytes(21, 0), error));
    EXPECT_EQ(error, "the download is not a ZIP archive");
    // 0x50 is `P`, the first byte of the ZIP signatures: the search finds a possible start at each
    // position but never a whole signature.
    EXPECT_FALSE(extract(mr::test::Bytes(100, 0x50), error));
    EXPECT_EQ(error, "the download is not a ZIP archive (or it is incomplete)");
    // The end record is found behind the longest comment, but not one byte further back.
    ZipOptions options;
    // 65535 is the largest comment length the end record's 16-bit field can hold, so the record
    // starts 22 + 65535 = 65557 bytes before the end.
    options.comment = std::string(65535, 'c');
    EXPECT_TRUE(extract(mr::test::build_zip(release_members(), options), error)) << error;
    fs::remove_all(stage_);
    auto zip = mr::test::build_zip(release_members(), options);
    // One more byte moves the start of the end record to 65558 bytes from the end, just outside
    // the range that is searched.
    zip.push_back(0);
    EXPECT_FALSE(extract(zip, error));
    EXPECT_EQ(error, "the download is not a ZIP archive (or it is incomplete)");

    // Calls the function directly, because the fixture's extract would create an archive first.
    EXPECT_FALSE(
        extract_release_archive(wide(dir_ / "missing.zip"), wide(stage_), parse_version("1.0.2"), error));
    EXPECT_EQ(error, "the download cannot be read");
}

TEST_F(ZipReaderTest, StagingFolderAlreadyThere) {
    fs::create_directories(stage_);
    std::string error;
    EXPECT_FALSE(extract(mr::test::build_zip(release_members()), error));
    EXPECT_EQ(error, "the staging folder already exists");
    // A refused call must leave a folder it did not create alone; cleaning up here would delete
    // someone else's files.
    EXPECT_TRUE(fs::is_empty(stage_));
}

TEST_F(ZipReaderTest, WriteFailureRemovesEverythingWritten) {
#if defined(_WIN32)
    GTEST_SKIP() << "relies on the POSIX path length limit";
#else
    // A stage folder so deep that the short names still fit under the system's path limit but a
    // 120-byte name does not: the third file fails after two were written.
    fs::path deep = dir_.path();
    // Linux limits a path to 4096 bytes with its final NUL. The stage path is filled up to 4036
    // bytes, so a slash and the 23-byte launcher name give 4060 and fit, while a slash and a
    // 120-byte name give 4157 and do not.
    const std::size_t target = 4096 - 60;
    while (deep.string().size() + 201 < target) deep /= std::string(200, 'd');
    // The loop stops once 201 more bytes would reach the target, so this last part has at most 200
    // letters and stays below the usual limit of 255 bytes for one name.
    deep /= std::string(target - deep.string().size() - 1, 'e');
    ASSERT_TRUE(fs::create_directories(deep));
    const fs::path stage = deep;  // created by the call: remove it first
    // Only the last folder is removed. Its parents stay, so the extraction can create the stage
    // without making any of them.
    fs::remove(stage);
    auto members = release_members();
    // 116 + 4 is the longest name the rules accept, so it passes the name check and fails only
    // when written. It is added last so that other files already exist by then.
    members.push_back({std::string(116, 'x') + ".txt", "long"});
    dir_.write("update.zip", mr::test::build_zip(members));
    std::string error;
    EXPECT_FALSE(
        extract_release_archive(wide(dir_ / "update.zip"), wide(stage), parse_version("1.0.2"), error));
    EXPECT_EQ(error, "cannot write the staging folder (disk full?)");
    EXPECT_FALSE(fs::exists(stage));
    // The cleanup takes away the stage and its files but stops there; the parent existed before
    // the call and must survive.
    EXPECT_TRUE(fs::exists(stage.parent_path()));
#endif
}

}  // namespace
}  // namespace mr::update
