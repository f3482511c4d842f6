// The scenes before a mission, frame by frame: the training offer's answer after its one-second
// fade (and the offer without a briefing scene), the situation scene's skip rules and its run, and
// the deployment briefing with the quicker fade of the first briefing of a deployment.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/msg_work_area.hpp"
#include "game/frontend/topic_scenes.hpp"

#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_script_builder.hpp"
#include "tests/support/premission_scenes_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using mr::FrontEnd;
using mr::test::MsgCode;
using mr::test::MsgScriptBuilder;
using mr::test::MsgScriptEntry;
using mr::test::PremissionScenes;
namespace scene_ee = mr::scene_ee;
namespace msgwa = mr::msgwa;

constexpr std::int32_t kSceneFrames = 20;
constexpr std::uint8_t kOfferMission = 2;

// Entries 0 and 1 play for about kSceneFrames frames; entry 2 (the offer of mission 2) waits for a
// choice and ends the scene with it.
std::vector<std::uint8_t> briefing_scene() {
    const auto timed = MsgScriptEntry().wait(kSceneFrames).step(MsgCode().op("wait", {0, 0}).end());
    return MsgScriptBuilder()
        .entry(timed)
        .entry(timed)
        .entry(MsgScriptEntry().wait(0xFFFFFFFDu).step(MsgCode().op("wait", {0, 0}).end()))
        .build();
}

std::int32_t offer(PremissionScenes& p) {
    return p.frame(0, [](const FrontEnd& fe) { return fe.training_offer(); });
}

// A choice of 1, 2 or -1 ends the scene with 256 x the choice: the answering frame and the 59
// frames of the fade that follow return 0, then the answer comes once, with the screen black.
TEST(TrainingOffer, AnsweredAfterTheSixtyFrameFade) {
    for (const std::int16_t choice : {1, 2, -1}) {
        SCOPED_TRACE(choice);
        PremissionScenes p(briefing_scene());
        p.boot().write8(mr::kEeMissionNumber, kOfferMission);
        for (const std::uint32_t colour : {0x3A81E4u, 0x3A81ECu, 0x3A81F4u}) p.boot().write32(colour, 0x40);

        EXPECT_EQ(offer(p), 0);  // the question is open
        EXPECT_EQ(p.scene.s16(msgwa::kCurrent), kOfferMission);
        EXPECT_EQ(p.boot().read32(scene_ee::kTrainingOfferAnswer), 0u);
        EXPECT_EQ(p.scene.briefing_releases, 0);

        p.scene.set16(msgwa::kChoice, choice);
        std::int32_t level_check = p.frame(0, [&](const FrontEnd& fe) {
            const std::int32_t r = fe.training_offer();
            EXPECT_EQ(p.fade_frames(), 60);
            EXPECT_EQ(p.fade_level(), 0.0f);
            EXPECT_EQ(p.boot().read_float(0x3A8204), 128.0f);
            EXPECT_EQ(p.boot().read_float(0x3A820C), 2.1333334f);
            return r;
        });
        EXPECT_EQ(level_check, 0);
        EXPECT_EQ(p.count_message("campaign: training offer answered " + std::to_string(choice) + " (FUN_001235a0)"),
                  1u);
        EXPECT_EQ(p.scene.briefing_releases, 1);  // before the fade
        EXPECT_EQ(p.boot().read32(scene_ee::kTrainingOfferPhase), 1u);
        EXPECT_EQ(p.transition_kind(), 0);  // no transition
        for (const std::uint32_t colour : {0x3A81E4u, 0x3A81ECu, 0x3A81F4u}) EXPECT_EQ(p.boot().read32(colour), 0u);

        int zeros = 0;
        std::int32_t r = 0;
        for (; zeros < 100 && (r = offer(p)) == 0; ++zeros) {
        }
        EXPECT_EQ(zeros, 59);
        EXPECT_EQ(r, choice);
        EXPECT_EQ(p.fade_level(), 128.0f);
        EXPECT_EQ(p.boot().read32(scene_ee::kTrainingOfferPhase), 0u);
        EXPECT_EQ(p.scene.briefing_releases, 1);
    }
}

// Without a briefing scene there is no question to wait for: the offer is declined at once, and
// the missing scene is noted once.
TEST(TrainingOffer, WithoutABriefingSceneItIsDeclined) {
    PremissionScenes p(briefing_scene());
    p.boot().write8(mr::kEeMissionNumber, kOfferMission);
    p.boot().write32(scene_ee::kBriefingScene, 0);
    p.boot().write32(scene_ee::kTrainingOfferAnswer, 7);
    for (int call = 1; call <= 2; ++call) {
        const std::int32_t r = offer(p);
        EXPECT_EQ(r, mr::kTrainingOfferNoScene);
        EXPECT_NE(r, 0);  // not "still open"
        EXPECT_NE(r, 1);  // not accepted
        EXPECT_EQ(p.boot().read32(scene_ee::kTrainingOfferAnswer), 0u);
        EXPECT_EQ(p.boot().read32(scene_ee::kTrainingOfferPhase), 0u);
        EXPECT_EQ(p.scene.briefing_releases, call);
    }
    const auto& notes = p.game().notes();
    EXPECT_EQ(std::count(notes.begin(), notes.end(),
                         "FUN_001235a0 training offer without a briefing scene: counted as declined"),
              1);
    EXPECT_EQ(p.scene.s16(msgwa::kCurrent), -1);  // the scene at EE 0 was not played
}

