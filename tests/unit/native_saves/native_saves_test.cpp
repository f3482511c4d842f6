// The Game's native save and load operations over a save folder: the card system table at
// start-up, LOAD and SAVE of a slot, the campaign block, and what a failed SAVE leaves behind.
#include "game/frontend/game.hpp"
#include "game/frontend/native_saves.hpp"
#include "game/frontend/save_files.hpp"
#include "tests/support/native_saves_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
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

// EE addresses that the tests read and write directly, past the Game's own interface. They must
// match the addresses the native save code uses, or the checks would look at unrelated memory.
constexpr std::uint32_t kTable = 0x266850;
constexpr std::uint32_t kSaveHeader = 0x313CE0;
// The save data starts 0x30 (48) bytes after the save header. The header proper takes only the
// first 12 of these, and the tests that compare up to 0x31BA44 cover header, gap and data in one
// run of 32100 bytes.
constexpr std::uint32_t kSaveData = 0x313D10;
constexpr std::uint32_t kCampaign = 0x333330;
// The card's copy of the campaign block lies inside the card table: 0x2669B8 - 0x266850 = 360. The
// rows start at offset 180 and take 15 * 12 = 180 bytes, so the copy follows the last row, and a
// comparison of the whole table covers it too.
constexpr std::uint32_t kCampaignCopy = 0x2669B8;

// Gives the path as UTF-8 bytes on every platform, which is the form the Game's messages are
// compared in. u8string() yields char8_t in C++20, so the bytes are copied one by one into a plain
// std::string.
std::string text_of(const fs::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

// 14:05:09 on 7 March 2025.
std::tm march_7_2025() {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 2025 is 125 and March is 2.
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
    // The clock is replaced before a test can save, so the stamp a SAVE writes is known in advance
    // and can be compared byte for byte.
    game->card_clock = march_7_2025;
    return game;
}

// Puts an intact system file on disk for the given table. It has to run before
// native_saves_load_system, which is what reads the file into EE memory.
void write_system(const SaveRig& rig, const CardTableBuilder& table) {
    SaveFileBuilder::system_file(table.bytes).write(mr::system_file_path(rig.folder));
}

Bytes ee_bytes(const mr::Game& game, std::uint32_t address, std::size_t n) {
    Bytes out(n);
    game.boot().ee().read_bytes(address, out);
    return out;
}

// Fills n bytes with i * 13 + salt, cut to 8 bits. Two different salts differ at every byte, since
// the same offset is added to both, so a single byte that was wrongly kept or wrongly replaced
// shows up in a comparison. Salt 1 gives 1, 14, 27 and so on.
void fill_pattern(mr::Game& game, std::uint32_t address, std::size_t n, std::uint8_t salt) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + salt);
    game.boot().ee().write_bytes(address, b);
}

TEST(NativeSavesStart, EmptyFolderGivesAnEmptyCardAndDefaultCampaign) {
    // The folder name holds a space and a non-ASCII letter, so the paths and the message texts
    // that quote them go through the UTF-8 conversion in text_of.
    SaveRig rig(u8"saves \u00e9");
    auto game = start(rig);
    // Both areas start out filled with a pattern. The zero table and the default campaign expected
    // below can then only come from the load and the merge, not from memory that happened to be
    // zero.
    fill_pattern(*game, kTable, CardSystemFile::kSize, 1);
    fill_pattern(*game, kCampaign, mr::kCampaignBlockSize, 2);
    game->native_saves_load_system();
    EXPECT_EQ(ee_bytes(*game, kTable, CardSystemFile::kSize), Bytes(CardSystemFile::kSize, 0));
    EXPECT_EQ(game->messages().back(), "native saves: no system file in " + text_of(rig.folder) + " (empty card)");
    EXPECT_EQ(game->last_save_error(), "");
    EXPECT_EQ(game->card_notice(), "");

    // The merge comes after the table is loaded, because it decides from the card's campaign copy.
    // Here that copy is all zero, so its valid bit is clear and the defaults are used: zeros with
    // 3 at offsets 0x25 and 0x26.
    game->card_status_merge();
    Bytes want(mr::kCampaignBlockSize, 0);
    want[0x25] = 3;
    want[0x26] = 3;
    // The card keeps the defaults with the valid bit clear; the game has it set.
    EXPECT_EQ(ee_bytes(*game, kCampaignCopy, mr::kCampaignBlockSize), want);
    want[0] = 1;
    EXPECT_EQ(ee_bytes(*game, kCampaign, mr::kCampaignBlockSize), want);
    // The note must appear exactly once. A plain search would also pass if it were added twice.
    EXPECT_EQ(std::count(game->notes().begin(), game->notes().end(),
                         "FUN_001719a8 status merge not translated (identity when the in-memory table came from "
                         "the same system file, as in this flow)"),
              1);
    // Starting up with no saves only reads: the folder is not created until something is saved.
    EXPECT_FALSE(fs::exists(rig.folder));
}

