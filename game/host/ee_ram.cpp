#include "game/host/ee_ram.hpp"

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace mr {

namespace eedetail {

void throw_read_out_of_range() { throw std::out_of_range("EE read out of range"); }

void throw_subscript_out_of_range() { throw std::out_of_range("invalid vector subscript"); }

}  // namespace eedetail

namespace {

void check_owned_size(std::size_t size) {
    if (size != kEeRamSize)
        throw std::runtime_error("eeMemory.bin must be 32 MiB, got " + std::to_string(size) + " bytes");
}

// The offset of a range inside a writable image, refused when the range passes the end.
std::size_t checked_range(const std::vector<std::uint8_t>& image, std::uint32_t address, std::size_t count) {
    const std::size_t off = ee_offset(address);
    if (off > image.size() || count > image.size() - off) eedetail::throw_subscript_out_of_range();
    return off;
}

}  // namespace

void ee_write_bytes(std::vector<std::uint8_t>& image, std::uint32_t address, std::span<const std::uint8_t> bytes) {
    const std::size_t off = checked_range(image, address, bytes.size());
    if (!bytes.empty()) std::memcpy(image.data() + off, bytes.data(), bytes.size());
}

void ee_fill(std::vector<std::uint8_t>& image, std::uint32_t address, std::size_t count, std::uint8_t value) {
    const std::size_t off = checked_range(image, address, count);
    if (count != 0) std::memset(image.data() + off, value, count);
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
    check_owned_size(image.size());
    return EeRam(image);
}

std::string hex32_text(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

}  // namespace mr
