#pragma once
// The message-scene player: plays a scene loaded into a MsgWorkArea (msg_work_area.hpp,
// msg_scene.hpp) one frame at a time. One player serves both memories: the front end's
// (`MsgPlayer`, over the BootImage's EE RAM) and a running mission's (`MsgPlayerSim`,
// game/mission/hud/msg_player_sim.hpp, over SimMemory). The steps are written once, in the
// msg_*_steps.hpp files; the differences between the two (where the frame step comes from, how the
// skip action is tested, the radio entries' sound pause, the camera and focus services, the window
// box, voices and reports) are the Host's members, listed at `FeMsgHost`.
//
// Every frame the caller names the entry it wants shown; the player lets it replace the current
// entry by priority, runs the current step of the current entry up to its end-of-frame instruction
// (the instructions are immediate-mode: a text shows its sprite in every frame in which it runs),
// turns the step's result word into a step change, the end of the scene or a choice, and advances
// the scene's timers.
//
// A MsgPlayer is built on the stack for one call and owns nothing; all state lives in the work
// area in EE memory. Any EE fault inside a frame leaves `entry` as std::out_of_range with
// "msg frame (db " + the area's address in decimal + ", stage " + the step label + "): " ahead.

#include "game/frontend/front_end.hpp"
#include "game/frontend/msg_work_area.hpp"
#include "game/machine/pad_work_area.hpp"

#include <cstdint>
#include <string>

namespace mr {

// EE words of the message scenes outside the work area.
namespace msgee {
inline constexpr std::uint32_t kPadFourth = 0x266312;       // u16
inline constexpr std::uint32_t kMsgPadHeld = 0x3A8820;      // u16: the message pad copy
inline constexpr std::uint32_t kMsgPadPressed = 0x3A8822;   // u16
inline constexpr std::uint32_t kMsgPadRepeat = 0x3A8824;    // u16
inline constexpr std::uint32_t kMsgPadFourth = 0x3A8826;    // u16
inline constexpr std::uint32_t kSortiePilot = 0x316CDB;     // u8 per sortie slot 0..2
inline constexpr std::uint32_t kSortiePresent = 0x31360B;   // u8 at + 3 x slot: the slot has a pilot
inline constexpr std::uint32_t kCurrentSlot = 0x3A862C;     // s16
inline constexpr std::uint32_t kHudFlags = 0x313608;        // u64
inline constexpr std::uint32_t kFacePanelSets = 0x3A8D80;   // u32: three SpriteSets (parts, faces A, faces B)
inline constexpr std::uint32_t kFaceLayout = 0x3A8D84;      // u32: their layout table
inline constexpr std::uint32_t kTipsOpen = 0x3A8D88;        // u8, set when a tips scene is loaded
inline constexpr std::uint32_t kPageSoundMuted = 0x3A8D89;  // u8: the panel played the decide sound
inline constexpr std::uint32_t kSceneOpen = 0x3A8D8A;       // u8: a scene is open
inline constexpr std::uint32_t kMarkerDirection = 0x3A8EEC;  // s16: prompt marker pulse direction
inline constexpr std::uint32_t kMarkerPulse = 0x3A8EEE;     // s16: prompt marker pulse counter
inline constexpr std::uint32_t kMarkerBuilt = 0x3A8EF0;     // u8
inline constexpr std::uint32_t kMarkerList = 0x3A8EF4;      // u32: one-element MenuList array
inline constexpr std::uint32_t kMarkerSet = 0x3A8EF8;       // u32: prompt-marker SpriteSet
inline constexpr std::uint32_t kMarkerChain = 0x3A8EFC;     // u32: its bank chain
inline constexpr std::uint32_t kRadioScene = 0x3A8BA0;      // u32: the radio scene's MsgWorkArea
inline constexpr std::uint32_t kRadioWindow = 0x3A8BB4;     // u32: the radio window (pool at +24)
inline constexpr std::uint32_t kHudPrimPool = 0x3A8BAC;     // u32: the HUD PrimPacket pool
inline constexpr std::uint32_t kClutScratch = 0x1EE47D0;  // 16 words: where a cycled CLUT is also written
inline constexpr std::uint32_t kGrowTable = 0x342588;       // {f32 x, f32 y} rows of the grow-in
inline constexpr std::uint32_t kCameraBlend = 0x3109A8;     // f32: the mission camera's blend weight
// The mission clock.
inline constexpr std::uint32_t kClockFrames = 0x340BF8;   // s32
inline constexpr std::uint32_t kClockRunning = 0x340C04;  // u8
inline constexpr std::uint32_t kClockEnabled = 0x340C05;  // u8
inline constexpr std::uint32_t kClockStarted = 0x340C06;  // u8
inline constexpr std::uint32_t kClockStopped = 0x340C07;  // u8
inline constexpr std::uint32_t kClockLimit = 0x3A8BA8;    // s32, 1/100 s
// The action binding that advances a message; a mission's steering reads the same binding as
// its toggle action.
inline constexpr std::uint32_t kAdvanceMode = 0x313D34;      // u16 modifier mode
inline constexpr std::uint32_t kHudHideByte = 0x3A885E;  // u8: the HUD flag byte (a restored focus sets it)
inline constexpr std::uint32_t kAdvanceMask = 0x313DCC;      // u16 button mask
inline constexpr std::uint32_t kAdvanceModifierA = 0x313DEC;  // u16
inline constexpr std::uint32_t kAdvanceModifierB = 0x313DEE;  // u16
}  // namespace msgee

// Interface sounds the scenes use.
namespace msgsound {
inline constexpr std::int32_t kDecide = 87;
inline constexpr std::int32_t kPanel = 25;
}  // namespace msgsound

template <class Host>
class MsgPlayerT {
public:
    MsgPlayerT(Host host, std::uint32_t area) : host(host), area(area) {}

