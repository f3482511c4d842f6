#pragma once
// The squad AI's set-up at boot on a FrontEndMachine: a terrain map whose layer 2 holds
// layer_byte, the stage AI data file, the command array and the stage's route file with its
// descriptor; the AI random state set by hand.

#include "game/frontend/game.hpp"
#include "game/machine/boot_image.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/stage_ai_data_builder.hpp"
#include "tests/support/stage_route_builder.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

// The layer-2 byte the fixture puts in cell (c, r): never 0xFF, different along rows and columns.
inline std::uint8_t layer_byte(std::uint32_t c, std::uint32_t r) { return static_cast<std::uint8_t>((c * 3 + r * 7) % 200); }

inline constexpr const char* kRouteFile = "stages/routes/units.dat";

// The stage's route file unless a test gives its own: one route of three points from (50, 60).
inline StageRouteFileBuilder default_route_file() {
    StageRouteFileBuilder f;
    f.add_route(straight_route(50, 60, 3));
    return f;
}

// What the AI set-up reads of a stage: the AI data, a terrain map of tx x tz tiles whose layer 2
// holds layer_byte, the command array unless the stage has no units, and the stage's routes
// (kRouteFile, which the archive must hold).
inline void put_ai_map(BootImage& b, const StageAiData& ai, const RouteDescriptorBuilder& routes, std::int16_t tx,
                       std::int16_t tz, bool units = true) {
    load_stage_ai(b, ai, tx, tz);
    const std::uint32_t header = b.alloc_zeroed(4296, 16, 1);
    const std::uint32_t w = static_cast<std::uint32_t>(std::max(tx * 10, 0));
    const std::uint32_t h = static_cast<std::uint32_t>(std::max(tz * 10, 0));
    const std::uint32_t layer = b.alloc_zeroed(16 + w * h, 16, 2);
    for (std::uint32_t r = 0; r < h; ++r)
        for (std::uint32_t c = 0; c < w; ++c) b.write8(layer + 16 + r * w + c, layer_byte(c, r));
    b.write16(header + 12, static_cast<std::uint16_t>(tx));
    b.write16(header + 14, static_cast<std::uint16_t>(tz));
    b.write32(header + 0x10B8, layer);
    b.write32(0x3A8870, header);
    b.write32(0x3A897C, units ? b.alloc_zeroed(120 * 32, 16, 3) : 0);
    put_stage_routes(b, b.read16(0x313E54) & 0xFF, kRouteFile, routes);
}

struct AiBoot {
    FrontEndMachine machine;
    BootLog log;
    BootImage& b;

    explicit AiBoot(const StageRouteFileBuilder& routes = default_route_file())
        : machine(FrontEndData(), CdaArchiveBuilder().add(kRouteFile, routes.bytes())),
          b(*machine.boot) {
        b.log_sink = &log;
        route_descriptor.routes = {0};
    }

    StageAiData ai;
    RouteDescriptorBuilder route_descriptor;

    // Loads the stage AI data file as the stage files would, named "AI.DAT".
    std::uint32_t load_ai(std::int16_t tx, std::int16_t tz) { return load_stage_ai(b, ai, tx, tz); }

    // A terrain map of tx x tz tiles whose layer 2 holds layer_byte and the stage AI data `ai`;
    // the stage has units unless told otherwise.
    void map(std::int16_t tx, std::int16_t tz, bool units = true) { put_ai_map(b, ai, route_descriptor, tx, tz, units); }
    std::uint16_t cell(std::uint32_t c, std::uint32_t r) const {
        return b.read16(b.read32(0x3A8664) + 2 * (r * b.read32(0x3A86AC) + c));
    }
    // The three Wichmann-Hill states and the two byte generators.
    void set_rng(std::int16_t s1, std::int16_t s2, std::int16_t s3, std::uint8_t byte_a, std::uint8_t byte_b) {
        b.write16(0x3A85FA + 14, static_cast<std::uint16_t>(s1));
        b.write16(0x3A85FA + 16, static_cast<std::uint16_t>(s2));
        b.write16(0x3A85FA + 18, static_cast<std::uint16_t>(s3));
        b.write8(0x3A85FA + 20, byte_a);
        b.write8(0x3A85FA + 21, byte_b);
    }
    // `count` groups whose unit slots all hold units but the `empty` ones (aux s16 +0 negative).
    void groups(std::int16_t count, const std::vector<std::uint32_t>& empty = {}) {
        const std::uint32_t aux = b.alloc_zeroed(120 * 60, 16, 5);
        for (std::uint32_t u : empty) b.write16(aux + 60 * u, 0xFFFF);
        b.write32(0x3A8980, aux);
        b.write16(0x3A89BC, static_cast<std::uint16_t>(count));
    }
    // The layer-2 byte of cell (c, r) of the current map, before the set-up builds the grid.
    void set_layer_byte(std::uint32_t c, std::uint32_t r, std::uint8_t v) {
        const std::uint32_t header = b.read32(0x3A8870);
        b.write8(b.read32(header + 0x10B8) + 16 + r * 10 * b.read16(header + 12) + c, v);
    }
    // The AI random state and the linear seed, to replay the draws of a routine.
    struct RngState {
        std::vector<std::uint8_t> bytes;
        std::uint32_t linear;
    };
    RngState save_rng() const { return {ee_bytes(b, 0x3A85FA, 22), b.read32(0x3A7E80)}; }
    void restore_rng(const RngState& s) {
        put_bytes(b, 0x3A85FA, s.bytes);
        b.write32(0x3A7E80, s.linear);
    }
    bool noted(const std::string& text) const { return std::count(log.notes.begin(), log.notes.end(), text) > 0; }
};

}  // namespace mr::test
