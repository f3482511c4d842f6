// The Game's movie requests: the request words, the pending request, the outcome and its message,
// the attract movie's two calls, and the lookup that keeps the last match.
#include "tests/support/movie_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mr {
namespace {

using test::kMovieRequestId;
using test::kMovieRequestVolume;
using test::kMovieSkipByte;
using test::kMovieStepCounter;
using test::MovieTable;

// Takes a fixture Game through movie_request, pending_movie and movie_done, and checks each step
// both in the boot image and in the message list. A request writes the movie's table id and its
// volume to the image and logs a line. pending_movie works the request out again from the image on
// each call, so the id has to be looked up to get back to a number. movie_done logs the outcome
// under that number and ends the request. The attract step makes its request the same way and
// keeps its place in a 16-bit counter.
TEST(MovieRequests, ARequestIsPendingUntilItsOutcome) {
    auto g = test::movie_game();
    Game& game = *g->game;
    EXPECT_FALSE(game.pending_movie().has_value());
    game.movie_request(2);
    EXPECT_EQ(g->boot().read32(kMovieRequestId), 0x103u);
    EXPECT_EQ(g->boot().read32(kMovieRequestVolume), 0x2000u);
    const auto pending = game.pending_movie();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->number, 2);
    EXPECT_EQ(pending->volume, 0x2000);
    EXPECT_TRUE(pending->skippable);
    EXPECT_TRUE(game.pending_movie().has_value()) << "asking changes nothing";

    game.movie_done("played");
    EXPECT_FALSE(game.pending_movie().has_value());
    EXPECT_EQ(g->boot().read32(kMovieRequestVolume), 0u);
    EXPECT_EQ(g->boot().read8(kMovieSkipByte), 1) << "the skip byte belongs to the front end";
    EXPECT_EQ(game.messages(),
              (std::vector<std::string>{"movie: MV2.PSS requested (volume 0x2000, START skips)",
                                        "movie: MV2.PSS played"}));
}

TEST(MovieRequests, EdgeCases) {
    struct Case {
        const char* name;
        MovieTable table;
        bool movies_on;
        // A captureless lambda returning void fits this pointer, and ASSERT_ macros need the void
        // return. A failed ASSERT leaves only the lambda, so the message checks in the loop still
        // run.
        void (*act)(Game&);
        std::vector<std::string> messages;
        bool pending_after;
    };
    MovieTable duplicate;
    duplicate.ids[1] = duplicate.ids[4];  // movie 1 has movie 4's id
    MovieTable not_skippable;
    // 2 rather than 0 shows that a nonzero byte is not enough: of the values tried here, just 1
    // lets START skip.
    not_skippable.skip_byte = 2;
    const Case cases[] = {
        {"no pending request: the outcome adds nothing",
         {},
         true,
         [](Game& g) { g.movie_done("played"); },
         {},
         false},
        {"movies off: two messages, nothing pending",
         {},
         false,
         [](Game& g) { g.movie_request(5); },
         {"movie: MV5.PSS requested (volume 0xFFFF, START skips)",
          "movie: MV5.PSS not played: this host has no movie player"},
         false},
        {"duplicate ids name the higher number",
         duplicate,
         true,
         [](Game& g) {
             // The request line uses the number passed in, MV1. The outcome has only the stored id
             // to go by; entries 1 and 4 both match it and the last match wins, so it says MV4.
             g.movie_request(1);
             g.movie_done("played");
         },
         {"movie: MV1.PSS requested (volume 0x4000, START skips)", "movie: MV4.PSS played"},
         false},
        {"an id in no entry is -1",
         {},
         true,
         [](Game& g) {
             // The id word alone makes a request pending, with no call to movie_request. An
             // unknown id still gets its outcome line, with -1 put into the file name.
             g.boot().write32(kMovieRequestId, 0x999);
             ASSERT_EQ(g.pending_movie()->number, -1);
             g.movie_done("skipped with START");
         },
         {"movie: MV-1.PSS skipped with START"},
         false},
        {"not skippable",
         not_skippable,
         true,
         [](Game& g) { g.movie_request(7); },
         {"movie: MV7.PSS requested (volume 0x0100, not skippable)"},
         true},
        {"a second request replaces the first",
         {},
         true,
         [](Game& g) {
             // Movie 0 gets no outcome line when movie 3 overwrites it; its request line simply
             // stays in the list.
             g.movie_request(0);
             g.movie_request(3);
             ASSERT_EQ(g.pending_movie()->number, 3);
             ASSERT_EQ(g.pending_movie()->volume, 0x3FFF);
         },
         {"movie: MV0.PSS requested (volume 0x3000, START skips)",
          "movie: MV3.PSS requested (volume 0x3FFF, START skips)"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = test::movie_game(c.table, test::movie_options(c.movies_on));
        c.act(*g->game);
        EXPECT_EQ(g->game->messages(), c.messages);
        EXPECT_EQ(g->game->pending_movie().has_value(), c.pending_after);
    }
}

TEST(MovieRequests, SkipModeWritesTheSkipByte) {
    auto g = test::movie_game();
    g->game->set_movie_skip_mode(0);
    g->game->movie_request(4);
    EXPECT_FALSE(g->game->pending_movie()->skippable);
    // Changed while movie 4 is already pending: skippable follows the byte at the time of asking,
    // not at the time of the request.
    g->game->set_movie_skip_mode(1);
    EXPECT_TRUE(g->game->pending_movie()->skippable);
    EXPECT_EQ(g->boot().read8(kMovieSkipByte), 1);
}

TEST(MovieRequests, AttractMovieStepRequestsThenGoesOn) {
    auto g = test::movie_game();
    Game& game = *g->game;
    EXPECT_FALSE(game.attract_movie_step(0));
    EXPECT_EQ(g->boot().read16(kMovieStepCounter), 1);
    EXPECT_EQ(game.pending_movie()->number, 0);
    // No movie_done comes between the two calls, so the step goes on by its counter and does not
    // itself check for an outcome. Returning true also puts the counter back to 0.
    EXPECT_TRUE(game.attract_movie_step(0));
    EXPECT_EQ(g->boot().read16(kMovieStepCounter), 0);
    EXPECT_EQ(game.messages().size(), 1u) << "the second call requests nothing";
}

}  // namespace
}  // namespace mr
