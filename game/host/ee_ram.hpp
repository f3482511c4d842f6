#pragma once
// EE RAM images: the console's 32 MiB main memory as a byte image, addressed by EE address.
//
// An EE address is a u32. Its byte lies at (address & 0x1FFFFFF) in the image, so addresses 32 MiB
// apart name the same byte (the console's cached and uncached views of RAM alias this way). Values
// are little-endian and need no alignment.
//
// Every translated routine reads and writes through these accessors, so each one is a mask, one
// bounds comparison and one load or store, inline, with no allocation. The throwing paths are out
// of line.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace mr {

inline constexpr std::uint32_t kEeRamSize = 0x2000000;       // 32 MiB
inline constexpr std::uint32_t kEeAddressMask = 0x1FFFFFF;   // low 25 bits
inline constexpr std::uint32_t kEeRamFirstAddress = 0x100000;  // below it lies the console's kernel

// Byte offset of an EE address inside a 32 MiB image.
constexpr std::uint32_t ee_offset(std::uint32_t address) noexcept { return address & kEeAddressMask; }

// Whether an address points into the game's part of EE RAM (0x100000..0x1FFFFFF), the test the
// game's own pointers are checked with.
constexpr bool ee_address_inside(std::uint32_t address) noexcept {
    return address >= kEeRamFirstAddress && address <= kEeAddressMask;
}

namespace eedetail {

static_assert(std::endian::native == std::endian::little,
              "EE values are loaded and stored as the host's own little-endian bytes");

// std::out_of_range "EE read out of range": a read of a read-only image past its end.
[[noreturn]] void throw_read_out_of_range();
// std::out_of_range "invalid vector subscript": an access of a writable image past its end.
[[noreturn]] void throw_subscript_out_of_range();

template <typename T>
inline T load(const std::uint8_t* p) noexcept {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T>
inline void store(std::uint8_t* p, T v) noexcept {
    std::memcpy(p, &v, sizeof(T));
}

}  // namespace eedetail

// Checked access to a writable EE image held as a byte vector (the BootImage's live EE RAM): the
// masked address plus the access width must not pass the vector's end. T is one of u8, u16, u32,
// float.
template <typename T>
inline T ee_get(const std::vector<std::uint8_t>& image, std::uint32_t address) {
    const std::size_t off = ee_offset(address);
    if (off + sizeof(T) > image.size()) eedetail::throw_subscript_out_of_range();
    return eedetail::load<T>(image.data() + off);
}

template <typename T>
inline void ee_put(std::vector<std::uint8_t>& image, std::uint32_t address, T value) {
    const std::size_t off = ee_offset(address);
    if (off + sizeof(T) > image.size()) eedetail::throw_subscript_out_of_range();
    eedetail::store<T>(image.data() + off, value);
}

// Byte ranges of a writable EE image: the range starts at the masked address and must lie wholly
// inside the vector ("invalid vector subscript" otherwise); nothing is written when it does not.
void ee_write_bytes(std::vector<std::uint8_t>& image, std::uint32_t address, std::span<const std::uint8_t> bytes);
void ee_fill(std::vector<std::uint8_t>& image, std::uint32_t address, std::size_t count, std::uint8_t value);

// A read-only 32 MiB EE image: the base image of a running mission, or a view of the front end's
// live image. It either owns its bytes or points at another image that must outlive it; either way
// it always covers exactly 32 MiB and is never written after it is made.
class EeRam {
public:
    // Takes the bytes of an image; any size but 32 MiB is refused with std::runtime_error.
    explicit EeRam(std::vector<std::uint8_t> bytes);

    // Wraps an image without copying it. The image must outlive the EeRam and keep its buffer;
    // any size but 32 MiB is refused with std::runtime_error.
    static EeRam view(const std::vector<std::uint8_t>& image);
    static EeRam view(std::vector<std::uint8_t>&& image) = delete;  // a temporary would not outlive it

    // Moving keeps the data pointer valid: a moved vector keeps its buffer.
    EeRam(EeRam&&) noexcept = default;
    EeRam& operator=(EeRam&&) noexcept = default;
    EeRam(const EeRam&) = delete;
    EeRam& operator=(const EeRam&) = delete;

    // Never refused: the masked address always lies inside.
    std::uint8_t read8(std::uint32_t address) const noexcept { return data_[ee_offset(address)]; }
    // Refused with std::out_of_range "EE read out of range" when the value's last byte would lie
    // past the image (0x1FFFFFE is the highest halfword, 0x1FFFFFC the highest word).
    std::uint16_t read16(std::uint32_t address) const { return read<std::uint16_t>(address); }
    std::uint32_t read32(std::uint32_t address) const { return read<std::uint32_t>(address); }
    float read_float(std::uint32_t address) const { return read<float>(address); }

    // The bytes from an address (masked) on, `length` of them; "EE read out of range" when they
    // would pass the end of the image.
    std::span<const std::uint8_t> ee_span(std::uint32_t address, std::size_t length) const {
        const std::size_t off = ee_offset(address);
        if (length > kEeRamSize - off) eedetail::throw_read_out_of_range();
        return {data_ + off, length};
    }

    const std::uint8_t* data() const noexcept { return data_; }
    static constexpr std::size_t size() noexcept { return kEeRamSize; }
    // True when the EeRam owns no bytes and reads another image.
    bool is_view() const noexcept { return owned_.empty(); }

private:
    EeRam() = default;

    template <typename T>
    T read(std::uint32_t address) const {
        const std::uint32_t off = ee_offset(address);
        if (off > kEeRamSize - sizeof(T)) eedetail::throw_read_out_of_range();
        return eedetail::load<T>(data_ + off);
    }

    std::vector<std::uint8_t> owned_;
    const std::uint8_t* data_ = nullptr;
};

// A new EeRam owning a copy of a 32 MiB image (the BootImage form is in boot_image.hpp); an image
// of any other size is refused with std::runtime_error.
EeRam copy_ee_ram(const std::vector<std::uint8_t>& image);

// "0x%08X": eight upper-case hexadecimal digits.
std::string hex32_text(std::uint32_t value);

}  // namespace mr
