// The pause menu's OPTIONS in the campaign fixture's first mission, as a player opens it (START,
// down to its fourth item, cross): the six rows' names and the first three rows' values show in the
// painted frame, over the row boxes that the screen draws after them; cross on VIBRATION turns its
// value to the other word. And the deployment's BRIEFING scene, which plays until cross.
#include "game/frontend/campaign.hpp"
#include "game/frontend/topic_scenes.hpp"
#include "game/frontend/ui_options.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/hud_build.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "tests/support/campaign_options_pictures.hpp"
#include "tests/support/campaign_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::CampaignRun;

constexpr std::uint8_t kPauseOptionsItem = 3;  // the four-item pause menu's last item
constexpr std::uint8_t kPausedWindow = 2;
constexpr std::uint8_t kPlayingMode = 5;

// The screen's row r panel's top and bottom, in pixels, from the game's table.
struct RowBand {
    int top = 0, bottom = 0;
};
RowBand row_band(Simulation& sim, std::uint32_t r) {
    const std::uint32_t box = ui_options::kMainPanels + 8 * r;
    return {static_cast<std::int16_t>(sim.memory().read16(box + 2)), static_cast<std::int16_t>(sim.memory().read16(box + 6))};
}

// Whether the primitive draws the glyph atlas inside the band (its vertical middle there).
bool atlas_glyph_in(const Gs2dLayer& layer, const LayerPrim& prim, RowBand band) {
    if (prim.texture < 0 || !test::texture_is_glyph_atlas(layer.textures[static_cast<std::size_t>(prim.texture)]))
        return false;
    const std::array<float, 4> box = test::prim_screen_box(layer, prim);
    const float middle = (box[1] + box[3]) / 2.0f;
    return middle > static_cast<float>(band.top) && middle < static_cast<float>(band.bottom);
}

struct PauseOptionsRun : CampaignRun {
    PauseOptionsRun() {
        drawing = false;  // the road into play goes faster without its frames
        if (!to_deployment_menu() || !sortie_by_service()) throw std::runtime_error("no mission");
        if (!run_until([&] { return game->mission() && game->mission()->mission_mode == kPlayingMode; }))
            throw std::runtime_error("no play");
        drawing = true;
    }
    Simulation& sim() const { return *game->mission(); }
    std::uint8_t mission_u8(std::uint32_t at) const { return sim().memory().read8(at); }
    std::vector<std::string> words() const { return test::atlas_words(layer); }
    bool shows_word(const std::string& w) const {
        const std::vector<std::string> all = words();
        return std::find(all.begin(), all.end(), w) != all.end();
    }
    // The pixels the row's name gives the painted frame (its text field line's sprite).
    int name_seen(std::uint32_t r) const {
        const std::string name = test::options_label(r);
        return test::pixels_seen(layer, [&](const LayerPrim& prim) {
            return prim.texture >= 0 && test::texture_reads(layer.textures[static_cast<std::size_t>(prim.texture)], name);
        });
    }
    // The pixels the glyphs printed on the row's panel give the painted frame.
    int value_seen(std::uint32_t r) const {
        const RowBand band = row_band(sim(), r);
        return test::pixels_seen(layer, [&](const LayerPrim& prim) { return atlas_glyph_in(layer, prim, band); });
    }
};

TEST(CampaignPauseOptions, TheRowsNamesAndValuesShowOverTheirBoxesAndVibrationTurns) {
    using namespace pad_button;
    PauseOptionsRun run;
    run.press(kStart, 20);
    ASSERT_EQ(run.mission_u8(flow_ee::kWindowState), kPausedWindow);
    const auto pause_cursor = [&] {
        return run.mission_u8(run.sim().memory().read32(hud_build_ee::kMenuList) + ui_lists::kCursor);
    };
    ASSERT_TRUE(run.run_until([&] { return pause_cursor() == kPauseOptionsItem; }, kDown));
    run.press(kCross, 20);
    ASSERT_EQ(run.mission_u8(ui_options::kSnapshotDue), 0) << "the OPTIONS screen never ran";
    ASSERT_EQ(run.mission_u8(ui_options::kMainRow), 0);
    ASSERT_EQ(run.sim().memory().read32(ui_options::kSettingsWord) & ui_options::kVibrationBit, 0u);
    test::keep_front_frame(run, "pause_options.png");

    // Each row's name and the values of VIBRATION, SOUND and CONTROLLER, in the game's strings.
    for (std::uint32_t r = 0; r < 6; ++r) EXPECT_GT(run.name_seen(r), 100) << test::options_label(r);
    for (std::uint32_t r = 0; r < 3; ++r) EXPECT_GT(run.value_seen(r), 50) << "row " << r;
    std::string all;
    for (const std::string& w : run.words()) all += "[" + w + "]";
    for (const char* value : {"off", "mono", "type 1"}) EXPECT_TRUE(run.shows_word(value)) << value << " in " << all;

    // Cross on VIBRATION: on, and its row says so.
    run.press(kCross, 10);
    EXPECT_NE(run.sim().memory().read32(ui_options::kSettingsWord) & ui_options::kVibrationBit, 0u);
    EXPECT_TRUE(run.shows_word("on"));
    EXPECT_FALSE(run.shows_word("off"));
    EXPECT_GT(run.name_seen(0), 100);
    EXPECT_GT(run.value_seen(0), 50);
}

// The deployment's BRIEFING scene (the fixture's scene entry 0) plays until cross, however long the
// player waits, and cross ends it: the road's check that a waiting scene waits has a scene to find.
TEST(CampaignPauseOptions, TheDeploymentsBriefingSceneWaitsForCross) {
    using namespace pad_button;
    constexpr std::uint8_t kBriefingItem = 1;
    constexpr std::uint8_t kScenePlaying = 1;
    CampaignRun run;
    run.drawing = false;
    ASSERT_TRUE(run.to_deployment_menu());
    ASSERT_TRUE(run.choose(kBriefingItem));
    ASSERT_TRUE(run.run_until([&] { return run.u8(scene_ee::kBriefingSceneState) == kScenePlaying; }));
    for (int i = 0; i < 600; ++i) run.tick();
    EXPECT_EQ(run.u8(scene_ee::kBriefingSceneState), kScenePlaying);
    EXPECT_FALSE(run.has_message("deployment: briefing scene (FUN_001b9a40) done"));
    run.press(kCross);
    ASSERT_TRUE(run.run_until([&] { return run.has_message("deployment: briefing scene (FUN_001b9a40) done"); }));
    EXPECT_TRUE(run.run_until([&] { return run.in_menu_main(); }));
}

}  // namespace
}  // namespace mr
