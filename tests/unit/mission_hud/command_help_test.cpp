// The command help window (its page, rectangle, rows and the held help actions), the help panel's
// slide beside the squad command menu and one line of a TextField.
#include "game/mission/hud/command_menu.hpp"
#include "game/frontend/ui_packets.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "tests/support/ui_layer_fixture.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace mr::command_help_tests {
namespace {

using test::kUiScratch;
using test::UiPuts;

// The window's structures lie in separate regions of the scratch memory, and an array that grows
// must still end before the next address: the 64 window sprites of 56 bytes take 0xE00 of the
// 0x1000 bytes up to kPacket.
constexpr std::uint32_t kHelpLists = kUiScratch + 0x100;
constexpr std::uint32_t kHelpSet = kUiScratch + 0x400;
constexpr std::uint32_t kBase = kUiScratch + 0x800;
// The text field has no pointer word of its own in the fixture; it lies 256 bytes after the
// address held in the kBase word.
constexpr std::uint32_t kField = kBase + 256;
constexpr std::uint32_t kBackgroundWord = kUiScratch + 0xA00;
constexpr std::uint32_t kBackground = kUiScratch + 0xA10;
constexpr std::uint32_t kWindowSet = kUiScratch + 0x1000;
constexpr std::uint32_t kWindowSprites = kUiScratch + 0x2000;
constexpr std::uint32_t kPacket = kUiScratch + 0x3000;
constexpr std::uint32_t kPacketBuffer = kUiScratch + 0x3100;
constexpr std::uint32_t kGlyphs = kUiScratch + 0x4000;
constexpr std::uint32_t kLinePackets = kUiScratch + 0x5000;
constexpr std::uint32_t kMenuLists = kUiScratch + 0x6000;
constexpr std::uint32_t kMenuSet = kUiScratch + 0x7000;
constexpr std::uint32_t kMenuSprites = kUiScratch + 0x8000;
constexpr std::uint32_t kHelpTexts = 0x311060;
constexpr std::uint32_t kHelpGlyphs = kUiScratch + 0xA000;
constexpr std::uint32_t kHelpLinePackets = kUiScratch + 0xB000;
constexpr std::uint16_t kPage1Held = 0x0001, kPage2Held = 0x0002;

// A TextField of `lines` lines with its glyph sprites and line packets.
void text_field(UiPuts& p, std::uint32_t field, std::uint32_t glyphs, std::uint32_t packets,
                std::uint16_t lines) {
    p.put32(field + 76, glyphs).put32(field + 96, packets).put16(field + 114, lines);
}

// The help window: page 0 without rows, page 1 with three (buttons cross, triangle and an unknown
// pair), page 2 with two; the help actions on buttons 0 and 1; the menu's set and lists for the
// panel, with page 0's second row (row 7) showing help line 2.
UiPuts help_puts() {
    UiPuts p;
    p.put32(command_help_ee::kLists, kHelpLists).put32(command_help_ee::kHelpSet, kHelpSet);
    p.put32(command_help_ee::kBase, kBase).put32(command_help_ee::kBackground, kBackgroundWord);
    // The background is reached in two steps: the first word points to kBackgroundWord, which
    // holds the packet address that the tests look for in the queue.
    p.put32(kBackgroundWord, kBackground);
    p.sprite_set(kWindowSet, 0, 0, 0, kWindowSprites, 0, 64);
    p.put32(kHelpSet + CommandHelpSet::kSpriteSet, kWindowSet)
        .put32(kHelpSet + CommandHelpSet::kPacket, kPacket);
    p.prim_packet(kPacket, kPacketBuffer);
    // Each row pairs a text line with button bits. Page 1's rows start at +84 and take four bytes
    // each, so row 2 has its line at +92 and its bits at +94.
    const std::uint16_t page1[3][2] = {{0, 0x0040}, {1, 0x0010}, {2, 0x1234}};
    for (std::uint32_t i = 0; i < 3; ++i)
        p.put16(kHelpSet + 84 + 4 * i, page1[i][0]).put16(kHelpSet + 84 + 4 * i + 2, page1[i][1]);
    // Page 2 starts 80 bytes after page 1. Both its rows carry bits 0x0080 and so share one icon
    // sprite, which ends up at the second row's position.
    for (std::uint32_t i = 0; i < 2; ++i)
        p.put16(kHelpSet + 164 + 4 * i, static_cast<std::uint16_t>(i)).put16(kHelpSet + 166 + 4 * i, 0x0080);
    // The row counts of pages 0, 1 and 2. They set both the number of rows drawn and the height of
    // the rectangle.
    p.put16(kHelpSet + 244, 0).put16(kHelpSet + 246, 3).put16(kHelpSet + 248, 2);
    text_field(p, kField, kGlyphs, kLinePackets, 3);
    // The help actions are the two modifier actions (modes 1 and 2) on buttons 0 and 1: each passes
    // while its own modifier is held, so both can pass in one frame.
    p.put16(0x313D54, 1)
        .put16(0x313D54 + 152, kPage1Held)
        .put16(0x313D56, 2)
        .put16(0x313D56 + 152, kPage2Held);
    // The menu's sprite set, lists and page 0's second row.
    p.sprite_set(kMenuSet, 0, 0, 0, kMenuSprites, 0, 80);
    p.put32(command_menu_ee::kSpriteSet, kMenuSet).put32(command_menu_ee::kLists, kMenuLists);
    p.put8(kMenuLists + 146, 1);
    p.put16(command_menu_ee::kPageRows + 6 + 2, 7);
    p.put16(command_menu_ee::kRows + 16 * 7 + 8, 2);
    text_field(p, kHelpTexts, kHelpGlyphs, kHelpLinePackets, 4);
    return p;
}

// Fresh memory and UI for one case. r must stay declared before ui, because members are
// initialised in declaration order and ui is made from r. The readers below look at the simulated
// memory on each call, so they show the state after the latest draw.
struct Help {
    test::MissionUiRig r{help_puts()};
    UiSystems ui = r.ui();

