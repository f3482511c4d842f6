#pragma once
// The stage map in EE memory as the mission boot builds it and the terrain queries read it: the
// TerrainMapHeader (19,568 bytes, tag 67) and the cell plane table.
//
// The header holds the tile grid, the tile types' cell blocks and models, the object placement
// table and the object kinds' descriptors and models, the six attribute layers (each a texture bank
// whose image is one byte per 10 x 10-unit cell, 10W cells a row), the model instances and their
// pools, and the map's view mode. Offsets are decimal, as the header's layout is usually given.
//
// A tile (4 bytes, row-major by z then x): u8 tile type, u8 rotation 0..3, s16 base height.
// A tile type's cell block: 11 x 11 s16 corner heights h(i, j) at (i * 11 + j) * 2, i the x corner;
// at +242 the 10 x 10 s16 cell flags and at +442 the 10 x 10 s16 cell words, cell (cx, cz) at
// cx * 20 + cz * 2.
// The placement table: per tile {u16 count, u16 first}, then (after tile count * 4 bytes) 6-byte
// placements {u8 kind (0 none), s8 x, s8 height, s8 z, u8 rotation in bits 6..7, u8}.
// An object descriptor: u16 flags, u16 word, s8 height, s8 x min, x max, z min, z max.
// The plane table: for tile type t, cell (cx, cz) and triangle i, 24 bytes at
// t * 4800 + cx * 480 + cz * 48 + i * 24: a point and a normal, three f32 each, in the tile's
// local frame (cell corners at 0 and 10).

#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"

#include <cstdint>

namespace mr::terrain {

inline constexpr std::uint32_t kHeaderSize = 19568;
inline constexpr std::uint8_t kHeaderTag = 67;

// Header fields.
inline constexpr std::uint32_t kMapWord8 = 8;                 // the EE word 0x3A7DD0
inline constexpr std::uint32_t kWidth = world_ee::kMapWidth;  // s16, tiles
inline constexpr std::uint32_t kDepth = world_ee::kMapDepth;  // s16
inline constexpr std::uint32_t kTileCount = 16;               // s16, W * D
inline constexpr std::uint32_t kTileGrid = 20;                // u32
inline constexpr std::uint32_t kTileTable = 24;               // u32, grid + 4
inline constexpr std::uint32_t kTileTypeCount = 28;           // s16
inline constexpr std::uint32_t kCellBlocks = 32;              // u32 x 256
inline constexpr std::uint32_t kTileModels = 1056;            // u32 x 256
inline constexpr std::uint32_t kPlacements = 2080;            // u32
inline constexpr std::uint32_t kPlacementsCopy = 2084;        // u32
inline constexpr std::uint32_t kPlacementsSize = 2088;        // s16
inline constexpr std::uint32_t kKindCount = 2090;             // s16
inline constexpr std::uint32_t kKindDescriptors = 2092;       // u32 x 256
inline constexpr std::uint32_t kKindModels = 3116;            // u32 x 256
inline constexpr std::uint32_t kExtraHeader = 4140;           // u32
inline constexpr std::uint32_t kExtraCount = 4144;            // s16
inline constexpr std::uint32_t kExtraDescriptors = 4148;      // u32 x 8
inline constexpr std::uint32_t kExtraModels = 4180;           // u32 x 8
inline constexpr std::uint32_t kLayerBase = 4212;             // u32
inline constexpr std::uint32_t kLayerMembers = 4216;          // u32 x 6
inline constexpr std::uint32_t kLowestHeight = world_ee::kMapLowestHeight;
inline constexpr std::uint32_t kHighestHeight = world_ee::kMapHighestHeight;
inline constexpr std::uint32_t kLayerCluts = 4248;                   // u32 x 6
inline constexpr std::uint32_t kLayerImages = world_ee::kMapLayers;  // u32 x 6
inline constexpr std::uint32_t kLayerClutUploads = 4296;             // u32 x 6
inline constexpr std::uint32_t kLayerImageUploads = 4320;            // u32 x 6
inline constexpr std::uint32_t kTileInstances = 4344;                // u32
inline constexpr std::uint32_t kPoolA = 4348;                        // u32
inline constexpr std::uint32_t kTileBones = 4352;                    // s16
inline constexpr std::uint32_t kPoolACount = 4356;                   // s16
inline constexpr std::uint32_t kKindInstances = 4360;                // u32
inline constexpr std::uint32_t kPoolB = 4364;                        // u32
inline constexpr std::uint32_t kKindBones = 4368;                    // s16
inline constexpr std::uint32_t kPoolBCount = 4372;                   // s16
inline constexpr std::uint32_t kExtraInstances = 4376;               // u32
inline constexpr std::uint32_t kMapModel = 4380;                     // u32
inline constexpr std::uint32_t kMapModelInstances = 4384;            // u32
inline constexpr std::uint32_t kMapModelCount = 11890;               // s16
inline constexpr std::uint32_t kViewState = 19536;                   // u8
inline constexpr std::uint32_t kByte19537 = 19537;                   // u8
inline constexpr std::uint32_t kByte19538 = 19538;                   // u8
inline constexpr std::uint32_t kByte19539 = 19539;                   // u8
inline constexpr std::uint32_t kByte19540 = 19540;                   // u8
inline constexpr std::uint32_t kWord19544 = 19544;                   // u32
inline constexpr std::uint32_t kDescriptor = 19548;                  // u32, the map descriptor
inline constexpr std::uint32_t kDataFile = 19552;                    // u32
inline constexpr std::uint32_t kBundle = 19556;                      // u32, 0 once loaded
inline constexpr std::uint32_t kViewMode = 19560;                    // u8, 0..2

inline constexpr int kMaxTileTypes = 256;
inline constexpr int kMaxKinds = 256;
inline constexpr int kMaxExtras = 8;
inline constexpr int kLayers = world_ee::kMapLayerSlots;

// Cell blocks.
inline constexpr std::uint32_t kCellFlags = 242;
inline constexpr std::uint32_t kCellWords = 442;
inline constexpr std::uint16_t kCellSplit = 0x100;  // cell flag: the other diagonal

// Placements and descriptors.
inline constexpr std::uint32_t kPlacementSize = 6;
inline constexpr std::uint32_t kTileSize = 4;

// The plane table.
inline constexpr std::uint32_t kPlaneTable = sim_ee::kPlaneTable;  // EE word
inline constexpr std::uint32_t kPlaneTypeSize = 4800;
inline constexpr std::uint32_t kPlaneRowSize = 480;
inline constexpr std::uint32_t kPlaneCellSize = 48;
inline constexpr std::uint32_t kPlaneSize = 24;
inline constexpr std::uint8_t kPlaneTag = 255;

// Game constants the map code reads.
inline constexpr std::uint32_t kPlaneEdgeMinimum = 0x384BB0;  // double: shorter edges stay raw
inline constexpr std::uint32_t kProbeParallel = 0x384BC8;     // double
inline constexpr std::uint32_t kTriangleChoice = 0x371120;    // 16 bytes, four per rotation
inline constexpr std::uint32_t kKindMargin = 0x3A7708;        // f32, ground_kind's margin

}  // namespace mr::terrain
