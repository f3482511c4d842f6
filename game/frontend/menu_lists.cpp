// Menu lists: which items of a sprite set show, where, how bright, and the pad's buttons turned
// into cursor moves and result codes. See menu_lists.hpp for the record.
#include "game/frontend/menu_lists.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/machine/pad_work_area.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace mr {

namespace {

using namespace pad_button;
using namespace ui_lists;

// Keeps menu lists as records in EE memory and turns pad buttons into cursor moves, scroll
// positions and result codes. Much of the work is passed on to ui_lists with callbacks for sounds
// and skipped sprites, while the left-right, paged and scrolling input loops are written out here.
// Those loops share one pattern: clear the last input, take a Step from the record, let one button
// group act on it, write it back with end_step, then play the sound. Item numbers sit as halfwords
// at the start of a record, and the cursor counts rows within them.
constexpr std::uint32_t kListsInArray = 147;

}  // namespace

void menu_list_init(BootImage& boot, std::uint32_t list) {
    EeView m = boot.ee();
    ui_lists::list_reset(m, list);
}

// Takes one block for all records, so list i lies at the returned address plus kMenuListSize * i.
// Every record also carries the number of lists in the block, as one byte, so counts above 255
// would lose their upper bits.
std::uint32_t menu_lists_alloc(BootImage& boot, std::int32_t count) {
    const auto n = static_cast<std::uint32_t>(count);
    const std::uint32_t lists = boot.alloc(n * kMenuListSize, 16, 216);
    for (std::uint32_t i = 0; i < n; ++i) {
        menu_list_init(boot, lists + kMenuListSize * i);
        // Written after the reset so that the reset cannot overwrite it.
        boot.write8(lists + kMenuListSize * i + kListsInArray, n);
    }
    return lists;
}

void MenuList::layout_rows(BootImage& boot, std::uint32_t list, std::uint32_t set, std::int32_t x,
                           std::int32_t y, std::int32_t step) {
    EeView m = boot.ee();
    // The callback is called with a row's sprite number and a count, and passes both on as a note
    // about a sprite that was left out.
    ui_lists::list_layout(m, list, set, x, y, step,
                          [&boot](std::int32_t k, std::int32_t count) { sprite_left_out(boot, ui_lists::kListNote, k, count); });
}

void FrontEnd::list_reset(std::uint32_t list) const { menu_list_init(*boot, list); }

void FrontEnd::list_set_items(std::uint32_t list, std::span<const std::int32_t> items) const {
    EeView m = ee;
    ui_lists::list_set_items(m, list, items);
}

// Copies item numbers from an array of halfwords in EE memory. The rows are first gathered locally
// and then stored by the span version below, which repeats the visibility test.
void FrontEnd::list_fill_items(std::uint32_t list, std::uint32_t array) const {
    std::array<std::int16_t, kMenuListSlots> rows{};
    // Clamped at both ends: the upper bound keeps within the local array, and a negative count
    // becomes 0 and not a huge span size.
    const std::int32_t n = std::max(std::min(s8(ee.read8(list + kCount)), kMenuListSlots), 0);
    if (s8(ee.read8(list + kVisible)) >= 1)
        for (std::int32_t i = 0; i < n; ++i)
            rows[static_cast<std::size_t>(i)] =
                static_cast<std::int16_t>(ee.read16(array + 2 * static_cast<std::uint32_t>(i)));
    list_fill_items(list, std::span<const std::int16_t>(rows.data(), static_cast<std::size_t>(n)));
}

void FrontEnd::list_fill_items(std::uint32_t list, std::span<const std::int16_t> rows) const {
    // A list with no visible rows keeps its old items.
    if (s8(ee.read8(list + kVisible)) < 1) return;
    const std::int32_t n = std::min(s8(ee.read8(list + kCount)), kMenuListSlots);
    // Stops at the shortest of the record's count, the slot limit and the rows given; slots beyond
    // that are left as they were.
    for (std::size_t i = 0; static_cast<std::int32_t>(i) < n && i < rows.size(); ++i)
        ee.write16(list + 2 * static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(rows[i]));
}

void FrontEnd::list_set_counts(std::uint32_t list, std::int32_t count, std::int32_t visible_rows) const {
    EeView m = ee;
    ui_lists::list_set_counts(m, list, count, visible_rows);
}

void FrontEnd::list_layout(std::uint32_t list, std::uint32_t set, std::int32_t x, std::int32_t y,
                           std::int32_t step) const {
    EeView m = ee;
    ui_lists::list_layout(m, list, set, x, y, step, [this](std::int32_t k, std::int32_t count) {
        sprite_left_out(ui_lists::kListNote, k, ui_sprites::kSpriteSource, count);
    });
}

