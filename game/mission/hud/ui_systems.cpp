// The in-mission 2D primitives that the mission flow draws with: draw-queue entries, packets of
// lines and rectangles in the game's own DMA/GIF format, sprite fields; and the stand-ins of the
// menus, results and UI scripts that the HUD and menu layer will bring.
#include "game/frontend/gs_packets.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/hud/ui_systems.hpp"

namespace mr {

namespace {

// The result window's words.
constexpr std::uint32_t kResultWindowText = 0x1ED2DB0;
constexpr std::uint32_t kResultWindowWidth = 0x1ED2D9C;
constexpr std::uint32_t kResultWindowTimer = 0x1ED2DC2;

void write_dma_tag(SimMemory& mem, std::uint32_t at, std::uint8_t id, std::uint32_t qwc) {
    mem.write16(at, qwc);
    mem.write8(at + 3, id);
    mem.write32(at + 4, 0);
    mem.write32(at + 8, 0);
    mem.write32(at + 12, id == kDmaCnt ? kVifDirect + (qwc & 0xFFFF) : 0);
}

std::uint64_t xyz_word(SimMemory& mem, std::int16_t x, std::int16_t y, std::uint32_t depth) {
    const auto ox = static_cast<std::int32_t>(mem.read32(kPrimOffsetX));
    const auto oy = static_cast<std::int32_t>(mem.read32(kPrimOffsetY));
    return std::uint64_t{static_cast<std::uint16_t>(x + ox)} | std::uint64_t{static_cast<std::uint16_t>(y + oy)} << 16 |
           std::uint64_t{depth} << 32;
}

}  // namespace


std::uint8_t UiSystems::read8(std::uint32_t address) { return mem.read8(address); }
std::uint64_t UiSystems::read64(std::uint32_t address) { return mem.read64(address); }
void UiSystems::write8(std::uint32_t address, std::uint32_t value) { mem.write8(address, value); }
void UiSystems::write16(std::uint32_t address, std::uint32_t value) { mem.write16(address, value); }

void UiSystems::draw_queue_add(std::uint32_t packet, std::uint8_t kind, std::uint8_t layer,
                               std::uint16_t priority) {
    const std::uint32_t q = layer;
    const auto count = static_cast<std::int16_t>(mem.read16(kDrawQueueCounts + 2 * q));
    const auto capacity = static_cast<std::int16_t>(mem.read16(kDrawQueueCapacities + 2 * q));
    if (count >= capacity) return;
    const std::uint32_t entry =
        mem.read32(kDrawQueueArrays + 4 * q) + kDrawQueueEntrySize * static_cast<std::uint32_t>(count);
    mem.write32(entry, packet);
    mem.write16(entry + 4, priority);
    mem.write8(entry + 6, kind);
    mem.write8(entry + 7, 0);
    mem.write16(kDrawQueueCounts + 2 * q, static_cast<std::uint32_t>(count + 1));
}

std::uint32_t UiSystems::prim_packet_begin(std::uint32_t open_tag, std::uint32_t buffer, std::uint8_t context,
                                           std::uint32_t prim) {
    const std::uint32_t p = buffer + 16;
    mem.write64(p, 0);
    mem.write64(p + 8, 0);
    mem.write64(p, 1 | gif_nreg(1));
    mem.write64(p + 8, kRegsAd);
    mem.write64(p + 16, std::uint64_t{prim} | std::uint64_t{context} << 9);
    mem.write64(p + 24, gsreg::kPrim);
    mem.write32(open_tag, p + 32);
    return p + 48;
}

std::uint32_t UiSystems::prim_packet_end(std::uint32_t buffer, std::uint32_t write, std::uint32_t open_tag,
                                         std::uint16_t register_list) {
    const std::uint64_t nloop = ((write - open_tag - 16) >> 5) & 0x7FFF;
    mem.write64(open_tag, nloop | kGifEop | kGifReglist | gif_nreg(4));
    mem.write64(open_tag + 8, register_list);
    write_dma_tag(mem, buffer, kDmaCnt, (write - buffer - 16) >> 4);
    const std::uint32_t ret = buffer + ((write - buffer) & ~0xFu);
    write_dma_tag(mem, ret, kDmaRet, 0);
    return ret + 16;
}

void UiSystems::prim_packet_rect(std::uint32_t packet, std::int16_t x0, std::int16_t y0, std::int16_t x1,
                                 std::int16_t y1, std::uint32_t depth, std::uint8_t r, std::uint8_t g,
                                 std::uint8_t b, std::uint8_t a) {
    const std::uint32_t w = mem.read32(packet + kPacketWrite);
    mem.write64(w, std::uint64_t{r} | std::uint64_t{g} << 8 | std::uint64_t{b} << 16 | std::uint64_t{a} << 24 |
                       kRgbaqQOne);
    mem.write64(w + 8, xyz_word(mem, x0, y0, depth));
    mem.write64(w + 16, xyz_word(mem, x1, y1, depth));
    mem.write64(w + 24, 0);
    mem.write32(packet + kPacketWrite, w + 32);
}

void UiSystems::line_packet_close(std::uint32_t packet) {
    const std::uint32_t end = prim_packet_end(mem.read32(packet + kPacketStart), mem.read32(packet + kPacketWrite),
                                              mem.read32(packet + kPacketOpenTag), 0x4141);
    mem.write32(packet + kPacketWrite, end);
    mem.write32(packet + kPacketOpenTag, 0);
}

void UiSystems::sprite_origin_center(std::uint32_t sprite) {
    mem.write16(sprite + kSpriteOriginX, ((mem.read16(sprite + kSpriteWidth) >> 1) & 0xFFFu) * 16);
    mem.write16(sprite + kSpriteOriginY, ((mem.read16(sprite + kSpriteHeight) >> 1) & 0xFFFu) * 16);
}

void UiSystems::sprite_pos(std::uint32_t sprite, std::int16_t x, std::int16_t y) {
    mem.write16(sprite + kSpriteX, static_cast<std::uint16_t>(x));
    mem.write16(sprite + kSpriteY, static_cast<std::uint16_t>(y));
}

void UiSystems::sprite_rgba(std::uint32_t sprite, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    mem.write8(sprite + kSpriteColour, r);
    mem.write8(sprite + kSpriteColour + 1, g);
    mem.write8(sprite + kSpriteColour + 2, b);
    mem.write8(sprite + kSpriteColour + 3, a);
}

std::int32_t UiSystems::ui_depth() { return f2i_sat(mem.read_float(kRectDepth)); }

void UiSystems::result_message_clear() {
    mem.write32(kResultWindowText, 0);
    mem.write32(kResultWindowWidth, 0);
    mem.write16(kResultWindowTimer, 0);
}

std::uint8_t UiSystems::pause_menu(std::uint8_t form) { return sim->routines.pause_menu(*sim, form); }

std::uint8_t pause_menu(Simulation& sim, std::uint8_t form) {
    sim.count_hit("UiSystems::pause_menu not ported (resumes; the retry prompt answers 2)");
    if (form == 2) return 2;
    return form < 2 ? 1 : 0;
}

std::uint8_t UiSystems::results_screen() {
    sim->count_hit("UiSystems::results_screen not ported (reports finished)");
    return 1;
}

std::uint8_t UiSystems::result_message_text() {
    if (world->run_time_block.address == 0) {
        sim->count_hit("FUN_001d8240 result message text (no run-time block: bare boot)");
        return 0;
    }
    sim->count_hit("UiSystems::result_message_text not ported (taken as laid out)");
    return 1;
}

std::int32_t UiSystems::ui_script_window_entry(std::uint16_t, std::uint16_t) {
    sim->count_hit("ui_script_window_entry not ported (reports finished)");
    return 0;
}

void UiSystems::pulse_center_sprite(std::uint8_t) { sim->count_hit("UiSystems::pulse_center_sprite not ported"); }

}  // namespace mr
