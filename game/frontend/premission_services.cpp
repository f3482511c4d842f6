// The FrontEnd's calls into the subsystems built on top of it. Until a table is handed over, a call
// only leaves one note in the Game's note list and answers as a screen that is still running.
#include "game/frontend/premission_services.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"

namespace mr {

namespace {

// The service `member` of the table in use, or null after noting `missing`.
template <typename Member>
const Member* service(const FrontEnd& fe, Member PremissionServices::*member, const std::string& missing) {
    if (const Member* entry = premission_entry(fe, member)) return entry;
    fe.note_once(missing);
    return nullptr;
}

}  // namespace

const PremissionServices* FrontEnd::services() const {
    if (premission != nullptr) return premission;
    return game != nullptr ? game->services : nullptr;
}

void FrontEnd::update_front_camera(std::uint32_t object) const {
    // A table's entry takes the call; without one, the object is a window box.
    const PremissionServices* table = services();
    if (table != nullptr && table->update_front_camera) {
        table->update_front_camera(*this, object);
        return;
    }
    window_box_update(object);
}

// FrontEnd::deployment_menu, build_deployment_assets, release_deployment_assets and
// campaign_status_panel are the deployment screen's (deployment_menu.cpp, deployment_assets.cpp,
// campaign_status.cpp).

// FrontEnd::stage_setup is the mission boot's (game/mission/boot/stage_setup.cpp).

void FrontEnd::stage_unit_data_load(std::int32_t stage) const {
    if (auto f = service(
            *this, &PremissionServices::stage_unit_data_load,
            hook_not_installed("stage_unit_data_load", "the stage's unit data and routes are not loaded")))
        (*f)(*this, stage);
}

// FrontEnd::premission_pilot_suits, draw_buffer_constants and set_clip_volume are the mission
// boot's too (game/mission/boot/stage_setup.cpp).

// FrontEnd::build_deployment_scene and release_deployment_scene are the deployment scene's
// (game/mission/boot/deployment_scene.cpp).

// FrontEnd::team_setup is TEAM SETUP's (team_setup.cpp), FrontEnd::support_screen SUPPORT's
// (support_screen.cpp) and FrontEnd::supply_icon its lists' (support_lists.cpp).

// FrontEnd::team_setup_sublist is TEAM SETUP's (team_setup_sublists.cpp).

// FrontEnd::route_setup is ROUTE SETUP's (game/mission/boot/route_setup_screen.cpp).

}  // namespace mr
