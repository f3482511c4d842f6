/*
 * Drives the front end's menu lists through a boot image: a test writes a 148-byte list record and
 * the button words into EE memory, calls a list method, then reads back the record, the draw queue
 * and the sound requests. The table of cases runs one input step each, while the later tests cover
 * slot writing, allocation, layout and drawing with a set of twelve sprites. A record starts with
 * 64 halfword slots, and its input, position, scroll, count and cursor fields follow from offset
 * 128. Counts have to be set first, because with no visible rows a layout or a fill does nothing.
 */
#include "game/frontend/front_end.hpp"
#include "game/frontend/menu_lists.hpp"
#include "game/frontend/sprites.hpp"

#include "tests/support/front_end_machine.hpp"
#include "tests/support/texture_bank_builder.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using mr::BootImage;
using mr::FrontEnd;
using mr::test::FrontEndData;
using mr::test::FrontEndGame;

// Fixed EE addresses, 64 KiB apart, so that the list record, the texture chain and the sprite set
// can be written without overlapping.
constexpr std::uint32_t kList = 0x00600000;
constexpr std::uint32_t kChain = 0x00610000;
constexpr std::uint32_t kSet = 0x00620000;
// Halfwords the input steps read: buttons newly pressed this frame, and buttons that repeat while
// held. Tests write them directly in place of a controller.
constexpr std::uint32_t kPressed = 0x26630A, kRepeat = 0x266310;
// Both halfwords use these bits. The list does not keep the raw button of a move: left and L1 are
// recorded as 0x1000, the bit of up, and right and L2 as 0x4000, the bit of down.
constexpr std::uint16_t kUp = 0x1000, kDown = 0x4000, kLeft = 0x8000, kRight = 0x2000, kCross = 0x0040,
                        kTriangle = 0x10, kStart = 0x800, kL1 = 0x4, kL2 = 0x1;

// The cursor byte is sign-extended because one case starts at row -1, which is stored as 0xFF.
std::int32_t cursor(const BootImage& b) { return static_cast<std::int8_t>(b.read8(kList + 146)); }
// Signed as well: the case that starts at row -1 ends with a scroll of -1.
std::int16_t scroll(const BootImage& b) { return static_cast<std::int16_t>(b.read16(kList + 140)); }
// Slots are signed halfwords, so an empty slot reads as -1 and not as 0xFFFF.
std::int16_t slot(const BootImage& b, std::uint32_t i) {
    return static_cast<std::int16_t>(b.read16(kList + 2 * i));
}

// Returns the requested sound ids in the order they were made. A request of a kind other than 0
// fails the running test but is still collected, so the later comparison shows the whole list.
std::vector<std::uint32_t> sounds(const mr::Game& g) {
    std::vector<std::uint32_t> ids;
    for (const mr::SoundRequest& r : g.sound_requests()) {
        EXPECT_EQ(r.kind, 0);
        ids.push_back(r.id);
    }
    return ids;
}

// The steps share the list record but differ at the edges. Up pressed at row 0 in mode 2 sounds in
// the vertical step and is silent in the paged one, and in the lr step down decides instead of
// moving.
enum class Input { vertical, lr, paged, scroll };

// One input step: the state before it, the buttons, and what the step must leave behind. The
// fields are filled by position in the table below, so a new field in the middle would shift the
// values after it.
struct ListCase {
    const char* what;
    Input step;
    // Mode 0 ignores input; the others choose what happens at the ends. In the vertical step, up
    // at row 0 wraps in modes 1 and 4 and gives -10 in modes 2 and 3, while down at the last row
    // wraps in mode 3 and gives -11 in mode 4.
    std::int32_t mode;
    // The cursor counts from the first item and not from the first visible row: cursor 11 with
    // scroll 7 stands on visible row 4.
    std::int32_t items, visible, cursor, scroll;
    // A press is handled before a held button, so a case with both set expects the effect of the
    // press.
    std::uint16_t pressed, repeat;
    // Expected
    std::int32_t result;  // of the step (the scroll step has none: 0)
    // At an edge that does not wrap, the cursor is expected unchanged, even where the step reports
    // -10 or -11.
    std::int32_t cursor_after, scroll_after;
    // The direction is recorded even where the cursor cannot move, as with up held at row 0 in
    // mode 2. A step that takes nothing leaves 0.
    std::uint16_t last_input;
    std::int32_t list_result;
    // Sound 93 goes with a cursor move and 87 with a decide. Some edge presses also sound 93
    // although the cursor stays.
    std::vector<std::uint32_t> sounds;
    // Passed to the vertical step alone; the other steps have no such parameter. It silences the
    // decide but not the decision: the case that clears it still expects a result of 5.
    bool decide_sound = true;
};

