// The squad command menu: opening actions, the frame's results (256 open, a chosen code with the
// squad, the flash and its close), cancel to the parent page, the items page and its digits, the
// cursor rules, the one-shot orders, the item cycle and the order bits.
#include "game/audio/ee_sound.hpp"
#include "game/mission/hud/command_menu.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "game/mission/squads/squad_items.hpp"
#include "tests/support/squad_item_builder.hpp"
#include "tests/support/ui_layer_fixture.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace mr::command_menu_tests {
namespace {

using namespace command_menu_ee;
using test::kUiScratch;
using test::UiPuts;

constexpr std::uint32_t kMenuLists = kUiScratch + 0x100;  // nine lists, 148 bytes apart
constexpr std::uint32_t kBackgroundWord = kUiScratch + 0x800;
constexpr std::uint32_t kBackgroundPacket = kUiScratch + 0x810;
constexpr std::uint32_t kMenuSet = kUiScratch + 0x900;
constexpr std::uint32_t kMenuSprites = kUiScratch + 0x1000;  // 400 sprites
constexpr std::uint32_t kColours = kUiScratch + 0x7000;
constexpr std::uint32_t kBank = kUiScratch + 0xA000;  // a chain of one bank that points at itself

// Action buttons (pressed word bits): each binding on its own button, plain.
constexpr std::uint16_t kCancel = 0x0001, kDecide = 0x0002, kUp = 0x0004, kDown = 0x0008;
// Each binding needs a bit of its own, so that one press can't set off two actions. Tests that
// rebind an action use 0x0800 or 0x1000, which are free here.
constexpr std::uint16_t kPage4Action = 0x0010, kCycleNext = 0x0020, kCyclePrevious = 0x0040,
                        kOneShot2 = 0x0080;
constexpr std::uint16_t kPage1Action = 0x0100;

// A page record is 28 bytes: the row count, the parent page at +2 and the row numbers from +6,
// which leaves space for 11 rows.
std::uint32_t page_row_at(int p) { return kPageRows + 28 * static_cast<std::uint32_t>(p); }
// A row record is 16 bytes: type, page to open, code at +4, label at +6 and a flag word at +10,
// whose bit 0 disables the row.
std::uint32_t command_row(int n) { return kRows + 16 * static_cast<std::uint32_t>(n); }
// In a list, the tests use the input result at +128, the row count at +144 and the signed cursor
// byte at +146.
std::uint32_t list(int p) { return kMenuLists + 148 * static_cast<std::uint32_t>(p); }

// The menu's pages: the top page (parent -1) with rows 1 (opens page 1), 2 (opens 2), 3 (opens the
// items page), 4 (opens 4) and 5 (the squad bit command); page 1 (parent 0) with rows 11..14 and
// 40 (code 0x1301); page 3 (parent 0) with the item rows 21..30; page 4 (parent 0) with rows 41, 42.
UiPuts menu_puts() {
    UiPuts p;
    p.put32(kLists, kMenuLists)
        .put32(command_menu_ee::kBackground, kBackgroundWord)
        .put32(kBackgroundWord, kBackgroundPacket);
    p.sprite_set(kMenuSet, 0, 0, kColours, kMenuSprites, 0, 400)
        .put32(kMenuSet + 24, kBank)
        .put32(kBank + 12, 0);
    p.put32(kSpriteSet, kMenuSet);
    // The count is taken from the vector, so it can't disagree with the row numbers written after
    // it. A parent of -1 marks the top page, where cancel closes the menu instead of going back.
    const auto page = [&](int n, std::int16_t parent, std::vector<std::int16_t> rows) {
        p.put16(page_row_at(n), static_cast<std::uint16_t>(rows.size()))
            .put16(page_row_at(n) + 2, static_cast<std::uint16_t>(parent));
        for (std::size_t i = 0; i < rows.size(); ++i)
            p.put16(page_row_at(n) + 6 + 2 * static_cast<std::uint32_t>(i),
                    static_cast<std::uint16_t>(rows[i]));
    };
    page(0, -1, {1, 2, 3, 4, 5});
    page(1, 0, {11, 12, 13, 14, 40});
    page(3, 0, {21, 22, 23, 24, 25, 26, 27, 28, 29, 30});
    page(4, 0, {41, 42});
    // Type 0 rows open the page in `opens`, while type 1 rows give `code`. The flag word is
    // cleared, so each row starts enabled.
    const auto row = [&](int n, std::int16_t type, std::int16_t opens, std::uint16_t code,
                         std::int16_t label) {
        p.put16(command_row(n), static_cast<std::uint16_t>(type))
            .put16(command_row(n) + 2, static_cast<std::uint16_t>(opens));
        p.put16(command_row(n) + 4, code)
            .put16(command_row(n) + 6, static_cast<std::uint16_t>(label))
            .put32(command_row(n) + 10, 0);
    };
    row(1, 0, 1, 0, 100);
    row(2, 0, 2, 0, 101);
    row(3, 0, 3, 0, 102);
    row(4, 0, 4, 0, 103);
    row(5, 1, 0, 0x1300, 104);
    // Row 11 + n gives one-shot order n, so order 2 is row 13 with code 0x202. The one-shot tests
    // depend on this pairing.
    for (int n = 11; n <= 14; ++n) row(n, 1, 0, static_cast<std::uint16_t>(0x200 + n - 11), 105);
    row(40, 1, 0, 0x1301, 106);
    row(41, 1, 0, 0x0901, 107);
    row(42, 1, 0, 0x0902, 108);
    // Row 21 + n gives code 0x600 + n, where n is the entry in the squad's item list and not the
    // item's number.
    for (int n = 21; n <= 30; ++n) row(n, 1, 0, static_cast<std::uint16_t>(0x600 + n - 21), 0);
    // Mode 0 needs no modifier. The button mask goes 152 bytes after the mode, and a binding that
    // has no mask here can't be triggered by a press.
    const auto bind = [&](std::uint32_t binding, std::uint16_t button) {
        p.put16(binding, 0).put16(binding + 152, button);
    };
    bind(0x313D18, kCancel);
    bind(0x313D26, kDecide);
    bind(0x313D1C, kUp);
    bind(0x313D1A, kDown);
    bind(0x313D8C, kPage4Action);
    bind(0x313D42, kCycleNext);
    bind(0x313D40, kCyclePrevious);
    bind(0x313D62, kOneShot2);
    bind(0x313D5A, kPage1Action);
    // Effects are switched on because several tests check the sound requests that the menu makes.
    p.put32(ee_sound::kEffectsEnable, 1).put32(ee_sound::kEffectTable, 256);
    // The camera mode. Mode 2 belongs to class 0, in which the global order row offers 0x501.
    p.put16(0x3109A4, 2);
    return p;
}

// One mission with the menu closed, squad 0 selected and no items. As r is declared first, ui is
// made from a finished rig, and the constructor body then adjusts that rig's state. A test that
// needs other bindings passes its own puts, since these are applied when the rig is built.
struct Menu {
    test::MissionUiRig r;
    UiSystems ui = r.ui();

