/*
 * Fills a MissionImageBuilder with the lists, queues, sprites, radio table, music directory and
 * result texts that a mission's flow works on. prepare_mission_flow comes first: it writes the
 * common words and returns a MissionFlowLayout, whose addresses most of the other functions take
 * as their base. It only reserves the radio, background and text areas, which radio_table,
 * background_record and the result text functions fill when a test wants them. Later calls
 * overwrite earlier ones, so defaults go in before a test's own values.
 */
#include "tests/support/mission_flow_builder.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/msg_script.hpp"
#include "game/frontend/msg_work_area.hpp"
#include "game/mission/hud/msg_player_sim.hpp"
#include "tests/support/transition_kinds.hpp"

#include <cstring>

namespace mr::test {

namespace {

// Every block that prepare_mission_flow places is an offset from here, up to the texts at
// +0x40000. The gaps between offsets are the room each block has.
constexpr std::uint32_t kBase = 0x1C00000;

void put_float(MissionImageBuilder& b, std::uint32_t address, float value) {
    // Stores the bit pattern, not a converted integer: 100.0f goes in as 0x42C80000.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    b.put32(address, bits);
}

}  // namespace

MissionFlowLayout prepare_mission_flow(MissionImageBuilder& b, std::uint16_t mission) {
    MissionFlowLayout l;
    b.put32(0x3A7FC8, 640).put32(0x3A7FCC, 448).put32(0x3A8044, 30);
    put_float(b, 0x3A8000, 100.0f);
    put_transition_kinds(b);

    l.line_list = kBase;
    l.sprite_list = kBase + 0x100;
    l.sprite_buffer = kBase + 0x4000;
    // Both lists as a mission leaves them open: the primitives' tag at +48, written from +64.
    b.put32(l.line_list, kBase + 0x1000).put32(l.line_list + 4, kBase + 0x1040).put32(l.line_list + 8, kBase + 0x1030);
    b.put32(l.sprite_list, l.sprite_buffer).put32(l.sprite_list + 4, l.sprite_buffer + 64);
    b.put32(l.sprite_list + 8, l.sprite_buffer + 48);
    b.put32(0x3A87D0, l.line_list).put32(0x3A87D4, l.sprite_list);

    l.queues = kBase + 0x10000;
    // Three queues lie 0x1000 apart, each with its capacity in one halfword table and a zero in
    // the other.
    for (std::uint32_t q = 0; q < 3; ++q) {
        b.put32(0x267D38 + 4 * q, l.queues + 0x1000 * q);
        b.put16(0x3A80F0 + 2 * q, kFlowDrawQueueCapacity).put16(0x3A80F8 + 2 * q, 0);
    }

    // Five blocks 0x100 apart, reached through five consecutive pointer words; the layout hands
    // out only the third and the fifth.
    const std::uint32_t cells = kBase + 0x20000;
    l.cell_state = cells + 0x200;
    l.reveal_order = cells + 0x400;
    b.put32(0x3A94D8, cells).put32(0x3A94DC, cells + 0x100).put32(0x3A94E0, l.cell_state);
    b.put32(0x3A94E4, cells + 0x300).put32(0x3A94E8, l.reveal_order);
    l.sprites = kBase + 0x22000;
    // The spacing is exact for 64 slots: the first pointer table ends at +0x21100, where the
    // second starts, and the sprites end at +0x23000, where the 16-byte records start. More slots
    // need new offsets.
    for (std::uint32_t slot = 0; slot < 64; ++slot) {
        const std::uint32_t sprite = l.sprites + 64 * slot;
        b.put32(0x3A94D4, kBase + 0x21000).put32(kBase + 0x21000 + 4 * slot, sprite);
        b.put32(0x3A94D0, kBase + 0x21100).put32(kBase + 0x21100 + 4 * slot, kBase + 0x23000 + 16 * slot);
        b.put16(sprite + 8, 128).put16(sprite + 10, 64);
    }
    b.put32(0x3A94C8, kBase + 0x24000).put32(kBase + 0x24000, kBase + 0x24100);

    // The index's second word, 16, equals the distance from the index to stage_flag, so the two
    // must change together.
    const std::uint32_t index = kBase + 0x25000;
    b.put32(0x3A8808, index).put32(index + 4, 16);
    l.stage_flag = index + 16;
    l.results = kBase + 0x26000;
    b.put32(0x3A8E80, l.results);
    // The results screen's background: an object whose first word is its (empty) packet.
    b.put32(l.results, l.results + 0x100).put32(l.results + 0x100, l.results + 0x200);
    b.put16(0x313E54, mission);
    // Only addresses are set here; nothing is written to these three areas yet.
    l.background = kBase + 0x27000;
    l.radio = kBase + 0x30000;
    l.texts = kBase + 0x40000;
    return l;
}

void radio_table(MissionImageBuilder& b, const MissionFlowLayout& layout, std::int16_t count,
                 const std::vector<std::uint16_t>& kinds) {
    const std::uint32_t t = layout.radio;
    b.put32(0x3A8BA0, t).put16(t + 0x5FCC, static_cast<std::uint16_t>(count));
    // A radio script whose messages have no steps (each ends in its first frame), with the work
    // area's packet, choice list and the face sets as a loaded radio scene has them (all empty).
    const std::uint32_t database = t + 0x6000;
    // The steps word sits right behind the offset table, and all messages share it: with count 3
    // every offset is 8 + 4 * 3 = 20.
    const std::uint32_t steps = database + 8 + 4 * static_cast<std::uint32_t>(count);
    b.put32(database, 15).put32(database + 4, static_cast<std::uint32_t>(count));
    for (std::uint32_t n = 0; n < static_cast<std::uint32_t>(count); ++n) b.put32(database + 8 + 4 * n, steps - database);
    b.put32(steps, 13);
    const std::uint32_t empty = t + 0x7000;  // zeroed: a packet, a list, three sets, a layout
    b.put32(t + 0x0, database).put32(t + 0x14, empty).put32(t + 0x18, empty + 0x100);
    b.put32(0x3A8D80, empty + 0x200).put32(0x3A8D84, empty + 0x300);
    b.put16(t + 0x5FCE, 0xFFFF).put16(t + 0x5FC8, 1);
    // Messages count from 1 while `kinds` counts from 0. Message 2 gets 200, 201 and 202 at t + 42
    // and its kind at t + 0x5ECA. At most 128 kinds fit, as the 129th would land on the halfword
    // at 0x5FC8 set above.
    for (std::uint32_t n = 1; n <= kinds.size(); ++n) {
        for (std::uint32_t v = 0; v < 3; ++v) b.put16(t + 30 + 6 * n + 2 * v, static_cast<std::uint16_t>(100 * n + v));
        b.put16(t + 0x5EC6 + 2 * n, kinds[n - 1]);
        b.put8(t + 0x4824 + n, 0);
    }
}

void radio_messages_stay(MissionImageBuilder& b, const MissionFlowLayout& layout, std::int16_t count) {
    // Call this after radio_table and with the same count, because the steps word is found from
    // count and radio_table would reset it. The count may be 61 at most: at 62 the steps word
    // itself falls on database + 0x100.
    const std::uint32_t database = layout.radio + 0x6000;
    const std::uint32_t steps = database + 8 + 4 * static_cast<std::uint32_t>(count);
    b.put32(steps, 0x100).put32(database + 0x100, msgop::kEndFrame);
    // A message still up meets the HUD script's work area (here with no entry running).
    const std::uint32_t hud = layout.radio + 0x8000;
    b.put32(ui_script_ee::kHudScript, hud).put16(hud + msgwa::kCurrent, static_cast<std::uint16_t>(msgwa::kNoEntry));
}

void music_tracks(MissionImageBuilder& b, std::uint32_t count) {
    b.put32(ee_sound::kStreamEnable + 4, 1).put32(ee_sound::kDirectory, count);
    for (std::uint32_t n = 0; n < count; ++n) b.put32(ee_sound::directory_entry(n) + 8, 2);
}

void result_text(MissionImageBuilder& b, const MissionFlowLayout& layout, int k, const std::string& bytes) {
    // Adds the terminator and gives each text 0x400 bytes, so text 3 lies at texts + 0xC00. A
    // longer one runs into the next.
    result_text_at(b, k, layout.texts + 0x400 * static_cast<std::uint32_t>(k), bytes + std::string(1, '\0'));
}

void result_text_at(MissionImageBuilder& b, int k, std::uint32_t at, const std::string& bytes) {
    // Bytes go in exactly as given, with no terminator added, so a caller can also place text that
    // lacks one.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        b.put8(at + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(bytes[i]));
    b.put32(0x30B088 + 4 * static_cast<std::uint32_t>(k), at);
}

void results_fixture(MissionImageBuilder& b, const MissionFlowLayout& layout) {
    const std::uint32_t q = layout.texts - 0x200;
    b.put32(0x3A8E78, q).put32(q + 0x78, layout.texts - 0x100).put32(q + 0x7C, layout.texts - 0x80);
    // Sets all 14 texts, so a test's own result_text calls must follow this one to survive.
    for (int k = 0; k < 14; ++k) result_text(b, layout, k, "RESULT " + std::to_string(k));
}

void background_record(MissionImageBuilder& b, const MissionFlowLayout& layout, std::uint16_t width,
                       std::uint16_t height, std::int16_t scroll, std::int16_t speed) {
    const std::uint32_t r = layout.background;
    b.put32(0x3A8874, r);
    b.put32(r, r + 0x100).put32(r + 0x104, r + 0x200);  // bank record: its second word the upload block
    b.put32(r + 4, r + 0x300).put32(r + 0x300, r + 0x310);
    b.put32(r + 8, r + 0x400).put32(r + 0x400, r + 0x410);
    // Four sprites of the same size, 64 bytes apart, with width at +8 and height at +10 as in the
    // slot sprites above.
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint32_t sprite = r + 0x500 + 64 * i;
        b.put32(r + 12 + 4 * i, sprite).put16(sprite + 8, width).put16(sprite + 10, height);
    }
    // Both values are signed and keep their bits through the cast: a speed of -1 is stored as
    // 0xFFFF.
    b.put16(r + 36, static_cast<std::uint16_t>(scroll)).put16(r + 38, static_cast<std::uint16_t>(speed));
}

}  // namespace mr::test
