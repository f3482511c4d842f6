// The squad command menu: a window of pages whose rows the HUD set-up wrote into EE tables, the
// direct command shortcuts, the order bits of the player squads and the one-shot orders. A frame
// handles the pad on the current page, draws the pages and turns a chosen row into a command code.
#include "game/mission/hud/command_menu.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/save_data.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/squads/input/squad_focus.hpp"
#include "game/mission/squads/squad_items.hpp"

#include <array>
#include <utility>

namespace mr {

using namespace command_menu_ee;

namespace {

// Returned on an open frame in which no shortcut gave a code. It is non-zero, so the caller can
// tell such a frame from one with the menu closed and nothing pressed, which returns 0.
constexpr std::uint16_t kMenuOpenResult = 256;
// Refilled on every open frame, so a flash starts from the full count. The first flash frame
// lowers it to 9 before drawing and the last one draws with 0, which makes ten frames.
constexpr std::int8_t kFlashFrames = 10;
constexpr std::int32_t kMenuSound = 110;
constexpr std::int32_t kMenuCancelSound = 88;
constexpr std::int32_t kMenuMoveSound = 93;
constexpr std::int32_t kCursorSprite = 76;
constexpr std::int32_t kFrameSprites = 77;  // sub-window frame sprite c + 77
constexpr std::int32_t kRowStep = 21;
constexpr std::uint16_t kPriority = 0x8000;

// Brightness bytes indexed by the countdown after it was lowered, so a full flash reads entries 9
// down to 0.
constexpr std::uint32_t kFlashBrightness = 0x343150;  // u8 + countdown
// Signed halfwords indexed by the number of rows on the page. The value is added to half the
// height of the rows when the frame sprite is placed.
constexpr std::uint32_t kSubWindowY = 0x3431A0;       // s16 + 2 count
constexpr std::uint32_t kDisabledClut = 0x343160;
constexpr std::uint32_t kEnabledClut = 0x3431B8;
constexpr std::uint32_t kCursorColours = 0x1EE4AB0;
constexpr std::uint32_t kPad0Pressed = mr::kPadPressed;  // pad 0's second work area

constexpr std::uint32_t kOptionHelpHidden = 1u << 8;
// While set, opening the menu or a page from a row puts the cursors back on row 0. While clear,
// the top cursor stays where it was and the sub-page cursors follow the squad's present state.
constexpr std::uint32_t kOptionFirstRow = 1u << 15;

// Rows with a fixed role.
constexpr std::int32_t kItemsRow = 3;
// Row numbers in the shared row table. Rows 5, 6 and 10 are rewritten every drawn frame to offer
// the opposite of the current state. Rows 11 to 14 stand for the one-shot orders 0 to 3, whose
// codes are 0x200 to 0x203.
constexpr std::int32_t kSquadBitRow = 5, kSquadBit2Row = 6, kGlobalBitRow = 10, kOneShotRow = 11;
constexpr std::int32_t kItemRows = 21;
constexpr std::int32_t kItemsPage = 3;

// SquadAiRecord bytes of the squad.
constexpr std::size_t kAssignedOrder = 2887;
// Two 0 or 1 bytes that together pick the cursor row of page 4, as A + 2 * B.
constexpr std::size_t kModeFlagA = 2890, kModeFlagB = 2891;

// Action bindings.
constexpr std::uint32_t kCancelAction = kEeDirectModes;
constexpr std::uint32_t kDecideAction = kEeActionModes;
constexpr std::uint32_t kUpActions[] = {0x313D1C, 0x313D2A};
constexpr std::uint32_t kDownActions[] = {0x313D1A, 0x313D28};

// The table base is itself a word in EE memory and is read again on each call, so no list address
// is cached between frames.
std::uint32_t list_at(SimMemory& mem, std::int32_t p) {
    return mem.read32(kLists) + kListStride * static_cast<std::uint32_t>(p);
}
std::uint32_t page_row(std::int32_t p) { return kPageRows + kPageRowSize * static_cast<std::uint32_t>(p); }
std::uint32_t row_at(std::int32_t n) { return kRows + kRowSize * static_cast<std::uint32_t>(n); }
std::int32_t page_count(SimMemory& mem, std::int32_t p) {
    return static_cast<std::int16_t>(mem.read16(page_row(p) + kPageCount));
}
// Turns position i on page p into an index of the shared row table. The index i is not checked
// here, so callers keep it inside the page's item slots.
std::int32_t page_item_row(SimMemory& mem, std::int32_t p, std::int32_t i) {
    return static_cast<std::int16_t>(
        mem.read16(page_row(p) + kPageItems + 2 * static_cast<std::uint32_t>(i)));
}
std::int16_t selected_squad(SimMemory& mem) {
    return static_cast<std::int16_t>(mem.read16(ee_sound::kSelectedSquad));
}
std::int32_t cursor_of(SimMemory& mem, std::uint32_t list) {
    return static_cast<std::int8_t>(mem.read8(list + ui_lists::kCursor));
}
void set_cursor(SimMemory& mem, std::uint32_t list, std::int32_t c) {
    mem.write8(list + ui_lists::kCursor, static_cast<std::uint32_t>(c));
}

// True only for a fresh press; repeated() below asks for the auto-repeat of a held button. Cursor
// movement treats the two differently at the ends of a list.
bool pressed(SimMemory& mem, std::uint32_t binding) {
    return pad_action_test(mem, input_ee::kMsgPadPressed, binding);
}
bool repeated(SimMemory& mem, std::uint32_t binding) {
    return pad_action_test(mem, input_ee::kMsgPadRepeat, binding);
}
template <std::size_t N>
bool any(SimMemory& mem, const std::uint32_t (&bindings)[N], bool (*test)(SimMemory&, std::uint32_t)) {
    for (const std::uint32_t b : bindings)
        if (test(mem, b)) return true;
    return false;
}

// The shift has to be done in 64 bits because the menu's bits sit at the top of the word: 56 to 58
// and 59 to 61 are two flags for squads 0 to 2, and 63 is shared by all of them.
std::uint64_t order_bit(int n) { return std::uint64_t{1} << n; }
// Read, modify and write of the whole 64-bit word, so bits outside the mask survive. A mask of 0
// changes nothing, which apply_code relies on.
void change_order_bits(SimMemory& mem, std::uint64_t bits, bool set) {
    const std::uint64_t v = mem.read64(kOrderBits);
    mem.write64(kOrderBits, set ? v | bits : v & ~bits);
}

// Null for a squad number outside the world's table, including the negative numbers that the
// signed read of the selection can give.
const SquadAiRecord* squad_ai(UiSystems& ui, std::int32_t s) {
    if (s < 0 || static_cast<std::size_t>(s) >= ui.world->squad_ai.size()) return nullptr;
    return &ui.world->squad_ai[static_cast<std::size_t>(s)].record;
}
// A missing squad gives -1, which no real byte can equal. Comparisons with an order number or a
// 0/1 flag then simply fail, so callers need no separate check.
std::int32_t squad_ai_byte(UiSystems& ui, std::int32_t s, std::size_t at) {
    const SquadAiRecord* r = squad_ai(ui, s);
    return r == nullptr ? -1 : r->u8(at);
}

// The texture bank `steps` entries along the set's CLUT chain (each entry's word +12 the distance to
// the next).
std::uint32_t chain_bank(SimMemory& mem, std::uint32_t set, std::int32_t steps) {
    // Zero steps gives the first bank. Each distance is relative to the bank just reached, so the
    // chain has to be walked from the start and cannot be indexed directly.
    std::uint32_t bank = mem.read32(set + 24);
    for (std::int32_t i = 0; i < steps; ++i) bank += mem.read32(bank + 12);
    return bank;
}

// Clears the open and flash bits but leaves the other state bits, and goes back to page 0.
void close_menu(SimMemory& mem) {
    mem.write16(kPage, 0);
    mem.write64(kState, mem.read64(kState) & ~kOpenOrFlash);
}

// The chosen code applied to the order bits of the selected squad.
void apply_code(UiSystems& ui, std::uint16_t code) {
    SimMemory& mem = ui.mem;
    const std::int32_t s = selected_squad(mem);
    const bool player = s >= 0 && s <= 2;
    // For a squad outside 0 to 2 both masks are 0, so the cases below that use them leave the word
    // unchanged. For squad 1 they are bits 57 and 60.
    const std::uint64_t e = player ? order_bit(56 + s) : 0, f = player ? order_bit(59 + s) : 0;
    const std::uint64_t three = order_bit(56) | order_bit(57) | order_bit(58);
    switch (code) {
        case 0x300:
            change_order_bits(mem, three, true);
            break;
        case 0x400:
            change_order_bits(mem, three, false);
            break;
        case 0x500:
            change_order_bits(mem, order_bit(63), false);
            break;
        case 0x501:
            change_order_bits(mem, order_bit(63), true);
            break;
        // Two codes share this case: 0x1300 comes from the row or the toggle shortcut, 0x1000 from
        // a shortcut of its own.
        case 0x1000:
        case 0x1300:
            change_order_bits(mem, e, false);
            break;
        case 0x1301:
            change_order_bits(mem, e, true);
            break;
        case 0x1200:
            change_order_bits(mem, f, false);
            break;
        case 0x1201:
            change_order_bits(mem, f, true);
            break;
        case 0x200:
        case 0x201:
        case 0x202:
        case 0x203:
            // A one-shot order is spent once chosen: the value 1 makes use_one_shot_order refuse
            // it later. Code 0x202, for example, disables row 13 and then clears the flags of the
            // squads assigned to order 2.
            mem.write32(row_at(kOneShotRow + (code - 0x200)) + kRowDisabled, 1);
            clear_squad_order_bits(ui, code - 0x200);
            break;
        default:
            break;
    }
}

void draw_item_counts(UiSystems& ui, std::uint32_t set, std::int32_t count) {
    SimMemory& mem = ui.mem;
    const std::int32_t s = selected_squad(mem);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t entry = squad_item_address(s, i);
        // Only items whose order value is 2 show a number; other rows keep just their label.
        if (ui.order_item_value(static_cast<std::int16_t>(mem.read16(entry))) != 2) continue;
        const std::int32_t n = static_cast<std::int8_t>(mem.read8(entry + squad_item_ee::kCount));
        // Matches the item list, which is laid out from y 63 in steps of 21: row 0 gives 3 * 21 =
        // 63.
        const std::int32_t y = (i + 3) * kRowStep;
        // Every row owns ten sprites for each digit place, so the same digit can appear on several
        // rows at once. A count of 37 on row 2 uses 188 + 20 + 3 = 211 and 88 + 20 + 7 = 115. A
        // single-digit count still draws a leading zero, and a negative one draws 00.
        const std::int32_t tens = 188 + 10 * i + (n >= 10 ? n / 10 : 0);
        const std::int32_t units = 88 + 10 * i + (n >= 1 ? n % 10 : 0);
        ui.sprite_move(set, tens, 192, y);
        ui.sprite_queue(set, tens, kPriority);
        ui.sprite_move(set, units, 201, y);
        ui.sprite_queue(set, units, kPriority);
    }
}

}  // namespace

