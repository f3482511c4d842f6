// The deployment's ADVICE and INFORMATION topic screens, frame by frame over the deployment
// screen's objects: the rows a mission's topic mask gives, deciding and playing a topic as an
// entry of the deployment scene, triangle to the exit row, no input while a topic plays, the help
// line, the cursor marker, the panel's box and palette, and the opening and closing fades.
#include "game/frontend/front_end.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/msg_work_area.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/topic_scenes.hpp"

#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_script_builder.hpp"
#include "tests/support/premission_scenes_fixture.hpp"

#include <gtest/gtest.h>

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

constexpr std::uint16_t kCross = 0x40, kTriangle = 0x10, kStart = 0x800, kUp = 0x1000, kDown = 0x4000;
constexpr std::uint32_t kCancelSound = 88, kCursorSound = 93;
constexpr std::int32_t kTopicFrames = 20;

// An entry that plays for about `frames` frames and then ends the scene (a timed wait).
MsgScriptEntry timed_entry(std::uint32_t frames) {
    return MsgScriptEntry().wait(frames).step(MsgCode().op("wait", {0, 0}).end());
}

// A scene of `count` entries, each played for kTopicFrames frames.
std::vector<std::uint8_t> topic_scene(std::size_t count) {
    MsgScriptBuilder script;
    for (std::size_t i = 0; i < count; ++i) script.entry(timed_entry(kTopicFrames));
    return script.build();
}

// Mission 5 with three ADVICE topics, mask 0x0005: the row sprites of topics 0 and 2 (sprites 7
// and 9 of the rows' set).
constexpr std::uint8_t kMission = 5;
constexpr std::array<std::int16_t, 11> kTopicRowSprites = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

struct Screen {
    PremissionScenes& p;
    bool advice;

    std::int32_t frame(std::uint16_t pressed = 0) {
        return p.frame(pressed, [&](const FrontEnd& fe) { return advice ? fe.advice_screen() : fe.information_screen(); });
    }
    std::uint8_t state() const { return p.boot().read8(advice ? scene_ee::kAdviceState : scene_ee::kInformationState); }
    std::int16_t topic() const {
        return static_cast<std::int16_t>(p.boot().read16(advice ? scene_ee::kAdviceTopic : scene_ee::kInformationTopic));
    }
    // Frames until the screen reaches the state (at most 200).
    void run_to(std::uint8_t wanted) {
        for (int i = 0; i < 200 && state() != wanted; ++i) frame();
        ASSERT_EQ(state(), wanted);
    }
    void run_topic_out() {
        for (int i = 0; i < 200 && topic() != 0; ++i) frame();
        ASSERT_EQ(topic(), 0);
    }
    std::uint32_t marker() const { return p.sprite(p.panel(0), 39); }
};

// A deployment scene of six topic entries, in mission 5.
struct AdviceScenes : PremissionScenes {
    AdviceScenes() : PremissionScenes(topic_scene(6)) { advice_topics(kMission, 3, 0x0005, kTopicRowSprites); }
};

TEST(AdviceScreen, RowsOfTheMissionsTopics) {
    AdviceScenes p;
    p.fe().advice_list_refresh();
    // Topics 0 and 2, a third topic without a row sprite, then the exit row.
    EXPECT_EQ(p.list_slots(4), (std::vector<std::int16_t>{7, 9, -1, -1}));
    EXPECT_EQ(p.list_count(), 4);
    EXPECT_EQ(p.list_visible(), 4);
    EXPECT_EQ(p.position(p.sprite(p.advice_rows(), 7)), (std::array<std::int32_t, 2>{81, 63}));
    EXPECT_EQ(p.position(p.sprite(p.advice_rows(), 9)), (std::array<std::int32_t, 2>{81, 87}));
}

