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
    std::uint64_t hits(const std::string& text) const {
        const auto it = sim.hit_counters().find(text);
        return it == sim.hit_counters().end() ? 0 : it->second;
    }
};

inline float float_of(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace mr::test
