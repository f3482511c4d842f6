/*
 * Checks that a temporary folder creates the parents of a nested file, keeps bytes after a NUL,
 * disappears with its object, and has its own path even when two folders share a name.
 */
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TempDir, WritesNestedFilesAndRemovesEverything) {
    std::filesystem::path kept;
    {
        mr::test::TempDir dir("selfcheck");
        kept = dir.path();
        const auto file = dir.write("a/b/c.bin", std::string("x\0y", 3));
        EXPECT_EQ(mr::test::read_file_bytes(file), std::string("x\0y", 3));
        EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b"));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TempDir, TwoFoldersNeverShareAPath) {
    mr::test::TempDir a("same"), b("same");
    EXPECT_NE(a.path(), b.path());
}

}  // namespace
