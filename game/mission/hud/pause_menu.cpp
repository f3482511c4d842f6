// The pause menu of a mission and its two-answer prompt. The window machine shows the menu once a
// frame in its window state 2 (type 0 with four items, type 1 with three, by campaign part) and the
// prompt before the mission is left in its window state 18 (type 2). The menu holds the mission
// clock while it is shown; items 2 and 3 ask for confirmation first; item 4 of the four-item menu
// runs the in-mission OPTIONS screen until it closes.
#include "game/frontend/front_end.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/hud_build.hpp"
#include "game/mission/hud/ui_systems.hpp"

namespace mr {

namespace {

// Runs the pause menu and its prompts one step per frame, returning 255 until the player decides
// and a small result code afterwards. pause_menu picks the form, and pause_menu_list branches on a
// sub-state byte kept in simulation memory, so a menu continues where the last frame left it.
// pause_confirm and pause_exit_prompt both go through confirm_prompt and share one prompt list, so
// the cursor is set on that list before a prompt opens. The mission clock is stopped on each menu
// frame and restarted on leaving with result 1.
constexpr std::uint32_t kPromptAnswered = 0x3A8DE8;  // u8: the next exit prompt starts on its first answer
constexpr std::uint32_t kFourItemState = 0x3A8DE9;   // u8 sub-state
constexpr std::uint32_t kThreeItemState = 0x3A8DEA;  // u8 sub-state

// Sub-states of a menu.
constexpr std::uint8_t kTakesInput = 0, kOptions = 1, kConfirm2 = 2, kConfirm3 = 3;

// Returned while nothing is decided. From the menu, 1 closes it and restarts the clock, and 2 and
// 3 report a confirmed choice.
constexpr std::uint8_t kPauseOpen = 255;
constexpr std::int32_t kSoundDecide = 87, kSoundBack = 88;

// Runs on each menu frame, so a clock that already stands still is left alone.
void clock_stop(SimMemory& m) {
    if (m.read8(msgee::kClockEnabled) != 0 && m.read8(msgee::kClockStarted) != 0 && m.read8(msgee::kClockRunning) != 0)
        m.write8(msgee::kClockRunning, 0);
}

// The enabled and started tests match clock_stop, so closing the menu cannot set going a clock
// that the mission has not started.
void clock_resume(SimMemory& m) {
    if (m.read8(msgee::kClockEnabled) != 0 && m.read8(msgee::kClockStarted) != 0 && m.read8(msgee::kClockRunning) == 0)
        m.write8(msgee::kClockRunning, 1);
}

}  // namespace

// Forms 0 and 1 have separate sub-state bytes. An unknown form returns 0, which is neither "still
// open" nor a choice.
std::uint8_t pause_menu(Simulation& sim, std::uint8_t form) {
    UiSystems ui(sim);
    const std::uint32_t list = ui.mem.read32(hud_build_ee::kMenuList);
    const std::uint32_t set = ui.mem.read32(hud_build_ee::kNineSet);
    switch (form) {
        case 0: return ui.pause_menu_list(list, set, hud_build_ee::kStatePacket1, kFourItemState, 1);
        case 1: return ui.pause_menu_list(list, set, hud_build_ee::kStatePacket1, kThreeItemState, 0);
        case 2: return ui.pause_exit_prompt();
        default: return 0;
    }
}

std::uint8_t UiSystems::pause_menu_list(std::uint32_t list, std::uint32_t set, std::uint32_t packet_pointer,
                                        std::uint32_t state_byte, std::uint8_t four) {
    PauseMenuState menu{list, set, state_byte, kPauseOpen};
    draw_queue_add(mem.read32(mem.read32(packet_pointer)), kDrawPackets, 1, kDrawPriorityNormal);
    clock_stop(mem);

    if (four != 0) {
        static constexpr std::int32_t kItems[] = {2, 3, 5, 4};
        list_set_counts(list, 4, 4);
        list_set_items(list, kItems);
    } else {
        static constexpr std::int32_t kItems[] = {7, 8, 5};
        list_set_counts(list, 3, 3);
        list_set_items(list, kItems);
    }
    // Sprite 1 of the set serves as the list's cursor, so it is placed together with the list.
    write16(list + ui_lists::kCursorSprite, 1);
    sprite_move(set, 1, 304, 164);
    if (four != 0) list_layout(list, set, 304, 133, 22);
    else list_layout(list, set, 304, 138, 30);

    // Read once: a sub-state written further down takes effect on the next call, so a prompt first
    // appears one frame after its item is chosen.
    const std::uint8_t e = mem.read8(state_byte);
    if (four != 0 && e == kOptions) {
        // While the options screen runs, the menu list gets no input and is not drawn; the result
        // stays 255 and the clock stays stopped.
        if (options_screen_main(0) == 1) write8(state_byte, kTakesInput);
    } else if (e == kTakesInput) {
        sprite_set_queue(set, kDrawPriorityNormal, 1);
        sprite_queue(set, 0, kDrawPriorityNormal);
        list_input(list, 1, 1);
        const std::int32_t f = list_draw(list, set, 0);
        // Both negative codes close the menu just as choosing the first item does.
        if (f == -2 || f == -1 || f == 1) {
            menu.result = 1;
            write8(state_byte, kTakesInput);
        } else if (f == 2 || f == 3) {
            // Prepares the shared prompt list before its first frame. The zero positions are
            // placeholders, since confirm_prompt lays the list out again at the real place.
            const std::uint32_t prompt = mem.read32(msgee::kMarkerList);
            const std::uint32_t answers = mem.read32(msgee::kMarkerSet);
            static constexpr std::int32_t kAnswers[] = {2, 3};
            list_reset(prompt);
            list_set_counts(prompt, 2, 2);
            list_set_items(prompt, kAnswers);
            write16(prompt + ui_lists::kCursorSprite, 1);
            sprite_move(answers, 1, 0, 0);
            list_layout(prompt, answers, 0, 0, 0);
            list_set_cursor(prompt, 1);  // the prompt starts on its second answer
            // The item code doubles as the sub-state: 2 is kConfirm2 and 3 is kConfirm3.
            write8(state_byte, static_cast<std::uint8_t>(f));
        } else if (f == 4 && four != 0) {
            write8(state_byte, kOptions);
        }
    } else if (e == kConfirm2) {
        pause_confirm(menu, 200, 2);
    } else if (e == kConfirm3) {
        pause_confirm(menu, 220, 3);
    }

    // Results 2 and 3 skip this block, so they leave the clock stopped and the menu cursor where
    // it was.
    if (menu.result == 1) {
        clock_resume(mem);
        list_set_cursor(list, 0);
        write8(state_byte, kTakesInput);
    }
    return menu.result;
}

// Draws the menu without input behind the prompt. Accepting returns `value` to the menu's caller,
// while declining goes back to the item list; both reset the sub-state so that the next opening
// takes input.
void UiSystems::pause_confirm(PauseMenuState& menu, std::int32_t y, std::uint8_t value) {
    sprite_set_queue(menu.set, kDrawPriorityNormal, 1);
    sprite_queue(menu.set, 0, kDrawPriorityNormal);
    write16(menu.list + ui_lists::kLastInput, 0);
    list_draw(menu.list, menu.set, 0);
    const std::int32_t c = confirm_prompt(304, y);
    const auto k = static_cast<std::int8_t>(mem.read8(mem.read32(msgee::kMarkerList) + ui_lists::kCursor));
    switch (c) {
        case -1:
            sim->sound_play(kSoundBack, 0);
            write8(menu.state_byte, kTakesInput);
            break;
        // This code names no answer, so the cursor decides: 0 accepts and 1 declines. The sound is
        // played here because confirm_prompt plays one just for codes 1 and 2.
        case -2:
            if (k == 0) {
                menu.result = value;
                sim->sound_play(kSoundDecide, 0);
                write8(menu.state_byte, kTakesInput);
            } else if (k == 1) {
                sim->sound_play(kSoundBack, 0);
                write8(menu.state_byte, kTakesInput);
            }
            break;
        case 1:
            menu.result = value;
            write8(menu.state_byte, kTakesInput);
            break;
        case 2: write8(menu.state_byte, kTakesInput); break;
        default: break;
    }
}

// Sets up, moves and draws the prompt afresh on each call, so callers at different positions can
// share the list. The cursor is left untouched and carries over between frames.
std::int32_t UiSystems::confirm_prompt(std::int32_t x, std::int32_t y) {
    const std::uint32_t prompt = mem.read32(msgee::kMarkerList);
    const std::uint32_t answers = mem.read32(msgee::kMarkerSet);
    static constexpr std::int32_t kAnswers[] = {2, 3};
    list_set_counts(prompt, 2, 2);
    list_set_items(prompt, kAnswers);
    write16(prompt + ui_lists::kCursorSprite, 1);
    sprite_move(answers, 1, x, y + 12);
    list_layout(prompt, answers, x, y, 24);
    list_input(prompt, 1, 0);
    sprite_set_queue(answers, ui_lists::kPriorityMode7, 1);
    const std::int32_t c = list_draw(prompt, answers, 7);
    if (c == 1) sim->sound_play(kSoundDecide, 0);
    else if (c == 2) sim->sound_play(kSoundBack, 0);
    return c;
}

std::uint8_t UiSystems::pause_exit_prompt() {
    const std::uint32_t prompt = mem.read32(msgee::kMarkerList);
    const std::uint32_t set = mem.read32(hud_build_ee::kNineSet);
    // Set by an earlier answered prompt; cleared at once so that the cursor is put on the first
    // answer just once and can then be moved.
    if (mem.read8(kPromptAnswered) != 0) {
        list_set_cursor(prompt, 0);
        write8(kPromptAnswered, 0);
    }
    draw_queue_add(mem.read32(mem.read32(hud_build_ee::kStatePacket1)), kDrawPackets, 1, kDrawPriorityNormal);
    sprite_set_queue(set, kDrawPriorityNormal, 1);
    sprite_queue(set, 0, kDrawPriorityNormal);
    sprite_move(set, 5, 300, 130);
    sprite_queue(set, 5, kDrawPriorityNormal);
    const std::int32_t c = confirm_prompt(300, 170);
    const auto k = static_cast<std::int8_t>(mem.read8(prompt + ui_lists::kCursor));
    std::uint8_t result = kPauseOpen;
    // The first answer gives 3 and the second gives 2, whether reported directly or through the
    // cursor with code -2. Code -1 does not close this prompt, unlike in pause_confirm.
    if (c == 1) {
        result = 3;
    } else if (c == 2) {
        result = 2;
    } else if (c == -2) {
        if (k == 0) {
            sim->sound_play(kSoundDecide, 0);
            result = 3;
        } else if (k == 1) {
            sim->sound_play(kSoundBack, 0);
            result = 2;
        }
    }
    if (result == 2 || result == 3) write8(kPromptAnswered, 1);
    return result;
}

}  // namespace mr
