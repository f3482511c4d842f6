// The movie player with a fake decoder, clock, pad and screen: refusals, the picture clock, the
// START rule, pause, late passes, the sound handed to the mixer, and the exact output lines.
#include "game/host/movie_player.hpp"

#include "game/audio/sound_driver.hpp"
#include "game/host/app_state.hpp"
#include "game/machine/host_paths.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/movie_fakes.hpp"
#include "tests/support/movie_table.hpp"
#include "tests/support/pss_builder.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace mr::audio {
namespace {

using test::PssBuilder;
using test::PssBytes;

// The pad bit that counts as START in this suite. Every button script below returns either this
// value or 0, so no other button is ever down during a scripted movie.
constexpr std::uint16_t kStart = test::HeldButtonsPad::kXInputStart;

// A movie of `pictures` one-byte video packets, each after 1/30 s of stereo sound at 48 kHz (1600
// frames of left `left`, right `right`).
PssBytes movie_file(int pictures, std::int16_t left = 1000, std::int16_t right = -1000) {
    // Picture i's single video byte is 16 + i % 200, which stays between 16 and 215 however long
    // the movie is: picture 0 carries 16, picture 199 carries 215, and picture 200 starts again at
    // 16.
    PssBuilder file;
    file.pack_mpeg2();
    for (int i = 0; i < pictures; ++i) {
        // 1600 samples of 16 bits are 3200 bytes, so one interleave block of 3200 holds a
        // channel's whole share for a picture. The header below has to name the same block size.
        PssBytes sound = test::pss_pcm_blocks(std::vector<std::int16_t>(1600, left),
                                              std::vector<std::int16_t>(1600, right), 3200);
        // The stream describes its sound once: the header goes in front of the first blocks, in
        // the same sound packet, and later packets carry samples only.
        if (i == 0) {
            PssBytes header = test::pss_sound_header(1, 48000, 2, 3200);
            header.insert(header.end(), sound.begin(), sound.end());
            sound = header;
        }
        file.sound(sound).video({static_cast<std::uint8_t>(16 + i % 200)});
    }
    return file.bytes();
}

// Owns everything a movie needs and drives it in fake time. MovieSystem holds raw pointers to the
// pad, screen and clock members, and its decoder factory captures this, so a rig must stay where
// it was built. Tests change app, system or decoder_error before request(), because that is where
// movie_start reads them.
struct PlayerRig {
    test::TempDir data{"movie_data"};
    std::unique_ptr<test::FrontEndGame> front_end;
    AppState app;
    test::FakeMovieClock clock;
    test::RecordingPictureOutput screen;
    test::HeldButtonsPad pad;
    std::shared_ptr<test::DecoderLog> log = std::make_shared<test::DecoderLog>();
    std::optional<std::string> decoder_error;
    test::CapturedOutput out;
    MovieSystem system;
    std::vector<std::int64_t> shown_indexes;  // last_shown after each present

    explicit PlayerRig(const test::MovieTable& table = {},
                       const GameOptions& options = test::movie_options()) {
        front_end = test::movie_game(table, options);
        // The game moves into app here, so helpers and tests reach it through app.game and no
        // longer through front_end.
        app.game = std::move(front_end->game);
        app.data_dir = data.path();
        system.pad = &pad;
        system.picture = &screen;
        system.clock = &clock;
        system.out = out.file();
        // Runs when the player asks for a decoder, not when the rig is built, so a decoder_error
        // set after construction still takes effect. The log is shared, which lets a test read
        // feeds and shutdowns after the player has destroyed its decoder.
        system.make_decoder = [this] {
            auto d = std::make_unique<test::FakeVideoDecoder>(log);
            d->setup_error = decoder_error;
            return d;
        };
    }

