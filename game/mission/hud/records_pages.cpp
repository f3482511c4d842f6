// The records pages of the in-mission OPTIONS screen: up to three pages of campaign records, a
// page chosen with Left and Right (the pages slide sideways), its rows scrolled with Up and Down
// (six visible), Triangle to leave. The first call after an opening builds the records buffer in
// the World's run-time block (plus its records offset) from the game's progress tables; every
// later call draws from it.
//
// A page record (434 bytes): +0 s16 rows n, +2 + 2i s16 entry numbers, +80 + i u8 states, the
// four values a, b, c, d as s16 at +120, +198, +276, +354 (+ 2i), +432 u8 flag (fewer rows than
// the page's full count have state 1). A page holds 39 rows; page 1 takes at most 13.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/save_data.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_options.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/hud/ui_systems.hpp"

#include <algorithm>
#include <array>

namespace mr {

namespace {

// Draws the records pages and animates moves between pages and rows, one step per call, with all
// of its progress kept in simulation memory. records_buffer prepares the data on the first call,
// then has records_draw paint the current step before the arrow methods look for a new move. An
// arrow method that starts a move returns 1, and that animating flag is stored for the next call.
// records_draw then carries the picture towards the target page or row and returns 0 on arrival.
// Leaving and page changes are refused while the flag is set.
constexpr std::uint32_t kBufferWord = ui_options::kRecordsBufferWord;
constexpr std::uint32_t kBufferBytes = ui_options::kRecordsBufferBytes;
constexpr std::uint32_t kPageBytes = ui_options::kRecordsListBytes;
constexpr std::uint32_t kRowsAt = 0, kEntryAt = ui_options::kRecordsEntry, kStateAt = ui_options::kRecordsStatus, kFlagAt = ui_options::kRecordsMark;
constexpr const auto& kValueAt = ui_options::kRecordsValues;

constexpr std::uint32_t kPagesPresent = ui_options::kRecordsPresent;  // u8: bit 0 page 0, bit 1 page 1, bit 2 page 2
constexpr std::uint32_t kFirstRow = ui_options::kRecordsFirstRow, kTargetRow = ui_options::kRecordsTargetRow, kFlagTimer = 0x3A9608;  // s16
constexpr std::uint32_t kCurrentPage = ui_options::kRecordsPage, kTargetPage = ui_options::kRecordsTargetPage;                       // u8
// The first byte asks the next call to rebuild the buffer; the second locks leaving and paging
// while a move runs.
constexpr std::uint32_t kFirstCall = ui_options::kRecordsStart, kAnimating = ui_options::kRecordsBusy;                               // u8
// Slide phases: 0 at rest, 1 the old page moving out, 2 the new page moving in. Scrolling uses
// just 0 and 1.
constexpr std::uint32_t kSlideOffset = 0x3A8E56, kSlidePhase = 0x3A8E58;                    // s16
constexpr std::uint32_t kScrollOffset = 0x3A8E5A, kScrollPhase = 0x3A8E5C;                  // s16
constexpr std::uint32_t kPulseValue = 0x3A8E74, kPulseStep = 0x3A8E75;                      // u8, s8

// Texts and layout.
constexpr std::uint32_t kTitle = 0x3A8E38, kHeadings = 0x3A8E40;  // three 8-byte strings
constexpr std::uint32_t kTitleScale = 0x3A7D34, kHeadingX = 0x3A7D38;  // f32; three f32 x
constexpr std::uint32_t kPageStyles = 0x344618;  // 12 bytes a page: label string, colour, s16 label x
constexpr std::uint32_t kStateStyles = 0x344640;  // 8 bytes a state: string, colour
constexpr std::uint32_t kEntryFormat = 0x3A8E60, kAbFormat = 0x3A8E70, kBcdFormat = 0x3A1FB8;
constexpr std::uint32_t kAbFallback = 0x3A8E68, kBcdFallback = 0x3A1FA8;
constexpr std::uint32_t kRowScale = 0x3A7D44, kBcdFallbackScale = 0x3A7D48, kBcdScale = 0x3A7D4C;
constexpr std::uint32_t kLabelBuffer = kUiTextBuffer, kNumberBuffer = kUiTextBuffer + 64;
// u32: record whose first word is the page packet
constexpr std::uint32_t kPagePacketRecord = kRecordsPageWord;
constexpr std::uint32_t kRectsPacket = kRecordsRectsWord;  // u32: PrimPacket

constexpr std::int32_t kLeaveSound = 88, kMoveSound = 93;

// Counts, rows and offsets are stored as 16 bits; this restores the sign, which leftward slides
// and negative values need.
std::int32_t half_s16(std::uint32_t v) { return static_cast<std::int16_t>(v); }

}  // namespace

// Returns 1 when the screen is closed and 0 while it stays open. A nonzero `keep_open` disables
// leaving with Triangle.
std::uint8_t UiSystems::records_buffer(std::uint8_t keep_open) {
    if (mem.read8(kFirstCall) != 0) {
        write8(kFirstCall, 0);
        const auto& block = world->run_time_block;
        const auto buffer = static_cast<std::uint32_t>(block.address + block.records_offset);
        // With no memory for the buffer the screen closes at once. The first-call flag is set
        // again so that a later opening retries the build.
        if (block.address == 0 || buffer == 0) {
            mem.write32(kBufferWord, 0);
            write8(kFirstCall, 1);
            sim->count_hit("FUN_001ed058 records buffer (no run-time block: bare boot)");
            return 1;
        }
        mem.write32(kBufferWord, buffer);
        for (std::uint32_t i = 0; i < kBufferBytes; ++i) write8(buffer + i, 0);
        records_fill();
        write16(kFlagTimer, 0);
    }
    // Setting the first-call flag makes the next opening rebuild the lists, so they pick up
    // progress made in between.
    if ((mem.read16(kPadPressed) & pad_button::kTriangle) != 0 && mem.read8(kAnimating) == 0 && keep_open == 0) {
        write8(kFirstCall, 1);
        mem.write32(kBufferWord, 0);
        sim->sound_play(kLeaveSound, 0);
        return 1;
    }
    const std::uint32_t set = mem.read32(mem.read32(kOptionsObjectsWord));
    draw_queue_add(mem.read32(mem.read32(kPagePacketRecord)), kDrawPackets, 1, kDrawPriorityNormal);
    sprite_set_queue(set, kDrawPriorityNormal, 1);
    options_sprite(29, 105, 32);
    options_sprite(46, 100, 28);
    const std::uint8_t animating = records_draw(mem.read8(kAnimating));
    std::int32_t step = static_cast<std::int8_t>(mem.read8(kPulseStep));
    std::int32_t v = mem.read8(kPulseValue) + step;
    // The arrow brightness swings between 10 and 128 by reflecting any overshoot. With a step of
    // -8, 12 becomes 4, reflected to 16; with +8, 124 becomes 132, and its negated byte is 124.
    // The step changes sign each time.
    if (step < 0 && v < 10) {
        v = 20 - v;
        step = -step;
    } else if (step > 0 && v > 128) {
        v = static_cast<std::uint8_t>(-v);
        step = -step;
    }
    write8(kPulseValue, static_cast<std::uint32_t>(v));
    write8(kPulseStep, static_cast<std::uint32_t>(step));
    const auto alpha = static_cast<std::uint8_t>(v);
    // The page arrows come first, and their result is handed to the row arrows, so a page change
    // begun in this call is already known there. The move itself starts with the next call's
    // records_draw.
    write8(kAnimating, records_row_arrows(records_page_arrows(animating, alpha), alpha));
    return 0;
}

void UiSystems::records_fill() { ui_options::build_records_lists(mem, mem.read32(kBufferWord)); }

// A running move passes through unchanged, without looking for a new target. A negative target
// means that no page change was asked for.
std::uint8_t UiSystems::records_page_arrows(std::uint8_t animating, std::uint8_t alpha) {
    sprite_set_queue(mem.read32(mem.read32(kOptionsObjectsWord)), kDrawPriorityNormal, 1);
    if (animating != 0) return animating;
    const std::int32_t target = ui_options::records_page_target(
        mem, [&](std::int32_t n, std::int32_t x, std::int32_t y) { records_arrow(n, x, y, alpha); });
    if (target < 0) return 0;
    write8(kTargetPage, static_cast<std::uint32_t>(target));
    write16(kFlagTimer, 0);
    sim->sound_play(kMoveSound, 0);
    return 1;
}

// Takes the page from kCurrentPage after records_draw, which may just have finished a slide and
// changed it.
std::uint8_t UiSystems::records_row_arrows(std::uint8_t animating, std::uint8_t alpha) {
    const std::uint32_t page = mem.read32(kBufferWord) + kPageBytes * mem.read8(kCurrentPage);
    return static_cast<std::uint8_t>(ui_options::records_row_step(
        mem, animating, alpha, page + kRowsAt,
        [&](std::int32_t n, std::int32_t x, std::int32_t y, std::uint8_t a) { records_arrow(n, x, y, a); },
        [&] { sim->sound_play(kMoveSound, 0); }));
}

// Takes one step of a running move, scaled by the frame delta, and returns whether it goes on. The
// rectangle packet opened here must stay open until the row lines and the two border bands are in
// it.
std::uint8_t UiSystems::records_draw(std::uint8_t animating) {
    const std::int32_t t = static_cast<std::int32_t>(world->frame_delta);
    const std::uint32_t w = mem.read32(kOptionsObjectsWord);
    const std::uint32_t rects = mem.read32(kRectsPacket);
    rect_packet_open(rects);
    draw_queue_add(mem.read32(mem.read32(kPagePacketRecord)), kDrawPackets, 1, kDrawPriorityNormal);
    const float title_scale = mem.read_float(kTitleScale);
    options_text(kTitle, 229, 149, 34, 236, 85, title_scale);
    for (std::uint32_t i = 0; i < 3; ++i)
        options_text(kHeadings + 8 * i, 229, 149, 34, mem.read_float(kHeadingX + 4 * i), 85, title_scale);

    const std::int32_t page = mem.read8(kCurrentPage), target_page = mem.read8(kTargetPage);
    std::int32_t first = half_s16(mem.read16(kFirstRow));
    const std::int32_t target_row = half_s16(mem.read16(kTargetRow));
    std::uint8_t result = animating;
    const auto finish = [&] { result = 0; };
    if (animating == 0) {
        records_row_lines(0, 0);
        records_rows(page, first, 0, 0);
    } else if (page == target_page && first != target_row) {
        std::int32_t offset = half_s16(mem.read16(kScrollOffset));
        const bool down = target_row > first;
        // Scrolling down draws from the target row at once, 43 pixels low, which is where that row
        // stood before a one-row step. At delta 1 the offset runs 35, 27, 19, 11, 3 and then
        // passes 0, ending on the sixth call.
        if (down && half_s16(mem.read16(kScrollPhase)) == 0) offset = 43;
        write16(kScrollPhase, 1);
        // Scrolling up keeps the old first row and pushes it down: 8, 16, 24, 32, 40, then 48
        // exceeds the 43-pixel row height and the target row takes over at offset 0.
        offset += down ? -8 * t : 8 * t;
        if (offset < 0 || offset > 43) {
            first = target_row;
            write16(kFirstRow, static_cast<std::uint32_t>(first));
            offset = 0;
            write16(kScrollPhase, 0);
            finish();
        }
        write16(kScrollOffset, static_cast<std::uint32_t>(offset));
        records_row_lines(0, offset);
        records_rows(page, result == 0 ? first : down ? target_row : first, 0, offset);
    } else if (page != target_page) {
        std::int32_t offset = half_s16(mem.read16(kSlideOffset));
        std::int32_t phase = half_s16(mem.read16(kSlidePhase));
        // A higher target page sends the old page out to the left and brings the new one in from
        // the right; a lower one mirrors this.
        const bool left = target_page > page;
        if (phase == 0) phase = 1;
        offset += left ? -32 * t : 32 * t;
        std::int32_t shown = page, row = first;
        // The old page has left the screen, so the new one starts on the opposite side. At delta 1
        // a left slide switches on call 21, because -640 itself does not pass the test, and a
        // right slide on call 19, at 608.
        if (phase == 1 && (left ? offset < -640 : offset >= 577)) {
            offset = left ? 640 : -640;
            phase = 2;
        }
        if (phase == 2) {
            shown = target_page;
            row = 0;
            // Arrival commits the page and resets both row words together; if they differed, the
            // new page would start with a scroll. Clearing offset and phase readies the next
            // slide.
            if (left ? offset < 0 : offset >= 1) {
                write8(kCurrentPage, static_cast<std::uint32_t>(target_page));
                write16(kFirstRow, 0);
                write16(kTargetRow, 0);
                offset = 0;
                phase = 0;
                finish();
            }
        }
        write16(kSlideOffset, static_cast<std::uint32_t>(offset));
        write16(kSlidePhase, static_cast<std::uint32_t>(phase));
        records_row_lines(offset, 0);
        records_rows(shown, row, offset, 0);
    } else {
        // Reached when the flag is set but page and row already match their targets; clearing it
        // gives the controls back.
        finish();  // nothing moves any more
        records_row_lines(0, 0);
        records_rows(page, first, 0, 0);
    }

    const auto depth = static_cast<std::uint32_t>(ui_depth());
    prim_packet_rect(rects, 0, 98 * 16, 640 * 16, 100 * 16, depth, 255, 255, 255, 100);
    prim_packet_rect(rects, 0, 399 * 16, 640 * 16, 401 * 16, depth, 255, 255, 255, 100);
    rect_packet_close(rects);
    sprite_set_queue(mem.read32(w), kDrawPriorityNormal, 1);
    options_sprite(47, 575, 400);

    // Reads the current page again, because a slide that ended in this call has replaced the one
    // held in `page`.
    const std::uint32_t current = mem.read32(kBufferWord) + kPageBytes * mem.read8(kCurrentPage);
    if (mem.read8(current + kFlagAt) != 0 && mem.read8(kCurrentPage) == mem.read8(kTargetPage)) {
        // The timer counts up by the frame delta and stops at 368, which keeps it inside its
        // 16-bit word. A page change restarts it.
        write16(kFlagTimer, static_cast<std::uint32_t>(std::min(half_s16(mem.read16(kFlagTimer)) + t, 368)));
        records_arrow(48, 300, 400, 128);
    }
    return result;
}

// Draws at most six rows of page `p` from row `r0`, shifted by (x, y). `r0` is not clamped here,
// so the caller must keep the rows it asks for inside the page.
void UiSystems::records_rows(std::int32_t p, std::int32_t r0, std::int32_t x, std::int32_t y) {
    const std::uint32_t page = mem.read32(kBufferWord) + kPageBytes * static_cast<std::uint32_t>(p);
    const std::int32_t rows = std::clamp<std::int32_t>(half_s16(mem.read16(page + kRowsAt)), 0, 6);
    draw_queue_add(mem.read32(mem.read32(kPagePacketRecord)), kDrawPackets, 1, kDrawPriorityNormal);
    const std::uint32_t style = kPageStyles + 12 * static_cast<std::uint32_t>(p);
    const float row_scale = mem.read_float(kRowScale);
    for (std::int32_t g = 0; g < rows; ++g) {
        const auto i = static_cast<std::uint32_t>(r0 + g);
        const std::int32_t line_y = y + 43 * g + 130;
        // The label: the page's string, then the entry number from 1.
        const std::uint32_t number[1] = {static_cast<std::uint32_t>(half_s16(mem.read16(page + kEntryAt + 2 * i)) + 1)};
        ee_sprintf(kNumberBuffer, kEntryFormat, number);
        const std::uint32_t label = mem.read32(style);
        std::uint32_t n = 0;
        // At most 48 label characters and 16 number bytes are written, which exactly fills the 64
        // bytes before the number buffer. A null label leaves just the number.
        for (std::uint8_t ch; label != 0 && n < 48 && (ch = mem.read8(label + n)) != 0; ++n) write8(kLabelBuffer + n, ch);
        for (std::uint32_t k = 0; k < 16; ++k) {
            const std::uint8_t ch = mem.read8(kNumberBuffer + k);
            write8(kLabelBuffer + n++, ch);
            if (ch == 0) break;
        }
        options_text(kLabelBuffer, mem.read8(style + 4), mem.read8(style + 5), mem.read8(style + 6),
                     x + half_s16(mem.read16(style + 8)), line_y, row_scale);

        const std::uint8_t state = mem.read8(page + kStateAt + i);
        const std::uint32_t state_style = kStateStyles + 8 * state;
        options_text(mem.read32(state_style), mem.read8(state_style + 4), mem.read8(state_style + 5),
                     mem.read8(state_style + 6), x + 260, line_y - 2, 0.5f);

        std::array<std::int32_t, 4> v{};
        for (std::size_t k = 0; k < 4; ++k) v[k] = half_s16(mem.read16(page + kValueAt[k] + 2 * i));
        if (state != 0) {
            const std::uint32_t ab[2] = {static_cast<std::uint32_t>(v[0]), static_cast<std::uint32_t>(v[1])};
            // Reuses the number buffer, whose entry number has already been copied into the label.
            ee_sprintf(kNumberBuffer, kAbFormat, ab);
            // A negative first value turns the text red (255, 50, 50) instead of grey (200, 200,
            // 200).
            const std::uint8_t red = v[0] < 0 ? 255 : 200, other = v[0] < 0 ? 50 : 200;
            options_text(kNumberBuffer, red, other, other, x + 327, line_y, row_scale);
        } else {
            options_text(kAbFallback, 200, 200, 200, x + 327, line_y, row_scale);
        }
        // This column depends on the values and not on the state: one nonzero value among the last
        // three is enough to show all three.
        if (v[1] != 0 || v[2] != 0 || v[3] != 0) {
            const std::uint32_t bcd[3] = {static_cast<std::uint32_t>(v[1]), static_cast<std::uint32_t>(v[2]),
                                          static_cast<std::uint32_t>(v[3])};
            ee_sprintf(kNumberBuffer, kBcdFormat, bcd);
            options_text(kNumberBuffer, 200, 200, 200, x + 460, line_y, mem.read_float(kBcdScale));
        } else {
            options_text(kBcdFallback, 200, 200, 200, x + 460, line_y, mem.read_float(kBcdFallbackScale));
        }
    }
}

// Adds six lines whatever the row count, so the rectangle packet must be open. Coordinates are in
// sixteenths of a pixel: at the widest slide, x = 640, the right edge is 1247 * 16 = 19952, which
// still fits 16 bits.
void UiSystems::records_row_lines(std::int32_t x, std::int32_t y) {
    const std::uint32_t rects = mem.read32(kRectsPacket);
    const auto depth = static_cast<std::uint32_t>(ui_depth());
    for (std::int32_t i = 0; i < 6; ++i)
        prim_packet_rect(rects, static_cast<std::int16_t>((x + 32) * 16), static_cast<std::int16_t>((y + 141 + 43 * i) * 16),
                         static_cast<std::int16_t>((x + 607) * 16), static_cast<std::int16_t>((y + 143 + 43 * i) * 16),
                         depth, 128, 128, 128, 100);
}

void UiSystems::records_arrow(std::int32_t n, std::int32_t x, std::int32_t y, std::uint8_t alpha) {
    records_arrow_alpha(n, x, y, alpha);
}

// The colour belongs to the sprite, so it is set just before queueing; the arrows can then pulse
// while sprite 48 keeps a steady alpha of 128.
void UiSystems::records_arrow_alpha(std::int32_t n, std::int32_t x, std::int32_t y, std::uint8_t alpha) {
    set_sprite_rgba(mem.read32(mem.read32(kOptionsObjectsWord)), n, 128, 128, 128, alpha);
    options_sprite(n, x, y);
}

}  // namespace mr
