/*
 * Builds the tables behind the one-load guard test and carries out the accesses that the inline
 * templates hand over, the range copies and the refusals. A slow access is checked as a whole
 * first, then resolved page by page: a read takes the page's copy or the image's bytes, a write
 * takes the copy and creates it when there is none. Copies live in the PageMap, so views over the
 * same map see each other's writes. The curve arithmetic at the end works on plain words and needs
 * no view.
 */
#include "game/machine/sim_memory.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

namespace mr {

namespace {
// The bitmap's bytes: one bit per EE byte, and a 4-byte load's room past the last one.
constexpr std::size_t kGuardBitsBytes = kEeRamSize / 8 + 8;
}  // namespace

// Members initialize in declaration order, so ranges_ already holds the moved list when
// shared_tables reads it; the class must keep declaring ranges_ before tables_.
GuardList::GuardList(std::vector<GuardRange> ranges)
    : ranges_(std::move(ranges)), tables_(shared_tables(ranges_)) {}

// For a range 0x100003..0x100015 the first loop marks 0x100003 to 0x100007, memset fills one
// bitmap byte for the 8 bytes from 0x100008, and the last loop marks 0x100010 to 0x100014.
std::shared_ptr<const GuardList::Tables> GuardList::build(const std::vector<GuardRange>& ranges) {
    auto t = std::make_shared<Tables>();
    // make_unique zeroes the array, so a byte that nothing below marks stays accessible.
    t->bits = std::make_unique<std::uint8_t[]>(kGuardBitsBytes);
    std::uint8_t* bits = t->bits.get();
    const auto mark = [bits](std::uint32_t b) { bits[b >> 3] |= static_cast<std::uint8_t>(1u << (b & 7)); };
    for (const GuardRange& r : ranges) {
        std::uint32_t b = r.start;
        const std::uint32_t end = std::min(r.end, kEeRamSize);
        for (; b < end && (b & 7) != 0; ++b) mark(b);  // up to a whole byte of bits
        // The subtraction is unsigned: for a range that starts past the clipped end it would wrap
        // to a huge memset length, so that case gives 0.
        const std::uint32_t whole = b < end ? (end - b) & ~7u : 0;
        std::memset(bits + (b >> 3), 0xFF, whole >> 3);
        for (b += whole; b < end; ++b) mark(b);
    }
    // The bound is inclusive, so the top byte 0x1FFFFFF is marked as well and a value running past
    // the end of EE RAM leaves the inline path.
    for (std::uint32_t page_end = kWorldPageSize; page_end <= kEeRamSize; page_end += kWorldPageSize) mark(page_end - 1);

    // Judged from the ranges and not from the bitmap, where the page-end marks would make every
    // page look guarded.
    t->clear_pages.assign(kWorldPageCount, 1);
    for (const GuardRange& r : ranges) {
        const std::uint32_t end = std::min(r.end, kEeRamSize);
        // The end is exclusive: 0x2FF0..0x3010 clears the flags of pages 2 and 3, while
        // 0x2FF0..0x3000 leaves page 3 clear.
        for (std::uint32_t page = r.start >> 12; page < kWorldPageCount && (page << 12) < end; ++page)
            t->clear_pages[page] = 0;
    }
    return t;
}

std::shared_ptr<const GuardList::Tables> GuardList::shared_tables(const std::vector<GuardRange>& ranges) {
    if (ranges.empty()) {
        static const std::shared_ptr<const Tables> none = build({});
        return none;
    }
    static std::mutex lock;
    static std::vector<GuardRange> last_ranges;
    static std::shared_ptr<const Tables> last;
    const std::lock_guard<std::mutex> hold(lock);
    // The lock is held through the build, so a second thread with the same ranges waits and then
    // shares the result. Replacing the cached tables harms no older list, because each list owns
    // its tables through its own shared_ptr.
    if (!last || last_ranges != ranges) {
        last = build(ranges);
        last_ranges = ranges;
    }
    return last;
}

const std::uint8_t* GuardList::all_set() {
    static const std::unique_ptr<std::uint8_t[]> bits = [] {
        auto b = std::make_unique_for_overwrite<std::uint8_t[]>(kGuardBitsBytes);
        std::memset(b.get(), 0xFF, kGuardBitsBytes);
        return b;
    }();
    return bits.get();
}

// With every flag 0, check_typed never takes its shortcut, so each typed access of a view over a
// bare list reaches the search.
const std::uint8_t* GuardList::no_clear_pages() {
    static const std::vector<std::uint8_t> none(kWorldPageCount, 0);
    return none.data();
}

void SimMemory::throw_outside_ee_ram(std::uint32_t address, std::size_t count) {
    char text[64];
    std::snprintf(text, sizeof text, "sim memory access outside EE RAM: 0x%08X (%zu bytes)",
                  static_cast<unsigned>(address), count);
    throw std::out_of_range(text);
}

// The guard test by the list itself: the last range that starts at or below the access's last
// byte, refused when it ends past the access's start. It names the range in the error.
void SimMemory::check_guards(std::uint32_t address, std::size_t count) const {
    const std::uint64_t s = address;
    const std::uint64_t e = s + count;
    // One candidate is enough because the ranges are sorted and disjoint: if this one ends at or
    // before the access, so do all earlier ones. With a range 0x200000..0x200010, 4 bytes at
    // 0x20000E are refused, and 4 bytes at 0x200010 pass.
    const GuardRange* after_last_byte =
        std::upper_bound(guards_, guards_end_, e - 1, [](std::uint64_t v, const GuardRange& g) { return v < g.start; });
    if (after_last_byte == guards_) return;
    const GuardRange& g = after_last_byte[-1];
    if (s >= g.end) return;
    char text[160];
    std::snprintf(text, sizeof text,
                  "sim memory access inside a typed world record (0x%08X, %zu bytes; record 0x%08X..0x%08X)",
                  static_cast<unsigned>(address), count, static_cast<unsigned>(g.start),
                  static_cast<unsigned>(g.end));
    throw std::logic_error(text);
}

void SimMemory::check_slow(std::uint32_t address, std::size_t count) const {
    // The bounds test must come first, since check_guards compares the address unmasked with
    // offsets inside EE RAM.
    if (outside_ee_ram(address)) throw_outside_ee_ram(address, count);
    check_guards(address, count);
}

// The check of a typed access that the inline path did not take: a value that crosses a page end
// between two pages without guarded bytes needs no search of the list.
void SimMemory::check_typed(std::uint32_t address, std::size_t count) const {
    if (outside_ee_ram(address)) throw_outside_ee_ram(address, count);
    const std::uint32_t last = address + static_cast<std::uint32_t>(count) - 1;
    // Testing the first and last page covers the value, as at most 16 bytes cannot reach a third
    // page. The mask handles the top of EE RAM: 4 bytes at 0x1FFFFFE end at 0x2000001, whose page
    // index 0x2000 becomes 0.
    if (clear_pages_[address >> 12] != 0 && clear_pages_[(last >> 12) & (kWorldPageCount - 1)] != 0) return;
    check_guards(address, count);
}

void SimMemory::read_slow(std::uint32_t address, std::uint8_t* destination, std::size_t count) {
    check_typed(address, count);
    const std::uint8_t* page = page_bytes(address);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t a = address + static_cast<std::uint32_t>(i);
        // The rest from the next page; past the top of EE RAM that is page 0.
        if (i != 0 && (a & kSimPageOffsetMask) == 0) page = page_bytes(a);
        destination[i] = page[a & kSimPageOffsetMask];
    }
}

