/*
 * Reads and rewrites the parts that hang off a StageTable header, shares equal names through
 * registers, and fills one slot of the HUD bank, upload and sprite tables. Header words are
 * offsets from the table, so a part moved to its own heap block is still found by adding the word
 * to the table address. StageTableEntries resolves its two parts once, when built, so it has to be
 * built again after a header word changes. A slot needs bank_slot_load before sprite_centre_setup,
 * which reads the sprite address stored there.
 */
#include "game/mission/boot/stage_lists.hpp"
#include "game/mission/boot/stage_tables.hpp"

#include "game/frontend/gs_packets.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/machine/ee_float.hpp"

#include <string>

namespace mr {

namespace {

constexpr std::uint32_t kListNameLimit = 256;
constexpr std::int32_t kListMaxNames = 256;
constexpr std::uint8_t kListTag = 142;
constexpr std::uint8_t kSlotUploadTag = 130;

}  // namespace

GameFile stage_table_part(const BootImage& boot, std::uint32_t table, std::uint32_t header, std::uint64_t length) {
    const GameFile file(boot, table);
    const std::uint32_t part = table + file.word(header, "StageTable header word " + std::to_string(header));
    // The order matters: the tag byte, two bytes before the data, is read once the heap has
    // reported a block at that address. Anything that fails these tests falls through to the table
    // file's own check below.
    if (!file.holds(part, 0) && boot.heap.block_data_size(part) && boot.read8(part - 16 + 14) == kListTag) {
        const GameFile own(boot, part);
        own.check(part, length, "StageTable part of header word " + std::to_string(header));
        return own;
    }
    file.check(part, length, "StageTable part of header word " + std::to_string(header));
    return file.from(part);
}

StageTableEntries::StageTableEntries(const BootImage& boot, std::uint32_t table)
    : units_(stage_table_part(boot, table, StageTable::kUnitEntries, 0)),
      groups_(stage_table_part(boot, table, StageTable::kGroupEntries, 0)) {}

std::uint32_t StageTableEntries::unit(std::uint32_t index) const {
    return units_.span(index * StageTable::kUnitEntrySize, StageTable::kUnitEntrySize, "StageTable unit entry " + std::to_string(index));
}

std::uint32_t StageTableEntries::group(std::uint32_t k) const {
    return groups_.span(k * StageTable::kGroupEntrySize, StageTable::kGroupEntrySize, "StageTable group entry " + std::to_string(k));
}

bool StageTableEntries::has_unit(std::uint32_t index) const {
    // holds takes an EE address where span takes an offset from the view's base, so the base is
    // added here.
    return units_.holds(units_.base() + index * StageTable::kUnitEntrySize, StageTable::kUnitEntrySize);
}

bool StageTableEntries::has_group(std::uint32_t k) const {
    return groups_.holds(groups_.base() + k * StageTable::kGroupEntrySize, StageTable::kGroupEntrySize);
}

std::uint32_t stage_table_header_word(const BootImage& boot, std::uint32_t table, std::uint32_t header) {
    return GameFile(boot, table).span(header, 4, "StageTable header word " + std::to_string(header));
}

std::vector<std::string> stage_string_list_read(const BootImage& boot, std::uint32_t list) {
    const auto count = static_cast<std::int16_t>(boot.read16(list));
    std::vector<std::string> names;
    std::uint32_t p = list + 2;
    for (std::int32_t i = 0; i < count && i < kListMaxNames; ++i) {
        names.push_back(boot.read_string(p, kListNameLimit));
        p = boot.skip_string(p);
    }
    return names;
}

void stage_string_list_write(BootImage& boot, std::uint32_t table, std::uint32_t header,
                             const std::vector<std::string>& names) {
    // Resolved before the allocation, so that a bad header offset throws while no block has been
    // taken yet.
    const std::uint32_t word = stage_table_header_word(boot, table, header);
    // Two bytes for the count, then each name with its NUL: "AB" and "C" need 2 + 3 + 2 = 7.
    std::uint32_t size = 2;
    for (const std::string& name : names) size += static_cast<std::uint32_t>(name.size()) + 1;
    const std::uint32_t block = boot.alloc_top(size, 16, kListTag);
    boot.write16(block, static_cast<std::uint32_t>(names.size()));
    std::uint32_t p = block + 2;
    for (const std::string& name : names) {
        boot.write_string(p, name);
        p += static_cast<std::uint32_t>(name.size()) + 1;
    }
    // Written last, once the list is complete. A block below the table makes the unsigned
    // difference wrap, and adding the table address wraps it back: 0x4FFFF0 - 0x500000 is
    // 0xFFFFFFF0.
    boot.write32(word, block - table);
}

// Names are compared by text but stored by address, so an appended string has to stay in place
// while the register is in use. Bit 31 tells the two results apart: a match at index 2 returns
// 0x80000002.
std::uint32_t name_register_add(BootImage& boot, std::uint32_t name, std::int32_t count_offset,
                                std::int32_t array_offset) {
    const std::uint32_t count_word = kEeGlobalPointer + static_cast<std::uint32_t>(count_offset);
    const std::uint32_t array_word = kEeGlobalPointer + static_cast<std::uint32_t>(array_offset);
    const auto n = static_cast<std::int32_t>(boot.read32(count_word));
    const std::string wanted = boot.read_string(name, kListNameLimit);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t array = boot.read32(array_word);
        if (boot.read_string(boot.read32(array + 4 * static_cast<std::uint32_t>(i)), kListNameLimit) == wanted)
            return static_cast<std::uint32_t>(i) | 0x80000000u;
    }
    boot.write32(boot.read32(array_word) + 4 * static_cast<std::uint32_t>(n), name);
    boot.write32(count_word, static_cast<std::uint32_t>(n + 1));
    return name;
}

void bank_slot_load(BootImage& boot, std::uint32_t bundle, std::uint32_t bank_table, std::uint32_t upload_table,
                    std::uint32_t sprite_table, std::uint32_t slot, std::uint32_t member) {
    const GameFile file(boot, bundle);
    const std::uint32_t bank = bank_chain_in_file(boot, file, file.row_member(member, 16));
    boot.write32(bank_table + 4 * slot, bank);
    // The same size goes to the allocation and to the builder, so the two must not drift apart.
    const std::uint32_t size = bank_upload_size(boot, bank);
    const std::uint32_t upload = boot.alloc(size, 16, kSlotUploadTag);
    boot.write32(upload_table + 4 * slot, upload);
    bank_build_upload(boot, upload, bank, 0, size);
    boot.write32(sprite_table + 4 * slot, sprite_from_bank(boot, bank));
}

void sprite_centre_setup(BootImage& boot, std::uint32_t sprite_table, std::uint32_t slot) {
    const std::uint32_t s = boot.read32(sprite_table + 4 * slot);
    boot.write8(s + 0x11, 1);
    boot.write16(s + 0x12, boot.read16(s + 0x12) | 0x0C08u);
    // Half the size in sixteenths is size / 2 * 16, hence the 8; the mask then drops the fraction
    // of a pixel. A width of 33 gives 264 (0x108), stored as 0x100, which is 16 pixels.
    boot.write16(s + 0x1C, (static_cast<std::uint32_t>(boot.read16(s + 0x08)) * 8u) & 0xFFF0u);
    boot.write16(s + 0x1E, (static_cast<std::uint32_t>(boot.read16(s + 0x0A)) * 8u) & 0xFFF0u);
    boot.write32(s + 0x18, static_cast<std::uint32_t>(f2i_sat(boot.read_float(kRectDepth))));
}

}  // namespace mr
