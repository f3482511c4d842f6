// SUPPORT's three lists: the selected pilot's supply list (its used slots, at most ten rows), the
// choices of the current tab (nine rows at a time, with counts and costs) and the arrangement of
// the class-1 and class-2 supplies; the item info panel, the icon of an item id and the lines that
// join a choice or a swap to its row.
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/item_tables.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/support_detail.hpp"
#include "game/frontend/team_setup_detail.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/pad_work_area.hpp"

#include <algorithm>
#include <array>

namespace mr {

namespace support {

namespace {

// Turns the selected pilot's ten supply bytes into rows on screen, and pad input into result codes
// or direct writes to those bytes. support_loadout compacts the slots before listing them, and the
// swap in support_arrange depends on the order this leaves. The mode argument decides which list
// listens: 1 for the supply list, 3 (replace) or 4 (add) for picking among the choices. The cursor
// and scroll of the choices live in EE halfwords that support_choices loads and clamps at its
// start and stores at its end. The helpers for icons, info panel and joining lines change sprites
// and packets, not slots.
constexpr std::int32_t kShownChoices = 9;
constexpr std::int32_t kGaugeLimit = 21;
constexpr std::uint32_t kLineColour = 0x20FFFF;
constexpr std::uint64_t kPrimLines = 73;
constexpr std::uint64_t kLineRegisters = 16705;

// The info panel of an item type: info set offset in the card block, first sprite, first text line.
struct InfoRow {
    // The first sprite and the first text line belong to the item's byte-3 value of 0;
    // draw_supply_info adds that value to both, so an item type needs its sprites and its text
    // lines stored consecutively.
    std::uint32_t set;
    std::int32_t sprite, line;
};
constexpr std::array<InfoRow, 18> kInfoRows = {{{192, 8, 38},
                                                {192, 12, 41},
                                                {192, 16, 44},
                                                {192, 20, 47},
                                                {192, 24, 50},
                                                {192, 28, 53},
                                                {192, 0, 32},
                                                {192, 4, 35},
                                                {192, 32, 56},
                                                {192, 36, 59},
                                                {192, 40, 62},
                                                {192, 44, 65},
                                                {240, 0, 68},
                                                {240, 8, 74},
                                                {240, 12, 77},
                                                {240, 4, 71},
                                                {240, 16, 80},
                                                {240, 20, 83}}};  // types 11..28

// The icons' first index of the types 11..18 and 19..28.
constexpr std::array<std::int32_t, 8> kMidIconBase = {38, 41, 44, 47, 50, 53, 35, 32};
// Indexed by type - 19, and it has to stay ten entries long because supply_icon accepts types up
// to 28. The mid table is indexed by type - 11 in the same way.
constexpr std::array<std::int32_t, 10> kHighIconBase = {56, 59, 62, 65, 68, 74, 77, 71, 80, 83};

bool is_class12(std::int32_t id) { return item_class(id) == 1 || item_class(id) == 2; }

// The halfword is read as signed, so a stored 0xFFFF comes back as -1 and support_choices clamps
// it to row 0 instead of taking it for a huge row number.
std::int16_t choice_cursor(const FrontEnd& fe) { return static_cast<std::int16_t>(fe.ee.read16(support_ee::kChoiceCursor)); }
std::int16_t choice_scroll(const FrontEnd& fe) { return static_cast<std::int16_t>(fe.ee.read16(support_ee::kChoiceScroll)); }

// The supply under the supply list's cursor (255 when there is none).
std::int32_t supply_at_cursor(const FrontEnd& fe) {
    // The cursor counts rows of used slots, not slot numbers: with slots 5, 0, 70 the second row
    // is 70, although it sits in the third slot. Code that has to change the supply therefore
    // searches the slots for the id returned here.
    const std::vector<std::int32_t> ids = used_supplies(fe);
    const std::int32_t c = team_setup::row_cursor(fe, supply_list(fe)) % 10;
    return c >= 0 && c < static_cast<std::int32_t>(ids.size()) ? ids[static_cast<std::size_t>(c)] : kNoItem;
}

// Begins the lines packet, hands each of the six lines to it, ends and queues it.
void queue_lines(const FrontEnd& fe, const std::array<std::array<std::int32_t, 4>, 6>& lines) {
    const std::uint32_t packet = fe.ee.read32(support_ee::kLinesPacketWord);
    fe.packet_rewind(packet);
    prim_packet_begin(*fe.boot, packet, kPrimLines, false);
    // One depth serves both ends of all six lines, so the frame lies flat at the depth of the
    // rectangles. The conversion from the EE float saturates instead of overflowing.
    const std::int32_t z = f2i_sat(fe.ee.read_float(kRectDepth));
    for (const auto& l : lines) prim_packet_line(*fe.boot, packet, l[0], l[1], z, l[2], l[3], z, kLineColour, 128);
    prim_packet_end(*fe.boot, packet, kLineRegisters);
    fe.queue_packet_word(support_ee::kLinesPacketWord, kDrawPriorityNormal);
}

// Changes bit 0x100 of the halfword at sprite + 18 and keeps its other bits. The bit stays in the
// sprite between frames, and the choice frame and the swap frame want opposite values on the same
// sprite 175, so each of them sets it before placing the sprite.
void set_sprite_flag(const FrontEnd& fe, std::uint32_t set, std::int32_t n, bool on) {
    const std::uint32_t sprite = sprite_address(*fe.boot, set, n);
    const std::uint16_t flags = fe.ee.read16(sprite + 18);
    fe.ee.write16(sprite + 18, static_cast<std::uint16_t>(on ? flags | 0x100 : flags & ~0x100));
}

}  // namespace

}  // namespace support

void FrontEnd::compact_supplies() const {
    // Class-0 ids first, then class-1/2 ids and the empty entries, each in their order; the slots
    // left over (an id of 34..64 dropped) become empty rather than keep a stale byte.
    const std::uint32_t slots = support::pilot_slots(*this);
    // The result is gathered in a local array because all passes read the slots again; writing in
    // place would overwrite ids that a later pass still has to find.
    std::array<std::uint8_t, roster_ee::kSupplyListSize> out;
    out.fill(static_cast<std::uint8_t>(kNoItem));
    std::size_t n = 0;
    // Example: slots 70, 5, 255, 40, 3 and five more 255 give 5 and 3 in this pass, then 70 and
    // six times 255 in the next. The 40 matches neither test, so nine entries are filled and the
    // tenth keeps its 255. An id of 0 passes this test as well and stays among the class-0
    // entries; the lists skip it later.
    for (std::uint32_t i = 0; i < roster_ee::kSupplyListSize; ++i)
        if (ee.read8(slots + i) < 34) out[n++] = ee.read8(slots + i);
    for (std::uint32_t i = 0; i < roster_ee::kSupplyListSize; ++i)
        if (ee.read8(slots + i) > 64) out[n++] = ee.read8(slots + i);
    for (std::uint32_t i = 0; i < roster_ee::kSupplyListSize; ++i) ee.write8(slots + i, out[i]);
}

// Returns the index of the item's icon, or -1 when the id has no class or its type is above 28.
// The index is a base for the type plus a byte from one of three tables, chosen by the range of
// the type. The class test comes first, so the tables are not read for an id without a class.
std::int32_t FrontEnd::supply_icon(std::int32_t id) const {
    if (item_class(id) < 0) return -1;
    const std::int32_t t = item_type(id);
    const auto sub = [&](std::uint32_t table) {
        // The table records are six bytes apart and are indexed by the item id itself, not by its
        // position within a class or type.
        return static_cast<std::int32_t>(ee.read8(table + 6 * static_cast<std::uint32_t>(id)));
    };
    // Low types have three icons each: type 2 with a table byte of 1 gives 6 + 1 - 1 = 6, and type
    // 3 with the same byte gives 9.
    if (t <= 10) return 3 * t + sub(support_ee::kIconIndexLow) - 1;
    // Type 12 with a table byte of 2 gives 2 + 41 = 43, as its base is entry 12 - 11 = 1 of the
    // mid table.
    if (t <= 18) return sub(support_ee::kIconIndexMid) + support::kMidIconBase[static_cast<std::size_t>(t - 11)];
    if (t <= 28) return sub(support_ee::kIconIndexHigh) + support::kHighIconBase[static_cast<std::size_t>(t - 19)];
    return -1;
}

// Places two sprites and a text line for the item, and draws nothing when its type is outside
// 0..28. That check is also what keeps the index into kInfoRows within its 18 entries.
void FrontEnd::draw_supply_info(std::int32_t id) const {
    const std::int32_t type = item_type(id);
    if (type < 0 || type > 28) return;
    support::InfoRow row{144, 4 * type, 3 * type - 1};
    if (type > 10) row = support::kInfoRows[static_cast<std::size_t>(type - 11)];
    const std::int32_t g = item_byte3(id);
    const std::uint32_t set = team_setup::card_block(*this) + row.set;
    team_setup::queue_set(*this, set);
    team_setup::place(*this, set, row.sprite, 280, 322);
    team_setup::place(*this, set, row.sprite + g, 280, 365);
    text_field_draw_line(ee.read_float(support_ee::kInfoLineX), 288.0f,
                         ee.read32(team_ee::kHelpField) + support_ee::kInfoField, static_cast<std::int16_t>(g + row.line),
                         kDrawPriorityNormal);
}

// Rebuilds the supply list from the slots on each call, then reads the pad in mode 1 alone. The
// result tells support_frame what to do next: 1 replace, 2 add, 3 remove, 4 or the top edge back
// to the menu's second entry, kToMenuTop to its first, and 0 nothing. The slots are compacted here
// but not otherwise changed, so a removal is carried out by the caller.
std::int32_t FrontEnd::support_loadout(std::uint32_t roster, std::int32_t mode) const {
    (void)roster;
    compact_supplies();
    const std::uint32_t set = support::support_set(*this);
    const std::uint32_t icons = support::icon_set(*this);
    const std::uint32_t list = support::supply_list(*this);
    const std::uint32_t slots = support::pilot_slots(*this);

    std::vector<std::int16_t> row_icons;
    std::vector<std::int32_t> row_ids;
    for (std::uint32_t i = 0; i < roster_ee::kSupplyListSize; ++i) {
        const std::int32_t id = ee.read8(slots + i);
        if (id == kNoItem || id == 0) continue;
        const std::int32_t icon = supply_icon(id);
        // The cast turns the -1 of an unknown icon into a very large number, so one comparison
        // rejects both a missing icon and an index of 256 or more.
        if (static_cast<std::uint32_t>(icon) >= 256) continue;
        // Taken before the id is pushed, k is the row the supply is about to get. Skipped slots do
        // not advance it, so the rows and their sprites from 35 on have no gaps.
        const auto k = static_cast<std::int32_t>(row_ids.size());
        row_icons.push_back(static_cast<std::int16_t>(icon));
        row_ids.push_back(id);
        // Compaction has already dropped the ids 34..64, so the two colours separate class-0
        // supplies from those of class 1 and 2.
        if (id < 34)
            sprite_rgba(set, 35 + k, 180, 32, 32, 128);
        else
            sprite_rgba(set, 35 + k, 32, 180, 32, 128);
        team_setup::place(*this, set, 35 + k, 77, 60 + 22 * k);
    }
    const auto rows = static_cast<std::int32_t>(row_ids.size());

    list_set_cursor_sprite(list, icons, -1, 0, 0);
    // A pilot without supplies still gets a list of one row, with no items in it.
    // draw_choice_frame has to allow for this and asks supply_count rather than trusting the
    // list's row count.
    if (rows > 0) {
        list_set_counts(list, rows, rows);
        list_fill_items(list, std::span<const std::int16_t>(row_icons));
    } else {
        list_set_counts(list, 1, 1);
        list_set_items(list, {});
    }
    list_layout(list, icons, 77, 60, 22);

    // Outside mode 1 the list's last input is zeroed before drawing and the result is 0, so
    // support_frame sees no request from a list that does not have the focus.
    switch (mode) {
        case 0:
        case 4:
        case 5:
            ee.write16(list + ui_lists::kLastInput, 0);
            list_draw(list, icons, 1);
            return 0;
        case 3:
            ee.write16(list + ui_lists::kLastInput, 0);
            list_draw(list, icons, 0);
            return 0;
        case 1:
            break;
        default:
            return 0;
    }

    // The gauge segments of the cursor's row light up, within the segments the gauge has.
    const std::int32_t c = team_setup::row_cursor(*this, list);
    if (rows > 0) {
        std::int32_t from = 0;
        // With costs 2, 3 and 1 and the cursor on the second row, from is 2 and to is 5, so
        // segments 2, 3 and 4 light up. support_frame colours the whole gauge before it calls this
        // method; run the other way round, its colours would replace this highlight.
        for (std::int32_t k = 0; k < c && k < rows; ++k) from += item_cost(row_ids[static_cast<std::size_t>(k)]);
        // The second remainder keeps the index inside the list when the cursor is beyond the last
        // row, for example cursor 4 with three rows reads row 1.
        const std::int32_t to = from + item_cost(row_ids[static_cast<std::size_t>((c % 10) % rows)]);
        const std::int32_t limit = std::min(supply_capacity(support::pilot(*this)), support::kGaugeLimit);
        for (std::int32_t i = from; i < to && i < limit; ++i)
            sprite_rgba(set, support::kGaugeSprite + i, 255, 255, 32, 128);
    }
    const std::int32_t r = list_input(list, 2, true);
    list_draw(list, icons, 1);
    if (rows == 0)
        team_setup::queue(*this, set, 7);
    else
        list_place_cursor(list, icons, set, 21, 0, 0);

    // The list's own edge results are tested before the buttons, so leaving the list wins over a
    // button pressed in the same frame. Among the buttons the order is Circle, Cross, Square, then
    // Triangle or Start. Circle on an empty list asks for an addition, since there is nothing to
    // replace.
    const std::uint16_t pressed = ee.read16(kPadPressed);
    std::int32_t result = 0;
    if (r == -14 || r == kListEdgeBottom) {
        result = support::kToMenuTop;
    } else if (r == kListEdgeTop) {
        result = kListEdgeTop;
    } else if ((pressed & pad_button::kCircle) != 0) {
        sound_play(ui_lists::kSoundDecide);
        result = rows == 0 ? 2 : 1;
    } else if ((pressed & pad_button::kCross) != 0) {
        result = 2;
    } else if ((pressed & pad_button::kSquare) != 0) {
        sound_play(ui_lists::kSoundRefuse);
        result = 3;
    } else if ((pressed & (pad_button::kTriangle | pad_button::kStart)) != 0) {
        sound_play(ui_lists::kSoundRefuse);
        result = 4;
    }
    // This uses the cursor read before list_input, the same row as the gauge highlight, so the two
    // agree within a frame even if the input moves the cursor.
    if (rows > 0 && c >= 0 && c < rows) draw_supply_info(row_ids[static_cast<std::size_t>(c)]);
    return result;
}

// Lists the current tab, handles its input and writes the pilot's slots directly. The result is -1
// when choosing is over: the tab is empty, Triangle was pressed, or a replacement was made. It is
// 0 otherwise, also after an addition, so several items can be added in a row.
std::int32_t FrontEnd::support_choices(std::uint32_t roster, std::int32_t mode) const {
    (void)roster;
    const std::uint32_t set = support::support_set(*this);
    const std::uint32_t icons = support::icon_set(*this);
    const std::uint32_t slots = support::pilot_slots(*this);
    const std::int32_t p = support::pilot(*this);
    const bool tab = support::class12_tab(*this);
    team_setup::queue_set(*this, set);

    // The rows: every id of the tab the pilot may take. A row is grey when the pilot carries an
    // item of its type; in replace mode the type of the supply being replaced does not count for
    // another id.
    const std::int32_t under = mode == 3 ? support::supply_at_cursor(*this) : kNoItem;
    std::vector<std::int32_t> ids;
    std::vector<bool> same;
    for (std::int32_t id = tab ? 64 : 0; id <= (tab ? 158 : 33); ++id) {
        if (item_offer_code(p, id) == 0) continue;
        const auto j = static_cast<std::int32_t>(ids.size());
        // The row backgrounds exist for nine rows, so further ids are collected for scrolling but
        // get no sprite here.
        if (j < support::kShownChoices) team_setup::place(*this, set, 65 + j, 456, 86 + 19 * j);
        const std::int32_t type = item_type(id);
        bool s = false;
        for (std::uint32_t i = 0; i < roster_ee::kSupplyListSize; ++i)
            if (item_type(ee.read8(slots + i)) == type) s = true;
        // When an item is being replaced, another item of its type is a valid pick, since the old
        // one goes away. The item itself stays marked, which makes picking it again a refusal.
        if (mode == 3 && type == item_type(under) && id != under) s = false;
        ids.push_back(id);
        same.push_back(s);
    }
    const auto rows = static_cast<std::int32_t>(ids.size());
    if (rows == 0) return -1;

    // The stored positions can lie beyond the end when the number of offered ids has shrunk since
    // the last frame, so both are clamped before they index ids. The template argument is written
    // out because the cursor is 16 bits wide and the limits are 32, and std::clamp could not
    // deduce one type from them.
    std::int32_t e = std::clamp<std::int32_t>(support::choice_cursor(*this), 0, rows - 1);
    std::int32_t f = std::clamp<std::int32_t>(support::choice_scroll(*this), 0, rows - 1);

    for (std::int32_t l = 0; l < support::kShownChoices && f + l < rows; ++l) {
        const std::int32_t id = ids[static_cast<std::size_t>(f + l)];
        const std::int32_t y = 86 + 19 * l;
        // The choices use their own copies of the icons, 97 sprites after those of the supply
        // list. Greying a choice therefore leaves the supply list's icon at its normal level.
        const std::int32_t icon = supply_icon(id) + 97;
        team_setup::grey(*this, icons, icon, same[static_cast<std::size_t>(f + l)] ? 64 : 128);
        team_setup::place(*this, icons, icon, 386, y);
        if (item_value(id) == 2) {
            // Two digits, with ten sprites per row for each. Amount 25 in row 1 uses 194 + 10 + 5
            // = 209 for the units and 284 + 10 + 2 = 296 for the tens; amount 5 shows a leading
            // zero. An amount of 100 or more would run into the sprites of the following row.
            const std::int32_t n = item_amount(id);
            team_setup::place(*this, icons, 194 + 10 * l + n % 10, 476, y);
            team_setup::place(*this, icons, 284 + 10 * l + n / 10, 464, y);
        }
        // One mark per unit of cost, eight pixels apart. Ten sprites are set aside per row, so a
        // cost above 10 would reach into those of the next row.
        for (std::int32_t m = 0; m < item_cost(id); ++m) team_setup::place(*this, set, 85 + 10 * l + m, 496 + 8 * m, y + 1);
    }

    const bool other = support_other_tab_has_choices();
    const std::int32_t cap = supply_capacity(p);
    const std::int32_t used = supply_list_cost(slots);

    // Both helpers hold e by reference and follow the cursor when it moves, so they describe the
    // row current at the time of the call.
    const auto row_id = [&] { return ids[static_cast<std::size_t>(e)]; };
    const auto row_same = [&] { return static_cast<bool>(same[static_cast<std::size_t>(e)]); };
    bool fits = false;
    if (mode == 3 || mode == 4) {
        draw_choice_frame(e - f, mode);
        team_setup::place(*this, set, 23, 456, 86 + 19 * (e - f));
        // A replacement is charged the difference: with 18 used, a new cost of 4 and an old cost
        // of 2, the total is 20 and still fits a capacity of 20. An addition is charged in full.
        const std::int32_t after =
            mode == 3 ? used + item_cost(row_id()) - item_cost(under) : used + item_cost(row_id());
        fits = after <= cap;
        if (mode == 3 && row_same())
            team_setup::queue(*this, set, 28);
        else if (!fits)
            team_setup::queue(*this, set, 26);
    }

    const std::uint16_t pressed = ee.read16(kPadPressed);
    const std::uint16_t repeat = ee.read16(kPadRepeat);
    const bool choosing = mode == 3 || mode == 4;
    // Keeps the cursor inside the nine visible rows, f <= e <= f + 8. Moving from row 8 to row 9
    // with f at 0 gives a distance of 9, so f becomes 1.
    const auto move = [&](std::int32_t to) {
        e = to;
        if (rows >= 10 && e < f) f = e;
        if (e - f > 8) f = e - 8;
        sound_play(ui_lists::kSoundMove);
    };
    // The tab bit shares its word with the pilot number, so the word is read, changed in that one
    // bit and written back. The ids collected above still belong to the old tab for the rest of
    // this frame; resetting e and f to 0 keeps them valid for that list, and the new tab is listed
    // on the next call.
    const auto switch_tab = [&](bool to_class12) {
        const std::uint32_t word = ee.read32(support_ee::kWord);
        ee.write32(support_ee::kWord, to_class12 ? word | support_ee::kTabBit : word & ~support_ee::kTabBit);
        e = f = 0;
        sound_play(ui_lists::kSoundMove);
    };
    std::int32_t result = 0;
    // Left and Right are tested before the branch that stops modes other than 3 and 4, so the tabs
    // can be switched while another list has the focus. The moves and picks below it need one of
    // those two modes.
    if ((pressed & pad_button::kRight) != 0 && other) {
        if (!tab) switch_tab(true);
    } else if ((pressed & pad_button::kLeft) != 0 && other) {
        if (tab) switch_tab(false);
    } else if (!choosing) {
    } else if ((pressed & pad_button::kUp) != 0 && rows >= 2) {
        // A fresh press wraps around at either end, while the held-button repeat further down
        // stops there. With 12 rows, Up on row 0 goes to row 11 with f at 3, showing rows 3..11.
        if (e == 0) {
            if (rows >= 10) f = rows - support::kShownChoices;
            move(rows - 1);
        } else {
            move(e - 1);
        }
    } else if ((pressed & pad_button::kDown) != 0 && rows >= 2) {
        if (e == rows - 1) {
            f = 0;
            move(0);
        } else {
            move(e + 1);
        }
    } else if ((repeat & pad_button::kUp) != 0 && e >= 1) {
        move(e - 1);
    } else if ((repeat & pad_button::kDown) != 0 && e < rows - 1) {
        move(e + 1);
    } else if ((pressed & pad_button::kCross) != 0) {
        const std::int32_t id = row_id();
        if (mode == 3) {
            if (row_same() || !fits) {
                sound_play(ui_lists::kSoundRefuse);
            } else if (!supply_list_has(id, slots)) {
                // A replacement that would put an id twice, or with all ten slots used, does nothing.
                for (std::uint32_t i = 0; i < roster_ee::kSupplyListSize; ++i) {
                    // The first slot holding the old id is overwritten in place, and the loop ends
                    // there. If the new id is of another class, the next compaction moves it to
                    // its group.
                    if (ee.read8(slots + i) != under) continue;
                    ee.write8(slots + i, static_cast<std::uint8_t>(id));
                    break;
                }
                sound_play(ui_lists::kSoundDecide);
                result = -1;
            }
        } else if (row_same()) {
            // The carried item of the same type gives way to this one.
            const std::int32_t type = item_type(id);
            for (std::uint32_t i = 0; i < roster_ee::kSupplyListSize; ++i) {
                if (item_type(ee.read8(slots + i)) != type) continue;
                // Picking the very item that is carried is refused. Another item of the same type
                // takes over its slot, so the number of used slots stays the same.
                if (ee.read8(slots + i) == id) {
                    sound_play(ui_lists::kSoundRefuse);
                } else {
                    ee.write8(slots + i, static_cast<std::uint8_t>(id));
                    sound_play(ui_lists::kSoundDecide);
                }
                break;
            }
        } else if (!fits) {
            sound_play(ui_lists::kSoundRefuse);
        } else {
            supply_list_add(id, slots);
            sound_play(ui_lists::kSoundDecide);
        }
    } else if ((pressed & pad_button::kTriangle) != 0) {
        result = -1;
        sound_play(ui_lists::kSoundRefuse);
    }

    // Scroll marks and the other tab's arrow blink.
    const std::uint8_t level = team_setup::blink(*this);
    for (const std::int32_t n : {19, 20, 24, 25}) team_setup::grey(*this, set, n, level);
    if (rows >= 10) {
        if (f > 0) team_setup::queue(*this, set, 19);
        // The lower mark disappears once the last row is visible: with 12 rows and f at 3, 3 + 9
        // is 12.
        if (rows != f + support::kShownChoices) team_setup::queue(*this, set, 20);
    }
    // The tab is read again here because it may have been switched above, so the arrow already
    // fits the new tab.
    if (other) team_setup::queue(*this, set, support::class12_tab(*this) ? 24 : 25);

    if (choosing) draw_supply_info(ids[static_cast<std::size_t>(std::min(e, rows - 1))]);
    // Stored after clamping and movement, so the next call starts from a valid row.
    // support_transition resets both halfwords after its own call for this reason.
    ee.write16(support_ee::kChoiceCursor, static_cast<std::uint16_t>(e));
    ee.write16(support_ee::kChoiceScroll, static_cast<std::uint16_t>(f));

    // NEW markers of the shown rows (the pilot's half of each item's state).
    const std::uint32_t half = (ee.read32(roster_pilot_address(p)) & roster_ee::kAltFlag) != 0 ? 1 : 0;
    static constexpr std::uint32_t kNewTables[3] = {roster_ee::kSupplyStates0, roster_ee::kSupplyStates1,
                                                    roster_ee::kSupplyStates2};
    for (std::int32_t l = 0; l < support::kShownChoices && f + l < rows; ++l) {
        const std::int32_t id = ids[static_cast<std::size_t>(f + l)];
        const std::int32_t c = item_class(id);
        // Each pilot has 100 bytes per table, two per item, and half selects one of the two. For
        // pilot 3, id 70 of class 1 and half 1 the offset is 300 + 2 * 6 + 1 = 313. Class c must
        // be 0, 1 or 2, as it selects the table.
        const std::uint32_t state = kNewTables[c] + 100 * static_cast<std::uint32_t>(p) +
                                    2 * static_cast<std::uint32_t>(id - 64 * c) + half;
        if (ee.read8(state) == 2) draw_new_marker(288, static_cast<std::int16_t>(86 + 19 * l), l);
    }
    return result;
}

// Joins a row of the supply list, r, to row a of the visible choices. In replace mode r is the
// cursor's row; when adding it is the row after the last supply, so with three supplies the lines
// start at the fourth row. An empty list reports one row, and the supply_count test keeps r at 0
// there.
void FrontEnd::draw_choice_frame(std::int32_t a, std::int32_t mode) const {
    const std::uint32_t list = support::supply_list(*this);
    std::int32_t r = 0;
    if (mode == 3)
        r = team_setup::row_cursor(*this, list);
    else if (supply_count() > 0)
        r = ui_lists::s8(ee.read8(list + ui_lists::kVisible));
    // Line coordinates are in sixteenths of a pixel: the row steps 352 and 304 are 22 and 19
    // pixels, the spacing of the supply rows and the choices. For r = 2, y0 is 1200 + 704 = 1904.
    // The pairs of lines lie 32 units, or two pixels, apart.
    const std::int32_t y0 = 1200 + 352 * r, y1 = 1232 + 352 * r, ya = 1680 + 304 * a;
    support::queue_lines(*this, {{{2624, y0, 3488, y0},
                                  {2624, y1, 3488, y1},
                                  {3472, y1, 3472, ya},
                                  {3504, y0, 3504, ya},
                                  {3488, 1664 + 304 * a, 5136, 1664 + 304 * a},
                                  {3488, 1696 + 304 * a, 5136, 1696 + 304 * a}}});
    const std::uint32_t set = support::support_set(*this);
    support::set_sprite_flag(*this, set, 175, false);
    team_setup::place(*this, set, 175, 154, 60 + 22 * r);
    if (mode == 3) team_setup::place(*this, set, 176, 298, 89 + 19 * a);
}

// Draws a bracket between the cursor's row a and the taken row b: a pair of horizontal lines at
// each row and two vertical lines, one joining the upper lines and one the lower. It works for
// either order of the rows, as the verticals simply run from a to b.
void FrontEnd::draw_swap_frame(std::int32_t a, std::int32_t b) const {
    const std::int32_t ta = 1840 + 352 * a, ba = 1872 + 352 * a, tb = 1840 + 352 * b, bb = 1872 + 352 * b;
    support::queue_lines(*this, {{{4000, ta, 3648, ta},
                                  {4000, ba, 3648, ba},
                                  {3648, ta, 3648, tb},
                                  {3680, ba, 3680, bb},
                                  {4000, tb, 3648, tb},
                                  {4000, bb, 3648, bb}}});
    const std::uint32_t set = support::support_set(*this);
    team_setup::place(*this, set, 176, 240, 100 + 22 * a);
    support::set_sprite_flag(*this, set, 175, true);
    team_setup::place(*this, set, 175, 240, 100 + 22 * b);
}

// Pushes one sprite for each of the count entries, -1 when the id has none, so that sprites[k]
// belongs to entry k. A squad's entries take 40 bytes at four bytes each, so count must not exceed
// ten or the loop reads into the next squad.
void FrontEnd::squad_item_sprites(std::int32_t squad, std::int32_t count, std::vector<std::int16_t>& sprites) const {
    sprites.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t id = static_cast<std::int16_t>(
            ee.read16(item_ee::kSquadItems + 40 * static_cast<std::uint32_t>(squad) + 4 * static_cast<std::uint32_t>(i)));
        std::int32_t s = -1;
        const std::int32_t e = id - 65;
        // Ids 65..73 have a sprite each, 44..52. Above them a run of neighbouring ids shares one:
        // id 87 gives e = 22, which falls in 21..23 and selects sprite 43. An empty entry, read as
        // -1, matches no range.
        if (id >= 65 && id <= 73) s = id - 21;
        else if (e >= 9 && e <= 11) s = 53;
        else if (e >= 12 && e <= 14) s = 54;
        else if (e >= 15 && e <= 17) s = 55;
        else if (e >= 18 && e <= 20) s = 42;
        else if (e >= 21 && e <= 23) s = 43;
        else if (e >= 64 && e <= 66) s = 56;
        else if (e >= 67 && e <= 69) s = 57;
        else if (e >= 70 && e <= 72) s = 58;
        else if (e >= 73 && e <= 75) s = 59;
        else if (e >= 76 && e <= 78) s = 60;
        else if (e >= 79 && e <= 84) s = 62;
        else if (e >= 85 && e <= 87) s = 61;
        else if (e >= 88 && e <= 90) s = 64;
        else if (e >= 91 && e <= 93) s = 65;
        sprites.push_back(static_cast<std::int16_t>(s));
    }
}

