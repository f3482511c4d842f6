// The campaign fixture's screens between the briefing and the sortie can be read: the Game runs the
// folder into the deployment menu, and the 2D layer's frames hold every menu item's lettered
// picture, the frames and the cursor whole, the help line of the item under the cursor in the
// letters of the text font, and the no-team sign when SORTIE finds no team; the menu keeps those
// pictures' colours through every screen it opens; the briefing's situation scene shows its map
// and labels.
#include "game/frontend/campaign.hpp"
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/texture_banks.hpp"
#include "tests/support/campaign_menu_pictures.hpp"
#include "tests/support/campaign_run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mr {
namespace {

using test::CampaignRun;
using test::frame_draws;
using test::frame_shows;

// Runs from the title through NEW GAME and the briefing into the deployment menu's main step.
void run_into_the_deployment_menu(CampaignRun& run) {
    ASSERT_TRUE(run.to_deployment_menu());
    run.tick();
}

bool draws_help_line(const CampaignRun& run, std::size_t line) {
    return test::frame_reads(run.layer, test::deployment_menu_lines()[line]);
}

TEST(CampaignMenus, DeploymentMenuShowsItsItemsAndTheHelpLineOfTheCursor) {
    CampaignRun run;
    run_into_the_deployment_menu(run);
    // The first mission's layout: SORTIE, BRIEFING, TEAM SETUP, ROUTE SETUP, INFORMATION, ADVICE,
    // SAVE, OPTIONS and BACK.
    for (const std::uint32_t sprite : {13u, 5u, 8u, 9u, 6u, 7u, 10u, 11u, 12u})
        EXPECT_TRUE(frame_shows(run.layer, test::deployment_menu_picture(sprite)))
            << test::deployment_menu_item(sprite);
    // The frames around the menu, the map and the help line, and the cursor; not the dialog's
    // answers nor the no-team sign.
    for (const std::uint32_t sprite : {0u, 1u, 2u, 4u, 14u})
        EXPECT_TRUE(frame_shows(run.layer, test::deployment_menu_picture(sprite))) << "sprite " << sprite;
    for (const std::uint32_t sprite : {44u, 45u, 57u})
        EXPECT_FALSE(frame_draws(run.layer, test::deployment_menu_picture(sprite))) << "sprite " << sprite;

    // The help line follows the cursor: SORTIE's, then BRIEFING's one row down, in letters.
    EXPECT_TRUE(draws_help_line(run, 0));
    EXPECT_FALSE(draws_help_line(run, 1));
    run.tick(pad_button::kDown);
    run.tick();
    EXPECT_TRUE(draws_help_line(run, 1));
    EXPECT_FALSE(draws_help_line(run, 0));

    // The status panel's target text: one entry of one row, in the full-width letters, whole.
    EXPECT_TRUE(run.has_message("deployment screen: target text tgt/target_05.txt: 1 lines (w x h 352x22)"));
    EXPECT_TRUE(test::frame_reads(run.layer, test::kFirstMissionTarget));
}

// SORTIE without a pilot in the sortie slots shows the no-team sign over the menu until cross.
TEST(CampaignMenus, SortieWithoutATeamShowsTheNoTeamSign) {
    CampaignRun run;
    run_into_the_deployment_menu(run);
    // The new game's team taken out of the sortie slots, as TEAM SETUP leaves them with no pilot.
    for (std::uint32_t s = 0; s < 3; ++s) run.game->boot().write8(roster_ee::kSortieSlots + s, roster_ee::kEmptySlot);
    const test::IndexPicture sign = test::deployment_menu_picture(57);
    EXPECT_FALSE(frame_draws(run.layer, sign));
    run.tick(pad_button::kCross);
    ASSERT_TRUE(run.run_until([&] { return frame_shows(run.layer, sign); }));
    EXPECT_TRUE(frame_shows(run.layer, test::deployment_menu_picture(13)));
    // SORTIE's help line stays under the sign, beside the target text.
    EXPECT_TRUE(draws_help_line(run, 0));
    EXPECT_TRUE(test::frame_reads(run.layer, test::kFirstMissionTarget));
}

// Menu set 0's sprites the deployment menu draws in every frame of its main step: its panel, top
// bar, help bar and map frame, the nine items of the first mission and the cursor; each shows the
// bank of its number.
constexpr std::uint32_t kMenuPictures[] = {0, 1, 2, 4, 13, 5, 8, 9, 6, 7, 10, 11, 12, 14};

// The sixteen CLUT words of each of those banks, as the deployment file holds them in EE memory.
std::vector<std::uint32_t> menu_palettes(const CampaignRun& run) {
    const BootImage& b = run.game->boot();
    const std::uint32_t chain = b.read32(b.read32(deploy_ee::kMenuSets) + 24);
    std::vector<std::uint32_t> words;
    for (const std::uint32_t n : kMenuPictures) {
        const std::uint32_t bank = bank_chain_nth(b, chain, static_cast<std::int32_t>(n));
        const std::uint32_t clut = bank + b.read32(bank + 4) + 16;
        for (std::uint32_t i = 0; i < 16; ++i) words.push_back(b.read32(clut + 4 * i));
    }
    return words;
}

// A driver of the run (campaign_run_until) that compares the menu's palettes with `kept` after
// every tick and notes the menu state of the first tick that finds them changed (the menu's own
// state 0, or the state of the screen it opened).
struct PaletteWatch {
    CampaignRun& run;
    Game* game = run.game.get();
    std::vector<std::uint32_t> kept = menu_palettes(run);
    int changed_in_state = -1;
    void tick(std::uint16_t held = 0) {
        run.tick(held);
        if (changed_in_state < 0 && menu_palettes(run) != kept)
            changed_in_state = run.u8(deploy_ee::kMenuState);
    }
};

// A screen of the first mission's deployment menu: its row, the menu state it runs in, and the
// buttons that leave it, each pressed in turn.
struct MenuScreen {
    const char* name;
    std::uint8_t row;
    std::uint8_t state;
    std::vector<std::uint16_t> way_out;
};

// The menu's pictures keep their colours through every screen the menu opens and closes, as the
// player goes down the menu: neither the menu's own palette cycling nor a screen's (TEAM SETUP
// cycles banks of the set it shares with the menu) turns the palette of a bank the menu draws, and
// back in the menu every item, frame and the cursor is drawn in its own colours. The fixture's
// TEAM SETUP once cycled banks 10..14 (SAVE, OPTIONS, BACK, SORTIE and the cursor), and its menu
// bank 0 (the panel) five times over.
TEST(CampaignMenus, DeploymentMenuKeepsItsColoursThroughEveryScreenItOpens) {
    using namespace pad_button;
    const MenuScreen screens[] = {
        {"BRIEFING", 1, 1, {kCross}},
        {"TEAM SETUP", 2, 9, {kTriangle, kCross}},
        {"ROUTE SETUP", 3, 5, {kTriangle, kCross}},
        {"INFORMATION", 4, 2, {kTriangle, kCross}},
        {"ADVICE", 5, 3, {kTriangle, kCross}},
        {"SAVE", 6, 8, {kTriangle, kCross}},  // cancel asks whether to leave unsaved: yes
        {"OPTIONS", 7, 7, {kTriangle, kCross}},
    };
    CampaignRun run;
    run_into_the_deployment_menu(run);
    PaletteWatch watch{run};
    // The menu alone, long enough for its own cycling to turn many times.
    for (int i = 0; i < 60; ++i) watch.tick();
    EXPECT_EQ(watch.changed_in_state, -1) << "the menu turned a palette of its own pictures";
    for (const MenuScreen& s : screens) {
        SCOPED_TRACE(s.name);
        watch.kept = menu_palettes(run);
        watch.changed_in_state = -1;
        const auto until = [&watch](auto done, std::uint16_t button = 0) {
            return test::campaign_run_until(watch, done, button);
        };
        ASSERT_TRUE(until([&] { return run.menu_cursor() == s.row; }, kDown));
        ASSERT_TRUE(until([&] { return !run.in_menu_main(); }, kCross));
        ASSERT_TRUE(until([&] { return run.u8(deploy_ee::kMenuState) == s.state; }));
        for (int i = 0; i < 60; ++i) watch.tick();
        for (const std::uint16_t button : s.way_out) {
            for (int i = 0; i < 4; ++i) watch.tick(button);
            for (int i = 0; i < 24; ++i) watch.tick();
        }
        ASSERT_TRUE(until([&] { return run.in_menu_main(); }));
        EXPECT_EQ(watch.changed_in_state, -1) << "a palette of the menu's pictures turned in menu state "
                                              << watch.changed_in_state;
        watch.tick();
        for (const std::uint32_t sprite : kMenuPictures)
            EXPECT_TRUE(frame_shows(run.layer, test::deployment_menu_picture(sprite)))
                << "sprite " << sprite << " " << test::deployment_menu_item(sprite) << ": "
                << test::frame_places(run.layer, test::deployment_menu_picture(sprite));
    }
}

// The briefing's situation scene shows its map and its three labels.
TEST(CampaignMenus, SituationSceneShowsItsMapAndLabels) {
    CampaignRun run;
    ASSERT_TRUE(run.run_until([&] { return run.title_state() == 3; }, pad_button::kStart));
    ASSERT_TRUE(run.run_until([&] { return run.game->campaign_state() == 6; }, pad_button::kCross));
    ASSERT_TRUE(run.run_until(
        [&] { return run.has_message("briefing: situation scene (FUN_001bd778, stuat) started"); }));
    run.tick();
    for (std::uint32_t bank = 0; bank < 4; ++bank)
        // The scene's sprites draw at half size (their layout is in layout units).
        EXPECT_TRUE(frame_shows(run.layer, test::situation_picture(bank), 0.5f))
            << "bank " << bank << ": " << test::frame_places(run.layer, test::situation_picture(bank));
}

}  // namespace
}  // namespace mr
