#pragma once
// The squad AI's per-call view `SquadSystems` and the records it works on. The squad AI keeps one
// `SquadAiRecord` per group (the World's typed records "squad_ai[g]"): three 720-byte
// `SquadAiMember` blocks (member k of group g is unit 3g + k) and the group fields from 0xB40.
// Groups 0..2 are the player's squads, 3..7 allies and support, 8 and up the enemy.
//
// Units: fine (the aux record's positions), coarse (fine >> 4), cells (fine / 160, truncating; the
// centre of cell c is c * 10 + 5 coarse); headings in whole degrees or in 16 steps (`heading16`).
//
// The squad tables of the game (kind, class and strength tables, alert and delay tables, report
// priorities, the table of squares) are read from the mission's read-only starting image; live EE
// words go through the view's SimMemory.

#include "game/machine/sim_memory.hpp"
#include "game/machine/world.hpp"

#include <cstddef>
#include <cstdint>

namespace mr {

class Simulation;
class EeRam;

// Fields of a `SquadAiMember`, as offsets from the member's start.
namespace squad_member {
inline constexpr std::size_t kPlacedX = 0x000;  // s32
inline constexpr std::size_t kPlacedZ = 0x004;
inline constexpr std::size_t kDistance = 0x008;  // s16[40][4]: [g][m] the cell distance to member m of group g
inline constexpr std::size_t kDistanceGroups = 40;
inline constexpr std::size_t kDistanceSlots = 4;
inline constexpr std::size_t kNearestDetected = 0x148;  // s16, 9999 before the sensor passes
inline constexpr std::size_t kNearestDetectedGroup = 0x14A;  // s16
inline constexpr std::size_t kNearestDetectedSlot = 0x14C;   // s16
inline constexpr std::size_t kNearestEngageable = 0x150;
inline constexpr std::size_t kNearestEngageableGroup = 0x152;  // s16
inline constexpr std::size_t kNearestEngageableSlot = 0x154;   // s16
inline constexpr std::size_t kGoalCellX = 0x160;  // s16, -1 none
inline constexpr std::size_t kGoalCellZ = 0x162;
inline constexpr std::size_t kAimHeading = 0x164;
inline constexpr std::size_t kEngageTimer = 0x168;
inline constexpr std::size_t kHoldTimer = 0x16A;
inline constexpr std::size_t kReloadCount = 0x16E;
inline constexpr std::size_t kIdleTimer = 0x170;
inline constexpr std::size_t kRushTimer = 0x172;
inline constexpr std::size_t kAlertTimer = 0x174;
inline constexpr std::size_t kTargetTimer = 0x176;  // s16 frames, at most 2700
inline constexpr std::size_t kNearestEmitter = 0x178;  // s16
inline constexpr std::size_t kSensorWordA = 0x17A;     // s16, cleared before the sensor update
inline constexpr std::size_t kEmitterRadius = 0x17A;   // s16 cells (the word above)
inline constexpr std::size_t kCommandWord14 = 0x17C;   // s16, to command +14
inline constexpr std::size_t kCommandWord12 = 0x17E;   // s16, to command +12
inline constexpr std::size_t kHoldCellX = 0x180;
inline constexpr std::size_t kHoldCellZ = 0x182;
inline constexpr std::size_t kReloadRequest = 0x184;  // u8
inline constexpr std::size_t kEmitterKind = 0x185;    // s8 sensor kind of the member's field
inline constexpr std::size_t kSensorLongA = 0x186;    // s32, cleared before the sensor update
inline constexpr std::size_t kSensorMasks = 0x186;    // u8[6]: a set byte hides the member from that sensor kind
inline constexpr std::size_t kSensorWordB = 0x18A;    // s16
inline constexpr std::size_t kSensorLongB = 0x1AC;    // s32
inline constexpr std::size_t kFieldStrengths = 0x1AC;  // u8[6]: field strength per sensor kind
inline constexpr std::size_t kSensorWordC = 0x1B0;    // s16
inline constexpr std::size_t kFacing = 0x1B2;
inline constexpr std::size_t kFacingCopy = 0x1B3;
inline constexpr std::size_t kJobState = 0x1B4;
inline constexpr std::size_t kJobStep = 0x1B5;
inline constexpr std::size_t kNearestEmitterGroup = 0x1B6;  // u8, 255 before the sensor passes
inline constexpr std::size_t kStrength = 0x1B7;            // s8
inline constexpr std::size_t kAlert = 0x1B8;               // s8
inline constexpr std::size_t kAlertGoal = 0x1B9;           // s8
inline constexpr std::size_t kAlertClass = 0x1BA;          // u8
inline constexpr std::size_t kCommonTargetGroup = 0x1BB;   // u8 on the leader, 255 none
inline constexpr std::size_t kCommonTargetMember = 0x1BC;
inline constexpr std::size_t kRush = 0x1BD;
inline constexpr std::size_t kWaypoints = 0x1C0;  // 16 PathWaypoints
inline constexpr std::size_t kPathIndex = 0x220;
inline constexpr std::size_t kPathJob = 0x222;
inline constexpr std::size_t kWaypointX = 0x22C;  // s32
inline constexpr std::size_t kWaypointZ = 0x230;
inline constexpr std::size_t kStallX = 0x234;  // s32
inline constexpr std::size_t kStallZ = 0x238;
inline constexpr std::size_t kOrderX = 0x23C;  // s32
inline constexpr std::size_t kOrderZ = 0x240;
inline constexpr std::size_t kProbeX = 0x244;
inline constexpr std::size_t kProbeZ = 0x248;
inline constexpr std::size_t kRequestCellX = 0x24C;
inline constexpr std::size_t kRequestCellZ = 0x24E;
inline constexpr std::size_t kMoveCellX = 0x250;
inline constexpr std::size_t kMoveCellZ = 0x252;
inline constexpr std::size_t kOrderHeading = 0x254;
inline constexpr std::size_t kRequestHeading = 0x256;
inline constexpr std::size_t kStallFrames = 0x258;
inline constexpr std::size_t kPathRetryTimer = 0x25A;
inline constexpr std::size_t kWaitTimer = 0x25C;
inline constexpr std::size_t kRequest = 0x25E;  // s8, -1 none
inline constexpr std::size_t kMovementKind = 0x25F;
inline constexpr std::size_t kPhase = 0x260;
inline constexpr std::size_t kContinuous = 0x261;
inline constexpr std::size_t kContinuousChanged = 0x262;
inline constexpr std::size_t kContinuousLast = 0x263;
inline constexpr std::size_t kStalled = 0x264;
inline constexpr std::size_t kStallArmed = 0x265;
inline constexpr std::size_t kOrderPending = 0x266;
inline constexpr std::size_t kOrderCode = 0x267;  // s8
inline constexpr std::size_t kIsFocused = 0x268;
inline constexpr std::size_t kChaseGroup = 0x269;
inline constexpr std::size_t kChaseMember = 0x26A;
inline constexpr std::size_t kRequestTargetGroup = 0x26B;
inline constexpr std::size_t kRequestTargetMember = 0x26C;
inline constexpr std::size_t kAdvancing = 0x26D;
inline constexpr std::size_t kLossCounted = 0x26E;
inline constexpr std::size_t kUnitState = 0x270;  // s16, aux +0
inline constexpr std::size_t kUnitOrder = 0x272;  // s16, command +18
inline constexpr std::size_t kUnitHeading = 0x274;
inline constexpr std::size_t kRange = 0x276;  // s16 cells
inline constexpr std::size_t kRouteCellX = 0x278;
inline constexpr std::size_t kRouteCellZ = 0x27A;
inline constexpr std::size_t kMagazineFill = 0x27C;
inline constexpr std::size_t kAttackerDelay = 0x27E;  // s16
inline constexpr std::size_t kRouteDirection = 0x280;
inline constexpr std::size_t kWeaponKind = 0x281;
inline constexpr std::size_t kAuxByte38 = 0x282;
inline constexpr std::size_t kAimGroup = 0x283;
inline constexpr std::size_t kAimMember = 0x284;
inline constexpr std::size_t kHp = 0x285;  // u8
inline constexpr std::size_t kAuxFlagBit0 = 0x286;
inline constexpr std::size_t kAttackerGroup = 0x287;  // 255 none
inline constexpr std::size_t kAttackerMember = 0x288;
inline constexpr std::size_t kLastAttackerGroup = 0x289;  // aux +0x32 split
inline constexpr std::size_t kLastAttackerMember = 0x28A;
inline constexpr std::size_t kAttackKind = 0x28B;  // low byte of aux +0x34
inline constexpr std::size_t kFlag100Seen = 0x28C;
inline constexpr std::size_t kFlag100Armed = 0x28D;
inline constexpr std::size_t kUntargetable = 0x28E;
inline constexpr std::size_t kPathFailed = 0x28F;
inline constexpr std::size_t kAuxFlagBit14 = 0x290;
inline constexpr std::size_t kAuxByte1ABit0 = 0x291;
inline constexpr std::size_t kAuxFlagBit15 = 0x292;
inline constexpr std::size_t kClassFlag = 0x293;
inline constexpr std::size_t kClass = 0x294;
inline constexpr std::size_t kX = 0x298;  // s32 coarse
inline constexpr std::size_t kY = 0x29C;  // negated
inline constexpr std::size_t kZ = 0x2A0;
inline constexpr std::size_t kCellX = 0x2A4;  // s16
inline constexpr std::size_t kCellZ = 0x2A6;
inline constexpr std::size_t kHeading = 0x2A8;  // s16 degrees
inline constexpr std::size_t kHeadingB = 0x2AA;
inline constexpr std::size_t kModeTimer = 0x2AC;
inline constexpr std::size_t kSettleTimer = 0x2B0;
inline constexpr std::size_t kReactionDelay = 0x2B0;  // s16 (the word above)
inline constexpr std::size_t kGaveUpKnown = 0x2B3;    // u8
inline constexpr std::size_t kKnownBy = 0x2B4;  // u8[8]
inline constexpr std::size_t kHeading16 = 0x2BC;
inline constexpr std::size_t kHeading16B = 0x2BD;
inline constexpr std::size_t kStatus = 0x2BE;  // 0 gone, 1 lost this tick, 2 active
inline constexpr std::size_t kStance = 0x2BF;  // s8
inline constexpr std::size_t kTargetGroup = 0x2C0;  // s8, -1 none
inline constexpr std::size_t kTargetMember = 0x2C1;
inline constexpr std::size_t kTargetReason = 0x2C2;  // u8
inline constexpr std::size_t kEnemyInRange = 0x2C3;
inline constexpr std::size_t kEnemyDetected = 0x2C4;
inline constexpr std::size_t kFovType = 0x2C5;  // s8
inline constexpr std::size_t kDelayIndex = 0x2C6;  // s8
inline constexpr std::size_t kRushIndex = 0x2C7;
inline constexpr std::size_t kModeIndex = 0x2C8;
inline constexpr std::size_t kBehaviour = 0x2C9;
inline constexpr std::size_t kAiKind = 0x2CA;
inline constexpr std::size_t kAuxByte25Is1 = 0x2CB;
inline constexpr std::size_t kSettle = 0x2CC;
inline constexpr std::size_t kFollowOrder = 0x2CD;

inline constexpr std::uint8_t kStatusGone = 0;
inline constexpr std::uint8_t kStatusLost = 1;
inline constexpr std::uint8_t kStatusActive = 2;
}  // namespace squad_member

// The group fields of a `SquadAiRecord`, from its start.
namespace squad_group {
inline constexpr std::size_t kGroupFlags = 0xB40;  // u32
inline constexpr std::size_t kGroupTimer = 0xB44;  // s16
inline constexpr std::size_t kWaiting = 0xB4A;
inline constexpr std::size_t kMode = 0xB4B;  // s8, 5 released
inline constexpr std::size_t kHalt = 0xB4C;
inline constexpr std::size_t kLeaderFlagsHi = 0xB4D;
inline constexpr std::size_t kDefensive = 0xB4E;
inline constexpr std::size_t kMoveStyle = 0xB4F;
inline constexpr std::size_t kWeaponsFree = 0xB50;
inline constexpr std::size_t kDetectionMode = 0xB51;  // s8: the leader's extra looks
inline constexpr std::size_t kNoHalt = 0xB52;
inline constexpr std::size_t kLeader = 0xB53;  // s8, -1 none
inline constexpr std::size_t kCoordinationId = 0xB54;  // s8, 0..40
inline constexpr std::size_t kOrderTargetGroup = 0xB55;
inline constexpr std::size_t kOrderTargetMember = 0xB56;
inline constexpr std::size_t kOrder = 0xB57;
inline constexpr std::size_t kSharedTargetGroup = 0xB58;  // 255 none
inline constexpr std::size_t kSharedTargetMember = 0xB59;
inline constexpr std::size_t kSharedAnnounced = 0xB5A;  // u8: this group announced it
inline constexpr std::size_t kKnownDefault = 0xB5B;
inline constexpr std::size_t kFlag2000Off = 0xB5C;
inline constexpr std::size_t kRouteExtra = 0xB5D;
}  // namespace squad_group

// The aux record fields that the squad AI reads and aux sync writes.
namespace aux_field {
inline constexpr std::size_t kState = 0x00;  // s16
inline constexpr std::size_t kWord02 = 0x02;
inline constexpr std::size_t kX = 0x04;  // s32 fine units
inline constexpr std::size_t kY = 0x08;
inline constexpr std::size_t kZ = 0x0C;
inline constexpr std::size_t kHeading = 0x10;   // s16 degrees
inline constexpr std::size_t kHeadingB = 0x12;  // s16 degrees
inline constexpr std::size_t kRange = 0x14;     // s32 fine units
inline constexpr std::size_t kFlags = 0x18;     // u32
inline constexpr std::size_t kFlagsByte2 = 0x1A;
inline constexpr std::size_t kHpWord = 0x1C;  // u32, low byte the HP
inline constexpr std::size_t kWord20 = 0x20;
inline constexpr std::size_t kWeaponKind = 0x24;  // u8
inline constexpr std::size_t kTypeByte = 0x25;    // u8
inline constexpr std::size_t kShield = 0x26;      // s16, never filled
inline constexpr std::size_t kClass = 0x28;       // s16
inline constexpr std::size_t kMagazineFill = 0x2A;
inline constexpr std::size_t kReloadCount = 0x2C;
inline constexpr std::size_t kAttacker = 0x2E;  // s16
inline constexpr std::size_t kWord30 = 0x30;
inline constexpr std::size_t kLastAttacker = 0x32;  // s16
inline constexpr std::size_t kLastAttackKind = 0x34;
inline constexpr std::size_t kAimed = 0x36;  // s16
inline constexpr std::size_t kByte38 = 0x38;
}  // namespace aux_field

// The squad AI's EE words.
namespace squad_ee {
inline constexpr std::uint32_t kAiPresent = 0x3A84D0;   // u8, read from the starting image
// The target a member takes when no rule of the target choice gives one (starting image): group
// and slot, 255 none.
inline constexpr std::uint32_t kDefaultTargetGroup = 0x3A84F8;  // u8
inline constexpr std::uint32_t kDefaultTargetSlot = 0x3A84F9;   // u8
inline constexpr std::uint32_t kStartWait = 0x3A84D1;   // u8
inline constexpr std::uint32_t kMissionStart = 0x3A8610;  // u8
inline constexpr std::uint32_t kAllHalted = 0x3A84EA;   // u8
inline constexpr std::uint32_t kOptionBit16 = 0x3A9354;  // u8
inline constexpr std::uint32_t kOptionBit17Off = 0x3A84E9;  // u8
inline constexpr std::uint32_t kSelectedSquadCopy = 0x3A84E0;  // s16
inline constexpr std::uint32_t kFocusedMember = 0x3A84DE;  // s16
inline constexpr std::uint32_t kCommandWord = 0x3A885C;    // u16 SquadCommandWord
inline constexpr std::uint32_t kGroupMask = 0x3A9400;      // u16
inline constexpr std::uint32_t kCommand5Byte = 0x3A84D4;   // u8
inline constexpr std::uint32_t kReleaseBytes = 0x3A8580;   // u8 per mode
inline constexpr std::uint32_t kAlertReductionTable = 0x3A8548;  // u32 address of a byte per group, 0 none
inline constexpr std::uint32_t kPlayerProfileTable = 0x3A8504;   // u32 address of a byte per group
inline constexpr std::uint32_t kCommand6Table = 0x3A853C;        // u32 address of an s16 per squad
inline constexpr std::uint32_t kVoiceTable = 0x309178;           // s16 at + 8 v + 2 g
inline constexpr std::uint32_t kDefaultVoices = 0x3A8588;        // s16 at + 2 g
inline constexpr std::uint32_t kSquadReports = 0x308CC8;         // SquadReport per player squad
inline constexpr std::uint32_t kSquadReportSize = 20;
// Tables of the starting image.
inline constexpr std::uint32_t kAiKindTable = 0x308888;    // u8 by aux class
inline constexpr std::uint32_t kClassFlagTable = 0x308C60;  // u8 by aux class
inline constexpr std::uint32_t kStrengthTable = 0x308988;   // s16 at + 8 kind + 2 class
inline constexpr std::uint32_t kAlertTable = 0x308AC0;      // u8 at + 4 kind + class
inline constexpr std::uint32_t kAlertRiseDelay = 0x308BB0;  // s16 at + 2 kind
inline constexpr std::uint32_t kAlertFallDelay = 0x308C00;  // s16 at + 2 kind
inline constexpr std::uint32_t kAttackerDelays = 0x308B80;  // s16 at + 2 delay index
inline constexpr std::uint32_t kPrioritySelected = 0x308B90;  // s8[14]
inline constexpr std::uint32_t kPriorityOthers = 0x308B9E;    // s8[14]
inline constexpr std::uint32_t kSquaresTable = 0x3A8678;      // u32 address of 256 ascending s16
// The group jobs' tables. Live words (through the view's SimMemory):
inline constexpr std::uint32_t kHoldThresholds = 0x3A84F0;  // u8 by mode index
inline constexpr std::uint32_t kRushChances = 0x3A8568;     // s8 by rush index
// and tables of the starting image:
inline constexpr std::uint32_t kRetreatThresholds = 0x3A8570;  // s8 by mode index
inline constexpr std::uint32_t kBehaviourFactors = 0x3083C0;   // s16 by behaviour
inline constexpr std::uint32_t kBehaviourBases = 0x3083D8;     // s16 by behaviour
inline constexpr std::uint32_t kReloadThresholds = 0x3083F0;   // 16 s16
inline constexpr std::uint32_t kWeaponThresholds = 0x3083B0;   // s16 by delay index
// The pad order bindings (six consecutive action bindings): attack the aimed unit, attack with
// style 0x80, attack with style 0xC0, hold the cells, free, follow.
inline constexpr std::uint32_t kPadOrderBindings = 0x313D74;
inline constexpr int kPadOrderCount = 6;
}  // namespace squad_ee

// `SquadReport` (20 bytes per player squad at kSquadReports).
namespace squad_report {
inline constexpr std::uint32_t kCountdown = 0;  // s32
inline constexpr std::uint32_t kShown = 4;      // u8, 12 none
inline constexpr std::uint32_t kRaised = 5;     // u8[14]
inline constexpr std::uint32_t kCount = 14;
inline constexpr std::uint8_t kNone = 12;
inline constexpr std::int32_t kHeldFrames = 300;  // report 5 stays raised
}  // namespace squad_report

// Groups whose distance entries exist in the member records.
inline constexpr int kDistanceTableGroups = static_cast<int>(squad_member::kDistanceGroups);
// Fine units per cell.
inline constexpr std::int32_t kSquadCellSize = 160;

// One member block of a group's record.
struct SquadMember {
    SquadAiRecord* record;
    std::size_t base;

