// The command help window (pad buttons and what they do, while a help action is held or on the
// OPTIONS page) and the help panel that slides in beside the open squad command menu.
#include "game/frontend/ui_lists.hpp"
#include "game/mission/hud/command_menu.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "game/mission/squads/input/input_systems.hpp"

#include <array>

namespace mr {

namespace {

// Draws the page of pad buttons with their texts, and moves the help panel of the squad command
// menu. command_page_input tests the held actions and calls draw_command_page, which builds a
// rectangle packet, lays out a sprite list and then adds titles, button icons and text lines.
// There t picks the page and p the layout: 0 hangs the window from a fixed top, another value
// centres it on a fixed height. slide_command_panel works apart from these and keeps its position
// in kPanelOffset, moving one step per call.
constexpr std::uint16_t kHelpPriority = 0x8000;
constexpr std::uint32_t kHelpActionPage1 = input_ee::kModifier1Action;  // held
constexpr std::uint32_t kHelpActionPage2 = input_ee::kModifier2Action;
constexpr std::uint32_t kRectPrim = 70;
constexpr std::uint64_t kRectRegisters = 0xF551;  // RGBAQ, XYZ2, XYZ2, NOP
constexpr std::int32_t kHelpRowStep = 26;
// One sprite per list row, so the table covers up to ten rows.
constexpr std::array<std::int32_t, 10> kListSprites = {26, 49, 50, 51, 52, 53, 54, 55, 56, 57};
constexpr std::int32_t kTitleSprite = 31;

// The sprite of a row's button icon.
std::int32_t button_icon(std::uint16_t bits) {
    // Matches a single set bit; a combination such as 0x0003, or no bit at all, gives sprite 0.
    switch (bits) {
        case 0x0001:
            return 11;
        case 0x0002:
            return 14;
        case 0x0004:
            return 10;
        case 0x0008:
            return 13;
        case 0x0010:
            return 8;
        case 0x0020:
            return 7;
        case 0x0040:
            return 41;
        case 0x0080:
            return 9;
        case 0x0100:
            return 16;
        case 0x0200:
            return 12;
        case 0x0400:
            return 15;
        default:
            return 0;
    }
}

}  // namespace

void draw_command_page(UiSystems& ui, std::int32_t t, std::int32_t p) {
    using namespace command_help_ee;
    SimMemory& mem = ui.mem;
    const std::uint32_t lists = mem.read32(kLists), help = mem.read32(kHelpSet);
    const std::uint32_t base = mem.read32(kBase), background = mem.read32(kBackground);
    if (lists == 0 || help == 0 || base == 0 || background == 0) return;
    const std::uint32_t set = mem.read32(help + CommandHelpSet::kSpriteSet);
    const std::uint32_t packet = mem.read32(help + CommandHelpSet::kPacket);
    if (set == 0 || packet == 0) return;

    ui.draw_queue_add(mem.read32(background), 2, 1, kHelpPriority);
    const std::int32_t n = static_cast<std::int16_t>(
        mem.read16(help + CommandHelpSet::kRowCounts + 2 * static_cast<std::uint32_t>(t)));
    // Rewinds the write position at +4 to the buffer start at +0, so each draw builds the packet
    // over the last one instead of adding to it.
    mem.write32(packet + 4, mem.read32(packet));
    mem.write32(packet + 4, ui.prim_packet_begin(packet + 8, mem.read32(packet + 4), 0, kRectPrim, 0));
    const auto depth = static_cast<std::uint32_t>(ui.ui_depth());
    // Corners are in sixteenths of a pixel. With p 0 the top is 688 / 16 = 43 and each row adds
    // 416 / 16 = 26, which is kHelpRowStep. Otherwise the rectangle grows by 13 per row both ways
    // from 3776 / 16 = 236. Four rows span 43 to 147, or 184 to 288.
    if (p == 0)
        ui.prim_packet_rect(packet, 4704, 688, 10192, static_cast<std::int16_t>(688 + 416 * n), depth, 0, 0,
                            0, 64);
    else
        ui.prim_packet_rect(packet, 4448, static_cast<std::int16_t>(3776 - 208 * n), 9936,
                            static_cast<std::int16_t>(3776 + 208 * n), depth, 0, 0, 0, 64);
    mem.write32(packet + 4, ui.prim_packet_end(mem.read32(packet), mem.read32(packet + 4),
                                               mem.read32(packet + 8), kRectRegisters));
    mem.write32(packet + 8, 0);
    ui.draw_queue_add(mem.read32(packet), 2, 1, kHelpPriority);

    const std::uint32_t list = lists + command_menu_ee::kListStride;
    // Shifts the centred layout up by half a row step per row, in line with the rectangle: four
    // rows give m = 78 and rows_y = 181, 3 above the top at 184. The fixed 40 is likewise 3 above
    // 43. Change these numbers together.
    const std::int32_t m = 130 - 13 * n;
    const std::int32_t left = p == 0 ? 16 : 0;
    const std::int32_t rows_y = p == 0 ? 40 : m + 103;
    ui.list_reset(list);
    ui.list_set_counts(list, n, n);
    ui.list_set_items(list, kListSprites);
    ui.list_layout(list, set, left + 431, rows_y, kHelpRowStep);
    mem.write16(list + ui_lists::kLastInput, 0);
    ui.sprite_set_queue(set, kHelpPriority, 1);
    ui.list_draw(list, set, 1);

    // Sprite 31 is shared by both pages, and 32 or 33 belongs to page 1 or 2. They sit 19 and 25
    // above rows_y in either layout.
    if (t == 1 || t == 2) {
        ui.sprite_move(set, kTitleSprite, left + 322, p == 0 ? 21 : m + 84);
        ui.sprite_move(set, kTitleSprite + t, left + 292, p == 0 ? 15 : m + 78);
        ui.sprite_queue(set, kTitleSprite, kHelpPriority);
        ui.sprite_queue(set, kTitleSprite + t, kHelpPriority);
    }

    const std::uint32_t rows = help + CommandHelpSet::kPages[t == 1 || t == 2 ? t : 0];
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t row = rows + CommandHelpSet::kRowSize * static_cast<std::uint32_t>(i);
        // A row holds its text line number at +0 and its button bits at +2.
        const std::int32_t icon = button_icon(mem.read16(row + 2));
        // Rows with the same button bits share one sprite, so each row moves, colours and queues
        // it before the next row can move it again.
        ui.sprite_move(set, icon, left + 280, rows_y + kHelpRowStep * i);
        ui.set_sprite_rgba(set, icon, 128, 128, 128, 128);
        ui.sprite_queue(set, icon, kHelpPriority);
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint32_t row = rows + CommandHelpSet::kRowSize * static_cast<std::uint32_t>(i);
        const auto line = static_cast<std::int16_t>(mem.read16(row));
        // Both layouts put the text 5 below rows_y and at left + 330.
        if (p == 0)
            ui.put_window_sprite(346, 45 + kHelpRowStep * i, base + kTextFieldOffset, line);
        else
            ui.put_window_sprite(330, m + 108 + kHelpRowStep * i, base + kTextFieldOffset, line);
    }
}

