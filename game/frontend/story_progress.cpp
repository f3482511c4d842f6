// The story progress after a mission that counts toward the story (new suits, supplies, pilots,
// rank notices). Not translated yet: it notes once through the Game that it is not ported.
#include "game/host/game.hpp"

namespace mr {

void Game::story_progress() { note_once("not ported: Game::story_progress"); }

}  // namespace mr