    template <class T>
    T get(std::size_t field) const {
        return record->get<T>(base + field);
    }
    template <class T>
    void set(std::size_t field, T value) {
        record->set<T>(base + field, value);
    }
    std::uint8_t u8(std::size_t f) const { return get<std::uint8_t>(f); }
    std::int8_t s8(std::size_t f) const { return get<std::int8_t>(f); }
    std::int16_t s16(std::size_t f) const { return get<std::int16_t>(f); }
    std::int32_t s32(std::size_t f) const { return get<std::int32_t>(f); }
    void put8(std::size_t f, std::int32_t v) { set<std::uint8_t>(f, static_cast<std::uint8_t>(v)); }
    void put16(std::size_t f, std::int32_t v) { set<std::int16_t>(f, static_cast<std::int16_t>(v)); }
    void put32(std::size_t f, std::int32_t v) { set<std::int32_t>(f, v); }
    bool active() const { return u8(squad_member::kStatus) == squad_member::kStatusActive; }
    // The distance entry to member m of group g (g below kDistanceGroups).
    std::size_t distance_field(int g, int m) const {
        return squad_member::kDistance + 2 * (squad_member::kDistanceSlots * static_cast<std::size_t>(g) +
                                              static_cast<std::size_t>(m));
    }
};

// The state class of a unit state (the strength table's column) and a member's class strength
// reduced by `reduction` percent.
std::int32_t squad_state_class(std::int16_t unit_state);
std::int32_t squad_strength_goal(const EeRam& ram, const SquadMember& m, std::int32_t reduction);

struct SquadSystems {
    explicit SquadSystems(Simulation& sim);

