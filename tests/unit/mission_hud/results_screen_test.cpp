// The results screen of a won mission, frame by frame over a mission's memory: page changes, the
// counting page's stop times, sounds and generator draws, and what each page prints (read back from
// the results TextObject's glyph sprites).
#include "game/audio/ee_sound.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/pad_work_area.hpp"
#include "tests/support/ui_layer_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mr::results_screen_test {
namespace {

using test::kUiScratch;
using test::UiPuts;

constexpr std::uint32_t kRec = kUiScratch + 0x100;
constexpr std::uint32_t kBackground = kUiScratch + 0x180;
constexpr std::uint32_t kPanel = kUiScratch + 0x1A0;
constexpr std::uint32_t kLine = kUiScratch + 0x1C0;
constexpr std::uint32_t kLineBuffer = kUiScratch + 0x200;
constexpr std::uint32_t kText = kUiScratch + 0x400;
constexpr std::uint32_t kCursorSet = kUiScratch + 0x580;
constexpr std::uint32_t kCursorSprites = kUiScratch + 0x5C0;
constexpr std::uint32_t kStrings = kUiScratch + 0x700;
constexpr std::uint32_t kGlyphs = kUiScratch + 0x4000;
constexpr std::int16_t kCapacity = 160;

constexpr std::uint16_t kStart = 0x0800;
constexpr std::uint16_t kCross = 0x0040;

// Row labels "aa".."ee" (rows 2 and 3 carry "x" over them), title "win", values "%d", time
// "time" "%d:%d.%d", rank label "rank", letters "l0".."l6", comments "cc0".."cc6"; values
// 100, 3, 300, 400, 500, rank 2, time 1:2.3; stop times 40, 30, 30, 30, 30, 60.
UiPuts results_screen_data() {
    UiPuts p;
    p.put32(ee_sound::kEffectsEnable, 1).put32(ee_sound::kEffectTable, 200);
    p.put32(0x3A8E80, kRec).put32(0x3A8E78, kText).put32(0x3A8E7C, kPanel);
    p.put32(kBackground, kUiScratch + 0x190).put32(kPanel, kUiScratch + 0x1B0).put32(kRec, kBackground);
    p.put32(kRec + 4, kLine).prim_packet(kLine, kLineBuffer);
    const std::int16_t values[5] = {100, 3, 300, 400, 500};
    for (std::uint32_t i = 0; i < 5; ++i) p.put16(kRec + 8 + 2 * i, static_cast<std::uint16_t>(values[i]));
    p.put16(kRec + 36, 2).put16(kRec + 38, 1).put16(kRec + 40, 2).put16(kRec + 42, 3);
    // The text object: its glyph set (mode 0), reveal counters and effect levels.
    p.sprite_set(kText + 64, kUiScratch + 0x600, 0, 0, kGlyphs, 0, static_cast<std::uint32_t>(kCapacity))
        .put16(kText + 116, 0).put16(kText + 118, static_cast<std::uint16_t>(kCapacity))
        .put32(kText + 120, kUiScratch + 0x500).put32(kText + 124, kUiScratch + 0x540);
    p.put32(0x3A8EF8, kCursorSet).sprite_set(kCursorSet, kUiScratch + 0x5A0, 0, 0, kCursorSprites, 0, 2);
    p.put_string(0x3A8EA0, "win").put_string(0x3A8EA8, "%d").put_string(0x3A8EB0, "rank");
    p.put_string(0x3A2010, "x").put_string(0x3A2030, "time").put_string(0x3A2040, "%d:%d.%d");
    const std::int16_t stops[6] = {40, 30, 30, 30, 30, 60};
    for (std::uint32_t i = 0; i < 6; ++i) p.put16(0x3A2020 + 2 * i, static_cast<std::uint16_t>(stops[i]));
    const char* labels[5] = {"aa", "bb", "cc", "dd", "ee"};
    std::uint32_t at = kStrings;
    for (std::uint32_t k = 0; k < 5; ++k, at += 16) p.put32(0x344888 + 4 * k, at).put_string(at, labels[k]);
    for (std::uint32_t r = 0; r < 7; ++r, at += 16) {
        p.put32(0x3448A0 + 4 * r, at).put_string(at, "l" + std::to_string(r));
        p.put32(0x3448C0 + 4 * r, at + 8).put_string(at + 8, "cc" + std::to_string(r));
    }
    for (std::uint32_t s = 0; s < 3; ++s) p.put_float(0x3A7D50 + 4 * s, 1.0f);
    return p;
}

// One printed glyph: its row (pixels), its letter, its colour and alpha, its column (1/16 pixel).
struct Glyph {
    std::int32_t y;
    char c;
    std::uint8_t r, g, b, a;
    std::int32_t x16;
};

struct ResultsRig {
    test::MissionUiRig rig{results_screen_data()};
    std::int32_t stamp = 2;

