// The game's OPTIONS screen in the front end: the frame with its fades and the save question, the
// main page and the shared drawing of its pages.
#include "game/frontend/options_screen.hpp"

#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_options.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/frame_words.hpp"

#include <bit>

namespace mr {

namespace options_fe {

namespace {

namespace uo = ui_options;
using ui_packets::Words;

// Runs the screen one frame per call as a state machine whose state, row and open page are bytes
// in EE memory, so no C++ object carries them between frames. States 0 and 1 fade in, 2 runs the
// main page or the page opened from it, 3 asks whether to save, 4 runs the save screen, and 5 to 7
// wait for the fade-out to end. Input edits the settings word and the control block in place, and
// the save question compares both with their opening copies. Sprites, text and panels are queued
// again for each frame, a sprite set before its sprites.
constexpr std::uint16_t kPriority = kDrawPriorityNormal;
// The yes/no list and its SpriteSet (sprite 1 the cursor, 2 and 3 YES and NO).
constexpr std::uint32_t kYesNoList = msgee::kMarkerList;
constexpr std::uint32_t kYesNoSet = msgee::kMarkerSet;
// MenuList: +144 item count, +145 visible rows.
constexpr std::uint32_t kListCount = 144, kListVisible = 145;

// Neither this pointer nor the sprite set behind its first word is tested here: options_screen
// returns early when either is zero, before any page code follows them.
std::uint32_t objects(const FrontEnd& fe) { return fe.ee.read32(kOptionsObjectsWord); }
std::uint32_t sprite_set(const FrontEnd& fe) { return fe.ee.read32(objects(fe)); }
std::uint32_t text_object(const FrontEnd& fe) { return fe.ee.read32(objects(fe) + kTextObject); }
std::uint16_t pressed(const FrontEnd& fe) { return fe.ee.read16(kPadPressed); }
// Takes the low 16 bits as signed, so a table entry of 0xFFF0 becomes -16 instead of 65520.
std::int32_t s16(std::uint32_t v) { return static_cast<std::int16_t>(v); }

void queue_backdrop(const FrontEnd& fe) {
    const std::uint32_t set = fe.ee.read32(campaign_ee::kCampaignBlock) + campaign_ee::kSetC2;
    fe.sprite_set_queue(set, kPriority, true);
    fe.sprite_queue(set, 0, kPriority);
}

// Starts fade 1, the one close_options_screen polls with fade_done(1); fade 0 is the opening one.
void fade_out(const FrontEnd& fe) { fe.screen_fade(1, 2); }

// The text at `string` printed from the scratch at (x, y), size 0.5, in (r, g, b).
void print_value(const FrontEnd& fe, std::uint32_t string, std::uint32_t colour, float x, float y) {
    const std::uint32_t t = text_object(fe);
    if (t == 0) return;
    for (std::uint32_t i = 0; i < 8; ++i) fe.ee.write8(kScratch + i, 0);
    std::uint32_t i = 0;
    // At most 31 characters are copied, so the terminator lands at index 31 at the latest and the
    // text stays within 32 bytes, clear of the records number at kScratch + 0x40. A zero string
    // address prints an empty text.
    if (string != 0)
        for (std::uint8_t c; i < 31 && (c = fe.ee.read8(string + i)) != 0; ++i) fe.ee.write8(kScratch + i, c);
    // The copy loop stops before storing the zero it finds, so the terminator has to be written
    // here.
    fe.ee.write8(kScratch + i, 0);
    fe.text_colour(t, fe.ee.read8(colour), fe.ee.read8(colour + 1), fe.ee.read8(colour + 2));
    fe.text_print(x, y, 0.5f, t, kScratch, 0, 0);
}

// Must run before the frame's print_value calls: it queues the glyph set they draw with and sets
// the TextObject's kUsed halfword back to 0.
void begin_values(const FrontEnd& fe) {
    const std::uint32_t t = text_object(fe);
    if (t == 0) return;
    fe.sprite_set_queue(t + ui_text::kGlyphSet, kPriority, true);
    fe.ee.write16(t + ui_text::kUsed, 0);
}

// Rows of 4 u16 {x, x offset, y, line}: each line from the normal or the highlighted field.
void draw_labels(const FrontEnd& fe, std::uint32_t table, std::int32_t rows, std::int32_t highlighted) {
    const std::uint32_t fields = fe.ee.read32(kOptionsTextFieldsWord);
    for (std::int32_t i = 0; i < rows; ++i) {
        const std::uint32_t row = table + 8 * static_cast<std::uint32_t>(i);
        // The x position is the sum of two signed entries, so a row of {100, -4, y, line} is drawn
        // at 96.
        const float x = static_cast<float>(s16(fe.ee.read16(row)) + s16(fe.ee.read16(row + 2)));
        fe.text_field_draw_line(x, static_cast<float>(s16(fe.ee.read16(row + 4))),
                                fields + (i == highlighted ? 128 : 0), static_cast<std::int16_t>(fe.ee.read16(row + 6)),
                                kPriority);
    }
}

// Row panels {x0, y0, x1, y1} in pixels on the row-panel packet, alpha 100.
void draw_row_panels(const FrontEnd& fe, std::uint32_t table, std::int32_t rows, std::uint32_t colours,
                     std::int32_t highlighted) {
    const std::uint32_t rec = fe.ee.read32(kOptionsBoxesWord);
    const auto z = static_cast<std::uint32_t>(options_depth(fe));
    panel_begin(fe, rec);
    for (std::int32_t i = 0; i < rows; ++i) {
        const std::uint32_t box = table + 8 * static_cast<std::uint32_t>(i);
        // The colour table holds two RGB triples: bytes 0 to 2 for a normal row and 3 to 5 for the
        // highlighted one. A highlighted index of -1 matches no row, so all get the normal colour.
        const std::uint32_t c = colours + (i == highlighted ? 3 : 0);
        // The table is in whole pixels while panel_rect takes sixteenths, hence the factor 16:
        // pixel 98 becomes 1568.
        panel_rect(fe, rec, 16 * s16(fe.ee.read16(box)), 16 * s16(fe.ee.read16(box + 2)), 16 * s16(fe.ee.read16(box + 4)),
                   16 * s16(fe.ee.read16(box + 6)), z, fe.ee.read8(c), fe.ee.read8(c + 1), fe.ee.read8(c + 2), 100);
    }
    panel_end(fe, rec);
}

}  // namespace

// The sprite is moved before it is queued, and the callers queue the screen's sprite set first.
void options_sprite_at(const FrontEnd& fe, std::int32_t n, std::int32_t x, std::int32_t y) {
    const std::uint32_t set = sprite_set(fe);
    fe.sprite_move(set, n, x, y);
    fe.sprite_queue(set, n, kPriority);
}

// A panel packet is built in a fixed order: panel_begin, one or more panel_rect calls on the same
// record, then panel_end, which queues it. All three pass the same kMasked value.
void panel_begin(const FrontEnd& fe, std::uint32_t rec) {
    EeView m = fe.ee;
    ui_options::panel_begin(m, rec, Words::kMasked);
}

void panel_rect(const FrontEnd& fe, std::uint32_t rec, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                std::int32_t y1, std::uint32_t z, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    EeView m = fe.ee;
    ui_options::panel_rect(m, rec, x0, y0, x1, y1, z, r, g, b, a, Words::kMasked);
}

void panel_end(const FrontEnd& fe, std::uint32_t rec) {
    EeView m = fe.ee;
    ui_options::panel_end(m, rec, Words::kMasked);
}

// Two reads are needed: the word holds the address of a record, and that record's first word is
// the packet to queue.
void queue_options_setup(const FrontEnd& fe) {
    fe.draw_queue_add(fe.ee.read32(fe.ee.read32(kOptionsBackdropWord)), kDrawPackets, 1, kPriority);
}

std::int32_t options_depth(const FrontEnd& fe) { return f2i_sat(fe.ee.read_float(kRectDepth)); }

// The sound is handed over as a callback, so the shared step decides when the cursor has moved and
// the sound is due.
std::int32_t options_cursor_step(const FrontEnd& fe, std::int32_t row, std::int32_t last) {
    EeView m = fe.ee;
    return uo::cursor_step(m, row, last, [&] { fe.sound_play(uo::kSoundMove); });
}

// The settings word must already hold the new bits when this is called, since no value is passed
// along. Without a game object the change stays in EE memory and nothing else happens.
void apply_sound_and_vibration_options(const FrontEnd& fe) {
    if (fe.game != nullptr) fe.game->fe_options_apply();
}

void draw_options_panel(const FrontEnd& fe) {
    const std::uint32_t rec = fe.ee.read32(kOptionsFramesWord);
    const auto z = static_cast<std::uint32_t>(options_depth(fe));
    panel_begin(fe, rec);
    // Coordinates are sixteenths of a pixel: 10240 is 640 pixels wide and 1568 to 6416 covers rows
    // 98 to 401. The two white strips that follow are each 2 pixels high, 98 to 100 and 399 to
    // 401, and lie on the edges of the grey panel.
    panel_rect(fe, rec, 0, 1568, 10240, 6416, z, 16, 16, 16, 100);
    panel_rect(fe, rec, 0, 1568, 10240, 1600, z, 255, 255, 255, 100);
    panel_rect(fe, rec, 0, 6384, 10240, 6416, z, 255, 255, 255, 100);
    panel_end(fe, rec);
}

void draw_options_main_page(const FrontEnd& fe, std::int32_t cursor, std::uint32_t vibration, std::uint32_t sound,
                            std::int32_t type, bool draw_only) {
    // Drawing only suppresses the highlight, but the cursor still picks the second button sprite
    // at the end.
    const std::int32_t highlighted = draw_only ? -1 : cursor;
    draw_labels(fe, uo::kMainRows, 6, highlighted);
    begin_values(fe);
    for (std::uint32_t row = 0; row < 3; ++row) {
        const std::uint32_t at = uo::kMainRows + 8 * row;
        const std::int32_t x = s16(fe.ee.read16(at)), y = s16(fe.ee.read16(at + 4));
        // Each row has 6 colour bytes, a normal and a highlighted triple, so highlighted row 1
        // reads from offset 6 + 3 = 9.
        const std::uint32_t colour = uo::kMainColours + 6 * row + (static_cast<std::int32_t>(row) == highlighted ? 3 : 0);
        if (row == 2) {
            print_value(fe, fe.ee.read32(uo::kControlTypeNames + 4 * static_cast<std::uint32_t>(type)), colour,
                        static_cast<float>(x + 294), static_cast<float>(y + 10));
        } else {
            // The value indexes a pair of string addresses and a pair of x offsets, so it must be
            // 0 or 1. Row 1 with value 1 reads the string address at 8 + 4 = 12 and the offset at
            // 4 + 2 = 6.
            const std::uint32_t v = row == 0 ? vibration : sound;
            print_value(fe, fe.ee.read32(uo::kMainValueStrings + 8 * row + 4 * v), colour,
                        static_cast<float>(x + s16(fe.ee.read16(uo::kMainValueX + 4 * row + 2 * v))),
                        static_cast<float>(y + 10));
        }
    }
    draw_row_panels(fe, uo::kMainPanels, 6, uo::kMainPanelColour, highlighted);
    queue_options_setup(fe);
    fe.sprite_set_queue(sprite_set(fe), kPriority, true);
    options_sprite_at(fe, 44, 480, 400);
    // Rows 0 and 1 change with left, right or cross and get sprite 45; the other rows react to
    // cross alone and get 42.
    options_sprite_at(fe, cursor < 2 ? 45 : 42, 570, 400);
}

// With draw_only set, no buttons are read and the row and page bytes stay as they are, which lets
// the fades show the page safely frozen. Otherwise the open page is identified by the row it was
// opened from, so the row must not move while the page byte is set.
std::int32_t options_screen_main(const FrontEnd& fe, bool draw_only) {
    EeView m = fe.ee;
    const std::uint32_t o = objects(fe);
    const std::uint32_t set = sprite_set(fe);
    std::uint8_t page = fe.ee.read8(uo::kPageOpen);
    std::int32_t row = static_cast<std::int8_t>(fe.ee.read8(uo::kMainRow));
    // These read memory on each use, so the drawing at the end of the frame shows a setting
    // toggled earlier in the same frame.
    const auto settings = [&] { return fe.ee.read32(uo::kSettingsWord); };
    const auto type = [&] { return static_cast<std::int32_t>(fe.ee.read8(uo::kControlType)); };

    if (draw_only) {
        queue_options_setup(fe);
        fe.sprite_set_queue(set, kPriority, true);
        options_sprite_at(fe, 29, 105, 32);
        options_sprite_at(fe, 38, 104, 27);
        draw_options_panel(fe);
    } else {
        // The flag is raised when the exit row is chosen, so the tints are reset and the snapshot
        // is taken once per visit, on its first interactive frame.
        if (fe.ee.read8(uo::kSnapshotDue) != 0) {
            fe.ee.write8(uo::kSnapshotDue, 0);
            for (std::int32_t n = 0; n < 49; ++n) fe.sprite_rgba(set, n, 128, 128, 128, 128);
            for (const std::int32_t n : {42, 44, 45, 47}) fe.sprite_rgba(set, n, 255, 255, 255, 128);
            uo::take_snapshot(m);
        }
        const std::uint8_t alpha = uo::blink_alpha(m, fe.ee.read32(kEeFrameStep));
        for (const std::int32_t n : {17, 18, 19, 20, 22, 23}) fe.sprite_rgba(set, n, 128, 128, 128, alpha);
        queue_options_setup(fe);
        fe.sprite_set_queue(set, kPriority, true);
        options_sprite_at(fe, 29, 105, 32);
        if (page == 0) options_sprite_at(fe, 38, 104, 27);

        if (row == 2 && page != 0) {
            draw_controller_panel(fe);
        } else {
            draw_options_panel(fe);
            if (page == 0) {
                row = options_cursor_step(fe, row, 5);
                // Triangle moves the cursor to the exit row instead of leaving. The test for row 5
                // keeps the back sound from repeating there.
                if ((pressed(fe) & pad_button::kTriangle) != 0 && row != 5) {
                    fe.sound_play(uo::kSoundBack);
                    row = 5;
                }
                fe.ee.write8(uo::kMainRow, static_cast<std::uint8_t>(row));
            }
        }

        const std::uint16_t p = pressed(fe);
        const bool change = (p & (pad_button::kLeft | pad_button::kRight | pad_button::kCross)) != 0;
        const bool cross = (p & pad_button::kCross) != 0;
        switch (row) {
            case 0:
                if (change) {
                    fe.sound_play(uo::kSoundToggle);
                    // The bit is flipped in memory first, because the apply call and the vibration
                    // test below both work from the stored word.
                    fe.ee.write32(uo::kSettingsWord, settings() ^ uo::kVibrationBit);
                    apply_sound_and_vibration_options(fe);
                    if (fe.game != nullptr) {
                        if ((settings() & uo::kVibrationBit) != 0) fe.game->vibrate(2, 0);
                        else fe.game->vibration_stop();
                    }
                }
                break;
            case 1:
                if (change) {
                    fe.sound_play(uo::kSoundToggle);
                    fe.ee.write32(uo::kSettingsWord, settings() ^ uo::kSoundBit);
                    apply_sound_and_vibration_options(fe);
                }
                break;
            case 2:
                if (page != 0) {
                    // While a page is open the function returns before the main page is drawn.
                    // That also holds for the frame that closes it, so the main page comes back
                    // one frame later.
                    if (controller_page_step(fe) == 0) return 0;
                    fe.ee.write16(o + uo::kShownTab, 0);
                    fe.ee.write8(uo::kPageOpen, 0);
                    return 0;
                }
                if (cross) {
                    fe.sound_play(uo::kSoundDecide);
                    // This sets the local copy, stored after the switch: the main page is still
                    // drawn now and the opened page gets its first step on the next frame, so one
                    // cross press cannot act in both.
                    page = 1;
                    uo::copy_block(m, uo::kPageBlockCopy, uo::kControlBlock);
                    fe.ee.write16(o + uo::kPreviewedType, static_cast<std::uint16_t>(static_cast<std::int8_t>(type())));
                }
                break;
            case 3:
                if (page != 0) {
                    if (game_settings_frame(fe)) fe.ee.write8(uo::kPageOpen, 0);
                    return 0;
                }
                if (cross) {
                    fe.sound_play(uo::kSoundDecide);
                    page = 1;
                }
                break;
            case 4:
                if (page != 0) {
                    if (records_buffer(fe, 0) != 0) fe.ee.write8(uo::kPageOpen, 0);
                    return 0;
                }
                if (cross) {
                    fe.sound_play(uo::kSoundDecide);
                    page = 1;
                }
                break;
            case 5:
                if (cross) {
                    fe.sound_play(uo::kSoundDecide);
                    if (fe.game != nullptr) fe.game->vibration_stop();
                    // The return below skips the common drawing, so the page is drawn here with
                    // the exit row highlighted.
                    draw_options_main_page(fe, 5, (settings() >> 20) & 1, (settings() >> 21) & 1, type(), false);
                    fe.ee.write8(uo::kSnapshotDue, 1);
                    fe.ee.write8(uo::kMainRow, 0);
                    return 1;
                }
                break;
            default: break;
        }
        fe.ee.write8(uo::kPageOpen, page);
    }
    draw_options_main_page(fe, row, (settings() >> 20) & 1, (settings() >> 21) & 1, type(), draw_only);
    return 0;
}

// Gives 0 until the fade-out is done, then resets the state to 0 so that the next call opens the
// screen afresh.
std::int32_t close_options_screen(const FrontEnd& fe) {
    if (!fe.fade_done(1)) return 0;
    fe.ee.write8(options_fe::kState, 0);
    fe.message("options screen closed (FUN_001d67b8)");
    return 1;
}

void yes_no_preselect(const FrontEnd& fe, std::uint32_t list, std::int32_t index) {
    if (index < static_cast<std::int8_t>(fe.ee.read8(list + kListVisible))) fe.list_set_cursor(list, index);
}

std::int32_t yes_no_prompt(const FrontEnd& fe, std::int32_t x, std::int32_t y) {
    const std::uint32_t list = fe.ee.read32(kYesNoList), set = fe.ee.read32(kYesNoSet);
    // The list is shared, so its two counts and its items are set on each frame before the cursor,
    // layout and input calls use them.
    fe.ee.write8(list + kListVisible, 2);
    fe.ee.write8(list + kListCount, 2);
    fe.list_set_items(list, {2, 3});
    fe.list_set_cursor_sprite(list, set, 1, x, y + 12);
    fe.list_layout(list, set, x, y, 24);
    fe.list_input(list, 1, false);
    fe.sprite_set_queue(set, 0x80C8, true);
    const std::int32_t r = fe.list_draw(list, set, 7);
    if (r == 1) fe.sound_play(uo::kSoundDecide);
    if (r == 2) fe.sound_play(uo::kSoundBack);
    return r;
}

std::int32_t save_changes_prompt(const FrontEnd& fe, bool interactive) {
    // Contents are compared, not edits: vibration switched off and on again gives the same word,
    // and with an equal control block the answer is 3 with nothing drawn.
    bool changed = fe.ee.read32(uo::kSettingsWord) != fe.ee.read32(uo::kOpeningSettings);
    for (std::uint32_t i = 0; i < uo::kControlBlockBytes && !changed; ++i)
        changed = fe.ee.read8(uo::kControlBlock + i) != fe.ee.read8(uo::kOpeningBlockCopy + i);
    if (!changed) return 3;
    const std::int32_t margin = static_cast<std::int32_t>(fe.ee.read32(kScreenMarginX));
    const float x = static_cast<float>(margin);
    const std::uint32_t w = fe.ee.read32(objects(fe) + kQuestionWindow);
    // Four x, y corner pairs, shifted left by the margin: with a margin of 20 the box runs from
    // 130 to 510. They are stored as raw float bits, and window_box_update follows once corners
    // and colours are in place.
    const float corners[8] = {150 - x, 180, 530 - x, 180, 530 - x, 270, 150 - x, 270};
    for (std::uint32_t i = 0; i < 8; ++i) fe.ee.write32(w + 12 + 4 * i, std::bit_cast<std::uint32_t>(corners[i]));
    const std::uint8_t frame[4] = {60, 150, 60, 128}, fill[4] = {0, 0, 0, 64};
    for (std::uint32_t i = 0; i < 4; ++i) {
        fe.ee.write8(w + 76 + i, frame[i]);
        fe.ee.write8(w + 8 + i, fill[i]);
    }
    fe.ee.write8(w + 214, 0);
    fe.window_box_update(w);
    fe.text_field_draw_line(150, 200, fe.ee.read32(kOptionsTextFieldsWord) + 128, 20, kPriority);
    // The window and its text are already queued here, so state 5 can show the question under the
    // fade without the list taking input.
    if (!interactive) return 0;
    return yes_no_prompt(fe, 320 - margin, 280);
}

}  // namespace options_fe

// Returns 0 while the screen runs and 1 when the caller may move on. An entry supplied by the
// pre-mission services replaces the whole function.
std::int32_t FrontEnd::options_screen() const {
    if (auto f = premission_entry(*this, &PremissionServices::options_screen)) return (*f)(*this);
    using namespace options_fe;
    queue_backdrop(*this);
    const std::uint32_t o = ee.read32(kOptionsObjectsWord);
    // Missing objects count as a finished screen, so the caller is not left waiting; the backdrop
    // has been queued by then.
    if (o == 0 || ee.read32(o) == 0) {
        note_once("FUN_001d67b8 without the options objects (FUN_001d60f8)");
        return 1;
    }
    cell_grid_draw(ee.read32(o + kBackgroundGrid), kDrawPriorityNormal, 64);
    switch (ee.read8(options_fe::kState)) {
        case 0:
            screen_fade(0, 2);
            ee.write8(options_fe::kState, 1);
            message("options screen opened (FUN_001d67b8)");
            [[fallthrough]];
        case 1:
            options_screen_main(*this, true);
            if (fade_done(0)) ee.write8(options_fe::kState, 2);
            break;
        case 2:
            if (options_screen_main(*this, false) == 1) {
                const std::uint32_t list = ee.read32(msgee::kMarkerList);
                // Puts the cursor on the first item, YES, before the question appears. A list with
                // no visible rows is left alone.
                if (static_cast<std::int8_t>(ee.read8(list + 145)) > 0) list_set_cursor(list, 0);
                ee.write8(options_fe::kState, 3);
            }
            break;
        case 3:
            // Answers 0, -1 and -2 reach the default case, so the question stays up until YES or
            // NO is chosen.
            switch (save_changes_prompt(*this, true)) {
                case 2:
                    fade_out(*this);
                    ee.write8(options_fe::kState, 5);
                    message("options screen: the changed settings are not saved");
                    break;
                case 1:
                    ee.write8(options_fe::kState, 4);
                    card_screen_reset();
                    message("options screen: saving the changed settings");
                    break;
                case 3:
                    // Answer 3 returns before drawing anything, so the main page is drawn here to
                    // avoid a frame with the background alone.
                    options_screen_main(*this, true);
                    fade_out(*this);
                    ee.write8(options_fe::kState, 6);
                    break;
                default: break;
            }
            break;
        case 4:
            queue_backdrop(*this);
            // Any result other than 1 keeps the save screen running; card_screen_reset was called
            // once, on the way into this state.
            if (save_screen() == 1) {
                fade_out(*this);
                ee.write8(options_fe::kState, 7);
            }
            break;
        case 5:
            save_changes_prompt(*this, false);
            return close_options_screen(*this);
        case 6:
            options_screen_main(*this, true);
            return close_options_screen(*this);
        case 7: return close_options_screen(*this);
        default: break;
    }
    return 0;
}

}  // namespace mr
