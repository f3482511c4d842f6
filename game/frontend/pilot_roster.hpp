#pragma once
// The pilot roster's EE records and tables (the routines are FrontEnd's: pilot_roster.cpp,
// pilot_ranks.cpp, deployment_setup.cpp).
//
// The 30 PilotRecords (2,244 bytes each) lie inside the UI data file; the word at 0x3A8B24 points
// at them once the roster is built. A record's first word holds the rank (low byte), the alt flag
// (bit 8), the second-option flag (bit 9) and the current band index (bits 10..15). Ten rank bands
// {lower, upper (exclusive), preceding band, -} at +3 + 4i; band k's block at +220k (suit, melee,
// weapon and shield masks, default weapon and shield, three 63-byte supply tables). A band index of
// 10 or more (63 after a rank in no band) names no band: every byte of it reads as 0.
//
// What a save keeps of each pilot (rank, alt flag, band index, availability, item states, loadout
// and supply list) lies in the save region, one byte (or a block) per pilot.

#include "game/frontend/campaign.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/title.hpp"
#include "game/frontend/topic_scenes.hpp"
#include "game/machine/world.hpp"

#include <cstdint>

namespace mr::roster_ee {

inline constexpr std::uint32_t kSortiePilots = 0x3A8508;  // three u8: the sortie's pilots

inline constexpr std::uint32_t kRosterWord = 0x3A8B24;  // u32: the roster, 0 until built
inline constexpr std::uint32_t kPilots = 30;
inline constexpr std::uint32_t kRecordSize = 2244;
inline constexpr std::uint32_t kBands = 10;
inline constexpr std::uint32_t kBandStride = 220;
inline constexpr std::uint8_t kNoBand = 255;

// Flag word bits.
inline constexpr std::uint32_t kAltFlag = 0x100;
inline constexpr std::uint32_t kSecondOption = 0x200;
inline constexpr std::uint32_t kBandShift = 10;
inline constexpr std::uint32_t kBandMask = 0x3F;

// Rank band i: bytes at +3 + 4i.
inline constexpr std::uint32_t kBandLower = 3;
inline constexpr std::uint32_t kBandUpper = 4;
inline constexpr std::uint32_t kBandPreceding = 5;

// Band block bytes (record + 220k + offset).
inline constexpr std::uint32_t kBandCapacity = 45;  // supply capacity
inline constexpr std::uint32_t kBandSuit = 46;
inline constexpr std::uint32_t kBandMelee = 48;
inline constexpr std::uint32_t kBandWeapons = 52;  // u32 mask, weapons 0..26
inline constexpr std::uint32_t kBandShields = 56;  // u32 mask, shields 0..16
inline constexpr std::uint32_t kBandWeapon = 60;
inline constexpr std::uint32_t kBandShield = 61;
inline constexpr std::uint32_t kBandSupplies = 62;  // 3 x 63 bytes; item id x at 61 + x
inline constexpr std::uint32_t kSupplyTable = 63;

inline constexpr std::uint32_t kWeapons = 27;
inline constexpr std::uint32_t kShields = 17;
inline constexpr std::uint32_t kSupplyEntries = 50;  // state entries per class and pilot

// Per-pilot tables (one byte per pilot unless said).
inline constexpr std::uint32_t kStatistic = kEeRoundClearBytes;  // 0x313E73
inline constexpr std::uint32_t kSavedRank = 0x313EAF;
inline constexpr std::uint32_t kSavedAlt = 0x313ECD;
inline constexpr std::uint32_t kSavedBand = 0x313EEB;
inline constexpr std::uint32_t kAvailability = 0x313F09;   // 0 out, 1 newly assigned, 2 available
inline constexpr std::uint32_t kWeaponStates = 0x313F27;   // + 54p + 2j + half
inline constexpr std::uint32_t kShieldStates = 0x31457B;   // + 34p + 2j + half
inline constexpr std::uint32_t kSupplyStates0 = 0x314977;  // + 100p + 2n + half, per class
inline constexpr std::uint32_t kSupplyStates1 = 0x31552F;
inline constexpr std::uint32_t kSupplyStates2 = 0x3160E7;
inline constexpr std::uint32_t kSuitStates = 0x316C9F;  // + 2p + half
inline constexpr std::uint32_t kMelee = world_ee::kPilotArrays;  // the first of the pilot arrays
inline constexpr std::uint32_t kSuit = 0x316D1A;
inline constexpr std::uint32_t kOptionA = 0x316D38;
inline constexpr std::uint32_t kOptionB = 0x316D56;
inline constexpr std::uint32_t kWeapon = 0x316D74;
inline constexpr std::uint32_t kShield = 0x316D92;
inline constexpr std::uint32_t kSupplyLists = 0x316DB0;  // 10 item ids per pilot, 255 empty
inline constexpr std::uint32_t kSupplyListSize = 10;
inline constexpr std::uint32_t kNewMarkers = kEeNewMarkers;  // 9 bytes per pilot
inline constexpr std::uint32_t kMarkersPerPilot = 9;

// Sortie slots (pilot index, 255 empty), the remembered sortie and the team-setup bytes.
inline constexpr std::uint32_t kSortieSlots = msgee::kSortiePilot;  // 0x316CDB
inline constexpr std::uint32_t kSortieSlotCount = 3;
inline constexpr std::uint32_t kRememberedSortie = 0x313E91;
inline constexpr std::uint32_t kTeamSetupWord = scene_ee::kDeploymentFlags;  // 0x313E70
inline constexpr std::uint32_t kTeamSetupByte = 0x313E72;
inline constexpr std::uint32_t kSortieTeam = 0x313E58;  // 8 bytes per slot
inline constexpr std::uint8_t kEmptySlot = 255;

// Campaign words.
inline constexpr std::uint32_t kProgramCleared = 0x333607;  // + program p: not 0 when cleared
inline constexpr std::uint32_t kProgramMode = 0x340650;         // u16: a program mission is set up
inline constexpr std::uint32_t kPilotCampaignIndex = 0x33D9D8;  // s16 per pilot
inline constexpr std::uint32_t kPilotCampaignBytes = 0x33335B;  // + the index
inline constexpr std::uint32_t kMissionDoneBytes = 0x33344E;    // missions 1..13
inline constexpr std::uint32_t kStageTableWord = 0x3A8810;      // u32: the stage's StageTable
inline constexpr std::uint32_t kSortieSectionOffset = 44;       // u32 at the table: its sortie section

// The sortie team tables: unit type of a suit, weapon, shield and melee types.
inline constexpr std::uint32_t kSuitUnitTypes = 0x30C640;
inline constexpr std::uint32_t kWeaponTypes = 0x30C668;
inline constexpr std::uint32_t kShieldTypes = 0x30C690;
inline constexpr std::uint32_t kMeleeTypes = 0x30C6A8;

// TEAM SETUP's pilot list: s16 sprite number per pilot, the ordered list, its length and the
// remembered pilot's place in it.
inline constexpr std::uint32_t kPilotSprites = 0x33CE88;
inline constexpr std::uint32_t kOrderedPilots = 0x33CEC8;
inline constexpr std::uint32_t kOrderedCount = 0x3A8AC4;
inline constexpr std::uint32_t kOrderedCursor = 0x3A8AC5;

// Ranks and availability of the story's pilots 0..8: s16 scripted rank in column c (mission m uses
// m - 1, missions 0 and 1 column 0; column 13 is the base rank after the first campaign), the
// stored availability per mission, and for pilots 9..20 the unlock-mask bit that opens them.
inline constexpr std::uint32_t kScriptedRanks = 0x33D850;       // + 30p + 2c
inline constexpr std::uint32_t kBaseRanks = 0x33D86A;           // + 30p
inline constexpr std::uint32_t kStoredAvailability = 0x33D95F;  // + 13p + m
inline constexpr std::uint32_t kPilotUnlockBits = 0x339A06;     // s16 per pilot
inline constexpr std::uint32_t kStoryPilots = 9;

}  // namespace mr::roster_ee