    void write_movie(int number, const PssBytes& bytes) {
        data.write("MV" + std::to_string(number) + ".PSS",
                   std::vector<unsigned char>(bytes.begin(), bytes.end()));
    }
    // Queues the request in the game and answers it at once. On return the movie is either running
    // in app.movie or already refused, with the reason among the game's messages.
    void request(int number) {
        app.game->movie_request(number);
        movie_start(app, system);
    }
    // One pass, which takes a quarter of a millisecond; records the picture shown in it.
    void pass() {
        // Time moves before the frame runs, so even a pass in which the player never sleeps makes
        // progress and a waiting loop cannot stand still.
        clock.now += 250'000;
        const std::size_t before = screen.shown.size();
        movie_frame(app, system);
        if (screen.shown.size() != before) shown_indexes.push_back(last_shown_before_finish());
    }
    // Returns -2 once the movie is gone. A picture shown in the very pass that ends the movie
    // would therefore be recorded as -2 and break the index checks, rather than pass unnoticed.
    std::int64_t last_shown_before_finish() const { return app.movie ? app.movie->playback.last_shown : -2; }
    std::int64_t pictures() const { return app.movie ? app.movie->pictures() : -1; }
    // Passes until the movie ends (with `buttons` deciding the pad before each pass).
    int play_out(const std::function<std::uint16_t(std::int64_t pictures)>& buttons = {}) {
        int passes = 0;
        while (app.movie) {
            // The script sees the picture count from before the pass. A script that presses at n
            // >= 11 therefore has START down in the first pass that begins with 11 pictures taken.
            if (buttons) pad.buttons = buttons(pictures());
            pass();
            // A player that never finishes would hang the suite. 100000 passes are at least 25
            // seconds of fake time at a quarter millisecond each, far beyond the longest movie
            // here, 40 pictures or about 1.3 seconds.
            if (++passes > 100000) throw std::runtime_error("the movie does not end");
        }
        return passes;
    }
    // Leaves out the game's own "requested" lines, so that a test can compare the complete list of
    // answers: one expected line also proves that no second one was given.
    std::vector<std::string> movie_messages() const {
        std::vector<std::string> lines;
        for (const std::string& m : app.game->messages())
            if (m.find("requested") == std::string::npos) lines.push_back(m);
        return lines;
    }
};

TEST(MoviePlayer, PlaysEveryPictureOnceOnItsClockAndReportsPlayed) {
    PlayerRig rig;
    rig.write_movie(0, movie_file(12));
    rig.request(0);
    ASSERT_TRUE(rig.app.movie);
    EXPECT_EQ(rig.out.flushed_text(), "movie: MV0.PSS playing (volume 0x3000, START skips)\n");
    EXPECT_TRUE(rig.app.game->pending_movie().has_value()) << "the request stays until the movie ends";

    // Taken after request(), so the measured time covers the passes only.
    const std::int64_t start = rig.clock.now;
    const int passes = rig.play_out();
    EXPECT_EQ(rig.out.flushed_text(),
              "movie: MV0.PSS playing (volume 0x3000, START skips)\n"
              "movie: MV0.PSS played (12 pictures)\n");
    EXPECT_EQ(rig.movie_messages(), (std::vector<std::string>{"movie: MV0.PSS played"}));
    EXPECT_FALSE(rig.app.game->pending_movie().has_value());
    EXPECT_TRUE(rig.app.reset_pacing);
    EXPECT_EQ(rig.log->shutdowns, 1);

    ASSERT_EQ(rig.screen.shown.size(), 12u);
    for (std::size_t i = 0; i < rig.shown_indexes.size(); ++i)
        EXPECT_EQ(rig.shown_indexes[i], std::int64_t(i));
    for (const test::ShownPicture& s : rig.screen.shown) {
        EXPECT_EQ(s.width, 16);
        EXPECT_EQ(s.height, 8);
        EXPECT_EQ(s.sync_interval, 0);
    }
    EXPECT_GT(passes, 12) << "a pass that reaches no new picture shows nothing";
    // The end comes when picture 12 would be due: 12 x 1001 / 30000 s after the start, give or
    // take the millisecond that each sleep wakes early.
    const double seconds = static_cast<double>(rig.clock.now - start) / 1e9;
    EXPECT_NEAR(seconds, 12 * 1001.0 / 30000.0, 0.004);
    // A picture lasts 1001 / 30000 s, about 33.4 milliseconds. A sleep of at most 33 can't run
    // past a whole picture period.
    for (int ms : rig.clock.sleeps) EXPECT_LE(ms, 33);
}

struct StartCase {
    const char* name;
    std::uint8_t skip_byte;
    // Called before each pass with the number of pictures taken so far; returns the buttons held
    // during that pass.
    std::function<std::uint16_t(std::int64_t pictures)> buttons;
    bool held_before_start;
    std::string outcome;  // "played (40 pictures)" or the like
};

TEST(MoviePlayer, StartSkipsOnlyANewPressAfterTenPicturesOfASkippableMovie) {
    // The first two cases pin the limit: a press at 10 pictures is too early, and holding it on
    // does not turn it into a new press later, while a press at 11 skips at once. In the fourth,
    // the press at 3 is ignored, the release from 4 to 14 arms the button again, and the press at
    // 15 ends the movie with 15 pictures.
    const StartCase cases[] = {
        {"START pressed at 10 pictures and held", 1, [](std::int64_t n) { return n >= 10 ? kStart : 0; },
         false, "played (40 pictures)"},
        {"START pressed at 11 pictures", 1, [](std::int64_t n) { return n >= 11 ? kStart : 0; }, false,
         "skipped with START (11 pictures)"},
        {"START held from before the start", 1, [](std::int64_t) { return kStart; }, true,
         "played (40 pictures)"},
        {"START early, released, pressed again", 1,
         [](std::int64_t n) { return n == 3 || n >= 15 ? kStart : 0; }, false,
         "skipped with START (15 pictures)"},
        {"START on a movie that cannot be skipped", 0, [](std::int64_t n) { return n >= 20 ? kStart : 0; },
         false, "played (40 pictures)"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::MovieTable table;
        table.skip_byte = c.skip_byte;
        PlayerRig rig(table);
        rig.write_movie(1, movie_file(40));
        // Must come before request(), so that START is already down when the movie starts and its
        // first pass sees no change from up to down.
        if (c.held_before_start) rig.pad.buttons = kStart;
        rig.request(1);
        rig.play_out([&](std::int64_t n) { return c.buttons(n); });
        const std::string skips = c.skip_byte == 1 ? "START skips" : "not skippable";
        EXPECT_EQ(rig.out.text(), "movie: MV1.PSS playing (volume 0x4000, " + skips + ")\nmovie: MV1.PSS " +
                                      c.outcome + "\n");
        // The printed line carries the picture count but the game's message does not: "played (40
        // pictures)" is cut to "played".
        const std::string outcome = c.outcome.substr(0, c.outcome.find(" ("));
        EXPECT_EQ(rig.movie_messages(), (std::vector<std::string>{"movie: MV1.PSS " + outcome}));
    }
}

TEST(MoviePlayer, APauseHoldsPictureAndClockAndTheMovieGoesOnFromTheSamePicture) {
    PlayerRig rig;
    rig.write_movie(0, movie_file(40));
    rig.request(0);
    while (rig.shown_indexes.empty() || rig.shown_indexes.back() < 5) rig.pass();
    // Both counts are taken before the pause and compared after it, since a paused player may
    // neither decode ahead nor present the same picture again.
    const std::size_t fed = rig.log->feeds.size();
    const std::size_t shown = rig.screen.shown.size();

    rig.app.paused = true;
    rig.clock.sleeps.clear();
    // The pause is far longer than the whole movie, 40 pictures or about 1.3 seconds, so a clock
    // that kept running would be past the end on resuming.
    for (int i = 0; i < 2000; ++i) rig.pass();  // 2000 x 5.25 milliseconds: 10.5 seconds
    EXPECT_EQ(rig.screen.shown.size(), shown) << "the picture stays";
    EXPECT_EQ(rig.log->feeds.size(), fed) << "nothing is decoded while paused";
    EXPECT_EQ(rig.clock.sleeps, std::vector<int>(2000, 5));

    rig.app.paused = false;
    // Bounded: a movie that ran on through the pause has ended and shows nothing more.
    for (int i = 0; i < 1000 && rig.screen.shown.size() == shown; ++i) rig.pass();
    ASSERT_GT(rig.screen.shown.size(), shown) << "the movie goes on after the pause";
    EXPECT_EQ(rig.shown_indexes.back(), 6) << "the next picture, not a later one";
    rig.play_out();
    EXPECT_EQ(rig.screen.shown.size(), 40u) << "no picture was skipped over the pause";
    // Drops the first line, the "playing" one, and so checks that the pause printed nothing of its
    // own.
    EXPECT_EQ(rig.out.text().substr(rig.out.text().find('\n') + 1), "movie: MV0.PSS played (40 pictures)\n");
}

TEST(MoviePlayer, ALatePassShowsOnlyTheNewestPictureAndNeverOneTwice) {
    PlayerRig rig;
    rig.write_movie(0, movie_file(40));
    rig.request(0);
    while (rig.shown_indexes.empty() || rig.shown_indexes.back() < 2) rig.pass();
    // The loop stops in the pass that showed picture 2, so five more periods, 166,833,333
    // nanoseconds, make picture 7 due. The 64-bit 5 stands first because the product,
    // 5,005,000,000, does not fit in 32 bits.
    rig.clock.now += std::int64_t{5} * 1001 * 1'000'000 / 30;  // five pictures late
    rig.pass();
    EXPECT_EQ(rig.shown_indexes.back(), 7);
    rig.play_out();
    for (std::size_t i = 1; i < rig.shown_indexes.size(); ++i)
        EXPECT_GT(rig.shown_indexes[i], rig.shown_indexes[i - 1]);
    // Pictures 3, 4, 5 and 6 are passed over in the late pass, which leaves 36 of the 40 to show.
    EXPECT_EQ(rig.screen.shown.size(), 40u - 4u);
    EXPECT_NE(rig.out.text().find("played (40 pictures)"), std::string::npos)
        << "skipped pictures are still taken";
}

TEST(MoviePlayer, SoundGoesToTheMixerAtTheRequestVolumeAndStopsWithTheMovie) {
    struct Case {
        int movie;
        float gain;
    };
    // Table volumes: 1 0x4000, 3 0x3FFF, 5 0xFFFF, 2 0x2000, 6 0.
    const Case cases[] = {{1, 1.0f}, {3, 1.0f}, {5, 1.0f}, {2, 8192.0f / 16383.0f}, {6, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        PlayerRig rig;
        rig.app.sound_driver = std::make_unique<SoundDriver>();
        rig.write_movie(c.movie, movie_file(20, 16384, -8192));
        rig.request(c.movie);
        rig.pass();
        ASSERT_TRUE(rig.app.movie);
        // audio_samples() counts left and right separately, so half of it is the number of stereo
        // frames. 13600 is 1600 for picture 0 plus 12000 for the quarter second.
        const std::uint64_t frames = rig.app.movie->audio_samples() / 2;
        // Picture 0 and a quarter second of sound: at least 0.283 s at 48 kHz.
        EXPECT_GE(frames, 13600u);

        // Ten frames more than were taken, so the first frame after the movie's sound can be
        // checked for silence.
        std::vector<float> mixed(2 * (frames + 10));
        rig.app.sound_driver->mixer().mix(mixed.data(), frames + 10);
        // Samples are scaled by 32768: 16384 becomes 0.5 and -8192 becomes -0.25, each then
        // multiplied by the gain.
        EXPECT_FLOAT_EQ(mixed[0], 0.5f * c.gain);
        EXPECT_FLOAT_EQ(mixed[1], -0.25f * c.gain);
        EXPECT_FLOAT_EQ(mixed[2 * (frames - 1)], 0.5f * c.gain) << "every frame taken reached the queue";
        EXPECT_EQ(mixed[2 * frames], 0.0f) << "and nothing more";

        rig.play_out();
        // Offers one more stereo frame after the end. A queue still open would play it as a small
        // nonzero value.
        rig.app.sound_driver->mixer().movie_audio_push(std::vector<std::int16_t>(2, 1000).data(), 1);
        rig.app.sound_driver->mixer().mix(mixed.data(), 1);
        EXPECT_EQ(mixed[0], 0.0f) << "the queue stopped with the movie";
    }
}

struct RefusalCase {
    const char* name;
    // Runs after the request is made and before movie_start, so it can take away what the movie
    // needs while the request is already waiting.
    std::function<void(PlayerRig&)> set_up;
    int movie;
    std::string expected;  // the outcome after "movie: MVn.PSS "; empty: the movie plays
};

TEST(MoviePlayer, RefusalsAreAnsweredAtOnceWithTheirReasonAndPrintNothing) {
    const RefusalCase cases[] = {
        {"movies off", [](PlayerRig& r) { r.app.movies_on = false; }, 0,
         "not played: movies are off (--no-movies / MR_NO_MOVIES)"},
        {"no Direct3D 11 renderer", [](PlayerRig& r) { r.system.picture = nullptr; }, 0,
         "not played: the software renderer shows no movies"},
        {"no file", [](PlayerRig& r) { std::filesystem::remove(r.data / "MV0.PSS"); }, 0,
         "not played: {data}MV0.PSS is missing"},
        {"an id in no table entry",
         [](PlayerRig& r) { r.app.game->boot().write32(test::kMovieRequestId, 0x999); }, -1,
         "not played: {data}MV-1.PSS is missing"},
        {"the decoder cannot be set up",
         [](PlayerRig& r) {
             r.decoder_error =
                 "no Windows MPEG-2 video decoder is available (0 decoders found, HRESULT 0x80040154)";
         },
         0,
         "not played: no Windows MPEG-2 video decoder is available (0 decoders found, HRESULT 0x80040154)"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig;
        rig.write_movie(0, movie_file(3));
        // The two halves of PlayerRig::request are done separately here to leave room for set_up.
        // The case with movie -1 makes no request through the game and instead writes an id into
        // the game's memory that no table entry has.
        if (c.movie >= 0) rig.app.game->movie_request(c.movie);
        c.set_up(rig);
        movie_start(rig.app, rig.system);
        std::string expected = c.expected;
        const auto at = expected.find("{data}");
        // Joining an empty name adds the trailing separator, so the text matches a folder directly
        // followed by a file name. 6 is the length of "{data}".
        if (at != std::string::npos) expected.replace(at, 6, path_text(rig.data.path() / ""));
        EXPECT_EQ(rig.movie_messages(),
                  (std::vector<std::string>{"movie: MV" + std::to_string(c.movie) + ".PSS " + expected}));
        EXPECT_FALSE(rig.app.movie);
        // A refusal has to clear the request as well; left pending, it would be waiting for an
        // answer still. Pacing is not reset, because no movie ran.
        EXPECT_FALSE(rig.app.game->pending_movie().has_value());
        EXPECT_EQ(rig.out.text(), "");
        EXPECT_FALSE(rig.app.reset_pacing);
    }
}

TEST(MoviePlayer, SkipStoryScenesSkipsOnlyMoviesThatStartCouldSkip) {
    // The options go in through the rig's constructor, where the game is built from them.
    GameOptions options = test::movie_options();
    options.randomizer.skip_story = true;
    for (const std::uint8_t skip_byte : {std::uint8_t{1}, std::uint8_t{0}}) {
        SCOPED_TRACE(int(skip_byte));
        test::MovieTable table;
        table.skip_byte = skip_byte;
        PlayerRig rig(table, options);
        rig.write_movie(4, movie_file(3));
        rig.request(4);
        if (skip_byte == 1) {
            EXPECT_FALSE(rig.app.movie);
            EXPECT_EQ(
                rig.movie_messages(),
                (std::vector<std::string>{"movie: MV4.PSS skipped: SKIP STORY SCENES (QUALITY OF LIFE)"}));
        } else {
            EXPECT_TRUE(rig.app.movie);
            EXPECT_EQ(rig.out.text(), "movie: MV4.PSS playing (volume 0x1234, not skippable)\n");
        }
    }
}

TEST(MoviePlayer, AFailingExistenceTestAnswersMissingAndTheGameGoesOn) {
    // A folder name longer than any file system allows: the existence test fails with an error
    // other than "not found". And a folder name in UTF-8, which the text keeps as UTF-8.
    const std::string names[] = {std::string(300, 'x'), "d\xC3\xA9j\xC3\xA0 vu"};
    // Neither folder is created and no movie is written, so both names must end in the same "is
    // missing" answer, and an error from the existence test must not escape as an exception.
    for (const std::string& name : names) {
        PlayerRig rig;
        rig.app.data_dir = rig.data.path() / path_from_utf8(name);
        rig.request(0);
        EXPECT_FALSE(rig.app.movie);
        // Stops the test if there is no message, since the next line reads the first one.
        ASSERT_EQ(rig.movie_messages().size(), 1u);
        const std::string message = rig.movie_messages()[0];
        EXPECT_EQ(message.rfind("movie: MV0.PSS not played: ", 0), 0u) << message;
        EXPECT_NE(message.find(name), std::string::npos) << message;
        const std::string tail = "MV0.PSS is missing";
        // Guards the subtraction below: sizes are unsigned, so a message shorter than the tail
        // would wrap round to a huge offset and make substr throw.
        ASSERT_GT(message.size(), tail.size());
        EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << message;
    }
}

// -1 is the number the player uses for an id found in no table entry, so it too must give a
// printable name for the refusal message.
TEST(MoviePlayer, MovieFileNames) {
    EXPECT_EQ(movie_file_name(0), "MV0.PSS");
    EXPECT_EQ(movie_file_name(5), "MV5.PSS");
    EXPECT_EQ(movie_file_name(-1), "MV-1.PSS");
}

}  // namespace
}  // namespace mr::audio
