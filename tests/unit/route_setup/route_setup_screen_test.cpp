// The ROUTE SETUP screen over a built deployment scene: the opening behind the fade-in with the pad
// held neutral, the close after the closing command, a second opening, squad cycling on L1 and
// L2, and the deployment menu's state that runs the screen and stores the edited routes.
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/map_window.hpp"
#include "game/frontend/route_setup_screen.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/mission/boot/terrain_map.hpp"
#include "tests/support/front_end_frame.hpp"
#include "tests/support/route_setup_scene_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::placed;
using test::RouteSetupSceneFixture;
using test::RouteSetupSceneSpec;
namespace rs = route_setup_ee;
namespace mc = route_ee::map_cursor;
using namespace pad_button;

constexpr char kOpened[] = "ROUTE SETUP: opened (FUN_001bcc18: map variant 1, 30 Hz, the order menus FUN_001f59c0)";
constexpr char kClosed[] = "ROUTE SETUP: closed (the routes into the save, FUN_00170988)";
constexpr std::uint32_t kScreenFadeFrames = kEeFadeFrames + 2;

RouteSetupSceneSpec three_routes() {
    RouteSetupSceneSpec spec;
    spec.routes[0] = {placed(20, 20), placed(30, 20)};
    spec.routes[1] = {placed(40, 40), placed(50, 40)};
    spec.routes[2] = {placed(60, 60)};
    return spec;
}

struct Screen {
    RouteSetupSceneFixture f;
    explicit Screen(const RouteSetupSceneSpec& spec = three_routes()) : f(spec) {
        f.boot().write8(rs::kBuildFlag, 1);
        f.boot().write8(rs::kScreenState, rs::screen_state::kOpening);
    }
    // One front-end frame of the screen with the buttons pressed (also in the repeat words).
    std::int32_t frame(std::uint16_t pressed = 0) const {
        return test::front_end_frame(f.game(), pressed, [pressed](const FrontEnd& fe) {
            fe.ee.write16(kPadRepeatStart, pressed);
            return fe.route_setup();
        });
    }
    std::uint8_t state() const { return f.boot().read8(rs::kScreenState); }
    std::size_t messages(const std::string& text) const {
        const auto& m = f.game().messages();
        return static_cast<std::size_t>(std::count(m.begin(), m.end(), text));
    }
    // Frames until the screen is open (at most 200); how many.
    int open() const {
        int n = 0;
        while (state() != rs::screen_state::kOpen && n < 200) {
            frame();
            ++n;
        }
        return n;
    }
};

TEST(RouteSetupScreen, FirstCallOpensAtThirtyHertzWithOneMessageAndReturnsZero) {
    Screen s;
    const std::uint32_t map = s.f.boot().read32(route_ee::kMapHeaderWord);
    s.f.boot().write8(map + terrain::kViewMode, 0);
    EXPECT_EQ(s.frame(), 0);
    EXPECT_EQ(s.f.boot().read32(kEeFrameStep), 2u);
    EXPECT_EQ(s.messages(kOpened), 1u);
    EXPECT_EQ(s.f.boot().read8(rs::kBuildFlag), 0u);
    EXPECT_EQ(s.f.boot().read8(map + terrain::kViewMode), 1u);
    EXPECT_EQ(s.state(), rs::screen_state::kOpening);
    // Every opening frame runs the map with the menus on their first page.
    const int updates = s.f.map_updates;
    s.f.boot().write8(rs::kPage, 5);
    EXPECT_EQ(s.frame(), 0);
    EXPECT_EQ(s.f.boot().read8(rs::kPage), 0u);
    EXPECT_GT(s.f.map_updates, updates);
    EXPECT_EQ(s.messages(kOpened), 1u);
}

