#pragma once
// The stages' trigger tables: per stage, 61 trigger words (the console routine that runs while
// trigger n is set; 0 none) and one group word per group (the routine that handles the group),
// read-only data of the game's executable.

#include "game/machine/sim_memory.hpp"

#include <cstdint>
#include <optional>

namespace mr {

struct StageTriggerTable {
    static constexpr std::uint32_t kGroupWordsOffset = 0xF8;
    std::uint32_t address = 0;

    std::uint32_t trigger_word(SimMemory& mem, std::int32_t n) const {
        return mem.read32(address + 4 * static_cast<std::uint32_t>(n));
    }
    std::uint32_t group_word(SimMemory& mem, std::int32_t g) const {
        return mem.read32(address + kGroupWordsOffset + 4 * static_cast<std::uint32_t>(g));
    }
};

// Routines that stage 5's table names and its script knows (a stage's data may list them under any
// trigger or group): the target down (the enemy leader, member 0 of group 8, without HP wins the
// mission), the win, the loss confirmation, and the target's group handler that lets it move.
namespace stage5_routines {
inline constexpr std::uint32_t kTargetDown = 0x12DF50;
inline constexpr std::uint32_t kWin = 0x12E338;
inline constexpr std::uint32_t kLossConfirm = 0x12E390;
inline constexpr std::uint32_t kReleaseTarget = 0x12E528;
}  // namespace stage5_routines

// The table of a stage with a script of its own (stage bytes 0x01..0x06, 0x16, 0x17, 0x42); none
// for the stages the common script serves.
std::optional<StageTriggerTable> stage_trigger_table(std::uint8_t stage);

}  // namespace mr
