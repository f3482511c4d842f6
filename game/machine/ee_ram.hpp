#pragma once
// EE RAM images: the console's 32 MiB main memory as a byte image, addressed by EE address.
//
// An EE address is a u32. Its byte lies at (address & 0x1FFFFFF) in the image, so addresses 32 MiB
// apart name the same byte (the console's cached and uncached views of RAM alias this way). Values
// are little-endian and need no alignment.
//
// All EE access speaks one vocabulary: an `EeView` (writable) or `EeConstView` (read-only) over the
// 32 MiB bytes, with typed reads and writes and byte ranges. Every access is one mask, one bounds
// comparison (the access's last byte must lie inside the image) and one load or store, inline, with
// no allocation; the throwing paths are out of line. The front end's `BootImage`, the game heap,
// the archive loader and a mission's `SimMemory` all reach their bytes through it.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace mr {

class GsMemory;

inline constexpr std::uint32_t kEeRamSize = 0x2000000;         // 32 MiB
inline constexpr std::uint32_t kEeAddressMask = 0x1FFFFFF;     // low 25 bits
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

// std::out_of_range "EE read out of range": a read whose last byte would lie past the image.
[[noreturn]] void throw_read_out_of_range();
// std::out_of_range "EE write out of range": a write whose last byte would lie past the image.
[[noreturn]] void throw_write_out_of_range();
// std::runtime_error: an image of any size but 32 MiB given to a view.
[[noreturn]] void throw_not_an_image(std::size_t size);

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

// The one bounds rule: the offset of the masked address when `width` bytes from it lie inside the
// image, else nothing (the caller throws).
inline bool range_inside(std::uint32_t offset, std::size_t width) noexcept {
    return width <= kEeRamSize - offset;
}

}  // namespace eedetail

// A view of a 32 MiB EE image: where its bytes are, and the accessors. `Byte` is std::uint8_t for a
// writable view (`EeView`) and const std::uint8_t for a read-only one (`EeConstView`). A view owns
// nothing; the image must outlive it and keep its buffer.
template <typename Byte>
class BasicEeView {
    static_assert(std::is_same_v<std::remove_const_t<Byte>, std::uint8_t>);
    static constexpr bool kWritable = !std::is_const_v<Byte>;

public:
    // Over a byte vector of exactly 32 MiB; any other size is refused with std::runtime_error.
    template <typename Vector>
    requires std::is_same_v<std::remove_const_t<Vector>, std::vector<std::uint8_t>>
    explicit BasicEeView(Vector& image) : data_(image.data()) {
        if (image.size() != kEeRamSize) eedetail::throw_not_an_image(image.size());
    }
    // Over 32 MiB starting at `data` (the caller vouches for the size).
    static BasicEeView over(Byte* data) noexcept { return BasicEeView(data); }
    // A writable view reads as a read-only one.
    operator BasicEeView<const std::uint8_t>() const noexcept {
        return BasicEeView<const std::uint8_t>::over(data_);
    }

    // Typed reads. T is one of u8, u16, u32, u64, float. std::out_of_range "EE read out of range"
    // when the value's last byte would lie past the image (0x1FFFFFC is the highest word).
    template <typename T>
    T read(std::uint32_t address) const {
        const std::uint32_t off = ee_offset(address);
        if (!eedetail::range_inside(off, sizeof(T))) eedetail::throw_read_out_of_range();
        return eedetail::load<T>(data_ + off);
    }
    std::uint8_t read8(std::uint32_t address) const noexcept { return data_[ee_offset(address)]; }
    std::uint16_t read16(std::uint32_t address) const { return read<std::uint16_t>(address); }
    std::uint32_t read32(std::uint32_t address) const { return read<std::uint32_t>(address); }
    float read_float(std::uint32_t address) const { return read<float>(address); }
    std::uint64_t read64(std::uint32_t address) const { return read<std::uint64_t>(address); }

    // Typed writes; write8 and write16 store the value's low bits. std::out_of_range "EE write out
    // of range" when the value's last byte would lie past the image; nothing is written then.
    template <typename T>
    requires kWritable void write(std::uint32_t address, T value) const {
        const std::uint32_t off = ee_offset(address);
        if (!eedetail::range_inside(off, sizeof(T))) eedetail::throw_write_out_of_range();
        eedetail::store<T>(data_ + off, value);
    }
    void write8(std::uint32_t address, std::uint32_t value) const requires kWritable {
        data_[ee_offset(address)] = static_cast<std::uint8_t>(value);
    }
    void write16(std::uint32_t address, std::uint32_t value) const requires kWritable {
        write<std::uint16_t>(address, static_cast<std::uint16_t>(value));
    }
    void write32(std::uint32_t address, std::uint32_t value) const requires kWritable {
        write<std::uint32_t>(address, value);
    }
    void write_float(std::uint32_t address, float value) const requires kWritable {
        write<float>(address, value);
    }
    void write64(std::uint32_t address, std::uint64_t value) const requires kWritable {
        write<std::uint64_t>(address, value);
    }

