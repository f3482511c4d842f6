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

std::int32_t FrontEnd::campaign_status_panel(std::int32_t mode) const {
    if (premission != nullptr && premission->campaign_status_panel)
        return premission->campaign_status_panel(*this, mode);
    note_missing(*this, "campaign status panel without the pre-mission screens (not ported)");
    return 0;
}

void FrontEnd::release_briefing_assets() const {
    if (premission != nullptr && premission->release_briefing_assets) {
        premission->release_briefing_assets(*this);
        return;
    }
    note_missing(*this, "briefing assets release without the pre-mission screens (not ported)");
}

}  // namespace mr
