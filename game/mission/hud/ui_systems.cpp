// The in-mission 2D primitives that the mission flow draws with: draw-queue entries, packets of
// lines and rectangles in the game's own DMA/GIF format, sprite fields; and the stand-ins of the
// menus, results and UI scripts that the HUD and menu layer will bring.
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/item_tables.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/frontend/ui_packets.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "game/frontend/ui_text.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/hud/ui_systems.hpp"

#include <limits>
#include <stdexcept>

namespace mr {

namespace {

// The phase (u16) of the window machine's centred overlay.
constexpr std::uint32_t kOverlayPhase = 0x3A9496;

// Passed to every builder called here that takes a word format (drawing environment, packet begin,
// rectangle, line), so the parts of one packet agree on it. Change it here rather than at a single
// call.
constexpr auto kWords = ui_packets::Words::kSigned;

// The squad command item tables (u16 per 6-byte row, indexed by the item id).

template <class Vector>
auto& element(Vector& v, std::int32_t n) {
    // The sign is tested before the cast, because size_t is unsigned. The result is a reference
    // into the vector, so a pointer taken from it stays valid only while the vector keeps its
    // storage.
    if (n < 0 || static_cast<std::size_t>(n) >= v.size()) throw std::out_of_range("invalid vector subscript");
    return v[static_cast<std::size_t>(n)];
}

}  // namespace


std::uint8_t UiSystems::read8(std::uint32_t address) { return mem.read8(address); }
std::uint64_t UiSystems::read64(std::uint32_t address) { return mem.read64(address); }
void UiSystems::write8(std::uint32_t address, std::uint32_t value) { mem.write8(address, value); }
void UiSystems::write16(std::uint32_t address, std::uint32_t value) { mem.write16(address, value); }
void UiSystems::write64(std::uint32_t address, std::uint64_t value) { mem.write64(address, value); }

// The pointer is borrowed from the World and must not be freed. An n outside the vector throws in
// element() instead of giving null, so callers need no null test but must pass a valid index or
// let the exception through.
UnitRecord* UiSystems::unit_at(std::int32_t n) { return &element(world->units, n); }
GroupRecord* UiSystems::group_record(std::int32_t n) { return &element(world->groups, n); }

std::int32_t UiSystems::group_current_member(std::int32_t g) {
    // Both limits are tested, the World's group count and the real size of the vector, so a bad g
    // gives -1 here and never reaches a throwing accessor.
    if (g < 0 || g >= world->group_count || static_cast<std::size_t>(g) >= world->groups.size()) return -1;
    if (world->groups[static_cast<std::size_t>(g)].s16(0) < 1) return -1;
    // Groups own three consecutive units, so 3 * g is the group's first unit (g = 2 reads unit 6),
    // and that unit's record holds the number for the whole group. The value is returned as
    // stored, without a check against 0..2.
    return unit_at(3 * g)->u16(470);
}

std::int32_t UiSystems::detection_level(std::int32_t viewer, std::int32_t target) {
    if (target >= 24) {
        // The unsigned cast turns a negative viewer into a huge number, so one comparison rejects
        // both ends of the range and keeps the squad index below at 0..2.
        if (static_cast<std::uint32_t>(viewer) > 8) return 0;
        // There is one signed byte per squad, starting at 164: viewer 7 belongs to squad 7 / 3 = 2
        // and reads byte 166.
        return unit_at(target)->s8(164 + static_cast<std::size_t>(viewer / 3));
    }
    // For a player target only the viewer's record is read; which player unit the target is makes
    // no difference. This path has no range test on viewer, so an invalid one throws in unit_at.
    return (unit_at(viewer)->u32(144) & 0x100) != 0 ? 2 : 0;
}

std::int32_t UiSystems::ui_depth() {
    const float depth = mem.read_float(kRectDepth);
    // Truncation; outside the 32-bit range or not a number the conversion's invalid value.
    if (!(depth >= -2147483648.0f && depth < 2147483648.0f)) return std::numeric_limits<std::int32_t>::min();
    // Rounds toward zero: 12.9 gives 12 and -12.9 gives -12. Converting an out-of-range float is
    // undefined in C++, so the test above has to come first; it is written in negated form because
    // every comparison with a NaN is false.
    return static_cast<std::int32_t>(depth);
}

std::int32_t order_item_category(std::int32_t id) {
    // Only the low 16 bits count: 65537 becomes 1 and falls in category 0, while 0xFFFF becomes -1
    // and falls in none. The ranges have gaps, so 34..64 and 89..128 also give -1.
    const auto n = static_cast<std::int16_t>(id);
    if (n >= 1 && n <= 33) return 0;
    if (n >= 65 && n <= 88) return 1;
    if (n >= 129 && n <= 158) return 2;
    return -1;
}

std::int32_t UiSystems::order_item_value(std::int32_t id) {
    const auto n = static_cast<std::int16_t>(id);
    // The row uses the id itself, not its position within its category: id 65 reads 390 bytes past
    // kValues1. For a negative id the product wraps, which does no harm because such an id has no
    // category and the row goes unused.
    const std::uint32_t row = 6u * static_cast<std::uint32_t>(n);
    switch (order_item_category(n)) {
        // These reads go through `ram`, not through `mem` as the rest of the view does, so a value
        // written during the mission through `mem` is not what this lookup is meant to see.
        case 0: return ram->read16(item_ee::kValues0 + row);
        case 1: return ram->read16(item_ee::kValues1 + row);
        case 2: return ram->read16(item_ee::kValues2 + row);
        // Only -1 (or 0xFFFF, the same after narrowing) gives -1. Any other id without a category
        // gives 0, so a result of 0 does not prove that the item exists.
        default: return n == -1 ? -1 : 0;
    }
}

std::uint32_t UiSystems::packet_seal(std::uint32_t start, std::uint32_t end, std::uint8_t eop) {
    return ui_packets::packet_seal(mem, start, end, eop);
}

std::uint32_t UiSystems::draw_env_packet(std::uint32_t start, std::uint8_t context) {
    return ui_packets::draw_env_packet(mem, start, context, kWords);
}

std::uint32_t UiSystems::prim_packet_begin(std::uint32_t tag_slot, std::uint32_t position, std::uint8_t context,
                                           std::uint32_t prim, std::uint8_t with_env) {
    return ui_packets::prim_packet_begin(mem, tag_slot, position, context, prim, with_env != 0, kWords);
}

std::uint32_t UiSystems::prim_packet_end(std::uint32_t start, std::uint32_t end, std::uint32_t tag,
                                         std::uint64_t register_list) {
    // The list is cut to 16 bits, room for four 4-bit GIF register descriptors. Descriptors above
    // that are dropped without notice.
    return ui_packets::prim_packet_end(mem, start, end, tag, static_cast<std::uint16_t>(register_list));
}

void UiSystems::prim_packet_rect(std::uint32_t packet, std::int16_t x0, std::int16_t y0, std::int16_t x1,
                                 std::int16_t y1, std::uint32_t depth, std::uint8_t r, std::uint8_t g,
                                 std::uint8_t b, std::uint8_t a) {
    // The write position lives in the packet's own record: it is read, the rectangle is put there,
    // and the address returned by the builder is stored back. Successive calls therefore append,
    // and the packet must already be open.
    const std::uint32_t w = mem.read32(packet + kPacketWrite);
    mem.write32(packet + kPacketWrite,
                ui_packets::put_rect(mem, w, x0, y0, x1, y1, depth, ui_packets::colour_word(r, g, b, a), kWords));
}

std::uint32_t UiSystems::put_line(std::uint32_t address, std::int16_t x0, std::int16_t y0, std::int16_t x1,
                                  std::int16_t y1, std::uint32_t depth, std::uint8_t r, std::uint8_t g,
                                  std::uint8_t b, std::uint8_t a) {
    // The builder takes a depth for each end; both get the same one, so the line lies flat in
    // depth.
    return ui_packets::put_line(mem, address, x0, y0, depth, x1, y1, depth, ui_packets::colour_word(r, g, b, a),
                                kWords);
}

void UiSystems::prim_packet_line(std::uint32_t packet, std::int16_t x0, std::int16_t y0, std::int16_t x1,
                                 std::int16_t y1, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    const std::uint32_t w = mem.read32(packet + kPacketWrite);
    // The depth is read again for each line, so a change of the UI depth affects the lines that
    // follow it within the same packet. A negative depth wraps to a large unsigned value.
    const auto depth = static_cast<std::uint32_t>(ui_depth());
    mem.write32(packet + kPacketWrite, put_line(w, x0, y0, x1, y1, depth, r, g, b, a));
}

void UiSystems::line_packet_open(std::uint32_t packet) {
    // The write position must go back to the buffer start before prim_packet_begin reads it. This
    // discards the packet's earlier contents, so the old packet must no longer be needed when it
    // is reopened.
    mem.write32(packet + kPacketWrite, mem.read32(packet + kPacketStart));
    mem.write32(packet + kPacketWrite, prim_packet_begin(packet + kPacketOpenTag, mem.read32(packet + kPacketWrite),
                                                         0, ui_packets::kPrimLine, 0));
}

void UiSystems::line_packet_close(std::uint32_t packet) {
    // Sealing needs the start, the write position and the tag address that line_packet_open
    // stored, so all three are read before the fields below change. The calls must run open,
    // lines, close; closing does not queue the packet for drawing.
    const std::uint32_t end = prim_packet_end(mem.read32(packet + kPacketStart), mem.read32(packet + kPacketWrite),
                                              mem.read32(packet + kPacketOpenTag), ui_packets::kLineRegs);
    mem.write32(packet + kPacketWrite, end);
    // Zero marks that no tag is open. The tag address is of no use once the packet is sealed.
    mem.write32(packet + kPacketOpenTag, 0);
}

std::uint32_t UiSystems::texflush_packet(std::uint32_t start) { return ui_packets::texflush_packet(mem, start); }

std::uint32_t UiSystems::gs_transfer_packet(std::uint32_t start, std::uint32_t source, std::uint32_t dbp,
                                            std::uint32_t dbw, std::uint32_t dpsm, std::uint32_t dsax,
                                            std::uint32_t dsay, std::uint32_t rrw, std::uint32_t rrh) {
    return ui_packets::gs_transfer_packet(mem, start, source, dbp, dbw, dpsm, dsax, dsay, rrw, rrh);
}

void UiSystems::draw_queue_clear() { ui_packets::draw_queue_clear(mem, false); }

void UiSystems::draw_queue_add(std::uint32_t address, std::uint8_t kind, std::uint8_t layer,
                               std::uint16_t priority) {
    ui_packets::draw_queue_add(mem, address, kind, layer, priority, false);
}

void UiSystems::sprite_alpha(std::uint32_t sprite, std::uint8_t a) { mem.write8(sprite + kSpriteAlpha, a); }

void UiSystems::sprite_rgba(std::uint32_t sprite, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    ui_sprites::sprite_rgba(mem, sprite, r, g, b, a);
}

void UiSystems::sprite_origin_center(std::uint32_t sprite) { ui_sprites::sprite_origin_center(mem, sprite); }

void UiSystems::sprite_pos(std::uint32_t sprite, std::int16_t x, std::int16_t y) {
    // The cast keeps the two's complement bits, so a position left of or above the origin
    // survives: -16, one pixel, is stored as 0xFFF0.
    mem.write16(sprite + kSpriteX, static_cast<std::uint16_t>(x));
    mem.write16(sprite + kSpriteY, static_cast<std::uint16_t>(y));
}

void UiSystems::sprite_scale(std::uint32_t sprite, float x_scale, float y_scale) {
    ui_sprites::sprite_scale(mem, sprite, x_scale, y_scale);
}

void UiSystems::set_sprite_rgba(std::uint32_t set, std::int32_t n, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                std::uint8_t a) {
    ui_sprites::set_sprite_rgba(mem, set, n, r, g, b, a);
}

void UiSystems::set_sprite_flags(std::uint32_t set, std::int32_t n, std::uint16_t bits) {
    // The bits are ORed in, so flags already set stay set; this call cannot clear one.
    if (const std::uint32_t s = ui_sprites::sprite_at(mem, set, n); s != 0)
        mem.write16(s + kSpriteFlags, mem.read16(s + kSpriteFlags) | bits);
}

void UiSystems::set_sprite_scale(std::uint32_t set, std::int32_t n, float x_scale, float y_scale) {
    if (const std::uint32_t s = ui_sprites::sprite_at(mem, set, n); s != 0) sprite_scale(s, x_scale, y_scale);
}

void UiSystems::sprite_set_queue(std::uint32_t set, std::uint16_t priority, std::uint8_t upload) {
    ui_sprites::sprite_set_queue(mem, set, priority, upload != 0, false);
}

void UiSystems::sprite_colours_copy(std::uint32_t set, std::int32_t n, std::uint32_t source) {
    ui_sprites::sprite_colours_copy(mem, set, n, source);
}

void UiSystems::sprite_queue(std::uint32_t set, std::int32_t n, std::uint16_t priority) {
    ui_sprites::sprite_queue(mem, set, n, priority, false);
}

void UiSystems::sprite_move(std::uint32_t set, std::int32_t n, std::int32_t x, std::int32_t y) {
    // The callback reports a sprite that is left out, which lets the shared sprite code do without
    // the Simulation. The note passed with it keeps these counts apart from those of the menu
    // lists.
    ui_sprites::sprite_move(mem, set, n, x, y,
                            [this](std::int32_t k, std::int32_t count) { sprite_left_out(ui_sprites::kPlacementNote, k, count); });
}

void UiSystems::sprite_left_out(const char* screen, std::int32_t n, std::int32_t count) {
    // The note's text is itself the counter's name, so repeated omissions with the same screen,
    // sprite and set size add to one count.
    sim->count_by_name(ui_sprites::sprite_left_out(screen, n, ui_sprites::kSpriteSource, count));
}

void UiSystems::sprite_move_layout(std::uint32_t set, std::uint32_t layout, std::int32_t n, std::int32_t x,
                                   std::int32_t y) {
    // The word at layout + 4 is the address of 20-byte rows that begin with signed 16-bit x and y
    // offsets. For n = 3 the row is 60 bytes in, and an x of 100 with an offset of -8 gives 92.
    // The row is read before sprite_move looks at the set, so n must have a row in the table.
    const std::uint32_t row = mem.read32(layout + 4) + 20 * static_cast<std::uint32_t>(n);
    sprite_move(set, n, x + static_cast<std::int16_t>(mem.read16(row)),
                y + static_cast<std::int16_t>(mem.read16(row + 2)));
}

void UiSystems::cursor_sprite(std::int32_t kind, std::int32_t x, std::int32_t y) {
    // The pulse steps on every call, before the kind is examined, so drawing two cursors in a
    // frame advances it twice. It is scaled by the frame step, not by the number of calls alone.
    const std::uint8_t alpha =
        ui_sprites::cursor_pulse(mem, msgee::kMarkerDirection, msgee::kMarkerPulse, static_cast<std::int32_t>(world->frame_delta));
    const std::uint32_t set = mem.read32(msgee::kMarkerSet);
    // The set is queued before any of its sprites because this call may restart the per-frame
    // buffer that sprite_queue then uses.
    sprite_set_queue(set, kDrawPriorityNormal, 1);
    if (kind > 1) {
        // Such a kind is reported and nothing is drawn, although the pulse has already moved and
        // the set is already queued.
        sim->report_not_ported("FUN_0011d118 cursor kind > 1", -1);
        return;
    }
    set_sprite_rgba(set, kind, 128, 128, 128, alpha);
    sprite_move(set, kind, x, y);
    sprite_queue(set, kind, kDrawPriorityNormal);
}

void UiSystems::bank_clut_move(std::uint32_t bank, std::int32_t to, std::int32_t from) {
    ui_sprites::bank_clut_move(mem, bank, to, from);
}

void UiSystems::bank_clut_set(std::uint32_t bank, std::uint32_t source) { ui_sprites::bank_clut_set(mem, bank, source); }

void UiSystems::pulse_center_sprite(std::uint8_t animate) {
    std::int16_t phase = 0;
    if (animate == 1) {
        // The phase moves 20 per unit of frame step and wraps at 256: 250 + 20 = 270 becomes 14.
        // Just one turn is taken off, which is enough while a step is no more than 256. When
        // animate is not 1 the phase stays 0, so the next animation starts from the beginning.
        phase = static_cast<std::int16_t>(static_cast<std::int16_t>(mem.read16(kOverlayPhase)) +
                                          20 * static_cast<std::int32_t>(world->frame_delta));
        if (phase >= 256) phase = static_cast<std::int16_t>(phase - 256);
        else if (phase < 0) phase = static_cast<std::int16_t>(phase + 256);
    }
    mem.write16(kOverlayPhase, static_cast<std::uint16_t>(phase));
    // Both packets enter layer 1 ahead of the sprite, at the same priority. Offset 72 selects word
    // 18 here and again in the sprite table below, so the two lookups must change together.
    draw_queue_add(mem.read32(mem.read32(kEeHudUploadTable) + 72), kDrawPackets, 1, kDrawPriorityNormal);
    draw_queue_add(mem.read32(mem.read32(kEeHudGsState)), kDrawPackets, 1, kDrawPriorityNormal);
    const std::uint32_t sprite = mem.read32(mem.read32(kEeHudSpriteTable) + 72);
    // A triangle wave from 64 up to 192 and back. Past 128 the difference is negative and the cast
    // to a byte wraps it, the same as 320 - phase: phase 129 gives -65, stored as 191, and phase
    // 255 gives -191, stored as 65.
    const auto grey = static_cast<std::uint8_t>(phase <= 128 ? phase + 64 : 64 - phase);
    sprite_rgba(sprite, grey, grey, grey, 80);
    sprite_scale(sprite, 0.5f, 0.5f);
    sprite_origin_center(sprite);
    const auto width = static_cast<std::int32_t>(mem.read32(kScreenWidth));
    const auto height = static_cast<std::int32_t>(mem.read32(kScreenLines));
    // Sprite positions are in 1/16 pixel, hence the shift by 4: a width of 640 gives 320, then
    // 5120. The halving comes first, so an odd size loses its half pixel.
    sprite_pos(sprite, static_cast<std::int16_t>((width / 2) << 4), static_cast<std::int16_t>((height / 2) << 4));
    draw_queue_add(sprite, kDrawSprite, 1, kDrawPriorityNormal);
}

std::int32_t UiSystems::ee_strlen(std::uint32_t address) {
    return static_cast<std::int32_t>(ui_text::ee_strlen(mem, address));
}

void UiSystems::ee_sprintf(std::uint32_t destination, std::uint32_t format,
                           std::span<const std::uint32_t> arguments) {
    ui_text::ee_sprintf(mem, destination, format, arguments);
}

void UiSystems::text_print(float x, float y, float scale, std::uint32_t object, std::uint32_t string,
                           std::uint8_t slot, std::uint8_t type) {
    // The frame step is handed over so that the text effects advance with game time and not with
    // the number of calls.
    ui_text::text_print(mem, x, y, scale, object, string, slot, type, static_cast<std::int32_t>(world->frame_delta),
                        false);
}

void UiSystems::text_glyph_layout(float x, float y, float scale, std::uint32_t object, std::uint32_t string,
                                  std::uint16_t priority) {
    ui_text::text_glyph_layout(mem, x, y, scale, object, string, priority, false);
}

void UiSystems::text_object_queue(std::uint32_t object, std::uint8_t reset) {
    ui_text::text_object_queue(mem, object, reset, false);
}

void UiSystems::text_colour(std::uint32_t object, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    ui_text::text_colour(mem, object, r, g, b, false);
}

void UiSystems::text_colour_ramp(std::uint32_t object, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // The same routine as text_colour; only the last argument differs, choosing the alpha ramp in
    // place of the one-entry table.
    ui_text::text_colour(mem, object, r, g, b, true);
}

void UiSystems::text_slot_reset(std::uint32_t object, std::uint8_t slot) { ui_text::text_slot_reset(mem, object, slot); }

void UiSystems::list_reset(std::uint32_t list) { ui_lists::list_reset(mem, list); }

void UiSystems::list_set_counts(std::uint32_t list, std::int32_t count, std::int32_t visible_rows) {
    ui_lists::list_set_counts(mem, list, count, visible_rows);
}

void UiSystems::list_set_items(std::uint32_t list, std::span<const std::int32_t> items) {
    ui_lists::list_set_items(mem, list, items);
}

void UiSystems::list_layout(std::uint32_t list, std::uint32_t set, std::int32_t x, std::int32_t y,
                            std::int32_t step) {
    ui_lists::list_layout(mem, list, set, x, y, step,
                          [this](std::int32_t k, std::int32_t count) { sprite_left_out(ui_lists::kListNote, k, count); });
}

void UiSystems::list_set_cursor(std::uint32_t list, std::int32_t n) { ui_lists::list_set_cursor(mem, list, n); }

std::int8_t UiSystems::list_input(std::uint32_t list, std::int32_t mode, std::uint8_t decide_sound) {
    // The list code picks the sound number and the callback plays it through the Simulation. The
    // result is narrowed to a signed byte, which keeps negative codes negative.
    return static_cast<std::int8_t>(ui_lists::list_input(mem, list, mode, decide_sound != 0,
                                                         [this](std::int32_t n) { sim->sound_play(n, 0); }));
}

std::int32_t UiSystems::list_draw(std::uint32_t list, std::uint32_t set, std::int32_t mode) {
    return ui_lists::list_draw(mem, list, set, mode, false,
                               [this](std::int32_t k, std::int32_t count) { sprite_left_out(ui_lists::kListNote, k, count); });
}

std::int32_t UiSystems::list_result(std::uint32_t list) { return ui_lists::list_result(mem, list); }

// The call goes through the Simulation's routine table, so the menu that runs is whichever one is
// installed there. Only the Simulation and the form are passed on, not this view.
std::uint8_t UiSystems::pause_menu(std::uint8_t form) { return sim->routines.pause_menu(*sim, form); }




}  // namespace mr
