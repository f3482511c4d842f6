#pragma once
// A mission for the effect code: an image with an effect texture table and the view words the
// effect stage reads, its World and a Simulation over them.

#include "game/machine/simulation.hpp"
#include "game/mission/boot/object_init.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/effects/fx_state.hpp"
#include "tests/support/mission_image_builder.hpp"

#include <array>
#include <functional>
#include <memory>

namespace mr::test {

struct EffectRig {
    MissionImageBuilder builder;
    EeRam ram;
    World world;
    std::unique_ptr<Simulation> sim;

    // `extra` adds to the image before the mission is built (the builder's defaults: six units, frame delta 2).
    explicit EffectRig(const std::function<void(MissionImageBuilder&)>& extra = {})
        : ram(build(builder, extra)), world(import_world(ram)), sim(std::make_unique<Simulation>(world, ram)) {}

    // Effect texture n of the table at `table` (16-byte entries: TEX0, width, height).
    static void texture(MissionImageBuilder& b, std::uint32_t table, std::uint32_t n, std::uint64_t tex0,
                        std::uint16_t width, std::uint16_t height) {
        b.put32(object_ee::kRecordTable, table);
        b.put32(table + 16 * n, static_cast<std::uint32_t>(tex0));
        b.put32(table + 16 * n + 4, static_cast<std::uint32_t>(tex0 >> 32));
        b.put16(table + 16 * n + 8, width);
        b.put16(table + 16 * n + 10, height);
    }
    static void matrix(MissionImageBuilder& b, std::uint32_t address, const std::array<float, 16>& m) {
        for (std::uint32_t i = 0; i < 16; ++i) b.put_float(address + 4 * i, m[i]);
    }

    // An identity view, a screen matrix that scales x and y by 16, moves them by 2048 and takes w
    // from z, and the depth range 1..1000.
    static void screen_view(MissionImageBuilder& b) {
        matrix(b, fx::ee::kViewMatrix, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        matrix(b, fx::ee::kScreenMatrix, {16, 0, 0, 0, 0, 16, 0, 0, 0, 0, 1, 1, 2048, 2048, 0, 0});
        b.put_float(fx::ee::kNearDepth, 1.0f).put_float(fx::ee::kFarDepth, 1000.0f);
    }

    // Effect textures 0..count-1 of a table at `table`: texture n has TEX0 n (so a drawn TEX0 names
    // its texture), 64 x 32 texels.
    static void texture_table(MissionImageBuilder& b, std::uint32_t table, std::uint32_t count) {
        for (std::uint32_t n = 0; n < count; ++n) texture(b, table, n, n, 64, 32);
    }
    static void vector(MissionImageBuilder& b, std::uint32_t address, const std::array<float, 4>& v) {
        for (std::uint32_t i = 0; i < 4; ++i) b.put_float(address + 4 * i, v[i]);
    }

private:
    static EeRam build(MissionImageBuilder& b, const std::function<void(MissionImageBuilder&)>& extra) {
        if (extra) extra(b);
        return b.ram();
    }
};

}  // namespace mr::test
