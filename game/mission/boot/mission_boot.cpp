// The mission boot's entries on the Game: booting, ending and restarting a mission and the restore
// of the front end's EE image. Not translated yet: the boot and the restore go through the Game's
// service table when a stand-in fills it; otherwise each notes once that it is not ported.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/premission_services.hpp"

namespace mr {

void Game::mission_end() { note_once("not ported: Game::mission_end"); }

void Game::mission_restart() { note_once("not ported: Game::mission_restart"); }

void Game::mission_boot(std::int32_t restart) {
    if (services != nullptr && services->mission_boot) {
        services->mission_boot(FrontEnd::over(*boot_, this), restart);
        return;
    }
    note_once("not ported: Game::mission_boot");
}

void Game::scene_teardown(std::int32_t flag) {
    if (services != nullptr && services->scene_teardown) {
        services->scene_teardown(FrontEnd::over(*boot_, this), flag);
        return;
    }
    note_once("not ported: Game::scene_teardown");
}

}  // namespace mr
