// The in-mission OPTIONS screen that item 4 of the pause menu opens: vibration, sound output, the
// controller configuration (eight button presets), the game settings (ten switches and a reset),
// the records pages and EXIT. Every change goes at once into the game's option word and button
// configuration; only the controller sub-screen's cancel restores anything (its block).
#include "game/audio/ee_sound.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_scene.hpp"
#include "game/frontend/save_data.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/frontend/ui_objects.hpp"
#include "game/frontend/ui_options.hpp"
#include "game/frontend/ui_packets.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/hud/command_menu.hpp"
#include "game/mission/hud/ui_systems.hpp"

#include <array>

namespace mr {

namespace {

using namespace pad_button;
using ee_sound::kOptionWord;

// A nonzero byte at kSettingsEntry makes the settings page start over at row 0 with its question
// closed. The page clears the byte when it starts and sets it again when Triangle closes it, so
// each visit begins in the same state.
constexpr std::uint32_t kSettingsEntry = ui_options::kSettingsAfresh, kSettingsRow = ui_options::kSettingsCursor,
                        kSettingsConfirm = ui_options::kSettingsQuestion;
// An offset from the options record, not an address: options_text and the main loop add it to the
// record's address and take zero there to mean that there is no text object.
constexpr std::uint32_t kTextObject = OptionsObjects::kText;
constexpr std::uint32_t kTextBuffer = kUiTextBuffer;
// u32: record whose first word is the backdrop packet
constexpr std::uint32_t kBackdropRecord = kOptionsBackdropWord;
// This word and the next hold the address of a packet, so they are read once to reach it.
// frame_rects fills this one, options_boxes the other.
constexpr std::uint32_t kFramesPacket = kOptionsFramesWord;  // u32: PrimPacket
constexpr std::uint32_t kBoxesPacket = kOptionsBoxesWord;    // u32: PrimPacket
// The row boxes are drawn after the rows' names and values and over them: at this alpha (of 128)
// they tint the texts, which show through as on the front end's copy of the screen.
constexpr std::uint8_t kBoxAlpha = 100;

// The game settings page's tables.
constexpr std::uint32_t kSettingsRows = ui_options::kSettingsRows;
// Six bytes per value: red, green and blue for an ordinary row, then the same three for the
// selected row. Value 1 on the selected row is therefore read at 6 * 1 + 3 = 9.
constexpr std::uint32_t kRowColours = ui_options::kSettingsColours;
constexpr std::uint32_t kRowValueStrings = ui_options::kSettingsValueStrings;
constexpr std::uint32_t kRowValueX = ui_options::kSettingsValueX;
constexpr std::uint32_t kRowBoxes = ui_options::kSettingsPanels;
// Two colours of three bytes, the second for the box of the selected row.
constexpr std::uint32_t kRowBoxColour = ui_options::kSettingsPanelColour;

constexpr std::int32_t kDecideSound = ui_options::kSoundDecide, kCancelSound = ui_options::kSoundBack, kToggleSound = ui_options::kSoundToggle,
                       kCursorSound = ui_options::kSoundMove;
constexpr std::uint32_t kCurrentPreset = ui_options::kControlType;
constexpr std::uint32_t kPresetNames = ui_options::kControlTypeNames;
// These are plain addresses of bytes that outlive a call. The screen keeps its whole state in
// them, because options_screen_main runs once per frame and returns.
constexpr std::uint32_t kFirstFrame = ui_options::kSnapshotDue, kSubScreen = ui_options::kPageOpen, kCursor = ui_options::kMainRow;
// Both are offsets of halfwords in the options record and need its address added, unlike the byte
// addresses above.
constexpr std::uint32_t kColumn = ui_options::kShownTab, kPresetShown = ui_options::kPreviewedType;

// Sign-extends a halfword as read16 delivers it, so table coordinates may be negative: 0xFFF6
// becomes -10.
std::int32_t s16(std::uint32_t v) { return static_cast<std::int16_t>(v); }

}  // namespace

std::int32_t UiSystems::options_screen(std::int32_t draw_only) { return options_screen_main(draw_only); }

// Runs one frame of the screen and returns 1 when it is finished, or when its record or sprite set
// is absent, and 0 while it stays open. With draw_only set it takes no input and changes no
// option; it draws the main page with no row highlighted.
std::int32_t UiSystems::options_screen_main(std::int32_t draw_only) {
    const std::uint32_t w = mem.read32(kOptionsObjectsWord);
    if (w == 0 || mem.read32(w) == 0) {
        sim->report_not_ported("FUN_001d6988 options screen without its sprite table (gp-0x648C)", -1);
        return 1;
    }
    const std::uint32_t set = mem.read32(w);
    // c and s are working copies. s reaches memory only at the end of the input branch, so the
    // sub-screen paths, which return earlier, write kSubScreen themselves when they close.
    std::int32_t c = mem.read8(kCursor);
    std::uint8_t s = mem.read8(kSubScreen);
    // This and the next lambda read memory at each call instead of keeping a value, so the drawing
    // at the end shows a switch that was toggled in the same frame.
    const auto preset = [&] { return static_cast<std::int32_t>(mem.read8(kCurrentPreset)); };
    const auto options = [&] { return mem.read32(kOptionWord); };

    if (draw_only != 0) {
        options_backdrop();
        sprite_set_queue(set, kDrawPriorityNormal, 1);
        options_sprite(29, 105, 32);
        options_sprite(38, 104, 27);
        options_frame();
    } else {
        // One-time set-up of an opening. The EXIT row sets the byte again when it leaves, so the
        // next opening resets the sprite colours and takes a new snapshot.
        if (mem.read8(kFirstFrame) != 0) {
            write8(kFirstFrame, 0);
            for (std::int32_t n = 0; n < 49; ++n) set_sprite_rgba(set, n, 128, 128, 128, 128);
            // Must follow the loop above, which gives these four sprites the common 128 grey as
            // well. They are among the button hints drawn at y 400.
            for (const std::int32_t n : {42, 44, 45, 47}) set_sprite_rgba(set, n, 255, 255, 255, 128);
            ui_options::take_snapshot(mem);
        }
        // The blink advances by the frame delta. The six sprites that receive this alpha include
        // the ones key_config_step draws at the left, right, top and bottom of its page.
        const std::uint8_t alpha = ui_options::blink_alpha(mem, static_cast<std::uint32_t>(world->frame_delta));
        for (const std::int32_t n : {17, 18, 19, 20, 22, 23}) set_sprite_rgba(set, n, 128, 128, 128, alpha);

        options_backdrop();
        sprite_set_queue(set, kDrawPriorityNormal, 1);
        options_sprite(29, 105, 32);
        if (s == 0) options_sprite(38, 104, 27);
        // The screen's texts are printed afresh each frame.
        if (const std::uint32_t text = mem.read32(w + kTextObject); text != 0) text_object_queue(text, 1);

        const std::uint16_t pressed = mem.read16(kPadPressed);
        // The controller page has its own frame and reads its own input. On the other paths the
        // row cursor moves only while no sub-screen is open, so Up and Down inside a sub-screen
        // leave the main row alone.
        if (c == 2 && s != 0) {
            key_config_frame();
        } else {
            options_frame();
            if (s == 0) {
                c = options_cursor(c, 5);
                // Triangle does not leave the screen; it moves the cursor to EXIT, where Cross
                // must confirm. On EXIT itself Triangle does nothing.
                if ((pressed & kTriangle) != 0 && c != 5) {
                    sim->sound_play(kCancelSound, 0);
                    c = 5;
                }
                write8(kCursor, static_cast<std::uint32_t>(c));
            }
        }

        // Vibration and sound have two states each, so Left, Right and Cross all mean the same
        // flip. The switch below uses the row after this frame's cursor move.
        const bool change = (pressed & (kCross | kLeft | kRight)) != 0;
        switch (c) {
            case 0:
                if (change) {
                    sim->sound_play(kToggleSound, 0);
                    // The option word is flipped first, because apply_sound_options derives the
                    // driver's settings from it, and the motor is started or stopped last, by the
                    // new state. Turning vibration on thus gives a sample of it.
                    mem.write32(kOptionWord, options() ^ ui_options::kVibrationBit);
                    apply_sound_options();
                    if ((options() & ui_options::kVibrationBit) != 0) sim->vibrate(2, 0);
                    else sim->vibration_stop();
                }
                break;
            case 1:
                if (change) {
                    sim->sound_play(kToggleSound, 0);
                    mem.write32(kOptionWord, options() ^ ui_options::kSoundBit);
                    apply_sound_options();
                }
                break;
            case 2:
                // Any nonzero result, accepted or cancelled, closes the page. The column goes back
                // to 0 for the next visit, and the early return keeps the main page from being
                // drawn over this one.
                if (s != 0) {
                    if (key_config_step() != 0) {
                        write16(w + kColumn, 0);
                        write8(kSubScreen, 0);
                    }
                    return 0;
                }
                // Opening only sets s, so the main page is still drawn in this frame and the
                // sub-screen first runs in the next one. Otherwise the Cross that opened it would
                // at once count as its acceptance.
                if ((pressed & kCross) != 0) {
                    sim->sound_play(kDecideSound, 0);
                    s = 1;
                    // The button configuration is saved here because browsing presets overwrites
                    // it directly; cancelling copies this block back. The preview starts at the
                    // preset in force.
                    ui_options::copy_block(mem, ui_options::kPageBlockCopy, ui_options::kControlBlock);
                    write16(w + kPresetShown, static_cast<std::uint32_t>(preset()));
                }
                break;
            case 3:
                if (s != 0) {
                    // Has to run before the row is read below, or the page would open on the row
                    // where it was last left.
                    if (mem.read8(kSettingsEntry) != 0) {
                        write8(kSettingsRow, 0);
                        write8(kSettingsEntry, 0);
                        write8(kSettingsConfirm, 0);
                    }
                    options_sprite(39, 104, 27);
                    const std::int32_t row = game_settings_step(mem.read8(kSettingsRow));
                    write8(kSettingsRow, static_cast<std::uint32_t>(row));
                    game_settings_draw(row);
                    // While the reset question is open, Triangle is ignored and the question has
                    // to be answered with Cross. The page has already been drawn by now, so its
                    // closing frame is not blank.
                    if ((pressed & kTriangle) != 0 && mem.read8(kSettingsConfirm) == 0) {
                        write8(kSettingsEntry, 1);
                        sim->sound_play(kCancelSound, 0);
                        write8(kSubScreen, 0);
                    }
                    return 0;
                }
                if ((pressed & kCross) != 0) {
                    sim->sound_play(kDecideSound, 0);
                    s = 1;
                }
                break;
            case 4:
                if (s != 0) {
                    // The records pages handle themselves; a nonzero result means that they are
                    // done. No s is written back on this path, so the zero stored here stands.
                    if (records_buffer(0) != 0) write8(kSubScreen, 0);
                    return 0;
                }
                if ((pressed & kCross) != 0) {
                    sim->sound_play(kDecideSound, 0);
                    s = 1;
                }
                break;
            case 5:
                // Leaving draws the main page one last time, stops any vibration still running and
                // rewinds the stored state: first-frame set-up due, cursor on row 0. The return
                // value 1 tells the caller that the screen has closed.
                if ((pressed & kCross) != 0) {
                    sim->sound_play(kDecideSound, 0);
                    sim->vibration_stop();
                    options_draw(5, (options() >> 20) & 1, (options() >> 21) & 1, preset(), 0);
                    write8(kFirstFrame, 1);
                    write8(kCursor, 0);
                    return 1;
                }
                break;
            default: break;
        }
        write8(kSubScreen, s);
    }
    // Bits 20 and 21 are shifted down to 0 or 1 because options_draw uses them as table indices.
    // An option word of 0x00200000 gives vibration 0 and sound 1.
    options_draw(c, (options() >> 20) & 1, (options() >> 21) & 1, preset(), static_cast<std::uint8_t>(draw_only != 0));
    return 0;
}

std::int32_t UiSystems::options_cursor(std::int32_t c, std::int32_t last) {
    return ui_options::cursor_step(mem, c, last, [&] { sim->sound_play(kCursorSound, 0); });
}

// Passes the option word on to the sound side and must be called after each change to the
// vibration or sound bit. The sound request carries 1 for a set bit and 2 for a clear one, not 1
// and 0.
void UiSystems::apply_sound_options() {
    const std::uint32_t options = mem.read32(kOptionWord);
    write8(ee_sound::kVibrationEnable, (options >> 20) & 1);
    sound_rpc(*sim, 0x80E0, (options & ui_options::kSoundBit) != 0 ? 1 : 2);
}

// Overwrites the button configuration with preset n without touching kCurrentPreset, which lets
// key_config_step preview a preset and still know which one was chosen before.
void UiSystems::key_config_preset(std::int32_t n) { ui_options::load_control_type(mem, n); }

// A tab with more than 20 actions shows 20.
void UiSystems::key_config_lists() { ui_options::build_button_tabs(mem, mem.read32(kOptionsObjectsWord)); }

// One frame of the controller page: 0 keeps it open, 255 means cancelled and 254 accepted. The
// page is drawn in all three cases, after the input, so it shows the preset just selected.
std::uint8_t UiSystems::key_config_step() {
    const std::uint32_t w = mem.read32(kOptionsObjectsWord);
    const std::uint32_t set = mem.read32(w);
    // The tab lists are rebuilt before the counts are read, since the counts depend on the
    // configuration loaded at the moment. An empty second or third tab is left out of the arrows.
    key_config_lists();
    sprite_set_queue(set, kDrawPriorityNormal, 1);
    const bool second = s16(mem.read16(w + ui_options::kTabCounts + 2)) != 0;
    const bool third = s16(mem.read16(w + ui_options::kTabCounts + 4)) != 0;
    std::int32_t k = s16(mem.read16(w + kColumn));
    std::int32_t p = s16(mem.read16(w + kPresetShown));

    // Arrow states from the column before input.
    std::int32_t f = 0, g = 0, h = 0;
    // g, h and f stand for tabs 0, 1 and 2. A value of 1 names the tab at the left arrow, 2 at the
    // right arrow and 3 at both. From tab 1 with a third tab present, f = 1 and g = 2: Left leads
    // to tab 2 and Right to tab 0. Without a third tab g = 3, and both directions lead to tab 0.
    if (k == 1) {
        if (third) f = 1, g = 2;
        else g = 3;
    } else if (k == 2) {
        g = 3;
        if (second) h = 2, g = 1;
    } else if (k == 0) {
        if (second) h = 1;
        if (third) f = 2;
        else if (second) h = 3;
    }

    const std::uint16_t pressed = mem.read16(kPadPressed);
    // Stores the column in the record as well as in k, because the page is drawn from the stored
    // value further down.
    const auto column = [&](std::int32_t to) {
        k = to;
        write16(w + kColumn, static_cast<std::uint32_t>(k));
        sim->sound_play(kCursorSound, 0);
    };
    std::uint8_t result = 0;
    // The buttons form one chain, so a single action is taken per frame: sideways moves come
    // before Triangle, then Cross, then Up and Down.
    if ((pressed & kLeft) != 0) {
        if (k == 1) column(f == 1 ? 2 : 0);
        else if (k == 2) column(0);
        else if (k == 0 && h == 1) column(1);
        else if (k == 0 && f == 1) column(2);
    } else if ((pressed & kRight) != 0) {
        if (k == 1) column(0);
        else if (k == 2) column(h == 1 ? 1 : 0);
        else if (k == 0 && f == 1) column(2);
        else if (k == 0 && h == 1) column(1);
    } else if ((pressed & kTriangle) != 0) {
        // The saved block goes back first, then the preset still held in kCurrentPreset is loaded,
        // and the lists are rebuilt so that the closing frame shows the restored buttons.
        ui_options::copy_block(mem, ui_options::kControlBlock, ui_options::kPageBlockCopy);
        sim->sound_play(kCancelSound, 0);
        key_config_preset(mem.read8(kCurrentPreset));
        key_config_lists();
        result = 255;
    } else if ((pressed & kCross) != 0) {
        sim->sound_play(kDecideSound, 0);
        // Accepting has only to record the number: the buttons of the preview were already loaded
        // while browsing.
        write8(kCurrentPreset, static_cast<std::uint32_t>(p));
        result = 254;
    } else if (((pressed & kDown) != 0 && p <= 6) || ((pressed & kUp) != 0 && p > 0)) {
        // Down is accepted up to preset 6 and Up from preset 1, so a single press moves between 0
        // and 7 and does not wrap round.
        p += (pressed & kDown) != 0 ? 1 : -1;
        write16(w + kPresetShown, static_cast<std::uint32_t>(p));
        // Another preset may have fewer tabs, so the page returns to the first one, before the
        // lists are built for the new configuration.
        write16(w + kColumn, 0);
        key_config_preset(p);
        key_config_lists();
        sim->sound_play(kCursorSound, 0);
    }

    // Drawing.
    if (g == 1 || g == 3) options_sprite(22, 51, 370), options_sprite(21, 51, 370);
    else if (h == 1 || h == 3) options_sprite(22, 51, 370), options_sprite(24, 51, 370);
    else if (f == 1 || f == 3) options_sprite(22, 51, 370), options_sprite(25, 51, 370);
    // Sprites 59 to 61 lie beyond the 49 whose colour the first frame resets.
    if (g == 2 || g == 3) options_sprite(23, 555, 370), options_sprite(59, 555, 370);
    else if (h == 2 || h == 3) options_sprite(23, 555, 370), options_sprite(60, 555, 370);
    else if (f == 2 || f == 3) options_sprite(23, 555, 370), options_sprite(61, 555, 370);
    options_sprite(40, 104, 27);
    options_sprite(30, 72, 62);
    options_sprite(6, 118, 220);
    // The upper and lower markers vanish at the ends of the preset range, where Up or Down would
    // have no effect.
    if (p > 0) options_sprite(20, 303, 50);
    if (p < 7) options_sprite(17, 303, 400);
    // The column is read again because a press in this frame may have changed it, while the arrows
    // above still belong to the old one.
    mr::draw_command_page(*this, s16(mem.read16(w + kColumn)), 1);
    options_text(mem.read32(kPresetNames + 4 * static_cast<std::uint32_t>(p)), 255, 100, 100, 15, 82);
    options_backdrop();
    options_sprite(42, 465, 400);
    options_sprite(47, 575, 400);
    return result;
}

// Takes input for one frame and returns the new row. Rows 0 to 9 are switches, and row 10 opens
// the question that guards the reset.
std::int32_t UiSystems::game_settings_step(std::int32_t r) {
    // Read before any input, so the Cross that opens the question cannot also answer it in the
    // same frame. While it is open the cursor is frozen and r stays at 10.
    const bool confirm_open = mem.read8(kSettingsConfirm) != 0;
    if (!confirm_open) r = options_cursor(r, 10);
    const std::uint16_t pressed = mem.read16(kPadPressed);
    if (r < 10) {
        if ((pressed & (kCross | kLeft | kRight)) != 0) {
            sim->sound_play(kToggleSound, 0);
            // The row is not the bit number; the table gives it. The exclusive or flips that one
            // bit and leaves the other options in the word as they are.
            mem.write32(kOptionWord, mem.read32(kOptionWord) ^ (1u << ui_options::kSettingBits[static_cast<std::size_t>(r)]));
        }
    } else if (!confirm_open) {
        if ((pressed & kCross) != 0) {
            // Sets the answer cursor at each opening, so it does not keep its place from an
            // earlier question.
            list_set_cursor(mem.read32(msgee::kMarkerList), 1);
            sim->sound_play(kDecideSound, 0);
            write8(kSettingsConfirm, 1);
        }
    } else {
        // The prompt runs each frame while the question is open. Its x is corrected by the screen
        // margin: with a margin of 8 it is placed at 312.
        const std::int32_t answer =
            confirm_prompt(320 - static_cast<std::int32_t>(mem.read32(kScreenMarginX)), 224);
        // Cross closes the question whatever the answer, and the defaults are restored for answer
        // 1 alone.
        if ((pressed & kCross) != 0) {
            write8(kSettingsConfirm, 0);
            if (answer == 1) ui_options::restore_default_settings(mem);
        }
    }
    return r;
}

void UiSystems::game_settings_draw(std::int32_t r) {
    const std::uint32_t w = mem.read32(kOptionsObjectsWord);
    const std::uint32_t lines = mem.read32(kOptionsTextFieldsWord);
    const std::uint32_t options = mem.read32(kOptionWord);
    // Entries are 8 bytes: x at 0, y at 4 and the text line at 6. The selected row uses a second
    // text field, 128 bytes after the first, for the same line.
    for (std::int32_t i = 0; i <= 10; ++i) {
        const std::uint32_t row = kSettingsRows + 8 * static_cast<std::uint32_t>(i);
        const std::int32_t x = s16(mem.read16(row)), y = s16(mem.read16(row + 4));
        put_window_sprite(x, y, lines + (i == r ? 128 : 0), s16(mem.read16(row + 6)));
        // The last row is the reset, which has a name and a box but no on or off value.
        if (i == 10) continue;
        const std::uint32_t v = ui_options::setting_shown(options, static_cast<std::size_t>(i));
        // The colour depends on the value shown, not on the row, so all switches in the same state
        // look alike.
        const std::uint32_t colour = kRowColours + 6 * v + (i == r ? 3 : 0);
        options_text(mem.read32(kRowValueStrings + 4 * v), mem.read8(colour), mem.read8(colour + 1), mem.read8(colour + 2),
                     s16(mem.read16(kRowValueX + 2 * v)), y + 12);
    }
    options_boxes(kRowBoxes, 11, kRowBoxColour, r);
    options_backdrop();
    sprite_set_queue(mem.read32(w), kDrawPriorityNormal, 1);
    // The hints depend on the row: switches show sprite 45, the reset sprite 42. Sprite 44 keeps
    // 90 pixels to the left, at 385 or 380.
    const std::int32_t x = r < 10 ? 475 : 470;
    options_sprite(44, x - 90, 400);
    options_sprite(r < 10 ? 45 : 42, x, 400);
    options_sprite(47, 575, 400);
}

// Draws the main page from the values passed in and changes no option. Rows 0 to 2 have a value
// beside the name; the other three lead elsewhere.
void UiSystems::options_draw(std::int32_t c, std::uint32_t vibration, std::uint32_t sound, std::int32_t preset,
                             std::uint8_t inactive) {
    const std::uint32_t w = mem.read32(kOptionsObjectsWord);
    const std::uint32_t lines = mem.read32(kOptionsTextFieldsWord);
    // -1 matches no row, so an inactive page has no highlight, yet c still decides the button hint
    // at the end.
    const std::int32_t selected = inactive != 0 ? -1 : c;
    for (std::int32_t i = 0; i < 6; ++i) {
        const std::uint32_t item = ui_options::kMainRows + 8 * static_cast<std::uint32_t>(i);
        put_window_sprite(s16(mem.read16(item)), s16(mem.read16(item + 4)), lines + (i == selected ? 128 : 0),
                          s16(mem.read16(item + 6)));
    }
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t item = ui_options::kMainRows + 8 * i;
        const std::int32_t x = s16(mem.read16(item)), y = s16(mem.read16(item + 4)) + 10;
        // Here the six colour bytes belong to the row, unlike the settings page, where they belong
        // to the value.
        const std::uint32_t colour = ui_options::kMainColours + 6 * i + (static_cast<std::int32_t>(i) == selected ? 3 : 0);
        const std::uint8_t red = mem.read8(colour), green = mem.read8(colour + 1), blue = mem.read8(colour + 2);
        if (i == 2) {
            options_text(mem.read32(kPresetNames + 4 * static_cast<std::uint32_t>(preset)), red, green, blue, x + 294, y);
        } else {
            const std::uint32_t v = i == 0 ? vibration : sound;
            // Two strings of 4 bytes per row and two x offsets of 2 bytes: sound (row 1) with
            // value 1 reads the string pointer at 8 + 4 = 12 and the offset at 4 + 2 = 6.
            options_text(mem.read32(ui_options::kMainValueStrings + 8 * i + 4 * v), red, green, blue,
                         x + s16(mem.read16(ui_options::kMainValueX + 4 * i + 2 * v)), y);
        }
    }
    options_boxes(ui_options::kMainPanels, 6, ui_options::kMainPanelColour, selected);
    options_backdrop();
    sprite_set_queue(mem.read32(w), kDrawPriorityNormal, 1);
    options_sprite(44, 480, 400);
    options_sprite(c < 2 ? 45 : 42, 570, 400);
}

