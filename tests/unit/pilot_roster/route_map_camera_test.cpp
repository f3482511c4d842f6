// The ROUTE SETUP map camera under the right stick: yaw steps that settle on multiples of 45, the
// zoom levels with their transition, sound and half-way camera values, the height easing and the
// map header's switches.
#include "tests/unit/pilot_roster/roster_rig.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/screen_fades.hpp"
#include "game/machine/pad_work_area.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace mr {
namespace {

namespace cc = route_ee::camera_control;
namespace rv = route_view_ee;

// frame() writes the stick's two floats to these words just before it calls the camera input, so a
// test drives the camera through the pad memory that the camera code reads.
constexpr std::uint32_t kStickX = kPadWorkAreaSecond + pad_area::kAxisX + 4;
constexpr std::uint32_t kStickY = kPadWorkAreaSecond + pad_area::kAxisY + 4;
// Indexed by zoom level, like kPitches. The values all differ, so a value read back from the
// camera tells which level was applied.
constexpr float kDistances[3] = {-300.0f, -600.0f, -1200.0f};
constexpr float kPitches[3] = {0.25f, 0.5f, 0.75f};

// Stick positions giving each sector, and the centre.
struct Stick {
    float x, y;
};
// kUp and kDown are read back below as sectors 1 and 3. kSmall, 2 on both axes, is too slight to
// count as a direction and must act like the centre.
constexpr Stick kCentre{0, 0}, kRight{8, 0}, kUp{0, -8}, kLeft{-8, 0}, kDown{0, 8}, kSmall{2, -2};

// A machine with a control record, the camera it points to, a list entry and, if wanted, a map
// header. The blocks made here start zeroed, so yaw, step, zoom and the frame counts are 0 until a
// test writes them.
struct CameraRig {
    std::unique_ptr<test::RosterRig> rig;
    std::uint32_t control = 0, cam = 0, entry = 0, map = 0;

