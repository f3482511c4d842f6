// The results screen of a won mission: an intro page (the title flashes, then the five row labels
// type in one by one), a counting page (the five values roll as random numbers and stop one after
// another with sounds) and a summary page (values, mission time, rank with letter and comment, and
// a cursor that waits for the player). START skips from the first two pages to the summary.
//
// The page byte, the intro step and the counters live in the MissionResults record (the mission
// flow's results computation fills it and zeroes the page state before the first frame).
#include "game/machine/frame_words.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/hud_build.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/hud/results_screen.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/ui_packets.hpp"
#include "game/gfx/ee_draw_state.hpp"

#include <array>

namespace mr {

namespace {

using flow_ee::kMissionResults;
using hud_build_ee::kResultsPanel;
using hud_build_ee::kResultsText;


using namespace results_ee;
// Each page assembles its strings in one buffer of its own in emulated RAM and reuses it for row
// after row, so a string there lasts only until the next label or value is written.
constexpr std::uint32_t kCountingBuffer = 0x1EE4AF0;
constexpr std::uint32_t kSummaryBuffer = 0x1EE4BF0;
constexpr std::uint32_t kIntroBuffer = kUiTextBuffer;

// Two button bits tested with one non-zero check, so either button alone confirms the summary.
constexpr std::uint16_t kDecideOrStart = 0x0840;

constexpr std::int32_t kRowY[5] = {130, 160, 190, 220, 250};
struct RowRgb {
    std::uint8_t r, g, b;
};
// Shared by a row's label and its value. The summary page replaces the last entry for the value
// when that value is negative.
constexpr RowRgb kRowColour[5] = {{100, 100, 255}, {200, 64, 64}, {100, 100, 255}, {100, 100, 255}, {200, 200, 200}};
// Line coordinates are in sixteenths of a pixel. Pixel row 235 lies midway between the fourth row
// at 220 and the fifth at 250.
constexpr std::int16_t kLineY = 235 * 16;
// Half the separator's final length in pixels, measured from the centre at 320: the line ends up
// running from 60 to 580.
constexpr std::int16_t kLineFullHalf = 260;

float row_y(std::int32_t k) { return static_cast<float>(kRowY[k]); }

// The title of every page, with the page's effect.
void results_title(UiSystems& ui, std::uint32_t text, std::uint8_t effect) {
    ui.text_colour_ramp(text, 1, 255, 144);
    ui.text_print(200, 70, 1.0f, text, kResultsTitle, 0, effect);
}

// Row label k in its row colour, copied into the page's buffer first; rows 2 and 3 carry a second
// string over it.
void results_label(UiSystems& ui, std::uint32_t text, std::int32_t k, std::uint32_t buffer, std::uint8_t slot,
                   std::uint8_t effect) {
    const RowRgb c = kRowColour[k];
    ui.text_colour_ramp(text, c.r, c.g, c.b);
    const std::uint32_t source = ui.mem.read32(kLabelTable + 4 * static_cast<std::uint32_t>(k));
    std::uint32_t i = 0;
    // The zero byte ends the loop before it is written, so the terminator is added separately
    // below. The RAM size bounds the scan if the source has no terminator.
    for (std::uint8_t ch; i < kEeRamSize && (ch = ui.mem.read8(source + i)) != 0; ++i) ui.write8(buffer + i, ch);
    ui.write8(buffer + i, 0);
    ui.text_print(84, row_y(k), 0.5f, text, buffer, slot, effect);
    // Printed at the same position with the same slot and effect, so both strings stay aligned and
    // animate alike.
    if (k == 2 || k == 3) ui.text_print(84, row_y(k), 0.5f, text, kLabelSuffix, slot, effect);
}

}  // namespace

// Runs one frame of the screen and returns 1 only when the summary page reports that the player
// has confirmed, otherwise 0. The page functions never change the page byte themselves; their
// results are turned into a page here, so a new page is first drawn on the next call.
std::uint8_t UiSystems::results_screen() {
    const std::uint32_t rec = mem.read32(kMissionResults);
    draw_queue_add(mem.read32(mem.read32(rec + results_field::kBackground)), kDrawPackets, 1, kDrawPriorityNormal);
    switch (mem.read8(rec + results_field::kPage)) {
        case 0:
            // The function numbers do not follow the page byte: page 0 runs results_page_3, page 1
            // runs results_page_1 and page 2 runs results_page_2. Result 1 means the intro ran to
            // its end, 2 that START was pressed.
            switch (results_page_3()) {
                case 1: write8(rec + results_field::kPage, 1); break;
                case 2: write8(rec + results_field::kPage, 2); break;
                default: break;
            }
            break;
        case 1:
            // A finished count and a START press both lead to the summary, so the two results need
            // no separate handling.
            if (const std::uint8_t r = results_page_1(); r == 1 || r == 2) write8(rec + results_field::kPage, 2);
            break;
        case 2:
            if (results_page_2() == 1) return 1;
            break;
        default: break;
    }
    return 0;
}

// Draws the intro in two steps chosen by the intro step byte. In the title step kCountA counts
// elapsed frames; in the label step it times the gap between labels while kCountB holds how many
// are visible. Returns 0 while running, 1 at the end and 2 on START.
std::uint8_t UiSystems::results_page_3() {
    const std::uint32_t rec = mem.read32(kMissionResults);
    const std::uint32_t text = mem.read32(kResultsText);
    // Without its TextObject the intro has nothing to show: it is done at once, like the other
    // pages, so that the screen still ends.
    if (text == 0) return 1;
    draw_queue_add(mem.read32(mem.read32(kResultsPanel)), kDrawPackets, 1, kDrawPriorityNormal);
    text_object_queue(text, 1);
    std::uint8_t result = 0;
    const auto counter = static_cast<std::int16_t>(mem.read16(rec + results_field::kCountA));
    if (mem.read8(rec + results_field::kIntroStep) == 0) {
        results_title(*this, text, 6);
        // The title step advances by the frame delta, so it keeps its length when frames are
        // dropped. With a delta of 1 it ends on the 51st call.
        const auto grown = static_cast<std::int16_t>(counter + static_cast<std::int32_t>(world->frame_delta));
        write16(rec + results_field::kCountA, static_cast<std::uint16_t>(grown));
        if (grown >= 51) {
            write8(rec + results_field::kIntroStep, 1);
            write16(rec + results_field::kCountA, 0);
            text_slot_reset(text, 0);
        }
    } else {
        results_title(*this, text, 0);
        // Unlike the title step, this one counts calls and ignores the frame delta.
        const auto grown = static_cast<std::int16_t>(counter + 1);
        write16(rec + results_field::kCountA, static_cast<std::uint16_t>(grown));
        const auto shown = static_cast<std::int16_t>(mem.read16(rec + results_field::kCountB));
        for (std::int32_t k = 0; k < shown && k < 5; ++k) {
            // Only the label added last uses slot 1 with the typing effect; the older ones are
            // drawn plain through slot 0.
            const bool newest = k == shown - 1;
            results_label(*this, text, k, kIntroBuffer, newest ? 1 : 0, newest ? 2 : 0);
        }
        // Every ninth call adds a label. The first nine calls show the title alone, and the fifth
        // label also gets its nine calls before the step ends, which makes 54 calls in all.
        if (grown > 8) {
            write16(rec + results_field::kCountA, 0);
            write16(rec + results_field::kCountB, static_cast<std::uint16_t>(shown + 1));
            text_slot_reset(text, 1);
            // The counting page reads the same two counters as its number of stopped values and
            // its frame count, so both must be zero on handover. START leaves them as they are,
            // which does no harm because the summary reads neither.
            if (shown + 1 == 6) {
                write8(rec + results_field::kIntroStep, 0);
                write16(rec + results_field::kCountA, 0);
                write16(rec + results_field::kCountB, 0);
                result = 1;
            }
        }
    }
    // Tested last, so START wins even on the call where the intro ends by itself.
    if ((mem.read16(kPadPressed) & pad_button::kStart) != 0) result = 2;
    return result;
}

// Draws one frame of the counting page. kCountA is the number of values already stopped and also
// the index of the next stop time; kCountB is the time since the last stop. Returns 1 once all
// five have stopped, 2 on START and otherwise 0.
std::uint8_t UiSystems::results_page_1() {
    const std::uint32_t text = mem.read32(kResultsText);
    if (text == 0) return 1;
    const std::uint32_t rec = mem.read32(kMissionResults);

    auto n = static_cast<std::int16_t>(mem.read16(rec + results_field::kCountA));
    const auto frames =
        static_cast<std::int16_t>(static_cast<std::int16_t>(mem.read16(rec + results_field::kCountB)) +
                                  static_cast<std::int32_t>(world->frame_delta));
    write16(rec + results_field::kCountB, static_cast<std::uint16_t>(frames));
    // The comparison is strict: with a stop time of 20 and a delta of 1, the value stops on the
    // 21st call. The timer then restarts, so each entry is a wait after the previous stop, not a
    // time since the page began.
    if (frames > static_cast<std::int16_t>(mem.read16(kStopTimes + 2 * static_cast<std::uint32_t>(n)))) {
        write16(rec + results_field::kCountB, 0);
        if (n < 5) {
            sim->sound_play(88, 0);
            ++n;
            write16(rec + results_field::kCountA, static_cast<std::uint16_t>(n));
        }
    }
    // The rolling sound starts on even frame counter values only.
    if ((mem.read32(kEeFrameCounter) & 1) == 0) sim->sound_play(85, 0);

    std::array<std::int16_t, 5> shown{};
    for (std::int32_t i = 0; i < 5; ++i) {
        const std::uint32_t k = 2 * static_cast<std::uint32_t>(i);
        // Rows below n show their real value. This runs after n was raised, so a value appears on
        // the same call as its stop sound.
        if (i < n) {
            shown[i] = static_cast<std::int16_t>(mem.read16(rec + results_field::kValues + k));
        } else {
            // Each rolling row advances the simulation's own random seed and its draw counter, so
            // the number of rows still rolling affects later random numbers. The result lies in 0
            // to 3000.
            sim->seed = sim->seed * 7 + 5;
            ++sim->draw_count;
            shown[i] = static_cast<std::int16_t>((sim->seed >> 16) % 3001);
        }
        write16(rec + results_field::kShown + k, static_cast<std::uint16_t>(shown[i]));
    }

    draw_queue_add(mem.read32(mem.read32(kResultsPanel)), kDrawPackets, 1, kDrawPriorityNormal);
    const std::uint32_t line = mem.read32(rec + results_field::kLine);
    draw_queue_add(mem.read32(line), kDrawPackets, 1, kDrawPriorityNormal);
    auto half = static_cast<std::int16_t>(mem.read16(rec + results_field::kLineHalf));
    // The line grows by 3 pixels per frame at each end. The limit is applied to the stored value
    // before growing, so from 0 with a delta of 1 it reaches 258, then 261 for one call, and
    // settles at 260.
    half = half >= kLineFullHalf ? kLineFullHalf
                                 : static_cast<std::int16_t>(half + 3 * static_cast<std::int32_t>(world->frame_delta));
    write16(rec + results_field::kLineHalf, static_cast<std::uint16_t>(half));
    line_packet_open(line);
    // put_line writes at the packet's write address and returns the address to store back, so it
    // has to run between open and close.
    mem.write32(line + kPacketWrite,
                put_line(mem.read32(line + kPacketWrite), static_cast<std::int16_t>((320 - half) * 16), kLineY,
                         static_cast<std::int16_t>((320 + half) * 16), kLineY, 0xFFFFFFFF, 0, 180, 0, 128));
    line_packet_close(line);

    text_object_queue(text, 1);
    results_title(*this, text, 0);
    // All labels go first because labels and values share the counting buffer.
    for (std::int32_t k = 0; k < 5; ++k) results_label(*this, text, k, kCountingBuffer, 0, 0);
    for (std::int32_t k = 0; k < 5; ++k) {
        // The second row is negated only for printing; the record keeps the number as rolled or
        // computed.
        const std::int32_t v = k == 1 ? -shown[k] : shown[k];
        const std::uint32_t args[1] = {static_cast<std::uint32_t>(v)};
        ee_sprintf(kCountingBuffer, kValueFormat, args);
        const RowRgb c = kRowColour[k];
        text_colour_ramp(text, c.r, c.g, c.b);
        text_print(462, row_y(k), 0.5f, text, kCountingBuffer, 0, 0);
    }

    std::uint8_t result = 0;
    // n reaches 5 and is reported within the same call, and the caller then leaves the page, so
    // the final sound plays once.
    if (n == 5) {
        sim->sound_play(90, 0);
        result = 1;
    }
    if ((mem.read16(kPadPressed) & pad_button::kStart) != 0) result = 2;
    return result;
}

// Draws the summary from the record's final values, not from those the counting page displayed, so
// it is complete even when START skipped that page. Returns 1 on a call with a confirming press,
// otherwise 0.
std::uint8_t UiSystems::results_page_2() {
    const std::uint32_t text = mem.read32(kResultsText);
    if (text == 0) return 1;
    const std::uint32_t rec = mem.read32(kMissionResults);

    draw_queue_add(mem.read32(mem.read32(kResultsPanel)), kDrawPackets, 1, kDrawPriorityNormal);
    const std::uint32_t line = mem.read32(rec + results_field::kLine);
    line_packet_open(line);
    // The end points are pixels 60 and 580 times 16, the full length whatever the counting page's
    // line had reached.
    mem.write32(line + kPacketWrite, put_line(mem.read32(line + kPacketWrite), 960, kLineY, 9280, kLineY, 0xFFFFFFFF,
                                              0, 180, 0, 128));
    line_packet_close(line);
    draw_queue_add(mem.read32(line), kDrawPackets, 1, kDrawPriorityNormal);

    text_object_queue(text, 1);
    results_title(*this, text, 0);
    for (std::int32_t k = 0; k < 5; ++k) results_label(*this, text, k, kSummaryBuffer, 0, 0);
    for (std::int32_t k = 0; k < 5; ++k) {
        std::int32_t v = static_cast<std::int16_t>(mem.read16(rec + results_field::kValues + 2 * static_cast<std::uint32_t>(k)));
        RowRgb c = kRowColour[k];
        // Only positive values are flipped: 250 prints as -250, while zero and an already negative
        // number stay as they are.
        if (k == 1 && v >= 1) v = -v;
        if (k == 4) c = v < 0 ? RowRgb{255, 50, 50} : RowRgb{200, 200, 200};
        const std::uint32_t args[1] = {static_cast<std::uint32_t>(v)};
        ee_sprintf(kSummaryBuffer, kValueFormat, args);
        text_colour_ramp(text, c.r, c.g, c.b);
        text_print(462, row_y(k), 0.5f, text, kSummaryBuffer, 0, 0);
    }

    text_colour_ramp(text, 86, 86, 86);
    const float time_scale = mem.read_float(kTimeScale);
    text_print(260, 280, time_scale, text, kTimeLabel, 0, 0);
    const std::uint32_t time[3] = {
        static_cast<std::uint32_t>(static_cast<std::int16_t>(mem.read16(rec + results_field::kTime))),
        static_cast<std::uint32_t>(static_cast<std::int16_t>(mem.read16(rec + results_field::kTime + 2))),
        static_cast<std::uint32_t>(static_cast<std::int16_t>(mem.read16(rec + results_field::kTime + 4)))};
    ee_sprintf(kSummaryBuffer, kTimeFormat, time);
    text_print(452, 280, time_scale, text, kSummaryBuffer, 0, 0);

    // The colour follows the rank as stored; the letter and comment the rank clamped to 0..6.
    std::int32_t rank = static_cast<std::int16_t>(mem.read16(rec + results_field::kRank));
    // Rank 0 is yellow, ranks above 4 are red and all others cyan.
    if (rank == 0) text_colour_ramp(text, 248, 248, 0);
    else if (rank > 4) text_colour_ramp(text, 255, 50, 50);
    else text_colour_ramp(text, 0, 216, 193);
    text_print(200, 320, 1.0f, text, kRankLabel, 1, 6);
    rank = rank < 0 ? 0 : rank > 6 ? 6 : rank;
    // The clamped rank is written back, so an out-of-range value affects the colour on the first
    // call only. The clamp also keeps the index inside the two seven-entry tables.
    write16(rec + results_field::kRank, static_cast<std::uint16_t>(rank));
    const auto r4 = 4 * static_cast<std::uint32_t>(rank);
    text_print(400, 320, mem.read_float(kLetterScale), text, mem.read32(kRankLetters + r4), 1, 6);

    text_colour_ramp(text, 1, 255, 144);
    const std::uint32_t comment = mem.read32(kRankComments + r4);
    const std::int32_t n = ee_strlen(comment) + 1;
    // Centres the comment on 320 at 14 pixels per character, rounding half the length down: 11
    // characters give 320 - 5 * 14 = 250, less the screen margin.
    const std::int32_t x = 320 - ((n - 1) >> 1) * 14 - static_cast<std::int32_t>(mem.read32(kScreenMarginX));
    text_print(static_cast<float>(x), 360, mem.read_float(kCommentScale), text, comment, 0, 6);

    std::uint8_t result = 0;
    if ((mem.read16(kPadPressed) & kDecideOrStart) != 0) {
        // The confirmed byte makes the sound play on the first press only, and from then on it
        // also hides the cursor.
        if (mem.read8(rec + results_field::kConfirmed) == 0) sim->sound_play(87, 0);
        write8(rec + results_field::kConfirmed, 1);
        result = 1;
    }
    if (mem.read8(rec + results_field::kConfirmed) == 0) cursor_sprite(0, 520, 368);
    return result;
}

}  // namespace mr
