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
// A view is built on the stack for one routine or per-call context and holds nothing but where
// things are, so a fresh view costs a few stores. No access searches: the page comes from the
// PageMap's flat table (its copy, else the image's page), and the guard test is one load from the
// guard list's bitmap of the 32 MiB (a set bit for each guarded byte). The checked inline path of a
// typed access inside one page is the EE RAM bounds test, the bitmap test, the page lookup and the
// load or store; refusals, values that cross a page end and the first write into a page go out of
// line.
//
// Accessors are those of the EE vocabulary (ee_ram.hpp): read8 .. read_float, write8 .. write_float,
// read_bytes, plus read64, write64 and read128.

#include "game/machine/ee_ram.hpp"
#include "game/machine/world.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace mr {

// An EE range [start, end) that SimMemory refuses. A Simulation keeps them sorted by start,
// non-overlapping and non-adjacent.
struct GuardRange {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    friend bool operator==(const GuardRange&, const GuardRange&) = default;
};

// A Simulation's guard ranges with the bitmap of the bytes that an access may not touch on the
// inline path: bit (b & 7) of byte b / 8 is set when EE byte b (masked address) lies in a range,
// and for the last byte of every page, so that a value crossing a page end goes the slow way too
// (it touches that byte) without a test of its own. The list does not change for the life of a
// mission, so the 4 MiB bitmap is built once. Its tables never change once built, so lists of the
// same ranges share them: the list without ranges has one set for the program, and a list of the
// ranges the last one was built from (the next Simulation of the same mission, a restart) takes
// that one's instead of writing 4 MiB again.
class GuardList {
public:
    GuardList() : GuardList(std::vector<GuardRange>{}) {}
    // The ranges must be sorted by start, non-overlapping and non-adjacent (merged_guard_ranges).
    explicit GuardList(std::vector<GuardRange> ranges);

    const std::vector<GuardRange>& ranges() const noexcept { return ranges_; }
    // kEeRamSize / 8 bytes and a few more, so that a 4-byte load at any byte of it stays inside.
    const std::uint8_t* bits() const noexcept { return tables_->bits.get(); }
    // A bitmap of the same size with every bit set: every access goes the slow way.
    static const std::uint8_t* all_set();
    // kWorldPageCount bytes, 1 for a page that holds no guarded byte.
    const std::uint8_t* clear_pages() const noexcept { return tables_->clear_pages.data(); }
    // The same for a list without a bitmap: no page is known to be clear.
    static const std::uint8_t* no_clear_pages();

private:
    struct Tables {
        std::unique_ptr<std::uint8_t[]> bits;
        std::vector<std::uint8_t> clear_pages;
    };
    static std::shared_ptr<const Tables> build(const std::vector<GuardRange>& ranges);
    static std::shared_ptr<const Tables> shared_tables(const std::vector<GuardRange>& ranges);

    std::vector<GuardRange> ranges_;
    std::shared_ptr<const Tables> tables_;
};

inline constexpr std::uint32_t kSimPageOffsetMask = 0xFFF;

class SimMemory {
public:
    SimMemory(PageMap* pages, const EeRam* image, const GuardList* guards) noexcept
        : pages_(pages),
          image_(image),
          image_bytes_(image->data()),
          bits_(guards->bits()),
          clear_pages_(guards->clear_pages()),
          guards_(guards->ranges().data()),
          guards_end_(guards->ranges().data() + guards->ranges().size()) {}
    // Over a bare guard list, without a bitmap of its own: every access takes the out-of-line path,
    // which bisects the list.
    SimMemory(PageMap* pages, const EeRam* image, const std::vector<GuardRange>* guards)
        : pages_(pages),
          image_(image),
          image_bytes_(image->data()),
          bits_(GuardList::all_set()),
          clear_pages_(GuardList::no_clear_pages()),
          guards_(guards->data()),
          guards_end_(guards->data() + guards->size()) {}

