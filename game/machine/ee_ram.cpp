#include "game/machine/ee_ram.hpp"

#include <cstdio>
#include <stdexcept>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace mr {

namespace eedetail {

void throw_read_out_of_range() { throw std::out_of_range("EE read out of range"); }

void throw_write_out_of_range() { throw std::out_of_range("EE write out of range"); }

void throw_not_an_image(std::size_t size) {
    throw std::runtime_error("an EE image must be 32 MiB, got " + std::to_string(size) + " bytes");
}

}  // namespace eedetail

namespace {

void check_owned_size(std::size_t size) {
    if (size != kEeRamSize)
        throw std::runtime_error("eeMemory.bin must be 32 MiB, got " + std::to_string(size) + " bytes");
}

// An empty vector with room for one image. On Linux the whole 2 MiB pages inside its buffer are
// marked for transparent huge pages before anything touches them; the mark is only a hint, and a
// system that refuses it gives ordinary pages.
std::vector<std::uint8_t> reserved_image() {
    std::vector<std::uint8_t> image;
    image.reserve(kEeRamSize);
#if defined(__linux__)
    constexpr std::uintptr_t kLargePage = 0x200000;
    const auto begin = reinterpret_cast<std::uintptr_t>(image.data());
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + kEeRamSize) & ~(kLargePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
    return image;
}

}  // namespace

std::vector<std::uint8_t> new_ee_image() {
    std::vector<std::uint8_t> image = reserved_image();
    image.resize(kEeRamSize);  // within the reserved buffer: zeroes it in place
    return image;
}

std::vector<std::uint8_t> copy_ee_image(std::span<const std::uint8_t> bytes) {
    check_owned_size(bytes.size());
    std::vector<std::uint8_t> image = reserved_image();
    image.assign(bytes.begin(), bytes.end());
    return image;
}

EeRam::EeRam(std::vector<std::uint8_t> bytes) {
    check_owned_size(bytes.size());
    owned_ = std::move(bytes);
    data_ = owned_.data();
}

EeRam EeRam::view(const std::vector<std::uint8_t>& image) {
    if (image.size() != kEeRamSize) throw std::runtime_error("EeRam::view: the buffer must be 32 MiB");
    EeRam ram;
    ram.data_ = image.data();
    return ram;
}

EeRam copy_ee_ram(const std::vector<std::uint8_t>& image) {
    // Checked before copying, so a wrong image costs no 32 MiB allocation.
    return EeRam(copy_ee_image(image));
}

std::string hex32_text(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

}  // namespace mr
