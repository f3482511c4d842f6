/*
 * Maps a microprogram's code digest and size to its native translation by a linear scan, with the
 * two-argument lookup handing the built-in rows to the one that takes a table.
 */
#include "game/gfx/vu1_programs/vu1_program_table.hpp"

#include <array>

namespace mr {

namespace {

// Row: digest (none until known), code size in bytes, translation.
const std::array<TranslatedVu1Program, 16> kTable = {{
    {std::nullopt, 1160, vu1_program_00},
    {std::nullopt, 1160, vu1_program_00},
    {std::nullopt, 1424, vu1_program_02},
    {std::nullopt, 1128, vu1_program_03},
    {std::nullopt, 1456, vu1_program_04},
    {std::nullopt, 1240, vu1_program_05},
    {std::nullopt, 1552, vu1_program_06},
    {std::nullopt, 1248, vu1_program_07},
    {std::nullopt, 1544, vu1_program_08},
    {std::nullopt, 1208, vu1_program_09},
    {std::nullopt, 1472, vu1_program_10},
    {std::nullopt, 1208, vu1_program_11},
    {std::nullopt, 1480, vu1_program_12},
    {std::nullopt, 1264, vu1_program_13},
    {std::nullopt, 1552, vu1_program_14},
    {std::nullopt, 1248, vu1_program_15},
}};

}  // namespace

// The span views static storage, so it stays valid after the return.
std::span<const TranslatedVu1Program> translated_vu1_programs() { return kTable; }

Vu1ProgramFn find_vu1_program(std::span<const TranslatedVu1Program> table, std::uint64_t digest,
                              std::uint64_t code_size) {
    // The digest is checked for presence before it is read, and size alone can't decide: 1208
    // bytes fits both vu1_program_09 and vu1_program_11.
    for (const TranslatedVu1Program& row : table)
        if (row.digest && *row.digest == digest && row.code_size == code_size) return row.translation;
    // Null means no row matched; a found translation may still decline by returning false, as
    // vu1_program_04 does.
    return nullptr;
}

Vu1ProgramFn find_vu1_program(std::uint64_t digest, std::uint64_t code_size) {
    return find_vu1_program(translated_vu1_programs(), digest, code_size);
}

}  // namespace mr
