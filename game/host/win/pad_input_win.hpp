#pragma once
// The system's pads, keys and window for the pad code: XInput (loaded at first use from
// xinput1_4.dll, else xinput9_1_0.dll; without either every pad reads as absent) and the keyboard's
// asynchronous key states.

#include "game/host/pad_input.hpp"

#include <windows.h>

namespace mr {

class XInputPadDevices final : public PadDevices {
public:
    // The keyboard counts while `window` is the foreground window; with no window it never does.
    explicit XInputPadDevices(HWND window = nullptr) : window_(window) {}

    void set_window(HWND window) { window_ = window; }

    bool pad_state(int user_index, PadState& state) override;
    void set_vibration(int user_index, std::uint16_t left, std::uint16_t right) override;
    bool window_in_foreground() override;
    bool key_down(int virtual_key) override;

private:
    HWND window_;
};

}  // namespace mr
