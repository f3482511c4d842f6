// The Game's native save and load operations: the card system table from the system file at
// start-up, LOAD and SAVE of one slot, and the campaign block between the game and the card table.
#include "game/frontend/native_saves.hpp"

#include "game/frontend/game.hpp"
#include "game/frontend/save_files.hpp"
#include "game/machine/host_paths.hpp"
#include "game/machine/local_time.hpp"

#include "common/file_replace.hpp"
#include "common/text.hpp"

#include <chrono>
#include <system_error>
#include <vector>

namespace mr {

namespace fs = std::filesystem;

int CardSystemFile::slots_in_use(std::span<const std::uint8_t> table) {
    int count = 0;
    for (int i = 0; i < kSaveSlotCount; ++i) {
        if (table[row(i) - kAddress] & kRowInUse) ++count;
    }
    return count;
}

std::uint8_t packed_bcd(int value) {
    value %= 100;
    if (value < 0) value += 100;
    return static_cast<std::uint8_t>((value / 10) << 4 | value % 10);
}

CardClockStamp CardClockStamp::from_local_time(const std::tm& time) {
    CardClockStamp s;
    s.bytes = {0,
               packed_bcd(time.tm_sec),
               packed_bcd(time.tm_min),
               packed_bcd(time.tm_hour),
               0,
               packed_bcd(time.tm_mday),
               packed_bcd(time.tm_mon + 1),
               packed_bcd((time.tm_year + 1900) % 100)};
    return s;
}

namespace {

constexpr std::size_t kCampaignWords = kCampaignBlockSize / 4;
// The two bytes of a new campaign block that start at 3.
constexpr std::uint32_t kEeCampaignDefault1 = 0x333355;
constexpr std::uint32_t kEeCampaignDefault2 = 0x333356;

bool slot_in_range(std::int32_t slot) { return slot >= 0 && slot < kSaveSlotCount; }

// The local time a file was last written; zeroed when it cannot be had.
std::tm file_local_time(const fs::path& path) {
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(path, ec);
    if (ec) return {};
    const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(written));
    return local_time_of(std::chrono::system_clock::to_time_t(system));
}

// What rebuilding the card from the slot files found.
struct CardRebuild {
    std::vector<int> slots;               // listed again, ascending
    std::vector<std::string> refused;     // the reader's texts of slot files that could not be used
    std::vector<std::string> unrecorded;  // names of listed files that predate the save header word
};

// The card system table rebuilt from the slot files in `folder`, for when no system file can be
// read: a slot is listed when its file, or else its ".bak", passes the reader's checks (kind,
// slot number, size and CRC). Its row is the save header the slot was saved with: the first two
// words as the title's campaign reset leaves them (the game's initial save header with the valid
// and reset bits set, which no later step changes) and the third from the file's header; its byte
// sum is taken from the data, its stamp from the file's time. The card's campaign block copy stays
// empty: it was kept only in the system file.
CardRebuild rebuild_card_from_slot_files(const fs::path& folder, const EeView& ee) {
    CardRebuild found;
    std::array<std::uint8_t, 8> fixed{};
    ee.read_bytes(kEeInitialSaveHeader, fixed);
    fixed[0] |= CardSystemFile::kRowInUse | 0x2;
    for (int slot = 0; slot < kSaveSlotCount; ++slot) {
        fs::path used = slot_file_path(folder, slot);
        std::vector<std::uint8_t> data;
        SaveFileHeader header;
        std::string error;
        if (!read_save(used, kSaveKindSlot, slot, kSlotPayloadSize, data, error, &header)) {
            std::string backup_error;
            used = save_backup_path(used);
            if (!read_save(used, kSaveKindSlot, slot, kSlotPayloadSize, data, backup_error, &header)) {
                if (!error.empty()) found.refused.push_back(error);
                if (!backup_error.empty()) found.refused.push_back(backup_error);
                continue;
            }
        }
        std::array<std::uint8_t, CardSystemFile::kRowSize> row{};
        std::copy(fixed.begin(), fixed.end(), row.begin());
        for (int i = 0; i < 4; ++i)
            row[8 + i] = static_cast<std::uint8_t>(header.save_header_word >> (8 * i));
        ee.write_bytes(CardSystemFile::row(slot), row);
        ee.write32(CardSystemFile::byte_sum(slot), save_byte_sum(data));
        ee.write_bytes(CardSystemFile::stamp(slot),
                       CardClockStamp::from_local_time(file_local_time(used)).bytes);
        found.slots.push_back(slot);
        if (header.save_header_word == 0) found.unrecorded.push_back(path_text(used.filename()));
    }
    return found;
}

std::string slot_list(const std::vector<int>& slots) {
    std::string text;
    for (const int slot : slots) text += (text.empty() ? "" : ", ") + std::to_string(slot);
    return text;
}

}  // namespace

std::tm Game::local_time() const { return card_clock ? card_clock() : system_local_time(); }

fs::path Game::save_folder() const { return save_folder_ ? to_fs_path(*save_folder_) : fs::path(); }

