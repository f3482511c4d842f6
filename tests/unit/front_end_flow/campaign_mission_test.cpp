// The campaign fixture's first mission played: the road from the title into the mission on its
// stage, an order given with the pad, the objective met, the cleared sequence, the results screen
// and the campaign's next mission.
#include "game/frontend/campaign.hpp"
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/title.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/flow/story_scene_ee.hpp"
#include "tests/support/campaign_stage.hpp"
#include "tests/unit/front_end_flow/campaign_run.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace mr {
namespace {

using test::CampaignRun;

TEST(CampaignMission, Explore) {
    CampaignRun run;
    run.drawing = false;
    ASSERT_TRUE(run.run_until([&] { return run.title_state() == 3; }, pad_button::kStart));
    ASSERT_TRUE(run.run_until([&] { return run.game->campaign_state() == 7; }, pad_button::kCross));
    ASSERT_TRUE(run.run_until([&] { return run.game->boot().read8(deploy_ee::kTopState) == 1; }));
    PremissionServices services;
    services.deployment_menu = [](const FrontEnd&) { return 1; };
    run.game->services = &services;
    const std::size_t before = run.game->messages().size();
    bool in = false;
    try {
        in = run.run_until([&] { return run.game->mission() != nullptr; });
    } catch (const std::exception& e) {
        std::printf("EXC %s\n", e.what());
    }
    for (std::size_t i = before; i < run.game->messages().size(); ++i) std::printf("M %s\n", run.game->messages()[i].c_str());
    ASSERT_TRUE(in);
    std::size_t seen = run.game->messages().size();
    for (int t = 0; t < 900 && run.game->mission(); ++t) {
        run.tick();
        for (; seen < run.game->messages().size(); ++seen) std::printf("T%d %s\n", t, run.game->messages()[seen].c_str());
        if (t % 60 == 0 && run.game->mission()) {
            const MissionStatus s = run.game->mission()->mission_status();
            SimMemory mem = run.game->mission()->memory();
            std::printf("t%d mode %u phase %d sub %d window %u done %d ev %d/%d blend %f\n", t, s.mode, s.phase, s.sub_step, s.window_state, s.objective_done,
                        (int)mem.read32(flow_ee::kEventStep), (int)mem.read32(kEventState), mem.read_float(flow_ee::kCameraBlend));
        }
    }
    if (run.game->mission())
        for (const auto& r : run.game->mission()->reports()) std::printf("R %s\n", r.c_str());
}

}  // namespace
}  // namespace mr