// Cases are named by their text, not by their bytes, so test names stay the same from run to run.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.what; }

// Carries no state of its own; each case builds a fresh machine in the test body, so no list or
// button state passes from one case to the next.
class ListInput : public ::testing::TestWithParam<ListCase> {};

// Sets up the list, pokes in the starting state and the buttons, runs exactly one step and
// compares the return value, the record and the sounds.
TEST_P(ListInput, EdgeCases) {
    const ListCase& c = GetParam();
    SCOPED_TRACE(c.what);
    // Effects on, and more effects than the list sounds' numbers.
    FrontEndGame g{FrontEndData().sound_words(1, 1, 1, 100)};
    // A reference into the game's own memory: what the test writes here is what the front end
    // reads, and the other way round.
    BootImage& b = g.boot();
    const FrontEnd fe = g.fe();
    mr::menu_list_init(b, kList);
    // The counts come before the step because wrapping and scrolling depend on them: going up from
    // row 0 of 12 items lands on row 11.
    fe.list_set_counts(kList, c.items, c.visible);
    // Written straight into the record, since list_set_cursor refuses rows at or past the visible
    // count and would not take cursor 11 with 5 visible rows. The casts let negative values
    // through as their low bits.
    b.write8(kList + 146, static_cast<std::uint32_t>(c.cursor));
    b.write16(kList + 140, static_cast<std::uint32_t>(c.scroll));
    b.write16(kList + 128, 0x40);  // a decide of the frame before must not count
    b.write16(kPressed, c.pressed);
    b.write16(kRepeat, c.repeat);
    // Stays 0 for the scroll step, which returns nothing, so the comparison below fits all four
    // steps.
    std::int32_t result = 0;
    switch (c.step) {
        case Input::vertical:
            result = fe.list_input(kList, c.mode, c.decide_sound);
            break;
        case Input::lr:
            result = fe.list_input_lr(kList, c.mode);
            break;
        case Input::paged:
            result = fe.list_input_paged(kList, c.mode);
            break;
        case Input::scroll:
            fe.list_input_scroll(kList, c.mode);
            break;
    }
    // Codes -10 and -11 report a press beyond the first and the last row. For a held button the
    // vertical and lr steps use -13 and -14 instead, while the paged step keeps -10 and -11.
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(cursor(b), c.cursor_after);
    // The window moves just far enough to hold the cursor. With 5 visible rows, cursor 11 gives
    // scroll 11 - 5 + 1 = 7 and cursor 5 gives 1; a cursor above the window becomes the scroll
    // itself, so moving up from cursor 1 with scroll 1 ends in 0 and 0.
    EXPECT_EQ(scroll(b), c.scroll_after);
    EXPECT_EQ(b.read16(kList + 128), c.last_input);
    // Derived from the recorded input: 0x40 gives the cursor plus 1, 0x10 gives -1, 0x800 gives
    // -2, and moves give 0. The added 1 keeps a decide on row 0 apart from no decision.
    EXPECT_EQ(fe.list_result(kList), c.list_result);
    EXPECT_EQ(sounds(*g.game), c.sounds);
}

