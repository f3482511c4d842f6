/*
 * Does the bookkeeping around the steps of a message scene. An entry that wins on priority in
 * choose_current goes through close_entry, which stops the voice, carries out a pending clock
 * request and then has msg_reset_step_words clear the step's words and raise the step number.
 * Because of that increment, code that wants a particular step must write it after closing.
 * finish_scene drops the current entry without that reset and, for a radio scene, also settles
 * focus, clock, sound pause and primitive pools. timers moves on the counters that the
 * instructions started, and faces places the panel sprites and cycles their colours.
 */
#pragma once
// The message-scene player's own steps: the choice of the current entry, the step change and the
// end of a scene, the face panels, the advance button, the mission-clock requests and the timers.
#include "game/frontend/msg_player.hpp"
#include "game/frontend/sprites.hpp"
#include "game/audio/ee_sound.hpp"

#include "game/frontend/ui_sprites.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/world.hpp"

namespace mr {

namespace msg_steps {

constexpr std::uint32_t kMenuVisible = 145;  // s8 of a MenuList
constexpr std::uint32_t kMenuCursor = 146;   // s8
constexpr std::uint32_t kTextFadeProgress = 112;  // u16 of a TextField
constexpr std::uint32_t kPoolCount = 20;     // u16 of a PrimPacket pool's first record
constexpr std::uint32_t kPrimInUse = 22;     // u8 of each PrimPacket
constexpr std::uint32_t kRadioWindowPool = 24;
constexpr std::uint32_t kClutCopy = 0x1EE4940;     // 16 words handed to the set
constexpr std::uint64_t kHudClockStartBits = 1ull << 22;
constexpr std::uint64_t kHudClockStopBits = 1ull << 23;
constexpr std::uint32_t kHudFocusFlags = msgee::kHudHideByte;
constexpr std::uint32_t kSoundPause = ee_sound::kEffectsPaused;     // u8: the sound-pause byte the Game forwards
// Levels lie four bytes apart although one byte of each is read, so level 1 is at 0x3A8144.
constexpr std::uint32_t kSoundPauseLevels = 0x3A8140;  // u8 at + 4n: level n

// The count is in halfwords, not bytes: 3 clears six bytes.
template <class M>
void fill16(M& ee, std::uint32_t address, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) ee.write16(address + 2 * i, 0);
}

template <class M>
void fill8(M& ee, std::uint32_t address, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) ee.write8(address + i, 0);
}

// Packet 0 carries the pool's count at +20, beside its own in-use byte at +22. Clearing the in-use
// bytes therefore leaves the count intact, and a count of 0 writes nothing.
template <class M>
void clear_prim_pool(M& ee, std::uint32_t pool) {
    const std::uint32_t n = ee.read16(pool + kPoolCount);
    for (std::uint32_t k = 0; k < n; ++k) ee.write8(pool + kPrimPacketSize * k + kPrimInUse, 0);
}

}  // namespace msg_steps

