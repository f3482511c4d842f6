#pragma once
// The haze trail: up to 30 pieces left behind an effect object, each drifting back along the
// object's axis, growing or shrinking by a fixed factor per tick and dying after 20 ticks. Between
// two neighbouring live pieces the picture behind is redrawn displaced, sampled from the frame
// buffer itself; and work block 28, whose front is a haze trail.
//
// What a reader must not miss: the pieces are sorted by z each tick and the sort moves whole
// records, so a piece's index is its place in z order, not its age.

#include "game/mission/effects/effect_components.hpp"

#include <array>
#include <cstdint>

namespace mr::fx {

inline constexpr int kHazePieceCount = 30;

struct HazePiece {
    std::array<Vec4, 4> corners{};  // around the piece's centre
    Vec4 position{};                // in the object's space
    Vec4 velocity{};                // per tick
    std::int16_t texture = 0;       // 7..15
    std::uint8_t alive = 0;
    std::int16_t life = 0;  // 80 at birth, 4 less per tick; the displacement's alpha
};

struct HazeTrail {
    std::array<HazePiece, kHazePieceCount> pieces{};
};

// Kind 28's work block: its haze trail, then the four rings and the closing counter.
struct WorkBlock28 {
    HazeTrail haze;
    std::array<float, 4> radii{};
    std::array<std::uint32_t, 4> alphas{};
    std::int16_t closing = 0;
};

// Sorts the pieces by position z, ascending: a comb sort whose gap starts at 29 and shrinks by
// 10 / 13 before each pass (9 and 10 become 11) until a pass at gap 1 swaps nothing.
void haze_sort(HazeTrail& trail);

}  // namespace mr::fx
