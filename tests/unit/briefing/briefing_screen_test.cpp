#include "game/frontend/campaign.hpp"
#include "game/frontend/campaign_objects.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/topic_scenes.hpp"
#include "game/frontend/ui_window_box.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/screen_fades.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/frontend/ui_text.hpp"
#include "game/machine/game_file_error.hpp"
#include "tests/support/heap_walk.hpp"
#include "tests/support/ui_layer_fixture.hpp"
#include "tests/unit/briefing/briefing_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace mr::campaign_ee;
using mr::test::BriefingRig;
using mr::test::CampaignScreenFiles;
using mr::test::FrontEndData;

constexpr std::uint32_t kSubState = 0x3A8ACC;
constexpr std::uint32_t kCardState = 0x3A8A68, kCardVoice = 0x3A8A64;
constexpr std::uint16_t kCross = 0x40, kTriangle = 0x10, kDown = 0x4000;
constexpr std::uint32_t kVoiceOfMissionOne = 0x5151;

// The game's data of a briefing of mission m in round r: the screen's words, the title card's
// voice and caption formats.
void screen_data(FrontEndData& d, int mission, int round) {
    d.put8(mr::kEeMissionNumber, static_cast<std::uint8_t>(mission))
        .put8(mr::kEeRoundNumber, static_cast<std::uint8_t>(round));
    BriefingRig::briefing_screen_words(d);
    d.put8(mr::campaign_ee::kSaveMenuOpenFirst, 1).put8(mr::campaign_ee::kSaveMenuCloseFirst, 1);  // the save/load menu's transitions may start
    d.put16(0x33BAA0 + 2 * 1, 3).put32(0x33B910 + 4 * 3, kVoiceOfMissionOne);
    d.put_string(0x3A0810, "MISSION %02d").put_string(0x3A0820, "TRAINING %d").put_string(0x3A0830, "PROGRAM %d");
}

// A briefing of mission m in round r with its assets and the campaign objects built, the UI
// booted, a frame step of 1 and the screens' fades of 15 frames.
struct Screen : BriefingRig {
    mr::PremissionServices services;
    std::int16_t program_choice = -1;  // what the program select stand-in chooses
    std::int32_t program_calls = 0;

    Screen(int mission, int round, const std::function<void(FrontEndData&)>& tweak = {},
           const CampaignScreenFiles& files = CampaignScreenFiles(), bool build = true)
        : BriefingRig(files, [&](FrontEndData& d) {
              screen_data(d, mission, round);
              if (tweak) tweak(d);
          }) {
        boot_ui();
        fe().set_frame_step(1);
        if (build) build_assets(mission);
        services.program_select = [this](const mr::FrontEnd& f) {
            ++program_calls;
            f.boot->write16(kChosenProgram, static_cast<std::uint16_t>(program_choice));
            return 1;
        };
    }
    void build_assets(int mission) const {
        fe().build_briefing_assets(mission);
        fe().build_campaign_objects();
    }
    void use_program_stand_in() { game().services = &services; }

    std::uint8_t state() const { return boot().read8(mr::kEeBriefingState); }
    // One front-end frame with the buttons newly pressed: the draw queue cleared, the screen, the
    // fades and transitions, the frame counter.
    std::int32_t frame(std::uint16_t pressed = 0) {
        return frame_with(pressed, [&](const mr::FrontEnd& f) {
            std::uint16_t kind = 0, program = 0;
            const std::int32_t r = f.briefing_screen(kind, program);
            result_kind = kind;
            result_program = program;
            layer = mr::DrawQueue::read_layer(boot(), 1);
            return r;
        });
    }
    // Frames without input until the condition holds (at most n); whether it did.
    template <class Condition>
    bool run_until(Condition done, int n = 400) {
        for (int i = 0; i < n; ++i) {
            if (done()) return true;
            frame();
        }
        return done();
    }
    std::uint32_t list() const { return boot().read32(kBriefingMenu); }
    bool in_menu() const { return state() == 0 && boot().read8(kSubState) == 2; }

