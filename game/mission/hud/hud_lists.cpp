// The HUD draw lists, the HUD stages of the tick and the unit markers (see hud_lists.hpp).
#include "game/mission/hud/hud_lists.hpp"

#include "game/frontend/route_view.hpp"
#include "game/frontend/ui_packets.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/world.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/units/fire_check.hpp"
#include "game/mission/units/unit_fields.hpp"

#include <cmath>

namespace mr {

namespace {

namespace he = hud_list_ee;
constexpr auto kHudWords = ui_packets::Words::kSigned;
using he::kHudLayer;
using he::kHudPriority;
using he::kKindPacket;
using he::kKindSprite;
constexpr std::uint32_t kHudJointScreen = 32;  // s32 x, y of a joint's projected point; depth at +44
constexpr std::uint32_t kHudJointDepth = 44;

// The product is formed in 32 bits and then cut to s16, so the pixel range that survives is -2048
// to 2047: 2047 gives 32752, while 2048 would wrap to -32768.
std::int16_t hud_sixteenths(std::int32_t pixels) { return static_cast<std::int16_t>(pixels * 16); }

// Whether a list has room for one more primitive this frame; counting the one added.
bool hud_list_has_room(UiSystems& ui, std::uint32_t count, std::int32_t limit) {
    // This only tests. The caller writes its primitive and then calls hud_list_count_one, so a
    // refused primitive leaves the count as it was. With a limit of 4, a count of 3 passes and 4
    // is refused.
    return static_cast<std::int32_t>(ui.mem.read32(count)) < limit;
}
void hud_list_count_one(UiSystems& ui, std::uint32_t count) { ui.mem.write32(count, ui.mem.read32(count) + 1); }

// Both marker passes below depend on this test, and lock_on_display applies the same range 2 to 5.
bool hud_camera_mode(std::int16_t mode) { return mode >= 2 && mode <= 5; }
std::int16_t hud_camera_word(UiSystems& ui) { return static_cast<std::int16_t>(ui.mem.read16(draw_ee::kCameraMode)); }

// The field is read as 64 bits, so bit numbers above 31 reach into the second 32-bit half of the
// flags.
bool hud_unit_flag(const UnitRecord& u, std::size_t field, unsigned bit) { return ((u.get<std::uint64_t>(field) >> bit) & 1) != 0; }

// The marker pulse as an alpha: 64..192 and back.
std::uint8_t marker_pulse_alpha(std::int32_t phase) {
    // The falling half relies on the cast to eight bits: phase 129 gives -65, stored as 191, and
    // phase 255 gives -191, stored as 65. The curve therefore meets 192 at phase 128 and 64 at
    // phase 0 without a jump.
    return static_cast<std::uint8_t>(phase <= 128 ? phase + 64 : 64 - phase);
}

// The unit shown in marker slot i, or -1 for an empty slot or one past the units.
std::int32_t marker_slot_unit(UiSystems& ui, std::uint32_t slots, std::uint32_t i) {
    // The owner is tested as an unsigned halfword: bit 15 marks an empty slot, and the bound on
    // unit_count keeps a leftover index from reaching unit_at.
    const std::uint16_t u = ui.mem.read16(slots + draw_ee::kModelInstanceBytes * i + draw_ee::kInstanceOwner);
    if ((u & 0x8000) != 0 || static_cast<std::int32_t>(u) >= ui.world->unit_count) return -1;
    return u;
}

}  // namespace

// The caller must have checked that the unit's body instance is not 0, because the bone array is
// read through it here. Both marker passes do so before they call.
HudProjected hud_project_unit(UiSystems& ui, const UnitRecord& u) {
    const std::uint32_t instance = u.u32(unit_field::kBodyInstance);
    // The type row leads to the joint in two hops: the word at row + 8 is a pointer, and the word
    // 8 bytes into what it points at is the joint index. That index then selects an entry of the
    // body instance's own bone array.
    const std::uint32_t row = ui.sim->ee_table_address(0) + sim_ee::kUnitTypeSize * static_cast<std::uint32_t>(u.s16(unit_field::kType));
    const std::uint32_t joint_index = ui.mem.read32(ui.mem.read32(row + 8) + 8);
    const std::uint32_t joint = ui.mem.read32(instance + draw_ee::kInstanceBoneArray) + draw_ee::kInstanceBoneBytes * joint_index;
    HudProjected p;
    // The subtraction is signed so that a point left of or above the screen comes out negative.
    // The edge tests of both marker passes depend on that.
    p.x = static_cast<std::int32_t>(ui.mem.read32(joint + kHudJointScreen)) - static_cast<std::int32_t>(ui.mem.read32(kPrimOffsetX));
    p.y = static_cast<std::int32_t>(ui.mem.read32(joint + kHudJointScreen + 4)) - static_cast<std::int32_t>(ui.mem.read32(kPrimOffsetY));
    p.depth = static_cast<std::int32_t>(ui.mem.read32(joint + kHudJointDepth));
    return p;
}

// `pointer` is the address of a word that holds the packet's address, not the packet itself, hence
// the extra read. The count still holds last frame's total at this point, so it must be tested
// before it is cleared.
void hud_list_begin(UiSystems& ui, std::uint32_t pointer, std::uint32_t count, std::uint32_t prim) {
    if (ui.mem.read32(count) != 0) {
        const std::uint32_t k = ui.mem.read32(pointer);
        // The write position goes back to the start first, because the next line reads it as the
        // place to open the packet. Without this step the new primitives would follow last
        // frame's.
        ui.mem.write32(k + kPacketWrite, ui.mem.read32(k + kPacketStart));
        ui.mem.write32(k + kPacketWrite, ui.prim_packet_begin(k + kPacketOpenTag, ui.mem.read32(k + kPacketWrite), 0, prim, 1));
    }
    ui.mem.write32(count, 0);
}

void hud_list_end(UiSystems& ui, std::uint32_t pointer, std::uint32_t count, std::uint64_t register_list) {
    // This test pairs with the one in hud_list_begin: a list with nothing in it is neither closed
    // here nor reopened next frame, so its open tag stays valid for later primitives.
    if (static_cast<std::int32_t>(ui.mem.read32(count)) <= 0) return;
    const std::uint32_t k = ui.mem.read32(pointer);
    const std::uint32_t start = ui.mem.read32(k + kPacketStart);
    ui.mem.write32(k + kPacketWrite,
                   ui.prim_packet_end(start, ui.mem.read32(k + kPacketWrite), ui.mem.read32(k + kPacketOpenTag), register_list));
    // The tag is cleared after prim_packet_end has used it, which leaves the list closed until
    // hud_list_begin opens it again. The queue receives the packet's start address, not the
    // address of its control words.
    ui.mem.write32(k + kPacketOpenTag, 0);
    ui.draw_queue_add(start, kKindPacket, kHudLayer, kHudPriority);
}

void hud_line(UiSystems& ui, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t r,
              std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // The room test comes before any write, so the eleventh line of a frame changes neither the
    // packet nor the count.
    if (!hud_list_has_room(ui, he::kLineCount, he::kLineLimit)) return;
    ui.prim_packet_line(ui.mem.read32(he::kLines), hud_sixteenths(x0), hud_sixteenths(y0), hud_sixteenths(x1), hud_sixteenths(y1), r, g, b, a);
    hud_list_count_one(ui, he::kLineCount);
}

void hud_rect(UiSystems& ui, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t r,
              std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (!hud_list_has_room(ui, he::kRectCount, he::kRectLimit)) return;
    ui.prim_packet_rect(ui.mem.read32(he::kRects), hud_sixteenths(x0), hud_sixteenths(y0), hud_sixteenths(x1), hud_sixteenths(y1),
                        static_cast<std::uint32_t>(ui.ui_depth()), r, g, b, a);
    hud_list_count_one(ui, he::kRectCount);
}

void hud_triangle(UiSystems& ui, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                  std::int32_t y2, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // The limit also bounds the space used: four triangles of 32 bytes each add at most 128 bytes
    // between two restarts of the list.
    if (!hud_list_has_room(ui, he::kTriangleCount, he::kTriangleLimit)) return;
    const std::uint32_t k = ui.mem.read32(he::kTriangles);
    const std::uint32_t w = ui.mem.read32(k + kPacketWrite);
    const auto z = static_cast<std::uint32_t>(ui.ui_depth());
    // The triangle is written by hand as four 64-bit words, one colour and then three vertices.
    // This order has to agree with the register list kTriRegs that hud_packets_end passes when it
    // closes the packet.
    ui.mem.write64(w, ui_packets::colour_word(r, g, b, a));
    ui.mem.write64(w + 8, ui_packets::vertex_word(ui.mem, hud_sixteenths(x0), hud_sixteenths(y0), z, kHudWords));
    ui.mem.write64(w + 16, ui_packets::vertex_word(ui.mem, hud_sixteenths(x1), hud_sixteenths(y1), z, kHudWords));
    ui.mem.write64(w + 24, ui_packets::vertex_word(ui.mem, hud_sixteenths(x2), hud_sixteenths(y2), z, kHudWords));
    // The write position moves on by the 4 * 8 = 32 bytes just written. If it did not, the next
    // triangle would overwrite this one.
    ui.mem.write32(k + kPacketWrite, w + 32);
    hud_list_count_one(ui, he::kTriangleCount);
}

void unit_markers(UiSystems& ui) {
    const std::int16_t mode = hud_camera_word(ui);
    // Leaving here also leaves the phase untouched, so the pulse stands still while the mission or
    // camera is in another mode and resumes from the same value.
    if (ui.sim->mission_mode != 5 || !hud_camera_mode(mode)) return;
    World& world = *ui.world;
    // The phase moves by 5 for each unit of frame_delta and wraps at 256: 254 + 5 = 259 becomes 3.
    // One correction is enough as long as the step itself is below 256.
    std::int32_t phase = static_cast<std::int16_t>(ui.mem.read16(he::kMarkerPhase)) +
                         5 * static_cast<std::int32_t>(world.frame_delta);
    if (phase >= 256) phase -= 256;
    if (phase < 0) phase += 256;
    ui.mem.write16(he::kMarkerPhase, static_cast<std::uint16_t>(phase));

    // These packets go into the queue ahead of the marker sprites, with the same layer and
    // priority. wide_edge_markers hands out the last two of them as the start and end of its
    // hints.
    const std::uint32_t upload = ui.mem.read32(kEeHudUploadTable);
    ui.draw_queue_add(ui.mem.read32(upload + 112), kKindPacket, kHudLayer, kHudPriority);
    ui.draw_queue_add(ui.mem.read32(upload + 116), kKindPacket, kHudLayer, kHudPriority);
    ui.draw_queue_add(ui.mem.read32(ui.mem.read32(kEeHudGsState)), kKindPacket, kHudLayer, kHudPriority);

    const std::int32_t focused = world.focused_unit & 0x7FFF;
    const std::uint32_t slots = ui.ram->read32(draw_ee::kUnitModelTables[0]);
    const std::uint32_t sprites = ui.mem.read32(kEeHudSpriteTable);
    const std::int32_t width = static_cast<std::int32_t>(ui.mem.read32(kScreenWidth));
    const std::int32_t height = static_cast<std::int32_t>(ui.mem.read32(kScreenLines));
    for (std::uint32_t i = 0; i < 18; ++i) {
        const std::int32_t unit = marker_slot_unit(ui, slots, i);
        if (unit < 0) continue;
        // In mode 2 the focused unit's target is passed over. That is the one mode in which
        // lock_on_display queues its own reticle and marker.
        if (mode == 2 && unit == ui.unit_at(focused)->s16(unit_field::kTarget)) continue;
        const UnitRecord& u = *ui.unit_at(unit);
        // Bits 44 and 45 form a two-bit number. 1 picks the first sprite of the slot's pair and 2
        // the second; 0 and 3 draw nothing.
        const auto kind = static_cast<std::uint32_t>((u.get<std::uint64_t>(unit_field::kFlagsA) >> 44) & 3);
        if (kind != 1 && kind != 2) continue;
        // Each slot owns two sprite words, so slot 3 with kind 2 reads at 112 + 24 + 4 = 140 bytes
        // into the table.
        const std::uint32_t sprite = ui.mem.read32(sprites + he::kMarkerSprites + 8 * i + (kind == 2 ? 4 : 0));
        if (sprite == 0 || u.u32(unit_field::kBodyInstance) == 0) continue;

        // Drawn while the point, in pixels, lies within the screen widened by a quarter of the
        // sprite's size.
        const HudProjected p = hud_project_unit(ui, u);
        const std::int32_t a = ui.mem.read16(sprite + kSpriteWidth);
        const std::int32_t b = ui.mem.read16(sprite + kSpriteHeight);
        // The shift rounds down, so a point just left of the screen becomes pixel -1 and not 0.
        // For a sprite 32 wide on a screen 640 wide, the accepted pixels run from -8 to 647.
        const std::int32_t px = p.x >> 4, py = p.y >> 4;
        const bool inside = -a / 4 <= px && -b / 4 <= py && px <= width - 1 + (a / 2 - a / 4) &&
                            py <= height - 1 + (b / 2 - b / 4);
        if (!inside) continue;

        // The level is how well the focused unit detects this one, and it picks the colour; the
        // pulse affects the alpha alone. lock_display.cpp uses the same three colours.
        const std::int32_t level = ui.detection_level(focused, unit);
        const std::uint8_t alpha = marker_pulse_alpha(phase);
        if (level == 1)
            ui.sprite_rgba(sprite, 221, 221, 0, alpha);
        else if (level == 2)
            ui.sprite_rgba(sprite, 237, 17, 47, alpha);
        else
            ui.sprite_rgba(sprite, 0, 102, 182, alpha);
        // The position is passed in 1/16 pixel, as projected; the pixel values above serve the
        // visibility test alone.
        ui.sprite_pos(sprite, static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y));
        ui.sprite_scale(sprite, 0.5f, 0.5f);
        ui.sprite_origin_center(sprite);
        ui.draw_queue_add(sprite, kKindSprite, kHudLayer, kHudPriority);
    }
}

