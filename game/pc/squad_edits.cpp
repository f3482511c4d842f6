/*
 * Changes the suits and weapons of a mission's squads by editing the stage table in the booted
 * game's memory. apply_squad_edits gathers the table's lists and groups in a SquadEditPass, runs
 * each edit line against it, undoes weapon changes on squads that end up as no vantframe, and then
 * writes the result back. A unit entry used by one group is edited in place; an entry shared by
 * several is first copied for the edited group, and these copies and the longer name lists stay in
 * the pass until write_back. Reads go through the copies, so each line sees the edits before it.
 */
#include "game/pc/squad_edits.hpp"

#include "game/frontend/pilot_roster.hpp"
#include "game/mission/boot/stage_lists.hpp"
#include "game/mission/boot/stage_tables.hpp"
#include "game/pc/enemy_rolls.hpp"
#include "game/pc/loadout_names.hpp"
#include "game/pc/mission_edits.hpp"

#include <algorithm>

namespace mr {

namespace {

// Bounds the walk over the groups should the table have no end row; kMaxEditEntries does the same
// for the unit entries.
constexpr std::int32_t kMaxEditGroups = 256;
constexpr std::int32_t kMaxEditEntries = 512;
constexpr std::uint8_t kEditEntryTableTag = 142;
constexpr std::int16_t kAceSkill = 8;  // above: an ace's data
constexpr const char* kDiscFolder = "usr/ovo/dat/";
constexpr const char* kAceSuitStandIn = "usr/ovo/dat/vfdat082.mfb";

// Read as signed because the table uses negative words as marks: 0xFFFF is -1, an end row or no
// weapon.
std::int16_t entry_s16(const BootImage& boot, std::uint32_t address) {
    return static_cast<std::int16_t>(boot.read16(address));
}

std::uint32_t group_row(const SquadEditPass& pass, std::int32_t group) {
    return pass.stage->group(static_cast<std::uint32_t>(group));
}

// The entry index in the boot memory's group row. It keeps its original value during the whole
// pass, since write_back alone repoints groups, so counting the users of an entry gives the same
// answer for every edit.
std::int16_t row_entry(const SquadEditPass& pass, std::int32_t group) {
    return entry_s16(*pass.boot, group_row(pass, group) + StageTable::kGroupUnitEntry);
}

std::uint32_t entry_address(const SquadEditPass& pass, std::int32_t index) {
    return pass.stage->unit(static_cast<std::uint32_t>(index));
}

// Gives the group's private copy, or null when it still uses the table's entry. Callers use the
// pointer at once, before another copy can be added to the list.
const std::array<std::uint8_t, 16>* copy_of_group(const SquadEditPass& pass, std::int32_t group) {
    for (const auto& [g, index] : pass.copy_of)
        if (g == group) return &pass.copies[index];
    return nullptr;
}

// Low byte first, the order unit_entry_word reads: 0x0102 is stored as 02 01, and -1 as FF FF.
void put_word(std::array<std::uint8_t, 16>& entry, std::uint32_t offset, std::int16_t value) {
    entry[offset] = static_cast<std::uint8_t>(value & 0xFF);
    entry[offset + 1] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(value) >> 8) & 0xFF);
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string plural(std::int64_t count, const char* one, const char* many) {
    return count == 1 ? one : many;
}

// Writes the group's weapon word back without copying: into its private copy when it has one.
void restore_weapon(SquadEditPass& pass, std::int32_t group, std::int16_t word) {
    for (const auto& [g, index] : pass.copy_of) {
        if (g != group) continue;
        return put_word(pass.copies[index], StageTable::kUnitWeapon, word);
    }
    // No copy means the group is the sole user of its entry: the edit being undone went through
    // set_unit_entry_word, which would have copied a shared one. The write therefore touches no
    // other group.
    pass.boot->write16(entry_address(pass, row_entry(pass, group)) + StageTable::kUnitWeapon,
                       static_cast<std::uint16_t>(word));
}

// All refusals come before the type list or the unit entry is changed, with the full list as the
// last of them, so a refused line leaves the pass as it was.
void apply_suit(SquadEditPass& pass, const MissionEdit& edit) {
    BootImage& boot = *pass.boot;
    std::string name = parse_edit_value(boot, pass.suit_rows, pass.weapon_rows, edit.values[0], false);
    if (name.empty()) return refuse_mission_edit(boot, edit, "no such suit on the disc");
    const std::int16_t skill = read_unit_skill(boot, name);
    if (skill > kAceSkill) {
        if (text_find(name, "vfdat075") && boot.archive.find(kAceSuitStandIn) != nullptr &&
            read_unit_skill(boot, kAceSuitStandIn) <= kAceSkill) {
            name = kAceSuitStandIn;
        } else {
            return refuse_mission_edit(boot, edit, "an ace record (skill " + std::to_string(skill) +
                                                       "): such an enemy could not be hit");
        }
    }
    const UnitTypeFiles files = read_unit_type_files(boot, name);
    if (text_find(files.program, "aip0003"))
        return refuse_mission_edit(boot, edit, "the Treadnauts run only with their built-in cannons");
    // The weapon is read through the pass, so a weapon line placed before the suit line satisfies
    // this; in the other order the suit is refused.
    if (text_find(files.program, "aip0002") &&
        !list_has_index(unit_entry_word(pass, edit.group, StageTable::kUnitWeapon), pass.weapons))
        return refuse_mission_edit(boot, edit, "a vantframe needs a weapon: give the group a weapon first");
    const std::int16_t old = unit_entry_word(pass, edit.group, StageTable::kUnitType);
    const std::optional<std::uint16_t> index = find_or_add_name(pass.types, name);
    if (!index) return refuse_mission_edit(boot, edit, "the stage's type list is full (256 names)");
    // A type word outside the list has no name to log, so "-" stands in for it.
    const std::string old_name = list_has_index(old, pass.types) ? pass.types[static_cast<std::size_t>(old)] : "-";
    set_unit_entry_word(pass, edit.group, StageTable::kUnitType, static_cast<std::int16_t>(*index));
    log_mission_edit(boot, "group " + std::to_string(edit.group) + " suit " + old_name + " -> " + name + " (model " +
                               files.model + ", type slot " + std::to_string(*index) + ")");
    ++pass.applied;
}

void apply_weapon(SquadEditPass& pass, const MissionEdit& edit) {
    BootImage& boot = *pass.boot;
    // Read before anything is changed, because the undo step needs the word as it was.
    const std::int16_t old = unit_entry_word(pass, edit.group, StageTable::kUnitWeapon);
    if (edit.values[0] == "none") {
        const std::int16_t type = unit_entry_word(pass, edit.group, StageTable::kUnitType);
        if (list_has_index(type, pass.types) &&
            text_find(read_unit_type_files(boot, pass.types[static_cast<std::size_t>(type)]).program, "aip0002"))
            return refuse_mission_edit(boot, edit, "a vantframe needs a weapon");
        // -1 is an index outside every list, so list_has_index is false for it and a later weapon
        // edit logs the old name as "none".
        set_unit_entry_word(pass, edit.group, StageTable::kUnitWeapon, -1);
        log_mission_edit(boot, "group " + std::to_string(edit.group) + " weapon removed");
        ++pass.applied;
        return;
    }
    const std::string name = parse_edit_value(boot, pass.suit_rows, pass.weapon_rows, edit.values[0], true);
    if (name.empty()) return refuse_mission_edit(boot, edit, "no such weapon on the disc");
    const std::optional<std::uint16_t> index = find_or_add_name(pass.weapons, name);
    if (!index) return refuse_mission_edit(boot, edit, "the stage's weapon list is full (256 names)");
    const std::string old_name = list_has_index(old, pass.weapons) ? pass.weapons[static_cast<std::size_t>(old)] : "none";
    // Kept for undo_weapon_changes, since whether the squad is a vantframe can still change with a
    // later suit line.
    pass.weapon_changes.emplace(edit.group, old);
    set_unit_entry_word(pass, edit.group, StageTable::kUnitWeapon, static_cast<std::int16_t>(*index));
    log_mission_edit(boot, "group " + std::to_string(edit.group) + " weapon " + old_name + " -> " + name +
                               " (weapon slot " + std::to_string(*index) + ")");
    ++pass.applied;
}

// Runs once all lines are done, so a weapon line followed by a suit line is judged by the final
// suit. An undone change is taken off the applied count, but a name it added to the weapon list
// stays there.
void undo_weapon_changes(SquadEditPass& pass) {
    for (const auto& [group, word] : pass.weapon_changes) {
        const std::int16_t type = unit_entry_word(pass, group, StageTable::kUnitType);
        if (list_has_index(type, pass.types) && edit_is_vantframe_type(*pass.boot, pass.types[static_cast<std::size_t>(type)]))
            continue;
        restore_weapon(pass, group, word);
        --pass.applied;
        log_mission_edit(*pass.boot, "group " + std::to_string(group) +
                                         ": weapon change undone: the squad is not a vantframe (only vantframes "
                                         "change weapons)");
    }
}

void write_back(SquadEditPass& pass) {
    BootImage& boot = *pass.boot;
    // Names are only ever appended, so a larger size is enough to tell that the list changed.
    if (pass.types.size() > pass.types_before)
        stage_string_list_write(boot, pass.table, StageTable::kTypeNames, pass.types);
    if (pass.weapons.size() > pass.weapons_before)
        stage_string_list_write(boot, pass.table, StageTable::kEquipmentNames, pass.weapons);
    if (!pass.copies.empty()) {
        // j: the old table's end entry.
        std::int32_t j = pass.largest_entry + 1;
        // Starts behind the largest entry a group uses and goes on to the first one with a
        // negative type, so entries that no group names are kept too. If groups use up to 11 and
        // the end mark is entry 14, j is 14.
        while (j < kMaxEditEntries && pass.stage->has_unit(static_cast<std::uint32_t>(j)) &&
               entry_s16(boot, entry_address(pass, j) + StageTable::kUnitType) >= 0)
            ++j;
        const auto old_entries = static_cast<std::uint32_t>(j);
        // Old entries, then the copies, then one end entry. With 14 old entries and 2 copies that
        // makes 17: the copies are 14 and 15 and the end is 16.
        const auto total = static_cast<std::uint32_t>(pass.copies.size()) + old_entries + 1;
        const std::uint32_t block = boot.alloc_top(total * StageTable::kUnitEntrySize, 16, kEditEntryTableTag);
        // Edits made in place are already in the old table and come along with this copy. Each
        // private copy below fills exactly one entry, so kUnitEntrySize has to match its 16 bytes.
        for (std::uint32_t e = 0; e < old_entries; ++e)
            for (std::uint32_t b = 0; b < StageTable::kUnitEntrySize; ++b)
                boot.write8(block + e * StageTable::kUnitEntrySize + b, boot.read8(entry_address(pass, static_cast<std::int32_t>(e)) + b));
        std::uint32_t at = block + old_entries * StageTable::kUnitEntrySize;
        for (const auto& copy : pass.copies)
            for (const std::uint8_t byte : copy) boot.write8(at++, byte);
        // An entry of 0xFF bytes has type -1, the mark the search above stops at.
        for (std::uint32_t b = 0; b < StageTable::kUnitEntrySize; ++b) boot.write8(at++, 0xFF);
        // The header holds an offset from the table, not an address. It is switched over only
        // after the new block is complete.
        boot.write32(stage_table_header_word(boot, pass.table, StageTable::kUnitEntries), block - pass.table);
        // Each group with a copy now points behind the old entries: with j = 14, copy 1 becomes
        // entry 15. Groups without a copy keep their index, as the old entries kept their places.
        for (const auto& [group, index] : pass.copy_of)
            boot.write16(group_row(pass, group) + StageTable::kGroupUnitEntry,
                         static_cast<std::uint32_t>(j + static_cast<std::int32_t>(index)));
    }
    const auto copies = static_cast<std::int64_t>(pass.copies.size());
    log_mission_edit(boot, std::to_string(pass.applied) + " squad edit" + plural(pass.applied, "", "s") +
                               " applied; types " + std::to_string(pass.types_before) + " -> " +
                               std::to_string(pass.types.size()) + ", weapons " + std::to_string(pass.weapons_before) +
                               " -> " + std::to_string(pass.weapons.size()) + ", " + std::to_string(copies) +
                               " unit entr" + plural(copies, "y", "ies") + " copied");
}

}  // namespace