    explicit Menu(const UiPuts& puts = menu_puts()) : r(puts) {
        test::clear_squad_items(r.sim);
        SimMemory m = r.mem();
        m.write16(ee_sound::kSelectedSquad, 0);
        r.world.group_count = 4;
    }
    SimMemory mem() { return r.mem(); }
    void press(std::uint16_t buttons) { mem().write16(0x3A8822, buttons); }
    void repeat(std::uint16_t buttons) { mem().write16(0x3A8824, buttons); }
    // Runs one frame and writes both button words first, so a call without an argument also
    // releases what the previous frame pressed. The result is 256 for an open menu without a
    // choice, a command code, or 0.
    std::uint16_t frame(std::uint16_t pressed_buttons = 0) {
        press(pressed_buttons);
        repeat(pressed_buttons);
        return squad_command_menu(ui);
    }
    // Keeps only the open and flash bits; the word also holds the panel bits, which would upset a
    // plain comparison.
    std::uint64_t state() { return mem().read64(kState) & 0x30000; }
    std::int16_t page() { return static_cast<std::int16_t>(mem().read16(kPage)); }
    // The cursor is a signed byte, so it is widened with its sign.
    std::int32_t cursor(int p) { return static_cast<std::int8_t>(mem().read8(list(p) + 146)); }
    void set_cursor(int p, std::int32_t c) { mem().write8(list(p) + 146, static_cast<std::uint32_t>(c)); }
    void select(std::int16_t s) { mem().write16(ee_sound::kSelectedSquad, static_cast<std::uint16_t>(s)); }
    std::vector<std::uint32_t> sounds() {
        std::vector<std::uint32_t> out;
        for (const SoundRequest& q : r.sim.sound_requests) out.push_back(q.id);
        return out;
    }
    // Fills entries 0 to n - 1 with items 129, 130 and so on, one of each. An entry's index can
    // thus be told from its item number: item 131 is entry 2.
    void give_items(int squad, int n) {
        for (int i = 0; i < n; ++i)
            test::put_squad_item(r.sim, squad, i, static_cast<std::int16_t>(129 + i), 1, 1);
    }
};

TEST(CommandMenu, ActionOpensPageFourWithTheTopCursorOnItsFourthRow) {
    Menu m;
    // The frame that opens the menu returns 0; 256 comes only from the frames after it.
    EXPECT_EQ(m.frame(kPage4Action), 0);
    EXPECT_EQ(m.state(), kOpen);
    EXPECT_EQ(m.page(), 4);
    // Row 4, which opens page 4, is fourth on the top page. The parent's cursor is set to index 3,
    // as though the player had gone through that row.
    EXPECT_EQ(m.cursor(0), 3);
    // The opening action, then the same action as a shortcut in the frame that opened the menu.
    EXPECT_EQ(m.sounds(), (std::vector<std::uint32_t>{110, 110}));
    EXPECT_EQ(m.cursor(4), 0);
}

TEST(CommandMenu, OpenWithoutInputReturns256EveryFrame) {
    Menu m;
    m.frame(kPage1Action);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.frame(), 256) << i;
    EXPECT_EQ(m.state(), kOpen);
    // The mask picks the panel bits out of the state word; an open menu must have the slide bit
    // alone among them.
    EXPECT_EQ(m.mem().read64(kState) & 0xC0000, kPanelSlide);
}

