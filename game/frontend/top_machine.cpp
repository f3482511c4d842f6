// The game's top state machine and the frame-step words it keeps. Not translated yet: each entry
// notes once through the Game that it is not ported and does nothing else.
#include "game/frontend/front_end.hpp"
#include "game/host/game.hpp"

namespace mr {

void FrontEnd::set_frame_step(std::int32_t) const {
    if (game) game->note_once("not ported: FrontEnd::set_frame_step");
}

int FrontEnd::transition_lines_step(std::int32_t) const {
    if (game) game->note_once("not ported: FrontEnd::transition_lines_step");
    return 0;
}

void Game::top_machine() { note_once("not ported: Game::top_machine"); }

}  // namespace mr
