#pragma once
// InputSystems: the per-call view of the mission's input and camera, built on the stack from a
// Simulation (its World, the read-only starting image, a fresh SimMemory and the frame step). It
// owns nothing: the pads' work areas, the game input words and the camera record all live in EE.
//
// What a reader must not miss: the game input words are latched from pad 0's SECOND work area
// (0x266308) once per tick, and only in mission mode 5 while no story scene holds the focus; in
// every other case they read zero. The script-set restrictions (mask, axis locks, stick chord) are
// applied after the latch, every tick.

#include "game/frontend/msg_player.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/sim_memory.hpp"

#include <cstdint>

namespace mr {

class Simulation;

namespace input_ee {
// Game input words (0x3A8820..0x3A884B). The four button words are the message player's pad copy.
using msgee::kMsgPadFourth;   // u16 double-pressed buttons
using msgee::kMsgPadHeld;     // u16 held buttons
using msgee::kMsgPadPressed;  // u16 pressed buttons
using msgee::kMsgPadRepeat;   // u16 repeat buttons
inline constexpr std::uint32_t kZeroWordA = 0x3A8828;         // u16, 0 on every latch
inline constexpr std::uint32_t kZeroWordB = 0x3A882A;         // u16, 0 on every latch
inline constexpr std::uint32_t kRawSticks = 0x3A882C;         // u8 x4: first x, y, second x, y
inline constexpr std::uint32_t kFirstStickX = 0x3A8830;       // f32
inline constexpr std::uint32_t kFirstStickY = 0x3A8834;       // f32
inline constexpr std::uint32_t kSecondStickX = 0x3A8838;      // f32
inline constexpr std::uint32_t kSecondStickY = 0x3A883C;      // f32
inline constexpr std::uint32_t kFirstNewDirection = 0x3A8840;   // s16
inline constexpr std::uint32_t kSecondNewDirection = 0x3A8842;  // s16
inline constexpr std::uint32_t kSecondStickLocks = 0x3A8844;  // u16 axis lock bits
inline constexpr std::uint32_t kFirstStickLocks = 0x3A8846;   // u16
inline constexpr std::uint32_t kStickChord = 0x3A8848;        // u16: sticks count only while all held
inline constexpr std::uint32_t kButtonMask = 0x3A884A;        // u16: the button words keep only these
// Axis lock bits.
inline constexpr std::uint16_t kLockNegativeX = 1;
inline constexpr std::uint16_t kLockPositiveX = 2;
inline constexpr std::uint16_t kLockNegativeY = 4;
inline constexpr std::uint16_t kLockPositiveY = 8;

// Pad status words from flow_ee::kPad0Status, 8 bytes per pad: the u32 at +0 is 0 absent, 2 digital,
// 3 analog; the u32 at +4 is written 0.
inline constexpr std::uint32_t kPadStatusStride = 8;
inline constexpr std::uint32_t kPadStatusSecond = 4;
// Non-zero when the console driver would read its alternate report buffer.
inline constexpr std::uint32_t kAlternateReport = 0x3A9219;  // u8

// Action bindings: the u16 at the binding is its modifier mode, the u16 152 bytes on its mask.
inline constexpr std::uint32_t kBindingMaskOffset = 152;
// The two modifier actions; the command help window reads the same bindings as its page 1 and
// page 2 actions.
inline constexpr std::uint32_t kModifier1Action = 0x313D54;
inline constexpr std::uint32_t kModifier2Action = 0x313D56;
using msgee::kAdvanceModifierA;  // u16, modifier 1's mask (0x313DEC)
using msgee::kAdvanceModifierB;  // u16, modifier 2's mask (0x313DEE)
inline constexpr std::uint32_t kHudToggleActions = 0x313D4A;  // three bindings, + 2k toggles bit 12 + k
inline constexpr std::uint32_t kHudAllAction = 0x313D50;
inline constexpr std::uint32_t kPauseButtons = 0x313DAE;  // u16
// The squad switch's actions (pressed): next and previous squad, two bindings each; the member
// views (held).
inline constexpr std::uint32_t kNextSquad[] = {0x313D2C, 0x313D1E};
inline constexpr std::uint32_t kPreviousSquad[] = {0x313D2E, 0x313D20};
inline constexpr std::uint32_t kViewMember2 = 0x313D22;
inline constexpr std::uint32_t kViewMember3 = 0x313D24;
// Option word bits of the input.
inline constexpr std::uint32_t kOptionSwapSticks = 1u << 18;
inline constexpr std::uint32_t kOptionKeepSecondY = 1u << 19;
inline constexpr std::uint32_t kOptionHudBits = 7u << 12;
}  // namespace input_ee

struct InputSystems {
    explicit InputSystems(Simulation& sim);

