// The mission's pad work areas: both pads' reports into both sets of areas once per frame, with the
// pad status words, the button timings scaled by the frame step and the stick shaping.
#include "game/machine/pad_work_area.hpp"
#include "game/machine/mission_routines.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/squads/squad_stages.hpp"
#include "tests/unit/player_input/input_rig.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mr {
namespace {

using namespace pad_area;
using test::InputRig;

using pad_button::kCross;
using pad_button::kCircle;
constexpr std::uint32_t kPad0 = kPadWorkAreaSecond;
constexpr std::uint32_t kPad0First = kPadWorkAreaFirst;

PadReport with_mode(PadReport r, std::uint8_t mode) {
    r.bytes[1] = mode;
    return r;
}

std::vector<std::uint8_t> area_bytes(const InputRig& r, std::uint32_t area) {
    std::vector<std::uint8_t> v(kPadWorkAreaSize);
    for (std::uint32_t i = 0; i < kPadWorkAreaSize; ++i) v[i] = r.mem().read8(area + i);
    return v;
}

std::vector<std::uint8_t> neutral_bytes() {
    std::vector<std::uint8_t> v(kPadWorkAreaSize, 0);
    v[52] = v[54] = 8;
    for (std::size_t at = 56; at < 76; ++at) v[at] = 0xFF;
    return v;
}

TEST(MissionPadAreas, StatusAndNeutralFillByPadState) {
    const struct {
        std::uint8_t connected;
        std::uint8_t mode;
        std::uint32_t status;
        bool neutral;
    } cases[] = {
        {1, 0x41, 2, true},   // digital: neutral areas, status 2
        {0, 0x73, 0, true},   // absent: status 0
        {1, 0x73, 3, false},  // analog: processed, status 3
        {1, 0x53, 2, true},   // another mode id (5): not analog
        {1, 0x23, 2, true},   // mode id 2: not analog
        {0, 0x41, 0, true},   // absent digital pad
    };
    for (const auto& c : cases) {
        InputRig r;
        // Leave something in the areas that the neutral fill must clear.
        for (const std::uint32_t a : {kPad0First, kPad0, kPad0First + 124, kPad0 + 124}) r.put32(a + 88, 0x12345678);
        r.put32(0x3AA224, 7);
        r.put32(0x3AA22C, 7);
        r.sim.pad_connected = {c.connected, c.connected};
        r.sim.pads[0] = with_mode(make_pad_report(kCross, 0x80, 0x80, 0x80, 0x80), c.mode);
        r.sim.pads[1] = r.sim.pads[0];
        update_pad_work_areas(r.sim);
        for (std::uint32_t pad = 0; pad < 2; ++pad) {
            SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " connected " << int(c.connected) << " pad "
                                            << pad);
            EXPECT_EQ(r.u32(0x3AA220 + 8 * pad), c.status);
            EXPECT_EQ(r.u32(0x3AA224 + 8 * pad), 0u);
            for (const std::uint32_t base : {kPad0First, kPad0}) {
                const std::uint32_t area = base + pad * kPadWorkAreaSize;
                if (c.neutral)
                    EXPECT_EQ(area_bytes(r, area), neutral_bytes());
                else
                    EXPECT_EQ(r.u16(area + kHeld), kCross);
            }
        }
    }
}

// One frame of a digital pad 0: its areas neutral (sector counts 8, directions -1).
void make_neutral(InputRig& r) {
    r.sim.pads[0] = with_mode(make_neutral_pad_report(), 0x41);
    update_pad_work_areas(r.sim);
}

// Frame step 2: hold delay 8, long delay 30, repeat period 2, double-press window 10 ticks.
struct HeldButton {
    std::uint16_t pressed, hold, long_hold, repeat;
    std::int16_t hold_count;
};

std::vector<HeldButton> hold_cross(InputRig& r, int ticks) {
    r.sim.world().frame_delta = 2;
    std::vector<HeldButton> seen;
    r.sim.pads[0] = make_pad_report(kCross, 0x80, 0x80, 0x80, 0x80);
    for (int t = 0; t < ticks; ++t) {
        update_pad_work_areas(r.sim);
        seen.push_back({r.u16(kPad0 + kPressed), r.u16(kPad0 + kRepeatStart), r.u16(kPad0 + kLongHold),
                        r.u16(kPad0 + kRepeat), r.s16(kPad0 + kHoldCounter)});
    }
    return seen;
}