// The voice entry is zeroed here without stopping its stream, so a caller that has a voice playing
// must stop it first, as close_entry does. The two marker words are global, not part of the area.
template <class M>
void msg_reset_step_words(M& ee, std::uint32_t area) {
    using msg_steps::fill16;
    using msg_steps::fill8;
    ee.write16(msgee::kMarkerDirection, 0);
    ee.write16(msgee::kMarkerPulse, 0);
    ee.write16(area + msgwa::kResult, 0);
    ee.write16(area + msgwa::kVoiceEntry, 0);
    ee.write16(area + msgwa::kVoiceState, 0);
    ee.write32(area + msgwa::kFlags, ee.read32(area + msgwa::kFlags) & ~(msgflag::kFocusRestore | msgflag::kFrameEnded));
    ee.write16(area + msgwa::kScrollState, 0);

    msg_steps::fill8(ee, area + msgwa::kDelayState, msgwa::kSlots);
    msg_steps::fill16(ee, area + msgwa::kDelayTime, msgwa::kSlots);
    msg_steps::fill16(ee, area + msgwa::kDelayLimit, msgwa::kSlots);
    msg_steps::fill8(ee, area + msgwa::kDelayGrow, msgwa::kSlots);
    ee.write8(area + msgwa::kGrowCounter, 0);
    ee.write16(area + msgwa::kSoundMark, 0);
    ee.write16(area + msgwa::kChoice, 0);
    ee.write16(area + msgwa::kWaitMode, static_cast<std::uint16_t>(msgwa::kDefaultWaitMode));

    // The cursor goes back to the top just for a menu whose visible byte is positive when read as
    // signed; 0 and values from 0x80 up leave it alone.
    const std::uint32_t menu = ee.read32(area + msgwa::kMenu);
    if (static_cast<std::int8_t>(ee.read8(menu + msg_steps::kMenuVisible)) > 0) ee.write8(menu + msg_steps::kMenuCursor, 0);

    ee.write32(area + msgwa::kFlags, ee.read32(area + msgwa::kFlags) & ~msgflag::kCameraRan);
    msg_steps::fill16(ee, area + msgwa::kAnimFrame, msgwa::kSlots);
    msg_steps::fill16(ee, area + msgwa::kAnimCount, msgwa::kSlots);
    msg_steps::fill16(ee, area + msgwa::kAnimTicks, msgwa::kSlots);
    msg_steps::fill8(ee, area + msgwa::kAnimCounter, msgwa::kSlots);
    msg_steps::fill16(ee, area + msgwa::kScrollOffset, msgwa::kSlots);
    msg_steps::fill16(ee, area + msgwa::kStepCleared, msgwa::kSlots);
    msg_steps::fill16(ee, area + msgwa::kWaitLimit, msgwa::kWaitSlots);
    msg_steps::fill16(ee, area + msgwa::kWaitState, msgwa::kWaitSlots);
    msg_steps::fill8(ee, area + msgwa::kWaitCounter, msgwa::kSlots);
    msg_steps::fill16(ee, area + msgwa::kFadeTimer, msgwa::kSlots);
    msg_steps::fill16(ee, area + msgwa::kFadeBase, msgwa::kSlots);
    msg_steps::fill16(ee, area + msgwa::kFadeOffset, msgwa::kSlots);
    msg_steps::fill16(ee, area + msgwa::kFadePeriod, msgwa::kSlots);
    msg_steps::fill8(ee, area + msgwa::kFadeCounter, msgwa::kSlots);
    msg_steps::fill16(ee, area + msgwa::kPanelState, msgwa::kPanels);
    msg_steps::fill16(ee, area + msgwa::kPanelSize, msgwa::kPanels);
    msg_steps::fill16(ee, area + msgwa::kMouthFrame, msgwa::kPanels);
    msg_steps::fill16(ee, area + msgwa::kMouthTime, msgwa::kPanels);
    ee.write16(area + msgwa::kPanelHold, 0);
    ee.write16(area + msgwa::kWaitTime, 0);

    // The step number moves on as part of the reset: step 2 becomes 3. choose_current overwrites
    // it with 0 afterwards when a new entry takes over.
    ee.write16(area + msgwa::kStep, ee.read16(area + msgwa::kStep) + 1u);
    ee.write32(area + msgwa::kFlags, ee.read32(area + msgwa::kFlags) & ~msgflag::kPanelActive);

    // A scene may have no text field; address 0 skips the fade reset.
    const std::uint32_t text = ee.read32(area + msgwa::kText);
    if (text != 0) ee.write16(text + msg_steps::kTextFadeProgress, 0);
}

// timers divides tick limits by this value, so the floor of 1 keeps a zero step from dividing by
// zero and a negative one from turning the limits negative.
template <class Host>
std::int32_t MsgPlayerT<Host>::frame_step_divisor() const {
    const std::int32_t s = frame_step();
    return s < 1 ? 1 : s;
}

