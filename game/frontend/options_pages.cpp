// The OPTIONS screen's controller page (eight controller types, each shown as up to three tabs of
// button assignments) and its game settings page (ten switches of the settings word and a
// defaults entry behind a yes/no question).
#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/options_screen.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_options.hpp"
#include "game/gfx/ee_draw_state.hpp"

namespace mr::options_fe {

namespace {

namespace uo = ui_options;
constexpr std::uint16_t kPagePriority = kDrawPriorityNormal;
using uo::kSettingsColours;
using uo::kSettingsPanelColour;
using uo::kSettingsPanels;
using uo::kSettingsRows;
using uo::kSettingsValueStrings;
using uo::kSettingsValueX;

// The pointer is read from EE memory at each call, so nothing here holds a stale address. The
// block's first word is the sprite set the page draws with; the text object's pointer is at
// kTextObject.
std::uint32_t options_block(const FrontEnd& fe) { return fe.ee.read32(kOptionsObjectsWord); }
// Sign-extends the halfword, so a stored 0xFFFF comes back as -1 and table coordinates may be
// negative.
std::int32_t options_half(const FrontEnd& fe, std::uint32_t at) { return static_cast<std::int16_t>(fe.ee.read16(at)); }

// The sprite of a button by its pad bit.
std::int32_t button_sprite(std::int32_t button) {
    // Matches exactly one bit: a value of 0 or of two bits together gives sprite 0, which
    // draw_button_list still draws.
    switch (button) {
        case 0x01: return 11;
        case 0x02: return 14;
        case 0x04: return 10;
        case 0x08: return 13;
        case 0x10: return 8;
        case 0x20: return 7;
        case 0x40: return 41;
        case 0x80: return 9;
        case 0x100: return 16;
        case 0x200: return 12;
        case 0x400: return 15;
        default: return 0;
    }
}

// Prints one string at half scale through kScratch. The caller queues the glyph set and zeroes
// kUsed beforehand, once for a whole run of strings. Without a text object it returns before the
// scratch buffer is touched, and string address 0 prints as empty text.
void print_setting(const FrontEnd& fe, std::uint32_t string, std::uint8_t r, std::uint8_t g, std::uint8_t b, float x,
                float y) {
    const std::uint32_t t = fe.ee.read32(options_block(fe) + kTextObject);
    if (t == 0) return;
    std::uint32_t i = 0;
    // The bound is tested before the read, so at most 31 characters are copied and the terminator
    // lands no further than kScratch + 31.
    if (string != 0)
        for (std::uint8_t c; i < 31 && (c = fe.ee.read8(string + i)) != 0; ++i) fe.ee.write8(kScratch + i, c);
    fe.ee.write8(kScratch + i, 0);
    fe.text_colour(t, r, g, b);
    fe.text_print(x, y, 0.5f, t, kScratch, 0, 0);
}

}  // namespace

// Callers on this page follow it with build_button_tabs, because the tabs shown have to be rebuilt
// for the newly loaded type.
void load_control_type(const FrontEnd& fe, std::int32_t type) {
    EeView m = fe.ee;
    uo::load_control_type(m, type);
}

// A true result from the builder means that actions were left out. That is just noted, and the
// page carries on with the tabs as built.
void build_button_tabs(const FrontEnd& fe) {
    EeView m = fe.ee;
    if (uo::build_button_tabs(m, options_block(fe)))
        fe.note_once("OPTIONS: a controller tab holds more than 20 actions; 20 are shown");
}

// Runs one frame of the controller page: rebuild the tabs, take one button, then draw. Returns 0
// to stay, -1 when Triangle cancels and -2 when Cross confirms; the page is still drawn on the
// frame that leaves it.
std::int32_t controller_page_step(const FrontEnd& fe) {
    const std::uint32_t o = options_block(fe);
    build_button_tabs(fe);
    fe.sprite_set_queue(fe.ee.read32(o), kPagePriority, true);
    // Tabs 1 and 2 count as present when they hold at least one action; tab 0 is always reachable.
    const bool one = options_half(fe, o + uo::kTabCounts + 2) != 0, two = options_half(fe, o + uo::kTabCounts + 4) != 0;
    std::int32_t tab = options_half(fe, o + uo::kShownTab);
    std::int32_t type = options_half(fe, o + uo::kPreviewedType);

    // Slot marks of tabs 2, 0 and 1: 1 left slot, 2 right slot, 3 both.
    std::int32_t a = 0, z = 0, c = 0;
    // With both extra tabs, tab 0 has tab 1 on its left (c = 1) and tab 2 on its right (a = 2).
    // With tab 1 alone, the else branch raises c from 1 to 3, as Left and Right both lead there.
    if (tab == 0) {
        if (one) c = 1;
        if (two) a = 2;
        else if (one) c = 3;
    } else if (tab == 1) {
        // Right leads from tab 1 to tab 0. Without a tab 2 Left leads there as well, hence 3.
        z = two ? 2 : 3;
        if (two) a = 1;
    } else if (tab == 2) {
        // The mirror case: Left leads from tab 2 to tab 0, and Right does too when there is no tab
        // 1.
        z = one ? 1 : 3;
        if (one) c = 2;
    }

    const std::uint16_t p = fe.ee.read16(kPadPressed);
    // Stores the new tab for the next frame. The marks were worked out for the tab being left, so
    // the mark of a tab 1 or 2 moved to is changed here for this frame's drawing; the next frame
    // works them out afresh.
    const auto move = [&](std::int32_t to) {
        tab = to;
        fe.ee.write16(o + uo::kShownTab, static_cast<std::uint16_t>(tab));
        fe.sound_play(uo::kSoundMove);
        if (to == 2) a = 1;
        if (to == 1) c = 1;
    };
    // Shows another type without confirming it: the choice goes to kPreviewedType, and
    // kControlType is written by Cross. The tab returns to 0 because the new type may have no tab
    // 1 or 2. The load comes before the rebuild, so that this frame's button list already shows
    // the new type.
    const auto preview = [&](std::int32_t to) {
        type = to;
        fe.ee.write16(o + uo::kPreviewedType, static_cast<std::uint16_t>(type));
        fe.ee.write16(o + uo::kShownTab, 0);
        tab = 0;
        load_control_type(fe, type);
        build_button_tabs(fe);
        fe.sound_play(uo::kSoundMove);
    };
    std::int32_t result = 0;
    // Left runs through the tabs as 0, 1, 2, 0 and Right as 0, 2, 1, 0, skipping empty ones. With
    // tab 0 alone neither button does anything or makes a sound. The else-if chain handles one
    // button a frame, Left first.
    if ((p & pad_button::kLeft) != 0) {
        if (tab == 0) {
            if (one) move(1);
            else if (two) move(2);
        } else if (tab == 1) {
            move(two ? 2 : 0);
        } else if (tab == 2) {
            move(0);
        }
    } else if ((p & pad_button::kRight) != 0) {
        if (tab == 0) {
            if (two) move(2);
            else if (one) move(1);
        } else if (tab == 2) {
            move(one ? 1 : 0);
        } else if (tab == 1) {
            move(0);
        }
    } else if ((p & pad_button::kTriangle) != 0) {
        EeView m = fe.ee;
        uo::copy_block(m, uo::kControlBlock, uo::kPageBlockCopy);
        fe.sound_play(uo::kSoundBack);
        // The type is taken from kControlType after the block copy, not from `type`, which may be
        // a mere preview.
        load_control_type(fe, fe.ee.read8(uo::kControlType));
        build_button_tabs(fe);
        result = -1;
    } else if ((p & pad_button::kCross) != 0) {
        fe.sound_play(uo::kSoundDecide);
        // No load is needed here, since preview() already loaded the type when it was chosen.
        fe.ee.write8(uo::kControlType, static_cast<std::uint8_t>(type));
        result = -2;
    } else if ((p & pad_button::kDown) != 0) {
        // Types run from 0 to 7 without wrapping; sprites 20 and 17 below are drawn under the same
        // limits, so each shows while its direction still has a type.
        if (type < 7) preview(type + 1);
    } else if ((p & pad_button::kUp) != 0) {
        if (type > 0) preview(type - 1);
    }

    // Each side shows at most one mark, with tab 0 before tab 1 before tab 2. On tab 0 with both
    // extra tabs, c = 1 puts sprites 22 and 24 on the left and a = 2 puts 23 and 61 on the right.
    if (z == 1 || z == 3) options_sprite_at(fe, 22, 51, 370), options_sprite_at(fe, 21, 51, 370);
    else if (c == 1 || c == 3) options_sprite_at(fe, 22, 51, 370), options_sprite_at(fe, 24, 51, 370);
    else if (a == 1 || a == 3) options_sprite_at(fe, 22, 51, 370), options_sprite_at(fe, 25, 51, 370);
    if (z == 2 || z == 3) options_sprite_at(fe, 23, 555, 370), options_sprite_at(fe, 59, 555, 370);
    else if (c == 2 || c == 3) options_sprite_at(fe, 23, 555, 370), options_sprite_at(fe, 60, 555, 370);
    else if (a == 2 || a == 3) options_sprite_at(fe, 23, 555, 370), options_sprite_at(fe, 61, 555, 370);
    options_sprite_at(fe, 40, 104, 27);
    options_sprite_at(fe, 30, 72, 62);
    options_sprite_at(fe, 6, 118, 220);
    if (type > 0) options_sprite_at(fe, 20, 303, 50);
    if (type < 7) options_sprite_at(fe, 17, 303, 400);
    draw_button_list(fe, tab);
    if (const std::uint32_t t = fe.ee.read32(o + kTextObject); t != 0) {
        fe.sprite_set_queue(t + ui_text::kGlyphSet, kPagePriority, true);
        fe.ee.write16(t + ui_text::kUsed, 0);
        fe.text_colour(t, 255, 100, 100);
        // The names are a table of string pointers, four bytes each: type 7 is read at +28.
        fe.text_print(15, 82, 0.5f, t, fe.ee.read32(uo::kControlTypeNames + 4 * static_cast<std::uint32_t>(type)), 0, 0);
    }
    queue_options_setup(fe);
    // The name above queued the glyph set, so the page's own set is queued again for the last two
    // sprites.
    fe.sprite_set_queue(fe.ee.read32(o), kPagePriority, true);
    options_sprite_at(fe, 42, 465, 400);
    options_sprite_at(fe, 47, 575, 400);
    return result;
}

void draw_controller_panel(const FrontEnd& fe) {
    const std::uint32_t rec = fe.ee.read32(kOptionsFramesWord);
    const auto z = static_cast<std::uint32_t>(options_depth(fe));
    struct Rect {
        std::int32_t x0, y0, x1, y1;
        std::uint8_t grey, a;
    };
    // Coordinates are sixteenths of a pixel: 10240 is 640 pixels. The box 80, 2544, 4256, 5040
    // spans (5, 159) to (266, 315), a faint fill with four edge lines two pixels thick.
    static constexpr Rect kRects[] = {
        {0, 1280, 10240, 5968, 16, 100},     {2560, 1280, 10240, 1312, 255, 100}, {0, 5968, 10240, 6000, 255, 100},
        {0, 6384, 10240, 6416, 255, 100},    {80, 2544, 4256, 5040, 255, 16},     {80, 2544, 4256, 2576, 255, 100},
        {80, 5040, 4256, 5008, 255, 100},    {80, 2544, 112, 5040, 255, 100},     {4224, 2544, 4256, 5040, 255, 100},
    };
    panel_begin(fe, rec);
    for (const Rect& r : kRects) panel_rect(fe, rec, r.x0, r.y0, r.x1, r.y1, z, r.grey, r.grey, r.grey, r.a);
    panel_end(fe, rec);
}

// Draws the chosen tab as rows of 26 pixels centred on y 236. With n = 4 the box spans 184 to 288
// and the button sprites stand at 181, 207, 233 and 259. Nothing is drawn when one of the four EE
// objects is missing. The tabs must have been built first, as counts and entries come from the
// options block.
void draw_button_list(const FrontEnd& fe, std::int32_t tab) {
    const std::uint32_t o = options_block(fe);
    const std::uint32_t set = fe.ee.read32(o), rec = fe.ee.read32(o + kButtonListPacket);
    const std::uint32_t lists = fe.ee.read32(kOptionsMenuListsWord), fields = fe.ee.read32(kOptionsTextFieldsWord);
    if (set == 0 || rec == 0 || lists == 0 || fields == 0) return;
    const std::int32_t n = options_half(fe, o + uo::kTabCounts + 2 * static_cast<std::uint32_t>(tab));
    queue_options_setup(fe);
    panel_begin(fe, rec);
    panel_rect(fe, rec, 16 * 278, 16 * (236 - 13 * n), 16 * 621, 16 * (236 + 13 * n),
               static_cast<std::uint32_t>(options_depth(fe)), 0, 0, 0, 64);
    panel_end(fe, rec);
    const std::uint32_t g = lists + 148;
    fe.list_reset(g);
    fe.list_set_counts(g, n, n);
    fe.list_set_items(g, {26, 49, 50, 51, 52, 53, 54, 55, 56, 57});
    fe.list_set_cursor_sprite(g, set, -1, 0, 0);
    fe.list_layout(g, set, 431, 233 - 13 * n, 26);
    fe.list_input(g, 0, false);
    fe.sprite_set_queue(set, kPagePriority, true);
    fe.list_draw(g, set, 1);
    // The heading of tabs 1 and 2 follows the box, 22 and 28 pixels above its top edge; tab 0 has
    // none.
    if (tab == 1 || tab == 2) {
        options_sprite_at(fe, 31, 322, 214 - 13 * n);
        options_sprite_at(fe, tab == 1 ? 32 : 33, 292, 208 - 13 * n);
    }
    // An entry is four bytes: the text number at +0 and the pad bit at +2, which button_sprite
    // turns into a sprite.
    const std::uint32_t entries = o + uo::kTabs[static_cast<std::size_t>(tab)];
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t sprite = button_sprite(options_half(fe, entries + 4 * static_cast<std::uint32_t>(i) + 2));
        fe.sprite_set_queue(set, kPagePriority, true);
        fe.sprite_rgba(set, sprite, 128, 128, 128, 128);
        options_sprite_at(fe, sprite, 280, 233 - 13 * n + 26 * i);
    }
    for (std::int32_t i = 0; i < n; ++i)
        fe.text_field_draw_line(330.0f, static_cast<float>(238 - 13 * n + 26 * i), fields + 256,
                                static_cast<std::int16_t>(fe.ee.read16(entries + 4 * static_cast<std::uint32_t>(i))),
                                kPagePriority);
}

