// The deployment screen's radio window: the stage map in its map window with the player's routes,
// the window's own state packet, and a grid of thin lines over cells of which one random cell is
// lit each frame.
#include "game/frontend/front_end.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/ui_objects.hpp"
#include "game/gfx/ee_draw_state.hpp"

namespace mr {

namespace {

namespace rw = radio_window_field;

constexpr std::uint16_t kRadioRadioPriority = 0x800A;
constexpr std::uint8_t kRadioRadioLevel = 32;
// CellGrid fields.
constexpr std::uint32_t kRadioGridColumns = 4, kRadioGridRows = 6, kRadioGridCellWidth = 8,
                        kRadioGridCellHeight = 10, kRadioGridCells = 32;
constexpr std::uint64_t kRadioPrimLines = 73;  // lines, shaded, alpha blended
constexpr std::uint64_t kRadioLineRegisters = 0x4141;
constexpr std::uint32_t kRadioFarDepth = 0xFFFFFFFFu;
constexpr std::uint32_t kRadioWhite = 0xFFFFFF;

}  // namespace

void FrontEnd::radio_window_draw(std::uint32_t w, std::int32_t mode) const {
    if (mode == 1) {
        const std::uint32_t map = ee.read32(w + rw::kMapWindow);
        if (map != 0) {
            FrontEnd fresh = FrontEnd::over(*boot, game);
            fresh.premission = premission;
            fresh.map_window_show_routes(map, -1);
            fresh.map_window_draw(map, route_ee::kHeaders, -1);
            fresh.map_window_queue(map);
        }
        draw_queue_add(ee.read32(w + rw::kStatePacket), kDrawPackets, 1, kRadioRadioPriority);
        cell_grid_draw(ee.read32(w + rw::kGrid), kRadioRadioPriority, kRadioRadioLevel);
    } else {
        note_once("FUN_001e8968 mode 0 (HUD radar) not used on the campaign screens");
    }
    draw_queue_add(ee.read32(w + rw::kSecondPacket), kDrawPackets, 1, kDrawPriorityNormal);
}

void FrontEnd::cell_grid_draw(std::uint32_t g, std::uint16_t priority, std::uint8_t level) const {
    BootImage& b = *boot;
    const std::int32_t columns = static_cast<std::int16_t>(ee.read16(g + kRadioGridColumns));
    const std::int32_t rows = static_cast<std::int16_t>(ee.read16(g + kRadioGridRows));
    const std::int32_t n = columns * rows;
    // The generator advances once a draw whatever the grid; a grid without cells lights none.
    const std::uint32_t lit = b.random(static_cast<std::uint32_t>(n));
    if (n > 0) {
        const std::uint32_t cells = ee.read32(g + kRadioGridCells);
        for (std::int32_t i = 0; i < n; ++i) ee.write8(cells + static_cast<std::uint32_t>(i), level);
        ee.write8(cells + lit, level >= 64 ? 128 : static_cast<std::uint8_t>(level * 2));
    }

    const std::uint32_t packet = ee.read32(g);
    ee.write32(packet + kPacketWrite, ee.read32(packet + kPacketStart));
    prim_packet_begin(b, packet, kRadioPrimLines, false);
    const std::int32_t width = static_cast<std::int16_t>(ee.read32(kScreenWidth));
    const std::int32_t height = static_cast<std::int16_t>(ee.read32(kScreenLines));
    const std::int32_t cell_width = static_cast<std::int16_t>(ee.read16(g + kRadioGridCellWidth));
    const std::int32_t cell_height = static_cast<std::int16_t>(ee.read16(g + kRadioGridCellHeight));
    for (std::int32_t i = 0; i < columns; ++i) {
        const std::int32_t x = static_cast<std::int16_t>(cell_width * i * 16);
        prim_packet_line(b, packet, x, 0, static_cast<std::int32_t>(kRadioFarDepth), x, height * 16 - 16,
                         static_cast<std::int32_t>(kRadioFarDepth), kRadioWhite, 0);
    }
    for (std::int32_t i = 0; i < rows; ++i) {
        const std::int32_t y = static_cast<std::int16_t>(cell_height * i * 16);
        prim_packet_line(b, packet, 0, y, static_cast<std::int32_t>(kRadioFarDepth), width * 16 - 16, y,
                         static_cast<std::int32_t>(kRadioFarDepth), kRadioWhite, 0);
    }
    prim_packet_end(b, packet, kRadioLineRegisters);
    draw_queue_add(ee.read32(packet + kPacketStart), kDrawPackets, 1, priority);
}

}  // namespace mr
