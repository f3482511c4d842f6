/*
 * Rolls the pilots' side of a mission straight into the EE tables and fills the supply allowance
 * beside them. roll_team_loadouts builds one RollTables first, then takes the pilots in order
 * through loadout, supplies, cannons, Easy armour and summary. These steps hand results on through
 * the EE bytes: a later step reads back the suit and slots an earlier one wrote, so their order
 * matters. The random choices come from two streams that run on from pilot to pilot, so one draw
 * more or less changes what later pilots get.
 */
#include "game/pc/team_rolls.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/item_tables.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/randomizer_settings.hpp"
#include "game/frontend/supply_allowance.hpp"
#include "game/pc/loadout_names.hpp"
#include "game/pc/randomizer_streams.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <span>

namespace mr {

namespace team_roll {
namespace {

constexpr std::uint32_t kSlots = roster_ee::kSupplyListSize;
// A slot byte with this value is free; any other value is taken as an item id.
constexpr std::uint8_t kEmpty = 0xFF;
constexpr std::int32_t kClassStarts[] = {1, 65, 129};
constexpr std::int32_t kIdsPerClass = 32;
constexpr std::int32_t kIdLimit = 160;  // the allowance's sets hold ids below this
constexpr std::int32_t kMaxSupplyTypes = 20;
constexpr std::int32_t kMaxSpace = 21;
// Suits whose hand weapon is built in: 26 and 27 carry weapon 24 (and cannons even where no roster
// block says so); 28 and 29 weapon 25 or 26 and no shield.
constexpr std::uint32_t kCannonSuitA = 26;
constexpr std::uint32_t kCannonSuitB = 27;
constexpr std::uint32_t kBuiltInSuitA = 28;
constexpr std::uint32_t kBuiltInSuitB = 29;
constexpr std::uint32_t kHardOnlyBannedSuit = 13;
// A block's byte that says item id x is available on it: the block + 61 + x.
constexpr std::uint32_t kBandItemBase = roster_ee::kBandSupplies - 1;

// The factor 64 keeps kinds of different classes apart as long as item types stay below 64: type 3
// of class 1 gives 67, type 3 of class 2 gives 131.
std::int32_t kind_key(const FrontEnd& fe, std::int32_t id) { return fe.item_type(id) + 64 * item_class(id); }

// Built once per roll and only read afterwards. roll_supplies keeps pointers to the id lists
// inside supply_map, so the map must not change while pilots are being rolled.
struct RollTables {
    // Each supply kind (ascending key) with its ids in ascending order.
    std::map<std::int32_t, std::vector<std::int32_t>> supply_map;
    // Per suit code: the level-1 gear ids of its cannons, by item type.
    std::array<std::vector<std::int32_t>, kSuitCodes> cannon_gear;

