// The front end's OPTIONS controller page and game settings page, opened from the main page.
#include "tests/unit/briefing/options_rig.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using mr::test::kPadCross;
using mr::test::kPadDown;
using mr::test::kPadLeft;
using mr::test::kPadRight;
using mr::test::kPadTriangle;
using mr::test::kPadUp;
using mr::test::OptionsRig;
using mr::test::OptionsScreenData;
namespace uo = mr::ui_options;

// The main page's row `row` opened with cross.
void open_page(OptionsRig& r, std::uint8_t row) {
    ASSERT_TRUE(r.run_to_state(2));
    r.boot().write8(uo::kMainRow, row);
    r.frame(kPadCross);
    ASSERT_EQ(r.boot().read8(uo::kPageOpen), 1);
}

std::vector<std::uint8_t> block_bytes(const OptionsRig& r, std::uint32_t at) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t i = 0; i < OptionsScreenData::kBlockBytes; ++i) out.push_back(r.boot().read8(at + i));
    return out;
}

std::int16_t tab_count(const OptionsRig& r, std::uint32_t tab) {
    return static_cast<std::int16_t>(r.boot().read16(r.options_block() + uo::kTabCounts + 2 * tab));
}

TEST(FrontControllerPage, ATypeWithoutModifiersShowsOnlyTabZero) {
    OptionsRig r;
    open_page(r, 2);
    r.frame();
    EXPECT_EQ(tab_count(r, 0), 3);
    EXPECT_EQ(tab_count(r, 1), 0);
    EXPECT_EQ(tab_count(r, 2), 0);
    for (const std::uint16_t b : {kPadLeft, kPadRight}) {
        r.frame(b);
        EXPECT_EQ(r.boot().read16(r.options_block() + uo::kShownTab), 0);
        EXPECT_TRUE(r.effects().empty());
    }
}

TEST(FrontControllerPage, TabsOfATypeWithModifiers) {
    OptionsRig r;
    open_page(r, 2);
    r.frame(kPadDown);  // type 1: two actions under L1, one under R1
    const std::uint32_t o = r.options_block();
    EXPECT_EQ(r.boot().read16(o + uo::kPreviewedType), 1);
    EXPECT_EQ(tab_count(r, 1), 2);
    EXPECT_EQ(tab_count(r, 2), 1);
    EXPECT_EQ(r.boot().read16(o + uo::kTabs[1]), 10);
    EXPECT_EQ(r.boot().read16(o + uo::kTabs[1] + 2), 0x40);
    EXPECT_EQ(r.boot().read16(o + uo::kTabs[2]), 12);
    // Left from tab 0 goes to tab 1, left again to tab 2, right from tab 2 back to tab 1.
    const std::array<std::pair<std::uint16_t, std::uint16_t>, 3> moves = {
        {{kPadLeft, 1}, {kPadLeft, 2}, {kPadRight, 1}}};
    for (const auto& [button, tab] : moves) {
        r.frame(button);
        EXPECT_EQ(r.boot().read16(o + uo::kShownTab), tab);
        EXPECT_TRUE(r.played(93));
    }
}

TEST(FrontControllerPage, NoPreviewPastEitherEnd) {
    struct Case {
        std::uint16_t type, button;
    };
    for (const Case c : {Case{7, kPadDown}, Case{0, kPadUp}}) {
        SCOPED_TRACE(c.type);
        OptionsRig r;
        open_page(r, 2);
        const std::uint32_t o = r.options_block();
        r.boot().write16(o + uo::kPreviewedType, c.type);
        const auto before = block_bytes(r, OptionsScreenData::kActiveBlock);
        r.frame(c.button);
        EXPECT_EQ(r.boot().read16(o + uo::kPreviewedType), c.type);
        EXPECT_EQ(block_bytes(r, OptionsScreenData::kActiveBlock), before);
        EXPECT_TRUE(r.effects().empty());
        EXPECT_EQ(r.boot().read8(uo::kPageOpen), 1);
    }
}

TEST(FrontControllerPage, TriangleRestoresTheBlockAndLoadsTheChosenType) {
    OptionsRig r;
    r.boot().write8(uo::kControlType, 3);
    open_page(r, 2);
    // The active block differs from type 3's table: triangle puts the opening block back and then
    // loads type 3 over it.
    r.frame(kPadDown);
    EXPECT_EQ(block_bytes(r, OptionsScreenData::kActiveBlock), block_bytes(r, OptionsScreenData::type_block(4)));
    r.frame(kPadTriangle);
    EXPECT_EQ(block_bytes(r, OptionsScreenData::kActiveBlock), block_bytes(r, OptionsScreenData::type_block(3)));
    EXPECT_EQ(r.boot().read8(uo::kControlType), 3);
    EXPECT_TRUE(r.played(88));
    EXPECT_EQ(r.boot().read8(uo::kPageOpen), 0);
    EXPECT_EQ(r.boot().read16(r.options_block() + uo::kShownTab), 0);
}

TEST(FrontControllerPage, CrossTakesThePreviewedType) {
    OptionsRig r;
    open_page(r, 2);
    r.frame(kPadDown);
    r.frame(kPadDown);
    r.frame(kPadCross);
    EXPECT_EQ(r.boot().read8(uo::kControlType), 2);
    EXPECT_TRUE(r.played(87));
    EXPECT_EQ(r.boot().read8(uo::kPageOpen), 0);
}

