// The title's two menus: the main menu (NEW GAME, LOAD, MOVIE) and the movie menu. Their items are
// title objects whose scale, colour and visibility they set directly: the items zoom in one after
// the other, a pulsing cursor moves, a decision blinks the chosen item, the items zoom out, and
// then the main menu acts on the item while the movie menu asks for the movie.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/title.hpp"
#include "game/machine/ee_float.hpp"

#include <algorithm>

namespace mr {

namespace {

using namespace titleee;

// Where the items stand: x 320 pixels, centred on y 332 pixels, 30 pixels apart (1/16 pixel).
constexpr std::int32_t kItemX = 0x1400;
constexpr std::int32_t kItemCentreY = 0x14C0;
constexpr std::int32_t kItemHalfStep = 240;
// Each item starts its zoom this many frames after the one before it.
constexpr std::int32_t kItemDelay = 5;

std::uint32_t scale_x(std::int32_t i) { return kItemScaleX + 4 * static_cast<std::uint32_t>(i); }
std::uint32_t scale_y(std::int32_t i) { return kItemScaleY + 4 * static_cast<std::uint32_t>(i); }

// The sub-state step that both menus share; false when the menu has reached its leaving step (5),
// which is the caller's.
bool menu_step(const FrontEnd& fe, const TitleMenu& menu) {
    EeView ee = fe.ee;
    const std::int32_t n = s16(ee, menu.count_word);
    const std::int32_t k = menu.duration_base;
    EeFpuScope fpu;
    const float second = fe.second_frames();
    const auto frames = [&](std::int32_t j, std::int32_t extra) {
        return f2i_sat(ee_add(eefp::mulss(second, duration(ee, j)), eefp::cvtsi2ss(extra)));
    };
    // Every item's scales moved by (dx, dy) / F, with F = N x T[j].
    const auto zoom = [&](std::int32_t j, float dx, float dy) {
        const float f = eefp::mulss(second, duration(ee, j));
        for (std::int32_t i = 0; i < n; ++i) {
            ee.write_float(scale_y(i), ee_add(ee.read_float(scale_y(i)), ee_div(dy, f)));
            ee.write_float(scale_x(i), ee_add(ee.read_float(scale_x(i)), ee_div(dx, f)));
        }
    };
    // Item i's scales set to (x0, y0) + (dx, dy) / F x 5i: item i waits 5i frames before it moves.
    const auto stagger = [&](std::int32_t j, float x0, float y0, float dx, float dy) {
        const float f = eefp::mulss(second, duration(ee, j));
        for (std::int32_t i = 0; i < n; ++i) {
            const float fi = eefp::cvtsi2ss(i);
            const float sx = eefp::mulss(eefp::mulss(ee_div(dx, f), fi), static_cast<float>(kItemDelay));
            const float sy = eefp::mulss(eefp::mulss(ee_div(dy, f), fi), static_cast<float>(kItemDelay));
            ee.write_float(scale_x(i), ee_add(x0, sx));
            ee.write_float(scale_y(i), ee_add(y0, sy));
        }
    };

    std::int16_t sub = s16(ee, kSubState);
    if (sub == 0) {  // open
        const std::int32_t c = s16(ee, kCursor);
        for (std::int32_t i = 0; i < n; ++i) {
            const std::uint32_t s = fe.title_item_sprite(menu, i);
            const std::uint8_t g = i == c ? 128 : 64;
            fe.sprite_rgba_at(s, g, g, g, 128);
            show(ee, s, true);
            set16(ee, s + kSpriteX, kItemX);
            set16(ee, s + kSpriteY, kItemCentreY + (2 * i - n) * kItemHalfStep);
        }
        stagger(k, 5.0f, 0.0f, 4.0f, -1.0f);
        sub = 1;
        set16(ee, kSubState, 1);
        set16(ee, kPulseDelta, 4);
        set16(ee, kPulseValue, 0);
        set16(ee, kCancelled, 0);
        set16(ee, kStepCounter, frames(k + 1, n * kItemDelay));
    }
    switch (sub) {
        case 1:  // zoom in
            zoom(k + 2, -4.0f, 1.0f);
            if (count_down(ee)) set16(ee, kSubState, 2);
            break;
        case 2:  // choose
            if ((fe.pad_buttons() & kTriangle) != 0) {
                set16(ee, kCancelled, 1);
                fe.sound_play(kSoundCancel);
                set16(ee, kSubState, 3);
            } else if ((fe.pad_buttons() & (kStart | kCross)) != 0) {
                set16(ee, kPulseValue, 0);
                set16(ee, kPulseDelta, 255);
                set16(ee, kStepCounter, f2i_sat(eefp::mulss(second, 0.5f)));
                fe.sound_play(kSoundDecide);
                set16(ee, kSubState, 3);
            }
            break;
        case 3:  // after the choice: the chosen item blinks, then every item starts to zoom out
            if (count_down(ee)) {
                stagger(k + 3, 1.0f, 1.0f, -4.0f, 1.0f);
                set16(ee, kSubState, 4);
                set16(ee, kStepCounter, frames(k + 4, n * kItemDelay));
            }
            break;
        case 4:  // zoom out
            zoom(k + 5, 4.0f, -1.0f);
            if (count_down(ee)) set16(ee, kSubState, 5);
            break;
        case 5:
            for (std::int32_t i = 0; i < n; ++i) show(ee, fe.title_item_sprite(menu, i), false);
            return false;
        default:
            break;
    }
    return true;
}

// What both menus do after their step, every frame: the cursor, its pulse and the items' scales.
void menu_tail(const FrontEnd& fe, const TitleMenu& menu) {
    EeView ee = fe.ee;
    const std::int32_t n = s16(ee, menu.count_word);
    const std::int16_t sub = s16(ee, kSubState);
    if (sub == 2) {
        const std::int32_t c = s16(ee, kCursor);
        const std::uint16_t pressed = fe.pad_buttons();
        const std::uint16_t repeat = ee.read16(kPadRepeat);
        std::int32_t to = c;
        if ((pressed & kUp) != 0 && c == 0) {
            to = n - 1;
        } else if ((pressed & kDown) != 0 && c == n - 1) {
            to = 0;
        } else if ((repeat & kDown) != 0) {
            to = c + 1;
        } else if ((repeat & kUp) != 0) {
            to = c - 1;
        }
        to = std::max(std::min(to, n - 1), 0);
        set16(ee, kCursor, to);
        fe.title_menu_highlight(menu, to);
        if (to != c) {
            fe.sound_play(kSoundCursor);
            set16(ee, kPulseValue, 255);
        }
    }
    fe.title_pulse_step(kPulseValue, kPulseDelta);
    if (sub < 2) {
        // Opening: the items fade in together up to alpha 128.
        const std::int32_t value = std::clamp<std::int32_t>(s16(ee, kPulseValue), 0, 128);
        set16(ee, kPulseValue, value);
        for (std::int32_t i = 0; i < n; ++i) ee.write8(fe.title_item_sprite(menu, i) + kSpriteAlpha, value);
    } else {
        ee.write8(fe.title_item_sprite(menu, s16(ee, kCursor)) + kSpriteAlpha, ee.read16(kPulseValue) & 0xFF);
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t s = fe.title_item_sprite(menu, i);
        ee.write_float(s + kSpriteScaleX, std::min(std::max(ee.read_float(scale_x(i)), 1.0f), 5.0f));
        ee.write_float(s + kSpriteScaleY, std::min(std::max(ee.read_float(scale_y(i)), 0.0f), 1.0f));
    }
}

}  // namespace

void FrontEnd::title_menu(const TitleMenu& menu) const {
    if (!menu_step(*this, menu)) {
        if (s16(ee, kCancelled) == 0) {
            title_choose(title_item_id(menu, s16(ee, kCursor)));
        } else {
            set16(ee, kState, s16(ee, kState) - 1);  // back to the prompt
        }
        set16(ee, kCursor, 0);
        set16(ee, kSubState, 0);
    }
    menu_tail(*this, menu);
}

void FrontEnd::title_second_menu(const TitleMenu& menu) const {
    if (!menu_step(*this, menu)) {
        if (s16(ee, kCancelled) == 0) {
            title_fade_out();
            set16(ee, kState, 6);
            set16(ee, kMovie, s16(ee, kMovieTable + 2 * static_cast<std::uint32_t>(s16(ee, kCursor))));
            set16(ee, kReturnState, 4);
            set16(ee, kCursor, 0);
        } else {
            set16(ee, kState, s16(ee, kState) - 1);  // back to the main menu, on its last item
            set16(ee, kCursor, s16(ee, kMainCount) - 1);
        }
        set16(ee, kSubState, 0);
    }
    menu_tail(*this, menu);
}

void FrontEnd::title_choose(std::int32_t item) const {
    switch (item) {
        case 0:
            set16(ee, kResult, 3);
            title_fade_out();
            set16(ee, kState, 8);
            message("title: NEW GAME chosen");
            break;
        case 1:
            title_fade_out();
            set16(ee, kState, 7);
            message("title: LOAD chosen");
            break;
        case 2:
            set16(ee, kState, s16(ee, kState) + 1);
            message("title: MOVIE chosen");
            break;
        default:
            break;
    }
}

void FrontEnd::title_menu_highlight(const TitleMenu& menu, std::int32_t cursor) const {
    const std::int32_t n = s16(ee, menu.count_word);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint8_t g = i == cursor ? 128 : 64;
        sprite_rgba_at(title_item_sprite(menu, i), g, g, g, 128);
    }
}

std::int32_t FrontEnd::title_item_id(const TitleMenu& menu, std::int32_t position) const {
    if (menu.id_tables == 0) return position;
    const std::uint32_t table = s16(ee, menu.count_word) == 3 ? kItemIds3 : kItemIds2;
    return s16(ee, table + 2 * static_cast<std::uint32_t>(position));
}

std::uint32_t FrontEnd::title_item_sprite(const TitleMenu& menu, std::int32_t position) const {
    return sprite(ee, title_item_id(menu, position) + menu.first_sprite);
}

}  // namespace mr
