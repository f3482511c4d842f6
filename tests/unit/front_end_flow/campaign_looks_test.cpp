// What a person sees of the campaign fixture's first mission: the HUD's map window shows the
// stage's map picture (a checker of two greens with a compass rose, north at the top) as play
// runs, and the deployment's map shows the same picture.
#include "game/frontend/deployment_ee.hpp"
#include "tests/support/campaign_stage_pictures.hpp"
#include "tests/unit/front_end_flow/campaign_run.hpp"

#include <gtest/gtest.h>

namespace mr {
namespace {

using test::CampaignRun;

// The stage map's size in cells (the fixture's small stage: 4 x 3 tiles of 10 cells).
constexpr int kMapCellsX = 40;
constexpr int kMapCellsZ = 30;

// A CampaignRun taken through NEW GAME and the briefing into the first mission's deployment.
struct LooksRun : CampaignRun {
    PremissionServices sortie;
    LooksRun() {
        if (!run_until([&] { return title_state() == 3; }, pad_button::kStart) ||
            !run_until([&] { return game->campaign_state() == 7; }, pad_button::kCross) ||
            !run_until([&] { return game->boot().read8(deploy_ee::kTopState) == 1; }))
            throw std::runtime_error("no deployment menu");
    }
    // Answers the deployment menu with SORTIE and ticks into the mission.
    void sortie_now() {
        sortie = services;
        sortie.deployment_menu = [](const FrontEnd&) { return 1; };
        game->services = &sortie;
        if (!run_until([&] { return game->mission() != nullptr; })) throw std::runtime_error("no mission");
    }
    // Ticks until the frame draws the picture; false after `ticks`.
    bool shows_within(const test::IndexPicture& p, int ticks) {
        for (int t = 0; t < ticks; ++t) {
            if (test::frame_draws(layer, p)) return true;
            tick();
        }
        return test::frame_draws(layer, p);
    }
};

TEST(CampaignLooks, TheMapWindowShowsTheCheckerWithItsCompassRoseInDeploymentAndMission) {
    const test::IndexPicture map = test::campaign_map_picture(kMapCellsX, kMapCellsZ);
    // The picture is the one a person should see: both checker colours and the red north point
    // above the centre (north at the top), the centre itself white.
    EXPECT_EQ(map.at(0, 0), test::kMapCheckerA);
    EXPECT_EQ(map.at(test::kMapCheckerCell, 0), test::kMapCheckerB);
    EXPECT_EQ(map.at(kMapCellsX / 2, kMapCellsZ / 2 - 4), test::kMapNorth);
    EXPECT_NE(map.at(kMapCellsX / 2, kMapCellsZ / 2 + 4), test::kMapNorth);

    LooksRun run;
    EXPECT_TRUE(run.shows_within(map, 60)) << "the deployment's map";
    run.sortie_now();
    EXPECT_TRUE(run.shows_within(map, 30 * 30)) << "the mission's map window";
}

}  // namespace
}  // namespace mr