    Host host;
    std::uint32_t area = 0;             // EE address of the scene's MsgWorkArea
    const char* step_label = "entry";   // the step or instruction running; only for the error text

    // ---- The frame (msg_player.cpp, msg_player_frame.cpp)
    // One frame, rethrowing an EE fault with the scene's address and the step label.
    std::int32_t entry(std::int16_t n, std::uint16_t clock);
    // One frame: 1 while the scene goes on; low four bits 0 when it ended, the choice in bits 8 up.
    std::int32_t frame(std::int16_t n, std::uint16_t clock);
    // The first part of the run step: lets entry n replace the current one by priority. False when
    // there is nothing to run (n past the count or no current entry); the step has then been closed
    // and the run step returns 0.
    bool choose_current(std::int16_t n);
    // Ends the current step: every step change goes through here.
    void close_entry();
    // Ends the scene; n is the entry that ends (its radio skip class restores the sound pause).
    void finish_scene(std::uint16_t clock, std::int16_t n = msgwa::kNoEntry);
    // 1 when the current step's code reaches its end-of-frame instruction, 3 when the step slot
    // holds the stop code, 0 otherwise.
    std::int32_t scan_entry(std::int16_t n);
    // Refreshes `entry_count` from the database header when it starts with 15; returns it.
    std::uint16_t entry_count();
    // Places the face panel sprites of the set by its layout table.
    void faces(std::uint32_t set, std::uint32_t layout);
    void restore_focus();
    bool advance_pressed();
    void clock_stop();
    void clock_resume();
    void clock_start();
    // The timers of step 6 of a frame.
    void timers();

    // ---- The run step and the drawing instructions (msg_script.hpp)
    std::int32_t run(std::int16_t n);
    // The entry's step table: the entry's start past its prefix instructions.
    std::uint32_t step_table(std::int16_t n);
    void op_text(std::uint32_t op);             // 1
    void op_anim(std::uint32_t op);             // 2
    void op_frame_entry(std::uint32_t op);      // 3
    void op_clut(std::uint32_t op);             // 4
    void op_tracks(std::uint32_t op);           // 6
    void op_text_line(std::uint32_t op);        // 7
    void op_scroll_text(std::uint32_t op);      // 8
    void op_choice(std::uint32_t op);           // 10
    void op_wait_mode(std::uint32_t op);        // 11
    void op_sound(std::uint32_t op);            // 16
    void op_fade(std::uint32_t op);             // 17
    void op_delayed_sprite(std::uint32_t op);   // 25
    void op_colour_reset(std::uint32_t op);     // 26
    void op_mission_clock(std::uint32_t op);    // 29
    void op_focus(std::uint32_t op);            // 31: restores the saved camera focus
    std::uint32_t object_set(std::int32_t object);
    std::uint16_t frame_sprite(std::int32_t row);
    void show_sprite(std::uint32_t set, std::int32_t sprite, std::int32_t x, std::int32_t y);
    void sprite_scale(std::uint32_t set, std::int32_t sprite, float x_scale, std::uint32_t y_scale_word);
    void cycle_clut(std::uint32_t block, std::int32_t position, std::int32_t source);
    void text_line_fade(std::uint32_t field, std::int32_t outgoing, std::int32_t incoming, std::int32_t x,
                        std::int32_t y, std::int32_t rate);
    void place_sprite(std::uint32_t sprite, std::int32_t x, std::int32_t y);

