// A Game over the deployment screen's files (deployment_screen_files.hpp), the campaign screens'
// files, the standard roster, the stage's map (map_data_builder.hpp, also the radio window's map
// record) and the stage's message scene, with recording stand-ins for the screens the deployment
// menu hands over to that are not ported yet: each records its call and finishes after a set
// number of frames.
#pragma once

#include "game/audio/ee_sound.hpp"
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/ui_objects.hpp"
#include "game/gfx/screen_fades.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/pad_work_area.hpp"
#include "tests/support/campaign_screen_files.hpp"
#include "tests/support/deployment_screen_files.hpp"
#include "tests/support/front_end_frame.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/map_data_builder.hpp"
#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_scene_builder.hpp"
#include "tests/support/msg_script_builder.hpp"
#include "tests/support/roster_data_builder.hpp"
#include "tests/support/ui_data_builder.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mr::test {

struct DeploymentRig {
    static constexpr std::uint16_t kStage = kDeploymentStage;
    MapData map;
    std::unique_ptr<FrontEndGame> g;
    PremissionServices stand_ins;
    std::vector<std::string> calls;
    // Frames each stand-in screen runs before it is done, and the state TEAM SETUP ends with.
    int screen_frames = 2;
    std::uint8_t team_setup_exit = 0;
    int frames_left = 0;

    explicit DeploymentRig(DeploymentScreenFiles files = DeploymentScreenFiles(),
                           const std::function<void(FrontEndData&)>& tweak = {}) {
        CdaArchiveBuilder archive;
        FrontEndData d = deployment_front_end(files, map, archive);
        if (tweak) tweak(d);
        g = std::make_unique<FrontEndGame>(d, GameOptions{}, archive);
        EeView ee = boot().ee();
        stream_queue_setup(ee);
        fe().set_frame_step(1);
        stand_ins.build_deployment_scene = [this](const FrontEnd&) {
            calls.push_back("build_deployment_scene");
        };
        stand_ins.release_deployment_scene = [this](const FrontEnd&) {
            calls.push_back("release_deployment_scene");
        };
        stand_ins.stage_unit_data_load = [this](const FrontEnd&, std::int32_t stage) {
            calls.push_back("stage_unit_data_load " + std::to_string(stage));
        };
        stand_ins.support_screen = [this](const FrontEnd&, std::uint32_t) {
            return screen("support_screen") == 1;
        };
        stand_ins.team_setup = [this](const FrontEnd&, std::uint32_t) {
            return screen("team_setup") == 1 ? team_setup_exit : 9;
        };
        stand_ins.route_setup = [this](const FrontEnd&) { return screen("route_setup"); };
        stand_ins.options_screen = [this](const FrontEnd&) { return screen("options_screen"); };
        game().services = &stand_ins;
    }

    // A stand-in screen's frame: recorded; 1 on its last frame.
    std::int32_t screen(const std::string& name) {
        if (calls.empty() || calls.back() != name) frames_left = screen_frames;
        calls.push_back(name);
        return --frames_left <= 0 ? 1 : 0;
    }

    BootImage& boot() const { return g->boot(); }
    EeView ee() const { return boot().ee(); }
    FrontEnd fe() const { return g->fe(); }
    Game& game() const { return *g->game; }

    // One front-end frame as the Game runs it: the buttons newly pressed, the draw queue and sound
    // requests cleared, the step, then the fades and transitions and the frame counter.
    template <class Step>
    auto frame(std::uint16_t pressed, Step&& step) {
        return front_end_frame(game(), pressed, std::forward<Step>(step));
    }

    std::size_t count(const std::vector<std::string>& list, const std::string& text) const {
        return static_cast<std::size_t>(std::count(list.begin(), list.end(), text));
    }
    std::size_t messages(const std::string& text) const { return count(game().messages(), text); }
    std::size_t notes(const std::string& text) const { return count(game().notes(), text); }
    bool has_message_starting(const std::string& prefix) const {
        const auto& m = game().messages();
        return std::any_of(m.begin(), m.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }
    std::vector<std::uint32_t> sounds() const { return effect_sounds(game()); }
    bool played(std::uint32_t id) const {
        const auto s = sounds();
        return std::find(s.begin(), s.end(), id) != s.end();
    }
};

}  // namespace mr::test
