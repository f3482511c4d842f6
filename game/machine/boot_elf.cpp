/*
 * Turns an ELF file into a memory image in one pass: the whole file is read and its header
 * checked, then the program header table is walked and each loadable segment is copied to its
 * place. A failed check ends in the local `refuse`, which throws, so the steps after it can rely
 * on what was checked. Later segments overwrite earlier ones where they overlap.
 */
#include "game/machine/boot_elf.hpp"

#include "common/file_bytes.hpp"
#include "common/le_bytes.hpp"
#include "game/machine/ee_ram.hpp"
#include "game/machine/game_file_error.hpp"
#include "game/machine/host_paths.hpp"

#include <cstring>
#include <stdexcept>

namespace mr {

namespace {

constexpr std::size_t kElfHeaderSize = 52;
constexpr std::size_t kProgramHeaderSize = 32;
constexpr std::uint32_t kPtLoad = 1;

}  // namespace

std::vector<std::uint8_t> load_boot_elf(const std::filesystem::path& path) {
    // Every refusal is the executable's: it names the file for the error box.
    const auto refuse = [&path](const std::string& text) {
        throw GameFileError(text, path_text(path.filename()));
    };
    std::vector<std::uint8_t> file;
    if (read_whole_file(path, file) != FileRead::ok) refuse("cannot open " + path_text(path));
    // The size test comes first: it keeps the compare and the three header loads below inside the
    // buffer. The magic is two literals because a hex escape would also swallow the E.
    if (file.size() < kElfHeaderSize || std::memcmp(file.data(),
                                                    "\x7F"
                                                    "ELF",
                                                    4) != 0)
        refuse("not an ELF: " + path_text(path));

    std::vector<std::uint8_t> image = new_ee_image();
    const std::uint64_t size = file.size();
    const std::uint64_t table = load_le32(file.data() + 0x1C);
    const std::uint64_t entry_size = load_le16(file.data() + 0x2A);
    const unsigned count = load_le16(file.data() + 0x2C);
    bool loaded = false;

    for (unsigned i = 0; i < count; ++i) {
        const std::uint64_t pos = table + i * entry_size;
        // `pos > size` must be tested first, or the unsigned `size - pos` would wrap to a huge
        // value and pass.
        if (pos > size || size - pos < kProgramHeaderSize) break;  // the rest of the table is cut off
        if (load_le32(file.data() + pos) != kPtLoad) continue;
        // The offset and sizes are widened to 64 bits so that the range sums cannot wrap:
        // 0xFFFFFFF0 + 0x20 stays above any file size instead of becoming 0x10.
        const std::uint64_t offset = load_le32(file.data() + pos + 4);
        const std::uint32_t address = load_le32(file.data() + pos + 8);
        const std::uint64_t file_size = load_le32(file.data() + pos + 16);
        const std::uint64_t mem_size = load_le32(file.data() + pos + 20);
        const std::uint64_t start = ee_offset(address);
        // File size above memory size would copy past the segment's place in EE RAM.
        if (offset + file_size > size || !ee_address_inside(address) || start + mem_size > kEeRamSize ||
            file_size > mem_size || start + file_size > kEeRamSize)
            refuse("ELF segment out of range");
        if (file_size != 0) std::memcpy(image.data() + start, file.data() + offset, file_size);
        // With file size 0x100 and memory size 0x180, the last 0x80 bytes are cleared. The image
        // starts zeroed, but an earlier overlapping segment may have written there.
        if (mem_size > file_size) std::memset(image.data() + start + file_size, 0, mem_size - file_size);
        loaded = true;
    }
    if (!loaded) refuse("ELF has no PT_LOAD segment: " + path_text(path));
    return image;
}

}  // namespace mr