std::int32_t situation(PremissionScenes& p) {
    return p.frame(0, [](const FrontEnd& fe) { return fe.situation_scene(); });
}

TEST(SituationScene, SkipRules) {
    struct Case {
        const char* what;
        std::uint8_t mission, round;
        bool skip_story;
        std::int32_t result;
        std::size_t skip_messages;  // after two calls
    };
    const Case cases[] = {
        {"mission 13 has none", 13, 0, false, 1, 0},
        {"mission 13 before the skip", 13, 0, true, 1, 0},
        {"a later round", 3, 1, false, 1, 0},
        {"story scenes skipped", 3, 0, true, 1, 2},
        {"the first round plays it", 3, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mr::GameOptions options;
        options.randomizer.skip_story = c.skip_story;
        PremissionScenes p(briefing_scene(), options);
        p.boot().write8(mr::kEeMissionNumber, c.mission);
        p.boot().write8(mr::kEeRoundNumber, c.round);
        EXPECT_EQ(situation(p), c.result);
        EXPECT_EQ(situation(p), c.result);
        EXPECT_EQ(p.count_message("briefing: story message scene (FUN_001bd778) skipped"), c.skip_messages);
        if (c.result == 1) {
            EXPECT_EQ(p.game().messages().size(), c.skip_messages);
            EXPECT_EQ(p.transition_kind(), 0);
        }
    }
}

// At 30 frames per second the situation scene goes to 60 when it starts its fade; it fades in,
// plays entry 0 of the briefing screen's scene until it ends, fades out and reports 1 once.
TEST(SituationScene, PlaysEntryZeroBetweenItsFades) {
    PremissionScenes p(briefing_scene());
    p.boot().write8(mr::kEeMissionNumber, 3);
    p.fe().set_frame_step(2);
    EXPECT_EQ(situation(p), 0);
    EXPECT_EQ(p.boot().read32(mr::kEeFrameStep), 1u);
    EXPECT_EQ(p.transition_kind(), 4);
    // The briefing set +48 by its layout table, queued.
    EXPECT_EQ(p.position(p.sprite(p.panel(1), 2)), (std::array<std::int32_t, 2>{502, 12}));
    EXPECT_TRUE(p.queued(p.sprite(p.panel(1), 2)));

    std::vector<std::int32_t> results{0};
    std::vector<std::uint8_t> states{p.boot().read8(scene_ee::kSituationState)};
    bool played = false;
    for (int i = 0; i < 200 && results.back() == 0; ++i) {
        results.push_back(situation(p));
        states.push_back(p.boot().read8(scene_ee::kSituationState));
        played = played || p.scene.s16(msgwa::kCurrent) == 0;
    }
    ASSERT_EQ(results.back(), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), 1), 1);
    EXPECT_TRUE(played);
    // 0 while fading in, 1 while the scene plays, 2 while fading out, 0 again.
    const auto first = [&](std::uint8_t v) { return std::find(states.begin(), states.end(), v) - states.begin(); };
    EXPECT_GE(first(1), 14);
    EXPECT_GE(first(2) - first(1), kSceneFrames);
    EXPECT_GE(static_cast<long>(states.size()) - first(2), 15);
    EXPECT_EQ(states.back(), 0);
    EXPECT_EQ(p.count_message("briefing: situation scene (FUN_001bd778, stuat) started"), 1u);
    EXPECT_EQ(p.count_message("briefing: situation scene (FUN_001bd778) done"), 1u);
    EXPECT_EQ(p.boot().read8(scene_ee::kSituationFadeFlag), 1);
    EXPECT_EQ(p.fade_level(), 128.0f);
}

std::int32_t briefing(PremissionScenes& p) {
    return p.frame(0, [](const FrontEnd& fe) { return fe.deployment_briefing_scene(); });
}