    explicit CameraRig(bool with_map = true) {
        // The constants go into the data before the rig is made from it; the words written later
        // go straight into the running image.
        test::FrontEndData data = test::roster_data();
        for (std::uint32_t k = 0; k < 3; ++k)
            data.put_float(0x371350 + 4 * k, kDistances[k]).put_float(0x371360 + 4 * k, kPitches[k]);
        data.put_double(0x3A31E0, 180.0 / std::numbers::pi)
            .put_double(0x3A31E8, std::numbers::pi / 180.0)
            .put_double(0x3A31F0, 0.0);
        data.put_float(0x3A7DF4, 0.25f);
        rig = std::make_unique<test::RosterRig>(data);
        BootImage& b = rig->boot();
        b.write32(0x3A8040, 20);  // a second of 20 frames: transitions of 10, easing over 5
        b.write32(ee_sound::kEffectsEnable, 1);
        b.write32(ee_sound::kEffectTable, 8);
        cam = rig->fe().route_camera_create();
        control = b.alloc_zeroed(0x90, 16, 65);
        b.write32(control + cc::kCamera, cam);
        entry = b.alloc_zeroed(52, 16, 65);
        b.write32(rv::kListEntry, entry);
        if (with_map) {
            // The block has to reach past the switches at 0x4C51 and 0x4C54, which the tests read
            // back.
            map = b.alloc_zeroed(0x4C60, 16, 65);
            b.write32(route_ee::kMapHeaderWord, map);
        }
    }
    EeView ee() const { return rig->ee(); }
    // One frame: the stick first, then a single input call. The wanted target height is taken from
    // the height passed here, the mode ends up in the control record, and a nonzero ignore makes
    // the call disregard the stick.
    void frame(Stick s, float height = 50.0f, std::uint8_t mode = 0, std::uint8_t ignore = 0) const {
        ee().write_float(kStickX, s.x);
        ee().write_float(kStickY, s.y);
        rig->fe().route_map_camera_input(height, control, mode, ignore);
    }
    std::int64_t s64(std::uint32_t field) const { return static_cast<std::int64_t>(ee().read64(control + field)); }
    void set_s64(std::uint32_t field, std::int64_t v) const { ee().write64(control + field, static_cast<std::uint64_t>(v)); }
    std::int64_t yaw() const { return s64(cc::kYaw); }
    // Read as a signed byte, so a level that stepped below 0 would show as -1 and not as 255.
    std::int32_t zoom() const { return static_cast<std::int8_t>(ee().read8(control + cc::kZoom)); }
    std::int16_t transition_kind() const { return static_cast<std::int16_t>(ee().read16(screen_fx::kTransitionKind)); }
    // Front-end sound 2's plays.
    int sounds() const {
        // Counts over the whole request list, so the number is a running total since the rig was
        // made and not that of the last frame.
        int n = 0;
        for (const SoundRequest& q : rig->game().sound_requests()) n += q.kind == 0 && q.id == 2 ? 1 : 0;
        return n;
    }
};

// The yaws of successive frames under the sticks given.
std::vector<std::int64_t> yaws(CameraRig& r, const std::vector<Stick>& sticks, std::uint8_t ignore) {
    // Each yaw is read after its frame, and the record carries over between frames: entry n is the
    // result of the first n + 1 sticks.
    std::vector<std::int64_t> out;
    for (const Stick s : sticks) {
        r.frame(s, 50.0f, 0, ignore);
        out.push_back(r.yaw());
    }
    return out;
}

TEST(RouteMapCamera, YawTurnsInStepsAndSettlesOnMultiplesOf45) {
    struct Case {
        const char* name;
        // Starting values written into the record. A nonzero step stands for a turn already under
        // way.
        std::int64_t yaw, step;
        std::vector<Stick> sticks;
        std::vector<std::int64_t> want;
        std::uint8_t ignore = 0;
    };
    // Letting go doesn't stop a turn: the last step is repeated until the yaw is a multiple of 45.
    // Released at 50 with step 5, it runs on through 55 and 60 to 90 and stays there; from 100
    // with step -5 it stops at 90 after two frames. In the ignored case the stick points right,
    // yet the old step of -5 takes 40 to 35.
    const std::vector<Case> cases = {
        {"held right from 0, let go at 50",
         0,
         0,
         {kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kRight, kCentre, kCentre,
          kCentre, kCentre, kCentre, kCentre, kCentre, kCentre, kCentre},
         {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 90}},
        {"a small deflection is no sector", 50, 5, {kSmall, kSmall}, {55, 60}},
        {"the stick ignored", 40, -5, {kRight}, {35}, 1},
        {"355 + 5 wraps to 0", 355, 5, {kRight}, {0}},
        {"0 - 5 wraps to 355", 0, 5, {kLeft}, {355}},
        {"let go turning left from 100", 100, -5, {kCentre, kCentre, kCentre}, {95, 90, 90}},
        {"a multiple of 45 stays", 90, 5, {kCentre}, {90}},
        {"let go turning right from 5",
         5,
         5,
         {kCentre, kCentre, kCentre, kCentre, kCentre, kCentre, kCentre, kCentre, kCentre},
         {10, 15, 20, 25, 30, 35, 40, 45, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, since yaw and step would otherwise carry over from the case
        // before.
        CameraRig r;
        r.set_s64(cc::kYaw, c.yaw);
        r.set_s64(cc::kYawStep, c.step);
        // This runs all the frames, so it has to come before the camera check, which compares with
        // the last yaw wanted.
        EXPECT_EQ(yaws(r, c.sticks, c.ignore), c.want);
        // The camera's yaw is the angle in radians.
        EXPECT_NEAR(r.ee().read_float(r.cam + rv::kCamYaw), static_cast<float>(c.want.back() * std::numbers::pi / 180.0),
                    1e-5);
    }
}

// Stick up lowers the level, and the ends 0 and 2 hold. The level in the record changes at once,
// while the camera's distance and pitch, the shown level and the map's switches wait for the
// middle of the transition.
TEST(RouteMapCamera, ZoomChangesThroughATransitionAndAppliesHalfWay) {
    {
        SCOPED_TRACE("zoom 2 with the stick down stays, no transition");
        CameraRig r;
        r.ee().write8(r.control + cc::kZoom, 2);
        r.frame(kDown);
        EXPECT_EQ(r.zoom(), 2);
        EXPECT_EQ(r.s64(cc::kZoomFrames), 0);
        EXPECT_EQ(r.transition_kind(), 0);
        EXPECT_EQ(r.sounds(), 0);
        // The sector is recorded even though the zoom had nowhere to go.
        EXPECT_EQ(r.s64(cc::kSector), 3);
    }
    {
        SCOPED_TRACE("zoom 0 with the stick up stays");
        CameraRig r;
        r.frame(kUp);
        EXPECT_EQ(r.zoom(), 0);
        EXPECT_EQ(r.s64(cc::kZoomFrames), 0);
    }
    SCOPED_TRACE("1 to 0");
    CameraRig r;
    r.ee().write8(r.control + cc::kZoom, 1);
    // The shown level starts equal to the zoom, as if level 1 had long settled; left at 0, it
    // could not show that it lags behind.
    r.ee().write8(r.control + cc::kZoomShown, 1);
    // 7.0 is none of kDistances, so finding it later proves that no level's distance has been
    // written yet.
    r.ee().write_float(r.cam + rv::kCamDistance, 7.0f);
    r.frame(kUp);
    EXPECT_EQ(r.zoom(), 0);
    EXPECT_EQ(r.s64(cc::kSector), 1);
    EXPECT_EQ(r.transition_kind(), 9);
    EXPECT_EQ(r.sounds(), 1);
    // Half of the 10 transition frames: the camera values are applied when the frames left come
    // down to this count.
    EXPECT_EQ(r.s64(cc::kZoomApply), 5);
    EXPECT_EQ(r.s64(cc::kZoomFrames), 9);  // 10, less this frame's
    EXPECT_EQ(r.ee().read8(r.control + cc::kZoomShown), 1) << "the shown level follows half way";
    // The stick held up changes nothing more while the transition runs.
    for (int frame = 0; frame < 3; ++frame) {
        // The count goes from 9 to 8, 7 and 6, still above 5, so the distance must keep its 7.0.
        r.frame(kUp);
        EXPECT_EQ(r.ee().read_float(r.cam + rv::kCamDistance), 7.0f) << frame;
    }
    EXPECT_EQ(r.s64(cc::kZoomFrames), 6);
    EXPECT_EQ(r.sounds(), 1);
    r.frame(kCentre);  // 5 left: the half-way count
    EXPECT_EQ(r.ee().read_float(r.cam + rv::kCamDistance), kDistances[0]);
    EXPECT_EQ(r.ee().read_float(r.cam + rv::kCamPitch), kPitches[0]);
    EXPECT_EQ(r.transition_kind(), 10);
    EXPECT_EQ(r.ee().read8(r.control + cc::kZoomShown), 0);
    // Level 0 clears the byte at 0x4C54 and sets the one at 0x4C51; level 2 does the reverse, as
    // the height test checks.
    EXPECT_EQ(r.ee().read8(r.map + 0x4C54), 0);
    EXPECT_EQ(r.ee().read8(r.map + 0x4C51), 1);
}

TEST(RouteMapCamera, TargetHeightEases) {
    {
        SCOPED_TRACE("zoom 2: -10.0 in one frame");
        CameraRig r;
        r.ee().write8(r.control + cc::kZoom, 2);
        // Neither this 300 nor the height of 123 may matter at zoom 2, where the target goes
        // straight to -10.
        r.ee().write_float(r.cam + rv::kCamTarget + 4, 300.0f);
        r.frame(kCentre, 123.0f);
        EXPECT_EQ(r.ee().read_float(r.cam + rv::kCamTarget + 4), -10.0f);
        EXPECT_EQ(r.ee().read_float(r.control + cc::kHeightSet), -10.0f);
        EXPECT_EQ(r.ee().read32(r.control + cc::kEaseFrames), 0u);
        EXPECT_EQ(r.ee().read_float(r.entry + 4), -10.0f);
        EXPECT_EQ(r.ee().read8(r.map + 0x4C54), 1);
        EXPECT_EQ(r.ee().read8(r.map + 0x4C51), 0);
    }
    // Zoom 0 and 1: towards height - 10, the easing started again each frame. Easing over W = 5
    // frames starts at v = 2 (X - y) / W and slows by v / (W + 1) before its first step; the target
    // height set then differs from the wanted one, so the next frame starts again: each frame closes
    // a third of the gap.
    for (const std::uint8_t zoom : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int{zoom});
        CameraRig r;
        r.ee().write8(r.control + cc::kZoom, zoom);
        float y = 0.0f;
        for (int frame = 0; frame < 6; ++frame) {
            // The wanted height is 110 - 10 = 100. From 0 the speed is 2 * 100 / 5 = 40, less 40 /
            // 6, so the first frame reaches 33.33; the next covers a third of the remaining 66.67
            // and reaches 55.56.
            r.frame(kCentre, 110.0f);
            const float got = r.ee().read_float(r.cam + rv::kCamTarget + 4);
            EXPECT_NEAR(got, y + (100.0f - y) / 3.0f, 1e-3f) << frame;
            EXPECT_EQ(r.ee().read_float(r.control + cc::kHeightSet), got) << frame;
            // 4 is the 5 easing frames less the one just run. It stays 4 on every frame because
            // the easing starts afresh each time.
            EXPECT_EQ(r.ee().read32(r.control + cc::kEaseFrames), 4u) << frame;
            y = got;
        }
        // The list entry gets the wanted height itself, without easing, while the camera's target
        // is still on its way.
        EXPECT_EQ(r.ee().read_float(r.entry + 4), 100.0f);
        // The eye follows the target: the camera was updated.
        EXPECT_NE(r.ee().read_float(r.cam + rv::kCamEye + 4), 0.0f);
    }
}

TEST(RouteMapCamera, AZeroTerrainWordWritesNoSwitch) {
    CameraRig r(false);
    // With a header address of 0 the switches would land at 0x4C51 and 0x4C54 themselves, so these
    // four bytes are compared before and after the frame.
    const std::vector<std::uint8_t> before(r.ee().span(0x4C51, 4).begin(), r.ee().span(0x4C51, 4).end());
    r.ee().write8(r.control + cc::kZoom, 2);
    r.frame(kCentre, 0.0f, 7);
    const std::vector<std::uint8_t> after(r.ee().span(0x4C51, 4).begin(), r.ee().span(0x4C51, 4).end());
    EXPECT_EQ(after, before);
    // Only the switches depend on the map: the mode and the shown level are still stored.
    EXPECT_EQ(r.ee().read8(r.control + cc::kMode), 7);
    EXPECT_EQ(r.ee().read8(r.control + cc::kZoomShown), 2);
}

TEST(RouteMapCamera, NoControlRecordDoesNothing) {
    CameraRig r;
    // A control address of 0 must end the call early. Mode 3 is passed so that a store into the
    // rig's own record would show against its zero.
    r.rig->fe().route_map_camera_input(50.0f, 0, 3, 0);
    EXPECT_EQ(r.ee().read8(r.control + cc::kMode), 0);
    EXPECT_EQ(r.s64(cc::kSector), 0);
}

}  // namespace
}  // namespace mr