// The table in EE memory must equal the file's payload byte for byte, and the count in the message
// comes from the rows in use, here slots 2 and 7. No slot files exist in this test, so a start
// with a valid system file does not need them to list the saves.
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
    // The table follows a 32-byte file header, so this flips one bit at table offset 200, which is
    // 180 + 12 * 1 + 8: byte 8 of slot 1's row. The file keeps its size and signature, and only
    // the CRC can tell that it changed.
    image[32 + 200] ^= 0x40;
    // The path given to save_dir is relative to it, hence the folder's last name component in
    // front. There is no backup and no slot file beside the damaged file, so neither fallback has
    // anything to work with and the card must end up empty.
    const fs::path path = rig.save_dir.write(rig.folder.filename() / "MRIDGE_SYSTEM.mrsave", image);
    auto game = start(rig);
    fill_pattern(*game, kTable, CardSystemFile::kSize, 3);
    game->native_saves_load_system();
    const std::string reader = "MRIDGE_SYSTEM.mrsave: CRC mismatch (file damaged)";
    EXPECT_EQ(game->last_save_error(), reader);
    EXPECT_EQ(game->messages().back(), "native saves: system file rejected: " + reader +
                                           " (treated as an empty card; the file is left untouched)");
    EXPECT_EQ(ee_bytes(*game, kTable, CardSystemFile::kSize), Bytes(CardSystemFile::kSize, 0));
    // Rejecting the file must not rewrite or delete it: the same bytes are still on disk
    // afterwards.
    EXPECT_EQ(file_bytes(path), image);
    EXPECT_EQ(game->card_notice(),
              "the system file was damaged (" + reader + ") and no backup could be read: the card is empty");
}

// Each case starts from a valid system file that lists only slot 3. A refused or failed LOAD must
// return false, set the error, and leave the save header, the save data and the campaign block
// untouched, so the file has to be checked in full before a byte is copied.
TEST(NativeLoad, RefusalsAndFailuresLeaveTheGameAsItWas) {
    struct Case {
        const char* what;
        int slot;
        void (*disk)(const SaveRig&);  // what the slot files look like
        std::string error;
        // True when the LOAD got as far as the slot's files and so reports a failure line. A slot
        // that is out of range or not in use is refused from the card table alone, which sets the
        // error but adds no message.
        bool message;
    };
    const Case cases[] = {
        {"slot not in use", 5, [](const SaveRig&) {}, "no save in slot 5", false},
        {"slot above 14", 15, [](const SaveRig&) {}, "no save in slot 15", false},
        {"negative slot", -1, [](const SaveRig&) {}, "no save in slot -1", false},
        {"file deleted", 3, [](const SaveRig&) {}, "slot 3: file missing", true},
        {"older intact copy", 3,
         [](const SaveRig& r) {
             // This file is valid in itself, with the right kind, slot and CRC. It fails only
             // because its payload's byte sum is not the one the system file lists for slot 3,
             // which was taken from slot_payload(3).
             SaveFileBuilder::slot_file(3, mr::test::slot_payload(33)).write(mr::slot_file_path(r.folder, 3));
         },
         "slot 3: data does not match the system file checksum", true},
        {"file of another slot", 3,
         [](const SaveRig& r) {
             // The payload is the listed one, but the file says it belongs to slot 4. The reader's
             // slot check must stop it even though the checksum would match.
             SaveFileBuilder::slot_file(4, mr::test::slot_payload(3)).write(mr::slot_file_path(r.folder, 3));
         },
         "MRIDGE_SLOT03.mrsave: kind / slot mismatch", true},
        {"file deleted, backup of another version", 3,
         [](const SaveRig& r) {
             // The backup is intact but holds another payload than the listed one, so it may not
             // stand in. The error stays the one for the slot file itself, not one about the
             // backup.
             SaveFileBuilder::slot_file(3, mr::test::slot_payload(34))
                 .write(mr::save_backup_path(mr::slot_file_path(r.folder, 3)));
         },
         "slot 3: file missing", true},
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
        // The patterns are written after the start-up load and read back as the reference. The
        // range runs from the header to 0x31BA44, so it also catches a write into the gap between
        // header and data.
        fill_pattern(*game, kSaveHeader, 0x31BA44 - kSaveHeader, 4);
        fill_pattern(*game, kCampaign, mr::kCampaignBlockSize, 5);
        const Bytes before = ee_bytes(*game, kSaveHeader, 0x31BA44 - kSaveHeader);
        const Bytes campaign = ee_bytes(*game, kCampaign, mr::kCampaignBlockSize);
        const std::size_t messages = game->messages().size();

        EXPECT_FALSE(game->native_load_slot(c.slot));
        EXPECT_EQ(game->last_save_error(), c.error);
        if (c.message) {
            // ASSERT is used so that back() below is known to be a line added by this LOAD and not
            // an older one.
            ASSERT_EQ(game->messages().size(), messages + 1);
            EXPECT_EQ(game->messages().back(), "LOAD failed: " + c.error);
        } else {
            EXPECT_EQ(game->messages().size(), messages);
        }
        EXPECT_EQ(ee_bytes(*game, kSaveHeader, 0x31BA44 - kSaveHeader), before);
        EXPECT_EQ(ee_bytes(*game, kCampaign, mr::kCampaignBlockSize), campaign);
    }
}