    // Gives the ids of the same kind as `id`, lowest first. A kind that is not in the map gives
    // the shared empty list, which is also the answer for every id while supplies are off.
    const std::vector<std::int32_t>& kind_ids(const FrontEnd& fe, std::int32_t id) const {
        static const std::vector<std::int32_t> none;
        const auto it = supply_map.find(kind_key(fe, id));
        return it == supply_map.end() ? none : it->second;
    }
    // A suit byte outside the code range is treated as code 0, so it cannot index past the array.
    const std::vector<std::int32_t>& gear_of(std::uint8_t suit) const {
        return cannon_gear[suit < kSuitCodes ? suit : 0];
    }
};

// The cannon gear is collected even with supplies off, because keep_cannons also runs when only
// the loadouts are rolled.
RollTables prepare_tables(const FrontEnd& fe, bool supplies) {
    RollTables t;
    if (supplies) {
        for (const std::int32_t start : kClassStarts) {
            // Ascending order matters: the front of a list is taken as its lowest id, and
            // roll_supplies unlocks gear levels by position.
            for (std::int32_t id = start; id < start + kIdsPerClass; ++id) {
                if (item_entry_address(id) == 0 || item_class(id) < 0) continue;
                t.supply_map[kind_key(fe, id)].push_back(id);
            }
        }
    }
    const std::int32_t first_gear_type = fe.item_type(kFirstGearId);
    for (std::uint32_t c = 0; c < kSuitCodes; ++c) {
        // Roster blocks name a suit by its unit type byte, not by its code, so the code is
        // translated before comparing.
        const std::uint8_t suit_byte = fe.ee.read8(roster_ee::kSuitUnitTypes + c);
        std::map<std::int32_t, std::int32_t> by_type;  // the first value for a type stays
        for (std::uint32_t p = 0; p < roster_ee::kPilots; ++p) {
            const std::uint32_t record = fe.roster_pilot_address(static_cast<std::int32_t>(p));
            for (std::uint32_t b = 0; b < roster_ee::kBands; ++b) {
                const std::uint32_t block = record + roster_ee::kBandStride * b;
                if (fe.ee.read8(block + roster_ee::kBandSuit) != suit_byte ||
                    fe.ee.read32(block + roster_ee::kBandWeapons) == 0)
                    continue;
                for (std::int32_t k = kFirstGearId; k <= kLastGearId; ++k) {
                    if (fe.ee.read8(block + kBandItemBase + static_cast<std::uint32_t>(k)) == 0) continue;
                    const std::int32_t type = fe.item_type(k);
                    // Whatever level the block offers, the level-1 id of its kind is stored: if
                    // 155 has the same type as 153, finding 155 stores 153. One id is kept per
                    // item type.
                    by_type.emplace(type, type == first_gear_type ? kFirstGearId : kSecondGearKindId);
                }
            }
        }
        for (const auto& [type, id] : by_type) t.cannon_gear[c].push_back(id);
    }
    for (const std::uint32_t c : {kCannonSuitA, kCannonSuitB}) {
        if (t.cannon_gear[c].empty()) t.cannon_gear[c].push_back(kFirstGearId);
    }
    return t;
}

std::string loadout_line(std::uint32_t p, std::uint8_t suit, std::uint8_t weapon, std::uint8_t melee,
                         std::uint8_t shield) {
    char shield_text[32];
    if (shield == 0) {
        std::snprintf(shield_text, sizeof shield_text, "NONE");
    } else {
        std::snprintf(shield_text, sizeof shield_text, "shield %u", static_cast<unsigned>(shield));
    }
    const std::string s(suit_name(suit)), w(weapon_name(weapon)), m(melee_name(melee));
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "pilot %2u: %s, %s, %s, %s", p, s.c_str(), w.c_str(), m.c_str(),
                  shield_text);
    return buffer;
}

// Suit, hand weapon, melee weapon and shield of pilot p, into its EE tables.
void roll_loadout(const FrontEnd& fe, const RandomizerSettings& settings, std::uint64_t& stream,
                  std::uint32_t p, std::vector<std::string>& lines) {
    // Values are drawn in the order suit, hand weapon, melee weapon, shield. Adding, dropping or
    // moving a draw changes what the same seed gives this pilot and those after it.
    std::uint32_t suit = splitmix_below(stream, kSuitCodes);
    if (settings.difficulty >= 2) {
        while (suit == kHardOnlyBannedSuit) suit = splitmix_below(stream, kSuitCodes);
    }
    std::uint32_t weapon = 0;
    if (suit == kCannonSuitA || suit == kCannonSuitB) {
        weapon = 24;
    } else if (suit == kBuiltInSuitA || suit == kBuiltInSuitB) {
        weapon = 25 + splitmix_below(stream, 2);
    } else {
        // Codes 0 to 23 only; 24 to 26 are left to the suits with built-in weapons above.
        weapon = splitmix_below(stream, 24);
    }
    const std::uint32_t melee = splitmix_below(stream, kMeleeWeaponCodes);
    // Weapons 9 and 10 and suits 28 and 29 stay at 0 and take no draw. For the others a draw of 0
    // also means no shield, which the spoiler line prints as NONE.
    std::uint32_t shield = 0;
    if (weapon != 9 && weapon != 10 && suit != kBuiltInSuitA && suit != kBuiltInSuitB)
        shield = splitmix_below(stream, roster_ee::kShields);
    fe.ee.write8(roster_ee::kSuit + p, suit);
    fe.ee.write8(roster_ee::kWeapon + p, weapon);
    fe.ee.write8(roster_ee::kMelee + p, melee);
    fe.ee.write8(roster_ee::kShield + p, shield);
    lines.push_back(loadout_line(p, static_cast<std::uint8_t>(suit), static_cast<std::uint8_t>(weapon),
                                 static_cast<std::uint8_t>(melee), static_cast<std::uint8_t>(shield)));
}

// The supply kinds pilot p may choose from, its cannons' gear levels and its supply space; its
// slots are emptied.
void roll_supplies(const FrontEnd& fe, const RandomizerSettings& settings, const RollTables& t,
                   std::uint64_t& stream, std::uint32_t p, SupplyAllowance& allowance) {
    std::bitset<160>& choices = allowance.choices[p];
    // This is the suit just rolled when `players` is on, otherwise the one the table already held.
    const std::uint8_t suit = fe.ee.read8(roster_ee::kSuit + p);
    std::vector<const std::vector<std::int32_t>*> candidates;
    for (const auto& [key, ids] : t.supply_map) {
        // Combat gear stays out of the shuffle because the suit decides it; it is added further
        // down.
        if (ids.front() < kFirstGearId || ids.front() > kLastGearId) candidates.push_back(&ids);
    }
    // Shuffling the kinds and then taking the first `count` of them picks a kind at most once.
    splitmix_shuffle(stream, std::span(candidates));
    const std::int32_t types = std::clamp(settings.supply_types, 0, kMaxSupplyTypes);
    // The count runs from half the setting, rounded up, to the full setting. With 5 types half is
    // 3 and the draw is below 3, giving 3 to 5; with 0 the draw is below 1 and nothing is picked.
    // The number of candidates caps it.
    const std::int32_t half = (types + 1) / 2;
    const std::uint32_t count =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(half) +
                                    splitmix_below(stream, static_cast<std::uint32_t>(types - half + 1)),
                                static_cast<std::uint32_t>(candidates.size()));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::vector<std::int32_t>& ids = *candidates[i];
        if (ids.empty()) continue;
        // Only the drawn id becomes choosable, not the lower ones of its kind; the gear loop below
        // does include them.
        choices.set(
            static_cast<std::size_t>(ids[splitmix_below(stream, static_cast<std::uint32_t>(ids.size()))]));
    }
    for (const std::int32_t g : t.gear_of(suit)) {
        const std::vector<std::int32_t>& ids = t.kind_ids(fe, g);
        if (ids.empty()) continue;
        // `top` is a position in the list, not an id: with levels 153, 154 and 155, a top of 1
        // makes 153 and 154 choosable. Level 1 is always among them.
        const std::uint32_t top = splitmix_below(stream, static_cast<std::uint32_t>(ids.size()));
        for (std::uint32_t level = 0; level <= top; ++level)
            choices.set(static_cast<std::size_t>(ids[level]));
    }
    // The space starts at 6 to 20; supply_summary may raise it once the slots are final.
    allowance.space[p] = 6 + static_cast<std::int32_t>(splitmix_below(stream, 15));
    // This has to happen before keep_cannons and easy_armour, which put items back into the slots.
    for (std::uint32_t s = 0; s < kSlots; ++s) fe.ee.write8(roster_ee::kSupplyLists + kSlots * p + s, kEmpty);
}

