// The FrontEnd's calls into the pre-mission screens. Until a table is handed over, a call only
// leaves one note in the Game's note list: the screen goes on without its camera or marker.
#include "game/frontend/premission_services.hpp"

#include "game/frontend/front_end.hpp"
#include "game/host/game.hpp"

namespace mr {

namespace {

void note_missing(const FrontEnd& fe, const char* text) {
    if (fe.game != nullptr) fe.game->note_once(text);
}

}  // namespace

void FrontEnd::update_front_camera(std::uint32_t object) const {
    if (premission != nullptr && premission->update_front_camera) {
        premission->update_front_camera(*this, object);
        return;
    }
    note_missing(*this, "front camera update without the pre-mission screens (not ported)");
}

void FrontEnd::draw_prompt_marker(std::int32_t n, std::int32_t x, std::int32_t y) const {
    if (premission != nullptr && premission->draw_prompt_marker) {
        premission->draw_prompt_marker(*this, n, x, y);
        return;
    }
    note_missing(*this, "prompt marker without the pre-mission screens (not ported)");
}

void FrontEnd::build_campaign_objects() const {
    if (premission != nullptr && premission->build_campaign_objects) {
        premission->build_campaign_objects(*this);
        return;
    }
    note_missing(*this, "campaign screen objects without the pre-mission screens (not ported)");
}

void FrontEnd::build_pilot_roster() const {
    if (premission != nullptr && premission->build_pilot_roster) {
        premission->build_pilot_roster(*this);
        return;
    }
    note_missing(*this, "pilot roster reset without the pre-mission screens (not ported)");
}

}  // namespace mr
