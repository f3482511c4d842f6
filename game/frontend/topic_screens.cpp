// The deployment's ADVICE and INFORMATION topic screens: a framed panel fades in over the
// deployment screen, a list names the topics, a help line says what the cursor is on, and a
// decided topic plays as an entry of the deployment screen's message scene inside the panel. The
// last row closes the screen. Both screens are one three-phase machine (open, topics, close) that
// differs only in the words and objects of the table below; they use the deployment screen's
// objects and allocate nothing.
#include "game/frontend/front_end.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_work_area.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/topic_scenes.hpp"

#include <array>
#include <string>

namespace mr {

namespace {

using namespace scene_ee;


// The topic list's fields, from the topic block's MenuList.
constexpr std::uint32_t kListVisible = 145, kListCursor = 146;

// Where the list and the marker sit: rows from (81, 63); the marker at x 80 beside its row, or
// parked at y 364.
constexpr std::int32_t kRowsX = 81, kRowsY = 63, kMarkerX = 80, kMarkerParkedY = 364;
constexpr std::int32_t kMarkerSprite = 39;
constexpr std::int32_t kPanelExtraSprite = 37;
constexpr float kHelpX = 41.0f;
// The open and close frames place the marker as if no row were the exit.
constexpr std::int32_t kNoExitRow = 0x7FFF;

// The panel box: a green frame two pixels wide around a black box (1/16 pixel); PRIM 70 is a
// flat-shaded, alpha-blended sprite (rectangle).
constexpr std::uint64_t kPanelPrim = 70;
constexpr std::uint64_t kPanelRegisters = 0xF551;  // RGBAQ, XYZ2, XYZ2, NOP

// The panel palette: bank 39 of the panel set +0; entries 1..15 rotate every second frame.
constexpr std::int32_t kPaletteBank = 39;

// ADVICE shows at most 11 topics (mask bits 0..10) in a row array of 24, INFORMATION 20 rows.
constexpr std::int32_t kAdviceTopics = 11;
constexpr std::size_t kAdviceRows = 24;
constexpr std::size_t kInformationRows = 20;
// INFORMATION's topics follow the scene's first twelve entries: topic b plays entry b + 11.
constexpr std::int32_t kInformationEntryBase = 12;

std::int32_t advice_exit_row(const FrontEnd& fe);
std::int32_t information_exit_row(const FrontEnd& fe);

// What tells the two screens apart.
struct TopicScreen {
    const char* name;             // in the messages
    const char* console_routine;  // in the "opened" message
    std::uint32_t state, fade_flag, topic;
    std::uint32_t panel_set;      // the panel set laid out each frame: +144 or +96
    std::uint32_t rows_set;       // the topic rows' set in the scene's object block: +96 or +48
    std::int32_t row_step;        // 24 or 32 pixels
    std::int32_t entry_offset;    // topic row b plays entry b + offset
    bool palette_first;           // INFORMATION cycles the palette before anything else
    bool extra_panel_sprite;      // ADVICE queues panel sprite 37 once more while it fades
    bool (FrontEnd::*open_close)(std::int32_t) const;
    bool (FrontEnd::*topics)() const;
    void (FrontEnd::*list_refresh)() const;
    void (FrontEnd::*help_text)() const;
    std::int32_t (*exit_row)(const FrontEnd&);  // after the refresh of the frame
};

constexpr TopicScreen kAdvice{"ADVICE", "FUN_001b9210", kAdviceState, kAdviceFadeFlag, kAdviceTopic, 144, 96,
                              24, 0, false, true, &FrontEnd::advice_open_close, &FrontEnd::advice_topics,
                              &FrontEnd::advice_list_refresh, &FrontEnd::advice_help_text, advice_exit_row};
constexpr TopicScreen kInformation{"INFORMATION", "FUN_001b9d88", kInformationState, kInformationFadeFlag,
                                   kInformationTopic, 96, 48, 32, kInformationEntryBase - 1, true, false,
                                   &FrontEnd::information_open_close, &FrontEnd::information_topics,
                                   &FrontEnd::information_list_refresh, &FrontEnd::information_help_text,
                                   information_exit_row};

std::uint32_t topic_list(const FrontEnd& fe) { return fe.ee.read32(kTopicBlock) + kTopicListOffset; }
std::uint32_t panel_set(const FrontEnd& fe, std::uint32_t offset) { return fe.ee.read32(kPanelSets) + offset; }
// The layout table of the panel set at +offset (0, 48, 96 or 144).
std::uint32_t panel_layout(const FrontEnd& fe, std::uint32_t offset) {
    return fe.ee.read32(kPanelLayouts + offset / kSpriteSetSize * 4);
}
std::uint32_t scene_area(const FrontEnd& fe) { return fe.ee.read32(kDeploymentScene); }
std::uint32_t rows_set(const FrontEnd& fe, const TopicScreen& s) {
    return fe.ee.read32(scene_area(fe) + msgwa::kObjects) + s.rows_set;
}
std::int32_t topic_cursor(const FrontEnd& fe) {
    return static_cast<std::int8_t>(fe.ee.read8(topic_list(fe) + kListCursor));
}
std::int32_t list_visible(const FrontEnd& fe) {
    return static_cast<std::int8_t>(fe.ee.read8(topic_list(fe) + kListVisible));
}
std::int16_t s16_at(const FrontEnd& fe, std::uint32_t address) {
    return static_cast<std::int16_t>(fe.ee.read16(address));
}

// The exit row: ADVICE's topic count of the mission, INFORMATION's row from its refresh.
std::int32_t advice_exit_row(const FrontEnd& fe) {
    return s16_at(fe, kAdviceTopicCounts + 2 * static_cast<std::uint32_t>(fe.ee.read8(kEeMissionNumber)));
}
std::int32_t information_exit_row(const FrontEnd& fe) { return s16_at(fe, kEeHudBankTable); }

// The rows and the list's counts, cursor sprite and layout shared by both refreshes: the list
// shows count + 1 rows, the last (the exit) without a sprite.
template <std::size_t N>
void fill_list(const FrontEnd& fe, const TopicScreen& s, std::array<std::int16_t, N>& rows, std::int32_t count) {
    if (count >= 0 && static_cast<std::size_t>(count) < N) rows[static_cast<std::size_t>(count)] = -1;
    const std::uint32_t list = topic_list(fe);
    const std::uint32_t set = rows_set(fe, s);
    fe.list_set_cursor_sprite(list, set, -1, 0, 0);
    fe.list_set_counts(list, count + 1, count + 1);
    fe.list_fill_items(list, std::span<const std::int16_t>(rows));
    fe.list_layout(list, set, kRowsX, kRowsY, s.row_step);
}

std::int32_t screen_frame(const FrontEnd& fe, const TopicScreen& s) {
    switch (fe.ee.read8(s.state)) {
        case 0:
            if ((fe.*s.open_close)(0)) {
                fe.ee.write8(s.state, 1);
                fe.message(std::string("deployment: ") + s.name + " (" + s.console_routine + ") opened");
            }
            return 0;
        case 1:
            if ((fe.*s.topics)()) fe.ee.write8(s.state, 2);
            return 0;
        case 2:
            if ((fe.*s.open_close)(2)) {
                fe.ee.write8(s.state, 0);
                fe.message(std::string("deployment: ") + s.name + " closed");
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

bool open_close(const FrontEnd& fe, const TopicScreen& s, std::int32_t phase) {
    if (s.palette_first) fe.topic_palette_cycle();
    if (fe.ee.read8(s.fade_flag) != 0) {
        fe.ee.write8(s.fade_flag, 0);
        if (phase == 0) {
            fe.screen_fade(0, 2);
            if (list_visible(fe) > 0) fe.list_set_cursor(topic_list(fe), 0);
        } else if (phase == 2) {
            fe.screen_fade(1, 2);
        }
    }

    fe.topic_panel_sprites();
    fe.topic_panel_draw();
    if (s.extra_panel_sprite) fe.sprite_queue(panel_set(fe, 0), kPanelExtraSprite, kDrawPriorityNormal);
    fe.sprite_set_apply_layout(panel_set(fe, s.panel_set), panel_layout(fe, s.panel_set), 1);

    (fe.*s.list_refresh)();
    const std::uint32_t list = topic_list(fe);
    const std::uint32_t rows = rows_set(fe, s);
    fe.sprite_set_queue(rows, kDrawPriorityNormal, true);
    fe.list_input(list, 0, true);  // the list takes no input while the panel fades
    fe.list_draw(list, rows, 0);

    (fe.*s.help_text)();
    fe.campaign_status_panel(0);
    if (phase != 0 && phase != 2) return false;

    fe.topic_cursor_marker(s.row_step, kNoExitRow, phase == 2);
    const std::int32_t direction = phase == 0 ? 0 : 1;
    if (!fe.fade_done(direction)) return false;
    fe.ee.write8(s.fade_flag, 1);
    return true;
}

bool topics(const FrontEnd& fe, const TopicScreen& s) {
    if (s.palette_first) fe.topic_palette_cycle();
    // The panel, without rebuilding its box.
    fe.topic_panel_sprites();
    fe.draw_queue_add(fe.ee.read32(fe.ee.read32(kPanelBox) + kPacketStart), kDrawPackets, 1, kDrawPriorityNormal);
    fe.sprite_set_apply_layout(panel_set(fe, s.panel_set), panel_layout(fe, s.panel_set), 1);

    // The topic playing, until its entry ends.
    std::int32_t g = 1;
    std::int16_t t = s16_at(fe, s.topic);
    if (t > 0) {
        const std::uint32_t area = scene_area(fe);
        g = area != 0 ? MsgPlayer(fe, area).entry(t, 1) : 0;
        if ((g & 0xF) == 0) {
            t = 0;
            fe.ee.write16(s.topic, 0);
        }
    }

    if (!s.palette_first) fe.topic_palette_cycle();
    (fe.*s.list_refresh)();
    const std::uint32_t list = topic_list(fe);
    const std::uint32_t rows = rows_set(fe, s);
    fe.sprite_set_queue(rows, kDrawPriorityNormal, true);

    const std::int32_t n = s.exit_row(fe);
    std::int32_t a = 0;
    if (t != 0) {
        fe.list_input(list, 0, true);
        fe.list_draw(list, rows, 0);
    } else {
        fe.list_input(list, 1, true);
        a = fe.list_draw(list, rows, 0);
        fe.topic_cursor_marker(s.row_step, n, false);
    }

    bool closed = false;
    if (a == n + 1) {
        fe.ee.write16(s.topic, 0);
        closed = true;
    } else if (a > 0) {
        const std::int32_t entry = a + s.entry_offset;
        fe.ee.write16(s.topic, static_cast<std::uint16_t>(entry));
        std::string text = std::string("deployment: ") + s.name + " topic " + std::to_string(a);
        if (s.entry_offset != 0) text += " (message " + std::to_string(entry) + ")";
        fe.message(text);
    } else if ((a == -1 || a == -2) && g == 1) {
        fe.sound_play(kSoundCancel);
        if (n < list_visible(fe)) fe.list_set_cursor(list, n);
    }

    (fe.*s.help_text)();
    fe.campaign_status_panel(0);
    return closed;
}

}  // namespace

std::int32_t FrontEnd::advice_screen() const { return screen_frame(*this, kAdvice); }
std::int32_t FrontEnd::information_screen() const { return screen_frame(*this, kInformation); }
bool FrontEnd::advice_open_close(std::int32_t phase) const { return open_close(*this, kAdvice, phase); }
bool FrontEnd::information_open_close(std::int32_t phase) const { return open_close(*this, kInformation, phase); }
bool FrontEnd::advice_topics() const { return topics(*this, kAdvice); }
bool FrontEnd::information_topics() const { return topics(*this, kInformation); }

void FrontEnd::advice_list_refresh() const {
    const auto m = static_cast<std::uint32_t>(ee.read8(kEeMissionNumber));
    const std::int32_t n = advice_exit_row(*this);
    const std::uint16_t mask = ee.read16(kAdviceTopicMasks + 2 * m);
    std::array<std::int16_t, kAdviceRows> rows;
    rows.fill(-1);
    std::size_t filled = 0;
    for (std::int32_t j = 0; j < kAdviceTopics && filled < kAdviceRows - 1; ++j)
        if ((mask >> j) & 1) rows[filled++] = s16_at(*this, kAdviceRowSprites + 2 * static_cast<std::uint32_t>(j));
    fill_list(*this, kAdvice, rows, n);
}

void FrontEnd::information_list_refresh() const {
    const std::int32_t n = s16_at(*this, scene_area(*this) + msgwa::kEntryCount) - kInformationEntryBase;
    ee.write16(kEeHudBankTable, static_cast<std::uint16_t>(n));
    std::array<std::int16_t, kInformationRows> rows;
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::int16_t>(i);
    fill_list(*this, kInformation, rows, n);
}

void FrontEnd::advice_help_text() const {
    const std::int16_t entry = topic_cursor(*this) == advice_exit_row(*this) ? 12 : 11;
    text_field_draw_line(kHelpX, ee.read_float(kAdviceHelpY), ee.read32(kHelpField), entry, kDrawPriorityNormal);
}

void FrontEnd::information_help_text() const {
    const std::int16_t entry = topic_cursor(*this) == information_exit_row(*this) ? 10 : 9;
    text_field_draw_line(kHelpX, ee.read_float(kInformationHelpY), ee.read32(kHelpField), entry, kDrawPriorityNormal);
}

void FrontEnd::topic_panel_sprites() const {
    const std::uint32_t frame = panel_set(*this, 48);
    sprite_set_apply_layout(frame, panel_layout(*this, 48), 2);
    sprite_queue(frame, 0, kDrawPriorityNormal);
    const std::uint32_t border = panel_set(*this, 0);
    sprite_set_apply_layout(border, panel_layout(*this, 0), 2);
    for (const std::int32_t n : {0, 1, 2, 4, kPanelExtraSprite}) sprite_queue(border, n, kDrawPriorityNormal);
}

void FrontEnd::topic_panel_draw() const {
    const std::uint32_t buffer = ee.read32(kPanelBox);
    const std::uint32_t start = ee.read32(buffer + kPacketStart);
    ee.write32(buffer + kPacketWrite, start);
    prim_packet_begin(*boot, buffer, kPanelPrim, false);
    prim_packet_rect(*boot, buffer, 2800, 1008, 9872, 6352, 35, 148, 71, 128);
    prim_packet_rect(*boot, buffer, 2832, 1040, 9840, 6320, 0, 0, 0, 128);
    prim_packet_end(*boot, buffer, kPanelRegisters);
    draw_queue_add(start, kDrawPackets, 1, kDrawPriorityNormal);
}

void FrontEnd::topic_palette_cycle() const {
    const std::uint32_t chain = ee.read32(panel_set(*this, 0) + 24);
    const std::uint32_t bank = bank_chain_nth(*boot, chain, kPaletteBank);
    if (frame_counter() % 2 == 0) bank_clut_move(bank, 1, 15);
}

void FrontEnd::topic_cursor_marker(std::int32_t row_step, std::int32_t exit_row, bool hidden) const {
    const std::uint32_t set = panel_set(*this, 0);
    sprite_set_queue(set, kDrawPriorityNormal, true);
    const std::int32_t c = topic_cursor(*this);
    const std::int32_t y = !hidden && c < exit_row ? row_step * c + kRowsY : kMarkerParkedY;
    sprite_move(set, kMarkerSprite, kMarkerX, y);
    sprite_queue(set, kMarkerSprite, kDrawPriorityNormal);
}

}  // namespace mr
