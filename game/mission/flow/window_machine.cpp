// The in-mission window machine: one state byte in EE drives the pause menu, the radio windows,
// the banners and the retry prompt. States 2, 6, 11, 14, 17 and 18 hold the tick; while one of
// them is open the mission sound is paused and a dark veil lies over the scene. A window that
// closes in a step runs its closing (states 3 and 10) in that same step.
#include "game/audio/ee_sound.hpp"
#include "game/frontend/campaign.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"

#include <algorithm>

namespace mr {

namespace {

using namespace flow_ee;

// Advances the window state by one step per call, then lays a veil over the scene if the resulting
// state calls for it. WindowStep::run switches on the state read at entry, so a state written
// there is acted on in the next call, except that close() runs the closing at once. The pause menu
// goes 1, 2; a radio message goes 4, 5 and then 6, 7 or 8; banners go 12, 13, 14 or 15, 16, 17,
// 18. Closing passes through 3 and 10 to 0, or to 7 when a radio message waits.
constexpr std::uint32_t kPauseResume = 160;  // sound driver command: argument 0 pauses, 128 resumes
constexpr std::int32_t kSoundPause = 90;
constexpr std::int32_t kSoundRadio = 30;
constexpr std::uint8_t kVeilAlphaRadio = 16;
constexpr std::uint8_t kVeilAlphaMenu = 56;

struct WindowStep {
    UiSystems& ui;
    SimMemory& mem;

