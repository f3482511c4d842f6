#pragma once
// SimMemory: a running mission's EE memory, as every translated mission routine sees it.
//
// Three rules hold:
//  - reads see the mission's current state: a 4 KiB page that has been written comes from the
//    World's PageMap, every other page from the mission's read-only EeRam (the image at mission start);
//  - writes never touch the EeRam: the first write into a page copies it into the PageMap (copy on
//    write), and every later access of that page uses the copy;
//  - no access may touch a typed world record (a guard range): those bytes live natively in the
//    World, and raw access would see or change a stale copy. Such an access is a program error.
//
// A view is built on the stack for one routine or per-call context and carries caches that make
// repeated accesses to the same pages cheap: the last page, eight direct-mapped page slots (with
// negative entries for pages that have no copy, valid while the PageMap's element count is
// unchanged) and four ranges learned to hold no guarded byte. The caches hold pointers into page
// vectors, so a view must not outlive a wholesale replacement of the PageMap.
//
// Accessors are those of the EE vocabulary (ee_ram.hpp): read8 .. read_float, write8 .. write_float,
// read_bytes, plus read64, write64 and read128.

#include "game/machine/ee_ram.hpp"
#include "game/machine/world.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mr {

// An EE range [start, end) that SimMemory refuses. A Simulation keeps them sorted by start,
// non-overlapping and non-adjacent.
struct GuardRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

inline constexpr std::uint32_t kSimPageOffsetMask = 0xFFF;

class SimMemory {
public:
    SimMemory(PageMap* pages, const EeRam* image, const std::vector<GuardRange>* guards) noexcept
        : pages_(pages), image_(image), guards_(guards) {}

    // The access check of every typed access: std::out_of_range "sim memory access outside EE RAM:
    // 0x%08X (%zu bytes)" when the start address lies below 0x100000 or above 0x1FFFFFF (only the
    // start is tested); std::logic_error "sim memory access inside a typed world record (0x%08X, %u
    // bytes; record 0x%08X..0x%08X)" when the masked range overlaps a guard range. The range's end
    // is computed in 64 bits, so no count wraps past a record.
    void check(std::uint32_t address, std::size_t count) {
        if (address - kEeRamFirstAddress > kEeAddressMask - kEeRamFirstAddress)
            outside_ee_ram(address, count);
        const std::uint64_t s = address;  // already inside the mask
        const std::uint64_t e = s + count;
        for (const Gap& g : gaps_)
            if (g.start <= s && e <= g.end) return;
        check_guards(address, count);
    }

    std::uint8_t read8(std::uint32_t address) { return read<std::uint8_t>(address); }
    std::uint16_t read16(std::uint32_t address) { return read<std::uint16_t>(address); }
    std::uint32_t read32(std::uint32_t address) { return read<std::uint32_t>(address); }
    float read_float(std::uint32_t address) { return read<float>(address); }
    std::uint64_t read64(std::uint32_t address) { return read<std::uint64_t>(address); }
    // 16 bytes into the caller's buffer.
    void read128(std::uint32_t address, std::uint8_t* destination);

    // write8 and write16 store the value's low bits.
    void write8(std::uint32_t address, std::uint32_t value) {
        write<std::uint8_t>(address, static_cast<std::uint8_t>(value));
    }
    void write16(std::uint32_t address, std::uint32_t value) {
        write<std::uint16_t>(address, static_cast<std::uint16_t>(value));
    }
    void write32(std::uint32_t address, std::uint32_t value) { write<std::uint32_t>(address, value); }
    void write_float(std::uint32_t address, float value) { write<float>(address, value); }
    void write64(std::uint32_t address, std::uint64_t value) { write<std::uint64_t>(address, value); }

    // Copies `count` bytes, checked once as a whole, in chunks that end at page ends; a count of 0
    // does nothing and checks nothing. "EE read out of range" when a chunk of the image would pass
    // 32 MiB.
    void read_bytes(std::uint32_t address, std::uint8_t* destination, std::size_t count);

