#pragma once
// The records through which game code asks the sound side for something: one SoundRequest per
// request of a tick, and the four stream slots of the front end's stream table.

#include <array>
#include <cstdint>

namespace mr {

// One sound request of a tick, 24 bytes. Kinds 0 play, 1 stop, 2 fade, 3 stop all, 4 pause effects
// (param 1 pauses, 0 resumes), 5..8 stream start, stop, pause and resume, 9 mode, 10 pad motors
// (param: the small motor's switch 0 or 1; channel: the large motor's level 0..255). Kind 10 is read
// by the pad rumble, every other kind by the sound driver.
struct SoundRequest {
    std::uint8_t kind = 0;
    std::uint8_t unused[3] = {};
    std::uint32_t id = 0;
    std::uint32_t serial = 0;
    std::uint32_t value = 0;
    std::uint32_t param = 0;
    std::uint32_t channel = 0;
};
static_assert(sizeof(SoundRequest) == 24);

inline constexpr std::uint8_t kSoundPadMotors = 10;

// One of the four 24-byte records of the stream slot table.
struct StreamSlot {
    std::uint8_t in_use = 0;
    std::array<std::uint8_t, 2> hold{};
    std::int32_t entry = -1;          // -1 when none
    std::int32_t state = 0x100;       // 0x100 idle, 0x200 while a fade counts down, 0x300 when a fade starts
    std::int64_t fade_countdown = 0;  // in 1/60 seconds
};
static_assert(sizeof(StreamSlot) == 24);

using StreamSlotTable = std::array<StreamSlot, 4>;

}  // namespace mr