    // Draw-queue layer 1 as (address, kind).
    std::vector<std::pair<std::uint32_t, std::uint8_t>> queued() {
        SimMemory m = r.mem();
        std::vector<std::pair<std::uint32_t, std::uint8_t>> out;
        // Each layer has a halfword count, so +2 is layer 1, and that layer's list starts 0x1000
        // bytes into the queue lists.
        const std::uint16_t n = m.read16(kDrawQueueCounts + 2);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t e = test::kUiQueueLists + 0x1000 + kDrawQueueEntrySize * i;
            out.emplace_back(m.read32(e), m.read8(e + 6));
        }
        return out;
    }
    std::size_t count_of(std::uint32_t address) {
        std::size_t k = 0;
        // The comparison adds 1 for a match and 0 otherwise; the entry's kind is ignored.
        for (const auto& q : queued()) k += q.first == address;
        return k;
    }
    // The window rectangle's two corners' y (1/16 pixel, screen offset included).
    std::pair<std::int32_t, std::int32_t> rect_y() {
        SimMemory m = r.mem();
        // Finds the rectangle by its colour word instead of a fixed offset. The two corners follow
        // as 8-byte vertices with y in their second halfword, hence +10 and +18 from the colour.
        // An unsigned halfword can't be negative, so -1 can only mean that no rectangle was found.
        for (std::uint32_t a = kPacketBuffer; a < kPacketBuffer + 0x200; a += 8)
            if (m.read64(a) == ui_packets::colour_word(0, 0, 0, 64))
                return {m.read16(a + 10), m.read16(a + 18)};  // unsigned: the screen offset is added
        return {-1, -1};
    }
    std::pair<std::int16_t, std::int16_t> position(std::uint32_t sprite) {
        SimMemory m = r.mem();
        return {static_cast<std::int16_t>(m.read16(sprite + 20)),
                static_cast<std::int16_t>(m.read16(sprite + 22))};
    }
};