void Game::native_saves_load_system() {
    const EeView ee = boot_->ee();
    ee.fill(CardSystemFile::kAddress, CardSystemFile::kSize, 0);
    card_notice_.clear();
    const fs::path folder = save_folder();
    const fs::path path = system_file_path(folder);
    std::vector<std::uint8_t> table;
    std::string error;
    if (read_save(path, kSaveKindSystem, -1, CardSystemFile::kSize, table, error)) {
        ee.write_bytes(CardSystemFile::kAddress, table);
        messages_.push_back("native saves: system file read from " + path_text(path) + " (" +
                            std::to_string(CardSystemFile::slots_in_use(table)) + " saves)");
        return;
    }
    if (!error.empty()) save_text_ = error;

    // The system file is missing or refused: its backup, the table as the last good write before
    // left it, before the card counts as empty.
    const fs::path backup = save_backup_path(path);
    std::string backup_error;
    if (read_save(backup, kSaveKindSystem, -1, CardSystemFile::kSize, table, backup_error)) {
        ee.write_bytes(CardSystemFile::kAddress, table);
        const std::string saves = std::to_string(CardSystemFile::slots_in_use(table)) + " saves";
        const std::string from = "its backup " + path_text(backup.filename());
        if (error.empty()) {
            messages_.push_back("native saves: no system file in " + path_text(folder) + "; " + from +
                                " was read (" + saves + ")");
            card_notice_ =
                "the system file " + path_text(path.filename()) + " is missing; the saves come from " + from;
        } else {
            messages_.push_back("native saves: system file rejected: " + error + " (" + from +
                                " was read instead: " + saves + ")");
            card_notice_ = "the system file was damaged (" + error + "); the saves come from " + from;
        }
        return;
    }
    // Neither copy of the table: the slot files still say which slots hold a game. The damaged file
    // stays as it is; the next SAVE keeps it aside and writes the rebuilt table.
    const CardRebuild rebuilt = rebuild_card_from_slot_files(folder, ee);
    if (!rebuilt.slots.empty()) {
        const std::string slots = std::to_string(rebuilt.slots.size()) + " slot file" +
                                  (rebuilt.slots.size() == 1 ? "" : "s") + " (slots " +
                                  slot_list(rebuilt.slots) + ")";
        const std::string what = error.empty()
                                     ? "the system file " + path_text(path.filename()) + " is missing"
                                     : "the system file was damaged (" + error + ")";
        messages_.push_back("native saves: " + what +
                            " and no backup could be read; the saves were rebuilt from " + slots +
                            (error.empty() ? "" : "; the damaged file is left untouched"));
        card_notice_ = what + ": the saves were rebuilt from " + slots +
                       "; the card's record of unlocks and medals starts anew";
    } else if (!error.empty()) {
        messages_.push_back("native saves: system file rejected: " + error +
                            " (treated as an empty card; the file is left untouched)");
        card_notice_ =
            "the system file was damaged (" + error + ") and no backup could be read: the card is empty";
    } else {
        messages_.push_back("native saves: no system file in " + path_text(folder) + " (empty card)");
    }
    if (!backup_error.empty()) messages_.push_back("native saves: backup rejected: " + backup_error);
    for (const std::string& refusal : rebuilt.refused)
        messages_.push_back("native saves: slot file not used: " + refusal);
    for (const std::string& name : rebuilt.unrecorded) {
        messages_.push_back("native saves: " + name +
                            " records no mission (written by an earlier version): its slot shows mission 0");
    }
}

void Game::card_status_merge() {
    note_once("FUN_001719a8 status merge not translated (identity when the in-memory table came from the "
              "same system file, as in this flow)");
    const EeView ee = boot_->ee();
    for (std::uint32_t i = 0; i < kCampaignWords; ++i) {
        ee.write32(kEeCampaignBlock + 4 * i, ee.read32(CardSystemFile::kCampaignCopy + 4 * i));
    }
    if (ee.read8(kEeCampaignBlock) & 1) return;
    // No valid campaign block on the card: the game's defaults, copied to the card before the
    // valid bit is set in the game.
    ee.fill(kEeCampaignBlock, kCampaignBlockSize, 0);
    ee.write8(kEeCampaignDefault2, 3);
    ee.write8(kEeCampaignDefault1, 3);
    save_region_copy();
    ee.write32(kEeCampaignBlock, ee.read32(kEeCampaignBlock) | 1);
}

void Game::save_region_copy() {
    const EeView ee = boot_->ee();
    for (std::uint32_t i = 0; i < kCampaignWords; ++i) {
        ee.write32(CardSystemFile::kCampaignCopy + 4 * i, ee.read32(kEeCampaignBlock + 4 * i));
    }
}

