/*
 * Runs the campaign machine one front-end frame at a time through the two states that use the
 * briefing's assets, and checks that each builds them on entry and releases them once on leaving.
 * A test puts the machine straight into a state, steps it with frame() and follows it by its state
 * number, its log messages and the asset pointers in memory.
 */
#include "game/frontend/campaign.hpp"
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/msg_work_area.hpp"
#include "game/frontend/topic_scenes.hpp"
#include "game/gfx/screen_fades.hpp"
#include "game/machine/pad_work_area.hpp"
#include "tests/unit/briefing/briefing_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace mr::campaign_ee;
using mr::test::BriefingRig;
using mr::test::CampaignScreenFiles;
using mr::test::FrontEndData;

// The stand-in notes of the six members that the briefing's routines now serve.
const char* const kStandInNotes[] = {
    "campaign screen objects without the pre-mission screens (not ported)",
    "deployment menu objects release without the pre-mission screens (not ported)",
    "briefing assets without the pre-mission screens (not ported)",
    "briefing assets release without the pre-mission screens (not ported)",
    "briefing screen without the pre-mission screens (not ported)",
    "prompt marker without the pre-mission screens (not ported)",
};

// The campaign machine of a Game without a services table, one front-end frame at a time.
struct Campaign : BriefingRig {
    // The tweak runs after the screen's own words and can override them. It is called without a
    // test for emptiness, so a caller has to pass a real function.
    explicit Campaign(const std::function<void(FrontEndData&)>& tweak)
        : BriefingRig(CampaignScreenFiles(), [&](FrontEndData& d) {
              briefing_screen_words(d);
              tweak(d);
          }) {
        boot_ui();
        fe().set_frame_step(1);
    }
    void frame(std::uint16_t pressed = 0) {
        // The step ignores the front end it is handed, because the Game advances its own;
        // frame_with still supplies the buttons, fades and frame counter around it.
        frame_with(pressed, [&](const mr::FrontEnd&) { return game().campaign_step(0); });
    }
    void expect_no_stand_in_notes() const {
        // Notes are compared as whole strings, so a reworded note would slip through until the
        // list above is updated.
        for (const char* note : kStandInNotes) EXPECT_EQ(notes(note), 0u) << note;
    }
};

TEST(BriefingCampaign, TheBriefingStateBuildsShowsAndReleases) {
    // A new campaign's briefing (mission 0, its briefing opened once): the title card and out.
    Campaign c([](FrontEndData& d) { d.put32(mr::kEeSaveData, 0x2); });
    c.game().set_campaign_state(6);
    // A single frame is enough to build both the assets and the campaign objects.
    c.frame();
    EXPECT_NE(c.boot().read32(kBriefingFile), 0u);
    EXPECT_NE(c.boot().read32(kCampaignBlock), 0u);
    EXPECT_EQ(c.messages("briefing: assets built (PAK_TUK_MR, 4 sprite sets, menu, texts) for mission 0 "
                         "(FUN_001cc688)"),
              1u);
    // The limit turns a machine that is stuck into a failed check instead of an endless loop. It
    // leaves ample room for the title card, which holds for over 500 frames when it has no voice.
    for (int i = 0; i < 1000 && c.game().campaign_state() == 6; ++i) c.frame();
    EXPECT_EQ(c.game().campaign_state(), 7);
    EXPECT_EQ(c.messages("briefing: title card done (FUN_001bc400)"), 1u);
    EXPECT_EQ(c.messages("briefing: assets released (FUN_001ccda8)"), 1u);
    EXPECT_EQ(c.boot().read32(kBriefingSets), 0u);
    c.expect_no_stand_in_notes();
}

TEST(BriefingCampaign, TheTrainingOfferBuildsTheAssetsAndItsEndReleasesThem) {
    Campaign c([](FrontEndData& d) { d.put8(mr::kEeMissionNumber, 1); });
    c.game().set_campaign_state(3);
    c.frame();
    EXPECT_NE(c.boot().read32(kBriefingFile), 0u);
    EXPECT_NE(c.boot().read32(kBriefingScene), 0u);
    EXPECT_EQ(c.messages("briefing: assets built (PAK_TUK_MR, 4 sprite sets, menu, texts) for mission 1 "
                         "(FUN_001cc688)"),
              1u);
    c.frame();  // the question is open
    // The open question still uses the scene, so nothing may be released yet.
    EXPECT_EQ(c.messages("briefing: assets released (FUN_001ccda8)"), 0u);
    // The answer is written straight into the scene's work area, in place of button presses.
    c.boot().write16(c.boot().read32(kBriefingScene) + mr::msgwa::kChoice, 2);  // declined
    for (int i = 0; i < 200 && c.game().campaign_state() == 3; ++i) c.frame();
    // The loop ends with the frame that leaves state 3, before state 6 runs frames of its own, so
    // the one release counted next belongs to the offer.
    EXPECT_EQ(c.game().campaign_state(), 6);
    EXPECT_EQ(c.messages("briefing: assets released (FUN_001ccda8)"), 1u);
    c.expect_no_stand_in_notes();
}

}  // namespace
