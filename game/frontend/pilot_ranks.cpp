// Pilot ranks, availability and NEW markers: setting a rank (band, states and loadout follow), the
// item state bytes that remember what each pilot has seen, the passes that mark newly offered
// suits, weapons, shields and supplies, the NEW-marker bytes of TEAM SETUP, the scripted ranks of a
// mission and the campaign, and which pilots are available.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/pilot_roster_detail.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/save_data.hpp"

namespace mr {

using namespace roster_ee;
using namespace roster_detail;

namespace {

// Keeps one state byte per pilot, half and item: 0 not yet offered, 1 known, 2 new. A rank selects
// up to two bands of a pilot's record, one per half, and set_pilot_rank clears the states of a
// half whose band changes. The new_* passes then compare each band with its preceding one and mark
// what was added, and mark_new_items condenses the states into a few marker bytes. The order
// matters: availability comes before the passes, which skip unavailable pilots, and the rank comes
// before them too, since it decides the bands. All of this state lives in EE memory.
constexpr std::uint32_t kSupplyStates[3] = {kSupplyStates0, kSupplyStates1, kSupplyStates2};
constexpr std::uint32_t kWeaponStride = 2 * kWeapons;  // 54
constexpr std::uint32_t kShieldStride = 2 * kShields;  // 34
// 50 entries of 2 halves each.
constexpr std::uint32_t kSupplyStride = 100;
constexpr std::uint8_t kStateNew = 2;
constexpr std::uint32_t kUnlockStoryPilots = 0x80;
constexpr std::uint32_t kUnlockLatePilots = 0x2000;

// The two halves of an item lie side by side: pilot 1, weapon 3, half 1 is at 54 + 6 + 1 = 61 from
// the base.
std::uint32_t weapon_state(std::uint32_t p, std::uint32_t j, std::uint32_t h) {
    return kWeaponStates + kWeaponStride * p + 2 * j + h;
}
std::uint32_t shield_state(std::uint32_t p, std::uint32_t j, std::uint32_t h) {
    return kShieldStates + kShieldStride * p + 2 * j + h;
}
// k picks one of three separate tables, each laid out by pilot, entry and half: pilot 2, entry 5,
// half 1 is at 200 + 10 + 1 = 211.
std::uint32_t supply_state(std::uint32_t k, std::uint32_t p, std::uint32_t n, std::uint32_t h) {
    return kSupplyStates[k] + kSupplyStride * p + 2 * n + h;
}
std::uint32_t suit_state(std::uint32_t p, std::uint32_t h) { return kSuitStates + 2 * p + h; }

// The band's suit, or -1 for no band.
std::int32_t band_suit(EeView ee, std::uint32_t record, std::uint8_t band) {
    return band == kNoBand ? -1 : band_byte(ee, record, band, kBandSuit);
}

bool first_round(EeView ee) { return ee.read8(kEeRoundNumber) == 0; }

std::uint8_t campaign_byte(EeView ee, std::uint32_t p) { return ee.read8(campaign_byte_address(ee, p)); }

// A newly offered element's state: known stays known, else new when the pilot sees it first.
std::uint8_t offered_state(std::uint8_t state, bool first) { return state != 0 ? 1 : first ? kStateNew : 1; }

}  // namespace

// Goes through an index table because a pilot's campaign byte need not sit at the pilot's own
// number. The index is a signed halfword.
std::uint32_t roster_detail::campaign_byte_address(EeView ee, std::uint32_t p) {
    const std::int16_t index = static_cast<std::int16_t>(ee.read16(kPilotCampaignIndex + 2 * p));
    return kPilotCampaignBytes + static_cast<std::uint32_t>(index);
}

// A pilot's row is 30 bytes, 15 halfword columns, so pilot 2, column 3 is read at 60 + 6 = 66.
std::int16_t roster_detail::scripted_rank(EeView ee, std::uint32_t p, std::uint32_t column) {
    return static_cast<std::int16_t>(ee.read16(kScriptedRanks + 30 * p + 2 * column));
}

bool roster_detail::program_mode(EeView ee) { return ee.read16(kProgramMode) != 0; }

bool roster_detail::after_first_campaign(EeView ee) {
    return (ee.read8(kEeCampaignBlock) & 0x2) != 0;  // bit 1 of the campaign byte
}

// Missions 0 and 1 share column 0; after that the column is one less than the mission, so mission
// 5 uses column 4.
std::uint32_t roster_detail::mission_column(std::int32_t mission) {
    return mission < 2 ? 0 : static_cast<std::uint32_t>(mission - 1);
}

// Matches the bands before and after writing the rank and resets just what differs, so a rank
// change within the same bands keeps the item states and the loadout.
void FrontEnd::set_pilot_rank(std::int32_t p, std::uint8_t rank) const {
    const std::uint32_t record = roster_pilot_address(p);
    std::uint8_t first = kNoBand, second = kNoBand;
    match_bands(ee, record, first, second);
    // The index is first brought in line with the old rank, so the comparison at the end reflects
    // the rank change and not an outdated index. The second band is used when the alternative flag
    // is set and such a band exists, else the first.
    set_band_index(ee, record, alt_flag(ee, record) != 0 && second != kNoBand ? second : first);
    const std::int32_t first_suit = band_suit(ee, record, first), second_suit = band_suit(ee, record, second);
    const std::uint32_t noted = band_index(ee, record);

    // match_bands works from the record, so the old bands and suits must be read before this
    // write.
    ee.write8(record, rank);
    std::uint8_t new_first = kNoBand, new_second = kNoBand;
    match_bands(ee, record, new_first, new_second);
    const std::uint32_t u = static_cast<std::uint32_t>(p);
    // The suit state follows the suit, not the band: moving to another band with the same suit
    // keeps it, while the weapon, shield and supply states below are cleared.
    if (band_suit(ee, record, new_first) != first_suit) ee.write8(suit_state(u, 0), 0);
    if (band_suit(ee, record, new_second) != second_suit) ee.write8(suit_state(u, 1), 0);
    if (new_first != first) clear_band_item_states(p, 0, 0);
    if (new_second != second) clear_band_item_states(p, 1, 1);
    set_band_index(ee, record, alt_flag(ee, record) != 0 && new_second != kNoBand ? new_second : new_first);
    if (band_index(ee, record) != noted) refresh_pilot_loadout(p);
}

void FrontEnd::clear_band_item_states(std::int32_t p, std::int32_t half, std::uint32_t flag) const {
    const std::uint32_t u = static_cast<std::uint32_t>(p), h = static_cast<std::uint32_t>(half);
    for (std::uint32_t j = 0; j < kWeapons; ++j) ee.write8(weapon_state(u, j, h), 0);
    for (std::uint32_t j = 0; j < kShields; ++j) ee.write8(shield_state(u, j, h), 0);
    for (std::uint32_t k = 0; k < 3; ++k)
        for (std::uint32_t n = 0; n < kSupplyEntries; ++n) ee.write8(supply_state(k, u, n, h), 0);
    // The supply list belongs to the half in use, so it is emptied when the cleared half is the
    // one the alternative flag selects.
    if (alt_flag(ee, roster_pilot_address(p)) == flag) empty_supply_list(ee, p);
}

// Writes both halves regardless of the pilot's bands, and leaves the supply list untouched.
void FrontEnd::set_pilot_item_states(std::int32_t p, std::uint8_t value) const {
    const std::uint32_t u = static_cast<std::uint32_t>(p);
    for (std::uint32_t h = 0; h < 2; ++h) {
        ee.write8(suit_state(u, h), value);
        for (std::uint32_t j = 0; j < kWeapons; ++j) ee.write8(weapon_state(u, j, h), value);
        for (std::uint32_t j = 0; j < kShields; ++j) ee.write8(shield_state(u, j, h), value);
        for (std::uint32_t k = 0; k < 3; ++k)
            for (std::uint32_t n = 0; n < kSupplyEntries; ++n) ee.write8(supply_state(k, u, n, h), value);
    }
}

// The first round tests the low four bits for zero; later rounds need the high four bits to be
// exactly 2. So 0x21 is a first sight in a later round but not in the first.
bool FrontEnd::first_sight(std::int32_t p) const {
    const std::uint8_t v = campaign_byte(ee, static_cast<std::uint32_t>(p));
    return first_round(ee) ? (v & 0x0F) == 0 : (v & 0xF0) == 0x20;
}

namespace {

// Runs `mark` (record, half, band c, preceding band d) for each half of an available pilot that has
// a band.
template <typename Mark>
void for_each_offered_half(const FrontEnd& fe, std::int32_t p, Mark mark) {
    if (fe.ee.read8(kAvailability + static_cast<std::uint32_t>(p)) == 0) return;
    const std::uint32_t record = fe.roster_pilot_address(p);
    std::uint8_t bands[2] = {kNoBand, kNoBand};
    match_bands(fe.ee, record, bands[0], bands[1]);
    for (std::uint32_t h = 0; h < 2; ++h) {
        const std::uint8_t c = bands[h];
        if (c == kNoBand) continue;
        // Each band has a 4-byte step here, and this byte names the band whose contents count as
        // already offered.
        const std::uint8_t d = fe.ee.read8(record + kBandPreceding + 4u * c);
        mark(record, h, c, d);
    }
}

}  // namespace

void FrontEnd::new_suit_states(std::int32_t p) const {
    const std::uint32_t u = static_cast<std::uint32_t>(p);
    const bool first = first_sight(p);
    for_each_offered_half(*this, p,
                          [&](std::uint32_t record, std::uint32_t h, std::uint8_t c, std::uint8_t d) {
                              // The same suit in the preceding band is no new offer, so its state
                              // is left alone.
                              if (band_byte(ee, record, c, kBandSuit) == band_byte(ee, record, d, kBandSuit))
                                  return;
                              // State 0 becomes 2 at first sight and 1 otherwise, and a state of 2
                              // drops to 1. Running the pass a second time therefore turns a new
                              // item into a known one.
                              const std::uint8_t state = offered_state(ee.read8(suit_state(u, h)), first);
                              ee.write8(suit_state(u, h), state);
                              // A new suit in the half in use empties the supply list; a new suit
                              // in the other half leaves it.
                              if (state == kStateNew && h == alt_flag(ee, record)) empty_supply_list(ee, p);
                          });
}

void FrontEnd::new_weapon_shield_states(std::int32_t p) const {
    const std::uint32_t u = static_cast<std::uint32_t>(p);
    const bool first = first_sight(p);
    for_each_offered_half(
        *this, p, [&](std::uint32_t record, std::uint32_t h, std::uint8_t c, std::uint8_t d) {
            // Keeps the bits set in this band but not in the preceding one: 0111 against 0011
            // leaves 0100, so weapon 2 alone is offered.
            const std::uint32_t weapons =
                band_word(ee, record, c, kBandWeapons) & ~band_word(ee, record, d, kBandWeapons);
            for (std::uint32_t j = 0; j < kWeapons; ++j)
                if (((weapons >> j) & 1) != 0)
                    ee.write8(weapon_state(u, j, h), offered_state(ee.read8(weapon_state(u, j, h)), first));
            const std::uint32_t shields =
                band_word(ee, record, c, kBandShields) & ~band_word(ee, record, d, kBandShields);
            for (std::uint32_t j = 0; j < kShields; ++j) {
                if (((shields >> j) & 1) == 0) continue;
                // No shield is never shown as new.
                const std::uint8_t state = j == 0 ? 1 : offered_state(ee.read8(shield_state(u, j, h)), first);
                ee.write8(shield_state(u, j, h), state);
            }
        });
}

void FrontEnd::new_supply_states(std::int32_t p) const {
    const std::uint32_t u = static_cast<std::uint32_t>(p);
    const bool first = first_sight(p);
    for_each_offered_half(
        *this, p, [&](std::uint32_t record, std::uint32_t h, std::uint8_t c, std::uint8_t d) {
            for (std::uint32_t k = 0; k < 3; ++k)
                for (std::uint32_t n = 0; n < kSupplyTable; ++n) {
                    const std::uint32_t offset = kBandSupplies + kSupplyTable * k + n;
                    // An entry counts as newly offered when it is exactly 1 here and exactly 0 in
                    // the preceding band; other values are passed over.
                    if (band_byte(ee, record, c, offset) != 1 || band_byte(ee, record, d, offset) != 0)
                        continue;
                    // Table byte n keeps its state in entry n + 1; bytes 49..62 name no item and would
                    // reach past the pilot's 50 entries into the next pilot's: they are skipped.
                    if (n + 1 >= kSupplyEntries) continue;
                    const std::uint32_t state = supply_state(k, u, n + 1, h);
                    ee.write8(state, offered_state(ee.read8(state), first));
                }
        });
}

void FrontEnd::mark_new_items(std::int32_t p) const {
    if (auto f = premission_entry(*this, &PremissionServices::mark_new_items)) return (*f)(*this, p);
    const std::uint32_t u = static_cast<std::uint32_t>(p);
    const std::uint32_t b = kNewMarkers + kMarkersPerPilot * u;
    // The code below writes ones and no zeros, so markers from an earlier call have to be cleared
    // first.
    ee.fill(b, kMarkersPerPilot, 0);
    const auto mark = [&](std::uint32_t j) { ee.write8(b + j, 1); };
    // Availability 1 sets the marker and 2 does not; refresh_pilot_availability gives 1 to an
    // unlocked pilot whose campaign byte is 0x21.
    if (ee.read8(kAvailability + u) == 1) mark(0);
    if (ee.read8(suit_state(u, 0)) == kStateNew || ee.read8(suit_state(u, 1)) == kStateNew) mark(1);
    // Half 0 uses markers 2, 3 and 4 for weapons, shields and supplies, and half 1 uses 5, 6 and
    // 7. One new item is enough to set a marker.
    for (std::uint32_t h = 0; h < 2; ++h) {
        for (std::uint32_t j = 0; j < kWeapons; ++j)
            if (ee.read8(weapon_state(u, j, h)) == kStateNew) mark(2 + 3 * h);
        for (std::uint32_t j = 0; j < kShields; ++j)
            if (ee.read8(shield_state(u, j, h)) == kStateNew) mark(3 + 3 * h);
        for (std::uint32_t k = 0; k < 3; ++k)
            for (std::uint32_t n = 0; n < kSupplyEntries; ++n)
                if (ee.read8(supply_state(k, u, n, h)) == kStateNew) mark(4 + 3 * h);
    }
    // Marker 8 sums up the other eight, so it has to be worked out last.
    for (std::uint32_t j = 0; j < 8; ++j)
        if (ee.read8(b + j) != 0) mark(8);
}

void FrontEnd::refresh_roster_availability(std::int32_t mission, std::int32_t flag) const {
    if (auto f = premission_entry(*this, &PremissionServices::refresh_roster_availability))
        return (*f)(*this, mission, flag);
    apply_mission_ranks(mission, flag);
}

void FrontEnd::apply_mission_ranks(std::int32_t mission, std::int32_t flag) const {
    roster_base();
    // Scripted ranks apply to the first round; later rounds keep the ranks they have and just
    // reload the tables.
    if (!first_round(ee)) {
        load_pilot_tables();
        return;
    }
    const std::uint32_t column = mission_column(mission);
    for (std::uint32_t p = 0; p < kStoryPilots; ++p) {
        const std::int32_t pilot = static_cast<std::int32_t>(p);
        const std::uint32_t record = roster_pilot_address(pilot);
        const std::uint8_t before = ee.read8(record);
        set_pilot_rank(pilot, static_cast<std::uint8_t>(scripted_rank(ee, p, column)));
        // set_pilot_rank refreshes the loadout when the band index changes; this also covers a new
        // rank within the same band.
        if (ee.read8(record) != before) refresh_pilot_loadout(pilot);
        // With flag 0 the ranks change but no item is marked, which is how apply_progress_ranks
        // calls it.
        if (flag != 0) {
            new_suit_states(pilot);
            new_weapon_shield_states(pilot);
            new_supply_states(pilot);
        }
    }
    load_pilot_tables();
}

void FrontEnd::apply_progress_ranks() const {
    if (!after_first_campaign(ee)) return;
    // In the first round outside program mode the mission script decides the ranks, not the
    // campaign bytes.
    if (!program_mode(ee) && first_round(ee)) {
        apply_mission_ranks(ee.read8(kEeMissionNumber), 0);
        return;
    }
    for (std::uint32_t p = 0; p < kPilots; ++p) {
        const std::int32_t pilot = static_cast<std::int32_t>(p);
        const std::int32_t v = campaign_byte(ee, p) & 0x0F;
        std::int32_t a = 0;
        std::uint8_t rank = 0;
        if (p < kStoryPilots) {
            // Values 0 and 1 give no advance. A value of 4 gives 3, which is added to the pilot's
            // base rank: with a base of 2 the rank is 5.
            a = v > 1 ? v - 1 : 0;
            rank = static_cast<std::uint8_t>(a + static_cast<std::int16_t>(ee.read16(kBaseRanks + 30 * p)));
        } else {
            a = v > 0 ? v - 1 : 0;
            rank = static_cast<std::uint8_t>(a);
        }
        // Without any advance, everything is set to known before the passes run, so they do not
        // mark it new. A band change in set_pilot_rank can still clear states back to 0 in
        // between.
        if (a < 1) set_pilot_item_states(pilot, 1);
        set_pilot_rank(pilot, rank);
        new_suit_states(pilot);
        new_weapon_shield_states(pilot);
        new_supply_states(pilot);
    }
    load_pilot_tables();
}

void FrontEnd::mission_pilot_availability(std::int32_t mission) const {
    roster_base();
    // Without this unlock bit the availability bytes keep their values.
    if ((stage_unlock_mask() & kUnlockStoryPilots) == 0) return;
    // The stored table has 13 bytes per pilot, one per mission, so pilot 2 in mission 4 reads
    // offset 26 + 4 = 30. When it does not apply, the story pilots get 2.
    const bool stored = !after_first_campaign(ee) || (!program_mode(ee) && first_round(ee));
    for (std::uint32_t p = 0; p < kStoryPilots; ++p)
        ee.write8(kAvailability + p,
                  stored ? ee.read8(kStoredAvailability + 13 * p + static_cast<std::uint32_t>(mission)) : 2);
}

bool FrontEnd::refresh_pilot_availability(std::int32_t a, std::int32_t flag) const {
    const std::uint32_t mask = stage_unlock_mask();
    for (std::uint32_t p = 9; p <= 20; ++p) {
        // The mask keeps the shift below 32, as shifting a 32-bit value further is undefined.
        const std::uint32_t bit = ee.read16(kPilotUnlockBits + 2 * p) & 31;
        std::uint8_t value = 0;
        if (((mask >> bit) & 1) != 0) value = campaign_byte(ee, p) == 0x21 ? 1 : 2;
        ee.write8(kAvailability + p, value);
    }
    // Unlike mission_pilot_availability, which leaves the bytes alone when the story pilots are
    // locked, this sets them to 0.
    if ((mask & kUnlockStoryPilots) != 0) {
        if (first_round(ee) && !program_mode(ee))
            mission_pilot_availability(ee.read8(kEeMissionNumber));
        else
            for (std::uint32_t p = 0; p < kStoryPilots; ++p) ee.write8(kAvailability + p, 2);
    } else {
        for (std::uint32_t p = 0; p < kStoryPilots; ++p) ee.write8(kAvailability + p, 0);
    }
    for (std::uint32_t p = 21; p < kPilots; ++p)
        ee.write8(kAvailability + p, (mask & kUnlockLatePilots) != 0 ? 2 : 0);
    // The result concerns a single pilot: a is its number, or with a nonzero flag the entry of the
    // campaign index table that gives the number. Neither is range checked, so a must be valid.
    std::int32_t index = a;
    if (flag != 0)
        index = static_cast<std::int16_t>(ee.read16(kPilotCampaignIndex + 2 * static_cast<std::uint32_t>(a)));
    return ee.read8(kAvailability + static_cast<std::uint32_t>(index)) != 0;
}

}  // namespace mr
