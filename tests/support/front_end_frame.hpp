#pragma once
// One front-end frame as the Game runs it, for tests of a screen's routines over a Game: pad 0's
// buttons newly pressed (also its repeat word), the draw queue and the sound requests cleared, the
// step, then the fades and transitions of both channels and the frame counter. And the front-end
// sound effects a frame requested.

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/pad_work_area.hpp"

#include <cstdint>
#include <vector>

namespace mr::test {

template <class Step>
auto front_end_frame(Game& game, std::uint16_t pressed, Step&& step) {
    BootImage& b = game.boot();
    b.write16(kPadPressed, pressed);
    b.write16(kPadRepeat, pressed);
    FrontEnd f = FrontEnd::over(b, &game);
    f.draw_queue_clear();
    game.sound_requests().clear();
    const auto result = step(f);
    for (std::int32_t c = 0; c < 2; ++c) {
        f.fade_step(c);
        f.transition_step(c);
    }
    b.write32(kEeFrameCounter, b.read32(kEeFrameCounter) + 1);
    return result;
}

// The ids of the sound effects requested since the requests were last cleared.
inline std::vector<std::uint32_t> effect_sounds(const Game& game) {
    std::vector<std::uint32_t> out;
    for (const SoundRequest& r : game.sound_requests())
        if (r.kind == 0) out.push_back(r.id);
    return out;
}

}  // namespace mr::test
