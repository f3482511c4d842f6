// The title's two menus: opening, cursor, decision and cancel, the main menu's actions and the
// movie menu's request.
#include "tests/unit/title_screen/title_rig.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mr::test::TitleRig;
using mr::test::TitleSetup;
namespace tt = mr::titleee;

using tt::kCross;
using tt::kDown;
using tt::kStart;
using tt::kTriangle;
using tt::kUp;

TitleSetup with(std::int32_t saves, bool unlock = false) {
    TitleSetup s;
    s.saves = saves;
    s.cheat_unlock = unlock;
    return s;
}

// The main menu waiting for a choice with the cursor on the position.
void main_menu_at(TitleRig& t, std::int16_t cursor) {
    t.to_main_menu();
    t.run_to(3, 2);
    t.boot().write16(tt::kCursor, static_cast<std::uint16_t>(cursor));
}

TEST(TitleMenu, OpensItsItemsStaggeredAroundTheCentre) {
    TitleRig t(with(2));
    t.to_main_menu();
    ASSERT_EQ(t.cursor(), 1);
    t.frame();  // the opening and the first zoom-in frame
    mr::BootImage& b = t.boot();
    for (std::int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::uint32_t s = t.sprite(tt::kMainFirst + i);
        EXPECT_TRUE(t.shown(s));
        EXPECT_EQ(b.read16(s + mr::kSpriteX), 0x1400);
        EXPECT_EQ(b.read16(s + mr::kSpriteY), 0x14C0 + (2 * i - 3) * 240);
        EXPECT_EQ(b.read8(s + 52), i == 1 ? 128 : 64);
        // Item i starts 5 i frames after item 0: x 5 + (4 / 15) x 5i and y -(1 / 15) x 5i, then one
        // step of the zoom (F = 60 x 0.25).
        const float f = 15.0f;
        EXPECT_NEAR(b.read_float(tt::kItemScaleX + 4 * static_cast<std::uint32_t>(i)), 5.0f + 4.0f / f * 5.0f * i - 4.0f / f, 1e-5);
        EXPECT_NEAR(b.read_float(tt::kItemScaleY + 4 * static_cast<std::uint32_t>(i)), -1.0f / f * 5.0f * i + 1.0f / f, 1e-5);
        EXPECT_EQ(t.alpha(s), 4);  // fading in with the pulse
    }
    // The sprites take the scales clamped.
    EXPECT_NEAR(b.read_float(t.sprite(19) + mr::kSpriteScaleX), 5.0f - 4.0f / 15.0f, 1e-5);
    EXPECT_EQ(b.read_float(t.sprite(20) + mr::kSpriteScaleX), 5.0f);
    EXPECT_EQ(b.read_float(t.sprite(21) + mr::kSpriteScaleY), 0.0f);
    // The opening lasts trunc(60 x 0.25 + 3 x 5) frames, the alpha stopping at 128.
    const int opening = 1 + t.run_while([&] { return t.sub() == 1; });
    EXPECT_EQ(opening, 30);
    EXPECT_EQ(t.alpha(t.sprite(19)), 128);
    EXPECT_EQ(b.read_float(t.sprite(21) + mr::kSpriteScaleX), 1.0f);
}

TEST(TitleMenu, CursorWrapsOnPressesAndStopsOnRepeats) {
    const struct {
        std::int16_t from;
        std::uint16_t pressed, repeat;
        std::int16_t to;
    } cases[] = {
        {0, kUp, kUp, 2},     {2, kDown, kDown, 0}, {0, 0, kDown, 1}, {1, 0, kDown, 2},
        {2, 0, kDown, 2},     {0, 0, kUp, 0},       {2, 0, kUp, 1},   {1, 0, 0, 1},
        {1, kUp, kUp, 0},  // a press away from the edge moves as a repeat
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.pressed) + " " + std::to_string(c.repeat));
        TitleRig t(with(2));
        main_menu_at(t, c.from);
        t.frame(c.pressed, c.repeat);
        EXPECT_EQ(t.cursor(), c.to);
        const bool moved = c.to != c.from;
        EXPECT_EQ(t.sounds(), moved ? std::vector<std::int32_t>{93} : std::vector<std::int32_t>{});
        // The new cursor item is bright and takes the pulse (255 after a move, then one step).
        for (std::int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(t.boot().read8(t.sprite(tt::kMainFirst + i) + 52), i == c.to ? 128 : 64) << i;
        if (moved) {
            EXPECT_EQ(t.alpha(t.sprite(tt::kMainFirst + c.to)), 251);
        }
    }
}

