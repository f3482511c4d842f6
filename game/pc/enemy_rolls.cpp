/*
 * Rewrites the enemy squads of one stage in the boot image, drawing from streams seeded by the
 * boot's seed, the round and the mission. roll_enemy_squads builds pools of suits and weapons from
 * the player's team rows, surveys the stage's group rows, then tries a suit, a hand weapon and a
 * melee weapon for each squad marked as rolled. New names go through palette_add_name under one
 * shared budget, so what one squad adds can limit the next. assign_enemy_melee writes a unit entry
 * in place or queues a copy; the name lists and the copies reach the image only at the end.
 */
#include "game/pc/enemy_rolls.hpp"

#include "game/frontend/game.hpp"
#include "game/mission/boot/stage_lists.hpp"
#include "game/mission/boot/stage_tables.hpp"
#include "game/pc/randomizer_streams.hpp"
#include "game/pc/unit_types.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace mr {

namespace {

constexpr const char* kBuiltInWeaponFile = "usr/ovo/dat/tvdat014.mfb";
constexpr std::uint32_t kMaxUnitEntries = 512;
constexpr std::uint32_t kMaxGroups = 256;
// Draws allowed per squad for the suit, and again for the hand weapon, before the roll falls back
// to names already registered in the palette.
constexpr std::int32_t kRollTries = 12;
constexpr std::int32_t kMaxBuiltInSquads = 2;
constexpr std::uint8_t kEntryTableTag = 142;

std::int16_t s16(const BootImage& boot, std::uint32_t address) {
    return static_cast<std::int16_t>(boot.read16(address));
}

// Positions in the team's weapon rows: 12 and 17 to 21 are beam weapons, so 16 and 22 are not.
bool is_beam_row(std::int32_t row) { return row == 12 || (row >= 17 && row <= 21); }

// The s16 count and the name + signed byte entries of the shield or melee list, for the retail
// report: " [j] name#byte" for at most 64 entries.
std::string byte_list_text(const BootImage& boot, std::uint32_t list) {
    std::string text;
    const std::int16_t count = s16(boot, list);
    std::uint32_t at = list + 2;
    for (std::int32_t j = 0; j < count && j < 64; ++j) {
        const std::string name = boot.read_string(at, 256);
        at = boot.skip_string(at);
        // The value byte follows the name directly, so skip_string has to move the address first.
        // It is read as signed: 0xFF prints as -1.
        const auto value = static_cast<std::int8_t>(boot.read8(at));
        ++at;
        text += " [" + std::to_string(j) + "] " + name + "#" + std::to_string(value);
    }
    return text;
}

// What assign_enemy_melee needs of the roll.
struct MeleeContext {
    std::int16_t melee_count = 0;
    std::uint64_t* stream = nullptr;
    BootImage* boot = nullptr;
    const std::string* prefix = nullptr;
    std::vector<std::vector<std::uint8_t>>* copies = nullptr;
    std::vector<std::pair<std::int32_t, std::size_t>>* pairs = nullptr;
};

// Stores the low byte first, the order get_word reads: 0x0102 becomes 02 01, and -1 becomes FF FF.
void set_word(std::vector<std::uint8_t>& entry, std::uint32_t offset, std::int16_t value) {
    entry[offset] = static_cast<std::uint8_t>(value & 0xFF);
    entry[offset + 1] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(value) >> 8) & 0xFF);
}

// The bytes are joined as an int and only then narrowed, so FF FF gives 65535 and then -1, which
// assign_enemy_melee takes as no melee weapon.
std::int16_t get_word(const std::vector<std::uint8_t>& entry, std::uint32_t offset) {
    return static_cast<std::int16_t>(entry[offset] | (entry[offset + 1] << 8));
}

}  // namespace

