// Unit markers on the ROUTE SETUP map: the units of the unit table stand as models around the map
// origin, each of a non-zero kind with a ring of vertical lines that turns and breathes, and at the
// top zoom level a blinking sprite.
#include "game/frontend/ee_ram_view.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/ee_ram_view.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/map_window.hpp"
#include "game/frontend/route_map_words.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/simulation.hpp"

#include <algorithm>

namespace mr {

namespace {

namespace um = route_ee::unit_marks;
namespace ue = route_ee::unit_entry;

namespace mi = route_ee::marker_instance;

// Shared by everything route_map_unit_marks queues for the sprites; the ring packet goes through
// queue_map_packet with priority 0 instead.
constexpr std::uint16_t kUnitMarksPriority = 50;
// The ring packet's state: TEST_1 and ZBUF_1 data words in its state block.
constexpr std::uint32_t kStateTest = 96, kStateZBuf = 112;

std::uint32_t unit_at(std::uint32_t i) { return map_window_ee::kContacts + map_window_ee::kContactSize * i; }

// The units the block's arrays hold: the count at +0x290, at most 32.
std::uint32_t unit_count(EeView ee, std::uint32_t block) {
    // Read as signed, so 0xFFFF counts as -1 and gives no units rather than 32.
    const std::int32_t n = static_cast<std::int16_t>(ee.read16(block + um::kCount));
    return static_cast<std::uint32_t>(std::clamp<std::int32_t>(n, 0, um::kUnits));
}

// The ring turns by its step each frame, wrapped between its bounds.
float turn_ring(EeView ee) {
    // The step may have either sign, hence the test of both bounds. At most one wrap is applied
    // per call, and the stored result is shared by all units, so this should run once per frame.
    float r = ee_sub(ee.read_float(route_ee::kRingRotation), ee.read_float(route_ee::kRingRotationStep));
    if (r >= ee.read_float(route_ee::kRingRotationHigh))
        r = ee_sub(r, ee.read_float(route_ee::kRingRotationDown));
    else if (r < ee.read_float(route_ee::kRingRotationLow))
        r = ee_add(r, ee.read_float(route_ee::kRingRotationUp));
    ee.write_float(route_ee::kRingRotation, r);
    return r;
}

// The ring's blink level moves by its step between 0 and 255, reflected at either end.
std::uint8_t ring_blink(EeView ee) {
    auto level = static_cast<std::int16_t>(ee.read16(route_ee::kRingBlinkLevel));
    auto step = static_cast<std::int16_t>(ee.read16(route_ee::kRingBlinkStep));
    level = static_cast<std::int16_t>(level + step);
    if (step > 0 && level > 255) {
        // Level 250 with step 10 reaches 260 and is reflected to 250 with step -10; level 4 with
        // step -10 reaches -6 and becomes 6 with step 10. The overshoot is kept rather than cut
        // off.
        level = static_cast<std::int16_t>(510 - level);
        step = static_cast<std::int16_t>(-step);
    } else if (step < 0 && level < 0) {
        level = static_cast<std::int16_t>(-level);
        step = static_cast<std::int16_t>(-step);
    }
    ee.write16(route_ee::kRingBlinkLevel, static_cast<std::uint16_t>(level));
    ee.write16(route_ee::kRingBlinkStep, static_cast<std::uint16_t>(step));
    return static_cast<std::uint8_t>(level);
}

}  // namespace

// Has to run before route_map_unit_marks with the same parity, since it fills the screen positions
// and the ring packet used there. Parity is an unmasked index here, so the caller must keep it
// within the block's packets.
void FrontEnd::route_map_units(std::uint32_t block, std::uint32_t map, std::uint8_t parity, std::uint8_t near) const {
    if (block == 0 || map == 0) return;
    const EeFpuScope fpu;
    const std::uint32_t packet = ee.read32(block + um::kPackets + 4u * parity);
    ee.write32(packet + kPacketWrite, ee.read32(packet + kPacketStart));
    prim_packet_begin(*boot, packet, 0x49, true);
    const std::uint32_t state = ee.read32(packet + kPacketStart);
    ee.write64(state + kStateTest, near != 0 ? 0x3000D : 0x30003);
    ee.write64(state + kStateZBuf, static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(
                                       ee.read32(kZBufferFormat)))) << 24 | 0x10000008Cull);

    // Advanced once ahead of the loop, so all rings turn and blink together, even in frames where
    // no unit is present.
    const float turn = turn_ring(ee);
    const std::uint8_t level = ring_blink(ee);
    const float cx = ee.read_float(map + 0x0), cz = ee.read_float(map + 0x4);
    const std::uint32_t instances = ee.read32(block + um::kInstances);
    const std::uint32_t matrices = ee.read32(route_view_ee::kMatrices);
    const std::uint32_t count = unit_count(ee, block);
    Simulation* sim = nullptr;

    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t e = unit_at(i);
        // Cleared first, so that an empty entry or a unit off the placed tiles is not drawn from
        // the flag of an earlier frame.
        ee.write16(block + um::kShown + 2 * i, 0);
        const auto ux = static_cast<std::int16_t>(ee.read16(e + ue::kX));
        const auto uz = static_cast<std::int16_t>(ee.read16(e + ue::kZ));
        if (ux == -1) continue;
        const std::uint8_t kind = ee.read8(e + ue::kKind);
        const std::uint32_t inst = instances + mi::kSize * i;
        // Unit coordinates count half cells of 5 world units, and a cell is 10 wide: ux 7 stands
        // at 35 in cell 3, ux 6 at 30 in the same cell.
        const std::int32_t cell_x = ux / 2, cell_z = uz / 2;
        if (map_tile_placed(map, cell_x, cell_z)) {
            const std::uint32_t variant = 4u * ee.read8(e + ue::kVariant);
            // Kinds 1 and 2 take their model from one table, 3 and 4 from the other. Other kinds,
            // 0 included, keep the instance as it was set up before but are still shown.
            if (kind == 1 || kind == 2) map_marker_setup(inst, ee.read32(block + um::kSourcesLight + variant));
            if (kind == 3 || kind == 4) map_marker_setup(inst, ee.read32(block + um::kSourcesHeavy + variant));
            ee.write16(block + um::kShown + 2 * i, 1);
        }
        // Fetched for the first unit present, so an empty unit table does not need a running game.
        if (sim == nullptr) sim = require_game("FrontEnd::route_map_units").map_view().simulation.get();
        const float x = ee_sub(static_cast<float>(5 * ux), cx), z = ee_sub(static_cast<float>(5 * uz), cz);
        // The ground is probed at the centre of the cell, not at the unit, so units in the same
        // cell stand at the same height.
        const float y = ee_add(sim->probe_ground_height(ee_add(static_cast<float>(10 * cell_x), 5.0f),
                                                        ee_add(static_cast<float>(10 * cell_z), 5.0f)),
                               -1.0f);
        // Placed even when the tile is not, because the ring below is drawn from this position
        // whether or not the model is shown.
        ee.write_float(inst + mi::kX, x);
        ee.write_float(inst + mi::kY, y);
        ee.write_float(inst + mi::kZ, z);
        ee.write_float(inst + mi::kHeading, ee_neg(turn));
        if (kind == 0) continue;

        // The ring: its radius breathes through 0 .. size, three segments per unit of diameter.
        const std::uint8_t size = ee.read8(e + ue::kRingSize);
        // The phase runs to size + 1 while the radius stops at size, so the ring rests at full
        // width for the last unit of phase. With size 4, phase 4.6 gives radius 4, and at 5 it
        // starts again from 0.
        const float whole = static_cast<float>(size + 1);
        float phase = ee_add(ee.read_float(block + um::kPhases + 4 * i), ee.read_float(route_ee::kRingPhaseStep));
        if (phase >= whole)
            phase = ee_sub(phase, whole);
        else if (phase < 0.0f)
            phase = ee_add(phase, whole);
        ee.write_float(block + um::kPhases + 4 * i, phase);
        const float radius = std::clamp(phase, 0.0f, static_cast<float>(size));
        // A radius of 2.5 gives 15 segments; a radius of 0 gives none, and the ring is left out
        // for that frame.
        const std::int32_t segments = f2i_sat(3.0f * ee_add(radius, radius));
        // Green follows the blink level for kinds 1 and 2, which fade between white and red; for
        // the others it stays at 255, and they fade between white and yellow.
        const std::uint8_t green = kind == 1 || kind == 2 ? level : 255;
        const auto line = [&](const MapPoint& a, const MapPoint& b) { draw_map_line(packet, a, b, 255, green, level, 128, matrices); };
        const float arc = segments > 0 ? ee_div(ee.read_float(route_ee::kRingTurn), static_cast<float>(segments)) : 0.0f;
        MapPoint first_high, first_low, high, low;
        for (std::int32_t k = 0; k < segments; ++k) {
            const float theta = ee_add(turn, arc * static_cast<float>(k));
            // The radius counts cells, so 2.5 reaches 25 world units.
            const float reach = 10.0f * radius;
            const MapPoint h{ee_add(x, reach * ee_cosf(theta)), y, ee_add(z, reach * ee_sinf(theta))};
            const MapPoint l{h.x, ee_sub(y, 20.0f), h.z};
            line(h, l);
            if (k == 0) {
                first_high = h, first_low = l;
            } else {
                // From the second step on, both ends are joined to those of the step before; the
                // first step has nothing to join to yet.
                line(low, l);
                line(high, h);
            }
            high = h, low = l;
        }
        // Closes the ring from the last step to the first. Without segments these points were
        // never set.
        if (segments > 0) {
            line(first_low, low);
            line(first_high, high);
        }
    }
    prim_packet_end(*boot, packet, 0x4141);

    const std::uint32_t positions = block + um::kPositions + um::kPositionsStride * parity;
    for (std::uint32_t i = 0; i < um::kUnits; ++i) {
        // The whole table is reset, not just the first count entries, because route_map_unit_marks
        // goes through all of it and would otherwise find positions of units that are gone.
        ee.write16(positions + 4 * i, static_cast<std::uint16_t>(route_ee::kNoPosition));
        ee.write16(positions + 4 * i + 2, static_cast<std::uint16_t>(route_ee::kNoPosition));
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (ee.read16(block + um::kShown + 2 * i) == 0) continue;
        const std::uint32_t inst = instances + mi::kSize * i;
        map_draw_item(inst);
        std::int32_t sx = 0, sy = 0, depth = 0;
        const MapPoint at{ee.read_float(inst + mi::kX), ee.read_float(inst + mi::kY), ee.read_float(inst + mi::kZ)};
        // The model is drawn before this test, so only the sprite position depends on it. The
        // projection comes first in the condition because it also fills sx and sy.
        if (map_point_offscreen(at, sx, sy, depth) || ee.read8(unit_at(i) + ue::kKind) == 0) continue;
        ee.write16(positions + 4 * i, static_cast<std::uint16_t>(sx));
        ee.write16(positions + 4 * i + 2, static_cast<std::uint16_t>(sy));
    }
}

