// A Game over the minimal front end's folder runs from boot to the campaign with scripted pads:
// the top machine, the boot image screen, the attract movie (answered as the movie player answers
// without a decoder), the title and its menus, the LOAD screen over a save folder, and the
// campaign machine's first steps.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/native_saves.hpp"
#include "game/frontend/save_files.hpp"
#include "game/frontend/title.hpp"
#include "tests/support/front_end_run.hpp"
#include "tests/support/save_file_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace mr {
namespace {

using test::FrontEndRun;

constexpr std::uint32_t kTitleSubState = 0x3A92FA;
constexpr int kTickLimit = 5000;

std::int16_t s16(const BootImage& b, std::uint32_t address) {
    return static_cast<std::int16_t>(b.read16(address));
}

// Ticks with nothing pressed until `until` holds (at most kTickLimit ticks), answering every movie
// request as the player does without an MPEG-2 decoder. False when the limit was reached.
template <typename Until>
bool run_until(FrontEndRun& run, Until until) {
    for (int i = 0; i < kTickLimit; ++i) {
        if (until()) return true;
        if (run.game->pending_movie()) run.game->movie_done(" not played: no MPEG-2 decoder");
        run.tick();
    }
    return until();
}

// The title waits at its prompt for START.
bool at_prompt(const FrontEndRun& run) {
    return run.top_state() == kTopTitle && s16(run.boot(), titleee::kState) == 2 &&
           s16(run.boot(), kTitleSubState) == 2;
}
bool in_main_menu(const FrontEndRun& run) {
    return run.top_state() == kTopTitle && s16(run.boot(), titleee::kState) == 3;
}

// Presses the button every eighth tick until `until` holds; false at the limit.
template <typename Until>
bool press_until(FrontEndRun& run, std::uint16_t button, Until until) {
    for (int i = 0; i < kTickLimit; ++i) {
        if (until()) return true;
        run.tick(i % 8 == 0 ? button : 0);
    }
    return until();
}

TEST(FrontEndRun, NewGameFromBootIntoTheCampaign) {
    FrontEndRun run;
    ASSERT_TRUE(run_until(run, [&] { return at_prompt(run); }));
    EXPECT_TRUE(run.has_message("boot: UI and sound initialised"));
    EXPECT_TRUE(run.has_message("boot: image screen usr/ovo/tex/bootimg.tib (FUN_00126668(1))"));
    EXPECT_TRUE(run.has_message("title: screen built (2 menu items, 0 saves)"));
    EXPECT_EQ(run.game->phase(), kPhaseTitle);
    EXPECT_EQ(run.game->state_text(), "title state 2");

    run.press(pad_button::kStart);
    ASSERT_TRUE(run_until(run, [&] { return in_main_menu(run); }));
    // NEW GAME is the first item, where the cursor is without saves.
    ASSERT_TRUE(press_until(run, pad_button::kCross, [&] { return run.top_state() == kTopCampaign; }));
    EXPECT_TRUE(run.has_message("title: NEW GAME"));
    EXPECT_EQ(s16(run.boot(), kEeContinueWord), 0);
    run.tick();
    EXPECT_EQ(run.top_state(), kTopCampaign);
    EXPECT_TRUE(run.has_message("campaign: new game"));
    EXPECT_EQ(run.game->phase(), kPhaseCampaign);
}

// One save in slot 0, listed by an intact system file, or by the backup of a damaged one: the
// title offers LOAD (and says where the list came from), and LOAD reaches the campaign.
TEST(FrontEndRun, LoadFromTheTitleReachesTheBriefingWithTheContinueWord) {
    struct Case {
        const char* what;
        bool damaged;  // the system file damaged, its backup intact
    };
    for (const Case c :
         {Case{"intact system file", false}, Case{"damaged system file, intact backup", true}}) {
        SCOPED_TRACE(c.what);
        FrontEndRun run;
        const std::filesystem::path saves = run.game->save_folder();
        const test::Bytes data = test::slot_payload(7);
        test::SaveFileBuilder::slot_file(0, data).write(saves / "MRIDGE_SLOT00.mrsave");
        test::CardTableBuilder table;
        table.saved(0, data, 3, 1).campaign(1, 11);
        const test::SaveFileBuilder system = test::SaveFileBuilder::system_file(table.bytes);
        if (c.damaged) {
            system.write(saves / (std::string(kSystemFileName) + ".bak"));
            test::Bytes image = system.build();
            image[40] ^= 0x01;
            std::ofstream(saves / kSystemFileName, std::ios::binary)
                .write(reinterpret_cast<const char*>(image.data()),
                       static_cast<std::streamsize>(image.size()));
        } else {
            system.write(saves / kSystemFileName);
        }

        ASSERT_TRUE(run_until(run, [&] { return at_prompt(run); }));
        EXPECT_TRUE(run.has_message("title: screen built (3 menu items, 1 saves)"));
        EXPECT_EQ(
            run.has_message("title: the system file was damaged (MRIDGE_SYSTEM.mrsave: CRC mismatch (file "
                            "damaged)); the saves come from its backup MRIDGE_SYSTEM.mrsave.bak"),
            c.damaged);
        run.press(pad_button::kStart);
        ASSERT_TRUE(run_until(run, [&] { return in_main_menu(run); }));
        // With a save the cursor starts on LOAD; cross through the LOAD screen until the title ends.
        ASSERT_TRUE(press_until(run, pad_button::kCross, [&] { return run.top_state() == kTopCampaign; }));
        EXPECT_TRUE(run.has_message("title: CONTINUE"));
        EXPECT_FALSE(run.has_message("title: LOAD cancelled"));
        EXPECT_EQ(s16(run.boot(), kEeContinueWord), 1);
        run.tick();
        EXPECT_TRUE(run.has_message("campaign: continue -> briefing of mission " +
                                    std::to_string(run.game->current_mission())));
        EXPECT_EQ(run.game->campaign_state(), 6);
        EXPECT_EQ(run.top_state(), kTopCampaign);
    }
}

}  // namespace
}  // namespace mr
