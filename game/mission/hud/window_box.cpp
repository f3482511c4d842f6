// The mission's window box: the shared box routine over the UI view's packet builders.
#include "game/frontend/ui_packets.hpp"
#include "game/frontend/ui_window_box.hpp"
#include "game/machine/world.hpp"
#include "game/mission/hud/ui_systems.hpp"

namespace mr {

namespace {

// Supplies the drawing calls that the shared box routine makes. The word at packet + 4 is the
// write position: begin, line and end read it and store the advanced address back, so they must
// run in that order on one packet.
struct MissionBoxBuilder {
    UiSystems& ui;
    void begin(std::uint32_t packet, std::uint32_t prim) const {
        ui.mem.write32(packet + 4, ui.prim_packet_begin(packet + 8, ui.mem.read32(packet + 4), 0, prim, 1));
    }
    void line(std::uint32_t packet, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t r,
              std::uint8_t g, std::uint8_t b, std::uint8_t a) const {
        ui.mem.write32(packet + 4, ui.put_line(ui.mem.read32(packet + 4), static_cast<std::int16_t>(x0),
                                               static_cast<std::int16_t>(y0), static_cast<std::int16_t>(x1),
                                               static_cast<std::int16_t>(y1), 0xFFFFFFFF, r, g, b, a));
    }
    void rect(std::uint32_t packet, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t r,
              std::uint8_t g, std::uint8_t b, std::uint8_t a) const {
        // Takes the packet itself rather than its write position, so nothing is stored back here.
        // Depth comes from ui_depth, whereas line passes a fixed 0xFFFFFFFF.
        ui.prim_packet_rect(packet, static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0),
                            static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                            static_cast<std::uint32_t>(ui.ui_depth()), r, g, b, a);
    }
    void end(std::uint32_t packet, std::uint16_t registers) const {
        ui.mem.write32(packet + 4, ui.prim_packet_end(ui.mem.read32(packet), ui.mem.read32(packet + 4),
                                                      ui.mem.read32(packet + 8), registers));
        // Cleared only after prim_packet_end has been given the word that begin had set up through
        // this address.
        ui.mem.write32(packet + 8, 0);
    }
    void queue(std::uint32_t address) const { ui.draw_queue_add(address, 2, 1, 0x8000); }
};

}  // namespace

// Advances the box by the current frame step and returns the shared routine's result. The builder
// holds only a reference to ui, so it can be made anew for each call.
std::int32_t ui_object_tracks(UiSystems& ui, std::uint32_t box) {
    MissionBoxBuilder build{ui};
    return window_box::update(ui.mem, box, static_cast<std::int32_t>(ui.world->frame_delta), build);
}

}  // namespace mr
