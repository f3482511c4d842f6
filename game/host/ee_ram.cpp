/*
 * Makes the 32 MiB images behind EeRam, either owned or borrowed, and holds throwing helpers for
 * failed accesses. The size is checked on both routes before data_ is set, which lets the readers
 * compare against the constant size alone.
 */
#include "game/host/ee_ram.hpp"

#include <cstdio>
#include <stdexcept>
#include <utility>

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

}  // namespace

EeRam::EeRam(std::vector<std::uint8_t> bytes) {
    check_owned_size(bytes.size());
    owned_ = std::move(bytes);
    // Taken after the move, because data_ must point into the buffer that owned_ now holds.
    data_ = owned_.data();
}

EeRam EeRam::view(const std::vector<std::uint8_t>& image) {
    if (image.size() != kEeRamSize) throw std::runtime_error("EeRam::view: the buffer must be 32 MiB");
    // owned_ stays empty, which is how is_view tells a view apart.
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
