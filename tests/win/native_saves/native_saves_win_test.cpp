// The native saves on Windows: the replacing rename of a save file that another program holds
// open, and saves in a folder whose name is not ASCII (wide paths, UTF-8 texts).
#include "common/text.hpp"
#include "common/win/handle.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/native_saves.hpp"
#include "game/frontend/save_files.hpp"
#include "tests/support/native_saves_rig.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using mr::test::Bytes;
using mr::test::file_bytes;
using mr::test::SaveFileBuilder;
using mr::test::SaveRig;

std::string utf8(const fs::path& path) { return mr::utf16_to_utf8(path.wstring()); }

void fill_save_data(mr::Game& game, std::uint8_t salt) {
    Bytes b(mr::kSlotPayloadSize);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 5 + salt);
    game.boot().ee().write_bytes(mr::kEeSaveData, b);
    game.boot().write8(mr::kEeSaveHeader, 1);
}

mr::win::Handle hold_open(const fs::path& path, DWORD share) {
    return mr::win::Handle(
        CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Held open with read sharing only (as a program reading the file holds it): the previous
// version can still be copied aside, but the file cannot be replaced.
TEST(NativeSavesWin, ATargetHeldOpenCannotBeReplacedAndKeepsItsBytes) {
    SaveRig rig(L"saves");
    auto game = rig.start();
    game->native_saves_load_system();
    fill_save_data(*game, 1);
    ASSERT_TRUE(game->native_save_slot(3)) << game->last_save_error();
    const fs::path path = mr::slot_file_path(rig.folder, 3);
    const Bytes old = file_bytes(path);
    const Bytes old_system = file_bytes(mr::system_file_path(rig.folder));

    fill_save_data(*game, 2);
    {
        const mr::win::Handle held = hold_open(path, FILE_SHARE_READ);
        ASSERT_TRUE(held);
        EXPECT_FALSE(game->native_save_slot(3));
    }
    const std::string prefix = "cannot replace " + utf8(path) + ": ";
    EXPECT_EQ(game->last_save_error().substr(0, prefix.size()), prefix) << game->last_save_error();
    EXPECT_GT(game->last_save_error().size(), prefix.size());
    EXPECT_EQ(game->messages().back(), "SAVE failed: " + game->last_save_error());
    EXPECT_EQ(file_bytes(path), old);
    EXPECT_EQ(file_bytes(mr::save_backup_path(path)), old);
    EXPECT_EQ(file_bytes(mr::system_file_path(rig.folder)), old_system);

    // Once the file is free again the next SAVE goes through.
    ASSERT_TRUE(game->native_save_slot(3)) << game->last_save_error();
    EXPECT_EQ(file_bytes(mr::save_backup_path(path)), old);
}

// Held open with no sharing at all: not even the backup copy can read it.
TEST(NativeSavesWin, ATargetHeldWithoutAnySharingKeepsItsBytes) {
    mr::test::TempDir dir("saves");
    const fs::path path = mr::slot_file_path(dir.path(), 1);
    const Bytes old = SaveFileBuilder::slot_file(1, mr::test::slot_payload(1)).write(path);
    std::string error;
    {
        const mr::win::Handle held = hold_open(path, 0);
        ASSERT_TRUE(held);
        EXPECT_FALSE(mr::write_save(dir.path(), path, mr::kSaveKindSlot, 1, mr::test::slot_payload(2), error));
    }
    const std::string prefix = "cannot keep the backup " + utf8(mr::save_backup_path(path)) + ": ";
    EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
    EXPECT_EQ(file_bytes(path), old);
}

// The replacing rename fails: the old file stays under its name, the backup holds it too and the
// new image waits in the temporary file.
TEST(NativeSavesWin, AFailedFinalRenameLeavesTheOldTarget) {
    mr::test::TempDir dir("saves");
    const fs::path path = mr::system_file_path(dir.path());
    const Bytes old = SaveFileBuilder::system_file(Bytes(mr::kSystemPayloadSize, 7)).write(path);
    const Bytes table(mr::kSystemPayloadSize, 8);
    std::string error;
    {
        const mr::win::Handle held = hold_open(path, FILE_SHARE_READ);
        ASSERT_TRUE(held);
        EXPECT_FALSE(mr::write_save(dir.path(), path, mr::kSaveKindSystem, -1, table, error));
    }
    EXPECT_EQ(error.rfind("cannot replace " + utf8(path) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find("(Windows error "), std::string::npos) << error;
    EXPECT_EQ(file_bytes(path), old);
    EXPECT_EQ(file_bytes(mr::save_backup_path(path)), old);
    EXPECT_EQ(file_bytes(mr::save_temp_path(path)), SaveFileBuilder::system_file(table).build());
}

TEST(NativeSavesWin, SavesWorkInAFolderWithANonAsciiName) {
    SaveRig rig(L"sauvegard\u00e9es \u65e5\u672c");
    Bytes data;
    {
        auto game = rig.start();
        game->native_saves_load_system();
        EXPECT_EQ(game->messages().back(), "native saves: no system file in " + utf8(rig.folder) + " (empty card)");
        EXPECT_NE(game->messages().back().find("sauvegard\xC3\xA9" "es \xE6\x97\xA5\xE6\x9C\xAC"), std::string::npos);
        game->card_status_merge();
        fill_save_data(*game, 3);
        data = Bytes(mr::kSlotPayloadSize);
        game->boot().ee().read_bytes(mr::kEeSaveData, data);
        ASSERT_TRUE(game->native_save_slot(12)) << game->last_save_error();
        EXPECT_EQ(game->messages().back(),
                  "SAVE: slot 12 -> " + utf8(mr::slot_file_path(rig.folder, 12)) + " (mission 0)");
        EXPECT_TRUE(fs::exists(rig.folder / L"MRIDGE_SLOT12.mrsave"));
    }
    auto game = rig.start();
    game->native_saves_load_system();
    EXPECT_EQ(game->messages().back(), "native saves: system file read from " +
                                           utf8(mr::system_file_path(rig.folder)) + " (1 saves)");
    ASSERT_TRUE(game->native_load_slot(12)) << game->last_save_error();
    Bytes back(mr::kSlotPayloadSize);
    game->boot().ee().read_bytes(mr::kEeSaveData, back);
    EXPECT_EQ(back, data);
}

}  // namespace