    // One frame with these buttons newly pressed; the frame stamp moves on by one.
    std::uint8_t frame(std::uint16_t pressed = 0) {
        rig.sounds().clear();
        auto m = rig.mem();
        m.write16(kPadPressed, pressed);
        m.write32(kEeFrameCounter, static_cast<std::uint32_t>(stamp++));
        return rig.ui().results_screen();
    }
    std::int16_t s16(std::uint32_t at) { return static_cast<std::int16_t>(rig.mem().read16(at)); }
    std::uint8_t page() { return rig.mem().read8(kRec + 46); }
    std::vector<std::uint32_t> effects() { return test::effect_ids(rig.sounds()); }
    // The glyphs printed this frame, in print order.
    std::vector<Glyph> glyphs() {
        auto m = rig.mem();
        std::vector<Glyph> out;
        const auto used = static_cast<std::int16_t>(m.read16(kText + 116));
        for (std::int32_t k = 0; k < used; ++k) {
            const std::uint32_t s = kGlyphs + kSpriteSize * static_cast<std::uint32_t>(k);
            const std::uint32_t n = m.read16(s + kSpriteU0) / 512 + 4 * (m.read16(s + kSpriteU0 + 2) / 512);
            const char c = n < 26 ? static_cast<char>('a' + n) : n < 36 ? static_cast<char>('0' + n - 26)
                           : n == 36 ? '.' : n == 37 ? ':' : n == 38 ? '-' : '?';
            out.push_back({static_cast<std::int16_t>(m.read16(s + kSpriteY)) / 16, c, m.read8(s + kSpriteColour),
                           m.read8(s + kSpriteColour + 1), m.read8(s + kSpriteColour + 2),
                           m.read8(s + kSpriteColour + 3), static_cast<std::int16_t>(m.read16(s + kSpriteX))});
        }
        return out;
    }
    // The letters printed on row y (pixels), in print order.
    std::string row(std::int32_t y) {
        std::string s;
        for (const Glyph& g : glyphs())
            if (g.y == y) s.push_back(g.c);
        return s;
    }
};

TEST(ResultsScreen, IntroFlashesTheTitleThenTypesALabelEveryNineFramesAtFrameStepTwo) {
    ResultsRig r;
    r.rig.world.frame_delta = 2;
    std::int32_t flash_frames = 0;
    while (r.rig.mem().read8(kRec + 47) == 0 && flash_frames < 100) {
        EXPECT_EQ(r.frame(), 0);
        ++flash_frames;
    }
    EXPECT_EQ(flash_frames, 26);
    EXPECT_EQ(r.s16(kRec + 34), 0);
    // Labels: the first shows after 9 frames, typed (slot 1) while it is the newest.
    for (std::int32_t f = 0; f < 9; ++f) {
        r.frame();
        EXPECT_EQ(r.row(130), "") << "frame " << f;
    }
    EXPECT_EQ(r.s16(kRec + 44), 1);
    r.frame();
    EXPECT_EQ(r.row(70), "win");
    EXPECT_EQ(r.row(130), "aa");
    const std::vector<Glyph> g = r.glyphs();
    EXPECT_EQ((std::vector<int>{g.back().r, g.back().g, g.back().b}), (std::vector<int>{100, 100, 255}));
    // Five labels take 9 frames each, the sixth count ends the page.
    std::int32_t frames = 1;
    while (r.page() == 0 && frames < 100) {
        r.frame();
        ++frames;
    }
    EXPECT_EQ(frames, 9 * 5);
    EXPECT_EQ(r.page(), 1);
    EXPECT_EQ(r.s16(kRec + 44), 0);
    EXPECT_EQ(r.rig.mem().read8(kRec + 47), 0);
}

TEST(ResultsScreen, EachNewLabelIsTypedFromItsFirstLetterAtFrameStepOne) {
    ResultsRig r;
    r.rig.world.frame_delta = 1;
    for (std::int32_t f = 0; f < 51; ++f) r.frame();
    ASSERT_EQ(r.rig.mem().read8(kRec + 47), 1);
    // The alphas of row y's glyphs, frame by frame from the frame its label first shows.
    const auto typed = [&](std::int32_t y) {
        std::vector<std::vector<int>> frames;
        for (std::int32_t f = 0; f < 40 && frames.size() < 2; ++f) {
            r.frame();
            std::vector<int> alphas;
            for (const Glyph& g : r.glyphs())
                if (g.y == y) alphas.push_back(g.a);
            if (!alphas.empty()) frames.push_back(alphas);
        }
        return frames;
    };
    EXPECT_EQ(typed(130), (std::vector<std::vector<int>>{{128, 0}, {128, 128}})) << "the first label";
    EXPECT_EQ(typed(160), (std::vector<std::vector<int>>{{128, 0}, {128, 128}})) << "the second label";
}

TEST(ResultsScreen, TheTitleFlashesUntilItsCounterReachesFiftyOne) {
    // The counter grows by the frame step: 51 frames at step 1, 17 at step 3, 13 at step 4 (52).
    struct Case {
        std::uint32_t frame_step;
        std::int32_t frames;
    };
    const Case cases[] = {{1, 51}, {3, 17}, {4, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame_step);
        ResultsRig r;
        r.rig.world.frame_delta = c.frame_step;
        std::int32_t frames = 0;
        while (r.rig.mem().read8(kRec + 47) == 0 && frames < 100) {
            r.frame();
            ++frames;
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(r.s16(kRec + 34), 0);
    }
}

TEST(ResultsScreen, TheSeparatorGrowsByThreeTimesTheFrameStepUpTo260) {
    struct Case {
        std::uint32_t frame_step;
        std::int16_t half;
        std::vector<std::int16_t> halves;
    };
    const Case cases[] = {{2, 0, {6, 12, 18}}, {1, 0, {3, 6}}, {2, 258, {264, 260, 260}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame_step);
        ResultsRig r;
        r.rig.world.frame_delta = c.frame_step;
        auto m = r.rig.mem();
        m.write8(kRec + 46, 1);
        m.write16(kRec + 32, static_cast<std::uint16_t>(c.half));
        std::vector<std::int16_t> halves;
        for (std::size_t k = 0; k < c.halves.size(); ++k) {
            r.frame();
            halves.push_back(r.s16(kRec + 32));
        }
        EXPECT_EQ(halves, c.halves);
        // The line runs from (320 - w) to (320 + w) pixels at y 235.
        const std::int16_t w = halves.back();
        auto n = r.rig.mem();
        const std::uint64_t a = n.read64(kLineBuffer + 64 + 8), b = n.read64(kLineBuffer + 64 + 24);
        EXPECT_EQ(static_cast<std::int32_t>(a & 0xFFFF) - 27648, (320 - w) * 16);
        EXPECT_EQ(static_cast<std::int32_t>(b & 0xFFFF) - 27648, (320 + w) * 16);
        EXPECT_EQ(static_cast<std::int32_t>(b >> 16 & 0xFFFF) - 29184, 235 * 16);
    }
}

TEST(ResultsScreen, CountingPageStopsValuesByTheStopTimesWithItsSounds) {
    ResultsRig r;
    r.rig.world.frame_delta = 2;
    r.rig.mem().write8(kRec + 46, 1);
    r.stamp = 1;  // odd stamps on odd frames
    for (std::int32_t f = 1; f <= 20; ++f) {
        EXPECT_EQ(r.frame(), 0);
        // Stamp f: sound 85 on even stamps only, no stop yet.
        EXPECT_EQ(r.effects(), f % 2 == 0 ? std::vector<std::uint32_t>{85} : std::vector<std::uint32_t>{})
            << "frame " << f;
        EXPECT_EQ(r.s16(kRec + 34), 0);
    }
    r.frame();  // frame 21: counter 42 > 40
    EXPECT_EQ(r.effects(), (std::vector<std::uint32_t>{88}));
    EXPECT_EQ(r.s16(kRec + 34), 1);
    EXPECT_EQ(r.s16(kRec + 44), 0);
    EXPECT_EQ(r.s16(kRec + 18), 100);
    // The others stop every 16 frames (counter 32 > 30); the fifth stop plays 90 and ends the page.
    std::int32_t frames = 0;
    std::vector<std::uint32_t> last;
    while (r.page() == 1 && frames < 200) {
        r.frame();
        ++frames;
        last = r.effects();
    }
    EXPECT_EQ(frames, 4 * 16);
    EXPECT_EQ(r.page(), 2);
    EXPECT_EQ(last, (std::vector<std::uint32_t>{88, 90}));  // frame 85: an odd stamp
    for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(r.s16(kRec + 18 + 2 * i), r.s16(kRec + 8 + 2 * i)) << i;
}

TEST(ResultsScreen, CountingPageRollsUnstoppedValuesOneGeneratorStepEach) {
    ResultsRig r;
    r.rig.world.frame_delta = 1;
    r.rig.mem().write8(kRec + 46, 1);
    r.rig.mem().write16(kRec + 34, 2);  // two values stopped
    r.rig.sim.seed = 0x12345678;
    r.rig.sim.draw_count = 10;
    r.frame();
    std::uint32_t s = 0x12345678;
    for (std::uint32_t i = 2; i < 5; ++i) {
        s = s * 7 + 5;
        EXPECT_EQ(r.s16(kRec + 18 + 2 * i), static_cast<std::int16_t>((s >> 16) % 3001)) << i;
    }
    EXPECT_EQ(r.rig.sim.seed, s);
    EXPECT_EQ(r.rig.sim.draw_count, 13u);
    // Row 1 (stopped) shows its value negated; the separator grows by 3 per frame step.
    EXPECT_EQ(r.row(130), "aa100");
    EXPECT_EQ(r.row(160), "bb-3");
    EXPECT_EQ(r.s16(kRec + 32), 3);
}

TEST(ResultsScreen, SummaryValuesRankAndConfirm) {
    struct Case {
        const char* name;
        std::int16_t row1, score, rank;
        const char* row1_text;
        std::int16_t stored_rank;
        const char* letter;
        std::uint8_t rank_r, rank_g, rank_b;
        std::uint8_t score_r;
    };
    const Case cases[] = {
        {"row 1 value 3 negated", 3, 500, 2, "bb-3", 2, "l2", 0, 216, 193, 200},
        {"row 1 value 1 negated", 1, 500, 2, "bb-1", 2, "l2", 0, 216, 193, 200},
        {"row 1 value 0", 0, 500, 0, "bb0", 0, "l0", 248, 248, 0, 200},
        {"row 1 value -4 as is", -4, 500, 5, "bb-4", 5, "l5", 255, 50, 50, 200},
        {"rank 9 stored as 6", 3, -7, 9, "bb-3", 6, "l6", 255, 50, 50, 255},
        {"rank -1 letter 0 in teal", 3, 500, -1, "bb-3", 0, "l0", 0, 216, 193, 200},
        {"score 0 not red", 3, 0, 2, "bb-3", 2, "l2", 0, 216, 193, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsRig r;
        auto m = r.rig.mem();
        m.write8(kRec + 46, 2);
        m.write16(kRec + 10, static_cast<std::uint16_t>(c.row1));
        m.write16(kRec + 16, static_cast<std::uint16_t>(c.score));
        m.write16(kRec + 36, static_cast<std::uint16_t>(c.rank));
        EXPECT_EQ(r.frame(), 0);
        EXPECT_EQ(r.row(160), c.row1_text);
        EXPECT_EQ(r.s16(kRec + 36), c.stored_rank);
        EXPECT_EQ(r.row(320), std::string("rank") + c.letter);
        EXPECT_EQ(r.row(280), "time1:2.3");
        std::vector<std::int32_t> time_x;
        for (const Glyph& g : r.glyphs())
            if (g.y == 280) time_x.push_back(g.x16);
        ASSERT_EQ(time_x.size(), 9u);
        EXPECT_EQ(time_x[4] - time_x[0], 192 * 16) << "the time's value 192 pixels right of its label";
        EXPECT_EQ(r.row(360), std::string("cc") + std::to_string(c.stored_rank));
        for (const Glyph& g : r.glyphs()) {
            if (g.y == 320) {
                EXPECT_EQ((std::vector<int>{g.r, g.g, g.b}), (std::vector<int>{c.rank_r, c.rank_g, c.rank_b}));
            }
            if (g.y == 250 && g.c != 'e') {
                EXPECT_EQ(g.r, c.score_r);
            }
        }
    }
}

TEST(ResultsScreen, SummaryFlashesTheRankRowAndCommentEachOnItsOwnLevel) {
    // At frame step 2 each flash print raises its slot's level by 20: the rank label and its letter
    // share one level, the comment has the other; the time stays plain grey.
    ResultsRig r;
    r.rig.world.frame_delta = 2;
    r.rig.mem().write8(kRec + 46, 2);
    const std::vector<std::vector<int>> expected = {{20, 20, 20, 20, 40, 40, 20, 20, 20},
                                                    {60, 60, 60, 60, 80, 80, 40, 40, 40}};
    for (const std::vector<int>& alphas : expected) {
        r.frame();
        std::vector<int> flashing;
        for (const Glyph& g : r.glyphs()) {
            if (g.y == 320 || g.y == 360) flashing.push_back(g.a);
            if (g.y == 280) {
                EXPECT_EQ((std::vector<int>{g.r, g.g, g.b, g.a}), (std::vector<int>{86, 86, 86, 128})) << g.c;
            }
        }
        EXPECT_EQ(flashing, alphas);
    }
}

// The comment is centred by its length, its x less the screen margin (margins 0 and 8).
TEST(ResultsScreen, SummaryCommentIsCentredByItsLength) {
    for (const std::uint32_t margin : {0u, 8u}) {
        SCOPED_TRACE(margin);
        ResultsRig r;
        r.rig.mem().write8(kRec + 46, 2);
        r.rig.mem().write32(kScreenMarginX, margin);
        r.frame();
        // "cc2": 4 bytes with its end, x = 320 - (3 >> 1) * 14 - margin = 306 - margin; the first
        // glyph sits half an advance (20 units at scale 1) to the right.
        std::int32_t first_x = -1;
        const std::vector<Glyph> g = r.glyphs();
        for (std::size_t k = 0; k + 2 < g.size(); ++k)
            if (g[k].c == 'c' && g[k + 1].c == 'c' && g[k + 2].c == '2') {
                first_x = g[k].x16 / 16;
                break;
            }
        EXPECT_EQ(first_x, 306 - static_cast<std::int32_t>(margin) + 20);
    }
}

TEST(ResultsScreen, SummaryWaitsForDecideOrStartAndPlaysTheDecideSoundOnce) {
    ResultsRig r;
    r.rig.mem().write8(kRec + 46, 2);
    EXPECT_EQ(r.frame(), 0);
    EXPECT_EQ(r.effects(), std::vector<std::uint32_t>{});
    EXPECT_EQ(r.frame(kCross), 1);
    EXPECT_EQ(r.effects(), (std::vector<std::uint32_t>{87}));
    EXPECT_EQ(r.rig.mem().read8(kRec + 48), 1);
    EXPECT_EQ(r.frame(kStart), 1);
    EXPECT_EQ(r.effects(), std::vector<std::uint32_t>{});
}

// The summary page's cursor: sprite 0 of the marker set, placed at (520, 368) and queued on layer 1
// on every frame until the player confirms; from the confirming frame on it is not drawn.
TEST(ResultsScreen, TheSummaryShowsItsCursorUntilConfirmed) {
    ResultsRig r;
    r.rig.mem().write8(kRec + 46, 2);
    const auto cursor_queued = [&r] {
        auto m = r.rig.mem();
        const std::uint32_t n = m.read16(kDrawQueueCounts + 2);
        for (std::uint32_t i = 0; i < n; ++i)
            if (m.read32(test::kUiQueueLists + 0x1000 + 8 * i) == kCursorSprites) return true;
        return false;
    };
    for (int frame = 0; frame < 2; ++frame) {
        r.rig.ui().draw_queue_clear();
        EXPECT_EQ(r.frame(), 0);
        EXPECT_TRUE(cursor_queued()) << frame;
        EXPECT_EQ(r.s16(kCursorSprites + kSpriteX), 520 * 16);
        EXPECT_EQ(r.s16(kCursorSprites + kSpriteY), 368 * 16);
    }
    r.rig.ui().draw_queue_clear();
    EXPECT_EQ(r.frame(kCross), 1);
    EXPECT_FALSE(cursor_queued());
}

TEST(ResultsScreen, StartSkipsToTheSummaryWithTheRealValues) {
    struct Case {
        const char* name;
        std::uint8_t page;
    };
    for (const Case c : {Case{"intro", 0}, Case{"counting", 1}}) {
        SCOPED_TRACE(c.name);
        ResultsRig r;
        r.rig.mem().write8(kRec + 46, c.page);
        EXPECT_EQ(r.frame(kStart), 0);
        EXPECT_EQ(r.page(), 2);
        EXPECT_EQ(r.frame(), 0);
        EXPECT_EQ(r.row(130), "aa100");
        EXPECT_EQ(r.row(160), "bb-3");
        EXPECT_EQ(r.row(190), "ccx300");
        EXPECT_EQ(r.row(220), "ddx400");
        EXPECT_EQ(r.row(250), "ee500");
    }
}

TEST(ResultsScreen, WithoutItsTextObjectTheScreenEndsAfterTheCountingPage) {
    ResultsRig r;
    r.rig.mem().write32(0x3A8E78, 0);
    r.rig.mem().write8(kRec + 46, 1);
    EXPECT_EQ(r.frame(), 0);
    EXPECT_EQ(r.page(), 2);
    EXPECT_EQ(r.frame(), 1);
}

}  // namespace
}  // namespace mr::results_screen_test
