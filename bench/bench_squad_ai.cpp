// The squad AI stage over 40 groups (120 units, every member active and spread over the map),
// beside a plain copy of every squad-AI element of the same World. The run ends with the tick's
// microseconds, its ratio to the copy and its share of the 33.3 ms mission tick.
//
// Then a whole tick over 40 groups walking routes across a 200 x 200 grid, the enemy groups within
// reach of the player's, with one full path search served in the tick; beside it the same search
// alone (the grid prepared and the wave search run), the part of the tick that grows with the map.
//
// Then the detection passes of both sides and the target coordination over 40 groups (8 on the
// player's side, 32 enemies) whose looks use methods 1 to 3 over a terrain layer of 1,000 cells,
// beside the line of sight alone for the same viewer and slot pairs in range: the only per-pair
// geometry of the passes. Each tick of the passes starts, as the member sync leaves it, with the
// viewers' nearest distances reset.
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/path/path_grid.hpp"
#include "game/mission/squads/path/path_jobs.hpp"
#include "game/mission/squads/squad_stages.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/path_grid_builder.hpp"
#include "tests/support/squad_ai_fixture.hpp"

#include "bench/bench_report.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kGroups = 40;

mr::test::MissionImageBuilder bench_image() {
    mr::test::MissionImageBuilder b;
    mr::test::prepare_squad_ai(b, kGroups);
    b.focused_unit(0xFFFF);
    // Strength and alert goals for kind 0, so the levels move.
    for (std::uint32_t c = 0; c < 4; ++c) {
        b.put16(mr::squad_ee::kStrengthTable + 2 * c, static_cast<std::uint16_t>(10 + c));
        b.put8(mr::squad_ee::kAlertTable + c, static_cast<std::uint8_t>(2 + c));
    }
    return b;
}

struct Mission {
    mr::EeRam ram = bench_image().ram();
    mr::World world = mr::import_world(ram);
    mr::Simulation sim{world, ram};

    Mission() {
        for (int u = 0; u < 3 * kGroups; ++u) {
            mr::AuxRecord& a = world.aux[static_cast<std::size_t>(u)];
            a.set<std::uint32_t>(mr::aux_field::kHpWord, 60);
            a.set<std::int32_t>(mr::aux_field::kX, (u * 977) % 30000);
            a.set<std::int32_t>(mr::aux_field::kZ, (u * 613) % 22000);
            a.set<std::int16_t>(mr::aux_field::kHeading, static_cast<std::int16_t>((u * 37) % 360 - 180));
            a.set<std::int16_t>(mr::aux_field::kState, static_cast<std::int16_t>(u % 9));
            a.set<std::int16_t>(mr::aux_field::kAttacker,
                                static_cast<std::int16_t>(u % 5 == 0 ? (u + 3) % 120 : -1));
        }
    }
};

Mission& mission() {
    static Mission m;
    return m;
}

void SquadAiTick(benchmark::State& state) {
    Mission& m = mission();
    for (auto _ : state) mr::squad_ai(m.sim);
    benchmark::DoNotOptimize(m.world.squad_ai.data());
}
BENCHMARK(SquadAiTick);

void PlainCopy(benchmark::State& state) {
    Mission& m = mission();
    std::vector<mr::SquadAiElement> copy(m.world.squad_ai.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < copy.size(); ++i) copy[i] = m.world.squad_ai[i];
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlainCopy);

// The route mission: 40 groups, each on a route of four points across a 200 x 200 open grid; the
// player's groups 0..7 stand in the west half and each enemy group within 20 cells of one of them.
constexpr int kGridCells = 200;
constexpr std::int16_t kSearchFrom = 3, kSearchTo = 196;

mr::test::MissionImageBuilder route_image() {
    mr::test::MissionImageBuilder b = bench_image();
    for (std::uint32_t g = 0; g < kGroups; ++g) b.put16(mr::ai_boot_ee::kSensorRanges + 12 * g, 30);
    return b;
}

struct RouteMission {
    mr::EeRam ram = route_image().ram();
    mr::World world = mr::import_world(ram);
    mr::Simulation sim{world, ram};

