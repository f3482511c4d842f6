// The Game's side of the movie handshake: the movie table and the request words stay where the
// console game kept them in EE memory, and the movie player reads them between two ticks.
#include "game/frontend/game.hpp"

#include <cstdio>

namespace mr {

namespace {

constexpr std::uint32_t kEeMovieIds = 0x2E63A0;      // u32 x 8: movie id of movie number i
constexpr std::uint32_t kEeMovieVolumes = 0x2E63C0;  // u16 x 8
constexpr int kMovieTableEntries = 8;
constexpr std::uint32_t kEeMovieRequestId = 0x3A8178;      // u32, 0 = no request
constexpr std::uint32_t kEeMovieRequestVolume = 0x3A818C;  // u32
constexpr std::uint32_t kEeMovieSkipByte = 0x3A8180;       // u8, 1 = START skips
constexpr std::uint32_t kEeMovieStepCounter = 0x3A8318;    // u16

// The last table entry with this id, or -1.
int movie_number_of(const BootImage& boot, std::uint32_t id) {
    int number = -1;
    for (int i = 0; i < kMovieTableEntries; ++i)
        if (boot.read32(kEeMovieIds + 4 * static_cast<std::uint32_t>(i)) == id) number = i;
    return number;
}

std::string movie_name(int number) { return "movie: MV" + std::to_string(number) + ".PSS "; }

}  // namespace

void Game::movie_request(int number) {
    BootImage& b = *boot_;
    const auto i = static_cast<std::uint32_t>(number);
    const std::uint32_t volume = b.read16(kEeMovieVolumes + 2 * i);
    b.write32(kEeMovieRequestId, b.read32(kEeMovieIds + 4 * i));
    b.write32(kEeMovieRequestVolume, volume);
    char text[64];
    std::snprintf(text, sizeof text, "requested (volume 0x%04X, %s)", static_cast<unsigned>(volume),
                  b.read8(kEeMovieSkipByte) == 1 ? "START skips" : "not skippable");
    messages_.push_back(movie_name(number) + text);
    if (!options_.movie_player) movie_done("not played: this host has no movie player");
}

void Game::set_movie_skip_mode(std::uint8_t value) { boot_->write8(kEeMovieSkipByte, value); }

bool Game::attract_movie_step(int number) {
    BootImage& b = *boot_;
    const std::uint16_t step = b.read16(kEeMovieStepCounter);
    if (step != 0) {
        b.write16(kEeMovieStepCounter, 0);
        return true;
    }
    movie_request(number);
    b.write16(kEeMovieStepCounter, static_cast<std::uint16_t>(step + 1));
    return false;
}

std::optional<PendingMovie> Game::pending_movie() const {
    const BootImage& b = *boot_;
    const std::uint32_t id = b.read32(kEeMovieRequestId);
    if (id == 0) return std::nullopt;
    PendingMovie movie;
    movie.number = movie_number_of(b, id);
    movie.volume = static_cast<std::uint16_t>(b.read32(kEeMovieRequestVolume));
    movie.skippable = b.read8(kEeMovieSkipByte) == 1;
    return movie;
}

void Game::movie_done(const std::string& text) {
    BootImage& b = *boot_;
    const std::uint32_t id = b.read32(kEeMovieRequestId);
    if (id == 0) return;
    const int number = movie_number_of(b, id);
    b.write32(kEeMovieRequestId, 0);
    b.write32(kEeMovieRequestVolume, 0);
    messages_.push_back(movie_name(number) + text);
}

}  // namespace mr
