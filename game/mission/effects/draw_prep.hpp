#pragma once
// Draw preparation over a running mission: the map's placement pass (map_update) with its window
// and tile visibility test, the map's draw lists for the scene renderer (map_model_list and the far
// map draws), destructible map objects, and the EE words these and the Simulation's draw side read.
//
// The TerrainMapHeader's first 4,296 bytes live in the World as a typed record; MapHeaderView reads
// and writes a header field there when it lies inside that copy, else through SimMemory.

#include "game/gfx/scene_renderer.hpp"
#include "game/frontend/route_view.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/terrain_map.hpp"
#include "game/mission/boot/type_tables.hpp"
#include "game/mission/effects/model_instances.hpp"

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace mr {

namespace draw_ee {
// Camera words.
inline constexpr std::uint32_t kCameraOriginX = SceneRenderer::kCameraOriginX;  // f32
inline constexpr std::uint32_t kCameraOriginZ = SceneRenderer::kCameraOriginZ;  // f32
inline constexpr std::uint32_t kCameraMode = 0x3109A4;                          // s16
// The default draw threshold (image float).
inline constexpr std::uint32_t kDefaultThreshold = route_view_ee::kDepthNear;
// The four unit model tables (body, then three part tables): words holding 18 ModelInstances each.
inline constexpr std::array<std::uint32_t, 4> kUnitModelTables = {0x3A89CC, 0x3A9564, 0x3A9568, 0x3A956C};
inline constexpr std::int32_t kUnitModelSlots = 18;
inline constexpr std::uint32_t kPartTableA = type_ee::kList6Table;  // words: 348-byte part entries
inline constexpr std::uint32_t kPartTableB = 0x3A89E4;
// The far units' clip volume: x min, y min, (unused), w min; then the maxima (image floats).
inline constexpr std::uint32_t kUnitClipMinimum = 0x39D800;
inline constexpr std::uint32_t kUnitClipMaximum = 0x39D810;

// UnitRecord fields the draw side reads.
inline constexpr std::uint32_t kUnitX = 0;     // f32
inline constexpr std::uint32_t kUnitY = 4;     // f32
inline constexpr std::uint32_t kUnitZ = 8;     // f32
inline constexpr std::uint32_t kUnitBody = 24;  // u32 instances: body, then parts 1..3
inline constexpr std::array<std::uint32_t, 3> kUnitInstances = {28, 32, 36};
inline constexpr std::array<std::uint32_t, 3> kUnitParts = {46, 48, 50};  // s16 entries, -1 none
inline constexpr std::uint32_t kUnitModelMode = 58;                       // u16
inline constexpr std::uint32_t kUnitPart3Source = 62;                     // u16
inline constexpr std::uint32_t kUnitFlags = 144;                          // u64
inline constexpr unsigned kThirdPartModeBit = 39;
// Of a 348-byte table entry: its model word (+52), and the class word (+12) of its parameters.
inline constexpr std::uint32_t kEntryModelWord = 52;
inline constexpr std::uint32_t kClassWord = 12;

// ModelInstance and bone record words (beside those of model_instances.hpp).
inline constexpr std::uint32_t kModelInstanceBytes = kModelInstanceSize;
inline constexpr std::uint32_t kInstanceBoneCountWord = kInstanceBoneCount;
inline constexpr std::uint32_t kInstanceBoneArray = kInstanceBones;
inline constexpr std::uint32_t kInstanceBoneBytes = kBoneRecordSize;
inline constexpr std::uint32_t kInstanceModelRecord = 48;  // u32: a slot instance's model record
inline constexpr std::uint32_t kInstanceDrawWordsA = 56;
inline constexpr std::uint32_t kInstanceDrawWordsB = 60;
inline constexpr std::uint32_t kInstanceAttached = 64;  // s32
inline constexpr std::uint32_t kInstanceOwner = 312;    // u32, -1 free
inline constexpr std::uint32_t kBoneDepth = 44;         // s32 of a bone record: projected w

// The map pass's words.
inline constexpr std::uint32_t kMapClipMinimum = map_ee::kClipValues;  // x, y, z, w
inline constexpr std::uint32_t kMapClipMaximum = map_ee::kClipValues + 16;
inline constexpr std::uint32_t kMapSampleW = 0x37106C;  // f32 every 16 bytes, 12 of them
// Image floats.
inline constexpr std::uint32_t kTileYawStep = 0x3A7DD4;
inline constexpr std::uint32_t kObjectYawStep = 0x3A7DD8;
inline constexpr std::uint32_t kObjectYawPerTurn = 0x3A7DDC;
inline constexpr std::uint32_t kSampleOffsetE = 0x3A7DE0;
inline constexpr std::uint32_t kSampleOffsetD = 0x3A7DE4;
inline constexpr std::uint32_t kSlotHeightStep = 0x3A7DE8;
inline constexpr std::uint32_t kDebrisEffectScale = 0x3A7DEC;
inline constexpr std::uint32_t kFixedYawStep = 0x3A7DF0;
// The destruction effects: their owner value and the identity matrix written for them.
inline constexpr std::uint32_t kDestructionMatrix = 0x1EE5110;
}  // namespace draw_ee

// TerrainMapHeader fields of the map pass (beside those of terrain_map.hpp).
namespace map_header {
inline constexpr std::uint32_t kOriginX = 0x000;  // f32: camera x of the last pass
inline constexpr std::uint32_t kOriginZ = 0x004;
inline constexpr std::uint32_t kBaseHeight = terrain::kMapWord8;  // f32
inline constexpr std::uint32_t kWidth = terrain::kWidth;
inline constexpr std::uint32_t kDepth = terrain::kDepth;
inline constexpr std::uint32_t kCellCount = terrain::kTileCount;        // u16
inline constexpr std::uint32_t kTileTable = terrain::kTileTable;        // u32
inline constexpr std::uint32_t kObjectGrid = terrain::kPlacements;      // u32
inline constexpr std::uint32_t kDescriptors = terrain::kKindDescriptors;  // u32 per kind
inline constexpr std::uint32_t kFixedList = terrain::kExtraHeader;        // u32
inline constexpr std::uint32_t kFixedDescriptors = terrain::kExtraDescriptors;
inline constexpr std::uint32_t kTileModels = terrain::kTileInstances;   // 0x10F8: source instances
inline constexpr std::uint32_t kTileInstances = terrain::kPoolA;        // 0x10FC
inline constexpr std::uint32_t kTilesPlaced = 0x1102;                   // u16
inline constexpr std::uint32_t kTileCapacity = terrain::kPoolACount;    // 0x1104
inline constexpr std::uint32_t kObjectModels = terrain::kKindInstances;  // 0x1108
inline constexpr std::uint32_t kObjectInstances = terrain::kPoolB;      // 0x110C
inline constexpr std::uint32_t kObjectsPlaced = 0x1112;                 // u16
inline constexpr std::uint32_t kObjectCapacity = terrain::kPoolBCount;  // 0x1114
inline constexpr std::uint32_t kFixedInstances = terrain::kExtraInstances;  // 0x1118
inline constexpr std::uint32_t kSlotInstances = terrain::kMapModelInstances;  // 0x1120
inline constexpr std::uint32_t kSlotClaims = 0x1124;                     // u32 per slot
inline constexpr std::uint32_t kSlotInUse = 0x2894;                      // u8 per slot
inline constexpr std::uint32_t kSlotsInUse = 0x2E70;                     // u16
inline constexpr std::uint32_t kSlotCount = terrain::kMapModelCount;     // 0x2E72
inline constexpr std::uint32_t kTileIndices = 0x2E74;                    // u16 per tile instance
inline constexpr std::uint32_t kObjectEntries = 0x2F3C;                  // u32 per object instance
inline constexpr std::uint32_t kDestruction = 0x46B0;                    // 30 records of 48 bytes
inline constexpr std::uint32_t kEdgeMode = terrain::kViewState;          // 0x4C50
inline constexpr std::uint32_t kSlotsSwitch = terrain::kByte19537;       // 0x4C51
inline constexpr std::uint32_t kWindowColumns = terrain::kByte19538;     // 0x4C52
inline constexpr std::uint32_t kWindowRows = terrain::kByte19539;        // 0x4C53
inline constexpr std::uint32_t kTallFilter = terrain::kByte19540;        // 0x4C54
inline constexpr std::uint32_t kVariant = terrain::kViewMode;            // 0x4C68

// The arrays' room: the tile indices, the object entries and the slots.
inline constexpr std::uint32_t kMaxTileInstances = 100;
inline constexpr std::uint32_t kMaxObjectInstances = 1501;
inline constexpr std::uint32_t kMaxSlots = 1500;

inline constexpr std::uint32_t kDestructionRecords = 30;
inline constexpr std::uint32_t kDestructionSize = 48;

// MapObjectDescriptor flags.
inline constexpr std::uint16_t kNeverPlaced = 0x0200;
inline constexpr std::uint16_t kDestructible = 0x0400;
inline constexpr std::uint16_t kTakesSlot = 0x0800;
inline constexpr std::uint16_t kDrawFlagOff = 0x1000;
inline constexpr std::uint16_t kHiddenVariant1 = 0x4000;
inline constexpr std::uint16_t kHiddenVariant2 = 0x8000;
}  // namespace map_header

// A TerrainMapHeader field by offset: in the World's copy when the whole field lies inside it,
// else through SimMemory at the header's address.
class MapHeaderView {
public:
    MapHeaderView(World& world, SimMemory& mem)
        : copy_(world.terrain.map_header), address_(world.terrain.map_header_address), mem_(mem) {}

    std::uint32_t address() const noexcept { return address_; }

    std::uint8_t read8(std::uint32_t o) { return read<std::uint8_t>(o); }
    std::uint16_t read16(std::uint32_t o) { return read<std::uint16_t>(o); }
    std::uint32_t read32(std::uint32_t o) { return read<std::uint32_t>(o); }
    float read_float(std::uint32_t o) { return read<float>(o); }
    void write8(std::uint32_t o, std::uint8_t v) { write(o, v); }
    void write16(std::uint32_t o, std::uint16_t v) { write(o, v); }
    void write32(std::uint32_t o, std::uint32_t v) { write(o, v); }
    void write_float(std::uint32_t o, float v) { write(o, v); }

private:
    template <typename T>
    T read(std::uint32_t o) {
        if (std::size_t{o} + sizeof(T) <= copy_.size()) return eedetail::load<T>(copy_.data() + o);
        if constexpr (sizeof(T) == 1) return mem_.read8(address_ + o);
        if constexpr (sizeof(T) == 2) return mem_.read16(address_ + o);
        if constexpr (std::is_same_v<T, float>) return mem_.read_float(address_ + o);
        if constexpr (std::is_same_v<T, std::uint32_t>) return mem_.read32(address_ + o);
    }
    template <typename T>
    void write(std::uint32_t o, T v) {
        if (std::size_t{o} + sizeof(T) <= copy_.size()) return eedetail::store<T>(copy_.data() + o, v);
        if constexpr (sizeof(T) == 1) mem_.write8(address_ + o, v);
        if constexpr (sizeof(T) == 2) mem_.write16(address_ + o, v);
        if constexpr (std::is_same_v<T, float>) mem_.write_float(address_ + o, v);
        if constexpr (std::is_same_v<T, std::uint32_t>) mem_.write32(address_ + o, v);
    }

    std::vector<std::uint8_t>& copy_;
    std::uint32_t address_;
    SimMemory& mem_;
};

// The camera-relative centre of the first of n window tiles along an axis (v: the camera
// coordinate plus 50), for map_update and for the far map draws (without the final zero).
float map_window_start(float v, std::int32_t n);
float far_window_start(float v, std::int32_t n);

// The map's clip volume: minimum and maximum (x, y, z, w).
struct MapClip {
    std::array<float, 4> min{};
    std::array<float, 4> max{};
};

// The 12-point visibility test of a tile (centre x, z camera-relative, y absolute): true when no
// sample point lies strictly inside the clip volume. `map_tile_culled` reads the volume and the
// matrix from EE; `map_tile_culled_by` takes them.
bool map_tile_culled(const EeRam& image, SimMemory& mem, std::uint32_t matrix, float x, float y, float z);
bool map_tile_culled_by(const EeRam& image, SimMemory& mem, const MapClip& clip, const std::array<float, 16>& m,
                        float x, float y, float z);

// The Simulation's map lists (map_draw_lists.cpp).
std::vector<Simulation::DrawItem> map_model_list(Simulation& sim);
Simulation::FarMapStats far_map_draws(Simulation& sim, std::int32_t factor, float radius,
                                      const Simulation::DrawItemBatch& callback, std::int32_t widening);

// The destruction queue's countdown, run by map_update before the header's origin is rewritten.
void destruction_queue_step(Simulation& sim, MapHeaderView& header);

}  // namespace mr