// Asking for the entry that is already current changes nothing and lets it go on. A different one
// takes over when its priority is at least equal, so a tie goes to the newcomer: 5 replaces 5, 4
// does not.
template <class Host>
bool MsgPlayerT<Host>::choose_current(std::int16_t n) {
    const std::int16_t current = s16_at(msgwa::kCurrent);
    if (n != current) {
        const std::int16_t wanted = s16_at(msgwa::kPriority + 2u * static_cast<std::uint32_t>(n));
        // The no-entry test must come first, because the second test uses the current entry as an
        // index into the priority table.
        if (current == msgwa::kNoEntry ||
            wanted >= s16_at(msgwa::kPriority + 2u * static_cast<std::uint32_t>(current))) {
            // Close before writing step and entry: the reset inside raises the step number, so a 0
            // written earlier would end up as 1.
            close_entry();
            set16(msgwa::kStep, 0);
            set16(msgwa::kCurrent, n);
            if (u8_at(msgwa::kKind) == msgkind::kRadio) {
                step_label = "restore_focus";
                restore_focus();
            }
        }
    }
    // The count is compared with the requested n, even when a higher-priority entry has stayed
    // current. An n past the end therefore closes the current step too.
    if (n >= s16_at(msgwa::kEntryCount) || s16_at(msgwa::kCurrent) < 0) {
        close_entry();
        return false;
    }
    return true;
}

// The voice and the clock request are dealt with before the reset, which zeroes the voice entry
// and leaves the request byte alone.
template <class Host>
void MsgPlayerT<Host>::close_entry() {
    const std::int16_t voice = s16_at(msgwa::kVoiceEntry);
    if (voice != 0) host.voice_stream_stop(voice);
    // Requests 1, 2 and 3 stop, resume and start the mission clock, and are cleared so that they
    // act once. Request 4 is left standing here; finish_scene acts on it for a radio scene.
    switch (u8_at(msgwa::kClockRequest)) {
        case 2:
            clock_resume();
            set8(msgwa::kClockRequest, 0);
            break;
        case 1:
            clock_stop();
            set8(msgwa::kClockRequest, 0);
            break;
        case 3:
            clock_start();
            set8(msgwa::kClockRequest, 0);
            break;
        default:
            break;
    }
    msg_reset_step_words(host.ee, area);
}

// The step and result are cleared for any kind of scene; everything after the kind test is for
// radio scenes alone. A clock argument of 0 leaves the mission clock and the sound pause as they
// are.
template <class Host>
void MsgPlayerT<Host>::finish_scene(std::uint16_t clock, std::int16_t n) {
    set16(msgwa::kStep, 0);
    set16(msgwa::kResult, 0);
    clear_flag(msgflag::kOpened);
    set16(msgwa::kCurrent, msgwa::kNoEntry);
    if (u8_at(msgwa::kKind) != msgkind::kRadio) return;
    restore_focus();
    if (clock != 0) {
        // Request 4 starts the clock at the scene's end and swaps the HUD bits, clearing bit 23
        // and setting bit 22. The bits change even if clock_start finds the clock disabled or
        // already started.
        if (u8_at(msgwa::kClockRequest) == 4) {
            clock_start();
            const std::uint64_t hud = host.ee.read64(msgee::kHudFlags);
            host.ee.write64(msgee::kHudFlags, (hud & ~msg_steps::kHudClockStopBits) | msg_steps::kHudClockStartBits);
        } else {
            clock_resume();
        }
        // A radio entry of skip class 1 or 2 paused the sound while it played (a host without
        // radio entries answers -1).
        const std::int32_t radio = host.radio_message_kind(n + 1);
        if (radio == 1 || radio == 2) sound_pause_level(0);
    }
    // Cleared whether or not it was acted on, so that no request carries over into the next scene.
    set8(msgwa::kClockRequest, 0);
    const std::uint32_t window = host.ee.read32(msgee::kRadioWindow);
    if (window != 0) msg_steps::clear_prim_pool(host.ee, host.ee.read32(window + msg_steps::kRadioWindowPool));
    const std::uint32_t pool = host.ee.read32(msgee::kHudPrimPool);
    if (pool != 0) msg_steps::clear_prim_pool(host.ee, pool);
}

