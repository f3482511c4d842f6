// The FrontEnd's calls into the subsystems built on top of it. Until a table is handed over, a call
// only leaves one note in the Game's note list and answers as a screen that is still running.
#include "game/frontend/premission_services.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"

namespace mr {

namespace {

// The service `member` of the table in use, or null after noting `missing`.
template <typename Member>
const Member* service(const FrontEnd& fe, Member PremissionServices::*member, const char* missing) {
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

std::int32_t FrontEnd::deployment_menu() const {
    auto f = service(*this, &PremissionServices::deployment_menu,
                     "deployment menu without the pre-mission screens (not ported)");
    return f != nullptr ? (*f)(*this) : 0;
}

void FrontEnd::build_deployment_assets() const {
    if (auto f = service(*this, &PremissionServices::build_deployment_assets,
                         "deployment assets without the pre-mission screens (not ported)"))
        (*f)(*this);
}

void FrontEnd::release_deployment_assets() const {
    if (auto f = service(*this, &PremissionServices::release_deployment_assets,
                         "deployment assets release without the pre-mission screens (not ported)"))
        (*f)(*this);
}

std::int32_t FrontEnd::campaign_status_panel(std::int32_t mode) const {
    auto f = service(*this, &PremissionServices::campaign_status_panel,
                     "campaign status panel without the pre-mission screens (not ported)");
    return f != nullptr ? (*f)(*this, mode) : 0;
}

// FrontEnd::stage_setup is the mission boot's (game/mission/boot/stage_setup.cpp).

void FrontEnd::stage_unit_data_load(std::int32_t stage) const {
    if (auto f = service(*this, &PremissionServices::stage_unit_data_load,
                         "stage_unit_data_load: the stage's unit data and routes (not ported)"))
        (*f)(*this, stage);
}

// FrontEnd::premission_pilot_suits, draw_buffer_constants and set_clip_volume are the mission
// boot's too (game/mission/boot/stage_setup.cpp).

void FrontEnd::scene_model_recolour(std::uint32_t record, std::int32_t squad) const {
    if (auto f = service(*this, &PremissionServices::scene_model_recolour,
                         "deployment scene recolour step without the route view (not ported)"))
        (*f)(*this, record, squad);
}

}  // namespace mr
