// The mission statistics of the PC additions. Not built yet: recording notes once through the Game
// that it is not ported, and the LAST MISSION page has no lines.
#include "game/frontend/game.hpp"

namespace mr {

void Game::record_mission_stats(std::int32_t) { note_once("not ported: Game::record_mission_stats"); }

std::vector<std::string> Game::mission_stats_page() const { return {}; }

}  // namespace mr
