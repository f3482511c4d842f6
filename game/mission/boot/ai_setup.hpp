#pragma once
// The squad AI's set-up at mission boot (FUN_0014a6d8) on the BootImage: the passability grid of
// the stage from terrain layer 2, the AI buffers in the game heap (allocated once per heap life),
// the mission clock and objective defaults, the seeding of the AI random sources from the campaign
// data, then the AI state reset, the stage AI tables and the squad set-up, and one boot log line.
//
// The random routines are the boot-time twins of the squad AI's (ai_random.hpp) over the same 22
// state bytes of the boot image; the squad set-up draws from them.

#include "game/machine/boot_image.hpp"

#include <cstdint>
#include <functional>

namespace mr {

namespace ai_boot_ee {
inline constexpr std::uint32_t kSavedTriggerFlags = 0x30B3BF;  // 63 bytes, cleared at set-up
inline constexpr std::uint32_t kSavedTriggerFlagsSize = 63;
inline constexpr std::uint32_t kGridTilesX = 0x3A86B4;  // s32
inline constexpr std::uint32_t kGridTilesZ = 0x3A86B8;  // s32
inline constexpr std::uint32_t kMapLayer2 = 0x10B8;     // u32 inside the terrain map header
inline constexpr std::uint32_t kGridBorder = 10;        // cells of 0xFF on each side
inline constexpr std::uint32_t kSquaresWordSize = 512;  // 256 u16 k * k
inline constexpr std::uint32_t kPathStatus = 0x3A8672;  // u16, cleared at set-up
inline constexpr std::uint32_t kBuffersNew = 0x3A8698;  // u8: the set-up allocated the AI buffers
inline constexpr std::uint32_t kCampaignSeed = 0x313CE4;  // u32 of the campaign data
inline constexpr std::uint32_t kClockSeconds = 0x340C00;  // s32
inline constexpr std::uint32_t kClockCarry = 0x340BFC;    // s32
inline constexpr std::int32_t kNoTimeLimit = 9999900;     // 1/100 s
inline constexpr std::uint32_t kTargetFlags = 0x3A84D8;   // u8
inline constexpr std::uint32_t kObjectiveWordA = 0x3A84DA;  // u16
inline constexpr std::uint32_t kObjectiveWordB = 0x3A84DC;  // u16
inline constexpr std::uint32_t kSineTable = 0x3A8578;       // u32 address of 360 s32
inline constexpr std::uint32_t kCosineTable = 0x3A857C;     // u32 address of 360 s32
inline constexpr std::uint32_t kDegree = 0x3A7288;       // f32: the angle step of the tables
inline constexpr std::uint32_t kGroupFlags = 0x30B358;   // 40 bytes set to 1 at reset
inline constexpr std::uint32_t kSensorRanges = 0x30BCF0;    // 40 groups x 6 s16 by kind
inline constexpr std::uint32_t kRouteChoiceCount = 0x3A8670;  // u16
inline constexpr std::uint32_t kRouteChoices = 0x3A8694;      // u32 address of 40 rows of 5 bytes
inline constexpr std::uint32_t kSuitRanges = 0x30AA18;        // 6 s16 per suit
inline constexpr std::uint32_t kPilotWear = 0x30AC98;         // s8 [pilot][16]
inline constexpr std::uint32_t kPilotLeaderParams = 0x30ABA8;  // 4 s8 at + 8 pilot
inline constexpr std::uint32_t kPilotMemberParams = 0x30ABAC;  // 4 s8 at + 8 pilot
inline constexpr std::uint32_t kEquipmentEffects = 0x30A6B0;  // {u8 off, u8 kind, s16 value} per item id
inline constexpr std::uint32_t kEnemyParamBytes = 0x3A8988;   // 4 s8 added to enemy member parameters
inline constexpr std::uint32_t kEnemyCountCopy = 0x3A85F0;    // u16
inline constexpr std::uint32_t kChapterTwo = 0x3A8590;        // u16: 1 in chapter 2; the squad radio reads it as busy
inline constexpr std::uint32_t kGroupParams = 0x3A867C;   // u32 address of 4 bytes per group
inline constexpr std::uint32_t kMemberParams = 0x3A868C;  // u32 address of 4 bytes per unit
inline constexpr std::uint32_t kConditionBytes = 0x3A84E4;  // 5 u8 unpacked from the stage condition word
inline constexpr std::uint32_t kMemberWordsB = 0x30BAB0;  // s16 by 2 delay index + 16 tail byte 0xB60
inline constexpr std::uint32_t kMemberWordsA = 0x30BA70;  // s16, the same index
}  // namespace ai_boot_ee

// The whole set-up; throws what BootImage::alloc throws.
void ai_setup(BootImage& boot);

// One Wichmann-Hill draw of the AI random state.
std::uint16_t ai_wichmann_hill(BootImage& boot);
// One step of byte generator A or B.
std::int8_t ai_byte_random_a(BootImage& boot);
std::int8_t ai_byte_random_b(BootImage& boot);
// 0..127 from the four sources in rotation.
std::int32_t ai_random7(BootImage& boot);

// The AI state on every set-up: sine and cosine tables, trigger flags from their saved copy, the
// per-group arrays and the SquadAiRecord array with its start values and side codes.
void ai_state_reset(BootImage& boot);
// The stage AI tables from the stage AI data file (word 0x3A8814): sensor ranges, parameters,
// tile layers, route choices, mission rules, the player squads' items and equipment effects, the
// enemy parameter bytes. Counts past a table's size are clamped with a boot note; a section that
// leaves the loaded file is refused with std::runtime_error naming the file.
void ai_route_tables(BootImage& boot);
// Reads the mission rules at EE address p (inside the stage AI data) and sets the objective
// counters; the address past what it read.
std::uint32_t mission_rules_setup(BootImage& boot, std::uint32_t p);
// The target list of objective types 2, 6 and 7 from p; the address past it.
std::uint32_t objective_targets_load(BootImage& boot, std::uint32_t p);
// Counts the live members of groups [first, end) into u16 0x3A85EE, 0x3A85EC following.
void count_live_units(BootImage& boot, std::int32_t first, std::int32_t end);
// 0..14 from the pair of sources the u8 rotation at 0x3A85FA picks (the squad AI's 3-bit sum).
std::int32_t ai_random_sum(BootImage& boot);

// The squad set-up: route choices, routes and route edits, condition bytes, member status, the
// groups' placement on their routes or formation cells with start headings, wait, preferred
// sensor, the parking of the spare units and the voice variant.
void squad_setup(BootImage& boot);
// The effective range of sensor kind k of member m of group g at set-up time.
std::int32_t ai_sensor_range(BootImage& boot, std::int32_t group, std::int32_t member, std::int32_t kind);

// The PC additions' step in the squad set-up: the mission edits' route edits, right after the
// stage routes are filled. The game program fills it at start-up; without it the set-up notes so
// once.
struct SquadSetupPcRoutines {
    std::function<void(BootImage&)> apply_route_edits;
};
SquadSetupPcRoutines& squad_setup_pc_routines();

}  // namespace mr
