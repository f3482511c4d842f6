#pragma once
// The campaign's EE words: the state machine's own words and the save-data fields it reads and
// writes. Everything lives in the BootImage's EE RAM, so a restored image keeps the campaign where
// it was (the mission end and the scene teardown carry these words over).

#include "game/frontend/save_data.hpp"
#include "game/machine/boot_image.hpp"

#include <cstdint>

namespace mr {

// CampaignState (s16, read sign-extended) is kEeCampaignState (game.hpp); the entered flag (u32)
// is 1 while the current state has not yet done its entry work.
inline constexpr std::uint32_t kEeCampaignEntered = 0x3A82F4;
// Deployment kind (u8): 1 story mission, 2 simulator program, 3 training program from the list,
// 255 none.
inline constexpr std::uint32_t kEeDeploymentKind = 0x3A82F8;
inline constexpr std::uint8_t kDeployStory = 1;
inline constexpr std::uint8_t kDeploySimulator = 2;
inline constexpr std::uint8_t kDeployTraining = 3;
inline constexpr std::uint8_t kDeployNone = 255;
// The stage type that the stage set-up stored (u8; 1 = a story mission).
inline constexpr std::uint32_t kEeStageType = 0x3A830D;
// The briefing screen's state byte (0 menu, 1 situation scene, 2 program list, 5 ...).
inline constexpr std::uint32_t kEeBriefingState = 0x3A8B80;

// The save-data region's first word (kEeSaveData, u32) holds the mission flags: bit 1 briefing
// opened, bit 2 accepted, bit 3 cleared with them; bits 4..7 the training program index k; the
// byte at +1 is cleared at the start of a round.
inline constexpr std::uint32_t kEeRoundByte = 0x313D11;
inline constexpr std::uint32_t kEeFailureCount = 0x313E57;  // u8, 0..100 failures; cleared on every advance
inline constexpr std::uint32_t kEeRoundClearBytes = 0x313E73;     // 30 bytes cleared per round
inline constexpr std::uint32_t kRoundClearSize = 30;

// Stage byte of mission m (1..13) and of program p (1..39), state byte of program p (0 closed,
// 1 opened and new, 2 seen, 3 opened without the new mark).
inline constexpr std::uint32_t kEeMissionStages = 0x3331DF;
inline constexpr std::uint32_t kEeProgramStages = 0x3331EF;
inline constexpr std::uint32_t kEeProgramStates = 0x333333;
inline constexpr std::int32_t kPrograms = 39;
inline constexpr std::int32_t kMissionsPerRound = 13;
// The training programs\' stages.
inline constexpr std::int32_t kFirstTrainingStage = 41;
inline constexpr std::int32_t kLastTrainingStage = 50;
// The campaign block's first word (kEeCampaignBlock, u32): bit 1 a round completed, bit 2 a later
// round completed, bit 3 every program open, bit 4 and bits 5..7 program-list conditions, bits 10
// and 11 the first visits of the programs of stages 51 and 53.
// Round count (u8): 0 in the first round, at most 100.
inline constexpr std::uint32_t kMaxRoundCount = 100;

// The first program p in 1..39 whose stage byte is `stage`, or 0.
std::int32_t program_of_stage(const BootImage& boot, std::int32_t stage);

}  // namespace mr
