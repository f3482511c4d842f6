#pragma once
// Stand-ins for every routine that a Simulation's frame and tick call: each appends its name to
// `calls` and then runs the action given for that name, if any. The fade and transition steps are
// named with their channel or slot ("fade_step 0").

#include "game/machine/simulation.hpp"
#include "game/mission/hud/ui_systems.hpp"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mr::test {

struct RoutineRecorder {
    std::vector<std::string> calls;
    // Keys must equal the recorded name exactly, number included: "fade_step 0" matches channel 0
    // only, and a plain "fade_step" never matches.
    std::map<std::string, std::function<void(Simulation&)>> actions;
    std::uint32_t exit_code = 0;  // what the mission frame stand-in returns

    void record(const std::string& name, Simulation& sim) {
        calls.push_back(name);
        // Looked up at each call, after the name is logged, so actions may be added after install,
        // and calls made by an action are listed behind its own name.
        const auto action = actions.find(name);
        if (action != actions.end()) action->second(sim);
    }

    void install(Simulation& sim) {
        MissionRoutines& r = sim.routines;
        r.mission_frame = [this](Simulation& s) {
            record("mission_frame", s);
            // Read after the action has run, so an action can set the code that this same call
            // returns.
            return exit_code;
        };
        r.draw_queue_clear = [this](Simulation& s) { record("draw_queue_clear", s); };
        r.fade_step = [this](Simulation& s, int c) { record("fade_step " + std::to_string(c), s); };
        r.transition_step = [this](Simulation& s, int slot) { record("transition_step " + std::to_string(slot), s); };
        // This routine receives a UnitSystems, so the simulation comes from its sim pointer, which
        // must not be null.
        r.unit_loop = [this](UnitSystems& u) { record("unit_loop", *u.sim); };
        const std::pair<const char*, MissionRoutines::Stage MissionRoutines::*> stages[] = {
            {"update_pad_work_areas", &MissionRoutines::update_pad_work_areas},
            {"vibration_frame", &MissionRoutines::vibration_frame},
            {"sound_frame", &MissionRoutines::sound_frame},
            {"refill_squad_magazines", &MissionRoutines::refill_squad_magazines},
            {"hud_packets_begin", &MissionRoutines::hud_packets_begin},
            {"input_stage", &MissionRoutines::input_stage},
            {"camera_stage", &MissionRoutines::camera_stage},
            {"map_update", &MissionRoutines::map_update},
            {"hud_markers", &MissionRoutines::hud_markers},
            {"effects_slots", &MissionRoutines::effects_slots},
            {"aux_sync", &MissionRoutines::aux_sync},
            {"model_stage", &MissionRoutines::model_stage},
            {"shot_stage", &MissionRoutines::shot_stage},
            {"effects_projectiles", &MissionRoutines::effects_projectiles},
            {"lock_stage", &MissionRoutines::lock_stage},
            {"hud_packets_end", &MissionRoutines::hud_packets_end},
            {"squad_ai", &MissionRoutines::squad_ai},
            {"event_sequence", &MissionRoutines::event_sequence},
            {"hud_frame", &MissionRoutines::hud_frame},
            {"effects_stage", &MissionRoutines::effects_stage},
            {"tint_step", &MissionRoutines::tint_step},
            {"cut_black_step", &MissionRoutines::cut_black_step},
            {"flash_step", &MissionRoutines::flash_step},
            {"glare_step", &MissionRoutines::glare_step},
        };
        for (const auto& [name, member] : stages) {
            // A named copy, since C++17 lambdas cannot capture a structured binding; each lambda
            // then owns its string.
            const std::string n = name;
            r.*member = [this, n](Simulation& s) { record(n, s); };
        }
    }
};

}  // namespace mr::test
