// The pilot roster and item tables: building the roster from the UI data file, rank bands and the
// pilots' loadouts, the save tables, the item accessors and supply lists, TEAM SETUP's queries and
// the stage's sortie section.
#include "game/frontend/pilot_roster.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/item_tables.hpp"
#include "game/frontend/pilot_roster_detail.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/machine/game_file.hpp"

#include <array>

namespace mr {

using namespace roster_ee;

namespace roster_detail {

// The range check keeps an index such as 63, left by a rank in no band, from reaching past the
// pilot's own 2,244 bytes: 63 * 220 would land in another pilot's record.
std::uint8_t band_byte(EeView ee, std::uint32_t record, std::uint32_t band, std::uint32_t offset) {
    if (band >= kBands) return 0;
    return ee.read8(record + kBandStride * band + offset);
}

std::uint32_t band_word(EeView ee, std::uint32_t record, std::uint32_t band, std::uint32_t offset) {
    if (band >= kBands) return 0;
    return ee.read32(record + kBandStride * band + offset);
}

// Scans the bands upwards and stops after two matches, returning how many it found (0 to 2).
// Outputs without a match stay 255. Bands may overlap and the upper bound is exclusive: with bands
// 0..10 and 8..20, rank 9 gives first 0 and second 1, while rank 10 gives first 1 and no second.
std::int32_t match_bands(EeView ee, std::uint32_t record, std::uint8_t& first, std::uint8_t& second) {
    first = kNoBand;
    second = kNoBand;
    const std::uint8_t rank = ee.read8(record);
    std::int32_t found = 0;
    for (std::uint32_t i = 0; i < kBands && found < 2; ++i) {
        const std::uint32_t band = record + 4 * i;
        if (ee.read8(band + kBandLower) <= rank && rank < ee.read8(band + kBandUpper)) {
            (found == 0 ? first : second) = static_cast<std::uint8_t>(i);
            ++found;
        }
    }
    return found;
}

std::uint32_t band_index(EeView ee, std::uint32_t record) {
    return (ee.read32(record) >> kBandShift) & kBandMask;
}

// Replaces bits 10..15 and leaves the rank, flags and upper bits alone. The mask turns kNoBand
// (255) into 63, which band_byte and band_word then read as no band.
void set_band_index(EeView ee, std::uint32_t record, std::uint32_t band) {
    const std::uint32_t word = ee.read32(record) & ~(kBandMask << kBandShift);
    ee.write32(record, word | ((band & kBandMask) << kBandShift));
}

std::uint32_t alt_flag(EeView ee, std::uint32_t record) {
    return (ee.read32(record) & kAltFlag) != 0 ? 1 : 0;
}

void empty_supply_list(EeView ee, std::int32_t p) {
    ee.fill(kSupplyLists + kSupplyListSize * static_cast<std::uint32_t>(p), kSupplyListSize, kNoItem);
}

// Null when no game is attached; callers must test it and then behave as if every randomizer
// option were off.
const RandomizerSettings* randomizer(const FrontEnd& fe) {
    return fe.game != nullptr ? &fe.game->options().randomizer : nullptr;
}

}  // namespace roster_detail

using namespace roster_detail;

namespace {

constexpr std::uint32_t kUiRosterOffset = 8;  // u32 of the UI data file: its roster

// A set bit closes one of the sortie slots. The bits are only counted, so a word of 0x110 leaves
// one slot open.
constexpr std::uint32_t kSortieSlotBits[kSortieSlotCount] = {0x1, 0x10, 0x100};

// The campaign bytes whose 0 clears a bit of the stage's unlock mask, in the order they are tested.
struct UnlockRule {
    std::uint32_t byte;
    std::uint32_t bit;
};
// The addresses skip 0x333369 and 0x33336A and the bits follow no sequence, so each pair is
// spelled out. Every rule clears a different bit, so the result doesn't depend on their order.
constexpr std::array<UnlockRule, 11> kUnlockRules = {{{0x333364, 0x40},
                                                      {0x333365, 0x1},
                                                      {0x333366, 0x4},
                                                      {0x333367, 0x2},
                                                      {0x333368, 0x8},
                                                      {0x33336B, 0x1000},
                                                      {0x33336C, 0x100},
                                                      {0x33336D, 0x200},
                                                      {0x33336E, 0x400},
                                                      {0x33336F, 0x800},
                                                      {0x333370, 0x2000}}};
// Bits 0..13 and 16..21; bits 14 and 15 stay clear.
constexpr std::uint32_t kAllUnlocked = 0x3F3FFF;
constexpr std::uint32_t kFinalChapterBits = 0xE0;  // bits 5..7 of the campaign word

// Sortie team bytes of a slot.
constexpr std::uint32_t kTeamUnit = 0, kTeamWeapon = 1, kTeamShield = 2, kTeamMelee = 3, kTeamOption = 5;
constexpr std::uint32_t kTeamSize = 8;

// The StageTable's sortie section, its first `length` bytes held to the table's file.
std::uint32_t sortie_section(const BootImage& boot, std::uint32_t length) {
    // The table's address is read from its word on every call, so a change of stage is picked up
    // without any cached state.
    return GameFile(boot, boot.read32(kStageTableWord)).located(kSortieSectionOffset, length, "sortie section");
}

}  // namespace

// Builds the roster on first use, so even a plain query through this const method can write the
// whole roster and its save tables.
std::uint32_t FrontEnd::roster_base() const {
    if (auto f = premission_entry(*this, &PremissionServices::roster_base)) return (*f)(*this);
    // Without a UI data file there is nothing to build from (and a build would find the word 0
    // again and start over): the word stays 0.
    if (ee.read32(kRosterWord) == 0 && ee.read32(kUiDataWord) != 0) build_pilot_roster();
    return ee.read32(kRosterWord);
}

// The index is not checked here: callers that may hold a pilot number outside 0..29 must test it
// first.
std::uint32_t FrontEnd::roster_pilot_address(std::int32_t p) const {
    return roster_base() + kRecordSize * static_cast<std::uint32_t>(p);
}

void FrontEnd::build_pilot_roster() const {
    if (auto f = premission_entry(*this, &PremissionServices::build_pilot_roster)) return (*f)(*this);
    // The records are rewritten in place: all of them must lie inside the UI data file.
    const std::uint32_t roster =
        GameFile(*boot, ee.read32(kUiDataWord)).located(kUiRosterOffset, kPilots * kRecordSize, "pilot roster");
    // The word must be set before the pilots are processed. reset_pilot_loadouts reaches the
    // records through roster_base, which would start another build while the word is still 0.
    ee.write32(kRosterWord, roster);
    for (std::uint32_t p = 0; p < kPilots; ++p) {
        const std::uint32_t record = roster + kRecordSize * p;
        // Zeroes the rank and the alt flag but keeps the second-option flag and the band index
        // that came with the file.
        ee.write32(record, ee.read32(record) & ~(kAltFlag | 0xFFu));
        ee.write8(kStatistic + p, 0);
        // Uses the file's own band index for now; reset_pilot_loadouts overwrites this suit once a
        // band has been selected for rank 0.
        ee.write8(kSuit + p, band_byte(ee, record, band_index(ee, record), kBandSuit));
        set_pilot_item_states(static_cast<std::int32_t>(p), 0);
        empty_supply_list(ee, static_cast<std::int32_t>(p));
    }
    ee.write8(kAvailability + 0, 2);
    ee.write8(kAvailability + 1, 2);
    // The remembered sortie and the live slots start out the same: pilots 0 and 1, with the third
    // slot empty.
    ee.write8(kRememberedSortie + 0, 0);
    ee.write8(kRememberedSortie + 1, 1);
    ee.write8(kRememberedSortie + 2, kEmptySlot);
    ee.write8(kTeamSetupByte, 33);
    ee.write8(kTeamSetupWord, 0);
    ee.write8(kSortieSlots + 0, 0);
    ee.write8(kSortieSlots + 1, 1);
    ee.write8(kSortieSlots + 2, kEmptySlot);
    // Comes last because it selects bands from the ranks cleared above and then copies the
    // finished records into the save tables.
    reset_pilot_loadouts();
}

void FrontEnd::reset_pilot_loadouts() const {
    for (std::uint32_t p = 0; p < kPilots; ++p) {
        const std::int32_t pilot = static_cast<std::int32_t>(p);
        // The band must be selected before the reads below, since pilot_band_byte takes the index
        // stored in the record.
        select_rank_band(pilot);
        const std::uint32_t record = roster_pilot_address(pilot);
        ee.write8(kSuit + p, pilot_band_byte(pilot, kBandSuit));
        ee.write8(kOptionB + p, 0);
        // Stores 2 or 0, which write_sortie_team later turns into option byte 3 or 1.
        ee.write8(kOptionA + p, (ee.read32(record) & kSecondOption) != 0 ? 2 : 0);
        ee.write8(kWeapon + p, pilot_band_byte(pilot, kBandWeapon));
        ee.write8(kShield + p, pilot_band_byte(pilot, kBandShield));
        ee.write8(kMelee + p, pilot_band_byte(pilot, kBandMelee));
        empty_supply_list(ee, pilot);
    }
    // Selecting bands changed the records, so the saved band indexes have to be brought up to
    // date.
    load_pilot_tables();
}

// Refits one pilot after a change of rank or alt flag. Suit, shield and melee take the band's
// values, the weapon survives if the new band permits it, and options and the supply list are
// untouched. With cheat_master on, the loadout and band stay as they are and only the save tables
// are refreshed.
void FrontEnd::refresh_pilot_loadout(std::int32_t p) const {
    const RandomizerSettings* settings = randomizer(*this);
    if (settings == nullptr || !settings->cheat_master) {
        const std::uint32_t u = static_cast<std::uint32_t>(p);
        const bool on_roster = u < kPilots;
        select_rank_band(p);
        ee.write8(kSuit + u, pilot_band_byte(p, kBandSuit));
        // Tests against the newly selected band. With a mask of 0x5, weapons 0 and 2 are kept,
        // while weapon 1 is replaced by the band's default.
        if (pilot_weapon_allowed(p, ee.read8(kWeapon + u)) == 0)
            ee.write8(kWeapon + u, on_roster ? pilot_band_byte(p, kBandWeapon) : 0);
        ee.write8(kShield + u, on_roster ? pilot_band_byte(p, kBandShield) : 0);
        ee.write8(kMelee + u, pilot_band_byte(p, kBandMelee));
    }
    load_pilot_tables();
}

std::int32_t FrontEnd::pilot_rank_bands(std::int32_t p, std::uint8_t& first, std::uint8_t& second) const {
    return match_bands(ee, roster_pilot_address(p), first, second);
}

void FrontEnd::select_rank_band(std::int32_t p) const {
    const std::uint32_t record = roster_pilot_address(p);
    std::uint8_t first = kNoBand, second = kNoBand;
    match_bands(ee, record, first, second);
    // The alt flag picks the second matching band only if there is one; otherwise the first is
    // used. If no band matches, 255 is stored as 63 and band reads give 0.
    const std::uint8_t band = alt_flag(ee, record) != 0 && second != kNoBand ? second : first;
    set_band_index(ee, record, band);
}

// Reads through the stored index, not the rank, so after a rank change the result is stale until
// select_rank_band has run.
std::uint8_t FrontEnd::pilot_band_byte(std::int32_t p, std::uint32_t offset) const {
    const std::uint32_t record = roster_pilot_address(p);
    return band_byte(ee, record, band_index(ee, record), offset);
}

std::uint32_t FrontEnd::pilot_weapon_allowed(std::int32_t p, std::int32_t weapon) const {
    if (p < 0 || static_cast<std::uint32_t>(p) >= kPilots) return 0;
    const std::uint32_t record = roster_pilot_address(p);
    // With no band selected the mask is 0, so no weapon is allowed.
    const std::uint32_t mask = band_word(ee, record, band_index(ee, record), kBandWeapons);
    // A shift by a register takes its low five bits.
    return (mask >> (static_cast<std::uint32_t>(weapon) & 31)) & 1;
}

// Copies from the records to the save region; store_pilot_tables goes the other way. Run it after
// changing a rank, alt flag or band, or a later store brings the old values back.
void FrontEnd::load_pilot_tables() const {
    for (std::uint32_t p = 0; p < kPilots; ++p) {
        const std::uint32_t record = roster_pilot_address(static_cast<std::int32_t>(p));
        ee.write8(kSavedBand + p, band_index(ee, record));
        ee.write8(kSavedAlt + p, alt_flag(ee, record));
        ee.write8(kSavedRank + p, ee.read8(record));
    }
}

void FrontEnd::store_pilot_tables() const {
    for (std::uint32_t p = 0; p < kPilots; ++p) {
        const std::uint32_t record = roster_pilot_address(static_cast<std::int32_t>(p));
        // Clears just the fields the save holds, so the second-option flag and bits 16 and up
        // survive. Band 3, alt 1 and rank 20 combine to 0xD14, or 0xF14 if the second-option flag
        // was set.
        std::uint32_t word = ee.read32(record) & ~((kBandMask << kBandShift) | kAltFlag | 0xFFu);
        word |= (ee.read8(kSavedBand + p) & kBandMask) << kBandShift;
        word |= (ee.read8(kSavedAlt + p) & 1) != 0 ? kAltFlag : 0;
        word |= ee.read8(kSavedRank + p);
        ee.write32(record, word);
    }
}

// An empty list entry costs 0, which lets supply_list_cost add up all ten bytes without testing
// them; an id with no table entry gives -1.
std::int32_t FrontEnd::item_cost(std::int32_t id) const {
    if (id == kNoItem) return 0;
    const std::uint32_t entry = item_entry_address(id);
    return entry == 0 ? -1 : ee.read8(entry + 0);
}

std::int32_t FrontEnd::item_amount(std::int32_t id) const {
    const std::uint32_t entry = item_entry_address(id);
    return entry == 0 ? -1 : ee.read8(entry + 1);
}

// An id with no table entry gives 255 here, not the -1 of item_cost and item_amount.
std::int32_t FrontEnd::item_type(std::int32_t id) const {
    const std::uint32_t entry = item_entry_address(id);
    return entry == 0 ? 255 : ee.read8(entry + 2);
}

std::int32_t FrontEnd::item_byte3(std::int32_t id) const {
    if (id == kNoItem) return 0;
    const std::uint32_t entry = item_entry_address(id);
    return entry == 0 ? 255 : ee.read8(entry + 3);
}

std::int32_t FrontEnd::item_value(std::int32_t id) const { return mr::item_value(ee, id); }

// Returns 0 when the id was added, and 1 when it is already listed or the list is full. Adding 7
// to {5, 9, 255...} writes entry 2; adding 9 changes nothing.
std::int32_t FrontEnd::supply_list_add(std::int32_t id, std::uint32_t list) const {
    std::uint32_t used = 0;
    for (std::uint32_t i = 0; i < kSupplyListSize; ++i) {
        const std::uint8_t v = ee.read8(list + i);
        if (v == static_cast<std::uint8_t>(id)) return 1;
        if (v != kNoItem) ++used;
    }
    if (used == kSupplyListSize) return 1;
    // The number of used entries serves as the free position, which holds only while the list has
    // no gaps; supply_list_remove closes them.
    ee.write8(list + used, static_cast<std::uint32_t>(id));
    return 0;
}

// A full list also answers true, so the result means that supply_list_add would refuse the id, not
// that the id is present.
bool FrontEnd::supply_list_has(std::int32_t id, std::uint32_t list) const {
    std::uint32_t used = 0;
    for (std::uint32_t i = 0; i < kSupplyListSize; ++i) {
        const std::uint8_t v = ee.read8(list + i);
        if (v == static_cast<std::uint8_t>(id)) return true;
        if (v != kNoItem) ++used;
    }
    return used == kSupplyListSize;
}

std::int32_t FrontEnd::supply_list_remove(std::int32_t id, std::uint32_t list) const {
    for (std::uint32_t i = 0; i < kSupplyListSize; ++i) {
        if (ee.read8(list + i) != static_cast<std::uint8_t>(id)) continue;
        // Moves the later entries down one place to keep the list gapless and in order: {5, 9, 7}
        // without 9 becomes {5, 7}. The loop ends one short because it reads the entry after j.
        for (std::uint32_t j = i; j + 1 < kSupplyListSize; ++j) ee.write8(list + j, ee.read8(list + j + 1));
        ee.write8(list + kSupplyListSize - 1, kNoItem);
        return 0;
    }
    return 1;
}

std::int16_t FrontEnd::supply_list_cost(std::uint32_t list) const {
    std::uint16_t sum = 0;
    for (std::uint32_t i = 0; i < kSupplyListSize; ++i)
        sum = static_cast<std::uint16_t>(sum + item_cost(ee.read8(list + i)));
    return static_cast<std::int16_t>(sum);
}

// Returns 0 when the item is not offered, otherwise a code with the class in the high byte and the
// position within the class in the low byte. An id of 130 in class 2 gives 0x8202.
std::uint16_t FrontEnd::item_offer_code(std::int32_t p, std::int32_t id) const {
    std::uint16_t code = 0;
    switch (item_class(id)) {
        case 0:
            code = static_cast<std::uint16_t>(0x8000 | id);
            break;
        case 1:
            code = static_cast<std::uint16_t>(0x8100 | (id - 64));
            break;
        case 2:
            code = static_cast<std::uint16_t>(0x8200 | (id - 128));
            break;
        default:
            break;
    }
    const RandomizerSettings* settings = randomizer(*this);
    const bool master = settings != nullptr && settings->cheat_master;
    // An active supply allowance takes the place of the band's supply tables. If the randomizer is
    // enabled but its allowance is inactive, the band still decides.
    if (settings != nullptr && settings->enabled && game->supply_allowance().active) {
        if (master) return code;
        const SupplyAllowance& roll = game->supply_allowance();
        // These limits must be tested before p and id index the allowance arrays.
        if (p < 0 || p > 29 || id < 0 || id > 159) return 0;
        if (!roll.choices[static_cast<std::size_t>(p)][static_cast<std::size_t>(id)]) return 0;
        // These ids must also fit the suit the pilot currently has, so the answer can change when
        // the suit does.
        if (id >= 153 && id <= 158) {
            const std::uint8_t suit = ee.read8(kSuit + static_cast<std::uint32_t>(p));
            if (suit >= 30 || !roll.cannon_gear[suit][static_cast<std::size_t>(id)]) return 0;
        }
        return code;
    }
    if (master) return code;
    if (id == kNoItem) return 0;
    // The three supply tables lie end to end, so one offset serves all classes: id 64 reads byte
    // 125, the first of the second table. With no band the byte is 0 and nothing is offered.
    return pilot_band_byte(p, kBandSupplies - 1 + static_cast<std::uint32_t>(id)) != 0 ? code : 0;
}

// Fills the 72-byte record at `out`: three slot sprites, up to 30 sprites of the other pilots from
// byte 6, and their count at byte 68. `list` receives the matching pilot numbers and needs room
// for 30 halfwords. It also rebuilds the ordered list, with seated pilots first in slot order and
// the rest by number.
std::uint32_t FrontEnd::team_pilot_list(std::uint32_t out, std::uint32_t list) const {
    constexpr std::uint32_t kRecordBytes = 72, kOthers = 6, kCount = 68;
    ee.fill(out, kRecordBytes, 0);
    std::uint32_t ordered = 0;
    const auto sprite_of = [&](std::uint32_t q) {
        return static_cast<std::uint32_t>(static_cast<std::int16_t>(ee.read16(kPilotSprites + 2 * q)) + 45);
    };
    bool seated[kPilots] = {};
    for (std::uint32_t s = 0; s < kSortieSlotCount; ++s) {
        const std::uint8_t q = ee.read8(kSortieSlots + s);
        if (q == kEmptySlot) {
            // Empty slots show sprites 42, 43 and 44, one for each slot, just below the offset of
            // 45 used for pilots.
            ee.write16(out + 2 * s, s + 42);
        } else if (q < kPilots) {
            ee.write16(out + 2 * s, sprite_of(q));
            ee.write8(kOrderedPilots + ordered++, q);
            seated[q] = true;
        }
    }
    // Both lists are filled with 0xFFFF first, so whatever lies beyond the listed pilots reads as
    // unused.
    for (std::uint32_t k = 0; k < kPilots; ++k) {
        ee.write16(list + 2 * k, 0xFFFF);
        ee.write16(out + kOthers + 2 * k, 0xFFFF);
    }
    std::uint32_t listed = 0;
    for (std::uint32_t q = 0; q < kPilots; ++q) {
        // Seated pilots are skipped so that nobody appears twice. Availability 1 and 2 both
        // qualify.
        if (seated[q] || ee.read8(kAvailability + q) == 0) continue;
        ee.write16(list + 2 * listed, q);
        ee.write16(out + kOthers + 2 * listed, sprite_of(q));
        ee.write8(kOrderedPilots + ordered++, q);
        ++listed;
    }
    // This count leaves out the seated pilots, while kOrderedCount includes them: two seated and
    // five others give 5 and 7.
    ee.write32(out + kCount, listed);
    ee.write8(kOrderedCount, ordered);
    // Only the low byte of the word is the remembered pilot. If that pilot is not in the ordered
    // list, the cursor keeps its previous value.
    const std::uint8_t remembered = ee.read8(kTeamSetupWord);
    for (std::uint32_t i = 0; i < ordered; ++i)
        if (ee.read8(kOrderedPilots + i) == remembered) {
            ee.write8(kOrderedCursor, i);
            break;
        }
    return out;
}

// Gives the equipped weapon's place among those the band allows, not its id. With weapons 1, 2 and
// 4 allowed, weapon 4 is at position 2. A weapon the band doesn't allow gives 0, the same as the
// first one.
std::int16_t FrontEnd::weapon_list_index(std::int32_t p) const {
    if (p < 0 || static_cast<std::uint32_t>(p) >= kPilots) return 0;
    const std::uint32_t record = roster_pilot_address(p);
    const std::uint32_t mask = band_word(ee, record, band_index(ee, record), kBandWeapons);
    const std::uint8_t weapon = ee.read8(kWeapon + static_cast<std::uint32_t>(p));
    std::int16_t position = 0, found = 0;
    for (std::uint32_t j = 0; j < kWeapons; ++j) {
        if (((mask >> j) & 1) == 0) continue;
        if (j == weapon) found = position;
        ++position;
    }
    return found;
}

// Translates the stored suit into the one used for the sortie, without changing the stored byte.
// An empty slot gives -1.
std::int32_t FrontEnd::sortie_suit(std::int32_t slot) const {
    const std::uint8_t q = ee.read8(kSortieSlots + static_cast<std::uint32_t>(slot));
    if (q == kEmptySlot) return -1;
    std::int32_t v = ee.read8(kSuit + q);
    // Pilot 20 swaps suit 23 for 30 whatever the settings; the other pilots do so only with the
    // randomizer enabled at difficulty 2 or higher.
    if (q == 20) {
        if (v == 23) v = 30;
        return v;
    }
    const RandomizerSettings* settings = randomizer(*this);
    if (v == 23 && settings != nullptr && settings->enabled && settings->difficulty >= 2) v = 30;
    if (q == 19 && v == 28) v = 31;
    if (q == 18 && v == 26) v = 32;
    return v;
}

std::uint16_t FrontEnd::stage_sortie_word() const { return ee.read16(sortie_section(*boot, 2)); }

std::int32_t FrontEnd::sortie_slot_count() const {
    const std::uint16_t word = stage_sortie_word();
    std::int32_t open = 0;
    for (const std::uint32_t bit : kSortieSlotBits)
        if ((word & bit) == 0) ++open;
    return open;
}

// Looks only at the slots the stage opens. When all of them are filled it returns the last one, so
// the result doesn't prove that the slot is empty.
std::int32_t FrontEnd::first_open_sortie_slot() const {
    const std::int32_t count = sortie_slot_count();
    const auto filled = [&](std::uint32_t s) { return ee.read8(kSortieSlots + s) != kEmptySlot; };
    if (count <= 1) return 0;
    if (count == 2) return filled(0) ? 1 : 0;
    if (!filled(0)) return 0;
    return filled(1) ? 2 : 1;
}

std::uint32_t FrontEnd::stage_unlock_mask() const {
    // The mask is the section's second word, so eight bytes have to lie within the file.
    const std::uint32_t word = sortie_section(*boot, 8) + 4;
    const RandomizerSettings* settings = randomizer(*this);
    const bool unlock_all = settings != nullptr && settings->cheat_unlock;
    if (chapter_of_mission(*boot) == 3) {
        // All three campaign bits must be set. The full mask is returned without touching the one
        // in the stage's table.
        if (unlock_all || (ee.read32(kEeCampaignBlock) & kFinalChapterBits) == kFinalChapterBits)
            return kAllUnlocked;
    } else if (unlock_all) {
        // Outside chapter 3 the unlock cheat skips the rules below and returns the stage's mask as
        // it stands, not kAllUnlocked.
        return ee.read32(word);
    }
    // The bits are cleared in the loaded table itself, so they stay clear on later calls even if a
    // campaign byte becomes nonzero. A mask of 0x4F with byte 0x333364 at 0 becomes 0x0F.
    for (const UnlockRule& rule : kUnlockRules)
        if (ee.read8(rule.byte) == 0) ee.write32(word, ee.read32(word) & ~rule.bit);
    return ee.read32(word);
}

void FrontEnd::write_sortie_team() const {
    for (std::uint32_t s = 0; s < kSortieSlotCount; ++s) {
        const std::uint32_t team = kSortieTeam + kTeamSize * s;
        const std::uint8_t q = ee.read8(kSortieSlots + s);
        const std::int32_t suit = sortie_suit(static_cast<std::int32_t>(s));
        // Takes the translated suit, so the substitutes 30, 31 and 32 get their own table entries.
        // Suits above 33 become type 13 and an empty slot 255.
        ee.write8(team + kTeamUnit, suit > 33 ? 13 : suit < 0 ? 255 : ee.read8(kSuitUnitTypes + suit));
        if (q == kEmptySlot) {
            // An empty slot still gets fixed values, so nothing from an earlier sortie remains in
            // these bytes.
            ee.write8(team + kTeamWeapon, 23);
            ee.write8(team + kTeamShield, 2);
            ee.write8(team + kTeamMelee, 2);
            ee.write8(team + kTeamOption, 2);
            continue;
        }
        std::uint32_t d = ee.read8(kWeapon + q);
        const std::uint8_t u = ee.read8(kSuit + q);
        // Weapons 4 and 5 use table entries 27 and 28, just past the ordinary ids 0..26, unless
        // the stored suit is 9, 10, 11 or 15.
        if ((d == 4 || d == 5) && !(u == 9 || u == 10 || u == 11 || u == 15)) d += 23;
        ee.write8(team + kTeamWeapon, d > 28 ? 23 : ee.read8(kWeaponTypes + d));
        // These suits take the first shield type whatever shield is stored. Suit 31 is what
        // sortie_suit makes of pilot 19's suit 28, so it is treated alike.
        if (suit == 28 || suit == 29 || suit == 31) {
            ee.write8(team + kTeamShield, ee.read8(kShieldTypes));
        } else {
            const std::uint32_t weapon = ee.read8(kWeapon + q);
            // Weapons 9 and 10 also force shield entry 0, overriding the pilot's stored shield.
            const std::uint32_t g = weapon == 9 || weapon == 10 ? 0 : ee.read8(kShield + q);
            ee.write8(team + kTeamShield, g < 17 ? ee.read8(kShieldTypes + g) : 2);
        }
        const std::uint32_t m = ee.read8(kMelee + q);
        ee.write8(team + kTeamMelee, m <= 5 ? ee.read8(kMeleeTypes + m) : 2);
        const std::uint32_t a = ee.read8(kOptionA + q);
        // Options 0, 1 and 2 become 1, 2 and 3; anything larger becomes 2, the value an empty slot
        // gets.
        ee.write8(team + kTeamOption, (a > 2 ? 1 : a) + 1);
    }
}

}  // namespace mr