using V = std::vector<std::uint32_t>;
// The names state the expected outcome, prefixed by the step unless it is the vertical one. Take
// the paged case of a press against a held button: 5 items, cursor 2, up pressed and down held.
// The press wins, so the cursor goes to 1, 0x1000 is recorded and 93 sounds once. Cancel and start
// likewise win over a direction pressed with them, so the cursor stays at 2 there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListInput,
    ::testing::Values(
        ListCase{"mode 0 takes nothing", Input::vertical, 0, 5, 5, 2, 0, kCross | kUp, kDown, 0, 2, 0, 0, 0,
                 V{}},
        ListCase{"decide on an empty list gives 1", Input::vertical, 1, 0, 0, 0, 0, kCross, 0, 0, 0, 0, 0x40,
                 1, V{87}},
        ListCase{"decide at cursor 4 gives 5, silent without the flag", Input::vertical, 1, 6, 6, 4, 0,
                 kCross, 0, 0, 4, 0, 0x40, 5, V{}, false},
        ListCase{"cancel", Input::vertical, 1, 6, 6, 4, 0, kTriangle, 0, 0, 4, 0, 0x10, -1, V{}},
        ListCase{"start", Input::vertical, 2, 6, 6, 4, 0, kStart | kUp, 0, 0, 4, 0, 0x800, -2, V{}},
        ListCase{"mode 1 up at 0 wraps", Input::vertical, 1, 5, 5, 0, 0, kUp, 0, 0, 4, 0, 0x1000, 0, V{93}},
        ListCase{"mode 2 up at 0: -10 with the sound", Input::vertical, 2, 5, 5, 0, 0, kUp, 0, -10, 0, 0,
                 0x1000, 0, V{93}},
        ListCase{"mode 3 up at 0: -10 with the sound", Input::vertical, 3, 5, 5, 0, 0, kUp, 0, -10, 0, 0,
                 0x1000, 0, V{93}},
        ListCase{"mode 4 up at 0 wraps", Input::vertical, 4, 5, 5, 0, 0, kUp, 0, 0, 4, 0, 0x1000, 0, V{93}},
        ListCase{"up on an empty list: -10, silent", Input::vertical, 1, 0, 0, 0, 0, kUp, 0, -10, 0, 0, 0, 0,
                 V{}},
        ListCase{"mode 3 down at the last wraps", Input::vertical, 3, 5, 5, 4, 0, kDown, 0, 0, 0, 0, 0x4000,
                 0, V{93}},
        ListCase{"mode 4 down at the last: -11", Input::vertical, 4, 5, 5, 4, 0, kDown, 0, -11, 4, 0, 0x4000,
                 0, V{93}},
        ListCase{"down moves", Input::vertical, 2, 5, 5, 1, 0, kDown, 0, 0, 2, 0, 0x4000, 0, V{93}},
        ListCase{"held up at 0 in mode 2: -13, silent", Input::vertical, 2, 5, 5, 0, 0, 0, kUp, -13, 0, 0,
                 0x1000, 0, V{}},
        ListCase{"held up at 0 in mode 1: nothing", Input::vertical, 1, 5, 5, 0, 0, 0, kUp | kDown, 0, 0, 0,
                 0, 0, V{}},
        ListCase{"held down at the last in mode 4: -14", Input::vertical, 4, 5, 5, 4, 0, 0, kDown, -14, 4, 0,
                 0x4000, 0, V{}},
        ListCase{"held down moves", Input::vertical, 1, 5, 5, 2, 0, 0, kDown, 0, 3, 0, 0x4000, 0, V{93}},
        ListCase{"lr: down decides, silently", Input::lr, 1, 5, 5, 3, 0, kDown, 0, 0, 3, 0, 0x40, 4, V{}},
        ListCase{"lr: right at the last in mode 1 stays", Input::lr, 1, 5, 5, 4, 0, kRight, 0, 0, 4, 0, 0, 0,
                 V{}},
        ListCase{"lr: right at the last in mode 2: -11", Input::lr, 2, 5, 5, 4, 0, kRight, 0, -11, 4, 0,
                 0x4000, 0, V{93}},
        ListCase{"lr: left at 0 in mode 1 wraps", Input::lr, 1, 5, 5, 0, 0, kLeft, 0, 0, 4, 0, 0x1000, 0,
                 V{93}},
        ListCase{"lr: held left at 0 in mode 3: -13", Input::lr, 3, 5, 5, 0, 0, 0, kLeft, -13, 0, 0, 0x1000,
                 0, V{}},
        ListCase{"lr: held right at the last in mode 2: -14", Input::lr, 2, 5, 5, 4, 0, 0, kRight, -14, 4, 0,
                 0x4000, 0, V{}},
        ListCase{"paged: decide always sounds", Input::paged, 2, 5, 5, 1, 0, kCross, 0, 0, 1, 0, 0x40, 2,
                 V{87}},
        ListCase{"paged: up at 0 in mode 2: -10, silent", Input::paged, 2, 5, 5, 0, 0, kUp, 0, -10, 0, 0,
                 0x1000, 0, V{}},
        ListCase{"paged: L1 at 0 in mode 1 wraps and scrolls", Input::paged, 1, 12, 5, 0, 0, kL1, 0, 0, 11, 7,
                 0x1000, 0, V{93}},
        ListCase{"paged: L2 at the last in mode 1: cursor and scroll 0", Input::paged, 1, 12, 5, 11, 7, kL2,
                 0, 0, 0, 0, 0x4000, 0, V{93}},
        ListCase{"paged: down at the last in mode 3: -11", Input::paged, 3, 12, 5, 11, 7, kDown, 0, -11, 11,
                 7, 0x4000, 0, V{}},
        ListCase{"paged: held L1 at 0 in mode 3: -10", Input::paged, 3, 12, 5, 0, 0, 0, kL1, -10, 0, 0,
                 0x1000, 0, V{}},
        ListCase{"paged: held down at the last in mode 4: -11", Input::paged, 4, 12, 5, 11, 7, 0, kDown, -11,
                 11, 7, 0x4000, 0, V{}},
        ListCase{"paged: held down scrolls", Input::paged, 2, 12, 5, 4, 0, 0, kL2, 0, 5, 1, 0x4000, 0, V{93}},
        // Each step of the paged input at the rows next to the edges, where TEAM SETUP's pilot lists
        // move their focus: a press moves from row 1 to row 0 and from row 0 to row 1.
        ListCase{"paged: up at row 1 moves to row 0", Input::paged, 2, 5, 5, 1, 0, kUp, 0, 0, 0, 0, 0x1000, 0,
                 V{93}},
        ListCase{"paged: L1 at row 1 of a scrolled list: cursor and scroll 0", Input::paged, 1, 12, 5, 1, 1,
                 kL1, 0, 0, 0, 0, 0x1000, 0, V{93}},
        ListCase{"paged: up at row 2 moves to row 1", Input::paged, 3, 5, 5, 2, 0, kUp, 0, 0, 1, 0, 0x1000, 0,
                 V{93}},
        ListCase{"paged: up at row 0 in mode 3: -10, silent", Input::paged, 3, 5, 5, 0, 0, kUp, 0, -10, 0, 0,
                 0x1000, 0, V{}},
        ListCase{"paged: L1 at row 0 in mode 4: -10, silent", Input::paged, 4, 5, 5, 0, 0, kL1, 0, -10, 0, 0,
                 0x1000, 0, V{}},
        ListCase{"paged: up below row 0 does nothing", Input::paged, 1, 5, 5, -1, 0, kUp, 0, 0, -1, -1,
                 0x1000, 0, V{}},
        ListCase{"paged: down at row 0 moves to row 1", Input::paged, 2, 5, 5, 0, 0, kDown, 0, 0, 1, 0,
                 0x4000, 0, V{93}},
        ListCase{"paged: L2 at the next to last row moves to the last", Input::paged, 2, 5, 5, 3, 0, kL2, 0,
                 0, 4, 0, 0x4000, 0, V{93}},
        ListCase{"paged: down at the last in mode 2: -11, silent", Input::paged, 2, 5, 5, 4, 0, kDown, 0, -11,
                 4, 0, 0x4000, 0, V{}},
        ListCase{"paged: down past the items does nothing", Input::paged, 2, 5, 5, 6, 0, kDown, 0, 0, 6, 2,
                 0x4000, 0, V{}},
        ListCase{"paged: held up at row 1 moves to row 0", Input::paged, 1, 12, 5, 1, 1, 0, kUp, 0, 0, 0,
                 0x1000, 0, V{93}},
        ListCase{"paged: held L1 at row 0 in mode 2: -10", Input::paged, 2, 5, 5, 0, 0, 0, kL1, -10, 0, 0,
                 0x1000, 0, V{}},
        ListCase{"paged: held up at row 0 in mode 1 does not wrap", Input::paged, 1, 5, 5, 0, 0, 0, kUp, 0, 0,
                 0, 0x1000, 0, V{}},
        ListCase{"paged: held up at row 0 in mode 4: nothing", Input::paged, 4, 5, 5, 0, 0, 0, kUp, 0, 0, 0,
                 0x1000, 0, V{}},
        ListCase{"paged: held down at the last in mode 2: -11", Input::paged, 2, 5, 5, 4, 0, 0, kDown, -11, 4,
                 0, 0x4000, 0, V{}},
        ListCase{"paged: held L2 at the last in mode 1 does not wrap", Input::paged, 1, 12, 5, 11, 7, 0, kL2,
                 0, 11, 7, 0x4000, 0, V{}},
        ListCase{"paged: held down at the last in mode 3: nothing", Input::paged, 3, 5, 5, 4, 0, 0, kDown, 0,
                 4, 0, 0x4000, 0, V{}},
        ListCase{"paged: a press goes before a held button", Input::paged, 2, 5, 5, 2, 0, kUp, kDown, 0, 1, 0,
                 0x1000, 0, V{93}},
        ListCase{"paged: cancel", Input::paged, 2, 5, 5, 2, 0, kTriangle | kUp, 0, 0, 2, 0, 0x10, -1, V{}},
        ListCase{"paged: start", Input::paged, 2, 5, 5, 2, 0, kStart | kDown, 0, 0, 2, 0, 0x800, -2, V{}},
        ListCase{"paged: mode 0 takes nothing", Input::paged, 0, 5, 5, 1, 0, kUp, kUp, 0, 1, 0, 0, 0, V{}},
        ListCase{"scroll: 4 to 5 scrolls by one", Input::scroll, 1, 12, 5, 4, 0, kDown, 0, 0, 5, 1, 0x4000, 0,
                 V{93}},
        ListCase{"scroll: up from 0 wraps to 11, scroll 7", Input::scroll, 1, 12, 5, 0, 0, kUp, 0, 0, 11, 7,
                 0x1000, 0, V{93}},
        ListCase{"scroll: down at the last wraps to 0, scroll 0", Input::scroll, 1, 12, 5, 11, 7, kDown, 0, 0,
                 0, 0, 0x4000, 0, V{93}},
        ListCase{"scroll: held up at 0 stays", Input::scroll, 1, 12, 5, 0, 0, 0, kUp, 0, 0, 0, 0x1000, 0,
                 V{}},
        ListCase{"scroll: decide", Input::scroll, 1, 12, 5, 3, 0, kCross, 0, 0, 3, 0, 0x40, 4, V{87}},
        ListCase{"scroll: other modes only follow the cursor", Input::scroll, 2, 12, 5, 9, 0, kDown, 0, 0, 9,
                 5, 0, 0, V{}},
        ListCase{"scroll: mode 0 does not follow", Input::scroll, 0, 12, 5, 9, 0, kDown, 0, 0, 9, 0, 0, 0,
                 V{}}));

