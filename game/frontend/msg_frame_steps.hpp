/*
 * Runs a message scene for one frame and tells the caller whether it goes on: a result with any of
 * its low four bits set means it is still running, otherwise the scene is finished before
 * returning. Button presses are tested before the run step, so an entry closed by them is already
 * closed when the step runs. The result word left by the run step then decides what else closes.
 * Work area and EE globals carry all state between frames.
 */
#pragma once
// One frame of a message scene, in the player's order: the state packet, the face panels and the
// advance test, the run step, the result word, the timers and the end of the scene.
#include "game/frontend/msg_player.hpp"

#include "game/frontend/msg_script.hpp"

#include <stdexcept>
#include <string>

namespace mr {

template <class Host>
std::int32_t MsgPlayerT<Host>::entry(std::int16_t n, std::uint16_t clock) {
    try {
        return frame(n, clock);
    } catch (const std::out_of_range& e) {
        // Adds the area and the last step_label to the message, so each phase of frame() must set
        // its label before it starts.
        throw std::out_of_range("msg frame (db " + std::to_string(area) + ", stage " + step_label +
                                "): " + e.what());
    }
}

template <class Host>
std::int32_t MsgPlayerT<Host>::frame(std::int16_t n, std::uint16_t clock) {
    auto& ee = host.ee;
    const auto slot = static_cast<std::int16_t>(ee.read16(msgee::kCurrentSlot));
    set8(msgwa::kSpeakerPilot, ee.read8(msgee::kSortiePilot + static_cast<std::uint32_t>(slot)));

    step_label = "queue_packet";
    host.draw_queue_add(u32_at(msgwa::kStatePacket), kDrawPackets, 1, kDrawPriorityNormal);

    step_label = "faces";
    const std::uint8_t kind = u8_at(msgwa::kKind);
    if (kind == msgkind::kRadio || kind == msgkind::kHudScript) {
        host.sprite_set_queue(ee.read32(msgee::kFacePanelSets), kDrawPriorityNormal, true);
        faces(ee.read32(msgee::kFacePanelSets), ee.read32(msgee::kFaceLayout));
    }
    // The opening actions happen once, guarded by the opened flag; a scene whose frame-ended flag
    // is already set gets the flag but none of the actions.
    if (kind == msgkind::kRadio && !has_flag(msgflag::kOpened)) {
        set_flag(msgflag::kOpened);
        if (!has_flag(msgflag::kFrameEnded)) {
            if (clock != 0) clock_stop();
            // A radio entry of skip class 1 or 2 pauses the sound while it plays (a host without
            // radio entries answers -1).
            const std::int32_t radio = host.radio_message_kind(n + 1);
            if (radio == 1 || radio == 2) sound_pause_level(1);
            ee.write8(msgee::kSceneOpen, 1);
        }
    }
    const std::int16_t wanted_kind = s16_at(msgwa::kEntryKind + 2u * static_cast<std::uint32_t>(n));
    // Situation and briefing scenes let the player advance only entries of kind 1, and not in wait
    // mode -3. Other scenes also accept kind 2.
    if (kind == msgkind::kSituation || kind == msgkind::kBriefing) {
        if (s16_at(msgwa::kWaitMode) != -3 && wanted_kind == 1 && advance_pressed()) close_entry();
    } else if ((wanted_kind == 1 || wanted_kind == 2) && advance_pressed()) {
        close_entry();
    }

    step_label = "run";
    std::int32_t r = run(n);

    step_label = "after run";
    // Read again because the run step may have moved to another entry; n is still the one the
    // caller asked for.
    const std::int16_t current = s16_at(msgwa::kCurrent);
    if (s16_at(msgwa::kEntryKind + 2u * static_cast<std::uint32_t>(current)) != 3 &&
        (ee.read16(kPadPressed) & pad_button::kStart) != 0) {
        close_entry();
        // A zero result makes the test at the end finish the scene in this same frame. Entries of
        // kind 3 cannot be skipped with START.
        r = 0;
        set16(msgwa::kResult, msgresult::kSkipped);
    }
    switch (s16_at(msgwa::kResult)) {
        case msgresult::kWaitDecide:
            if ((ee.read16(kPadPressed) & pad_button::kCross) != 0) {
                close_entry();
                // The page sound plays only if the step that is now current does not bring its own
                // sound. The mute byte silences one page and is then cleared.
                if (scan_entry(s16_at(msgwa::kCurrent)) != 0) {
                    if (ee.read8(msgee::kPageSoundMuted) == 0) host.sound(msgsound::kDecide);
                    ee.write8(msgee::kPageSoundMuted, 0);
                }
            }
            break;
        case msgresult::kEndScene:
            // The choice goes above the low byte, so choice 2 returns 0x200: the low four bits are
            // zero and the scene ends.
            r = static_cast<std::int8_t>(s16_at(msgwa::kChoice) & 0xFF) * 256;
            close_entry();
            ee.write8(msgee::kPageSoundMuted, 0);
            break;
        case msgresult::kEndStep:
        case msgresult::kEndStepToo:
            close_entry();
            ee.write8(msgee::kPageSoundMuted, 0);
            break;
        case msgresult::kEndStepFocus:
            close_entry();
            if (has_flag(msgflag::kFocusRestore) && kind == msgkind::kRadio) restore_focus();
            ee.write8(msgee::kPageSoundMuted, 0);
            break;
        default:
            break;
    }

    // Runs after the step, so delays and waits armed in this frame are already visible to the
    // timers.
    timers();

    step_label = "finish";
    if ((r & 0xF) != 0) return r;
    finish_scene(clock, s16_at(msgwa::kCurrent));
    ee.write8(msgee::kSceneOpen, 0);
    return r;
}

// Looks ahead through the current step without running it: 3 for a stop slot, 1 when the closing
// instruction comes first, 0 when a sound with condition -1 comes first or the walk fails. It is
// not a pure query, as it clears the panel-sound flag and may close the entry.
template <class Host>
std::int32_t MsgPlayerT<Host>::scan_entry(std::int16_t n) {
    const std::int16_t current = s16_at(msgwa::kCurrent);
    if (n >= s16_at(msgwa::kEntryCount) || current < 0) {
        close_entry();
        return 0;
    }
    auto& ee = host.ee;
    const std::uint32_t script = u32_at(msgwa::kScript);
    const std::uint32_t slot =
        ee.read32(step_table(current) + 4u * static_cast<std::uint32_t>(s16_at(msgwa::kStep)));
    if (slot == msgop::kStop) return 3;
    clear_flag(msgflag::kPanelSound);
    // The low two bits of the slot are not part of the offset: 0x43 leads to script + 0x40.
    std::uint32_t p = script + (slot & ~3u);
    // At most kMsgMaxStepInstructions, as the run step walks: a step without its closing
    // instruction 12 ends as an invalid opcode ends it instead of running on through memory.
    for (std::int32_t walked = 0; walked < kMsgMaxStepInstructions; ++walked) {
        const std::uint32_t op = ee.read32(p);
        if (op == msgop::kEndFrame) return 1;
        // The halfword at +8 is operand 2, the condition that op_sound reads.
        if (op == msgop::kSound && static_cast<std::int16_t>(ee.read32(p + 8) & 0xFFFF) == -1) return 0;
        const std::uint32_t words = msg_op_words(op);
        if (words == 0) break;
        p += 4 * words;
    }
    close_entry();
    return 0;
}

}  // namespace mr