    std::uint16_t result_kind = 0, result_program = 0;
    std::vector<mr::DrawQueueEntry> layer;
};

TEST(BriefingScreen, ANewCampaignGoesStraightToTheTitleCard) {
    Screen s(0, 0);
    s.frame();
    EXPECT_EQ(s.state(), 5);
    EXPECT_EQ(s.boot().read8(kSubState), 0);
    EXPECT_EQ(s.boot().read16(kBriefingMusic), 1);
}

TEST(BriefingScreen, MenuItemsByMissionAndRound) {
    struct Case {
        int mission, round;
        std::vector<std::int16_t> items;
    };
    const Case cases[] = {{3, 0, {3, 4, 5, 6, 7}}, {13, 0, {3, 5, 6, 7}}, {3, 1, {3, 5, 6, 7}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mission " << c.mission << " round " << c.round);
        Screen s(c.mission, c.round);
        ASSERT_TRUE(s.run_until([&] { return s.in_menu(); }));
        s.frame();
        EXPECT_EQ(s.boot().read8(s.list() + 144), c.items.size());
        std::vector<std::int16_t> items;
        for (std::uint32_t i = 0; i < c.items.size(); ++i)
            items.push_back(static_cast<std::int16_t>(s.boot().read16(s.list() + 2 * i)));
        EXPECT_EQ(items, c.items);
    }
}

TEST(BriefingScreen, TheSecondOfFourItemsOpensTheProgramSelect) {
    Screen s(3, 1);
    ASSERT_TRUE(s.run_until([&] { return s.in_menu(); }));
    s.frame(kDown);
    s.frame(kCross);
    ASSERT_TRUE(s.run_until([&] { return s.state() != 0; }));
    EXPECT_EQ(s.state(), 2);
    EXPECT_EQ(s.boot().read16(kChoiceKind), 1);
}

TEST(BriefingScreen, TheProgramSelectReturnsToTheNoticeOrGoesToTheCard) {
    struct Case {
        std::int16_t program;
        std::uint8_t state_after;
    };
    for (const Case c : {Case{-1, 0}, Case{7, 5}}) {
        SCOPED_TRACE(c.program);
        Screen s(3, 1);
        s.use_program_stand_in();
        s.program_choice = c.program;
        s.boot().write8(mr::kEeBriefingState, 2);
        s.frame();
        EXPECT_EQ(s.program_calls, 1);
        EXPECT_EQ(s.state(), c.state_after);
        EXPECT_EQ(s.boot().read16(kChoiceKind), 1);
        if (c.state_after == 0) {
            // The select starts again with the notice panel.
            EXPECT_EQ(s.boot().read8(kSubState), 0);
            s.frame();
            EXPECT_EQ(s.boot().read8(0x3A8ACE), 0);  // the notice's first frame ran
        }
    }
    // Without a table entry the select runs: with no program available it fades in, ends as left
    // and the briefing goes back to its menu.
    Screen s(3, 1, [](FrontEndData& d) { d.put8(0x3A8A75, 1); });
    s.boot().write8(mr::kEeBriefingState, 2);
    ASSERT_TRUE(s.run_until([&] { return s.state() != 2; }));
    EXPECT_EQ(s.state(), 0);
    EXPECT_EQ(s.boot().read16(kChosenProgram), 0xFFFF);
    EXPECT_EQ(s.messages("briefing: program select left (FUN_001bcdc8)"), 1u);
    EXPECT_EQ(s.messages("briefing: program select opened, 0 programs available (FUN_001bceb0)"), 1u);
}

// A save loaded from the briefing's save/load menu: another mission, or the same mission of another
// round, is followed (its own situation scene in round 1, none in later rounds); the same mission
// and round keeps the briefing as it is.
TEST(BriefingScreen, ASaveOfAnotherMissionIsFollowed) {
    struct Case {
        const char* name;
        std::uint8_t mission, round;  // what the save/load menu loaded; the briefing is mission 3 of round 1
        bool followed;
        bool scene;
        std::uint8_t last_position;
    };
    const Case cases[] = {
        {"another mission", 2, 0, true, true, 3},
        {"the same mission in round 2", 3, 1, true, false, 2},
        {"the same mission and round", 3, 0, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s(3, 0);
        const std::uint32_t old_scene = s.boot().read32(kBriefingScene);
        ASSERT_NE(old_scene, 0u);
        s.boot().write8(kLastMenuPosition, 0);
        s.boot().write8(mr::kEeBriefingState, 7);
        s.boot().write8(0x3A95A5, 3);
        s.boot().write8(0x3A95A6, 0);
        s.boot().write8(mr::kEeMissionNumber, c.mission);
        s.boot().write8(mr::kEeRoundNumber, c.round);
        // Triangle until the cursor stands on the third item (close), then cross.
        const std::uint32_t menu = s.boot().read32(0x3A9598);
        for (int i = 0; i < 200 && s.boot().read8(menu + 146) != 2; ++i) s.frame(kTriangle);
        ASSERT_EQ(s.boot().read8(menu + 146), 2);
        for (int i = 0; i < 100 && s.state() == 7; ++i) s.frame(i == 0 ? kCross : 0);
        EXPECT_EQ(s.state(), 0);
        const std::string message =
            "briefing: a save of mission " + std::to_string(c.mission) + " was loaded (the briefing follows it)";
        EXPECT_EQ(s.messages(message), c.followed ? 1u : 0u);
        const std::uint32_t scene = s.boot().read32(kBriefingScene);
        EXPECT_EQ(scene != 0, c.scene);
        if (!c.followed) {
            EXPECT_EQ(scene, old_scene);
        }
        EXPECT_EQ(s.boot().read8(kLastMenuPosition), c.last_position);
        EXPECT_EQ(s.boot().read32(0x3A8254), 0x11D6A0u);
        if (c.followed) {
            EXPECT_EQ(s.boot().read32(0x3A8250), 0x11DA00u);
        }
    }
}

TEST(BriefingScreen, TheTitleCardStartsTheVoiceAndLeavesOnItsOwn) {
    // Mission 1's card: the voice id is taken in frame 310 of state 1.
    Screen s(1, 0);
    s.boot().write8(mr::kEeBriefingState, 5);
    ASSERT_TRUE(s.run_until([&] { return s.boot().read8(kCardState) == 1; }));
    EXPECT_EQ(s.boot().read32(0x3A8A54), 0u) << "mission 1's title, sprite 0";
    for (int i = 0; i < 310; ++i) s.frame();
    EXPECT_EQ(s.boot().read32(kCardVoice), 0u);
    s.frame();
    EXPECT_EQ(s.boot().read32(kCardVoice), kVoiceOfMissionOne);

    // Without a voice the card stays 541 frames of state 1, then fades out and is done.
    Screen q(2, 0);
    q.boot().write8(mr::kEeBriefingState, 5);
    ASSERT_TRUE(q.run_until([&] { return q.boot().read8(kCardState) == 1; }));
    EXPECT_EQ(q.boot().read32(0x3A8A54), 1u) << "mission 2's title, sprite 1";
    for (int i = 0; i < 541; ++i) q.frame();
    EXPECT_EQ(q.boot().read8(kCardState), 1);
    q.frame();
    EXPECT_EQ(q.boot().read8(kCardState), 2);
    std::int32_t done = 0;
    for (int i = 0; i < 100 && done == 0; ++i) done = q.frame();
    EXPECT_EQ(q.state(), 0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(q.result_kind, 0);
    EXPECT_EQ(q.messages("briefing: title card done (FUN_001bc400)"), 1u);
}

// The title card by the choice: a mission's card plays music 38 under its mission caption, pink in
// the first round and red after it; a simulator program's plays music 37 under its program caption
// in blue with the program's title sprite; a program past 33, a training, plays sound 94 instead of
// music (the three bytes the sound reads at 255) under its training number in yellow.
TEST(BriefingScreen, TheTitleCardsMusicCaptionAndTitleFollowTheChoice) {
    struct Case {
        const char* name;
        int round;
        std::uint16_t kind;
        std::int16_t program;
        std::uint32_t music;
        std::string caption;
        std::uint32_t colour;  // the caption's R, G, B, A as a little-endian word
        std::uint32_t title;
    };
    const Case cases[] = {
        {"mission, first round", 0, 0, -1, 38, "MISSION 02", 0x80988EFF, 1},
        {"mission, later round", 1, 0, -1, 38, "MISSION 02", 0x803232FF, 1},
        {"simulator program 5", 0, 1, 5, 37, "PROGRAM 5", 0x80FF5A5A, 7},
        {"training 34", 0, 1, 34, 0, "TRAINING 1", 0x8000DCDC, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s(2, c.round, [](FrontEndData& d) {
            // Programs 5 and 34 name rows 2 and 3 of the program title sprites: 7 and 6.
            d.put8(mr::kEeProgramStages + 5, 2).put8(mr::kEeProgramStages + 34, 3);
            d.put8(0x33B8A8 + 2, 7).put8(0x33B8A8 + 3, 6);
            d.sound_words(1, 1, 1, 200);  // a table of 200 effects: 94 among them
        });
        mr::BootImage& b = s.boot();
        b.write16(kChoiceKind, c.kind);
        b.write16(kChosenProgram, static_cast<std::uint16_t>(c.program));
        b.write8(mr::kEeBriefingState, 5);
        s.frame();  // the card's first frame: its music or sound
        const auto effects = mr::test::effect_ids(s.game().sound_requests());
        EXPECT_EQ(std::count(effects.begin(), effects.end(), 94u), c.music == 0 ? 1 : 0);
        if (c.music == 0) {
            for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(b.read8(0x3A8508 + i), 255) << i;
        }
        ASSERT_TRUE(s.run_until([&] { return b.read8(kCardState) == 1; }));
        s.frame();
        EXPECT_EQ(b.read32(0x3A8A50), c.music);
        EXPECT_EQ(b.read32(0x3A8A54), c.title);
        EXPECT_EQ(b.read_string(0x1EE2EE0, 32), c.caption);
        EXPECT_EQ(b.read32(b.read32(kBriefingCaption) + mr::ui_text::kColour), c.colour);
    }
}

TEST(BriefingScreen, DecideLeavesTheTitleCardAtOnce) {
    Screen s(2, 0);
    s.boot().write8(mr::kEeBriefingState, 5);
    ASSERT_TRUE(s.run_until([&] { return s.boot().read8(kCardState) == 1; }));
    s.frame(kCross);
    EXPECT_EQ(s.boot().read8(kCardState), 2);
}

TEST(BriefingScreen, TheNoticePanel) {
    // Flags 0x12: lines 5 and 8 at y 150 and 178; the box from (120, 140) to (520, 239).
    Screen s(3, 0, [](FrontEndData& d) { d.put16(kNoticeFlags, 0x12); });
    s.boot().write16(kNoticeFlags, 0x12);
    ASSERT_TRUE(s.run_until([&] {
        const std::uint32_t box = s.boot().read32(kCampaignWindowBox);
        return s.boot().read_float(box + mr::window_box::kCorners) == 120.0f;
    }));
    s.frame();
    const mr::BootImage& b = s.boot();
    const std::uint32_t box = b.read32(kCampaignWindowBox);
    std::vector<float> corners;
    for (std::uint32_t i = 0; i < 8; ++i)
        corners.push_back(b.read_float(box + mr::window_box::kCorners + 4 * i));
    EXPECT_EQ(corners, (std::vector<float>{120, 140, 520, 140, 520, 239, 120, 239}));
    EXPECT_EQ(b.read32(box + mr::window_box::kLineColour), 0x8040FF40u);
    const std::uint32_t text = b.read32(kBriefingText);
    const std::uint32_t sprites = b.read32(text + 76);
    EXPECT_EQ(static_cast<std::int16_t>(b.read16(sprites + 56 * 5 + 22)), 150 * 16);
    EXPECT_EQ(static_cast<std::int16_t>(b.read16(sprites + 56 * 8 + 22)), 178 * 16);
    const auto queued = [&](std::uint32_t a) {
        return std::any_of(s.layer.begin(), s.layer.end(),
                           [&](const mr::DrawQueueEntry& e) { return e.address == a; });
    };
    EXPECT_TRUE(queued(sprites + 56 * 5));
    EXPECT_TRUE(queued(sprites + 56 * 8));
    EXPECT_FALSE(queued(sprites + 56 * 6));
    // What the 2D layer draws from the queue: the box's edge lines in (64, 255, 64, 128) from
    // (120, 140) to (520, 239), in pixels from the drawing offsets.
    mr::Gs2dLayer layer(b.gs_memory);
    layer.build_frame(s.game());
    const std::int32_t ox = b.read32(mr::kPrimOffsetX), oy = b.read32(mr::kPrimOffsetY);
    std::int32_t x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);
    std::size_t edges = 0;
    for (const mr::LayerPrim& p : layer.prims) {
        if (p.v[0].r != 64 || p.v[0].g != 255 || p.v[0].b != 64 || p.v[0].a != 128) continue;
        ++edges;
        for (const mr::GsVertex& v : p.v) {
            x0 = std::min(x0, (v.x - ox) / 16), x1 = std::max(x1, (v.x - ox) / 16);
            y0 = std::min(y0, (v.y - oy) / 16), y1 = std::max(y1, (v.y - oy) / 16);
        }
    }
    EXPECT_GT(edges, 0u);
    // The layer draws each edge line one pixel wide: its right and bottom sides one pixel further.
    EXPECT_EQ((std::vector<std::int32_t>{x0, y0, x1, y1}),
              (std::vector<std::int32_t>{120, 140, 520 + 1, 239 + 1}));

    // Any of start, decide or cancel closes it.
    s.frame(kTriangle);
    EXPECT_EQ(b.read16(kNoticeFlags), 0);
}

TEST(MonitorNoise, ABandOfSixteenAtZeroDisturbsRowsZeroToSeven) {
    Screen s(3, 1);
    mr::BootImage& b = s.boot();
    const std::uint32_t record = b.read32(kBriefingNoise);
    b.write32(record + noise::kFlags, 0);  // the band holds still
    b.write16(record + noise::kAmplitude, 9);
    const std::uint32_t bank = b.read32(record);
    const std::uint32_t pixels = bank + b.read32(bank + 8) + 16;
    const std::uint32_t copy = b.read32(record + noise::kCopy);
    // Each byte of the copy different from its neighbours, so that any shift shows.
    for (std::uint32_t k = 0; k < 4096; ++k) b.write8(copy + k, k * 7 % 251);
    s.fe().monitor_noise(record, true);
    int moved = 0;
    for (std::uint32_t row = 0; row < 64; ++row) {
        std::int32_t shift = 99;
        for (std::int32_t t = -4; t <= 4; ++t) {
            bool same = true;
            for (std::uint32_t k = 0; k < 64 && same; ++k)
                same = b.read8(pixels + 64 * row + k) ==
                       b.read8(copy + 64 * row + k + static_cast<std::uint32_t>(t));
            if (same) shift = t;
        }
        if (row < 8) {
            EXPECT_NE(shift, 99) << row;
            moved += shift != 0 && shift != 99;
        } else {
            EXPECT_EQ(shift, 0) << row;
        }
    }
    EXPECT_GT(moved, 0);
    // A moving band starts again at -8 once its top has passed the last row.
    b.write32(record + noise::kFlags, noise::kMoves);
    b.write16(record + noise::kPosition, 71);
    s.fe().monitor_noise(record, true);
    EXPECT_EQ(static_cast<std::int16_t>(b.read16(record + noise::kPosition)), 72);
    s.fe().monitor_noise(record, true);
    EXPECT_EQ(static_cast<std::int16_t>(b.read16(record + noise::kPosition)), -8);
}

// The monitor noise copies rows x row length bytes of the monitor picture when the assets are
// built and writes them back over the picture every frame, both sizes taken from the picture's own
// header (the row length from the width for a 4-bit or 8-bit picture, else the raw height word). A
// picture whose rows run past the package is refused with the package named before any frame runs;
// the heap still walks and the block after the package keeps its header. One that fits runs the
// menu's frames.
TEST(BriefingScreen, AMonitorPictureRunningPastItsPackageIsRefusedAtTheBuild) {
    struct Case {
        const char* what;
        std::uint16_t psm, width_word, rows;
        std::optional<std::uint16_t> height_word;
        std::string refusal;  // how the text begins; empty: built
    };
    const Case cases[] = {
        // Its 4,094 rows are the image transfer's too, which is refused first.
        {"a 4-bit picture whose height word says 4,095 rows", 0x14, 0x0080, 64, 0x0FFF, "texture transfer rows at offset "},
        {"a 32-bit picture whose raw height word 0x6040 is taken as the row length", 0x00, 0x0010, 64, 0x6040,
         "monitor picture at offset "},
        {"a 32-bit picture whose raw height word is its row count", 0x00, 0x0010, 4, std::nullopt, ""},
        {"an 8-bit picture", 0x13, 0x0040, 64, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CampaignScreenFiles files;
        files.picture_psm = c.psm;
        files.picture_width_word = c.width_word;
        files.picture_rows = c.rows;
        files.picture_height_word = c.height_word;
        Screen s(3, 1, {}, files, false);
        const std::string label = mr::archive_file_label(files.briefing_name);
        std::string refused;
        std::uint32_t next_block = 0;
        std::vector<std::uint8_t> next_header;
        try {
            s.build_assets(3);
            // The heap block after the package, as the build leaves it.
            next_block = s.boot().read32(s.boot().read32(kBriefingFile) - 16 + 4);
            next_header.resize(16);
            s.boot().ee().read_bytes(next_block, next_header);
            EXPECT_TRUE(s.run_until([&] { return s.in_menu(); }));
            for (int i = 0; i < 4; ++i) s.frame();
        } catch (const mr::GameFileError& e) {
            refused = e.what();
            EXPECT_EQ(e.file(), label);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        if (c.refusal.empty()) {
            EXPECT_EQ(refused, "");
        } else {
            EXPECT_EQ(refused.rfind(c.refusal, 0), 0u) << refused;
            EXPECT_NE(refused.find(" lies outside " + label), std::string::npos) << refused;
        }
        EXPECT_EQ(mr::test::heap_walk_fault(s.boot()), "");
        if (next_block != 0) {
            std::vector<std::uint8_t> header(16);
            s.boot().ee().read_bytes(next_block, header);
            EXPECT_EQ(header, next_header);
        }
    }
}

TEST(PromptMarker, IndexTwoDrawsNothingAndNotesOnce) {
    Screen s(3, 1);
    mr::FrontEnd f = s.fe();
    f.draw_queue_clear();
    f.draw_prompt_marker(2, 10, 10);
    f.draw_prompt_marker(2, 10, 10);
    EXPECT_TRUE(mr::DrawQueue::read_layer(s.boot(), 1).empty());
    EXPECT_EQ(s.notes("FUN_001f0d40 prompt index > 1 (FUN_0011d118 error) not simulated"), 1u);
    // Index 0 queues the marker's set and its sprite 0 at (500, 400), and swings its phase.
    f.draw_prompt_marker(0, 500, 400);
    const std::uint32_t set = s.boot().read32(mr::msgee::kMarkerSet);
    const std::uint32_t sprite = mr::sprite_address(s.boot(), set, 0);
    const auto layer = mr::DrawQueue::read_layer(s.boot(), 1);
    EXPECT_TRUE(std::any_of(layer.begin(), layer.end(),
                            [&](const mr::DrawQueueEntry& e) { return e.address == sprite; }));
    EXPECT_EQ(static_cast<std::int16_t>(s.boot().read16(sprite + 22)), 400 * 16);
    std::int16_t high = 0;
    for (int i = 0; i < 80; ++i) {
        f.draw_prompt_marker(0, 500, 400);
        high = std::max(high, static_cast<std::int16_t>(s.boot().read16(mr::msgee::kMarkerPulse)));
    }
    EXPECT_EQ(high, 35);
}

}  // namespace
