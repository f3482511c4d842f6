#pragma once
// The boot executable's table of screen transition kinds (screen_fx::kTransitionKinds) as the
// game's data holds it, for every fixture whose screens fade. The four slides that take the
// picture away (kinds 1, 3, 5 and 7: the patterns 1 and 3, across and up and down) end with the
// screen covered, and their rows' byte +8 is 1; the four that bring a picture in (2, 4, 6 and 8) do
// not. A fade to black is done only once its slide holds the screen covered, and a fade from black
// only once its slide does not, so that data without one of these rows never finishes a fade that
// uses it: to black, style 0 slides by kind 3 in the campaign's first two parts and 7 in the later
// ones (a mission's quit, restart and failure), style 1 by 5, style 2 by 1.

#include "game/gfx/screen_fades.hpp"

#include <cstdint>

namespace mr::test {

// Data is a fixture's EE data writer with put8 (FrontEndData, MissionImageBuilder).
template <class Data>
void put_transition_kinds(Data& data) {
    for (const std::uint32_t kind : {1u, 3u, 5u, 7u})
        data.put8(screen_fx::kTransitionKinds + screen_fx::kKindRowSize * kind + screen_fx::kKindHolds, 1);
}

}  // namespace mr::test
