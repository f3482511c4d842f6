/*
 * Gives translated code one object through which it reaches the emulated memory, its strings, the
 * random seed and the heap. Strings and the seed live in the EE RAM itself, so each helper works
 * through the masked byte and word accessors and keeps no copy between calls. The allocation
 * helpers turn the heap's zero address into an exception, so their callers need no check.
 */
#include "game/machine/boot_image.hpp"

#include "game/machine/boot_elf.hpp"
#include "game/machine/ee_format.hpp"
#include "game/machine/world.hpp"

#include <stdexcept>

namespace mr {

namespace {

constexpr std::uint32_t kFormatMaxRead = 256;
constexpr std::size_t kFormatMaxResult = 127;

// Never returns, which lets the two walks below end without a return value after their loops.
[[noreturn]] void string_without_end(std::uint32_t address) {
    throw std::runtime_error("EE string at " + hex32_text(address) + " has no end");
}

}  // namespace

// Members are built in declaration order, not in the order of this list. The EE RAM has to come
// first, because the heap and the loader take views of it, and the loader also takes pointers to
// the heap and the archive.
BootImage::BootImage(const std::filesystem::path& folder, BootLog* log)
    : ee_ram(load_boot_elf(folder / kBootExecutableName)),
      heap(EeView(ee_ram), GameHeap::kBootHeader),
      archive(folder / kBootExecutableName, folder / kCdaArchiveName),
      loader(EeView(ee_ram), &heap, &archive),
      log_sink(log),
      data_folder(folder) {}

// Unlike the two walks below, reaching the limit is no error here: the text is simply cut. A limit
// of 0 reads nothing.
std::string BootImage::read_string(std::uint32_t address, std::uint32_t max_length) const {
    std::string text;
    for (std::uint32_t i = 0; i < max_length; ++i) {
        const std::uint8_t c = read8(address + i);
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

// A string can be no longer than the image; a walk that finds no NUL within it (an image without
// one, or a copy onto its own tail that keeps moving the NUL ahead) is refused instead of running on.
std::uint32_t BootImage::skip_string(std::uint32_t address) const {
    for (std::uint32_t i = 0; i < kEeRamSize; ++i)
        if (read8(address + i) == 0) return address + i + 1;
    string_without_end(address);
}

// A destination below an overlapping source copies correctly, since each byte is read before it is
// overwritten. When the copy is refused, the bytes written so far stay changed.
void BootImage::copy_string(std::uint32_t destination, std::uint32_t source) {
    for (std::uint32_t i = 0; i < kEeRamSize; ++i) {
        const std::uint8_t c = read8(source + i);
        write8(destination + i, c);
        if (c == 0) return;
    }
    string_without_end(source);
}

void BootImage::write_string(std::uint32_t address, const std::string& text) {
    std::uint32_t i = 0;
    // The cast keeps a character of 0x80 or more from being sign-extended on its way to the 32-bit
    // parameter. A NUL inside the text is written like any other byte, so a later read_string
    // stops there.
    for (const char c : text) write8(address + i++, static_cast<std::uint8_t>(c));
    write8(address + i, 0);
}

void BootImage::format_into(std::uint32_t destination, std::uint32_t format_address, std::uint32_t value) {
    // The whole result is built on the host before anything is written, so the destination may
    // overlap the format string.
    std::string text =
        format_ee_integer(read_string(format_address, kFormatMaxRead), value, kFormatMaxResult);
    const std::size_t nul = text.find('\0');  // the result is a C string: a %c of 0 ends it
    if (nul != std::string::npos) text.resize(nul);
    write_string(destination, text);
}

std::uint32_t BootImage::random(std::uint32_t n) {
    std::uint32_t divisor = n & 0xFFFF;
    if (divisor == 0) divisor = 1;
    // The product wraps modulo 2^32. A seed of 100000 becomes 700005, whose upper half is 10, so n
    // = 4 gives 2. The seed advances even when the divisor is 1, so leaving out a call changes all
    // later numbers.
    const std::uint32_t seed_value = read32(world_ee::kRngSeed) * 7 + 5;
    write32(world_ee::kRngSeed, seed_value);
    return (seed_value >> 16) % divisor;
}

std::uint32_t BootImage::alloc(std::uint32_t size, std::uint32_t alignment, std::uint8_t tag) {
    const std::uint32_t address = heap.alloc_bottom(size, alignment, tag);
    if (address == 0)
        throw std::runtime_error("heap exhausted: " + std::to_string(size) + " bytes, tag " +
                                 std::to_string(tag));
    return address;
}

std::uint32_t BootImage::alloc_top(std::uint32_t size, std::uint32_t alignment, std::uint8_t tag) {
    const std::uint32_t address = heap.alloc_top(size, alignment, tag);
    if (address == 0)
        throw std::runtime_error("heap exhausted (top): " + std::to_string(size) + " bytes, tag " +
                                 std::to_string(tag));
    return address;
}

// Only the requested bytes are cleared, not padding the heap may add. When nothing fits, alloc
// throws before the fill.
std::uint32_t BootImage::alloc_zeroed(std::uint32_t size, std::uint32_t alignment, std::uint8_t tag) {
    const std::uint32_t address = alloc(size, alignment, tag);
    ee().fill(address, size, 0);
    return address;
}

std::uint32_t BootImage::alloc_top_zeroed(std::uint32_t size, std::uint32_t alignment, std::uint8_t tag) {
    const std::uint32_t address = alloc_top(size, alignment, tag);
    ee().fill(address, size, 0);
    return address;
}

EeRam copy_ee_ram(const BootImage& boot) { return copy_ee_ram(boot.ee_ram); }

std::uint32_t chapter_of_mission(const BootImage& boot) {
    const std::uint32_t mission = boot.read16(kEeStageNumber);
    if (mission >= 1 && mission <= 20) return 0;
    if (mission >= 21 && mission <= 40) return 1;
    if (mission >= 41 && mission <= 50) return 2;
    if (mission >= 51 && mission <= 99) return 3;
    // Mission 0 and numbers from 100 up land here, so the result is within 0..3 for whatever the
    // EE RAM holds.
    return 0;
}

}  // namespace mr