// Fixture with a list at kList and a set of twelve sprites at kSet. Each sprite comes from its own
// 8 x 8 bank, 256 bytes at four bytes a texel, so sprite numbers 0 to 11 can serve as list items.
struct Lists {
    FrontEndGame g;
    Lists() {
        std::vector<mr::test::TibRecord> banks(12);
        for (auto& r : banks) {
            r.psm = 0;
            r.image = mr::test::tib_transfer(1, 0, 8, 8, 256);
        }
        // The chain must be in memory before the set is made, because the sprites are built from
        // the banks found there.
        mr::test::put_bytes(g.boot(), kChain, mr::test::build_texture_bank(banks));
        mr::sprite_set_from_chain(g.boot(), kSet, kChain);
        mr::menu_list_init(g.boot(), kList);
    }
    // Const, yet it hands out writable memory: the boot image belongs to the game and is not a
    // member of this struct.
    BootImage& b() const { return g.boot(); }
    FrontEnd fe() const { return g.fe(); }
    // Looked up on each call through the set, so the tests need not know where the heap placed the
    // sprite array.
    std::uint32_t sprite(std::int32_t n) const { return mr::sprite_address(b(), kSet, n); }
    // Packs two bytes of a sprite's colour into one value for comparing: the first colour byte in
    // the low half and alpha in the high half. So 0x4080 means full grey at half alpha, and 0x8040
    // half grey at full alpha.
    std::uint32_t grey_alpha(std::int32_t n) const {
        return b().read8(sprite(n) + 52) | b().read8(sprite(n) + 55) << 8;
    }
};

