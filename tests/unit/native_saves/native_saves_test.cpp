// The Game's native save and load operations over a save folder: the card system table at
// start-up, LOAD and SAVE of a slot, the campaign block, and what a failed SAVE leaves behind.
#include "game/frontend/game.hpp"
#include "game/frontend/native_saves.hpp"
#include "game/frontend/save_files.hpp"
#include "tests/support/native_saves_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using mr::CardSystemFile;
using mr::test::Bytes;
using mr::test::CardTableBuilder;
using mr::test::file_bytes;
using mr::test::SaveFileBuilder;
using mr::test::SaveRig;

constexpr std::uint32_t kTable = 0x266850;
constexpr std::uint32_t kSaveHeader = 0x313CE0;
constexpr std::uint32_t kSaveData = 0x313D10;
constexpr std::uint32_t kCampaign = 0x333330;
constexpr std::uint32_t kCampaignCopy = 0x2669B8;

std::string text_of(const fs::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

// 14:05:09 on 7 March 2025.
std::tm march_7_2025() {
    std::tm t{};
    t.tm_year = 125;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    return t;
}

// A Game over the rig's folders with the clock at 14:05:09 on 7 March 2025.
std::unique_ptr<mr::Game> start(const SaveRig& rig) {
    auto game = rig.start();
    game->card_clock = march_7_2025;
    return game;
}

void write_system(const SaveRig& rig, const CardTableBuilder& table) {
    SaveFileBuilder::system_file(table.bytes).write(mr::system_file_path(rig.folder));
}

Bytes ee_bytes(const mr::Game& game, std::uint32_t address, std::size_t n) {
    Bytes out(n);
    game.boot().ee().read_bytes(address, out);
    return out;
}

void fill_pattern(mr::Game& game, std::uint32_t address, std::size_t n, std::uint8_t salt) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + salt);
    game.boot().ee().write_bytes(address, b);
}

TEST(NativeSavesStart, EmptyFolderGivesAnEmptyCardAndDefaultCampaign) {
    SaveRig rig(u8"saves \u00e9");
    auto game = start(rig);
    fill_pattern(*game, kTable, CardSystemFile::kSize, 1);
    fill_pattern(*game, kCampaign, mr::kCampaignBlockSize, 2);
    game->native_saves_load_system();
    EXPECT_EQ(ee_bytes(*game, kTable, CardSystemFile::kSize), Bytes(CardSystemFile::kSize, 0));
    EXPECT_EQ(game->messages().back(), "native saves: no system file in " + text_of(rig.folder) + " (empty card)");
    EXPECT_EQ(game->last_save_error(), "");

    game->card_status_merge();
    Bytes want(mr::kCampaignBlockSize, 0);
    want[0x25] = 3;
    want[0x26] = 3;
    // The card keeps the defaults with the valid bit clear; the game has it set.
    EXPECT_EQ(ee_bytes(*game, kCampaignCopy, mr::kCampaignBlockSize), want);
    want[0] = 1;
    EXPECT_EQ(ee_bytes(*game, kCampaign, mr::kCampaignBlockSize), want);
    EXPECT_EQ(std::count(game->notes().begin(), game->notes().end(),
                         "FUN_001719a8 status merge not translated (identity when the in-memory table came from "
                         "the same system file, as in this flow)"),
              1);
    EXPECT_FALSE(fs::exists(rig.folder));
}

TEST(NativeSavesStart, ReadsTheTableAndCountsTheSavedSlots) {
    SaveRig rig(u8"saves \u00e9");
    CardTableBuilder table;
    table.saved(2, mr::test::slot_payload(2), 4, 0).saved(7, mr::test::slot_payload(7), 9, 1).campaign(0x81, 5);
    write_system(rig, table);
    auto game = start(rig);
    game->native_saves_load_system();
    EXPECT_EQ(ee_bytes(*game, kTable, CardSystemFile::kSize), table.bytes);
    EXPECT_EQ(game->messages().back(), "native saves: system file read from " +
                                           text_of(mr::system_file_path(rig.folder)) + " (2 saves)");
    // A valid campaign block on the card is taken as it is.
    game->card_status_merge();
    EXPECT_EQ(ee_bytes(*game, kCampaign, mr::kCampaignBlockSize), table.campaign_block());
}

