// The deployment set-up of campaign state 7 and the sortie step: the saved pilot tables back into
// the roster, the rank repair of saves without the victory rank step, the remembered sortie,
// availability and NEW markers, the stage's routes (tidied, restored from the chapter's saved set
// and saved again); at SORTIE the experimental-suit weapon rule, the sortie team bytes and the
// remembered sortie.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/pilot_roster_detail.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/save_data.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace mr {

using namespace roster_ee;
using namespace roster_detail;

namespace {

// Number of done bytes scanned from kMissionDoneBytes, one per mission: byte i belongs to mission
// i + 1.
constexpr std::uint32_t kMissionDoneCount = 13;
// Mask that clears bits 11 to 15 of the team-setup word and keeps the other bits as they were.
constexpr std::uint32_t kTeamSetupKept = 0xFFFF07FF;
// The team-setup bytes after the remembered sortie, copied into the deployment's at each set-up.
constexpr std::uint32_t kRememberedBytes = 30;
// Longest text without its terminator; the buffer below is one byte larger, and snprintf cuts a
// longer message instead of overrunning it.
constexpr std::size_t kMessageLimit = 127;

// The nine story pilots' rank bytes joined with "/".
std::string story_ranks(const FrontEnd& fe) {
    std::string text;
    for (std::uint32_t p = 0; p < kStoryPilots; ++p) {
        if (p != 0) text += '/';
        text += std::to_string(fe.ee.read8(fe.roster_pilot_address(static_cast<std::int32_t>(p))));
    }
    return text;
}

// Compares as bytes, because the roster holds the rank in the first byte of a pilot's record; the
// first mismatch ends the search.
bool ranks_differ(const FrontEnd& fe, std::uint32_t column) {
    for (std::uint32_t p = 0; p < kStoryPilots; ++p)
        if (fe.ee.read8(fe.roster_pilot_address(static_cast<std::int32_t>(p))) !=
            static_cast<std::uint8_t>(scripted_rank(fe.ee, p, column)))
            return true;
    return false;
}

// The rank repair of step 5; returns the next mission L.
std::int32_t repair_ranks(const FrontEnd& fe, std::int32_t m, bool program) {
    EeView ee = fe.ee;
    // In a later round no rank is touched, and the result is the constant 1.
    if (ee.read8(kEeRoundNumber) != 0) return 1;
    // q ends as the highest mission marked done, not the count of them: with only bytes 0 and 4
    // set, q is 5 and next is 6. With no byte set q stays 1, so next is never below 2.
    std::int32_t q = 1;
    for (std::uint32_t i = 0; i < kMissionDoneCount; ++i)
        if (ee.read8(kMissionDoneBytes + i) != 0) q = static_cast<std::int32_t>(i + 1);
    const std::int32_t next = q + 1;
    const bool after_first = after_first_campaign(ee);
    // The save's mission agrees with the done bytes, so the ranks are rewritten only before the
    // first campaign is over and only if one differs. The old ranks are read before the call so
    // that the message can show both.
    if (!program && m == next) {
        if (!after_first && ranks_differ(fe, mission_column(m))) {
            const std::string before = story_ranks(fe);
            fe.apply_mission_ranks(m, 1);
            fe.message("M24D save compatibility: Mission " + std::to_string(m) + " ranks " + before +
                                " -> " + story_ranks(fe) +
                                " (a save from a build without the victory rank step)");
        }
        return m + 1;
    }
    if (!program) {
        // The mission does not follow the done bytes: each pilot whose rank is off is stepped
        // through the preceding column first. For m = 6, c is 5 and c - 1 is 4; for m = 1 or 2, c
        // is held at 1, so c - 1 never drops below column 0.
        const std::uint32_t c = static_cast<std::uint32_t>(std::max(m - 1, 1));
        const std::uint32_t column = mission_column(m);
        for (std::uint32_t p = 0; p < kStoryPilots; ++p) {
            const std::int32_t pilot = static_cast<std::int32_t>(p);
            const std::uint8_t w = static_cast<std::uint8_t>(scripted_rank(ee, p, column));
            if (ee.read8(fe.roster_pilot_address(pilot)) == w) continue;
            // The loadout and item states are refreshed while the pilot holds the rank of column
            // c. The target rank w is written only at the end of the pass; setting it earlier
            // would make these calls run with the new rank.
            fe.set_pilot_rank(pilot, static_cast<std::uint8_t>(scripted_rank(ee, p, c)));
            fe.refresh_pilot_loadout(pilot);
            fe.set_pilot_item_states(pilot, 0);
            // The suit, weapon, shield and supply states are renewed only if column c - 1 also
            // differs from w.
            if (static_cast<std::uint8_t>(scripted_rank(ee, p, c - 1)) != w) {
                fe.new_suit_states(pilot);
                fe.new_weapon_shield_states(pilot);
                fe.new_supply_states(pilot);
            }
            fe.set_pilot_rank(pilot, w);
        }
        return m + 1;
    }
    // Only program mode gets here. If m equals next the ranks stay untouched; otherwise they come
    // from the progress rule after the first campaign, or from column q before it, and all story
    // pilots' item states are then set with mode 1.
    if (m != next) {
        if (after_first) {
            fe.apply_progress_ranks();
        } else {
            for (std::uint32_t p = 0; p < kStoryPilots; ++p)
                fe.set_pilot_rank(static_cast<std::int32_t>(p), static_cast<std::uint8_t>(scripted_rank(
                                                                    ee, p, static_cast<std::uint32_t>(q))));
        }
        for (std::uint32_t p = 0; p < kStoryPilots; ++p)
            fe.set_pilot_item_states(static_cast<std::int32_t>(p), 1);
    }
    return next;
}

// Lists only pilots whose marker byte +8 is set. Byte +0 selects "pilot" or "item", and bytes +1
// to +7 are printed as one run of tab values.
std::string new_marker_log(const FrontEnd& fe) {
    EeView ee = fe.ee;
    std::string entries;
    for (std::uint32_t p = 0; p < kPilots; ++p) {
        const std::uint32_t b = kNewMarkers + kMarkersPerPilot * p;
        if (ee.read8(b + 8) == 0) continue;
        entries += " p" + std::to_string(p) + (ee.read8(b) != 0 ? "(pilot" : "(item") + " tabs ";
        for (std::uint32_t j = 1; j <= 7; ++j) entries += std::to_string(ee.read8(b + j));
        entries += " suits " + std::to_string(ee.read8(kSuitStates + 2 * p)) + "/" +
                   std::to_string(ee.read8(kSuitStates + 2 * p + 1)) + " alt " +
                   std::to_string(alt_flag(ee, fe.roster_pilot_address(static_cast<std::int32_t>(p)))) + ")";
    }
    return entries.empty() ? " none" : entries;
}

std::string three_bytes(EeView ee, std::uint32_t address) {
    return std::to_string(ee.read8(address)) + "/" + std::to_string(ee.read8(address + 1)) + "/" +
           std::to_string(ee.read8(address + 2));
}

// The saved route set of the chapter: 0 for chapters 0 and 1, 1 for chapter 3, -1 otherwise.
std::int32_t route_set_of(const FrontEnd& fe) {
    // Chapters 0 and 1 share set 0, so a save in one replaces the other's; the stage number stored
    // with the set tells whose routes it holds. On -1 the callers neither restore nor save.
    const std::uint32_t chapter = chapter_of_mission(*fe.boot);
    if (chapter <= 1) return 0;
    return chapter == 3 ? 1 : -1;
}

}  // namespace