// Fills the record with a pattern first, so that any byte a writer touches shows up as a change
// from 0x55.
TEST(MenuList, SlotWritersStayInsideTheRecord) {
    Lists l;
    BootImage& b = l.b();
    b.ee().fill(kList, 148, 0x55);
    // Three values fill slots 0 to 2, and slots 3 to 9 are then set to -1. A short list thus
    // clears the first ten slots, but not the ones from 10 on.
    l.fe().list_set_items(kList, {7, 8, 0x10009});
    EXPECT_EQ(slot(b, 0), 7);
    EXPECT_EQ(slot(b, 2), 9);  // the low 16 bits
    for (std::uint32_t i = 3; i < 10; ++i) EXPECT_EQ(slot(b, i), -1) << i;
    for (std::uint32_t i = 10; i < 64; ++i) EXPECT_EQ(b.read16(kList + 2 * i), 0x5555) << i;

    // More than ten values are written as they are; ten is the least number of slots touched, not
    // a limit.
    std::vector<std::int32_t> twelve(12);
    for (std::int32_t i = 0; i < 12; ++i) twelve[i] = 100 + i;
    l.fe().list_set_items(kList, twelve);
    for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(slot(b, i), 100 + static_cast<int>(i));

    // More values than slots: slot 63 is the last written, the fields after the slots stay.
    std::vector<std::int32_t> seventy(70, 3);
    l.fe().list_set_items(kList, seventy);
    EXPECT_EQ(slot(b, 63), 3);
    // Offset 128 is where a 65th value would land, in the recorded input, so these twenty bytes
    // prove that the write stops in time.
    for (std::uint32_t at = 128; at < 148; ++at) EXPECT_EQ(b.read8(kList + at), 0x55) << at;

    // list_fill_items with an item count above 64.
    std::vector<std::uint8_t> source(2 * 100);
    // Each byte is its own index modulo 128. Slot 63 is read from bytes 126 and 127, which hold
    // 0x7E and 0x7F and form 0x7F7E in little-endian order.
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i & 0x7F);
    mr::test::put_bytes(b, 0x640000, source);
    // The pattern is restored because the earlier writes changed all the slots; without it the
    // fill that should do nothing could not be told from one that ran.
    b.ee().fill(kList, 148, 0x55);
    l.fe().list_set_counts(kList, 100, 0);
    l.fe().list_fill_items(kList, 0x640000);  // no visible rows: nothing
    EXPECT_EQ(b.read16(kList), 0x5555);
    l.fe().list_set_counts(kList, 100, 5);
    l.fe().list_fill_items(kList, 0x640000);
    EXPECT_EQ(b.read16(kList + 2 * 63), 0x7F7E);
    EXPECT_EQ(b.read16(kList + 128), 0x5555);
    // The item count keeps its 100; just the copying stops at 64 slots.
    EXPECT_EQ(b.read8(kList + 144), 100);
}