// Swaps two supplies in two steps: the first selection marks a row as taken, the second exchanges
// it with the row then selected. Returns true when the player leaves the arrangement. The item
// entries are rebuilt from the slots on each call, so a swap shows on the next one.
bool FrontEnd::support_arrange() const {
    const std::uint32_t slots = support::pilot_slots(*this);
    const std::uint32_t list = support::menu_list(*this);
    const std::uint32_t set = support::support_set(*this);
    const std::uint32_t arrange = ee.read32(support_ee::kArrangeSetWord);

    // The class-1/2 supplies become the first squad item entries.
    for (std::uint32_t k = 0; k < 10; ++k) ee.write16(item_ee::kSquadItems + 4 * k, 0xFFFF);
    std::int32_t j = 0;
    for (std::uint32_t i = 0; i < roster_ee::kSupplyListSize; ++i) {
        const std::int32_t id = ee.read8(slots + i);
        if (!support::is_class12(id)) continue;
        // j advances for class-1 and class-2 supplies alone, so the entries are contiguous and
        // entry k is row k of the list. It ends as the number of rows.
        const std::uint32_t entry = item_ee::kSquadItems + 4 * static_cast<std::uint32_t>(j++);
        ee.write16(entry, static_cast<std::uint16_t>(id));
        ee.write8(entry + 2, static_cast<std::uint8_t>(item_amount(id)));
        ee.write8(entry + 3, 1);
    }
    team_setup::queue_set(*this, set);
    team_setup::queue(*this, set, 5);
    team_setup::queue_set(*this, arrange);
    std::vector<std::int16_t> sprites;
    squad_item_sprites(0, j, sprites);

    const bool taken = ee.read8(support_ee::kTaken) != 0;
    const std::int32_t taken_row = ee.read8(support_ee::kTakenRow);
    std::int32_t r = 0;
    list_set_cursor_sprite(list, arrange, -1, 0, 0);
    if (j > 0) {
        team_setup::place(*this, arrange, j - 1, 299, 99 + j * (j == 2 || j == 5 ? 8 : 10));
        team_setup::place(*this, arrange, 13, 308, 75);
        list_set_counts(list, j, j);
        list_fill_items(list, std::span<const std::int16_t>(sprites));
        list_layout(list, arrange, 308, 100, 20);
        list_input(list, 1, true);
        r = list_draw(list, arrange, 0);
        list_place_cursor(list, arrange, arrange, 76, 0, 0);
        if (taken && taken_row < j) team_setup::grey(*this, arrange, sprites[static_cast<std::size_t>(taken_row)], 128);
        for (std::int32_t k = 0; k < j; ++k) {
            const std::uint32_t entry = item_ee::kSquadItems + 4 * static_cast<std::uint32_t>(k);
            const std::int32_t id = static_cast<std::int16_t>(ee.read16(entry));
            if (item_value(id) != 2) continue;
            const std::int32_t n = ee.read8(entry + 2);
            const std::int32_t y = 100 + 20 * k;
            // Again ten digit sprites per row: amount 25 in row 1 uses 188 + 10 + 2 = 200 for the
            // tens and 88 + 10 + 5 = 103 for the units. An amount below 10 gets a zero in the tens
            // place.
            team_setup::place(*this, arrange, (n < 10 ? 10 * k : 10 * k + n / 10) + 188, 348, y);
            team_setup::place(*this, arrange, (n < 1 ? 10 * k : 10 * k + n % 10) + 88, 357, y);
        }
        if (taken) draw_swap_frame(team_setup::row_cursor(*this, list), taken_row);
    } else {
        team_setup::place(*this, arrange, 0, 270, 110);
        list_set_counts(list, 0, 0);
        list_set_items(list, {});
        list_layout(list, arrange, 280, 100, 20);
        list_input(list, 1, true);
        r = list_draw(list, arrange, 0);
        list_place_cursor(list, arrange, arrange, 76, 0, 0);
    }

    if (r == -1) {
        // Cancelling with a row taken just lets go of it and stays in the arrangement. A second
        // cancel leaves, with both list cursors back on row 0.
        if (taken) {
            ee.write8(support_ee::kTaken, 0);
            return false;
        }
        sound_play(ui_lists::kSoundRefuse);
        team_setup::set_row_cursor(*this, list, 0);
        team_setup::set_row_cursor(*this, support::supply_list(*this), 0);
        return true;
    }
    if (r >= 1 && r <= 10) {
        if (taken) {
            // Finds the first slot with an id of 64 or more; the rows follow from there because
            // support_loadout compacted the slots earlier in the frame. With slots 5, 3, 70, 71,
            // 72, k is 2, and exchanging row 0 with the third row swaps slots 2 and 4, giving 72,
            // 71, 70. Compaction keeps the order within the group, so the new arrangement lasts.
            std::uint32_t k = 0;
            while (k < roster_ee::kSupplyListSize && ee.read8(slots + k) < 64) ++k;
            const std::uint32_t a = k + static_cast<std::uint32_t>(taken_row);
            const std::uint32_t b = k + static_cast<std::uint32_t>(r - 1);
            if (a < roster_ee::kSupplyListSize && b < roster_ee::kSupplyListSize) {
                const std::uint8_t va = ee.read8(slots + a);
                ee.write8(slots + a, ee.read8(slots + b));
                ee.write8(slots + b, va);
            }
            ee.write8(support_ee::kTaken, 0);
        } else if (j >= 1) {
            ee.write8(support_ee::kTaken, 1);
            ee.write8(support_ee::kTakenRow, static_cast<std::uint8_t>(r - 1));
        }
    }
    return false;
}

}  // namespace mr