TEST(MissionPadAreas, HeldButtonTimingAtFrameStepTwo) {
    InputRig r;
    const std::vector<HeldButton> seen = hold_cross(r, 48);
    for (int t = 0; t < 48; ++t) {
        SCOPED_TRACE(t);
        const HeldButton& b = seen[static_cast<std::size_t>(t)];
        EXPECT_EQ(b.pressed, t == 0 ? kCross : 0u);
        // +4: the press, then the whole held word from the eighth tick of holding on.
        EXPECT_EQ(b.hold, t == 0 || t >= 8 ? kCross : 0u);
        // +8: the press, then every second tick once the hold delay has passed.
        const bool repeats = t == 0 || (t >= 9 && (t - 9) % 2 == 0);
        EXPECT_EQ(b.repeat, repeats ? kCross : 0u);
        // +6: 30 ticks after the hold delay.
        EXPECT_EQ(b.long_hold, t >= 37 ? kCross : 0u);
        // The hold counter stops at the delay.
        EXPECT_EQ(b.hold_count, t < 8 ? t : 8);
    }
}

TEST(MissionPadAreas, DoublePressWithinTheWindowOnlyForTheSameButton) {
    const struct {
        std::uint16_t second;
        int gap;  // ticks released between the presses
        std::uint16_t report;
    } cases[] = {
        {kCross, 3, kCross},   // same button within 10 ticks
        {kCircle, 3, 0},       // a different second button
        {kCross, 12, 0},       // the same button too late
        {kCross, 9, kCross},   // on the window's last tick
        {kCross, 10, 0},       // one tick past it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "second " << c.second << " gap " << c.gap);
        InputRig r;
        r.sim.world().frame_delta = 2;
        const auto frame = [&](std::uint16_t held) {
            r.sim.pads[0] = make_pad_report(held, 0x80, 0x80, 0x80, 0x80);
            update_pad_work_areas(r.sim);
            return r.u16(kPad0 + kDoublePress);
        };
        std::vector<std::uint16_t> seen;
        seen.push_back(frame(kCross));
        for (int i = 0; i < c.gap; ++i) seen.push_back(frame(0));
        seen.push_back(frame(c.second));
        seen.push_back(frame(0));
        std::vector<std::uint16_t> expected(seen.size(), 0);
        expected[expected.size() - 2] = c.report;
        EXPECT_EQ(seen, expected);
    }
}

TEST(MissionPadAreas, StickShapingAnglesAndSectors) {
    const struct {
        std::uint8_t x, y;  // left stick bytes
        float angle;
        std::int16_t sector;
        bool resting;
    } cases[] = {
        {160, 128, 0.0f, -1, true},  // 32 from the centre: inside the dead zone
        {255, 128, 0.0f, 0, false},  // full right
        {128, 0, 90.0f, 2, false},   // full up
        {0, 128, 180.0f, 4, false},  // full left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.x) << "," << int(c.y));
        InputRig r;
        make_neutral(r);
        r.sim.pads[0] = make_pad_report(0, c.x, c.y, 0x80, 0x80);
        update_pad_work_areas(r.sim);
        EXPECT_EQ(r.s16(kPad0 + kDirection), c.sector);
        if (c.resting) {
            EXPECT_EQ(r.f32(kPad0 + kAxisX), 0.0f);
            EXPECT_LT(r.f32(kPad0 + kLength), 3.0f);
        } else {
            EXPECT_NEAR(r.f32(kPad0 + kAngle), c.angle, 0.01f);
            EXPECT_GE(r.f32(kPad0 + kLength), 3.0f);
            EXPECT_EQ(r.s16(kPad0 + kNewlyPushed), c.sector);
        }
        // The first set is processed from the same report with its own history.
        EXPECT_EQ(r.s16(kPad0First + kDirection), c.sector);
    }
}

// A stick 82 right of the centre shapes to (82 - 37)^2 / 1000 = 2.025: off the dead zone but short
// of the length 3 that a direction needs.
TEST(MissionPadAreas, AShortStickGivesNoDirection) {
    InputRig r;
    make_neutral(r);
    r.sim.pads[0] = make_pad_report(0, 210, 128, 0x80, 0x80);
    update_pad_work_areas(r.sim);
    EXPECT_FLOAT_EQ(r.f32(kPad0 + kLength), 2.025f);
    EXPECT_EQ(r.s16(kPad0 + kDirection), -1);
    EXPECT_EQ(r.s16(kPad0 + kNewlyPushed), -1);
}