    Simulation* sim;
    World* world;
    const EeRam* ram;
    std::uint32_t* seed;        // the Simulation's generator
    std::uint32_t* draw_count;  // and its draw count
    std::int32_t frame_delta;
    std::int16_t focused_unit;
    SimMemory mem;

    // A cell pair is (x, z); (-1, -1) none.
    struct Cell {
        std::int16_t x;
        std::int16_t z;
        bool operator==(const Cell&) const = default;
    };

    // Records. Out-of-range indices throw std::out_of_range.
    SquadAiRecord& group_record(int g) { return world->squad_ai.at(static_cast<std::size_t>(g)).record; }
    SquadMember member(int g, int k) {
        return SquadMember{&group_record(g), static_cast<std::size_t>(k) * SquadAiRecord::kMemberSize};
    }
    AuxRecord& aux(int u) { return world->aux.at(static_cast<std::size_t>(u)); }
    CommandRecord& command(int u) { return world->commands.at(static_cast<std::size_t>(u)); }
    int group_count() const { return world->group_count; }
    int unit_count() const { return world->unit_count; }
    // A byte of an AI region for a group (region index as in world_ee::kAiRegions).
    std::uint8_t region_byte(std::size_t region, std::size_t index) const {
        return world->ai_regions.at(region).bytes.at(index);
    }

