// The pad read through the real XInput and keyboard path.
#include "game/host/pad_input.hpp"
#include "game/host/win/pad_input_win.hpp"

#include <gtest/gtest.h>

namespace {

// No pad is connected here and the program has no window: every user index reads as absent and the
// keyboard does not count, so the report is the neutral one.
TEST(XInputPad, NoPadGivesTheNeutralReport) {
    mr::XInputPadDevices devices;
    mr::PadState state;
    for (int index = 0; index < 4; ++index) EXPECT_FALSE(devices.pad_state(index, state)) << index;
    EXPECT_FALSE(devices.window_in_foreground());

    mr::AppState app;
    app.xinput_pad = 0;
    app.pad_buttons = 0xFFFF;
    EXPECT_EQ(mr::read_pad_report(app, devices), mr::make_neutral_pad_report());
    EXPECT_EQ(app.xinput_pad, -1);
    EXPECT_EQ(app.pad_buttons, 0);

    // Vibration without a pad is dropped.
    mr::SoundRequest motors;
    motors.kind = 10;
    motors.channel = 255;
    mr::apply_pad_vibration(app, devices, {motors});
    EXPECT_EQ(app.rumble_pad, -1);
    EXPECT_EQ(app.rumble_left, 0);
}

}  // namespace