// Turns an edit's value into a file name found in the archive, or "" if there is none. One or two
// hex digits are a code, so "1f" is 31; anything else is a name, taken as it is when it has a
// slash and put under kDiscFolder otherwise: "vfdat082.mfb" becomes "usr/ovo/dat/vfdat082.mfb".
std::string parse_edit_value(const BootImage& boot, std::uint32_t suit_rows, std::uint32_t weapon_rows,
                             const std::string& value, bool weapon) {
    std::string name;
    if ((value.size() == 1 || value.size() == 2) && std::all_of(value.begin(), value.end(), is_hex_digit)) {
        const auto code = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
        // Checked before the code is used as an index. The byte table then gives the row for the
        // code, and the row holds the name.
        if (code >= (weapon ? kHandWeaponCodes : kSuitCodes)) return "";
        const std::uint32_t row = boot.read8((weapon ? roster_ee::kWeaponTypes : roster_ee::kSuitUnitTypes) + code);
        name = boot.read_string((weapon ? weapon_rows : suit_rows) + row * team_type_rows::kRowSize +
                                    team_type_rows::kName,
                                BootImage::kNameLimit);
    } else {
        name = value.find('/') != std::string::npos ? value : kDiscFolder + value;
    }
    // Covers both paths: a name read from the rows must also be in the archive.
    if (name.empty() || boot.archive.find(name) == nullptr) return "";
    return name;
}

