#pragma once
// Packs: archive files that begin with a table of 8-byte rows {u32 offset from the file, u32 size},
// one per numbered block. A user copies the blocks it keeps into heap blocks of their own and then
// frees the pack.

#include "game/machine/boot_image.hpp"

#include <cstdint>

namespace mr {

// A copy of block n of the pack at `file` in a new block at the bottom of the game heap
// (alignment 16, tag 8); its address. The copy is recorded as a block of the pack's file
// (CdaLoader::note_copy), so that its readers check their offsets against it. Refused before the
// heap is touched: a row or a block that does not lie wholly inside the pack (GameFileError naming
// it, game_file.hpp), and a block that begins before the end of its own row (inside the table), with
// std::runtime_error "pack block <n> at offset <offset> lies inside the pack's own table"; a row or a
// block outside EE RAM throws std::out_of_range, and a size the heap cannot hold throws as
// BootImage::alloc does.
std::uint32_t heap_copy_table_entry(BootImage& boot, std::uint32_t file, std::uint32_t n);

}  // namespace mr
