// The overview map's marks and circles and the radar (see overview_radar.hpp).
#include "game/mission/hud/overview_radar.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_work_area.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/hud_build.hpp"
#include "game/mission/hud/map_window.hpp"
#include "game/mission/hud/squad_panel.hpp"

#include <algorithm>
#include <array>

namespace mr {

namespace overview_detail {

// The marks, the rings and the radar all queue at this one priority.
constexpr std::uint16_t kOverviewPriority = 0x8000;
// Twenty points put the corners of a ring 18 degrees apart.
constexpr std::int32_t kRingPoints = 20;
// Size of the fixed coordinate arrays in ring_lines, and therefore its limit on points.
constexpr std::int32_t kMostRingPoints = 64;

float screen_margin_x(UiSystems& ui) {
    // The margin is stored as a signed integer word, so it is converted by value and not read as a
    // float.
    return static_cast<float>(static_cast<std::int32_t>(ui.mem.read32(kScreenMarginX)));
}
float screen_margin_y(UiSystems& ui) {
    return static_cast<float>(static_cast<std::int32_t>(ui.mem.read32(kScreenMarginY)));
}
// Converts to the packets' coordinates with 4 fractional bits: 10.5 becomes 168.
std::int16_t sixteenths(float v) { return static_cast<std::int16_t>(f2i_fixed4(v)); }
// The mark colours by group: the three player squads, the other friendly groups, the enemies.
std::array<std::uint8_t, 3> mark_colour(std::int32_t g) {
    switch (g) {
        case 0:
            return {11, 70, 255};
        case 1:
            return {243, 21, 48};
        case 2:
            return {21, 254, 11};
        default:
            return g <= 7 ? std::array<std::uint8_t, 3>{255, 255, 0}
                          : std::array<std::uint8_t, 3>{182, 69, 204};
    }
}
// One line into a PrimPacket at its write position, at depth -1.
void packet_line(UiSystems& ui, std::uint32_t packet, std::int16_t x0, std::int16_t y0, std::int16_t x1,
                 std::int16_t y1, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // The word at packet + 4 is the write position. put_line returns the position after the line,
    // and storing it lets the next line follow on, so the packet must have been opened first.
    const std::uint32_t at = ui.mem.read32(packet + 4);
    ui.mem.write32(packet + 4, ui.put_line(at, x0, y0, x1, y1, 0xFFFFFFFFu, r, g, b, a));
}

}  // namespace overview_detail

namespace ovd = overview_detail;

float overview_tile_scale(UiSystems& ui) {
    // The longer side decides, so a map that is not square still fits: 256 by 128 gives 16 / 256 =
    // 0.0625.
    const std::int16_t w = ui.world->terrain.width, d = ui.world->terrain.depth;
    return ee_div(16.0f, static_cast<float>(w > d ? w : d));
}

float UiSystems::overview_y_offset(float scale) {
    const float factor = mem.read_float(overview_ee::kOffsetFactor);
    // The offset grows with the scale as long as the stored factor is below the limit; otherwise
    // it is a fixed 160.
    return factor < mem.read_float(overview_ee::kOffsetLimit) ? eefp::mulss(factor, scale) : 160.0f;
}

// Places one mark per living unit, for the overview map or, with radar nonzero, for the radar. The
// two modes differ in their vertical origin and in the sprites they use.
void unit_marks(UiSystems& ui, float a, float ox, float oy, std::uint32_t set, std::uint8_t radar) {
    const float yo = radar != 0 ? 160.0f : ui.overview_y_offset(a);
    const auto units = static_cast<std::int32_t>(static_cast<std::uint16_t>(ui.world->unit_count));
    const std::int32_t groups = ui.world->group_count;
    const std::int32_t s = static_cast<std::int16_t>(ui.mem.read16(ee_sound::kSelectedSquad));
    std::int32_t counter = 0;
    // Groups are walked backwards from the selected squad, which therefore comes last. With 12
    // groups and squad 1 selected the order is 0, 11, 10 and so on down to 1.
    for (std::int32_t k = groups - 1; k >= 0; --k) {
        std::int32_t g = (k + s) % groups;
        // The remainder is negative when s is below zero, so it is brought back into the range of
        // group numbers.
        if (g < 0) g += groups;
        for (std::int32_t m = 0; m < 3; ++m) {
            float x = 0, z = 0, heading = 0;
            std::int32_t v = ui.unit_icon(&x, &z, &heading, g, m, 3);
            // Player units are marked while they have health, even where the icon query hides them.
            if (g < 3) v = health_percent(ui, g, m);
            if (v == 0 || counter >= units) continue;
            // With x 500, scale 0.5, origin 100 and margin 8 the mark lands at 50 * 0.5 + 100 - 8
            // = 117.
            const float px = ee_sub(ee_add(eefp::mulss(ee_div(x, 10.0f), a), ox), ovd::screen_margin_x(ui));
            std::int32_t q = 0;
            float py0 = oy;
            if (radar == 0) {
                // Map marks take consecutive sprites from 2 * units + 4 on, so 30 units start at
                // sprite 64. The test of counter against units above bounds this range.
                q = counter++ + 2 * units + 4;
                py0 = ee_add(yo, oy);
            } else {
                // On the radar, groups 0 to 7 have fixed sprites 12 to 35 (group 7, member 2 gives
                // 21 + 2 + 12), while the enemies are packed from 36 on. The counter advances for
                // the enemies alone here.
                q = g <= 7 ? 3 * g + m + 12 : 36 + counter++;
            }
            // z is subtracted because it grows up the map while screen y grows downwards.
            const float py = ee_sub(ee_sub(py0, eefp::mulss(ee_div(z, 10.0f), a)), ovd::screen_margin_y(ui));
            ui.sprite_move_f(set, q, px, py);
            const auto c = ovd::mark_colour(g);
            ui.set_sprite_rgba(set, q, c[0], c[1], c[2], 128);
            ui.sprite_queue(set, q, ovd::kOverviewPriority);
        }
    }
}

void overview_range_rings(UiSystems& ui) {
    const float c = overview_tile_scale(ui);
    const std::uint32_t picture = hud_map_ee::kOverviewPicture;
    const auto width = static_cast<float>(ui.mem.read16(picture + kSpriteWidth));
    const auto height = static_cast<float>(ui.mem.read16(picture + kSpriteHeight));
    // Half the scale turns the picture's full width and height into half its drawn size, which is
    // the distance from its centre to an edge.
    const float half = eefp::mulss(c, 0.5f);
    // The stored position has 4 fractional bits, which the shift drops. Taking off half the drawn
    // width gives the left edge, from which x is measured.
    const float mx =
        ee_sub(static_cast<float>(static_cast<std::int16_t>(ui.mem.read16(picture + kSpriteX)) >> 4),
               eefp::mulss(width, half));
    const auto my = static_cast<float>(static_cast<std::int16_t>(ui.mem.read16(picture + kSpriteY)) >> 4);
    const std::uint32_t frame_set = ui.mem.read32(hud_build_ee::kFrameSet);
    // The frame is queued before the test below, so it stays on screen when the rings are left
    // out.
    ui.sprite_set_queue(frame_set, ovd::kOverviewPriority, 1);
    ui.sprite_queue(frame_set, 0, ovd::kOverviewPriority);
    const std::int32_t entry =
        static_cast<std::int16_t>(ui.mem.read16(ui.mem.read32(msgee::kRadioScene) + msgwa::kCurrent));
    // No rings once the mission phase is above 0, while the message kind asked for is 2, or when
    // the low 7 bits of the focused unit are 9 or more.
    if (ui.sim->mission_phase() > 0 || ui.sim->radio_message_kind(entry + 1) == 2 ||
        (ui.world->focused_unit & 0x7F) >= 9)
        return;
    float x = 0, z = 0;
    ui.focused_unit_icon(&x, &z, nullptr, 3);
    const float cx = ee_add(eefp::mulss(ee_div(x, 10.0f), c), mx);
    const float cy = ee_sub(ee_sub(ee_add(ui.overview_y_offset(c), my), eefp::mulss(height, half)),
                            eefp::mulss(ee_div(z, 10.0f), c));
    const std::uint32_t packet = ui.mem.read32(hud_build_ee::kSmallPacket);
    ui.line_packet_open(packet);
    // A higher zoom shows less ground, so the reach is divided by it: a radius of 90 and a half
    // scale of 0.05 give 5, and zoom 0.5 makes a ring of 10.
    const float reach = eefp::mulss(ee_add(ui.mem.read_float(hud_map_ee::kRadius), 10.0f), half);
    const std::int32_t s = static_cast<std::int16_t>(ui.mem.read16(ee_sound::kSelectedSquad));
    // In mode 1 the selected squad gets a second, bluish ring for the automatic zoom, beneath the
    // grey one in packet order.
    if (ui.mem.read8(hud_map_ee::kZoomModes + static_cast<std::uint32_t>(s)) == 1)
        ui.ring_lines(packet, cx, cy, ee_div(reach, ui.mem.read_float(hud_map_ee::kAutoZoom)),
                      ovd::kRingPoints, 128, 128, 255, 128);
    ui.ring_lines(packet, cx, cy, ee_div(reach, ui.mem.read_float(hud_map_ee::kZoom)), ovd::kRingPoints,
                  128, 128, 128, 128);
    ui.line_packet_close(packet);
    ui.draw_queue_add(ui.mem.read32(packet), 2, 1, ovd::kOverviewPriority);
}

void UiSystems::ring_lines(std::uint32_t packet, float cx, float cy, float radius, std::int32_t points,
                           std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // Zero points would divide by zero in the angle step and leave no last point to close the ring
    // from.
    if (points == 0) return;
    // At most 64 points; the angle step still divides the whole turn by the count asked for.
    const std::int32_t count = std::min(points, ovd::kMostRingPoints);
    std::array<std::int16_t, ovd::kMostRingPoints> xs{}, ys{};
    // Separate x and y factors carry the global screen scale, so the ring may be an ellipse in
    // screen coordinates.
    const float fx = eefp::mulss(mem.read_float(kGlobalScaleX), radius);
    const float fy = eefp::mulss(mem.read_float(kGlobalScaleY), radius);
    for (std::int32_t i = 0; i < count; ++i) {
        // Whole degrees index the circle tables of 4-byte floats. Twenty points give 0, 18, 36 up
        // to 342.
        const auto d = static_cast<std::uint32_t>(i * 360 / points);
        xs[static_cast<std::size_t>(i)] =
            ovd::sixteenths(ee_add(cx, eefp::mulss(fx, ram->read_float(overview_ee::kCircleX + 4 * d))));
        ys[static_cast<std::size_t>(i)] =
            ovd::sixteenths(ee_add(cy, eefp::mulss(fy, ram->read_float(overview_ee::kCircleY + 4 * d))));
    }
    for (std::size_t i = 1; i < static_cast<std::size_t>(count); ++i)
        ovd::packet_line(*this, packet, xs[i - 1], ys[i - 1], xs[i], ys[i], r, g, b, a);
    const auto last = static_cast<std::size_t>(count - 1);
    // Joins the last point to the first; the loop above leaves that gap open.
    ovd::packet_line(*this, packet, xs[last], ys[last], xs[0], ys[0], r, g, b, a);
}

void UiSystems::radar() {
    namespace ov = overview_ee;
    // The record's address is zero when there is no radar, and then nothing is drawn.
    const std::uint32_t record = mem.read32(ov::kRadar);
    if (record == 0) return;
    const auto packet_at = [this, record](std::uint32_t field) { return mem.read32(record + field); };
    // This entry and the last one need a further read to reach their packet, whereas packets A and
    // B are queued straight from the record.
    draw_queue_add(mem.read32(packet_at(ov::kRadarFirst)), 2, 1, ovd::kOverviewPriority);
    draw_queue_add(packet_at(ov::kRadarPacketA), 2, 1, ovd::kOverviewPriority);
    const std::uint32_t background = packet_at(ov::kRadarBackground), marks = packet_at(ov::kRadarMarks);
    sprite_set_queue(background, ovd::kOverviewPriority, 1);
    sprite_queue(background, 0, ovd::kOverviewPriority);
    // The marks set is queued before the routes and unit marks, which both place sprites of it.
    sprite_set_queue(marks, ovd::kOverviewPriority, 1);
    const auto cx = static_cast<float>(static_cast<std::int16_t>(mem.read16(record + ov::kRadarCentreX)));
    const auto cy = static_cast<float>(static_cast<std::int16_t>(mem.read16(record + ov::kRadarCentreY)));
    const float scale = mem.read_float(record + ov::kRadarScale);
    map_window_routes(*this, cx, cy, scale, marks, packet_at(ov::kRadarRoutes), 1);
    unit_marks(*this, scale, cx, cy, marks, 1);
    // Level 0x20 draws the grid lines at alpha 32 and allows the bright one 64.
    radar_grid(*this, packet_at(ov::kRadarGrid), ovd::kOverviewPriority, 0x20);
    draw_queue_add(packet_at(ov::kRadarPacketB), 2, 1, ovd::kOverviewPriority);
    draw_queue_add(mem.read32(packet_at(ov::kRadarLast)), 2, 1, ovd::kOverviewPriority);
}

void radar_grid(UiSystems& ui, std::uint32_t grid, std::uint16_t priority, std::uint8_t level) {
    namespace ov = overview_ee;
    if (grid == 0) return;
    const std::int32_t w = static_cast<std::int16_t>(ui.mem.read16(grid + ov::kGridColumns));
    const std::int32_t h = static_cast<std::int16_t>(ui.mem.read16(grid + ov::kGridRows));
    const std::uint32_t alphas = ui.mem.read32(grid + ov::kGridAlphas);
    // Resets the alphas each frame, which also removes the brighter entry of the frame before.
    for (std::int32_t i = 0; i < w * h; ++i) ui.write8(alphas + static_cast<std::uint32_t>(i), level);
    // One number of the Simulation's generator picks the line drawn brighter this frame.
    ui.sim->seed = ui.sim->seed * 7 + 5;
    ++ui.sim->draw_count;
    const std::uint32_t cells = static_cast<std::uint16_t>(w * h);
    // Uses the upper 16 bits of the seed; an empty grid divides by 1 instead of 0.
    std::uint32_t j = (ui.sim->seed >> 16) % (cells == 0 ? 1 : cells);
    if (w * h < static_cast<std::int32_t>(j)) j = 0;
    // Twice the level, held at 128 from level 64 upwards.
    ui.write8(alphas + j, level >= 64 ? 128u : 2u * level);
    const std::uint32_t packet = ui.mem.read32(grid + ov::kGridPacket);
    ui.line_packet_open(packet);
    const auto width = static_cast<std::int16_t>(ui.mem.read32(kScreenWidth));
    const auto height = static_cast<std::int16_t>(ui.mem.read32(kScreenLines));
    const auto dx = static_cast<std::int16_t>(ui.mem.read16(grid + ov::kGridDx));
    const auto dy = static_cast<std::int16_t>(ui.mem.read16(grid + ov::kGridDy));
    const auto bottom = static_cast<std::int16_t>((height << 4) - 16),
               right = static_cast<std::int16_t>((width << 4) - 16);
    for (std::int32_t i = 0; i < w; ++i) {
        const auto x = static_cast<std::int16_t>((i * dx) << 4);
        // Vertical lines use the first w alphas, and the horizontal lines below continue at index
        // w.
        ovd::packet_line(ui, packet, x, 0, x, bottom, 0, 180, 0,
                         ui.mem.read8(alphas + static_cast<std::uint32_t>(i)));
    }
    for (std::int32_t j2 = 0; j2 < h; ++j2) {
        const auto y = static_cast<std::int16_t>((j2 * dy) << 4);
        ovd::packet_line(ui, packet, 0, y, right, y, 0, 180, 0,
                         ui.mem.read8(alphas + static_cast<std::uint32_t>(w + j2)));
    }
    ui.line_packet_close(packet);
    ui.draw_queue_add(ui.mem.read32(packet), 2, 1, priority);
}

}  // namespace mr
