// The front end's OPTIONS screen and program select over the briefing's Game: the UI booted (its
// options objects, yes/no list and draw queue), the briefing's assets and the campaign objects
// built, and the OPTIONS game data (options_screen_data.hpp).
#pragma once

#include "game/frontend/options_screen.hpp"
#include "game/frontend/ui_options.hpp"
#include "tests/support/options_screen_data.hpp"
#include "tests/support/ui_layer_fixture.hpp"
#include "tests/unit/briefing/briefing_rig.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mr::test {

inline constexpr std::uint16_t kPadUp = 0x1000, kPadDown = 0x4000, kPadLeft = 0x8000, kPadRight = 0x2000,
                               kPadCross = 0x40, kPadTriangle = 0x10, kPadStart = 0x800;

struct OptionsRig : BriefingRig {
    explicit OptionsRig(const std::function<void(FrontEndData&)>& tweak = {})
        : BriefingRig(CampaignScreenFiles(), [&](FrontEndData& d) {
              d.put8(kEeMissionNumber, 3);
              briefing_screen_words(d);
              OptionsScreenData::add(d);
              d.sound_words(1, 1, 1, 200);
              if (tweak) tweak(d);
          }) {
        boot_ui();
        fe().set_frame_step(1);
        fe().build_briefing_assets(3);
        fe().build_campaign_objects();
    }

    // One frame of `step` with the buttons pressed (and repeating); the sound requests of the
    // frame are kept.
    template <class Step>
    auto step_with(std::uint16_t pressed, Step&& step) {
        game().sound_requests().clear();
        return frame_with(pressed, [&](const FrontEnd& f) {
            const auto r = step(f);
            layer = DrawQueue::read_layer(boot(), 1);
            return r;
        });
    }
    std::int32_t frame(std::uint16_t pressed = 0) {
        return step_with(pressed, [](const FrontEnd& f) { return f.options_screen(); });
    }
    // Frames without input until the screen's state byte is `state` (at most n); whether it was.
    bool run_to_state(std::uint8_t state, int n = 200) {
        for (int i = 0; i < n && boot().read8(options_fe::kState) != state; ++i) frame();
        return boot().read8(options_fe::kState) == state;
    }
    // Frames without input until the screen reports itself closed (at most n).
    bool run_to_close(int n = 200) {
        for (int i = 0; i < n; ++i)
            if (frame() == 1) return true;
        return false;
    }

    std::vector<std::uint32_t> effects() const { return effect_ids(game().sound_requests()); }
    bool played(std::uint32_t id) const {
        const auto e = effects();
        return std::find(e.begin(), e.end(), id) != e.end();
    }
    // The Game's messages that begin with `prefix`, in order.
    std::vector<std::string> messages_from(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& m : game().messages())
            if (m.rfind(prefix, 0) == 0) out.push_back(m);
        return out;
    }
    std::uint32_t settings() const { return boot().read32(ui_options::kSettingsWord); }
    std::uint32_t options_block() const { return boot().read32(kOptionsObjectsWord); }

    std::vector<DrawQueueEntry> layer;
};

}  // namespace mr::test
