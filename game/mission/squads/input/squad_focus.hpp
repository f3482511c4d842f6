#pragma once
// The player's squad focus as the story scenes move it: the next player squad that can be focused.

#include <cstdint>

namespace mr {

class Simulation;

// Moves the player's selected squad (EE 0x3A89B4) by `step` within groups first..first + count - 1
// (wrapping when asked), skipping masked or empty groups, and focuses its first living member;
// true when it switched. Not translated yet: it counts "focus_next_group not ported" and answers
// false, so the focus stays.
bool focus_next_group(Simulation& sim, std::int32_t step, std::int32_t first, std::int32_t count, bool wrap);

}  // namespace mr