TEST(CommandMenu, ChosenCommandCarriesTheSquadThenFlashesTenFramesAndCloses) {
    Menu m;
    m.select(2);
    m.frame(kPage1Action);  // page 1
    ASSERT_EQ(m.page(), 1);
    m.set_cursor(1, 4);  // row 40: code 0x1301
    // The squad goes into the top two bits of the code: 2 << 14 is 0x8000, and with the row's
    // 0x1301 this makes 0x9301. Two bits leave room for squads 0 to 3.
    EXPECT_EQ(m.frame(kDecide), 0x9301);
    EXPECT_EQ(m.state(), kFlash);
    EXPECT_NE(m.mem().read64(kOrderBits) & (std::uint64_t{1} << 58), 0u);  // squad 2's bit 56 + 2 set
    // After the choice, ten frames keep flashing and return 0, so the code is delivered just once.
    // The eleventh closes the menu and resets it to the top page.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(m.frame(), 0) << i;
        EXPECT_EQ(m.state(), kFlash) << i;
    }
    EXPECT_EQ(m.frame(), 0);
    EXPECT_EQ(m.state(), 0u);
    EXPECT_EQ(m.page(), 0);
}

TEST(CommandMenu, ChangingTheSquadDuringTheFlashClosesAtOnce) {
    Menu m;
    m.frame(kPage1Action);
    m.set_cursor(1, 4);
    m.frame(kDecide);
    m.frame();
    // Only one flash frame has passed, so the close in the next frame comes from the new squad and
    // not from the flash running out.
    m.select(1);
    EXPECT_EQ(m.frame(), 0);
    EXPECT_EQ(m.state(), 0u);
}

TEST(CommandMenu, CancelClosesTheTopPageAndReturnsFromASubPageToItsParent) {
    Menu m;
    // Without items the row for page 3 would be disabled and the step into the sub page would
    // fail.
    m.give_items(0, 2);
    m.frame(kDecide);  // opens the top page
    ASSERT_EQ(m.state(), kOpen);
    ASSERT_EQ(m.page(), 0);
    // Index 2 is row 3, the one that opens the items page.
    m.set_cursor(0, 2);
    m.frame(kDecide);  // row 3: the items page
    EXPECT_EQ(m.page(), 3);
    m.frame(kCancel);
    EXPECT_EQ(m.page(), 0);
    EXPECT_EQ(m.state(), kOpen);
    m.frame(kCancel);
    EXPECT_EQ(m.state(), 0u);
}