// Gives the group its melee weapon and writes its new unit entry (in place, or as a copy when the
// entry is shared with a group before it).
void assign_enemy_melee(MeleeContext& context, const RollGroup& group, bool shared, std::int16_t type_slot,
                        std::int16_t weapon_slot, bool built_in) {
    const std::int16_t old_melee = get_word(group.entry, StageTable::kUnitMelee);
    std::int16_t melee = old_melee;
    // A suit with a built-in weapon ends up without a melee weapon. Otherwise an existing one is
    // kept, and a squad without one draws from the stage's list, staying at -1 when the list is
    // empty. Only that draw moves the melee stream.
    if (built_in) {
        melee = -1;
    } else if (old_melee < 0 && context.melee_count >= 1) {
        melee = static_cast<std::int16_t>(
            splitmix_below(*context.stream, static_cast<std::uint32_t>(context.melee_count)));
    }
    if (melee != old_melee && melee >= 0) {
        context.boot->randomizer_lines.push_back(*context.prefix + ": enemy squad " + std::to_string(group.group) +
                                                 " gets melee weapon " + std::to_string(melee) +
                                                 " of the stage's list");
    }
    // An entry no other squad uses is changed directly in the image. A negative weapon slot leaves
    // the weapon word as it was, so the squad keeps its weapon.
    if (!shared) {
        BootImage& boot = *context.boot;
        boot.write16(group.entry_address + StageTable::kUnitType, static_cast<std::uint16_t>(type_slot));
        if (weapon_slot >= 0) {
            boot.write16(group.entry_address + StageTable::kUnitWeapon, static_cast<std::uint16_t>(weapon_slot));
        }
        boot.write16(group.entry_address + StageTable::kUnitMelee, static_cast<std::uint16_t>(melee));
        return;
    }
    // Starts from the bytes saved in the survey and not from the image, where an earlier squad may
    // already have rewritten the shared entry.
    std::vector<std::uint8_t> copy = group.entry;
    set_word(copy, StageTable::kUnitType, type_slot);
    if (weapon_slot >= 0) set_word(copy, StageTable::kUnitWeapon, weapon_slot);
    set_word(copy, StageTable::kUnitMelee, melee);
    context.copies->push_back(std::move(copy));
    // The index means the copy just pushed, so the push must come first. The group row is pointed
    // at the copy later, when the copy's place in the new table is known.
    context.pairs->emplace_back(group.group, context.copies->size() - 1);
}

