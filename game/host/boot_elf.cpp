/*
 * Builds an image of EE RAM from an ELF file: zeros, with the loadable segments copied to their
 * places. load_boot_elf reads the whole file, checks its size and magic, then walks the program
 * header table through le32 and le16. Those helpers check no bounds, so the size checks must come
 * before the reads that depend on them.
 */
#include "game/host/boot_elf.hpp"

#include "game/host/ee_ram.hpp"
#include "game/host/file_bytes.hpp"
#include "game/host/path_text.hpp"

#include <cstring>
#include <stdexcept>

namespace mr {

namespace {

constexpr std::size_t kElfHeaderSize = 52;
constexpr std::size_t kProgramHeaderSize = 32;
constexpr std::uint32_t kPtLoad = 1;

// Copying the bytes allows an unaligned position; the value comes out right on a little-endian
// host.
std::uint32_t le32(const std::vector<std::uint8_t>& file, std::uint64_t pos) {
    std::uint32_t v;
    std::memcpy(&v, file.data() + pos, 4);
    return v;
}

std::uint16_t le16(const std::vector<std::uint8_t>& file, std::uint64_t pos) {
    std::uint16_t v;
    std::memcpy(&v, file.data() + pos, 2);
    return v;
}

}  // namespace

std::vector<std::uint8_t> load_boot_elf(const std::filesystem::path& path) {
    std::vector<std::uint8_t> file;
    if (read_whole_file(path, file) != FileRead::ok) throw std::runtime_error("cannot open " + path_text(path));
    if (file.size() < kElfHeaderSize || std::memcmp(file.data(), "\x7F" "ELF", 4) != 0)
        throw std::runtime_error("not an ELF: " + path_text(path));

    std::vector<std::uint8_t> image(kEeRamSize, 0);
    const std::uint64_t size = file.size();
    const std::uint64_t table = le32(file, 0x1C);
    const std::uint64_t entry_size = le16(file, 0x2A);
    const unsigned count = le16(file, 0x2C);
    bool loaded = false;

    // Positions and sizes are held in 64 bits, so adding two 32-bit fields from the file cannot
    // wrap past the range checks.
    for (unsigned i = 0; i < count; ++i) {
        const std::uint64_t pos = table + i * entry_size;
        if (pos > size || size - pos < kProgramHeaderSize) break;  // the rest of the table is cut off
        if (le32(file, pos) != kPtLoad) continue;
        const std::uint64_t offset = le32(file, pos + 4);
        const std::uint32_t address = le32(file, pos + 8);
        const std::uint64_t file_size = le32(file, pos + 16);
        const std::uint64_t mem_size = le32(file, pos + 20);
        const std::uint64_t start = ee_offset(address);
        // File size above memory size would copy past the segment's place in EE RAM.
        if (offset + file_size > size || !ee_address_inside(address) || start + mem_size > kEeRamSize ||
            file_size > mem_size || start + file_size > kEeRamSize)
            throw std::runtime_error("ELF segment out of range");
        if (file_size != 0) std::memcpy(image.data() + start, file.data() + offset, file_size);
        // The image starts as zeros, so this matters when an earlier segment already wrote here:
        // the later segment's zero tail replaces those bytes.
        if (mem_size > file_size) std::memset(image.data() + start + file_size, 0, mem_size - file_size);
        loaded = true;
    }
    if (!loaded) throw std::runtime_error("ELF has no PT_LOAD segment: " + path_text(path));
    return image;
}

}  // namespace mr
