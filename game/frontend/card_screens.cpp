// The memory-card screens, frame by frame as the console game runs them, with the card dialog's
// steps pointed at the native saves: the LOAD and SAVE screens, the slot list both show, the
// save/load menu of the campaign screens and the cleared-campaign save prompt.
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/native_saves.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/machine/pad_report.hpp"

#include <array>
#include <cstdio>
#include <string>

namespace mr {

namespace {

// Byte counter that runs from 0 to 29 and picks the alpha of both scroll arrows.
constexpr std::uint32_t kArrowBlink = 0x3A8DA6;
constexpr std::uint32_t kScratch = 0x1EE49B0;
// Range zeroed once a card question has been answered; card_prompt_answer and cleared_save_answer
// both do it.
constexpr std::uint32_t kPromptClear = 0x3B2CE8;
constexpr std::uint32_t kPromptClearBytes = 80;
using pad_button::kCross;
using pad_button::kTriangle;

constexpr std::uint32_t kMenuState = campaign_ee::kSaveMenuState;
// Both flags mean "the fade has not been started yet". The first frame of opening or closing
// starts the fade and clears its flag, and the frame on which the fade is done sets it again for
// the next visit.
constexpr std::uint32_t kMenuOpened = campaign_ee::kSaveMenuOpenFirst;
constexpr std::uint32_t kMenuClosed = campaign_ee::kSaveMenuCloseFirst;
constexpr std::uint32_t kCampaignSets = campaign_ee::kCampaignBlock;
constexpr std::uint32_t kMenuSet = campaign_ee::kSaveMenuSet, kMenuLayout = campaign_ee::kSaveMenuLayout,
                        kMenuList = campaign_ee::kSaveMenuList;

// Halfword state of cleared_save_prompt: 0 sets the screen up, 1 runs the question.
constexpr std::uint32_t kPromptFlag = 0x3A831C;

constexpr std::int32_t kSoundYes = 87, kSoundNo = 88, kSoundEmpty = 3;
// The list shows three rows at a time, so the highest scroll position is 15 - 3 = 12, the bound
// used for the down arrow and for the command line's slot.
constexpr std::int32_t kSlots = 15;

// The card UI block's fields.
std::uint32_t block(const FrontEnd& fe) { return fe.ee.read32(kCardUiBlockWord); }
// The block points to two sprite sets lying one after the other: the messages first, the list's
// set kSpriteSetSize behind it.
std::uint32_t message_set(const FrontEnd& fe) { return fe.ee.read32(block(fe) + CardUiBlock::kSpriteSets); }
std::uint32_t list_set(const FrontEnd& fe) { return message_set(fe) + kSpriteSetSize; }
std::uint32_t slot_text(const FrontEnd& fe) { return fe.ee.read32(block(fe) + CardUiBlock::kText); }
std::uint32_t slot_list(const FrontEnd& fe) { return fe.ee.read32(block(fe) + CardUiBlock::kMenu); }
std::int32_t card_step(const FrontEnd& fe) {
    return static_cast<std::int8_t>(fe.ee.read8(block(fe) + CardUiBlock::kStep));
}
// Pop-in counter of the current window. It starts at 0 with each step change, and 10 means fully
// grown; answers and card operations wait for that value.
std::int16_t anim_counter(const FrontEnd& fe) {
    return static_cast<std::int16_t>(fe.ee.read16(block(fe) + CardUiBlock::kAnimation));
}

bool slot_in_use(const FrontEnd& fe, std::int32_t slot) {
    return (fe.ee.read8(CardSystemFile::row(slot)) & CardSystemFile::kRowInUse) != 0;
}


// Writes a text to the scratch string and prints it into the slot text.
void print(const FrontEnd& fe, const std::string& text, float x, float y, std::uint32_t size_word) {
    fe.boot->write_string(kScratch, text);
    fe.text_print(x, y, fe.ee.read_float(size_word), slot_text(fe), kScratch, 0, 0);
}

std::string two_digits(unsigned v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02u", v);
    return buffer;
}

// Whether sprite n of a card set exists. The card UI data (a file of the disc) decides how many
// sprites each set has while the screens show fixed indices, so an index past the set is left out
// with a note rather than written into the heap behind the set's array.
bool card_sprite(const FrontEnd& fe, std::uint32_t set, std::int32_t n) {
    return fe.sprite_in_set(set, n, "card screens", "the card UI data");
}

// The slot list's scroll and cursor, remembered for the next visit of a card screen.
void remember_list(const FrontEnd& fe) {
    // Offset 140 holds the scroll as a halfword and offset 146 the cursor as a byte. The cursor is
    // the slot number itself, not the row on screen. The scroll is kept as one byte, which is
    // enough for 0 to 12.
    const std::uint32_t list = slot_list(fe);
    fe.ee.write8(kCardMenuScroll, fe.ee.read16(list + 140) & 0xFF);
    fe.ee.write8(kCardMenuCursor, fe.ee.read8(list + 146));
}
void restore_list(const FrontEnd& fe) {
    const std::uint32_t list = slot_list(fe);
    fe.ee.write16(list + 140,
                  static_cast<std::uint32_t>(static_cast<std::int8_t>(fe.ee.read8(kCardMenuScroll))));
    fe.ee.write8(list + 146, fe.ee.read8(kCardMenuCursor));
}

// The background behind the save/load menu: sprite 0 of the campaign screens' set at P + 96.
void menu_background(const FrontEnd& fe) {
    const std::uint32_t set = fe.ee.read32(kCampaignSets) + 96;
    fe.sprite_set_queue(set, kDrawPriorityNormal, true);
    fe.sprite_queue(set, 0, kDrawPriorityNormal);
}

// Rebuilds the three-entry menu on each frame that shows it, before input is read or anything is
// drawn. Layout 2 is applied before the list places its sprites 2, 3 and 4, and layout 3 after it,
// so the order of these calls matters.
void menu_setup(const FrontEnd& fe) {
    const std::uint32_t m = fe.ee.read32(kMenuSet), y = fe.ee.read32(kMenuLayout),
                        k = fe.ee.read32(kMenuList);
    fe.sprite_set_apply_layout(m, y, 2);
    fe.list_set_cursor_sprite(k, m, -1, 0, 0);
    fe.list_set_counts(k, 3, 3);
    fe.list_set_items(k, {2, 3, 4});
    fe.list_layout(k, m, 200, 50, 32);
    fe.sprite_set_apply_layout(m, y, 3);
}

// Hands back what list_draw reports: save_load_menu_choose takes 1 to 3 as the chosen entry and -1
// as going back. Needs menu_setup first.
void menu_draw(const FrontEnd& fe, std::int32_t& result) {
    const std::uint32_t m = fe.ee.read32(kMenuSet), k = fe.ee.read32(kMenuList);
    result = fe.list_draw(k, m, 0);
    fe.list_place_cursor(k, m, m, 5, 0, -2);
    fe.sprite_queue(m, 0, kDrawPriorityNormal);
    fe.sprite_queue(m, 1, kDrawPriorityNormal);
}

}  // namespace

// Has to run before the messages of a frame. The message set is queued last here, and
// card_message_show adds its sprites without queuing their set.
void FrontEnd::card_frame_draw(std::int32_t title) const {
    const std::uint32_t b = block(*this);
    draw_queue_add_default(ee.read32(b + CardUiBlock::kBacking));
    draw_queue_add_default(ee.read32(b + CardUiBlock::kFrameLines));
    draw_queue_add_default(ee.read32(b + CardUiBlock::kGsState));
    sprite_set_queue(list_set(*this), kDrawPriorityNormal, true);
    sprite_queue(list_set(*this), title, kDrawPriorityNormal);
    sprite_set_queue(message_set(*this), kDrawPriorityNormal, true);
}

// Sprites 0 and 1 appear at full size and brightness at once. Other messages pop in: grey 64 and a
// scale from the table while the counter runs, then grey 128 when it is 10.
void FrontEnd::card_message_show(std::int32_t n) const {
    const std::uint32_t set = message_set(*this);
    if (!card_sprite(*this, set, n)) return;
    if (n == 0 || n == 1) {
        sprite_rgba(set, n, 128, 128, 128, 128);
        sprite_scale(set, n, 1.0f, 1.0f);
    } else {
        const std::int16_t k = anim_counter(*this);
        const std::uint8_t g = k == 10 ? 128 : 64;
        sprite_rgba(set, n, g, g, g, 128);
        // The counter is the index into a table of 4-byte floats, so it must lie between 0 and 10.
        // card_anim_step keeps it there.
        const float scale = ee.read_float(kCardPopInScales + 4 * static_cast<std::uint32_t>(k));
        sprite_scale(set, n, scale, scale);
    }
    sprite_queue(set, n, kDrawPriorityNormal);
}

// Step and counter change together: a new step with an old counter of 10 would count as fully
// grown and could take an answer on its first frame.
void FrontEnd::card_step_set(std::int32_t step) const {
    ee.write8(block(*this) + CardUiBlock::kStep, static_cast<std::uint32_t>(step));
    ee.write16(block(*this) + CardUiBlock::kAnimation, 0);
}

// Advances by the frame step f, and jumps to 10 as soon as f + 2k exceeds 9. With f = 1 the
// counter runs 0, 1, 2, 3, 4, 5, 10; with f = 2 it runs 0, 2, 4, 10. Once at 10 it stays there.
void FrontEnd::card_anim_step() const {
    const std::int32_t k = anim_counter(*this);
    const auto f = static_cast<std::int32_t>(ee.read32(kEeFrameStep));
    ee.write16(block(*this) + CardUiBlock::kAnimation,
               static_cast<std::uint32_t>(f + 2 * k > 9 ? 10 : k + f));
}

bool FrontEnd::card_anim_done() const { return anim_counter(*this) == 10; }

// Returns 1 for cross, -1 for triangle and 0 for no answer yet. Buttons are ignored until the
// window has grown, and cross wins when both are down.
std::int32_t FrontEnd::card_prompt_answer() const {
    if (anim_counter(*this) != 10) return 0;
    const std::uint16_t p = pad_buttons();
    if (p & kCross) {
        ee.fill(kPromptClear, kPromptClearBytes, 0);
        return 1;
    }
    if (p & kTriangle) {
        ee.fill(kPromptClear, kPromptClearBytes, 0);
        return -1;
    }
    return 0;
}

// Puts the LOAD and SAVE screens back at step 0. Both keep their step in the same field, so a step
// left over from one would be misread by the other.
void FrontEnd::card_screen_reset() const {
    if (block(*this) != 0) card_step_set(0);
}

// The stamp is binary-coded decimal, two digits a byte, so 0x27 reads as 2 * 10 + 7 = 27. Bytes 0
// and 4 are not used, and the century is fixed at 20. Order 0 gives year/month/day, 2 gives
// day/month/year, and other values give month/day/year.
std::string FrontEnd::card_date_time(std::span<const std::uint8_t, 8> stamp, std::int32_t order) {
    const auto bcd = [&](std::size_t i) {
        return static_cast<unsigned>((stamp[i] >> 4) * 10 + (stamp[i] & 0xF));
    };
    const unsigned second = bcd(1), minute = bcd(2), hour = bcd(3), day = bcd(5), month = bcd(6),
                   year = bcd(7);
    char text[64];
    if (order == 0)
        std::snprintf(text, sizeof text, "20%02u/%02u/%02u %02u:%02u:%02u", year, month, day, hour, minute,
                      second);
    else if (order == 2)
        std::snprintf(text, sizeof text, "%02u/%02u/20%02u %02u:%02u:%02u", day, month, year, hour, minute,
                      second);
    else
        std::snprintf(text, sizeof text, "%02u/%02u/20%02u %02u:%02u:%02u", month, day, year, hour, minute,
                      second);
    return text;
}

// Cycles 0 and 1 give an empty text, 2 gives "02", and 150 is capped to "99" to keep two digits.
std::string FrontEnd::card_cycle_text(std::uint32_t cycle) {
    return cycle >= 2 ? two_digits(cycle > 99 ? 99 : cycle) : std::string();
}

// Handles the list's input and draws its three visible rows, returning what list_draw reports. The
// callers take -1 as going back and 1 to 15 as the chosen slot plus one. Scroll and cursor are
// read after the input, so the texts follow a move made in the same frame.
std::int32_t FrontEnd::slot_list_rows(bool clear_text) const {
    const std::uint32_t s_set = list_set(*this), t = slot_text(*this), l = slot_list(*this);
    sprite_set_queue(s_set, kDrawPriorityNormal, true);
    list_input_scroll(l, 1);
    const std::int32_t r = list_draw(l, s_set, 0);
    list_layout(l, s_set, 300, 100, 85);
    const auto s = static_cast<std::int16_t>(ee.read16(l + 140));
    const auto c = static_cast<std::int8_t>(ee.read8(l + 146));

    // Badges of cleared campaigns.
    std::int32_t k = 8;
    // Badge sprites are handed out from 8 upwards in the order the cleared rows appear, so three
    // cleared rows use 8, 9 and 10. A cycle of 1 gets a badge but no number, since card_cycle_text
    // starts at 2.
    for (std::int32_t i = s; i < s + 3; ++i) {
        if (ee.read8(CardSystemFile::row(i) + 10) == 0 || !card_sprite(*this, s_set, k)) continue;
        sprite_move(s_set, k, 445, (i - s) * 85 + 105);
        sprite_queue(s_set, k, kDrawPriorityNormal);
        ++k;
    }

    // Scroll arrows, blinking.
    const std::uint32_t blink = (ee.read8(kArrowBlink) + 1u) % 30u;
    // Advances by one per call, not by the frame step. The modulo keeps the index within the 30
    // alphas read from the table.
    ee.write8(kArrowBlink, blink);
    const std::uint8_t a = ee.read8(kCardArrowAlphas + blink);
    const bool up = card_sprite(*this, s_set, 4), down = card_sprite(*this, s_set, 5);
    if (up) sprite_rgba(s_set, 4, 128, 128, 128, a);
    if (down) sprite_rgba(s_set, 5, 128, 128, 128, a);
    // The up arrow needs a row above the window and the down arrow a row below it: at scroll 0
    // only down is queued, at 12 only up.
    if (s > 0 && up) {
        sprite_move(s_set, 4, 540, 80);
        sprite_queue(s_set, 4, kDrawPriorityNormal);
    }
    if (s < 12 && down) {
        sprite_move(s_set, 5, 540, 290);
        sprite_queue(s_set, 5, kDrawPriorityNormal);
    }

    sprite_set_queue(t + 64, kDrawPriorityNormal, true);  // the text's glyph set
    if (clear_text) ee.write16(t + 116, 0);
    const std::int32_t order = game != nullptr ? game->options().date_order : 1;
    for (std::int32_t i = s; i < s + 3; ++i) {
        const auto y = static_cast<float>((i - s) * 85);
        // The cursor's row is printed in 254 and 144, the other rows in 128 and 128.
        const std::uint8_t g = i == c ? 254 : 128, b = i == c ? 144 : 128;
        text_colour_ramp(t, 1, g, b);
        print(*this, "file " + two_digits(static_cast<unsigned>(i + 1)), 150, y + 94, kCardTextSizes);
        const std::string cycle = card_cycle_text(ee.read8(CardSystemFile::row(i) + 10));
        if (!cycle.empty()) print(*this, cycle, 450, y + 145, kCardTextSizes + 4);
        const bool used = slot_in_use(*this, i);
        // Byte 8 of a row is the mission and byte 10 the cycle. The mission and the time stamp are
        // read only when the row's in-use bit is set.
        print(*this, used ? "mission " + two_digits(ee.read8(CardSystemFile::row(i) + 8)) : "no data", 150,
              y + 120, kCardTextSizes + 8);
        text_colour(t, 1, g, b);
        if (used) {
            std::array<std::uint8_t, 8> stamp{};
            ee.read_bytes(CardSystemFile::stamp(i), stamp);
            print(*this, card_date_time(stamp, order), 170, y + 145, kCardTextSizes + 12);
        }
    }
    text_colour(t, 1, 128, 128);
    print(*this, two_digits(static_cast<unsigned>(c + 1)) + "/" + two_digits(kSlots), 500, 390,
          kCardTextSizes + 16);
    return r;
}

namespace {

// One frame of a card screen: the step kinds that the LOAD and SAVE screens share. `next` moves to
// a step (counter 0, then one animation step), `stay` only animates; the result is 0 unless a step
// ends the screen.
struct CardStep {
    const FrontEnd& fe;
    std::int32_t result = 0;

