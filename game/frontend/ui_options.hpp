#pragma once
// The steps of the game's OPTIONS screen and its records pages that the front end's copy and the
// mission's copy share, once, over either memory (the BootImage's `EeView` or a mission's
// `SimMemory`), as ui_packets.hpp does for the packets. The two copies differ where the callers
// pass a parameter:
//
//   point                         front end                       mission
//   panel vertices                masked to 16 bits               sign-extended, unmasked
//   panel queueing                layer without a list skipped    always queued
//   a tab with more than 20       noted once, 20 shown            20 shown
//   records buffer                game heap, tag 160              World's run-time block
//
// Panels are PacketBuffers {u32 start, u32 write, u32 open GIF tag, u32 capacity}: a cnt tag, a
// one-loop A+D GIF tag with PRIM 0x46, the rectangles as REGLIST RGBAQ, XYZ2, XYZ2, NOP and a ret
// tag, queued as one packet item on layer 1.

#include "game/audio/ee_sound.hpp"
#include "game/frontend/campaign.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/save_data.hpp"
#include "game/frontend/ui_objects.hpp"
#include "game/frontend/ui_packets.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/pad_work_area.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace mr::ui_options {

// The settings word's switches: vibration, sound output, and the ten game settings (entries 0..9
// of their page; entries 3, 5 and 9 show the bit inverted). Their defaults are a word of the
// game's data.
inline constexpr std::uint32_t kSettingsWord = ee_sound::kOptionWord;
inline constexpr std::uint32_t kVibrationBit = 0x100000, kSoundBit = 0x200000;
inline constexpr std::uint32_t kSettingsMask = 0xF8323;
inline constexpr std::uint32_t kDefaultSettings = 0x31BB84;
inline constexpr std::array<std::uint32_t, 10> kSettingBits = {0, 1, 5, 8, 9, 15, 16, 17, 18, 19};

// The control configuration: the active 304-byte block, the eight controller types' blocks and
// names, the chosen type, the copy the controller page takes when it opens and the screen's copy
// taken when it opens (with the settings word's copy).
inline constexpr std::uint32_t kControlBlock = 0x313D14;
inline constexpr std::uint32_t kControlBlockBytes = 304;
inline constexpr std::uint32_t kControlTypes = 0x3417A8;      // 304 bytes a type
inline constexpr std::uint32_t kControlTypeNames = 0x341788;  // u32 string address a type
inline constexpr std::uint32_t kControlType = 0x313E44;       // u8 0..7
inline constexpr std::uint32_t kPageBlockCopy = 0x341448;
inline constexpr std::uint32_t kOpeningBlockCopy = 0x1EE4810;
inline constexpr std::uint32_t kOpeningSettings = 0x3A95D8;  // u32

// The screen's state bytes and blink counter.
inline constexpr std::uint32_t kSnapshotDue = 0x3A8CFC, kPageOpen = 0x3A8CFD, kMainRow = 0x3A8CFE;
inline constexpr std::uint32_t kBlink = 0x3A95D0;  // u16

// The main page's tables: rows {x, x offset, y, line}, value colours {normal, highlighted}, the
// two toggle rows' value strings (u32 + 8 row + 4 value) and x offsets (u16 + 4 row + 2 value),
// row panels {x0, y0, x1, y1} and the panel colours.
inline constexpr std::uint32_t kMainRows = 0x3A10A8;
inline constexpr std::uint32_t kMainColours = 0x3A10D8;
inline constexpr std::uint32_t kMainValueStrings = 0x3A10F0;
inline constexpr std::uint32_t kMainValueX = 0x3A8D20;
inline constexpr std::uint32_t kMainPanels = 0x3A1100;
inline constexpr std::uint32_t kMainPanelColour = 0x3A8D28;

// The game settings page: its start-afresh flag, cursor 0..10 and open defaults question, and its
// tables: rows {x, x offset, y, line}, value colours by value {normal, highlighted}, value strings
// and x by value, row panels and their colours.
inline constexpr std::uint32_t kSettingsAfresh = 0x3A8C70, kSettingsCursor = 0x3A8C71,
                               kSettingsQuestion = 0x3A8C72;
