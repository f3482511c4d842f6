/*
 * Checks how the launcher reads and rewrites its ini file, how it turns a volume text into a
 * number, and the shape of its file timestamps. ini_get_file looks up one key; ini_set_file writes
 * the whole new content to a ".tmp" neighbour and then moves that over the old file. Each
 * IniFixture test works in a temporary folder of its own, and the failure tests block one step and
 * check that what was there survives.
 */
#include "launcher/paths.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using mr::test::read_file_bytes;
using mr::test::TempDir;

// A folder name with letters outside ASCII, to check that wide paths reach the file system intact.
const std::wstring kAccentedFolder = std::wstring(L"Donn") + wchar_t(0xE9) + L"es " + wchar_t(0x00C5) + L"sa";

struct IniFixture : ::testing::Test {
    // The members build on each other in declaration order: dir, then folder, then ini. Moving one
    // up would use another before it is constructed.
    TempDir dir{"launcher_ini"};
    std::wstring folder = mr::join_path(mr::from_fs_path(dir.path()), kAccentedFolder);
    std::wstring ini = mr::join_path(folder, L"launcher.ini");

    void SetUp() override { std::filesystem::create_directories(mr::to_fs_path(folder)); }
    void write(std::string_view bytes) {
        // TempDir::write is given a path relative to its root, so that root is taken off the full
        // path first.
        dir.write(mr::to_fs_path(ini).lexically_relative(dir.path()), bytes);
    }
    std::string content() const { return read_file_bytes(mr::to_fs_path(ini)); }
    bool tmp_exists() const { return std::filesystem::exists(mr::to_fs_path(ini + L".tmp")); }
};

TEST_F(IniFixture, DuplicateKeyReadsFirstAndWriteLeavesOneLastLine) {
    write("volume=20\r\niso=C:\\a.iso\r\nvolume=35\r\nother=x\r\n");
    EXPECT_EQ(mr::ini_get_file(ini, "volume"), L"20");
    mr::ini_set_file(ini, "volume", L"50");
    // Both old volume lines go and the new one is added at the end; the other lines keep their
    // order.
    EXPECT_EQ(content(), "iso=C:\\a.iso\r\nother=x\r\nvolume=50\r\n");
    EXPECT_FALSE(tmp_exists());
}

struct LineEndCase {
    const char* name;
    const char* bytes;
};

class IniLineEnds : public IniFixture, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(IniLineEnds, ReadsTheSameAndRewritesWithCrLf) {
    write(GetParam().bytes);
    EXPECT_EQ(mr::ini_get_file(ini, "iso"), L"D:\\disc.iso");
    EXPECT_EQ(mr::ini_get_file(ini, "volume"), L"70");
    EXPECT_EQ(mr::ini_get_file(ini, "update_check"), L"");  // key missing
    mr::ini_set_file(ini, "update_check", L"0");
    // All three inputs must end as these bytes. "note" has no '=' yet is kept, and where it lacked
    // a line end one is added, so the new key does not run into it.
    EXPECT_EQ(content(), "iso=D:\\disc.iso\r\nvolume=70\r\nnote\r\nupdate_check=0\r\n");
    EXPECT_FALSE(tmp_exists());
}

