#pragma once
// Short hands of the detection, sensor and target code over the World's squad-AI records and AI
// regions.

#include "game/machine/world.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace mr::squad_view {

// The index of an AI region by its name (kAiRegions.size() for none).
constexpr std::size_t region_index(std::string_view name) {
    for (std::size_t i = 0; i < world_ee::kAiRegions.size(); ++i)
        if (name == world_ee::kAiRegions[i].name) return i;
    return world_ee::kAiRegions.size();
}

// A byte of an AI region; an index past it throws std::runtime_error.
inline std::uint8_t& region_byte(World& w, std::size_t region, std::size_t index) {
    std::vector<std::uint8_t>& bytes = w.ai_regions[region].bytes;
    if (index >= bytes.size()) throw std::runtime_error("squad-AI sensor block index out of range");
    return bytes[index];
}

// Member slot s (0..3) of group g; a group past the records throws std::out_of_range.
inline SquadMember member_of(World& w, std::int32_t g, std::int32_t s) {
    return SquadMember{&w.squad_ai.at(static_cast<std::size_t>(g)).record,
                       static_cast<std::size_t>(s) * SquadAiRecord::kMemberSize};
}

// The group's leader, or -1 when its leader byte names no member (groups whose leader lies outside
// 0..2 have no leader value, map bonus or common target).
inline std::int32_t leader_of(World& w, std::int32_t g) {
    const std::int32_t l = w.squad_ai.at(static_cast<std::size_t>(g)).record.get<std::int8_t>(squad_group::kLeader);
    return l >= 0 && l < 3 ? l : -1;
}

}  // namespace mr::squad_view
