#pragma once
// The table that ties native translations to the game's VU1 microprograms. A microprogram is known
// only by its code: the FNV-1a 64 digest of its code bytes and its size. The game's code comes from
// the player's disc, so the digests are not known to this build: the rows carry the code sizes and
// no digest, and nothing binds until a row gets its digest. Tests bind by passing their own table.

#include <cstdint>
#include <optional>
#include <span>

#include "game/gfx/vif1_vu1.hpp"

namespace mr {

struct TranslatedVu1Program {
    std::optional<std::uint64_t> digest;  // none: the row binds nothing
    std::uint64_t code_size = 0;          // bytes, 8 per instruction pair
    Vu1ProgramFn translation = nullptr;
};

// The sixteen rows, searched in order (row 1 repeats row 0).
std::span<const TranslatedVu1Program> translated_vu1_programs();

// The translation of the first row whose digest and size both match, or null.
Vu1ProgramFn find_vu1_program(std::uint64_t digest, std::uint64_t code_size);
Vu1ProgramFn find_vu1_program(std::span<const TranslatedVu1Program> table, std::uint64_t digest,
                              std::uint64_t code_size);

// The translated programs, one contract: (context, MSCAL start, further argument, output). A
// program not yet translated declines every call (returns false) and the interpreter runs it.
bool vu1_program_00(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out);
bool vu1_program_02(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out);
bool vu1_program_03(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out);
bool vu1_program_04(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out);
bool vu1_program_05(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out);
bool vu1_program_06(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out);
bool vu1_program_07(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out);
bool vu1_program_08(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out);
bool vu1_program_09(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out);
bool vu1_program_10(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out);
bool vu1_program_11(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out);
bool vu1_program_12(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out);
bool vu1_program_13(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out);
bool vu1_program_14(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out);
bool vu1_program_15(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out);

}  // namespace mr
