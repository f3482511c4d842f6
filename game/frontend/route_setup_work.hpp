#pragma once
// The ROUTE SETUP screen's work area in EE memory (its address kept at EE 0x3A8B3C) and the
// blocks it points at: the map camera's control record, the terrain grid block and the route path
// block. The screen owns the area and lays it out; the map routines (route_map_*.cpp) and the
// route tables (route_tables.cpp) read and write the fields named here.

#include <cstdint>

namespace mr::route_ee {

inline constexpr std::uint32_t kWorkAreaWord = 0x3A8B3C;  // u32: the work area's address

// The work area's fields.
inline constexpr std::uint32_t kWorkVariant = 0x000;        // u8: 1 also draws the other routes, legend, compass
inline constexpr std::uint32_t kWorkPathRoutes = 0x003;     // u8: routes with path blocks
inline constexpr std::uint32_t kWorkMapHeader = 0x004;      // u32: the stage's terrain map header
inline constexpr std::uint32_t kWorkHeaders = 0xCD4;        // u32: route header table (16 bytes a squad)
inline constexpr std::uint32_t kWorkSquadCount = 0xCD8;     // s16
inline constexpr std::uint32_t kWorkSquad = 0xCDA;          // u8: selected squad
inline constexpr std::uint32_t kWorkSquadPosition = 0xCDB;  // u8: the selected squad's place in kWorkSquads
inline constexpr std::uint32_t kWorkSquads = 0xCDC;         // 4 x u8: squad numbers in list order
inline constexpr std::uint32_t kWorkSecondTable = 0xCE0;    // u32
inline constexpr std::uint32_t kWorkRouteLists = 0xCE4;     // 3 x u32
inline constexpr std::uint32_t kWorkListIndex = 0xCF0;      // 3 x u8
inline constexpr std::uint32_t kWorkCameraControl = 0xCF8;  // u32: the map camera's control record
inline constexpr std::uint32_t kWorkFocus = 0xD00;          // u32: the focused record
inline constexpr std::uint32_t kWorkGrid = 0xD04;           // u32: terrain grid block
inline constexpr std::uint32_t kWorkMapWindow = 0xD08;      // u32
inline constexpr std::uint32_t kWorkWaypointMarks = 0xD0C;  // u32: waypoint marker block
inline constexpr std::uint32_t kWorkPathBlocks = 0xD10;     // u32 per squad number
inline constexpr std::uint32_t kWorkOtherPaths = 0xE10;     // u32 each: the other routes' path blocks
inline constexpr std::uint32_t kWorkUnitMarks = 0xE1C;      // u32: unit marker block
inline constexpr std::uint32_t kWorkLegendSets = 0xE20;     // 2 x u32: sprite sets (other kinds, kinds 2 and 4)
inline constexpr std::uint32_t kWorkLegendSprites = 0xE28;  // 2 x u32: sprites (same choice)
inline constexpr std::uint32_t kWorkLegendAlpha = 0xE30;    // s16, 64..128
inline constexpr std::uint32_t kWorkCompassSet = 0xE34;     // u32
inline constexpr std::uint32_t kWorkCompassSprite = 0xE38;  // u32 (angle f32 at its +0x30)
inline constexpr std::uint32_t kWorkCompassFrame = 0xE3C;   // u32: record whose first word is a packet
inline constexpr std::uint32_t kWorkPreviousMode = 0xE40;   // u8: the editing mode this frame started in
inline constexpr std::uint32_t kWorkMode = 0xE41;           // u8: edit_mode below
inline constexpr std::uint32_t kWorkDragKind = 0xE42;       // u8: drag_kind below
inline constexpr std::uint32_t kWorkDisplayMode = 0xE43;    // u8
inline constexpr std::uint32_t kWorkCommand = 0xE44;        // s16: the order menus' command of the frame
inline constexpr std::uint32_t kWorkWaypoint = 0xE46;       // s16, -1 none
inline constexpr std::uint32_t kWorkRouteWaypoint = 0xE48;  // s16 per squad
inline constexpr std::uint32_t kWorkLastPlain = 0xEC8;      // s16 per squad
inline constexpr std::uint32_t kWorkCursorCellX = 0xF48;   // s16 (z at +2)
inline constexpr std::uint32_t kWorkSavedCellX = 0xF4C;    // s16: where a drag started (z at +2)
inline constexpr std::uint32_t kWorkSavedFacing = 0xF50;   // s16
inline constexpr std::uint32_t kWorkHeader = 0xF54;         // u32
inline constexpr std::uint32_t kWorkArray = 0xF58;          // u32
inline constexpr std::uint32_t kWorkListEntry = 0xF5C;      // u32
inline constexpr std::uint32_t kWorkPathBlock = 0xF60;      // u32: the selected squad's path block
inline constexpr std::uint32_t kWorkGlideTarget = 0xF64;   // s16: the entry the cursor glides to
inline constexpr std::uint32_t kWorkJumpKind = 0xF66;      // u8: the pending jump (jump_kind below)
inline constexpr std::uint32_t kWorkSquadWindow = 0xF70;    // u32

// The editing modes, and what a drag moves.
namespace edit_mode {
inline constexpr std::uint8_t kIdle = 0, kDragging = 4, kFacing = 5, kClosing = 7;
}  // namespace edit_mode
namespace drag_kind {
inline constexpr std::uint8_t kNewWaypoint = 3, kMovedWaypoint = 4;
}  // namespace drag_kind

// The pending cursor jumps of the work area's jump byte.
namespace jump_kind {
inline constexpr std::uint8_t kNone = 0, kNext = 1, kPrevious = 2, kPreviousForced = 3, kFirst = 4, kLast = 5;
inline constexpr std::uint8_t kRemembered = 7;
}  // namespace jump_kind

// The focused record: model instances shown without and with a selected waypoint, position x and
// z (f32) and the word the map value comes from.
inline constexpr std::uint32_t kFocusInstance = 0x8, kFocusWaypointInstance = 0xC;
inline constexpr std::uint32_t kFocusX = 0x10, kFocusZ = 0x14, kFocusMapWord = 0x5C;
// Its ground height and heading (f32), written when it is placed.
inline constexpr std::uint32_t kFocusY = 0x18, kFocusHeading = 0x1C;

// The focused record is the map cursor: its state byte, position (x, z as above), height, yaw in
// radians, last step vector, turn limit in degrees a frame and two glide tracks.
namespace map_cursor {
inline constexpr std::uint32_t kState = 0x00;  // u8: map_cursor_state below
inline constexpr std::uint32_t kX = kFocusX, kZ = kFocusZ;
inline constexpr std::uint32_t kHeight = kFocusY;
inline constexpr std::uint32_t kYaw = kFocusHeading;
inline constexpr std::uint32_t kStepX = 0x24, kStepZ = 0x28;
inline constexpr std::uint32_t kTurnLimit = 0x2C;
inline constexpr std::uint32_t kGlideX = 0x30, kGlideZ = 0x44;  // glide_track records
inline constexpr std::uint8_t kFree = 0, kHeld = 1, kGliding = 2, kGlideEnded = 3;
}  // namespace map_cursor

// A glide track (20 bytes): f32 current, target, step and step decrement, s32 frames left.
namespace glide_track {
inline constexpr std::uint32_t kCurrent = 0x0, kTarget = 0x4, kStep = 0x8, kDecrement = 0xC, kFrames = 0x10;
}  // namespace glide_track

// The map camera's control record (s64 words at +0x60..+0x88).
namespace camera_control {
inline constexpr std::uint32_t kZoom = 0x0;         // s8, 0..2
inline constexpr std::uint32_t kZoomShown = 0x1;    // u8
inline constexpr std::uint32_t kMode = 0x2;         // u8: the caller's mode byte
inline constexpr std::uint32_t kCamera = 0x4;       // u32: the route view's camera block
inline constexpr std::uint32_t kEaseY = 0x44;       // f32: eased target height
inline constexpr std::uint32_t kEaseEnd = 0x48;     // f32
inline constexpr std::uint32_t kEaseSpeed = 0x4C;   // f32
inline constexpr std::uint32_t kEaseSlow = 0x50;    // f32: deceleration per frame
inline constexpr std::uint32_t kEaseFrames = 0x54;  // s32
inline constexpr std::uint32_t kHeightSet = 0x58;   // f32
inline constexpr std::uint32_t kYaw = 0x60;         // s64 whole degrees
inline constexpr std::uint32_t kYawStep = 0x68;     // s64, 5 or -5
inline constexpr std::uint32_t kSector = 0x70;      // s64, -1 none
inline constexpr std::uint32_t kLastSector = 0x78;  // s64
inline constexpr std::uint32_t kZoomFrames = 0x80;  // s64: transition frames left
inline constexpr std::uint32_t kZoomApply = 0x88;   // s64: the count at which the new zoom applies
}  // namespace camera_control

// A cell quad record (70 bytes): four corner points of 16 bytes (x, y, z; the fourth word is not
// written) and the corner numbers of its two triangles.
namespace cell_quad {
inline constexpr std::uint32_t kCornerSize = 16;
inline constexpr std::uint32_t kTriangles = 0x40;  // 6 x u8
}  // namespace cell_quad

// The terrain grid block: 81 cell quads in 80-byte slots, the terrain kind of each drawn cell,
// the centre cell the quads were built for, the two GS line packets and the shown byte.
namespace terrain_grid {
inline constexpr std::uint32_t kCells = 81;
inline constexpr std::uint32_t kSlotSize = 80;
inline constexpr std::uint32_t kKinds = 0x1950;     // s16 per drawn cell
inline constexpr std::uint32_t kCentreX = 0x19F2;   // s16
inline constexpr std::uint32_t kCentreZ = 0x19F4;   // s16
inline constexpr std::uint32_t kPackets = 0x19F8;   // u32 per parity
inline constexpr std::uint32_t kShown = 0x1A00;     // u8
inline constexpr std::uint32_t kSize = 0x1A04;
}  // namespace terrain_grid

// A route path block: the two GS packets, 1,000 path entries of 96 bytes, the direction-code work
// buffer, the per-waypoint rebuild and on-route bytes, the entry count, the cut-short byte, the
// colour phase and the shown byte.
namespace path_block {
inline constexpr std::uint32_t kPackets = 0x0;  // u32 per parity
inline constexpr std::uint32_t kEntries = 0x10;
inline constexpr std::uint32_t kEntrySize = 96;
inline constexpr std::uint32_t kEntryCapacity = 1000;
inline constexpr std::uint32_t kCodes = 0x17710;   // 1,000 bytes
inline constexpr std::uint32_t kRebuild = 0x17AF8;  // 200 bytes
inline constexpr std::uint32_t kOnRoute = 0x17BC0;  // 200 bytes
inline constexpr std::uint32_t kCount = 0x17C88;    // s16
inline constexpr std::uint32_t kCutShort = 0x17C8A;  // u8
inline constexpr std::uint32_t kPhase = 0x17C8E;     // s16, 0..31
inline constexpr std::uint32_t kShown = 0x17C90;     // u8
inline constexpr std::uint32_t kSize = 0x17C94;
inline constexpr std::uint32_t kWaypoints = 200;
// A path entry: the cell quad at +0x00, then the cell and its owner waypoint (-1 free).
inline constexpr std::uint32_t kEntryX = 0x50, kEntryZ = 0x52, kEntryOwner = 0x54;
}  // namespace path_block

// The words of a 328-byte model instance the map markers write: position (f32 x, y, z), heading
// (the root's y angle), and the record whose word +0x2C a focused record takes as its map word.
namespace marker_instance {
inline constexpr std::uint32_t kSize = 328;
inline constexpr std::uint32_t kX = 0x0, kY = 0x4, kZ = 0x8, kHeading = 0x10;
inline constexpr std::uint32_t kRecord = 0x20, kRecordMapWord = 0x2C;
}  // namespace marker_instance

// The waypoint marker block: source models (ordinary, flagged, first, last waypoint), the
// waypoint instances, the action markers' source and instances, the packet record and sprite set
// queued with the marks, and per waypoint, action kind and end marker its sprite, screen position
// of each parity (s16 x, y in 1/16 pixel, -999 none) and, for waypoints, the angle; the end
// markers' variants (0 start, 1 end) and the count of the last placement per parity.
namespace waypoint_marks {
inline constexpr std::uint32_t kSources = 0x00;  // 4 x u32
inline constexpr std::uint32_t kSourcePlain = 0x00, kSourceFlagged = 0x04, kSourceFirst = 0x08, kSourceLast = 0x0C;
inline constexpr std::uint32_t kInstances = 0x10;
inline constexpr std::uint32_t kActionSource = 0x14;
inline constexpr std::uint32_t kActionInstances = 0x18;
inline constexpr std::uint32_t kPacketRecord = 0x24;
inline constexpr std::uint32_t kSpriteSet = 0x28;
inline constexpr std::uint32_t kSprites = 0x2C;         // u32 per waypoint
inline constexpr std::uint32_t kPositions = 0x34C;      // + 800 p + 4 i
inline constexpr std::uint32_t kAngles = 0x98C;         // + 800 p + 4 i, f32 degrees
inline constexpr std::uint32_t kActionSets = 0xFCC;     // u32 per action kind
inline constexpr std::uint32_t kActionSprites = 0xFE4;  // u32 per action kind
inline constexpr std::uint32_t kActionPositions = 0xFFC;  // + 24 p + 4 k
inline constexpr std::uint32_t kEndSets = 0x102C;       // u32 per variant
inline constexpr std::uint32_t kEndSprites = 0x1034;    // u32 per waypoint
inline constexpr std::uint32_t kEndPositions = 0x1354;  // + 800 p + 4 i
inline constexpr std::uint32_t kEndVariants = 0x1994;   // + 400 p + 2 i, s16
inline constexpr std::uint32_t kCounts = 0x1CB4;        // + 2 p, s16
inline constexpr std::uint32_t kPositionsStride = 800, kAnglesStride = 800, kActionStride = 24;
inline constexpr std::uint32_t kVariantsStride = 400;
inline constexpr std::uint32_t kActionMarkers = 6;
inline constexpr std::uint32_t kSize = 0x1CB8;
}  // namespace waypoint_marks

// The route view camera's distance and pitch per zoom level (f32 words), which the deployment
// scene's camera takes as its presets too.
inline constexpr std::uint32_t kZoomDistances = 0x371350;
inline constexpr std::uint32_t kZoomPitches = 0x371360;

// The words the waypoint markers read: the models' heading step (f32), the sprites' direction
// and angle factors (f64) and the sprites' blink level and step (s64, 64..255).
inline constexpr std::uint32_t kWaypointHeadingStep = 0x3A7E38;
inline constexpr std::uint32_t kMarkDirectionFactor = 0x3A3628;
inline constexpr std::uint32_t kMarkAngleFactor = 0x3A3620;
inline constexpr std::uint32_t kWaypointBlinkLevel = 0x3A8FB0, kWaypointBlinkStep = 0x3A8FB8;

// The unit marker block: source models of kinds 1 and 2 and of kinds 3 and 4 per model variant,
// the unit instances and whether each is shown, the ring line packet of each parity, the record
// whose first word is the sprites' packet, the sprite set of each unit kind, each unit's sprite,
// screen position per parity and ring phase (f32), and the unit count.
namespace unit_marks {
inline constexpr std::uint32_t kSourcesLight = 0x04;  // + 4 v
inline constexpr std::uint32_t kSourcesHeavy = 0x18;  // + 4 v
inline constexpr std::uint32_t kInstances = 0x2C;
inline constexpr std::uint32_t kShown = 0x30;         // s16 per unit
inline constexpr std::uint32_t kPackets = 0x70;       // u32 per parity
inline constexpr std::uint32_t kPacketRecord = 0x78;
inline constexpr std::uint32_t kKindSets = 0x7C;      // u32 per unit kind
inline constexpr std::uint32_t kSprites = 0x90;       // u32 per unit
inline constexpr std::uint32_t kPositions = 0x110;    // + 128 p + 4 i
inline constexpr std::uint32_t kPositionsStride = 128;
inline constexpr std::uint32_t kPhases = 0x210;       // f32 per unit
inline constexpr std::uint32_t kCount = 0x290;        // s16
inline constexpr std::uint32_t kUnits = 32;           // what the per-unit arrays hold
inline constexpr std::uint32_t kSize = 0x294;
}  // namespace unit_marks

// A unit of the unit table (EE 0x381240, 8 bytes each): x and z in units of 5 (x -1: empty), its
// kind (0 none, 1..4), ring size and model variant.
namespace unit_entry {
inline constexpr std::uint32_t kX = 0x0, kZ = 0x2, kKind = 0x4, kRingSize = 0x5, kVariant = 0x6;
}  // namespace unit_entry

// The words the unit markers read and keep: the ring rotation (f32) with its step and wrap
// constants, the ring phase step and the ring's full turn (f32), the ring blink (s16 level and
// step, 0..255) and the sprites' blink (s64, 64..255).
inline constexpr std::uint32_t kRingRotation = 0x3A8F90;
inline constexpr std::uint32_t kRingRotationStep = 0x3A7E00, kRingRotationHigh = 0x3A7E04, kRingRotationDown = 0x3A7E08;
inline constexpr std::uint32_t kRingRotationLow = 0x3A7E0C, kRingRotationUp = 0x3A7E10;
inline constexpr std::uint32_t kRingPhaseStep = 0x3A7E14, kRingTurn = 0x3A7E18;
inline constexpr std::uint32_t kRingBlinkLevel = 0x3A9618, kRingBlinkStep = 0x3A8F94;
inline constexpr std::uint32_t kUnitBlinkLevel = 0x3A8F98, kUnitBlinkStep = 0x3A8FA0;

// The words the map frame reads: the compass's angle factor (f64) and the remaining path cells of
// the selected route it publishes (kFreePathCells, route_tables.hpp).
inline constexpr std::uint32_t kCompassFactor = 0x3A3708;

// No screen position.
inline constexpr std::int16_t kNoPosition = -999;

}  // namespace mr::route_ee
