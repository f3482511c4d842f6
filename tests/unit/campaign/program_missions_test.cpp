// Program missions: the training template swapped in place of the campaign's save data and the
// campaign put back with its byte check, and the program list's open conditions.
#include "tests/unit/campaign/campaign_rig.hpp"
#include "game/frontend/pilot_roster.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::CampaignRig;

// Checks the exchange of save data around a program mission and the scan that opens entries of the
// program list. Swapping in puts the live header and body aside, keeps a second copy in the Game
// and lays the template over the live regions; restoring brings the put-aside data back and
// compares it with that second copy. Both act only on training stages, so the stage number in
// memory matters as much as the data. The scan tests set up one closed program's condition entry
// and read back its state and the shared block bits.
constexpr std::uint32_t kHeader = 0x313CE0;
constexpr std::uint32_t kBody = 0x313D10;
constexpr std::uint32_t kAsideHeader = 0x313CF8;
// This region ends exactly where the template body begins: 0x323778 + 32052 = 0x32B4AC.
constexpr std::uint32_t kAsideBody = 0x323778;
constexpr std::uint32_t kTemplateHeader = 0x313D04;
constexpr std::uint32_t kTemplateBody = 0x32B4AC;
// Together with the 12-byte header this gives the 32064 bytes of the swap copy.
constexpr std::uint32_t kBodySize = 32052;
// Seven bytes per program, program p at 7 * (p - 1): the kind, the column, the row, then four
// required stages.
constexpr std::uint32_t kConditions = 0x333218;
// Thirteen bytes per row, so row 2, column 3 is byte 29.
constexpr std::uint32_t kRecords = 0x33344D;
constexpr std::uint32_t kCount = 0x33344B;

const std::string kMissionRestored = "program mission: the campaign save restored (FUN_0016fcb8)";
const std::string kIdentical =
    "program mission: restore check: the campaign save is byte-identical to the one swapped out";

// A campaign save, a put-aside copy and a template that differ everywhere, including each
// region's first and last byte.
void fill_saves(CampaignRig& r) {
    for (std::uint32_t i = 0; i < 12; ++i) {
        r.boot().write8(kHeader + i, 0x10 + i);
        r.boot().write8(kTemplateHeader + i, 0xA0 + i);
    }
    for (std::uint32_t i = 0; i < kBodySize; ++i) {
        // The two patterns can't meet at the same offset: i * 7 + 1 and i * 3 + 2 would be equal
        // modulo 256 only if 4 * i were odd.
        r.boot().write8(kBody + i, static_cast<std::uint8_t>(i * 7 + 1));
        r.boot().write8(kTemplateBody + i, static_cast<std::uint8_t>(i * 3 + 2));
    }
}

// Compares two regions as they are now, so it suits only data that still exists in memory;
// overwritten data has to be compared with a snapshot.
bool region_equals(const CampaignRig& r, std::uint32_t a, std::uint32_t b, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i)
        if (r.boot().read8(a + i) != r.boot().read8(b + i)) return false;
    return true;
}

TEST(ProgramMissions, SwapInOutsideTheTrainingStagesChangesNothing) {
    // 40 and 51 lie just outside the training stages 41 to 50, and -41 shows that the sign is not
    // dropped.
    for (const std::int32_t stage : {40, 51, 0, -41}) {
        SCOPED_TRACE(stage);
        CampaignRig r;
        fill_saves(r);
        r.set_stage(7);
        // A full copy of the memory, so a stray write anywhere shows up, not just one in the save
        // regions.
        const std::vector<std::uint8_t> before = r.boot().ee_ram;
        r.game().program_mission_swap_in(stage);
        EXPECT_TRUE(r.boot().ee_ram == before);
        EXPECT_TRUE(r.game().messages().empty());
        EXPECT_TRUE(r.game().program_swap_copy().empty());
    }
}