TEST(RouteSetupScreen, OpensOnlyOnTheFrameTheFadeInEndsWithThePadNeutralUntilThen) {
    Screen s;
    const std::uint16_t buttons = kCross | kL1 | kRight | kSquare;
    const std::uint8_t map_mode = s.f.boot().read8(s.f.scene() + route_ee::kWorkDisplayMode);
    int frames = 0;
    bool faded = false;
    while (s.state() == rs::screen_state::kOpening && frames < 200) {
        faded = s.f.fe().fade_done(0) && frames > 0;
        const bool fading = s.f.boot().read16(kScreenFadeFrames) != 0 || frames == 0;
        s.frame(buttons);
        ++frames;
        if (s.state() == rs::screen_state::kOpening) {
            EXPECT_FALSE(faded) << frames;
            EXPECT_EQ(s.f.boot().read8(rs::kBuildFlag), 0u);
        }
        if (fading) {
            SCOPED_TRACE(frames);
            // Whatever is pressed, the second work area reads neutral: nothing held or pressed,
            // the sticks centred.
            EXPECT_EQ(s.f.boot().read16(kPadWorkAreaSecond + pad_area::kHeld), 0u);
            EXPECT_EQ(s.f.boot().read16(kPadPressed), 0u);
            EXPECT_EQ(s.f.boot().read16(kPadRepeatStart), 0u);
            EXPECT_EQ(s.f.boot().read16(kPadWorkAreaSecond + pad_area::kDirection), 0xFFFFu);
            EXPECT_EQ(s.f.boot().read8(s.f.scene() + route_ee::kWorkDisplayMode), map_mode);  // no SQUARE
            EXPECT_EQ(s.f.boot().read8(s.f.scene() + route_ee::kWorkSquad), 0u);          // no L1
        }
    }
    ASSERT_EQ(s.state(), rs::screen_state::kOpen);
    EXPECT_TRUE(faded);
    EXPECT_GT(frames, 3);
    EXPECT_EQ(s.f.boot().read8(rs::kBuildFlag), 1u);
    // Open, the pad reaches the screen.
    s.frame(kL1);
    EXPECT_EQ(s.f.boot().read16(kPadRepeatStart), kL1);
}

TEST(RouteSetupScreen, ClosesAfterTheClosingFadeAndASecondOpeningBuildsAgain) {
    Screen s;
    s.open();
    ASSERT_EQ(s.state(), rs::screen_state::kOpen);
    s.f.fe().route_idle_command(s.f.scene(), route_command::kClose);
    ASSERT_EQ(s.f.mode(), route_ee::edit_mode::kClosing);

    int frames = 0;
    std::int32_t r = 0;
    while (s.state() == rs::screen_state::kOpen && frames < 200) {
        const bool ended = s.f.fe().fade_done(1);
        const int updates = s.f.map_updates;
        r = s.frame();
        ++frames;
        EXPECT_EQ(r, 0);
        if (s.state() == rs::screen_state::kOpen) {
            ASSERT_FALSE(ended) << frames;
            EXPECT_GT(s.f.map_updates, updates);
        } else {
            EXPECT_EQ(s.f.map_updates, updates);  // the finishing frame draws no map
        }
    }
    ASSERT_EQ(s.state(), rs::screen_state::kClosing);
    EXPECT_GT(frames, 3);
    EXPECT_EQ(s.messages(kClosed), 0u);
    EXPECT_EQ(s.f.mode(), route_ee::edit_mode::kIdle);
    EXPECT_EQ(s.f.boot().read32(kEeFrameStep), 2u);

    EXPECT_EQ(s.frame(), 1);
    EXPECT_EQ(s.messages(kClosed), 1u);
    EXPECT_EQ(s.f.boot().read32(kEeFrameStep), 1u);
    EXPECT_EQ(s.state(), rs::screen_state::kOpening);

    // The next entry opens the screen anew.
    EXPECT_EQ(s.frame(), 0);
    EXPECT_EQ(s.messages(kOpened), 2u);
    EXPECT_EQ(s.f.boot().read32(kEeFrameStep), 2u);
    EXPECT_EQ(s.f.boot().read8(rs::kBuildFlag), 0u);
    s.open();
    EXPECT_EQ(s.state(), rs::screen_state::kOpen);
}

