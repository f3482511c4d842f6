/*
 * Answers a movie request from the Game, then plays the movie one main-loop pass at a time.
 * `movie_start` either refuses with a reason or puts an opened movie in `app.movie`; `movie_frame`
 * then works out the picture from elapsed time, passes sound on and sleeps until the next picture
 * is near. Refusals and endings alike report through `movie_done`, and `movie_finish` is the one
 * place that clears `app.movie`.
 */
#include "game/host/movie_player.hpp"

#include "game/audio/sound_driver.hpp"
#include "game/host/app_state.hpp"
#include "game/host/pad_input.hpp"
#include "game/machine/host_paths.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

namespace mr::audio {

namespace {

constexpr std::uint16_t kStartButton = 0x0800;
// START skips a movie only after this many pictures.
constexpr std::int64_t kPicturesBeforeSkip = 10;
constexpr int kPausedSleepMs = 5;

// Without a pad no button counts as held. Otherwise the read's own result is ignored and the
// buttons come from `app.pad_buttons`.
std::uint16_t read_buttons(AppState& app, MovieSystem& system) {
    if (system.pad == nullptr) return 0;
    (void)read_pad_report(app, *system.pad);
    return app.pad_buttons;
}

}  // namespace

std::int64_t SteadyMovieClock::now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadyMovieClock::sleep_ms(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string movie_file_name(int n) { return "MV" + std::to_string(n) + ".PSS"; }

void movie_start(AppState& app, MovieSystem& system) {
    if (!app.game || app.movie) return;
    Game& game = *app.game;
    const std::optional<PendingMovie> request = game.pending_movie();
    if (!request) return;

    if (!app.movies_on) {
        game.movie_done("not played: movies are off (--no-movies / MR_NO_MOVIES)");
        return;
    }
    if (request->skippable && game.options().randomizer.skip_story) {
        game.movie_done("skipped: SKIP STORY SCENES (QUALITY OF LIFE)");
        return;
    }
    if (system.picture == nullptr) {
        game.movie_done("not played: the software renderer shows no movies");
        return;
    }
    const std::filesystem::path path = app.data_dir / movie_file_name(request->number);
    // Any failure of the existence test (not only "not found") refuses the movie; the game goes on.
    std::error_code ec;
    // A negative number is refused before the disk is touched. The `error_code` form of `exists`
    // reports failures in `ec` instead of throwing.
    if (request->number < 0 || !std::filesystem::exists(path, ec) || ec) {
        game.movie_done("not played: " + path_text(path) + " is missing");
        return;
    }

    // The movie stays local until it is open and its sound has started, so a failed open leaves
    // `app.movie` empty.
    auto movie = std::make_unique<PssMovie>(system.make_decoder ? system.make_decoder() : nullptr);
    std::string error;
    if (!movie->open(path, error)) {
        movie.reset();
        game.movie_done("not played: " + error);
        return;
    }
    movie->playback.skippable = request->skippable;
    movie->playback.number = request->number;
    // Buttons already down at the start become the baseline, so a START held over from the game
    // does not count as a new press.
    movie->playback.last_buttons = read_buttons(app, system);
    if (app.sound_driver) {
        // Volume is scaled to 0..1 with 0x3FFF (16383) as full; larger values are capped at 1.0.
        app.sound_driver->mixer().movie_audio_start(
            static_cast<float>(std::min<int>(request->volume, 0x3FFF)) / 16383.0f);
    }
    std::fprintf(system.out, "movie: MV%d.PSS playing (volume 0x%04X, %s)\n", request->number,
                 static_cast<unsigned>(request->volume),
                 request->skippable ? "START skips" : "not skippable");
    std::fflush(system.out);
    app.movie = std::move(movie);
}

void movie_frame(AppState& app, MovieSystem& system) {
    if (!app.movie) return;
    PssMovie& movie = *app.movie;
    MoviePlayback& play = movie.playback;

    // Read before the pause check, so a START pressed during a pause and still held afterwards is
    // not taken as a skip.
    const std::uint16_t buttons = read_buttons(app, system);
    const std::uint16_t pressed = buttons & static_cast<std::uint16_t>(~play.last_buttons);
    play.last_buttons = buttons;

    const std::int64_t now = system.clock->now_ns();
    // The movie clock starts on the first pass, not when the file was opened, so opening time
    // skips no pictures.
    if (!play.started) {
        play.start_time = now;
        play.started = true;
        app.movie_frame_time = now;
    }
    // Each paused pass adds the time since the previous pass, which `t` later subtracts: 10 s
    // after the start with 4 s paused, the movie stands at 6 s.
    if (app.paused) {
        play.paused_seconds += static_cast<double>(now - app.movie_frame_time) / 1e9;
        app.movie_frame_time = now;
        system.clock->sleep_ms(kPausedSleepMs);
        return;
    }
    app.movie_frame_time = now;
    const double t = static_cast<double>(now - play.start_time) / 1e9 - play.paused_seconds;

    if ((pressed & kStartButton) != 0 && play.skippable && movie.pictures() > kPicturesBeforeSkip) {
        movie_finish(app, system, "skipped with START");
        return;
    }

    // The picture number comes from time, not from a counter, so after a slow pass it jumps ahead
    // and stays in step with the clock. At t = 0.51 s it is 15.
    const auto n = static_cast<std::int64_t>(t * PssMovie::kPicturesPerSecond);
    MoviePicture picture;
    const bool more = movie.picture_at(n, picture);

    const std::vector<std::int16_t> sound = movie.take_audio();
    // The count passed is half the number of 16-bit values, one for each pair.
    if (app.sound_driver && !sound.empty())
        app.sound_driver->mixer().movie_audio_push(sound.data(), sound.size() / 2);

    if (!more) {
        movie_finish(app, system, "played");
        return;
    }
    // Passes that fall within the same picture do not present it again.
    if (picture.index != play.last_shown && system.picture != nullptr) {
        system.picture->present_picture(picture.rgba.empty() ? nullptr : picture.rgba.data(), picture.width,
                                        picture.height, 0);
        play.last_shown = picture.index;
    }
    // Sleeps about 1 ms short of the next picture's time: at t = 0.51 s picture 16 is due at about
    // 0.534 s, which gives a 22 ms sleep. Waits of 2 ms or less are not slept.
    const double wait = static_cast<double>(n + 1) / PssMovie::kPicturesPerSecond - t;
    if (wait > 0.002) system.clock->sleep_ms(std::max(1, static_cast<int>(wait * 1000) - 1));
}

// Destroys the movie, so references into it are dead afterwards and `movie_frame` returns straight
// after calling this. The log line needs the movie and therefore comes before the reset; the Game
// is told once `app.movie` is empty.
void movie_finish(AppState& app, MovieSystem& system, const std::string& outcome) {
    if (!app.movie) return;
    if (app.sound_driver) app.sound_driver->mixer().movie_audio_stop();
    std::fprintf(system.out, "movie: MV%d.PSS %s (%lld pictures)\n", app.movie->playback.number,
                 outcome.c_str(), static_cast<long long>(app.movie->pictures()));
    std::fflush(system.out);
    app.movie.reset();
    if (app.game) app.game->movie_done(outcome);
    app.reset_pacing = true;
}

}  // namespace mr::audio