// Copies the level's stored byte rather than writing n itself, so what reaches the sound driver
// depends on the level table.
template <class Host>
void MsgPlayerT<Host>::sound_pause_level(std::int32_t n) {
    if (n != 0 && n != 1) return;
    host.ee.write8(msg_steps::kSoundPause, host.ee.read8(msg_steps::kSoundPauseLevels + 4 * static_cast<std::uint32_t>(n)));
}

template <class Host>
std::uint16_t MsgPlayerT<Host>::entry_count() {
    const std::uint32_t script = u32_at(msgwa::kScript);
    // The count is the low halfword of the word after the 15. With any other first word the stored
    // count is returned unchanged.
    if (host.ee.read32(script) == 15) set16(msgwa::kEntryCount, host.ee.read16(script + 4));
    return static_cast<std::uint16_t>(s16_at(msgwa::kEntryCount));
}

// The layout starts with a signed row count, a scaling switch and the address of its 20-byte rows.
// Row i belongs to sprite i: position at +0 and +2, colour cycling switch at +4, scales at +8 and
// +12, cycling amount and period at +16 and +17.
template <class Host>
void MsgPlayerT<Host>::faces(std::uint32_t set, std::uint32_t layout) {
    auto& ee = host.ee;
    const auto count = static_cast<std::int16_t>(ee.read16(layout));
    const bool scaled = ee.read16(layout + 2) != 0;
    const std::uint32_t rows = ee.read32(layout + 4);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t row = rows + 20u * static_cast<std::uint32_t>(i);
        const std::uint32_t sprite = ui_sprites::sprite_at(ee, set, i);
        auto x = static_cast<std::int32_t>(static_cast<std::int16_t>(ee.read16(row)));
        auto y = static_cast<std::int32_t>(static_cast<std::int16_t>(ee.read16(row + 2)));
        // A scaled layout ignores the row's scales: it sets the global-scale flag, uses 0.5 on
        // both axes and converts the position through the layout functions. Otherwise the row's
        // scales apply and the flag is removed, since an earlier scaled pass may have left it set.
        if (scaled) {
            if (sprite != 0) {
                ee.write16(sprite + kSpriteFlags, ee.read16(sprite + kSpriteFlags) | spriteflag::kGlobalScale);
                ee.write_float(sprite + kSpriteScaleX, 0.5f);
                ee.write_float(sprite + kSpriteScaleY, 0.5f);
            }
            x = f2i_sat(ui_sprites::layout_x(ee, static_cast<float>(x)));
            y = f2i_sat(ui_sprites::layout_y(ee, static_cast<float>(y)));
        } else if (sprite != 0) {
            ee.write_float(sprite + kSpriteScaleX, ee.read_float(row + 8));
            ee.write_float(sprite + kSpriteScaleY, ee.read_float(row + 12));
            ee.write16(sprite + kSpriteFlags, ee.read16(sprite + kSpriteFlags) & ~spriteflag::kGlobalScale);
        }
        host.sprite_move(set, i, x, y);

        if (static_cast<std::int16_t>(ee.read16(row + 4)) != 1) continue;
        const std::uint32_t period = ee.read8(row + 17);
        // Cycles once in period + 1 frames: a period of 3 acts on frame counts 0, 4, 8, and 0 acts
        // on every frame. The added 1 also keeps the divisor from being zero.
        if (ee.read32(kEeFrameCounter) % (period + 1) != 0) continue;
        std::uint8_t amount = ee.read8(row + 16);
        // The limit of 15 is written back into the row, so the layout table itself is corrected.
        if (amount > 15) {
            amount = 15;
            ee.write8(row + 16, amount);
        }
        // Finds the bank block for sprite i by adding the word at +12 of each block passed: i = 2
        // takes two hops from the head of the chain. Row order and chain order must therefore
        // match.
        std::uint32_t block = ee.read32(set + ui_sprites::kSetChain);
        for (std::int32_t k = 0; k < i; ++k) block += ee.read32(block + 12);
        ui_sprites::bank_clut_move(ee, block, 1, amount);
        ui_sprites::bank_clut_copy(ee, block, msgee::kClutScratch);
        // The copy is what the console handed to the set's colour copy, which no set here uses.
        ui_sprites::bank_clut_copy(ee, block, msg_steps::kClutCopy);
        if (sprite != 0) ui_sprites::sprite_rgba(ee, sprite, 128, 128, 128, 128);
    }
}