    std::uint8_t state() { return mem.read8(kWindowState); }
    void capture_mark() {
        mem.write32(kCaptureRequest, mem.read32(kCaptureValue));
        mem.write8(kCaptureSlot, 1);
    }
    // The count is signed 16-bit and may pass zero: 1 left with a frame_delta of 3 stores 0xFFFE
    // and returns -2. Callers therefore test for > 0, not for exactly 0.
    std::int16_t timer_step() {
        const auto left = static_cast<std::int16_t>(mem.read16(kWindowTimer) - (ui.world->frame_delta & 0xFFFF));
        mem.write16(kWindowTimer, static_cast<std::uint16_t>(left));
        return left;
    }
    std::uint16_t request() { return mem.read16(kRadioRequest); }
    // window_machine zeroes kScriptResult before each step, so a value stored here belongs to the
    // current step. Callers take a low nibble of 0 as finished.
    std::uint32_t run_script(std::uint16_t flag) {
        const auto result = static_cast<std::uint32_t>(ui.ui_script_window_entry(request(), flag));
        mem.write32(kScriptResult, result);
        return result;
    }
    // States 3 and 10: the closing countdown, then the sound back and the window gone (or the
    // pending radio message shown during play).
    void closing(bool from_three) {
        // From state 3 the timer starts at 0, so a frame_delta of 1 makes it -1 and the closing
        // ends in this same call. From state 10 it goes on with what is left.
        if (from_three) {
            mem.write16(kWindowTimer, 0);
            ui.set_window_state(10);
        }
        if (timer_step() > 0) return;
        ui.pause_sound(0);
        // A request of 0xFFFF reads as -1 and means none pending.
        const bool radio = ui.sim->mission_mode == 5 && static_cast<std::int16_t>(request()) >= 0;
        ui.set_window_state(radio ? 7 : 0);
    }
    void close() {
        ui.window_close();
        // window_close() refuses states that do not hold the tick, so the state is tested before
        // the closing runs.
        if (state() == 3) closing(true);
    }
    void run();
};

void WindowStep::run() {
    const std::uint8_t s = state();
    switch (s) {
        case 1:
            if (ui.fade_level_state(0) == 2) break;
            capture_mark();
            ui.set_window_state(2);
            ui.sim->sound_play(kSoundPause, 0);
            ui.pause_sound(1);
            mem.write16(kWindowTimer, 4);
            break;
        case 2: {
            ui.backdrop_queue();
            const std::uint8_t result = ui.pause_menu(MissionSystems(*ui.sim).campaign_part() == 2 ? 1 : 0);
            // pause_menu has already run at this point; with a pad status below 3 its answer is
            // dropped, and 255 means no choice yet.
            if (mem.read64(kPad0Status) < 3 || result == 255) break;
            const std::uint8_t choice = result & 0xF;
            if (choice == 1) {
                close();
            } else if (choice == 2 || choice == 3) {
                // The mode is set before close(), because closing() reads mission_mode to decide
                // whether a radio message follows.
                ui.sim->set_mission_mode(choice == 2 ? 23 : 26);
                const auto failures = static_cast<std::int8_t>(mem.read8(kEeFailureCount));
                // Both choices count as a failure. The signed count is held to 0..100, so 100
                // stays 100.
                mem.write8(kEeFailureCount, static_cast<std::uint32_t>(std::clamp(failures + 1, 0, 100)));
                close();
            }
            break;
        }
        case 3:
            closing(true);
            break;
        case 10:
            closing(false);
            break;
        case 4:
            if ((mem.read16(kRadioKind) & 4) != 0) {
                mem.write16(kWindowTimer, 60);
                ui.pulse_center_sprite(0);
                ui.sim->sound_play(kSoundRadio, 0);
            }
            ui.set_window_state(5);
            break;
        case 5: {
            const std::uint16_t kind = mem.read16(kRadioKind);
            // The timer is stepped just for kinds with bit 2 set. Kind 6 (4 + 2) waits 60 steps at
            // a frame_delta of 1 and then takes state 8; kind 1 goes to state 6 at once.
            if ((kind & 4) != 0 && timer_step() > 0) {
                ui.pulse_center_sprite(1);
                break;
            }
            if ((kind & 3) == 2) {
                ui.set_window_state(8);
            } else if ((kind & 3) == 3) {
                ui.set_window_state(7);
            } else {
                capture_mark();
                ui.set_window_state(6);
            }
            break;
        }
        case 6:
            ui.backdrop_queue();
            if ((run_script(1) & 0xF) == 0) {
                // Must come before close(): with the request still in place, closing() would open
                // state 7 for the same message in mission mode 5.
                mem.write16(kRadioRequest, 0xFFFF);
                close();
            }
            break;
        case 7:
        case 8:
            if ((run_script(s == 8 ? 1 : 0) & 0xF) == 0) {
                mem.write16(kRadioRequest, 0xFFFF);
                ui.set_window_state(0);
            }
            break;
        // This state has no exit of its own in the switch; a call from elsewhere, such as
        // window_close(), has to end it.
        case 11:
            ui.backdrop_queue();
            break;
        case 12:
        case 15:
            ui.set_window_state(s + 1);
            break;
        case 13:
        case 16:
            capture_mark();
            ui.set_window_state(s + 1);
            break;
        case 14:
        case 17:
            ui.backdrop_queue();
            if (ui.banner() == 0) {
                if (s == 14)
                    close();
                else
                    ui.set_window_state(18);
            }
            break;
        case 18: {
            ui.backdrop_queue();
            const std::uint8_t result = ui.pause_menu(2);
            // Compared whole, not by its low nibble as in state 2; a result other than 2 or 3
            // keeps the prompt open.
            if (result == 2) {
                mem.write8(kExitRequest, 5);
                close();
            } else if (result == 3) {
                ui.set_exit_request(2);
                close();
            }
            break;
        }
        default:  // 0, 9, 19..255
            break;
    }
}

}  // namespace

void UiSystems::set_window_state(std::uint8_t state) { mem.write8(kWindowState, state); }
void UiSystems::set_exit_request(std::uint8_t code) { mem.write8(kExitRequest, code); }

void UiSystems::pause_sound(std::uint8_t flag) {
    sound_streams_pause(*sim, flag);
    // The driver's argument runs opposite to flag: 1 sends 0 and 0 sends 128.
    sound_rpc(*sim, kPauseResume, flag != 0 ? 0 : 128);
    mem.write8(ee_sound::kEffectsPaused, flag);
}

void UiSystems::window_close() {
    if (holds_tick(mem.read8(kWindowState))) set_window_state(3);
}

void window_machine(UiSystems& ui) {
    ui.mem.write32(kScriptResult, 0);
    WindowStep step{ui, ui.mem};
    step.run();
    SimMemory& mem = ui.mem;
    // Read again after the step, so a window opened in this step is veiled at once and one just
    // closed is not.
    const std::uint8_t state = mem.read8(kWindowState);
    if ((state == 2 || state == 6 || state == 18) && mem.read32(kSpriteCount) < kSpriteListRoom) {
        // Sixteen units make one pixel: a width of 640 becomes 10240. The s16 cast holds up to
        // 2047 pixels.
        const auto width = static_cast<std::int16_t>(mem.read32(kScreenWidth) * 16);
        const auto height = static_cast<std::int16_t>(mem.read32(kScreenLines) * 16);
        ui.prim_packet_rect(mem.read32(kSpriteList), 0, 0, width, height, static_cast<std::uint32_t>(ui.ui_depth()), 1,
                            1, 1, state == 6 ? kVeilAlphaRadio : kVeilAlphaMenu);
        mem.write32(kSpriteCount, mem.read32(kSpriteCount) + 1);
    }
}

}  // namespace mr