    // The access check of every typed access: std::out_of_range "sim memory access outside EE RAM:
    // 0x%08X (%zu bytes)" when the start address lies below 0x100000 or above 0x1FFFFFF (only the
    // start is tested); std::logic_error "sim memory access inside a typed world record (0x%08X, %u
    // bytes; record 0x%08X..0x%08X)" when the masked range overlaps a guard range. The range's end
    // is computed in 64 bits, so no count wraps past a record.
    void check(std::uint32_t address, std::size_t count) {
        if (count <= kMaxBitTest && !outside_ee_ram(address) && bits_clear(address, count))
            return;
        check_slow(address, count);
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

    // Copies `count` bytes. Ranges that do not overlap (compared modulo 32 MiB) go in chunks of at
    // most 1,024 bytes, each read as read_bytes reads and then checked and written as a whole, so a
    // refused chunk leaves the earlier ones written and itself unwritten; overlapping ranges go byte
    // by byte from the lowest address up.
    void copy_bytes(std::uint32_t destination, std::uint32_t source, std::size_t count);

    // The copy of the page at a page address (low 12 bits clear), or null when it has none. Routines
    // that use a page pointer for a run of bytes inside one page call `check` themselves first.
    std::uint8_t* page_for_read(std::uint32_t page) const noexcept { return pages_->page(page >> 12); }
    // The page that holds an address, copied from the image on the first write into it.
    std::uint8_t* page_for_write(std::uint32_t address) {
        if (std::uint8_t* copy = pages_->page(address >> 12)) return copy;
        return copy_on_write(address);
    }

    const EeRam& image() const noexcept { return *image_; }
    PageMap& pages() const noexcept { return *pages_; }

private:
    // The widest access the bitmap test takes in one 4-byte load (shift up to 7, then 16 bits).
    static constexpr std::size_t kMaxBitTest = 16;

    // Whether none of the `count` bytes from an address inside EE RAM has its bit set.
    bool bits_clear(std::uint32_t address, std::size_t count) const noexcept {
        const std::uint32_t word = eedetail::load<std::uint32_t>(bits_ + (address >> 3));
        return ((word >> (address & 7)) & ((1u << count) - 1)) == 0;
    }
    static bool outside_ee_ram(std::uint32_t address) noexcept {
        return address - kEeRamFirstAddress > kEeAddressMask - kEeRamFirstAddress;
    }
    // The inline path's test: inside EE RAM, unguarded, and clear of the page's last byte, so
    // inside one page.
    bool inline_access(std::uint32_t address, std::size_t count) const noexcept {
        return !outside_ee_ram(address) && bits_clear(address, count);
    }

    // An access of `count` bytes inside the window's page: a subtraction and a comparison.
    static bool in_window(std::uint64_t page, std::uint32_t address, std::size_t count) noexcept {
        return std::uint64_t{address} - page <= kWorldPageSize - count;
    }

    template <typename T>
    T read(std::uint32_t address) {
        if (in_window(read_page_, address, sizeof(T)) && read_generation_ == pages_->generation())
            return eedetail::load<T>(read_bytes_ + (address - read_page_));
        if (inline_access(address, sizeof(T))) {
            const std::uint32_t index = address >> 12;
            const std::uint8_t* copy = pages_->page_inside(index);
            const std::uint8_t* page = copy != nullptr ? copy : image_bytes_ + (address & kWorldPageMask);
            if (clear_pages_[index] != 0) {
                read_page_ = address & kWorldPageMask;
                read_bytes_ = page;
                read_generation_ = pages_->generation();
            }
            return eedetail::load<T>(page + (address & kSimPageOffsetMask));
        }
        return read_slow<T>(*this, address);
    }

    template <typename T>
    void write(std::uint32_t address, T value) {
        if (in_window(write_page_, address, sizeof(T)))
            return eedetail::store<T>(write_bytes_ + (address - write_page_), value);
        if (inline_access(address, sizeof(T))) {
            const std::uint32_t index = address >> 12;
            if (std::uint8_t* copy = pages_->page_inside(index)) {
                if (clear_pages_[index] != 0) {
                    write_page_ = address & kWorldPageMask;
                    write_bytes_ = copy;
                }
                return eedetail::store<T>(copy + (address & kSimPageOffsetMask), value);
            }
        }
        write_slow<T>(*this, address, value);
    }

    // The slow halves take the view by value, so that the caller's view need not live in memory
    // and its members can stay in registers on the inline path.
    template <typename T>
    [[gnu::noinline]] static T read_slow(SimMemory self, std::uint32_t address) {
        std::uint8_t bytes[sizeof(T)];
        self.read_slow(address, bytes, sizeof(T));
        return eedetail::load<T>(bytes);
    }
    template <typename T>
    [[gnu::noinline]] static void write_slow(SimMemory self, std::uint32_t address, T value) {
        std::uint8_t bytes[sizeof(T)];
        eedetail::store<T>(bytes, value);
        self.write_slow(address, bytes, sizeof(T));
    }

    // The out-of-line halves of the typed accesses (count at most 16): check, then copy the bytes
    // from or into the page or pages that hold them, copying pages on the first write.
    void read_slow(std::uint32_t address, std::uint8_t* destination, std::size_t count);
    void write_slow(std::uint32_t address, const std::uint8_t* bytes, std::size_t count);
    void check_slow(std::uint32_t address, std::size_t count) const;
    void check_typed(std::uint32_t address, std::size_t count) const;

    // The bytes of the page holding an address as reads see them: its copy, else the image's.
    const std::uint8_t* page_bytes(std::uint32_t address) const noexcept {
        const std::uint8_t* copy = pages_->page(address >> 12);
        return copy != nullptr ? copy : image_bytes_ + (address & kWorldPageMask);
    }

    [[noreturn]] static void throw_outside_ee_ram(std::uint32_t address, std::size_t count);
    void check_guards(std::uint32_t address, std::size_t count) const;
    std::uint8_t* copy_on_write(std::uint32_t address);

    PageMap* pages_;
    const EeRam* image_;
    const std::uint8_t* image_bytes_;
    const std::uint8_t* bits_;
    const std::uint8_t* clear_pages_;
    const GuardRange* guards_;
    const GuardRange* guards_end_;
    // The windows: the last page without a guarded byte that an access read (the copy or the
    // image's page, trusted while the PageMap's generation is unchanged) and wrote (always a copy,
    // whose bytes never move). Their first page values lie above every address, so that no access
    // matches before one is set.
    std::uint64_t read_page_ = std::uint64_t{1} << 32;
    const std::uint8_t* read_bytes_ = nullptr;
    std::uint64_t read_generation_ = 0;
    std::uint64_t write_page_ = std::uint64_t{1} << 32;
    std::uint8_t* write_bytes_ = nullptr;
};

// A reference to a record in a mission's read-only image (the state at mission start), read past
// pages and guards.
// The value at distance d (tenths of a world unit) of a four-entry curve: entry n holds a signed
// value in its high 16 bits and an ascending threshold in its low 16 bits. Inside the first
// threshold the value falls from `start` (with `whole_first`, from the whole first entry) to value
// 0; between thresholds n-1 and n from value n-1 toward value n, always falling by the absolute
// difference (the console's 32-bit arithmetic); equal bounds give the whole first entry with
// `whole_first`, else 99; beyond the last threshold `fallback`.
std::int32_t curve_value(const std::array<std::uint32_t, 4>& entries, std::int32_t d, std::int32_t start,
                         bool whole_first, std::int32_t fallback);

struct EeRecordRef {
    const EeRam* ram = nullptr;
    std::uint32_t base = 0;

    // The word or float at (base + offset) & 0x1FFFFFF; "EE read out of range" above 0x1FFFFFC.
    std::uint32_t read32(std::uint32_t offset) const { return ram->read32(base + offset); }
    float read_float(std::uint32_t offset) const { return ram->read_float(base + offset); }
    std::uint16_t read16(std::uint32_t offset) const { return ram->read16(base + offset); }

    // mr::curve_value of the four words at +offset.
    std::int32_t curve_value(std::uint32_t offset, std::int32_t d, std::int32_t start, bool whole_first,
                             std::int32_t fallback) const;
};

}  // namespace mr
