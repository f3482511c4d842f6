#pragma once
// A mission in play for the lock-on display: 30 units (24.. enemies) of one group per three, the
// focused unit 0 of the selected squad 0 with weapon 0 ready, the HUD records of HudImage, camera
// mode 2 settled (blend 1.0), the reticle's home at (320, 200), the lock target's screen point at
// (400, 150), frame step 1, lock state free. The focused unit has no target (+158 is -1).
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
    std::array<int, 2> position(std::uint32_t sprite) {
        SimMemory m = r->mem();
        return {static_cast<std::int16_t>(m.read16(sprite + 20)), static_cast<std::int16_t>(m.read16(sprite + 22))};
    }
};

}  // namespace mr::test
