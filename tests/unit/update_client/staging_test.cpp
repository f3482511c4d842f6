// The checksum list reader and the temporary folder's name and clean-up.
#include "update/staging.hpp"
#include "update/rules.hpp"

#include "tests/support/temp_dir.hpp"
#include "common/text.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const std::string kA(64, 'a');
const std::string kUpper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
const std::string kLower = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr const char* kName = "Tarvel-Morvex-Ridge-Reworked-1.0.2.zip";

TEST(FindSha256SumsEntry, LineRules) {
    const std::string name = kName;
    struct Row {
        const char* what;
        std::string text;
        std::string digest;
    } rows[] = {
        {"two blanks", kA + "  " + name + "\n", kA},
        {"CRLF and trailing blanks", kA + "  " + name + " \t\r\n", kA},
        {"no line end", kA + " " + name, kA},
        {"tab and blanks", kA + "\t \t" + name + "\n", kA},
        {"binary mark", kA + " *" + name + "\n", kA},
        {"upper-case digest", kUpper + "  " + name + "\n", kLower},
        {"first line wins", kA + "  " + name + "\n" + kLower + "  " + name + "\n", kA},
        {"other names first", kLower + "  other.zip\n" + kA + "  " + name + "\n", kA},
        {"name in other case", kA + "  " + std::string("tarvel-morvex-ridge-reworked-1.0.2.zip") + "\n", ""},
        {"a character that is no digit", std::string(63, 'a') + "g  " + name + "\n", ""},
        {"short digest", std::string(63, 'a') + "  " + name + "\n", ""},
        {"no blank after digest", kA + name + "\n", ""},
        {"a 65-digit digest", std::string(65, 'a') + "  " + name + "\n", ""},
        {"a mark glued to the digest", kA + "*" + name + "\n", ""},
        {"name is a prefix", kA + "  " + name + ".sig\n", ""},
        {"too short", kA + " \n", ""},
        {"two stars", kA + " **" + name + "\n", ""},
        {"empty", "", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(mr::update::find_sha256sums_entry(r.text, name), r.digest) << r.what;
}

TEST(UpdateTempFolderName, Format) {
    const std::uint8_t random[6] = {0x00, 0x0F, 0xA0, 0xFF, 0x12, 0x3C};
    EXPECT_EQ(mr::update::update_temp_folder_name("1.0.1-rc7.2", 0x00ABCDEFu, random),
              L"MorvexRidgeUpdate_1.0.1-rc7.2_00ABCDEF_000FA0FF123C");
}

TEST(RemoveUpdateTempFolder, EmptyFolderGoesAFolderWithMoreStays) {
    namespace fs = std::filesystem;
    mr::test::TempDir dir{"temp_folder"};
    for (const bool extra : {false, true}) {
        const fs::path folder = dir / (extra ? "b" : "a");
        dir.write(folder.filename() / "SHA256SUMS.txt", "x");
        dir.write(folder.filename() / "update.zip", "y");
        if (extra) dir.write(folder.filename() / "stage/f.txt", "z");
        std::wstring temp = mr::from_fs_path(folder);
        mr::update::remove_update_temp_folder(mr::from_fs_path(folder / "SHA256SUMS.txt"),
                                              mr::from_fs_path(folder / "update.zip"), temp);
        EXPECT_TRUE(temp.empty());
        EXPECT_FALSE(fs::exists(folder / "SHA256SUMS.txt"));
        EXPECT_FALSE(fs::exists(folder / "update.zip"));
        EXPECT_EQ(fs::exists(folder), extra);
    }
}

TEST(UpdateFolderOfStage, OnlyOurStageDirectlyInTheTemporaryFolder) {
    namespace fs = std::filesystem;
    mr::test::TempDir dir{"stage_of"};
    const fs::path root = dir / "Temp";
    fs::create_directories(root / "MorvexRidgeUpdate_1.0.2_00000001_0A0B0C0D0E0F" / "stage");
    const std::wstring ours = mr::from_fs_path(root / "MorvexRidgeUpdate_1.0.2_00000001_0A0B0C0D0E0F");
    struct Row {
        const char* name;
        fs::path stage;
        fs::path temp_root;
        bool ours;
    } rows[] = {
        {"ours", root / "MorvexRidgeUpdate_1.0.2_00000001_0A0B0C0D0E0F" / "stage", root, true},
        {"trailing separators", root / "MorvexRidgeUpdate_1.0.2_00000001_0A0B0C0D0E0F" / "stage" / "", root / "",
         true},
        {"through a dot-dot", root / "x" / ".." / "MorvexRidgeUpdate_1.0.2_00000001_0A0B0C0D0E0F" / "stage", root,
         true},
        {"not named stage", root / "MorvexRidgeUpdate_1.0.2_00000001_0A0B0C0D0E0F" / "stages", root, false},
        {"other folder name", root / "Update_1.0.2" / "stage", root, false},
        {"one level deeper", root / "sub" / "MorvexRidgeUpdate_1" / "stage", root, false},
        {"another temporary folder", root / "MorvexRidgeUpdate_1.0.2_00000001_0A0B0C0D0E0F" / "stage",
         dir / "Other", false},
        {"a game folder", dir / "Games" / "stage", root, false},
        {"no temporary folder", root / "MorvexRidgeUpdate_1" / "stage", "", false},
    };
    for (const Row& r : rows) {
        const std::wstring got =
            mr::update::update_folder_of_stage(mr::from_fs_path(r.stage), mr::from_fs_path(r.temp_root));
        if (r.ours) {
            EXPECT_EQ(mr::update::path_key(got), mr::update::path_key(ours)) << r.name;
        } else {
            EXPECT_EQ(got, L"") << r.name;
        }
    }
}

TEST(RemoveStagedRelease, OnlyTheDownloadsOwnLayoutIsDeleted) {
    namespace fs = std::filesystem;
    mr::test::TempDir dir{"staged_release"};
    struct Row {
        const char* name;
        const char* stage;  // below the temporary folder "t"
        bool removed;
    } rows[] = {
        {"the stage of the folder", "t/stage", true},
        {"trailing separator", "t/stage/", true},
        {"another folder", "t/other", false},
        {"deeper", "t/stage/stage", false},
    };
    for (const Row& r : rows) {
        fs::remove_all(dir / "t");
        dir.write("t/stage/mr_view.exe", "game");
        dir.write("t/stage/README.txt", "read me");
        dir.write("t/stage_sha256.txt", "the staged files' digests");
        if (!r.removed) {
            dir.write("t/other/keep.txt", "kept");
            dir.write("t/stage/stage/keep.txt", "kept");
        }
        mr::update::remove_staged_release(mr::from_fs_path(dir / "t"), mr::from_fs_path(dir / r.stage));
        EXPECT_EQ(fs::exists(dir / "t"), !r.removed) << r.name;
        EXPECT_EQ(fs::exists(dir / "t/stage/mr_view.exe"), !r.removed) << r.name;
        EXPECT_EQ(fs::exists(dir / "t/stage_sha256.txt"), !r.removed) << r.name;
        if (!r.removed) {
            EXPECT_TRUE(fs::exists(dir / "t/other/keep.txt")) << r.name;
            EXPECT_TRUE(fs::exists(dir / "t/stage/stage/keep.txt")) << r.name;
        }
    }
    // No temporary folder named: nothing happens, even to a folder named stage.
    dir.write("s/stage/f.txt", "x");
    mr::update::remove_staged_release(L"", mr::from_fs_path(dir / "s/stage"));
    EXPECT_TRUE(fs::exists(dir / "s/stage/f.txt"));
}

}  // namespace
