#pragma once
// The members that the front end's readers take out of its files by row (a table of 8-byte rows
// {u32 offset from the file, u32 size} at the file's start), each held to its file before anything
// follows its own offsets (game_file.hpp): a texture bank chain (texture_banks.hpp), a sprite
// layout table image ({u16 row count, u16 flag, 20-byte rows}, all its rows), a text source (its
// first unit). A row or a member outside the file is refused with a GameFileError naming the file.

#include "game/machine/boot_image.hpp"
#include "game/machine/game_file.hpp"

#include <cstdint>

namespace mr {

std::uint32_t file_bank_chain(const BootImage& boot, const GameFile& file, std::uint32_t row);
std::uint32_t file_layout(const BootImage& boot, const GameFile& file, std::uint32_t row);
std::uint32_t file_text(const GameFile& file, std::uint32_t row);
// Block n of a pack copied into a heap block of its own (heap_copy_table_entry), a bank chain held
// to that copy.
std::uint32_t pack_bank_chain_copy(BootImage& boot, std::uint32_t pack, std::uint32_t n);
// A file that is one bank chain as a whole (a texture bank file), held to itself.
std::uint32_t file_as_bank_chain(const BootImage& boot, std::uint32_t file);

}  // namespace mr
