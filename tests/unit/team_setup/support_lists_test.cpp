// SUPPORT's lists: the supply list (compaction, removal, the way into add mode), the choices (grey
// rows, add and replace, capacity, wrapping and scrolling, tabs), the arrangement's swap, the info
// panel, the icons and the arrangement sprites, and the frames joining a choice to its row.
#include "tests/unit/team_setup/support_rig.hpp"

#include <gtest/gtest.h>

namespace mr::test {
namespace {

using S = SupportObjects;

// Pads a list to the ten slots with 255, the value of an empty slot, so a test names only the
// supplies it expects: ten({5, 3, 70}) is those three and seven times 255. A longer list would be
// cut to ten.
std::vector<std::int32_t> ten(std::initializer_list<std::int32_t> head) {
    std::vector<std::int32_t> out(head);
    out.resize(10, 255);
    return out;
}

// Icon sub-index 1 for ids 1..12 and 20 (types 0..10 then give icon 3 type).
void icon_subs(const SupportRig& r) {
    for (const std::int32_t id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20})
        r.ee().write8(support_ee::kIconIndexLow + 6 * static_cast<std::uint32_t>(id), 1);
}

// Class 0 ids move to the front, class 1/2 ids follow, and both groups keep their order; ids
// outside the classes go. In {5, 70, 40, 3} the 40 is dropped and the 3 passes the 70. A 255
// between supplies is not closed up but keeps its place in the second group, as in the third case.
TEST(SupplyLists, CompactPutsClassZeroFirstAndEmptiesWhatIsDropped) {
    struct Case {
        std::initializer_list<std::int32_t> in;
        std::vector<std::int32_t> out;
    };
    const Case cases[] = {
        {{5, 70, 40, 3}, ten({5, 3, 70})},
        {{40, 41, 64}, ten({})},
        {{129, 2, 255, 65, 1}, ten({2, 1, 129, 255, 65})},
        // The class bounds: 33 is the last class-0 id, 65 the first class-1 id.
        {{65, 33, 158}, ten({33, 65, 158})},
        // A dropped id in the last slot: the tail would keep it without the emptying.
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 40}, ten({1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {{70, 71, 72, 73, 74, 75, 76, 77, 50, 60}, ten({70, 71, 72, 73, 74, 75, 76, 77})},
    };
    // Each case gets its own rig, so no slot is left over from the case before.
    for (const Case& c : cases) {
        SupportRig r;
        r.slots(c.in);
        r.fe().compact_supplies();
        EXPECT_EQ(r.slots(), c.out);
    }
}

// The first two cases follow 3 * type + sub - 1: type 0 with sub 2 gives 1, type 10 with sub 1
// gives 30. The later types have their own bases, and type 29 has no icon whatever its sub-index.
TEST(SupplyLists, SupplyIconBySubIndexAndType) {
    SupportRig r;
    struct Case {
        std::int32_t id, type;
        std::uint32_t table;
        std::uint8_t sub;
        std::int32_t icon;
    };
    const Case cases[] = {
        {3, 0, support_ee::kIconIndexLow, 2, 1},    {4, 10, support_ee::kIconIndexLow, 1, 30},
        {66, 11, support_ee::kIconIndexMid, 2, 40}, {67, 17, support_ee::kIconIndexMid, 1, 36},
        {68, 18, support_ee::kIconIndexMid, 0, 32}, {130, 19, support_ee::kIconIndexHigh, 2, 58},
        {131, 24, support_ee::kIconIndexHigh, 1, 75}, {132, 28, support_ee::kIconIndexHigh, 0, 83},
        {133, 29, support_ee::kIconIndexHigh, 0, -1},
    };
    for (const Case& c : cases) {
        r.item(c.id, 1, 0, static_cast<std::uint8_t>(c.type));
        // Each of the three tables is indexed by the full id, not by its place within the class,
        // so id 66 is at kIconIndexMid + 396.
        r.ee().write8(c.table + 6 * static_cast<std::uint32_t>(c.id), c.sub);
        EXPECT_EQ(r.fe().supply_icon(c.id), c.icon) << c.id;
    }
    // An empty slot and ids outside the class ranges give -1, which callers must check before
    // using it as a sprite index.
    for (const std::int32_t id : {255, 0, 40, 159}) EXPECT_EQ(r.fe().supply_icon(id), -1) << id;
}

TEST(SupplyLists, ArrangementSpritesById) {
    SupportRig r;
    const std::vector<std::pair<std::int32_t, std::int16_t>> cases = {
        {-1, -1}, {65, 44}, {73, 52}, {74, 53}, {80, 55}, {83, 42}, {88, 43}, {129, 56},
        {135, 58}, {144, 62}, {150, 61}, {153, 64}, {158, 65}, {100, -1}};
    // Squad 1's entries start at 40, after ten entries of four bytes for squad 0. The id is the
    // first halfword of an entry, and -1 is stored there as 0xFFFF.
    for (std::size_t i = 0; i < cases.size(); ++i)
        r.ee().write16(item_ee::kSquadItems + 40 + 4 * static_cast<std::uint32_t>(i),
                       static_cast<std::uint16_t>(cases[i].first));
    std::vector<std::int16_t> sprites;
    // Asks for 10 of the 14 entries first: the result must be as long as the count asked for, not
    // as the data behind it. The second call reuses the vector and so must replace its content, or
    // the indexes would no longer match the cases.
    r.fe().squad_item_sprites(1, static_cast<std::int32_t>(cases.size()) - 4, sprites);
    ASSERT_EQ(sprites.size(), cases.size() - 4);
    for (std::size_t i = 0; i < sprites.size(); ++i) EXPECT_EQ(sprites[i], cases[i].second) << cases[i].first;
    r.fe().squad_item_sprites(1, static_cast<std::int32_t>(cases.size()), sprites);
    for (std::size_t i = 0; i < sprites.size(); ++i) EXPECT_EQ(sprites[i], cases[i].second) << cases[i].first;
}

// The info panel table (type: info set offset, sprite, first text line): types 0..10 by rule, every
// row of types 11..28 as it stands; grade 2 shows sprite + 2 and line + 2.
TEST(SupplyLists, InfoPanelByTypeAndNoneFromTypeTwentyNine) {
    struct Case {
        std::int32_t type;
        std::uint32_t set;
        std::int32_t sprite, line;
    };
    const Case cases[] = {{0, 144, 0, -1},   {5, 144, 20, 14},  {10, 144, 40, 29},  {11, 192, 8, 38},
                          {12, 192, 12, 41}, {13, 192, 16, 44}, {14, 192, 20, 47},  {15, 192, 24, 50},
                          {16, 192, 28, 53}, {17, 192, 0, 32},  {18, 192, 4, 35},   {19, 192, 32, 56},
                          {20, 192, 36, 59}, {21, 192, 40, 62}, {22, 192, 44, 65},  {23, 240, 0, 68},
                          {24, 240, 8, 74},  {25, 240, 12, 77}, {26, 240, 4, 71},   {27, 240, 16, 80},
                          {28, 240, 20, 83}};
    SupportRig r;
    for (const Case& c : cases) {
        // The last argument is the grade. The panel is two sprites, one above the other at 322 and
        // 365, and the grade moves both of them and the text line by the same amount.
        r.item(5, 1, 0, static_cast<std::uint8_t>(c.type), 2);
        r.frame(0, [](const FrontEnd& f) {
            f.draw_supply_info(5);
            return 0;
        });
        const std::uint32_t a = TeamSetupObjects::card_sprite(c.set, c.sprite);
        const std::uint32_t b = TeamSetupObjects::card_sprite(c.set, c.sprite + 2);
        EXPECT_TRUE(r.queued(a) && r.queued(b)) << c.type;
        EXPECT_EQ(r.y(a), 322) << c.type;
        EXPECT_EQ(r.y(b), 365) << c.type;
        EXPECT_TRUE(r.queued(S::info_sprite(c.line + 2))) << c.type;
    }
    r.item(5, 1, 0, 29, 2);
    r.frame(0, [](const FrontEnd& f) {
        f.draw_supply_info(5);
        return 0;
    });
    // Looks at the queue's count rather than at single sprites, so that a type without a panel is
    // shown to draw nothing at all, not just none of the sprites named above.
    const std::int16_t queued = static_cast<std::int16_t>(r.ee().read16(kDrawQueueCounts + 2));
    EXPECT_EQ(queued, 0);
}

// Ids 1 and 2 share type 3, so adding id 2 takes the place of id 1 instead of using a second slot.
// Grey only marks that the type is carried; it does not block the choice. Grey rows have a red
// value of 64, the others 128.
TEST(SupplyLists, CarriedTypeShowsGreyAndAddReplacesTheCarriedSupply) {
    SupportRig r;
    icon_subs(r);
    r.item(1, 1, 0, 3);
    r.item(2, 1, 0, 3);
    r.item(4, 1, 0, 5);
    r.offer(0, {2, 4});
    r.capacity(0, 10);
    r.slots({1});
    r.choice(0, 0);
    EXPECT_EQ(r.choices(4, kPadCross), 0);
    EXPECT_EQ(r.red(S::icon_sprite(9 + 97)), 64);   // id 2: a type-3 item is carried
    EXPECT_EQ(r.red(S::icon_sprite(15 + 97)), 128);  // id 4
    EXPECT_EQ(r.slots(), ten({2}));
    // Sound 87 goes with an accepted choice and 88 with a refused one; the tests below tell the
    // two outcomes apart by them.
    EXPECT_TRUE(r.played(87));
    // Choosing it again: the slot already holds it.
    r.choices(4, kPadCross);
    EXPECT_TRUE(r.played(88));
    EXPECT_EQ(r.slots(), ten({2}));
}

// Nine rows are shown at a time, so with a scroll of 3 the cursor at 10 stands on the eighth shown
// row. The grey must follow the choice's index in the whole list, not its place on the screen: id
// 11 is grey because id 20 has its type, and id 10 beside it is not.
TEST(SupplyLists, RowsPastTheNinthAreGreyForACarriedType) {
    SupportRig r;
    icon_subs(r);
    for (std::int32_t id = 1; id <= 12; ++id) r.item(id, 1, 0, static_cast<std::uint8_t>(id - 1));
    r.item(20, 1, 0, 10);  // the type of id 11, the eleventh row
    r.offer(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    r.capacity(0, 20);
    r.slots({20});
    r.choice(10, 3);
    r.choices(4, kPadCross);
    EXPECT_EQ(r.red(S::icon_sprite(30 + 97)), 64);  // id 11
    EXPECT_EQ(r.red(S::icon_sprite(27 + 97)), 128);  // id 10
    EXPECT_EQ(r.slots(), ten({11}));
}

TEST(SupplyLists, AddMustFitTheCapacity) {
    struct Case {
        std::uint8_t capacity;
        std::vector<std::int32_t> slots;
        std::uint32_t sound;
        bool warning;
    };
    // Both supplies cost 2 and differ in type, so the second adds to the first: 2 + 2 = 4 is
    // refused at capacity 3, with the warning sprite 26, and accepted at exactly 4.
    const Case cases[] = {{3, ten({1}), 88, true}, {4, ten({1, 2}), 87, false}};
    for (const Case& c : cases) {
        SupportRig r;
        icon_subs(r);
        r.item(1, 2, 0, 1);
        r.item(2, 2, 0, 2);
        r.offer(0, {2});
        r.capacity(0, c.capacity);
        r.slots({1});
        r.choice(0, 0);
        r.choices(4, kPadCross);
        EXPECT_EQ(r.slots(), c.slots) << +c.capacity;
        EXPECT_TRUE(r.played(c.sound)) << +c.capacity;
        EXPECT_EQ(r.queued(S::support_sprite(26)), c.warning) << +c.capacity;
    }
}

TEST(SupplyLists, TwelveChoicesWrapAndScroll) {
    struct Case {
        const char* name;
        std::int16_t cursor, scroll;
        std::uint16_t pad;
        std::int32_t cursor_after, scroll_after;
    };
    // With twelve choices and nine shown, the scroll runs from 0 to 3. Wrapping moves the cursor
    // and the scroll together; otherwise the scroll changes by one, just enough to keep the cursor
    // in view: 8 to 9 needs rows 1..9, so the scroll becomes 1.
    const Case cases[] = {
        {"down on the last", 11, 3, kPadDown, 0, 0},
        {"up on the first", 0, 0, kPadUp, 11, 3},
        {"down past the ninth shown", 8, 0, kPadDown, 9, 1},
        {"up above the shown", 3, 3, kPadUp, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SupportRig r;
        icon_subs(r);
        // Every id has its own type and so its own icon, which lets the checks below recognise a
        // row by its icon alone.
        for (std::int32_t id = 1; id <= 12; ++id) r.item(id, 1, 0, static_cast<std::uint8_t>(id - 1));
        r.offer(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        r.capacity(0, 20);
        r.choice(c.cursor, c.scroll);
        r.choices(4, c.pad);
        EXPECT_EQ(r.choice_cursor(), c.cursor_after);
        EXPECT_EQ(r.choice_scroll(), c.scroll_after);
        EXPECT_TRUE(r.played(93));
        // Next frame draws rows from the new scroll: its first and last shown, not the one before.
        r.choices(4);
        // Row n is id n + 1 of type n: icon 3n, and 38 for the last row's type 11.
        const auto icon = [](std::int32_t row) { return S::icon_sprite((row < 11 ? 3 * row : 38) + 97); };
        EXPECT_TRUE(r.queued(icon(c.scroll_after)));
        EXPECT_TRUE(r.queued(icon(c.scroll_after + 8)));
        if (c.scroll_after > 0) {
            EXPECT_FALSE(r.queued(icon(c.scroll_after - 1)));
        }
        // Sprite 19 shows while rows are hidden above and sprite 20 while rows are hidden below,
        // so a scroll of 1 or 2 shows both, 0 only the second and 3 only the first.
        EXPECT_EQ(r.queued(S::support_sprite(19)), c.scroll_after > 0);
        EXPECT_EQ(r.queued(S::support_sprite(20)), c.scroll_after != 3);
    }
}

TEST(SupplyLists, WithoutSuppliesSpriteSevenShowsAndCircleLeadsToAdd) {
    SupportRig r;
    icon_subs(r);
    r.item(1, 1, 0, 1);
    r.offer(0, {1});
    r.slots({});
    // Mode 1 is the supply list itself, 3 replaces the supply under the cursor and 4 adds one.
    // Circle picks between the last two by whether the list holds a supply.
    r.in_mode(1);
    r.support_frame(pad_button::kCircle);
    EXPECT_TRUE(r.queued(S::support_sprite(7)));
    EXPECT_EQ(r.mode(), 4);
    EXPECT_TRUE(r.played(87));
    // With a supply, circle leads to replace mode and sprite 7 is not drawn.
    r.slots({1});
    r.in_mode(1);
    r.support_frame(pad_button::kCircle);
    EXPECT_FALSE(r.queued(S::support_sprite(7)));
    EXPECT_EQ(r.mode(), 3);
}

TEST(SupplyLists, SquareRemovesTheRowAndTheCursorFollows) {
    SupportRig r;
    icon_subs(r);
    for (const std::int32_t id : {1, 2, 3}) r.item(id, 1, 0, static_cast<std::uint8_t>(id));
    r.slots({1, 2, 3});
    r.in_mode(1);
    // The cursor is on the last row on purpose: after the removal only rows 0 and 1 are left, so a
    // cursor kept at 2 would point at an empty slot.
    r.set_cursor(support_ee::kSupplyOffset, 2);
    r.support_frame(pad_button::kSquare);
    EXPECT_EQ(r.slots(), ten({1, 2}));
    EXPECT_EQ(r.cursor(support_ee::kSupplyOffset), 1);
    EXPECT_TRUE(r.played(88));
    EXPECT_EQ(r.mode(), 1);
}

TEST(SupplyLists, ReplaceChangesTheSupplyUnderTheCursor) {
    SupportRig r;
    icon_subs(r);
    r.item(1, 1, 0, 1);
    r.item(2, 1, 0, 2);
    r.item(4, 1, 0, 4);
    r.offer(0, {4});
    r.capacity(0, 5);
    r.slots({1, 2});
    r.in_mode(3);
    // Two cursors matter here: the supply cursor names the slot to change, the choice cursor the
    // new supply. Id 4 must land in slot 1 and leave slot 0 alone, although its type matches
    // neither carried supply.
    r.set_cursor(support_ee::kSupplyOffset, 1);
    r.choice(0, 0);
    r.support_frame(kPadCross);
    EXPECT_EQ(r.slots(), ten({1, 4}));
    EXPECT_TRUE(r.played(87));
    EXPECT_EQ(r.mode(), 1);
}

// Supplies 1 (cost 1) and 2 (cost 2) use 3 of a capacity of 5; replacing supply 2 frees its 2, so
// a choice of cost 4 just fits (3 - 2 + 4 = 5) and one of cost 5 does not.
TEST(SupplyLists, ReplaceMustFitTheCapacityWithoutTheReplacedSupply) {
    struct Case {
        std::uint8_t cost;
        std::vector<std::int32_t> slots;
        std::uint32_t sound;
        bool warning;
        std::uint8_t mode_after;
    };
    // A refused choice stays in mode 3, so another can be tried at once; an accepted one goes back
    // to the list in mode 1.
    const Case cases[] = {{4, ten({1, 4}), 87, false, 1}, {5, ten({1, 2}), 88, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(+c.cost);
        SupportRig r;
        icon_subs(r);
        r.item(1, 1, 0, 1);
        r.item(2, 2, 0, 2);
        r.item(4, c.cost, 0, 4);
        r.offer(0, {4});
        r.capacity(0, 5);
        r.slots({1, 2});
        r.in_mode(3);
        r.set_cursor(support_ee::kSupplyOffset, 1);
        r.choice(0, 0);
        r.support_frame(kPadCross);
        EXPECT_EQ(r.slots(), c.slots);
        EXPECT_TRUE(r.played(c.sound));
        EXPECT_EQ(r.queued(S::support_sprite(26)), c.warning);
        EXPECT_EQ(r.mode(), c.mode_after);
    }
}

// In replace mode the supply under the cursor stays grey among the choices of its type, and
// choosing it again is refused; another supply of its type may replace it.
TEST(SupplyLists, ReplacingASupplyWithItselfIsRefused) {
    struct Case {
        std::int16_t choice;  // 0: id 1 itself, 1: id 2 of the same type
        std::vector<std::int32_t> slots;
        std::uint32_t sound;
        std::uint8_t grey;  // id 1's row
    };
    // The refusal goes by id and not by type: both choices have type 3, yet id 2 takes the slot of
    // id 1.
    for (const Case& c : {Case{0, ten({1}), 88, 64}, Case{1, ten({2}), 87, 64}}) {
        SCOPED_TRACE(c.choice);
        SupportRig r;
        icon_subs(r);
        r.item(1, 1, 0, 3);
        r.item(2, 1, 0, 3);
        r.offer(0, {1, 2});
        r.capacity(0, 10);
        r.slots({1});
        r.in_mode(3);
        r.set_cursor(support_ee::kSupplyOffset, 0);
        r.choice(c.choice, 0);
        r.support_frame(kPadCross);
        EXPECT_EQ(r.slots(), c.slots);
        EXPECT_TRUE(r.played(c.sound));
    }
}

TEST(SupplyLists, ReplaceWithAllTenSlotsUsedDoesNothing) {
    SupportRig r;
    icon_subs(r);
    // The supplies cost 0 and id 11 has a type not yet carried, so neither the capacity nor a type
    // clash can be what stops the replacement; only the full list is left. Cross is then ignored,
    // without even the refusal sound.
    for (std::int32_t id = 1; id <= 11; ++id) r.item(id, 0, 0, static_cast<std::uint8_t>(id - 1));
    r.offer(0, {11});
    r.capacity(0, 5);
    r.slots({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    r.in_mode(3);
    r.set_cursor(support_ee::kSupplyOffset, 0);
    r.choice(0, 0);
    r.support_frame(kPadCross);
    EXPECT_EQ(r.slots(), std::vector<std::int32_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_FALSE(r.played(87));
    EXPECT_FALSE(r.played(88));
    EXPECT_EQ(r.mode(), 3);
}

TEST(SupplyLists, TabKeysSwitchOnlyToAnOtherTabWithChoices) {
    struct Case {
        const char* name;
        std::initializer_list<std::int32_t> offers;
        bool from_class12;
        std::uint16_t pad;
        bool class12;
        bool moved;
    };
    // The tab is one bit of a word in memory, and the test sets it directly to start on either
    // side. Sound 93 belongs to a real move: it stays silent when the key points at the current
    // tab or when the other tab has no choices.
    const Case cases[] = {
        {"right to class 1/2", {1, 65}, false, kPadRight, true, true},
        {"left back to class 0", {1, 65}, true, pad_button::kLeft, false, true},
        {"right on class 1/2", {1, 65}, true, kPadRight, true, false},
        {"nothing on the other tab", {1}, false, kPadRight, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SupportRig r;
        icon_subs(r);
        r.item(1, 1, 0, 1);
        r.item(65, 1, 0, 12);
        r.offer(0, c.offers);
        r.ee().write32(support_ee::kWord, c.from_class12 ? support_ee::kTabBit : 0);
        r.choice(0, 0);
        r.choices(1, c.pad);
        EXPECT_EQ((r.ee().read32(support_ee::kWord) & support_ee::kTabBit) != 0, c.class12);
        EXPECT_EQ(r.played(93), c.moved);
    }
}

// The first cross takes the row under the cursor, the second swaps it with the row the cursor is
// on then and clears the taken flag. Rows count only class 1/2 supplies, so with two class 0
// supplies in front, rows 0 and 2 are slots 2 and 4.
TEST(SupplyLists, SwappingTheFirstAndThirdClassOneOrTwoSupplies) {
    SupportRig r;
    for (const std::int32_t id : {1, 2, 65, 66, 67}) r.item(id, 1, 0, 1);
    r.slots({1, 2, 65, 66, 67});
    const auto arrange = [&](std::uint16_t pad) {
        return r.frame(pad, [](const FrontEnd& f) { return f.support_arrange(); });
    };
    r.set_cursor(support_ee::kMenuOffset, 0);
    EXPECT_FALSE(arrange(kPadCross));
    EXPECT_EQ(r.u8(support_ee::kTaken), 1);
    EXPECT_EQ(r.u8(support_ee::kTakenRow), 0);
    r.set_cursor(support_ee::kMenuOffset, 2);
    EXPECT_FALSE(arrange(kPadCross));
    // The slots change within this frame, while the squad item entries checked below still hold
    // the order from before the swap.
    EXPECT_EQ(r.slots(), ten({1, 2, 67, 66, 65}));
    EXPECT_EQ(r.u8(support_ee::kTaken), 0);
    // The arrangement's rows are the class-1/2 supplies as the first squad item entries.
    for (std::uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(r.ee().read16(item_ee::kSquadItems + 4 * k), std::vector<std::uint16_t>({65, 66, 67})[k]);
    // The entry after the last supply is 0xFFFF, which ends the rows.
    EXPECT_EQ(r.ee().read16(item_ee::kSquadItems + 12), 0xFFFF);
    // Triangle with no row taken leaves.
    EXPECT_TRUE(arrange(kPadTriangle));
    EXPECT_TRUE(r.played(88));
}

TEST(SupplyLists, ChoiceFrameJoinsTheChoiceToItsSupplyRow) {
    for (const std::int32_t mode : {3, 4}) {
        SupportRig r;
        icon_subs(r);
        for (const std::int32_t id : {1, 2, 3}) r.item(id, 1, 0, static_cast<std::uint8_t>(id));
        r.offer(0, {3});
        r.capacity(0, 9);
        r.slots({1, 2});
        r.set_cursor(support_ee::kSupplyOffset, 1);
        // Only the frame is drawn here, not the supply list, so the number of visible rows is
        // written by hand.
        r.ee().write8(TeamSetupObjects::list(support_ee::kSupplyOffset) + ui_lists::kVisible, 2);
        // Starts with bit 0x100 set, so the 0x1000 expected below shows that drawing clears this
        // bit and keeps the other one.
        r.ee().write16(S::support_sprite(175) + 18, 0x1100);
        r.frame(0, [&](const FrontEnd& f) {
            f.draw_choice_frame(4, mode);
            return 0;
        });
        // Replace mode joins the choice to the supply under the cursor, row 1; add mode joins it
        // to the first free row, here row 2 after two supplies. Sprite 175 is then at 60 + 22 = 82
        // or 60 + 44 = 104.
        const std::int32_t row = mode == 3 ? 1 : 2;
        EXPECT_TRUE(r.queued(S::kLinesPacket + 16)) << mode;
        EXPECT_EQ(r.ee().read16(S::support_sprite(175) + 18), 0x1000) << mode;
        EXPECT_EQ(r.y(S::support_sprite(175)), 60 + 22 * row) << mode;
        EXPECT_EQ(r.queued(S::support_sprite(176)), mode == 3) << mode;
        if (mode == 3) {
            EXPECT_EQ(r.y(S::support_sprite(176)), 89 + 19 * 4);
        }
    }
    SupportRig r;
    r.frame(0, [](const FrontEnd& f) {
        f.draw_swap_frame(0, 2);
        return 0;
    });
    // The swap frame uses the same two sprites but needs bit 0x100 set, the one the choice frame
    // clears, so each must write it for itself.
    EXPECT_EQ(r.ee().read16(S::support_sprite(175) + 18) & 0x100, 0x100);
    EXPECT_EQ(r.y(S::support_sprite(175)), 144);
    EXPECT_EQ(r.y(S::support_sprite(176)), 100);
}

TEST(SupplyLists, CountedChoicesShowTheirCountAndCostPips) {
    SupportRig r;
    icon_subs(r);
    // The arguments are id, cost, count, type, grade and a last value that makes the supply
    // counted when it is 2. Id 1 has a count of 5 but leaves that value out, so its count must not
    // show.
    r.item(1, 1, 5, 1);
    r.item(3, 3, 47, 2, 0, 2);
    r.offer(0, {1, 3});
    r.choices(0);
    // Row 1 (id 3): count 47 as digits 7 and 4, and three pips.
    EXPECT_TRUE(r.queued(S::icon_sprite(194 + 10 + 7)));
    EXPECT_EQ(r.x(S::icon_sprite(194 + 10 + 7)), 476);
    EXPECT_EQ(r.y(S::icon_sprite(194 + 10 + 7)), 105);
    EXPECT_TRUE(r.queued(S::icon_sprite(284 + 10 + 4)));
    EXPECT_EQ(r.x(S::icon_sprite(284 + 10 + 4)), 464);
    for (std::int32_t m = 0; m < 3; ++m) {
        EXPECT_TRUE(r.queued(S::support_sprite(95 + m))) << m;
        EXPECT_EQ(r.x(S::support_sprite(95 + m)), 496 + 8 * m) << m;
        EXPECT_EQ(r.y(S::support_sprite(95 + m)), 106) << m;
    }
    EXPECT_FALSE(r.queued(S::support_sprite(98)));
    // Row 0 (id 1, not counted): one pip, no digits.
    EXPECT_TRUE(r.queued(S::support_sprite(85)));
    EXPECT_FALSE(r.queued(S::support_sprite(86)));
    for (std::int32_t n = 194; n < 204; ++n) EXPECT_FALSE(r.queued(S::icon_sprite(n))) << n;
}

TEST(SupplyLists, NewMarkersFollowTheClassTableAndThePilotsHalf) {
    struct Case {
        const char* name;
        std::int32_t id;
        std::uint32_t table;
        bool alt;
        std::uint32_t half;
        bool marked;
    };
    // A table has two bytes per id, one for each half, and the pilot's flag picks the byte: id 66
    // is at 132, or at 133 with the flag set. The third case marks the byte this pilot does not
    // use, so nothing may show.
    const Case cases[] = {
        {"class 1", 66, 0x3154AF, false, 0, true},
        {"class 2", 130, 0x315FE7, false, 0, true},
        {"class 1, the other half", 66, 0x3154AF, true, 0, false},
        {"class 1, the alt half", 66, 0x3154AF, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SupportRig r;
        r.item(65, 1, 0, 12);
        r.item(c.id, 1, 0, 13);
        r.offer(0, {65, c.id});
        r.ee().write32(support_ee::kWord, support_ee::kTabBit);
        if (c.alt) r.ee().write32(r.roster(), r.ee().read32(r.roster()) | roster_ee::kAltFlag);
        r.ee().write8(c.table + 2 * static_cast<std::uint32_t>(c.id) + c.half, 2);
        r.choices(0);
        const std::uint32_t marker = TeamSetupObjects::main_sprite(101);
        EXPECT_EQ(r.queued(marker), c.marked);
        if (c.marked) {
            EXPECT_EQ(r.x(marker), 288);
            EXPECT_EQ(r.y(marker), 105);
        }
        // Row 0 holds id 65, whose entry is not set, so its marker stays off even when the row
        // below has one.
        EXPECT_FALSE(r.queued(TeamSetupObjects::main_sprite(100)));
    }
}

TEST(SupplyLists, PilotCardSkipsSuppliesWithoutAnIcon) {
    SupportRig r;
    icon_subs(r);
    r.item(1, 1, 0, 29);  // no icon
    r.item(2, 1, 0, 2);   // icon 6
    r.slots({1, 2});
    r.ee().write8(team_ee::kSelected, 0);
    // An icon of -1 used as an index would reach the record just before the first icon sprite. A
    // known value is put there, so a stray write shows up even if that record is never queued.
    const std::uint32_t before = S::icon_sprite(-1);
    r.ee().write16(before + 20, 0x1234);
    r.frame(0, [&](const FrontEnd& f) { return f.team_setup_pilot_card(r.roster(), 0, 0); });
    EXPECT_TRUE(r.queued(S::icon_sprite(6)));
    EXPECT_EQ(r.y(S::icon_sprite(6)), 229);
    EXPECT_EQ(r.ee().read16(before + 20), 0x1234);
    EXPECT_FALSE(r.queued(before));
}

TEST(SupplyLists, ArrangementShowsTheCountsOfCountedSupplies) {
    SupportRig r;
    // Id 67 has a count of 40 but is not counted, so its missing digits come from that setting and
    // not from a count of zero.
    r.item(65, 1, 23, 12, 0, 2);
    r.item(66, 1, 5, 12, 0, 2);
    r.item(67, 1, 40, 12, 0, 0);
    r.slots({65, 66, 67});
    r.frame(0, [](const FrontEnd& f) { return f.support_arrange(); });
    struct Digit {
        std::int32_t sprite, x, y;
    };
    // Row 0: 23 as tens 2 and units 3; row 1: 5 with the tens place blank (sprite 10k + 188).
    for (const Digit& d : {Digit{190, 348, 100}, Digit{91, 357, 100}, Digit{198, 348, 120}, Digit{103, 357, 120}}) {
        EXPECT_TRUE(r.queued(S::arrange_sprite(d.sprite))) << d.sprite;
        EXPECT_EQ(r.x(S::arrange_sprite(d.sprite)), d.x) << d.sprite;
        EXPECT_EQ(r.y(S::arrange_sprite(d.sprite)), d.y) << d.sprite;
    }
    // Row 2 is not counted.
    EXPECT_FALSE(r.queued(S::arrange_sprite(208 + 4)));
    EXPECT_FALSE(r.queued(S::arrange_sprite(108)));
}

}  // namespace
}  // namespace mr::test