    // The extra animation step makes the new window start at the frame step instead of 0 on the
    // next frame.
    void next(std::int32_t step) {
        fe.card_step_set(step);
        fe.card_anim_step();
    }
    void stay() { fe.card_anim_step(); }
    void shows(std::int32_t a, std::int32_t b) {
        fe.card_message_show(a);
        fe.card_message_show(b);
    }
    // The opening: once the window has grown, the slot list takes the remembered scroll and
    // cursor. True when it has.
    bool opened() {
        // The list is restored on the single frame that leaves this step. Returning to step 0
        // therefore also puts the cursor back where the last successful load or save left it.
        shows(0, 1);
        if (!fe.card_anim_done()) {
            stay();
            return false;
        }
        restore_list(fe);
        return true;
    }
    // A yes/no question: yes (sound 87) goes to `yes` with the result `yes_result`, no (sound 88)
    // to `no`.
    void question(std::int32_t sprite, std::int32_t yes, std::int32_t no, std::int32_t yes_result = 0) {
        shows(sprite, 31);
        // Only a yes can end the screen. With a `yes_result` of 0 the answer merely selects the
        // next step.
        const std::int32_t a = fe.card_prompt_answer();
        if (a == 1) {
            fe.sound_play(kSoundYes);
            next(yes);
            result = yes_result;
        } else if (a == -1) {
            fe.sound_play(kSoundNo);
            next(no);
        } else {
            stay();
        }
    }
    // A message that only cross acknowledges (sound 87), going to `step`.
    void acknowledge(std::int32_t sprite, std::int32_t step) {
        shows(sprite, 32);
        // Triangle is read here too, but -1 takes the same branch as no answer, so the message
        // stays.
        if (fe.card_prompt_answer() == 1) {
            fe.sound_play(kSoundYes);
            next(step);
        } else {
            stay();
        }
    }
    // The LOAD or SAVE of the slot at the cursor once the window has grown: its message and the
    // step after it. `done` names the success ("loaded", "written").
    void operate(std::int32_t sprite, const char* screen, const char* done, std::int32_t ok_step,
                 std::int32_t failed_step, bool (Game::*operation)(std::int32_t)) {
        shows(sprite, 1);
        if (!fe.card_anim_done()) {
            stay();
            return;
        }
        // The slot comes from the list's cursor, not from the earlier list result. That holds
        // because the steps between choosing and operating do not run the list's input.
        const std::int32_t n = fe.ee.read8(slot_list(fe) + 146);
        // Runs once, on the first frame that finds the counter at 10, as the step changes right
        // after. Without a Game it counts as failed and no error text is available.
        const bool ok = fe.game != nullptr && (fe.game->*operation)(n);
        fe.message(std::string(screen) + " screen: slot " + std::to_string(n) +
                    (ok ? std::string(" ") + done
                        : " FAILED: " + (fe.game != nullptr ? fe.game->last_save_error() : std::string())));
        next(ok ? ok_step : failed_step);
    }
    // The success message: cross ends the screen with result 1 and remembers the slot list.
    void finished(std::int32_t sprite, bool apply_options) {
        shows(sprite, 32);
        if (fe.card_prompt_answer() != 1) {
            stay();
            return;
        }
        fe.sound_play(kSoundYes);
        // The step returns to 0 before the result is given, so the next visit starts at the
        // opening.
        fe.card_step_set(0);
        if (apply_options && fe.game != nullptr) fe.game->fe_options_apply();
        remember_list(fe);
        fe.card_anim_step();
        result = 1;
    }
    // A step no table lists: noted, and the screen starts again at the card check.
    void unknown(const char* routine, std::int32_t step) {
        fe.note_once(std::string(routine) + " card step " + std::to_string(step) +
                     " (no PC counterpart): back to the card check");
        fe.card_step_set(0);
    }
};

}  // namespace

// Runs one frame and returns 0 while the screen is open, 1 after a load, and 2 when the player
// leaves or there are no card objects. The usual path is step 0, 4, 3 (list), 6 (question), 7
// (load), 8 (success). A failure goes 7, 9, 5, and 5 asks whether to leave.
std::int32_t FrontEnd::load_screen() const {
    if (block(*this) == 0) {
        note_once("FUN_001e21d8: no card UI objects (gp-0x63DC)");
        return 2;
    }
    card_frame_draw(0);
    CardStep st{*this};
    const std::int32_t step = card_step(*this);
    switch (step) {
        case 0:
            if (!st.opened()) break;
            // The command line's slot, on the first LOAD screen only.
            if (game != nullptr) {
                const std::int32_t slot = game->options().load_slot;
                if (slot >= 0 && slot < kSlots && !game->load_slot_used()) {
                    game->mark_load_slot_used();
                    const std::uint32_t list = slot_list(*this);
                    ee.write8(list + 146, static_cast<std::uint32_t>(slot));
                    // The scroll stops at 12 so that three rows remain in view: slot 5 gives
                    // scroll 5, while slot 14 gives scroll 12 with the cursor on the bottom row.
                    ee.write16(list + 140, static_cast<std::uint32_t>(slot < 12 ? slot : 12));
                }
            }
            st.next(4);
            break;
        case 4:
            st.shows(0, 1);
            st.next(3);
            break;
        case 3: {
            st.shows(17, 33);
            const std::int32_t r = slot_list_rows(true);
            if (r == -1) {
                sound_play(kSoundNo);
                st.next(5);
            } else if (r >= 1 && r <= kSlots && slot_in_use(*this, r - 1)) {
                message("load screen: slot " + std::to_string(r - 1) + " (load?)");
                st.next(6);
            } else {
                // A chosen slot without data only plays a sound and the list stays open; other
                // list results just animate.
                if (r >= 1 && r <= kSlots) sound_play(kSoundEmpty);
                st.stay();
            }
            break;
        }
        case 5:
            // Both answers lead to step 0. Yes also returns 2 and ends the screen, while no opens
            // it again from the start.
            st.question(29, 0, 0, 2);
            break;
        case 6:
            st.question(18, 7, 3);
            break;
        case 7:
            st.operate(19, "load", "loaded", 8, 9, &Game::native_load_slot);
            break;
        case 8:
            st.finished(20, true);
            break;
        case 9:
            st.acknowledge(21, 5);
            break;
        default:
            st.unknown("FUN_001e21d8", step);
            break;
    }
    return st.result;
}

// Works like load_screen with steps 0, 5, 6 (list), 11 or 12 (question), 13 (save) and 14
// (success). It returns 1 after a save, after leaving and when there are no card objects, so a
// caller cannot tell from the result whether anything was written.
std::int32_t FrontEnd::save_screen() const {
    if (block(*this) == 0) {
        note_once("FUN_001e1a68: no card UI objects (gp-0x63DC)");
        return 1;
    }
    card_frame_draw(1);
    CardStep st{*this};
    const std::int32_t step = card_step(*this);
    switch (step) {
        case 0:
            if (st.opened()) st.next(5);
            break;
        case 5:
            st.shows(0, 1);
            st.next(6);
            break;
        case 6: {
            st.shows(17, 33);
            const std::int32_t r = slot_list_rows(true);
            if (r == -1) {
                sound_play(kSoundNo);
                st.next(10);
            } else if (r >= 1 && r <= kSlots) {
                const std::int32_t n = r - 1;
                const bool used = slot_in_use(*this, n);
                message("save screen: slot " + std::to_string(n) +
                                   (used ? " (in use: overwrite?)" : " (empty: save?)"));
                // A slot in use is asked about with the overwrite question (11), an empty one with
                // the plain question (12). Both go on to 13 on yes and back to the list on no.
                st.next(used ? 11 : 12);
            } else {
                st.stay();
            }
            break;
        }
        case 10:
            st.question(28, 0, 0, 1);
            break;
        case 11:
            st.question(23, 13, 6);
            break;
        case 12:
            st.question(22, 13, 6);
            break;
        case 13:
            st.operate(24, "save", "written", 14, 15, &Game::native_save_slot);
            break;
        case 14:
            st.finished(25, false);
            break;
        case 15:
            st.acknowledge(26, 10);
            break;
        default:
            st.unknown("FUN_001e1a68", step);
            break;
    }
    return st.result;
}

// Runs until the fade is done and then returns true once. With a non-zero save_only the background
// is drawn without the menu, as the SAVE screen follows directly.
bool FrontEnd::save_load_menu_open(std::int32_t save_only) const {
    const std::uint32_t k = ee.read32(kMenuList);
    if (ee.read8(kMenuOpened) != 0) {
        screen_fade(0, 2);
        ee.write8(kMenuOpened, 0);
        if (static_cast<std::int8_t>(ee.read8(k + 145)) >= 1) ee.write8(k + 146, 0);
    }
    menu_background(*this);
    menu_setup(*this);
    list_input(k, 0, true);
    if (save_only == 0) {
        std::int32_t ignored = 0;
        menu_draw(*this, ignored);
    }
    if (fade_done(0)) {
        ee.write8(kMenuOpened, 1);
        return true;
    }
    return false;
}

// Maps the list's result to the next state of save_load_menu: entry 1 gives 3 (save), entry 2
// gives 4 (load), entry 3 gives 1 (close), and 0 means nothing was chosen.
std::int32_t FrontEnd::save_load_menu_choose() const {
    const std::uint32_t k = ee.read32(kMenuList);
    menu_background(*this);
    menu_setup(*this);
    list_input(k, 1, true);
    std::int32_t r = 0;
    menu_draw(*this, r);
    if (r == 1) return 3;
    if (r == 2) return 4;
    if (r == 3) return 1;
    // Going back does not close the menu. It moves the cursor to index 2, the closing entry, which
    // must then be chosen.
    if (r == -1) {
        list_set_cursor(k, 2);
        sound_play(kSoundNo);
    }
    return 0;
}

// States: 0 opens, 1 is the menu, 2 closes, 3 saves, 4 loads. With save_only at 1 the path is 0,
// 3, 2 and the menu is skipped; with 0 both card screens return to the menu. The result is 1 on
// the one frame the closing fade is done, with the state back at 0 for the next use.
std::int32_t FrontEnd::save_load_menu(std::int32_t save_only) const {
    const std::uint8_t state = ee.read8(kMenuState);
    switch (state) {
        case 0:
            if (save_load_menu_open(save_only)) {
                card_screen_reset();
                ee.write8(kMenuState, save_only == 1 ? 3 : 1);
            }
            return 0;
        case 1: {
            const std::int32_t c = save_load_menu_choose();
            if (c == 1) ee.write8(kMenuState, 2);
            if (c == 3) ee.write8(kMenuState, 3);
            if (c == 4) ee.write8(kMenuState, 4);
            return 0;
        }
        case 2: {
            if (ee.read8(kMenuClosed) != 0) {
                screen_fade(1, 2);
                ee.write8(kMenuClosed, 0);
            }
            menu_background(*this);
            if (save_only == 0) {
                const std::uint32_t m = ee.read32(kMenuSet);
                sprite_set_queue(m, kDrawPriorityNormal, true);
                // While closing, the sprites are queued directly instead of through menu_draw, so
                // the list takes no input and can report no choice.
                for (std::int32_t i = 0; i <= 5; ++i) sprite_queue(m, i, kDrawPriorityNormal);
            }
            if (fade_done(1)) {
                ee.write8(kMenuClosed, 1);
                ee.write8(kMenuState, 0);
                return 1;
            }
            return 0;
        }
        case 3:
            menu_background(*this);
            // Any non-zero result ends the card screen.
            if (save_screen() != 0) ee.write8(kMenuState, save_only == 0 ? 1 : 2);
            return 0;
        case 4:
            menu_background(*this);
            if (load_screen() != 0) ee.write8(kMenuState, 1);
            return 0;
        default:
            return 0;
    }
}

// Differs from card_message_show in that sprites 0 and 1 get no special case, and a counter above
// 10 is cut to 10 in the block itself, which keeps the scale lookup inside its table.
void FrontEnd::card_prompt_sprite(std::int32_t n) const {
    const std::uint32_t b = block(*this);
    const std::uint32_t set = ee.read32(b + CardUiBlock::kSpriteSets);
    std::int16_t c = anim_counter(*this);
    const bool full = c == 10;
    if (c > 10) {
        c = 10;
        ee.write16(b + CardUiBlock::kAnimation, 10);
    }
    if (!card_sprite(*this, set, n)) return;
    const std::uint8_t g = full ? 128 : 64;
    sprite_rgba(set, n, g, g, g, 128);
    const float scale = ee.read_float(kCardPopInScales + 4 * static_cast<std::uint32_t>(c));
    sprite_scale(set, n, scale, scale);
    sprite_queue(set, n, kDrawPriorityNormal);
}

// Called once a frame until it returns 1. The first call only resets the fades and builds the
// campaign objects; the question is drawn from the second call on. The flag returns to 0 at the
// end, so a later prompt sets itself up again.
std::int32_t Game::cleared_save_prompt() {
    EeView ee = boot_->ee();
    const FrontEnd fe = FrontEnd::over(*boot_, this);
    switch (ee.read16(kPromptFlag)) {
        case 0:
            fe.fades_reset();
            fe.build_campaign_objects();
            ee.write16(kPromptFlag, 1);
            add_message("campaign: the campaign is cleared (cycle " + std::to_string(ee.read8(0x313CEA)) +
                        ", next mission " + std::to_string(ee.read8(0x313CE8)) +
                        "): save prompt (FUN_001237b0)");
            return 0;
        case 1:
            if (cleared_save_answer() != 0) {
                ee.write16(kPromptFlag, 0);
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

// Phases: 0 asks, 1 runs the SAVE screen, 2 cleans up and returns 1. Saving, leaving the SAVE
// screen and answering no all end in phase 2 with the same result.
std::int32_t Game::cleared_save_answer() {
    EeView ee = boot_->ee();
    const FrontEnd fe = FrontEnd::over(*boot_, this);
    const std::uint32_t b = ee.read32(kCardUiBlockWord);
    // Returning 1 lets the caller go on; a 0 would keep the prompt waiting for a screen that
    // cannot be drawn.
    if (b == 0) {
        note_once("FUN_001e1370: no card UI objects (gp-0x63DC)");
        return 1;
    }
    const std::uint32_t phase_at = b + CardUiBlock::kPromptState, counter_at = b + CardUiBlock::kAnimation;
    std::int32_t result = 0;
    switch (static_cast<std::int8_t>(ee.read8(phase_at))) {
        case 0: {
            fe.draw_queue_add_default(ee.read32(b + CardUiBlock::kBacking));
            fe.draw_queue_add_default(ee.read32(b + CardUiBlock::kFrameLines));
            fe.draw_queue_add_default(ee.read32(b + CardUiBlock::kGsState));
            fe.sprite_set_queue(ee.read32(b + CardUiBlock::kSpriteSets), kDrawPriorityNormal, true);
            fe.card_prompt_sprite(35);
            fe.card_prompt_sprite(31);
            auto counter = static_cast<std::int16_t>(ee.read16(counter_at));
            if (counter > 10) {
                counter = 10;
                ee.write16(counter_at, 10);
            }
            if (counter == 10) {
                const std::uint16_t p = fe.pad_buttons();
                if (p & kCross) {
                    ee.fill(kPromptClear, kPromptClearBytes, 0);
                    fe.sound_play(kSoundYes);
                    add_message("campaign: save the cleared campaign? YES");
                    ee.write8(phase_at, 1);
                    // The counter is shared with save_screen, so it is cleared for the opening of
                    // that screen.
                    ee.write16(counter_at, 0);
                } else if (p & kTriangle) {
                    ee.fill(kPromptClear, kPromptClearBytes, 0);
                    fe.sound_play(kSoundNo);
                    add_message("campaign: save the cleared campaign? NO (nothing written)");
                    ee.write8(phase_at, 2);
                    ee.write16(counter_at, 0);
                }
            }
            break;
        }
        case 1:
            if (fe.save_screen() != 0) {
                ee.write8(phase_at, 2);
                ee.write16(counter_at, 0);
            }
            break;
        case 2:
            // Step, phase and counter are all put back, because the LOAD and SAVE screens and the
            // next prompt start from these same fields.
            ee.write8(b + CardUiBlock::kStep, 0);
            ee.write8(phase_at, 0);
            ee.write16(counter_at, 0);
            result = 1;
            break;
        default:
            break;
    }
    // The window's pop-in counter.
    const auto s = static_cast<std::int32_t>(ee.read32(kEeFrameStep));
    const auto counter = static_cast<std::int16_t>(ee.read16(counter_at));
    // The same rule as card_anim_step, applied after every phase. In phase 1 it comes on top of
    // the step save_screen has already made, so windows there grow in fewer frames.
    ee.write16(counter_at, static_cast<std::uint32_t>(s + 2 * counter >= 10 ? 10 : counter + s));
    return result;
}

}  // namespace mr
