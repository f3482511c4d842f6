/*
 * Turns a row of a file's table into the EE address of its member, once the bytes its reader needs
 * are known to lie in the file. row_member checks a fixed head first; bank chains then go on to
 * bank_chain_in_file, and layouts get a second check sized by their own row count.
 */
#include "game/machine/heap_copy.hpp"
#include "game/frontend/file_members.hpp"

#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/texture_banks.hpp"

#include <algorithm>

namespace mr {

namespace {

constexpr std::uint32_t kBankHeaderBytes = 16;
constexpr std::uint32_t kLayoutHeadBytes = 4;
constexpr std::uint32_t kTextUnitBytes = 2;

}  // namespace

std::uint32_t file_bank_chain(const BootImage& boot, const GameFile& file, std::uint32_t row) {
    return bank_chain_in_file(boot, file, file.row_member(row, kBankHeaderBytes));
}

std::uint32_t file_layout(const BootImage& boot, const GameFile& file, std::uint32_t row) {
    const std::uint32_t layout = file.row_member(row, kLayoutHeadBytes);
    // The head is already checked, so the count can be read. A negative count is taken as 0 rows;
    // 3 rows need 4 + 3 * 20 = 64 bytes.
    const std::int32_t rows = std::max<std::int32_t>(static_cast<std::int16_t>(boot.read16(layout)), 0);
    file.check(layout, kLayoutHeadBytes + std::uint64_t{campaign_ee::kLayoutRowSize} * static_cast<std::uint32_t>(rows),
               "sprite layout of " + member_text(row));
    return layout;
}

std::uint32_t file_text(const GameFile& file, std::uint32_t row) { return file.row_member(row, kTextUnitBytes); }

std::uint32_t pack_bank_chain_copy(BootImage& boot, std::uint32_t pack, std::uint32_t n) {
    return file_as_bank_chain(boot, heap_copy_table_entry(boot, pack, n));
}

std::uint32_t file_as_bank_chain(const BootImage& boot, std::uint32_t file) {
    return bank_chain_in_file(boot, GameFile(boot, file), file);
}

}  // namespace mr
