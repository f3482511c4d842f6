/*
 * Reads the draw queue's layers back out of EE RAM as plain values and edits the queue in place. A
 * layer's array address and count come from fixed tables, looked up anew on every call, so nothing
 * is cached between calls. Reading goes through read_layer, whose result draw_order filters and
 * sorts; adding and clearing go to the ui_packets routines over an EeView, while removal writes
 * the entries here.
 */
#include "game/frontend/front_end.hpp"
#include "game/frontend/ui_packets.hpp"

#include <algorithm>

namespace mr {

namespace {

std::uint32_t layer_array(const BootImage& boot, int q) { return boot.read32(kDrawQueueArrays + 4u * q); }
// The count is signed: a stored 0xFFFF reads as -1, and the loops over the layer then run zero
// times.
std::int16_t layer_count(const BootImage& boot, int q) {
    return static_cast<std::int16_t>(boot.read16(kDrawQueueCounts + 2u * q));
}
std::uint32_t entry_address(std::uint32_t array, std::int32_t i) {
    return ee_offset(array + kDrawQueueEntrySize * static_cast<std::uint32_t>(i));
}

}  // namespace

std::vector<DrawQueueEntry> DrawQueue::read_layer(const BootImage& boot, int q) {
    std::vector<DrawQueueEntry> out;
    const std::uint32_t array = layer_array(boot, q);
    for (std::int32_t i = 0; i < layer_count(boot, q); ++i) {
        const std::uint32_t e = entry_address(array, i);
        out.push_back({boot.read32(e), boot.read16(e + 4), boot.read8(e + 6)});
    }
    return out;
}

std::vector<DrawQueueEntry> DrawQueue::draw_order(const BootImage& boot, int q) {
    std::vector<DrawQueueEntry> out;
    for (const DrawQueueEntry& e : read_layer(boot, q))
        if (e.address != 0 && (e.kind == kDrawSprite || e.kind == kDrawPackets)) out.push_back(e);
    // The sort must be stable: priorities 0x8000, 0, 0x8000 draw as second, first, third entry,
    // and a plain sort could swap the two equal ones.
    std::stable_sort(out.begin(), out.end(), [](const DrawQueueEntry& a, const DrawQueueEntry& b) {
        return a.priority < b.priority;
    });
    return out;
}

void draw_queue_add(BootImage& boot, std::uint32_t address, std::uint8_t kind, std::uint8_t layer,
                    std::uint16_t priority) {
    // A full layer drops the entry: not drawn this frame, nothing reported.
    EeView m = boot.ee();
    ui_packets::draw_queue_add(m, address, kind, layer, priority, true);
}

void draw_queue_remove(BootImage& boot, std::uint32_t address) {
    for (int q = 0; q < DrawQueue::kLayers; ++q) {
        const std::uint32_t array = layer_array(boot, q);
        for (std::int32_t i = 0; i < layer_count(boot, q); ++i) {
            const std::uint32_t e = entry_address(array, i);
            if (boot.read32(e) != address) continue;
            // Either blank field is enough for draw_order to skip the entry.
            boot.write8(e + 6, kDrawRemoved);
            boot.write32(e, 0);
        }
    }
}

void FrontEnd::draw_queue_clear() const {
    EeView m = ee;
    ui_packets::draw_queue_clear(m, true);
}

}  // namespace mr
