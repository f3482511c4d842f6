// The campaign fixture's screens between the briefing and the sortie can be read: the Game runs the
// folder into the deployment menu, and the 2D layer's frames hold every menu item's lettered
// picture, the frames and the cursor whole, the help line of the item under the cursor in the
// letters of the text font, and the no-team sign when SORTIE finds no team; the briefing's
// situation scene shows its map and labels.
#include "game/frontend/campaign.hpp"
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "tests/support/campaign_menu_pictures.hpp"
#include "tests/support/campaign_run.hpp"

#include <gtest/gtest.h>

#include <string>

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