INSTANTIATE_TEST_SUITE_P(Files, IniLineEnds,
                         ::testing::Values(LineEndCase{"lf", "iso=D:\\disc.iso\nvolume=70\nnote\n"},
                                           LineEndCase{"crlf", "iso=D:\\disc.iso\r\nvolume=70\r\nnote\r\n"},
                                           LineEndCase{"lf_no_final_end",
                                                       "iso=D:\\disc.iso\nvolume=70\nnote"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFixture, OnlyExactKeyAtLineStartMatches) {
    // Each of the first four lines misses in one way: capital letter, space before '=', leading
    // space, longer name. The rewrite must keep them.
    write("Volume=10\nvolume =11\n volume=12\nvolumex=13\nvolume=14\n");
    EXPECT_EQ(mr::ini_get_file(ini, "volume"), L"14");
    mr::ini_set_file(ini, "volume", L"15");
    EXPECT_EQ(content(), "Volume=10\r\nvolume =11\r\n volume=12\r\nvolumex=13\r\nvolume=15\r\n");
}

TEST_F(IniFixture, ValueKeepsEverythingAfterTheFirstEquals) {
    // Only the line end is taken off; the spaces and the second '=' belong to the value.
    write("iso= a=b \r\n");
    EXPECT_EQ(mr::ini_get_file(ini, "iso"), L" a=b ");
}

TEST_F(IniFixture, MissingFileReadsEmptyAndFirstWriteCreatesIt) {
    EXPECT_EQ(mr::ini_get_file(ini, "iso"), L"");
    mr::ini_set_file(ini, "iso", L"x");
    EXPECT_EQ(content(), "iso=x\r\n");
    EXPECT_FALSE(tmp_exists());
}

TEST_F(IniFixture, AccentedValueSurvivesWriteAndRead) {
    const std::wstring path =
        mr::join_path(folder, std::wstring(L"Jeux ") + wchar_t(0xE9) + wchar_t(0x4E2D) + L".iso");
    mr::ini_set_file(ini, "iso", path);
    EXPECT_EQ(mr::ini_get_file(ini, "iso"), path);
    // A round trip alone would pass in any encoding that can be reversed; this pins the bytes on
    // disk to UTF-8.
    EXPECT_NE(content().find("Jeux \xC3\xA9\xE4\xB8\xAD.iso"), std::string::npos);
}

TEST_F(IniFixture, FailedWriteLeavesOldFileAndNoTemporary) {
    write("volume=20\r\n");
    // A folder in the temporary file's place: the write fails, the old file stays.
    std::filesystem::create_directories(mr::to_fs_path(ini + L".tmp") / "blocker");
    EXPECT_FALSE(mr::ini_set_file(ini, "volume", L"30"));
    EXPECT_EQ(content(), "volume=20\r\n");
}

TEST_F(IniFixture, SetReportsASuccessfulWrite) {
    write("volume=20\r\n");
    EXPECT_TRUE(mr::ini_set_file(ini, "volume", L"30"));
    EXPECT_EQ(content(), "volume=30\r\n");
}

// A launcher.ini that exists but cannot be read is not taken for an empty one: rewriting it with
// one key would lose all the others. (A link that points at itself cannot be opened.)
TEST_F(IniFixture, UnreadableFileIsLeftAlone) {
    std::error_code ec;
    std::filesystem::create_symlink("launcher.ini", mr::to_fs_path(ini), ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    EXPECT_FALSE(mr::ini_set_file(ini, "volume", L"30"));
    // A replacing move would have put an ordinary file where the link was.
    EXPECT_TRUE(std::filesystem::is_symlink(mr::to_fs_path(ini)));
    EXPECT_FALSE(tmp_exists());
}

// A write that stops short (a full disk) must not replace the good file: the temporary file goes.
TEST_F(IniFixture, ShortWriteLeavesOldFile) {
    const std::filesystem::path full = "/dev/full";
    std::error_code ec;
    if (!std::filesystem::exists(full, ec)) GTEST_SKIP() << "no /dev/full here";
    write("volume=20\r\niso=C:\\a.iso\r\n");
    // The temporary file's name leads to a device on which every write fails.
    std::filesystem::create_symlink(full, mr::to_fs_path(ini + L".tmp"), ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_FALSE(mr::ini_set_file(ini, "volume", L"30"));
    // (Checked first: reading the device would never end.)
    ASSERT_FALSE(std::filesystem::is_symlink(mr::to_fs_path(ini)));
    EXPECT_EQ(content(), "volume=20\r\niso=C:\\a.iso\r\n");
    // symlink_status looks at the link itself and does not follow it to the device.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(mr::to_fs_path(ini + L".tmp"))));
}

TEST_F(IniFixture, FailedMoveRemovesTemporary) {
    // launcher.ini is a non-empty folder: the replacing move fails.
    std::filesystem::create_directories(mr::to_fs_path(ini) / "sub");
    EXPECT_FALSE(mr::ini_set_file(ini, "volume", L"30"));
    EXPECT_FALSE(tmp_exists());
    EXPECT_TRUE(std::filesystem::is_directory(mr::to_fs_path(ini)));
}

struct VolumeCase {
    const wchar_t* text;
    int volume;
};

class VolumeRule : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeRule, ReadsAndClamps) { EXPECT_EQ(mr::volume_from_ini(GetParam().text), GetParam().volume); }

// Empty text means full volume, while text without a leading number gives 0. Otherwise the leading
// number counts and is held to 0..100: "42abc" gives 42, "-5" gives 0, and a number too large for
// an integer gives 100.
INSTANTIATE_TEST_SUITE_P(Values, VolumeRule,
                         ::testing::Values(VolumeCase{L"", 100}, VolumeCase{L"abc", 0},
                                           VolumeCase{L"250", 100}, VolumeCase{L"-5", 0}, VolumeCase{L"0", 0},
                                           VolumeCase{L"100", 100}, VolumeCase{L"37", 37},
                                           VolumeCase{L"42abc", 42}, VolumeCase{L"99999999999999999999", 100},
                                           VolumeCase{L" 7", 7}));

TEST(FileTimestamp, HasFixedWidthFields) {
    const std::wstring t = mr::file_timestamp();
    ASSERT_EQ(t.size(), 19u);
    for (std::size_t i = 0; i < t.size(); ++i) {
        // 0 marks a place that must hold a digit. The shape is 4-2-2_2-2-2, so 14 digits and 5
        // separators make the 19 characters required above.
        const wchar_t expected = i == 4 || i == 7 ? L'-' : i == 10 ? L'_' : i == 13 || i == 16 ? L'-' : 0;
        if (expected != 0) {
            EXPECT_EQ(t[i], expected) << i;
        } else {
            EXPECT_TRUE(t[i] >= L'0' && t[i] <= L'9') << i;
        }
    }
}

}  // namespace