void command_page_input(UiSystems& ui) {
    // The test is for a held action, so the page needs no open or closed state: it is drawn again
    // on each call until the action is released.
    if (pad_action_test(ui.mem, input_ee::kMsgPadHeld, kHelpActionPage1)) draw_command_page(ui, 1, 0);
    if (pad_action_test(ui.mem, input_ee::kMsgPadHeld, kHelpActionPage2)) draw_command_page(ui, 2, 0);
}

void slide_command_panel(UiSystems& ui) {
    using namespace command_menu_ee;
    SimMemory& mem = ui.mem;
    auto h = static_cast<std::int16_t>(mem.read16(kPanelOffset));
    const std::uint32_t set = mem.read32(kSpriteSet);
    // Open counts here just while the flash part of the mask is clear, so a flashing menu already
    // sends the panel back out.
    const bool open = (mem.read64(kState) & kOpenOrFlash) == kOpen;
    if (open && mem.read8(kPanelEnable) == 1) {
        // From -128 the offset runs -88, -48, -8, 32, 72, 112, 128. Without the test against 88
        // the last step would overshoot to 152.
        h = static_cast<std::int16_t>(h < 88 ? h + 40 : 128);
        mem.write16(kPanelOffset, static_cast<std::uint16_t>(h));
        ui.sprite_set_queue(set, 0x8000, 1);
        ui.sprite_move(set, kPanelSprite, h, 346);
        ui.sprite_queue(set, kPanelSprite, 0x8000);
        // The help line is found by a chain: the page picks the list, its cursor picks an item of
        // the page row, and that item picks the command row holding the line number.
        const auto page = static_cast<std::int16_t>(mem.read16(kPage));
        const std::uint32_t list = mem.read32(kLists) + kListStride * static_cast<std::uint32_t>(page);
        const auto cursor = static_cast<std::int8_t>(mem.read8(list + ui_lists::kCursor));
        const std::uint32_t page_row = kPageRows + kPageRowSize * static_cast<std::uint32_t>(page);
        const auto row = static_cast<std::int16_t>(
            mem.read16(page_row + kPageItems + 2 * static_cast<std::uint32_t>(cursor)));
        const auto line = static_cast<std::int16_t>(
            mem.read16(kRows + kRowSize * static_cast<std::uint32_t>(row) + kRowHelp));
        // The text moves with the panel, 100 to its left, and ends at 28. The slide out below puts
        // no text.
        ui.put_window_sprite(h - 100, 324, kHelpTexts, line);
        return;
    }
    // From 128 the panel is drawn at 88, 48, 8, -32, -72 and -112; the next call parks it undrawn
    // at -128, where a later opening starts.
    if (h > -88) {
        h = static_cast<std::int16_t>(h - 40);
        mem.write16(kPanelOffset, static_cast<std::uint16_t>(h));
        ui.sprite_move(set, kPanelSprite, h, 346);
        ui.sprite_queue(set, kPanelSprite, 0x8000);
    } else {
        mem.write16(kPanelOffset, static_cast<std::uint16_t>(-128));
    }
}

}  // namespace mr
