// XInput and the keyboard behind the pad code.
#include "game/host/win/pad_input_win.hpp"

#include <xinput.h>

namespace mr {

namespace {

using GetStateFn = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);
using SetStateFn = DWORD(WINAPI*)(DWORD, XINPUT_VIBRATION*);

// A pointer stays null when no library loads or the function is not exported, so each one must be
// tested before it is called.
struct XInputApi {
    GetStateFn get_state = nullptr;
    SetStateFn set_state = nullptr;
};

// Loaded once; the library stays loaded for the life of the process.
const XInputApi& xinput() {
    static const XInputApi api = [] {
        XInputApi a;
        HMODULE module = LoadLibraryW(L"xinput1_4.dll");
        if (module == nullptr) module = LoadLibraryW(L"xinput9_1_0.dll");
        if (module != nullptr) {
            a.get_state = reinterpret_cast<GetStateFn>(
                reinterpret_cast<void*>(GetProcAddress(module, "XInputGetState")));
            a.set_state = reinterpret_cast<SetStateFn>(
                reinterpret_cast<void*>(GetProcAddress(module, "XInputSetState")));
        }
        return a;
    }();
    return api;
}

}  // namespace

// Returns false, leaving `state` untouched, when XInput is missing or the slot has no pad. XInput
// numbers its pads 0 to 3.
bool XInputPadDevices::pad_state(int user_index, PadState& state) {
    const XInputApi& api = xinput();
    if (api.get_state == nullptr) return false;
    XINPUT_STATE s{};
    if (api.get_state(static_cast<DWORD>(user_index), &s) != ERROR_SUCCESS) return false;
    // Values are passed on raw: triggers run from 0 to 255 and sticks from -32768 to 32767, with
    // no dead zone removed here.
    state.buttons = s.Gamepad.wButtons;
    state.left_trigger = s.Gamepad.bLeftTrigger;
    state.right_trigger = s.Gamepad.bRightTrigger;
    state.thumb_lx = s.Gamepad.sThumbLX;
    state.thumb_ly = s.Gamepad.sThumbLY;
    state.thumb_rx = s.Gamepad.sThumbRX;
    state.thumb_ry = s.Gamepad.sThumbRY;
    return true;
}

// Speeds run from 0, which stops a motor, to 65535. The result is ignored, so a pad that was
// unplugged goes unnoticed here.
void XInputPadDevices::set_vibration(int user_index, std::uint16_t left, std::uint16_t right) {
    const XInputApi& api = xinput();
    if (api.set_state == nullptr) return;
    XINPUT_VIBRATION v{left, right};
    api.set_state(static_cast<DWORD>(user_index), &v);
}

bool XInputPadDevices::window_in_foreground() {
    // The null test matters: GetForegroundWindow can itself return null, which would otherwise
    // equal an unset window.
    return window_ != nullptr && GetForegroundWindow() == window_;
}

// The top bit means the key is down at this moment; the other bits are masked off. The state is
// read whichever window has the focus, so focus is a separate question for window_in_foreground.
bool XInputPadDevices::key_down(int virtual_key) { return (GetAsyncKeyState(virtual_key) & 0x8000) != 0; }

}  // namespace mr
