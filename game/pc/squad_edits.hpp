#pragma once
// The squad edits: mission edit lines with the verbs "suit", "weapon" and "team", applied to the
// StageTable inside the stage tables step, right after the enemy rolls, so that the squads are
// built as edited. A suit or weapon value is a code (one or two hexadecimal digits: a row of the
// player's team's suit or weapon rows) or a disc file name; a team edit is always refused.
//
// Edits never touch another squad's unit entry: an entry that several group rows name is copied
// for each edited group, and at the end the copies are appended to a new entry table at the top of
// the heap, which the edited rows then name. A weapon change stays only on a squad whose final type
// is a vantframe: the undo pass at the end puts the weapon back on the others, whatever the order
// of their lines.

#include "game/machine/boot_image.hpp"
#include "game/mission/boot/stage_lists.hpp"
#include "game/pc/unit_types.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mr {

// The working state of one squad edit pass.
struct SquadEditPass {
    BootImage* boot = nullptr;
    std::uint32_t table = 0;
    std::optional<StageTableEntries> stage;  // the unit entries and group rows, each held to the table
    std::int32_t group_count = 0;    // rows before the first negative id, at most 256
    std::int32_t largest_entry = -1; // the largest entry index a counted row names
    std::uint32_t suit_rows = 0;     // the player's team's row bases
    std::uint32_t weapon_rows = 0;
    std::vector<std::string> types;
    std::vector<std::string> weapons;
    std::size_t types_before = 0;
    std::size_t weapons_before = 0;
    std::vector<std::array<std::uint8_t, 16>> copies;
    std::vector<std::pair<std::int32_t, std::size_t>> copy_of;  // (group, copy index) in order
    std::map<std::int32_t, std::int16_t> weapon_changes;       // group -> weapon word before
    std::int32_t applied = 0;
};

// Applies the current mission's squad edits to the StageTable at `table` for the player's team.
void apply_squad_edits(BootImage& boot, std::uint32_t table, std::int32_t team);

// The archive name a value stands for, or empty when the disc has none.
std::string parse_edit_value(const BootImage& boot, std::uint32_t suit_rows, std::uint32_t weapon_rows,
                             const std::string& value, bool weapon);

// Whether the index names an entry of the list.
bool list_has_index(std::int32_t index, const std::vector<std::string>& list);

// The index of the name in the list, appending it when missing; none when it is missing and the
// list already holds the 256 names the stage boot reads back.
std::optional<std::uint16_t> find_or_add_name(std::vector<std::string>& list, const std::string& name);

// The group's own copy of its unit entry, made on first use when its entry is shared with another
// row; null when the entry is the group's alone.
std::array<std::uint8_t, 16>* private_unit_entry(SquadEditPass& pass, std::int32_t group);
// A word of the group's unit entry (its copy when it has one); reading never copies.
std::int16_t unit_entry_word(const SquadEditPass& pass, std::int32_t group, std::uint32_t offset);
void set_unit_entry_word(SquadEditPass& pass, std::int32_t group, std::uint32_t offset, std::int16_t value);

// Whether the unit type is a vantframe (its names read afresh).
bool edit_is_vantframe_type(const BootImage& boot, const std::string& type);
// The type's four file names; empty when its data file cannot be read.
UnitTypeFiles read_unit_type_files(const BootImage& boot, const std::string& type);

}  // namespace mr
