// The campaign fixture after its first mission, played with the pad: the campaign menus offer
// SAVE, whose screens show their questions in letters; the slot written there is what the next
// start of the program finds: its title offers LOAD, and LOAD brings the campaign back at the saved
// mission with the saved data.
#include "game/frontend/campaign.hpp"
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/menu_lists.hpp"
#include "game/frontend/native_saves.hpp"
#include "game/frontend/save_data.hpp"
#include "game/frontend/save_files.hpp"
#include "game/frontend/title.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/host/crash_log.hpp"
#include "game/machine/pad_report.hpp"
#include "tests/support/campaign_run.hpp"
#include "tests/support/campaign_saves.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::CampaignRun;
using test::IndexPicture;
using test::frame_draws;
using test::frame_shows;

constexpr int kSlot = 1;  // "file 02", one row below the list's first

std::uint8_t menu_cursor(const CampaignRun& run, std::uint32_t list_word) {
    const BootImage& b = run.game->boot();
    return b.read8(b.read32(list_word) + kMenuListCursor);
}
std::vector<std::uint8_t> save_data(const CampaignRun& run) {
    std::vector<std::uint8_t> data(kSlotPayloadSize);
    run.game->boot().ee().read_bytes(kEeSaveData, data);
    return data;
}

// Whether the lines are among the Game's messages in this order.
::testing::AssertionResult in_order(const CampaignRun& run, const std::vector<std::string>& lines) {
    const auto& m = run.game->messages();
    auto at = m.begin();
    for (const std::string& line : lines) {
        at = std::find(at, m.end(), line);
        if (at == m.end()) return ::testing::AssertionFailure() << "no line, or out of order: " << line;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// How the slot list's texts sit in their rows: the glyphs drawn within a row panel's picture that
// lie inside the panel's frame, and those that cross it (with where they are drawn).
struct RowTextFit {
    int inside = 0, crossing = 0;
    std::string crossing_at;
};
RowTextFit row_text_fit(const Gs2dLayer& layer) {
    const IndexPicture panel = test::slot_list_picture(2);
    const test::PictureRect f = test::kRowPanelFrame;
    std::vector<std::array<float, 4>> pictures, frames;
    for (const LayerPrim& prim : layer.prims) {
        if (prim.texture < 0 || !test::prim_covers(layer, prim, panel.width, panel.height) ||
            !test::texture_shows(layer.textures[static_cast<std::size_t>(prim.texture)], panel, test::standard_palette()))
            continue;
        const std::array<float, 4> b = test::prim_screen_box(layer, prim);
        const float sx = (b[2] - b[0]) / static_cast<float>(panel.width), sy = (b[3] - b[1]) / static_cast<float>(panel.height);
        pictures.push_back(b);
        frames.push_back({b[0] + sx * static_cast<float>(f.x), b[1] + sy * static_cast<float>(f.y),
                          b[0] + sx * static_cast<float>(f.x + f.width), b[1] + sy * static_cast<float>(f.y + f.height)});
    }
    RowTextFit fit;
    for (const LayerPrim& prim : layer.prims) {
        if (prim.texture < 0 || !test::texture_is_glyph_atlas(layer.textures[static_cast<std::size_t>(prim.texture)]))
            continue;
        const std::array<float, 4> g = test::prim_screen_box(layer, prim);
        const float cx = (g[0] + g[2]) / 2, cy = (g[1] + g[3]) / 2;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const auto& p = pictures[i];
            if (cx < p[0] || cx > p[2] || cy < p[1] || cy > p[3]) continue;
            const auto& r = frames[i];
            if (g[0] >= r[0] && g[1] >= r[1] && g[2] <= r[2] && g[3] <= r[3]) {
                ++fit.inside;
            } else {
                ++fit.crossing;
                fit.crossing_at += "(" + std::to_string(g[0]) + ", " + std::to_string(g[1]) + ")..(" +
                                   std::to_string(g[2]) + ", " + std::to_string(g[3]) + ") ";
            }
            break;
        }
    }
    return fit;
}

// On the LOAD or SAVE screen, once it reaches its file list (card step `list_step`): the screen's
// title (`title`: 0 LOAD, 1 SAVE) and the list's question in letters; Down moves the cursor from the first row to kSlot, cross picks it.
void choose_file(CampaignRun& run, int list_step, std::uint32_t title) {
    ASSERT_TRUE(run.run_until([&] { return run.card_step() == list_step; }));
    EXPECT_TRUE(run.run_until([&] {
        return frame_shows(run.layer, test::slot_list_picture(title)) &&
               frame_shows(run.layer, test::card_message_picture(17)) &&
               frame_shows(run.layer, test::card_message_picture(33));
    })) << test::frame_places(run.layer, test::card_message_picture(17));
    // The three visible rows, each its panel; the list scrolls down only, so its down arrow shows.
    const IndexPicture row = test::slot_list_picture(2);
    const auto drawn_rows = [&] {
        int n = 0;
        for (const LayerPrim& prim : run.layer.prims)
            n += prim.texture >= 0 && test::prim_covers(run.layer, prim, row.width, row.height) &&
                 test::texture_shows(run.layer.textures[static_cast<std::size_t>(prim.texture)], row,
                                     test::standard_palette());
        return n / 2;  // two triangles a panel
    };
    EXPECT_EQ(drawn_rows(), 3) << test::frame_places(run.layer, row);
    // Each row's texts ("file 01", "no data" or "mission 02" and the save's date) stand inside the
    // row's panel: three rows of at least eleven glyphs, two triangles a glyph.
    const RowTextFit fit = row_text_fit(run.layer);
    EXPECT_EQ(fit.crossing, 0) << fit.crossing_at;
    EXPECT_GE(fit.inside, 2 * 3 * 11);
    test::keep_front_frame(run, title == 1 ? "save_screen.png" : "load_screen.png");
    EXPECT_TRUE(run.run_until([&] { return frame_shows(run.layer, test::slot_list_picture(5)); }));
    EXPECT_FALSE(frame_draws(run.layer, test::slot_list_picture(4)));
    EXPECT_EQ(run.slot_cursor(), 0);
    run.press(pad_button::kDown);
    ASSERT_EQ(run.slot_cursor(), kSlot);
    run.press(pad_button::kCross);
}

// What the LOAD or SAVE screen shows and says on the road: its file list's card step, its title
// sprite, the question about the chosen file (message line, message sprite) and the report once
// the file is done (message line, message sprite).
struct CardScreenRoad {
    int list_step;
    std::uint32_t title;
    const char* question;
    std::uint32_t question_message;
    const char* done;
    std::uint32_t done_message;
};
constexpr CardScreenRoad kSaveRoad{
    6, 1, "save screen: slot 1 (empty: save?)", 22, "save screen: slot 1 written", 25};
constexpr CardScreenRoad kLoadRoad{3, 0, "load screen: slot 1 (load?)", 18, "load screen: slot 1 loaded", 20};

// The file kSlot chosen on the screen, its question answered yes, and the report shown.
void file_done(CampaignRun& run, const CardScreenRoad& screen) {
    choose_file(run, screen.list_step, screen.title);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(run.has_message(screen.question));
    EXPECT_TRUE(run.run_until([&] {
        return frame_shows(run.layer, test::card_message_picture(screen.question_message)) &&
               frame_shows(run.layer, test::card_message_picture(31));
    })) << test::frame_places(run.layer, test::card_message_picture(screen.question_message));
    ASSERT_TRUE(run.card_answer(pad_button::kCross));
    ASSERT_TRUE(run.run_until([&] { return run.has_message(screen.done); }));
    EXPECT_TRUE(run.run_until([&] {
        return frame_shows(run.layer, test::card_message_picture(screen.done_message)) &&
               frame_shows(run.layer, test::card_message_picture(32));
    })) << test::frame_places(run.layer, test::card_message_picture(screen.done_message));
}

// Moves the cursor of the list at `list_word` down to `row` with presses of Down.
void cursor_down_to(CampaignRun& run, std::uint32_t list_word, int row) {
    for (int i = 0; i < 16 && menu_cursor(run, list_word) != row; ++i) run.press(pad_button::kDown);
}

// A won first mission, its training offer declined (Down, cross), the situation scene of mission 2,
// then the briefing's menu: the cursor to its fourth row, the save/load menu, and cross opens it.
void to_save_load_menu(CampaignRun& run) {
    ASSERT_TRUE(run.win_first_mission());
    ASSERT_TRUE(run.run_until(
        [&] { return run.has_message("campaign: training offer for mission 2 (FUN_00123538)"); }));
    run.press(pad_button::kDown);
    run.press(pad_button::kCross);
    ASSERT_TRUE(run.run_until([&] { return run.game->campaign_state() == 6; }));
    ASSERT_TRUE(run.run_until([&] {
        return menu_cursor(run, campaign_ee::kBriefingMenu) == 0 &&
               run.game->boot().read8(kEeBriefingState) == 0 &&
               run.has_message("briefing: situation scene (FUN_001bd778) done");
    }));
    // The menu takes input once it has slid in.
    ASSERT_TRUE(run.run_until([&] {
        run.press(pad_button::kDown, 2);
        return menu_cursor(run, campaign_ee::kBriefingMenu) != 0;
    }));
    cursor_down_to(run, campaign_ee::kBriefingMenu, 3);
    ASSERT_EQ(menu_cursor(run, campaign_ee::kBriefingMenu), 3);
    run.press(pad_button::kCross);
    ASSERT_TRUE(run.run_until([&] { return run.game->boot().read8(campaign_ee::kSaveMenuState) == 1; }));
}

// The whole road with each press held for `hold` ticks.
void save_then_load(int hold) {
    test::CampaignFolderRig rig;
    std::vector<std::uint8_t> saved;
    std::vector<std::string> files_at_save;  // the save folder's files and bytes once SAVE is done
    const auto save_folder_files = [&] {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(rig.saves))
            files.push_back(e.path().filename().string() + ": " + test::read_file_bytes(e.path()));
        std::sort(files.begin(), files.end());
        return files;
    };
    {
        std::unique_ptr<CampaignRun> run = rig.start();
        run->hold_ticks = hold;
        to_save_load_menu(*run);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_EQ(run->game->current_mission(), 2);
        EXPECT_EQ(session_text_for(run->game->session_position()), "campaign menus, round 1 mission 2");
        // The menu's items in letters, the cursor on SAVE.
        ASSERT_TRUE(run->run_until([&] {
            return frame_shows(run->layer, test::save_menu_picture(2)) &&
                   frame_shows(run->layer, test::save_menu_picture(3)) &&
                   frame_shows(run->layer, test::save_menu_picture(4));
        })) << test::frame_places(run->layer, test::save_menu_picture(2)) << " / "
            << test::frame_places(run->layer, test::save_menu_picture(3)) << " / "
            << test::frame_places(run->layer, test::save_menu_picture(4));
        EXPECT_EQ(menu_cursor(*run, campaign_ee::kSaveMenuList), 0);

        // SAVE: its screen asks for a file; the second row, cross; the question; yes.
        run->press(pad_button::kCross);
        file_done(*run, kSaveRoad);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const std::filesystem::path slot_file = slot_file_path(rig.saves, kSlot);
        EXPECT_TRUE(
            in_order(*run, {"SAVE: slot 1 -> " + slot_file.string() + " (mission 2)", kSaveRoad.done}));
        EXPECT_TRUE(std::filesystem::exists(slot_file));
        EXPECT_TRUE(std::filesystem::exists(system_file_path(rig.saves)));
        saved = save_data(*run);
        files_at_save = save_folder_files();

        // OK, then EXIT: the briefing's menu again.
        ASSERT_TRUE(run->card_answer(pad_button::kCross));
        ASSERT_TRUE(
            run->run_until([&] { return run->game->boot().read8(campaign_ee::kSaveMenuState) == 1; }));
        cursor_down_to(*run, campaign_ee::kSaveMenuList, 2);
        run->press(pad_button::kCross);
        ASSERT_TRUE(run->run_until([&] { return run->game->boot().read8(kEeBriefingState) == 0; }));
        EXPECT_EQ(run->game->campaign_state(), 6);
        // The program ends here (QUIT TO DESKTOP, a request of the host's window): the Game goes,
        // and the save folder holds what SAVE wrote, nothing more.
    }
    EXPECT_EQ(save_folder_files(), files_at_save);

    // The next start: the title counts the save and its main menu offers LOAD.
    std::unique_ptr<CampaignRun> run = rig.start();
    run->hold_ticks = hold;
    ASSERT_TRUE(run->run_until([&] { return run->title_state() == 3; }, pad_button::kStart));
    EXPECT_TRUE(run->has_message("title: screen built (3 menu items, 1 saves)"));

    const auto title = test::campaign_title_pictures();
    EXPECT_TRUE(run->run_until([&] { return frame_shows(run->layer, title[20].picture); }));
    // (What the title's reset leaves in the save data differs from the save, so that the data after
    // LOAD shows the copy.)
    EXPECT_NE(save_data(*run), saved);
    if (run->game->boot().read16(titleee::kCursor) == 0) run->press(pad_button::kDown);  // from NEW GAME
    ASSERT_TRUE(run->run_until([&] { return run->game->boot().read16(titleee::kSubState) == 2; }));
    ASSERT_EQ(run->game->boot().read16(titleee::kCursor), 1);
    run->press(pad_button::kCross);

    // LOAD: the file list, the second row, the question, yes, then OK.
    file_done(*run, kLoadRoad);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(run->card_answer(pad_button::kCross));

    // The campaign is back at the saved mission, with the saved data.
    ASSERT_TRUE(run->run_until([&] { return run->game->campaign_state() == 6; }));
    EXPECT_TRUE(in_order(
        *run, {"native saves: system file read from " + system_file_path(rig.saves).string() + " (1 saves)",
               "LOAD: slot 1 (mission 2, cycle 0)", "campaign: continue -> briefing of mission 2"}));
    EXPECT_EQ(run->game->current_mission(), 2);
    EXPECT_EQ(session_text_for(run->game->session_position()), "campaign menus, round 1 mission 2");
    EXPECT_EQ(save_data(*run), saved);
}

// Pressed as a quick tap (two ticks) and as the keyboard road under Wine holds its keys (0.3 s:
// 18 ticks), which must move a list's cursor one row and answer one question, not two.
TEST(CampaignSaves, AfterTheFirstMissionTheCampaignMenusSaveAndTheNextStartLoadsTheSave) {
    for (const int hold : {2, 18}) {
        SCOPED_TRACE("each press held for " + std::to_string(hold) + " ticks");
        save_then_load(hold);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace mr