void UiSystems::options_text(std::uint32_t string, std::uint8_t r, std::uint8_t g, std::uint8_t b, float x, float y,
                             float scale) {
    // Without a text object or a string nothing is printed, so callers can pass table entries that
    // are zero.
    const std::uint32_t text = mem.read32(mem.read32(kOptionsObjectsWord) + kTextObject);
    if (text == 0 || string == 0) return;
    std::uint32_t i = 0;
    // Copies at most 255 characters, which with the closing zero takes up to 256 bytes of the
    // shared buffer. The limit is tested before the read, so a longer string is cut off.
    for (std::uint8_t ch; i < 255 && (ch = mem.read8(string + i)) != 0; ++i) write8(kTextBuffer + i, ch);
    write8(kTextBuffer + i, 0);
    text_colour(text, r, g, b);
    text_print(x, y, scale, text, kTextBuffer, 0, 0);
}

// Rebuilds the whole box packet from a table of corner coordinates, 8 bytes per box. A selected of
// -1 gives all boxes the ordinary colour.
void UiSystems::options_boxes(std::uint32_t table, std::int32_t count, std::uint32_t colours, std::int32_t selected) {
    const std::uint32_t packet = mem.read32(kBoxesPacket);
    rect_packet_open(packet);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t box = table + 8 * static_cast<std::uint32_t>(i);
        const std::uint32_t colour = colours + (i == selected ? 3 : 0);
        // Pixels become sixteenths, the unit the packet takes: 100 turns into 1600. The result
        // must fit 16 signed bits, so coordinates have to stay below 2048.
        prim_packet_rect(packet, static_cast<std::int16_t>(s16(mem.read16(box)) * 16),
                         static_cast<std::int16_t>(s16(mem.read16(box + 2)) * 16),
                         static_cast<std::int16_t>(s16(mem.read16(box + 4)) * 16),
                         static_cast<std::int16_t>(s16(mem.read16(box + 6)) * 16),
                         static_cast<std::uint32_t>(ui_depth()), mem.read8(colour), mem.read8(colour + 1),
                         mem.read8(colour + 2), kBoxAlpha);
    }
    rect_packet_close(packet);
}

