#pragma once
// The title screen's words in EE memory, where the console game kept them: the title's state
// machine and its menus (FrontEnd::title_screen, FrontEnd::title_menu) work on nothing else.
//
// The one fact not to miss: the title's 31 objects (a texture bank handle and a Sprite each) are
// found through two tables near the top of EE RAM, not through a record of the title's own, and
// object i's roles are fixed: 0 the background, 3..14 the emblem's twelve frames, 18 the prompt,
// 19..21 the main menu items, 22..25 the movie menu items.

#include "game/frontend/save_data.hpp"
#include "game/frontend/sprites.hpp"
#include "game/machine/ee_ram.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/pad_work_area.hpp"

#include <cstdint>

namespace mr {

// The roster's NEW markers: 9 bytes for each of 30 roster slots.
inline constexpr std::uint32_t kEeNewMarkers = 0x33DA48;

}  // namespace mr

namespace mr::titleee {

// State words (s16 unless said).
inline constexpr std::uint32_t kState = 0x3A8320;  // 0..9
inline constexpr std::uint32_t kSubState = 0x3A92FA;
inline constexpr std::uint32_t kReturnState = 0x3A92F8;  // after a movie
inline constexpr std::uint32_t kMovie = 0x3A931C;        // movie number to request
inline constexpr std::uint32_t kMainCount = 0x3A92FC;    // 3 with a save, else 2
inline constexpr std::uint32_t kMovieCount = 0x3A92FE;   // 4 or 2
inline constexpr std::uint32_t kResult = 0x3A9306;       // 1 idle, 3 NEW GAME, 4 CONTINUE
inline constexpr std::uint32_t kPulseValue = 0x3A9308;
inline constexpr std::uint32_t kPulseDelta = 0x3A930A;
inline constexpr std::uint32_t kCancelled = 0x3A930E;
inline constexpr std::uint32_t kCursor = 0x3A9310;
inline constexpr std::uint32_t kStepCounter = 0x3A9302;
inline constexpr std::uint32_t kIdleCountdown = 0x3A9304;
inline constexpr std::uint32_t kPromptScaleX = 0x3A9324;  // f32
inline constexpr std::uint32_t kPromptScaleY = 0x3A9328;  // f32
inline constexpr std::uint32_t kStream = 0x3A9312;         // sound-directory entry now playing
inline constexpr std::uint32_t kStreamStopped = 0x3A9314;  // not 0: no following stream
inline constexpr std::uint32_t kDrawFlag = 0x3A9316;       // 0: nothing is drawn
inline constexpr std::uint32_t kSaveCount = 0x3A9318;
inline constexpr std::uint32_t kEmblemPhase = 0x3A9320;  // f32, 0 <= phase < 12
inline constexpr std::uint32_t kPacketA = 0x3A9330;      // u32 PacketBuffer: TEST, ZBUF, TEX1 0x60
inline constexpr std::uint32_t kPacketB = 0x3A9334;      // u32 PacketBuffer: TEX1 0
inline constexpr std::uint32_t kPackWord = 0x3A8324;     // u32 the title pack during the build

// Object i's BankHandle and Sprite: u32 at + 4i.
inline constexpr std::uint32_t kHandles = 0x1ED2B30;
inline constexpr std::uint32_t kSprites = 0x1ED2BB0;
inline constexpr std::int32_t kObjects = 31;
inline constexpr std::int32_t kBackground = 0;
inline constexpr std::int32_t kEmblemFirst = 3;
inline constexpr std::int32_t kPrompt = 18;
inline constexpr std::int32_t kMainFirst = 19;
inline constexpr std::int32_t kMovieFirst = 22;
// The menus' per-item scales (f32 at + 4i, i < 4), before clamping.
inline constexpr std::uint32_t kItemScaleX = 0x1ED2B10;
inline constexpr std::uint32_t kItemScaleY = 0x1ED2B20;

// Game data of the boot executable.
// Object rows, 16 bytes at + 16i: +4 s16 block of the title pack, +6 s16 x, +8 s16 y (pixels),
// +10 u16 sprite flags ORed in, +12 u8 shown (0 hides the object).
inline constexpr std::uint32_t kObjectRows = 0x305618;
inline constexpr std::uint32_t kObjectRowSize = 16;
inline constexpr std::uint32_t kPackName = 0x399AC8;  // string, at most 256 bytes
inline constexpr std::uint32_t kDurations = 0x3A7228;  // f32 seconds at + 4k, k = 0..15
inline constexpr std::uint32_t kItemIds3 = 0x305808;   // s16 item id of position i, 3 items
inline constexpr std::uint32_t kItemIds2 = 0x305810;   // s16 item id of position i, 2 items
inline constexpr std::uint32_t kMovieTable = 0x305818;  // s16 movie number of position i

// Other words read.
inline constexpr std::uint32_t kCampaignCleared = 0x2;

// Streams and sounds.
inline constexpr std::int32_t kOpeningStream = 4;       // played once
inline constexpr std::int32_t kFollowingStream = 4175;  // repeated after the opening one
inline constexpr std::int32_t kSoundDecide = 37;

// Buttons.
using pad_button::kCross;
using pad_button::kDown;
using pad_button::kStart;
using pad_button::kTriangle;
using pad_button::kUp;

inline std::int16_t s16(EeView ee, std::uint32_t address) { return static_cast<std::int16_t>(ee.read16(address)); }
inline void set16(EeView ee, std::uint32_t address, std::int32_t value) {
    ee.write16(address, static_cast<std::uint32_t>(value));
}
// Title object i's Sprite.
inline std::uint32_t sprite(EeView ee, std::int32_t i) {
    return ee.read32(kSprites + 4 * static_cast<std::uint32_t>(i));
}
// Shows or hides a Sprite (its visible flag).
inline void show(EeView ee, std::uint32_t sprite, bool shown) {
    const std::uint32_t flags = ee.read16(sprite + kSpriteFlags);
    ee.write16(sprite + kSpriteFlags, shown ? flags | spriteflag::kVisible : flags & ~std::uint32_t{spriteflag::kVisible});
}
// Counts the step counter down by one; true once it is below 1.
inline bool count_down(EeView ee) {
    const std::int32_t left = s16(ee, kStepCounter) - 1;
    set16(ee, kStepCounter, left);
    return left < 1;
}
// Duration k in seconds.
inline float duration(EeView ee, std::int32_t k) {
    return ee.read_float(kDurations + 4 * static_cast<std::uint32_t>(k));
}

}  // namespace mr::titleee
