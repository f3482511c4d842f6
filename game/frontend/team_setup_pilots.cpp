// TEAM SETUP's pilot page: the sortie slots the stage leaves open, the other available pilots and
// the exit row. A mode byte carries a two-step choice across frames (move a slot pilot, pick a
// pilot for an empty slot, place a listed pilot into a slot); the slots change at once and the
// pilot list is rebuilt from the roster every frame. Also the NEW markers over slots, pilots and
// loadout entries.
#include "game/frontend/team_setup_detail.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/pad_work_area.hpp"

#include <algorithm>

namespace mr {

using namespace team_setup;

namespace {

// The page works in two layers. sortie_lists_step sets up the three lists, gives input to the one
// in charge, draws them all and returns a row counted from 1, a negative number for a cancel or 99
// for Right; team_setup_pilots reads that result by mode and changes the slots. The focus halfword
// names the list in charge: 0 slots, 1 pilots, 2 exit row. The mode byte and the saved cursor
// outlive the frame and belong together, since the second step of a choice finds its starting row
// in the saved cursor. Cursors and scroll live in the lists themselves, so code that shortens the
// pilot list must correct them by hand.
constexpr std::uint8_t kBrowse = 0, kMove = 2, kPick = 3, kPlace = 4;
// Layout of the scratch record: the slots' entries from byte 0, the listed pilots' entries from
// byte 6 and the pilot count in the last word, bytes 68 to 71.
constexpr std::uint32_t kPilotListRecord = 72, kPilotCountAt = 68, kListedSprites = 6;
constexpr std::uint8_t kScratchTag = 65;
constexpr std::int32_t kMaxPilotRows = 8;

// These are console addresses and not copies: whatever is written through them is still there on
// the next frame.
struct Lists {
    std::uint32_t slots, pilots, exit;
};

Lists lists(const FrontEnd& fe) {
    return {work_list(fe, team_ee::kSlotsOffset), work_list(fe, team_ee::kPilotListOffset), work_list(fe, team_ee::kExitOffset)};
}

std::int32_t scroll(const FrontEnd& fe, std::uint32_t list) { return ui_lists::s16(fe.ee.read16(list + ui_lists::kScroll)); }
// The row counts from the start of the list, scroll included. A negative entry means that no pilot
// stands there.
std::int32_t listed_pilot(const FrontEnd& fe, std::int32_t row) {
    return ui_lists::s16(fe.ee.read16(team_ee::kPilotList + 2 * static_cast<std::uint32_t>(row)));
}
std::uint8_t slot_pilot(const FrontEnd& fe, std::int32_t slot) {
    return fe.ee.read8(roster_ee::kSortieSlots + static_cast<std::uint32_t>(slot));
}
// Nothing here checks whether the pilot already holds another slot. The callers keep pilots unique
// by swapping two slots or by taking the pilot from the list.
void set_slot(const FrontEnd& fe, std::int32_t slot, std::uint8_t pilot) {
    fe.ee.write8(roster_ee::kSortieSlots + static_cast<std::uint32_t>(slot), pilot);
}
void set_focus(const FrontEnd& fe, std::uint32_t focus, std::uint16_t value) { fe.ee.write16(focus, value); }
// A list drawn without input: its last input cleared first, so it gives no result of an earlier frame.
std::int32_t draw_still(const FrontEnd& fe, std::uint32_t list, std::uint32_t set, std::int32_t mode) {
    fe.list_input(list, 0, false);
    return fe.list_draw(list, set, mode);
}
// The range test comes before the read, so a slot value that is no pilot number gives false. Byte
// 8 is apart from bytes 0 to 7, which draw_pilot_new_markers uses for the loadout entries.
bool new_marked(const FrontEnd& fe, std::uint32_t pilot) {
    return pilot < roster_ee::kPilots &&
           fe.ee.read8(roster_ee::kNewMarkers + roster_ee::kMarkersPerPilot * pilot + 8) == 1;
}

}  // namespace

namespace team_setup {

// The sound is included, so callers add none. They also leave the selection alone: the exit row
// clears it on its own frame.
void focus_exit_row(const FrontEnd& fe, std::uint32_t focus) {
    set_focus(fe, focus, 2);
    fe.list_set_cursor(work_list(fe, team_ee::kExitOffset), 0);
    fe.sound_play(ui_lists::kSoundMove);
}

// The row counts from 1, as list_draw gives it. The removal shows in the list on the next rebuild,
// so the cursor is corrected ahead of it.
void pilot_list_after_removal(const FrontEnd& fe, std::int32_t row) {
    const std::uint32_t pilots = work_list(fe, team_ee::kPilotListOffset);
    const std::int32_t s = scroll(fe, pilots);
    if (s > 0) {
        // Scroll and cursor step back together, which keeps the cursor on the same line of the
        // window: scroll 2 and cursor 9 become 1 and 8, and ten pilots become nine.
        fe.ee.write16(pilots + ui_lists::kScroll, static_cast<std::uint16_t>(s - 1));
        set_row_cursor(fe, pilots, row_cursor(fe, pilots) - 1);
    } else if (row == ui_lists::s8(fe.ee.read8(pilots + ui_lists::kVisible))) {
        // Without scroll just the last visible row needs a correction: of five pilots, taking row
        // 5 moves the cursor from 4 to 3. On a higher row the next pilot moves up under the
        // cursor.
        set_row_cursor(fe, pilots, row_cursor(fe, pilots) - 1);
    }
}

}  // namespace team_setup

// The arguments focus, list and saved are console addresses. Modes 0, 2, 3 and 4 are the values of
// the page's mode byte, while 1 draws the three lists without input and returns 0.
std::int32_t FrontEnd::sortie_lists_step(std::int32_t mode, std::uint32_t focus, std::uint32_t list,
                                         std::uint32_t saved, std::int32_t no_input, std::int32_t marks) const {
    const std::uint32_t rows_set = card_block(*this) + team_ee::kPortraitSet;
    const std::uint32_t set = main_set(*this);
    const Lists l = lists(*this);
    const std::uint8_t level = blink(*this);

    // 1-2: the lists set up from this frame's pilot list.
    const std::int32_t d = sortie_slot_count();
    // The record is needed just until the lists are filled. The count is read out before it is
    // freed, and nothing after the setup goes back to it.
    const std::uint32_t scratch = boot->alloc_top_zeroed(kPilotListRecord, 16, kScratchTag);
    team_pilot_list(scratch, list);
    const auto n = static_cast<std::int32_t>(ee.read32(scratch + kPilotCountAt));
    const std::int32_t v = std::min(n, kMaxPilotRows);
    list_set_cursor_sprite(l.slots, rows_set, -1, 0, 0);
    list_set_counts(l.slots, d, d);
    list_fill_items(l.slots, scratch);
    list_layout(l.slots, rows_set, 91, 65, 26);
    // Eight rows use sprites 92 to 99 at y 148 to 330. Sprite 100 is the first of the NEW markers,
    // so kMaxPilotRows cannot grow without moving those.
    for (std::int32_t i = 0; i < v; ++i) {
        sprite_move(set, 92 + i, 90, 148 + 26 * i);
        queue(*this, set, 92 + i);
    }
    list_set_cursor_sprite(l.pilots, rows_set, -1, 0, 0);
    // Cursor and scroll are not reset here. They carry over from the last frame while the count
    // may have changed, which is why the removal code adjusts them.
    list_set_counts(l.pilots, n, v);
    list_fill_items(l.pilots, scratch + kListedSprites);
    list_layout(l.pilots, rows_set, 90, 148, 26);
    list_set_counts(l.exit, 1, 1);
    boot->heap.free(scratch);

    const std::int32_t c = ui_lists::s16(ee.read16(saved));
    const auto select_slot = [&](std::int32_t slot) { select(*this, static_cast<std::int8_t>(slot_pilot(*this, slot))); };
    const auto select_listed = [&] { select(*this, listed_pilot(*this, row_cursor(*this, l.pilots))); };
    // This and slots_to change focus, cursor and sound but not the selected pilot. Callers that
    // need the selection to match in the same frame select separately.
    const auto pilots_to = [&](std::int32_t row) {
        set_focus(*this, focus, 1);
        set_row_cursor(*this, l.pilots, row);
        sound_play(ui_lists::kSoundMove);
    };
    const auto slots_to = [&](std::int32_t slot) {
        set_focus(*this, focus, 0);
        list_set_cursor(l.slots, slot);
        sound_play(ui_lists::kSoundMove);
    };
    const std::uint16_t pressed = pad_buttons();
    std::int32_t r = 0;

    switch (mode) {
        case 0: {
            switch (ee.read16(focus)) {
                case 0: {
                    std::int32_t edge = 0;
                    // Without input the edge stays 0 and the list's last input is cleared, so a
                    // press from an earlier frame cannot move the focus.
                    if (no_input == 0) edge = list_input_paged(l.slots, 4);
                    else list_input(l.slots, 0, false);
                    r = list_draw(l.slots, rows_set, no_input != 0 ? 3 : 0);
                    draw_still(*this, l.pilots, rows_set, 3);
                    draw_still(*this, l.exit, rows_set, 2);
                    if (edge == kListEdgeBottom) {
                        // With no pilot listed the focus skips the empty list. Otherwise it enters
                        // at the first visible row and not at entry 0, so the window does not
                        // jump.
                        if (n == 0) focus_exit_row(*this, focus);
                        else pilots_to(scroll(*this, l.pilots));
                    } else if (edge == kListEdgeTop) {
                        focus_exit_row(*this, focus);
                    }
                    const std::int32_t s = row_cursor(*this, l.slots);
                    if (marks != 0 && no_input == 0) {
                        list_place_cursor(l.slots, rows_set, set, 38, -1, -2);
                        if (slot_pilot(*this, s) != roster_ee::kEmptySlot) {
                            grey(*this, set, 66, level);
                            sprite_move(set, 66, 151, 65 + 26 * s);
                            queue(*this, set, 66);
                        }
                    }
                    if (no_input == 0) {
                        select_slot(s);
                        if ((pressed & pad_button::kRight) != 0) {
                            // Right asks for the pilot's loadout, so an empty slot refuses it.
                            if (slot_pilot(*this, s) == roster_ee::kEmptySlot) {
                                sound_play(ui_lists::kSoundRefuse);
                            } else {
                                // The 99 replaces whatever list_draw returned and lies outside the
                                // row numbers, so the caller can pass it on without taking it for
                                // a choice.
                                r = 99;
                                sound_play(ui_lists::kSoundMove);
                            }
                        }
                    }
                    break;
                }
                case 1: {
                    draw_still(*this, l.slots, rows_set, 3);
                    const std::int32_t edge = list_input_paged(l.pilots, 2);
                    r = list_draw(l.pilots, rows_set, 0);
                    draw_still(*this, l.exit, rows_set, 2);
                    if (marks != 0) {
                        list_place_cursor(l.pilots, rows_set, set, 38, -1, -2);
                        grey(*this, set, 66, level);
                        sprite_move(set, 66, 151, 148 + 26 * (row_cursor(*this, l.pilots) - scroll(*this, l.pilots)));
                        queue(*this, set, 66);
                    }
                    select_listed();
                    if (edge == kListEdgeTop) {
                        slots_to(d - 1);
                        // The listed pilot was selected just above; selecting again makes the
                        // selection match the slot that now has the focus.
                        select_slot(d - 1);
                    } else if (edge == kListEdgeBottom) {
                        focus_exit_row(*this, focus);
                    }
                    if ((pressed & pad_button::kRight) != 0) {
                        r = 99;
                        sound_play(ui_lists::kSoundMove);
                    }
                    break;
                }
                case 2: {
                    draw_still(*this, l.slots, rows_set, 3);
                    draw_still(*this, l.pilots, rows_set, 3);
                    list_input_paged(l.exit, 1);
                    r = list_draw(l.exit, rows_set, 2);
                    sprite_move(set, 39, 79, 362);
                    queue(*this, set, 39);
                    // The exit row stands for no pilot, so the selection is cleared for as long as
                    // the focus is here.
                    select(*this, -1);
                    if (ee.read16(l.exit + ui_lists::kLastInput) == pad_button::kUp) {
                        sound_play(ui_lists::kSoundMove);
                        if (n == 0) {
                            set_focus(*this, focus, 0);
                            list_set_cursor(l.slots, d - 1);
                            select_slot(d - 1);
                        } else {
                            set_focus(*this, focus, 1);
                            // Coming from below, the focus enters at the last visible row: scroll
                            // 2 with eight rows gives 9. With no pilot listed it goes to the last
                            // slot instead.
                            set_row_cursor(*this, l.pilots, scroll(*this, l.pilots) + v - 1);
                            select_listed();
                        }
                    } else if ((pressed & (pad_button::kDown | pad_button::kL2)) != 0) {
                        // Down wraps round to the first slot, and L2 takes the same way, which
                        // starts the pilots from the top.
                        set_focus(*this, focus, 0);
                        select_slot(0);
                        list_set_cursor(l.slots, 0);
                        sound_play(ui_lists::kSoundMove);
                    }
                    break;
                }
                default:
                    break;
            }
            break;
        }
        case 1:
            draw_still(*this, l.slots, rows_set, 3);
            draw_still(*this, l.pilots, rows_set, 3);
            draw_still(*this, l.exit, rows_set, 3);
            break;
        case 2: {
            draw_still(*this, l.exit, rows_set, 2);
            if (ee.read16(focus) == 0) {
                const std::int32_t edge = list_input_paged(l.slots, 2);
                r = list_draw(l.slots, rows_set, 3);
                draw_still(*this, l.pilots, rows_set, 3);
                list_place_cursor(l.slots, rows_set, set, 68, -1, -2);
                // Cross on the slot where the move began takes its pilot out. A decision returned
                // for the same row then makes the caller swap the slot with itself, which changes
                // nothing and ends the move.
                if (row_cursor(*this, l.slots) == c && (pressed & pad_button::kCross) != 0) {
                    set_slot(*this, c, roster_ee::kEmptySlot);
                    set_focus(*this, focus, 0);
                }
                if (edge == kListEdgeBottom) {
                    // The exit row is left out during a move: the edges lead from slots to pilots
                    // and back. With no pilot listed they wrap within the slots.
                    if (n == 0) slots_to(0);
                    else pilots_to(scroll(*this, l.pilots));
                } else if (edge == kListEdgeTop) {
                    // Leaving by the top enters the pilot list from its end, at the last visible
                    // row.
                    if (n == 0) slots_to(d - 1);
                    else pilots_to(scroll(*this, l.pilots) + v - 1);
                }
                select_slot(row_cursor(*this, l.slots));
            } else {
                draw_still(*this, l.slots, rows_set, 3);
                const std::int32_t edge = list_input_paged(l.pilots, 2);
                r = list_draw(l.pilots, rows_set, 3);
                if (edge == kListEdgeTop) slots_to(d - 1);
                else if (edge == kListEdgeBottom) slots_to(0);
                list_place_cursor(l.pilots, rows_set, set, 68, -1, -2);
                select_listed();
            }
            // Sprite 38 stays on the slot being moved while sprite 68 goes with the cursor, so
            // both ends of the swap are marked.
            sprite_move(set, 38, 90, 65 + 26 * c);
            queue(*this, set, 38);
            break;
        }
        case 3:
            draw_still(*this, l.slots, rows_set, 3);
            draw_still(*this, l.exit, rows_set, 2);
            // The edge result is dropped, so the cursor cannot leave the pilot list before a pick
            // or a cancel. The slot cursor gets no input and keeps marking the slot to fill.
            list_input_paged(l.pilots, 1);
            r = list_draw(l.pilots, rows_set, 3);
            list_place_cursor(l.slots, rows_set, set, 38, -1, -2);
            list_place_cursor(l.pilots, rows_set, set, 68, -1, -2);
            select_listed();
            break;
        case 4:
            // Here the roles are reversed: the slots take the input and the pilot list stands
            // still, so its cursor still points at the pilot to place when the slot is decided.
            list_input_paged(l.slots, 1);
            r = list_draw(l.slots, rows_set, 3);
            draw_still(*this, l.pilots, rows_set, 3);
            draw_still(*this, l.exit, rows_set, 2);
            select_slot(row_cursor(*this, l.slots));
            list_place_cursor(l.pilots, rows_set, set, 38, -1, -2);
            list_place_cursor(l.slots, rows_set, set, 68, -1, -2);
            break;
        default:
            break;
    }

    // 4: the scroll marks.
    queue_set(*this, set);
    if (n >= 1) {
        const std::int32_t s = scroll(*this, l.pilots);
        // Ten pilots with eight rows show the lower mark at scroll 0, both at scroll 1 and the
        // upper one at scroll 2.
        if (s > 0) {
            grey(*this, set, 58, level);
            queue(*this, set, 58);
        }
        if (s + v < n) {
            grey(*this, set, 59, level);
            queue(*this, set, 59);
        }
    }
    // 5: NEW markers of the slot pilots and the visible listed pilots.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(roster_ee::kSortieSlotCount); ++i)
        if (new_marked(*this, slot_pilot(*this, i)))
            draw_new_marker(139, static_cast<std::int16_t>(65 + 26 * i), i);
    const std::int32_t s = scroll(*this, l.pilots);
    // Slots take marker numbers from 0 and listed pilots from 3. The number goes up with each
    // marker drawn and not with each row, so unmarked pilots use none.
    std::int32_t k = 3;
    for (std::int32_t j = s; j < s + v; ++j) {
        const std::int32_t p = listed_pilot(*this, j);
        if (p >= 0 && new_marked(*this, static_cast<std::uint32_t>(p)))
            draw_new_marker(139, static_cast<std::int16_t>(148 + 26 * (j - s)), k++);
    }
    return r;
}

// Returns 0 while the page stays, 99 for Right and 1 when the exit row is decided. A draw_only of
// 2 in browse mode draws the page behind another one without input. The no_input argument reaches
// just the slot list of browse mode.
std::int32_t FrontEnd::team_setup_pilots(std::uint32_t focus, std::int32_t no_input, std::int32_t draw_only) const {
    queue_set(*this, main_set(*this));
    const Lists l = lists(*this);
    const std::uint8_t mode = ee.read8(team_ee::kMode);
    const auto saved = [&] { return ui_lists::s16(ee.read16(team_ee::kSavedCursor)); };
    const auto set_saved = [&](std::int32_t value) { ee.write16(team_ee::kSavedCursor, static_cast<std::uint16_t>(value)); };
    const auto set_mode = [&](std::uint8_t m) { ee.write8(team_ee::kMode, m); };
    const auto pilot_row_y = [&] {
        return static_cast<std::int16_t>(148 + 26 * (row_cursor(*this, l.pilots) - scroll(*this, l.pilots)));
    };
    const auto slot_row_y = [&] { return static_cast<std::int16_t>(65 + 26 * row_cursor(*this, l.slots)); };
    std::int32_t result = 0;

    switch (mode) {
        case kBrowse: {
            const std::int32_t r = sortie_lists_step(draw_only == 2 ? 1 : 0, focus, team_ee::kPilotList, team_ee::kSavedCursor,
                                                     no_input, draw_only != 2 ? 1 : 0);
            // The focus is read after the step, which may have moved it this frame.
            const std::uint16_t f = ee.read16(focus);
            if (r == 0 || r == 99) {
                result = r;
            } else if (r == -1 || r == -2) {
                // A cancel while browsing does not leave the page: it moves to the exit row, where
                // a decision does.
                set_focus(*this, focus, 2);
                set_mode(kBrowse);
                sound_play(ui_lists::kSoundRefuse);
            } else if (r >= 1 && f < 2) {
                list_set_cursor(rows_list(*this), saved());
                if (f == 1) {
                    // For a listed pilot the saved cursor holds the list row, for the other two
                    // modes the slot. The slot cursor starts on the first open slot.
                    set_mode(kPlace);
                    set_saved(row_cursor(*this, l.pilots));
                    list_set_cursor(l.slots, first_open_sortie_slot());
                } else if (slot_pilot(*this, row_cursor(*this, l.slots)) != roster_ee::kEmptySlot) {
                    // A filled slot starts a move, an empty one a pick. The pick needs at least
                    // one listed pilot, else the choice is refused and the mode stays as it was.
                    set_mode(kMove);
                    set_saved(row_cursor(*this, l.slots));
                } else if (listed_pilot(*this, 0) >= 0) {
                    set_mode(kPick);
                    set_saved(row_cursor(*this, l.slots));
                    set_row_cursor(*this, l.pilots, scroll(*this, l.pilots));
                } else {
                    sound_play(ui_lists::kSoundRefuse);
                }
            } else if (r >= 1) {
                help_line(*this, 16);
                // Mode, focus and saved cursor are put back before leaving, so the next visit
                // starts browsing on the slots.
                set_mode(kBrowse);
                set_focus(*this, focus, 0);
                set_saved(0);
                result = 1;
            }
            break;
        }
        case kMove: {
            const std::int32_t r = sortie_lists_step(2, focus, team_ee::kPilotList, team_ee::kSavedCursor, no_input, 1);
            const std::int32_t c = saved();
            if (ee.read16(focus) == 1) draw_row_marker(pilot_row_y(), 1);
            else if (ee.read16(focus) == 0) draw_row_marker(slot_row_y(), row_cursor(*this, l.slots) == c ? 3 : 1);
            if (r != 0 && ee.read16(focus) == 0) {
                if (r == -1) {
                    set_mode(kBrowse);
                    list_set_cursor(l.slots, c);
                    sound_play(ui_lists::kSoundRefuse);
                } else if (r >= 1 && r <= 3) {
                    set_mode(kBrowse);
                    // The swap also serves an empty target: pilot 5 in slot 0 moved to empty slot
                    // 2 leaves 5 in slot 2 and slot 0 empty.
                    const std::int32_t s = row_cursor(*this, l.slots);
                    const std::uint8_t a = slot_pilot(*this, s);
                    set_slot(*this, s, slot_pilot(*this, c));
                    set_slot(*this, c, a);
                    set_focus(*this, focus, 0);
                }
            } else if (r != 0) {
                set_mode(kBrowse);
                if (r == -1) {
                    set_focus(*this, focus, 0);
                    list_set_cursor(l.slots, c);
                    sound_play(ui_lists::kSoundRefuse);
                } else if (r >= 1) {
                    // The row counts from 1, hence r - 1. The pilot put out of slot c returns to
                    // the list as the new one leaves it, so its length stays the same and no
                    // cursor correction follows as it does after a pick.
                    set_slot(*this, c, static_cast<std::uint8_t>(listed_pilot(*this, r - 1)));
                    set_focus(*this, focus, 0);
                    list_set_cursor(l.slots, c);
                }
            }
            break;
        }
        case kPick: {
            const std::int32_t r = sortie_lists_step(3, focus, team_ee::kPilotList, team_ee::kSavedCursor, no_input, 1);
            draw_row_marker(pilot_row_y(), 2);
            if (r == -1) {
                set_mode(kBrowse);
                sound_play(ui_lists::kSoundRefuse);
                // The slot cursor still stands on the empty slot that asked for the pilot, so the
                // selection goes back to none.
                select(*this, -1);
            } else if (r >= 1) {
                const std::int32_t c = saved();
                // The pilot is taken from the list before anything is corrected. The correction of
                // the list cursor at the end would otherwise point at another row.
                set_slot(*this, c, static_cast<std::uint8_t>(listed_pilot(*this, row_cursor(*this, l.pilots))));
                set_mode(kBrowse);
                set_focus(*this, focus, 0);
                list_set_cursor(l.slots, c);
                pilot_list_after_removal(*this, r);
            }
            break;
        }
        case kPlace: {
            const std::int32_t r = sortie_lists_step(4, focus, team_ee::kPilotList, team_ee::kSavedCursor, no_input, 1);
            // Marker 2 stands for filling an empty slot, 1 for replacing the pilot in it.
            draw_row_marker(slot_row_y(), slot_pilot(*this, row_cursor(*this, l.slots)) == roster_ee::kEmptySlot ? 2 : 1);
            if (r == -1) {
                // The focus was not touched when the placement began, so a cancel returns to the
                // listed pilot it started from.
                set_mode(kBrowse);
                sound_play(ui_lists::kSoundRefuse);
            } else if (r >= 1) {
                set_slot(*this, r - 1, static_cast<std::uint8_t>(listed_pilot(*this, row_cursor(*this, l.pilots))));
                set_mode(kBrowse);
                set_focus(*this, focus, 0);
                // The cursor follows the pilot into the slot, so the page goes on browsing from
                // where the pilot now is.
                list_set_cursor(l.slots, r - 1);
                // The row the placement started from, as a pick gives the row it took.
                pilot_list_after_removal(*this, saved() + 1);
            }
            break;
        }
        default:
            break;
    }

    // The page in front draws its own help line, and a page being left needs none. A result of 99
    // still gets one.
    if (draw_only != 0 || (result != 0 && result != 99)) return result;
    const std::uint16_t f = ee.read16(focus);
    // The mode is read again because the switch above may have changed it; the text then suits the
    // step that comes next.
    switch (ee.read8(team_ee::kMode)) {
        case kBrowse:
            help_line(*this, f == 1 ? 15 : f == 2 ? 16 : selected(*this) < 0 ? 14 : 13);
            break;
        case kPick:
        case kPlace:
            help_line(*this, 22);
            break;
        case kMove:
            help_line(*this, f == 0 && row_cursor(*this, l.slots) == saved() ? 19 : 21);
            break;
        default:
            break;
    }
    return result;
}

void FrontEnd::draw_row_marker(std::int16_t y, std::int32_t kind) const {
    const std::uint32_t set = main_set(*this);
    // Callers give 2 for filling an empty slot, 3 for the starting slot of a move and 1 for the
    // other targets.
    const std::int32_t sprite = kind == 2 ? 18 : kind == 1 ? 15 : kind == 3 ? 17 : 0;
    sprite_move(set, sprite, 211, y);
    queue(*this, set, sprite);
    // Two blinking sprites frame the marker, 16 above and 16 below it: at y 65 they stand at 49
    // and 81.
    for (const auto& [n, dy] : {std::pair{121, -16}, std::pair{122, 16}}) {
        grey(*this, set, n, blink(*this));
        sprite_move(set, n, 211, y + dy);
        queue(*this, set, n);
    }
}

void FrontEnd::draw_new_marker(std::int16_t x, std::int16_t y, std::int32_t n) const {
    if (n > 21) return;
    const std::uint32_t frame = ee.read32(kEeFrameCounter);
    // Several markers are drawn in a frame but share one phase. It advances on the first call of a
    // frame, else the blink would run faster with more markers on screen.
    if (frame != ee.read32(team_ee::kNewFrame)) {
        ee.write32(team_ee::kNewFrame, frame);
        const std::int32_t step = static_cast<std::int32_t>(ee.read32(kEeFrameStep));
        const std::int32_t phase = ui_lists::s16(ee.read16(team_ee::kNewPhase));
        if (ee.read8(team_ee::kNewFalling) == 0) {
            // At a turning point the direction flips and the phase waits one frame: with step 2,
            // phase 54 would reach 56, so it stays at 54 and goes to 52 on the next frame. This
            // keeps the phase at 55 or below.
            if (phase + step > 55) ee.write8(team_ee::kNewFalling, 1);
            else ee.write16(team_ee::kNewPhase, static_cast<std::uint16_t>(phase + step));
        } else {
            if (phase - step < 1) ee.write8(team_ee::kNewFalling, 0);
            else ee.write16(team_ee::kNewPhase, static_cast<std::uint16_t>(phase - step));
        }
    }
    const std::uint32_t set = main_set(*this);
    const std::int32_t phase = ui_lists::s16(ee.read16(team_ee::kNewPhase));
    // One alpha serves two phases, so phases 0 to 55 read entries 0 to 27 of the table.
    sprite_rgba(set, 100 + n, 128, 128, 128, ee.read8(team_ee::kNewAlphas + static_cast<std::uint32_t>(phase / 2)));
    sprite_move(set, 100 + n, x, y);
    queue(*this, set, 100 + n);
}

void FrontEnd::draw_pilot_new_markers(std::uint32_t, std::int32_t pilot) const {
    // With no pilot selected the caller passes -1, which ends here before it can be used as an
    // index.
    if (pilot < 0 || pilot >= static_cast<std::int32_t>(roster_ee::kPilots)) return;
    queue_set(*this, main_set(*this));
    const auto p = static_cast<std::uint32_t>(pilot);
    const std::uint32_t bytes = roster_ee::kNewMarkers + roster_ee::kMarkersPerPilot * p;
    const std::uint32_t f = (ee.read32(roster_pilot_address(pilot)) & roster_ee::kAltFlag) != 0 ? 1 : 0;
    // Bytes 0 and 1 serve both suits, and the last three come in one set for each state of the
    // alternate flag: 2, 3, 4 when it is clear and 5, 6, 7 when it is set.
    const std::uint32_t offsets[5] = {0, 1, 2 + 3 * f, 3 + 3 * f, 4 + 3 * f};
    for (std::uint32_t m = 0; m < 5; ++m) {
        if (ee.read8(bytes + offsets[m]) != 1) continue;
        // Each entry has its own fixed point, four bytes with x before y. The marker number
        // depends on the entry as well, so a skipped one does not shift the others.
        const std::uint32_t point = team_ee::kNewMarkerPoints + 4 * m;
        draw_new_marker(static_cast<std::int16_t>(ee.read16(point)), static_cast<std::int16_t>(ee.read16(point + 2)),
                        10 + static_cast<std::int32_t>(m));
    }
}

}  // namespace mr