TEST(AdviceScreen, ElevenMaskBitsAtMost) {
    PremissionScenes p(topic_scene(2));
    p.advice_topics(kMission, 12, 0xFFFF, kTopicRowSprites);
    p.fe().advice_list_refresh();
    std::vector<std::int16_t> expected(kTopicRowSprites.begin(), kTopicRowSprites.end());
    expected.push_back(-1);  // topic 11 has no mask bit
    expected.push_back(-1);  // the exit row
    EXPECT_EQ(p.list_slots(13), expected);
    EXPECT_EQ(p.list_count(), 13);
}

// Deciding row c plays entry c + 1 of the deployment scene from the next frame on; the exit row
// closes the screen, which fades out and reports 1 once.
TEST(AdviceScreen, DecidingARowPlaysItsEntryAndTheExitRowCloses) {
    for (const std::int32_t row : {0, 1, 2}) {
        SCOPED_TRACE(row);
        AdviceScenes p;
        Screen s{p, true};
        s.run_to(1);
        EXPECT_EQ(p.count_message("deployment: ADVICE (FUN_001b9210) opened"), 1u);
        EXPECT_EQ(p.cursor(), 0);
        for (std::int32_t i = 0; i < row; ++i) s.frame(kDown);
        ASSERT_EQ(p.cursor(), row);
        EXPECT_EQ(s.frame(kCross), 0);
        EXPECT_EQ(s.topic(), row + 1);
        EXPECT_EQ(p.count_message("deployment: ADVICE topic " + std::to_string(row + 1)), 1u);
        s.frame();
        EXPECT_EQ(p.scene.s16(msgwa::kCurrent), row + 1);
        s.run_topic_out();
        EXPECT_EQ(s.state(), 1);
    }

    AdviceScenes p;
    Screen s{p, true};
    s.run_to(1);
    for (int i = 0; i < 3; ++i) s.frame(kDown);
    ASSERT_EQ(p.cursor(), 3);
    EXPECT_EQ(s.frame(kCross), 0);
    EXPECT_EQ(s.topic(), 0);
    EXPECT_EQ(s.state(), 2);
    std::vector<std::int32_t> results;
    for (int i = 0; i < 40 && s.state() == 2; ++i) results.push_back(s.frame());
    ASSERT_EQ(s.state(), 0);
    ASSERT_GT(results.size(), 1u);  // the fade to black ran first
    EXPECT_EQ(results.back(), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), 1), 1);
    EXPECT_EQ(p.count_message("deployment: ADVICE closed"), 1u);
    EXPECT_EQ(p.boot().read8(scene_ee::kAdviceFadeFlag), 1);  // left set for the next visit
    EXPECT_EQ(p.scene.s16(msgwa::kCurrent), -1);               // no topic was played
}

TEST(AdviceScreen, TriangleGoesToTheExitRowWithoutClosing) {
    for (const std::uint16_t button : {kTriangle, kStart}) {
        SCOPED_TRACE(button);
        AdviceScenes p;
        Screen s{p, true};
        s.run_to(1);
        s.frame(button);
        EXPECT_EQ(p.cursor(), 3);
        EXPECT_TRUE(p.played(kCancelSound));
        s.frame(button);  // on the exit row: the same again
        EXPECT_EQ(p.cursor(), 3);
        EXPECT_TRUE(p.played(kCancelSound));
        EXPECT_EQ(s.state(), 1);
        EXPECT_EQ(p.count_message("deployment: ADVICE closed"), 0u);
    }
}