void FrontEnd::deployment_setup() const {
    // A supplied deployment_setup service replaces the whole set-up: nothing below runs.
    if (auto f = premission_entry(*this, &PremissionServices::deployment_setup)) return (*f)(*this);
    if (game != nullptr && !game->options().campaign_screens)
        game->note_once(
            "FUN_001c80d8 deployment screen objects (FUN_001cc270, FUN_001c89c8, FUN_001e7e78, FUN_001c84f0, "
            "FUN_001dbc18, FUN_001e31b0, FUN_001c7f70 target text) not built");
    // Runs before the rank repair, which reads and changes the roster these tables are stored
    // into.
    prepare_sortie_tables();
    ee.write32(kTeamSetupWord, ee.read32(kTeamSetupWord) & kTeamSetupKept);
    ee.write16(scene_ee::kQuickFadeClearA, 0);
    ee.write16(scene_ee::kQuickFadeClearB, 0);

    const std::int32_t m = ee.read8(kEeMissionNumber);
    const bool program = program_mode(ee);
    const std::int32_t next = repair_ranks(*this, m, program);

    // One index serves two purposes: a pilot number for the availability refresh and a byte offset
    // into the remembered sortie. Program mode refreshes but leaves the sortie bytes alone.
    for (std::uint32_t i = 0; i < kRememberedBytes; ++i) {
        refresh_pilot_availability(static_cast<std::int32_t>(i), 1);
        if (!program) ee.write8(kSortieSlots + i, ee.read8(kRememberedSortie + i));
    }
    // Must follow the copy above, since it checks the slots just restored: a remembered pilot who
    // is no longer available leaves the slot empty. Slots already empty are skipped so that the
    // marker is not taken for a pilot number.
    for (std::uint32_t s = 0; s < kSortieSlotCount; ++s) {
        const std::uint8_t q = ee.read8(kSortieSlots + s);
        if (q != kEmptySlot && !refresh_pilot_availability(q, 0)) ee.write8(kSortieSlots + s, kEmptySlot);
    }
    apply_progress_ranks();
    // The only use of next besides the log line: round 0 in program mode.
    if (ee.read8(kEeRoundNumber) == 0 && program) mission_pilot_availability(next);
    // Markers are set once ranks and availability are final, and the message after them reads the
    // result.
    for (std::uint32_t p = 0; p < kPilots; ++p) mark_new_items(static_cast<std::int32_t>(p));
    message("team setup NEW markers (mission " + std::to_string(m) + ", next " +
                           std::to_string(next) + "):" + new_marker_log(*this));

    // The stage's own routes are loaded and tidied first, so that a matching saved set can then
    // replace them whole.
    clamp_stage_routes();
    const std::int32_t set = route_set_of(*this);
    if (set >= 0) {
        const std::uint32_t saved =
            route_ee::kSavedSets + route_ee::kSavedSetSize * static_cast<std::uint32_t>(set);
        // Despite its name, kSavedMission is matched against the stage number, which is what
        // save_route_tables writes there. A set from another stage is ignored.
        if (ee.read16(saved + route_ee::kSavedMission) == ee.read16(kEeStageNumber)) {
            for (std::uint32_t k = 0; k < route_ee::kPointsSize; ++k)
                ee.write8(route_ee::kPoints + k, ee.read8(saved + k));
            for (std::uint32_t k = 0; k < route_ee::kHeadersSize; ++k)
                ee.write8(route_ee::kHeaders + k, ee.read8(saved + route_ee::kPointsSize + k));
        }
    }
    // After a restore this writes the same routes back; otherwise the chapter's set now takes this
    // stage's routes and number, so the next set-up of the stage finds them.
    save_route_tables();
    message("deployment: slots " + three_bytes(ee, kSortieSlots) + ", suits " +
                           three_bytes(ee, kSuit) + ", available " + three_bytes(ee, kAvailability) +
                           " (FUN_001c80d8)");
}