    // The copy of the page at a page address (low 12 bits clear), or null when it has none. Routines
    // that use a page pointer for a run of bytes inside one page call `check` themselves first.
    std::uint8_t* page_for_read(std::uint32_t page) {
        if (page == last_page_ && last_data_ != nullptr) return last_data_;
        Slot& slot = slots_[(page >> 12) & 7];
        if (slot.page == page) {
            if (slot.data != nullptr) {
                last_page_ = page;
                last_data_ = slot.data;
                return slot.data;
            }
            if (slot.stamp == pages_->size()) return nullptr;
        }
        return look_up(page);
    }
    // The page that holds an address, copied from the image on the first write into it.
    std::uint8_t* page_for_write(std::uint32_t address) {
        const std::uint32_t page = address & kWorldPageMask;
        if (page == last_page_ && last_data_ != nullptr) return last_data_;
        Slot& slot = slots_[(page >> 12) & 7];
        if (slot.page == page && slot.data != nullptr) {
            last_page_ = page;
            last_data_ = slot.data;
            return slot.data;
        }
        return copy_on_write(page);
    }

    const EeRam& image() const noexcept { return *image_; }
    PageMap& pages() const noexcept { return *pages_; }

private:
    struct Slot {
        std::uint32_t page = 0xFFFFFFFF;
        std::uint64_t stamp = 0;  // the PageMap's element count when a negative entry was made
        std::uint8_t* data = nullptr;
        bool clear = false;  // a learned gap covers the whole page
    };
    struct Gap {
        std::uint64_t start = 1;  // {1, 0} matches no access
        std::uint64_t end = 0;
    };

    // The fast path: an access inside the page that the last checked access left as the fast page
    // (a page with no guarded byte) needs one subtraction and one comparison. The read page is valid
    // while the PageMap's element count is unchanged (a new copy may replace the image's page).
    template <typename T>
    T read(std::uint32_t address) {
        const std::uint32_t offset = address - fast_read_page_;
        if (offset <= kWorldPageSize - sizeof(T) && fast_read_stamp_ == pages_->size())
            return eedetail::load<T>(fast_read_data_ + offset);
        return read_checked<T>(address);
    }

    template <typename T>
    void write(std::uint32_t address, T value) {
        const std::uint32_t offset = address - fast_write_page_;
        if (offset <= kWorldPageSize - sizeof(T) && fast_write_data_ != nullptr)
            return eedetail::store<T>(fast_write_data_ + offset, value);
        write_checked<T>(address, value);
    }

    // The checked paths stay out of line, so the fast path stays small where it is inlined.
    template <typename T>
    [[gnu::noinline]] T read_checked(std::uint32_t address) {
        const std::uint32_t offset = address & kSimPageOffsetMask;
        const bool inside_page = offset <= kWorldPageSize - sizeof(T);
        // A page whose slot is known to hold no guarded byte needs no check.
        const Slot& known = slots_[(address >> 12) & 7];
        if (known.clear && known.page == (address & ~kSimPageOffsetMask) && inside_page) {
            const std::uint8_t* bytes = known.data;
            if (bytes == nullptr && known.stamp == pages_->size()) bytes = image_->data() + known.page;
            if (bytes != nullptr) {
                fast_read_page_ = known.page;
                fast_read_data_ = bytes;
                fast_read_stamp_ = pages_->size();
                return eedetail::load<T>(bytes + offset);
            }
        }
        check(address, sizeof(T));
        if (!inside_page) return read_split<T>(address);
        const std::uint32_t page = address & kWorldPageMask;
        const std::uint8_t* copy = page_for_read(page);
        const std::uint8_t* bytes = copy != nullptr ? copy : image_->data() + page;
        if (page_clear(page)) {
            mark_clear(page);
            fast_read_page_ = page;
            fast_read_data_ = bytes;
            fast_read_stamp_ = pages_->size();
        }
        return eedetail::load<T>(bytes + offset);
    }

