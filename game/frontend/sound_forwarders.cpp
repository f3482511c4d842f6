// The front end's sound operation used by the list widgets: it forwards to the Game's front-end
// sound entry.
#include "game/frontend/front_end.hpp"
#include "game/host/game.hpp"

#include <stdexcept>

namespace mr {

std::uint32_t FrontEnd::sound_play(std::int32_t effect) const {
    if (game == nullptr) throw std::logic_error("front-end sound without a Game");
    game->fe_sound_play(static_cast<std::uint32_t>(effect));
    return 0;  // the Game's entry gives no handle yet
}

}  // namespace mr
