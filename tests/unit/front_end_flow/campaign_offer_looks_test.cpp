// What a person sees of the campaign between the first mission's win and mission 2's deployment:
// the training offer asks its question in letters over its two items, the chosen one lit and the
// other dimmed; mission 2's briefing menu slides in its five items in letters on their row backs,
// frames the chosen row, marks it with the cursor's arrows and reads its description line. The
// training taken: its two programs play on the campaign's team, each framing its target with a box
// until the player has done what it asks, and the campaign goes on at mission 2's briefing.
//
// Set MR_TEST_PICTURES to a folder to keep the frames there as PNG files (else they stay in the
// run's own folder): training_offer.png, training_offer_decline.png and briefing_menu_2.png.
#include "game/frontend/campaign.hpp"
#include "game/frontend/campaign_objects.hpp"
#include "game/machine/boot_image.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/squads/training/training_script.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/machine/pad_report.hpp"
#include "tests/support/campaign_run.hpp"
#include "tests/support/campaign_saves.hpp"
#include "tests/support/campaign_stage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::CampaignRun;
using test::frame_brightness;
using test::frame_places;
using test::frame_shows;
using test::IndexPicture;

constexpr std::int32_t kBriefingState = 6;  // the campaign state of the briefing screen

// A run taken through the first mission's win to mission 2's training offer, its items drawn.
void to_training_offer(CampaignRun& run) {
    ASSERT_TRUE(run.win_first_mission());
    ASSERT_TRUE(run.run_until(
        [&] { return run.has_message("campaign: training offer for mission 2 (FUN_00123538)"); }));
    ASSERT_TRUE(run.run_until([&] {
        return frame_shows(run.layer, test::training_offer_item(0)) &&
               frame_shows(run.layer, test::training_offer_item(1));
    })) << frame_places(run.layer, test::training_offer_item(0));
}

// Whether the frame draws the picture (in its colours, or only its shape) at its own size centred on
// (x, y), to a pixel.
enum class Match { kColours, kShape };
bool drawn_at(const Gs2dLayer& layer, const IndexPicture& p, float x, float y, Match match = Match::kColours) {
    const test::Palette palette = test::standard_palette();
    for (const LayerPrim& prim : layer.prims) {
        if (prim.texture < 0 || !test::prim_covers(layer, prim, p.width, p.height)) continue;
        const DecodedTexture& t = layer.textures[static_cast<std::size_t>(prim.texture)];
        if (match == Match::kColours ? !test::texture_shows(t, p, palette) : !test::texture_has_shape(t, p)) continue;
        const std::array<float, 4> b = test::prim_screen_box(layer, prim);
        if (std::abs((b[0] + b[2]) / 2 - x) <= 1.0f && std::abs((b[1] + b[3]) / 2 - y) <= 1.0f) return true;
    }
    return false;
}

// The offer's question in letters, its items whole; the chosen item (the first, then after Down the
// second) drawn at full brightness and the other dimmed; cross answers with the chosen one.
TEST(CampaignLooks, TheTrainingOfferAsksInLettersAndLightsTheChosenItem) {
    CampaignRun run;
    to_training_offer(run);
    ASSERT_FALSE(HasFatalFailure());
    const IndexPicture take = test::training_offer_item(0), decline = test::training_offer_item(1);
    struct Row {
        int downs;
        const IndexPicture* chosen;
        const IndexPicture* other;
        const char* picture;
    };
    for (const Row row : {Row{0, &take, &decline, "training_offer.png"}, Row{1, &decline, &take, "training_offer_decline.png"}}) {
        SCOPED_TRACE(row.picture);
        for (int i = 0; i < row.downs; ++i) run.press(pad_button::kDown);
        EXPECT_TRUE(run.run_until([&] {
            return frame_brightness(run.layer, *row.chosen) > frame_brightness(run.layer, *row.other);
        })) << frame_places(run.layer, *row.chosen) << " / " << frame_places(run.layer, *row.other);
        EXPECT_EQ(frame_brightness(run.layer, *row.chosen), 128);
        EXPECT_GT(frame_brightness(run.layer, *row.other), 0);
        for (const std::string& line : test::training_offer_question())
            EXPECT_TRUE(test::frame_reads(run.layer, line)) << line;
        test::keep_front_frame(run, row.picture);
    }
    run.press(pad_button::kCross);
    EXPECT_TRUE(
        run.run_until([&] { return run.has_message("campaign: training offer answered 2 (FUN_001235a0)"); }));
}