    RouteMission() {
        mr::test::build_path_grid(world, std::vector<std::string>(kGridCells, std::string(kGridCells, '.')));
        world.routes.clear();
        for (int g = 0; g < kGroups; ++g) {
            const int x0 = g < 8 ? 10 + 10 * g : 20 + 10 * (g % 8);
            const int z0 = 20 + 4 * g;
            mr::WorldRoute route;
            route.id = static_cast<std::int32_t>(g);
            for (int i = 0; i < 4; ++i) {
                mr::RoutePoint p;
                p.set<std::int16_t>(mr::route_point_field::kCellX, static_cast<std::int16_t>(x0 + 30 * i));
                p.set<std::int16_t>(mr::route_point_field::kCellZ, static_cast<std::int16_t>(z0 + 5 * (i % 2)));
                p.set<std::uint8_t>(mr::route_point_field::kHeading16, 4);
                p.set<std::uint8_t>(mr::route_point_field::kMode, 5);
                p.set<std::uint8_t>(mr::route_point_field::kNextPoint, static_cast<std::uint8_t>((i + 1) % 4));
                route.points.push_back(p);
            }
            world.routes.push_back(route);
            world.route_index.at(static_cast<std::size_t>(g)) = static_cast<std::int8_t>(g);
            world.current_route_point.at(static_cast<std::size_t>(g)) = 0;
            for (int k = 0; k < 3; ++k) {
                const int u = 3 * g + k;
                mr::AuxRecord& a = world.aux[static_cast<std::size_t>(u)];
                a.set<std::uint32_t>(mr::aux_field::kHpWord, 60);
                a.set<std::int32_t>(mr::aux_field::kX, (x0 + 2 * k) * 160 + 80);
                a.set<std::int32_t>(mr::aux_field::kZ, (z0 + k) * 160 + 80);
                a.set<std::int32_t>(mr::aux_field::kRange, 12 * 160);
                a.set<std::int16_t>(mr::aux_field::kState, 3);
                a.set<std::int16_t>(mr::aux_field::kAttacker, -1);
            }
        }
        for (int g = 0; g < kGroups; ++g) {
            mr::SquadAiRecord& r = world.squad_ai[static_cast<std::size_t>(g)].record;
            for (int k = 0; k < 3; ++k) {
                r.set<std::int8_t>(static_cast<std::size_t>(k) * mr::SquadAiRecord::kMemberSize + mr::squad_member::kTargetGroup, -1);
                r.set<std::int16_t>(static_cast<std::size_t>(k) * mr::SquadAiRecord::kMemberSize + mr::squad_member::kPathJob, -1);
            }
        }
        mr::squad_ai(sim);  // the members take the units' places
    }

    // The ring emptied and one full search from corner to corner queued, as a member's request does.
    void queue_search() {
        for (std::uint8_t slot = 0; slot < mr::path_job::kSlots; ++slot) mr::release_path_job(sim, slot);
        mr::set_path_globals_u16(sim, mr::path_globals::kBusy, 0);
        mr::set_path_globals_u16(sim, mr::path_globals::kServed, mr::path_globals::kNone);
        mr::set_path_globals_u16(sim, mr::path_globals::kHead, 0);
        mr::set_path_globals_u16(sim, mr::path_globals::kTail, 0);
        mr::queue_path_job(sim, kSearchFrom, kSearchFrom, kSearchTo, kSearchTo, 39, 2);
    }
};

RouteMission& route_mission() {
    static RouteMission m;
    return m;
}

void RouteTickWithSearch(benchmark::State& state) {
    RouteMission& m = route_mission();
    std::int64_t searched = 0;
    for (auto _ : state) {
        m.queue_search();
        mr::squad_ai(m.sim);
        searched += mr::path_globals_u16(m.sim, mr::path_globals::kServed) == 0 ? 1 : 0;
    }
    benchmark::DoNotOptimize(m.world.squad_ai.data());
    // The share of ticks that served the queued search (1 when every tick did).
    state.counters["searched"] = static_cast<double>(searched) / static_cast<double>(state.iterations());
}
BENCHMARK(RouteTickWithSearch);

