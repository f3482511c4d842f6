#pragma once
// Lock-on and accuracy: every unit's turn keeps its lock state (0 none, 1 acquired, 2 locked,
// 3 lost) and target, its 0..100 accuracy and the two close-target flag bits. Enemies and
// squad-mates step a four-state cycle on the fire check; the player's own unit (the focus word read
// as a signed number, so none while its bit 15 is set) picks among the on-screen units inside the
// lock window, and marks every unit as in or out of lock range for the HUD.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

namespace lock_ee {
inline constexpr std::uint32_t kRangeWithoutWeapon = 0x3A7734;  // f32 (image)
inline constexpr std::uint32_t kCandidateReach = 0x3A7738;      // f32 (image) squared ground distance
inline constexpr std::uint32_t kCloseDistance = 0x3A8930;       // f32 (image)
inline constexpr std::uint32_t kMarkerX = 0x3A94A8;             // s32 screen pixels
inline constexpr std::uint32_t kMarkerY = 0x3A94AC;             // s32
inline constexpr std::uint32_t kChosen = 0x3A94BA;              // s16 candidate, bit 15 set: none
// The lock action (held word); steering reads the same binding as its main action.
inline constexpr std::uint32_t kLockBinding = 0x313D36;
inline constexpr std::uint32_t kFlickBinding = 0x313D38;        // the release action (pressed word)
inline constexpr std::uint32_t kLockWithoutButton = 1u << 5;    // bit of the option word
inline constexpr std::int32_t kLockSound = 86;
inline constexpr std::int32_t kLostSound = 0;
}  // namespace lock_ee

// The per-unit step after the state handler.
void lock_on(UnitSystems& u, std::int32_t unit);
// The player's lock selection through the Simulation's lock words; false when the forced lock has
// finished the unit's lock handling by itself.
bool lock_candidates(UnitSystems& u, std::int32_t unit, std::int32_t group, std::uint32_t weapon_word);
// The screen position of the unit's aim bone (whole pixels); false without a model.
bool lock_marker_position(UnitSystems& u, std::int32_t unit, std::int32_t& x, std::int32_t& y);
// cx - w <= x <= cx + w - 1 and cy - 3w <= y <= cy + 3w - 1 with the HUD's lock window words.
bool lock_window_contains(UnitSystems& u, std::int32_t x, std::int32_t y);

}  // namespace mr