TEST(CommandMenu, ASquadWithoutItemsDisablesItsItemsRow) {
    Menu m;
    m.frame(kDecide);
    EXPECT_EQ(m.mem().read32(command_row(3) + 10) & 1u, 1u);
    // The page's row count follows the squad's items, so the ten rows of the fixture shrink to 0
    // here and become 3 once three items are given.
    EXPECT_EQ(m.mem().read16(page_row_at(3)), 0);
    m.set_cursor(0, 2);
    EXPECT_EQ(m.frame(kDecide), 256);  // choosing it does nothing
    EXPECT_EQ(m.page(), 0);
    // With items the row is enabled again.
    m.give_items(0, 3);
    // The flag and the count are worked out again in each open frame, so new items show up without
    // reopening the menu.
    m.frame();
    EXPECT_EQ(m.mem().read32(command_row(3) + 10), 0u);
    EXPECT_EQ(m.mem().read16(page_row_at(3)), 3);
}

TEST(CommandMenu, ItemCountsShowTwoDigits) {
    // Items 65 and 66 (class 1) with counts 12 and 7; their value words (as the mission started) 2.
    UiPuts puts = menu_puts();
    // The value words are six bytes apart by item number. They go into the puts because they must
    // be in memory when the rig is built.
    puts.put16(0x340D5E + 6 * 65, 2).put16(0x340D5E + 6 * 66, 2);
    Menu m(puts);
    test::put_squad_item(m.r.sim, 0, 0, 65, 12, 1);
    test::put_squad_item(m.r.sim, 0, 1, 66, 7, 1);
    m.frame(kDecide);
    m.set_cursor(0, 2);
    m.frame(kDecide);
    ASSERT_EQ(m.page(), 3);
    m.frame();
    const auto position = [&](int n) {
        const std::uint32_t s = kMenuSprites + 56 * static_cast<std::uint32_t>(n);
        return std::pair{static_cast<std::int16_t>(m.mem().read16(s + 20)),
                         static_cast<std::int16_t>(m.mem().read16(s + 22))};
    };
    using P = std::pair<std::int16_t, std::int16_t>;
    // Each item row has ten sprites for each digit place: tens from 188 + 10 * row and units from
    // 88 + 10 * row. Count 12 in row 0 uses sprites 189 and 90; count 7 in row 1 uses 198 and 105,
    // so the leading zero is drawn. Rows are 21 pixels apart.
    EXPECT_EQ(position(188 + 1), P(192 * 16, 63 * 16));       // tens 1
    EXPECT_EQ(position(88 + 2), P(201 * 16, 63 * 16));        // units 2
    EXPECT_EQ(position(188 + 10 + 0), P(192 * 16, 84 * 16));  // tens 0
    EXPECT_EQ(position(88 + 10 + 7), P(201 * 16, 84 * 16));   // units 7
}

