#pragma once
// Menu lists (the MenuList record, menu_lists.hpp), once, over either of the game's memories (the
// front end's `EeView` or a mission's `SimMemory`): the front end's list routines (menu_lists.cpp)
// and the mission's `UiSystems` call these. What differs is a parameter: how a sound effect is
// played (the Game's front-end sounds or the Simulation's requests) and whether the draw queue
// tests a layer's list pointer.

#include "game/frontend/menu_lists.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "game/machine/pad_work_area.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

namespace mr::ui_lists {

// MenuList fields.
inline constexpr std::uint32_t kLastInput = 128;
inline constexpr std::uint32_t kCursorSprite = 130;
inline constexpr std::uint32_t kX = 132;
inline constexpr std::uint32_t kY = 134;
inline constexpr std::uint32_t kRowStep = 136;
inline constexpr std::uint32_t kScroll = 140;
inline constexpr std::uint32_t kCleared = 142;
inline constexpr std::uint32_t kCount = 144;
inline constexpr std::uint32_t kVisible = 145;
inline constexpr std::uint32_t kCursor = 146;

// Last input values.
inline constexpr std::uint16_t kInputDecide = 0x40;
inline constexpr std::uint16_t kInputCancel = 0x10;
inline constexpr std::uint16_t kInputStart = 0x800;
inline constexpr std::uint16_t kInputBack = 0x1000;
inline constexpr std::uint16_t kInputOn = 0x4000;

inline constexpr std::int32_t kSoundDecide = 87;
inline constexpr std::int32_t kSoundMove = 93;
inline constexpr std::int32_t kSoundRefuse = 88;
inline constexpr std::uint16_t kPriorityMode7 = 0x80C8;
// The screen a note of a list's sprite left out names.
inline constexpr const char* kListNote = "menu list";

inline std::int32_t s8(std::uint8_t v) { return static_cast<std::int8_t>(v); }
inline std::int32_t s16(std::uint16_t v) { return static_cast<std::int16_t>(v); }

// The state an input step works on, written back at its end.
struct Step {
    std::int32_t n, c, c0;
    std::uint16_t pressed, repeat;
    std::uint16_t last = 0;
    std::int32_t result = 0;
};

template <class M>
Step begin_step(M& m, std::uint32_t list) {
    const std::int32_t c = s8(m.read8(list + kCursor));
    return {s8(m.read8(list + kCount)), c, c, m.read16(kPadPressed), m.read16(kPadRepeat)};
}

template <class M>
void end_step(M& m, std::uint32_t list, const Step& s) {
    m.write16(list + kLastInput, s.last);
    m.write8(list + kCursor, static_cast<std::uint32_t>(s.c));
}

inline bool mode_in(std::int32_t mode, std::int32_t a, std::int32_t b) { return mode == a || mode == b; }

// Up (or left) pressed: no items -10; else one up, or at the top -10 in modes 2 and 3, else wrap.
inline void step_back(Step& s, std::int32_t mode) {
    if (s.n == 0) {
        s.result = kListEdgeTop;
    } else if (s.c >= 1) {
        --s.c;
        s.last = kInputBack;
    } else if (s.c == 0) {
        s.last = kInputBack;
        if (mode_in(mode, 2, 3)) s.result = kListEdgeTop;
        else s.c = s.n - 1;
    }
}

// Down (or right) pressed; `wrap` says whether the last item wraps to the first outside modes 2, 4.
inline void step_on(Step& s, std::int32_t mode, bool wrap) {
    if (s.n == 0) {
        s.result = kListEdgeBottom;
    } else if (s.c < s.n - 1) {
        ++s.c;
        s.last = kInputOn;
    } else if (s.c == s.n - 1) {
        if (mode_in(mode, 2, 4)) {
            s.last = kInputOn;
            s.result = kListEdgeBottom;
        } else if (wrap) {
            s.c = 0;
            s.last = kInputOn;
        }
    }
}

// The auto-repeat: never wraps; at an end -13 / -14 in the modes that stop there.
inline void step_repeat(Step& s, std::int32_t mode, std::uint16_t back, std::uint16_t on) {
    if (s.repeat & back) {
        if (s.c == 0) {
            if (mode_in(mode, 2, 3)) {
                s.last = kInputBack;
                s.result = kListRepeatTop;
            }
            return;
        }
        if (s.c > 0) {
            --s.c;
            s.last = kInputBack;
            return;
        }
    }
    if (s.repeat & on) {
        if (s.c == s.n - 1) {
            if (mode_in(mode, 2, 4)) {
                s.last = kInputOn;
                s.result = kListRepeatBottom;
            }
        } else if (s.c < s.n - 1) {
            ++s.c;
            s.last = kInputOn;
        }
    }
}

// Every slot -1, cursor 0, cursor sprite -1, the last input, x, y, row step, scroll, +142, the
// item count and the visible rows 0.
template <class M>
void list_reset(M& m, std::uint32_t list) {
    for (std::uint32_t i = 0; i < kMenuListSlots; ++i) m.write16(list + 2 * i, 0xFFFF);
    m.write8(list + kCursor, 0);
    m.write16(list + kCursorSprite, 0xFFFF);
    for (const std::uint32_t at : {kLastInput, kX, kY, kRowStep, kScroll, kCleared}) m.write16(list + at, 0);
    m.write8(list + kCount, 0);
    m.write8(list + kVisible, 0);
}

template <class M>
void list_set_counts(M& m, std::uint32_t list, std::int32_t count, std::int32_t visible_rows) {
    m.write8(list + kVisible, static_cast<std::uint32_t>(visible_rows));
    m.write8(list + kCount, static_cast<std::uint32_t>(count));
}

// The items into slots 0, 1, ... (never past slot 63); fewer than 10 leave -1 up to slot 9.
template <class M>
void list_set_items(M& m, std::uint32_t list, std::span<const std::int32_t> items) {
    const std::size_t n = std::min<std::size_t>(items.size(), kMenuListSlots);
    for (std::size_t i = 0; i < n; ++i)
        m.write16(list + 2 * static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(items[i]));
    for (std::size_t i = n; i < 10; ++i) m.write16(list + 2 * static_cast<std::uint32_t>(i), 0xFFFF);
}

// Row r's slot (scroll + r) when it lies among the list's 64 slots, else -1. The visible rows and
// the scroll come from the game's data (a script's choice gives its row count as a byte): a row
// past slot 63 would read the list's own fields, or what follows the list, as an item.
inline std::int32_t row_slot(std::int32_t scroll, std::int32_t r) {
    const std::int32_t slot = scroll + r;
    return slot >= 0 && slot < static_cast<std::int32_t>(kMenuListSlots) ? slot : -1;
}

// Stores x, y and the row step and places each visible row's item at (x, y + step x row); nothing
// for a list without visible rows. Rows past the list's slots are left out, and so is an item past
// the set (handed to `left_out` (item, the set's count), which notes it).
template <class M, class LeftOut>
void list_layout(M& m, std::uint32_t list, std::uint32_t set, std::int32_t x, std::int32_t y, std::int32_t step,
                 LeftOut&& left_out) {
    const std::int32_t visible = s8(m.read8(list + kVisible));
    if (visible < 1) return;
    m.write16(list + kX, static_cast<std::uint32_t>(x));
    m.write16(list + kY, static_cast<std::uint32_t>(y));
    m.write16(list + kRowStep, static_cast<std::uint32_t>(step));
    const std::int32_t scroll = s16(m.read16(list + kScroll));
    for (std::int32_t r = 0; r < visible; ++r) {
        const std::int32_t slot = row_slot(scroll, r);
        if (slot < 0) continue;
        const std::int32_t item = s16(m.read16(list + static_cast<std::uint32_t>(2 * slot)));
        if (item != -1) ui_sprites::sprite_move(m, set, item, x, y + r * step, left_out);
    }
}

template <class M>
void list_set_cursor(M& m, std::uint32_t list, std::int32_t n) {
    if (static_cast<std::int16_t>(n) < s8(m.read8(list + kVisible))) m.write8(list + kCursor, static_cast<std::uint32_t>(n));
}

// Decide: cursor + 1 (1 without items); cancel -1; START -2; otherwise 0.
template <class M>
std::int32_t list_result(M& m, std::uint32_t list) {
    switch (m.read16(list + kLastInput)) {
        case kInputDecide: return s8(m.read8(list + kCount)) == 0 ? 1 : s8(m.read8(list + kCursor)) + 1;
        case kInputCancel: return -1;
        case kInputStart: return -2;
        default: return 0;
    }
}

// One frame of pad input in mode 0 (none) .. 4; the edge code or 0. `play` takes a sound number.
template <class M, class Play>
std::int32_t list_input(M& m, std::uint32_t list, std::int32_t mode, bool decide_sound, Play&& play) {
    m.write16(list + kLastInput, 0);
    if (mode == 0) return 0;
    Step s = begin_step(m, list);
    if (s.pressed & pad_button::kCross) {
        s.last = kInputDecide;
        if (decide_sound) play(kSoundDecide);
    } else if (s.pressed & pad_button::kTriangle) {
        s.last = kInputCancel;
    } else if (s.pressed & pad_button::kStart) {
        s.last = kInputStart;
    } else if (s.pressed & pad_button::kUp) {
        step_back(s, mode);
    } else if (s.pressed & pad_button::kDown) {
        step_on(s, mode, true);
    } else {
        step_repeat(s, mode, pad_button::kUp, pad_button::kDown);
    }
    end_step(m, list, s);
    if (s.last != 0 && (s.c != s.c0 || s.result == kListEdgeTop || s.result == kListEdgeBottom)) play(kSoundMove);
    return s.result;
}

// Draws the visible items with the highlight of the mode (2 draws nothing) and the cursor sprite;
// returns list_result. Rows past the list's slots are left out, and so is a sprite past the set
// (handed to `left_out` (sprite, the set's count), which notes it).
template <class M, class LeftOut>
std::int32_t list_draw(M& m, std::uint32_t list, std::uint32_t set, std::int32_t mode, bool list_tested,
                       LeftOut&& left_out) {
    if (mode == 2) return list_result(m, list);
    // A sprite at address 0 (a set without an array) draws nothing; one past the set is noted.
    const auto in_set = [&](std::int32_t n) {
        if (ui_sprites::sprite_at(m, set, n) == 0) return false;
        if (ui_sprites::sprite_in_set(m, set, n)) return true;
        left_out(n, static_cast<std::int32_t>(m.read32(set + ui_sprites::kSetCount)));
        return false;
    };
    const std::uint16_t priority = mode == 7 ? kPriorityMode7 : 0x8000;
    const std::int32_t cursor_sprite = s16(m.read16(list + kCursorSprite));
    if (cursor_sprite >= 0 && in_set(cursor_sprite)) {
        ui_sprites::set_sprite_rgba(m, set, cursor_sprite, 128, 128, 128, mode == 4 || mode == 5 ? 64 : 128);
        ui_sprites::sprite_queue(m, set, cursor_sprite, priority, list_tested);
    }
    const std::int32_t visible = s8(m.read8(list + kVisible));
    const std::int32_t count = s8(m.read8(list + kCount));
    const std::int32_t c = s8(m.read8(list + kCursor));
    const std::int32_t scroll = s16(m.read16(list + kScroll));
    const std::int32_t x = s16(m.read16(list + kX)), y = s16(m.read16(list + kY));
    const std::int32_t step = s16(m.read16(list + kRowStep));
    for (std::int32_t r = 0; r < visible; ++r) {
        const std::int32_t slot = row_slot(scroll, r);
        if (slot < 0) continue;
        const std::int32_t item = s16(m.read16(list + static_cast<std::uint32_t>(2 * slot)));
        if (item == -1 || !in_set(item)) continue;
        if (visible != count) ui_sprites::sprite_move(m, set, item, x, y + r * step, left_out);
        std::uint32_t v = 128, a = 128;
        switch (mode) {
            case 1: break;
            case 3: v = 64; break;
            case 4: v = r == c ? 128 : 64; a = 64; break;
            case 5: v = r == c ? 128 : 64; a = v; break;
            case 6: a = r == c ? 128 : 64; break;
            default: v = r == c - scroll ? 128 : 64; break;
        }
        ui_sprites::set_sprite_rgba(m, set, item, v, v, v, a);
        ui_sprites::sprite_queue(m, set, item, priority, list_tested);
    }
    return list_result(m, list);
}

}  // namespace mr::ui_lists
