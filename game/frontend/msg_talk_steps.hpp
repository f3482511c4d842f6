/*
 * Runs the instructions that make a message step speak, show its speaker and decide when it is
 * over. They are written to be run again frame after frame, so each one advances state kept in the
 * work area instead of waiting. The voice instructions pick a line and meet in voice_start, which
 * keeps the voice state. The panel instruction reads that state to move the mouth and to close,
 * while a voice can in turn be held back until a panel has opened. The wait instruction reads the
 * voice, panel, choice, camera and time words and writes the result word, so it judges what the
 * instructions before it left there.
 */
#pragma once
// The message player's talking and waiting instructions: the speaker panel with its face, mouth
// and name plate, the voice lines (fixed, by pilot voice type, by squad voice index), the wait that
// turns voices, panels, choices and time into the step's result word, and the camera instruction,
// which moves the mission's camera (the front end's host only leaves notes).
#include "game/frontend/msg_operands.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/ui_sprites.hpp"

namespace mr {

using msgop_detail::in_set;
using msgop_detail::operand;

namespace msg_steps {

// Tables of the game's data (read only).
constexpr std::uint32_t kPilotVoiceType = 0x3A17E0;  // s16 per pilot: voice type 0..8
constexpr std::uint32_t kPilotSquadVoice = 0x342658;  // s16 per pilot: squad voice index 0..18
constexpr std::uint32_t kPanelSlide = 0x3426B0;       // s16 per panel size
// Panel sizes are even, so of the rows for sizes 12 to 22 the panel instruction lands on rows 0,
// 2, 4, 6, 8 and 10.
constexpr std::uint32_t kFaceScale = 0x3426D0;        // {f32 y, f32 x} by panel size - 12
constexpr std::uint32_t kFacePosition = 0x342770;     // {s16 x, s16 y} per panel slot
constexpr std::uint32_t kMouthOffset = 0x342780;      // s16 per mouth frame
constexpr std::uint32_t kPlatePosition = 0x3427A8;    // {s16 x, s16 y} per panel slot
constexpr std::uint32_t kPlateSprite = 0x3427B8;      // s16 per plate number
constexpr std::uint32_t kPilotFace = 0x342840;        // s16 per pilot: face code (sprite = code x 4)
constexpr std::uint32_t kPilotPlate = 0x342880;       // u16 per pilot: plate code of pilots 9..20

// Sizes change by 2, so this has to stay even for the opening to land on it exactly: 0 to 22 takes
// 11 runs.
constexpr std::int32_t kPanelOpen = 22;  // panel size when fully open
constexpr std::uint16_t kPlatePriority = 0x80C8;
constexpr std::uint16_t kMirrorFlag = 0x0100;
constexpr std::int32_t kMouthFrames = 20;

// The order of these values matters: voice_start treats a state below 2 as not yet playing and
// starts the stream then.
constexpr std::int16_t kVoiceRequested = 1;
constexpr std::int16_t kVoicePlaying = 2;
constexpr std::int16_t kVoiceDone = 4;

template <class P>
std::int32_t current_slot(const P& p) { return static_cast<std::int16_t>(p.host.ee.read16(msgee::kCurrentSlot)); }
// The presence flag of sortie slot k (the current slot by the signed low byte of its word).
template <class P>
bool slot_present(const P& p, std::int32_t k) {
    return p.host.ee.read8(msgee::kSortiePresent + static_cast<std::uint32_t>(3 * k)) != 0;
}
// Takes only the low byte of the slot word, as a signed value, whereas current_slot takes all 16
// bits. The two agree for slot numbers from -128 to 127.
template <class P>
bool current_present(const P& p) {
    return slot_present(p, static_cast<std::int8_t>(p.host.ee.read8(msgee::kCurrentSlot)));
}
template <class P>
std::int32_t slot_pilot(const P& p, std::int32_t k) {
    return p.host.ee.read8(msgee::kSortiePilot + static_cast<std::uint32_t>(k));
}
template <class P>
std::int32_t table_s16(const P& p, std::uint32_t table, std::int32_t i) {
    return static_cast<std::int16_t>(p.host.ee.read16(table + static_cast<std::uint32_t>(2 * i)));
}

// Idle counts as finished here, so a step without a voice line does not hold up its panels. Waits
// that need a line to have really ended compare with kVoiceDone instead.
template <class P>
bool voice_idle_or_done(const P& p) {
    const std::int16_t v = p.s16_at(msgwa::kVoiceState);
    return v == 0 || v == kVoiceDone;
}
template <class P>
bool cross_pressed(const P& p) { return (p.host.ee.read16(kPadPressed) & pad_button::kCross) != 0; }
template <class P>
std::int16_t panel_state(const P& p, std::uint32_t slot) { return p.s16_at(msgwa::kPanelState + 2 * slot); }
// Whether every panel slot's state is one of the given ones.
template <class P>
bool all_panels(const P& p, std::initializer_list<std::int16_t> states) {
    for (std::uint32_t l = 0; l < msgwa::kPanels; ++l) {
        bool found = false;
        for (std::int16_t s : states) found = found || panel_state(p, l) == s;
        if (!found) return false;
    }
    return true;
}

// The speaker code -4 of the voice instructions: the current slot's pilot, or false when that slot
// has no pilot in this sortie, which finishes the voice and ends the step.
template <class P>
bool current_speaker(P& p, std::int32_t& pilot) {
    // The pilot is filled in even when the slot is empty, so callers must test the return value
    // before they use it.
    pilot = static_cast<std::int8_t>(p.u8_at(msgwa::kSpeakerPilot));
    if (current_present(p)) return true;
    p.set16(msgwa::kVoiceState, kVoiceDone);
    p.set16(msgwa::kResult, msgresult::kEndStepToo);
    return false;
}

// A pilot's voice line: -1 (none) finishes the voice at once.
template <class P>
void speak(P& p, std::int32_t voice, std::int32_t gate) {
    // The gate is not looked at for a missing line: the voice state goes straight to done, so a
    // wait for the voice cannot hang on a line that does not exist.
    if (voice == -1) {
        p.set16(msgwa::kVoiceState, kVoiceDone);
        return;
    }
    p.voice_start(voice, gate);
}

}  // namespace msg_steps

// Starts a line once its gate lets it through, then follows the stream. Gate 1 waits for the
// scrolling text to finish, gates 2 to 5 wait for panel slot 0 to 3 to get past opening, and other
// values start at once. Being called again each frame is what moves the state from requested to
// playing to done.
template <class Host>
void MsgPlayerT<Host>::voice_start(std::int32_t voice, std::int32_t gate) {
    // A held-back line is marked as requested so that the wait instruction sees a voice pending
    // and does not end the step before the line has started.
    if (gate == 1 && s16_at(msgwa::kScrollState) != 4) {
        set16(msgwa::kVoiceState, msg_steps::kVoiceRequested);
        return;
    }
    // Gate 4, for example, looks at panel slot 2 and holds while its state is 0 or 1. Clearing the
    // hold word here also drops a button wait that an earlier instruction had asked for.
    if (gate >= 2 && gate <= 5 && static_cast<std::uint16_t>(msg_steps::panel_state(*this, static_cast<std::uint32_t>(gate - 2))) < 2) {
        set16(msgwa::kPanelHold, 0);
        set16(msgwa::kVoiceState, msg_steps::kVoiceRequested);
        return;
    }
    // Playing and done are excluded, so running the instruction again does not restart a line. The
    // state is compared unsigned, so a negative value does not start one either.
    if (static_cast<std::uint16_t>(s16_at(msgwa::kVoiceState)) < 2) {
        set16(msgwa::kVoiceEntry, voice + 4);
        host.voice_stream_start(voice + 4);
        set16(msgwa::kVoiceState, msg_steps::kVoiceRequested);
    }
    // Status 0 finishes the voice and 1 or 2 mean it plays. Any other status leaves the state as
    // it was.
    const std::int32_t st = host.voice_stream_status(s16_at(msgwa::kVoiceEntry));
    if (st == 0) set16(msgwa::kVoiceState, msg_steps::kVoiceDone);
    if (st == 1 || st == 2) set16(msgwa::kVoiceState, msg_steps::kVoicePlaying);
}

template <class Host>
void MsgPlayerT<Host>::op_voice(std::uint32_t op) { voice_start(operand(host.ee, op, 1), operand(host.ee, op, 2)); }

// Operands 1 to 9 hold one line per voice type, 10 the gate and 11 the speaker, which fills the 12
// words of the instruction. Speakers other than -1 to -4 leave the voice state alone.
template <class Host>
void MsgPlayerT<Host>::op_voice_pilot(std::uint32_t op) {
    const std::int32_t speaker = operand(host.ee, op, 11);
    std::int32_t pilot = 0;
    if (speaker == -4) {
        if (!msg_steps::current_speaker(*this, pilot)) return;
    } else if (speaker >= -3 && speaker <= -1) {
        // Speakers -1, -2 and -3 become sortie slots 0, 1 and 2.
        const std::int32_t k = -speaker - 1;
        pilot = msg_steps::slot_pilot(*this, k);
        if (!msg_steps::slot_present(*this, k) || pilot > 9) {
            set16(msgwa::kVoiceState, msg_steps::kVoiceDone);
            return;
        }
    } else {
        return;
    }
    const std::int32_t type = msg_steps::table_s16(*this, msg_steps::kPilotVoiceType, pilot);
    // The unsigned compare also rejects negative types: -1 becomes 65535, so the line is -1 and
    // speak finishes the voice. Type 3 reads operand 4.
    const std::int32_t voice = static_cast<std::uint16_t>(type) <= 8 ? operand(host.ee, op, 1 + static_cast<std::uint32_t>(type)) : -1;
    msg_steps::speak(*this, voice, operand(host.ee, op, 10));
}

// Operands 1 to 19 hold one line per squad voice index, 20 the gate and 21 the speaker. An empty
// slot ends with the voice done in every branch; only speaker -4 also ends the step.
template <class Host>
void MsgPlayerT<Host>::op_voice_squad(std::uint32_t op) {
    const std::int32_t speaker = operand(host.ee, op, 21);
    std::int32_t pilot = 0;
    bool silent = false;
    if (speaker == -4) {
        if (!msg_steps::current_speaker(*this, pilot)) return;
    } else if (speaker == -1) {
        pilot = msg_steps::slot_pilot(*this, 0);
        if (!msg_steps::slot_present(*this, 0)) {
            set16(msgwa::kVoiceState, msg_steps::kVoiceDone);
            return;
        }
    } else if (speaker == -2 || speaker == -3) {
        const std::int32_t k = -speaker - 1;
        pilot = msg_steps::slot_pilot(*this, k);
        silent = !msg_steps::slot_present(*this, k);
    } else {
        return;
    }
    // Stays -1 for an empty slot or an index outside 0 to 18, which speak turns into a finished
    // voice. Index 18 reads operand 19, the last line before the gate.
    std::int32_t voice = -1;
    if (!silent) {
        const std::int32_t index = msg_steps::table_s16(*this, msg_steps::kPilotSquadVoice, pilot);
        if (index >= 0 && index <= 18) voice = operand(host.ee, op, 1 + static_cast<std::uint32_t>(index));
    }
    msg_steps::speak(*this, voice, operand(host.ee, op, 20));
}

template <class Host>
std::int32_t MsgPlayerT<Host>::plate_number(std::int32_t code) {
    // Plate numbers of the codes 4, 8, ..., 124 (code / 4 - 1 indexes the row); 0 = no plate.
    static constexpr std::int8_t kPlates[31] = {
        1, 2, 3, 4, 5, 6, 7,  // 4 .. 28
        8, 9, 9, 9, 7, 7, 7,  // 32 .. 56
        11, 11, 11, 12, 12, 13, 14, 14, 15, 15, 16, 17, 18, 18, 19, 19,  // 60 .. 120
        9,                                                                // 124
    };
    // Code 60 gives row 60 / 4 - 1 = 14 and so plate 11. Codes that are not multiples of 4 fall
    // through to 0.
    if (code >= 4 && code <= 124 && code % 4 == 0) return kPlates[code / 4 - 1];
    // Continues by formula past the table: 128 gives 21 and 176 gives 33.
    if (code >= 128 && code <= 176 && code % 4 == 0) return code / 4 - 11;
    return 0;
}

// Puts a sprite at its layout position plus an offset. The layout's rows are 20 bytes each and
// start with x and y. Because the offset is added to the stored position and not to where the
// sprite is now, repeated calls do not add up.
template <class Host>
void MsgPlayerT<Host>::layout_move(std::uint32_t set, std::uint32_t layout, std::int32_t sprite, std::int32_t dx,
                            std::int32_t dy) {
    if (!in_set(host.ee, set, sprite)) return;
    const std::uint32_t row = host.ee.read32(layout + 4) + 20 * static_cast<std::uint32_t>(sprite);
    host.sprite_move(set, sprite, static_cast<std::int16_t>(host.ee.read16(row)) + dx,
                     static_cast<std::int16_t>(host.ee.read16(row + 2)) + dy);
}

// Sets bits in the sprite record's 16-bit flag word at +18 and keeps the others. A number outside
// the set or a record address of 0 is skipped, because the write goes straight to EE memory.
template <class Host>
void MsgPlayerT<Host>::sprite_flags_set(std::uint32_t set, std::int32_t sprite, std::uint16_t bits) {
    if (!in_set(host.ee, set, sprite)) return;
    const std::uint32_t record = ui_sprites::sprite_at(host.ee, set, sprite);
    if (record != 0) host.ee.write16(record + 18, host.ee.read16(record + 18) | bits);
}

template <class Host>
void MsgPlayerT<Host>::sprite_flags_clear(std::uint32_t set, std::int32_t sprite, std::uint16_t bits) {
    if (!in_set(host.ee, set, sprite)) return;
    const std::uint32_t record = ui_sprites::sprite_at(host.ee, set, sprite);
    if (record != 0) host.ee.write16(record + 18, host.ee.read16(record + 18) & ~bits);
}

// Advances one panel slot by a step, then draws it from its new size. The state and size are
// updated before the check for an absent pilot, so such a panel still opens and closes for the
// waits without being drawn.
template <class Host>
void MsgPlayerT<Host>::op_panel(std::uint32_t op) {
    const std::uint32_t faces = host.ee.read32(msgee::kFacePanelSets);
    const std::uint32_t kind = u8_at(msgwa::kKind);
    if ((kind != msgkind::kRadio && kind != msgkind::kHudScript) || faces == 0) return;
    const std::int32_t slot = operand(host.ee, op, 1);
    // A negative slot draws nothing. It only sets the hold word to -1, which makes wait mode -4
    // ask for the button before it ends the step.
    if (slot < 0) {
        set16(msgwa::kPanelHold, -1);
        return;
    }
    if (slot >= static_cast<std::int32_t>(msgwa::kPanels)) return;
    const auto l = static_cast<std::uint32_t>(slot);
    const std::int32_t speaker = operand(host.ee, op, 2);
    const std::int32_t command = operand(host.ee, op, 3);
    const std::int32_t talk = operand(host.ee, op, 4);
    const auto red = static_cast<std::uint8_t>(host.ee.read8(op + 20));
    const auto green = static_cast<std::uint8_t>(host.ee.read8(op + 24));
    const auto blue = static_cast<std::uint8_t>(host.ee.read8(op + 28));
    const bool mirror = operand(host.ee, op, 8) == 1;

    // Speaker -4 yields 3 here, which is not used as a slot: that speaker goes through the current
    // slot instead.
    const std::int32_t d = -speaker - 1;  // the sortie slot of speakers -1 .. -3
    if (speaker == -4) {
        if (!msg_steps::current_present(*this)) {
            set16(msgwa::kResult, msgresult::kEndStepToo);
            return;
        }
    } else if (speaker < 0 && !msg_steps::slot_present(*this, d) && talk == 1) {
        return;
    }

    // The flag is worked out from the states stored before this run's step, over all four slots.
    // Wait mode -2 relies on it to keep the step going while a panel is still moving or open.
    set_flag(msgflag::kPanelActive);
    if (msg_steps::all_panels(*this, {0, 4})) clear_flag(msgflag::kPanelActive);

    std::int32_t q = msg_steps::panel_state(*this, l);
    std::int32_t size = s16_at(msgwa::kPanelSize + 2 * l);
    const std::int16_t wait_mode = s16_at(msgwa::kWaitMode);
    // Mode -2 closes the panel by itself once the voice is over. Other negative modes need the
    // cross button too, and accept it only in states 0 and 2, so a press during opening is
    // ignored.
    if (wait_mode == -2) {
        if (msg_steps::voice_idle_or_done(*this)) q = 3;
    } else if (wait_mode < 0 && msg_steps::voice_idle_or_done(*this) && (q == 0 || q == 2) && msg_steps::cross_pressed(*this)) {
        q = 3;
        host.sound(msgsound::kDecide);
        host.ee.write8(msgee::kPageSoundMuted, 1);
    }

    // Opening and closing both pass size 4, and several panels may do so in one step. The flag
    // lets the sound play once for all of them.
    auto panel_sound = [this] {
        if (has_flag(msgflag::kPanelSound)) return;
        host.sound(msgsound::kPanel);
        set_flag(msgflag::kPanelSound);
    };
    // From 22 the size reaches 0 after 11 runs, and the run after that sets state 4. A panel in
    // state 4 that still has a size goes back to closing.
    if (q == 3 || q == 4) {
        if (size > 0) {
            size -= 2;
            q = 3;
            if (size == 4) panel_sound();
        } else {
            q = 4;
        }
    } else if (q != 2) {
        // Opening takes 11 runs to reach 22; the twelfth sets state 2, so a voice gated on this
        // panel starts after it is fully drawn.
        if (size > msg_steps::kPanelOpen - 1) {
            q = 2;
        } else {
            size += 2;
            q = 1;
            if (size == 4) panel_sound();
        }
    }

    // Command 1 skips the closing: the panel counts as closed but keeps its full size. Command 2
    // shows it at full size with state 0 on every run, and a talking one then holds wait mode -4
    // for the button. Command 3 jumps only the opening: state 0 at size 22 becomes state 2 on the
    // next run, after which closing is animated as usual.
    if (command == 1 && q == 3) {
        q = 4;
        size = msg_steps::kPanelOpen;
    } else if (command == 2) {
        q = 0;
        size = msg_steps::kPanelOpen;
        if (talk != 0) set16(msgwa::kPanelHold, 1);
    } else if (command == 3 && static_cast<std::uint16_t>(q) < 2) {
        q = 0;
        size = msg_steps::kPanelOpen;
    }
    // Keeps the size within 0 to 22, since it indexes the slide and scale tables below. A negative
    // size is large when unsigned and becomes 0 as well.
    if (static_cast<std::uint16_t>(size) > msg_steps::kPanelOpen) size = 0;
    set16(msgwa::kPanelState + 2 * l, q);
    set16(msgwa::kPanelSize + 2 * l, size);
    size = s16_at(msgwa::kPanelSize + 2 * l);

    if (speaker < 0 && speaker != -4 && !msg_steps::slot_present(*this, d)) return;

    const std::uint32_t layout = host.ee.read32(msgee::kFaceLayout);
    // Each panel slot owns nine sprites in a row, so slot 2 has 18 to 26: the first is the base,
    // the other eight its parts.
    const std::int32_t y = 9 * slot;
    // Slots 0 and 1 take the table's offset as it is, slots 2 and 3 take it negated, so the two
    // pairs move in opposite directions.
    auto slide = [&] {
        const std::int32_t k = msg_steps::table_s16(*this, msg_steps::kPanelSlide, size);
        return slot < 2 ? k : -k;
    };
    // A face, mouth, plate or part that the speaker code or the tables put past its set is not
    // drawn: nothing is written past a set's sprite array.
    auto place = [this](std::uint32_t set, std::int32_t n, std::int32_t px, std::int32_t py, std::uint16_t priority) {
        if (!in_set(host.ee, set, n)) return;
        host.sprite_move(set, n, px, py);
        host.sprite_queue(set, n, priority);
    };
    auto colour = [&](std::int32_t n) {
        if (in_set(host.ee, faces, n)) ui_sprites::set_sprite_rgba(host.ee, faces, n, red, green, blue, 128);
    };
    auto queue_part = [&](std::int32_t n) {
        if (in_set(host.ee, faces, n)) host.sprite_queue(faces, n, kDrawPriorityNormal);
    };

    host.sprite_set_queue(faces, kDrawPriorityNormal, true);
    if (static_cast<std::uint16_t>(size) < 12) layout_move(faces, layout, y, slide(), 0);
    colour(y);
    queue_part(y);

    // The face and the plate code of the speaker.
    std::uint32_t face_set = faces + kSpriteSetSize;
    std::int32_t face = 0;
    std::int32_t plate_code = 0;
    // A code of 0 or more names the face sprite directly. Up to 119 it is the number in the second
    // set; above that it counts from 124 in the third, so 128 is sprite 4 there. The plate still
    // uses the full code.
    if (speaker >= 0) {
        if (speaker > 119) {
            face_set = faces + 2 * kSpriteSetSize;
            face = speaker - 124;
        } else {
            face = speaker;
        }
        plate_code = speaker;
    } else if (speaker >= -4) {
        const std::int32_t k = speaker == -4 ? msg_steps::current_slot(*this) : d;
        const std::int32_t p = msg_steps::slot_pilot(*this, k);
        // Pilots 9 to 20 have a plate code of their own, and all but pilot 16 take their face from
        // the third set.
        if (p >= 9 && p <= 20) {
            face_set = faces + (p == 16 ? 1 : 2) * kSpriteSetSize;
            face = msg_steps::table_s16(*this, msg_steps::kPilotFace, p) * 4;
            plate_code = host.ee.read16(msg_steps::kPilotPlate + static_cast<std::uint32_t>(2 * p));
        } else {
            // Pilots from 21 on share the rows of pilots from 0 on, so 23 uses row 2. The face
            // number serves as the plate code too.
            face = plate_code = msg_steps::table_s16(*this, msg_steps::kPilotFace, p >= 21 ? p - 21 : p) * 4;
        }
    }

    const std::uint32_t face_at = msg_steps::kFacePosition + 4 * l;
    const std::int32_t face_x = static_cast<std::int16_t>(host.ee.read16(face_at));
    const std::int32_t face_y = static_cast<std::int16_t>(host.ee.read16(face_at + 2));
    auto mirror_sprite = [&](std::int32_t n) {
        if (mirror) {
            sprite_flags_set(face_set, n, msg_steps::kMirrorFlag);
        } else {
            sprite_flags_clear(face_set, n, msg_steps::kMirrorFlag);
        }
    };
    host.sprite_set_queue(face_set, kDrawPriorityNormal, true);
    // The face appears only from size 12 up, where the scale table begins. Size 22 uses row 10, 80
    // bytes in. The row stores y before x; x is passed on as a float and y as its raw word.
    if (size > 11) {
        const std::uint32_t row = msg_steps::kFaceScale + 8 * static_cast<std::uint32_t>(size - 12);
        if (in_set(host.ee, face_set, face)) sprite_scale(face_set, face, host.ee.read_float(row + 4), host.ee.read32(row));
        mirror_sprite(face);
        place(face_set, face, face_x, face_y, kDrawPriorityNormal);
    }

    // The mouth moves while the speaker's voice plays.
    const std::uint32_t frame_at = msgwa::kMouthFrame + 2 * l;
    const std::uint32_t time_at = msgwa::kMouthTime + 2 * l;
    // Time adds up by frame_step() and must pass 10 before the next mouth frame: with a step of 2
    // that is the sixth run. The remainder is dropped, frame 19 wraps to 0, and without a playing
    // voice the mouth stays on its last frame.
    if (talk == 1 && s16_at(msgwa::kVoiceState) == msg_steps::kVoicePlaying) {
        const std::int32_t time = s16_at(time_at) + frame_step();
        if (time > 10) {
            const std::int32_t frame = s16_at(frame_at) + 1;
            set16(frame_at, frame >= msg_steps::kMouthFrames ? 0 : frame);
            set16(time_at, 0);
        } else {
            set16(time_at, time);
        }
    }
    // The mouth is a sprite of the same set, found by adding the frame's offset to the face
    // number. It therefore needs the same mirroring and position as the face.
    const std::int32_t mouth = face + msg_steps::table_s16(*this, msg_steps::kMouthOffset, s16_at(frame_at));
    mirror_sprite(mouth);
    place(face_set, mouth, face_x, face_y, kDrawPriorityNormal);

    // The panel's parts slide in with it.
    host.sprite_set_queue(faces, kDrawPriorityNormal, true);
    colour(y + 3);
    for (std::int32_t i = y + 1; i <= y + 8; ++i) {
        if (size < 13) layout_move(faces, layout, i, slide(), 0);
        queue_part(i);
    }

    host.sprite_set_queue(faces, msg_steps::kPlatePriority, true);
    // The name plate waits for the full size and goes into a queue of its own priority, which is
    // why the set's queue is switched just before.
    if (size == msg_steps::kPanelOpen) {
        const std::int32_t plate = msg_steps::table_s16(*this, msg_steps::kPlateSprite, plate_number(plate_code));
        const std::uint32_t plate_at = msg_steps::kPlatePosition + 4 * l;
        place(faces, plate, static_cast<std::int16_t>(host.ee.read16(plate_at)),
              static_cast<std::int16_t>(host.ee.read16(plate_at + 2)), msg_steps::kPlatePriority);
    }
}

// With a preset squad the camera instruction does nothing, so it has to count as done or the waits
// on it would not end. Otherwise the shot must have been started and its blend have reached 1.0.
template <class Host>
bool MsgPlayerT<Host>::camera_done() {
    if ((u32_at(msgwa::kFlags) & msgflag::kPresetSquad) != 0) return true;
    if (!has_flag(msgflag::kCameraRan)) return false;
    return host.ee.read_float(msgee::kCameraBlend) >= 1.0f;
}

// Starts the shot once; later runs return early until the flag is cleared.
template <class Host>
void MsgPlayerT<Host>::op_camera(std::uint32_t op) {
    if ((u32_at(msgwa::kFlags) & msgflag::kPresetSquad) != 0 || has_flag(msgflag::kCameraRan)) return;
    std::int32_t unit = operand(host.ee, op, 1);
    // Unit -4 takes the unit from the radio scene's per-entry table, indexed by this player's own
    // current entry, which must therefore be a valid entry number. Entry 5 reads the word at 0x324
    // + 10.
    if (unit == -4) {
        const std::uint32_t radio = host.ee.read32(msgee::kRadioScene);
        unit = static_cast<std::int16_t>(
            host.ee.read16(radio + msgwa::kCameraUnit + static_cast<std::uint32_t>(2 * s16_at(msgwa::kCurrent))));
    }
    std::int32_t member = operand(host.ee, op, 2);
    if (unit < 3) {
        // A squad: its current member, or the step ends when it has none left.
        const std::int32_t current = host.group_current_member(unit);
        if (current == -1) {
            set16(msgwa::kResult, msgresult::kEndStepToo);
            return;
        }
        // Member 0 stands for whichever member is current. Units from 3 on skip this and pass the
        // member through unchanged.
        if (member == 0) member = current;
    }
    const std::uint32_t shot[4] = {host.ee.read32(op + 12), host.ee.read32(op + 16), host.ee.read32(op + 20),
                                   host.ee.read32(op + 24)};
    // Word 7 is stored as an integer and converted, while the four shot words are handed on as raw
    // bits.
    host.camera_shot(static_cast<float>(static_cast<std::int32_t>(host.ee.read32(op + 28))), unit, member, shot);
    set_flag(msgflag::kCameraRan);
}

// Writes the result word according to the wait mode. Modes below 0 wait for conditions and the
// rest wait for time. The two operands are the position of the prompt marker.
template <class Host>
void MsgPlayerT<Host>::op_wait(std::uint32_t op) {
    const std::int32_t x = operand(host.ee, op, 1);
    const std::int32_t y = operand(host.ee, op, 2);
    const std::int16_t mode = s16_at(msgwa::kWaitMode);
    const std::int16_t voice = s16_at(msgwa::kVoiceState);
    auto decide = [this](std::int16_t result) {
        set16(msgwa::kResult, result);
        host.sound(msgsound::kDecide);
    };
    switch (mode) {
        case -8:
            // Needs a voice that has really finished; an idle one is not enough. Mode -7 is the
            // same wait without the voice.
            if (camera_done() && voice == msg_steps::kVoiceDone) {
                if (msg_steps::cross_pressed(*this)) decide(msgresult::kEndStepFocus);
                host.prompt_marker(x, y);
            }
            break;
        case -7:
            if (camera_done()) {
                if (msg_steps::cross_pressed(*this)) decide(msgresult::kEndStepFocus);
                host.prompt_marker(x, y);
            }
            break;
        case -6:
        case -5:
            if (camera_done()) set16(msgwa::kResult, msgresult::kEndStepFocus);
            break;
        case -4: {
            // Starts from kRun each time, so an end set on an earlier run does not survive if a
            // panel has begun to move since.
            set16(msgwa::kResult, msgresult::kRun);
            if (msg_steps::voice_idle_or_done(*this)) {
                if (msg_steps::all_panels(*this, {0, 4})) set16(msgwa::kResult, msgresult::kEndStepToo);
                // The marker also shows over fully open panels, where the button closes them; the
                // step itself ends only when all are closed.
                if (msg_steps::all_panels(*this, {0, 2, 4})) {
                    const std::uint32_t marker = host.ee.read32(msgee::kMarkerSet);
                    if (marker != 0) ui_sprites::set_sprite_rgba(host.ee, marker, 0, 128, 128, 128, 128);
                    host.prompt_marker(x, y);
                }
            }
            const std::int16_t hold = s16_at(msgwa::kPanelHold);
            // A hold above 0 or of -1 turns the automatic end into a wait for the button. Only one
            // of the two blocks can apply, as they test different hold values. With a hold of 0
            // the end stands.
            if (s16_at(msgwa::kResult) == msgresult::kEndStepToo && hold > 0) {
                set16(msgwa::kResult, msgresult::kRun);
                if (msg_steps::cross_pressed(*this)) decide(msgresult::kEndStepToo);
            }
            if (s16_at(msgwa::kResult) == msgresult::kEndStepToo && hold == -1) {
                set16(msgwa::kResult, msgresult::kRun);
                if (msg_steps::cross_pressed(*this)) decide(msgresult::kEndStepToo);
            }
            break;
        }
        case -3:
            set16(msgwa::kResult, s16_at(msgwa::kChoice) != 0 ? msgresult::kEndScene : msgresult::kRun);
            break;
        case -2:
            // While the voice is done but a panel is still active, the result is left as it was.
            if (voice == msg_steps::kVoiceDone) {
                if (!has_flag(msgflag::kPanelActive)) set16(msgwa::kResult, msgresult::kEndStep);
            } else {
                set16(msgwa::kResult, msgresult::kRun);
            }
            break;
        case -1:
            if (s16_at(msgwa::kScrollState) == 1 || voice == msg_steps::kVoiceRequested || voice == msg_steps::kVoicePlaying) {
                set16(msgwa::kResult, msgresult::kRun);
            } else {
                host.prompt_marker(x, y);
                set16(msgwa::kResult, msgresult::kWaitDecide);
            }
            break;
        default:
            // A timed wait: once the time is over and the voice is done, the scene ends after
            // every open panel has closed.
            if (mode >= s16_at(msgwa::kWaitTime)) {
                set16(msgwa::kResult, msgresult::kRun);
                break;
            }
            if (msg_steps::voice_idle_or_done(*this)) set16(msgwa::kResult, msgresult::kEndScene);
            // Runs after the voice check so that a panel not yet closed turns the end back into
            // kRun. It also sets panels closing while the voice still plays; the panel instruction
            // then does the shrinking.
            for (std::uint32_t l = 0; l < msgwa::kPanels; ++l) {
                const std::int16_t s = msg_steps::panel_state(*this, l);
                if (s != 0 && s != 4) {
                    set16(msgwa::kPanelState + 2 * l, 3);
                    set16(msgwa::kResult, msgresult::kRun);
                }
            }
            break;
    }
}

}  // namespace mr