// Covers a block of several lists from the heap, then the rules for moving and resetting the
// cursor.
TEST(MenuList, AllocInitAndCursor) {
    Lists l;
    BootImage& b = l.b();
    // The three records lie one after another in a single block, 148 bytes apart, and the call
    // returns the address of the first.
    const std::uint32_t lists = mr::menu_lists_alloc(b, 3);
    EXPECT_EQ(mr::test::heap_tag(b, lists), 216);
    for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t list = lists + 148 * k;
        EXPECT_EQ(b.read8(list + 147), 3);
        // A value of -1 here means the list has no cursor sprite, and list_draw then queues the
        // rows alone.
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(list + 130)), -1);
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(list + 2 * 63)), -1);
        EXPECT_EQ(b.read8(list + 144), 0);
    }
    l.fe().list_set_counts(kList, 8, 3);
    l.fe().list_set_cursor(kList, 2);
    EXPECT_EQ(l.fe().list_cursor(kList), 2u);
    l.fe().list_set_cursor(kList, 5);  // below the item count, not below the visible rows
    EXPECT_EQ(l.fe().list_cursor(kList), 2u);
    // Resetting clears the visible count along with the cursor, so the counts must be set again
    // before the list can be laid out.
    l.fe().list_reset(kList);
    EXPECT_EQ(l.fe().list_cursor(kList), 0u);
    EXPECT_EQ(b.read8(kList + 145), 0);
}