// The suit's combat gear, level 1, into a free slot (slot 9 when none is free) unless a slot
// already holds gear of that kind.
void keep_cannons(const FrontEnd& fe, const RollTables& t, std::uint32_t p, std::vector<std::string>& lines) {
    const std::uint8_t suit = fe.ee.read8(roster_ee::kSuit + p);
    const std::uint32_t slots = roster_ee::kSupplyLists + kSlots * p;
    for (const std::int32_t g : t.gear_of(suit)) {
        const std::int32_t gear_type = fe.item_type(g);
        // kSlots is one past the last index and stands for "no free slot".
        std::uint32_t first_empty = kSlots;
        bool present = false;
        for (std::uint32_t s = 0; s < kSlots; ++s) {
            const std::int32_t id = fe.ee.read8(slots + s);
            if (id == kEmpty) {
                if (first_empty == kSlots) first_empty = s;
            } else if (item_class(id) == 2 && fe.item_type(id) == gear_type) {
                present = true;
            }
        }
        if (present) continue;
        const std::uint32_t slot = first_empty < kSlots ? first_empty : kSlots - 1;
        fe.ee.write8(slots + slot, static_cast<std::uint32_t>(g));
        const std::string name(suit_name(suit));
        char buffer[256];
        std::snprintf(buffer, sizeof buffer,
                      "pilot %u: %s keeps its cannons: COMBAT GEAR %02X (level 1) in slot %u", p,
                      name.c_str(), static_cast<unsigned>(g), slot);
        lines.push_back(buffer);
    }
}