TEST(ProgramMissions, SwapInAndRestoreWithoutChange) {
    CampaignRig r;
    fill_saves(r);
    const std::vector<std::uint8_t> before = r.boot().ee_ram;
    // 50 is the last training stage, which tests the upper limit from the inside.
    r.game().program_mission_swap_in(50);
    EXPECT_EQ(r.stage(), 50);
    EXPECT_TRUE(region_equals(r, kHeader, kTemplateHeader, 12));
    // The body is the template's but for the stage number, which lies inside it.
    const std::uint32_t stage_at = kEeStageNumber - kBody;
    // The comparison goes around the two bytes of the stage number: stage_at bytes before it, and
    // kBodySize - stage_at - 2 after it.
    EXPECT_TRUE(region_equals(r, kBody, kTemplateBody, stage_at));
    EXPECT_TRUE(region_equals(r, kEeStageNumber + 2, kTemplateBody + stage_at + 2, kBodySize - stage_at - 2));
    // The live header now holds the template, so the put-aside copy is compared with the snapshot.
    EXPECT_TRUE(std::equal(before.begin() + kHeader, before.begin() + kHeader + 12,
                           r.boot().ee_ram.begin() + kAsideHeader));
    EXPECT_TRUE(std::equal(before.begin() + kBody, before.begin() + kBody + kBodySize,
                           r.boot().ee_ram.begin() + kAsideBody));
    ASSERT_EQ(r.game().program_swap_copy().size(), 32064u);
    EXPECT_EQ(r.game().program_swap_copy()[0], 0x10);
    // Index 12 is the first byte after the header, the body's first: 0 * 7 + 1 = 1.
    EXPECT_EQ(r.game().program_swap_copy()[12], 1);

    r.game().program_mission_restore();
    EXPECT_TRUE(std::equal(before.begin() + kHeader, before.begin() + kHeader + 12,
                           r.boot().ee_ram.begin() + kHeader));
    EXPECT_TRUE(std::equal(before.begin() + kBody, before.begin() + kBody + kBodySize,
                           r.boot().ee_ram.begin() + kBody));
    // Once the copy is used up, a later restore has nothing to compare with and reports no check.
    EXPECT_TRUE(r.game().program_swap_copy().empty());
    EXPECT_EQ(
        r.game().messages(),
        (std::vector<std::string>{
            "program mission: the training template in place of the campaign save, stage 50 (FUN_0016faa0)",
            kMissionRestored, kIdentical}));

    // Again without a swap-in, on a training stage: the put-aside copy comes back, with no check.
    r.set_stage(41);
    // The snapshot holds 0xBD here (100 * 7 + 1 modulo 256), so 0xEE is a real change that the
    // restore must undo.
    r.boot().write8(kBody + 100, 0xEE);
    r.game().program_mission_restore();
    EXPECT_EQ(r.boot().read8(kBody + 100), before[kBody + 100]);
    // Three messages from the first round trip and one from this restore.
    ASSERT_EQ(r.game().messages().size(), 4u);
    EXPECT_EQ(r.game().messages().back(), kMissionRestored);
}

TEST(ProgramMissions, RestoreCountsTheBytesThatDiffer) {
    CampaignRig r;
    fill_saves(r);
    r.game().program_mission_swap_in(41);
    // The bytes swapped out were 0x10, 0x01 and 0x66, so each 0xFF below is a real difference and
    // the count must be 3.
    r.boot().write8(kAsideHeader, 0xFF);                // the header's first byte
    r.boot().write8(kAsideBody, 0xFF);                  // the body's first byte
    r.boot().write8(kAsideBody + kBodySize - 1, 0xFF);  // and its last
    r.boot().write8(kAsideBody + kBodySize, 0x42);      // outside the body: not restored, not counted
    r.game().program_mission_restore();
    EXPECT_EQ(r.game().messages().back(),
              "program mission: restore check: 3 bytes differ from the campaign save swapped out");
    EXPECT_TRUE(r.game().program_swap_copy().empty());
}

TEST(ProgramMissions, RestoreOutsideChapter2ChangesNothing) {
    for (const std::uint16_t stage : {5, 25, 55}) {
        SCOPED_TRACE(stage);
        CampaignRig r;
        fill_saves(r);
        r.game().program_mission_swap_in(45);
        // The stage changes while a swap is still pending: the restore goes by the current stage,
        // not by whether a copy is held.
        r.set_stage(stage);
        const std::vector<std::uint8_t> before = r.boot().ee_ram;
        // The swap-in has already left its message, so the count is compared, not an empty list.
        const std::size_t messages = r.game().messages().size();
        r.game().program_mission_restore();
        EXPECT_TRUE(r.boot().ee_ram == before);
        EXPECT_EQ(r.game().messages().size(), messages);
        EXPECT_EQ(r.game().program_swap_copy().size(), 32064u) << "the swap copy stays";
    }
}

