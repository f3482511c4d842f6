#pragma once
// The game's frame words in EE memory, which the front end's frame, a mission's frame, the pad work
// areas and the World all read or write.

#include <cstdint>

namespace mr {

inline constexpr std::uint32_t kEeSecondFrames = 0x3A8040;  // s32: one second in frames
inline constexpr std::uint32_t kEeFrameStep = 0x3A8048;     // s32: 1 at 60 frames a second, 2 at 30
inline constexpr std::uint32_t kEeFrameCounter = 0x3A805C;  // u32: frames so far
inline constexpr std::uint32_t kEeGameClock = 0x3A8060;     // u32
inline constexpr std::uint32_t kEeFrameParity = 0x3A8214;   // u32: the frame counter's low bit
// s16: the attract table entry the title plays next; a mission's load and its stage epilogue
// copy the field block's halfword over it.
inline constexpr std::uint32_t kEeAttractIndex = 0x3A9380;

}  // namespace mr