// Runs one frame of the settings page and returns true when Triangle leaves it. Leaving sets
// kSettingsAfresh, so the next visit starts on row 0 with the question closed.
bool game_settings_frame(const FrontEnd& fe) {
    if (fe.ee.read8(kSettingsAfresh) != 0) {
        fe.ee.write8(kSettingsCursor, 0);
        fe.ee.write8(kSettingsAfresh, 0);
        fe.ee.write8(kSettingsQuestion, 0);
    }
    options_sprite_at(fe, 39, 104, 27);
    const std::int32_t cursor = game_settings_step(fe, static_cast<std::int8_t>(fe.ee.read8(kSettingsCursor)));
    fe.ee.write8(kSettingsCursor, static_cast<std::uint8_t>(cursor));
    draw_game_settings_page(fe, cursor);
    // The question flag is read again after the step, so Triangle is ignored while the question
    // stands, including the frame that opened it.
    if ((fe.ee.read16(kPadPressed) & pad_button::kTriangle) != 0 && fe.ee.read8(kSettingsQuestion) == 0) {
        fe.ee.write8(kSettingsAfresh, 1);
        fe.sound_play(uo::kSoundBack);
        return true;
    }
    return false;
}

// Rows 0 to 9 are switches and row 10 is the defaults entry. The question opens from row 10 and
// holds the cursor there until it is answered.
std::int32_t game_settings_step(const FrontEnd& fe, std::int32_t cursor) {
    const bool question = fe.ee.read8(kSettingsQuestion) != 0;
    if (!question) cursor = options_cursor_step(fe, cursor, 10);
    const std::uint16_t p = fe.ee.read16(kPadPressed);
    if (cursor < 10) {
        // A switch has two states, so each of the three buttons flips it, and several pressed at
        // once still flip it once. kSettingBits gives the row's bit position: position 3 toggles
        // mask 0x8.
        if ((p & (pad_button::kLeft | pad_button::kRight | pad_button::kCross)) != 0) {
            fe.sound_play(uo::kSoundToggle);
            fe.ee.write32(uo::kSettingsWord,
                          fe.ee.read32(uo::kSettingsWord) ^ (1u << uo::kSettingBits[static_cast<std::size_t>(cursor)]));
        }
    } else if (question) {
        // The prompt runs before Cross is tested, so the answer used is this frame's. Cross closes
        // the question either way; the defaults are restored when the answer is 1.
        const std::int32_t r = yes_no_prompt(fe, 320 - static_cast<std::int32_t>(fe.ee.read32(kScreenMarginX)), 224);
        if ((p & pad_button::kCross) != 0) {
            fe.ee.write8(kSettingsQuestion, 0);
            if (r == 1) {
                EeView m = fe.ee;
                uo::restore_default_settings(m);
            }
        }
    } else if ((p & pad_button::kCross) != 0) {
        // `question` was read at the top, so the prompt first runs next frame and the Cross that
        // opens it cannot also answer it.
        yes_no_preselect(fe, fe.ee.read32(msgee::kMarkerList), 1);
        fe.sound_play(uo::kSoundDecide);
        fe.ee.write8(kSettingsQuestion, 1);
    }
    return cursor;
}