// While a topic plays the list takes no input and the marker is not drawn; in the frame in which
// the topic ends the list takes the input again.
TEST(AdviceScreen, NoInputWhileATopicPlays) {
    AdviceScenes p;
    Screen s{p, true};
    s.run_to(1);
    s.frame();
    EXPECT_TRUE(p.queued(s.marker()));
    EXPECT_EQ(p.position(s.marker()), (std::array<std::int32_t, 2>{80, 63}));
    s.frame(kCross);
    ASSERT_EQ(s.topic(), 1);

    int frames = 0;
    for (; frames < 200; ++frames) {
        s.frame(kDown);
        if (s.topic() == 0) break;
        EXPECT_EQ(p.cursor(), 0);
        EXPECT_FALSE(p.played(kCursorSound));
        EXPECT_FALSE(p.queued(s.marker()));
    }
    ASSERT_LT(frames, 200);
    EXPECT_GE(frames, kTopicFrames - 1);
    EXPECT_EQ(p.cursor(), 1);
    EXPECT_TRUE(p.played(kCursorSound));
    EXPECT_TRUE(p.queued(s.marker()));
    EXPECT_EQ(p.position(s.marker()), (std::array<std::int32_t, 2>{80, 87}));

    s.frame(kUp);
    EXPECT_EQ(p.cursor(), 0);
    s.frame(kTriangle);  // the marker was placed before the cancel moved the cursor
    EXPECT_EQ(p.cursor(), 3);
    EXPECT_EQ(p.position(s.marker()), (std::array<std::int32_t, 2>{80, 63}));
    s.frame();
    EXPECT_EQ(p.position(s.marker()), (std::array<std::int32_t, 2>{80, 364}));  // parked on the exit row
}

// Cancel moves to the exit row only when no topic was playing in that frame, not even in the
// frame in which the topic ends.
TEST(AdviceScreen, TriangleWhileATopicPlaysDoesNothing) {
    AdviceScenes p;
    Screen s{p, true};
    s.run_to(1);
    s.frame(kCross);
    int frames = 0;
    for (; frames < 200 && s.topic() != 0; ++frames) {
        s.frame(kTriangle);
        EXPECT_FALSE(p.played(kCancelSound));
    }
    ASSERT_EQ(s.topic(), 0);
    EXPECT_EQ(p.cursor(), 0);
    s.frame(kTriangle);
    EXPECT_TRUE(p.played(kCancelSound));
    EXPECT_EQ(p.cursor(), 3);
}

TEST(AdviceScreen, MissingSceneEndsATopicAtOnce) {
    AdviceScenes p;
    Screen s{p, true};
    s.run_to(1);
    p.boot().write32(scene_ee::kDeploymentScene, 0);
    s.frame(kCross);
    ASSERT_EQ(s.topic(), 1);
    s.frame(kDown);
    EXPECT_EQ(s.topic(), 0);
    EXPECT_EQ(p.cursor(), 1);  // the list took the input of the same frame
}

TEST(InformationScreen, TwentyEntriesGiveEightTopics) {
    PremissionScenes p(topic_scene(20));
    Screen s{p, false};
    s.run_to(1);
    EXPECT_EQ(p.count_message("deployment: INFORMATION (FUN_001b9d88) opened"), 1u);
    EXPECT_EQ(static_cast<std::int16_t>(p.boot().read16(mr::kEeHudBankTable)), 8);
    EXPECT_EQ(p.list_slots(9), (std::vector<std::int16_t>{0, 1, 2, 3, 4, 5, 6, 7, -1}));
    EXPECT_EQ(p.list_count(), 9);
    EXPECT_EQ(p.position(p.sprite(p.information_rows(), 2)), (std::array<std::int32_t, 2>{81, 127}));

    s.frame(kDown);
    s.frame(kDown);
    EXPECT_EQ(p.position(s.marker()), (std::array<std::int32_t, 2>{80, 127}));
    s.frame(kCross);
    EXPECT_EQ(s.topic(), 14);
    EXPECT_EQ(p.count_message("deployment: INFORMATION topic 3 (message 14)"), 1u);
    s.frame();
    EXPECT_EQ(p.scene.s16(msgwa::kCurrent), 14);
    s.run_topic_out();

    s.frame(kTriangle);
    EXPECT_EQ(p.cursor(), 8);
    s.frame(kCross);
    EXPECT_EQ(s.state(), 2);
    std::int32_t result = 0;
    for (int i = 0; i < 40 && result == 0; ++i) result = s.frame();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(p.count_message("deployment: INFORMATION closed"), 1u);
}

