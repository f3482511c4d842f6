#pragma once
// The loadout catalogue and the type tables of the mission boot, on the BootImage's EE RAM.
//
// The `LoadoutCatalogue` (12 words at EE 0x337C38 and ten count bytes after them) holds the
// catalogue file, the record file and, per category c (0..4) and section s (0..1, used by team
// s + 1), a block of 404-byte `LoadoutRow`s; `stage_tables` reads the suits (category 0) and the
// weapons (category 1) of the player's team and frees the catalogue again.
//
// A type table is an array of 348-byte `TypeEntry`s made from one of the `StageTable`'s name lists
// (types, equipment, shields, melee): the loaded type data file, its three parameter blocks and a
// ready ModelInstance, plus 18 spare instance slots cloned from the table's template. Animation,
// sub-model and program files that several types name are loaded once through three name
// registers, which live only while one list is loaded.
//
// Names written into a LoadoutRow's 64-byte fields are cut to 63 bytes and their NUL.

#include "game/machine/boot_image.hpp"
#include "game/machine/simulation.hpp"

#include <cstdint>
#include <string>

namespace mr {

namespace loadout_ee {
inline constexpr std::uint32_t kCatalogue = 0x337C38;      // LoadoutCatalogue
inline constexpr std::uint32_t kCatalogueName = 0x39C950;  // the catalogue file's name
inline constexpr std::uint32_t kRecordName = 0x39D788;     // the record file's name
inline constexpr std::uint32_t kEmptyString = 0x3A89B0;    // the game's empty string
inline constexpr std::uint32_t kEquipmentBundle = 0x3A8978;  // u32, loaded by the stage tables
}  // namespace loadout_ee

// LoadoutCatalogue words (offsets from its start) and LoadoutRow fields.
namespace loadout {
inline constexpr std::uint32_t kCatalogueFile = 0;
inline constexpr std::uint32_t kRecordFile = 4;
inline constexpr std::uint32_t kBlocks = 8;   // word 2 + 2c + s
inline constexpr std::uint32_t kCounts = 48;  // byte 2c + s
inline constexpr std::uint32_t kRowSize = 404;
inline constexpr std::uint32_t kRowDisplayName = 20;
inline constexpr std::uint32_t kRowBank = 84;
inline constexpr std::uint32_t kRowFiles = 148;  // model, animation, sub-model, program: 64 bytes each
inline constexpr std::uint32_t kFieldSize = 64;
// The block of category c, section s, and its row count.
inline constexpr std::uint32_t block_word(std::uint32_t c, std::uint32_t s) { return kBlocks + 4 * (2 * c + s); }
inline constexpr std::uint32_t count_byte(std::uint32_t c, std::uint32_t s) { return kCounts + 2 * c + s; }
}  // namespace loadout

// TypeEntry fields and the four tables.
namespace type_entry {
inline constexpr std::uint32_t kSize = 348;
inline constexpr std::uint32_t kFile = 0;
inline constexpr std::uint32_t kParameters = 4;  // the parameter block
inline constexpr std::uint32_t kPoints = 8;      // the point table
inline constexpr std::uint32_t kMotionRemap = 12;  // the motion remap table
inline constexpr std::uint32_t kInstance = 20;   // the ModelInstance
inline constexpr std::uint32_t kSlots = 18;      // spare instances per table
inline constexpr std::uint32_t kSlotOwner = 312; // s32 of a slot instance, -1 when free
}  // namespace type_entry

namespace type_ee {
inline constexpr std::uint32_t kRegisters = 0x3A9534;  // three registers of four words
inline constexpr std::uint32_t kRegisterSize = 16;     // count, capacity, name array, address array
// u32: list 6's type table, 348-byte entries (+4 the data record). The squad and weapon panels
// read a squad's weapons from it, the draw preparation the units' part entries.
inline constexpr std::uint32_t kList6Table = 0x3A89DC;
}  // namespace type_ee

// One type table: the list number (header word 4 x list of the StageTable), its words and flags.
struct TypeTableSpec {
    std::uint32_t list = 0;
    std::uint32_t table_word = 0;
    std::uint32_t count_word = 0;
    std::uint32_t slot_word = 0;
    bool identity = false;   // the instances start from an identity matrix
    bool registers = false;  // animation, sub-model and program files are shared
    bool bundle = false;     // type files, models and sub-models come from the equipment bundle
};
inline constexpr TypeTableSpec kTypeTables[4] = {
    {4, sim_ee::kUnitTypeTable, sim_ee::kUnitTypeCount, 0x3A89CC, false, true, false},
    {5, sim_ee::kStartTables[1], 0x3A89D0, 0x3A9564, true, false, false},
    {6, type_ee::kList6Table, 0x3A89D8, 0x3A9568, true, true, true},
    {7, 0x3A89E4, 0x3A89E0, 0x3A956C, true, true, true},
};

// Loads the catalogue file (from the top of the heap) and the record file named at EE 0x39D788,
// and builds the row blocks of the five categories.
void load_loadout_catalogue(BootImage& boot, std::uint32_t catalogue, const std::string& name);
// The row blocks of sections `first` and `first` + 1 (counts at `counts`, blocks into `words`);
// with the suit flag the rows also take the record's suit words.
void load_loadout_rows(BootImage& boot, std::uint32_t catalogue, std::uint32_t counts, std::uint32_t words,
                       std::uint32_t first, bool suit);

// The list's type entries (stored at the table word its TypeTableSpec names) and its 18 slots; returns the entry
// count (the caller stores it).
std::int32_t build_type_table(BootImage& boot, std::uint32_t stage_table, const TypeTableSpec& spec);
// Loads the entries of the list at L into a new table stored at `table_word`; the largest bone
// count of an entry's instance and of an attached instance go to the two outputs.
std::int32_t load_type_entries(BootImage& boot, std::uint32_t list, std::uint32_t table_word,
                               std::int32_t& most_bones, std::int32_t& most_attached_bones,
                               const TypeTableSpec& spec);

}  // namespace mr