void SimMemory::write_slow(std::uint32_t address, const std::uint8_t* bytes, std::size_t count) {
    // Checked before page_for_write, so a refused write creates no page copy.
    check_typed(address, count);
    std::uint8_t* page = page_for_write(address);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t a = address + static_cast<std::uint32_t>(i);
        if (i != 0 && (a & kSimPageOffsetMask) == 0) page = page_for_write(a);
        page[a & kSimPageOffsetMask] = bytes[i];
    }
}

std::uint8_t* SimMemory::copy_on_write(std::uint32_t address) {
    const std::uint32_t page = address & kWorldPageMask;
    return pages_->insert(page, image_bytes_ + page);
}

void SimMemory::read128(std::uint32_t address, std::uint8_t* destination) {
    // The marked page end also sends values that just fit out of line: 16 bytes at page offset
    // 0xFEF are read here, at 0xFF0 by read_slow.
    if (inline_access(address, 16)) {
        std::memcpy(destination, page_bytes(address) + (address & kSimPageOffsetMask), 16);
        return;
    }
    read_slow(address, destination, 16);
}

void SimMemory::read_bytes(std::uint32_t address, std::uint8_t* destination, std::size_t count) {
    if (count == 0) return;
    // Checked before the first chunk, so a refusal leaves the destination buffer untouched.
    check(address, count);
    while (count != 0) {
        const std::uint32_t offset = address & kSimPageOffsetMask;
        const std::size_t chunk = std::min<std::size_t>(kWorldPageSize - offset, count);
        const std::uint8_t* page = page_for_read(address & kWorldPageMask);
        if (page != nullptr)
            std::memcpy(destination, page + offset, chunk);
        else
            std::memcpy(destination, image_->ee_span(address, chunk).data(), chunk);
        address += static_cast<std::uint32_t>(chunk);
        destination += chunk;
        count -= chunk;
    }
}

