#pragma once
// The mission boot's helpers over the console game's tables in the BootImage's EE RAM: the stage
// string lists (the type and equipment name lists that hang off the `StageTable` header), the name
// registers that share animation and program files between type entries, and one slot of the HUD
// sprite tables.
//
// A stage string list is a u16 count N (read as signed) and N NUL-terminated names back to back.
// A list written back is a new block from the top of the heap (tag 142) and the header word points
// at it; the old list stays where it was.

#include "game/machine/boot_image.hpp"
#include "game/machine/game_file.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace mr {

// The console game's global pointer: the name registers' words are given as offsets from it.
inline constexpr std::uint32_t kEeGlobalPointer = 0x3AF170;

// A part of the StageTable at `table` located by its header word at `table + header` (offsets from
// the table): one inside the table's file, or a block of its own that the part was written anew to
// (a heap block in use of tag 142 whose data the word locates exactly: a list written back by
// stage_string_list_write, the unit entries the mission edits copy). A view of that file or block
// whose base is the part, its first `length` bytes checked to lie inside; else the table file's
// GameFileError.
GameFile stage_table_part(const BootImage& boot, std::uint32_t table, std::uint32_t header, std::uint64_t length);

// The StageTable's unit entries (16 bytes each) and group entries (6 bytes each), each entry held
// to the table's file (or to the block its part was written anew to, stage_table_part) before it is
// read or written.
class StageTableEntries {
public:
    StageTableEntries(const BootImage& boot, std::uint32_t table);
    // Unit entry `index` (the game's 32-bit index * 16 from the entries' start).
    std::uint32_t unit(std::uint32_t index) const;
    // Group entry k.
    std::uint32_t group(std::uint32_t k) const;
    // Whether unit entry `index` or group entry k lies inside the table: a walk that looks for an
    // ending entry stops before the table's end.
    bool has_unit(std::uint32_t index) const;
    bool has_group(std::uint32_t k) const;

private:
    GameFile units_;
    GameFile groups_;
};

// The header word at `table + header`, held to the table's file (the word is rewritten in place).
std::uint32_t stage_table_header_word(const BootImage& boot, std::uint32_t table, std::uint32_t header);

// The names of the list at A: at most 256 of them, each cut to 256 bytes (the next one still read
// from past its NUL); a count of 0 or below gives none.
std::vector<std::string> stage_string_list_read(const BootImage& boot, std::uint32_t list);

// Writes the names as a new list (alloc_top, alignment 16, tag 142, exactly 2 + the sum of
// length + 1 bytes) and points the header word T + h at it (block - T). The heap's "heap
// exhausted (top)" error leaves everything as it was, and so does a header word outside the
// table's file (its GameFileError, game_file.hpp).
void stage_string_list_write(BootImage& boot, std::uint32_t table, std::uint32_t header,
                             const std::vector<std::string>& names);

// Looks the name at `name` up in the register whose count word is gp + count_offset and whose
// name array word is gp + array_offset: index | 0x80000000 when present (the first match), else
// the name's address is appended (count + 1) and returned.
std::uint32_t name_register_add(BootImage& boot, std::uint32_t name, std::int32_t count_offset,
                                std::int32_t array_offset);

// Slot i of the HUD sprite tables from bundle member k: its bank, an upload block (bottom of the
// heap, tag 130) holding the bank's upload chain, and a new Sprite of the bank, written in that
// order. The member's row and its bank chain are held to the bundle first (bank_chain_in_file).
void bank_slot_load(BootImage& boot, std::uint32_t bundle, std::uint32_t bank_table, std::uint32_t upload_table,
                    std::uint32_t sprite_table, std::uint32_t slot, std::uint32_t member);

// Centres the slot's sprite: byte +0x11 := 1, flags +0x12 |= 0x0C08, half width and height in
// 1/16 pixel ((size * 8) & 0xFFF0) at +0x1C and +0x1E, depth +0x18 := the 2D depth truncated.
void sprite_centre_setup(BootImage& boot, std::uint32_t sprite_table, std::uint32_t slot);

}  // namespace mr
