#pragma once
// The game's pad work areas: 124-byte EE records, two per pad, that the console's pad driver filled
// once per frame and every front-end screen reads: buttons held, newly pressed, repeating, held
// long, pressed twice, and both sticks as shaped axes with angle, length and direction sector.
//
// What a reader must not miss: an area carries its history (counters, timers, previous values)
// from frame to frame, so the two areas of a pad are written with the same report every frame and
// still keep separate histories; making an area neutral resets that history.

#include "game/machine/ee_ram.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/sim_memory.hpp"

#include <cstdint>

namespace mr {

inline constexpr std::uint32_t kPadWorkAreaFirst = 0x266210;   // + 124 x pad
inline constexpr std::uint32_t kPadWorkAreaSecond = 0x266308;  // + 124 x pad
inline constexpr std::uint32_t kPadWorkAreaSize = 124;

// Fields of an area (offsets; stick s is 0 for the left stick, 1 for the right).
namespace pad_area {
inline constexpr std::uint32_t kHeld = 0x00;               // u16, 1 = held
inline constexpr std::uint32_t kPressed = 0x02;            // u16: held now, not in the previous frame
inline constexpr std::uint32_t kRepeatStart = 0x04;        // u16: pressed, then held after the hold delay
inline constexpr std::uint32_t kLongHold = 0x06;           // u16: held after the long delay, else 0
inline constexpr std::uint32_t kRepeat = 0x08;             // u16: pressed, then held once every period
inline constexpr std::uint32_t kDoublePress = 0x0A;        // u16: for one frame, a second press in the window
inline constexpr std::uint32_t kPrevious = 0x0C;           // u16: held of the previous frame
inline constexpr std::uint32_t kRawSticks = 0x0E;          // u8 x 4: left X, right X, left Y, right Y
inline constexpr std::uint32_t kAxisX = 0x14;              // f32 + 4s, shaped -8..8
inline constexpr std::uint32_t kAxisY = 0x1C;              // f32 + 4s
inline constexpr std::uint32_t kAngle = 0x24;              // f32 + 4s, degrees, 0 <= angle < 360
inline constexpr std::uint32_t kLength = 0x2C;             // f32 + 4s
inline constexpr std::uint32_t kSectors = 0x34;            // i16 + 2s, read only here
inline constexpr std::uint32_t kDirection = 0x38;          // i16 + 2s, -1 centred
inline constexpr std::uint32_t kNewlyPushed = 0x3C;        // i16 + 2s
inline constexpr std::uint32_t kStickRepeatStart = 0x40;   // i16 + 2s
inline constexpr std::uint32_t kDoublePush = 0x44;         // i16 + 2s
inline constexpr std::uint32_t kPreviousDirection = 0x48;  // i16 + 2s
inline constexpr std::uint32_t kPressures = 0x4C;          // u8 x 12, report bytes 8..19
inline constexpr std::uint32_t kHoldCounter = 0x58;        // i16
inline constexpr std::uint32_t kLongCounter = 0x5A;        // i16
inline constexpr std::uint32_t kRepeatCounter = 0x5C;      // i16
inline constexpr std::uint32_t kPressTimer = 0x5E;         // i16
inline constexpr std::uint32_t kPressState = 0x60;         // i16: 0, 1 armed, 2 reported
inline constexpr std::uint32_t kPressFirst = 0x62;         // u16
inline constexpr std::uint32_t kDirectionCounter = 0x64;   // i16 + 2s
inline constexpr std::uint32_t kPushTimer = 0x68;          // i16 + 2s
inline constexpr std::uint32_t kPushState = 0x6C;          // i16 + 2s
inline constexpr std::uint32_t kPushFirst = 0x70;          // i16 + 2s
}  // namespace pad_area

// The words of pad 0's second work area that the front end's screens read.
inline constexpr std::uint32_t kPadHeld = kPadWorkAreaSecond + pad_area::kHeld;        // 0x266308
inline constexpr std::uint32_t kPadPressed = kPadWorkAreaSecond + pad_area::kPressed;  // 0x26630A
inline constexpr std::uint32_t kPadRepeat = kPadWorkAreaSecond + pad_area::kRepeat;    // 0x266310
// ROUTE SETUP's map cursor repeats a held jump after the hold delay instead, from this word.
inline constexpr std::uint32_t kPadRepeatStart = kPadWorkAreaSecond + pad_area::kRepeatStart;  // 0x26630C

// EE values of the game that shape the sticks.
inline constexpr std::uint32_t kEeStickDivisorX = 0x3A71E8;     // f32
inline constexpr std::uint32_t kEeStickDivisorY = 0x3A71EC;     // f32
inline constexpr std::uint32_t kEeRadiansToDegrees = 0x398C00;  // f64

// All zero but the two sector counts (8) and the ten direction halfwords 0x38..0x4A (-1).
void make_pad_work_area_neutral(EeView ee, std::uint32_t area);
void make_pad_work_area_neutral(SimMemory& mem, std::uint32_t area);

// One pad report into one pad work area. The front end and a mission run the same step over their
// own memory: the front end times it by the game's frame step (EE 0x3A8048) and reads the degrees
// factor from its image; a mission hands in the World's frame step and the factor of its read-only
// starting image. A frame step of 0 counts as 1. Sticks and pressures are taken from a report of
// mode 7x or 5x and are zero for any other mode.
void write_pad_work_area(EeView ee, std::uint32_t area, const PadReport& report);
void write_pad_work_area(SimMemory& mem, std::uint32_t area, const PadReport& report, std::int32_t frame_step,
                         double to_degrees);

}  // namespace mr