    // The stage's steps (squad_ai.cpp).
    void issue_commands();
    void update_squad_reports();
    void raise_report(int squad, int index);

    // Member sync (member_sync.cpp).
    void member_sync();
    void member_sync_unit(int g, int k);
    void support_members();
    void stall_check();
    void update_strength();
    void update_alert();
    void apply_squad_command();
    void member_distances();
    std::int32_t member_state_class(int g, int k);
    bool mode_released(int g);
    void order_unit_facing(int g, int k, std::int32_t code);
    void order_unit(int g, int k, std::int32_t code);

    // Random sources and the cell distance (squad_random.cpp).
    std::uint16_t wichmann_hill();
    std::int8_t byte_generator_b();
    std::int32_t linear_draw();
    std::int32_t random7();
    std::int32_t random_sum();
    std::int32_t cell_distance(std::int32_t x1, std::int32_t z1, std::int32_t x2, std::int32_t z2);

    // Aux sync (aux_sync.cpp).
    void aux_sync_unit(int u);

    // The group jobs and the group-level operations they share (group_jobs.cpp).
    void group_jobs();
    void pad_orders(int s);
    void pad_order_target(int s, std::uint8_t order, std::uint32_t style, bool clear_style);
    void member_lost(int g, int k);
    void route_advance(int g);
    void apply_route_point(int g, const RoutePoint& p);
    bool next_route_point(int g);
    std::int32_t fine_distance(std::int32_t x1, std::int32_t z1, std::int32_t x2, std::int32_t z2);
    void report_for_mode(int g);
    void hold_position(int g, int k);
    void random_reload_request(int g, int k);
    bool group_halted(int g);
    bool group_held(int g);
    bool group_waiting(int g);
    RoutePoint current_route_point(int g);

