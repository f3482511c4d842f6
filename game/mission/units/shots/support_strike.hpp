#pragma once
// The support strike a player unit calls down on its action target: a barrage of six guided rounds
// from 400 units off (kind 0) or three shells that drop onto the target's squad (kind 1), filled
// into the caller's squad's records of the third ShotChannel table (six per squad). The shot stage
// flies them; the squad's strike items are in use until all six records are idle again.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

namespace strike_ee {
// Kind 0: speed, pitch rate, heading rate (f32, copied as raw words).
inline constexpr std::uint32_t kBarrageSpeed = 0x3A74E0;
inline constexpr std::uint32_t kBarragePitchRate = 0x3A74E4;
inline constexpr std::uint32_t kBarrageHeadingRate = 0x3A74E8;
// Kind 1: start height, pitch, speed, pitch rate, heading rate.
inline constexpr std::uint32_t kShellHeight = 0x3A74EC;
inline constexpr std::uint32_t kShellPitch = 0x3A74F0;
inline constexpr std::uint32_t kShellSpeed = 0x3A74F4;
inline constexpr std::uint32_t kShellPitchRate = 0x3A74F8;
inline constexpr std::uint32_t kShellHeadingRate = 0x3A74FC;
}  // namespace strike_ee

// -1 refused (stage forbids strikes, unit above 8, no valid action target), 0 nothing fired (kind
// above 1 or every record busy), 1 at least one record filled. The unit may carry bit 15.
std::int32_t support_strike(UnitSystems& u, std::int32_t unit, std::int32_t kind);

}  // namespace mr