// Program 5 under test; every other program already open (state 2), so only program 5 can be
// left closed.
struct ScanCase {
    const char* name;
    std::uint8_t kind;
    std::function<void(CampaignRig&)> setup;
    // 0 is closed, 1 is opened with the new mark, and 3 is opened without it.
    std::uint8_t state_after;
    // Bit 3 (0x8) is set when no entry is left closed other than those of kind 4.
    std::uint32_t block_after;
};

void open_all_but_5(CampaignRig& r) {
    for (std::uint32_t p = 1; p <= 39; ++p) r.boot().write8(kEeProgramStates + p, p == 5 ? 0 : 2);
}
// Writes the condition's row and column for program 5 and sets the record they point to. Both are
// signed: row 1, column -1 gives 13 - 1 = 12, the same byte as row 0, column 12.
void record(CampaignRig& r, std::int8_t row, std::int8_t column) {
    const std::uint32_t entry = kConditions + 7 * 4;
    r.boot().write8(entry + 1, static_cast<std::uint8_t>(column));
    r.boot().write8(entry + 2, static_cast<std::uint8_t>(row));
    r.boot().write8(kRecords + static_cast<std::uint32_t>(13 * row + column), 1);
}
// Slots 0 to 3 follow the kind, column and row, so slot 3 is the entry's last byte.
void requires_stage(CampaignRig& r, int slot, std::uint8_t stage) {
    r.boot().write8(kConditions + 7 * 4 + 3 + static_cast<std::uint32_t>(slot), stage);
}
// Program 5 itself stays uncleared, so the cases that open it also show that its own byte is not
// required.
void clear_all(CampaignRig& r, std::uint8_t value) {
    for (std::uint32_t q = 1; q <= 33; ++q) r.boot().write8(roster_ee::kProgramCleared + q, q == 5 ? 0 : value);
}

