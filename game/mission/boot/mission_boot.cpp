// The mission boot's entries on the Game: ending and restarting a running mission. Not translated
// yet: each notes once through the Game that it is not ported and does nothing else.
#include "game/host/game.hpp"

namespace mr {

void Game::mission_end() { note_once("not ported: Game::mission_end"); }

void Game::mission_restart() { note_once("not ported: Game::mission_restart"); }

}  // namespace mr
