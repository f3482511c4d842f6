#pragma once
// A stage's route unit data file (an entry table of {u32 offset, u32 size} rows, then the entries;
// a route entry is 16-byte route points), its route descriptor, and the row of the stage route
// file table at EE 0x3752B0 that names both.

#include "game/machine/boot_image.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

struct RoutePointSpec {
    std::int16_t x = 0, z = 0;
    std::int8_t direction = 0;
    std::uint8_t wait = 0;  // 1..9 into the wait table, else no wait
    std::uint8_t byte6 = 0, byte7 = 0;
    std::uint8_t mode = 5;  // byte 8
    std::uint8_t byte9 = 0;
    std::uint16_t flags = 0;  // u16 +14 (bit 0: a path point)

    std::array<std::uint8_t, 16> bytes() const {
        std::array<std::uint8_t, 16> b{};
        b[0] = static_cast<std::uint8_t>(x);
        b[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(x) >> 8);
        b[2] = static_cast<std::uint8_t>(z);
        b[3] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(z) >> 8);
        b[4] = static_cast<std::uint8_t>(direction);
        b[5] = wait;
        b[6] = byte6;
        b[7] = byte7;
        b[8] = mode;
        b[9] = byte9;
        b[14] = static_cast<std::uint8_t>(flags);
        b[15] = static_cast<std::uint8_t>(flags >> 8);
        return b;
    }
};

// A route of n points whose point i stands at (x0 + i, z0) (distinct bytes in every point).
inline std::vector<RoutePointSpec> straight_route(std::int16_t x0, std::int16_t z0, int n) {
    std::vector<RoutePointSpec> r;
    for (int i = 0; i < n; ++i)
        r.push_back({static_cast<std::int16_t>(x0 + i), z0, static_cast<std::int8_t>(i % 8), 0,
                     static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + 1), 5, static_cast<std::uint8_t>(i)});
    return r;
}

struct StageRouteFileBuilder {
    std::vector<std::vector<std::uint8_t>> entries;

    // Appends an entry; its number.
    std::int16_t add(std::vector<std::uint8_t> bytes) {
        entries.push_back(std::move(bytes));
        return static_cast<std::int16_t>(entries.size() - 1);
    }
    std::int16_t add_route(const std::vector<RoutePointSpec>& points) {
        std::vector<std::uint8_t> b;
        for (const RoutePointSpec& p : points) {
            const auto pb = p.bytes();
            b.insert(b.end(), pb.begin(), pb.end());
        }
        return add(std::move(b));
    }

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out(8 * entries.size(), 0);
        const auto put32 = [&out](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        for (std::size_t k = 0; k < entries.size(); ++k) {
            put32(8 * k, static_cast<std::uint32_t>(out.size()));
            put32(8 * k + 4, static_cast<std::uint32_t>(entries[k].size()));
            out.insert(out.end(), entries[k].begin(), entries[k].end());
        }
        return out;
    }
};

struct RouteDescriptorBuilder {
    std::vector<std::int16_t> routes;  // file entry of route i
    std::int16_t count = -1;           // -1: the number of routes
    std::array<std::int8_t, 9> options{-1, -1, -1, -1, -1, -1, -1, -1, -1};  // area a slot s at 3 a + s
    std::int16_t extra_count = 0;
    std::array<std::int8_t, 3> extra_choices{};
    std::int16_t extra_entry = 0;

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out(0x98, 0);
        const auto put16 = [&out](std::size_t at, std::int32_t v) {
            out[at] = static_cast<std::uint8_t>(v);
            out[at + 1] = static_cast<std::uint8_t>(v >> 8);
        };
        put16(0x02, count < 0 ? static_cast<std::int32_t>(routes.size()) : count);
        put16(0x04, extra_count);
        for (std::size_t i = 0; i < routes.size() && i < 64; ++i) put16(0x08 + 2 * i, routes[i]);
        for (std::size_t i = 0; i < 9; ++i) out[0x88 + i] = static_cast<std::uint8_t>(options[i]);
        for (std::size_t i = 0; i < 3; ++i) out[0x91 + i] = static_cast<std::uint8_t>(extra_choices[i]);
        put16(0x94, extra_entry);
        return out;
    }
};

// Where put_stage_routes writes the name and the descriptor (below the game heap, past the stage
// fixture's area).
inline constexpr std::uint32_t kRouteNameAt = 0x4C3000;
inline constexpr std::uint32_t kRouteDescriptorAt = 0x4C3100;

// The row of stage n in the stage route file table, naming `name` and the descriptor.
inline void put_stage_routes(BootImage& boot, std::uint32_t stage, const std::string& name,
                             const RouteDescriptorBuilder& descriptor) {
    boot.write_string(kRouteNameAt, name);
    const std::vector<std::uint8_t> d = descriptor.bytes();
    for (std::size_t i = 0; i < d.size(); ++i) boot.write8(kRouteDescriptorAt + static_cast<std::uint32_t>(i), d[i]);
    boot.write32(0x3752B0 + 8 * stage, kRouteNameAt);
    boot.write32(0x3752B0 + 8 * stage + 4, kRouteDescriptorAt);
}

}  // namespace mr::test
