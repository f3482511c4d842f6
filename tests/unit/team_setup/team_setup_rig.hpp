#pragma once
// A Game over the standard roster, a stage that opens every sortie slot and TEAM SETUP's objects
// (team_setup_data.hpp), with the campaign status panel recorded instead of drawn, and one
// front-end frame as the Game runs it.

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/team_setup_ee.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/gfx/screen_fades.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/pad_work_area.hpp"
#include "tests/support/front_end_frame.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/roster_data_builder.hpp"
#include "tests/support/team_setup_data.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mr::test {

// Pad buttons.
inline constexpr std::uint16_t kPadL2 = 0x0001, kPadTriangle = 0x0010, kPadCross = 0x0040, kPadUp = 0x1000,
                               kPadRight = 0x2000, kPadDown = 0x4000;

struct TeamSetupRig {
    using O = TeamSetupObjects;
    std::unique_ptr<FrontEndGame> g;
    std::unique_ptr<PremissionServices> services = std::make_unique<PremissionServices>();

    // `sortie_word`: the stage's sortie word (bits 0, 4 and 8 close slots 0, 1 and 2); pilots
    // 0..`available` - 1 are available; `tweak` changes the data last.
    explicit TeamSetupRig(std::uint16_t sortie_word = 0, std::uint32_t available = 6, GameOptions options = {},
                          const std::function<void(FrontEndData&)>& tweak = {}) {
        FrontEndData d;
        RosterData::standard().put(d);
        put_stage_sortie(d, sortie_word, 0xFFFFFFFF);
        d.screen(640, 448).margins(0, 0).sound_words(1, 1, 1, 200);
        put_team_setup(d);
        for (std::uint32_t s = 0; s < 3; ++s) d.put8(roster_ee::kSortieSlots + s, 255);
        d.put8(team_ee::kStartFlag, 1).put8(team_ee::kSelected, 255).put8(team_ee::kBlinkLevel, 100);
        // The fades of type 2 take 15 frames; the closing slide (kind 1) holds its last picture.
        d.put_float(screen_fx::kFadeType2FromBlack, 0.25f).put_float(screen_fx::kFadeType2ToBlack, 0.25f);
        d.put8(screen_fx::kTransitionKinds + 12 * 1 + 8, 1);
        if (tweak) tweak(d);
        g = std::make_unique<FrontEndGame>(d, std::move(options));
        fe().set_frame_step(1);
        services->campaign_status_panel = [](const FrontEnd&, std::int32_t) { return 0; };
        game().services = services.get();
        // The roster is built on its first use, which resets the pilots' tables: build it now so
        // that what the tests write stays.
        fe().roster_base();
        EeView m = ee();
        for (std::uint32_t s = 0; s < 3; ++s) m.write8(roster_ee::kSortieSlots + s, 255);
        for (std::uint32_t p = 0; p < 30; ++p) m.write8(roster_ee::kAvailability + p, p < available ? 2 : 0);
    }

    Game& game() const { return *g->game; }
    BootImage& boot() const { return g->boot(); }
    FrontEnd fe() const { return g->fe(); }
    EeView ee() const { return boot().ee(); }
    std::uint32_t roster() const { return fe().roster_base(); }

    // One front-end frame (front_end_frame.hpp).
    template <class Step>
    auto frame(std::uint16_t pressed, Step&& step) {
        return front_end_frame(game(), pressed, std::forward<Step>(step));
    }
    std::int32_t team_setup(std::uint16_t pressed = 0) {
        return frame(pressed, [&](const FrontEnd& f) { return f.team_setup(roster()); });
    }
    std::int32_t lists(std::uint16_t pressed = 0) {
        return frame(pressed, [&](const FrontEnd& f) { return static_cast<std::int32_t>(f.team_setup_lists(roster())); });
    }

    // Running on a page with pilot p selected (-1 none).
    void running(std::uint8_t page, std::int32_t p) const {
        ee().write8(team_ee::kPhase, 1);
        ee().write8(team_ee::kPage, page);
        ee().write8(team_ee::kSelected, static_cast<std::uint8_t>(p));
    }

    std::uint8_t u8(std::uint32_t a) const { return ee().read8(a); }
    std::int32_t cursor(std::uint32_t offset) const {
        return static_cast<std::int8_t>(ee().read8(O::list(offset) + ui_lists::kCursor));
    }
    std::int32_t visible(std::uint32_t offset) const {
        return static_cast<std::int8_t>(ee().read8(O::list(offset) + ui_lists::kVisible));
    }
    std::int32_t selected() const { return static_cast<std::int8_t>(ee().read8(team_ee::kSelected)); }
    std::uint8_t slot(std::uint32_t s) const { return ee().read8(roster_ee::kSortieSlots + s); }
    std::vector<std::int32_t> pilot_list() const {
        std::vector<std::int32_t> out;
        for (std::uint32_t j = 0; j < 30; ++j) {
            const auto p = static_cast<std::int16_t>(ee().read16(team_ee::kPilotList + 2 * j));
            if (p < 0) break;
            out.push_back(p);
        }
        return out;
    }
    std::vector<std::int32_t> list_items(std::uint32_t offset, std::int32_t n) const {
        std::vector<std::int32_t> out;
        for (std::int32_t i = 0; i < n; ++i)
            out.push_back(static_cast<std::int16_t>(ee().read16(O::list(offset) + 2 * static_cast<std::uint32_t>(i))));
        return out;
    }

    // Whether the address is among layer 1's queued entries.
    bool queued(std::uint32_t address) const {
        const std::uint32_t array = ee().read32(kDrawQueueArrays + 4);
        const auto count = static_cast<std::int16_t>(ee().read16(kDrawQueueCounts + 2));
        for (std::int32_t i = 0; i < count; ++i)
            if (ee().read32(array + 8 * static_cast<std::uint32_t>(i)) == address) return true;
        return false;
    }
    bool help_line(std::int32_t n) const { return queued(O::help_sprite(n)); }
    // Where a sprite was last placed, in pixels (the rig's screen has no margins), and its grey.
    std::array<std::int32_t, 2> at(std::uint32_t sprite) const {
        return {static_cast<std::int16_t>(ee().read16(sprite + kSpriteX)) / 16,
                static_cast<std::int16_t>(ee().read16(sprite + kSpriteY)) / 16};
    }
    std::uint8_t grey(std::uint32_t sprite) const { return ee().read8(sprite + kSpriteColour); }
    // Palette entry 14 (RGBA) of the colour area's copy at `offset`.
    std::array<std::uint8_t, 4> entry14(std::uint32_t offset) const {
        const std::uint32_t e = O::kRowColours + offset + 56;
        return {u8(e), u8(e + 1), u8(e + 2), u8(e + 3)};
    }
    std::vector<std::uint32_t> sounds() const { return effect_sounds(game()); }
    bool played(std::uint32_t id) const {
        const auto s = sounds();
        return std::find(s.begin(), s.end(), id) != s.end();
    }
    std::size_t messages(const std::string& text) const {
        const auto& m = game().messages();
        return static_cast<std::size_t>(std::count(m.begin(), m.end(), text));
    }
};

}  // namespace mr::test