TEST(RouteSetupScreen, L1HeldOnPageZeroCyclesTheSquadsOncePerRepeatTickAndWraps) {
    Screen s;
    s.open();
    const auto squad = [&] { return s.f.boot().read8(s.f.scene() + route_ee::kWorkSquad); };
    const auto settle = [&] {
        for (int n = 0; n < 200 && s.f.cursor_state() != mc::kFree; ++n) s.frame();
    };
    // L1 held: the other screens' repeat word ticks (EE 0x266310), the one read here does not.
    const auto held_without_tick = [&] {
        test::front_end_frame(s.f.game(), 0, [](const FrontEnd& fe) {
            fe.ee.write16(kPadWorkAreaSecond + pad_area::kHeld, kL1);
            fe.ee.write16(kPadRepeat, kL1);
            fe.ee.write16(kPadRepeatStart, 0);
            return fe.route_setup();
        });
    };
    std::vector<int> seen;
    for (int tick = 0; tick < 4; ++tick) {
        settle();
        const int before = squad();
        held_without_tick();
        EXPECT_EQ(squad(), before);
        ASSERT_EQ(s.f.cursor_state(), mc::kFree);
        s.frame(kL1);
        seen.push_back(squad());
        // The cursor glides to the new squad's remembered waypoint; a tick meanwhile does nothing.
        EXPECT_NE(s.f.cursor_state(), mc::kFree);
        s.frame(kL1);
        EXPECT_EQ(squad(), seen.back());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(s.f.boot().read16(route_ee::kSelectedSquad), 1u);
    EXPECT_EQ(s.f.boot().read32(s.f.scene() + route_ee::kWorkHeader), RouteSetupSceneFixture::route(1));

    settle();
    s.frame(kL2);
    EXPECT_EQ(squad(), 0);
    settle();
    s.frame(kL2);
    EXPECT_EQ(squad(), 2);
}

TEST(RouteSetupScreen, SquadsStayOnOtherPagesAndWhileTheCursorGlides) {
    for (const bool other_page : {true, false}) {
        SCOPED_TRACE(other_page);
        Screen s;
        s.open();
        for (int n = 0; n < 200 && s.f.cursor_state() != mc::kFree; ++n) s.frame();
        if (other_page)
            s.f.boot().write8(rs::kPage, 3);
        else
            s.f.fe().cursor_glide_to(505.0f, 505.0f, s.f.cursor());
        test::front_end_frame(s.f.game(), kL1, [](const FrontEnd& fe) {
            fe.ee.write16(kPadRepeatStart, kL1);
            return fe.route_setup();
        });
        EXPECT_EQ(s.f.boot().read8(s.f.scene() + route_ee::kWorkSquad), 0u);
    }
}

TEST(RouteSetupScreen, ThePositionMarkerSpinsWhileAPlacedWaypointIsSelected) {
    struct Case {
        std::int16_t selected;
        std::uint8_t spins;
    };
    for (const Case c : {Case{-1, 0}, Case{0, 1}, Case{1, 0}, Case{2, 1}}) {
        SCOPED_TRACE(c.selected);
        RouteSetupSceneSpec spec;
        spec.routes[0] = {placed(20, 20), test::path_point(21, 20), placed(22, 20)};
        Screen s(spec);
        s.open();
        s.f.put_cursor(70, 70);  // no waypoint under the cursor
        s.f.select(c.selected);
        s.f.fe().route_setup_frame(s.f.scene());
        EXPECT_EQ(s.f.boot().read8(s.f.boot().read32(s.f.scene() + route_ee::kWorkMapWindow) +
                                   map_window_field::kMarkerSpins),
                  c.spins);
    }
}

// Each open frame puts the map window's position marker on the cursor's cell (the cursor's
// position in whole units, a tenth of it) and turns it to the view's heading in degrees.
TEST(RouteSetupScreen, TheMapWindowsMarkerStandsOnTheCursorsCellFacingTheViewsHeading) {
    Screen s;
    s.open();
    BootImage& b = s.f.boot();
    b.ee().write64(rs::kHeadingFactor, std::bit_cast<std::uint64_t>(180.0 / std::numbers::pi));
    b.ee().write64(route_view_ee::kYawFactor, std::bit_cast<std::uint64_t>(std::numbers::pi / 180.0));
    b.ee().write64(route_view_ee::kYawOffset, 0);
    // The view turned to 90 degrees: the camera's orbit angle follows the control's yaw.
    const std::uint32_t control = b.read32(s.f.scene() + route_ee::kWorkCameraControl);
    b.ee().write64(control + route_ee::camera_control::kYaw, 90);
    b.ee().write64(control + route_ee::camera_control::kYawStep, 0);
    s.f.put_cursor(37, 52);
    b.write_float(s.f.cursor() + mc::kX, 379.5f);  // still cell 37
    s.f.fe().route_setup_frame(s.f.scene());

    const std::uint32_t window = b.read32(s.f.scene() + route_ee::kWorkMapWindow);
    const std::uint32_t marker = b.read32(window + map_window_field::kPositionSprite);
    const float x = b.read_float(window + map_window_field::kMarkerX);
    const float y = b.read_float(window + map_window_field::kMarkerY);
    EXPECT_EQ(b.read_float(marker + kSpriteAngle), 90.0f);
    // The same as the marker placed on cell (37, 52) itself.
    s.f.fe().route_map_window_marker(window, 37, 52, 90);
    EXPECT_EQ(b.read_float(window + map_window_field::kMarkerX), x);
    EXPECT_EQ(b.read_float(window + map_window_field::kMarkerY), y);
    EXPECT_NE(x, 0.0f);
}

// A held map cursor stops the right stick from turning the view, except on the facing pages 10
// and 16, where the view still turns while the waypoint's facing is set.
TEST(RouteSetupScreen, TheRightStickTurnsTheViewUnlessTheCursorIsHeldOffTheFacingPages) {
    struct Case {
        std::uint8_t page, cursor_state;
        std::int64_t yaw;
    };
    for (const Case c : {Case{3, mc::kHeld, 0}, Case{10, mc::kHeld, 5}, Case{16, mc::kHeld, 5},
                         Case{3, mc::kFree, 5}}) {
        SCOPED_TRACE(::testing::Message() << int{c.page} << " " << int{c.cursor_state});
        Screen s;
        s.open();
        BootImage& b = s.f.boot();
        const std::uint32_t control = b.read32(s.f.scene() + route_ee::kWorkCameraControl);
        b.ee().write64(control + route_ee::camera_control::kYaw, 0);
        b.ee().write64(control + route_ee::camera_control::kYawStep, 0);
        b.write8(rs::kPage, c.page);
        b.write8(s.f.cursor() + mc::kState, c.cursor_state);
        b.write_float(kPadWorkAreaSecond + pad_area::kAxisX + 4, 8.0f);  // right stick fully right
        s.f.fe().route_setup_frame(s.f.scene());
        EXPECT_EQ(static_cast<std::int64_t>(b.ee().read64(control + route_ee::camera_control::kYaw)), c.yaw);
    }
}

TEST(RouteSetupScreen, TheDeploymentMenusStateRunsTheScreenAndStoresTheEditedRoutes) {
    Screen s;
    BootImage& b = s.f.boot();
    b.write8(deploy_ee::kMenuState, 5);
    const auto menu_frame = [&](std::uint16_t pressed = 0) {
        return test::front_end_frame(s.f.game(), pressed, [pressed](const FrontEnd& fe) {
            fe.ee.write16(kPadRepeatStart, pressed);
            return fe.deployment_menu();
        });
    };
    for (int n = 0; n < 200 && s.state() != rs::screen_state::kOpen; ++n) menu_frame();
    ASSERT_EQ(s.state(), rs::screen_state::kOpen);
    EXPECT_EQ(s.messages(kOpened), 1u);

    // Squad 0's second waypoint moves from (30, 20) to (30, 26) and faces 3.
    s.f.put_cursor(30, 20);
    s.f.select(1);
    s.f.fe().route_idle_command(s.f.scene(), route_command::kMove);
    s.f.put_cursor(30, 26);
    menu_frame();
    menu_frame(kCross);
    ASSERT_EQ(s.f.mode(), route_ee::edit_mode::kFacing);
    for (int k = 0; k < 3; ++k) menu_frame(kRight);
    b.write16(kPadRepeatStart, 0);
    s.f.fe().route_facing_step(s.f.scene(), route_command::kFacingConfirmMove);
    ASSERT_EQ(s.f.cells().back(), (std::array<std::int16_t, 2>{30, 26}));
    ASSERT_EQ(s.f.facing(static_cast<std::int16_t>(s.f.cells().size() - 1)), 3);

    s.f.fe().route_idle_command(s.f.scene(), route_command::kClose);
    int frames = 0;
    while (b.read8(deploy_ee::kMenuState) == 5 && frames < 200) {
        // Nothing is stored before the screen has closed.
        ASSERT_EQ(b.read16(route_ee::kSavedSets + route_ee::kSavedMission), 0u) << frames;
        menu_frame();
        ++frames;
    }
    EXPECT_EQ(b.read8(deploy_ee::kMenuState), 0u);
    EXPECT_EQ(s.messages(kClosed), 1u);
    // The three tables and their rows, byte for byte, in the chapter's route slot with the mission.
    for (std::uint32_t k = 0; k < route_ee::kPointsSize; ++k)
        ASSERT_EQ(b.read8(route_ee::kSavedSets + k), b.read8(route_ee::kPoints + k)) << k;
    for (std::uint32_t k = 0; k < route_ee::kHeadersSize; ++k)
        ASSERT_EQ(b.read8(route_ee::kSavedSets + route_ee::kPointsSize + k), b.read8(route_ee::kHeaders + k)) << k;
    EXPECT_EQ(b.read16(route_ee::kSavedSets + route_ee::kSavedMission), b.read16(kEeStageNumber));
    const std::uint32_t moved = route_ee::kSavedSets + route_ee::kPointSize * static_cast<std::uint32_t>(s.f.cells().size() - 1);
    EXPECT_EQ(b.read16(moved + route_ee::kPointZ), 26u);
    EXPECT_EQ(b.read8(moved + route_ee::kPointDirection), 3u);
}

}  // namespace
}  // namespace mr
