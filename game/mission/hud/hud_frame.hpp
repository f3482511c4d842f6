#pragma once
// The HUD frame: once a tick (after the squad AI and the event sequence) it runs the squad command
// menu, draws every part of the HUD in a fixed order under the part mask, acts on the menu's
// result, keeps the stance loop sound and the sensor alert that follow the selected squad, and
// lets the HUD's UI script (slot 1) run one frame. Nothing is drawn or played in the epilogue
// modes 32..37.
//
// Everything that lasts between frames lives in EE memory: the draw queue is emptied at the start
// of every frame, so the HUD queues all of itself again each tick.

#include "game/mission/boot/hud_build.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "game/mission/squads/squad_items.hpp"

#include <cstdint>

namespace mr {

namespace hud_frame_ee {
// The part mask handed to the panels.
inline constexpr std::uint8_t kPartView = 0x01;  // the blinking view indicator
inline constexpr std::uint8_t kPartClock = 0x02;
inline constexpr std::uint8_t kPartMap = 0x04;       // map window, needle, sensor light, panel frame
inline constexpr std::uint8_t kPartSquads = 0x08;    // squad bars, status column, item and weapon panels
inline constexpr std::uint8_t kPartOverview = 0x10;  // overview map and the focused-unit marker
// The HUD script request (s32, 0..4 or -1) and its table of {u16 entry, u16 pause flag}; the
// pending entry and its pause flag.
inline constexpr std::uint32_t kScriptRequest = squad_item_ee::kSpecialAction;
inline constexpr std::uint32_t kScriptTable = 0x3349B0;
inline constexpr std::uint32_t kPendingEntry = 0x3A9514;  // u16, 0xFFFF none
inline constexpr std::uint32_t kPendingPause = 0x3A9516;  // u16
// The stance loop sound: numbers by stance (s16[8], -1 none), its handle and the stance it plays
// for (0xFF none).
inline constexpr std::uint32_t kStanceSounds = 0x340B50;
inline constexpr std::uint32_t kLoopHandle = hud_build_ee::kSelection;      // u32
inline constexpr std::uint32_t kLoopStance = hud_build_ee::kSelectionByte;  // u8
// The sensor alert: last output per squad (s16), squad of the last change, handle, playing flag.
inline constexpr std::uint32_t kLastSensor = 0x3A8C48;
inline constexpr std::uint32_t kSensorSquad = 0x3A8C4E;  // u8
inline constexpr std::uint32_t kAlertHandle = 0x3A8C50;  // u32
inline constexpr std::uint32_t kAlertOn = 0x3A8C54;      // u8
// The clock: its three format strings, the text buffer, the scale of its small fields and the x
// of the hundredths.
inline constexpr std::uint32_t kClockNumber = 0x3A8C08;
inline constexpr std::uint32_t kClockAfterMinutes = 0x3A8C10;
inline constexpr std::uint32_t kClockAfterSeconds = 0x3A8C18;
inline constexpr std::uint32_t kClockText = 0x1EE2F78;
inline constexpr std::uint32_t kClockScale = 0x3A7D0C;        // f32
inline constexpr std::uint32_t kClockHundredthsX = 0x3A7D10;  // f32
// The view indicator's level and direction bytes.
inline constexpr std::uint32_t kViewLevel = 0x3A8F02;
inline constexpr std::uint32_t kViewDirection = 0x3A8F03;
// The map window's bottom in 416-line units and its two mask packets (PrimPacket pointer words):
// the first lets sprite 1 of the HUD set mark the window in the destination alpha, the second
// draws under the destination-alpha test.
inline constexpr std::uint32_t kMapBottom = 0x3A7D08;                      // f32
inline constexpr std::uint32_t kBasePacket = hud_build_ee::kStatePacket3;  // 0x3A8BCC, queued first
inline constexpr std::uint32_t kMapMaskPacket = 0x3A8BD0;
inline constexpr std::uint32_t kMapDrawPacket = 0x3A8BDC;
inline constexpr std::uint32_t kAfterMapPacket = hud_build_ee::kScissorPacket;     // 0x3A8BD4
inline constexpr std::uint32_t kOverviewPacket = hud_build_ee::kMapScissorPacket;  // 0x3A8BD8
// Squad g's position for the route overlay: f32 x at + 12 g, z 4 bytes on.
inline constexpr std::uint32_t kSquadPositions = 0x1EE47A8;
// The squads' loss message strings (u32 addresses, one per squad).
inline constexpr std::uint32_t kLossTexts = 0x340B60;
// The radar switch's pad action binding.
inline constexpr std::uint32_t kRadarBinding = 0x313D46;
// Per-frame copies.
inline constexpr std::uint32_t kFrameWordSource = 0x3112B0;  // u32
inline constexpr std::uint32_t kFrameWordCopy = 0x3112B4;    // u32
inline constexpr std::uint32_t kFrameByte = 0x3112C5;        // u8
}  // namespace hud_frame_ee

// The HUD part mask of this frame: 0x1F less the parts the option word (EE 0x313E50) or the HUD
// hide byte (EE 0x3A885E) hide.
std::uint8_t hud_part_mask(UiSystems& ui);

}  // namespace mr