    // ---- Speaker panels, voices and waits
    void op_panel(std::uint32_t op);        // 5
    void op_voice(std::uint32_t op);        // 9
    void op_wait(std::uint32_t op);         // 18
    void op_camera(std::uint32_t op);       // 19
    void op_voice_pilot(std::uint32_t op);  // 21
    void op_voice_squad(std::uint32_t op);  // 30
    // Starts voice v once gate g is open.
    void voice_start(std::int32_t voice, std::int32_t gate);
    bool camera_done();
    void layout_move(std::uint32_t set, std::uint32_t layout, std::int32_t sprite, std::int32_t dx,
                     std::int32_t dy);
    void sprite_flags_set(std::uint32_t set, std::int32_t sprite, std::uint16_t bits);
    void sprite_flags_clear(std::uint32_t set, std::int32_t sprite, std::uint16_t bits);
    // The name plate number of a plate code (0 for a code without a plate).
    static std::int32_t plate_number(std::int32_t code);

    // ---- Work-area access: the area's field at an offset of msgwa.
    std::uint8_t u8_at(std::uint32_t offset) const { return host.ee.read8(area + offset); }
    std::int16_t s16_at(std::uint32_t offset) const {
        return static_cast<std::int16_t>(host.ee.read16(area + offset));
    }
    std::uint32_t u32_at(std::uint32_t offset) const { return host.ee.read32(area + offset); }
    void set8(std::uint32_t offset, std::uint32_t value) const { host.ee.write8(area + offset, value); }
    void set16(std::uint32_t offset, std::int32_t value) const {
        host.ee.write16(area + offset, static_cast<std::uint32_t>(value));
    }
    void set32(std::uint32_t offset, std::uint32_t value) const { host.ee.write32(area + offset, value); }
    bool has_flag(std::uint32_t bits) const { return (u32_at(msgwa::kFlags) & bits) != 0; }
    void set_flag(std::uint32_t bits) const { set32(msgwa::kFlags, u32_at(msgwa::kFlags) | bits); }
    void clear_flag(std::uint32_t bits) const { set32(msgwa::kFlags, u32_at(msgwa::kFlags) & ~bits); }
    // The frame step as it is (addends and comparisons use it so).
    std::int32_t frame_step() const { return host.frame_step(); }
    // The frame step as a divisor: a step below 1 counts as 1.
    std::int32_t frame_step_divisor() const;
    // Sets the sound-pause byte that the sound driver reads from level n (0: after a radio entry,
    // 1: while one plays); other n do nothing.
    void sound_pause_level(std::int32_t n);
};

// The front end's side of the player: the FrontEnd's own services over the BootImage's EE RAM.
// The frame step is the EE word; the skip action is latched and tested here; there is no radio
// sound pause, no focus to restore and no camera (the camera instruction leaves notes); the window
// box is the front end's; voices are the Game's streams; unported instructions are noted once.
struct FeMsgHost : FrontEnd {
    FeMsgHost(FrontEnd fe) : FrontEnd(fe) {}  // NOLINT(google-explicit-constructor): MsgPlayer(fe, area)

    std::int32_t frame_step() const { return static_cast<std::int32_t>(ee.read32(kEeFrameStep)); }
    bool skip_pressed() const;
    std::int32_t radio_message_kind(std::int32_t) const { return -1; }
    bool focus_restore(bool) const { return false; }
    void event_sequence_clear() const {}
    std::int32_t group_current_member(std::int32_t group) const;
    void camera_shot(float, std::int32_t, std::int32_t, const std::uint32_t (&)[4]) const;
    void window_box(std::uint32_t object) const { update_front_camera(object); }
    void not_ported(const std::string& text) const;
    void voice_stream_start(std::int32_t entry) const;
    std::int32_t voice_stream_status(std::int32_t entry) const;
    void voice_stream_stop(std::int32_t entry) const { stream_stop(entry); }
    void prompt_marker(std::int32_t x, std::int32_t y) const { draw_prompt_marker(0, x, y); }
    void sound(std::int32_t id) const { sound_play(id); }
};

using MsgPlayer = MsgPlayerT<FeMsgHost>;

// One frame of the scene at `area`: 0 and nothing done for area 0, else MsgPlayer::entry.
std::int32_t msg_scene_run(FrontEnd host, std::uint32_t area, std::int16_t n, std::uint16_t clock);

// The step reset that every step change does (MsgPlayer::close_entry's steps 3 to 9 with the
// clock request byte left as it is): shared by the player and the loader.
template <class M>
void msg_reset_step_words(M& ee, std::uint32_t area);
void msg_reset_step_words(EeView ee, std::uint32_t area);

}  // namespace mr