inline constexpr std::uint32_t kSettingsRows = 0x3A0FB0;
inline constexpr std::uint32_t kSettingsColours = 0x3A1008;
inline constexpr std::uint32_t kSettingsValueStrings = 0x3A8C88;  // u32 + 4 value
inline constexpr std::uint32_t kSettingsValueX = 0x3A8C90;        // u16 + 2 value
inline constexpr std::uint32_t kSettingsPanels = 0x3A1018;
inline constexpr std::uint32_t kSettingsPanelColour = 0x3A8C98;

// The options object block O (word kOptionsObjectsWord): the three button tabs of 20 entries
// {u16 action, u16 button}, their counts, the shown tab and the previewed type.
inline constexpr std::array<std::uint32_t, 3> kTabs = {4, 84, 164};
inline constexpr std::uint32_t kTabCounts = 244;  // three u16
inline constexpr std::uint32_t kShownTab = 250, kPreviewedType = 252;
inline constexpr std::int32_t kTabRoom = 20;

inline constexpr std::int32_t kSoundDecide = 87, kSoundBack = 88, kSoundToggle = 91, kSoundMove = 93;

// The value entry `entry` (0..9) of the game settings page shows.
inline std::uint32_t setting_shown(std::uint32_t settings, std::size_t entry) {
    const std::uint32_t bit = kSettingBits[entry];
    const std::uint32_t inverted = bit == 8 || bit == 15 || bit == 19 ? 1 : 0;
    return ((settings >> bit) & 1) ^ inverted;
}

// The settings word with the game settings' bits taken from the defaults.
template <class M>
void restore_default_settings(M& m) {
    m.write32(kSettingsWord, (m.read32(kSettingsWord) & ~kSettingsMask) | (m.read32(kDefaultSettings) & kSettingsMask));
}

// The blink of the pages' arrows: the counter moves by step << 4 (16-bit wrap); the alpha is a
// triangle wave of period 512.
template <class M>
std::uint8_t blink_alpha(M& m, std::uint32_t step) {
    const auto h = static_cast<std::uint16_t>(m.read16(kBlink) + (step << 4));
    m.write16(kBlink, h);
    return static_cast<std::uint8_t>((h & 0x100) != 0 ? h : ~h);
}

// The snapshot the exit question compares against: the settings word and the active block.
template <class M>
void take_snapshot(M& m) {
    m.write32(kOpeningSettings, m.read32(kSettingsWord));
    for (std::uint32_t i = 0; i < kControlBlockBytes; i += 4)
        m.write32(kOpeningBlockCopy + i, m.read32(kControlBlock + i));
}

template <class M>
void copy_block(M& m, std::uint32_t to, std::uint32_t from) {
    for (std::uint32_t i = 0; i < kControlBlockBytes; i += 4) m.write32(to + i, m.read32(from + i));
}

// Controller type t's block over the active block.
template <class M>
void load_control_type(M& m, std::int32_t t) {
    copy_block(m, kControlBlock, kControlTypes + kControlBlockBytes * static_cast<std::uint32_t>(t));
}

// The vertical cursor step of the main page and the game settings page: inside the list the
// auto-repeat word moves, a wrap at either end needs a fresh press; each move calls `moved`.
template <class M, class Moved>
std::int32_t cursor_step(M& m, std::int32_t row, std::int32_t last, Moved&& moved) {
    const std::uint16_t pressed = m.read16(kPadPressed), repeat = m.read16(kPadRepeat);
    const auto move = [&](std::int32_t to) {
        row = to;
        moved();
    };
    if (row > 0 && (repeat & pad_button::kUp) != 0) move(row - 1);
    else if (row == 0 && (pressed & pad_button::kUp) != 0) move(last);
    if (row < last && (repeat & pad_button::kDown) != 0) move(row + 1);
    else if (row == last && (pressed & pad_button::kDown) != 0) move(0);
    return row;
}

