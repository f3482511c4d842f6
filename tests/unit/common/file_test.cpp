/*
 * Runs the file helpers on real files inside a TempDir made by each test, then reads the disk back
 * to see what is left. The reading tests check the result code together with the output vector,
 * which comes back empty when a file is too large or missing. The replacing and moving tests check
 * both ends: the target's content, and whether the source or temporary name still exists.
 */
#include "common/file_bytes.hpp"
#include "common/file_replace.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mr::FileRead;

TEST(ReadWholeFile, ReadsUpToTheLimitAndNoFurther) {
    mr::test::TempDir dir("read");
    const fs::path path = dir.write("f.bin", std::string(1000, 'q'));
    // Old contents show that a read replaces the vector instead of appending to it.
    std::vector<std::uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(mr::read_whole_file(path, bytes), FileRead::ok);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(1000, 'q'));
    EXPECT_EQ(mr::read_whole_file(path, bytes, 1000), FileRead::ok);
    EXPECT_EQ(bytes.size(), 1000u);
    // The limit is inclusive: 1000 bytes pass a limit of 1000, while 999 refuses the file and
    // hands back no partial data.
    EXPECT_EQ(mr::read_whole_file(path, bytes, 999), FileRead::too_large);
    EXPECT_TRUE(bytes.empty());
}

TEST(ReadWholeFile, EmptyFileMissingFileAndFolder) {
    mr::test::TempDir dir("read");
    std::vector<std::uint8_t> bytes{7};
    EXPECT_EQ(mr::read_whole_file(dir.write("empty", ""), bytes, 0), FileRead::ok);
    EXPECT_TRUE(bytes.empty());
    // Filled again so that the emptiness after the failed open is the call's doing.
    bytes = {7};
    EXPECT_EQ(mr::read_whole_file(dir / "missing", bytes), FileRead::cannot_open);
    EXPECT_TRUE(bytes.empty());
    fs::create_directory(dir / "folder");
    EXPECT_EQ(mr::read_whole_file(dir / "folder", bytes), FileRead::cannot_open);
}

TEST(WriteFileReplacing, ReplacesTheContentThroughTheTemporaryName) {
    mr::test::TempDir dir("replace");
    // Longer than the new text, so a tail left by overwriting in place would show.
    const fs::path path = dir.write("a.ini", std::string(4000, 'o'));
    ASSERT_TRUE(mr::write_file_replacing(path, "new\r\n"));
    EXPECT_EQ(mr::test::read_file_bytes(path), "new\r\n");
    EXPECT_EQ(mr::replacing_temp_path(path), dir / "a.ini.tmp");
    EXPECT_FALSE(fs::exists(dir / "a.ini.tmp"));
    // A file that did not exist yet is made.
    ASSERT_TRUE(mr::write_file_replacing(dir / "b.ini", ""));
    EXPECT_TRUE(fs::is_regular_file(dir / "b.ini"));
}

TEST(WriteFileReplacing, AFolderInEitherPlaceFailsAndKeepsTheOldFile) {
    mr::test::TempDir dir("replace");
    const fs::path path = dir.write("a.ini", "old");
    // Writing a file below a.ini.tmp makes that name a non-empty folder, so the temporary file
    // cannot be created there.
    dir.write("a.ini.tmp/blocker", "");
    EXPECT_FALSE(mr::write_file_replacing(path, "new"));
    EXPECT_EQ(mr::test::read_file_bytes(path), "old");

    const fs::path folder = dir / "folder.ini";
    dir.write("folder.ini/inside", "keep");
    EXPECT_FALSE(mr::write_file_replacing(folder, "new"));
    EXPECT_EQ(mr::test::read_file_bytes(folder / "inside"), "keep");
    EXPECT_FALSE(fs::exists(mr::replacing_temp_path(folder)));
}

TEST(MoveNewFile, MovesOntoAFreeNameOnly) {
    mr::test::TempDir dir("move");
    const fs::path part = dir.write("x.part", "data");
    const fs::path taken = dir.write("taken", "theirs");
    // A taken name is refused with both files intact, so the caller still has its data.
    EXPECT_FALSE(mr::move_new_file(part, taken));
    EXPECT_EQ(mr::test::read_file_bytes(taken), "theirs");
    EXPECT_TRUE(fs::exists(part));
    ASSERT_TRUE(mr::move_new_file(part, dir / "x"));
    EXPECT_EQ(mr::test::read_file_bytes(dir / "x"), "data");
    EXPECT_FALSE(fs::exists(part));
}

TEST(ReplaceFile, MovesOverAnExistingFile) {
    mr::test::TempDir dir("move");
    const fs::path from = dir.write("new", "fresh");
    const fs::path to = dir.write("old", "stale");
    ASSERT_TRUE(mr::replace_file(from, to));
    EXPECT_EQ(mr::test::read_file_bytes(to), "fresh");
    EXPECT_FALSE(fs::exists(from));
    EXPECT_FALSE(mr::replace_file(dir / "gone", to));
    EXPECT_EQ(mr::test::read_file_bytes(to), "fresh");
}

}  // namespace
