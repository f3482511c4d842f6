/*
 * Checks the operands of an instruction against the work area's slots and the SpriteSet they name,
 * then writes positions, scales and colours into the EE records and queues sprites or packets at
 * normal priority. A rejected slot, object or sprite ends the instruction early, mostly before
 * anything is queued. What must outlast the frame, such as delays, waits, fades and scroll
 * offsets, is kept per slot in the work area, while the progress of a line fade is kept in the
 * text field. Timed instructions arm their slot by writing 1 and a limit, and act when they find
 * it in the state that means the time is up.
 */
#pragma once
// The message player's drawing instructions: text and animated sprites with their grow-in,
// palette cycling, the 3D scene object, text-field lines (still, fading and scrolling), the choice
// prompt, sound effects, sprite fades and delayed sprites. Each runs in every frame in which its
// step runs and queues what it shows for that frame.
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/msg_operands.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/text.hpp"
#include "game/frontend/ui_packets.hpp"
#include "game/frontend/ui_sprites.hpp"

#include <algorithm>
#include <array>

namespace mr {

using msgop_detail::in_range;
using msgop_detail::in_set;
using msgop_detail::is_slot;
using msgop_detail::operand;

namespace msg_steps {

constexpr std::uint32_t kSetBankChain = 24;    // SpriteSet: u32 bank chain
// Relative to the block that holds it, so op_clut adds it to the block's own address: a block at
// 0x1000 with 0x200 here is followed by one at 0x1200.
constexpr std::uint32_t kBankNext = 12;        // bank block: offset of the next block

// TextField words the fading lines read.
constexpr std::uint32_t kFieldSprites = 76;
// Address of an array with one packet of kTextFieldPacketBytes per line, indexed by the same line
// number as the sprite array at +76.
constexpr std::uint32_t kFieldPackets = 96;
// Held by the field and not by a slot, so the outgoing and the incoming line of one field share a
// single progress. It counts in alpha units towards 128.
constexpr std::uint32_t kFieldFade = 112;       // u16 fade progress
constexpr std::uint32_t kFieldLineCount = 114;  // u16

// The 3D scene object's fields written by the scene-object instruction.
constexpr std::uint32_t kObjectTracks = 12;  // eight floats
constexpr std::uint32_t kObjectFlags = 8;    // four bytes
constexpr std::uint32_t kObjectColour = 76;  // RGBA bytes
constexpr std::uint32_t kObjectCameraByte = 214;

// The pair takes 16 bytes and ends the packet, which is why op_scroll_text seals it at +48.
constexpr std::uint32_t kScissorPair = 32;  // the scissor packet's A+D pair

}  // namespace msg_steps

// Returns the EE address of an object's SpriteSet, or 0 both for an object outside the count and
// for a missing array. Callers take 0 as nothing to show, so test it before using the address.
template <class Host>
std::uint32_t MsgPlayerT<Host>::object_set(std::int32_t object) {
    if (!in_range(object, s16_at(msgwa::kObjectCount))) return 0;
    const std::uint32_t objects = u32_at(msgwa::kObjects);
    if (objects == 0) return 0;
    return objects + kSpriteSetSize * static_cast<std::uint32_t>(object);
}

// Looks up the sprite that an animation row shows now: the row's current column selects an s16 in
// a table with 512 bytes per row, so row 1, column 3 is read at +518. A bad row or column gives
// 0xFFFF, the same value as a table entry of -1.
template <class Host>
std::uint16_t MsgPlayerT<Host>::frame_sprite(std::int32_t row) {
    if (!is_slot(row)) return 0xFFFF;
    const std::int32_t column = s16_at(msgwa::kAnimFrame + 2 * static_cast<std::uint32_t>(row));
    if (!in_range(column, msgwa::kFrameColumns)) return 0xFFFF;
    return static_cast<std::uint16_t>(
        s16_at(msgwa::kFrameTable + 512 * static_cast<std::uint32_t>(row) + 2 * static_cast<std::uint32_t>(column)));
}

// Queues the set ahead of its sprite at the same priority. The sprite index is not tested here, so
// callers run in_set first.
template <class Host>
void MsgPlayerT<Host>::show_sprite(std::uint32_t set, std::int32_t sprite, std::int32_t x, std::int32_t y) {
    host.sprite_set_queue(set, kDrawPriorityNormal, true);
    host.sprite_move(set, sprite, x, y);
    host.sprite_queue(set, sprite, kDrawPriorityNormal);
}

// The y scale arrives as a raw word because grow_in copies it from the table without turning it
// into a float. A sprite without a record is left alone.
template <class Host>
void MsgPlayerT<Host>::sprite_scale(std::uint32_t set, std::int32_t sprite, float x_scale, std::uint32_t y_scale_word) {
    const std::uint32_t record = ui_sprites::sprite_at(host.ee, set, sprite);
    if (record == 0) return;
    host.ee.write_float(record + 40, x_scale);
    host.ee.write32(record + 44, y_scale_word);
}

template <class Host>
void MsgPlayerT<Host>::cycle_clut(std::uint32_t block, std::int32_t position, std::int32_t source) {
    ui_sprites::bank_clut_move(host.ee, block, position, source);
    ui_sprites::bank_clut_copy(host.ee, block, msgee::kClutScratch);
}

// Takes the address of a sprite record, not a set and an index as show_sprite does. Positions are
// stored in sixteenths of a pixel, the GS's fixed-point form: x = 100 is stored as 1600, and x =
// -1 as the halfword 0xFFF0.
template <class Host>
void MsgPlayerT<Host>::place_sprite(std::uint32_t sprite, std::int32_t x, std::int32_t y) {
    host.ee.write16(sprite + 20, static_cast<std::uint32_t>(x * 16));
    host.ee.write16(sprite + 22, static_cast<std::uint32_t>(y * 16));
    host.ee.write32(sprite + 24, 0xFFFFFFFF);
}

namespace msg_steps {

// The grow-in of a text or delayed sprite at counter c: mode 1 grows along the table, mode 2
// along it backwards from row 11 (for c above 11 the row lies before the table, as in the game);
// from c = 20 on the scale stays; any other mode shows the sprite at full size.
template <class P>
void grow_in(P& p, std::uint32_t set, std::int32_t sprite, std::int32_t mode, std::int32_t c) {
    if (mode == 1 || mode == 2) {
        // Nothing is written from here on, so the sprite keeps whatever scale its record received
        // at an earlier count.
        if (c >= 20) return;
        const std::int32_t row_index = mode == 1 ? c : 11 - c;
        // A row is 8 bytes, the x scale and then the y scale. At c = 3, mode 1 reads row 3 (+24)
        // and mode 2 reads row 8 (+64). At c = 15, mode 2 gives row -4, and the unsigned addition
        // wraps to 32 bytes before the table, so the cast must stay 32 bits wide.
        const std::uint32_t row = msgee::kGrowTable + static_cast<std::uint32_t>(8 * row_index);
        p.sprite_scale(set, sprite, p.host.ee.read_float(row), p.host.ee.read32(row + 4));
        return;
    }
    p.sprite_scale(set, sprite, 1.0f, 0x3F800000);
}

// The object and sprite checks and the voice condition shared by the text and delayed sprites:
// the object's set when the sprite may show in this frame, else 0.
template <class P>
std::uint32_t text_sprite_set(P& p, std::uint32_t op) {
    const std::int32_t object = operand(p.host.ee, op, 3);
    const std::int32_t sprite = operand(p.host.ee, op, 4);
    const std::int32_t condition = operand(p.host.ee, op, 7);
    const std::uint32_t kind = p.u8_at(msgwa::kKind);
    // Situation and briefing scenes accept only objects 0 to 2 here; for other kinds the object
    // count is the only limit.
    if ((kind == msgkind::kSituation || kind == msgkind::kBriefing) && object > 2) return 0;
    const std::uint32_t set = p.object_set(object);
    if (set == 0 || !in_set(p.host.ee, set, sprite)) return 0;
    // The cast makes a negative voice state large: -1 becomes 65535 and so passes the "3 or later"
    // test of condition 2.
    const auto voice = static_cast<std::uint16_t>(p.s16_at(msgwa::kVoiceState));
    // Condition 1 hides the sprite in voice state 4, condition 2 hides it until state 3, and other
    // values set no condition.
    if (condition == 1 && voice == 4) return 0;
    if (condition == 2 && voice < 3) return 0;
    return set;
}

}  // namespace msg_steps

// All text instructions share the one grow counter of the player, so texts shown together grow in
// step. A delayed sprite uses the counter of its slot instead.
template <class Host>
void MsgPlayerT<Host>::op_text(std::uint32_t op) {
    const std::uint32_t set = msg_steps::text_sprite_set(*this, op);
    if (set == 0) return;
    const std::int32_t sprite = operand(host.ee, op, 4);
    show_sprite(set, sprite, operand(host.ee, op, 1), operand(host.ee, op, 2));
    msg_steps::grow_in(*this, set, sprite, operand(host.ee, op, 5), static_cast<std::int8_t>(u8_at(msgwa::kGrowCounter)));
}

template <class Host>
void MsgPlayerT<Host>::op_delayed_sprite(std::uint32_t op) {
    const std::int32_t slot = operand(host.ee, op, 9);
    if (!is_slot(slot)) return;
    // This test comes before the delay is armed, so a sprite held back by its voice condition does
    // not arm its slot until the condition lets it through.
    const std::uint32_t set = msg_steps::text_sprite_set(*this, op);
    if (set == 0) return;
    const auto b = static_cast<std::uint32_t>(slot);
    if (u8_at(msgwa::kDelayState + b) == 2) {
        const std::int32_t sprite = operand(host.ee, op, 4);
        show_sprite(set, sprite, operand(host.ee, op, 1), operand(host.ee, op, 2));
        msg_steps::grow_in(*this, set, sprite, operand(host.ee, op, 5), static_cast<std::int8_t>(u8_at(msgwa::kDelayGrow + b)));
        return;
    }
    // Reached in each frame until the slot's state is 2, which this instruction never writes
    // itself. Repeating the store is harmless to the state, and the limit follows the instruction
    // that ran last for the slot.
    set8(msgwa::kDelayState + b, 1);
    set16(msgwa::kDelayLimit + 2 * b, operand(host.ee, op, 8));
}

template <class Host>
void MsgPlayerT<Host>::op_anim(std::uint32_t op) {
    const std::int32_t row = operand(host.ee, op, 6);
    if (!is_slot(row)) return;
    const auto r = static_cast<std::uint32_t>(row);
    const std::int32_t ticks = operand(host.ee, op, 5);
    // Count and ticks are stored before the set and sprite are checked, so the row is set up even
    // in frames where its sprite stays hidden.
    set16(msgwa::kAnimCount + 2 * r, operand(host.ee, op, 4));
    // A tick count of 0 or less becomes 1, so the stored value is at least one tick per column.
    set16(msgwa::kAnimTicks + 2 * r, ticks > 0 ? ticks : 1);
    const std::uint32_t set = object_set(operand(host.ee, op, 3));
    if (set == 0) return;
    const std::uint16_t g = frame_sprite(row);
    if (!in_set(host.ee, set, g)) return;
    const std::int32_t condition = operand(host.ee, op, 7);
    // Condition 1 shows the sprite only in voice state 2, condition 0 shows it always, and any
    // other value hides it. The animation row was already set up above in each case.
    if (condition == 1 ? s16_at(msgwa::kVoiceState) != 2 : condition != 0) return;
    show_sprite(set, g, operand(host.ee, op, 1), operand(host.ee, op, 2));
}

template <class Host>
void MsgPlayerT<Host>::op_clut(std::uint32_t op) {
    const std::int32_t object = operand(host.ee, op, 4);
    const std::int32_t slot = operand(host.ee, op, 6);
    const std::uint32_t kind = u8_at(msgwa::kKind);
    if ((kind == msgkind::kSituation || kind == msgkind::kBriefing) && object > 2) return;
    const std::uint32_t set = object_set(object);
    if (set == 0 || !is_slot(slot)) return;
    const auto w = static_cast<std::uint32_t>(slot);
    // The palette moves only in a frame that finds the wait in state 2. The wait is armed again
    // below in either case, so operand 3 sets the time between two moves.
    if (s16_at(msgwa::kWaitState + 2 * w) == 2) {
        std::uint32_t block = host.ee.read32(set + msg_steps::kSetBankChain);
        // Operand 5 is the number of links to follow: 0 stays on the first block of the chain, 2
        // takes the third.
        for (std::int32_t i = 0; i < operand(host.ee, op, 5); ++i) block += host.ee.read32(block + msg_steps::kBankNext);
        cycle_clut(block, std::max(operand(host.ee, op, 1), 0), std::min(operand(host.ee, op, 2), 15));
    }
    set16(msgwa::kWaitState + 2 * w, 1);
    set16(msgwa::kWaitLimit + 2 * w, operand(host.ee, op, 3));
}

template <class Host>
void MsgPlayerT<Host>::op_tracks(std::uint32_t op) {
    const std::uint32_t object = u32_at(msgwa::kSceneObject);
    if (object == 0) return;
    const auto a = static_cast<float>(operand(host.ee, op, 1));
    const auto b = static_cast<float>(operand(host.ee, op, 2));
    const auto c = static_cast<float>(operand(host.ee, op, 3));
    const auto d = static_cast<float>(operand(host.ee, op, 4));
    // The four operands are the edges of a rectangle, spread into its corners in order around it:
    // 10, 20, 110, 60 give (10,20), (110,20), (110,60), (10,60).
    const std::array<float, 8> tracks = {a, b, c, b, c, d, a, d};
    for (std::uint32_t i = 0; i < tracks.size(); ++i) host.ee.write_float(object + msg_steps::kObjectTracks + 4 * i, tracks[i]);
    // Only the low byte of operand words 5 to 7 is used, as red, green and blue; the fourth colour
    // byte is fixed at 128.
    for (std::uint32_t i = 0; i < 3; ++i) host.ee.write8(object + msg_steps::kObjectColour + i, host.ee.read8(op + 4 * (5 + i)));
    host.ee.write8(object + msg_steps::kObjectColour + 3, 128);
    for (std::uint32_t i = 0; i < 3; ++i) host.ee.write8(object + msg_steps::kObjectFlags + i, 1);
    host.ee.write8(object + msg_steps::kObjectFlags + 3, 96);
    host.ee.write8(object + msg_steps::kObjectCameraByte, 0);
    // Called last, once the corners, colour and flags of this frame are all in the object.
    host.window_box(object);
}

template <class Host>
void MsgPlayerT<Host>::op_text_line(std::uint32_t op) {
    host.draw_queue_add(u32_at(msgwa::kStatePacket), kDrawPackets, 1, kDrawPriorityNormal);
    const std::int32_t x = operand(host.ee, op, 1);
    const std::int32_t y = operand(host.ee, op, 2);
    const std::int32_t line = operand(host.ee, op, 3);
    const std::uint32_t field = u32_at(msgwa::kText);
    switch (operand(host.ee, op, 4)) {
        case 0:
            host.text_field_draw_line(static_cast<float>(x), static_cast<float>(y), field,
                                      static_cast<std::int16_t>(line), kDrawPriorityNormal);
            break;
        // Mode 1 fades the line in and mode 2 fades it out: the same call with the line on the
        // other side and -1 for the side that has none.
        case 1:
            text_line_fade(field, -1, line, x, y, 20);
            break;
        case 2:
            text_line_fade(field, line, -1, x, y, 20);
            break;
        default:
            break;
    }
}

// Cross-fades two lines of a field at one position; -1 leaves a side empty. Any other line number
// must be below the field's line count, and both arrays must exist, or nothing is drawn and the
// progress does not move.
template <class Host>
void MsgPlayerT<Host>::text_line_fade(std::uint32_t field, std::int32_t outgoing, std::int32_t incoming, std::int32_t x,
                               std::int32_t y, std::int32_t rate) {
    if (field == 0 || outgoing < -1 || incoming < -1) return;
    const std::int32_t lines = host.ee.read16(field + msg_steps::kFieldLineCount);
    if (outgoing >= lines || incoming >= lines) return;
    const std::uint32_t sprites = host.ee.read32(field + msg_steps::kFieldSprites);
    const std::uint32_t packets = host.ee.read32(field + msg_steps::kFieldPackets);
    if (sprites == 0 || packets == 0) return;

    const std::uint32_t progress = host.ee.read16(field + msg_steps::kFieldFade);
    const std::int32_t u = frame_step() * rate + static_cast<std::int32_t>(progress);
    std::int32_t out_alpha = 0;
    std::int32_t in_alpha = 128;
    // Alpha comes from the progress before this frame's step, while the stepped value is stored
    // for the next one. At rate 20 and a frame step of 1 the incoming alpha runs 0, 20, 40, 60,
    // 80, 100; then 120 + 20 passes 127, the defaults above apply and it stays at 128. The stored
    // progress remains 120, which keeps the finished state in later frames.
    if (u < 128) {
        const std::int32_t q = static_cast<std::int32_t>(progress & 0xFF);
        host.ee.write16(field + msg_steps::kFieldFade, static_cast<std::uint32_t>(u));
        out_alpha = 128 - q;
        in_alpha = q;
    }
    auto show = [&](std::int32_t line, std::int32_t alpha) {
        const auto n = static_cast<std::uint32_t>(line);
        const std::uint32_t sprite = sprites + kSpriteSize * n;
        ui_sprites::sprite_rgba(host.ee, sprite, 128, 128, 128, static_cast<std::uint8_t>(alpha));
        host.draw_queue_add(packets + kTextFieldPacketBytes * n, kDrawPackets, 1, kDrawPriorityNormal);
        place_sprite(sprite, x, y);
        host.draw_queue_add(sprite, kDrawSprite, 1, kDrawPriorityNormal);
    };
    // The outgoing line is queued first, ahead of the incoming one. At the end of the fade its
    // alpha is 0, so it is no longer queued at all.
    if (outgoing != -1 && out_alpha > 1) show(outgoing, out_alpha);
    if (incoming != -1) show(incoming, in_alpha);
}

template <class Host>
void MsgPlayerT<Host>::op_scroll_text(std::uint32_t op) {
    const std::int32_t slot = operand(host.ee, op, 7);
    if (!is_slot(slot)) return;
    const std::int32_t x0 = operand(host.ee, op, 1);
    const std::int32_t y0 = operand(host.ee, op, 2);
    const std::int32_t x1 = operand(host.ee, op, 3);
    const std::int32_t y1 = operand(host.ee, op, 4);

    // The scissor rectangle, each halfword sign-extended before it is combined.
    const std::uint32_t c = u32_at(msgwa::kScissorPacket);
    // The GS SCISSOR_1 layout: x0 from bit 0, x1 from bit 16, y0 from bit 32, y1 from bit 48. A
    // negative operand fills all bits above its own field with ones, so x0 = -1 would overwrite
    // the other three edges.
    const std::uint64_t rect = static_cast<std::uint64_t>(std::int64_t{x0}) |
                               static_cast<std::uint64_t>(std::int64_t{x1}) << 16 |
                               static_cast<std::uint64_t>(std::int64_t{y0}) << 32 |
                               static_cast<std::uint64_t>(std::int64_t{y1}) << 48;
    ui_packets::put_ad(host.ee, c + msg_steps::kScissorPair, gsreg::kScissor1, rect);
    ui_packets::packet_seal(host.ee, c, c + 48, 1);
    // The scissor packet must be queued ahead of the line and the reset packet behind it, or the
    // rectangle would miss this text or also cut what is queued later.
    host.draw_queue_add(c, kDrawPackets, 1, kDrawPriorityNormal);

    const std::uint32_t at = msgwa::kScrollOffset + 2 * static_cast<std::uint32_t>(slot);
    const std::int32_t s = frame_step();
    const std::int32_t g = s16_at(at);
    const bool cross_held = (host.ee.read16(kPadWorkAreaSecond + pad_area::kHeld) & pad_button::kCross) != 0;
    std::int32_t offset = 0;
    std::int32_t state = 1;
    // The scroll ends when the next step of 3 would cover the height of the rectangle. With y0 =
    // 100, y1 = 300 and a frame step of 1, an offset of 197 goes to exactly 200 and the state to
    // 4. State 4 then holds the offset at the end; it is one word for all slots, unlike the
    // offset.
    if (y0 >= y1 - g - 3 * s || s16_at(msgwa::kScrollState) == 4) {
        offset = y1 - y0;
        state = 4;
    } else if (!cross_held || g <= 10 * s) {
        offset = g + 3 * s;
    } else if (y0 >= y1 - g - 5 * s) {
        offset = y1 - y0;
        state = 4;
    } else {
        offset = g + 5 * s;
    }
    set16(at, offset);
    set16(msgwa::kScrollState, state);
    // Read back from its halfword, so the line is drawn with the same signed 16-bit value that the
    // next frame starts from.
    offset = s16_at(at);

    const std::uint32_t field = u32_at(msgwa::kText);
    const auto line = static_cast<std::int16_t>(operand(host.ee, op, 5));
    // Mode 0 starts the line at the bottom edge and lifts it to the top edge; mode 1 starts it at
    // the top edge and lifts it out of the rectangle. With edges 100 and 300 that is 300 to 100,
    // or 100 to -100.
    switch (operand(host.ee, op, 6)) {
        case 0:
            host.text_field_draw_line(static_cast<float>(x0), static_cast<float>(y1 - offset), field, line,
                                      kDrawPriorityNormal);
            break;
        case 1:
            host.text_field_draw_line(static_cast<float>(x0), static_cast<float>(y0 - offset), field, line,
                                      kDrawPriorityNormal);
            break;
        default:
            break;
    }
    host.draw_queue_add(u32_at(msgwa::kScissorResetPacket), kDrawPackets, 1, kDrawPriorityNormal);
}

template <class Host>
void MsgPlayerT<Host>::op_choice(std::uint32_t op) {
    const std::int32_t object = operand(host.ee, op, 3);
    // Object 2 means the face panel set here, read from its own pointer and not from the object
    // array.
    const std::uint32_t set = object == 2 ? host.ee.read32(msgee::kFacePanelSets) : object_set(object);
    if (set == 0) return;
    // The items and the cursor are sprites of the set (an item -1 is an empty row).
    for (std::uint32_t i = 4; i <= 6; ++i) {
        const std::int32_t item = operand(host.ee, op, i);
        if (item != -1 && !in_set(host.ee, set, item)) return;
    }
    const std::int32_t cursor = operand(host.ee, op, 7);
    if (cursor != -1 && !in_set(host.ee, set, cursor)) return;
    const std::uint32_t menu = u32_at(msgwa::kMenu);
    host.sprite_set_queue(set, kDrawPriorityNormal, true);
    const std::uint32_t count = host.ee.read8(op + 4 * 11);
    // Items and visible rows get the same count, so all items are visible at once.
    host.list_set_counts(menu, static_cast<std::int32_t>(count), static_cast<std::int32_t>(count));
    host.list_set_items(menu, {static_cast<std::int32_t>(host.ee.read32(op + 16)),
                               static_cast<std::int32_t>(host.ee.read32(op + 20)),
                               static_cast<std::int32_t>(host.ee.read32(op + 24))});
    host.list_layout(menu, set, operand(host.ee, op, 1), operand(host.ee, op, 2), operand(host.ee, op, 10));
    host.list_set_cursor_sprite(menu, set, operand(host.ee, op, 7), operand(host.ee, op, 8),
                                operand(host.ee, op, 9));
    // Input runs before the draw, so a cursor move shows in the same frame.
    host.list_input(menu, 1, false);
    const std::int32_t r = host.list_draw(menu, set, 0);
    // Cancel and START give negative results and are stored as 0, the value for no choice; a
    // decide stores the row counted from 1. The end of the scene returns this word to the caller
    // in the bits above the low byte.
    set16(msgwa::kChoice, r < 0 ? 0 : r);
    if (r == 1) host.sound(msgsound::kDecide);
    if (r == 2) host.sound(kSoundCancel);
}

template <class Host>
void MsgPlayerT<Host>::op_sound(std::uint32_t op) {
    const std::int32_t sound = operand(host.ee, op, 1);
    const std::int32_t condition = operand(host.ee, op, 2);
    const std::int16_t mark = s16_at(msgwa::kSoundMark);
    // Condition -2 plays once when the voice reaches state 4, and -1 plays once at the first run.
    // Both leave 4 in the one shared mark, so after either has played, neither plays again until
    // the mark is reset.
    if (condition == -2) {
        if (s16_at(msgwa::kVoiceState) == 4 && mark != 4) {
            host.sound(sound);
            set16(msgwa::kSoundMark, 4);
        }
    } else if (condition == -1) {
        if (mark == 0) {
            host.sound(sound);
            set16(msgwa::kSoundMark, 4);
        }
    } else {
        const std::int32_t row = operand(host.ee, op, 3);
        if (!is_slot(row)) return;
        // Any other condition is a sprite index: the sound plays when the animation row shows that
        // sprite and its tick counter is 0, so a column held for several ticks does not repeat it
        // on the later ones.
        if (frame_sprite(row) == static_cast<std::uint16_t>(condition) &&
            u8_at(msgwa::kAnimCounter + static_cast<std::uint32_t>(row)) == 0) {
            host.sound(sound);
        }
    }
}

template <class Host>
void MsgPlayerT<Host>::op_fade(std::uint32_t op) {
    const std::int32_t slot = operand(host.ee, op, 7);
    if (!is_slot(slot)) return;
    const std::uint32_t set = object_set(operand(host.ee, op, 4));
    const std::int32_t sprite = operand(host.ee, op, 5);
    if (set == 0 || !in_set(host.ee, set, sprite)) return;
    const auto i = 2 * static_cast<std::uint32_t>(slot);
    const std::int32_t base = operand(host.ee, op, 1);
    const std::int32_t target = operand(host.ee, op, 2);
    const bool loop = operand(host.ee, op, 6) == 1;
    const std::int32_t s = frame_step();
    set16(msgwa::kFadeBase + i, base);
    // The offset moves only while the timer is 0. The timer is armed again below in each run, so
    // operand 3 sets the pace of the fade.
    if (s16_at(msgwa::kFadeTimer + i) == 0) {
        const std::int32_t f = s16_at(msgwa::kFadeOffset + i);
        std::int32_t offset = f;
        // Rising fade: the offset grows by 2 per frame step until base + offset reaches the
        // target, then holds or, when looping, returns to 0. From 0 to 99 with a step of 1 it goes
        // from 98 to 100, so it can pass the target slightly.
        if (base < target) {
            if (base + f < target) {
                if (f < 128) offset = f + 2 * s;
            } else if (loop) {
                offset = 0;
            }
        } else if (target >= base - f) {
            if (loop) offset = 0;
        } else if (target <= base + f) {
            offset = f - 2 * s;
            if (base + f - 2 * s < target) offset = f;
        }
        set16(msgwa::kFadeOffset + i, offset);
        const std::uint32_t record = ui_sprites::sprite_at(host.ee, set, sprite);
        if (record != 0) {
            // Adding the low bytes and keeping eight bits also works for negative offsets: -2 is
            // 254, and 254 + 128 = 382 leaves 126.
            const auto alpha = static_cast<std::uint8_t>((offset & 0xFF) + (base & 0xFF));
            ui_sprites::sprite_rgba(host.ee, record, 128, 128, 128, alpha);
        }
    }
    set16(msgwa::kFadeTimer + i, 1);
    set16(msgwa::kFadePeriod + i, operand(host.ee, op, 3));
}

}  // namespace mr