    template <typename T>
    [[gnu::noinline]] void write_checked(std::uint32_t address, T value) {
        const std::uint32_t offset = address & kSimPageOffsetMask;
        const bool inside_page = offset <= kWorldPageSize - sizeof(T);
        const Slot& known = slots_[(address >> 12) & 7];
        if (known.clear && known.data != nullptr && known.page == (address & ~kSimPageOffsetMask) &&
            inside_page) {
            fast_write_page_ = known.page;
            fast_write_data_ = known.data;
            return eedetail::store<T>(known.data + offset, value);
        }
        check(address, sizeof(T));
        if (!inside_page) return write_split<T>(address, value);
        std::uint8_t* bytes = page_for_write(address);
        const std::uint32_t page = address & kWorldPageMask;
        if (page_clear(page)) {
            mark_clear(page);
            fast_write_page_ = page;
            fast_write_data_ = bytes;
        }
        eedetail::store<T>(bytes + offset, value);
    }

    // Notes in the page's slot, when the slot serves it, that the page holds no guarded byte.
    void mark_clear(std::uint32_t page) {
        Slot& slot = slots_[(page >> 12) & 7];
        if (slot.page == page) slot.clear = true;
    }

    // Whether a learned clear gap covers the whole page.
    bool page_clear(std::uint32_t page) const {
        for (const Gap& g : gaps_)
            if (g.start <= page && std::uint64_t{page} + kWorldPageSize <= g.end) return true;
        return false;
    }

    // Values that cross a page end, one byte at a time (every byte address taken modulo 32 MiB).
    std::uint8_t byte_at(std::uint32_t address) {
        const std::uint8_t* page = page_for_read(address & kWorldPageMask);
        return page != nullptr ? page[address & kSimPageOffsetMask] : image_->data()[ee_offset(address)];
    }
    template <typename T>
    T read_split(std::uint32_t address) {
        std::uint8_t bytes[sizeof(T)];
        for (std::uint32_t i = 0; i < sizeof(T); ++i) bytes[i] = byte_at(address + i);
        return eedetail::load<T>(bytes);
    }
    template <typename T>
    void write_split(std::uint32_t address, T value) {
        std::uint8_t bytes[sizeof(T)];
        eedetail::store<T>(bytes, value);
        for (std::uint32_t i = 0; i < sizeof(T); ++i)
            page_for_write(address + i)[(address + i) & kSimPageOffsetMask] = bytes[i];
    }

    [[noreturn]] static void outside_ee_ram(std::uint32_t address, std::size_t count);
    void check_guards(std::uint32_t address, std::size_t count);
    std::uint8_t* look_up(std::uint32_t page);
    std::uint8_t* copy_on_write(std::uint32_t page);

    PageMap* pages_;
    const EeRam* image_;
    const std::vector<GuardRange>* guards_;
    std::uint32_t last_page_ = 0xFFFFFFFF;
    std::uint8_t* last_data_ = nullptr;
    std::array<Slot, 8> slots_{};
    std::array<Gap, 4> gaps_{};
    std::uint32_t next_gap_ = 0;
    // The fast pages; the start values match no access (no count equals the stamp, no data).
    std::uint32_t fast_read_page_ = 0;
    const std::uint8_t* fast_read_data_ = nullptr;
    std::uint64_t fast_read_stamp_ = ~std::uint64_t{0};
    std::uint32_t fast_write_page_ = 0;
    std::uint8_t* fast_write_data_ = nullptr;
};

// A reference to a record in a mission's read-only image (the state at mission start), read past
// pages and guards.
struct EeRecordRef {
    const EeRam* ram = nullptr;
    std::uint32_t base = 0;

    // The word or float at (base + offset) & 0x1FFFFFF; "EE read out of range" above 0x1FFFFFC.
    std::uint32_t read32(std::uint32_t offset) const { return ram->read32(base + offset); }
    float read_float(std::uint32_t offset) const { return ram->read_float(base + offset); }
};

}  // namespace mr
