#pragma once
// What the front end asks of the subsystems built on top of it: the pre-mission screens (the front
// camera of a 3D scene object, the prompt marker, the briefing, the deployment, the roster and the
// campaign screens' shared objects), the mission boot's stage set-up and boot, and the PC
// additions' team roll and spoiler log. Those subsystems fill a table of these and hand it to the
// FrontEnd (`FrontEnd::premission`) or to the Game (`Game::services`, taken by every FrontEnd made
// over that Game that has no table of its own); tests put recording stand-ins there.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mr {

struct FrontEnd;
struct RandomizerSettings;
struct SupplyAllowance;

struct PremissionServices {
    // FrontEnd::update_front_camera (EE address of the scene object).
    std::function<void(const FrontEnd&, std::uint32_t)> update_front_camera;
    // FrontEnd::draw_prompt_marker (n, x, y).
    std::function<void(const FrontEnd&, std::int32_t, std::int32_t, std::int32_t)> draw_prompt_marker;
    // FrontEnd::build_campaign_objects ().
    std::function<void(const FrontEnd&)> build_campaign_objects;
    // FrontEnd::build_pilot_roster ().
    std::function<void(const FrontEnd&)> build_pilot_roster;
    // FrontEnd::campaign_status_panel (mode) -> int.
    std::function<std::int32_t(const FrontEnd&, std::int32_t)> campaign_status_panel;
    // FrontEnd::release_briefing_assets ().
    std::function<void(const FrontEnd&)> release_briefing_assets;

    // The briefing: one frame (1 once it has ended, with the choice and the entry) and its assets
    // for mission n.
    std::function<std::int32_t(const FrontEnd&, std::uint16_t& choice, std::uint16_t& entry)> briefing_screen;
    std::function<void(const FrontEnd&, std::int32_t)> build_briefing_assets;
    // The briefing's program select and the game's OPTIONS screen: one frame each, 1 once closed.
    std::function<std::int32_t(const FrontEnd&)> program_select;
    std::function<std::int32_t(const FrontEnd&)> options_screen;
    // The deployment: one frame of its menu (1 sortie, 11 back, else still running), its set-up,
    // its assets and their release.
    std::function<std::int32_t(const FrontEnd&)> deployment_menu;
    std::function<void(const FrontEnd&)> deployment_setup;
    std::function<void(const FrontEnd&)> build_deployment_assets;
    std::function<void(const FrontEnd&)> release_deployment_assets;
    std::function<void(const FrontEnd&)> release_deployment_menu_objects;
    // The pilot roster: its EE address, the first round's availability for a mission (with the
    // item tables when the flag is set), and the NEW markers of roster slot n.
    std::function<std::uint32_t(const FrontEnd&)> roster_base;
    std::function<void(const FrontEnd&, std::int32_t mission, std::int32_t flag)> refresh_roster_availability;
    std::function<void(const FrontEnd&, std::int32_t slot)> mark_new_items;

    // The mission boot: the next stage's set-up (type), and the mission's boot (restart flag) and
    // the restore of the front end's EE image after it (flag).
    std::function<void(const FrontEnd&, std::int32_t type)> stage_setup;
    std::function<void(const FrontEnd&, std::int32_t restart)> mission_boot;
    std::function<void(const FrontEnd&, std::int32_t flag)> scene_teardown;

    // The randomizer: a fresh seed, the team roll of one mission (spoiler lines appended to
    // `lines`), and one block of the spoiler log.
    std::function<std::uint32_t()> new_random_seed;
    std::function<void(const FrontEnd&, const RandomizerSettings&, std::uint32_t round, std::uint32_t mission,
                       SupplyAllowance&, std::vector<std::string>& lines)>
        roll_team_loadouts;
    std::function<void(const RandomizerSettings&, const std::string& title,
                       const std::vector<std::string>& lines)>
        append_spoiler_block;

    // The mission boot's stage routines that the roster, deployment and route view call: the unit
    // data and routes of stage n, the sortie's pre-mission pilots and suits, the draw-buffer
    // constants and the clip volume (x0, x1, y0, y1, near, far).
    std::function<void(const FrontEnd&, std::int32_t stage)> stage_unit_data_load;
    std::function<void(const FrontEnd&)> premission_pilot_suits;
    std::function<void(const FrontEnd&)> draw_buffer_constants;
    std::function<void(const FrontEnd&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t)>
        set_clip_volume;

    // The screens the deployment menu hands over to, and its map scene: the deployment scene's
    // build and release (a test's stand-ins; without them the scene itself), SUPPORT (roster
    // address; true once closed), TEAM SETUP (roster address; the next menu state, 9 while it runs)
    // and ROUTE SETUP (1 once closed).
    std::function<void(const FrontEnd&)> build_deployment_scene;
    std::function<void(const FrontEnd&)> release_deployment_scene;
    std::function<bool(const FrontEnd&, std::uint32_t roster)> support_screen;
    std::function<std::int32_t(const FrontEnd&, std::uint32_t roster)> team_setup;
    std::function<std::int32_t(const FrontEnd&)> route_setup;
};

// The entry `member` of the table a FrontEnd uses (`FrontEnd::services`), or null when there is
// none: the members whose routine the front end has run it then.
template <typename Fe, typename Member>
const Member* premission_entry(const Fe& fe, Member PremissionServices::*member) {
    const PremissionServices* table = fe.services();
    return table != nullptr && table->*member ? &(table->*member) : nullptr;
}

}  // namespace mr