void draw_game_settings_page(const FrontEnd& fe, std::int32_t cursor) {
    const std::uint32_t fields = fe.ee.read32(kOptionsTextFieldsWord);
    for (std::int32_t i = 0; i <= 10; ++i) {
        // A row record is four halfwords: x, an offset added to x, y and the text number.
        const std::uint32_t row = kSettingsRows + 8 * static_cast<std::uint32_t>(i);
        fe.text_field_draw_line(static_cast<float>(options_half(fe, row) + options_half(fe, row + 2)), static_cast<float>(options_half(fe, row + 4)),
                                fields + (i == cursor ? 128 : 0), static_cast<std::int16_t>(fe.ee.read16(row + 6)),
                                kPagePriority);
    }
    if (const std::uint32_t t = fe.ee.read32(options_block(fe) + kTextObject); t != 0) {
        fe.sprite_set_queue(t + ui_text::kGlyphSet, kPagePriority, true);
        // Zeroed once, ahead of the ten print_setting calls; doing it between them would restart
        // the count for each value.
        fe.ee.write16(t + ui_text::kUsed, 0);
    }
    const std::uint32_t settings = fe.ee.read32(uo::kSettingsWord);
    // Stops at row 9, because the defaults entry has no value to show.
    for (std::int32_t i = 0; i < 10; ++i) {
        const std::uint32_t v = uo::setting_shown(settings, static_cast<std::size_t>(i));
        // Each value has six colour bytes, three for a plain row and three for the selected one:
        // value 1 on the cursor's row is read at +9. The string and the x position also depend on
        // the value, not the row.
        const std::uint32_t colour = kSettingsColours + 6 * v + (i == cursor ? 3 : 0);
        print_setting(fe, fe.ee.read32(kSettingsValueStrings + 4 * v), fe.ee.read8(colour), fe.ee.read8(colour + 1),
                   fe.ee.read8(colour + 2), static_cast<float>(options_half(fe, kSettingsValueX + 2 * v)),
                   static_cast<float>(options_half(fe, kSettingsRows + 8 * static_cast<std::uint32_t>(i) + 4) + 12));
    }
    const std::uint32_t rec = fe.ee.read32(kOptionsBoxesWord);
    const auto z = static_cast<std::uint32_t>(options_depth(fe));
    panel_begin(fe, rec);
    for (std::int32_t i = 0; i <= 10; ++i) {
        const std::uint32_t box = kSettingsPanels + 8 * static_cast<std::uint32_t>(i);
        const std::uint32_t c = kSettingsPanelColour + (i == cursor ? 3 : 0);
        // Box corners are stored in whole pixels and scaled by 16 for panel_rect.
        panel_rect(fe, rec, 16 * options_half(fe, box), 16 * options_half(fe, box + 2), 16 * options_half(fe, box + 4), 16 * options_half(fe, box + 6), z,
                   fe.ee.read8(c), fe.ee.read8(c + 1), fe.ee.read8(c + 2), 100);
    }
    panel_end(fe, rec);
    queue_options_setup(fe);
    fe.sprite_set_queue(fe.ee.read32(options_block(fe)), kPagePriority, true);
    if (cursor < 10) {
        options_sprite_at(fe, 44, 385, 400);
        options_sprite_at(fe, 45, 475, 400);
    } else {
        options_sprite_at(fe, 44, 380, 400);
        options_sprite_at(fe, 42, 470, 400);
    }
    options_sprite_at(fe, 47, 575, 400);
}

}  // namespace mr::options_fe