// The three button tabs of block O from the active block: for action j (entry j + 7) its button
// and modifier button (actions 1..6 fall back to entries 1..6 when their own button is 0); tab 0
// the unmodified buttons other than the directions, tabs 1 and 2 the buttons under the first and
// second modifier (actions 23 and 24's buttons). A tab holds 20 entries: the rest are dropped and
// the answer says so.
template <class M>
bool build_button_tabs(M& m, std::uint32_t o) {
    for (const std::uint32_t tab : kTabs)
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kTabRoom); ++i) m.write32(o + tab + 4 * i, 0);
    const auto s16 = [&](std::uint32_t at) { return static_cast<std::int32_t>(static_cast<std::int16_t>(m.read16(at))); };
    const std::int32_t first = s16(kEeActionButtons + 2 * 23), second = s16(kEeActionButtons + 2 * 24);
    std::array<std::int32_t, 3> count{};
    bool dropped = false;
    const auto add = [&](std::size_t tab, std::int32_t j, std::int32_t b) {
        if (count[tab] >= kTabRoom) {
            dropped = true;
            return;
        }
        const std::uint32_t at = o + kTabs[tab] + 4 * static_cast<std::uint32_t>(count[tab]++);
        m.write16(at, static_cast<std::uint16_t>(j));
        m.write16(at + 2, static_cast<std::uint16_t>(b));
    };
    for (std::int32_t j = 0; j < static_cast<std::int32_t>(kActionEntries); ++j) {
        const auto k = static_cast<std::uint32_t>(j);
        std::int32_t modifier = 0, b = s16(kEeActionButtons + 2 * k);
        if (b != 0) {
            const std::int32_t kind = s16(kEeActionModes + 2 * k);
            modifier = kind == 1 ? first : kind == 2 ? second : 0;
        } else if (j >= 1 && j <= 6) {
            modifier = s16(kEeDirectModes + 2 * k);
            b = s16(kEeDirectButtons + 2 * k);
        }
        using namespace pad_button;
        if (modifier == 0 && b != 0 && b != kUp && b != kRight && b != kDown && b != kLeft) add(0, j, b);
        if (b != 0 && first != 0 && modifier == first) add(1, j, b);
        if (b != 0 && second != 0 && modifier == second) add(2, j, b);
    }
    for (std::uint32_t tab = 0; tab < 3; ++tab)
        m.write16(o + kTabCounts + 2 * tab, static_cast<std::uint16_t>(count[tab]));
    return dropped;
}

// Panels: the packet opened at its buffer start, rectangles (coordinates in 1/16 pixel, the GS
// screen offsets added), and the close that seals it and queues it on layer 1.
template <class M>
void panel_begin(M& m, std::uint32_t rec, ui_packets::Words words) {
    const std::uint32_t start = m.read32(rec + kPacketStart);
    m.write32(rec + kPacketWrite, start);
    m.write32(rec + kPacketWrite, ui_packets::prim_packet_begin(m, rec + kPacketOpenTag, start, 0,
                                                                ui_packets::kPrimRect, false, words));
}

template <class M>
void panel_rect(M& m, std::uint32_t rec, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                std::uint32_t z, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a,
                ui_packets::Words words) {
    const std::uint32_t w = m.read32(rec + kPacketWrite);
    m.write32(rec + kPacketWrite, ui_packets::put_rect(m, w, x0, y0, x1, y1, z, ui_packets::colour_word(r, g, b, a), words));
}

template <class M>
void panel_end(M& m, std::uint32_t rec, ui_packets::Words words) {
    const std::uint32_t start = m.read32(rec + kPacketStart);
    m.write32(rec + kPacketWrite, ui_packets::prim_packet_end(m, start, m.read32(rec + kPacketWrite),
                                                              m.read32(rec + kPacketOpenTag), ui_packets::kRectRegs));
    m.write32(rec + kPacketOpenTag, 0);
    ui_packets::draw_queue_add(m, start, kDrawPackets, 1, kDrawPriorityNormal, words == ui_packets::Words::kMasked);
}

