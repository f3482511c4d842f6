#include "game/machine/heap_copy.hpp"

#include "game/machine/game_file.hpp"

#include <stdexcept>
#include <string>

namespace mr {

std::uint32_t heap_copy_table_entry(BootImage& boot, std::uint32_t file, std::uint32_t n) {
    const EeView ee = boot.ee();
    const GameFile pack(boot, file);
    const std::uint32_t offset = pack.member_offset(n);
    const std::uint32_t size = pack.member_size(n);
    // The table comes first and the blocks after it: a block that begins before the end of its own
    // row is no block of a pack but damaged data (a zeroed pack points every block at row 0).
    if (offset < 8 * (std::uint64_t{n} + 1)) {
        throw std::runtime_error("pack block " + std::to_string(n) + " at offset " + std::to_string(offset) +
                                 " lies inside the pack's own table");
    }
    // The block is checked to lie in the pack (and EE RAM) before anything is allocated, so that a
    // row pointing outside it costs no heap.
    pack.span(offset, size, member_text(n));
    const std::span<std::uint8_t> from = ee.span(file + offset, size);
    const std::uint32_t copy = boot.alloc(size, 16, 8);
    const std::span<std::uint8_t> to = ee.span(copy, size);
    // Byte by byte in ascending order, as the game copies: a block that reaches into the new copy
    // reads what this copy has just written.
    for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
    if (const auto record = boot.loader.file_at(file)) boot.loader.note_copy(copy, size, record->name);
    return copy;
}

}  // namespace mr