    // Leader and follower jobs (member_jobs.cpp).
    void leader_job(int g, int k);
    void follower_job(int g, int k);
    bool leader_route_start(int g, int k);
    void leader_route(int g, int k);
    bool followers_ready(int g, int k);
    void back_to_route(int g, int k);
    void set_goal_from_point(int g, int k, const RoutePoint& p);
    void mark_advancing(int g, int k);
    void follow_leader(int g, int k);
    void regroup(int g, int k);
    void idle_turn(int g, int k);
    Cell formation_slot(int g, int k);
    bool goal_to_formation_slot(int g, int k);
    // The goal becomes the formation slot, facing the leader's heading16.
    void set_goal_to_formation_slot(int g, int k);
    // A leader off its point: on toward it unless the group waits, else back to the route cell.
    void head_for_point(int g, int k);
    void set_move_to_goal(int g, int k, std::int32_t request);
    void set_move_by_style(int g, int k);
    bool arrived(int g, int k);
    bool engage_timer_ready(int g, int k);
    void engage_timer_reset(int g, int k);
    void clear_idle_timer(int g, int k);
    // The member index of the group's leader, or -1 when it holds none of 0..2.
    int leader_of(int g);

    // Engagement (engagement.cpp).
    void engage(int g, int k, bool as_leader);
    void stance_default(int g, int k);
    void stance_close(int g, int k);
    void stance_ranged(int g, int k);
    std::int8_t stance_by_weapon(int g, int k);
    // The stance with the target within reach: 2 unless the group engages, then 4 or by weapon.
    std::int8_t stance_in_reach(int g, int k);
    void leader_engage(int g, int k);
    void follower_engage(int g, int k);
    void follower_engage_ranged(int g, int k, std::int32_t margin);
    void leader_engage_ranged(int g, int k, std::int32_t margin, bool p, bool q);
    void approach_by_order(int g, int k);
    void approach(int g, int k);
    void close_in(int g, int k);
    void flank(int g, int k);
    void keep_formation_slot(int g, int k);
    void set_engage_move(int g, int k, bool near);
    bool group_engaging(int g);
    std::int32_t target_distance(int g, int k);
    struct Point {
        std::int32_t x;
        std::int32_t z;
        bool operator==(const Point&) const = default;
    };
    Point rotate_offset(std::int32_t x, std::int32_t z, std::int32_t cx, std::int32_t cz, std::int32_t angle);
    Cell line_walk(std::int32_t x0, std::int32_t z0, std::int32_t x1, std::int32_t z1);