// The help line: entry 12 (ADVICE) or 10 (INFORMATION) exactly while the cursor is on the exit
// row, else 11 or 9, at x 41 and the screen's own y.
TEST(TopicScreens, HelpLineEntries) {
    struct Case {
        bool advice;
        std::int32_t cursor;
        std::int32_t entry;
        std::int32_t y;
    };
    const Case cases[] = {
        {true, 0, 11, 300}, {true, 2, 11, 300}, {true, 3, 12, 300},
        {false, 0, 9, 320}, {false, 7, 9, 320}, {false, 8, 10, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.advice ? "ADVICE" : "INFORMATION") + " cursor " + std::to_string(c.cursor));
        AdviceScenes p;
        p.scene.set16(msgwa::kEntryCount, 20);
        p.set_cursor(c.cursor);
        p.frame(0, [&](const FrontEnd& fe) {
            if (c.advice) {
                fe.advice_help_text();
            } else {
                fe.information_list_refresh();
                fe.information_help_text();
            }
            return 0;
        });
        for (std::int32_t e = 9; e <= 12; ++e) EXPECT_EQ(p.queued(p.help_sprite(e)), e == c.entry) << e;
        EXPECT_EQ(p.position(p.help_sprite(c.entry)), (std::array<std::int32_t, 2>{41, c.y}));
    }
}

TEST(TopicScreens, CursorMarkerRows) {
    struct Case {
        std::int32_t step, exit_row, cursor;
        bool hidden;
        std::int32_t y;
    };
    const Case cases[] = {
        {24, 3, 0, false, 63}, {24, 3, 2, false, 111}, {24, 3, 3, false, 364}, {24, 0x7FFF, 2, true, 364},
        {32, 8, 7, false, 287}, {32, 0x7FFF, 8, false, 319},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " exit " << c.exit_row << " cursor " << c.cursor);
        PremissionScenes p(topic_scene(1));
        p.set_cursor(c.cursor);
        p.frame(0, [&](const FrontEnd& fe) {
            fe.topic_cursor_marker(c.step, c.exit_row, c.hidden);
            return 0;
        });
        const std::uint32_t marker = p.sprite(p.panel(0), 39);
        EXPECT_TRUE(p.queued(marker));
        EXPECT_TRUE(p.queued(p.boot().read32(p.panel(0))));  // the set's upload chain
        EXPECT_EQ(p.position(marker), (std::array<std::int32_t, 2>{80, c.y}));
    }
}

// The panel box is rebuilt at its buffer's start every frame: a green frame around a black box.
TEST(TopicScreens, PanelBoxIsRebuiltInPlace) {
    PremissionScenes p(topic_scene(1));
    const std::uint32_t start = p.boot().read32(p.panel_box + mr::kPacketStart);
    std::vector<std::uint8_t> first;
    for (int i = 0; i < 3; ++i) {
        p.frame(0, [](const FrontEnd& fe) {
            fe.topic_panel_draw();
            return 0;
        });
        const std::uint32_t end = p.boot().read32(p.panel_box + mr::kPacketWrite);
        std::vector<std::uint8_t> bytes(end - start);
        p.boot().ee().read_bytes(start, bytes);
        if (i == 0) first = bytes;
        EXPECT_EQ(bytes, first);
        ASSERT_EQ(p.layer.size(), 1u);
        EXPECT_EQ(p.layer[0].address, start);
        EXPECT_EQ(p.layer[0].kind, mr::kDrawPackets);
    }
    // The two rectangles' colours, in order: (35, 148, 71, 128), then black.
    std::vector<std::uint32_t> colours;
    for (std::size_t at = 0; at + 4 <= first.size(); at += 4) {
        const std::uint32_t w = first[at] | first[at + 1] << 8 | first[at + 2] << 16 | static_cast<std::uint32_t>(first[at + 3]) << 24;
        if (w == 0x80479423u || w == 0x80000000u) colours.push_back(w);
    }
    EXPECT_EQ(colours, (std::vector<std::uint32_t>{0x80479423u, 0x80000000u}));
}

