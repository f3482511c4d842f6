#pragma once
// A Game with ROUTE SETUP's 2D objects (route_setup_fixture.hpp), a scene record that holds what
// the order menus read of it (the map cursor and a built second map window over the map window's
// data), squad 0's route from `route`, and the route status block as a test sets it; one frame
// runs the menus as the idle editing step does (enabled unless blocked, then the menu step).

#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/route_setup_screen.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/frontend/ui_text.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/pad_work_area.hpp"
#include "tests/support/front_end_frame.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/map_data_builder.hpp"
#include "tests/support/route_setup_fixture.hpp"
#include "tests/unit/pilot_roster/roster_rig.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mr::test {

struct RouteMenusRig {
    using O = RouteSetupMenus;
    static constexpr std::uint32_t kScene = 0x1FEA000;
    static constexpr std::uint32_t kCursor = 0x1FEB000;

    MapData map;
    std::unique_ptr<FrontEndGame> machine;
    PremissionServices services;

    // Squad 0's route holds `route`; waypoint `selected` is selected (-1 none) and is a placed one
    // unless its flag bit 0 is set; `free` entries are free and the budget is `budget`.
    explicit RouteMenusRig(const std::vector<RoutePoint>& route = default_route(), std::int16_t selected = 3,
                           std::int16_t free = 10, std::int16_t budget = 500) {
        FrontEndData data = roster_data();
        data.margins(0, 0).sound_words(1, 1, 1, 100);
        map.put(data);
        put_route_setup_menus(data);
        put_route(data, 0, route);
        data.put32(kScene + route_ee::kWorkFocus, kCursor);
        CdaArchiveBuilder archive;
        map.add_textures(archive);
        machine = std::make_unique<FrontEndGame>(data, GameOptions{}, archive);
        fe().set_frame_step(2);
        services.campaign_status_panel = [](const FrontEnd&, std::int32_t) { return 0; };
        game().services = &services;
        ee().write32(kScene + route_ee::kWorkSquadWindow, fe().build_map_window(map.pack));
        ee().write16(route_ee::kSelectedSquad, 0);
        ee().write32(route_ee::kSelectedHeader, route_ee::kHeaders);
        select(selected, route);
        set16(route_ee::kFreeWaypoints, free);
        set16(route_ee::kFreePathCells, budget);
        fe().route_setup_menus();
    }

    // Six placed waypoints without labels.
    static std::vector<RoutePoint> default_route() {
        std::vector<RoutePoint> r(6);
        for (std::size_t i = 0; i < r.size(); ++i) r[i].x = static_cast<std::int16_t>(10 + i);
        return r;
    }

    Game& game() const { return *machine->game; }
    BootImage& boot() const { return machine->boot(); }
    FrontEnd fe() const { return machine->fe(); }
    EeView ee() const { return boot().ee(); }

    void set16(std::uint32_t a, std::int32_t v) const { ee().write16(a, static_cast<std::uint16_t>(v)); }
    std::int16_t s16(std::uint32_t a) const { return static_cast<std::int16_t>(ee().read16(a)); }
    // The status block's selection as the selection routine leaves it: the entry, the placed one
    // and the entry's copy.
    void select(std::int16_t i, const std::vector<RoutePoint>& route) const {
        set16(route_ee::kSelectedWaypoint, i);
        const bool placed = i >= 0 && (route[static_cast<std::size_t>(i)].flags & 1) == 0;
        set16(route_ee::kSelectedPlain, placed ? i : -1);
        if (i < 0) return;
        for (std::uint32_t k = 0; k < 16; ++k)
            ee().write8(route_ee::kEditCopy + k,
                        ee().read8(route_ee::kPoints + 16 * static_cast<std::uint32_t>(i) + k));
    }
    void page(std::uint8_t p) const {
        ee().write8(route_setup_ee::kPage, p);
        set16(route_setup_ee::kPreviousPage, p);
    }
    std::uint8_t page() const { return ee().read8(route_setup_ee::kPage); }
    void cursor(std::uint32_t k, std::int32_t n) const {
        ee().write8(O::list(k) + ui_lists::kCursor, static_cast<std::uint8_t>(n));
    }
    std::int32_t cursor(std::uint32_t k) const {
        return static_cast<std::int8_t>(ee().read8(O::list(k) + ui_lists::kCursor));
    }
    void held(std::uint16_t buttons) const { ee().write16(kPadWorkAreaSecond + pad_area::kHeld, buttons); }

    // One frame of the idle editing step's menu work; its command. The text object starts empty.
    std::uint16_t frame(std::uint16_t pressed = 0) {
        ee().write16(deploy_ee::kSystemText + ui_text::kUsed, 0);
        return front_end_frame(game(), pressed, [&](const FrontEnd& f) {
            f.route_menu_enable(kScene, true);
            return f.route_menu_step(kScene);
        });
    }

    std::vector<std::uint32_t> sounds() const { return effect_sounds(game()); }
    int sounds(std::uint32_t id) const {
        const auto s = sounds();
        return static_cast<int>(std::count(s.begin(), s.end(), id));
    }
    // The entries queued on a draw layer this frame.
    std::vector<std::uint32_t> queued(std::uint32_t layer) const {
        std::vector<std::uint32_t> out;
        for (const DrawQueueEntry& e : DrawQueue::read_layer(boot(), static_cast<int>(layer))) out.push_back(e.address);
        return out;
    }
    bool shown(std::int32_t menu_sprite) const {
        const auto q = queued(1);
        return std::find(q.begin(), q.end(), O::menu_sprite(menu_sprite)) != q.end();
    }
    // A set B sprite's RGBA.
    std::vector<std::uint8_t> rgba(std::int32_t n) const {
        const std::uint32_t s = O::menu_sprite(n) + kSpriteColour;
        return {ee().read8(s), ee().read8(s + 1), ee().read8(s + 2), ee().read8(s + 3)};
    }
    // The text glyphs printed this frame: each as its character and colour.
    struct Glyph {
        char c;
        std::vector<std::uint8_t> rgba;
    };
    std::vector<Glyph> glyphs() const {
        std::vector<Glyph> out;
        const auto used = static_cast<std::int16_t>(ee().read16(deploy_ee::kSystemText + ui_text::kUsed));
        for (std::int32_t k = 0; k < used; ++k) {
            const std::uint32_t s = O::glyph_sprite(k);
            const std::uint32_t g = ee().read16(s + kSpriteU0) / 512 + 4 * (ee().read16(s + kSpriteV0) / 512);
            const std::uint32_t c = s + kSpriteColour;
            out.push_back({static_cast<char>(g >= 26 && g < 36 ? '0' + (g - 26) : '?'),
                           {ee().read8(c), ee().read8(c + 1), ee().read8(c + 2), ee().read8(c + 3)}});
        }
        return out;
    }
};

}  // namespace mr::test
