// The PS2 pad report from XInput pads and the keyboard, and the pad's motors.
#include "game/host/pad_input.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace mr {
namespace {

// Pads at chosen user indices, keys held, a window that may be in front, and every vibration sent.
struct FakeDevices final : PadDevices {
    // The position is the user index, and an empty entry is a pad that is not plugged in.
    std::array<std::optional<PadState>, 4> pads;
    std::set<int> keys;
    bool foreground = false;
    std::vector<std::tuple<int, std::uint16_t, std::uint16_t>> sent;

    bool pad_state(int user_index, PadState& state) override {
        // `at` throws for an index outside 0 to 3, so a wrong index fails the test instead of
        // reading past the array. For an empty entry the state is left as it was.
        if (!pads.at(static_cast<std::size_t>(user_index))) return false;
        state = *pads[static_cast<std::size_t>(user_index)];
        return true;
    }
    void set_vibration(int user_index, std::uint16_t left, std::uint16_t right) override {
        // Recorded even when no pad is plugged in at that index, which lets a test see the stop
        // sent to a pad that has just been removed.
        sent.emplace_back(user_index, left, right);
    }
    bool window_in_foreground() override { return foreground; }
    bool key_down(int virtual_key) override { return keys.count(virtual_key) != 0; }
};

using Bytes = std::array<std::uint8_t, 20>;

TEST(PadReport, NeutralReportBytes) {
    // Bytes 2 and 3 hold the buttons inverted, so 0xFF means that none is pressed. The four stick
    // bytes rest at 0x80 and the twelve pressure bytes at 0.
    const Bytes neutral = {0x00, 0x73, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80, 0, 0,
                           0,    0,    0,    0,    0,    0,    0,    0,    0, 0};
    EXPECT_EQ(make_neutral_pad_report().bytes, neutral);
    EXPECT_EQ(make_pad_report(0, 0x80, 0x80, 0x80, 0x80), make_neutral_pad_report());
}

TEST(PadReport, ButtonsInvertedSticksAndPressure) {
    // Each button: its inverted bit in byte 2 or 3 and, for the twelve pressure buttons, byte 8..19.
    struct Case {
        std::uint16_t bit;
        int pressure_byte;  // -1: none
    };
    const Case cases[] = {
        {0x2000, 8},  {0x8000, 9},  {0x1000, 10}, {0x4000, 11}, {0x0010, 12}, {0x0020, 13},
        {0x0040, 14}, {0x0080, 15}, {0x0004, 16}, {0x0008, 17}, {0x0001, 18}, {0x0002, 19},
        {0x0100, -1}, {0x0200, -1}, {0x0400, -1}, {0x0800, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit);
        const PadReport r = make_pad_report(c.bit, 1, 2, 3, 4);
        // Button 0x2000 gives ~0x20 = 0xDF in byte 2 and leaves byte 3 at 0xFF. The cast is needed
        // because ~ works on a promoted int and would leave the high bits set.
        EXPECT_EQ(r.bytes[2], static_cast<std::uint8_t>(~(c.bit >> 8)));
        EXPECT_EQ(r.bytes[3], static_cast<std::uint8_t>(~c.bit));
        // Pressure is all or nothing: 0xFF for the pressed button, 0 for the other eleven, and 0
        // throughout for the four buttons without a pressure byte.
        for (int i = 8; i < 20; ++i) EXPECT_EQ(r.bytes[i], i == c.pressure_byte ? 0xFF : 0x00) << i;
        // Right stick first, then left.
        EXPECT_EQ(r.bytes[4], 3);
        EXPECT_EQ(r.bytes[5], 4);
        EXPECT_EQ(r.bytes[6], 1);
        EXPECT_EQ(r.bytes[7], 2);
        EXPECT_EQ(r.bytes[1], 0x73);
    }
}

TEST(PadAxis, StickPositionsToConsoleBytes) {
    struct Case {
        std::int16_t x, y;
        // y is in the high byte and x in the low one, with y turned over so that up is 0. At the
        // centre x is 127.5 rounded to 128 = 0x80, and y is 255 - 128 = 127 = 0x7F. A pad at rest
        // is thus not quite the neutral 0x80, 0x80.
        std::uint16_t axis;
    };
    const Case cases[] = {
        {32767, 32767, 0x00FF},    // full upper right: x 255, y 0
        {23170, 23170, 0x00FF},    // a full diagonal reaches the corner after the stretch
        {0, 0, 0x7F80},            // centre: y 255 - 128
        {-32768, -32768, 0xFF00},  // lower left, clamped to -1
        {32767, 0, 0x7FFF},       {0, -32768, 0xFF80},
        {-32767, 0, 0x7F00},      {16384, 0, 0x7FBF},  // half right: (1.5000153 x 127.5) rounds to 191
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(stick_to_pad_axis(c.x, c.y), c.axis);
    }
}

TEST(PadRead, NoPadAndNoWindowGivesTheNeutralReport) {
    AppState app;
    // Values left from an earlier read. Both must be reset when no pad answers, or a removed pad
    // would seem to go on holding its buttons.
    app.xinput_pad = 2;
    app.pad_buttons = 0x1234;
    FakeDevices devices;
    devices.keys = {0x5A, 0x57};  // ignored: the window is not in front
    EXPECT_EQ(read_pad_report(app, devices), make_neutral_pad_report());
    EXPECT_EQ(app.xinput_pad, -1);
    EXPECT_EQ(app.pad_buttons, 0);
    EXPECT_EQ(app.pad_sticks, (std::array<std::uint8_t, 4>{0x80, 0x80, 0x80, 0x80}));
}

TEST(PadRead, XInputButtonsAndTriggers) {
    struct Case {
        std::uint16_t xinput;
        std::uint16_t ps2;
    };
    // One XInput bit at a time, so a swapped pair shows up at once. The last two bits belong to no
    // button and must give nothing.
    const Case cases[] = {
        {0x0001, 0x1000}, {0x0002, 0x4000}, {0x0004, 0x8000}, {0x0008, 0x2000},
        {0x0010, 0x0800}, {0x0020, 0x0100}, {0x0040, 0x0200}, {0x0080, 0x0400},
        {0x0100, 0x0004}, {0x0200, 0x0008}, {0x1000, 0x0040}, {0x2000, 0x0020},
        {0x4000, 0x0080}, {0x8000, 0x0010}, {0x0400, 0},      {0x0800, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xinput);
        AppState app;
        FakeDevices devices;
        // The fields are the buttons, the left and right trigger, then left x, left y, right x and
        // right y.
        devices.pads[0] = PadState{c.xinput, 0, 0, 0, 0, 0, 0};
        (void)read_pad_report(app, devices);
        EXPECT_EQ(app.pad_buttons, c.ps2);
    }
    // A trigger is turned into a plain button: 64 still counts as released and 65 as pressed. The
    // values 64 and 65 pin the threshold from both sides.
    const std::tuple<std::uint8_t, std::uint8_t, std::uint16_t> triggers[] = {
        {64, 64, 0}, {65, 0, 0x0001}, {0, 65, 0x0002}, {255, 255, 0x0003}};
    for (const auto& [left, right, ps2] : triggers) {
        AppState app;
        FakeDevices devices;
        devices.pads[0] = PadState{0, left, right, 0, 0, 0, 0};
        (void)read_pad_report(app, devices);
        EXPECT_EQ(app.pad_buttons, ps2) << int{left} << " " << int{right};
    }
}

TEST(PadRead, OnlyTheLowestConnectedPadIsRead) {
    AppState app;
    FakeDevices devices;
    // Index 0 stays empty, so the search has to pass over it. The left stick is pushed to the
    // upper right and the right one to the lower left, which gives a different byte pair for each
    // stick.
    devices.pads[1] = PadState{0x1000, 0, 0, 32767, 32767, -32768, -32768};
    devices.pads[2] = PadState{0x2000, 0, 0, 0, 0, 0, 0};
    const PadReport r = read_pad_report(app, devices);
    EXPECT_EQ(app.xinput_pad, 1);
    EXPECT_EQ(app.pad_buttons, 0x0040);
    EXPECT_EQ(app.pad_sticks, (std::array<std::uint8_t, 4>{0xFF, 0x00, 0x00, 0xFF}));
    // The report carries nothing of the second pad: its button would have added 0x0020.
    EXPECT_EQ(r, make_pad_report(0x0040, 0xFF, 0x00, 0x00, 0xFF));

    devices.pads[1].reset();  // unplugged: the next one from the next read on
    (void)read_pad_report(app, devices);
    EXPECT_EQ(app.xinput_pad, 2);
    EXPECT_EQ(app.pad_buttons, 0x0020);
}

TEST(PadRead, KeyboardInTheForeground) {
    struct Case {
        const char* name;
        std::set<int> keys;
        std::optional<PadState> pad;
        std::uint16_t buttons;
        // Left x, left y, right x, right y, in the order that make_pad_report takes them.
        std::array<std::uint8_t, 4> sticks;
    };
    const PadState pushed_right{0, 0, 0, 32767, 0, 0, 0};
    // A stick key takes over both axes of its stick: W turns the pushed pad's FF, 7F into 80, 00,
    // so the sideways push is lost. The other stick keeps the pad's value, whose centre is 80, 7F;
    // without a pad it is 80, 80.
    const Case cases[] = {
        {"W and S: the first wins", {0x57, 0x53}, std::nullopt, 0, {0x80, 0x00, 0x80, 0x80}},
        {"A and D", {0x41, 0x44}, std::nullopt, 0, {0x00, 0x80, 0x80, 0x80}},
        {"D and S", {0x44, 0x53}, std::nullopt, 0, {0xFF, 0xFF, 0x80, 0x80}},
        {"arrows", {0x25, 0x28}, std::nullopt, 0, {0x80, 0x80, 0x00, 0xFF}},
        {"arrows right and up", {0x27, 0x26}, std::nullopt, 0, {0x80, 0x80, 0xFF, 0x00}},
        {"W replaces the pad's whole left pair", {0x57}, pushed_right, 0, {0x80, 0x00, 0x80, 0x7F}},
        {"no stick key keeps the pad's sticks", {0x5A}, pushed_right, 0x0040, {0xFF, 0x7F, 0x80, 0x7F}},
        {"keys add to the pad's buttons",
         {0x58, 0x0D},
         PadState{0x1000, 0, 0, 0, 0, 0, 0},
         0x0040 | 0x0020 | 0x0800,
         {0x80, 0x7F, 0x80, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppState app;
        FakeDevices devices;
        devices.foreground = true;
        devices.keys = c.keys;
        // An empty optional leaves the pad unplugged, so the keyboard alone makes the report.
        devices.pads[0] = c.pad;
        const PadReport r = read_pad_report(app, devices);
        EXPECT_EQ(app.pad_buttons, c.buttons);
        EXPECT_EQ(app.pad_sticks, c.sticks);
        EXPECT_EQ(r, make_pad_report(c.buttons, c.sticks[0], c.sticks[1], c.sticks[2], c.sticks[3]));
    }

    // Each key alone gives one bit, except the last. Two keys may share a bit, as 0x4A and 0x01
    // do.
    const std::pair<int, std::uint16_t> keys[] = {
        {0x4A, 0x0008}, {0x01, 0x0008}, {0xA0, 0x0004}, {0x51, 0x0001}, {0x45, 0x0002}, {0x21, 0x1000},
        {0x22, 0x4000}, {0x24, 0x8000}, {0x23, 0x2000}, {0x5A, 0x0040}, {0x58, 0x0020}, {0x43, 0x0080},
        {0x56, 0x0010}, {0x0D, 0x0800}, {0x08, 0x0100}, {0x10, 0},  // Shift without side: no bit
    };
    for (const auto& [key, bit] : keys) {
        AppState app;
        FakeDevices devices;
        devices.foreground = true;
        devices.keys = {key};
        (void)read_pad_report(app, devices);
        EXPECT_EQ(app.pad_buttons, bit) << key;
    }
}

// Builds a request of kind 10, the kind that drives the motors. `param` switches the small motor
// and `channel` gives the large one its level from 0 to 255.
SoundRequest motors(std::uint32_t small_switch, std::uint32_t large_level) {
    SoundRequest r;
    r.kind = 10;
    r.param = small_switch;
    r.channel = large_level;
    return r;
}

TEST(PadRumble, RequestsSetTheMotorsOncePerChange) {
    AppState app;
    FakeDevices devices;
    devices.pads[0] = PadState{};
    (void)read_pad_report(app, devices);

    // Its param and channel would switch the small motor on if the kind were not checked; kind 0
    // must be passed over.
    SoundRequest sound;
    sound.kind = 0;
    sound.param = 1;
    sound.channel = 255;
    apply_pad_vibration(app, devices, {motors(0, 255), motors(0, 255), sound});
    ASSERT_EQ(devices.sent.size(), 1u);
    // The level is scaled by 257, so 255 becomes 65,535 = 0xFFFF. The second, equal request in the
    // same call sends nothing.
    EXPECT_EQ(devices.sent[0], std::make_tuple(0, std::uint16_t{0xFFFF}, std::uint16_t{0}));
    EXPECT_EQ(app.rumble_left, 0xFFFF);
    EXPECT_EQ(app.rumble_pad, 0);

    apply_pad_vibration(app, devices, {motors(0, 255)});  // the same request next tick
    EXPECT_EQ(devices.sent.size(), 1u);
    // Requests are applied one by one, not merged: each of these two changes the motors and so
    // gives its own send. Switch values 1 and 7 both mean full strength for the small motor.
    apply_pad_vibration(app, devices, {motors(1, 1), motors(7, 0)});
    ASSERT_EQ(devices.sent.size(), 3u);
    EXPECT_EQ(devices.sent[1], std::make_tuple(0, std::uint16_t{257}, std::uint16_t{0xFFFF}));
    EXPECT_EQ(devices.sent[2], std::make_tuple(0, std::uint16_t{0}, std::uint16_t{0xFFFF}));
}

TEST(PadRumble, WithoutAPadRequestsAreDropped) {
    AppState app;
    FakeDevices devices;
    (void)read_pad_report(app, devices);
    // The read found no pad, so there is no index to send to. The levels must stay 0 as well; if
    // the request were remembered, a motor would count as running.
    apply_pad_vibration(app, devices, {motors(1, 200)});
    stop_pad_rumble(app, devices);
    EXPECT_TRUE(devices.sent.empty());
    EXPECT_EQ(app.rumble_left, 0);
    EXPECT_EQ(app.rumble_pad, -1);
}

TEST(PadRumble, ANewPadFirstStopsTheOldOne) {
    AppState app;
    FakeDevices devices;
    devices.pads[0] = PadState{};
    devices.pads[1] = PadState{};
    (void)read_pad_report(app, devices);
    set_pad_rumble(app, devices, 1000, 2000);
    // The motors of pad 0 are still recorded as running when it goes away and pad 1 takes its
    // place.
    devices.pads[0].reset();
    (void)read_pad_report(app, devices);
    set_pad_rumble(app, devices, 3000, 4000);
    // The stop goes to index 0 although that pad is unplugged, and it comes before the first send
    // to pad 1.
    EXPECT_EQ(devices.sent, (std::vector<std::tuple<int, std::uint16_t, std::uint16_t>>{
                                {0, 1000, 2000}, {0, 0, 0}, {1, 3000, 4000}}));
    EXPECT_EQ(app.rumble_pad, 1);
}

TEST(PadRumble, StopOnlyWhileAMotorRuns) {
    AppState app;
    FakeDevices devices;
    devices.pads[3] = PadState{};
    (void)read_pad_report(app, devices);
    stop_pad_rumble(app, devices);
    EXPECT_TRUE(devices.sent.empty());
    // Only the right motor runs, which is enough for the next stop to be sent. The stop after that
    // finds both at 0 and sends nothing.
    set_pad_rumble(app, devices, 0, 0xFFFF);
    stop_pad_rumble(app, devices);
    stop_pad_rumble(app, devices);
    EXPECT_EQ(devices.sent,
              (std::vector<std::tuple<int, std::uint16_t, std::uint16_t>>{{3, 0, 0xFFFF}, {3, 0, 0}}));
    EXPECT_EQ(app.rumble_right, 0);
}

TEST(PadRumble, AfterAPauseStoppedTheMotorsTheSameRequestStartsThemAgain) {
    AppState app;
    FakeDevices devices;
    devices.pads[0] = PadState{};
    (void)read_pad_report(app, devices);
    apply_pad_vibration(app, devices, {motors(1, 200)});
    stop_pad_rumble(app, devices);  // the game paused
    stop_pad_rumble(app, devices);  // and stays paused: the motors stand already
    apply_pad_vibration(app, devices, {motors(1, 200)});  // resumed, still asking for the same
    // The stop has to clear the remembered levels too. If 200 * 257 = 51,400 were still stored,
    // the repeated request would look unchanged and the motors would stay still after the pause.
    EXPECT_EQ(devices.sent, (std::vector<std::tuple<int, std::uint16_t, std::uint16_t>>{
                                {0, 200 * 257, 0xFFFF}, {0, 0, 0}, {0, 200 * 257, 0xFFFF}}));
    EXPECT_EQ(app.rumble_left, 200 * 257);
}

}  // namespace
}  // namespace mr
