#pragma once
// What the front end's own routines ask of the pre-mission screens: the front camera of a 3D
// scene object, the prompt marker, the campaign screens' shared objects and status panel, and the
// release of the briefing screen's assets. The screens fill a table of these and hand it to the
// FrontEnd (`FrontEnd::premission`); tests put recording stand-ins there.

#include <cstdint>
#include <functional>

namespace mr {

struct FrontEnd;

struct PremissionServices {
    // FrontEnd::update_front_camera (EE address of the scene object).
    std::function<void(const FrontEnd&, std::uint32_t)> update_front_camera;
    // FrontEnd::draw_prompt_marker (n, x, y).
    std::function<void(const FrontEnd&, std::int32_t, std::int32_t, std::int32_t)> draw_prompt_marker;
    // FrontEnd::build_campaign_objects ().
    std::function<void(const FrontEnd&)> build_campaign_objects;
    // FrontEnd::campaign_status_panel (mode) -> int.
    std::function<std::int32_t(const FrontEnd&, std::int32_t)> campaign_status_panel;
    // FrontEnd::release_briefing_assets ().
    std::function<void(const FrontEnd&)> release_briefing_assets;
};

}  // namespace mr
