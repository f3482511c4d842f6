#pragma once
// A Game over the standard roster with the map window's data (map_data_builder.hpp): a 640 x 448
// screen with an x margin of 16, Z-buffer format 2, sound effects on, 30 frames a second, the
// textures both in the archive and in a pack in EE RAM.

#include "tests/unit/pilot_roster/roster_rig.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/map_window.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/map_data_builder.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace mr::test {

struct MapWindowRig {
    MapData map;
    std::unique_ptr<FrontEndGame> machine;

    explicit MapWindowRig(const std::function<void(MapData&, FrontEndData&)>& setup = {}) {
        FrontEndData data = roster_data();
        data.margins(16, 0).zbuffer_format(2).sound_words(1, 1, 1, 100);
        if (setup) setup(map, data);
        map.put(data);
        CdaArchiveBuilder archive;
        map.add_textures(archive);
        machine = std::make_unique<FrontEndGame>(data, GameOptions{}, archive);
        fe().set_frame_step(2);
    }

    FrontEnd fe() const { return machine->fe(); }
    BootImage& boot() const { return machine->boot(); }
    EeView ee() const { return boot().ee(); }
    Game& game() const { return *machine->game; }

    std::int16_t s16(std::uint32_t address) const { return static_cast<std::int16_t>(ee().read16(address)); }
    float f32(std::uint32_t address) const { return ee().read_float(address); }
    std::uint32_t word(std::uint32_t w, std::uint32_t field) const { return ee().read32(w + field); }
    // The data start of the PacketBuffer in the window's field.
    std::uint32_t start(std::uint32_t w, std::uint32_t field) const {
        return ee().read32(word(w, field) + kPacketStart);
    }
    std::uint32_t marker_sprite(std::uint32_t w, std::uint32_t n, std::uint32_t k) const {
        return word(w, map_window_field::kMarkerSprites + 28 * n + 4 * k);
    }
    std::uint32_t heap_chain_length() const { return ee().read32(boot().heap.header() + 12); }
    int sounds(std::uint32_t id) const {
        int n = 0;
        for (const SoundRequest& r : game().sound_requests())
            if (r.kind == 0 && r.id == id) ++n;
        return n;
    }
};

// A waypoint at cell (x, z) with a label (5: none) that goes on to the following one.
inline RoutePoint map_point(std::int16_t x, std::int16_t z, std::uint8_t label = 5, std::uint16_t flags = 0) {
    RoutePoint p;
    p.x = x;
    p.z = z;
    p.marker = label;
    p.link = 255;
    p.flags = flags;
    return p;
}

}  // namespace mr::test
