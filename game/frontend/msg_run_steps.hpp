/*
 * Plays one frame of a message entry from a script in EE memory. run lets choose_current settle
 * the entry, applies the prefixes in front of it, finds the step's code through the slot table
 * behind them and dispatches instructions until the end-of-frame word. The prefix walk exists both
 * in step_table and in run, and the two must pass over the same words in the same order. The
 * handlers share the work area and its flags with run, and the mission clock handler relies on run
 * setting the frame-ended flag.
 */
#pragma once
// The message player's run step: the prefixes of the current entry, one step's code walked
// instruction by instruction up to its end-of-frame instruction, and the small instructions that
// only set state words (frame table, wait mode, colour reset, mission clock).
#include "game/frontend/game.hpp"
#include "game/frontend/msg_operands.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_script.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/ui_sprites.hpp"

#include <string>

namespace mr {

using msgop_detail::in_range;
using msgop_detail::in_set;
using msgop_detail::operand;

namespace msg_steps {


// HUD flag word bits set when the mission clock is (to be) started by a scene.
constexpr std::uint32_t kHudClockShown = 1u << 22;
// show_clock clears this bit in the same write that sets the shown bit, so it never leaves both
// set.
constexpr std::uint32_t kHudClockHidden = 1u << 23;

// The labels are string literals, so step_label can keep the pointer after the instruction is
// done. Instructions not listed share one label.
inline const char* op_label(std::uint32_t op) {
    switch (op) {
        case msgop::kText:
            return "op_text";
        case msgop::kClut:
            return "op_clut";
        case msgop::kPanel:
            return "op_panel";
        case msgop::kVoice:
            return "op_voice";
        case msgop::kFade:
            return "op_fade";
        case msgop::kWait:
            return "op_wait";
        case msgop::kCamera:
            return "op_camera";
        case msgop::kVoicePilot:
            return "op_voice_pilot";
        default:
            return "op_other";
    }
}

// The wait-mode operand as prefix 11 and instruction 11 take it: values below 0x8000 (negative
// ones too) as their low halfword, anything larger as 0x7FFF.
inline std::int32_t wait_mode_value(std::uint32_t word) {
    // The signed compare sends words with the top bit set down the first branch: 0xFFFFFFFF gives
    // -1 and 0x80000005 gives 5. 0x7FFF passes unchanged, while 0x8000 and 0x12345 both become
    // 0x7FFF instead of wrapping.
    return static_cast<std::int32_t>(word) < 0x8000 ? static_cast<std::int16_t>(word) : 0x7FFF;
}

}  // namespace msg_steps

template <class Host>
std::uint32_t MsgPlayerT<Host>::step_table(std::int16_t n) {
    const std::uint32_t script = u32_at(msgwa::kScript);
    // Entry offsets follow two header words and count from the script's start. The low two bits
    // are masked off to keep the address on a word, so an offset word of 0x43 leads to script +
    // 0x40.
    std::uint32_t e = script + (host.ee.read32(script + 8 + 4 * static_cast<std::uint32_t>(n)) & ~3u);
    // Each test looks at the word the previous skip landed on, so prefixes are recognised in this
    // order alone; one out of order would stay unskipped and be read as a step slot. With just a
    // wait mode and a priority prefix the table starts 16 bytes into the entry.
    if (host.ee.read32(e) == msgop::kWaitMode) e += 8;
    if (host.ee.read32(e) == msgop::kEntryKind) e += 12;
    if (host.ee.read32(e) == msgop::kEntryFlags) e += 16;
    if (host.ee.read32(e) == msgop::kMissionClock) e += 12;
    if (host.ee.read32(e) == msgop::kPriority) e += 8;
    return e;
}

template <class Host>
std::int32_t MsgPlayerT<Host>::run(std::int16_t n) {
    // The entry to play is read back from the work area after this call, not taken from n. On
    // false, nothing below is touched.
    if (!choose_current(n)) return 0;
    const std::int16_t current = s16_at(msgwa::kCurrent);
    const std::uint32_t script = u32_at(msgwa::kScript);

    // The prefixes, as step_table skips them, with their effects of every frame.
    std::uint32_t e = script + (host.ee.read32(script + 8 + 4 * static_cast<std::uint32_t>(current)) & ~3u);
    if (host.ee.read32(e) == msgop::kWaitMode) {
        set16(msgwa::kWaitMode, msg_steps::wait_mode_value(host.ee.read32(e + 4)));
        e += 8;
    }
    if (host.ee.read32(e) == msgop::kEntryKind) e += 12;
    if (host.ee.read32(e) == msgop::kEntryFlags) e += 16;
    if (host.ee.read32(e) == msgop::kMissionClock) {
        e += 12;
        // Written every frame before the step's code runs, so a mission clock instruction in the
        // step's first frame can still replace the request.
        set8(msgwa::kClockRequest, 4);
    }
    if (host.ee.read32(e) == msgop::kPriority) e += 8;

    // The slot table carries no length; the stop word marks its end, and reaching it returns 0
    // without calling close_entry here.
    const std::uint32_t slot = host.ee.read32(e + 4 * static_cast<std::uint32_t>(s16_at(msgwa::kStep)));
    if (slot == msgop::kStop) return 0;

    clear_flag(msgflag::kPanelSound);
    std::uint32_t pc = script + (slot & ~3u);
    for (std::int32_t ran = 0;; ++ran) {
        const std::uint32_t op = host.ee.read32(pc);
        // Tested before the instruction limit, so a step of exactly kMsgMaxStepInstructions
        // instructions followed by the end word still finishes normally.
        if (op == msgop::kEndFrame) {
            set_flag(msgflag::kFrameEnded);
            return 1;
        }
        // Keeps a script that reaches no end word from holding the loop forever; it is treated
        // like a word that is not step code.
        if (ran == kMsgMaxStepInstructions) {
            close_entry();
            return 0;
        }
        step_label = msg_steps::op_label(op);
        switch (op) {
            case msgop::kText:
                op_text(pc);
                break;
            case msgop::kAnim:
                op_anim(pc);
                break;
            case msgop::kFrameEntry:
                op_frame_entry(pc);
                break;
            case msgop::kClut:
                op_clut(pc);
                break;
            case msgop::kPanel:
                op_panel(pc);
                break;
            case msgop::kTracks:
                op_tracks(pc);
                break;
            case msgop::kTextLine:
                op_text_line(pc);
                break;
            case msgop::kScrollText:
                op_scroll_text(pc);
                break;
            case msgop::kVoice:
                op_voice(pc);
                break;
            case msgop::kChoice:
                op_choice(pc);
                break;
            case msgop::kWaitMode:
                op_wait_mode(pc);
                break;
            case msgop::kSound:
                op_sound(pc);
                break;
            case msgop::kFade:
                op_fade(pc);
                break;
            case msgop::kWait:
                op_wait(pc);
                break;
            case msgop::kCamera:
                op_camera(pc);
                break;
            case 20:
            case 22:
            case 23:
            case 28:
                // Instructions without a counterpart here: reported, then stepped over.
                host.not_ported("UI script opcode " + std::to_string(op) + " (FUN_001dd8d0) not ported");
                break;
            case msgop::kVoicePilot:
                op_voice_pilot(pc);
                break;
            case msgop::kDelayedSprite:
                op_delayed_sprite(pc);
                break;
            case msgop::kColourReset:
                op_colour_reset(pc);
                break;
            case msgop::kMissionClock:
                op_mission_clock(pc);
                break;
            case msgop::kVoiceSquad:
                op_voice_squad(pc);
                break;
            // This word does run a handler, so it cannot serve as padding in a script.
            case msgop::kNop:
                op_focus(pc);
                break;
            default:
                // 0, past 31, and the stop, prefix and header words: not step code.
                close_entry();
                return 0;
        }
        // The length includes the opcode word itself: a three-word instruction moves pc by 12
        // bytes. Handlers do not move pc, so a wrong length here would have an operand read as the
        // next opcode.
        pc += 4 * msg_op_words(op);
    }
}

template <class Host>
void MsgPlayerT<Host>::op_frame_entry(std::uint32_t op) {
    const std::int32_t value = operand(host.ee, op, 1);
    const std::int32_t column = operand(host.ee, op, 2);
    const std::int32_t row = operand(host.ee, op, 3);
    if (!in_range(row, msgwa::kSlots) || !in_range(column, msgwa::kFrameColumns)) return;
    // A row is 512 bytes, 256 halfwords: row 2, column 5 lies 1034 bytes into the table. The range
    // test above drops the write for indices outside it.
    set16(msgwa::kFrameTable + 512 * static_cast<std::uint32_t>(row) + 2 * static_cast<std::uint32_t>(column),
          value);
}

template <class Host>
void MsgPlayerT<Host>::op_wait_mode(std::uint32_t op) { set16(msgwa::kWaitMode, msg_steps::wait_mode_value(host.ee.read32(op + 4))); }

template <class Host>
void MsgPlayerT<Host>::op_colour_reset(std::uint32_t op) {
    const std::int32_t object = operand(host.ee, op, 1);
    const std::int32_t sprite = operand(host.ee, op, 2);
    const std::uint32_t set = object_set(object);
    // A set address of 0 means there is no such object, and must be ruled out before in_set reads
    // the set.
    if (set == 0 || !in_set(host.ee, set, sprite)) return;
    const std::uint32_t record = ui_sprites::sprite_at(host.ee, set, sprite);
    // 128 is the GS's neutral factor: texture colour passes unchanged and alpha counts as 1.0.
    if (record != 0) ui_sprites::sprite_rgba(host.ee, record, 128, 128, 128, 128);
}

template <class Host>
void MsgPlayerT<Host>::op_mission_clock(std::uint32_t op) {
    if (has_flag(msgflag::kFrameEnded)) return;  // only in the step's first frame
    const std::int32_t a = operand(host.ee, op, 1);
    const std::int32_t b = operand(host.ee, op, 2);
    auto show_clock = [this] {
        const std::uint32_t flags = host.ee.read32(msgee::kHudFlags);
        host.ee.write32(msgee::kHudFlags, (flags & ~msg_steps::kHudClockHidden) | msg_steps::kHudClockShown);
    };
    // With b at -2 the clock is not called here; a request number is left in the work area
    // instead. Values of b that a case does not name do nothing. For a = 3 both accepted values of
    // b also show the clock on the HUD. An a outside 1 to 3 withdraws a waiting request, including
    // the 4 from the entry's prefix.
    switch (a) {
        case 1:
            if (b == 1) clock_stop();
            if (b == -2) set8(msgwa::kClockRequest, 1);
            break;
        case 2:
            if (b == -1) clock_resume();
            if (b == -2) set8(msgwa::kClockRequest, 2);
            break;
        case 3:
            if (b == -1) {
                clock_start();
                show_clock();
            } else if (b == -2) {
                set8(msgwa::kClockRequest, 3);
                show_clock();
            }
            break;
        default:
            set8(msgwa::kClockRequest, 0);
            break;
    }
}

template <class Host>
void MsgPlayerT<Host>::op_focus(std::uint32_t op) {
    if ((u32_at(msgwa::kFlags) & msgflag::kPresetSquad) != 0) return;
    // The operand's low byte alone decides: 0x100 counts as false, 0x101 as true.
    host.focus_restore((host.ee.read32(op + 4) & 0xFF) != 0);
}

}  // namespace mr
