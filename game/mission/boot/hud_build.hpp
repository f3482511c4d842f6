#pragma once
// The mission HUD's objects in the BootImage's EE RAM (the counterpart of FUN_001cd560): the HUD
// bundle, the small sprite sets, two menu lists, the player squads' health gauges, the route
// markers, the text fields and objects, the large sprite sets A and B, the number sprites, the
// radio window, the two message databases, the HUD's packet buffers with their GS state and the
// HUD layout. Built once per boot attempt; ends with one boot log line "HUD: ...".

#include "game/machine/boot_image.hpp"
#include "game/mission/hud/msg_player_sim.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/ui_boot.hpp"

#include <cstdint>

namespace mr {

namespace hud_build_ee {
inline constexpr std::uint32_t kBundleName = 0x3A0F00;    // string, at most 256 bytes
inline constexpr std::uint32_t kBundle = kHudBundleWord;        // u32: the loaded HUD bundle
inline constexpr std::uint32_t kNineSet = 0x3A8DDC;       // u32: the 9-sprite SpriteSet
inline constexpr std::uint32_t kMenuList = 0x3A8DE4;      // u32: menu list 1
inline constexpr std::uint32_t kStatePacket1 = 0x3A8DE0;  // u32: 128-byte GS state packet
inline constexpr std::uint32_t kTimeUnit = 0x3A8BEC;      // f32 (read)
inline constexpr std::uint32_t kTimeStep30 = 0x3A95BC;    // f32
inline constexpr std::uint32_t kTimeStepCopy = 0x3A95C0;  // f32
inline constexpr std::uint32_t kTimeStep15 = 0x3A95C4;    // f32
inline constexpr std::uint32_t kTicks30 = 0x3A95B6;       // u16
inline constexpr std::uint32_t kTicks15 = 0x3A95B8;       // u16
// Gauges of unit u = 3 x group + member (0..8): percent bytes, and a cleared u16 each.
inline constexpr std::uint32_t kGaugePercent = 0x313626;
inline constexpr std::uint32_t kGaugeWords = 0x313614;
inline constexpr std::uint32_t kRouteKinds = 0x313609;      // u8: bit k set when a route point has kind k
inline constexpr std::uint32_t kRouteKindCount = 0x313602;  // u8: kinds 0..5 present
inline constexpr std::uint32_t kKindShown = 0x3A8C60;       // four u16 flags, one per kind 0..3
inline constexpr std::uint32_t kMarkerCounts = 0x3135FC;    // u16 per player group 0..2
inline constexpr std::uint32_t kMarkers = 0x3112D4;         // {f32 x, f32 z, f32 kind} records
inline constexpr std::uint32_t kMarkerGroupStride = 3000;
inline constexpr std::uint32_t kMarkerSize = 12;
inline constexpr std::uint32_t kSelection = 0x3A95B0;      // u16 := 0
inline constexpr std::uint32_t kSelectionByte = 0x3A95B4;  // u8 := 255
inline constexpr std::uint32_t kTextField = 0x311060;      // TextField
inline constexpr std::uint32_t kTextObject = 0x3111D0;     // TextObject (its glyph chain at +88)
inline constexpr std::uint32_t kTextObject2 = kWorldSpriteOwner;    // u32: a 128-byte TextObject
inline constexpr std::uint32_t kTextRecord = 0x311250;
inline constexpr std::uint32_t kPaletteScale = 0x3A7CF4;  // three f32: red, green, blue
inline constexpr std::uint32_t kChains = 0x3A8BF0;        // two u32 bank chains, their uploads at +8
inline constexpr std::uint32_t kMapRecordCopy = 0x310FF4;
// The map frame's four Sprite records.
inline constexpr std::uint32_t kFrameSprites[4] = {0x3110E4, 0x31111C, 0x311154, 0x31118C};
inline constexpr std::uint32_t kFrameScale = 0x3A8BB8;     // f32
inline constexpr std::uint32_t kFrameLeft = 0x3A8BBC;      // f32
inline constexpr std::uint32_t kFrameTop = 0x3A8BC0;       // f32
inline constexpr std::uint32_t kMapWidth = 0x3A8BE4;       // f32: map width x 10
inline constexpr std::uint32_t kMapDepth = 0x3A8BE8;       // f32: map depth x 10
inline constexpr std::uint32_t kSetA = kHudSetA;           // SpriteSet of 104 sprites
inline constexpr std::uint32_t kSetB = kHudSetB;           // SpriteSet of 3n + 766 sprites
inline constexpr std::uint32_t kSetBRuns = 0x3A8C00;       // three u16: where the runs start
inline constexpr std::uint32_t kFrameSet = 0x3A8BE0;       // u32: the map frame's 1-sprite set
inline constexpr std::uint32_t kNumberSet = deploy_ee::kCommandSet;      // u32: the number sprites' SpriteSet
inline constexpr std::uint32_t kNumberLists = deploy_ee::kCommandLists;    // u32: nine MenuLists
inline constexpr std::uint32_t kStatePacket2 = deploy_ee::kCommandPacket;   // u32
inline constexpr std::uint32_t kNumberChain = deploy_ee::kCommandChain;    // u32 (read): the number sprites' chain
inline constexpr std::uint32_t kDigitMap = deploy_ee::kDigitBanks;       // ten bytes (read)
inline constexpr std::uint32_t kKindIcons = 0x342E02;      // u16 per kind present
inline constexpr std::uint32_t kKindIconCount = 0x342DF6;  // u16: kinds present + 3
inline constexpr std::uint32_t kOrderScene = ui_script_ee::kHudScript;     // u32: the kind-4 message database
inline constexpr std::uint32_t kMainPacket = 0x3110E0;     // u32: 48,208-byte packet buffer
inline constexpr std::uint32_t kSmallPacket = 0x310FF0;    // u32: 1,488-byte packet buffer
inline constexpr std::uint32_t kStatePacket3 = 0x3A8BCC;   // u32, then 0x3A8BD0 .. 0x3A8BDC
inline constexpr std::uint32_t kScissorPacket = 0x3A8BD4;
inline constexpr std::uint32_t kMapScissorPacket = 0x3A8BD8;
inline constexpr std::uint32_t kMapScissorRight = 0x3A7D04;   // f32 (read), layout units
inline constexpr std::uint32_t kMapScissorBottom = 0x3A7D00;  // f32 (read), layout units
inline constexpr std::uint32_t kResultsText = 0x3A8E78;       // u32: a 128-byte TextObject
inline constexpr std::uint32_t kResultsPanel = 0x3A8E7C;      // u32: 240-byte packet
inline constexpr std::uint32_t kHudByte = 0x3A95B5;           // u8 := 0
inline constexpr std::uint32_t kMarkerBytes = 0x3112D0;       // three bytes := 0
inline constexpr std::uint32_t kNumberFlags = 0x313628;       // u64: bits 56..62 cleared
inline constexpr std::uint32_t kNumberShown = 0x313603;       // u8 := 1
inline constexpr std::uint32_t kNumberOffset = 0x313604;      // u16 := 0xFF80
inline constexpr std::uint32_t kNumberCleared[4] = {0x342FC4, 0x342F94, 0x342FA4, 0x342FB4};  // u16s
}  // namespace hud_build_ee

void hud_build(BootImage& boot);

}  // namespace mr
