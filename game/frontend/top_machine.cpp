// The game's top state machine. Not translated yet: it notes once through the Game that it is not
// ported and does nothing else.
#include "game/frontend/front_end.hpp"
#include "game/host/game.hpp"

namespace mr {

void Game::top_machine() { note_once("not ported: Game::top_machine"); }

}  // namespace mr