// The byte 255 left at the end marks a forgotten focus. It still reaches the host as true, being
// nonzero, but its top bit keeps it from being written to the HUD flag byte on a later call.
template <class Host>
void MsgPlayerT<Host>::restore_focus() {
    // The saved focus goes back to the mission when one is saved; it is forgotten in any case.
    const std::uint8_t saved = host.ee.read8(world_ee::kFocusByte);
    if (host.focus_restore(saved != 0)) {
        if ((saved & 0x80) == 0) host.ee.write8(msg_steps::kHudFocusFlags, saved);
        host.event_sequence_clear();
    }
    host.ee.write16(world_ee::kFocusA, 0xFFFF);
    host.ee.write16(world_ee::kFocusB, 0xFFFF);
    host.ee.write16(world_ee::kFocusC, 0xFFFF);
    host.ee.write8(world_ee::kFocusByte, 255);
}

template <class Host>
bool MsgPlayerT<Host>::advance_pressed() {
    return host.skip_pressed();
}

// Sets just the stopped byte and leaves running and started as they are, which lets clock_resume
// undo it.
template <class Host>
void MsgPlayerT<Host>::clock_stop() {
    auto& ee = host.ee;
    if (ee.read8(msgee::kClockEnabled) != 0 && ee.read8(msgee::kClockRunning) != 0 &&
        ee.read8(msgee::kClockStarted) != 0)
        ee.write8(msgee::kClockStopped, 1);
}

template <class Host>
void MsgPlayerT<Host>::clock_resume() {
    auto& ee = host.ee;
    if (ee.read8(msgee::kClockEnabled) != 0 && ee.read8(msgee::kClockStarted) != 0 &&
        ee.read8(msgee::kClockStopped) != 0)
        ee.write8(msgee::kClockStopped, 0);
}

// Works once: with the started byte set, a further call returns without reloading the frame count.
template <class Host>
void MsgPlayerT<Host>::clock_start() {
    auto& ee = host.ee;
    if (ee.read8(msgee::kClockEnabled) == 0 || ee.read8(msgee::kClockStarted) != 0) return;
    ee.write8(msgee::kClockStarted, 1);
    const auto limit = static_cast<std::int32_t>(ee.read32(msgee::kClockLimit));
    // Hundredths of a second become frames at 60 per second. Dividing first drops any part of a
    // second: 9050 gives 90, then 5400 frames.
    ee.write32(msgee::kClockFrames, static_cast<std::uint32_t>(limit / 100 * 60));
    ee.write8(msgee::kClockStopped, 0);
    ee.write8(msgee::kClockRunning, 1);
}