// A stick held right at frame step 2 (hold delay 8 ticks): its new direction only in the first tick;
// the direction with repeat is the new direction until the stick has been off rest for 8 ticks, then
// the sector; the off-rest counter stops at the delay.
TEST(MissionPadAreas, HeldStickNewDirectionOnceThenRepeatAfterTheHoldDelay) {
    InputRig r;
    make_neutral(r);
    r.sim.world().frame_delta = 2;
    r.sim.pads[0] = make_pad_report(0, 255, 128, 0x80, 0x80);
    for (int t = 0; t < 20; ++t) {
        SCOPED_TRACE(t);
        update_pad_work_areas(r.sim);
        EXPECT_EQ(r.s16(kPad0 + kNewlyPushed), t == 0 ? 0 : -1);
        EXPECT_EQ(r.s16(kPad0 + kStickRepeatStart), t == 0 || t >= 7 ? 0 : -1);
        EXPECT_EQ(r.s16(kPad0 + kDirectionCounter), t < 8 ? t + 1 : 8);
    }
}

// A report read as it comes: an analog report (mode 7x) or its pressure-less twin (5x) carries the
// sticks; any other mode only the buttons.
TEST(MissionPadAreas, ReportModesWithSticks) {
    const struct {
        std::uint8_t mode;
        bool sticks;
    } cases[] = {{0x73, true}, {0x53, true}, {0x41, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.mode});
        InputRig r;
        make_neutral(r);
        InputSystems(r.sim).process_pad_report(kPad0, with_mode(make_pad_report(kCross, 255, 128, 0, 128), c.mode));
        EXPECT_EQ(r.u16(kPad0 + kHeld), kCross);
        EXPECT_EQ(r.mem().read8(kPad0 + pad_area::kRawSticks), c.sticks ? 255 : 0);
        EXPECT_EQ(r.mem().read8(kPad0 + pad_area::kRawSticks + 1), 0);
        EXPECT_EQ(r.mem().read8(kPad0 + kPressures + 6), c.sticks ? 0xFF : 0);  // cross's pressure
        EXPECT_EQ(r.s16(kPad0 + kDirection), c.sticks ? 0 : -1);
        EXPECT_EQ(r.s16(kPad0 + kDirection + 2), c.sticks ? 4 : -1);
    }
}

TEST(MissionPadAreas, ZeroSectorCountGivesADefinedSector) {
    InputRig r;
    make_neutral(r);
    r.put16(kPad0 + kSectors, 0);  // damaged data
    r.sim.pads[0] = make_pad_report(0, 0, 128, 0x80, 0x80);  // full left: sector 4 of 8
    update_pad_work_areas(r.sim);
    EXPECT_EQ(r.s16(kPad0 + kDirection), 0);
    EXPECT_EQ(r.s16(kPad0First + kDirection), 4);
}

TEST(MissionPadAreas, AlternateReportBufferIsReportedAndTheAreasStillFilled) {
    InputRig r;
    r.mem().write8(0x3A9219, 1);
    r.sim.pads[0] = make_pad_report(kCross, 0x80, 0x80, 0x80, 0x80);
    update_pad_work_areas(r.sim);
    update_pad_work_areas(r.sim);
    EXPECT_EQ(r.reported("FUN_00106f98 alternate report buffer (gp-0x5f57)"), 2u);
    EXPECT_EQ(r.u16(kPad0 + kHeld), kCross);
}

// The frame writes the areas once; the tick's input stage inside that frame leaves them, and a
// tick outside a frame writes them itself.
TEST(MissionPadAreas, FrameWritesTheAreasOnceAndTheInputStageLeavesThem) {
    InputRig r;
    r.sim.routines = mission_routines();
    r.sim.pads[0] = make_pad_report(kCross, 0x80, 0x80, 0x80, 0x80);
    std::uint16_t pressed_in_frame = 0;
    std::uint8_t flag_in_frame = 0;
    r.sim.routines.mission_frame = [&](Simulation& s) -> std::uint32_t {
        flag_in_frame = s.pads_written;
        input_stage(s);
        pressed_in_frame = r.u16(kPad0 + kPressed);
        return 0;
    };
    r.sim.frame();
    EXPECT_EQ(flag_in_frame, 1);
    EXPECT_EQ(pressed_in_frame, kCross);  // a second write would have found the button held already
    EXPECT_EQ(r.u16(kPad0 + kHoldCounter), 0u);
    EXPECT_EQ(r.sim.pads_written, 0);

    input_stage(r.sim);  // outside a frame: the areas are written, the button now held unchanged
    EXPECT_EQ(r.u16(kPad0 + kPressed), 0u);
    EXPECT_EQ(r.u16(kPad0 + kHoldCounter), 1u);
}

}  // namespace
}  // namespace mr
