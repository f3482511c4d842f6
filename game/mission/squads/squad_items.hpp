#pragma once
// The squads' item entries that the unit code marks and uses up (support strikes, lobbed rounds,
// devices) and the lock-breaking device. Not translated yet: each counts a named hit, answers
// "nothing done" (1, or false for the device) and changes nothing.

#include <cstdint>

namespace mr {

class Simulation;

// The state byte of squad `squad`'s first item of `kind` (and of its current item when the same);
// 0 done, 1 nothing done.
std::int32_t set_squad_item_state(Simulation& sim, std::int32_t squad, std::int32_t kind, std::int32_t state);
// One item of `kind` of the squad used up; 0 done, 1 nothing done.
std::int32_t consume_squad_item(Simulation& sim, std::int32_t squad, std::int32_t kind);
// The squad's lock-breaking device: the other side's units that aim at the squad's current member
// lose their lock for a while; true when it was used.
bool break_enemy_locks(Simulation& sim, std::int32_t squad);

}  // namespace mr