// A sprite position in 1/16 pixel.
std::pair<std::int16_t, std::int16_t> at(int x, int y) {
    return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

// Sprites are 56 bytes apart, so sprite 2 starts at +112.
std::uint32_t sprite(std::uint32_t array, int n) { return array + 56 * static_cast<std::uint32_t>(n); }

TEST(CommandHelp, PageRowsIconsAndTextsDuringPlay) {
    Help h;
    draw_command_page(h.ui, 1, 0);
    EXPECT_EQ(h.count_of(kBackground), 1u);
    EXPECT_EQ(h.count_of(kPacketBuffer), 1u);
    const auto [y0, y1] = h.rect_y();
    // 416 is one row's 26 pixels in 1/16 pixel units, so page 1's three rows make 1248.
    EXPECT_EQ(y1 - y0, 416 * 3);
    // Icons: cross 41, triangle 8, and 0 for bits without an icon, at x 296, rows 26 apart from 40.
    const int icons[3] = {41, 8, 0};
    for (int i = 0; i < 3; ++i) {
        // For i = 2 the icon's y is 40 + 52 = 92 pixels, stored as 1472. The row's text starts 50
        // pixels to the right of the icon and 5 pixels lower.
        EXPECT_EQ(h.position(sprite(kWindowSprites, icons[i])), at(296 * 16, (40 + 26 * i) * 16)) << i;
        EXPECT_EQ(h.count_of(sprite(kWindowSprites, icons[i])), 1u) << i;
        EXPECT_EQ(h.position(sprite(kGlyphs, i)), at(346 * 16, (45 + 26 * i) * 16)) << i;
        // Row i names text line i in this fixture, and line packets are 320 bytes apart, so row 2
        // queues the packet at +640.
        EXPECT_EQ(h.count_of(kLinePackets + 320 * static_cast<std::uint32_t>(i)), 1u) << i;
    }
    // The titles: sprite 31 and page 1's sprite 32.
    EXPECT_EQ(h.position(sprite(kWindowSprites, 31)), at(338 * 16, 21 * 16));
    EXPECT_EQ(h.position(sprite(kWindowSprites, 32)), at(308 * 16, 15 * 16));
    // Sprite 33 is page 2's title and must stay out of the queue while page 1 is drawn.
    EXPECT_EQ(h.count_of(sprite(kWindowSprites, 33)), 0u);
}

TEST(CommandHelp, OptionsPlacementCentresTheWindow) {
    Help h;
    draw_command_page(h.ui, 2, 1);
    const auto [y0, y1] = h.rect_y();
    EXPECT_EQ(y1 - y0, 416 * 2);
    // The top moves up by 13 pixels, half a row, for each row, which keeps the window centred. Two
    // rows give m = 104, so the second row's icon is at y 104 + 103 + 26 = 233. Against the
    // placement during play, icons, texts and title move 16 pixels left.
    const int m = 130 - 13 * 2;
    EXPECT_EQ(h.position(sprite(kWindowSprites, 9)), at(280 * 16, (m + 103 + 26) * 16));
    EXPECT_EQ(h.position(sprite(kGlyphs, 1)), at(330 * 16, (m + 108 + 26) * 16));
    EXPECT_EQ(h.position(sprite(kWindowSprites, 33)), at(292 * 16, (m + 78) * 16));
}

TEST(CommandHelp, APageWithoutRowsDrawsAFlatRectangleAndNoRows) {
    Help h;
    draw_command_page(h.ui, 0, 0);
    const auto [y0, y1] = h.rect_y();
    // This check must come with the next one: a missing rectangle reads as -1 and -1, which would
    // also count as flat.
    EXPECT_NE(y0, -1);
    EXPECT_EQ(y1, y0);
    EXPECT_EQ(h.count_of(kLinePackets), 0u);
    EXPECT_EQ(h.count_of(sprite(kWindowSprites, 31)), 0u);
}

TEST(CommandHelp, NothingWithoutTheWindowsWords) {
    for (const std::uint32_t word :
         {command_help_ee::kLists, command_help_ee::kHelpSet, command_help_ee::kBase,
          command_help_ee::kBackground, kHelpSet + CommandHelpSet::kPacket}) {
        SCOPED_TRACE(word);
        // The complete fixture is built first and one word is then zeroed, so each pass lacks a
        // single pointer. Help can't serve here because it takes the unchanged fixture.
        UiPuts p = help_puts();
        p.put32(word, 0);
        test::MissionUiRig r(p);
        UiSystems ui = r.ui();
        draw_command_page(ui, 1, 0);
        // An empty layer shows that the function gives up before its first queue entry, so not
        // even the background is left behind.
        EXPECT_EQ(r.mem().read16(kDrawQueueCounts + 2), 0);
    }
}

TEST(CommandHelp, BothHelpActionsDrawPageOneThenPageTwo) {
    const struct {
        std::uint16_t held;
        std::size_t pages;
        std::int32_t last_height;
    } cases[] = {
        {0, 0, 0}, {kPage1Held, 1, 416 * 3}, {kPage2Held, 1, 416 * 2}, {kPage1Held | kPage2Held, 2, 416 * 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        Help h;
        // 0x3A8820 is the held word, not the pressed one, so a page is drawn in each frame in
        // which its button stays down.
        h.r.mem().write16(0x3A8820, c.held);
        command_page_input(h.ui);
        EXPECT_EQ(h.count_of(kBackground), c.pages);
        if (c.pages == 0) continue;
        // Both pages write their rectangle through the same packet, so with both buttons held only
        // the later one can be read: 832 for page 2's two rows, not page 1's 1248.
        const auto [y0, y1] = h.rect_y();
        EXPECT_EQ(y1 - y0, c.last_height);
    }
}

TEST(WindowLine, OnlyLinesBelowTheCountAreDrawn) {
    const struct {
        std::int32_t line;
        // The field has three lines, so 2 is the last valid one and 3 the first refused. 0x8000
        // becomes -32768 in the cast to 16 bits and must be refused as negative, just like -1.
        bool drawn;
    } cases[] = {{0, true}, {2, true}, {3, false}, {-1, false}, {0x8000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Help h;
        h.ui.put_window_sprite(12, 34, kField, static_cast<std::int16_t>(c.line));
        // A drawn line adds two queue entries, and a refused one must add none.
        EXPECT_EQ(h.queued().size(), c.drawn ? 2u : 0u);
        if (c.drawn) {
            EXPECT_EQ(h.position(sprite(kGlyphs, c.line)), at(12 * 16, 34 * 16));
        }
    }
}

TEST(HelpPanel, SlidesInBesideTheOpenMenuAndOut) {
    Help h;
    SimMemory m = h.r.mem();
    // 0xFF80 is -128 as a signed halfword, the panel's resting place off to the side.
    m.write16(command_menu_ee::kPanelOffset, 0xFF80);
    m.write8(command_menu_ee::kPanelEnable, 1);
    m.write64(command_menu_ee::kState, command_menu_ee::kOpen);
    std::vector<std::int16_t> in;
    // The way from -128 to 128 is 256 units at 40 a frame, so it takes seven frames; the eighth
    // shows that the panel then stays put.
    for (int i = 0; i < 8; ++i) {
        slide_command_panel(h.ui);
        in.push_back(static_cast<std::int16_t>(h.r.mem().read16(command_menu_ee::kPanelOffset)));
    }
    // The last step is cut short: 112 + 40 would be 152, but the offset stops at 128. Sliding out
    // mirrors this and stops at -128.
    EXPECT_EQ(in, (std::vector<std::int16_t>{-88, -48, -8, 32, 72, 112, 128, 128}));
    // The highlighted row's help text (line 2) beside the panel sprite.
    EXPECT_EQ(h.position(sprite(kHelpGlyphs, 2)), at(28 * 16, 324 * 16));
    EXPECT_EQ(h.position(sprite(kMenuSprites, 77)), at(128 * 16, 346 * 16));
    h.r.mem().write64(command_menu_ee::kState, command_menu_ee::kFlash);  // choosing closes it
    std::vector<std::int16_t> out;
    for (int i = 0; i < 8; ++i) {
        slide_command_panel(h.ui);
        out.push_back(static_cast<std::int16_t>(h.r.mem().read16(command_menu_ee::kPanelOffset)));
    }
    EXPECT_EQ(out, (std::vector<std::int16_t>{88, 48, 8, -32, -72, -112, -128, -128}));
}

TEST(HelpPanel, StaysOutWhenNotEnabled) {
    Help h;
    SimMemory m = h.r.mem();
    m.write16(command_menu_ee::kPanelOffset, 0xFF80);
    m.write8(command_menu_ee::kPanelEnable, 0);
    m.write64(command_menu_ee::kState, command_menu_ee::kOpen);
    // The menu is open, so the zero enable byte alone keeps the offset at rest and the queue
    // empty.
    slide_command_panel(h.ui);
    EXPECT_EQ(static_cast<std::int16_t>(h.r.mem().read16(command_menu_ee::kPanelOffset)), -128);
    EXPECT_TRUE(h.queued().empty());
}

}  // namespace
}  // namespace mr::command_help_tests