void roll_enemy_squads(BootImage& boot, std::uint32_t table, std::int32_t team) {
    // Cleared before the early returns, so that a boot without rolls does not keep the
    // replacements of the one before.
    boot.weapon_replacements.clear();
    const std::uint32_t round = boot.read8(kEeRoundNumber);
    const std::uint32_t mission = boot.read8(kEeMissionNumber);
    // The round counts from 0 here: 0 and 1 pass, and the log lines show them as 1 and 2.
    if (boot.enemy_roll == 0 || (team != 1 && team != 2) || chapter_of_mission(boot) >= 2 || round > 1 ||
        mission < 1 || mission > 13) {
        return;
    }
    const std::string prefix = "round " + std::to_string(round + 1) + " mission " + std::to_string(mission);
    if (boot.attempt_class >= 2) {
        boot_log_line(boot, "randomizer: " + prefix + ": enemy rolls off for this boot (the heap ran out with them)");
        return;
    }
    const std::uint16_t stage = boot.read16(kEeStageNumber);
    // Only the presence of the variable counts, not its value. It adds log lines and takes no part
    // in the draws.
    const bool retail = std::getenv("MR_RANDO_RETAIL") != nullptr;

    // The stage's palette and tables.
    auto header = [&](std::uint32_t word) { return stage_table_part(boot, table, word, 2).base(); };
    std::vector<std::string> types = stage_string_list_read(boot, header(StageTable::kTypeNames));
    std::vector<std::string> weapons = stage_string_list_read(boot, header(StageTable::kEquipmentNames));
    // Both sizes are taken before any name is added. weapons_before later tells the stage's own
    // weapon slots from added ones, and the closing log line shows the growth.
    const std::size_t types_before = types.size();
    const std::size_t weapons_before = weapons.size();
    const StageTableEntries entries(boot, table);

    UnitTypeCache cache(boot);
    // Holds pointers to the two lists and the cache, so they must outlive it, and it sees the
    // names added to them during the roll.
    PaletteBudget budget{&types, &weapons, &cache, &boot, 0};
    const std::uint64_t start_bytes = unit_types_heap_bytes(budget);
    // The allowance comes on top of what the stage's own files take: 3,000,000 bytes at the start
    // and a roll_budget of 200,000 give a limit of 3,200,000.
    budget.limit = start_bytes + boot.roll_budget;

    // The pools from the player's team's rows.
    const auto t = static_cast<std::uint32_t>(team);
    std::vector<std::string> suit_pool;
    std::vector<std::string> weapon_pool;
    std::set<std::string> beam_set;
    std::int32_t aces = 0;
    {
        // Teams count from 1, so team 1's suit pointer is at 0x337C40 and team 2's at 0x337C44.
        // The second equals kWeaponBases, but does not clash with it, as the weapon pointers in
        // use start at 0x337C48.
        const std::uint32_t base = boot.read32(team_type_rows::kSuitBases + 4 * t);
        // The count is a signed byte, so a negative one runs no loop and leaves the pool empty,
        // which the check after both pools handles.
        const auto count = static_cast<std::int8_t>(boot.read8(team_type_rows::kSuitCounts + t));
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint32_t row = base + static_cast<std::uint32_t>(i) * team_type_rows::kRowSize;
            const std::string program = boot.read_string(row + team_type_rows::kProgram, 256);
            const std::string name = boot.read_string(row + team_type_rows::kName, 256);
            if (!text_find(program, "aip0002") || !is_vantframe_type(boot, cache, name)) continue;
            // A suit whose skill reads above 8 stays out of the pool and is only counted for the
            // log.
            if (read_unit_skill(boot, name) > 8) {
                ++aces;
            } else {
                suit_pool.push_back(name);
            }
        }
    }
    std::string second_built_in;
    {
        const std::uint32_t base = boot.read32(team_type_rows::kWeaponBases + 4 * t);
        const auto count = static_cast<std::int8_t>(boot.read8(team_type_rows::kWeaponCounts + t));
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint32_t row = base + static_cast<std::uint32_t>(i) * team_type_rows::kRowSize;
            const std::string name = boot.read_string(row + team_type_rows::kName, 256);
            // Row 24 has to be read before the skip on the next line: its name is needed as the
            // second built-in weapon, although rows 24 to 26 do not enter the hand weapon pool.
            if (i == 24) second_built_in = name;
            if (i >= 24 && i <= 26) continue;
            if (is_beam_row(i)) {
                // Collected at every difficulty, because beam_set also supplies the beam units at
                // difficulty 1 and decides which weapons a squad must give up below 2. The pool
                // itself takes beam weapons only from 2 up.
                beam_set.insert(name);
                if (boot.difficulty >= 2) weapon_pool.push_back(name);
            } else {
                weapon_pool.push_back(name);
            }
        }
    }
    const std::string first_built_in = boot.archive.find(kBuiltInWeaponFile) != nullptr ? kBuiltInWeaponFile : "";
    // The draws below index the pools and need at least one entry in each. Returning here leaves
    // the unit entries and the name lists untouched.
    if (suit_pool.empty() || weapon_pool.empty()) {
        boot_log_line(boot, "randomizer: " + prefix + ": no unit-list suits / weapons; enemies kept");
        return;
    }

    if (retail) {
        boot_log_line(boot, "randomizer: " + prefix + " stage " + std::to_string(stage) + " shields:" +
                                byte_list_text(boot, header(StageTable::kShieldNames)));
        boot_log_line(boot, "randomizer: " + prefix + " stage " + std::to_string(stage) + " melee:" +
                                byte_list_text(boot, header(StageTable::kMeleeNames)));
    }

    // The survey.
    auto model_of = [&](std::int32_t slot) -> std::string {
        // A slot past the list's end names no type.
        if (slot < 0) slot = 0;
        if (static_cast<std::size_t>(slot) >= types.size()) return "";
        return unit_type_files(cache, types[static_cast<std::size_t>(slot)]).model;
    };
    std::vector<RollGroup> groups;
    std::int32_t largest_entry = -1;
    for (std::uint32_t g = 0; g < kMaxGroups; ++g) {
        if (!entries.has_group(g)) break;
        const std::uint32_t row = entries.group(g);
        // A negative key ends the survey, while a row without a unit entry or without members is
        // only skipped, so later rows are still seen.
        if (s16(boot, row + StageTable::kGroupKey) < 0) break;
        const std::int16_t entry_index = s16(boot, row + StageTable::kGroupUnitEntry);
        const std::int16_t members = s16(boot, row + StageTable::kGroupMembers);
        if (entry_index < 0 || members <= 0) continue;
        // Taken over rolled and unrolled squads alike, so that a rebuilt entry table covers the
        // entry of every squad surveyed.
        largest_entry = std::max<std::int32_t>(largest_entry, entry_index);
        RollGroup group;
        group.group = static_cast<std::int32_t>(g);
        group.entry_index = entry_index;
        group.entry_address = entries.unit(static_cast<std::uint32_t>(entry_index));
        group.type_slot = s16(boot, group.entry_address + StageTable::kUnitType);
        const std::int16_t side = s16(boot, group.entry_address + StageTable::kUnitSide);
        group.weapon_slot = s16(boot, group.entry_address + StageTable::kUnitWeapon);
        const std::int16_t ability = s16(boot, group.entry_address + StageTable::kUnitWordE);
        const bool enemy = g >= 3 && side != team;
        // Either of the two low bits marks a story unit: ability 5 does (5 & 3 = 1, and bit 0 adds
        // "invulnerable" to the line), 4 does not. A negative value has its bits ignored.
        const bool story = ability > 0 && (ability & 3) != 0;
        // The lower bound of 3 also rules out negative slots, and the upper one makes the slot a
        // valid index into `types` for the code that follows.
        group.rolled = enemy && group.type_slot >= 3 && static_cast<std::size_t>(group.type_slot) < types.size() &&
                       !is_ending_squad(stage, group.group) && !story;
        if (enemy && story) {
            boot.randomizer_lines.push_back(prefix + ": enemy squad " + std::to_string(g) + " (" +
                                            model_of(group.type_slot) + ") kept: a story unit (ability " +
                                            std::to_string(ability) + ((ability & 1) != 0 ? ", invulnerable" : "") +
                                            ")");
        }
        if (group.rolled) {
            const std::string& type = types[static_cast<std::size_t>(group.type_slot)];
            const UnitTypeFiles& files = unit_type_files(cache, type);
            // Squads running either of these programs may be rolled, although the suit pool takes
            // only rows with aip0002.
            if (!text_find(files.program, "aip0002") && !text_find(files.program, "aip0003")) {
                group.rolled = false;
            } else if (stage == 24 && !is_vantframe_type(boot, cache, type)) {
                group.rolled = false;
                boot.randomizer_lines.push_back(prefix + ": enemy squad " + std::to_string(g) + " (" + files.model +
                                                ") kept: a tank / vehicle of the Halvane rescue");
            }
        }
        if (retail && group.type_slot >= 0 && static_cast<std::size_t>(group.type_slot) < types.size()) {
            const std::string& type = types[static_cast<std::size_t>(group.type_slot)];
            const UnitTypeFiles& files = unit_type_files(cache, type);
            const bool has = group.weapon_slot >= 0 && static_cast<std::size_t>(group.weapon_slot) < weapons.size();
            boot_log_line(boot, "randomizer: " + prefix + ": retail squad " + std::to_string(g) + " team " +
                                    std::to_string(side) + ": " + files.model + " + " +
                                    (has ? weapons[static_cast<std::size_t>(group.weapon_slot)] : "no weapon") +
                                    ", shield " + std::to_string(s16(boot, group.entry_address + StageTable::kUnitShield)) +
                                    ", melee " + std::to_string(s16(boot, group.entry_address + StageTable::kUnitMelee)) +
                                    ", program " + files.program +
                                    (is_vantframe_type(boot, cache, type) ? " (vantframe)" : ""));
        }
        group.entry.resize(StageTable::kUnitEntrySize);
        for (std::uint32_t b = 0; b < StageTable::kUnitEntrySize; ++b) group.entry[b] = boot.read8(group.entry_address + b);
        groups.push_back(std::move(group));
    }

    // Preparing the roll.
    PaletteSlots type_slots = PaletteSlots::for_list(types.size());
    PaletteSlots weapon_slots = PaletteSlots::for_list(weapons.size());
    // The first three slots start with a reference, and each squad that is not rolled adds one for
    // its own slots below, so these slots are marked as used before any name is placed.
    for (std::size_t s = 0; s < 3; ++s) {
        if (s < types.size()) type_slots.references[s] = 1;
        if (s < weapons.size()) weapon_slots.references[s] = 1;
    }
    for (const RollGroup& group : groups) {
        if (group.rolled) continue;
        if (group.type_slot >= 0 && static_cast<std::size_t>(group.type_slot) < types.size()) {
            ++type_slots.references[static_cast<std::size_t>(group.type_slot)];
        }
        if (group.weapon_slot >= 0 && static_cast<std::size_t>(group.weapon_slot) < weapons.size()) {
            ++weapon_slots.references[static_cast<std::size_t>(group.weapon_slot)];
        }
    }
    // Separate streams keep a melee or beam draw from shifting the suit sequence. Hand weapons do
    // share the suit stream, so one extra suit try changes the draws after it.
    std::uint64_t suits_stream = mix_roll_seed(boot.seed, round, mission, kStreamEnemySuits);
    std::uint64_t melee_stream = mix_roll_seed(boot.seed, round, mission, kStreamEnemyMelee);
    std::uint64_t beam_stream = mix_roll_seed(boot.seed, round, mission, kStreamBeamWeapon);
    const std::int16_t melee_count = s16(boot, header(StageTable::kMeleeNames));

    std::int16_t beam_slot = -1;
    std::string beam_name;
    // The beam weapon is placed before the squads roll, so it gets its share of the budget first.
    // When no candidate fits, beam_slot stays -1 and no beam units are made.
    if (boot.difficulty == 1 && boot.enemy_weapons != 0) {
        // The set is ordered by name, so the shuffle starts from the same order wherever the names
        // stood in the rows.
        std::vector<std::string> candidates(beam_set.begin(), beam_set.end());
        splitmix_shuffle(beam_stream, std::span<std::string>(candidates));
        for (const std::string& name : candidates) {
            const std::int16_t slot = palette_add_name(budget, weapons, weapon_slots, -1, name);
            if (slot < 0) continue;
            beam_slot = slot;
            beam_name = name;
            // Taken out of the registered names because the hand weapon fallback draws from them
            // and could otherwise give this weapon to a whole squad.
            weapon_slots.registered.erase(name);
            break;
        }
    }
    // Entries of unrolled squads count as taken from the start, even when those squads come later
    // in the list; rolling such an entry in place would change them too.
    std::set<std::uint32_t> entries_in_use;
    for (const RollGroup& group : groups) {
        if (!group.rolled) entries_in_use.insert(group.entry_address);
    }

    std::vector<std::vector<std::uint8_t>> copies;
    std::vector<std::pair<std::int32_t, std::size_t>> pairs;
    std::vector<std::pair<std::int32_t, std::int16_t>> hand_weapon_squads;
    std::int32_t rolled_count = 0;
    std::int32_t from_palette = 0;
    std::int32_t kept = 0;
    std::int32_t built_in_squads = 0;
    MeleeContext melee{melee_count, &melee_stream, &boot, &prefix, &copies, &pairs};

    for (const RollGroup& group : groups) {
        if (!group.rolled) continue;
        // The insert fails when the entry is already taken. If squads 4 and 6 are both rolled and
        // use the same entry, 4 writes it in place and 6 gets a copy.
        const bool shared = !entries_in_use.insert(group.entry_address).second;
        // Compared with the original size, since `weapons` may have grown: a slot past the stage's
        // own list would otherwise pick up a weapon added by an earlier squad.
        const bool has_weapon =
            group.weapon_slot >= 0 && static_cast<std::size_t>(group.weapon_slot) < weapons_before;
        // With enemy weapons off, a squad that has a weapon keeps it unless must_change below says
        // otherwise; a squad without one still draws.
        const bool roll_weapon = boot.enemy_weapons != 0 || !has_weapon;
        // Copied and not referenced, because palette_add_name works on these lists later in the
        // pass and growing them can move their strings.
        const std::string type_name = types[static_cast<std::size_t>(group.type_slot)];
        const std::string weapon_name = has_weapon ? weapons[static_cast<std::size_t>(group.weapon_slot)] : "";
        const std::string head = prefix + ": enemy squad " + std::to_string(group.group) + " (" +
                                 unit_type_files(cache, type_name).model +
                                 (has_weapon ? ", " + weapon_display_name(cache, weapon_name) : ", no weapon") +
                                 ") -> ";
        // A failed squad keeps its entry index. If the entry is shared, it may therefore show what
        // an earlier squad wrote there, which is why such a squad is counted with the palette ones
        // and not as kept.
        auto fail = [&](const char* shared_text, const char* kept_text) {
            boot.randomizer_lines.push_back(head + (shared ? shared_text : kept_text));
            if (shared) {
                ++from_palette;
            } else {
                ++kept;
            }
        };

        // The suit.
        std::int16_t suit = -1;
        std::int16_t built_in_weapon = -1;
        bool suit_from_palette = false;
        for (std::int32_t attempt = 0; attempt < kRollTries && suit < 0; ++attempt) {
            const std::string& name =
                suit_pool[splitmix_below(suits_stream, static_cast<std::uint32_t>(suit_pool.size()))];
            const std::string& model = unit_type_files(cache, name).model;
            // These two models pass one time in four, and not at all once two squads have built-in
            // weapons. The cap is tested first, so a capped try does not use up the second draw.
            if (text_find(model, "runt002") || text_find(model, "runt005")) {
                if (built_in_squads >= kMaxBuiltInSquads) continue;
                if (splitmix_below(suits_stream, 4) != 0) continue;
            }
            const std::int16_t slot = palette_add_name(budget, types, type_slots, group.type_slot, name);
            if (slot < 0) continue;
            // No value means that the suit takes a hand weapon. An empty name rejects the suit,
            // and any other name must also find a place in the weapon list.
            const std::optional<std::string> built_in =
                built_in_weapon_entry(cache, types, first_built_in, second_built_in, slot);
            if (!built_in) {
                suit = slot;
                break;
            }
            if (built_in->empty()) continue;
            const std::int16_t w = palette_add_name(budget, weapons, weapon_slots, group.weapon_slot, *built_in);
            // `suit` is still unset here, so a suit whose weapon does not fit is dropped and the
            // next try starts afresh.
            if (w < 0) continue;
            suit = slot;
            built_in_weapon = w;
        }
        // After twelve failed tries the squad takes a suit that is already registered. The weapon
        // is looked up with find and not added, so this path puts no new name in the palette.
        if (suit < 0) {
            std::vector<std::pair<std::int16_t, std::int16_t>> candidates;  // type slot, built-in weapon slot
            for (const auto& [name, slot] : type_slots.registered) {
                const std::optional<std::string> built_in =
                    built_in_weapon_entry(cache, types, first_built_in, second_built_in, slot);
                if (!built_in) {
                    candidates.emplace_back(slot, -1);
                } else if (built_in_squads < kMaxBuiltInSquads) {
                    if (auto w = weapon_slots.registered.find(*built_in); w != weapon_slots.registered.end()) {
                        candidates.emplace_back(slot, w->second);
                    }
                }
            }
            // splitmix_below needs a non-empty range to pick from, so the squad is given up before
            // the draw.
            if (candidates.empty()) {
                fail("shares the earlier squad's unit entry (heap budget)", "kept (no suit fits the heap budget)");
                continue;
            }
            const auto& pick =
                candidates[splitmix_below(suits_stream, static_cast<std::uint32_t>(candidates.size()))];
            suit = pick.first;
            built_in_weapon = pick.second;
            suit_from_palette = true;
        }

        // The hand weapon.
        const bool must_change = (has_weapon && (text_find(weapon_name, "tvdat050") || text_find(weapon_name, "tvdat020") ||
                                                 text_find(weapon_name, "tvdat051") || text_find(weapon_name, "tvdat014"))) ||
                                 (boot.difficulty < 2 && has_weapon && beam_set.count(weapon_name) != 0);
        std::int16_t new_weapon = -1;
        // Skipped when the suit brought its own weapon, which then fills the weapon slot.
        if ((roll_weapon || must_change) && built_in_weapon < 0) {
            for (std::int32_t attempt = 0; attempt < kRollTries && new_weapon < 0; ++attempt) {
                const std::string& name =
                    weapon_pool[splitmix_below(suits_stream, static_cast<std::uint32_t>(weapon_pool.size()))];
                new_weapon = palette_add_name(budget, weapons, weapon_slots, group.weapon_slot, name);
            }
            if (new_weapon < 0) {
                std::vector<std::int16_t> candidates;
                for (const auto& [name, slot] : weapon_slots.registered) {
                    // Built-in weapons can be registered too, by the suit step, but belong only to
                    // the suits that need them.
                    if (name != first_built_in && name != second_built_in) candidates.push_back(slot);
                }
                if (!candidates.empty()) {
                    new_weapon =
                        candidates[splitmix_below(suits_stream, static_cast<std::uint32_t>(candidates.size()))];
                }
            }
        }
        // Nothing has been written for this squad yet, so giving up here leaves its unit entry as
        // it is. The entry is changed only after both weapon checks have passed.
        if (must_change && new_weapon < 0 && built_in_weapon < 0) {
            fail("shares the earlier squad's unit entry (no hand weapon fits the heap budget)",
                 "kept (no hand weapon fits the heap budget)");
            continue;
        }
        if (!has_weapon && new_weapon < 0 && built_in_weapon < 0) {
            fail("shares the earlier squad's unit entry (no weapon fits the heap budget)",
                 "kept (it has no weapon and none fits the heap budget)");
            continue;
        }

        const bool built_in = built_in_weapon >= 0;
        // Stays -1 when the squad keeps its own weapon; assign_enemy_melee then changes only the
        // type and melee words.
        const std::int16_t set_weapon = built_in ? built_in_weapon : new_weapon;
        assign_enemy_melee(melee, group, shared, suit, set_weapon, built_in);
        if (built_in) {
            ++built_in_squads;
        } else if (new_weapon >= 0) {
            // Only squads with a newly given hand weapon are listed, so the beam units below come
            // from these and not from squads with built-in or kept weapons.
            hand_weapon_squads.emplace_back(group.group, new_weapon);
        }
        ++rolled_count;
        if (suit_from_palette) ++from_palette;
        const std::string& new_type = types[static_cast<std::size_t>(suit)];
        std::string line = head + unit_type_files(cache, new_type).model;
        if (set_weapon >= 0) {
            line += ", " + weapon_display_name(cache, weapons[static_cast<std::size_t>(set_weapon)]);
        }
        line += " [" + new_type + "]";
        if (shared) line += " (own unit entry)";
        boot.randomizer_lines.push_back(std::move(line));
    }

    // The beam units.
    if (beam_slot >= 0) {
        // One or two beam units for the whole stage. The squads are shuffled so that the first in
        // the list are not favoured.
        std::int32_t n = 1 + static_cast<std::int32_t>(splitmix_below(beam_stream, 2));
        splitmix_shuffle(beam_stream, std::span<std::pair<std::int32_t, std::int16_t>>(hand_weapon_squads));
        for (const auto& [g, slot] : hand_weapon_squads) {
            if (n <= 0) break;
            const std::int16_t members =
                s16(boot, entries.group(static_cast<std::uint32_t>(g)) + StageTable::kGroupMembers);
            // A small squad passes the rest on: with n = 2 and one member, c is 1, n drops to 1
            // and the next squad supplies the other unit. The survey skipped groups without
            // members, so c is at least 1.
            const std::int32_t c = std::min<std::int32_t>({n, members, 3});
            boot.weapon_replacements.push_back(
                BootImage::WeaponReplacement{g, c, beam_slot, slot});
            boot.randomizer_lines.push_back(prefix + ": enemy squad " + std::to_string(g) + ": " + std::to_string(c) +
                                            " unit(s) carry the beam weapon " + weapon_display_name(cache, beam_name) +
                                            " [" + beam_name + "]");
            n -= c;
        }
    }

    // Writing the tables.
    stage_string_list_write(boot, table, StageTable::kTypeNames, types);
    stage_string_list_write(boot, table, StageTable::kEquipmentNames, weapons);
    if (!copies.empty()) {
        // Starts after the highest entry a squad uses and goes on to the end mark. With 10 entries
        // and 2 copies the block holds 13: the old ones at 0 to 9, the copies at 10 and 11, the
        // end mark at 12.
        auto j = static_cast<std::uint32_t>(largest_entry + 1);
        while (j < kMaxUnitEntries && entries.has_unit(j) && s16(boot, entries.unit(j)) >= 0) ++j;
        const auto count = static_cast<std::uint32_t>(copies.size());
        const std::uint32_t block =
            boot.alloc_top((j + count + 1) * StageTable::kUnitEntrySize, 16, kEntryTableTag);
        // Read from the image only now, so entries rolled in place are carried over with their new
        // values.
        for (std::uint32_t e = 0; e < j; ++e)
            for (std::uint32_t b = 0; b < StageTable::kUnitEntrySize; ++b)
                boot.write8(block + e * StageTable::kUnitEntrySize + b, boot.read8(entries.unit(e) + b));
        for (std::uint32_t k = 0; k < count; ++k) {
            for (std::uint32_t b = 0; b < StageTable::kUnitEntrySize; ++b) {
                boot.write8(block + (j + k) * StageTable::kUnitEntrySize + b, copies[k][b]);
            }
        }
        // An entry of 0xFF bytes has -1 as its first word, the negative value at which the scan
        // above stops.
        for (std::uint32_t b = 0; b < StageTable::kUnitEntrySize; ++b) {
            boot.write8(block + (j + count) * StageTable::kUnitEntrySize + b, 0xFF);
        }
        // The header holds an offset from the start of the stage table, not an address.
        boot.write32(stage_table_header_word(boot, table, StageTable::kUnitEntries), block - table);
        for (const auto& [g, k] : pairs) {
            // k counts within the copies, which start at entry j of the new block, so copy 1 after
            // 10 old entries becomes entry 11.
            boot.write16(entries.group(static_cast<std::uint32_t>(g)) + StageTable::kGroupUnitEntry,
                         j + static_cast<std::uint32_t>(k));
        }
    }
    // "kept" counts squads whose roll failed, not those the survey left out, and the palette count
    // includes failed squads that share an entry.
    boot_log_line(boot, "randomizer: " + prefix + ", seed " + std::to_string(boot.seed) + ": " +
                            std::to_string(rolled_count) + " enemy squads rolled, " + std::to_string(from_palette) +
                            " from the loaded palette, " + std::to_string(kept) + " kept (" + std::to_string(aces) +
                            " skill-15 records out of the pool), palette " + std::to_string(type_slots.registered.size()) +
                            " suits / " + std::to_string(weapon_slots.registered.size()) + " weapons, " +
                            std::to_string(copies.size()) + " unit entries copied; types " +
                            std::to_string(types_before) + " -> " + std::to_string(types.size()) + ", weapons " +
                            std::to_string(weapons_before) + " -> " + std::to_string(weapons.size()) + "; files " +
                            std::to_string(unit_types_heap_bytes(budget)) + " of " + std::to_string(start_bytes) +
                            " + " + std::to_string(boot.roll_budget) + " bytes (level " +
                            std::to_string(boot.attempt_class) + ")");
}

}  // namespace mr
