#pragma once
// The records through which game code asks the sound side for something: one SoundRequest per
// request of a tick, and the four stream slots of the front end's stream table.

#include <array>
#include <cstdint>

namespace mr {

// One sound request of a tick, 24 bytes: kind u8 at +0 (the three bytes after it carry nothing),
// then id, serial, value, param and channel. Kinds: 0 play effect (id, serial, value = emitter
// address), 1 stop effect (id, serial), 2 stop effect after param ticks, 3 stop all effects, 4
// effects paused (param 1 paused, 0 running), 5 stream start (id = sound-directory entry, channel =
// stream slot), 6 stream stop (param = fade 0..15, channel), 7 stream pause, 8 stream resume
// (channel), 9 output mode (param 1 or 2), 10 pad motors (param: the small motor's switch 0 or 1;
// channel: the large motor's level 0..255). Every field a kind does not use is 0. Kind 10 is read
// by the pad rumble, kinds 0..9 by the sound driver.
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

// One of the four IOP stream slots of the emulated sound driver (24 bytes). A new slot is inactive,
// with entry -1, state 0x100 and no frames. A slot once active stays active; it takes a new stream
// when its state is 0x100.
struct StreamSlot {
    std::uint8_t active = 0;        // used since start-up
    std::uint8_t no_countdown = 0;  // taken over from the game's EE channels: never counted down
    std::uint8_t paused = 0;        // paused by command 0x8560
    std::int32_t entry = -1;        // sound-directory entry on the slot
    std::uint32_t state = 0x100;    // 0x100 finished or stopped, 0x200 playing, 0x300 starting
    std::int64_t frames_left = 0;   // remaining playing time in 1/60-second frames
};
static_assert(sizeof(StreamSlot) == 24);

using StreamSlotTable = std::array<StreamSlot, 4>;

}  // namespace mr