void FrontEnd::prepare_sortie_tables() const {
    store_pilot_tables();
    // A melee byte above 5 is replaced by the pilot's own band value.
    for (std::uint32_t p = 0; p < kPilots; ++p)
        if (ee.read8(kMelee + p) > 5)
            ee.write8(kMelee + p, pilot_band_byte(static_cast<std::int32_t>(p), kBandMelee));
    // The lowest bit of each of the three low hex digits closes one slot: 0x0101 empties slots 0
    // and 2 and leaves slot 1.
    const std::uint16_t word = stage_sortie_word();
    if ((word & 0x1) != 0) ee.write8(kSortieSlots + 0, kEmptySlot);
    if ((word & 0x10) != 0) ee.write8(kSortieSlots + 1, kEmptySlot);
    if ((word & 0x100) != 0) ee.write8(kSortieSlots + 2, kEmptySlot);
}

void FrontEnd::clamp_stage_routes() const {
    using namespace route_ee;
    stage_unit_data_load(ee.read16(kEeStageNumber));
    const std::uint16_t c = stage_sortie_word();
    const std::uint32_t map = ee.read32(kMapHeaderWord);
    const std::int32_t width = static_cast<std::int16_t>(ee.read16(map + 12));
    const std::int32_t depth = static_cast<std::int16_t>(ee.read16(map + 14));
    // Limits a coordinate to 15 through 10 * tiles - 16, so 20 tiles give 15 to 184. The upper
    // limit is applied last and wins on a tiny map: 3 tiles give 14.
    const auto clamp = [](std::int32_t v, std::int32_t tiles) {
        return std::min(std::max(v, 15), 10 * tiles - 16);
    };
    for (std::uint32_t k = 0; k < 4; ++k) {
        // Each route has its own hex digit in the word, and a digit whose low three bits are all
        // set skips it: 0x0070 skips route 1.
        if (((c >> (4 * k)) & 7) == 7) continue;
        const std::uint32_t header = kHeaders + kHeaderSize * k;
        const std::uint32_t points = ee.read32(header);
        const std::int32_t count = static_cast<std::int16_t>(ee.read16(header + kHeaderCount));
        // Index of the latest point seen with each marker, -1 for none yet.
        std::array<std::int32_t, kNoMarker> last{-1, -1, -1, -1, -1};
        for (std::int32_t j = 0; j < count; ++j) {
            const std::uint32_t point = points + kPointSize * static_cast<std::uint32_t>(j);
            ee.write16(point + kPointX, clamp(static_cast<std::int16_t>(ee.read16(point + kPointX)), width));
            ee.write16(point + kPointZ, clamp(static_cast<std::int16_t>(ee.read16(point + kPointZ)), depth));
            // Clears the four bytes at +10, then keeps only the two lowest flag bits.
            ee.fill(point + 10, 4, 0);
            ee.write16(point + kPointFlags, ee.read16(point + kPointFlags) & 3);
            const std::uint8_t t = ee.read8(point + kPointMarker);
            if (t >= kNoMarker) continue;
            // A marker may stand on one point per route, and the last one wins: if points 2 and 6
            // both carry marker 1, point 2 loses it when 6 is reached.
            if (last[t] >= 0)
                ee.write8(points + kPointSize * static_cast<std::uint32_t>(last[t]) + kPointMarker,
                          kNoMarker);
            last[t] = j;
        }
    }
}

