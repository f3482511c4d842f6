// The story progress after a won story mission of the first round: the roster's ranks and
// availability for the next mission, the NEW markers of the TEAM SETUP screens and the notices of
// the next briefing, reported in one message line. The rules themselves are the pre-mission
// screens'; this orders the calls and reports what changed.
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/title.hpp"

#include <string>

namespace mr {

namespace {

constexpr std::uint32_t kEeBriefingNotices = campaign_ee::kNoticeFlags;  // u16
constexpr std::uint16_t kNoticeNewPilot = 0x2;
constexpr std::uint16_t kNoticeSupplies = 0x4;
constexpr std::uint16_t kNoticeNewSuit = 0x8;
// NEW markers of roster slot n: 9 bytes at + 9n; j = 0 pilot, 1 suit, 2..7 weapons, shields and
// options of the two sets, 8 any of them.
constexpr std::uint32_t kMarkersPerSlot = 9;
constexpr std::uint32_t kRosterSlots = 30;
constexpr std::uint32_t kRankedPilots = 9;
constexpr std::uint32_t kPilotRecordSize = 2244;

// The rank bytes of pilots 0..8 joined with "/".
std::string ranks(const BootImage& b, std::uint32_t roster) {
    std::string text;
    for (std::uint32_t p = 0; p < kRankedPilots; ++p) {
        if (p != 0) text += '/';
        text += std::to_string(b.read8(roster + kPilotRecordSize * p));
    }
    return text;
}

bool new_pilot_after(std::uint32_t mission) {
    return mission == 2 || mission == 4 || mission == 6 || mission == 9;
}

}  // namespace

void Game::story_progress() {
    BootImage& b = *boot_;
    const FrontEnd fe = FrontEnd::over(b, this);
    b.write16(kEeBriefingNotices, 0);
    const std::uint32_t won = b.read8(kEeMissionNumber);

    const std::uint32_t roster = fe.roster_base();
    const std::string before = ranks(b, roster);
    fe.refresh_roster_availability(static_cast<std::int32_t>(won + 1), 1);
    const std::string after = ranks(b, roster);
    for (std::uint32_t n = 0; n < kRosterSlots; ++n) fe.mark_new_items(static_cast<std::int32_t>(n));

    std::uint16_t notices = new_pilot_after(won) ? kNoticeNewPilot : 0;
    std::string items;
    for (std::uint32_t n = 0; n < kRosterSlots; ++n) {
        const std::uint32_t slot = kEeNewMarkers + kMarkersPerSlot * n;
        if (b.read8(slot + 1) == 1) notices |= kNoticeNewSuit;
        for (std::uint32_t j = 2; j <= 7; ++j)
            if (b.read8(slot + j) == 1) notices |= kNoticeSupplies;
        if (b.read8(slot + 8) == 0) continue;
        items += " p" + std::to_string(n) + ":";
        for (std::uint32_t j = 0; j < 8; ++j) items += b.read8(slot + j) != 0 ? '1' : '0';
    }
    if (items.empty()) items = " none";
    b.write16(kEeBriefingNotices, notices);

    std::string line = "story progress (FUN_001ee938): mission " + std::to_string(won) +
                       " won; ranks of mission " + std::to_string(won + 1) + ": " + before + " -> " + after +
                       "; new items (pilot: avail/suit/wpn0/shd0/opt0/wpn1/shd1/opt1)" + items +
                       "; notices " + std::to_string(notices);
    if (notices & kNoticeNewPilot) line += " [New pilot assigned.]";
    if (notices & kNoticeSupplies) line += " [Supplies delivered.]";
    if (notices & kNoticeNewSuit) line += " [New VF assigned.]";
    add_message(std::move(line));
}

}  // namespace mr