// Elapsed times grow by the frame step itself. The counters of animation, wait and fade instead
// rise by 1 per call and are compared with their limit divided by the step.
template <class Host>
void MsgPlayerT<Host>::timers() {
    const std::int32_t s = frame_step();
    const std::int32_t d = frame_step_divisor();
    // The masks keep the step's low bits, so a negative step still subtracts once the sum is cut
    // back to the field's width.
    const auto s16v = static_cast<std::uint32_t>(s) & 0xFFFF;
    const auto s8v = static_cast<std::uint32_t>(s) & 0xFF;
    const auto at16 = [](std::uint32_t base, std::uint32_t i) { return base + 2 * i; };

    for (std::uint32_t i = 0; i < msgwa::kSlots; ++i) {
        // State 1 counts the delay and state 2 grows. The limit must be exceeded, not just met:
        // limit 10 with step 2 passes at 12, on the sixth call. Growth starts on the call after
        // that.
        const std::uint8_t state = u8_at(msgwa::kDelayState + i);
        if (state == 1) {
            const auto time = static_cast<std::int16_t>(static_cast<std::uint32_t>(s16_at(at16(msgwa::kDelayTime, i))) + s16v);
            set16(at16(msgwa::kDelayTime, i), time);
            if (s16_at(at16(msgwa::kDelayLimit, i)) < time) set8(msgwa::kDelayState + i, 2);
        } else if (state == 2) {
            const std::uint8_t grow = u8_at(msgwa::kDelayGrow + i);
            // Growth stops at the first value of 20 or more, which may overshoot: with step 3, 18
            // becomes 21 and stays there.
            if (grow < 20) set8(msgwa::kDelayGrow + i, grow + s8v);
        }
    }
    if (s16_at(msgwa::kWaitMode) > 0)
        set16(msgwa::kWaitTime, static_cast<std::int32_t>(static_cast<std::uint32_t>(s16_at(msgwa::kWaitTime)) + s16v));
    const std::uint8_t grow = u8_at(msgwa::kGrowCounter);
    // Unlike the slots' own growth, this counter is pulled back to 20 on the call after an
    // overshoot: 18, 21, 20 with step 3.
    set8(msgwa::kGrowCounter, grow >= 20 ? 20u : grow + s8v);

    for (std::uint32_t i = 0; i < msgwa::kSlots; ++i) {
        const std::int16_t count = s16_at(at16(msgwa::kAnimCount, i));
        // A frame count of 0 marks a slot without an animation.
        if (count == 0) continue;
        const std::uint8_t counter = u8_at(msgwa::kAnimCounter + i);
        // With 10 ticks and a step of 2 the limit is 5. The counter climbs from 0 to 6 over six
        // calls, and the seventh moves to the next frame.
        if (s16_at(at16(msgwa::kAnimTicks, i)) / d < counter) {
            const std::int32_t next = s16_at(at16(msgwa::kAnimFrame, i)) + 1;
            // Wraps after the last frame: with a count of 4, frame 3 is followed by 0.
            set16(at16(msgwa::kAnimFrame, i), next > count - 1 ? 0 : next);
            set8(msgwa::kAnimCounter + i, 0);
        } else {
            set8(msgwa::kAnimCounter + i, counter + 1u);
        }
    }
    for (std::uint32_t i = 0; i < msgwa::kSlots; ++i) {
        if (s16_at(at16(msgwa::kWaitState, i)) != 1) continue;
        std::uint32_t c = u8_at(msgwa::kWaitCounter + i);
        // The step reset leaves the counter at 0, but counting starts from 1. With limit 30 and
        // step 2 the wait turns to state 2 (over) on the sixteenth call, when 15 is less than 16.
        if (c < 1) c = 1;
        if (s16_at(at16(msgwa::kWaitLimit, i)) / d < static_cast<std::int32_t>(c)) {
            set16(at16(msgwa::kWaitState, i), 2);
            set8(msgwa::kWaitCounter + i, 1);
        } else {
            set8(msgwa::kWaitCounter + i, c + 1);
        }
    }
    for (std::uint32_t i = 0; i < msgwa::kSlots; ++i) {
        if (s16_at(at16(msgwa::kFadeTimer, i)) != 1) continue;
        std::int32_t c = static_cast<std::int8_t>(u8_at(msgwa::kFadeCounter + i));
        // The counter is read as signed here. When the period runs out the timer goes to 0, which
        // ends the counting, and the shared store below leaves the counter at 1.
        if (s16_at(at16(msgwa::kFadePeriod, i)) / d < c) {
            set16(at16(msgwa::kFadeTimer, i), 0);
            c = 0;
        }
        set8(msgwa::kFadeCounter + i, static_cast<std::uint32_t>(c + 1));
    }
}

}  // namespace mr