// A good LOAD puts the payload at the save data and the slot's 12-byte row at the save header. It
// also brings in the card's campaign block: card_status_merge is not called here, yet the game's
// block equals the card's at the end.
TEST(NativeLoad, CopiesTheSlotAndItsRowAndMergesTheCampaign) {
    SaveRig rig(u8"saves \u00e9");
    const Bytes data = mr::test::slot_payload(11);
    CardTableBuilder table;
    table.saved(11, data, 12, 3).campaign(1, 6);
    write_system(rig, table);
    SaveFileBuilder::slot_file(11, data).write(mr::slot_file_path(rig.folder, 11));
    auto game = start(rig);
    game->native_saves_load_system();
    // Marker bytes just before the header, just after the data and just after the 12 header bytes.
    // They would change if a copy started one byte early or ran one byte too long.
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

// Each field is two decimal digits in one byte, so 14 hours become 0x14 and not 0x0E. Bytes 0 and
// 4 stay zero. The year keeps its last two digits: 1999 gives 0x99, 2000 gives 0x00 and 2110 gives
// 0x10, so the century is lost.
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
        // from_local_time takes the std::tm conventions, with years from 1900 and months from 0.
        // The test converts back from the calendar values so that the table above can be read as
        // plain dates.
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
    // The first slot, one in the middle and the last one, since each table address depends on the
    // slot number.
    for (const int slot : {0, 9, 14}) {
        SCOPED_TRACE(slot);
        SaveRig rig(u8"saves \u00e9");
        auto game = start(rig);
        game->native_saves_load_system();
        game->card_status_merge();
        fill_pattern(*game, kSaveHeader, 12, static_cast<std::uint8_t>(slot));
        // These two writes come after the pattern, which would otherwise overwrite them. Bit 0 of
        // the first byte marks the row as in use, and byte 8 (0x313CE8) is the mission number that
        // the message shows.
        game->boot().write8(kSaveHeader, 1);
        game->boot().write8(0x313CE8, 21);
        fill_pattern(*game, kSaveData, mr::kSlotPayloadSize, 7);
        const Bytes data = ee_bytes(*game, kSaveData, mr::kSlotPayloadSize);
        const Bytes header = ee_bytes(*game, kSaveHeader, 12);
        // Changes the game's campaign block only. Finding 0x42 in the card's copy later shows that
        // SAVE carries the block over to the card.
        game->boot().write8(kCampaign + 100, 0x42);

        ASSERT_TRUE(game->native_save_slot(slot)) << game->last_save_error();
        EXPECT_EQ(game->last_save_error(), "");
        const fs::path path = mr::slot_file_path(rig.folder, slot);
        EXPECT_EQ(game->messages().back(), "SAVE: slot " + std::to_string(slot) + " -> " + text_of(path) + " (mission 21)");
        // The slot file keeps the save header's third word (mission, program, round, variant).
        SaveFileBuilder want = SaveFileBuilder::slot_file(slot, data);
        // The word is little-endian, built from header bytes 8 to 11. For slot 0 they are 21, 117,
        // 130 and 143 (0x15, 0x75, 0x82, 0x8F), which gives 0x8F827515.
        want.save_header_word =
            static_cast<std::uint32_t>(header[8] | header[9] << 8 | header[10] << 16 | header[11] << 24);
        EXPECT_EQ(file_bytes(path), want.build());

        EXPECT_EQ(ee_bytes(*game, CardSystemFile::stamp(slot), 8),
                  (Bytes{0x00, 0x09, 0x05, 0x14, 0x00, 0x07, 0x03, 0x25}));
        // The byte sum in the table ties the system file to this exact version of the slot file.
        // LOAD compares it with the payload and refuses or falls back when they differ.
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
    // Reads 16 bytes past the table's end as well, to catch a write beyond it. The wrong slots
    // would often land inside the table: a row for slot 15 would start at 180 + 12 * 15 = 360, on
    // the campaign copy.
    const Bytes table = ee_bytes(*game, kTable, CardSystemFile::kSize + 16);
    const std::size_t messages = game->messages().size();
    for (const int slot : {15, 200, -1}) {
        EXPECT_FALSE(game->native_save_slot(slot));
        EXPECT_EQ(game->last_save_error(), "no save in slot " + std::to_string(slot));
    }
    EXPECT_EQ(game->messages().size(), messages);
    EXPECT_EQ(ee_bytes(*game, kTable, CardSystemFile::kSize + 16), table);
    // The slot number is checked before any disk work, so not even the folder is created.
    EXPECT_FALSE(fs::exists(rig.folder));
}

TEST(NativeSave, ASlotFileThatCannotBeWrittenLeavesTheTable) {
    SaveRig rig(u8"saves \u00e9");
    // A directory now occupies the temporary file's name, so opening it for writing fails. The
    // entry inside keeps the directory from being cleared by a simple remove, which deletes empty
    // directories only.
    fs::create_directories(rig.folder / "MRIDGE_SLOT06.mrsave.tmp" / "x");
    auto game = start(rig);
    game->native_saves_load_system();
    const Bytes table = ee_bytes(*game, kTable, CardSystemFile::kSize);
    EXPECT_FALSE(game->native_save_slot(6));
    const std::string error = "cannot write " + text_of(mr::slot_file_path(rig.folder, 6)) + ".tmp";
    EXPECT_EQ(game->last_save_error(), error);
    EXPECT_EQ(game->messages().back(), "SAVE failed: " + error);
    // SAVE writes the slot file before the table changes. When that first write fails, the table
    // in memory is as before and no system file has been created.
    EXPECT_EQ(ee_bytes(*game, kTable, CardSystemFile::kSize), table);
    EXPECT_FALSE(fs::exists(mr::system_file_path(rig.folder)));
}

// The first Game is destroyed at the end of the inner block, so the second one can know the save
// only from the files. The data, the header and the card's row must all come back unchanged.
TEST(NativeSave, SaveRestartAndLoadGiveBackTheSameData) {
    SaveRig rig(u8"saves \u00e9");
    Bytes data, header;
    {
        auto game = start(rig);
        game->native_saves_load_system();
        game->card_status_merge();
        fill_pattern(*game, kSaveHeader, 12, 9);
        // 0x11 has bit 0 set, which marks the slot as in use, and one more bit. The comparison
        // after the restart shows that the whole byte is kept and not just the in-use bit.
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
    // With an earlier save the failed SAVE must bring the old slot file back. Without one, it must
    // remove the new slot file, since no system file lists it.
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

            // Blocks only the system file's temporary name. The slot file is therefore written
            // successfully first and has to be undone when the second write fails.
            fs::create_directories(rig.folder / "MRIDGE_SYSTEM.mrsave.tmp" / "x");
            // One hour later than the first SAVE, so the new stamp would hold 0x15 where the old
            // one holds 0x14. Without this the two stamps would be equal, and a stamp that was not
            // restored would go unnoticed. The new mission and data do the same for the row and
            // the byte sum.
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
            // The comparison of bytes alone might not tell a missing file from an empty one, so
            // existence is checked separately.
            EXPECT_EQ(fs::exists(mr::slot_file_path(rig.folder, 8)), earlier_save);
            // Removes the obstacle so that the restart below sees only what the failed SAVE left
            // behind.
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

// Game data for a SAVE: save data from `salt`, a save header in use with the mission number and
// cycle 0.
Bytes put_save(mr::Game& game, std::uint8_t salt, std::uint8_t mission) {
    // The pattern goes in first and the fixed bytes after it: byte 0 is the in-use bit, byte 8 the
    // mission and byte 10 the cycle. The save data starts 48 bytes after the header, so filling it
    // leaves these bytes alone. The data is returned for comparison after a later LOAD.
    fill_pattern(game, kSaveHeader, 12, salt);
    game.boot().write8(kSaveHeader, 1);
    game.boot().write8(0x313CE8, mission);
    game.boot().write8(0x313CEA, 0);
    fill_pattern(game, kSaveData, mr::kSlotPayloadSize, salt);
    return ee_bytes(game, kSaveData, mr::kSlotPayloadSize);
}

bool has_message(const mr::Game& game, const std::string& line) {
    // Looks through the whole list, because a fallback message is followed by the ordinary LOAD
    // line and is not the last one.
    return std::find(game.messages().begin(), game.messages().end(), line) != game.messages().end();
}

// LOAD of `slot` gives `data` back.
void expect_loads(mr::Game& game, int slot, const Bytes& data) {
    // A failed ASSERT leaves only this helper and the calling test goes on, so the slot number is
    // added to each failure text.
    ASSERT_TRUE(game.native_load_slot(slot)) << "slot " << slot << ": " << game.last_save_error();
    EXPECT_EQ(ee_bytes(game, kSaveData, mr::kSlotPayloadSize), data) << "slot " << slot;
}

// Thrown from the write hook to stop a SAVE in the middle. It has no base class, so a handler for
// std::exception would not catch it and it reaches EXPECT_THROW as a Crash.
struct Crash {};

// A SAVE cut short at any step (as a crash would, the program then started again): every save
// still loads, the slot being saved in its previous or its new version, never lost.
TEST(NativeSave, ACutAtAnyStepOfASaveLosesNoSave) {
    using Step = mr::SaveWriteStep;
    struct Case {
        const char* file;
        Step step;
        bool new_version;  // the new version loads, else the previous one
        bool from_backup;  // through the slot file's backup
    };
    // The slot file is written first and the system file second. Until the slot file is replaced,
    // the old slot file and old system file agree. From then until the system file is replaced,
    // the new slot file fails the listed checksum and its backup, the previous version, is the
    // match. Once the system file is replaced, the new version is the listed one.
    const Case cases[] = {
        {"slot", Step::temp_written, false, false},      {"slot", Step::temp_verified, false, false},
        {"slot", Step::old_version_kept, false, false},  {"slot", Step::replaced, false, true},
        {"system", Step::temp_written, false, true},     {"system", Step::temp_verified, false, true},
        {"system", Step::old_version_kept, false, true}, {"system", Step::replaced, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " step " + std::to_string(static_cast<int>(c.step)));
        SaveRig rig;
        const fs::path cut_at = std::string(c.file) == "slot" ? mr::slot_file_path(rig.folder, 8)
                                                              : mr::system_file_path(rig.folder);
        Bytes previous, next, other;
        {
            auto game = start(rig);
            game->native_saves_load_system();
            game->card_status_merge();
            previous = put_save(*game, 20, 5);
            ASSERT_TRUE(game->native_save_slot(8)) << game->last_save_error();
            other = put_save(*game, 30, 7);
            // Slot 2 is saved in between and not touched by the cut SAVE. It must load at the end
            // whatever the step, which shows that the other saves survive as well.
            ASSERT_TRUE(game->native_save_slot(2)) << game->last_save_error();
            next = put_save(*game, 21, 6);
            // The hook is set only now, so the two earlier SAVEs run to their end. The path test
            // matters because the same steps occur for both files, and a test of the step alone
            // would already stop at the slot file.
            game->save_write_hook = [&](const fs::path& path, Step step) {
                if (path == cut_at && step == c.step) throw Crash{};
            };
            EXPECT_THROW(game->native_save_slot(8), Crash);
        }
        auto game = start(rig);
        game->native_saves_load_system();
        expect_loads(*game, 8, c.new_version ? next : previous);
        EXPECT_EQ(game->messages().back(),
                  c.new_version ? "LOAD: slot 8 (mission 6, cycle 0)" : "LOAD: slot 8 (mission 5, cycle 0)");
        // This must run before slot 2 is loaded only in the sense that it concerns slot 8: the
        // text names that slot's backup, and it has to be absent in the cases where the slot file
        // itself matches.
        EXPECT_EQ(has_message(*game,
                              "LOAD: slot 8: data does not match the system file checksum; its backup "
                              "MRIDGE_SLOT08.mrsave.bak matches the system file and is loaded"),
                  c.from_backup);
        expect_loads(*game, 2, other);
    }
}

// Damage a system file can carry, with the reader's text for it; null: the file is gone.
struct SystemDamage {
    const char* what;
    Bytes (*make)(const Bytes& valid);
    const char* reason;
};
const SystemDamage kSystemDamages[] = {
    {"truncated", [](const Bytes& v) { return Bytes(v.begin(), v.begin() + 1000); }, "wrong size"},
    {"one bit flipped",
     [](const Bytes& v) {
         Bytes b = v;
         // Table offset 190 is byte 10 of slot 0's row. The size and the header stay valid, so it
         // is the CRC that fails.
         b[32 + 190] ^= 0x10;
         return b;
     },
     "CRC mismatch (file damaged)"},
    {"foreign: a slot file",
     [](const Bytes&) { return SaveFileBuilder::slot_file(0, mr::test::slot_payload(1)).build(); },
     "wrong size"},
    {"foreign: another kind",
     [](const Bytes&) {
         // The payload has the full table length of 2792 bytes, so the size check passes and the
         // wrong kind is what gets the file rejected. A slot file, by contrast, is already refused
         // for its size.
         SaveFileBuilder b = SaveFileBuilder::system_file(Bytes(2792, 1));
         b.kind = 2;
         return b.build();
     },
     "kind / slot mismatch"},
    {"empty", [](const Bytes&) { return Bytes{}; }, "not a Tarvel Morvex Ridge Reworked save"},
    {"missing", nullptr, nullptr},
};

// A damaged or missing system file: the card comes from its backup, the title is told so, and
// the damaged file outlives the SAVEs that follow (it is not rotated into the backup, where the
// second SAVE would overwrite it).
TEST(NativeSavesStart, ADamagedOrMissingSystemFileFallsBackToItsBackup) {
    for (const SystemDamage& d : kSystemDamages) {
        SCOPED_TRACE(d.what);
        SaveRig rig;
        const fs::path system = mr::system_file_path(rig.folder);
        const fs::path backup = mr::save_backup_path(system);
        Bytes a, b, c;
        {
            // Each SAVE moves the previous system file into the backup. After the saves to slots
            // 2, 5 and 9 the system file lists all three, and the backup is one SAVE behind and
            // lists 2 and 5.
            auto game = start(rig);
            game->native_saves_load_system();
            game->card_status_merge();
            a = put_save(*game, 40, 1);
            ASSERT_TRUE(game->native_save_slot(2));
            b = put_save(*game, 41, 2);
            ASSERT_TRUE(game->native_save_slot(5));
            c = put_save(*game, 42, 3);
            ASSERT_TRUE(game->native_save_slot(9));
        }
        const Bytes good_backup = file_bytes(backup);
        Bytes damaged;
        if (d.make) {
            damaged = d.make(file_bytes(system));
            rig.save_dir.write(rig.folder.filename() / "MRIDGE_SYSTEM.mrsave", damaged);
        } else {
            fs::remove(system);
        }

        Bytes c2;
        {
            auto game = start(rig);
            game->native_saves_load_system();
            // The table as the backup holds it: slots 2 and 5.
            EXPECT_EQ(ee_bytes(*game, kTable, CardSystemFile::kSize),
                      Bytes(good_backup.begin() + 32, good_backup.end()));
            if (d.make) {
                const std::string reader = std::string("MRIDGE_SYSTEM.mrsave: ") + d.reason;
                EXPECT_EQ(game->messages().back(),
                          "native saves: system file rejected: " + reader +
                              " (its backup MRIDGE_SYSTEM.mrsave.bak was read instead: 2 saves)");
                EXPECT_EQ(game->card_notice(),
                          "the system file was damaged (" + reader +
                              "); the saves come from its backup MRIDGE_SYSTEM.mrsave.bak");
            } else {
                EXPECT_EQ(game->messages().back(),
                          "native saves: no system file in " + text_of(rig.folder) +
                              "; its backup MRIDGE_SYSTEM.mrsave.bak was read (2 saves)");
                EXPECT_EQ(game->card_notice(),
                          "the system file MRIDGE_SYSTEM.mrsave is missing; the saves come from "
                          "its backup MRIDGE_SYSTEM.mrsave.bak");
            }
            game->card_status_merge();
            expect_loads(*game, 2, a);
            expect_loads(*game, 5, b);
            // Slot 9 was saved after the table in the backup: its file stays on disk, unlisted.
            EXPECT_FALSE(game->native_load_slot(9));
            EXPECT_TRUE(fs::exists(mr::slot_file_path(rig.folder, 9)));

            c2 = put_save(*game, 43, 4);
            ASSERT_TRUE(game->native_save_slot(9)) << game->last_save_error();
            // The first SAVE after the damage must leave the good backup as it is. If the damaged
            // file were rotated in here, the only readable older table would be lost. The second
            // SAVE then rotates a valid system file in the usual way.
            EXPECT_EQ(file_bytes(backup), good_backup);
            ASSERT_TRUE(game->native_save_slot(9)) << game->last_save_error();
        }
        // The damaged bytes, kept aside through both SAVEs.
        const std::vector<fs::path> kept = mr::test::damaged_copies(rig.folder, "MRIDGE_SYSTEM.mrsave");
        if (d.make) {
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(file_bytes(kept[0]), damaged);
        } else {
            EXPECT_TRUE(kept.empty());
        }
        auto game = start(rig);
        game->native_saves_load_system();
        // The new system file is intact, so the next start has nothing to report, and slot 9 is
        // listed again with the data of the later SAVEs.
        EXPECT_EQ(game->card_notice(), "");
        expect_loads(*game, 2, a);
        expect_loads(*game, 5, b);
        expect_loads(*game, 9, c2);
    }
}

// The game's initial save header as its data holds it (EE 0x313CEC); a campaign's save header is a
// copy with bit 1 of its first byte set by the title (bit 0, the copy's valid bit, is the slot row's
// in-use bit), in which only the third word (mission, program, round, stage variant) changes.
constexpr std::uint32_t kInitialSaveHeader = 0x313CEC;
const Bytes kInitialHeader = {0x01, 0x00, 0x00, 0x00, 0x9D, 0x51, 0x2C, 0x07, 0x00, 0x00, 0x00, 0x00};

Bytes campaign_header(std::uint8_t mission, std::uint8_t program, std::uint8_t round, std::uint8_t variant) {
    // Takes the first two words from the initial header and appends the third. campaign_header(5,
    // 0, 2, 1) gives 03 00 00 00 9D 51 2C 07 05 00 02 01. A rebuild can restore such a row in
    // full, since the slot file keeps the third word and the initial header supplies the other
    // two.
    Bytes h(kInitialHeader.begin(), kInitialHeader.begin() + 8);
    h[0] |= 0x02;
    h.insert(h.end(), {mission, program, round, variant});
    return h;
}

// A Game over the rig whose boot image holds the initial save header.
std::unique_ptr<mr::Game> start_with_initial_header(const SaveRig& rig) {
    auto game = start(rig);
    // Has to be in memory before native_saves_load_system runs, because a rebuild during that call
    // takes the first two words of each row from here.
    game->boot().ee().write_bytes(kInitialSaveHeader, kInitialHeader);
    return game;
}

Bytes save_campaign(mr::Game& game, int slot, const Bytes& header, std::uint8_t salt) {
    // Writes exactly 12 bytes, 0x313CE0 to 0x313CEB, and so stops right before the initial header
    // at 0x313CEC, which must stay intact.
    game.boot().ee().write_bytes(kSaveHeader, header);
    fill_pattern(game, kSaveData, mr::kSlotPayloadSize, salt);
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(game.native_save_slot(slot)) << game.last_save_error();
    return ee_bytes(game, kSaveData, mr::kSlotPayloadSize);
}

// Two decimal digits in one byte, with hundreds dropped. A tm_year of 124 gives 2 and 4, so 0x24,
// which is the two-digit year the stamp holds.
std::uint8_t bcd(int value) { return static_cast<std::uint8_t>((value / 10 % 10) << 4 | value % 10); }

// A damaged system file with no backup beside it: the card is rebuilt from the slot files, every
// game loads as it was saved, the title is told so, and the damaged file outlives the next SAVE,
// kept aside, while the new system file lists the rebuilt slots with the new one.
TEST(NativeSavesStart, ADamagedSystemFileWithoutBackupIsRebuiltFromTheSlotFiles) {
    SaveRig rig;
    const fs::path system = mr::system_file_path(rig.folder);
    const Bytes header_a = campaign_header(5, 0, 2, 1), header_b = campaign_header(9, 3, 0, 0);
    Bytes a, b;
    {
        auto game = start_with_initial_header(rig);
        game->native_saves_load_system();
        game->card_status_merge();
        a = save_campaign(*game, 2, header_a, 50);
        b = save_campaign(*game, 7, header_b, 51);
    }
    // The second SAVE left a backup that lists slot 2. With it in place the start would read that
    // backup and never get to the rebuild.
    fs::remove(mr::save_backup_path(system));
    Bytes damaged = file_bytes(system);
    // Table offset 700 lies in the campaign copy, beyond the rows. The rows themselves are
    // undamaged, but the CRC covers the whole table, so none of the file is used.
    damaged[32 + 700] ^= 0x04;
    rig.save_dir.write(rig.folder.filename() / "MRIDGE_SYSTEM.mrsave", damaged);
    // 2024-11-30 21:47:13 UTC: the stamp of slot 7 is that moment in the local time.
    const std::time_t written = 1733003233;
    // The stamp is lost with the system file, so the rebuild takes it from the slot file's
    // modification time. Setting that time makes the expected stamp known.
    fs::last_write_time(mr::slot_file_path(rig.folder, 7),
                        std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(written)));

    const Bytes header_c = campaign_header(11, 0, 1, 1);
    Bytes c;
    {
        auto game = start_with_initial_header(rig);
        game->native_saves_load_system();
        const std::string reader = "MRIDGE_SYSTEM.mrsave: CRC mismatch (file damaged)";
        EXPECT_TRUE(
            has_message(*game, "native saves: the system file was damaged (" + reader +
                                   ") and no backup could be read; the saves were rebuilt from 2 slot "
                                   "files (slots 2, 7); the damaged file is left untouched"));
        EXPECT_EQ(game->card_notice(),
                  "the system file was damaged (" + reader +
                      "): the saves were rebuilt from 2 slot files (slots 2, 7); the card's "
                      "record of unlocks and medals starts anew");
        // What the title counts and the LOAD screen shows.
        EXPECT_EQ(CardSystemFile::slots_in_use(ee_bytes(*game, kTable, CardSystemFile::kSize)), 2);
        EXPECT_EQ(ee_bytes(*game, CardSystemFile::row(2), 12), header_a);
        EXPECT_EQ(ee_bytes(*game, CardSystemFile::row(7), 12), header_b);
        // The byte sum is worked out anew from the slot file's payload. It has to be right for the
        // LOADs below, which check the data against it.
        EXPECT_EQ(game->boot().read32(CardSystemFile::byte_sum(7)), mr::test::byte_sum(b));
        // The expected stamp goes through localtime as well, so the test holds in any time zone.
        // With the machine on UTC it would be 00 13 47 21 00 30 11 24.
        const std::tm local = *std::localtime(&written);
        EXPECT_EQ(ee_bytes(*game, CardSystemFile::stamp(7), 8),
                  (Bytes{0, bcd(local.tm_sec), bcd(local.tm_min), bcd(local.tm_hour), 0, bcd(local.tm_mday),
                         bcd(local.tm_mon + 1), bcd(local.tm_year)}));
        // The rebuild works in memory only. The damaged file stays in place until the SAVE below
        // needs its name.
        EXPECT_EQ(file_bytes(system), damaged);
        game->card_status_merge();
        expect_loads(*game, 7, b);
        EXPECT_EQ(ee_bytes(*game, kSaveHeader, 12), header_b);
        expect_loads(*game, 2, a);
        EXPECT_EQ(ee_bytes(*game, kSaveHeader, 12), header_a);
        c = save_campaign(*game, 4, header_c, 52);
    }
    const std::vector<fs::path> kept = mr::test::damaged_copies(rig.folder, "MRIDGE_SYSTEM.mrsave");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(file_bytes(kept[0]), damaged);
    auto game = start_with_initial_header(rig);
    game->native_saves_load_system();
    // The ordinary message with 3 saves shows that the SAVE wrote the rebuilt rows together with
    // the new one, and that no second rebuild took place.
    EXPECT_EQ(game->messages().back(),
              "native saves: system file read from " + text_of(system) + " (3 saves)");
    EXPECT_EQ(game->card_notice(), "");
    expect_loads(*game, 2, a);
    expect_loads(*game, 4, c);
    EXPECT_EQ(ee_bytes(*game, kSaveHeader, 12), header_c);
    expect_loads(*game, 7, b);
}

// Which slot files a rebuild lists: a file, or else its backup, that passes the reader's checks for
// its slot; a file written before the save header word was kept is listed at mission 0 and named.
TEST(NativeSavesStart, TheRebuildListsEachSlotWhoseFileOrBackupIsValid) {
    const auto word = [](std::uint8_t mission, std::uint8_t round) {
        // Only mission and round are set, at bytes 0 and 2 of the little-endian word. word(12, 2)
        // is 0x0002000C, which puts 12 at row byte 8 and 2 at row byte 10.
        return static_cast<std::uint32_t>(mission | round << 16);
    };
    for (const bool system_damaged : {true, false}) {
        SCOPED_TRACE(system_damaged ? "damaged system file" : "no system file");
        SaveRig rig;
        const auto slot_file = [&](int slot, unsigned seed, std::uint32_t header_word) {
            SaveFileBuilder f = SaveFileBuilder::slot_file(slot, mr::test::slot_payload(seed));
            f.save_header_word = header_word;
            return f;
        };
        const auto write = [&](const SaveFileBuilder& f, const fs::path& path) { f.write(path); };
        const auto slot_path = [&](int slot) { return mr::slot_file_path(rig.folder, slot); };
        write(slot_file(1, 1, word(3, 0)), slot_path(1));
        SaveFileBuilder bad_crc = slot_file(3, 3, word(4, 0));
        // A fixed CRC in place of the right one makes the file fail the reader's check. Slot 3 has
        // no backup and so drops out of the rebuild.
        bad_crc.crc = 0x12345678;
        write(bad_crc, slot_path(3));
        write(bad_crc, slot_path(5));  // a damaged file, but a valid backup
        // No header word is set on this backup, so slot 5 is listed from it at mission 0, as
        // checked below.
        SaveFileBuilder::slot_file(5, mr::test::slot_payload(55)).write(mr::save_backup_path(slot_path(5)));
        write(slot_file(4, 6, word(6, 1)), slot_path(6));  // slot 4's file under slot 6's name
        write(slot_file(8, 8, 0), slot_path(8));           // written before the header word was kept
        write(slot_file(14, 14, word(12, 2)), slot_path(14));
        if (system_damaged)
            rig.save_dir.write(rig.folder.filename() / "MRIDGE_SYSTEM.mrsave", Bytes(2824, 0));

        auto game = start_with_initial_header(rig);
        // A listed row is in use whatever the initial save header's valid bit holds.
        if (!system_damaged) game->boot().write8(kInitialSaveHeader, 0x00);
        game->native_saves_load_system();
        const Bytes table = ee_bytes(*game, kTable, CardSystemFile::kSize);
        for (int slot = 0; slot < mr::kSaveSlotCount; ++slot) {
            const bool listed = slot == 1 || slot == 5 || slot == 8 || slot == 14;
            // Rows start at table offset 180 and are 12 bytes each, so slot 14's row is at 348.
            // Bit 0 of a row's first byte is the in-use bit. Checking all slots also shows that 3
            // and 6, whose files were refused, stay free.
            EXPECT_EQ((table[180 + 12 * slot] & 1) != 0, listed) << slot;
        }
        EXPECT_EQ(game->boot().read8(CardSystemFile::row(1) + 8), 3);
        EXPECT_EQ(game->boot().read8(CardSystemFile::row(14) + 8), 12);
        EXPECT_EQ(game->boot().read8(CardSystemFile::row(14) + 10), 2);
        EXPECT_EQ(game->boot().read8(CardSystemFile::row(8) + 8), 0);
        EXPECT_EQ(game->boot().read8(CardSystemFile::row(5) + 8), 0);
        const std::string rebuilt = "the saves were rebuilt from 4 slot files (slots 1, 5, 8, 14)";
        EXPECT_TRUE(has_message(
            *game, system_damaged
                       ? "native saves: the system file was damaged (MRIDGE_SYSTEM.mrsave: not a Tarvel "
                         "Morvex Ridge Reworked save) and no backup could be read; " +
                             rebuilt + "; the damaged file is left untouched"
                       : "native saves: the system file MRIDGE_SYSTEM.mrsave is missing and no backup "
                         "could be read; " +
                             rebuilt));
        EXPECT_TRUE(has_message(*game,
                                "native saves: slot file not used: MRIDGE_SLOT03.mrsave: CRC mismatch (file "
                                "damaged)"));
        EXPECT_TRUE(has_message(
            *game, "native saves: slot file not used: MRIDGE_SLOT06.mrsave: kind / slot mismatch"));
        EXPECT_TRUE(has_message(*game,
                                "native saves: MRIDGE_SLOT08.mrsave records no mission (written by an "
                                "earlier version): its slot shows mission 0"));
        game->card_status_merge();
        expect_loads(*game, 5, mr::test::slot_payload(55));
        expect_loads(*game, 14, mr::test::slot_payload(14));
        // Slot 3's file is still on disk, but the slot is not listed, and LOAD goes by the card
        // table.
        EXPECT_FALSE(game->native_load_slot(3));
    }
}

// A slot file that is missing, refused or not what the system file lists: its backup is loaded
// when the system file lists it, and the LOAD says so.
TEST(NativeLoad, AFailingSlotFileFallsBackToAMatchingBackup) {
    struct Case {
        const char* what;
        Bytes (*file)(const Bytes& valid);  // null: no slot file
        std::string error;
    };
    const Case cases[] = {
        {"missing", nullptr, "slot 3: file missing"},
        {"truncated", [](const Bytes& v) { return Bytes(v.begin(), v.begin() + 32); },
         "MRIDGE_SLOT03.mrsave: wrong size"},
        {"one bit flipped",
         [](const Bytes& v) {
             // Payload offset 31000 is near the end of the data, so the CRC has to cover the
             // payload to its far end to notice the change.
             Bytes b = v;
             b[32 + 31000] ^= 0x80;
             return b;
         },
         "MRIDGE_SLOT03.mrsave: CRC mismatch (file damaged)"},
        {"another slot's file",
         [](const Bytes&) { return SaveFileBuilder::slot_file(4, mr::test::slot_payload(3)).build(); },
         "MRIDGE_SLOT03.mrsave: kind / slot mismatch"},
        {"a newer version than listed",
         [](const Bytes&) { return SaveFileBuilder::slot_file(3, mr::test::slot_payload(35)).build(); },
         "slot 3: data does not match the system file checksum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveRig rig;
        const Bytes data = mr::test::slot_payload(3);
        CardTableBuilder table;
        table.saved(3, data, 6, 2).campaign(1, 8);
        write_system(rig, table);
        const fs::path path = mr::slot_file_path(rig.folder, 3);
        // The valid image goes to the backup's name only. The returned bytes are then the input
        // from which each case makes its damaged slot file.
        const Bytes valid = SaveFileBuilder::slot_file(3, data).write(mr::save_backup_path(path));
        if (c.file) rig.save_dir.write(rig.folder.filename() / "MRIDGE_SLOT03.mrsave", c.file(valid));
        auto game = start(rig);
        game->native_saves_load_system();
        expect_loads(*game, 3, data);
        // A LOAD that succeeds through the backup counts as a success: the first file's error
        // appears in the message but is not left as the last error.
        EXPECT_EQ(game->last_save_error(), "");
        const auto& messages = game->messages();
        // Guards the index below: with fewer than two messages, size() - 2 would wrap around to a
        // huge unsigned value. The fallback line comes first and the ordinary LOAD line last.
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages[messages.size() - 2],
                  "LOAD: " + c.error +
                      "; its backup MRIDGE_SLOT03.mrsave.bak matches the system file and is loaded");
        EXPECT_EQ(messages.back(), "LOAD: slot 3 (mission 6, cycle 2)");
    }
}

}  // namespace
