// Loss statistics of the squad AI in "ai.stats": player members lost per squad (member 0 apart,
// which also raises the squad's voice request), and enemy members lost, credited to the player
// squad that last hit them and split by how well that squad knew them.
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/detection/detection_view.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace mr {

namespace lstats {

constexpr std::size_t kStatsRegion = squad_view::region_index("ai.stats");
static_assert(kStatsRegion < world_ee::kAiRegions.size());

// Offsets in "ai.stats"; rows of 36 bytes per player squad.
constexpr std::size_t kRowSize = 36;
// Offsets within a squad's row: squad 2 starts at byte 72, so its known_by 2 count lies at 88.
constexpr std::size_t kKnownCloseRow = 16;  // s16: known_by 2
constexpr std::size_t kKnownRow = 18;       // s16: known_by 1
constexpr std::size_t kUnknownRow = 20;     // s16: known_by 0
constexpr std::size_t kLeaderLosses = 34;   // u8
constexpr std::size_t kMemberLosses = 35;   // u8
// This and the next two are offsets from the start of the block, not of a row. Bytes 8 and 14 fall
// inside squad 0's row but clear of the counters used there; 124 lies past the three rows, which
// end at 108.
constexpr std::size_t kSpecialWord = 8;     // s16
constexpr std::size_t kPlayerLossWord = 14;  // s16
constexpr std::size_t kOtherLosses = 124;    // s16
constexpr std::uint32_t kLeaderLostRequest = 0x4000;

constexpr int kPlayerSquads = 3;
constexpr int kFirstEnemyGroup = 8;

// Checks the whole field, so a 2-byte access at the last byte throws rather than running over the
// end.
std::uint8_t* at(std::vector<std::uint8_t>& block, std::size_t offset, std::size_t size) {
    if (offset + size > block.size()) throw std::runtime_error("squad-AI sensor block index out of range");
    return block.data() + offset;
}
// An unsigned byte: a count of 255 wraps to 0.
void add8(std::vector<std::uint8_t>& block, std::size_t offset) { ++*at(block, offset, 1); }
void put16(std::vector<std::uint8_t>& block, std::size_t offset, std::int16_t v) {
    std::memcpy(at(block, offset, 2), &v, 2);
}
// Goes through memcpy because the block is plain bytes, with no promise of alignment for an s16.
void add16(std::vector<std::uint8_t>& block, std::size_t offset) {
    std::int16_t v;
    std::memcpy(&v, at(block, offset, 2), 2);
    put16(block, offset, static_cast<std::int16_t>(v + 1));
}

}  // namespace lstats

// Counts whatever is marked lost at the moment of the call. An enemy is passed over once its
// kLossCounted is set, but player members have no such test; nothing here writes the status or
// that mark, so how often a loss counts depends on how long its status stays at kStatusLost.
void MissionSystems::update_ai_stats() {
    using namespace squad_member;
    std::vector<std::uint8_t>& stats = world->ai_regions[lstats::kStatsRegion].bytes;
    // A mission with fewer groups than player squads counts the squads it has.
    const int squads = std::min(lstats::kPlayerSquads, static_cast<int>(world->squad_ai.size()));
    for (int b = 0; b < squads; ++b) {
        SquadAiRecord& r = world->squad_ai.at(static_cast<std::size_t>(b)).record;
        for (int m = 0; m < 3; ++m) {
            const SquadMember mb{&r, static_cast<std::size_t>(m) * SquadAiRecord::kMemberSize};
            if (mb.u8(kStatus) != kStatusLost) continue;
            const std::size_t row = static_cast<std::size_t>(b) * lstats::kRowSize;
            if (m == 0) {
                lstats::add8(stats, row + lstats::kLeaderLosses);
                // The same bit that radio_voices reads as kLeaderLostBit; it is or-ed in so that
                // the squad's other requests survive.
                r.set<std::uint32_t>(squad_group::kGroupFlags,
                                     r.get<std::uint32_t>(squad_group::kGroupFlags) | lstats::kLeaderLostRequest);
            } else {
                lstats::add8(stats, row + lstats::kMemberLosses);
            }
            // Any player loss, of member 0 or another, sets this word back to 0.
            lstats::put16(stats, lstats::kPlayerLossWord, 0);
        }
    }
    for (int g = lstats::kFirstEnemyGroup; g < world->group_count; ++g) {
        SquadAiRecord& r = world->squad_ai.at(static_cast<std::size_t>(g)).record;
        for (int m = 0; m < 3; ++m) {
            const SquadMember mb{&r, static_cast<std::size_t>(m) * SquadAiRecord::kMemberSize};
            if (mb.u8(kStatus) != kStatusLost || mb.u8(kLossCounted) != 0) continue;
            // Read as signed, so a negative group falls through to the last branch. Squads 0..2
            // are credited in their own rows, 3..6 go to the shared count, and everything else is
            // examined by attack kind.
            const std::int32_t k = mb.s8(kLastAttackerGroup);
            if (k >= 0 && k < lstats::kPlayerSquads) {
                const std::size_t row = static_cast<std::size_t>(k) * lstats::kRowSize;
                // One byte per player squad, picked by the attacker's number; a value above 2 adds
                // to no count.
                switch (mb.u8(kKnownBy + static_cast<std::size_t>(k))) {
                    case 0:
                        lstats::add16(stats, row + lstats::kUnknownRow);
                        break;
                    case 1:
                        lstats::add16(stats, row + lstats::kKnownRow);
                        break;
                    case 2:
                        lstats::add16(stats, row + lstats::kKnownCloseRow);
                        break;
                    default:
                        break;
                }
            } else if (k >= lstats::kPlayerSquads && k <= 6) {
                lstats::add16(stats, lstats::kOtherLosses);
            } else {
                const std::uint8_t kind = mb.u8(kAttackKind);
                // Kinds 12 and 13 also zero the special word, but the loss still goes into the
                // shared count like any other.
                if (kind == 12 || kind == 13) lstats::put16(stats, lstats::kSpecialWord, 0);
                lstats::add16(stats, lstats::kOtherLosses);
            }
        }
    }
}

void squad_update_stats(SquadSystems& sq) { MissionSystems(*sq.sim).update_ai_stats(); }

}  // namespace mr