// Placing adds the screen's x margin to both axes of a sprite's stored position; the cursor marker
// takes its item's stored position less the x margin and the y margin, and placing adds the x
// margin to both again.
TEST(MenuList, LayoutAndCursorSprite) {
    // The second case uses different x and y margins, so taking the wrong one changes a number.
    // Row 2 lands at 40 + 2 x 20 + 16 = 96, and the marker's y is 96 - 8 + 5 + 16 = 109.
    struct Case {
        std::uint32_t mx, my;                // the margin words
        std::int32_t item_x, item_y, row_2;  // where the items land, in pixels as stored
        std::int32_t cursor_x, cursor_y;     // the marker beside row 2
        std::int32_t sprite_x;               // the list's cursor sprite at x 7
    };
    for (const Case c : {Case{0, 0, 30, 40, 80, 27, 85, 7}, Case{16, 8, 46, 56, 96, 43, 109, 23}}) {
        SCOPED_TRACE(c.mx);
        // Built anew for each case, so that the draw queue is empty and the list has no visible
        // rows at the start.
        Lists l;
        BootImage& b = l.b();
        const FrontEnd fe = l.fe();
        b.write32(mr::kScreenMarginX, c.mx);
        b.write32(mr::kScreenMarginY, c.my);
        // The empty slot in the middle takes up a row all the same: item 6 stands two row steps
        // below item 4.
        fe.list_set_items(kList, {4, -1, 6});
        fe.list_layout(kList, kSet, 30, 40, 20);  // no visible rows: nothing
        EXPECT_EQ(b.read16(kList + 132), 0);
        fe.list_set_counts(kList, 3, 3);
        fe.list_layout(kList, kSet, 30, 40, 20);
        EXPECT_EQ(b.read16(kList + 136), 20);
        // Positions are stored in sixteenths of a pixel, hence the factor 16 here and below.
        EXPECT_EQ(b.read16(l.sprite(4) + 20), c.item_x * 16);
        EXPECT_EQ(b.read16(l.sprite(4) + 22), c.item_y * 16);
        EXPECT_EQ(b.read16(l.sprite(6) + 22), c.row_2 * 16);

        fe.list_set_cursor(kList, 2);
        // The marker is sprite 9, set off by -3 and 5 from the item under the cursor, so the
        // cursor has to be on row 2 before this call. It is queued by the same call.
        fe.list_place_cursor(kList, kSet, kSet, 9, -3, 5);
        EXPECT_EQ(b.read16(l.sprite(9) + 20), c.cursor_x * 16);
        EXPECT_EQ(b.read16(l.sprite(9) + 22), c.cursor_y * 16);
        const auto queued = mr::DrawQueue::read_layer(b, 1);
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].address, l.sprite(9));

        // Unlike the marker above, this sprite's number is kept in the record, and list_draw
        // queues it later.
        fe.list_set_cursor_sprite(kList, kSet, 10, 7, 8);
        EXPECT_EQ(b.read16(kList + 130), 10);
        EXPECT_EQ(b.read16(l.sprite(10) + 20), c.sprite_x * 16);
    }
}

