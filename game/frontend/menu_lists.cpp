// Menu lists: which items of a sprite set show, where, how bright, and the pad's buttons turned
// into cursor moves and result codes. See menu_lists.hpp for the record.
#include "game/frontend/menu_lists.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/sprites.hpp"
#include "game/machine/pad_work_area.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace mr {

namespace {

// MenuList fields.
constexpr std::uint32_t kLastInput = 128, kCursorSprite = 130, kX = 132, kY = 134, kRowStep = 136,
                        kScroll = 140, kCleared = 142, kCount = 144, kVisible = 145, kCursor = 146,
                        kListsInArray = 147;

using namespace pad_button;

// Last input values.
constexpr std::uint16_t kInputDecide = 0x40, kInputCancel = 0x10, kInputStart = 0x800, kInputBack = 0x1000,
                        kInputOn = 0x4000;

constexpr std::int32_t kSoundDecide = 87;
constexpr std::uint16_t kPriorityMode7 = 0x80C8;

std::int32_t s8(std::uint8_t v) { return static_cast<std::int8_t>(v); }
std::int32_t s16(std::uint16_t v) { return static_cast<std::int16_t>(v); }

// The state an input step works on, written back at its end.
struct Step {
    std::int32_t n, c, c0;
    std::uint16_t pressed, repeat;
    std::uint16_t last = 0;
    std::int32_t result = 0;
};

Step begin_step(EeView ee, std::uint32_t list) {
    const std::int32_t c = s8(ee.read8(list + kCursor));
    return {s8(ee.read8(list + kCount)), c, c, ee.read16(kPadPressed), ee.read16(kPadRepeat)};
}

void end_step(EeView ee, std::uint32_t list, const Step& s) {
    ee.write16(list + kLastInput, s.last);
    ee.write8(list + kCursor, static_cast<std::uint32_t>(s.c));
}

bool mode_in(std::int32_t mode, std::int32_t a, std::int32_t b) { return mode == a || mode == b; }

// Up (or left) pressed, as the vertical and horizontal steps take it.
void step_back(Step& s, std::int32_t mode) {
    if (s.n == 0) {
        s.result = kListEdgeTop;
    } else if (s.c >= 1) {
        --s.c;
        s.last = kInputBack;
    } else if (s.c == 0) {
        s.last = kInputBack;
        if (mode_in(mode, 2, 3))
            s.result = kListEdgeTop;
        else
            s.c = s.n - 1;
    }
}

// Down (or right) pressed; `wrap` says whether the last item wraps to the first outside modes 2, 4.
void step_on(Step& s, std::int32_t mode, bool wrap) {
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

// The auto-repeat cases of the vertical and horizontal steps.
void step_repeat(Step& s, std::int32_t mode, std::uint16_t back, std::uint16_t on) {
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

}  // namespace

void menu_list_init(BootImage& boot, std::uint32_t list) {
    for (std::int32_t i = 0; i < kMenuListSlots; ++i)
        boot.write16(list + 2u * static_cast<std::uint32_t>(i), 0xFFFF);
    boot.write8(list + kCursor, 0);
    boot.write16(list + kCursorSprite, 0xFFFF);
    for (const std::uint32_t at : {kLastInput, kX, kY, kRowStep, kScroll, kCleared})
        boot.write16(list + at, 0);
    boot.write8(list + kCount, 0);
    boot.write8(list + kVisible, 0);
}

std::uint32_t menu_lists_alloc(BootImage& boot, std::int32_t count) {
    const auto n = static_cast<std::uint32_t>(count);
    const std::uint32_t lists = boot.alloc(n * kMenuListSize, 16, 216);
    for (std::uint32_t i = 0; i < n; ++i) {
        menu_list_init(boot, lists + kMenuListSize * i);
        boot.write8(lists + kMenuListSize * i + kListsInArray, n);
    }
    return lists;
}

void MenuList::layout_rows(BootImage& boot, std::uint32_t list, std::uint32_t set, std::int32_t x,
                           std::int32_t y, std::int32_t step) {
    const std::int32_t visible = s8(boot.read8(list + kVisible));
    if (visible < 1) return;
    boot.write16(list + kX, static_cast<std::uint32_t>(x));
    boot.write16(list + kY, static_cast<std::uint32_t>(y));
    boot.write16(list + kRowStep, static_cast<std::uint32_t>(step));
    const std::int32_t scroll = s16(boot.read16(list + kScroll));
    for (std::int32_t r = 0; r < visible; ++r) {
        const std::int32_t m = s16(boot.read16(list + static_cast<std::uint32_t>(2 * (scroll + r))));
        if (m != -1) sprite_set_pos(boot, set, m, x, y + r * step);
    }
}

void FrontEnd::list_reset(std::uint32_t list) const { menu_list_init(*boot, list); }

void FrontEnd::list_set_items(std::uint32_t list, std::span<const std::int32_t> items) const {
    const std::size_t n = std::min<std::size_t>(items.size(), kMenuListSlots);
    for (std::size_t i = 0; i < n; ++i)
        ee.write16(list + 2 * static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(items[i]));
    for (std::size_t i = n; i < 10; ++i) ee.write16(list + 2 * static_cast<std::uint32_t>(i), 0xFFFF);
}

void FrontEnd::list_fill_items(std::uint32_t list, std::uint32_t array) const {
    std::array<std::int16_t, kMenuListSlots> rows{};
    const std::int32_t n = std::max(std::min(s8(ee.read8(list + kCount)), kMenuListSlots), 0);
    if (s8(ee.read8(list + kVisible)) >= 1)
        for (std::int32_t i = 0; i < n; ++i)
            rows[static_cast<std::size_t>(i)] =
                static_cast<std::int16_t>(ee.read16(array + 2 * static_cast<std::uint32_t>(i)));
    list_fill_items(list, std::span<const std::int16_t>(rows.data(), static_cast<std::size_t>(n)));
}

void FrontEnd::list_fill_items(std::uint32_t list, std::span<const std::int16_t> rows) const {
    if (s8(ee.read8(list + kVisible)) < 1) return;
    const std::int32_t n = std::min(s8(ee.read8(list + kCount)), kMenuListSlots);
    for (std::size_t i = 0; static_cast<std::int32_t>(i) < n && i < rows.size(); ++i)
        ee.write16(list + 2 * static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(rows[i]));
}

void FrontEnd::list_set_counts(std::uint32_t list, std::int32_t count, std::int32_t visible_rows) const {
    ee.write8(list + kVisible, static_cast<std::uint32_t>(visible_rows));
    ee.write8(list + kCount, static_cast<std::uint32_t>(count));
}

void FrontEnd::list_layout(std::uint32_t list, std::uint32_t set, std::int32_t x, std::int32_t y,
                           std::int32_t step) const {
    MenuList::layout_rows(*boot, list, set, x, y, step);
}

void FrontEnd::list_set_cursor(std::uint32_t list, std::int32_t n) const {
    if (static_cast<std::int16_t>(n) < s8(ee.read8(list + kVisible)))
        ee.write8(list + kCursor, static_cast<std::uint32_t>(n));
}

std::uint32_t FrontEnd::list_cursor(std::uint32_t list) const { return ee.read8(list + kCursor); }

void FrontEnd::list_set_cursor_sprite(std::uint32_t list, std::uint32_t set, std::int32_t sprite,
                                      std::int32_t x, std::int32_t y) const {
    ee.write16(list + kCursorSprite, static_cast<std::uint32_t>(sprite));
    if (static_cast<std::int16_t>(sprite) != -1) sprite_move(set, sprite, x, y);
}

void FrontEnd::list_place_cursor(std::uint32_t list, std::uint32_t item_set, std::uint32_t cursor_set,
                                 std::int32_t cursor_sprite, std::int32_t dx, std::int32_t dy) const {
    const std::int32_t cursor = s8(ee.read8(list + kCursor));
    const std::int32_t item = s16(ee.read16(list + static_cast<std::uint32_t>(2 * cursor)));
    const std::uint32_t sprite = sprite_address(*boot, item_set, item);
    const auto x = static_cast<std::int16_t>(ee.read16(sprite + 20));
    const auto y = static_cast<std::int16_t>(ee.read16(sprite + 22));
    const auto mx = static_cast<std::int16_t>(ee.read32(kScreenMarginX));
    const auto my = static_cast<std::int16_t>(ee.read32(kScreenMarginY));
    // 16-bit arithmetic, divisions truncating toward zero.
    const auto px = static_cast<std::int16_t>(
        static_cast<std::int16_t>(static_cast<std::int16_t>(dx * 16 + x) / 16) - mx);
    const auto py = static_cast<std::int16_t>(
        static_cast<std::int16_t>(static_cast<std::int16_t>(dy * 16 + y) / 16) - my);
    sprite_move(cursor_set, cursor_sprite, px, py);
    sprite_queue(cursor_set, cursor_sprite, kDrawPriorityNormal);
}

std::int32_t FrontEnd::list_input(std::uint32_t list, std::int32_t mode, bool decide_sound) const {
    ee.write16(list + kLastInput, 0);
    if (mode == 0) return 0;
    Step s = begin_step(ee, list);
    if (s.pressed & kCross) {
        s.last = kInputDecide;
        if (decide_sound) sound_play(kSoundDecide);
    } else if (s.pressed & kTriangle) {
        s.last = kInputCancel;
    } else if (s.pressed & kStart) {
        s.last = kInputStart;
    } else if (s.pressed & kUp) {
        step_back(s, mode);
    } else if (s.pressed & kDown) {
        step_on(s, mode, true);
    } else {
        step_repeat(s, mode, kUp, kDown);
    }
    end_step(ee, list, s);
    if (s.last != 0 && (s.c != s.c0 || s.result == kListEdgeTop || s.result == kListEdgeBottom))
        sound_play(kSoundCursor);
    return s.result;
}

std::int32_t FrontEnd::list_input_lr(std::uint32_t list, std::int32_t mode) const {
    ee.write16(list + kLastInput, 0);
    if (mode == 0) return 0;
    Step s = begin_step(ee, list);
    if (s.pressed & (kCross | kDown)) {
        s.last = kInputDecide;
    } else if (s.pressed & kTriangle) {
        s.last = kInputCancel;
    } else if (s.pressed & kStart) {
        s.last = kInputStart;
    } else if (s.pressed & kLeft) {
        step_back(s, mode);
    } else if (s.pressed & kRight) {
        step_on(s, mode, false);
    } else {
        step_repeat(s, mode, kLeft, kRight);
    }
    end_step(ee, list, s);
    if (s.last != 0 && (s.c != s.c0 || s.result == kListEdgeTop || s.result == kListEdgeBottom))
        sound_play(kSoundCursor);
    return s.result;
}

std::int32_t FrontEnd::list_input_paged(std::uint32_t list, std::int32_t mode) const {
    ee.write16(list + kLastInput, 0);
    if (mode == 0) return 0;
    Step s = begin_step(ee, list);
    const std::uint16_t back = kUp | kL1, on = kDown | kL2;
    if (s.pressed & kCross) {
        s.last = kInputDecide;
        sound_play(kSoundDecide);
    } else if (s.pressed & kTriangle) {
        s.last = kInputCancel;
    } else if (s.pressed & kStart) {
        s.last = kInputStart;
    } else if (s.pressed & back) {
        s.last = kInputBack;
        if (s.c >= 1)
            --s.c;
        else if (s.c == 0 && mode == 1)
            s.c = s.n - 1;
        else if (s.c == 0)
            s.result = kListEdgeTop;
    } else if (s.pressed & on) {
        s.last = kInputOn;
        if (s.c < s.n - 1) {
            ++s.c;
        } else if (s.c == s.n - 1 && mode == 1) {
            s.c = 0;
            ee.write16(list + kScroll, 0);
        } else if (s.c == s.n - 1) {
            s.result = kListEdgeBottom;
        }
    } else if (s.repeat & back) {
        s.last = kInputBack;
        if (s.c > 0)
            --s.c;
        else if (mode_in(mode, 2, 3))
            s.result = kListEdgeTop;
    } else if (s.repeat & on) {
        s.last = kInputOn;
        if (s.c < s.n - 1)
            ++s.c;
        else if (mode_in(mode, 2, 4))
            s.result = kListEdgeBottom;
    }
    end_step(ee, list, s);
    if (s.last != 0 && s.c != s.c0) sound_play(kSoundCursor);
    list_scroll_to_cursor(list);
    return s.result;
}

void FrontEnd::list_input_scroll(std::uint32_t list, std::int32_t mode) const {
    ee.write16(list + kLastInput, 0);
    if (mode == 0) return;
    if (mode != 1) {
        list_scroll_to_cursor(list);
        return;
    }
    Step s = begin_step(ee, list);
    if (s.pressed & kCross) {
        s.last = kInputDecide;
        sound_play(kSoundDecide);
    } else if (s.pressed & kTriangle) {
        s.last = kInputCancel;
    } else if (s.pressed & kStart) {
        s.last = kInputStart;
    } else if (s.pressed & kUp) {
        s.last = kInputBack;
        if (s.c >= 1)
            --s.c;
        else if (s.c == 0)
            s.c = s.n - 1;
    } else if (s.pressed & kDown) {
        s.last = kInputOn;
        if (s.c < s.n - 1) {
            ++s.c;
        } else if (s.c == s.n - 1) {
            s.c = 0;
            ee.write16(list + kScroll, 0);
        }
    } else if (s.repeat & kUp) {
        s.last = kInputBack;
        if (s.c > 0) --s.c;
    } else if (s.repeat & kDown) {
        s.last = kInputOn;
        if (s.c < s.n - 1) ++s.c;
    }
    end_step(ee, list, s);
    if (s.last != 0 && s.c != s.c0) sound_play(kSoundCursor);
    list_scroll_to_cursor(list);
}

void FrontEnd::list_scroll_to_cursor(std::uint32_t list) const {
    if (s8(ee.read8(list + kCount)) < 1) return;
    const std::int32_t c = s8(ee.read8(list + kCursor));
    std::int32_t scroll = s16(ee.read16(list + kScroll));
    if (c < scroll) scroll = c;
    const std::int32_t visible = s8(ee.read8(list + kVisible));
    if (c - scroll >= visible) scroll = c - visible + 1;
    ee.write16(list + kScroll, static_cast<std::uint32_t>(scroll));
}

std::int32_t FrontEnd::list_draw(std::uint32_t list, std::uint32_t set, std::int32_t highlight) const {
    if (highlight == 2) return list_result(list);
    const std::uint16_t priority = highlight == 7 ? kPriorityMode7 : kDrawPriorityNormal;
    const std::int32_t cursor_sprite = s16(ee.read16(list + kCursorSprite));
    if (cursor_sprite >= 0) {
        sprite_rgba(set, cursor_sprite, 128, 128, 128, highlight == 4 || highlight == 5 ? 64 : 128);
        sprite_queue(set, cursor_sprite, priority);
    }
    const std::int32_t visible = s8(ee.read8(list + kVisible));
    const std::int32_t count = s8(ee.read8(list + kCount));
    const std::int32_t c = s8(ee.read8(list + kCursor));
    const std::int32_t scroll = s16(ee.read16(list + kScroll));
    const std::int32_t x = s16(ee.read16(list + kX)), y = s16(ee.read16(list + kY));
    const std::int32_t step = s16(ee.read16(list + kRowStep));
    for (std::int32_t r = 0; r < visible; ++r) {
        const std::int32_t m = s16(ee.read16(list + static_cast<std::uint32_t>(2 * (scroll + r))));
        if (m == -1) continue;
        if (visible != count) sprite_move(set, m, x, y + r * step);
        std::uint8_t g = 128, a = 128;
        switch (highlight) {
            case 1:
                break;
            case 3:
                g = 64;
                break;
            case 4:
                g = r == c ? 128 : 64;
                a = 64;
                break;
            case 5:
                g = r == c ? 128 : 64;
                a = g;
                break;
            case 6:
                a = r == c ? 128 : 64;
                break;
            default:
                g = r == c - scroll ? 128 : 64;
                break;
        }
        sprite_rgba(set, m, g, g, g, a);
        sprite_queue(set, m, priority);
    }
    return list_result(list);
}

std::int32_t FrontEnd::list_result(std::uint32_t list) const {
    switch (ee.read16(list + kLastInput)) {
        case kInputDecide:
            return s8(ee.read8(list + kCount)) == 0 ? 1 : s8(ee.read8(list + kCursor)) + 1;
        case kInputCancel:
            return -1;
        case kInputStart:
            return -2;
        default:
            return 0;
    }
}

}  // namespace mr
