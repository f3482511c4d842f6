// The mission statistics of the PC additions. Not built yet: recording notes once through the Game
// that it is not ported.
#include "game/host/game.hpp"

namespace mr {

void Game::record_mission_stats(std::int32_t) { note_once("not ported: Game::record_mission_stats"); }

}  // namespace mr
