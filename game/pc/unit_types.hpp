#pragma once
// Unit types, their disc files and the heap budget of the enemy rolls.
//
// A stage's palette is two name lists of its stage table: unit types and weapons. Each name is an
// archive file whose u32 at +0 is the offset of four NUL-terminated names (model, animation,
// sub-model, AI program) and whose u32 at +4 is the offset p of a block with the type's skill, an
// s16 at p + 94. The mission boot loads every one of those files into the game heap, so a roll may
// add a name only while the palette's files stay within its byte limit. Each file counts its size
// rounded up to 16 bytes; animation and program files shared between types count once.

#include "game/machine/boot_image.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mr {

// The four file names of one type (all empty when its data file cannot be read).
struct UnitTypeFiles {
    std::string model;
    std::string animation;
    std::string sub_model;
    std::string program;
};

// The file names of the types one roll looked at; each type file is read once.
struct UnitTypeCache {
    explicit UnitTypeCache(const BootImage& image) : boot(&image) {}
    const BootImage* boot;
    std::map<std::string, UnitTypeFiles, std::less<>> files;
};

// The type's names (a reference into the cache, valid while it lives).
const UnitTypeFiles& unit_type_files(UnitTypeCache& cache, std::string_view type);

// Whether `part` occurs in `text` (bytewise, case-sensitive; an empty part is always found).
bool text_find(std::string_view text, std::string_view part);

// What one roll's budget looks at: the two lists being rolled, in slot order, and the byte limit.
struct PaletteBudget {
    std::vector<std::string>* types = nullptr;
    std::vector<std::string>* weapons = nullptr;
    UnitTypeCache* cache = nullptr;
    const BootImage* boot = nullptr;
    std::uint64_t limit = 0;
};

// A list's bookkeeping during one roll: the names this roll registered (name -> slot), and per
// slot the list had at the roll's start whether the roll replaced it and how many kept squads
// still use it.
struct PaletteSlots {
    std::map<std::string, std::int16_t, std::less<>> registered;
    std::vector<bool> replaced;
    std::vector<std::int32_t> references;

    // Fresh bookkeeping for a list of `slots` names.
    static PaletteSlots for_list(std::size_t slots);
};

// The names a list can hold: the stage's list reader reads no more back.
inline constexpr std::size_t kPaletteMaxNames = 256;

// The heap bytes that loading the palette's files takes.
std::uint64_t unit_types_heap_bytes(const PaletteBudget& budget);

// Registers `name` in `list` (one of the budget's two lists) and returns its slot, or -1 when the
// palette would then exceed the limit or the list would need a 257th name; a refused name leaves
// the list as it was. A name registered earlier in this roll returns its slot unchecked. The
// preferred slot (negative: none) is taken when it is one of the list's original slots that no kept
// squad uses and this roll has not replaced yet; otherwise the name is appended.
std::int16_t palette_add_name(const PaletteBudget& budget, std::vector<std::string>& list,
                              PaletteSlots& slots, std::int16_t preferred, const std::string& name);

// A vantframe: a data file of 448 or 432 bytes whose animation name ends with "X.anb".
bool is_vantframe_type(const BootImage& boot, UnitTypeCache& cache, std::string_view type);

// The type's skill (9 and above: an ace's data); 0 when the file cannot be read or is too short.
std::int16_t read_unit_skill(const BootImage& boot, std::string_view type);

// Whether the stage's ending depends on the group.
bool is_ending_squad(std::uint16_t stage, std::int32_t group);

// The text logs show for a weapon: its model name, else "built-in weapon " + its archive name.
std::string weapon_display_name(UnitTypeCache& cache, std::string_view weapon);

// The built-in weapon of the type at `slot` of the type list: the first name for the "runt002"
// suit family, the second for "runt005", none for other types and slots outside the list. An empty
// name is a weapon that cannot be given.
std::optional<std::string> built_in_weapon_entry(UnitTypeCache& cache,
                                                 const std::vector<std::string>& types,
                                                 const std::string& first, const std::string& second,
                                                 std::int32_t slot);

}  // namespace mr