    // Byte ranges: `length` bytes from the masked address on, which must lie wholly inside the image
    // ("EE read out of range" / "EE write out of range" otherwise; nothing is written then).
    std::span<Byte> span(std::uint32_t address, std::size_t length) const {
        const std::uint32_t off = ee_offset(address);
        if (!eedetail::range_inside(off, length)) eedetail::throw_read_out_of_range();
        return {data_ + off, length};
    }
    void read_bytes(std::uint32_t address, std::span<std::uint8_t> out) const {
        const std::span<Byte> from = span(address, out.size());
        if (!out.empty()) std::memcpy(out.data(), from.data(), out.size());
    }
    void write_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes) const requires kWritable {
        std::uint8_t* to = writable_range(address, bytes.size());
        if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
    }
    // `count` bytes from `from` to `to`, one byte at a time in ascending order as the game's own
    // copy loops do (an overlap repeats the leading bytes), each address masked as write8 masks it.
    void copy_bytes(std::uint32_t to, std::uint32_t from, std::size_t count) const requires kWritable {
        for (std::size_t i = 0; i < count; ++i) {
            const auto k = static_cast<std::uint32_t>(i);
            data_[ee_offset(to + k)] = data_[ee_offset(from + k)];
        }
    }
    void fill(std::uint32_t address, std::size_t count, std::uint8_t value) const requires kWritable {
        std::uint8_t* to = writable_range(address, count);
        if (count != 0) std::memset(to, value, count);
    }

    Byte* data() const noexcept { return data_; }
    static constexpr std::size_t size() noexcept { return kEeRamSize; }

private:
    explicit BasicEeView(Byte* data) noexcept : data_(data) {}

    std::uint8_t* writable_range(std::uint32_t address, std::size_t length) const {
        const std::uint32_t off = ee_offset(address);
        if (!eedetail::range_inside(off, length)) eedetail::throw_write_out_of_range();
        return data_ + off;
    }

    Byte* data_;
};

using EeView = BasicEeView<std::uint8_t>;
using EeConstView = BasicEeView<const std::uint8_t>;

// A read-only 32 MiB EE image: the base image of a running mission, or a view of the front end's
// live image. It either owns its bytes or points at another image that must outlive it; either way
// it always covers exactly 32 MiB and is never written after it is made. Its reads are those of
// `EeConstView`.
class Game;
struct EeRamView;

class EeRam {
public:
    // Takes the bytes of an image; any size but 32 MiB is refused with std::runtime_error.
    explicit EeRam(std::vector<std::uint8_t> bytes);

    // Wraps an image without copying it. The image must outlive the EeRam and keep its buffer;
    // any size but 32 MiB is refused with std::runtime_error.
    static EeRam view(const std::vector<std::uint8_t>& image);
    static EeRam view(std::vector<std::uint8_t>&& image) = delete;  // a temporary would not outlive it
    // The map code's bundle over the Game's BootImage (game/frontend/ee_ram_view.hpp): this view
    // of its EE RAM, the World and lenient Simulation over it and a copy of the GS memory.
    static EeRamView view(const Game& game);

    // Moving keeps the data pointer valid: a moved vector keeps its buffer.
    EeRam(EeRam&&) noexcept = default;
    EeRam& operator=(EeRam&&) noexcept = default;
    EeRam(const EeRam&) = delete;
    EeRam& operator=(const EeRam&) = delete;

    // The accessors over these bytes.
    EeConstView ee() const noexcept { return EeConstView::over(data_); }

    // Never refused: the masked address always lies inside.
    std::uint8_t read8(std::uint32_t address) const noexcept { return ee().read8(address); }
    // "EE read out of range" when the value's last byte would lie past the image (0x1FFFFFE is the
    // highest halfword, 0x1FFFFFC the highest word).
    std::uint16_t read16(std::uint32_t address) const { return ee().read16(address); }
    std::uint32_t read32(std::uint32_t address) const { return ee().read32(address); }
    float read_float(std::uint32_t address) const { return ee().read_float(address); }
    // The bytes from an address (masked) on, `length` of them; "EE read out of range" when they
    // would pass the end of the image.
    std::span<const std::uint8_t> ee_span(std::uint32_t address, std::size_t length) const {
        return ee().span(address, length);
    }

    const std::uint8_t* data() const noexcept { return data_; }
    static constexpr std::size_t size() noexcept { return kEeRamSize; }
    // True when the EeRam owns no bytes and reads another image.
    bool is_view() const noexcept { return owned_.empty(); }

    // The texture banks the game keeps in EE memory: every 16-byte aligned record with the bank
    // magic whose CLUT goes to one of `clut_blocks` and whose transfers are plausible is uploaded
    // alone (as a one-record bank) into `target` at base blocks 0. Returns their number.
    static std::int32_t upload_texture_banks(const EeRam& image, const std::set<std::uint32_t>& clut_blocks,
                                             GsMemory& target);

private:
    EeRam() = default;

    std::vector<std::uint8_t> owned_;
    const std::uint8_t* data_ = nullptr;
};

// A new 32 MiB image, all zero, and a new image holding a copy of 32 MiB of bytes (any other
// length is refused with std::runtime_error). Every image is made by these two: where the system
// has large pages (Linux), the buffer asks for them before its first byte is touched, so filling
// 32 MiB costs 16 page faults instead of 8192 and a fraction of the time.
std::vector<std::uint8_t> new_ee_image();
std::vector<std::uint8_t> copy_ee_image(std::span<const std::uint8_t> bytes);

// A new EeRam owning a copy of a 32 MiB image (the BootImage form is in boot_image.hpp); an image
// of any other size is refused with std::runtime_error.
EeRam copy_ee_ram(const std::vector<std::uint8_t>& image);

// "0x%08X": eight upper-case hexadecimal digits.
std::string hex32_text(std::uint32_t value);

}  // namespace mr
