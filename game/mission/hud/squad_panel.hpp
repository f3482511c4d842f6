#pragma once
// The squad panel of the HUD: the player's three squads and the selected squad's members. Each
// frame it tracks every player unit's health (a displayed value that snaps down on a hit, a trail
// that follows one percent a frame, a 300-frame damage timer), rebuilds the 16-entry palettes of
// the panel's sprites (the HUD draws its gauges by recolouring palettes, not by drawing bars),
// queues the sprites the HUD part mask allows, the squad status column, the item and weapon
// panels, and reads the item-use action of the pad.
//
// Palettes are 16 entries of 4 bytes (R, G, B, A); the scratch palettes are rebuilt every frame
// and copied into texture banks of the HUD set (EE 0x310FF8).

#include "game/mission/boot/type_tables.hpp"
#include "game/mission/hud/ui_systems.hpp"

#include <cstdint>

namespace mr {

namespace squad_panel_ee {
// Scratch palettes.
inline constexpr std::uint32_t kPaletteA = 0x1EE4CF0;     // from bank 11
inline constexpr std::uint32_t kPaletteB = 0x1EE4DF0;     // from bank 0
inline constexpr std::uint32_t kMemberBars = 0x1EE4D30;   // + 64 m
inline constexpr std::uint32_t kZoomPalette = 0x1EE4E30;
inline constexpr std::uint32_t kSquadTints = 0x1EE5008;   // + 64 j
inline constexpr std::uint32_t kGauges = 0x1EE4E70;       // + 64 c, member c's weapon gauge
inline constexpr std::uint32_t kSecondaryGauge = 0x1EE4F30;
inline constexpr std::uint32_t kLastShown = 0x1EE4F70;    // s16 + 2 u, per player unit
// Game tables (read from the mission's image).
inline constexpr std::uint32_t kSquadColours = 0x345658;  // 9 bytes per squad: three RGB
inline constexpr std::uint32_t kBarColours = 0x345678;    // 4-byte rows by percent / 5
inline constexpr std::uint32_t kFlashColours = 0x3456D0;  // RGB rows 0..5
inline constexpr std::uint32_t kGaugeColours = 0x3456E0;  // RGB T[k], k from -2 to 6
inline constexpr std::uint32_t kTintRows = 0x3457B8;      // RGBA rows by percent / 5
inline constexpr std::uint32_t kStatusIcons = 0x345810;   // nine u16 sprite numbers per squad
inline constexpr std::uint32_t kSquadPalettes = 0x3456F8; // three palettes the HUD edits
inline constexpr std::uint32_t kThresholds = 0x3A2298;    // u8[11]: thr[1..10] at +1
// State.
inline constexpr std::uint32_t kPulseLevel = 0x3A8F00;    // u8
inline constexpr std::uint32_t kPulseDirection = 0x3A8F01;
inline constexpr std::uint32_t kLastValue = 0x3A8F04;     // s16 gauge value of the member last processed
inline constexpr std::uint32_t kLastStatus = 0x3A8F08;    // s32
inline constexpr std::uint32_t kSecondaryPercent = 0x3A8F06;  // s16
inline constexpr std::uint32_t kSecondaryStatus = 0x3A8F0C;   // s32
inline constexpr std::uint32_t kSecondaryBlink = 0x3A8F10;    // s16
inline constexpr std::uint32_t kLastSquad = 0x3A8F12;         // s16
inline constexpr std::uint32_t kJobStates = 0x308CCC;     // u8 + 20 i
inline constexpr std::uint32_t kHitObjects[2] = {0x311248, 0x31124C};  // u32: byte +1 cleared on a hit
inline constexpr std::uint32_t kIconY[2] = {0x3A7D9C, 0x3A7DA0};       // f32, 416-line units
inline constexpr std::uint32_t kItemIconY = 0x3A7DA4;                  // f32
inline constexpr std::uint32_t kUseBinding = 0x313D44;
// u32: 348-byte entries, +4 the data record
inline constexpr std::uint32_t kWeaponTable = type_ee::kList6Table;
}  // namespace squad_panel_ee

// The squad panel for one frame under the HUD part mask.
void squad_panel(UiSystems& ui, std::uint32_t mask);
// The squad status column: job icons, the selection cursor, the health-tinted squad sprites.
void squad_icons(UiSystems& ui);
// Member m of group g's health in percent, 0..100; -1 for no such member.
std::int32_t health_percent(UiSystems& ui, std::int32_t g, std::int32_t m);
// Whether a member of the selected squad is alive (an invalid member counts as alive).
bool squad_alive(UiSystems& ui);
// Texture bank n of the HUD set's chain.
std::uint32_t hud_bank(UiSystems& ui, std::uint32_t n);

// The weapon gauges of the selected squad's members and the secondary gauge of member 0.
void weapon_panel(UiSystems& ui, std::uint32_t mask);
// Unit u's secondary weapon: -1 none, 0 ready, 1 reloading; its fill percent to `percent`.
std::int32_t secondary_status(UiSystems& ui, std::int32_t u, std::int16_t* percent);
// The selected squad's current item: icon, greyed when unusable, and a switch or a count.
void item_panel(UiSystems& ui);
// (H - 1) * v / 416, H the screen lines less the margin.
float scale_y416(UiSystems& ui, float v);

}  // namespace mr