void FullSearchAlone(benchmark::State& state) {
    RouteMission& m = route_mission();
    std::uint32_t end = 0;
    for (auto _ : state) {
        mr::EeFpuScope fpu;
        mr::fill_path_grid(m.sim, mr::kPathOpen);
        mr::mark_path_walls(m.sim, mr::kPathWall);
        end = mr::path_wave_search(m.sim, kSearchFrom, kSearchFrom, kSearchTo, kSearchTo);
        benchmark::DoNotOptimize(end);
    }
    state.counters["reached"] = end == mr::pack_cell(kSearchTo, kSearchTo) ? 1 : 0;
}
BENCHMARK(FullSearchAlone);

// The detection mission: a map of 5 x 2 tiles whose layers 0 and 1 hold 50 x 20 cells of open
// ground crossed by low ridges, every unit standing on it. Sensor kind 0 looks with method 1 (field
// of view and line of sight), kinds 1 and 2 with method 2, kinds 3 to 5 with method 3; each group
// sees 30 cells with kind 0 and kinds 2 to 4, and every leader sweeps kinds 2 to 5.
constexpr std::int16_t kTilesX = 5, kTilesZ = 2;
constexpr int kLayerCellsX = 10 * kTilesX, kLayerCellsZ = 10 * kTilesZ;
constexpr std::int16_t kDetectionRange = 30;

mr::test::MissionImageBuilder detection_image() {
    mr::test::MissionImageBuilder b = bench_image();
    b.terrain_size(kTilesX, kTilesZ).layer(0, 0).layer(1, 100);
    for (const int slot : {0, 1}) {
        const std::uint32_t cells = b.layer_address(slot) + 16;
        for (int z = 0; z < kLayerCellsZ; ++z) {
            for (int x = 0; x < kLayerCellsX; ++x) {
                // Ground below the eye line (byte 100), ridges at or above it (byte 0) every 13th cell.
                const bool ridge = (x * 7 + z * 3) % 13 == 0;
                b.put8(cells + static_cast<std::uint32_t>(z * kLayerCellsX + x), ridge ? 0 : 100);
            }
        }
    }
    constexpr std::uint32_t kMethods = 0x3A8550;
    const std::uint8_t methods[6] = {1, 2, 2, 3, 3, 3};
    for (std::uint32_t k = 0; k < 6; ++k) b.put8(kMethods + k, methods[k]);
    for (std::uint32_t g = 0; g < kGroups; ++g) {
        for (const std::uint32_t kind : {0u, 2u, 3u, 4u})
            b.put16(mr::ai_boot_ee::kSensorRanges + 12 * g + 2 * kind, kDetectionRange);
    }
    return b;
}

struct DetectionMission {
    mr::EeRam ram = detection_image().ram();
    mr::World world = mr::import_world(ram);
    mr::Simulation sim{world, ram};
    // The viewer and slot pairs in range: viewer group, member, target group, slot.
    std::vector<std::array<std::int32_t, 4>> pairs;

    DetectionMission() {
        for (int u = 0; u < 3 * kGroups; ++u) {
            mr::AuxRecord& a = world.aux[static_cast<std::size_t>(u)];
            a.set<std::uint32_t>(mr::aux_field::kHpWord, 60);
            a.set<std::int32_t>(mr::aux_field::kX, 5 + (u * 977) % (10 * kLayerCellsX - 10));
            a.set<std::int32_t>(mr::aux_field::kZ, 5 + (u * 613) % (10 * kLayerCellsZ - 10));
            a.set<std::int16_t>(mr::aux_field::kHeading, static_cast<std::int16_t>((u * 37) % 360 - 180));
            a.set<std::int16_t>(mr::aux_field::kState, static_cast<std::int16_t>(u % 9));
            a.set<std::int16_t>(mr::aux_field::kAttacker, -1);
        }
        mr::squad_ai(sim);  // the members take the units' places and distances
        for (int g = 0; g < kGroups; ++g) {
            mr::SquadAiRecord& r = world.squad_ai[static_cast<std::size_t>(g)].record;
            r.set<std::int8_t>(mr::squad_group::kLeader, 0);
            r.set<std::int8_t>(mr::squad_group::kDetectionMode, 3);
        }
        mr::SquadSystems sq(sim);
        for (int g = 0; g < kGroups; ++g) {
            const bool player = g < 8;
            for (int m = 0; m < 3; ++m) {
                mr::SquadMember v = sq.member(g, m);
                if (!v.active()) continue;
                for (int t = player ? 8 : 0; t < (player ? kGroups : 8); ++t) {
                    for (int s = 0; s < 3; ++s) {
                        if (!sq.member(t, s).active()) continue;
                        if (v.s16(v.distance_field(t, s)) <= kDetectionRange) pairs.push_back({g, m, t, s});
                    }
                }
            }
        }
    }
};