// The records buffer: three lists of 434 bytes {s16 rows, s16 entry + 2i, u8 status + 80 + i,
// four s16 values at +120, +198, +276, +354 (+ 2i), u8 incomplete mark +432}, 39 rows each.
inline constexpr std::uint32_t kRecordsBufferWord = 0x3A95FC;
inline constexpr std::uint32_t kRecordsBufferBytes = 1302;
inline constexpr std::uint32_t kRecordsListBytes = 434;
inline constexpr std::uint32_t kRecordsEntry = 2, kRecordsStatus = 80, kRecordsMark = 432;
inline constexpr std::array<std::uint32_t, 4> kRecordsValues = {120, 198, 276, 354};
inline constexpr std::uint32_t kRecordsPresent = 0x3A9600;                              // u8
inline constexpr std::uint32_t kRecordsFirstRow = 0x3A9602, kRecordsTargetRow = 0x3A9604;  // u16
inline constexpr std::uint32_t kRecordsPage = 0x3A9606, kRecordsTargetPage = 0x3A9607;     // u8
inline constexpr std::uint32_t kRecordsStart = 0x3A8E32, kRecordsBusy = 0x3A8E33;          // u8
// List 1 has as many rows as the mission number while the second round is incomplete; the game
// keeps that at 13 or below, and more would read past the 26 missions.
inline constexpr std::int32_t kRoundRows = 13;

// The progress tables of the lists: the missions of both rounds (26) and the programs (33 listed).
inline constexpr std::uint32_t kMissionStatus = roster_ee::kMissionDoneBytes;
inline constexpr std::array<std::uint32_t, 4> kMissionValues = {0x333538, 0x3338D4, 0x333908, 0x33393C};
inline constexpr std::uint32_t kProgramAvailable = kEeProgramStates + 1;
inline constexpr std::uint32_t kProgramStatus = 0x333608;
inline constexpr std::array<std::uint32_t, 4> kProgramValues = {0x333768, 0x333A8E, 0x333ADC, 0x333B2A};

// Fills the zeroed buffer b from the campaign data and resets the page and row bytes.
template <class M>
void build_records_lists(M& m, std::uint32_t b) {
    const auto list_at = [&](std::uint32_t l) { return b + kRecordsListBytes * l; };
    const auto add = [&](std::uint32_t l, std::uint32_t entry, std::uint32_t status,
                         const std::array<std::uint32_t, 4>& values, std::uint32_t k) {
        const std::uint32_t list = list_at(l);
        const auto n = static_cast<std::uint32_t>(m.read16(list));
        m.write16(list + kRecordsEntry + 2 * n, static_cast<std::uint16_t>(entry));
        m.write8(list + kRecordsStatus + n, m.read8(status + k));
        for (std::size_t v = 0; v < 4; ++v)
            m.write16(list + kRecordsValues[v] + 2 * n, m.read16(values[v] + 2 * k));
        m.write16(list, static_cast<std::uint16_t>(n + 1));
    };
    // The incomplete mark: fewer than `full` rows at status 1.
    const auto mark = [&](std::uint32_t l, std::int32_t full) {
        const std::uint32_t list = list_at(l);
        std::int32_t ones = 0;
        for (std::uint32_t i = 0; i < m.read16(list); ++i) ones += m.read8(list + kRecordsStatus + i) == 1 ? 1 : 0;
        m.write8(list + kRecordsMark, ones < full ? 1 : 0);
    };
    for (std::uint32_t k = 0; k < 13; ++k) {
        if (k > 0 && m.read8(kMissionStatus + k) == 0) break;
        add(0, k, kMissionStatus, kMissionValues, k);
    }
    mark(0, 13);
    std::uint8_t present = 1;
    const std::uint32_t campaign = m.read32(kEeCampaignBlock);
    if ((campaign & 2) != 0) {
        present |= 2;
        const std::int32_t rows = (campaign & 4) != 0 ? 13 : std::min<std::int32_t>(m.read8(kEeMissionNumber), kRoundRows);
        for (std::int32_t i = 0; i < rows; ++i) {
            const auto k = static_cast<std::uint32_t>(13 + i);
            add(1, static_cast<std::uint32_t>(i), kMissionStatus, kMissionValues, k);
        }
        mark(1, 13);
    }
    for (std::uint32_t p = 0; p < 33; ++p)
        if (m.read8(kProgramAvailable + p) != 0) add(2, p, kProgramStatus, kProgramValues, p);
    mark(2, 32);
    if (m.read16(list_at(2)) != 0) present |= 4;
    m.write8(kRecordsPresent, present);
    m.write8(kRecordsPage, 0);
    m.write8(kRecordsTargetPage, 0);
    m.write16(kRecordsFirstRow, 0);
    m.write16(kRecordsTargetRow, 0);
}

