// The deployment menu with scripted pads: its layouts by mission, the choice of an item, the SORTIE
// check and confirmation, the hand-over to the sub-screens and back, and the opening's snapping of
// a moving status panel.
#include "game/audio/ee_sound.hpp"
#include "game/frontend/campaign.hpp"
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/team_setup_ee.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/screen_fades.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/pad_report.hpp"
#include "tests/unit/deployment/deployment_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace mr {
namespace {

namespace de = deploy_ee;
using test::DeploymentRig;
using test::FrontEndData;

constexpr std::uint16_t kCross = 0x40, kTriangle = 0x10, kStart = 0x800, kUp = 0x1000, kDown = 0x4000;

// The assets built, the save flags word as the deployment set-up leaves it, and the menu in its
// main step unless asked otherwise.
struct Menu : DeploymentRig {
    explicit Menu(const std::function<void(FrontEndData&)>& tweak = {}) : DeploymentRig({}, tweak) {
        fe().build_deployment_assets();
        ee().write8(de::kOpenFirst, 1);
        ee().write8(de::kCloseFirst, 1);
    }
    void main_step() const {
        ee().write8(de::kMenuState, 0);
        ee().write8(de::kTopState, 1);
    }
    std::uint32_t list() const { return ee().read32(de::kMenuLists); }
    std::uint32_t confirm_list() const { return list() + 148; }
    std::int32_t cursor(std::uint32_t l) const {
        return static_cast<std::int8_t>(ee().read8(l + ui_lists::kCursor));
    }
    std::vector<std::int16_t> items() const {
        std::vector<std::int16_t> out;
        const auto n = static_cast<std::int8_t>(ee().read8(list() + ui_lists::kCount));
        for (std::int32_t i = 0; i < n; ++i)
            out.push_back(static_cast<std::int16_t>(ee().read16(list() + 2 * static_cast<std::uint32_t>(i))));
        return out;
    }
    std::int32_t menu(std::uint16_t pressed) {
        return frame(pressed, [](const FrontEnd& f) { return f.deployment_menu(); });
    }
    void team(std::uint8_t p) const {
        ee().write8(roster_ee::kSortieSlots, p);
        ee().write16(roster_ee::kSortieSlots + 1, 0xFFFF);
    }
    // Whether menu TextField line n was queued in the last frame.
    bool line_queued(std::int32_t n) const {
        const std::uint32_t sprite =
            ee().read32(ee().read32(de::kFields) + 76) + kSpriteSize * static_cast<std::uint32_t>(n);
        const auto layer = DrawQueue::read_layer(boot(), 1);
        return std::any_of(layer.begin(), layer.end(),
                           [&](const DrawQueueEntry& e) { return e.address == sprite; });
    }
    bool sprite_queued(std::int32_t n, std::uint16_t priority) const {
        const std::uint32_t sprite = sprite_address(boot(), ee().read32(de::kMenuSets), n);
        const auto layer = DrawQueue::read_layer(boot(), 1);
        return std::any_of(layer.begin(), layer.end(), [&](const DrawQueueEntry& e) {
            return e.address == sprite && e.priority == priority;
        });
    }
};

TEST(DeploymentMenu, LayoutsByMissionCycleAndProgram) {
    struct Case {
        std::string name;
        std::uint8_t mission, cycle;
        std::int16_t program;
        std::int32_t type;
        std::vector<std::int16_t> items;
        std::uint32_t help_table;  // where the help line of cursor 2 comes from (0: the cursor)
    };
    const Case cases[] = {
        {"mission 0: no back item", 0, 0, 0, 0, {13, 5, 8, 9, 6, 7, 10, 11}, 0},
        {"mission 8: no ADVICE", 8, 0, 0, 1, {13, 5, 8, 9, 6, 10, 11, 12}, de::kHelpLinesType1},
        {"mission 9", 9, 0, 0, 1, {13, 5, 8, 9, 6, 10, 11, 12}, de::kHelpLinesType1},
        {"mission 11", 11, 0, 0, 1, {13, 5, 8, 9, 6, 10, 11, 12}, de::kHelpLinesType1},
        {"mission 3", 3, 0, 0, 2, {13, 5, 8, 9, 6, 7, 10, 11, 12}, 0},
        {"a later cycle", 3, 1, 0, 3, {13, 5, 8, 9, 10, 11, 12}, de::kHelpLinesType3},
        {"a program mission", 3, 0, 1, 3, {13, 5, 8, 9, 10, 11, 37}, de::kHelpLinesProgram},
        // Only flag 1 is a program mission's: another flag has the ordinary back item and help.
        {"program flag 2", 3, 0, 2, 3, {13, 5, 8, 9, 10, 11, 12}, de::kHelpLinesType3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Menu r([&](FrontEndData& d) {
            d.put8(kEeMissionNumber, c.mission).put8(kEeRoundNumber, c.cycle);
            d.put16(roster_ee::kProgramMode, static_cast<std::uint16_t>(c.program));
            d.put16(de::kHelpLinesType1 + 4, 11)
                .put16(de::kHelpLinesType3 + 4, 12)
                .put16(de::kHelpLinesProgram + 4, 13);
        });
        EXPECT_EQ(r.fe().deployment_menu_layout(), c.type);
        EXPECT_EQ(r.items(), c.items);
        EXPECT_EQ(static_cast<std::int8_t>(r.ee().read8(r.list() + ui_lists::kVisible)),
                  static_cast<std::int8_t>(c.items.size()));
        r.ee().write8(r.list() + ui_lists::kCursor, 2);
        r.frame(0, [](const FrontEnd& f) {
            f.deployment_menu_help_line();
            return 0;
        });
        const std::int32_t line = c.help_table == 0                     ? 2
                                  : c.help_table == de::kHelpLinesType1 ? 11
                                  : c.help_table == de::kHelpLinesType3 ? 12
                                                                        : 13;
        EXPECT_TRUE(r.line_queued(line));
    }
}

// Every frame of the menu, opening, in its main step and closing, shows the menu's frame: sprites
// 0, 1, 2 and 4 of menu set 0 at priority 0x8000 (sprite 3 is no part of it).
TEST(DeploymentMenu, EachPhaseQueuesTheMenusFrame) {
    for (const std::uint8_t phase : {0, 1, 2}) {  // opening, main step, closing
        SCOPED_TRACE(static_cast<int>(phase));
        Menu r;
        r.ee().write8(de::kMenuState, 0);
        r.ee().write8(de::kTopState, phase);
        r.menu(0);
        for (const std::int32_t n : {0, 1, 2, 4}) EXPECT_TRUE(r.sprite_queued(n, 0x8000)) << n;
        EXPECT_FALSE(r.sprite_queued(3, 0x8000));
    }
}

TEST(DeploymentMenu, ItemChoiceByLayoutType) {
    // Item n (1..9) by type: the state chosen (255 none); SORTIE opens the check and chooses none.
    const std::uint8_t expected[9][4] = {
        {255, 255, 255, 255}, {1, 1, 1, 1},  {9, 9, 9, 9},    {5, 5, 5, 5},        {2, 2, 2, 8},
        {3, 8, 3, 7},         {8, 7, 8, 11}, {7, 11, 7, 255}, {255, 255, 11, 255},
    };
    Menu r;
    for (std::int32_t t = 0; t < 4; ++t) {
        for (std::int32_t n = 1; n <= 9; ++n) {
            r.ee().write8(de::kTopMode, 0);
            EXPECT_EQ(r.fe().deployment_menu_choice(de::kTopMode, t, n), expected[n - 1][t]) << t << " " << n;
            EXPECT_EQ(r.ee().read8(de::kTopMode), n == 1 ? 9 : 0) << t << " " << n;
        }
        EXPECT_EQ(r.fe().deployment_menu_choice(de::kTopMode, t, 0), 255);
    }
}

TEST(DeploymentMenu, CancelOnlyPutsTheCursorBackToTheTop) {
    Menu r([](FrontEndData& d) { d.put8(kEeMissionNumber, 0); });
    r.main_step();
    r.menu(0);
    r.ee().write8(r.list() + ui_lists::kCursor, 4);
    EXPECT_EQ(r.menu(kTriangle), 0);
    EXPECT_EQ(r.cursor(r.list()), 0);
    EXPECT_TRUE(r.played(88));
    EXPECT_EQ(r.ee().read8(de::kTopState), 1);  // still in the main step
}

TEST(DeploymentMenu, TeamSetupTakesTheFirstSortieSlot) {
    Menu r;
    r.team(17);
    r.ee().write32(scene_ee::kDeploymentFlags, 0xF805);
    // The SORTIE dialog's list as a NO left it: reset, so that the dialog opens afresh.
    r.ee().write8(r.confirm_list() + ui_lists::kCursor, 1);
    EXPECT_EQ(r.fe().deployment_menu_choice(de::kTopMode, 2, 3), 9);
    EXPECT_EQ(r.ee().read32(scene_ee::kDeploymentFlags), 0xF811u);
    EXPECT_EQ(r.cursor(r.confirm_list()), 0);
}

TEST(DeploymentMenu, SortieWithoutATeamShowsTheMessageUntilCrossTriangleOrStart) {
    for (const std::uint16_t leave : {kCross, kTriangle, kStart}) {
        Menu r;
        r.team(255);
        r.main_step();
        r.menu(0);
        EXPECT_EQ(r.menu(kCross), 0);  // SORTIE, the first item
        EXPECT_EQ(r.ee().read8(de::kTopMode), 9);
        for (int f = 0; f < 3; ++f) {
            EXPECT_EQ(r.menu(kUp), 0);
            EXPECT_TRUE(r.sprite_queued(57, 0x8028));
            EXPECT_TRUE(r.line_queued(0));  // the no-team message's line
            EXPECT_EQ(r.ee().read8(de::kTopMode), 9);
        }
        EXPECT_EQ(r.menu(leave), 0);
        EXPECT_EQ(r.ee().read8(de::kTopMode), 0);
        EXPECT_TRUE(r.played(87));
        EXPECT_EQ(r.ee().read8(de::kTopState), 1);
    }
}

// The dialog's list plays its cursor sound (93) but no decide sound of its own: the menu plays the
// one sound of each answer (87 for YES, 88 for NO and cancel).
TEST(DeploymentMenu, ConfirmationOpensOnNoAndAnswers) {
    struct Case {
        std::string name;
        std::vector<std::uint16_t> pads;  // in the confirmation, after it opened
        std::uint8_t mode;
        std::vector<std::vector<std::uint32_t>> sounds;  // of each pad's frame
        bool confirmed;
    };
    const Case cases[] = {
        {"NO", {kCross}, 0, {{88}}, false},
        {"cancel", {kTriangle}, 0, {{88}}, false},
        {"start does nothing", {kStart}, 12, {{}}, false},
        {"YES", {kUp, kCross}, 0, {{93}, {87}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Menu r;
        r.team(4);
        r.main_step();
        r.menu(0);
        r.menu(kCross);  // SORTIE
        r.menu(0);       // the check finds a team: the dialog
        EXPECT_EQ(r.ee().read8(de::kTopMode), 12);
        EXPECT_EQ(r.cursor(r.confirm_list()), 1);
        EXPECT_TRUE(r.line_queued(0));  // the check's line, on the frame it opens the dialog
        r.menu(0);
        EXPECT_TRUE(r.line_queued(24));  // the dialog's question
        for (std::size_t k = 0; k < c.pads.size(); ++k) {
            r.menu(c.pads[k]);
            EXPECT_EQ(r.sounds(), c.sounds[k]) << "pad " << k;
        }
        EXPECT_EQ(r.ee().read8(de::kTopMode), c.mode);
        EXPECT_EQ(r.messages("deployment menu: SORTIE confirmed"), c.confirmed ? 1u : 0u);
        EXPECT_EQ(r.ee().read8(de::kTopState), c.confirmed ? 2 : 1);
    }
}

TEST(DeploymentMenu, SortieReturnsOneOnlyAfterTheFadeAndTheStreams) {
    Menu r;
    r.fe().roster_base();  // built now: its first use resets the pilots' tables and slots
    r.team(4);
    r.main_step();
    r.menu(0);
    r.menu(kCross);
    r.menu(0);
    r.menu(kUp);
    // A stream plays (the single stream channel is taken) until the test ends it.
    r.ee().write32(ee_sound::kChannelSingle, 1);
    ASSERT_EQ(r.menu(kCross), 0);  // YES
    ASSERT_EQ(r.ee().read8(de::kTopState), 2);
    int frames = 0;
    while (!r.fe().fade_done(1) && frames < 400) {
        EXPECT_EQ(r.menu(0), 0) << frames;
        ++frames;
    }
    EXPECT_GT(frames, 60);  // the fade to black takes two seconds
    // Faded out, but the stream still plays: nothing yet.
    for (int f = 0; f < 10; ++f) EXPECT_EQ(r.menu(0), 0) << f;
    EXPECT_EQ(r.ee().read8(de::kTopState), 2);
    r.ee().write32(ee_sound::kChannelSingle, 0);
    EXPECT_EQ(r.menu(0), 0);  // the closing ends: state 10
    EXPECT_EQ(r.ee().read8(de::kMenuState), 10);
    EXPECT_EQ(r.ee().read16(de::kMenuClosed), 0);
    // Pilot 4 in a suit with its own cannons but a hand weapon: the sortie gives it the cannon.
    r.ee().write8(roster_ee::kSuit + 4, 29);
    r.ee().write8(roster_ee::kWeapon + 4, 3);
    EXPECT_EQ(r.menu(0), 1);  // sortie
    EXPECT_EQ(r.ee().read8(roster_ee::kWeapon + 4), 26);
    EXPECT_EQ(r.messages("experimental: sortie slot 0 pilot 4 suit 1D cannot carry weapon 03: its own cannon 1A instead"),
              1u);
}

// The menu closing into one of its screens remembers the sortie team for the next deployment.
TEST(DeploymentMenu, ClosingIntoAScreenRemembersTheSortieTeam) {
    Menu r;
    for (std::uint32_t s = 0; s < 3; ++s) {
        r.ee().write8(roster_ee::kSortieSlots + s, static_cast<std::uint8_t>(5 + s));
        r.ee().write8(roster_ee::kRememberedSortie + s, 0);
    }
    r.ee().write8(de::kMenuState, 0);
    r.ee().write8(de::kTopState, 2);
    r.ee().write16(de::kChosen, 8);  // OPTIONS
    r.ee().write16(de::kMenuClosed, 1);  // as the screen before TEAM SETUP leaves it
    for (int f = 0; f < 200 && r.ee().read8(de::kMenuState) == 0; ++f) r.menu(0);
    ASSERT_EQ(r.ee().read8(de::kMenuState), 7);
    EXPECT_EQ(r.ee().read16(de::kMenuClosed), 0);
    EXPECT_EQ(r.ee().read8(de::kCloseFirst), 1);  // the next closing starts with its fade
    for (std::uint32_t s = 0; s < 3; ++s) EXPECT_EQ(r.ee().read8(roster_ee::kRememberedSortie + s), 5 + s) << s;
}

TEST(DeploymentMenu, ReturnFromRouteSetupFadesInOverHalfASecondAndStoresTheRoutes) {
    {
        // At a rate word of 1 half a second is no frame: the fade takes one.
        Menu r;
        r.ee().write8(de::kMenuState, 5);
        r.ee().write32(screen_fx::kFramesPerSecond, 1);
        r.menu(0);
        r.menu(0);
        ASSERT_EQ(r.ee().read8(de::kMenuState), 0);
        EXPECT_EQ(r.ee().read16(kEeFadeFrames + 2), 0);
        EXPECT_FLOAT_EQ(r.ee().read_float(0x3A820C), -128.0f);
    }
    Menu r;
    r.ee().write8(de::kMenuState, 5);
    r.screen_frames = 2;
    // Routes as ROUTE SETUP leaves them; stage 3 keeps its routes in saved set 0.
    for (const std::uint32_t k : {0u, 100u})
        r.ee().write8(route_ee::kPoints + k, static_cast<std::uint8_t>(0x5A + k));
    EXPECT_EQ(r.menu(0), 0);
    EXPECT_EQ(r.ee().read8(de::kMenuState), 5);
    EXPECT_NE(r.ee().read8(route_ee::kSavedSets + 100), 0x5A + 100);
    r.frame(0, [](const FrontEnd& f) { return f.deployment_menu(); });
    EXPECT_EQ(r.ee().read8(de::kMenuState), 0);
    EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "route_setup"), 2);
    // The fade channel 1 was set and has taken one step: 60 frames a second, so 30 frames.
    EXPECT_EQ(r.ee().read16(kEeFadeFrames + 2), 29);
    EXPECT_FLOAT_EQ(r.ee().read_float(0x3A820C), -128.0f / 30.0f);
    for (const std::uint32_t colour : kEeFadeColours) EXPECT_EQ(r.ee().read32(colour + 4), 0u);
    for (const std::uint32_t k : {0u, 100u}) EXPECT_EQ(r.ee().read8(route_ee::kSavedSets + k), 0x5A + k) << k;
}

TEST(DeploymentMenu, SubScreensReturnToTheTopMenu) {
    struct Case {
        std::uint8_t state;
        std::string call;
        std::uint8_t after;
    };
    const Case cases[] = {{4, "support_screen", 9}, {7, "options_screen", 0}, {9, "team_setup", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Menu r;
        r.team_setup_exit = 3;
        r.ee().write8(de::kMenuState, c.state);
        r.menu(0);
        EXPECT_EQ(r.ee().read8(de::kMenuState), c.state);
        r.menu(0);
        EXPECT_EQ(r.ee().read8(de::kMenuState), c.after);
        EXPECT_EQ(r.calls.back(), c.call);
    }
    Menu r;
    r.ee().write8(de::kMenuState, 11);
    EXPECT_EQ(r.menu(0), 11);
    EXPECT_EQ(r.ee().read8(de::kMenuState), 0);
}

TEST(DeploymentMenu, OpeningSnapsAMovingPanel) {
    struct Case {
        std::int16_t state, offset;
        std::uint32_t flags;
        std::int16_t state_after, offset_after;
    };
    const Case cases[] = {
        {1, 200, 0x800, 2, 410},  // sliding out: hidden at 410, not 416
        {3, 200, 0x800, 0, 0},    // sliding in: shown
        {2, 416, 0x800, 2, 416},  // hidden stays
        {1, 200, 0, 0, 0},        // the first opening resets the panel
        {2, 416, 0xF800, 2, 416},  // a later opening with bits 12..15 set
    };
    for (const Case& c : cases) {
        Menu r;
        r.ee().write32(scene_ee::kDeploymentFlags, c.flags);
        r.ee().write16(de::kPanelState, static_cast<std::uint16_t>(c.state));
        r.ee().write16(de::kPanelOffset, static_cast<std::uint16_t>(c.offset));
        r.frame(0, [](const FrontEnd& f) { return f.deployment_menu_open(); });
        EXPECT_EQ(static_cast<std::int16_t>(r.ee().read16(de::kPanelState)), c.state_after) << c.state;
        EXPECT_EQ(static_cast<std::int16_t>(r.ee().read16(de::kPanelOffset)), c.offset_after) << c.state;
        // Bits 12..15 cleared, bit 11 set.
        EXPECT_EQ(r.ee().read32(scene_ee::kDeploymentFlags) & 0xF800u, 0x800u);
    }
}

}  // namespace
}  // namespace mr

namespace mr {
namespace {

TEST(DeploymentCampaign, StateSevenBuildsRunsTheMenuToSortieAndReleases) {
    DeploymentRig r(
        {}, [](FrontEndData& d) { d.put8(kEeDeploymentKind, kDeployNone).put8(kEeMissionStages + 3, 3); });
    r.ee().write8(de::kOpenFirst, 1);
    r.ee().write8(de::kCloseFirst, 1);
    r.game().set_campaign_state(7);
    const auto step = [](const FrontEnd& f) { return f.game->campaign_step(0); };
    // Wait for the main step, then SORTIE, the check, YES.
    int frames = 0;
    while (r.ee().read8(de::kTopState) != 1 && frames++ < 200) r.frame(0, step);
    ASSERT_EQ(r.ee().read8(de::kTopState), 1);
    EXPECT_NE(r.ee().read32(de::kMenuSets), 0u);
    r.ee().write8(roster_ee::kSortieSlots, 4);  // a team
    for (const std::uint16_t pad : {kCross, std::uint16_t{0}, kUp, kCross}) r.frame(pad, step);
    EXPECT_EQ(r.messages("deployment menu: SORTIE confirmed"), 1u);
    frames = 0;
    while (r.game().campaign_state() == 7 && frames++ < 400) r.frame(0, step);
    EXPECT_EQ(r.game().campaign_state(), 8);
    EXPECT_TRUE(r.has_message_starting("deployment accepted: stage 3"));
    EXPECT_EQ(r.messages("deployment screen: assets built (PAK_TUK_BRF, 18 sprite sets, map window, texts) "
                         "(FUN_001c84f0 / "
                         "FUN_001c89c8 / FUN_001c87d0)"),
              1u);
    // Released: the screen's words, the campaign objects; the scene's release came last.
    EXPECT_EQ(r.ee().read32(de::kMenuSets), 0u);
    EXPECT_EQ(r.ee().read32(de::kDeploymentFile), 0u);
    EXPECT_EQ(r.ee().read32(campaign_ee::kCampaignBlock), 0u);
    EXPECT_NE(std::find(r.calls.begin(), r.calls.end(), "release_deployment_scene"), r.calls.end());
    for (const std::string& note : r.game().notes())
        EXPECT_EQ(note.find("without the pre-mission screens (not ported)"), std::string::npos) << note;
}

}  // namespace
}  // namespace mr

namespace mr {
namespace {

TEST(DeploymentMenuFrame, TheTwoDLayerDrawsItsPacketsAroundTheRadioWindowAndTheItems) {
    Menu r;
    r.team(4);
    r.main_step();
    r.menu(0);
    const auto layer1 = DrawQueue::read_layer(r.boot(), 1);
    // Everything on layer 1: packets as kind 2, sprites as kind 1; nothing on layer 2.
    EXPECT_TRUE(DrawQueue::read_layer(r.boot(), 2).empty());
    const auto kind_of = [&](std::uint32_t address) {
        for (const DrawQueueEntry& e : layer1)
            if (e.address == address) return static_cast<int>(e.kind);
        return -1;
    };
    const auto packet = [&](std::uint32_t word) { return r.ee().read32(r.ee().read32(word)); };
    for (const std::uint32_t word : {de::kBasePacket, de::kClipPacket, de::kUnclipPacket})
        EXPECT_EQ(kind_of(packet(word)), kDrawPackets) << std::hex << word;
    const std::uint32_t radio = r.ee().read32(de::kRadioWindow);
    EXPECT_EQ(kind_of(r.ee().read32(radio)), kDrawPackets);
    for (const std::int32_t item : {13, 5, 8, 9, 6, 7, 10, 11, 12})
        EXPECT_EQ(kind_of(sprite_address(r.boot(), r.ee().read32(de::kMenuSets), item)), kDrawSprite) << item;

    Gs2dLayer layer(r.game().gs_memory());
    layer.build_frame(r.game());
    // The grid's lines under the radio window's scissor, the items' sprites under the whole
    // screen's after the unclip packet.
    const std::uint64_t radio_scissor = 0x018B0041026900AFull, screen = 0x01BF0000027F0000ull;
    const auto count = [&](std::uint64_t scissor) {
        return std::count_if(layer.prims.begin(), layer.prims.end(),
                             [&](const LayerPrim& p) { return p.scissor == scissor; });
    };
    EXPECT_GE(count(radio_scissor), 31);  // 16 columns and 15 rows of lines at least
    EXPECT_GT(count(screen), 0);
    EXPECT_GT(layer.stats.sprites, 9u);
}

// TEAM SETUP itself (no stand-in) over the objects the deployment assets built: it opens, runs its
// pilot page, leaves through the exit row and gives the menu back on its TEAM SETUP row.
TEST(DeploymentMenu, TeamSetupRunsOverTheDeploymentObjects) {
    Menu r;
    r.stand_ins.team_setup = nullptr;
    r.team(2);
    r.ee().write8(team_ee::kStartFlag, 1);
    r.ee().write8(team_ee::kSelected, 2);
    r.ee().write8(de::kMenuState, 9);
    int frames = 0;
    while (r.ee().read8(team_ee::kPhase) != 1 && frames < 60) {
        r.menu(0);
        ++frames;
    }
    ASSERT_EQ(r.ee().read8(team_ee::kPhase), 1);
    r.menu(0);  // the first running frame shows the pilot page
    EXPECT_EQ(r.ee().read8(team_ee::kPage), 1);
    r.menu(0x10);  // cancel: the exit row
    EXPECT_EQ(r.ee().read16(team_ee::kFocus), 2);
    EXPECT_TRUE(r.played(88));
    r.menu(0x40);
    EXPECT_EQ(r.ee().read8(team_ee::kPhase), 2);
    frames = 0;
    while (r.ee().read8(de::kMenuState) == 9 && frames < 60) {
        r.menu(0);
        ++frames;
    }
    EXPECT_EQ(r.ee().read8(de::kMenuState), 0);
    EXPECT_EQ(r.cursor(r.list()), 2);
}

// The menu's music, stream 6, starts while the menu has not been opened in this deployment (bits
// 11..15 of the save flags word clear) and no stream plays; every frame clears the briefing's
// music flag.
TEST(DeploymentMenu, MusicStartsBeforeTheFirstOpeningWhenNoStreamPlays) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        bool playing;
        bool starts;
    };
    const Case cases[] = {
        {"first opening", 0, false, true},
        {"a stream plays", 0, true, false},
        {"opened before", 0x800, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Menu r;
        r.main_step();
        r.ee().write32(scene_ee::kDeploymentFlags, c.flags);
        r.ee().write32(ee_sound::kChannelSingle, c.playing ? 1 : 0);
        r.ee().write16(campaign_ee::kBriefingMusic, 1);
        const std::uint32_t starts = r.ee().read32(ee_sound::kStreamCounter);
        r.menu(0);
        EXPECT_EQ(r.ee().read32(ee_sound::kStreamCounter), starts + (c.starts ? 1 : 0));
        EXPECT_EQ(r.ee().read16(campaign_ee::kBriefingMusic), 0);
    }
}

// Closing for SORTIE or back stops every stream and ends only when they have ended; closing into a
// screen of the menu leaves the music playing. While it closes for SORTIE the status panel takes no
// SELECT and the dialog's question stays; closing into a screen the menu stays drawn with the panel
// that answers SELECT.
TEST(DeploymentMenu, ClosingForSortieOrBackStopsTheStreamsAndWaitsForThem) {
    struct Case {
        const char* name;
        std::int16_t chosen;  // the state + 1
        bool stops;
    };
    for (const Case& c : {Case{"sortie", 11, true}, Case{"back", 12, true}, Case{"OPTIONS", 8, false}}) {
        SCOPED_TRACE(c.name);
        Menu r;
        r.ee().write8(de::kMenuState, 0);
        r.ee().write8(de::kTopState, 2);
        r.ee().write16(de::kChosen, static_cast<std::uint16_t>(c.chosen));
        r.ee().write32(scene_ee::kDeploymentFlags, 0x800);
        r.ee().write32(ee_sound::kChannelSingle, 1);
        r.ee().write32(ee_sound::kChannelSingle + 20, 5);
        r.menu(pad_button::kSelect);
        EXPECT_EQ(r.ee().read32(ee_sound::kChannelSingle + 20), c.stops ? 0u : 5u);
        EXPECT_EQ(r.ee().read16(de::kPanelState), c.chosen == 11 ? 0 : 1);
        EXPECT_EQ(r.line_queued(24), c.chosen == 11);
        if (c.chosen == 8) {
            const std::uint32_t panel = r.ee().read32(r.ee().read32(de::kPanelPacket));
            const auto layer = DrawQueue::read_layer(r.boot(), 1);
            EXPECT_TRUE(std::any_of(layer.begin(), layer.end(), [&](const DrawQueueEntry& e) { return e.address == panel; }));
        }
        for (int f = 0; f < 300 && !r.fe().fade_done(1); ++f) r.menu(0);
        ASSERT_TRUE(r.fe().fade_done(1));
        r.menu(0);
        EXPECT_EQ(r.ee().read8(de::kTopState), c.stops ? 2 : 0);
    }
}

// The first opening of a deployment (bits 11..15 of the save flags word clear) sets the frame step
// to 1, puts the menu's cursor on its first item and fades in with the fade of style 1 (one second);
// a later opening keeps the cursor and the frame step and fades in with style 2. Every opening
// prepares the sortie tables (a melee class past 5 is mended) and, once faded in, is ready to open
// again with its fade.
TEST(DeploymentMenu, FirstOpeningResetsTheMenuALaterOneKeepsIt) {
    for (const std::uint32_t flags : {0u, 0x800u}) {
        SCOPED_TRACE(flags);
        Menu r([](FrontEndData& d) { d.put_float(screen_fx::kFadeType2FromBlack, 0.25f); });
        r.fe().roster_base();
        r.ee().write8(de::kMenuState, 0);
        r.ee().write8(de::kTopState, 0);
        r.ee().write32(scene_ee::kDeploymentFlags, flags);
        r.ee().write32(ee_sound::kChannelSingle, 1);  // no music start in the way
        r.fe().set_frame_step(2);
        r.ee().write8(r.list() + ui_lists::kCursor, 4);
        r.ee().write8(roster_ee::kMelee + 1, 9);
        r.menu(0);
        const bool first = flags == 0;
        EXPECT_EQ(r.ee().read32(kEeFrameStep), first ? 1u : 2u);
        EXPECT_EQ(r.cursor(r.list()), first ? 0 : 4);
        // One step of the fade taken: style 1 lasts a second (60 frames at step 1), style 2 a
        // quarter of a second here (7 frames at step 2).
        EXPECT_EQ(r.ee().read16(kEeFadeFrames + 2), first ? 59 : 6);
        EXPECT_LE(r.ee().read8(roster_ee::kMelee + 1), 5);
        int frames = 0;
        while (r.ee().read8(de::kTopState) == 0 && frames < 100) {
            r.menu(0);
            ++frames;
        }
        EXPECT_EQ(r.ee().read8(de::kTopState), 1);
        EXPECT_EQ(r.ee().read8(de::kOpenFirst), 1);
    }
}

// The main step's frame: the palettes of the menu's cycling banks turn on the frames whose counter
// is even; the items stand 24 pixels apart with the cursor marker 2 pixels above the item under the
// cursor; cursor moves and decisions sound; bit 8 of the save flags word and the system text's
// glyph count are cleared.
TEST(DeploymentMenu, MainStepFrameTurnsPalettesOnEvenFramesAndPlacesTheItems) {
    for (const std::uint32_t counter : {6u, 7u}) {
        SCOPED_TRACE(counter);
        Menu r;
        r.main_step();
        r.ee().write32(scene_ee::kDeploymentFlags, 0x900);
        r.ee().write16(de::kSystemGlyphCount, 500);
        const std::uint32_t set = r.ee().read32(de::kMenuSets);
        const std::uint32_t bank = bank_chain_nth(r.boot(), r.ee().read32(set + 24),
                                                  static_cast<std::int16_t>(r.ee().read16(de::kCycleBanks)));
        ASSERT_NE(bank, 0u);
        constexpr std::uint32_t kBefore = 0x1FF0000, kAfter = 0x1FF0100;
        r.fe().bank_clut_copy(bank, kBefore);
        r.ee().write32(kEeFrameCounter, counter);
        r.ee().write8(r.list() + ui_lists::kCursor, 1);
        r.menu(kDown);
        r.fe().bank_clut_copy(bank, kAfter);
        bool same = true;
        for (std::uint32_t i = 0; i < 64; i += 4) same = same && r.ee().read32(kBefore + i) == r.ee().read32(kAfter + i);
        EXPECT_EQ(same, counter % 2 == 1);

        EXPECT_TRUE(r.played(93));
        ASSERT_EQ(r.cursor(r.list()), 2);
        const auto items = r.items();
        const auto y = [&](std::int32_t n) {
            return static_cast<std::int16_t>(r.ee().read16(sprite_address(r.boot(), set, n) + kSpriteY));
        };
        const auto x = [&](std::int32_t n) {
            return static_cast<std::int16_t>(r.ee().read16(sprite_address(r.boot(), set, n) + kSpriteX));
        };
        for (std::size_t i = 1; i < items.size(); ++i) EXPECT_EQ(y(items[i]) - y(items[i - 1]), 24 * 16) << i;
        EXPECT_EQ(y(14), y(items[2]) - 2 * 16);
        EXPECT_EQ(x(14), x(items[2]));
        EXPECT_EQ(r.ee().read32(scene_ee::kDeploymentFlags), 0x800u);
        EXPECT_LT(r.ee().read16(de::kSystemGlyphCount), 500);  // counted afresh: the frame's text only
        // Cross decides the item with the list's own sound.
        r.menu(kCross);
        EXPECT_TRUE(r.played(87));
        EXPECT_EQ(r.ee().read8(de::kTopState), 2);
    }
}

// SORTIE checks all three slots: a team in slot 1 alone opens the dialog.
TEST(DeploymentMenu, SortieFindsATeamInAnySlot) {
    for (const std::uint32_t slot : {1u, 2u}) {
        SCOPED_TRACE(slot);
        Menu r;
        for (std::uint32_t s = 0; s < 3; ++s) r.ee().write8(roster_ee::kSortieSlots + s, s == slot ? 4 : 255);
        r.main_step();
        r.menu(0);
        r.menu(kCross);
        r.menu(0);
        EXPECT_EQ(r.ee().read8(de::kTopMode), 12);
        EXPECT_FALSE(r.sprite_queued(57, 0x8028));
    }
}

// OPTIONS and the save/load screen run over the roster's pilot tables brought up to date first.
TEST(DeploymentMenu, OptionsAndSaveLoadStartFromThePilotTables) {
    for (const std::uint8_t state : {7, 8}) {
        SCOPED_TRACE(static_cast<int>(state));
        Menu r;
        r.fe().roster_base();
        r.ee().write8(roster_ee::kSavedRank + 4, 0x77);  // load_pilot_tables writes the rank back
        r.ee().write8(de::kMenuState, state);
        r.menu(0);
        EXPECT_EQ(r.ee().read8(roster_ee::kSavedRank + 4), r.ee().read8(r.fe().roster_pilot_address(4)));
    }
}

}  // namespace
}  // namespace mr