// Stores points, then headers, then the stage number, the layout deployment_setup restores from.
// Returns the set written, or -1 with nothing written when the chapter has none.
std::int32_t FrontEnd::save_route_tables() const {
    const std::int32_t set = route_set_of(*this);
    if (set < 0) return -1;
    const std::uint32_t saved =
        route_ee::kSavedSets + route_ee::kSavedSetSize * static_cast<std::uint32_t>(set);
    for (std::uint32_t k = 0; k < route_ee::kPointsSize; ++k)
        ee.write8(saved + k, ee.read8(route_ee::kPoints + k));
    for (std::uint32_t k = 0; k < route_ee::kHeadersSize; ++k)
        ee.write8(saved + route_ee::kPointsSize + k, ee.read8(route_ee::kHeaders + k));
    ee.write16(saved + route_ee::kSavedMission, ee.read16(kEeStageNumber));
    return set;
}

// Updates only the slot bytes; the rest of the remembered block that deployment_setup copies back
// is not changed here.
void FrontEnd::remember_sortie() const {
    if (program_mode(ee)) return;
    for (std::uint32_t s = 0; s < kSortieSlotCount; ++s)
        ee.write8(kRememberedSortie + s, ee.read8(kSortieSlots + s));
}

void FrontEnd::fix_experimental_sortie() const {
    for (std::uint32_t s = 0; s < kSortieSlotCount; ++s) {
        const std::uint8_t q = ee.read8(kSortieSlots + s);
        // Skips a slot without a valid pilot, since q indexes the weapon table below.
        if (q >= kPilots) continue;
        const std::int32_t suit = sortie_suit(static_cast<std::int32_t>(s));
        if (suit != 28 && suit != 29 && suit != 31) continue;
        const std::uint8_t weapon = ee.read8(kWeapon + q);
        // Either cannon is accepted on any of the three suits; only another weapon is replaced.
        // Suit 29 with weapon 7 gets 26, while suit 29 with weapon 25 keeps it.
        if (weapon == 25 || weapon == 26) continue;
        const std::uint8_t cannon = suit == 29 ? 26 : 25;
        ee.write8(kWeapon + q, cannon);
        char text[kMessageLimit + 1];
        std::snprintf(
            text, sizeof text,
            "experimental: sortie slot %u pilot %u suit %02X cannot carry weapon %02X: its own cannon %02X "
            "instead",
            static_cast<unsigned>(s), static_cast<unsigned>(q), static_cast<unsigned>(suit),
            static_cast<unsigned>(weapon), static_cast<unsigned>(cannon));
        message(text);
    }
    // These follow the loop so that they work from the corrected weapon bytes; the sortie and the
    // routes are then saved for the next set-up.
    load_pilot_tables();
    write_sortie_team();
    premission_pilot_suits();
    remember_sortie();
    save_route_tables();
}

}  // namespace mr
