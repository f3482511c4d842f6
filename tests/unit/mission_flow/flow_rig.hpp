#pragma once
// A booted mission for the mission flow's tests: the image of MissionImageBuilder with what the
// flow reads (mission_flow_builder), the World, the Simulation with its tick stages recorded (the
// mission frame, fades and transitions are the real ones) and an idle stream queue.

#include "game/audio/ee_sound.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/flow/mission_flow.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "tests/support/mission_flow_builder.hpp"
#include "tests/unit/simulation/routine_recorder.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace mr::test {

struct FlowRig {
    explicit FlowRig(const MissionImageBuilder& b) : ram(b.ram()), world(import_world(ram)), sim(world, ram) {
        const MissionRoutines real = mission_routines();
        recorder.install(sim);
        sim.routines.mission_frame = real.mission_frame;
        sim.routines.fade_step = real.fade_step;
        sim.routines.transition_step = real.transition_step;
        SimMemory m = sim.memory();
        stream_queue_setup(m);
    }

    EeRam ram;
    World world;
    Simulation sim;
    RoutineRecorder recorder;

    SimMemory mem() { return sim.memory(); }
    bool ticked() const {
        return std::find(recorder.calls.begin(), recorder.calls.end(), "input_stage") != recorder.calls.end();
    }
    void mode(std::uint8_t m) { sim.set_mission_mode(m); }
    std::uint64_t not_ported(const std::string& text) const {
        const auto it = sim.not_ported_by_text().find(text);
        return it == sim.not_ported_by_text().end() ? 0 : it->second;
    }
    std::uint64_t hits(const std::string& text) const {
        const auto it = sim.hit_counters().find(text);
        return it == sim.hit_counters().end() ? 0 : it->second;
    }
};

// Squad-AI member fields of the World's records: status (0 empty, 1 inactive, 2 active) and the
// attacker (group 0xFF: none). `clear_squads` empties every member of every group and takes the
// attackers away, so a test sets only what it needs.
inline constexpr std::size_t kSquadStatus = 0x2BE;
inline constexpr std::size_t kSquadAttacker = 0x289;
inline void set_member(World& w, int group, int member, std::uint8_t status, std::uint8_t attacker_group = 0xFF,
                       std::uint8_t attacker_member = 0) {
    SquadAiRecord& rec = w.squad_ai.at(static_cast<std::size_t>(group)).record;
    const std::size_t base = static_cast<std::size_t>(member) * SquadAiRecord::kMemberSize;
    rec.set<std::uint8_t>(base + kSquadStatus, status);
    rec.set<std::uint8_t>(base + kSquadAttacker, attacker_group);
    rec.set<std::uint8_t>(base + kSquadAttacker + 1, attacker_member);
}
inline void clear_squads(World& w) {
    for (std::size_t g = 0; g < w.squad_ai.size(); ++g) {
        for (int m = 0; m < 4; ++m) set_member(w, static_cast<int>(g), m, 0);
        for (int m = 0; m < 3; ++m)
            for (std::size_t l = 0; l < 3; ++l)
                w.squad_ai[g].record.set<std::uint8_t>(static_cast<std::size_t>(m) * SquadAiRecord::kMemberSize + 0x2B4 + l, 0);
    }
}
// The mission tally (ai.stats) of a World.
inline std::vector<std::uint8_t>& tally_of(World& w) {
    for (std::size_t i = 0; i < world_ee::kAiRegions.size(); ++i)
        if (std::string(world_ee::kAiRegions[i].name) == "ai.stats") return w.ai_regions[i].bytes;
    throw std::logic_error("no ai.stats");
}

inline float float_of(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace mr::test