void FrontEnd::list_set_cursor(std::uint32_t list, std::int32_t n) const {
    EeView m = ee;
    ui_lists::list_set_cursor(m, list, n);
}

// Returns the byte unsigned, unlike the other readers here, so a stored -1 comes back as 255.
std::uint32_t FrontEnd::list_cursor(std::uint32_t list) const { return ee.read8(list + kCursor); }

void FrontEnd::list_set_cursor_sprite(std::uint32_t list, std::uint32_t set, std::int32_t sprite,
                                      std::int32_t x, std::int32_t y) const {
    ee.write16(list + kCursorSprite, static_cast<std::uint32_t>(sprite));
    // A sprite number of -1 means the list has no cursor sprite: it is stored, but nothing is
    // moved.
    if (static_cast<std::int16_t>(sprite) != -1) sprite_move(set, sprite, x, y);
}

// Places the cursor sprite beside the item under the cursor and queues it. The item sprite's
// position is read from its record, so the items must be laid out first and the cursor must stand
// on a row that holds an item.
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
    EeView m = ee;
    return ui_lists::list_input(m, list, mode, decide_sound, [this](std::int32_t n) { sound_play(n); });
}

// Input for a row of items side by side: left and right move, and down decides just like cross.
// The chain lets one action through per call, fresh presses before held buttons. Mode 0 switches
// input off but still clears the last input, so no old code remains.
std::int32_t FrontEnd::list_input_lr(std::uint32_t list, std::int32_t mode) const {
    EeView m = ee;
    m.write16(list + kLastInput, 0);
    if (mode == 0) return 0;
    Step s = begin_step(m, list);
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
    end_step(m, list, s);
    // Running into an edge makes the cursor sound here even though the cursor stays;
    // list_input_paged sounds only for a real move.
    if (s.last != 0 && (s.c != s.c0 || s.result == kListEdgeTop || s.result == kListEdgeBottom))
        sound_play(kSoundCursor);
    return s.result;
}

// Input for a scrolling list, where L1 acts as up and L2 as down, one row at a time. On a fresh
// press mode 1 wraps around the ends, and the other modes stay put and return an edge code.
std::int32_t FrontEnd::list_input_paged(std::uint32_t list, std::int32_t mode) const {
    EeView m = ee;
    m.write16(list + kLastInput, 0);
    if (mode == 0) return 0;
    Step s = begin_step(m, list);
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
    end_step(m, list, s);
    if (s.last != 0 && s.c != s.c0) sound_play(kSoundCursor);
    // Must follow end_step, because it reads the cursor from the record and not from the Step.
    list_scroll_to_cursor(list);
    return s.result;
}

// Like the paged input in mode 1, but without L1, L2 and a result: callers learn what happened
// from the last input field. Other modes except 0 ignore the buttons and only keep the cursor in
// view.
void FrontEnd::list_input_scroll(std::uint32_t list, std::int32_t mode) const {
    EeView m = ee;
    m.write16(list + kLastInput, 0);
    if (mode == 0) return;
    if (mode != 1) {
        list_scroll_to_cursor(list);
        return;
    }
    Step s = begin_step(m, list);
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
        // A held button stops at the first or last row; only a fresh press wraps.
        if (s.c > 0) --s.c;
    } else if (s.repeat & kDown) {
        s.last = kInputOn;
        if (s.c < s.n - 1) ++s.c;
    }
    end_step(m, list, s);
    if (s.last != 0 && s.c != s.c0) sound_play(kSoundCursor);
    list_scroll_to_cursor(list);
}

// Moves the scroll by the least amount that shows the cursor row. With 5 visible rows and scroll
// 0, cursor 7 gives 7 - 5 + 1 = 3, showing rows 3 to 7; moving up to row 2 then gives scroll 2. An
// empty list keeps its scroll.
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
    EeView m = ee;
    // Sprites that cannot be drawn are reported through the callback under the same note as in
    // list_layout.
    return ui_lists::list_draw(m, list, set, highlight, true, [this](std::int32_t k, std::int32_t count) {
        sprite_left_out(ui_lists::kListNote, k, ui_sprites::kSpriteSource, count);
    });
}

std::int32_t FrontEnd::list_result(std::uint32_t list) const {
    EeView m = ee;
    return ui_lists::list_result(m, list);
}

}  // namespace mr