TEST(CommandMenuList, RepeatStopsAtTheEndsAndPressWraps) {
    const struct {
        const char* what;
        std::int32_t from;
        // A fresh press sets both words, while a held button sets only the repeat word. That is
        // how the list can wrap on a press yet stop at the end when the button is held.
        std::uint16_t pressed, repeat;
        std::int32_t to;
    } cases[] = {
        {"repeat down on the last row", 4, 0, kDown, 4},
        {"press down on the last row", 4, kDown, kDown, 0},
        {"repeat up on the first row", 0, 0, kUp, 0},
        {"press up on the first row", 0, kUp, kUp, 4},
        {"repeat down", 1, 0, kDown, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Menu m;
        SimMemory mem = m.mem();
        // Five rows make 4 the last index, which is where the wrap and the stop take place.
        mem.write8(list(0) + 144, 5);
        m.set_cursor(0, c.from);
        m.press(c.pressed);
        m.repeat(c.repeat);
        command_list_input(m.ui, list(0), 1);
        EXPECT_EQ(m.cursor(0), c.to);
        // Sound 93 marks a real move; a cursor stopped at an end stays silent.
        EXPECT_EQ(m.sounds(), c.from == c.to ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{93});
    }
}

TEST(CommandMenuList, DirectDecideFromThePadOnlyOnTheFirstFourRows) {
    // Cursors 3 and 4 lie on either side of the limit: the pad word gives the decide bit, 64, on
    // the fourth row and nothing on the fifth.
    for (const std::int32_t cursor : {3, 4}) {
        Menu m;
        m.set_cursor(0, cursor);
        m.mem().write16(0x26630A, 0x2000);
        command_list_input(m.ui, list(0), 2);
        EXPECT_EQ(m.mem().read16(list(0) + 128), cursor < 4 ? 64 : 0);
    }
}

TEST(CommandMenu, OneShotOrderWorksOncePerMission) {
    Menu m;
    // Availability is a halfword for each order, so order 2 is at +4. Both this word and the row's
    // flag matter later: the first use also disables row 13.
    m.mem().write16(0x3A8C60 + 4, 1);  // order 2 available
    // No squad bits show in the code because squad 0 is selected, and 0 << 14 adds nothing.
    EXPECT_EQ(m.frame(kOneShot2), 0x202);
    EXPECT_EQ(m.mem().read32(command_row(13) + 10), 1u);
    EXPECT_EQ(m.frame(kOneShot2), 0);
    // An order that is not available gives nothing.
    Menu n;
    EXPECT_EQ(n.frame(kOneShot2), 0);
}

// The assigned-order button gives the selected squad's assigned one-shot order (once), and clears
// both order bits of every squad assigned that order; the help button toggles the help panel.
TEST(CommandShortcuts, AssignedOrderAndHelpPanelButtons) {
    constexpr std::uint16_t kAssigned = 0x0800, kHelp = 0x1000;
    UiPuts puts = menu_puts();
    puts.put16(0x313D3E, 0).put16(0x313D3E + 152, kAssigned).put16(0x313D52, 0).put16(0x313D52 + 152, kHelp);
    Menu m(puts);
    ASSERT_GE(m.r.world.squad_ai.size(), 3u);
    // Squads 1 and 2 share order 2 while squad 0 has order 3, so the bits to be cleared belong to
    // two squads and not only to the selected one.
    const std::uint8_t assigned[3] = {3, 2, 2};
    for (std::size_t i = 0; i < 3; ++i) m.r.world.squad_ai[i].record.set<std::uint8_t>(2887, assigned[i]);
    m.select(1);
    m.mem().write16(0x3A8C60 + 4, 1);  // order 2 available
    // Sets bits 56 to 61. Squad s owns bit 56 + s and bit 59 + s, so clearing squads 1 and 2
    // removes 57, 58, 60 and 61.
    m.mem().write64(kOrderBits, 0x3Full << 56);
    m.press(kAssigned);
    EXPECT_EQ(squad_command_shortcuts(m.ui), 0x4202);
    EXPECT_EQ(m.mem().read32(command_row(13) + 10), 1u);
    EXPECT_EQ(m.mem().read64(kOrderBits), (1ull << 56) | (1ull << 59));  // squad 0 keeps its bits
    // The pressed word is unchanged from the first call, so the 0 comes from the spent order and
    // not from a released button.
    EXPECT_EQ(squad_command_shortcuts(m.ui), 0);  // used up
    m.r.world.squad_ai[1].record.set<std::uint8_t>(2887, 4);  // no order assigned
    // Makes the word at index 4 nonzero, so the 0 that follows comes from the value 4 meaning no
    // order and not from a missing availability.
    m.mem().write16(0x3A8C60 + 8, 1);
    EXPECT_EQ(squad_command_shortcuts(m.ui), 0);

    // Bit 0x100 holds the help panel's setting. The other bits are set to show that the toggle
    // leaves them alone.
    m.mem().write32(ee_sound::kOptionWord, 0x8001);
    m.press(kHelp);
    EXPECT_EQ(squad_command_shortcuts(m.ui), 0);
    EXPECT_EQ(m.mem().read32(ee_sound::kOptionWord), 0x8101u);
    EXPECT_EQ(squad_command_shortcuts(m.ui), 0);
    EXPECT_EQ(m.mem().read32(ee_sound::kOptionWord), 0x8001u);
}

TEST(CommandMenu, CycleSquadItemWrapsOverTheUsedEntries) {
    const struct {
        std::int16_t current;
        bool previous;
        std::uint16_t code;
    } cases[] = {{131, false, 0x600}, {129, true, 0x602}, {130, false, 0x602}, {130, true, 0x600}};
    // With three used entries, next from entry 2 wraps to 0 and previous from entry 0 wraps to 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        Menu m;
        m.select(1);
        m.give_items(1, 3);
        test::put_squad_entry(m.r.sim, squad_current_item_address(1), c.current, 1, 1);
        EXPECT_EQ(cycle_squad_item(m.ui, c.previous), c.code);
        // The direct call before this one left the current item as it was, so the frame arrives at
        // the same code, now with squad 1's 0x4000.
        EXPECT_EQ(m.frame(c.previous ? kCyclePrevious : kCycleNext), c.code | 0x4000);
    }
    Menu m;
    // A new squad has no current item to start from, so there is no neighbour to give.
    EXPECT_EQ(cycle_squad_item(m.ui, false), 0);  // no current item
}

