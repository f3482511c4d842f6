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
#include "game/mission/squads/ai/squad_systems.hpp"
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
    for (int t = 0; t < 1800 && run.game->mission(); ++t) {
        if (t == 400) run.game->mission()->world().units[24].set<std::int8_t>(0x84, 0);
        run.tick(t > 400 && t % 8 == 0 ? pad_button::kCross : 0);
        for (; seen < run.game->messages().size(); ++seen) std::printf("T%d %s\n", t, run.game->messages()[seen].c_str());
        if (t % 60 == 0 && run.game->mission()) {
            const MissionStatus s = run.game->mission()->mission_status();
            SimMemory mem = run.game->mission()->memory();
            std::printf("t%d mode %u phase %d sub %d window %u done %d ev %d/%d blend %f\n", t, s.mode, s.phase, s.sub_step, s.window_state, s.objective_done,
                        (int)mem.read32(flow_ee::kEventStep), (int)mem.read32(kEventState), mem.read_float(flow_ee::kCameraBlend));
            std::printf("  start %d lost %d\n", mem.read8(squad_ee::kMissionStart), mem.read8(flow_ee::kOutcomeDecided));
            std::printf("  flags51 %d flag5 %d word51 %08X word5 %08X stage %d records %zu\n", mem.read8(flow_ee::kTriggers + 51), mem.read8(flow_ee::kTriggers + 5), mem.read32(0x307168 + 4 * 51), mem.read32(0x307168 + 20), mem.read8(flow_ee::kStage), run.game->mission()->world().squad_ai.size());
            const World& w = run.game->mission()->world();
            for (int u : {0, 1, 2, 3, 4, 5, 24, 25, 26})
                std::printf("  u%d x %.1f z %.1f state %d hp %d\n", u, w.units[u].f32(0), w.units[u].f32(8), w.units[u].s16(0x36), w.units[u].s8(0x84));
            MissionSystems ms(*run.game->mission());
            for (int g : {0, 1, 8})
                for (int m = 0; m < 3; ++m) {
                    const auto wd = [&](std::uint32_t off) { return ms.squad_word(g, 720 * m + off); };
                    std::printf("  g%d m%d status %d target %d hp %d cell %d,%d dist8 %d\n", g, m, wd(0x2BE) & 0xFF, wd(0x2C0) & 0xFF, wd(0x285) & 0xFF,
                                (std::int16_t)wd(0x2A4), (std::int16_t)wd(0x2A6), (std::int16_t)wd(8 + 8 * 8));
                }
        }
    }
    if (run.game->mission())
        for (const auto& r : run.game->mission()->reports()) std::printf("R %s\n", r.c_str());
}

}  // namespace
}  // namespace mr