// Uses one list state for all modes: items 3 to 9 are visible, and cursor 5 stands on visible row
// 2. Modes that treat the cursor as a visible row therefore light a different row from those that
// subtract the scroll.
TEST(MenuList, DrawHighlightsByMode) {
    Lists l;
    BootImage& b = l.b();
    const FrontEnd fe = l.fe();
    std::vector<std::int32_t> items(12);
    // Item n is sprite n, so visible row r shows sprite 3 + r once the scroll is 3.
    for (std::int32_t i = 0; i < 12; ++i) items[i] = i;
    fe.list_set_items(kList, items);
    fe.list_set_counts(kList, 12, 7);
    b.write16(kList + 140, 3);
    b.write8(kList + 146, 5);
    fe.list_layout(kList, kSet, 0, 0, 10);

    // Mode 0: the cursor's visible row (5 - 3 = 2) bright, the others dim.
    EXPECT_EQ(fe.list_draw(kList, kSet, 0), 0);
    for (std::int32_t r = 0; r < 7; ++r) EXPECT_EQ(l.grey_alpha(3 + r), r == 2 ? 0x8080u : 0x8040u) << r;
    auto queued = mr::DrawQueue::read_layer(b, 1);
    ASSERT_EQ(queued.size(), 7u);
    EXPECT_EQ(queued[0].address, l.sprite(3));
    EXPECT_EQ(queued[0].priority, 0x8000);
    // Rows are moved to their places when the list scrolls.
    EXPECT_EQ(b.read16(l.sprite(4) + 22), 10u * 16);

    // Mode 5: row 5 itself bright, alpha as grey.
    fe.list_draw(kList, kSet, 5);
    for (std::int32_t r = 0; r < 7; ++r) EXPECT_EQ(l.grey_alpha(3 + r), r == 5 ? 0x8080u : 0x4040u) << r;

    // Rows 5 and 1 are compared, given as alpha and grey in the form grey_alpha returns. In mode
    // 6, for example, the cursor row has full alpha and the other row half, both at full grey.
    const struct {
        std::int32_t mode;
        std::uint32_t cursor_row, other_row;
    } table[] = {{1, 0x8080, 0x8080},
                 {3, 0x8040, 0x8040},
                 {4, 0x4080, 0x4040},
                 {6, 0x8080, 0x4080},
                 {7, 0x8040, 0x8040}};
    for (const auto& t : table) {
        fe.list_draw(kList, kSet, t.mode);
        EXPECT_EQ(l.grey_alpha(3 + 5), t.cursor_row) << t.mode;
        EXPECT_EQ(l.grey_alpha(3 + 1), t.other_row) << t.mode;
    }
    // The queue is not cleared between modes, so its last entry belongs to the last mode drawn.
    EXPECT_EQ(mr::DrawQueue::read_layer(b, 1).back().priority, 0x80C8);  // mode 7

    // Mode 2 draws nothing and still reports.
    fe.draw_queue_clear();
    b.write16(kList + 128, 0x10);
    // Sprite 11 is outside the visible items 3 to 9, so its colour cannot be overwritten by a row.
    b.write16(kList + 130, 11);
    EXPECT_EQ(fe.list_draw(kList, kSet, 2), -1);
    EXPECT_TRUE(mr::DrawQueue::read_layer(b, 1).empty());
    // The cursor sprite goes first, at half alpha in modes 4 and 5.
    fe.list_draw(kList, kSet, 4);
    queued = mr::DrawQueue::read_layer(b, 1);
    // One cursor sprite and seven rows.
    ASSERT_EQ(queued.size(), 8u);
    EXPECT_EQ(queued[0].address, l.sprite(11));
    EXPECT_EQ(l.grey_alpha(11), 0x4080u);
}

}  // namespace
