/*
 * Turns three roster numbers into the pilot, suit and record bytes of a sortie, one slot at a
 * time. The roster number indexes both the campaign index and the suit, while the campaign index
 * picks the record byte. The closing log line reads the six bytes back from EE RAM, so it shows
 * what was stored.
 */
#include "game/mission/boot/premission_pilots.hpp"
#include "game/frontend/pilot_roster.hpp"

#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"

#include <string>

namespace mr {

namespace {

// The three suit substitutions: pilot index, suit code read, suit code written.
struct SuitSubstitution {
    std::uint32_t pilot, read, written;
};
constexpr SuitSubstitution kSuitSubstitutions[] = {{20, 23, 30}, {19, 28, 31}, {18, 26, 32}};

}  // namespace

void premission_pilot_suits(BootImage& boot) {
    for (std::uint32_t v = 0; v < 3; ++v) {
        const std::uint32_t c = boot.read8(msgee::kSortiePilot + v);
        // An empty slot keeps these defaults and stores 0xFF in both bytes.
        std::uint32_t pilot = 0xFFFF, suit = pilot_ee::kEmptySlot;
        if (c != pilot_ee::kEmptySlot) {
            pilot = boot.read16(roster_ee::kPilotCampaignIndex + 2 * c);
            suit = boot.read8(roster_ee::kSuit + c);
            // The match is on the roster number, not the campaign index: 20 with suit 23 stores
            // 30.
            for (const SuitSubstitution& s : kSuitSubstitutions)
                if (s.pilot == c && s.read == suit) suit = s.written;
        }
        boot.write8(pilot_ee::kSortiePilots + v, pilot & 0xFF);
        boot.write8(pilot_ee::kSortieSuits + v, suit);
        // As a signed number, 0x8000 and above turn negative and fail the range test.
        const auto n = static_cast<std::int16_t>(pilot);
        if (pilot != 0xFFFF && n >= 0 && n < pilot_ee::kRecordCount) {
            const std::uint32_t record = roster_ee::kPilotCampaignBytes + static_cast<std::uint32_t>(n);
            const std::uint32_t b = boot.read8(record);
            // Only the high nibble changes: 0x25 becomes 0x35, which a second call leaves alone.
            if ((b & 0xF0) == 0x20) boot.write8(record, (b & 0x0F) | 0x30);
        }
    }
    const auto byte = [&boot](std::uint32_t a) { return std::to_string(boot.read8(a)); };
    boot_log_line(boot, "pre-mission: pilots " + byte(pilot_ee::kSortiePilots) + "/" +
                            byte(pilot_ee::kSortiePilots + 1) + "/" + byte(pilot_ee::kSortiePilots + 2) + ", suits " +
                            byte(pilot_ee::kSortieSuits) + "/" + byte(pilot_ee::kSortieSuits + 1) + "/" +
                            byte(pilot_ee::kSortieSuits + 2) + " (FUN_001cb5c8)");
}

}  // namespace mr
