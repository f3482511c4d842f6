// Program missions: a training program is played on a fixed training template instead of the
// player's campaign. Its save data is put aside before the stage set-up and put back after the
// mission, with a byte-by-byte check against the Game's swap copy; a won mission may open further
// entries of the program list.
#include "game/frontend/campaign.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/save_data.hpp"

#include <cstddef>
#include <string>

namespace mr {

namespace {

// Save header (12 bytes) and save-data body (32,052 bytes) of the three copies.
constexpr std::uint32_t kBodySize = 32052;
constexpr std::uint32_t kAsideHeader = kEeTrainingAsideHeader;
constexpr std::uint32_t kAsideBody = kEeTrainingAsideData;
constexpr std::uint32_t kTemplateHeader = kEeTrainingTemplateHeader;
constexpr std::uint32_t kTemplateBody = kEeTrainingTemplateData;

// program_mission_restore acts only when chapter_of_mission returns this value.
constexpr std::uint32_t kTrainingChapter = 2;

// Program list entry i = p - 1: its open condition, 7 bytes {kind, mission column, condition row,
// four required stage numbers (0 = none)}.
constexpr std::uint32_t kProgramConditions = 0x333218;
constexpr std::uint32_t kConditionSize = 7;
constexpr std::uint32_t kRecordTable = 0x33344D;     // + 13 row + column
constexpr std::uint32_t kRecordColumns = 13;
constexpr std::uint32_t kKind5Count = 0x33344B;  // s8
constexpr std::int32_t kSimulatorPrograms = 33;
// A program whose stage byte holds this value is left out when a kind 3 condition asks for the
// other programs to be cleared.
constexpr std::uint8_t kStageWithoutClear = 66;

// Column and row are signed bytes at offsets 1 and 2 of the condition entry. Row 2, column 5 reads
// 0x33344D + 13 * 2 + 5 = 0x33346C; any nonzero byte there counts as set.
bool record_set(const BootImage& b, std::uint32_t entry) {
    const auto column = static_cast<std::int8_t>(b.read8(entry + 1));
    const auto row = static_cast<std::int8_t>(b.read8(entry + 2));
    return b.read8(kRecordTable + static_cast<std::uint32_t>(kRecordColumns * row + column)) != 0;
}

// p counts from 1, and any nonzero byte counts as cleared. Kind 7 in program_list_scan is stricter
// and reads the byte itself.
bool cleared(const BootImage& b, std::int32_t p) {
    return b.read8(roster_ee::kProgramCleared + static_cast<std::uint32_t>(p)) != 0;
}

}  // namespace

// Keeps the live save twice, in the host-side swap copy and in the EE aside area, then lays the
// template over it. Only the aside area is used to restore; the swap copy serves the check
// afterwards. A stage outside the training range changes nothing.
void Game::program_mission_swap_in(std::int32_t stage) {
    if (stage < kFirstTrainingStage || stage > kLastTrainingStage) return;
    BootImage& b = *boot_;
    std::vector<std::uint8_t>& copy = program_swap_copy();
    // Drops what an earlier swap left, so the copy ends up exactly header plus body long, 12 +
    // 32,052 = 32,064 bytes. The restore check relies on that size and on the header coming first.
    copy.clear();
    copy.reserve(kSaveHeaderSize + kBodySize);
    for (std::uint32_t i = 0; i < kSaveHeaderSize; ++i) copy.push_back(b.read8(kEeSaveHeader + i));
    for (std::uint32_t i = 0; i < kBodySize; ++i) copy.push_back(b.read8(kEeSaveData + i));
    // Both aside copies must come before the template copies, which overwrite the live header and
    // body.
    b.ee().copy_bytes(kAsideHeader, kEeSaveHeader, kSaveHeaderSize);
    b.ee().copy_bytes(kAsideBody, kEeSaveData, kBodySize);
    b.ee().copy_bytes(kEeSaveHeader, kTemplateHeader, kSaveHeaderSize);
    b.ee().copy_bytes(kEeSaveData, kTemplateBody, kBodySize);
    b.write16(kEeStageNumber, static_cast<std::uint32_t>(stage));
    add_message("program mission: the training template in place of the campaign save, stage " +
                std::to_string(stage) + " (FUN_0016faa0)");
}

// Puts the aside copy back over the live save, then counts the bytes that differ from the swap
// copy. The check only reports: a difference is noted in a message and nothing is repaired.
void Game::program_mission_restore() {
    BootImage& b = *boot_;
    // Outside the training chapter the live save is the one in play, and copying the aside area
    // over it would replace it.
    if (chapter_of_mission(b) != kTrainingChapter) return;
    b.ee().copy_bytes(kEeSaveHeader, kAsideHeader, kSaveHeaderSize);
    b.ee().copy_bytes(kEeSaveData, kAsideBody, kBodySize);
    add_message("program mission: the campaign save restored (FUN_0016fcb8)");

    std::vector<std::uint8_t>& copy = program_swap_copy();
    // Without a full swap copy, as after an earlier restore has emptied it, the save is still put
    // back but there is nothing to compare it with.
    if (copy.size() != kSaveHeaderSize + kBodySize) return;
    std::size_t differ = 0;
    for (std::uint32_t i = 0; i < kSaveHeaderSize; ++i) differ += copy[i] != b.read8(kEeSaveHeader + i);
    for (std::uint32_t i = 0; i < kBodySize; ++i)
        differ += copy[kSaveHeaderSize + i] != b.read8(kEeSaveData + i);
    if (differ == 0) {
        add_message(
            "program mission: restore check: the campaign save is byte-identical to the one swapped out");
    } else {
        add_message("program mission: restore check: " + std::to_string(differ) +
                    " bytes differ from the campaign save swapped out");
    }
    copy.clear();
}

// Tests the programs whose state byte is still 0 and opens those whose condition holds. Once a
// state is nonzero later scans skip the program, so nothing is closed again here.
void Game::program_list_scan() {
    BootImage& b = *boot_;
    std::int32_t left_closed = 0;
    for (std::int32_t p = 1; p <= kPrograms; ++p) {
        const std::uint32_t state = kEeProgramStates + static_cast<std::uint32_t>(p);
        if (b.read8(state) != 0) continue;
        const std::uint32_t entry = kProgramConditions + kConditionSize * static_cast<std::uint32_t>(p - 1);
        const std::uint8_t kind = b.read8(entry);
        // Read anew for each program, because a kind 7 entry may have set a bit in it during this
        // same scan.
        const std::uint32_t block = b.read32(kEeCampaignBlock);
        bool open = false;
        switch (kind) {
            case 1:
            case 6:
                open = record_set(b, entry);
                break;
            // Each required stage that belongs to a program needs that program cleared; zero slots
            // and stages of no program do not hold the entry back. The record byte must be set as
            // well.
            case 2: {
                bool held_back = false;
                for (std::uint32_t r = 0; r < 4; ++r) {
                    const std::uint8_t stage = b.read8(entry + 3 + r);
                    if (stage == 0) continue;
                    const std::int32_t q = program_of_stage(b, stage);
                    if (q != 0 && !cleared(b, q)) held_back = true;
                }
                open = !held_back && record_set(b, entry);
                break;
            }
            // Needs the other simulator programs, 1 to 33, cleared. The entry itself is passed
            // over, since it could not be cleared before it opens.
            case 3: {
                open = true;
                for (std::int32_t q = 1; q <= kSimulatorPrograms; ++q) {
                    if (q == p ||
                        b.read8(kEeProgramStages + static_cast<std::uint32_t>(q)) == kStageWithoutClear)
                        continue;
                    if (!cleared(b, q)) open = false;
                }
                break;
            }
            case 4:
                // The continue skips the counter below, so a closed entry of this kind does not
                // keep bit 0x8 from being set after the loop.
                if ((block & 0x10) == 0) continue;  // closed, but not counted
                open = true;
                break;
            case 5:
                // The byte is signed: 5 to 127 open the entry, while 0x80 and above read as
                // negative and do not.
                open = static_cast<std::int8_t>(b.read8(kKind5Count)) > 4;
                break;
            // Needs bits 0x20 and 0x40 together and a cleared byte of exactly 1 for the other
            // simulator programs, with no stage exempt as in kind 3. Opening it also sets bit 0x80
            // of the campaign block.
            case 7: {
                open = (block & 0x60) == 0x60;
                for (std::int32_t q = 1; open && q <= kSimulatorPrograms; ++q)
                    if (q != p && b.read8(roster_ee::kProgramCleared + static_cast<std::uint32_t>(q)) != 1) open = false;
                if (open) b.write32(kEeCampaignBlock, block | 0x80);
                break;
            }
            default:
                break;
        }
        if (open) {
            b.write8(state, kind == 6 ? 3 : 1);
        } else {
            ++left_closed;
        }
    }
    // The block is read again here so that a 0x80 written by kind 7 in the loop is kept.
    if (left_closed == 0) b.write32(kEeCampaignBlock, b.read32(kEeCampaignBlock) | 0x8);
}

}  // namespace mr