TEST(NativeSavesStart, ADamagedSystemFileIsRejectedAndLeftAlone) {
    SaveRig rig(u8"saves \u00e9");
    CardTableBuilder table;
    table.saved(1, mr::test::slot_payload(1), 3, 0);
    Bytes image = SaveFileBuilder::system_file(table.bytes).build();
    image[32 + 200] ^= 0x40;
    const fs::path path = rig.save_dir.write(rig.folder.filename() / "MRIDGE_SYSTEM.mrsave", image);
    auto game = start(rig);
    fill_pattern(*game, kTable, CardSystemFile::kSize, 3);
    game->native_saves_load_system();
    const std::string reader = "MRIDGE_SYSTEM.mrsave: CRC mismatch (file damaged)";
    EXPECT_EQ(game->last_save_error(), reader);
    EXPECT_EQ(game->messages().back(), "native saves: system file rejected: " + reader +
                                           " (treated as an empty card; the file is left untouched)");
    EXPECT_EQ(ee_bytes(*game, kTable, CardSystemFile::kSize), Bytes(CardSystemFile::kSize, 0));
    EXPECT_EQ(file_bytes(path), image);
}

TEST(NativeLoad, RefusalsAndFailuresLeaveTheGameAsItWas) {
    struct Case {
        const char* what;
        int slot;
        void (*disk)(const SaveRig&);  // what the slot files look like
        std::string error;
        bool message;
    };
    const Case cases[] = {
        {"slot not in use", 5, [](const SaveRig&) {}, "no save in slot 5", false},
        {"slot above 14", 15, [](const SaveRig&) {}, "no save in slot 15", false},
        {"negative slot", -1, [](const SaveRig&) {}, "no save in slot -1", false},
        {"file deleted", 3, [](const SaveRig&) {}, "slot 3: file missing", true},
        {"older intact copy", 3,
         [](const SaveRig& r) {
             SaveFileBuilder::slot_file(3, mr::test::slot_payload(33)).write(mr::slot_file_path(r.folder, 3));
         },
         "slot 3: data does not match the system file checksum", true},
        {"file of another slot", 3,
         [](const SaveRig& r) {
             SaveFileBuilder::slot_file(4, mr::test::slot_payload(3)).write(mr::slot_file_path(r.folder, 3));
         },
         "MRIDGE_SLOT03.mrsave: kind / slot mismatch", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveRig rig(u8"saves \u00e9");
        CardTableBuilder table;
        table.saved(3, mr::test::slot_payload(3), 6, 2).campaign(1, 8);
        write_system(rig, table);
        c.disk(rig);
        auto game = start(rig);
        game->native_saves_load_system();
        fill_pattern(*game, kSaveHeader, 0x31BA44 - kSaveHeader, 4);
        fill_pattern(*game, kCampaign, mr::kCampaignBlockSize, 5);
        const Bytes before = ee_bytes(*game, kSaveHeader, 0x31BA44 - kSaveHeader);
        const Bytes campaign = ee_bytes(*game, kCampaign, mr::kCampaignBlockSize);
        const std::size_t messages = game->messages().size();

        EXPECT_FALSE(game->native_load_slot(c.slot));
        EXPECT_EQ(game->last_save_error(), c.error);
        if (c.message) {
            ASSERT_EQ(game->messages().size(), messages + 1);
            EXPECT_EQ(game->messages().back(), "LOAD failed: " + c.error);
        } else {
            EXPECT_EQ(game->messages().size(), messages);
        }
        EXPECT_EQ(ee_bytes(*game, kSaveHeader, 0x31BA44 - kSaveHeader), before);
        EXPECT_EQ(ee_bytes(*game, kCampaign, mr::kCampaignBlockSize), campaign);
    }
}

TEST(NativeLoad, CopiesTheSlotAndItsRowAndMergesTheCampaign) {
    SaveRig rig(u8"saves \u00e9");
    const Bytes data = mr::test::slot_payload(11);
    CardTableBuilder table;
    table.saved(11, data, 12, 3).campaign(1, 6);
    write_system(rig, table);
    SaveFileBuilder::slot_file(11, data).write(mr::slot_file_path(rig.folder, 11));
    auto game = start(rig);
    game->native_saves_load_system();
    game->boot().write8(kSaveHeader - 1, 0x5A);
    game->boot().write8(0x31BA44, 0xA5);
    game->boot().write8(kSaveHeader + 12, 0x77);
    ASSERT_TRUE(game->native_load_slot(11)) << game->last_save_error();
    EXPECT_EQ(game->last_save_error(), "");
    EXPECT_EQ(ee_bytes(*game, kSaveData, mr::kSlotPayloadSize), data);
    const auto row = table.row(11);
    EXPECT_EQ(ee_bytes(*game, kSaveHeader, 12), Bytes(row.begin(), row.end()));
    // Exactly those bytes: their neighbours stay.
    EXPECT_EQ(game->boot().read8(kSaveHeader - 1), 0x5A);
    EXPECT_EQ(game->boot().read8(0x31BA44), 0xA5);
    EXPECT_EQ(game->boot().read8(kSaveHeader + 12), 0x77);
    EXPECT_EQ(game->messages().back(), "LOAD: slot 11 (mission 12, cycle 3)");
    EXPECT_EQ(ee_bytes(*game, kCampaign, mr::kCampaignBlockSize), table.campaign_block());
}

TEST(CardClockStamp, PackedBcdInTheCardsFieldOrder) {
    struct Case {
        int year, month, day, hour, minute, second;
        std::array<std::uint8_t, 8> bytes;
    };
    const Case cases[] = {
        {2025, 3, 7, 14, 5, 9, {0x00, 0x09, 0x05, 0x14, 0x00, 0x07, 0x03, 0x25}},
        {1999, 12, 31, 23, 59, 58, {0x00, 0x58, 0x59, 0x23, 0x00, 0x31, 0x12, 0x99}},
        {2000, 1, 1, 0, 0, 0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00}},
        {2110, 10, 20, 19, 40, 30, {0x00, 0x30, 0x40, 0x19, 0x00, 0x20, 0x10, 0x10}},
    };
    for (const Case& c : cases) {
        std::tm t{};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        EXPECT_EQ(mr::CardClockStamp::from_local_time(t).bytes, c.bytes) << c.year << "-" << c.month;
    }
}

