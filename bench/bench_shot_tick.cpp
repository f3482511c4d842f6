// One Simulation::frame with its tick over a 120-unit mission (40 squads of three on the terrain
// benchmark's map, half standing and half walking, every unit with a model) with a third of the
// units firing: shells and missiles in their first-table channels, lobbed rounds in the second.
// The stages of the other subsystems are stand-ins that do nothing; the unit loop and the shot
// stage are the game's. Each iteration first puts the unit and command vectors, the written EE
// pages (the channels among them) and the generator back to the same start, so that every frame
// does the same work; the baseline does that alone and then one plain pass over the same unit,
// command and channel bytes. The run ends with the frame's share of the 33.3 ms tick and the
// ratio to the baseline.
#include "game/machine/simulation.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/units/shots/projectile_channels.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/stage_map.hpp"
#include "tests/support/unit_rig.hpp"

#include "bench/bench_report.hpp"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace mr::unit_field;
namespace sc = mr::shot_channel;

constexpr std::int16_t kUnits = 120;
constexpr double kTickSeconds = 1.0 / 30.0;

struct Mission {
    std::unique_ptr<mr::test::UnitRig> rig;
    std::vector<mr::UnitRecord> units;
    std::vector<mr::CommandRecord> commands;
    mr::PageMap pages;
    std::uint32_t seed = 0;
    int in_flight = 0;

    Mission() {
        rig = std::make_unique<mr::test::UnitRig>(kUnits, [](mr::test::MissionImageBuilder& b, mr::test::StageMap& map) {
            map = mr::test::rough_stage_map();
            b.group_count(40);
            mr::test::patrol_types(b);
            // Weapon 1: hit chance 60 and damage 5 out to 200 units; speed 4, turning 0.05.
            for (std::uint32_t n = 0; n < 4; ++n) {
                mr::test::set_weapon_word(b, 1, 0x30 + 4 * n, (60u << 16) | (200 * (n + 1)));
                mr::test::set_weapon_word(b, 1, 0x40 + 4 * n, (5u << 16) | (200 * n));
            }
            mr::test::set_weapon_word(b, 1, 0x68, std::bit_cast<std::uint32_t>(4.0f));
            mr::test::set_weapon_word(b, 1, 0x6C, std::bit_cast<std::uint32_t>(0.05f));
            mr::test::set_weapon_word(b, 1, 0x70, std::bit_cast<std::uint32_t>(0.05f));
            mr::test::set_weapon_word(b, 1, 0x7C, 20);
            mr::test::set_weapon_word(b, 1, 0x78, 1);  // one muzzle bone (bone 0)
        });
        mr::Simulation& sim = *rig->sim;
        const auto none = [](mr::Simulation&) {};
        for (mr::MissionRoutines::Stage* s :
             {&sim.routines.hud_packets_begin, &sim.routines.input_stage, &sim.routines.camera_stage,
              &sim.routines.map_update, &sim.routines.hud_markers, &sim.routines.effects_slots,
              &sim.routines.aux_sync, &sim.routines.model_stage, &sim.routines.effects_projectiles,
              &sim.routines.lock_stage, &sim.routines.hud_packets_end, &sim.routines.squad_ai,
              &sim.routines.event_sequence, &sim.routines.hud_frame, &sim.routines.effects_stage,
              &sim.routines.tint_step, &sim.routines.cut_black_step, &sim.routines.flash_step,
              &sim.routines.glare_step, &sim.routines.update_pad_work_areas, &sim.routines.draw_queue_clear,
              &sim.routines.vibration_frame, &sim.routines.sound_frame})
            *s = none;
        sim.routines.fade_step = [](mr::Simulation&, int) {};
        sim.routines.transition_step = [](mr::Simulation&, int) {};
        sim.routines.mission_frame = [](mr::Simulation& s) -> std::uint32_t {
            s.tick();
            return 0;
        };
        sim.routines.start_motion = [](mr::Simulation&, std::int32_t, std::uint32_t, std::int32_t) { return 1; };
        sim.routines.start_unit_effect = [](mr::Simulation&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                            std::int32_t) { return -1; };
        sim.mission_mode = 5;
        for (mr::GroupRecord& g : rig->world.groups) g.set<float>(0x08, 300.0f);
        mr::UnitSystems u(sim);
        mr::test::place_patrol(*rig, kUnits, [&](int i, int g, std::uint32_t model) {
            // A model whose bone matrices and positions lie in its own block.
            u.mem.write32(model + 0x24, model + 0x400);
            u.mem.write32(model + 0x28, model + 0x800);
            mr::UnitRecord& r = rig->unit(i);
            r.set<std::int16_t>(kWeapon, 1);
            r.set<std::int8_t>(0x87, 100);
            u.mem.write16(mr::shot_record(u, 0, i) + sc::kKind, 3);
            if (i != 3 * g) return;
            // The squad's first member fires at the next squad's: shells, missiles or a lobbed round.
            const int target = (i + 4) % kUnits;
            switch (g % 3) {
                case 0:
                    u.mem.write16(mr::shot_record(u, 0, i) + sc::kState, 2);
                    u.mem.write16(mr::shot_record(u, 0, i) + sc::kTarget, static_cast<std::uint16_t>(target));
                    break;
                case 1:
                    u.mem.write16(mr::shot_record(u, 0, i) + sc::kState, 6);
                    u.mem.write16(mr::shot_record(u, 0, i) + sc::kTarget, static_cast<std::uint16_t>(target));
                    break;
                default: {
                    const float gx = r.get<float>(kX);
                    const float gz = r.get<float>(kZ);
                    const std::uint32_t s = mr::shot_record(u, 1, i);
                    u.mem.write16(s + sc::kState, 4);
                    u.mem.write16(s + sc::kProjectile, 4);
                    u.mem.write_float(s + sc::kX, gx);
                    u.mem.write_float(s + sc::kY, -80.0f);
                    u.mem.write_float(s + sc::kZ, gz);
                    u.mem.write_float(s + sc::kSpeed, 1.25f);
                    u.mem.write_float(s + sc::kPitchRate, 0.05f);
                    u.mem.write_float(s + sc::kHeadingRate, 0.05f);
                    u.mem.write_float(s + sc::kBudget, 150.0f);
                    u.mem.write_float(s + sc::kAimX, gx + 100.0f);
                    u.mem.write_float(s + sc::kAimZ, gz + 60.0f);
                    break;
                }
            }
        });
        // One frame launches the rounds: the measured frame steps them in flight.
        sim.frame();
        in_flight = 0;
        for (std::int32_t t = 0; t < 2; ++t)
            for (std::int32_t i = 0; i < kUnits; ++i) {
                const std::uint32_t r = mr::shot_record(u, t, i);
                if (u.mem.read16(r + sc::kState) != 0 && u.mem.read16(r + sc::kSubState) != 0) ++in_flight;
            }
        units = rig->world.units;
        commands = rig->world.commands;
        pages = rig->world.pages;
        seed = sim.seed;
    }
};

