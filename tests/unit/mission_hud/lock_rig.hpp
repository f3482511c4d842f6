#pragma once
// A mission in play for the lock-on display: 30 units (24.. enemies) of one group per three, the
// focused unit 0 of the selected squad 0 with weapon 0 ready, the HUD records of HudImage, camera
// mode 2 settled (blend 1.0), the reticle's home at (320, 200), the lock target's screen point at
// (400, 150), frame step 1, lock state free, sound effects on. The focused unit has no target (+158 is -1).
#include "game/audio/ee_sound.hpp"
#include "game/machine/world.hpp"
#include "tests/support/hud_image.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace mr::test {

struct LockRig {
    MissionImageBuilder b = [] {
        MissionImageBuilder builder;
        builder.unit_count(30).group_count(10).unit_tables().frame_delta(1).focused_unit(0);
        for (int i = 0; i < 30; ++i) builder.unit(i, static_cast<std::int16_t>(i % 4), 1);
        for (int t = 0; t < MissionImageBuilder::kUnitTypes; ++t)
            builder.put32(builder.unit_type_table() + 348 * static_cast<std::uint32_t>(t) + 8, kReference);
        builder.put32(kReference + 8, 0);
        // The window's depth range.
        builder.put_float(0x23BAC4, 1.0f).put_float(0x23BAD4, 1000.0f);
        return builder;
    }();
    UiPuts puts = [] {
        UiPuts p = HudImage{}.puts();
        p.put16(0x3109A4, 2).put_float(0x3109A8, 1.0f);
        p.put32(0x3A9498, 320).put32(0x3A949C, 200).put32(0x3A94A8, 400).put32(0x3A94AC, 150);
        p.put16(0x3A94BA, 0).put16(0x3A94B8, 0).put16(0x3A8900, 0).put32(0x3A800C, 0);
        p.put16(0x3A9476, 0).put16(0x3A9478, 0);
        for (std::uint32_t a = 0x3A947C; a < 0x3A948C; a += 4) p.put32(a, 0);
        p.put32(0x3A94B0, 0).put32(0x3A94B4, 0);
        p.put16(0x3A89B4, 0);
        p.put32(ee_sound::kEffectsEnable, 1).put32(ee_sound::kEffectTable, 256);
        return p;
    }();
    std::unique_ptr<MissionUiRig> r;

    void start() {
        r = std::make_unique<MissionUiRig>(puts, b);
        r->sim.mission_mode = 5;
        r->sim.unit_lock_state = {0, 0xFFFF};
        for (int u = 0; u < 30; ++u) {
            UnitRecord& rec = unit(u);
            for (std::size_t k = 0; k < 3; ++k) rec.set<float>(4 * k, 0.0f);
            rec.set<std::int16_t>(46, 0);
            rec.set<std::uint64_t>(136, 0);
            rec.set<std::uint64_t>(144, 0);
            rec.set<std::int16_t>(154, 0);
            rec.set<std::int16_t>(158, -1);
            rec.set<std::int16_t>(48, -1);
            rec.set<std::int16_t>(108, -1);
            rec.set<std::int8_t>(132, 40);
            rec.set<std::int8_t>(135, 40);
            rec.set<float>(272, 0.0f);
            for (std::size_t k = 0; k < 3; ++k) rec.set<std::int8_t>(164 + k, 0);
            rec.set<std::int8_t>(167, 0);
            rec.set<std::uint16_t>(470, 0);
            rec.set<std::int16_t>(468, static_cast<std::int16_t>(u / 3));
            AuxRecord& a = aux(u);
            a.set<std::int16_t>(0, 1);
            a.set<std::uint32_t>(28, 10);
            a.set<std::uint8_t>(36, 0);
            a.set<std::uint8_t>(37, 0);
        }
        for (auto& g : r->world.groups) g.set<std::int16_t>(0, 1);
        for (auto& s : r->world.squad_ai) s.record.set<std::uint8_t>(2899, 0xFF);
    }
    // Unit u's model instance (in a block of its own) with its reference joint at (x, y) pixels and
    // depth d: the unit type rows name joint 0 through a reference record.
    static constexpr std::uint32_t kInstances = HudImage::kBase + 0x20000;  // 0x400 bytes per unit
    static constexpr std::uint32_t kReference = HudImage::kBase + 0x1F000;
    void place(int u, std::int32_t x, std::int32_t y, std::int32_t depth = 100) {
        const std::uint32_t instance = kInstances + 0x400 * static_cast<std::uint32_t>(u);
        unit(u).set<std::uint32_t>(24, instance);
        SimMemory m = r->mem();
        m.write32(instance + 32, instance + 0x100);
        m.write32(instance + 0x100 + 32, static_cast<std::uint32_t>(27648 + 16 * x));
        m.write32(instance + 0x100 + 36, static_cast<std::uint32_t>(29184 + 16 * y));
        m.write32(instance + 0x100 + 44, static_cast<std::uint32_t>(16 * depth));
    }
    UnitRecord& unit(int u) { return r->world.units[static_cast<std::size_t>(u)]; }
    AuxRecord& aux(int u) { return r->world.aux[static_cast<std::size_t>(u)]; }
    // The focused unit's weapon blocked (status 3).
    void block_weapon() { unit(0).set<std::uint64_t>(136, unit(0).get<std::uint64_t>(136) | std::uint64_t{1} << 47); }

