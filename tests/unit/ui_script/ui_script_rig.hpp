#pragma once
// A running mission with its two UI script slots (the radio scene at kMsgArea0, the HUD script at
// kMsgArea1) and the face sets, for the in-mission player's tests; and one frame of a scene over
// either memory, for the tables the front end's player shares.
#include "game/frontend/msg_player.hpp"
#include "game/mission/hud/msg_player_sim.hpp"
#include "tests/support/msg_area_puts.hpp"
#include "tests/support/ui_layer_fixture.hpp"

#include <memory>

namespace mr::test {

struct UiScriptRig {
    UiPuts puts;
    MsgArea radio;
    MsgArea hud;
    MsgFaces faces;
    std::unique_ptr<MissionUiRig> rig;

    UiScriptRig(MsgAreaSpec radio_spec, MsgAreaSpec hud_spec, std::int32_t frame_delta = 1) {
        radio_spec.base = kMsgArea0;
        hud_spec.base = kMsgArea1;
        radio = msg_area(puts, radio_spec);
        hud = msg_area(puts, hud_spec);
        faces = msg_faces(puts);
        puts.put32(0x3A8BA0, radio.area).put32(ui_script_ee::kHudScript, hud.area);
        puts.put32(kEeFrameStep, static_cast<std::uint32_t>(frame_delta));
        // Room for a radio frame's panels, faces and text on layer 1.
        puts.put16(kDrawQueueCapacities + 2, 512);
    }
    // Builds the mission; later writes go through mem().
    MissionUiRig& start() {
        rig = std::make_unique<MissionUiRig>(puts);
        return *rig;
    }
    SimMemory mem() { return rig->mem(); }
    std::int32_t window(std::uint16_t message, std::uint16_t pause) {
        UiSystems ui = rig->ui();
        return ui.ui_script_window_entry(message, pause);
    }
    std::int32_t hud_entry(std::uint16_t n, std::uint16_t pause) {
        UiSystems ui = rig->ui();
        return ui.ui_script_hud_entry(n, pause);
    }
    std::int16_t s16(std::uint32_t area, std::uint32_t field) {
        return static_cast<std::int16_t>(mem().read16(area + field));
    }
};

// One frame of the scene at `area` (entry n, pause flag p) over the rig's memory.
inline std::int32_t scene_frame(FrontUiRig& r, std::uint32_t area, std::int16_t n, std::uint16_t p = 0) {
    return MsgPlayer(r.fe(), area).entry(n, p);
}
inline std::int32_t scene_frame(MissionUiRig& r, std::uint32_t area, std::int16_t n, std::uint16_t p = 0) {
    UiSystems ui = r.ui();
    return MsgPlayerSim(ui, area).entry(n, p);
}
// Runs f on a player of the scene at `area` over the rig's memory.
template <class F>
void with_player(FrontUiRig& r, std::uint32_t area, F f) {
    MsgPlayer p(r.fe(), area);
    f(p);
}
template <class F>
void with_player(MissionUiRig& r, std::uint32_t area, F f) {
    UiSystems ui = r.ui();
    MsgPlayerSim p(ui, area);
    f(p);
}

}  // namespace mr::test
