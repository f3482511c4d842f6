#include "game/mission/boot/stage_lists.hpp"

#include "game/frontend/gs_packets.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/machine/ee_float.hpp"

namespace mr {

namespace {

constexpr std::uint32_t kListNameLimit = 256;
constexpr std::int32_t kListMaxNames = 256;
constexpr std::uint8_t kListTag = 142;
constexpr std::uint8_t kSlotUploadTag = 130;

}  // namespace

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
    std::uint32_t size = 2;
    for (const std::string& name : names) size += static_cast<std::uint32_t>(name.size()) + 1;
    const std::uint32_t block = boot.alloc_top(size, 16, kListTag);
    boot.write16(block, static_cast<std::uint32_t>(names.size()));
    std::uint32_t p = block + 2;
    for (const std::string& name : names) {
        boot.write_string(p, name);
        p += static_cast<std::uint32_t>(name.size()) + 1;
    }
    boot.write32(table + header, block - table);
}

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
    const std::uint32_t bank = bundle + boot.read32(bundle + 8 * member);
    boot.write32(bank_table + 4 * slot, bank);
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
    boot.write16(s + 0x1C, (static_cast<std::uint32_t>(boot.read16(s + 0x08)) * 8u) & 0xFFF0u);
    boot.write16(s + 0x1E, (static_cast<std::uint32_t>(boot.read16(s + 0x0A)) * 8u) & 0xFFF0u);
    boot.write32(s + 0x18, static_cast<std::uint32_t>(f2i_sat(boot.read_float(kRectDepth))));
}

}  // namespace mr