// Replaces the open and flash bits as one field, so setting one of them drops the other. Stray
// bits in the argument are masked off and the rest of the state word is kept.
void set_command_menu_state(UiSystems& ui, std::uint64_t bits) {
    ui.mem.write64(kState, (ui.mem.read64(kState) & ~kOpenOrFlash) | (bits & kOpenOrFlash));
}

// Folds camera modes into class 0, class 1 or -1 for the rest. The menu only asks whether the
// class is 1, to decide which way the shared order bit would switch.
std::int32_t camera_mode_class(UiSystems& ui) {
    switch (static_cast<std::int16_t>(ui.mem.read16(draw_ee::kCameraMode))) {
        case 2:
        case 3:
        case 9:
            return 0;
        case 4:
        case 5:
        case 10:
            return 1;
        default:
            return -1;
    }
}

ItemSprites squad_item_sprites(std::int16_t id) {
    struct Range {
        std::int16_t first, last;
        std::int32_t label, help;
    };
    // Inclusive id ranges in which all ids share one label and one help sprite. Id 81 falls in 80
    // to 82 and gives label 37 and help 55.
    static constexpr std::array<Range, 14> kRanges = {{{74, 76, 35, 53},
                                                       {77, 79, 36, 54},
                                                       {80, 82, 37, 55},
                                                       {83, 85, 30, 42},
                                                       {86, 88, 31, 43},
                                                       {129, 131, 38, 56},
                                                       {132, 134, 39, 57},
                                                       {135, 137, 40, 58},
                                                       {138, 140, 41, 59},
                                                       {141, 143, 42, 60},
                                                       {144, 149, 43, 62},
                                                       {150, 152, 44, 61},
                                                       {153, 155, 45, 64},
                                                       {156, 158, 46, 65}}};
    // In this span three neighbouring ids share a label but each has its own help sprite. Id 70
    // gives label 32 + 5 / 3 = 33 and help 70 - 21 = 49.
    if (id >= 65 && id <= 73) return {32 + (id - 65) / 3, id - 21};
    for (const Range& r : kRanges)
        if (id >= r.first && id <= r.last) return {r.label, r.help};
    // An id outside the ranges gets a default ItemSprites, so callers still have values to store.
    return {};
}

