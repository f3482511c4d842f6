#pragma once
// A mission running a stage's own script, for the stage scripts' tests: the flow rig with a radio
// table whose lines are all of one kind, the stage's trigger table cleared, script phase 1, every
// squad member gone with no target, aim or attacker, HP 50 and distances of 200, the bonus bits
// clear, mission mode 5, and a recording detection range.

#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/unit/mission_flow/flow_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <vector>

namespace mr::test {

struct StageScriptImage {
    MissionImageBuilder b;
    MissionFlowLayout layout;
    // Lines of kind 1 are all accepted; of kind 2, one per pass (a pending one refuses the rest).
    StageScriptImage(std::uint8_t stage, std::uint32_t table, std::int16_t groups, std::uint16_t line_kind = 1) {
        b.group_count(groups);
        layout = prepare_mission_flow(b);
        results_fixture(b, layout);
        radio_table(b, layout, 44, std::vector<std::uint16_t>(44, line_kind));
        b.put8(flow_ee::kStage, stage).put16(flow_ee::kScriptPhase, 1).put16(flow_ee::kRadioRequest, 0xFFFF);
        b.put8(flow_ee::kResultIndex, 0xFF);
        for (std::uint32_t n = 0; n < 62 + static_cast<std::uint32_t>(groups); ++n) b.put32(table + 4 * n, 0);
    }
};

struct StageScriptRun {
    explicit StageScriptRun(const StageScriptImage& s) : r(s.b) {
        clear_squads(r.world);
        std::fill_n(tally_of(r.world).begin(), 4, std::uint8_t{0});
        for (auto& sq : r.world.squad_ai)
            for (int m = 0; m < 3; ++m) {
                const std::size_t base = static_cast<std::size_t>(m) * SquadAiRecord::kMemberSize;
                sq.record.set<std::uint8_t>(base + squad_member::kTargetGroup, 0xFF);
                sq.record.set<std::uint8_t>(base + squad_member::kAimGroup, 0xFF);
                sq.record.set<std::uint8_t>(base + squad_member::kAttackerGroup, 0xFF);
                sq.record.set<std::uint8_t>(base + squad_member::kHp, 50);
                sq.record.set<std::uint8_t>(base + squad_member::kBehaviour, 0);
                for (int e = 0; e < 12; ++e) sq.record.set<std::int16_t>(base + 8 + 2 * static_cast<std::size_t>(e), 200);
            }
        r.mode(5);
        r.sim.routines.squad_detection_range = [this](Simulation&, std::int32_t j) {
            asked_ranges.push_back(j);
            return range;
        };
    }
    FlowRig r;
    MissionSystems ms{r.sim};
    SimMemory m = r.mem();
    std::int32_t range = 0;
    std::vector<std::int32_t> asked_ranges;
    bool flag(int n) { return m.read8(flow_ee::kTriggers + static_cast<std::uint32_t>(n)) != 0; }
    void set(int n) { m.write8(flow_ee::kTriggers + static_cast<std::uint32_t>(n), 1); }
    // Trigger n set at a frame step of 1, with the timer word at `timer` holding `frames`.
    void timing(int n, std::uint32_t timer, std::uint32_t frames) {
        set(n);
        r.world.frame_delta = 1;
        m.write32(timer, frames);
    }
    std::uint16_t line() { return m.read16(flow_ee::kRadioRequest); }
    std::uint16_t speaker() { return m.read16(msgee::kCurrentSlot); }
    SquadAiRecord& rec(int g) { return r.world.squad_ai.at(static_cast<std::size_t>(g)).record; }
    void byte(int g, int mem, std::size_t field, std::uint8_t v) {
        rec(g).set<std::uint8_t>(static_cast<std::size_t>(mem) * SquadAiRecord::kMemberSize + field, v);
    }
    // Member `mem` leads group g and aims at member `aim_member` of group `aim_group`.
    void leader_aims(int g, int mem, std::uint8_t aim_group, std::uint8_t aim_member) {
        rec(g).set<std::uint8_t>(squad_group::kLeader, static_cast<std::uint8_t>(mem));
        byte(g, mem, squad_member::kAimGroup, aim_group);
        byte(g, mem, squad_member::kAimMember, aim_member);
    }
    // Distance from member 0 of group g to player member (j, k).
    void distance(int g, int j, int k, std::int16_t d) {
        rec(g).set<std::int16_t>(8 + 8 * static_cast<std::size_t>(j) + 2 * static_cast<std::size_t>(k), d);
    }
    // Player member (j, k) active, d from member 0 of group g.
    void near(int g, int j, int k, std::int16_t d) {
        set_member(r.world, j, k, 2);
        distance(g, j, k, d);
    }
    std::uint32_t bonus() { return tally_of(r.world)[0] | (tally_of(r.world)[1] << 8); }
    // A line of kind 2 still pending: every request is refused until `radio_free`.
    void radio_busy() {
        m.write16(flow_ee::kRadioRequest, 0x7FFF);
        m.write16(flow_ee::kRadioKind, 2);
    }
    void radio_free() {
        m.write16(flow_ee::kRadioRequest, 0xFFFF);
        m.write16(flow_ee::kRadioKind, 0);
    }
    // The numbers of the trigger flags that are set.
    std::vector<int> flags() {
        std::vector<int> v;
        for (int n = 0; n < 63; ++n)
            if (flag(n)) v.push_back(n);
        return v;
    }
    std::uint8_t result_message() { return m.read8(flow_ee::kResultIndex); }
    std::int16_t s16(int g, int mem, std::size_t field) {
        return rec(g).get<std::int16_t>(static_cast<std::size_t>(mem) * SquadAiRecord::kMemberSize + field);
    }
    void cell(int g, int mem, std::int16_t x, std::int16_t z) {
        rec(g).set<std::int16_t>(static_cast<std::size_t>(mem) * SquadAiRecord::kMemberSize + squad_member::kCellX, x);
        rec(g).set<std::int16_t>(static_cast<std::size_t>(mem) * SquadAiRecord::kMemberSize + squad_member::kCellZ, z);
    }
    // The two result units (group, member) as g1, m1, g2, m2.
    std::array<std::uint8_t, 4> result_units() {
        return {m.read8(flow_ee::kResultUnit1), m.read8(flow_ee::kResultUnit1 + 1), m.read8(flow_ee::kResultUnit2),
                m.read8(flow_ee::kResultUnit2 + 1)};
    }
};

// One handler's case: the routine a trigger or group word names, the set-up before the call and
// what it leaves.
struct HandlerCase {
    const char* name;
    std::uint32_t routine;
    std::function<void(StageScriptRun&)> setup;
    std::function<void(StageScriptRun&)> check;
};

// Runs each case on a fresh run of a new stage image (`prepare` may add to it) through the stage's
// handler entry (`&MissionSystems::stage1_trigger`, ...).
template <class Image, void (MissionSystems::*handler)(std::uint32_t)>
void run_handler_cases(std::initializer_list<HandlerCase> cases,
                       const std::function<void(Image&)>& prepare = {}) {
    for (const HandlerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image s;
        if (prepare) prepare(s);
        StageScriptRun run(s);
        c.setup(run);
        (run.ms.*handler)(c.routine);
        c.check(run);
    }
}

}  // namespace mr::test