void FrontEnd::route_map_unit_marks(std::uint32_t block, std::uint8_t parity, std::uint8_t zoom_shown) const {
    constexpr std::uint8_t kTopZoom = 2, kGrey = 128;
    if (zoom_shown == kTopZoom && transition_state(0) == 0) {
        // The blink level moves only in frames that show the sprites and stands still at other
        // zoom levels or during a transition.
        const std::uint8_t level = map_sprite_blink(ee, route_ee::kUnitBlinkLevel, route_ee::kUnitBlinkStep);
        draw_queue_add(ee.read32(ee.read32(block + um::kPacketRecord)), kDrawPackets, 1, kUnitMarksPriority);
        const std::uint32_t positions = block + um::kPositions + um::kPositionsStride * parity;
        for (std::uint32_t i = 0; i < um::kUnits; ++i) {
            const auto px = static_cast<std::int16_t>(ee.read16(positions + 4 * i));
            const auto py = static_cast<std::int16_t>(ee.read16(positions + 4 * i + 2));
            // Testing x is enough, as both halves of a position are written together.
            if (px == route_ee::kNoPosition) continue;
            const std::uint32_t sprite = ee.read32(block + um::kSprites + 4 * i);
            for (std::uint32_t c = 0; c < 3; ++c) ee.write8(sprite + kSpriteColour + c, kGrey);
            ee.write8(sprite + kSpriteAlpha, level);
            // Whole pixels, rounded to the nearest.
            ee.write16(sprite + kSpriteX, static_cast<std::uint16_t>((px + 8) & 0xFFF0));
            // In sixteenths of a pixel, 1239 becomes 1232, pixel 77, and 1240 becomes 1248, pixel
            // 78.
            ee.write16(sprite + kSpriteY, static_cast<std::uint16_t>((py + 8) & 0xFFF0));
            const std::uint32_t set = ee.read32(block + um::kKindSets + 4u * ee.read8(unit_at(i) + ue::kKind));
            draw_queue_add(ee.read32(set + 4), kDrawPackets, 1, kUnitMarksPriority);
            draw_queue_add(sprite, kDrawSprite, 1, kUnitMarksPriority);
        }
    }
    const std::uint32_t packet = ee.read32(block + um::kPackets + 4u * parity);
    // The rings do not depend on the zoom level. Their packet is queued only when its write
    // pointer has moved away from the start.
    if (ee.read32(packet + kPacketWrite) != ee.read32(packet + kPacketStart)) queue_map_packet(packet);
}

}  // namespace mr
