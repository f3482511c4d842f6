#pragma once
// The movie player: answers the Game's movie requests between two ticks, and while a movie plays
// owns the main loop's passes: each pass shows the picture that belongs to the movie clock
// (30000/1001 pictures a second, standing still while the application is paused), feeds the
// movie's sound to the mixer and ends the movie at its end or on a new START press.
//
// Clock, pad, picture output and decoder reach the player through `MovieSystem`, so tests drive
// all four; the game's are the steady clock, the pad devices, the Direct3D 11 renderer's picture
// path and Media Foundation's MPEG-2 decoder.

#include "game/audio/pss_movie.hpp"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace mr {
struct AppState;
class PadDevices;
}  // namespace mr

namespace mr::audio {

// Monotonic time in nanoseconds, and the player's sleeps.
class MovieClock {
public:
    virtual ~MovieClock() = default;
    virtual std::int64_t now_ns() = 0;
    virtual void sleep_ms(int milliseconds) = 0;
};

// std::chrono::steady_clock and a sleep of the calling thread.
class SteadyMovieClock final : public MovieClock {
public:
    std::int64_t now_ns() override;
    void sleep_ms(int milliseconds) override;
};

// Where movie pictures are shown (the Direct3D 11 renderer's picture path).
class PictureOutput {
public:
    virtual ~PictureOutput() = default;
    // RGBA8 rows top to bottom; nothing for no pixels or a zero size.
    virtual void present_picture(const std::uint8_t* rgba, int width, int height, int sync_interval) = 0;
};

struct MovieSystem {
    PadDevices* pad = nullptr;         // read through read_pad_report; none: no button held
    PictureOutput* picture = nullptr;  // none: the software renderer, which shows no movies
    MovieClock* clock = nullptr;
    std::function<std::unique_ptr<VideoDecoder>()> make_decoder;
    std::FILE* out = stdout;  // the "movie: " lines
};

// "MV" n ".PSS".
std::string movie_file_name(int n);

// After the tick: answers the Game's pending request, refusing it at once with a reason or opening
// the movie and starting its sound. Nothing while a movie plays or without a request.
void movie_start(AppState& app, MovieSystem& system);
// One pass of the main loop while a movie plays.
void movie_frame(AppState& app, MovieSystem& system);
// Ends the playing movie with its outcome ("played", "skipped with START") and tells the Game.
void movie_finish(AppState& app, MovieSystem& system, const std::string& outcome);

}  // namespace mr::audio