// The first deployment briefing after the deployment area was cleared opens over one second at
// frame step 1 (transition kind 8) and marks the area; a later one uses the screens' own fade at
// the frame step it finds (a quarter of a second at 30 frames per second here).
TEST(DeploymentBriefing, TheFirstBriefingOpensQuicker) {
    struct Case {
        std::uint16_t flags_before;
        std::int32_t fade_frames, kind;
        std::uint16_t flags_after;
    };
    const Case cases[] = {{0x0000, 60, 8, 0x0800}, {0x0044, 60, 8, 0x0844}, {0x0800, 7, 4, 0x0800},
                          {0x8000, 7, 4, 0x8000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags_before);
        PremissionScenes p(briefing_scene());
        p.fe().set_frame_step(2);
        p.boot().write16(scene_ee::kDeploymentFlags, c.flags_before);
        p.boot().write8(scene_ee::kQuickFadeClearA, 5);
        p.boot().write8(scene_ee::kQuickFadeClearB, 6);
        p.frame(0, [&](const FrontEnd& fe) {
            EXPECT_FALSE(fe.briefing_scene_open_close(0));
            EXPECT_EQ(p.fade_frames(), c.fade_frames);
            return 0;
        });
        EXPECT_EQ(p.transition_kind(), c.kind);
        EXPECT_EQ(p.boot().read16(scene_ee::kDeploymentFlags), c.flags_after);
        const bool quick = c.kind == 8;
        EXPECT_EQ(p.boot().read32(mr::kEeFrameStep), quick ? 1u : 2u);
        EXPECT_EQ(p.boot().read8(scene_ee::kQuickFadeClearA), quick ? 0 : 5);
        EXPECT_EQ(p.boot().read8(scene_ee::kQuickFadeClearB), quick ? 0 : 6);
    }
}

TEST(DeploymentBriefing, PlaysEntryZeroAndReportsOnceClosed) {
    PremissionScenes p(briefing_scene());
    p.boot().write16(scene_ee::kDeploymentFlags, 0x0800);
    std::vector<std::int32_t> results;
    std::vector<std::uint8_t> states;
    bool played = false;
    for (int i = 0; i < 200 && (results.empty() || results.back() == 0); ++i) {
        results.push_back(briefing(p));
        states.push_back(p.boot().read8(scene_ee::kBriefingSceneState));
        played = played || p.scene.s16(msgwa::kCurrent) == 0;
        // Every frame: the status panel once, and the deployment panel's frame set.
        ASSERT_EQ(p.scene.status_panels.size(), results.size());
        EXPECT_TRUE(p.queued(p.sprite(p.panel(1), 0)));
        EXPECT_TRUE(p.queued(p.sprite(p.panel(0), 1)));
    }
    ASSERT_EQ(results.back(), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), 1), 1);
    EXPECT_TRUE(played);
    const auto first = [&](std::uint8_t v) { return std::find(states.begin(), states.end(), v) - states.begin(); };
    EXPECT_GE(first(2) - first(1), kSceneFrames);
    EXPECT_EQ(states.back(), 0);
    EXPECT_EQ(p.count_message("deployment: briefing scene (FUN_001b9a40, brifng) started"), 1u);
    EXPECT_EQ(p.count_message("deployment: briefing scene (FUN_001b9a40) done"), 1u);
    EXPECT_EQ(p.boot().read8(scene_ee::kBriefingSceneFadeFlag), 1);
    EXPECT_EQ(std::count(p.scene.status_panels.begin(), p.scene.status_panels.end(), 0),
              static_cast<long>(p.scene.status_panels.size()));
}

TEST(DeploymentBriefing, WithoutASceneItEndsAtOnce) {
    PremissionScenes p(briefing_scene());
    p.boot().write32(scene_ee::kDeploymentScene, 0);
    p.boot().write8(scene_ee::kBriefingSceneState, 1);
    EXPECT_EQ(briefing(p), 0);
    EXPECT_EQ(p.boot().read8(scene_ee::kBriefingSceneState), 2);
}

// While the scene plays the border set is only queued; while fading it is laid out again.
TEST(DeploymentBriefing, PanelSprites) {
    for (const bool fading : {false, true}) {
        SCOPED_TRACE(fading);
        PremissionScenes p(briefing_scene());
        p.frame(0, [&](const FrontEnd& fe) {
            fe.briefing_panel_sprites(fading);
            return 0;
        });
        EXPECT_EQ(p.position(p.sprite(p.panel(1), 1)), PremissionScenes::layout_position(1, 1));
        const std::array<std::int32_t, 2> border = p.position(p.sprite(p.panel(0), 1));
        EXPECT_EQ(border == PremissionScenes::layout_position(0, 1), fading);
        for (const std::int32_t n : {0, 1, 2}) EXPECT_TRUE(p.queued(p.sprite(p.panel(1), n))) << n;
        for (const std::int32_t n : {0, 1}) EXPECT_TRUE(p.queued(p.sprite(p.panel(0), n))) << n;
        EXPECT_FALSE(p.queued(p.sprite(p.panel(0), 2)));
        EXPECT_TRUE(p.queued(p.boot().read32(p.panel(0))));  // the border's upload chain either way
        EXPECT_TRUE(p.queued(p.boot().read32(p.panel(1))));
    }
}

}  // namespace
