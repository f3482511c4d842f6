#pragma once
// A mission in play for the HUD frame, the map window and the radar: 30 units (squads 0..2 the
// player's), 10 groups, selected squad 0, focused unit 0, every member at full health, the HUD and
// map records of HudImage, a radio table of ten messages with nothing running, a HUD script work
// area with nothing running, a 20 x 30 tile terrain, and layer 1 of the draw queue with room for
// 500 entries. Tests change the builder (`b`) and the puts (`puts`) before start().
#include "game/machine/world.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "tests/support/hud_image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace mr::test {

struct HudRig {
    static constexpr std::uint32_t kRadio = kUiScratch + 0x60000;      // radio table (MsgWorkArea)
    static constexpr std::uint32_t kHudScript = kUiScratch + 0x68000;  // HUD script (MsgWorkArea)

    MissionImageBuilder b = [] {
        MissionImageBuilder builder;
        builder.unit_count(30).group_count(10).unit_tables().frame_delta(1).focused_unit(0).terrain_size(20,
                                                                                                         30);
        for (int i = 0; i < 30; ++i) builder.unit(i, static_cast<std::int16_t>(i % 4), 1);
        return builder;
    }();
    UiPuts puts = [] {
        HudImage h;
        UiPuts p = h.puts();
        h.write_map(p);
        p.put16(0x3A89B4, 0).put16(0x3A87B4, 0xFFFF).put8(0x3A88D0, 0);
        p.put16(kDrawQueueCapacities + 2, 500);
        for (std::uint32_t k = 0; k < 9; ++k)
            p.put8(0x31360B + k, 100).put8(0x313626 + k, 100).put16(0x313614 + 2 * k, 0);
        p.put32(0x3A8BA0, kRadio).put16(kRadio + 0x5FCC, 10).put16(kRadio + 0x5FCE, 0xFFFF);
        p.put32(0x3A8BA4, kHudScript).put16(kHudScript + 0x5FCC, 10).put16(kHudScript + 0x5FCE, 0xFFFF);
        p.put32(0x3A9510, 0xFFFFFFFF).put16(0x3A9514, 0xFFFF).put16(0x3A9516, 0);
        p.put32(0x3A95B0, 0).put8(0x3A95B4, 0).put8(0x3A8C54, 0).put32(0x3A8C50, 0);
        for (std::uint32_t k = 0; k < 3; ++k) p.put16(0x3A8C48 + 2 * k, 0).put8(0x3112D0 + k, 0);
        p.put32(0x3A8504, kUiScratch + 0x500);
        for (std::uint32_t k = 0; k < 3; ++k) p.put16(0x340B70 + 4 * k, 0xFFFF);
        p.put32(0x311248, kUiScratch + 0x600).put32(0x31124C, kUiScratch + 0x610);
        p.put32(0x313608, 0).put32(0x313E50, 0).put8(0x3A885E, 0);
        p.put16(0x313D46, 0).put16(0x313D46 + 152, 0x0100).put16(0x3A8822, 0);
        p.put32(0x3A8BA8, 0xFFFFFFFF).put32(0x340BF8, 0);
        // The map window's range and zooms.
        p.put16(0x3A95B8, 400)
            .put_float(0x3A8BEC, 80.0f)
            .put_float(0x3A95C4, 0.25f)
            .put_float(0x3A95BC, 0.5f);
        p.put_float(0x3A8BC4, 95.0f)
            .put_float(0x3A8BC8, 350.0f)
            .put_float(0x3A8C38, 1.0f)
            .put_float(0x3A7D14, 1.0f);
        p.put_float(0x3A7D08, 400.0f).put_float(0x3A8BE4, 200.0f).put_float(0x3A8BE8, 300.0f);
        p.put_float(0x3A8004, 1.0f).put_float(0x3A8008, 1.0f);
        p.put32(0x3A800C, 0);
        // The squad command menu's sprite set (its panel slides over the HUD set's sprites).
        p.put32(0x3A8DC0, kHudSetA).put16(0x313604, 0xFF80);
        p.put32(ee_sound::kEffectsEnable, 1).put32(ee_sound::kEffectTable, 200);
        return p;
    }();
    std::unique_ptr<MissionUiRig> r;

    void start(std::uint8_t mode = 5) {
        r = std::make_unique<MissionUiRig>(puts, b);
        r->sim.mission_mode = mode;
        for (int u = 0; u < 30; ++u) {
            UnitRecord& rec = unit(u);
            rec.set<std::int16_t>(46, -1);
            rec.set<std::int16_t>(48, -1);
            rec.set<std::uint64_t>(136, 0);
            rec.set<std::uint64_t>(144, 0);
            rec.set<std::uint16_t>(142, 0);
            rec.set<std::int8_t>(132, 40);
            rec.set<std::int8_t>(135, 40);
            rec.set<std::uint16_t>(470, 0);
            AuxRecord& a = r->world.aux[static_cast<std::size_t>(u)];
            a.set<std::int16_t>(0, 1);
            a.set<std::uint32_t>(28, 10);
        }
        for (auto& g : r->world.groups) {
            g.set<std::int16_t>(0, 3);
            g.set<std::uint32_t>(12, 0);
        }
        for (auto& s : r->world.squad_ai) {
            s.record.set<std::uint8_t>(0xB4E, 0);
            s.record.set<std::uint8_t>(0xB4F, 0);
        }
        for (auto& v : r->world.ai_regions[0].bytes) v = 0;
        r->world.current_route_point.assign(3, 0);
    }
    UnitRecord& unit(int u) { return r->world.units[static_cast<std::size_t>(u)]; }
    SimMemory mem() { return r->mem(); }
    UiSystems ui() { return UiSystems(r->sim); }
    // The EE addresses queued on layer 1, in order.
    std::vector<std::uint32_t> queued() {
        std::vector<std::uint32_t> out;
        SimMemory m = mem();
        const std::uint16_t n = m.read16(kDrawQueueCounts + 2);
        for (std::uint32_t k = 0; k < n; ++k) out.push_back(m.read32(kUiQueueLists + 0x1000 + 8 * k));
        return out;
    }
    std::size_t queued_count() { return queued().size(); }
    bool has(std::uint32_t address) {
        const auto q = queued();
        return std::find(q.begin(), q.end(), address) != q.end();
    }
    std::vector<std::uint32_t> effects() { return effect_ids(r->sounds()); }
    // Sound requests of kind 1 (stops), as effect numbers.
    std::vector<std::uint32_t> stops() {
        std::vector<std::uint32_t> out;
        for (const SoundRequest& q : r->sounds())
            if (q.kind == 1) out.push_back(q.id);
        return out;
    }
};

// A row of a table of cases: what is set before start(), then what runs and what must hold.
struct HudCase {
    const char* name;
    std::function<void(HudRig&)> before;
    std::function<void(HudRig&)> run_and_check;
};
inline void run_cases(std::initializer_list<HudCase> cases) {
    for (const HudCase& c : cases) {
        SCOPED_TRACE(c.name);
        HudRig h;
        c.before(h);
        h.start();
        c.run_and_check(h);
    }
}

}  // namespace mr::test