// The records pages' page arrows on this frame: `arrow(sprite, x, y)` draws each arrow shown; the
// answer is the page that the press moves to, or -1 when none (no other list, or no press).
template <class M, class Arrow>
std::int32_t records_page_target(M& m, Arrow&& arrow) {
    const std::uint8_t present = m.read8(kRecordsPresent);
    const bool one = (present & 2) != 0, two = (present & 4) != 0;
    if (!one && !two) return -1;
    const std::uint16_t pressed = m.read16(kPadPressed);
    const bool left = (pressed & pad_button::kLeft) != 0, right = (pressed & pad_button::kRight) != 0;
    switch (m.read8(kRecordsPage)) {
        case 0:
            arrow(19, 608, 208);
            return right ? (one ? 1 : 2) : -1;
        case 1: {
            std::int32_t target = -1;
            if (two) {
                arrow(19, 608, 208);
                if (right) target = 2;
            }
            arrow(18, 0, 208);
            return target < 0 && left ? 0 : target;
        }
        case 2:
            arrow(18, 0, 208);
            return left ? (one ? 1 : 0) : -1;
        default: return -1;
    }
}

// The row arrows and a one-row scroll of the list at `list`: while busy, only the running
// scroll's arrow flashes (on odd frames); else the arrows of the directions with more rows, and
// a move by the auto-repeat word (up first). `arrow(sprite, x, y, alpha)` draws an arrow,
// `moved()` follows a move. The answer: the new busy value.
template <class M, class Arrow, class Moved>
std::int32_t records_row_step(M& m, std::int32_t busy, std::uint8_t alpha, std::uint32_t list, Arrow&& arrow,
                              Moved&& moved) {
    const std::int32_t first = static_cast<std::int16_t>(m.read16(kRecordsFirstRow));
    const std::int32_t target = static_cast<std::int16_t>(m.read16(kRecordsTargetRow));
    if (busy != 0) {
        if (first != target) {
            const std::uint8_t flash = (m.read32(kEeFrameCounter) & 1) != 0 ? 128 : 0;
            if (target > first) arrow(17, 304, 360, flash);
            else arrow(20, 304, 40, flash);
        }
        return busy;
    }
    const std::int32_t n = static_cast<std::int16_t>(m.read16(list));
    if (n <= 6) return 0;
    const std::uint16_t repeat = m.read16(kPadRepeat);
    const auto move = [&](std::int32_t to) {
        moved();
        m.write16(kRecordsTargetRow, static_cast<std::uint16_t>(to));
    };
    if (first != 0) {
        arrow(20, 304, 40, alpha);
        if ((repeat & pad_button::kUp) != 0) {
            move(target - 1);
            if (first + 6 < n) arrow(17, 304, 360, alpha);
            return 1;
        }
    }
    if (first + 6 < n) {
        arrow(17, 304, 360, alpha);
        if ((repeat & pad_button::kDown) != 0) {
            move(target + 1);
            return 1;
        }
    }
    return 0;
}

}  // namespace mr::ui_options