TEST(NativeSave, WritesTheSlotAndTheTableWithStampAndSum) {
    for (const int slot : {0, 9, 14}) {
        SCOPED_TRACE(slot);
        SaveRig rig(u8"saves \u00e9");
        auto game = start(rig);
        game->native_saves_load_system();
        game->card_status_merge();
        fill_pattern(*game, kSaveHeader, 12, static_cast<std::uint8_t>(slot));
        game->boot().write8(kSaveHeader, 1);
        game->boot().write8(0x313CE8, 21);
        fill_pattern(*game, kSaveData, mr::kSlotPayloadSize, 7);
        const Bytes data = ee_bytes(*game, kSaveData, mr::kSlotPayloadSize);
        const Bytes header = ee_bytes(*game, kSaveHeader, 12);
        game->boot().write8(kCampaign + 100, 0x42);

        ASSERT_TRUE(game->native_save_slot(slot)) << game->last_save_error();
        EXPECT_EQ(game->last_save_error(), "");
        const fs::path path = mr::slot_file_path(rig.folder, slot);
        EXPECT_EQ(game->messages().back(), "SAVE: slot " + std::to_string(slot) + " -> " + text_of(path) + " (mission 21)");
        EXPECT_EQ(file_bytes(path), SaveFileBuilder::slot_file(slot, data).build());

        EXPECT_EQ(ee_bytes(*game, CardSystemFile::stamp(slot), 8),
                  (Bytes{0x00, 0x09, 0x05, 0x14, 0x00, 0x07, 0x03, 0x25}));
        EXPECT_EQ(game->boot().read32(CardSystemFile::byte_sum(slot)), mr::test::byte_sum(data));
        EXPECT_EQ(ee_bytes(*game, CardSystemFile::row(slot), 12), header);
        EXPECT_EQ(game->boot().read8(kCampaignCopy + 100), 0x42);
        // The system file holds the table as it now stands in EE memory.
        const Bytes table = ee_bytes(*game, kTable, CardSystemFile::kSize);
        EXPECT_EQ(file_bytes(mr::system_file_path(rig.folder)), SaveFileBuilder::system_file(table).build());
        EXPECT_NE(std::find(game->notes().begin(), game->notes().end(),
                            "FUN_0021e650 card clock stamp: the PC local time in BCD (field order assumed {stat, s, "
                            "m, h, -, day, month, year})"),
                  game->notes().end());
    }
}

TEST(NativeSave, ASlotOutsideTheCardIsRefusedAndNothingWritten) {
    SaveRig rig(u8"saves \u00e9");
    auto game = start(rig);
    game->native_saves_load_system();
    const Bytes table = ee_bytes(*game, kTable, CardSystemFile::kSize + 16);
    const std::size_t messages = game->messages().size();
    for (const int slot : {15, 200, -1}) {
        EXPECT_FALSE(game->native_save_slot(slot));
        EXPECT_EQ(game->last_save_error(), "no save in slot " + std::to_string(slot));
    }
    EXPECT_EQ(game->messages().size(), messages);
    EXPECT_EQ(ee_bytes(*game, kTable, CardSystemFile::kSize + 16), table);
    EXPECT_FALSE(fs::exists(rig.folder));
}

TEST(NativeSave, ASlotFileThatCannotBeWrittenLeavesTheTable) {
    SaveRig rig(u8"saves \u00e9");
    fs::create_directories(rig.folder / "MRIDGE_SLOT06.mrsave.tmp" / "x");
    auto game = start(rig);
    game->native_saves_load_system();
    const Bytes table = ee_bytes(*game, kTable, CardSystemFile::kSize);
    EXPECT_FALSE(game->native_save_slot(6));
    const std::string error = "cannot write " + text_of(mr::slot_file_path(rig.folder, 6)) + ".tmp";
    EXPECT_EQ(game->last_save_error(), error);
    EXPECT_EQ(game->messages().back(), "SAVE failed: " + error);
    EXPECT_EQ(ee_bytes(*game, kTable, CardSystemFile::kSize), table);
    EXPECT_FALSE(fs::exists(mr::system_file_path(rig.folder)));
}

