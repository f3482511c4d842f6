#pragma once
// What the mission flow reads of a booted mission besides the World, written into a
// MissionImageBuilder's image: a 640 x 448 screen at 30 frames a second, the transition kinds
// table (the kinds that fade to black, 1, 3, 5 and 7, leave the screen covered), the frame's line
// and sprite lists with their packet buffers, three draw-queue layers with room for 64 entries,
// both open and empty, the banner's cell arrays, sprites and upload blocks, the HUD's GS state packet, the stage index
// (no epilogue), the results record and the mission number.

#include "tests/support/mission_image_builder.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

struct MissionFlowLayout {
    std::uint32_t line_list = 0;    // PrimPacket: start, write position, open tag
    std::uint32_t sprite_list = 0;
    std::uint32_t sprite_buffer = 0;  // its first primitive goes to sprite_buffer + 64
    std::uint32_t queues = 0;       // layer q's entries at queues + 0x1000 q
    std::uint32_t cell_state = 0;   // s16 x 104
    std::uint32_t reveal_order = 0;
    std::uint32_t sprites = 0;      // the Sprite of slot s at sprites + 64 s
    std::uint32_t stage_flag = 0;   // the byte that says the stage has an epilogue
    std::uint32_t results = 0;      // MissionResults
    std::uint32_t background = 0;   // a background record (not set in EE until asked)
    std::uint32_t radio = 0;        // a radio table (not set in EE until asked)
    std::uint32_t texts = 0;        // room for result texts
};

inline constexpr std::uint32_t kFlowDrawQueueCapacity = 64;

MissionFlowLayout prepare_mission_flow(MissionImageBuilder& b, std::uint16_t mission = 5);

// A radio table of `count` messages at layout.radio (the EE word 0x3A8BA0 points at it); message n
// gets ids 100 n + v for variants v = 0..2 and kind `kinds[n - 1]`, play flags 0. Its script gives
// every message no steps, so the UI script player ends each in its first frame.
void radio_table(MissionImageBuilder& b, const MissionFlowLayout& layout, std::int16_t count,
                 const std::vector<std::uint16_t>& kinds);

// After radio_table with the same count: every message's one step ends its frame and never the
// message, so a radio window stays up and its script runs again every frame.
void radio_messages_stay(MissionImageBuilder& b, const MissionFlowLayout& layout, std::int16_t count);

// A stream directory of `count` two-channel music tracks (0 .. count - 1), music enabled: a started
// track is queued on the sound driver and counts as playing until it is stopped.
void music_tracks(MissionImageBuilder& b, std::uint32_t count);

// Result text k at its place in layout.texts, its address in the table at EE 0x30B088.
void result_text(MissionImageBuilder& b, const MissionFlowLayout& layout, int k, const std::string& bytes);
// Result text k as exactly these bytes (no NUL added) at the EE address `at`.
void result_text_at(MissionImageBuilder& b, int k, std::uint32_t at, const std::string& bytes);

// What a cleared mission's results touch besides the results record: the record at the EE word
// 0x3A8E78 with its two 3-byte areas (at layout.texts - 0x100 and - 0x80), and 14 result texts
// "RESULT k" (k = 0..13).
void results_fixture(MissionImageBuilder& b, const MissionFlowLayout& layout);

// A background record with a band Sprite of the given size, scroll position and speed; the EE
// word 0x3A8874 points at it.
void background_record(MissionImageBuilder& b, const MissionFlowLayout& layout, std::uint16_t width,
                       std::uint16_t height, std::int16_t scroll, std::int16_t speed);

}  // namespace mr::test