TEST(ProgramMissions, ListScan) {
    const auto none = [](CampaignRig&) {};
    const ScanCase cases[] = {
        {"kind 1 with its record", 1, [](CampaignRig& r) { record(r, 2, 3); }, 1, 0x8},
        {"kind 1 row and column are signed", 1, [](CampaignRig& r) { record(r, 1, -1); }, 1, 0x8},
        {"kind 1 without its record", 1, none, 0, 0},
        {"kind 6 opens without the new mark", 6, [](CampaignRig& r) { record(r, 0, 12); }, 3, 0x8},
        {"kind 2, required program cleared", 2,
         [](CampaignRig& r) {
             // The record is set too, so only the required stage decides. Stage 30 leads to
             // program 9, whose cleared byte is then read.
             record(r, 1, 1);
             r.set_program_stage(9, 30);
             r.boot().write8(roster_ee::kProgramCleared + 9, 1);
             requires_stage(r, 0, 30);
         },
         1, 0x8},
        {"kind 2, required program not cleared", 2,
         [](CampaignRig& r) {
             record(r, 1, 1);
             r.set_program_stage(9, 30);
             // The last slot is used, so a scan that looked only at the first ones would open the
             // program wrongly.
             requires_stage(r, 3, 30);
         },
         0, 0},
        {"kind 2, a required stage of no program", 2,
         [](CampaignRig& r) {
             record(r, 1, 1);
             // Stage 99 belongs to no program, so this requirement does not hold the entry back.
             requires_stage(r, 1, 99);
         },
         1, 0x8},
        {"kind 2 still needs its record", 2, none, 0, 0},
        {"kind 3, all others cleared", 3, [](CampaignRig& r) { clear_all(r, 1); }, 1, 0x8},
        {"kind 3 ignores stage 66", 3,
         [](CampaignRig& r) {
             clear_all(r, 1);
             // Program 20 is left uncleared, but its stage 66 exempts it; without that stage it
             // would keep program 5 closed.
             r.boot().write8(roster_ee::kProgramCleared + 20, 0);
             r.set_program_stage(20, 66);
         },
         1, 0x8},
        {"kind 3, one not cleared", 3,
         [](CampaignRig& r) {
             clear_all(r, 1);
             // 33 is the last program clear_all marks, so this shows that the check reaches it.
             r.boot().write8(roster_ee::kProgramCleared + 33, 0);
         },
         0, 0},
        {"kind 4 with bit 4", 4, [](CampaignRig& r) { r.set_block(0x10); }, 1, 0x18},
        {"kind 4 without bit 4 is not counted", 4, none, 0, 0x8},
        {"kind 5 above 4", 5, [](CampaignRig& r) { r.boot().write8(kCount, 5); }, 1, 0x8},
        {"kind 5 at 4", 5, [](CampaignRig& r) { r.boot().write8(kCount, 4); }, 0, 0},
        {"kind 5 count is signed", 5, [](CampaignRig& r) { r.boot().write8(kCount, 0x80); }, 0, 0},
        {"kind 7", 7,
         [](CampaignRig& r) {
             // Bits 5 and 6 are the precondition. Opening adds bit 7, and with nothing left closed
             // bit 3 comes on top: 0x60 + 0x80 + 0x08 = 0xE8.
             r.set_block(0x60);
             clear_all(r, 1);
         },
         1, 0xE8},
        {"kind 7 needs cleared bytes of exactly 1", 7,
         [](CampaignRig& r) {
             r.set_block(0x60);
             clear_all(r, 1);
             // A value of 2 is nonzero but not 1, so program 5 stays closed and bit 3 stays off.
             r.boot().write8(roster_ee::kProgramCleared + 1, 2);
         },
         0, 0x60},
        {"kind 7 needs bits 5 and 6", 7,
         [](CampaignRig& r) {
             r.set_block(0x20);
             clear_all(r, 1);
         },
         0, 0x20},
        {"unknown kind", 9, [](CampaignRig& r) { record(r, 0, 0); }, 0, 0},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        CampaignRig r;
        // Comes before the setup, so a case starts with program 5 as the single closed entry.
        open_all_but_5(r);
        r.boot().write8(kConditions + 7 * 4, c.kind);
        c.setup(r);
        r.game().program_list_scan();
        EXPECT_EQ(r.boot().read8(kEeProgramStates + 5), c.state_after);
        EXPECT_EQ(r.block(), c.block_after);
    }
}

TEST(ProgramMissions, ScanWalksEveryClosedEntry) {
    CampaignRig r;
    // Programs 1 and 39 open on their records; 2 stays closed on kind 4; the rest are already open.
    for (std::uint32_t p = 3; p <= 38; ++p) r.boot().write8(kEeProgramStates + p, 1);
    // Row and column are left at 0, so program 1 depends on the first record byte.
    r.boot().write8(kConditions, 1);
    r.boot().write8(kConditions + 7, 4);
    r.boot().write8(kConditions + 7 * 38, 6);
    r.boot().write8(kConditions + 7 * 38 + 2, 2);  // row 2, column 0
    r.boot().write8(kRecords, 1);
    // Row 2, column 0 of program 39's entry: 13 * 2 + 0 = 26.
    r.boot().write8(kRecords + 26, 1);
    r.game().program_list_scan();
    EXPECT_EQ(r.boot().read8(kEeProgramStates + 1), 1);
    EXPECT_EQ(r.boot().read8(kEeProgramStates + 2), 0);
    EXPECT_EQ(r.boot().read8(kEeProgramStates + 39), 3);
    EXPECT_EQ(r.block(), 0x8u) << "all that stay closed are kind 4";

    r.boot().write8(kEeProgramStates + 39, 0);
    r.boot().write8(kRecords + 26, 0);
    // Clears the bit from the first scan, which could otherwise be mistaken for a result of the
    // second.
    r.set_block(0);
    r.game().program_list_scan();
    EXPECT_EQ(r.block(), 0u) << "program 39 is left closed and counted";
}

}  // namespace
}  // namespace mr