bool list_has_index(std::int32_t index, const std::vector<std::string>& list) {
    // The sign is tested first, because -1 cast to size_t would be a huge number.
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

// An existing name is found even when the list is full; just a new one can fail. New names go at
// the end, so indices already stored in unit entries stay valid.
std::optional<std::uint16_t> find_or_add_name(std::vector<std::string>& list, const std::string& name) {
    const auto found = std::find(list.begin(), list.end(), name);
    if (found != list.end()) return static_cast<std::uint16_t>(found - list.begin());
    if (list.size() >= kPaletteMaxNames) return std::nullopt;
    list.push_back(name);
    return static_cast<std::uint16_t>(list.size() - 1);
}

// Returns the copy to edit, or nullptr when the group is the sole user of its entry and can be
// edited in place. If groups 3 and 5 both use entry 7, an edit of 3 makes a copy and leaves 5
// alone.
std::array<std::uint8_t, 16>* private_unit_entry(SquadEditPass& pass, std::int32_t group) {
    for (const auto& [g, index] : pass.copy_of)
        if (g == group) return &pass.copies[index];
    const std::int16_t entry = row_entry(pass, group);
    std::int32_t sharing = 0;
    // Groups that already have a copy still count, as their rows are unchanged. An edit of group 5
    // after group 3 therefore copies as well, and entry 7 keeps its original contents.
    for (std::int32_t g = 0; g < pass.group_count; ++g)
        if (row_entry(pass, g) == entry) ++sharing;
    if (sharing <= 1) return nullptr;
    std::array<std::uint8_t, 16> copy{};
    const std::uint32_t at = entry_address(pass, entry);
    for (std::uint32_t b = 0; b < copy.size(); ++b) copy[b] = pass.boot->read8(at + b);
    pass.copies.push_back(copy);
    pass.copy_of.emplace_back(group, pass.copies.size() - 1);
    return &pass.copies.back();
}

// Looks in the private copy first, since the boot memory still holds the unedited entry until
// write_back.
std::int16_t unit_entry_word(const SquadEditPass& pass, std::int32_t group, std::uint32_t offset) {
    if (const auto* copy = copy_of_group(pass, group))
        return static_cast<std::int16_t>((*copy)[offset] | ((*copy)[offset + 1] << 8));
    return entry_s16(*pass.boot, entry_address(pass, row_entry(pass, group)) + offset);
}

// Writes to the copy if there is or has to be one, and otherwise straight to boot memory, where
// the change takes effect at once and doesn't wait for write_back.
void set_unit_entry_word(SquadEditPass& pass, std::int32_t group, std::uint32_t offset, std::int16_t value) {
    if (auto* copy = private_unit_entry(pass, group)) {
        return put_word(*copy, offset, value);
    }
    pass.boot->write16(entry_address(pass, row_entry(pass, group)) + offset, static_cast<std::uint16_t>(value));
}

bool edit_is_vantframe_type(const BootImage& boot, const std::string& type) {
    // The cache lives for this one call, so nothing is remembered from one lookup to the next.
    UnitTypeCache cache(boot);
    return is_vantframe_type(boot, cache, type);
}

UnitTypeFiles read_unit_type_files(const BootImage& boot, const std::string& type) {
    UnitTypeCache cache(boot);
    return unit_type_files(cache, type);
}

// Needs the address of the stage table and the team whose suit and weapon rows turn codes into
// names. A read error is logged and stops the pass before the table is touched; no edits means no
// work and no log line.
void apply_squad_edits(BootImage& boot, std::uint32_t table, std::int32_t team) {
    const MissionEditsRead read = read_mission_edits(boot);
    if (!read.error.empty()) return log_mission_edit(boot, read.error);
    if (read.edits.empty()) return;

    SquadEditPass pass;
    pass.boot = &boot;
    pass.table = table;
    pass.types = stage_string_list_read(boot, stage_table_part(boot, table, StageTable::kTypeNames, 2).base());
    pass.weapons = stage_string_list_read(boot, stage_table_part(boot, table, StageTable::kEquipmentNames, 2).base());
    pass.types_before = pass.types.size();
    pass.weapons_before = pass.weapons.size();
    pass.stage.emplace(boot, table);
    // Counts groups up to the first row with a negative key, noting the largest entry in use on
    // the way. write_back depends on that number to find the end of the unit entries.
    while (pass.group_count < kMaxEditGroups && pass.stage->has_group(static_cast<std::uint32_t>(pass.group_count)) &&
           entry_s16(boot, group_row(pass, pass.group_count) + StageTable::kGroupKey) >= 0) {
        pass.largest_entry = std::max<std::int32_t>(pass.largest_entry, row_entry(pass, pass.group_count));
        ++pass.group_count;
    }
    // Only the low 8 bits of the team select the base, at 4 bytes each: team 2 reads the word at
    // +8.
    const auto t = static_cast<std::uint32_t>(team & 0xFF);
    pass.suit_rows = boot.read32(team_type_rows::kSuitBases + 4 * t);
    pass.weapon_rows = boot.read32(team_type_rows::kWeaponBases + 4 * t);

    for (const MissionEdit& edit : read.edits) {
        if (edit.verb == "start" || edit.verb == "waypoint" || edit.verb == "hold") continue;
        if (edit.verb != "suit" && edit.verb != "weapon" && edit.verb != "team") {
            refuse_mission_edit(boot, edit, "unknown edit '" + edit.verb + "'");
            continue;
        }
        // Must come before the checks below, which read the group's row.
        if (edit.group < 0 || edit.group >= pass.group_count) {
            refuse_mission_edit(boot, edit,
                                "group not in this mission (" + std::to_string(pass.group_count) + " groups)");
            continue;
        }
        if (const std::string reason = protected_squad_reason(boot, table, edit.group); !reason.empty()) {
            refuse_mission_edit(boot, edit, reason);
            continue;
        }
        // A negative index would put the entry's address outside the table in every later read.
        if (row_entry(pass, edit.group) < 0) {
            refuse_mission_edit(boot, edit, "the group has no unit entry");
            continue;
        }
        // Both handlers read values[0] without a test of their own.
        if (edit.values.empty()) {
            refuse_mission_edit(boot, edit, "missing value");
            continue;
        }
        // A known verb that is always refused, so the line gets this explanation and not "unknown
        // edit".
        if (edit.verb == "team") {
            refuse_mission_edit(boot, edit,
                                "a squad's side comes from its group number in this game (groups 8 and up are the "
                                "enemy); a switched squad could not be fought");
            continue;
        }
        if (edit.verb == "suit") apply_suit(pass, edit);
        else apply_weapon(pass, edit);
    }
    // The order matters: the undo lowers the count before it is added to the total and before it
    // decides on the write-back. With nothing left applied, the added names and copies are dropped
    // with the pass.
    undo_weapon_changes(pass);
    boot.mission_edits_applied += pass.applied;
    if (pass.applied != 0) write_back(pass);
}

}  // namespace mr
