#pragma once
// What the front end's own routines ask of the pre-mission screens: the front camera of a 3D
// scene object, the prompt marker and the campaign screens' shared objects. The screens fill a table of these and hand it to the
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
    // FrontEnd::build_pilot_roster ().
    std::function<void(const FrontEnd&)> build_pilot_roster;
};

}  // namespace mr