    Simulation* sim;
    World* world;
    const EeRam* ram;
    SimMemory mem;
    std::int32_t frame_step;  // the World's frame step (60 Hz fields per tick)

    // Pads: both pads' reports into both sets of work areas and the status words.
    void write_pad_work_areas();
    void process_pad_report(std::uint32_t area, const PadReport& report);

    // Game input words.
    void update_game_input();
    void latch_input();
    void clear_input();
    void lock_stick_axes(std::uint16_t locks, std::uint32_t x_address, std::uint32_t y_address);

    // The per-tick training step (training script), run by the input stage before the camera modes.
    void training_step();

    // Camera modes (camera/camera_modes.cpp): the per-tick dispatch, the switch of mode (a cut or a
    // blend from unit `unit`, with the mode's defaults), the wait of modes 9 and 10, and the bodies
    // of the height and pitch setters.
    void camera_modes();
    void set_camera_mode(std::int32_t mode, std::int32_t cut, std::int32_t unit, float factor);
    void wait_camera_step(std::int32_t mode);
    void set_camera_height(float x, std::int32_t point);
    void set_camera_pitch(float x, bool flash);
    // Starts the full-screen flash (black, alpha 128) held for `hold` frames.
    void start_flash(std::int16_t hold);
    // The focused unit without the camera flag (bit 15 of the focus word).
    std::int32_t focus() const { return world->focused_unit & 0x7FFF; }

    // The player's camera modes 2 to 5 (camera/player_camera.cpp): the stick camera of mode 2, the
    // leader camera of modes 3 and 4, the tactical camera of mode 5; each applies the stance that
    // the squad command menu chose.
    void stick_camera(float x, float y);
    void leader_camera(std::int32_t mode, float x, float y);
    void tactical_camera();
    void apply_menu_stance();
    // The float at `offset` of the unit's type parameter block, from the read-only image.
    float unit_type_float(std::int32_t unit, std::uint32_t offset) const;

    // Squad selection and member view (input/squad_focus.cpp).
    bool select_squad(std::int32_t group);
    bool focus_group_step(std::int32_t step, std::int32_t first, std::int32_t last, bool wrap);
    bool squad_switch_step();
    void member_view(std::int32_t base, std::int32_t slot);
    std::int32_t squad_leader_slot(std::int32_t group);
    // Selects squad g and focuses its first usable member; false (and g marked empty) when none is.
    bool choose_squad_member(std::int32_t group);

    // The focused unit's controls and steering in mode 2 (camera/steering.cpp).
    void unit_controls();
    void steer_focused_unit();
    void command_near_unit(float dx, float dz, float heading, std::int16_t kind);
};

// Whether the action whose binding halfword lies at `binding` is asked for by the pad word at
// `pad_word` (one of the four game input button words), under the modifier rules.
bool pad_action_test(SimMemory& mem, std::uint32_t pad_word, std::uint32_t binding);

// Simulation-level entries of the latch and of the clear, for the UI script player and the
// training script.
void latch_game_input(Simulation& sim);
void clear_game_input(Simulation& sim);

}  // namespace mr
