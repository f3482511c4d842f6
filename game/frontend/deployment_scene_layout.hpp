#pragma once
// The deployment scene record and the objects it owns on the game heap. The record is the same EE
// record that ROUTE SETUP calls its work area (its address in route_ee::kWorkAreaWord while it
// exists); the fields both sides use are named once, in route_setup_work.hpp, and this header adds
// the ones only the scene's build and release touch, with the objects' own layouts.
//
// Record (3,956 bytes, tag 77, zero-filled): u8 kind +0 (route_ee::kWorkVariant), stage byte +1,
// route slot count +3 (route_ee::kWorkPathRoutes), terrain map header +4, the kind block +3316,
// camera object +3320, depth clear object +3324, map cursor +3328, terrain grid block +3332, map
// window +3336, marker models +3340, a route work area per route slot from +3344 and three for
// the extra routes from +3600, model group +3612, three texture handles with their sprites
// +3616..+3640, the depth state packet +3644, the AI set-up byte +3943, the data pack during the
// build +3948, the all-routes map window +3952.

#include "game/frontend/route_setup_work.hpp"

#include <cstdint>

namespace mr::scene_ee {

// The stage's data pack: the name of its archive entry.
inline constexpr std::uint32_t kScenePackName = 0x3A3680;
// The route slot count is this byte plus the record's kind.
inline constexpr std::uint32_t kSceneRouteSlotByte = 0x371A40;
// s16 pack entry tables: the model group's two rows of models and its textures, the marker
// models' icon textures and label textures.
inline constexpr std::uint32_t kSceneGroupFirstModels = 0x371590;
inline constexpr std::uint32_t kSceneGroupSecondModels = 0x3715A0;
inline constexpr std::uint32_t kSceneGroupTextures = 0x3715E0;
inline constexpr std::uint32_t kSceneIconTextures = 0x3716C8;
inline constexpr std::uint32_t kSceneLabelTextures = 0x3716F0;

inline constexpr std::uint32_t kSize = 3956;
inline constexpr std::uint8_t kTag = 77;

inline constexpr std::uint32_t kStageByte = 0x001;       // u8: the stage number's low byte
inline constexpr std::uint32_t kKindBlock = 0xCF4;       // u32: 2 bytes {0, kind}, tag 81
inline constexpr std::uint32_t kDepthClear = 0xCFC;      // u32: depth clear object
inline constexpr std::uint32_t kLegendHandles = route_ee::kWorkLegendSets;  // 2 x u32 BankHandle
inline constexpr std::uint32_t kCompassHandle = route_ee::kWorkCompassSet;  // u32 BankHandle
inline constexpr std::uint32_t kStatePacket = route_ee::kWorkCompassFrame;  // u32 depth state packet
inline constexpr std::uint32_t kEditBytes = 0xE40;       // 3 x u8, 0 at the AI set-up
inline constexpr std::uint32_t kAiSetUp = 0xF67;         // u8: 1 while the AI buffers are the scene's
inline constexpr std::uint32_t kPack = 0xF6C;            // u32: the data pack during the build
inline constexpr std::uint32_t kRouteWaypoints = 64;     // s16 entries at kWorkRouteWaypoint and kWorkLastPlain

// Route work areas: one per route slot, at most 64 (the words between +3344 and +3600), then
// three for the extra routes.
inline constexpr std::uint32_t kMaxRouteSlots = 64;
inline constexpr std::uint32_t kExtraRouteAreas = 3;

// Object sizes and heap tags.
inline constexpr std::uint8_t kKindBlockTag = 81;
inline constexpr std::uint32_t kCameraObjectSize = 144;
inline constexpr std::uint8_t kCameraObjectTag = 79;
inline constexpr std::uint32_t kDepthClearSize = 12;
inline constexpr std::uint8_t kDepthClearTag = 78;
inline constexpr std::uint32_t kCursorSize = 96;
inline constexpr std::uint8_t kCursorTag = 80;
inline constexpr std::uint32_t kGridBlockSize = 6672;
inline constexpr std::uint8_t kGridBlockTag = 84;
inline constexpr std::uint32_t kMarkerModelsSize = 7356;
inline constexpr std::uint8_t kMarkerModelsTag = 82;
inline constexpr std::uint32_t kRouteWorkSize = 97440;
inline constexpr std::uint8_t kRouteWorkTag = 85;
inline constexpr std::uint32_t kModelGroupSize = 660;
inline constexpr std::uint8_t kModelGroupTag = 86;

// The camera object: preset byte +0 (the zoom level), the route view camera +4 and three s64.
namespace camera_object {
inline constexpr std::uint32_t kPreset = 0x00, kCamera = 0x04;
inline constexpr std::uint32_t kYaw = 0x60, kYawStep = 0x68, kSector = 0x70;  // s64 each
}  // namespace camera_object

// The depth clear object: a packet buffer +0, the TEST_1 packet +4, the full-screen sprite +8.
namespace depth_clear {
inline constexpr std::uint32_t kPacket = 0x0, kTestPacket = 0x4, kSprite = 0x8;
}  // namespace depth_clear

// The map cursor's words that the build fills: the texture bank chain +4, its two model
// instances +8 and +12 (route_ee::kFocusInstance, kFocusWaypointInstance), the kind byte +88.
namespace cursor {
inline constexpr std::uint32_t kChain = 0x04;
inline constexpr std::uint32_t kKind = 0x58;
}  // namespace cursor

// The model group: instances at +0 and five at +4 and +24 each, 32 clones of +0 in the block at
// +44, two packet buffers +112 and +116, the depth state packet +120, five texture handles +124,
// 32 sprites of the first from +144, s16 clone count +656, kind +658.
namespace model_group {
inline constexpr std::uint32_t kLead = 0x00, kFirstRow = 0x04, kSecondRow = 0x18, kClones = 0x2C;
inline constexpr std::uint32_t kPackets = 0x70, kStatePacket = 0x78, kHandles = 0x7C, kSprites = 0x90;
inline constexpr std::uint32_t kCloneCount = 0x290, kKind = 0x292;
inline constexpr std::uint32_t kRow = 5, kCloneTotal = 32;
}  // namespace model_group

// The marker models: four instances +0..+12, 200 clones of +0 in the block at +16, an instance
// +20 with 6 clones at +24, an instance +28 with 200 clones at +32, the depth state packet +36, a
// texture handle +40 with 200 sprites from +44, six handles +4044 with a sprite each from +4068,
// two handles +4140 with 200 sprites of the first from +4148, kind +7352.
namespace marker_models {
inline constexpr std::uint32_t kInstances = 0x00, kClones = 0x10, kPointer = 0x14, kPointerClones = 0x18;
inline constexpr std::uint32_t kPath = 0x1C, kPathClones = 0x20, kStatePacket = 0x24, kMarkHandle = 0x28;
inline constexpr std::uint32_t kMarkSprites = 0x2C, kIconHandles = 0xFCC, kIconSprites = 0xFE4;
inline constexpr std::uint32_t kLabelHandles = 0x102C, kLabelSprites = 0x1034, kKind = 0x1CB8;
inline constexpr std::uint32_t kCloneTotal = 200, kPointerCloneTotal = 6, kIcons = 6, kLabels = 2;
}  // namespace marker_models

// A route work area (route_ee::path_block): the 1,000 entries' owner words start at +100.
namespace route_work {
inline constexpr std::uint32_t kPacketSize = 64144;
inline constexpr std::uint32_t kShown = route_ee::path_block::kShown;
}  // namespace route_work

}  // namespace mr::scene_ee
