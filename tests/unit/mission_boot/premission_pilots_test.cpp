// The pre-mission pilots and suits: the sortie bytes, the suit substitutions, the record bytes and
// the line.
#include "game/frontend/game.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/mission/boot/premission_pilots.hpp"
#include "tests/support/front_end_machine.hpp"

#include <gtest/gtest.h>

namespace {

namespace p = mr::pilot_ee;

// Sets up the chain the function follows: a sortie slot names a pilot index, the index leads to a
// campaign number and a suit, and the number selects one of 30 record bytes. The tests then read
// the sortie bytes, the record bytes and the last log line.
struct PilotRig {
    mr::test::FrontEndGame game;
    mr::BootImage& b() { return game.boot(); }
    const std::vector<std::string>& lines() { return game.game->boot_log().lines; }
    void slot(std::uint32_t v, std::uint8_t pilot_index) { b().write8(mr::msgee::kSortiePilot + v, pilot_index); }
    // Campaign numbers are halfwords, hence the factor 2, while suits are single bytes; both are
    // addressed by pilot index.
    void pilot(std::uint8_t index, std::uint16_t number, std::uint8_t suit) {
        b().write16(mr::roster_ee::kPilotCampaignIndex + 2 * index, number);
        b().write8(mr::roster_ee::kSuit + index, suit);
    }
};

// An empty slot gives 255 for both pilot and suit. The record bytes are filled with 0x21, a value
// in state 2, so a byte touched by mistake would turn into 0x31.
TEST(PremissionPilots, ThreeEmptySlotsGive255Everywhere) {
    PilotRig rig;
    for (std::uint32_t v = 0; v < 3; ++v) rig.slot(v, 0xFF);
    for (std::uint32_t n = 0; n < 30; ++n) rig.b().write8(mr::roster_ee::kPilotCampaignBytes + n, 0x21);
    mr::premission_pilot_suits(rig.b());
    for (std::uint32_t v = 0; v < 3; ++v) {
        EXPECT_EQ(rig.b().read8(p::kSortiePilots + v), 255);
        EXPECT_EQ(rig.b().read8(p::kSortieSuits + v), 255);
    }
    for (std::uint32_t n = 0; n < 30; ++n) EXPECT_EQ(rig.b().read8(mr::roster_ee::kPilotCampaignBytes + n), 0x21) << n;
    ASSERT_FALSE(rig.lines().empty());
    EXPECT_EQ(rig.lines().back(), "pre-mission: pilots 255/255/255, suits 255/255/255 (FUN_001cb5c8)");
}

// A substitution needs both the right pilot index and the right suit: index 20 with suit 23
// becomes 30, but index 20 with suit 24 and index 19 with suit 23 stay as they are.
TEST(PremissionPilots, SuitSubstitutionsOnlyForTheirPilotIndexes) {
    struct Case {
        std::uint8_t index, suit, written;
    };
    const Case cases[] = {{20, 23, 30}, {19, 28, 31}, {18, 26, 32}, {20, 24, 24}, {19, 23, 23},
                          {18, 23, 23}, {17, 26, 26}, {3, 28, 28}};
    for (const Case& c : cases) {
        PilotRig rig;
        rig.slot(0, 0xFF);
        rig.slot(1, c.index);
        rig.slot(2, 0xFF);
        rig.pilot(c.index, 7, c.suit);
        mr::premission_pilot_suits(rig.b());
        EXPECT_EQ(rig.b().read8(p::kSortieSuits + 1), c.written) << int(c.index) << " " << int(c.suit);
        // The output holds the campaign number 7, not the pilot index that the slot was given.
        EXPECT_EQ(rig.b().read8(p::kSortiePilots + 1), 7);
    }
}

// The high four bits of a record byte are its state and the low four are kept: 0x2F becomes 0x3F,
// while states 0, 1 and 3 do not change.
TEST(PremissionPilots, RecordBytesOfStateTwoMoveToStateThree) {
    struct Case {
        std::uint8_t before, after;
    };
    for (const Case c : {Case{0x25, 0x35}, Case{0x20, 0x30}, Case{0x2F, 0x3F}, Case{0x15, 0x15}, Case{0x35, 0x35},
                         Case{0x00, 0x00}}) {
        PilotRig rig;
        rig.slot(0, 4);
        rig.slot(1, 0xFF);
        rig.slot(2, 5);
        rig.pilot(4, 12, 1);
        // Number 29 is the last of the 30 record bytes, so this covers the upper end of the range.
        rig.pilot(5, 29, 2);
        rig.b().write8(mr::roster_ee::kPilotCampaignBytes + 12, c.before);
        rig.b().write8(mr::roster_ee::kPilotCampaignBytes + 29, c.before);
        rig.b().write8(mr::roster_ee::kPilotCampaignBytes + 13, 0x25);  // not a sortie pilot's
        mr::premission_pilot_suits(rig.b());
        EXPECT_EQ(rig.b().read8(mr::roster_ee::kPilotCampaignBytes + 12), c.after) << std::hex << int(c.before);
        EXPECT_EQ(rig.b().read8(mr::roster_ee::kPilotCampaignBytes + 29), c.after) << std::hex << int(c.before);
        EXPECT_EQ(rig.b().read8(mr::roster_ee::kPilotCampaignBytes + 13), 0x25);
        EXPECT_EQ(rig.lines().back(), "pre-mission: pilots 12/255/29, suits 1/255/2 (FUN_001cb5c8)");
    }
}

TEST(PremissionPilots, PilotNumbersOutsideTheRecordsChangeNoByte) {
    // 0xFFFF is no pilot; 30, 300 and negative numbers lie outside the 30 record bytes.
    for (const std::uint16_t number : {std::uint16_t{0xFFFF}, std::uint16_t{30}, std::uint16_t{300},
                                       std::uint16_t{0xFFFE}, std::uint16_t{0x8000}}) {
        PilotRig rig;
        rig.slot(0, 2);
        rig.slot(1, 0xFF);
        rig.slot(2, 0xFF);
        // The number is read as signed 16 bits: 0x8000 means -32768 and 0xFFFE means -2, both
        // below the first record.
        rig.pilot(2, number, 20);
        // The bytes that the numbers 0x8000, 0xFFFE, 30 and 300 would address, in state 2.
        for (const std::int32_t n : {-32768, -2, 30, 300})
            rig.b().write8(mr::roster_ee::kPilotCampaignBytes + static_cast<std::uint32_t>(n), 0x24);
        mr::premission_pilot_suits(rig.b());
        // The sortie byte keeps the low eight bits of the number even when it is out of range: 300
        // is 0x12C and gives 0x2C. The suit is written as usual.
        EXPECT_EQ(rig.b().read8(p::kSortiePilots), number & 0xFF) << number;
        EXPECT_EQ(rig.b().read8(p::kSortieSuits), 20) << number;
        // The cast wraps a negative number, so the sum lands below the start of the records. A
        // missing range check would turn one of these bytes from 0x24 into 0x34.
        for (const std::int32_t n : {-32768, -2, 30, 300})
            EXPECT_EQ(rig.b().read8(mr::roster_ee::kPilotCampaignBytes + static_cast<std::uint32_t>(n)), 0x24) << number << " " << n;
    }
}

}  // namespace
