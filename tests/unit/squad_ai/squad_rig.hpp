#pragma once
// A booted mission for the squad AI's tests: the image of MissionImageBuilder with the squad
// fixture, the World and the strict Simulation over it (real routines), and short hands for its
// records.

#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "tests/support/squad_ai_fixture.hpp"

#include <cstring>
#include <string>

namespace mr::test {

struct SquadRig {
    explicit SquadRig(const MissionImageBuilder& b) : ram(b.ram()), world(import_world(ram)), sim(world, ram) {}

    EeRam ram;
    World world;
    Simulation sim;

    SquadMember member(int g, int k) {
        return SquadMember{&world.squad_ai.at(static_cast<std::size_t>(g)).record,
                           static_cast<std::size_t>(k) * SquadAiRecord::kMemberSize};
    }
    AuxRecord& aux(int u) { return world.aux.at(static_cast<std::size_t>(u)); }
    CommandRecord& command(int u) { return world.commands.at(static_cast<std::size_t>(u)); }
    UnitRecord& unit(int u) { return world.units.at(static_cast<std::size_t>(u)); }
    std::uint64_t hits(const std::string& text) const {
        const auto it = sim.hit_counters().find(text);
        return it == sim.hit_counters().end() ? 0 : it->second;
    }
    std::uint64_t not_ported(const std::string& text) const {
        const auto it = sim.not_ported_by_text().find(text);
        return it == sim.not_ported_by_text().end() ? 0 : it->second;
    }
    // A live unit in the aux record: HP 50 at fine position (x, z).
    void live(int u, std::int32_t x, std::int32_t z) {
        aux(u).set<std::uint32_t>(aux_field::kHpWord, 50);
        aux(u).set<std::int32_t>(aux_field::kX, x);
        aux(u).set<std::int32_t>(aux_field::kZ, z);
        aux(u).set<std::int16_t>(aux_field::kAttacker, -1);
    }
};

// A builder with the squad fixture for `groups` groups.
inline MissionImageBuilder squad_image(int groups, SquadAiLayout* layout = nullptr) {
    MissionImageBuilder b;
    const SquadAiLayout l = prepare_squad_ai(b, groups);
    if (layout != nullptr) *layout = l;
    return b;
}

}  // namespace mr::test