    // The twelve packets the display queues first.
    static std::array<std::uint32_t, 12> packets() {
        std::array<std::uint32_t, 12> p{};
        const std::uint32_t words[11] = {0, 4, 8, 12, 28, 32, 36, 40, 44, 72, 76};
        for (std::size_t k = 0; k < 11; ++k) p[k] = HudImage::packet(words[k]);
        p[11] = HudImage::gs_packet();
        return p;
    }
    std::size_t queued() { return r->mem().read16(kDrawQueueCounts + 2); }
    // The entries of draw-queue layer 1: {address, kind}.
    std::vector<std::pair<std::uint32_t, int>> queue() {
        std::vector<std::pair<std::uint32_t, int>> out;
        SimMemory m = r->mem();
        for (std::uint32_t k = 0; k < queued(); ++k)
            out.emplace_back(m.read32(kUiQueueLists + 0x1000 + 8 * k), m.read8(kUiQueueLists + 0x1000 + 8 * k + 6));
        return out;
    }
    std::vector<std::uint32_t> queued_sprites() {
        std::vector<std::uint32_t> out;
        for (const auto& [a, kind] : queue())
            if (kind == 1) out.push_back(a);
        return out;
    }
    std::array<int, 4> colour(std::uint32_t sprite) {
        SimMemory m = r->mem();
        return {m.read8(sprite + 52), m.read8(sprite + 53), m.read8(sprite + 54), m.read8(sprite + 55)};
    }
    // Primitive n of HUD list k (0 lines, 1 rectangles, 2 triangles) after hud_packets_begin opened
    // it: the pixel coordinates of its vertices and its colour.
    struct Prim {
        std::vector<std::array<int, 2>> points;
        std::array<int, 4> rgba{};
    };
    Prim list_prim(std::uint32_t k, std::uint32_t n) {
        SimMemory m = r->mem();
        const std::uint32_t list = HudImage::list(k);
        const std::uint32_t count = m.read32(std::array<std::uint32_t, 3>{0x3A87DC, 0x3A87E0, 0x3A87EC}[k]);
        const std::uint32_t at = m.read32(list + 4) - 32 * (count - n);
        Prim p;
        const std::uint64_t c = m.read64(at);
        p.rgba = {int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF), int(c >> 24 & 0xFF)};
        const std::uint32_t vertices[3][3] = {{8, 24, 0}, {8, 16, 0}, {8, 16, 24}};
        for (std::uint32_t i = 0; i < (k == 2 ? 3u : 2u); ++i) {
            const std::uint64_t v = m.read64(at + vertices[k][i]);
            p.points.push_back({(static_cast<int>(v & 0xFFFF) - 27648) / 16, (static_cast<int>(v >> 16 & 0xFFFF) - 29184) / 16});
        }
        return p;
    }
    std::uint32_t list_count(std::uint32_t k) {
        return r->mem().read32(std::array<std::uint32_t, 3>{0x3A87DC, 0x3A87E0, 0x3A87EC}[k]);
    }
    std::array<int, 2> position(std::uint32_t sprite) {
        SimMemory m = r->mem();
        return {static_cast<std::int16_t>(m.read16(sprite + 20)), static_cast<std::int16_t>(m.read16(sprite + 22))};
    }
};

}  // namespace mr::test