// Mission 2's briefing menu once it has slid in: every item in letters on its row's back; for each
// row chosen in turn (Down from the first), the row's frame and the cursor's arrows centred on it,
// its item at full brightness and the others dimmed, and its description line in letters.
TEST(CampaignLooks, MissionTwosBriefingMenuShowsItsItemsAndFramesTheChosenRow) {
    CampaignRun run;
    to_training_offer(run);
    ASSERT_FALSE(HasFatalFailure());
    run.press(pad_button::kDown);
    run.press(pad_button::kCross);
    ASSERT_TRUE(run.run_until([&] { return run.game->campaign_state() == kBriefingState; }));

    constexpr std::uint32_t kFirstItem = 3, kItems = 5, kRowFrame = 8, kCursor = 13;
    const IndexPicture frame = test::briefing_menu_picture(kRowFrame), back = test::briefing_menu_picture(2);
    const auto row_y = [](std::uint32_t k) {
        return static_cast<float>(test::kBriefingFirstRowY + test::kBriefingRowStep * static_cast<int>(k));
    };
    const auto x = static_cast<float>(test::kBriefingRowX);
    ASSERT_TRUE(run.run_until([&] { return drawn_at(run.layer, frame, x, row_y(0)); }))
        << frame_places(run.layer, frame);
    const std::vector<std::string> lines = test::briefing_description_lines();
    for (std::uint32_t row = 0; row < kItems; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        if (row > 0) run.press(pad_button::kDown);
        EXPECT_TRUE(run.run_until([&] { return drawn_at(run.layer, frame, x, row_y(row)); }))
            << frame_places(run.layer, frame);
        EXPECT_TRUE(drawn_at(run.layer, test::briefing_menu_picture(kCursor), x + 2, row_y(row) - 2, Match::kShape))
            << frame_places(run.layer, test::briefing_menu_picture(kCursor));
        for (std::uint32_t k = 0; k < kItems; ++k) {
            const IndexPicture item = test::briefing_menu_picture(kFirstItem + k);
            EXPECT_TRUE(drawn_at(run.layer, item, x, row_y(k))) << test::briefing_menu_item(kFirstItem + k);
            EXPECT_TRUE(drawn_at(run.layer, back, x, row_y(k))) << "the back of row " << k;
            if (k == row)
                EXPECT_EQ(frame_brightness(run.layer, item), 128) << test::briefing_menu_item(kFirstItem + k);
            else
                EXPECT_EQ(frame_brightness(run.layer, item), 64) << test::briefing_menu_item(kFirstItem + k);
        }
        EXPECT_TRUE(test::frame_reads(run.layer, lines[row])) << lines[row];
        if (row == 0) test::keep_front_frame(run, "briefing_menu_2.png");
    }
}

// The training taken (cross on its first item): the first program is a mission on the training
// stage with the campaign's team, whose box frames the leader while it stands and holds the program
// until the left stick has walked the leader and let it stand; the second, on the next stage, holds
// until fire (R1); then the campaign's own save is back, byte for byte, and mission 2's briefing
// begins.
TEST(CampaignLooks, TheTrainingTakenPlaysItsTwoProgramsAndReturnsToMissionTwosBriefing) {
    CampaignRun run;
    to_training_offer(run);
    ASSERT_FALSE(HasFatalFailure());
    run.press(pad_button::kCross);
    const auto program_at_play = [&](std::int32_t stage) {
        return run.run_until([&] {
            return run.game->mission() != nullptr && run.game->mission()->mission_mode == 5 &&
                   static_cast<std::int16_t>(run.game->mission()->memory().read16(kEeStageNumber)) == stage;
        });
    };
    const auto box_shown = [&] {
        SimMemory m = run.game->mission()->memory();
        return m.read32(m.read32(training_ee::kMarkers)) != 0;
    };
    const std::string first_done = "campaign: program cleared, the next program (state 5)";
    const std::string second_done = "campaign: program mission over (exit 4), back to the briefing";

    ASSERT_TRUE(program_at_play(kFirstTrainingStage));
    EXPECT_EQ(run.game->mission()->world().unit_count, 27);
    EXPECT_TRUE(run.run_until(box_shown));
    for (int t = 0; t < 60; ++t) run.tick();
    EXPECT_FALSE(run.has_message(first_done)) << "the first program ended with its leader standing";
    EXPECT_TRUE(box_shown());
    const auto leader = [&] {
        const UnitRecord& u = run.game->mission()->world().units[0];
        return std::array<float, 2>{u.get<float>(unit_field::kX), u.get<float>(unit_field::kZ)};
    };
    const std::array<float, 2> from = leader();
    // The left stick pulled down: back, away from its squad's members, who stand ahead.
    run.sticks[1] = 0xFF;
    for (int t = 0; t < 40; ++t) run.tick();
    run.sticks[1] = 0x80;
    const std::array<float, 2> to = leader();
    EXPECT_GT(std::hypot(to[0] - from[0], to[1] - from[1]), 30.0f) << to[0] << ", " << to[1];
    EXPECT_TRUE(run.run_until([&] { return run.has_message(first_done); }));

    ASSERT_TRUE(program_at_play(kFirstTrainingStage + 1));
    EXPECT_TRUE(run.run_until(box_shown));
    for (int t = 0; t < 60; ++t) run.tick();
    EXPECT_FALSE(run.has_message(second_done)) << "the second program ended without fire";
    run.press(test::kCampaignFireButton);
    EXPECT_TRUE(run.run_until([&] { return run.has_message(second_done); }));
    const std::vector<std::string>& lines = run.game->messages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "program mission: restore check: the campaign save is byte-identical to the one swapped out"),
              2);
    EXPECT_TRUE(run.run_until([&] {
        return run.has_message("briefing: assets built (PAK_TUK_MR, 4 sprite sets, menu, texts) for mission 2 (FUN_001cc688)");
    }));
}

}  // namespace
}  // namespace mr