namespace {

// Corners in whole pixels, not a size; grey serves for red, green and blue alike.
struct Rect {
    std::int16_t x0, y0, x1, y1;
    std::uint8_t grey, a;
};

// Starts the frames packet anew and adds the rectangles in the order given, all at one depth. The
// two frame methods share this packet, and the main loop calls one of them per frame.
void frame_rects(UiSystems& ui, std::initializer_list<Rect> rects) {
    const std::uint32_t packet = ui.mem.read32(kFramesPacket);
    ui.rect_packet_open(packet);
    const auto depth = static_cast<std::uint32_t>(ui.ui_depth());
    for (const Rect& r : rects)
        ui.prim_packet_rect(packet, static_cast<std::int16_t>(r.x0 * 16), static_cast<std::int16_t>(r.y0 * 16),
                            static_cast<std::int16_t>(r.x1 * 16), static_cast<std::int16_t>(r.y1 * 16), depth, r.grey,
                            r.grey, r.grey, r.a);
    ui.rect_packet_close(packet);
}

}  // namespace

void UiSystems::options_frame() {
    // A dark panel from y 98 to 401 comes first, then its bright upper and lower edges, each 2
    // pixels high.
    frame_rects(*this, {{0, 98, 640, 401, 16, 100}, {0, 98, 640, 100, 255, 100}, {0, 399, 640, 401, 255, 100}});
}