// Easy: ARMOR 02 in place of the last plain armour, else in the first free slot, else in slot 9,
// unless the pilot already carries ARMOR 02 or stronger.
void easy_armour(const FrontEnd& fe, std::uint32_t p, std::vector<std::string>& lines) {
    const std::uint32_t slots = roster_ee::kSupplyLists + kSlots * p;
    std::uint32_t last_plain = kSlots;
    std::uint32_t first_empty = kSlots;
    for (std::uint32_t s = 0; s < kSlots; ++s) {
        const std::int32_t id = fe.ee.read8(slots + s);
        // Nothing has been written yet, so returning here leaves the slots as they were.
        if (id == kArmour02 || id == kArmour03) return;
        // The last match wins here, while first_empty keeps its first. Slots holding 1, empty, 1
        // therefore give slot 2, not the free slot 1.
        if (id == kArmour01) last_plain = s;
        if (id == kEmpty && first_empty == kSlots) first_empty = s;
    }
    const std::uint32_t slot = last_plain < kSlots    ? last_plain
                               : first_empty < kSlots ? first_empty
                                                      : kSlots - 1;
    fe.ee.write8(slots + slot, static_cast<std::uint32_t>(kArmour02));
    lines.push_back("pilot " + std::to_string(p) + ": Easy: ARMOR 02 (x2) in slot " + std::to_string(slot));
}

// What the slots hold stays choosable; the space covers their cost and 2 more, at most 21.
void supply_summary(const FrontEnd& fe, std::uint32_t p, SupplyAllowance& allowance,
                    std::vector<std::string>& lines) {
    // Runs after the steps that fill slots, so the gear and armour they placed are choosable and
    // covered by the space.
    std::bitset<160>& choices = allowance.choices[p];
    std::int32_t cost = 0;
    for (std::uint32_t s = 0; s < kSlots; ++s) {
        const std::int32_t id = fe.ee.read8(roster_ee::kSupplyLists + kSlots * p + s);
        if (id == kEmpty) continue;
        // An id of 160 or more has no bit in the set: it is left out of the choices, but its cost
        // still counts. A negative cost counts as 0.
        if (id < kIdLimit) choices.set(static_cast<std::size_t>(id));
        cost += std::max(fe.item_cost(id), 0);
    }
    std::int32_t& space = allowance.space[p];
    // A rolled space of 8 with a cost of 9 becomes 11; a cost of 20 asks for 22 and is cut to 21.
    space = std::min(std::max(space, cost + 2), kMaxSpace);
    std::string line = "pilot " + std::to_string(p) + " supplies: space " + std::to_string(space) +
                       ", to choose from (cost):";
    if (choices.none()) line += " none";
    for (std::int32_t id = 0; id < kIdLimit; ++id) {
        if (!choices.test(static_cast<std::size_t>(id))) continue;
        char item[32];
        std::snprintf(item, sizeof item, " %02X(%d)", static_cast<unsigned>(id), fe.item_cost(id));
        line += item;
    }
    lines.push_back(std::move(line));
}

}  // namespace
}  // namespace team_roll

void roll_team_loadouts(const FrontEnd& fe, const RandomizerSettings& settings, std::uint32_t round,
                        std::uint32_t mission, SupplyAllowance& allowance, std::vector<std::string>& lines) {
    const team_roll::RollTables t = team_roll::prepare_tables(fe, settings.supplies);
    // Clears what an earlier roll left, because the steps below only add bits to the choices.
    allowance = SupplyAllowance{};
    allowance.active = settings.supplies;
    for (std::uint32_t c = 0; c < kSuitCodes; ++c) {
        for (const std::int32_t g : t.cannon_gear[c]) {
            // With supplies off kind_ids returns nothing, so these sets stay empty.
            for (const std::int32_t id : t.kind_ids(fe, g))
                allowance.cannon_gear[c].set(static_cast<std::size_t>(id));
        }
    }
    // Separate streams keep the rolls apart: switching supplies on or off leaves the rolled suits
    // and weapons unchanged.
    std::uint64_t supplies = mix_roll_seed(settings.seed, round, mission, kStreamTeamSupplies);
    std::uint64_t loadouts = mix_roll_seed(settings.seed, round, mission, kStreamTeamLoadouts);

    for (std::uint32_t p = 0; p < roster_ee::kPilots; ++p) {
        if (settings.players) team_roll::roll_loadout(fe, settings, loadouts, p, lines);
        if (settings.supplies) team_roll::roll_supplies(fe, settings, t, supplies, p, allowance);
        // Also needed when only supplies are rolled, since roll_supplies has just emptied the
        // slots of a suit that may need its gear.
        if (settings.players || settings.supplies) team_roll::keep_cannons(fe, t, p, lines);
        if (settings.difficulty == 0) team_roll::easy_armour(fe, p, lines);
        if (settings.supplies) team_roll::supply_summary(fe, p, allowance, lines);
    }
    // Comes after the last write to the EE tables, so that it works from the finished loadouts.
    fe.load_pilot_tables();
}

}  // namespace mr
