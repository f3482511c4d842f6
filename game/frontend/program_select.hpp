#pragma once
// The briefing's program select (FrontEnd::program_select is its frame): its EE state and the
// campaign tables it lists, the opening and closing phase, and the list's frame.

#include "game/frontend/campaign.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/pilot_roster.hpp"

#include <cstdint>

namespace mr {

namespace program_select_ee {
// The stage of program p (u8 + p), and of stage s its preview and name sprites (u8 + s).
inline constexpr std::uint32_t kProgramStages = kEeProgramStages + 1;
inline constexpr std::uint32_t kStagePreviews = 0x33BEE0, kStageNames = 0x33BF48;
// The program chosen last (u8): the cursor starts on it.
inline constexpr std::uint32_t kLastProgram = roster_ee::kTeamSetupByte;
// State 0..2, the next phase's start flag, the number listed (s16), the 39 list entries {u16
// program, u16 list state: 1 new, 2 available, 3 listed by cheat_unlock}, the arrows' pulse.
inline constexpr std::uint32_t kSelectState = 0x3A8A74, kPhaseFlag = 0x3A8A75, kListed = 0x3A8A72;
inline constexpr std::uint32_t kEntries = 0x33C140;
inline constexpr std::uint32_t kPulseDirection = 0x3A8A76, kPulseLevel = 0x3A8A77;
// u32: the frame SpriteSet's layout table.
inline constexpr std::uint32_t kFrameLayout = 0x340688;
}  // namespace program_select_ee

// Phase 0 opens (lists the programs, fades in), phase 2 closes (stops the streams after a choice,
// fades out); true on the frame the phase has finished.
bool program_select_update(const FrontEnd& fe, std::int32_t phase);
// The list's frame: mode 1 with input, 2 drawing only; 1 when the select is over.
std::int32_t draw_program_list(const FrontEnd& fe, std::int32_t mode);

}  // namespace mr