void UiSystems::key_config_frame() {
    // The panel is followed by its edge lines, then by a faint box from (5, 159) to (266, 315) and
    // the four 2-pixel sides that outline it.
    frame_rects(*this, {{0, 80, 640, 373, 16, 100},
                        {160, 80, 640, 82, 255, 100},
                        {0, 373, 640, 375, 255, 100},
                        {0, 399, 640, 401, 255, 100},
                        {5, 159, 266, 315, 255, 16},
                        {5, 159, 266, 161, 255, 100},
                        {5, 313, 266, 315, 255, 100},
                        {5, 159, 7, 315, 255, 100},
                        {264, 159, 266, 315, 255, 100}});
}

void UiSystems::rect_packet_open(std::uint32_t packet) { ui_options::panel_begin(mem, packet, ui_packets::Words::kSigned); }

void UiSystems::rect_packet_close(std::uint32_t packet) { ui_options::panel_end(mem, packet, ui_packets::Words::kSigned); }

// Moves sprite n of the options set and queues it there. The callers queue the set itself with
// sprite_set_queue beforehand.
void UiSystems::options_sprite(std::int32_t n, std::int32_t x, std::int32_t y) {
    const std::uint32_t set = mem.read32(mem.read32(kOptionsObjectsWord));
    sprite_move(set, n, x, y);
    sprite_queue(set, n, kDrawPriorityNormal);
}

void UiSystems::options_backdrop() {
    // Two reads are needed: the first gives the record, the second the packet address in its first
    // word.
    draw_queue_add(mem.read32(mem.read32(kBackdropRecord)), kDrawPackets, 1, kDrawPriorityNormal);
}

}  // namespace mr
