#pragma once
// Holds at mission ticks, for the end-to-end tests that drive the game program through its window
// (`MR_HOLD_MISSION_TICKS`). Once the running mission has run a listed tick, the main loop runs no
// more game ticks: it draws that tick's frame (interpolation factor 1) on every pass, says so on
// one line, and answers the window as usual. The next key press ends the hold, and its PS2 button
// is in the next tick's pad even when the key is up again before that tick runs. A script can then
// take a picture of exactly that tick and have its key seen at exactly the next one, however
// slowly the machine runs the game.
//
// Off in every other run (an empty list): the loop's only cost is asking whether the list is
// empty once a tick.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mr {

struct TickHold {
    // The mission ticks to hold at, ascending, each once. A mission's tick 0 is the tick in which
    // it was bound to the viewer; tick n is the n-th tick after it.
    std::vector<std::uint32_t> ticks;

    std::int64_t mission_serial = -1;  // the Game's serial of the mission counted; -1 for none
    std::uint32_t mission_tick = 0;    // that mission's tick run last
    bool held = false;
    bool announce = false;            // the hold's line is still to be printed
    bool pressed = false;             // a key went down while held
    std::uint16_t press_buttons = 0;  // the PS2 buttons of those keys, for the next tick's pad

    bool on() const noexcept { return !ticks.empty(); }

    // After each tick of the loop: counts the ticks of the bound mission (`serial` is the Game's
    // serial of the mission bound to the viewer; `bound` false when none is) and holds when the
    // count is a listed tick.
    void after_tick(bool bound, std::int64_t serial);

    // A key went down (not an auto-repeat); `button` is the PS2 button it stands for, 0 for none.
    // Counts only while held.
    void key_down(std::uint16_t button) noexcept;

    // At a pass while held: when a key went down, ends the hold and returns true.
    bool release() noexcept;

    // The buttons of the keys that ended the hold, once: the next tick adds them to its pad.
    std::uint16_t take_press_buttons() noexcept;

    // The hold's line: "hold: mission tick N (tick T): waiting for a key\n", with the loop's tick
    // count T.
    std::string line(std::uint64_t tick_count) const;
};

// The variable's text: whole numbers 0..2147483646 in decimal, separated by commas, nothing else
// (no spaces, no empty entries, at least one number). The ticks ascending, each once; nothing for
// any other text.
std::optional<std::vector<std::uint32_t>> parse_hold_ticks(std::string_view text);

}  // namespace mr