Simulation::WideHints wide_edge_markers(UiSystems& ui, std::int32_t k) {
    Simulation::WideHints hints;
    const std::uint32_t table = ui.mem.read32(kEeHudSpriteTable);
    if (k <= 0 || ui.sim->mission_mode != 5 || table == 0) return hints;
    // The two side sprites are paired with a shift of k pixels in 1/16 units, so k = 100 gives
    // -1600 and 1600. They are gathered before the camera test, so they are present even when no
    // edge marker can be.
    for (const auto& [field, shift] : {std::pair{he::kSideLeft, -16 * k}, std::pair{he::kSideRight, 16 * k}}) {
        const std::uint32_t sprite = ui.mem.read32(table + field);
        if (sprite != 0) hints.pairs.emplace_back(sprite, shift);
    }
    World& world = *ui.world;
    const std::int16_t mode = hud_camera_word(ui);
    const std::int32_t focused = world.focused_unit & 0x7FFF;
    // The index is checked against both the unit count and the size of the container before
    // unit_at is used on it.
    const bool focus_valid = focused < world.unit_count && static_cast<std::size_t>(focused) < world.units.size();
    if (hud_camera_mode(mode) && focus_valid) {
        const UnitRecord& f = *ui.unit_at(focused);
        const std::int16_t group = f.s16(unit_field::kGroup);
        // Bits 48 and 49 are the pair that makes lock_on_display show its notice in mode 2 instead
        // of the reticle.
        const bool hidden = hud_unit_flag(f, unit_field::kFlagsA, 46) || hud_unit_flag(f, unit_field::kFlagsA, 48) ||
                            hud_unit_flag(f, unit_field::kFlagsA, 49);
        if (!hidden && group >= 0 && group < world.group_count) {
            EeFpuScope fpu;
            const float range = ui.group_record(group)->f32(group_field::kLockRange);
            const float depth_limit = ui.mem.read_float(route_view_ee::kDepthNear);
            // The phase is read and not advanced here, so edge markers have the same alpha as
            // those unit_markers drew this tick.
            const std::uint8_t alpha = marker_pulse_alpha(static_cast<std::int16_t>(ui.mem.read16(he::kMarkerPhase)));
            const std::uint32_t slots = ui.ram->read32(draw_ee::kUnitModelTables[0]);
            const std::int32_t width = static_cast<std::int32_t>(ui.mem.read32(kScreenWidth));
            const std::int32_t height = static_cast<std::int32_t>(ui.mem.read32(kScreenLines));
            for (std::uint32_t i = 0; i < 18; ++i) {
                const std::int32_t unit = marker_slot_unit(ui, slots, i);
                if (unit < 0 || unit == focused) continue;
                if (mode == 2 && unit == f.s16(unit_field::kTarget)) continue;
                const UnitRecord& u = *ui.unit_at(unit);
                const std::int16_t state = u.s16(unit_field::kState);
                // The marker bits 44 and 45 are not consulted here; the unit is judged from its
                // own state. It must be alive, have a body and belong to another side than the
                // focused unit, along with the flag conditions.
                const bool qualifies = !hud_unit_flag(u, unit_field::kFlagsA, 41) && state > 0 && state != 52 &&
                                       u.u32(unit_field::kBodyInstance) != 0 &&
                                       u.u32(unit_field::kSideId) != f.u32(unit_field::kSideId) &&
                                       hud_unit_flag(u, unit_field::kFlagsB, 9) && !hud_unit_flag(u, unit_field::kFlagsA, 46) &&
                                       u.s8(unit_field::kHitPoints) > 0;
                if (!qualifies) continue;
                const HudProjected p = hud_project_unit(ui, u);
                const std::int32_t px = p.x >> 4;
                // Only the added strips count. With k = 100 and a width of 640 they are pixels
                // -100 to -1 and 640 to 739.
                const bool edge = (-k <= px && p.x < 0) || (width <= px && px < width + k);
                // The depth test is written as a negated greater-than so that an unordered
                // comparison also rejects the unit.
                if (!(eefp::cvtsi2ss(p.depth) > depth_limit) || p.y < 0 || (p.y >> 4) >= height || !edge) continue;
                const float dx = ee_sub(u.f32(unit_field::kX), f.f32(unit_field::kX));
                const float dy = ee_sub(u.f32(unit_field::kY), f.f32(unit_field::kY));
                const float dz = ee_sub(u.f32(unit_field::kZ), f.f32(unit_field::kZ));
                const float distance = eefp::sqrtss(
                    ee_add(ee_add(eefp::mulss(dx, dx), eefp::mulss(dy, dy)), eefp::mulss(dz, dz)));
                // The second sprite of the pair is used when the unit is within the group's lock
                // range, the first when it is beyond. A distance equal to the range counts as
                // within.
                const std::uint32_t sprite = ui.mem.read32(table + he::kMarkerSprites + 8 * i + (distance <= range ? 4 : 0));
                if (sprite == 0) continue;
                const std::int32_t level = ui.detection_level(focused, unit);
                // The colour is packed with red in the lowest byte: 0x2F11ED is red 237, green 17,
                // blue 47. With alpha 64 on top the word becomes 0x402F11ED.
                const std::uint32_t colour = level == 1 ? 0x00DDDDu : level == 2 ? 0x2F11EDu : 0xB66600u;
                hints.items.push_back({sprite, static_cast<std::int16_t>(p.x), static_cast<std::int16_t>(p.y),
                                       std::uint32_t{alpha} << 24 | colour});
            }
        }
    }
    // Both addresses are filled in even when no marker was found; the early return above leaves
    // them at their defaults.
    hints.start = ui.mem.read32(ui.mem.read32(kEeHudUploadTable) + 116);
    hints.end = ui.mem.read32(ui.mem.read32(kEeHudGsState));
    return hints;
}