void SimMemory::copy_bytes(std::uint32_t destination, std::uint32_t source, std::size_t count) {
    if (count == 0) return;
    constexpr std::uint64_t kMask = kEeRamSize - 1;
    const std::uint64_t d = destination & kMask;
    const std::uint64_t s = source & kMask;
    // Overlapping ranges do not behave like memmove: with the destination one byte above the
    // source, each byte read is the one just written, so the first byte fills the whole range.
    // Each byte is also checked alone, so a refusal midway leaves the earlier bytes written.
    if (d < s + count && s < d + count) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t o = static_cast<std::uint32_t>(i);
            write8(destination + o, read8(source + o));
        }
        return;
    }
    constexpr std::size_t kChunk = 1024;
    std::uint8_t buffer[kChunk];
    while (count != 0) {
        const std::size_t chunk = std::min(kChunk, count);
        read_bytes(source, buffer, chunk);
        // The loop below stores through page pointers and makes no test of its own, so the whole
        // chunk must pass here.
        check(destination, chunk);
        for (std::size_t done = 0; done < chunk;) {
            const std::uint32_t a = destination + static_cast<std::uint32_t>(done);
            // A chunk may straddle a page end: 1,024 bytes to page offset 0xE00 go as two runs of
            // 512, each into its own page copy.
            const std::size_t run = std::min<std::size_t>(kWorldPageSize - (a & kSimPageOffsetMask), chunk - done);
            std::memcpy(page_for_write(a) + (a & kSimPageOffsetMask), buffer + done, run);
            done += run;
        }
        source += static_cast<std::uint32_t>(chunk);
        destination += static_cast<std::uint32_t>(chunk);
        count -= chunk;
    }
}

// With entry 0 = 0x00640064 (value 100 up to 100) and entry 1 = 0x003200C8 (value 50 up to 200), d
// = 150 gives 100 - 50 * 50 / 100 = 75. A second value of 150 gives 75 too, as only the size of
// the difference counts.
std::int32_t curve_value(const std::array<std::uint32_t, 4>& entries, std::int32_t d, std::int32_t start,
                         bool whole_first, std::int32_t fallback) {
    // The cast through int16 restores the sign: a high half of 0xFFF6 is -10.
    const auto value = [&](std::size_t n) { return static_cast<std::int32_t>(static_cast<std::int16_t>(entries[n] >> 16)); };
    const auto threshold = [&](std::size_t n) { return static_cast<std::int32_t>(entries[n] & 0xFFFFu); };
    const auto whole = static_cast<std::int32_t>(entries[0]);
    std::int32_t m = 0;
    std::int32_t l = 0;
    std::int32_t c = 0;
    std::int32_t w = 0;
    // A d equal to a threshold belongs to the lower interval. A negative d fits no interval, since
    // thresholds are 0 to 65535, and ends in the fallback.
    if (d >= 0 && d <= threshold(0)) {
        l = threshold(0);
        c = whole_first ? whole : start;
        w = value(0);
    } else {
        std::size_t n = 1;
        while (n < 4 && !(threshold(n - 1) <= d && d <= threshold(n))) ++n;
        if (n == 4) return fallback;
        m = threshold(n - 1);
        l = threshold(n);
        c = value(n - 1);
        w = value(n);
    }
    // Equal bounds would divide by zero below; a first threshold of 0 with d = 0 gets here.
    if (l == m) return whole_first ? whole : 99;
    // The product wraps at 32 bits, the quotient truncates toward zero.
    const std::uint32_t diff = static_cast<std::uint32_t>(w) - static_cast<std::uint32_t>(c);
    // Negating in unsigned arithmetic is defined for every difference, 0x80000000 included.
    const std::uint32_t span = static_cast<std::int32_t>(diff) < 0 ? 0u - diff : diff;
    const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(d - m) * span);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(c) - static_cast<std::uint32_t>(product / (l - m)));
}

std::int32_t EeRecordRef::curve_value(std::uint32_t offset, std::int32_t d, std::int32_t start, bool whole_first,
                                      std::int32_t fallback) const {
    // All four words are read up front, so one that is out of range throws whichever interval d
    // falls in.
    const std::array<std::uint32_t, 4> entries = {read32(offset), read32(offset + 4), read32(offset + 8),
                                                  read32(offset + 12)};
    return mr::curve_value(entries, d, start, whole_first, fallback);
}

}  // namespace mr