TEST(FrontControllerPage, ATabListsTwentyOfSixtySevenActions) {
    OptionsRig r;
    r.boot().write8(uo::kControlType, 2);
    open_page(r, 2);
    const std::uint32_t o = r.options_block();
    r.boot().write16(o + uo::kPreviewedType, 2);
    for (std::uint32_t i = 0; i < OptionsScreenData::kBlockBytes; ++i)
        r.boot().write8(OptionsScreenData::kActiveBlock + i, r.boot().read8(OptionsScreenData::type_block(2) + i));
    std::vector<std::uint8_t> tail;
    for (std::uint32_t i = 250; i < 260; ++i) tail.push_back(r.boot().read8(o + i));
    r.frame();
    r.frame();
    EXPECT_EQ(tab_count(r, 0), 20);
    EXPECT_EQ(tab_count(r, 1), 0);
    EXPECT_EQ(r.boot().read16(o + uo::kTabs[0] + 4 * 19), 19) << "actions in order";
    std::vector<std::uint8_t> after;
    for (std::uint32_t i = 250; i < 260; ++i) after.push_back(r.boot().read8(o + i));
    EXPECT_EQ(after, tail);
    EXPECT_EQ(r.notes("OPTIONS: a controller tab holds more than 20 actions; 20 are shown"), 1u);
}

TEST(FrontGameSettings, EntriesShowTheirBitsSomeInverted) {
    // Entries 3, 5 and 9 (bits 8, 15, 19) show 1 when the bit is clear.
    const std::array<std::uint32_t, 10> bits = {0, 1, 5, 8, 9, 15, 16, 17, 18, 19};
    for (std::size_t e = 0; e < 10; ++e) {
        SCOPED_TRACE(e);
        const bool inverted = e == 3 || e == 5 || e == 9;
        EXPECT_EQ(uo::setting_shown(0, e), inverted ? 1u : 0u);
        EXPECT_EQ(uo::setting_shown(1u << bits[e], e), inverted ? 0u : 1u);
        EXPECT_EQ(uo::setting_shown(~(1u << bits[e]), e), inverted ? 1u : 0u);
    }
}

TEST(FrontGameSettings, EntriesToggleTheirBits) {
    OptionsRig r;
    open_page(r, 3);
    r.frame();  // the page's first frame starts it afresh
    const std::uint32_t before = r.settings();
    r.boot().write8(mr::options_fe::kSettingsCursor, 3);
    r.frame(kPadRight);
    EXPECT_EQ(r.settings(), before ^ (1u << 8));
    EXPECT_TRUE(r.played(91));
    r.frame(kPadCross);  // and back
    EXPECT_EQ(r.settings(), before);
}

// The question stands at the screen's centre (x 320 less the x margin, which placing adds back),
// whatever the margin: its cursor at x 320.
TEST(FrontGameSettings, TheDefaultsQuestionOpensOnNo) {
    struct Case {
        const char* name;
        std::uint16_t move;  // pressed on the question before cross
        bool restored;
        std::uint32_t margin;
    };
    const Case cases[] = {{"cross on NO changes nothing", 0, false, 0},
                          {"YES restores the ten bits", kPadUp, true, 0},
                          {"YES with a screen margin of 16", kPadUp, true, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptionsRig r;
        r.boot().write32(mr::kScreenMarginX, c.margin);
        open_page(r, 3);
        r.frame();
        // Every bit set but bit 5; the defaults have only bit 5 of the ten.
        r.boot().write32(uo::kSettingsWord, ~0x20u);
        r.boot().write8(mr::options_fe::kSettingsCursor, 10);
        // The yes/no list as an earlier question left it: two rows, cursor on YES.
        const std::uint32_t yes_no = r.boot().read32(0x3A8EF4);
        r.boot().write8(yes_no + 145, 2);
        r.boot().write8(yes_no + 146, 0);
        r.frame(kPadCross);
        EXPECT_EQ(r.boot().read8(mr::options_fe::kSettingsQuestion), 1);
        EXPECT_EQ(r.boot().read8(yes_no + 146), 1) << "NO preselected";
        r.frame(kPadTriangle);  // ignored while the question is open
        EXPECT_EQ(r.boot().read8(uo::kPageOpen), 1);
        // The list's cursor sprite (sprite 1 of the prompt-marker set) beside YES.
        const std::uint32_t cursor = mr::sprite_address(r.boot(), r.boot().read32(0x3A8EF8), 1);
        EXPECT_EQ(r.boot().read16(cursor + 20), 320 * 16);
        EXPECT_EQ(r.boot().read16(cursor + 22), (236 + c.margin) * 16);  // placing adds the x margin to y too
        if (c.move != 0) r.frame(c.move);
        r.frame(kPadCross);
        EXPECT_EQ(r.boot().read8(mr::options_fe::kSettingsQuestion), 0);
        const std::uint32_t expected = c.restored ? (~0x20u & ~uo::kSettingsMask) | 0x20u : ~0x20u;
        EXPECT_EQ(r.settings(), expected);
        EXPECT_EQ(r.settings() & (uo::kVibrationBit | uo::kSoundBit), uo::kVibrationBit | uo::kSoundBit);
    }
}

TEST(FrontGameSettings, TriangleClosesAndTheNextOpeningStartsAfresh) {
    OptionsRig r;
    open_page(r, 3);
    r.frame();
    r.boot().write8(mr::options_fe::kSettingsCursor, 7);
    r.frame(kPadTriangle);
    EXPECT_EQ(r.boot().read8(uo::kPageOpen), 0);
    EXPECT_TRUE(r.played(88));
    r.frame(kPadCross);
    r.frame();
    EXPECT_EQ(r.boot().read8(mr::options_fe::kSettingsCursor), 0);
}

}  // namespace