TEST(TitleMenu, DecisionActsOnTheItemIdAtTheCursor) {
    const struct {
        std::int32_t saves;
        std::int16_t cursor;
        std::int16_t state;
        std::int16_t result;
        bool stopped;
        const char* message;
    } cases[] = {
        {2, 0, 8, 3, true, "title: NEW GAME chosen"},
        {2, 1, 7, 1, true, "title: LOAD chosen"},
        {2, 2, 4, 1, false, "title: MOVIE chosen"},
        {0, 0, 8, 3, true, "title: NEW GAME chosen"},
        {0, 1, 4, 1, false, "title: MOVIE chosen"},  // two items: NEW GAME, MOVIE
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message + std::string(" ") + std::to_string(c.saves));
        TitleRig t(with(c.saves));
        main_menu_at(t, c.cursor);
        const std::uint32_t chosen = t.sprite(tt::kMainFirst + (c.saves == 0 && c.cursor == 1 ? 2 : c.cursor));
        t.frame(kStart);
        EXPECT_EQ(t.sounds(), std::vector<std::int32_t>{37});
        // Half a second of blinking, then the closing over trunc(60 x 0.25 + 5n) frames.
        std::vector<std::uint8_t> blink;
        while (t.sub() == 3) {
            blink.push_back(t.alpha(chosen));
            t.frame();
        }
        ASSERT_EQ(blink.size(), 30u);
        EXPECT_EQ(blink[0], 255);
        EXPECT_EQ(blink[1], 0);
        const std::int32_t n = c.saves == 0 ? 2 : 3;
        EXPECT_EQ(t.run_while([&] { return t.sub() == 4; }), 15 + 5 * n);
        EXPECT_EQ(t.sub(), 5);
        EXPECT_FALSE(t.has_message(c.message));
        t.frame();
        EXPECT_TRUE(t.has_message(c.message));
        EXPECT_FALSE(t.shown(chosen));
        EXPECT_EQ(t.state(), c.state);
        EXPECT_EQ(t.word(tt::kResult), c.result);
        EXPECT_EQ(t.word(tt::kStreamStopped), c.stopped ? 1 : 0);
        EXPECT_EQ(t.cursor(), 0);
        EXPECT_EQ(t.sub(), 0);
    }
}

TEST(TitleMenu, NewGameEndsTheTitleWithResultThree) {
    TitleRig t(with(0));
    main_menu_at(t, 0);
    t.frame(kCross);
    std::int32_t result = 0;
    for (int i = 0; i < 500 && result == 0; ++i) result = t.frame();
    EXPECT_EQ(result, 3);
    EXPECT_EQ(t.fade_level(), 128.0f);
    EXPECT_EQ(t.state(), 0);
}

TEST(TitleMenu, CancelGoesBackToThePromptWhichZoomsInAgain) {
    TitleRig t(with(2));
    main_menu_at(t, 2);
    t.frame(kTriangle);
    EXPECT_EQ(t.sounds(), std::vector<std::int32_t>{88});
    EXPECT_EQ(t.word(tt::kCancelled), 1);
    t.run_to(2);
    EXPECT_EQ(t.sub(), 0);
    EXPECT_EQ(t.cursor(), 0);
    t.frame();
    EXPECT_EQ(t.sub(), 1);
    EXPECT_TRUE(t.shown(t.sprite(tt::kPrompt)));
    EXPECT_FALSE(t.shown(t.sprite(tt::kMainFirst + 2)));
}