// Fills the page's list from its rows and lays it out. It reads the labels as they stand now, so
// row changes must be written before this call to show up.
void build_command_page_list(UiSystems& ui, std::int32_t p, std::int32_t cursor_sprite, std::int32_t cx,
                             std::int32_t cy, std::int32_t x, std::int32_t y) {
    SimMemory& mem = ui.mem;
    const std::uint32_t list = list_at(mem, p);
    const std::uint32_t set = mem.read32(kSpriteSet);
    const std::int32_t count = page_count(mem, p);
    ui.list_set_counts(list, count, count);
    std::array<std::int32_t, 10> labels{};
    // The label buffer holds ten entries, so the count is clamped to 0 to 10 before it is used as
    // a loop bound and a span length.
    const std::int32_t n = count < 0 ? 0 : (count > 10 ? 10 : count);
    for (std::int32_t i = 0; i < n; ++i)
        labels[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(mem.read16(row_at(page_item_row(mem, p, i)) + kRowLabel));
    ui.list_set_items(list, std::span<const std::int32_t>(labels.data(), static_cast<std::size_t>(n)));
    // A cursor sprite of -1 is stored as 0xFFFF and reads back signed as -1, which
    // draw_command_list_flash skips. Pages 5 to 8 are built this way.
    mem.write16(list + ui_lists::kCursorSprite, static_cast<std::uint16_t>(cursor_sprite));
    if (cursor_sprite != -1) ui.sprite_move(set, cursor_sprite, cx, cy);
    ui.list_layout(list, set, x, y, kRowStep);
}

// Brings the rows that depend on the selected squad, the camera and the squad's items up to date.
// It runs on opening and again on every drawn frame, before palettes and lists are used, so a
// shortcut pressed in the same frame is already reflected.
void refresh_command_pages(UiSystems& ui) {
    SimMemory& mem = ui.mem;
    const std::int32_t s = selected_squad(mem);
    const std::uint64_t bits = mem.read64(kOrderBits);
    const bool player = s >= 0 && s <= 2;
    const int a = player ? static_cast<int>((bits >> (56 + s)) & 1) : 0;
    const int b = player ? static_cast<int>((bits >> (59 + s)) & 1) : 0;
    const auto put_row = [&](std::int32_t row, std::int32_t label, std::uint16_t code, std::int32_t help) {
        mem.write16(row_at(row) + kRowLabel, static_cast<std::uint16_t>(label));
        mem.write16(row_at(row) + kRowCode, code);
        mem.write16(row_at(row) + kRowHelp, static_cast<std::uint16_t>(help));
    };
    // The label shows the current state and the code asks for the other one. With the flag clear
    // the row gets label 19 and code 0x1301, which sets it; with the flag set it gets label 20 and
    // code 0x1300, which clears it.
    put_row(kSquadBitRow, 19 + a, static_cast<std::uint16_t>(0x1300 + (1 - a)), 4 + a);
    put_row(kSquadBit2Row, 21 + b, static_cast<std::uint16_t>(0x1200 + (1 - b)), 6 + b);
    const bool overview = camera_mode_class(ui) == 1;
    // The bool is used as 0 or 1. In camera class 1 the row becomes label 27, code 0x500 and help
    // 12, otherwise label 26, code 0x501 and help 11.
    put_row(kGlobalBitRow, 26 + overview, static_cast<std::uint16_t>(0x500 + !overview), 11 + overview);
    build_command_page_list(ui, 0, 10, 75, 27, 78, 51);
    build_command_page_list(ui, 1, 11, 149, 39, 152, 63);

    std::int32_t c = 0;
    std::array<std::int16_t, 10> ids{};
    for (std::int32_t i = 0; i < 10; ++i) {
        const auto id = static_cast<std::int16_t>(mem.read16(squad_item_address(s, i)));
        ids[static_cast<std::size_t>(i)] = id;
        if (id != -1) ++c;
    }
    mem.write16(page_row(kItemsPage) + kPageCount, static_cast<std::uint16_t>(c));
    const std::uint32_t disabled = row_at(kItemsRow) + kRowDisabled;
    // With no items the row that leads to them is disabled through bit 0 and the item list is left
    // as it was. The page count was already set to 0, which makes the draw code leave the page if
    // it is showing.
    if (c == 0) {
        mem.write32(disabled, mem.read32(disabled) | 1u);
        return;
    }
    // A disabled word of exactly 2 was not set by the empty check above, so it is kept. Other
    // values are cleared now that there is something to choose.
    if (mem.read32(disabled) != 2) mem.write32(disabled, 0);
    std::array<std::int32_t, 10> labels{};
    // Reads the first c slots, so filled slots must be packed at the front with the -1 entries
    // after them.
    for (std::int32_t i = 0; i < c; ++i) {
        const ItemSprites sp = squad_item_sprites(ids[static_cast<std::size_t>(i)]);
        labels[static_cast<std::size_t>(i)] = sp.label;
        // Each item has a row of its own from row 21 on; item 4 writes the help sprite of row 25.
        mem.write16(row_at(kItemRows + i) + kRowHelp, static_cast<std::uint16_t>(sp.help));
    }
    const std::uint32_t list = list_at(mem, kItemsPage);
    const std::uint32_t set = mem.read32(kSpriteSet);
    ui.list_set_counts(list, c, c);
    ui.list_set_items(list, std::span<const std::int32_t>(labels.data(), static_cast<std::size_t>(c)));
    mem.write16(list + ui_lists::kCursorSprite, 13);
    ui.sprite_move(set, 13, 149, 39);
    ui.list_layout(list, set, 152, 63, kRowStep);
}

// Places the sub-page cursors before a page is turned to, so that the page opens on the row
// matching what the squad is doing now.
void command_submenu_cursors(UiSystems& ui) {
    SimMemory& mem = ui.mem;
    if ((mem.read32(ee_sound::kOptionWord) & kOptionFirstRow) != 0) {
        for (std::int32_t p = 1; p <= 8; ++p) {
            const std::uint32_t list = list_at(mem, p);
            // Lists with no visible rows are left alone.
            if (static_cast<std::int8_t>(mem.read8(list + ui_lists::kVisible)) > 0) set_cursor(mem, list, 0);
        }
        return;
    }
    const std::int32_t s = selected_squad(mem);
    const std::uint16_t stance = group_record_at(*ui.world, s).u16(group_field::kStance);
    // Page 2 lists the stances in its own order: stance 5 is row 1, 2 is row 2, 3 is row 3, and
    // every other value lands on row 0.
    set_cursor(mem, list_at(mem, 2), stance == 3 ? 3 : stance == 2 ? 2 : stance == 5 ? 1 : 0);
    const std::uint16_t current = mem.read16(squad_current_item_address(s));
    std::int32_t on = 0;
    for (std::int32_t i = 0; i < 10; ++i) {
        // The first matching slot wins when the same id appears twice. Without a match the cursor
        // stays on row 0.
        if (mem.read16(squad_item_address(s, i)) == current) {
            on = i;
            break;
        }
    }
    set_cursor(mem, list_at(mem, 3), on);
    const std::int32_t fa = squad_ai_byte(ui, s, kModeFlagA), fb = squad_ai_byte(ui, s, kModeFlagB);
    // Flags 1 and 1 give row 3. If either byte is something else, including the -1 of a missing
    // squad, the page 4 cursor keeps its place.
    if ((fa == 0 || fa == 1) && (fb == 0 || fb == 1)) set_cursor(mem, list_at(mem, 4), fa + 2 * fb);
}

// Drops both flags, bits 56 + i and 59 + i, of each of the three squads assigned to order n.
// Several squads can share an order, so the loop does not stop at the first match.
void clear_squad_order_bits(UiSystems& ui, std::int32_t n) {
    for (std::int32_t i = 0; i < 3; ++i)
        if (squad_ai_byte(ui, i, kAssignedOrder) == n)
            change_order_bits(ui.mem, order_bit(56 + i) | order_bit(59 + i), false);
}

std::uint16_t use_one_shot_order(UiSystems& ui, std::int32_t n, std::uint16_t code) {
    SimMemory& mem = ui.mem;
    const std::uint32_t disabled = row_at(kOneShotRow + n) + kRowDisabled;
    // An order is refused with 0 when it is already spent or when its availability halfword is not
    // exactly 1. Nothing is changed in that case.
    if (mem.read32(disabled) == 1 ||
        static_cast<std::int16_t>(mem.read16(kOneShotAvailable + 2 * static_cast<std::uint32_t>(n))) != 1)
        return 0;
    mem.write32(disabled, 1);
    clear_squad_order_bits(ui, n);
    return code;
}

// Flips the flag of the selected squad and returns the code for the new state. Squads other than 0
// to 2 have no flag and give 0, which the shortcuts treat as no command.
std::uint16_t toggle_squad_order_bit(UiSystems& ui, std::uint16_t set_code, std::uint16_t clear_code,
                                     int bit0, int bit1, int bit2) {
    const std::int32_t s = selected_squad(ui.mem);
    if (s < 0 || s > 2) return 0;
    const std::uint64_t bit = order_bit(s == 0 ? bit0 : s == 1 ? bit1 : bit2);
    const bool was = (ui.mem.read64(kOrderBits) & bit) != 0;
    change_order_bits(ui.mem, bit, !was);
    return was ? clear_code : set_code;
}

// Returns the 0x600 code of the neighbouring slot without changing the current item itself. It
// returns 0 when the squad has no current item.
std::uint16_t cycle_squad_item(UiSystems& ui, bool previous) {
    SimMemory& mem = ui.mem;
    const std::int32_t s = selected_squad(mem);
    const auto r = static_cast<std::int16_t>(mem.read16(squad_current_item_address(s)));
    if (r == -1) return 0;
    std::int32_t b = 0, j = -1;
    for (std::int32_t i = 0; i < 10; ++i) {
        const auto id = static_cast<std::int16_t>(mem.read16(squad_item_address(s, i)));
        // b ends up one past the last filled slot, while j keeps the first slot holding the
        // current item.
        if (id != -1) b = i + 1;
        if (j < 0 && id == r) j = i;
    }
    // Steps with wrap-around. With three items, previous from slot 0 gives 3 - 1 = 2, and next
    // from slot 2 finds 2 + 1 == 3 and gives 0. Both formulas count on j having been found.
    const std::int32_t index = previous ? (j == 0 ? b : j) - 1 : (j + 1 == b ? 0 : j + 1);
    return static_cast<std::uint16_t>(0x600 | index);
}

void open_command_menu(UiSystems& ui) {
    SimMemory& mem = ui.mem;
    mem.write16(kPage, 0);
    set_command_menu_state(ui, kOpen);
    if ((mem.read32(ee_sound::kOptionWord) & kOptionFirstRow) != 0) set_cursor(mem, list_at(mem, 0), 0);
    // Builds pages 0, 1 and 3. The pages built below have rows that the per-frame refresh does not
    // rewrite, so their lists are only filled on opening.
    refresh_command_pages(ui);
    build_command_page_list(ui, 4, 14, 149, 39, 152, 63);
    // Pages 5 to 8 sit to the right without a cursor sprite, each one step lower than the last:
    // page 6 starts at y 126. While one of them is showing it is laid out again every frame beside
    // the cursor of page 1.
    for (std::int32_t p = 5; p <= 8; ++p)
        build_command_page_list(ui, p, -1, 0, 0, 275, 105 + kRowStep * (p - 5));
    build_command_page_list(ui, 2, 12, 149, 39, 152, 63);
    ui.sim->sound_play(kMenuSound, 0);
}

void open_command_page(UiSystems& ui, std::int32_t p, std::int32_t cursor) {
    SimMemory& mem = ui.mem;
    if (p == -1) {
        close_menu(mem);
        return;
    }
    // Pages above 4 hang off page 1 rather than the top page, so they cannot be opened directly.
    if (p > 4) return;
    mem.write16(kPage, static_cast<std::uint16_t>(p));
    set_command_menu_state(ui, kOpen);
    // Puts the top cursor on the row for this page, so page 2 selects row 1.
    set_cursor(mem, list_at(mem, 0), p - 1);
    ui.sim->sound_play(kMenuSound, 0);
    // Must stay after the top cursor is set: for p 0 both writes go to the same list, and this one
    // replaces the -1 written above.
    set_cursor(mem, list_at(mem, p), cursor);
}

std::uint16_t command_menu_open_actions(UiSystems& ui) {
    struct Opening {
        std::uint32_t binding;
        std::int16_t page;
        std::int32_t top_cursor;  // -1 unchanged
    };
    // The first pressed binding in this order wins. The later entries open a sub-page and move the
    // top cursor to the row that leads there.
    static constexpr std::array<Opening, 8> kOpenings = {{{kDecideAction, 0, -1},
                                                          {0x313D5A, 1, -1},
                                                          {0x313D5C, 1, 0},
                                                          {0x313D6C, 0, -1},
                                                          {0x313D72, 0, -1},
                                                          {0x313D80, 2, 1},
                                                          {0x313D8C, 4, 3},
                                                          {0x313D96, 3, 2}}};
    SimMemory& mem = ui.mem;
    for (const Opening& o : kOpenings) {
        if (!pressed(mem, o.binding)) continue;
        open_command_menu(ui);
        // Set after open_command_menu, which resets the page to 0.
        mem.write16(kPage, static_cast<std::uint16_t>(o.page));
        if (o.top_cursor >= 0) set_cursor(mem, list_at(mem, 0), o.top_cursor);
        break;
    }
    return 0;
}

// Checks the shortcuts in a fixed order and acts on the first one pressed. A return of 0 means no
// command, even if a page was opened or an option changed. It runs with the menu closed and also
// while it is open.
std::uint16_t squad_command_shortcuts(UiSystems& ui) {
    SimMemory& mem = ui.mem;
    const std::int32_t s = selected_squad(mem);
    // The squad number goes into bits 14 and 15: 0xD00 for squad 2 becomes 0x8D00. A zero code
    // stays zero, so a refused order is not mistaken for a command to a squad.
    const auto with_squad = [s](std::uint16_t code) -> std::uint16_t {
        return code == 0 ? 0 : static_cast<std::uint16_t>(code | s << 14);
    };
    // Moves to a page with its cursor on row 0 and the given row selected on the top page. It
    // returns 0 so that the caller can return it directly as no command.
    const auto open_page = [&](std::int16_t page, std::int32_t top) {
        mem.write16(kPage, static_cast<std::uint16_t>(page));
        set_command_menu_state(ui, kOpen);
        set_cursor(mem, list_at(mem, 0), top);
        ui.sim->sound_play(kMenuSound, 0);
        set_cursor(mem, list_at(mem, page), 0);
        return std::uint16_t{0};
    };
    const auto stance = [&] { return group_record_at(*ui.world, s).u16(group_field::kStance); };

    if (pressed(mem, 0x313D3A)) {
        // This binding and the next pick the following command from the current stance. A stance
        // not named in the test takes the last code.
        const std::uint16_t st = stance();
        return with_squad(st == 2 ? 0xD00 : st == 5 ? 0xC00 : 0xB00);
    }
    if (pressed(mem, 0x313D3C)) {
        const std::uint16_t st = stance();
        return with_squad(st == 3 ? 0xC00 : st == 2 ? 0xB00 : 0xD00);
    }
    // Bindings are two bytes apart. The first pressed one decides the result even if its order is
    // refused, in which case the frame gives 0.
    for (std::int32_t n = 0; n < 4; ++n)
        if (pressed(mem, kOneShotBindings + 2 * static_cast<std::uint32_t>(n)))
            return with_squad(use_one_shot_order(ui, n, static_cast<std::uint16_t>(0x200 + n)));
    if (pressed(mem, 0x313D3E)) {
        // Uses the order assigned to the selected squad instead of a fixed one. A missing squad
        // gives -1 and fails the range check, as does a value of 4 or more.
        const std::int32_t n = squad_ai_byte(ui, s, kAssignedOrder);
        return n >= 0 && n < 4 ? with_squad(use_one_shot_order(ui, n, static_cast<std::uint16_t>(0x200 + n)))
                               : 0;
    }
    const std::uint64_t three = order_bit(56) | order_bit(57) | order_bit(58);
    if (pressed(mem, 0x313D66)) {
        change_order_bits(mem, three, true);
        return with_squad(0x300);
    }
    if (pressed(mem, 0x313D68)) {
        change_order_bits(mem, three, false);
        return with_squad(0x400);
    }
    if (pressed(mem, 0x313D6A)) {
        const bool overview = camera_mode_class(ui) == 1;
        // Pairs bit and code as the menu row does: camera class 1 clears the bit and returns
        // 0x500, other classes set it and return 0x501.
        change_order_bits(mem, order_bit(63), !overview);
        return with_squad(overview ? 0x500 : 0x501);
    }
    if (pressed(mem, 0x313D6E)) return with_squad(toggle_squad_order_bit(ui, 0x1301, 0x1300, 56, 57, 58));
    if (pressed(mem, 0x313D70)) return with_squad(toggle_squad_order_bit(ui, 0x1201, 0x1200, 59, 60, 61));
    if (pressed(mem, 0x313D52)) {
        // Flips only this option bit; the others in the word are kept.
        mem.write32(ee_sound::kOptionWord, mem.read32(ee_sound::kOptionWord) ^ kOptionHelpHidden);
        ui.sim->sound_play(kMenuSound, 0);
        return 0;
    }
    // These five bindings give no command here, but they end the search, so shortcuts further down
    // are not tried in the same frame.
    for (std::uint32_t b = 0x313D74; b <= 0x313D7C; b += 2)
        if (pressed(mem, b)) return 0;
    if (pressed(mem, 0x313D7E)) {
        if (s < 0 || s > 2) return 0;
        change_order_bits(mem, order_bit(56 + s), false);
        return with_squad(0x1000);
    }
    // Codes that need no bookkeeping here: no order bit or row changes, the code is just returned
    // with the squad.
    static constexpr std::array<std::pair<std::uint32_t, std::uint16_t>, 9> kDirect = {{{0x313D82, 0xA00},
                                                                                        {0x313D84, 0xB00},
                                                                                        {0x313D86, 0xD00},
                                                                                        {0x313D88, 0xC00},
                                                                                        {0x313D8A, 0xF00},
                                                                                        {0x313D8E, 0x900},
                                                                                        {0x313D90, 0x901},
                                                                                        {0x313D92, 0x902},
                                                                                        {0x313D94, 0x903}}};
    for (const auto& [binding, code] : kDirect)
        if (pressed(mem, binding)) return with_squad(code);
    // One binding for each item slot, using the same 0x600 codes as cycle_squad_item. Binding
    // 0x313D9E is i = 3 and returns 0x603.
    for (std::uint32_t i = 0; i < 10; ++i)
        if (pressed(mem, 0x313D98 + 2 * i)) return with_squad(static_cast<std::uint16_t>(0x600 + i));
    if (pressed(mem, 0x313D5A)) return open_page(1, 0);
    if (pressed(mem, 0x313D80)) {
        open_command_page(ui, 2, 0);
        return 0;
    }
    if (pressed(mem, 0x313D8C)) return open_page(4, 3);
    if (pressed(mem, 0x313D96)) return open_page(3, 2);
    if (pressed(mem, 0x313D40)) return with_squad(cycle_squad_item(ui, true));
    if (pressed(mem, 0x313D42)) return with_squad(cycle_squad_item(ui, false));
    if (pressed(mem, 0x313D50)) ui.sim->sound_play(kMenuSound, 0);
    return 0;
}

// Turns the pad into a cursor move or a last-input value on the list, which the later draw call
// turns into a result. Type 0 takes no input, type 1 only the bound actions, and types 2 and 3
// also accept one raw pad bit as decide.
void command_list_input(UiSystems& ui, std::uint32_t list, std::int32_t type) {
    SimMemory& mem = ui.mem;
    // Cleared before anything else so that a decide or cancel from an earlier frame is not acted
    // on twice.
    mem.write16(list + ui_lists::kLastInput, 0);
    if (type == 0) return;
    const std::int32_t d = cursor_of(mem, list);
    const std::uint16_t pad = mem.read16(kPad0Pressed);
    if ((type == 2 && (pad & 0x2000) != 0) || (type == 3 && (pad & 0x8000) != 0)) {
        // The raw pad bit decides only on the first four rows. Further down the press is still
        // used up, so the bound actions are not checked in that frame.
        if (d < 4) mem.write16(list + ui_lists::kLastInput, ui_lists::kInputDecide);
        return;
    }
    // Tested before decide, so cancel wins when both are pressed together.
    if (pressed(mem, kCancelAction)) {
        mem.write16(list + ui_lists::kLastInput, ui_lists::kInputCancel);
        ui.sim->sound_play(kMenuCancelSound, 0);
        return;
    }
    if (pressed(mem, kDecideAction)) {
        mem.write16(list + ui_lists::kLastInput, ui_lists::kInputDecide);
        return;
    }
    const std::int32_t f = static_cast<std::int8_t>(mem.read8(list + ui_lists::kCount));
    std::int32_t c = d;
    // A fresh press wraps around while a held button stops at the end. In a list of four with the
    // cursor on row 0, pressing up goes to row 3, but repeating up stays on row 0.
    if (any(mem, kUpActions, pressed))
        c = d == 0 ? f - 1 : d - 1;
    else if (any(mem, kDownActions, pressed))
        c = d == f - 1 ? 0 : d + 1;
    else if (any(mem, kUpActions, repeated))
        c = d > 0 ? d - 1 : d;
    else if (any(mem, kDownActions, repeated))
        c = d < f - 1 ? d + 1 : d;
    set_cursor(mem, list, c);
    if (c != d) ui.sim->sound_play(kMenuMoveSound, 0);
}

// Puts a sprite next to the label under the cursor. The position comes from the label sprite
// itself, so the list must be laid out before this call.
void place_command_cursor(UiSystems& ui, std::uint32_t list, std::int32_t sprite, std::int32_t dx,
                          std::int32_t dy) {
    SimMemory& mem = ui.mem;
    const std::uint32_t set = mem.read32(kSpriteSet);
    const auto item =
        static_cast<std::int16_t>(mem.read16(list + 2 * static_cast<std::uint32_t>(cursor_of(mem, list))));
    const std::uint32_t at = mem.read32(set + 28) + kSpriteSize * static_cast<std::uint32_t>(item);
    const std::int32_t x = static_cast<std::int16_t>(mem.read16(at + 20));
    const std::int32_t y = static_cast<std::int16_t>(mem.read16(at + 22));
    // Sprite positions are stored in sixteenths. A y of 1600 with dy -2 gives (1600 - 32) / 16 =
    // 98, from which the screen margin is then taken.
    ui.sprite_move(set, sprite, (x + 16 * dx) / 16 - mem.read16(kScreenMarginX),
                   (y + 16 * dy) / 16 - mem.read16(kScreenMarginY));
    ui.sprite_queue(set, sprite, kPriority);
}

// Draws the list in the flash colour and returns the list's result. Mode 1 greys the rows other
// than the chosen one, so only that row flashes; mode 0 gives all rows and the cursor sprite the
// same colour.
std::int32_t draw_command_list_flash(UiSystems& ui, std::uint32_t list, std::uint8_t r, std::uint8_t g,
                                     std::uint8_t b, std::uint8_t a, std::int32_t mode) {
    SimMemory& mem = ui.mem;
    const std::uint32_t set = mem.read32(kSpriteSet);
    const auto cursor_sprite = static_cast<std::int16_t>(mem.read16(list + ui_lists::kCursorSprite));
    if (cursor_sprite >= 0) {
        if (mode == 0) ui.set_sprite_rgba(set, cursor_sprite, r, g, b, a);
        ui.sprite_queue(set, cursor_sprite, kPriority);
    }
    const std::int32_t scroll = static_cast<std::int16_t>(mem.read16(list + ui_lists::kScroll));
    const std::int32_t visible = static_cast<std::int8_t>(mem.read8(list + ui_lists::kVisible));
    const std::int32_t cursor = cursor_of(mem, list);
    for (std::int32_t row = 0; row < visible; ++row) {
        const auto item =
            static_cast<std::int16_t>(mem.read16(list + 2 * static_cast<std::uint32_t>(scroll + row)));
        // Empty entries have no sprite to colour or queue.
        if (item == -1) continue;
        if (mode == 1 && scroll + row != cursor)
            ui.set_sprite_rgba(set, item, 64, 64, 64, 128);
        else
            ui.set_sprite_rgba(set, item, r, g, b, a);
        ui.sprite_queue(set, item, kPriority);
    }
    return ui.list_result(list);
}

// Gives each label the disabled or enabled palette. It must follow the refresh, which can change
// both labels and disabled words.
void command_label_palettes(UiSystems& ui, std::int32_t p) {
    SimMemory& mem = ui.mem;
    const std::uint32_t set = mem.read32(kSpriteSet);
    for (std::int32_t i = 0; i < 10; ++i) {
        const std::uint32_t row = row_at(page_item_row(mem, p, i));
        const std::int32_t label = static_cast<std::int16_t>(mem.read16(row + kRowLabel));
        // Only labels 15 to 65 have their palette switched; others keep the one they have.
        if (label < 15 || label > 65) continue;
        // Either of the two low bits greys the label, so the values 1, 2 and 3 look alike here
        // even though other code tells them apart.
        const bool disabled = (mem.read32(row + kRowDisabled) & 3u) != 0;
        ui.bank_clut_set(chain_bank(mem, set, label), disabled ? kDisabledClut : kEnabledClut);
    }
}

// Draws one sub-window with frame, rows and cursor, and returns the list's result. p supplies the
// row count and page supplies the list. The open type is used while the menu is open, the closing
// type during a flash.
std::int32_t draw_command_subpage(UiSystems& ui, std::int32_t p, std::int32_t open_type,
                                  std::int32_t closing_type, std::int32_t page, std::int32_t cursor_sprite) {
    SimMemory& mem = ui.mem;
    const std::uint32_t set = mem.read32(kSpriteSet);
    const std::uint32_t list = list_at(mem, page);
    const std::int32_t c = page_count(mem, p);
    // There is one frame sprite per row count: a page with four rows uses sprite 81.
    const std::int32_t frame = c + kFrameSprites;
    // Integer division rounds the half height down: three rows give 63 / 2 = 31, plus 51 and the
    // table's offset.
    const std::int32_t y =
        static_cast<std::int16_t>(mem.read16(kSubWindowY + 2 * static_cast<std::uint32_t>(c))) +
        c * kRowStep / 2 + 51;
    ui.sprite_move(set, frame, 140, y);
    ui.sprite_queue(set, frame, kPriority);
    const std::uint64_t state = mem.read64(kState) & kOpenOrFlash;
    // Input has to be handled before the list is drawn below, because the draw returns the result
    // of this frame's input.
    command_list_input(ui, list, state == kOpen ? open_type : closing_type);
    std::int32_t result = 0;
    if (state == kFlash) {
        const std::uint8_t v =
            mem.read8(kFlashBrightness +
                      static_cast<std::uint32_t>(static_cast<std::int8_t>(mem.read8(kFlashCountdown))));
        result = draw_command_list_flash(ui, list, v, v, v, 128, 1);
        ui.set_sprite_rgba(set, page_count(mem, 1) - 1, v, v, v, 64);
    } else {
        result = ui.list_draw(list, set, 0);
        ui.set_sprite_rgba(set, frame, 128, 128, 128, 128);
    }
    place_command_cursor(ui, list, cursor_sprite, 0, -2);
    return result;
}

std::uint16_t squad_command_menu(UiSystems& ui) {
    SimMemory& mem = ui.mem;
    // Keeps the state from before the write. The rest of the frame branches on this copy, so a
    // shortcut that reopens the menu does not change the branch already taken.
    const std::uint64_t read = mem.read64(kState);
    mem.write64(kState, (read & ~kPanelCleared) | kPanelSlide);
    const std::uint64_t state = read & kOpenOrFlash;
    if (state == 0) {
        // The menu opened here is not drawn until the next frame. The shortcuts still run
        // afterwards, so a binding found in both places also has its shortcut effect.
        command_menu_open_actions(ui);
        return squad_command_shortcuts(ui);
    }
    std::uint16_t result = 0;
    const bool flash = state == kFlash;
    if (!flash) {
        const std::uint16_t r = squad_command_shortcuts(ui);
        result = r != 0 ? r : kMenuOpenResult;
        mem.write8(kFlashCountdown, static_cast<std::uint32_t>(kFlashFrames));
    } else {
        const auto countdown = static_cast<std::int8_t>(mem.read8(kFlashCountdown));
        // The flash ends when the countdown runs out, or early if the selected squad is no longer
        // the one stored at the end of the last drawn frame.
        if (countdown < 1 || selected_squad(mem) != static_cast<std::int16_t>(mem.read8(kMenuSquad))) {
            close_menu(mem);
            return 0;
        }
        mem.write8(kFlashCountdown, static_cast<std::uint32_t>(countdown - 1));
    }

    // Draw.
    const std::uint32_t set = mem.read32(kSpriteSet);
    ui.draw_queue_add(mem.read32(mem.read32(kBackground)), 2, 1, kPriority);
    ui.sprite_set_queue(set, kPriority, 1);
    ui.bank_clut_move(chain_bank(mem, set, kCursorSprite), 1, 15);
    ui.sprite_colours_copy(set, kCursorSprite, kCursorColours);
    refresh_command_pages(ui);
    const std::int32_t top = page_count(mem, 0);
    // The frame sprite of the top page also depends on its row count. Five rows use sprite 4 at y
    // 105 / 2 + 50 = 102.
    ui.sprite_move(set, top - 1, 66, top * kRowStep / 2 + 50);
    ui.sprite_queue(set, top - 1, kPriority);
    // Read after the shortcuts, which may have turned the page or closed nothing but moved it
    // within this frame.
    const auto page = static_cast<std::int16_t>(mem.read16(kPage));
    command_label_palettes(ui, page);
    const auto brightness = [&] {
        return mem.read8(kFlashBrightness +
                         static_cast<std::uint32_t>(static_cast<std::int8_t>(mem.read8(kFlashCountdown))));
    };

    const std::uint32_t list0 = list_at(mem, 0);
    std::int32_t g = 0;
    // Only the page in front takes input. With another page showing, the top list is drawn with
    // its input cleared and its frame at half alpha.
    if (page == 0) {
        command_list_input(ui, list0, flash ? 0 : 2);
        ui.set_sprite_rgba(set, top - 1, 128, 128, 128, 128);
        if (flash) {
            const std::uint8_t v = brightness();
            g = draw_command_list_flash(ui, list0, v, v, v, 128, 1);
        } else {
            g = ui.list_draw(list0, set, 0);
        }
        place_command_cursor(ui, list0, kCursorSprite, 0, -2);
    } else {
        mem.write16(list0 + ui_lists::kLastInput, 0);
        ui.set_sprite_rgba(set, top - 1, 128, 128, 128, 64);
        ui.list_draw(list0, set, 4);
    }

    if (page == 1) {
        command_label_palettes(ui, 1);
        g = draw_command_subpage(ui, 1, 3, 0, 1, kCursorSprite);
    } else if (page >= 5 && page <= 8) {
        // Page 1 stays visible behind these pages, so its palettes, frame and rows are drawn too,
        // again with its input cleared.
        command_label_palettes(ui, 1);
        const std::uint32_t list1 = list_at(mem, 1);
        const std::int32_t c1 = page_count(mem, 1);
        const std::int32_t frame = c1 + kFrameSprites;
        ui.sprite_move(
            set, frame, 140,
            static_cast<std::int16_t>(mem.read16(kSubWindowY + 2 * static_cast<std::uint32_t>(c1))) +
                c1 * kRowStep / 2 + 51);
        ui.sprite_queue(set, frame, kPriority);
        mem.write16(list1 + ui_lists::kLastInput, 0);
        if (flash) {
            const std::uint8_t v = brightness();
            draw_command_list_flash(ui, list1, v, v, v, 128, 1);
            ui.set_sprite_rgba(set, c1 - 1, v, v, v, 64);
        } else {
            ui.list_draw(list1, set, 0);
            ui.set_sprite_rgba(set, frame, 128, 128, 128, 128);
        }
        place_command_cursor(ui, list1, kCursorSprite, 0, -2);
        const std::uint32_t own = list_at(mem, page);
        // Keeps the page beside the row of page 1 it belongs to: cursor row 2 gives y (2 + 3) * 21
        // = 105.
        ui.list_layout(own, set, 275, (cursor_of(mem, list1) + 3) * kRowStep, kRowStep);
        command_list_input(ui, own, flash ? 0 : 1);
        g = ui.list_draw(own, set, 0);
        // A spent one-shot order has nothing left to confirm, so its page is treated as cancelled
        // and gives way to its parent. Page 7 looks at row 13.
        if (mem.read32(row_at(kOneShotRow + page - 5) + kRowDisabled) == 1) g = -1;
    } else if (page == 2 || page == 4) {
        g = draw_command_subpage(ui, page, 3, 0, page, kCursorSprite);
    } else if (page == kItemsPage) {
        const std::int32_t c = page_count(mem, kItemsPage);
        const std::uint32_t list3 = list_at(mem, kItemsPage);
        // Another squad may carry fewer items. After a change of squad, a cursor past the new end
        // is moved to the last item before the list is used.
        if (selected_squad(mem) != static_cast<std::int16_t>(mem.read8(kMenuSquad)) &&
            cursor_of(mem, list3) >= c)
            set_cursor(mem, list3, c - 1);
        g = draw_command_subpage(ui, kItemsPage, 3, 0, kItemsPage, kCursorSprite);
        draw_item_counts(ui, set, c);
        // An emptied item page is left as if cancel had been pressed.
        if (c == 0) g = -1;
    }

    const std::int16_t s = selected_squad(mem);
    // Stored after the item page has compared it, so that check and the flash check in the next
    // frame see the squad of the previous drawn frame.
    mem.write8(kMenuSquad, static_cast<std::uint32_t>(s));
    // A result of -1 goes back one page, and closes the menu on a page whose parent is -1.
    if (g == -1) {
        const auto parent = static_cast<std::int16_t>(mem.read16(page_row(page) + kPageParent));
        if (parent == -1)
            close_menu(mem);
        else
            mem.write16(kPage, static_cast<std::uint16_t>(parent));
        return result;
    }
    // Results 1 to 10 are the chosen position plus one; other values mean nothing was chosen.
    if (g < 1 || g > 10) return result;
    const std::uint32_t row = row_at(page_item_row(mem, page, g - 1));
    // Any non-zero word blocks the choice, whichever bit disabled the row.
    if (mem.read32(row + kRowDisabled) != 0) return result;
    // Type 1 rows are commands: the flash starts, the code takes effect at once, and it is
    // returned with the squad in bits 14 and 15. Other rows open a page.
    if (static_cast<std::int16_t>(mem.read16(row + kRowType)) == 1) {
        set_command_menu_state(ui, kFlash);
        const std::uint16_t code = mem.read16(row + kRowCode);
        apply_code(ui, code);
        return static_cast<std::uint16_t>(code | (s & 3) << 14);
    }
    // Done before the page number changes, so the new page is first drawn with its cursor already
    // in place.
    command_submenu_cursors(ui);
    mem.write16(kPage, mem.read16(row + kRowOpens));
    ui.sim->sound_play(kMenuSound, 0);
    return result;
}

}  // namespace mr