    // Movement requests and path following (path/movement.cpp).
    void movement_requests();
    void cancel_path_job(int g, int k);
    std::uint8_t queue_member_path(int g, int k, std::int32_t cell_x, std::int32_t cell_z);
    bool at_waypoint(int g, int k);
    void move_to_cell(int g, int k);
    void wait_then_move(int g, int k);
    void take_path_result(int g, int k);
    void follow_path(int g, int k);
    void attack_path(int g, int k, bool replan);
    void take_attack_path(int g, int k);
    void attack_follow(int g, int k);
    void steer_to_waypoint(int g, int k);
    void sidestep(int g, int k);

    // Formation cells and route points (path/formation.cpp).
    Cell formation(std::int32_t x, std::int32_t z, std::int32_t heading16, int slot);
    bool formation_passable(std::int32_t x, std::int32_t z) const;
    RoutePoint route_point(int g, std::int32_t index);
    RoutePoint default_route_point() const;
    void place_members(int g, std::int32_t index);
};

// The Simulation-level entries, each over a fresh view.
std::int32_t squad_random7(Simulation& sim);
std::int32_t squad_random_sum(Simulation& sim);
std::int32_t squad_cell_distance(Simulation& sim, std::int32_t x1, std::int32_t z1, std::int32_t x2,
                                 std::int32_t z2);
// A group's engage distance in cells (its kind-0 range, or the extended range when its sensor mode
// is set and that is larger).
std::int16_t squad_detection_range(Simulation& sim, std::int32_t group);
// Sets a group's current route point and puts its members on that point and the formation cells
// around it (the stage scripts' entry).
void place_group_at_route_point(Simulation& sim, std::int32_t group, std::int32_t point);

// Steps of the stage that the path search, detection, sensor and radio code own.
void run_path_jobs(Simulation& sim);
void squad_update_stats(SquadSystems& squads);
void squad_update_sensor_values(SquadSystems& squads);
void squad_detection_pass_player(SquadSystems& squads);
void squad_detection_pass_enemy(SquadSystems& squads);
void squad_target_coordination(SquadSystems& squads);
void squad_radio_voices(SquadSystems& squads);
void squad_event_distances(SquadSystems& squads);
void squad_apply_sensor_profile(SquadSystems& squads, int group);

}  // namespace mr