// Entries 1 to 15 of bank 39's palette rotate by one on even frames; odd frames leave them.
TEST(TopicScreens, PaletteRotatesEverySecondFrame) {
    PremissionScenes p(topic_scene(1));
    const std::uint32_t bank = mr::bank_chain_nth(p.boot(), p.boot().read32(p.panel(0) + 24), 39);
    constexpr std::uint32_t kCopy = 0x1F00000;
    const auto palette = [&] {
        p.fe().bank_clut_copy(bank, kCopy);
        std::array<std::uint32_t, 16> words{};
        for (std::uint32_t i = 0; i < 16; ++i) words[i] = p.boot().read32(kCopy + 4 * i);
        return words;
    };
    const std::array<std::uint32_t, 16> before = palette();
    ASSERT_EQ(before[15], 0x1000u * 39 + 15);
    for (const std::uint32_t counter : {7u, 8u}) {
        p.boot().write32(mr::kEeFrameCounter, counter);
        p.fe().topic_palette_cycle();
    }
    const std::array<std::uint32_t, 16> after = palette();
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[15]);
    for (std::size_t i = 2; i < 16; ++i) EXPECT_EQ(after[i], before[i - 1]) << i;
}

TEST(TopicScreens, OpeningFadesFromBlackAndPlacesThePanel) {
    AdviceScenes p;
    Screen s{p, true};
    p.fe().advice_list_refresh();  // the list as a previous visit left it
    p.set_cursor(2);
    s.frame();
    EXPECT_EQ(p.boot().read8(scene_ee::kAdviceFadeFlag), 0);
    EXPECT_EQ(p.transition_kind(), 4);  // from black, the screens' own time
    EXPECT_EQ(p.cursor(), 0);
    // The frame and border sets by their tables, the ADVICE panel set +144 by its own.
    EXPECT_EQ(p.position(p.sprite(p.panel(1), 0)), PremissionScenes::layout_position(1, 0));
    EXPECT_EQ(p.position(p.sprite(p.panel(0), 2)), PremissionScenes::layout_position(0, 2));
    EXPECT_EQ(p.position(p.sprite(p.panel(3), 1)), PremissionScenes::layout_position(3, 1));
    for (const std::int32_t n : {0, 1, 2, 4, 37}) EXPECT_TRUE(p.queued(p.sprite(p.panel(0), n))) << n;
    EXPECT_TRUE(p.queued(p.sprite(p.panel(1), 0)));
    EXPECT_TRUE(p.queued(p.sprite(p.panel(3), 0)));  // type 1 queues
    EXPECT_TRUE(p.queued(p.boot().read32(p.panel_box)));
    EXPECT_EQ(p.scene.status_panels, (std::vector<std::int32_t>{0}));
    int frames = 1;
    for (; frames < 100 && s.state() == 0; ++frames) {
        s.frame(kDown);  // the list takes no input while opening
        EXPECT_EQ(p.cursor(), 0);
    }
    EXPECT_EQ(s.state(), 1);
    EXPECT_GE(frames, 15);
    EXPECT_EQ(p.boot().read8(scene_ee::kAdviceFadeFlag), 1);
}

TEST(TopicScreens, EnteredWithTheFadeFlagClearStartsNoFade) {
    PremissionScenes p(topic_scene(20));
    Screen s{p, false};
    p.boot().write8(scene_ee::kInformationFadeFlag, 0);
    s.frame();
    EXPECT_EQ(s.state(), 1);  // fade_done (0) holds at once
    EXPECT_EQ(p.transition_kind(), 0);
    EXPECT_EQ(p.fade_frames(), 0);
}

}  // namespace
