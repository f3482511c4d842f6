// The campaign fixture's pictures reach the screen as a person should see them: the Game boots the
// folder that `mr_fixture campaign-folder` writes, and the 2D layer's frames hold the boot image and
// the title's lettered objects whole, texel for texel. And the built-in font those letters come
// from.
#include "game/frontend/campaign.hpp"
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/topic_scenes.hpp"
#include "tests/support/campaign_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace mr {
namespace {

using test::CampaignRun;
using test::frame_draws;
using test::frame_shows;
using test::IndexPicture;

TEST(CampaignFolder, BootImageAndTitleObjectsAreDrawnWhole) {
    CampaignRun run;
    const auto title = test::campaign_title_pictures();

    ASSERT_TRUE(run.run_until([&] { return frame_shows(run.layer, test::campaign_boot_picture()); }));
    EXPECT_TRUE(run.has_message("boot: image screen usr/ovo/tex/bootimg.tib (FUN_00126668(1))"));

    // At the prompt: the background, the title, its subtitle, the first emblem frame, the footer
    // labels and "PRESS START".
    ASSERT_TRUE(run.run_until([&] { return frame_shows(run.layer, title[18].picture); }));
    EXPECT_TRUE(run.has_message("title: screen built (2 menu items, 0 saves)"));
    for (const int i : {0, 1, 2, 15, 16, 17})
        EXPECT_TRUE(frame_shows(run.layer, title[static_cast<std::size_t>(i)].picture))
            << "object " << i << ": " << test::frame_places(run.layer, title[static_cast<std::size_t>(i)].picture);
    EXPECT_TRUE(run.run_until([&] { return frame_shows(run.layer, title[3].picture); }));

    // START opens the main menu; without saves it offers NEW GAME and MOVIE (objects 19 and 21).
    ASSERT_TRUE(run.run_until([&] { return run.title_state() == 3; }, pad_button::kStart));
    EXPECT_TRUE(run.run_until([&] {
        return frame_shows(run.layer, title[19].picture) && frame_shows(run.layer, title[21].picture);
    }));
    // LOAD (object 20) stays hidden without saves.
    EXPECT_FALSE(frame_draws(run.layer, title[20].picture));
}

// NEW GAME leads through the briefing's situation scene and the first mission's title card, drawn
// whole, into the deployment on the first mission's stage: the folder starts the briefing's and the
// scene screens' words as the executable does and holds the stage and the deployment's data.
TEST(CampaignFolder, NewGameRunsThroughTheBriefingIntoTheDeployment) {
    CampaignRun run;
    ASSERT_TRUE(run.run_until([&] { return run.title_state() == 3; }, pad_button::kStart));
    ASSERT_TRUE(run.run_until([&] { return run.game->campaign_state() == 6; }, pad_button::kCross));
    // The title card of the first mission over its backdrop, then on with cross.
    EXPECT_TRUE(run.run_until([&] {
        return frame_shows(run.layer, test::campaign_card_picture(0)) &&
               frame_draws(run.layer, test::campaign_card_backdrop(0));
    }));
    ASSERT_TRUE(run.run_until([&] { return run.game->campaign_state() == 7; }, pad_button::kCross));
    std::size_t at = 0;
    for (const char* line :
         {"title: NEW GAME", "campaign: new game", "briefing: situation scene (FUN_001bd778, stuat) started",
          "briefing: situation scene (FUN_001bd778) done", "briefing: title card done (FUN_001bc400)",
          "briefing: assets released (FUN_001ccda8)"}) {
        const auto& m = run.game->messages();
        const auto found = std::find(m.begin() + static_cast<std::ptrdiff_t>(at), m.end(), line);
        ASSERT_NE(found, m.end()) << "no line, or out of order: " << line;
        at = static_cast<std::size_t>(found - m.begin()) + 1;
    }
    // The mission accepted: the first one, deployed on its stage. The deployment sets the stage up
    // (its map built from the stage's files and models), builds its screen and opens its menu.
    EXPECT_EQ(run.game->current_mission(), 1);
    // Its menu opens and takes choices.
    EXPECT_TRUE(run.run_until([&] { return run.game->boot().read8(deploy_ee::kTopState) == 1; }));
    // Its frames are built, textured sprites among them.
    EXPECT_TRUE(std::any_of(run.layer.prims.begin(), run.layer.prims.end(),
                            [](const LayerPrim& p) { return p.texture >= 0; }));
    EXPECT_EQ(run.game->campaign_state(), 7);
    EXPECT_EQ(run.game->boot().read16(kEeStageNumber), test::kFirstMissionStage);
    EXPECT_TRUE(test::frame_reads(run.layer, test::kFirstMissionTarget));
    EXPECT_TRUE(run.has_message(
        "deployment screen: assets built (PAK_TUK_BRF, 18 sprite sets, map window, texts) (FUN_001c84f0 / "
        "FUN_001c89c8 / FUN_001c87d0)"));
}

TEST(FixtureFont, EveryGlyphIsItsOwnAndTextTakesItsWidth) {
    const std::string chars = test::font_characters();
    std::set<std::array<std::uint8_t, test::kGlyphHeight>> seen;
    for (const char c : chars) {
        const auto g = test::glyph(c);
        EXPECT_TRUE(seen.insert(g).second) << "glyph of '" << c << "' repeats another";
        bool ink = false;
        for (const std::uint8_t row : g) {
            EXPECT_EQ(row & ~0x1Fu, 0u) << "'" << c << "' is wider than the cell";
            ink = ink || row != 0;
        }
        EXPECT_EQ(ink, c != ' ') << "'" << c << "'";
    }
    for (const char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))
        EXPECT_NE(chars.find(c), std::string::npos) << c;
    EXPECT_EQ(test::glyph('m'), test::glyph('M'));
    EXPECT_THROW(test::glyph('#'), std::invalid_argument);

    // "HI" at scale 2: H's left column and I's middle column in ink, the gap between them clear.
    IndexPicture p(32, 16);
    p.text(1, 1, "HI", 2, test::ink::kWhite);
    EXPECT_EQ(test::text_width("HI", 2), 22);
    EXPECT_EQ(p.at(1, 1), test::ink::kWhite);
    EXPECT_EQ(p.at(2, 14), test::ink::kWhite);
    EXPECT_EQ(p.at(11, 1), test::ink::kClear);          // the column after H
    EXPECT_EQ(p.at(1 + 12 + 4, 7), test::ink::kWhite);  // I's stem
    EXPECT_EQ(p.at(1 + 12 + 4, 15), test::ink::kClear);
}

}  // namespace
}  // namespace mr
