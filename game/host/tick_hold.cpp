/*
 * Counts the bound mission's ticks, holds at listed ones and parses the list itself. `after_tick`
 * starts a hold, `key_down` records a key during it, `release` ends it, and `take_press_buttons`
 * then hands the key's buttons to the next tick.
 */
#include "game/host/tick_hold.hpp"

#include "game/machine/text_int.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace mr {

void TickHold::after_tick(bool bound, std::int64_t serial) {
    // Forgetting the serial makes a mission bound again count from 0, even under the same serial.
    if (!bound) {
        mission_serial = -1;
        return;
    }
    if (serial != mission_serial) {
        mission_serial = serial;
        mission_tick = 0;
    } else {
        ++mission_tick;
    }
    // The search needs `ticks` ascending. With {2} listed, the hold starts at the third call for a
    // mission, after counts 0 and 1.
    if (!std::binary_search(ticks.begin(), ticks.end(), mission_tick)) return;
    held = true;
    announce = true;
}

void TickHold::key_down(std::uint16_t button) noexcept {
    if (!held) return;
    pressed = true;
    press_buttons |= button;
}

bool TickHold::release() noexcept {
    if (!held || !pressed) return false;
    // `press_buttons` is left alone here, since the next tick still has to take it.
    held = false;
    pressed = false;
    return true;
}

std::uint16_t TickHold::take_press_buttons() noexcept { return std::exchange(press_buttons, 0); }

std::string TickHold::line(std::uint64_t tick_count) const {
    char text[96];
    std::snprintf(text, sizeof text, "hold: mission tick %u (tick %llu): waiting for a key\n",
                  static_cast<unsigned>(mission_tick), static_cast<unsigned long long>(tick_count));
    return text;
}

std::optional<std::vector<std::uint32_t>> parse_hold_ticks(std::string_view text) {
    std::vector<std::uint32_t> ticks;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view entry = text.substr(0, comma);
        // Digits only: parse_whole_int32 would also take a sign.
        if (!std::all_of(entry.begin(), entry.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        const std::optional<std::int32_t> value = parse_whole_int32(entry);
        // Saturated at the limit: a number past it is no tick a mission reaches.
        if (!value || *value == INT32_MAX) return std::nullopt;
        ticks.push_back(static_cast<std::uint32_t>(*value));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    // Sorting first puts duplicates side by side for `unique`: "30,5,30" becomes {5, 30}.
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    return ticks;
}

}  // namespace mr