bool Game::native_load_slot(std::int32_t slot) {
    const EeView ee = boot_->ee();
    const std::string n = std::to_string(slot);
    if (!slot_in_range(slot) || !(ee.read8(CardSystemFile::row(slot)) & CardSystemFile::kRowInUse)) {
        save_text_ = "no save in slot " + n;
        return false;
    }
    const std::uint32_t listed_sum = ee.read32(CardSystemFile::byte_sum(slot));
    // The slot's data from `path` when it is there, valid and what the system file lists; else
    // false with the reason.
    const auto read_listed = [&](const fs::path& path, std::vector<std::uint8_t>& data, std::string& why) {
        if (!read_save(path, kSaveKindSlot, slot, kSlotPayloadSize, data, why)) {
            if (why.empty()) why = "slot " + n + ": file missing";
            return false;
        }
        if (save_byte_sum(data) != listed_sum) {
            why = "slot " + n + ": data does not match the system file checksum";
            return false;
        }
        return true;
    };
    const fs::path path = slot_file_path(save_folder(), slot);
    std::vector<std::uint8_t> data;
    std::string error;
    if (!read_listed(path, data, error)) {
        // A write cut short after the slot file was replaced, or a damaged slot file: the previous
        // version in ".bak" is loaded when it is the one the system file lists.
        const fs::path backup = save_backup_path(path);
        std::string backup_error;
        if (!read_listed(backup, data, backup_error)) {
            save_text_ = error;
            messages_.push_back("LOAD failed: " + save_text_);
            return false;
        }
        messages_.push_back("LOAD: " + error + "; its backup " + path_text(backup.filename()) +
                            " matches the system file and is loaded");
    }
    ee.write_bytes(kEeSaveData, data);
    std::array<std::uint8_t, CardSystemFile::kRowSize> row{};
    ee.read_bytes(CardSystemFile::row(slot), row);
    ee.write_bytes(kEeSaveHeader, row);
    card_status_merge();
    save_text_.clear();
    messages_.push_back("LOAD: slot " + n + " (mission " + std::to_string(ee.read8(kEeMissionNumber)) + ", cycle " +
                        std::to_string(ee.read8(kEeRoundNumber)) + ")");
    return true;
}

bool Game::native_save_slot(std::int32_t slot) {
    const EeView ee = boot_->ee();
    const std::string n = std::to_string(slot);
    // A slot outside the card's 15 rows would be written outside the table: refused as LOAD
    // refuses it, with nothing written.
    if (!slot_in_range(slot)) {
        save_text_ = "no save in slot " + n;
        return false;
    }
    const fs::path folder = save_folder();
    const fs::path path = slot_file_path(folder, slot);
    std::vector<std::uint8_t> data(kSlotPayloadSize);
    ee.read_bytes(kEeSaveData, data);
    std::error_code ec;
    const bool had_file = fs::exists(path, ec);
    std::string error;
    // The slot file keeps the save header's third word (mission, program, round, variant), so that
    // the slot's row can be rebuilt should the system file be lost.
    if (!write_save(folder, path, kSaveKindSlot, slot, data, error, save_write_hook,
                    ee.read32(kEeSaveHeader + 8))) {
        save_text_ = error;
        messages_.push_back("SAVE failed: " + save_text_);
        return false;
    }

    // What the card table held for the slot, put back should the system file not be written.
    std::array<std::uint8_t, CardSystemFile::kRowSize> old_row{};
    std::array<std::uint8_t, CardSystemFile::kStampSize> old_stamp{};
    ee.read_bytes(CardSystemFile::row(slot), old_row);
    ee.read_bytes(CardSystemFile::stamp(slot), old_stamp);
    const std::uint32_t old_sum = ee.read32(CardSystemFile::byte_sum(slot));

    std::array<std::uint8_t, CardSystemFile::kRowSize> row{};
    ee.read_bytes(kEeSaveHeader, row);
    ee.write_bytes(CardSystemFile::row(slot), row);
    save_region_copy();
    const CardClockStamp stamp = CardClockStamp::from_local_time(local_time());
    ee.write_bytes(CardSystemFile::stamp(slot), stamp.bytes);
    note_once("FUN_0021e650 card clock stamp: the PC local time in BCD (field order assumed {stat, s, m, h, -, "
              "day, month, year})");
    ee.write32(CardSystemFile::byte_sum(slot), save_byte_sum(data));

    std::vector<std::uint8_t> table(CardSystemFile::kSize);
    ee.read_bytes(CardSystemFile::kAddress, table);
    if (write_save(folder, system_file_path(folder), kSaveKindSystem, -1, table, error, save_write_hook)) {
        save_text_.clear();
        messages_.push_back("SAVE: slot " + n + " -> " + path_text(path) + " (mission " +
                            std::to_string(ee.read8(kEeMissionNumber)) + ")");
        return true;
    }
    // The system file on disk still lists the previous version of the slot: the slot file goes
    // back to that version (or away, when there was none) and the card table with it, so that the
    // next start can still load what it lists.
    std::string restore_error;
    if (had_file) {
        replace_file(save_backup_path(path), path, restore_error);
    } else {
        fs::remove(path, ec);
    }
    ee.write_bytes(CardSystemFile::row(slot), old_row);
    ee.write_bytes(CardSystemFile::stamp(slot), old_stamp);
    ee.write32(CardSystemFile::byte_sum(slot), old_sum);
    save_text_ = error;
    messages_.push_back("SAVE failed (system file): " + save_text_);
    return false;
}

}  // namespace mr