// Call this before anything draws into the lists in a tick. The UiSystems built here is just a
// view: the counts and packet positions live in the simulation's memory and carry over to the
// other stages.
void hud_packets_begin(Simulation& sim) {
    UiSystems ui(sim);
    hud_list_begin(ui, he::kLines, he::kLineCount, ui_packets::kPrimLine);
    hud_list_begin(ui, he::kRects, he::kRectCount, ui_packets::kPrimRect);
    hud_list_begin(ui, he::kTriangles, he::kTriangleCount, ui_packets::kPrimTriangle);
}

// Call this after the last hud_line, hud_rect or hud_triangle of the tick. The lists are queued in
// the order lines, rectangles, triangles.
void hud_packets_end(Simulation& sim) {
    UiSystems ui(sim);
    hud_list_end(ui, he::kLines, he::kLineCount, ui_packets::kLineRegs);
    hud_list_end(ui, he::kRects, he::kRectCount, ui_packets::kRectRegs);
    hud_list_end(ui, he::kTriangles, he::kTriangleCount, ui_packets::kTriRegs);
}

void hud_markers(Simulation& sim) {
    UiSystems ui(sim);
    // unit_markers has to run first because it advances the phase that wide_edge_markers reads.
    unit_markers(ui);
    if (sim.widescreen_margin > 0) {
        sim.wide_hints = wide_edge_markers(ui, sim.widescreen_margin);
        // The tick is stamped after the assignment, which replaces the whole structure. With no
        // margin the old hints stay in place with their old tick.
        sim.wide_hints.tick = sim.tick_counter();
    }
}

void lock_stage(Simulation& sim) {
    UiSystems ui(sim);
    lock_on_display(ui);
}

}  // namespace mr