TEST(NativeSave, SaveRestartAndLoadGiveBackTheSameData) {
    SaveRig rig(u8"saves \u00e9");
    Bytes data, header;
    {
        auto game = start(rig);
        game->native_saves_load_system();
        game->card_status_merge();
        fill_pattern(*game, kSaveHeader, 12, 9);
        game->boot().write8(kSaveHeader, 0x11);
        fill_pattern(*game, kSaveData, mr::kSlotPayloadSize, 10);
        data = ee_bytes(*game, kSaveData, mr::kSlotPayloadSize);
        header = ee_bytes(*game, kSaveHeader, 12);
        ASSERT_TRUE(game->native_save_slot(4)) << game->last_save_error();
    }
    auto game = start(rig);
    game->native_saves_load_system();
    EXPECT_EQ(game->messages().back(), "native saves: system file read from " +
                                           text_of(mr::system_file_path(rig.folder)) + " (1 saves)");
    game->card_status_merge();
    ASSERT_TRUE(game->native_load_slot(4)) << game->last_save_error();
    EXPECT_EQ(ee_bytes(*game, kSaveData, mr::kSlotPayloadSize), data);
    EXPECT_EQ(ee_bytes(*game, kSaveHeader, 12), header);
    EXPECT_EQ(ee_bytes(*game, CardSystemFile::row(4), 12), header);
}

// A system file that cannot be written: the slot file goes back to what the system file on disk
// lists, and the card table in memory with it; the next start loads the previous save.
TEST(NativeSave, AfterASystemFileFailureThePreviousSaveStillLoads) {
    for (const bool earlier_save : {true, false}) {
        SCOPED_TRACE(earlier_save);
        SaveRig rig(u8"saves \u00e9");
        Bytes first;
        Bytes table_before;
        {
            auto game = start(rig);
            game->native_saves_load_system();
            game->card_status_merge();
            game->boot().write8(kSaveHeader, 1);
            game->boot().write8(0x313CE8, 5);
            if (earlier_save) {
                fill_pattern(*game, kSaveData, mr::kSlotPayloadSize, 20);
                first = ee_bytes(*game, kSaveData, mr::kSlotPayloadSize);
                ASSERT_TRUE(game->native_save_slot(8)) << game->last_save_error();
            }
            const Bytes first_file = file_bytes(mr::slot_file_path(rig.folder, 8));
            table_before = ee_bytes(*game, kTable, CardSystemFile::kSize);

            fs::create_directories(rig.folder / "MRIDGE_SYSTEM.mrsave.tmp" / "x");
            game->card_clock = [] {
                std::tm t = march_7_2025();
                t.tm_hour = 15;
                return t;
            };
            game->boot().write8(0x313CE8, 6);
            fill_pattern(*game, kSaveData, mr::kSlotPayloadSize, 21);
            EXPECT_FALSE(game->native_save_slot(8));
            const std::string error = "cannot write " + text_of(mr::system_file_path(rig.folder)) + ".tmp";
            EXPECT_EQ(game->last_save_error(), error);
            EXPECT_EQ(game->messages().back(), "SAVE failed (system file): " + error);
            // Stamps, byte sums and rows as before; the campaign copy is the game's, as SAVE takes it.
            EXPECT_EQ(ee_bytes(*game, kTable, 360), Bytes(table_before.begin(), table_before.begin() + 360));
            EXPECT_EQ(file_bytes(mr::slot_file_path(rig.folder, 8)), first_file);
            EXPECT_EQ(fs::exists(mr::slot_file_path(rig.folder, 8)), earlier_save);
            fs::remove_all(rig.folder / "MRIDGE_SYSTEM.mrsave.tmp");
        }
        auto game = start(rig);
        game->native_saves_load_system();
        if (earlier_save) {
            EXPECT_EQ(ee_bytes(*game, kTable, CardSystemFile::kSize), table_before);
            ASSERT_TRUE(game->native_load_slot(8)) << game->last_save_error();
            EXPECT_EQ(ee_bytes(*game, kSaveData, mr::kSlotPayloadSize), first);
            EXPECT_EQ(game->messages().back(), "LOAD: slot 8 (mission 5, cycle 0)");
        } else {
            EXPECT_FALSE(fs::exists(mr::system_file_path(rig.folder)));
            EXPECT_FALSE(game->native_load_slot(8));
            EXPECT_EQ(game->last_save_error(), "no save in slot 8");
        }
    }
}

}  // namespace