Mission& mission() {
    static Mission m;
    return m;
}

void restore(Mission& m) {
    m.rig->world.units = m.units;
    m.rig->world.commands = m.commands;
    m.rig->world.pages = m.pages;
    m.rig->sim->seed = m.seed;
}

void PlainPass(benchmark::State& state) {
    Mission& m = mission();
    mr::UnitSystems u(*m.rig->sim);
    for (auto _ : state) {
        restore(m);
        std::uint64_t sum = 0;
        for (const mr::UnitRecord& r : m.rig->world.units)
            for (std::uint8_t b : r.bytes) sum += b;
        for (const mr::CommandRecord& r : m.rig->world.commands)
            for (std::uint8_t b : r.bytes) sum += b;
        for (std::int32_t k = 0; k < 3; ++k)
            for (std::int32_t i = 0; i < kUnits; ++i) {
                const std::uint32_t r = mr::shot_record(u, k, i);
                for (std::uint32_t o = 0; o < sc::kSize; o += 4) sum += u.mem.read32(r + o);
            }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(PlainPass);

void FrameWithTick(benchmark::State& state) {
    Mission& m = mission();
    for (auto _ : state) {
        restore(m);
        m.rig->sim->frame();
        benchmark::DoNotOptimize(m.rig->world.units.data());
    }
    if (!m.rig->sim->reports().empty()) state.SkipWithError(m.rig->sim->reports().front().c_str());
    state.counters["in_flight"] = m.in_flight;
}
BENCHMARK(FrameWithTick);

}  // namespace

int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        const double frame = mr::bench::seconds_of(runs, "FrameWithTick"),
                     base = mr::bench::seconds_of(runs, "PlainPass");
        if (frame <= 0 || base <= 0) return;
        std::printf(
            "frame with its tick, %d units, a third firing: %.1f us, %.2f%% of the 33.3 ms tick, ratio to the "
            "plain pass: %.1f\n",
            kUnits, frame * 1e6, 100.0 * frame / kTickSeconds, frame / base);
    });
}