TEST(CommandMenu, StateBitsAreNeverOpenAndFlashingAtOnce) {
    Menu m;
    // Open is set together with bits outside the pair, to show that a change to flash drops open
    // and keeps the rest.
    m.mem().write64(kState, 0x10000 | 0x300000);
    set_command_menu_state(m.ui, 0x20000);
    EXPECT_EQ(m.mem().read64(kState), 0x20000u | 0x300000u);
}

TEST(CommandMenu, CameraModeClass) {
    const struct {
        std::int16_t mode;
        std::int32_t cls;
    } cases[] = {{2, 0}, {3, 0}, {9, 0}, {4, 1}, {5, 1}, {10, 1}, {7, -1}, {0, -1}};
    for (const auto& c : cases) {
        Menu m;
        m.mem().write16(0x3109A4, static_cast<std::uint16_t>(c.mode));
        EXPECT_EQ(camera_mode_class(m.ui), c.cls) << c.mode;
    }
}

TEST(CommandShortcuts, CodesWithTheSquadAndTheirOrderBits) {
    const struct {
        const char* what;
        std::uint32_t binding;
        std::uint16_t stance;
        // Bits 56 to 58 are the squads' first order bits, 59 to 61 their second ones, and 63 is
        // global. A toggle's code tells the new state in its low bit: 0x1301 after setting, 0x1300
        // after clearing.
        std::uint64_t bits_before;
        std::uint16_t code;  // before the squad bits
        std::uint64_t bits_after;
    } cases[] = {
        {"next stance from 3", 0x313D3A, 3, 0, 0xB00, 0},
        {"next stance from 5", 0x313D3A, 5, 0, 0xC00, 0},
        {"next stance from 2", 0x313D3A, 2, 0, 0xD00, 0},
        {"next stance from 0", 0x313D3A, 0, 0, 0xB00, 0},
        {"previous stance from 3", 0x313D3C, 3, 0, 0xC00, 0},
        {"previous stance from 2", 0x313D3C, 2, 0, 0xB00, 0},
        {"previous stance from 5", 0x313D3C, 5, 0, 0xD00, 0},
        {"all three set", 0x313D66, 0, 0, 0x300, 7ull << 56},
        {"all three cleared", 0x313D68, 0, 7ull << 56, 0x400, 0},
        {"squad 1's bit set", 0x313D6E, 0, 0, 0x1301, 1ull << 57},
        {"squad 1's bit cleared", 0x313D6E, 0, 1ull << 57, 0x1300, 0},
        {"squad 1's second bit", 0x313D70, 0, 0, 0x1201, 1ull << 60},
        {"squad 1's bit cleared by 0x1000", 0x313D7E, 0, 3ull << 56, 0x1000, 1ull << 56},
        {"global bit in mode 2", 0x313D6A, 0, 0, 0x501, 1ull << 63},
        {"map zoom", 0x313D8A, 0, 0, 0xF00, 0},
        {"stance 0", 0x313D82, 3, 0, 0xA00, 0},
        {"stance 5", 0x313D84, 0, 0, 0xB00, 0},
        {"stance 2", 0x313D86, 0, 0, 0xD00, 0},
        {"stance 3", 0x313D88, 0, 0, 0xC00, 0},
        {"direct action 0", 0x313D8E, 0, 0, 0x900, 0},
        {"direct action 3", 0x313D94, 0, 0, 0x903, 0},
        {"item 4", 0x313DA0, 0, 0, 0x604, 0},
        {"a blocked action", 0x313D76, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UiPuts puts = menu_puts();
        // The tested action is moved to 0x0800, a button that the fixture leaves free, so no other
        // binding answers the press.
        puts.put16(c.binding, 0).put16(c.binding + 152, 0x0800);
        Menu m(puts);
        m.select(1);
        // The stance is read from the selected squad's group record at +12, so it must go into
        // group 1 here.
        m.r.world.groups.at(1).set<std::uint16_t>(12, c.stance);
        m.mem().write64(kOrderBits, c.bits_before);
        m.press(0x0800);
        // A blocked action returns a plain 0 without squad bits; otherwise squad 1 would make it
        // 0x4000, which looks like a command. The call is made once, since a second one would flip
        // the toggles back.
        EXPECT_EQ(squad_command_shortcuts(m.ui), c.code == 0 ? 0 : (c.code | 0x4000));
        EXPECT_EQ(m.mem().read64(kOrderBits), c.bits_after);
    }
}

TEST(CommandMenu, RowsFollowTheSquadsOrderBitsAndTheCameraMode) {
    const struct {
        std::uint64_t bits;
        std::int16_t camera;
        // A row offers the change still open to the player: with the squad's bit clear it sends
        // 0x1301, and with the bit set 0x1300 under the next label. Row 10 goes by the camera
        // class instead: modes 2 and 3 give 0x501, mode 4 gives 0x500.
        std::uint16_t label5, code5, label6, code6, label10, code10;
    } cases[] = {
        {0, 2, 19, 0x1301, 21, 0x1201, 26, 0x501},
        {(1ull << 57) | (1ull << 60), 4, 20, 0x1300, 22, 0x1200, 27, 0x500},
        {(1ull << 56) | (1ull << 59), 3, 19, 0x1301, 21, 0x1201, 26, 0x501},  // squad 0's bits
    };
    for (const auto& c : cases) {
        Menu m;
        // Squad 1 is selected, so its bits are 57 and 60. The third case sets 56 and 59, which
        // belong to squad 0 and must leave the rows as if nothing were set.
        m.select(1);
        m.mem().write64(kOrderBits, c.bits);
        m.mem().write16(0x3109A4, static_cast<std::uint16_t>(c.camera));
        refresh_command_pages(m.ui);
        SimMemory mem = m.mem();
        EXPECT_EQ(mem.read16(command_row(5) + 6), c.label5);
        EXPECT_EQ(mem.read16(command_row(5) + 4), c.code5);
        EXPECT_EQ(mem.read16(command_row(6) + 6), c.label6);
        EXPECT_EQ(mem.read16(command_row(6) + 4), c.code6);
        EXPECT_EQ(mem.read16(command_row(10) + 6), c.label10);
        EXPECT_EQ(mem.read16(command_row(10) + 4), c.code10);
    }
}

TEST(CommandMenu, OpeningASubPagePutsItsCursorOnTheSquadsChoice) {
    const struct {
        std::uint16_t stance;
        std::int32_t cursor;
    } cases[] = {{3, 3}, {2, 2}, {5, 1}, {0, 0}};
    for (const auto& c : cases) {
        Menu m;
        m.r.world.groups.at(0).set<std::uint16_t>(12, c.stance);
        m.give_items(0, 3);
        test::put_squad_entry(m.r.sim, squad_current_item_address(0), 130, 1, 1);
        command_submenu_cursors(m.ui);
        EXPECT_EQ(m.cursor(2), c.cursor) << c.stance;
        // The current item 130 is entry 1 of the squad's list, so the items page starts there
        // whatever the stance.
        EXPECT_EQ(m.cursor(3), 1);
    }
}

}  // namespace
}  // namespace mr::command_menu_tests
