#include "game/machine/sim_memory.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace mr {

void SimMemory::outside_ee_ram(std::uint32_t address, std::size_t count) {
    char text[64];
    std::snprintf(text, sizeof text, "sim memory access outside EE RAM: 0x%08X (%zu bytes)",
                  static_cast<unsigned>(address), count);
    throw std::out_of_range(text);
}

// The slow half of `check`: bisect the guard list for a range the access overlaps, and when there
// is none, learn the clear gap around the access.
void SimMemory::check_guards(std::uint32_t address, std::size_t count) {
    const std::vector<GuardRange>& guards = *guards_;
    const std::uint64_t s = address;
    const std::uint64_t e = s + count;

    // The last range whose start lies at or below the access's last byte.
    auto after_last_byte = std::upper_bound(guards.begin(), guards.end(), e - 1,
                                            [](std::uint64_t v, const GuardRange& g) { return v < g.start; });
    if (after_last_byte != guards.begin()) {
        const GuardRange& g = *std::prev(after_last_byte);
        if (s < g.end) {
            char text[160];
            std::snprintf(
                text, sizeof text,
                "sim memory access inside a typed world record (0x%08X, %zu bytes; record 0x%08X..0x%08X)",
                static_cast<unsigned>(address), count, static_cast<unsigned>(g.start),
                static_cast<unsigned>(g.end));
            throw std::logic_error(text);
        }
    }

    // The gap between the range before the access and the first range that starts after it.
    auto next = std::upper_bound(guards.begin(), guards.end(), s,
                                 [](std::uint64_t v, const GuardRange& g) { return v < g.start; });
    const std::uint64_t gap_end = next == guards.end() ? 0xFFFFFFFFu : next->start;
    const std::uint64_t gap_start = next == guards.begin() ? 0 : std::prev(next)->end;
    if (s >= gap_start && e <= gap_end) {
        gaps_[next_gap_] = {gap_start, gap_end};
        next_gap_ = (next_gap_ + 1) % gaps_.size();
    }
}

std::uint8_t* SimMemory::look_up(std::uint32_t page) {
    Slot& slot = slots_[(page >> 12) & 7];
    const auto it = pages_->find(page);
    if (it == pages_->end()) {
        slot = {page, pages_->size(), nullptr};
        return nullptr;
    }
    slot = {page, 0, it->second.data()};
    last_page_ = page;
    last_data_ = slot.data;
    return slot.data;
}

std::uint8_t* SimMemory::copy_on_write(std::uint32_t page) {
    auto it = pages_->find(page);
    if (it == pages_->end()) {
        const std::span<const std::uint8_t> original = image_->ee_span(page, kWorldPageSize);
        it = pages_->emplace(page, std::vector<std::uint8_t>(original.begin(), original.end())).first;
    }
    Slot& slot = slots_[(page >> 12) & 7];
    slot = {page, 0, it->second.data()};
    last_page_ = page;
    last_data_ = slot.data;
    return slot.data;
}

void SimMemory::read128(std::uint32_t address, std::uint8_t* destination) {
    check(address, 16);
    const std::uint32_t offset = address & kSimPageOffsetMask;
    if (offset > kWorldPageSize - 16) {
        for (std::uint32_t i = 0; i < 16; ++i) destination[i] = byte_at(address + i);
        return;
    }
    const std::uint8_t* page = page_for_read(address & kWorldPageMask);
    std::memcpy(destination, page != nullptr ? page + offset : image_->data() + ee_offset(address), 16);
}

void SimMemory::read_bytes(std::uint32_t address, std::uint8_t* destination, std::size_t count) {
    if (count == 0) return;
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

}  // namespace mr