TEST(TitleMenu, UnknownItemIdOpensTheMenuAgain) {
    TitleSetup setup = with(2);
    setup.files.ids3 = {0, 7, 2};
    TitleRig t(setup);
    main_menu_at(t, 1);
    t.frame(kCross);
    t.run_to(3, 5);
    t.frame();
    EXPECT_EQ(t.state(), 3);
    EXPECT_EQ(t.sub(), 0);
    t.frame();
    EXPECT_EQ(t.sub(), 1);
    EXPECT_EQ(t.message_index("title: "), t.message_index("title: screen built"));
}

// ---- The movie menu

// The movie menu waiting for a choice with the cursor on the position.
void movie_menu_at(TitleRig& t, std::int16_t cursor) {
    main_menu_at(t, 2);
    t.frame(kCross);
    t.run_to(4, 2);
    t.boot().write16(tt::kCursor, static_cast<std::uint16_t>(cursor));
}

TEST(TitleMovieMenu, ItemsAreTheirPositionsFromObjectTwentyTwo) {
    TitleRig t(with(2, true));
    const mr::TitleMenu movies{tt::kMovieCount, tt::kMovieFirst, 0, 10};
    const mr::TitleMenu main{tt::kMainCount, tt::kMainFirst, 1, 4};
    t.frame();
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(t.fe().title_item_id(movies, i), i);
        EXPECT_EQ(t.fe().title_item_sprite(movies, i), t.sprite(22 + i));
    }
    EXPECT_EQ(t.fe().title_item_id(main, 1), 1);
    t.boot().write16(tt::kMainCount, 2);
    EXPECT_EQ(t.fe().title_item_id(main, 1), 2);
    EXPECT_EQ(t.fe().title_item_sprite(main, 1), t.sprite(21));
}

TEST(TitleMovieMenu, CancelReopensTheMainMenuOnItsLastItem) {
    for (const std::int32_t saves : {0, 2}) {
        SCOPED_TRACE(saves);
        TitleRig t(with(saves));
        if (saves == 0) {
            main_menu_at(t, 1);
            t.frame(kCross);
            t.run_to(4, 2);
        } else {
            movie_menu_at(t, 1);
        }
        t.frame(kTriangle);
        EXPECT_EQ(t.sounds(), std::vector<std::int32_t>{88});
        t.run_to(3);
        EXPECT_EQ(t.cursor(), saves == 0 ? 1 : 2);
        t.frame();
        EXPECT_EQ(t.boot().read8(t.sprite(21) + 52), 128);  // MOVIE, the last item either way
    }
}

TEST(TitleMovieMenu, DecisionFadesOutAndStopsTheStreamsBeforeTheRequest) {
    TitleRig t(with(2, true));
    movie_menu_at(t, 2);
    ASSERT_EQ(t.word(tt::kMovieCount), 4);
    t.frame(kCross);
    t.run_to(6);
    EXPECT_EQ(t.word(tt::kMovie), 3);  // the movie table's third entry
    EXPECT_EQ(t.word(tt::kReturnState), 4);
    EXPECT_EQ(t.word(tt::kStreamStopped), 1);
    EXPECT_EQ(t.game().fe_stream_status(4), 0);
    // The request waits for the one-second fade to black.
    const std::string requested = "movie: MV3.PSS requested";
    int waited = 0;
    while (t.message_index(requested) < 0 && waited < 200) {
        t.frame();
        ++waited;
    }
    ASSERT_GE(t.message_index(requested), 0);
    EXPECT_GE(waited, 60);
    EXPECT_EQ(t.fade_frames(), 0);
    EXPECT_EQ(t.fade_level(), 128.0f);
    EXPECT_GT(t.message_index(requested), t.message_index("title: MOVIE chosen"));
    // This host has no movie player: answered at once. The title comes back with stream 4, fades
    // in and reopens the movie menu on its first item.
    const std::uint32_t starts = t.stream_starts();
    t.frame();
    EXPECT_EQ(t.stream_starts(), starts + 1);
    EXPECT_EQ(t.word(tt::kStream), 4);
    EXPECT_EQ(t.word(tt::kStreamStopped), 0);
    t.run_to(4);
    EXPECT_EQ(t.fade_level(), 0.0f);
    EXPECT_EQ(t.cursor(), 0);
    EXPECT_EQ(t.sub(), 0);
}

}  // namespace