DetectionMission& detection_mission() {
    static DetectionMission m;
    return m;
}

void DetectionPasses(benchmark::State& state) {
    DetectionMission& m = detection_mission();
    mr::SquadSystems sq(m.sim);
    for (auto _ : state) {
        // Each tick starts, as after the member sync, with no nearest slot found: a look only
        // searches further for a slot nearer than what the viewer has found already.
        for (int g = 0; g < kGroups; ++g) {
            for (int k = 0; k < 3; ++k) {
                mr::SquadMember v = sq.member(g, k);
                v.put16(mr::squad_member::kNearestDetected, 9999);
                v.put16(mr::squad_member::kNearestEngageable, 9999);
            }
        }
        mr::MissionSystems systems(m.sim);
        {
            mr::EeFpuScope fpu;
            systems.detection_pass(1);
            systems.detection_pass(0);
        }
        systems.target_coordination();
    }
    benchmark::DoNotOptimize(m.world.squad_ai.data());
    state.counters["pairs"] = static_cast<double>(m.pairs.size());
}
BENCHMARK(DetectionPasses);

void LineOfSightBaseline(benchmark::State& state) {
    DetectionMission& m = detection_mission();
    mr::SquadSystems sq(m.sim);
    std::size_t clear = 0;
    for (auto _ : state) {
        mr::MissionSystems systems(m.sim);
        mr::EeFpuScope fpu;
        clear = 0;
        for (const auto& [g, k, t, s] : m.pairs) {
            const mr::SquadMember v = sq.member(g, k), o = sq.member(t, s);
            using namespace mr::squad_member;
            clear += systems.detection_line_of_sight(1, v.s32(kX), v.s32(kY) + systems.eye_height(g, k, 1),
                                                     v.s32(kZ), o.s32(kX),
                                                     o.s32(kY) + systems.eye_height(t, s, 0), o.s32(kZ));
        }
        benchmark::DoNotOptimize(clear);
    }
    state.counters["clear"] = static_cast<double>(clear);
}
BENCHMARK(LineOfSightBaseline);

}  // namespace

// The console report, then the tick's time, its ratio to the copy (at most 100) and its share of
// the 33.3 ms tick (under 2 %); the route tick's ratio to its full search alone (at most 10) and
// its share of the tick (under 15 %).
int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        const double tick = mr::bench::seconds_of(runs, "SquadAiTick");
        const double copy = mr::bench::seconds_of(runs, "PlainCopy");
        if (tick > 0 && copy > 0) {
            std::printf(
                "squad_ai over %d groups: %.1f us per tick, ratio to the plain copy: %.1f (at most 100), "
                "share of the 33.3 ms tick: %.3f %% (under 2 %%)\n",
                kGroups, tick * 1e6, tick / copy, tick / (1.0 / 30.0) * 100.0);
        }
        const double routes = mr::bench::seconds_of(runs, "RouteTickWithSearch");
        const double search = mr::bench::seconds_of(runs, "FullSearchAlone");
        if (routes > 0 && search > 0) {
            std::printf(
                "squad_ai over %d groups on routes with one full search: %.1f us per tick, ratio to the search "
                "alone (%.1f us): %.2f (at most 10), share of the 33.3 ms tick: %.2f %% (under 15 %%)\n",
                kGroups, routes * 1e6, search * 1e6, routes / search, routes / (1.0 / 30.0) * 100.0);
        }
        const double passes = mr::bench::seconds_of(runs, "DetectionPasses");
        const double sight = mr::bench::seconds_of(runs, "LineOfSightBaseline");
        if (passes > 0 && sight > 0) {
            std::printf(
                "detection passes and target coordination over %d groups: %.1f us, ratio to the line of "
                "sight alone (%.1f us): %.2f (at most 2), share of the 33.3 ms tick: %.2f %% (under 10 %%)\n",
                kGroups, passes * 1e6, sight * 1e6, passes / sight, passes / (1.0 / 30.0) * 100.0);
        }
    });
}
