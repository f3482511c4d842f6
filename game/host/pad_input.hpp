#pragma once
// The tick's pad: the PS2 report built from the first connected XInput pad and, while the game
// window is the foreground window, from the keyboard; and the pad's two motors driven from the
// game's vibration requests. The rules are here; the system's pads, keys and window are behind
// `PadDevices` (win/pad_input_win.hpp is the XInput one), so tests inject pad states and see the
// vibration sent.

#include "game/host/app_state.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/sound_request.hpp"

#include <cstdint>
#include <vector>

namespace mr {

// One XInput pad's state (the fields of XINPUT_GAMEPAD).
struct PadState {
    std::uint16_t buttons = 0;
    std::uint8_t left_trigger = 0;
    std::uint8_t right_trigger = 0;
    std::int16_t thumb_lx = 0;
    std::int16_t thumb_ly = 0;
    std::int16_t thumb_rx = 0;
    std::int16_t thumb_ry = 0;
};

// What the pad code asks of the system.
class PadDevices {
public:
    virtual ~PadDevices() = default;
    // The state of the pad at an XInput user index 0..3; false when none is connected there.
    virtual bool pad_state(int user_index, PadState& state) = 0;
    // Sets the pad's low-frequency (left) and high-frequency (right) motor speeds.
    virtual void set_vibration(int user_index, std::uint16_t left, std::uint16_t right) = 0;
    // Whether the game window is the foreground window (the keyboard counts only then).
    virtual bool window_in_foreground() = 0;
    // Whether the key of a virtual-key code is down.
    virtual bool key_down(int virtual_key) = 0;
};

// XInput stick axes (signed 16-bit, y growing upwards) to the console's stick bytes: the x byte in
// the low byte, the y byte (growing downwards) in the high byte. The round range of the stick is
// stretched onto the console's square one, so a full diagonal reaches a corner.
std::uint16_t stick_to_pad_axis(std::int16_t x, std::int16_t y);

// The PS2 button a key of the keyboard's table stands for (a virtual-key code); 0 for a key that
// is no button (the sticks' keys included).
std::uint16_t key_pad_button(int virtual_key);

// The report of this tick; also sets `xinput_pad`, `pad_buttons` and `pad_sticks` of the state.
PadReport read_pad_report(AppState& app, PadDevices& devices);

// Sets the motors of the pad read this tick (`xinput_pad`), once per change; a pad that is no longer
// the one read is stopped first. Nothing is sent without a pad.
void set_pad_rumble(AppState& app, PadDevices& devices, std::uint16_t left, std::uint16_t right);
// Stops the motors of the pad read this tick when one is running (pause and exit).
void stop_pad_rumble(AppState& app, PadDevices& devices);
// The tick's vibration: `set_pad_rumble` for every pad-motor request (kind 10) in list order, the
// large motor's level 0..255 as level x 257, the small motor's switch as 0xFFFF or 0.
void apply_pad_vibration(AppState& app, PadDevices& devices, const std::vector<SoundRequest>& requests);

}  // namespace mr
