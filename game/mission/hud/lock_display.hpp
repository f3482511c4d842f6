#pragma once
// The lock-on display of the HUD: the reticle that rests at its home position while nothing is
// locked, slides onto the lock target and shrinks while the lock is taken, then spins on it with
// four arms and a wandering second marker whose reach grows as the chance to hit falls; then the
// lock target's window (class name, HP and second bars, distance, squad status bars, corner
// brackets) or, for a marked target, a countdown ring; last the side indicators of shots that
// missed the focused unit.
//
// The lock itself (state and target) is the units' lock-on (the Simulation's lock words); this
// code only shows it. It runs in `lock_stage` between the HUD lists' opening and closing, so its
// lines, rectangles and triangles go to those lists.

#include "game/mission/hud/ui_systems.hpp"

#include <cstdint>

namespace mr {

namespace lock_display_ee {
inline constexpr std::uint32_t kPhase = 0x3A8900;       // s16 lock pulse phase, 0..255
inline constexpr std::uint32_t kReticleX = 0x3A94B0;    // s32 pixels
inline constexpr std::uint32_t kReticleY = 0x3A94B4;    // s32
inline constexpr std::uint32_t kShrink = 0x3A94B8;      // s16 shrink counter (R + 10 down to 0)
inline constexpr std::uint32_t kArmTarget = 0x3A9476;   // s16 arm spread goal, 0 or 30
inline constexpr std::uint32_t kArmSpread = 0x3A9478;   // s16
inline constexpr std::uint32_t kWanderGoalX = 0x3A947C; // s32 pixels
inline constexpr std::uint32_t kWanderGoalY = 0x3A9480;
inline constexpr std::uint32_t kWanderX = 0x3A9484;     // s32 pixels
inline constexpr std::uint32_t kWanderY = 0x3A9488;
inline constexpr std::uint32_t kFrameCounter = 0x3A800C;  // s32 the game's frame counter (read only)
inline constexpr std::uint32_t kNoticeScale = 0x3A773C;   // f32 text scale of the camera-mode-2 notice
inline constexpr std::uint32_t kWanderScale = 0x3A7740;   // f32 factor of the wander marker's scale
inline constexpr std::uint32_t kNoticeText = 0x39C600;    // string
// Offsets in the HUD sprite table (u32 Sprite addresses).
inline constexpr std::uint32_t kSetAReticle = 0, kSetATarget = 4, kSetAWander = 8;
inline constexpr std::uint32_t kArms = 12;  // four, 4 bytes apart
inline constexpr std::uint32_t kSetBTarget = 28, kSetBReticle = 32;
// Offsets of the lock-on packet object's packet words.
inline constexpr std::uint32_t kPacketWords[11] = {0, 4, 8, 12, 28, 32, 36, 40, 44, 72, 76};
// A weapon's data record: four range points {u16 distance / 10, s16 percent}.
inline constexpr std::uint32_t kRangePoints = 48;
// AuxRecord bytes read by the hit chance.
inline constexpr std::size_t kAuxShooterKind = 36;
inline constexpr std::size_t kAuxTargetKind = 37;
}  // namespace lock_display_ee

// Small helpers of the lock-on display's two files.
namespace lock_detail {
struct Rgb {
    std::uint8_t r, g, b;
};
// The colour of a unit by how well the viewer knows it: (221, 221, 0), (237, 17, 47) or (0, 102, 182).
Rgb detection_colour(UiSystems& ui, std::int32_t viewer, std::int32_t target);
std::int32_t read_s32(UiSystems& ui, std::uint32_t address);
std::int16_t read_s16(UiSystems& ui, std::uint32_t address);
// One step of a value toward its goal, by at most `step`.
std::int32_t toward(std::int32_t value, std::int32_t goal, std::int32_t step);
// A float truncated toward zero; outside the 32-bit range or not a number the conversion's
// invalid value.
std::int32_t truncate(float f);
// Queues a Sprite on the HUD's layer.
void queue_sprite(UiSystems& ui, std::uint32_t sprite);
}  // namespace lock_detail

// The chance in percent (0..100) that unit `shooter` hits unit `target` with its weapon, from the
// weapon's four range points, the detection level, the target's s8 at +167 and the two aux bytes.
std::int32_t hit_chance(UiSystems& ui, std::int32_t shooter, std::int32_t target);
// The weapon status of the selected squad's current member (0 ready, 1 or 2 reloading, 3 blocked);
// 0 and zeroed outputs when there is none. Either output may be null.
std::int32_t focused_weapon_status(UiSystems& ui, std::int16_t* fill, std::int16_t* progress);
// Moves the s32 at `value` toward the s32 at `goal` by |value - goal| / (8 / R) * R, stopping at it.
// The frame step R must be 1..8 (the display checks it first).
void lock_approach(UiSystems& ui, std::uint32_t value, std::uint32_t goal);
// Both scales c * 1.5 / 10 + 0.5 and the alpha 128 - c * 128 / 10 from the shrink counter c.
void lock_marker_scale(UiSystems& ui, std::uint32_t sprite);
// One line of text in the lock-on TextObject.
void lock_text(UiSystems& ui, float scale, std::uint32_t string, std::int32_t x, std::int32_t y, std::uint8_t r,
               std::uint8_t g, std::uint8_t b);

// The lock target's window, or the countdown ring and then the window; `countdown` says which.
// `target` is the focused unit's target; run after the reticle.
void lock_target_window(UiSystems& ui, std::int32_t target, bool countdown);
// Up to three status bars of the target's squad at (x0, y0) and their caption at (caption x, y).
void lock_status_bars(UiSystems& ui, std::int32_t target, std::int32_t caption_x, std::int32_t caption_y, std::int32_t x0,
                      std::int32_t y0);
// The side indicators: takes the request byte, queues and draws both.
void side_indicators(UiSystems& ui);

}  // namespace mr
