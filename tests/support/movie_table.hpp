#pragma once
// The movie table of the boot executable's data (ids and volumes of movies 0..7, the skip byte)
// for tests, and a Game over it. Header-only so that only the test programs that use it link the
// game's code.

#include "tests/support/front_end_data.hpp"
#include "tests/support/front_end_machine.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace mr::test {

inline constexpr std::uint32_t kMovieIds = 0x2E63A0;
inline constexpr std::uint32_t kMovieVolumes = 0x2E63C0;
inline constexpr std::uint32_t kMovieRequestId = 0x3A8178;
inline constexpr std::uint32_t kMovieRequestVolume = 0x3A818C;
inline constexpr std::uint32_t kMovieSkipByte = 0x3A8180;
inline constexpr std::uint32_t kMovieStepCounter = 0x3A8318;

struct MovieTable {
    std::array<std::uint32_t, 8> ids{0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108};
    std::array<std::uint16_t, 8> volumes{0x3000, 0x4000, 0x2000, 0x3FFF, 0x1234, 0xFFFF, 0, 0x0100};
    std::uint8_t skip_byte = 1;

    FrontEndData data() const {
        FrontEndData d;
        for (std::uint32_t i = 0; i < 8; ++i) {
            d.put32(kMovieIds + 4 * i, ids[i]);
            d.put16(kMovieVolumes + 2 * i, volumes[i]);
        }
        d.put8(kMovieSkipByte, skip_byte);
        return d;
    }
};

inline GameOptions movie_options(bool movies_on = true) {
    GameOptions options;
    options.movie_player = movies_on;
    return options;
}

// A Game over the table.
inline std::unique_ptr<FrontEndGame> movie_game(const MovieTable& table = {},
                                                const GameOptions& options = movie_options()) {
    return std::make_unique<FrontEndGame>(table.data(), options);
}

}  // namespace mr::test
