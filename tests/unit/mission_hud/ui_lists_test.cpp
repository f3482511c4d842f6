// Menu lists over both memories, each through its own memory's entry points, with the sounds seen
// as the sound requests of the Game or the Simulation.
#include "game/frontend/ui_lists.hpp"
#include "tests/unit/mission_hud/ui_rigs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mr {
namespace {

using test::kUiScratch;
using test::UiPuts;

// The tests poke the list by byte offset: 64 halfword item slots fill bytes 0 to 127, then come
// the taken button bits at 128, the cursor mark's sprite at 130, x, y and row step at 132, 134 and
// 136, the scroll at 140, and the count, visible rows and cursor as bytes at 144, 145 and 146.
constexpr std::uint32_t kList = kUiScratch + 0x100;
constexpr std::uint32_t kMenuSet = kUiScratch + 0x300;
constexpr std::uint32_t kItems = kUiScratch + 0x400;  // eight sprites

// A list of `count` items (sprites 0..count-1), sound effects on, the set in mode 0.
UiPuts list_of(std::int32_t count, std::int32_t visible, std::int32_t cursor) {
    UiPuts p;
    p.sprite_set(kMenuSet, kUiScratch + 0x380, 0, 0, kItems, 0, 8)
        .put32(ee_sound::kEffectsEnable, 1).put32(ee_sound::kEffectTable, 200)
        .put8(kList + 144, static_cast<std::uint8_t>(count)).put8(kList + 145, static_cast<std::uint8_t>(visible))
        .put8(kList + 146, static_cast<std::uint8_t>(cursor)).put16(kList + 130, 0xFFFF).put16(kList + 140, 0);
    // Slot i holds sprite i up to the count, and every later slot gets 0xFFFF, the empty value, so
    // with a count of 3 slots 3 to 63 are empty.
    for (std::uint32_t i = 0; i < 64; ++i) p.put16(kList + 2 * i, i < static_cast<std::uint32_t>(count) ? i : 0xFFFF);
    return p;
}

// Each wrapper hides which memory a typed test runs on. The branch is chosen with if constexpr, so
// the call for the other rig is never instantiated and need not exist on this one.
template <class Rig>
struct Lists : ::testing::Test {
    static std::int32_t input(Rig& r, std::int32_t mode, bool decide_sound) {
        if constexpr (std::is_same_v<Rig, test::FrontUiRig>) return r.fe().list_input(kList, mode, decide_sound);
        else return r.ui().list_input(kList, mode, decide_sound ? 1 : 0);
    }
    static std::int32_t draw(Rig& r, std::int32_t mode) {
        if constexpr (std::is_same_v<Rig, test::FrontUiRig>) return r.fe().list_draw(kList, kMenuSet, mode);
        else return r.ui().list_draw(kList, kMenuSet, mode);
    }
    static void set_items(Rig& r, std::vector<std::int32_t> items) {
        if constexpr (std::is_same_v<Rig, test::FrontUiRig>) r.fe().list_set_items(kList, items);
        else r.ui().list_set_items(kList, items);
    }
    static void set_cursor(Rig& r, std::int32_t n) {
        if constexpr (std::is_same_v<Rig, test::FrontUiRig>) r.fe().list_set_cursor(kList, n);
        else r.ui().list_set_cursor(kList, n);
    }
    static void layout(Rig& r, std::int32_t x, std::int32_t y, std::int32_t step) {
        if constexpr (std::is_same_v<Rig, test::FrontUiRig>) r.fe().list_layout(kList, kMenuSet, x, y, step);
        else r.ui().list_layout(kList, kMenuSet, x, y, step);
    }
    // The notes of sprites left out: the Game's notes, or the Simulation's counters by text.
    static std::vector<std::string> notes(Rig& r) {
        if constexpr (std::is_same_v<Rig, test::FrontUiRig>) {
            return r.machine.game->notes();
        } else {
            std::vector<std::string> out;
            // Only the texts are kept, so a sprite left out several times still gives one entry
            // here.
            for (const auto& [text, count] : r.sim.by_name_counters()) out.push_back(text);
            return out;
        }
    }
    // Collects the ids of kind 0 requests in the order they were made; requests of other kinds
    // don't count in the comparisons.
    static std::vector<std::uint32_t> effects(Rig& r) {
        std::vector<std::uint32_t> ids;
        for (const SoundRequest& q : r.sounds())
            if (q.kind == 0) ids.push_back(q.id);
        return ids;
    }
};
TYPED_TEST_SUITE(Lists, test::UiRigs, test::UiRigName);

TYPED_TEST(Lists, InputEdges) {
    using pad_button::kCross, pad_button::kTriangle, pad_button::kStart, pad_button::kUp, pad_button::kDown;
    // The pressed and repeat words go into the pad memory. The edge is what the input call
    // returns, and the result is what the later draw call reports. Edges are -10 for up and -11
    // for down on a press, -13 and -14 on a repeat, and 0 when the cursor moved or nothing stopped
    // it.
    struct Case {
        const char* name;
        std::int32_t count, cursor, mode;
        std::uint16_t pressed, repeat;
        bool decide_sound;
        std::int32_t edge, cursor_after;
        std::vector<std::uint32_t> sounds;
        std::int32_t result;
    };
    // A press wraps at both ends in mode 1, only downwards in mode 3 and only upwards in mode 4,
    // while a repeat stops at the ends even in mode 1. A press that stops at an end still sounds
    // 93 unless the list is empty; a repeat that stops is silent. The result is the cursor plus
    // one for a decision, so cursor 2 gives 3 and an empty list gives 1, with -1 for cancel and -2
    // for start. Cross together with down decides without moving.
    const Case cases[] = {
        {"down wraps in mode 1", 3, 2, 1, kDown, 0, false, 0, 0, {93}, 0},
        {"up from the middle", 4, 2, 2, kUp, 0, false, 0, 1, {93}, 0},
        {"down from the middle", 4, 1, 2, kDown, 0, false, 0, 2, {93}, 0},
        {"repeat up moves", 4, 3, 1, 0, kUp, false, 0, 2, {93}, 0},
        {"repeat down reaches the last", 4, 2, 2, 0, kDown, false, 0, 3, {93}, 0},
        {"down stops in mode 2", 3, 2, 2, kDown, 0, false, -11, 2, {93}, 0},
        {"repeat stops in mode 2", 3, 2, 2, 0, kDown, false, -14, 2, {}, 0},
        {"repeat up stops in mode 3", 3, 0, 3, 0, kUp, false, -13, 0, {}, 0},
        {"repeat never wraps", 3, 0, 1, 0, kUp, false, 0, 0, {}, 0},
        {"repeat down moves", 3, 0, 1, 0, kDown, false, 0, 1, {93}, 0},
        {"up stops in mode 3", 3, 0, 3, kUp, 0, false, -10, 0, {93}, 0},
        {"down wraps in mode 3", 3, 2, 3, kDown, 0, false, 0, 0, {93}, 0},
        {"up wraps in mode 4", 3, 0, 4, kUp, 0, false, 0, 2, {93}, 0},
        {"down stops in mode 4", 3, 2, 4, kDown, 0, false, -11, 2, {93}, 0},
        {"empty up", 0, 0, 1, kUp, 0, false, -10, 0, {}, 0},
        {"empty down", 0, 0, 1, kDown, 0, false, -11, 0, {}, 0},
        {"empty decide", 0, 0, 1, kCross, 0, false, 0, 0, {}, 1},
        {"decide with its sound", 3, 2, 1, kCross | kDown, 0, true, 0, 2, {87}, 3},
        {"cancel", 3, 1, 1, kTriangle, 0, true, 0, 1, {}, -1},
        {"start", 3, 1, 1, kStart, 0, true, 0, 1, {}, -2},
        {"mode 0 takes nothing", 3, 1, 0, kCross, 0, true, 0, 1, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case keeps sounds and cursor from carrying over. The button word at
        // 128 starts as a stale 0x40, which would read as a decision, so the cases expecting 0
        // also show that the input call replaces it, even in mode 0.
        TypeParam r{list_of(c.count, c.count, c.cursor).put16(kPadPressed, c.pressed).put16(kPadRepeat, c.repeat)
                        .put16(kList + 128, 0x40)};
        EXPECT_EQ(TestFixture::input(r, c.mode, c.decide_sound), c.edge);
        EXPECT_EQ(static_cast<std::int8_t>(r.mem().read8(kList + 146)), c.cursor_after);
        EXPECT_EQ(TestFixture::effects(r), c.sounds);
        EXPECT_EQ(TestFixture::draw(r, 2), c.result) << "mode 2 only reports";
        EXPECT_EQ(r.mem().read16(kDrawQueueCounts + 2), 0u);
    }
}

TYPED_TEST(Lists, ItemsAndCursor) {
    // Slot 12 and the halfword just behind slot 63 get values of their own, so a write running too
    // far in either direction of the test would show up.
    TypeParam r{list_of(0, 4, 1).put16(kList + 2 * 12, 12).put16(kList + 128, 0xBEEF)};
    TestFixture::set_items(r, {5, 6, 7});
    auto m = r.mem();
    EXPECT_EQ(m.read16(kList + 4), 7u);
    for (std::uint32_t i = 3; i < 10; ++i) EXPECT_EQ(m.read16(kList + 2 * i), 0xFFFFu) << i;
    EXPECT_EQ(m.read16(kList + 2 * 12), 12u) << "slots from 10 on stay";
    // Seventy items are more than the 64 slots hold: the last one kept lands in slot 63, and items
    // 64 to 69 are dropped rather than written over the fields behind the slots.
    TestFixture::set_items(r, std::vector<std::int32_t>(70, 3));
    EXPECT_EQ(m.read16(kList + 2 * 63), 3u);
    EXPECT_EQ(m.read16(kList + 128), 0xBEEFu) << "nothing past slot 63";
    // The row limit is 4, so the accepted cursors end at 3. A refused value leaves the old cursor,
    // 1, in place instead of being clamped.
    TestFixture::set_cursor(r, 4);
    EXPECT_EQ(m.read8(kList + 146), 1u) << "n equal to the visible rows does nothing";
    TestFixture::set_cursor(r, 3);
    EXPECT_EQ(m.read8(kList + 146), 3u);
}

// Scroll and cursor are both 2 so that the two highlight rules pick different rows. Comparing the
// cursor with scroll plus row marks row 0, and comparing it with the row alone marks row 2.
TYPED_TEST(Lists, DrawModesHighlightByRowOrByScroll) {
    struct Case {
        std::int32_t mode;
        std::vector<std::uint32_t> colours;  // the three visible items' colour words
        std::uint32_t cursor_alpha;
        std::uint16_t priority;
    };
    // Modes 0 and 7 highlight by scroll plus row and differ only in the priority. Modes 4, 5 and 6
    // highlight by the row alone. Mode 1 leaves all rows bright and mode 3 all rows dim.
    const Case cases[] = {
        {0, {0x80808080, 0x80404040, 0x80404040}, 128, 0x8000},
        {7, {0x80808080, 0x80404040, 0x80404040}, 128, 0x80C8},
        {1, {0x80808080, 0x80808080, 0x80808080}, 128, 0x8000},
        {3, {0x80404040, 0x80404040, 0x80404040}, 128, 0x8000},
        {4, {0x40404040, 0x40404040, 0x40808080}, 64, 0x8000},
        {5, {0x40404040, 0x40404040, 0x80808080}, 64, 0x8000},
        {6, {0x40808080, 0x40808080, 0x80808080}, 128, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Six items, three rows, scrolled by 2, cursor on item 2; sprite 7 is the cursor.
        TypeParam r{list_of(6, 3, 2).put16(kList + 140, 2).put16(kList + 130, 7).put16(kList + 132, 10)
                        .put16(kList + 134, 20).put16(kList + 136, 30)};
        EXPECT_EQ(TestFixture::draw(r, c.mode), 0);
        auto m = r.mem();
        for (std::uint32_t row = 0; row < 3; ++row) {
            // Row 0 shows slot 2, which holds sprite 2. Positions are stored times 16, so with y
            // 20 and step 30 the rows lie at 320, 800 and 1280; no layout call is made here, the
            // draw itself places them.
            const std::uint32_t sprite = kItems + 56 * (2 + row);
            EXPECT_EQ(m.read32(sprite + 52), c.colours[row]) << "row " << row;
            EXPECT_EQ(m.read16(sprite + 22), (20 + 30 * row) * 16) << "a scrolling list places its rows";
        }
        // Byte 55 is the top byte of the colour word at 52, its alpha.
        EXPECT_EQ(m.read8(kItems + 56 * 7 + 55), c.cursor_alpha);
        // The cursor mark and three rows make four entries. An entry takes 8 bytes, with the
        // sprite's address first and the priority at byte 4, so the first row's sprite is found at
        // byte 8.
        ASSERT_EQ(m.read16(kDrawQueueCounts + 2), 4u);
        EXPECT_EQ(m.read32(test::kUiQueueLists + 0x1000), kItems + 56 * 7) << "the cursor first";
        EXPECT_EQ(m.read16(test::kUiQueueLists + 0x1000 + 4), c.priority);
        EXPECT_EQ(m.read32(test::kUiQueueLists + 0x1000 + 8), kItems + 56 * 2);
    }
}

// A cursor mark that is the set's sprite 0 is drawn (first, with the mode's cursor alpha).
TYPED_TEST(Lists, ACursorMarkOfSpriteZeroIsDrawn) {
    // The items are sprites 1 to 3, so sprite 0 can reach the queue only as the mark. Index 0 must
    // count as a sprite, since only 0xFFFF means no mark.
    TypeParam r{list_of(3, 3, 1).put16(kList + 0, 1).put16(kList + 2, 2).put16(kList + 4, 3).put16(kList + 130, 0)};
    EXPECT_EQ(TestFixture::draw(r, 4), 0);
    auto m = r.mem();
    ASSERT_EQ(m.read16(kDrawQueueCounts + 2), 4u);
    EXPECT_EQ(m.read32(test::kUiQueueLists + 0x1000), kItems) << "sprite 0, the cursor, first";
    EXPECT_EQ(m.read32(kItems + 52), 0x40808080u);
}

TYPED_TEST(Lists, RowsPastTheListAndSpritesPastTheSetAreLeftOut) {
    // A script's choice of three items (sprites 0..2 of a set of four) whose row count byte says
    // 78: rows 64.. would read the list's own fields as items, row 67 its y (50, stored by the
    // layout itself). Those rows are left out: nothing is written past the set's fourth sprite
    // (where sprite 50 would lie lies the heap behind the array).
    UiPuts puts = list_of(3, 78, 0).put32(kMenuSet + 44, 4);
    // The pattern fills the place of sprites 4 to 63, which includes sprite 50, so any write
    // through a bad index changes a word that is checked below.
    for (std::uint32_t a = kItems + 56 * 4; a < kItems + 56 * 64; a += 4) puts.put32(a, 0xA5A5A5A5);
    TypeParam r{puts};
    // The first layout stores y as 50, and the second frame then runs with that value already in
    // the list. The queue isn't emptied in between, which is why six entries are expected.
    for (int frame = 0; frame < 2; ++frame) {
        TestFixture::layout(r, 100, 50, 20);
        EXPECT_EQ(TestFixture::draw(r, 0), 0);
    }
    auto m = r.mem();
    for (std::uint32_t a = kItems + 56 * 4; a < kItems + 56 * 64; a += 4) ASSERT_EQ(m.read32(a), 0xA5A5A5A5u) << std::hex << a;
    EXPECT_EQ(m.read16(kItems + 56 * 2 + 22), (50u + 40) * 16) << "the items are laid out";
    EXPECT_EQ(m.read16(kDrawQueueCounts + 2), 6u) << "the three items in each frame";
    EXPECT_TRUE(TestFixture::notes(r).empty());

    // A list scrolled so that its rows start past slot 63, and an item past the set inside the
    // list: the cursor sprite 6 and the item 5 are left out, the item 1 drawn.
    TypeParam s{list_of(0, 3, 0).put32(kMenuSet + 44, 4).put16(kList + 140, 62).put16(kList + 2 * 62, 5)
                    .put16(kList + 2 * 63, 1).put16(kList + 130, 6)};
    TestFixture::layout(s, 10, 10, 10);
    TestFixture::draw(s, 1);
    auto n = s.mem();
    EXPECT_EQ(n.read16(kDrawQueueCounts + 2), 1u);
    EXPECT_EQ(n.read32(test::kUiQueueLists + 0x1000), kItems + 56 * 1);
    EXPECT_EQ(n.read32(kItems + 56 * 5 + 52), 0u);
    EXPECT_EQ(n.read32(kItems + 56 * 6 + 52), 0u);
    // Each left-out sprite is noted once, though both layout and draw have run. The row behind
    // slot 63 gives no note.
    EXPECT_EQ(TestFixture::notes(s), (std::vector<std::string>{"menu list: sprite 5 left out: the UI data has 4 sprites in its set",
                                                              "menu list: sprite 6 left out: the UI data has 4 sprites in its set"}));
}

TEST(MissionLists, ResetCountsAndLayout) {
    // The cursor starts at 3 and the scroll at 1, so the zeros expected after the reset can't be
    // left over from the setup.
    test::MissionUiRig r{list_of(5, 5, 3).put16(kList + 140, 1).put32(kScreenMarginX, 2)};
    UiSystems ui = r.ui();
    ui.list_layout(kList, kMenuSet, 10, 20, 30);
    // The margin of 2 is added to the position before scaling: x is (10 + 2) * 16 = 192. For row
    // 1, which shows sprite 2, y is (20 + 30 + 2) * 16 = 832.
    EXPECT_EQ(r.mem().read16(kItems + 56 * 1 + 20), 12u * 16) << "row 0 shows slot 1";
    EXPECT_EQ(r.mem().read16(kItems + 56 * 2 + 22), 52u * 16);
    EXPECT_EQ(r.mem().read16(kList + 136), 30u);
    ui.list_set_counts(kList, 9, 4);
    EXPECT_EQ(r.mem().read8(kList + 144), 9u);
    EXPECT_EQ(r.mem().read8(kList + 145), 4u);
    ui.list_reset(kList);
    EXPECT_EQ(r.mem().read16(kList + 2 * 63), 0xFFFFu);
    EXPECT_EQ(r.mem().read16(kList + 130), 0xFFFFu);
    EXPECT_EQ(r.mem().read16(kList + 140), 0u);
    EXPECT_EQ(r.mem().read8(kList + 146), 0u);
    EXPECT_EQ(r.mem().read8(kList + 145), 0u);
    // The reset has set the visible rows to 0, so this layout returns without storing its x of 1.
    ui.list_layout(kList, kMenuSet, 1, 1, 1);
    EXPECT_EQ(r.mem().read16(kList + 132), 0u) << "no visible rows: nothing stored";
    // 0x40 in the button word is a decision, and with the cursor at 0 after the reset the result
    // is 0 + 1. Counting from one keeps a decision on the first row apart from 0, which means
    // nothing was chosen.
    r.mem().write16(kList + 128, 0x40);
    EXPECT_EQ(ui.list_result(kList), 1);
}

}  // namespace
}  // namespace mr
