// The team roll through the campaign's deployment: the services entry the program fills runs the
// randomizer's roll, whose lines reach the Game's message and one players block of the spoiler log.
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/randomizer_settings.hpp"
#include "game/pc/team_rolls.hpp"
#include "tests/support/roster_data_builder.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/unit/campaign/campaign_rig.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace mr {
namespace {

TEST(TeamRollCampaign, DeploymentRollsThroughTheServicesEntry) {
    test::TempDir dir("team_roll_campaign");
    RandomizerSettings s;
    s.enabled = true;
    s.seed = 5;
    s.difficulty = 0;
    s.spoiler_path = dir / "logs" / "spoilers.txt";
    GameOptions options;
    options.randomizer = s;
    test::FrontEndData data;
    test::RosterData::standard().put(data);
    test::CampaignRig r(options, data);
    r.services.roll_team_loadouts = roll_team_loadouts;
    r.services.append_spoiler_block = [](const RandomizerSettings& settings, const std::string& title,
                                         const std::vector<std::string>& lines) {
        settings.append_spoiler_block(title, lines);
    };
    r.set_mission(2);
    r.set_mission_stage(2, 7);
    r.set_kind(kDeployStory);
    r.game().set_campaign_state(7);
    const std::size_t mark = r.mark();
    r.step();

    EXPECT_FALSE(r.noted("roll_team_loadouts not installed: the team roll rolls no loadouts"));
    EXPECT_TRUE(r.game().supply_allowance().active);
    std::ifstream file(s.spoiler_path);
    std::vector<std::string> titles, lines;
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("== ", 0) == 0) {
            titles.push_back(line.substr(3));
        } else {
            lines.push_back(line);
        }
    }
    const std::string title = "seed 5, difficulty Easy, round 1 mission 2: players";
    EXPECT_EQ(titles, std::vector<std::string>{title});
    // Per pilot: the loadout, the Easy armour and the supply summary (no suit of the standard
    // roster's unit types has cannons but 26 and 27, whose gear lines come on top).
    ASSERT_GE(lines.size(), 90u);
    EXPECT_EQ(lines.front().rfind("  pilot  0: SUIT ", 0), 0u) << lines.front();
    EXPECT_EQ(lines.back().rfind("  pilot 29 supplies: space ", 0), 0u) << lines.back();
    bool in_messages = false;
    for (const std::string& m : r.messages_since(mark))
        in_messages |=
            m == "randomizer: " + title + " (" + std::to_string(lines.size()) + " lines in the spoiler log)";
    EXPECT_TRUE(in_messages);
    // The pilots' tables hold what the log says of pilot 0.
    EXPECT_NE(lines.front().find("SUIT " + std::string(r.boot().read8(roster_ee::kSuit) < 10 ? "0" : "") +
                                 std::to_string(r.boot().read8(roster_ee::kSuit)) + ","),
              std::string::npos)
        << lines.front();
}

}  // namespace
}  // namespace mr
