#pragma once
// The player's squad choice: the selected squad (EE s16 0x3A89B4) and its focused member (the
// World's focus word). A squad is usable when it is not masked (EE u16 0x3A9400, bit g) and its
// group's active member count (+0) is positive; a member is usable when its HP byte is above 0 or
// its flag word +144 has bit 9. A squad whose members are all gone is marked empty (count 0) the
// first time a choice on it fails.

#include "game/machine/world.hpp"

#include <cstdint>

namespace mr {

class Simulation;

namespace group_field {
inline constexpr std::size_t kActiveCount = 0x00;  // s16, 0 or less: the squad is empty
inline constexpr std::size_t kLeader = 0x04;       // u32 EE address of the leader's UnitRecord
inline constexpr std::size_t kStance = 0x0C;       // u16 stance chosen for the squad
}  // namespace group_field

// The World's group record n; std::out_of_range "invalid vector subscript" outside the vector.
GroupRecord& group_record_at(World& world, std::int32_t n);

// The Simulation-level entry of InputSystems::focus_group_step for the event sequences and mission
// scripts: moves the selected squad by `step` within groups first..last (wrapping when asked) and
// focuses its first usable member; true when it did.
bool focus_next_group(Simulation& sim, std::int32_t step, std::int32_t first, std::int32_t last, bool wrap);

}  // namespace mr
